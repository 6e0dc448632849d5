// The light record: range terms and effective range, the spot cone, attenuation in both models, the
// terrain grid's light lists, and the fixed-function light setup read back from GL.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/Matrix.h"
#include "tests/render/lights/LightFixture.h"

namespace test {
namespace {

class LightSources : public LightFixture {};

TEST_F(LightSources, SetRangeDerivesTheTermsAndTheEffectiveRange) {
  struct Case {
    float nearArg, farArg;
    float nearRange, farRange, constant, quadratic, effective;
  };
  // For 5 and 20 the constant term is 1 - 5/20 = 0.75 and the quadratic one (2 - 0.75) / 400 =
  // 0.003125, which makes the sum 2, half brightness, at the far range. The effective range is
  // where the sum reaches 15: sqrt(14.25 / 0.003125) = 67.528. In the first row the ranges come
  // out in order, while the terms follow the arguments as given: 1 - 10/5 is held to 0, and 2/25
  // uses the far argument 5. In the second, a far range of 0 becomes 1.
  const Case cases[] = {
      {10, 5, 5, 10, 0.0f, 2.0f / 25.0f, 13.693f},
      {0, 0, 0, 1, 1.0f - 1e-6f, 1.0f, 3.742f},
      {5, 20, 5, 20, 0.75f, 0.003125f, 67.528f},
      {0, 10, 0, 10, 1.0f, 0.01f, 37.417f},
  };
  for (const Case& c : cases) {
    CLightSource light;
    light.SetRange(c.nearArg, c.farArg);
    EXPECT_FLOAT_EQ(light.nearRange, c.nearRange) << c.nearArg << " " << c.farArg;
    EXPECT_FLOAT_EQ(light.farRange, c.farRange);
    EXPECT_NEAR(light.constantAttenuation, c.constant, 1e-6);
    EXPECT_FLOAT_EQ(light.linearAttenuation, 0.0f);
    EXPECT_NEAR(light.quadraticAttenuation, c.quadratic, 1e-6);
    EXPECT_NEAR(light.effectiveRange, c.effective, 2e-3);
  }
}

TEST_F(LightSources, TheEffectiveRangeFollowsTheCorrectedMinimumAttenuation) {
  // Set before SetRange, which works out and stores the effective range. The settings group is
  // made anew by the fixture for each test, so the change does not carry over.
  rendering_->Corrected_light_inv_min_attenuation = 4.0f;
  CLightSource light;
  light.SetRange(0, 10);  // c = 1, q = 0.01: 1 + 0.01 r^2 = 4
  EXPECT_NEAR(light.effectiveRange, std::sqrt(300.0f), 1e-3);
}

TEST_F(LightSources, SpotConeIsHeldToNinetyDegreesUnlessItIsTheNoConeValue) {
  // GL accepts a cutoff from 0 to 90 or exactly 180, which means no cone. So 120 drops to 90 and
  // -5 rises to 0, while 180 has to pass unchanged.
  const float cases[][2] = {{120, 90}, {180, 180}, {-5, 0}, {45, 45}};
  for (const auto& c : cases) {
    CLightSource light;
    light.SetSpotCone(c[0], 3.0f);
    EXPECT_FLOAT_EQ(light.spotCutoff, c[1]) << c[0];
    EXPECT_FLOAT_EQ(light.spotExponent, 3.0f);
  }
}

TEST_F(LightSources, SoftimageAttenuationIsFullToTheNearRangeAndZeroFromTheFarRange) {
  CLightSource light;
  light.SetRange(5, 20);
  // GetAttenuation takes the squared distance, which is why the arguments are products. The
  // fall-off is linear in the distance itself: 12.5 lies midway between 5 and 20 and gives 0.5.
  EXPECT_FLOAT_EQ(light.GetAttenuation(4 * 4), 1.0f);
  EXPECT_FLOAT_EQ(light.GetAttenuation(5 * 5), 1.0f);
  EXPECT_FLOAT_EQ(light.GetAttenuation(12.5f * 12.5f), 0.5f);
  EXPECT_FLOAT_EQ(light.GetAttenuation(20 * 20), 0.0f);
  light.currentColour = Vector(0.2f, 0.9f, 0.4f, 0.0f);
  // At distance 0 the attenuation is 1, so the result is the largest colour channel, here green.
  EXPECT_FLOAT_EQ(light.GetIntensityAtSquaredDistance(0.0f), 0.9f);
}

TEST_F(LightSources, OpenGLAttenuationHalvesAtTheFarRangeAndFadesBelowOneThirtySixth) {
  CLightSource light;
  light.SetRange(5, 20);
  light.modelMode = CLightSource::MODEL_OPENGL;
  EXPECT_FLOAT_EQ(light.GetAttenuation(0.0f), 1.0f);  // 1 / 0.75, held to 1
  EXPECT_NEAR(light.GetAttenuation(20 * 20), 0.5f, 1e-6);
  // 1/15 at the effective range; continuous at 1/36, never above it further out.
  const float r = light.effectiveRange;
  EXPECT_NEAR(light.GetAttenuation(r * r), 1.0f / 15.0f, 1e-4);
  // Solves constant + quadratic * d^2 = 36 for d: sqrt(35.25 / 0.003125) is about 106.2. The two
  // samples just inside and just outside this distance would differ if the two parts of the curve
  // did not meet.
  const float d36 = std::sqrt((36.0f - light.constantAttenuation) / light.quadraticAttenuation);
  EXPECT_NEAR(light.GetAttenuation(d36 * d36 * 0.9999f), 1.0f / 36.0f, 1e-4);
  EXPECT_NEAR(light.GetAttenuation(d36 * d36 * 1.0001f), 1.0f / 36.0f, 1e-4);
  // Starting from 1/36, each sample becomes the limit for the next, so a rise anywhere along the
  // sampled tail fails.
  float previous = 1.0f / 36.0f;
  for (float d = d36 + 1; d < 1000; d += 50) {
    const float a = light.GetAttenuation(d * d);
    EXPECT_LE(a, previous) << d;
    previous = a;
  }
  // A dynamic light takes the OpenGL model whatever its mode.
  light.modelMode = CLightSource::MODEL_SOFTIMAGE;
  light.dynamic = 1;
  EXPECT_NEAR(light.GetAttenuation(20 * 20), 0.5f, 1e-6);
}

TEST_F(LightSources, ADirectionalLightIsUnattenuatedAndCoversTheWholeGrid) {
  CLightSource light;
  // A w of 0 makes the position a direction. The influence radius is then infinite, and the cell
  // range has to be cut to the grid's 0 to 63 instead of being computed from it.
  light.position = Vector(0, 1, 0, 0);
  EXPECT_FLOAT_EQ(light.GetAttenuation(1e8f), 1.0f);
  EXPECT_TRUE(std::isinf(light.GetInfluenceRadius()));
  light.UpdateInGrid();
  EXPECT_EQ(light.cellRange[0], 0);
  EXPECT_EQ(light.cellRange[1], 63);
  EXPECT_TRUE(Cell(0, 0).Lights.Contains(&light));
  EXPECT_TRUE(Cell(63, 63).Lights.Contains(&light));
  EXPECT_TRUE(Cell(17, 40).Lights.Contains(&light));
}

TEST_F(LightSources, TheRecordMovesBetweenTheCellsOfItsInfluenceRadius) {
  CLightSource light;
  light.SetRange(5, 20);
  // Cells are 160 wide, so cell 5 spans 800 to 960. A radius of 20 reaches 860 to 900 and stays
  // inside; a radius of 100 reaches 780 to 980 and touches cells 4 to 6.
  light.position = Vector(880, 0, 880, 1);  // the middle of cell (5, 5)
  light.UpdateInGrid();
  EXPECT_EQ(light.cellRange[0], 5);
  EXPECT_EQ(light.cellRange[1], 5);
  EXPECT_TRUE(Cell(5, 5).Lights.Contains(&light));
  // Growing the range reaches into the neighbours at once.
  light.SetRange(5, 100);
  light.UpdateInGrid();
  EXPECT_EQ(light.cellRange[0], 4);
  EXPECT_EQ(light.cellRange[1], 6);
  EXPECT_EQ(light.cellRange[2], 4);
  EXPECT_EQ(light.cellRange[3], 6);
  EXPECT_TRUE(Cell(4, 4).Lights.Contains(&light));
  // Moving leaves the old cells.
  light.position = Vector(1700, 0, 1700, 1);
  // With the range back at 20 the light covers 1680 to 1720, inside cell 10, which spans 1600 to
  // 1760.
  light.SetRange(5, 20);
  light.UpdateInGrid();
  EXPECT_FALSE(Cell(5, 5).Lights.Contains(&light));
  EXPECT_FALSE(Cell(4, 4).Lights.Contains(&light));
  EXPECT_TRUE(Cell(10, 10).Lights.Contains(&light));
  // One entry, so the update did not list the record twice.
  EXPECT_EQ(Cell(10, 10).Lights.Count(), 1);
  // Off the grid it is in no cell.
  light.position = Vector(-500, 0, -500, 1);
  light.UpdateInGrid();
  // -1 marks a record that is in no cell. The position is not pulled to the nearest edge, so cell
  // (0, 0) stays empty too.
  EXPECT_EQ(light.cellRange[0], -1);
  EXPECT_FALSE(Cell(10, 10).Lights.Contains(&light));
  EXPECT_FALSE(Cell(0, 0).Lights.Contains(&light));
}

TEST_F(LightSources, TheDestructorTakesTheRecordOffItsCells) {
  {
    // The cells belong to the object manager and outlive this scope. They list lights by address,
    // so a record that stayed listed would leave a dangling pointer.
    CLightSource light;
    light.position = Vector(0, 1, 0, 0);
    light.UpdateInGrid();
    EXPECT_EQ(Cell(30, 30).Lights.Count(), 1);
  }
  EXPECT_EQ(Cell(30, 30).Lights.Count(), 0);
  EXPECT_EQ(Cell(0, 0).Lights.Count(), 0);
}

TEST_F(LightSources, CorrectedRangeWidensOnlyDynamicAndCharacterLights) {
  CLightSource light;
  light.SetRange(5, 20);
  EXPECT_FLOAT_EQ(light.GetInfluenceRadius(), 20.0f);
  light.dynamic = 1;
  // A dynamic light reaches as far as its effective range instead of its far range; with the
  // setting off it falls back to 20.
  EXPECT_NEAR(light.GetInfluenceRadius(), 67.528f, 2e-3);
  rendering_->Corrected_light_range = 0;
  EXPECT_FLOAT_EQ(light.GetInfluenceRadius(), 20.0f);
}

TEST_F(LightSources, SetTransformTakesTheTranslationAndTheZRow) {
  CLightSource light;
  Matrix m = Matrix::Identity();
  // Row 2 becomes the spot direction, here straight down. Row 3 becomes the position including its
  // fourth element, so the 0 there turns the light into a directional one.
  m.m[2][0] = 0, m.m[2][1] = -1, m.m[2][2] = 0;
  m.m[3][0] = 1, m.m[3][1] = 2, m.m[3][2] = 3, m.m[3][3] = 0;
  light.SetTransform(m);
  EXPECT_FLOAT_EQ(light.position.z, 3.0f);
  EXPECT_FLOAT_EQ(light.position.w, 0.0f);
  EXPECT_TRUE(light.IsDirectional());
  EXPECT_FLOAT_EQ(light.spotDirection.y, -1.0f);
}

// GL keeps a light's position in eye coordinates: with the identity model-view they read back as set.
Vector GLLightVector(int index, GLenum what) {
  // Zeroed first because a failed glGet leaves the array untouched; the result is then zeros and
  // not stray memory.
  GLfloat v[4] = {0, 0, 0, 0};
  glGetLightfv(static_cast<GLenum>(GL_LIGHT0 + index), what, v);
  return Vector(v[0], v[1], v[2], v[3]);
}
float GLLightFloat(int index, GLenum what) {
  GLfloat v = 0;
  glGetLightfv(static_cast<GLenum>(GL_LIGHT0 + index), what, &v);
  return v;
}

TEST_F(LightSources, AddGLLightSetsTheNextLightUntilTheHardwareCountIsReached) {
  ASSERT_EQ(gHardwareLightCount, 8);
  // glLight transforms a position by the model-view matrix current at the call, so without the
  // identity the 20 checked below would not read back.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  CLightSource light;
  light.SetRange(5, 20);
  light.SetSpotCone(30, 2);
  light.SetColor(Vector(1, 0.5f, 0.25f, 1));
  light.position = Vector(10, 20, 30, 1);
  light.ApplyAsGLLight();
  EXPECT_EQ(GetGLLightCounter(), 1);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_FLOAT_EQ(GLLightFloat(0, GL_CONSTANT_ATTENUATION), 0.75f);
  EXPECT_FLOAT_EQ(GLLightFloat(0, GL_QUADRATIC_ATTENUATION), 0.003125f);
  EXPECT_FLOAT_EQ(GLLightFloat(0, GL_SPOT_CUTOFF), 30.0f);
  EXPECT_FLOAT_EQ(GLLightFloat(0, GL_SPOT_EXPONENT), 2.0f);
  EXPECT_FLOAT_EQ(GLLightVector(0, GL_POSITION).y, 20.0f);
  EXPECT_FLOAT_EQ(GLLightVector(0, GL_DIFFUSE).y, 0.5f);
  // GL starts GL_LIGHT0 with white specular, so the 0 shows that the light setup wrote it.
  EXPECT_FLOAT_EQ(GLLightVector(0, GL_SPECULAR).x, 0.0f);
  // Nine more lights on top of the first make ten requests for eight slots; the counter stops at
  // 8.
  for (int i = 1; i < 10; ++i) AddDefaultGLLight();
  EXPECT_EQ(GetGLLightCounter(), 8);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT7));
  EXPECT_FLOAT_EQ(GLLightVector(7, GL_POSITION).w, 0.0f);
  ResetGLLights();
  AddDefaultGLLight();
  // Lights 1 to 7 are still enabled from the loop above. One light has been added since the
  // counter was reset, so light 0 stays on and the rest go off.
  DisableUnusedGLLights();
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT7));
  // GL rejects a shininess above 128 and keeps the old value, so 500 has to be lowered before it
  // is sent.
  SetShininess(500.0f);
  GLfloat shininess = 0;
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_FLOAT_EQ(shininess, 128.0f);
}

}  // namespace
}  // namespace test
