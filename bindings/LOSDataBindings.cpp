// The two result records of the physics layer as scripts see them: LOSData (a line-of-sight answer) with
// its eight variables, and sPreciseHitWrp (a combat hit), which scripts only hand on. A record a query
// gives a script is a collected copy; the collector frees it through "tolua_raw_delete", which runs the
// record's destructor (it forgets the record on the script side).
//
// Safe forms: Target is a plain pointer that a kept record may outlive, so it is read only while the
// object is still a live scene object (nil otherwise); Point and Normal are references into the record
// that keep a collected record alive; nil is refused for them like a value of another type.

#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "bindings/ObjectsPackage.h"
#include "effects/HitRecord.h"
#include "math/Vector3.h"
#include "physics/LOSData.h"
#include "scene/BaseObject.h"
#include "script/LuaObjects.h"

namespace {

using namespace bind;

constexpr char kLOSData[] = "LOSData";
constexpr char kPreciseHit[] = "sPreciseHitWrp";

template <const char* kName>
LOSData& Record(lua_State* L) {
  auto* self = static_cast<LOSData*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kName);
  return *self;
}

#define RECORD_NAME(name) constexpr char k##name[] = #name;
RECORD_NAME(Target)
RECORD_NAME(Type)
RECORD_NAME(Point)
RECORD_NAME(Normal)
RECORD_NAME(Material)
RECORD_NAME(TriangleFlags)
RECORD_NAME(GlassOnTheWay)
RECORD_NAME(HitGlass)
#undef RECORD_NAME

int GetTarget(lua_State* L) {
  CBaseObject* target = Record<kTarget>(L).Target;
  PushSceneObject(L, target && IsLiveScriptObject(target) ? target : nullptr);
  return 1;
}

int SetTarget(lua_State* L) {
  if (!tolua_istype(L, 2, tolua_tag(L, "CBaseObject"), 0)) InvalidAssignment(L);
  Record<kTarget>(L).Target = static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr));
  return 0;
}

template <int32_t LOSData::*kField, const char* kName>
int GetInteger(lua_State* L) {
  lua_pushnumber(L, Record<kName>(L).*kField);
  return 1;
}

template <int32_t LOSData::*kField, const char* kName>
int SetInteger(lua_State* L) {
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) InvalidAssignment(L);
  Record<kName>(L).*kField = Int(L, 2);
  return 0;
}

int GetTriangleFlags(lua_State* L) {
  lua_pushnumber(L, Record<kTriangleFlags>(L).TriangleFlags);
  return 1;
}

// The low 8 bits of the truncated number (300 keeps 44).
int SetTriangleFlags(lua_State* L) {
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) InvalidAssignment(L);
  Record<kTriangleFlags>(L).TriangleFlags = static_cast<uint8_t>(Int(L, 2) & 0xFF);
  return 0;
}

// A field of the record as a live view (a collected record stays alive while the view is kept).
template <CVector3 LOSData::*kField, const char* kName>
int GetVector(lua_State* L) {
  LOSData& record = Record<kName>(L);
  PushReference(L, &(record.*kField), math_package::kVector3, 1);
  return 1;
}

template <CVector3 LOSData::*kField, const char* kName>
int SetVector(lua_State* L) {
  if (!tolua_istype(L, 2, tolua_tag(L, math_package::kVector3), 0)) InvalidAssignment(L);
  const auto* value = static_cast<const CVector3*>(tolua_getusertype(L, 2, nullptr));
  if (!value) InvalidAssignment(L);
  LOSData& record = Record<kName>(L);
  record.*kField = *value;
  return 0;
}

// Read: 1 when set, nil when clear. Write: nil or 0 clears, another number or true sets.
template <uint8_t LOSData::*kField, const char* kName>
int GetFlag(lua_State* L) {
  tolua_pushbool(L, (Record<kName>(L).*kField) != 0);
  return 1;
}

template <uint8_t LOSData::*kField, const char* kName>
int SetFlag(lua_State* L) {
  if (!tolua_istype(L, 2, TOLUA_TBOOL, 0)) InvalidAssignment(L);
  Record<kName>(L).*kField = tolua_getbool(L, 2, false) ? 1 : 0;
  return 0;
}

// "tolua_raw_delete" of a record: nothing without one.
template <typename T>
int RawDeleteRecord(lua_State* L) {
  delete static_cast<T*>(tolua_getusertype(L, 1, nullptr));
  return 0;
}

}  // namespace

void objects_package::OpenLOSData(lua_State* L) {
  using R = LOSData;
  tolua_tablevar(L, kLOSData, kTarget, GetTarget, SetTarget);
  tolua_tablevar(L, kLOSData, kType, GetInteger<&R::Type, kType>, SetInteger<&R::Type, kType>);
  tolua_tablevar(L, kLOSData, kPoint, GetVector<&R::Point, kPoint>, SetVector<&R::Point, kPoint>);
  tolua_tablevar(L, kLOSData, kNormal, GetVector<&R::Normal, kNormal>, SetVector<&R::Normal, kNormal>);
  tolua_tablevar(L, kLOSData, kMaterial, GetInteger<&R::Material, kMaterial>,
                 SetInteger<&R::Material, kMaterial>);
  tolua_tablevar(L, kLOSData, kTriangleFlags, GetTriangleFlags, SetTriangleFlags);
  tolua_tablevar(L, kLOSData, kGlassOnTheWay, GetFlag<&R::GlassOnTheWay, kGlassOnTheWay>,
                 SetFlag<&R::GlassOnTheWay, kGlassOnTheWay>);
  tolua_tablevar(L, kLOSData, kHitGlass, GetFlag<&R::HitGlass, kHitGlass>, SetFlag<&R::HitGlass, kHitGlass>);
  tolua_function(L, kLOSData, "delete", Delete<LOSData, kLOSData>);
  tolua_function(L, kLOSData, "tolua_raw_delete", RawDeleteRecord<LOSData>);
}

void objects_package::OpenPreciseHit(lua_State* L) {
  tolua_function(L, kPreciseHit, "delete", Delete<CHitRecord, kPreciseHit>);
  tolua_function(L, kPreciseHit, "tolua_raw_delete", RawDeleteRecord<CHitRecord>);
}
