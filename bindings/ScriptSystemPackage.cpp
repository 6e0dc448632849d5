// The script system's own bindings: the math package (its value types are what the script system and
// its callers push to scripts) and the class CLuaElement, whose members the interface package adds.

#include "bindings/ScriptPackages.h"
#include "platform/tolua/ToLua.h"

void OpenScriptSystemPackage(lua_State* L) {
  OpenMathScriptPackage(L);
  tolua_usertype(L, "CLuaElement");
  tolua_cclass(L, "CLuaElement", "");
}
