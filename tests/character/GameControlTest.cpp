// The game control on a real physics world: the player's movement input turned by the camera, the
// drive input and its locks, taking and leaving vehicles, the "GAME" group's chunks, the camera
// settings' easing and field of view, the camera effects, occluder fading and deleted objects.

#include "character/GameControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/character/GameControlFixture.h"

namespace {

using namespace std::string_literals;

// Each test sets one part of the game control directly, lets it act through running frames or
// through a single update call, and then reads back its public fields, the vehicle's drive input,
// the camera object or the log. Time is driven by the test: effects and transitions are started
// relative to now_, and GameFrame().CurrentFrameTime is moved before the step that should see it.
// NewLines() comes before a step whose log is compared, so that Logged() holds what that step
// wrote. Where a vehicle is still held at the end, PlayerVehicle is cleared by hand.
class GameControlTest : public test::GameControlFixture {};

TEST_F(GameControlTest, ForwardInputWithTheCameraYawedMovesThePlayerAlongTheView) {
  CBaseCharacterObject* hero = Hero();
  // The yaw makes the view differ from the world's axes, so input that was not turned by the
  // camera would move the hero in another direction and fail the cosine check below.
  camera_->camRotation = Vector(0, 90, 0, 1);
  Vector view;
  camera_->GetViewDirection(view);
  // The height is left out of every sample, so settling on the ground does not count as movement.
  const CVector3 start(hero->renderMatrix.m[3][0], 0, hero->renderMatrix.m[3][2]);
  for (int i = 0; i < 30; ++i) Frame(0, -1);
  const CVector3 end(hero->renderMatrix.m[3][0], 0, hero->renderMatrix.m[3][2]);
  CVector3 moved = end - start;
  // This has to stop the test when the hero stands still, because the next line divides by the
  // length.
  ASSERT_GT(moved.length(), 5.0f);
  moved = moved * (1.0f / moved.length());
  const float horizontal = std::sqrt(view.x * view.x + view.z * view.z);
  // With both vectors at unit length the dot product is the cosine between path and view; 0.98
  // allows about 11 degrees of deviation.
  EXPECT_GT((moved.x * view.x + moved.z * view.z) / horizontal, 0.98f);
  // Released, the player stands.
  for (int i = 0; i < 10; ++i) Frame();
  // Sampled after ten frames without input, so that the slowing down is not counted against the
  // 0.5 limit.
  const CVector3 stop(hero->renderMatrix.m[3][0], 0, hero->renderMatrix.m[3][2]);
  for (int i = 0; i < 20; ++i) Frame();
  // Adding 360 before the remainder brings negative angles into the same range: -90 becomes 270,
  // the heading that belongs to a camera yaw of 90.
  EXPECT_LT((CVector3(hero->renderMatrix.m[3][0], 0, hero->renderMatrix.m[3][2]) - stop).length(), 0.5f);
  // Standing, the body faces the view up to the upper body's twist limit of 55 degrees.
  EXPECT_NEAR(std::fmod(hero->GetLocalRotation().y + 360.0f, 360.0f), 270.0f, 55.5f);
}

TEST_F(GameControlTest, ClearInputKeepsTheJumpKeyAndTheLocksShapeTheDriveInput) {
  CVehicleObject* car = Vehicle("Car", {0, 0, 0}, true);
  control_->PlayerVehicle = car;
  control_->SetJumpKeyDown(true);
  control_->AddMoveInput(0.5f, -1);
  control_->AddMoveFlags(MOVE_JUMP);
  control_->SetActionRequest(1);
  control_->PassDriveInput();
  EXPECT_FLOAT_EQ(car->GetDriveInput().steering, 0.5f);
  EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, -1);
  EXPECT_FLOAT_EQ(car->GetDriveInput().handbrake, 1);
  // Movement, flags and the requested action are gathered anew, while the jump key is a held state
  // that stays until SetJumpKeyDown changes it.
  control_->ClearInput();
  EXPECT_EQ(control_->JumpKeyDown, 1);
  EXPECT_EQ(control_->MoveX, 0);
  EXPECT_EQ(control_->MoveFlags, 0u);
  EXPECT_EQ(control_->RequestedAction, 0);

  // The third lock argument counts when the throttle is locked too: it then replaces the jump key
  // as the handbrake's value. In the first row the throttle is free, so the argument false is
  // ignored and the held key still gives 1.
  const struct {
    bool steering, throttle, handbrake, jump;
    float wantSteering, wantThrottle, wantHandbrake;
  } cases[] = {
      {true, false, false, true, 0, -1, 1},    // no steering
      {false, true, true, false, 0.5f, 0, 1},  // the handbrake value acts as a held jump key
      {false, true, false, true, 0.5f, 0, 0},  // ... and as a released one
  };
  for (const auto& c : cases) {
    control_->SetJumpKeyDown(c.jump);
    // AddMoveInput adds to what is already there, so the difference is passed. From 0 it adds 0.5,
    // from 0.5 it adds 0, and each row starts from the same 0.5 and -1.
    control_->AddMoveInput(0.5f - control_->MoveX, -1 - control_->MoveZ);
    // No PassDriveInput follows, so the checks also show that the new locks reach the car without
    // a further call.
    control_->LockVehicleControl(c.steering, c.throttle, c.handbrake);
    EXPECT_FLOAT_EQ(car->GetDriveInput().steering, c.wantSteering) << c.steering << c.throttle << c.handbrake;
    EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, c.wantThrottle) << c.steering << c.throttle << c.handbrake;
    EXPECT_FLOAT_EQ(car->GetDriveInput().handbrake, c.wantHandbrake)
        << c.steering << c.throttle << c.handbrake;
  }
  // The field was written directly above and is cleared the same way; SetPlayerVehicle(nullptr)
  // would run the leaving path, with its camera mode and log line.
  control_->PlayerVehicle = nullptr;
}

// A null argument works as a toggle: it leaves the vehicle that is held, or searches for one when
// none is held. The scene gives the search one reason for each refusal: Wreck is nearest at 300
// but not drivable, Far is drivable but 1500 away, and First and Second tie at 500.
TEST_F(GameControlTest, SetPlayerVehicleLeavesAndThenTakesTheNearestDrivableVehicleWithin1000) {
  CBaseCharacterObject* hero = Hero();
  const CVector3 at(hero->renderMatrix.m[3][0], hero->renderMatrix.m[3][1], hero->renderMatrix.m[3][2]);
  Vehicle("Wreck", at + CVector3(300, 0, 0), false);
  Vehicle("First", at + CVector3(0, 0, 500), true);
  CVehicleObject* second = Vehicle("Second", at + CVector3(-500, 0, 0), true);
  Vehicle("Far", at + CVector3(1500, 0, 0), true);
  CVehicleObject* first = static_cast<CVehicleObject*>(manager_->FindObjectByName("First"));
  ASSERT_NE(first, nullptr);
  NewLines();

  control_->SetPlayerVehicle(first);
  EXPECT_EQ(control_->GetPlayerVehicle(), first);
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_VEHICLE);
  EXPECT_TRUE(first->IsUnderPlayerControl());
  control_->SetPlayerVehicle(nullptr);
  EXPECT_EQ(control_->GetPlayerVehicle(), nullptr);
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_PLAYER);
  EXPECT_FALSE(first->IsUnderPlayerControl());
  // Of the two at 500, the later one in the scene.
  control_->SetPlayerVehicle(nullptr);
  EXPECT_EQ(control_->GetPlayerVehicle(), second);
  const std::vector<std::string> lines = Logged();
  EXPECT_EQ(lines, (std::vector<std::string>{"0 Character Hero take control over vehicle First.",
                                             "0 Character Hero lost control over vehicle First,",
                                             "0 Character Hero take control over vehicle Second."}));
  // Second has to be left here, otherwise the null call further down would leave it instead of
  // searching.
  control_->SetPlayerVehicle(nullptr);
  // Nothing within reach: the error, nothing taken.
  second->SetPosition(at + CVector3(-1200, 0, 0));
  // 1001 is just past the reach. Wreck still stands at 300, so the failing search also shows that
  // a near vehicle that can't be driven is no fallback.
  first->SetPosition(at + CVector3(0, 0, 1001));
  NewLines();
  control_->SetPlayerVehicle(nullptr);
  EXPECT_EQ(control_->GetPlayerVehicle(), nullptr);
  EXPECT_EQ(Logged(), std::vector<std::string>{"1 Can't find vehicle, to take control over it"});
}

// The layout string fixes the tags, sizes and order of a saved group. A change to any of them
// changes what existing saves mean to the reader, so this test has to fail first.
TEST_F(GameControlTest, TheGameGroupHoldsItsChunksInOrderAndALoadedGroupSavesTheSameBytes) {
  const std::string bytes = Save("game1");
  const std::vector<CChunk> chunks = Chunks(bytes);
  std::string layout;
  for (const CChunk& c : chunks) layout += c.tag + " " + std::to_string(c.size) + ", ";
  EXPECT_EQ(
      layout,
      "camS 237, Cmod 4, gcon 848, Lobj 4, LPos 12, LRot 12, LZom 4, $Vel 4, $SCT 4, gcon 869, gcon 28, "
      "$SKB 8, SCDa 40, SCDa 40, tar1 17, tar2 142, ");
  ASSERT_EQ(chunks.size(), 16u);
  // The player camera mode is stored as four zero bytes.
  EXPECT_EQ(bytes.substr(chunks[1].at, 4), std::string(4, '\0'));
  // Three chunks carry the tag "gcon", so the second image is picked by its position in the group,
  // index 9, and not by its tag.
  const std::string second = bytes.substr(chunks[9].at, 869);
  EXPECT_EQ(second[774], 1);                          // TPPMode
  // 50.0f is 0x42480000, stored with the low byte first as 00 00 48 42. The s suffix keeps the
  // leading zero bytes, at which a plain C string would end.
  EXPECT_EQ(second.substr(864, 4), "\0\0\x48\x42"s);  // CameraLengthDistance 50
  // The settings in force appear twice: as "camS" and inside the second image.
  EXPECT_EQ(bytes.substr(chunks[0].at, 237), second.substr(292, 237));

  // A changed control reads the group back whole.
  control_->CameraMode = CAMERA_MODE_LOCKED;
  // These values all differ from the saved ones, so a field that the load left alone would show.
  control_->TPPMode = 0;
  control_->CameraLengthDistance = 7;
  control_->Targetter.Range = 3;
  Load("game1");
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_PLAYER);
  EXPECT_EQ(control_->TPPMode, 1);
  EXPECT_FLOAT_EQ(control_->CameraLengthDistance, 50);
  EXPECT_FLOAT_EQ(control_->Targetter.Range, 30);
  // Saving again compares the whole group, including the fields that have no check of their own
  // above.
  EXPECT_EQ(Save("game2"), bytes);
}

TEST_F(GameControlTest, AVehicleSavedInItsCameraModeComesBackWithTheMode) {
  CVehicleObject* car = Vehicle("Car", {0, 0, 0}, true);
  control_->SetPlayerVehicle(car);
  Save("game3");
  // Leaving the car first puts the camera back to the player, so both the mode and the vehicle
  // must come from the loaded group.
  control_->SetPlayerVehicle(nullptr);
  ASSERT_EQ(control_->CameraMode, CAMERA_MODE_PLAYER);
  // The group refers to the car as an object, and the loader finds it among the registered ones.
  // The list belongs to the global saver, so it is emptied again after the load.
  gChunkSaver.RegisterLoadedObject(car);
  Load("game3");
  gChunkSaver.ClearLoadedObjects();
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_VEHICLE);
  EXPECT_EQ(control_->GetPlayerVehicle(), car);
  control_->PlayerVehicle = nullptr;
}

TEST_F(GameControlTest, ChunksOfAWrongSizeAreLoggedAndTheirFieldsKeepTheirValues) {
  // A group with a short "camS", a long first "gcon" and a "tar1" of the wrong size.
  const std::string path = Path("bad");
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, path.c_str(), nullptr, nullptr, true));
  gChunkSaver.BeginChunk("GAME");
  // One buffer serves every bad chunk and is larger than the longest of them, 849 bytes. The
  // filler is not zero, so a chunk taken by mistake would disturb the fields checked below.
  std::vector<uint8_t> junk(900, 0xAB);
  gChunkSaver.SaveItem("camS", junk.data(), 200);
  int32_t mode = CAMERA_MODE_LOCKED;
  // The sound chunk lies between refused ones, so the reader has to step over a refused chunk by
  // its stored size to find this one.
  gChunkSaver.SaveItem("Cmod", mode);
  gChunkSaver.SaveItem("gcon", junk.data(), 849);
  gChunkSaver.SaveItem("tar1", junk.data(), 16);
  gChunkSaver.EndChunk("GAME");
  ASSERT_TRUE(gChunkSaver.Close());
  const float fov = control_->CameraSettingsActual.CurrentFOV;
  NewLines();
  Load("bad");
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_LOCKED);  // the sound chunk is taken
  EXPECT_FLOAT_EQ(control_->CameraSettingsActual.CurrentFOV, fov);
  EXPECT_EQ(control_->BackShockActive, 0);
  EXPECT_EQ(control_->Targetter.Mode, CTargetter::MODE_MANUAL);
  int refused = 0;
  for (const std::string& line : Logged())
    if (line.find("instead of") != std::string::npos) ++refused;
  // One line for each bad size: "camS" with 200 for 237, "gcon" with 849 for 848 and "tar1" with
  // 16 for 17.
  EXPECT_EQ(refused, 3);
}

TEST_F(GameControlTest, SettingsOfTheIdentifierInForceAreRefusedAndAnEaseOutIsAtSinQuarterPiHalfway) {
  CCameraSettings settings = control_->CameraSettings;
  settings.ID = 7;
  settings.InterpolationType = 2;
  settings.ChangeCameraTime = 1;
  settings.CameraDistance = 140;  // from 40
  NewLines();
  control_->UseNewSettings(settings, true);
  // The first call has already put identifier 7 in force, so this one is turned away and the
  // running transition is not started again.
  control_->UseNewSettings(settings, true);
  EXPECT_EQ(Logged(),
            std::vector<std::string>{"0 UseNewSettings canceled. CameraSettingsActual.ID=7, settings.ID=7"});
  GameFrame().CurrentFrameTime = now_ + CGameTime::FromSeconds(0.5);
  const float e = control_->StepSettingsTransition();
  EXPECT_NEAR(e, 0.70710678f, 1e-4f);
  // Half of the one second gives sin(pi/4), about 0.7071, so the distance has gone from 40 to
  // about 110.71 on its way to 140.
  EXPECT_NEAR(control_->CameraSettingsActual.CameraDistance, 40 + 100 * 0.70710678f, 1e-2f);
  EXPECT_TRUE(control_->SettingsTransitionActive);
  GameFrame().CurrentFrameTime = now_ + CGameTime::FromSeconds(1.0);
  control_->StepSettingsTransition();
  EXPECT_FALSE(control_->SettingsTransitionActive);
  EXPECT_FLOAT_EQ(control_->CameraSettingsActual.CameraDistance, 140);

  // An immediate change sets every eased field at once.
  settings.ID = 8;
  // Without a span there is nothing to ease, so the values are in place when UseNewSettings
  // returns and no step is needed. The identifier had to change as well, since 7 would be refused.
  settings.ChangeCameraTime = 0;
  settings.DownLimit = -3;
  settings.LookAtPoint[1] = 6;
  control_->UseNewSettings(settings, true);
  EXPECT_FLOAT_EQ(control_->CameraSettingsActual.DownLimit, -3);
  EXPECT_FLOAT_EQ(control_->LookAtPointCopy.y, 6);
  EXPECT_FALSE(control_->SettingsTransitionActive);
}

TEST_F(GameControlTest, SetFovHoldsTheFieldOfViewFromTheNextFrameWhateverTheWheel) {
  control_->SetFov(60);
  // A different value in the settings shows that the held 60 wins over them as well as over the
  // wheel.
  control_->CameraSettingsActual.CurrentFOV = 45;
  for (float wheel : {0.0f, 40.0f, -40.0f}) {
    control_->FovInput = wheel;
    control_->UpdateCamera();
    EXPECT_FLOAT_EQ(control_->GetCameraFOV(), 60) << wheel;
    EXPECT_FLOAT_EQ(gGameCameraInputs.fieldOfView, 60) << wheel;
  }
  // The camera inputs are global and would carry the held field of view into later tests.
  gGameCameraInputs = CGameCameraInputs();
}

TEST_F(GameControlTest, CameraEffectsStayWithinTheirStrengthAndZeroSpansGiveNoNaN) {
  control_->StartQuakeEffect(now_, 2.0f, 3.0f, 5.0f, 1.3f, 0.7f);
  for (int i = 0; i <= 25; ++i) {
    const double seconds = i * 0.09;
    GameFrame().CurrentFrameTime = now_ + CGameTime::FromSeconds(seconds);
    control_->UpdateCameraEffects();
    if (seconds >= 2.0) {
      EXPECT_FALSE(control_->QuakeActive);
      EXPECT_FALSE(camera_->quakeActive);
      continue;
    }
    // The bound shrinks linearly over the two seconds: at 0.9 the fade is 0.55, which allows 1.65
    // for the first offset and 2.75 for the second.
    const float fade = static_cast<float>(1 - seconds / 2.0);
    EXPECT_LE(std::fabs(camera_->quakeOffsetA), 3.0f * fade + 1e-5f) << seconds;
    EXPECT_LE(std::fabs(camera_->quakeOffsetB), 5.0f * fade + 1e-5f) << seconds;
  }
  // A back shock that has not begun holds the quake.
  control_->StartQuakeEffect(now_, 2.0f, 3.0f, 5.0f, 1.3f, 0.7f);
  control_->StartBackShockEffect(now_ + CGameTime::FromSeconds(5), 1.0f, 4.0f, 0.5f);
  // 99 lies far outside the quake's strength, so finding it unchanged proves that the update wrote
  // no offset.
  camera_->quakeOffsetA = 99;
  GameFrame().CurrentFrameTime = now_ + CGameTime::FromSeconds(0.3);
  control_->UpdateCameraEffects();
  EXPECT_EQ(camera_->quakeOffsetA, 99);

  // The peak is a fraction of the duration: in the last row it lies at 0.5 seconds, so 0.25 is
  // halfway up and gives 2 of 4. A peak of 0 leaves no rise and a peak of 1 no fall, so either
  // could divide by zero.
  const struct {
    float duration, peak;
    double at;
    float want;
  } shocks[] = {
      {0.0f, 0.5f, 0.0, 0.0f},  // no span: over at its start
      {0.0f, 1.0f, 0.0, 4.0f},  // ... with the peak at the end: full strength
      {1.0f, 1.0f, 1.0, 4.0f},  // a peak of 1 at its end keeps the full strength
      {1.0f, 0.0f, 0.0, 4.0f},  // peak 0 starts at full strength
      {1.0f, 0.5f, 0.25, 2.0f},
  };
  for (const auto& s : shocks) {
    control_->StopQuakeEffect();
    control_->StartBackShockEffect(now_, s.duration, 4.0f, s.peak);
    GameFrame().CurrentFrameTime = now_ + CGameTime::FromSeconds(s.at);
    control_->UpdateCameraEffects();
    EXPECT_TRUE(std::isfinite(camera_->backShock));
    EXPECT_NEAR(camera_->backShock, s.want, 1e-4f) << s.duration << " " << s.peak << " " << s.at;
    // A shock without a span ends in its first update, even in the row where that update still
    // shows the full strength.
    if (s.duration == 0) EXPECT_FALSE(control_->BackShockActive);
  }
  control_->StopBackShockEffect();
  EXPECT_EQ(camera_->backShock, 0);
}

TEST_F(GameControlTest, AnOccluderNoLongerMarkedFadesBackInTheNextSteppedFrame) {
  CMeshObject* wall = Object("Wall", Template(5), {0, 0, 50});
  // With no blending time the blend reaches its target at once and can be read at now_.
  wall->GetTemplate()->Blending_time = 0;
  wall->GetTemplate()->Blending_value = 0.7f;
  manager_->AddObjectToBlendedList(wall);
  wall->occluderBlendState = 2;  // marked by this frame's occluder test
  Run(0.0301);
  // The mark is used up here: state 2 becomes 0, and a frame that finds 0 without a new mark takes
  // the wall as clear and sets 1.
  control_->UpdateObjectBlending();
  EXPECT_EQ(wall->occluderBlendState, 0);
  EXPECT_NEAR(wall->blend.GetValue(now_, 1), 0.7f, 1e-5f);
  // A frame in which the world does not step changes nothing.
  detail_->Update();
  // The check is only meaningful in a frame without a step; otherwise the 0 left above would
  // rightly fade the wall in.
  ASSERT_FALSE(CPhysicsWorld::SteppedThisFrame());
  control_->UpdateObjectBlending();
  EXPECT_EQ(wall->occluderBlendState, 0);
  EXPECT_TRUE(manager_->GetBlendedList().Contains(wall));
  // Stepped and no longer marked: faded back in, off the list.
  Run(0.0301);
  control_->UpdateObjectBlending();
  EXPECT_EQ(wall->occluderBlendState, 1);
  EXPECT_NEAR(wall->blend.GetValue(now_, 1), 0.0f, 1e-5f);
  EXPECT_FALSE(manager_->GetBlendedList().Contains(wall));
}

TEST_F(GameControlTest, ADeletedLinkedOrTargettedObjectIsForgottenAndTheCameraGoesBackToThePlayer) {
  CMeshObject* post = Object("Post", Template(5), {0, 0, 50});
  control_->CameraMode = CAMERA_MODE_LINKED;
  control_->LinkedObject = post;
  control_->Targetter.Selected = post;
  control_->Targetter.LineOfSight.Target = post;
  CMeshObject* wall = Object("Wall", Template(5), {0, 0, 80});
  // Nothing is updated after the deletion, so the control must drop its pointers during the call
  // itself; afterwards they would point to a destroyed object.
  manager_->DeleteObject(post);
  // A line of sight that hit another object's model keeps it until that object goes, then forgets it and
  // holds nothing.
  control_->Targetter.LineOfSight.UserData = ModelUserData{MODEL_USER_OBJECT, wall};
  // The held line is the targetter's own, so clearing its owner has to release the hold too.
  control_->Targetter.HeldLineOfSight = &control_->Targetter.LineOfSight;
  control_->Targetter.HeldType = P_LOS_STATIC_OBJECT;
  manager_->DeleteObject(wall);
  EXPECT_EQ(control_->Targetter.LineOfSight.UserData.owner, nullptr);
  EXPECT_EQ(control_->Targetter.HeldLineOfSight, nullptr);
  EXPECT_EQ(control_->Targetter.HeldType, P_LOS_NONE);
  EXPECT_EQ(control_->LinkedObject, nullptr);
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_PLAYER);
  EXPECT_EQ(control_->Targetter.Selected, nullptr);
  EXPECT_EQ(control_->Targetter.GetTargettedObject(), nullptr);
}

TEST_F(GameControlTest, ChangeModeResetsTheTargetterOnlyOnAChange) {
  control_->Targetter.ChangeMode(1, true);
  control_->Targetter.Range = 5;
  control_->Targetter.ChangeMode(1, true);
  // The second call named the mode already in force, so the changed range survives it.
  EXPECT_FLOAT_EQ(control_->Targetter.Range, 5);
  control_->Targetter.ChangeMode(0, true);
  EXPECT_FLOAT_EQ(control_->Targetter.Range, 30);
}

}  // namespace

namespace {

// A game begins with the vehicle camera's springs at rest, whatever a game before it left there (they are
// shared by every vehicle of the process).
TEST_F(GameControlTest, AResetStartsTheVehicleCamerasSpringsAnew) {
  // This is a reference to the shared state itself. A different index is disturbed in each array,
  // and the loop below checks all three, so a reset that skipped one spring would be noticed.
  CVehicleObject::CPlayerCameraState& springs = CVehicleObject::PlayerCameraState();
  springs.position[0] = CVector3(4000, 30, 3900);
  springs.target[2] = CVector3(1, 2, 3);
  springs.yaw[1] = 0.5f;
  springs.fallenTimer = 2.0f;
  control_->Reset();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(springs.position[i].x, 0.0f) << i;
    EXPECT_EQ(springs.target[i].z, 0.0f) << i;
    EXPECT_EQ(springs.yaw[i], 0.0f) << i;
  }
  EXPECT_EQ(springs.fallenTimer, 0.0f);
}

}  // namespace
