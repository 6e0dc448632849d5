// An attack's combat effect on a real ODE world: what its creation takes from the weapon, the accuracy
// roll, a shot into terrain and one at a dynamic crate (the callbacks, the impulse that moves it), the
// hit frames the target reads while it is told, and the result line at the effect's end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "character/GameControl.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "effects/CombatEffect.h"
#include "math/Random.h"
#include "tests/effects/CombatFixture.h"

namespace {

// A crate that keeps the hit frames it can read while it is told of a hit.
class CProbeCrate : public CMeshObject {
 public:
  void OnHit(const CHitRecord* hit, CBaseObject* attacker, CWeaponObject* weapon, int32_t value,
             bool flag) override {
    shot = GetCurrentHitMatrix();
    surface = GetCurrentHitTMatrix();
    if (startEffects) {
      // Special effects started while told: one with the current hit, one with it under a matrix of its
      // own, one that asks for neither.
      StartSpecialEffect("#Spark(sound) wave \"a.wav\"", 0.0f, nullptr, false, true);
      StartSpecialEffect("#Spark(sound) wave \"b.wav\"", 0.0f, nullptr, false, false, &placed);
      StartSpecialEffect("#Spark(sound) wave \"c.wav\"");
    }
    CMeshObject::OnHit(hit, attacker, weapon, value, flag);
  }
  Matrix shot, surface;
  bool startEffects = false;
  Matrix placed = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1);
};

class CombatHit : public test::CombatFixture {
 protected:
  // A seed of random stream 1 after which the hit roll is the value.
  static uint32_t SeedForRoll(int roll) {
    for (uint32_t seed = 1;; ++seed) {
      SetRandomSeed(1, seed);
      if (RandomInt(1) % 100 == roll - 1) return seed;
    }
  }
  // A shot of the shooter along +x at the height, resolved.
  CCombatEffect* ShootAlongX(CBaseObject* shooter, CWeaponObject* weapon, float y) {
    CCombatEffect* effect = CreateCombatEffect(shooter, nullptr, weapon, 0);
    EXPECT_NE(effect, nullptr);
    if (!effect) return nullptr;
    effect->SetShotLine(CVector3(0, y, 0), 100, 0, 0);
    Resolve(effect);
    return effect;
  }
};

TEST_F(CombatHit, TheRangeStepIsTheRangeRaisedToAMultipleOfFive) {
  const struct { float range, step; } cases[] = {{12, 15}, {10, 10}, {0.5f, 5}, {0, 0}, {31, 35}};
  CBaseObject* shooter = Shooter("Turret", {0, 0, 0});
  for (const auto& c : cases) {
    CWeaponTemplate* gun = Gun(c.range);
    gun->Weapon_type = 3;
    gun->Category = 7;
    CCombatEffect* effect = CreateCombatEffect(shooter, nullptr, Arm(gun, shooter), 0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->rangeStep, c.step) << c.range;
    EXPECT_EQ(effect->weaponKind, 3);
    EXPECT_EQ(effect->weaponCategory, 7);
    // The default shot line: from the box centre along the facing, the range long.
    EXPECT_NEAR(effect->shotVector.x, c.range, 1e-4f);
    EXPECT_NEAR(effect->shotVector.z, 0.0f, 1e-4f);
  }
  // A non-character's weapon that uses ammunition makes no attack.
  CWeaponTemplate* rifle = Gun(10, "Rifle");
  std::snprintf(rifle->Ammo_types, sizeof rifle->Ammo_types, "A");
  EXPECT_EQ(CreateCombatEffect(shooter, nullptr, Arm(rifle, shooter), 0), nullptr);
  EXPECT_EQ(CreateCombatEffect(shooter, nullptr, nullptr, 0), nullptr);
}

TEST_F(CombatHit, AnAccuracyOfZeroCountsAsAHundredAtTheRoll) {
  CBaseObject* shooter = Shooter("Turret", {0, 0, 0});
  CWeaponObject* weapon = Arm(Gun(100), shooter);
  Crate("Crate", {50, 0, 0});
  Run(0.05);
  for (int roll = 1; roll <= 100; ++roll) {
    const uint32_t seed = SeedForRoll(roll);
    CCombatEffect* effect = CreateCombatEffect(shooter, nullptr, weapon, 0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->accuracy, 0.0f);
    effect->SetShotLine(CVector3(0, 0, 0), 100, 0, 0);
    NewLines();
    Run("calls = ''");
    SetRandomSeed(1, seed);
    Resolve(effect);
    const bool passes = roll < 100;
    EXPECT_EQ(effect->accuracy, 100.0f);
    char line[80];
    std::snprintf(line, sizeof line, "Current accuracy: 100.000000, hit: %d (%f)", passes ? 1 : 0,
                  static_cast<float>(roll));
    bool logged = false;
    for (const auto& [type, text] : NewLines()) logged |= text.find(line) != std::string::npos;
    EXPECT_TRUE(logged) << roll;
    EXPECT_NE(Global("calls").find(passes ? ",0,1 " : ",0,0 "), std::string::npos) << roll;
    EXPECT_EQ(Global("calls").find("Turret:miss") != std::string::npos, !passes) << roll;
  }
}

TEST_F(CombatHit, EveryAttackTakesThePlayersAimingAccuracy) {
  // Kept as the game has it: a shot of anyone, not only the player's, rolls against the player's aim.
  CGameControl control;
  // The game control in use for this test only.
  const struct CInUse {
    explicit CInUse(CGameControl* c) : saved(gGameControl) { gGameControl = c; }
    ~CInUse() { gGameControl = saved; }
    CGameControl* saved;
  } inUse(&control);
  control.Targetter.CurrentAccuracy = 30.0f;
  CBaseObject* shooter = Shooter("Turret", {0, 0, 0});
  CWeaponObject* weapon = Arm(Gun(100), shooter);
  Crate("Crate", {50, 0, 0});
  Run(0.05);
  const struct {
    int roll;
    bool passes;
  } cases[] = {{1, true}, {29, true}, {30, false}, {99, false}};
  for (const auto& c : cases) {
    const uint32_t seed = SeedForRoll(c.roll);
    CCombatEffect* effect = CreateCombatEffect(shooter, nullptr, weapon, 0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->accuracy, 30.0f);
    effect->SetShotLine(CVector3(0, 0, 0), 100, 0, 0);
    Run("calls = ''");
    SetRandomSeed(1, seed);
    Resolve(effect);
    EXPECT_EQ(Global("calls").find("Turret:miss") == std::string::npos, c.passes) << c.roll;
  }
}

TEST_F(CombatHit, TerrainStartsTheAttackAndAtTheTargetTheHitSectionsButCallsNoOnHit) {
  feel_.Combat_effects.Set("AT(sound) wave \"shot.wav\"#HT(sound) wave \"hit.wav\"");
  Terrain(2, 2);
  CBaseObject* shooter = Shooter("Turret", {350, 30, 400});
  CWeaponTemplate* gun = Gun(100);
  CWeaponObject* weapon = Arm(gun, shooter);
  const struct {
    int32_t trigger;
    int hitSections;
  } cases[] = {{0, 0}, {2, 1}};
  for (const auto& c : cases) {
    gun->Detonation_trigger = c.trigger;
    Run("calls = ''");
    CCombatEffect* effect = CreateCombatEffect(shooter, nullptr, weapon, 0);
    ASSERT_NE(effect, nullptr);
    effect->SetShotLine(CVector3(355, 30, 400), 0, -60, 0);
    Resolve(effect);
    EXPECT_EQ(effect->hitTerrain, 1);
    EXPECT_EQ(effect->hit.valid, 1);
    EXPECT_NEAR(effect->hit.point.y, 0.0f, 1e-3f);
    EXPECT_EQ(effect->hit.secondMatrix.m[2][1], 1.0f);  // the surface frame stands on the ground
    EXPECT_EQ(Channel(effect, SECTION_ATTACK, false), 1) << c.trigger;
    EXPECT_EQ(Channel(effect, SECTION_HIT, false), c.hitSections) << c.trigger;
    EXPECT_EQ(Channel(effect, SECTION_HIT, true), c.hitSections) << c.trigger;  // the hit's carrier
    EXPECT_EQ(Global("calls"), "") << c.trigger;
  }
  // A shot into the open air still starts the attack sections, but no hit sections.
  gun->Detonation_trigger = 2;
  CCombatEffect* miss = CreateCombatEffect(shooter, nullptr, weapon, 0);
  miss->SetShotLine(CVector3(355, 30, 400), 0, 60, 0);
  Resolve(miss);
  EXPECT_EQ(miss->hit.valid, 0);
  EXPECT_EQ(Channel(miss, SECTION_ATTACK, false), 1);
  EXPECT_EQ(Channel(miss, SECTION_HIT, false), 0);
}

TEST_F(CombatHit, AShotAtADynamicCrateTellsBothAndPushesTheCrate) {
  CBaseObject* shooter = Shooter("Turret", {0, 0, 0});
  CWeaponTemplate* gun = Gun(100);
  gun->Damage = 25;
  gun->ImpulseForce = 400;
  CWeaponObject* weapon = Arm(gun, shooter);
  auto* crate = static_cast<CProbeCrate*>(Crate("Crate", {50, 0, 0}, new CProbeCrate()));
  Run(0.1);
  const float before = crate->renderMatrix.m[3][0];
  Run("calls = ''");
  CCombatEffect* effect = ShootAlongX(shooter, weapon, 2);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(Global("calls"), "Crate:hit=Turret,25,0,1 Turret:hitobject=Crate,25,0,1 ");
  EXPECT_EQ(effect->hitObject, crate);
  EXPECT_NEAR(effect->hit.point.x, 45.0f, 1e-3f);
  // While told, the crate reads the shot frame (looking back along the shot) and the surface frame, both
  // at the hit point.
  EXPECT_NEAR(crate->shot.m[2][0], -1.0f, 1e-6f);
  EXPECT_NEAR(crate->shot.m[3][0], 45.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(crate->surface.m[2][0]), 1.0f, 1e-5f);
  EXPECT_NEAR(crate->surface.m[3][1], 2.0f, 1e-3f);
  // Outside a target's callback the current hit is the object's centre.
  const Matrix outside = crate->GetCurrentHitMatrix();
  EXPECT_NEAR(outside.m[3][0], crate->renderMatrix.m[3][0], 1e-3f);
  EXPECT_EQ(outside.m[2][0], 0.0f);
  Run(0.3);
  EXPECT_GT(crate->renderMatrix.m[3][0], before + 0.5f) << "the impulse moved the crate along the shot";
}

TEST_F(CombatHit, TheEndOfAnAttackReportsItsResult) {
  CGameDebugFeel debug(0, nullptr);
  debug.Report_attack_results = 1;
  CGameDebugFeel* saved = gGameDebugFeel;
  gGameDebugFeel = &debug;
  CBaseObject* shooter = Shooter("Turret", {0, 0, 0});
  CCombatEffect* effect = ShootAlongX(shooter, Arm(Gun(100), shooter), 0);
  NewLines();
  effect->Step();  // no elements left: the effect ends
  gGameDebugFeel = saved;
  bool reported = false;
  for (const auto& [type, text] : NewLines())
    reported |= text.find(": Turret result = None") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_EQ(manager_->GetCombatEffectsList().GetFirst(), nullptr);
}

// A special effect started while its owner is told of a hit takes that hit when asked to (the use of the
// current hit), or the hit under the matrix given; one that asks for neither has no hit. Outside the
// telling there is no current hit to take.
TEST_F(CombatHit, ASpecialEffectStartedWhileAHitIsToldTakesTheCurrentHitWhenAsked) {
  CBaseObject* shooter = Shooter("Turret", {0, 0, 0});
  CWeaponObject* weapon = Arm(Gun(100), shooter);
  auto* crate = static_cast<CProbeCrate*>(Crate("Crate", {50, 0, 0}, new CProbeCrate()));
  crate->startEffects = true;
  Run(0.1);
  CCombatEffect* effect = ShootAlongX(shooter, weapon, 2);
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->hitObject, crate);
  std::vector<CSpecialEffect*> started;
  for (CSpecialEffect* e = manager_->GetSpecialEffectsList().GetFirst(); e; e = e->SpecialEffects_next)
    if (e->sourceObject == crate) started.push_back(e);
  ASSERT_EQ(started.size(), 3u);
  // The list keeps them in their order of starting.
  EXPECT_EQ(started[0]->hit.valid, 1);
  EXPECT_NEAR(started[0]->hit.point.x, 45.0f, 1e-3f);
  EXPECT_NEAR(started[0]->hit.matrix.m[3][0], 45.0f, 1e-3f);
  EXPECT_EQ(started[1]->hit.valid, 1);
  EXPECT_NEAR(started[1]->hit.point.x, 45.0f, 1e-3f);
  EXPECT_EQ(started[1]->hit.matrix.m[3][0], 7.0f);
  EXPECT_EQ(started[1]->hit.matrix.m[3][2], 9.0f);
  EXPECT_EQ(started[2]->hit.valid, 0);
  crate->StartSpecialEffect("#Spark(sound) wave \"d.wav\"", 0.0f, nullptr, false, true);
  CSpecialEffect* outside = nullptr;
  for (CSpecialEffect* e = manager_->GetSpecialEffectsList().GetFirst(); e; e = e->SpecialEffects_next)
    if (e->sourceObject == crate && std::find(started.begin(), started.end(), e) == started.end())
      outside = e;
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->hit.valid, 0);
}

}  // namespace
