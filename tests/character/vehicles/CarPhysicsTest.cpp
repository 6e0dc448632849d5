// Cars on the real physics world: a four-wheel car of our own (a chassis "bigroot" and four wheels on
// car-wheel joints) configured by the calls its script's "InitVehiclePhysics" makes; the configuration
// errors, the controller rules and the cleared input, the callbacks per step, driving, braking,
// steering and reversing on a floor, the dead timer, the fake shadow, and a template of zeros.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "character/CharacterLayer.h"
#include "character/vehicles/VehicleObject.h"
#include "character/vehicles/VehicleTemplate.h"
#include "core/settings/GlobalFeel.h"
#include "tests/physics/PhysicsFixture.h"

#include "platform/tolua/ToLua.h"

namespace {

// The car: a 2 x 0.5 x 4 chassis over four wheels of radius 0.3 (physics units); the front pair
// steers. The spin axis points to -x so that a positive spin rolls the car towards +z, its heading.
const char* kCars =
    "asset car\n"
    "  part bigroot\n    shape box 2 0.5 4\n    mass 20\n    position 0 0.8 0\n  end\n"
    "  part wFL\n    shape sphere 0.3\n    mass 1\n    position 1.1 0.3 1.5\n  end\n"
    "  part wFR\n    shape sphere 0.3\n    mass 1\n    position -1.1 0.3 1.5\n  end\n"
    "  part wRL\n    shape sphere 0.3\n    mass 1\n    position 1.1 0.3 -1.5\n  end\n"
    "  part wRR\n    shape sphere 0.3\n    mass 1\n    position -1.1 0.3 -1.5\n  end\n"
    "  joint jFL carwheel\n    parts bigroot wFL\n    position 1.1 0.3 1.5\n    axis 0 1 0\n"
    "    orthogonal -1 0 0\n    suspension 2000 100 0.1\n  end\n"
    "  joint jFR carwheel\n    parts bigroot wFR\n    position -1.1 0.3 1.5\n    axis 0 1 0\n"
    "    orthogonal -1 0 0\n    suspension 2000 100 0.1\n  end\n"
    "  joint jRL carwheel\n    parts bigroot wRL\n    position 1.1 0.3 -1.5\n    axis 0 1 0\n"
    "    orthogonal -1 0 0\n    steeringlock 1\n    suspension 2000 100 0.1\n  end\n"
    "  joint jRR carwheel\n    parts bigroot wRR\n    position -1.1 0.3 -1.5\n    axis 0 1 0\n"
    "    orthogonal -1 0 0\n    steeringlock 1\n    suspension 2000 100 0.1\n  end\n"
    "end\n";

CVehicleObject* gConfigured = nullptr;

// configure_axis(axle, steering, left wheel, left joint, right wheel, right joint) -> 1 or nil
int ConfigureAxis(lua_State* L) {
  const bool done = gConfigured && gConfigured->ConfigureAxis(static_cast<int32_t>(luaL_checknumber(L, 1)),
                                                              luaL_checknumber(L, 2) != 0,
                                                              luaL_checkstring(L, 3), luaL_checkstring(L, 4),
                                                              luaL_checkstring(L, 5), luaL_checkstring(L, 6));
  done ? lua_pushnumber(L, 1) : lua_pushnil(L);
  return 1;
}
int ConfigureChassis(lua_State* L) {
  const bool done = gConfigured && gConfigured->ConfigureChassisBone(luaL_checkstring(L, 1));
  done ? lua_pushnumber(L, 1) : lua_pushnil(L);
  return 1;
}

class CarPhysics : public test::PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    RegisterCharacterLayer();
    InitPropertyLists();
    Put("globals/Karma/cars.ka", kCars);
    lua_register(L(), "configure_axis", ConfigureAxis);
    lua_register(L(), "configure_chassis", ConfigureChassis);
    Run("gLua:RegisterClass('Car', 'CMeshObject')\n"
        "init = 'four'\n"
        "results = ''\n"
        "function Car:InitVehiclePhysics()\n"
        "  local r = function(v) results = results .. (v and '1' or '0') end\n"
        "  if init == 'four' or init == 'twice' then\n"
        "    r(configure_axis(0, 1, 'wFL', 'jFL', 'wFR', 'jFR'))\n"
        "    r(configure_axis(1, 0, 'wRL', 'jRL', 'wRR', 'jRR'))\n"
        "  end\n"
        "  if init == 'twice' then r(configure_axis(2, 1, 'wFL', 'jFL', 'wFR', 'jFR')) end\n"
        "  if init == 'bad' then\n"
        "    r(configure_axis(3, 1, 'wFL', 'jFL', 'wFR', 'jFR'))\n"
        "    r(configure_axis(-1, 0, 'wFL', 'jFL', 'wFR', 'jFR'))\n"
        "    r(configure_axis(0, 1, 'wFL', 'jFL', 'nowheel', 'jFR'))\n"
        "    r(configure_axis(0, 1, 'wFL', 'jFL', 'wFR', 'jFR'))\n"
        "    r(configure_axis(0, 1, 'wFL', 'jFL', 'wFR', 'jFR'))\n"
        "    r(configure_chassis('nobody'))\n"
        "  end\n"
        "end\n"
        "steps = 0\n"
        "function Car:PhysicsUpdateCallback() steps = steps + 1 end\n"
        "dead = 0\n"
        "function Car:DeadTimeCallback(f) dead = dead + 1 end\n"
        "breaks = ''\n"
        "function Car:BreakStateChangedCallback(f) breaks = breaks .. (f and '1' or '0') end\n"
        "function Car:PhysicsSetupMotors() end\n");
    Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {0, 0, 0});
    tmpl_ = std::make_unique<CVehicleTemplate>(70, "Car", nullptr);
    tmpl_->SetDefaults();
    tmpl_->Collision_Type = 0;
    tmpl_->Freeze_on_init = 0;
    tmpl_->Use_asset_immediatelly = 1;
    tmpl_->Karma_asset_database.Set("cars");
    tmpl_->Karma_asset_name.Set("car");
    tmpl_->GetMesh().boundingBox = CBoundingBox(CVector3(-10, 0, -20), CVector3(10, 10, 20));
    tmpl_->Forward_wheel_radius = tmpl_->Backward_wheel_radius = 0.3f;
    tmpl_->Min_velocity_to_dir_breaking = 0.5f;
    tmpl_->Breaking_force = 2000.0f;
  }
  void TearDown() override {
    manager_.reset();
    tmpl_.reset();
    gConfigured = nullptr;
    PhysicsFixture::TearDown();
  }
  CCarObject* Car(const char* name, const char* init = "four", const CVector3& at = {0, 0, 0}) {
    Run(std::string("init = '") + init + "' results = ''");
    auto* car = new CCarObject();
    tmpl_->AddReference();
    car->SetTemplate(tmpl_.get());
    manager_->AddObject(car, nullptr);
    car->Rename(name);
    car->LUA_class.Set("Car");
    car->SetPosition(at);
    gConfigured = car;
    car->CreatePhysics(0);
    return car;
  }
  static void Drive(CVehicleObject* car) {
    car->GrantPlayerControl(true);
    ASSERT_TRUE(car->SetControler(CVehicleObject::CONTROLLER_PLAYER));
    car->CreateVehicleDrive(true);
  }
  static CVector3 Chassis(const CVehicleObject* car) {
    float p[3];
    MdtBodyGetPosition(car->GetChassisBody(), p);
    return CVector3(p[0], p[1], p[2]);
  }

  std::unique_ptr<CVehicleTemplate> tmpl_;
};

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

TEST_F(CarPhysics, WheelsOffTheGroundCallTheDeadTimerEveryFiveSeconds) {
  CCarObject* car = Car("Car");
  Drive(car);  // a controlled car does not freeze off screen
  // Nothing reports the tyres touching here: every wheel counts as lifted.
  Run(11.0);
  EXPECT_EQ(Global("dead"), "2");
  // Wheels that touch before every step keep the timer at 0.
  lua_register(L(), "touch_all", [](lua_State*) -> int {
    for (int32_t a = 0; a < 2; ++a) {
      gConfigured->GetAxle(a).left->wheelTouching = 1;
      gConfigured->GetAxle(a).right->wheelTouching = 1;
    }
    return 0;
  });
  Run("dead = 0 function Car:PhysicsSetupMotors() touch_all() end");
  Run(11.0);
  EXPECT_EQ(Global("dead"), "0");
  EXPECT_TRUE(car->AxisHasContact(0));
  EXPECT_TRUE(car->AxisHasContact(1));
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

}  // namespace
