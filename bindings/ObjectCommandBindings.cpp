// The script commands of scene objects and of the object manager: events (SendEvent, TotalDisable,
// GenerateNoiseV, RunScriptForEachCharacterInRange), attacks (Shoot), special effects (StartSpecialEffect,
// StopSpecialEffects, SendEventToSpecialEffects), the pathfinder test DBGMoveToTileAt, usability, attributes
// by name, the debug string, the object's waves (PlayWave, StopWaves, SetSoundRange), a mesh object's
// ActivateAnimation, and gObjectManager's CreateObject, DuplicateObject, DeleteObject, distance,
// GetSceneFileName, FindRoomBoxAtPoint, SetLuaReturnFlag, OnCameraModeChanged and StartSpecialEffect (an
// effect without owner at a point).
//
// Each binding checks its arguments and raises "#ferror in function '<name>'." on a mismatch; an object
// the command needs may not be nil. Objects go to scripts typed by their script class.

#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/ObjectsPackage.h"
#include "bindings/ScriptPackages.h"
#include "core/time/GameTime.h"
#include "effects/HitRecord.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "mesh/MeshObject.h"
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

void PushVector(lua_State* L, const CVector3& value) {
  PushCollected(L, value, "CVector3");
}

CBaseObject* Self(lua_State* L, const char* name) {
  return SelfOf<CBaseObject>(L, name);
}

// --- CBaseObject --------------------------------------------------------------------------------------

int SendEvent(lua_State* L) {
  if (!Args(L, 1, {kObject, "string"})) FunctionError(L, "SendEvent");
  Self(L, "SendEvent")->SendEvent(tolua_getstring(L, 2, nullptr));
  return 0;
}

// TotalDisable (disable true, recursive false, physics true) -> flag.
int TotalDisable(lua_State* L) {
  if (!Args(L, 1, {kObject, Opt("bool"), Opt("bool"), Opt("bool")})) FunctionError(L, "TotalDisable");
  CBaseObject* self = Self(L, "TotalDisable");
  const bool result =
      self->TotalDisable(tolua_getbool(L, 2, true), tolua_getbool(L, 3, false), tolua_getbool(L, 4, true));
  tolua_pushbool(L, result);
  return 1;
}

// GenerateNoiseV (kind, position, strength): every hearing character is told.
int GenerateNoiseV(lua_State* L) {
  if (!Args(L, 1, {kObject, "number", kConstVector, "number"})) FunctionError(L, "GenerateNoiseV");
  const CVector3* position = Required<CVector3>(L, 3, "GenerateNoiseV");
  Self(L, "GenerateNoiseV")->GenerateNoise(Int(L, 2, 0), *position, Float(L, 4, 0), false);
  return 0;
}

// RunScriptForEachCharacterInRange (method, radius, line of sight true, height offset 0).
int RunScriptForEachCharacterInRange(lua_State* L) {
  if (!Args(L, 1, {kObject, "string", "number", Opt("bool"), Opt("number")}))
    FunctionError(L, "RunScriptForEachCharacterInRange");
  Self(L, "RunScriptForEachCharacterInRange")
      ->RunScriptForEachCharacterInRange(tolua_getstring(L, 2, nullptr), Float(L, 3, 0),
                                         tolua_getbool(L, 4, true), Float(L, 5, 0));
  return 0;
}

// StartSpecialEffect (name, number 0, precise hit nil, only when visible false, use the current hit false,
// matrix nil). The current hit and the matrix matter only while a hit is being delivered.
int StartSpecialEffect(lua_State* L) {
  if (!Args(
          L, 1,
          {kObject, "string", Opt("number"), Opt("sPreciseHitWrp"), Opt("bool"), Opt("bool"), Opt("Matrix")}))
    FunctionError(L, "StartSpecialEffect");
  const auto* hit = static_cast<const CHitRecord*>(tolua_getusertype(L, 4, nullptr));
  Self(L, "StartSpecialEffect")
      ->StartSpecialEffect(tolua_getstring(L, 2, nullptr), Float(L, 3, 0), hit, tolua_getbool(L, 5, false));
  return 0;
}

int StopSpecialEffects(lua_State* L) {
  if (!Args(L, 1, {kObject})) FunctionError(L, "StopSpecialEffects");
  Self(L, "StopSpecialEffects")->StopSpecialEffects();
  return 0;
}

// SendEventToSpecialEffects (event name); nil does nothing.
int SendEventToSpecialEffects(lua_State* L) {
  if (!Args(L, 1, {kObject, Opt("string")})) FunctionError(L, "SendEventToSpecialEffects");
  CBaseObject* self = Self(L, "SendEventToSpecialEffects");
  if (const char* name = tolua_getstring(L, 2, nullptr)) self->SendEventToSpecialEffects(name);
  return 0;
}

// Shoot (weapon, target nil): the object attacks with the weapon; nothing without one.
int Shoot(lua_State* L) {
  if (!Args(L, 1, {kObject, Opt("CWeaponObject"), Opt(kObject)})) FunctionError(L, "Shoot");
  auto* weapon = static_cast<CWeaponObject*>(tolua_getusertype(L, 2, nullptr));
  auto* target = static_cast<CBaseObject*>(tolua_getusertype(L, 3, nullptr));
  if (weapon) Self(L, "Shoot")->Shoot(weapon, target);
  return 0;
}

// DBGMoveToTileAt (point, search flags 0): a pathfinder test from the object's position, drawn in the
// debug pass.
int DBGMoveToTileAt(lua_State* L) {
  if (!Args(L, 1, {kObject, kConstVector, Opt("number")})) FunctionError(L, "DBGMoveToTileAt");
  const CVector3* target = Required<CVector3>(L, 2, "DBGMoveToTileAt");
  Self(L, "DBGMoveToTileAt")->DBGMoveToTileAt(*target, Int(L, 3, 0));
  return 0;
}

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

int SetUsabilityFlag(lua_State* L) {
  if (!Args(L, 1, {kObject, "number"})) FunctionError(L, "SetUsabilityFlag");
  Self(L, "SetUsabilityFlag")->SetUsabilityFlag(Int(L, 2, 0));
  return 0;
}

// The attribute commands: (name) -> text, number or Vector; (name, text) sets.
template <bool Template>
int GetStringAttribute(lua_State* L) {
  const char* name = Template ? "GetStringTemplateAttribute" : "GetStringObjectAttribute";
  if (!Args(L, 1, {kConstObject, "string"})) FunctionError(L, name);
  const CBaseObject* self = Self(L, name);
  const char* key = tolua_getstring(L, 2, nullptr);
  tolua_pushstring(L, Template ? self->GetStringTemplateAttribute(key) : self->GetStringObjectAttribute(key));
  return 1;
}

template <bool Template>
int GetFloatAttribute(lua_State* L) {
  const char* name = Template ? "GetFloatTemplateAttribute" : "GetFloatObjectAttribute";
  if (!Args(L, 1, {kConstObject, "string"})) FunctionError(L, name);
  const CBaseObject* self = Self(L, name);
  const char* key = tolua_getstring(L, 2, nullptr);
  tolua_pushnumber(L, Template ? self->GetFloatTemplateAttribute(key) : self->GetFloatObjectAttribute(key));
  return 1;
}

template <bool Template>
int SetAttribute(lua_State* L) {
  const char* name = Template ? "SetTemplateAttribute" : "SetObjectAttribute";
  if (!Args(L, 1, {kObject, "string", "string"})) FunctionError(L, name);
  CBaseObject* self = Self(L, name);
  const char* key = tolua_getstring(L, 2, nullptr);
  const char* text = tolua_getstring(L, 3, nullptr);
  if (Template) {
    self->SetTemplateAttribute(key, text);
  } else {
    self->SetObjectAttribute(key, text);
  }
  return 0;
}

// GetVectorObjectAttribute (name) -> the property's Vector, read only.
int GetVectorObjectAttribute(lua_State* L) {
  if (!Args(L, 1, {kConstObject, "string"})) FunctionError(L, "GetVectorObjectAttribute");
  const Vector& value =
      Self(L, "GetVectorObjectAttribute")->GetVectorObjectAttribute(tolua_getstring(L, 2, nullptr));
  tolua_pushusertype(L, const_cast<Vector*>(&value), tolua_tag(L, "const Vector"));
  return 1;
}

int SetDebugString(lua_State* L) {
  if (!Args(L, 1, {kObject, "string"})) FunctionError(L, "SetDebugString");
  Self(L, "SetDebugString")->SetDebugString(tolua_getstring(L, 2, nullptr));
  return 0;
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
  CBaseObject* object = Required<CBaseObject>(L, 2, "DuplicateObject");
  const CVector3* position = Required<CVector3>(L, 3, "DuplicateObject");
  PushSceneObject(L, self->DuplicateObject(object, *position));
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
  const CBaseObject* a = Required<CBaseObject>(L, 2, "distance");
  const CBaseObject* b = Required<CBaseObject>(L, 3, "distance");
  tolua_pushnumber(L, CObjectManager::distance(a, b));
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

// --- sounds ------------------------------------------------------------------------------------------

// PlayWave (name, looping false, volume 1, pitch randomisation 0) -> play id: "<name>.wav" at the object.
int PlayWave(lua_State* L) {
  if (!Args(L, 1, {kObject, "string", Opt("bool"), Opt("number"), Opt("number")}))
    FunctionError(L, "PlayWave");
  const int id = Self(L, "PlayWave")
                     ->PlayWave(tolua_getstring(L, 2, nullptr), tolua_getbool(L, 3, false), Float(L, 4, 1),
                                Float(L, 5, 0));
  lua_pushnumber(L, id);
  return 1;
}

// StopWaves (play id -1): that wave of the object, every one for a negative id.
int StopWaves(lua_State* L) {
  if (!Args(L, 1, {kObject, Opt("number")})) FunctionError(L, "StopWaves");
  Self(L, "StopWaves")->StopWaves(Int(L, 2, -1));
  return 0;
}

// SetSoundRange (range, unused): the range of the object's sound stub, made on first use.
int SetSoundRange(lua_State* L) {
  if (!Args(L, 1, {kObject, "number", "number"})) FunctionError(L, "SetSoundRange");
  Self(L, "SetSoundRange")->SetSoundRange(Float(L, 2, 0), Float(L, 3, 0));
  return 0;
}

// --- CMeshObject --------------------------------------------------------------------------------------

// ActivateAnimation (name, flags 2, end method nil, start time nil, time scale 1, start offset 0, blend
// time -1) -> the started length in seconds times the time scale; 0 for a name the mesh lacks. The flags
// are the animation flags (1 looped); a missing start time is now by the game clock.
int ActivateAnimation(lua_State* L) {
  if (!Args(L, 1,
            {"CMeshObject", "string", Opt("number"), Opt("string"), Opt("CGameTime"), Opt("number"),
             Opt("number"), Opt("number")}))
    FunctionError(L, "ActivateAnimation");
  // Objects reach scripts as base-object pointers; a script class may name any object, so the object
  // itself must be a mesh.
  CBaseObject* object = SelfOf<CBaseObject>(L, "ActivateAnimation");
  if (!object->IsMesh()) RaiseInvalidSelf(L, "ActivateAnimation");
  CMeshObject* self = static_cast<CMeshObject*>(object);
  const CGameTime* start = static_cast<const CGameTime*>(tolua_getusertype(L, 5, nullptr));
  const float length =
      self->ActivateAnimation(tolua_getstring(L, 2, nullptr), Int(L, 3, 2), tolua_getstring(L, 4, nullptr),
                              start, Float(L, 6, 1), Float(L, 7, 0), Float(L, 8, -1));
  lua_pushnumber(L, length);
  return 1;
}

}  // namespace

void objects_package::OpenBaseObjectCommands(lua_State* L) {
  const struct {
    const char* name;
    lua_CFunction function;
  } objectCommands[] = {
      {"GetStringTemplateAttribute", GetStringAttribute<true>},
      {"GetFloatTemplateAttribute", GetFloatAttribute<true>},
      {"SetTemplateAttribute", SetAttribute<true>},
      {"GetStringObjectAttribute", GetStringAttribute<false>},
      {"GetFloatObjectAttribute", GetFloatAttribute<false>},
      {"GetVectorObjectAttribute", GetVectorObjectAttribute},
      {"SetObjectAttribute", SetAttribute<false>},
      {"PlayWave", PlayWave},
      {"StopWaves", StopWaves},
      {"SetSoundRange", SetSoundRange},
      {"SendEvent", SendEvent},
      {"SetUsabilityFlag", SetUsabilityFlag},
      {"GenerateNoiseV", GenerateNoiseV},
      {"TotalDisable", TotalDisable},
      {"SetDebugString", SetDebugString},
      {"RunScriptForEachCharacterInRange", RunScriptForEachCharacterInRange},
      {"GetLuaClassName", GetLuaClassName},
      {"IsUsable", IsUsable},
      {"GetDebugString", GetDebugString},
      {"DBGMoveToTileAt", DBGMoveToTileAt},
      {"Shoot", Shoot},
      {"StartSpecialEffect", StartSpecialEffect},
      {"StopSpecialEffects", StopSpecialEffects},
      {"SendEventToSpecialEffects", SendEventToSpecialEffects},
  };
  for (const auto& command : objectCommands) tolua_function(L, "CBaseObject", command.name, command.function);
}

void objects_package::OpenMeshObjectCommands(lua_State* L) {
  tolua_function(L, "CMeshObject", "ActivateAnimation", ActivateAnimation);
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
