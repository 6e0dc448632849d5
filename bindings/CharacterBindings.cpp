// CBodyRotationTable and CBaseCharacterObject for scripts: the rotation table's fields and life, the
// character's variables, movement modes and player control, action sphere and ranges, attacks and
// special moves, weapons and items, aiming, paths, senses, animation by unique id, procedural rotation
// and motion blur, registered in their order (the channel, mimicry and eyelid methods come from
// CharacterChannelBindings.cpp at their place).
//
// Every member first makes sure self is a character ("invalid 'self'" otherwise). Object arguments that
// may be nil reach the engine as no object; those the operation needs raise "#ferror (nil passed as
// reference)". Every index a script gives is checked before the engine uses it.

#include <cmath>
#include <cstdint>
#include <limits>

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "bindings/ObjectsPackage.h"
#include "character/CharacterDamageEffect.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ItemObject.h"
#include "core/time/GameTime.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "scene/CharacterListLinks.h"

namespace {

using namespace bind;
using math_package::kConstVector3;
using math_package::kVector;
using math_package::kVector3;

// Type tags given to tolua's tests and pushes. A "const" tag marks something that is only read:
// kConstTable for a table that is copied from, kConstCharacter for self of a few getters. The text
// has to match the tag under which the type is known to tolua, or each test against it fails.
constexpr char kTable[] = "CBodyRotationTable";
constexpr char kConstTable[] = "const CBodyRotationTable";
constexpr char kCharacter[] = "CBaseCharacterObject";
constexpr char kConstCharacter[] = "const CBaseCharacterObject";
constexpr char kObject[] = "CBaseObject";
constexpr char kItem[] = "CItemObject";
constexpr char kWeapon[] = "CWeaponObject";
constexpr char kTime[] = "CGameTime";
constexpr char kEvent[] = "eventtype";
constexpr char kPlayerAction[] = "ePlayerAction";

// ---- CBodyRotationTable ----

// A weight of the table; a missing self names the variable.
template <float CBodyRotationTable::*kField, const char* kName>
int GetWeight(lua_State* L) {
  // kField selects the weight and kName only serves the error text, so one getter covers the ten
  // weights. The pointer is tested for null before the member is read.
  const auto* self = static_cast<const CBodyRotationTable*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kName);
  lua_pushnumber(L, self->*kField);
  return 1;
}

template <float CBodyRotationTable::*kField, const char* kName>
int SetWeight(lua_State* L) {
  // The value is tested before self, so a wrong value is reported as an invalid assignment even
  // when self is missing too. Nothing is written until both have passed.
  if (!tolua_istype(L, 2, TagOf(L, "number"), 0)) InvalidAssignment(L);
  auto* self = static_cast<CBodyRotationTable*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kName);
  self->*kField = Float(L, 2);
  return 0;
}

// A string literal cannot be a template argument, but a named array with static storage can. Each
// line therefore makes a constant such as kWeightHEAD_X = "HEAD_X", which GetWeight and SetWeight
// take as kName.
#define WEIGHT_NAME(field) constexpr char kWeight##field[] = #field;
WEIGHT_NAME(BODY1_X)
WEIGHT_NAME(BODY2_X)
WEIGHT_NAME(HEAD_X)
WEIGHT_NAME(LEFTARM_X)
WEIGHT_NAME(RIGHTARM_X)
WEIGHT_NAME(BODY1_Y)
WEIGHT_NAME(BODY2_Y)
WEIGHT_NAME(HEAD_Y)
WEIGHT_NAME(LEFTARM_Y)
WEIGHT_NAME(RIGHTARM_Y)
#undef WEIGHT_NAME

int GetFlip(lua_State* L) {
  const auto* self = static_cast<const CBodyRotationTable*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, "flip_yz");
  // The flag is a byte in the table; comparing it with 0 makes each nonzero value a plain true for
  // the script.
  tolua_pushbool(L, self->flip_yz != 0);
  return 1;
}

int SetFlip(lua_State* L) {
  if (!tolua_istype(L, 2, TagOf(L, "bool"), 0)) InvalidAssignment(L);
  auto* self = static_cast<CBodyRotationTable*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, "flip_yz");
  // Only 1 or 0 is stored, whatever the script's value was, so the getter gives back the boolean
  // that was assigned.
  self->flip_yz = tolua_getbool(L, 2, false) ? 1 : 0;
  return 0;
}

// ---- the character: self, arguments and results ----

CBaseCharacterObject* AsCharacter(CBaseObject* object) {
  // static_cast makes no test of its own, so IsCharacter has to answer first. Null and objects of
  // another kind both come out as null, which lets Self and VariableSelf each raise their own
  // error.
  return object && object->IsCharacter() ? static_cast<CBaseCharacterObject*>(object) : nullptr;
}

// Self of a method after its signature passed.
CBaseCharacterObject* Self(lua_State* L, const char* method) {
  // Self is read as the base class and only then narrowed, because IsCharacter has to be asked
  // through CBaseObject. Callers use the result without a null test, so this depends on
  // RaiseInvalidSelf leaving through a Lua error.
  CBaseCharacterObject* self = AsCharacter(SelfOf<CBaseObject>(L, method));
  if (!self) RaiseInvalidSelf(L, method);
  return self;
}

// The signature test of a member without another overload (self first), then self.
CBaseCharacterObject* Checked(lua_State* L, const char* method, std::initializer_list<CArg> args,
                              const char* self = kCharacter) {
  // Slot 1 holds self and the script's own arguments start at slot 2, so the list names only the
  // latter. The types are settled here before any caller converts a value; the pointer conversions
  // further down make no type test of their own and depend on it.
  if (!tolua_istype(L, 1, TagOf(L, self), 0) || !Args(L, 2, args)) FunctionError(L, method);
  return Self(L, method);
}

// The same for one link of an overload chain: false on a failed type test.
bool Matches(lua_State* L, std::initializer_list<CArg> args) {
  // No error is raised here, so that the caller can pass the same untouched stack on to the next
  // overload. It tests types only: a form that matches must still call Self to get a character.
  return tolua_istype(L, 1, TagOf(L, kCharacter), 0) && Args(L, 2, args);
}

CBaseObject* ObjectArgument(lua_State* L, int index) {
  // Gives null for nil and for an argument left out. The cast from an untyped pointer is valid
  // only after Checked or Matches has tested the slot's type.
  return static_cast<CBaseObject*>(tolua_getusertype(L, index, nullptr));
}

CItemObject* ItemArgument(lua_State* L, int index) {
  // dynamic_cast keeps null as null and turns an object that is no CItemObject into null. The
  // engine's item methods thus get either an item or no object.
  return dynamic_cast<CItemObject*>(ObjectArgument(L, index));
}

CBaseObject& NeededObject(lua_State* L, int index) {
  // For operations that cannot work without an object: Ref raises on nil, so callers may take the
  // address of the result and pass a pointer that is not null.
  return Ref<CBaseObject>(L, index);
}

const char* Text(lua_State* L, int index) {
  // A missing string gives null rather than an empty text, so a method can tell an argument that
  // was left out from one that was given.
  return tolua_getstring(L, index, nullptr);
}

bool Bool(lua_State* L, int index, bool def = false) {
  // An argument left out takes def, which is false unless the caller says otherwise. Several
  // methods below pass true, so look at the call before assuming what an omitted flag means.
  return tolua_getbool(L, index, def);
}

int PushBool(lua_State* L, bool value) {
  // The returned 1 is the number of results left on the Lua stack. This helper and its neighbours
  // return it so that a binding can end with a single return statement.
  tolua_pushbool(L, value);
  return 1;
}

int PushNumber(lua_State* L, double value) {
  // Script numbers are doubles here, and a double holds every float and every 32-bit integer
  // exactly, so the engine's floats, counts and modes pass through without rounding.
  lua_pushnumber(L, value);
  return 1;
}

int PushObject(lua_State* L, CBaseObject* object) {
  PushSceneObject(L, object);
  return 1;
}

int PushVector3(lua_State* L, const CVector3& value) {
  // The script gets a vector of its own, which the collector frees. A reference would not do,
  // since the value may be a temporary that ends with the calling statement.
  PushCollected(L, value, kVector3);
  return 1;
}

// A method without arguments or results.
template <void (CBaseCharacterObject::*kCall)(), const char* kName>
int Plain(lua_State* L) {
  (Checked(L, kName, {})->*kCall)();
  // The member pointer is called only after Checked has returned, so a wrong signature or self
  // raises before the engine is touched. The 0 tells Lua that there are no results.
  return 0;
}

// A method without arguments answering a flag.
template <bool (CBaseCharacterObject::*kCall)() const, const char* kName>
int Query(lua_State* L) {
  return PushBool(L, (Checked(L, kName, {})->*kCall)());
}

// Names for Plain and Query, which use them in their error texts. OpenCharacter writes the
// registered name again as a literal, so a renamed method has to be changed in both places.
#define NAME(name) constexpr char k##name[] = #name;
NAME(ResetActionSphereList)
NAME(RequestNormalAttack)
NAME(RequestThrowObject)
NAME(RequestRunMode)
NAME(RequestWalkMode)
NAME(IsPlayerMoving)
NAME(PlayerUnBlock)
NAME(IsPlayerBlocked)
NAME(IsPlayerInTunnel)
NAME(AllowThrowObject)
NAME(WallOperate)
NAME(PlayerIsInWall)
NAME(IsSpecialControllerMode)
NAME(IsPlayerLeanOut)
NAME(KillCatchedEnemy)
NAME(ResetProcBodyRotation)
NAME(DropCharacter)
NAME(NPCDie)
NAME(NPCInstantBlindAttack)
NAME(ReadyToAttack)
NAME(ReadyForNewAction)
NAME(ReloadWeapon)
NAME(ClearPath)
NAME(StartAnimationMovementController)
NAME(StopMotionBlur)
NAME(LOSDisplacementActive)
#undef NAME

// ---- variables ----

CBaseCharacterObject* VariableSelf(lua_State* L, const char* variable) {
  // Access to a variable has no argument list to test, so self is taken straight from slot 1 and
  // narrowed. The error names the variable, where Self names a method.
  CBaseCharacterObject* self = AsCharacter(ObjectArgument(L, 1));
  if (!self) RaiseInvalidVariableSelf(L, variable);
  return self;
}

int GetBodyRotationTable(lua_State* L) {
  // Pushes the character's own table, not a copy: a script line such as c.BodyRotationTable.HEAD_X
  // = 0.5 writes into the character at once and does not pass through UseNewBodyRotation. The 1 is
  // the stack slot of the character the reference belongs to.
  PushReference(L, &VariableSelf(L, "BodyRotationTable")->BodyRotationTable, kTable, 1);
  return 1;
}

// A value variable's assignment: the value passes its type's test and is no nil (nothing to copy).
template <typename T>
const T& AssignedValue(lua_State* L, const char* type) {
  // The pointer is fetched before the type test but not read until the test has passed. The null
  // test is needed as well, because nil passes the type test of a class. The result refers to the
  // script's object, so callers copy from it at once.
  const auto* value = static_cast<const T*>(tolua_getusertype(L, 2, nullptr));
  if (!tolua_istype(L, 2, TagOf(L, type), 0) || !value) InvalidAssignment(L);
  return *value;
}

int SetBodyRotationTable(lua_State* L) {
  const CBodyRotationTable& table = AssignedValue<CBodyRotationTable>(L, kConstTable);
  // Assigning the whole table takes the same engine call as the method UseNewBodyRotation, so the
  // two ways of setting it have the same effect. The value is checked before self.
  VariableSelf(L, "BodyRotationTable")->UseNewBodyRotation(table);
  return 0;
}

int GetMapColor(lua_State* L) {
  // A live reference: changing a component of the result changes the character's MapColor
  // directly, without the setter.
  PushReference(L, &VariableSelf(L, "MapColor")->MapColor, kVector, 1);
  return 1;
}

int SetMapColor(lua_State* L) {
  // The setter copies the vector's value. Later changes to the script's own vector do not reach
  // the character, unlike changes made through what the getter returned.
  const Vector& colour = AssignedValue<Vector>(L, math_package::kConstVector);
  VariableSelf(L, "MapColor")->MapColor = colour;
  return 0;
}

int GetLastTimeNotificated(lua_State* L) {
  // The script receives the character's own time object, so a change made through it shows in the
  // character, and a value kept by the script follows later assignments.
  PushReference(L, &VariableSelf(L, "LastTimeNotificated")->LastTimeNotificated, kTime, 1);
  return 1;
}

int SetLastTimeNotificated(lua_State* L) {
  const CGameTime& time = AssignedValue<CGameTime>(L, "const CGameTime");
  VariableSelf(L, "LastTimeNotificated")->LastTimeNotificated = time;
  return 0;
}

template <uint8_t CBaseCharacterObject::*kField, const char* kName>
int GetByteFlag(lua_State* L) {
  // The field is a byte; any nonzero value reads as true, and SetByteFlag writes back only 1 or 0.
  return PushBool(L, VariableSelf(L, kName)->*kField != 0);
}

template <uint8_t CBaseCharacterObject::*kField, const char* kName>
int SetByteFlag(lua_State* L) {
  if (!tolua_istype(L, 2, TagOf(L, "bool"), 0)) InvalidAssignment(L);
  VariableSelf(L, kName)->*kField = Bool(L, 2) ? 1 : 0;
  return 0;
}

// The getter, the setter and the registration share this constant, so the error texts and the name
// that scripts see cannot drift apart.
constexpr char kNoiseRangeMultiplier[] = "NoiseRangeMultiplier";

int GetNoiseRangeMultiplier(lua_State* L) {
  return PushNumber(L, VariableSelf(L, kNoiseRangeMultiplier)->NoiseRangeMultiplier);
}

int SetNoiseRangeMultiplier(lua_State* L) {
  if (!tolua_istype(L, 2, TagOf(L, "number"), 0)) InvalidAssignment(L);
  // The field is single precision. A script that assigns 0.1 reads back about 0.1000000015, so
  // comparing the two for equality fails.
  VariableSelf(L, kNoiseRangeMultiplier)->NoiseRangeMultiplier = Float(L, 2);
  return 0;
}

template <CBaseObject* CCharacterListLinks::*kLink, const char* kName>
int GetLink(lua_State* L) {
  // The links live in a separate CCharacterListLinks that is reached through the character; kLink
  // picks one of its four object pointers. Scripts can walk a list by following the next link from
  // one character to another.
  return PushObject(L, VariableSelf(L, kName)->GetCharacterListLinks()->*kLink);
}

template <uint8_t CCharacterListLinks::*kFlag, const char* kName>
int GetMembership(lua_State* L) {
  // Reads a byte flag from the same links object as GetLink. It is registered without a setter, so
  // scripts can ask about membership but not change it.
  return PushBool(L, VariableSelf(L, kName)->GetCharacterListLinks()->*kFlag != 0);
}

// Unlike the names above, these constants are also the registered names in OpenCharacter, so
// editing one changes what scripts have to write.
#define NAME(name) constexpr char k##name[] = #name;
NAME(Dead)
NAME(InfiniteAmmo)
NAME(Characters_prev)
NAME(Characters_next)
NAME(IsOnCharactersList)
NAME(PlayerCharacters_prev)
NAME(PlayerCharacters_next)
NAME(IsOnPlayerCharactersList)
#undef NAME

// ---- action sphere and ranges ----

int FillActionSphereList(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "FillActionSphereList", {"number", "number"});
  // The list is filled first and its size read afterwards, so the result is the new count. A
  // result of 3 means that GetObjectFromActionShere accepts the indices 0, 1 and 2 until the list
  // changes.
  self->FillActionSphereList(Float(L, 2));
  return PushNumber(L, self->GetActionSphereCount());
}

int GetObjectFromActionShere(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "GetObjectFromActionShere", {"number"});
  const int32_t index = Int(L, 2);
  // Indices start at 0, so the count itself is already outside: with 3 entries, 2 passes and 3
  // raises. An empty list refuses every index.
  if (index < 0 || index >= self->GetActionSphereCount()) {
    // Notes which argument failed and what was expected there. This has to come before
    // FunctionError, which reports it and does not return, so the engine call below sees only a
    // valid index.
    tolua_keepfailure(L, 2, "an index of the action sphere list");
    FunctionError(L, "GetObjectFromActionShere");
  }
  return PushObject(L, self->GetObjectFromActionShere(index));
}

int GetActionRange(lua_State* L) {
  return PushNumber(L, Checked(L, "GetActionRange", {"number"})->GetActionRange(Int(L, 2)));
}

int GetNumberOfObjectsInActionRange(lua_State* L) {
  return PushNumber(
      L,
      Checked(L, "GetNumberOfObjectsInActionRange", {"number"})->GetNumberOfObjectsInActionRange(Int(L, 2)));
}

int GetObjectInActionRange(lua_State* L) {
  Checked(L, "GetObjectInActionRange", {"number", "number"});
  lua_pushnil(L);
  return 1;
}

int GetNearestCharacterInActionRange(lua_State* L) {
  return PushObject(L, Checked(L, "GetNearestCharacterInActionRange", {"number"})
                           ->GetNearestCharacterInActionRange(Int(L, 2)));
}

// ---- attacks, catching, carrying and throwing ----

// (victim, kind = 0, distance value = 500)
int SilentKillNPCWithKind(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "SilentKillNPC", {kObject, Opt("number"), Opt("number")});
  // An omitted kind becomes 0 and an omitted distance value 500. The victim may be nil and then
  // reaches the engine as no object.
  self->SilentKillNPC(ObjectArgument(L, 2), Int(L, 3, 0), Float(L, 4, 500));
  return 0;
}

// (victim): kind 0 and the distance value 10.
int SilentKillNPC(lua_State* L) {
  // The short form is tried first and gives way as soon as a further argument is present. The two
  // forms therefore differ even for the same kind: SilentKillNPC(v) passes 0 and 10, while
  // SilentKillNPC(v, 0) goes to the other form and passes 0 and 500.
  if (!Matches(L, {kObject})) return SilentKillNPCWithKind(L);
  Self(L, "SilentKillNPC")->SilentKillNPC(ObjectArgument(L, 2), 0, 10.0f);
  return 0;
}

int RequestSneakMode(lua_State* L) {
  Checked(L, "RequestSneakMode", {Opt("bool")})->RequestSneakMode(Bool(L, 2));
  return 0;
}

// The step count walks the chain of faster or slower modes, which is far shorter than the bound.
constexpr int32_t kMaxMovementModeSteps = 1000;

int AdvanceMovementMode(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "AdvanceMovementMode", {"number"});
  // The count is held to -1000..1000 before the engine walks the chain, so a huge script number
  // cannot turn into a very long loop.
  self->AdvanceMovementMode(
      IntInRange(L, 2, -kMaxMovementModeSteps, kMaxMovementModeSteps, "a step count", "AdvanceMovementMode"));
  return 0;
}

int GetActualMovementMode(lua_State* L) {
  return PushNumber(L, Checked(L, "GetActualMovementMode", {})->GetActualMovementMode());
}

int PlayerMoveToPoint(lua_State* L) {
  CBaseCharacterObject* unchecked =
      Checked(L, "PlayerMoveToPoint", {kConstVector3, "number", Opt("number"), Opt("string")});
  // The type test says nothing about the components, so FiniteRef looks at them before the point
  // reaches the engine. It has to follow Checked, which makes sure that slot 2 holds a vector.
  const CVector3& point = FiniteRef<CVector3>(L, 2, "PlayerMoveToPoint");
  // An omitted fourth argument becomes 12, and an omitted string arrives as null.
  unchecked->PlayerMoveToPoint(point, Int(L, 3), Int(L, 4, 12), Text(L, 5));
  return 0;
}

int PlayerBlock(lua_State* L) {
  // The engine method takes a number here, so the flag is turned into 1 or 0; PlayerBlock()
  // without an argument passes 0.
  Checked(L, "PlayerBlock", {Opt("bool")})->PlayerBlock(Bool(L, 2) ? 1 : 0);
  return 0;
}

// (tunnel, alternative jump point): nil does nothing.
int TunnelOperate(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "TunnelOperate", {kObject, Opt("string")});
  // Only the presence of the string counts, not its text: "no" switches the alternative jump point
  // on just as "yes" does, and leaving it out or passing nil switches it off.
  if (CBaseObject* tunnel = ObjectArgument(L, 2)) self->TunnelOperate(tunnel, Text(L, 3) != nullptr);
  return 0;
}

int ThrowObject(lua_State* L) {
  Checked(L, "ThrowObject", {kObject, Opt("bool")})->ThrowObject(ObjectArgument(L, 2), Bool(L, 3));
  return 0;
}

int SetLeanParams(lua_State* L) {
  // The call on the left of the arrow is complete before the arguments on the right are evaluated,
  // a C++17 guarantee. The many one-line bindings here rely on it: the types are tested before
  // Float, Int or ObjectArgument reads a slot.
  Checked(L, "SetLeanParams", {"number", "number", "number"})
      ->SetLeanParams(Float(L, 2), Float(L, 3), Float(L, 4));
  return 0;
}

int CatchNPC(lua_State* L) {
  // Nil passes the type test and reaches the engine as a null pointer, so CatchNPC itself has to
  // cope with no object.
  Checked(L, "CatchNPC", {kObject})->CatchNPC(ObjectArgument(L, 2));
  return 0;
}

int PickUpCharacter(lua_State* L) {
  Checked(L, "PickUpCharacter", {kObject})->PickUpCharacter(ObjectArgument(L, 2));
  return 0;
}

int GetPickedCharacter(lua_State* L) {
  return PushObject(L, Checked(L, "GetPickedCharacter", {})->GetPickedCharacter());
}

int UseNewBodyRotation(lua_State* L) {
  CBaseCharacterObject* unchecked = Checked(L, "UseNewBodyRotation", {kConstTable});
  // Ref raises on nil here, where an assignment to the variable BodyRotationTable reports an
  // invalid assignment. Both end in the same engine call.
  unchecked->UseNewBodyRotation(Ref<CBodyRotationTable>(L, 2));
  return 0;
}

int ChangeMovementMode(lua_State* L) {
  Checked(L, "ChangeMovementMode", {"number", Opt("bool"), Opt("bool")})
      ->ChangeMovementMode(Int(L, 2), Bool(L, 3), Bool(L, 4));
  return 0;
}

int SetMovementModeNoiseMultiplier(lua_State* L) {
  Checked(L, "SetMovementModeNoiseMultiplier", {"number", Opt("number")})
      ->SetMovementModeNoiseMultiplier(Int(L, 2), Float(L, 3, 1));
  return 0;
}

int MoveIntoDirection(lua_State* L) {
  CBaseCharacterObject* self =
      Checked(L, "MoveIntoDirection", {kConstVector3, Opt("number"), Opt("bool"), Opt("bool")});
  const CVector3& direction = FiniteRef<CVector3>(L, 2, "MoveIntoDirection");
  // Both flags default to true, against the usual false: MoveIntoDirection(d) passes d, 5, true,
  // true. A script that wants a flag off has to give false explicitly.
  return PushBool(L, self->MoveIntoDirection(direction, Int(L, 3, 5), Bool(L, 4, true), Bool(L, 5, true)));
}

int RotateTowardsVector(lua_State* L) {
  CBaseCharacterObject* self =
      Checked(L, "RotateTowardsVector", {kConstVector3, Opt("number"), Opt("bool"), Opt("number")});
  const CVector3& direction = FiniteRef<CVector3>(L, 2, "RotateTowardsVector");
  // With only a direction the engine gets 0.01, false and 0.3. To set the last number a script has
  // to fill the places before it as well, since the arguments are taken by position.
  return PushNumber(L, self->RotateTowardsVector(direction, Float(L, 3, 0.01), Bool(L, 4), Float(L, 5, 0.3)));
}

// (target object, skip the line of sight = false): the object is needed.
int InAttackRangeOfObject(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "InAttackRange", {kObject, Opt("bool")});
  CBaseObject& target = NeededObject(L, 2);
  // The address comes from a reference, so the engine's object form never gets null here, while
  // the point form below lets its ignored object be null.
  return PushBool(L, self->InAttackRange(&target, Bool(L, 3)));
}

// (point, skip = false, ignored object = nil)
int InAttackRange(lua_State* L) {
  // The point form is tried first. An object is no CVector3 and fails the test, so it goes on to
  // the object form, which raises the error if it does not match either.
  if (!Matches(L, {kConstVector3, Opt("bool"), Opt(kObject)})) return InAttackRangeOfObject(L);
  // Nil passes the type test above, so InAttackRange(nil) stops in this form, as a missing point,
  // and does not fall through to the object form.
  const CVector3& point = FiniteRef<CVector3>(L, 2, "InAttackRange");
  CBaseCharacterObject* self = Self(L, "InAttackRange");
  return PushBool(L, self->InAttackRange(point, Bool(L, 3), ObjectArgument(L, 4), nullptr));
}

// (object): nil answers the float range's top.
int WeaponRangeUsageOfObject(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "WeaponRangeUsage", {kObject});
  return PushNumber(L, self->WeaponRangeUsage(ObjectArgument(L, 2)));
}

// (point); nil is no point but no object, which the object form answers.
int WeaponRangeUsage(lua_State* L) {
  // The explicit nil test is needed because nil also passes the vector's type test. Without it
  // WeaponRangeUsage(nil) would end as a missing point instead of getting the object form's
  // answer.
  if (!Matches(L, {kConstVector3}) || lua_isnil(L, 2)) return WeaponRangeUsageOfObject(L);
  const CVector3& point = FiniteRef<CVector3>(L, 2, "WeaponRangeUsage");
  return PushNumber(L, Self(L, "WeaponRangeUsage")->WeaponRangeUsage(point));
}

int PerformAttack(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "PerformAttack", {kObject});
  return PushBool(L, self->PerformAttack(ObjectArgument(L, 2)));
}

int StartAnimationBlocker(lua_State* L) {
  Checked(L, "StartAnimationBlocker", {"number"})->StartAnimationBlocker(Float(L, 2));
  return 0;
}

int NumOfBulletsToReload(lua_State* L) {
  return PushNumber(L, Checked(L, "NumOfBulletsToReload", {})->NumOfBulletsToReload());
}

// ---- aiming and paths ----

int AimAtObject(lua_State* L) {
  Checked(L, "AimAtObject", {kObject, Opt("bool")})->AimAtObject(ObjectArgument(L, 2), Bool(L, 3));
  return 0;
}

// (point, flag = false)
int AimAtVector(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "AimAtPoint", {kConstVector3, Opt("bool")});
  const CVector3& point = FiniteRef<CVector3>(L, 2, "AimAtPoint");
  self->AimAtPoint(point, Bool(L, 3));
  return 0;
}

// (x, y, z, flag = false)
int AimAtPoint(lua_State* L) {
  // Three numbers are tried first, so AimAtPoint(1, 2, 3) aims at that point with the flag false.
  // Anything else goes to the vector form. Being last in the chain, that form raises the error
  // when neither fits, under the name both share.
  if (!Matches(L, {"number", "number", "number", Opt("bool")})) return AimAtVector(L);
  Self(L, "AimAtPoint")->AimAtPoint(Float(L, 2), Float(L, 3), Float(L, 4), Bool(L, 5));
  return 0;
}

int RequestPath(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "RequestPath", {kConstVector3, Opt("number")});
  const CVector3& target = FiniteRef<CVector3>(L, 2, "RequestPath");
  self->RequestPath(target, Int(L, 3, 0));
  return 0;
}

int GetPathfinderStatus(lua_State* L) {
  return PushNumber(L, Checked(L, "GetPathfinderStatus", {})->GetPathfinderStatus());
}

int GetPathLength(lua_State* L) {
  return PushNumber(L, Checked(L, "GetPathLength", {})->GetPathLength());
}

// A live view of the node, valid until the path changes; an index outside the path raises.
int GetPathNode(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "GetPathNode", {"number"});
  // The engine checks the index and answers null outside the path, so the test below replaces a
  // comparison with the path's length.
  CVector3* node = self->GetPathNodeReference(Int(L, 2));
  if (!node) {
    tolua_keepfailure(L, 2, "an index of the path");
    FunctionError(L, "GetPathNode");
  }
  // The const tag hands the node out for reading: it is accepted where a const CVector3 is asked
  // for.
  PushReference(L, node, kConstVector3, 1);
  return 1;
}

int GetCollisionAvoidanceVector(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "GetCollisionAvoidanceVector", {"number", Opt("bool")});
  // The omitted flag is true here. The result is a separate vector for the script and does not
  // follow later calls.
  return PushVector3(L, self->GetCollisionAvoidanceVector(Float(L, 2), Bool(L, 3, true)));
}

// ---- animation by unique id, procedural rotation, the player character ----

// (track mask, id, flags, event, variant = -1, two sequence values = -1, start = now, time scale = 1)
int ActivateAnimationByUniidIfDiff(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "ActivateAnimationByUniidIfDiff",
                                       {"number", "number", "number", kEvent, Opt("number"), Opt("number"),
                                        Opt("number"), Opt("const CGameTime"), Opt("number")});
  // The event is not a plain number but a value with a tag of its own, holding an unsigned 32-bit
  // integer that Ref reads through its pointer; nil raises.
  const auto& event = Ref<const uint32_t>(L, 5);
  // 4294967295 is 2^32 - 1, whose 32 bits read as a signed integer are -1, the value for no
  // particular variant.
  int32_t variant = Int(L, 6, 4294967295.0);
  // A variant the template's table lacks is the current weapon's.
  const CBaseCharacterTemplate* tmpl = self->GetCharacterTemplate();
  // The template is tested before its table is read, so a character without one gets -1. With 4
  // rows the variants 0 to 3 are kept, while 4 and -2 both become -1 rather than index outside the
  // table.
  if (variant != -1 && (!tmpl || variant < 0 || variant >= tmpl->AnimationTypes.GetRows())) variant = -1;
  // Nil and an omitted time both give null, which the call below replaces with CGameTime::ZERO, so
  // the pointer is never followed when it is null.
  const auto* start = static_cast<const CGameTime*>(tolua_getusertype(L, 9, nullptr));
  return PushNumber(L, self->ActivateAnimationByUniidIfDiff(
                           Int(L, 2), Int(L, 3), Int(L, 4), event, variant, Int(L, 7, -1), Int(L, 8, -1),
                           start ? *start : CGameTime::ZERO, Float(L, 10, 1), -1.0f));
}

int GetAnimationTimeByUniid(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "GetAnimationTimeByUniid", {"number"});
  // An id outside 0..kNoAnimationType - 1 answers 0 and raises nothing, unlike the index checks
  // elsewhere here. kNoAnimationType itself counts as outside. The engine is asked only for ids
  // within the range.
  const int32_t id = Int(L, 2);
  return PushNumber(
      L, id >= 0 && id < CBaseCharacterObject::kNoAnimationType ? self->GetAnimationTimeByUniid(id) : 0.0f);
}

int IsIdleAnimation(lua_State* L) {
  return PushBool(L, Checked(L, "IsIdleAnimation", {Opt("bool")})->IsIdleAnimation(Bool(L, 2)));
}

int IsSystemAnimation(lua_State* L) {
  return PushBool(L, Checked(L, "IsSystemAnimation", {Opt("bool")})->IsSystemAnimation(Bool(L, 2)));
}

// (slot, angles)
int SetProceduralRotationVector(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "SetProceduralRotation", {"number", kConstVector3});
  // The slot number is argument 2, so the vector is argument 3. A component that is not finite is
  // refused here, while the form with three numbers takes it as 0.
  const CVector3& angles = FiniteRef<CVector3>(L, 3, "SetProceduralRotation");
  self->SetProceduralRotation(Int(L, 2), angles);
  return 0;
}

// (slot, x, y, z): a number that is not finite is taken as 0.
int SetProceduralRotation(lua_State* L) {
  // Four numbers are one slot and three angles: (2, 0, 0.5, 0) sets slot 2 with y = 0.5. A call
  // with a slot and a vector fails at its second argument and goes on to the vector form.
  if (!Matches(L, {"number", "number", "number", "number"})) return SetProceduralRotationVector(L);
  Self(L, "SetProceduralRotation")->SetProceduralRotation(Int(L, 2), Float(L, 3), Float(L, 4), Float(L, 5));
  return 0;
}

int SetPlayerCharacter(lua_State* L) {
  Checked(L, "SetPlayerCharacter", {"bool"})->SetPlayerCharacter(Bool(L, 2));
  return 0;
}

int StartDamageEffect(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "StartDamageEffect", {"number", "number", "number"});
  const int32_t index = Int(L, 2);
  // The character has one damage effect, index 0.
  if (index != 0 || !self->GetDamageEffect()) {
    // Index 0 also ends here when the character has no damage effect, so the call below can count
    // on the effect being there.
    tolua_keepfailure(L, 2, "an index of the damage effects");
    FunctionError(L, "StartDamageEffect");
  }
  self->StartDamageEffect(index, Int(L, 3), Float(L, 4));
  return 0;
}

int ControlPlayerMovement(lua_State* L) {
  CBaseCharacterObject* self =
      Checked(L, "ControlPlayerMovement", {kConstVector3, "number", "number", "number"});
  const CVector3& direction = FiniteRef<CVector3>(L, 2, "ControlPlayerMovement");
  self->ControlPlayerMovement(direction, Float(L, 3), Float(L, 4), Int(L, 5));
  return 0;
}

int ControlPlayerAction(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "ControlPlayerAction", {kPlayerAction});
  // The action is a value tagged ePlayerAction, not a plain number, so Ref reads the integer
  // through its pointer and raises on nil.
  self->ControlPlayerAction(Ref<const int32_t>(L, 2));
  return 0;
}

int OverrideAttackAnimation(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "OverrideAttackAnimation", {"string", Opt("number")});
  self->OverrideAttackAnimation(Text(L, 2), Int(L, 3, 0));
  return 0;
}

// ---- weapons and items ----

int GetCurrentWeapon(lua_State* L) {
  // Self is tested against the const tag, since the call only reads the character. Most methods
  // here test for the plain tag instead.
  return PushObject(L, Checked(L, "GetCurrentWeapon", {}, kConstCharacter)->GetCurrentWeapon());
}

int GetCurrentOrQueuedWeapon(lua_State* L) {
  return PushObject(L,
                    Checked(L, "GetCurrentOrQueuedWeapon", {}, kConstCharacter)->GetCurrentOrQueuedWeapon());
}

int GetLeftHandItem(lua_State* L) {
  return PushObject(L, Checked(L, "GetLeftHandItem", {})->GetLeftHandItem());
}

int GetRightHandItem(lua_State* L) {
  return PushObject(L, Checked(L, "GetRightHandItem", {})->GetRightHandItem());
}

// (item, force = false, a number not used)
int TakeItem(lua_State* L) {
  // Both nil and an object that is no item arrive at the engine as null. Where UseItem raises on
  // nil, this method hands the case on.
  Checked(L, "TakeItem", {kItem, Opt("bool"), Opt("number")})->TakeItem(ItemArgument(L, 2), Bool(L, 3));
  return 0;
}

int DropItem(lua_State* L) {
  Checked(L, "DropItem", {kItem, Opt("number"), Opt("number")})
      ->DropItem(ItemArgument(L, 2), Float(L, 3, 0), Float(L, 4, 0));
  return 0;
}

int DropItemInPlace(lua_State* L) {
  Checked(L, "DropItemInPlace", {kItem})->DropItemInPlace(ItemArgument(L, 2));
  return 0;
}

// The item is needed.
int UseItem(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "UseItem", {kItem});
  // The object is handed on as a CBaseObject without narrowing it to an item; what is made sure of
  // here is that it is not nil.
  self->UseItem(&NeededObject(L, 2));
  return 0;
}

int SetCurrentWeapon(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "SetCurrentWeapon", {kWeapon, Opt("bool")});
  // Nil is let through as no object, so the engine decides what setting no weapon means.
  self->SetCurrentWeapon(ObjectArgument(L, 2), Bool(L, 3));
  return 0;
}

int GetGunBarrelPosition(lua_State* L) {
  // The script gets the position as it is at the time of the call. It has to ask again after the
  // character has moved.
  return PushVector3(L, Checked(L, "GetGunBarrelPosition", {})->GetGunBarrelPosition());
}

// ---- the line-of-sight end, visibility ----

int SetLOSEndDisplacementVector(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "SetLOSEndDisplacement", {kConstVector3});
  const CVector3& displacement = FiniteRef<CVector3>(L, 2, "SetLOSEndDisplacement");
  self->SetLOSEndDisplacement(displacement);
  return 0;
}

int SetLOSEndDisplacement(lua_State* L) {
  if (!Matches(L, {"number", "number", "number"})) return SetLOSEndDisplacementVector(L);
  // The three numbers are packed into a vector, so both overloads end in the same engine method.
  Self(L, "SetLOSEndDisplacement")->SetLOSEndDisplacement(CVector3(Float(L, 2), Float(L, 3), Float(L, 4)));
  return 0;
}

int GetLOSEndDisplacement(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "GetLOSEndDisplacement", {}, kConstCharacter);
  // PushReference wants a pointer that is not const, so the const is cast away for the call; the
  // const tag puts the restriction back on the script's side.
  PushReference(L, const_cast<CVector3*>(&self->GetLOSEndDisplacement()), kConstVector3, 1);
  return 1;
}

int SetVisibilityRangeMultiplier(lua_State* L) {
  Checked(L, "SetVisibilityRangeMultiplier", {"number"})->SetVisibilityRangeMultiplier(Float(L, 2));
  return 0;
}

int GetVisibilityRangeMultiplier(lua_State* L) {
  return PushNumber(L, Checked(L, "GetVisibilityRangeMultiplier", {})->GetVisibilityRangeMultiplier());
}

// (object, test the line of sight = true): the object is needed; the eye is not displaced.
int IsInVisibleArea(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "IsInVisibleArea", {kObject, Opt("bool")});
  CBaseObject& target = NeededObject(L, 2);
  // The line of sight is tested unless the script passes false, so IsInVisibleArea(o) is the
  // stricter form.
  return PushBool(L, self->IsInVisibleArea(&target, Bool(L, 3, true), CVector3(0.0f, 0.0f, 0.0f), nullptr));
}

int StopAnimationMovementController(lua_State* L) {
  Checked(L, "StopAnimationMovementController", {Opt("bool")})->StopAnimationMovementController(Bool(L, 2));
  return 0;
}

int TotalDisable(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "TotalDisable", {Opt("bool"), Opt("bool"), Opt("bool")});
  // The three defaults differ: TotalDisable() passes true, false, true. Giving only the third
  // argument is not possible, since the places before it have to be filled.
  return PushBool(L, self->TotalDisable(Bool(L, 2, true), Bool(L, 3, false), Bool(L, 4, true)));
}

// ---- motion blur ----

int StartMotionBlur(lua_State* L) {
  Checked(L, "StartMotionBlur", {Opt("number")})->StartMotionBlur(Float(L, 2, 2));
  return 0;
}

int SetMotionBlurTime(lua_State* L) {
  Checked(L, "SetMotionBlurTime", {"number", Opt("number"), Opt("number"), Opt("number")})
      ->SetMotionBlurTime(Float(L, 2), Float(L, 3, 0), Float(L, 4, 0), Float(L, 5, 0));
  return 0;
}

using C = CBaseCharacterObject;

// Fixes the class for each registration in OpenCharacter, so that a method cannot land on another
// class by a mistyped name.
void Function(lua_State* L, const char* name, lua_CFunction function) {
  tolua_function(L, kCharacter, name, function);
}

}  // namespace

void objects_package::OpenBodyRotationTable(lua_State* L) {
  // This function makes no tolua_cclass call and only adds members to the class named by kTable.
  // The flag has its own pair of accessors because it is a byte shown as a boolean, not a float
  // weight.
  tolua_tablevar(L, kTable, "flip_yz", GetFlip, SetFlip);
// One field name yields the registered name, the member pointer and the error text, so the three
// always agree. A new weight needs a line here and a WEIGHT_NAME line above, or its kWeight
// constant does not exist.
#define WEIGHT(field)                                                                      \
  tolua_tablevar(L, kTable, #field, GetWeight<&CBodyRotationTable::field, kWeight##field>, \
                 SetWeight<&CBodyRotationTable::field, kWeight##field>);
  WEIGHT(BODY1_X)
  WEIGHT(BODY2_X)
  WEIGHT(HEAD_X)
  WEIGHT(LEFTARM_X)
  WEIGHT(RIGHTARM_X)
  WEIGHT(BODY1_Y)
  WEIGHT(BODY2_Y)
  WEIGHT(HEAD_Y)
  WEIGHT(LEFTARM_Y)
  WEIGHT(RIGHTARM_Y)
#undef WEIGHT
  tolua_function(L, kTable, "instance", InstanceDefault<CBodyRotationTable, kTable>);
  tolua_function(L, kTable, "new", New<CBodyRotationTable, kTable>);
  tolua_function(L, kTable, "delete", Delete<CBodyRotationTable, kTable>);
  tolua_function(L, kTable, "tolua_raw_delete", RawDelete<CBodyRotationTable>);
}

// Some names are registered twice. The later registration takes the name, so it has to be the
// function that tries its own form first and then calls the other. With the two AimAtPoint lines
// swapped, scripts would reach AimAtVector directly and a call with three numbers would fail.
void objects_package::OpenCharacter(lua_State* L) {
  Function(L, "FillActionSphereList", FillActionSphereList);
  Function(L, "GetObjectFromActionShere", GetObjectFromActionShere);
  Function(L, "ResetActionSphereList", Plain<&C::ResetActionSphereList, kResetActionSphereList>);
  Function(L, "RequestNormalAttack", Plain<&C::RequestNormalAttack, kRequestNormalAttack>);
  Function(L, "SilentKillNPC", SilentKillNPCWithKind);
  Function(L, "RequestThrowObject", Plain<&C::RequestThrowObject, kRequestThrowObject>);
  Function(L, "RequestRunMode", Plain<&C::RequestRunMode, kRequestRunMode>);
  Function(L, "RequestWalkMode", Plain<&C::RequestWalkMode, kRequestWalkMode>);
  Function(L, "RequestSneakMode", RequestSneakMode);
  Function(L, "AdvanceMovementMode", AdvanceMovementMode);
  Function(L, "GetActualMovementMode", GetActualMovementMode);
  Function(L, "PlayerMoveToPoint", PlayerMoveToPoint);
  Function(L, "IsPlayerMoving", Query<&C::IsPlayerMoving, kIsPlayerMoving>);
  Function(L, "PlayerBlock", PlayerBlock);
  Function(L, "PlayerUnBlock", Plain<&C::PlayerUnBlock, kPlayerUnBlock>);
  Function(L, "IsPlayerBlocked", Query<&C::IsPlayerBlocked, kIsPlayerBlocked>);
  Function(L, "IsPlayerInTunnel", Query<&C::IsPlayerInTunnel, kIsPlayerInTunnel>);
  Function(L, "TunnelOperate", TunnelOperate);
  Function(L, "ThrowObject", ThrowObject);
  Function(L, "AllowThrowObject", Query<&C::AllowThrowObject, kAllowThrowObject>);
  Function(L, "WallOperate", Plain<&C::WallOperate, kWallOperate>);
  Function(L, "PlayerIsInWall", Query<&C::PlayerIsInWall, kPlayerIsInWall>);
  Function(L, "SetLeanParams", SetLeanParams);
  Function(L, "IsSpecialControllerMode", Query<&C::IsSpecialControllerMode, kIsSpecialControllerMode>);
  Function(L, "IsPlayerLeanOut", Query<&C::IsPlayerLeanOut, kIsPlayerLeanOut>);
  Function(L, "CatchNPC", CatchNPC);
  // Takes the name over from the earlier registration of SilentKillNPCWithKind, which stays
  // reachable because SilentKillNPC calls it for longer argument lists.
  Function(L, "SilentKillNPC", SilentKillNPC);
  Function(L, "KillCatchedEnemy", Plain<&C::KillCatchedEnemy, kKillCatchedEnemy>);
  Function(L, "ResetProcBodyRotation", Plain<&C::ResetProcBodyRotation, kResetProcBodyRotation>);
  Function(L, "PickUpCharacter", PickUpCharacter);
  Function(L, "GetPickedCharacter", GetPickedCharacter);
  Function(L, "DropCharacter", Plain<&C::DropCharacter, kDropCharacter>);
  tolua_tablevar(L, kCharacter, "BodyRotationTable", GetBodyRotationTable, SetBodyRotationTable);
  Function(L, "UseNewBodyRotation", UseNewBodyRotation);
  Function(L, "ChangeMovementMode", ChangeMovementMode);
  Function(L, "SetMovementModeNoiseMultiplier", SetMovementModeNoiseMultiplier);
  Function(L, "NPCDie", Plain<&C::NPCDie, kNPCDie>);
  Function(L, "NPCInstantBlindAttack", Plain<&C::NPCInstantBlindAttack, kNPCInstantBlindAttack>);
  Function(L, "MoveIntoDirection", MoveIntoDirection);
  Function(L, "RotateTowardsVector", RotateTowardsVector);
  Function(L, "ReadyToAttack", Query<&C::ReadyToAttack, kReadyToAttack>);
  Function(L, "ReadyForNewAction", Query<&C::ReadyForNewAction, kReadyForNewAction>);
  Function(L, "InAttackRange", InAttackRangeOfObject);
  Function(L, "InAttackRange", InAttackRange);
  Function(L, "WeaponRangeUsage", WeaponRangeUsageOfObject);
  Function(L, "WeaponRangeUsage", WeaponRangeUsage);
  Function(L, "PerformAttack", PerformAttack);
  Function(L, "StartAnimationBlocker", StartAnimationBlocker);
  Function(L, "ReloadWeapon", Plain<&C::ReloadWeapon, kReloadWeapon>);
  Function(L, "NumOfBulletsToReload", NumOfBulletsToReload);
  Function(L, "AimAtObject", AimAtObject);
  Function(L, "AimAtPoint", AimAtVector);
  Function(L, "AimAtPoint", AimAtPoint);
  Function(L, "RequestPath", RequestPath);
  Function(L, "ClearPath", Plain<&C::ClearPath, kClearPath>);
  Function(L, "GetPathfinderStatus", GetPathfinderStatus);
  Function(L, "GetPathLength", GetPathLength);
  Function(L, "GetPathNode", GetPathNode);
  Function(L, "GetCollisionAvoidanceVector", GetCollisionAvoidanceVector);
  tolua_tablevar(L, kCharacter, kDead, GetByteFlag<&C::Dead, kDead>, SetByteFlag<&C::Dead, kDead>);
  tolua_tablevar(L, kCharacter, kNoiseRangeMultiplier, GetNoiseRangeMultiplier, SetNoiseRangeMultiplier);
  tolua_tablevar(L, kCharacter, kInfiniteAmmo, GetByteFlag<&C::InfiniteAmmo, kInfiniteAmmo>,
                 SetByteFlag<&C::InfiniteAmmo, kInfiniteAmmo>);
  tolua_tablevar(L, kCharacter, "MapColor", GetMapColor, SetMapColor);
  tolua_tablevar(L, kCharacter, "LastTimeNotificated", GetLastTimeNotificated, SetLastTimeNotificated);
  // The null in the setter's place makes the variable read-only for scripts. The six list
  // variables are all registered this way, so a script cannot relink a list or fake its
  // membership.
  tolua_tablevar(L, kCharacter, kCharacters_prev,
                 GetLink<&CCharacterListLinks::Characters_prev, kCharacters_prev>, nullptr);
  tolua_tablevar(L, kCharacter, kCharacters_next,
                 GetLink<&CCharacterListLinks::Characters_next, kCharacters_next>, nullptr);
  tolua_tablevar(L, kCharacter, kIsOnCharactersList,
                 GetMembership<&CCharacterListLinks::IsOnCharactersList, kIsOnCharactersList>, nullptr);
  tolua_tablevar(L, kCharacter, kPlayerCharacters_prev,
                 GetLink<&CCharacterListLinks::PlayerCharacters_prev, kPlayerCharacters_prev>, nullptr);
  tolua_tablevar(L, kCharacter, kPlayerCharacters_next,
                 GetLink<&CCharacterListLinks::PlayerCharacters_next, kPlayerCharacters_next>, nullptr);
  tolua_tablevar(L, kCharacter, kIsOnPlayerCharactersList,
                 GetMembership<&CCharacterListLinks::IsOnPlayerCharactersList, kIsOnPlayerCharactersList>,
                 nullptr);
  Function(L, "ActivateAnimationByUniidIfDiff", ActivateAnimationByUniidIfDiff);
  Function(L, "GetAnimationTimeByUniid", GetAnimationTimeByUniid);
  Function(L, "IsIdleAnimation", IsIdleAnimation);
  Function(L, "IsSystemAnimation", IsSystemAnimation);
  Function(L, "SetProceduralRotation", SetProceduralRotationVector);
  Function(L, "SetProceduralRotation", SetProceduralRotation);
  Function(L, "SetPlayerCharacter", SetPlayerCharacter);
  Function(L, "GetActionRange", GetActionRange);
  Function(L, "GetNumberOfObjectsInActionRange", GetNumberOfObjectsInActionRange);
  Function(L, "GetObjectInActionRange", GetObjectInActionRange);
  Function(L, "GetNearestCharacterInActionRange", GetNearestCharacterInActionRange);
  Function(L, "StartDamageEffect", StartDamageEffect);
  Function(L, "ControlPlayerMovement", ControlPlayerMovement);
  Function(L, "ControlPlayerAction", ControlPlayerAction);
  Function(L, "OverrideAttackAnimation", OverrideAttackAnimation);
  Function(L, "GetCurrentWeapon", GetCurrentWeapon);
  Function(L, "GetCurrentOrQueuedWeapon", GetCurrentOrQueuedWeapon);
  Function(L, "GetLeftHandItem", GetLeftHandItem);
  Function(L, "GetRightHandItem", GetRightHandItem);
  Function(L, "TakeItem", TakeItem);
  Function(L, "DropItem", DropItem);
  Function(L, "DropItemInPlace", DropItemInPlace);
  Function(L, "UseItem", UseItem);
  Function(L, "SetCurrentWeapon", SetCurrentWeapon);
  Function(L, "SetLOSEndDisplacement", SetLOSEndDisplacementVector);
  Function(L, "SetLOSEndDisplacement", SetLOSEndDisplacement);
  Function(L, "GetLOSEndDisplacement", GetLOSEndDisplacement);
  Function(L, "SetVisibilityRangeMultiplier", SetVisibilityRangeMultiplier);
  Function(L, "GetVisibilityRangeMultiplier", GetVisibilityRangeMultiplier);
  Function(L, "IsInVisibleArea", IsInVisibleArea);
  Function(L, "StartAnimationMovementController",
           Plain<&C::StartAnimationMovementController, kStartAnimationMovementController>);
  Function(L, "StopAnimationMovementController", StopAnimationMovementController);
  Function(L, "TotalDisable", TotalDisable);
  Function(L, "GetGunBarrelPosition", GetGunBarrelPosition);
  Function(L, "StartMotionBlur", StartMotionBlur);
  Function(L, "StopMotionBlur", Plain<&C::StopMotionBlur, kStopMotionBlur>);
  Function(L, "SetMotionBlurTime", SetMotionBlurTime);
  OpenCharacterChannels(L);
  Function(L, "LOSDisplacementActive", Query<&C::LOSDisplacementActive, kLOSDisplacementActive>);
}
