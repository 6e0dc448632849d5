// Writes 1 M vertices of position, normal and texture coordinates (32 bytes each) through the vertex
// buffer's sequential writer (BeginVertices, SetNormal, SetTexCoord0, AddPosition), and copies the same
// interleaved bytes into fresh memory with memcpy; prints each run's times and the ratio writer / memcpy.
// The writer fills local memory only (no GL context: buffer objects are off). Freed blocks stay in the
// heap (no mmap for large blocks, no trimming), so both paths write into memory already faulted in and the
// figures compare the per-vertex work, not the kernel's page faults.
//   bench_vertex_writer [--runs=5] [--count=1048576]

#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "math/Vector3.h"
#include "render/buffers/VertexBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

int Option(int argc, char** argv, const char* name, int fallback) {
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
      return std::atoi(argv[i] + length + 1);
  }
  return fallback;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct CSourceVertex {
  float position[3];
  float normal[3];
  float uv[2];
};

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const int runs = std::max(1, Option(argc, argv, "--runs", 5));
  const int count = std::max(1, Option(argc, argv, "--count", 1 << 20));

  std::vector<CSourceVertex> source(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float f = static_cast<float>(i);
    source[static_cast<size_t>(i)] = {{f, f * 0.5f, -f}, {0.0f, 1.0f, 0.0f}, {f * 0.01f, 1.0f - f * 0.01f}};
  }
  const size_t bytes = source.size() * sizeof(CSourceVertex);
  const int layout = VB_POSITION | VB_NORMAL | VB_TEXCOORD0;
  unsigned checksum = 0;

  const auto writer = [&] {
    CVertexBuffer buffer(false);
    const Clock::time_point start = Clock::now();
    buffer.BeginVertices(count, layout);
    for (const CSourceVertex& v : source) {
      buffer.SetNormal(CVector3(v.normal[0], v.normal[1], v.normal[2]));
      buffer.SetTexCoord0(v.uv[0], v.uv[1]);
      buffer.AddPosition(v.position[0], v.position[1], v.position[2]);
    }
    const double seconds = Seconds(start);
    checksum += buffer.GetData()[bytes - 1];
    if (std::memcmp(buffer.GetData(), source.data(), bytes) != 0)
      std::fprintf(stderr, "writer bytes differ\n");
    return seconds;
  };
  const auto copy = [&] {
    const Clock::time_point start = Clock::now();
    auto destination = std::make_unique_for_overwrite<uint8_t[]>(bytes);
    std::memcpy(destination.get(), source.data(), bytes);
    const double seconds = Seconds(start);
    checksum += destination[bytes - 1];
    return seconds;
  };

  writer();
  copy();
  const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::printf("%d vertices of 32 bytes (%.1f MB) per run\n", count, megabytes);
  std::vector<double> writerTimes, copyTimes;
  for (int run = 0; run < runs; ++run) {
    const bool writerFirst = run % 2 == 0;
    double a = 0, b = 0;
    if (writerFirst) {
      a = writer();
      b = copy();
    } else {
      b = copy();
      a = writer();
    }
    writerTimes.push_back(a);
    copyTimes.push_back(b);
    std::printf("run %d: writer %.2f ms (%.0f MB/s), memcpy %.2f ms (%.0f MB/s), ratio %.2f\n", run + 1,
                a * 1e3, megabytes / a, b * 1e3, megabytes / b, a / b);
  }
  const double writerMedian = Median(writerTimes), copyMedian = Median(copyTimes);
  std::printf("median: writer %.2f ms, memcpy %.2f ms, ratio writer / memcpy %.2f (checksum %u)\n",
              writerMedian * 1e3, copyMedian * 1e3, writerMedian / copyMedian, checksum & 1);
  return 0;
}
