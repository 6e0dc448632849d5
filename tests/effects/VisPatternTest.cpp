// The .vis pattern and template kinds: the Lissajou sprites on their curve and their colour ramp (and a
// chain longer than its batch), the plasma pattern and its phases (computed only for a drawn frame), the
// spikes' star (and the counts and spacings that give no star), the plasma's stored tags read back, the
// particle element's emission switch on a played copy, and the mesh object that keeps its box.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "effects/vis/VisEffectLibrary.h"
#include "effects/vis/VisPatternElements.h"
#include "effects/vis/VisTemplateElements.h"
#include "tests/effects/EffectsFixture.h"
#include "tests/effects/ParticleFixture.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

TEST(VisLissajou, DefaultSpritesLieOnTheCurve) {
  CVisLissajouElement element;
  std::vector<CVector3> centres;
  std::vector<uint32_t> colours;
  element.BuildSprites(centres, colours);
  ASSERT_EQ(centres.size(), 30u);
  EXPECT_NEAR(centres[0].x, 0.0f, 1e-5f);
  EXPECT_NEAR(centres[0].y, 10.0f, 1e-5f);
  EXPECT_NEAR(centres[0].z, 0.0f, 1e-5f);
  for (int i : {1, 7, 29}) {
    const float a = 12.0f * static_cast<float>(i) * kDegrees;
    EXPECT_NEAR(centres[i].x, 10.0f * std::sin(a), 1e-4f) << i;
    EXPECT_NEAR(centres[i].y, 10.0f * std::sin(a + 90.0f * kDegrees), 1e-4f) << i;
    EXPECT_NEAR(centres[i].z, 10.0f * std::sin(a), 1e-4f) << i;
  }
  // Without End color every sprite has Begin color (alpha 0.5 x intensity 1).
  const float begin[4] = {1, 1, 1, 0.5f};
  EXPECT_EQ(colours[0], PackVisColor(begin));
  EXPECT_EQ(colours[15], PackVisColor(begin));
  // One second later the X slide of 20 degrees has moved sprite 0 along X only.
  element.elapsedTime = CGameTime::FromSeconds(1.0);
  centres.clear();
  element.BuildSprites(centres, colours);
  EXPECT_NEAR(centres[0].x, 10.0f * std::sin(20.0f * kDegrees), 1e-4f);
  EXPECT_NEAR(centres[0].y, 10.0f, 1e-4f);
  // The box holds the centres under the world matrix (the sprites' size does not count).
  element.primitives.current = 1;
  element.position.current[0] = 5.0f;
  element.Render(Matrix::Identity(), false);
  EXPECT_NEAR(element.boundingBox.min.x, 5.0f + 10.0f * std::sin(20.0f * kDegrees), 1e-4f);
  EXPECT_NEAR(element.boundingBox.max.y, 10.0f, 1e-4f);
}

// More sprites than the batch holds: the first 512 of the chain, coloured as in the whole chain.
TEST(VisLissajou, AChainLongerThanTheBatchGivesTheSpritesThatFit) {
  CVisLissajouElement element;
  element.endColor.enabled = 1;
  element.primitives.current = 1000;
  std::vector<CVector3> centres;
  std::vector<uint32_t> colours;
  element.BuildSprites(centres, colours);
  ASSERT_EQ(centres.size(), static_cast<size_t>(kVisMaxLissajouSprites));
  ASSERT_EQ(colours.size(), centres.size());
  const float quarter[4] = {1, 0.5f, 0.5f, 0.5f};  // f = 2 x 250 / 1000 = 0.5
  EXPECT_EQ(colours[250], PackVisColor(quarter));
  const float a = 12.0f * 511.0f * kDegrees;
  EXPECT_NEAR(centres[511].x, 10.0f * std::sin(a), 1e-3f);
  // The box holds the sprites drawn.
  element.Render(Matrix::Identity(), false);
  EXPECT_TRUE(element.boundingBox.IsValid());
}

TEST(VisLissajou, EndColorRampsUpToTheMiddleSpriteAndBack) {
  CVisLissajouElement element;
  element.endColor.enabled = 1;
  element.primitives.current = 10;
  element.alphaIntensity.current = 0.5f;
  std::vector<CVector3> centres;
  std::vector<uint32_t> colours;
  element.BuildSprites(centres, colours);
  const float begin[4] = {1, 1, 1, 0.25f};
  const float end[4] = {1, 0, 0, 0.25f};
  const float quarter[4] = {1, 0.6f, 0.6f, 0.25f};  // f = 0.4 at sprite 2 and at sprite 8
  EXPECT_EQ(colours[0], PackVisColor(begin));
  EXPECT_EQ(colours[5], PackVisColor(end));
  EXPECT_EQ(colours[2], PackVisColor(quarter));
  EXPECT_EQ(colours[8], PackVisColor(quarter));
}

TEST(VisPlasma, ZeroFrequenciesGiveFullGreyAndThePhasesFollowTheAdds) {
  CVisPlasmaElement element;
  for (CVisFloatParameter& f : element.frequencies) f.current = 0.0f;
  element.GatherPlasmaParameters();
  CPlasmaTexture& plasma = *element.plasma;
  ASSERT_EQ(plasma.pixels.size(), 128u * 128u);
  EXPECT_EQ(plasma.colorScale, 0.25f);
  plasma.Generate(CGameTime::ZERO);
  for (uint32_t word : plasma.pixels) ASSERT_EQ(word, 0xffffffffu);
  // A shift of 2 halves the grey: (4 - 2) x 0.25 x 255 = 127.5, truncated.
  plasma.colorShift = 2.0f;
  plasma.Generate(CGameTime::ZERO);
  EXPECT_EQ(plasma.pixels[777], 0x7f7f7f7fu);
  // add1 and add2 drive the first pair's phases; add3 and add4 the other three pairs'.
  for (int i = 0; i < 8; ++i) element.adds[i].current = static_cast<float>(i + 1);
  element.GatherPlasmaParameters();
  plasma.Generate(CGameTime::FromSeconds(2.0));
  const float phases[8] = {2, 4, 6, 8, 6, 8, 6, 8};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(plasma.phases[i], phases[i]) << i;
  // The default pattern is not flat.
  CVisPlasmaElement plain;
  plain.GatherPlasmaParameters();
  plain.plasma->Generate(CGameTime::ZERO);
  EXPECT_NE(plain.plasma->pixels[0], plain.plasma->pixels[64 * 128 + 64]);
}

// The pattern is computed for a drawn frame only (here no batch takes it, the computing comes first);
// a frame that is not drawn moves the phases on and leaves the pixels.
// (No batch is allocated here: a render asked to draw has no room and computes no pattern either; the
// drawn pattern is the GL tests'.)
TEST(VisPlasma, OnlyADrawnRenderComputesThePatternAndEveryRenderMovesItsPhases) {
  CVisPlasmaElement element;
  element.colorScale.current = 0.0f;
  element.Render(Matrix::Identity(), true);
  EXPECT_EQ(element.plasma->pixels[0], 0u);
  EXPECT_EQ(element.boundingBox.min.x, -10.0f);
  EXPECT_EQ(element.boundingBox.max.z, 10.0f);
  for (CVisFloatParameter& f : element.frequencies) f.current = 0.0f;
  element.colorScale.current = 0.25f;
  element.adds[0].current = 3.0f;
  element.elapsedTime = CGameTime::FromSeconds(2.0);
  element.Render(Matrix::Identity(), false);
  EXPECT_EQ(element.plasma->pixels[0], 0u);
  EXPECT_FLOAT_EQ(element.plasma->phases[0], 6.0f);
  EXPECT_EQ(element.boundingBox.max.x, 10.0f);
  element.elapsedTime = CGameTime::FromSeconds(3.0);
  element.Render(Matrix::Identity(), true);
  EXPECT_EQ(element.plasma->pixels[0], 0u);
  EXPECT_FLOAT_EQ(element.plasma->phases[0], 9.0f);
}

TEST(VisSpikes, DefaultStarHasFourSpikes27DegreesWide) {
  CVisFantasyStarElement element;
  CVisGeometry g;
  ASSERT_EQ(element.BuildGeometry(g), 4);
  ASSERT_EQ(g.positions.size(), 12u);
  EXPECT_EQ(g.indices.size(), 12u);
  for (int k = 0; k < 4; ++k) {
    const CVector3& tip = g.positions[3 * k];
    const CVector3& a2 = g.positions[3 * k + 1];
    const CVector3& a1 = g.positions[3 * k + 2];
    EXPECT_EQ(tip, CVector3(0, 0, 0));
    const float from = std::atan2(a1.x, a1.y) / kDegrees;
    const float to = std::atan2(a2.x, a2.y) / kDegrees;
    float centre = (from + to) * 0.5f;
    float width = to - from;
    if (width < 0.0f) {  // the spike across 180 degrees
      width += 360.0f;
      centre += 180.0f;
    }
    EXPECT_NEAR(std::fmod(centre + 360.0f, 360.0f), 90.0f * k, 1e-3f) << k;
    EXPECT_NEAR(width, 27.0f, 1e-3f) << k;
    EXPECT_NEAR(std::hypot(a1.x, a1.y), 20.0f, 1e-4f);
  }
}

TEST(VisSpikes, CountsAndSpacingsWithoutAStepDrawNothingAndLongStarsStopAtTheBatch) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float spikes;
    float distance;
    int expected;
  } cases[] = {
      {0, 1, 0},   {-3, 1, 0},       {4, 0, 0},       {4, -1, 0}, {nan, 1, 0},  {4, nan, 0},  {inf, 1, 0},
      {4, inf, 0}, {100000, 1, 682}, {4, 1e-9f, 682}, {8, 2, 4},  {4, 0.5f, 8}, {2.5f, 1, 3},
  };
  for (const auto& c : cases) {
    CVisFantasyStarElement element;
    element.spikes.current = c.spikes;
    element.spikeDistance.current = c.distance;
    CVisGeometry g;
    EXPECT_EQ(element.BuildGeometry(g), c.expected) << c.spikes << " " << c.distance;
    EXPECT_EQ(g.positions.size(), 3u * static_cast<size_t>(c.expected));
    // Render returns, keeping its box.
    element.Render(Matrix::Identity(), true);
    EXPECT_EQ(element.boundingBox.max.x, 10.0f);
  }
}

class VisPatternFiles : public test::EffectsFixture {
 protected:
  void TearDown() override {
    gVisEffectLibrary.Clear();
    EffectsFixture::TearDown();
  }
};

TEST_F(VisPatternFiles, PlasmaTagsKeepThePairsTheyStore) {
  std::vector<std::unique_ptr<CVisEffectElement>> written;
  auto* plasma = new CVisPlasmaElement();
  plasma->kind = VISFX_PLASMA;
  for (int i = 0; i < 8; ++i) plasma->frequencies[i].defaultValue = 2.0f + static_cast<float>(i);
  plasma->colorShift.defaultValue = 0.5f;
  written.emplace_back(plasma);
  Put("globals/visefx/.keep", "");
  {
    ChunkSaver saver;
    ASSERT_TRUE(saver.Open(ChunkSaver::MODE_WRITE, "globals\\visefx\\plasma.vis"));
    ASSERT_TRUE(SerializeVisEffectElements(saver, written));
    ASSERT_TRUE(saver.Close());
  }
  ASSERT_TRUE(gVisEffectLibrary.Load("plasma"));
  const auto* read =
      dynamic_cast<const CVisPlasmaElement*>(gVisEffectLibrary.Find("plasma")->elements[0].get());
  ASSERT_NE(read, nullptr);
  // y-prim-freq3 and x-prim-freq4 are not stored and start from their defaults.
  const float expected[8] = {2, 3, 4, 5, 6, 1, 1, 9};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(read->frequencies[i].defaultValue, expected[i]) << i;
  EXPECT_EQ(read->colorShift.defaultValue, 0.5f);
  EXPECT_EQ(read->colorScale.defaultValue, 0.25f);
}

class VisParticle : public test::ParticleFixture {};

TEST_F(VisParticle, APlayedCopyStartsEmittingOnItsFirstUpdate) {
  NewTemplate("Sparks");
  CVisParticleElement library;
  library.kind = VISFX_PARTICLE;
  library.name.SetText("Sparks");
  library.name.Resolve();
  ASSERT_TRUE(library.name.initialised);
  // As read from a file: Generate true is taken as already applied, so the library's own system (the
  // bounds pass) does not start.
  library.lastGenerate = library.generate.defaultValue;
  library.Advance(Seconds(0.5), Seconds(0.5), Matrix::Identity(), true);
  EXPECT_EQ(library.name.system->spawning, 0);
  std::unique_ptr<CVisEffectElement> made(CreateVisEffectElement(VISFX_PARTICLE));
  auto& copy = static_cast<CVisParticleElement&>(*made);
  copy.CopyFrom(library);
  ASSERT_TRUE(copy.name.initialised);
  EXPECT_EQ(copy.name.system->spawning, 0);
  copy.Advance(Seconds(0.25), Seconds(0.25), Matrix::Identity(), false);
  EXPECT_EQ(copy.name.system->spawning, 1);
  EXPECT_EQ(copy.name.system->lastEmitTime, Seconds(0.25));
  // Generate off stops it, on starts it again at the element's time.
  copy.generate.current = 0;
  copy.Update(Matrix::Identity(), false);
  EXPECT_EQ(copy.name.system->spawning, 0);
  copy.generate.current = 1;
  copy.elapsedTime = Seconds(1.0);
  copy.Update(Matrix::Identity(), false);
  EXPECT_EQ(copy.name.system->lastEmitTime, Seconds(1.0));
  // The box is the system's: none before particles, around the emitter once it emitted.
  copy.name.system->SetTime(Seconds(3.0));
  copy.Render(Matrix::Identity(), false);
  EXPECT_FALSE(copy.boundingBox.IsValid());
  // Without a template the element does nothing and keeps its box.
  CVisParticleElement empty;
  empty.Advance(Seconds(1.0), Seconds(1.0), Matrix::Identity(), false);
  empty.Render(Matrix::Identity(), false);
  EXPECT_EQ(empty.boundingBox.max.x, 50.0f);
}

TEST(VisMeshObject, KeepsItsBoxAndForgetsItsAnimationOnStop) {
  CVisMeshObjectElement element;
  element.runningSlot = 3;
  element.Render(Matrix::Identity(), true);
  EXPECT_EQ(element.boundingBox.min.x, -50.0f);
  EXPECT_EQ(element.boundingBox.max.y, 50.0f);
  element.Stop();
  EXPECT_EQ(element.runningSlot, -1);
  EXPECT_STREQ(element.GetParameterName(7), "Start animation");
  EXPECT_EQ(element.GetParameter(7)->type, CVisEffectParameter::TYPE_TRIGGER);
}

}  // namespace
