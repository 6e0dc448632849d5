// The player character's hand actions: the change protocol in the block mode, the block key's guard, the
// reload a mode refuses, the shoot action's burst as the scripts see it, the held throw, the low and high
// throw's release, the draw's weapon change, the saved previous action, bad chunks, and deleted objects.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "character/GameControl.h"
#include "character/MovementModesLean.h"
#include "character/MovementModesSpecial.h"
#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"
#include "effects/EffectsLayer.h"
#include "scene/SceneEffectsHooks.h"
#include "tests/character/ActionFixture.h"
#include "tests/core/storage/SavedItems.h"

namespace test {
namespace {

class CharacterActions : public ActionFixture {
 protected:
  void TearDown() override {
    if (CSceneEffectsHooks* hooks = GetSceneEffectsHooks()) hooks->DeleteAllEffects(*manager_);
    ActionFixture::TearDown();
  }
};

TEST_F(CharacterActions, InTheBlockModeEveryChangeEndsInTheFreeActionByForce) {
  CBaseCharacterObject* hero = Hero();
  hero->GetCurrentAction()->ChangeAction(AM_THROW, false);
  ASSERT_EQ(ActionKind(hero), AM_THROW);
  auto* thrower = static_cast<CCharacterActionThrow*>(hero->GetCurrentAction());
  thrower->CanLeave = 0;  // a running throw
  thrower->Phase = 2;
  EXPECT_EQ(hero->GetCurrentAction()->FindActionToSwitch(AM_RELOAD, false), nullptr);
  hero->PlayerBlock(0);
  ASSERT_TRUE(hero->IsPlayerBlocked());
  hero->GetCurrentAction()->ChangeAction(AM_RELOAD, false);
  EXPECT_EQ(ActionKind(hero), AM_FREE);
  EXPECT_EQ(thrower->Phase, 0) << "the forced change aborted the throw";
  EXPECT_EQ(thrower->CanLeave, 1);
  // Requests, the attack's included, and scripted changes all end free; the scripts choose nothing.
  ClearCalls();
  const struct {
    int32_t request;
    int32_t script;  // a scripted change before the request, -1 none
  } cases[] = {{CCharacterAction::REQUEST_ATTACK, -1},
               {CCharacterAction::REQUEST_RELOAD, AM_ATTACK},
               {CCharacterAction::REQUEST_DRAW, AM_THROW_LOW},
               {CCharacterAction::REQUEST_HIDE, -1}};
  for (const auto& c : cases) {
    if (c.script >= 0) hero->GetCurrentAction()->ChangeAction(c.script, false);
    EXPECT_EQ(ActionKind(hero), AM_FREE) << c.script;
    hero->GetCurrentAction()->HandleRequest(c.request);
    EXPECT_EQ(ActionKind(hero), AM_FREE) << c.request;
  }
  EXPECT_EQ(Count("select"), 0);
  // Outside the block the attack request goes to the scripts, and nothing changes.
  hero->PlayerUnBlock();
  Act(hero, CCharacterAction::REQUEST_ATTACK);
  EXPECT_EQ(Count("select"), 1);
  EXPECT_EQ(ActionKind(hero), AM_FREE);
}

TEST_F(CharacterActions, TheBlockRequestHoldsTheGuardWhileItsKeyIsDownAndEndsFreeWhenItComesUp) {
  CBaseCharacterObject* hero = Hero();
  keys_.held = true;
  ClearCalls();
  Act(hero, CCharacterAction::REQUEST_BLOCK);
  ASSERT_EQ(ActionKind(hero), AM_BLOCK);
  EXPECT_STREQ(hero->GetCurrentAction()->GetName(), "block");
  // Its first update: the guard on the upper body and the player action "Block"; it cannot be left.
  Act(hero);
  EXPECT_EQ(Count("action=Block"), 1);
  EXPECT_EQ(hero->trackType[0], 53);
  EXPECT_EQ(hero->GetCurrentAction()->CanLeave, 0);
  // While the key is held every request is ignored, the attack's included (the scripts choose nothing).
  for (const int32_t request : {CCharacterAction::REQUEST_ATTACK, CCharacterAction::REQUEST_RELOAD,
                                CCharacterAction::REQUEST_DRAW, CCharacterAction::REQUEST_HIDE}) {
    Act(hero, request);
    EXPECT_EQ(ActionKind(hero), AM_BLOCK) << request;
  }
  EXPECT_EQ(Count("select"), 0);
  EXPECT_EQ(Count("action=Block"), 1);
  EXPECT_EQ(Count("action=None"), 0);
  // The key up: "None" once, and the free action again.
  keys_.held = false;
  Act(hero);
  EXPECT_EQ(ActionKind(hero), AM_FREE);
  EXPECT_EQ(Count("action=None"), 1);
  Act(hero);
  EXPECT_EQ(Count("action=None"), 1);
  // In the block mode the request ends in the free action, as every other.
  keys_.held = true;
  hero->PlayerBlock(0);
  Act(hero, CCharacterAction::REQUEST_BLOCK);
  EXPECT_EQ(ActionKind(hero), AM_FREE);
  EXPECT_EQ(Count("action=Block"), 1);
}

TEST_F(CharacterActions, AReloadTheModeRefusesAsksItToAimOutAndRaisesNoOutOfAmmo) {
  CBaseCharacterObject* hero = Hero();
  CWeaponObject* gun = Gun(hero);
  ASSERT_NE(gun, nullptr);
  hero->SetCurrentWeapon(gun, false);
  ASSERT_EQ(gun->CurrentAmmo, nullptr);  // nothing carried to load
  // In the run the reload finds nothing and tells the scripts.
  ClearCalls();
  hero->ReloadWeapon();
  ASSERT_EQ(ActionKind(hero), AM_RELOAD);
  Act(hero);
  EXPECT_EQ(ActionKind(hero), AM_FREE);
  EXPECT_EQ(Count("outofammo"), 1);
  // In a lean that holds the upper body the mode is asked to aim out instead, and nothing is raised.
  feel_.GameType = 1;
  hero->GetCurrentMovementMode()->ChangeMode(MM_LEAN, true);
  auto* lean = static_cast<CPlayerLeanMode*>(hero->GetCurrentMovementMode());
  ASSERT_EQ(lean->GetKind(), MM_LEAN);
  lean->LeanAnimation = 150;
  ASSERT_FALSE(lean->AllowsAction());
  ClearCalls();
  hero->ReloadWeapon();
  Act(hero);
  EXPECT_EQ(ActionKind(hero), AM_FREE);
  EXPECT_EQ(lean->AimOut, 1);
  EXPECT_EQ(Count("outofammo"), 0);
}

TEST_F(CharacterActions, AReloadLoadsAtTheEndOfItsAnimation) {
  CBaseCharacterObject* hero = Hero();
  CWeaponObject* gun = Gun(hero);
  hero->SetCurrentWeapon(gun, false);
  CWeaponModuleObject* clip = Clip(hero, 5);
  ASSERT_EQ(gun->CurrentAmmo, nullptr);
  hero->ReloadWeapon();
  Act(hero);
  ASSERT_EQ(ActionKind(hero), AM_RELOAD);
  EXPECT_EQ(gun->CurrentAmmo, nullptr) << "the test reload loads nothing";
  EXPECT_EQ(hero->GetCurrentAction()->FindActionToSwitch(AM_FREE, false), nullptr) << "a reload holds";
  AdvanceNow(kLength + 0.01);
  Act(hero);
  EXPECT_EQ(gun->CurrentAmmo, clip);
  EXPECT_EQ(ActionKind(hero), AM_FREE);
  // The next reload plays its animation again before it loads.
  clip->CurrentBullets = 2;
  Clip(hero, 5);
  hero->ReloadWeapon();
  Act(hero);
  EXPECT_EQ(ActionKind(hero), AM_RELOAD);
  EXPECT_EQ(gun->CurrentAmmo, clip);
}

TEST_F(CharacterActions, LeavingTheShootActionAfterAShotRaisesOnFinishShootingOnce) {
  RegisterEffectsLayer();
  for (uint32_t category : {0u, 10u}) {
    CBaseCharacterObject* hero = Hero();
    CWeaponObject* gun = Gun(hero, "A", category);
    Clip(hero, 5);
    hero->SetCurrentWeapon(gun, false);
    ASSERT_NE(gun->CurrentAmmo, nullptr);
    ClearCalls();
    hero->RequestNormalAttack();
    ASSERT_EQ(ActionKind(hero), AM_ATTACK);
    Act(hero, CCharacterAction::REQUEST_ATTACK);  // the attack starts
    EXPECT_EQ(Count("attack"), 1) << category;
    AdvanceNow(kAttackKey + 0.01);
    Act(hero, CCharacterAction::REQUEST_ATTACK);  // the blow lands
    EXPECT_EQ(Count("performed"), 1);
    EXPECT_EQ(Count("begin"), 1);
    EXPECT_EQ(Count("action=Shoot"), category == 10 ? 1 : 0);
    EXPECT_EQ(Count("finish"), 0);
    AdvanceNow(kLength);
    Act(hero, CCharacterAction::REQUEST_NONE);  // over, and no attack is asked for
    EXPECT_EQ(ActionKind(hero), AM_FREE);
    for (int i = 0; i < 3; ++i) {
      AdvanceNow(0.1);
      Act(hero);
    }
    EXPECT_EQ(Count("finish"), 1) << category;
    EXPECT_EQ(Count("action=None"), category == 10 ? 1 : 0) << category;
    // Shooting again and leaving without a shot tells nothing more.
    hero->RequestNormalAttack();
    hero->GetCurrentAction()->ChangeAction(AM_FREE, true);
    EXPECT_EQ(Count("finish"), 1) << category;
    manager_->DeleteObject(hero);
  }
}

// While a hand action runs, the movement mode drives the legs and leaves the upper body to the action: a
// strike of a weapon without ammunition standing and running, and a throw started while running. Once the
// action is over and the weapon's idle targeting time has passed, the upper body follows the legs again.
TEST_F(CharacterActions, TheModesLeaveTheUpperBodyToARunningHandAction) {
  RegisterEffectsLayer();  // the strike's combat effects, and their end with the test
  const struct {
    bool throwing;
    int32_t flags;
    int32_t upper, legs;  // the types the tracks play during the action
  } cases[] = {{false, 0, 54, 0}, {false, MOVE_FORWARD, 54, 10}, {true, MOVE_FORWARD, 56, 10}};
  for (const auto& c : cases) {
    CBaseCharacterObject* hero = Hero();
    const CVector3 move = c.flags ? CVector3(0, 0, 1) : CVector3(0, 0, 0);
    hero->ControlPlayerMovement(move, 0, 0, c.flags);
    if (c.throwing) {
      keys_.held = true;
      hero->ThrowObject(Object("Stone", Template(0, {-1, -1, -1}, {1, 1, 1}), {60, 20, 50}), false);
    } else {
      hero->SetCurrentWeapon(Gun(hero, ""), false);
      hero->RequestNormalAttack();
    }
    Act(hero, CCharacterAction::REQUEST_ATTACK);
    ASSERT_EQ(hero->trackType[0], c.upper) << c.flags;
    for (int frame = 0; frame < 3; ++frame) {
      AdvanceNow(0.05);
      hero->ControlPlayerMovement(move, 0, 0, c.flags);
      Act(hero);
      EXPECT_EQ(hero->trackType[0], c.upper) << "frame " << frame << ", flags " << c.flags;
      EXPECT_EQ(hero->trackType[1], c.legs) << "frame " << frame << ", flags " << c.flags;
    }
    keys_.held = false;
    for (int frame = 0; frame < 40 && ActionKind(hero) != AM_FREE; ++frame) {
      AdvanceNow(0.05);
      Act(hero);
    }
    ASSERT_EQ(ActionKind(hero), AM_FREE) << c.flags;
    if (gun_) AdvanceNow(gun_->Idle_targeting_time + 0.1);
    hero->ControlPlayerMovement(move, 0, 0, c.flags);
    EXPECT_EQ(hero->trackType[0], c.legs) << "the upper body follows the legs again, flags " << c.flags;
    manager_->DeleteObject(hero);
  }
}

// A weapon busy after its strike holds the upper body in "Idle-Targeting" (62) while the legs run, and
// sneaking crouched it holds "Sneak-Idle-Targeting" (63); once its idle targeting time is over the upper
// body follows the legs again.
TEST_F(CharacterActions, ABusyWeaponHoldsTheUpperBodyInTheTargetingPose) {
  RegisterEffectsLayer();
  Slot(62, "Idle-Targeting", kLength, true);
  Slot(63, "Sneak-Idle-Targeting", kLength, true);
  Slot(76, "Sneak-F", kLength, true);
  for (const bool sneak : {false, true}) {
    CBaseCharacterObject* hero = Hero();
    if (sneak) hero->RequestSneakMode(false);
    const CVector3 move(0, 0, 1);
    hero->SetCurrentWeapon(Gun(hero, ""), false);
    hero->RequestNormalAttack();
    Act(hero, CCharacterAction::REQUEST_ATTACK);
    for (int frame = 0; frame < 40 && ActionKind(hero) != AM_FREE; ++frame) {
      AdvanceNow(0.05);
      Act(hero);
    }
    ASSERT_EQ(ActionKind(hero), AM_FREE);
    auto* weapon = dynamic_cast<CWeaponObject*>(hero->GetCurrentWeapon());
    ASSERT_TRUE(weapon && weapon->IsBusy());
    hero->ControlPlayerMovement(move, 0, 0, MOVE_FORWARD);
    EXPECT_EQ(hero->trackType[0], sneak ? 63 : 62) << sneak;
    EXPECT_EQ(hero->trackType[1], sneak ? 76 : 10) << sneak;
    AdvanceNow(gun_->Idle_targeting_time + 0.1);
    EXPECT_FALSE(weapon->IsBusy());
    hero->ControlPlayerMovement(move, 0, 0, MOVE_FORWARD);
    EXPECT_EQ(hero->trackType[0], hero->trackType[1]) << sneak;
    manager_->DeleteObject(hero);
  }
}

TEST_F(CharacterActions, AThrowHeldForTwentySecondsLeavesItsIdleAfterTen) {
  CBaseCharacterObject* hero = Hero();
  CBaseObject* stone = Object("Stone", Template(0, {-1, -1, -1}, {1, 1, 1}), {60, 20, 50});
  keys_.held = true;
  hero->ThrowObject(stone, false);
  auto* thrower = dynamic_cast<CCharacterActionThrow*>(hero->GetCurrentAction());
  ASSERT_NE(thrower, nullptr);
  Act(hero);
  EXPECT_EQ(thrower->Phase, 0);
  AdvanceNow(kLength + 0.01);
  Act(hero);
  ASSERT_EQ(thrower->Phase, 1);
  for (double t = 0.0; t < 9.9; t += 0.5) {
    AdvanceNow(0.5);
    Act(hero);
    if (thrower->Phase != 1) break;
  }
  EXPECT_EQ(thrower->Phase, 1) << "held within the ten seconds";
  AdvanceNow(0.2);
  Act(hero);
  EXPECT_EQ(thrower->Phase, 2) << "the end after ten seconds, with the key still held";
  // A throw in progress takes no other throw.
  hero->ThrowObject(stone, true);
  EXPECT_EQ(ActionKind(hero), AM_THROW);
}

TEST_F(CharacterActions, TheLowThrowLetGoAtOnceUsesTheMinimumForceAndOnlyItSpins) {
  tmpl_->Throw_speed = 50.0f;
  tmpl_->Throw_min_force_mult = 0.4f;
  tmpl_->Throw_max_force_time = 1000.0f;
  const struct {
    bool low;
    float speed;
    bool spins;
  } cases[] = {{true, 0.4f * 50.0f, true}, {false, 50.0f, false}};
  for (const auto& c : cases) {
    CBaseCharacterObject* hero = Hero();
    CBaseObject* stone = Object("Stone", Template(0, {-1, -1, -1}, {1, 1, 1}), {60, 20, 50});
    keys_.held = false;
    hero->ThrowObject(stone, c.low);
    auto* thrower = dynamic_cast<CCharacterActionThrow*>(hero->GetCurrentAction());
    ASSERT_NE(thrower, nullptr);
    for (int i = 0; i < 40 && thrower->ThrownObject; ++i) {
      Act(hero);
      AdvanceNow(0.05);
    }
    ASSERT_EQ(thrower->ThrownObject, nullptr) << "released";
    EXPECT_EQ(Count("throwexit"), 1);
    const CVector3 v = stone->GetPhysicsVelocityVector();
    const CVector3 w = stone->GetPhysicsAngularVelocityVector();
    if (c.low) {
      EXPECT_NEAR(v.length(), c.speed, 0.05f * c.speed) << "force " << v.length() / 50.0f;
      EXPECT_NEAR(v.y, 0.0f, 1e-3f) << "the low throw is flat";
    } else {
      EXPECT_GT(v.length(), 1.0f);
    }
    EXPECT_EQ(w.length() > 1e-3f, c.spins) << c.low;
    ClearCalls();
    manager_->DeleteObject(hero);
  }
}

TEST_F(CharacterActions, AnAimedThrowWithoutALobFallsBackToTheCamerasThrow) {
  ASSERT_NE(gGameControl, nullptr);
  tmpl_->Throw_speed = 30.0f;
  CBaseCharacterObject* hero = Hero();
  // The target stands within 10 units: the lob has no real speed.
  CBaseCharacterObject* target = Person("Target", {55, 10, 50});
  CBaseObject* stone = Object("Stone", Template(0, {-1, -1, -1}, {1, 1, 1}), {52, 20, 50});
  gGameControl->CameraSettingsActual.BlendObjectsCollidingWithCamera = 1;
  gGameControl->Targetter.LineOfSight.Target = target;
  hero->ThrowObject(stone, false);
  auto* thrower = static_cast<CCharacterActionThrow*>(hero->GetCurrentAction());
  thrower->Release();
  gGameControl->Targetter.LineOfSight.Target = nullptr;
  gGameControl->CameraSettingsActual.BlendObjectsCollidingWithCamera = 0;
  const CVector3 v = stone->GetPhysicsVelocityVector();
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
  EXPECT_GT(v.length(), 1.0f);
}

TEST_F(CharacterActions, ADrawChangesTheWeaponAtTheEndOfItsAnimation) {
  CBaseCharacterObject* hero = Hero();
  CWeaponObject* gun = Gun(hero);
  hero->SetCurrentWeapon(gun, true);
  ASSERT_EQ(ActionKind(hero), AM_DRAW_WEAPON);
  EXPECT_EQ(hero->GetCurrentWeapon(), nullptr);
  EXPECT_EQ(hero->GetCurrentOrQueuedWeapon(), gun);
  Act(hero);  // "Draw" starts
  AdvanceNow(kLength * 0.6);
  Act(hero);
  EXPECT_EQ(hero->GetCurrentWeapon(), nullptr) << "not at the start";
  AdvanceNow(kLength * 0.6);
  Act(hero);
  EXPECT_EQ(hero->GetCurrentWeapon(), gun);
  Act(hero);
  EXPECT_EQ(ActionKind(hero), AM_FREE);
  // Putting it away: the hide action clears it at the end of "Hide".
  hero->SetCurrentWeapon(nullptr, true);
  ASSERT_EQ(ActionKind(hero), AM_HIDE_WEAPON);
  Act(hero);
  EXPECT_EQ(hero->GetCurrentWeapon(), gun);
  AdvanceNow(kLength + 0.01);
  Act(hero);
  EXPECT_EQ(hero->GetCurrentWeapon(), nullptr);
}

TEST_F(CharacterActions, ASavedPreviousActionComesBackAndNoneStaysNone) {
  CBaseCharacterObject* hero = Hero();
  const struct {
    bool withPrevious;
    std::string stored;
  } cases[] = {{true, std::string("\0\0\0\0", 4)}, {false, std::string("\xff\xff\xff\xff", 4)}};
  for (const auto& c : cases) {
    hero->GetCurrentAction()->ChangeAction(AM_ATTACK, false);
    CCharacterAction* shoot = hero->GetCurrentAction();
    ASSERT_EQ(shoot->GetKind(), AM_ATTACK);
    if (!c.withPrevious) shoot->Previous = nullptr;
    static_cast<CCharacterActionShoot*>(shoot)->SeriesIndex = 7;
    const std::string file = SaveObject(hero);
    EXPECT_EQ(test::Payload(file, "ac_C").size(), 33u);
    EXPECT_EQ(test::Payload(file, "mmod"), c.stored);
    EXPECT_EQ(test::Payload(file, "acCC").size(), 8u);
    // The character reads its own savegame back into actions made anew.
    hero->GetCurrentAction()->ChangeAction(AM_FREE, true);
    CBaseCharacterObject* copy = hero;
    LoadObject(copy);
    ASSERT_EQ(ActionKind(copy), AM_ATTACK);
    const CCharacterAction* loaded = copy->GetCurrentAction();
    EXPECT_EQ(loaded->Previous, c.withPrevious ? copy->FindAction(AM_FREE) : nullptr);
    EXPECT_EQ(static_cast<const CCharacterActionShoot*>(loaded)->SeriesIndex, 7);
    hero->GetCurrentAction()->ChangeAction(AM_FREE, true);
  }
}

TEST_F(CharacterActions, ASavedActionOfNoKindAndChunksOfTheWrongSizeKeepTheState) {
  CBaseCharacterObject* hero = Hero();
  const auto write = [&](int32_t action, int32_t blockSize) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
    uint8_t player = 1;
    gChunkSaver.SaveItem("PLYR", player);
    int32_t mode = MM_RUN;
    gChunkSaver.SaveItem("MMod", mode);
    gChunkSaver.SaveItem("MMod", action);
    uint8_t block[40] = {};
    gChunkSaver.SaveItem("ac_C", block, blockSize);
    ASSERT_TRUE(gChunkSaver.Close());
  };
  write(9, 33);
  ClearLog();
  LoadObject(hero);
  EXPECT_EQ(ActionKind(hero), AM_FREE);
  EXPECT_NE(FindLogged("the saved action 9 is none of its actions"), "");
  write(AM_RELOAD, 20);
  ClearLog();
  LoadObject(hero);
  ASSERT_EQ(ActionKind(hero), AM_RELOAD);
  EXPECT_EQ(hero->GetCurrentAction()->CanLeave, 1) << "the cut block is not read";
  EXPECT_NE(FindLogged("chunk 'ac_C' holds 20 bytes instead of 33"), "");
}

TEST_F(CharacterActions, DeletedObjectsAreForgottenByTheActionsAndTheMoveToPoint) {
  CBaseCharacterObject* hero = Hero();
  CBaseObject* stone = Object("Stone", Template(0, {-1, -1, -1}, {1, 1, 1}), {60, 20, 50});
  CBaseObject* victim = Person("Victim", {70, 10, 50});
  CWeaponObject* gun = Gun(hero);
  auto* shoot = static_cast<CCharacterActionShoot*>(hero->FindAction(AM_ATTACK));
  auto* draw = static_cast<CCharacterActionDrawWeapon*>(hero->FindAction(AM_DRAW_WEAPON));
  auto* thrower = static_cast<CCharacterActionThrow*>(hero->FindAction(AM_THROW));
  auto* walk = static_cast<CMovementModeToPoint*>(hero->FindMovementMode(MM_TOPOINT));
  ASSERT_TRUE(shoot && draw && thrower && walk);
  shoot->MeleeTarget = victim;
  draw->SetWeapon(gun);
  thrower->SetThrownObject(stone);
  walk->TargetObject = stone;
  manager_->DeleteObject(victim);
  manager_->DeleteObject(gun);
  manager_->DeleteObject(stone);
  EXPECT_EQ(shoot->MeleeTarget, nullptr);
  EXPECT_EQ(draw->WeaponToDraw, nullptr);
  EXPECT_EQ(thrower->ThrownObject, nullptr);
  EXPECT_EQ(walk->TargetObject, nullptr);
}

// A cutscene taken over a player character in the middle of a hand action ends the action at once, by
// force: a running throw is aborted and the hand is free when the cutscene begins.
TEST_F(CharacterActions, ACutscenesBeginForcesARunningActionFree) {
  CBaseCharacterObject* hero = Hero();
  hero->GetCurrentAction()->ChangeAction(AM_THROW, false);
  ASSERT_EQ(ActionKind(hero), AM_THROW);
  auto* thrower = static_cast<CCharacterActionThrow*>(hero->GetCurrentAction());
  thrower->CanLeave = 0;  // a running throw, which an unforced change could not leave
  thrower->Phase = 2;
  hero->OnCutsceneBegin();
  EXPECT_EQ(ActionKind(hero), AM_FREE);
  EXPECT_EQ(thrower->Phase, 0);
}

}  // namespace
}  // namespace test
