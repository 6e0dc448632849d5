// The camera modes and the third-person camera on a real physics world: applied cameras and their
// easing, the angle canonicalisation, path, spring and linked cameras, and the player camera's
// distance (spring ramps, the pitch's reduction, walls and the ramp back out) and look input.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "scene/CameraObject.h"
#include "scene/PathObject.h"
#include "tests/character/GameControlFixture.h"
#include "world/WorldLayer.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

class CameraModes : public test::GameControlFixture {
 protected:
  // With the world layer: the scene's static geometry (the free-space map) holds the walls.
  void SetUp() override {
    RegisterWorldLayer();
    GameControlFixture::SetUp();
    Put("scenes/Map.scene/.keep", "");
    map_ = GetFreeSpaceMap(manager_.get());
    ASSERT_NE(map_, nullptr);
    map_->Reset();
  }
  // A static wall box from min to max.
  void Wall(const CVector3& min, const CVector3& max) {
    auto box = std::make_unique<CFSMBoxElement>();
    const CVector3 centre = (min + max) * 0.5f, size = max - min;
    box->SetCenter(centre.x, centre.y, centre.z);
    box->SetSize(size.x, size.y, size.z);
    box->SetLocalBounds(min, max);
    map_->RegisterElement(*box);
    CFSMElement::Append(map_->Root.get(), std::move(box));
  }
  // The frame clock moved on by seconds (no world step).
  void At(double seconds) {
    GameFrame().CurrentFrameTime =
        CGameTime(start_.Ticks() + static_cast<int64_t>(seconds * gCounterFrequencyD));
  }
  void Pose(const CVector3& position, const CVector3& rotation, float zoom) {
    camera_->camPosition = Vector(position.x, position.y, position.z, 1);
    camera_->camRotation = Vector(rotation.x, rotation.y, rotation.z, 1);
    camera_->camZoom = zoom;
  }
  static void ExpectPose(const GameCamera& camera, const CVector3& position, const CVector3& rotation,
                         float zoom, const char* what) {
    EXPECT_NEAR(camera.camPosition.x, position.x, 1e-3f) << what;
    EXPECT_NEAR(camera.camPosition.y, position.y, 1e-3f) << what;
    EXPECT_NEAR(camera.camPosition.z, position.z, 1e-3f) << what;
    EXPECT_NEAR(camera.camRotation.x, rotation.x, 1e-3f) << what;
    EXPECT_NEAR(camera.camRotation.y, rotation.y, 1e-3f) << what;
    EXPECT_NEAR(camera.camRotation.z, rotation.z, 1e-3f) << what;
    EXPECT_NEAR(camera.camZoom, zoom, 1e-3f) << what;
  }
  static float Smoothstep(float v) {
    return static_cast<float>((std::sin((v - 0.5) * std::numbers::pi) + 1) / 2);
  }
  CGameTime start_;
  CFreeSpaceMap* map_ = nullptr;
};

TEST_F(CameraModes, AnAppliedCameraIsPlacedAtOnceOrEasedBackIntoItsMode) {
  start_ = GameFrame().CurrentFrameTime;
  // Time 0: at once, the mode kept.
  control_->UseLockedCamera(CVector3(10, 20, 30), CVector3(0, 90, 0), 50);
  control_->ApplyCamera(0, 4);
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_LOCKED);
  ExpectPose(*camera_, {10, 20, 30}, {0, 90, 0}, 50, "at once");

  // Two seconds, smooth: mode 7, the midpoint at one second, then mode 1 on the exact target pose.
  Pose({0, 0, 0}, {0, 80, 0}, 10);
  control_->UseLockedCamera(CVector3(100, 0, 0), CVector3(0, 100, 0), 30);
  control_->ApplyCamera(2, 4);
  EXPECT_EQ(control_->CameraMode, 7);
  EXPECT_TRUE(control_->IsInterpolating());
  EXPECT_TRUE(camera_->interpolating);
  At(0.5);
  control_->UpdateCamera();
  const float quarter = Smoothstep(0.25f);
  ExpectPose(*camera_, {100 * quarter, 0, 0}, {0, 80 + 20 * quarter, 0}, 10 + 20 * quarter, "a quarter");
  At(1);
  control_->UpdateCamera();
  ExpectPose(*camera_, {50, 0, 0}, {0, 90, 0}, 20, "halfway");
  At(2);
  control_->UpdateCamera();
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_LOCKED);
  EXPECT_FALSE(control_->IsInterpolating());
  ExpectPose(*camera_, {100, 0, 0}, {0, 100, 0}, 30, "the end");

  // A negative time (not the mode's own) is over at its first frame instead of never.
  Pose({0, 0, 0}, {0, 0, 0}, 0);
  control_->ApplyCamera(-3, 0);
  control_->UpdateCamera();
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_LOCKED);
  ExpectPose(*camera_, {100, 0, 0}, {0, 100, 0}, 30, "negative time");
}

TEST_F(CameraModes, ARollOf180BecomesRollZeroWithPitchAndYawTurned) {
  struct {
    CVector3 in, out;
  } cases[] = {
      {{10, 20, 180}, {190, 160, 0}},
      {{350, 300, 179.6f}, {170, 240, 359.6f}},
      {{-30, 400, 0}, {330, 40, 0}},
  };
  for (const auto& c : cases) {
    const CVector3 a = CanonicalizeCameraAngles(c.in);
    EXPECT_NEAR(a.x, c.out.x, 1e-3f) << c.in.x << " " << c.in.y << " " << c.in.z;
    EXPECT_NEAR(a.y, c.out.y, 1e-3f) << c.in.x << " " << c.in.y << " " << c.in.z;
    EXPECT_NEAR(a.z, c.out.z, 1e-3f) << c.in.x << " " << c.in.y << " " << c.in.z;
  }
  // The rotation convention and its inverse agree.
  const CVector3 angles(30, 60, 20);
  const CVector3 back = CameraAnglesFromMatrix(CameraRotationMatrix(angles, CVector3(1, 2, 3)));
  EXPECT_NEAR(back.x, 30, 1e-3f);
  EXPECT_NEAR(back.y, 60, 1e-3f);
  EXPECT_NEAR(back.z, 20, 1e-3f);
}

TEST_F(CameraModes, APathCameraLoopsAlongItsPointsAndAnUntimedOneStandsStill) {
  auto* path = new CPathObject();
  manager_->AddObject(path, nullptr);
  path->Camera_path = 1;
  path->SetPosition(0, 0, 0);
  const CVector3 points[] = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}};
  for (const CVector3& p : points) {
    auto* point = new CCameraObject();
    manager_->AddObject(point, path);
    point->SetPosition(p);
  }
  path->UpdateLocation(true, true);
  start_ = GameFrame().CurrentFrameTime;
  struct {
    bool looped;
    float t;
    CVector3 at;
  } cases[] = {
      {true, 1.25f, {50, 0, 0}},  // a quarter of the 200 units
      {true, 0.75f, {100, 0, 50}},
      {false, 0.5f, {100, 0, 0}},
      {false, 1.5f, {100, 0, 100}},  // over: the last point
  };
  for (const auto& c : cases) {
    path->Path_looped = c.looped ? 1 : 0;
    control_->UsePathCamera(path);
    control_->TimedStart = start_;
    control_->TimedDuration = 4;
    At(4 * c.t);
    control_->UpdateCamera();
    EXPECT_NEAR(camera_->camPosition.x, c.at.x, 1e-2f) << c.looped << " " << c.t;
    EXPECT_NEAR(camera_->camPosition.z, c.at.z, 1e-2f) << c.looped << " " << c.t;
  }
  // Started by UsePathCamera alone, no duration: t is 1, so a looped path stands at its start and an
  // open one at its end; no NaN reaches the camera.
  for (const bool looped : {true, false}) {
    path->Path_looped = looped ? 1 : 0;
    control_->TimedDuration = 0;
    control_->UsePathCamera(path);
    control_->UpdateCamera();
    EXPECT_TRUE(std::isfinite(camera_->camPosition.x) && std::isfinite(camera_->camZoom)) << looped;
    EXPECT_NEAR(camera_->camPosition.x, looped ? 0.0f : 100.0f, 1e-2f) << looped;
    EXPECT_NEAR(camera_->camPosition.z, looped ? 0.0f : 100.0f, 1e-2f) << looped;
  }
}

TEST_F(CameraModes, ASpringCameraBehindAWallSitsAtThreeQuartersOfTheWayToIt) {
  Wall({-50, -40, 20}, {50, 60, 22});
  CMeshObject* target = Object("Target", Template(0, {-1, -1, -1}, {1, 1, 1}), {0, 10, 0});
  target->UpdateLocation(true, true);
  camera_->rotatedPosition = Vector(0, 10, 100, 1);
  control_->UseSpringCamera(target, 40, 0, 0, nullptr);
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_SPRING);
  EXPECT_FLOAT_EQ(control_->SpringMinDistance, 40);
  control_->UpdateCamera();
  const CVector3 point = control_->SpringCameraDataA.positions[1];
  EXPECT_NEAR(point.z, 0.75f * 20, 0.1f);
  EXPECT_NEAR(point.y, 10, 1e-3f);
  EXPECT_NEAR(camera_->rotatedPosition.z, point.z, 1e-3f);
  // A short distance is raised to 5.
  control_->UseSpringCamera(target, 2, 0, 0, nullptr);
  EXPECT_FLOAT_EQ(control_->SpringMinDistance, 5);
}

TEST_F(CameraModes, ANonFiniteForwardAngleFallsBackToThePitchOrZeroForTheLinkedCamera) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Pose({0, 0, 0}, {20, 0, 0}, 0);
  camera_->eyeAnchor = CVector3(nan, 0, 0);
  EXPECT_FLOAT_EQ(control_->ComputeForwardAngle(), 20);
  CMeshObject* box = Object("Box", Template(0), {0, 0, 0});
  control_->UseLinkedCamera(box, CVector3(0, 0, -10), CVector3(0, 0, 0), 5, false);
  EXPECT_FLOAT_EQ(control_->ForwardAngle, 20);  // the pitch, finite
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_LINKED);
  EXPECT_TRUE(std::isfinite(control_->TargetRotation.x) && std::isfinite(control_->TargetPosition.x));
}

// ---- the third-person camera -----------------------------------------------------------------------

TEST_F(CameraModes, WalkingForwardGrowsTheDistanceAlongTheSmoothstepAndStoppingShrinksIt) {
  Hero();
  control_->ResetCameraToPlayer();
  const CCameraSettings& s = control_->CameraSettingsActual;
  ASSERT_FLOAT_EQ(s.CameraDistance, 40);
  ASSERT_FLOAT_EQ(s.CameraSpringDistance, 5);
  const float rate = s.CameraSpringSpeedUnZoom;
  for (int frame = 1; frame <= 30; ++frame) {
    Frame(0, -1);
    EXPECT_NEAR(control_->BaseDistance, 40 + 5 * Smoothstep(std::min(1.0f, frame * rate)), 1e-3f) << frame;
  }
  const float grown = control_->BaseDistance;
  EXPECT_GT(grown, 40.5f);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_LT(control_->BaseDistance, grown);
}

TEST_F(CameraModes, ThePitchReducesTheDistanceByItsTenSamples) {
  Hero();
  control_->ResetCameraToPlayer();
  struct {
    float pitch;
    float limit, offset;  // the reduction: sqrt(|q| / limit) x (D0 - offset)
  } cases[] = {
      {-80, 90, 12},  // looking down: the samples lie above the target
      {35, 70, 8},    // looking up: below it
  };
  for (const auto& c : cases) {
    control_->TppPitch = c.pitch;
    control_->UpdateThirdPersonCamera();
    const float d0 = control_->BaseDistance;
    float expected = 0;
    for (int i = 0; i < 10; ++i) {
      const float q = std::clamp(c.pitch + i - 5, -85.0f, 70.0f);
      expected += d0 - std::sqrt(std::fabs(q) / c.limit) * (d0 - c.offset);
    }
    expected /= 10;
    EXPECT_NEAR(control_->DistanceRatio * d0, expected, 0.02f * d0) << c.pitch;
    EXPECT_NEAR(control_->TppPitch, c.pitch, 1e-3f);
  }
}

TEST_F(CameraModes, AWallShortensTheDistanceAtOnceAndItMovesOutAgainOverTheRamp) {
  CBaseCharacterObject* hero = Hero();
  control_->ResetCameraToPlayer();
  for (int i = 0; i < 10; ++i) Frame();
  const float open = control_->TppDistance;
  // Behind the hero (heading 0) the camera's eye lies towards -z: a wall there, 15 units away.
  ASSERT_NEAR(camera_->camRotation.y, 180, 1e-3f);
  const float z = hero->renderMatrix.m[3][2];
  const float x = hero->renderMatrix.m[3][0];
  Wall({x - 10, -20, z - 17}, {x + 10, 80, z - 15});
  Frame();
  EXPECT_LT(control_->TppDistance, 16.0f);
  EXPECT_FALSE(control_->DistanceUnclipped);
  EXPECT_FLOAT_EQ(control_->SmoothedDistance, control_->TppDistance);
  // The camera turns 60 degrees: its eye has passed the wall's end.
  control_->AddKeyLookInput(0, 60);
  Frame();
  float previous = control_->SmoothedDistance;
  int frames = 0;
  for (; frames < 60 && control_->SmoothedDistance < control_->TppDistance - 0.01f; ++frames) {
    Frame();
    EXPECT_GE(control_->SmoothedDistance, previous) << frames;
    EXPECT_LE(control_->SmoothedDistance, 1.25f * control_->TppDistance + 1e-3f) << frames;
    previous = control_->SmoothedDistance;
  }
  EXPECT_NEAR(control_->TppDistance, open, 0.5f);
  EXPECT_GT(frames, 3) << "the camera jumped back out";
  EXPECT_LT(frames, 60) << "the camera never moved back out";
}

// A wall nearer behind the player than the least distance (ToPlayerDistance) keeps the eye in front
// of it: the least distance never carries the eye through the wall it was pulled in by.
TEST_F(CameraModes, AWallNearerThanTheLeastDistanceKeepsTheEyeInFrontOfIt) {
  CBaseCharacterObject* hero = Hero();
  control_->ResetCameraToPlayer();
  for (int i = 0; i < 10; ++i) Frame();
  ASSERT_NEAR(camera_->camRotation.y, 180, 1e-3f);
  const float z = hero->renderMatrix.m[3][2];
  const float x = hero->renderMatrix.m[3][0];
  Wall({x - 10, -20, z - 12}, {x + 10, 80, z - 4});  // its face 4 units behind the hero
  for (int i = 0; i < 20; ++i) {
    Frame();
    EXPECT_GT(camera_->eyeAnchor.z, z - 4.0f) << "frame " << i << ": the eye went into the wall";
  }
}

// A lintel right above the player's head (the look target 2 units below its underside) with the way
// back free: the probe lines start against it, but the look target sees the whole way back under it,
// so the camera keeps its open distance instead of coming down to the least one.
TEST_F(CameraModes, ALintelRightAboveTheHeadLeavesTheOpenDistance) {
  CBaseCharacterObject* hero = Hero();
  control_->ResetCameraToPlayer();
  for (int i = 0; i < 10; ++i) Frame();
  const float open = control_->TppDistance;
  const CVector3 target(camera_->camPosition.x, camera_->camPosition.y, camera_->camPosition.z);
  const float z = hero->renderMatrix.m[3][2];
  const float x = hero->renderMatrix.m[3][0];
  // Under the lintel the camera's arm rises by less than 2 units before it leaves it.
  Wall({x - 10, target.y + 2.0f, z - 5}, {x + 10, target.y + 12.0f, z + 5});
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_NEAR(control_->TppDistance, open, 0.5f);
  EXPECT_TRUE(control_->DistanceUnclipped);
}

TEST_F(CameraModes, WithTheInputLockedOnlyTheCameraKeysTurnIt) {
  Hero();
  control_->ResetCameraToPlayer();
  Frame();
  const float yaw = camera_->camRotation.y;
  control_->LockInput();
  control_->AddMouseLookInput(0, 40);
  Frame();
  EXPECT_NEAR(camera_->camRotation.y, yaw, 1e-3f);
  control_->AddKeyLookInput(0, 10);
  Frame();
  EXPECT_NEAR(std::fmod(camera_->camRotation.y - yaw + 360, 360), 10, 1e-3f);
  control_->UnlockInput();
  control_->AddMouseLookInput(0, 40);
  Frame();
  EXPECT_GT(std::fmod(camera_->camRotation.y - yaw + 360, 360), 10.5f);
}

}  // namespace
