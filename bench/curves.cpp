// Rates of the curve queries that paths, camera rides and cutscene moves make: spline evaluation (point,
// frame), arc length between parameters, the parameter at an arc length (the query behind equal-length
// sampling), adaptive sampling, spline construction and the Bezier segment length. Reported as items per
// second (one item = one call); the argument is the spline's segment count.
// Then the closed spline's build time is measured for n and 4n segments (the constructor alone, on
// prepared points, median of several batches); the last line is their ratio, 4 when the build is
// linear in the segments. The clamped build is timed the same way beside it.
//   bench_curves [--n=256] [Google Benchmark flags]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "math/BezierSegment.h"
#include "math/CubicSpline3.h"

namespace {

constexpr int kQueryCount = 1024;  // queries cycled through, so no single case is learned

// The knot times and points of a path of n segments around a circle of radius 300 with noisy radius
// and height, times 0 .. 1 (as a scene path's curves are built); a closed one repeats its first point.
struct CPathInput {
  std::unique_ptr<float[]> times;
  std::unique_ptr<CVector3[]> points;
};

CPathInput MakePathInput(int type, int n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(0.9f, 1.1f), height(-10, 10);
  CPathInput input{std::unique_ptr<float[]>(new float[n + 1]),
                   std::unique_ptr<CVector3[]>(new CVector3[n + 1])};
  for (int i = 0; i <= n; ++i) {
    input.times[i] = static_cast<float>(i) / static_cast<float>(n);
    const double angle = 2 * M_PI * i / n;
    const float r = 300 * noise(random);
    input.points[i] = CVector3(static_cast<float>(r * std::cos(angle)), height(random),
                               static_cast<float>(r * std::sin(angle)));
  }
  if (type == CCubicSpline3::SPLINE_CLOSED) input.points[n] = input.points[0];
  return input;
}

std::unique_ptr<CCubicSpline3> MakePath(int type, int n) {
  CPathInput input = MakePathInput(type, n);
  return std::make_unique<CCubicSpline3>(type, n, std::move(input.times), std::move(input.points));
}

// The median over batches of one construction's time in seconds: each batch builds `count` splines of
// n segments, one after the other (each replacing the last, so that memory is reused), from inputs
// prepared before its clock starts.
double BuildSeconds(int type, int n, int count, int batches) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> times;
  std::unique_ptr<CCubicSpline3> spline = MakePath(type, n);
  for (int batch = 0; batch < batches; ++batch) {
    std::vector<CPathInput> inputs;
    for (int i = 0; i < count; ++i) inputs.push_back(MakePathInput(type, n));
    const auto start = Clock::now();
    for (CPathInput& input : inputs) {
      spline = std::make_unique<CCubicSpline3>(type, n, std::move(input.times), std::move(input.points));
      benchmark::DoNotOptimize(spline->GetSegment(n / 2));
    }
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count() / count);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::vector<float> Uniform(float low, float high) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(low, high);
  std::vector<float> values(kQueryCount);
  for (float& v : values) v = value(random);
  return values;
}

void BM_SplinePointAt(benchmark::State& state) {
  const auto spline = MakePath(CCubicSpline3::SPLINE_CLAMPED, static_cast<int>(state.range(0)));
  const std::vector<float> t = Uniform(0, 1);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spline->PointAt(t[i]));
    i = (i + 1) & (kQueryCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SplineFrameAt(benchmark::State& state) {
  const auto spline = MakePath(CCubicSpline3::SPLINE_CLOSED, static_cast<int>(state.range(0)));
  const std::vector<float> t = Uniform(0, 1);
  CVector3 position, tangent, normal, binormal;
  int i = 0;
  for (auto _ : state) {
    spline->FrameAt(t[i], position, tangent, normal, binormal);
    benchmark::DoNotOptimize(binormal);
    i = (i + 1) & (kQueryCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SplineLengthBetween(benchmark::State& state) {
  const auto spline = MakePath(CCubicSpline3::SPLINE_CLAMPED, static_cast<int>(state.range(0)));
  const std::vector<float> a = Uniform(0, 0.5f), b = Uniform(0.5f, 1);
  spline->ComputeLengths();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spline->LengthBetween(a[i], b[i]));
    i = (i + 1) & (kQueryCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

// The query SampleByLength makes (32 iterations, tolerance 1e-6).
void BM_SplineParameterAtLength(benchmark::State& state) {
  const auto spline = MakePath(CCubicSpline3::SPLINE_CLAMPED, static_cast<int>(state.range(0)));
  const std::vector<float> lengths = Uniform(0, spline->TotalLength());
  int i = 0, failures = 0;
  for (auto _ : state) {
    const float t = spline->ParameterAtLength(lengths[i], 32, 1e-6f);
    failures += t > 2.0f;
    benchmark::DoNotOptimize(t);
    i = (i + 1) & (kQueryCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failures"] = failures;
}

// Adaptive sampling of the whole path to a squared-distance integral of 1e-3 (at most 2^10 pieces).
void BM_SplineSampleByVariation(benchmark::State& state) {
  const auto spline = MakePath(CCubicSpline3::SPLINE_CLOSED, static_cast<int>(state.range(0)));
  std::vector<CVector3> points;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spline->SampleByVariation(1e-3f, 10, points));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["points"] = static_cast<double>(points.size());
}

template <int Type>
void BM_SplineBuild(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(MakePath(Type, n));
  state.SetItemsProcessed(state.iterations());
}

void BM_EvaluateBezierSegment(benchmark::State& state) {
  const CVector3 p0(0, 0, 0), p1(10, 5, 0), p2(20, -5, 3), p3(30, 0, 0);
  const std::vector<float> t = Uniform(0, 1);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EvaluateBezierSegment(p0, p1, p2, p3, 0.0f, t[i]));
    i = (i + 1) & (kQueryCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SplinePointAt)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_SplineFrameAt)->Arg(8)->Arg(64);
BENCHMARK(BM_SplineLengthBetween)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_SplineParameterAtLength)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_SplineSampleByVariation)->Arg(16);
BENCHMARK_TEMPLATE(BM_SplineBuild, CCubicSpline3::SPLINE_CLAMPED)->Arg(16)->Arg(256);
BENCHMARK_TEMPLATE(BM_SplineBuild, CCubicSpline3::SPLINE_CLOSED)->Arg(16)->Arg(256);
BENCHMARK(BM_EvaluateBezierSegment);

}  // namespace

int main(int argc, char** argv) {
  int n = 256;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], "--n=", 4) == 0) {
      n = std::max(1, std::atoi(argv[i] + 4));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // About 20 ms of building per batch at n segments, so that the clock's step does not count.
  const int count = std::max(8, 200000 / n);
  const double clampedN = BuildSeconds(CCubicSpline3::SPLINE_CLAMPED, n, count, 9);
  const double clamped4N = BuildSeconds(CCubicSpline3::SPLINE_CLAMPED, 4 * n, std::max(2, count / 4), 9);
  const double closedN = BuildSeconds(CCubicSpline3::SPLINE_CLOSED, n, count, 9);
  const double closed4N = BuildSeconds(CCubicSpline3::SPLINE_CLOSED, 4 * n, std::max(2, count / 4), 9);
  std::printf("clamped build: %d segments %.2f us, %d segments %.2f us, ratio %.2f\n", n, 1e6 * clampedN,
              4 * n, 1e6 * clamped4N, clamped4N / clampedN);
  std::printf("closed build:  %d segments %.2f us, %d segments %.2f us\n", n, 1e6 * closedN, 4 * n,
              1e6 * closed4N);
  std::printf("time ratio closed build %d / %d segments: %.2f (4 is linear)\n", 4 * n, n, closed4N / closedN);
  return 0;
}
