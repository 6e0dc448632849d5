// Vehicles on the real physics world: a four-wheel car of our own (a chassis "bigroot" and four wheels
// on car-wheel joints) configured by the calls its script's "InitVehiclePhysics" makes; the
// configuration errors, the controller rules and the cleared input, the callbacks per step, driving,
// braking, steering and reversing on a floor, the dead timer, the fake shadow, a template of zeros;
// and a vehicle with a driver: weld joints, cone limits, switching them, and the driver's pose.

#include "tests/character/vehicles/VehicleFixture.h"

namespace {

using namespace test_vehicles;

TEST_F(CarPhysics, TheScriptConfiguresTheAxlesAndMistakesAreLogged) {
  const struct {
    const char* init;
    const char* results;
    const char* logged;  // null: neither error line
    int32_t driven;
  } rows[] = {{"four", "11", nullptr, 1},
              {"none", "", "Vehicle Car: axis ARE NOT CONFIGURED", 1},
              {"twice", "111", "Vehicle Car: too many sterring axis: 2", 1},
              // Outside 0..2, a missing wheel (the axle stays free), then once only.
              {"bad", "000100", nullptr, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.init);
    NewTexts();
    CCarObject* car = Car("Car", row.init);
    ASSERT_NE(car->physicsInst, nullptr);
    const std::vector<std::string> texts = NewTexts();
    EXPECT_EQ(Global("results"), row.results);
    for (const char* line :
         {"Vehicle Car: axis ARE NOT CONFIGURED", "Vehicle Car: too many sterring axis: 2"})
      EXPECT_EQ(Has(texts, line), row.logged && std::string(row.logged) == line) << line;
    EXPECT_EQ(car->GetDrivenAxleCount(), row.driven);
    // Without a chassis of its own the root is the chassis.
    EXPECT_EQ(car->GetChassisBody(), car->physicsInst->GetRagDoll()->GetRootBody());
    if (std::string(row.init) == "four") {
      const CVehicleObject::CAxle& front = car->GetAxle(0);
      EXPECT_EQ(front.left->overrideFlags, 5);
      EXPECT_FLOAT_EQ(front.leftSpin->Upper(), 50.0f / 0.3f);
      EXPECT_FLOAT_EQ(front.leftSpin->Lower(), -10.0f / 0.3f);
      EXPECT_NEAR(front.leftSteering->Upper(), 45.0f * 3.14159265f / 180.0f, 1e-6f);
      EXPECT_EQ(car->GetAxle(1).leftSteering, nullptr);
      EXPECT_FALSE(car->AxisHasContact(3));
    }
    manager_->DeleteObject(car);
  }
  // A vehicle without a rag-doll says so.
  tmpl_->Use_asset_immediatelly = 0;
  NewTexts();
  Car("Plain", "none");
  EXPECT_TRUE(Has(NewTexts(), "Vehicle Plain: don't use doll."));
}

TEST_F(CarPhysics, OnlyPermittedControllersAndAnUndrivenCarLosesItsInputEveryStep) {
  CCarObject* car = Car("Car");
  EXPECT_FALSE(car->SetControler(CVehicleObject::CONTROLLER_PLAYER));
  EXPECT_EQ(car->GetControllerKind(), 0);
  car->SetPlayerControlled(true);
  EXPECT_EQ(car->GetControllerKind(), 0);
  EXPECT_TRUE(car->physicsInst->IsOffscreenFreezingAllowed());
  car->GrantAIControl(false);
  car->GrantPlayerControl(false);
  EXPECT_EQ(car->GetPermittedControllers(), 3);
  car->GrantPlayerControl(true);
  EXPECT_EQ(car->GetPermittedControllers(), 1);
  EXPECT_FALSE(car->SetControler(CVehicleObject::CONTROLLER_AI));
  EXPECT_TRUE(car->SetControler(CVehicleObject::CONTROLLER_PLAYER));
  EXPECT_FALSE(car->physicsInst->IsOffscreenFreezingAllowed());

  // The player's input stays; without a controller it is cleared before the step.
  car->SetMotors2(90.0f, -0.5f, 0.25f);
  EXPECT_FLOAT_EQ(car->GetDriveInput().steering, 1.0f) << "clamped to Sterring_max";
  Run(0.03);
  EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, -0.5f);
  EXPECT_TRUE(car->SetControler(CVehicleObject::CONTROLLER_NONE));
  EXPECT_TRUE(car->physicsInst->IsOffscreenFreezingAllowed());
  car->SetMotors2(-10.0f, -1.0f, 1.0f);
  Run(0.03);
  EXPECT_FLOAT_EQ(car->GetDriveInput().steering, 0.0f);
  EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, 0.0f);
  EXPECT_FLOAT_EQ(car->GetDriveInput().handbrake, 0.0f);

  // "PhysicsUpdateCallback" once per step, twice with the object's callback flag.
  Run("steps = 0");
  Run(0.3);
  const int once = std::stoi(Global("steps"));
  EXPECT_GT(once, 0);
  car->stateFlags |= CBaseObject::STATE_PHYSICS_CALLBACK;
  Run("steps = 0");
  Run(0.3);
  EXPECT_EQ(std::stoi(Global("steps")), 2 * once);
}

TEST_F(CarPhysics, TheCarDrivesForwardBrakesSteersAndReverses) {
  CCarObject* car = Car("Car");
  Drive(car);
  Run(1.0);  // settles on its wheels
  const CVector3 start = Chassis(car);
  car->SetDriveInput(0, 0, -1, 0);
  Run(3.0);
  const CVector3 driven = Chassis(car);
  EXPECT_GT(driven.z - start.z, 3.0f) << "throttle -1 drives towards the heading";
  EXPECT_LT(std::fabs(driven.x - start.x), 1.0f);
  const float speed = car->GetSpeed();
  EXPECT_GT(speed, 1.0f);
  EXPECT_GT(car->GetVehicleRPM(), car->GetMinRPM());
  EXPECT_STRNE(car->GetGearSymbol(), "N");

  // Throttle against the motion brakes: the break state turns on and the car slows.
  car->SetDriveInput(0, 0, 1, 0);
  Run(2.0);
  EXPECT_TRUE(car->GetBreakState());
  EXPECT_EQ(Global("breaks"), "1");
  EXPECT_LT(car->GetSpeed(), speed * 0.5f);

  // Steering while driving turns the car's heading away from +z.
  car->SetDriveInput(1, 0, -1, 0);
  Run(3.0);
  EXPECT_EQ(Global("breaks").substr(0, 2), "10");
  EXPECT_GT(car->GetVehicleSteering(), 0.5f);
  EXPECT_GT(std::fabs(car->renderMatrix.m[2][0]), 0.3f);

  // In reverse the wheel targets are negative and a positive throttle raises the RPM.
  car->SetDriveInput(0, 0, 0, 0);
  car->SetAutomaticGearBox(false);
  car->GetDrive()->gearBox.SetGear(car->GetDrive()->gearBox.GetGearCount() + 1);
  EXPECT_STREQ(car->GetGearSymbol(), "R");
  Run(1.0);
  const int32_t idle = car->GetVehicleRPM();
  car->SetDriveInput(0, 0, 1, 0);
  Run(0.3);
  EXPECT_GT(car->GetVehicleRPM(), idle);
  EXPECT_LT(car->GetAxle(0).leftSpin->Value(), 0.0f);
  EXPECT_LT(car->GetAxle(1).rightSpin->Value(), 0.0f);
}

TEST_F(CarPhysics, SteeringRampsAndTheHandbrakeHoldsTheRearWheels) {
  CCarObject* car = Car("Car");
  Drive(car);
  Run(0.5);
  // Steps of 0.03 s: the first takes the new target, each further one adds 0.03 / 0.5 of it.
  car->SetDriveInput(1, 0, 0, 0);
  const float ramp[] = {0.0f, 0.06f, 0.12f, 0.18f};
  for (float expected : ramp) {
    Run(0.03);
    EXPECT_NEAR(car->GetVehicleSteering(), expected, 1e-4f);
  }
  Run(1.0);
  EXPECT_NEAR(car->GetVehicleSteering(), 1.0f, 1e-4f);
  // A new target winds the held one down first (10 per second from 0.5 s: two steps), then ramps.
  car->SetDriveInput(-1, 0, 0, 0);
  Run(0.03);
  EXPECT_GT(car->GetVehicleSteering(), 0.0f);
  Run(0.06);
  EXPECT_NEAR(car->GetVehicleSteering(), -0.06f, 1e-4f);
  // With analog input the whole target applies at once.
  car->SetAnalogInput(true);
  car->SetDriveInput(0.5f, 0, 0, 0);
  Run(0.06);
  EXPECT_NEAR(car->GetVehicleSteering(), 0.5f, 1e-4f);
  car->SetAnalogInput(false);

  // The handbrake with a demand: the rear wheels hold 0 with their share of the handbrake force while
  // the steering axle is still driven.
  car->SetDriveInput(0, 0, -1, 1);
  Run(0.3);
  const CVehicleObject::CAxle& rear = car->GetAxle(1);
  EXPECT_FLOAT_EQ(rear.leftSpin->Value(), 0.0f);
  EXPECT_GT(rear.leftSpin->Force(), 0.0f);
  EXPECT_LE(rear.leftSpin->Force(), 0.8f * 100.0f);
  EXPECT_GT(car->GetAxle(0).leftSpin->Value(), 0.0f);
  EXPECT_FALSE(car->GetBreakState());
}

TEST_F(CarPhysics, WheelsOffTheGroundCallTheDeadTimerEveryFiveSeconds) {
  CCarObject* car = Car("Car");
  Drive(car);  // a controlled car does not freeze off screen
  // Wheels of wood on the floor are no tyres: every wheel counts as lifted.
  Run(11.0);
  EXPECT_EQ(Global("dead"), "2");
  // Rubber wheels touch the floor as tyres, with their measured slip, and keep the timer at 0.
  for (const char* wheel : {"wFL", "wFR", "wRL", "wRR"}) car->SetBodyParams(wheel, -1, -1, "Guma");
  // The car rests asleep meanwhile: the handbrake's change wakes it.
  car->SetDriveInput(0, 0, 0, 1);
  Run("dead = 0");
  Run(11.0);
  EXPECT_EQ(Global("dead"), "0");
  EXPECT_TRUE(car->AxisHasContact(0));
  EXPECT_TRUE(car->AxisHasContact(1));
  for (int32_t a = 0; a < 2; ++a) {
    EXPECT_TRUE(car->GetAxle(a).left->wheelTouching);
    EXPECT_TRUE(std::isfinite(car->GetAxle(a).right->wheelMeasuredSlip));
  }
}

TEST_F(CarPhysics, ATemplateOfZerosStaysFinite) {
  CVehicleTemplate& t = *tmpl_;
  for (float* f : {&t.Vehicle_forward_max, &t.Vehicle_backward_max, &t.Full_break_time,
                   &t.Full_hand_break_time, &t.Full_sterring_time, &t.Forward_wheel_radius,
                   &t.Backward_wheel_radius, &t.Differential_ratio, &t.Gear_1, &t.Gear_reverse,
                   &t.TCS_min_rot_diff, &t.TCS_max_rot_diff, &t.Sterring_max, &t.AutomaticGear_reaction_time})
    *f = 0.0f;
  t.Min_RPM = t.RPM_with_max_torque = t.Max_RPM = 0;
  CCarObject* car = Car("Car");
  Drive(car);
  for (const CVector3& input : {CVector3(1, -1, 0), CVector3(-1, 1, 1), CVector3(0.5f, -1, 1)}) {
    car->SetDriveInput(input.x, 0, input.y, input.z);
    Run(0.6);
  }
  const CVector3 at = Chassis(car);
  EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
  EXPECT_TRUE(std::isfinite(car->GetSpeed()));
  EXPECT_TRUE(std::isfinite(car->BlockFloat(CVehicleObject::BLOCK_SPEED_FACTOR)));
  for (int32_t a = 0; a < 2; ++a) EXPECT_TRUE(std::isfinite(car->GetAxle(a).leftSpin->Value()));
}

TEST_F(CarPhysics, TheFakeShadowFollowsTheCarAndFadesInAfterAWheelContactFromBelow) {
  CCarObject* car = Car("Car", "four", {100, 0, 0});
  Drive(car);
  CMeshObject* shadow = Object("Shadow", Template(1), {0, 0, 0});
  Run(0.1);
  EXPECT_EQ(shadow->Position.z, 0.0f) << "no fake shadow before it is configured";
  car->ConfigureFakeShadow(shadow, {0, 0, 10}, {0, 5, 0});
  Run(0.1);
  // The base offset in the car's frame, lifted in the world's, then back into the car's frame.
  const CVector3 expected = car->inverseRenderMatrix.MultFrom3To3(
      car->renderMatrix.MultFrom3To3(CVector3(0, 0, 10)) + CVector3(0, 5, 0));
  EXPECT_NEAR(shadow->Position.x, expected.x, 0.05f);
  EXPECT_NEAR(shadow->Position.y, expected.y, 0.05f);
  EXPECT_NEAR(shadow->Position.z, expected.z, 0.05f);
  // Not a candidate without the contact flags: a contact changes nothing.
  car->RecordWheelContact({0, -1, 0});
  Run(0.06);
  EXPECT_FALSE(car->GetShadowState());
  EXPECT_EQ(shadow->blend.channels[0].active, 0);
  // A candidate: a recent contact whose normal points down turns the state on and blends to 0 ...
  car->physicsInst->SetContactProcessingFlags(0x40);
  car->physicsInst->SetContactPostprocessingFlags(2);
  car->RecordWheelContact({0, -1, 0});
  Run(0.06);
  EXPECT_TRUE(car->GetShadowState());
  EXPECT_FLOAT_EQ(shadow->blend.channels[0].targetValue, 0.0f);
  EXPECT_FLOAT_EQ(shadow->blend.channels[0].duration, 0.5f);
  // ... and once the contact is older than the largest time without one it blends back to 1.
  Run(0.5);
  EXPECT_FALSE(car->GetShadowState());
  EXPECT_FLOAT_EQ(shadow->blend.channels[0].targetValue, 1.0f);
  // A contact from above never turns it on.
  car->RecordWheelContact({0, 1, 0});
  Run(0.06);
  EXPECT_FALSE(car->GetShadowState());
  // A shadow object deleted later is forgotten.
  manager_->DeleteObject(shadow);
  Run(0.06);
  EXPECT_EQ(car->GetShadowObject(), nullptr);
}

TEST_F(DriverPhysics, WeldJointsNeedADriverAndBodiesAndStayInTheWorldWithoutTheDriver) {
  const int32_t before = WorldJoints();
  EXPECT_EQ(vehicle_->WeldDriverWithBSJoint("Body", "bigroot", {0, 10, 0}), -1);
  CBaseCharacterObject* rider = Rider("Rider");
  ASSERT_NE(rider->physicsInst, nullptr);
  vehicle_->SetDriver(rider);
  EXPECT_EQ(vehicle_->GetDriver(), rider);
  EXPECT_EQ(vehicle_->GetCarriedObject(), rider);
  EXPECT_EQ(vehicle_->WeldDriverWithBSJoint("Nope", "bigroot", {0, 10, 0}), -1);
  EXPECT_EQ(vehicle_->WeldDriverWithLinear1Joint("Body", "wheel", {0, 10, 0}), -1);
  EXPECT_EQ(WorldJoints(), before);

  ASSERT_EQ(vehicle_->WeldDriverWithBSJoint("Body", "bigroot", {0, 10, 0}), 0);
  ASSERT_EQ(vehicle_->WeldDriverWithLinear1Joint("Body", "wRL", {0, 10, 0}), 1);
  EXPECT_EQ(MdtConstraintGetKind(vehicle_->GetWeldJoint(0)), KA_JOINT_BALL_AND_SOCKET);
  EXPECT_EQ(MdtConstraintGetKind(vehicle_->GetWeldJoint(1)), KA_JOINT_PRISMATIC);
  float at[3];
  MdtConstraintGetPosition(vehicle_->GetWeldJoint(0), at);
  EXPECT_NEAR(at[1], 1.0f, 1e-4f) << "in physics units";
  EXPECT_EQ(vehicle_->AddConeLimitToBSJoint(2, 30, 1, 2, {0, 10, 0}, {0, 1, 0}, {1, 0, 0}), -1);
  EXPECT_EQ(vehicle_->AddConeLimitToBSJoint(-1, 30, 1, 2, {0, 10, 0}, {0, 1, 0}, {1, 0, 0}), -1);
  ASSERT_EQ(vehicle_->AddConeLimitToBSJoint(0, 30, 1, 2, {0, 10, 0}, {1, 0, 0}, {1, 0, 0}), 2);
  MdtConstraint* cone = vehicle_->GetWeldJoint(2);
  EXPECT_EQ(MdtConstraintGetKind(cone), KA_JOINT_CONE_LIMIT);
  EXPECT_NEAR(MdtConeLimitGetAngle(cone), 30.0f * 3.14159265f / 180.0f, 1e-5f);
  EXPECT_EQ(MdtConstraintGetBody(cone, 0), rider->physicsInst->FindBody("Body"));
  EXPECT_EQ(WorldJoints(), before + 3);

  EXPECT_TRUE(vehicle_->EnableWeldJoint(false, -1));
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(MdtConstraintIsEnabled(vehicle_->GetWeldJoint(i)));
  EXPECT_FALSE(vehicle_->EnableWeldJoint(true, 3));
  EXPECT_TRUE(vehicle_->EnableWeldJoint(true, 1));
  EXPECT_TRUE(MdtConstraintIsEnabled(vehicle_->GetWeldJoint(1)));

  // Without the driver the list is empty but the joints stay, as they were, in the world.
  MdtConstraint* slider = vehicle_->GetWeldJoint(1);
  vehicle_->SetDriver(nullptr);
  EXPECT_EQ(vehicle_->GetWeldJointCount(), 0);
  EXPECT_EQ(WorldJoints(), before + 3);
  EXPECT_TRUE(MdtConstraintIsEnabled(slider));
  Run(0.1);
  // The rider's body goes later: the joint is left detached from it, and the world steps on.
  rider->DestroyPhysics();
  Run(0.1);
  EXPECT_EQ(MdtConstraintGetBody(slider, 0), nullptr);
  EXPECT_TRUE(std::isfinite(vehicle_->GetSpeed()));
}

TEST_F(DriverPhysics, TheDriverPoseHooksIntoOneDriverAndANewDriverDropsIt) {
  EXPECT_FALSE(vehicle_->SetupDriverProceduralAnimation("Spine", {10, 20, 30}));
  CBaseCharacterObject* first = Rider("First");
  CBaseCharacterObject* second = Rider("Second");
  vehicle_->SetDriver(first);
  EXPECT_EQ(first->poseHook, &vehicle_->GetDriverPose());
  EXPECT_FALSE(vehicle_->SetupDriverProceduralAnimation("Missing", {10, 20, 30}));
  ASSERT_TRUE(vehicle_->SetupDriverProceduralAnimation("Spine", {10, 20, 30}));
  const CDriverPoseAnimation::CEntry& entry = vehicle_->GetDriverPose().GetEntry(0);
  EXPECT_EQ(entry.node, 1);
  EXPECT_FLOAT_EQ(entry.rotation->GetOffset().y, 7.0f);
  EXPECT_FLOAT_EQ(entry.rotation->GetAngles()[2], 30.0f);
  // The character applies the pose after its own animation.
  first->CreatePoseBuffers();
  first->UpdateAnimationNow(true, true);
  EXPECT_EQ(riderTemplate_->GetMesh().nodes[1].GetAnimationSource(), entry.rotation.get());

  vehicle_->SetDriver(second);
  EXPECT_EQ(first->poseHook, nullptr);
  EXPECT_EQ(second->poseHook, &vehicle_->GetDriverPose());
  EXPECT_EQ(vehicle_->GetDriverPose().GetEntryCount(), 0) << "poses are set up again for a new driver";
  EXPECT_EQ(riderTemplate_->GetMesh().nodes[1].GetAnimationSource(), nullptr);
  // A driver deleted while it rides is forgotten, never touched again.
  manager_->DeleteObject(second);
  EXPECT_EQ(vehicle_->GetDriver(), nullptr);
  EXPECT_EQ(vehicle_->WeldDriverWithBSJoint("Body", "bigroot", {0, 10, 0}), -1);
  // Destroying the vehicle unhooks its pose from the driver.
  vehicle_->SetDriver(first);
  manager_->DeleteObject(vehicle_);
  EXPECT_EQ(first->poseHook, nullptr);
}

}  // namespace
