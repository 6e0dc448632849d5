/*
 * Keeps the state of a point that sounds come from, shared between the main thread and the sound
 * thread. Setters write under the stub's lock and readers take whole copies, so neither thread
 * works on a half-written update. Questions about the scene go through the installed hooks, asked
 * outside the lock. Animation changes reach the sound thread as retrigger flags that stay set
 * until taken or cleared. The play list has no lock and relies on one thread changing it.
 */
#include "sound/SoundStub.h"

#include "core/time/GameTime.h"
#include "sound/SoundSource.h"

namespace {

// Atomic, so stubs made at the same time still get different ids.
std::atomic<int> gNextStubId{0};
CSoundStubHooks* gStubHooks = nullptr;

}  // namespace

CSoundStubHooks* GetSoundStubHooks() {
  return gStubHooks;
}

void SetSoundStubHooks(CSoundStubHooks* hooks) {
  gStubHooks = hooks;
}

int CSoundStub::PeekNextId() {
  return gNextStubId.load();
}

// The id is used up even without an owner. State is written here without the lock, since no other
// thread can know the stub yet.
CSoundStub::CSoundStub(CBaseObject* ownerObject) : id(gNextStubId.fetch_add(1)) {
  if (!ownerObject) return;
  hasOwner = true;
  state_.owner = ownerObject;
  CSoundStubHooks* scene = GetSoundStubHooks();
  // Without hooks the stub still counts as owned, but has no template and keeps range 0.
  if (!scene) return;
  ownerTemplate = scene->GetOwnerTemplate(ownerObject, state_.soundRange, state_.minRangePercentage);
  UpdatePositionFromOwner(ownerObject);
}

void CSoundStub::UpdatePositionFromOwner(const CBaseObject* object) {
  CSoundStubHooks* scene = GetSoundStubHooks();
  if (!object || !scene) return;
  float x = 0, y = 0, z = 0;
  scene->GetOwnerSoundPosition(object, x, y, z);
  // SetPosition takes the lock itself; the mutex is not recursive, so callers must not hold it.
  SetPosition(x, y, z);
}

void CSoundStub::SetPosition(float x, float y, float z) {
  std::lock_guard lock(lock_);
  state_.position[0] = x;
  state_.position[1] = y;
  state_.position[2] = z;
}

void CSoundStub::GetPosition(float out[3]) const {
  std::lock_guard lock(lock_);
  for (int i = 0; i < 3; ++i) out[i] = state_.position[i];
}

CSoundStub::CState CSoundStub::GetState() const {
  std::lock_guard lock(lock_);
  return state_;
}

CBaseObject* CSoundStub::GetOwner() const {
  std::lock_guard lock(lock_);
  return state_.owner;
}

// hasOwner and ownerTemplate keep their values, so hasOwner tells that there once was an owner,
// not that there is one.
void CSoundStub::ClearOwner() {
  std::lock_guard lock(lock_);
  state_.owner = nullptr;
}

void CSoundStub::SetSoundRange(float range) {
  std::lock_guard lock(lock_);
  state_.soundRange = range;
}

void CSoundStub::SetSoundRange(float range, float minRangePercentage) {
  std::lock_guard lock(lock_);
  state_.soundRange = range;
  state_.minRangePercentage = minRangePercentage;
}

void CSoundStub::SetSurfaceMaterial(int32_t material) {
  std::lock_guard lock(lock_);
  state_.surfaceMaterial = material;
}

void CSoundStub::SetRoomEnvironment(int32_t environment) {
  std::lock_guard lock(lock_);
  state_.roomEnvironment = environment;
}

// Locks twice, for the copy and for the store, and leaves the lock free during the scene's search.
void CSoundStub::UpdateRoomEnvironment() {
  CSoundStubHooks* scene = GetSoundStubHooks();
  float at[3];
  GetPosition(at);
  SetRoomEnvironment(scene ? scene->GetRoomEnvironmentAt(at[0], at[1], at[2]) : 0);
}

void CSoundStub::SetOcclusion(int type, float level, float lowFrequencyRatio, int roomRatio) {
  std::lock_guard lock(lock_);
  state_.occlusionType = type;
  state_.occlusionLevel = level;
  state_.occlusionLFRatio = lowFrequencyRatio;
  state_.occlusionRoomRatio = static_cast<float>(roomRatio);
}

void CSoundStub::SetLastOcclusionTest(int64_t time) {
  std::lock_guard lock(lock_);
  state_.lastOcclusionTest = time;
}

void CSoundStub::SetAnimationSounds(const CAnimationSoundState& state, bool noRetrigger) {
  std::lock_guard lock(lock_);
  for (int i = 0; i < 2; ++i) {
    const CAnimationSoundTrack& track = state.tracks[i];
    CSlot& slot = slots_[i];
    // Must compare before the slot is overwritten below. The same animation with a new start time
    // counts as a restart. With noRetrigger the new values are still stored, so the next call sees
    // no change.
    if (!noRetrigger && track.animationIndex >= 0 &&
        (track.animationIndex != slot.animationIndex || track.startTime != slot.startTime)) {
      slot.retrigger = 1;
    }
    slot.animationIndex = track.animationIndex;
    slot.clipEntryIndex = track.clipEntryIndex;
    // Converted to ticks, the unit of startTime.
    slot.length = CGameTime::FromSeconds(track.length).Ticks();
    slot.startTime = track.startTime;
    slot.cycling = track.cycling ? 1 : 0;
    slot.blocks = track.blocks;
    slot.clipStart = track.clipStart;
    slot.clipEnd = track.clipEnd;
  }
}

void CSoundStub::ClearAnimationSounds() {
  std::lock_guard lock(lock_);
  for (CSlot& slot : slots_) {
    // Index -1 makes the next valid track differ, so even the same animation fires again.
    slot.animationIndex = -1;
    slot.retrigger = 0;
  }
}

void CSoundStub::GetAnimationSlots(CSlot out[2]) const {
  std::lock_guard lock(lock_);
  out[0] = slots_[0];
  out[1] = slots_[1];
}

void CSoundStub::TakeAnimationSlots(CSlot out[2]) {
  std::lock_guard lock(lock_);
  for (int i = 0; i < 2; ++i) {
    out[i] = slots_[i];
    // Cleared under the same lock as the copy, so a flag raised in between cannot be lost.
    slots_[i].retrigger = 0;
  }
}

void CSoundStub::SetSpeaking(uint8_t value) {
  std::atomic_ref<uint8_t>(speaking).store(value);
}

uint8_t CSoundStub::IsSpeaking() const {
  // The cast is there because this atomic_ref needs a non-const object; the value is only read.
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(speaking)).load();
}

// Puts the source at the front. It must not be in another list, as its old links are overwritten.
void CSoundStub::AddSource(CSoundSource* source) {
  CSoundSource* head = firstSource.load();
  source->stubPrev = nullptr;
  source->stubNext = head;
  if (head) head->stubPrev = source;
  firstSource.store(source);
  source->playListStub = this;
}

void CSoundStub::RemoveSource(CSoundSource* source) {
  // Makes a second removal, or one through the wrong stub, do nothing.
  if (source->playListStub != this) return;
  if (source->stubPrev)
    source->stubPrev->stubNext = source->stubNext;
  else
    firstSource.store(source->stubNext);
  if (source->stubNext) source->stubNext->stubPrev = source->stubPrev;
  source->stubPrev = source->stubNext = nullptr;
  source->playListStub = nullptr;
}
