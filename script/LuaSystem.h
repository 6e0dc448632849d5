#pragma once
// CLuaSystem (gLua): the one Lua state of the program and the only door between engine code and scripts.
// It starts the state with the standard libraries and the script packages, loads script files from
// source or precompiled form, runs script text, raises script methods by name on engine objects and
// user-interface elements, keeps script references, forgets engine objects on the script side before
// they are destroyed, and carries the script globals through savegames and level switches.
//
// Every call into Lua is protected: a script error logs "LUA: error in '%s'" and the text of its code
// (message type 1), the script's own message with its traceback, and the state stays usable. Whatever
// could still raise outside a protected call (an allocation whose collection step runs a failing
// finalizer, or memory running out) runs inside a guarded point (CLuaSystem::Guarded), where the state's
// panic is logged and ends only that operation. Every
// operation that runs script code does nothing before Start, after Close, or while the run flag is
// clear. Every call into scripts runs inside the game's "LUA" profiler counter. Calls by name run on a
// thread of the state that keeps what they look up at fixed places (see LuaSystem.cpp). Main thread
// only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/input/ScriptText.h"

struct lua_State;
struct lua_Debug;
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

// Runs function(L) with `context` as its one argument (a light userdata) as a protected call: a script
// error in it logs "LUA: <message>" with its traceback (type 1) and ReportLuaError(where, code), and the
// stack is left as it was; nothing raises outside it. The code (0 success); 0 for a null state.
int RunLuaProtected(lua_State* L, int (*function)(lua_State*), void* context, const char* where);

// The flag the program raises when it is asked to end (null: none). While it is set, a script call that
// still runs kScriptStopGrace seconds after its first check that saw the flag is broken at its next
// check, as a script error "script stopped: the game is ending"; calls that end sooner (a frame's
// script) finish. The flag may be set from any thread or a signal handler.
void SetScriptStopFlag(const std::atomic<bool>* flag);
constexpr double kScriptStopGrace = 0.5;

// The time limit: a protected call into scripts (with everything it calls) that runs longer than the
// Game debug setting Script_time_limit (its default without the group) is broken at its next check as
// a script error "script timeout"; the call fails like any script error and the state goes on. A
// count hook on every thread of the state checks the clock and the stop flag every
// kScriptCheckInstructions instructions of script code, so fast calls never read the clock; threads
// that scripts create (coroutines) take the hook from the thread that creates them. Once a call is
// broken, every further instruction of it raises again, so a script that catches its errors cannot
// run on.
constexpr int kScriptCheckInstructions = 10000;

// Thrown by the script state's panic handler to the innermost guarded point (CLuaSystem::Guarded), which
// catches it; it never leaves the script system.
struct CLuaPanic {};

class CLuaSystem final : public CScriptTextHooks {
 public:
  static constexpr int kStatementSize = 4096;  // the statement form's buffer
  static constexpr int kMaxPath = 259;         // characters of a script path

  CLuaSystem();
  ~CLuaSystem() override;
  CLuaSystem(const CLuaSystem&) = delete;
  CLuaSystem& operator=(const CLuaSystem&) = delete;

  // Opens the state with every library and every package of the installed openers
  // (script/ScriptPackageOpeners.h) and installs the script-text hooks; mode 0 is the game's. A running
  // state is closed first.
  void Start(int mode);
  // Opens the game package and then the user-interface package on the state
  // (Start's step after the objects package, through the installed openers); the user-interface
  // package's result, 1, or 0 when no opener is installed.
  int OpenGameAndUserInterfaceScriptPackages();
  // Raises "GameClose" on the object manager, closes the state (the collector deletes what scripts own)
  // and removes the hooks. The run flag stays as it was.
  void Close();

  // Runs Lua source; the code (0 success). Refuses a null text.
  int DoString(const char* text) override;
  // The run flag: while clear, nothing runs.
  void SetRunFlag(bool run) override { started_ = run; }

  // The savegame's script half: calls gSave.Save with the savegame path (every backslash turned into '/')
  // as a string argument, reading gSave and its Save inside the protected call; the code (0 success).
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
  // A full collection, protected: a failing finalizer is logged (ReportLuaError "CallGC") and the
  // collection goes on at the next one; the KB freed (0 when not started).
  int CallGC();
  // Logs "%d / %d" (type 4): the KB in use and the KB at which the collector's next cycle starts.
  void PrintMemoryUsage();
  // Installs (when the console log exists) or removes the line hook "LUA_LINE_HOOK: %s[%d], func %s".
  // The time limit's count hook stays either way.
  void EnableDebugHooks(bool on);

  // Forgets an engine object on the script side (any time), under every type scripts have it with, not
  // only `typeName`: the collector will never delete it, its mates are cleared, and every userdata of it
  // is emptied, so that a method or field read on a script's old reference raises "invalid 'self' in
  // function '<name>'" and a later object at the same address gets a userdata of its own without fields.
  void ReleaseObject(void* object, const char* typeName);
  // ReleaseObject on gLua for the destructors of engine objects: does nothing while gLua is not alive,
  // before its construction or after its destruction (other globals run their destructors then too).
  static void ReleaseFromDestructor(void* object, const char* typeName);
  // Pushes an engine pointer typed by the name (nil for null); owned hands it to the collector.
  void PushObject(void* object, const char* typeName, bool owned);
  // Pushes a scene object typed by its script class (nil for null).
  void PushObject(CBaseObject* object);
  void PushNumber(double value);
  void PushString(const char* text);
  // A flag goes as 1 or nil.
  void PushFlag(bool flag);
  // Pushes the object, reads its field through its class's access rules (a protected call), keeps the
  // value with a reference and returns it; LUA_NOREF when not started or when the read fails.
  int GetObjectMemberRef(CBaseObject* object, const char* field);
  // Releases a reference from GetObjectMemberRef.
  void Unref(int reference);

  // Raising script methods by name: the receiver is self; the method is looked up through the
  // receiver's class and the access rules (its own fields first, then its class and the base classes,
  // accessors before plain entries). A missing method is a script error like any other. Scene objects
  // are typed by their script class, elements by their tag.
  //
  // A name holding '(' or '=' is a statement, not a method: CallObjectMethod runs it as
  // "do local self = gObjectManager:FindObjectByID(<id>); <statement> end" (refused, logged, when that
  // does not fit 4,096 bytes).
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

  // A method raised by name whose call the time limit broke (logged, with everything it called) is not
  // raised again on that receiver while the receiver's method is the same function: the per-step and
  // per-frame callbacks of a looping script cost the limit once, not every step. Defining the method
  // anew (its script reloaded) or the receiver restarting (ResumeCalls: its game start, its release)
  // makes it callable again. At most kMaxStoppedCalls are kept at once.
  static constexpr size_t kMaxStoppedCalls = 4096;
  void ResumeCalls(const void* receiver);
  // How many methods are stopped so (tests).
  size_t StoppedCallCount() const { return stopped_.size(); }

  // ---- saved script globals (LuaGlobals.cpp) ----
  // Writes "<path>.lb": the script globals and the fields of live engine objects. False when it cannot
  // be written.
  bool SaveGlobals(const char* path);
  // Reads "<path>.lb" into the globals. The objects of `transferList` and their descendants moved from
  // the previous level: the other objects of the scene are checked for fields first (the mate check),
  // and the fields saved for a transferred object are skipped, as it kept its own. The whole file is
  // checked before anything is applied: a missing or damaged file is logged and changes nothing.
  bool LoadGlobals(const char* path, const std::vector<CBaseObject*>& transferList = {});
  // Reads and checks "<path>.lb" as LoadGlobals does, changing nothing (no script state needed). False,
  // logged, when it is missing or damaged.
  static bool CheckGlobals(const char* path);
  // The reader behind LoadGlobals, for a file's bytes already in memory.
  bool LoadGlobalsFromBytes(const uint8_t* data, size_t size,
                            const std::vector<CBaseObject*>& transferred = {});
  // Before a scene change: sets to nil every script reference, in the globals and in the fields of the
  // surviving objects (those of `transferList` with their descendants), to an engine object that does
  // not survive.
  void ValidateState(const std::vector<CBaseObject*>& transferList);

  // A guarded point: runs `body`, which works on the state directly. A script error raised in it outside
  // every protected call (Lua's panic) is logged ("LUA: <message>", then ReportLuaError(where, 1)), the
  // stack of the thread it was raised on is emptied (the call thread is rebuilt), and false comes back
  // instead of the program ending. Every entry of the script system guards its own work, so that the
  // guard that catches is always nearer than any protected call: a panic with a protected call of the
  // script system between it and the innermost guard cannot be caught safely, is logged and ends the
  // program, as an error outside every guard does.
  template <typename F>
  bool Guarded(const char* where, F&& body);

  int GetStartMode() const { return startMode_; }
  bool IsStarted() const { return started_; }
  lua_State* GetState() const { return state_; }

  // Sets the time limit's hook again on the state and its call thread while the main thread is inside
  // a call into scripts, so that a script that took the hook off (debug.sethook) and never returns is
  // broken once the stop flag is up. The one operation of the script system that another thread may
  // call (a watchdog, while the main thread is stuck in a script); nothing outside a script call.
  static void RearmStopHooks();

 private:
  inline static bool alive_ = false;       // between the constructor and the destructor of gLua
  static constexpr int kCacheSlots = 256;  // receivers and methods each; a power of two
  static constexpr int kCachedNameSize = 48;
  // The call thread's fixed places: the message handler, then the userdata of each receiver slot, the
  // class table and the name of each method slot, and the mate of each receiver slot.
  static constexpr int kHandlerIndex = 1;
  static constexpr int kReceiverBase = 2;
  static constexpr int kClassBase = kReceiverBase + kCacheSlots;
  static constexpr int kNameBase = kClassBase + kCacheSlots;
  static constexpr int kMateBase = kNameBase + kCacheSlots;      // the mate of each receiver slot
  static constexpr int kCallBase = kMateBase + kCacheSlots - 1;  // the last fixed place

  // A receiver the engine raised methods on (its userdata lies at its fixed place), and whether it had
  // fields of its own (its mate, kept at its place) when the tolua version was last seen.
  // The type name is known by its address `typeAt` as well as by its text: for good when the address
  // lies in the program's constants, else while no name text was freed since (gNameTextFrees stood at
  // `typeFrees`).
  struct CReceiverSlot {
    const void* receiver = nullptr;
    int tag = -1;
    uint32_t version = 0;
    bool hasMate = false;
    bool typeConstant = false;
    const char* typeAt = nullptr;
    uint64_t typeFrees = 0;
    char type[kCachedNameSize] = {};
  };
  // Whether the slot's receiver has the type of that name (by its address when that still names it).
  static bool SameType(CReceiverSlot& slot, const char* type);
  // A method name of a tag whose class table (at its fixed place) holds the method as a plain entry;
  // valid while the tolua version is unchanged. `mateFree`: no mate of the state ever held a field of
  // the name, as tolua's names of mate fields stood at `mateKeys` (the receivers' own fields, looked at
  // first, cannot hold it).
  // `nameAt`: the address of a name in the program's constants (a literal) that has the slot's text.
  struct CMethodSlot {
    int tag = -1;
    uint32_t version = 0;
    uint32_t mateKeys = 0;
    bool mateFree = false;
    const char* nameAt = nullptr;
    char text[kCachedNameSize] = {};
  };
  // Whether the slot is for the method of that name (by its address when it is a constant).
  static bool SameName(CMethodSlot& method, const char* name);
  // Whether no receiver's own fields can hold the method of the slot (its name at its fixed place).
  bool MateFree(CMethodSlot& method);

  bool CanRun() const { return state_ && started_; }
  // The panic handler of the state: throws CLuaPanic when a guard can take it.
  static int OnPanic(lua_State* L);
  // After a caught panic: empties the stack of the thread it was raised on (the call thread is rebuilt)
  // and reports the failure of `where`.
  void RecoverFromPanic(const char* where);
  // The call thread's fixed places, empty: the message handler, then nothing; both caches emptied.
  void ResetCallThread();
  // Start's first steps, protected: the standard libraries, the message handler, tolua and the call
  // thread.
  static int OpenState(lua_State* L);
  // The receiver's slot, filled when it does not hold the receiver under that type; null (nothing
  // pushed) when the type is no usertype or the receiver is null.
  CReceiverSlot* Receiver(const void* receiver, const char* type);
  // Pushes the receiver's userdata onto L (the state or the call thread); nil for a null receiver or an
  // unknown type.
  void PushReceiver(lua_State* L, const void* receiver, const char* type);
  enum ECall { CALL_READY, CALL_FAILED, CALL_STATEMENT };
  // A call being made: where its method, self and arguments go, and the stack place of its handler.
  struct CCall {
    lua_State* state;
    int result;  // an ECall
    int handler;
  };
  // Pushes the method and self for a call by name (CALL_READY): onto the call thread, or onto the main
  // state (above the message handler) for a call inside another. CALL_FAILED (stacks as before, the
  // failure reported) when the receiver cannot be pushed or the method lookup fails; with `statements`,
  // CALL_STATEMENT (nothing pushed) for a name that is a statement.
  CCall BeginCall(const void* receiver, const char* type, const char* name, bool statements = false);
  CCall BeginCachedCall(const void* receiver, const char* type, const char* name, bool statements);
  CCall BeginNestedCall(const void* receiver, const char* type, const char* name, bool statements);
  int PushMethod(lua_State* L, int self, int tag, bool mate, const char* name, int handler);
  // Calls what BeginCall left with `args` values above self; a failure is reported. A method stopped for
  // the receiver is not called; one the time limit breaks is stopped.
  void FinishCall(const CCall& call, int args, const void* receiver, const char* type, const char* name);
  // Whether the method at the index is stopped for the receiver (an entry for another function goes).
  bool IsStopped(lua_State* L, int method, const void* receiver, const char* name);
  // Stops the receiver's method of that name (the function it names now), logged.
  void StopCalls(const void* receiver, const char* type, const char* name);
  void CallArgs(int count, const void* receiver, const char* type, const char* name);
  // The statement form of CallObjectMethod.
  void RunStatement(CBaseObject* object, const char* statement);
  // Empties both caches.
  void ResetCallCaches();
  // Runs the loaded chunk (or reports the load status) with the error handler.
  int RunChunk(int loadStatus, const char* where);

  // The methods the time limit stopped: the receiver, the name and a registry reference of the function.
  struct CStoppedCall {
    const void* receiver;
    std::string name;
    int function;
  };
  std::vector<CStoppedCall> stopped_;
  CReceiverSlot receivers_[kCacheSlots];
  CMethodSlot methods_[kCacheSlots];
  int startMode_ = 0;
  bool started_ = false;
  lua_State* state_ = nullptr;
  lua_State* calls_ = nullptr;  // the call thread
  int depth_ = 0;               // calls running on it: while any does, its fixed places are out of reach
  int callsReference_ = -2;     // registry reference that keeps it
  int errorHandler_ = -2;       // registry reference of the message handler
  static const uint32_t kNoVersion;
  const uint32_t* version_ = &kNoVersion;   // tolua's version of the state
  const uint32_t* mateKeys_ = &kNoVersion;  // the version of tolua's names of mate fields
  lua_State* panicked_ = nullptr;          // the thread of the panic being caught
  bool lastPanicOnCalls_ = false;          // the last caught panic emptied the call thread
  // Protected calls of the script system in progress, and their number when the innermost guard was
  // entered (-1: no guard).
  static inline int protectedDepth_ = 0;
  static inline int guardedAt_ = -1;
  // Around every protected call into scripts: the outermost one starts the time limit anew, and its
  // end takes back a broken call's every-instruction checks.
  static void EnterProtected();
  static void LeaveProtected();
  // The count (and line) hook of every thread of the state; breaks the running call (see above).
  static void CountHook(lua_State* L, lua_Debug* ar);
  // Sets CountHook on a thread, firing every `count` instructions.
  static void ArmHook(lua_State* L, int count);
  friend int RunLuaProtected(lua_State* L, int (*function)(lua_State*), void* context, const char* where);
};

template <typename F>
bool CLuaSystem::Guarded(const char* where, F&& body) {
  const int outer = guardedAt_;
  guardedAt_ = protectedDepth_;
  try {
    body();
  } catch (const CLuaPanic&) {
    guardedAt_ = outer;
    RecoverFromPanic(where);
    return false;
  }
  guardedAt_ = outer;
  return true;
}

extern CLuaSystem gLua;

// The scene loader calls it just before it switches scenes; it does nothing.
void OnLuaSceneSwitch();

// The mate check: logs "----=====Checking mates=====----", then, for every object of the scene that is
// not in `transferred` but has script fields, "Nontransferable %s (%08lx) has mate" (type 2) and a dump
// of the field names, then "----=====Finished=====----".
void CheckNontransferableMates(lua_State* L, const std::vector<CBaseObject*>& transferred);
