/*
 * Plays a mesh template's animation slots on a body track and a legs track and turns the result
 * into a pose, locator matrices and boxes. Activation writes the track records and stores what is
 * owed at the end. UpdateAnimation then moves the tracks to a clock time, fires keys and reports
 * ends, and UpdateAnimationNow evaluates the poses from the track positions. The two steps share
 * memo fields: lastUpdateFrame with its companion limits track updates to one per frame, and
 * animationUpdated tells whether the pose was evaluated since. Code that changes a track must
 * clear these or the change waits for the next frame. The lifecycle, level of detail and mount
 * queries build on the same state.
 */
#include "mesh/MeshObject.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/time/GlobalTimer.h"
#include "math/Random.h"
#include "mesh/MeshData.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshRenderItem.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "mesh/animation/MeshMount.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "script/LuaSystem.h"
#include "sound/SoundMaterial.h"
#include "sound/SoundStub.h"

namespace {

// "Optimizable_hierarchy" value of a mesh that is never merged.
constexpr int32_t kDynamicMesh = 4;
// Optimisation roles ("Optimized"): merged into a result, and the result holding the merged copies.
constexpr int32_t kRoleMergedMember = 1;
constexpr int32_t kRoleMergedResult = 3;
// "Collision_Type" values.
constexpr int32_t kCollisionDynamicBBox = 0;
constexpr int32_t kCollisionNone = 4;
constexpr int32_t kCollisionDynamicBBoxImmovable = 5;
constexpr int32_t kCollisionExternalGeometry = 7;
constexpr int32_t kCollisionDynamicCylinder = 8;
constexpr int32_t kCollisionDynamicSphere = 9;
// "Animation_interpolation" values.
constexpr int32_t kInterpolationConstant = 0;
constexpr int32_t kInterpolationLinear = 1;
// The random stream of the slots' randomizer.
constexpr int kRandomizerStream = 0;
// UpdateAnimation flags: 4 reports no end.
constexpr int32_t kUpdateNoEnd = 0x04;

// Falls back to 1 when the counter frequency is not set, so the divisions and tick conversions
// below never meet a zero.
double Frequency() {
  return gCounterFrequencyD > 0.0 ? gCounterFrequencyD : 1.0;
}

// (time - base) / frequency / duration; with `wrap` the time is first taken modulo the duration.
double Phase(CGameTime time, CGameTime base, float duration, bool wrap) {
  // A track without a duration stays at phase 0. It therefore never reaches 1 in UpdateAnimation
  // and never reports an end.
  if (duration <= 0.0f) return 0.0;
  int64_t ticks = (time - base).Ticks();
  // With 1000 ticks a second and a duration of 2 s the period is 2000: 5000 ticks become 1000 and
  // give phase 0.5. The C++ remainder keeps the sign, so -500 ticks are lifted to 1500 and give
  // 0.75.
  if (wrap) {
    const auto period = static_cast<int64_t>(static_cast<double>(duration) * Frequency());
    // A duration shorter than one tick truncates to a period of 0, which must not reach the
    // modulo.
    if (period > 0) {
      ticks %= period;
      if (ticks < 0) ticks += period;
    }
  }
  return static_cast<double>(ticks) / Frequency() / duration;
}

}  // namespace

CMeshObject::CMeshObject() {
  // GameStart tests this bit before it casts a merged owner to CMeshObject.
  typeBits |= TYPE_MESH;
  Mesh_random_number = RandomInt(kRandomizerStream);
  for (CChannelTrack& track : tracks) track.Reset();
  // The array starts as zeros, and 0 is a valid index into locatorBlock_, so a missing locator has
  // to be marked explicitly.
  locatorIndex_.fill(-1);
}

CMeshObject::~CMeshObject() {
  ReleaseRenderData();
  // The animated list refers to the object by pointer, so the object leaves it before its members
  // are destroyed.
  if (gObjectManager) gObjectManager->RemoveObjectFromAnimatedList(this);
  // Every mounted object is told that its host goes.
  if (mountRecord_) mountRecord_->UnmountAll();
}

CPropertyList* CMeshObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CMeshObject);
}

CMeshTemplate* CMeshObject::GetMeshTemplate() const {
  // Mesh templates and their kinds (characters, items, vehicles) make mesh objects; a foreign template
  // gives none.
  return dynamic_cast<CMeshTemplate*>(baseTemplate);
}

void CMeshObject::SetTemplate(CBaseTemplate* objectTemplate) {
  // The base call comes first because CreateAnimationData reads the template through baseTemplate.
  CBaseObject::SetTemplate(objectTemplate);
  CreateAnimationData();
}

void CMeshObject::CreatePoseBuffers() {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return;
  const CMeshData& mesh = tmpl->GetMesh();
  blendPose_ = std::make_unique<CMeshPose>(mesh.GetNodeCount(), mesh.upperBodyNode, mesh.lowerBodyNode, 0);
  currentPose_ = std::make_unique<CMeshPose>(mesh.GetNodeCount(), mesh.upperBodyNode, mesh.lowerBodyNode,
                                             mesh.skinnedBoneCount);
}

// Everything tied to the former template is dropped before the new one is looked at, so without a
// mesh template the object is left with no poses and no locators. A static mesh gets locators but
// no poses, which makes UpdateAnimationNow return at once for it.
void CMeshObject::CreateAnimationData() {
  blendPose_.reset();
  currentPose_.reset();
  locatorBlock_.clear();
  locatorIndex_.fill(-1);
  CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return;
  if (!tmpl->IsStaticMesh()) CreatePoseBuffers();
  CMeshData& mesh = tmpl->GetMesh();
  // The mask 3 covers both tracks, 1 for the body and 2 for the legs, as in EvaluateTrackPose.
  mesh.ClearAnimationSources(3);
  // One matrix per locator the main mesh defines (its rest matrix, or the identity).
  for (int role = 0; role < CMeshData::kLocatorCount; ++role) {
    // The block is packed and the index maps a role into it. If the mesh has just roles 0 and 3,
    // locatorIndex_[0] is 0, locatorIndex_[3] is 1 and the rest stay -1. The index array has 14
    // entries, so kLocatorCount must not exceed that.
    if (mesh.GetLocatorNode(role) == CMeshData::kNoLocator) continue;
    const Matrix* matrix = mesh.GetLocatorMatrix(role);
    locatorIndex_[static_cast<size_t>(role)] = static_cast<int32_t>(locatorBlock_.size());
    locatorBlock_.push_back(matrix ? *matrix : Matrix::Identity());
  }
}

bool CMeshObject::IsStaticObject() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (tmpl && tmpl->Optimizable_hierarchy == kDynamicMesh) return false;
  return CBaseObject::IsStaticObject();
}

CBaseObject* CMeshObject::DuplicateMeAndChildren(CBaseObject* parent) {
  CBaseObject* copy = CBaseObject::DuplicateMeAndChildren(parent);
  // The class names are compared by content, so a null copy or a copy of another class is returned
  // as the base made it.
  if (copy && copy->IsMesh() && std::string(copy->GetClassName()) == GetClassName()) {
    static_cast<CMeshObject*>(copy)->Mesh_random_number = RandomInt(kRandomizerStream);
  }
  return copy;
}

bool CMeshObject::ChangeTemplate(const char* templateFileName) {
  if (!CBaseObject::ChangeTemplate(templateFileName)) return false;
  CreateAnimationData();
  for (CChannelTrack& track : tracks) {
    // Slot numbers count within one template, so the old ones would select unrelated slots in the
    // new template. Times and flags stay as they are until an activation overwrites them. When the
    // base call fails, nothing here is touched.
    track.slotIndex = -1;
    track.playedSlot = -1;
  }
  return true;
}

void CMeshObject::GetMyBoundingBox(CBoundingBox& out) const {
  // The animated box is filled on activation from the boxes of the slot being started. While it is
  // empty, the mesh's own box answers.
  if (animatedBox.IsValid()) {
    out = animatedBox;
    return;
  }
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (tmpl) {
    out = tmpl->GetMesh().boundingBox;
  } else {
    CBaseObject::GetMyBoundingBox(out);
  }
}

// ---- mount positions ----------------------------------------------------------------------------------

Matrix CMeshObject::GetPureMountPosition(int32_t locator) {
  // Brings the pose up to date before the locator block is read. The tracks are not advanced here,
  // so the answer belongs to the time of the last UpdateAnimation.
  UpdateAnimationNow(false, false);
  if (locator < 0 || locator >= CMeshData::kLocatorCount) return Matrix::Identity();
  const int32_t index = locatorIndex_[static_cast<size_t>(locator)];
  return index < 0 ? Matrix::Identity() : locatorBlock_[static_cast<size_t>(index)];
}

void CMeshObject::GetMountPosition(Matrix& out, int32_t locator) {
  UpdateAnimationNow(false, false);
  const int32_t index =
      locator >= 0 && locator < CMeshData::kLocatorCount ? locatorIndex_[static_cast<size_t>(locator)] : -1;
  // The locator matrix is relative to the object, so it is applied first and the render matrix
  // after it. An unknown or missing locator answers with the object's own placement, not with an
  // identity.
  out =
      index < 0 ? renderMatrix : MultiplyTransforms(locatorBlock_[static_cast<size_t>(index)], renderMatrix);
}

void CMeshObject::GetMountPositionVectorOnly(CVector3& out, int32_t locator) {
  UpdateAnimationNow(false, false);
  const int32_t index =
      locator >= 0 && locator < CMeshData::kLocatorCount ? locatorIndex_[static_cast<size_t>(locator)] : -1;
  if (index < 0) {
    out = CVector3(renderMatrix.m[3][0], renderMatrix.m[3][1], renderMatrix.m[3][2]);
    return;
  }
  // The locator's translation as a point through the render matrix.
  const Matrix placed = MultiplyTransforms(locatorBlock_[static_cast<size_t>(index)], renderMatrix);
  out = CVector3(placed.m[3][0], placed.m[3][1], placed.m[3][2]);
}

void CMeshObject::GetAnimatedBoundingBox(CBoundingBox& out) {
  if (!relativeAnimatedBox.IsValid()) {
    GetMyBoundingBox(out);
    return;
  }
  // Just the translation of the barrel is used, which keeps the box aligned to the object's axes.
  // A box from -1 to 1 in x with the barrel at x = 2 becomes 1 to 3. Without a barrel locator the
  // matrix is the identity and the box does not move.
  const Matrix barrel = GetPureMountPosition(kBarrelLocator);
  const CVector3 shift(barrel.m[3][0], barrel.m[3][1], barrel.m[3][2]);
  out = relativeAnimatedBox;
  out.min.x += shift.x;
  out.min.y += shift.y;
  out.min.z += shift.z;
  out.max.x += shift.x;
  out.max.y += shift.y;
  out.max.z += shift.z;
}

// ---- activation ---------------------------------------------------------------------------------------

CGameTime CMeshObject::FrameClock(int32_t flags) {
  return (flags & ANIM_UNIVERSAL_CLOCK) ? GameFrame().CurrentSystemTime : GameFrame().CurrentFrameTime;
}

void CMeshObject::FirePendingEvent(const CValue& source, const CValue& target) {
  if (pendingEvent == EventNone) return;
  const CPooledStringId event = pendingEvent;
  // Cleared before the handler runs: OnNotify may start another animation, and
  // ActivateAnimationSlot would otherwise find this event still pending and deliver it again.
  pendingEvent = EventNone;
  OnNotify(CNotifyEvent(event), source, target);
}

void CMeshObject::CallPendingMethod() {
  if (pendingMethod_.empty()) return;
  // Taken out first: the method may start another animation with an end method of its own.
  const std::string method = std::move(pendingMethod_);
  // A moved-from string has an unspecified value, so it is emptied explicitly for the test above
  // to work next time.
  pendingMethod_.clear();
  gLua.CallObjectMethod(this, method.c_str());
}

float CMeshObject::ActivateAnimation(const char* slotName, int32_t flags, const char* endMethod,
                                     const CGameTime* start, float timeScale, float offset,
                                     float interpolationTime) {
  const CGameTime startTime = start ? *start : FrameClock(flags);
  const CMeshTemplate* tmpl = GetMeshTemplate();
  const int32_t index = tmpl ? tmpl->FindAnimationSlotIndex(slotName) : -1;
  // An unknown slot name passes -1 on, which returns 0 and leaves the running animation and its
  // pending reports alone. The end event is EventNone here, so a script start can be followed by
  // an end method only.
  return ActivateAnimationSlot(index, startTime, flags, EventNone, (flags & ANIM_BODY_ONLY) ? 1 : 3,
                               endMethod, timeScale, offset, interpolationTime, 0);
}

float CMeshObject::ActivateAnimationSlot(int32_t slotIndex, CGameTime start, int32_t flags,
                                         CPooledStringId endEvent, int32_t trackMask, const char* endMethod,
                                         float timeScale, float offset, float interpolationTime,
                                         int32_t soundParameter) {
  // A negative index leaves before any state changes. An index of 0 or more that has no slot still
  // goes on: pending reports are delivered, the boxes are emptied and the answer is 0.
  if (slotIndex < 0) return 0.0f;
  CMeshTemplate* tmpl = GetMeshTemplate();
  // Without clearing the memo, an UpdateAnimation later in the same frame would return early and
  // the new slot would not be positioned until the next frame.
  lastUpdateFrame = 0;
  lastUpdateCompanion = 0;
  animationUpdated = 0;

  // What the previous animation still owed is delivered before the new one starts.
  if (pendingEvent != EventNone) {
    if (gConsole) gConsole->print(2, "activate animation: found ev %s", gStringPool.GetText(pendingEvent));
    FirePendingEvent(MakeNumberValue(0.0f), MakeNumberValue(0.0f));
  }
  CallPendingMethod();

  CAnimationSlot* slot = tmpl ? tmpl->GetAnimationSlot(slotIndex) : nullptr;
  if (gGameDebugFeel && gGameDebugFeel->Report_started_animations && gConsole) {
    gConsole->print(2, "%s: anim %s @ %d (%.2f), offset: %f, timeScale: %f", Name,
                    slot ? slot->Name.c_str() : "", trackMask, start.Seconds(), static_cast<double>(offset),
                    static_cast<double>(timeScale));
  }
  // Both boxes start empty and grow by the slot's boxes once for each track that really starts. If
  // none does, GetMyBoundingBox goes back to the mesh's box.
  animatedBox.Reset();
  relativeAnimatedBox.Reset();

  float result = 0.0f;
  if (slot) {
    const CMeshData& mesh = tmpl->GetMesh();
    for (int32_t t = 0; t < kTrackCount; ++t) {
      if (!(trackMask & (1 << t))) continue;
      CAnimationSet* set = t == 0 ? slot->GetAnimationSetRef() : slot->GetLegsAnimationSetRef();
      const int32_t played = t == 0 ? slot->GetBodySlotIndex() : slot->GetLegsSlotIndex();
      // A track whose animation set is missing or not loaded is skipped and keeps its previous
      // record, so the other track can still start. If both are skipped, the result stays 0.
      if (!set || set->state == CAnimationSet::STATE_NOT_LOADED) continue;

      result = timeScale * slot->Time;
      const CSoundMaterialBlockList* keys = tmpl->GetKeyBlockList(played);
      if (keys && keys->GetBlockCount() > 0) GetSoundStub();
      animatedBox.Expand(slot->boxA);
      relativeAnimatedBox.Expand(slot->boxB);
      // The pose on show becomes the start of the blend. When the mesh animates its parts
      // separately, just this track's part is copied, so a blend still running on the other track
      // keeps its own starting pose.
      if (currentPose_ && blendPose_ && currentPose_->valid) {
        if (mesh.GetAnimatedBodyParts() == 3) {
          blendPose_->CopyBodyPart(*currentPose_, t == 1);
        } else {
          blendPose_->CopyMasked(*currentPose_, nullptr);
        }
      }

      CChannelTrack& track = tracks[static_cast<size_t>(t)];
      // Saved before the record is overwritten; the phase-keeping rule for loops below needs both
      // values.
      const int32_t previousSlot = track.slotIndex;
      const CGameTime previousBase = track.baseTime;
      track.playedSlot = played;
      track.slotIndex = slotIndex;
      track.looped = (flags & ANIM_LOOPED) ? 1 : 0;
      track.blend = (flags & ANIM_NO_BLEND) ? 0 : 1;
      // A negative time asks for the slot's own interpolation time, while 0 is a real value and is
      // kept.
      track.interpolationTime = interpolationTime >= 0.0f ? interpolationTime : slot->GetInterpolationTime();
      track.paused = 0;
      // The direction is one flag for the whole object, and each start sets it forward.
      // ReverseAnimation has to be called after the activation to have effect.
      reverse = 0;
      track.duration = slot->Time;
      track.startTime = start;
      if (!(flags & ANIM_NO_RANDOMIZER) && slot->Randomizer != 0.0f) {
        // The randomizer is a percentage, held between 0 and 0.9 so that the length stays above
        // zero; a negative value gives no variation.
        const float f = std::clamp(slot->Randomizer * 0.01f, 0.0f, 0.9f);
        const float u = RandomFloat(kRandomizerStream);
        // With a Time of 2 s, a Randomizer of 20 and a time scale of 1.5, the track lasts between
        // 2.4 and 3.6 s. The returned result stays at 3.0, because it was taken before the
        // randomizer.
        track.duration = ((2.0f * u - 1.0f) * f + 1.0f) * slot->Time;
      }
      track.duration *= timeScale;
      // The offset is a fraction of the duration. An offset of 0.25 on a 4 s track puts the base 1
      // s before the start, so the first phase is 0.25.
      track.baseTime =
          start - CGameTime(static_cast<int64_t>(static_cast<double>(offset) * track.duration * Frequency()));
      // A looping animation started again on its own track keeps its phase.
      if (track.looped && previousSlot == slotIndex && !(flags & ANIM_RESTART)) track.baseTime = previousBase;
      // Body and legs of the same animation run in step.
      if (!(flags & ANIM_RESTART) && trackMask != 3) {
        // Needed only when one track is started alone; with mask 3 both tracks are set from the
        // same start time. Comparing the sets, not the slot numbers, lets two different slots that
        // share an animation run in step.
        const CChannelTrack& other = tracks[static_cast<size_t>(1 - t)];
        CAnimationSlot* otherSlot = tmpl->GetAnimationSlot(other.slotIndex);
        if (otherSlot) {
          // The body track meets the other's legs animation, the legs track the other's body one.
          CAnimationSet* otherSet =
              t == 0 ? otherSlot->GetLegsAnimationSetRef() : otherSlot->GetAnimationSetRef();
          if (otherSet == set) track.baseTime = other.baseTime;
        }
      }
      // Set inside the loop, so a slot that starts no track owes no report. There is one pending
      // event and one method for the object, not one per track: the first unlooped track to reach
      // its end delivers them, or else the next activation does.
      pendingEvent = endEvent;
      pendingMethod_ = endMethod ? endMethod : "";
      if (gObjectManager) gObjectManager->AddObjectToAnimatedList(this);
      // A negative offset or a base taken over from another start may lie after the start time.
      // Clamping keeps the phase from being negative at the start.
      if (track.baseTime > start) track.baseTime = start;
      track.position = 0.0f;
      track.lastUpdateTime = start;
    }

    // The frame corners and the parent locator follow no animation.
    if (currentPose_) {
      auto reset = [this](int32_t node) {
        if (node >= 0 && node < currentPose_->GetNodeCount()) {
          currentPose_->GetTransform(node) = CMeshPose::FreshTransform();
        }
      };
      for (int32_t node : mesh.frameCornerNodes) reset(node);
      reset(mesh.parentLocatorNode);
    }
  }
  HandAnimationSounds(soundParameter);
  if (flags & ANIM_APPLY_NOW) {
    // The value 12 contains kUpdateNoEnd, so an animation started far enough in the past is shown
    // in its final pose but reports its end only in a later update.
    UpdateAnimation(FrameClock(flags), 12);
    UpdateAnimationNow(false, false);
  }
  ComputeGlobalBB();
  return result;
}

float CMeshObject::StartAnimationOnTrack(int32_t sourceTrack, int32_t targetTrack, CGameTime start) {
  if (sourceTrack < 0 || sourceTrack >= kTrackCount || targetTrack < 0 || targetTrack >= kTrackCount) {
    return 0.0f;
  }
  const CMeshTemplate* tmpl = GetMeshTemplate();
  const CAnimationSlot* slot =
      tmpl ? tmpl->GetAnimationSlot(tracks[static_cast<size_t>(sourceTrack)].slotIndex) : nullptr;
  if (!slot) return 0.0f;
  const int32_t played = targetTrack == 0 ? slot->GetBodySlotIndex() : slot->GetLegsSlotIndex();
  if (played == -1) return 0.0f;
  CChannelTrack& target = tracks[static_cast<size_t>(targetTrack)];
  // The pose on show is copied before the record is replaced, so the target track can blend from
  // it into the animation it takes over.
  if (target.slotIndex != -1 && currentPose_ && blendPose_) {
    if (tmpl->GetMesh().GetAnimatedBodyParts() == 3) {
      blendPose_->CopyBodyPart(*currentPose_, targetTrack == 1);
    } else {
      blendPose_->CopyMasked(*currentPose_, nullptr);
    }
  }
  // The copy brings the source's base time along, so both tracks run at the same phase. The new
  // start time changes only the time since the start, from which EvaluateTrackPose measures the
  // blend.
  target = tracks[static_cast<size_t>(sourceTrack)];
  target.startTime = start;
  target.playedSlot = played;
  return target.duration;
}

float CMeshObject::GetAnimationTime(const char* slotName) const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  const CAnimationSlot* slot =
      tmpl ? tmpl->GetAnimationSlot(tmpl->FindAnimationSlotIndex(slotName)) : nullptr;
  return slot ? slot->Time : 0.0f;
}

float CMeshObject::GetEventTime(const char* slotName, const char* keyName) const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  const int32_t index = tmpl ? tmpl->FindAnimationSlotIndex(slotName) : -1;
  return index < 0 ? 0.0f : tmpl->GetAnimationKeyTime(index, keyName);
}

void CMeshObject::PauseAnimation(bool flag) {
  // Sets the flag only. UpdateAnimation does the holding by shifting the track's times.
  for (CChannelTrack& track : tracks) track.paused = flag ? 1 : 0;
}

CAnimationSet* CMeshObject::GetBodyTrackAnimation() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  CAnimationSlot* slot = tmpl ? tmpl->GetAnimationSlot(tracks[0].slotIndex) : nullptr;
  return slot ? slot->GetAnimationSetRef() : nullptr;
}

CAnimationSlot* CMeshObject::GetPlayingSlot() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return nullptr;
  if (CAnimationSlot* body = tmpl->GetAnimationSlot(tracks[0].slotIndex)) return body;
  return tmpl->GetAnimationSlot(tracks[1].slotIndex);
}

// ---- update -------------------------------------------------------------------------------------------

void CMeshObject::UpdateAnimation(CGameTime time, int32_t flags) {
  // Once per frame: the companion word marks the memo as set.
  const auto frame = static_cast<int32_t>(GameFrame().CurrentFrame);
  // The companion is needed because a cleared lastUpdateFrame of 0 would look the same as frame 0.
  // A second call in the same frame is ignored even when it passes a later time.
  if (lastUpdateCompanion && lastUpdateFrame == frame) return;
  lastUpdateFrame = frame;
  lastUpdateCompanion = 1;
  // The tracks are about to move, so the pose has to be evaluated again even if it is still valid.
  animationUpdated = 0;
  CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return;

  for (int32_t t = 0; t < kTrackCount; ++t) {
    CChannelTrack& track = tracks[static_cast<size_t>(t)];
    CAnimationSlot* slot = track.slotIndex == -1 ? nullptr : tmpl->GetAnimationSlot(track.slotIndex);
    if (!slot) continue;
    if (track.paused) {
      // A paused track stands still: its times move with the clock.
      const CGameTime step = time - track.lastUpdateTime;
      // If the last update was at 10 s with the base at 8 s, a call at 10.5 s moves the base to
      // 8.5 s, and 2 s of playing time remain as before. The start time moves by the same step, so
      // a running blend stands still as well.
      track.startTime += step;
      track.baseTime += step;
    }
    float rangeStart = 0.0f;
    float rangeEnd = 1.0f;
    if (t == 0) {
      slot->GetRange(rangeStart, rangeEnd);
    } else {
      slot->GetLegsRange(rangeStart, rangeEnd);
    }
    // Swapping the ends is enough to play backwards. For a range of 0.2 to 0.8, phase 0.25 gives
    // 0.8 - 0.25 * 0.6 = 0.65, and the held last frame below becomes 0.2.
    if (reverse) std::swap(rangeStart, rangeEnd);
    CAnimationSet* set = t == 0 ? slot->GetAnimationSetRef() : slot->GetLegsAnimationSetRef();
    if (!set) continue;

    // The event keys of the window this frame played.
    const CSoundMaterialBlockList* keys = tmpl->GetKeyBlockList(track.playedSlot);
    // When both tracks play the same slot, the body track alone fires its keys; otherwise each
    // event would come twice.
    const bool ownLegs = t == 0 || tracks[0].playedSlot != tracks[1].playedSlot;
    if (tmpl->GetAnimationSlot(track.playedSlot) && !GameFrame().screenshotSeries && ownLegs && keys &&
        keys->GetBlockCount() > 0 && !track.paused) {
      // Start and End are percentages, and the phases are mapped into that part of the clip. With
      // 20 and 80, a step from phase 0.5 to 0.6 covers the keys from 0.5 to 0.56. On a looped
      // track the second phase can be smaller than the first, after a wrap, so the clip's limits
      // are passed along too.
      const float keyStart = slot->Start * 0.01f;
      const float keyEnd = slot->End * 0.01f;
      const auto p0 =
          static_cast<float>(Phase(track.lastUpdateTime, track.baseTime, track.duration, track.looped));
      const auto p1 = static_cast<float>(Phase(time, track.baseTime, track.duration, track.looped));
      keys->FireKeysInWindow(this, keyStart + (keyEnd - keyStart) * p0, keyStart + (keyEnd - keyStart) * p1,
                             keyStart, keyEnd);
    }

    // Not wrapped here, because the whole part tells whether the end was passed and the fraction
    // gives the place. After 5 s of a 2 s loop, p is 2.5: the fraction 0.5 over a full range and a
    // 4 s set gives position 2.
    const double p = Phase(time, track.baseTime, track.duration, false);
    track.position =
        (rangeStart + static_cast<float>(p - std::floor(p)) * (rangeEnd - rangeStart)) * set->duration;
    // Written after the keys were fired, as they need the old value, and before the end is
    // reported, as a handler may start a new animation on this same track and its record must not
    // be overwritten afterwards.
    track.lastUpdateTime = time;
    // At exactly 1 the fraction is 0 and the pose would jump back to the range start, hence the
    // fixed position. The test succeeds in each later frame too, but the reports were taken out on
    // delivery, so they are not repeated. The track keeps its slot after the end.
    if (p >= 1.0 && !track.looped) {
      // The last frame holds; the end is reported once.
      track.position = rangeEnd * set->duration;
      if (!(flags & kUpdateNoEnd)) {
        FirePendingEvent(MakeObjectValue(this),
                         MakeNumberValue(static_cast<float>(track.startTime.Seconds())));
        CallPendingMethod();
      }
    }
  }
  HandAnimationSounds(0);
}

bool CMeshObject::EvaluateTrackPose(int32_t track, bool apply) {
  CMeshData* mesh = GetLodMeshData();
  if (!mesh || (GameFrame().drawFilter & DISABLE_ANIMATIONS)) return false;
  const CMeshTemplate* tmpl = GetMeshTemplate();
  const CChannelTrack& record = tracks[static_cast<size_t>(track & 1)];
  CAnimationSlot* slot = tmpl ? tmpl->GetAnimationSlot(record.slotIndex) : nullptr;
  CAnimationSet* set = nullptr;
  if (slot && record.playedSlot != -1) {
    set = (track & 1) == 0 ? slot->GetAnimationSetRef() : slot->GetLegsAnimationSetRef();
  }
  const int mask = (track & 1) == 0 ? 1 : 2;
  if (!set || !currentPose_) {
    // A track without an animation takes its sources off the mesh. That counts as a produced pose
    // only if there was something to clear.
    return mesh->ClearAnimationSources(mask) > 0;
  }
  CBoundingBox box;
  GetMyBoundingBox(box);
  // The mesh data belongs to the template and is shared by its objects, so this object's position
  // and pose buffer are set before each apply.
  mesh->SetAnimation(record.position, set, currentPose_.get(), box);
  if (!apply) return true;
  const int32_t mode = gRenderingFeel ? gRenderingFeel->Animation_interpolation : kInterpolationLinear;
  const int idle = IsSoundStubIdle() ? 1 : 0;
  if (mode == kInterpolationConstant) {
    mesh->ApplyAnimation(mask, nullptr, 0.0f, 0.0f, idle);
  } else if (mode == kInterpolationLinear) {
    const bool blend = blendPose_ && blendPose_->valid && record.blend;
    // Measured from the start time and not from the base time, so a start offset or a loop that
    // kept its phase still gets its full blend.
    const auto elapsed = static_cast<float>(record.lastUpdateTime.TimeDifference(record.startTime));
    mesh->ApplyAnimation(mask, blend ? blendPose_.get() : nullptr, elapsed,
                         blend ? record.interpolationTime : 0.0f, idle);
  }
  // "Spline" applies nothing.
  return true;
}

void CMeshObject::UpdateAnimationNow() {
  // The tracks go first: the pose is evaluated from the positions they store, and their update
  // also clears animationUpdated so that the second call does its work.
  UpdateAnimation(GameFrame().CurrentFrameTime, 0);
  UpdateAnimationNow(false, true);
}

void CMeshObject::UpdateAnimationNow(bool force, bool apply) {
  if (!currentPose_) return;
  if (!force && animationUpdated && currentPose_->valid) return;
  bool produced = false;
  // The call stands on the left of the || on purpose. The other way round, a body pose would
  // short-circuit the expression and the legs would not be evaluated.
  for (int32_t t = 0; t < kTrackCount; ++t) produced = EvaluateTrackPose(t, apply) || produced;
  // Only an applied pose is marked valid here. After a call without apply the pose may still count
  // as invalid, and then a later call in the same frame evaluates it again.
  if (produced && apply) currentPose_->valid = 1;
  animationUpdated = 1;
  OnAfterAnimationApplied();
}

void CMeshObject::ResetAnimationState() {
  lastUpdateFrame = 0;
  lastUpdateCompanion = 0;
  animationUpdated = 0;
  for (CChannelTrack& track : tracks) track.Reset();
  // With both played slots at -1, the forced pass removes the sources of both tracks from the
  // mesh.
  UpdateAnimationNow(true, false);
}

bool CMeshObject::IsSoundStubIdle() const {
  // A speech stream is no source of the stub, but it plays on it: the jaw then follows the speech.
  return !soundStub || (!soundStub->GetFirstSource() && !soundStub->IsSpeaking());
}

void CMeshObject::HandAnimationSounds(int32_t soundParameter) {
  if (!soundStub) return;
  const CMeshTemplate* tmpl = GetMeshTemplate();
  CAnimationSoundState state;
  for (int32_t t = 0; t < kTrackCount; ++t) {
    const CChannelTrack& track = tracks[static_cast<size_t>(t)];
    CAnimationSoundTrack& out = state.tracks[t];
    const CAnimationSlot* slot = tmpl ? tmpl->GetAnimationSlot(track.slotIndex) : nullptr;
    if (!slot) continue;
    out.animationIndex = track.slotIndex;
    out.clipEntryIndex = track.playedSlot;
    out.length = track.duration;
    // The sounds get the base time, not the start time, so they follow the phase of the animation
    // including its offset.
    out.startTime = track.baseTime.Ticks();
    out.cycling = track.looped != 0;
    out.blocks = tmpl->GetKeyBlockList(track.playedSlot);
    out.clipStart = slot->Start;
    out.clipEnd = slot->End;
  }
  soundStub->SetAnimationSounds(state, soundParameter != 0);
}

// ---- lifecycle ----------------------------------------------------------------------------------------

bool CMeshObject::TotalDisable(bool disable, bool recursive, bool physics) {
  bool wasAnimated = false;
  if (tracks[0].slotIndex != -1 || tracks[1].slotIndex != -1) {
    // The memo and the pose's valid flag are cleared below so that the tracks move to the current
    // time even if they were already updated in this frame.
    if (gObjectManager) gObjectManager->AddObjectToAnimatedList(this);
    if (currentPose_) currentPose_->valid = 0;
    lastUpdateFrame = 0;
    lastUpdateCompanion = 0;
    animationUpdated = 0;
    if (disable) {
      // The pose stays as it is now, without end reports, and the object stops animating.
      UpdateAnimation(GameFrame().CurrentFrameTime, kUpdateNoEnd);
      UpdateAnimationNow(false, false);
      // Read before the removal below, because the answer of this method depends on it. The base
      // is disabled last, after the pose was brought up to date.
      wasAnimated = IsOnAnimatedList != 0;
      if (gObjectManager) gObjectManager->RemoveObjectFromAnimatedList(this);
    } else {
      UpdateAnimationNow(false, false);
    }
  }
  const bool base = CBaseObject::TotalDisable(disable, recursive, physics);
  return base || (disable && wasAnimated);
}

bool CMeshObject::NeedsUpdate() const {
  if (CBaseObject::NeedsUpdate()) return true;
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return false;
  switch (tmpl->Collision_Type) {
    case kCollisionDynamicBBox:
    case kCollisionDynamicBBoxImmovable:
    case kCollisionExternalGeometry:
    case kCollisionDynamicCylinder:
    case kCollisionDynamicSphere:
      return true;
    default:
      break;
  }
  return tmpl->Use_asset_immediatelly || !LUA_initializer.IsEmpty() || tmpl->HasAnimationSlot(0);
}

void CMeshObject::GameStart(CGameTime startTime, int32_t phase, bool flag) {
  CBaseObject::GameStart(startTime, phase, flag);
  const bool animated = tracks[0].slotIndex != -1 || tracks[1].slotIndex != -1;
  switch (phase) {
    case -3:
      // A merged object builds its batched geometry again; a member joins its merged object's list.
      if (Optimized == kRoleMergedResult) FlagMergedDirty();
      // The owner is looked up by its id, and a missing owner or one that is no mesh is passed
      // over.
      if (Optimized == kRoleMergedMember && gObjectManager) {
        CBaseObject* owner = gObjectManager->FindObjectByID(Optimized_source);
        if (owner && (owner->GetType() & TYPE_MESH))
          static_cast<CMeshObject*>(owner)->CollectMergedMember(this);
      }
      spareWord = 0;
      for (int32_t& word : gameStartWords) word = 0;
      break;
    case 0:
      for (CChannelTrack& track : tracks) {
        if (flag) {
          // A zero time marks a track that was never started and has to stay that way. Setting the
          // base to the start time restarts the others from phase 0, dropping their offset.
          if (track.startTime != CGameTime::ZERO) track.startTime = startTime;
          if (track.baseTime != CGameTime::ZERO) track.baseTime = startTime;
        } else {
          track.paused = 0;
        }
      }
      if (const CMeshTemplate* tmpl = GetMeshTemplate()) {
        for (int32_t level = 1; level <= CMeshTemplate::kMaxLodMeshes; ++level) {
          if (tmpl->HasLodMesh(level)) autoLod = 1;
        }
      }
      break;
    case 2:
      if (animated) {
        if (gObjectManager) gObjectManager->AddObjectToAnimatedList(this);
        // With the blend pose invalid as well, the first frame takes the new pose directly and
        // does not blend from one left over from before the start.
        if (currentPose_) currentPose_->valid = 0;
        if (blendPose_) blendPose_->valid = 0;
        UpdateAnimationNow(false, false);
      }
      break;
    default:
      break;
  }
}

void CMeshObject::RemoveFromManager() {
  CBaseObject::RemoveFromManager();
  animatedBox.Reset();
  relativeAnimatedBox.Reset();
  decals_.Clear();
}

void CMeshObject::RestoreListsAfterLoad() {
  CBaseObject::RestoreListsAfterLoad();
  if (tracks[0].slotIndex == -1 && tracks[1].slotIndex == -1) return;
  // The flags again contain kUpdateNoEnd, so an animation that has already finished does not call
  // scripts while the lists are being restored; its report waits for a later update.
  UpdateAnimation(GameFrame().CurrentFrameTime, 12);
  UpdateAnimationNow(true, true);
}

// ---- level of detail ----------------------------------------------------------------------------------

CMeshData* CMeshObject::GetMeshDataOfLod(int32_t level) const {
  CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return nullptr;
  if (level >= 1 && level <= CMeshTemplate::kMaxLodMeshes) return tmpl->GetLodMesh(level);
  // A level outside the LOD range means the main mesh. A level inside it can give null, which
  // GetLodMeshData answers by falling back to level 0.
  return &tmpl->GetMesh();
}

CMeshData* CMeshObject::GetLodMeshData() const {
  const bool useLod = gRenderingFeel ? gRenderingFeel->Use_mesh_LOD != 0 : true;
  if (lodLevel != 0 && useLod) {
    if (CMeshData* lod = GetMeshDataOfLod(lodLevel)) return lod;
  }
  return GetMeshDataOfLod(0);
}

void CMeshObject::SetLodLevel(int32_t level) {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  lodLevel =
      level >= 1 && level <= CMeshTemplate::kMaxLodMeshes && tmpl && tmpl->HasLodMesh(level) ? level : 0;
}

void CMeshObject::UpdateLod() {
  // The distance is computed only for automatic LOD. Otherwise 0 is passed and not used, and the
  // level goes back to 0, which also drops a level chosen with SetLodLevel.
  UpdateLod(autoLod ? OrvansteadDistanceFromCamera() : 0.0f);
}

void CMeshObject::UpdateLod(float cameraDistance) {
  lodLevel = 0;
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!autoLod || !tmpl) return;
  float best = -1.0f;
  for (int32_t level = 1; level <= CMeshTemplate::kMaxLodMeshes; ++level) {
    if (!tmpl->HasLodMesh(level)) continue;
    const float distance = tmpl->GetLodDistance(level);
    // Takes the greatest distance the camera has reached, so the levels need not be in order. With
    // distances 20, 50 and 100 and the camera at 60, level 2 is chosen. Of two equal distances the
    // lower level wins, and below the first distance the main mesh stays.
    if (distance <= cameraDistance && distance > best) {
      best = distance;
      lodLevel = level;
    }
  }
}

// ---- template-derived answers -------------------------------------------------------------------------

bool CMeshObject::IsObstacle() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (tmpl && tmpl->Collision_Type == kCollisionNone) return false;
  // Both "true" and the template default pass here; the template's part in the decision is the
  // collision type tested above, which overrules even an explicit "true".
  return Obstacle == 2 || Obstacle == 1;
}

bool CMeshObject::HasLightmap() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  // Template and object must both allow the shadow. Dynamic collision excludes it, since a baked
  // shadow would stay behind when the object moves.
  return tmpl && tmpl->Cast_lightmap_shadow && Cast_shadow && !tmpl->IsDynamicCollision();
}

bool CMeshObject::ReceivesLightmapShadow() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  return tmpl && tmpl->Receive_lightmap_shadow && Receive_shadow;
}
