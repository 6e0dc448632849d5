// The full-screen glow on Mesa with the demo data's shaders: the capture and composite against the plain
// frame, the capture's size, the frame that skips the chain, the glow spreading from a bright quad, the
// blur pairs and weights, the scene's own composite shader, and the debug object's setters of the glow's
// factors.
#include "render/fullscreen/FSEffectManager.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/settings/GlobalFeel.h"
#include "game/Debug.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderTexture.h"
#include "tests/render/shadows/ShadowFixture.h"

namespace test {
namespace {

class FullScreenEffects : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    gFSEffectManager.Reset();
    ASSERT_TRUE(gFSEffectManager.IsActive());
    ASSERT_NE(gFSEffectManager.GetCaptureBuffer(), nullptr);
  }
  // A green quad and a red one on black, in pixels.
  void DrawScene() {
    PixelProjection();
    Clear(0, 0, 0, 1);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColor4f(0, 1, 0, 1);
    Quad(100, 100, 140, 140);
    glColor4f(1, 0, 0, 1);
    Quad(200, 100, 240, 140);
  }
  std::vector<unsigned char> Frame() {
    std::vector<unsigned char> pixels(kWidth * kHeight * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  std::vector<unsigned char> PlainFrame() {
    glViewport(0, 0, kWidth, kHeight);
    DrawScene();
    return Frame();
  }
  // The frame through the effects; `captured` says whether it goes through the capture buffer.
  std::vector<unsigned char> GlowFrame(bool captured = true) {
    glViewport(0, 0, kWidth, kHeight);
    gFSEffectManager.BeginCapture();
    EXPECT_EQ(gFSEffectManager.IsCapturing(), captured);
    DrawScene();
    gFSEffectManager.EndCapture();
    EXPECT_FALSE(gFSEffectManager.IsCapturing());
    glViewport(0, 0, kWidth, kHeight);
    return Frame();
  }
  // The largest channel difference of the colour channels.
  static int MaxDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      if (i % 4 == 3) continue;
      worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
  }
  static int Green(const std::vector<unsigned char>& f, int x, int y) { return f[(y * kWidth + x) * 4 + 1]; }
  static int Red(const std::vector<unsigned char>& f, int x, int y) { return f[(y * kWidth + x) * 4]; }
};

// Without tint and without a composite shader the composite would be the scene: the frame goes straight
// to the window, and the chain runs again once the tint has colour.
TEST_F(FullScreenEffects, WithoutTintTheCompositeIsThePlainFrame) {
  scene_->Effect_color = Vector(0, 0, 0, 1);
  const auto plain = PlainFrame();
  const auto glow = GlowFrame(false);
  EXPECT_LE(MaxDifference(plain, glow), 1);
  EXPECT_EQ(gFSEffectManager.GetBlurPairsRun(), 0);
  GLint depthFunction = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
  EXPECT_EQ(depthFunction, GL_ALWAYS);
  scene_->Effect_color = Vector(0, 0, 0.01f, 0);
  GlowFrame(true);
  EXPECT_EQ(gFSEffectManager.GetBlurPairsRun(), 1);
}

// The capture buffer takes the viewport's size, frame by frame, and the composite shows the same
// picture as a capture of powers of two with the scene in its lower left.
TEST_F(FullScreenEffects, TheCaptureTakesTheViewportsSize) {
  scene_->Effect_color = Vector(1, 1, 1, 1);
  ASSERT_TRUE(gGLCaps.textureNonPowerOfTwo);
  for (const auto& [width, height] :
       {std::pair{kWidth, kHeight}, {200, 150}, {kWidth, 100}, {kWidth, kHeight}}) {
    SCOPED_TRACE(width * 1000 + height);
    glViewport(0, 0, width, height);
    gFSEffectManager.BeginCapture();
    ASSERT_TRUE(gFSEffectManager.IsCapturing());
    EXPECT_EQ(gFSEffectManager.GetCaptureBuffer()->GetWidth(), width);
    EXPECT_EQ(gFSEffectManager.GetCaptureBuffer()->GetHeight(), height);
    gFSEffectManager.EndCapture();
  }
  const auto fitted = GlowFrame();
  gGLCaps.textureNonPowerOfTwo = false;
  const auto powers = GlowFrame();
  gGLCaps.textureNonPowerOfTwo = true;
  EXPECT_EQ(gFSEffectManager.GetCaptureBuffer()->GetWidth(), 512);
  EXPECT_EQ(gFSEffectManager.GetCaptureBuffer()->GetHeight(), 256);
  EXPECT_GT(Green(fitted, 98, 120), 10);
  EXPECT_LE(MaxDifference(fitted, powers), 1);
}

// Where the capture holds the whole viewport the composite reads it texel for texel, with the nearest
// filter: a one-pixel checkerboard under a glow too faint to show comes out as drawn, both from a capture
// of the viewport's size and from one of powers of two.
TEST_F(FullScreenEffects, TheCompositeReadsTheCaptureTexelForTexel) {
  scene_->Effect_color = Vector(0, 0, 0.001f, 0);
  const auto checkerboard = [] {
    PixelProjection();
    Clear(0, 0, 0, 1);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_POINTS);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = y % 2; x < kWidth; x += 2) {
        glColor4f(static_cast<float>(x % 7) / 6.0f, static_cast<float>(y % 5) / 4.0f, 1, 1);
        glVertex2f(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      }
    }
    glEnd();
  };
  glViewport(0, 0, kWidth, kHeight);
  checkerboard();
  const auto plain = Frame();
  for (const bool fitted : {true, false}) {
    SCOPED_TRACE(fitted);
    gGLCaps.textureNonPowerOfTwo = fitted;
    glViewport(0, 0, kWidth, kHeight);
    gFSEffectManager.BeginCapture();
    ASSERT_TRUE(gFSEffectManager.IsCapturing());
    checkerboard();
    gFSEffectManager.EndCapture();
    EXPECT_EQ(MaxDifference(plain, Frame()), 0);
    glBindTexture(GL_TEXTURE_2D, gFSEffectManager.GetCaptureBuffer()->GetTexture());
    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(magFilter, GL_NEAREST);
  }
  gGLCaps.textureNonPowerOfTwo = true;
}

// No blur pair still composites the detected glow: the frame differs from the plain one.
TEST_F(FullScreenEffects, WithoutBlurPairsTheDetectedGlowStillShows) {
  scene_->Effect_color = Vector(1, 1, 1, 1);
  scene_->Number_of_glow_passes = 0;
  const auto plain = PlainFrame();
  const auto glow = GlowFrame();
  EXPECT_EQ(gFSEffectManager.GetBlurPairsRun(), 0);
  EXPECT_GE(Green(glow, 120, 120), 250);
  EXPECT_GT(MaxDifference(plain, glow), 10);
}

TEST_F(FullScreenEffects, ABrightQuadSpreadsItsGlowIntoItsNeighbours) {
  scene_->Effect_color = Vector(1, 1, 1, 1);
  const auto plain = PlainFrame();
  const auto glow = GlowFrame();
  EXPECT_EQ(gFSEffectManager.GetGlowWidth(), 256);
  EXPECT_EQ(gFSEffectManager.GetBlurPairsRun(), 1);
  // Inside the green quad the colour stays (saturated); just outside it the glow shows.
  EXPECT_GE(Green(glow, 120, 120), 250);
  EXPECT_EQ(Green(plain, 98, 120), 0);
  EXPECT_GT(Green(glow, 98, 120), 10);
  EXPECT_GT(Green(glow, 120, 142), 10);
  EXPECT_GT(Green(glow, 98, 120), Green(glow, 94, 120));
  // Far from it nothing; the red quad does not glow with the default detection (green only).
  EXPECT_LE(Green(glow, 20, 20), 1);
  EXPECT_LE(Red(glow, 197, 120), 1);
  EXPECT_GE(Red(glow, 220, 120), 250);
}

// The blur of whole-texel steps (the default directions) shows what a filtered blur of steps a
// thousandth of a texel longer shows; two pairs, so that the second pair's steps come from the deltas.
TEST_F(FullScreenEffects, TheBlurOfWholeTexelStepsIsTheFilteredBlur) {
  scene_->Effect_color = Vector(1, 1, 1, 1);
  scene_->Number_of_glow_passes = 4;
  scene_->Horizontal_filter_delta = Vector(1, 0, 0, 0);
  scene_->Vertical_filter_delta = Vector(0, 1, 0, 0);
  PlainFrame();
  const auto whole = GlowFrame();
  scene_->Horizontal_filter_start_direction = Vector(1.001f, 0, 0, 0);
  scene_->Vertical_filter_start_direction = Vector(0, 1.001f, 0, 0);
  const auto filtered = GlowFrame();
  EXPECT_GT(Green(whole, 94, 120), 10);
  EXPECT_LE(MaxDifference(whole, filtered), 1);
  // Half-texel steps blur less far than whole ones.
  scene_->Horizontal_filter_start_direction = Vector(0.5f, 0, 0, 0);
  scene_->Vertical_filter_start_direction = Vector(0, 0.5f, 0, 0);
  scene_->Horizontal_filter_delta = Vector(0, 0, 0, 0);
  scene_->Vertical_filter_delta = Vector(0, 0, 0, 0);
  EXPECT_LT(Green(GlowFrame(), 90, 120), Green(whole, 90, 120));
}

TEST_F(FullScreenEffects, GlowPassesRunInPairs) {
  scene_->Effect_color = Vector(1, 1, 1, 1);
  for (const auto& [passes, pairs] : {std::pair{0, 0}, {1, 0}, {3, 1}, {4, 2}}) {
    SCOPED_TRACE(passes);
    scene_->Number_of_glow_passes = passes;
    GlowFrame();
    EXPECT_EQ(gFSEffectManager.GetBlurPairsRun(), pairs);
  }
}

TEST_F(FullScreenEffects, TheGlowRegionIsTheSettingWithinSixteenAndTheSmallerGlowBuffer) {
  CGlobalFeel globals(FEEL_SCOPE_GLOBAL, nullptr);
  gGlobalFeel = &globals;
  scene_->Effect_color = Vector(1, 1, 1, 1);
  for (const auto& [setting, size] : {std::pair{8, 16}, {100, 100}, {1024, 256}}) {
    SCOPED_TRACE(setting);
    globals.Full_screen_glow_texture_size = setting;
    GlowFrame();
    EXPECT_EQ(gFSEffectManager.GetGlowWidth(), size);
    EXPECT_EQ(gFSEffectManager.GetGlowHeight(), size);
  }
  gGlobalFeel = nullptr;
}

// The glow blurs in buffers of its own, of the sizes of the shadow atlas and caster image: the shadow
// atlas keeps its pictures, and without projected shadows no shadow target is made.
TEST_F(FullScreenEffects, TheGlowHasBuffersOfItsOwnAndLeavesTheShadowAtlasAlone) {
  scene_->Effect_color = Vector(1, 1, 1, 1);
  CRenderTexture* atlas = gProjectedShadowManager.GetAtlas();
  ASSERT_NE(atlas, nullptr);
  // A known atlas picture: every texel (0, 0, 255, 255).
  ASSERT_TRUE(atlas->MakeCurrent());
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  gCurrentRenderingContext = -1;
  MakeGLContextCurrent(0, false);
  GlowFrame();
  ASSERT_NE(gFSEffectManager.GetGlowBufferA(), nullptr);
  ASSERT_NE(gFSEffectManager.GetGlowBufferB(), nullptr);
  EXPECT_EQ(gFSEffectManager.GetGlowBufferA()->GetWidth(), gProjectedShadowManager.GetShadowTextureSize());
  EXPECT_EQ(gFSEffectManager.GetGlowBufferB()->GetWidth(), CProjectedShadowManager::kCasterImageSize);
  std::vector<unsigned char> texels(static_cast<size_t>(atlas->GetWidth()) * atlas->GetHeight() * 4);
  glBindTexture(GL_TEXTURE_2D, atlas->GetTexture());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  for (size_t i = 0; i < texels.size(); i += 4) {
    ASSERT_EQ(texels[i + 2], 255) << i / 4;
    ASSERT_EQ(texels[i + 1], 0) << i / 4;
  }

  rendering_->Dynamic_shadows = 1;
  gProjectedShadowManager.ResetRenderTargets();
  gFSEffectManager.Reset();
  GlowFrame();
  EXPECT_GT(gFSEffectManager.GetBlurPairsRun(), 0);
  EXPECT_EQ(gProjectedShadowManager.GetAtlas(), nullptr);
  EXPECT_EQ(gProjectedShadowManager.GetCasterImage(), nullptr);
}

TEST(FullScreenBlur, WeightsGoFromABoxToTheGaussianAndClampTheFactor) {
  struct CCase {
    float factor;
    float weights[4];
  };
  const float box = 1.0f / 7.0f;
  const CCase cases[] = {
      {0.0f, {box, box, box, box}},
      {-3.0f, {box, box, box, box}},
      {1.0f, {0.20298778f, 0.18843734f, 0.13539374f, 0.07467503f}},
      {2.0f, {0.20298778f, 0.18843734f, 0.13539374f, 0.07467503f}},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.factor);
    float w[4];
    CFSEffectManager::ComputeBlurWeights(c.factor, w);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], c.weights[i], 1e-5);
    EXPECT_NEAR(w[0] + 2 * (w[1] + w[2] + w[3]), 1.0f, 1e-5);
  }
}

TEST_F(FullScreenEffects, TheScenesShaderCompositesAndTheDebugSettersReachItsBlock) {
  CRenderEffect* composite = gHardwareShaderManager.FindEffect("FSE_GlowComposite", true);
  ASSERT_NE(composite, nullptr);
  ASSERT_TRUE(composite->IsValid());
  scene_->Full_screen_shader.SetShader(composite);
  gHardwareShaderManager.ReleaseEffect(composite);
  EXPECT_EQ(gFSEffectManager.GetCompositeItem(), nullptr);
  gFSEffectManager.CreateCompositeItem();
  CRenderItem* item = gFSEffectManager.GetCompositeItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->effect, composite);
  // The package's "#default" strength.
  EXPECT_FLOAT_EQ(item->params.values[40], 1.0f);

  // Through the shader: without tint the plain frame, with it the glow.
  scene_->Effect_color = Vector(0, 0, 0, 0);
  const auto plain = PlainFrame();
  EXPECT_LE(MaxDifference(plain, GlowFrame()), 1);
  scene_->Effect_color = Vector(1, 1, 1, 1);
  EXPECT_GT(Green(GlowFrame(), 98, 120), 10);

  // Float parameter 8 and vector parameter 10 do not exist; 3 and 9 do.
  const CShaderParamBlock before = item->params;
  gDebug.FSESetFloatParameter(8, 7.0f);
  gDebug.FSESetFloatParameter(-1, 7.0f);
  gDebug.FSESetVectorParameter(10, Vector(1, 2, 3, 4));
  EXPECT_EQ(std::memcmp(&before, &item->params, sizeof before), 0);
  gDebug.FSESetFloatParameter(3, 0.25f);
  EXPECT_FLOAT_EQ(item->params.values[43], 0.25f);
  gDebug.FSESetVectorParameter(9, 1, 2, 3, 4);
  EXPECT_FLOAT_EQ(item->params.values[36], 1.0f);
  EXPECT_FLOAT_EQ(item->params.values[39], 4.0f);

  // The factors go into the scene settings with w = 1.
  gDebug.FSESetGlowDetectionFactor(CVector3(0.1f, 0.2f, 0.3f));
  EXPECT_FLOAT_EQ(scene_->Glow_detection_factor.x, 0.1f);
  EXPECT_FLOAT_EQ(scene_->Glow_detection_factor.z, 0.3f);
  EXPECT_FLOAT_EQ(scene_->Glow_detection_factor.w, 1.0f);
  gDebug.FSESetVerticalFilterDelta(CVector3(2, 0, 0));
  EXPECT_FLOAT_EQ(scene_->Vertical_filter_delta.x, 2.0f);
  EXPECT_FLOAT_EQ(scene_->Vertical_filter_delta.w, 1.0f);

  // Without a composite item the block setters do nothing; with the package's effect gone the scene
  // switches back to the fixed-function composite.
  scene_->Full_screen_shader.SetShader(nullptr);
  gFSEffectManager.CreateCompositeItem();
  EXPECT_EQ(gFSEffectManager.GetCompositeItem(), nullptr);
  gDebug.FSESetFloatParameter(3, 0.5f);
  scene_->Effect_color = Vector(0, 0, 0, 0);
  EXPECT_LE(MaxDifference(plain, GlowFrame(false)), 1);
}

TEST_F(FullScreenEffects, SwitchedOffNothingIsCapturedAndAResetBringsTheCaptureBack) {
  rendering_->Enable_full_screen_effects = 0;
  gFSEffectManager.Reset();
  EXPECT_EQ(gFSEffectManager.GetCaptureBuffer(), nullptr);
  gFSEffectManager.BeginCapture();
  EXPECT_FALSE(gFSEffectManager.IsCapturing());
  gFSEffectManager.EndCapture();
  rendering_->Enable_full_screen_effects = 1;
  gFSEffectManager.Reset();
  ASSERT_NE(gFSEffectManager.GetCaptureBuffer(), nullptr);
  EXPECT_EQ(gFSEffectManager.GetCaptureBuffer()->GetWidth(), kWidth);
  EXPECT_EQ(gFSEffectManager.GetCaptureBuffer()->GetHeight(), kHeight);
  EXPECT_TRUE(gFSEffectManager.IsInitialised());
}

}  // namespace
}  // namespace test
