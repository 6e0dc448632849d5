// The attacks of non-player characters on the real physics world: the attack states that refuse a new
// attack, the spread of a blow at the weapon's accuracy, the rate limit of the attack range's line of
// sight, the aim of the upper body, bursts as the scripts see them, the hit reaction and numbers that
// are not finite.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsCharacterHooks.h"
#include "effects/EffectsLayer.h"
#include "effects/HitRecord.h"
#include "math/RuntimeRandom.h"
#include "scene/SceneEffectsHooks.h"
#include "tests/character/ai/AIFixture.h"
#include "world/WorldLayer.h"

namespace test {
namespace {

// Puts one armed guard into a scene, drives its attack, aim and hit methods, and compares the
// state, the combat effect, the log and the script calls that come out. SetUp builds the rifle as
// a template, makes the weapon object from it and hands that to the guard, so the tests start
// armed and with no calls recorded. Time moves by AdvanceNow, whose steps add up; attack ends, the
// sight period and bursts all hang on that clock. The Lua handlers write into the text that Calls
// returns, which grows until ClearCalls.
class CharacterAttack : public AIFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();  // the world's line-of-sight query
    AIFixture::SetUp();
    RegisterEffectsLayer();
    // Each handler notes one word under the character's name, so a begun burst reads as
    // "Guard:begin " in Calls, with a space after the entry.
    Run("function Person:OnBeginShooting() note(self, 'begin') end\n"
        "function Person:OnFinishShooting() note(self, 'finish') end\n"
        "function Person:OnAttackPerformed() note(self, 'performed') end\n");
    guard_ = Person("Guard", {0, 0, 0});
    auto gun = std::make_unique<CWeaponTemplate>(-1, "Rifle", nullptr);
    gun->SetDefaults();
    gun->GetMesh().boundingBox = CBoundingBox(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    gun->SetLoaded(true);
    gun->Range = 100.0f;
    // The raw pointer is taken before the move empties gun; from then on the template list owns
    // the template and gun_ just points to it.
    gun_ = gun.get();
    templates_->SetTemplateAt(std::move(gun), -1);
    weapon_ = dynamic_cast<CWeaponObject*>(manager_->CreateObjectFromTemplateObject(gun_, guard_));
    ASSERT_NE(weapon_, nullptr);
    guard_->SetCurrentWeapon(weapon_, false);
    ClearCalls();
  }
  // The effects go while manager_ still exists, since their deletion takes it, and the hooks are
  // unset before the base fixture tears the rest down.
  void TearDown() override {
    if (CSceneEffectsHooks* hooks = GetSceneEffectsHooks()) hooks->DeleteAllEffects(*manager_);
    SetSceneEffectsHooks(nullptr);
    AIFixture::TearDown();
  }
  CBaseObject* Mark(const char* name, const CVector3& at) {
    CBaseObject* object = manager_->AddObject(new CBaseObject(), nullptr);
    object->Rename(name);
    object->SetPosition(at);
    return object;
  }

  CBaseCharacterObject* guard_ = nullptr;
  CWeaponTemplate* gun_ = nullptr;
  CWeaponObject* weapon_ = nullptr;
};

TEST_F(CharacterAttack, OnlyACharacterWithoutAnAttackStateStartsAnAttack) {
  const struct {
    int32_t state;
    bool starts;
  } cases[] = {{CBaseCharacterObject::ATTACK_STATE_NONE, true},
               {CBaseCharacterObject::ATTACK_STATE_BLOCKER, false},
               {CBaseCharacterObject::ATTACK_STATE_ATTACK, false},
               {CBaseCharacterObject::ATTACK_STATE_HIT_REACTION, false},
               {CBaseCharacterObject::ATTACK_STATE_RELOAD, false}};
  CBaseObject* target = Mark("Target", {0, 10, 50});
  for (const auto& c : cases) {
    guard_->SetAttackState(c.state, 2.0f);
    // A refused attack must leave the running state as it was, its end time included, so the time
    // that SetAttackState has just set is kept for comparison.
    const CGameTime end = guard_->attackEndTime;
    EXPECT_EQ(guard_->PerformAttack(target), c.starts) << c.state;
    EXPECT_EQ(guard_->attackState, c.starts ? CBaseCharacterObject::ATTACK_STATE_ATTACK : c.state) << c.state;
    // The first case leaves a target set, so the null expected in the later ones also shows that
    // it does not carry over into them.
    EXPECT_EQ(guard_->GetAttackTarget(), c.starts ? target : nullptr) << c.state;
    if (!c.starts) {
      EXPECT_EQ(guard_->attackEndTime, end) << c.state;
    }
  }
  // The attack's end at the attack step: idle again, "OnAttackPerformed".
  guard_->SetAttackState(0, 0.0f);
  ASSERT_TRUE(guard_->PerformAttack(target));
  ClearCalls();
  AdvanceNow(0.01);
  guard_->AttackStep();
  EXPECT_EQ(guard_->attackState, CBaseCharacterObject::ATTACK_STATE_NONE);
  EXPECT_NE(Calls().find("Guard:performed"), std::string::npos);
}

TEST_F(CharacterAttack, TheBlowSpreadsByTheDispersionOfTheWeaponsAccuracy) {
  const struct { float accuracy, spread; } cases[] = {{100.0f, 2.0f}, {0.0f, 10.0f}, {50.0f, 6.0f}};
  CBaseObject* target = Mark("Target", {0, 10, 50});
  CVector3 aim;
  target->GetTargeterPoint(aim);
  for (const auto& c : cases) {
    gun_->Accuracy = gun_->Minimal_accuracy = c.accuracy;
    guard_->SetAttackState(0, 0.0f);
    ASSERT_TRUE(guard_->PerformAttack(target));
    // The test draws the three numbers that ResolveAttack will draw, then seeds again with 11 so
    // that the blow gets the same ones. A draw of 0 maps to -1 and one of 32767 to 1. Another draw
    // between the second seeding and the blow's own would break the match.
    RuntimeSrand(11);
    const float first = 2.0f * RuntimeRand() / 32767.0f - 1.0f;
    const float second = 2.0f * RuntimeRand() / 32767.0f - 1.0f;
    const float third = 2.0f * RuntimeRand() / 32767.0f - 1.0f;
    RuntimeSrand(11);
    guard_->ResolveAttack();
    CCombatEffect* effect = guard_->GetCurrentCombatEffect();
    ASSERT_NE(effect, nullptr);
    Matrix barrel;
    guard_->GunitoBarrello(barrel);
    const CVector3 muzzle(barrel.m[3][0], barrel.m[3][1], barrel.m[3][2]);
    // The draws go to the axes in reverse: the first to z, the second to y, the third to x. The
    // spread shifts the aimed point, and the vector from the muzzle is then brought to the rifle's
    // range of 100, so its length does not depend on the distance to the target.
    const CVector3 spread = aim + CVector3(third, second, first) * c.spread;
    const CVector3 expected = (spread - muzzle).normalized() * 100.0f;
    EXPECT_EQ(effect->startPoint, muzzle);
    EXPECT_NEAR(effect->shotVector.x, expected.x, 1e-3f) << c.accuracy;
    EXPECT_NEAR(effect->shotVector.y, expected.y, 1e-3f) << c.accuracy;
    EXPECT_NEAR(effect->shotVector.z, expected.z, 1e-3f) << c.accuracy;
    EXPECT_EQ(effect->sourceObject, guard_);
  }
}

TEST_F(CharacterAttack, TheAttackRangesLineOfSightIsTestedAtMostOncePerPeriod) {
  const struct {
    CVector3 point;
    bool skip;
    bool inRange;
  } cases[] = {{{0, 10, 150}, true, false},  // beyond the range
               {{40, 10, 40}, true, false},  // 45 degrees off the heading
               {{15, 10, 40}, true, true}};
  // With skip, distance and heading decide alone: {40, 10, 40} is about 57 away, well in range,
  // but at 45 degrees, while {15, 10, 40} is about 21 degrees off and passes. These calls do not
  // use up the sight query, because the first call without skip at the same time still succeeds.
  for (const auto& c : cases)
    EXPECT_EQ(guard_->InAttackRange(c.point, c.skip, nullptr, nullptr), c.inRange) << c.point.x;
  const CVector3 point(0, 10, 30);
  EXPECT_TRUE(guard_->InAttackRange(point, false, nullptr, nullptr));
  AdvanceNow(0.19);
  EXPECT_FALSE(guard_->InAttackRange(point, false, nullptr, nullptr)) << "no second query within 0.2 s";
  AdvanceNow(0.22);
  EXPECT_TRUE(guard_->InAttackRange(point, false, nullptr, nullptr));
  // A crate in the way: the line is blocked and the record tells by what.
  CMeshObject* crate = Object("Crate", Template(0, {-5, -5, -5}, {5, 5, 5}), {0, 10, 20});
  CMeshData& mesh = crate->GetMeshTemplate()->GetMesh();
  // The crate gets a square of 10 by 10 at its own z of 0, which is world z 20, between the guard
  // and the point at z 30.
  for (const CVector3& p : {CVector3(-5, -5, 0), CVector3(5, -5, 0), CVector3(5, 5, 0), CVector3(-5, 5, 0)}) {
    CVertex32 v{};
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    mesh.vertices.push_back(v);
  }
  mesh.triangles = {{{0, 1, 2}}, {{0, 2, 3}}};
  CMeshMaterial material;
  material.endTriangle = 2;
  material.obstacle = 1;
  material.twoSided = 1;
  mesh.materials.push_back(material);
  // Past the sight period again; without this step the call would return false for want of a query
  // and the record would not name the crate.
  AdvanceNow(0.41);
  LOSData record;
  EXPECT_FALSE(guard_->InAttackRange(point, false, nullptr, &record));
  EXPECT_EQ(record.Target, crate);
  // No weapon, no range.
  guard_->SetCurrentWeapon(nullptr, false);
  EXPECT_FALSE(guard_->InAttackRange(point, true, nullptr, nullptr));
  EXPECT_FLOAT_EQ(guard_->WeaponRangeUsage(point), 3.4028235e38f);
}

TEST_F(CharacterAttack, TheUpperBodyAimsThroughTheProceduralJoints) {
  tmpl_->Body1_rotation_scale = Vector(1.0f, 1.0f, 0.0f, 0.0f);
  tmpl_->Head_rotation_scale = Vector(0.0f, 1.0f, 0.0f, 0.0f);
  CVector3 eye;
  guard_->GetTargeterPoint(eye);
  // A rise of tan(25 degrees) * 20, about 9.33, over 20 units ahead puts the point 25 degrees
  // above the eye.
  const float up = std::tan(25.0f / 57.29578f) * 20.0f;
  const struct {
    float body2;
    float p1, p2, head;
  } cases[] = {{0.0f, 3.0f, 0.0f, 22.0f}, {1.0f, 3.0f, 2.4f, 19.6f}};
  // In both cases the joints add up to the whole 25 degrees: 3 + 0 + 22 and 3 + 2.4 + 19.6. What
  // the second body joint takes is missing from the head's share.
  for (const auto& c : cases) {
    tmpl_->Body2_rotation_scale = Vector(c.body2, 1.0f, 0.0f, 0.0f);
    guard_->AimAtPoint(eye + CVector3(0, up, 20), true);
    const auto& r = guard_->proceduralRotation;
    EXPECT_NEAR(r[CBaseCharacterObject::PROCANIM_BODY1].y, c.p1, 1e-3f) << c.body2;
    EXPECT_NEAR(r[CBaseCharacterObject::PROCANIM_BODY2].y, c.p2, 1e-3f) << c.body2;
    EXPECT_NEAR(r[CBaseCharacterObject::PROCANIM_HEAD].y, c.head, 1e-3f) << c.body2;
    EXPECT_NEAR(r[CBaseCharacterObject::PROCANIM_BODY1].x, 0.0f, 1e-3f) << c.body2;
  }
  // Behind the character every target is cleared.
  guard_->AimAtPoint(eye + CVector3(5, 0, -20), false);
  for (const CVector3& target : guard_->proceduralRotationTarget) EXPECT_EQ(target, CVector3(0, 0, 0));
}

TEST_F(CharacterAttack, NumbersThatAreNotFiniteAreLoggedAndChangeNothing) {
  const float nan = std::nanf("");
  // Three different values in each target make a cleared or half-written joint show up below.
  guard_->proceduralRotationTarget.fill(CVector3(1, 2, 3));
  guard_->SetAttackState(CBaseCharacterObject::ATTACK_STATE_BLOCKER, 1.0f);
  const CGameTime end = guard_->attackEndTime;
  // Empties the log reader, so that the count below covers the five calls that follow and nothing
  // from before.
  NewLines();
  guard_->AimAtPoint(CVector3(nan, 0, 10), true);
  EXPECT_FALSE(guard_->InAttackRange(CVector3(0, nan, 10), false, nullptr, nullptr));
  EXPECT_FLOAT_EQ(guard_->WeaponRangeUsage(CVector3(0, 0, nan)), 3.4028235e38f);
  guard_->StartAnimationBlocker(nan);
  guard_->SetAttackState(CBaseCharacterObject::ATTACK_STATE_NONE, INFINITY);
  int errors = 0;
  for (const auto& [type, text] : NewLines())
    errors += type == 1 && text.find("not finite") != std::string::npos;
  EXPECT_EQ(errors, 5);
  for (const CVector3& target : guard_->proceduralRotationTarget) EXPECT_EQ(target, CVector3(1, 2, 3));
  EXPECT_EQ(guard_->attackState, CBaseCharacterObject::ATTACK_STATE_BLOCKER);
  EXPECT_EQ(guard_->attackEndTime, end);
  // A weapon without a range has every point beyond it.
  gun_->Range = 0.0f;
  EXPECT_FLOAT_EQ(guard_->WeaponRangeUsage(guard_->GetLocalPosition()), 3.4028235e38f);
}

TEST_F(CharacterAttack, ShotsCloseTogetherMakeOneBurstThatEndsAfterAPause) {
  guard_->NPCInstantBlindAttack();
  AdvanceNow(0.15);
  guard_->NPCInstantBlindAttack();
  guard_->AttackStep();
  EXPECT_EQ(Calls(), "Guard:begin ");
  // The second shot came at 0.15 s and its stamp lies at 0.25 s. This step brings the clock to
  // 0.44 s, which is still too short a pause; the next one brings it to 0.46 s, 0.21 s past the
  // stamp, and the burst ends.
  AdvanceNow(0.29);  // 0.19 s past the stamp
  guard_->AttackStep();
  EXPECT_EQ(Calls(), "Guard:begin ");
  AdvanceNow(0.02);
  guard_->AttackStep();
  EXPECT_EQ(Calls(), "Guard:begin Guard:finish ");
  // A death ends a running burst at once.
  ClearCalls();
  guard_->NPCInstantBlindAttack();
  guard_->NPCDie();
  // The second death finds no burst running, so the finish is not called again.
  guard_->NPCDie();
  EXPECT_EQ(Calls(), "Guard:begin Guard:finish ");
}

TEST_F(CharacterAttack, AHitWhoseHandlerKeepsTheReturnFlagPlaysTheHitAnimationOfItsSide) {
  const struct {
    bool react;
    bool animated;
  } cases[] = {{true, true}, {false, false}};
  CHitRecord hit;
  hit.valid = 1;
  hit.point = CVector3(0, 10, 30);  // in front
  for (const auto& c : cases) {
    guard_->SetAttackState(0, 0.0f);
    NewLines();
    guard_->OnHitWithReaction(&hit, nullptr, nullptr, 0, c.react);
    bool logged = false;
    for (const auto& [type, text] : NewLines())
      logged |= text.find("Guard: hit animation") != std::string::npos;
    EXPECT_EQ(logged, c.animated) << c.react;
    EXPECT_EQ(guard_->attackState, c.animated ? CBaseCharacterObject::ATTACK_STATE_HIT_REACTION
                                              : CBaseCharacterObject::ATTACK_STATE_NONE);
  }
}

// A disabled character is off the Characters list but keeps its pending blow: the deletion of its
// target still reaches it (and its sphere query's list), so that re-enabled and armed again it fires
// blind instead of reading the freed target.
TEST_F(CharacterAttack, ADisabledCharacterForgetsADeletedTargetAndAfterwardsFiresBlind) {
  CBaseObject* target = Mark("Target", {0, 10, 50});
  CBaseCharacterObject* other = Person("Other", {0, 0, 20});
  ASSERT_TRUE(guard_->PerformAttack(target));
  // The times are set by hand so that the later advance of 0.2 s falls between the blow at 0.1 s
  // and the end at 0.5 s; AttackStep then has a blow due in an attack that has not ended.
  guard_->attackHitTime = GameFrame().CurrentFrameTime + CGameTime::FromSeconds(0.1);
  guard_->attackEndTime = GameFrame().CurrentFrameTime + CGameTime::FromSeconds(0.5);
  ASSERT_GT(guard_->FillActionSphereList(100.0f), 0);
  ASSERT_TRUE(guard_->TotalDisable(true, true, true));
  ASSERT_FALSE(manager_->GetCharactersList().Contains(guard_));
  manager_->DeleteObject(target);
  manager_->DeleteObject(other);
  EXPECT_EQ(guard_->GetAttackTarget(), nullptr);
  for (int32_t i = 0; i < guard_->GetActionSphereCount(); ++i) {
    EXPECT_NE(guard_->GetObjectFromActionShere(i), target) << i;
    EXPECT_NE(guard_->GetObjectFromActionShere(i), other) << i;
  }
  guard_->TotalDisable(false, true, true);
  guard_->SetCurrentWeapon(weapon_, false);
  AdvanceNow(0.2);
  ClearCalls();
  guard_->AttackStep();
  CCombatEffect* effect = guard_->GetCurrentCombatEffect();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->sourceObject, guard_);
  EXPECT_NE(Calls().find("Guard:begin"), std::string::npos);
}

}  // namespace
}  // namespace test
