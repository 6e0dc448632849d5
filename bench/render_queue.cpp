// Queues 10,000 render items per frame (seven in ten opaque, the rest blended at scattered distances,
// so the flush sorts a blended bucket of 3,000) and flushes them through the render queue, against the
// same draws in a plain loop, on a GL context of SDL (offscreen unless SDL_VIDEODRIVER says otherwise).
// The plain loop draws what the flush draws in the order it draws it (the opaque items as queued, then
// the blended ones from the farthest to the nearest), setting the blending only where it changes, as the
// flush's state cache does: binds the quad's arrays, sets its colour, draws. So both sides make the same
// GL work, and the ratio is what the queue adds to it. Each frame is timed in the process's CPU time (the
// software rasteriser's threads included, other processes' work not). A run alternates single frames of
// the two sides; prints each run's frame times and its ratio queue / plain, then the medians and the
// range of the runs' ratios.
//   bench_render_queue [--runs=5] [--items=10000] [--frames=10]

#include <GL/gl.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/GLBenchSupport.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "render/gl/RenderStateCache.h"

namespace {

using bench::Median;
using bench::Option;

constexpr int kQuadBuffers = 16;

// The process's CPU time in seconds, every thread's.
double ProcessSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GAME_HEADLESS", "1", 0);
  const int runs = std::max(1, Option(argc, argv, "--runs", 5));
  const int count = std::max(1, Option(argc, argv, "--items", 10000));
  const int frames = std::max(1, Option(argc, argv, "--frames", 10));

  platform::CMainWindow window;
  if (!bench::OpenGLWindow(window, "bench_render_queue", 64, 64)) return 1;
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  // One-pixel quads spread over the window, in a few shared buffers.
  std::vector<std::unique_ptr<CVertexBuffer>> buffers;
  for (int b = 0; b < kQuadBuffers; ++b) {
    const float x = static_cast<float>(4 * (b % 8)), y = static_cast<float>(4 * (b / 8));
    const CVector3 corners[4] = {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}};
    buffers.push_back(std::make_unique<CVertexBuffer>(true));
    buffers.back()->SetArrays(4, corners, nullptr, nullptr, nullptr, nullptr, nullptr);
    buffers.back()->Upload(false);
  }
  CAGPIndexBufferRange range(nullptr, PRIM_QUADS);
  range.SetRange(0, 4);
  std::vector<std::unique_ptr<CRenderItem>> items;
  for (int i = 0; i < count; ++i) {
    items.push_back(
        std::make_unique<CRenderItem>(&range, buffers[static_cast<size_t>(i % kQuadBuffers)].get(), nullptr));
    CRenderItem& item = *items.back();
    const bool blended = i % 10 >= 7;
    item.SetBlendMode(blended ? R_ALPHA : R_NONE, false);
    item.SetConstantColour(static_cast<float>(i % 3) * 0.5f, 0.5f, 1.0f, blended ? 0.5f : 1.0f);
    item.SetBoundsToPoint(CVector3(0, 0, static_cast<float>((i * 7919) % 1000)));
  }

  // The flush's order: the opaque items as queued, then the blended ones back to front (the eye at the
  // origin, each item's distance its z).
  std::vector<CRenderItem*> order;
  for (auto& item : items)
    if (item->blendDestination == GL_ZERO) order.push_back(item.get());
  const size_t firstBlended = order.size();
  for (auto& item : items)
    if (item->blendDestination != GL_ZERO) order.push_back(item.get());
  std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(firstBlended), order.end(),
                   [](const CRenderItem* a, const CRenderItem* b) { return a->bounds.min.z > b->bounds.min.z; });

  const auto queued = [&](int frames) {
    const double start = ProcessSeconds();
    for (int f = 0; f < frames; ++f) {
      ResetRenderQueue(false);
      for (auto& item : items) AddToRenderQueue(item.get());
      FlushRenderQueue(-1.0f);
    }
    glFinish();
    return (ProcessSeconds() - start) / frames;
  };
  const auto plain = [&](int frames) {
    const double start = ProcessSeconds();
    for (int f = 0; f < frames; ++f) {
      CRenderStateCache::Reset();
      int blending = -1;
      for (CRenderItem* item : order) {
        const bool blended = item->blendDestination != GL_ZERO;
        if (blending != static_cast<int>(blended)) {
          blending = static_cast<int>(blended);
          if (blended) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
          } else {
            glDisable(GL_BLEND);
          }
        }
        item->vertexBuffer->BindArrays(VB_POSITION, 0, -1, -1, -1);
        glColor4fv(item->ConstantColour());
        glDrawArrays(GL_QUADS, 0, 4);
      }
      glDisableClientState(GL_VERTEX_ARRAY);
    }
    glFinish();
    return (ProcessSeconds() - start) / frames;
  };

  queued(1);
  plain(1);
  // A run alternates single frames of the two sides (the order turning from frame to frame), so that
  // both see the same load of a shared machine; its ratio is its queue time over its plain time.
  std::vector<double> queueTimes, plainTimes, ratios;
  for (int run = 0; run < runs; ++run) {
    double q = 0, p = 0;
    for (int f = 0; f < frames; ++f) {
      if (f % 2 == 0) {
        q += queued(1);
        p += plain(1);
      } else {
        p += plain(1);
        q += queued(1);
      }
    }
    queueTimes.push_back(q / frames);
    plainTimes.push_back(p / frames);
    ratios.push_back(q / p);
    std::printf("run %d: queue %.3f ms/frame, plain %.3f ms/frame, ratio %.3f\n", run + 1,
                queueTimes.back() * 1000.0, plainTimes.back() * 1000.0, ratios.back());
  }
  const double q = Median(queueTimes), p = Median(plainTimes);
  std::printf(
      "%d items, median queue %.3f ms/frame, plain %.3f ms/frame; ratio queue / plain: median %.3f,"
      " range %.3f-%.3f\n",
      count, q * 1000.0, p * 1000.0, Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
  items.clear();
  buffers.clear();
  window.Destroy();
  platform::StopVideo();
  return 0;
}
