// The Editor module of the editor start-up mode: message boxes and the editor's script commands.

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"
#include "platform/window/MessageBox.h"

namespace {

struct CConstant {
  const char* name;
  int value;
};

constexpr CConstant kConstants[] = {
    {"MB_OK", 0},          {"MB_OKCANCEL", 1}, {"MB_RETRYCANCEL", 5}, {"MB_YESNO", 4},
    {"MB_YESNOCANCEL", 3}, {"IDABORT", 3},     {"IDCANCEL", 2},       {"IDIGNORE", 5},
    {"IDNO", 7},           {"IDOK", 1},        {"IDRETRY", 4},        {"IDYES", 6},
};

// MessageBox (text, optional caption, optional box type defaulting to 1) -> the button pressed.
int MessageBox(lua_State* L) {
  if (!tolua_istype(L, 1, LUA_TSTRING, 0) || !tolua_istype(L, 2, LUA_TSTRING, 1) ||
      !tolua_istype(L, 3, LUA_TNUMBER, 1) || !tolua_isnoobj(L, 4))
    tolua_error(L, "#ferror in function 'MessageBox'.");
  const char* text = tolua_getstring(L, 1, nullptr);
  const char* caption = tolua_getstring(L, 2, "Quillmere Editor Script");
  const int type = static_cast<int>(tolua_getnumber(L, 3, 1));
  tolua_pushnumber(
      L, platform::ShowMessageBox(text ? text : "", caption ? caption : "", static_cast<uint32_t>(type)));
  return 1;
}

// Editor commands that do nothing in this program; their arguments are still checked.
int RedrawAllViewports(lua_State* L) {
  if (!tolua_isnoobj(L, 1)) tolua_error(L, "#ferror in function 'RedrawAllViewports'.");
  return 0;
}

int Debug(lua_State* L) {
  if (!tolua_istype(L, 1, LUA_TSTRING, 1) || !tolua_isnoobj(L, 2))
    tolua_error(L, "#ferror in function 'Debug'.");
  return 0;
}

int ObjectProperties(lua_State* L) {
  if (!tolua_istype(L, 1, tolua_tag(L, "CBaseObject"), 0) || !tolua_isnoobj(L, 2))
    tolua_error(L, "#ferror in function 'ObjectProperties'.");
  return 0;
}

int Properties(lua_State* L) {
  if (!tolua_istype(L, 1, LUA_TSTRING, 0) || !tolua_isnoobj(L, 2))
    tolua_error(L, "#ferror in function 'Properties'.");
  return 0;
}

}  // namespace

void OpenEditorScriptModule(lua_State* L) {
  tolua_open(L);
  tolua_usertype(L, "CBaseObject");
  tolua_module(L, "Editor");
  for (const CConstant& constant : kConstants) tolua_constant(L, "Editor", constant.name, constant.value);
  tolua_function(L, "Editor", "MessageBox", MessageBox);
  tolua_function(L, "Editor", "RedrawAllViewports", RedrawAllViewports);
  tolua_function(L, "Editor", "Debug", Debug);
  tolua_function(L, "Editor", "ObjectProperties", ObjectProperties);
  tolua_function(L, "Editor", "Properties", Properties);
}

void CloseEditorScriptModule(lua_State* L) {
  lua_pushnil(L);
  lua_setglobal(L, "Editor");
}
