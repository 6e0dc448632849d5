// Scene parameter boxes: the settings in force follow the first player character into and out of them.

#include "scene/SceneParamsBoxObject.h"

#include "core/storage/ChunkSaver.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"

namespace {

constexpr int32_t kSceneScope = 2;

bool IsFirstPlayer(const CBaseObject* object) {
  // Without an object manager nobody counts as the first player, so entering or leaving a box then
  // changes no settings.
  return object && gObjectManager && gObjectManager->GetFirstPlayerCharacter() == object;
}

void Apply(CSceneMainFeel* settings) {
  if (settings) settings->UpdateProperties();
}

}  // namespace

CSceneParamsBoxObject::CSceneParamsBoxObject() : SceneParams(kSceneScope, nullptr) {
  typeBits |= TYPE_SCENE_PARAMETERS_BOX;
  SceneParams.SetOwner(this);
}

CSceneParamsBoxObject::~CSceneParamsBoxObject() {
  // SceneParams is destroyed right after this body, so a pointer left on it would dangle. Only the
  // pointer moves back; no UpdateProperties runs.
  if (IsActiveParams()) gActiveSceneFeel = gSceneFeel;
}

CPropertyList* CSceneParamsBoxObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CSceneParamsBoxObject);
}

void CSceneParamsBoxObject::UpdateProperties() {
  CTestBoxObject::UpdateProperties();
  SceneParams.UpdateProperties();
}

bool CSceneParamsBoxObject::IsStaticObject() const {
  return !Affects_shaders || CTestBoxObject::IsStaticObject();
}

void CSceneParamsBoxObject::RestoreStandard(bool apply) {
  // The pointer is switched before anything is applied, so the settings' pass already finds the
  // standard set in force. Apply accepts a null gSceneFeel.
  gActiveSceneFeel = gSceneFeel;
  if (apply) Apply(gActiveSceneFeel);
}

void CSceneParamsBoxObject::RemoveFromManager() {
  CTestBoxObject::RemoveFromManager();
  if (IsActiveParams()) RestoreStandard(Affects_shaders != 0);
}

void CSceneParamsBoxObject::OnEnterHook(CBaseObject* object) {
  if (IsFirstPlayer(object)) SetAsActiveParams();
}

void CSceneParamsBoxObject::OnExitHook(CBaseObject* object) {
  // The test for being in force matters when boxes overlap. After entering A and then B, B is in
  // force: leaving A changes nothing, and leaving B brings back the scene's own settings, not
  // those of A.
  if (Restore_shaders_on_exit && IsFirstPlayer(object) && IsActiveParams())
    RestoreStandard(Affects_shaders != 0);
}

void CSceneParamsBoxObject::SetAsActiveParams() {
  // The pointer moves even without Affects_shaders; that switch only decides whether the settings'
  // UpdateProperties runs as well.
  gActiveSceneFeel = &SceneParams;
  if (Affects_shaders) Apply(gActiveSceneFeel);
}

void CSceneParamsBoxObject::RemoveAsActiveParams() {
  if (IsActiveParams()) RestoreStandard(Affects_shaders != 0);
}

void CSceneParamsBoxObject::SelectStandardSceneParans() {
  gActiveSceneFeel = gSceneFeel;
  Apply(gActiveSceneFeel);
}

void CSceneParamsBoxObject::SerializeSavegame(int32_t pass) {
  CTestBoxObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsReading() && !saver.IsWriting()) return;
  SceneParams.SaveLoad(saver.GetMode());
  uint8_t active = IsActiveParams() ? 1 : 0;
  saver.SaveItem("ActV", active);
  // A 1 that was read puts this box in force, while a 0 leaves gActiveSceneFeel as it is, so
  // loading an inactive box does not disturb another box's claim.
  if (saver.IsReading() && active) gActiveSceneFeel = &SceneParams;
}

namespace {

// The embedded settings reuse the property list of CSceneMainFeel, so a property added to that
// list appears in the box too.
void BuildSceneParamsBoxList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_BOOL(b, CSceneParamsBoxObject, Affects_shaders);
  PROPERTY_BOOL(b, CSceneParamsBoxObject, Restore_shaders_on_exit);
  PROPERTY_BOOL(b, CSceneParamsBoxObject, Crap_align);
  PROPERTY_NESTED(b, CSceneParamsBoxObject, SceneParams, &GetClassPropertyList(PL_CSceneMainFeel));
}

}  // namespace

void RegisterSceneParamsBoxPropertyLists() {
  RegisterPropertyListBuilder(PL_CSceneParamsBoxObject, BuildSceneParamsBoxList);
}
