// The element base: its value readers, the common attributes, its timing with a delay and an end
// event, and where its anchors place it.

#include <gtest/gtest.h>

#include <string>

#include "effects/CombatEffect.h"
#include "effects/SfxElement.h"
#include "tests/effects/EffectsFixture.h"

namespace {

using test::EffectsFixture;

TEST(SfxTokens, ReadersTakeTheirValuesAndDefaults) {
  const struct {
    const char* text;
    bool value;
  } bools[] = {{"true", true}, {"FALSE", false}, {"1", true}, {"1.0", true},
               {"2", false},   {"yes", false},   {"", false}, {"0", false}};
  for (const auto& c : bools) {
    CSfxTokens tokens(c.text);
    EXPECT_EQ(tokens.ParseBoolAttribute(), c.value) << c.text;
  }
  CSfxTokens numbers("  -2.5e1, 7.9=x 1e999 12");
  EXPECT_FLOAT_EQ(numbers.ParseFloatAttribute(), -25.0f);
  EXPECT_EQ(numbers.ParseIntAttribute(), 7);
  EXPECT_FLOAT_EQ(numbers.ParseFloatAttribute(), 0.0f);  // not a number
  EXPECT_FLOAT_EQ(numbers.ParseFloatAttribute(), 0.0f);  // not finite: logged, 0
  EXPECT_FLOAT_EQ(numbers.ParseFloatAttribute(), 12.0f);
  EXPECT_FLOAT_EQ(numbers.ParseFloatAttribute(), 0.0f);  // the text ended
  // Hexadecimal and named numbers are not decimal text.
  EXPECT_EQ(CSfxTokens::ReadDecimal("0x10"), 0.0);
  EXPECT_EQ(CSfxTokens::ReadDecimal("inf"), 0.0);
  EXPECT_EQ(CSfxTokens::ReadDecimal(".5x"), 0.5);

  CSfxTokens vector("1 2");
  const CVector3 v = vector.ParseVectorAttribute();
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(v.z, 0.0f);
  CSfxTokens colour("128 64 32");
  const Vector c = colour.ParseColorAttribute(false, true);
  EXPECT_FLOAT_EQ(c.x, 0.5f);
  EXPECT_FLOAT_EQ(c.w, 1.0f / 256.0f);  // the a = 1 is scaled too

  CSfxTokens quoted("key=\"a b.wav\" rest \"unclosed");
  char token[16];
  ASSERT_TRUE(quoted.Next(token, sizeof token));
  char text[8];
  quoted.ParseQuotedAttribute(text, sizeof text);
  EXPECT_STREQ(text, "a b.wav");
  ASSERT_TRUE(quoted.Next(token, sizeof token));
  EXPECT_STREQ(token, "rest");
  quoted.ParseQuotedAttribute(text, sizeof text);
  EXPECT_STREQ(text, "unclose");  // cut to the buffer
  EXPECT_FALSE(quoted.Next(token, sizeof token));
}

class Element : public EffectsFixture {
 protected:
  void TearDown() override {
    while (!effect_.elements.IsEmpty()) effect_.elements[0]->Remove(&effect_);
    EffectsFixture::TearDown();
  }
  // A new element attached to the effect that read the common attributes of the text.
  CSfxElement* Read(const char* text, CSfxCommonElement* common = nullptr) {
    auto* element = new CSfxElement();
    element->Attach(&effect_, common);
    CSfxTokens tokens(text);
    char token[64];
    while (tokens.Next(token, sizeof token))
      EXPECT_TRUE(element->ReadCommonAttribute(token, tokens)) << token;
    return element;
  }
  static CVector3 Where(const Matrix& m) { return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

  CCombatEffect effect_;
};

TEST_F(Element, ADelayedElementRunsLateAndKeepsItsDuration) {
  CSfxElement* element = Read("delay 0.5");
  element->Start(1, 100.0, 2.0);
  EXPECT_EQ(element->abortWithAttack, 0);
  const struct {
    double at;
    int32_t state;
  } steps[] = {{100.0, 1}, {100.49, 1}, {100.5, 2}, {102.4, 2}, {102.5, 3}};
  for (const auto& s : steps) {
    element->Update(&effect_, CGameTime::FromSeconds(s.at));
    EXPECT_EQ(element->state, s.state) << s.at;
  }
  // Unlimited: only a stop ends it; codes above 3 abort with an attack.
  CSfxElement* endless = Read("");
  endless->Start(5, 100.0, kSfxUnlimitedSeconds);
  EXPECT_EQ(endless->abortWithAttack, 1);
  endless->Update(&effect_, CGameTime::FromSeconds(100.0));
  endless->Update(&effect_, CGameTime::FromSeconds(1.0e8));
  EXPECT_EQ(endless->state, 2);
  endless->Stop(CGameTime::FromSeconds(1.0e8));
  endless->Update(&effect_, CGameTime::FromSeconds(1.0e8));
  EXPECT_EQ(endless->state, 3);
}

TEST_F(Element, OnlyItsEndEventEndsIt) {
  CSfxElement* element = Read("endEvent \"boom\"");
  EXPECT_EQ(element->endEvent, gStringPool.FindOrAdd("BOOM"));
  EXPECT_EQ(Count(NewTexts(), "EndEvent code: BOOM"), 1);
  element->Start(1, 100.0, kSfxUnlimitedSeconds);
  const CGameTime before = element->endTime;
  element->OnEvent(CGameTime::FromSeconds(101.0), gStringPool.FindOrAdd("OTHER"));
  EXPECT_EQ(element->endTime, before);
  element->OnEvent(CGameTime::FromSeconds(101.0), gStringPool.FindOrAdd("BOOM"));
  EXPECT_EQ(element->endTime, CGameTime::FromSeconds(101.0));
  // An empty name keeps "NONE".
  EXPECT_EQ(Read("endEvent \"\"")->endEvent, EventNone);
}

TEST_F(Element, AnAnchorKeywordNeedsATrueValue) {
  const struct {
    const char* text;
    int32_t anchor;
  } cases[] = {{"useEyeL false", SFXM_NONE},
               {"useEyeL 2", SFXM_NONE},
               {"useEyeL 1", SFXM_EYE_L},
               {"useEyeL", SFXM_NONE},
               {"USEHITU true", SFXM_HIT_U},
               {"useMouth 1", SFXM_JAWSUP},
               {"useBBYMin 1 useObjPos 0", SFXM_BBYMIN}};
  for (const auto& c : cases) EXPECT_EQ(Read(c.text)->anchor, c.anchor) << c.text;
  // Keys that are no common ones are left to the kind.
  auto* element = new CSfxElement();
  element->Attach(&effect_, nullptr);
  CSfxTokens tokens("1");
  EXPECT_FALSE(element->ReadCommonAttribute("wave", tokens));
  EXPECT_FALSE(element->ReadCommonAttribute("useBoneMount", tokens));  // no mesh source
}

TEST_F(Element, AnchorsPlaceTheElement) {
  CBaseObject* source = Make("Source");
  source->SetPosition(10.0f, 0.0f, 0.0f);
  source->UpdateLocation(true, true);
  CBaseObject* target = Make("Target");
  target->SetPosition(0.0f, 0.0f, 30.0f);
  target->UpdateLocation(true, true);
  effect_.targetPoint = CVector3(1.0f, 2.0f, 3.0f);

  // The base box is 20 units across about the origin: its bottom is 10 below the object.
  EXPECT_EQ(Where(Read("useBBYMin 1")->ComputeAnchorMatrix()), CVector3(0, 0, 0));  // no source yet: stays
  effect_.sourceObject = source;
  effect_.targetObject = target;
  const struct {
    const char* text;
    CVector3 at;
  } cases[] = {
      {"useBBYMin 1", CVector3(10, -10, 0)},
      {"useTBBCenter 1", CVector3(0, 0, 30)},
      {"useObjPos 1", CVector3(10, 0, 0)},
      {"useTargetP 1", CVector3(1, 2, 3)},
      {"useHitU 1", CVector3(0, 0, 30)},  // no valid hit: the target's matrix
      {"useHit 1", CVector3(0, 0, 30)},   // no valid hit: the target's box centre
      {"useObjPos 1 posvec 0 1 0", CVector3(10, 1, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(Where(Read(c.text)->ComputeAnchorMatrix()), c.at) << c.text;

  // A valid hit without an object is the hit point itself; with an object it moves with it.
  effect_.hit.valid = 1;
  effect_.hit.point = CVector3(5, 5, 5);
  effect_.hit.matrix.m[3][0] = 7.0f;
  EXPECT_EQ(Where(Read("useHit 1")->ComputeAnchorMatrix()), CVector3(5, 5, 5));
  EXPECT_EQ(Where(Read("useHitU 1")->ComputeAnchorMatrix()), CVector3(7, 0, 0));
  effect_.hit.object = target;
  EXPECT_EQ(Where(Read("useHitM 1")->ComputeAnchorMatrix()), CVector3(7, 0, 30));
  EXPECT_EQ(Where(Read("useHit 1")->ComputeAnchorMatrix()), CVector3(5, 5, 35));

  // Without a valid hit and without a target: the default, the source's matrix.
  effect_.hit = CHitRecord();
  effect_.targetObject = nullptr;
  EXPECT_EQ(Where(Read("useHitU 1")->ComputeAnchorMatrix()), CVector3(10, 0, 0));
}

TEST_F(Element, ReflectMirrorsTheReturnedMatrixOnly) {
  CSfxCommonElement common;
  common.frame = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1);
  CSfxElement* plain = Read("", &common);
  CSfxElement* mirrored = Read("reflect 1", &common);
  EXPECT_EQ(common.dependentCount, 2);
  const Matrix a = plain->ComputeAnchorMatrix();
  const Matrix b = mirrored->ComputeAnchorMatrix();
  EXPECT_EQ(a.m[2][2], -1.0f);  // the common frame with its third row negated
  EXPECT_EQ(b.m[2][2], 1.0f);   // negated twice
  EXPECT_EQ(mirrored->currentMatrix.m[2][2], -1.0f);
  EXPECT_EQ(Where(b), CVector3(4, 5, 6));
  // The box follows the common frame from the attach on.
  CBoundingBox box;
  plain->GetBoundingBox(box);
  EXPECT_EQ(box.min.x, -46.0f);
  mirrored->Remove(&effect_);
  plain->Remove(&effect_);
  EXPECT_EQ(common.dependentCount, 0);
}

TEST_F(Element, StayStillFreezesTheMatrixAndReportsWhatIsMissing) {
  NewTexts();
  auto* orphan = new CSfxElement();
  CSfxTokens tokens("1");
  EXPECT_TRUE(orphan->ReadCommonAttribute("stayStill", tokens));
  EXPECT_EQ(orphan->anchor, SFXM_STAYSTILL);
  delete orphan;
  EXPECT_EQ(Count(NewTexts(), "Problem in 'StayStill'. No parent."), 1);
  CSfxElement* unowned = Read("stayStill 1");
  EXPECT_EQ(Count(NewTexts(), "Problem in 'StayStill'. No sourceC."), 1);
  EXPECT_EQ(unowned->anchor, SFXM_STAYSTILL);

  CBaseObject* source = Make("Source");
  source->SetPosition(3.0f, 0.0f, 0.0f);
  source->UpdateLocation(true, true);
  effect_.sourceObject = source;
  CSfxElement* still = Read("useObjPos 1 stayStill 1");
  source->SetPosition(50.0f, 0.0f, 0.0f);
  source->UpdateLocation(true, true);
  EXPECT_EQ(Where(still->ComputeAnchorMatrix()), CVector3(3, 0, 0));
}

}  // namespace
