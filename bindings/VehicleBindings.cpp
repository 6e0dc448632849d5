// The vehicles for scripts: CVehicleObject's type, drive, gearbox, physics set-up, wheel statistics,
// controllers, AI steering and helicopter parts, then the car's fake shadow, the driver and weld joints
// of the vehicles with a driver, the scooter's side force, the pontoon's drive and rudder and the
// motorcycle's chassis.
//
// The field setters store what they are given without validating it. The helicopter's bomb is hung only
// where the joint can hold it: after SetupHeliBombHandler, with physics bodies on both the helicopter and
// the mesh; any other call does nothing.

#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "bindings/ObjectsPackage.h"
#include "character/CharacterObject.h"
#include "character/vehicles/RiddenVehicles.h"
#include "character/vehicles/VehicleObject.h"
#include "character/vehicles/VehicleWithDriver.h"
#include "math/Vector3.h"
#include "physics/PhysicsInst.h"
#include "scene/PathObject.h"

namespace {

using namespace bind;
using math_package::kConstVector3;
using math_package::kVector3;

// These names are arrays rather than string literals in place because several templates below take
// them as const char* template arguments. C++ allows the address of a static array there but not a
// string literal.
constexpr char kVehicle[] = "CVehicleObject";
constexpr char kCar[] = "CCarObject";
constexpr char kDriven[] = "CVehicleWithDriverObject";
constexpr char kScooter[] = "CScooterObject";
constexpr char kPontoon[] = "CPontoonObject";
constexpr char kMotorcycle[] = "CMotorcycleObject";
constexpr char kFlag[] = "CFlagObject";

// Finds the class a member function pointer belongs to, so the templates below can fetch self as
// that class without being told it. The primary template stays undefined, so anything other than a
// method pointer fails to compile.
template <typename M>
struct Owner;
// Matches const methods; the next specialisation takes the non-const ones. In C++17 noexcept is
// part of the type, so a method marked noexcept matches neither and its binding stops compiling.
// For an inherited method the class found is the base that declares it, not the class written
// before the :: in &V::Method.
template <typename C, typename R, typename... A>
struct Owner<R (C::*)(A...) const> {
  using type = C;
};
// A is deduced but unused, which lets WithBool share this trait with the queries that take no
// arguments.
template <typename C, typename R, typename... A>
struct Owner<R (C::*)(A...)> {
  using type = C;
};

// A query without arguments answering a number.
template <const char* kType, auto kCall, const char* kName>
int NumberQuery(lua_State* L) {
  using C = typename Owner<decltype(kCall)>::type;
  // Stack slot 1 is self and script arguments start at slot 2, so the 1 here starts the check at
  // self. The code after the check reads the slots as if it had passed, so every binding relies on
  // FunctionError not coming back.
  if (!Args(L, 1, {kType})) FunctionError(L, kName);
  // lua_pushnumber takes a lua_Number, so integer and floating results both convert here and one
  // template serves both kinds of getter.
  lua_pushnumber(L, (SelfOf<C>(L, kName)->*kCall)());
  return 1;
}

// A query without arguments answering a boolean.
template <const char* kType, auto kCall, const char* kName>
int BoolQuery(lua_State* L) {
  using C = typename Owner<decltype(kCall)>::type;
  // Separate from NumberQuery because Lua treats the number 0 as true. Pushed as a number, a false
  // answer would pass a script's if test.
  if (!Args(L, 1, {kType})) FunctionError(L, kName);
  tolua_pushbool(L, (SelfOf<C>(L, kName)->*kCall)());
  return 1;
}

// A float of the vehicle's statistics block.
template <int32_t kAt, const char* kName>
int BlockQuery(lua_State* L) {
  // Unlike NumberQuery this takes no type parameter: the statistics are read from CVehicleObject
  // alone, so kVehicle is fixed.
  if (!Args(L, 1, {kVehicle})) FunctionError(L, kName);
  // kAt is fixed at compile time by the BLOCK_ constant in the registration table, so a script can
  // choose among the registered values but cannot pass a position of its own.
  lua_pushnumber(L, SelfOf<CVehicleObject>(L, kName)->BlockFloat(kAt));
  return 1;
}

// A call without arguments or results.
template <const char* kType, auto kCall, const char* kName>
int Plain(lua_State* L) {
  using C = typename Owner<decltype(kCall)>::type;
  // The type name has to be given beside the method, since Owner yields the C++ class but not the
  // name scripts know it by. The two must describe the same class, because one drives the check
  // and the other the conversion of self.
  if (!Args(L, 1, {kType})) FunctionError(L, kName);
  (SelfOf<C>(L, kName)->*kCall)();
  return 0;
}

// A call with one boolean.
template <const char* kType, auto kCall, const char* kName>
int WithBool(lua_State* L) {
  using C = typename Owner<decltype(kCall)>::type;
  // The flag is not wrapped in Opt, unlike the one of CreateVehicleDrive, so the check asks for it
  // and the false below is only the reader's fallback.
  if (!Args(L, 1, {kType, "bool"})) FunctionError(L, kName);
  (SelfOf<C>(L, kName)->*kCall)(tolua_getbool(L, 2, false));
  return 0;
}

// A call of the vehicle's AI part with one number.
template <void (CVehicleAIControl::*kCall)(float), const char* kName>
int AIWithNumber(lua_State* L) {
  // The method pointer is a member of CVehicleAIControl, not of the vehicle, so self is fetched as
  // CVehicleObject and the call goes through GetAIControl. That is why Owner is not used here.
  if (!Args(L, 1, {kVehicle, "number"})) FunctionError(L, kName);
  (SelfOf<CVehicleObject>(L, kName)->GetAIControl().*kCall)(Float(L, 2));
  return 0;
}

// A call of the vehicle's AI part with two const vectors.
template <void (CVehicleAIControl::*kCall)(const CVector3&, const CVector3&), const char* kName>
int AIWithTwoVectors(lua_State* L) {
  // The list asks for the const vector type in both places. SetupHeliBombHandler, which names the
  // non-const type, is therefore written out by hand instead of using this template.
  if (!Args(L, 1, {kVehicle, kConstVector3, kConstVector3})) FunctionError(L, kName);
  // Both vectors are read into locals before self is fetched and the method runs, so an argument
  // that fails its test stops the call before the AI part has changed.
  const CVector3& first = FiniteRef<CVector3>(L, 2, kName);
  const CVector3& second = FiniteRef<CVector3>(L, 3, kName);
  (SelfOf<CVehicleObject>(L, kName)->GetAIControl().*kCall)(first, second);
  return 0;
}

// SetPlayerControler, SetAIControler, SetNullControler.
template <int32_t kController, const char* kName>
int SetController(lua_State* L) {
  // The controller is a template constant and not a script argument, so each of the three script
  // functions stands for one fixed CONTROLLER_ value.
  if (!Args(L, 1, {kVehicle})) FunctionError(L, kName);
  // The result of SetControler goes back to the script, so a caller can tell whether the switch
  // was accepted.
  tolua_pushbool(L, SelfOf<CVehicleObject>(L, kName)->SetControler(kController));
  return 1;
}

// Turns a method name into an array usable as a template argument: SCRIPT_NAME(HasDrive) becomes
// constexpr char kHasDrive[] = "HasDrive". The text is the name scripts call, so odd spellings
// such as Controler or Appiled belong to the script interface, and correcting one here would break
// scripts that use it.
#define SCRIPT_NAME(name) constexpr char k##name[] = #name;
// A name needs an entry here when its binding is made from a template. Bindings written out by
// hand mostly use plain literals instead.
SCRIPT_NAME(GetVehicleType)
SCRIPT_NAME(IsUnderPlayerControl)
SCRIPT_NAME(GetVehicleVelocity)
SCRIPT_NAME(GetVehicleWheelsVelocity)
SCRIPT_NAME(GetVehicleRPM)
SCRIPT_NAME(HasDrive)
SCRIPT_NAME(SetAutomaticGearBox)
SCRIPT_NAME(HasAutomaticGearBox)
SCRIPT_NAME(GetMaxWheelSecondarySlip)
SCRIPT_NAME(GetMaxWheelVehicleDiff)
SCRIPT_NAME(GetMaxWheelSecondarySlipVolume)
SCRIPT_NAME(GetMaxWheelVehicleDiffVolume)
SCRIPT_NAME(GetMinRPM)
SCRIPT_NAME(GetMaxRPM)
SCRIPT_NAME(GetVehicleSteering)
SCRIPT_NAME(GetForwardDiff)
SCRIPT_NAME(GetBackwardDiff)
SCRIPT_NAME(GetVelocityFactor)
SCRIPT_NAME(GetBreakingTime)
SCRIPT_NAME(GetTCSMinRot)
SCRIPT_NAME(GetTCSMaxRot)
SCRIPT_NAME(GetXWheelVelDiff)
SCRIPT_NAME(GetZWheelVelDiff)
SCRIPT_NAME(GetWheelVDiff)
SCRIPT_NAME(GetRotDiff)
SCRIPT_NAME(GrantPlayerControl)
SCRIPT_NAME(GrantAIControl)
SCRIPT_NAME(SetPlayerControler)
SCRIPT_NAME(SetAIControler)
SCRIPT_NAME(SetNullControler)
SCRIPT_NAME(SetAIControlSpeed)
SCRIPT_NAME(SetAIControlRotSpeed)
SCRIPT_NAME(SetAIEngineMaxForce)
SCRIPT_NAME(SetAirVehicleAIParams)
SCRIPT_NAME(SetAIControlMinDistanceToFlag)
SCRIPT_NAME(GetVehicleAIMode)
SCRIPT_NAME(ConfigureVehiclePhysics)
SCRIPT_NAME(InvalidateVehiclePhysics)
SCRIPT_NAME(SetAnalogInput)
SCRIPT_NAME(ConfigureHeliRotorsPos)
SCRIPT_NAME(SetAIHeliRotorsForce)
SCRIPT_NAME(ReleaseHeliBomb)
SCRIPT_NAME(GetWeldJointsMaxAppiledForce)
#undef SCRIPT_NAME

CVehicleObject* Vehicle(lua_State* L, const char* name) {
  // Every caller runs Args first, so slot 1 has already been matched against kVehicle when self is
  // read here.
  return SelfOf<CVehicleObject>(L, name);
}

// Int truncates, so a type given as 2.9 arrives as 2.
int SetVehicleType(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "number"})) FunctionError(L, "SetVehicleType");
  Vehicle(L, "SetVehicleType")->SetVehicleType(Int(L, 2));
  return 0;
}

// The gear as a character code: "R", "N", "1" .. "9", or "?" without a drive.
int GetGearSymbol(lua_State* L) {
  // Scripts receive a number, not a string, and have to turn it back into a character themselves,
  // for example with string.char.
  if (!Args(L, 1, {kVehicle})) FunctionError(L, "GetGearSymbol");
  const char* symbol = Vehicle(L, "GetGearSymbol")->GetGearSymbol();
  // Only the first character counts: "R" gives 82, "N" 78 and "3" 51. A null or empty symbol gives
  // 63, the code of '?'. The null test must come before the dereference, and the cast to unsigned
  // char keeps a character above 127 from turning negative where char is signed.
  lua_pushnumber(L, symbol && *symbol ? static_cast<unsigned char>(*symbol) : '?');
  return 1;
}

// CreateVehicleDrive (automatic = true), registered twice with the same form.
int CreateVehicleDrive(lua_State* L) {
  // Opt lets the script leave the flag out, and the reader's default below then makes it true. The
  // two belong together: without Opt the default would not be reached by a plain call without
  // arguments.
  if (!Args(L, 1, {kVehicle, Opt("bool")})) FunctionError(L, "CreateVehicleDrive");
  Vehicle(L, "CreateVehicleDrive")->CreateVehicleDrive(tolua_getbool(L, 2, true));
  return 0;
}

// ChangeGear (direction): truncated, so 0.7 changes nothing.
int ChangeGear(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "number"})) FunctionError(L, "ChangeGear");
  // Truncation goes towards zero for both signs: 1.9 becomes 1, -1.6 becomes -1 and -0.9 becomes
  // 0.
  const int32_t direction = Int(L, 2);
  // Self is fetched before the zero test, so a call on a bad object is treated alike whether or
  // not the direction would change a gear.
  CVehicleObject* self = Vehicle(L, "ChangeGear");
  if (direction != 0) self->ChangeGear(direction);
  return 0;
}

int GetMaxVelocity(lua_State* L) {
  if (!Args(L, 1, {kVehicle, Opt("number")})) FunctionError(L, "GetMaxVelocity");
  // The argument passes through an integer on its way to a float, so 2.7 is handed on as 2.0.
  // Leaving it out is the same as passing 0.
  lua_pushnumber(L, Vehicle(L, "GetMaxVelocity")->GetMaxVelocity(static_cast<float>(Int(L, 2, 0))));
  return 1;
}

int SetMotors2(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "number", "number", "number"})) FunctionError(L, "SetMotors2");
  // C++ does not fix the order in which the three Float calls run. That does no harm, because each
  // reads its own numbered slot and none moves the stack along.
  Vehicle(L, "SetMotors2")->SetMotors2(Float(L, 2), Float(L, 3), Float(L, 4));
  return 0;
}

int SetVehicleVelocity(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "number"})) FunctionError(L, "SetVehicleVelocity");
  Vehicle(L, "SetVehicleVelocity")->SetVehicleVelocity(Float(L, 2));
  return 0;
}

int ConfigureAxis(lua_State* L) {
  // The slots run: axis number 2, flag 3, then four names in 4 to 7. None is optional, so a script
  // has to supply all four names.
  if (!Args(L, 1, {kVehicle, "number", "bool", "string", "string", "string", "string"}))
    FunctionError(L, "ConfigureAxis");
  // The character pointers belong to strings Lua holds in the argument slots and are only
  // guaranteed while those stay on the stack. Whatever needs a name after the call has to copy it.
  tolua_pushbool(L, Vehicle(L, "ConfigureAxis")
                        ->ConfigureAxis(Int(L, 2), tolua_getbool(L, 3, false), tolua_getstring(L, 4, nullptr),
                                        tolua_getstring(L, 5, nullptr), tolua_getstring(L, 6, nullptr),
                                        tolua_getstring(L, 7, nullptr)));
  return 1;
}

int AxisHasContact(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "number"})) FunctionError(L, "AxisHasContact");
  // The axis number is truncated, so 1.8 asks about axis 1, the same way ConfigureAxis reads its
  // own number.
  tolua_pushbool(L, Vehicle(L, "AxisHasContact")->AxisHasContact(Int(L, 2)));
  return 1;
}

int ConfigureChassisBone(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "string"})) FunctionError(L, "ConfigureChassisBone");
  // The boolean answer is passed to the script unchanged, and a refusal raises no Lua error, so
  // the script has to test it.
  tolua_pushbool(L, Vehicle(L, "ConfigureChassisBone")->ConfigureChassisBone(tolua_getstring(L, 2, nullptr)));
  return 1;
}

int ConfigureSteeringWheel(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "string", "string"})) FunctionError(L, "ConfigureSteeringWheel");
  tolua_pushbool(
      L, Vehicle(L, "ConfigureSteeringWheel")
             ->ConfigureSteeringWheel(tolua_getstring(L, 2, nullptr), tolua_getstring(L, 3, nullptr)));
  return 1;
}

int SetupTemplateAxisProceduralAnimations(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "number", "string", "string"}))
    FunctionError(L, "SetupTemplateAxisProceduralAnimations");
  // The axis number is read by the same truncating Int as in ConfigureAxis, so equal script values
  // name the same axis in both calls.
  tolua_pushbool(L, Vehicle(L, "SetupTemplateAxisProceduralAnimations")
                        ->SetupTemplateAxisProceduralAnimations(Int(L, 2), tolua_getstring(L, 3, nullptr),
                                                                tolua_getstring(L, 4, nullptr)));
  return 1;
}

int CanBeTeleportedTo(lua_State* L) {
  if (!Args(L, 1, {kVehicle, kConstVector3})) FunctionError(L, "CanBeTeleportedTo");
  Ref<CVector3>(L, 2);
  tolua_pushbool(L, Vehicle(L, "CanBeTeleportedTo")->CanBeTeleportedTo());
  return 1;
}

int SetAIControlDestination(lua_State* L) {
  if (!Args(L, 1, {kVehicle, kConstVector3})) FunctionError(L, "SetAIControlDestination");
  // The vector is read by reference, not into a copy, so it is the object held by the script that
  // the AI part is given for the length of this call.
  const CVector3& destination = FiniteRef<CVector3>(L, 2, "SetAIControlDestination");
  Vehicle(L, "SetAIControlDestination")->GetAIControl().SetAIControlDestination(destination);
  return 0;
}

// SetAIControlParams (destination, speed, rotation speed): the vector is tested before the numbers.
int SetAIControlParams(lua_State* L) {
  if (!Args(L, 1, {kVehicle, kConstVector3, "number", "number"})) FunctionError(L, "SetAIControlParams");
  // Binding the vector to a local makes its test run first. Written inside the call below, it
  // would have no fixed order against the two Float reads.
  const CVector3& destination = FiniteRef<CVector3>(L, 2, "SetAIControlParams");
  Vehicle(L, "SetAIControlParams")->GetAIControl().SetAIControlParams(destination, Float(L, 3), Float(L, 4));
  return 0;
}

// UpdateAIControlDestination (flag) -> the flag to steer to; nil for nil, nothing changed.
int UpdateAIControlDestination(lua_State* L) {
  if (!Args(L, 1, {kVehicle, kFlag})) FunctionError(L, "UpdateAIControlDestination");
  // The cast checks nothing itself; it relies on Args having matched slot 2 against kFlag. A nil
  // argument comes out as nullptr, the default given here.
  auto* flag = static_cast<CFlagObject*>(tolua_getusertype(L, 2, nullptr));
  CVehicleObject* self = Vehicle(L, "UpdateAIControlDestination");
  // The null test keeps a missing flag away from the AI part, and the nullptr then becomes the nil
  // the script sees. The flag returned may differ from the one passed in, so a script should carry
  // on with the result.
  PushSceneObject(L, flag ? self->GetAIControl().UpdateAIControlDestination(flag) : nullptr);
  return 1;
}

int ProcessAIControl(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "number"})) FunctionError(L, "ProcessAIControl");
  Vehicle(L, "ProcessAIControl")->GetAIControl().ProcessAIControl(Float(L, 2));
  return 0;
}

int SetVehicleAIMode(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "number"})) FunctionError(L, "SetVehicleAIMode");
  // The mode is written through the AI part, while GetVehicleAIMode is bound to a method of the
  // vehicle itself. A change to how the mode is kept has to cover both paths.
  Vehicle(L, "SetVehicleAIMode")->GetAIControl().SetVehicleAIMode(Int(L, 2));
  return 0;
}

// IsAlignedToFlag (flag): true without a flag.
int IsAlignedToFlag(lua_State* L) {
  if (!Args(L, 1, {kVehicle, kFlag})) FunctionError(L, "IsAlignedToFlag");
  auto* flag = static_cast<CFlagObject*>(tolua_getusertype(L, 2, nullptr));
  CVehicleObject* self = Vehicle(L, "IsAlignedToFlag");
  // The order inside the || matters: without a flag the left side is already true, so
  // IsAlignedToFlag is never called with a null pointer.
  tolua_pushbool(L, !flag || self->GetAIControl().IsAlignedToFlag(flag));
  return 1;
}

int SetupHeliRotorsParams(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "number", "number", "number", "number", "number"}))
    FunctionError(L, "SetupHeliRotorsParams");
  // The five numbers go on in the order the script gave them, slots 2 to 6. They share one type,
  // so the compiler would not notice two of them swapped.
  Vehicle(L, "SetupHeliRotorsParams")
      ->GetAIControl()
      .SetupHeliRotorsParams(Float(L, 2), Float(L, 3), Float(L, 4), Float(L, 5), Float(L, 6));
  return 0;
}

int SetHeliRotorsUpdateParams(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "number", "number"})) FunctionError(L, "SetHeliRotorsUpdateParams");
  Vehicle(L, "SetHeliRotorsUpdateParams")->GetAIControl().SetHeliRotorsUpdateParams(Float(L, 2), Float(L, 3));
  return 0;
}

int SetupHeliBombHandler(lua_State* L) {
  if (!Args(L, 1, {kVehicle, kVector3, kVector3})) FunctionError(L, "SetupHeliBombHandler");
  // The joint's point comes first and the bomb's second. Both are plain vectors, so swapping them
  // would pass every check here.
  const CVector3& joint = FiniteRef<CVector3>(L, 2, "SetupHeliBombHandler");
  const CVector3& bomb = FiniteRef<CVector3>(L, 3, "SetupHeliBombHandler");
  Vehicle(L, "SetupHeliBombHandler")->GetAIControl().SetupHeliBombHandler(joint, bomb);
  return 0;
}

// Whether the object has a body the bomb's joint can hold: its own or its rag-doll's root.
bool HasPhysicsBody(const CBaseObject& object) {
  // Each step guards the next: without a physics instance there is nothing to ask, and the doll is
  // looked at only when the object has no body of its own. An object without its own body but with
  // an active doll that has a root body therefore counts as having one.
  if (!object.physicsInst) return false;
  if (object.physicsInst->GetBody()) return true;
  const CRagDoll* doll = object.physicsInst->ActiveDoll();
  // The && turns a missing doll or a missing root body into false, so the caller gets a plain yes
  // or no.
  return doll && doll->GetRootBody();
}

int AttachHeliBomb(lua_State* L) {
  if (!Args(L, 1, {kVehicle, "CMeshObject"})) FunctionError(L, "AttachHeliBomb");
  auto* bomb = static_cast<CMeshObject*>(tolua_getusertype(L, 2, nullptr));
  CVehicleObject* self = Vehicle(L, "AttachHeliBomb");
  CVehicleAIControl& ai = self->GetAIControl();
  // The tests run left to right and stop at the first failure, so bomb must be tested before
  // HasPhysicsBody dereferences it. Returning 0 means no results for Lua: the script gets the same
  // empty answer whether the bomb was hung or the call was ignored.
  if (!bomb || !ai.GetBombJoint() || !self->MainBody() || !HasPhysicsBody(*bomb)) return 0;
  ai.AttachHeliBomb(bomb);
  return 0;
}

int ReleaseHeliBomb(lua_State* L) {
  // Written by hand because Plain calls a method on self, while this call has to go through
  // GetAIControl and takes no argument, which neither AI template covers.
  if (!Args(L, 1, {kVehicle})) FunctionError(L, kReleaseHeliBomb);
  Vehicle(L, kReleaseHeliBomb)->GetAIControl().ReleaseHeliBomb();
  return 0;
}

// --- The kinds ----------------------------------------------------------------------------------------

// ConfigureFakeShadow (shadow object, base offset, lift offset).
int ConfigureFakeShadow(lua_State* L) {
  // The shadow is accepted as any CBaseObject, not just a mesh. The base offset is asked for as a
  // const vector and the lift offset as a non-const one, though both are read as const references
  // below.
  if (!Args(L, 1, {kCar, "CBaseObject", kConstVector3, kVector3})) FunctionError(L, "ConfigureFakeShadow");
  auto* shadow = static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr));
  const CVector3& base = FiniteRef<CVector3>(L, 3, "ConfigureFakeShadow");
  const CVector3& lift = FiniteRef<CVector3>(L, 4, "ConfigureFakeShadow");
  SelfOf<CCarObject>(L, "ConfigureFakeShadow")->ConfigureFakeShadow(shadow, base, lift);
  return 0;
}

CVehicleWithDriverObject* Driven(lua_State* L, const char* name) {
  return SelfOf<CVehicleWithDriverObject>(L, name);
}

int GetDriver(lua_State* L) {
  if (!Args(L, 1, {kDriven})) FunctionError(L, "GetDriver");
  // Uses the same push as UpdateAIControlDestination, so a vehicle whose driver is null answers
  // nil.
  PushSceneObject(L, Driven(L, "GetDriver")->GetDriver());
  return 1;
}

// SetDriver (character or nil).
int SetDriver(lua_State* L) {
  if (!Args(L, 1, {kDriven, "CBaseCharacterObject"})) FunctionError(L, "SetDriver");
  auto* driver = static_cast<CBaseCharacterObject*>(tolua_getusertype(L, 2, nullptr));
  // Nil is passed on as nullptr instead of being filtered out here, which is how a script states
  // that there is no driver.
  Driven(L, "SetDriver")->SetDriver(driver);
  return 0;
}

template <int32_t (CVehicleWithDriverObject::*kCall)(const char*, const char*, const CVector3&),
          const char* kName>
int Weld(lua_State* L) {
  // The position is last in the script's order but is read first, so a vector that fails its test
  // ends the call before a joint is made.
  if (!Args(L, 1, {kDriven, "string", "string", kConstVector3})) FunctionError(L, kName);
  const CVector3& position = FiniteRef<CVector3>(L, 4, kName);
  CVehicleWithDriverObject* self = Driven(L, kName);
  // The int32_t result goes back as a number, not as a boolean. Lua counts every number as true, 0
  // included, so a script has to compare the value rather than test it with a bare if.
  lua_pushnumber(L, (self->*kCall)(tolua_getstring(L, 2, nullptr), tolua_getstring(L, 3, nullptr), position));
  return 1;
}
// Spelled out by hand since SCRIPT_NAME is undefined by this point. Both arrays serve as Weld's
// error name and as the registered name below.
constexpr char kWeldDriverWithBSJoint[] = "WeldDriverWithBSJoint";
constexpr char kWeldDriverWithLinear1Joint[] = "WeldDriverWithLinear1Joint";

int AddConeLimitToBSJoint(lua_State* L) {
  // Eight slots in all: self in 1, an integer in 2, three floats in 3 to 5 and three vectors in 6
  // to 8. Adding an argument in the middle shifts every later index used below.
  if (!Args(L, 1,
            {kDriven, "number", "number", "number", "number", kConstVector3, kConstVector3, kConstVector3}))
    FunctionError(L, "AddConeLimitToBSJoint");
  const CVector3& position = FiniteRef<CVector3>(L, 6, "AddConeLimitToBSJoint");
  const CVector3& first = FiniteRef<CVector3>(L, 7, "AddConeLimitToBSJoint");
  const CVector3& second = FiniteRef<CVector3>(L, 8, "AddConeLimitToBSJoint");
  CVehicleWithDriverObject* self = Driven(L, "AddConeLimitToBSJoint");
  // Only slot 2 goes through Int, so a value such as 1.9 there becomes 1, while slots 3 to 5 keep
  // their fractions.
  lua_pushnumber(L, self->AddConeLimitToBSJoint(Int(L, 2), Float(L, 3), Float(L, 4), Float(L, 5), position,
                                                first, second));
  return 1;
}

int SetupDriverProceduralAnimation(lua_State* L) {
  if (!Args(L, 1, {kDriven, "string", kVector3})) FunctionError(L, "SetupDriverProceduralAnimation");
  const CVector3& angles = FiniteRef<CVector3>(L, 3, "SetupDriverProceduralAnimation");
  CVehicleWithDriverObject* self = Driven(L, "SetupDriverProceduralAnimation");
  // The angles have been tested by now, so the method runs only with a vector that passed. The
  // bone or animation setup's boolean answer goes straight to the script.
  tolua_pushbool(L, self->SetupDriverProceduralAnimation(tolua_getstring(L, 2, nullptr), angles));
  return 1;
}

int EnableWeldJoint(lua_State* L) {
  if (!Args(L, 1, {kDriven, "bool", "number"})) FunctionError(L, "EnableWeldJoint");
  // The flag comes before the number, in the script's list as in the method's. The number is
  // truncated like the other integer arguments.
  tolua_pushbool(L, Driven(L, "EnableWeldJoint")->EnableWeldJoint(tolua_getbool(L, 2, false), Int(L, 3)));
  return 1;
}

int SetupDriverSideForce(lua_State* L) {
  if (!Args(L, 1, {kScooter, "string", "number", "number"})) FunctionError(L, "SetupDriverSideForce");
  // Self is fetched as CScooterObject to match the kScooter check above; the class and the type
  // name have to be changed together.
  tolua_pushbool(L, SelfOf<CScooterObject>(L, "SetupDriverSideForce")
                        ->SetupDriverSideForce(tolua_getstring(L, 2, nullptr), Float(L, 3), Float(L, 4)));
  return 1;
}

int SetupPontoonDrive(lua_State* L) {
  if (!Args(L, 1, {kPontoon, kVector3, "number", "number", "number", "number"}))
    FunctionError(L, "SetupPontoonDrive");
  // The point is taken from slot 2, so the four numbers start at slot 3, not at 2 as in the
  // bindings without a leading vector.
  const CVector3& point = FiniteRef<CVector3>(L, 2, "SetupPontoonDrive");
  SelfOf<CPontoonObject>(L, "SetupPontoonDrive")
      ->SetupPontoonDrive(point, Float(L, 3), Float(L, 4), Float(L, 5), Float(L, 6));
  return 0;
}

int SetupStereJoint(lua_State* L) {
  if (!Args(L, 1, {kPontoon, "number", kConstVector3, kConstVector3})) FunctionError(L, "SetupStereJoint");
  const CVector3& left = FiniteRef<CVector3>(L, 3, "SetupStereJoint");
  const CVector3& right = FiniteRef<CVector3>(L, 4, "SetupStereJoint");
  // The number is truncated to an integer, and left comes before right. Both vectors have the same
  // type, so a swap would go unnoticed by the checks.
  SelfOf<CPontoonObject>(L, "SetupStereJoint")->SetupStereJoint(Int(L, 2), left, right);
  return 0;
}

int SetupMotorcycleChassis(lua_State* L) {
  if (!Args(L, 1, {kMotorcycle, "number", "number", "number", "number", "number", "number", "number"}))
    FunctionError(L, "SetupMotorcycleChassis");
  // Seven floats from slots 2 to 8 are handed over in the script's order. With one type
  // throughout, only that order tells them apart.
  SelfOf<CMotorcycleObject>(L, "SetupMotorcycleChassis")
      ->SetupMotorcycleChassis(Float(L, 2), Float(L, 3), Float(L, 4), Float(L, 5), Float(L, 6), Float(L, 7),
                               Float(L, 8));
  return 0;
}

}  // namespace

// A new getter usually needs two edits: its name in the SCRIPT_NAME list and a row here. Missing
// the first fails to compile, while missing the second leaves the function unknown to scripts
// without any complaint from the compiler beyond a possible unused warning.
void objects_package::OpenVehicle(lua_State* L) {
  using V = CVehicleObject;
  using AI = CVehicleAIControl;
  const struct {
    // The name scripts call. In the template rows the same array is also the last template
    // argument, where it becomes the name for errors, so both places in a row must agree or errors
    // would report another function.
    const char* name;
    lua_CFunction function;
  } members[] = {
      {"SetVehicleType", SetVehicleType},
      {kGetVehicleType, NumberQuery<kVehicle, &V::GetVehicleType, kGetVehicleType>},
      {kIsUnderPlayerControl, BoolQuery<kVehicle, &V::IsUnderPlayerControl, kIsUnderPlayerControl>},
      {kGetVehicleVelocity, NumberQuery<kVehicle, &V::GetVehicleVelocity, kGetVehicleVelocity>},
      {kGetVehicleWheelsVelocity,
       NumberQuery<kVehicle, &V::GetVehicleWheelsVelocity, kGetVehicleWheelsVelocity>},
      {kGetVehicleRPM, NumberQuery<kVehicle, &V::GetVehicleRPM, kGetVehicleRPM>},
      {"GetGearSymbol", GetGearSymbol},
      {kHasDrive, BoolQuery<kVehicle, &V::HasDrive, kHasDrive>},
      {"CreateVehicleDrive", CreateVehicleDrive},
      {kSetAutomaticGearBox, WithBool<kVehicle, &V::SetAutomaticGearBox, kSetAutomaticGearBox>},
      {kHasAutomaticGearBox, BoolQuery<kVehicle, &V::HasAutomaticGearBox, kHasAutomaticGearBox>},
      {"ChangeGear", ChangeGear},
      {kGetMaxWheelSecondarySlip, BlockQuery<V::BLOCK_MAX_SECONDARY_SLIP, kGetMaxWheelSecondarySlip>},
      {kGetMaxWheelVehicleDiff, BlockQuery<V::BLOCK_MAX_WHEEL_DIFF, kGetMaxWheelVehicleDiff>},
      {kGetMaxWheelSecondarySlipVolume,
       NumberQuery<kVehicle, &V::GetMaxWheelSecondarySlipVolume, kGetMaxWheelSecondarySlipVolume>},
      {kGetMaxWheelVehicleDiffVolume,
       NumberQuery<kVehicle, &V::GetMaxWheelVehicleDiffVolume, kGetMaxWheelVehicleDiffVolume>},
      {kGetMinRPM, NumberQuery<kVehicle, &V::GetMinRPM, kGetMinRPM>},
      {kGetMaxRPM, NumberQuery<kVehicle, &V::GetMaxRPM, kGetMaxRPM>},
      {kGetVehicleSteering, NumberQuery<kVehicle, &V::GetVehicleSteering, kGetVehicleSteering>},
      {kGetForwardDiff, BlockQuery<V::BLOCK_FORWARD_DIFF, kGetForwardDiff>},
      {kGetBackwardDiff, BlockQuery<V::BLOCK_BACKWARD_DIFF, kGetBackwardDiff>},
      {"CreateVehicleDrive", CreateVehicleDrive},
      {"ConfigureAxis", ConfigureAxis},
      {"AxisHasContact", AxisHasContact},
      {"ConfigureChassisBone", ConfigureChassisBone},
      {"ConfigureSteeringWheel", ConfigureSteeringWheel},
      {kGetXWheelVelDiff, BlockQuery<V::BLOCK_X_WHEEL_VELOCITY_DIFF, kGetXWheelVelDiff>},
      {kGetZWheelVelDiff, BlockQuery<V::BLOCK_Z_WHEEL_VELOCITY_DIFF, kGetZWheelVelDiff>},
      {kGetWheelVDiff, BlockQuery<V::BLOCK_WHEEL_VELOCITY_DIFF, kGetWheelVDiff>},
      {kGetRotDiff, BlockQuery<V::BLOCK_ROTATION_DIFF, kGetRotDiff>},
      {kGrantPlayerControl, WithBool<kVehicle, &V::GrantPlayerControl, kGrantPlayerControl>},
      {kGrantAIControl, WithBool<kVehicle, &V::GrantAIControl, kGrantAIControl>},
      {kSetPlayerControler, SetController<V::CONTROLLER_PLAYER, kSetPlayerControler>},
      {kSetAIControler, SetController<V::CONTROLLER_AI, kSetAIControler>},
      {kSetNullControler, SetController<V::CONTROLLER_NONE, kSetNullControler>},
      {"SetAIControlDestination", SetAIControlDestination},
      {kSetAIControlSpeed, AIWithNumber<&AI::SetAIControlSpeed, kSetAIControlSpeed>},
      {kSetAIControlRotSpeed, AIWithNumber<&AI::SetAIControlRotSpeed, kSetAIControlRotSpeed>},
      {kSetAIEngineMaxForce, AIWithNumber<&AI::SetAIEngineMaxForce, kSetAIEngineMaxForce>},
      {kSetAirVehicleAIParams, AIWithTwoVectors<&AI::SetAirVehicleAIParams, kSetAirVehicleAIParams>},
      {"SetAIControlParams", SetAIControlParams},
      {kSetAIControlMinDistanceToFlag,
       AIWithNumber<&AI::SetAIControlMinDistanceToFlag, kSetAIControlMinDistanceToFlag>},
      {"UpdateAIControlDestination", UpdateAIControlDestination},
      {"ProcessAIControl", ProcessAIControl},
      {"SetVehicleAIMode", SetVehicleAIMode},
      {kGetVehicleAIMode, NumberQuery<kVehicle, &V::GetVehicleAIMode, kGetVehicleAIMode>},
      {kConfigureVehiclePhysics, Plain<kVehicle, &V::ConfigureVehiclePhysics, kConfigureVehiclePhysics>},
      {kInvalidateVehiclePhysics, Plain<kVehicle, &V::InvalidateVehiclePhysics, kInvalidateVehiclePhysics>},
      {kSetAnalogInput, WithBool<kVehicle, &V::SetAnalogInput, kSetAnalogInput>},
      {kConfigureHeliRotorsPos, AIWithTwoVectors<&AI::ConfigureHeliRotorsPos, kConfigureHeliRotorsPos>},
      {kSetAIHeliRotorsForce, AIWithTwoVectors<&AI::SetAIHeliRotorsForce, kSetAIHeliRotorsForce>},
      {"SetMotors2", SetMotors2},
      {"SetVehicleVelocity", SetVehicleVelocity},
      {"SetupTemplateAxisProceduralAnimations", SetupTemplateAxisProceduralAnimations},
      {kGetVelocityFactor, BlockQuery<V::BLOCK_SPEED_FACTOR, kGetVelocityFactor>},
      {kGetBreakingTime, BlockQuery<V::BLOCK_BRAKE_TIME, kGetBreakingTime>},
      {kGetTCSMinRot, BlockQuery<V::BLOCK_TCS_MIN, kGetTCSMinRot>},
      {kGetTCSMaxRot, BlockQuery<V::BLOCK_TCS_MAX, kGetTCSMaxRot>},
      {"CanBeTeleportedTo", CanBeTeleportedTo},
      {"IsAlignedToFlag", IsAlignedToFlag},
      {"SetupHeliBombHandler", SetupHeliBombHandler},
      {"AttachHeliBomb", AttachHeliBomb},
      {kReleaseHeliBomb, ReleaseHeliBomb},
      {"SetupHeliRotorsParams", SetupHeliRotorsParams},
      {"SetHeliRotorsUpdateParams", SetHeliRotorsUpdateParams},
      {"GetMaxVelocity", GetMaxVelocity},
  };
  // The table is local and gone after this loop. That is fine because what it points to, literals,
  // static arrays and functions, lives as long as the program.
  for (const auto& member : members) tolua_function(L, kVehicle, member.name, member.function);
}

void objects_package::OpenCar(lua_State* L) {
  tolua_function(L, kCar, "ConfigureFakeShadow", ConfigureFakeShadow);
}

void objects_package::OpenVehicleWithDriver(lua_State* L) {
  tolua_function(L, kDriven, "GetDriver", GetDriver);
  tolua_function(L, kDriven, "SetDriver", SetDriver);
  tolua_function(L, kDriven, kWeldDriverWithBSJoint,
                 Weld<&CVehicleWithDriverObject::WeldDriverWithBSJoint, kWeldDriverWithBSJoint>);
  tolua_function(L, kDriven, "AddConeLimitToBSJoint", AddConeLimitToBSJoint);
  tolua_function(L, kDriven, kWeldDriverWithLinear1Joint,
                 Weld<&CVehicleWithDriverObject::WeldDriverWithLinear1Joint, kWeldDriverWithLinear1Joint>);
  tolua_function(L, kDriven, "SetupDriverProceduralAnimation", SetupDriverProceduralAnimation);
  // NumberQuery is reused with kDriven in place of kVehicle. Owner takes the C++ class from the
  // method pointer, so only the script type name has to be switched by hand.
  tolua_function(L, kDriven, kGetWeldJointsMaxAppiledForce,
                 NumberQuery<kDriven, &CVehicleWithDriverObject::GetWeldJointsMaxAppiledForce,
                             kGetWeldJointsMaxAppiledForce>);
  tolua_function(L, kDriven, "EnableWeldJoint", EnableWeldJoint);
}

void objects_package::OpenScooter(lua_State* L) {
  tolua_function(L, kScooter, "SetupDriverSideForce", SetupDriverSideForce);
}

void objects_package::OpenPontoon(lua_State* L) {
  tolua_function(L, kPontoon, "SetupPontoonDrive", SetupPontoonDrive);
  tolua_function(L, kPontoon, "SetupStereJoint", SetupStereJoint);
}

void objects_package::OpenMotorcycle(lua_State* L) {
  tolua_function(L, kMotorcycle, "SetupMotorcycleChassis", SetupMotorcycleChassis);
}
