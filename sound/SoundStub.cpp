#include "sound/SoundStub.h"

#include "core/time/GameTime.h"
#include "math/BoundingBox.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "sound/SoundSource.h"

namespace {

std::atomic<int> gNextStubId{0};

// The owner's box is already in world space.
constexpr uint32_t kWorldSpaceBox = 4;

}  // namespace

int CSoundStub::PeekNextId() {
  return gNextStubId.load();
}

CSoundStub::CSoundStub(CBaseObject* ownerObject) : id(gNextStubId.fetch_add(1)) {
  if (!ownerObject) return;
  hasOwner = true;
  owner = ownerObject;
  ownerTemplate = ownerObject->GetTemplate();
  UpdatePositionFromOwner(ownerObject);
  if (ownerTemplate) {
    soundRange = ownerTemplate->Sound_range;
    minRangePercentage = ownerTemplate->Sound_small_range_in_perc;
  }
}

void CSoundStub::UpdatePositionFromOwner(const CBaseObject* object) {
  if (!object) return;
  CBoundingBox box;
  object->GetMyBoundingBox(box);
  const float x = (box.min.x + box.max.x) * 0.5f, y = (box.min.y + box.max.y) * 0.5f,
              z = (box.min.z + box.max.z) * 0.5f;
  if (object->typeBits & kWorldSpaceBox) {
    SetPosition(x, y, z);
    return;
  }
  const auto& m = object->renderMatrix.m;
  SetPosition(x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0],
              x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1],
              x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]);
}

void CSoundStub::SetPosition(float x, float y, float z) {
  position[0] = x;
  position[1] = y;
  position[2] = z;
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

uint8_t& CSoundSourcesListLinks::Flag(CSoundStub* element) {
  return element->isOnSoundSourcesList;
}
CSoundStub*& CSoundSourcesListLinks::Prev(CSoundStub* element) {
  return element->soundSourcesPrev;
}
CSoundStub*& CSoundSourcesListLinks::Next(CSoundStub* element) {
  return element->soundSourcesNext;
}
int32_t CSoundSourcesListLinks::Id(const CSoundStub* element) {
  return element->GetId();
}
