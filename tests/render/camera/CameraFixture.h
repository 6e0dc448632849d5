#pragma once
// The render fixture (a current GL context on a 320 x 240 offscreen window) with the camera property
// lists built, the game cameras' inputs at their defaults, no scene settings and no camera globals set.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/settings/SceneMainFeel.h"
#include "math/Matrix.h"
#include "properties/PropertyRegistry.h"
#include "render/camera/Camera.h"
#include "render/camera/GameCamera.h"
#include "render/gl/CullingContext.h"
#include "tests/render/RenderFixture.h"

namespace test {

class CameraFixture : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterCameraPropertyLists();
    InitPropertyLists();
    Reset();
  }
  void TearDown() override {
    Reset();
    RenderFixture::TearDown();
  }
  static void Reset() {
    gGameCameraInputs = CGameCameraInputs();
    gSceneFeel = gActiveSceneFeel = nullptr;
    gRenderingCamera = nullptr;
    gRenderingViewMatrix = nullptr;
    gCurrentCamera.reset();
  }
  static Matrix GLMatrix(GLenum which) {
    Matrix m;
    glGetFloatv(which, &m.m[0][0]);
    return m;
  }
  static ::testing::AssertionResult MatrixNear(const Matrix& actual, const Matrix& expected,
                                               float tolerance) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        if (std::fabs(actual.m[r][c] - expected.m[r][c]) > tolerance) {
          return ::testing::AssertionFailure() << "element (" << r << ", " << c << ") is " << actual.m[r][c]
                                               << ", expected " << expected.m[r][c];
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
};

}  // namespace test
