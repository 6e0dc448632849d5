// CBaseObject for scripts, the members about identity, class words, type tests, the hierarchy,
// location, coordinate transforms and bounds: GetId and Rename, the 36 variables, then the functions in
// their order. Links push the linked object under its script class; the matrices, the position, the
// rotation and the global position row are const references into the object (they die with it); other
// results are collected copies.
//
// Safe forms: a nil child of SetChildAfter or SetLastChild and a nil object of Get2ndObjectPosition raise
// "#ferror (nil passed as reference)" before the engine is reached; HasParent of nil is false.

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "bindings/ObjectsPackage.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"

namespace {

using namespace bind;
using math_package::kBoundingBox;
using math_package::kConstMatrix;
using math_package::kConstVector;
using math_package::kConstVector3;
using math_package::kMatrix;
using math_package::kVector;
using math_package::kVector2;
using math_package::kVector3;

// Type names as tolua knows them. A binding that lists the const name takes a const self; one that
// lists the plain name asks for an object the script may modify.
constexpr char kObject[] = "CBaseObject";
constexpr char kConstObject[] = "const CBaseObject";

// method is the engine's name for the call and may differ from the script name given to Check:
// TeleportV tests its arguments as TeleportV but fetches self as Teleport.
CBaseObject* Self(lua_State* L, const char* method) {
  return SelfOf<CBaseObject>(L, method);
}

// The signature test of a binding that has no other overload.
void Check(lua_State* L, std::initializer_list<CArg> args, const char* script) {
  // Index 1 is self, so each list starts with the object's own type. The bindings read their
  // arguments straight after this call and rely on FunctionError leaving through a Lua error
  // instead of returning.
  if (!Args(L, 1, args)) FunctionError(L, script);
}

void PushVector3(lua_State* L, const CVector3& value) {
  PushCollected(L, value, kVector3);
}

void PushBox(lua_State* L, const CBoundingBox& value) {
  PushCollected(L, value, kBoundingBox);
}

// The object at index 1 for a variable's get function.
const CBaseObject* VariableSelf(lua_State* L, const char* variable) {
  // Variable getters run no signature test, so a missing or nil self shows up here as null. The
  // callers dereference the result at once, so the raise below must not return.
  const auto* self = static_cast<const CBaseObject*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, variable);
  return self;
}

// ---- variables ----

template <const char* kName>
int GetNameVariable(lua_State* L) {
  lua_pushstring(L, VariableSelf(L, kName)->Name);
  return 1;
}

// A lua_CFunction is a plain function pointer with no room for data about the variable, so field
// and name are template arguments and each pair becomes a function of its own. The getters below
// work the same way.
template <CDynamicString CBaseObject::*kField, const char* kName>
int GetTextVariable(lua_State* L) {
  tolua_pushstring(L, (VariableSelf(L, kName)->*kField).Get());
  return 1;
}

// A flag read as the number it holds, or nil when it is 0.
template <typename Flag, Flag CBaseObject::*kField, const char* kName>
int GetFlagVariable(lua_State* L) {
  // Lua treats the number 0 as true, so a cleared flag has to be nil for a plain "if
  // object.Hidden" to work. A field holding 2 reads as 2, and comparing a cleared flag with 0
  // gives false.
  const Flag value = VariableSelf(L, kName)->*kField;
  if (value) {
    lua_pushnumber(L, static_cast<double>(value));
  } else {
    lua_pushnil(L);
  }
  return 1;
}

template <bool (CBaseObject::*kTest)() const, const char* kName>
int GetBitVariable(lua_State* L) {
  // These variables read as a real boolean: an unselected object gives false, where a cleared flag
  // such as Frozen gives nil.
  tolua_pushbool(L, (VariableSelf(L, kName)->*kTest)());
  return 1;
}

template <CBaseObject* CBaseObject::*kField, const char* kName>
int GetLinkVariable(lua_State* L) {
  PushSceneObject(L, VariableSelf(L, kName)->*kField);
  return 1;
}

template <Matrix CBaseObject::*kField, const char* kName>
int GetMatrixVariable(lua_State* L) {
  // The const_cast just yields the pointer that is pushed; the const type name is what marks the
  // matrix as read-only for scripts. A script that keeps the result sees later changes of the
  // field. For a snapshot of renderMatrix there is LocalToGlobalMatrix, which pushes a copy.
  auto* self = const_cast<CBaseObject*>(VariableSelf(L, kName));
  PushReference(L, &(self->*kField), kConstMatrix, 1);
  return 1;
}

// Declared apart from the name list below because SetFogEnabled already needs it.
constexpr char kFogName[] = "Fog_enabled";

int SetFogEnabled(lua_State* L) {
  // The assigned value is at index 2 and is tested before self, so a value of the wrong type is
  // reported first.
  if (!tolua_istype(L, 2, TOLUA_TBOOL, 0)) InvalidAssignment(L);
  auto* self = static_cast<CBaseObject*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kFogName);
  // Stored as 1 or 0 to match the getter: after a script assigns true the variable reads 1, and
  // after false it reads nil.
  self->Fog_enabled = tolua_getbool(L, 2, false) ? 1 : 0;
  return 0;
}

// ENGINE_NAME(Frozen) declares kFrozen holding "Frozen". The names have to be arrays with static
// storage because a string literal cannot be a const char* template argument.
#define ENGINE_NAME(name) constexpr char k##name[] = #name;
// Inside the templates that have a parameter called kName, the parameter hides this constant, so
// FlagQuery and its like report their own name and not "Name".
ENGINE_NAME(Name)
ENGINE_NAME(CurrentClass)
ENGINE_NAME(OriginalSceneName)
ENGINE_NAME(Frozen)
ENGINE_NAME(Hidden)
ENGINE_NAME(isSelected)
ENGINE_NAME(CollisionEnabled)
ENGINE_NAME(belongsTo)
ENGINE_NAME(prev)
ENGINE_NAME(next)
ENGINE_NAME(objfirst)
ENGINE_NAME(objlast)
ENGINE_NAME(locationMatrix)
ENGINE_NAME(inverseLocationMatrix)
ENGINE_NAME(renderMatrix)
ENGINE_NAME(inverseRenderMatrix)
#define ENGINE_LIST_NAMES(list) \
  ENGINE_NAME(list##_prev)      \
  ENGINE_NAME(list##_next)      \
  ENGINE_NAME(IsOn##list##List)
ENGINE_LIST_NAMES(Usable)
ENGINE_LIST_NAMES(Targetable)
ENGINE_LIST_NAMES(Update)
ENGINE_LIST_NAMES(Animated)
ENGINE_LIST_NAMES(Temporary)
ENGINE_LIST_NAMES(Noticeable)
ENGINE_NAME(IsOnVisibleList)
#undef ENGINE_LIST_NAMES
#undef ENGINE_NAME

void Variable(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set = nullptr) {
  // Fog_enabled is the one variable registered with a set function; the others pass none and have
  // a getter alone.
  tolua_tablevar(L, kObject, name, get, set);
}

// IsOnVisibleList: 1 while the object is on the manager's Visible list, else nil.
int GetVisibleFlag(lua_State* L) {
  auto* object = const_cast<CBaseObject*>(VariableSelf(L, kIsOnVisibleList));
  // Membership is asked of the list itself, while the other lists' variables read a flag stored in
  // the object. Without a manager the answer is nil, the same as for an object that is not on the
  // list.
  if (gObjectManager && gObjectManager->GetVisibleList().Contains(object)) {
    lua_pushnumber(L, 1);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// The three variables of one of the manager's lists: previous and next member, membership.
template <CBaseObject* CBaseObject::*kPrev, const char* kPrevName, CBaseObject* CBaseObject::*kNext,
          const char* kNextName, uint8_t CBaseObject::*kFlag, const char* kFlagName>
void ListVariables(lua_State* L) {
  // Name and field travel as separate template arguments, so nothing here ties one to the other;
  // ENGINE_LIST below builds both from one word to keep them in step.
  Variable(L, kPrevName, GetLinkVariable<kPrev, kPrevName>);
  Variable(L, kNextName, GetLinkVariable<kNext, kNextName>);
  Variable(L, kFlagName, GetFlagVariable<uint8_t, kFlag, kFlagName>);
}

// The 36 variables are 17 registered singly, 18 from six lists of three, and IsOnVisibleList at
// the end.
void OpenVariables(lua_State* L) {
  using O = CBaseObject;
  Variable(L, kName, GetNameVariable<kName>);
  Variable(L, kCurrentClass, GetTextVariable<&O::CurrentClass, kCurrentClass>);
  Variable(L, kOriginalSceneName, GetTextVariable<&O::OriginalSceneName, kOriginalSceneName>);
  Variable(L, kFrozen, GetFlagVariable<int32_t, &O::Frozen, kFrozen>);
  Variable(L, kHidden, GetFlagVariable<int32_t, &O::Hidden, kHidden>);
  Variable(L, kFogName, GetFlagVariable<int32_t, &O::Fog_enabled, kFogName>, SetFogEnabled);
  Variable(L, kisSelected, GetBitVariable<&O::IsSelected, kisSelected>);
  Variable(L, kCollisionEnabled, GetBitVariable<&O::IsCollisionEnabled, kCollisionEnabled>);
  Variable(L, kbelongsTo, GetLinkVariable<&O::belongsTo, kbelongsTo>);
  Variable(L, kprev, GetLinkVariable<&O::prev, kprev>);
  Variable(L, knext, GetLinkVariable<&O::next, knext>);
  Variable(L, kobjfirst, GetLinkVariable<&O::objfirst, kobjfirst>);
  Variable(L, kobjlast, GetLinkVariable<&O::objlast, kobjlast>);
  Variable(L, klocationMatrix, GetMatrixVariable<&O::locationMatrix, klocationMatrix>);
  Variable(L, kinverseLocationMatrix, GetMatrixVariable<&O::inverseLocationMatrix, kinverseLocationMatrix>);
  Variable(L, krenderMatrix, GetMatrixVariable<&O::renderMatrix, krenderMatrix>);
  Variable(L, kinverseRenderMatrix, GetMatrixVariable<&O::inverseRenderMatrix, kinverseRenderMatrix>);
// ENGINE_LIST(Usable) expands to the fields Usable_prev, Usable_next and IsOnUsableList with the
// constants of the same names. A new list needs an ENGINE_LIST_NAMES line above as well, or its
// constants do not exist.
#define ENGINE_LIST(list)                                                                               \
  ListVariables<&O::list##_prev, k##list##_prev, &O::list##_next, k##list##_next, &O::IsOn##list##List, \
                kIsOn##list##List>(L)
  ENGINE_LIST(Usable);
  ENGINE_LIST(Targetable);
  ENGINE_LIST(Update);
  ENGINE_LIST(Animated);
  ENGINE_LIST(Temporary);
  ENGINE_LIST(Noticeable);
#undef ENGINE_LIST
  Variable(L, kIsOnVisibleList, GetVisibleFlag);
}

// ---- identity, class words, type tests ----

int GetId(lua_State* L) {
  Check(L, {kObject}, "GetId");
  // The cast keeps the number non-negative: an id with all 32 bits set is passed on as 4294967295
  // and not as -1.
  lua_pushnumber(L, static_cast<uint32_t>(Self(L, "GetId")->GetId()));
  return 1;
}

int Rename(lua_State* L) {
  Check(L, {kObject, "string"}, "Rename");
  Self(L, "Rename")->Rename(tolua_getstring(L, 2, ""));
  return 0;
}

int TestClass(lua_State* L) {
  Check(L, {kConstObject, "string"}, "TestClass");
  tolua_pushbool(L, Self(L, "TestClass")->TestClass(tolua_getstring(L, 2, nullptr)));
  return 1;
}

int ResetClass(lua_State* L) {
  Check(L, {kObject}, "ResetClass");
  Self(L, "ResetClass")->ResetClass();
  return 0;
}

int ModifyClass(lua_State* L) {
  Check(L, {kObject, "string"}, "ModifyClass");
  Self(L, "ModifyClass")->ModifyClass(tolua_getstring(L, 2, nullptr));
  return 0;
}

int GetType(lua_State* L) {
  Check(L, {kConstObject}, "GetType");
  lua_pushnumber(L, Self(L, "GetType")->GetType());
  return 1;
}

// A test without arguments: self, then the flag.
template <bool (CBaseObject::*kTest)() const, const char* kName, bool kConst = false>
int FlagQuery(lua_State* L) {
  // The registrations leave kConst at false, so these tests ask for a non-const object even though
  // the member functions they call are const.
  Check(L, {kConst ? kConstObject : kObject}, kName);
  tolua_pushbool(L, (Self(L, kName)->*kTest)());
  return 1;
}
// One constant serves as the registration key, the signature error's name and the name passed to
// Self, so the three cannot drift apart.
constexpr char kIsMesh[] = "IsMesh";
constexpr char kIsCharacter[] = "IsCharacter";
constexpr char kIsPlayerCharacter[] = "IsPlayerCharacter";
constexpr char kIsOptimizationResult[] = "IsOptimizationResult";
constexpr char kValidateOptimizedObject[] = "ValidateOptimizedObject";
constexpr char kIsPhysicsActive[] = "IsPhysicsActive";
constexpr char kIsUnique[] = "IsUnique";

int GetTemplateID(lua_State* L) {
  Check(L, {kObject}, "GetTemplateID");
  const CBaseTemplate* objectTemplate = Self(L, "GetTemplateID")->GetTemplate();
  // An object without a template gives -1, so the result is a number in either case.
  lua_pushnumber(L, objectTemplate ? objectTemplate->GetSlotIndex() : -1);
  return 1;
}

int OptimizationResult(lua_State* L) {
  Check(L, {kObject}, "OptimizationResult");
  lua_pushnumber(L, Self(L, "OptimizationResult")->OptimizationResult());
  return 1;
}

// ---- hierarchy ----

int ChangeParent(lua_State* L) {
  // The parent is optional. When it is left out or nil, ChangeParent gets a null pointer.
  Check(L, {kObject, Opt(kObject)}, "ChangeParent");
  Self(L, "ChangeParent")->ChangeParent(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
  return 0;
}

int SetChildAfter(lua_State* L) {
  Check(L, {kObject, kObject, kObject}, "SetChildAfter");
  // nil gets through the signature test for an object type, so the child is taken with Ref, which
  // raises on it. The third argument is fetched as a plain pointer instead, and nil there reaches
  // the engine as null.
  CBaseObject& child = Ref<CBaseObject>(L, 2);
  Self(L, "SetChildAfter")
      ->SetChildAfter(&child, static_cast<CBaseObject*>(tolua_getusertype(L, 3, nullptr)));
  return 0;
}

int SetLastChild(lua_State* L) {
  Check(L, {kObject, kObject}, "SetLastChild");
  CBaseObject& child = Ref<CBaseObject>(L, 2);
  Self(L, "SetLastChild")->SetLastChild(&child);
  return 0;
}

int CountAllDowntree(lua_State* L) {
  Check(L, {kObject}, "CountAllDowntree");
  lua_pushnumber(L, Self(L, "CountAllDowntree")->CountAllDowntree());
  return 1;
}

int HasParent(lua_State* L) {
  Check(L, {kConstObject, kConstObject}, "HasParent");
  const auto* other = static_cast<const CBaseObject*>(tolua_getusertype(L, 2, nullptr));
  // Self is fetched before the answer is worked out, so a bad self raises even when the other
  // object is nil and the result would be false anyway.
  const CBaseObject* self = Self(L, "HasParent");
  tolua_pushbool(L, other && self->HasParent(other));
  return 1;
}

int GetTopParent(lua_State* L) {
  Check(L, {kConstObject}, "GetTopParent");
  PushSceneObject(L, Self(L, "GetTopParent")->GetTopParent());
  return 1;
}

int FindChildByClass(lua_State* L) {
  Check(L, {kObject, "string"}, "FindChildByClass");
  PushSceneObject(L, Self(L, "FindChildByClass")->FindChildByClass(tolua_getstring(L, 2, nullptr)));
  return 1;
}

int FindNearestChildByClass(lua_State* L) {
  Check(L, {kObject, kConstVector3, "string"}, "FindNearestChildByClass");
  const CVector3& point = FiniteRef<CVector3>(L, 2, "FindNearestChildByClass");
  PushSceneObject(
      L, Self(L, "FindNearestChildByClass")->FindNearestChildByClass(point, tolua_getstring(L, 3, nullptr)));
  return 1;
}

// ---- directions, bounds, relative position ----

template <CVector3 (CBaseObject::*kGet)() const, const char* kName>
int VectorQuery(lua_State* L) {
  Check(L, {kConstObject}, kName);
  PushVector3(L, (Self(L, kName)->*kGet)());
  return 1;
}
constexpr char kGetGlobalDirVector[] = "GetGlobalDirVector";
constexpr char kGetGlobalLeftVector[] = "GetGlobalLeftVector";
constexpr char kGetLOSStart[] = "GetLOSStart";
constexpr char kGetLOSEnd[] = "GetLOSEnd";
constexpr char kGetScale[] = "GetScale";

// A query that writes its answer into an out argument of the engine.
template <typename T, void (CBaseObject::*kGet)(T&) const, const char* kName, bool kConst>
int OutQuery(lua_State* L) {
  // Unlike in FlagQuery, each registration states kConst: true for GetGlobalBB and
  // GetMyBoundingBox, false for the queries on markers and the targeter point.
  Check(L, {kConst ? kConstObject : kObject}, kName);
  T value{};
  (Self(L, kName)->*kGet)(value);
  // The branch is chosen at compile time, so T has to be CVector3 or something PushBox accepts.
  // Support for another result type needs its own branch here.
  if constexpr (std::is_same_v<T, CVector3>) {
    PushVector3(L, value);
  } else {
    PushBox(L, value);
  }
  return 1;
}
constexpr char kGetGlobalBB[] = "GetGlobalBB";
constexpr char kGetCenterUsingMarkers[] = "GetCenterUsingMarkers";
constexpr char kGetLocalMarkersBoundingBox[] = "GetLocalMarkersBoundingBox";
constexpr char kGetMyBoundingBox[] = "GetMyBoundingBox";
constexpr char kGetTargeterPoint[] = "GetTargeterPoint";

int PlaceItem(lua_State* L) {
  Check(L, {kObject}, "PlaceItem");
  Self(L, "PlaceItem")->PlaceItem();
  return 0;
}

// Get2ndObjectPosition (object or point, field of view, angle = 0) -> the code and the computed angle.
template <bool kPoint>
int Get2ndObjectPosition(lua_State* L) {
  // The point form has its own script name, used for errors about its arguments. Self is fetched
  // under the engine's name, which both forms share.
  const char* script = kPoint ? "Get2ndObjectPositionV" : "Get2ndObjectPosition";
  Check(L, {kConstObject, kPoint ? kConstVector3 : kConstObject, "number", Opt("number")}, script);
  const float fov = Float(L, 3);
  // angle goes both ways: the script's fourth argument, or 0 without one, is its starting value,
  // the engine gets its address, and whatever it holds afterwards becomes the second result.
  float angle = Float(L, 4, 0);
  int32_t code = 0;
  if constexpr (kPoint) {
    const CVector3& point = FiniteRef<CVector3>(L, 2, script);
    code = Self(L, "Get2ndObjectPosition")->Get2ndObjectPosition(point, fov, &angle);
  } else {
    // Ref raises on a nil object here, so the engine is always handed a real address.
    const CBaseObject& other = Ref<CBaseObject>(L, 2);
    code = Self(L, "Get2ndObjectPosition")->Get2ndObjectPosition(&other, fov, &angle);
  }
  lua_pushnumber(L, code);
  // Pushed after the code, so a script writes "code, angle = object:Get2ndObjectPosition(other,
  // fov)".
  lua_pushnumber(L, angle);
  return 2;
}

int GetRelativeAngle(lua_State* L) {
  Check(L, {kConstObject, kConstVector3}, "GetRelativeAngle");
  const CVector3& point = FiniteRef<CVector3>(L, 2, "GetRelativeAngle");
  lua_pushnumber(L, Self(L, "GetRelativeAngle")->GetRelativeAngle(point));
  return 1;
}

int IsPositionValid(lua_State* L) {
  Check(L, {kObject, "number", "number"}, "IsPositionValid");
  // The engine's function is static and needs no object. The call stays for its check, so that a
  // bad self raises as in the other bindings.
  Self(L, "IsPositionValid");
  tolua_pushbool(L, CBaseObject::IsPositionValid(Int(L, 2), Int(L, 3)));
  return 1;
}

// ---- location ----

int SetScale1(lua_State* L) {
  // Last in the overload chain: SetScale2 comes here when its own signature does not match, so a
  // call that fits neither form gets its error from this Check.
  Check(L, {kObject, kConstVector3}, "SetScale");
  const CVector3& scale = FiniteRef<CVector3>(L, 2, "SetScale");
  Self(L, "SetScale")->SetScale(scale);
  return 0;
}

int SetScale2(lua_State* L) {
  // Three numbers are handled here and anything else is passed to SetScale1. SetScale(1, 2, 3)
  // matches at once; SetScale(vector) fails this test and goes on to the vector form.
  if (!Args(L, 1, {kObject, "number", "number", "number"})) return SetScale1(L);
  Self(L, "SetScale")->SetScale(Float(L, 2), Float(L, 3), Float(L, 4));
  return 0;
}

int Teleport(lua_State* L) {
  Check(L, {kObject, kObject}, "Teleport");
  Self(L, "Teleport")->Teleport(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
  return 0;
}

int TeleportV(lua_State* L) {
  Check(L, {kObject, kConstVector, kConstVector}, "TeleportV");
  const Vector& position = FiniteRef<Vector>(L, 2, "TeleportV");
  const Vector& angles = FiniteRef<Vector>(L, 3, "TeleportV");
  Self(L, "Teleport")
      ->Teleport(CVector3(position.x, position.y, position.z), CVector3(angles.x, angles.y, angles.z));
  return 0;
}

int Teleport3(lua_State* L) {
  Check(L, {kObject, kConstVector3, kConstVector3, Opt("bool")}, "Teleport3");
  const CVector3& position = FiniteRef<CVector3>(L, 2, "Teleport3");
  const CVector3& angles = FiniteRef<CVector3>(L, 3, "Teleport3");
  // The last argument may be omitted and then counts as true, which the engine receives as 1.
  Self(L, "Teleport3")->Teleport3(position, angles, tolua_getbool(L, 4, true) ? 1 : 0);
  return 0;
}

// GetPosition and GetRotation: live const references into the object.
template <Vector CBaseObject::*kField, const char* kEngine, const char* kScript>
int LocationReference(lua_State* L) {
  void* args[1];
  // UserArgs does the work of Check and also leaves the self pointer in args[0], which SelfFrom
  // then uses without going back to the Lua stack for it.
  if (!UserArgs<kObject>(L, 1, args)) FunctionError(L, kScript);
  CBaseObject& self = SelfFrom<CBaseObject>(L, args[0], kEngine);
  // The field is a Vector but goes out under the CVector3 type name, so a script sees three
  // components. That relies on Vector beginning with x, y and z laid out as in CVector3.
  PushReference(L, &(self.*kField), kConstVector3, 1);
  return 1;
}
constexpr char kGetPosition[] = "GetPosition";
constexpr char kGetPositionByReference[] = "GetPositionByReference";
constexpr char kGetRotation[] = "GetRotation";
constexpr char kGetRotationByReference[] = "GetRotationByReference";

int SetPosition1(lua_State* L) {
  Check(L, {kObject, kConstVector3}, "SetPosition");
  const CVector3& position = FiniteRef<CVector3>(L, 2, "SetPosition");
  Self(L, "SetPosition")->SetPosition(position);
  return 0;
}

int SetPosition2(lua_State* L) {
  // Works as SetScale2 does: numbers are handled here, and the vector form and the signature error
  // are left to SetPosition1.
  if (!Args(L, 1, {kObject, "number", "number", "number"})) return SetPosition1(L);
  Self(L, "SetPosition")->SetPosition(Float(L, 2), Float(L, 3), Float(L, 4));
  return 0;
}

int SetGlobalLocation(lua_State* L) {
  Check(L, {kObject, kConstMatrix}, "SetGlobalLocation");
  const Matrix& matrix = FiniteRef<Matrix>(L, 2, "SetGlobalLocation");
  Self(L, "SetGlobalLocation")->SetGlobalLocation(matrix);
  return 0;
}

int OrvansteadDistanceFromCamera(lua_State* L) {
  Check(L, {kObject}, "OrvansteadDistanceFromCamera");
  lua_pushnumber(L, Self(L, "OrvansteadDistanceFromCamera")->OrvansteadDistanceFromCamera());
  return 1;
}

// ---- coordinate transforms ----

// The point or direction v taken through the matrix as a row vector, all four components.
Vector Through(const Matrix& m, const Vector& v) {
  // The fourth component decides whether the matrix's position row counts. With w = 1 the vector
  // is moved as a point; with w = 0 it is just turned and scaled, as a direction. Scripts choose
  // by the w they pass, and GlobalCenterOf passes 1.
  return m * v;
}

using objects_package::GlobalCenterOf;

int LocalToGlobalCoordinatesV(lua_State* L) {
  Check(L, {kConstObject, kConstVector}, "LocalToGlobalCoordinatesV");
  const Vector& v = FiniteRef<Vector>(L, 2, "LocalToGlobalCoordinatesV");
  const CBaseObject* self = Self(L, "LocalToGlobalCoordinates");
  // GetType is a bit mask. For an object with the TYPE_SCENE bit, local and global coordinates are
  // treated as the same, so v comes back unchanged and renderMatrix is not used.
  PushCollected(L, (self->GetType() & TYPE_SCENE) ? v : Through(self->renderMatrix, v), kVector);
  return 1;
}

// The global position row of the render matrix by reference, as a Vector or a CVector3.
template <bool kThree>
int GlobalPositionReference(lua_State* L) {
  const char* script = kThree ? "LocalToGlobalCoordinates3" : "LocalToGlobalCoordinates";
  if (!Args(L, 1, {kConstObject})) FunctionError(L, script);
  CBaseObject* self =
      Self(L, kThree ? "LocalToGlobalCoordinates3ByReference" : "LocalToGlobalCoordinatesByReference");
  // Row 3 of the matrix holds the position. Both forms push the same address and differ in the
  // type name alone, so the CVector3 form shows the first three components. The reference follows
  // later changes of renderMatrix, and there is no special case for scenes here.
  PushReference(L, self->renderMatrix.m[3], kThree ? kConstVector3 : kConstVector, 1);
  return 1;
}

int GlobalCenter(lua_State* L) {
  Check(L, {kConstObject}, "GlobalCenter");
  PushCollected(L, GlobalCenterOf(*Self(L, "GlobalCenter")), kVector);
  return 1;
}

int GetGlobalCenter(lua_State* L) {
  Check(L, {kConstObject, kVector}, "GetGlobalCenter");
  // The result is written into the script's own vector and nothing is returned, which is why the
  // signature asks for a non-const Vector. GlobalCenter gives the same value as a new object.
  Vector& out = Ref<Vector>(L, 2);
  out = GlobalCenterOf(*Self(L, "GetGlobalCenter"));
  return 0;
}

int GetGlobalCenter3(lua_State* L) {
  Check(L, {kConstObject, kVector3}, "GetGlobalCenter3");
  CVector3& out = Ref<CVector3>(L, 2);
  const Vector centre = GlobalCenterOf(*Self(L, "GetGlobalCenter"));
  // The centre is computed with four components and the fourth is dropped for the script's
  // CVector3.
  out = CVector3(centre.x, centre.y, centre.z);
  return 0;
}

int GlobalToLocalCoordinates(lua_State* L) {
  Check(L, {kConstObject, kConstVector}, "GlobalToLocalCoordinates");
  const Vector& v = FiniteRef<Vector>(L, 2, "GlobalToLocalCoordinates");
  const CBaseObject* self = Self(L, "GlobalToLocalCoordinates");
  // The counterpart of LocalToGlobalCoordinatesV, with the same exception for scenes. Taking a
  // vector through both gives it back as long as inverseRenderMatrix is the inverse of
  // renderMatrix.
  PushCollected(L, (self->GetType() & TYPE_SCENE) ? v : Through(self->inverseRenderMatrix, v), kVector);
  return 1;
}

int LocalToGlobalMatrix(lua_State* L) {
  Check(L, {kConstObject}, "LocalToGlobalMatrix");
  PushCollected(L, Self(L, "LocalToGlobalMatrix")->renderMatrix, kMatrix);
  return 1;
}

// m acting first, then the render matrix (each row of m through it).
int LocalToGlobalMatrixM(lua_State* L) {
  Check(L, {kConstObject, kConstMatrix}, "LocalToGlobalMatrixM");
  const Matrix& m = FiniteRef<Matrix>(L, 2, "LocalToGlobalMatrixM");
  PushCollected(L, Self(L, "LocalToGlobalMatrix")->renderMatrix * m, kMatrix);
  return 1;
}

int GlobalToLocalMatrix(lua_State* L) {
  Check(L, {kConstObject, kConstMatrix}, "GlobalToLocalMatrix");
  const Matrix& m = FiniteRef<Matrix>(L, 2, "GlobalToLocalMatrix");
  // The operand order matches LocalToGlobalMatrixM: m acts first, then the inverse render matrix.
  // Swapping the operands would give a different matrix, since matrix products do not commute.
  PushCollected(L, Self(L, "GlobalToLocalMatrix")->inverseRenderMatrix * m, kMatrix);
  return 1;
}

int GetTileForm(lua_State* L) {
  Check(L, {kConstObject}, "GetTileForm");
  PushBox(L, Self(L, "GetTileForm")->GetTileForm());
  return 1;
}

int Get2DRect(lua_State* L) {
  Check(L, {kObject, kVector2, kVector2}, "Get2DRect");
  // low and high are the script's own vectors, filled in place by the engine, so the binding
  // returns no values.
  CVector2& low = Ref<CVector2>(L, 2);
  CVector2& high = Ref<CVector2>(L, 3);
  Self(L, "Get2DRect")->Get2DRect(low, high);
  return 0;
}

int GetTargetPoint(lua_State* L) {
  Check(L, {kObject, kVector2}, "GetTargetPoint");
  CVector2& out = Ref<CVector2>(L, 2);
  Self(L, "GetTargetPoint")->GetTargetPoint(out);
  return 0;
}

int UpdateLocation(lua_State* L) {
  Check(L, {kObject}, "UpdateLocation");
  // Scripts cannot choose the two arguments: the engine gets true for both on each call.
  Self(L, "UpdateLocation")->UpdateLocation(true, true);
  return 0;
}

void Function(lua_State* L, const char* name, lua_CFunction function) {
  tolua_function(L, kObject, name, function);
}

}  // namespace

// Takes the middle of the object's own bounding box and carries it into global space with the
// render matrix, w = 1 making it a point. A box from (0, 0, 0) to (2, 4, 6) has the local centre
// (1, 2, 3), and a render matrix that just moves by (10, 0, 0) turns it into (11, 2, 3). For a
// scene the local centre is returned as it is. The three centre bindings share this function,
// which is declared outside the file's unnamed namespace so that other bindings can call it.
Vector objects_package::GlobalCenterOf(const CBaseObject& object) {
  CBoundingBox box;
  object.GetMyBoundingBox(box);
  const Vector centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                      (box.min.z + box.max.z) * 0.5f, 1.0f);
  return (object.GetType() & TYPE_SCENE) ? centre : Through(object.renderMatrix, centre);
}

// Registers the functions and variables on the CBaseObject script class. Order matters where a
// name occurs twice, because the later registration replaces the earlier one and has to be the
// overload that falls back to the other.
void objects_package::OpenBaseObjectFirstHalf(lua_State* L) {
  using O = CBaseObject;
  Function(L, "GetId", GetId);
  Function(L, "Rename", Rename);
  OpenVariables(L);
  Function(L, "TestClass", TestClass);
  Function(L, "ResetClass", ResetClass);
  Function(L, "ModifyClass", ModifyClass);
  Function(L, "GetType", GetType);
  Function(L, kIsMesh, FlagQuery<&O::IsMesh, kIsMesh>);
  Function(L, kIsCharacter, FlagQuery<&O::IsCharacter, kIsCharacter>);
  Function(L, kIsPlayerCharacter, FlagQuery<&O::IsPlayerCharacter, kIsPlayerCharacter>);
  Function(L, "GetTemplateID", GetTemplateID);
  Function(L, kIsOptimizationResult, FlagQuery<&O::IsOptimizationResult, kIsOptimizationResult>);
  Function(L, "OptimizationResult", OptimizationResult);
  Function(L, kValidateOptimizedObject, FlagQuery<&O::ValidateOptimizedObject, kValidateOptimizedObject>);
  Function(L, kIsPhysicsActive, FlagQuery<&O::IsPhysicsActive, kIsPhysicsActive>);
  Function(L, "ChangeParent", ChangeParent);
  Function(L, "SetChildAfter", SetChildAfter);
  Function(L, "SetLastChild", SetLastChild);
  Function(L, "CountAllDowntree", CountAllDowntree);
  Function(L, kIsUnique, FlagQuery<&O::IsUnique, kIsUnique>);
  Function(L, "HasParent", HasParent);
  Function(L, "GetTopParent", GetTopParent);
  Function(L, "FindChildByClass", FindChildByClass);
  Function(L, "FindNearestChildByClass", FindNearestChildByClass);
  Function(L, kGetGlobalDirVector, VectorQuery<&O::GetGlobalDirVector, kGetGlobalDirVector>);
  Function(L, kGetGlobalLeftVector, VectorQuery<&O::GetGlobalLeftVector, kGetGlobalLeftVector>);
  Function(L, kGetLOSStart, VectorQuery<&O::GetLOSStart, kGetLOSStart>);
  Function(L, kGetLOSEnd, VectorQuery<&O::GetLOSEnd, kGetLOSEnd>);
  Function(L, kGetGlobalBB, OutQuery<CBoundingBox, &O::GetGlobalBB, kGetGlobalBB, true>);
  Function(L, "PlaceItem", PlaceItem);
  Function(L, "Get2ndObjectPosition", Get2ndObjectPosition<false>);
  Function(L, "Get2ndObjectPositionV", Get2ndObjectPosition<true>);
  Function(L, "GetRelativeAngle", GetRelativeAngle);
  Function(L, "IsPositionValid", IsPositionValid);
  Function(L, "SetScale", SetScale1);
  // Replaces the entry made just above. SetScale1 stays reachable because SetScale2 calls it
  // directly; in the opposite order the form with three numbers would be lost.
  Function(L, "SetScale", SetScale2);
  Function(L, kGetScale, VectorQuery<&O::GetScale, kGetScale>);
  Function(L, "Teleport", Teleport);
  Function(L, "TeleportV", TeleportV);
  Function(L, "Teleport3", Teleport3);
  // The script name is the key and names signature errors, while the longer ByReference name is
  // the one used when self is bad.
  Function(L, kGetPosition, LocationReference<&O::Position, kGetPositionByReference, kGetPosition>);
  Function(L, kGetRotation, LocationReference<&O::Rotation, kGetRotationByReference, kGetRotation>);
  Function(L, "SetPosition", SetPosition1);
  // Must follow SetPosition1 for the same reason as the SetScale pair.
  Function(L, "SetPosition", SetPosition2);
  Function(L, "SetGlobalLocation", SetGlobalLocation);
  Function(L, "OrvansteadDistanceFromCamera", OrvansteadDistanceFromCamera);
  Function(L, "LocalToGlobalCoordinatesV", LocalToGlobalCoordinatesV);
  Function(L, "LocalToGlobalCoordinates", GlobalPositionReference<false>);
  Function(L, "LocalToGlobalCoordinates3", GlobalPositionReference<true>);
  Function(L, "GlobalCenter", GlobalCenter);
  Function(L, "GetGlobalCenter", GetGlobalCenter);
  Function(L, "GetGlobalCenter3", GetGlobalCenter3);
  Function(L, kGetCenterUsingMarkers,
           OutQuery<CVector3, &O::GetCenterUsingMarkers, kGetCenterUsingMarkers, false>);
  Function(L, kGetLocalMarkersBoundingBox,
           OutQuery<CBoundingBox, &O::GetLocalMarkersBoundingBox, kGetLocalMarkersBoundingBox, false>);
  Function(L, "GlobalToLocalCoordinates", GlobalToLocalCoordinates);
  Function(L, "LocalToGlobalMatrix", LocalToGlobalMatrix);
  Function(L, "LocalToGlobalMatrixM", LocalToGlobalMatrixM);
  Function(L, "GlobalToLocalMatrix", GlobalToLocalMatrix);
  Function(L, kGetMyBoundingBox, OutQuery<CBoundingBox, &O::GetMyBoundingBox, kGetMyBoundingBox, true>);
  Function(L, "GetTileForm", GetTileForm);
  Function(L, "Get2DRect", Get2DRect);
  Function(L, "GetTargetPoint", GetTargetPoint);
  Function(L, kGetTargeterPoint, OutQuery<CVector3, &O::GetTargeterPoint, kGetTargeterPoint, false>);
  Function(L, "UpdateLocation", UpdateLocation);
}
