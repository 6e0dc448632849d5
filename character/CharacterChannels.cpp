// Animation channels, mimicry and eyelids: the channel classes, the character's operations on them by
// id, their per-frame update and application, and their savegame chunks.

#include "character/CharacterChannels.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "character/CharacterObject.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/ChunkSaver.h"
#include "math/Random.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimSource.h"
#include "mesh/animation/AnimationSlot.h"
#include "script/LuaSystem.h"

namespace {

// The most channels a savegame may hold.
constexpr int32_t kMaxSavedChannels = 256;
// The most template slots a saved slot index may name.
constexpr int32_t kMaxSlots = 600;

CMeshData* MainMesh(const CBaseCharacterObject* owner) {
  CMeshTemplate* tmpl = owner ? owner->GetMeshTemplate() : nullptr;
  return tmpl ? &tmpl->GetMesh() : nullptr;
}

int32_t NodeCount(const CBaseCharacterObject* owner) {
  const CMeshData* mesh = MainMesh(owner);
  return mesh ? mesh->GetNodeCount() : 0;
}

// A negative index means no slot and gives null, as does an owner without a template, so callers
// can pass a stored track or base-pose index straight through.
CAnimationSlot* Slot(const CBaseCharacterObject* owner, int32_t index) {
  CMeshTemplate* tmpl = owner ? owner->GetMeshTemplate() : nullptr;
  return tmpl && index >= 0 ? tmpl->GetAnimationSlot(index) : nullptr;
}

// A set that is still in STATE_NOT_LOADED counts as absent here, so a channel never starts an
// animation, or builds a base pose, from data that has not arrived.
CAnimationSet* LoadedSet(CAnimationSlot* slot) {
  CAnimationSet* set = slot ? slot->GetAnimationSetRef() : nullptr;
  return set && set->state != CAnimationSet::STATE_NOT_LOADED ? set : nullptr;
}

// A fixed-size item read through a scratch copy; false (logged) when it is missing or of another size.
bool TransferFixed(ChunkSaver& saver, const char* tag, void* field, int32_t size) {
  if (saver.IsWriting()) {
    saver.SaveItem(tag, field, size);
    return true;
  }
  // Channels repeat their tags: each item is the next one of its tag after what was read.
  if (!saver.SkipToNextChild(tag)) return false;
  // The item lands in a scratch buffer first, so a missing or wrongly sized item leaves the
  // caller's field at the value it had before the call. Callers rely on this to keep their
  // defaults.
  std::vector<uint8_t> scratch(static_cast<size_t>(size));
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = tag;
  op.data = scratch.data();
  op.size = size;
  if (!saver.Serialize(op)) return false;
  if (saver.GetFoundSize() != size) {
    if (gConsole)
      gConsole->print(1, "Animation channel: item '%s' holds %d bytes instead of %d", tag,
                      saver.GetFoundSize(), size);
    return false;
  }
  std::memcpy(field, scratch.data(), static_cast<size_t>(size));
  return true;
}

// -1 stands for no slot and is accepted. With kMaxSlots at 600 the highest accepted index is 599.
// The check does not promise that the slot exists in the template; Slot and its callers deal with
// a null result.
bool SlotIndexAcceptable(int32_t slot) {
  return slot >= -1 && slot < kMaxSlots;
}

}  // namespace

// ---- CBitVector -------------------------------------------------------------------------------------------

void CBitVector::Resize(int32_t bits) {
  // The byte count is bits / 8 + 1, so 12 bits take 2 bytes and 16 bits take 3. Serialize checks
  // saved masks against the same formula, so the two must change together. Bits already set
  // survive growing, and the added bytes start at zero.
  bits = std::max(bits, 0);
  bitCount_ = bits;
  bytes_.resize(bits > 0 ? static_cast<size_t>(bits / 8 + 1) : 0, 0);
}

// The range check goes by whole bytes, not by bitCount_; ToNodeBits is what stops at the bit
// count. Negative bits read as false, which covers the -1 that FindNodeBitByName returns for an
// unknown bone.
bool CBitVector::Get(int32_t bit) const {
  if (bit < 0 || bit / 8 >= GetByteSize()) return false;
  return (bytes_[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1;
}

void CBitVector::Set(int32_t bit, bool on) {
  if (bit < 0 || bit / 8 >= GetByteSize()) return;
  uint8_t& byte = bytes_[static_cast<size_t>(bit / 8)];
  // Bits are stored lowest first: bit 10 lives in byte 1 under mask 4, because 10 / 8 is 1 and 10
  // % 8 is 2. Get and the saved byte array use the same order.
  const auto mask = static_cast<uint8_t>(1u << (bit % 8));
  byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

CNodeBits CBitVector::ToNodeBits() const {
  CNodeBits bits;
  // CNodeBits has a fixed size, so nodes of a larger mesh beyond that size are dropped from the
  // result.
  const int32_t n = std::min(bitCount_, static_cast<int32_t>(bits.size()));
  for (int32_t i = 0; i < n; ++i)
    if (Get(i)) bits.set(static_cast<size_t>(i));
  return bits;
}

bool CBitVector::Serialize(int32_t mode, int32_t maxBits) {
  ChunkSaver& saver = gChunkSaver;
  if (mode == 0) {
    int32_t bits = bitCount_;
    int32_t size = GetByteSize();
    saver.SaveItem("BVsi", bits);
    saver.SaveItem("BVab", size);
    saver.SaveItem("BVar", bytes_.data(), size);
    return true;
  }
  int32_t bits = 0;
  int32_t size = 0;
  const bool haveBits = TransferFixed(saver, "BVsi", &bits, 4);
  const bool haveSize = TransferFixed(saver, "BVab", &size, 4);
  // The size is derived again from the bit count to catch a mask whose two headers disagree: 20
  // bits must come with 3 bytes, and 0 bits with 0 bytes.
  const int32_t expected = bits > 0 ? bits / 8 + 1 : 0;
  // The saved size is clamped before it is used for the buffer, so a damaged value can neither go
  // negative nor ask for more than the mesh's own mask would need. The comparison further down
  // still uses the unclamped size and refuses it.
  std::vector<uint8_t> read(static_cast<size_t>(std::clamp(size, 0, maxBits / 8 + 1)), 0);
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = "BVar";
  op.data = read.data();
  op.size = static_cast<int32_t>(read.size());
  if (saver.SkipToNextChild("BVar")) saver.Serialize(op);
  if (!haveBits || !haveSize || bits < 0 || bits > maxBits || size != expected) {
    if (gConsole)
      gConsole->print(1,
                      "Animation channel: saved mask of %d bits in %d bytes refused (the mesh has %d nodes)",
                      bits, size, maxBits);
    // A refused mask becomes empty but keeps its length, so the channel moves no bones and can
    // still have bones added by node index.
    bytes_.assign(bytes_.size(), 0);
    return false;
  }
  bitCount_ = bits;
  bytes_ = std::move(read);
  // The mask keeps one bit per node of the mesh.
  if (bitCount_ < maxBits) Resize(maxBits);
  return true;
}

// ---- CAnimationChannel ----------------------------------------------------------------------------------

CAnimationChannel::CAnimationChannel(int32_t type, int32_t id, CBaseCharacterObject* owner)
    : type_(type), id_(id), owner_(owner) {
  // The mask gets one bit per node of the owner's mesh. If the owner has no mesh the mask has no
  // bytes, and every later AddBone on it is silently ignored.
  boneMask_.Resize(NodeCount(owner));
  CAnimationChannel::Reset();
}

// Only hierarchy channels blend from the previous pose by default; other types start with blend
// off. The bone mask is left alone, so a reset channel still governs the same bones.
void CAnimationChannel::Reset() {
  track.Reset();
  track.blend = type_ == TYPE_HIERARCHY ? 1 : 0;
  interpolationTime = 0.0f;
  reserved2 = 0;
}

void CAnimationChannel::AddBone(int32_t bit, const char* /*name*/, bool /*basePoseFlag*/) {
  boneMask_.Set(bit, true);
}

void CAnimationChannel::RemoveBone(int32_t bit) {
  boneMask_.Set(bit, false);
}

bool CAnimationChannel::Serialize(int32_t mode) {
  ChunkSaver& saver = gChunkSaver;
  uint8_t block[kSavedBlockSize] = {};
  // One list of offsets serves both directions: mode 0 copies the fields into the block, any other
  // mode copies the block into the fields. memcpy is used because the members are moved as raw
  // bytes at fixed places.
  const auto at = [&block, mode](size_t offset, void* field, size_t size) {
    if (mode == 0) {
      std::memcpy(block + offset, field, size);
    } else {
      std::memcpy(field, block + offset, size);
    }
  };
  int32_t type = type_;
  int32_t id = id_;
  // These offsets are the saved layout. Moving or resizing an entry makes existing savegames read
  // wrongly, so both directions must keep the same numbers.
  const auto fields = [&]() {
    at(0, &reserved0, 4);
    at(4, &type, 4);
    at(8, &id, 4);
    at(12, &reserved1, 4);
    at(16, &track.slotIndex, 4);
    at(20, &track.playedSlot, 4);
    at(24, &track.duration, 4);
    at(28, &track.interpolationTime, 4);
    at(32, &track.looped, 1);
    at(33, &track.blend, 1);
    at(34, &track.paused, 1);
    at(35, &track.spare, 1);
    at(36, &track.position, 4);
    at(40, &track.startTime, 8);
    at(48, &track.lastUpdateTime, 8);
    at(56, &track.baseTime, 8);
    at(64, &interpolationTime, 4);
    at(68, &reserved2, 4);
  };
  bool ok = true;
  if (mode == 0) {
    fields();
    saver.SaveItem("HC01", block, kSavedBlockSize);
  } else if (TransferFixed(saver, "HC01", block, kSavedBlockSize)) {
    // The old track is kept so that a block with an impossible slot index or a non-finite number
    // can be undone. The type goes into a local and is dropped on reading, since the object was
    // already created as its type; the id, however, is taken over.
    const CChannelTrack before = track;
    fields();
    id_ = id;
    if (!SlotIndexAcceptable(track.slotIndex) || !SlotIndexAcceptable(track.playedSlot) ||
        !std::isfinite(track.duration) || !std::isfinite(track.position) ||
        !std::isfinite(interpolationTime)) {
      if (gConsole)
        gConsole->print(1, "Animation channel %d: saved track (slots %d, %d) refused", id, track.slotIndex,
                        track.playedSlot);
      track = before;
      ok = false;
    }
  } else {
    ok = false;
  }
  // The mask is read even when the block before it was refused, so the bones are still restored
  // and the mask's items do not stay behind for the next channel to pick up.
  if (!boneMask_.Serialize(mode, NodeCount(owner_))) ok = false;
  return ok;
}

// ---- CHierarchyChannel ----------------------------------------------------------------------------------

CHierarchyChannel::CHierarchyChannel(int32_t id, CBaseCharacterObject* owner)
    : CAnimationChannel(TYPE_HIERARCHY, id, owner) {
  basePoseMask_.Resize(NodeCount(owner));
}

CHierarchyChannel::~CHierarchyChannel() = default;

// The base-pose mask is filled only here, from bones added with the flag, so it stays a subset of
// the bones added to the channel. ApplyChannels hands it over together with the base pose.
void CHierarchyChannel::AddBone(int32_t bit, const char* name, bool basePoseFlag) {
  CAnimationChannel::AddBone(bit, name, basePoseFlag);
  if (basePoseFlag) basePoseMask_.Set(bit, true);
}

void CHierarchyChannel::RemoveBone(int32_t bit) {
  CAnimationChannel::RemoveBone(bit);
  basePoseMask_.Set(bit, false);
}

// Null and the empty string both mean no script, which is how a channel saved without one comes
// back from its empty saved string.
void CHierarchyChannel::SetEndScript(const char* script) {
  hasEndScript_ = script && *script;
  endScript_ = hasEndScript_ ? script : "";
}

void CHierarchyChannel::RunEndScript() {
  if (!hasEndScript_) return;
  // The script is moved out and the flag cleared before the call, because the script may start a
  // new animation on this channel or remove the channel altogether. This also makes it run once
  // per SetEndScript. Nothing of the channel may be touched after the call.
  const std::string script = std::move(endScript_);
  endScript_.clear();
  hasEndScript_ = false;
  gLua.CallObjectMethod(owner_, script.c_str());
}

void CHierarchyChannel::Update(CGameTime now, float step, int32_t flags) {
  // Progress depends on slotIndex, while ApplyChannels draws by playedSlot. A channel whose
  // slotIndex is -1 therefore stops advancing here but keeps its last position.
  CAnimationSlot* slot = track.slotIndex >= 0 ? Slot(owner_, track.slotIndex) : nullptr;
  if (!slot) return;
  if (track.paused) {
    // Shifting both times by the frame's step keeps the distance from them to now constant, so a
    // paused animation holds its position and resumes without a jump, and its cross-fade stands
    // still too.
    const CGameTime shift(SecondsToTicks(step));
    track.startTime += shift;
    track.baseTime += shift;
  }
  float s0 = 0.0f;
  float s1 = 1.0f;
  slot->GetRange(s0, s1);
  CAnimationSet* set = slot->GetAnimationSetRef();
  if (!set) return;
  // The phase counts how many lengths have passed since baseTime. A length of zero or less pins it
  // to 0, so such a track stays at the start of its range and never reaches the end script.
  const double phase = track.duration > 0.0f ? now.TimeDifference(track.baseTime) / track.duration : 0.0;
  // Taking off the floor wraps loops and also handles a start in the future: phase 2.25 gives
  // 0.25, and phase -0.25 gives 0.75.
  const double fraction = phase - std::floor(phase);
  // The fraction is mapped into the slot's range and then into the set's seconds. With a range of
  // 0.2 to 0.8, a set of 4 seconds and a fraction of 0.25, the position is (0.2 + 0.15) * 4 = 1.4
  // seconds.
  track.position = std::max(0.0f, static_cast<float>((s0 + fraction * (s1 - s0)) * set->duration));
  track.lastUpdateTime = now;
  // A finished track that does not loop is held on the last position of its range, since the
  // wrapped fraction would throw it back to the start. Flag 4 suppresses the end script for this
  // update but leaves it pending. The script call stays last because it may destroy this channel.
  if (phase >= 1.0 && !track.looped) {
    track.position = s1 * set->duration;
    if (!(flags & 4)) RunEndScript();
  }
}

bool CHierarchyChannel::Serialize(int32_t mode) {
  bool ok = CAnimationChannel::Serialize(mode);
  ChunkSaver& saver = gChunkSaver;
  uint8_t block[12] = {};
  if (mode == 0) {
    std::memcpy(block, &reserved3, 4);
    std::memcpy(block + 4, &activeBasePose, 4);
    std::memcpy(block + 8, &basePoseFactor, 4);
  }
  // While writing, this call saves the block filled above; while reading, it fills the block, and
  // the values are checked before use. If the item is missing, the channel keeps its defaults.
  if (TransferFixed(saver, "AC01", block, 12) && mode == 1) {
    int32_t active = 0;
    float factor = 0.0f;
    std::memcpy(&reserved3, block, 4);
    std::memcpy(&active, block + 4, 4);
    std::memcpy(&factor, block + 8, 4);
    // activeBasePose is an index into the two base poses, so anything but 1 is turned into 0.
    activeBasePose = active == 1 ? 1 : 0;
    basePoseFactor = std::isfinite(factor) ? std::clamp(factor, 0.0f, 1.0f) : 0.0f;
  }
  if (mode == 0) {
    std::string script = endScript_;
    saver.SaveString("ACes", script);
  } else {
    std::string script;
    if (saver.SkipToNextChild("ACes")) saver.SaveString("ACes", script);
    SetEndScript(script.c_str());
  }
  // The base poses come after the common part because rebuilding one looks the channel up by its
  // id and uses its bone mask, and both were restored by CAnimationChannel::Serialize above. Only
  // the slot index is saved; the pose itself is computed again.
  for (int32_t which = 0; which < 2; ++which) {
    int32_t slot = basePoses[which].slot;
    TransferFixed(saver, "Acba", &slot, 4);
    if (mode == 1) {
      if (!SlotIndexAcceptable(slot)) {
        if (gConsole) gConsole->print(1, "Animation channel %d: saved base-pose slot %d refused", id_, slot);
        slot = -1;
        ok = false;
      }
      basePoses[which].slot = slot;
      if (slot >= 0 && owner_) owner_->SetupBasePoseInAnimationChannelBySlot(id_, slot, which);
    }
  }
  if (!basePoseMask_.Serialize(mode, NodeCount(owner_))) ok = false;
  return ok;
}

// ---- CMimicryChannel and CEyeLidsChannel --------------------------------------------------------------

CMimicryChannel::CMimicryChannel(int32_t id, CBaseCharacterObject* owner)
    : CAnimationChannel(TYPE_MIMICRY, id, owner) {
  // The channel plays from a set of its own that holds procedural sources, one per bone, instead
  // of from an animation slot of the template.
  ownSet_.state = 4;
  track.blend = 0;
}

CMimicryChannel::~CMimicryChannel() {
  ownSet_.Clear();
}

CProcAnimRotation* CMimicryChannel::FindSource(int32_t node) const {
  if (node < 0) return nullptr;
  return dynamic_cast<CProcAnimRotation*>(ownSet_.FindChannelByOwnerId(node));
}

void CMimicryChannel::AddBone(int32_t bit, const char* name, bool /*basePoseFlag*/) {
  // The mask doubles as the record of which bones have a source, so adding a bone twice does not
  // create a second source. An unknown bone, passed as -1, is ignored.
  if (bit < 0 || boneMask_.Get(bit)) return;
  boneMask_.Set(bit, true);
  // The sources stay ordered by node position: the set is rebuilt around the new one.
  auto* source = new CProcAnimRotation(name, bit);
  source->SetOwned(true);
  std::vector<CAnimSource*> sources(ownSet_.GetChannels(), ownSet_.GetChannels() + ownSet_.GetChannelCount());
  // The new source goes before the first one with a higher node index: adding 5 to sources for 3
  // and 9 gives 3, 5, 9.
  auto place =
      std::find_if(sources.begin(), sources.end(), [bit](CAnimSource* s) { return s->GetOwnerId() > bit; });
  sources.insert(place, source);
  CAnimationSet rebuilt;
  for (CAnimSource* s : sources) rebuilt.AddChannel(s);
  // The old set gives its sources up without deleting them: they move into the rebuilt order.
  for (int32_t i = 0; i < ownSet_.GetChannelCount(); ++i) ownSet_.GetChannel(i)->SetOwned(false);
  ownSet_.Clear();
  // Ownership is handed back once the old set is empty. The source objects themselves are never
  // recreated, so a pointer obtained from FindSource stays good when further bones are added.
  for (CAnimSource* s : sources) s->SetOwned(true);
  const int32_t state = ownSet_.state;
  const std::string setName = ownSet_.name;
  ownSet_.TakeChannels(rebuilt);
  ownSet_.state = state;
  ownSet_.name = setName;
}

void CMimicryChannel::RemoveBone(int32_t bit) {
  boneMask_.Set(bit, false);
  std::vector<CAnimSource*> sources(ownSet_.GetChannels(), ownSet_.GetChannels() + ownSet_.GetChannelCount());
  // All sources are disowned first so that clearing the set leaves them alive. The loop then
  // deletes the one that belongs to the removed bone and gives the rest, in their old order, to
  // the rebuilt set. Pointers to the removed bone's source are invalid afterwards.
  for (CAnimSource* s : sources) s->SetOwned(false);
  ownSet_.Clear();
  CAnimationSet rebuilt;
  for (CAnimSource* s : sources) {
    if (s->GetOwnerId() == bit) {
      delete s;
      continue;
    }
    s->SetOwned(true);
    rebuilt.AddChannel(s);
  }
  const int32_t state = ownSet_.state;
  const std::string setName = ownSet_.name;
  // State and name are carried around TakeChannels by hand, so the set keeps its own and not those
  // of the temporary one.
  ownSet_.TakeChannels(rebuilt);
  ownSet_.state = state;
  ownSet_.name = setName;
}

CEyeLidsChannel::CEyeLidsChannel(int32_t id, CBaseCharacterObject* owner, const char* upperBone,
                                 const char* lowerBone, const CLidPositions& positions)
    : CMimicryChannel(id, owner), positions_(positions) {
  // A bone missing from the mesh gives -1, which AddBone ignores; the lid then has no source and
  // the pose helper and PlaceLids skip it. The rotation is set once here, and later movement
  // changes only the offset. Both lids start open.
  upperNode_ = owner ? owner->FindNodeBitByName(upperBone) : -1;
  lowerNode_ = owner ? owner->FindNodeBitByName(lowerBone) : -1;
  AddBone(upperNode_, upperBone, false);
  AddBone(lowerNode_, lowerBone, false);
  const auto pose = [](const CVector3& angles, const CVector3& offset, CProcAnimRotation* source) {
    if (!source) return;
    source->SetAngleX(angles.x);
    source->SetAngleY(angles.y);
    source->SetAngleZ(angles.z);
    source->SetOffset(offset);
  };
  pose(positions_.upperRotation, positions_.upperOpen, GetUpperSource());
  pose(positions_.lowerRotation, positions_.lowerOpen, GetLowerSource());
}

void CEyeLidsChannel::EnableWink(bool enable, float duration, float minimum, float maximum,
                                 CEyeLidsChannel* paired) {
  winkEnabled_ = enable ? 1 : 0;
  winkDuration_ = duration;
  winkMinimum_ = minimum;
  winkMaximum_ = maximum;
  // A countdown of zero makes the first wink due at the next Update instead of after a random
  // wait.
  winkCountdown_ = 0.0f;
  paired_ = paired;
}

// 1 is fully open and 0 fully closed, with a straight line between them: 0.25 gives a quarter of
// the open offset plus three quarters of the closed one. Values are not clamped, so a factor above
// 1 moves the lid past its open place.
void CEyeLidsChannel::PlaceLids(float upper, float lower) {
  if (CProcAnimRotation* source = GetUpperSource())
    source->SetOffset(positions_.upperOpen * upper + positions_.upperClosed * (1.0f - upper));
  if (CProcAnimRotation* source = GetLowerSource())
    source->SetOffset(positions_.lowerOpen * lower + positions_.lowerClosed * (1.0f - lower));
}

void CEyeLidsChannel::ProcessActions(float step) {
  // The lid factors belong to the character and not to the channel, so both eyes read the same
  // ones.
  CMimicrySettings& settings = owner_->GetMimicrySettings();
  elapsed_ += step;
  // Several short actions can finish in one frame. With 0.3 seconds elapsed and a first action of
  // 0.2, that action completes and the remaining 0.1 goes to the next one. An action of zero
  // length is applied at once and uses up no time.
  while (!queue_.empty() && elapsed_ > 0.0f) {
    const CEyeLidsAction action = queue_.front();
    const float b = action.duration > 0.0f ? std::min(elapsed_ / action.duration, 1.0f) : 1.0f;
    const float h = ((1.0f - b) * upperValue_ + b * action.upperTarget) * settings.upperLidFactor;
    const float f = ((1.0f - b) * lowerValue_ + b * action.lowerTarget) * settings.lowerLidFactor;
    PlaceLids(h, f);
    // An unfinished action stays at the front with its elapsed time kept. upperValue_ and
    // lowerValue_ still hold the values it started from, so the next frame interpolates from the
    // same start.
    if (elapsed_ < action.duration) return;
    elapsed_ -= action.duration;
    upperValue_ = action.upperTarget;
    lowerValue_ = action.lowerTarget;
    if (action.keep) {
      settings.upperLidFactor = action.upperTarget;
      settings.lowerLidFactor = action.lowerTarget;
    }
    queue_.erase(queue_.begin());
  }
  PlaceLids(upperValue_ * settings.upperLidFactor, lowerValue_ * settings.lowerLidFactor);
  // Time spent with nothing queued is thrown away; otherwise the next action would begin partly or
  // wholly finished.
  elapsed_ = 0.0f;
}

void CEyeLidsChannel::Update(CGameTime /*now*/, float step, int32_t /*flags*/) {
  ProcessActions(step);
  if (!winkEnabled_) return;
  winkCountdown_ -= step;
  if (winkCountdown_ > 0.0f) return;
  // An automatic wink is skipped, not postponed, when either eye still has actions queued: the
  // countdown below restarts in both cases. Both eyes get the same pair of actions here, which
  // keeps them in step.
  if (queue_.empty() && (!paired_ || paired_->queue_.empty())) {
    const CEyeLidsAction close{0.0f, 0.0f, winkDuration_, 0};
    const CEyeLidsAction open{1.0f, 1.0f, winkDuration_, 0};
    AddAction(close);
    AddAction(open);
    if (paired_) {
      paired_->AddAction(close);
      paired_->AddAction(open);
    }
  }
  const int r = RandomInt(0);
  // The random number is scaled from 0..32767 to the range between minimum and maximum. With 2 and
  // 6 seconds, a duration of 0.1 and r = 16384, the next wink is due in about 4.1 seconds.
  winkCountdown_ =
      winkMinimum_ + static_cast<float>(r) * (winkMaximum_ - winkMinimum_) / 32767.0f + winkDuration_;
}

std::unique_ptr<CAnimationChannel> CreateAnimationChannel(CBaseCharacterObject* owner, int32_t id,
                                                          int32_t type) {
  if (type == CAnimationChannel::TYPE_HIERARCHY) return std::make_unique<CHierarchyChannel>(id, owner);
  if (type == CAnimationChannel::TYPE_MIMICRY) return std::make_unique<CMimicryChannel>(id, owner);
  return nullptr;
}

// ---- the character's channel operations ---------------------------------------------------------------

CAnimationChannel* CBaseCharacterObject::FindChannel(int32_t id, int32_t* position) const {
  // The binary search needs channels_ sorted by id, so every insertion must use the position
  // reported here. The position is set even when the id is absent: among ids 2, 5 and 9, looking
  // for 7 returns null and position 2.
  const auto at =
      std::lower_bound(channels_.begin(), channels_.end(), id,
                       [](const std::unique_ptr<CAnimationChannel>& c, int32_t v) { return c->GetId() < v; });
  if (position) *position = static_cast<int32_t>(at - channels_.begin());
  return at != channels_.end() && (*at)->GetId() == id ? at->get() : nullptr;
}

// The returned index is both the node's place in the mesh and its bit in the channel masks. Only
// the part after the last dot is compared, ignoring case, so "Rig.Head" matches "head". If several
// nodes match, the first wins; an empty name matches none.
int32_t CBaseCharacterObject::FindNodeBitByName(const char* name) const {
  const CMeshData* mesh = MainMesh(this);
  if (!mesh || !name || !*name) return -1;
  const auto tail = [](const char* text) {
    const char* dot = std::strrchr(text, '.');
    return dot ? dot + 1 : text;
  };
  const char* wanted = tail(name);
  for (int32_t i = 0; i < mesh->GetNodeCount(); ++i)
    if (strcasecmp(tail(mesh->nodes[static_cast<size_t>(i)].GetName().c_str()), wanted) == 0) return i;
  return -1;
}

void CBaseCharacterObject::AddHierarchyChannel(int32_t id, int32_t type) {
  int32_t position = 0;
  // An id already in use keeps its channel, whatever type was asked for. An unknown type creates
  // nothing.
  if (FindChannel(id, &position)) return;
  std::unique_ptr<CAnimationChannel> channel = CreateAnimationChannel(this, id, type);
  if (channel) channels_.insert(channels_.begin() + position, std::move(channel));
}

void CBaseCharacterObject::RemoveHierarchyChannel(int32_t id) {
  // -1 is reserved for removing every channel, so code that stores -1 for "no channel" has to
  // check before calling.
  if (id == -1) {
    channels_.clear();
    return;
  }
  int32_t position = 0;
  if (FindChannel(id, &position)) channels_.erase(channels_.begin() + position);
}

void CBaseCharacterObject::AddBoneToHierarchyChannel(int32_t id, const char* boneName) {
  CAnimationChannel* channel = FindChannel(id);
  const int32_t bit = FindNodeBitByName(boneName);
  if (channel && bit >= 0) channel->AddBone(bit, boneName, false);
}

void CBaseCharacterObject::RemoveBoneFromHierarchyChannel(int32_t id, const char* boneName) {
  CAnimationChannel* channel = FindChannel(id);
  const int32_t bit = FindNodeBitByName(boneName);
  if (channel && bit >= 0) channel->RemoveBone(bit);
}

void CBaseCharacterObject::AddBonesChildrenToHierarchyChannel(int32_t id, const char* boneName,
                                                              bool includeBone) {
  CAnimationChannel* channel = FindChannel(id);
  const int32_t bone = FindNodeBitByName(boneName);
  const CMeshData* mesh = MainMesh(this);
  if (!channel || bone < 0 || !mesh) return;
  if (includeBone) channel->AddBone(bone, boneName, false);
  for (int32_t i = 0; i < mesh->GetNodeCount(); ++i) {
    // Each node climbs its parent chain until it meets the bone, so descendants at any depth are
    // found. The bone itself is not matched by this walk, hence includeBone. The guard ends the
    // climb after as many steps as there are nodes, even if the parents form a loop.
    for (int32_t p = mesh->nodes[static_cast<size_t>(i)].parent, guard = 0;
         p >= 0 && guard < mesh->GetNodeCount(); p = mesh->nodes[static_cast<size_t>(p)].parent, ++guard) {
      if (p == bone) {
        channel->AddBone(i, mesh->nodes[static_cast<size_t>(i)].GetName().c_str(), false);
        break;
      }
    }
  }
}

void CBaseCharacterObject::ActivateChannelAnimation(int32_t id, const char* slotName, int32_t flags,
                                                    const CGameTime* start, const char* endScript,
                                                    float timeScale, float offset) {
  CMeshTemplate* tmpl = GetMeshTemplate();
  const int32_t slot = tmpl && slotName ? tmpl->FindAnimationSlotIndex(slotName) : -1;
  // A name that is not found becomes slot -1, which stops the channel's progress. The -1 for
  // interpolation selects the slot's own interpolation time.
  ActivateChannelAnimationBySlot(id, slot, flags, start, endScript, timeScale, offset, -1.0f);
}

void CBaseCharacterObject::ActivateChannelAnimationBySlot(int32_t id, int32_t slotIndex, int32_t flags,
                                                          const CGameTime* start, const char* endScript,
                                                          float timeScale, float offset,
                                                          float interpolation) {
  auto* channel = dynamic_cast<CHierarchyChannel*>(FindChannel(id));
  if (!channel) return;
  if (!std::isfinite(timeScale) || !std::isfinite(offset) || !std::isfinite(interpolation)) {
    if (gConsole) gConsole->print(1, "%s: channel[%d] animation refused, an argument is no number", Name, id);
    return;
  }
  if (slotIndex < 0) {
    channel->track.slotIndex = -1;
    return;
  }
  // The replaced animation's end script runs before the new slot is examined, so it also runs when
  // the new set turns out not to be loaded and nothing starts.
  channel->RunEndScript();
  CAnimationSlot* slot = Slot(this, slotIndex);
  CAnimationSet* set = LoadedSet(slot);
  if (!set) return;
  lastUpdateCompanion = 0;
  const CGameTime startTime =
      start ? *start : ((flags & 0x40) ? GameFrame().CurrentSystemTime : GameFrame().CurrentFrameTime);
  if (gGameDebugFeel && gGameDebugFeel->Report_started_animations && gConsole)
    gConsole->print("%s: channel[%d] anim %s @ (%.2f), offset: %f", Name, id, set->name.c_str(),
                    startTime.Seconds(), offset);
  CMeshPose* current = GetCurrentPose();
  CMeshPose* previous = GetBlendPose();
  // What is on screen now becomes the pose to blend from. If the blend pose is already in use,
  // only this channel's bones are replaced, so fades on other bones continue undisturbed.
  if (current && previous && current->valid) {
    if (previous->valid) {
      const CNodeBits bones = channel->GetBones().ToNodeBits();
      previous->CopyMasked(*current, &bones);
    } else {
      previous->CopyBodyPart(*current, true);
    }
  }
  CChannelTrack& track = channel->track;
  track.slotIndex = slotIndex;
  track.playedSlot = slot->GetBodySlotIndex();
  track.blend = (flags & 8) ? 0 : 1;
  track.looped = (flags & 1) ? 1 : 0;
  channel->interpolationTime = interpolation > 0.0f ? interpolation : slot->GetInterpolationTime();
  track.startTime = startTime;
  track.lastUpdateTime = startTime;
  track.duration = timeScale * slot->Time;
  // The offset is a fraction of the scaled length and moves only baseTime back. With a slot time
  // of 2, a scale of 0.5 and an offset of 0.25, the track lasts 1 second and begins a quarter of
  // the way in. startTime stays put, so the cross-fade still runs in full.
  track.baseTime = startTime - CGameTime(SecondsToTicks(static_cast<double>(offset) * track.duration));
  track.paused = 0;
  channel->RunEndScript();
  channel->SetEndScript(endScript);
}

void CBaseCharacterObject::SetupBasePoseInAnimationChannel(int32_t id, const char* slotName, int32_t which) {
  CMeshTemplate* tmpl = GetMeshTemplate();
  SetupBasePoseInAnimationChannelBySlot(id, tmpl && slotName ? tmpl->FindAnimationSlotIndex(slotName) : -1,
                                        which);
}

void CBaseCharacterObject::SetupBasePoseInAnimationChannelBySlot(int32_t id, int32_t slotIndex,
                                                                 int32_t which) {
  auto* channel = dynamic_cast<CHierarchyChannel*>(FindChannel(id));
  if (!channel || which < 0 || which > 1) return;
  CHierarchyChannel::CBasePose& entry = channel->basePoses[which];
  CMeshData* mesh = MainMesh(this);
  // The pose is allocated at the first real slot and reused afterwards. Clearing the entry resets
  // only the slot, so users must check the slot as well as the pose.
  if (slotIndex >= 0 && !entry.pose && mesh)
    entry.pose =
        std::make_unique<CMeshPose>(mesh->GetNodeCount(), mesh->upperBodyNode, mesh->lowerBodyNode, 0);
  CAnimationSet* set = LoadedSet(Slot(this, slotIndex));
  if (!set || !mesh || !entry.pose) {
    entry.slot = -1;
    return;
  }
  entry.slot = slotIndex;
  CBoundingBox box;
  GetMyBoundingBox(box);
  // The base pose is a still: the set is sampled once at time 0, for the bones the channel holds
  // at this moment. Bones added later need the base pose set up again.
  mesh->SetAnimation(0.0f, set, entry.pose.get(), box);
  const CNodeBits bones = channel->GetBones().ToNodeBits();
  mesh->ApplyAnimationLayered(nullptr, 0.0f, nullptr, 1.0f, &bones, nullptr);
}

void CBaseCharacterObject::SetBasePoseFactorInAnimationChannel(int32_t id, float factor) {
  auto* channel = dynamic_cast<CHierarchyChannel*>(FindChannel(id));
  if (!channel) return;
  channel->basePoseFactor = std::isfinite(factor) ? std::clamp(factor, 0.0f, 1.0f) : 0.0f;
}

void CBaseCharacterObject::SwitchBasePoseInAnimationChannel(int32_t id, int32_t which) {
  auto* channel = dynamic_cast<CHierarchyChannel*>(FindChannel(id));
  if (!channel) return;
  // A negative argument swaps the two poses and any other non-zero one selects the second. The
  // result stays 0 or 1, as ApplyChannels indexes with it.
  channel->activeBasePose = which < 0 ? 1 - channel->activeBasePose : (which ? 1 : 0);
}

void CBaseCharacterObject::UpdateChannels(CGameTime now, float step, int32_t flags) {
  // An end script may add or remove channels: the walk goes by id.
  std::vector<int32_t> ids;
  ids.reserve(channels_.size());
  for (const auto& channel : channels_) ids.push_back(channel->GetId());
  // A channel removed by an earlier channel's script is no longer found and is skipped; one added
  // during the walk gets its first update next frame.
  for (int32_t id : ids)
    if (CAnimationChannel* channel = FindChannel(id)) channel->Update(now, step, flags);
}

void CBaseCharacterObject::ResetChannels() {
  for (const auto& channel : channels_) channel->Reset();
}

void CBaseCharacterObject::ApplyChannels() {
  if (GameFrame().drawFilter & DISABLE_ANIMATIONS) return;
  CMeshPose* current = GetCurrentPose();
  CMeshData* mesh = MainMesh(this);
  if (!current || !mesh) return;
  CMeshPose* previous = GetBlendPose();
  const bool previousValid = previous && previous->valid;
  const int32_t interpolation = gRenderingFeel ? gRenderingFeel->Animation_interpolation : 1;
  CBoundingBox box;
  GetMyBoundingBox(box);
  // Channels write to the same current pose in ascending id order, so their ids decide the order
  // in which shared bones are treated.
  for (const auto& channel : channels_) {
    const CChannelTrack& track = channel->track;
    if (track.playedSlot < 0) continue;
    CAnimationSlot* slot = Slot(this, track.playedSlot);
    CAnimationSet* set = slot ? slot->GetAnimationSetRef() : nullptr;
    if (!set) continue;
    if (interpolation != 0 && interpolation != 1) continue;
    mesh->SetAnimation(track.position, set, current, box);
    const CNodeBits bones = channel->GetBones().ToNodeBits();
    if (interpolation == 0) {
      mesh->ApplyAnimationMasked(nullptr, 0.0f, 0.0f, bones, nullptr);
      continue;
    }
    auto* hierarchy = dynamic_cast<CHierarchyChannel*>(channel.get());
    const CHierarchyChannel::CBasePose* base =
        hierarchy ? &hierarchy->basePoses[hierarchy->activeBasePose] : nullptr;
    // Fade time is measured from startTime and not baseTime, so an animation entered part-way
    // still fades in from zero.
    const double elapsed = track.lastUpdateTime.TimeDifference(track.startTime);
    if (base && base->pose && base->slot >= 0) {
      const CNodeBits baseBones = hierarchy->GetBasePoseBones().ToNodeBits();
      if (previousValid && track.blend) {
        // The weight falls from 1 to 0 over the interpolation time: 0.1 seconds into 0.4 gives
        // 0.75. A time of zero or less means no fade.
        float w = channel->interpolationTime > 0.0f
                      ? 1.0f - static_cast<float>(elapsed / channel->interpolationTime)
                      : 0.0f;
        w = std::clamp(w, 0.0f, 1.0f);
        mesh->ApplyAnimationLayered(base->pose.get(), hierarchy->basePoseFactor, previous, w, &bones,
                                    &baseBones);
      } else {
        // The middle arguments are a progress and its full length, like the elapsed and
        // interpolation times in the branch below. A base-pose factor of 0.3 is therefore passed
        // as 0.7 out of 1.
        mesh->ApplyAnimationMasked(base->pose.get(), 1.0f - hierarchy->basePoseFactor, 1.0f, bones,
                                   &baseBones);
      }
    } else if (previousValid && track.blend) {
      mesh->ApplyAnimationMasked(previous, static_cast<float>(elapsed), channel->interpolationTime, bones,
                                 nullptr);
    } else {
      mesh->ApplyAnimationMasked(nullptr, 0.0f, 0.0f, bones, nullptr);
    }
  }
  // The procedural sources of the mimicry and eyelid channels move their bones after the others.
  for (const auto& channel : channels_) {
    auto* mimicry = dynamic_cast<CMimicryChannel*>(channel.get());
    if (!mimicry || mimicry->GetOwnSet().GetChannelCount() == 0) continue;
    mesh->SetAnimation(0.0f, &mimicry->GetOwnSet(), current, box);
    mesh->ApplyAnimationMasked(nullptr, 0.0f, 0.0f, channel->GetBones().ToNodeBits(), nullptr);
  }
  // The mesh data belongs to the template, so it is left without a set. Otherwise it could go on
  // referring to a mimicry channel's own set after that channel is gone.
  mesh->SetAnimation(0.0f, nullptr, current, box);
}

void CBaseCharacterObject::SerializeChannels(int32_t mode) {
  ChunkSaver& saver = gChunkSaver;
  if (mode == 0) {
    int32_t count = static_cast<int32_t>(channels_.size());
    saver.SaveItem("ACno", count);
    for (const auto& channel : channels_) {
      int32_t type = channel->GetType();
      saver.SaveItem("ACtp", type);
      channel->Serialize(0);
    }
    return;
  }
  // The present channels go first, so a missing or refused count leaves the character with none
  // instead of a mix of old and saved ones.
  channels_.clear();
  int32_t count = 0;
  if (!TransferFixed(saver, "ACno", &count, 4)) return;
  if (count < 0 || count > kMaxSavedChannels) {
    if (gConsole) gConsole->print(1, "%s: %d saved animation channels refused", Name, count);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t type = 0;
    if (!TransferFixed(saver, "ACtp", &type, 4)) break;
    std::unique_ptr<CAnimationChannel> channel = CreateAnimationChannel(this, 0, type);
    if (!channel) {
      if (gConsole) gConsole->print(1, "%s: saved animation channel of type %d refused", Name, type);
      // Its chunks are read by a throwaway channel so that the next channel reads right.
      CHierarchyChannel throwaway(0, this);
      // The qualified call reads only the common block and the bone mask and skips the hierarchy
      // items.
      throwaway.CAnimationChannel::Serialize(1);
      continue;
    }
    // The raw pointer remains valid after the push, because the list moves the owning pointers and
    // not the channels.
    CAnimationChannel* raw = channel.get();
    // The base poses rebuild by id while the hierarchy chunks are read: the channel is listed first.
    channels_.push_back(std::move(channel));
    if (!raw->Serialize(1) && gConsole)
      gConsole->print(1, "%s: saved animation channel %d partly refused", Name, raw->GetId());
  }
  // FindChannel depends on the id order, which saved data need not respect. The sort is stable so
  // that, among equal ids, the channel read first stays in front and survives the pass below.
  std::stable_sort(channels_.begin(), channels_.end(),
                   [](const auto& a, const auto& b) { return a->GetId() < b->GetId(); });
  // One channel per id: a repeated id keeps its first channel.
  for (size_t i = 1; i < channels_.size();) {
    if (channels_[i]->GetId() == channels_[i - 1]->GetId()) {
      if (gConsole)
        gConsole->print(1, "%s: saved animation channel id %d repeated; refused", Name,
                        channels_[i]->GetId());
      channels_.erase(channels_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// ---- mimicry and eyelids ----------------------------------------------------------------------------------

namespace {

// One face bone and whether it also takes part in the channel's base pose. Names are matched by
// FindNodeBitByName, and those the mesh lacks are skipped, so one table serves different heads.
struct CFaceBone {
  const char* name;
  bool basePose;
};
constexpr CFaceBone kFaceBones[] = {
    {"WargaPrawa", true}, {"WargaLewa", true}, {"BrewR", false},  {"BrewL", false},  {"PowLDn", false},
    {"PowRDn", false},    {"PowRUp", false},   {"PowLUp", false}, {"wargaup", true}, {"WargaUpWarczy", true},
    {"wargaDn", true},    {"OkoL", false},     {"OkoR", false},
};
constexpr const char* kJawBone = "szczdn";

CEyeLidsChannel::CLidPositions LidPositions(bool left) {
  CEyeLidsChannel::CLidPositions p;
  // Both lids of both eyes share this rotation; only the offsets differ. The y values are negative
  // for the left eye and positive for the right.
  const CVector3 rotation(-1.0109f, -0.1971f, -90.241f);
  p.upperRotation = rotation;
  p.lowerRotation = rotation;
  if (left) {
    p.upperClosed = CVector3(0.7201f, -0.3367f, 1.13f);
    p.upperOpen = CVector3(0.8103f, -0.3374f, 1.1265f);
    p.lowerClosed = CVector3(0.67f, -0.3394f, 1.122f);
    p.lowerOpen = CVector3(0.6389f, -0.3391f, 1.1059f);
  } else {
    p.upperClosed = CVector3(0.7229f, 0.397f, 1.1197f);
    p.upperOpen = CVector3(0.8132f, 0.3963f, 1.1162f);
    p.lowerClosed = CVector3(0.673f, 0.4018f, 1.11f);
    p.lowerOpen = CVector3(0.642f, 0.402f, 1.0938f);
  }
  return p;
}

}  // namespace

void CBaseCharacterObject::SetupMimicry(float factor, int32_t id, bool jawFlag) {
  CMimicrySettings& settings = *mimicry_;
  settings.mimicryFactor = std::isfinite(factor) ? std::clamp(factor, 0.0f, 1.0f) : 0.0f;
  settings.mimicryChannelId = id;
  settings.jawFlag = jawFlag ? 1 : 0;
  // If the id already has a channel, it is reused and the face bones are added to it, so the setup
  // can be repeated with another factor or jaw flag.
  AddHierarchyChannel(id, CAnimationChannel::TYPE_HIERARCHY);
  CAnimationChannel* channel = FindChannel(id);
  if (!channel) return;
  for (const CFaceBone& bone : kFaceBones) {
    const int32_t bit = FindNodeBitByName(bone.name);
    if (bit >= 0) channel->AddBone(bit, bone.name, bone.basePose);
  }
  const int32_t jaw = FindNodeBitByName(kJawBone);
  if (jaw < 0) return;
  if (jawFlag) {
    // Removing the jaw matters on a repeated setup, where an earlier call without the flag may
    // have added it. The same flag decides what IsSoundStubIdle answers.
    channel->RemoveBone(jaw);
  } else {
    channel->AddBone(jaw, kJawBone, false);
  }
}

void CBaseCharacterObject::DestroyMimicryHierarchyChannels() {
  // The check is essential: passing the stored -1 on would remove every channel of the character.
  if (mimicry_->mimicryChannelId >= 0) RemoveHierarchyChannel(mimicry_->mimicryChannelId);
  mimicry_->mimicryChannelId = -1;
}

void CBaseCharacterObject::SetupEyesLids(float factor, int32_t leftId, int32_t rightId) {
  CMimicrySettings& settings = *mimicry_;
  const float f = std::isfinite(factor) ? factor : 1.0f;
  settings.upperLidFactor = f;
  settings.lowerLidFactor = f;
  const auto make = [this](int32_t& stored, int32_t id, bool left) {
    // An eye that already has an id keeps its channel, so calling again changes only the lid
    // factors set above.
    if (stored >= 0) return;
    stored = id;
    int32_t position = 0;
    if (FindChannel(id, &position)) return;
    auto channel = std::make_unique<CEyeLidsChannel>(id, this, left ? "PowLUp" : "PowRUp",
                                                     left ? "PowLDn" : "PowRDn", LidPositions(left));
    channels_.insert(channels_.begin() + position, std::move(channel));
  };
  make(settings.leftEyeLidChannelId, leftId, true);
  make(settings.rightEyeLidChannelId, rightId, false);
}

void CBaseCharacterObject::DestroyEyesLids() {
  RemoveHierarchyChannel(mimicry_->leftEyeLidChannelId);
  RemoveHierarchyChannel(mimicry_->rightEyeLidChannelId);
  mimicry_->leftEyeLidChannelId = -1;
  mimicry_->rightEyeLidChannelId = -1;
}

void CBaseCharacterObject::ClearEyeLidsActions() {
  for (int32_t id : {mimicry_->leftEyeLidChannelId, mimicry_->rightEyeLidChannelId})
    if (auto* lids = dynamic_cast<CEyeLidsChannel*>(id >= 0 ? FindChannel(id) : nullptr))
      lids->ClearActions();
}

void CBaseCharacterObject::AddEyeLidsAction(bool left, bool right, float upper, float lower, float duration,
                                            bool keep) {
  // A value that is not finite would spread through the interpolation into the lid's stored value
  // and elapsed time, so the whole action is refused for both eyes.
  if (!std::isfinite(upper) || !std::isfinite(lower) || !std::isfinite(duration)) {
    if (gConsole) gConsole->print(1, "%s: eyelid action refused, an argument is no number", Name);
    return;
  }
  const CEyeLidsAction action{upper, lower, duration, static_cast<uint8_t>(keep ? 1 : 0)};
  const auto add = [&](bool wanted, int32_t id) {
    // The stored id may name a channel of another kind or one since removed; the cast then gives
    // null and that eye is left out.
    auto* lids = dynamic_cast<CEyeLidsChannel*>(wanted && id >= 0 ? FindChannel(id) : nullptr);
    if (lids) lids->AddAction(action);
  };
  add(left, mimicry_->leftEyeLidChannelId);
  add(right, mimicry_->rightEyeLidChannelId);
}

void CBaseCharacterObject::EnableEyesLidsWink(bool enable, float duration, float minimum, float maximum) {
  const int32_t leftId = mimicry_->leftEyeLidChannelId;
  const int32_t rightId = mimicry_->rightEyeLidChannelId;
  auto* left = dynamic_cast<CEyeLidsChannel*>(leftId >= 0 ? FindChannel(leftId) : nullptr);
  if (!left) return;
  auto* right = dynamic_cast<CEyeLidsChannel*>(rightId >= 0 ? FindChannel(rightId) : nullptr);
  // Only the left channel runs the wink timer, and it queues the movement for the right one too.
  // Without a left channel there is no automatic wink; without a right one the left winks alone.
  left->EnableWink(enable, duration, minimum, maximum, right);
}

bool CBaseCharacterObject::IsSoundStubIdle() const {
  // Without the jaw flag the answer is false and the mesh object's own state is not consulted.
  return mimicry_->jawFlag ? CMeshObject::IsSoundStubIdle() : false;
}
