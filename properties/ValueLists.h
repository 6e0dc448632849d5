#pragma once
// The value lists of the enumeration properties: null-terminated name tables, shared by every
// property that uses the same names. The stored value is the position in the list.

// the key-binding properties of CGameFeel
extern const char* const gKeyNameValues[145];
// Forced_sort_mode of CParticleSystemTemplate; Forced_sort_mode of CBillboardSystem
extern const char* const gForcedSortModeValues[9];
// Unique of CBaseTemplate
extern const char* const gUniqueValues[4];
// Optimizable_hierarchy of CMeshTemplate
extern const char* const gOptimizableHierarchyValues[6];
// Use_Z_fill_for_blending of CMeshTemplate
extern const char* const gUseZFillForBlendingValues[4];
// Dynamic_shadow of CMeshTemplate
extern const char* const gDynamicShadowValues[4];
// DC_material of CMeshTemplate
extern const char* const gDCMaterialValues[8];
// Bouyancy_type of CMeshTemplate
extern const char* const gBouyancyTypeValues[4];
// Lightmap_resolution_x of CMeshTemplate
extern const char* const gLightmapResolutionXValues[12];
// Lightmap_resolution_y of CMeshTemplate
extern const char* const gLightmapResolutionYValues[12];
// Lightmap_shadow_alpha_usage of CMeshTemplate
extern const char* const gLightmapShadowAlphaUsageValues[5];
// Collision_Type of CMeshTemplate
extern const char* const gCollisionTypeValues[11];
// Receive_dynamic_shadow of CMeshTemplate
extern const char* const gReceiveDynamicShadowValues[5];
// Walkable of CMeshTemplate
extern const char* const gWalkableValues[6];
// Bridge_restriction of CMeshTemplate
extern const char* const gBridgeRestrictionValues[3];
// Object_usable of CBaseObject
extern const char* const gObjectUsableValues[4];
// Light_model_mode of CLightObject
extern const char* const gLightModelModeValues[3];
// Light_animation_mode of CLightObject; Flare_animation_mode of CLightObject; Flare_animation_mode of
// CBillboardSyste
extern const char* const gLightAnimationModeValues[11];
// Obstacle of CMeshObject
extern const char* const gObstacleValues[4];
// Analog_joystick of CGameFeel
extern const char* const gAnalogJoystickValues[4];
// Report_generated_events of CGameDebugFeel
extern const char* const gReportGeneratedEventsValues[7];
// Display_description of CGameDebugFeel
extern const char* const gDisplayDescriptionValues[7];
// Default_selection_behaviour of CEditFeel
extern const char* const gDefaultSelectionBehaviourValues[5];
// Blend_function of CParticleSystemTemplate; Sky_cylinder_blend of CSceneMainFeel; Sky_ceiling_blend of
// CSceneMainFee
extern const char* const gBlendFunctionValues[11];
// Emitter_x_animation of CParticleSystemTemplate; Emitter_y_animation of CParticleSystemTemplate;
// Emitter_z_animation
extern const char* const gEmitterXAnimationValues[8];
// Face_camera of CParticleSystemTemplate
extern const char* const gParticleFaceCameraValues[5];
// Special_attack_type of CBaseCharacterTemplate
extern const char* const gSpecialAttackTypeValues[3];
// EAX_Environment of CTestBoxObject
extern const char* const gEAXEnvironmentValues[54];
// Path_type of CPathObject
extern const char* const gPathTypeValues[3];
// Detonation_trigger of CWeaponTemplate; Detonation_trigger of CWeaponModuleTemplate
extern const char* const gDetonationTriggerValues[5];
// Ammo_trajectory of CWeaponTemplate; Ammo_trajectory of CWeaponModuleTemplate
extern const char* const gAmmoTrajectoryValues[6];
// Face_camera of CBillboardSystem
extern const char* const gBillboardFaceCameraValues[7];
// GameType of CGlobalFeel
extern const char* const gGameTypeValues[3];
// Vehicle_type of CVehicleTemplate
extern const char* const gVehicleTypeValues[6];
// Interpolation of CCutsceneActionCameraCtrl
extern const char* const gInterpolationValues[5];
// Sound_Mode of CCutsceneActionSound
extern const char* const gSoundModeValues[3];
// Move of CCutsceneActionMove
extern const char* const gMoveValues[6];
// Texture_filtering of CRenderingFeel
extern const char* const gTextureFilteringValues[4];
// Fog_mode of CSceneMainFeel
extern const char* const gFogModeValues[5];
// Texture_degradation of CRenderingFeel
extern const char* const gTextureDegradationValues[11];
// Dynamic_shadows of CRenderingFeel
extern const char* const gDynamicShadowsValues[5];
// Keyframe_interpolation of CRenderingFeel; Animation_interpolation of CRenderingFeel
extern const char* const gKeyframeInterpolationValues[4];
