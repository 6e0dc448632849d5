// The scene loader's script interface (global gSceneLoader): Mode, NewGame, LoadGame, SaveGame and
// SwitchLevel. Requests are recorded; the frame update performs them at its fixed point.
//
// Safe forms: a save name from a script names a slot folder only when it is a plain slot name (the
// loader refuses anything else, logged, before any change: no name ever reaches outside the savegame
// slots, and SaveGame("") is refused); LoadGame("") only requests the reload of the current level, no
// folder is copied. Assigning gSceneLoader copies nothing (scripts reach only the engine's loader, and
// a copy onto itself would empty its lists before reading them back).

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "scene/loader/SceneLoader.h"
#include "script/LuaSystem.h"

namespace {

using namespace bind;

constexpr char kLoader[] = "CSceneLoader";

CSceneLoader& Loader(lua_State* L, const char* variable) {
  auto* self = static_cast<CSceneLoader*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, variable);
  return *self;
}

// CSceneLoader:LoadGame (slot name "") -> whether the load was requested; a refusal is logged by the
// loader.
int LoadGame(lua_State* L) {
  if (!Args(L, 1, {kLoader, Opt("string")})) FunctionError(L, "LoadGame");
  const char* slot = tolua_getstring(L, 2, "");
  tolua_pushbool(L, SelfOf<CSceneLoader>(L, "LoadGame")->LoadGame(slot ? slot : ""));
  return 1;
}

// CSceneLoader:SaveGame (slot name "") -> whether the save succeeded; always a normal save, never a
// quicksave.
int SaveGame(lua_State* L) {
  if (!Args(L, 1, {kLoader, Opt("string")})) FunctionError(L, "SaveGame");
  const char* slot = tolua_getstring(L, 2, "");
  tolua_pushbool(L, SelfOf<CSceneLoader>(L, "SaveGame")->SaveGame(slot ? slot : "", false));
  return 1;
}

// CSceneLoader:SwitchLevel (scene, destination "", new game false, clear saves false); ignored while a
// change is pending.
int SwitchLevel(lua_State* L) {
  if (!Args(L, 1, {kLoader, "string", Opt("string"), Opt("bool"), Opt("bool")}))
    FunctionError(L, "SwitchLevel");
  CSceneLoader* self = SelfOf<CSceneLoader>(L, "SwitchLevel");
  const char* scene = tolua_getstring(L, 2, nullptr);
  const char* destination = tolua_getstring(L, 3, "");
  if (scene)
    self->SwitchLevel(scene, destination ? destination : "", tolua_getbool(L, 4, false),
                      tolua_getbool(L, 5, false));
  return 0;
}

int GetMode(lua_State* L) {
  lua_pushnumber(L, Loader(L, "Mode").GetMode());
  return 1;
}

int GetNewGame(lua_State* L) {
  tolua_pushbool(L, Loader(L, "NewGame").NewGame != 0);
  return 1;
}

int GetSceneLoader(lua_State* L) {
  tolua_pushusertype(L, &gSceneLoader, tolua_tag(L, kLoader));
  return 1;
}

}  // namespace

void game_package::OpenSceneLoader(lua_State* L) {
  tolua_cclass(L, kLoader, "");
  tolua_tablevar(L, kLoader, "Mode", GetMode, nullptr);
  tolua_tablevar(L, kLoader, "NewGame", GetNewGame, nullptr);
  tolua_function(L, kLoader, "LoadGame", LoadGame);
  tolua_function(L, kLoader, "SaveGame", SaveGame);
  tolua_function(L, kLoader, "SwitchLevel", SwitchLevel);
  tolua_globalvar(L, "gSceneLoader", GetSceneLoader, SetStaticObject<kLoader>);
}
