#pragma once
// The first GL context made current on a 320 x 240 offscreen window, the renderer's module state back
// at its start, and helpers that draw flat quads and read pixels back.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderStateCache.h"
#include "render/overlay/Screenshot.h"
#include "render/textures/RenderStatistics.h"
#include "tests/render/gl/GLFixture.h"

namespace test {

using Rgba = std::array<int, 4>;

class RenderFixture : public GLFixture {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override {
    requestAlphaBits_ = 8;
    GLFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CreateFirst(), 0);
    savedCaps_ = gGLCaps;
    gOverlayMode = 0;
    gFogRecord = CFogRecord();
    gRenderStatistics = CRenderStatistics();
    gScreenshotCounter = 0;
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits_);
    ASSERT_GE(alphaBits_, 8) << "the offscreen window has no alpha channel";
  }
  void TearDown() override {
    gGLCaps = savedCaps_;
    SetGLStateCalls(nullptr);
    GLFixture::TearDown();
  }

  // Pixel units with y up: the model-view identity, the projection glOrtho(0, w, 0, h).
  static void PixelProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  static void Clear(float r, float g, float b, float a = 1.0f) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // A quad from (x0, y0) to (x1, y1) in the current coordinates, in the current colour state.
  static void Quad(float x0, float y0, float x1, float y1, float z = 0) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, z);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, z);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, z);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, z);
    glEnd();
  }
  // The back buffer's pixel (GL rows, from the bottom).
  static Rgba Pixel(int x, int y) {
    unsigned char p[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }
  static Rgba Bytes(float r, float g, float b, float a = 1.0f) {
    const auto byte = [](float v) {
      return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255));
    };
    return {byte(r), byte(g), byte(b), byte(a)};
  }
  // Channels within the tolerance; alpha only when the frame has an alpha channel and checkAlpha.
  ::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected, int tolerance,
                                  bool checkAlpha = false) {
    const int channels = checkAlpha && alphaBits_ >= 8 ? 4 : 3;
    for (int i = 0; i < channels; ++i) {
      if (std::abs(actual[i] - expected[i]) > tolerance) {
        return ::testing::AssertionFailure()
               << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
               << ") expected (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ", "
               << expected[3] << ")";
      }
    }
    return ::testing::AssertionSuccess();
  }
  bool HasAlpha() const { return alphaBits_ >= 8; }
  // The console's lines that contain the text.
  int CountContaining(const std::string& text) {
    int count = 0;
    for (const std::string& line : Lines()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  CGLCapabilities savedCaps_{};
  GLint alphaBits_ = 0;
};

}  // namespace test
