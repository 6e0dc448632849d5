// The trigger box and scene parameter box classes for scripts: the inside tests and list, the sector
// switch, the top box, switching the objects inside off and on, and the settings in force.

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "bindings/ObjectsPackage.h"
#include "scene/SceneParamsBoxObject.h"
#include "scene/TestBoxObject.h"

namespace {

using namespace bind;
using math_package::kConstVector3;

// Lets Lua scripts use trigger boxes and scene parameter boxes through tolua. The two Open
// functions at the end attach the C functions above them to the class names. A script call then
// enters one of those functions with the box in stack slot 1 and its arguments from slot 2. The
// method bindings test the argument types first and resolve self after that, and each function
// returns the number of results it pushed. The bindings keep no state of their own, so each call
// works directly on the engine object.
constexpr const char* kBox = "CTestBoxObject";
constexpr const char* kParamsBox = "CSceneParamsBoxObject";
constexpr const char* kObject = "CBaseObject";
constexpr char kCheckForPlayerOnly[] = "Check_for_player_only";

// Callers dereference the result without a test, so a null self has to end in the raised error
// here. The cast from tolua's untyped pointer checks nothing by itself.
CTestBoxObject* VariableBox(lua_State* L, const char* variable) {
  auto* self = static_cast<CTestBoxObject*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, variable);
  return self;
}

int GetCheckForPlayerOnly(lua_State* L) {
  // The field is not a bool: a nonzero value reads as true, while the setter stores exactly 1 or
  // 0.
  tolua_pushbool(L, VariableBox(L, kCheckForPlayerOnly)->Check_for_player_only != 0);
  return 1;
}

int SetCheckForPlayerOnly(lua_State* L) {
  // The value is checked before self, so a wrong type leaves the field untouched.
  if (!tolua_istype(L, 2, TOLUA_TBOOL, 0)) InvalidAssignment(L);
  VariableBox(L, kCheckForPlayerOnly)->Check_for_player_only = tolua_getbool(L, 2, false) ? 1 : 0;
  return 0;
}

// One getter serves both list links. The name must be a named array, as a string literal cannot be
// a template argument.
template <CTestBoxObject* CTestBoxObject::*kField, const char* kName>
int GetBoxLink(lua_State* L) {
  PushSceneObject(L, VariableBox(L, kName)->*kField);
  return 1;
}
constexpr char kTestBoxesPrev[] = "TestBoxes_prev";
constexpr char kTestBoxesNext[] = "TestBoxes_next";

// IsInside (object or point, forward = true): the object form is tried first; neither form takes nil.
int IsInside(lua_State* L) {
  // A mismatch only yields false here, which leaves room to try the point form; the error is
  // raised once both have failed.
  const bool object = Args(L, 1, {kBox, kObject, Opt("bool")});
  if (!object && !Args(L, 1, {kBox, kConstVector3, Opt("bool")})) FunctionError(L, "IsInside");
  // The flag sits in slot 3 in both forms, so one read serves both.
  const bool forward = tolua_getbool(L, 3, true);
  bool inside = false;
  if (object) {
    // The reference is resolved before self, so a bad object is reported ahead of a bad box.
    CBaseObject& tested = Ref<CBaseObject>(L, 2);
    inside = SelfOf<CTestBoxObject>(L, "IsInside")->IsInside(&tested, forward);
  } else {
    const CVector3& point = FiniteRef<CVector3>(L, 2, "IsInside");
    inside = SelfOf<CTestBoxObject>(L, "IsInside")->IsInside(point, forward);
  }
  tolua_pushbool(L, inside);
  return 1;
}

int GetObjectInsideCount(lua_State* L) {
  if (!Args(L, 1, {kBox})) FunctionError(L, "GetObjectInsideCount");
  lua_pushnumber(L, SelfOf<CTestBoxObject>(L, "GetObjectInsideCount")->GetObjectInsideCount());
  return 1;
}

// GetObjectInside (index): an index outside 0 .. count - 1 is refused with the call's error.
int GetObjectInside(lua_State* L) {
  if (!Args(L, 1, {kBox, "number"})) FunctionError(L, "GetObjectInside");
  const CTestBoxObject* self = SelfOf<CTestBoxObject>(L, "GetObjectInside");
  const int32_t index = Int(L, 2);
  // Indices start at 0, unlike Lua's own lists: with 3 objects, 0 to 2 pass and 3 is refused, and
  // an empty box refuses every index.
  if (index < 0 || index >= self->GetObjectInsideCount()) FunctionError(L, "GetObjectInside");
  PushSceneObject(L, self->GetObjectInside(index));
  return 1;
}

int EnableSector(lua_State* L) {
  if (!Args(L, 1, {kBox, "bool"})) FunctionError(L, "EnableSector");
  SelfOf<CTestBoxObject>(L, "EnableSector")->EnableSector(tolua_getbool(L, 2, false));
  return 0;
}

int GetTopTestBox(lua_State* L) {
  if (!Args(L, 1, {kBox})) FunctionError(L, "GetTopTestBox");
  PushSceneObject(L, SelfOf<CTestBoxObject>(L, "GetTopTestBox")->GetTopTestBox());
  return 1;
}

int SwitchTestBox(lua_State* L) {
  if (!Args(L, 1, {kBox, "bool"})) FunctionError(L, "SwitchTestBox");
  SelfOf<CTestBoxObject>(L, "SwitchTestBox")->SwitchTestBox(tolua_getbool(L, 2, false));
  return 0;
}

// One binding for both calls without arguments or result; kName goes into the argument error and
// the self error alike.
template <void (CSceneParamsBoxObject::*kCall)(), const char* kName>
int ParamsCall(lua_State* L) {
  if (!Args(L, 1, {kParamsBox})) FunctionError(L, kName);
  (SelfOf<CSceneParamsBoxObject>(L, kName)->*kCall)();
  return 0;
}
constexpr char kSetAsActiveParams[] = "SetAsActiveParams";
constexpr char kRemoveAsActiveParams[] = "RemoveAsActiveParams";

// Static: the first argument (the class table or a box) is not looked at, but nothing may follow it.
int SelectStandardSceneParans(lua_State* L) {
  // A colon call puts the class table in slot 1, so the first real argument would land in slot 2.
  if (!tolua_isnoobj(L, 2)) FunctionError(L, "SelectStandardSceneParans");
  CSceneParamsBoxObject::SelectStandardSceneParans();
  return 0;
}

}  // namespace

void objects_package::OpenTestBox(lua_State* L) {
  tolua_tablevar(L, kBox, kCheckForPlayerOnly, GetCheckForPlayerOnly, SetCheckForPlayerOnly);
  // The null setter means that both links are registered for reading only.
  tolua_tablevar(L, kBox, kTestBoxesPrev, GetBoxLink<&CTestBoxObject::TestBoxes_prev, kTestBoxesPrev>,
                 nullptr);
  tolua_tablevar(L, kBox, kTestBoxesNext, GetBoxLink<&CTestBoxObject::TestBoxes_next, kTestBoxesNext>,
                 nullptr);
  tolua_function(L, kBox, "IsInside", IsInside);
  tolua_function(L, kBox, "GetObjectInsideCount", GetObjectInsideCount);
  tolua_function(L, kBox, "GetObjectInside", GetObjectInside);
  tolua_function(L, kBox, "EnableSector", EnableSector);
  tolua_function(L, kBox, "GetTopTestBox", GetTopTestBox);
  tolua_function(L, kBox, "SwitchTestBox", SwitchTestBox);
}

void objects_package::OpenSceneParamsBox(lua_State* L) {
  // The same array names the function and its errors, so the two cannot drift apart.
  tolua_function(L, kParamsBox, kSetAsActiveParams,
                 ParamsCall<&CSceneParamsBoxObject::SetAsActiveParams, kSetAsActiveParams>);
  tolua_function(L, kParamsBox, kRemoveAsActiveParams,
                 ParamsCall<&CSceneParamsBoxObject::RemoveAsActiveParams, kRemoveAsActiveParams>);
  tolua_function(L, kParamsBox, "SelectStandardSceneParans", SelectStandardSceneParans);
}
