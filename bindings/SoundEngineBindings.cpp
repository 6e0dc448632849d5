// CSoundEngine for scripts: the distance multipliers, the 3D, wall-occlusion and EAX switches, the room
// level and the sounds scale, the music player with its slots, wave preloading and the statistics. The
// requests return before the sound thread has carried them out; the switches, the multipliers and the
// queries act at once.

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "sound/SoundEngine.h"

namespace {

using namespace bind;

// Has to stay a character array: it is also a template argument of CallWithoutArguments,
// GetStaticObject and SetStaticObject, and a pointer to a string literal is not allowed there.
constexpr char kSound[] = "CSoundEngine";

// The handlers below call this after their Args test and pass the script-visible method name, the
// same one they give to FunctionError, so both kinds of failure can be reported under one name.
CSoundEngine* Self(lua_State* L, const char* method) {
  return SelfOf<CSoundEngine>(L, method);
}

// ---- the distance multipliers ----

template <float (CSoundEngine::*kGet)() const>
int GetMultiplier(lua_State* L, const char* name) {
  // The name is an ordinary parameter here, not a template argument, so this function does not
  // have the signature Lua calls; the thin wrappers below supply the getter and the name.
  if (!Args(L, 1, {{kSound}})) FunctionError(L, name);
  // The parentheses around the member access are required: a call binds tighter than ->*, so
  // without them the compiler would try to call kGet itself.
  tolua_pushnumber(L, (Self(L, name)->*kGet)());
  return 1;
}

// The setter counterpart of GetMultiplier. The new value is at stack index 2, because index 1
// holds the engine object of a colon call.
template <void (CSoundEngine::*kSet)(float)>
int SetMultiplier(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kSound}, {"number"}})) FunctionError(L, name);
  (Self(L, name)->*kSet)(Float(L, 2));
  // Returning 0 tells Lua that there are no results, so a script cannot chain on the call or read
  // the stored multiplier from it; it has to call the matching getter.
  return 0;
}

// These four wrappers have the one-argument signature that tolua_function registers. Each spells
// its name twice, here and in OpenSoundEngine: a change to one alone would make errors report a
// name scripts do not use.
int GetMinDistanceMult(lua_State* L) {
  return GetMultiplier<&CSoundEngine::GetMinDistanceMult>(L, "GetMinDistanceMult");
}
int SetMinDistanceMult(lua_State* L) {
  return SetMultiplier<&CSoundEngine::SetMinDistanceMult>(L, "SetMinDistanceMult");
}
int GetMaxDistanceMult(lua_State* L) {
  return GetMultiplier<&CSoundEngine::GetMaxDistanceMult>(L, "GetMaxDistanceMult");
}
int SetMaxDistanceMult(lua_State* L) {
  return SetMultiplier<&CSoundEngine::SetMaxDistanceMult>(L, "SetMaxDistanceMult");
}

// ---- calls without arguments and queries ----

// A query without arguments pushed as a flag.
template <bool (CSoundEngine::*kQuery)() const, const char* kName>
int Query(lua_State* L) {
  if (!Args(L, 1, {{kSound}})) FunctionError(L, kName);
  // Self runs only once the receiver's type has been accepted. The query is a const member that
  // returns bool, so a method that returns another type cannot be bound through this template.
  tolua_pushbool(L, (Self(L, kName)->*kQuery)());
  return 1;
}

// Named arrays, since a string literal cannot be a template argument. OpenSoundEngine uses each
// array both for the registration and as the name inside the handler, so the two cannot drift
// apart.
constexpr char kSwitch3DHardwareOff[] = "Switch3DHardwareOff";
constexpr char kSwitch3DHardwareOn[] = "Switch3DHardwareOn";
constexpr char kIsHardware3d[] = "IsHardware3d";
// Starts with a lower-case letter, unlike kIsHardware3d above and the C++ method it is bound to.
// Lua names are case-sensitive, so changing the spelling would break the scripts that call it.
constexpr char kIsHardware3DAllowed[] = "isHardware3DAllowed";
constexpr char kSwitchWallOcclusionOn[] = "SwitchWallOcclusionOn";
constexpr char kSwitchWallOcclusionOff[] = "SwitchWallOcclusionOff";
constexpr char kIsWallOcclusionOn[] = "IsWallOcclusionOn";
constexpr char kSwitchEAXOff[] = "SwitchEAXOff";
constexpr char kSwitchEAXOn[] = "SwitchEAXOn";
constexpr char kIsHardwareEAXAllowed[] = "isHardwareEAXAllowed";
constexpr char kPrintStats[] = "PrintStats";
constexpr char kMusicStop[] = "_Music_Stop";
constexpr char kMusicPause[] = "_Music_Pause";
constexpr char kMusicResume[] = "_Music_Resume";
constexpr char kMusicPush[] = "_Music_Push";
constexpr char kMusicPop[] = "_Music_Pop";
constexpr char kMusicClear[] = "_Music_Clear";
constexpr char kOnActivateApplication[] = "_OnActivateApplication";
constexpr char kReportStatistics[] = "ReportStatistics";

// ---- room level and sounds scale ----

int SetEAXGenericRoomLevel(lua_State* L) {
  const char* name = "_SetEAXGenericRoomLevel";
  if (!Args(L, 1, {{kSound}, {"number"}})) FunctionError(L, name);
  // The level is read with Int, while the multipliers above and the scales below are read with
  // Float.
  Self(L, name)->_SetEAXGenericRoomLevel(Int(L, 2));
  return 0;
}

// Both flags are required.
int SetSoundsScale(lua_State* L) {
  const char* name = "_SetSoundsScale";
  if (!Args(L, 1, {{kSound}, {"number"}, {"number"}, {"bool"}, {"bool"}})) FunctionError(L, name);
  // The argument order is the script's order: the scales come from indices 2 and 3, the flags from
  // 4 and 5.
  Self(L, name)->_SetSoundsScale(Float(L, 2), Float(L, 3), tolua_getbool(L, 4, false),
                                 tolua_getbool(L, 5, false));
  return 0;
}

// ---- music ----

// (name, stopOnStart = false, volume = 63, loop = true, settingsVolume = true)
int MusicPlay(lua_State* L) {
  const char* name = "_Music_Play";
  // A true in an entry marks the argument as optional. The defaults themselves are in the reads
  // below, so an argument made optional here also needs a fitting default there.
  if (!Args(L, 1, {{kSound}, {"string"}, {"bool", true}, {"number", true}, {"bool", true}, {"bool", true}}))
    FunctionError(L, name);
  // Arguments are matched by position. A call with ("theme", true, 40) passes stopOnStart true and
  // volume 40, and leaves loop and settingsVolume at true; a call with the name alone passes
  // false, 63, true and true.
  Self(L, name)->_Music_Play(tolua_getstring(L, 2, nullptr), tolua_getbool(L, 3, false), Int(L, 4, 63),
                             tolua_getbool(L, 5, true), tolua_getbool(L, 6, true));
  return 0;
}

int MusicFadeVolume(lua_State* L) {
  const char* name = "_Music_FadeVolume";
  if (!Args(L, 1, {{kSound}, {"number"}, {"number"}})) FunctionError(L, name);
  // The two numbers are read differently: the first as an integer, the second as a float. A call
  // with (40, 1.5) therefore keeps the fraction of its second argument.
  Self(L, name)->_Music_FadeVolume(Int(L, 2), Float(L, 3));
  return 0;
}

int MusicSetVolume(lua_State* L) {
  const char* name = "_Music_SetVolume";
  if (!Args(L, 1, {{kSound}, {"number"}})) FunctionError(L, name);
  // Sets the volume from a single integer and has no default, unlike the volume of _Music_Play,
  // which may be left out.
  Self(L, name)->_Music_SetVolume(Int(L, 2));
  return 0;
}

int MusicGoTo(lua_State* L) {
  const char* name = "_Music_GoTo";
  if (!Args(L, 1, {{kSound}, {"number"}, {"bool"}})) FunctionError(L, name);
  // The flag is required by the test above, so a script has to state it with every jump.
  Self(L, name)->_Music_GoTo(Int(L, 2), tolua_getbool(L, 3, false));
  return 0;
}

// One body serves both slot setters, because they take the same integer and string. With (2,
// "theme") the bound method receives 2 and that string; only kSet and kName differ between the two
// instances.
template <void (CSoundEngine::*kSet)(int, const char*), const char* kName>
int MusicSlotFile(lua_State* L) {
  if (!Args(L, 1, {{kSound}, {"number"}, {"string"}})) FunctionError(L, kName);
  (Self(L, kName)->*kSet)(Int(L, 2), tolua_getstring(L, 3, nullptr));
  return 0;
}
// Declared after the template that uses them, which is fine because the template needs its
// arguments only where OpenSoundEngine instantiates it.
constexpr char kMusicSetFile[] = "_Music_SetFile";
constexpr char kMusicSetLoopFile[] = "_Music_SetLoopFile";

// ---- waves ----

// (name, positional = false); the wave's length stays with the engine.
int PreloadFreeWave(lua_State* L) {
  const char* name = "_PreloadFreeWave";
  if (!Args(L, 1, {{kSound}, {"string"}, {"bool", true}})) FunctionError(L, name);
  // Whatever the engine returns is dropped here; returning it to scripts would need a push and a
  // result count of 1.
  Self(L, name)->_PreloadFreeWave(tolua_getstring(L, 2, nullptr), tolua_getbool(L, 3, false));
  return 0;
}

}  // namespace

namespace game_package {

// The class is registered first because the calls after it attach their functions to it by name.
// The global comes last, when the class it exposes already has all its methods.
void OpenSoundEngine(lua_State* L) {
  tolua_cclass(L, kSound, "");
  tolua_function(L, kSound, "GetMinDistanceMult", GetMinDistanceMult);
  tolua_function(L, kSound, "SetMinDistanceMult", SetMinDistanceMult);
  tolua_function(L, kSound, "GetMaxDistanceMult", GetMaxDistanceMult);
  tolua_function(L, kSound, "SetMaxDistanceMult", SetMaxDistanceMult);
  // CallWithoutArguments builds a complete handler from the class, its type name, the member and
  // the script name, so a method that takes nothing needs no function of its own in this file.
  tolua_function(
      L, kSound, kSwitch3DHardwareOff,
      CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::Switch3DHardwareOff, kSwitch3DHardwareOff>);
  tolua_function(
      L, kSound, kSwitch3DHardwareOn,
      CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::Switch3DHardwareOn, kSwitch3DHardwareOn>);
  tolua_function(L, kSound, kIsHardware3d, Query<&CSoundEngine::IsHardware3d, kIsHardware3d>);
  tolua_function(L, kSound, kIsHardware3DAllowed,
                 Query<&CSoundEngine::IsHardware3DAllowed, kIsHardware3DAllowed>);
  tolua_function(L, kSound, kSwitchWallOcclusionOn,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::SwitchWallOcclusionOn,
                                      kSwitchWallOcclusionOn>);
  tolua_function(L, kSound, kSwitchWallOcclusionOff,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::SwitchWallOcclusionOff,
                                      kSwitchWallOcclusionOff>);
  tolua_function(L, kSound, kIsWallOcclusionOn, Query<&CSoundEngine::IsWallOcclusionOn, kIsWallOcclusionOn>);
  tolua_function(L, kSound, kSwitchEAXOff,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::SwitchEAXOff, kSwitchEAXOff>);
  tolua_function(L, kSound, kSwitchEAXOn,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::SwitchEAXOn, kSwitchEAXOn>);
  // The script name and the C++ name differ here: isHardwareEAXAllowed is answered by
  // IsEAXAvailable. Search for both when changing either.
  tolua_function(L, kSound, kIsHardwareEAXAllowed,
                 Query<&CSoundEngine::IsEAXAvailable, kIsHardwareEAXAllowed>);
  tolua_function(L, kSound, "_SetEAXGenericRoomLevel", SetEAXGenericRoomLevel);
  tolua_function(L, kSound, "_SetSoundsScale", SetSoundsScale);
  tolua_function(L, kSound, kPrintStats,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::PrintStats, kPrintStats>);
  // The leading underscore of this and the other underscored names is part of what scripts must
  // write.
  tolua_function(L, kSound, "_Music_Play", MusicPlay);
  tolua_function(L, kSound, kMusicStop,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::_Music_Stop, kMusicStop>);
  tolua_function(L, kSound, kMusicPause,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::_Music_Pause, kMusicPause>);
  tolua_function(L, kSound, kMusicResume,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::_Music_Resume, kMusicResume>);
  tolua_function(L, kSound, "_Music_FadeVolume", MusicFadeVolume);
  tolua_function(L, kSound, "_Music_SetVolume", MusicSetVolume);
  tolua_function(L, kSound, kMusicPush,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::_Music_Push, kMusicPush>);
  tolua_function(L, kSound, kMusicPop,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::_Music_Pop, kMusicPop>);
  tolua_function(L, kSound, "_Music_GoTo", MusicGoTo);
  tolua_function(L, kSound, kMusicClear,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::_Music_Clear, kMusicClear>);
  // The member and the name have to be changed together in these two registrations; a mixed pair
  // would still compile, since both setters have the same type.
  tolua_function(L, kSound, kMusicSetFile, MusicSlotFile<&CSoundEngine::_Music_SetFile, kMusicSetFile>);
  tolua_function(L, kSound, kMusicSetLoopFile,
                 MusicSlotFile<&CSoundEngine::_Music_SetLoopFile, kMusicSetLoopFile>);
  tolua_function(L, kSound, kOnActivateApplication,
                 CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::_OnActivateApplication,
                                      kOnActivateApplication>);
  tolua_function(L, kSound, "_PreloadFreeWave", PreloadFreeWave);
  // Takes no argument, unlike the CTextureManager method of the same name, which accepts an
  // optional number.
  tolua_function(
      L, kSound, kReportStatistics,
      CallWithoutArguments<CSoundEngine, kSound, &CSoundEngine::ReportStatistics, kReportStatistics>);
  // Scripts reach a sound engine only through this global, so what they assign is the engine itself (or
  // nil): nothing is copied. Copying the engine onto itself would empty its wave table before refilling
  // it, while the sound thread reads the table.
  tolua_globalvar(L, "gSoundEngine", GetStaticObject<&gSoundEngine, kSound>, SetStaticObject<kSound>);
}

}  // namespace game_package
