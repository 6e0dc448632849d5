#include "script/LuaSystem.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/save/SavegameNames.h"
#include "core/settings/GameDebugFeel.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/threads/MainThreadBeat.h"
#include "platform/system/ProgramConstants.h"
#include "platform/tolua/ToLua.h"
#include "properties/DynamicString.h"
#include "script/LuaElement.h"
#include "script/LuaObjects.h"
#include "script/ScriptPackageOpeners.h"
#include "script/TickScheduler.h"

namespace {

// The id scripts find a scene object by (-1 without the scene's hooks).
int32_t ScriptObjectId(const CBaseObject* object) {
  CScriptSceneHooks* scene = GetScriptSceneHooks();
  return scene ? scene->GetId(object) : -1;
}

}  // namespace

CLuaSystem gLua;
const uint32_t CLuaSystem::kNoVersion = 0;

namespace {

const char* const kCodeTexts[] = {
    "",
    "LUA: error while running the chunk.",
    "LUA: error opening the file.",
    "LUA: syntax error during pre-compilation.",
    "LUA: memory allocation error.",
    "LUA: error while running _ERRORMESSAGE.",
};

// The message handler of every protected call: logs the script's message with its traceback. It reads
// debug.traceback raw, so that a globals table with its own access rules cannot fail it.
int LogScriptMessage(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  lua_pushliteral(L, "debug");
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_istable(L, -1)) {
    lua_pushliteral(L, "traceback");
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
      lua_pushstring(L, message ? message : "(error object is not a string)");
      lua_pushinteger(L, 2);
      if (lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1)) message = lua_tostring(L, -1);
    }
  }
  if (gConsole) gConsole->print(1, "LUA: %s", message ? message : "(error object is not a string)");
  lua_settop(L, 1);
  return 1;
}

void LineHook(lua_State* L, lua_Debug* ar) {
  if (!gConsole || !lua_getinfo(L, "lnS", ar)) return;
  const char* source = ar->source ? ar->source : "?";
  if (*source == '@' || *source == '=') ++source;
  gConsole->print(0, "LUA_LINE_HOOK: %s[%d], func %s", source, ar->currentline, ar->name ? ar->name : "?");
}

// The time limit and the stop flag (main thread; the flag itself may be set from anywhere).
const std::atomic<bool>* gStopFlag = nullptr;
bool gLineHookOn = false;     // the debug line hook logs lines
double gCallStart = 0.0;      // the outermost call's first check (monotonic seconds); 0 before it
double gStopSeen = 0.0;       // the first check of the outermost call that saw the stop flag; 0 before it
bool gCallBroken = false;     // the outermost call was broken: every instruction raises again
bool gBrokenByLimit = false;  // the last outermost call was broken by the time limit (until the next one)
// The main thread is inside a protected call into scripts (read by a watchdog thread).
std::atomic<bool> gInScriptCall{false};
// A script called debug.sethook since the outermost call last made sure of the time limit's hooks.
bool gHooksTouched = false;
// The debug library's own sethook, which scripts reach only through WatchedSetHook.
lua_CFunction gLibrarySetHook = nullptr;

// debug.sethook as scripts see it: the library's own, noted so that the next outermost call puts the
// time limit's hook back where a script took it off.
int WatchedSetHook(lua_State* L) {
  gHooksTouched = true;
  return gLibrarySetHook ? gLibrarySetHook(L) : 0;
}
// Held while the state is made or closed, and while another thread sets its hooks again.
std::mutex gStatesLock;
char gBrokenMessage[96] = {};

double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Script_time_limit, kept in its range also when a script has set it.
double ScriptTimeLimit() {
  const float limit =
      gGameDebugFeel ? gGameDebugFeel->Script_time_limit : CGameDebugFeel::kScriptTimeLimitDefault;
  if (std::isnan(limit)) return CGameDebugFeel::kScriptTimeLimitDefault;
  if (limit < CGameDebugFeel::kScriptTimeLimitMin) return CGameDebugFeel::kScriptTimeLimitMin;
  if (limit > CGameDebugFeel::kScriptTimeLimitMax) return CGameDebugFeel::kScriptTimeLimitMax;
  return limit;
}

// Text equality: the call path compares two short names on every call.
inline bool SameText(const char* a, const char* b) {
  return std::strcmp(a, b) == 0;
}

// The slot of a pointer in the call caches.
size_t SlotOf(const void* pointer) {
  const auto bits = reinterpret_cast<uintptr_t>(pointer);
  return static_cast<size_t>((bits >> 4) ^ (bits >> 12));
}

CPerfCounter* ScriptCounter() {
  return GameFrame().Counter(CGameFrame::COUNTER_LUA).counter.get();
}

// The "LUA" profiler counter around one call into scripts. A disabled counter is not called at all; the
// game changes the enable flag only between frames, never inside a call.
class CScriptCallScope {
 public:
  CScriptCallScope() : counter_(ScriptCounter()) {
    if (counter_ && !counter_->IsEnabled()) counter_ = nullptr;
    if (counter_) counter_->Begin();
  }
  ~CScriptCallScope() {
    if (counter_) counter_->End();
  }
  CScriptCallScope(const CScriptCallScope&) = delete;
  CScriptCallScope& operator=(const CScriptCallScope&) = delete;

 private:
  CPerfCounter* counter_;
};

}  // namespace

int MapLuaStatus(int status) {
  switch (status) {
    case 0:
      return LUA_CODE_OK;
    case LUA_ERRRUN:
      return LUA_CODE_RUN;
    case LUA_ERRFILE:
      return LUA_CODE_FILE;
    case LUA_ERRSYNTAX:
      return LUA_CODE_SYNTAX;
    case LUA_ERRMEM:
      return LUA_CODE_MEMORY;
    case LUA_ERRERR:
      return LUA_CODE_ERROR;
    default:
      return 6;
  }
}

void ReportLuaError(const char* where, int code) {
  if (code == 0 || !gConsole) return;
  gConsole->print(1, "LUA: error in '%s'", where ? where : "");
  gConsole->print(1, "%s", code >= 1 && code <= 5 ? kCodeTexts[code] : "LUA: unknown error.");
}

void SetScriptStopFlag(const std::atomic<bool>* flag) {
  gStopFlag = flag;
}

// Counts instructions, and lines while the line hook is on.
void CLuaSystem::ArmHook(lua_State* L, int count) {
  lua_sethook(L, CountHook, LUA_MASKCOUNT | (gLineHookOn ? LUA_MASKLINE : 0), count);
}

void CLuaSystem::EnterProtected() {
  if (protectedDepth_++ == 0) {
    gCallStart = 0.0;
    gStopSeen = 0.0;
    gCallBroken = false;
    gBrokenByLimit = false;
    // A script that took the limit's hook off (debug.sethook) has it back from its next call on.
    if (gHooksTouched) {
      gHooksTouched = false;
      for (lua_State* L : {gLua.state_, gLua.calls_})
        if (L && lua_gethook(L) != CountHook) ArmHook(L, kScriptCheckInstructions);
    }
    gInScriptCall.store(true, std::memory_order_relaxed);
  }
}

void CLuaSystem::LeaveProtected() {
  // A thread left checking every instruction takes its usual count back at its next check.
  if (--protectedDepth_ == 0) {
    gCallBroken = false;
    gInScriptCall.store(false, std::memory_order_relaxed);
    BeatMainThread();
  }
}

void CLuaSystem::RearmStopHooks() {
  // The main thread makes or closes the state only outside script calls; while it holds the lock it is
  // doing so, and nothing is set.
  const std::unique_lock<std::mutex> guard(gStatesLock, std::try_to_lock);
  if (!guard.owns_lock() || !gInScriptCall.load()) return;
  for (lua_State* L : {gLua.state_, gLua.calls_})
    if (L) lua_sethook(L, CountHook, LUA_MASKCOUNT, kScriptCheckInstructions);
}

void CLuaSystem::CountHook(lua_State* L, lua_Debug* ar) {
  if (ar->event == LUA_HOOKLINE) {
    if (gLineHookOn) LineHook(L, ar);
    return;
  }
  if (ar->event != LUA_HOOKCOUNT) return;
  // Outside every protected call of ours a raised error could not be caught safely.
  if (protectedDepth_ == 0) return;
  if (!gCallBroken) {
    // A thread left checking every instruction by a broken call takes its usual count back first.
    if (lua_gethookcount(L) != kScriptCheckInstructions) {
      ArmHook(L, kScriptCheckInstructions);
      return;
    }
    const double limit = ScriptTimeLimit();
    const double now = MonotonicSeconds();
    if (gCallStart == 0.0) gCallStart = now;
    if (gStopFlag && gStopFlag->load(std::memory_order_relaxed)) {
      // A call that is merely long (a frame's script) finishes; one still running after the grace is
      // broken.
      if (gStopSeen == 0.0) gStopSeen = now;
      if (now - gStopSeen <= kScriptStopGrace) return;
      std::snprintf(gBrokenMessage, sizeof gBrokenMessage, "script stopped: the game is ending");
    } else {
      if (now - gCallStart <= limit) return;
      std::snprintf(gBrokenMessage, sizeof gBrokenMessage, "script timeout: the call ran longer than %g s",
                    limit);
      gBrokenByLimit = true;
    }
    gCallBroken = true;
  }
  ArmHook(L, 1);
  luaL_error(L, "%s", gBrokenMessage);
}

namespace {

// What RunLuaProtected runs, and how its inner call ended.
struct CProtectedRun {
  lua_CFunction function;
  void* context;
  int status;
};

// Under lua_cpcall: calls the function with the message handler, so that nothing is pushed outside the
// protection.
int RunWithHandler(lua_State* L) {
  auto* run = static_cast<CProtectedRun*>(lua_touserdata(L, 1));
  lua_pushcfunction(L, LogScriptMessage);
  lua_pushcfunction(L, run->function);
  lua_pushlightuserdata(L, run->context);
  run->status = lua_pcall(L, 1, 0, 2);
  return 0;
}

}  // namespace

int RunLuaProtected(lua_State* L, int (*function)(lua_State*), void* context, const char* where) {
  if (!L) return 0;
  const int top = lua_gettop(L);
  CProtectedRun run{function, context, 0};
  // A state the script system did not make gets the time limit's hook too.
  if (lua_gethook(L) != CLuaSystem::CountHook) CLuaSystem::ArmHook(L, kScriptCheckInstructions);
  CLuaSystem::EnterProtected();
  int status = lua_cpcall(L, RunWithHandler, &run);
  CLuaSystem::LeaveProtected();
  if (status == 0) {
    status = run.status;
  } else if (gConsole) {
    // Failed before the handler was in place (no memory, or a finalizer that the allocation ran).
    gConsole->print(1, "LUA: %s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no message)");
  }
  lua_settop(L, top);
  const int code = MapLuaStatus(status);
  ReportLuaError(where, code);
  return code;
}

CLuaSystem::CLuaSystem() {
  if (this == &gLua) alive_ = true;
}

CLuaSystem::~CLuaSystem() {
  if (this == &gLua) alive_ = false;
  if (state_) {
    if (GetScriptTextHooks() == this) SetScriptTextHooks(nullptr);
    lua_close(state_);
    state_ = nullptr;
    calls_ = nullptr;
  }
}

int CLuaSystem::OnPanic(lua_State* L) {
  if (gConsole)
    gConsole->print(1, "LUA: %s",
                    lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)");
  // Only a guard with no protected call of ours between it and here can take the error: unwinding
  // through a protected call would leave that call's thread pointing into a dead frame.
  if (guardedAt_ >= 0 && guardedAt_ == protectedDepth_) {
    gLua.panicked_ = L;
    throw CLuaPanic();
  }
  if (gConsole) gConsole->print(1, "LUA: a script error outside every guarded point ends the program");
  return 0;  // Lua ends the program
}

void CLuaSystem::RecoverFromPanic(const char* where) {
  lua_State* L = panicked_;
  panicked_ = nullptr;
  // Lua has already cut the thread's stack back to its base, with the error object on it.
  lastPanicOnCalls_ = L && L == calls_;
  if (lastPanicOnCalls_) {
    ResetCallThread();
  } else if (L) {
    lua_settop(L, 0);
  }
  ReportLuaError(where, LUA_CODE_RUN);
}

void CLuaSystem::ResetCallThread() {
  lua_State* T = calls_;
  lua_settop(T, 0);
  lua_checkstack(T, kCallBase + 40);
  lua_rawgeti(T, LUA_REGISTRYINDEX, errorHandler_);
  lua_settop(T, kCallBase);
  ResetCallCaches();
}

int CLuaSystem::OpenState(lua_State* L) {
  auto* self = static_cast<CLuaSystem*>(lua_touserdata(L, 1));
  const lua_CFunction libraries[] = {luaopen_base, luaopen_table, luaopen_string,
                                     luaopen_math, luaopen_io,    luaopen_debug};
  for (lua_CFunction open : libraries) {
    lua_pushcfunction(L, open);
    lua_call(L, 0, 0);
  }
  // Scripts change hooks only through debug.sethook: it is watched.
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "sethook");
  if (lua_tocfunction(L, -1)) gLibrarySetHook = lua_tocfunction(L, -1);
  lua_pop(L, 1);
  lua_pushcfunction(L, WatchedSetHook);
  lua_setfield(L, -2, "sethook");
  lua_pop(L, 1);
  lua_pushcfunction(L, LogScriptMessage);
  self->errorHandler_ = luaL_ref(L, LUA_REGISTRYINDEX);
  tolua_open(L);
  self->version_ = tolua_versionaddress(L);
  self->mateKeys_ = tolua_matekeysversionaddress(L);
  // The call thread (its fixed places are made by Start, outside this protected call: raising on
  // another thread in here would be unprotected).
  self->calls_ = lua_newthread(L);
  self->callsReference_ = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

namespace {

// Protected: (lightuserdata pointer to a package opener).
int OpenPackage(lua_State* L) {
  (*static_cast<void (**)(lua_State*)>(lua_touserdata(L, 1)))(L);
  return 0;
}

}  // namespace

void CLuaSystem::Start(int mode) {
  if (state_) Close();
  startMode_ = mode;
  started_ = true;
  ResetCallCaches();
  stopped_.clear();
  if (gConsole) gConsole->print(5, "LUA system starting...");
  lua_State* L = luaL_newstate();
  if (!L) {
    if (gConsole) gConsole->print(1, "LUA: the script state cannot be made");
    return;
  }
  lua_atpanic(L, OnPanic);
  // The call thread and every thread the scripts make take the hook from here.
  ArmHook(L, kScriptCheckInstructions);
  std::unique_lock<std::mutex> making(gStatesLock);
  state_ = L;
  bool opened = false;
  Guarded("Start", [&] {
    opened = RunLuaProtected(L, OpenState, this, "Start") == 0 && calls_;
    // The call thread's message handler and cache places stay below every call.
    if (opened) ResetCallThread();
  });
  if (!opened || !calls_) {
    if (gConsole) gConsole->print(1, "LUA: the script state cannot be made");
    lua_close(L);
    state_ = nullptr;
    calls_ = nullptr;
    callsReference_ = -2;
    errorHandler_ = -2;
    version_ = &kNoVersion;
    mateKeys_ = &kNoVersion;
    return;
  }
  making.unlock();
  // A package whose opening fails is reported; the others still open.
  CScriptPackageOpeners packages = GetScriptPackageOpeners();
  for (void (**open)(lua_State*) :
       {&packages.bitLibrary, &packages.console, &packages.glue, &packages.scriptSystem, &packages.objects}) {
    if (*open) RunLuaProtected(L, OpenPackage, open, "Start");
  }
  OpenGameAndUserInterfaceScriptPackages();
  if (gEngineMode == ENGINE_LOCAL_EDITOR && packages.editor)
    RunLuaProtected(L, OpenPackage, &packages.editor, "Start");
  lua_settop(L, 0);
  SetScriptTextHooks(this);
}

namespace {

// Protected: (lightuserdata CCountedOpen): a package open that returns a result.
struct CCountedOpen {
  int (*open)(lua_State*);
  int result;
};
int OpenCountedPackage(lua_State* L) {
  auto* open = static_cast<CCountedOpen*>(lua_touserdata(L, 1));
  open->result = open->open(L);
  return 0;
}

}  // namespace

int CLuaSystem::OpenGameAndUserInterfaceScriptPackages() {
  if (!state_) return 0;
  CScriptPackageOpeners packages = GetScriptPackageOpeners();
  // The game package first, then the interface package, whose result is the result of the whole.
  CCountedOpen game{packages.game, 0};
  if (game.open) RunLuaProtected(state_, OpenCountedPackage, &game, "Start");
  CCountedOpen userInterface{packages.userInterface, 0};
  if (userInterface.open) RunLuaProtected(state_, OpenCountedPackage, &userInterface, "Start");
  return userInterface.result;
}

void CLuaSystem::Close() {
  if (gConsole) gConsole->print(5, "LUA system closing...");
  if (!state_) return;
  CScriptSceneHooks* scene = GetScriptSceneHooks();
  void* manager = scene ? scene->GetObjectManager() : nullptr;
  if (started_ && manager) {
    CScriptCallScope scope;
    Guarded("GameClose", [&] {
      const CCall call = BeginCall(manager, "CObjectManager", "GameClose");
      if (call.result == CALL_READY) FinishCall(call, 0, manager, "CObjectManager", "GameClose");
    });
  }
  ResetCallCaches();
  stopped_.clear();  // their references go with the state
  lua_settop(state_, 0);
  const std::lock_guard<std::mutex> closing(gStatesLock);
  lua_close(state_);
  state_ = nullptr;
  calls_ = nullptr;
  callsReference_ = -2;
  errorHandler_ = -2;
  version_ = &kNoVersion;
  mateKeys_ = &kNoVersion;
  if (GetScriptTextHooks() == this) SetScriptTextHooks(nullptr);
}

int CLuaSystem::RunChunk(int loadStatus, const char* where) {
  lua_State* L = state_;
  int status = loadStatus;
  if (status == 0) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, errorHandler_);
    lua_insert(L, -2);
    const int handler = lua_gettop(L) - 1;
    EnterProtected();
    status = lua_pcall(L, 0, 0, handler);
    LeaveProtected();
    lua_remove(L, handler);
  } else if (gConsole) {
    gConsole->print(1, "LUA: %s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no message)");
  }
  if (status != 0) lua_pop(L, 1);
  const int code = MapLuaStatus(status);
  ReportLuaError(where, code);
  return code;
}

int CLuaSystem::DoString(const char* text) {
  if (!CanRun() || !text) return 0;
  CScriptCallScope scope;
  const int top = lua_gettop(state_);
  int code = LUA_CODE_RUN;
  Guarded(text, [&] { code = RunChunk(luaL_loadbuffer(state_, text, std::strlen(text), text), text); });
  // A caught panic of this state has emptied its stack already.
  if (lua_gettop(state_) > top) lua_settop(state_, top);
  return code;
}

namespace {

// Protected: (lightuserdata path) -> gSave.Save(path), gSave and its Save read inside the protection.
int CallSaveScript(lua_State* L) {
  const auto* path = static_cast<const std::string*>(lua_touserdata(L, 1));
  lua_getglobal(L, "gSave");
  if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
    lua_pushliteral(L, "gSave is not a table");
    lua_error(L);
  }
  lua_getfield(L, -1, "Save");
  lua_pushlstring(L, path->data(), path->size());
  lua_call(L, 1, 0);
  return 0;
}

}  // namespace

int CLuaSystem::RunSaveScript(const char* path) {
  if (!CanRun() || !path) return 0;
  std::string slashed(path);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  const std::string where = "gSave.Save('" + slashed + "');";
  CScriptCallScope scope;
  return RunLuaProtected(state_, CallSaveScript, &slashed, where.c_str());
}

void CLuaSystem::PlayFile(const char* name, int mode) {
  if (!CanRun() || !name) return;
  char source[kMaxPath + 1];
  char compiled[kMaxPath + 1];
  int sourceLength = 0;
  int compiledLength = 0;
  switch (mode) {
    case 0: {
      const char* scene = GetSavegameScenePath().c_str();
      sourceLength = std::snprintf(source, sizeof source, "%s\\%s.lua", scene, name);
      compiledLength = std::snprintf(compiled, sizeof compiled, "%s\\%s.luc", scene, name);
      break;
    }
    case 1:
      sourceLength = std::snprintf(source, sizeof source, "globals\\scripts\\%s.lua", name);
      compiledLength = std::snprintf(compiled, sizeof compiled, "globals\\scripts\\Compiled\\%s.luc", name);
      break;
    case 2:
      sourceLength = std::snprintf(source, sizeof source, "%s.lua", name);
      compiledLength = std::snprintf(compiled, sizeof compiled, "%s.luc", name);
      break;
    default:
      if (gConsole) gConsole->print(1, "LUA: script '%s' not loaded: no paths for mode %d", name, mode);
      return;
  }
  if (sourceLength > kMaxPath || compiledLength > kMaxPath || sourceLength < 0 || compiledLength < 0) {
    if (gConsole)
      gConsole->print(1, "LUA: script path longer than %d characters refused: %.80s...", kMaxPath, name);
    return;
  }

  const uint32_t compiledTime = gFileSystem ? gFileSystem->GetFileTime(compiled, nullptr, nullptr) : 0;
  bool useCompiled;
  if (gEngineMode == ENGINE_LOCAL_GAME && mode != 2) {
    // The game takes compiled scripts without comparing times; a tree that ships only the source runs it.
    useCompiled = compiledTime != 0;
  } else {
    const uint32_t sourceTime = gFileSystem ? gFileSystem->GetFileTime(source, nullptr, nullptr) : 0;
    useCompiled = compiledTime > sourceTime;
  }
  const char* chosen = useCompiled ? compiled : source;
  if (gConsole) gConsole->print(5, "Loading script: %s\n", chosen);

  CInputFile file;
  if (!file.Open(chosen, 1)) return;
  const uint32_t size = file.GetSize();
  std::vector<char> buffer(static_cast<size_t>(size) + 1);
  const bool read = size == 0 || file.Read(buffer.data(), static_cast<int32_t>(size));
  buffer[size] = 0;
  file.Close();
  if (!read) {
    ReportLuaError(source, LUA_CODE_FILE);
    return;
  }
  char chunkName[kMaxPath + 2];
  std::snprintf(chunkName, sizeof chunkName, "@%s", source);
  CScriptCallScope scope;
  const int top = lua_gettop(state_);
  Guarded(source, [&] { RunChunk(luaL_loadbuffer(state_, buffer.data(), size, chunkName), source); });
  if (lua_gettop(state_) > top) lua_settop(state_, top);
}

namespace {

// Protected: (lightuserdata {name, base}); the class tables are globals, read through the globals' rules.
int RegisterScriptClass(lua_State* L) {
  const auto* names = static_cast<const char* const*>(lua_touserdata(L, 1));
  tolua_usertype(L, names[0]);
  tolua_cclass(L, names[0], names[1]);
  return 0;
}

// Protected: a full collection; the finalizers it runs may fail.
int CollectGarbage(lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

}  // namespace

void CLuaSystem::RegisterClass(const char* name, const char* base) {
  if (!state_ || !name || !base || !*name || !*base || std::strcmp(name, base) == 0) return;
  const char* names[] = {name, base};
  RunLuaProtected(state_, RegisterScriptClass, names, "RegisterClass");
}

int CLuaSystem::CallGC() {
  if (!CanRun()) return 0;
  const int before = lua_gc(state_, LUA_GCCOUNT, 0);
  RunLuaProtected(state_, CollectGarbage, nullptr, "CallGC");
  const int after = lua_gc(state_, LUA_GCCOUNT, 0);
  return before - after;
}

void CLuaSystem::PrintMemoryUsage() {
  if (!CanRun() || !gConsole) return;
  const int inUse = lua_gc(state_, LUA_GCCOUNT, 0);
  // Lua 5.1 does not tell its threshold; after a collection it is the heap in use times the pause.
  const int pause = lua_gc(state_, LUA_GCSETPAUSE, 200);
  lua_gc(state_, LUA_GCSETPAUSE, pause);
  gConsole->print(4, "%d / %d", inUse, inUse * pause / 100);
}

void CLuaSystem::EnableDebugHooks(bool on) {
  if (!state_) return;
  gLineHookOn = on && gConsole;
  for (lua_State* L : {state_, calls_}) ArmHook(L, kScriptCheckInstructions);
}

void CLuaSystem::ReleaseFromDestructor(void* object, const char* typeName) {
  if (alive_) gLua.ReleaseObject(object, typeName);
}

void CLuaSystem::ReleaseObject(void* object, const char* /*typeName*/) {
  if (!state_ || !object) return;
  Guarded("ReleaseObject", [&] {
    const size_t index = SlotOf(object) & (kCacheSlots - 1);
    if (receivers_[index].receiver == object) {
      receivers_[index] = CReceiverSlot();
      // Inside a call the place is out of reach; the next receiver of the slot replaces the userdata.
      if (depth_ == 0) {
        lua_pushnil(calls_);
        lua_replace(calls_, kReceiverBase + static_cast<int>(index));
      }
    }
    // Every userdata of it, of any type: emptied, without fields, and no longer the collector's to delete.
    tolua_release(state_, object);
  });
  // A later object at its address starts with every method callable.
  ResumeCalls(object);
}

void CLuaSystem::PushObject(void* object, const char* typeName, bool owned) {
  if (!state_) return;
  Guarded("PushObject", [&] {
    const int tag = tolua_tag(state_, typeName);
    if (owned && object && tag >= TOLUA_FIRST_USERTAG) tolua_doclone(state_, object, tag);
    tolua_pushusertype(state_, object, tag);
  });
}

void CLuaSystem::PushObject(CBaseObject* object) {
  if (!state_) return;
  // A panic on the call thread leaves this stack as it was: nil keeps its shape for the caller.
  if (!Guarded("PushObject", [&] { PushReceiver(state_, object, ScriptObjectClassName(object)); }) &&
      lastPanicOnCalls_)
    lua_pushnil(state_);
}

void CLuaSystem::PushNumber(double value) {
  if (state_) tolua_pushnumber(state_, value);
}

void CLuaSystem::PushString(const char* text) {
  if (state_) Guarded("PushString", [&] { tolua_pushstring(state_, text); });
}

void CLuaSystem::PushFlag(bool flag) {
  if (state_) tolua_pushbool(state_, flag);
}

namespace {

// Protected: (lightuserdata CMemberRead) reads the field through the access rules and keeps a reference.
struct CMemberRead {
  void* object;
  const char* type;
  const char* field;
  int reference;
};
int ReadMember(lua_State* L) {
  auto* read = static_cast<CMemberRead*>(lua_touserdata(L, 1));
  tolua_pushusertype(L, read->object, read->type ? tolua_tag(L, read->type) : -1);
  lua_pushstring(L, read->field);
  tolua_gettable(L, -2);
  read->reference = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

}  // namespace

int CLuaSystem::GetObjectMemberRef(CBaseObject* object, const char* field) {
  if (!CanRun() || !object || !field) return LUA_NOREF;
  const char* type = ScriptObjectClassName(object);
  if (!type) return LUA_NOREF;
  CScriptCallScope scope;
  CMemberRead read{object, type, field, LUA_NOREF};
  RunLuaProtected(state_, ReadMember, &read, field);
  return read.reference;
}

void CLuaSystem::Unref(int reference) {
  if (CanRun()) Guarded("Unref", [&] { luaL_unref(state_, LUA_REGISTRYINDEX, reference); });
}

// ---- calls by name ----
//
// Raising a method by name must cost little more than the call itself. Calls run on a thread of their
// own whose stack keeps, at fixed places below every call, the message handler and what the two caches
// hold: the userdata of each receiver raised on (so that it stays the one scripts see), and, per method
// name of a type, the class table that holds the method as a plain entry together with the name as a Lua
// string, and the receiver's mate when it has one. Both caches are small direct-mapped tables. A cached place
// is used while tolua's version is unchanged (no class, class entry, accessor or first field of a userdata
// appeared since); the method itself is read again from that class table on every call, so a redefined method
// is seen at once. A receiver with fields of its own is looked up in them first, on every call, unless no
// field of the method's name was ever given to any receiver (tolua keeps those names). The receiver's type
// and the method's name are matched by address where the address still names the cached text (see
// SameType, SameName), else by text.
//
// The fixed places can be reached only while nothing runs on the thread (Lua numbers a running
// function's stack from its own base). A call raised from inside another (a script calls the engine,
// which raises an event) runs on the main state instead, without the caches.

// Names are compared by address where the address still names the text the slot holds, else by text
// (and the address is kept for the next call when it can name it).
[[gnu::always_inline]] inline bool CLuaSystem::SameType(CReceiverSlot& slot, const char* type) {
  if (slot.typeAt == type && (slot.typeConstant || slot.typeFrees == gNameTextFrees)) return true;
  if (!SameText(slot.type, type)) return false;
  slot.typeAt = type;
  slot.typeConstant = IsProgramConstant(type);
  slot.typeFrees = gNameTextFrees;
  return true;
}

[[gnu::always_inline]] inline bool CLuaSystem::SameName(CMethodSlot& method, const char* name) {
  if (method.nameAt == name) return true;
  if (!SameText(method.text, name)) return false;
  if (IsProgramConstant(name)) method.nameAt = name;
  return true;
}

CLuaSystem::CReceiverSlot* CLuaSystem::Receiver(const void* receiver, const char* type) {
  if (!receiver || !type || depth_ != 0) return nullptr;
  lua_State* T = calls_;
  const size_t index = SlotOf(receiver) & (kCacheSlots - 1);
  CReceiverSlot& slot = receivers_[index];
  const int place = kReceiverBase + static_cast<int>(index);
  if (slot.receiver != receiver || !SameType(slot, type)) {
    const size_t length = std::strlen(type);
    const int tag = tolua_tag(T, type);
    if (tag < TOLUA_FIRST_USERTAG || length >= sizeof slot.type) return nullptr;
    tolua_pushusertype(T, const_cast<void*>(receiver), tag);
    lua_replace(T, place);
    slot.receiver = receiver;
    slot.tag = tag;
    slot.version = 0;
    std::memcpy(slot.type, type, length + 1);
    slot.typeAt = type;
    slot.typeConstant = IsProgramConstant(type);
    slot.typeFrees = gNameTextFrees;
  }
  const uint32_t version = *version_;
  if (slot.version != version) {
    slot.hasMate = tolua_pushmate(T, place);
    lua_replace(T, kMateBase + static_cast<int>(index));
    slot.version = version;
  }
  return &slot;
}

void CLuaSystem::PushReceiver(lua_State* L, const void* receiver, const char* type) {
  if (const CReceiverSlot* slot = Receiver(receiver, type)) {
    lua_pushvalue(calls_, kReceiverBase + static_cast<int>(slot - receivers_));
    if (L != calls_) lua_xmove(calls_, L, 1);
  } else {
    // Nothing to push, not kept (a long type name) or inside a call: tolua gives the userdata or nil.
    tolua_pushusertype(L, const_cast<void*>(receiver), receiver && type ? tolua_tag(L, type) : -1);
  }
}

[[gnu::always_inline]] inline CLuaSystem::CCall CLuaSystem::BeginCall(const void* receiver, const char* type,
                                                                      const char* name, bool statements) {
  // The common case: a known receiver without fields of its own and a known method name, outside any
  // other call.
  if (receiver && type && depth_ == 0) {
    const size_t index = SlotOf(receiver) & (kCacheSlots - 1);
    CReceiverSlot& slot = receivers_[index];
    if (slot.receiver == receiver && slot.version == *version_ && SameType(slot, type)) {
      const size_t m = (SlotOf(name) ^ static_cast<size_t>(slot.tag)) & (kCacheSlots - 1);
      CMethodSlot& method = methods_[m];
      if (method.tag == slot.tag && method.version == slot.version && SameName(method, name)) {
        lua_State* T = calls_;
        if (slot.hasMate && !MateFree(method)) {
          // The receiver's own fields come first.
          lua_pushvalue(T, kNameBase + static_cast<int>(m));
          lua_rawget(T, kMateBase + static_cast<int>(index));
          if (!lua_isnil(T, -1)) {
            lua_pushvalue(T, kReceiverBase + static_cast<int>(index));
            return {T, CALL_READY, kHandlerIndex};
          }
          lua_pop(T, 1);
        }
        lua_pushvalue(T, kNameBase + static_cast<int>(m));
        lua_rawget(T, kClassBase + static_cast<int>(m));
        if (!lua_isnil(T, -1)) {
          lua_pushvalue(T, kReceiverBase + static_cast<int>(index));
          return {T, CALL_READY, kHandlerIndex};
        }
        lua_pop(T, 1);
      }
    }
  }
  return depth_ == 0 ? BeginCachedCall(receiver, type, name, statements)
                     : BeginNestedCall(receiver, type, name, statements);
}

// Pushes the method `name` of the receiver's userdata (at `self`, tag known) as the access rules find
// it: the receiver's own fields (when `mate`), then the class hierarchy, accessors before plain entries.
// A class that holds it as a plain entry is left below the method (returns 1); an accessor's value is
// read under protection (the handler at `handler`). 0 when no class has it (the method is nil), -1 (the
// failure reported, stack as before) when the accessor fails.
int CLuaSystem::PushMethod(lua_State* L, int self, int tag, bool mate, const char* name, int handler) {
  const int top = lua_gettop(L);
  if (mate) {
    tolua_pushmate(L, self);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
      lua_replace(L, -2);
      return 2;
    }
    lua_settop(L, top);
  }
  lua_pushstring(L, name);
  const int key = top + 1;
  switch (tolua_findclassentry(L, tag, key)) {
    case 1:
      // key, class: leave class, method.
      lua_pushvalue(L, key);
      lua_rawget(L, -2);
      lua_remove(L, key);
      return 1;
    case 2: {
      lua_pushvalue(L, self);
      if (L == calls_) ++depth_;
      EnterProtected();
      const int status = lua_pcall(L, 1, 1, handler);
      LeaveProtected();
      if (L == calls_) --depth_;
      if (status != 0) {
        ReportLuaError(name, MapLuaStatus(status));
        lua_settop(L, top);
        return -1;
      }
      lua_replace(L, key);
      return 2;
    }
    default:
      // No class has it: calling nil fails and is reported like any failing call.
      lua_replace(L, key);
      return 0;
  }
}

CLuaSystem::CCall CLuaSystem::BeginCachedCall(const void* receiver, const char* type, const char* name,
                                              bool statements) {
  lua_State* T = calls_;
  const CReceiverSlot* slot = Receiver(receiver, type);
  CMethodSlot* method = nullptr;
  bool known = false;
  if (slot) {
    method = &methods_[(SlotOf(name) ^ static_cast<size_t>(slot->tag)) & (kCacheSlots - 1)];
    known = method->tag == slot->tag && method->version == slot->version && SameName(*method, name);
  }
  // A name the cache knows is a method name; any other is a statement when it holds '(' or '='.
  if (!known && statements && std::strpbrk(name, "(=")) return {nullptr, CALL_STATEMENT, 0};
  if (!slot) {
    if (gConsole) gConsole->print(1, "LUA: no script type '%s' for '%s'", type ? type : "(none)", name);
    ReportLuaError(name, LUA_CODE_RUN);
    return {nullptr, CALL_FAILED, 0};
  }
  const int self = kReceiverBase + static_cast<int>(slot - receivers_);
  const int classTable = kClassBase + static_cast<int>(method - methods_);
  const int methodName = kNameBase + static_cast<int>(method - methods_);
  if (slot->hasMate && !(known && MateFree(*method))) {
    // The receiver's own fields come first.
    lua_pushstring(T, name);
    lua_rawget(T, kMateBase + static_cast<int>(slot - receivers_));
    if (!lua_isnil(T, -1)) {
      lua_pushvalue(T, self);
      return {T, CALL_READY, kHandlerIndex};
    }
    lua_pop(T, 1);
  }
  if (known) {
    lua_pushvalue(T, methodName);
    lua_rawget(T, classTable);
    if (!lua_isnil(T, -1)) {
      lua_pushvalue(T, self);
      return {T, CALL_READY, kHandlerIndex};
    }
    lua_pop(T, 1);  // the entry went: look again
  }
  const int top = lua_gettop(T);
  switch (PushMethod(T, self, slot->tag, false, name, kHandlerIndex)) {
    case 1: {
      // Stack: class, method. Keep where it was found.
      const size_t length = std::strlen(name);
      if (length < sizeof method->text) {
        lua_pushvalue(T, -2);
        lua_replace(T, classTable);
        lua_pushstring(T, name);
        lua_replace(T, methodName);
        method->tag = slot->tag;
        method->version = slot->version;
        method->mateKeys = 0;
        method->mateFree = false;
        method->nameAt = IsProgramConstant(name) ? name : nullptr;
        std::memcpy(method->text, name, length + 1);
      }
      lua_remove(T, top + 1);
      break;
    }
    case -1:
      return {nullptr, CALL_FAILED, 0};
    default:
      break;
  }
  lua_pushvalue(T, self);
  return {T, CALL_READY, kHandlerIndex};
}

bool CLuaSystem::MateFree(CMethodSlot& method) {
  const uint32_t names = *mateKeys_;
  if (method.mateKeys != names) {
    method.mateFree = !tolua_maybematekey(calls_, kNameBase + static_cast<int>(&method - methods_));
    method.mateKeys = names;
  }
  return method.mateFree;
}

CLuaSystem::CCall CLuaSystem::BeginNestedCall(const void* receiver, const char* type, const char* name,
                                              bool statements) {
  if (statements && std::strpbrk(name, "(=")) return {nullptr, CALL_STATEMENT, 0};
  lua_State* L = state_;
  const int tag = receiver && type ? tolua_tag(L, type) : -1;
  if (tag < TOLUA_FIRST_USERTAG) {
    if (gConsole) gConsole->print(1, "LUA: no script type '%s' for '%s'", type ? type : "(none)", name);
    ReportLuaError(name, LUA_CODE_RUN);
    return {nullptr, CALL_FAILED, 0};
  }
  lua_checkstack(L, 8);
  const int top = lua_gettop(L);
  const int handler = top + 1;
  lua_rawgeti(L, LUA_REGISTRYINDEX, errorHandler_);
  tolua_pushusertype(L, const_cast<void*>(receiver), tag);
  const int self = top + 2;
  lua_pushvalue(L, self);
  const bool mate = tolua_pushmate(L, -1);
  lua_pop(L, 2);
  const int found = PushMethod(L, self, tag, mate, name, handler);
  if (found < 0) {
    lua_settop(L, top);
    return {nullptr, CALL_FAILED, 0};
  }
  if (found == 1) lua_remove(L, -2);  // the class table
  // handler, self, method: the method goes below self.
  lua_insert(L, self);
  return {L, CALL_READY, handler};
}

[[gnu::always_inline]] inline void CLuaSystem::FinishCall(const CCall& call, int args, const void* receiver,
                                                          const char* type, const char* name) {
  lua_State* L = call.state;
  // The method lies below self and the arguments. A method the time limit stopped for this receiver is
  // left out while it is the same function.
  if (!stopped_.empty()) {
    const int method = lua_gettop(L) - args - 1;
    if (IsStopped(L, method, receiver, name)) {
      lua_settop(L, L == calls_ ? method - 1 : call.handler - 1);
      return;
    }
  }
  // A call that starts while an outer one is already broken is not the one that ran into the limit.
  const bool brokenBefore = protectedDepth_ > 0 && gBrokenByLimit;
  if (L == calls_) {
    // The call thread holds the method, self and the arguments above its fixed places.
    ++depth_;
    EnterProtected();
    const int status = lua_pcall(L, args + 1, 0, kHandlerIndex);
    LeaveProtected();
    --depth_;
    if (status != 0) {
      lua_pop(L, 1);
      ReportLuaError(name, MapLuaStatus(status));
      if (!brokenBefore && gBrokenByLimit) StopCalls(receiver, type, name);
    }
    return;
  }
  EnterProtected();
  const int status = lua_pcall(L, args + 1, 0, call.handler);
  LeaveProtected();
  if (status != 0) {
    ReportLuaError(name, MapLuaStatus(status));
    if (!brokenBefore && gBrokenByLimit) {
      lua_settop(L, call.handler - 1);
      StopCalls(receiver, type, name);
      return;
    }
  }
  lua_settop(L, call.handler - 1);
}

bool CLuaSystem::IsStopped(lua_State* L, int method, const void* receiver, const char* name) {
  for (size_t i = 0; i < stopped_.size(); ++i) {
    CStoppedCall& stopped = stopped_[i];
    if (stopped.receiver != receiver || stopped.name != name) continue;
    lua_rawgeti(L, LUA_REGISTRYINDEX, stopped.function);
    const bool same = lua_rawequal(L, -1, method) != 0;
    lua_pop(L, 1);
    if (same) return true;
    // The script defined the method anew (its script was reloaded): it is called again.
    luaL_unref(L, LUA_REGISTRYINDEX, stopped.function);
    stopped_.erase(stopped_.begin() + static_cast<std::ptrdiff_t>(i));
    return false;
  }
  return false;
}

void CLuaSystem::StopCalls(const void* receiver, const char* type, const char* name) {
  if (!receiver || !name || stopped_.size() >= kMaxStoppedCalls) return;
  // The method is looked up again (the call that looped cannot have defined it anew) and kept.
  const CCall again = BeginCall(receiver, type, name);
  if (again.result != CALL_READY) return;
  lua_State* L = again.state;
  const int method = lua_gettop(L) - 1;
  lua_pushvalue(L, method);
  stopped_.push_back({receiver, name, luaL_ref(L, LUA_REGISTRYINDEX)});
  if (gConsole)
    gConsole->print(1,
                    "LUA: '%s' ran into the time limit: it is not called again on this object until its "
                    "script is reloaded or the object restarts",
                    name);
  lua_settop(L, L == calls_ ? method - 1 : again.handler - 1);
}

void CLuaSystem::ResumeCalls(const void* receiver) {
  for (size_t i = stopped_.size(); i-- > 0;) {
    if (stopped_[i].receiver != receiver) continue;
    if (state_) luaL_unref(state_, LUA_REGISTRYINDEX, stopped_[i].function);
    stopped_.erase(stopped_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void CLuaSystem::ResetCallCaches() {
  for (CReceiverSlot& slot : receivers_) slot = CReceiverSlot();
  for (CMethodSlot& method : methods_) method = CMethodSlot();
}

void CLuaSystem::RunStatement(CBaseObject* object, const char* statement) {
  char text[kStatementSize];
  const int length =
      std::snprintf(text, sizeof text, "do local self = gObjectManager:FindObjectByID(%d); %s end",
                    ScriptObjectId(object), statement);
  if (length < 0 || length >= kStatementSize) {
    if (gConsole)
      gConsole->print(1, "LUA: statement of %zu bytes refused (the limit is %d): %.80s...",
                      std::strlen(statement), kStatementSize, statement);
    return;
  }
  DoString(text);
}

void CLuaSystem::CallObjectMethod(CBaseObject* object, const char* name) {
  if (!CanRun() || !object || !name) return;
  // An object the scene no longer hands to scripts (deleted, waiting to be freed) hears nothing.
  const char* type = ScriptObjectClassName(object);
  if (!type) return;
  CScriptCallScope scope;
  bool statement = false;
  Guarded(name, [&] {
    const CCall call = BeginCall(object, type, name, true);
    if (call.result == CALL_READY) FinishCall(call, 0, object, type, name);
    statement = call.result == CALL_STATEMENT;
  });
  if (statement) RunStatement(object, name);
}

void CLuaSystem::CallObjectMethodNumber(CBaseObject* object, const char* name, float value) {
  if (!CanRun() || !object || !name) return;
  // An object the scene no longer hands to scripts (deleted, waiting to be freed) hears nothing.
  const char* type = ScriptObjectClassName(object);
  if (!type) return;
  CScriptCallScope scope;
  Guarded(name, [&] {
    const CCall call = BeginCall(object, type, name);
    if (call.result != CALL_READY) return;
    lua_pushnumber(call.state, value);
    FinishCall(call, 1, object, type, name);
  });
}

void CLuaSystem::CallObjectMethodBool(CBaseObject* object, const char* name, bool flag) {
  if (!CanRun() || !object || !name) return;
  // An object the scene no longer hands to scripts (deleted, waiting to be freed) hears nothing.
  const char* type = ScriptObjectClassName(object);
  if (!type) return;
  CScriptCallScope scope;
  Guarded(name, [&] {
    const CCall call = BeginCall(object, type, name);
    if (call.result != CALL_READY) return;
    tolua_pushbool(call.state, flag);
    FinishCall(call, 1, object, type, name);
  });
}

void CLuaSystem::CallObjectMethodObject(CBaseObject* object, const char* name, CBaseObject* other) {
  if (!CanRun() || !object || !name) return;
  // An object the scene no longer hands to scripts (deleted, waiting to be freed) hears nothing.
  const char* type = ScriptObjectClassName(object);
  if (!type) return;
  CScriptCallScope scope;
  Guarded(name, [&] {
    const CCall call = BeginCall(object, type, name);
    if (call.result != CALL_READY) return;
    PushReceiver(call.state, other, ScriptObjectClassName(other));
    FinishCall(call, 1, object, type, name);
  });
}

void CLuaSystem::CallObjectMethodString(CBaseObject* object, const char* name, const char* text) {
  if (!CanRun() || !object || !name) return;
  // An object the scene no longer hands to scripts (deleted, waiting to be freed) hears nothing.
  const char* type = ScriptObjectClassName(object);
  if (!type) return;
  CScriptCallScope scope;
  Guarded(name, [&] {
    const CCall call = BeginCall(object, type, name);
    if (call.result != CALL_READY) return;
    tolua_pushstring(call.state, text);
    FinishCall(call, 1, object, type, name);
  });
}

void CLuaSystem::CallElementMethod(CLuaElement* element, const char* name) {
  if (!CanRun() || !element || !name) return;
  CScriptCallScope scope;
  Guarded(name, [&] {
    const char* type = element->GetTag();
    const CCall call = BeginCall(element, type, name);
    if (call.result == CALL_READY) FinishCall(call, 0, element, type, name);
  });
}

void CLuaSystem::CallElementMethodElement(CLuaElement* element, const char* name, CLuaElement* other) {
  if (!CanRun() || !element || !name) return;
  CScriptCallScope scope;
  Guarded(name, [&] {
    const char* type = element->GetTag();
    const CCall call = BeginCall(element, type, name);
    if (call.result != CALL_READY) return;
    PushReceiver(call.state, other, other ? other->GetTag() : nullptr);
    FinishCall(call, 1, element, type, name);
  });
}

void CLuaSystem::CallElementMethodObject(CLuaElement* element, const char* name, CBaseObject* object) {
  if (!CanRun() || !element || !name) return;
  CScriptCallScope scope;
  Guarded(name, [&] {
    const char* type = element->GetTag();
    const CCall call = BeginCall(element, type, name);
    if (call.result != CALL_READY) return;
    PushReceiver(call.state, object, ScriptObjectClassName(object));
    FinishCall(call, 1, element, type, name);
  });
}

void CLuaSystem::CallArgs(int count, const void* receiver, const char* type, const char* name) {
  lua_State* L = state_;
  if (!L) return;
  if (count < 0 || count > lua_gettop(L)) count = 0;
  if (!started_ || !receiver || !name) {
    lua_pop(L, count);
    return;
  }
  CScriptCallScope scope;
  const int base = lua_gettop(L) - count;
  const bool completed = Guarded(name, [&] {
    const CCall call = BeginCall(receiver, type, name);
    if (call.result != CALL_READY) {
      lua_settop(L, base);
      return;
    }
    if (call.state == L) {
      // Handler, method and self go below the pushed arguments, in that order.
      for (int i = 0; i < 3; ++i) lua_insert(L, base + 1);
      FinishCall({L, CALL_READY, base + 1}, count, receiver, type, name);
      return;
    }
    // The arguments the caller pushed follow self on the call thread, in their order.
    if (!lua_checkstack(call.state, count + 2)) {
      lua_pop(call.state, 2);
      lua_settop(L, base);
      ReportLuaError(name, LUA_CODE_MEMORY);
      return;
    }
    lua_xmove(L, call.state, count);
    FinishCall(call, count, receiver, type, name);
  });
  // A panic on the call thread left the arguments here.
  if (!completed && lastPanicOnCalls_ && lua_gettop(L) > base) lua_settop(L, base);
}

void CLuaSystem::CallObjectMethodArgs(int count, CBaseObject* object, const char* name) {
  const char* type = ScriptObjectClassName(object);
  if (object && !type) {
    // Deleted and waiting to be freed: the pushed arguments go unheard.
    if (state_ && count > 0 && count <= lua_gettop(state_)) lua_pop(state_, count);
    return;
  }
  CallArgs(count, object, type, name);
}

void CLuaSystem::CallElementMethodArgs(int count, CLuaElement* element, const char* name) {
  CallArgs(count, element, element ? element->GetTag() : nullptr, name);
}
