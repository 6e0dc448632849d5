// The character's animations by type on its two tracks (0 the upper body, 1 the whole body), the
// movement controller that turns an animation's root motion into a move of the character, the
// procedural joints, the yaw-only rotation and the per-frame update.

#include <algorithm>
#include <cmath>

#include "character/CharacterAction.h"
#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/GameControl.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/time/GlobalTimer.h"
#include "math/Random.h"
#include "mesh/MeshPose.h"
#include "mesh/animation/AnimationSlot.h"
#include "physics/PhysicsInst.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "script/ScriptEvents.h"

namespace {

// Turns an animation type and a weapon category into a mesh slot, starts it on one or both tracks,
// and notes type, category and slot in trackType, trackCategory and trackSlot, so a later request
// can tell a change from a repeat. ActivateAnimationByUniidIfDiff does this work, and
// CopyTrackAnimation makes one track follow the other. While the movement controller runs, a new
// whole-body slot closes the old movement first and opens a new one after. GameUpdate drives the
// frame: scripts first, then UpdateAI with the attack, perception and joints, checking after the
// script-running steps that the character still exists.
CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

// Mask 1 gives track 0; masks 2 and 3 both give track 1, so a caller that means one track passes a
// single bit.
int32_t TrackOfMask(int32_t mask) {
  return (mask & 2) ? 1 : 0;
}

// The triple written so that its third angle is not about 180, each angle in [0, 360).
CVector3 NormalizedAngles(CVector3 a) {
  a.CorrectRotation();
  return a;
}

// Where a looping track stands in its slot's window at the time, in [start, end] of the window.
float CyclePosition(const CChannelTrack& track, const CAnimationSlot& slot, CGameTime time) {
  const double period = track.duration;
  if (period <= 0.0) return 0.0f;
  // A base time later than the asked time gives a negative remainder, which is moved up one
  // period: with a period of 2 s, -0.5 becomes 1.5.
  double t = (time - track.baseTime).Seconds();
  t = std::fmod(t, period);
  if (t < 0.0) t += period;
  // Start and End are percentages of the animation. With a window of 20 to 80, a track halfway
  // through its cycle stands at 0.5 * 0.6 + 0.2 = 0.5.
  const double a0 = slot.Start / 100.0, a1 = slot.End / 100.0;
  return static_cast<float>(t / period * (a1 - a0) + a0);
}

}  // namespace

// ---- animation by type ---------------------------------------------------------------------------------

int32_t CBaseCharacterObject::PickAnimation(int32_t type, int32_t category) {
  // Category -1 stands for the weapon now in hand. A missing template, a missing cell and an empty
  // cell each answer -1, which callers read as no animation.
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  if (category == -1) category = GetCurrentWeaponCategory();
  const CIntList* cell = tmpl ? tmpl->GetAnimationSlots(category, type) : nullptr;
  if (!cell || cell->values.empty()) return -1;
  const int count = static_cast<int>(cell->values.size());
  // The draw less one is clamped to the cell's indexes, so a draw at either edge still picks an
  // existing variant.
  const int pick = std::clamp(static_cast<int>(RandomMultiple(1.0f, count)) - 1, 0, count - 1);
  return cell->values[static_cast<size_t>(pick)];
}

// Chooses the slot for one step of an attack sequence: the first step plays the first slot and the
// last step the last one. A cell with one slot plays it for each step.
int32_t CBaseCharacterObject::PickSequenceAnimation(int32_t index, int32_t length, int32_t type,
                                                    int32_t category) {
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  if (category == -1) category = GetCurrentWeaponCategory();
  const CIntList* cell = tmpl ? tmpl->GetAnimationSlots(category, type) : nullptr;
  if (!cell || cell->values.empty()) return -1;
  const std::vector<int32_t>& slots = cell->values;
  const int32_t n = static_cast<int32_t>(slots.size());
  if (index == 0 || n == 1) return slots.front();
  if (index == length - 1) return slots.back();
  // Two slots or fewer have no middle variant: the step plays the first.
  if (n <= 2) return slots.front();
  // The middle variant depends on the length and not on the index, so the middle steps of one
  // sequence share it. With 5 slots and a length of 7, 7 % 3 + 1 = 2 picks the third slot, and the
  // result stays clear of the first and last.
  return slots[static_cast<size_t>(length % (n - 2) + 1)];
}

// Draws a variant of its own, so with several variants in the cell the time may belong to a
// different one than a later activation plays. Without a slot the answer is 0.
float CBaseCharacterObject::GetAnimationTimeByUniid(int32_t type) {
  const int32_t slot = PickAnimation(type);
  const CMeshTemplate* tmpl = GetMeshTemplate();
  const CAnimationSlot* record = slot >= 0 && tmpl ? tmpl->GetAnimationSlot(slot) : nullptr;
  return record ? record->Time : 0.0f;
}

// Starts the type on each track of the mask and returns the longest duration started, or 0 when
// nothing was. It can be called each frame for a looping type, because an unchanged loop is left
// running.
float CBaseCharacterObject::ActivateAnimationByUniidIfDiff(int32_t trackMask, int32_t type, int32_t flags,
                                                           CPooledStringId event, int32_t category,
                                                           int32_t sequenceIndex, int32_t sequenceLength,
                                                           CGameTime start, float speed, float blend) {
  if (type < 0) return 0.0f;
  if (category == -1) category = GetCurrentWeaponCategory();
  CMeshTemplate* tmpl = GetMeshTemplate();
  int32_t slot = -1;
  // Types below kNoAnimationType come from the template's table, and the override type is looked
  // up by slot name. Other values leave the slot at -1, so the loop below starts nothing.
  if (type < kNoAnimationType) {
    slot = (flags & ACTANIM_SEQUENCE) ? PickSequenceAnimation(sequenceIndex, sequenceLength, type, category)
                                      : PickAnimation(type, category);
  } else if (type == kOverrideAttackType && tmpl) {
    slot = tmpl->FindAnimationSlotIndex(overrideAttackAnimation_.empty() ? nullptr
                                                                         : overrideAttackAnimation_.c_str());
    // A use is spent by the request, even if no slot of that name is found. With 2 uses the second
    // request clears the name; a count of 0 or less is not counted down, so the override stays
    // until it is replaced.
    if (overrideAttackUses >= 1 && --overrideAttackUses == 0) overrideAttackAnimation_.clear();
  }
  const CGameTime now = Now();
  // A movement type after another starts where the running cycle stands.
  float phase = 0.0f;
  int32_t zeroLength = 0;
  const CChannelTrack& whole = tracks[1];
  // The phase is a fraction of the cycle and not a time, so cycles of different lengths line up:
  // 3.0 s into a 1.2 s cycle leaves 0.6 s, a phase of 0.5. It is read from the whole body and
  // handed to both tracks.
  if ((trackMask & 2) && type != trackType[1] && IsMovementAnimation(trackType[1]) &&
      IsMovementAnimation(type)) {
    // A length of zero has no phase and cannot be divided by; the phase stays 0 and the case is
    // passed on to the slot activation.
    if (whole.duration <= 0.0f) {
      zeroLength = 1;
    } else {
      double t = std::fmod((now - whole.baseTime).Seconds(), static_cast<double>(whole.duration));
      if (t < 0.0) t += whole.duration;
      phase = static_cast<float>(t / whole.duration);
    }
  }
  if (start == CGameTime::ZERO) start = now;
  float longest = 0.0f;
  for (int32_t t = 0; t < kTrackCount; ++t) {
    if (!(trackMask & (1 << t))) continue;
    const size_t i = static_cast<size_t>(t);
    const CChannelTrack& track = tracks[i];
    const bool loop = (flags & ACTANIM_LOOP) != 0;
    // A looping variant changes only where its cycle wraps.
    bool wrapped = false;
    const CAnimationSlot* running = tmpl ? tmpl->GetAnimationSlot(track.slotIndex) : nullptr;
    // PickAnimation may draw another variant on each call, so a different slot alone is no reason
    // to restart. The wrap shows as a position lower than in the previous frame, such as 0.95 and
    // then 0.05. A wrap in a frame without a call goes unseen, and the variant then waits for a
    // later one.
    if (track.looped && slot != trackSlot[i] && !(flags & ACTANIM_KEEP_VARIANT) && running) {
      wrapped =
          CyclePosition(track, *running, now) < CyclePosition(track, *running, GameFrame().previousGameTime);
    }
    const bool changed =
        type != trackType[i] || category != trackCategory[i] || (flags & ACTANIM_RESTART) != 0 || wrapped;
    // Only a looping request is skipped when nothing changed; a one-shot request starts again each
    // time, even with the same type.
    if (slot < 0 || (!changed && loop)) continue;
    const float duration =
        ActivateAnimationSlot(slot, start, flags, event, 1 << t, nullptr, speed, phase, blend, zeroLength);
    // A duration of 0 means nothing started. The notes then keep their old values, so the next
    // request still counts as a change and tries again.
    if (duration != 0.0f) {
      longest = std::max(longest, duration);
      trackType[i] = type;
      trackCategory[i] = category;
      trackSlot[i] = slot;
    }
  }
  return longest;
}

float CBaseCharacterObject::ActivateAnimationByUniidShort(int32_t trackMask, int32_t type, int32_t flags,
                                                          CPooledStringId event, float speed, float blend) {
  return ActivateAnimationByUniidIfDiff(trackMask, type, flags, event, -1, -1, -1, CGameTime::ZERO, speed,
                                        blend);
}

// Makes the target track play what the source track plays. The arguments are masks, as elsewhere,
// while the arrays and StartAnimationOnTrack take track indexes.
void CBaseCharacterObject::CopyTrackAnimation(int32_t targetMask, int32_t sourceMask) {
  const int32_t to = TrackOfMask(targetMask), from = TrackOfMask(sourceMask);
  const CChannelTrack& source = tracks[static_cast<size_t>(from)];
  // With nothing on the source, the target keeps what it plays.
  if (source.slotIndex == -1) return;
  // The weapon category has changed since the source started, so its slot belongs to the old
  // weapon. Both tracks are started again by type, which picks slots for the new one; a source
  // started by name has type -1 and is left as it is.
  if (trackCategory[static_cast<size_t>(from)] != GetCurrentWeaponCategory()) {
    ActivateAnimationByUniidIfDiff(targetMask | sourceMask, trackType[static_cast<size_t>(from)],
                                   source.looped ? ACTANIM_LOOP : 0, 0, -1, -1, -1, CGameTime::ZERO, 1.0f,
                                   -1.0f);
  } else {
    const CMeshTemplate* tmpl = GetMeshTemplate();
    const CAnimationSlot* slot = tmpl ? tmpl->GetAnimationSlot(source.slotIndex) : nullptr;
    // A slot names its own partners: the body slot serves the upper track and the legs slot the
    // whole-body track.
    const int32_t counterpart = slot ? (to == 0 ? slot->GetBodySlotIndex() : slot->GetLegsSlotIndex()) : -1;
    const size_t t = static_cast<size_t>(to), f = static_cast<size_t>(from);
    // When the partner slot, type and category already match, nothing restarts, so the copy can be
    // repeated each frame without setting the animation back.
    if (counterpart != tracks[t].playedSlot || trackType[t] != trackType[f] ||
        trackCategory[t] != trackCategory[f]) {
      if (counterpart != -1) {
        const CGameTime now = Now();
        if (gGameDebugFeel && gGameDebugFeel->Report_started_animations && gConsole) {
          const CAnimationSlot* shown = tmpl->GetAnimationSlot(counterpart);
          gConsole->print("%s: anim %s @ %d (%.2f:S)", Name, shown ? shown->Name.c_str() : "", targetMask,
                          now.Seconds());
        }
        StartAnimationOnTrack(from, to, now);
      }
      // The notes are copied even when the slot has no partner to start, so type queries then give
      // the same answer for both tracks.
      trackType[t] = trackType[f];
      trackCategory[t] = trackCategory[f];
      trackSlot[t] = trackSlot[f];
    }
  }
  if (soundStub) HandAnimationSounds(0);
}

// Actions other than the free one own the upper body; copying the legs' animation over it would
// cut off a shot, a reload or a throw.
void CBaseCharacterObject::SyncUpperBodyAnimation() {
  if (!currentAction_ || currentAction_->GetKind() == AM_FREE) CopyTrackAnimation(1, 2);
}

bool CBaseCharacterObject::IsIdleAnimation(bool upperOnly) const {
  return IsIdleType(trackType[0]) && (upperOnly || IsIdleType(trackType[1]));
}

// True when the tracks were last started by type. Activation by slot name sets the type to -1,
// which makes this false.
bool CBaseCharacterObject::IsSystemAnimation(bool upperOnly) const {
  return trackType[0] >= 0 && (upperOnly || trackType[1] >= 0);
}

void CBaseCharacterObject::OverrideAttackAnimation(const char* name, int32_t uses) {
  overrideAttackAnimation_ = name ? name : "";
  overrideAttackUses = uses;
}

// ---- the mesh object's slots -----------------------------------------------------------------------------

float CBaseCharacterObject::ActivateAnimation(const char* slotName, int32_t flags, const char* endMethod,
                                              const CGameTime* start, float timeScale, float offset,
                                              float interpolationTime) {
  // A null name means a return to type 0, looping on both tracks. The caller's flags, end method,
  // start and offset are not used in this case.
  if (!slotName) {
    return ActivateAnimationByUniidIfDiff(3, 0, ACTANIM_LOOP | ACTANIM_SOUND, 0, -1, -1, -1, CGameTime::ZERO,
                                          timeScale, interpolationTime);
  }
  const float answer =
      CMeshObject::ActivateAnimation(slotName, flags, endMethod, start, timeScale, offset, interpolationTime);
  // The named slot has no type, so the notes are cleared; otherwise a following request for the
  // old type would look unchanged and be skipped. An upper-body slot leaves the whole body's note
  // valid.
  if (answer >= 0.0f) {
    trackType[0] = -1;
    if (!(flags & ACTANIM_UPPERBODYONLY)) trackType[1] = -1;
  }
  return answer;
}

float CBaseCharacterObject::ActivateAnimationSlot(int32_t slotIndex, CGameTime start, int32_t flags,
                                                  CPooledStringId endEvent, int32_t trackMask,
                                                  const char* endMethod, float timeScale, float offset,
                                                  float interpolationTime, int32_t soundParameter) {
  // Kept in a local because stopping the controller clears controllerActive. The stop moves the
  // character to where the old animation has carried it, before the new slot replaces the pose
  // that position is read from. An upper-body change needs none of this.
  const bool controller = controllerActive != 0 && (trackMask & 2) != 0;
  if (controller) StopAnimationMovementController(false);
  const float answer =
      CMeshObject::ActivateAnimationSlot(slotIndex, start, flags, endEvent, trackMask, endMethod, timeScale,
                                         offset, interpolationTime, soundParameter);
  // Runs even when the activation failed, so the controller is not lost; its start matrix is taken
  // again from the pose as it now stands.
  if (controller) StartAnimationMovementController();
  return answer;
}

void CBaseCharacterObject::SetRotation(const CVector3& angles) {
  if (angles.x == Rotation.x && angles.y == Rotation.y && angles.z == Rotation.z) return;
  // Normalising comes before x and z are dropped: a half turn can be held in those two angles, and
  // dropping them first would lose it from the yaw.
  const CVector3 normalized = NormalizedAngles(angles);
  CMeshObject::SetRotation(CVector3(0.0f, normalized.y, 0.0f));
}

CVector3 CBaseCharacterObject::GetLocalRotation() const {
  constexpr float kDegrees = 57.29577951308232f;
  // The yaw comes from the forward row of the rendered matrix: forward along x gives 90 degrees.
  // The range is -180 to 180, unlike the 0 to 360 of NormalizedAngles.
  return CVector3(0.0f, std::atan2(renderMatrix.m[2][0], renderMatrix.m[2][2]) * kDegrees, 0.0f);
}

CVector3 CBaseCharacterObject::GetLocalPosition() const {
  // While the controller runs, the animation carries the origin mount away from the object's
  // stored position, so the mount tells where the character is seen.
  if (!controllerActive) return CMeshObject::GetLocalPosition();
  Matrix origin;
  const_cast<CBaseCharacterObject*>(this)->GetMountPosition(origin, kOriginMount);
  return CVector3(origin.m[3][0], origin.m[3][1], origin.m[3][2]);
}

// ---- the movement controller -------------------------------------------------------------------------

void CBaseCharacterObject::StartAnimationMovementController() {
  // The pose is brought up to date first, so that the mount is not read from an earlier moment.
  UpdateAnimationNow();
  controllerActive = 1;
  GetMountPosition(controllerStartMatrix, kOriginMount);
  if (gConsole) {
    gConsole->print("%s: SAMC started %f,%f,%f", Name, controllerStartMatrix.m[3][0],
                    controllerStartMatrix.m[3][1], controllerStartMatrix.m[3][2]);
  }
}

// Ends the movement and turns the mount's displacement into the object's own position and
// rotation. With skipTeleport it merely drops the flag, and the object stays where it was. A
// second call does nothing.
void CBaseCharacterObject::StopAnimationMovementController(bool skipTeleport) {
  if (!controllerActive) return;
  if (!skipTeleport) {
    UpdateAnimationNow();
    Matrix origin;
    GetMountPosition(origin, kOriginMount);
    Vector position, scale, angles;
    DecomposeTransform(origin, position, scale, angles);
    const CVector3 turned = NormalizedAngles(CVector3(angles.x, angles.y, angles.z));
    // The root node is reset because its displacement passes to the object; left in the pose, it
    // would count twice after the teleport.
    if (CMeshPose* pose = GetCurrentPose(); pose && pose->GetNodeCount() > 0)
      pose->GetTransform(0) = CMeshPose::FreshTransform();
    const CVector3 at(position.x, position.y, position.z);
    if (gConsole) {
      gConsole->print("%s: SAMC stopped. Teleport to: %f,%f,%f. MP: %f,%f,%f", Name, at.x, at.y, at.z,
                      origin.m[3][0], origin.m[3][1], origin.m[3][2]);
      for (int row = 0; row < 4; ++row)
        gConsole->print("RM[%d]: %f,%f,%f,%f\n", row, renderMatrix.m[row][0], renderMatrix.m[row][1],
                        renderMatrix.m[row][2], renderMatrix.m[row][3]);
    }
    // Cleared before the move, so that GetLocalPosition, if asked during it, answers from the
    // object and not from the mount.
    controllerActive = 0;
    Teleport(at, turned);
  }
  controllerActive = 0;
}

void CBaseCharacterObject::SetProceduralRotation(int32_t index, const CVector3& angles) {
  // One angle beyond a full turn refuses the whole triple, and the joint keeps its earlier
  // rotation.
  if (std::fabs(angles.x) > 360.0f || std::fabs(angles.y) > 360.0f || std::fabs(angles.z) > 360.0f) {
    if (gConsole) gConsole->print(1, "SetProceduralRotation: angle to height");
    return;
  }
  if (index < 0 || index >= PROCANIM_COUNT) return;
  proceduralRotation[static_cast<size_t>(index)] = angles;
}

void CBaseCharacterObject::SetProceduralRotation(int32_t index, float x, float y, float z) {
  // Comparisons with NaN are false, so NaN would pass the range test of the other overload; each
  // such component becomes 0 and the rest are kept.
  const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  SetProceduralRotation(index, CVector3(finite(x), finite(y), finite(z)));
}

// ---- the frame -------------------------------------------------------------------------------------------

void CBaseCharacterObject::GameUpdate(bool cutsceneRunning) {
  if (Dead || cutsceneOnly_) return;
  UpdateDamageEffect();
  // During a cutscene the physics body is held at the remembered place, and scripts, attacks and
  // perception do not run. A frozen body is left alone.
  if (cutsceneRunning) {
    if (physicsInst && !physicsInst->IsFrozen()) {
      physicsInst->SetRotation(CVector3(0.0f, rememberedRotation_.y, 0.0f));
      physicsInst->SetPosition(rememberedPosition_.x, rememberedPosition_.y, rememberedPosition_.z);
    }
    return;
  }
  // Copied before the event, since a deleted character's members can't be read afterwards; the
  // test below compares just the pointer.
  const int32_t selfId = id;
  RaiseCharacterEvent<SCRIPT_EVENT_GAME_UPDATE>(this);
  // The script may have deleted the character.
  if (gObjectManager && gObjectManager->FindObjectByID(selfId) != this) return;
  // A player character's targetter follows its aim; its movement comes from the player control.
  if (links_.IsOnPlayerCharactersList) {
    // Several characters may be on the player list, but the targetter is updated once, by the
    // first of them. None of them goes on to UpdateAI.
    if (gGameControl && gObjectManager && gObjectManager->GetFirstPlayerCharacter() == this)
      gGameControl->Targetter.Update();
    return;
  }
  const CVector3 angles = NormalizedAngles(CVector3(Rotation.x, Rotation.y, Rotation.z));
  if (physicsInst) physicsInst->SetRotation(CVector3(0.0f, angles.y, 0.0f));
  UpdateAI();
}

void CBaseCharacterObject::UpdateAI() {
  // The attack and perception steps' scripts may delete the character.
  const int32_t selfId = id;
  AttackStep();
  if (gObjectManager && gObjectManager->FindObjectByID(selfId) != this) return;
  UpdatePerception();
  if (gObjectManager && gObjectManager->FindObjectByID(selfId) != this) return;
  // Each joint eases towards its target by at most 180 degrees a second; the targets are cleared.
  const float step =
      std::max(0.0f, 180.0f * static_cast<float>((Now() - GameFrame().previousGameTime).Seconds()));
  // The difference is not wrapped at 360, so going from 350 to 10 turns back through 340 degrees.
  const auto ease = [step](float current, float target) {
    const float d = target - current;
    return std::fabs(d) <= step ? target : current + (d > 0.0f ? step : -step);
  };
  for (int i = 0; i < PROCANIM_COUNT; ++i) {
    CVector3& current = proceduralRotation[static_cast<size_t>(i)];
    const CVector3& target = proceduralRotationTarget[static_cast<size_t>(i)];
    current = CVector3(ease(current.x, target.x), ease(current.y, target.y), ease(current.z, target.z));
  }
  // An aim lasts for one update: whoever aims must set the targets again each frame, or the joints
  // ease back to rest.
  proceduralRotationTarget.fill(CVector3(0.0f, 0.0f, 0.0f));
}
