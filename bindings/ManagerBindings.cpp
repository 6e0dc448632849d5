// The scene's managers for scripts: the scene iterator, the object manager's finders, lists, selection,
// synchronisation table and effects, the template manager's slots, the free-space map's line-of-sight
// queries, and the free functions distance and interpolateRotation.
//
// Safe forms: an object or map an engine operation cannot do without may not be nil ("#ferror (nil passed
// as reference)"); a synchronisation slot below 0 whose remainder by 8 is not 0 selects no entry and is
// refused with the call's error; template slots outside the table read as empty; angles that are not
// finite or very large wrap by a remainder, so the wrapping always ends.

#include <cmath>
#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "bindings/ObjectsPackage.h"
#include "core/time/GameTime.h"
#include "math/Vector3.h"
#include "physics/LOSData.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/PathObject.h"
#include "scene/SceneIterator.h"
#include "scene/TestBoxObject.h"
#include "scene/templates/TemplateManager.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

using namespace bind;
using math_package::kConstVector3;

constexpr char kIterator[] = "CSceneIterator";
constexpr char kManager[] = "CObjectManager";
constexpr char kConstManager[] = "const CObjectManager";
constexpr char kTemplates[] = "CTemplateManager";
constexpr char kMap[] = "CFreeSpaceMap";
constexpr char kObject[] = "CBaseObject";
constexpr char kConstObject[] = "const CBaseObject";

CBaseObject* ObjectAt(lua_State* L, int index) {
  return static_cast<CBaseObject*>(tolua_getusertype(L, index, nullptr));
}

// --- CSceneIterator -----------------------------------------------------------------------------------

// "instance" (mode): a collected iterator at the scene root (the Update list's head in mode 6).
int IteratorInstance(lua_State* L) {
  if (!Args(L, 2, {"number"})) FunctionError(L, "instance");
  PushCollected(L, CSceneIterator(Int(L, 2)), kIterator);
  return 1;
}

int IteratorNext(lua_State* L) {
  if (!Args(L, 1, {kIterator})) FunctionError(L, "Next");
  PushSceneObject(L, SelfOf<CSceneIterator>(L, "Next")->Next());
  return 1;
}

int IteratorRestart(lua_State* L) {
  if (!Args(L, 1, {kIterator, "number"})) FunctionError(L, "Restart");
  SelfOf<CSceneIterator>(L, "Restart")->Restart(Int(L, 2));
  return 0;
}

// --- CObjectManager -----------------------------------------------------------------------------------

CObjectManager* Manager(lua_State* L, const char* name) {
  return SelfOf<CObjectManager>(L, name);
}

CObjectManager& VariableManager(lua_State* L, const char* variable) {
  auto* self = static_cast<CObjectManager*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, variable);
  return *self;
}

// The root under the fixed type, whatever its script class says.
int GetScene(lua_State* L) {
  if (!Args(L, 1, {kManager})) FunctionError(L, "GetScene");
  CScene* root = Manager(L, "GetScene")->GetRoot();
  if (root) {
    tolua_pushusertype(L, root, tolua_tag(L, "CScene"));
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// SelectAll (mode): the root's selection with the mode, down the whole tree.
int SelectAll(lua_State* L) {
  if (!Args(L, 1, {kManager, "number"})) FunctionError(L, "SelectAll");
  CObjectManager* self = Manager(L, "SelectAll");
  if (CScene* root = self->GetRoot()) root->Select(Int(L, 2) | SELMODE_DOWNTREE);
  return 0;
}

int FindObjectByName(lua_State* L) {
  if (!Args(L, 1, {kManager, "string"})) FunctionError(L, "FindObjectByName");
  const char* name = tolua_getstring(L, 2, nullptr);
  CObjectManager* self = Manager(L, "FindObjectByName");
  PushSceneObject(L, name ? self->FindObjectByName(name) : nullptr);
  return 1;
}

int IsObjectPointerValid(lua_State* L) {
  if (!Args(L, 1, {kConstManager, kConstObject})) FunctionError(L, "IsObjectPointerValid");
  const CBaseObject* object = ObjectAt(L, 2);
  const CObjectManager* self = SelfOf<CObjectManager>(L, "IsObjectPointerValid");
  tolua_pushbool(L, object && self->IsObjectPointerValid(object));
  return 1;
}

// GetNearestPath (object, class filter or nil) -> the nearest path.
int GetNearestPath(lua_State* L) {
  if (!Args(L, 1, {kManager, kObject, Opt("string")})) FunctionError(L, "GetNearestPath");
  const CBaseObject& object = Ref<CBaseObject>(L, 2);
  CObjectManager* self = Manager(L, "GetNearestPath");
  PushSceneObject(L, self->GetNearestPath(&object, tolua_getstring(L, 3, nullptr)));
  return 1;
}

int FindCharacterByClass(lua_State* L) {
  if (!Args(L, 1, {kManager, "string"})) FunctionError(L, "FindCharacterByClass");
  CObjectManager* self = Manager(L, "FindCharacterByClass");
  PushSceneObject(L, self->FindCharacterByClass(tolua_getstring(L, 2, nullptr)));
  return 1;
}

// The list operations: the object may not be nil.
template <typename R, R (CObjectManager::*kCall)(CBaseObject*), const char* kName>
int ListOperation(lua_State* L) {
  if (!Args(L, 1, {kManager, kObject})) FunctionError(L, kName);
  CBaseObject& object = Ref<CBaseObject>(L, 2);
  (Manager(L, kName)->*kCall)(&object);
  return 0;
}
#define SCRIPT_NAME(name) constexpr char k##name[] = #name;
SCRIPT_NAME(AddObjectToNoticeableList)
SCRIPT_NAME(RemoveObjectFromNoticeableList)
SCRIPT_NAME(AddObjectToUsableList)
SCRIPT_NAME(RemoveObjectFromUsableList)
SCRIPT_NAME(AddObjectToAnimatedList)
SCRIPT_NAME(RemoveObjectFromAnimatedList)
SCRIPT_NAME(AddObjectToTargetableList)
SCRIPT_NAME(RemoveObjectFromTargetableList)
SCRIPT_NAME(SelectedObject)
SCRIPT_NAME(SelectedItem)
#undef SCRIPT_NAME

template <CBaseObject* (CObjectManager::*kRead)() const, const char* kName>
int GetSelection(lua_State* L) {
  PushSceneObject(L, (VariableManager(L, kName).*kRead)());
  return 1;
}

// A named list's first (or last) member.
template <typename List, List& (CObjectManager::*kList)(), bool kFirst, const char* kName>
int GetListEnd(lua_State* L) {
  List& list = (VariableManager(L, kName).*kList)();
  PushSceneObject(L, kFirst ? list.GetFirst() : list.GetLast());
  return 1;
}

constexpr char kFsmap[] = "fsmap";

// The embedded map itself under its fixed type.
int GetFsmap(lua_State* L) {
  CFreeSpaceMap* map = GetFreeSpaceMap(&VariableManager(L, kFsmap));
  if (map) {
    tolua_pushusertype(L, map, tolua_tag(L, kMap));
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// Scripts can reach no map but the manager's own (the class has no constructor for them), so a write
// of a map is a write of the embedded map onto itself and changes nothing; nil is refused.
int SetFsmap(lua_State* L) {
  VariableManager(L, kFsmap);
  if (!tolua_istype(L, 2, TagOf(L, kMap), 0)) InvalidAssignment(L);
  if (!tolua_getusertype(L, 2, nullptr)) tolua_error(L, "#ferror (nil passed as reference)");
  return 0;
}

int AllowRenderCameraPosition(lua_State* L) {
  if (!Args(L, 1, {kManager, "bool"})) FunctionError(L, "AllowRenderCameraPosition");
  Manager(L, "AllowRenderCameraPosition")->AllowRenderCameraPosition(tolua_getbool(L, 2, false));
  return 0;
}

// SetSynchData (slot, start time, value, flag): the entry of the slot's remainder by 8 (the sign of the
// slot's); a negative remainder selects no entry and is refused.
int SetSynchData(lua_State* L) {
  if (!Args(L, 1, {kManager, "number", "const CGameTime", "number", "bool"}))
    FunctionError(L, "SetSynchData");
  const int32_t slot = Int(L, 2) % CObjectManager::kSyncSlotCount;
  if (slot < 0) FunctionError(L, "SetSynchData");
  const CGameTime& time = Ref<CGameTime>(L, 3);
  CObjectManager::CSyncSlot& entry = Manager(L, "SetSynchData")->SyncSlotAt(slot);
  entry.time = time;
  entry.value = Float(L, 4);
  entry.flag = tolua_getbool(L, 5, false) ? 1 : 0;
  return 0;
}

// ComputeRandomHitMarks (centre, radius, size, decal, count = 8, option 1 = 1, option 2 = 1,
// fraction = 0.25, source = nil, shaped = false). Each ray is a line-of-sight query of the main thread:
// the count is at most kMaxHitMarkRays.
constexpr int32_t kMaxHitMarkRays = 64;
int ComputeRandomHitMarks(lua_State* L) {
  if (!Args(L, 1,
            {kManager, kConstVector3, "number", "number", "string", Opt("number"), Opt("number"),
             Opt("number"), Opt("number"), Opt(kObject), Opt("bool")}))
    FunctionError(L, "ComputeRandomHitMarks");
  const CVector3& centre = FiniteRef<CVector3>(L, 2, "ComputeRandomHitMarks");
  const int32_t rays = IntInRange(L, 6, 0, kMaxHitMarkRays, "a ray count", "ComputeRandomHitMarks", 8);
  CObjectManager* self = Manager(L, "ComputeRandomHitMarks");
  self->ComputeRandomHitMarks(centre, FiniteFloat(L, 3, "ComputeRandomHitMarks"),
                              FiniteFloat(L, 4, "ComputeRandomHitMarks"), tolua_getstring(L, 5, nullptr),
                              rays, Int(L, 7, 1), Int(L, 8, 1), Float(L, 9, 0.25), ObjectAt(L, 10),
                              tolua_getbool(L, 11, false));
  return 0;
}

// --- CTemplateManager ---------------------------------------------------------------------------------

CTemplateManager* Templates(lua_State* L, const char* name) {
  return SelfOf<CTemplateManager>(L, name);
}

// GetTemplate (slot): loads it when needed; scripts ask IsTemplateReady afterwards.
int GetTemplate(lua_State* L) {
  if (!Args(L, 1, {kTemplates, "number"})) FunctionError(L, "GetTemplate");
  Templates(L, "GetTemplate")->GetTemplate(Int(L, 2));
  return 0;
}

int LoadTemplate(lua_State* L) {
  if (!Args(L, 1, {kTemplates, "string"})) FunctionError(L, "LoadTemplate");
  const char* name = tolua_getstring(L, 2, nullptr);
  CTemplateManager* self = Templates(L, "LoadTemplate");
  if (name) self->LoadTemplate(name);
  return 0;
}

int FindTemplateByFileName(lua_State* L) {
  if (!Args(L, 1, {kTemplates, "string"})) FunctionError(L, "FindTemplateByFileName");
  const char* name = tolua_getstring(L, 2, nullptr);
  CTemplateManager* self = Templates(L, "FindTemplateByFileName");
  lua_pushnumber(L, name ? self->FindTemplateByFileName(name) : -1);
  return 1;
}

int GetTemplateType(lua_State* L) {
  if (!Args(L, 1, {kTemplates, "number"})) FunctionError(L, "GetTemplateType");
  lua_pushnumber(L, Templates(L, "GetTemplateType")->GetTemplateType(Int(L, 2)));
  return 1;
}

int IsTemplateReady(lua_State* L) {
  if (!Args(L, 1, {kTemplates, "number"})) FunctionError(L, "IsTemplateReady");
  tolua_pushbool(L, Templates(L, "IsTemplateReady")->IsTemplateReady(Int(L, 2)));
  return 1;
}

int GetTemplateFileName(lua_State* L) {
  if (!Args(L, 1, {kTemplates, "number"})) FunctionError(L, "GetTemplateFileName");
  tolua_pushstring(L, Templates(L, "GetTemplateFileName")->GetTemplateFileName(Int(L, 2)));
  return 1;
}

int GetTemplateName(lua_State* L) {
  if (!Args(L, 1, {kTemplates, "number"})) FunctionError(L, "GetTemplateName");
  tolua_pushstring(L, Templates(L, "GetTemplateName")->GetTemplateName(Int(L, 2)));
  return 1;
}

int GetEditorTemplatePath(lua_State* L) {
  if (!Args(L, 1, {kTemplates})) FunctionError(L, "GetEditorTemplatePath");
  Templates(L, "GetEditorTemplatePath");
  tolua_pushstring(L, CTemplateManager::GetEditorTemplatePath());
  return 1;
}

int ReportStatisticsToConsole(lua_State* L) {
  if (!Args(L, 1, {kTemplates, Opt("bool")})) FunctionError(L, "ReportStatisticsToConsole");
  Templates(L, "ReportStatisticsToConsole")->ReportStatisticsToConsole(tolua_getbool(L, 2, false));
  return 0;
}

int GetTemplateManager(lua_State* L) {
  if (gTemplateManager) {
    tolua_pushusertype(L, gTemplateManager, tolua_tag(L, kTemplates));
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// --- CFreeSpaceMap ------------------------------------------------------------------------------------

// IsLOS (object, object), else IsLOS (from, to, collision flags, ignored = nil, ignored = nil).
int IsLOS(lua_State* L) {
  if (Args(L, 1, {kMap, kObject, kObject})) {
    CBaseObject& from = Ref<CBaseObject>(L, 2);
    CBaseObject& to = Ref<CBaseObject>(L, 3);
    tolua_pushbool(L, SelfOf<CFreeSpaceMap>(L, "IsLOS")->IsLOS(&from, &to));
    return 1;
  }
  if (!Args(L, 1, {kMap, kConstVector3, kConstVector3, "number", Opt(kObject), Opt(kObject)}))
    FunctionError(L, "IsLOS");
  const CVector3& from = FiniteRef<CVector3>(L, 2, "IsLOS");
  const CVector3& to = FiniteRef<CVector3>(L, 3, "IsLOS");
  CFreeSpaceMap* self = SelfOf<CFreeSpaceMap>(L, "IsLOS");
  tolua_pushbool(L, self->IsLOS(from, to, Int(L, 4), ObjectAt(L, 5), ObjectAt(L, 6)));
  return 1;
}

// DetailedLOS (from, to, collision flags, ignored = nil, ignored = nil) -> a collected LOSData.
int DetailedLOS(lua_State* L) {
  if (!Args(L, 1, {kMap, kConstVector3, kConstVector3, "number", Opt(kObject), Opt(kObject)}))
    FunctionError(L, "DetailedLOS");
  const CVector3& from = FiniteRef<CVector3>(L, 2, "DetailedLOS");
  const CVector3& to = FiniteRef<CVector3>(L, 3, "DetailedLOS");
  CFreeSpaceMap* self = SelfOf<CFreeSpaceMap>(L, "DetailedLOS");
  const LOSData result = self->DetailedLOS(from, to, Int(L, 4), ObjectAt(L, 5), ObjectAt(L, 6));
  Collect(L, new LOSData(result), "LOSData");
  return 1;
}

// --- Free functions -----------------------------------------------------------------------------------

// distance (a, b): the straight distance between the objects' global positions, in double precision.
int Distance(lua_State* L) {
  if (!Args(L, 1, {kConstObject, kConstObject})) FunctionError(L, "distance");
  const CBaseObject& a = Ref<CBaseObject>(L, 1);
  const CBaseObject& b = Ref<CBaseObject>(L, 2);
  const double dx = static_cast<double>(a.renderMatrix.m[3][0]) - b.renderMatrix.m[3][0];
  const double dy = static_cast<double>(a.renderMatrix.m[3][1]) - b.renderMatrix.m[3][1];
  const double dz = static_cast<double>(a.renderMatrix.m[3][2]) - b.renderMatrix.m[3][2];
  lua_pushnumber(L, std::sqrt(dx * dx + dy * dy + dz * dz));
  return 1;
}

// Whole turns off an angle until it lies in [0, 360]; 360 itself stays.
double WrapAngle(double angle) {
  if (angle < 0) {
    angle = std::fmod(angle, 360.0);
    return angle < 0 ? angle + 360.0 : 0.0;
  }
  if (angle > 360.0) {
    angle = std::fmod(angle, 360.0);
    return angle == 0 ? 360.0 : angle;
  }
  return angle;  // also NaN, which stays NaN
}

// interpolateRotation (a, b, t): from a towards b the short way by the fraction t (not clamped).
int InterpolateRotation(lua_State* L) {
  if (!Args(L, 1, {"number", "number", "number"})) FunctionError(L, "interpolateRotation");
  const double a = WrapAngle(Float(L, 1));
  const double b = WrapAngle(Float(L, 2));
  const double t = Float(L, 3);
  double d = b - a;
  if (d < -180.0) {
    d += 360.0;
  } else if (d > 180.0) {
    d -= 360.0;
  }
  lua_pushnumber(L, WrapAngle(a + d * t));
  return 1;
}

}  // namespace

void objects_package::OpenSceneIterator(lua_State* L) {
  tolua_function(L, kIterator, "delete", Delete<CSceneIterator, kIterator>);
  tolua_function(L, kIterator, "tolua_raw_delete", RawDelete<CSceneIterator>);
  tolua_function(L, kIterator, "instance", IteratorInstance);
  tolua_function(L, kIterator, "Next", IteratorNext);
  tolua_function(L, kIterator, "Restart", IteratorRestart);
}

void objects_package::OpenObjectManagerQueries(lua_State* L) {
  tolua_function(L, kManager, "GetScene", GetScene);
  tolua_function(L, kManager, "SelectAll", SelectAll);
  tolua_function(L, kManager, "FindObjectByName", FindObjectByName);
  tolua_function(L, kManager, "IsObjectPointerValid", IsObjectPointerValid);
  tolua_function(L, kManager, "GetNearestPath", GetNearestPath);
  tolua_function(L, kManager, "FindCharacterByClass", FindCharacterByClass);
  tolua_function(
      L, kManager, kAddObjectToNoticeableList,
      ListOperation<CBaseObject*, &CObjectManager::AddObjectToNoticeableList, kAddObjectToNoticeableList>);
  tolua_function(
      L, kManager, kRemoveObjectFromNoticeableList,
      ListOperation<void, &CObjectManager::RemoveObjectFromNoticeableList, kRemoveObjectFromNoticeableList>);
  tolua_function(L, kManager, kAddObjectToUsableList,
                 ListOperation<CBaseObject*, &CObjectManager::AddObjectToUsableList, kAddObjectToUsableList>);
  tolua_function(
      L, kManager, kRemoveObjectFromUsableList,
      ListOperation<void, &CObjectManager::RemoveObjectFromUsableList, kRemoveObjectFromUsableList>);
  tolua_function(
      L, kManager, kAddObjectToAnimatedList,
      ListOperation<CBaseObject*, &CObjectManager::AddObjectToAnimatedList, kAddObjectToAnimatedList>);
  tolua_function(
      L, kManager, kRemoveObjectFromAnimatedList,
      ListOperation<void, &CObjectManager::RemoveObjectFromAnimatedList, kRemoveObjectFromAnimatedList>);
  tolua_function(
      L, kManager, kAddObjectToTargetableList,
      ListOperation<CBaseObject*, &CObjectManager::AddObjectToTargetableList, kAddObjectToTargetableList>);
  tolua_function(
      L, kManager, kRemoveObjectFromTargetableList,
      ListOperation<void, &CObjectManager::RemoveObjectFromTargetableList, kRemoveObjectFromTargetableList>);
  tolua_tablevar(L, kManager, kSelectedObject,
                 GetSelection<&CObjectManager::GetSelectedObject, kSelectedObject>, nullptr);
  tolua_tablevar(L, kManager, kSelectedItem, GetSelection<&CObjectManager::GetSelectedItem, kSelectedItem>,
                 nullptr);
#define LIST_ENDS(Name)                                                                                      \
  {                                                                                                          \
    static constexpr char first[] = #Name "_first";                                                          \
    static constexpr char last[] = #Name "_last";                                                            \
    tolua_tablevar(L, kManager, first,                                                                       \
                   GetListEnd<CObjectManager::C##Name##List, &CObjectManager::Get##Name##List, true, first>, \
                   nullptr);                                                                                 \
    tolua_tablevar(L, kManager, last,                                                                        \
                   GetListEnd<CObjectManager::C##Name##List, &CObjectManager::Get##Name##List, false, last>, \
                   nullptr);                                                                                 \
  }
  LIST_ENDS(Usable)
  LIST_ENDS(Targetable)
  LIST_ENDS(PlayerCharacters)
  LIST_ENDS(Noticeable)
  LIST_ENDS(Characters)
  LIST_ENDS(TestBoxes)
  LIST_ENDS(Flags)
  LIST_ENDS(Paths)
  LIST_ENDS(Temporary)
#undef LIST_ENDS
  tolua_tablevar(L, kManager, kFsmap, GetFsmap, SetFsmap);
  tolua_function(L, kManager, "AllowRenderCameraPosition", AllowRenderCameraPosition);
  tolua_function(L, kManager, "SetSynchData", SetSynchData);
  tolua_function(L, kManager, "ComputeRandomHitMarks", ComputeRandomHitMarks);
}

void objects_package::OpenTemplateManager(lua_State* L) {
  tolua_function(L, kTemplates, "GetTemplate", GetTemplate);
  tolua_function(L, kTemplates, "LoadTemplate", LoadTemplate);
  tolua_function(L, kTemplates, "FindTemplateByFileName", FindTemplateByFileName);
  tolua_function(L, kTemplates, "GetTemplateType", GetTemplateType);
  tolua_function(L, kTemplates, "IsTemplateReady", IsTemplateReady);
  tolua_function(L, kTemplates, "GetTemplateFileName", GetTemplateFileName);
  tolua_function(L, kTemplates, "GetTemplateName", GetTemplateName);
  tolua_function(L, kTemplates, "GetEditorTemplatePath", GetEditorTemplatePath);
  tolua_function(L, kTemplates, "ReportStatisticsToConsole", ReportStatisticsToConsole);
  tolua_globalvar(L, "gTemplateManager", GetTemplateManager, SetStaticObject<kTemplates>);
}

void objects_package::OpenFreeSpaceMap(lua_State* L) {
  tolua_function(L, kMap, "IsLOS", IsLOS);
  tolua_function(L, kMap, "DetailedLOS", DetailedLOS);
}

void objects_package::OpenFreeFunctions(lua_State* L) {
  tolua_function(L, nullptr, "distance", Distance);
  tolua_function(L, nullptr, "interpolateRotation", InterpolateRotation);
}
