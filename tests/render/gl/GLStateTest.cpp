#include "render/gl/GLState.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "math/BoundingBox.h"
#include "math/MathHooks.h"
#include "render/gl/CullingContext.h"
#include "render/gl/RenderContext.h"
#include "tests/render/RenderFixture.h"

namespace {

using GLStateLayer = test::RenderFixture;
using test::Rgba;

const float kFogColour[4] = {0.1f, 0.2f, 0.3f, 1.0f};

std::array<float, 4> FogColour() {
  std::array<float, 4> c{};
  glGetFloatv(GL_FOG_COLOR, c.data());
  return c;
}

CBoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return CBoundingBox(CVector3(x0, y0, z0), CVector3(x1, y1, z1));
}

// A quarter-opaque colour over a known one, through each blend mode; the fog colour each mode leaves.
TEST_F(GLStateLayer, EachBlendModeBlendsAQuadOverTheFrameAndSetsItsFogColour) {
  const float s[4] = {0.8f, 0.6f, 0.4f, 0.25f};
  const float d[3] = {0.2f, 0.4f, 0.6f};
  struct Case {
    int mode;
    float rgb[3];
    bool blackFog;
  } cases[] = {
      {R_NONE, {0.8f, 0.6f, 0.4f}, false},
      {R_ADD, {1.0f, 1.0f, 1.0f}, true},
      {R_ADD_WITH_ALPHA, {0.4f, 0.55f, 0.7f}, true},
      {R_MODULATE, {0.16f, 0.24f, 0.24f}, false},
      {R_ALPHA, {0.35f, 0.45f, 0.55f}, false},
      {R_INV_ALPHA, {0.65f, 0.55f, 0.45f}, false},
      {R_SRC_ALPHA_ZERO, {0.2f, 0.15f, 0.1f}, false},
      {R_MODULATE2, {0.32f, 0.48f, 0.48f}, false},
      {R_MODULATE_ADD_SRC, {0.96f, 0.84f, 0.64f}, false},
      {R_ONE_SRC_ALPHA, {0.85f, 0.7f, 0.55f}, false},
  };
  SetFog(1, kFogColour, 10, 100, 0);
  glDisable(GL_FOG);  // the record keeps the colour; the quads are drawn unfogged
  PixelProjection();
  for (const Case& c : cases) {
    Clear(d[0], d[1], d[2]);
    SetBlendMode(c.mode);
    glColor4fv(s);
    Quad(100, 100, 140, 140);
    EXPECT_TRUE(Near(Pixel(120, 120), Bytes(c.rgb[0], c.rgb[1], c.rgb[2]), 2)) << "mode " << c.mode;
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.mode != R_NONE) << "mode " << c.mode;
    const std::array<float, 4> fog = FogColour();
    const float* expected = c.blackFog ? nullptr : kFogColour;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(fog[i], expected ? expected[i] : 0.0f) << "mode " << c.mode;
  }
  // A mode above 9 blends with the function it finds.
  SetBlendMode(R_ALPHA);
  SetBlendMode(10);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint source = 0;
  glGetIntegerv(GL_BLEND_SRC, &source);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateLayer, FogModesAndTheFogRecord) {
  struct Case {
    int mode;
    GLint fogMode;  // 0: not set by the call
    float density;
    float expectedDensity;
  } cases[] = {
      {1, GL_LINEAR, 0.5f, 1.0f},
      {2, GL_EXP, 0.5f, 0.5f},
      {3, GL_EXP2, -2.0f, 0.0f},
      {5, 0, 0.7f, 1.0f},
  };
  for (const Case& c : cases) {
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, 1.0f);
    SetFog(c.mode, kFogColour, 5, 50, c.density);
    EXPECT_TRUE(glIsEnabled(GL_FOG)) << c.mode;
    EXPECT_EQ(gFogRecord.enabled, 1);
    EXPECT_FLOAT_EQ(gFogRecord.colour[2], 0.3f);
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, c.fogMode ? c.fogMode : GL_EXP) << c.mode;
    float value = 0;
    glGetFloatv(GL_FOG_DENSITY, &value);
    EXPECT_FLOAT_EQ(value, c.expectedDensity) << c.mode;
    if (c.mode == 1) {
      glGetFloatv(GL_FOG_START, &value);
      EXPECT_FLOAT_EQ(value, 5);
      glGetFloatv(GL_FOG_END, &value);
      EXPECT_FLOAT_EQ(value, 50);
    }
  }
  SetFog(0, kFogColour, 0, 0, 0);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_EQ(gFogRecord.enabled, 0);
}

TEST_F(GLStateLayer, OverlayModeDrawsInPixelsFromTheTopAndSwitchesOnlyOnce) {
  GLint modelview = 0, projection = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);

  SetOverlayMode(true, kWidth, kHeight);
  SetOverlayMode(true, kWidth, kHeight);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, modelview + 1);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, projection + 1);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

  Clear(0, 0, 0);
  glColor3f(1, 1, 1);
  Quad(0, 0, 20, 10);  // the top-left corner of the window
  EXPECT_EQ(Pixel(5, kHeight - 5)[0], 255);
  EXPECT_EQ(Pixel(5, 5)[0], 0);

  SetOverlayMode(false, 0, 0);
  SetOverlayMode(false, 0, 0);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, modelview);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, projection);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateLayer, FrustumLoadsAnInfiniteFarProjectionAndPlanesThatCullBoxes) {
  ASSERT_NE(GetCullingContext(), nullptr);  // installed with the first context
  GlSetFrustum(-1, 1, -0.75f, 0.75f, 1, 100);
  float m[16];
  GlGetProjectionMatrix(m);
  const float expected[16] = {1, 0, 0, 0, 0, 1.0f / 0.75f, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);

  // Eye space looks along -z; at z = -10 the window spans x -10..10 and y -7.5..7.5.
  struct Case {
    const char* what;
    CBoundingBox box;
    bool visible;
  } cases[] = {
      {"inside", Box(-1, -1, -11, 1, 1, -9), true},
      {"before the near plane", Box(-0.1f, -0.1f, -0.9f, 0.1f, 0.1f, -0.5f), false},
      {"beyond the far plane", Box(-1, -1, -150, 1, 1, -120), false},
      {"left", Box(-30, -1, -11, -20, 1, -9), false},
      {"right", Box(20, -1, -11, 30, 1, -9), false},
      {"below", Box(-1, -20, -11, 1, -10, -9), false},
      {"above", Box(-1, 10, -11, 1, 20, -9), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.box.IsInFrustum(), c.visible) << c.what;

  // GL itself clips nothing beyond the far distance: only the stored far plane culls there.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Clear(0, 0, 0);
  glColor3f(1, 1, 1);
  Quad(-100, -100, 100, 100, -500);
  EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2)[0], 255);
  EXPECT_FALSE(Box(-1, -1, -501, 1, 1, -499).IsInFrustum());

  // A degenerate call changes neither the matrix nor the planes.
  const Vector nearPlane = GlGetClipPlanes()[0];
  GlSetFrustum(-1, 1, -1, 1, 5, 5);
  GlGetProjectionMatrix(m);
  EXPECT_FLOAT_EQ(m[0], 1);
  EXPECT_FLOAT_EQ(GlGetClipPlanes()[0].w, nearPlane.w);
}

TEST_F(GLStateLayer, OrthoPlanesBoundTheBoxOfTheProjection) {
  GlSetOrtho(-10, 10, -5, 5, 1, 50);
  const Vector* planes = GlGetClipPlanes();
  const Vector expected[6] = {{0, 0, -1, -1}, {0, 0, 1, 50}, {1, 0, 0, 10},
                              {-1, 0, 0, 10}, {0, 1, 0, 5},  {0, -1, 0, 5}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(planes[i].x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(planes[i].y, expected[i].y) << i;
    EXPECT_FLOAT_EQ(planes[i].z, expected[i].z) << i;
    EXPECT_FLOAT_EQ(planes[i].w, expected[i].w) << i;
  }
  EXPECT_TRUE(Box(8, 3, -40, 9, 4, -30).IsInFrustum());
  EXPECT_FALSE(Box(11, 0, -20, 12, 1, -19).IsInFrustum());
  EXPECT_FALSE(Box(0, -7, -20, 1, -6, -19).IsInFrustum());
  EXPECT_FALSE(Box(0, 0, -60, 1, 1, -55).IsInFrustum());
}

TEST_F(GLStateLayer, UserClipPlanesAreStoredPerSlotAndEnabledSeparately) {
  GlSetOrtho(-100, 100, -100, 100, -100, 100);
  EXPECT_EQ(GlGetClipPlane(2), nullptr);
  EXPECT_EQ(GlGetClipPlane(6), nullptr);
  const float below[4] = {0, -1, 0, 0};  // keeps y <= 0
  GlSetClipPlane(2, below);
  ASSERT_NE(GlGetClipPlane(2), nullptr);
  EXPECT_FLOAT_EQ(GlGetClipPlane(2)->y, -1);
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE2));  // storing touches no GL state
  // The box tests read the stored plane (world space; the view is the identity here).
  EXPECT_FALSE(Box(0, 5, 0, 1, 6, 1).IsInFrustum());
  EXPECT_TRUE(Box(0, -6, 0, 1, -5, 1).IsInFrustum());

  GlEnableClipPlane(2, below);
  EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE2));
  double equation[4] = {};
  glGetClipPlane(GL_CLIP_PLANE2, equation);
  EXPECT_DOUBLE_EQ(equation[1], -1.0);
  GlDisableClipPlane(2);
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE2));
  EXPECT_EQ(GlGetClipPlane(2), nullptr);

  // Without a current slot nothing is stored and the frustum planes cull nothing.
  MakeGLContextCurrent(-1, false);
  EXPECT_EQ(GlGetClipPlane(2), nullptr);
  GlSetClipPlane(3, below);
  ASSERT_NE(GlGetClipPlanes(), nullptr);
  EXPECT_TRUE(Box(1000, 1000, 1000, 1001, 1001, 1001).IsInFrustum());
  MakeGLContextCurrent(0, false);
  EXPECT_EQ(GlGetClipPlane(3), nullptr);
}

TEST_F(GLStateLayer, TheCullingContextGoesWithTheRenderer) {
  EXPECT_NE(GetCullingContext(), nullptr);
  int slot = 0;
  DeleteGLContext(slot);
  ShutdownRenderer();
  EXPECT_EQ(GetCullingContext(), nullptr);
}

TEST_F(GLStateLayer, RotationsTurnAboutXThenYThenZAndIdentityArgumentsChangeNothing) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  GlRotateXYZ(90, 90, 0);
  float m[16];
  GlGetModelviewMatrix(m);
  // The x axis goes through Ry(90) to -z, then through Rx(90) to +y.
  EXPECT_NEAR(m[0], 0, 1e-6f);
  EXPECT_NEAR(m[1], 1, 1e-6f);
  EXPECT_NEAR(m[2], 0, 1e-6f);

  glLoadIdentity();
  GlTranslate(0, 0, 0);
  GlScale(1, 1, 1);
  GlScaleUniform(1);
  GlRotateXYZ(0, 0, 0);
  GlGetModelviewMatrix(m);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], kIdentityMatrix.m[i / 4][i % 4]) << i;
  GlTranslate(1, 2, 3);
  GlScale(2, 1, 1);
  GlGetModelviewMatrix(m);
  EXPECT_FLOAT_EQ(m[12], 1);
  EXPECT_FLOAT_EQ(m[14], 3);
  EXPECT_FLOAT_EQ(m[0], 2);
}

TEST_F(GLStateLayer, VertexArraysOfEachFormatDrawWithTheirColoursAndTextures) {
  // A white-and-cyan texture: format 2 shows it, format 3 multiplies it by the vertex colour.
  const uint8_t texel[4] = {128, 255, 255, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  SetOverlayMode(true, kWidth, kHeight);
  struct Case {
    int format;
    Rgba expected;
  } cases[] = {
      {0, {0, 255, 0, 255}},   {1, {255, 0, 0, 255}}, {2, {128, 255, 255, 255}},
      {3, {128, 0, 255, 255}}, {4, {0, 0, 0, 255}},  // draws nothing
  };
  for (const Case& c : cases) {
    Clear(0, 0, 0);
    glColor4f(0, 1, 0, 1);
    if (c.format >= 2) {
      glEnable(GL_TEXTURE_2D);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    const float x0 = 10, y0 = 10, x1 = 50, y1 = 50;
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    COverlayVertex plain[4];
    CColoredVertex coloured[4];
    CTexturedVertex textured[4];
    CColoredTexturedVertex both[4];
    for (int i = 0; i < 4; ++i) {
      SetVertex(plain[i], corners[i][0], corners[i][1], 0);
      SetColoredVertex(coloured[i], corners[i][0], corners[i][1], 0, 255, 0, 0, 255);
      SetTexturedVertex(textured[i], corners[i][0], corners[i][1], 0, 0.5f, 0.5f);
      SetColoredTexturedVertex(both[i], corners[i][0], corners[i][1], 0, 255, 0, 255, 255, 0.5f, 0.5f);
    }
    if (c.format == 2) glColor4f(1, 1, 1, 1);
    const void* vertices[5] = {plain, coloured, textured, both, plain};
    DrawVertexArray(GL_QUADS, 4, vertices[c.format], c.format);
    EXPECT_TRUE(Near(Pixel(30, kHeight - 30), c.expected, 1)) << "format " << c.format;
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << c.format;
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY)) << c.format;
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << c.format;
  }
  SetOverlayMode(false, 0, 0);
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateLayer, ViewportPushAndPopRestoreViewportAndMatrices) {
  GLint saved[4];
  GLint depth = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  PushViewport(saved, 10, 20, 30, 40);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 30);
  GLint pushed = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &pushed);
  EXPECT_EQ(pushed, depth + 1);
  PopViewport(saved);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kWidth);
  EXPECT_EQ(viewport[3], kHeight);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &pushed);
  EXPECT_EQ(pushed, depth);
}

}  // namespace
