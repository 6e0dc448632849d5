// The scene-object bindings the script system itself relies on: the objects' Name (by which saved
// globals recognise and write engine objects), GetTemplateName, the timed calls AddTimerCall and
// DeleteTimerCalls, EnableLUAGameUpdateCallback, and the global gObjectManager with FindObjectByID (through
// which the statement form of a call by name finds its object).

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"
#include "game/Game.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "script/LuaSystem.h"
#include "script/TickScheduler.h"

namespace {

using namespace bind;

constexpr const char* kObject = "CBaseObject";
constexpr const char* kManager = "CObjectManager";

// CBaseObject.Name (read only).
int GetName(lua_State* L) {
  const CBaseObject* self = SelfOf<CBaseObject>(L, "Name");
  lua_pushstring(L, self->Name);
  return 1;
}

// CBaseObject:GetTemplateName () -> the display name of the object's template ("" without one).
int GetTemplateName(lua_State* L) {
  if (!Args(L, 1, {"const CBaseObject"})) FunctionError(L, "CBaseObject:GetTemplateName");
  const CBaseObject* self = SelfOf<CBaseObject>(L, "CBaseObject:GetTemplateName");
  char name[1024] = {};
  if (const CBaseTemplate* objectTemplate = self->GetTemplate())
    objectTemplate->GetTemplateName(name, sizeof name);
  lua_pushstring(L, name);
  return 1;
}

// CBaseObject:AddTimerCall (method name, delay in seconds, optional repeat flag): due at the frame's game
// time plus the delay, repeating every delay.
int AddTimerCall(lua_State* L) {
  if (!Args(L, 1, {kObject, "string", "number", Opt("bool")})) FunctionError(L, "AddTimerCall");
  SelfOf<CBaseObject>(L, "AddTimerCall")
      ->AddTimerCall(tolua_getstring(L, 2, nullptr), Float(L, 3), tolua_getbool(L, 4, false));
  return 0;
}

// CBaseObject:DeleteTimerCalls (optional method name): every timed call of the object, or those of the name.
int DeleteTimerCalls(lua_State* L) {
  if (!Args(L, 1, {kObject, Opt("string")})) FunctionError(L, "DeleteTimerCalls");
  SelfOf<CBaseObject>(L, "DeleteTimerCalls")->DeleteTimerCalls(tolua_getstring(L, 2, nullptr));
  return 0;
}

// CBaseObject:EnableLUAGameUpdateCallback (flag): whether the frame update calls "GameUpdateCallback".
int EnableLUAGameUpdateCallback(lua_State* L) {
  if (!Args(L, 1, {kObject, "bool"})) FunctionError(L, "EnableLUAGameUpdateCallback");
  SelfOf<CBaseObject>(L, "EnableLUAGameUpdateCallback")
      ->EnableLUAGameUpdateCallback(tolua_getbool(L, 2, false));
  return 0;
}

// CObjectManager:FindObjectByID (id) -> the object typed by its script class, or nil.
int FindObjectByID(lua_State* L) {
  if (!Args(L, 1, {kManager, "number"})) FunctionError(L, "FindObjectByID");
  const CObjectManager* self = SelfOf<CObjectManager>(L, "FindObjectByID");
  PushSceneObject(L, self->FindObjectByID(Int(L, 2)));
  return 1;
}

int GetObjectManager(lua_State* L) {
  tolua_pushusertype(L, gObjectManager, tolua_tag(L, kManager));
  return 1;
}

}  // namespace

void OpenObjectScriptBindings(lua_State* L) {
  tolua_open(L);
  tolua_usertype(L, "CBaseObject");
  tolua_usertype(L, "CObjectManager");
  tolua_cclass(L, "CBaseObject", "");
  tolua_cclass(L, "CObjectManager", "");
  tolua_function(L, "CBaseObject", "GetTemplateName", GetTemplateName);
  tolua_function(L, "CBaseObject", "AddTimerCall", AddTimerCall);
  tolua_function(L, "CBaseObject", "DeleteTimerCalls", DeleteTimerCalls);
  tolua_function(L, "CBaseObject", "EnableLUAGameUpdateCallback", EnableLUAGameUpdateCallback);
  tolua_tablevar(L, "CBaseObject", "Name", GetName, nullptr);
  tolua_function(L, "CObjectManager", "FindObjectByID", FindObjectByID);
  tolua_globalvar(L, "gObjectManager", GetObjectManager, nullptr);
  // The object classes that exist without bindings of their own: scripts reach them as base objects
  // (the engine pushes an object under its class name, and an unknown name would push nothing).
  for (const char* name : {"CScene", "CMeshObject", "CLightObject", "CCameraObject"}) {
    tolua_usertype(L, name);
    tolua_cclass(L, name, "CBaseObject");
  }
  OpenObjectCommandBindings(L);
  OpenPathScriptBindings(L);
}
