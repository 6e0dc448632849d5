/*
 * Finds the scene object an action names and stores, loads and checks that name. FindTarget
 * searches the scene afresh on each call, and the bounding box, resolve, load and check methods
 * all go through it, so this code holds no object pointer between calls. The virtual AcceptsTarget
 * narrows the search to the kind the action's class needs. The ConflictsWith methods compare the
 * channels and target names of two actions.
 */
#include "cutscene/CutsceneObjectAction.h"

#include <cstring>

#include "core/storage/ChunkSaver.h"
#include "cutscene/Cutscene.h"
#include "math/BoundingBox.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/SceneIterator.h"

namespace {

constexpr int32_t kAllObjects = 2;
constexpr int32_t kSelectedObjects = 1;

}  // namespace

CBaseObject* CCutsceneObjectAction::FindTarget() const {
  if (!gObjectManager) return nullptr;
  CSceneIterator objects(kAllObjects);
  while (CBaseObject* object = objects.Next()) {
    // The kind is tested along with the name, so an object of another kind that bears the same
    // name is passed over and the search goes on.
    if (AcceptsTarget(object) && std::strncmp(object->Name, GetTargetName(), kTargetNameSize) == 0) return object;
  }
  return nullptr;
}

void CCutsceneObjectAction::GetBoundingBox(CBoundingBox& out) const {
  if (const CBaseObject* target = FindTarget()) {
    target->GetGlobalBB(out);
  } else {
    CCutsceneAction::GetBoundingBox(out);
  }
}

bool CCutsceneObjectAction::ResolveTarget() {
  Resolved = FindTarget() ? 1 : 0;
  return Resolved != 0;
}

void CCutsceneObjectAction::SetTargetName(const char* name) {
  char* buffer = TargetNameBuffer();
  // Zeroing all 60 bytes first terminates the copy of at most 59 and leaves no rest of a longer
  // earlier name in the block that Serialize saves. A null name gives an empty one.
  std::memset(buffer, 0, kTargetNameSize);
  if (name) std::memcpy(buffer, name, strnlen(name, kTargetNameSize - 1));
}

const char* CCutsceneObjectAction::Serialize(ChunkSaver& saver) {
  CCutsceneAction::Serialize(saver);
  char* name = TargetNameBuffer();
  saver.SaveItem("AarN", name, kTargetNameSize);
  // The bytes just read may lack a terminator, and the search and the message below need one.
  name[kTargetNameSize - 1] = '\0';
  // A missing target is only reported; the load goes on and the name is kept.
  if (saver.IsReading() && !FindTarget()) {
    CCutscene::AppendError("%s: can't find %s: %s,", GetTypeCaption(), GetTargetKindName(), name);
  }
  return nullptr;
}

const char* CCutsceneObjectAction::SetTargetFromSelection() {
  CSceneIterator selected(kSelectedObjects);
  bool taken = false;
  int seen = 0;
  while (CBaseObject* object = selected.Next()) {
    // The count covers every selected object, accepted or not: for a mesh action, one mesh and one
    // object of another kind are already too many.
    if (++seen == 2) {
      CCutscene::SetError("%s:Too many selected objects", GetTypeCaption());
      return CCutscene::ErrorText;
    }
    if (AcceptsTarget(object)) {
      SetTargetName(object->Name);
      taken = true;
    }
  }
  if (taken) return nullptr;
  CCutscene::SetError("%s: You have to select %s", GetTypeCaption(), GetTargetKindName());
  return CCutscene::ErrorText;
}

const char* CCutsceneObjectAction::CheckTarget() {
  CCutscene::ErrorText[0] = '\0';
  if (FindTarget()) return nullptr;
  CCutscene::SetError("%s:: Unknown %s: %s", GetTypeCaption(), GetTargetKindName(), GetTargetName());
  return CCutscene::ErrorText;
}

bool CCutsceneMeshAction::AcceptsTarget(const CBaseObject* object) const {
  return object && (object->GetType() & TYPE_MESH) != 0;
}

bool CCutsceneMeshAction::ConflictsWith(const CCutsceneAction& other) const {
  // Both bits of 6 must be set before the cast below is valid: a plain object action returns 2,
  // and 2 & 6 is 2, so it leaves here.
  if ((other.GetTargetFlags() & 6) != 6) return false;
  const auto& mesh = static_cast<const CCutsceneMeshAction&>(other);
  // One shared bit is enough: masks 12 and 8 meet in bit 8, while 4 and 8 do not.
  return (mesh.GetChannelMask() & GetChannelMask()) != 0 &&
         std::strncmp(mesh.GetTargetName(), GetTargetName(), kTargetNameSize) == 0;
}

bool CCutsceneCharacterAction::AcceptsTarget(const CBaseObject* object) const {
  return object && (object->GetType() & TYPE_BASE_CHARACTER) != 0;
}

bool CCutsceneFaceAction::ConflictsWith(const CCutsceneAction& other) const {
  if ((other.GetTargetFlags() & 6) != 6) return false;
  const auto& mesh = static_cast<const CCutsceneMeshAction&>(other);
  // The exact mask stands in for a type test before the cast below, so a mesh action that returns
  // 8 has to derive from CCutsceneFaceAction.
  if (mesh.GetChannelMask() != 8) return false;
  const auto& face = static_cast<const CCutsceneFaceAction&>(other);
  return face.ChannelIndex == ChannelIndex &&
         std::strncmp(face.GetTargetName(), GetTargetName(), kTargetNameSize) == 0;
}
