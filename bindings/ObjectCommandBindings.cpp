// The script commands of scene objects and of the object manager: events (SendEvent, TotalDisable,
// GenerateNoiseV, RunScriptForEachCharacterInRange), class tests, usability, attributes by name,
// hierarchy and direction queries, the debug string, the object's waves (PlayWave, StopWaves,
// SetSoundRange), a mesh object's ActivateAnimation, and gObjectManager's CreateObject, DuplicateObject,
// DeleteObject, distance, GetSceneFileName, FindRoomBoxAtPoint and SetLuaReturnFlag.
//
// Each binding checks its arguments and raises "#ferror in function '<name>'." on a mismatch; an object
// the command needs may not be nil. Objects go to scripts typed by their script class.

#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"
#include "core/time/GameTime.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "mesh/MeshObject.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {

int ObjectTag(lua_State* L) {
  return tolua_tag(L, "CBaseObject");
}
int ConstObjectTag(lua_State* L) {
  return tolua_tag(L, "const CBaseObject");
}
int ManagerTag(lua_State* L) {
  return tolua_tag(L, "CObjectManager");
}
int VectorArgTag(lua_State* L) {
  return tolua_tag(L, "const CVector3");
}

[[noreturn]] void ArgumentError(lua_State* L, const char* name) {
  char message[160];
  std::snprintf(message, sizeof message, "#ferror in function '%s'.", name);
  tolua_error(L, message);
}

// The argument checks of one binding: each `Is` adds a check; Done raises the error on any failure,
// or on a surplus argument after `count`.
class CArgs {
 public:
  CArgs(lua_State* L, const char* name) : L_(L), name_(name) {}
  CArgs& Self(int tag) { return Check(1, tag, 0); }
  CArgs& Check(int narg, int tag, int def) {
    ok_ = ok_ && tolua_istype(L_, narg, tag, def);
    return *this;
  }
  void Done(int next) {
    if (!ok_ || !tolua_isnoobj(L_, next)) ArgumentError(L_, name_);
  }

 private:
  lua_State* L_;
  const char* name_;
  bool ok_ = true;
};

// A required object or vector argument: nil is refused.
template <typename T>
T* Required(lua_State* L, int narg, const char* name) {
  T* value = static_cast<T*>(tolua_getusertype(L, narg, nullptr));
  if (!value) ArgumentError(L, name);
  return value;
}

// Results go on the binding's own stack: a call the engine raises runs its script on a thread of its
// own, not on the main state.
void PushTyped(lua_State* L, CBaseObject* object) {
  bind::PushSceneObject(L, object);
}

void PushVector(lua_State* L, const CVector3& value) {
  bind::PushCollected(L, value, "CVector3");
}

void PushText(lua_State* L, const char* text) {
  if (text) {
    lua_pushstring(L, text);
  } else {
    lua_pushnil(L);
  }
}

CBaseObject* Self(lua_State* L, const char* name) {
  return SelfOf<CBaseObject>(L, name);
}

// --- CBaseObject --------------------------------------------------------------------------------------

int SendEvent(lua_State* L) {
  CArgs(L, "SendEvent").Self(ObjectTag(L)).Check(2, LUA_TSTRING, 0).Done(3);
  Self(L, "SendEvent")->SendEvent(tolua_getstring(L, 2, nullptr));
  return 0;
}

// TotalDisable (disable true, recursive false, physics true) -> flag.
int TotalDisable(lua_State* L) {
  CArgs(L, "TotalDisable")
      .Self(ObjectTag(L))
      .Check(2, TOLUA_TBOOL, 1)
      .Check(3, TOLUA_TBOOL, 1)
      .Check(4, TOLUA_TBOOL, 1)
      .Done(5);
  CBaseObject* self = Self(L, "TotalDisable");
  const bool result =
      self->TotalDisable(tolua_getbool(L, 2, true), tolua_getbool(L, 3, false), tolua_getbool(L, 4, true));
  tolua_pushbool(L, result);
  return 1;
}

// GenerateNoiseV (kind, position, strength): every hearing character is told.
int GenerateNoiseV(lua_State* L) {
  CArgs(L, "GenerateNoiseV")
      .Self(ObjectTag(L))
      .Check(2, LUA_TNUMBER, 0)
      .Check(3, VectorArgTag(L), 0)
      .Check(4, LUA_TNUMBER, 0)
      .Done(5);
  const CVector3* position = Required<CVector3>(L, 3, "GenerateNoiseV");
  Self(L, "GenerateNoiseV")
      ->GenerateNoise(static_cast<int32_t>(tolua_getnumber(L, 2, 0)), *position,
                      static_cast<float>(tolua_getnumber(L, 4, 0)), false);
  return 0;
}

// RunScriptForEachCharacterInRange (method, radius, line of sight true, height offset 0).
int RunScriptForEachCharacterInRange(lua_State* L) {
  CArgs(L, "RunScriptForEachCharacterInRange")
      .Self(ObjectTag(L))
      .Check(2, LUA_TSTRING, 0)
      .Check(3, LUA_TNUMBER, 0)
      .Check(4, TOLUA_TBOOL, 1)
      .Check(5, LUA_TNUMBER, 1)
      .Done(6);
  Self(L, "RunScriptForEachCharacterInRange")
      ->RunScriptForEachCharacterInRange(
          tolua_getstring(L, 2, nullptr), static_cast<float>(tolua_getnumber(L, 3, 0)),
          tolua_getbool(L, 4, true), static_cast<float>(tolua_getnumber(L, 5, 0)));
  return 0;
}

int TestClass(lua_State* L) {
  CArgs(L, "TestClass").Self(ConstObjectTag(L)).Check(2, LUA_TSTRING, 1).Done(3);
  tolua_pushbool(L, Self(L, "TestClass")->TestClass(tolua_getstring(L, 2, nullptr)));
  return 1;
}

int ModifyClass(lua_State* L) {
  CArgs(L, "ModifyClass").Self(ObjectTag(L)).Check(2, LUA_TSTRING, 0).Done(3);
  Self(L, "ModifyClass")->ModifyClass(tolua_getstring(L, 2, nullptr));
  return 0;
}

int ResetClass(lua_State* L) {
  CArgs(L, "ResetClass").Self(ObjectTag(L)).Done(2);
  Self(L, "ResetClass")->ResetClass();
  return 0;
}

int IsUnique(lua_State* L) {
  CArgs(L, "IsUnique").Self(ConstObjectTag(L)).Done(2);
  tolua_pushbool(L, Self(L, "IsUnique")->IsUnique());
  return 1;
}

int GetLuaClassName(lua_State* L) {
  CArgs(L, "GetLuaClassName").Self(ConstObjectTag(L)).Done(2);
  lua_pushstring(L, Self(L, "GetLuaClassName")->GetLuaClassName());
  return 1;
}

int IsUsable(lua_State* L) {
  CArgs(L, "IsUsable").Self(ConstObjectTag(L)).Done(2);
  tolua_pushbool(L, Self(L, "IsUsable")->IsUsable());
  return 1;
}

int SetUsabilityFlag(lua_State* L) {
  CArgs(L, "SetUsabilityFlag").Self(ObjectTag(L)).Check(2, LUA_TNUMBER, 0).Done(3);
  Self(L, "SetUsabilityFlag")->SetUsabilityFlag(static_cast<int32_t>(tolua_getnumber(L, 2, 0)));
  return 0;
}

// The attribute commands: (name) -> text, number or Vector; (name, text) sets.
template <bool Template>
int GetStringAttribute(lua_State* L) {
  const char* name = Template ? "GetStringTemplateAttribute" : "GetStringObjectAttribute";
  CArgs(L, name).Self(ConstObjectTag(L)).Check(2, LUA_TSTRING, 0).Done(3);
  const CBaseObject* self = Self(L, name);
  const char* key = tolua_getstring(L, 2, nullptr);
  PushText(L, Template ? self->GetStringTemplateAttribute(key) : self->GetStringObjectAttribute(key));
  return 1;
}

template <bool Template>
int GetFloatAttribute(lua_State* L) {
  const char* name = Template ? "GetFloatTemplateAttribute" : "GetFloatObjectAttribute";
  CArgs(L, name).Self(ConstObjectTag(L)).Check(2, LUA_TSTRING, 0).Done(3);
  const CBaseObject* self = Self(L, name);
  const char* key = tolua_getstring(L, 2, nullptr);
  tolua_pushnumber(L, Template ? self->GetFloatTemplateAttribute(key) : self->GetFloatObjectAttribute(key));
  return 1;
}

template <bool Template>
int SetAttribute(lua_State* L) {
  const char* name = Template ? "SetTemplateAttribute" : "SetObjectAttribute";
  CArgs(L, name).Self(ObjectTag(L)).Check(2, LUA_TSTRING, 0).Check(3, LUA_TSTRING, 0).Done(4);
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
  CArgs(L, "GetVectorObjectAttribute").Self(ConstObjectTag(L)).Check(2, LUA_TSTRING, 0).Done(3);
  const Vector& value =
      Self(L, "GetVectorObjectAttribute")->GetVectorObjectAttribute(tolua_getstring(L, 2, nullptr));
  tolua_pushusertype(L, const_cast<Vector*>(&value), tolua_tag(L, "const Vector"));
  return 1;
}

// Teleport (object): to the object's global matrix (a flag adds its quarter turn); nil is the
// engine's logged refusal.
int Teleport(lua_State* L) {
  CArgs(L, "Teleport").Self(ObjectTag(L)).Check(2, ObjectTag(L), 0).Done(3);
  Self(L, "Teleport")->Teleport(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
  return 0;
}

// SetPosition (x, y, z): the local position, always stored and the location updated.
int SetPosition(lua_State* L) {
  CArgs(L, "SetPosition")
      .Self(ObjectTag(L))
      .Check(2, LUA_TNUMBER, 0)
      .Check(3, LUA_TNUMBER, 0)
      .Check(4, LUA_TNUMBER, 0)
      .Done(5);
  Self(L, "SetPosition")
      ->SetPosition(static_cast<float>(tolua_getnumber(L, 2, 0)),
                    static_cast<float>(tolua_getnumber(L, 3, 0)),
                    static_cast<float>(tolua_getnumber(L, 4, 0)));
  return 0;
}

int HasParent(lua_State* L) {
  CArgs(L, "HasParent").Self(ConstObjectTag(L)).Check(2, ConstObjectTag(L), 0).Done(3);
  const CBaseObject* other = Required<CBaseObject>(L, 2, "HasParent");
  tolua_pushbool(L, Self(L, "HasParent")->HasParent(other));
  return 1;
}

int GetTopParent(lua_State* L) {
  CArgs(L, "GetTopParent").Self(ObjectTag(L)).Done(2);
  PushTyped(L, Self(L, "GetTopParent")->GetTopParent());
  return 1;
}

int FindChildByClass(lua_State* L) {
  CArgs(L, "FindChildByClass").Self(ConstObjectTag(L)).Check(2, LUA_TSTRING, 1).Done(3);
  PushTyped(L, Self(L, "FindChildByClass")->FindChildByClass(tolua_getstring(L, 2, nullptr)));
  return 1;
}

int FindNearestChildByClass(lua_State* L) {
  CArgs(L, "FindNearestChildByClass")
      .Self(ConstObjectTag(L))
      .Check(2, VectorArgTag(L), 0)
      .Check(3, LUA_TSTRING, 1)
      .Done(4);
  const CVector3* point = Required<CVector3>(L, 2, "FindNearestChildByClass");
  PushTyped(
      L, Self(L, "FindNearestChildByClass")->FindNearestChildByClass(*point, tolua_getstring(L, 3, nullptr)));
  return 1;
}

int GetGlobalDirVector(lua_State* L) {
  CArgs(L, "GetGlobalDirVector").Self(ConstObjectTag(L)).Done(2);
  PushVector(L, Self(L, "GetGlobalDirVector")->GetGlobalDirVector());
  return 1;
}

int GetGlobalLeftVector(lua_State* L) {
  CArgs(L, "GetGlobalLeftVector").Self(ConstObjectTag(L)).Done(2);
  PushVector(L, Self(L, "GetGlobalLeftVector")->GetGlobalLeftVector());
  return 1;
}

int GetRelativeAngle(lua_State* L) {
  CArgs(L, "GetRelativeAngle").Self(ConstObjectTag(L)).Check(2, VectorArgTag(L), 0).Done(3);
  const CVector3* point = Required<CVector3>(L, 2, "GetRelativeAngle");
  tolua_pushnumber(L, Self(L, "GetRelativeAngle")->GetRelativeAngle(*point));
  return 1;
}

// Get2ndObjectPosition (object, front width) and Get2ndObjectPositionV (point, front width) -> the
// position code and the relative angle.
template <bool Point>
int Get2ndObjectPosition(lua_State* L) {
  const char* name = Point ? "Get2ndObjectPositionV" : "Get2ndObjectPosition";
  CArgs(L, name)
      .Self(ConstObjectTag(L))
      .Check(2, Point ? VectorArgTag(L) : ConstObjectTag(L), 0)
      .Check(3, LUA_TNUMBER, 0)
      .Done(4);
  const CBaseObject* self = Self(L, name);
  const float width = static_cast<float>(tolua_getnumber(L, 3, 0));
  float angle = 0.0f;
  int32_t code = 0;
  if (Point) {
    code = self->Get2ndObjectPosition(*Required<CVector3>(L, 2, name), width, &angle);
  } else {
    code = self->Get2ndObjectPosition(Required<CBaseObject>(L, 2, name), width, &angle);
  }
  tolua_pushnumber(L, code);
  tolua_pushnumber(L, angle);
  return 2;
}

int IsPositionValid(lua_State* L) {
  CArgs(L, "IsPositionValid")
      .Self(ConstObjectTag(L))
      .Check(2, LUA_TNUMBER, 0)
      .Check(3, LUA_TNUMBER, 0)
      .Done(4);
  tolua_pushbool(L, CBaseObject::IsPositionValid(static_cast<int32_t>(tolua_getnumber(L, 2, 0)),
                                                 static_cast<int32_t>(tolua_getnumber(L, 3, 0))));
  return 1;
}

int SetDebugString(lua_State* L) {
  CArgs(L, "SetDebugString").Self(ObjectTag(L)).Check(2, LUA_TSTRING, 0).Done(3);
  Self(L, "SetDebugString")->SetDebugString(tolua_getstring(L, 2, nullptr));
  return 0;
}

int GetDebugString(lua_State* L) {
  CArgs(L, "GetDebugString").Self(ConstObjectTag(L)).Done(2);
  lua_pushstring(L, Self(L, "GetDebugString")->GetDebugString());
  return 1;
}

// --- CObjectManager -----------------------------------------------------------------------------------

CObjectManager* Manager(lua_State* L, const char* name) {
  return SelfOf<CObjectManager>(L, name);
}

// CreateObject (template file name, parent or nil, position, optional class modifier) -> object or nil.
int CreateObject(lua_State* L) {
  CArgs(L, "CreateObject")
      .Self(ManagerTag(L))
      .Check(2, LUA_TSTRING, 0)
      .Check(3, ObjectTag(L), 0)
      .Check(4, VectorArgTag(L), 0)
      .Check(5, LUA_TSTRING, 1)
      .Done(6);
  CObjectManager* self = Manager(L, "CreateObject");
  const CVector3* position = Required<CVector3>(L, 4, "CreateObject");
  auto* parent = static_cast<CBaseObject*>(tolua_getusertype(L, 3, nullptr));
  PushTyped(L, self->CreateObject(tolua_getstring(L, 2, nullptr), parent, *position,
                                  tolua_getstring(L, 5, nullptr)));
  return 1;
}

int DuplicateObject(lua_State* L) {
  CArgs(L, "DuplicateObject")
      .Self(ManagerTag(L))
      .Check(2, ObjectTag(L), 0)
      .Check(3, VectorArgTag(L), 0)
      .Done(4);
  CObjectManager* self = Manager(L, "DuplicateObject");
  CBaseObject* object = Required<CBaseObject>(L, 2, "DuplicateObject");
  const CVector3* position = Required<CVector3>(L, 3, "DuplicateObject");
  PushTyped(L, self->DuplicateObject(object, *position));
  return 1;
}

// DeleteObject (object or nil).
int DeleteObject(lua_State* L) {
  CArgs(L, "DeleteObject").Self(ManagerTag(L)).Check(2, ObjectTag(L), 0).Done(3);
  Manager(L, "DeleteObject")->DeleteObject(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
  return 0;
}

int Distance(lua_State* L) {
  CArgs(L, "distance")
      .Self(ManagerTag(L))
      .Check(2, ConstObjectTag(L), 0)
      .Check(3, ConstObjectTag(L), 0)
      .Done(4);
  Manager(L, "distance");
  const CBaseObject* a = Required<CBaseObject>(L, 2, "distance");
  const CBaseObject* b = Required<CBaseObject>(L, 3, "distance");
  tolua_pushnumber(L, CObjectManager::distance(a, b));
  return 1;
}

int GetSceneFileName(lua_State* L) {
  CArgs(L, "GetSceneFileName").Self(ManagerTag(L)).Done(2);
  lua_pushstring(L, Manager(L, "GetSceneFileName")->GetSceneFileName());
  return 1;
}

int FindRoomBoxAtPoint(lua_State* L) {
  CArgs(L, "FindRoomBoxAtPoint")
      .Self(ManagerTag(L))
      .Check(2, VectorArgTag(L), 0)
      .Check(3, TOLUA_TBOOL, 1)
      .Done(4);
  CObjectManager* self = Manager(L, "FindRoomBoxAtPoint");
  const CVector3* point = Required<CVector3>(L, 2, "FindRoomBoxAtPoint");
  PushTyped(L, self->FindRoomBoxAtPoint(*point, tolua_getbool(L, 3, false)));
  return 1;
}

int SetLuaReturnFlag(lua_State* L) {
  CArgs(L, "SetLuaReturnFlag").Self(ManagerTag(L)).Check(2, TOLUA_TBOOL, 0).Done(3);
  Manager(L, "SetLuaReturnFlag")->SetLuaReturnFlag(tolua_getbool(L, 2, false));
  return 0;
}

// --- sounds ------------------------------------------------------------------------------------------

// PlayWave (name, looping false, volume 1, pitch randomisation 0) -> play id: "<name>.wav" at the object.
int PlayWave(lua_State* L) {
  CArgs(L, "PlayWave")
      .Self(ObjectTag(L))
      .Check(2, LUA_TSTRING, 0)
      .Check(3, TOLUA_TBOOL, 1)
      .Check(4, LUA_TNUMBER, 1)
      .Check(5, LUA_TNUMBER, 1)
      .Done(6);
  const int id = Self(L, "PlayWave")
                     ->PlayWave(tolua_getstring(L, 2, nullptr), tolua_getbool(L, 3, false),
                                static_cast<float>(tolua_getnumber(L, 4, 1)),
                                static_cast<float>(tolua_getnumber(L, 5, 0)));
  lua_pushnumber(L, id);
  return 1;
}

// StopWaves (play id -1): that wave of the object, every one for a negative id.
int StopWaves(lua_State* L) {
  CArgs(L, "StopWaves").Self(ObjectTag(L)).Check(2, LUA_TNUMBER, 1).Done(3);
  Self(L, "StopWaves")->StopWaves(static_cast<int>(tolua_getnumber(L, 2, -1)));
  return 0;
}

// SetSoundRange (range, unused): the range of the object's sound stub, made on first use.
int SetSoundRange(lua_State* L) {
  CArgs(L, "SetSoundRange").Self(ObjectTag(L)).Check(2, LUA_TNUMBER, 0).Check(3, LUA_TNUMBER, 0).Done(4);
  Self(L, "SetSoundRange")
      ->SetSoundRange(static_cast<float>(tolua_getnumber(L, 2, 0)),
                      static_cast<float>(tolua_getnumber(L, 3, 0)));
  return 0;
}

// --- CMeshObject --------------------------------------------------------------------------------------

// ActivateAnimation (name, flags 2, end method nil, start time nil, time scale 1, start offset 0, blend
// time -1) -> the started length in seconds times the time scale; 0 for a name the mesh lacks. The flags
// are the animation flags (1 looped); a missing start time is now by the game clock.
int ActivateAnimation(lua_State* L) {
  CArgs(L, "ActivateAnimation")
      .Self(tolua_tag(L, "CMeshObject"))
      .Check(2, LUA_TSTRING, 0)
      .Check(3, LUA_TNUMBER, 1)
      .Check(4, LUA_TSTRING, 1)
      .Check(5, tolua_tag(L, "CGameTime"), 1)
      .Check(6, LUA_TNUMBER, 1)
      .Check(7, LUA_TNUMBER, 1)
      .Check(8, LUA_TNUMBER, 1)
      .Done(9);
  // Objects reach scripts as base-object pointers; a script class may name any object, so the object
  // itself must be a mesh.
  CBaseObject* object = SelfOf<CBaseObject>(L, "ActivateAnimation");
  if (!object->IsMesh()) RaiseInvalidSelf(L, "ActivateAnimation");
  CMeshObject* self = static_cast<CMeshObject*>(object);
  const CGameTime* start = static_cast<const CGameTime*>(tolua_getusertype(L, 5, nullptr));
  const float length = self->ActivateAnimation(
      tolua_getstring(L, 2, nullptr), static_cast<int32_t>(tolua_getnumber(L, 3, 2)),
      tolua_getstring(L, 4, nullptr), start, static_cast<float>(tolua_getnumber(L, 6, 1)),
      static_cast<float>(tolua_getnumber(L, 7, 0)), static_cast<float>(tolua_getnumber(L, 8, -1)));
  lua_pushnumber(L, length);
  return 1;
}

}  // namespace

void OpenObjectCommandBindings(lua_State* L) {
  const struct {
    const char* name;
    lua_CFunction function;
  } objectCommands[] = {
      {"SendEvent", SendEvent},
      {"TotalDisable", TotalDisable},
      {"GenerateNoiseV", GenerateNoiseV},
      {"RunScriptForEachCharacterInRange", RunScriptForEachCharacterInRange},
      {"TestClass", TestClass},
      {"ModifyClass", ModifyClass},
      {"ResetClass", ResetClass},
      {"IsUnique", IsUnique},
      {"GetLuaClassName", GetLuaClassName},
      {"IsUsable", IsUsable},
      {"SetUsabilityFlag", SetUsabilityFlag},
      {"GetStringTemplateAttribute", GetStringAttribute<true>},
      {"GetFloatTemplateAttribute", GetFloatAttribute<true>},
      {"SetTemplateAttribute", SetAttribute<true>},
      {"GetStringObjectAttribute", GetStringAttribute<false>},
      {"GetFloatObjectAttribute", GetFloatAttribute<false>},
      {"GetVectorObjectAttribute", GetVectorObjectAttribute},
      {"SetObjectAttribute", SetAttribute<false>},
      {"Teleport", Teleport},
      {"SetPosition", SetPosition},
      {"HasParent", HasParent},
      {"GetTopParent", GetTopParent},
      {"FindChildByClass", FindChildByClass},
      {"FindNearestChildByClass", FindNearestChildByClass},
      {"GetGlobalDirVector", GetGlobalDirVector},
      {"GetGlobalLeftVector", GetGlobalLeftVector},
      {"GetRelativeAngle", GetRelativeAngle},
      {"Get2ndObjectPosition", Get2ndObjectPosition<false>},
      {"Get2ndObjectPositionV", Get2ndObjectPosition<true>},
      {"IsPositionValid", IsPositionValid},
      {"SetDebugString", SetDebugString},
      {"GetDebugString", GetDebugString},
      {"PlayWave", PlayWave},
      {"StopWaves", StopWaves},
      {"SetSoundRange", SetSoundRange},
  };
  for (const auto& command : objectCommands) tolua_function(L, "CBaseObject", command.name, command.function);
  tolua_function(L, "CMeshObject", "ActivateAnimation", ActivateAnimation);
  const struct {
    const char* name;
    lua_CFunction function;
  } managerCommands[] = {
      {"CreateObject", CreateObject},         {"DuplicateObject", DuplicateObject},
      {"DeleteObject", DeleteObject},         {"distance", Distance},
      {"GetSceneFileName", GetSceneFileName}, {"FindRoomBoxAtPoint", FindRoomBoxAtPoint},
      {"SetLuaReturnFlag", SetLuaReturnFlag},
  };
  for (const auto& command : managerCommands)
    tolua_function(L, "CObjectManager", command.name, command.function);
}
