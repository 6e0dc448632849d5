// The vehicle's AI control on the real physics world: the callback chosen at a mode change, the
// kinematic mode turning in place and travelling, the ground callback's righting, steering from flag to
// flag, the speed per mode, the errors without a body and the helicopter's bomb.

#include <cmath>

#include "scene/PathObject.h"
#include "tests/character/vehicles/VehicleFixture.h"

namespace {

using namespace test_vehicles;

class VehicleAI : public CarPhysics {
 protected:
  static void Ai(CVehicleObject* car) {
    car->GrantAIControl(true);
    ASSERT_TRUE(car->SetControler(CVehicleObject::CONTROLLER_AI));
  }
  static CVector3 At(const CBaseObject* o) {
    return CVector3(o->renderMatrix.m[3][0], o->renderMatrix.m[3][1], o->renderMatrix.m[3][2]);
  }
  // A path of flags at the points.
  std::vector<CFlagObject*> Flags(std::initializer_list<CVector3> points) {
    auto* path = new CPathObject();
    manager_->AddObject(path, nullptr);
    path->SetPosition(0, 0, 0);
    std::vector<CFlagObject*> flags;
    for (const CVector3& p : points) {
      auto* flag = new CFlagObject();
      manager_->AddObject(flag, path);
      flag->SetPosition(p);
      flags.push_back(flag);
    }
    path->UpdateLocation(true, true);
    return flags;
  }
  int32_t WorldJoints() { return MdtWorldGetConstraintCount(detail_->GetWorld()); }
};

TEST_F(VehicleAI, TheCallbackFollowsTheVehicleTypeOnlyAtAModeChange) {
  CCarObject* car = Car("Car");
  CVehicleAIControl& ai = car->GetAIControl();
  EXPECT_EQ(ai.GetCallback(), CVehicleAIControl::CALLBACK_NONE);
  EXPECT_FLOAT_EQ(ai.GetRotationSpeed(), 360.0f);
  EXPECT_FLOAT_EQ(ai.GetMinFlagDistance(), 50.0f);
  const struct {
    int32_t type;  // set before the mode
    int32_t mode;
    CVehicleAIControl::ECallback callback;
  } rows[] = {
      {0, 2, CVehicleAIControl::CALLBACK_GROUND},
      {1, 2, CVehicleAIControl::CALLBACK_GROUND},  // the same mode: nothing changes
      {1, 1, CVehicleAIControl::CALLBACK_EMPTY},
      {1, 2, CVehicleAIControl::CALLBACK_AIR},
      {2, 3, CVehicleAIControl::CALLBACK_KINEMATIC},
      {2, 2, CVehicleAIControl::CALLBACK_KINEMATIC},  // type 2 keeps the callback it had
      {0, 0, CVehicleAIControl::CALLBACK_NONE},
  };
  for (const auto& row : rows) {
    car->SetVehicleType(row.type);
    ai.SetVehicleAIMode(row.mode);
    EXPECT_EQ(ai.GetVehicleAIMode(), row.mode);
    EXPECT_EQ(ai.GetCallback(), row.callback) << row.type << " " << row.mode;
  }
}

TEST_F(VehicleAI, TheKinematicModeTurnsInPlaceAtSpeedZeroAndTravelsAStraightLineOtherwise) {
  CCarObject* car = Car("Car", "four", {100, 0, 100});
  Ai(car);
  CVehicleAIControl& ai = car->GetAIControl();
  ai.SetVehicleAIMode(CVehicleAIControl::VEHICLE_AI_NO_PHYSICS);
  ai.SetAIControlParams({200, 0, 100}, 0, 360);
  ai.ProcessAIControl(0.1f);
  EXPECT_NEAR(At(car).x, 100, 1e-3f);
  EXPECT_NEAR(At(car).z, 100, 1e-3f);
  EXPECT_NEAR(car->renderMatrix.m[2][0], 1.0f, 1e-4f) << "heading toward +x";
  EXPECT_FLOAT_EQ(ai.GetSpeed(), 0.0f) << "the target speed in this mode";
  // 5 per second is 50 game units per second: 0.1 s is 5 units, the rest of the way at once.
  ai.SetAIControlSpeed(5);
  ai.ProcessAIControl(0.1f);
  EXPECT_NEAR(At(car).x, 105, 1e-3f);
  ai.ProcessAIControl(10.0f);
  EXPECT_NEAR(At(car).x, 200, 1e-3f);
  // The vehicle runs the callback every physics step by itself.
  ai.SetAIControlDestination({200, 0, 300});
  Run(0.0301);
  EXPECT_GT(At(car).z, 100.5f);
  // Not under AI control the callback does not run.
  const float z = At(car).z;
  car->SetControler(CVehicleObject::CONTROLLER_NONE);
  ai.ProcessAIControl(0.1f);
  EXPECT_NEAR(At(car).z, z, 1e-3f);
  EXPECT_FLOAT_EQ(ai.GetSpeed(), 0.0f);
}

TEST_F(VehicleAI, AGroundVehicleTiltedBeyondTheLimitGoesAtHalfSpeed) {
  CCarObject* car = Car("Car");
  Ai(car);
  CVehicleAIControl& ai = car->GetAIControl();
  ai.SetVehicleAIMode(CVehicleAIControl::VEHICLE_AI_PARTIAL_PHYSICS);
  ai.SetAIControlParams({0, 0, 500}, 8, 90);
  // "Vehicle_max_yaxis_angle" is 45.
  const struct {
    float roll;
    float speed;
  } rows[] = {{0, 8}, {40, 8}, {50, 4}, {120, 4}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.roll);
    car->SetRotation(CVector3(0, 0, row.roll));
    ai.RunCallback(0.03f);
    EXPECT_FLOAT_EQ(ai.GetCurrentSpeed(), row.speed);
    // The body goes along the heading at that speed.
    float v[3];
    MdtBodyGetLinearVelocity(car->MainBody(), v);
    EXPECT_NEAR(v[2], row.speed, 1e-3f);
  }
  // Turning toward a destination behind: the yaw rate grows by the rotation speed x dt at most.
  car->SetRotation(CVector3(0, 0, 0));
  MdtBodySetAngularVelocity(car->MainBody(), 0, 0, 0);
  ai.SetAIControlDestination({500, 0, 0});
  ai.RunCallback(0.1f);
  float w[3];
  MdtBodyGetAngularVelocity(car->MainBody(), w);
  EXPECT_NEAR(std::fabs(w[1]), 90.0f * 3.14159265f / 180.0f * 0.1f, 1e-4f);
  EXPECT_FLOAT_EQ(ai.GetSpeed(), CVector3(0, 0, 8).length()) << "the main body's speed in mode 2";
}

TEST_F(VehicleAI, AnAirVehicleClimbsAndTurnsByItsTwoRotorForces) {
  CCarObject* heli = Car("Heli");
  Ai(heli);
  heli->SetVehicleType(1);
  CVehicleAIControl& ai = heli->GetAIControl();
  ai.SetVehicleAIMode(CVehicleAIControl::VEHICLE_AI_PARTIAL_PHYSICS);
  ASSERT_EQ(ai.GetCallback(), CVehicleAIControl::CALLBACK_AIR);
  ai.SetupHeliRotorsParams(10, 1, 1, 25, 0.1f);
  ai.SetHeliRotorsUpdateParams(1000, 200);
  // 100 to the side (+x) and 50 up, standing still and heading +z.
  ai.SetAIControlDestination(At(heli) + CVector3(100, 50, 0));
  MdtBody* body = heli->MainBody();
  const float lifts[] = {10, 20, 25};  // a step of 10 while below the wanted climb, at most 25
  for (float lift : lifts) {
    MdtBodySetLinearVelocity(body, 0, 0, 0);
    MdtBodyResetForces(body);
    ai.RunCallback(0.03f);
    EXPECT_FLOAT_EQ(ai.GetRotorForce(0).y, lift);
  }
  // Sideways: 0.1 (the least direction factor) x 100 x 0.2 wanted, a gain of 1 over 1 s, added each
  // time; the yaw force 4 x (0 - 90) clamped to -75.
  EXPECT_NEAR(ai.GetRotorForce(0).x, 3 * 2.0f, 1e-4f);
  EXPECT_NEAR(ai.GetRotorForce(0).z, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(ai.GetRotorForce(1).x, -75.0f);
  float f[3];
  MdtBodyGetForce(body, f);
  EXPECT_NEAR(f[0], 6.0f - 75.0f, 1e-3f) << "both forces on the body, the second turned by the vehicle";
  EXPECT_NEAR(f[1], 25.0f, 1e-3f);
}

TEST_F(VehicleAI, AFlagNearerThanTheMinimumIsPassedAndBetweenOneAndTwoTheDestinationBlends) {
  CCarObject* car = Car("Car");
  CVehicleAIControl& ai = car->GetAIControl();
  ai.SetAIControlMinDistanceToFlag(50);
  const struct {
    float flagZ;   // the car is at 0 heading +z; the next flag is 100 further to +x
    int answer;    // 0 the flag, 1 the next
    float weight;  // of the flag in the destination (0: not set)
  } rows[] = {{30, 1, 0}, {50, 0, 0.75f}, {75, 0, 0.875f}, {99.9f, 0, 0.9995f}, {100, 0, 0}, {-60, 1, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flagZ);
    const std::vector<CFlagObject*> flags = Flags({{0, 0, row.flagZ}, {100, 0, row.flagZ}});
    ai.SetAIControlDestination({-1, -1, -1});
    CFlagObject* answer = ai.UpdateAIControlDestination(flags[0]);
    EXPECT_EQ(answer, flags[static_cast<size_t>(row.answer)]);
    const CVector3 d = ai.GetDestination();
    if (row.weight == 0) {
      EXPECT_FLOAT_EQ(d.x, -1);
    } else {
      EXPECT_NEAR(d.x, (1 - row.weight) * 100, 1e-2f);
      EXPECT_NEAR(d.z, row.flagZ, 1e-3f);
    }
  }
  // Aligned: the path's direction at the flag against the heading; a last flag looks back.
  const std::vector<CFlagObject*> ahead = Flags({{0, 0, 10}, {0, 0, 90}});
  const std::vector<CFlagObject*> back = Flags({{0, 0, 90}, {0, 0, 10}});
  EXPECT_TRUE(ai.IsAlignedToFlag(ahead[0]));
  EXPECT_TRUE(ai.IsAlignedToFlag(ahead[1]));
  EXPECT_FALSE(ai.IsAlignedToFlag(back[0]));
  EXPECT_FALSE(ai.IsAlignedToFlag(back[1]));
  EXPECT_TRUE(ai.IsAlignedToFlag(nullptr));
}

TEST_F(VehicleAI, WithoutABodyThePartialCallbacksSayWhatIsMissing) {
  auto* car = new CCarObject();
  tmpl_->AddReference();
  car->SetTemplate(tmpl_.get());
  manager_->AddObject(car, nullptr);
  car->Rename("Bare");
  CVehicleAIControl& ai = car->GetAIControl();
  for (int32_t type : {0, 1}) {
    car->SetVehicleType(type);
    ai.SetVehicleAIMode(0);
    ai.SetVehicleAIMode(2);
    NewTexts();
    ai.RunCallback(0.03f);
    EXPECT_TRUE(
        Has(NewTexts(), type == 0 ? "Vehicle Bare has enabled AI mode partial physics, but no physics or body"
                                  : "Vehicle Bare has enabled AI mode partial physics for air vehicle, "
                                    "but no physics or body"));
  }
  // Numbers that are no numbers are refused.
  ai.SetAIControlSpeed(std::nanf(""));
  EXPECT_FLOAT_EQ(ai.GetTargetSpeed(), 0.0f);
}

TEST_F(VehicleAI, TheBombHangsOnItsJointUntilReleasedAndANewHandlerFreesTheOldOne) {
  CCarObject* heli = Car("Heli", "four", {0, 50, 0});
  CMeshObject* first = Object("First", Template(0), {300, 0, 0});
  CMeshObject* second = Object("Second", Template(0), {400, 0, 0});
  CVehicleAIControl& ai = heli->GetAIControl();
  ai.AttachHeliBomb(first);
  EXPECT_EQ(ai.GetAttachedBomb(), nullptr) << "no handler yet";
  const int32_t before = WorldJoints();
  ai.SetupHeliBombHandler({0, -5, 0}, {0, -20, 0});
  ASSERT_NE(ai.GetBombJoint(), nullptr);
  ai.AttachHeliBomb(first);
  ai.AttachHeliBomb(second);
  EXPECT_EQ(ai.GetAttachedBomb(), first) << "the first bomb stays";
  MdtConstraint* joint = ai.GetBombJoint();
  EXPECT_TRUE(MdtConstraintIsEnabled(joint));
  EXPECT_EQ(MdtConstraintGetBody(joint, 1), first->physicsInst->GetBody());
  EXPECT_NEAR(At(first).y, At(heli).y - 20, 1e-3f) << "placed at the bomb point";
  // A second handler: the bomb is let go and the first joint goes from the world.
  ai.SetupHeliBombHandler({0, -5, 0}, {0, -20, 0});
  EXPECT_EQ(ai.GetAttachedBomb(), nullptr);
  EXPECT_NE(ai.GetBombJoint(), nullptr);
  EXPECT_EQ(WorldJoints(), before + 1);
  ai.AttachHeliBomb(second);
  EXPECT_EQ(ai.GetAttachedBomb(), second);
  ai.ReleaseHeliBomb();
  EXPECT_EQ(ai.GetAttachedBomb(), nullptr);
  EXPECT_FALSE(MdtConstraintIsEnabled(ai.GetBombJoint()));
  Run(0.3);
  EXPECT_TRUE(std::isfinite(At(second).y));
}

}  // namespace
