// The script system's own bindings: the math package first (its value types are what the script
// system and its callers push to scripts), then the global gLua with its four methods and the game time
// type with the deletion of its collected copies.

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"
#include "core/time/GameTime.h"
#include "script/LuaSystem.h"

namespace {

using namespace bind;

constexpr const char* kSystem = "CLuaSystem";

// PlayFile (self, name, optional mode defaulting to 1).
int PlayFile(lua_State* L) {
  if (!Args(L, 1, {kSystem, "string", Opt("number")})) FunctionError(L, "PlayFile");
  CLuaSystem* self = SelfOf<CLuaSystem>(L, "PlayFile");
  const char* name = tolua_getstring(L, 2, nullptr);
  const int mode = Int(L, 3, 1);
  self->PlayFile(name, mode);
  return 0;
}

int RegisterClass(lua_State* L) {
  if (!Args(L, 1, {kSystem, "string", "string"})) FunctionError(L, "RegisterClass");
  CLuaSystem* self = SelfOf<CLuaSystem>(L, "RegisterClass");
  const char* name = tolua_getstring(L, 2, nullptr);
  const char* base = tolua_getstring(L, 3, nullptr);
  self->RegisterClass(name, base);
  return 0;
}

int CallGC(lua_State* L) {
  if (!Args(L, 1, {kSystem})) FunctionError(L, "CallGC");
  CLuaSystem* self = SelfOf<CLuaSystem>(L, "CallGC");
  tolua_pushnumber(L, self->CallGC());
  return 1;
}

int EnableDebugHooks(lua_State* L) {
  if (!Args(L, 1, {kSystem, "bool"})) FunctionError(L, "EnableDebugHooks");
  CLuaSystem* self = SelfOf<CLuaSystem>(L, "EnableDebugHooks");
  self->EnableDebugHooks(tolua_getbool(L, 2, false));
  return 0;
}

int GetLua(lua_State* L) {
  tolua_pushusertype(L, &gLua, tolua_tag(L, kSystem));
  return 1;
}

template <typename T>
void ValueType(lua_State* L, const char* name) {
  tolua_usertype(L, name);
  tolua_cclass(L, name, "");
  tolua_function(L, name, "tolua_raw_delete", RawDelete<T>);
}

}  // namespace

void OpenScriptSystemPackage(lua_State* L) {
  OpenMathScriptPackage(L);
  ValueType<CGameTime>(L, "CGameTime");
  tolua_usertype(L, "CLuaElement");
  tolua_cclass(L, "CLuaElement", "");

  tolua_usertype(L, "CLuaSystem");
  tolua_cclass(L, "CLuaSystem", "");
  tolua_function(L, "CLuaSystem", "PlayFile", PlayFile);
  tolua_function(L, "CLuaSystem", "RegisterClass", RegisterClass);
  tolua_function(L, "CLuaSystem", "CallGC", CallGC);
  tolua_function(L, "CLuaSystem", "EnableDebugHooks", EnableDebugHooks);
  tolua_globalvar(L, "gLua", GetLua, nullptr);
}
