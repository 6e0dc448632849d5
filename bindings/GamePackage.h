#pragma once
// The classes of the game package, each registered at its step of the package's open with its members
// in their order and its global. Each expects the package's usertypes (and their const forms) to be
// registered already.

struct lua_State;
class CTargetter;

namespace game_package {

// Class CLuaSystem ("Mode", PlayFile, RegisterClass, CallGC, EnableDebugHooks) and the global gLua.
void OpenLuaSystem(lua_State* L);
// Class CGameTime: ZERO, MAX_TIME and the 25 functions (constructors, operators, conversions).
void OpenGameTime(lua_State* L);
// Class CGlobalTimer (GetUniversalTime, SetTimeMultiplier) and the global gGlobalTimer.
void OpenGlobalTimer(lua_State* L);
// Class CGame with its members and the global gGame.
void OpenGame(lua_State* L);
// Class CGameControl with its members and the global gGameControl.
void OpenGameControl(lua_State* L);
// Class CTargetter with its 5 variables and 13 methods.
void OpenTargetter(lua_State* L);
// Class CCameraSettings with its 57 variables, instance, delete and tolua_raw_delete.
void OpenCameraSettings(lua_State* L);
// Copies every field of a targetter into another (the engine's targetter cannot be copied).
void CopyTargetter(CTargetter& to, const CTargetter& from);
// Class CSoundEngine with its 32 members in their order, then the global gSoundEngine.
void OpenSoundEngine(lua_State* L);
// Class CDebug with its 24 functions in their order, then the global gDebug.
void OpenDebug(lua_State* L);
// Class CSceneLoader (Mode, NewGame, LoadGame, SaveGame, SwitchLevel) and the global gSceneLoader.
void OpenSceneLoader(lua_State* L);
// The resource managers and physics singletons, each class with its members, then its global:
// CFontManager, CTextureManager, CEnvironmentMaterialManager, CPhysicsSettings, CPhysicsDetail.
void OpenFontManager(lua_State* L);
void OpenTextureManager(lua_State* L);
void OpenMaterialManager(lua_State* L);
void OpenPhysicsSettings(lua_State* L);
void OpenPhysicsDetail(lua_State* L);

}  // namespace game_package
