// The scene loader's script interface (global gSceneLoader): NewGame, LoadGame, SaveGame and
// SwitchLevel. Requests are recorded; the frame update performs them at its fixed point.

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"
#include "scene/loader/SceneLoader.h"
#include "script/LuaSystem.h"

namespace {

int LoaderTag(lua_State* L) {
  return tolua_tag(L, "CSceneLoader");
}

// CSceneLoader:LoadGame (optional slot name) -> whether the load was requested.
int LoadGame(lua_State* L) {
  if (!tolua_istype(L, 1, LoaderTag(L), 0) || !tolua_istype(L, 2, LUA_TSTRING, 1) || !tolua_isnoobj(L, 3))
    tolua_error(L, "#ferror in function 'LoadGame'.");
  tolua_pushbool(L, SelfOf<CSceneLoader>(L, "LoadGame")->LoadGame(tolua_getstring(L, 2, "")));
  return 1;
}

// CSceneLoader:SaveGame (optional slot name) -> whether the save succeeded; scripts never quicksave.
int SaveGame(lua_State* L) {
  if (!tolua_istype(L, 1, LoaderTag(L), 0) || !tolua_istype(L, 2, LUA_TSTRING, 1) || !tolua_isnoobj(L, 3))
    tolua_error(L, "#ferror in function 'SaveGame'.");
  tolua_pushbool(L, SelfOf<CSceneLoader>(L, "SaveGame")->SaveGame(tolua_getstring(L, 2, ""), false));
  return 1;
}

// CSceneLoader:SwitchLevel (scene, optional destination, optional new game, optional clear saves).
int SwitchLevel(lua_State* L) {
  if (!tolua_istype(L, 1, LoaderTag(L), 0) || !tolua_istype(L, 2, LUA_TSTRING, 0) ||
      !tolua_istype(L, 3, LUA_TSTRING, 1) || !tolua_istype(L, 4, TOLUA_TBOOL, 1) ||
      !tolua_istype(L, 5, TOLUA_TBOOL, 1) || !tolua_isnoobj(L, 6))
    tolua_error(L, "#ferror in function 'SwitchLevel'.");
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
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) tolua_error(L, "#vinvalid type in variable assignment.");
  SelfOf<CSceneLoader>(L, "NewGame")->NewGame = static_cast<int32_t>(tolua_getnumber(L, 2, 0));
  return 0;
}

int GetSceneLoader(lua_State* L) {
  tolua_pushusertype(L, &gSceneLoader, LoaderTag(L));
  return 1;
}

}  // namespace

void OpenSceneLoaderBindings(lua_State* L) {
  tolua_usertype(L, "CSceneLoader");
  tolua_cclass(L, "CSceneLoader", "");
  tolua_function(L, "CSceneLoader", "LoadGame", LoadGame);
  tolua_function(L, "CSceneLoader", "SaveGame", SaveGame);
  tolua_function(L, "CSceneLoader", "SwitchLevel", SwitchLevel);
  tolua_tablevar(L, "CSceneLoader", "NewGame", GetNewGame, SetNewGame);
  tolua_globalvar(L, "gSceneLoader", GetSceneLoader, nullptr);
}
