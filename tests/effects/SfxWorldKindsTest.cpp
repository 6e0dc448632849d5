// The element kinds that act on the world and draw lines: the light's fade, the camera's quake and back
// shock (a real game control), the flash through the current screen's script, the hit mark's bounded
// texture names, the bullet line's travel (and one that cannot travel), the sword line's ring (a full
// ring keeps its band), the fflines' rays and the starter making every kind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/GameControl.h"
#include "core/frame/GameFrame.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsCharacterHooks.h"
#include "effects/SfxBillboardElements.h"
#include "effects/SfxLineElements.h"
#include "effects/SfxWorldElements.h"
#include "math/RuntimeRandom.h"
#include "mesh/MeshData.h"
#include "render/textures/RenderStatistics.h"
#include "script/LuaElement.h"
#include "tests/effects/EffectsFixture.h"

namespace test {
namespace {

class CScreenElement : public CLuaElement {
 public:
  CScreenElement() { SetTag("CScreenElement"); }
};

CScreenElement* gScreen = nullptr;

class SfxWorldKinds : public EffectsFixture {
 protected:
  void SetUp() override {
    EffectsFixture::SetUp();
    RuntimeSrand(1);
    At(10.0);
  }
  void TearDown() override {
    while (!effect_.elements.IsEmpty()) effect_.elements[0]->Remove(&effect_);
    SetEffectsScreenQuery(nullptr);
    EffectsFixture::TearDown();
  }
  template <typename T>
  T* Read(const std::string& text, double duration = kSfxUnlimitedSeconds) {
    auto* element = new T();
    element->Start(4, 10.0, duration);
    element->ReadDescription(&effect_, text.c_str(), nullptr);
    return element;
  }
  static CGameTime Seconds(double s) { return CGameTime::FromSeconds(s); }
  static std::string Global(const char* name) {
    lua_State* L = gLua.GetState();
    lua_getglobal(L, name);
    const char* value = lua_tostring(L, -1);
    std::string text = value ? value : "nil";
    lua_pop(L, 1);
    return text;
  }

  CCombatEffect effect_;
};

TEST_F(SfxWorldKinds, ALightWhoseFadeIsLongerThanItsLifeFadesFromItsStart) {
  auto* light = Read<CSfxLightElement>("life 2 color 256 256 256 fade 0 0 256 10", 5.0);
  EXPECT_FLOAT_EQ(light->fadeStart, 10.0f);
  EXPECT_FLOAT_EQ(light->endSeconds, 12.0f);
  light->Update(&effect_, Seconds(10.0));
  light->Update(&effect_, Seconds(11.0));
  ASSERT_EQ(light->state, 2);
  // Halfway from white to blue.
  EXPECT_NEAR(light->light.currentColour.x, 0.5f, 1e-3f);
  EXPECT_NEAR(light->light.currentColour.z, 1.0f, 1e-3f);
  // A new end moves the fade's start, never before the start.
  light->SetEndTime(30.0);
  EXPECT_FLOAT_EQ(light->fadeStart, 20.0f);
  light->SetEndTime(12.0);
  EXPECT_FLOAT_EQ(light->fadeStart, 10.0f);
}

TEST_F(SfxWorldKinds, QuakeAndShockCameraStartTheGameControlsEffects) {
  CGameControl control;
  const struct CInUse {
    explicit CInUse(CGameControl* c) : saved(gGameControl) { gGameControl = c; }
    ~CInUse() { gGameControl = saved; }
    CGameControl* saved;
  } inUse(&control);
  auto* quake = Read<CSfxQuakeElement>("life 3 xamplitude 0.5 yamplitude 0.25 xfreq 2 yfreq 4");
  EXPECT_EQ(control.QuakeActive, 1);
  EXPECT_FLOAT_EQ(control.QuakeDuration, 3.0f);
  EXPECT_FLOAT_EQ(control.QuakeAmplitudeA, 0.5f);
  EXPECT_FLOAT_EQ(control.QuakeFrequencyB, 4.0f);
  // The quake element ends with the camera's quake, not later.
  EXPECT_EQ(quake->endTime, Seconds(10.0) + CGameTime::FromSeconds(3.0));
  auto* bare = Read<CSfxQuakeElement>("xamplitude 0.1");
  EXPECT_EQ(bare->endTime, Seconds(10.0) + CGameTime::FromSeconds(2.0));  // the default life

  auto* shock = Read<CSfxShockCameraElement>("life 2 amplitude 7 split 1");
  EXPECT_EQ(control.BackShockActive, 1);
  EXPECT_FLOAT_EQ(control.BackShockStrength, 7.0f);
  EXPECT_FLOAT_EQ(control.BackShockPeak, 1.0f);  // the push ramps up over the whole life
  EXPECT_EQ(control.BackShockEnd, Seconds(10.0) + CGameTime::FromSeconds(2.0));
  EXPECT_EQ(shock->endTime, shock->startTime);
}

TEST_F(SfxWorldKinds, AFlashScreenCallsTheCurrentScreensFlashScreen) {
  Run("gLua:RegisterClass('CScreenElement', 'CLuaElement')\n"
      "function CScreenElement:FlashScreen(c, a, s, r) flashed = type(c) .. ',' .. a .. ',' .. s .. ',' .. r "
      "end");
  // Without a current screen nothing is flashed.
  Read<CSfxFlashScreenElement>("color 255 0 0 128 attackTime 0.5");
  Run("seen = tostring(flashed)");
  EXPECT_EQ(Global("seen"), "nil");

  CScreenElement screen;
  gScreen = &screen;
  SetEffectsScreenQuery([]() -> CLuaElement* { return gScreen; });
  auto* flash = Read<CSfxFlashScreenElement>("color 255 0 0 128 attackTime 0.5 sustainTime 1 releaseTime 2");
  EXPECT_EQ(Global("flashed").substr(Global("flashed").find(',')), ",0.5,1,2");
  EXPECT_EQ(flash->endTime, flash->startTime);
  EXPECT_NEAR(flash->colour.x, 255.0f / 256.0f, 1e-6f);
  EXPECT_NEAR(flash->colour.w, 0.5f, 1e-6f);
}

TEST_F(SfxWorldKinds, HitMarkNamesAndCandidatesAreBoundedAndLoggedOnce) {
  const std::string longName(300, 'a');
  std::string text = "size 1 sizeVar 2 texture \"" + longName + "\"";
  for (int i = 0; i < 20; ++i) text += " texture \"t" + std::to_string(i) + ".tga\"";
  NewTexts();
  auto* mark = new CSfxHitMarkElement();
  mark->Start(1, 10.0, 0.05);
  mark->ReadDescription(&effect_, text.c_str(), nullptr, nullptr, -1);
  EXPECT_EQ(Count(NewTexts(), "Hit mark: a texture name longer than 259"), 1);
  // The cut name or one of the first fifteen others was chosen; the size lies in 1..3.
  const std::string chosen = mark->texture;
  EXPECT_TRUE(chosen == longName.substr(0, 259) || (chosen.size() <= 7 && chosen[0] == 't')) << chosen;
  if (chosen[0] == 't') {
    EXPECT_LT(std::stoi(chosen.substr(1)), 15);
  }
  EXPECT_GE(mark->size, 1.0f);
  EXPECT_LE(mark->size, 3.0f);
  EXPECT_EQ(mark->marks, 0);  // no hit object and no terrain: no mark
}

TEST_F(SfxWorldKinds, ABulletLineOf100UnitsAtSpeed20TravelsFiveSeconds) {
  // Where a line's anchor lies without a source: probed with a first line.
  auto* probe = Read<CSfxBulletLineElement>("speed 20");
  const CVector3 start = probe->startPoint;
  effect_.targetPoint = start + CVector3(100.0f, 0.0f, 0.0f);
  auto* line = Read<CSfxBulletLineElement>("speed 20 length 10");
  EXPECT_EQ(line->travelTicks, CGameTime::FromSeconds(5.0).Ticks());
  EXPECT_FLOAT_EQ(line->visibleLength, 0.1f);
  float tail = 0, head = 0;
  ASSERT_TRUE(line->GetStreak(Seconds(12.5), tail, head));
  EXPECT_NEAR(tail, 0.5f, 1e-4f);
  EXPECT_NEAR(head, 0.6f, 1e-4f);
  ASSERT_TRUE(line->GetStreak(Seconds(14.9), tail, head));
  EXPECT_FLOAT_EQ(head, 1.0f);
  EXPECT_FALSE(line->GetStreak(Seconds(15.01), tail, head));
  EXPECT_FALSE(line->GetStreak(Seconds(9.9), tail, head));
}

TEST_F(SfxWorldKinds, ABulletLineThatCannotTravelHasFinishedAtOnce) {
  auto* probe = Read<CSfxBulletLineElement>("");
  for (const char* text : {"speed 0", "speed -3"}) {
    effect_.targetPoint = probe->startPoint + CVector3(50.0f, 0.0f, 0.0f);
    auto* line = Read<CSfxBulletLineElement>(text);
    EXPECT_EQ(line->travelTicks, 0) << text;
    EXPECT_EQ(line->endTime, line->startTime) << text;
    float tail = 0, head = 0;
    EXPECT_FALSE(line->GetStreak(Seconds(10.5), tail, head)) << text;
  }
  effect_.targetPoint = probe->startPoint;  // no length
  auto* still = Read<CSfxBulletLineElement>("speed 20");
  EXPECT_EQ(still->travelTicks, 0);
  EXPECT_EQ(still->endTime, still->startTime);
}

TEST_F(SfxWorldKinds, ASwordLineDrawsNothingBelowTwoSamplesAndAFullRingKeepsItsBand) {
  CMeshData nodes;  // two points from nodes the mesh lacks: both at the anchor
  auto* sword = Read<CSfxSwordLineElement>("life 1000", 2000.0);
  sword->meshNodes = &nodes;
  const int32_t before = gRenderStatistics.primitives;
  At(10.01);
  sword->Render();
  EXPECT_EQ(sword->GetSampleCount(), 1);
  EXPECT_EQ(gRenderStatistics.primitives, before);
  // 250 frames: the ring holds the newest 200 and the band stays.
  for (int frame = 2; frame <= 250; ++frame) {
    At(10.0 + 0.01 * frame);
    sword->Sample(GameFrame().CurrentFrameTime);
  }
  EXPECT_EQ(sword->GetSampleCount(), CSfxSwordLineElement::kRingSize);
  const int32_t drawn = gRenderStatistics.primitives;
  At(12.6);
  sword->Render();
  EXPECT_EQ(gRenderStatistics.primitives - drawn, 2 * CSfxSwordLineElement::kRingSize - 2);
  EXPECT_NEAR(sword->sampleTimes[sword->readIndex], 10.52f, 1e-3f);  // the oldest kept
  // A stop ends it life seconds later.
  sword->Stop(Seconds(20.0));
  EXPECT_EQ(sword->endTime, Seconds(20.0) + CGameTime::FromSeconds(1000.0));
}

TEST_F(SfxWorldKinds, FFLinesKeepAtMostEightRaysTurningNineDegreesASecondAtTheDefaultSpeed) {
  auto* many = Read<CSfxFFLinesElement>("numOfLines 20 life 5");
  EXPECT_EQ(static_cast<int>(many->numberOfLines), 8);
  EXPECT_FLOAT_EQ(many->turnRate, 9.0f);
  EXPECT_NEAR(many->GetLineAngle(3, Seconds(12.0)) - many->GetLineAngle(3, Seconds(10.0)), 18.0f, 1e-3f);
  // The rays are spread with gaps of half to one and a half times the even spacing.
  for (int i = 1; i < 8; ++i) {
    const float gap = many->lineAngles[i] - many->lineAngles[i - 1];
    EXPECT_GE(gap, 0.5f * 45.0f - 1e-3f);
    EXPECT_LE(gap, 1.5f * 45.0f + 1e-3f);
  }
  auto* fast = Read<CSfxFFLinesElement>("rotationSpeed 10");
  EXPECT_FLOAT_EQ(fast->turnRate, 36.0f);
}

TEST_F(SfxWorldKinds, TheStarterMakesEveryKind) {
  const char* text =
      "(light) life 1#(quake) life 1#(fflines) life 1#(billboard) name \"none\"#(bullet-line) speed 5#"
      "(flash-screen)#(shock-camera)#(hit-mark)#(sword-line) life 0.2";
  effect_.StartEffectDescription(SECTION_UNPREFIXED, text, 0, 0.0f, 0.0f, nullptr, -1, nullptr, nullptr);
  std::vector<std::string> kinds;
  for (CSfxElement* element : effect_.elements) {
    if (dynamic_cast<CSfxLightElement*>(element)) kinds.push_back("light");
    if (dynamic_cast<CSfxQuakeElement*>(element)) kinds.push_back("quake");
    if (dynamic_cast<CSfxFFLinesElement*>(element)) kinds.push_back("fflines");
    if (dynamic_cast<CSfxBulletLineElement*>(element)) {
      kinds.push_back("bullet-line");
    } else if (dynamic_cast<CSfxBillboardElement*>(element)) {
      kinds.push_back("billboard");
    }
    if (dynamic_cast<CSfxFlashScreenElement*>(element)) kinds.push_back("flash-screen");
    if (dynamic_cast<CSfxShockCameraElement*>(element)) kinds.push_back("shock-camera");
    if (dynamic_cast<CSfxHitMarkElement*>(element)) kinds.push_back("hit-mark");
    if (dynamic_cast<CSfxSwordLineElement*>(element)) kinds.push_back("sword-line");
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"light", "quake", "fflines", "billboard", "bullet-line",
                                             "flash-screen", "shock-camera", "hit-mark", "sword-line"}));
  // The hit mark lives the starter's 0.05 s; the billboard without its template has none.
  for (CSfxElement* element : effect_.elements) {
    if (auto* mark = dynamic_cast<CSfxHitMarkElement*>(element)) {
      EXPECT_EQ(mark->endTime, mark->startTime + CGameTime::FromSeconds(0.05));
    }
    if (auto* board = dynamic_cast<CSfxBillboardElement*>(element)) {
      EXPECT_EQ(board->hasBillboard, 0);
    }
  }
}

}  // namespace
}  // namespace test
