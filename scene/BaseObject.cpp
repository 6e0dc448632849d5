#include "scene/BaseObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/threads/MainThreadBeat.h"
#include "math/Random.h"
#include "properties/PropertyRegistry.h"
#include "render/camera/Camera.h"
#include "render/camera/CameraMatrices.h"
#include "scene/MountHost.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectScriptHooks.h"
#include "scene/ObjectTransform.h"
#include "scene/SceneEffectsHooks.h"
#include "scene/ScenePhysicsHooks.h"
#include "scene/templates/BaseTemplate.h"
#include "script/LuaSystem.h"
#include "script/TickScheduler.h"
#include "sound/SoundEngine.h"

CObjectScriptHooks* gObjectScriptHooks = nullptr;
CObjectScriptHooks* gCutsceneObjectListener = nullptr;

namespace {

// The random stream that draws group colours.
constexpr int kGroupColourStream = 3;

// Copies a name into a Name field: at most 59 characters and the terminator.
void CopyName(char (&name)[CBaseObject::kNameSize], const char* text) {
  const size_t length = text ? strnlen(text, CBaseObject::kMaxNameLength) : 0;
  std::memcpy(name, text ? text : "", length);
  name[length] = '\0';
}

// Splits a series name into its stem and its suffix: the trailing number together with a '-' right
// before it ("Box-12" -> "Box" + "-12", "Box7" -> "Box" + "7"). A name without a trailing number has
// no suffix.
size_t SuffixStart(const std::string& name) {
  size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (start == name.size()) return start;
  if (start > 0 && name[start - 1] == '-') --start;
  return start;
}

}  // namespace

CBaseObject::CBaseObject() {
  // The record's initialisers hold the defaults; the id comes from the counter.
  id = -1;
  typeBits = 0;
  std::memset(Name, 0, sizeof Name);
  SetId(CObjectManager::TakeObjectId());
  std::snprintf(Difficulty_levels, sizeof Difficulty_levels, "%s", "0123456789");
  selectionFlags &= static_cast<uint8_t>(~SELECTION_SELECTED);
  stateFlags = STATE_COLLISION_ENABLED;
  fade.Reset();
  for (CObjectBlendChannel& channel : blend.channels) channel.active = 0;
  CBaseObject::UpdateLocation(true, true);
}

CBaseObject::~CBaseObject() {
  BeatMainThread();
  // The object leaves the id index before its handlers run, and a handler's delete of it does
  // nothing: it is being destroyed already.
  deleting = 1;
  if (gObjectManager) gObjectManager->RemoveFromIdIndex(this);
  StopSpecialEffects();
  OnDelete();
  // A mounted object leaves its host.
  CBaseObject::ClearMountHierarchy(nullptr);
  // The physics instance goes before the script side forgets the object: destroying it raises an
  // event that must still reach the object.
  CBaseObject::DestroyPhysics();
  if (CScenePhysicsHooks* physics = GetScenePhysicsHooks()) physics->ForgetObject(this);
  // Its scheduled entries go, the interface forgets it and so do scripts, after that physics event.
  gTickScheduler.RemoveTicksOfObject(this);
  if (gObjectScriptHooks) gObjectScriptHooks->OnObjectDestroyed(this);
  if (gCutsceneObjectListener) gCutsceneObjectListener->OnObjectDestroyed(this);
  CLuaSystem::ReleaseFromDestructor(this, GetLuaClassName());
  if (CObjectManager* manager = gObjectManager) {
    manager->GetTerrain().UnregisterObject(this);
    manager->RemoveObjectFromVisibleList(this);
    CObjectManager::ForgetDebugObject(this);
    manager->RemoveObjectFromUsableList(this);
    manager->RemoveObjectFromTargetableList(this);
    manager->RemoveObjectFromUpdateList(this);
    manager->RemoveObjectFromAnimatedList(this);
    manager->RemoveObjectFromTemporaryList(this);
    manager->RemoveObjectFromNoticeableList(this);
    manager->RemoveObjectFromBlendedList(this);
    manager->RemoveFromIdIndex(this);
    manager->RemoveFromNameIndex(this);
  }
  // The stub goes through the sound engine, which forgets its owner first.
  if (soundStub) {
    gSoundEngine.DeleteSoundStub(soundStub);
    soundStub = nullptr;
  }
  renderDataReady = 0;
  if (baseTemplate) baseTemplate->ReleaseReference();
  OriginalSceneName.Clear();
  CurrentClass.Clear();
  Object_class_modifier.Clear();
  LUA_class.Clear();
  // The children, first to last: each is taken off the chain and deleted with its own subtree.
  while (CBaseObject* child = objfirst) {
    objfirst = child->next;
    if (objfirst) objfirst->prev = nullptr;
    child->next = nullptr;
    child->prev = nullptr;
    delete child;
  }
  objlast = nullptr;
  debugString.Clear();
  LUA_initializer.Clear();
}

CPropertyList* CBaseObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBaseObject);
}

void CBaseObject::SetId(int32_t newId) {
  CObjectManager* manager = gObjectManager;
  if (id != -1 && manager) manager->RemoveFromIdIndex(this);
  id = newId;
  if (manager) manager->AddToIdIndex(this);
}

void CBaseObject::Rename(const char* name) {
  CopyName(Name, name);
  if (gObjectManager) gObjectManager->AddToNameIndex(this);
}

void CBaseObject::MakeNameUnique(const char* baseName) {
  // Working buffers of 2048 characters, as the series may grow long before it is cut.
  constexpr size_t kWorkSize = 2048;
  std::memset(Name, 0, sizeof Name);
  char candidate[kWorkSize];
  char following[kWorkSize];
  std::snprintf(candidate, sizeof candidate, "%s", baseName ? baseName : "");
  for (;;) {
    MakeUniqueName(candidate, following, sizeof following);
    std::string name = following;
    if (name.size() > static_cast<size_t>(kMaxNameLength)) {
      // Keep the suffix, shorten the stem: the name tested is the one the object will carry.
      const size_t suffix = SuffixStart(name);
      const size_t suffixLength = name.size() - suffix;
      const size_t stemLength =
          suffixLength < static_cast<size_t>(kMaxNameLength) ? kMaxNameLength - suffixLength : 0;
      name = name.substr(0, std::min(stemLength, suffix)) + name.substr(suffix);
      if (name.size() > static_cast<size_t>(kMaxNameLength)) name.resize(kMaxNameLength);
    }
    std::snprintf(candidate, sizeof candidate, "%s", name.c_str());
    if (!gObjectManager || !gObjectManager->FindObjectByName(candidate)) break;
  }
  CopyName(Name, candidate);
}

void CBaseObject::SetTemplate(CBaseTemplate* objectTemplate) {
  baseTemplate = objectTemplate;
  if (!objectTemplate) return;
  char display[CTemplatePlug::kPathSize];
  objectTemplate->GetTemplateName(display, sizeof display);
  if (objectTemplate->Unique == CBaseTemplate::UNIQUE_ONE_INSTANCE) {
    CopyName(Name, display);
  } else {
    CopyName(Name, (std::string(display) + "-" + std::to_string(id)).c_str());
  }
  // Drawn blue first, then green, then red.
  groupColour.z = RandomFloat(kGroupColourStream);
  groupColour.y = RandomFloat(kGroupColourStream);
  groupColour.x = RandomFloat(kGroupColourStream);
  groupColour.w = 1.0f;
}

const char* CBaseObject::GetLuaClassName() const {
  if (!LUA_class.IsEmpty()) return LUA_class.c_str();
  if (!baseTemplate) return "CBaseObject";
  if (!baseTemplate->LUA_class.IsEmpty()) return baseTemplate->LUA_class.c_str();
  return baseTemplate->GetObjectClassName();
}

bool CBaseObject::IsPlayerCharacter() const {
  // Only a character kind carries the player-character flag.
  return false;
}

bool CBaseObject::IsStaticObject() const {
  return Optimized == 1 || (baseTemplate && baseTemplate->Editor_only != 0);
}

CVector3 CBaseObject::GetLOSStart() const {
  CBoundingBox box;
  GetMyBoundingBox(box);
  const CVector3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                        (box.min.z + box.max.z) * 0.5f);
  if (typeBits & TYPE_SCENE) return centre;
  const Matrix& m = renderMatrix;
  return CVector3(centre.x * m.m[0][0] + centre.y * m.m[1][0] + centre.z * m.m[2][0] + m.m[3][0],
                  centre.x * m.m[0][1] + centre.y * m.m[1][1] + centre.z * m.m[2][1] + m.m[3][1],
                  centre.x * m.m[0][2] + centre.y * m.m[1][2] + centre.z * m.m[2][2] + m.m[3][2]);
}

CVector3 CBaseObject::GetLOSEnd() const {
  return CBaseObject::GetLOSStart();
}

void CBaseObject::GetTargeterPoint(CVector3& out) const {
  GetCenterUsingMarkers(out);
}

void CBaseObject::GetCenterUsingMarkers(CVector3& out) const {
  out = CVector3(renderMatrix.m[3][0], renderMatrix.m[3][1], renderMatrix.m[3][2]);
}

void CBaseObject::GetMyBoundingBox(CBoundingBox& out) const {
  out.Set(CVector3(-10.0f, -10.0f, -10.0f), CVector3(10.0f, 10.0f, 10.0f));
}

CBoundingBox CBaseObject::GetTileForm() const {
  CBoundingBox local;
  GetMyBoundingBox(local);
  CBoundingBox world;
  WorldBoxOf(local, renderMatrix, world);
  return world;
}

bool CBaseObject::IsHiddenByParent() const {
  return belongsTo ? belongsTo->IsHiddenByParent() : false;
}

void CBaseObject::GenerateNoise(int32_t kind, float strength, bool nearestOnly) {
  GenerateNoise(kind, GetLOSEnd(), strength, nearestOnly);
}

void CBaseObject::RemoveFromManager() {
  DestroyPhysics();
  CObjectManager* manager = gObjectManager;
  if (!manager) return;
  manager->RemoveObjectFromNoticeableList(this);
  manager->GetTerrain().UnregisterObject(this);
  manager->RemoveObjectFromVisibleList(this);
  manager->RemoveObjectFromUsableList(this);
  manager->RemoveObjectFromTargetableList(this);
  manager->RemoveObjectFromUpdateList(this);
  manager->RemoveObjectFromAnimatedList(this);
  manager->RemoveObjectFromTemporaryList(this);
}

bool CBaseObject::SetMountHierarchy(CMountHost* host) {
  // Unmounted first, from the same host too.
  if (mountHierarchy) {
    CMountHost* old = mountHierarchy;
    mountHierarchy = nullptr;
    old->UnmountFromHierarchy(this, -1);
  }
  mountHierarchy = host;
  return true;
}
void CBaseObject::ClearMountHierarchy(CMountHost* host) {
  CMountHost* current = mountHierarchy;
  mountHierarchy = nullptr;
  // A damaged savegame can name the object as its own host: the destructor must not call itself as
  // a host then (it is no longer one).
  if (current && current != host && static_cast<CBaseObject*>(current) != this)
    current->UnmountFromHierarchy(this, -1);
}
