// Terrain cells with a real template manager: layers and use counts, the text line and the 12-byte
// record with indices outside the table and over-long names.
#include "world/terrain/TerrainCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "tests/scene/TemplateFixture.h"

namespace test {
namespace {

// Sets, clears, saves and loads single cells and checks the result against the template manager's
// reference counts and the exact bytes or text written. The fixture adds two templates, and the
// tests pass their indices through SetLayers, SaveText, LoadText, Write and Read. A cell that took
// uses through SetLayers is released before its test ends, because the counts live in the
// templates and not in the cell.
class TerrainCells : public TemplateFixture {
 protected:
  void SetUp() override {
    TemplateFixture::SetUp();
    // An ASSERT in the base SetUp returns from that function alone, so without this check the
    // templates would be added to a manager that may not stand.
    if (HasFatalFailure()) return;
    grass_ = Manager().SetTemplateAt(std::make_unique<CBaseTemplate>(0, "Grass", nullptr), -1);
    rock_ = Manager().SetTemplateAt(std::make_unique<CBaseTemplate>(0, "Rock", nullptr), -1);
  }
  int32_t Uses(int32_t index) { return Manager().GetTemplate(index)->GetReferenceCount(); }
  std::string TextOf(const TerrainCell& cell) {
    {
      // The block ends the output file's life before ReadFile opens the same path, so the text
      // read back is complete.
      COutputFile file(Path("cell.txt").c_str(), 0);
      EXPECT_TRUE(cell.SaveText(file));
    }
    return ReadFile(dir_ / "cell.txt");
  }
  bool LoadText(TerrainCell& cell, const std::string& text) {
    Put("in.txt", text);
    CInputFile file(Path("in.txt").c_str(), 0);
    return cell.LoadText(file);
  }

  int32_t grass_ = 0, rock_ = 0;
};

TEST_F(TerrainCells, SettingLayersCountsUsesAndClearsOnlyTheLayersBits) {
  TerrainCell cell;
  cell.flags = 0xfe07 | TerrainCell::kLayer2Bits;
  cell.SetLayers(grass_, rock_);
  EXPECT_EQ(Uses(grass_), 1);
  EXPECT_EQ(Uses(rock_), 1);
  cell.SetLayers(grass_, -1);  // the same value and a negative one change nothing
  EXPECT_EQ(Uses(grass_), 1);
  EXPECT_EQ(cell.layer2, rock_);
  // Zero, unlike -1, empties the layer: Grass gets its use back and bits 0 to 2 of the flags go.
  // Bits 9 to 15 and the bits of layer 2 stay.
  cell.SetLayers(0, -1);
  EXPECT_EQ(Uses(grass_), 0);
  EXPECT_EQ(cell.flags, 0xfe00 | TerrainCell::kLayer2Bits);
  cell.Release();
  EXPECT_EQ(Uses(rock_), 0);
  EXPECT_EQ(cell.flags, 0xfe00);
}

TEST_F(TerrainCells, TheTextLineNamesTheLayersWithAStarForNone) {
  TerrainCell cell;
  cell.SetLayers(grass_, 0);
  cell.flags |= 0x2 | TerrainCell::kLayer1Flag | (3 << 3) | TerrainCell::kCellFlag | (2 << 7);
  cell.values = 0x5a;
  EXPECT_EQ(TextOf(cell), "2 1 1 2 0 3 Grass * 10 5 \n");

  TerrainCell loaded;
  ASSERT_TRUE(LoadText(loaded, "2 1 1 2 0 3 Grass * 10 5 \n"));
  EXPECT_EQ(loaded.layer1, grass_);
  EXPECT_EQ(loaded.layer2, 0);
  EXPECT_EQ(loaded.flags, cell.flags);
  EXPECT_EQ(loaded.values, 0x5a);
  EXPECT_EQ(Uses(grass_), 1);  // the text form leaves counting to the tile loader
  cell.Release();

  // Fields are masked to their widths; an unknown name finds no template; a long name is cut.
  TerrainCell odd;
  // The fields shrink as 7 & 3 = 3, 9 & 3 = 1, 2 & 1 = 0, 17 & 15 = 1 and 33 & 15 = 1. The unknown
  // name ends as -1 in 16 bits, which is 65535.
  ASSERT_TRUE(LoadText(odd, "7 3 2 9 1 4 " + std::string(1000, 'n') + " * 17 33\n"));
  EXPECT_EQ(odd.CellMode(), 3);
  EXPECT_EQ(odd.Layer1Mode(), 1);
  EXPECT_EQ(odd.Layer1Flag(), 0);
  EXPECT_EQ(odd.layer1, 65535);
  EXPECT_EQ(odd.LowValue(), 1);
  EXPECT_EQ(odd.HighValue(), 1);
  EXPECT_FALSE(LoadText(odd, "1 2 3\n"));
}

TEST_F(TerrainCells, TheBinaryRecordMapsIndicesThroughTheTable) {
  // Template index -> file index for writing; file index -> template index for reading.
  const int32_t toFile[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0};
  const int32_t toTemplate[] = {0, grass_, rock_};
  // Write gets 20 as the table's length, so both indices must lie below it. The 1 in toFile has to
  // stand at the slot of grass_, or the byte check below fails.
  ASSERT_LT(rock_, 20);
  TerrainCell cell;
  cell.SetLayers(grass_, rock_);
  cell.flags |= 0x8123;
  cell.values = 0x34;
  cell.spare = 0x99;
  {
    COutputFile file(Path("cells.bin").c_str(), 1);
    ASSERT_TRUE(cell.Write(file, toFile, 20));
  }
  const std::string bytes = ReadFile(dir_ / "cells.bin");
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(2, 4), std::string("\x01\0\0\0", 4));

  struct CCase {
    int32_t first, second;
    uint16_t layer1, layer2;
  };
  const CCase cases[] = {{1, 2, static_cast<uint16_t>(grass_), static_cast<uint16_t>(rock_)},
                         {-5, 3, 0, 0},
                         {2, 1, static_cast<uint16_t>(rock_), static_cast<uint16_t>(grass_)}};
  // The two index words lie at offsets 2 and 6, low byte first. With a table of 3 entries, -5 and
  // 3 fall outside and read as layer 0, yet the flags come back whole, since reading does not
  // clear the bits of an empty layer as SetLayers does.
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.first);
    std::string record = bytes;
    for (int i = 0; i < 4; ++i) {
      record[2 + i] = static_cast<char>(static_cast<uint32_t>(c.first) >> (8 * i));
      record[6 + i] = static_cast<char>(static_cast<uint32_t>(c.second) >> (8 * i));
    }
    Put("record.bin", record);
    CInputFile file(Path("record.bin").c_str(), 1);
    TerrainCell read;
    ASSERT_TRUE(read.Read(file, toTemplate, 3));
    EXPECT_EQ(read.layer1, c.layer1);
    EXPECT_EQ(read.layer2, c.layer2);
    EXPECT_EQ(read.flags, cell.flags);
    EXPECT_EQ(read.values, 0x34);
    EXPECT_EQ(read.spare, 0x99);
    read.Release();
  }
  // A short record leaves the cell as it is.
  Put("short.bin", bytes.substr(0, 7));
  CInputFile file(Path("short.bin").c_str(), 1);
  TerrainCell untouched;
  // Seven bytes hold the flags and the whole first index, so layer1 staying 0 shows that nothing
  // is stored from a partial record.
  EXPECT_FALSE(untouched.Read(file, toTemplate, 3));
  EXPECT_EQ(untouched.layer1, 0);
  cell.Release();
}

}  // namespace
}  // namespace test
