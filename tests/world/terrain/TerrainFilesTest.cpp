// The terrain's stored forms with a real template manager: "terrain.data" of every version and its
// refusals, the tile-template list, the tile's text form and the savegame chunks.
#include "world/terrain/TerrainFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/save/SavegameNames.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "scene/TerrainManager.h"
#include "tests/scene/TemplateFixture.h"
#include "tests/scene/TerrainTiles.h"
#include "world/terrain/TerrainTile.h"

namespace test {
namespace {

// Drives the terrain grid through its stored forms and compares them byte for byte: the scene's
// template list with its "terrain.data", the text of a single tile, and the savegame chunk. Files
// made by hand come from CBytes and AppendRecord, while the fixture's helpers save, load and read
// back under a temporary "scenes" mount. Cells in a file name textures by position in the list,
// with 0 for none, so a list and its data belong together. Template use counts serve throughout as
// the check that replaced, deleted or refused tiles keep no reference.
constexpr int kTileRecord = 5106;

// Little-endian bytes of a terrain file made by hand.
struct CBytes {
  std::string data;
  CBytes& I32(int32_t value) {
    // The cast to unsigned makes the shifts well defined for negative values: -10 becomes f6 ff ff
    // ff, the version word of the current format.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
    return *this;
  }
  CBytes& F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return I32(static_cast<int32_t>(bits));
  }
  CBytes& U8(uint8_t value, int times = 1) {
    data.append(static_cast<size_t>(times), static_cast<char>(value));
    return *this;
  }
};

// One tile record of the version: walkable 0, AI map area 0 and low detail 1 where the version has them,
// displacements 5 and -3, cell 0 with flags 0x8143 and positions 1 and `second`, the heights v / 4,
// blend weights 7.
CBytes& AppendRecord(CBytes& bytes, int32_t version, int32_t x, int32_t z, int32_t second = 1) {
  // The record grows with the version: 4814 bytes up to version 6, 5103 with the blend weights of
  // 7, then one byte more for each of 8, 9 and 10. A field added here must keep its place in the
  // sequence, as the reader finds fields by offset alone.
  bytes.I32(x).I32(z);
  if (version >= 8) bytes.U8(0);
  if (version >= 9) bytes.U8(0);
  if (version >= 10) bytes.U8(1);
  bytes.U8(5, 289).U8(static_cast<uint8_t>(-3), 289);
  for (int c = 0; c < 256; ++c) {
    const bool first = c == 0;
    // A cell takes 12 bytes: two of flags with the low byte first, two positions of four bytes
    // each, and two part bytes.
    bytes.U8(first ? 0x43 : 0).U8(first ? 0x81 : 0).I32(first ? 1 : 0).I32(first ? second : 0);
    bytes.U8(first ? 0x21 : 0).U8(first ? 0x34 : 0);
  }
  for (int v = 0; v < 289; ++v) bytes.F32(static_cast<float>(v) / 4.0f);
  if (version >= 7) bytes.U8(7, 289);
  return bytes;
}

class TerrainFiles : public TemplateFixture {
 protected:
  void SetUp() override {
    UseTerrainTiles();
    TemplateFixture::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(dir_ / "Scenes/A.scene");
    std::filesystem::create_directories(dir_ / "Scenes/B.scene");
    ASSERT_TRUE(fs_.MountDirectory("scenes", Path("Scenes").c_str()));
    grass_ = AddTileTemplate("Grass");
    rock_ = AddTileTemplate("Rock");
    sand_ = AddTileTemplate("Sand");
  }
  int32_t AddTileTemplate(const char* name) { return test::AddTileTemplate(Manager(), name); }
  CTerrainManager& Grid() { return objects_->GetTerrain(); }
  // Calling this is enough to add a tile, and some tests use it just for that. The grid owns the
  // tile, so the reference dies when the tile is deleted or a load replaces it.
  CTerrainTile& Tile(int x, int z) {
    if (!Grid().GetTile(x, z)) EXPECT_TRUE(Grid().CreateTile(x, z));
    return *Grid().GetTile(x, z);
  }
  int32_t Uses(int32_t index) { return Manager().GetTemplate(index)->GetReferenceCount(); }
  // The list as the scene file holds it, with "terrain.data" into the scene's directory.
  std::string SaveScene(const char* scene, bool expectWritten = true) {
    {
      COutputFile file((std::string(scene) + "\\list.txt").c_str(), 0, nullptr, "scenes");
      // One call yields both outputs: the list goes into the open file and the tiles into the
      // directory named by the second argument. The block closes the list before it is read.
      EXPECT_EQ(Grid().SaveTileTemplates(file, (std::string("scenes\\") + scene).c_str()), expectWritten);
    }
    return ReadFile(dir_ / "Scenes" / scene / "list.txt");
  }
  std::string DataOf(const char* scene) { return ReadFile(dir_ / "Scenes" / scene / "terrain.data"); }
  int32_t LoadScene(const char* scene) {
    CInputFile file((std::string(scene) + "\\list.txt").c_str(), 0, nullptr, "scenes");
    return Grid().Load(file, std::string("scenes\\") + scene);
  }
  // Goes past the list and hands over the position table directly, so a test picks what each
  // position means. Entry 0 stands for no texture.
  int32_t ReadData(const std::string& bytes, const std::vector<int32_t>& table) {
    Put("Scenes/H.scene/terrain.data", bytes);
    return Grid().LoadTerrainData("scenes\\H.scene", table.data(), static_cast<int32_t>(table.size()));
  }
  // A tile whose every field differs from the defaults.
  void Shape(CTerrainTile& tile, float base) {
    // Heights run from base - 1 to base + 1.75 in steps of 0.125, which the text form's three
    // decimals hold exactly. The blend weights and offsets wrap around their bytes, so the extreme
    // values and both signs occur.
    for (int v = 0; v < CTerrainTile::kVertexCount; ++v) {
      tile.Heights[v] = base + static_cast<float>(v % 23) * 0.125f - 1.0f;
      tile.TextureBlend[v] = static_cast<uint8_t>(v * 7);
      tile.OffsetX[v] = static_cast<int8_t>(v * 3 - 128);
      tile.OffsetZ[v] = static_cast<int8_t>(127 - v);
    }
    for (int c = 0; c < CTerrainTile::kCellCount; ++c) {
      CTerrainGridCell& cell = tile.GridCells[c];
      // Cells divisible by 3 get Grass and those divisible by 5 get Rock, so cell 15 has both and
      // cell 1 neither. The flags are added afterwards, and the mask 0xffc0 keeps them off bits 0
      // to 5, which belong to the textures.
      cell.SetTextures(c % 3 == 0 ? grass_ : 0, c % 5 == 0 ? rock_ : 0);
      cell.Flags = static_cast<uint16_t>(cell.Flags | (c * 0x0107 & 0xffc0));
      cell.Part0 = static_cast<uint8_t>(c);
      cell.Part1 = static_cast<uint8_t>(255 - c);
    }
    tile.Walkable = 0;
    tile.AIMapArea = 2;
    tile.LowDetail = 1;
  }
  std::string TextOf(const CTerrainTile& tile) {
    {
      COutputFile file(Path("tile.txt").c_str(), 0);
      EXPECT_TRUE(tile.SaveText(file));
    }
    return ReadFile(dir_ / "tile.txt");
  }
  bool LoadText(CTerrainTile& tile, const std::string& text) {
    Put("in.txt", text);
    CInputFile file(Path("in.txt").c_str(), 0);
    return tile.LoadText(file, 2);
  }

  int32_t grass_ = 0, rock_ = 0, sand_ = 0;
};

TEST_F(TerrainFiles, AnEmptyTerrainWritesEightBytesAndEachTileAddsItsRecord) {
  EXPECT_EQ(SaveScene("A.scene"), "\t0\n");
  // The version is stored negated, so the first word is -10, and the tile count follows.
  EXPECT_EQ(DataOf("A.scene"), std::string("\xf6\xff\xff\xff\0\0\0\0", 8));
  Tile(3, 1);
  Tile(2, 5);
  SaveScene("A.scene");
  const std::string bytes = DataOf("A.scene");
  // A record is 8 bytes of slot, 3 of flags, 2 x 289 of offsets, 256 x 12 of cells, 289 x 4 of
  // heights and 289 of blend weights: 5106 together.
  ASSERT_EQ(bytes.size(), 8u + 2 * kTileRecord);
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x02\0\0\0", 4));
  // Records in slot order z outer, x inner: (3, 1) before (2, 5); the default flag bytes follow.
  EXPECT_EQ(bytes.substr(8, 11), std::string("\x03\0\0\0\x01\0\0\0\x01\x01\0", 11));
  EXPECT_EQ(bytes.substr(8 + kTileRecord, 8), std::string("\x02\0\0\0\x05\0\0\0", 8));
}

TEST_F(TerrainFiles, TheListNamesTemplatesInOrderOfFirstUseAndTheRecordsTheirPositions) {
  const int32_t mud = AddTileTemplate("Mud"), snow = AddTileTemplate("Snow");
  // Walked z outer and x inner: (1, 0), (5, 0), then (0, 1); cells in index order, texture 0 first.
  Tile(1, 0).GridCells[7].SetTextures(sand_, rock_);
  Tile(1, 0).GridCells[3].SetTextures(0, mud);
  Tile(5, 0).GridCells[0].SetTextures(rock_, grass_);
  Tile(0, 1).GridCells[255].SetTextures(snow, grass_);
  // Cell 3 comes before cell 7, so Mud is first although Sand was set earlier. Rock and Grass keep
  // the position of their first use when later tiles name them again.
  EXPECT_EQ(SaveScene("A.scene"), "\t5\n\tMud\n\tSand\n\tRock\n\tGrass\n\tSnow\n");
  const std::string bytes = DataOf("A.scene");
  ASSERT_EQ(bytes.size(), 8u + 3 * kTileRecord);
  // Tile (1, 0) is the first record, so its cell 7 starts at 8 + 8 + 3 + 578 + 84 = 681. Past its
  // two flag bytes stand position 2 for Sand and 3 for Rock, counted from 1.
  const size_t cell7 = 8 + 8 + 3 + 2 * 289 + 7 * 12;
  EXPECT_EQ(bytes.substr(cell7 + 2, 8), std::string("\x02\0\0\0\x03\0\0\0", 8));

  // A template whose slot emptied after a cell named it: a box with its index as the caption, and a
  // placeholder that keeps the positions of the others.
  constexpr uint16_t kEmptySlot = 9000;
  // Written straight into the field, so no use is taken for the empty slot and Sand keeps the one
  // it has.
  Tile(1, 0).GridCells[7].Texture0 = kEmptySlot;
  EXPECT_EQ(SaveScene("A.scene"), "\t5\n\tMud\n\tdupa\n\tRock\n\tGrass\n\tSnow\n");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0],
            "9000: Serious problem occured when saving scene! Contact the nearest programmed immediately");
  // Puts back the template whose use the cell still holds, so that releasing the tile gives it
  // back to Sand.
  Tile(1, 0).GridCells[7].Texture0 = static_cast<uint16_t>(sand_);
}

TEST_F(TerrainFiles, SaveLoadSaveGivesTheSameBytesAndTheTilesTheirFieldsAndBounds) {
  Shape(Tile(4, 9), 10.0f);
  Shape(Tile(63, 0), -40.0f);
  Tile(0, 63);  // an untouched tile
  const std::string list = SaveScene("A.scene");
  const std::string bytes = DataOf("A.scene");
  // Taken before the tiles go, so the count after loading can be compared with the one that
  // SetTextures built up.
  const int32_t grassUses = Uses(grass_);

  Grid().DeleteAllTiles();
  EXPECT_EQ(Uses(grass_), 0);
  EXPECT_EQ(LoadScene("A.scene"), 10);
  EXPECT_EQ(Grid().FileVersion, 10);
  EXPECT_EQ(Grid().CountTiles(), 3);
  EXPECT_EQ(Uses(grass_), grassUses);
  const CTerrainTile& tile = *Grid().GetTile(4, 9);
  EXPECT_EQ(tile.Walkable, 0);
  EXPECT_EQ(tile.AIMapArea, 2);
  EXPECT_EQ(tile.LowDetail, 1);
  EXPECT_EQ(tile.GridCells[15].Texture0, grass_);
  EXPECT_EQ(tile.GridCells[15].Texture1, rock_);
  EXPECT_EQ(tile.GridCells[200].Part1, 55);
  EXPECT_EQ(tile.OffsetX[1], -125);
  EXPECT_FLOAT_EQ(tile.Heights[22], 10.0f + 22 * 0.125f - 1.0f);
  // The slot's tile box spans the heights with a margin of 1.
  EXPECT_FLOAT_EQ(Grid().GetTileCell(4, 9)->TileMin.y, 8.0f);
  // The heights of this tile run from 9 to 11.75, so the box goes from 8 to 12.75.
  EXPECT_FLOAT_EQ(Grid().GetTileCell(4, 9)->TileMax.y, 10.0f + 22 * 0.125f);
  EXPECT_FLOAT_EQ(Grid().GetTileCell(63, 0)->TileMin.y, -42.0f);
  EXPECT_FLOAT_EQ(Grid().GetTileCell(0, 63)->TileMax.y, 1.0f);

  // Equal bytes follow because list and records are both rebuilt from the tiles in a fixed walk.
  // An order that depended on template indices or on load history would show up here.
  EXPECT_EQ(SaveScene("B.scene"), list);
  EXPECT_EQ(DataOf("B.scene"), bytes);
}

// Older files lack the later fields: the tiles keep their defaults for them.
TEST_F(TerrainFiles, EveryVersionReadsTheFieldsItCarries) {
  struct CCase {
    int32_t version;
    uint8_t walkable, aiMapArea, lowDetail, blend;
  } cases[] = {{0, 1, 1, 0, 128}, {6, 1, 1, 0, 128}, {7, 1, 1, 0, 7},
               {8, 0, 1, 0, 7},   {9, 0, 0, 0, 7},   {10, 0, 0, 1, 7}};
  const std::vector<int32_t> table = {0, grass_, rock_};
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.version);
    CBytes bytes;
    // Version 0 has no version word: its file opens with the tile count. A negative first word is
    // what marks the later versions.
    if (c.version > 0) bytes.I32(-c.version);
    bytes.I32(2);
    // The second texture's position 3 is the table's size: no texture.
    AppendRecord(bytes, c.version, 6, 7, 3);
    AppendRecord(bytes, c.version, 1, 2, 2);
    EXPECT_EQ(ReadData(bytes.data, table), c.version);
    EXPECT_EQ(Grid().FileVersion, c.version);
    // Loading version 0 returns 0, the same as a refusal, so the tile count is what proves that
    // the file was taken.
    ASSERT_EQ(Grid().CountTiles(), 2);
    const CTerrainTile& tile = *Grid().GetTile(6, 7);
    EXPECT_EQ(tile.Walkable, c.walkable);
    EXPECT_EQ(tile.AIMapArea, c.aiMapArea);
    EXPECT_EQ(tile.LowDetail, c.lowDetail);
    EXPECT_EQ(tile.TextureBlend[288], c.blend);
    EXPECT_EQ(tile.OffsetX[100], 5);
    EXPECT_EQ(tile.OffsetZ[288], -3);
    EXPECT_EQ(tile.GridCells[0].Flags, 0x8143);
    EXPECT_EQ(tile.GridCells[0].Texture0, grass_);
    EXPECT_EQ(tile.GridCells[0].Texture1, 0);
    EXPECT_EQ(tile.GridCells[0].Part0, 0x21);
    EXPECT_EQ(tile.GridCells[0].Part1, 0x34);
    EXPECT_EQ(Grid().GetTile(1, 2)->GridCells[0].Texture1, rock_);
    EXPECT_FLOAT_EQ(tile.Heights[288], 72.0f);
    EXPECT_FLOAT_EQ(Grid().GetTileCell(6, 7)->TileMax.y, 73.0f);
  }
}

TEST_F(TerrainFiles, RecordsOutsideTheGridAreDroppedAndALaterRecordReplacesTheSlot) {
  CBytes bytes;
  // The count covers the dropped records too, since they take up their full length in the file.
  // Slots run from 0 to 63, so x = 64 and z = -1 both miss the grid.
  bytes.I32(-10).I32(4);
  AppendRecord(bytes, 10, 64, 0);
  AppendRecord(bytes, 10, 3, -1);
  AppendRecord(bytes, 10, 2, 2, 2);
  AppendRecord(bytes, 10, 2, 2, 0);
  const std::vector<int32_t> table = {0, grass_, rock_};
  EXPECT_EQ(ReadData(bytes.data, table), 10);
  EXPECT_EQ(Grid().CountTiles(), 1);
  EXPECT_EQ(Grid().GetTile(2, 2)->GridCells[0].Texture1, 0);
  EXPECT_EQ(Uses(rock_), 0);  // the replaced tile gave its use back
  // All four records name Grass at position 1, yet one use remains: the dropped records and the
  // replaced tile hold none.
  EXPECT_EQ(Uses(grass_), 1);
}

// Each refused file is logged by name and leaves the terrain that stands exactly as it was; a missing
// file is no error and leaves an empty terrain.
TEST_F(TerrainFiles, AHostileFileIsRefusedWholeBeforeAnyTileChanges) {
  CBytes good;
  good.I32(-10).I32(1);
  AppendRecord(good, 10, 1, 1, 0);
  CBytes nan = good;
  // The blend weights fill the last 289 bytes, so the four before them are the last height.
  // 0x7fc00000 is a quiet NaN, which sits at the very end of the heights and is reached only by a
  // check of them all.
  nan.data.replace(nan.data.size() - 289 - 4, 4, std::string("\0\0\xc0\x7f", 4));
  struct CCase {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut in the version word", std::string("\xf6\xff", 2)},
      {"cut in the count", std::string("\xf6\xff\xff\xff\x01\0", 6)},
      {"version 11", CBytes().I32(-11).I32(0).data},
      {"the lowest int", CBytes().I32(INT_MIN).I32(0).data},
      {"negative count", CBytes().I32(-10).I32(-1).data},
      {"a count far beyond the file", CBytes().I32(-10).I32(INT_MAX).data},
      {"a record short", good.data.substr(0, good.data.size() - 1)},
      {"a byte more", good.data + "x"},
      {"version 0 counting two records", CBytes().I32(2).data + good.data.substr(8)},
      {"a height that is no number", nan.data},
  };
  // This tile and the file version 7 are the marks that a refused load must not touch. None of the
  // files below carries version 7 or slot (9, 9).
  CTerrainTile& standing = Tile(9, 9);
  standing.Heights[0] = 5.0f;
  Grid().FileVersion = 7;
  const std::vector<int32_t> table = {0, grass_};
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Only lines logged after this point count, so each case has to produce its own message.
    const size_t mark = Lines().size();
    EXPECT_EQ(ReadData(c.bytes, table), 0);
    EXPECT_EQ(Grid().CountTiles(), 1);
    // Comparing the address comes first and is fatal, because a replaced tile would leave the
    // reference dangling for the height check.
    ASSERT_EQ(Grid().GetTile(9, 9), &standing);
    EXPECT_EQ(standing.Heights[0], 5.0f);
    EXPECT_EQ(Grid().FileVersion, 7);
    const std::vector<std::string> lines = Lines();
    bool logged = false;
    for (size_t i = mark; i < lines.size(); ++i)
      logged = logged ||
               lines[i].find("terrain file scenes\\H.scene\\terrain.data is damaged") != std::string::npos;
    EXPECT_TRUE(logged);
  }
  EXPECT_EQ(Uses(grass_), 0);
  EXPECT_EQ(ReadData(good.data, table), 10);
  EXPECT_EQ(Uses(grass_), 1);

  const size_t mark = Lines().size();
  // Returns 0 like a refusal but differs in effect: the good tile loaded just above is gone and
  // the version is back to 0. The directory exists here, and this test never saved a terrain into
  // it.
  EXPECT_EQ(Grid().LoadTerrainData("scenes\\A.scene", table.data(), 2), 0);
  EXPECT_EQ(Grid().CountTiles(), 0);
  EXPECT_EQ(Grid().FileVersion, 0);
  const std::vector<std::string> lines = Lines();
  for (size_t i = mark; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].find("terrain"), std::string::npos) << lines[i];
}

TEST_F(TerrainFiles, TheTextFormBreaksTheHeightsAfterEverySixteenthAndReadsBackTheSame) {
  CTerrainTile& tile = Tile(2, 3);
  Shape(tile, 1.25f);
  // Replaces the Grass and Rock that Shape gave to cell 0, which makes its text line predictable
  // and leaves Sand with one use from this tile.
  tile.GridCells[0].SetTextures(sand_, 0);
  const std::string text = TextOf(tile);
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // There are 17 lines of 17 offset pairs, then 289 pairs of height and blend weight at 16 to a
  // line, which gives 18 full lines and one with a single pair, then a line for each cell.
  ASSERT_EQ(lines.size(), 17u + 19u + 256u);
  EXPECT_EQ(lines[0].substr(0, 18), "-128 127 -125 126 ");
  EXPECT_EQ(lines[16].back(), ' ');
  const auto words = [](const std::string& line) {
    size_t n = 0;
    for (size_t i = 0; i < line.size(); ++i) n += line[i] != ' ' && (i == 0 || line[i - 1] == ' ');
    return n;
  };
  for (int i = 0; i < 17; ++i) EXPECT_EQ(words(lines[i]), 34u) << i;
  for (int i = 17; i < 35; ++i) EXPECT_EQ(words(lines[i]), 32u) << i;
  EXPECT_EQ(words(lines[35]), 2u);  // the 289th entry alone
  EXPECT_EQ(lines[17].substr(0, 18), "0.250 0 0.375 7 0.");
  // Entry 288 has 288 % 23 = 12, so its height is 1.25 + 1.5 - 1 = 1.75, and its weight is 2016 %
  // 256 = 224.
  EXPECT_EQ(lines[35], "1.750 224 ");
  // The last two numbers are the halves of Part0. Part1 is 255 in this cell and does not appear.
  EXPECT_EQ(lines[36], "0 0 0 0 0 0 Sand * 0 0 ");

  // Read into a tile of its own: the same text again; the bits and the part byte the text form does not
  // carry stay that tile's.
  CTerrainTile& copy = Tile(7, 7);
  // Bits 9 to 15 have no field in the text, so they must survive the load while the bits below are
  // replaced.
  copy.GridCells[5].Flags = 0xfe00;
  copy.GridCells[5].Part1 = 9;
  ASSERT_TRUE(LoadText(copy, text));
  EXPECT_EQ(TextOf(copy), text);
  EXPECT_EQ(copy.GridCells[0].Texture0, sand_);
  EXPECT_EQ(copy.GridCells[5].Flags & 0xfe00, 0xfe00);
  EXPECT_EQ(copy.GridCells[5].Part1, 9);
  EXPECT_EQ(copy.GridCells[5].Hole(), tile.GridCells[5].Hole());
  EXPECT_FLOAT_EQ(Grid().GetTileCell(7, 7)->TileMin.y, 1.25f - 2.0f);
  EXPECT_EQ(Uses(sand_), 2);
}

// A text cut short or with a value outside its field leaves the tile as it was and holds no texture
// use afterwards.
TEST_F(TerrainFiles, ARefusedTextLeavesTheTileAsItWas) {
  CTerrainTile& source = Tile(1, 1);
  source.GridCells[0].SetTextures(grass_, rock_);
  const std::string text = TextOf(source);
  // Skips 17 line ends, one for each row of offsets, to reach the first height.
  const size_t heights = [&] {
    size_t at = 0;
    for (int i = 0; i < 17; ++i) at = text.find('\n', at) + 1;
    return at;
  }();
  // Cell 0 is the one cell with textures, so the name pins the search to the first cell line.
  const size_t cells = text.find("0 0 0 0 0 0 Grass");
  ASSERT_NE(cells, std::string::npos);
  struct CCase {
    const char* what;
    std::string text;
  } cases[] = {
      {"an offset of 128", "128 " + text.substr(2)},
      {"an offset of -129", "-129 " + text.substr(2)},
      {"a blend weight of 256", text.substr(0, heights) + "0.000 256 " + text.substr(heights + 10)},
      {"a height that is a word", text.substr(0, heights) + "high 128 " + text.substr(heights + 10)},
      {"only the displacements", text.substr(0, heights)},
      {"a cell with hole 4", text.substr(0, cells) + "4" + text.substr(cells + 1)},
      {"a cell cut short", text.substr(0, text.size() - 5)},
  };
  const int32_t grassUses = Uses(grass_);
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTerrainTile& tile = Tile(2, 2);
    tile.Heights[0] = 3.0f;
    EXPECT_FALSE(LoadText(tile, c.text));
    EXPECT_EQ(tile.Heights[0], 3.0f);
    EXPECT_EQ(tile.OffsetX[0], 0);
    EXPECT_EQ(tile.TextureBlend[0], 128);
    EXPECT_EQ(tile.GridCells[0].Texture0, 0);
    // Counts both tiles, so a texture use kept from a partly read text would raise it.
    EXPECT_EQ(Uses(grass_), grassUses);
    EXPECT_TRUE(LoggedPart("the text form is cut short or holds a value outside its field"));
  }
}

TEST_F(TerrainFiles, TheSceneListResolvesOnlyTerrainTileTemplatesAndEndsBeforeTheNextKeyword) {
  Manager().SetTemplateAt(std::make_unique<CBaseTemplate>(0, "Crate", nullptr), -1);
  CBytes bytes;
  bytes.I32(-10).I32(3);
  // The first texture is Rock in all three records. The second walks through positions 2, 3 and 4
  // of the list: a missing name, a template of another kind, and Grass.
  AppendRecord(bytes, 10, 0, 0, 2);
  AppendRecord(bytes, 10, 1, 0, 3);
  AppendRecord(bytes, 10, 2, 0, 4);
  Put("Scenes/A.scene/terrain.data", bytes.data);
  Put("Scenes/A.scene/list.txt", "\t5\n\tRock\n\tNowhere\n\tCrate\n\tGrass\r\nobject 5\n");
  CInputFile file("A.scene\\list.txt", 0, nullptr, "scenes");
  EXPECT_EQ(Grid().Load(file, "scenes\\A.scene"), 10);
  EXPECT_TRUE(LoggedPart("Error! Terrain tile definition not found (Nowhere)"));
  EXPECT_TRUE(LoggedPart("Error! Terrain tile definition not found (Crate)"));
  EXPECT_TRUE(LoggedPart("Error: the terrain's tile-template list ends after 4 of 5 names."));
  // The list claims 5 names but a line without a leading tab follows the fourth. The word on it
  // must still be there for whoever reads the scene file next.
  std::string next;
  ASSERT_TRUE(file.ReadWord(next));
  EXPECT_EQ(next, "object");
  EXPECT_EQ(Grid().GetTile(0, 0)->GridCells[0].Texture0, rock_);
  EXPECT_EQ(Grid().GetTile(0, 0)->GridCells[0].Texture1, 0);
  EXPECT_EQ(Grid().GetTile(1, 0)->GridCells[0].Texture1, 0);
  // Names that do not resolve keep their place in the table as no texture. If they were skipped,
  // Grass would slip to position 2 and the cells would show the wrong template.
  EXPECT_EQ(Grid().GetTile(2, 0)->GridCells[0].Texture1, grass_);
}

TEST_F(TerrainFiles, TheSavegameNamesTheTemplatesAndTheDirectoryAndReloadsFromIt) {
  Tile(3, 3).GridCells[0].SetTextures(rock_, grass_);
  // The savegame holds the names and the directory but not the tiles, so "terrain.data" has to
  // exist before it can be read back.
  SaveScene("A.scene");
  SetSavegameScenePath("scenes\\A.scene");
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "save.bin", nullptr, "scenes"));
  gChunkSaver.BeginChunk("TMap");
  Grid().TransferSaveGame(ChunkSaver::MODE_WRITE);
  gChunkSaver.EndChunk("TMap");
  ASSERT_TRUE(gChunkSaver.Close());
  const std::string saved = ReadFile(dir_ / "Scenes/save.bin");
  // The chunk's length 0x1f is 31: 4 bytes of count, 13 for the entry of Rock and 14 for that of
  // Grass. The explicit string lengths are needed because the literals contain zero bytes.
  const std::string texs = std::string("Texs\x1f\0\0\0\x02\0\0\0", 12) +
                           std::string("name\x05\0\0\0Rock\0", 13) + std::string("name\x06\0\0\0Grass\0", 14);
  EXPECT_NE(saved.find(texs), std::string::npos);
  EXPECT_NE(saved.find(std::string("File\x0f\0\0\0scenes\\A.scene\0", 23)), std::string::npos);

  // Read back in mode 1: the cells' lists go, the tiles come from the directory's file.
  Grid().DeleteAllTiles();
  // Puts something into a cell's list so that finding it empty after the load proves it was
  // cleared.
  Grid().GetTileCell(5, 5)->Objects.Add(objects_->GetRoot(), true);
  std::string renamed = saved;
  // The new name has the same length, so the chunk sizes around it still hold and the name lookup
  // is all that fails.
  renamed.replace(renamed.find("Grass"), 5, "Grasz");
  Put("Scenes/save.bin", renamed);
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "save.bin", nullptr, "scenes"));
  gChunkSaver.BeginChunk("TMap");
  Grid().TransferSaveGame(ChunkSaver::MODE_READ);
  gChunkSaver.EndChunk("TMap");
  gChunkSaver.Close();
  EXPECT_TRUE(LoggedPart("Error! Terrain tile definition not found (Grasz)"));
  EXPECT_TRUE(Grid().GetTileCell(5, 5)->Objects.IsEmpty());
  ASSERT_NE(Grid().GetTile(3, 3), nullptr);
  EXPECT_EQ(Grid().GetTile(3, 3)->GridCells[0].Texture0, rock_);
  EXPECT_EQ(Grid().GetTile(3, 3)->GridCells[0].Texture1, 0);

  // An impossible count reads the names that are there; a refused directory loads nothing.
  std::string hostile = saved;
  // The count lies 8 bytes in, behind the tag and the length. The replacement directory below also
  // has 14 characters, which keeps the other chunk lengths valid.
  hostile.replace(hostile.find(texs) + 8, 4, std::string("\xff\xff\xff\x7f", 4));
  hostile.replace(hostile.find("scenes\\A.scene"), 14, "..\\..\\AB.scene");
  Put("Scenes/save.bin", hostile);
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "save.bin", nullptr, "scenes"));
  gChunkSaver.BeginChunk("TMap");
  Grid().TransferSaveGame(ChunkSaver::MODE_READ);
  gChunkSaver.EndChunk("TMap");
  gChunkSaver.Close();
  EXPECT_TRUE(LoggedPart("Error: savegame terrain list of 2147483647 templates is impossible; read as 2."));
  EXPECT_TRUE(LoggedPart("Error: savegame terrain directory '..\\..\\AB.scene' is refused; no terrain."));
  // The tile from the previous load stood until now, so a count of 0 shows that the old terrain is
  // removed even when the directory is turned down.
  EXPECT_EQ(Grid().CountTiles(), 0);
  SetSavegameScenePath("");
}

}  // namespace
}  // namespace test
