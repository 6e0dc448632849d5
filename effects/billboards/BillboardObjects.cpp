/*
 * Connects a CBillboardSystem to the life of a scene object: the base class forwards visibility,
 * drawing, animation and saving to whatever System() returns, and the two object kinds differ in
 * where that look comes from. An object is updated only while it is on the object manager's
 * animated list, so starting, enabling, disabling, finishing and destroying it can each change
 * that list. The sync id exists twice, as a property of the object and as system.syncId, and
 * UpdateAnimation reads only the second. Templates make the objects, and RegisterBillboardKinds
 * has to run before these templates and property lists can be found.
 */
#include "effects/billboards/BillboardObjects.h"

#include <cmath>
#include <memory>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "effects/billboards/BillboardContainer.h"
#include "properties/PropertyKinds.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/TemplateManager.h"

namespace {

CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

void AddToAnimated(CBaseObject* object) {
  if (gObjectManager) gObjectManager->AddObjectToAnimatedList(object);
}

void RemoveFromAnimated(CBaseObject* object) {
  if (gObjectManager) gObjectManager->RemoveObjectFromAnimatedList(object);
}

void BuildBillboardObjectList(CPropertyList& list) {
  using T = CBillboardObject;
  CPropertyListBuilder b(list);
  PROPERTY_BOOL(b, T, Align_marker);
  b.Place(std::make_unique<CNestedPropertyDesc>("billboardSystem", &GetClassPropertyList(PL_CBillboardSystem),
                                                static_cast<int>(sizeof(CBillboardSystem))),
          static_cast<int>(ENGINE_OFFSET_OF(T, system)));
  PROPERTY_INT(b, T, Flare_animation_sync_id);
}

void BuildBillboardSystemObjectList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_INT(b, CBillboardSystemObject, Flare_animation_sync_id);
}

void BuildBillboardSystemTemplateList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_NESTED(b, CBillboardSystemTemplate, billboardSystem, &GetClassPropertyList(PL_CBillboardSystem));
}

}  // namespace

// --- Both kinds --------------------------------------------------------------------------------------

CBillboardObjectBase::~CBillboardObjectBase() {
  // By now the derived class and its system are destroyed and System() is pure virtual again, so
  // only the list may be touched here.
  RemoveFromAnimated(this);
}

// A sync id of 0 counts, as only negative ids mean none. Vertex sway is left out because Render
// works it out from the frame time without any update.
bool CBillboardObjectBase::IsAnimated() const {
  const CBillboardSystem& s = System();
  return s.Flare_animation_mode != 0 || s.Texture_U_drift != 0.0f || s.Texture_V_drift != 0.0f ||
         SyncId() >= 0;
}

// The quad has no depth, so z repeats Size: a Size of 2 and an Aspect of 0.5 give (2, 1, 2).
CVector3 CBillboardObjectBase::GetScale() const {
  const CBillboardSystem& s = System();
  return CVector3(s.Size, s.Size * s.Aspect, s.Size);
}

bool CBillboardObjectBase::IsVisible(const Vector* frustum, int32_t passType, int32_t passFlags) {
  if ((GameFrame().drawFilter & DISABLE_BILLBOARDS) || !(passFlags & kBillboardPassFlag)) return false;
  return CBaseObject::IsVisible(frustum, passType, passFlags);
}

void CBillboardObjectBase::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CBillboardSystem& s = System();
  if (passType != kNoOutlinePass) {
    if (IsSelected()) gMeshEffects.AddAxisCross(1.0f, GetDrawColor(), renderMatrix);
    s.RenderOutline(GetDrawColor(), renderMatrix);
  }
  if (passType == kOutlineOnlyPass) return;
  const float alpha = blend.GetValue(Now(), 2);
  if (alpha > 0.0f) s.Render(renderMatrix, alpha, 0.0f, 1.0f);
}

void CBillboardObjectBase::UpdateAnimation(CGameTime time, int32_t flags) {
  if (System().UpdateAnimation(time)) RemoveFromAnimated(this);
}

bool CBillboardObjectBase::TotalDisable(bool disable, bool recursive, bool physics) {
  // Read before the base call and used for the result too: enabling an animated object reports
  // true whatever the base returns.
  const bool animated = IsAnimated();
  if (disable) {
    RemoveFromAnimated(this);
  } else if (animated) {
    AddToAnimated(this);
  }
  const bool result = CBaseObject::TotalDisable(disable, recursive, physics);
  return !disable && animated ? true : result;
}

void CBillboardObjectBase::GameStart(CGameTime startTime, int32_t phase, bool flag) {
  CBaseObject::GameStart(startTime, phase, flag);
  // The other phases only reach the base. The property's sync id is copied again here, since
  // UpdateAnimation reads the system's copy and the property may have changed after SetTemplate.
  if (phase != -3) return;
  if (IsAnimated()) AddToAnimated(this);
  System().syncId = SyncId();
  System().ResetAnimation(startTime);
}

void CBillboardObjectBase::RemoveFromManager() {
  RemoveFromAnimated(this);
  CBaseObject::RemoveFromManager();
}

void CBillboardObjectBase::SerializeSavegame(int32_t pass) {
  CBaseObject::SerializeSavegame(pass);
  System().SerializeSavegame(gChunkSaver);
}

void CBillboardObjectBase::RestoreListsAfterLoad() {
  CBaseObject::RestoreListsAfterLoad();
  // A savegame brings back texture names, not textures, so the ids are acquired again here.
  System().PrepareTextures();
}

bool CBillboardObjectBase::SpecialBlendMode() const {
  return System().Special_blend_mode != 0 || CBaseObject::SpecialBlendMode();
}

void CBillboardObjectBase::SetBaseColor(const Vector& colour) {
  System().Color = colour;
}

void CBillboardObjectBase::SetSecondaryColor(const Vector& colour) {
  System().Flare_secondary_color = colour;
}

// A refused mode leaves the running animation alone. An accepted one restarts from the current
// frame, and mode 0 still joins the list when a sync id can supply another mode.
void CBillboardObjectBase::SetAnimationMode(int32_t mode) {
  if (mode < 0 || mode > CBillboardSystem::FLARE_CONST_RANDOM_3) {
    if (gConsole) gConsole->print(1, "%s: SetAnimationMode with the unknown mode %d; ignored", Name, mode);
    return;
  }
  System().Flare_animation_mode = mode;
  System().ResetAnimation(Now());
  if (mode != 0 || SyncId() >= 0) AddToAnimated(this);
}

// --- The billboard object -----------------------------------------------------------------------------

CBillboardObject::CBillboardObject() {
  typeBits |= TYPE_BILLBOARD;
  drawColour = Vector(0.1f, 0.1f, 1.0f, 1.0f);
}

CBillboardObject::~CBillboardObject() {
  RemoveFromAnimated(this);
}

CPropertyList* CBillboardObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBillboardObject);
}

void CBillboardObject::UpdateProperties() {
  CBaseObject::UpdateProperties();
  system.PrepareTextures();
}

void CBillboardObject::SetTemplate(CBaseTemplate* objectTemplate) {
  CBaseObject::SetTemplate(objectTemplate);
  system.syncId = Flare_animation_sync_id;
  system.PrepareTextures();
}

void CBillboardObject::SetScale(const CVector3& scale) {
  // The ratio divides by x, so 0 is refused. A scale of (2, 1) gives Size 2 and Aspect 0.5, the
  // inverse of GetScale; z is not used.
  if (!std::isfinite(scale.x) || !std::isfinite(scale.y) || scale.x == 0.0f) {
    if (gConsole) gConsole->print(1, "%s: a billboard's scale needs a finite, non-zero x; refused", Name);
    return;
  }
  system.Size = scale.x;
  system.Aspect = scale.y / scale.x;
}

// --- The billboard system object ----------------------------------------------------------------------

CBillboardSystemObject::CBillboardSystemObject() {
  typeBits |= TYPE_BILLBOARD_SYSTEM;
  drawColour = Vector(0.75f, 0.75f, 1.0f, 1.0f);
}

CBillboardSystemObject::~CBillboardSystemObject() {
  RemoveFromAnimated(this);
}

CPropertyList* CBillboardSystemObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBillboardSystemObject);
}

void CBillboardSystemObject::SetTemplate(CBaseTemplate* objectTemplate) {
  // The look is copied before PrepareTextures, which needs its texture names and colours. A
  // template of another kind leaves the look as it is.
  if (auto* tmpl = dynamic_cast<CBillboardSystemTemplate*>(objectTemplate))
    CItem::CopyVariables(&system, &tmpl->billboardSystem);
  CBaseObject::SetTemplate(objectTemplate);
  system.syncId = Flare_animation_sync_id;
  system.PrepareTextures();
}

// One value that is not finite refuses both. Otherwise each is judged alone: (3, -1) sets Size to
// 3 and keeps the Aspect, and 0 is accepted.
void CBillboardSystemObject::SetSizeAndAspect(float size, float aspect) {
  if (!std::isfinite(size) || !std::isfinite(aspect)) {
    if (gConsole) gConsole->print(1, "%s: SetSizeAndAspect with a value that is not a number; ignored", Name);
    return;
  }
  if (size >= 0.0f) system.Size = size;
  if (aspect >= 0.0f) system.Aspect = aspect;
}

void CBillboardSystemObject::SetAnimationMode(int32_t mode) {
  if (mode < 0 || mode > CBillboardSystem::FLARE_CONST_RANDOM_3) {
    if (gConsole) gConsole->print(1, "%s: SetAnimationMode with the unknown mode %d; ignored", Name, mode);
    return;
  }
  system.Flare_animation_mode = mode;
  system.ResetAnimation(Now());
  // Unlike the base version, a sync id alone does not put the object on the list.
  if (mode != 0) AddToAnimated(this);
}

// --- Templates ----------------------------------------------------------------------------------------

CBaseObject* CEffectsBillboardTemplate::CreateObject() {
  AddReference();
  auto* object = new CBillboardObject();
  object->SetTemplate(this);
  return object;
}

CPropertyList* CBillboardSystemTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBillboardSystemTemplate);
}

void CBillboardSystemTemplate::SetDefaults() {
  CGroupTemplate::SetDefaults();
  Type |= TYPE_BILLBOARD_SYSTEM;
  Wireframe_color = Vector(0.1f, 0.1f, 1.0f, 1.0f);
}

// Pushes an edited look into the objects already in the scene, found by walking the hierarchy from
// the root and comparing template pointers. Size, aspect and colours they were given at run time
// are overwritten. Without a scene root only the template's own textures are refreshed.
void CBillboardSystemTemplate::UpdateProperties() {
  CGroupTemplate::UpdateProperties();
  billboardSystem.PrepareTextures();
  if (!gObjectManager || !gObjectManager->GetRoot()) return;
  std::vector<CBaseObject*> objects;
  gObjectManager->GetRoot()->CollectDowntree(objects, true);
  for (CBaseObject* object : objects) {
    auto* billboard = dynamic_cast<CBillboardSystemObject*>(object);
    if (!billboard || billboard->GetTemplate() != this) continue;
    CItem::CopyVariables(&billboard->system, &billboardSystem);
    billboard->system.PrepareTextures();
  }
}

CBaseObject* CBillboardSystemTemplate::CreateObject() {
  // The second test catches a failed read. The reference is taken only after it, so returning null
  // leaves the count unchanged.
  if (!IsLoaded()) ReadData();
  if (!IsLoaded()) return nullptr;
  AddReference();
  auto* object = new CBillboardSystemObject();
  object->SetTemplate(this);
  return object;
}

// The nested look list is shared by the billboard object and the system template, so a property
// added to it appears in both.
void RegisterBillboardKinds() {
  RegisterBillboardSystemList();
  RegisterPropertyListBuilder(PL_CBillboardObject, BuildBillboardObjectList);
  RegisterPropertyListBuilder(PL_CBillboardSystemObject, BuildBillboardSystemObjectList);
  RegisterPropertyListBuilder(PL_CBillboardSystemTemplate, BuildBillboardSystemTemplateList);
  RegisterBillboardContainerList();
  CTemplateManager::RegisterTemplateBuilder(TYPE_BILLBOARD,
                                            &CTemplateManager::Build<CEffectsBillboardTemplate>);
  CTemplateManager::RegisterTemplateBuilder(TYPE_BILLBOARD_CONTAINER,
                                            &CTemplateManager::Build<CBillboardContainerObjectTemplate>);
  CTemplateManager::RegisterTemplateBuilder(TYPE_BILLBOARD_SYSTEM,
                                            &CTemplateManager::Build<CBillboardSystemTemplate>);
}
