#pragma once
// The classes of the objects package, each registered at its step of the package's open with its members
// in their order. Each expects the package's usertypes (and their const forms) and its class tables to be
// registered already.

struct lua_State;
class CBaseObject;
class Vector;

namespace objects_package {

// CBaseObject's identity, class words, type tests, hierarchy, location, transforms and bounds: GetId,
// Rename, the 36 variables, then the functions in their order.
void OpenBaseObjectFirstHalf(lua_State* L);
// CBaseObject's selection, visibility, collision, blending, attributes, effects, hits, noise, sound,
// events, timed calls, callback switches and physics, in their order.
void OpenBaseObjectSecondHalf(lua_State* L);
// The script system's own commands of CBaseObject: GetLuaClassName, IsUsable, GetDebugString.
void OpenBaseObjectCommands(lua_State* L);
// The object's global centre: its box centre with w 1, through the render matrix unless it is the root.
Vector GlobalCenterOf(const CBaseObject& object);
// LOSData's eight variables, "delete" and "tolua_raw_delete"; sPreciseHitWrp's two functions.
void OpenLOSData(lua_State* L);
void OpenPreciseHit(lua_State* L);
// CMeshObject's 55 registrations in their order.
void OpenMeshObject(lua_State* L);
// CFlagObject's and CPathObject's chain, numbering and length calls.
void OpenFlag(lua_State* L);
void OpenPath(lua_State* L);
// CParticleSystemObject's StartSpawning, StopSpawning, SetSpawnRateMultiplicator and IsSpawning.
void OpenParticleSystem(lua_State* L);
// The billboard objects' SetBaseColor, SetSecondaryColor, SetAnimationMode and SetSizeAndAspect.
void OpenBillboard(lua_State* L);
// CBodyRotationTable's eleven fields, "instance", "new", "delete" and "tolua_raw_delete".
void OpenBodyRotationTable(lua_State* L);
// CBaseCharacterObject's members in their order, the channel methods among them.
void OpenCharacter(lua_State* L);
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

// CItemObject's flags and hand moves; CWeaponModuleObject's bullets; CWeaponObject's clip and shooting.
void OpenItem(lua_State* L);
void OpenWeaponModule(lua_State* L);
void OpenWeapon(lua_State* L);
// CLightObject's fade, switches, colours and animation mode; CScene's sky switch, fog and background.
void OpenLight(lua_State* L);
void OpenScene(lua_State* L);
// CSceneIterator's "instance", Next and Restart.
void OpenSceneIterator(lua_State* L);
// CObjectManager's finders, list operations and variables, fsmap, synchronisation table and hit marks.
void OpenObjectManagerQueries(lua_State* L);
// CTemplateManager's slot calls, then the global gTemplateManager.
void OpenTemplateManager(lua_State* L);
// CFreeSpaceMap's IsLOS and DetailedLOS.
void OpenFreeSpaceMap(lua_State* L);
// The free functions distance and interpolateRotation.
void OpenFreeFunctions(lua_State* L);
// CVehicleObject's 66 registrations, then the members of its script-visible kinds.
void OpenVehicle(lua_State* L);
void OpenCar(lua_State* L);
void OpenVehicleWithDriver(lua_State* L);
void OpenScooter(lua_State* L);
void OpenPontoon(lua_State* L);
void OpenMotorcycle(lua_State* L);

}  // namespace objects_package
