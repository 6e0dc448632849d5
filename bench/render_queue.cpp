// Queues 10,000 render items per frame (seven in ten opaque, the rest blended at scattered distances,
// so the flush sorts a blended bucket of 3,000) and flushes them through the render queue, against the
// same draws in a plain loop (bind the quad's arrays, set its colour and blending, draw), on a GL context
// of SDL (offscreen unless SDL_VIDEODRIVER says otherwise). Prints each run's frame times and the ratio
// queue / plain.
//   bench_render_queue [--runs=5] [--items=10000] [--frames=10]

#include <GL/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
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

using bench::Clock;
using bench::Median;
using bench::Option;
using bench::Seconds;

constexpr int kQuadBuffers = 16;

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

  const auto queued = [&] {
    const Clock::time_point start = Clock::now();
    for (int f = 0; f < frames; ++f) {
      ResetRenderQueue(false);
      for (auto& item : items) AddToRenderQueue(item.get());
      FlushRenderQueue(-1.0f);
    }
    glFinish();
    return Seconds(start) / frames;
  };
  const auto plain = [&] {
    const Clock::time_point start = Clock::now();
    for (int f = 0; f < frames; ++f) {
      CRenderStateCache::Reset();
      for (auto& item : items) {
        const bool blended = item->blendDestination != GL_ZERO;
        if (blended) {
          glEnable(GL_BLEND);
          glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
          glDisable(GL_BLEND);
        }
        item->vertexBuffer->BindArrays(VB_POSITION, 0, -1, -1, -1);
        glColor4fv(item->ConstantColour());
        glDrawArrays(GL_QUADS, 0, 4);
        glDisableClientState(GL_VERTEX_ARRAY);
      }
    }
    glFinish();
    return Seconds(start) / frames;
  };

  queued();
  plain();
  std::vector<double> queueTimes, plainTimes;
  for (int run = 0; run < runs; ++run) {
    queueTimes.push_back(queued());
    plainTimes.push_back(plain());
    std::printf("run %d: queue %.3f ms/frame, plain %.3f ms/frame\n", run + 1, queueTimes.back() * 1000.0,
                plainTimes.back() * 1000.0);
  }
  const double q = Median(queueTimes), p = Median(plainTimes);
  std::printf("%d items, median queue %.3f ms/frame, plain %.3f ms/frame, ratio queue / plain %.2f\n", count,
              q * 1000.0, p * 1000.0, q / p);
  items.clear();
  buffers.clear();
  window.Destroy();
  platform::StopVideo();
  return 0;
}
