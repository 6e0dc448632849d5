// Path searches on a generated 200 x 200 AI map (one tile, nodes every 5 units, about one cell in eight
// left empty, and walls of empty cells with gaps): the tile pathfinder against a plain A* over the
// same nodes (std::priority_queue, a node table of its own, the same step costs and hex estimate, no
// corridor, no direction pruning, no propagation). Both run the same random start and goal pairs.
// After a warm-up round of each, paired rounds alternate (tile pathfinder, plain A*, tile pathfinder,
// ...), so that both see the same load of a shared machine, each timed in the thread's CPU time (while
// it runs, not while the machine runs others); prints each round's closed nodes per
// millisecond of both and their ratio, then the median, the least and the greatest of the rounds'
// ratios. Every round must close as many nodes and find as many paths as the warm-up of its side, and
// both sides must find the same number of paths; otherwise the program stops with exit status 2 and
// prints no ratio.
//   bench_pathfinder [rounds]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// A* over the tile's nodes with a table of its own; the number of nodes closed, and whether the goal was
// reached in `found`.
int64_t PlainAStar(const CAIMapTile& tile, int32_t sc, int32_t sr, int32_t gc, int32_t gr, bool& found) {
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
  found = false;
  while (!open.empty()) {
    const COpen top = open.top();
    open.pop();
    const size_t at = static_cast<size_t>(top.c + top.r * kSize);
    if (closed[at]) continue;
    closed[at] = true;
    ++count;
    if (top.c == gc && top.r == gr) {
      found = true;
      break;
    }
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

// The thread's CPU time in milliseconds.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// What one round of a side did.
struct CRound {
  int64_t closed = 0;
  int found = 0;
  double ms = 0;
  double Rate() const { return ms > 0 ? static_cast<double>(closed) / ms : 0.0; }
};

using CPairs = std::vector<std::array<int32_t, 4>>;

CRound TileRound(CTilePathfinder& pathfinder, const CAIMapTile& tile, const CPairs& pairs) {
  const CGameTime deadline = gGlobalTimer.GetUniversalTime() + CGameTime::FromSeconds(1.0e6);
  CRound round;
  std::vector<CVector3> path;
  const double start = ThreadCpuMs();
  for (const auto& p : pairs) {
    const CVector3 from = tile.GetNodePosition(p[0], p[1]) + CVector3(0, 1, 0);
    const CVector3 to = tile.GetNodePosition(p[2], p[3]) + CVector3(0, 1, 0);
    if (!pathfinder.BeginSearch(from, to, 0)) continue;
    const int32_t result = pathfinder.Run(deadline);
    round.closed += pathfinder.GetStatistics().Removed;
    if (result == CTilePathfinder::RESULT_FOUND) {
      ++round.found;
      pathfinder.ExtractPath(path);
    }
    pathfinder.ClearSearch();
  }
  round.ms = ThreadCpuMs() - start;
  return round;
}

CRound PlainRound(const CAIMapTile& tile, const CPairs& pairs) {
  CRound round;
  const double start = ThreadCpuMs();
  for (const auto& p : pairs) {
    bool found = false;
    round.closed += PlainAStar(tile, p[0], p[1], p[2], p[3], found);
    round.found += found;
  }
  round.ms = ThreadCpuMs() - start;
  return round;
}

// The round did the warm-up's work.
bool SameWork(const CRound& round, const CRound& warmUp, const char* side, int number) {
  if (round.closed == warmUp.closed && round.found == warmUp.found) return true;
  std::fprintf(
      stderr,
      "bench_pathfinder: round %d of the %s closed %lld nodes and found %d paths, its warm-up %lld and %d\n",
      number, side, static_cast<long long>(round.closed), round.found, static_cast<long long>(warmUp.closed),
      warmUp.found);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  std::mt19937 random(7);
  CAIMap map;
  CAIMapTile* tile = BuildMap(map, random);
  CPairs pairs;
  while (static_cast<int>(pairs.size()) < kSearches) {
    std::array<int32_t, 4> p{};
    for (int32_t& v : p) v = static_cast<int32_t>(random() % kSize);
    if (tile->GetNode(p[0], p[1]) && tile->GetNode(p[2], p[3])) pairs.push_back(p);
  }
  CTilePathfinder pathfinder(map);
  const CRound tileWarmUp = TileRound(pathfinder, *tile, pairs);
  const CRound plainWarmUp = PlainRound(*tile, pairs);
  std::printf(
      "%d searches on a %d x %d map: the tile pathfinder found %d paths closing %lld nodes, plain A* "
      "%d closing %lld\n",
      kSearches, kSize, kSize, tileWarmUp.found, static_cast<long long>(tileWarmUp.closed), plainWarmUp.found,
      static_cast<long long>(plainWarmUp.closed));
  if (tileWarmUp.found != plainWarmUp.found || tileWarmUp.closed == 0 || plainWarmUp.closed == 0) {
    std::fprintf(stderr, "bench_pathfinder: the two searches do not find the same paths\n");
    return 2;
  }
  std::vector<double> ratios;
  for (int r = 1; r <= rounds; ++r) {
    const CRound tiled = TileRound(pathfinder, *tile, pairs);
    const CRound plain = PlainRound(*tile, pairs);
    if (!SameWork(tiled, tileWarmUp, "tile pathfinder", r) || !SameWork(plain, plainWarmUp, "plain A*", r))
      return 2;
    if (tiled.Rate() <= 0 || plain.Rate() <= 0) {
      std::fprintf(stderr, "bench_pathfinder: round %d was too short to time\n", r);
      return 2;
    }
    ratios.push_back(tiled.Rate() / plain.Rate());
    std::printf(
        "round %2d: tile pathfinder %.1f ms, %.0f closed/ms; plain A* %.1f ms, %.0f closed/ms; "
        "ratio %.2f\n",
        r, tiled.ms, tiled.Rate(), plain.ms, plain.Rate(), ratios.back());
  }
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  std::printf(
      "ratio (tile / plain, closed nodes per ms), median of %d paired rounds: %.2f (min %.2f, max %.2f)\n",
      rounds, sorted[sorted.size() / 2], sorted.front(), sorted.back());
  return 0;
}
