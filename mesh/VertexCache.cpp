// Triangle reordering for the vertex FIFO (CMeshData::OptimizeVertexCache) and the miss count.
//
// The FIFO is kept as a ring of the last 24 inserted vertices plus, per vertex, the number of the
// insertion that put it there: a vertex is in the cache when it was inserted within the last 24
// insertions (a present vertex is never inserted again, so those 24 are distinct). That makes the hit
// test and the look at the oldest entries constant-time, so the scan over a batch's triangles costs
// what the triangle count makes it cost.

#include <algorithm>
#include <vector>

#include "core/log/Console.h"
#include "mesh/MeshData.h"

namespace {

class CFastFifo {
 public:
  static constexpr int kSize = CMeshData::kVertexCacheSize;

  explicit CFastFifo(size_t vertexCount) : insertedAt_(vertexCount, kNever) {}

  void Clear() { inserted_ += kSize; }  // everything in the ring becomes older than 24 insertions
  bool Contains(uint16_t v) const { return insertedAt_[v] != kNever && insertedAt_[v] + kSize >= inserted_; }
  // True on a hit; a miss inserts the vertex at the front.
  bool Touch(uint16_t v) {
    if (Contains(v)) return true;
    ring_[static_cast<size_t>(inserted_ % kSize)] = v;
    insertedAt_[v] = inserted_++;
    return false;
  }
  // Entry k (0 newest, 23 oldest); -1 when empty.
  int32_t Entry(int k) const {
    const int64_t at = inserted_ - 1 - k;
    if (at < cleared_ || at < 0) return -1;
    return ring_[static_cast<size_t>(at % kSize)];
  }
  // Marks the start of a batch: entries inserted before it read as empty.
  void StartBatch() {
    Clear();
    cleared_ = inserted_;
  }

 private:
  static constexpr int64_t kNever = -(int64_t{1} << 62);
  std::vector<int64_t> insertedAt_;
  int32_t ring_[kSize] = {};
  int64_t inserted_ = 0;
  int64_t cleared_ = 0;
};

}  // namespace

int32_t CMeshData::CountVertexCacheMisses() const {
  CFastFifo cache(vertices.size());
  int32_t misses = 0;
  for (int32_t batch = 0; batch < GetBatchCount(); ++batch) {
    int32_t begin, end;
    GetBatchRange(batch, begin, end);
    cache.StartBatch();
    for (int32_t i = begin; i < end; ++i) {
      for (uint16_t v : triangles[static_cast<size_t>(i)].v) misses += cache.Touch(v) ? 0 : 1;
    }
  }
  return misses;
}

void CMeshData::OptimizeVertexCache() {
  if (triangles.empty() || vertices.empty()) return;
  const int32_t before = CountVertexCacheMisses();
  const bool withFlags = !triangleFlags.empty();
  std::vector<CMeshTriangle> output;
  std::vector<uint8_t> outputFlags;
  output.reserve(triangles.size());
  if (withFlags) outputFlags.reserve(triangles.size());
  std::vector<int32_t> valence(vertices.size(), 0);
  CFastFifo cache(vertices.size());
  // Per vertex, the batch's triangles using it that are not emitted yet (emitted ones are dropped
  // when met); per triangle of the batch, whether it is emitted.
  std::vector<std::vector<int32_t>> users(vertices.size());
  std::vector<uint8_t> emitted;

  for (int32_t batch = 0; batch < GetBatchCount(); ++batch) {
    int32_t begin, end;
    GetBatchRange(batch, begin, end);
    cache.StartBatch();
    emitted.assign(static_cast<size_t>(end - begin), 0);
    for (int32_t i = begin; i < end; ++i) {
      for (uint16_t v : triangles[static_cast<size_t>(i)].v) {
        ++valence[v];
        users[v].push_back(i);
      }
    }
    // The cost of a triangle depends only on its miss count g (g plus the remaining uses of the g
    // oldest entries), and grows with g. So the pick is the first triangle in batch order with the
    // fewest misses: among those touching a cached vertex when any has fewer than 3, else the first
    // one left.
    int32_t firstLeft = begin;
    for (int32_t left = end - begin; left > 0; --left) {
      int32_t chosen = -1;
      int bestMisses = 3;
      for (int k = 0; k < CFastFifo::kSize; ++k) {
        const int32_t cached = cache.Entry(k);
        if (cached < 0) break;
        std::vector<int32_t>& list = users[static_cast<size_t>(cached)];
        for (size_t r = 0; r < list.size();) {
          const int32_t candidate = list[r];
          if (emitted[static_cast<size_t>(candidate - begin)]) {
            list[r] = list.back();
            list.pop_back();
            continue;
          }
          ++r;
          const CMeshTriangle& t = triangles[static_cast<size_t>(candidate)];
          const int misses = 3 - (cache.Contains(t.v[0]) ? 1 : 0) - (cache.Contains(t.v[1]) ? 1 : 0) -
                             (cache.Contains(t.v[2]) ? 1 : 0);
          if (misses < bestMisses || (misses == bestMisses && candidate < chosen)) {
            bestMisses = misses;
            chosen = candidate;
          }
        }
      }
      while (emitted[static_cast<size_t>(firstLeft - begin)]) ++firstLeft;
      if (chosen < 0) chosen = firstLeft;
      if (bestMisses > 0) {
        // A cost that reaches the starting bound never wins: the first triangle left is taken.
        int64_t cost = bestMisses;
        for (int k = 0; k < bestMisses; ++k) {
          const int32_t pushed = cache.Entry(CFastFifo::kSize - 1 - k);
          if (pushed >= 0) cost += valence[static_cast<size_t>(pushed)];
        }
        if (cost >= 10'000'000) chosen = firstLeft;
      }
      const CMeshTriangle& t = triangles[static_cast<size_t>(chosen)];
      for (uint16_t v : t.v) {
        cache.Touch(v);
        --valence[v];
      }
      output.push_back(t);
      if (withFlags) outputFlags.push_back(triangleFlags[static_cast<size_t>(chosen)]);
      emitted[static_cast<size_t>(chosen - begin)] = 1;
    }
    for (int32_t i = begin; i < end; ++i) {
      for (uint16_t v : triangles[static_cast<size_t>(i)].v) users[v].clear();
    }
  }
  triangles = std::move(output);
  if (withFlags) triangleFlags = std::move(outputFlags);

  const int32_t after = CountVertexCacheMisses();
  const int32_t indexCount = 3 * GetTriangleCount();
  if (gConsole) {
    gConsole->print("Vertex misses - before: %d (%d%%), after: %d (%d%%), reduced by %d%%\n", before,
                    before * 100 / indexCount, after, after * 100 / indexCount,
                    after > 0 ? (before - after) * 100 / after : 0);
  }
}
