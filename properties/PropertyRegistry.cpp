/*
 * Maps each property list id to a class name, a parent id, a list and an optional builder. Names
 * and parents come from a constant table, while lists and builders live in a second table created
 * on first use; both are indexed by id. Library code registers builders first, then
 * InitPropertyLists links the lists and runs the builders that are still pending. Lookups accept a
 * bad id and answer with an empty name, PL_NONE or a shared fallback list.
 */
#include "properties/PropertyRegistry.h"

#include <array>

#include "core/reflection/Item.h"

namespace {

struct Row {
  const char* className;
  EPropertyListId parent;
};

// Row i describes id i, so the rows must follow the order of EPropertyListId exactly. A row left
// out would shift the later ones, and the last would be zero-filled: a null name with PL_CItem as
// parent. A parent may stand after its child: CLightTemplate is row 5 and its parent
// CGroupTemplate row 7.
constexpr Row kRows[PL_COUNT] = {
    {"CItem", PL_NONE},
    {"CCamera", PL_CItem},
    {"CTemplatePlug", PL_CItem},
    {"CBaseTemplate", PL_CTemplatePlug},
    {"CBaseObject", PL_CItem},
    {"CLightTemplate", PL_CGroupTemplate},
    {"CLightObject", PL_CBaseObject},
    {"CGroupTemplate", PL_CBaseTemplate},
    {"CGroupObject", PL_CBaseObject},
    {"CScene", PL_CGroupObject},
    {"CMeshTemplate", PL_CBaseTemplate},
    {"CMeshObject", PL_CBaseObject},
    {"CFeel", PL_CItem},
    {"CMainFeel", PL_CFeel},
    {"CEngineFeel", PL_CFeel},
    {"CRenderingFeel", PL_CFeel},
    {"CEditFeel", PL_CFeel},
    {"CSceneMainFeel", PL_CFeel},
    {"OrthoCamera", PL_CCamera},
    {"AlignedCamera", PL_OrthoCamera},
    {"PerspectiveCamera", PL_CCamera},
    {"SchematicCamera", PL_AlignedCamera},
    {"GameCamera", PL_PerspectiveCamera},
    {"TPPGameCamera", PL_GameCamera},
    {"CutsceneCamera", PL_GameCamera},
    {"CGameFeel", PL_CFeel},
    {"CGameDebugFeel", PL_CFeel},
    {"CBaseCharacterTemplate", PL_CMeshTemplate},
    {"CBaseCharacterObject", PL_CMeshObject},
    {"CPointLightObject", PL_CLightObject},
    {"CSpotLightObject", PL_CLightObject},
    {"CDirectionalLightObject", PL_CLightObject},
    {"CPointLightTemplate", PL_CLightTemplate},
    {"CSpotLightTemplate", PL_CLightTemplate},
    {"CDirectionalLightTemplate", PL_CLightTemplate},
    {"CTestBoxTemplate", PL_CGroupTemplate},
    {"CTestBoxObject", PL_CBaseObject},
    {"CTestSphereTemplate", PL_CTestBoxTemplate},
    {"CTestSphereObject", PL_CTestBoxObject},
    {"CFlagTemplate", PL_CGroupTemplate},
    {"CFlagObject", PL_CGroupObject},
    {"CPathTemplate", PL_CGroupTemplate},
    {"CPathObject", PL_CGroupObject},
    {"CParticleSystemTemplate", PL_CGroupTemplate},
    {"CParticleSystemObject", PL_CBaseObject},
    {"CGlobalFeel", PL_CFeel},
    {"CItemTemplate", PL_CMeshTemplate},
    {"CItemObject", PL_CMeshObject},
    {"CCameraTemplate", PL_CGroupTemplate},
    {"CCameraObject", PL_CGroupObject},
    {"CBillboardSystem", PL_CItem},
    {"CBillboardTemplate", PL_CBaseTemplate},
    {"CBillboardObject", PL_CBaseObject},
    {"CBillboardSystemTemplate", PL_CGroupTemplate},
    {"CBillboardSystemObject", PL_CBaseObject},
    {"CVehicleTemplate", PL_CMeshTemplate},
    {"CVehicleObject", PL_CMeshObject},
    {"CVehicleWithDriverObject", PL_CVehicleObject},
    {"CCarObject", PL_CVehicleObject},
    {"CHelicopterObject", PL_CVehicleObject},
    {"CScooterObject", PL_CVehicleWithDriverObject},
    {"CPontoonObject", PL_CVehicleWithDriverObject},
    {"CMotorcycleObject", PL_CVehicleWithDriverObject},
    {"CWeaponTemplate", PL_CItemTemplate},
    {"CWeaponObject", PL_CItemObject},
    {"CWeaponModuleTemplate", PL_CItemTemplate},
    {"CWeaponModuleObject", PL_CItemObject},
    {"CUserInterfaceFeel", PL_CFeel},
    {"CHardwareShaderParamPackage", PL_CItem},
    {"CLightmapDustTemplate", PL_CBaseTemplate},
    {"CLightmapDustObject", PL_CBaseObject},
    {"CLightmapSphereDustTemplate", PL_CBaseTemplate},
    {"CLightmapSphereDustObject", PL_CBaseObject},
    {"CTerrainTileTemplate", PL_CGroupTemplate},
    {"CBillboardContainerTemplate", PL_CGroupTemplate},
    {"CBillboardContainerObject", PL_CBaseObject},
    {"CSceneParamsBoxTemplate", PL_CTestBoxTemplate},
    {"CSceneParamsBoxObject", PL_CTestBoxObject},
    {"CCutsceneAction", PL_CItem},
    {"CCutsceneActionCameraCtrl", PL_CCutsceneAction},
    {"CCutsceneActionEfx3dvis", PL_CCutsceneAction},
    {"CCutsceneActionEfxQuake", PL_CCutsceneAction},
    {"CutsceneActionBaseA", PL_CCutsceneAction},
    {"CCutsceneMeshAction", PL_CutsceneActionBaseA},
    {"CutsceneActionBaseB", PL_CCutsceneMeshAction},
    {"CCutsceneActionSpeech", PL_CutsceneActionBaseB},
    {"CCutsceneActionScreenFade", PL_CCutsceneAction},
    {"CCutsceneActionAnimation", PL_CCutsceneMeshAction},
    {"CCutsceneActionTeleport", PL_CCutsceneMeshAction},
    {"CCutsceneActionMove", PL_CCutsceneMeshAction},
    {"CCutsceneActionSound", PL_CCutsceneAction},
    {"CCutsceneActionLuaScript", PL_CCutsceneAction},
    {"CCutsceneActionLuaObjectScript", PL_CutsceneActionBaseA},
    {"CCutsceneActionMusic", PL_CCutsceneAction},
    {"CCutsceneActionBlend", PL_CutsceneActionBaseA},
    {"CutsceneActionBaseC", PL_CutsceneActionBaseB},
    {"CCutsceneActionMimicry", PL_CutsceneActionBaseC},
    {"CCutsceneActionEyesLids", PL_CutsceneActionBaseC},
    {"CCutsceneActionChangeWeapon", PL_CutsceneActionBaseB},
};

struct Entry {
  CPropertyList list;
  PropertyListBuildFunction build = nullptr;
  bool built = false;
};

// Being a function-local static, the table is constructed at the first call, so a builder can be
// registered from another file's static initializer whatever order those run in.
std::array<Entry, PL_COUNT>& Entries() {
  static std::array<Entry, PL_COUNT> entries;
  return entries;
}

bool Valid(EPropertyListId id) {
  return id >= 0 && id < PL_COUNT;
}

}  // namespace

// PL_CItem is answered with the list from GetItemPropertyList, so classes derived from CItem link
// to that one and not to the table's entry. Bad ids, PL_NONE included, share one static list: the
// reference is usable, but whatever is added to it shows up for other bad ids too.
CPropertyList& GetClassPropertyList(EPropertyListId id) {
  static CPropertyList none;
  if (id == PL_CItem) return GetItemPropertyList();
  return Valid(id) ? Entries()[id].list : none;
}

const char* GetPropertyListClassName(EPropertyListId id) {
  return Valid(id) ? kRows[id].className : "";
}

EPropertyListId GetPropertyListParent(EPropertyListId id) {
  return Valid(id) ? kRows[id].parent : PL_NONE;
}

// A later registration replaces an earlier one until the builder has run; after that it has no
// effect, because the built flag is not cleared.
void RegisterPropertyListBuilder(EPropertyListId id, PropertyListBuildFunction build) {
  if (Valid(id)) Entries()[id].build = build;
}

bool IsPropertyListBuilt(EPropertyListId id) {
  return Valid(id) && Entries()[id].built;
}

void InitPropertyLists() {
  auto& entries = Entries();
  // Linking is a pass of its own because parents can have higher ids than their children; a single
  // pass would run some builders before their parent's list was linked.
  for (int i = 0; i < PL_COUNT; ++i) {
    const EPropertyListId parent = kRows[i].parent;
    entries[i].list.SetParent(parent == PL_NONE ? nullptr : &GetClassPropertyList(parent));
  }
  // Builders run in id order, not from parent to child, so a builder may rely on the links but not
  // on its parent's properties being there already.
  for (Entry& entry : entries) {
    if (entry.built || !entry.build) continue;
    // Set before the call, so a builder that reaches InitPropertyLists again is not run a second
    // time.
    entry.built = true;
    entry.build(entry.list);
  }
}
