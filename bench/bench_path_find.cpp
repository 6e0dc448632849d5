// Path searches on the demo level's own AI map (data/scenes/demo.scene/aimap.data, read as the game reads
// it): the tile pathfinder against a plain A* over the same nodes (std::priority_queue, a node table of
// its own, the same step costs and hex estimate, no corridor, no direction pruning, no propagation).
// Every start and goal pair lies on one tile, where the pathfinder's corridor is that tile alone, so
// both search the same graph. Both run the same random pairs; the better of five rounds of each; prints
// the time of a search of each, the ratio of the times and the ratio of closed nodes per millisecond.
//   bench_path_find [aimap.data] [--searches=2000]
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "character/ai/TilePathfinder.h"
#include "core/time/GlobalTimer.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"

#ifndef ENGINE_SOURCE_DIR
#define ENGINE_SOURCE_DIR "."
#endif

namespace {

using Clock = std::chrono::steady_clock;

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
  const size_t cells = static_cast<size_t>(tile.Columns) * static_cast<size_t>(tile.Rows);
  std::vector<float> best(cells, INFINITY);
  std::vector<bool> closed(cells, false);
  std::priority_queue<COpen> open;
  open.push({Hex(sc, sr, gc, gr), 0.0f, sc, sr});
  best[static_cast<size_t>(sc + sr * tile.Columns)] = 0.0f;
  int64_t count = 0;
  while (!open.empty()) {
    const COpen top = open.top();
    open.pop();
    const size_t at = static_cast<size_t>(top.c + top.r * tile.Columns);
    if (closed[at]) continue;
    closed[at] = true;
    ++count;
    if (top.c == gc && top.r == gr) break;
    for (int32_t d = 0; d < CAIMapTile::kDirectionCount; ++d) {
      int32_t c = top.c, r = top.r;
      CAIMapTile::StepToNeighbour(c, r, d);
      const CAIMapNode* node = tile.GetNode(c, r);
      if (!node) continue;
      const size_t k = static_cast<size_t>(c + r * tile.Columns);
      if (closed[k]) continue;
      const float g = top.g + (node->IsBorder() ? 3.0f : 1.0f);
      if (!(g < best[k])) continue;
      best[k] = g;
      open.push({g + Hex(c, r, gc, gr), g, c, r});
    }
  }
  return count;
}

struct CPair {
  CAIMapTile* tile;
  int32_t sc, sr, gc, gr;
};

struct CRun {
  double ms = 0;
  int64_t closed = 0;
  int found = 0;
};

CRun RunPathfinder(CTilePathfinder& pathfinder, const std::vector<CPair>& pairs) {
  const CGameTime deadline = gGlobalTimer.GetUniversalTime() + CGameTime::FromSeconds(1.0e6);
  std::vector<CVector3> path;
  CRun run;
  const auto start = Clock::now();
  for (const CPair& p : pairs) {
    const CVector3 from = p.tile->GetNodePosition(p.sc, p.sr) + CVector3(0, 1, 0);
    const CVector3 to = p.tile->GetNodePosition(p.gc, p.gr) + CVector3(0, 1, 0);
    if (!pathfinder.BeginSearch(from, to, 0)) continue;
    const int32_t result = pathfinder.Run(deadline);
    run.closed += pathfinder.GetStatistics().Removed;
    if (result == CTilePathfinder::RESULT_FOUND) {
      ++run.found;
      pathfinder.ExtractPath(path);
    }
    pathfinder.ClearSearch();
  }
  run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return run;
}

CRun RunPlain(const std::vector<CPair>& pairs) {
  CRun run;
  const auto start = Clock::now();
  for (const CPair& p : pairs) run.closed += PlainAStar(*p.tile, p.sc, p.sr, p.gc, p.gr);
  run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = std::string(ENGINE_SOURCE_DIR) + "/data/scenes/demo.scene/aimap.data";
  int searches = 2000;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--searches=", 11) == 0) {
      searches = std::max(1, std::atoi(argv[i] + 11));
    } else {
      file = argv[i];
    }
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  CAIMap map;
  map.Deserialize(bytes.data(), bytes.size());
  // Every node of the map, by tile: a pair is two nodes of one tile, picked by node.
  std::vector<std::array<int32_t, 3>> nodes;  // tile, column, row
  for (int32_t t = 0; t < map.GetTileCount(); ++t) {
    const CAIMapTile& tile = *map.GetTile(t);
    for (int32_t r = 0; r < tile.Rows; ++r) {
      for (int32_t c = 0; c < tile.Columns; ++c) {
        if (tile.GetNode(c, r)) nodes.push_back({t, c, r});
      }
    }
  }
  if (nodes.size() < 2) {
    std::fprintf(stderr, "no AI map nodes in %s (%zu bytes)\n", file.c_str(), bytes.size());
    return 1;
  }
  // Pairs whose positions the pathfinder's lookup puts on the same nodes (no other layer above them).
  std::mt19937 random(7);
  std::vector<CPair> pairs;
  const auto finds = [&](CAIMapTile* tile, int32_t c, int32_t r) {
    CAIMapTile* found = nullptr;
    int32_t fc = -1, fr = -1;
    return FindNode(map, tile->GetNodePosition(c, r) + CVector3(0, 1, 0), found, fc, fr) && found == tile &&
           fc == c && fr == r;
  };
  for (int tries = 0; static_cast<int>(pairs.size()) < searches && tries < searches * 100; ++tries) {
    const auto& a = nodes[random() % nodes.size()];
    CAIMapTile* tile = map.GetTile(a[0]);
    int32_t gc = 0, gr = 0;
    // The goal: another node of the same tile.
    for (int k = 0; k < 64; ++k) {
      const auto& b = nodes[random() % nodes.size()];
      if (b[0] == a[0] && (b[1] != a[1] || b[2] != a[2])) {
        gc = b[1];
        gr = b[2];
        break;
      }
    }
    if ((gc == 0 && gr == 0) || !tile->GetNode(gc, gr)) continue;
    if (!finds(tile, a[1], a[2]) || !finds(tile, gc, gr)) continue;
    pairs.push_back({tile, a[1], a[2], gc, gr});
  }
  if (pairs.empty()) {
    std::fprintf(stderr, "no start and goal pairs on the map\n");
    return 1;
  }

  CTilePathfinder pathfinder(map);
  CRun tile = RunPathfinder(pathfinder, pairs), plain = RunPlain(pairs);  // warm-up
  for (int round = 0; round < 5; ++round) {
    const CRun t = RunPathfinder(pathfinder, pairs);
    const CRun p = RunPlain(pairs);
    if (round == 0 || t.ms < tile.ms) tile = t;
    if (round == 0 || p.ms < plain.ms) plain = p;
  }
  const double n = static_cast<double>(pairs.size());
  std::printf("%s: %d tiles, %zu nodes; %zu searches on one tile each (%d found)\n", file.c_str(),
              map.GetTileCount(), nodes.size(), pairs.size(), tile.found);
  std::printf("tile pathfinder: %lld closed, %.2f us a search, %.0f closed/ms\n",
              static_cast<long long>(tile.closed), 1000.0 * tile.ms / n,
              static_cast<double>(tile.closed) / tile.ms);
  std::printf("plain A*:        %lld closed, %.2f us a search, %.0f closed/ms\n",
              static_cast<long long>(plain.closed), 1000.0 * plain.ms / n,
              static_cast<double>(plain.closed) / plain.ms);
  std::printf("ratio (pathfinder time / plain A* time): %.2f\n", tile.ms / plain.ms);
  std::printf("ratio (pathfinder / plain A*, time a closed node): %.2f\n",
              (tile.ms / static_cast<double>(tile.closed)) / (plain.ms / static_cast<double>(plain.closed)));
  return 0;
}
