// Uploads 256 textures of 256 x 256 RGBA through the GL texture layer (CreateGLTexture, UploadTexture
// with bilinear filtering) and the same with raw GL calls (glGenTextures, glBindTexture, the two filter
// parameters, glTexImage2D), on a GL context of SDL (offscreen unless SDL_VIDEODRIVER says otherwise),
// in paired runs, and prints each run's times and ratio and the median of the pair ratios layer / raw.
//   bench_texture_upload [--runs=5] [--count=256] [--size=256]

#include <GL/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/GLBenchSupport.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "render/gl/RenderContext.h"
#include "render/textures/GLTexture.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Option;
using bench::Seconds;

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GAME_HEADLESS", "1", 0);
  const int runs = std::max(1, Option(argc, argv, "--runs", 5));
  const int count = std::max(1, Option(argc, argv, "--count", 256));
  const int size = std::max(1, Option(argc, argv, "--size", 256));

  platform::CMainWindow window;
  if (!bench::OpenGLWindow(window, "bench_texture_upload", 64, 64)) return 1;

  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + (i >> 10));
  std::vector<GLuint> names(static_cast<size_t>(count));
  const double megabytes = static_cast<double>(pixels.size()) * count / (1024.0 * 1024.0);

  const auto layer = [&] {
    const Clock::time_point start = Clock::now();
    for (GLuint& name : names) {
      name = CreateGLTexture(false);
      UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, size, size, pixels.data(), TEX_LINEAR);
    }
    glFinish();
    return Seconds(start);
  };
  const auto raw = [&] {
    const Clock::time_point start = Clock::now();
    for (GLuint& name : names) {
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glFinish();
    return Seconds(start);
  };
  const auto release = [&] {
    glDeleteTextures(count, names.data());
    glFinish();
  };

  // One unmeasured round of each warms the driver's allocator.
  layer();
  release();
  raw();
  release();

  std::vector<double> layerTimes, rawTimes, ratios;
  std::printf("%d textures of %d x %d RGBA (%.1f MB) per run\n", count, size, size, megabytes);
  for (int run = 0; run < runs; ++run) {
    // Alternate the order so that neither path always follows the other's release.
    const bool layerFirst = run % 2 == 0;
    double a = 0, b = 0;
    if (layerFirst) {
      a = layer();
      release();
      b = raw();
      release();
    } else {
      b = raw();
      release();
      a = layer();
      release();
    }
    layerTimes.push_back(a);
    rawTimes.push_back(b);
    ratios.push_back(a / b);
    std::printf("run %d: layer %.1f ms (%.0f MB/s), raw %.1f ms (%.0f MB/s), ratio %.3f\n", run + 1, a * 1e3,
                megabytes / a, b * 1e3, megabytes / b, a / b);
  }
  std::printf("median: layer %.1f ms, raw %.1f ms; layer / raw, median of %d pairs: %.3f\n",
              Median(layerTimes) * 1e3, Median(rawTimes) * 1e3, runs, Median(ratios));

  int slot = 0;
  DeleteGLContext(slot);
  ShutdownRenderer();
  window.Destroy();
  platform::StopVideo();
  return 0;
}
