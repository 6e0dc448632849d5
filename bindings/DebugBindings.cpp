// CDebug for scripts and the drop-down console: settings-group attributes by name, the statistics, render
// and draw switches, screenshots, the music volume, quitting, saving the user settings, the performance
// markers and the full-screen effects' parameters. The debug object holds no data of its own.

#include <optional>
#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "bindings/MathPackage.h"
#include "game/Debug.h"
#include "math/Vector.h"
#include "math/Vector3.h"

namespace {

using namespace bind;
using math_package::kConstVector;
using math_package::kConstVector3;

constexpr char kDebug[] = "CDebug";

CDebug* Self(lua_State* L, const char* method) {
  return SelfOf<CDebug>(L, method);
}

// ---- settings-group attributes ----

int ListFeelAttributes(lua_State* L) {
  const char* name = "ListFeelAttributes";
  if (!Args(L, 1, {{kDebug}, {"string"}})) FunctionError(L, name);
  Self(L, name)->ListFeelAttributes(tolua_getstring(L, 2, nullptr));
  return 0;
}

int SetFeelAttribute(lua_State* L) {
  const char* name = "SetFeelAttribute";
  if (!Args(L, 1, {{kDebug}, {"string"}, {"string"}, {"string"}})) FunctionError(L, name);
  Self(L, name)->SetFeelAttribute(tolua_getstring(L, 2, nullptr), tolua_getstring(L, 3, nullptr),
                                  tolua_getstring(L, 4, nullptr));
  return 0;
}

int GetFloatFeelAttribute(lua_State* L) {
  const char* name = "GetFloatFeelAttribute";
  if (!Args(L, 1, {{kDebug}, {"string"}, {"string"}})) FunctionError(L, name);
  tolua_pushnumber(L, Self(L, name)->GetFloatFeelAttribute(tolua_getstring(L, 2, nullptr),
                                                           tolua_getstring(L, 3, nullptr)));
  return 1;
}

// The text, or nil for an attribute that is no text. The string lives only until it is pushed, and
// pushing raises no error.
int GetStringFeelAttribute(lua_State* L) {
  const char* name = "GetStringFeelAttribute";
  if (!Args(L, 1, {{kDebug}, {"string"}, {"string"}})) FunctionError(L, name);
  CDebug* self = Self(L, name);
  const std::optional<std::string> text =
      self->GetStringFeelAttribute(tolua_getstring(L, 2, nullptr), tolua_getstring(L, 3, nullptr));
  if (text) {
    lua_pushlstring(L, text->data(), text->size());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// ---- switches ----

int EnableStats(lua_State* L) {
  const char* name = "EnableStats";
  if (!Args(L, 1, {{kDebug}, {"string"}, {"bool"}})) FunctionError(L, name);
  Self(L, name)->EnableStats(tolua_getstring(L, 2, nullptr), tolua_getbool(L, 3, false));
  return 0;
}

// A mask (number int) and a flag: (self, mask, on).
template <void (CDebug::*kSet)(int32_t, bool)>
int MaskSwitch(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kDebug}, {"number"}, {"bool"}})) FunctionError(L, name);
  (Self(L, name)->*kSet)(Int(L, 2), tolua_getbool(L, 3, false));
  return 0;
}
int SetNRAFlag(lua_State* L) {
  return MaskSwitch<&CDebug::SetNRAFlag>(L, "SetNRAFlag");
}
int SetDrawFilter(lua_State* L) {
  return MaskSwitch<&CDebug::SetDrawFilter>(L, "SetDrawFilter");
}

int EnableTgaSeries(lua_State* L) {
  const char* name = "EnableTgaSeries";
  if (!Args(L, 1, {{kDebug}, {"bool"}})) FunctionError(L, name);
  Self(L, name)->EnableTgaSeries(tolua_getbool(L, 2, false));
  return 0;
}

int SetMusicVolume(lua_State* L) {
  const char* name = "SetMusicVolume";
  if (!Args(L, 1, {{kDebug}, {"number"}})) FunctionError(L, name);
  Self(L, name)->SetMusicVolume(Int(L, 2));
  return 0;
}

// The script names of the members without arguments or results.
constexpr char kReportPathfinderStats[] = "ReportPathfinderStats";
constexpr char kMakeScreenshot[] = "MakeScreenshot";
constexpr char kReportMemoryLeaks[] = "ReportMemoryLeaks";
constexpr char kQuit[] = "Quit";
constexpr char kSaveUserSettings[] = "SaveUserSettings";

// The performance markers take a number from scripts; the engine's markers (which take a name) do
// nothing in this build, so the number is not passed on.
template <void (CDebug::*kMark)(const char*), const char* kName>
int PerfMarker(lua_State* L) {
  if (!Args(L, 1, {{kDebug}, {"number"}})) FunctionError(L, kName);
  (Self(L, kName)->*kMark)(nullptr);
  return 0;
}
constexpr char kPerfBegin[] = "PerfBegin";
constexpr char kPerfEnd[] = "PerfEnd";

// ---- the full-screen effects ----

// One of the five named vectors: (self, "const CVector3").
template <void (CDebug::*kSet)(const CVector3&), const char* kName>
int FSEVector3(lua_State* L) {
  if (!Args(L, 1, {{kDebug}, {kConstVector3}})) FunctionError(L, kName);
  const CVector3& value = FiniteRef<CVector3>(L, 2, kName);
  (Self(L, kName)->*kSet)(value);
  return 0;
}
constexpr char kGlowDetectionFactor[] = "FSESetGlowDetectionFactor";
constexpr char kHorizontalFilterStart[] = "FSESetHorizontalFilterStart";
constexpr char kHorizontalFilterDelta[] = "FSESetHorizontalFilterDelta";
constexpr char kVerticalFilterStart[] = "FSESetVerticalFilterStart";
constexpr char kVerticalFilterDelta[] = "FSESetVerticalFilterDelta";

// FSESetVectorParameter, 2 links: (index, "const Vector"), then (index, x, y, z, w), which scripts
// reach first.
int FSESetVectorParameter1(lua_State* L) {
  const char* name = "FSESetVectorParameter";
  if (!Args(L, 1, {{kDebug}, {"number"}, {kConstVector}})) FunctionError(L, name);
  const Vector& value = FiniteRef<Vector>(L, 3, name);
  Self(L, name)->FSESetVectorParameter(Int(L, 2), value);
  return 0;
}

int FSESetVectorParameter2(lua_State* L) {
  const char* name = "FSESetVectorParameter";
  if (!Args(L, 1, {{kDebug}, {"number"}, {"number"}, {"number"}, {"number"}, {"number"}}))
    return FSESetVectorParameter1(L);
  Self(L, name)->FSESetVectorParameter(Int(L, 2), Float(L, 3), Float(L, 4), Float(L, 5), Float(L, 6));
  return 0;
}

int FSESetFloatParameter(lua_State* L) {
  const char* name = "FSESetFloatParameter";
  if (!Args(L, 1, {{kDebug}, {"number"}, {"number"}})) FunctionError(L, name);
  Self(L, name)->FSESetFloatParameter(Int(L, 2), Float(L, 3));
  return 0;
}

}  // namespace

namespace game_package {

void OpenDebug(lua_State* L) {
  tolua_cclass(L, kDebug, "");
  tolua_function(L, kDebug, "ListFeelAttributes", ListFeelAttributes);
  tolua_function(L, kDebug, "SetFeelAttribute", SetFeelAttribute);
  tolua_function(L, kDebug, "GetFloatFeelAttribute", GetFloatFeelAttribute);
  tolua_function(L, kDebug, "GetStringFeelAttribute", GetStringFeelAttribute);
  tolua_function(L, kDebug, "EnableStats", EnableStats);
  tolua_function(
      L, kDebug, kReportPathfinderStats,
      CallWithoutArguments<CDebug, kDebug, &CDebug::ReportPathfinderStats, kReportPathfinderStats>);
  tolua_function(L, kDebug, "SetNRAFlag", SetNRAFlag);
  tolua_function(L, kDebug, "EnableTgaSeries", EnableTgaSeries);
  tolua_function(L, kDebug, kMakeScreenshot,
                 CallWithoutArguments<CDebug, kDebug, &CDebug::MakeScreenshot, kMakeScreenshot>);
  tolua_function(L, kDebug, kReportMemoryLeaks,
                 CallWithoutArguments<CDebug, kDebug, &CDebug::ReportMemoryLeaks, kReportMemoryLeaks>);
  tolua_function(L, kDebug, "SetMusicVolume", SetMusicVolume);
  tolua_function(L, kDebug, kQuit, CallWithoutArguments<CDebug, kDebug, &CDebug::Quit, kQuit>);
  tolua_function(L, kDebug, "SetDrawFilter", SetDrawFilter);
  tolua_function(L, kDebug, kSaveUserSettings,
                 CallWithoutArguments<CDebug, kDebug, &CDebug::SaveUserSettings, kSaveUserSettings>);
  tolua_function(L, kDebug, kPerfBegin, PerfMarker<&CDebug::PerfBegin, kPerfBegin>);
  tolua_function(L, kDebug, kPerfEnd, PerfMarker<&CDebug::PerfEnd, kPerfEnd>);
  tolua_function(L, kDebug, kGlowDetectionFactor,
                 FSEVector3<&CDebug::FSESetGlowDetectionFactor, kGlowDetectionFactor>);
  tolua_function(L, kDebug, kHorizontalFilterStart,
                 FSEVector3<&CDebug::FSESetHorizontalFilterStart, kHorizontalFilterStart>);
  tolua_function(L, kDebug, kHorizontalFilterDelta,
                 FSEVector3<&CDebug::FSESetHorizontalFilterDelta, kHorizontalFilterDelta>);
  tolua_function(L, kDebug, kVerticalFilterStart,
                 FSEVector3<&CDebug::FSESetVerticalFilterStart, kVerticalFilterStart>);
  tolua_function(L, kDebug, kVerticalFilterDelta,
                 FSEVector3<&CDebug::FSESetVerticalFilterDelta, kVerticalFilterDelta>);
  tolua_function(L, kDebug, "FSESetVectorParameter", FSESetVectorParameter1);
  tolua_function(L, kDebug, "FSESetVectorParameter", FSESetVectorParameter2);
  tolua_function(L, kDebug, "FSESetFloatParameter", FSESetFloatParameter);
  // The debug object has no data: an assignment of a CDebug (or nil) copies nothing.
  tolua_globalvar(L, "gDebug", GetStaticObject<&gDebug, kDebug>, SetStaticObject<kDebug>);
}

}  // namespace game_package
