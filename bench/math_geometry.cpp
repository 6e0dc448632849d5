// Rates of the hot geometry operations: growing a box by a transformed box (SSE path, scalar path and
// the dispatching call) and the ray-triangle test. Reported as items per second (one item = one call).
//   bench_math_geometry [Google Benchmark flags]

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "math/BoundingBox.h"
#include "math/Intersection.h"

namespace {

constexpr int kSetSize = 1024;  // inputs cycled through, so the branch predictor cannot learn one case

struct CExpandInputs {
  std::vector<CBoundingBox> boxes;
  std::vector<Matrix> matrices;
  CExpandInputs() {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> coordinate(-100, 100), size(0, 20), element(-2, 2);
    for (int i = 0; i < kSetSize; ++i) {
      const CVector3 low(coordinate(random), coordinate(random), coordinate(random));
      boxes.emplace_back(low, CVector3(low.x + size(random), low.y + size(random), low.z + size(random)));
      Matrix m = Matrix::Identity();
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = element(random);
      for (int c = 0; c < 3; ++c) m.m[3][c] = coordinate(random);
      matrices.push_back(m);
    }
  }
};

const CExpandInputs& ExpandInputs() {
  static const CExpandInputs inputs;
  return inputs;
}

template <void (CBoundingBox::*Expand)(const CBoundingBox&, const Matrix&)>
void BM_Expand(benchmark::State& state) {
  const CExpandInputs& in = ExpandInputs();
  CBoundingBox box;
  int i = 0;
  for (auto _ : state) {
    (box.*Expand)(in.boxes[i], in.matrices[i]);
    benchmark::DoNotOptimize(box);
    i = (i + 1) & (kSetSize - 1);
    if (i == 0) box.Reset();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ExpandSSE(benchmark::State& state) {
  BM_Expand<&CBoundingBox::ExpandSSE>(state);
}
void BM_ExpandScalar(benchmark::State& state) {
  BM_Expand<&CBoundingBox::ExpandScalar>(state);
}
void BM_ExpandDispatch(benchmark::State& state) {
  BM_Expand<static_cast<void (CBoundingBox::*)(const CBoundingBox&, const Matrix&)>(&CBoundingBox::Expand)>(
      state);
}

void BM_IntersectRayTriangle(benchmark::State& state) {
  // Rays from above a field of triangles in the z = 0 plane, about half of them hits.
  std::mt19937 random(2);
  std::uniform_real_distribution<float> coordinate(-1, 1), height(1, 10);
  std::vector<CVector3> triangles, origins, directions;
  for (int i = 0; i < kSetSize; ++i) {
    const CVector3 base(coordinate(random), coordinate(random), 0);
    triangles.push_back(base);
    triangles.emplace_back(base.x + 1, base.y, coordinate(random) * 0.1f);
    triangles.emplace_back(base.x, base.y + 1, coordinate(random) * 0.1f);
    origins.emplace_back(base.x + coordinate(random) * 0.6f + 0.3f, base.y + coordinate(random) * 0.6f + 0.3f,
                         height(random));
    directions.emplace_back(coordinate(random) * 0.1f, coordinate(random) * 0.1f, -1);
  }
  int i = 0;
  long hits = 0;
  for (auto _ : state) {
    float t;
    CVector3 hit;
    hits += IntersectRayTriangle(&triangles[3 * i], origins[i], directions[i], &t, &hit);
    benchmark::DoNotOptimize(hit);
    i = (i + 1) & (kSetSize - 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_ExpandSSE);
BENCHMARK(BM_ExpandScalar);
BENCHMARK(BM_ExpandDispatch);
BENCHMARK(BM_IntersectRayTriangle);

BENCHMARK_MAIN();
