// The player's targetter for scripts, CTargetter: reached through the game control's Targetter (the
// embedded object, engine-owned). Its mode, the line-of-sight selection, the accuracy, the target, the
// focus and the selected object.

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "bindings/MathPackage.h"
#include "character/Targetter.h"
#include "scene/BaseObject.h"

namespace {

using namespace bind;

// Plain pointers are enough for these two, since neither is used as a template argument; the names
// further down that are must be arrays.
constexpr const char* kTargetter = "CTargetter";
constexpr const char* kObject = "CBaseObject";

CTargetter* Self(lua_State* L, const char* method) {
  return SelfOf<CTargetter>(L, method);
}

// Variable accessors run no Args test, so the null test is made here and reported under the
// variable's name. Callers use the result at once, which relies on the raise not returning.
CTargetter* VariableSelf(lua_State* L, const char* variable) {
  auto* self = static_cast<CTargetter*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, variable);
  return self;
}

// ---- variables ----

int GetScreenPosition(lua_State* L) {
  // Passes the address of the field inside the targetter, not of a local copy, under the constant
  // vector type. That fits the registration, which gives this variable no setter.
  CTargetter* self = VariableSelf(L, "autotargetterScreenPosition");
  PushReference(L, &self->autotargetterScreenPosition, math_package::kConstVector2, 1);
  return 1;
}

// Serves the three accuracy variables; the field and the name reported for a bad self are both
// fixed at compile time.
template <float CTargetter::*kField, const char* kName>
int GetAccuracy(lua_State* L) {
  tolua_pushnumber(L, VariableSelf(L, kName)->*kField);
  return 1;
}
constexpr char kMinAccuracy[] = "MinAccuracy";
constexpr char kMaxAccuracy[] = "MaxAccuracy";
constexpr char kCurrentAccuracy[] = "CurrentAccuracy";

int GetIntersectDead(lua_State* L) {
  tolua_pushbool(L, VariableSelf(L, "IntersectDead")->IntersectDead != 0);
  return 1;
}

int SetIntersectDead(lua_State* L) {
  // The self is resolved before the value is tested, so when both are wrong the error is about the
  // self.
  CTargetter* self = VariableSelf(L, "IntersectDead");
  if (!tolua_istype(L, 2, tolua_tag(L, "bool"), 0)) InvalidAssignment(L);
  // Stores exactly 1 or 0, while the getter accepts any nonzero value as true.
  self->IntersectDead = tolua_getbool(L, 2, false) ? 1 : 0;
  return 0;
}

// ---- methods ----

int ChangeMode(lua_State* L) {
  if (!Args(L, 1, {kTargetter, "number", Opt("bool")})) FunctionError(L, "ChangeMode");
  // Leaving out the flag means false, so ChangeMode(2) and ChangeMode(2, false) make the same
  // call.
  Self(L, "ChangeMode")->ChangeMode(Int(L, 2), tolua_getbool(L, 3, false));
  return 0;
}

int ChangeTargetterType(lua_State* L) {
  if (!Args(L, 1, {kTargetter, "bool", Opt("number")})) FunctionError(L, "ChangeTargetterType");
  // An omitted range becomes the class's own kDefaultRange, so the default is kept in one place:
  // ChangeTargetterType(true) passes true and that constant.
  Self(L, "ChangeTargetterType")
      ->ChangeTargetterType(tolua_getbool(L, 2, false), Float(L, 3, CTargetter::kDefaultRange));
  return 0;
}

int GetMode(lua_State* L) {
  if (!Args(L, 1, {kTargetter})) FunctionError(L, "GetMode");
  // Reads the field directly, while ChangeMode goes through the targetter's method; scripts have
  // no way to store a mode past that method.
  tolua_pushnumber(L, Self(L, "GetMode")->Mode);
  return 1;
}

// A flag byte as a boolean.
template <uint8_t CTargetter::*kField, const char* kName>
int GetFlag(lua_State* L) {
  if (!Args(L, 1, {kTargetter})) FunctionError(L, kName);
  // The comparison turns the byte into a real boolean: 0 gives false, and 1 or 2 both give true.
  tolua_pushbool(L, Self(L, kName)->*kField != 0);
  return 1;
}
constexpr char kGetObjSel[] = "GetObjSel";
constexpr char kIsLOSSelectionMode[] = "IsLOSSelectionMode";
constexpr char kGetSightFlag[] = "GetSightFlag";

int InvalidateObject(lua_State* L) {
  if (!Args(L, 1, {kTargetter, kObject})) FunctionError(L, "InvalidateObject");
  auto* object = static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr));
  // Fetched before the nil test, so the receiver is resolved even when there is no object to
  // forget.
  CTargetter* self = Self(L, "InvalidateObject");
  // Nil is no object and matches nothing (a null focus or target is not one to forget).
  if (object) self->InvalidateObject(object);
  return 0;
}

int GetTargettedObject(lua_State* L) {
  if (!Args(L, 1, {kTargetter})) FunctionError(L, "GetTargettedObject");
  PushSceneObject(L, Self(L, "GetTargettedObject")->GetTargettedObject());
  return 1;
}

int GetTargetedTriangleFlags(lua_State* L) {
  if (!Args(L, 1, {kTargetter})) FunctionError(L, "GetTargetedTriangleFlags");
  // Reports the flags held in the stored line of sight; this function does not ask for a new
  // trace.
  tolua_pushnumber(L, Self(L, "GetTargetedTriangleFlags")->LineOfSight.TriangleFlags);
  return 1;
}

int GetSelectedObject(lua_State* L) {
  if (!Args(L, 1, {kTargetter})) FunctionError(L, "GetSelectedObject");
  PushSceneObject(L, Self(L, "GetSelectedObject")->GetSelectedObject());
  return 1;
}

int SetSightFlag(lua_State* L) {
  if (!Args(L, 1, {kTargetter, "bool"})) FunctionError(L, "SetSightFlag");
  // Written as 1 or 0 straight into the byte that GetSightFlag reads back through GetFlag.
  Self(L, "SetSightFlag")->SightFlag = tolua_getbool(L, 2, false) ? 1 : 0;
  return 0;
}

int GetLOSSelectedObjectType(lua_State* L) {
  if (!Args(L, 1, {kTargetter})) FunctionError(L, "GetLOSSelectedObjectType");
  tolua_pushnumber(L, Self(L, "GetLOSSelectedObjectType")->HeldType);
  return 1;
}

int TargetRagDoll(lua_State* L) {
  if (!Args(L, 1, {kTargetter, "bool"})) FunctionError(L, "TargetRagDoll");
  // The script method shares its name with the field it sets. It only writes: no getter for this
  // flag is registered.
  Self(L, "TargetRagDoll")->TargetRagDoll = tolua_getbool(L, 2, false) ? 1 : 0;
  return 0;
}

}  // namespace

// Copies member by member because HeldLineOfSight must point into the receiving object. A plain
// assignment would leave it pointing into the source, and dangling once the source is gone. A
// member added to CTargetter is carried over only if it gets a line here.
void game_package::CopyTargetter(CTargetter& to, const CTargetter& from) {
  if (&to == &from) return;
  to.Mode = from.Mode;
  to.FocusEnabled = from.FocusEnabled;
  to.TargetterType = from.TargetterType;
  to.Range = from.Range;
  to.TargetRagDoll = from.TargetRagDoll;
  to.LastNoTargetTime = from.LastNoTargetTime;
  to.AimStart = from.AimStart;
  // The result itself is copied by value here, so when HeldLineOfSight is later set to this
  // object's own member, it refers to the same data as in the source.
  to.LineOfSight = from.LineOfSight;
  to.RayStart = from.RayStart;
  to.TargetPoint = from.TargetPoint;
  to.AimPoint = from.AimPoint;
  to.AimStartPoint = from.AimStartPoint;
  to.autotargetterScreenPosition = from.autotargetterScreenPosition;
  to.MinAccuracy = from.MinAccuracy;
  to.MaxAccuracy = from.MaxAccuracy;
  to.CurrentAccuracy = from.CurrentAccuracy;
  to.IntersectDead = from.IntersectDead;
  to.SightFlag = from.SightFlag;
  to.LineOfSightAllowance = from.LineOfSightAllowance;
  to.Focus = from.Focus;
  to.Selected = from.Selected;
  // The pending selection is the targetter's own line of sight, so the copy holds its own.
  to.HeldLineOfSight = from.HeldLineOfSight ? &to.LineOfSight : nullptr;
  to.HeldType = from.HeldType;
  to.ScreenAimPoint = from.ScreenAimPoint;
}

// Registers the class without a global of its own. As in the other packages, the class has to
// exist before variables and functions are attached to it.
void game_package::OpenTargetter(lua_State* L) {
  tolua_cclass(L, kTargetter, "");
  // A null setter marks a variable that scripts can read but have no handler to assign; of the
  // five variables here, only IntersectDead has one.
  tolua_tablevar(L, kTargetter, "autotargetterScreenPosition", GetScreenPosition, nullptr);
  tolua_tablevar(L, kTargetter, kMinAccuracy, GetAccuracy<&CTargetter::MinAccuracy, kMinAccuracy>, nullptr);
  tolua_tablevar(L, kTargetter, kMaxAccuracy, GetAccuracy<&CTargetter::MaxAccuracy, kMaxAccuracy>, nullptr);
  tolua_tablevar(L, kTargetter, kCurrentAccuracy, GetAccuracy<&CTargetter::CurrentAccuracy, kCurrentAccuracy>,
                 nullptr);
  tolua_tablevar(L, kTargetter, "IntersectDead", GetIntersectDead, SetIntersectDead);
  tolua_function(L, kTargetter, "ChangeMode", ChangeMode);
  tolua_function(L, kTargetter, "ChangeTargetterType", ChangeTargetterType);
  tolua_function(L, kTargetter, "GetMode", GetMode);
  // Two script names here do not match their fields: GetObjSel reads FocusEnabled, and
  // IsLOSSelectionMode reads TargetterType, where any nonzero type counts as true.
  tolua_function(L, kTargetter, kGetObjSel, GetFlag<&CTargetter::FocusEnabled, kGetObjSel>);
  tolua_function(L, kTargetter, kIsLOSSelectionMode,
                 GetFlag<&CTargetter::TargetterType, kIsLOSSelectionMode>);
  tolua_function(L, kTargetter, "InvalidateObject", InvalidateObject);
  tolua_function(L, kTargetter, "GetTargettedObject", GetTargettedObject);
  tolua_function(L, kTargetter, "GetTargetedTriangleFlags", GetTargetedTriangleFlags);
  tolua_function(L, kTargetter, "GetSelectedObject", GetSelectedObject);
  tolua_function(L, kTargetter, kGetSightFlag, GetFlag<&CTargetter::SightFlag, kGetSightFlag>);
  tolua_function(L, kTargetter, "SetSightFlag", SetSightFlag);
  tolua_function(L, kTargetter, "GetLOSSelectedObjectType", GetLOSSelectedObjectType);
  tolua_function(L, kTargetter, "TargetRagDoll", TargetRagDoll);
}
