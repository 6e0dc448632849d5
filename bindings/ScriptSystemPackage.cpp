// The script system's own bindings: the math package first (its value types are what the script
// system and its callers push to scripts), then the game time, the global timer and the script system
// itself with gLua.

#include <initializer_list>

#include "bindings/GamePackage.h"
#include "bindings/ScriptPackages.h"
#include "platform/tolua/ToLua.h"

void OpenScriptSystemPackage(lua_State* L) {
  OpenMathScriptPackage(L);
  for (const char* type : {"CLuaSystem", "CGameTime", "CGlobalTimer", "CLuaElement"}) tolua_usertype(L, type);
  game_package::OpenLuaSystem(L);
  game_package::OpenGameTime(L);
  game_package::OpenGlobalTimer(L);
  tolua_cclass(L, "CLuaElement", "");
}
