// The player's vehicle camera: the spring step, the turned-over vehicle and its one "DeadTimeCallback",
// the yaw offset, the pull-in before obstacles and the speed-blended spring constants.

#include <cmath>

#include "tests/character/vehicles/VehicleFixture.h"
#include "world/WorldLayer.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

using namespace test_vehicles;

// Drives the player's vehicle camera at two levels: the free spring functions get plain numbers,
// while a car on the physics world goes through whole camera updates. Run lets the physics steps
// move the camera, and UpdatePlayerCamera takes one camera step with the car held where the test
// put it. Camera state is static, not kept per car, so tests clear or reset it before relying on
// its values. The free-space map is looked up after the base SetUp, and walls added to it are what
// the pull-in test runs into.
class VehicleCamera : public CarPhysics {
 protected:
  // With the world layer: the scene's static geometry (the free-space map) holds the walls.
  void SetUp() override {
    RegisterWorldLayer();
    CarPhysics::SetUp();
    Put("scenes/Map.scene/.keep", "");
    map_ = GetFreeSpaceMap(manager_.get());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test uses a null map_.
    ASSERT_NE(map_, nullptr);
    map_->Reset();
  }
  void Wall(const CVector3& min, const CVector3& max) {
    auto box = std::make_unique<CFSMBoxElement>();
    const CVector3 centre = (min + max) * 0.5f, size = max - min;
    box->SetCenter(centre.x, centre.y, centre.z);
    box->SetSize(size.x, size.y, size.z);
    box->SetLocalBounds(min, max);
    // Registration needs the box while this function still owns it; the Append below moves it into
    // the map's root and leaves the pointer empty.
    map_->RegisterElement(*box);
    CFSMElement::Append(map_->Root.get(), std::move(box));
  }
  CCarObject* Driven(const char* name, const CVector3& at = {0, 0, 0}) {
    CCarObject* car = Car(name, "four", at);
    Drive(car);
    return car;
  }
  // Slot 1 of position and yaw holds the goal the spring is heading for, not the smoothed value.
  static CVehicleObject::CPlayerCameraState& State() { return CVehicleObject::PlayerCameraState(); }
  CFreeSpaceMap* map_ = nullptr;
};

// First row: the stretch is 10 - 1 = 9, the pull 9 x 7 = 63, and over 0.1 s the point moves 6.3,
// from 10 to 3.7. In the second row the goal has moved 5 away, which takes 0.1 x 5 off the pull:
// 62.5 x 0.1 = 6.25, leaving 3.75. On the goal there is no direction to pull in, so the point
// stays.
TEST_F(VehicleCamera, TheSpringPullsTowardItsRestLengthAndDampsTheGoalsMotion) {
  const struct {
    CVector3 current, goal, previous;
    float k, c, rest;
    CVector3 want;
  } rows[] = {
      {{10, 0, 0}, {0, 0, 0}, {0, 0, 0}, 7, 1, 1, {3.7f, 0, 0}},
      {{10, 0, 0}, {0, 0, 0}, {5, 0, 0}, 7, 1, 1, {3.75f, 0, 0}},
      {{0, 0, 10}, {0, 0, 0}, {0, 0, 0}, 7, 1, 10, {0, 0, 10}},  // at its rest length
      {{1, 2, 3}, {1, 2, 3}, {9, 9, 9}, 7, 1, 1, {1, 2, 3}},     // on the goal
  };
  for (const auto& row : rows) {
    const CVector3 p = VehicleCameraSpring(row.current, row.goal, row.previous, 0.1f, row.k, row.c, row.rest);
    EXPECT_NEAR(p.x, row.want.x, 1e-4f);
    EXPECT_NEAR(p.y, row.want.y, 1e-4f);
    EXPECT_NEAR(p.z, row.want.z, 1e-4f);
  }
  // The yaw's: k 7, c 1, rest 0.5.
  EXPECT_NEAR(VehicleCameraYawSpring(0, 30, 0, 0.03f), 0.03f * (29.5f * 7 - 0.03f * 30), 1e-4f);
  EXPECT_FLOAT_EQ(VehicleCameraYawSpring(4, 4, 0, 0.03f), 4.0f);
}

TEST_F(VehicleCamera, OnlyThePlayersVehicleMovesTheCameraEachStep) {
  CCarObject* car = Car("Car", "four", {2000, 0, 2000});
  State() = {};
  // Just over one step of 0.03 s, so that rounding cannot leave the step out.
  Run(0.0301);
  EXPECT_EQ(State().position[1].z, 0.0f) << "nobody drives it";
  car->GrantPlayerControl(true);
  ASSERT_TRUE(car->SetControler(CVehicleObject::CONTROLLER_PLAYER));
  Run(0.0301);
  const CVector3 eye = car->renderMatrix.MultFrom3To3(
      CVector3(tmpl_->View0_position.x, tmpl_->View0_position.y, tmpl_->View0_position.z));
  EXPECT_NEAR(State().position[1].z, eye.z, 1.0f);
  EXPECT_NEAR(State().position[1].y, eye.y, 1.0f);
}

TEST_F(VehicleCamera, AVehicleOnItsSideCallsDeadTimeCallbackOnceUntilItIsRighted) {
  feel_.Vehicle_fallen_max_time = 0.3f;
  CCarObject* car = Driven("Car");
  const auto lie = [&](bool side, int updates) {
    car->SetRotation(CVector3(0, 0, side ? 90.0f : 0.0f));
    for (int i = 0; i < updates; ++i) car->UpdatePlayerCamera();
  };
  Run("dead = 0");
  lie(true, 5);
  EXPECT_EQ(Global("dead"), "0") << "0.15 s on its side";
  // Together 35 updates of 0.03 s, about 1.05 s: well past the limit of 0.3, yet the count must
  // stay at 1.
  lie(true, 30);
  EXPECT_EQ(Global("dead"), "1");
  EXPECT_GT(CVehicleObject::GetFallenTimer(), 0.3f);
  // The eye goal is raised above the vehicle while it lies.
  EXPECT_GT(State().position[1].y, car->renderMatrix.m[3][1]);
  lie(false, 1);
  EXPECT_FLOAT_EQ(CVehicleObject::GetFallenTimer(), 0.0f);
  lie(true, 30);
  EXPECT_EQ(Global("dead"), "2") << "righting re-arms it";
}

TEST_F(VehicleCamera, TheYawOffsetLagsTheChassisSpinOnlyWithALargestYaw) {
  CCarObject* car = Driven("Car");
  tmpl_->Max_chassis_angular_velocity = 1.0f;
  const struct {
    float maxYaw;
    bool turned;
  } rows[] = {{0.0f, false}, {30.0f, true}};
  for (const auto& row : rows) {
    tmpl_->Max_camera_yaw = row.maxYaw;
    car->ResetPlayerCamera({0, 40, -100}, {0, 0, 0});
    // A leftover offset of 5: the first row must still end at 0, and the second row's expected
    // step starts from 0, not from 5.
    car->Block().Set(CVehicleObject::BLOCK_CAMERA_YAW, 5.0f);
    MdtBodySetAngularVelocity(car->GetChassisBody(), 0, 2, 0);
    car->UpdatePlayerCamera();
    if (row.turned) {
      // The goal is the full 30 (the spin is beyond the largest); the offset moves a step toward it.
      EXPECT_FLOAT_EQ(State().yaw[1], 30.0f);
      EXPECT_NEAR(car->GetCameraYawOffset(), VehicleCameraYawSpring(0, 30, 0, feel_.Time_Step), 1e-4f);
    } else {
      EXPECT_EQ(car->GetCameraYawOffset(), 0.0f);
    }
  }
}

TEST_F(VehicleCamera, ThePullInLeavesAClearViewAloneAndStopsBeforeAWall) {
  CCarObject* car = Driven("Car", {1000, 0, 1000});
  const CVector3 target(1000, 20, 1000), eye(1000, 60, 800);
  const CVector3 clear = car->PullCameraInFront(target, eye);
  EXPECT_EQ(clear.x, eye.x);
  EXPECT_EQ(clear.y, eye.y);
  EXPECT_EQ(clear.z, eye.z);
  Wall({800, 0, 898}, {1200, 300, 902});
  const CVector3 pulled = car->PullCameraInFront(target, eye);
  // The sight line spans 200 in z and meets the wall's near face at 902, 98 / 200 = 0.49 of the
  // way, so 0.6 leaves some slack.
  EXPECT_LT((pulled - target).length(), (eye - target).length() * 0.6f);
  EXPECT_GT(pulled.z, 900.0f) << "on the target's side of the wall";
}

// The speed factor runs backwards: 1 at rest, 0 at full speed.
TEST_F(VehicleCamera, AtRestThePositionSpringTakesTheRestConstantsAtFullSpeedTheSpeedOnes) {
  CCarObject* car = Driven("Car", {2000, 100, 2000});  // far from the floor: nothing to pull in for
  CVehicleTemplate& t = *tmpl_;
  t.Camera_Pos_Spring_Const = 7;
  t.Camera_Pos_Damping_Const = 1;
  t.Camera_Pos_Spring_Length = 1;
  t.CameraSpeed_Pos_Spring_Const = 2;
  t.CameraSpeed_Pos_Damping_Const = 0.5f;
  t.CameraSpeed_Pos_Spring_Length = 30;
  const CVector3 start(50, 50, 50);
  const CVector3 goal =
      car->renderMatrix.MultFrom3To3(CVector3(t.View0_position.x, t.View0_position.y, t.View0_position.z));
  const float dt = feel_.Time_Step;
  const struct {
    float restFactor;
    float k, c, rest;
  } rows[] = {{1.0f, 7, 1, 1}, {0.0f, 2, 0.5f, 30}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.restFactor);
    car->ResetPlayerCamera(start, {0, 0, 0});
    car->Block().Set(CVehicleObject::BLOCK_SPEED_FACTOR, row.restFactor);
    car->UpdatePlayerCamera();
    // The reset makes the start both the current position and the previous goal, hence start is
    // passed twice.
    const CVector3 want = VehicleCameraSpring(start, goal, start, dt, row.k, row.c, row.rest);
    const CVector3 got = car->GetPlayerCameraPosition();
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
    EXPECT_NEAR(State().position[1].z, goal.z, 1e-3f);
  }
}

}  // namespace
