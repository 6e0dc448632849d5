#pragma once
// A started console and a fresh file system with the fixture's folder "Scenes" mounted as "scenes";
// a map of its own with the height range 0..100, tiles made by a picture of their cells, and the
// console's new lines with their types.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/storage/StorageFixture.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"

namespace test {

class AIMapFixture : public StorageFixture {
 protected:
  static constexpr const char* kFolder = "scenes\\Map.scene";

  void SetUp() override {
    StorageFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Scenes/Map.scene");
    ASSERT_TRUE(fs_.MountDirectory("scenes", Path("Scenes").c_str()));
    SetAIMapHeightRange(0.0f, 100.0f);
    map_ = std::make_unique<CAIMap>();
    NewLines();
  }
  void TearDown() override {
    map_.reset();
    StorageFixture::TearDown();
  }

  // A tile of the picture's size appended to the map: rows[r][c] is 'o' for a node at height 10, 'b'
  // for a node at 20, anything else an empty cell.
  static std::unique_ptr<CAIMapTile> MakeTile(const std::vector<std::string>& rows, float originX = 0.0f,
                                              float originZ = 0.0f) {
    auto tile = std::make_unique<CAIMapTile>();
    tile->OriginX = originX;
    tile->OriginZ = originZ;
    tile->Rows = static_cast<int32_t>(rows.size());
    tile->Columns = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    int32_t count = 0;
    for (const std::string& row : rows)
      for (char cell : row) count += cell == 'o' || cell == 'b';
    tile->Nodes.resize(static_cast<size_t>(count));
    int32_t next = 0;
    for (int32_t r = 0; r < tile->Rows; ++r) {
      for (int32_t c = 0; c < tile->Columns; ++c) {
        const char cell = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
        if (cell != 'o' && cell != 'b') {
          tile->Grid.Add(nullptr);
          continue;
        }
        CAIMapNode& node = tile->Nodes[static_cast<size_t>(next++)];
        node.SetHeight(cell == 'o' ? 10.0f : 20.0f);
        tile->Grid.Add(&node);
      }
    }
    tile->Bounds.Set(CVector3(originX, 5.0f, originZ),
                     CVector3(originX + 5.0f * tile->Columns, 30.0f, originZ + 5.0f * tile->Rows));
    return tile;
  }
  CAIMapTile* AddTile(std::unique_ptr<CAIMapTile> tile) {
    map_->Tiles.push_back(std::move(tile));
    return map_->Tiles.back().get();
  }

  // The console's lines since the last look, with their types (1 error).
  std::vector<std::pair<int, std::string>> NewLines() {
    console_->Flush();
    std::vector<std::pair<int, std::string>> lines;
    for (int i = seen_; i < console_->GetLineCount(); ++i)
      lines.emplace_back(console_->GetLineType(i), console_->GetLine(i));
    seen_ = console_->GetLineCount();
    return lines;
  }

  std::unique_ptr<CAIMap> map_;
  int seen_ = 0;
};

}  // namespace test
