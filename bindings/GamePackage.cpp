// The game package: the script face of the running game. The open registers the package's usertypes,
// then its constants, classes, globals and free functions in one fixed order; the close sets the names
// it made back to nil in that order and removes its global variables raw.

#include <initializer_list>
#include <vector>

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "bindings/ScriptPackages.h"
#include "core/log/ProcessInfo.h"
#include "core/log/ProgressScheme.h"
#include "game/Debug.h"
#include "game/GammaRamp.h"
#include "scene/ObjectManager.h"

namespace {

using namespace bind;

// Two routines must stay in step here: the open, which registers everything with Lua, and
// GameGlobals, which lists the same names for the close. The constant tables and the function-name
// constants feed both, so an entry added to a table reaches the open and the close together. Class
// names and global variables are written out by hand in GameGlobals and need their own edit. The
// small functions between them are what scripts reach: they check the arguments, then read or
// change engine-wide objects.
constexpr CConstant kFirstConstants[] = {
    {"TS_MANUAL", 0},
    {"TS_AUTOMATIC", 1},
    {"SFT_LOCAL", 0},
    {"SFT_GLOBAL", 1},
    {"SFT_ABSOLUTE", 2},
    {"LM_GAME", 0},
    {"LM_EDITOR", 1},
    {"SM_NO_SWITCHING", 0},
    {"SM_LOAD_SAVEGAME", 1},
    {"SM_SWITCH_TO_SCENE", 2},
    {"SM_SWITCH_TO_SAVEGAME", 3},
    {"CAMERA_INTERPOLATION_JUMP", 0},
    {"CAMERA_INTERPOLATION_LINEAR", 1},
    {"CAMERA_INTERPOLATION_HALF_SINE", 2},
    {"CAMERA_INTERPOLATION_INV_HALF_SINE", 3},
    {"CAMERA_INTERPOLATION_SINE", 4},
    {"TARGET_AUTO", 0},
    {"TARGET_MANUAL", 1},
    {"TARGET_NONE", 2},
};

// The AVS_ values are single bits and combine without overlap: 1 | 4 = 5 holds the mesh shader and
// texture flags. The RDM_ values are plain choices counted from 0.
constexpr CConstant kVideoConstants[] = {
    {"AVS_REFRESH_MESH_SHADERS", 1},
    {"AVS_REFRESH_TERRAIN_SHADERS", 2},
    {"AVS_REFRESH_TEXTURES", 4},
    {"AVS_REFRESH_LIGHTMAPS", 8},
    {"AVS_REFRESH_FSE", 16},
    {"RDM_STANDARD", 0},
    {"RDM_FSM", 1},
};

// Two separate bit sets that both start at 1, so DISABLE_NPC and NRA_SORT are the same number and
// only the receiver tells them apart. Within one set they combine: 4 | 1024 = 1028 is particles
// and shadows.
constexpr CConstant kFilterConstants[] = {
    {"DISABLE_NPC", 1},
    {"DISABLE_PC", 2},
    {"DISABLE_PARTICLES", 4},
    {"DISABLE_MESHES", 8},
    {"DISABLE_BILLBOARDS", 16},
    {"DISABLE_EFFECTS", 32},
    {"DISABLE_ANIMATIONS", 64},
    {"DISABLE_TERRAIN", 128},
    {"DISABLE_SKY", 256},
    {"DISABLE_ANIMATION_SOUNDS", 512},
    {"DISABLE_SHADOWS", 1024},
    {"DISABLE_ANIMBUF", 2048},
    {"NRA_SORT", 1},
    {"NRA_BIND_TEXTURES", 2},
    {"NRA_LIGHTMAP", 4},
    {"NRA_LIGHTS", 8},
    {"NRA_STENCIL", 16},
    {"NRA_NODRAW", 32},
};

constexpr CConstant kReportConstants[] = {{"RSTC_STANDARD", 0}, {"RSTC_DETAILED", 1}};

// The values come from the engine's own names, so scripts can compare them with gEngineMode
// whatever the numbers are.
constexpr CConstant kEngineConstants[] = {
    {"ENGINE_LOCAL_EDITOR", ENGINE_LOCAL_EDITOR},
    {"ENGINE_LOCAL_AGENT", ENGINE_LOCAL_AGENT},
    {"ENGINE_LOCAL_GAME", ENGINE_LOCAL_GAME},
};

// The classes the package's signatures name, in the order of their registration as types.
constexpr const char* kUsertypes[] = {
    "CVector3",
    "CVehicleObject",
    "CTargetter",
    "CMeshObject",
    "CGameTime",
    "CVector2",
    "CBaseObject",
    "CCameraSettings",
    "CPhysicsSettings",
    "CCameraObject",
    "CLuaSystem",
    "CLEUserInterfaceScreen",
    "CEnvironmentMaterialManager",
    "CFontManager",
    "CSoundEngine",
    "CGameControl",
    "CGame",
    "CGlobalTimer",
    "CPhysicsDetail",
    "CTextureManager",
    "CSceneLoader",
    "CPathObject",
    "CDebug",
    "Vector",
};

// The free functions, in their order.
constexpr const char* kLoadProgress = "getLoadSaveProgress";
constexpr const char* kGetGamma = "getGamma";
constexpr const char* kSetGamma = "setGamma";
constexpr const char* kSelectTerrain = "selectTerrain";
// Scripts call the function by exactly this spelling.
constexpr const char* kMemoryReport = "ReportMemmoryAllocation";

// ---- globals ----

int GetEngineMode(lua_State* L) {
  lua_pushnumber(L, gEngineMode);
  return 1;
}

// gEngineMode = n: the number truncated toward zero.
int SetEngineMode(lua_State* L) {
  // A tolua setter finds the assigned value at index 2. The final 0 makes the number required.
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) InvalidAssignment(L);
  // 2.9 is stored as 2 and -2.9 as -2.
  gEngineMode = Int(L, 2);
  return 0;
}

int GetProgramDir(lua_State* L) {
  // Lua copies the text during this call, so the pointer need not outlive the statement.
  tolua_pushstring(L, GetProgramDirectory().c_str());
  return 1;
}

// ---- free functions ----

int GetLoadSaveProgress(lua_State* L) {
  if (!Args(L, 1, {})) FunctionError(L, kLoadProgress);
  lua_pushnumber(L, gProgressScheme.GetProgress());
  return 1;
}

int GetGamma(lua_State* L) {
  if (!Args(L, 1, {})) FunctionError(L, kGetGamma);
  lua_pushnumber(L, gGammaRamp.GetGamma());
  return 1;
}

int SetGamma(lua_State* L) {
  if (!Args(L, 1, {"number"})) FunctionError(L, kSetGamma);
  gGammaRamp.SetGamma(Float(L, 1));
  return 0;
}

// Selects every terrain tile of the running scene; nothing without one.
int SelectTerrain(lua_State* L) {
  if (!Args(L, 1, {})) FunctionError(L, kSelectTerrain);
  // Before a scene exists the call still succeeds and returns nothing.
  if (gObjectManager) gObjectManager->GetTerrain().SelectAllTiles();
  return 0;
}

int MemoryReport(lua_State* L) {
  if (!Args(L, 1, {})) FunctionError(L, kMemoryReport);
  ReportMemmoryAllocation();
  return 0;
}

// The names the open makes, in its order: constants, class tables and free functions, then the global
// variables.
const CPackageGlobals& GameGlobals() {
  // Built on the first close and reused by later ones. The stored pointers refer to string
  // literals, which last as long as the program.
  static const CPackageGlobals globals = [] {
    std::vector<const char*> names;
    const auto add = [&names](std::initializer_list<const char*> more) {
      names.insert(names.end(), more.begin(), more.end());
    };
    // Generic because each table's length is part of its type; a plain pointer parameter would
    // lose the length the loop needs.
    const auto addConstants = [&names](const auto& constants) {
      for (const CConstant& c : constants) names.push_back(c.name);
    };
    addConstants(kFirstConstants);
    add({"CLuaSystem", "CGameTime", "CGlobalTimer", "CTargetter", "CCameraSettings", "CGameControl"});
    addConstants(kVideoConstants);
    add({"CGame", "CSoundEngine"});
    addConstants(kFilterConstants);
    add({"CDebug", "CSceneLoader", "CFontManager"});
    addConstants(kReportConstants);
    add({"CTextureManager", "CEnvironmentMaterialManager"});
    addConstants(kEngineConstants);
    // The physics classes stand between the free functions because the open registers them there,
    // before the memory report.
    add({kLoadProgress, kGetGamma, kSetGamma, kSelectTerrain, "CPhysicsSettings", "CPhysicsDetail",
         kMemoryReport});
    // The variables are kept apart from the names because a plain nil assignment would go to their
    // setters, and SetEngineMode accepts only numbers.
    return CPackageGlobals(std::move(names),
                           {"gLua", "gGlobalTimer", "gGame", "gSoundEngine", "gDebug", "gSceneLoader",
                            "gFontManager", "gTextureManager", "gMaterialManager", "gEngineMode",
                            "program_dir", "gPhysicsSettings", "gPhysicsDetail", "gGameControl"});
  }();
  return globals;
}

}  // namespace

int OpenGameScriptPackage(lua_State* L) {
  using namespace game_package;
  tolua_open(L);
  // All types come before any class, since signatures name classes that are opened later.
  for (const char* type : kUsertypes) tolua_usertype(L, type);
  RegisterConstants(L, kFirstConstants);
  OpenLuaSystem(L);
  OpenGameTime(L);
  OpenGlobalTimer(L);
  OpenTargetter(L);
  OpenCameraSettings(L);
  OpenGameControl(L);
  RegisterConstants(L, kVideoConstants);
  OpenGame(L);
  OpenSoundEngine(L);
  RegisterConstants(L, kFilterConstants);
  OpenDebug(L);
  OpenSceneLoader(L);
  OpenFontManager(L);
  RegisterConstants(L, kReportConstants);
  OpenTextureManager(L);
  OpenMaterialManager(L);
  RegisterConstants(L, kEngineConstants);
  tolua_globalvar(L, "gEngineMode", GetEngineMode, SetEngineMode);
  // Without a setter, program_dir is read-only to scripts.
  tolua_globalvar(L, "program_dir", GetProgramDir, nullptr);
  // A null table name makes the function a global instead of a class member.
  tolua_function(L, nullptr, kLoadProgress, GetLoadSaveProgress);
  tolua_function(L, nullptr, kGetGamma, GetGamma);
  tolua_function(L, nullptr, kSetGamma, SetGamma);
  tolua_function(L, nullptr, kSelectTerrain, SelectTerrain);
  OpenPhysicsSettings(L);
  OpenPhysicsDetail(L);
  tolua_function(L, nullptr, kMemoryReport, MemoryReport);
  return 1;
}

void CloseGameScriptPackage(lua_State* L) {
  // Works from the fixed list, not from a record of what was opened, so a new step in the open
  // needs its name in GameGlobals too.
  GameGlobals().Close(L);
}
