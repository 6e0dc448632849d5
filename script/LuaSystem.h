#pragma once
// CLuaSystem (gLua): the one Lua state of the program and the only door between engine code and scripts.
// It starts the state with the standard libraries and the script packages, loads script files from
// source or precompiled form, runs script text, raises script methods by name on engine objects and
// user-interface elements, keeps script references, forgets engine objects on the script side before
// they are destroyed, and carries the script globals through savegames and level switches.
//
// Every call into Lua is protected: a script error logs "LUA: error in '%s'" and the text of its code
// (message type 1), the script's own message with its traceback, and the state stays usable. Every
// operation that runs script code does nothing before Start, after Close, or while the run flag is
// clear. Every call into scripts runs inside the game's "LUA" profiler counter. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/input/ScriptText.h"

struct lua_State;
class CBaseObject;
class CLuaElement;

// Script error codes as the script calls report them (the Lua 5.1 status mapped onto them).
enum ELuaErrorCode : int {
  LUA_CODE_OK = 0,
  LUA_CODE_RUN = 1,     // "LUA: error while running the chunk."
  LUA_CODE_FILE = 2,    // "LUA: error opening the file."
  LUA_CODE_SYNTAX = 3,  // "LUA: syntax error during pre-compilation."
  LUA_CODE_MEMORY = 4,  // "LUA: memory allocation error."
  LUA_CODE_ERROR = 5,   // "LUA: error while running _ERRORMESSAGE."
};

// The code of a Lua 5.1 status (LUA_ERRRUN ...); 0 stays 0, anything unknown gives 6.
int MapLuaStatus(int status);
// Nothing for code 0; otherwise "LUA: error in '%s'" with `where`, then the code's text (type 1).
void ReportLuaError(const char* where, int code);

class CLuaSystem final : public CScriptTextHooks {
 public:
  static constexpr int kStatementSize = 4096;  // the statement form's buffer
  static constexpr int kMaxPath = 259;         // characters of a script path

  CLuaSystem() = default;
  ~CLuaSystem() override;
  CLuaSystem(const CLuaSystem&) = delete;
  CLuaSystem& operator=(const CLuaSystem&) = delete;

  // Opens the state with every library and package and installs the script-text hooks; mode 0 is the
  // game's. A running state is closed first.
  void Start(int mode);
  // Raises "GameClose" on the object manager, closes the state (the collector deletes what scripts own)
  // and removes the hooks. The run flag stays as it was.
  void Close();

  // Runs Lua source; the code (0 success). Refuses a null text.
  int DoString(const char* text) override;
  // The run flag: while clear, nothing runs.
  void SetRunFlag(bool run) override { started_ = run; }

  // The savegame's script half: calls gSave.Save with the savegame path (every backslash turned into '/')
  // as a string argument; the code (0 success).
  int RunSaveScript(const char* path);
  // Loads and runs a script file. Mode 0: "<scene folder>\\<name>.lua" (or ".luc"); 1:
  // "globals\\scripts\\<name>.lua" or "globals\\scripts\\Compiled\\<name>.luc"; 2: "<name>.lua" or
  // "<name>.luc". The compiled file is taken when it is strictly newer (DOS times); in game mode (engine
  // mode 2) modes 0 and 1 take it without comparing whenever it exists. Logs "Loading script: %s\n"; a
  // file that does not open is skipped silently; a path over 259 characters or another mode is refused
  // with a logged line.
  void PlayFile(const char* name, int mode);
  // Declares the script class `name` over `base` (both given and different).
  void RegisterClass(const char* name, const char* base);
  // A full collection; the KB freed (0 when not started).
  int CallGC();
  // Logs "%d / %d" (type 4): the KB in use and the KB at which the collector's next cycle starts.
  void PrintMemoryUsage();
  // Installs (when the console log exists) or removes the line hook "LUA_LINE_HOOK: %s[%d], func %s".
  void EnableDebugHooks(bool on);

  // Forgets an engine object on the script side (any time): the collector will never delete it, and its
  // mate of that type is cleared, so a later object at the same address starts without fields.
  void ReleaseObject(void* object, const char* typeName);
  // Pushes an engine pointer typed by the name (nil for null); owned hands it to the collector.
  void PushObject(void* object, const char* typeName, bool owned);
  void PushNumber(double value);
  void PushString(const char* text);
  // Pushes the object, reads its field, keeps the value with a reference and returns it (LUA_NOREF when
  // not started).
  int GetObjectMemberRef(CBaseObject* object, const char* field);
  // Releases a reference from GetObjectMemberRef.
  void Unref(int reference);

  // Raising script methods by name: the receiver is self; the method is looked up through the
  // receiver's class. A missing method is a script error like any other.
  void CallObjectMethod(CBaseObject* object, const char* name);
  void CallObjectMethodNumber(CBaseObject* object, const char* name, float value);
  // The flag goes as 1 or nil.
  void CallObjectMethodBool(CBaseObject* object, const char* name, bool flag);
  void CallObjectMethodObject(CBaseObject* object, const char* name, CBaseObject* other);
  void CallObjectMethodString(CBaseObject* object, const char* name, const char* text);
  void CallElementMethod(CLuaElement* element, const char* name);
  void CallElementMethodElement(CLuaElement* element, const char* name, CLuaElement* other);
  void CallElementMethodObject(CLuaElement* element, const char* name, CBaseObject* object);
  // With `count` arguments pushed before (PushObject, PushNumber, PushString), in push order. When
  // nothing can run they are popped and nothing else happens.
  void CallObjectMethodArgs(int count, CBaseObject* object, const char* name);
  void CallElementMethodArgs(int count, CLuaElement* element, const char* name);

  // ---- saved script globals (LuaGlobals.cpp) ----
  // Writes "<path>.lb": the script globals and the fields of live engine objects. False when it cannot
  // be written.
  bool SaveGlobals(const char* path);
  // Reads "<path>.lb" into the globals. The whole file is checked first: a missing or damaged file is
  // logged and changes nothing. The fields saved for a transferred object are skipped: it kept its own.
  bool LoadGlobals(const char* path, const std::vector<CBaseObject*>& transferred = {});
  // The reader behind LoadGlobals, for a file's bytes already in memory.
  bool LoadGlobalsFromBytes(const uint8_t* data, size_t size,
                            const std::vector<CBaseObject*>& transferred = {});
  // Sets every script reference to an engine object that is not in `survivors` to nil.
  void ValidateState(const std::vector<CBaseObject*>& survivors);

  int GetStartMode() const { return startMode_; }
  bool IsStarted() const { return started_; }
  lua_State* GetState() const { return state_; }

 private:
  bool CanRun() const { return state_ && started_; }
  // Pushes the receiver (typed), looks the method up and pushes self; false (stack as before) when the
  // receiver is nil.
  bool PushMethod(void* receiver, const char* type, const char* name);
  // Calls what PushMethod left plus `args` pushed values, then restores the stack to `top`.
  void FinishMethodCall(int top, int args, const char* name);
  // Runs the loaded chunk (or reports the load status) with the error handler.
  int RunChunk(int loadStatus, const char* where);
  void CallElementArgs(int count, void* receiver, const char* type, const char* name);

  // The tag of a type name, through a small cache of the names asked for last.
  int TagOf(const char* type);

  struct CTagCacheEntry {
    char name[64];
    int tag;
  };
  CTagCacheEntry tagCache_[4] = {};
  int tagCacheNext_ = 0;
  int startMode_ = 0;
  bool started_ = false;
  lua_State* state_ = nullptr;
  int errorHandler_ = -2;  // registry reference of the message handler
};

extern CLuaSystem gLua;

// The scene loader calls it just before it switches scenes; it does nothing.
void OnLuaSceneSwitch();
