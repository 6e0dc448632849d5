// The path and flag classes for scripts: the flag chain, numbering and lengths of a path. Objects come
// back typed by their script class, nil when absent.

#include <cstdint>
#include <cstdio>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"
#include "scene/PathObject.h"
#include "script/LuaObjects.h"

namespace {

bool IsPath(lua_State* L, int index) {
  return tolua_istype(L, index, tolua_tag(L, "CPathObject"), 0) != 0;
}

bool IsFlag(lua_State* L, int index) {
  return tolua_istype(L, index, tolua_tag(L, "CFlagObject"), 0) != 0;
}

// The binding error of a call with wrong arguments, naming the operation.
[[noreturn]] void WrongArguments(lua_State* L, const char* name) {
  char message[128];
  std::snprintf(message, sizeof message, "#ferror in function '%s'.", name);
  tolua_error(L, message);
}

int GetFirstFlag(lua_State* L) {
  if (!IsPath(L, 1) || !tolua_isnoobj(L, 2)) WrongArguments(L, "GetFirstFlag");
  PushScriptObject(L, SelfOf<CPathObject>(L, "GetFirstFlag")->GetFirstFlag());
  return 1;
}

int GetLastFlag(lua_State* L) {
  if (!IsPath(L, 1) || !tolua_isnoobj(L, 2)) WrongArguments(L, "GetLastFlag");
  PushScriptObject(L, SelfOf<CPathObject>(L, "GetLastFlag")->GetLastFlag());
  return 1;
}

int GetFlagsCount(lua_State* L) {
  if (!IsPath(L, 1) || !tolua_isnoobj(L, 2)) WrongArguments(L, "GetFlagsCount");
  lua_pushnumber(L, SelfOf<CPathObject>(L, "GetFlagsCount")->GetFlagsCount());
  return 1;
}

int CountFlags(lua_State* L) {
  if (!IsPath(L, 1) || !tolua_isnoobj(L, 2)) WrongArguments(L, "CountFlags");
  SelfOf<CPathObject>(L, "CountFlags")->CountFlags();
  return 0;
}

int GetPathLength(lua_State* L) {
  if (!IsPath(L, 1) || !tolua_isnoobj(L, 2)) WrongArguments(L, "GetPathLength");
  lua_pushnumber(L, SelfOf<CPathObject>(L, "GetPathLength")->GetPathLength());
  return 1;
}

int CompareFlagsNumbers(lua_State* L) {
  if (!IsPath(L, 1) || !IsFlag(L, 2) || !IsFlag(L, 3) || !tolua_isnoobj(L, 4))
    WrongArguments(L, "CompareFlagsNumbers");
  CPathObject* self = SelfOf<CPathObject>(L, "CompareFlagsNumbers");
  lua_pushnumber(L, self->CompareFlagsNumbers(static_cast<CFlagObject*>(tolua_getusertype(L, 2, nullptr)),
                                              static_cast<CFlagObject*>(tolua_getusertype(L, 3, nullptr))));
  return 1;
}

template <CFlagObject* (CFlagObject::*Method)() const>
int FlagNeighbour(lua_State* L, const char* name) {
  if (!IsFlag(L, 1) || !tolua_isnoobj(L, 2)) WrongArguments(L, name);
  PushScriptObject(L, (SelfOf<CFlagObject>(L, name)->*Method)());
  return 1;
}

int GetNextFlag(lua_State* L) {
  return FlagNeighbour<&CFlagObject::GetNextFlag>(L, "GetNextFlag");
}

int GetPrevFlag(lua_State* L) {
  return FlagNeighbour<&CFlagObject::GetPrevFlag>(L, "GetPrevFlag");
}

int GetMyPath(lua_State* L) {
  if (!IsFlag(L, 1) || !tolua_isnoobj(L, 2)) WrongArguments(L, "GetMyPath");
  PushScriptObject(L, SelfOf<CFlagObject>(L, "GetMyPath")->GetMyPath());
  return 1;
}

int GetNumberOnPath(lua_State* L) {
  if (!IsFlag(L, 1) || !tolua_isnoobj(L, 2)) WrongArguments(L, "GetNumberOnPath");
  lua_pushnumber(L, SelfOf<CFlagObject>(L, "GetNumberOnPath")->GetNumberOnPath());
  return 1;
}

int GetDistanceToNextFlag(lua_State* L) {
  if (!IsFlag(L, 1) || !tolua_isnoobj(L, 2)) WrongArguments(L, "GetDistanceToNextFlag");
  lua_pushnumber(L, SelfOf<CFlagObject>(L, "GetDistanceToNextFlag")->GetDistanceToNextFlag());
  return 1;
}

}  // namespace

void OpenPathScriptBindings(lua_State* L) {
  tolua_usertype(L, "CPathObject");
  tolua_usertype(L, "CFlagObject");
  tolua_cclass(L, "CPathObject", "CBaseObject");
  tolua_cclass(L, "CFlagObject", "CBaseObject");
  tolua_function(L, "CPathObject", "GetFirstFlag", GetFirstFlag);
  tolua_function(L, "CPathObject", "GetLastFlag", GetLastFlag);
  tolua_function(L, "CPathObject", "GetFlagsCount", GetFlagsCount);
  tolua_function(L, "CPathObject", "CountFlags", CountFlags);
  tolua_function(L, "CPathObject", "GetPathLength", GetPathLength);
  tolua_function(L, "CPathObject", "CompareFlagsNumbers", CompareFlagsNumbers);
  tolua_function(L, "CFlagObject", "GetNextFlag", GetNextFlag);
  tolua_function(L, "CFlagObject", "GetPrevFlag", GetPrevFlag);
  tolua_function(L, "CFlagObject", "GetMyPath", GetMyPath);
  tolua_function(L, "CFlagObject", "GetNumberOnPath", GetNumberOnPath);
  tolua_function(L, "CFlagObject", "GetDistanceToNextFlag", GetDistanceToNextFlag);
}
