// The path and flag classes for scripts: the flag chain, numbering and lengths of a path. Objects come
// back typed by their script class, nil when absent.

#include "bindings/BindingSupport.h"
#include "bindings/ObjectsPackage.h"
#include "scene/PathObject.h"

namespace {

using namespace bind;

constexpr const char* kPath = "CPathObject";
constexpr const char* kFlag = "CFlagObject";

int GetFirstFlag(lua_State* L) {
  if (!Args(L, 1, {kPath})) FunctionError(L, "GetFirstFlag");
  PushSceneObject(L, SelfOf<CPathObject>(L, "GetFirstFlag")->GetFirstFlag());
  return 1;
}

int GetLastFlag(lua_State* L) {
  if (!Args(L, 1, {kPath})) FunctionError(L, "GetLastFlag");
  PushSceneObject(L, SelfOf<CPathObject>(L, "GetLastFlag")->GetLastFlag());
  return 1;
}

int GetFlagsCount(lua_State* L) {
  if (!Args(L, 1, {kPath})) FunctionError(L, "GetFlagsCount");
  lua_pushnumber(L, SelfOf<CPathObject>(L, "GetFlagsCount")->GetFlagsCount());
  return 1;
}

int CountFlags(lua_State* L) {
  if (!Args(L, 1, {kPath})) FunctionError(L, "CountFlags");
  SelfOf<CPathObject>(L, "CountFlags")->CountFlags();
  return 0;
}

int GetPathLength(lua_State* L) {
  if (!Args(L, 1, {kPath})) FunctionError(L, "GetPathLength");
  lua_pushnumber(L, SelfOf<CPathObject>(L, "GetPathLength")->GetPathLength());
  return 1;
}

int CompareFlagsNumbers(lua_State* L) {
  if (!Args(L, 1, {kPath, kFlag, kFlag})) FunctionError(L, "CompareFlagsNumbers");
  CPathObject* self = SelfOf<CPathObject>(L, "CompareFlagsNumbers");
  lua_pushnumber(L, self->CompareFlagsNumbers(static_cast<CFlagObject*>(tolua_getusertype(L, 2, nullptr)),
                                              static_cast<CFlagObject*>(tolua_getusertype(L, 3, nullptr))));
  return 1;
}

template <CFlagObject* (CFlagObject::*Method)() const>
int FlagNeighbour(lua_State* L, const char* name) {
  if (!Args(L, 1, {kFlag})) FunctionError(L, name);
  PushSceneObject(L, (SelfOf<CFlagObject>(L, name)->*Method)());
  return 1;
}

int GetNextFlag(lua_State* L) {
  return FlagNeighbour<&CFlagObject::GetNextFlag>(L, "GetNextFlag");
}

int GetPrevFlag(lua_State* L) {
  return FlagNeighbour<&CFlagObject::GetPrevFlag>(L, "GetPrevFlag");
}

int GetMyPath(lua_State* L) {
  if (!Args(L, 1, {kFlag})) FunctionError(L, "GetMyPath");
  PushSceneObject(L, SelfOf<CFlagObject>(L, "GetMyPath")->GetMyPath());
  return 1;
}

int GetNumberOnPath(lua_State* L) {
  if (!Args(L, 1, {kFlag})) FunctionError(L, "GetNumberOnPath");
  lua_pushnumber(L, SelfOf<CFlagObject>(L, "GetNumberOnPath")->GetNumberOnPath());
  return 1;
}

int GetDistanceToNextFlag(lua_State* L) {
  if (!Args(L, 1, {kFlag})) FunctionError(L, "GetDistanceToNextFlag");
  lua_pushnumber(L, SelfOf<CFlagObject>(L, "GetDistanceToNextFlag")->GetDistanceToNextFlag());
  return 1;
}

}  // namespace

void objects_package::OpenFlag(lua_State* L) {
  tolua_function(L, "CFlagObject", "GetNextFlag", GetNextFlag);
  tolua_function(L, "CFlagObject", "GetPrevFlag", GetPrevFlag);
  tolua_function(L, "CFlagObject", "GetMyPath", GetMyPath);
  tolua_function(L, "CFlagObject", "GetNumberOnPath", GetNumberOnPath);
  tolua_function(L, "CFlagObject", "GetDistanceToNextFlag", GetDistanceToNextFlag);
}

void objects_package::OpenPath(lua_State* L) {
  tolua_function(L, "CPathObject", "GetFirstFlag", GetFirstFlag);
  tolua_function(L, "CPathObject", "GetLastFlag", GetLastFlag);
  tolua_function(L, "CPathObject", "GetFlagsCount", GetFlagsCount);
  tolua_function(L, "CPathObject", "CountFlags", CountFlags);
  tolua_function(L, "CPathObject", "GetPathLength", GetPathLength);
  tolua_function(L, "CPathObject", "CompareFlagsNumbers", CompareFlagsNumbers);
}
