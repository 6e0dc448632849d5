// The demo's ember ring (data/globals/visefx/ember_ring.vis) played by an "efx3dvis" element in front
// of a perspective camera, frame by frame as the game draws one (SDL's offscreen video, Mesa llvmpipe,
// the built-in render effects): the render queue is reset, the scene queues its items (a wall behind the
// effect), the effect draws, the queue is flushed. What a player sees is checked: an orange ring around
// the effect's place, as wide as its outer radius at that moment, with a hole of its inner radius, and
// nothing else anywhere in the picture (no guide lines running to the edges).

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/frame/GameFrame.h"
#include "effects/CombatEffect.h"
#include "effects/SfxEfx3dVisElement.h"
#include "effects/vis/VisEffectLibrary.h"
#include "render/batcher/MeshDataPool.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderQueue.h"
#include "render/gl/RenderStateCache.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ReferenceImage.h"

namespace test {
namespace {

constexpr float kWall[3] = {0.2f, 0.2f, 0.3f};  // the scene behind the effect, drawn opaque
// The ring of ember_ring: 5 units above its anchor, inner radius 6, outer radius from 8 to 16 and back
// every 2 seconds.
constexpr float kRingHeight = 5.0f;
constexpr float kInnerRadius = 6.0f;
constexpr double kPi = 3.14159265358979;

float OuterRadiusAt(double seconds) {
  const double t = std::fmod(seconds, 2.0);
  return static_cast<float>(t <= 1.0 ? 8.0 + 8.0 * t : 24.0 - 8.0 * t);
}

class VisEffectFrame : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    CRenderStateCache::Reset();
    gHardwareShaderManager.Close();
    gHardwareShaderManager.Init();
  }
  void TearDown() override {
    gVisEffectLibrary.Clear();
    GameFrame().CurrentFrameTime = CGameTime::ZERO;
    // The queued items hold counted references to the effects: they go before the effects do.
    gNRAFlags |= NRA_NODRAW;
    FlushRenderQueue(-1.0f);
    gNRAFlags = kDefaultNRAFlags;
    gMeshEffects.Reset();
    gHardwareShaderManager.Close();
    ShadowFixture::TearDown();
  }
  // 60 units in front of the anchor and 35 above it, looking down at the ring.
  static void Camera() {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(kWidth) / kHeight, 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 35, 60, 0, kRingHeight, 0, 0, 1, 0);
  }
  // One frame of the game's order: reset, the scene's items queued, the effect, the flush.
  static CRgbImage DrawFrame(CSfxEfx3dVisElement& element) {
    Camera();
    Clear(0.0f, 0.0f, 0.0f);
    ResetRenderQueue(false);
    gMeshEffects.AddSolidBox(CBoundingBox(CVector3(-1000, -1000, -120), CVector3(1000, 1000, -100)),
                             Vector(kWall[0], kWall[1], kWall[2], 1.0f), Matrix::Identity());
    element.Render();
    FlushRenderQueue(static_cast<float>(GameFrame().CurrentFrameTime.Seconds()));
    return ReadFrame();
  }
  static CRgbImage ReadFrame() { return test::ReadBackBuffer(kWidth, kHeight); }
  // The picture position (rows from the top) of a world point under the camera.
  static void Project(double x, double y, double z, double& px, double& py) {
    GLdouble model[16], projection[16], wz = 0;
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluProject(x, y, z, model, projection, viewport, &px, &py, &wz);
    py = kHeight - 1 - py;
  }
  static const uint8_t* At(const CRgbImage& image, int x, int y) {
    return &image.rgb[static_cast<size_t>((y * image.width + x) * 3)];
  }
  // A pixel that is not the wall's colour.
  static bool Changed(const CRgbImage& image, int x, int y) {
    const uint8_t* p = At(image, x, y);
    for (int c = 0; c < 3; ++c)
      if (std::abs(p[c] - static_cast<int>(kWall[c] * 255.0f + 0.5f)) > 6) return true;
    return false;
  }
  static std::string Fixtures() { return std::string(ENGINE_FIXTURES_DIR) + "/visefx"; }
};

TEST_F(VisEffectFrame, TheEmberRingIsSeenAroundItsPlaceAndNothingElse) {
  ASSERT_TRUE(gVisEffectLibrary.Load("ember_ring"));
  CCombatEffect effect;
  effect.targetPoint = CVector3(0, 0, 0);
  auto* element = new CSfxEfx3dVisElement();
  // The element deletes itself when removed.
  struct CRemoval {
    CSfxEfx3dVisElement* element;
    CCombatEffect* effect;
    ~CRemoval() { element->Remove(effect); }
  } removal{element, &effect};
  element->Start(1, 0.0, kSfxUnlimitedSeconds);
  element->ReadDescription(&effect, "name \"ember_ring\" useTargetP true life 5", nullptr);
  ASSERT_EQ(element->elements.size(), 2u);

  // Every frame of the game's fixed 0.1-s step over one breath of the ring and into the next.
  for (int step = 0; step <= 22; ++step) {
    const double t = 0.1 * step;
    SCOPED_TRACE("at " + std::to_string(t) + " s");
    GameFrame().CurrentFrameTime = CGameTime::FromSeconds(t);
    element->Update(&effect, CGameTime::FromSeconds(t));
    const CRgbImage frame = DrawFrame(*element);

    // Where the ring's outer and inner edges land in the picture.
    const float outer = OuterRadiusAt(t);
    double left = kWidth, right = 0, top = kHeight, bottom = 0;
    for (int k = 0; k < 64; ++k) {
      const double a = 2.0 * kPi * k / 64.0;
      double px = 0, py = 0;
      Project(outer * std::sin(a), kRingHeight, outer * std::cos(a), px, py);
      left = std::min(left, px);
      right = std::max(right, px);
      top = std::min(top, py);
      bottom = std::max(bottom, py);
    }
    double cx = 0, cy = 0;
    Project(0, kRingHeight, 0, cx, cy);

    // Everything drawn lies within the ring's outline; the border of the picture is the wall's.
    int changed = 0, seenLeft = kWidth, seenRight = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (!Changed(frame, x, y)) continue;
        ++changed;
        seenLeft = std::min(seenLeft, x);
        seenRight = std::max(seenRight, x);
        EXPECT_TRUE(x >= left - 2 && x <= right + 2 && y >= top - 2 && y <= bottom + 2)
            << "pixel " << x << ", " << y << " outside the ring's outline " << left << ".." << right << " x "
            << top << ".." << bottom;
        if (HasFailure()) return;
      }
    // The ring is drawn at its full width: its projected outer edge is reached on both sides.
    ASSERT_GT(changed, 200);
    EXPECT_NEAR(seenLeft, left, 3.0);
    EXPECT_NEAR(seenRight, right, 3.0);
    // It is a ring: the wall shows through at its centre, orange added to the wall across its band.
    EXPECT_FALSE(Changed(frame, static_cast<int>(cx), static_cast<int>(cy)));
    const float middle = 0.5f * (kInnerRadius + outer);
    double mx = 0, my = 0;
    Project(middle, kRingHeight, 0, mx, my);
    const uint8_t* band = At(frame, static_cast<int>(mx), static_cast<int>(my));
    EXPECT_NEAR(band[0], 255, 3);
    EXPECT_NEAR(band[1], 191, 4);
    EXPECT_NEAR(band[2], 115, 4);
    if (step == 5) ExpectMatchesReference(Fixtures(), "ember_ring_frame", frame);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace test
