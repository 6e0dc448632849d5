#pragma once
// The registry of property lists: one list per reflected class, linked to its parent class's list.
//
// Each list exists from program start (empty). The library that owns a class registers the class's
// builder; InitPropertyLists links every list to its parent and runs each registered builder once, in
// the order below, so a parent's and a nested class's lists are linked before a builder refers to them.
// Main thread, at start-up.

#include "core/reflection/PropertyList.h"

enum EPropertyListId : int {
  PL_NONE = -1,
  PL_CItem,
  PL_CCamera,
  PL_CTemplatePlug,
  PL_CBaseTemplate,
  PL_CBaseObject,
  PL_CLightTemplate,
  PL_CLightObject,
  PL_CGroupTemplate,
  PL_CGroupObject,
  PL_CScene,
  PL_CMeshTemplate,
  PL_CMeshObject,
  PL_CFeel,
  PL_CMainFeel,
  PL_CEngineFeel,
  PL_CRenderingFeel,
  PL_CEditFeel,
  PL_CSceneMainFeel,
  PL_OrthoCamera,
  PL_AlignedCamera,
  PL_PerspectiveCamera,
  PL_SchematicCamera,
  PL_GameCamera,
  PL_TPPGameCamera,
  PL_CutsceneCamera,
  PL_CGameFeel,
  PL_CGameDebugFeel,
  PL_CBaseCharacterTemplate,
  PL_CBaseCharacterObject,
  PL_CPointLightObject,
  PL_CSpotLightObject,
  PL_CDirectionalLightObject,
  PL_CPointLightTemplate,
  PL_CSpotLightTemplate,
  PL_CDirectionalLightTemplate,
  PL_CTestBoxTemplate,
  PL_CTestBoxObject,
  PL_CTestSphereTemplate,
  PL_CTestSphereObject,
  PL_CFlagTemplate,
  PL_CFlagObject,
  PL_CPathTemplate,
  PL_CPathObject,
  PL_CParticleSystemTemplate,
  PL_CParticleSystemObject,
  PL_CGlobalFeel,
  PL_CItemTemplate,
  PL_CItemObject,
  PL_CCameraTemplate,
  PL_CCameraObject,
  PL_CBillboardSystem,
  PL_CBillboardTemplate,
  PL_CBillboardObject,
  PL_CBillboardSystemTemplate,
  PL_CBillboardSystemObject,
  PL_CVehicleTemplate,
  PL_CVehicleObject,
  PL_CVehicleWithDriverObject,
  PL_CCarObject,
  PL_CHelicopterObject,
  PL_CScooterObject,
  PL_CPontoonObject,
  PL_CMotorcycleObject,
  PL_CWeaponTemplate,
  PL_CWeaponObject,
  PL_CWeaponModuleTemplate,
  PL_CWeaponModuleObject,
  PL_CUserInterfaceFeel,
  PL_CHardwareShaderParamPackage,
  PL_CLightmapDustTemplate,
  PL_CLightmapDustObject,
  PL_CLightmapSphereDustTemplate,
  PL_CLightmapSphereDustObject,
  PL_CTerrainTileTemplate,
  PL_CBillboardContainerTemplate,
  PL_CBillboardContainerObject,
  PL_CSceneParamsBoxTemplate,
  PL_CSceneParamsBoxObject,
  PL_CCutsceneAction,
  PL_CCutsceneActionCameraCtrl,
  PL_CCutsceneActionEfx3dvis,
  PL_CCutsceneActionEfxQuake,
  PL_CutsceneActionBaseA,
  PL_CCutsceneMeshAction,
  PL_CutsceneActionBaseB,
  PL_CCutsceneActionSpeech,
  PL_CCutsceneActionScreenFade,
  PL_CCutsceneActionAnimation,
  PL_CCutsceneActionTeleport,
  PL_CCutsceneActionMove,
  PL_CCutsceneActionSound,
  PL_CCutsceneActionLuaScript,
  PL_CCutsceneActionLuaObjectScript,
  PL_CCutsceneActionMusic,
  PL_CCutsceneActionBlend,
  PL_CutsceneActionBaseC,
  PL_CCutsceneActionMimicry,
  PL_CCutsceneActionEyesLids,
  PL_CCutsceneActionChangeWeapon,
  PL_COUNT
};

using PropertyListBuildFunction = void (*)(CPropertyList& list);

// The list of a class; lives for the whole program.
CPropertyList& GetClassPropertyList(EPropertyListId id);
// The class name of a row ("CutsceneActionBaseA" and the like for the three unnamed cutscene bases).
const char* GetPropertyListClassName(EPropertyListId id);
EPropertyListId GetPropertyListParent(EPropertyListId id);

// Registers the builder of a class's list; it runs at the next InitPropertyLists.
void RegisterPropertyListBuilder(EPropertyListId id, PropertyListBuildFunction build);

// Links every list to its parent and runs every registered builder that has not run yet.
void InitPropertyLists();
// True once the class's builder ran.
bool IsPropertyListBuilt(EPropertyListId id);
