#pragma once
// Steps of the game package's open, one per class with its global. Each expects the usertypes that its
// signatures name (each with its const form) to be registered already: the package's open registers
// them all before its classes.

struct lua_State;

namespace game_package {
// Step 4.9: class CSoundEngine with its members in table order, then the global gSoundEngine.
void OpenSoundEngine(lua_State* L);
// Step 4.11: class CDebug with its members in table order, then the global gDebug.
void OpenDebug(lua_State* L);
}  // namespace game_package
