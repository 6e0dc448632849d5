/*
 * Drives scene objects from a cutscene: plays an animation on a mesh, fades an object, places it
 * at a point or moves it along a path of keys. Begin finds the target by name, and the actions
 * that last keep it in target_ until ForgetObject clears it, so target_ has to be tested again
 * after calls that can delete the object. ResetTarget looks the name up afresh and so also works
 * on an action that never began. The move action measures its path in Begin, then Update turns
 * time into distance and distance into a point and a heading. Editor changes arrive through the
 * property lists, and UpdateProperties then brings the fields back into agreement.
 */
#include "cutscene/CutsceneMeshActions.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "core/data/EnvironmentMaterialManager.h"
#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/StringPool.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneProperties.h"
#include "math/BezierSegment.h"
#include "math/BoundingBox.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"

// One table shared by the animation actions: CheckTarget refills it for its own mesh, so an index
// into it holds only for the mesh checked last. The entries point at the template's slot names and
// are not copies. The extra entry keeps a null at the end even when the table is full.
const char* CutsceneAnimationNames[kCutsceneAnimationNameCount + 1] = {};

namespace {

constexpr float kPi = 3.14159265358979f;

// Null for a null object and for one without the character type bit, so callers can pass the
// result of a lookup straight in.
CBaseCharacterObject* AsCharacter(CBaseObject* object) {
  return object && (object->GetType() & TYPE_BASE_CHARACTER) ? dynamic_cast<CBaseCharacterObject*>(object)
                                                             : nullptr;
}

const CMeshTemplate* MeshTemplateOf(const CBaseObject* object) {
  const auto* mesh = dynamic_cast<const CMeshObject*>(object);
  return mesh ? mesh->GetMeshTemplate() : nullptr;
}

// The fourth row of the render matrix holds the translation. The object must not be null.
CVector3 WorldPosition(const CBaseObject* object) {
  return CVector3(object->renderMatrix.m[3][0], object->renderMatrix.m[3][1], object->renderMatrix.m[3][2]);
}

// Clears the whole field and copies at most size - 1 bytes, so the text is terminated: a field of
// 8 takes "abcdefg" from "abcdefghij". A null name leaves the field empty. The name must not lie
// inside the field, which is wiped first.
void CopyName(char* field, size_t size, const char* name) {
  std::memset(field, 0, size);
  if (name) std::memcpy(field, name, strnlen(name, size - 1));
}

// Relies on sneak, walk and run being neighbours in the mode numbering; a mode put between them
// would count as a gait.
bool IsGait(int32_t mode) {
  return mode >= CCutsceneActionMove::MODE_SNEAK && mode <= CCutsceneActionMove::MODE_RUN;
}

}  // namespace

// Puts the mesh back into its pose without animation. A character's track types and channels are
// cleared first, then the tracks themselves, and the pose is recomputed last so that it shows the
// cleared state. Objects that are not meshes are left alone.
void ResetObjectAnimation(CBaseObject* object) {
  auto* mesh = dynamic_cast<CMeshObject*>(object);
  if (!mesh) return;
  if (CBaseCharacterObject* character = AsCharacter(object)) {
    character->trackType.fill(-1);
    character->ResetChannels();
  }
  // Both tracks lose their animation here.
  mesh->ResetAnimationState();
  if (gObjectManager) gObjectManager->RemoveObjectFromAnimatedList(object);
  mesh->UpdateAnimationNow();
}

// ---- animation ---------------------------------------------------------------------------------------

CCutsceneActionAnimation::CCutsceneActionAnimation() {
  SetLength(1.0f);
}

CPropertyList* CCutsceneActionAnimation::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionAnimation);
}

CMeshObject* CCutsceneActionAnimation::LookUp() const {
  return dynamic_cast<CMeshObject*>(FindTarget());
}

// Without a mesh to ask, the action's own length stands in, so the stored value stays usable while
// the target is missing.
float CCutsceneActionAnimation::TakeAnimationLength() const {
  const CMeshObject* mesh = LookUp();
  return mesh ? mesh->GetAnimationTime(animationName_) : length_;
}

// The factor by which the chosen part is stretched to fill the action. With a 4 s animation played
// from 0.25 to 0.75 the part is 2 s, and an action of 3 s gives 1.5. A loop keeps its natural
// speed, and an empty part gives 1 instead of a division by zero.
float CCutsceneActionAnimation::GetTimeScale() const {
  if (Loop) return 1.0f;
  const float part = (AnimationEnd - AnimationBegin) * animationLength_;
  return part != 0.0f ? length_ / part : 1.0f;
}

const char* CCutsceneActionAnimation::GetDescription() const {
  int n = std::snprintf(description_, sizeof description_, "Anim [%s]@ %s", animationName_, targetName_);
  const float part = animationLength_ * (AnimationEnd - AnimationBegin);
  // snprintf returns the length the full text would have had, so n is checked against the buffer
  // before it serves as an offset into it.
  if (!Loop && animationLength_ > 0.0f && part != 0.0f && n > 0 &&
      n < static_cast<int>(sizeof description_)) {
    // In double and limited: a short animation stretched over a long action is a large share.
    const double share = static_cast<double>(length_) * 100.0 / static_cast<double>(part);
    // The same stretch as in GetTimeScale, as a percentage: 3 s over a part of 2 s shows "(150%)".
    // The limit comes before the cast, because converting a double too large for an int is
    // undefined.
    const int percent = std::isfinite(share) ? static_cast<int>(std::clamp(share, -1e9, 1e9)) : 0;
    if (percent != 100)
      std::snprintf(description_ + n, sizeof description_ - static_cast<size_t>(n), " (%d%%)", percent);
  }
  return description_;
}

// The first slot with exactly this name, case included, or -1 when there is none. A null object or
// one that is no mesh also gives -1, which lets ResolveTarget pass its lookup in unchecked.
int32_t CCutsceneActionAnimation::FindAnimationIndex(const CBaseObject* object) const {
  const CMeshTemplate* tmpl = MeshTemplateOf(object);
  if (!tmpl) return -1;
  for (int32_t slot = 0; slot < CMeshTemplate::kMaxAnimationSlots; ++slot) {
    const char* name = tmpl->GetAnimationSlotName(slot);
    if (name && std::strcmp(name, animationName_) == 0) return slot;
  }
  return -1;
}

const char* CCutsceneActionAnimation::GetObjectAnimationName(const CBaseObject* object, int32_t slot) {
  const CMeshTemplate* tmpl = MeshTemplateOf(object);
  return tmpl && slot >= 0 ? tmpl->GetAnimationSlotName(slot) : nullptr;
}

bool CCutsceneActionAnimation::ResolveTarget() {
  Resolved = FindAnimationIndex(LookUp()) >= 0 ? 1 : 0;
  return Resolved != 0;
}

void CCutsceneActionAnimation::SetAnimationName(const char* name) {
  CopyName(animationName_, sizeof animationName_, name);
  // The length belongs to the animation and must be taken again after the name changes;
  // GetTimeScale would otherwise stretch by the old one.
  animationLength_ = TakeAnimationLength();
  CCutscene::RestartNeeded = 1;
}

// Starts the animation dated to the action's start, also when the action is already over, since
// the flag is ignored. started_ is set only at the end, so it stays 0 when the target is missing
// or vanishes during activation.
void CCutsceneActionAnimation::Begin(bool) {
  started_ = 0;
  target_ = LookUp();
  if (!target_) return;
  const float scale = GetTimeScale();
  const CGameTime start = CutsceneTimeToGameTime(startTime_, length_);
  int32_t flags = CBaseCharacterObject::ACTANIM_RESTART | CBaseCharacterObject::ACTANIM_IMMEDIATE;
  if (Loop) flags |= CBaseCharacterObject::ACTANIM_LOOP;
  // Without blending the flag for no interpolation is set, though BlendTime is still passed along.
  if (!BlendWithPrevious) flags |= CBaseCharacterObject::ACTANIM_NOINTERP;
  target_->ActivateAnimation(animationName_, flags, nullptr, &start, scale, AnimationBegin, BlendTime);
  // The animation may have run a script that deleted the object.
  if (!target_) return;
  // Brings the pose up to date at once instead of leaving the mesh in its former one until its
  // next update.
  target_->UpdateAnimationNow();
  started_ = 1;
}

// The animation itself is not touched: the mesh keeps what it is playing until ResetTarget or
// another action changes it.
void CCutsceneActionAnimation::Finish() {
  if (target_) started_ = 0;
}

void CCutsceneActionAnimation::ResetTarget() {
  if (CMeshObject* mesh = LookUp()) ResetObjectAnimation(mesh);
}

// Drops the pointer if it is this object, so that later calls don't reach a deleted one. Other
// objects change nothing.
void CCutsceneActionAnimation::ForgetObject(CBaseObject* object) {
  if (target_ == object) {
    target_ = nullptr;
    started_ = 0;
  }
}

// The animation's length is not in the file, so it is taken from the mesh once the name is known.
void CCutsceneActionAnimation::OnLoaded() {
  animationLength_ = TakeAnimationLength();
  CCutscene::RestartNeeded = 1;
}

void CCutsceneActionAnimation::UpdateProperties() {
  const CMeshObject* mesh = LookUp();
  const char* chosen = AnimationIndex >= 0 && AnimationIndex < kCutsceneAnimationNameCount
                           ? CutsceneAnimationNames[AnimationIndex]
                           : nullptr;
  // Compares the name picked in the list with the current one, so an edit of some other property
  // doesn't count as a new animation.
  if (mesh && chosen && std::strcmp(chosen, animationName_) != 0) {
    CopyName(animationName_, sizeof animationName_, chosen);
    animationLength_ = TakeAnimationLength();
    CCutscene::RestartNeeded = 1;
    AnimationBegin = 0.0f;
    AnimationEnd = 1.0f;
    // With the part back at the whole animation, taking its length makes the time scale 1: the new
    // animation starts out at natural speed.
    if (!Loop) length_ = animationLength_ > 0.0f ? animationLength_ : 0.0f;
  } else {
    // Written as a negated test so that a length that is no number also becomes 0.
    if (!(length_ > 0.0f)) length_ = 0.0f;
    AnimationBegin = 0.0f;
    AnimationEnd = 1.0f;
  }
  CCutsceneMeshAction::UpdateProperties();
}

// Also prepares the editor's list: it fills the shared name table from the mesh, sorts it and
// points AnimationIndex at the current name. Returns null when the name is found, otherwise the
// shared error text, which the next error overwrites.
const char* CCutsceneActionAnimation::CheckTarget() {
  CCutscene::ErrorText[0] = '\0';
  const CMeshObject* mesh = LookUp();
  if (!mesh) {
    CCutscene::SetError("%s:: Unknown %s: %s", GetTypeCaption(), "Mesh", targetName_);
    return CCutscene::ErrorText;
  }
  // Slots without a name are skipped, so a position in the table is not a slot number. Names past
  // the table's capacity are left out.
  int count = 0;
  for (int32_t slot = 0; slot < CMeshTemplate::kMaxAnimationSlots && count < kCutsceneAnimationNameCount;
       ++slot) {
    const char* name = GetObjectAnimationName(mesh, slot);
    if (name && *name) CutsceneAnimationNames[count++] = name;
  }
  // Removes the names of the mesh checked before; the list ends at the first null.
  std::fill(CutsceneAnimationNames + count, std::end(CutsceneAnimationNames), nullptr);
  // The order ignores case for reading, but the search below is exact, as in FindAnimationIndex.
  std::sort(CutsceneAnimationNames, CutsceneAnimationNames + count,
            [](const char* a, const char* b) { return strcasecmp(a, b) < 0; });
  if (count == 0) {
    CCutscene::SetError("%s:: Mesh %s doesn't have animations", GetTypeCaption(), targetName_);
    return CCutscene::ErrorText;
  }
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(CutsceneAnimationNames[i], animationName_) == 0) {
      AnimationIndex = i;
      return nullptr;
    }
  }
  // The name not found is kept in the action and only the index falls back to the first entry.
  AnimationIndex = 0;
  CCutscene::SetError("%s: Mesh %s doesn't have %s animation", GetTypeCaption(), targetName_, animationName_);
  return CCutscene::ErrorText;
}

// Takes the selected object and the animation in its first used slot. An action that doesn't loop
// also takes that animation's length, so it plays at natural speed.
const char* CCutsceneActionAnimation::SetTargetFromSelection() {
  if (const char* error = CCutsceneMeshAction::SetTargetFromSelection()) return error;
  const CMeshObject* mesh = LookUp();
  const CMeshTemplate* tmpl = MeshTemplateOf(mesh);
  int32_t slot = 0;
  while (tmpl && slot < CMeshTemplate::kMaxAnimationSlots && !tmpl->HasAnimationSlot(slot)) ++slot;
  // Both ways to fail end here: no mesh template at all, and a search that ran past the last slot.
  if (!tmpl || slot >= CMeshTemplate::kMaxAnimationSlots) {
    CCutscene::SetError("%s: %s doesn't have animations", GetTypeCaption(), targetName_);
    return CCutscene::ErrorText;
  }
  AnimationIndex = slot;
  CopyName(animationName_, sizeof animationName_, tmpl->GetAnimationSlotName(slot));
  animationLength_ = TakeAnimationLength();
  if (!Loop && animationLength_ > 0.0f) length_ = animationLength_;
  return nullptr;
}

const char* CCutsceneActionAnimation::Serialize(ChunkSaver& saver) {
  CCutsceneMeshAction::Serialize(saver);
  saver.SaveItem("ALop", Loop);
  saver.SaveItem("AAbl", BlendWithPrevious);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "AAbt", BlendTime);
  saver.SaveItem("Aanm", animationName_, kNameSize);
  // The item is read as raw bytes, and a damaged one may fill the field without a terminator.
  animationName_[kNameSize - 1] = '\0';
  SaveCutsceneNumbers(saver, GetTypeCaption(), "AAbg", AnimationBegin);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "AAed", AnimationEnd);
  // A mesh that lacks the animation only adds a message; loading goes on and still returns null.
  // Nothing is reported here when the mesh itself is missing.
  if (saver.IsReading()) {
    if (const CMeshObject* mesh = LookUp()) {
      AnimationIndex = FindAnimationIndex(mesh);
      if (AnimationIndex < 0)
        CCutscene::AppendError("Animation: Mesh %s doesn't have animation %s,", targetName_, animationName_);
    }
  }
  return nullptr;
}

// ---- blend -------------------------------------------------------------------------------------------

CCutsceneActionBlend::CCutsceneActionBlend() {
  SetLength(1.0f);
}

CPropertyList* CCutsceneActionBlend::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionBlend);
}

void CCutsceneActionBlend::UpdateProperties() {
  BeginAlpha = std::clamp(BeginAlpha, 0.0f, 1.0f);
  EndAlpha = std::clamp(EndAlpha, 0.0f, 1.0f);
  CCutsceneObjectAction::UpdateProperties();
}

const char* CCutsceneActionBlend::GetDescription() const {
  std::snprintf(description_, sizeof description_, "BLEND [%.2f -> %.2f]@ %s",
                static_cast<double>(BeginAlpha), static_cast<double>(EndAlpha), targetName_);
  return description_;
}

void CCutsceneActionBlend::Begin(bool) {
  target_ = FindTarget();
  // BlendObject takes how far the object is faded out, the reverse of alpha: a BeginAlpha of 0.25
  // is passed as 0.75.
  if (target_) target_->BlendObject(0.0f, 1.0f - BeginAlpha, 0);
}

void CCutsceneActionBlend::Update(float time) {
  if (!target_) return;
  // An action without length would divide by zero below, so it goes straight to its end value.
  if (length_ == 0.0f) {
    Finish();
    return;
  }
  // The share of the action that has passed. Starting at 2 s with a length of 4 s, time 3 gives
  // 0.25; from alpha 1 to 0 that is an alpha of 0.75, passed on as 0.25.
  const float f = (time - startTime_) / length_;
  target_->BlendObject(0.0f, 1.0f - ((1.0f - f) * BeginAlpha + f * EndAlpha), 0);
}

// Sets the end value exactly, as the last Update may have fallen short of the action's end.
void CCutsceneActionBlend::Finish() {
  if (target_) target_->BlendObject(0.0f, 1.0f - EndAlpha, 0);
}

// Makes the object fully opaque again, whatever alpha it had before the action.
void CCutsceneActionBlend::ResetTarget() {
  if (CBaseObject* object = FindTarget()) object->BlendObject(0.0f, 0.0f, 0);
}

void CCutsceneActionBlend::ForgetObject(CBaseObject* object) {
  if (target_ == object) target_ = nullptr;
}

const char* CCutsceneActionBlend::Serialize(ChunkSaver& saver) {
  CCutsceneObjectAction::Serialize(saver);
  SetFixedLength(length_);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "BLEb", BeginAlpha);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "BLEe", EndAlpha);
  if (saver.IsReading()) {
    // A damaged file cannot make an opacity outside 0..1 (or no number at all).
    BeginAlpha = std::isfinite(BeginAlpha) ? std::clamp(BeginAlpha, 0.0f, 1.0f) : 1.0f;
    // The test for a finite number comes before the clamp, because clamp lets a value that is no
    // number through. Such a start becomes opaque and such an end invisible.
    EndAlpha = std::isfinite(EndAlpha) ? std::clamp(EndAlpha, 0.0f, 1.0f) : 0.0f;
  }
  return nullptr;
}

// ---- teleport ----------------------------------------------------------------------------------------

CPropertyList* CCutsceneActionTeleport::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionTeleport);
}

// A teleport happens at one moment, so a length given to it by an edit is taken back to 0.
void CCutsceneActionTeleport::UpdateProperties() {
  if (length_ != 0.0f) SetFixedLength(0.0f);
  CCutsceneMeshAction::UpdateProperties();
}

void CCutsceneActionTeleport::GetBoundingBox(CBoundingBox& out) const {
  const CVector3 reach(5.0f, 5.0f, 5.0f);
  out = CBoundingBox(Position - reach, Position + reach);
}

const char* CCutsceneActionTeleport::GetDescription() const {
  std::snprintf(description_, sizeof description_, "TELEPORT@ %s", targetName_);
  return description_;
}

// Runs even when the action is already over, so a cutscene entered later still has the object in
// its place. The first three rotation values are the angles; the fourth is saved but not used
// here.
void CCutsceneActionTeleport::Begin(bool) {
  if (CBaseObject* target = FindTarget())
    target->Teleport3(Position, CVector3(Rotation[0], Rotation[1], Rotation[2]), 1);
}

const char* CCutsceneActionTeleport::Serialize(ChunkSaver& saver) {
  CCutsceneMeshAction::Serialize(saver);
  SetFixedLength(length_);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "TPps", Position);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "TPrt", Rotation);
  return nullptr;
}

// Starts from where the selected object stands now, so running the action unchanged leaves it
// about there.
const char* CCutsceneActionTeleport::SetTargetFromSelection() {
  if (const char* error = CCutsceneMeshAction::SetTargetFromSelection()) return error;
  if (const CBaseObject* target = FindTarget()) {
    Position = WorldPosition(target);
    const CVector3 angles = target->GetLocalRotation();
    Rotation[0] = angles.x;
    Rotation[1] = angles.y;
    Rotation[2] = angles.z;
    Rotation[3] = 1.0f;
  }
  return nullptr;
}

// ---- move --------------------------------------------------------------------------------------------

CCutsceneActionMove::CCutsceneActionMove() {
  SetLength(1.0f);
  // Two keys are the least that make a segment, and SetTargetFromSelection writes to both of them.
  keys_.resize(2);
  const char* first = CCutscene::MaterialNames[0];
  CopyName(floorMaterialName_, sizeof floorMaterialName_, first ? first : "");
}

CPropertyList* CCutsceneActionMove::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionMove);
}

// Mode is read from the file without a check, so a number outside the table gives an empty name
// instead of reading past it.
const char* CCutsceneActionMove::ModeName(int32_t mode) {
  static constexpr const char* kNames[] = {"Custom", "Sneak", "Walk", "Run", "AutoVelocity"};
  return mode >= 0 && mode <= MODE_AUTO_VELOCITY ? kNames[mode] : "";
}

// A gait plays an animation besides moving the object and so claims a second bit: 3 is 1 | 2.
uint32_t CCutsceneActionMove::GetChannelMask() const {
  return IsGait(Mode) ? 3u : 1u;
}

const char* CCutsceneActionMove::GetDescription() const {
  std::snprintf(description_, sizeof description_, "Move [%s]@ %s", ModeName(Mode), targetName_);
  return description_;
}

// Covers the key positions only. Control points set by ComputeControlPoints lie between
// neighbouring keys, so those curves stay inside this box.
void CCutsceneActionMove::GetBoundingBox(CBoundingBox& out) const {
  out = CBoundingBox();
  for (const CMoveKey& key : keys_) out.Expand(key.position);
}

void CCutsceneActionMove::SetEditMode(uint8_t mode) {
  editState_ = mode;
  // Changing the mode also drops the selection: GetSelectedKey and DeleteSelectedKeys go by
  // flags[1].
  for (CMoveKey& key : keys_) key.flags[1] = key.flags[3] = 0;
}

// The forward speed from the character's template, or 0 when the target is missing, is no
// character or the mode is no gait.
float CCutsceneActionMove::GetGaitSpeed(int32_t mode) const {
  const CBaseCharacterObject* character = AsCharacter(FindTarget());
  const CBaseCharacterTemplate* tmpl = character ? character->GetCharacterTemplate() : nullptr;
  if (!tmpl) return 0.0f;
  switch (mode) {
    case MODE_SNEAK:
      return tmpl->Sneak_F_speed;
    case MODE_WALK:
      return tmpl->Walk_F_speed;
    case MODE_RUN:
      return tmpl->Run_F_speed;
    default:
      return 0.0f;
  }
}

float CCutsceneActionMove::GetGaitTurnSpeed(int32_t mode) const {
  const CBaseCharacterObject* character = AsCharacter(FindTarget());
  const CBaseCharacterTemplate* tmpl = character ? character->GetCharacterTemplate() : nullptr;
  if (!tmpl) return 0.0f;
  switch (mode) {
    case MODE_SNEAK:
    case MODE_WALK:
      return tmpl->Turn_speed;
    case MODE_RUN:
      return tmpl->Run_turn_speed;
    default:
      return 0.0f;
  }
}

// Replaces the speeds by those of the character for a gait; other modes keep what was entered. A
// gait on a target that is no character turns into the custom mode and keeps its velocity. With
// onlyWhenDifferent a value within 1e-6 of the template's is left as it is.
void CCutsceneActionMove::TakeGaitValues(CBaseObject* target, bool onlyWhenDifferent) {
  if (!target || !IsGait(Mode)) return;
  if (!AsCharacter(target)) {
    Mode = MODE_CUSTOM;
    return;
  }
  const float speed = GetGaitSpeed(Mode);
  const float turn = GetGaitTurnSpeed(Mode);
  if (!onlyWhenDifferent || std::fabs(speed - Velocity) > 1e-6f) Velocity = speed;
  if (!onlyWhenDifferent || std::fabs(turn - TurnSpeed) > 1e-6f) TurnSpeed = turn;
}

int32_t CCutsceneActionMove::FindFloorMaterial() const {
  return gMaterialManager && floorMaterialName_[0] ? gMaterialManager->FindMaterial(floorMaterialName_) : -1;
}

// The character gets 255 where no material is found, while FloorMaterial keeps -1 for the same
// case.
int32_t CCutsceneActionMove::GroundMaterial() const {
  const int32_t index = FindFloorMaterial();
  return index >= 0 ? index : 255;
}

void CCutsceneActionMove::SetFloorMaterialName(const char* name) {
  CopyName(floorMaterialName_, sizeof floorMaterialName_, name);
}

// The file holds the material's name, not its index, so the index is looked up here.
// UpdateProperties goes the other way, since an edit changes the index.
void CCutsceneActionMove::OnLoaded() {
  TakeGaitValues(FindTarget(), false);
  FloorMaterial = FindFloorMaterial();
}

void CCutsceneActionMove::UpdateProperties() {
  TakeGaitValues(FindTarget(), true);
  if (AccelerateTime < 0.0f) AccelerateTime = 0.0f;
  if (DecelerateTime < 0.0f) DecelerateTime = 0.0f;
  const char* name = gMaterialManager ? gMaterialManager->_GetMaterialName(FloorMaterial) : nullptr;
  CopyName(floorMaterialName_, sizeof floorMaterialName_, name ? name : "");
  CCutsceneMeshAction::UpdateProperties();
}

const char* CCutsceneActionMove::CheckTarget() {
  CCutscene::ErrorText[0] = '\0';
  if (FindTarget()) {
    OnLoaded();
    return nullptr;
  }
  CCutscene::SetError("%s:: Unknown %s: %s", GetTypeCaption(), "Mesh", targetName_);
  return CCutscene::ErrorText;
}

// Lays a first path from where the object stands to 200 units along x, so that there is a length
// to move over. The control points are computed after both keys have their positions.
const char* CCutsceneActionMove::SetTargetFromSelection() {
  if (const char* error = CCutsceneMeshAction::SetTargetFromSelection()) return error;
  if (const CBaseObject* target = FindTarget()) {
    keys_[0].position = WorldPosition(target);
    keys_[1].position = keys_[0].position + CVector3(200.0f, 0.0f, 0.0f);
  }
  ComputeControlPoints(0, -1);
  return nullptr;
}

void CCutsceneActionMove::ForgetObject(CBaseObject* object) {
  if (target_ == object) target_ = nullptr;
}

// Only a gait started an animation on the character, so other modes have none to clear. The
// object's position is not restored.
void CCutsceneActionMove::ResetTarget() {
  CBaseObject* target = FindTarget();
  if (AsCharacter(target) && IsGait(Mode)) ResetObjectAnimation(target);
}

// The path.

void CCutsceneActionMove::ComputeControlPoints(size_t first, int32_t count) {
  // A count below 1 means up to the last key. Each control point lies a quarter of the way to the
  // neighbour: for keys at x 0 and 100 the first one's controlAfter is 25 and the second one's
  // controlBefore 75. The outer sides of the end keys have no neighbour and take the key's own
  // position.
  const size_t end = count < 1 ? keys_.size() : std::min(keys_.size(), first + static_cast<size_t>(count));
  for (size_t i = first; i < end; ++i) {
    const CVector3& p = keys_[i].position;
    keys_[i].controlBefore = i == 0 ? p : p * 0.75f + keys_[i - 1].position * 0.25f;
    keys_[i].controlAfter = i + 1 >= keys_.size() ? p : p * 0.75f + keys_[i + 1].position * 0.25f;
  }
}

// The place decides the new key's position: halfway between two neighbours, or beyond the end by
// the last step, so keys at 100 and 150 give 200. With a single key before it the new one lies on
// top of that. An index past the end appends.
void CCutsceneActionMove::InsertKey(size_t index) {
  index = std::min(index, keys_.size());
  CMoveKey key;
  const bool followed = index < keys_.size();
  if (followed && index > 0) {
    key.position = (keys_[index - 1].position + keys_[index].position) * 0.5f;
  } else if (followed) {
    key.position = keys_[0].position;  // a new first key: nothing before it to step from
  } else if (index >= 2) {
    key.position = keys_[index - 1].position * 2.0f - keys_[index - 2].position;
  } else if (index == 1) {
    key.position = keys_[0].position;
  }
  keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(index), key);
  // Only the new key gets fresh control points. Its neighbours keep theirs, which may have been
  // shaped or loaded, though they were laid out before this key came in.
  ComputeControlPoints(index, 1);
}

// The kind of segment is taken from the key that ends it, so the first key's interpolation has no
// effect. For a curve at u = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8.
CVector3 CCutsceneActionMove::EvaluateSegment(const CMoveKey& a, float u, const CMoveKey& b) const {
  if (b.interpolation == CMoveKey::kStraight) return a.position * (1.0f - u) + b.position * u;
  if (b.interpolation == CMoveKey::kBezier) {
    const float v = 1.0f - u;
    return a.position * (v * v * v) + a.controlAfter * (3.0f * u * v * v) +
           b.controlBefore * (3.0f * u * u * v) + b.position * (u * u * u);
  }
  return CVector3(0.0f, 0.0f, 0.0f);
}

// Each key stores the length of the segment leading to it, the first one 0. GetPointAtDistance and
// MoveTargetTo read these values, so this must run again after the keys change and before the
// object is moved; Begin does so.
float CCutsceneActionMove::ComputePathLength() {
  pathLength_ = 0.0f;
  if (keys_.empty()) return 0.0f;
  keys_[0].segmentLength = 0.0f;
  for (size_t i = 1; i < keys_.size(); ++i) {
    CMoveKey& key = keys_[i];
    const CMoveKey& before = keys_[i - 1];
    if (key.interpolation == CMoveKey::kBezier) {
      const CVector3 &p0 = before.position, &p1 = before.controlAfter, &p2 = key.controlBefore,
                     &p3 = key.position;
      key.segmentLength = EvaluateBezierSegment(p0, p1, p2, p3, 0.0f, 1.0f);
      // Equal steps of the curve's parameter don't cover equal distances. The lengths of the three
      // thirds let GetPointAtDistance correct for that and keep the speed nearly even.
      key.subLengths[0] = EvaluateBezierSegment(p0, p1, p2, p3, 0.0f, 1.0f / 3.0f);
      key.subLengths[1] = EvaluateBezierSegment(p0, p1, p2, p3, 1.0f / 3.0f, 2.0f / 3.0f);
      key.subLengths[2] = EvaluateBezierSegment(p0, p1, p2, p3, 2.0f / 3.0f, 1.0f);
    } else {
      key.segmentLength = (key.position - before.position).length();
    }
    pathLength_ += key.segmentLength;
  }
  return pathLength_;
}

CVector3 CCutsceneActionMove::GetPointAtDistance(float s) const {
  if (keys_.empty()) return CVector3(0.0f, 0.0f, 0.0f);
  if (keys_.size() == 1) return keys_[0].position;
  float before = 0.0f;
  size_t i = 1;
  // Finds the segment holding the distance. With segments of 100 and 50, s = 120 passes the first,
  // leaving 20 in the second; if straight, that is u = 0.4.
  for (; i < keys_.size(); ++i) {
    if (before + keys_[i].segmentLength >= s) break;
    before += keys_[i].segmentLength;
  }
  // Beyond the path: the end of the last segment.
  if (i >= keys_.size()) return keys_.back().position;
  const CMoveKey& key = keys_[i];
  const float d = s - before;
  // A segment or third of length 0 has no parameter for the distance: its end is taken.
  float u = 1.0f;
  if (key.interpolation == CMoveKey::kBezier) {
    const float l1 = key.subLengths[0], l2 = key.subLengths[1], l3 = key.subLengths[2];
    if (d < l1) {
      u = d * (1.0f / 3.0f) / l1;
    } else if (d < l1 + l2) {
      // Takes the distance as even within each third. With thirds of 10, 20 and 30, a distance of
      // 20 lies 10 into the second one: u = 1/3 + 1/6 = 0.5.
      u = 1.0f / 3.0f + (d - l1) * (1.0f / 3.0f) / l2;
    } else if (l3 > 0.0f) {
      u = 2.0f / 3.0f + (d - l1 - l2) * (1.0f / 3.0f) / l3;
    }
  } else if (key.segmentLength > 0.0f) {
    u = d / key.segmentLength;
  }
  // The limit makes a negative distance give the path's start, and catches thirds whose lengths
  // don't add up exactly to the segment's.
  return EvaluateSegment(keys_[i - 1], std::clamp(u, 0.0f, 1.0f), key);
}

// Distance covered at cutscene time t when speed rises evenly, holds at Velocity and falls evenly.
// For Velocity 100, length 10 and 2 s at either end, 1 s in gives 25, 5 s gives 400 and 9 s gives
// 775, on the way to 800. From the start to the end of the action, a ramp time of 0 never reaches
// its division.
float CCutsceneActionMove::DistanceAt(float t) const {
  const float c = t - startTime_;
  const float L = length_, a = AccelerateTime, b = DecelerateTime, v = Velocity;
  if (c < a) return v * c * c / (2.0f * a);
  if (L - c < b) return v * (L - (a + b) / 2.0f - (L - c) * (L - c) / (2.0f * b));
  return v * (c - a / 2.0f);
}

void CCutsceneActionMove::MoveTargetTo(float s, float dt) {
  if (!target_) return;
  // Velocity and length are set apart from the path and may ask for more than it holds; the object
  // then waits at its end.
  s = std::min(s, pathLength_);
  // The heading aims at a point a fifteenth of a second ahead at full speed, 10 units for a
  // Velocity of 150. This also rounds off the turn at a corner.
  const float look = Velocity / 15.0f;
  const CVector3 p = GetPointAtDistance(s);
  CVector3 rotation = target_->GetLocalRotation();
  // Past the end the direction of the path's end is continued (the point behind mirrored).
  const CVector3 aim = s + look <= pathLength_ ? GetPointAtDistance(s + look)
                                               : p * 2.0f - GetPointAtDistance(std::max(s - look, 0.0f));
  const CVector3 way = aim - p;
  const float distance = way.length();
  // Two points that coincide have no direction; the object then keeps its rotation and only its
  // position is set.
  if (RotateObject && distance > 1e-6f) {
    const CVector3 d = way / distance;
    // Degrees about y, with 0 along +z and 90 along +x, hence x before z in atan2.
    const float heading = std::atan2(d.x, d.z) * 180.0f / kPi;
    float y = rotation.y;
    // A z angle of 180 describes the same rotation flipped.
    if (std::floor(rotation.z + 0.5f) == 180.0f) y = 180.0f - y;
    // Brings the angle into the range above -180 up to 180, as fmod keeps the sign of its
    // argument.
    y = std::fmod(y, 360.0f);
    if (y < 0.0f) y += 360.0f;
    if (y > 180.0f) y -= 360.0f;
    // The shorter way round: heading 170 from y = -170 differs by 340, which becomes -20, so the
    // object turns 20 degrees through 180 and not 340 back.
    float delta = std::fmod(heading - y, 360.0f);
    if (delta < 0.0f) delta += 360.0f;
    if (delta > 180.0f) delta -= 360.0f;
    float yaw = heading;
    // A negative TurnSpeed means turning at once. So does a dt of 0, which Begin and Finish pass
    // to face along the path without delay.
    if (TurnSpeed >= 0.0f && dt > 0.0f) {
      // The turn slows as the heading gets near, but not below 0.3 of the speed, so that it does
      // arrive. With TurnSpeed 180, 90 degrees left turn at 90 per second and 20 degrees at 54.
      // The step is limited to what is left and can't overshoot.
      const float rate = TurnSpeed * std::max(std::fabs(delta) / 180.0f, 0.3f);
      const float step = std::min(rate * dt, std::fabs(delta));
      yaw = delta < 0.0f ? y - step : y + step;
    }
    // The angles about x and z are set to 0: an object turned by the path is kept upright.
    rotation = CVector3(0.0f, yaw, 0.0f);
  }
  target_->Teleport3(p, rotation, 1);
}

// Either starts the gait's loop at the action's start or, when finishing, changes to type 0 at the
// action's end, where mode is ignored. Does nothing to a target that is no character.
void CCutsceneActionMove::StartMovementAnimation(int32_t mode, bool finishing) {
  CBaseCharacterObject* character = AsCharacter(target_);
  if (!character) return;
  constexpr int32_t kFlags = CBaseCharacterObject::ACTANIM_LOOP | CBaseCharacterObject::ACTANIM_SOUND;
  if (finishing) {
    character->ActivateAnimationByUniidIfDiff(
        3, 0, kFlags, EventNone, -1, -1, -1, CutsceneTimeToGameTime(startTime_ + length_, 0.0f), 1.0f, -1.0f);
  } else {
    const int32_t type = mode == MODE_SNEAK ? 76 : mode == MODE_WALK ? 2 : mode == MODE_RUN ? 10 : 0;
    character->ActivateAnimationByUniidIfDiff(3, type, kFlags, EventNone, -1, -1, -1,
                                              CutsceneTimeToGameTime(startTime_, length_), 1.0f, BlendTime);
    // target_ is tested again rather than character, because activating an animation can delete
    // the object and a local pointer would not notice.
    if (target_) target_->UpdateAnimationNow();
  }
  // The upper body takes up the gait's (or the stand's) whole-body animation.
  if (CBaseCharacterObject* still = AsCharacter(target_)) still->SyncAnimationTracks();
}

void CCutsceneActionMove::Begin(bool) {
  target_ = FindTarget();
  if (!target_) return;
  // The measuring comes first: the automatic velocity and the first placement both read its
  // result.
  ComputePathLength();
  // The speed that covers the path in the action's time: 300 units in 6 s give 50. It is written
  // to Velocity, so the entered value is replaced.
  if (Mode == MODE_AUTO_VELOCITY) Velocity = length_ > 0.0f ? pathLength_ / length_ : 0.0f;
  MoveTargetTo(0.0f, 0.0f);
  if (CBaseCharacterObject* character = AsCharacter(target_)) {
    if (IsGait(Mode)) StartMovementAnimation(Mode, false);
    // character may be gone after the animation has started; target_ tells whether it can still be
    // used.
    if (target_) character->SetGroundMaterial(GroundMaterial());
  }
}

void CCutsceneActionMove::Update(float time) {
  // The turn needs the time since the cutscene's previous step, while the position comes from the
  // absolute time and gathers no error.
  if (target_) MoveTargetTo(DistanceAt(time), time - CCutscene::LastTime);
}

void CCutsceneActionMove::Finish() {
  if (!target_) return;
  // The distance DistanceAt gives at the action's very end, 800 in its example, so a late last
  // frame doesn't leave the object short. MoveTargetTo limits it to the path.
  MoveTargetTo(Velocity * (length_ - (AccelerateTime + DecelerateTime) / 2.0f), 0.0f);
  // This goes for characters in the other modes too, not only after a gait.
  if (AsCharacter(target_)) StartMovementAnimation(Mode, true);
}

// Editing.

void CCutsceneActionMove::SelectAllKeys(bool flag) {
  for (CMoveKey& key : keys_) key.flags[1] = key.flags[3] = flag ? 1 : 0;
}

// The index of the selected key, but -1 when none or more than one is selected. Inserting and
// changing the interpolation work on exactly one key.
int32_t CCutsceneActionMove::GetSelectedKey() const {
  int32_t found = -1;
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (!keys_[i].flags[1]) continue;
    if (found >= 0) return -1;
    found = static_cast<int32_t>(i);
  }
  return found;
}

bool CCutsceneActionMove::DeleteSelectedKeys() {
  // A path of two keys is not shortened further, as it is the least that has a segment.
  if (keys_.size() < 3) return false;
  const size_t before = keys_.size();
  keys_.erase(
      std::remove_if(keys_.begin(), keys_.end(), [](const CMoveKey& key) { return key.flags[1] != 0; }),
      keys_.end());
  return keys_.size() != before;
}

// After the last key this lengthens the path by its last step; elsewhere the new key lands midway
// to the next one.
bool CCutsceneActionMove::InsertKeyAfterSelected() {
  const int32_t selected = GetSelectedKey();
  if (selected < 0) return false;
  InsertKey(static_cast<size_t>(selected) + 1);
  return true;
}

// Changes the segment leading to the selected key. Turning it into a curve sets this key's control
// points afresh and loses any shape they had; the curve's other control point belongs to the key
// before and stays.
void CCutsceneActionMove::ToggleSelectedKeyInterpolation() {
  const int32_t selected = GetSelectedKey();
  if (selected < 0) return;
  CMoveKey& key = keys_[static_cast<size_t>(selected)];
  if (key.interpolation == CMoveKey::kBezier) {
    key.interpolation = CMoveKey::kStraight;
  } else {
    key.interpolation = CMoveKey::kBezier;
    ComputeControlPoints(static_cast<size_t>(selected), 1);
  }
}

// The file.

void CCutsceneActionMove::SerializeKey(ChunkSaver& saver, CMoveKey& key) {
  SaveCutsceneNumbers(saver, "Move", "KpCB", key.controlBefore);
  SaveCutsceneNumbers(saver, "Move", "KpCA", key.controlAfter);
  SaveCutsceneNumbers(saver, "Move", "KpPs", key.position);
  saver.SaveItem("KpIp", key.interpolation);
}

const char* CCutsceneActionMove::Serialize(ChunkSaver& saver) {
  CCutsceneMeshAction::Serialize(saver);
  saver.SaveItem("Mmtp", Mode);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "MVel", Velocity);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "MTrS", TurnSpeed);
  saver.SaveItem("MRot", RotateObject);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "Mbl", BlendTime);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "Macc", AccelerateTime);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "Mdec", DecelerateTime);
  int32_t count = static_cast<int32_t>(keys_.size());
  // Only the number written is limited; the keys in memory all stay.
  if (saver.IsWriting() && count > kMaxKeys) {
    if (gConsole)
      gConsole->print(1, "%s: a path of %d keys is saved with its first %d", GetTypeCaption(), count,
                      kMaxKeys);
    count = kMaxKeys;
  }
  // Remembers the count from before the read. A damaged number outside 0 to kMaxKeys falls back to
  // it, so that a bad file can't make the loop grow the path without limit.
  const int32_t held = count;
  saver.SaveItem("MkpN", count);
  if (count < 0 || count > kMaxKeys) count = held;
  for (int32_t i = 0; i < count; ++i) {
    char tag[16];
    // Each key has its own chunk, named by its index with two digits: key 7 is "Mk07".
    std::snprintf(tag, sizeof tag, "Mk%02d", i);
    saver.BeginChunk(tag);
    // Keys already there, such as the two from the constructor, are read over; new ones are added
    // only beyond them.
    if (saver.IsReading() && i >= static_cast<int32_t>(keys_.size())) keys_.push_back(CMoveKey());
    SerializeKey(saver, keys_[static_cast<size_t>(i)]);
    saver.EndChunk(tag);
  }
  saver.SaveStringInPlace("Mfmn", floorMaterialName_);
  if (saver.IsReading()) {
    // Damaged times stay at 0 or later (no number at all counts as 0).
    if (!(AccelerateTime >= 0.0f)) AccelerateTime = 0.0f;
    if (!(DecelerateTime >= 0.0f)) DecelerateTime = 0.0f;
  }
  return nullptr;
}

void CCutsceneActionAnimation::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_FIXED_STRING(b, "MeshName", CCutsceneActionAnimation, targetName_);
  // The editor changes only the index, which counts in the table CheckTarget filled;
  // UpdateProperties then turns it into the name the action plays and saves.
  CUTSCENE_ENUM(b, "Animation", CCutsceneActionAnimation, AnimationIndex, CutsceneAnimationNames);
  CUTSCENE_BOOL(b, "Loop", CCutsceneActionAnimation, Loop);
  CUTSCENE_BOOL(b, "Blend_with_prev_animation", CCutsceneActionAnimation, BlendWithPrevious);
  CUTSCENE_FLOAT(b, "Blend_time", CCutsceneActionAnimation, BlendTime);
  CUTSCENE_FLOAT(b, "Animation_Begin", CCutsceneActionAnimation, AnimationBegin);
  CUTSCENE_FLOAT(b, "Animation_End", CCutsceneActionAnimation, AnimationEnd);
}

void CCutsceneActionBlend::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_FIXED_STRING(b, "ObjectName", CCutsceneActionBlend, targetName_);
  // Values outside 0 to 1 can be entered here and are limited in UpdateProperties.
  CUTSCENE_FLOAT(b, "Begin_alpha", CCutsceneActionBlend, BeginAlpha);
  CUTSCENE_FLOAT(b, "End_alpha", CCutsceneActionBlend, EndAlpha);
}

void CCutsceneActionTeleport::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_FIXED_STRING(b, "MeshName", CCutsceneActionTeleport, targetName_);
}

void CCutsceneActionMove::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_FIXED_STRING(b, "MeshName", CCutsceneActionMove, targetName_);
  CUTSCENE_ENUM(b, "Move", CCutsceneActionMove, Mode, gMoveValues);
  // For a gait an entered speed doesn't last: UpdateProperties puts the character's own back. In
  // the automatic mode Begin replaces it.
  CUTSCENE_FLOAT(b, "Velocity", CCutsceneActionMove, Velocity);
  CUTSCENE_FLOAT(b, "Accelerate_time", CCutsceneActionMove, AccelerateTime);
  CUTSCENE_FLOAT(b, "Decelerate_time", CCutsceneActionMove, DecelerateTime);
  CUTSCENE_FLOAT(b, "Turn_Speed", CCutsceneActionMove, TurnSpeed);
  // Over the material names of the cutscene; a value past them is read and written as a number.
  CUTSCENE_ENUM(b, "Floor_material", CCutsceneActionMove, FloorMaterial, CCutscene::MaterialNames);
  CUTSCENE_BOOL(b, "Rotate_object", CCutsceneActionMove, RotateObject);
  CUTSCENE_FLOAT(b, "Blend_time", CCutsceneActionMove, BlendTime);
}
