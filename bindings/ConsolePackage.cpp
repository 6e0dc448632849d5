// The console package (class CConsole, its constants and the global gConsole) and the glue functions
// gcprint, getregistry, deleteclone and globals.

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"
#include "core/log/Console.h"
#include "game/FrontendHost.h"

namespace {

using namespace bind;

// Connects the engine's log console to Lua and adds a few global helper functions. Class methods
// go through shared templates that check the arguments, fetch the object and call the member
// chosen at compile time. Overloads sharing a script name form a chain in which the wrapper
// registered last tests its own arguments and calls the earlier one if they do not fit.
// OpenConsoleScriptPackage and CloseConsoleScriptPackage set and clear the package's globals, and
// OpenScriptGlue adds to the class that the former declares. The global gConsole pointer is shared
// with the engine, so an assignment from a script changes the console that engine code sees.
constexpr const char* kConsole = "CConsole";

// Show and AutoShow: (self, optional flag defaulting to true).
template <void (CConsole::*Operation)(bool)>
int FlagMethod(lua_State* L, const char* name) {
  // The member is a template argument because a lua_CFunction receives nothing but the Lua state;
  // the thin wrappers below supply both it and the name for errors.
  if (!Args(L, 1, {kConsole, Opt("bool")})) FunctionError(L, name);
  CConsole* self = SelfOf<CConsole>(L, name);
  const bool flag = tolua_getbool(L, 2, true);
  (self->*Operation)(flag);
  return 0;
}

int Show(lua_State* L) {
  return FlagMethod<&CConsole::Show>(L, "Show");
}

int AutoShow(lua_State* L) {
  return FlagMethod<&CConsole::AutoShow>(L, "AutoShow");
}

int PrintText(lua_State* L) {
  if (!Args(L, 1, {kConsole, "string"})) FunctionError(L, "print");
  CConsole* self = SelfOf<CConsole>(L, "print");
  const char* text = tolua_getstring(L, 2, nullptr);
  // The text is passed as an argument and not as the format, so a percent sign in a script's
  // message, as in "100%", prints as it is.
  self->print("%s", text ? text : "");
  return 0;
}

// The later overload: (self, message type, text); falls back to (self, text).
int PrintTyped(lua_State* L) {
  // print(1, "text") matches here, while print("text") fails this test and goes to PrintText,
  // which checks again and reports the error if that form does not fit either.
  if (!Args(L, 1, {kConsole, "number", "string"})) return PrintText(L);
  CConsole* self = SelfOf<CConsole>(L, "print");
  const int type = Int(L, 2);
  const char* text = tolua_getstring(L, 3, nullptr);
  self->print(type, "%s", text ? text : "");
  return 0;
}

// (self, text) methods.
template <void (CConsole::*Operation)(const char*)>
int TextMethod(lua_State* L, const char* name) {
  if (!Args(L, 1, {kConsole, "string"})) FunctionError(L, name);
  CConsole* self = SelfOf<CConsole>(L, name);
  const char* text = tolua_getstring(L, 2, nullptr);
  (self->*Operation)(text ? text : "");
  return 0;
}

int PushStateString(lua_State* L) {
  return TextMethod<&CConsole::PushStateString>(L, "PushStateString");
}

int BeginProgress(lua_State* L) {
  return TextMethod<&CConsole::BeginProgress>(L, "BeginProgress");
}

// (self) methods.
template <void (CConsole::*Operation)()>
int PlainMethod(lua_State* L, const char* name) {
  if (!Args(L, 1, {kConsole})) FunctionError(L, name);
  CConsole* self = SelfOf<CConsole>(L, name);
  (self->*Operation)();
  return 0;
}

int PopStateString(lua_State* L) {
  return PlainMethod<&CConsole::PopStateString>(L, "PopStateString");
}

int EndProgress(lua_State* L) {
  return PlainMethod<&CConsole::EndProgress>(L, "EndProgress");
}

int ShowPercent(lua_State* L) {
  // Errors carry the script name ShowProgress, which both overloads share, not the name of this
  // wrapper.
  if (!Args(L, 1, {kConsole, "number"})) FunctionError(L, "ShowProgress");
  CConsole* self = SelfOf<CConsole>(L, "ShowProgress");
  self->ShowProgress(Float(L, 2));
  return 0;
}

// The later overload: (self, position, total); falls back to (self, percentage).
int ShowPositionOfTotal(lua_State* L) {
  // Two numbers are read as integers and passed on unchanged, so (30, 120) reaches the member as
  // 30 and 120; a single number takes the other path as a float.
  if (!Args(L, 1, {kConsole, "number", "number"})) return ShowPercent(L);
  CConsole* self = SelfOf<CConsole>(L, "ShowProgress");
  self->ShowProgress(Int(L, 2), Int(L, 3));
  return 0;
}

int GetConsole(lua_State* L) {
  // Runs on each read of the script variable, so scripts see the current pointer even after it was
  // replaced.
  tolua_pushusertype(L, gConsole, tolua_tag(L, kConsole));
  return 1;
}

// Only a CConsole replaces the engine's console; nil is refused as well, so the log is never lost.
int SetConsole(lua_State* L) {
  if (lua_isnil(L, 2) || !tolua_istype(L, 2, tolua_tag(L, kConsole), 0)) InvalidAssignment(L);
  // Only the pointer changes; the previous console is not deleted here.
  gConsole = static_cast<CConsole*>(tolua_getusertype(L, 2, nullptr));
  return 0;
}

// getregistry () -> the registry; getregistry (name) -> its entry; anything else -> nothing.
int GetRegistry(lua_State* L) {
  // This pushes the registry table itself, not a copy, so changes a script makes to it are real.
  if (lua_gettop(L) == 0) {
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    return 1;
  }
  // lua_type is strict where lua_isstring would also accept a number: getregistry("5") looks up an
  // entry, getregistry(5) returns nothing.
  if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TSTRING) {
    lua_pushvalue(L, 1);
    // A raw read replaces the name on the stack with its entry; an unknown name gives nil, still
    // counted as one result.
    lua_rawget(L, LUA_REGISTRYINDEX);
    return 1;
  }
  return 0;
}

// deleteclone (object): the engine takes a script-owned object back; 1 when it was one.
int DeleteClone(lua_State* L) {
  if (!Args(L, 1, {"userdata"})) FunctionError(L, "deleteclone");
  if (!tolua_hasclones(L)) {
    if (gConsole) gConsole->print(1, "No clone state!");
    return 0;
  }
  void* object = tolua_getusertype(L, 1, nullptr);
  // A null object skips the release and takes -1, the same path as an object that was not a clone.
  // Tag 0 or above means it was released.
  const int tag = object ? tolua_releaseclone(L, object) : -1;
  if (tag < 0) return 0;
  if (gConsole) gConsole->print(0, "destroying clone of type %d", tag);
  lua_pushnumber(L, 1);
  return 1;
}

// gConsole:gcprint (text): a line (or lines) of the drop-down console.
int GcPrint(lua_State* L) {
  if (!Args(L, 1, {kConsole, "string"})) FunctionError(L, "gcprint");
  // Called for its check of self alone; the text goes to the console of glwfc, not to this object.
  SelfOf<CConsole>(L, "gcprint");
  const char* text = tolua_getstring(L, 2, nullptr);
  glwfc.GetConsole().Printf("%s", text ? text : "");
  return 0;
}

int Globals(lua_State* L) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  return 1;
}

// The position is the constant's value, from COLOR_WHITE = 0 to COLOR_LBLUE = 7, so reordering the
// names changes what scripts pass. A new name also needs the loop bound of 8 in
// OpenConsoleScriptPackage raised.
const char* const kColourNames[] = {"COLOR_WHITE",  "COLOR_RED",  "COLOR_YELLOW", "COLOR_GREEN",
                                    "COLOR_PURPLE", "COLOR_BLUE", "COLOR_ORANGE", "COLOR_LBLUE"};

}  // namespace

void OpenConsoleScriptPackage(lua_State* L) {
  tolua_open(L);
  tolua_usertype(L, "CConsole");
  tolua_constant(L, nullptr, "EOLN", 0);
  for (int i = 0; i < 8; ++i) tolua_constant(L, nullptr, kColourNames[i], i);
  tolua_cclass(L, "CConsole", "");
  tolua_function(L, "CConsole", "Show", Show);
  tolua_function(L, "CConsole", "AutoShow", AutoShow);
  tolua_function(L, "CConsole", "print", PrintText);
  // Must follow PrintText: the later registration is the one scripts reach, and only PrintTyped
  // knows how to fall back. ShowPercent and ShowPositionOfTotal below depend on the same order.
  tolua_function(L, "CConsole", "print", PrintTyped);
  tolua_function(L, "CConsole", "PushStateString", PushStateString);
  tolua_function(L, "CConsole", "PopStateString", PopStateString);
  tolua_function(L, "CConsole", "BeginProgress", BeginProgress);
  tolua_function(L, "CConsole", "ShowProgress", ShowPercent);
  tolua_function(L, "CConsole", "ShowProgress", ShowPositionOfTotal);
  tolua_function(L, "CConsole", "EndProgress", EndProgress);
  tolua_globalvar(L, "gConsole", GetConsole, SetConsole);
}

void CloseConsoleScriptPackage(lua_State* L) {
  lua_pushnil(L);
  lua_setglobal(L, "EOLN");
  for (const char* name : kColourNames) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_pushnil(L);
  lua_setglobal(L, "CConsole");
  // The accessors are dropped first, then the raw write clears the name in the globals table
  // without triggering any metamethod.
  tolua_globalvar(L, "gConsole", nullptr, nullptr);
  lua_pushliteral(L, "gConsole");
  lua_pushnil(L);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

void OpenScriptGlue(lua_State* L) {
  // Needs the CConsole class from OpenConsoleScriptPackage. The three functions below are plain
  // globals, which CloseConsoleScriptPackage does not clear.
  tolua_function(L, "CConsole", "gcprint", GcPrint);
  lua_register(L, "getregistry", GetRegistry);
  lua_register(L, "deleteclone", DeleteClone);
  lua_register(L, "globals", Globals);
}
