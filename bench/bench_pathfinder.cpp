// Path searches on a generated 200 x 200 AI map (one tile, nodes every 5 units, about one cell in eight
// left empty, and walls of empty cells with gaps): the tile pathfinder against a plain A* over the
// same nodes (std::priority_queue, a node table of its own, the same step costs and hex estimate, no
// corridor, no direction pruning, no propagation). Both run the same random start and goal pairs;
// prints closed nodes per millisecond of each and their ratio.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "character/ai/TilePathfinder.h"
#include "core/time/GlobalTimer.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"

namespace {

constexpr int32_t kSize = 200;
constexpr int kSearches = 200;

CAIMapTile* BuildMap(CAIMap& map, std::mt19937& random) {
  SetAIMapHeightRange(0.0f, 100.0f);
  auto tile = std::make_unique<CAIMapTile>();
  tile->Columns = kSize;
  tile->Rows = kSize;
  std::vector<bool> has(static_cast<size_t>(kSize * kSize));
  int32_t count = 0;
  for (int32_t r = 0; r < kSize; ++r) {
    for (int32_t c = 0; c < kSize; ++c) {
      // Walls every 40 rows with a gap every 50 columns, and scattered holes.
      const bool wall = r % 40 == 20 && c % 50 != 25;
      const bool on = !wall && random() % 8 != 0;
      has[static_cast<size_t>(c + r * kSize)] = on;
      count += on;
    }
  }
  tile->Nodes.resize(static_cast<size_t>(count));
  int32_t next = 0;
  for (int32_t k = 0; k < kSize * kSize; ++k) {
    if (!has[static_cast<size_t>(k)]) {
      tile->Grid.Add(nullptr);
      continue;
    }
    CAIMapNode& node = tile->Nodes[static_cast<size_t>(next++)];
    node.SetHeight(10.0f);
    tile->Grid.Add(&node);
  }
  tile->Bounds.Set(CVector3(0, 5, 0), CVector3(5.0f * kSize, 30, 5.0f * kSize));
  map.Tiles.push_back(std::move(tile));
  map.Bounds = map.Tiles[0]->Bounds;
  map.BuildOctree();
  return map.Tiles[0].get();
}

float Hex(int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
  const float dc = static_cast<float>(std::abs(c0 - c1));
  const float dr = static_cast<float>(std::abs(r0 - r1));
  return std::sqrt(dc * dc + dr * dr) * 0.5f + std::max(dc, dr);
}

// A* over the tile's nodes with a table of its own; the number of nodes closed.
int64_t PlainAStar(const CAIMapTile& tile, int32_t sc, int32_t sr, int32_t gc, int32_t gr) {
  struct COpen {
    float key;
    float g;
    int32_t c, r;
    bool operator<(const COpen& o) const { return key > o.key; }
  };
  std::vector<float> best(static_cast<size_t>(kSize * kSize), INFINITY);
  std::vector<bool> closed(static_cast<size_t>(kSize * kSize), false);
  std::priority_queue<COpen> open;
  open.push({Hex(sc, sr, gc, gr), 0.0f, sc, sr});
  best[static_cast<size_t>(sc + sr * kSize)] = 0.0f;
  int64_t count = 0;
  while (!open.empty()) {
    const COpen top = open.top();
    open.pop();
    const size_t at = static_cast<size_t>(top.c + top.r * kSize);
    if (closed[at]) continue;
    closed[at] = true;
    ++count;
    if (top.c == gc && top.r == gr) break;
    for (int32_t d = 0; d < 6; ++d) {
      int32_t c = top.c, r = top.r;
      CAIMapTile::StepToNeighbour(c, r, d);
      const CAIMapNode* node = tile.GetNode(c, r);
      if (!node) continue;
      const size_t k = static_cast<size_t>(c + r * kSize);
      if (closed[k]) continue;
      const float g = top.g + (node->IsBorder() ? 3.0f : 1.0f);
      if (!(g < best[k])) continue;
      best[k] = g;
      open.push({g + Hex(c, r, gc, gr), g, c, r});
    }
  }
  return count;
}

}  // namespace

int main() {
  std::mt19937 random(7);
  CAIMap map;
  CAIMapTile* tile = BuildMap(map, random);
  std::vector<std::array<int32_t, 4>> pairs;
  while (static_cast<int>(pairs.size()) < kSearches) {
    std::array<int32_t, 4> p{};
    for (int32_t& v : p) v = static_cast<int32_t>(random() % kSize);
    if (tile->GetNode(p[0], p[1]) && tile->GetNode(p[2], p[3])) pairs.push_back(p);
  }
  CTilePathfinder pathfinder(map);
  const CGameTime deadline = gGlobalTimer.GetUniversalTime() + CGameTime::FromSeconds(1.0e6);
  int64_t tileClosed = 0;
  int found = 0;
  std::vector<CVector3> path;
  const auto t0 = std::chrono::steady_clock::now();
  for (const auto& p : pairs) {
    const CVector3 from = tile->GetNodePosition(p[0], p[1]) + CVector3(0, 1, 0);
    const CVector3 to = tile->GetNodePosition(p[2], p[3]) + CVector3(0, 1, 0);
    if (!pathfinder.BeginSearch(from, to, 0)) continue;
    const int32_t result = pathfinder.Run(deadline);
    tileClosed += pathfinder.GetStatistics().Removed;
    if (result == CTilePathfinder::RESULT_FOUND) {
      ++found;
      pathfinder.ExtractPath(path);
    }
    pathfinder.ClearSearch();
  }
  const auto t1 = std::chrono::steady_clock::now();
  int64_t plainClosed = 0;
  for (const auto& p : pairs) plainClosed += PlainAStar(*tile, p[0], p[1], p[2], p[3]);
  const auto t2 = std::chrono::steady_clock::now();
  const double tileMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  const double plainMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
  const double tileRate = tileMs > 0 ? static_cast<double>(tileClosed) / tileMs : 0.0;
  const double plainRate = plainMs > 0 ? static_cast<double>(plainClosed) / plainMs : 0.0;
  std::printf("%d searches on a %d x %d map (%d found)\n", kSearches, kSize, kSize, found);
  std::printf("tile pathfinder: %lld closed in %.1f ms, %.0f closed/ms\n", static_cast<long long>(tileClosed),
              tileMs, tileRate);
  std::printf("plain A*:        %lld closed in %.1f ms, %.0f closed/ms\n",
              static_cast<long long>(plainClosed), plainMs, plainRate);
  std::printf("ratio (tile / plain, closed nodes per ms): %.2f\n",
              plainRate > 0 ? tileRate / plainRate : 0.0);
  return 0;
}
