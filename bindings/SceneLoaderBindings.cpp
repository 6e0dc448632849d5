// The scene loader's script interface (global gSceneLoader): NewGame, LoadGame, SaveGame and
// SwitchLevel. Requests are recorded; the frame update performs them at its fixed point.

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "scene/loader/SceneLoader.h"
#include "script/LuaSystem.h"

namespace {

using namespace bind;

constexpr const char* kLoader = "CSceneLoader";

// CSceneLoader:LoadGame (optional slot name) -> whether the load was requested.
int LoadGame(lua_State* L) {
  if (!Args(L, 1, {kLoader, Opt("string")})) FunctionError(L, "LoadGame");
  tolua_pushbool(L, SelfOf<CSceneLoader>(L, "LoadGame")->LoadGame(tolua_getstring(L, 2, "")));
  return 1;
}

// CSceneLoader:SaveGame (optional slot name) -> whether the save succeeded; scripts never quicksave.
int SaveGame(lua_State* L) {
  if (!Args(L, 1, {kLoader, Opt("string")})) FunctionError(L, "SaveGame");
  tolua_pushbool(L, SelfOf<CSceneLoader>(L, "SaveGame")->SaveGame(tolua_getstring(L, 2, ""), false));
  return 1;
}

// CSceneLoader:SwitchLevel (scene, optional destination, optional new game, optional clear saves).
int SwitchLevel(lua_State* L) {
  if (!Args(L, 1, {kLoader, "string", Opt("string"), Opt("bool"), Opt("bool")}))
    FunctionError(L, "SwitchLevel");
  SelfOf<CSceneLoader>(L, "SwitchLevel")
      ->SwitchLevel(tolua_getstring(L, 2, ""), tolua_getstring(L, 3, ""), tolua_getbool(L, 4, false),
                    tolua_getbool(L, 5, false));
  return 0;
}

int GetNewGame(lua_State* L) {
  tolua_pushnumber(L, SelfOf<CSceneLoader>(L, "NewGame")->NewGame);
  return 1;
}

int SetNewGame(lua_State* L) {
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) InvalidAssignment(L);
  SelfOf<CSceneLoader>(L, "NewGame")->NewGame = Int(L, 2);
  return 0;
}

int GetSceneLoader(lua_State* L) {
  tolua_pushusertype(L, &gSceneLoader, tolua_tag(L, kLoader));
  return 1;
}

}  // namespace

void game_package::OpenSceneLoader(lua_State* L) {
  tolua_cclass(L, "CSceneLoader", "");
  tolua_function(L, "CSceneLoader", "LoadGame", LoadGame);
  tolua_function(L, "CSceneLoader", "SaveGame", SaveGame);
  tolua_function(L, "CSceneLoader", "SwitchLevel", SwitchLevel);
  tolua_tablevar(L, "CSceneLoader", "NewGame", GetNewGame, SetNewGame);
  tolua_globalvar(L, "gSceneLoader", GetSceneLoader, nullptr);
}
