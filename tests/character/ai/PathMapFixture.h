#pragma once
// Small AI maps for the path tests: the AI map fixture's pictures (or generated grids) as tiles,
// bridges between their nodes, and the map's bounds and octree built over them.
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "character/ai/TilePathfinder.h"
#include "core/time/GlobalTimer.h"
#include "tests/world/aimap/AIMapFixture.h"

namespace test {

class PathMapFixture : public AIMapFixture {
 protected:
  // A bridge from node (Column, Row) of a tile to a node of another.
  struct CBridgeSpec {
    int32_t Column;
    int32_t Row;
    CAIMapTile* Target;
    int32_t TargetColumn;
    int32_t TargetRow;
  };

  // A columns x rows tile at the origin whose cell (c, r) holds a node at height 10 when `has` says so.
  CAIMapTile* GridTile(int32_t columns, int32_t rows, float originX, float originZ,
                       const std::function<bool(int32_t, int32_t)>& has) {
    std::vector<std::string> picture(static_cast<size_t>(rows),
                                     std::string(static_cast<size_t>(columns), '.'));
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c)
        if (has(c, r)) picture[static_cast<size_t>(r)][static_cast<size_t>(c)] = 'o';
    return AddTile(MakeTile(picture, originX, originZ));
  }
  CAIMapTile* PictureTile(const std::vector<std::string>& picture, float originX = 0.0f,
                          float originZ = 0.0f) {
    return AddTile(MakeTile(picture, originX, originZ));
  }

  // The tile's bridges, all at once (the records must not move once chained).
  static void SetBridges(CAIMapTile* tile, const std::vector<CBridgeSpec>& bridges) {
    tile->Bridges.assign(bridges.size(), CAIMapBridge{});
    for (size_t i = 0; i < bridges.size(); ++i) {
      const CBridgeSpec& b = bridges[i];
      CAIMapNode* node = tile->GetNode(b.Column, b.Row);
      ASSERT_NE(node, nullptr);
      CAIMapLinkEntry* link = tile->EnsureNodeLink(*node);
      ASSERT_NE(link, nullptr);
      CAIMapBridge& record = tile->Bridges[i];
      record.TargetTile = b.Target;
      record.TargetColumn = b.TargetColumn;
      record.TargetRow = b.TargetRow;
      record.Next = link->FirstBridge;
      link->FirstBridge = &record;
    }
  }

  // The map's bounds over every tile, then its octree.
  void Finish() {
    map_->Bounds.Reset();
    for (const auto& tile : map_->Tiles) map_->Bounds.Expand(tile->Bounds);
    map_->BuildOctree();
    NewLines();
  }

  // A point 1 above the node.
  static CVector3 Above(const CAIMapTile* tile, int32_t c, int32_t r) {
    return tile->GetNodePosition(c, r) + CVector3(0.0f, 1.0f, 0.0f);
  }
  static CGameTime FarDeadline() { return gGlobalTimer.GetUniversalTime() + CGameTime::FromSeconds(1.0e6); }

  // Whether every node word of the map is back to its low 16 bits.
  bool WordsClean() const {
    for (const auto& tile : map_->Tiles)
      for (const CAIMapNode& node : tile->Nodes)
        if (node.Word & 0xFFFF0000u) return false;
    return true;
  }
  int CountLines(const std::vector<std::pair<int, std::string>>& lines, const std::string& part) {
    int n = 0;
    for (const auto& [type, text] : lines) n += text.find(part) != std::string::npos;
    return n;
  }
};

}  // namespace test
