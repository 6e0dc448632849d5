// The full-screen glow (1024 x 768 unless asked otherwise) on a GL context of SDL (offscreen unless
// SDL_VIDEODRIVER says otherwise), with the demo data's "FSE_GlowDetection" and "FSE_Gauss": per frame the
// capture (the frame redirected into the capture buffer and a full-screen textured quad drawn there), then
// the detection, the blur pairs and the composite into the window; against the same textured quad drawn
// straight into the window. The runs alternate a glow round and a plain round; prints each pair's times
// and ratio glow / plain, and the medians (the ratio's the median of the pairs' ratios).
//   bench_fullscreen_glow [--runs=5] [--frames=20] [--passes=2] [--width=1024] [--height=768]

#include <GL/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/GLBenchSupport.h"
#include "core/settings/RenderingFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/FileSystem.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "properties/PropertyRegistry.h"
#include "render/fullscreen/FSEffectManager.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderTexture.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "render/textures/GLTexture.h"
#include "scene/BaseObject.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Option;
using bench::Seconds;

// The scene: one full-screen quad with a 256 x 256 picture of bright squares on a dark ground.
void DrawScene(GLuint texture) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GAME_HEADLESS", "1", 0);
  const int runs = std::max(1, Option(argc, argv, "--runs", 5));
  const int frames = std::max(1, Option(argc, argv, "--frames", 20));
  const int width = std::max(16, Option(argc, argv, "--width", 1024));
  const int height = std::max(16, Option(argc, argv, "--height", 768));

  RegisterScenePropertyLists();
  InitPropertyLists();
  CRenderingFeel rendering(FEEL_SCOPE_LOCAL, nullptr);
  gRenderingFeel = &rendering;
  CSceneMainFeel scene(FEEL_SCOPE_LOCAL, nullptr);
  scene.Number_of_glow_passes = std::max(0, Option(argc, argv, "--passes", 2));
  gActiveSceneFeel = &scene;
  CFileSystem fs;
  gFileSystem = &fs;
  const std::string globals = std::string(ENGINE_SOURCE_DIR) + "/data/globals";
  if (!fs.MountDirectory("globals", globals.c_str())) {
    std::fprintf(stderr, "cannot mount %s\n", globals.c_str());
    return 1;
  }

  platform::CMainWindow window;
  if (!bench::OpenGLWindow(window, "bench_fullscreen_glow", width, height)) return 1;
  gProjectedShadowManager.ResetRenderTargets();
  gFSEffectManager.Reset();
  if (!gFSEffectManager.IsActive() || !gFSEffectManager.GetCaptureBuffer()) {
    std::fprintf(stderr, "the full-screen effects did not start\n");
    return 1;
  }

  std::vector<uint8_t> picture(256 * 256 * 4);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const bool bright = (x / 32 + y / 32) % 3 == 0;
      uint8_t* p = &picture[static_cast<size_t>((y * 256 + x) * 4)];
      p[0] = bright ? 240 : 30, p[1] = bright ? 255 : 40, p[2] = bright ? 200 : 50, p[3] = 255;
    }
  }
  const GLuint texture = CreateGLTexture(false);
  UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 256, 256, picture.data(), 0);
  glBindTexture(GL_TEXTURE_2D, 0);

  double captureSeconds = 0, effectSeconds = 0;
  const auto glow = [&] {
    captureSeconds = effectSeconds = 0;
    for (int f = 0; f < frames; ++f) {
      glViewport(0, 0, width, height);
      Clock::time_point start = Clock::now();
      gFSEffectManager.BeginCapture();
      DrawScene(texture);
      glFinish();
      captureSeconds += Seconds(start);
      start = Clock::now();
      gFSEffectManager.EndCapture();
      glFinish();
      effectSeconds += Seconds(start);
    }
    captureSeconds /= frames;
    effectSeconds /= frames;
    return captureSeconds + effectSeconds;
  };
  const auto plain = [&] {
    const Clock::time_point start = Clock::now();
    for (int f = 0; f < frames; ++f) {
      glViewport(0, 0, width, height);
      DrawScene(texture);
      glFinish();
    }
    return Seconds(start) / frames;
  };

  glow();
  plain();
  std::vector<double> glowTimes, plainTimes, captureTimes, effectTimes, ratios;
  for (int run = 0; run < runs; ++run) {
    // The pair's order alternates, so that neither side always runs on a warmer machine.
    double glowTime = 0, plainTime = 0;
    if (run % 2 == 0) {
      glowTime = glow();
      plainTime = plain();
    } else {
      plainTime = plain();
      glowTime = glow();
    }
    glowTimes.push_back(glowTime);
    captureTimes.push_back(captureSeconds);
    effectTimes.push_back(effectSeconds);
    plainTimes.push_back(plainTime);
    ratios.push_back(glowTime / plainTime);
    std::printf(
        "pair %d: glow %.3f ms/frame (capture %.3f, detect + blur + composite %.3f), plain %.3f ms/frame, "
        "ratio %.2f\n",
        run + 1, glowTime * 1000.0, captureSeconds * 1000.0, effectSeconds * 1000.0, plainTime * 1000.0,
        ratios.back());
  }
  std::printf(
      "%dx%d, %d glow passes, capture %dx%d: median glow %.3f ms/frame (capture %.3f, effects %.3f), plain "
      "%.3f ms/frame, ratio glow / plain %.2f (median of the pairs' ratios)\n",
      width, height, scene.Number_of_glow_passes, gFSEffectManager.GetCaptureBuffer()->GetWidth(),
      gFSEffectManager.GetCaptureBuffer()->GetHeight(), Median(glowTimes) * 1000.0,
      Median(captureTimes) * 1000.0, Median(effectTimes) * 1000.0, Median(plainTimes) * 1000.0,
      Median(ratios));
  DeleteGLTexture(texture);
  gFSEffectManager.Close();
  gProjectedShadowManager.FreeRenderTargets();
  ShutdownRenderer();
  gActiveSceneFeel = nullptr;
  gRenderingFeel = nullptr;
  gFileSystem = nullptr;
  return 0;
}
