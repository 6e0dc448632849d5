#pragma once
// The simple template kinds: lights, test boxes and spheres, scene parameter boxes, flags, cameras,
// paths, billboard containers, billboards and the two lightmap dust kinds.
//
// Each kind's SetDefaults runs its base class's, adds the kind's type bits (so a kind's type is the OR
// of the bits of its class chain: a flag made from code 2048 reports 2050), sets loaded when the
// template has no file (the billboard always) and sets Wireframe_color and its own defaults. The text
// kinds read and write their ".tmpdata" file through CGroupTemplate; the billboard and the two dust
// kinds touch no file.
//
// The light, flag, camera and path kinds create their objects. The billboard kinds' objects live in the
// effects layer, whose templates derived from these kinds make them; the kinds here (the scene without
// the effects layer) log one line and create nothing. CLightTemplate itself creates nothing by design.
// Main thread.

#include "scene/templates/GroupTemplate.h"

// The base of the three light kinds; its defaults come from CBaseTemplate's, not CGroupTemplate's.
class CLightTemplate : public CGroupTemplate {
 public:
  using CGroupTemplate::CGroupTemplate;
  const char* GetClassName() const override { return "CLightTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // TYPE_LIGHT (1), loaded without a file, Wireframe_color (0.7, 0, 0, 1).
  void SetDefaults() override;
  const char* GetObjectClassName() const override { return "CLightObject"; }
  CBaseObject* CreateObject() override { return nullptr; }
};

class CPointLightTemplate : public CLightTemplate {
 public:
  using CLightTemplate::CLightTemplate;
  const char* GetClassName() const override { return "CPointLightTemplate"; }
  CPropertyList* GetPropertyList() const override;
  void SetDefaults() override;  // + TYPE_LIGHT_POINT (128)
  // A CPointLightObject bound to this template.
  CBaseObject* CreateObject() override;
};

class CSpotLightTemplate : public CLightTemplate {
 public:
  using CLightTemplate::CLightTemplate;
  const char* GetClassName() const override { return "CSpotLightTemplate"; }
  CPropertyList* GetPropertyList() const override;
  void SetDefaults() override;  // + TYPE_LIGHT_SPOT (256)
  // A CSpotLightObject bound to this template.
  CBaseObject* CreateObject() override;
};

class CDirectionalLightTemplate : public CLightTemplate {
 public:
  using CLightTemplate::CLightTemplate;
  const char* GetClassName() const override { return "CDirectionalLightTemplate"; }
  CPropertyList* GetPropertyList() const override;
  void SetDefaults() override;  // + TYPE_LIGHT_DIRECTIONAL (16777216)
  // A CDirectionalLightObject bound to this template.
  CBaseObject* CreateObject() override;
};

// Trigger boxes; "SectorBox" is a test box template with Sector_box set.
class CTestBoxTemplate : public CGroupTemplate {
 public:
  using CGroupTemplate::CGroupTemplate;
  const char* GetClassName() const override { return "CTestBoxTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // + TYPE_TEST_BOX (512), Wireframe_color (0, 0.5, 0, 1), Check_for_player_only 1, the other flags 0.
  void SetDefaults() override;
  const char* GetObjectClassName() const override { return "CTestBoxObject"; }
  // A CTestBoxObject bound to this template: a sector box with Sector_box, with a body with TestBoxBody.
  CBaseObject* CreateObject() override;

  int32_t Sector_box = 0;
  int32_t Check_for_player_only = 1;
  int32_t No_physics = 0;
  int32_t Is_room_box = 0;
  int32_t TestBoxBody = 0;
};

// Its objects are spheres; scripts still see the box class.
class CTestSphereTemplate : public CTestBoxTemplate {
 public:
  using CTestBoxTemplate::CTestBoxTemplate;
  const char* GetClassName() const override { return "CTestSphereTemplate"; }
  CPropertyList* GetPropertyList() const override;
  void SetDefaults() override;  // + TYPE_TEST_SPHERE (1024)
  CBaseObject* CreateObject() override;
};

class CSceneParamsBoxTemplate : public CTestBoxTemplate {
 public:
  using CTestBoxTemplate::CTestBoxTemplate;
  const char* GetClassName() const override { return "CSceneParamsBoxTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // + TYPE_SCENE_PARAMETERS_BOX (536870912), Wireframe_color (1, 0, 1, 1).
  void SetDefaults() override;
  const char* GetObjectClassName() const override { return "CSceneParamsBoxObject"; }
  CBaseObject* CreateObject() override;
};

class CFlagTemplate : public CGroupTemplate {
 public:
  using CGroupTemplate::CGroupTemplate;
  const char* GetClassName() const override { return "CFlagTemplate"; }
  CPropertyList* GetPropertyList() const override;
  void SetDefaults() override;  // + TYPE_FLAG (2048), Wireframe_color (0, 0.5, 0.7, 1)
  const char* GetObjectClassName() const override { return "CFlagObject"; }
  // A CFlagObject bound to this template.
  CBaseObject* CreateObject() override;
};

class CCameraTemplate : public CGroupTemplate {
 public:
  using CGroupTemplate::CGroupTemplate;
  const char* GetClassName() const override { return "CCameraTemplate"; }
  CPropertyList* GetPropertyList() const override;
  void SetDefaults() override;  // + TYPE_CAMERA (32768), Wireframe_color (0.7, 0, 0.7, 1)
  const char* GetObjectClassName() const override { return "CCameraObject"; }
  // A CCameraObject bound to this template.
  CBaseObject* CreateObject() override;
};

// Paths; "CameraPath" and "WallPath" are path templates with Camera_path or Wall_path set.
class CPathTemplate : public CGroupTemplate {
 public:
  using CGroupTemplate::CGroupTemplate;
  const char* GetClassName() const override { return "CPathTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // + TYPE_PATH (16384), Wireframe_color (1, 0, 0, 1), Camera_path 0, Wall_path 0.
  void SetDefaults() override;
  const char* GetObjectClassName() const override { return "CPathObject"; }
  // A CPathObject bound to this template.
  CBaseObject* CreateObject() override;

  int32_t Camera_path = 0;
  int32_t Wall_path = 0;
};

class CBillboardContainerTemplate : public CGroupTemplate {
 public:
  using CGroupTemplate::CGroupTemplate;
  const char* GetClassName() const override { return "CBillboardContainerTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // + TYPE_BILLBOARD_CONTAINER (65536), Wireframe_color (0.1, 0.1, 1, 1), the container flag.
  void SetDefaults() override;
  CBaseObject* CreateObject() override { return ObjectClassMissing("CBillboardContainerObject"); }
};

// Loaded at once and never reads or writes a file, even when it was registered with a path.
class CBillboardTemplate : public CBaseTemplate {
 public:
  using CBaseTemplate::CBaseTemplate;
  const char* GetClassName() const override { return "CBillboardTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // + TYPE_BILLBOARD (131072), always loaded, Wireframe_color (0.1, 0.1, 1, 1).
  void SetDefaults() override;
  const char* GetObjectClassName() const override { return "CBillboardObject"; }
  void ReadData() override {}
  void WriteData() override {}
  CBaseObject* CreateObject() override { return ObjectClassMissing("CBillboardObject"); }
};

class CLightmapDustTemplate : public CBaseTemplate {
 public:
  using CBaseTemplate::CBaseTemplate;
  const char* GetClassName() const override { return "CLightmapDustTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // + TYPE_LIGHTMAP_DUST (134217728), loaded without a file, Wireframe_color (1, 0, 1, 1).
  void SetDefaults() override;
  CBaseObject* CreateObject() override;
};

class CLightmapSphereDustTemplate : public CBaseTemplate {
 public:
  using CBaseTemplate::CBaseTemplate;
  const char* GetClassName() const override { return "CLightmapSphereDustTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // + TYPE_LIGHTMAP_SPHERE_DUST (268435456), loaded without a file, Wireframe_color (1, 0, 1, 1).
  void SetDefaults() override;
  CBaseObject* CreateObject() override;
};

// Registers the property list builders of the template classes (CTemplatePlug, CBaseTemplate and the
// kinds with properties of their own); InitPropertyLists runs them.
void RegisterTemplatePropertyLists();
