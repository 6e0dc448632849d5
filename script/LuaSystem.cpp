#include "script/LuaSystem.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/SaveGame.h"
#include "app/log/Console.h"
#include "app/log/ProcessInfo.h"
#include "app/storage/FileSystem.h"
#include "app/storage/InputFile.h"
#include "platform/tolua/ToLua.h"
#include "script/LuaElement.h"
#include "script/ScriptPackages.h"

CLuaSystem gLua;

namespace {

const char* const kCodeTexts[] = {
    "",
    "LUA: error while running the chunk.",
    "LUA: error opening the file.",
    "LUA: syntax error during pre-compilation.",
    "LUA: memory allocation error.",
    "LUA: error while running _ERRORMESSAGE.",
};

// The message handler of every protected call: logs the script's message with its traceback.
int LogScriptMessage(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  lua_getglobal(L, "debug");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "traceback");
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

CPerfCounter* ScriptCounter() {
  return gGame.Counter(CGame::COUNTER_LUA).counter.get();
}

// The "LUA" profiler counter around one call into scripts.
class CScriptCallScope {
 public:
  CScriptCallScope() : counter_(ScriptCounter()) {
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

CLuaSystem::~CLuaSystem() {
  if (state_) {
    if (GetScriptTextHooks() == this) SetScriptTextHooks(nullptr);
    lua_close(state_);
    state_ = nullptr;
  }
}

void CLuaSystem::Start(int mode) {
  if (state_) Close();
  startMode_ = mode;
  started_ = true;
  for (CTagCacheEntry& entry : tagCache_) entry.tag = 0;
  if (gConsole) gConsole->print(5, "LUA system starting...");
  lua_State* L = luaL_newstate();
  if (!L) {
    if (gConsole) gConsole->print(1, "LUA: the script state cannot be made");
    return;
  }
  state_ = L;
  const lua_CFunction libraries[] = {luaopen_base, luaopen_table, luaopen_string,
                                     luaopen_math, luaopen_io,    luaopen_debug};
  for (lua_CFunction open : libraries) {
    lua_pushcfunction(L, open);
    lua_call(L, 0, 0);
  }
  lua_pushcfunction(L, LogScriptMessage);
  errorHandler_ = luaL_ref(L, LUA_REGISTRYINDEX);

  tolua_open(L);
  OpenBitLibrary(L);
  OpenConsoleScriptPackage(L);
  OpenScriptGlue(L);
  OpenScriptSystemPackage(L);
  if (gEngineMode == ENGINE_LOCAL_EDITOR) OpenEditorScriptModule(L);
  lua_settop(L, 0);
  SetScriptTextHooks(this);
}

void CLuaSystem::Close() {
  if (gConsole) gConsole->print(5, "LUA system closing...");
  if (!state_) return;
  lua_settop(state_, 0);
  lua_close(state_);
  state_ = nullptr;
  errorHandler_ = -2;
  for (CTagCacheEntry& entry : tagCache_) entry.tag = 0;
  if (GetScriptTextHooks() == this) SetScriptTextHooks(nullptr);
}

int CLuaSystem::RunChunk(int loadStatus, const char* where) {
  lua_State* L = state_;
  int status = loadStatus;
  if (status == 0) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, errorHandler_);
    lua_insert(L, -2);
    const int handler = lua_gettop(L) - 1;
    status = lua_pcall(L, 0, 0, handler);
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
  const int code = RunChunk(luaL_loadbuffer(state_, text, std::strlen(text), text), text);
  lua_settop(state_, top);
  return code;
}

int CLuaSystem::RunSaveScript(const char* path) {
  if (!CanRun() || !path) return 0;
  std::string slashed(path);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  const std::string where = "gSave.Save('" + slashed + "');";
  CScriptCallScope scope;
  lua_State* L = state_;
  const int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, errorHandler_);
  lua_getglobal(L, "gSave");
  int status = LUA_ERRRUN;
  if (lua_istable(L, -1) || lua_isuserdata(L, -1)) {
    lua_getfield(L, -1, "Save");
    lua_pushlstring(L, slashed.data(), slashed.size());
    status = lua_pcall(L, 1, 0, top + 1);
  } else if (gConsole) {
    gConsole->print(1, "LUA: gSave is not a table");
  }
  lua_settop(L, top);
  const int code = MapLuaStatus(status);
  ReportLuaError(where.c_str(), code);
  return code;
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
  RunChunk(luaL_loadbuffer(state_, buffer.data(), size, chunkName), source);
  lua_settop(state_, top);
}

void CLuaSystem::RegisterClass(const char* name, const char* base) {
  if (!state_ || !name || !base || !*name || !*base || std::strcmp(name, base) == 0) return;
  tolua_usertype(state_, name);
  tolua_cclass(state_, name, base);
}

int CLuaSystem::CallGC() {
  if (!CanRun()) return 0;
  const int before = lua_gc(state_, LUA_GCCOUNT, 0);
  lua_gc(state_, LUA_GCCOLLECT, 0);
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
  if (on && gConsole) {
    lua_sethook(state_, LineHook, LUA_MASKLINE, 0);
  } else {
    lua_sethook(state_, nullptr, 0, 0);
  }
}

void CLuaSystem::ReleaseObject(void* object, const char* typeName) {
  if (!state_ || !object) return;
  lua_State* L = state_;
  tolua_releaseclone(L, object);
  const int tag = tolua_tag(L, typeName);
  if (tag < TOLUA_FIRST_USERTAG || !tolua_pushexisting(L, object, tag)) return;
  lua_getfield(L, LUA_REGISTRYINDEX, "tolua_tbl_mate");
  lua_pushvalue(L, -2);
  lua_rawget(L, -2);
  const bool hasMate = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (hasMate) {
    lua_pushvalue(L, -2);
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_pop(L, 2);
}

void CLuaSystem::PushObject(void* object, const char* typeName, bool owned) {
  if (!state_) return;
  const int tag = tolua_tag(state_, typeName);
  if (owned && object && tag >= TOLUA_FIRST_USERTAG) tolua_doclone(state_, object, tag);
  tolua_pushusertype(state_, object, tag);
}

void CLuaSystem::PushNumber(double value) {
  if (state_) tolua_pushnumber(state_, value);
}

void CLuaSystem::PushString(const char* text) {
  if (state_) tolua_pushstring(state_, text);
}

void CLuaSystem::Unref(int reference) {
  if (CanRun()) luaL_unref(state_, LUA_REGISTRYINDEX, reference);
}

int CLuaSystem::TagOf(const char* type) {
  if (!type) return -1;
  for (const CTagCacheEntry& entry : tagCache_) {
    if (entry.tag > 0 && std::strcmp(entry.name, type) == 0) return entry.tag;
  }
  const int tag = tolua_tag(state_, type);
  if (tag >= TOLUA_FIRST_USERTAG && std::strlen(type) < sizeof tagCache_[0].name) {
    CTagCacheEntry& entry = tagCache_[tagCacheNext_];
    std::strcpy(entry.name, type);
    entry.tag = tag;
    tagCacheNext_ = (tagCacheNext_ + 1) % 4;
  }
  return tag;
}

bool CLuaSystem::PushMethod(void* receiver, const char* type, const char* name) {
  lua_State* L = state_;
  tolua_pushusertype(L, receiver, TagOf(type));
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    if (gConsole) gConsole->print(1, "LUA: no script type '%s' for '%s'", type ? type : "(none)", name);
    ReportLuaError(name, LUA_CODE_RUN);
    return false;
  }
  lua_pushstring(L, name);
  tolua_gettable(L, -2);
  lua_pushvalue(L, -2);
  return true;
}

void CLuaSystem::FinishMethodCall(int top, int args, const char* name) {
  lua_State* L = state_;
  // Stack: top+1 handler, top+2 receiver, top+3 method, then self and the arguments.
  const int status = lua_pcall(L, args + 1, 0, top + 1);
  ReportLuaError(name, MapLuaStatus(status));
  lua_settop(L, top);
}

void CLuaSystem::CallElementMethod(CLuaElement* element, const char* name) {
  if (!CanRun() || !element || !name) return;
  CScriptCallScope scope;
  const int top = lua_gettop(state_);
  lua_rawgeti(state_, LUA_REGISTRYINDEX, errorHandler_);
  if (!PushMethod(element, element->GetTag(), name)) {
    lua_settop(state_, top);
    return;
  }
  FinishMethodCall(top, 0, name);
}

void CLuaSystem::CallElementMethodElement(CLuaElement* element, const char* name, CLuaElement* other) {
  if (!CanRun() || !element || !name) return;
  CScriptCallScope scope;
  const int top = lua_gettop(state_);
  lua_rawgeti(state_, LUA_REGISTRYINDEX, errorHandler_);
  if (!PushMethod(element, element->GetTag(), name)) {
    lua_settop(state_, top);
    return;
  }
  tolua_pushusertype(state_, other, other ? TagOf(other->GetTag()) : -1);
  FinishMethodCall(top, 1, name);
}

void CLuaSystem::CallElementArgs(int count, void* receiver, const char* type, const char* name) {
  lua_State* L = state_;
  if (!L) return;
  if (count < 0 || count > lua_gettop(L)) count = 0;
  if (!started_ || !receiver || !name) {
    lua_pop(L, count);
    return;
  }
  CScriptCallScope scope;
  const int top = lua_gettop(L) - count;
  // handler, receiver and method go below the pushed arguments; self right above the method.
  lua_rawgeti(L, LUA_REGISTRYINDEX, errorHandler_);
  lua_insert(L, top + 1);
  if (!PushMethod(receiver, type, name)) {
    lua_settop(L, top);
    return;
  }
  // Stack: handler, args..., receiver, method, self.
  lua_insert(L, top + 2);  // self below the arguments
  lua_insert(L, top + 2);  // method below self
  lua_insert(L, top + 2);  // receiver below the method
  FinishMethodCall(top, count, name);
}

void CLuaSystem::CallElementMethodArgs(int count, CLuaElement* element, const char* name) {
  CallElementArgs(count, element, element ? element->GetTag() : nullptr, name);
}
