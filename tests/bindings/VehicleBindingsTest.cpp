// The vehicle and line-of-sight bindings on real ODE worlds: a car configured by its own script calls,
// its controllers, drive and field setters, the helicopter bomb's refusals, and the free-space map's
// line-of-sight queries past a crate.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/bindings/ScriptEval.h"
#include "tests/character/vehicles/VehicleFixture.h"
#include "tests/world/freespace/FreeSpaceFixture.h"

namespace {

// Runs script chunks in the Lua state of the car fixture, so a test can change an object from the
// script and then check it through its C++ pointer.
class VehicleBindings : public test_vehicles::CarPhysics {
 protected:
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L(), chunk); }
  bool Fails(const std::string& chunk, const std::string& part) { return test::EvalFailsWith(L(), chunk, part); }
  // The global holds the object under the script type (the fixture's class "Car" is a plain mesh's).
  void SetTyped(const char* name, CBaseObject* object, const char* type) {
    // The tag selects the method table the script sees, so it must name a class the object really
    // has: the pointer is pushed as it is, without conversion.
    tolua_pushusertype(L(), object, tolua_tag(L(), type));
    // Setting the global also pops the value, which leaves the Lua stack as it was.
    lua_setglobal(L(), name);
  }
};

// The chunks build on each other: axes first, then controllers, then the drive. Moving a step
// changes what the later ones find. Bound functions answer 1 for true and nil for false, hence the
// mixed result strings.
TEST_F(VehicleBindings, ScriptsConfigureAndControlACarOnARealWorld) {
  CCarObject* car = Car("Car", "none");
  SetTyped("car", car, "CCarObject");
  // The axes and chassis from the script, as a vehicle script's InitVehiclePhysics makes them.
  EXPECT_EQ(Eval("return car:ConfigureAxis(0, true, 'wFL', 'jFL', 'wFR', 'jFR')"), "1");
  // Remembered before the next chunk tries to configure slot 0 again with other bones.
  const CRagDollElement* front = car->GetAxle(0).left;
  ASSERT_NE(front, nullptr);
  // Slot 1 is free and accepts its bones, slot 0 is already taken and slot 3 is refused. A chassis
  // bone may be one that already serves as a wheel, but an unknown name fails, also when only the
  // second of two names is unknown.
  EXPECT_EQ(Eval("return car:ConfigureAxis(1, false, 'wRL', 'jRL', 'wRR', 'jRR'), "
                 "car:ConfigureAxis(0, true, 'wRL', 'jRL', 'wRR', 'jRR'), "
                 "car:ConfigureAxis(3, true, 'wFL', 'jFL', 'wFR', 'jFR'), "
                 "car:ConfigureChassisBone('wRL'), car:ConfigureChassisBone('nobody'), "
                 "car:ConfigureSteeringWheel('jFL', 'nobody')"),
            "1 nil nil 1 nil nil");
  EXPECT_EQ(car->GetAxle(0).left, front) << "the configured slot keeps its set-up";
  // A slot without a configured axis and indices outside the slots answer nil instead of raising
  // an error.
  EXPECT_EQ(Eval("return car:AxisHasContact(2), car:AxisHasContact(3), car:AxisHasContact(-1)"), "nil nil nil");

  // Granting control to one side shuts the other out: after GrantAIControl(true) the player's
  // controller is refused. GrantPlayerControl(false) lifts that restriction for both sides, and
  // the null controller is accepted even while the player holds the grant. Without a drive the
  // gear symbol is 63, the character '?', and ChangeGear has no effect. Numbers lose their
  // fraction, so ChangeGear(0.7) is a change by 0 and keeps the gear, while -1 moves it. Creating
  // the drive again without an argument makes the gearbox automatic.
  const struct {
    const char* chunk;
    const char* result;
  } steps[] = {
      {"car:SetVehicleType(7) return car:GetVehicleType()", "7"},
      {"car:SetVehicleType(VEHICLE_TYPE_HELICOPTER + 0.9) return car:GetVehicleType()", "1"},
      {"car:GrantAIControl(true) return car:SetPlayerControler(), car:IsUnderPlayerControl()", "nil nil"},
      {"return car:SetAIControler(), car:IsUnderPlayerControl()", "1 nil"},
      {"car:GrantPlayerControl(false) return car:SetPlayerControler(), car:IsUnderPlayerControl()", "1 1"},
      {"return car:SetAIControler(), car:SetNullControler(), car:IsUnderPlayerControl()", "1 1 nil"},
      {"car:GrantPlayerControl(true) return car:SetAIControler(), car:SetNullControler()", "nil 1"},
      {"return car:HasDrive(), car:GetGearSymbol(), car:GetVehicleRPM(), car:GetMaxRPM(), "
       "car:HasAutomaticGearBox()",
       "nil 63 0 0 nil"},
      {"car:ChangeGear(1) return car:GetGearSymbol()", "63"},
      {"car:CreateVehicleDrive(false) return car:HasDrive(), car:HasAutomaticGearBox()", "1 nil"},
      {"local a = car:GetGearSymbol() car:ChangeGear(0.7) local b = car:GetGearSymbol()\n"
       "car:ChangeGear(-1) local c = car:GetGearSymbol()\n"
       "return a == b, a ~= c, string.char(a):match('[RN1-9]') ~= nil",
       "true true true"},
      {"car:CreateVehicleDrive() return car:HasAutomaticGearBox()", "1"},
      {"return car:CanBeTeleportedTo(CVector3.ZERO), car:IsAlignedToFlag(nil), "
       "car:UpdateAIControlDestination(nil)",
       "1 1 nil"},
  };
  // The chunk is added to the message because every step fails on this same line.
  for (const auto& step : steps) EXPECT_EQ(Eval(step.chunk), step.result) << step.chunk;

  // The field setters store what they get.
  Run("car:SetAIControlParams(CVector3:instance(1, 2, 3), -4, 5) car:SetAnalogInput(true)");
  // A reference to the car's own AI state, so the checks below read what the script call stored.
  const CVehicleAIControl& ai = car->GetAIControl();
  EXPECT_EQ(ai.GetDestination(), CVector3(1, 2, 3));
  // The negative speed comes back unchanged, neither clamped nor made positive.
  EXPECT_EQ(ai.GetTargetSpeed(), -4.0f);
  EXPECT_EQ(ai.GetRotationSpeed(), 5.0f);
  Run("car:SetVehicleAIMode(VEHICLE_AI_NO_PHYSICS)");
  EXPECT_EQ(Eval("return car:GetVehicleAIMode()"), "3");

  // Two kinds of refusal: nil where a reference is needed has its own message, while a wrong
  // argument count or type names the function. The bomb handler turns down the constant
  // CVector3.ZERO, though it takes vectors made with CVector3:instance.
  const struct {
    const char* call;
    const char* message;
  } refusals[] = {
      {"car:CanBeTeleportedTo(nil)", "nil passed as reference"},
      {"car:SetAIControlParams(nil, 1, 2)", "nil passed as reference"},
      {"car:SetupHeliBombHandler(CVector3.ZERO, CVector3.ZERO)", "error in function 'SetupHeliBombHandler'."},
      {"car:ConfigureAxis(0, true, 'wFL')", "error in function 'ConfigureAxis'."},
      {"car:CreateVehicleDrive(1, 2)", "error in function 'CreateVehicleDrive'."},
      {"car:ConfigureFakeShadow(nil, CVector3.ZERO, CVector3.ZERO)", "error in function 'ConfigureFakeShadow'."},
  };
  for (const auto& refusal : refusals) EXPECT_TRUE(Fails(refusal.call, refusal.message)) << refusal.call;
}

// Attaching needs both a handler that was set up before and a mesh with a physics body. Each
// attempt lacking one of them must leave the attached bomb null.
TEST_F(VehicleBindings, TheBombHangsOnlyWhereItsJointCanHoldIt) {
  CCarObject* heli = Car("Heli", "none");
  SetTyped("heli", heli, "CCarObject");
  CMeshObject* bomb = Object("Bomb", Template(0), {0, 40, 0});
  // Created without a template, so it has no body; the assertion below makes sure of that, since
  // the refusal further down depends on it.
  auto* loose = static_cast<CMeshObject*>(manager_->AddObject(new CMeshObject(), nullptr));
  loose->Rename("Loose");
  loose->LUA_class.Set("CMeshObject");
  ASSERT_EQ(loose->physicsInst, nullptr);
  SetTyped("bomb", bomb, "CMeshObject");
  SetTyped("loose", loose, "CMeshObject");
  const CVehicleAIControl& ai = heli->GetAIControl();
  // The bomb is a valid one here, so only the missing handler can keep it from being attached.
  Run("heli:AttachHeliBomb(bomb)");
  EXPECT_EQ(ai.GetAttachedBomb(), nullptr) << "before the handler";
  Run("heli:SetupHeliBombHandler(CVector3:instance(0, -1, 0), CVector3:instance(0, -3, 0))");
  Run("heli:AttachHeliBomb(nil) heli:AttachHeliBomb(loose)");
  EXPECT_EQ(ai.GetAttachedBomb(), nullptr) << "nil, or a mesh without a body";
  // The same call as before the handler, which now succeeds.
  Run("heli:AttachHeliBomb(bomb)");
  EXPECT_EQ(ai.GetAttachedBomb(), bomb);
  // The second release finds nothing attached and must do no harm.
  Run("heli:ReleaseHeliBomb() heli:ReleaseHeliBomb()");
  EXPECT_EQ(ai.GetAttachedBomb(), nullptr);
}

// Gives the free-space fixture the same two script helpers, since its world differs from the
// cars'.
class LineOfSightBindings : public test::FreeSpaceFixture {
 protected:
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L(), chunk); }
  bool Fails(const std::string& chunk, const std::string& part) { return test::EvalFailsWith(L(), chunk, part); }
};

// The face spans 20 to each side of the origin, so the line at x = 200 from height 100 to 10
// passes it, while the one at x = z = 5 crosses it at height 50.
TEST_F(LineOfSightBindings, TheMapsQueriesSeePastFreeLinesAndStopAtTheCrate) {
  // A flat two-sided face 40 wide at height 50: rays go down through it or past it.
  CMeshObject* crate = Object("Crate", FaceTemplate(20), {0, 50, 0});
  gLua.PushObject(crate);
  lua_setglobal(L(), "crate");
  // Two markers without bodies of their own above and below the face.
  for (const auto& [name, y] : {std::pair{"above", 100.0f}, std::pair{"below", 10.0f}}) {
    CBaseObject* marker = manager_->AddObject(new CBaseObject(), nullptr);
    marker->Rename(name);
    // Both markers stand at x = z = 0, so the line between them goes through the face.
    marker->SetPosition(0.0f, y, 0.0f);
    gLua.PushObject(marker);
    lua_setglobal(L(), name);
  }
  // These are globals on purpose: the separate chunks below share them through the one Lua state.
  Run("map = gObjectManager.fsmap\n"
      "free_a, free_b = CVector3:instance(200, 100, 0), CVector3:instance(200, 10, 0)\n"
      "hit_a, hit_b = CVector3:instance(5, 100, 5), CVector3:instance(5, 10, 5)");
  // The first result is a plain Lua comparison and prints true; the queries print 1 for a free
  // line and nil for a blocked one.
  EXPECT_EQ(Eval("return map == gObjectManager.fsmap, map:IsLOS(free_a, free_b, 0), "
                 "map:IsLOS(free_a, free_b, COLLISION_FLAG_AS_BULLET), map:IsLOS(hit_a, hit_b, 0)"),
            "true 1 1 nil");
  // A free line still returns a result object, and its nil Target is what tells that nothing was
  // hit.
  EXPECT_EQ(Eval("local r = map:DetailedLOS(free_a, free_b, 0) return r.Target"), "nil");
  EXPECT_EQ(Eval("local r = map:DetailedLOS(hit_a, hit_b, 0) return r.Target.Name"), "Crate");
  // The same blocked line becomes free once the crate is passed as the object to ignore, so
  // nothing else stands in its way.
  EXPECT_EQ(Eval("return map:IsLOS(hit_a, hit_b, 0, crate)"), "1") << "the ignored crate";
  EXPECT_EQ(Eval("return map:IsLOS(above, below)"), "nil") << "the objects' form sees the face between";
  // A nil second object is reported as a nil reference, while a call with a single point, below,
  // matches no form of IsLOS and names the function.
  EXPECT_TRUE(Fails("map:IsLOS(above, nil)", "nil passed as reference"));
  EXPECT_TRUE(Fails("map:IsLOS(nil, free_b, 0)", "nil passed as reference"));
  EXPECT_TRUE(Fails("map:IsLOS(free_a)", "error in function 'IsLOS'."));
  // The field can be written as well as read, and it yields the same map afterwards.
  EXPECT_EQ(Eval("gObjectManager.fsmap = map return gObjectManager.fsmap == map"), "true");
}

}  // namespace
