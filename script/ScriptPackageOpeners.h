#pragma once
// The script packages the script system opens on every new state. They wrap the whole engine, so they
// live above it: the bindings fill this table in at start-up (InstallScriptPackages, called by the
// program before the script system starts) and CLuaSystem::Start calls the openers in this order. An
// opener left null opens nothing. Main thread.

struct lua_State;

struct CScriptPackageOpeners {
  void (*bitLibrary)(lua_State*) = nullptr;    // the integer bit functions
  void (*console)(lua_State*) = nullptr;       // CConsole and gConsole
  void (*glue)(lua_State*) = nullptr;          // gcprint, getregistry, deleteclone, globals
  void (*scriptSystem)(lua_State*) = nullptr;  // the value types
  void (*objects)(lua_State*) = nullptr;       // scene objects and the object manager
  int (*userInterface)(lua_State*) = nullptr;  // the interface package; its result is the open's
  int (*game)(lua_State*) = nullptr;           // the game package
  void (*editor)(lua_State*) = nullptr;        // the Editor module, in the editor start-up mode only
};

// The installed openers (all null until the bindings install theirs).
const CScriptPackageOpeners& GetScriptPackageOpeners();
void SetScriptPackageOpeners(const CScriptPackageOpeners& openers);
