// The ladder and ladder-jump modes on a ladder element of its own (a block of four markers 30 units
// high, side 0 facing +z), the lean's camera blends and animation choices, and the saved block sizes
// of the modes.

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "character/GameControl.h"
#include "character/MovementModesLadder.h"
#include "character/MovementModesLean.h"
#include "character/MovementModesSpecial.h"
#include "math/MatrixBlock.h"
#include "math/MatrixLoaders.h"
#include "render/camera/GameCamera.h"
#include "tests/character/ActionFixture.h"
#include "tests/core/storage/SavedItems.h"
#include "world/freespace/FSMElement.h"

namespace test {
namespace {

// The translation goes in the fourth row of the matrix, and the rest stays identity. A marker or
// ladder placed with it is therefore moved but not turned, so side 0 keeps facing +z.
Matrix At(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// The ladder is a member of the fixture, so each test gets a fresh one and may set its Touching by
// hand. The modes reach it through the pointer that Climber passes to SetLadder.
class LadderModes : public ActionFixture {
 protected:
  void SetUp() override {
    ActionFixture::SetUp();
    tmpl_->Ladder_speed = 12.0f;
    gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
    // The ladder stands at (50, 0, 60), its two sides 2 units apart, from height 0 to 30.
    ladder_.KindFlags = CFSMElement::KIND_FLAG_LADDER;
    auto block = std::make_unique<CMatrixBlock>();
    // The first pair is the bottom and top of one side, the second pair the same two units along
    // x. Markers are local to the element: with the GameMatrix below, the bottom marker (0, 0, 0)
    // ends up at (50, 0, 60) and the top one at (50, 30, 60).
    block->SetMarkers(At(0, 0, 0), At(0, 30, 0), At(2, 0, 0), At(2, 30, 0));
    ladder_.LadderBlock = std::move(block);
    ladder_.GameMatrix = At(50, 0, 60);
  }
  void TearDown() override {
    // The camera belongs to this fixture's setup, so it goes first, while what the base fixture
    // set up still exists.
    gCurrentCamera.reset();
    ActionFixture::TearDown();
  }
  // Puts a character into the climb mode with the ladder attached, but runs no frame, so entering
  // the ladder is still to come. Walk is requested first because it becomes the mode before the
  // ladder, to which a refused entry returns. The ladder is set after the change because the climb
  // mode is reached as the current mode.
  CBaseCharacterObject* Climber(const CVector3& at, float heading) {
    CBaseCharacterObject* hero = Hero(at);
    if (!hero->physicsInst) hero->CreatePhysics(0);
    hero->SetRotation(CVector3(0, heading, 0));
    hero->RequestWalkMode();
    hero->GetCurrentMovementMode()->ChangeMode(MM_CLIMB, false);
    auto* climb = static_cast<CMovementModeClimb*>(hero->GetCurrentMovementMode());
    EXPECT_EQ(climb->GetKind(), MM_CLIMB);
    climb->SetLadder(&ladder_);
    return hero;
  }
  // The cast is unchecked, so call this while the climb is the current mode. Tests that leave the
  // ladder keep the pointer they got before leaving.
  static CMovementModeClimb* Climb(CBaseCharacterObject* hero) {
    return static_cast<CMovementModeClimb*>(hero->GetCurrentMovementMode());
  }

  CFSMElement ladder_;
};

TEST_F(LadderModes, ADiagonalClimbsAtFullSpeedWithTheIdleAnimation) {
  CBaseCharacterObject* hero = Climber({50, 1, 62.5f}, 180);
  CMovementModeClimb* climb = Climb(hero);
  // Setting the phase by hand skips the entry, so UpdateAnimation can be called directly without
  // running any frames.
  climb->Phase = 1;
  const struct {
    int32_t code;
    float speed;
    int32_t animation;
  } cases[] = {{1, 12, 93}, {2, -12, 94}, {5, 12, 92}, {6, 12, 92}, {7, -12, 92}, {8, -12, 92}, {3, 0, 92}};
  for (const auto& c : cases) {
    // Clears the cycle end that the previous case may have left, so every direction is judged from
    // the same start.
    climb->ClimbCycleEnd = CGameTime::ZERO;
    climb->Direction = c.code;
    climb->UpdateAnimation();
    // The speed is Ladder_speed from SetUp with a sign. Codes 5 and 6 give the full 12, as code 1
    // does, and 7 and 8 give -12, as code 2 does; a diagonal is not scaled down. Code 3 gives 0.
    EXPECT_EQ(climb->ClimbSpeed, c.speed) << c.code;
    EXPECT_EQ(climb->Animation, c.animation) << c.code;
  }
}

// The character stands at height 30, the ladder's top, on the side that faces +z. Headings 0 and 8
// start the descent and 15 and 180 give 1, the refusal, so the limit lies somewhere between 8 and
// 15 degrees.
TEST_F(LadderModes, FacingAwayAtTheTopDoesNotStartTheDescent) {
  const struct {
    float heading;
    int32_t result;
  } cases[] = {{0.0f, MM_CLIMB_START_UP}, {8.0f, MM_CLIMB_START_UP}, {15.0f, 1}, {180.0f, 1}};
  for (const auto& c : cases) {
    CBaseCharacterObject* hero = Climber({50, 30, 64}, c.heading);
    EXPECT_EQ(Climb(hero)->EnterLadder(), c.result) << c.heading;
    // Each heading gets a character of its own at the same spot, so the last one has to go before
    // the next is made.
    manager_->DeleteObject(hero);
  }
  // A refused entry goes back to the mode before the ladder in the same frame.
  CBaseCharacterObject* hero = Climber({50, 30, 64}, 90);
  // Set by hand so that the zero expected below proves that the refusal released the ladder.
  ladder_.Touching = 1;
  hero->ControlMovement(CVector3(0, 0, 0), 0, 0, MOVE_FORWARD);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
  EXPECT_EQ(ladder_.Touching, 0);
}

TEST_F(LadderModes, AtTheBottomTheStepOffTargetLiesThreeUnitsInFront) {
  CBaseCharacterObject* hero = Climber({50, 10, 62.5f}, 180);
  CMovementModeClimb* climb = Climb(hero);
  // Forgets the calls made while the character was set up, so the counts below belong to the one
  // frame that follows.
  ClearCalls();
  hero->ControlMovement(CVector3(0, 0, 0), 0, 0, MOVE_FORWARD);  // steps on from the bottom
  EXPECT_EQ(climb->SubState, MM_CLIMB_START_DOWN);
  EXPECT_EQ(Count("action=LadderIn"), 1);
  EXPECT_EQ(Count("hideweapon"), 1);
  climb->Phase = 1;
  // Height -1 is just below the ladder's bottom at 0, which is what makes CheckLadderEnd report
  // the bottom end.
  hero->SetPosition(CVector3(50, -1, 62.5f));
  hero->UpdateLocation(true, true);
  EXPECT_EQ(climb->CheckLadderEnd(), CMovementModeClimb::END_BOTTOM);
  hero->physicsInst->UpdateMoveToPosition();
  // The body's target is in physics units, ten world units each, so a target z of 6.3 there reads
  // as 63 here.
  const CVector3 target = hero->physicsInst->GetBodyTarget() * 10.0f;
  EXPECT_NEAR(target.x, 50.0f, 1e-3f);
  EXPECT_NEAR(target.z, 63.0f, 1e-3f);  // the bottom point + 3 along the side's facing
  // The target is for the middle of the body: with the ladder's bottom at height 0, half the body
  // height puts the feet on the ground.
  EXPECT_NEAR(target.y, climb->BodyHeight * 0.5f, 1e-3f);
}

TEST_F(LadderModes, AnEntryAnimationWithoutLengthCountsAsFinished) {
  CBaseCharacterObject* hero = Climber({50, 10, 62.5f}, 90);
  CMovementModeClimb* climb = Climb(hero);
  climb->Entering = 0;
  climb->SubState = MM_CLIMB_START_DOWN;
  climb->StartYaw = 90.0f;
  climb->TargetYaw = 180.0f;
  // Start and end are both the current time, so the elapsed time and the length are zero. A plain
  // division for the progress would be 0/0, which is not a number and would spread into the
  // camera's rotation.
  climb->PhaseStart = climb->PhaseEnd = GameFrame().CurrentFrameTime;
  climb->Move(CVector3(0, 0, 0));
  const auto* camera = static_cast<const GameCamera*>(gCurrentCamera.get());
  ASSERT_TRUE(std::isfinite(camera->camRotation.y));
  EXPECT_NEAR(camera->camRotation.y, 0.0f, 1e-3f);  // the target heading, reached
}

TEST_F(LadderModes, JumpingOffResetsTheLadderAndTheJumpReturnsBeforeTheLadder) {
  CBaseCharacterObject* hero = Climber({50, 10, 62.5f}, 180);
  CMovementModeClimb* climb = Climb(hero);
  climb->Phase = 1;
  climb->Entering = 0;
  ladder_.Touching = 1;
  hero->ControlMovement(CVector3(0, 0, 0), 0, 0, MOVE_JUMP);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_CLIMB_JUMP);
  // The climb mode is no longer current here, but the character keeps its mode objects, so the
  // pointer taken before the jump still shows the state that leaving the ladder reset.
  EXPECT_EQ(climb->Ladder, nullptr);
  EXPECT_EQ(climb->Entering, 1);
  EXPECT_EQ(ladder_.Touching, 0);
  // The jump ends in the mode before the ladder, or in run when that is none.
  const struct { int32_t beforeLadder, expected; } cases[] = {{MM_WALK, MM_WALK}, {MM_NONE, MM_RUN}};
  for (const auto& c : cases) {
    auto* jump = static_cast<CMovementModeClimbJump*>(hero->FindMovementMode(MM_CLIMB_JUMP));
    hero->GetCurrentMovementMode()->ChangeMode(MM_CLIMB_JUMP, true);
    ASSERT_EQ(hero->GetCurrentMovementMode(), jump);
    // The way back takes two steps: the jump names the climb as its previous mode, and the climb
    // names the mode before the ladder. Both are written after the change of mode, so the change
    // cannot overwrite them.
    jump->PreviousKind = MM_CLIMB;
    climb->PreviousKind = c.beforeLadder;
    // Together with Ready at 0 this puts the jump at its end, so the single frame below is enough
    // to leave it.
    jump->Phase = 2;
    jump->Ready = 0;
    hero->ControlMovement(CVector3(0, 0, 0), 0, 0, 0);
    EXPECT_EQ(hero->GetActualMovementMode(), c.expected) << c.beforeLadder;
  }
}

// The tests work on the camera settings in the global game control, so SetUp zeroes the look-at
// point and the roll to give the blends a known start. The mode-driven flag is saved and put back,
// because the tests overwrite it.
class LeanModes : public ActionFixture {
 protected:
  void SetUp() override {
    ActionFixture::SetUp();
    feel_.GameType = 1;
    ASSERT_NE(gGameControl, nullptr);
    savedDriven_ = gGameControl->ModeDrivenCamera;
    gGameControl->LookAtPointCopy = CVector3(0, 0, 0);
    for (float& v : gGameControl->CameraSettingsActual.LookAtPoint) v = 0.0f;
    gGameControl->CameraSettingsActual.CameraZRotation = 0.0f;
  }
  void TearDown() override {
    gGameControl->ModeDrivenCamera = savedDriven_;
    ActionFixture::TearDown();
  }
  // The mode in from is entered first because the lean goes back to it when the key is released.
  // Both changes are forced, so the mode the character was in does not matter.
  CPlayerLeanMode* Lean(CBaseCharacterObject* hero, int32_t from = MM_SNEAK) {
    hero->GetCurrentMovementMode()->ChangeMode(from, true);
    hero->GetCurrentMovementMode()->ChangeMode(MM_LEAN, true);
    EXPECT_EQ(hero->GetActualMovementMode(), MM_LEAN);
    return static_cast<CPlayerLeanMode*>(hero->GetCurrentMovementMode());
  }
  uint8_t savedDriven_ = 0;
};

// The blend lasts a quarter of a second. For the left key the look-at x goes from 0 through 2.5 at
// 0.125 s to 5, and the roll ends at 4; the right key mirrors the signs.
TEST_F(LeanModes, AModeDrivenLeanEasesTheRollAndTheLookAtPoint) {
  gGameControl->ModeDrivenCamera = 1;
  const struct {
    int32_t key;
    float roll, x;
  } cases[] = {{MOVE_STRAFE_LEFT, 4.0f, 5.0f}, {MOVE_STRAFE_RIGHT, -4.0f, -5.0f}};
  for (const auto& c : cases) {
    CBaseCharacterObject* hero = Hero();
    CPlayerLeanMode* lean = Lean(hero);
    CCameraSettings& actual = gGameControl->CameraSettingsActual;
    hero->ControlPlayerMovement(CVector3(0, 0, 0), 0, 0, MOVE_SPECIAL | c.key);
    // The first frame starts the blend with no time elapsed, so nothing has moved yet. Nothing in
    // the loop resets the point, so in the second pass this also shows that the first lean put it
    // back to zero.
    const float startX = actual.LookAtPoint[0];
    EXPECT_EQ(startX, 0.0f);
    AdvanceNow(0.125);
    hero->ControlPlayerMovement(CVector3(0, 0, 0), 0, 0, MOVE_SPECIAL | c.key);
    EXPECT_NEAR(actual.LookAtPoint[0], c.x * 0.5f, 1e-3f) << "half way along the sine at half the time";
    // Makes 0.255 s in total, just past the end of the blend, so the final values are compared and
    // not a point shortly before them.
    AdvanceNow(0.13);
    hero->ControlPlayerMovement(CVector3(0, 0, 0), 0, 0, MOVE_SPECIAL | c.key);
    EXPECT_NEAR(actual.CameraZRotation, c.roll, 1e-3f);
    EXPECT_NEAR(actual.LookAtPoint[0], c.x, 1e-3f);
    // Let go: back to the normal camera ("Normal camera"), then to the sneak.
    ClearLog();
    // The limit of 20 frames, one second in all, keeps a lean that never ends from hanging the
    // test; the mode check after the loop then fails.
    for (int i = 0; i < 20 && hero->GetActualMovementMode() == MM_LEAN; ++i) {
      AdvanceNow(0.05);
      hero->ControlPlayerMovement(CVector3(0, 0, 0), 0, 0, 0);
    }
    EXPECT_NE(FindLogged("Normal camera"), "");
    EXPECT_EQ(hero->GetActualMovementMode(), MM_SNEAK);
    EXPECT_NEAR(actual.CameraZRotation, 0.0f, 1e-3f);
    EXPECT_EQ(lean->ParamsRequested, 0) << "reset";
    manager_->DeleteObject(hero);
  }
}

TEST_F(LeanModes, WithoutAModeDrivenCameraTheScriptsGetSneakLeftOnce) {
  gGameControl->ModeDrivenCamera = 0;
  CBaseCharacterObject* hero = Hero();
  Lean(hero);
  ClearCalls();
  // The key is held for five frames, so a count of one shows that the camera call follows the
  // change of lean and not each frame.
  for (int i = 0; i < 5; ++i) {
    AdvanceNow(0.05);
    hero->ControlPlayerMovement(CVector3(0, 0, 0), 0, 0, MOVE_SPECIAL | MOVE_STRAFE_LEFT);
  }
  EXPECT_EQ(Count("camera=sneak_left"), 1);
  EXPECT_EQ(Count("leanparams"), 0) << "only with a mode-driven camera";
}

TEST_F(LeanModes, FromLeftToRightTheLeanPassesLeanLeftOut) {
  CBaseCharacterObject* hero = Hero();
  CPlayerLeanMode* lean = Lean(hero);
  std::vector<int32_t> seen;
  const auto frame = [&](int32_t key) {
    AdvanceNow(0.05);
    hero->ControlPlayerMovement(CVector3(0, 0, 0), 0, 0, MOVE_SPECIAL | key);
    // Records changes only, so an animation held over several frames appears once and the list
    // does not depend on how long each one lasts.
    if (seen.empty() || seen.back() != lean->LeanAnimation) seen.push_back(lean->LeanAnimation);
  };
  for (int i = 0; i < 3; ++i) frame(MOVE_STRAFE_LEFT);
  for (int i = 0; i < 4; ++i) frame(MOVE_STRAFE_RIGHT);
  // Seven frames give five entries. The 151 in the middle is the step out of the left lean, which
  // has to come before the right side's animations start.
  EXPECT_EQ(seen, (std::vector<int32_t>{150, 149, 151, 153, 152}));
}

TEST_F(LeanModes, GetGoogleLeanParamsIsAskedOnceAfterEachReset) {
  gGameControl->ModeDrivenCamera = 1;
  CBaseCharacterObject* hero = Hero();
  CPlayerLeanMode* lean = Lean(hero);
  ClearCalls();
  for (int i = 0; i < 3; ++i) hero->ControlPlayerMovement(CVector3(0, 0, 0), 0, 0, MOVE_SPECIAL);
  EXPECT_EQ(Count("leanparams"), 1);
  // A forced change away resets the lean; the next lean asks again.
  hero->RequestWalkMode();
  Lean(hero);
  // The same mode object serves the second lean, so the new request comes from the reset and not
  // from a fresh object.
  EXPECT_EQ(hero->GetCurrentMovementMode(), lean);
  hero->ControlPlayerMovement(CVector3(0, 0, 0), 0, 0, MOVE_SPECIAL);
  // The calls were not cleared in between, so two means one request for each lean.
  EXPECT_EQ(Count("leanparams"), 2);
  // The scripts' parameters hold only in the lean.
  hero->SetLeanParams(-8.0f, 6.0f, 0.0f);
  EXPECT_EQ(lean->LeanOffsetX, -8.0f);
  // A blend time of zero is stored as 0.01, so the blend keeps a length above zero.
  EXPECT_EQ(lean->CameraBlendTime, 0.01f);
}

// The ladder, the ladder jump, the roll, the move to point, the sneak and the lean save their blocks at
// their sizes, and a load gives a character whose modes are made anew the same mode with the same
// state: the fields that were set come back, and the loaded mode saves the same bytes again.
TEST_F(LeanModes, TheModesLoadBackTheStateTheySaved) {
  CBaseCharacterObject* hero = Hero();
  const struct {
    int32_t kind;
    // The size in bytes of the mvM1 payload. It changes as soon as a field is added to or dropped
    // from what the mode saves.
    size_t size;
    std::function<void(CMovementMode&)> set;
    std::function<void(const CMovementMode&)> check;
  } cases[] = {
      {MM_CLIMB, 77,
       [](CMovementMode& m) {
         // The cast to a reference throws when the current mode is of another class, so a wrong
         // mode cannot be written to by mistake.
         auto& climb = dynamic_cast<CMovementModeClimb&>(m);
         climb.SubState = 3, climb.Side = 1, climb.StartYaw = 12.5f, climb.ClimbSpeed = 2.5f;
       },
       [](const CMovementMode& m) {
         const auto& climb = dynamic_cast<const CMovementModeClimb&>(m);
         EXPECT_EQ(climb.SubState, 3);
         EXPECT_EQ(climb.Side, 1);
         EXPECT_EQ(climb.StartYaw, 12.5f);
         EXPECT_EQ(climb.ClimbSpeed, 2.5f);
       }},
      {MM_CLIMB_JUMP, 32,
       [](CMovementMode& m) {
         auto& jump = dynamic_cast<CMovementModeClimbJump&>(m);
         jump.BodyHeight = 17.0f, jump.Ready = 0;
       },
       [](const CMovementMode& m) {
         const auto& jump = dynamic_cast<const CMovementModeClimbJump&>(m);
         EXPECT_EQ(jump.BodyHeight, 17.0f);
         EXPECT_EQ(jump.Ready, 0);
       }},
      {MM_ROLL, 41,
       [](CMovementMode& m) {
         auto& roll = dynamic_cast<CMovementModeRoll&>(m);
         // The vector has length 1, as 0.36 + 0.64 = 1, so it is a valid direction for the roll.
         roll.Rolling = 1, roll.RollVector = CVector3(0.6f, 0, 0.8f), roll.RollSpeed = 25.0f;
       },
       [](const CMovementMode& m) {
         const auto& roll = dynamic_cast<const CMovementModeRoll&>(m);
         EXPECT_EQ(roll.Rolling, 1);
         EXPECT_EQ(roll.RollVector, CVector3(0.6f, 0, 0.8f));
         EXPECT_EQ(roll.RollSpeed, 25.0f);
       }},
      {MM_TOPOINT, 56,
       [](CMovementMode& m) {
         auto& walk = dynamic_cast<CMovementModeToPoint&>(m);
         walk.Distance = 33.0f, walk.Target = CVector3(70, 10, 80), walk.Pending = 0;
       },
       [](const CMovementMode& m) {
         const auto& walk = dynamic_cast<const CMovementModeToPoint&>(m);
         EXPECT_EQ(walk.Distance, 33.0f);
         EXPECT_EQ(walk.Target, CVector3(70, 10, 80));
         EXPECT_EQ(walk.Pending, 0);
       }},
      {MM_SNEAK, 44, [](CMovementMode& m) { dynamic_cast<CPlayerSneakMode&>(m).LastDirection = 4; },
       [](const CMovementMode& m) { EXPECT_EQ(dynamic_cast<const CPlayerSneakMode&>(m).LastDirection, 4); }},
      {MM_LEAN, 80,
       [](CMovementMode& m) {
         auto& lean = dynamic_cast<CPlayerLeanMode&>(m);
         lean.LeanOffsetX = -8.0f, lean.LeanRoll = 6.0f, lean.CameraBlendTime = 0.4f, lean.StartRoll = 3.0f;
       },
       [](const CMovementMode& m) {
         const auto& lean = dynamic_cast<const CPlayerLeanMode&>(m);
         EXPECT_EQ(lean.LeanOffsetX, -8.0f);
         EXPECT_EQ(lean.LeanRoll, 6.0f);
         // 0.4 has no exact float form, but an exact comparison holds because the value is saved
         // and loaded as the same bytes.
         EXPECT_EQ(lean.CameraBlendTime, 0.4f);
         EXPECT_EQ(lean.StartRoll, 3.0f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    hero->GetCurrentMovementMode()->ChangeMode(c.kind, true);
    ASSERT_EQ(hero->GetActualMovementMode(), c.kind);
    CMovementMode* saved = hero->GetCurrentMovementMode();
    c.set(*saved);
    // Phase and Direction belong to every mode, so they are set here once for all cases and
    // checked again after the load.
    saved->Phase = 2, saved->Direction = 5;
    const std::string file = SaveObject(hero);
    EXPECT_EQ(test::Payload(file, "mvM1").size(), c.size);
    // Away from the mode, then the savegame read back: the character's modes are made anew.
    hero->RequestWalkMode();
    LoadObject(hero);
    ASSERT_EQ(hero->GetActualMovementMode(), c.kind);
    // Fetched again because the load has replaced the modes; the pointer in saved must not be used
    // from here on.
    const CMovementMode* loaded = hero->GetCurrentMovementMode();
    c.check(*loaded);
    EXPECT_EQ(loaded->Phase, 2);
    EXPECT_EQ(loaded->Direction, 5);
    const std::string again = SaveObject(hero);
    // Comparing the whole payload also covers the fields that the check function of a case does
    // not look at.
    EXPECT_EQ(test::Payload(again, "mvM1"), test::Payload(file, "mvM1"));
    EXPECT_EQ(test::Payload(again, "mv_C"), test::Payload(file, "mv_C"));
    // Leaves the mode just tested, so that each case starts from walk.
    hero->RequestWalkMode();
  }
}

}  // namespace
}  // namespace test
