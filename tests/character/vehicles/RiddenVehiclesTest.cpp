// The scooter, the pontoon and the motorcycle on the real physics world, built on the car's asset:
// the scooter's side-force body and its driver, the pontoon's drive (nothing at all before it is set up,
// the propeller's rate, no thrust at full speed) and the motorcycle's roll stabiliser.

#include <cmath>

#include "character/vehicles/RiddenVehicles.h"
#include "tests/character/vehicles/VehicleFixture.h"

namespace {

using namespace test_vehicles;

class RiddenVehicles : public DriverPhysics {
 protected:
  void SetUp() override {
    DriverPhysics::SetUp();
    Run("motors = 0\nfunction Car:PhysicsSetupMotors() motors = motors + 1 end\n");
  }
  static CVector3 Force(MdtBody* body) {
    float f[3];
    MdtBodyGetForce(body, f);
    return CVector3(f[0], f[1], f[2]);
  }
  // The lean of the chassis: the Y component of its X axis.
  static float Lean(const CVehicleObject* vehicle) {
    float m[16];
    MdtBodyGetTransform(vehicle->GetChassisBody(), m);
    return m[1];
  }
  // Rolls the chassis about its forward (z) axis by the angle (radians).
  static void Roll(const CVehicleObject* vehicle, float angle) {
    MdtBodySetQuaternion(vehicle->GetChassisBody(), std::cos(angle / 2), 0, 0, std::sin(angle / 2));
  }
};

TEST_F(RiddenVehicles, TheScooterPushesOnlyADriversDollBodyAndForgetsItWithTheDriver) {
  CScooterObject* scooter = Ridden<CScooterObject>("Scooter");
  EXPECT_FALSE(scooter->SetupDriverSideForce("bigroot", 10, 20)) << "no driver";
  CBaseCharacterObject* rider = Rider("Rider");
  scooter->SetDriver(rider);
  EXPECT_FALSE(scooter->SetupDriverSideForce("bigroot", 10, 20)) << "a driver without a rag-doll";
  EXPECT_EQ(scooter->GetSideForceBody(), nullptr);

  // A driver that rides as a rag-doll (the car's asset stands in for a body's).
  riderTemplate_->Karma_asset_database.Set("cars");
  riderTemplate_->Karma_asset_name.Set("car");
  CBaseCharacterObject* doll = Rider("Doll");
  ASSERT_TRUE(doll->physicsInst->CreateDoll(20, 0.1f, 0.1f, nullptr));
  CRagDoll* body = doll->physicsInst->ActiveDoll();
  ASSERT_NE(body, nullptr);
  scooter->SetDriver(doll);
  EXPECT_FALSE(scooter->SetupDriverSideForce("noSuchPart", 10, 20));
  const struct {
    const char* element;
    MdtBody* body;
  } rows[] = {{"bigroot", body->GetRootBody()}, {"wFL", body->FindElement("wFL")->body}};
  for (const auto& row : rows) {
    ASSERT_TRUE(scooter->SetupDriverSideForce(row.element, 10, 20)) << row.element;
    EXPECT_EQ(scooter->GetSideForceBody(), row.body) << row.element;
  }
  EXPECT_FLOAT_EQ(scooter->GetSideForceAtRest(), 10.0f);
  EXPECT_FLOAT_EQ(scooter->GetSideForceAtFullSpeed(), 20.0f);
  // Steering pushes the body against the vehicle's X axis, by the force at rest while standing.
  MdtBody* pushed = body->FindElement("wFL")->body;
  MdtBodyResetForces(pushed);
  scooter->Block().Set(CVehicleObject::BLOCK_SPEED_FACTOR, 1.0f);
  scooter->OnSteeringApplied(0.5f);
  EXPECT_NEAR(Force(pushed).x, -0.5f * 10.0f, 1e-4f);
  scooter->SetDriver(nullptr);
  EXPECT_EQ(scooter->GetSideForceBody(), nullptr);
  scooter->SetDriver(doll);
  EXPECT_EQ(scooter->GetSideForceBody(), nullptr) << "forgotten, not only hidden";
}

TEST_F(RiddenVehicles, TheScooterMeasuresTheLargestForceOnItsWeldJoints) {
  CScooterObject* scooter = Ridden<CScooterObject>("Scooter");
  Drive(scooter);
  Run(0.1);
  EXPECT_EQ(scooter->GetWeldJointsMaxAppiledForce(), 0.0f) << "no joints";
  CBaseCharacterObject* rider = Rider("Rider");
  scooter->SetDriver(rider);
  ASSERT_EQ(scooter->WeldDriverWithBSJoint("Body", "bigroot", {0, 20, 0}), 0);
  Run(0.3);
  // The joint holds the rider up against gravity.
  EXPECT_GT(scooter->GetWeldJointsMaxAppiledForce(), 1.0f);
  scooter->EnableWeldJoint(false, -1);
  Run(0.1);
  EXPECT_NEAR(scooter->GetWeldJointsMaxAppiledForce(), 0.0f, 1e-3f) << "a switched-off joint holds nothing";
}

TEST_F(RiddenVehicles, APontoonWithoutItsDriveRunsNothingAndWithItCallsTheScript) {
  CPontoonObject* pontoon = Ridden<CPontoonObject>("Pontoon");
  Drive(pontoon);
  pontoon->SetDriveInput(0, 0, -1, 0);
  Run(0.3);
  EXPECT_EQ(Global("motors"), "0");
  EXPECT_EQ(pontoon->GetVehicleRPM(), pontoon->GetMinRPM()) << "the engine does not run either";
  pontoon->SetupPontoonDrive({0, 0, -10}, 1, 1, 1, 0.5f);
  Run(0.3);
  EXPECT_NE(Global("motors"), "0");
  EXPECT_GT(pontoon->GetVehicleRPM(), pontoon->GetMinRPM());
}

TEST_F(RiddenVehicles, ThePropellerTurnsByTheWholeRpmQuotientAndIdlesInNeutralWithADriver) {
  CPontoonObject* pontoon = Ridden<CPontoonObject>("Pontoon");
  Drive(pontoon);
  pontoon->SetupPontoonDrive({0, 0, -10}, 1, 1, 2, 0.5f);
  pontoon->SetAutomaticGearBox(false);
  CVehicleGearBox& box = pontoon->GetDrive()->gearBox;
  const struct {
    int32_t minRpm;  // the template's, the engine stays at 1000
    bool driver;
    int32_t gear;
    float rate;  // degrees per second
  } rows[] = {
      {1000, true, 0, 1 * 1 * 0.5f * 360},
      {400, true, 0, 2 * 1 * 0.5f * 360},
      {1500, true, 0, 0},
      {1000, false, 0, 0},  // neutral: a ratio of 0
      {1000, false, 1, 1 * 1.0f * 2 * 360},
      {1000, true, 2, -1 * 1.0f * 2 * 360},  // 2 is reverse here
  };
  CBaseCharacterObject* rider = Rider("Rider");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.minRpm);
    tmpl_->Min_RPM = row.minRpm;
    pontoon->SetDriver(row.driver ? rider : nullptr);
    box.SetGear(row.gear);
    EXPECT_FLOAT_EQ(pontoon->GetPropellerRate(), row.rate);
  }
  // The propeller turns by the frame's length times the rate: half a second idling is 90 degrees.
  tmpl_->Min_RPM = 1000;
  pontoon->SetDriver(rider);
  box.SetGear(0);
  const float before = pontoon->GetPropellerAngle();
  pontoon->OnBeforeAnimationUpdate();
  now_ = CGameTime::FromSeconds(now_.Seconds() + 0.5);
  gGlobalTimer.SetLastFrameTime(now_);
  pontoon->OnBeforeAnimationUpdate();
  EXPECT_NEAR(pontoon->GetPropellerAngle() - before, 90.0f, 1e-2f);
}

TEST_F(RiddenVehicles, AtTheLargestForwardSpeedThePontoonGetsNoThrust) {
  CPontoonObject* pontoon = Ridden<CPontoonObject>("Pontoon");
  Drive(pontoon);
  pontoon->SetupPontoonDrive({0, 0, -10}, 1, 1, 1, 0.5f);
  pontoon->SetAutomaticGearBox(false);
  pontoon->GetDrive()->gearBox.SetGear(1);
  MdtBody* body = pontoon->MainBody();
  ASSERT_NE(body, nullptr);
  const struct {
    float speed;
    bool thrust;
  } rows[] = {{0, true}, {25, true}, {50, false}, {80, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.speed);
    pontoon->SetDriveInput(0, 0, -1, 0);
    MdtBodySetLinearVelocity(body, 0, 0, row.speed);
    MdtBodyEnable(body);
    MdtBodyResetForces(body);
    pontoon->PhysicsSetupMotors();
    const CVector3 force = Force(body);
    EXPECT_EQ(std::fabs(force.z) > 1e-3f, row.thrust) << force.z;
    if (row.thrust) EXPECT_GT(force.z, 0.0f) << "forward, along the heading";
  }
}

TEST_F(RiddenVehicles, TheRollStabiliserAimsAtTheWantedLeanThroughTheRollRate) {
  CMotorcycleObject* bike = Ridden<CMotorcycleObject>("Bike");
  const CMotorcycleObject::CChassis& c = bike->GetChassis();
  EXPECT_FLOAT_EQ(c.leanAtRest, 0.3f);
  EXPECT_FLOAT_EQ(c.rollTorqueAtFullSpeed, 100.0f);
  // At full speed (speed factor 0) with no steering: the wanted lean is 0, the wanted roll rate
  // 1 x error / 0.1 (saturated at 1), the torque 100 x rate error / 0.2 (saturated at 100).
  const struct {
    float lean, rollRate, torque;
  } rows[] = {{0.0f, 0.0f, 0.0f},   {0.05f, 0.0f, -100.0f}, {-0.05f, 0.0f, 100.0f}, {0.01f, 0.0f, -50.0f},
              {0.01f, -0.1f, 0.0f}, {0.5f, -1.0f, 0.0f},    {0.5f, -0.9f, -50.0f}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lean);
    EXPECT_NEAR(bike->StabiliserTorque(row.lean, row.rollRate), row.torque, 1e-3f) << row.rollRate;
  }
}

TEST_F(RiddenVehicles, AMotorcycleWithoutSteeringIsRightedWhereAPlainRiddenVehicleStaysLeaning) {
  // High above the floor the chassis only falls: the lean changes by the stabiliser alone.
  CMotorcycleObject* bike = Ridden<CMotorcycleObject>("Bike", "four", {0, 2000, 0});
  CVehicleWithDriverObject* plain = Ridden<CVehicleWithDriverObject>("Plain", "four", {300, 2000, 0});
  for (CVehicleObject* v : {static_cast<CVehicleObject*>(bike), static_cast<CVehicleObject*>(plain)}) {
    Drive(v);
    Roll(v, 0.3f);
  }
  const float before = Lean(bike);
  ASSERT_GT(before, 0.25f);
  Run(0.6);
  EXPECT_LT(std::fabs(Lean(bike)), before * 0.5f);
  EXPECT_GT(std::fabs(Lean(plain)), std::fabs(Lean(bike)) * 3.0f) << Lean(bike) << " " << Lean(plain);
}

}  // namespace
