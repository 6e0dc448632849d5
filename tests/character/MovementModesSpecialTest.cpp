// The roll, block, null and move-to-point modes of the player character on the real physics world:
// a roll without room, the block's remembered request, the move-to-point's first-frame success, its
// failure towards a tunnel exit, the input it locks and frees, and the savegame of its callback.

#include <gtest/gtest.h>

#include <string>

#include "character/GameControl.h"
#include "character/MovementModesSpecial.h"
#include "core/frame/GameFrame.h"
#include "tests/character/ActionFixture.h"
#include "tests/core/storage/SavedItems.h"
#include "world/WorldLayer.h"

namespace test {
namespace {

class SpecialModes : public ActionFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();  // the free-space map's room probe
    ActionFixture::SetUp();
    Run("function Person:Arrived(v) note(self, 'arrived=' .. v) end\n"
        "function Crate:Close() note(self, 'close') end\n");
    ASSERT_NE(gGameControl, nullptr);
    gGameControl->UnlockInput();
  }
  void TearDown() override {
    if (gGameControl) gGameControl->UnlockInput();
    ActionFixture::TearDown();
  }
  CBaseCharacterObject* Player(const CVector3& at = {50, 10, 50}) {
    CBaseCharacterObject* hero = Hero(at);
    if (!hero->physicsInst) hero->CreatePhysics(0);
    EXPECT_NE(hero->physicsInst, nullptr);
    return hero;
  }
  void Frame(CBaseCharacterObject* hero, int32_t flags = 0, const CVector3& move = {0, 0, 0}) {
    hero->ControlMovement(move, 0.0f, 0.0f, flags);
  }
};

TEST_F(SpecialModes, ARollWithoutRoomIsDroppedAndRaisesNothing) {
  tmpl_->Roll_F_speed = 20.0f;
  for (const bool room : {false, true}) {
    CBaseCharacterObject* hero = Player();
    CMeshObject* wall = room ? nullptr : Object("Wall", Template(5, {-20, -20, -3}, {20, 40, 3}), {50, 10, 53});
    ClearCalls();
    hero->GetCurrentMovementMode()->ChangeMode(MM_ROLL, false);
    ASSERT_EQ(hero->GetActualMovementMode(), MM_ROLL);
    for (int i = 0; i < 3; ++i) {
      Frame(hero, MOVE_FORWARD, {0, 0, 1});
      AdvanceNow(0.03);
    }
    EXPECT_EQ(Count("action=Roll"), room ? 1 : 0) << room;
    EXPECT_EQ(hero->GetActualMovementMode(), room ? MM_ROLL : MM_RUN) << room;
    if (wall) manager_->DeleteObject(wall);
    manager_->DeleteObject(hero);
  }
}

TEST_F(SpecialModes, ARunRequestedWhileBlockedIsTakenByTheUnblock) {
  CBaseCharacterObject* hero = Player();
  hero->RequestWalkMode();
  hero->PlayerBlock(1);
  ASSERT_TRUE(hero->IsPlayerBlocked());
  auto* block = static_cast<CMovementModeBlock*>(hero->GetCurrentMovementMode());
  EXPECT_EQ(block->ReturnKind, MM_WALK);
  EXPECT_EQ(block->Hold, 1);
  hero->RequestRunMode();
  EXPECT_TRUE(hero->IsPlayerBlocked()) << "refused while locked";
  EXPECT_EQ(block->ReturnKind, MM_RUN);
  hero->PlayerBlock(0);  // already blocked: the first return kind stays
  EXPECT_EQ(block->ReturnKind, MM_RUN);
  // The block saves only its hold.
  const std::string file = SaveObject(hero);
  EXPECT_EQ(test::Payload(file, "blck"), std::string("\1", 1));
  EXPECT_EQ(file.find("mv_C"), std::string::npos);
  hero->PlayerUnBlock();
  EXPECT_EQ(hero->GetActualMovementMode(), MM_RUN);
  EXPECT_EQ(block->Locked, 0);
  // From the ladder the block returns to the mode before the ladder.
  hero->RequestWalkMode();
  hero->GetCurrentMovementMode()->ChangeMode(MM_CLIMB, true);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_CLIMB);
  hero->PlayerBlock(0);
  hero->PlayerUnBlock();
  EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
}

TEST_F(SpecialModes, AMoveToAPointUnderTheCharacterSucceedsInTheFirstFrame) {
  CBaseCharacterObject* hero = Player();
  const CVector3 here(hero->renderMatrix.m[3][0], hero->renderMatrix.m[3][1] - 5.0f, hero->renderMatrix.m[3][2]);
  hero->PlayerMoveToPoint(here, MM_WALK, MM_RUN, "Arrived");
  ASSERT_EQ(hero->GetActualMovementMode(), MM_TOPOINT);
  ClearCalls();
  Frame(hero);
  EXPECT_EQ(Count("arrived=1"), 1);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_RUN);
  EXPECT_EQ(gGameControl->InputLocked, 0);
}

// The walk to a point goes on while its body moves at more than half the pace it is driven at (the
// walk's, the run's), and ends once it has lagged below that for a quarter of a second.
TEST_F(SpecialModes, AMoveToAPointGoesOnWhileItsBodyKeepsUpWithItsPace) {
  tmpl_->Walk_F_speed = 20.0f;  // the demo hero's: 2 physics units a second
  tmpl_->Run_F_speed = 75.0f;
  const struct {
    int32_t kind;
    float velocity;  // physics units a second
    bool goesOn;
  } cases[] = {{MM_WALK, 2.0f, true}, {MM_WALK, 0.6f, false}, {MM_RUN, 7.5f, true}, {MM_RUN, 3.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.velocity));
    CBaseCharacterObject* hero = Player();
    hero->PlayerMoveToPoint(CVector3(400, 10, 400), c.kind, MM_WALK, nullptr);
    auto* walk = static_cast<CMovementModeToPoint*>(hero->GetCurrentMovementMode());
    Frame(hero);
    ASSERT_EQ(walk->Phase, 1);
    for (int frame = 0; frame < 10 && walk->Phase == 1; ++frame) {
      hero->physicsInst->SetPhysicsVelocity(CVector3(c.velocity, 0, 0));
      AdvanceNow(0.1);
      Frame(hero);
    }
    EXPECT_EQ(hero->GetActualMovementMode() == MM_TOPOINT && walk->Phase == 1, c.goesOn);
    hero->RequestWalkMode();
  }
}

TEST_F(SpecialModes, AFailedMoveToATunnelExitCallsCloseOnItsObject) {
  CBaseCharacterObject* hero = Player();
  CMeshObject* hatch = Object("Hatch", Template(5), {90, 10, 90});
  hero->PlayerMoveToPoint(CVector3(90, 10, 90), MM_WALK, MM_TUNEL_JUMP_OUT, "Arrived");
  auto* walk = static_cast<CMovementModeToPoint*>(hero->GetCurrentMovementMode());
  walk->TargetObject = hatch;
  ClearCalls();
  Frame(hero);
  EXPECT_EQ(walk->Phase, 1);
  EXPECT_EQ(gGameControl->InputLocked, 1) << "the walk locks the player's input";
  // Five seconds without arriving.
  AdvanceNow(5.1);
  Frame(hero);
  EXPECT_EQ(walk->Phase, 2);
  Frame(hero);
  EXPECT_EQ(Count("arrived=0"), 1);
  EXPECT_EQ(Count("Hatch:close"), 1);
  EXPECT_EQ(gGameControl->InputLocked, 0);
}

TEST_F(SpecialModes, AForcedChangeDuringTheWalkUnlocksTheInput) {
  CBaseCharacterObject* hero = Player();
  hero->PlayerMoveToPoint(CVector3(90, 10, 90), MM_RUN, MM_WALK, nullptr);
  Frame(hero);
  ASSERT_EQ(gGameControl->InputLocked, 1);
  hero->RequestWalkMode();
  EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
  EXPECT_EQ(gGameControl->InputLocked, 0);
}

TEST_F(SpecialModes, TheMoveToPointKeepsItsCallbackAcrossASavegame) {
  CBaseCharacterObject* hero = Player();
  hero->PlayerMoveToPoint(CVector3(90, 10, 90), MM_SNEAK, MM_WALK, "Arrived");
  Frame(hero);
  const std::string file = SaveObject(hero);
  const std::string block = test::Payload(file, "mvM1");
  ASSERT_EQ(block.size(), 56u);
  EXPECT_EQ(block.substr(4, 4), std::string(4, '\0')) << "no memory reference in the file";
  EXPECT_EQ(test::Payload(file, "mmod"), std::string("\6\0\0\0", 4));
  EXPECT_EQ(test::Payload(file, "nmod"), std::string("\5\0\0\0", 4));
  // The character reads its own savegame back into modes made anew.
  hero->RequestWalkMode();
  CBaseCharacterObject* copy = hero;
  LoadObject(copy);
  ASSERT_EQ(copy->GetActualMovementMode(), MM_TOPOINT);
  const auto* loaded = static_cast<const CMovementModeToPoint*>(copy->GetCurrentMovementMode());
  EXPECT_EQ(loaded->CallbackName, "Arrived");
  EXPECT_EQ(loaded->MoveKind, MM_SNEAK);
  EXPECT_EQ(loaded->NextKind, MM_WALK);
  EXPECT_EQ(loaded->Target.x, 90.0f);
}

}  // namespace
}  // namespace test
