// The script system, game time and the global timer for scripts. Seconds become ticks through the
// counter frequency in extended precision, truncated toward zero (saturating outside the 64-bit range);
// where a member takes its seconds in single precision they are rounded to a float first. Tick sums
// wrap in two's complement.

#include <lua.hpp>

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "script/LuaSystem.h"

namespace {

using namespace bind;

constexpr char kSystem[] = "CLuaSystem";
constexpr char kTime[] = "CGameTime";
constexpr char kConstTime[] = "const CGameTime";
constexpr char kTimer[] = "CGlobalTimer";

// ---- CLuaSystem ----

CLuaSystem& System(lua_State* L, const char* method) {
  return *SelfOf<CLuaSystem>(L, method);
}

int GetMode(lua_State* L) {
  const auto* self = static_cast<const CLuaSystem*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, "Mode");
  lua_pushnumber(L, self->GetStartMode());
  return 1;
}

// PlayFile (name, where = 1): 0 the scene's folder, 1 the global scripts, 2 the name itself.
int PlayFile(lua_State* L) {
  if (!Args(L, 1, {{kSystem}, {"string"}, {"number", true}})) FunctionError(L, "PlayFile");
  System(L, "PlayFile").PlayFile(tolua_getstring(L, 2, nullptr), Int(L, 3, 1));
  return 0;
}

int RegisterClass(lua_State* L) {
  if (!Args(L, 1, {{kSystem}, {"string"}, {"string"}})) FunctionError(L, "RegisterClass");
  System(L, "RegisterClass").RegisterClass(tolua_getstring(L, 2, nullptr), tolua_getstring(L, 3, nullptr));
  return 0;
}

// A full collection; what it freed is not handed back.
int CallGC(lua_State* L) {
  if (!Args(L, 1, {{kSystem}})) FunctionError(L, "CallGC");
  System(L, "CallGC").CallGC();
  return 0;
}

int EnableDebugHooks(lua_State* L) {
  if (!Args(L, 1, {{kSystem}, {"bool"}})) FunctionError(L, "EnableDebugHooks");
  System(L, "EnableDebugHooks").EnableDebugHooks(tolua_getbool(L, 2, false));
  return 0;
}

// ---- CGameTime ----

CGameTime& Self(lua_State* L, const char* method) {
  return *SelfOf<CGameTime>(L, method);
}

void Push(lua_State* L, CGameTime value) {
  PushCollected(L, value, kTime);
}

// A script-owned time, freed by "delete".
void PushNew(lua_State* L, CGameTime value) {
  const int tag = tolua_tag(L, kTime);
  auto* time = new CGameTime(value);
  tolua_donew(L, time, tag);
  tolua_pushusertype(L, time, tag);
}

// Seconds in double precision (the constructors) and in single precision (every other member).
CGameTime FromDouble(lua_State* L, int index) {
  return CGameTime(SecondsToTicks(tolua_getnumber(L, index, 0)));
}
CGameTime FromFloat(lua_State* L, int index) {
  return CGameTime(SecondsToTicks(Float(L, index)));
}

int GetZero(lua_State* L) {
  tolua_pushusertype(L, const_cast<CGameTime*>(&CGameTime::ZERO), tolua_tag(L, kConstTime));
  return 1;
}

int GetMaxTime(lua_State* L) {
  tolua_pushusertype(L, const_cast<CGameTime*>(&CGameTime::MAX_TIME), tolua_tag(L, kConstTime));
  return 1;
}

// "new" and "instance": a copy of a time, seconds, or time 0; the last registered is tried first.
template <void (*kPush)(lua_State*, CGameTime), const char* kName>
int Make1(lua_State* L) {
  if (!Args(L, 2, {{kConstTime}})) FunctionError(L, kName);
  kPush(L, Ref<CGameTime>(L, 2));
  return 1;
}
template <void (*kPush)(lua_State*, CGameTime), const char* kName>
int Make2(lua_State* L) {
  if (!Args(L, 2, {{"number"}})) return Make1<kPush, kName>(L);
  kPush(L, FromDouble(L, 2));
  return 1;
}
template <void (*kPush)(lua_State*, CGameTime), const char* kName>
int Make3(lua_State* L) {
  if (!Args(L, 2, {})) return Make2<kPush, kName>(L);
  kPush(L, CGameTime::ZERO);
  return 1;
}
constexpr char kNew[] = "new";
constexpr char kInstance[] = "instance";

// The operators: self may be const; the time form is link 1, the seconds form link 2.
template <bool kAdd>
int TimeOperator1(lua_State* L) {
  const char* script = kAdd ? "operator_add" : "operator_sub";
  if (!Args(L, 1, {{kConstTime}, {kConstTime}})) FunctionError(L, script);
  const CGameTime& other = Ref<CGameTime>(L, 2);
  const CGameTime& self = Self(L, kAdd ? "operator+" : "operator-");
  Push(L, kAdd ? self + other : self - other);
  return 1;
}
template <bool kAdd>
int TimeOperator2(lua_State* L) {
  if (!Args(L, 1, {{kConstTime}, {"number"}})) return TimeOperator1<kAdd>(L);
  const CGameTime& self = Self(L, kAdd ? "operator+" : "operator-");
  const CGameTime seconds = FromFloat(L, 2);
  Push(L, kAdd ? self + seconds : self - seconds);
  return 1;
}

// The ticks times, or divided by, a single-precision factor, truncated.
template <bool kMultiply>
int ScaleOperator(lua_State* L) {
  const char* script = kMultiply ? "operator_mul" : "operator_div";
  if (!Args(L, 1, {{kConstTime}, {"number"}})) FunctionError(L, script);
  const CGameTime& self = Self(L, kMultiply ? "operator*" : "operator/");
  const double ticks = static_cast<double>(self.Ticks());
  const double factor = Float(L, 2);
  Push(L, CGameTime(SaturatedTicks(kMultiply ? ticks * factor : ticks / factor)));
  return 1;
}

int Less1(lua_State* L) {
  if (!Args(L, 1, {{kConstTime}, {kConstTime}})) FunctionError(L, "operator_lt");
  const CGameTime& other = Ref<CGameTime>(L, 2);
  tolua_pushbool(L, Self(L, "operator<") < other);
  return 1;
}
int Less2(lua_State* L) {
  if (!Args(L, 1, {{kConstTime}, {"number"}})) return Less1(L);
  tolua_pushbool(L, Self(L, "operator<") < FromFloat(L, 2));
  return 1;
}

int Advance(lua_State* L) {
  if (!Args(L, 1, {{kTime}, {"number"}})) FunctionError(L, "Advance");
  Self(L, "Advance") += FromFloat(L, 2);
  return 0;
}

int ToNumber(lua_State* L) {
  if (!Args(L, 1, {{kConstTime}})) FunctionError(L, "tonumber");
  lua_pushnumber(L, Self(L, "tonumber").Seconds());
  return 1;
}

// The string form; the engine's text buffer is shared, the pushed string a copy.
int GetValue(lua_State* L) {
  if (!Args(L, 1, {{kConstTime}})) FunctionError(L, "_GetValue");
  lua_pushstring(L, Self(L, "_GetValue")._GetValue());
  return 1;
}

// A string that is not 16 hex digits (nil, shorter, other characters) leaves the time as it is; the
// engine reads no further than the first character that is not a digit, so never past the end.
int SetValue(lua_State* L) {
  if (!Args(L, 1, {{kTime}, {"string"}})) FunctionError(L, "_SetValue");
  CGameTime& self = Self(L, "_SetValue");
  if (const char* text = tolua_getstring(L, 2, nullptr)) self._SetValue(text);
  return 0;
}

int Set1(lua_State* L) {
  if (!Args(L, 1, {{kTime}, {kConstTime}})) FunctionError(L, "Set");
  const CGameTime& other = Ref<CGameTime>(L, 2);
  Self(L, "Set").Set(other);
  return 0;
}
int Set2(lua_State* L) {
  if (!Args(L, 1, {{kTime}, {"number"}})) return Set1(L);
  Self(L, "Set") = FromFloat(L, 2);
  return 0;
}

int SetAdd(lua_State* L) {
  if (!Args(L, 1, {{kTime}, {kConstTime}, {"number"}})) FunctionError(L, "SetAdd");
  const CGameTime& base = Ref<CGameTime>(L, 2);
  Self(L, "SetAdd") = base + FromFloat(L, 3);
  return 0;
}

// TimeDifference is self minus the other; Difference the other minus self.
template <bool kSelfFirst>
int Difference(lua_State* L) {
  const char* name = kSelfFirst ? "TimeDifference" : "Difference";
  if (!Args(L, 1, {{kConstTime}, {kConstTime}})) FunctionError(L, name);
  const CGameTime& other = Ref<CGameTime>(L, 2);
  const CGameTime& self = Self(L, name);
  lua_pushnumber(L, kSelfFirst ? self.TimeDifference(other) : other.TimeDifference(self));
  return 1;
}

// ---- CGlobalTimer ----

int GetUniversalTime(lua_State* L) {
  if (!Args(L, 1, {{kTimer}})) FunctionError(L, "GetUniversalTime");
  Push(L, SelfOf<CGlobalTimer>(L, "GetUniversalTime")->GetUniversalTime());
  return 1;
}

int SetTimeMultiplier(lua_State* L) {
  if (!Args(L, 1, {{kTimer}, {kConstTime}, {"number"}})) FunctionError(L, "SetTimeMultiplier");
  const CGameTime& time = Ref<CGameTime>(L, 2);
  SelfOf<CGlobalTimer>(L, "SetTimeMultiplier")->SetTimeMultiplier(time, Float(L, 3));
  return 0;
}

}  // namespace

void game_package::OpenLuaSystem(lua_State* L) {
  tolua_cclass(L, kSystem, "");
  tolua_tablevar(L, kSystem, "Mode", GetMode, nullptr);
  tolua_function(L, kSystem, "PlayFile", PlayFile);
  tolua_function(L, kSystem, "RegisterClass", RegisterClass);
  tolua_function(L, kSystem, "CallGC", CallGC);
  tolua_function(L, kSystem, "EnableDebugHooks", EnableDebugHooks);
  tolua_globalvar(L, "gLua", GetStaticObject<&gLua, kSystem>, SetStaticObject<kSystem>);
}

void game_package::OpenGameTime(lua_State* L) {
  tolua_cclass(L, kTime, "");
  tolua_tablevar(L, kTime, "ZERO", GetZero, nullptr);
  tolua_tablevar(L, kTime, "MAX_TIME", GetMaxTime, nullptr);
  tolua_function(L, kTime, "new", Make1<PushNew, kNew>);
  tolua_function(L, kTime, "new", Make2<PushNew, kNew>);
  tolua_function(L, kTime, "new", Make3<PushNew, kNew>);
  tolua_function(L, kTime, "delete", Delete<CGameTime, kTime>);
  tolua_function(L, kTime, "tolua_raw_delete", RawDelete<CGameTime>);
  tolua_function(L, kTime, "instance", Make1<Push, kInstance>);
  tolua_function(L, kTime, "instance", Make2<Push, kInstance>);
  tolua_function(L, kTime, "instance", Make3<Push, kInstance>);
  tolua_function(L, kTime, "operator_sub", TimeOperator1<false>);
  tolua_function(L, kTime, "operator_add", TimeOperator1<true>);
  tolua_function(L, kTime, "operator_sub", TimeOperator2<false>);
  tolua_function(L, kTime, "operator_add", TimeOperator2<true>);
  tolua_function(L, kTime, "operator_mul", ScaleOperator<true>);
  tolua_function(L, kTime, "operator_div", ScaleOperator<false>);
  tolua_function(L, kTime, "operator_lt", Less1);
  tolua_function(L, kTime, "operator_lt", Less2);
  tolua_function(L, kTime, "Advance", Advance);
  tolua_function(L, kTime, "tonumber", ToNumber);
  tolua_function(L, kTime, "_GetValue", GetValue);
  tolua_function(L, kTime, "_SetValue", SetValue);
  tolua_function(L, kTime, "Set", Set1);
  tolua_function(L, kTime, "Set", Set2);
  tolua_function(L, kTime, "SetAdd", SetAdd);
  tolua_function(L, kTime, "TimeDifference", Difference<true>);
  tolua_function(L, kTime, "Difference", Difference<false>);
}

void game_package::OpenGlobalTimer(lua_State* L) {
  tolua_cclass(L, kTimer, "");
  tolua_function(L, kTimer, "GetUniversalTime", GetUniversalTime);
  tolua_function(L, kTimer, "SetTimeMultiplier", SetTimeMultiplier);
  tolua_globalvar(L, "gGlobalTimer", GetStaticObject<&gGlobalTimer, kTimer>, SetStaticObject<kTimer>);
}
