// The objects package: the scene-object side of the engine for scripts. The open registers the package's
// usertypes, then its constants and its classes (each with its base and the members that exist of it)
// in one fixed order; the close sets the names it made back to nil in that order and removes its global
// variables raw.

#include <vector>

#include "bindings/BindingSupport.h"
#include "bindings/ObjectsPackage.h"
#include "bindings/ScriptPackages.h"
#include "character/GameControl.h"

namespace {

using namespace bind;

// Relative positions, COLLISION, PF, SFXM, MM, INTERSECT, TYPE, SELMODE, GS, NOISE, AM, SILENTKILL,
// MOVE, CROUCH, ACTANIM, OPT, PATHFINDER, MESHTRI, PROCANIM, PHYSICS_IGNORE, P_LOS, TICK_REPEAT and BO.
constexpr CConstant kFirstConstants[] = {
    {"IN_FRONT", 0},
    {"BEHIND", 1},
    {"ON_LEFT", 2},
    {"ON_RIGHT", 3},
    {"COLLISION_FLAG_BOOLEAN", 1},
    {"COLLISION_FLAG_SINGLE_SIDED", 2},
    {"COLLISION_FLAG_AS_BULLET", 4},
    {"COLLISION_IGNORE_CHARACTERS", 8},
    {"COLLISION_ROUGH_ONLY", 16},
    {"COLLISION_MARK_GLASS", 32},
    {"COLLISION_FLAG_AS_BULLET_EARLY_TEST", 64},
    {"COLLISION_FLAG_AS_SIGHT", 128},
    {"COLLISION_FLAG_AS_HEAR", 256},
    {"COLLISION_FLAG_COMPUTE_NORMAL", 512},
    {"COLLISION_DYNAMIC_OBJECTS_ONLY", 1024},
    {"PF_HIDE", 1},
    {"PF_FEWSTEPSONLY", 2},
    {"PF_RANDOMPOSITION", 4},
    {"SFXM_HAND_L", 0},
    {"SFXM_HAND_R", 1},
    {"SFXM_WEAP_B", 2},
    {"SFXM_BARREL", 3},
    {"SFXM_CZUBEK", 4},
    {"SFXM_HEAD", 5},
    {"SFXM_EYE_L", 6},
    {"SFXM_EYE_R", 7},
    {"SFXM_ORIGIN", 8},
    {"SFXM_FRAME1", 9},
    {"SFXM_FRAME2", 10},
    {"SFXM_FRAME3", 11},
    {"SFXM_FRAME4", 12},
    {"SFXM_MAXMESHMOUNTS", 14},
    {"MM_NONE", 0},
    {"MM_RUN", 1},
    {"MM_JUMP", 2},
    {"MM_JUMP_WALK", 3},
    {"MM_CLIMB", 4},
    {"MM_WALK", 5},
    {"MM_SNEAK", 6},
    {"MM_CATCH", 7},
    {"MM_SILENTKILL", 8},
    {"MM_ROLL", 9},
    {"MM_WALL_WALK", 10},
    {"MM_NULL", 11},
    {"MM_BLOCK", 12},
    {"MM_TOPOINT", 13},
    {"MM_CARRY", 14},
    {"MM_TUNEL_JUMP_IN", 15},
    {"MM_TUNEL_JUMP_OUT", 16},
    {"MM_SNEAK_TUNEL", 17},
    {"MM_USER", 19},
    {"MM_CLIMB_JUMP", 20},
    {"MM_CLIMB_END_UP", 21},
    {"MM_CLIMB_END_DOWN", 22},
    {"MM_CLIMB_START_UP", 23},
    {"MM_CLIMB_START_DOWN", 24},
    {"INTERSECT_TURNOFF_CHARACTERS", 1},
    {"INTERSECT_TURNOFF_WALLS", 8},
    {"INTERSECT_TURNOFF_TERRAIN_SNAP", 16},
    {"INTERSECT_TARGETABLE", 32},
    {"INTERSECT_DEAD", 64},
    {"INTERSECT_PRECISE_CHARACTERS", 256},
    {"INTERSECT_DEBUG_CALL", 512},
    {"INTERSECT_AS_BULLET", 1024},
    {"INTERSECT_TURNOFF_SLIDE", 2048},
    {"INTERSECT_RETURN_OBJECTS", 4096},
    {"INTERSECT_BOOLEANTRIANGLE", 8192},
    {"INTERSECT_BOOLEANOBJECT", 16384},
    {"INTERSECT_ALSO_TRANSPARENT", 32768},
    {"INTERSECT_ONLYBLENDABLE", 65536},
    {"INTERSECT_USE_MARKS", 131072},
    {"INTERSECT_AS_SIGHT", 262144},
    {"TYPE_LIGHT", 1},
    {"TYPE_NULL", 2},
    {"TYPE_SCENE", 4},
    {"TYPE_MESH", 8},
    {"TYPE_TERRAIN_TILE", 32},
    {"TYPE_BASE_CHARACTER", 64},
    {"TYPE_LIGHT_POINT", 128},
    {"TYPE_LIGHT_SPOT", 256},
    {"TYPE_TEST_BOX", 512},
    {"TYPE_TEST_SPHERE", 1024},
    {"TYPE_FLAG", 2048},
    {"TYPE_PARTICLE_SYSTEM", 4096},
    {"TYPE_ITEM", 8192},
    {"TYPE_PATH", 16384},
    {"TYPE_CAMERA", 32768},
    {"TYPE_BILLBOARD_CONTAINER", 65536},
    {"TYPE_BILLBOARD", 131072},
    {"TYPE_VEHICLE", 262144},
    {"TYPE_WEAPON", 524288},
    {"TYPE_WEAPON_MODULE", 4194304},
    {"TYPE_LIGHT_DIRECTIONAL", 16777216},
    {"TYPE_BILLBOARD_SYSTEM", 67108864},
    {"TYPE_LIGHTMAP_DUST", 134217728},
    {"TYPE_LIGHTMAP_SPHERE_DUST", 268435456},
    {"TYPE_SCENE_PARAMETERS_BOX", 536870912},
    {"SELMODE_SELECT", 1},
    {"SELMODE_UNSELECT", 2},
    {"SELMODE_TOGGLE", 4},
    {"SELMODE_DOWNTREE", 8},
    {"SELMODE_CLEAR", 16},
    {"GS_TOPSELECTED", 0},
    {"GS_ALLSELECTED", 1},
    {"GS_ALLNODES", 2},
    {"GS_BUILDINGS", 3},
    {"GS_OBSTACLES", 4},
    {"GS_TERRAIN", 5},
    {"GS_UPDATE", 6},
    {"NOISE_PC_MOVES", 0},
    {"NOISE_PC_USES_WEAPON", 1},
    {"NOISE_PC_WEAPON_EXPLODES", 2},
    {"NOISE_DEATH", 3},
    {"NOISE_DISTRACTOR", 4},
    {"NOISE_PEERCALL", 5},
    {"NOISE_GRENADE", 6},
    {"NOISE_DOOR", 7},
    {"NOISE_MAX", 8},
    {"AM_FREE", 0},
    {"AM_HIDE_WEAPON", 1},
    {"AM_DRAW_WEAPON", 2},
    {"AM_ATTACK", 3},
    {"AM_RELOAD", 4},
    {"SILENTKILL_STANDING", 0},
    {"SILENTKILL_SITTING", 1},
    {"SILENTKILL_STUN", 2},
    {"MOVE_FORWARD", 1},
    {"MOVE_BACKWARD", 2},
    {"MOVE_STRAFE_LEFT", 4},
    {"MOVE_STRAFE_RIGHT", 8},
    {"MOVE_SNEAK", 16},
    {"MOVE_ROLL", 32},
    {"MOVE_JUMP", 64},
    {"MOVE_SPECIAL", 256},
    {"MOVE_RUN", 512},
    {"MOVE_WALK", 1024},
    {"MOVE_ATTACK", 1073741824},
    {"MOVE_ON_LADDER", 128},
    {"MOVE_TO_POINT", 2048},
    {"MOVE_STRAIGHTLINE", 4096},
    {"MOVE_USE_LOS", 8192},
    {"MOVE_OUTSIDE", 16384},
    {"MOVE_CONSTANT_VELOCITY", 32768},
    {"MOVE_USE_NO_LOS", 65536},
    {"MOVE_DEST_ON_GROUND", 131072},
    {"MOVE_CLOSE_COMBAT", 262144},
    {"MOVE_EXEC_FULL_PATH", 524288},
    {"MOVE_TOWARDS", 1048576},
    {"MOVE_USE_MIN_ALTITUDE", 2097152},
    {"MOVE_PRECISE", 4194304},
    {"MOVE_ULTRA_PRECISE", 8388608},
    {"MOVE_NO_WAIT", 16777216},
    {"MOVE_USE_MARKS", 134217728},
    {"MOVE_SET_MARK", 268435456},
    {"MOVE_FACE_TARGET", 536870912},
    {"CROUCH_NONE", 0},
    {"CROUCH_GENERIC", 1},
    {"CROUCH_ULTRA", 2},
    {"CROUCH_CRAWL", 3},
    {"ACTANIM_LOOP", 1},
    {"ACTANIM_SOUND", 2},
    {"ACTANIM_RESTART", 4},
    {"ACTANIM_NOINTERP", 8},
    {"ACTANIM_SEQUENCE", 16},
    {"ACTANIM_IMMEDIATE", 32},
    {"ACTANIM_BYSYSTEMTIME", 64},
    {"ACTANIM_NORANDOMIZER", 128},
    {"ACTANIM_RANDOMREPEAT", 256},
    {"ACTANIM_UPPERBODYONLY", 512},
    {"OPT_NONE", 0},
    {"OPT_SOURCE", 1},
    {"OPT_RESULT", 2},
    {"OPT_RESULTDYNAMIC", 3},
    {"PATHFINDER_IDLE", 0},
    {"PATHFINDER_WORKING", 1},
    {"PATHFINDER_NO_PATH", 2},
    {"PATHFINDER_PATH_READY", 3},
    {"MESHTRI_HEAD", 1},
    {"MESHTRI_ARM_L", 2},
    {"MESHTRI_ARM_R", 3},
    {"MESHTRI_LEG_L", 4},
    {"MESHTRI_LEG_R", 5},
    {"MESHTRI_SPECIAL", 6},
    {"PROCANIM_BODY1", 0},
    {"PROCANIM_BODY2", 1},
    {"PROCANIM_HEAD", 2},
    {"PROCANIM_LEFTARM", 3},
    {"PROCANIM_RIGHTARM", 4},
    {"PROCANIM_MAX", 5},
    {"PHYSICS_IGNORE_OFF", 0},
    {"PHYSICS_IGNORE_EXPLOSION_WAVE", 1},
    {"PHYSICS_IGNORE_FLUID_COLLISION", 2},
    {"P_LOS_NONE", 0},
    {"P_LOS_STATIC_OBJECT", 1},
    {"P_LOS_STATIC_TERRAIN", 2},
    {"P_LOS_DYNAMIC", 3},
    {"P_LOS_CHARACTER", 4},
    {"TICK_REPEAT", 1},
    {"BO_DOWNTREE", 1},
    {"BO_AUTOMATIC_CAMERA_BLENDING", 2},
};

// The mesh contact flags and the hierarchy mounting modes.
constexpr CConstant kMeshContactConstants[] = {
    {"MESHCONTACT_NO_PROCESSING", 0},
    {"MESHCONTACT_COMPUTE_DYNAMIC_HIT", 1},
    {"MESHCONTACT_COMPUTE_DYNAMIC_SLIDE", 2},
    {"MESHCONTACT_COMPUTE_DYNAMIC_AVEARGE_POSITION", 4},
    {"MESHCONTACT_COMPUTE_DYNAMIC_AVEARGE_NORMAL", 8},
    {"MESHCONTACT_COMPUTE_DYNAMIC_AVEARGES", 12},
    {"MESHCONTACT_COMPUTE_DYNAMIC", 15},
    {"MESHCONTACT_COMPUTE_STATIC_HIT", 16},
    {"MESHCONTACT_COMPUTE_STATIC_SLIDE", 32},
    {"MESHCONTACT_COMPUTE_STATIC_AVEARGE_POSITION", 64},
    {"MESHCONTACT_COMPUTE_STATIC_AVEARGE_NORMAL", 128},
    {"MESHCONTACT_COMPUTE_STATIC_AVEARGES", 192},
    {"MESHCONTACT_COMPUTE_STATIC", 240},
    {"MESHCONTACT_CALLBACK_NO_CONTACT", 256},
    {"MESHCONTACT_CALLBACK_SLIDE_END", 512},
    {"MESHCONTACT_NO_POSTPROCESSING", 0},
    {"MESHCONTACT_LOCALSPACE_AVEARGES", 1},
    {"HIERARCHY_MOUNT_COMPUTE_REL_POS", 0},
    {"HIERARCHY_MOUNT_SET_CURRENT_POS_AS_REL", 1},
};

// The vehicle AI modes and types.
constexpr CConstant kVehicleConstants[] = {
    {"VEHICLE_AI_NOP", 0},        {"VEHICLE_AI_FULL_PHYSICS", 1}, {"VEHICLE_AI_PARTIAL_PHYSICS", 2},
    {"VEHICLE_AI_NO_PHYSICS", 3}, {"VEHICLE_TYPE_CAR", 0},        {"VEHICLE_TYPE_HELICOPTER", 1},
    {"VEHICLE_TYPE_SCOOTER", 2},
};

// The hierarchy channel kinds.
constexpr CConstant kChannelConstants[] = {
    {"HIERARCHY_CHANNEL", 0},
    {"HIERARCHY_ANIMATION_CHANNEL", 1},
    {"HIERARCHY_PROCEDURAL_CHANNEL", 2},
};

// The flag search modes.
constexpr CConstant kFlagSearchConstants[] = {
    {"FLAG_SEARCH_ONE_STEP", 0},
    {"FLAG_SEARCH_FORWARD", 1},
    {"FLAG_SEARCH_BACKWARD", 2},
};

// The usertypes the package's signatures name, in their order (a name registered before keeps its tag).
constexpr const char* kUsertypes[] = {
    "CVector3",
    "CVehicleObject",
    "BOOL",
    "CItemObject",
    "CVector2",
    "CBaseObject",
    "Vector",
    "LOSData",
    "CVehicleWithDriverObject",
    "CObjectManager",
    "eventtype",
    "CWeaponModuleObject",
    "CBaseCharacterObject",
    "CSceneParamsBoxObject",
    "ePlayerAction",
    "CHelicopterObject",
    "CGameTime",
    "CSceneIterator",
    "CBillboardSystemObject",
    "CWeaponObject",
    "CCameraObject",
    "CLightObject",
    "Matrix",
    "CTemplateManager",
    "CParticleSystemObject",
    "CTestSphereObject",
    "sPreciseHitWrp",
    "CPontoonObject",
    "CMotorcycleObject",
    "CBoundingBox",
    "CScooterObject",
    "CScene",
    "CFreeSpaceMap",
    "CMeshObject",
    "CTestBoxObject",
    "CBillboardObject",
    "CFlagObject",
    "CPathObject",
    "CCarObject",
    "CBodyRotationTable",
    "CBillboardContainerObject",
};

// One step of the open: constants, or a class with its base and the opener of its members.
struct CStep {
  // A step is one kind or the other: a constants step fills this pointer and the count and leaves
  // the class name null, a class step does the reverse. The step keeps only the address, so a
  // table has to live as long as kSteps; the ones used here are all namespace-scope arrays. The
  // field order matters, because Constants and Class below fill the struct by position.
  const CConstant* constants = nullptr;
  // Zero in a class step, so the constant loops of the open and the close do not run for it and
  // the null table pointer is never read.
  size_t count = 0;
  // Null marks a constants step, and both the open and the close branch on it. The same string
  // declares the class and later names the global that the close clears.
  const char* cls = nullptr;
  // A derived class gives the name of a class declared by an earlier step; a class without a base
  // leaves the default, which goes to tolua_cclass as it stands.
  const char* base = "";
  // Null for a class that is declared with its base but binds no members of its own, such as
  // CHelicopterObject or CCameraObject.
  void (*members)(lua_State*) = nullptr;
  // Read only by the close. The open does not create the variable from this field: the members
  // opener does, so the two spellings must agree. OpenObjectManager, for one, passes
  // "gObjectManager" to tolua_globalvar itself.
  const char* global = nullptr;  // the global variable its members end with
};

// Takes the table by reference so that N is deduced from the array and the count follows when
// entries are added or removed. Passing kVehicleConstants gives a count of 7, kChannelConstants a
// count of 3. A plain pointer would not match this parameter.
template <size_t N>
constexpr CStep Constants(const CConstant (&table)[N]) {
  // The fields not listed keep their defaults; the null class name among them is what makes this a
  // constants step.
  return {table, N};
}
// Only the class name is required. The defaults are ordered by how often a step needs them: a
// class with members but no base still has to pass the base explicitly, and one with a global
// variable has to pass all four arguments.
constexpr CStep Class(const char* cls, const char* base = "", void (*members)(lua_State*) = nullptr,
                      const char* global = nullptr) {
  // The null table and zero count keep the constant loops away from a class step.
  return {nullptr, 0, cls, base, members, global};
}

// A step has room for one members function, so this joins the three openers that together fill
// CBaseObject. They run after the open has declared the class.
void OpenBaseObject(lua_State* L) {
  objects_package::OpenBaseObjectFirstHalf(L);
  objects_package::OpenBaseObjectSecondHalf(L);
  // Adds GetLuaClassName, IsUsable and GetDebugString. That opener spells the class name out
  // itself, so the name in kObject cannot be changed here alone.
  objects_package::OpenBaseObjectCommands(L);
}

// These six names are shared because they serve both as a class of their own step and as the base
// of others. A base is given by its text, so using one constant for both places keeps them from
// drifting apart.
constexpr const char* kMesh = "CMeshObject";
constexpr const char* kVehicle = "CVehicleObject";
constexpr const char* kDriven = "CVehicleWithDriverObject";
constexpr const char* kObject = "CBaseObject";
constexpr const char* kTestBox = "CTestBoxObject";
constexpr const char* kItem = "CItemObject";

// The one table behind both the open and the close: a constant or class added here is also cleared
// again without further work. Keep a base above the classes that name it, so that no class refers
// to a base not yet declared. CMotorcycleObject, for example, rests on CVehicleWithDriverObject,
// then CVehicleObject, CMeshObject and CBaseObject, and these stand above it in the reverse order.
// A new class also belongs in kUsertypes, which lists the types registered before the first step
// runs.
const CStep kSteps[] = {
    Constants(kFirstConstants),
    Class("sPreciseHitWrp", "", objects_package::OpenPreciseHit),
    Class("LOSData", "", objects_package::OpenLOSData),
    Class(kObject, "", OpenBaseObject),
    Constants(kMeshContactConstants),
    Class(kMesh, kObject, objects_package::OpenMeshObject),
    Constants(kVehicleConstants),
    Class(kVehicle, kMesh, objects_package::OpenVehicle),
    Class("CCarObject", kVehicle, objects_package::OpenCar),
    Class("CHelicopterObject", kVehicle),
    Class(kDriven, kVehicle, objects_package::OpenVehicleWithDriver),
    Class("CScooterObject", kDriven, objects_package::OpenScooter),
    Class("CPontoonObject", kDriven, objects_package::OpenPontoon),
    Class("CMotorcycleObject", kDriven, objects_package::OpenMotorcycle),
    Class("CBodyRotationTable", "", objects_package::OpenBodyRotationTable),
    Constants(kChannelConstants),
    Class("CBaseCharacterObject", kMesh, objects_package::OpenCharacter),
    Class("CFlagObject", kObject, objects_package::OpenFlag),
    Class(kItem, kMesh, objects_package::OpenItem),
    Constants(kFlagSearchConstants),
    Class("CPathObject", kObject, objects_package::OpenPath),
    Class(kTestBox, kObject, objects_package::OpenTestBox),
    Class("CTestSphereObject", kTestBox),
    Class("CWeaponModuleObject", kItem, objects_package::OpenWeaponModule),
    Class("CWeaponObject", kItem, objects_package::OpenWeapon),
    Class("CParticleSystemObject", kObject, objects_package::OpenParticleSystem),
    Class("CLightObject", kObject, objects_package::OpenLight),
    Class("CSceneParamsBoxObject", kTestBox, objects_package::OpenSceneParamsBox),
    Class("CScene", kObject, objects_package::OpenScene),
    Class("CBillboardObject", kObject),
    Class("CBillboardSystemObject", kObject, objects_package::OpenBillboard),
    // The container the scene optimisation makes of a billboard hierarchy: scripts meet it in events.
    Class("CBillboardContainerObject", kObject),
    Class("CCameraObject", kObject),
    Class("CSceneIterator", "", objects_package::OpenSceneIterator),
    Class("CObjectManager", "", objects_package::OpenObjectManager, "gObjectManager"),
    Class("CTemplateManager", "", objects_package::OpenTemplateManager, "gTemplateManager"),
    Class("CFreeSpaceMap", "", objects_package::OpenFreeSpaceMap),
};

// The free functions the open makes last.
constexpr const char* kFreeFunctions[] = {"distance", "interpolateRotation"};

}  // namespace

// Runs in three stages: register the type names, walk kSteps, then add the free functions. It has
// the signature of a lua_CFunction, so Lua can call it directly.
int OpenObjectsScriptPackage(lua_State* L) {
  // Has to come first, since it sets up the tables in which tolua keeps the types registered next.
  tolua_open(L);
  // All names are registered before any class is declared, so a member's signature may mention a
  // type whose step comes later. The list also holds types that have no step here, such as
  // CVector3, Matrix and CGameTime.
  for (const char* type : kUsertypes) tolua_usertype(L, type);
  for (const CStep& step : kSteps) {
    // With no class or module given, tolua makes the constants plain globals, which is why the
    // close can clear them by name alone. For kVehicleConstants, i runs from 0 to 6; for a class
    // step the loop does nothing.
    for (size_t i = 0; i < step.count; ++i)
      tolua_constant(L, nullptr, step.constants[i].name, step.constants[i].value);
    // A constants step ends here; without this, tolua_cclass would be given a null name.
    if (!step.cls) continue;
    // The class must be declared before its members, because the openers attach their functions to
    // it by name.
    tolua_cclass(L, step.cls, step.base);
    // The check lets a class without members of its own pass with just its declaration.
    if (step.members) step.members(L);
  }
  // These are global functions and belong to no step, so the close finds their names in
  // kFreeFunctions instead. A function added to this opener needs its name added there by hand.
  objects_package::OpenFreeFunctions(L);
  return 1;
}

// Undoes the global names only. Nothing here unregisters the usertypes, and a script value that
// still refers to a class table keeps that table alive, since only the global entry goes.
void CloseObjectsScriptPackage(lua_State* L) {
  // Assigning nil removes a key from a Lua table, and a name that is already absent simply stays
  // absent. The name must be a plain entry of the globals table; variables with a getter and
  // setter are handled separately below.
  const auto clear = [L](const char* name) {
    lua_pushstring(L, name);
    lua_pushnil(L);
    // Raw, so that no __newindex metamethod on the globals table runs during the removal. The call
    // pops both the name and the nil, which leaves the stack as it was however many names are
    // cleared.
    lua_rawset(L, LUA_GLOBALSINDEX);
  };
  // Walks the steps forwards, so a base class loses its global name before the classes derived
  // from it. That is no obstacle, as each name is cleared independently.
  for (const CStep& step : kSteps) {
    // Clears by name and ignores the value, so constants that share a number, such as
    // MESHCONTACT_NO_PROCESSING and MESHCONTACT_NO_POSTPROCESSING, both go.
    for (size_t i = 0; i < step.count; ++i) clear(step.constants[i].name);
    if (step.cls) clear(step.cls);
    // A variable such as gObjectManager is reached through a getter and a setter registered with
    // tolua, not stored as a plain global, so writing nil to its name with clear would not remove
    // those accessors. Only the steps of CObjectManager and CTemplateManager name one.
    if (step.global) tolua_removeglobalvar(L, step.global);
  }
  // Clears the global distance and interpolateRotation. The distance that scripts call on
  // CObjectManager is a member of that class and a separate entry.
  for (const char* name : kFreeFunctions) clear(name);
}
