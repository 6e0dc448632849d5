// The path and flag classes for scripts: the list links of the object manager's Flags and Paths lists,
// the flag chain and its neighbours, the numbering, the closest-flag searches and the lengths of a
// path. Objects come back typed by their script class, nil when absent.
//
// A point the engine takes by reference may not be nil ("#ferror (nil passed as reference)"); the
// non-const CVector3 parameters refuse constant vectors such as CVector3.ZERO with the call's error.

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "bindings/ObjectsPackage.h"
#include "math/Vector.h"
#include "scene/CameraObject.h"
#include "scene/PathObject.h"

namespace {

using namespace bind;
using math_package::kConstVector;
using math_package::kVector3;

// Gives scripts read access to flags and paths, and hands their searches and measures to the
// engine objects. Bindings of the same shape share a template that takes the member function and
// its script name; calls with arguments of their own are written out. Control runs from Args,
// which checks types, through the arguments and SelfOf to the engine call, and objects go back
// through PushSceneObject. OpenFlag and OpenPath enter the functions in class tables that must
// exist by then.
constexpr const char* kPath = "CPathObject";
constexpr const char* kFlag = "CFlagObject";

// The object at index 1 of a variable's get function (no type test, as every variable getter).
template <typename T>
T& VariableSelf(lua_State* L, const char* variable) {
  auto* self = static_cast<T*>(tolua_getusertype(L, 1, nullptr));
  // The raise must not return, since the next line dereferences the pointer.
  if (!self) RaiseInvalidVariableSelf(L, variable);
  return *self;
}

// A list link of the object: the previous or next member, under its script class.
template <typename T, T* T::*kField, const char* kName>
int GetLink(lua_State* L) {
  // At either end of the list the link is null and the script gets nil, which is how a loop over
  // the list knows where to stop.
  PushSceneObject(L, VariableSelf<T>(L, kName).*kField);
  return 1;
}
// These names are arrays, unlike kPath and kFlag, because they serve as template arguments, and a
// pointer to a string literal is not allowed there.
constexpr char kFlagsPrev[] = "Flags_prev";
constexpr char kFlagsNext[] = "Flags_next";
constexpr char kPathsPrev[] = "Paths_prev";
constexpr char kPathsNext[] = "Paths_next";
constexpr char kCameraPath[] = "Camera_path";

int GetCameraPath(lua_State* L) {
  // The stored value is turned into a boolean, so a script sees true for any value other than 0.
  tolua_pushbool(L, VariableSelf<CPathObject>(L, kCameraPath).Camera_path != 0);
  return 1;
}

// For flags that may be absent: nil arrives as a null pointer and is passed on as such. The
// function tests no type itself, so Args must have accepted the index before. GetPosNearFlag uses
// Ref instead, because it needs a real flag.
CFlagObject* FlagAt(lua_State* L, int index) {
  return static_cast<CFlagObject*>(tolua_getusertype(L, index, nullptr));
}

// --- CFlagObject --------------------------------------------------------------------------------------

// A flag query without arguments that answers an object.
template <typename R, R* (CFlagObject::*kCall)(), const char* kName>
int FlagObjectQuery(lua_State* L) {
  // The check covers index 1, the flag itself, as the call takes nothing else.
  if (!Args(L, 1, {kFlag})) FunctionError(L, kName);
  PushSceneObject(L, (SelfOf<CFlagObject>(L, kName)->*kCall)());
  return 1;
}
// Twin of the template above for const member functions. A pointer to a const member function has
// a different type and would not fit the other's parameter; FindNextFlag and FindPrevFlag are the
// two that need the non-const form.
template <typename R, R* (CFlagObject::*kCall)() const, const char* kName>
int FlagConstObjectQuery(lua_State* L) {
  if (!Args(L, 1, {kFlag})) FunctionError(L, kName);
  PushSceneObject(L, (SelfOf<CFlagObject>(L, kName)->*kCall)());
  return 1;
}

// Same steps for the two distance calls, but the answer is a plain number, so it goes through
// lua_pushnumber and not PushSceneObject.
template <float (CFlagObject::*kCall)(), const char* kName>
int FlagDistance(lua_State* L) {
  if (!Args(L, 1, {kFlag})) FunctionError(L, kName);
  lua_pushnumber(L, (SelfOf<CFlagObject>(L, kName)->*kCall)());
  return 1;
}

// The distance is required: with no Opt around "number", a call that leaves it out ends in the
// function error.
template <CFlagObject* (CFlagObject::*kCall)(float), const char* kName>
int FlagAtMinDistance(lua_State* L) {
  if (!Args(L, 1, {kFlag, "number"})) FunctionError(L, kName);
  PushSceneObject(L, (SelfOf<CFlagObject>(L, kName)->*kCall)(Float(L, 2)));
  return 1;
}

// SCRIPT_NAME(GetNextFlag) yields the array kGetNextFlag holding "GetNextFlag". The same array is
// the registered name and the name in errors, so the two cannot drift apart.
#define SCRIPT_NAME(name) constexpr char k##name[] = #name;
SCRIPT_NAME(GetNextFlag)
SCRIPT_NAME(GetNextRandomFlag)
SCRIPT_NAME(GetPrevFlag)
SCRIPT_NAME(GetMyPath)
SCRIPT_NAME(FindNextFlag)
SCRIPT_NAME(FindPrevFlag)
SCRIPT_NAME(GetDistanceToNextFlag)
SCRIPT_NAME(GetDistanceToPrevFlag)
SCRIPT_NAME(GetNextFlagAtMinDistance)
SCRIPT_NAME(GetPrevFlagAtMinDistance)
SCRIPT_NAME(GetFirstFlag)
SCRIPT_NAME(GetLastFlag)
SCRIPT_NAME(GetFirstCamera)
SCRIPT_NAME(GetLastCamera)
SCRIPT_NAME(GetClosestFlag)
SCRIPT_NAME(GetClosestCamera)
#undef SCRIPT_NAME

// Read as stored: a path that never numbered its flags leaves -1.
int GetNumberOnPath(lua_State* L) {
  if (!Args(L, 1, {kFlag})) FunctionError(L, "GetNumberOnPath");
  lua_pushnumber(L, SelfOf<CFlagObject>(L, "GetNumberOnPath")->GetNumberOnPath());
  return 1;
}

// --- CPathObject --------------------------------------------------------------------------------------

template <typename R, R* (CPathObject::*kCall)() const, const char* kName>
int PathEnd(lua_State* L) {
  // One body for both ends of the path, for flags as well as cameras; R sets the class of the
  // object that comes back.
  if (!Args(L, 1, {kPath})) FunctionError(L, kName);
  PushSceneObject(L, (SelfOf<CPathObject>(L, kName)->*kCall)());
  return 1;
}

// GetClosestFlag / GetClosestCamera (const Vector): x, y and z of the colour-style vector.
template <typename R, R* (CPathObject::*kCall)(const CVector3&) const, const char* kName>
int PathClosest(lua_State* L) {
  // The point is asked for under its const name, so constant vectors are accepted here, unlike in
  // the calls below that take a CVector3.
  if (!Args(L, 1, {kPath, kConstVector})) FunctionError(L, kName);
  const Vector& point = FiniteRef<Vector>(L, 2, kName);
  CPathObject* self = SelfOf<CPathObject>(L, kName);
  // The engine wants a CVector3, so one is built for the call from the first three components: (1,
  // 2, 3) with a w of 5 is searched as (1, 2, 3).
  PushSceneObject(L, (self->*kCall)(CVector3(point.x, point.y, point.z)));
  return 1;
}

int GetFirstFlagFromPosAndDir(lua_State* L) {
  // All four arguments after the path are required; there is no default for the numbers.
  if (!Args(L, 1, {kPath, kVector3, kVector3, "number", "number"}))
    FunctionError(L, "GetFirstFlagFromPosAndDir");
  const CVector3& point = FiniteRef<CVector3>(L, 2, "GetFirstFlagFromPosAndDir");
  const CVector3& direction = FiniteRef<CVector3>(L, 3, "GetFirstFlagFromPosAndDir");
  CPathObject* self = SelfOf<CPathObject>(L, "GetFirstFlagFromPosAndDir");
  // The last argument is read as an integer, so 2.7 arrives as 2, while the one before it keeps
  // its fraction.
  PushSceneObject(L, self->GetFirstFlagFromPosAndDir(point, direction, Float(L, 4), Int(L, 5)));
  return 1;
}

int GetFlagsCount(lua_State* L) {
  if (!Args(L, 1, {kPath})) FunctionError(L, "GetFlagsCount");
  lua_pushnumber(L, SelfOf<CPathObject>(L, "GetFlagsCount")->GetFlagsCount());
  return 1;
}

// Leaves the script without a result; the count is read separately through GetFlagsCount.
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

int GetPathLengthAtPos(lua_State* L) {
  if (!Args(L, 1, {kPath, kVector3})) FunctionError(L, "GetPathLengthAtPos");
  // The point is resolved before the path, so a nil point is reported first when both are missing.
  const CVector3& point = FiniteRef<CVector3>(L, 2, "GetPathLengthAtPos");
  lua_pushnumber(L, SelfOf<CPathObject>(L, "GetPathLengthAtPos")->GetPathLengthAtPos(point));
  return 1;
}

// GetClosestFlagFromFlag (point, flag or nil, mode = 0). The form with the mode covers the one without,
// which only gives the error.
int GetClosestFlagFromFlag(lua_State* L) {
  if (!Args(L, 1, {kPath, kVector3, kFlag, Opt("number")})) FunctionError(L, "GetClosestFlagFromFlag");
  const CVector3& point = FiniteRef<CVector3>(L, 2, "GetClosestFlagFromFlag");
  CPathObject* self = SelfOf<CPathObject>(L, "GetClosestFlagFromFlag");
  // The flag may be null here and goes to the engine that way. With three arguments the mode is 0,
  // so path:GetClosestFlagFromFlag(p, nil) searches with a null flag and mode 0.
  PushSceneObject(L, self->GetClosestFlagFromFlag(point, FlagAt(L, 3), Int(L, 4, 0)));
  return 1;
}

int CompareFlagsNumbers(lua_State* L) {
  if (!Args(L, 1, {kPath, kFlag, kFlag})) FunctionError(L, "CompareFlagsNumbers");
  CPathObject* self = SelfOf<CPathObject>(L, "CompareFlagsNumbers");
  // Both flags are passed as they come, nil as null. The answer is pushed as a number, not a
  // boolean, so a script must compare it: in Lua 0 counts as true.
  lua_pushnumber(L, self->CompareFlagsNumbers(FlagAt(L, 2), FlagAt(L, 3)));
  return 1;
}

// GetPosNearFlag (point, flag) -> a new CVector3. The engine measures the flag's segments, so the flag
// may not be nil.
int GetPosNearFlag(lua_State* L) {
  if (!Args(L, 1, {kPath, kVector3, kFlag})) FunctionError(L, "GetPosNearFlag");
  const CVector3& point = FiniteRef<CVector3>(L, 2, "GetPosNearFlag");
  // Ref raises the error for nil before the engine is called; the address taken below is therefore
  // never null.
  CFlagObject& flag = Ref<CFlagObject>(L, 3);
  CPathObject* self = SelfOf<CPathObject>(L, "GetPosNearFlag");
  // The position is a value of its own, so a script can change it without moving the flag or the
  // point passed in.
  PushCollected(L, self->GetPosNearFlag(point, &flag), kVector3);
  return 1;
}

int GetSegmentLength(lua_State* L) {
  if (!Args(L, 1, {kPath, kFlag, kFlag, Opt("bool")})) FunctionError(L, "GetSegmentLength");
  CPathObject* self = SelfOf<CPathObject>(L, "GetSegmentLength");
  // The switch is false when left out, so the calls with two and with three arguments share this
  // one path.
  lua_pushnumber(L, self->GetSegmentLength(FlagAt(L, 2), FlagAt(L, 3), tolua_getbool(L, 4, false)));
  return 1;
}

}  // namespace

void objects_package::OpenFlag(lua_State* L) {
  // The list links get no set function: they belong to the object manager's lists, and an
  // assignment from a script would break the chain for whoever walks it.
  tolua_tablevar(L, kFlag, kFlagsPrev, GetLink<CFlagObject, &CFlagObject::Flags_prev, kFlagsPrev>, nullptr);
  tolua_tablevar(L, kFlag, kFlagsNext, GetLink<CFlagObject, &CFlagObject::Flags_next, kFlagsNext>, nullptr);
  tolua_function(L, kFlag, kGetNextFlag,
                 FlagConstObjectQuery<CFlagObject, &CFlagObject::GetNextFlag, kGetNextFlag>);
  tolua_function(L, kFlag, kGetNextRandomFlag,
                 FlagConstObjectQuery<CFlagObject, &CFlagObject::GetNextRandomFlag, kGetNextRandomFlag>);
  tolua_function(L, kFlag, kGetPrevFlag,
                 FlagConstObjectQuery<CFlagObject, &CFlagObject::GetPrevFlag, kGetPrevFlag>);
  // The one flag query whose answer is a path, hence CPathObject as the first template argument.
  tolua_function(L, kFlag, kGetMyPath,
                 FlagConstObjectQuery<CPathObject, &CFlagObject::GetMyPath, kGetMyPath>);
  tolua_function(L, kFlag, kFindNextFlag,
                 FlagObjectQuery<CFlagObject, &CFlagObject::FindNextFlag, kFindNextFlag>);
  tolua_function(L, kFlag, kFindPrevFlag,
                 FlagObjectQuery<CFlagObject, &CFlagObject::FindPrevFlag, kFindPrevFlag>);
  tolua_function(L, kFlag, kGetDistanceToNextFlag,
                 FlagDistance<&CFlagObject::GetDistanceToNextFlag, kGetDistanceToNextFlag>);
  tolua_function(L, kFlag, kGetDistanceToPrevFlag,
                 FlagDistance<&CFlagObject::GetDistanceToPrevFlag, kGetDistanceToPrevFlag>);
  tolua_function(L, kFlag, kGetNextFlagAtMinDistance,
                 FlagAtMinDistance<&CFlagObject::GetNextFlagAtMinDistance, kGetNextFlagAtMinDistance>);
  tolua_function(L, kFlag, kGetPrevFlagAtMinDistance,
                 FlagAtMinDistance<&CFlagObject::GetPrevFlagAtMinDistance, kGetPrevFlagAtMinDistance>);
  tolua_function(L, kFlag, "GetNumberOnPath", GetNumberOnPath);
}

void objects_package::OpenPath(lua_State* L) {
  // Read-only as well, like the two list links after it.
  tolua_tablevar(L, kPath, kCameraPath, GetCameraPath, nullptr);
  tolua_tablevar(L, kPath, kPathsPrev, GetLink<CPathObject, &CPathObject::Paths_prev, kPathsPrev>, nullptr);
  tolua_tablevar(L, kPath, kPathsNext, GetLink<CPathObject, &CPathObject::Paths_next, kPathsNext>, nullptr);
  tolua_function(L, kPath, kGetClosestFlag,
                 PathClosest<CFlagObject, &CPathObject::GetClosestFlag, kGetClosestFlag>);
  tolua_function(L, kPath, kGetFirstFlag, PathEnd<CFlagObject, &CPathObject::GetFirstFlag, kGetFirstFlag>);
  tolua_function(L, kPath, kGetLastFlag, PathEnd<CFlagObject, &CPathObject::GetLastFlag, kGetLastFlag>);
  // The camera calls use the same templates as the flag calls; only the result class and the
  // member function differ.
  tolua_function(L, kPath, kGetClosestCamera,
                 PathClosest<CCameraObject, &CPathObject::GetClosestCamera, kGetClosestCamera>);
  tolua_function(L, kPath, kGetFirstCamera,
                 PathEnd<CCameraObject, &CPathObject::GetFirstCamera, kGetFirstCamera>);
  tolua_function(L, kPath, kGetLastCamera,
                 PathEnd<CCameraObject, &CPathObject::GetLastCamera, kGetLastCamera>);
  // From here on the names are plain literals, since these functions are written out and need no
  // name as a template argument.
  tolua_function(L, kPath, "GetFirstFlagFromPosAndDir", GetFirstFlagFromPosAndDir);
  tolua_function(L, kPath, "GetPathLength", GetPathLength);
  tolua_function(L, kPath, "GetPathLengthAtPos", GetPathLengthAtPos);
  tolua_function(L, kPath, "GetClosestFlagFromFlag", GetClosestFlagFromFlag);
  tolua_function(L, kPath, "CountFlags", CountFlags);
  tolua_function(L, kPath, "GetFlagsCount", GetFlagsCount);
  tolua_function(L, kPath, "CompareFlagsNumbers", CompareFlagsNumbers);
  tolua_function(L, kPath, "GetPosNearFlag", GetPosNearFlag);
  tolua_function(L, kPath, "GetSegmentLength", GetSegmentLength);
}
