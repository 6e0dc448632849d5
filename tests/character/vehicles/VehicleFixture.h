#pragma once
// Vehicles on the real physics world: a four-wheel car of our own (a chassis "bigroot" and four wheels
// on car-wheel joints) configured by the calls its script's "InitVehiclePhysics" makes, and a vehicle
// with a driver and the driver's character template.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "character/CharacterLayer.h"
#include "character/CharacterTemplate.h"
#include "character/vehicles/VehicleObject.h"
#include "character/vehicles/VehicleTemplate.h"
#include "character/vehicles/VehicleWithDriver.h"
#include "core/settings/GlobalFeel.h"
#include "mesh/MeshPose.h"
#include "platform/karma/KarmaJoints.h"
#include "tests/physics/PhysicsFixture.h"

#include "platform/tolua/ToLua.h"

namespace test_vehicles {

// The car: a 2 x 0.5 x 4 chassis over four wheels of radius 0.3 (physics units); the front pair
// steers. The spin axis points to -x so that a positive spin rolls the car towards +z, its heading.
inline const char* kCars =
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

inline CVehicleObject* gConfigured = nullptr;

// configure_axis(axle, steering, left wheel, left joint, right wheel, right joint) -> 1 or nil
inline int ConfigureAxis(lua_State* L) {
  const bool done = gConfigured && gConfigured->ConfigureAxis(static_cast<int32_t>(luaL_checknumber(L, 1)),
                                                              luaL_checknumber(L, 2) != 0,
                                                              luaL_checkstring(L, 3), luaL_checkstring(L, 4),
                                                              luaL_checkstring(L, 5), luaL_checkstring(L, 6));
  done ? lua_pushnumber(L, 1) : lua_pushnil(L);
  return 1;
}
inline int ConfigureChassis(lua_State* L) {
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

class DriverPhysics : public CarPhysics {
 protected:
  void SetUp() override {
    CarPhysics::SetUp();
    riderTemplate_ = std::make_unique<CBaseCharacterTemplate>(71, "Rider", nullptr);
    riderTemplate_->SetDefaults();
    std::vector<CMeshNode>& nodes = riderTemplate_->GetMesh().nodes;
    nodes.resize(2);
    nodes[0].SetName("Rider");
    nodes[0].childCount = 1;
    nodes[1].SetName("Spine");
    nodes[1].local.m[3][1] = 7.0f;
    nodes[0].AssignIndices(nodes, -1, 0);
    tmpl_->Vehicle_type = 2;
    vehicle_ = Ridden<CVehicleWithDriverObject>("Scooter");
  }
  // A vehicle of the class on the car's template, its physics made.
  template <class T>
  T* Ridden(const char* name, const char* init = "four", const CVector3& at = {0, 0, 0}) {
    Run(std::string("init = '") + init + "' results = ''");
    auto* vehicle = new T();
    tmpl_->AddReference();
    vehicle->SetTemplate(tmpl_.get());
    manager_->AddObject(vehicle, nullptr);
    vehicle->Rename(name);
    vehicle->LUA_class.Set("Car");
    vehicle->SetPosition(at);
    gConfigured = vehicle;
    vehicle->CreatePhysics(0);
    return vehicle;
  }
  void TearDown() override {
    manager_.reset();
    riderTemplate_.reset();
    CarPhysics::TearDown();
  }
  CBaseCharacterObject* Rider(const char* name) {
    auto* rider = new CBaseCharacterObject();
    riderTemplate_->AddReference();
    rider->SetTemplate(riderTemplate_.get());
    manager_->AddObject(rider, nullptr);
    rider->Rename(name);
    rider->SetPosition(CVector3(0, 20, 0));
    rider->CreatePhysics(0);
    return rider;
  }
  int32_t WorldJoints() { return MdtWorldGetConstraintCount(detail_->GetWorld()); }

  std::unique_ptr<CBaseCharacterTemplate> riderTemplate_;
  CVehicleWithDriverObject* vehicle_ = nullptr;
};

}  // namespace test_vehicles
