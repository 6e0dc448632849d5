/*
 * Switches the scene's objects into their cutscene state and back. Prepare rebuilds the two shared
 * lists and runs SetObjectsCutsceneState(true) over the targets and bystanders; Finish cleans up
 * the actions and runs it with false. Neither fills targetObjects, which CollectTargetObjects does
 * in a call of its own. The lists hold raw pointers, and the listener takes a destroyed object out
 * of them and out of each registered cutscene. As engine calls may run scripts that delete
 * objects, the loops work on ids, indices or copies and check that an object is still listed
 * before using it again.
 */
#include "cutscene/CutsceneObjects.h"

#include <algorithm>

#include "character/CharacterObject.h"
#include "core/frame/GameFrame.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneAction.h"
#include "cutscene/CutsceneMeshActions.h"
#include "cutscene/CutsceneObjectAction.h"
#include "mesh/MeshObject.h"
#include "physics/PhysicsInst.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectScriptHooks.h"
#include "scene/ObjectTypes.h"
#include "scene/SceneIterator.h"

namespace {

std::vector<CBaseObject*> gCutsceneOnly;
std::vector<CCutsceneBystander> gBystanders;
std::vector<CCutscene*> gLiveCutscenes;

constexpr int32_t kAllObjects = 2;
constexpr int32_t kMeshAndCharacterFlags = 6;

CBaseCharacterObject* AsCharacter(CBaseObject* object) {
  // Null for a null object or one without the character flag, so the result of a lookup can be
  // passed straight in.
  return object && (object->GetType() & TYPE_BASE_CHARACTER) ? dynamic_cast<CBaseCharacterObject*>(object)
                                                             : nullptr;
}

// A destroyed object leaves the lists and the playing cutscene.
class CCutsceneObjectListener final : public CObjectScriptHooks {
 public:
  void OnObjectDestroyed(CBaseObject* object) override {
    RemoveFromCutsceneLists(object);
    for (CCutscene* cutscene : gLiveCutscenes) cutscene->ForgetObject(object);
  }
};

CCutsceneObjectListener gListener;

// The characters of the object manager's list by id, so that a script run by one of them may delete
// others without leaving a dangling pointer behind.
std::vector<int32_t> CharacterIds() {
  std::vector<int32_t> ids;
  if (!gObjectManager) return ids;
  for (CBaseObject* object = gObjectManager->GetCharactersList().GetFirst(); object;) {
    ids.push_back(object->id);
    // The link to the next character sits in the object itself, and an object without links ends
    // the walk.
    CCharacterListLinks* links = object->GetCharacterListLinks();
    object = links ? links->Characters_next : nullptr;
  }
  return ids;
}

CBaseCharacterObject* CharacterById(int32_t id) {
  // Null once the object with this id is gone; the callers then skip it.
  return gObjectManager ? AsCharacter(gObjectManager->FindObjectByID(id)) : nullptr;
}

bool TakesPartAsBystander(CBaseObject* object) {
  const CBaseCharacterObject* character = AsCharacter(object);
  // A character marked by SetInCutscene is a target, not a bystander, and this test fixes the
  // order in SetObjectsCutsceneState. On the way in, the targets are marked before the bystanders
  // are walked; on the way out, the bystanders come first, while the marks still stand. In the
  // other order a target would be treated as a bystander.
  return !(character && character->IsInCutscene()) && !object->TestClass("EnableInCutscene");
}

}  // namespace

std::vector<CBaseObject*>& CutsceneOnlyObjects() {
  return gCutsceneOnly;
}

std::vector<CCutsceneBystander>& CutsceneBystanders() {
  return gBystanders;
}

void CollectCutsceneObjects() {
  // The swap with an empty vector also gives back the storage, which clear need not do.
  std::vector<CBaseObject*>().swap(gCutsceneOnly);
  gBystanders.clear();
  if (!gObjectManager) return;
  CSceneIterator objects(kAllObjects);
  while (CBaseObject* object = objects.Next()) {
    const uint32_t type = object->GetType();
    if (!(type & TYPE_MESH)) continue;
    // The class is tested first, so a character of class "CutsceneOnly" goes into that list alone.
    // A mesh that is neither of that class nor a character goes into neither list.
    if (object->TestClass("CutsceneOnly")) {
      gCutsceneOnly.push_back(object);
    } else if (type & TYPE_BASE_CHARACTER) {
      gBystanders.push_back({object, 0});
    }
  }
}

int32_t DisableCutsceneCharacters() {
  CollectCutsceneObjects();
  // Copied: a disable may run scripts that delete listed objects.
  const std::vector<CBaseObject*> objects = gCutsceneOnly;
  for (CBaseObject* object : objects) {
    // The copied pointer is only compared until it is found in the current list; an object deleted
    // by an earlier step is no longer there and is not touched.
    if (std::find(gCutsceneOnly.begin(), gCutsceneOnly.end(), object) == gCutsceneOnly.end()) continue;
    object->TotalDisable(true, true, true);
    object->Hide(true, true);
  }
  // Counted after the loop, so objects deleted on the way are not included.
  return static_cast<int32_t>(gCutsceneOnly.size());
}

void RemoveFromCutsceneLists(CBaseObject* object) {
  if (!object) return;
  gCutsceneOnly.erase(std::remove(gCutsceneOnly.begin(), gCutsceneOnly.end(), object), gCutsceneOnly.end());
  const auto entry = std::find_if(gBystanders.begin(), gBystanders.end(),
                                  [object](const CCutsceneBystander& b) { return b.character == object; });
  if (entry != gBystanders.end()) gBystanders.erase(entry);
}

void InstallCutsceneObjectListener() {
  // The listener is a static object, so a repeated call just stores the same address again.
  gCutsceneObjectListener = &gListener;
}

bool IsLiveCutscene(const CCutscene* cutscene) {
  return cutscene &&
         std::find(gLiveCutscenes.begin(), gLiveCutscenes.end(), cutscene) != gLiveCutscenes.end();
}

void RegisterLiveCutscene(CCutscene* cutscene, bool live) {
  // Erasing comes first in both cases: registering twice leaves one entry, and removing an unknown
  // cutscene does nothing.
  gLiveCutscenes.erase(std::remove(gLiveCutscenes.begin(), gLiveCutscenes.end(), cutscene),
                       gLiveCutscenes.end());
  if (live) gLiveCutscenes.push_back(cutscene);
}

// ---- the cutscene's side -------------------------------------------------------------------------------

void CCutscene::CollectTargetObjects() {
  targetObjects.clear();
  for (CCutsceneAction* action : actions_) {
    // Plain object actions return 2 and are left out, so their objects keep their game state
    // unless a mesh action names them too.
    if ((action->GetTargetFlags() & kMeshAndCharacterFlags) != kMeshAndCharacterFlags) continue;
    CBaseObject* target = static_cast<CCutsceneObjectAction*>(action)->FindTarget();
    // Several actions may name one object; it is entered once so that its state is switched once.
    if (target && std::find(targetObjects.begin(), targetObjects.end(), target) == targetObjects.end())
      targetObjects.push_back(target);
  }
}

void CCutscene::Prepare() {
  // Set before the state change, because ApplyNormalMimicry passes the address of this time to the
  // mouth animation.
  PlayStartTime = GameFrame().CurrentFrameTime;
  CollectCutsceneObjects();
  SetObjectsCutsceneState(true);
  // The actions are prepared last, when their targets have already been switched; Finish mirrors
  // this and cleans them up before the objects go back.
  for (CCutsceneAction* action : actions_) action->Prepare();
}

void CCutscene::Finish() {
  for (CCutsceneAction* action : actions_) action->Cleanup();
  SetObjectsCutsceneState(false);
  std::vector<CBaseObject*>().swap(gCutsceneOnly);
  // The scene sounds faded out for the end come back with the game.
  RestoreSceneSounds();
}

void CCutscene::ForgetObject(CBaseObject* object) {
  targetObjects.erase(std::remove(targetObjects.begin(), targetObjects.end(), object), targetObjects.end());
  // Otherwise the way back would hand the player character a pointer to a destroyed weapon; with
  // null it gets no stored weapon.
  if (StoredWeapon == object) StoredWeapon = nullptr;
  for (CCutsceneAction* action : actions_) action->ForgetObject(object);
}

void CCutscene::SetObjectsCutsceneState(bool prepare) {
  // The lists are walked by index and read afresh each time: a script that an event runs may delete an
  // object, which then leaves them.
  if (prepare) {
    // This round takes in all characters of the manager's list, targets and bystanders alike,
    // before either group is switched.
    for (int32_t id : CharacterIds())
      if (CBaseCharacterObject* character = CharacterById(id)) character->OnCutsceneBegin();
    for (size_t i = 0; i < targetObjects.size(); ++i) {
      CBaseObject* object = targetObjects[i];
      // Objects of this class are hidden during the game and have to be enabled and shown; the
      // other targets only go into ghost mode.
      if (object->TestClass("CutsceneOnly")) {
        object->TotalDisable(false, true, true);
        object->Hide(false, true);
      } else {
        object->SetPhysicsGhostMode(true, false);
      }
      // If the calls above led to the object's deletion, slot i is past the end or holds another
      // pointer, and the old one must not be used.
      if (i >= targetObjects.size() || targetObjects[i] != object) continue;
      if (CBaseCharacterObject* character = AsCharacter(object)) {
        character->SetInCutscene(true);
        character->ResetProcBodyRotation();
        character->DropCharacter();
        if (HideWeapon && character->IsPlayerCharacter()) {
          // Remembered before the hand is emptied, for the second half of this function to give
          // back.
          StoredWeapon = character->GetCurrentWeapon();
          character->SetCurrentWeapon(nullptr, false);
        }
      }
      if (i >= targetObjects.size() || targetObjects[i] != object) continue;
      if (auto* mesh = dynamic_cast<CMeshObject*>(object)) {
        mesh->ActivateAnimation(nullptr, 0, nullptr, nullptr, 1.0f, 0.0f, -1.0f);
        mesh->UpdateAnimationNow();
        ResetObjectAnimation(mesh);
      }
    }
    for (size_t i = 0; i < gBystanders.size(); ++i) {
      CCutsceneBystander& entry = gBystanders[i];
      CBaseObject* object = entry.character;
      if (!TakesPartAsBystander(object)) continue;
      // An object without a physics instance counts as frozen. For a moving bystander wasFrozen is
      // 0 and TotalDisable gets true as its last argument, here and again at the end; for a frozen
      // one it gets false both times.
      entry.wasFrozen = !object->physicsInst || object->physicsInst->IsFrozen() ? 1 : 0;
      // Worked out before TotalDisable, since a deletion during that call can shift the list under
      // the entry reference.
      const bool physics = entry.wasFrozen == 0;
      if (CBaseCharacterObject* character = AsCharacter(object)) character->RememberLocation();
      object->TotalDisable(true, true, physics);
      if (i < gBystanders.size() && gBystanders[i].character == object) object->Hide(true, true);
    }
    ApplyNormalMimicry(true);
    return;
  }
  for (size_t i = 0; i < gBystanders.size(); ++i) {
    // A copy, not a reference as above, because the entry is read again after TotalDisable, which
    // may have changed the list.
    const CCutsceneBystander entry = gBystanders[i];
    if (!TakesPartAsBystander(entry.character)) continue;
    entry.character->TotalDisable(false, true, entry.wasFrozen == 0);
    if (i < gBystanders.size() && gBystanders[i].character == entry.character)
      entry.character->Hide(false, true);
  }
  for (int32_t id : CharacterIds())
    if (CBaseCharacterObject* character = CharacterById(id)) character->RestoreBlendForCutscene();
  for (size_t i = 0; i < targetObjects.size(); ++i) {
    CBaseObject* object = targetObjects[i];
    if (object->TestClass("CutsceneOnly")) {
      object->TotalDisable(true, true, true);
      object->Hide(true, true);
    } else {
      // The physics instance takes up the place where the cutscene left the object.
      const CVector3 position(object->renderMatrix.m[3][0], object->renderMatrix.m[3][1],
                              object->renderMatrix.m[3][2]);
      const CVector3 rotation = object->GetLocalRotation();
      object->SetPhysicsGhostMode(false, false);
      object->Teleport3(position, rotation, 1);
    }
    // Same check as on the way in: the object may have gone during the calls above.
    if (i >= targetObjects.size() || targetObjects[i] != object) continue;
    if (CBaseCharacterObject* character = AsCharacter(object)) {
      character->SetInCutscene(false);
      if (HideWeapon && character->IsPlayerCharacter()) character->SetCurrentWeapon(StoredWeapon, false);
    }
  }
  ApplyNormalMimicry(false);
}

void CCutscene::ApplyNormalMimicry(bool start) {
  // Start and end have a setting each, so the mimicry can be set up at the start without being
  // taken down here at the end.
  if (!(start ? MimicryOnStart : MimicryOnEnd)) return;
  for (CCutsceneAction* action : actions_) {
    if ((action->GetTargetFlags() & kMeshAndCharacterFlags) != kMeshAndCharacterFlags) continue;
    CBaseCharacterObject* character = AsCharacter(static_cast<CCutsceneObjectAction*>(action)->FindTarget());
    if (!character) continue;
    if (start) {
      character->SetupMimicry(1.0f, 0, true);
      character->ActivateChannelAnimation(0, "Mimicry_normal_mouth", 9, &PlayStartTime, nullptr, 1.0f, 0.0f);
      character->SetupBasePoseInAnimationChannel(0, "Mimicry_normal_pose1", 0);
      character->SetupBasePoseInAnimationChannel(0, "Mimicry_normal_pose2", 1);
    } else {
      character->DestroyMimicryHierarchyChannels();
    }
  }
}
