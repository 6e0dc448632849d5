// The special-effect kinds that play a .vis effect, a particle system, a mesh template, a flare and a
// ring of stars: their readings, random picks (fixed seeds), lives, the particles dying out after a
// stop, the particle line's life scale and spawning time, the .vis copies that animate on their own, the
// preloads that refuse names leaving the effects folder, and the starter making each kind.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "core/storage/ChunkSaver.h"
#include "effects/CombatEffect.h"
#include "effects/EffectDescription.h"
#include "effects/SfxBillboardElements.h"
#include "effects/SfxEfx3dVisElement.h"
#include "effects/SfxFlareElements.h"
#include "effects/SfxLineElements.h"
#include "effects/SfxMeshElement.h"
#include "effects/SfxParticleElement.h"
#include "effects/SfxWorldElements.h"
#include "effects/vis/VisEffectLibrary.h"
#include "effects/vis/VisShapeElements.h"
#include "math/Random.h"
#include "mesh/MeshNode.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimSource.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "tests/effects/ParticleFixture.h"

namespace {

class SfxKinds : public test::ParticleFixture {
 protected:
  void SetUp() override {
    ParticleFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Globals" / "visefx");
    ASSERT_TRUE(fs_.MountDirectory("globals", Path("Globals").c_str()));
    SetRandomSeed(3, 1);
    At(10.0);
  }
  void TearDown() override {
    while (!effect_.elements.IsEmpty()) effect_.elements[0]->Remove(&effect_);
    gVisEffectLibrary.Clear();
    ParticleFixture::TearDown();
  }
  template <typename T>
  T* Read(const std::string& text, double start = 10.0) {
    auto* element = new T();
    element->Start(1, start, kSfxUnlimitedSeconds);
    element->ReadDescription(&effect_, text.c_str(), nullptr);
    return element;
  }
  // Writes a .vis effect of the elements into the library's folder and loads it.
  void MakeEffect(const char* name, std::vector<std::unique_ptr<CVisEffectElement>> elements) {
    {
      ChunkSaver saver;
      ASSERT_TRUE(
          saver.Open(ChunkSaver::MODE_WRITE, (std::string("globals\\visefx\\") + name + ".vis").c_str()));
      ASSERT_TRUE(SerializeVisEffectElements(saver, elements));
      ASSERT_TRUE(saver.Close());
    }
    ASSERT_TRUE(gVisEffectLibrary.Load(name));
  }
  // A square whose size scale follows the seconds of the effect (linear keys 0 -> 0, 10 -> 10).
  static std::unique_ptr<CVisEffectElement> GrowingSquare() {
    auto square = std::make_unique<CVisRectangleElement>();
    square->kind = VISFX_RECTANGLE;
    square->sizeScale.control = CVisEffectParameter::CONTROL_ENVELOPE;
    for (float t : {0.0f, 10.0f}) {
      CVisEnvelopeKey key;
      key.time = t;
      key.value = t;
      square->sizeScale.Envelope(0).keys.push_back(key);
    }
    return square;
  }
  std::vector<std::string> NewTexts() {
    console_->Flush();
    std::vector<std::string> lines;
    for (int i = seen_; i < console_->GetLineCount(); ++i) lines.push_back(console_->GetLine(i));
    seen_ = console_->GetLineCount();
    return lines;
  }
  static int Count(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  CMeshTemplate& NewMesh(const char* name) {
    auto* mesh = dynamic_cast<CMeshTemplate*>(Manager().RegisterTemplate(TYPE_MESH, name, nullptr));
    EXPECT_NE(mesh, nullptr);
    mesh->SetLoaded(true);  // no file to read: kept as made
    return *mesh;
  }

  CCombatEffect effect_;
  int seen_ = 0;
};

// ---- efx3dvis

TEST_F(SfxKinds, Efx3dVisPlaysEachOfItsNamesAboutEquallyOften) {
  // "one" has one element, "two" two: the copies tell which was played.
  for (const size_t count : {1u, 2u}) {
    std::vector<std::unique_ptr<CVisEffectElement>> elements;
    for (size_t i = 0; i < count; ++i) elements.push_back(GrowingSquare());
    MakeEffect(count == 1 ? "one" : "two", std::move(elements));
  }
  const CVisEffect* one = gVisEffectLibrary.Find("one");
  std::map<size_t, int> played;
  for (int i = 0; i < 400; ++i) {
    auto* element = Read<CSfxEfx3dVisElement>("name \"one\" name \"two\"");
    played[element->elements.size()]++;
    // The copies are the element's own, not the library's.
    for (const auto& copy : element->elements) EXPECT_EQ(copy->owner, element);
    if (element->elements.size() == 1) EXPECT_NE(element->elements[0].get(), one->elements[0].get());
    element->Remove(&effect_);
  }
  EXPECT_GT(played[1], 160);
  EXPECT_GT(played[2], 160);
  EXPECT_EQ(played[1] + played[2], 400);
}

TEST_F(SfxKinds, Efx3dVisMissingEffectsAndEmptyBoxes) {
  MakeEffect("empty", {});
  NewTexts();
  const struct {
    const char* text;
    int undefined;
  } cases[] = {{"name \"nope\"", 1}, {"", 1}, {"name \"empty\"", 0}};
  for (const auto& c : cases) {
    auto* element = Read<CSfxEfx3dVisElement>(c.text);
    const auto lines = NewTexts();
    EXPECT_EQ(Count(lines, "Undefined efx3d visualization played"), c.undefined) << c.text;
    EXPECT_TRUE(element->elements.empty());
    // No box from the library: the unit box around the anchor.
    EXPECT_EQ(element->localBox.min.x, -1.0f) << c.text;
    EXPECT_EQ(element->localBox.max.z, 1.0f) << c.text;
    EXPECT_EQ(element->box.max.y, 1.0f);
    EXPECT_EQ(element->boxValid, 1);
    element->Remove(&effect_);
  }
  Read<CSfxEfx3dVisElement>("name \"nope\"");
  EXPECT_EQ(Count(NewTexts(), "Undefined efx3d visualization played: nope"), 1);
}

TEST_F(SfxKinds, Efx3dVisCopiesAnimateIndependentlyFromTheirStart) {
  std::vector<std::unique_ptr<CVisEffectElement>> elements;
  elements.push_back(GrowingSquare());
  MakeEffect("grow", std::move(elements));
  const float libraryScale =
      static_cast<CVisRectangleElement&>(*gVisEffectLibrary.Find("grow")->elements[0]).sizeScale.current;
  auto* first = Read<CSfxEfx3dVisElement>("name \"grow\"", 10.0);
  auto* second = Read<CSfxEfx3dVisElement>("name \"grow\" delay 0.5", 10.0);
  const auto scaleOf = [](CSfxEfx3dVisElement* e) {
    return static_cast<CVisRectangleElement&>(*e->elements[0]).sizeScale.current;
  };
  for (double t : {10.0, 10.25, 10.5, 11.0}) {
    first->Update(&effect_, Seconds(t));
    second->Update(&effect_, Seconds(t));
  }
  // The first is 1 s into its effect; the second started 0.5 s late and its effect time began at 0.
  EXPECT_NEAR(scaleOf(first), 1.0f, 1e-4f);
  EXPECT_NEAR(scaleOf(second), 0.5f, 1e-4f);
  EXPECT_NEAR(second->elements[0]->elapsedTime.Seconds(), 0.5, 1e-6);
  // The library's own element did not move.
  EXPECT_EQ(
      static_cast<CVisRectangleElement&>(*gVisEffectLibrary.Find("grow")->elements[0]).sizeScale.current,
      libraryScale);
  // "life" ends the element that long after its start.
  auto* brief = Read<CSfxEfx3dVisElement>("name \"grow\" life 2", 10.0);
  EXPECT_EQ(brief->endTime, Seconds(12.0));
}

TEST_F(SfxKinds, Efx3dVisReportsItsDrawingWhenAsked) {
  std::vector<std::unique_ptr<CVisEffectElement>> elements;
  elements.push_back(GrowingSquare());
  MakeEffect("grow", std::move(elements));
  CGameDebugFeel debug(0, nullptr);
  CGameDebugFeel* saved = gGameDebugFeel;
  gGameDebugFeel = &debug;
  std::snprintf(effect_.name, sizeof effect_.name, "%s", "Shot");
  effect_.targetPoint = CVector3(1, 2, 3);
  auto* element = Read<CSfxEfx3dVisElement>("name \"grow\" useTargetP true");
  element->Update(&effect_, Seconds(10.0));
  NewTexts();
  for (int32_t report : {0, 1}) {
    debug.Report_efx3d_rendering = report;
    element->Render();
    EXPECT_EQ(Count(NewTexts(), "10.000000: fx Shot  SFXM_TARGETP = [1.00 2.00 3.00][0.00 0.00 0.00]"),
              report);
  }
  gGameDebugFeel = saved;
}

TEST_F(SfxKinds, Efx3dVisPreloadRefusesNamesOutsideTheEffectsFolder) {
  std::vector<std::unique_ptr<CVisEffectElement>> elements;
  elements.push_back(GrowingSquare());
  MakeEffect("inside", std::move(elements));
  gVisEffectLibrary.Clear();
  // A canary effect one folder up.
  std::filesystem::copy_file(dir_ / "Globals" / "visefx" / "inside.vis", dir_ / "Globals" / "outside.vis");
  NewTexts();
  PreloadEfx3dVisDescription("name \"..\\outside\" name \"visefx/inside\" name \"c:x\" name \"inside\"");
  EXPECT_EQ(Count(NewTexts(), "Refused efx3d visualization name"), 3);
  EXPECT_EQ(gVisEffectLibrary.GetCount(), 1);
  EXPECT_NE(gVisEffectLibrary.Find("inside"), nullptr);
  EXPECT_EQ(gVisEffectLibrary.Find("..\\outside"), nullptr);
  // The library refuses such names itself (a script's load).
  EXPECT_FALSE(gVisEffectLibrary.Load("..\\outside"));
  EXPECT_FALSE(gVisEffectLibrary.Load("/tmp/outside"));
  EXPECT_EQ(Count(NewTexts(), "Refused efx3d visualization name"), 2);
  EXPECT_EQ(gVisEffectLibrary.GetCount(), 1);
  // Through the description preload as well.
  gVisEffectLibrary.Clear();
  PreloadEffectDescription("AT(efx3dvis) name \"inside\"#HT(efx3dvis) name \"..\\outside\"");
  EXPECT_EQ(gVisEffectLibrary.GetCount(), 1);
}

// ---- particle and particle-line

TEST_F(SfxKinds, AStoppedParticleElementEmitsNoMoreAndEndsOneLifeTimeLater) {
  CParticleSystemTemplate& sparks = NewTemplate("Sparks");
  sparks.Life_time = 2.0f;
  sparks.Spawning_rate = 20.0f;
  At(10.0);
  auto* element = Read<CSfxParticleElement>("name \"Sparks\"");
  ASSERT_EQ(element->tmpl, &sparks);
  EXPECT_EQ(element->system.spawning, 1);
  element->Update(&effect_, Seconds(10.0));
  ASSERT_EQ(element->state, 2);
  for (double t : {10.5, 11.0}) {
    element->Update(&effect_, Seconds(t));
    element->system.Advance(Matrix::Identity());
  }
  const int32_t emitted = element->system.GetParticleCount();
  EXPECT_GT(emitted, 10);
  element->Stop(Seconds(11.0));
  EXPECT_EQ(element->endTime, Seconds(13.0));
  element->Update(&effect_, Seconds(11.05));
  EXPECT_EQ(element->system.spawning, 0);
  const int32_t head = element->system.head;
  element->Update(&effect_, Seconds(12.0));
  element->system.Advance(Matrix::Identity());
  EXPECT_EQ(element->system.head, head);
  EXPECT_EQ(element->state, 2);
  element->Update(&effect_, Seconds(13.0));
  EXPECT_EQ(element->state, 3);
  // "life" is the emission time on top of the particles' life time.
  auto* timed = Read<CSfxParticleElement>("name \"Sparks\" life 1");
  EXPECT_EQ(timed->endTime, Seconds(13.0));
  // A missing template: no system, nothing logged, its time runs.
  NewTexts();
  auto* none = Read<CSfxParticleElement>("name \"Nothing\" life 1");
  EXPECT_EQ(none->tmpl, nullptr);
  EXPECT_TRUE(NewTexts().empty());
}

TEST_F(SfxKinds, AParticleElementEmitsAtItsAnchor) {
  NewTemplate("Sparks");
  effect_.targetPoint = CVector3(100, 0, 0);
  // A source that is no character: "scaleToCharBB" leaves the system unscaled.
  effect_.sourceObject = NewObject(NewTemplate("Dust"));
  auto* element =
      Read<CSfxParticleElement>("name \"Sparks\" useTargetP true posvec 0 5 0 scaleToCharBB true");
  EXPECT_EQ(element->scale.x, 1.0f);
  element->Update(&effect_, Seconds(10.0));
  element->Update(&effect_, Seconds(10.5));
  element->Render();
  // The emitter: the anchor (moved by the offset) and the offset once more in the element's own matrix.
  const Matrix& emitter = element->system.prevEmitterMatrix;
  EXPECT_EQ(CVector3(emitter.m[3][0], emitter.m[3][1], emitter.m[3][2]), CVector3(100, 10, 0));
  EXPECT_EQ(emitter.m[0][0], 1.0f);
  EXPECT_GT(element->system.GetParticleCount(), 0);
  effect_.sourceObject = nullptr;
}

TEST_F(SfxKinds, ParticleLinesScaleTheirLifeByTheirLength) {
  NewTemplate("Trail");
  const struct {
    float targetX;
    const char* extra;
    float scale;
  } cases[] = {{100.0f, "", 0.5f},
               {400.0f, "", 1.0f},
               {50.0f, " original-length 100", 0.5f},
               {50.0f, " original-length 0", 1.0f},
               {0.0f, "", 0.0f}};
  for (const auto& c : cases) {
    effect_.targetPoint = CVector3(c.targetX, 0, 0);
    auto* line = Read<CSfxParticleLineElement>(std::string("name \"Trail\"") + c.extra);
    EXPECT_FLOAT_EQ(line->system.lifeTimeScale, c.scale) << c.targetX << c.extra;
    // No start displacement: the line starts exactly at the anchor.
    EXPECT_EQ(line->startPoint, CVector3(0, 0, 0));
    EXPECT_EQ(line->box.max.x, c.targetX);
    EXPECT_EQ(line->boxValid, 1);
    line->Remove(&effect_);
  }
  // The displacements move both ends within their range; "delay" goes to the common delay.
  effect_.targetPoint = CVector3(100, 0, 0);
  auto* moved = Read<CSfxParticleLineElement>(
      "name \"Trail\" random-start-displacement 5 random-target-displacement 3 delay 0.25");
  EXPECT_LE(std::fabs(moved->startPoint.y), 5.0f);
  EXPECT_NE(moved->startPoint, CVector3(0, 0, 0));
  EXPECT_LE(std::fabs(moved->endPoint.x - 100.0f), 3.0f);
  EXPECT_EQ(moved->lineDelay, 0.0f);
  EXPECT_EQ(moved->delay, 0.25f);
}

TEST_F(SfxKinds, ALineStopsEmittingAfterItsSpawningTime) {
  NewTemplate("Trail");
  effect_.targetPoint = CVector3(100, 0, 0);
  auto* line = Read<CSfxParticleLineElement>("name \"Trail\" spawning-time 0.2");
  const struct {
    double t;
    uint8_t spawning;
  } steps[] = {{10.0, 1}, {10.1, 1}, {10.2, 1}, {10.25, 0}};
  for (const auto& s : steps) {
    line->Update(&effect_, Seconds(s.t));
    EXPECT_EQ(line->system.spawning, s.spawning) << s.t;
  }
}

// ---- mesh

TEST_F(SfxKinds, AMeshElementPicksEachOfItsNamesAboutAThird) {
  for (const char* name : {"m0", "m1", "m2"}) NewMesh(name);
  std::map<std::string, int> counts;
  for (int i = 0; i < 600; ++i) {
    auto* element = Read<CSfxMeshElement>("name \"m0\" name \"m1\" name \"m2\"");
    ASSERT_NE(element->meshTemplate, nullptr);
    ASSERT_NE(element->pose, nullptr);
    counts[element->meshTemplate->Name]++;
    element->Remove(&effect_);
  }
  for (const char* name : {"m0", "m1", "m2"}) {
    EXPECT_GT(counts[name], 150) << name;
    EXPECT_LT(counts[name], 250) << name;
  }
}

TEST_F(SfxKinds, AMeshElementKeepsSixteenNamesOfItsLength) {
  NewMesh("m0");
  NewMesh("m1");
  std::string text;
  for (int i = 0; i < 16; ++i) text += "name \"m0\" ";
  text += "name \"m1\" name \"" + std::string(300, 'x') + "\"";
  NewTexts();
  for (int i = 0; i < 50; ++i) {
    auto* element = Read<CSfxMeshElement>(text);
    ASSERT_NE(element->meshTemplate, nullptr);
    EXPECT_STREQ(element->meshTemplate->Name, "m0");
    element->Remove(&effect_);
  }
  EXPECT_EQ(Count(NewTexts(), "Mesh visualization keeps 16 names"), 50);
  Read<CSfxMeshElement>("name \"nope\"");
  EXPECT_EQ(Count(NewTexts(), "Warning! Couldn't make mesh visualization based on template 'nope'"), 1);
}

TEST_F(SfxKinds, MeshAnimationsLoopOrHoldAndLifeEndsTheElement) {
  CMeshTemplate& mesh = NewMesh("m0");
  auto slot = std::make_unique<CAnimationSlot>(0);
  slot->Name = "swing";
  slot->Time = 2.0f;
  ASSERT_TRUE(mesh.SetAnimationSlot(0, std::move(slot)));
  const struct {
    const char* loop;
    double at;
    float phase;
  } cases[] = {{"false", 1.0, 0.5f}, {"false", 3.0, 1.0f}, {"true", 3.0, 0.5f}, {"true", 1.5, 0.75f}};
  for (const auto& c : cases) {
    auto* element = Read<CSfxMeshElement>(std::string("name \"m0\" anim \"swing\" anim-loop ") + c.loop);
    EXPECT_EQ(element->animationSlot, 0);
    EXPECT_FLOAT_EQ(element->AnimationPhase(Seconds(10.0 + c.at)), c.phase) << c.loop << " " << c.at;
    element->Remove(&effect_);
  }
  // The pose follows the slot's animation: one node moved 0 -> 4 units along x over the set's 2 s.
  CAnimationSet set;
  set.state = CAnimationSet::STATE_BINARY;
  set.duration = 2.0f;
  auto* channel = new CKeyedAnimSource("Hips", 0);
  channel->SetTrack(CKeyedAnimSource::TRANSX, {{0, 0}, {4, 2}}, 0, 0);
  set.AddChannel(channel);
  mesh.GetMesh().nodes.emplace_back();
  mesh.GetMesh().nodes.back().SetName("Hips");
  mesh.GetAnimationSlot(0)->GetAnimationSetRef() = &set;
  const struct {
    const char* loop;
    double at;
    float x;
  } poses[] = {{"false", 1.0, 2.0f}, {"false", 3.0, 4.0f}, {"true", 3.0, 2.0f}};
  for (const auto& c : poses) {
    auto* element = Read<CSfxMeshElement>(std::string("name \"m0\" anim \"swing\" anim-loop ") + c.loop);
    ASSERT_NE(element->pose, nullptr);
    ASSERT_EQ(element->pose->GetNodeCount(), 1);
    ASSERT_TRUE(element->EvaluatePose(Seconds(10.0 + c.at)));
    EXPECT_NEAR(element->pose->GetTransform(0).translation.x, c.x, 1e-4f) << c.loop << " " << c.at;
    element->Remove(&effect_);
  }
  mesh.GetAnimationSlot(0)->GetAnimationSetRef() = nullptr;
  mesh.GetMesh().ClearAnimationSources(3);
  // "life" 0.5 ends it half a second after its start; the delay moves the start.
  auto* element = Read<CSfxMeshElement>("name \"m0\" life 0.5 delay 0.25");
  const struct {
    double t;
    int32_t state;
  } steps[] = {{10.0, 1}, {10.3, 2}, {10.7, 2}, {10.75, 3}};
  for (const auto& s : steps) {
    element->Update(&effect_, Seconds(s.t));
    EXPECT_EQ(element->state, s.state) << s.t;
  }
  // The target's own mesh wins; without a target the names stay.
  CBaseObject* target = NewObject(NewTemplate("Dust"));
  effect_.targetObject = target;
  auto* own = Read<CSfxMeshElement>("name \"m0\" useTargetMesh true");
  EXPECT_EQ(own->meshTemplate, nullptr);  // a particle template is no mesh: ignored
  effect_.targetObject = nullptr;
  auto* listed = Read<CSfxMeshElement>("name \"m0\" useTargetMesh true");
  EXPECT_EQ(listed->meshTemplate, &mesh);
  // The rotation turns the mesh in the anchor's frame: 90 degrees about Y sends X to -Z.
  auto* turned = Read<CSfxMeshElement>("name \"m0\" rotation 0 90 0");
  turned->ComputeWorldMatrix();
  EXPECT_NEAR(turned->worldMatrix.m[0][2], -1.0f, 1e-6f);
  EXPECT_NEAR(turned->worldMatrix.m[0][0], 0.0f, 1e-6f);
}

// ---- flare and knock-stars

TEST_F(SfxKinds, AFlareWithDestroyOnAttackEndsWhenTheAttackBegins) {
  const struct {
    const char* text;
    bool ends;
  } cases[] = {{"destonAT 1", true}, {"destonAT 0", false}, {"", false}};
  for (const auto& c : cases) {
    auto* flare = Read<CSfxFlareElement>(c.text);
    const CGameTime end = flare->endTime;
    flare->OnAttack(Seconds(11.0));
    EXPECT_EQ(flare->endTime, c.ends ? Seconds(11.0) : end) << c.text;
    flare->Remove(&effect_);
  }
  auto* flare = Read<CSfxFlareElement>("color 128 64 0 life 2 size 5 animate 1 sizeInAnim 0.5");
  EXPECT_FLOAT_EQ(flare->color[0], 0.5f);
  EXPECT_FLOAT_EQ(flare->color[3], 1.0f / 256.0f);
  EXPECT_EQ(flare->endTime, Seconds(12.0));
  EXPECT_EQ(flare->size, 5.0f);
  flare->Update(&effect_, Seconds(10.0));
  At(10.3);
  flare->Render();
  EXPECT_EQ(flare->frame, 4);
  EXPECT_EQ(flare->sizeInAnimation, 0.5f);
  EXPECT_FLOAT_EQ(flare->GetDrawnSize(0.3f), 3.0f);  // grown to 0.3 / 0.5 of its size
  At(11.0);
  flare->Render();
  EXPECT_EQ(flare->frame, 7);
  EXPECT_EQ(flare->sizeInAnimation, 0.0f);
  EXPECT_FLOAT_EQ(flare->GetDrawnSize(0.3f), 5.0f);
}

TEST_F(SfxKinds, KnockStarsReadTheirRingAndLiveTheirDescriptionsTime) {
  auto* stars = new CSfxKnockStarsElement();
  stars->Start(1, 10.0, 3.0);
  stars->ReadDescription(
      &effect_, "numOfStars 6.7 starScale 1 scale 2 3 0 posvec 0 1 0 rotation 90 color 256 0 0 128", nullptr);
  EXPECT_EQ(stars->endTime, Seconds(13.0));  // no "life": the duration it was given
  EXPECT_EQ(stars->numberOfStars, 6);
  EXPECT_EQ(stars->starStartScale, 1.0f);
  EXPECT_EQ(stars->scale.x, 2.0f);
  EXPECT_EQ(stars->scale.z, 0.0f);
  EXPECT_EQ(stars->starOffset.y, 0.0f);  // "posvec" is the common offset alone
  EXPECT_EQ(stars->positionOffset.y, 1.0f);
  EXPECT_EQ(stars->turnSpeed, 90.0f);
  EXPECT_FLOAT_EQ(stars->color[3], 0.5f);
  // Its drawing turns the ring by the frame step even when nothing can be drawn; a count below 1 has no
  // star, one above 360 one star a degree.
  const struct {
    int32_t count;
    size_t stars;
  } counts[] = {{0, 0}, {-4, 0}, {100000, 360}, {6, 6}, {7, 8}};
  for (const auto& c : counts) {
    stars->numberOfStars = c.count;
    stars->Update(&effect_, Seconds(10.0));
    stars->Update(&effect_, Seconds(10.5));
    std::vector<CSfxKnockStarsElement::CStar> ring;
    stars->GetStars(ring);
    EXPECT_EQ(ring.size(), c.stars) << c.count;
    const float before = stars->turn;
    stars->Render();
    EXPECT_FLOAT_EQ(stars->turn, before - 45.0f) << c.count;
    stars->state = 1;
    stars->startTime = Seconds(10.0);
  }
}

// "posvec" moves the ring once: stars on the target point 20 units up with "posvec 0 14 0" circle at 34.
TEST_F(SfxKinds, KnockStarsCircleTheirAnchorMovedOnceByTheirOffset) {
  effect_.targetPoint = CVector3(5, 20, -3);
  auto* stars = Read<CSfxKnockStarsElement>("useTargetP true numOfStars 4 posvec 0 14 0");
  std::vector<CSfxKnockStarsElement::CStar> ring;
  stars->GetStars(ring);
  ASSERT_EQ(ring.size(), 4u);
  for (const auto& star : ring) {
    EXPECT_NEAR(star.centre.y, 34.0f, 1e-4f);
    EXPECT_NEAR(std::hypot(star.centre.x - 5.0f, star.centre.z + 3.0f), 2.0f, 1e-4f);
  }
}

// A life beyond what the tick count holds ends at the end of time: the element plays for ever instead of
// wrapping round to an end before its start.
TEST_F(SfxKinds, ALifeBeyondTheClocksRangePlaysForEver) {
  NewTemplate("Sparks");
  NewMesh("m0");
  const auto check = [&](CSfxElement* element, const char* kind) {
    EXPECT_EQ(element->endTime, CGameTime::MAX_TIME) << kind;
    element->Update(&effect_, Seconds(10.0));
    element->Update(&effect_, Seconds(1e9));
    EXPECT_EQ(element->state, 2) << kind;
  };
  check(Read<CSfxFlareElement>("life 1e30"), "flare");
  check(Read<CSfxKnockStarsElement>("life 1e30"), "knock-stars");
  check(Read<CSfxMeshElement>("name \"m0\" life 1e30"), "mesh");
  check(Read<CSfxParticleElement>("name \"Sparks\" life 1e30"), "particle");
  check(Read<CSfxEfx3dVisElement>("name \"none\" life 1e30"), "efx3dvis");
  check(Read<CSfxBillboardElement>("life 1e30"), "billboard");
  check(Read<CSfxSwordLineElement>("life 1e30"), "sword-line");
  check(Read<CSfxFFLinesElement>("life 1e30"), "fflines");
  check(Read<CSfxLightElement>("life 1e30"), "light");
  check(Read<CSfxQuakeElement>("life 1e30"), "quake");
  // A delay of any length keeps the element waiting, never wraps its times round.
  CSfxFlareElement* late = Read<CSfxFlareElement>("life 1e30 delay 1e30");
  late->Update(&effect_, Seconds(1e9));
  EXPECT_EQ(late->state, 1);
  EXPECT_EQ(late->endTime, CGameTime::MAX_TIME);
}

// ---- the starter

TEST_F(SfxKinds, TheStarterMakesEachKindWithAnUnlimitedDuration) {
  NewTemplate("Sparks");
  NewMesh("m0");
  const char* text =
      "AT(mesh) name \"m0\"#AT(flare) life 1#AT(particle) name \"Sparks\"#AT(particle-line) name "
      "\"Sparks\"#AT(knock-stars)#AT(efx3dvis) name \"nope\"";
  ASSERT_TRUE(effect_.StartEffectDescription(SECTION_ATTACK, text, 0, 0, 0, nullptr, -1, nullptr, nullptr));
  ASSERT_EQ(effect_.elements.Count(), 6);
  EXPECT_NE(dynamic_cast<CSfxMeshElement*>(effect_.elements[0]), nullptr);
  EXPECT_NE(dynamic_cast<CSfxFlareElement*>(effect_.elements[1]), nullptr);
  EXPECT_NE(dynamic_cast<CSfxParticleElement*>(effect_.elements[2]), nullptr);
  EXPECT_NE(dynamic_cast<CSfxParticleLineElement*>(effect_.elements[3]), nullptr);
  EXPECT_NE(dynamic_cast<CSfxKnockStarsElement*>(effect_.elements[4]), nullptr);
  EXPECT_NE(dynamic_cast<CSfxEfx3dVisElement*>(effect_.elements[5]), nullptr);
  EXPECT_EQ(effect_.elements[0]->endTime, CGameTime(SecondsToTicks(kSfxUnlimitedSeconds)));
  EXPECT_EQ(effect_.elements[1]->endTime, Seconds(11.0));
  EXPECT_EQ(effect_.elements[4]->endTime, CGameTime(SecondsToTicks(kSfxUnlimitedSeconds)));
}

}  // namespace
