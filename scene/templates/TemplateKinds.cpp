/*
 * Gives the light, box, flag, camera, path, billboard and dust templates their defaults, and
 * creates objects for most of them. Each SetDefaults calls its parent's version first and then
 * adds its type bit with OR, so a type gathers the bits of the chain it went through. The
 * CreateObject methods all go through CreateKind, the box kinds by way of CreateBox, which then
 * copies flags from the template.
 */
#include "scene/templates/TemplateKinds.h"

#include <cstring>

#include "properties/PropertyRegistry.h"
#include "scene/CameraObject.h"
#include "scene/LightmapDustObject.h"
#include "scene/ObjectTypes.h"
#include "scene/PathObject.h"
#include "scene/SceneParamsBoxObject.h"
#include "scene/TestBoxObject.h"
#include "scene/lights/LightObject.h"

// --- Lights ------------------------------------------------------------------------------------------

CPropertyList* CLightTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CLightTemplate);
}

void CLightTemplate::SetDefaults() {
  // Lights start from the base defaults, not the group's, so TYPE_NULL is not added here.
  CBaseTemplate::SetDefaults();
  if (std::strcmp(filePath_, kNoFile) == 0) loaded_ = true;
  Type |= TYPE_LIGHT;
  Wireframe_color = Vector(0.7f, 0.0f, 0.0f, 1.0f);
}

CPropertyList* CPointLightTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CPointLightTemplate);
}

void CPointLightTemplate::SetDefaults() {
  // The parent sets loaded and the colour; only the bit is new. The type ends as TYPE_LIGHT |
  // TYPE_LIGHT_POINT.
  CLightTemplate::SetDefaults();
  Type |= TYPE_LIGHT_POINT;
}

CPropertyList* CSpotLightTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CSpotLightTemplate);
}

void CSpotLightTemplate::SetDefaults() {
  CLightTemplate::SetDefaults();
  Type |= TYPE_LIGHT_SPOT;
}

CPropertyList* CDirectionalLightTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CDirectionalLightTemplate);
}

void CDirectionalLightTemplate::SetDefaults() {
  CLightTemplate::SetDefaults();
  Type |= TYPE_LIGHT_DIRECTIONAL;
}

namespace {

// A new object of the kind, counted by and bound to the template.
template <typename Kind>
CBaseObject* CreateKind(CBaseTemplate* kindTemplate) {
  // The template counts the object here, before it is made and bound. Kind must derive from
  // CBaseObject and have a constructor without arguments.
  kindTemplate->AddReference();
  auto* object = new Kind();
  object->SetTemplate(kindTemplate);
  return object;
}

}  // namespace

CBaseObject* CPointLightTemplate::CreateObject() {
  return CreateKind<CPointLightObject>(this);
}

CBaseObject* CSpotLightTemplate::CreateObject() {
  return CreateKind<CSpotLightObject>(this);
}

CBaseObject* CDirectionalLightTemplate::CreateObject() {
  return CreateKind<CDirectionalLightObject>(this);
}

// --- Test boxes --------------------------------------------------------------------------------------

CPropertyList* CTestBoxTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CTestBoxTemplate);
}

void CTestBoxTemplate::SetDefaults() {
  // The group defaults bring TYPE_NULL, the loaded state for a template without a file, and a
  // colour that is replaced below. Running them last would undo the type bit and the colour.
  CGroupTemplate::SetDefaults();
  Type |= TYPE_TEST_BOX;
  Wireframe_color = Vector(0.0f, 0.5f, 0.0f, 1.0f);
  Sector_box = 0;
  // The one box flag that starts on; the other four start at 0.
  Check_for_player_only = 1;
  No_physics = 0;
  Is_room_box = 0;
  TestBoxBody = 0;
}

// A box of the kind, bound, then made a sector box and given its body as the template says.
template <typename Kind>
CBaseObject* CreateBox(CTestBoxTemplate* boxTemplate) {
  CBaseObject* object = CreateKind<Kind>(boxTemplate);
  // The cast is not checked at run time, so Kind must be CTestBoxObject or derive from it.
  auto* box = static_cast<CTestBoxObject*>(object);
  // The flags are only raised: a 0 in the template keeps what the object's constructor set. They
  // are copied once, at creation, so a later change in the template does not reach existing boxes
  // through this function.
  if (boxTemplate->Sector_box) box->Sector_box = 1;
  if (boxTemplate->TestBoxBody) box->bodyFlag = 1;
  return object;
}

CBaseObject* CTestBoxTemplate::CreateObject() {
  return CreateBox<CTestBoxObject>(this);
}

CBaseObject* CTestSphereTemplate::CreateObject() {
  return CreateBox<CTestSphereObject>(this);
}

CBaseObject* CSceneParamsBoxTemplate::CreateObject() {
  return CreateBox<CSceneParamsBoxObject>(this);
}

CPropertyList* CTestSphereTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CTestSphereTemplate);
}

void CTestSphereTemplate::SetDefaults() {
  // A sphere keeps the box's bits, flags and colour: its type is TYPE_NULL | TYPE_TEST_BOX |
  // TYPE_TEST_SPHERE, so a test for the box bit matches spheres too.
  CTestBoxTemplate::SetDefaults();
  Type |= TYPE_TEST_SPHERE;
}

CPropertyList* CSceneParamsBoxTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CSceneParamsBoxTemplate);
}

void CSceneParamsBoxTemplate::SetDefaults() {
  // Takes over the box defaults, including Check_for_player_only = 1, and changes only the type
  // and the colour.
  CTestBoxTemplate::SetDefaults();
  Type |= TYPE_SCENE_PARAMETERS_BOX;
  Wireframe_color = Vector(1.0f, 0.0f, 1.0f, 1.0f);
}

// --- Flags, cameras, paths ---------------------------------------------------------------------------

CPropertyList* CFlagTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CFlagTemplate);
}

void CFlagTemplate::SetDefaults() {
  // Must run first, as it also sets Wireframe_color, to (0.8, 0.2, 0.4, 1); the flag's own colour
  // has to come after it.
  CGroupTemplate::SetDefaults();
  Type |= TYPE_FLAG;
  Wireframe_color = Vector(0.0f, 0.5f, 0.7f, 1.0f);
}

CBaseObject* CFlagTemplate::CreateObject() {
  return CreateKind<CFlagObject>(this);
}

CPropertyList* CCameraTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCameraTemplate);
}

void CCameraTemplate::SetDefaults() {
  CGroupTemplate::SetDefaults();
  Type |= TYPE_CAMERA;
  Wireframe_color = Vector(0.7f, 0.0f, 0.7f, 1.0f);
}

CBaseObject* CCameraTemplate::CreateObject() {
  return CreateKind<CCameraObject>(this);
}

CPropertyList* CPathTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CPathTemplate);
}

void CPathTemplate::SetDefaults() {
  // Gives TYPE_NULL as well, so the type ends as TYPE_NULL | TYPE_PATH. Both path switches start
  // off.
  CGroupTemplate::SetDefaults();
  Type |= TYPE_PATH;
  Wireframe_color = Vector(1.0f, 0.0f, 0.0f, 1.0f);
  Camera_path = 0;
  Wall_path = 0;
}

CBaseObject* CPathTemplate::CreateObject() {
  return CreateKind<CPathObject>(this);
}

// --- Billboards and lightmap dust --------------------------------------------------------------------

CPropertyList* CBillboardContainerTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBillboardContainerTemplate);
}

void CBillboardContainerTemplate::SetDefaults() {
  CGroupTemplate::SetDefaults();
  Type |= TYPE_BILLBOARD_CONTAINER;
  Wireframe_color = Vector(0.1f, 0.1f, 1.0f, 1.0f);
  // GetContainerFlag returns this value, which is false unless a kind sets it.
  containerFlag_ = true;
}

CPropertyList* CBillboardTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBillboardTemplate);
}

void CBillboardTemplate::SetDefaults() {
  CBaseTemplate::SetDefaults();
  Type |= TYPE_BILLBOARD;
  // Set whether or not there is a file, unlike the dust kinds below, which need kNoFile for it.
  loaded_ = true;
  Wireframe_color = Vector(0.1f, 0.1f, 1.0f, 1.0f);
}

CPropertyList* CLightmapDustTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CLightmapDustTemplate);
}

void CLightmapDustTemplate::SetDefaults() {
  CBaseTemplate::SetDefaults();
  Type |= TYPE_LIGHTMAP_DUST;
  // Only a template without a file is ready at once; one with a path stays not loaded here. The
  // test must follow the base defaults, which clear the loaded state.
  if (std::strcmp(filePath_, kNoFile) == 0) loaded_ = true;
  Wireframe_color = Vector(1.0f, 0.0f, 1.0f, 1.0f);
}

CBaseObject* CLightmapDustTemplate::CreateObject() {
  return CreateKind<CLightmapDustObject>(this);
}

CPropertyList* CLightmapSphereDustTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CLightmapSphereDustTemplate);
}

void CLightmapSphereDustTemplate::SetDefaults() {
  // Calls the base directly and not CLightmapDustTemplate, so TYPE_LIGHTMAP_DUST is not added here
  // and the lines below repeat the loaded test and the colour.
  CBaseTemplate::SetDefaults();
  Type |= TYPE_LIGHTMAP_SPHERE_DUST;
  if (std::strcmp(filePath_, kNoFile) == 0) loaded_ = true;
  Wireframe_color = Vector(1.0f, 0.0f, 1.0f, 1.0f);
}

CBaseObject* CLightmapSphereDustTemplate::CreateObject() {
  return CreateKind<CLightmapSphereDustObject>(this);
}
