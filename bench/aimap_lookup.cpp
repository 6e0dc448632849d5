// Nearest-node queries on a synthetic AI map: 400 floor tiles of 8 x 8 nodes on a 20 x 20 plan over
// 800 x 800 units, a second storey of 100 tiles above a quarter of them, and holes in every grid. A
// query asks each candidate tile's ring search for a node near a random place and keeps the nearest
// answer: the candidates of the octree's leaf against every tile of the map. Prints queries per second
// of both, their ratio, and how many answers differ. The octree's leaf holds every tile that reaches the
// place (a tile reaches 20 beyond its box in x and z, 5 below and 40 above it), which the program checks;
// an answer differs where the nearest node of every tile lies on a tile beyond that reach (a floor more
// than 5 above a place in a hole of the floor below), which it checks too (exit status 2 otherwise).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "core/log/Console.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"

namespace {

constexpr int kPlan = 20;           // tiles per side of the ground floor
constexpr float kTileSpan = 40.0f;  // 8 nodes of 5 units
constexpr int kNodesPerSide = 8;
constexpr int kQueries = 20000;

void AddFloor(CAIMap& map, float x, float y, float z, std::mt19937& random) {
  auto tile = std::make_unique<CAIMapTile>();
  tile->OriginX = x;
  tile->OriginZ = z;
  tile->Columns = kNodesPerSide;
  tile->Rows = kNodesPerSide;
  tile->Nodes.resize(kNodesPerSide * kNodesPerSide);
  int32_t used = 0;
  for (int k = 0; k < kNodesPerSide * kNodesPerSide; ++k) {
    if (random() % 7 == 0) {
      tile->Grid.Add(nullptr);
      continue;
    }
    CAIMapNode& node = tile->Nodes[static_cast<size_t>(used++)];
    node.SetHeight(y + static_cast<float>(random() % 100) * 0.01f);
    tile->Grid.Add(&node);
  }
  tile->Bounds.Set(CVector3(x, y - 0.1f, z), CVector3(x + kTileSpan, y + 1.0f, z + kTileSpan));
  map.Tiles.push_back(std::move(tile));
}

struct CAnswer {
  const CAIMapTile* tile = nullptr;
  int32_t c = -1, r = -1;
  bool operator==(const CAnswer& o) const { return tile == o.tile && c == o.c && r == o.r; }
};

const CAIMapTile* TileOf(const CAIMapTile* tile) {
  return tile;
}
const CAIMapTile* TileOf(const std::unique_ptr<CAIMapTile>& tile) {
  return tile.get();
}

// Whether the octree sorts the tile into the leaves around the place: its box widened by the reach
// holds the place.
bool Reaches(const CAIMapTile& tile, const CVector3& p) {
  const CBoundingBox& b = tile.Bounds;
  return p.x >= b.min.x - CAIMapOctreeBuildNode::kReachXZ && p.x <= b.max.x + CAIMapOctreeBuildNode::kReachXZ &&
         p.z >= b.min.z - CAIMapOctreeBuildNode::kReachXZ && p.z <= b.max.z + CAIMapOctreeBuildNode::kReachXZ &&
         p.y >= b.min.y - CAIMapOctreeBuildNode::kReachDown && p.y <= b.max.y + CAIMapOctreeBuildNode::kReachUp;
}

template <typename TTiles>
CAnswer Nearest(const TTiles& tiles, const CVector3& p) {
  CAnswer best;
  float bestScore = 0.0f;
  for (const auto& entry : tiles) {
    const CAIMapTile* tile = TileOf(entry);
    if (!tile) continue;
    int32_t c = 0, r = 0;
    if (!tile->FindNearestNode(p, c, r)) continue;
    const CVector3 q = tile->GetNodePosition(c, r);
    const float score = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
    if (!best.tile || score < bestScore) {
      best = {tile, c, r};
      bestScore = score;
    }
  }
  return best;
}

}  // namespace

int main() {
  static CConsole console;
  gConsole = &console;
  std::mt19937 random(11);
  SetAIMapHeightRange(-10.0f, 60.0f);
  CAIMap map;
  for (int i = 0; i < kPlan; ++i)
    for (int j = 0; j < kPlan; ++j)
      AddFloor(map, static_cast<float>(i) * kTileSpan, 0.0f, static_cast<float>(j) * kTileSpan, random);
  for (int i = 0; i < kPlan / 2; ++i)
    for (int j = 0; j < kPlan / 2; ++j)
      AddFloor(map, static_cast<float>(i) * kTileSpan, 12.0f, static_cast<float>(j) * kTileSpan, random);
  map.Bounds.Set(CVector3(-30.0f, -30.0f, -30.0f),
                 CVector3(kPlan * kTileSpan + 30.0f, 43.0f, kPlan * kTileSpan + 30.0f));
  map.BuildOctree();

  std::uniform_real_distribution<float> across(0.0f, kPlan * kTileSpan);
  std::uniform_real_distribution<float> up(0.0f, 14.0f);
  std::vector<CVector3> places(kQueries);
  for (CVector3& p : places) p = CVector3(across(random), up(random), across(random));

  using Clock = std::chrono::steady_clock;
  std::vector<CAnswer> octree(kQueries), every(kQueries);
  const auto t0 = Clock::now();
  for (int i = 0; i < kQueries; ++i)
    octree[static_cast<size_t>(i)] =
        Nearest(map.LookupTiles(places[static_cast<size_t>(i)]), places[static_cast<size_t>(i)]);
  const auto t1 = Clock::now();
  for (int i = 0; i < kQueries; ++i)
    every[static_cast<size_t>(i)] = Nearest(map.Tiles, places[static_cast<size_t>(i)]);
  const auto t2 = Clock::now();

  // Every tile that reaches a place is among its leaf's; where the answer of every tile differs, the tile
  // of that answer lies beyond the reach.
  int differing = 0, beyondReach = 0, above = 0, missing = 0;
  for (size_t i = 0; i < static_cast<size_t>(kQueries); ++i) {
    const std::span<CAIMapTile* const> leaf = map.LookupTiles(places[i]);
    for (const auto& tile : map.Tiles)
      missing += Reaches(*tile, places[i]) && std::find(leaf.begin(), leaf.end(), tile.get()) == leaf.end();
    if (octree[i] == every[i]) continue;
    ++differing;
    if (!every[i].tile || Reaches(*every[i].tile, places[i])) continue;
    ++beyondReach;
    above += places[i].y < every[i].tile->Bounds.min.y - CAIMapOctreeBuildNode::kReachDown;
  }
  const double octreeSeconds = std::chrono::duration<double>(t1 - t0).count();
  const double everySeconds = std::chrono::duration<double>(t2 - t1).count();
  std::printf("AI map: %zu tiles, %d octree nodes, %d index entries\n", map.Tiles.size(),
              map.OctreeNodes.Count(), map.TileIndex.Count());
  std::printf("octree lookup: %.0f queries/s\n", kQueries / octreeSeconds);
  std::printf("every tile:    %.0f queries/s\n", kQueries / everySeconds);
  std::printf("ratio: %.1f x\n", everySeconds / octreeSeconds);
  std::printf("tiles reaching a place that its leaf lacks: %d\n", missing);
  std::printf("answers that differ from every tile: %d of %d, %d of them on a tile beyond the reach (%d on a "
              "floor more than %.0f above the place)\n",
              differing, kQueries, beyondReach, above, CAIMapOctreeBuildNode::kReachDown);
  return missing == 0 && beyondReach == differing ? 0 : 2;
}
