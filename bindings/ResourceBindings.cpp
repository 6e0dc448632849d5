// The game package's resource managers and physics singletons: CFontManager (gFontManager),
// CTextureManager (gTextureManager), CEnvironmentMaterialManager (gMaterialManager), CPhysicsSettings
// (gPhysicsSettings) and CPhysicsDetail (gPhysicsDetail), each class with its members in their order and
// then its global.
//
// Safe forms: the pointer globals (fonts, textures, physics world) refuse nil with "#vinvalid type in
// variable assignment." (the engine uses them without testing for null) and store any other pointer
// without freeing the previous one; the static globals (materials, physics settings) copy nothing onto
// themselves, so an assignment of a global to itself changes nothing.

#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "bindings/MathPackage.h"
#include "core/data/EnvironmentMaterialManager.h"
#include "math/Vector3.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsSettings.h"
#include "render/fonts/FontManager.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"

namespace {

using namespace bind;
using math_package::kConstVector3;

constexpr char kFonts[] = "CFontManager";
constexpr char kTextures[] = "CTextureManager";
constexpr char kMaterials[] = "CEnvironmentMaterialManager";
constexpr char kSettings[] = "CPhysicsSettings";
constexpr char kDetail[] = "CPhysicsDetail";

void Check(lua_State* L, std::initializer_list<CArg> args, const char* script) {
  if (!Args(L, 1, args)) FunctionError(L, script);
}

// The get and set of a pointer global: the set takes an object of the class and refuses nil.
template <typename T, T** kPointer, const char* kType>
int GetPointer(lua_State* L) {
  tolua_pushusertype(L, *kPointer, tolua_tag(L, kType));
  return 1;
}

template <typename T, T** kPointer, const char* kType>
int SetPointer(lua_State* L) {
  if (!tolua_istype(L, 2, tolua_tag(L, kType), 0)) InvalidAssignment(L);
  auto* value = static_cast<T*>(tolua_getusertype(L, 2, nullptr));
  if (!value) InvalidAssignment(L);
  *kPointer = value;
  return 0;
}

// ---- fonts ----

// AddFont (name, file, size, scaled true, second true, third true): the count result stays unreturned.
int AddFont(lua_State* L) {
  Check(L, {kFonts, "string", "string", "number", Opt("bool"), Opt("bool"), Opt("bool")}, "AddFont");
  CFontManager* self = SelfOf<CFontManager>(L, "AddFont");
  const char* name = tolua_getstring(L, 2, nullptr);
  const char* file = tolua_getstring(L, 3, nullptr);
  if (name && file)
    self->AddFont(name, file, Float(L, 4), tolua_getbool(L, 5, true), tolua_getbool(L, 6, true),
                  tolua_getbool(L, 7, true));
  return 0;
}

int ReloadAllFonts(lua_State* L) {
  Check(L, {kFonts}, "ReloadAllFonts");
  SelfOf<CFontManager>(L, "ReloadAllFonts")->ReloadAllFonts();
  return 0;
}

// ---- textures ----

int ReloadAllTextures(lua_State* L) {
  Check(L, {kTextures}, "ReloadAllTextures");
  SelfOf<CTextureManager>(L, "ReloadAllTextures")->ReloadAllTextures(false);
  return 0;
}

int ReportStatistics(lua_State* L) {
  Check(L, {kTextures, Opt("number")}, "ReportStatistics");
  SelfOf<CTextureManager>(L, "ReportStatistics")->ReportStatistics(Int(L, 2, 0));
  return 0;
}

// ---- materials ----

// _GetMaterialName (index, truncated) -> the record's name; nil outside the list or for an empty name.
int GetMaterialName(lua_State* L) {
  Check(L, {kMaterials, "number"}, "_GetMaterialName");
  const auto* self = SelfOf<CEnvironmentMaterialManager>(L, "_GetMaterialName");
  const char* name = self->_GetMaterialName(Int(L, 2));
  tolua_pushstring(L, name && *name ? name : nullptr);
  return 1;
}

int GetMaterials(lua_State* L) {
  tolua_pushusertype(L, gMaterialManager, tolua_tag(L, kMaterials));
  return 1;
}

// Scripts reach only the engine's one list: the assignment passes the type test and copies nothing (a
// copy onto itself would empty the list before reading it back).
int SetMaterials(lua_State* L) {
  return AssignStaticObject(L, kMaterials);
}

// ---- physics settings ----

CPhysicsSettings& Settings(lua_State* L, const char* variable) {
  auto* self = static_cast<CPhysicsSettings*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, variable);
  return *self;
}

template <bool CPhysicsSettings::*kField, const char* kName>
int GetSettingsFlag(lua_State* L) {
  tolua_pushbool(L, Settings(L, kName).*kField);
  return 1;
}

template <bool CPhysicsSettings::*kField, const char* kName>
int SetSettingsFlag(lua_State* L) {
  if (!tolua_istype(L, 2, TOLUA_TBOOL, 0)) InvalidAssignment(L);
  Settings(L, kName).*kField = tolua_getbool(L, 2, false);
  return 0;
}

constexpr char kEnabled[] = "Enabled";
constexpr char kGravity[] = "Gravity";
constexpr char kUseAutoDisable[] = "UseAutoDisable";
constexpr char kRenderDolls[] = "RenderDolls";

int GetGravity(lua_State* L) {
  lua_pushnumber(L, Settings(L, kGravity).Gravity);
  return 1;
}

int SetGravity(lua_State* L) {
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) InvalidAssignment(L);
  Settings(L, kGravity).Gravity = Float(L, 2);
  return 0;
}

int Refresh(lua_State* L) {
  Check(L, {kSettings}, "Refresh");
  SelfOf<CPhysicsSettings>(L, "Refresh")->Refresh();
  return 0;
}

int SetupWaterWaves(lua_State* L) {
  Check(L, {kSettings, "bool", kConstVector3, kConstVector3, kConstVector3, kConstVector3, "number"},
        "SetupWaterWaves");
  const CVector3& a = FiniteRef<CVector3>(L, 3, "SetupWaterWaves");
  const CVector3& b = FiniteRef<CVector3>(L, 4, "SetupWaterWaves");
  const CVector3& c = FiniteRef<CVector3>(L, 5, "SetupWaterWaves");
  const CVector3& d = FiniteRef<CVector3>(L, 6, "SetupWaterWaves");
  SelfOf<CPhysicsSettings>(L, "SetupWaterWaves")
      ->SetupWaterWaves(tolua_getbool(L, 2, false), a, b, c, d, Float(L, 7));
  return 0;
}

int GetSettings(lua_State* L) {
  tolua_pushusertype(L, gPhysicsSettings, tolua_tag(L, kSettings));
  return 1;
}

// Copies the given settings over the engine's; nothing when they are the engine's own.
int SetSettings(lua_State* L) {
  if (!tolua_istype(L, 2, tolua_tag(L, kSettings), 0)) InvalidAssignment(L);
  const auto* value = static_cast<const CPhysicsSettings*>(tolua_getusertype(L, 2, nullptr));
  if (value && gPhysicsSettings && value != gPhysicsSettings) *gPhysicsSettings = *value;
  return 0;
}

// ---- the physics world ----

CPhysicsDetail* Detail(lua_State* L, const char* method) {
  return SelfOf<CPhysicsDetail>(L, method);
}

int RenderNotificationStarted(lua_State* L) {
  Check(L, {kDetail, "bool"}, "RenderNotificationStarted");
  Detail(L, "RenderNotificationStarted")->RenderNotificationStarted(tolua_getbool(L, 2, false));
  return 0;
}

int SortPhysicsInstListByLengthTo(lua_State* L) {
  Check(L, {kDetail, kConstVector3}, "SortPhysicsInstListByLengthTo");
  const CVector3& point = FiniteRef<CVector3>(L, 2, "SortPhysicsInstListByLengthTo");
  Detail(L, "SortPhysicsInstListByLengthTo")->SortPhysicsInstListByLengthTo(point);
  return 0;
}

int PhInstListRenderNotification(lua_State* L) {
  Check(L, {kDetail}, "PhInstListRenderNotification");
  PushSceneObject(L, Detail(L, "PhInstListRenderNotification")->PhInstListRenderNotification());
  return 1;
}

int ClearPhysicsInstList(lua_State* L) {
  Check(L, {kDetail}, "ClearPhysicsInstList");
  Detail(L, "ClearPhysicsInstList")->ClearPhysicsInstList();
  return 0;
}

int PrintPhysicsStats(lua_State* L) {
  Check(L, {kDetail}, "PrintPhysicsStats");
  Detail(L, "PrintPhysicsStats")->PrintPhysicsStats();
  return 0;
}

int CanCreateDoll(lua_State* L) {
  Check(L, {kDetail}, "CanCreateDoll");
  tolua_pushbool(L, Detail(L, "CanCreateDoll")->CanCreateDoll());
  return 1;
}

// GenerateExplosionWave (centre, strength, inner, outer, line of sight, skipped nil, scatter 4, height
// offset 0). An outer radius below the inner one is taken as the inner.
int GenerateExplosionWave(lua_State* L) {
  Check(L,
        {kDetail, kConstVector3, "number", "number", "number", "bool", Opt("CBaseObject"), Opt("number"),
         Opt("number")},
        "GenerateExplosionWave");
  const CVector3& centre = FiniteRef<CVector3>(L, 2, "GenerateExplosionWave");
  auto* skip = static_cast<CBaseObject*>(tolua_getusertype(L, 7, nullptr));
  CPhysicsDetail* self = Detail(L, "GenerateExplosionWave");
  const float inner = Float(L, 4);
  float outer = Float(L, 5);
  if (outer < inner) outer = inner;
  self->GenerateExplosionWave(centre, Float(L, 3), inner, outer, tolua_getbool(L, 6, false), skip,
                              Float(L, 8, 4), Float(L, 9, 0));
  return 0;
}

}  // namespace

void game_package::OpenFontManager(lua_State* L) {
  tolua_cclass(L, kFonts, "");
  tolua_function(L, kFonts, "AddFont", AddFont);
  tolua_function(L, kFonts, "ReloadAllFonts", ReloadAllFonts);
  tolua_globalvar(L, "gFontManager", GetPointer<CFontManager, &gFontManager, kFonts>,
                  SetPointer<CFontManager, &gFontManager, kFonts>);
}

void game_package::OpenTextureManager(lua_State* L) {
  tolua_cclass(L, kTextures, "");
  tolua_function(L, kTextures, "ReloadAllTextures", ReloadAllTextures);
  tolua_function(L, kTextures, "ReportStatistics", ReportStatistics);
  tolua_globalvar(L, "gTextureManager", GetPointer<CTextureManager, &gTextureManager, kTextures>,
                  SetPointer<CTextureManager, &gTextureManager, kTextures>);
}

void game_package::OpenMaterialManager(lua_State* L) {
  tolua_cclass(L, kMaterials, "");
  tolua_function(L, kMaterials, "_GetMaterialName", GetMaterialName);
  tolua_globalvar(L, "gMaterialManager", GetMaterials, SetMaterials);
}

void game_package::OpenPhysicsSettings(lua_State* L) {
  using S = CPhysicsSettings;
  tolua_cclass(L, kSettings, "");
  tolua_tablevar(L, kSettings, kEnabled, GetSettingsFlag<&S::Enabled, kEnabled>,
                 SetSettingsFlag<&S::Enabled, kEnabled>);
  tolua_tablevar(L, kSettings, kGravity, GetGravity, SetGravity);
  tolua_tablevar(L, kSettings, kUseAutoDisable, GetSettingsFlag<&S::UseAutoDisable, kUseAutoDisable>,
                 SetSettingsFlag<&S::UseAutoDisable, kUseAutoDisable>);
  tolua_tablevar(L, kSettings, kRenderDolls, GetSettingsFlag<&S::RenderDolls, kRenderDolls>,
                 SetSettingsFlag<&S::RenderDolls, kRenderDolls>);
  tolua_function(L, kSettings, "Refresh", Refresh);
  tolua_function(L, kSettings, "SetupWaterWaves", SetupWaterWaves);
  tolua_globalvar(L, "gPhysicsSettings", GetSettings, SetSettings);
}

void game_package::OpenPhysicsDetail(lua_State* L) {
  tolua_cclass(L, kDetail, "");
  tolua_function(L, kDetail, "RenderNotificationStarted", RenderNotificationStarted);
  tolua_function(L, kDetail, "SortPhysicsInstListByLengthTo", SortPhysicsInstListByLengthTo);
  tolua_function(L, kDetail, "PhInstListRenderNotification", PhInstListRenderNotification);
  tolua_function(L, kDetail, "ClearPhysicsInstList", ClearPhysicsInstList);
  tolua_function(L, kDetail, "PrintPhysicsStats", PrintPhysicsStats);
  tolua_function(L, kDetail, "CanCreateDoll", CanCreateDoll);
  tolua_function(L, kDetail, "GenerateExplosionWave", GenerateExplosionWave);
  tolua_globalvar(L, "gPhysicsDetail", GetPointer<CPhysicsDetail, &gPhysicsDetail, kDetail>,
                  SetPointer<CPhysicsDetail, &gPhysicsDetail, kDetail>);
}
