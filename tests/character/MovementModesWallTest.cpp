// The wall walk on a wall element of its own (a box 40 wide, 4 deep and 30 high whose near face lies at
// z = 68), on the real physics world: the game type that forbids it, the corner rule of the entry, the
// glide to 4 units from the face, the postures on entry and exit, the wall key during a shot, the side
// window of the wall shot, the slide to the body's right and left up to the wall's end (also for a wide
// body on the ground) and the saved block.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "character/MovementModesWall.h"
#include "core/frame/GameFrame.h"
#include "physics/PhysicsInst.h"
#include "platform/karma/Karma.h"
#include "tests/character/ActionFixture.h"
#include "tests/core/storage/SavedItems.h"
#include "world/WorldLayer.h"
#include "world/freespace/FSMElement.h"

namespace test {
namespace {

constexpr float kWallAnimation = 0.3f;  // longer than the entry glide

class WallModes : public ActionFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();
    ActionFixture::SetUp();
    feel_.GameType = 0;
    for (int32_t type = 100; type <= 147; ++type)
      Slot(type, GetCharacterAnimationName(type), kWallAnimation, type == 108 || type == 127);
    for (int32_t type = 196; type <= 207; ++type)
      Slot(type, GetCharacterAnimationName(type), kWallAnimation, false);
    wall_.KindFlags = CFSMElement::KIND_FLAG_WALL;
    wall_.LocalMin = CVector3(-20, 0, -2);
    wall_.LocalMax = CVector3(20, 30, 2);
    wall_.GameMatrix = Matrix::Identity();
    wall_.GameMatrix.m[3][0] = 50;
    wall_.GameMatrix.m[3][2] = 70;
    GameFrame().CurrentFrameElapsedTime = 0.03f;
  }
  // A player on the ground 6 units before the wall's face, facing it, in the mode of the kind.
  CBaseCharacterObject* Walker(float x, int32_t kind = MM_WALK) {
    CBaseCharacterObject* hero = Hero({x, 0, 62});
    if (!hero->physicsInst) hero->CreatePhysics(0);
    hero->SetRotation(CVector3(0, 0, 0));
    hero->physicsInst->SetGrounded(true);
    hero->GetCurrentMovementMode()->ChangeMode(kind, true);
    EXPECT_EQ(hero->GetActualMovementMode(), kind);
    hero->SetWallContact(&wall_);
    return hero;
  }
  static CMovementModeWallWalk* Wall(CBaseCharacterObject* hero) {
    return dynamic_cast<CMovementModeWallWalk*>(hero->GetCurrentMovementMode());
  }
  // One frame of the player's control; the physics clock follows the frame's.
  void Frame(CBaseCharacterObject* hero, int32_t flags = 0) {
    gGlobalTimer.SetLastFrameTime(GameFrame().CurrentFrameTime);
    hero->ControlMovement(CVector3(0, 0, 0), 0.0f, 0.0f, flags);
  }
  // Entered and past the in animation: on the wall, idle.
  CMovementModeWallWalk* OnTheWall(CBaseCharacterObject* hero) {
    EXPECT_TRUE(hero->TryEnterWall(false));
    CMovementModeWallWalk* mode = Wall(hero);
    EXPECT_NE(mode, nullptr);
    if (!mode) return nullptr;
    for (int i = 0; i < 12; ++i) {
      Frame(hero);
      AdvanceNow(0.03);
    }
    EXPECT_EQ(mode->Phase, 1);
    return mode;
  }

  // One frame of the player's control, then one step of the physics world.
  void Step(CBaseCharacterObject* hero, int32_t flags) {
    Frame(hero, flags);
    AdvanceNow(0.03);
    gGlobalTimer.SetLastFrameTime(GameFrame().CurrentFrameTime);
    detail_->Update();
  }
  // Entered and past the in animation, with the physics world stepping.
  CMovementModeWallWalk* EnterAndSettle(CBaseCharacterObject* hero) {
    EXPECT_TRUE(hero->TryEnterWall(false));
    CMovementModeWallWalk* mode = Wall(hero);
    if (!mode) return nullptr;
    for (int i = 0; i < 12; ++i) Step(hero, 0);
    EXPECT_EQ(mode->Phase, 1);
    return mode;
  }

  CFSMElement wall_;
};

TEST_F(WallModes, TheWallKeyDoesNothingWithTheTavikGameType) {
  for (const int32_t gameType : {1, 0}) {
    feel_.GameType = gameType;
    CBaseCharacterObject* hero = Walker(50);
    hero->WallOperate();
    EXPECT_EQ(hero->GetActualMovementMode(), gameType == 1 ? MM_WALK : MM_WALL_WALK) << gameType;
    manager_->DeleteObject(hero);
  }
  // Nor does it leave the wall.
  CBaseCharacterObject* hero = Walker(50);
  CMovementModeWallWalk* mode = OnTheWall(hero);
  ASSERT_NE(mode, nullptr);
  feel_.GameType = 1;
  hero->WallOperate();
  EXPECT_EQ(mode->Phase, 1);
}

TEST_F(WallModes, AProbeNearerToACornerThanTheSmallerEndDistanceIsRefused) {
  // The face crosses the box's z axis: its end distances are 6 and 6, so 5.5 from a corner at x = +-20.
  wall_.WallCornerZMin = 6.0f;
  wall_.WallCornerZMax = 7.0f;
  const struct {
    float x;
    bool accepted;
  } cases[] = {{50, true}, {64, true}, {65, false}, {35, false}, {36, true}};
  for (const auto& c : cases) {
    CBaseCharacterObject* hero = Walker(c.x);
    EXPECT_EQ(hero->TryEnterWall(true), c.accepted) << c.x;
    EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK) << "only asked";
    manager_->DeleteObject(hero);
  }
  // Off the ground nothing is entered.
  CBaseCharacterObject* hero = Walker(50);
  hero->physicsInst->SetGrounded(false);
  EXPECT_FALSE(hero->TryEnterWall(true));
}

TEST_F(WallModes, TheEntryFacesTheWallAndGlidesTheBodyToFourUnitsFromTheFace) {
  CBaseCharacterObject* hero = Walker(50);
  hero->SetRotation(CVector3(0, 20, 0));
  ASSERT_TRUE(hero->TryEnterWall(false));
  CMovementModeWallWalk* mode = Wall(hero);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->Side, 1);
  EXPECT_NEAR(mode->WallYaw, 0.0f, 1e-4f);
  EXPECT_NEAR(mode->EntryStartYaw, 20.0f, 1e-4f);
  EXPECT_NEAR(mode->WallDirection.x, -1.0f, 1e-5f) << "to the right of the body facing the wall";
  EXPECT_NEAR(mode->WallNormal.z, 6.0f, 1e-4f) << "the face normal times the distance to the face";
  EXPECT_FLOAT_EQ(mode->WallOffset, wall_.WallNearDistance);
  float p[3];
  for (int i = 0; i < 10; ++i) {
    Frame(hero);
    AdvanceNow(0.03);
  }
  MdtBodyGetPosition(hero->physicsInst->GetBody(), p);
  EXPECT_NEAR(p[2] * 10.0f, 64.0f, 0.05f);
  EXPECT_NEAR(p[0] * 10.0f, 50.0f, 0.05f);
  EXPECT_NEAR(hero->Rotation.y, 2.0f, 0.5f) << "nine tenths of the turn to the wall's yaw";
  EXPECT_EQ(Count("action=Wall-in"), 1);
}

TEST_F(WallModes, AnInAnimationOfLengthZeroCountsAsFinishedInTheTurn) {
  CBaseCharacterObject* hero = Walker(50);
  hero->SetRotation(CVector3(0, 30, 0));
  ASSERT_TRUE(hero->TryEnterWall(false));
  CMovementModeWallWalk* mode = Wall(hero);
  ASSERT_NE(mode, nullptr);
  mode->Entering = 0;
  mode->Phase = 0;
  mode->PhaseStart = mode->PhaseEnd = GameFrame().CurrentFrameTime;
  mode->Move(CVector3(0, 0, 0));
  EXPECT_TRUE(std::isfinite(hero->Rotation.y));
  EXPECT_NEAR(hero->Rotation.y, 0.0f, 0.01f);
}

TEST_F(WallModes, ThePostureOfTheEntryAndOfTheExitChooseTheModeAfterTheWall) {
  const struct {
    int32_t from;
    int32_t step;  // a posture toggle on the wall, 0 for none
    int32_t posture;
    int32_t after;
  } cases[] = {{MM_SNEAK, 0, 6, MM_SNEAK},
               {MM_WALK, 0, 5, MM_WALK},
               {MM_RUN, 0, 5, MM_RUN},
               {MM_SNEAK, 1, 5, MM_WALK},
               {MM_WALK, -1, 6, MM_SNEAK}};
  for (const auto& c : cases) {
    CBaseCharacterObject* hero = Walker(50, c.from);
    ClearCalls();
    CMovementModeWallWalk* mode = OnTheWall(hero);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->Posture, c.step ? (c.posture == 5 ? 6 : 5) : c.posture) << c.from;
    if (c.step) hero->AdvanceMovementMode(c.step);
    EXPECT_EQ(mode->Posture, c.posture) << c.from << " " << c.step;
    Frame(hero);
    hero->WallOperate();
    EXPECT_EQ(mode->Phase, 2) << c.from;
    AdvanceNow(kWallAnimation + 0.05);
    Frame(hero);
    EXPECT_EQ(hero->GetActualMovementMode(), c.after) << c.from << " " << c.step;
    EXPECT_EQ(Count("action=Wall-in"), 1);
    EXPECT_EQ(Count("action=Wall-out"), 1);
    manager_->DeleteObject(hero);
  }
}

TEST_F(WallModes, TheWallKeyDuringAWallShotOrThrowDoesNotLeave) {
  CBaseCharacterObject* hero = Walker(50);
  CMovementModeWallWalk* mode = OnTheWall(hero);
  ASSERT_NE(mode, nullptr);
  const struct {
    int32_t animation;
    bool leaves;
  } cases[] = {{115, false}, {130, false}, {200, false}, {140, true}, {108, true}, {104, true}};
  for (const auto& c : cases) {
    mode->Phase = 1;
    mode->Animation = c.animation;
    hero->WallOperate();
    EXPECT_EQ(mode->Phase, c.leaves ? 2 : 1) << c.animation;
  }
}

TEST_F(WallModes, ASideSwitchOfTheWallShotWithinASecondIsRefusedAndRestartsTheWindow) {
  CBaseCharacterObject* hero = Walker(50);
  CMovementModeWallWalk* mode = OnTheWall(hero);
  ASSERT_NE(mode, nullptr);
  const auto shoot = [&](int32_t animation, int32_t direction) {
    mode->Animation = animation;
    mode->Direction = direction;
    mode->AimOutEnd = CGameTime::ZERO;
    bool accepted = false;
    const int32_t answer = mode->SelectShootAnimation(accepted);
    return accepted ? answer : -1;
  };
  ClearCalls();
  EXPECT_EQ(shoot(110, 3), 113) << "lean right idle gives the right shoot-in";
  EXPECT_EQ(mode->LastShootSide, 1);
  EXPECT_EQ(shoot(110, 1), -1) << "only sideways input shoots";
  EXPECT_EQ(shoot(110, 3), 113) << "the same side again starts the window";
  AdvanceNow(0.6);
  EXPECT_EQ(shoot(109, 4), -1) << "the left side within the window";
  AdvanceNow(0.6);
  EXPECT_EQ(shoot(109, 4), -1) << "the refusal restarted the window";
  AdvanceNow(1.1);
  EXPECT_EQ(shoot(109, 4), 116);
  EXPECT_EQ(mode->LastShootSide, 2);
  EXPECT_EQ(Count("action=Lean-in"), 3);
}

TEST_F(WallModes, SidewaysInputSlidesAlongTheWallAndStopsWhereItEnds) {
  // A wall the physics world knows, where the element stands; a body 9 wide touches it from 4 units.
  tmpl_->XZ_tiles = 2.0f;
  Object("Wall", Template(5, {-20, 0, -2}, {20, 30, 2}), {50, 0, 70});
  CBaseCharacterObject* hero = Walker(50);
  CMovementModeWallWalk* mode = EnterAndSettle(hero);
  ASSERT_NE(mode, nullptr);
  const float x0 = hero->renderMatrix.m[3][0];
  for (int i = 0; i < 10; ++i) Step(hero, MOVE_STRAFE_RIGHT);
  EXPECT_EQ(mode->WallEnd, 0);
  // The body faces the wall (+z): its right is at -x.
  EXPECT_NEAR(x0 - hero->renderMatrix.m[3][0], 8.0f * 0.3f, 0.8f) << "Walk_LR_speed to the right";
  EXPECT_NEAR(hero->renderMatrix.m[3][2], 64.0f, 0.5f) << "at the wall";
  for (int i = 0; i < 20; ++i) Step(hero, MOVE_STRAFE_LEFT);
  EXPECT_NEAR(hero->renderMatrix.m[3][0] - x0, 8.0f * 0.3f, 0.8f) << "and back to the left";
  for (int i = 0; i < 200 && !mode->WallEnd; ++i) Step(hero, MOVE_STRAFE_RIGHT);
  EXPECT_EQ(mode->WallEnd, 1);
  const float end = hero->renderMatrix.m[3][0];
  EXPECT_GT(end, 30.0f) << "stopped before the wall's end";
  for (int i = 0; i < 10; ++i) Step(hero, MOVE_STRAFE_RIGHT);
  EXPECT_NEAR(hero->renderMatrix.m[3][0], end, 0.1f);
}

// The space tests of the slide stand half the body height up: a body 13.5 wide reaches below its feet
// at them, where the ground it stands on would fill every test (it was pushed off the wall and never
// slid).
TEST_F(WallModes, ABodyWiderThanItsHeightLessTenSlidesOnTheGroundItStandsOn) {
  tmpl_->XZ_tiles = 3.0f;
  wall_.WallNearDistance = 3.0f;  // the wall's contact test clears the wide body 4 units from the face
  Object("Wall", Template(5, {-20, 0, -2}, {20, 30, 2}), {50, 0, 70});
  Object("Ground", Template(5, {-60, -5, -60}, {60, 0, 60}), {50, 0, 62});
  CBaseCharacterObject* hero = Walker(50);
  CMovementModeWallWalk* mode = EnterAndSettle(hero);
  ASSERT_NE(mode, nullptr);
  const float x0 = hero->renderMatrix.m[3][0];
  for (int i = 0; i < 10; ++i) Step(hero, MOVE_STRAFE_RIGHT);
  EXPECT_NEAR(x0 - hero->renderMatrix.m[3][0], 8.0f * 0.3f, 0.8f);
  EXPECT_NEAR(hero->renderMatrix.m[3][2], 64.0f, 0.2f) << "not pushed off the wall";
  EXPECT_LT(mode->Push.length(), 1e-6f);
}

TEST_F(WallModes, TheModeSavesItsBlockAndThePosture) {
  CBaseCharacterObject* hero = Walker(50, MM_SNEAK);
  CMovementModeWallWalk* mode = OnTheWall(hero);
  ASSERT_NE(mode, nullptr);
  mode->LastShootSide = 2;
  mode->EndDistanceB = 13.0f;
  const std::string file = SaveObject(hero);
  EXPECT_EQ(test::Payload(file, "mvM1").size(), 162u);
  mode->Posture = 5;
  mode->LastShootSide = -1;
  mode->EndDistanceB = 1.0f;
  LoadObject(hero);
  mode = Wall(hero);  // a load makes the modes anew
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->Posture, 6);
  EXPECT_EQ(mode->LastShootSide, 2);
  EXPECT_FLOAT_EQ(mode->EndDistanceB, 13.0f);
}

}  // namespace
}  // namespace test
