#pragma once
// The classes of the objects package, each registered at its step of the package's open with its members
// in their order. Each expects the package's usertypes (and their const forms) and its class tables to be
// registered already.

struct lua_State;

namespace objects_package {

// CBaseObject's identity, class words, type tests, hierarchy, location, transforms and bounds: GetId,
// Rename, the 36 variables, then the functions in their order.
void OpenBaseObjectFirstHalf(lua_State* L);
// CBaseObject's attributes, waves, events, noise, the debug string and the script system's own commands
// (GetLuaClassName, IsUsable, GetDebugString).
void OpenBaseObjectCommands(lua_State* L);
// CBaseObject's timed calls (AddTimerCall, DeleteTimerCalls) and its game update switch.
void OpenBaseObjectScriptCalls(lua_State* L);
// CMeshObject's ActivateAnimation.
void OpenMeshObjectCommands(lua_State* L);
// CFlagObject's and CPathObject's chain, numbering and length calls.
void OpenFlag(lua_State* L);
void OpenPath(lua_State* L);
// CParticleSystemObject's StartSpawning, StopSpawning, SetSpawnRateMultiplicator and IsSpawning.
void OpenParticleSystem(lua_State* L);
// The billboard objects' SetBaseColor, SetSecondaryColor, SetAnimationMode and SetSizeAndAspect.
void OpenBillboard(lua_State* L);
// CBaseCharacterObject: the animation channel, mimicry and eyelid methods.
void OpenCharacterChannels(lua_State* L);
// CObjectManager's OptimizeMeshHierarchy, OptimizeBillboardHierarchy, OptimizeScene, RemoveOptimization.
void OpenSceneOptimizer(lua_State* L);
// CTestBoxObject's variables and its inside tests, list, sector switch, top box and SwitchTestBox.
void OpenTestBox(lua_State* L);
// CSceneParamsBoxObject's SetAsActiveParams, RemoveAsActiveParams and SelectStandardSceneParans.
void OpenSceneParamsBox(lua_State* L);
// CObjectManager's commands: CreateObject, DuplicateObject, DeleteObject, distance, GetSceneFileName,
// FindRoomBoxAtPoint, SetLuaReturnFlag.
void OpenObjectManagerCommands(lua_State* L);
// CObjectManager's FindObjectByID and commands (CreateObject, DuplicateObject, DeleteObject, distance,
// GetSceneFileName, FindRoomBoxAtPoint, SetLuaReturnFlag), then the global gObjectManager.
void OpenObjectManager(lua_State* L);

}  // namespace objects_package
