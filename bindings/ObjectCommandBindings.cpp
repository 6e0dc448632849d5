// The script commands of scene objects the script system adds (GetLuaClassName, IsUsable,
// GetDebugString) and gObjectManager's CreateObject, DuplicateObject, DeleteObject, distance,
// GetSceneFileName, FindRoomBoxAtPoint, SetLuaReturnFlag, OnCameraModeChanged and StartSpecialEffect (an
// effect without owner at a point).
//
// Each binding checks its arguments and raises "#ferror in function '<name>'." on a mismatch; an object
// the command needs may not be nil (DuplicateObject's and distance's objects are nil references). Objects
// go to scripts typed by their script class.

#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/ObjectsPackage.h"
#include "bindings/ScriptPackages.h"
#include "math/Vector3.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {

using namespace bind;

constexpr const char* kObject = "CBaseObject";
constexpr const char* kConstObject = "const CBaseObject";
constexpr const char* kManager = "CObjectManager";
constexpr const char* kConstVector = "const CVector3";

// An object or vector the command cannot do without: nil raises the command's own error.
template <typename T>
T* Required(lua_State* L, int narg, const char* name) {
  T* value = static_cast<T*>(tolua_getusertype(L, narg, nullptr));
  if (!value) FunctionError(L, name);
  return value;
}

CBaseObject* Self(lua_State* L, const char* name) {
  return SelfOf<CBaseObject>(L, name);
}

// --- CBaseObject ---------------------------------------------------------------------------------------

int GetLuaClassName(lua_State* L) {
  if (!Args(L, 1, {kConstObject})) FunctionError(L, "GetLuaClassName");
  lua_pushstring(L, Self(L, "GetLuaClassName")->GetLuaClassName());
  return 1;
}

int IsUsable(lua_State* L) {
  if (!Args(L, 1, {kConstObject})) FunctionError(L, "IsUsable");
  tolua_pushbool(L, Self(L, "IsUsable")->IsUsable());
  return 1;
}

int GetDebugString(lua_State* L) {
  if (!Args(L, 1, {kConstObject})) FunctionError(L, "GetDebugString");
  lua_pushstring(L, Self(L, "GetDebugString")->GetDebugString());
  return 1;
}

// --- CObjectManager -----------------------------------------------------------------------------------

CObjectManager* Manager(lua_State* L, const char* name) {
  return SelfOf<CObjectManager>(L, name);
}

// CreateObject (template file name, parent or nil, position, optional class modifier) -> object or nil.
int CreateObject(lua_State* L) {
  if (!Args(L, 1, {kManager, "string", kObject, kConstVector, Opt("string")}))
    FunctionError(L, "CreateObject");
  CObjectManager* self = Manager(L, "CreateObject");
  const CVector3* position = Required<CVector3>(L, 4, "CreateObject");
  auto* parent = static_cast<CBaseObject*>(tolua_getusertype(L, 3, nullptr));
  PushSceneObject(L, self->CreateObject(tolua_getstring(L, 2, nullptr), parent, *position,
                                        tolua_getstring(L, 5, nullptr)));
  return 1;
}

int DuplicateObject(lua_State* L) {
  if (!Args(L, 1, {kManager, kObject, kConstVector})) FunctionError(L, "DuplicateObject");
  CObjectManager* self = Manager(L, "DuplicateObject");
  CBaseObject& object = Ref<CBaseObject>(L, 2);
  const CVector3& position = FiniteRef<CVector3>(L, 3, "DuplicateObject");
  PushSceneObject(L, self->DuplicateObject(&object, position));
  return 1;
}

// DeleteObject (object or nil).
int DeleteObject(lua_State* L) {
  if (!Args(L, 1, {kManager, kObject})) FunctionError(L, "DeleteObject");
  Manager(L, "DeleteObject")->DeleteObject(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
  return 0;
}

int Distance(lua_State* L) {
  if (!Args(L, 1, {kManager, kConstObject, kConstObject})) FunctionError(L, "distance");
  Manager(L, "distance");
  const CBaseObject& a = Ref<CBaseObject>(L, 2);
  const CBaseObject& b = Ref<CBaseObject>(L, 3);
  tolua_pushnumber(L, CObjectManager::distance(&a, &b));
  return 1;
}

int GetSceneFileName(lua_State* L) {
  if (!Args(L, 1, {kManager})) FunctionError(L, "GetSceneFileName");
  lua_pushstring(L, Manager(L, "GetSceneFileName")->GetSceneFileName());
  return 1;
}

int FindRoomBoxAtPoint(lua_State* L) {
  if (!Args(L, 1, {kManager, kConstVector, Opt("bool")})) FunctionError(L, "FindRoomBoxAtPoint");
  CObjectManager* self = Manager(L, "FindRoomBoxAtPoint");
  const CVector3* point = Required<CVector3>(L, 2, "FindRoomBoxAtPoint");
  PushSceneObject(L, self->FindRoomBoxAtPoint(*point, tolua_getbool(L, 3, false)));
  return 1;
}

// OnCameraModeChanged (flag): the scene fade turns towards 0 (true) or 1 (false).
int OnCameraModeChanged(lua_State* L) {
  if (!Args(L, 1, {kManager, "bool"})) FunctionError(L, "OnCameraModeChanged");
  Manager(L, "OnCameraModeChanged")->OnCameraModeChanged(tolua_getbool(L, 2, false));
  return 0;
}

// StartSpecialEffect (description, duration, delay, fallback description, position): an effect without
// owner.
int StartManagerSpecialEffect(lua_State* L) {
  if (!Args(L, 1, {kManager, "string", "number", "number", Opt("string"), kConstVector}))
    FunctionError(L, "StartSpecialEffect");
  const CVector3* position = Required<CVector3>(L, 6, "StartSpecialEffect");
  Manager(L, "StartSpecialEffect")
      ->StartSpecialEffect(tolua_getstring(L, 2, nullptr), Float(L, 3, 0), Float(L, 4, 0),
                           tolua_getstring(L, 5, nullptr), *position);
  return 0;
}

// LoadEfx3DVisualization (name) -> loaded: the .vis visual effect into the effects library.
int LoadEfx3DVisualization(lua_State* L) {
  if (!Args(L, 1, {kManager, "string"})) FunctionError(L, "LoadEfx3DVisualization");
  lua_pushboolean(
      L, Manager(L, "LoadEfx3DVisualization")->LoadEfx3DVisualization(tolua_getstring(L, 2, nullptr)));
  return 1;
}

int SetLuaReturnFlag(lua_State* L) {
  if (!Args(L, 1, {kManager, "bool"})) FunctionError(L, "SetLuaReturnFlag");
  Manager(L, "SetLuaReturnFlag")->SetLuaReturnFlag(tolua_getbool(L, 2, false));
  return 0;
}

}  // namespace

void objects_package::OpenBaseObjectCommands(lua_State* L) {
  const struct {
    const char* name;
    lua_CFunction function;
  } objectCommands[] = {
      {"GetLuaClassName", GetLuaClassName},
      {"IsUsable", IsUsable},
      {"GetDebugString", GetDebugString},
  };
  for (const auto& command : objectCommands) tolua_function(L, "CBaseObject", command.name, command.function);
}

void objects_package::OpenObjectManagerCommands(lua_State* L) {
  const struct {
    const char* name;
    lua_CFunction function;
  } managerCommands[] = {
      {"CreateObject", CreateObject},
      {"DuplicateObject", DuplicateObject},
      {"DeleteObject", DeleteObject},
      {"distance", Distance},
      {"GetSceneFileName", GetSceneFileName},
      {"FindRoomBoxAtPoint", FindRoomBoxAtPoint},
      {"SetLuaReturnFlag", SetLuaReturnFlag},
      {"OnCameraModeChanged", OnCameraModeChanged},
      {"StartSpecialEffect", StartManagerSpecialEffect},
      {"LoadEfx3DVisualization", LoadEfx3DVisualization},
  };
  for (const auto& command : managerCommands)
    tolua_function(L, "CObjectManager", command.name, command.function);
  objects_package::OpenSceneOptimizer(L);
}
