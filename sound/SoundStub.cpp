#include "sound/SoundStub.h"

#include "core/time/GameTime.h"
#include "sound/SoundSource.h"

namespace {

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

CSoundStub::CSoundStub(CBaseObject* ownerObject) : id(gNextStubId.fetch_add(1)) {
  if (!ownerObject) return;
  hasOwner = true;
  owner = ownerObject;
  CSoundStubHooks* scene = GetSoundStubHooks();
  if (!scene) return;
  ownerTemplate = scene->GetOwnerTemplate(ownerObject, soundRange, minRangePercentage);
  UpdatePositionFromOwner(ownerObject);
}

void CSoundStub::UpdatePositionFromOwner(const CBaseObject* object) {
  CSoundStubHooks* scene = GetSoundStubHooks();
  if (!object || !scene) return;
  float x = 0, y = 0, z = 0;
  scene->GetOwnerSoundPosition(object, x, y, z);
  SetPosition(x, y, z);
}

void CSoundStub::SetPosition(float x, float y, float z) {
  position[0].store(x, std::memory_order_relaxed);
  position[1].store(y, std::memory_order_relaxed);
  position[2].store(z, std::memory_order_relaxed);
}

void CSoundStub::GetPosition(float out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = position[i].load(std::memory_order_relaxed);
}

void CSoundStub::SetOcclusion(int type, float level, float lowFrequencyRatio, int roomRatio) {
  occlusionType = type;
  occlusionLevel = level;
  occlusionLFRatio = lowFrequencyRatio;
  occlusionRoomRatio = static_cast<float>(roomRatio);
}

void CSoundStub::SetAnimationSounds(const CAnimationSoundState& state, bool noRetrigger) {
  for (int i = 0; i < 2; ++i) {
    const CAnimationSoundTrack& track = state.tracks[i];
    CSlot& slot = slots[i];
    if (!noRetrigger && track.animationIndex >= 0 &&
        (track.animationIndex != slot.animationIndex || track.startTime != slot.startTime)) {
      slot.retrigger.store(1);
    }
    slot.animationIndex = track.animationIndex;
    slot.clipEntryIndex = track.clipEntryIndex;
    slot.length = CGameTime::FromSeconds(track.length).Ticks();
    slot.startTime = track.startTime;
    slot.cycling = track.cycling ? 1 : 0;
    slot.blocks = track.blocks;
    slot.clipStart = track.clipStart;
    slot.clipEnd = track.clipEnd;
  }
}

void CSoundStub::ClearAnimationSounds() {
  for (CSlot& slot : slots) {
    slot.animationIndex = -1;
    slot.retrigger.store(0);
  }
}

void CSoundStub::AddSource(CSoundSource* source) {
  source->stubPrev = nullptr;
  source->stubNext = firstSource;
  if (firstSource) firstSource->stubPrev = source;
  firstSource = source;
  source->playListStub = this;
}

void CSoundStub::RemoveSource(CSoundSource* source) {
  if (source->playListStub != this) return;
  if (source->stubPrev)
    source->stubPrev->stubNext = source->stubNext;
  else
    firstSource = source->stubNext;
  if (source->stubNext) source->stubNext->stubPrev = source->stubPrev;
  source->stubPrev = source->stubNext = nullptr;
  source->playListStub = nullptr;
}
