// The scene-object bindings the script system itself relies on: GetTemplateName and the global
// gObjectManager with FindObjectByID (through which the statement form of a call by name finds its
// object).

#include "bindings/BindingSupport.h"
#include "bindings/ObjectsPackage.h"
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

// Scripts reach only the one manager, so a write of a manager changes nothing; another type is refused.
int SetObjectManager(lua_State* L) {
  return AssignStaticObject(L, kManager);
}

}  // namespace

void OpenTemplateNameBinding(lua_State* L) {
  tolua_function(L, kObject, "GetTemplateName", GetTemplateName);
}

void objects_package::OpenObjectManager(lua_State* L) {
  tolua_function(L, kManager, "FindObjectByID", FindObjectByID);
  objects_package::OpenObjectManagerCommands(L);
  objects_package::OpenObjectManagerQueries(L);
  tolua_globalvar(L, "gObjectManager", GetObjectManager, SetObjectManager);
}
