// Terrain cells with a real template manager: layers and use counts, the text line and the 12-byte
// record with indices outside the table and over-long names.
#include "world/terrain/TerrainGridCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "tests/scene/TemplateFixture.h"

namespace test {
namespace {

// Two named templates give the tests valid texture indices, and the use count of each template
// shows whether a cell took or gave back its hold on it.
class TerrainGridCells : public TemplateFixture {
 protected:
  void SetUp() override {
    TemplateFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // lines below would run on a half-made fixture.
    if (HasFatalFailure()) return;
    grass_ = Manager().SetTemplateAt(std::make_unique<CBaseTemplate>(0, "Grass", nullptr), -1);
    rock_ = Manager().SetTemplateAt(std::make_unique<CBaseTemplate>(0, "Rock", nullptr), -1);
  }
  int32_t Uses(int32_t index) { return Manager().GetTemplate(index)->GetReferenceCount(); }
  std::string TextOf(const CTerrainGridCell& cell) {
    {
      // The inner block destroys the file object before ReadFile opens the same path.
      COutputFile file(Path("cell.txt").c_str(), 0);
      EXPECT_TRUE(cell.SaveText(file));
    }
    return ReadFile(dir_ / "cell.txt");
  }
  bool LoadText(CTerrainGridCell& cell, const std::string& text) {
    Put("in.txt", text);
    CInputFile file(Path("in.txt").c_str(), 0);
    return cell.LoadText(file);
  }

  int32_t grass_ = 0, rock_ = 0;
};

TEST_F(TerrainGridCells, SettingLayersCountsUsesAndClearsOnlyTheLayersBits) {
  CTerrainGridCell cell;
  cell.Flags = 0xfe07 | CTerrainGridCell::kTexture1Bits;
  cell.SetTextures(grass_, rock_);
  EXPECT_EQ(Uses(grass_), 1);
  EXPECT_EQ(Uses(rock_), 1);
  cell.SetTextures(grass_, -1);  // the same value and a negative one change nothing
  EXPECT_EQ(Uses(grass_), 1);
  EXPECT_EQ(cell.Texture1, rock_);
  cell.SetTextures(0, -1);
  EXPECT_EQ(Uses(grass_), 0);
  // 0xfe07 became 0xfe00: emptying the first layer clears its three low bits, while the -1 keeps
  // the second layer's texture and bits.
  EXPECT_EQ(cell.Flags, 0xfe00 | CTerrainGridCell::kTexture1Bits);
  cell.Release();
  EXPECT_EQ(Uses(rock_), 0);
  EXPECT_EQ(cell.Flags, 0xfe00);
}

TEST_F(TerrainGridCells, TheTextLineNamesTheLayersWithAStarForNone) {
  CTerrainGridCell cell;
  cell.SetTextures(grass_, 0);
  cell.Flags |= 0x2 | CTerrainGridCell::kMirror0 | (3 << 3) | CTerrainGridCell::kFlipDiagonal | (2 << 7);
  cell.Part0 = 0x5a;
  // In order: hole 2 (2 << 7), two one-bit fields, first rotation 2, second mirror 0, second
  // rotation 3 (3 << 3), the names, then Part0 0x5a as column 10 (low nibble) and row 5 (high
  // nibble). Part1 is not in the line.
  EXPECT_EQ(TextOf(cell), "2 1 1 2 0 3 Grass * 10 5 \n");

  CTerrainGridCell loaded;
  ASSERT_TRUE(LoadText(loaded, "2 1 1 2 0 3 Grass * 10 5 \n"));
  EXPECT_EQ(loaded.Texture0, grass_);
  EXPECT_EQ(loaded.Texture1, 0);
  EXPECT_EQ(loaded.Flags, cell.Flags);
  EXPECT_EQ(loaded.Part0, 0x5a);
  EXPECT_EQ(Uses(grass_), 2);  // the text form counts its textures too
  loaded.Release();
  cell.Release();

  // A number outside its field, or a short line, leaves the cell as it was.
  CTerrainGridCell odd;
  odd.SetTextures(rock_, 0);
  odd.Flags = 0x0005;
  struct CCase {
    const char* line;
  };
  // Holes and rotations stop at 3, one-bit fields at 1, columns at 15. The line ending in -1 is
  // good up to its last number, so LoadText must not touch the cell before the whole line has
  // passed.
  const CCase refused[] = {{"4 0 0 0 0 0 Grass * 1 1\n"}, {"0 2 0 0 0 0 Grass * 1 1\n"},
                           {"0 0 0 4 0 0 Grass * 1 1\n"}, {"0 0 0 0 0 0 Grass * 16 1\n"},
                           {"0 0 0 0 0 0 Grass * 1 -1\n"}, {"1 2 3\n"}};
  for (const CCase& c : refused) {
    SCOPED_TRACE(c.line);
    EXPECT_FALSE(LoadText(odd, c.line));
    EXPECT_EQ(odd.Texture0, rock_);
    EXPECT_EQ(odd.Flags, 0x0005);
  }
  // An unknown (and over-long) name reads as no texture, which gives back the old one's use.
  ASSERT_TRUE(LoadText(odd, "3 1 0 1 0 0 " + std::string(1000, 'n') + " * 15 2\n"));
  EXPECT_EQ(odd.Texture0, 0);
  EXPECT_EQ(Uses(rock_), 0);
  EXPECT_EQ(odd.Hole(), 3);
  EXPECT_EQ(odd.Rotate0(), 1);
  EXPECT_EQ(odd.Part0Column(), 15);
  EXPECT_EQ(odd.Part0Row(), 2);
}

TEST_F(TerrainGridCells, TheBinaryRecordMapsIndicesThroughTheTable) {
  // Template index -> file index for writing; file index -> template index for reading.
  const int32_t toFile[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0};
  const int32_t toTemplate[] = {0, grass_, rock_};
  // The table above has 20 entries and puts file indices 1 and 2 at template indices 17 and 18, so
  // it must change if the fixture's templates land elsewhere.
  ASSERT_LT(rock_, 20);
  CTerrainGridCell cell;
  cell.SetTextures(grass_, rock_);
  cell.Flags |= 0x8123;
  cell.Part0 = 0x34;
  cell.Part1 = 0x99;
  {
    COutputFile file(Path("cells.bin").c_str(), 1);
    ASSERT_TRUE(cell.Write(file, toFile, 20));
  }
  const std::string bytes = ReadFile(dir_ / "cells.bin");
  ASSERT_EQ(bytes.size(), 12u);
  // Grass is written as file index 1, low byte first. The explicit length 4 keeps the zero bytes,
  // which would otherwise end the string.
  EXPECT_EQ(bytes.substr(2, 4), std::string("\x01\0\0\0", 4));

  struct CCase {
    int32_t first, second;
    uint16_t texture0, texture1;
  };
  // -5 lies below the table and 3 is one past its last entry; both read as no texture. The last
  // case swaps the layers to show that each index is mapped by itself.
  const CCase cases[] = {{1, 2, static_cast<uint16_t>(grass_), static_cast<uint16_t>(rock_)},
                         {-5, 3, 0, 0},
                         {2, 1, static_cast<uint16_t>(rock_), static_cast<uint16_t>(grass_)}};
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.first);
    std::string record = bytes;
    for (int i = 0; i < 4; ++i) {
      // The unsigned cast makes the shifts well defined for negative indices: -5 is stored as fb
      // ff ff ff.
      record[2 + i] = static_cast<char>(static_cast<uint32_t>(c.first) >> (8 * i));
      record[6 + i] = static_cast<char>(static_cast<uint32_t>(c.second) >> (8 * i));
    }
    Put("record.bin", record);
    CInputFile file(Path("record.bin").c_str(), 1);
    CTerrainGridCell read;
    ASSERT_TRUE(read.Read(file, toTemplate, 3));
    EXPECT_EQ(read.Texture0, c.texture0);
    EXPECT_EQ(read.Texture1, c.texture1);
    // Holds for the case without textures too: unlike SetTextures with 0, Read keeps the layers'
    // bits.
    EXPECT_EQ(read.Flags, cell.Flags);
    EXPECT_EQ(read.Part0, 0x34);
    EXPECT_EQ(read.Part1, 0x99);
    read.Release();
  }
  // A short record leaves the cell as it is.
  Put("short.bin", bytes.substr(0, 7));
  // Seven bytes hold a complete, valid first index and one byte of the second, so a Read that
  // applied fields as they arrived would set Texture0.
  CInputFile file(Path("short.bin").c_str(), 1);
  CTerrainGridCell untouched;
  EXPECT_FALSE(untouched.Read(file, toTemplate, 3));
  EXPECT_EQ(untouched.Texture0, 0);
  cell.Release();
}

}  // namespace
}  // namespace test
