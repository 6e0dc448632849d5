// The motion-blur trail: the pose ring, the length programme, the old pose of each frame and the
// trail's savegame items.

#include "character/MotionBlurTrail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshRenderItem.h"
#include "mesh/MeshTemplate.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"

namespace {

constexpr float kHalfPi = 1.57079632679f;

CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

// Null when there is no character or no mesh template; the constructor then uses zero bones and
// Prepare draws nothing.
CMeshData* MainMesh(CMeshObject* character) {
  CMeshTemplate* tmpl = character ? character->GetMeshTemplate() : nullptr;
  return tmpl ? &tmpl->GetMesh() : nullptr;
}

Matrix Transposed(const Matrix& in) {
  Matrix out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = in.m[c][r];
  return out;
}

// A fixed-size item read through a scratch copy: false, logged, when it is missing or of another size.
bool ReadExact(ChunkSaver& saver, const char* tag, void* field, int32_t size) {
  // The records repeat their tags, and the character has a "bc_1" of its own before the trail's: each
  // item is the next one of its tag after what was read.
  if (!saver.SkipToNextChild(tag)) return false;
  // The item lands in a scratch buffer first, so a missing item or one of the wrong size leaves
  // the caller's field unchanged.
  std::vector<uint8_t> scratch(static_cast<size_t>(size));
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = tag;
  op.data = scratch.data();
  op.size = size;
  if (!saver.Serialize(op)) return false;
  if (saver.GetFoundSize() != size) {
    if (gConsole)
      gConsole->print(1, "Motion blur: item '%s' holds %d bytes instead of %d", tag, saver.GetFoundSize(),
                      size);
    return false;
  }
  std::memcpy(field, scratch.data(), static_cast<size_t>(size));
  return true;
}

}  // namespace

// ---- the pose record ---------------------------------------------------------------------------------

void CMotionBlurPose::Allocate(int32_t bones_) {
  // A negative count is taken as zero; such a pose carries only its time and world matrix.
  boneCount = std::max(bones_, 0);
  bones.assign(static_cast<size_t>(boneCount), Matrix::Identity());
}

// boneCount and reserved stay the receiver's own, and bones beyond the other pose's count keep
// their earlier values.
void CMotionBlurPose::CopyFrom(const CMotionBlurPose& other) {
  time = other.time;
  world = other.world;
  const size_t n = std::min(bones.size(), other.bones.size());
  std::copy_n(other.bones.begin(), n, bones.begin());
}

void CMotionBlurPose::Lerp(const CMotionBlurPose& a, const CMotionBlurPose& b, float t) {
  const auto mix = [t](float x, float y) { return x * (1.0f - t) + y * t; };
  // The ticks are mixed in double because a float's 24-bit mantissa would round large tick counts
  // and lose the small differences between neighbouring records.
  time = CGameTime(static_cast<int64_t>(static_cast<double>(a.time.Ticks()) * (1.0 - t) +
                                        static_cast<double>(b.time.Ticks()) * t));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) world.m[r][c] = mix(a.world.m[r][c], b.world.m[r][c]);
  const size_t n = std::min({bones.size(), a.bones.size(), b.bones.size()});
  for (size_t i = 0; i < n; ++i)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) bones[i].m[r][c] = mix(a.bones[i].m[r][c], b.bones[i].m[r][c]);
}

// ---- the trail -----------------------------------------------------------------------------------------

CMotionBlurTrail::CMotionBlurTrail(CMeshObject* character) : character_(character) {
  const CMeshData* mesh = MainMesh(character);
  // Every record and the scratch pose are sized by this count. Prepare compares it with the mesh's
  // again before it skins.
  boneCount_ = mesh ? mesh->skinnedBoneCount : 0;
  AllocateRecords(kCapacity);
  scratch_.Allocate(boneCount_);
  // Both effects are held for the trail's lifetime and released in the destructor; either may be
  // null, and the pass that needs it then draws nothing.
  trailEffect_ = gHardwareShaderManager.FindEffect("SYS_MotionBlur", true);
  shadowEffect_ = gHardwareShaderManager.FindEffect("SYS_MotionBlur_Shadow", true);
  ClearProgramme();
  nextRecordTime_ = Now();
}

CMotionBlurTrail::~CMotionBlurTrail() {
  if (trailEffect_) gHardwareShaderManager.ReleaseEffect(trailEffect_);
  if (shadowEffect_) gHardwareShaderManager.ReleaseEffect(shadowEffect_);
}

// Replaces every record with an identity pose but leaves oldest_ and next_ alone, so a caller that
// reallocates a used ring must set both indices as well, as Serialize does.
void CMotionBlurTrail::AllocateRecords(int32_t count) {
  records_.assign(static_cast<size_t>(count), CMotionBlurPose());
  for (CMotionBlurPose& record : records_) record.Allocate(boneCount_);
  capacity_ = count;
}

// Resets the length programme only; the recorded poses and the ring indices stay as they are.
void CMotionBlurTrail::ClearProgramme() {
  length_ = 0.0f;
  intensity_ = 0.0f;
  fading_ = 0;
  startLength_ = targetLength_ = 0.0f;
  fadeIn_ = hold_ = fadeOut_ = 0.0f;
  fadeStart_ = CGameTime::ZERO;
}

void CMotionBlurTrail::Start(float length) {
  // Equal indices mean an empty ring; the old records stay in memory but are no longer reached.
  oldest_ = next_ = 0;
  intensity_ = 0.0f;
  // A length of 0.8 becomes 0.5 and a NaN becomes 0. A negative length passes through and counts
  // as off, since the tests elsewhere are for length_ <= 0.
  length_ = std::isfinite(length) ? std::min(length, kMaxLength) : 0.0f;
  nextRecordTime_ = Now();
}

void CMotionBlurTrail::SetTime(float target, float fadeIn, float hold, float fadeOut) {
  if (!std::isfinite(target) || !std::isfinite(fadeIn) || !std::isfinite(hold) || !std::isfinite(fadeOut)) {
    if (gConsole) gConsole->print(1, "Motion blur: time setting refused, an argument is no number");
    return;
  }
  // A trail that is off starts with an empty ring, so poses from an earlier trail cannot reappear.
  // A running trail keeps its records and fades on from its present length, which is why
  // startLength_ is taken only after this call.
  if (length_ <= 0.0f) Start(length_);
  targetLength_ = std::min(target, kMaxLength);
  fadeStart_ = Now();
  startLength_ = length_;
  fadeIn_ = fadeIn;
  hold_ = hold;
  fadeOut_ = fadeOut;
  if (fadeIn > 0.0f || hold > 0.0f || fadeOut > 0.0f) {
    fading_ = 1;
  } else {
    fading_ = 0;
    length_ = target;
    intensity_ = 1.0f;
  }
}

void CMotionBlurTrail::UpdateProgramme() {
  if (!fading_) return;
  const float a = static_cast<float>(Now().TimeDifference(fadeStart_));
  // With fadeIn_ at 0 this test fails for any elapsed time from 0 up, so the division below is not
  // reached. From length 0 to 0.4 with a fade-in of 2, an elapsed 0.5 gives f = 0.25, length 0.1
  // and intensity 0.25. Intensity climbs from 0 even when the length starts higher.
  if (a < fadeIn_) {
    const float f = a / fadeIn_;
    length_ = (1.0f - f) * startLength_ + f * targetLength_;
    intensity_ = f;
  } else if (a - fadeIn_ < hold_) {
    length_ = targetLength_;
    intensity_ = 1.0f;
  } else if (fadeOut_ >= 0.0f) {
    const float x = a - fadeIn_ - hold_;
    if (x < fadeOut_) {
      // The quarter sine drops quickly at first and then levels out: halfway through the fade s is
      // 1 - 0.707 = 0.293, so a target of 0.4 has shrunk to about 0.117. A fade-out of 0 skips
      // this branch and ends the trail at once.
      const float s = 1.0f - std::sin((x / fadeOut_) * kHalfPi);
      length_ = s * targetLength_;
      intensity_ = s;
    } else {
      length_ = 0.0f;
      intensity_ = 0.0f;
      fading_ = 0;
    }
  } else {
    // A negative fade-out time means there is no fade-out: the programme ends here and the trail
    // stays on at its target length.
    fading_ = 0;
    length_ = targetLength_;
    intensity_ = 1.0f;
  }
}

void CMotionBlurTrail::RecordPose(const Matrix& world, const Matrix* boneMatrices, int32_t count) {
  const CGameTime now = Now();
  // Nothing is recorded while the length is 0, so the ring fills only after the trail has been
  // switched on.
  if (!(now > nextRecordTime_) || length_ <= 0.0f || records_.empty()) return;
  CMotionBlurPose& record = records_[static_cast<size_t>(next_)];
  record.time = now;
  record.world = world;
  if (boneMatrices) {
    const size_t n = std::min(record.bones.size(), static_cast<size_t>(std::max(count, 0)));
    std::copy_n(boneMatrices, n, record.bones.begin());
  }
  next_ = (next_ + 1) % capacity_;
  // The slot at next_ must stay unused, because equal indices would read as an empty ring. When
  // next_ wraps from 15 to 0 while oldest_ is 0, oldest_ moves to 1. The ring therefore holds at
  // most 15 poses, about half a second at 30 a second, which matches kMaxLength.
  if (next_ == oldest_) oldest_ = (oldest_ + 1) % capacity_;
  // The next due time counts from this frame and not from the missed due time, so a slow frame is
  // not followed by a burst of catch-up records.
  nextRecordTime_ = now + CGameTime(gCounterFrequency / kRecordsPerSecond);
}

// The ring must not be empty, because lastDropped would stay -1 and be used as an index; Prepare
// checks this first. The search also trims the ring: records older than the one just before the
// target are given up for good.
void CMotionBlurTrail::ChooseOldPose(CGameTime target) {
  int32_t lastDropped = -1;
  while (oldest_ != next_ && records_[static_cast<size_t>(oldest_)].time < target) {
    lastDropped = oldest_;
    oldest_ = (oldest_ + 1) % capacity_;
  }
  if (oldest_ == next_) {
    // Every record was older than the target: the newest one is the old pose.
    oldest_ = lastDropped;
    scratch_.CopyFrom(records_[static_cast<size_t>(oldest_)]);
  } else if (lastDropped < 0) {
    // The target lies before the first record, as it does shortly after a start, so the earliest
    // pose stands in and the trail is shorter than length_.
    scratch_.CopyFrom(records_[static_cast<size_t>(oldest_)]);
  } else {
    const CMotionBlurPose& a = records_[static_cast<size_t>(lastDropped)];
    const CMotionBlurPose& b = records_[static_cast<size_t>(oldest_)];
    const double span = b.time.TimeDifference(a.time);
    // The target lies after a and not after b, so t stays between 0 and 1. With records at 1.00,
    // 1.03 and 1.06 and a target of 1.045, a is 1.03, b is 1.06 and t is 0.5.
    const float t = span > 0.0 ? static_cast<float>(target.TimeDifference(a.time) / span) : 1.0f;
    scratch_.Lerp(a, b, t);
    oldest_ = lastDropped;  // the earlier record stays for the next frame
  }
}

bool CMotionBlurTrail::Prepare() {
  CAnimationBuffer* buffer = gAnimationBuffer;
  if (buffer && frameId_ == buffer->GetFrameNumber()) return true;
  // The programme must advance before the length test, since a trail that is just fading in still
  // has the length and intensity of its start.
  UpdateProgramme();
  if (length_ <= 0.0f || intensity_ <= 0.0f) return false;
  CMeshData* mesh = MainMesh(character_);
  if (!buffer || !mesh) return false;
  uint8_t* out = buffer->Allocate(mesh->GetVertexCount(), vertexOffset_, false);
  if (!out) return false;
  frameId_ = buffer->GetFrameNumber();
  if (oldest_ == next_ || length_ <= 0.0f) return false;
  // length_ is in seconds and is turned into ticks: 0.25 looks back a quarter of the counter
  // frequency.
  ChooseOldPose(Now() - CGameTime(static_cast<int64_t>(length_ * gCounterFrequencyD)));
  ++prepareCount_;
  const CVertex32* source = mesh->HasSourceVertices() ? mesh->sourceVertices.data() : mesh->vertices.data();
  // Skinning needs a matrix for every skinned bone of the mesh. With fewer, the vertices are
  // copied unposed and only the old world matrix sets the trail apart from the character.
  if (!mesh->influences.empty() && !scratch_.bones.empty() &&
      static_cast<int32_t>(scratch_.bones.size()) >= mesh->skinnedBoneCount) {
    mesh->SkinVerticesWithMatrices(reinterpret_cast<CVertex32*>(out), source, scratch_.bones.data());
  } else {
    std::memcpy(out, source, static_cast<size_t>(mesh->GetVertexCount()) * sizeof(CVertex32));
  }
  buffer->UploadRange(vertexOffset_, mesh->GetVertexCount(), false);
  palette_[0] = Transposed(character_->renderMatrix);
  palette_[1] = Transposed(scratch_.world);
  return true;
}

namespace {

const uint8_t kPalette[2] = {0, 1};

}  // namespace

// The item keeps a pointer to vertexOffset_, a member of the trail, so the trail must outlive any
// item that is still queued.
void CMotionBlurTrail::SetUpItem(CRenderItem& item, CRenderEffect* effect) {
  item.boneMatrices = palette_;
  item.bonePalette = kPalette;
  item.boneCount = 2;
  item.matrix = nullptr;
  item.bucketOverride = BUCKET_AFTER_ADDITIVE;
  item.SetBlendMode(1, false);
  item.alphaTestMode = 0;
  item.flags = static_cast<uint16_t>(item.flags | RI_SECOND_RAW_BASE_POINTER);
  item.secondVertexBuffer = gAnimationBuffer;
  item.secondRawLayout = VB_POSITION | VB_NORMAL | VB_TEXCOORD0;
  item.secondRawBasePointer = &vertexOffset_;
  item.SetConstantColour(1.0f, 1.0f, 1.0f, 1.0f);
  item.SetCountedEffect(effect);
}

bool CMotionBlurTrail::Render() {
  queuedItems_ = 0;
  if (!Prepare() || !trailEffect_) return false;
  const CMeshObject::CRenderItemList& parts = character_->GetRenderList(CMeshObject::LIST_MAIN);
  if (itemsFrame_ != frameId_) {
    itemsFrame_ = frameId_;
    usedItems_ = 0;
  }
  // Growing the vector moves the unique_ptrs but not the items they own, so pointers queued by an
  // earlier pass of the same frame stay valid.
  if (items_.size() < usedItems_ + parts.size()) items_.resize(usedItems_ + parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    const CMeshRenderItem& part = *parts[i];
    if (!part.enabled || !part.primitives) continue;
    // The part's geometry and textures, drawn once more with the trail's state.
    std::unique_ptr<CRenderItem>& slot = items_[usedItems_++];
    slot = std::make_unique<CRenderItem>(part);
    CRenderItem& item = *slot;
    // Each item gets its effect from a FindEffect call of its own; trailEffect_ is the trail's
    // hold on it and is released separately.
    SetUpItem(item, gHardwareShaderManager.FindEffect("SYS_MotionBlur", true));
    item.polygonOffset = 3.0f;
    item.flags = static_cast<uint16_t>((item.flags & ~RI_DEPTH_WRITE) | RI_ALPHA_OUTPUT);
    AddToRenderQueue(&item);
    ++queuedItems_;
  }
  return queuedItems_ > 0;
}

bool CMotionBlurTrail::RenderShadow() {
  // The caster test comes first, so a character without a projected shadow neither skins vertices
  // nor trims the ring here.
  if (!character_->CastsProjectedShadow() || !Prepare() || !shadowEffect_) return false;
  const CMeshObject::CRenderItemList& parts = character_->GetRenderList(CMeshObject::LIST_SHADOW_CASTER);
  if (shadowItems_.size() < parts.size()) shadowItems_.resize(parts.size());
  int drawn = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i]->primitives) continue;
    // These items are drawn before the loop moves on, so every call may overwrite the slots;
    // items_ cannot do this because the render queue still points into it.
    shadowItems_[i] = std::make_unique<CRenderItem>(*parts[i]);
    CRenderItem& item = *shadowItems_[i];
    SetUpItem(item, gHardwareShaderManager.FindEffect("SYS_MotionBlur_Shadow", true));
    item.depthFunction = GL_ALWAYS;
    item.polygonOffset = 0.0f;
    item.flags =
        static_cast<uint16_t>((item.flags & ~(RI_DEPTH_WRITE | RI_FOG)) | RI_ALPHA_WRITE | RI_ALPHA_OUTPUT);
    drawn += DrawRenderItem(&item);
  }
  return drawn > 0;
}

bool CMotionBlurTrail::Serialize(int32_t mode) {
  ChunkSaver& saver = gChunkSaver;
  const bool writing = mode == 0;
  // The offsets below are the savegame layout and must agree between the put and take lists. Bytes
  // in the gaps, such as 0 to 3 and 41 to 43, are written as zeros.
  uint8_t block[kSavedBlockSize] = {};
  const auto put = [&block](size_t offset, const void* data, size_t size) {
    std::memcpy(block + offset, data, size);
  };
  const auto take = [&block](size_t offset, void* data, size_t size) {
    std::memcpy(data, block + offset, size);
  };
  if (writing) {
    put(4, &capacity_, 4);
    put(8, &oldest_, 4);
    put(12, &next_, 4);
    put(16, &nextRecordTime_, 8);
    put(24, &length_, 4);
    put(32, &fadeStart_, 8);
    put(40, &fading_, 1);
    put(44, &startLength_, 4);
    put(48, &targetLength_, 4);
    put(52, &fadeIn_, 4);
    put(56, &hold_, 4);
    put(60, &fadeOut_, 4);
    put(64, &intensity_, 4);
    saver.SaveItem("bc_1", block, kSavedBlockSize);
  } else {
    if (!ReadExact(saver, "bc_1", block, kSavedBlockSize)) return false;
    int32_t capacity = 0, oldest = 0, next = 0;
    take(4, &capacity, 4);
    take(8, &oldest, 4);
    take(12, &next, 4);
    // The values are checked in locals before any member changes. An index outside the ring would
    // otherwise be used directly on records_.
    if (capacity != kCapacity || oldest < 0 || oldest >= kCapacity || next < 0 || next >= kCapacity) {
      if (gConsole)
        gConsole->print(1, "Motion blur: saved ring of capacity %d with indices %d and %d refused; no trail",
                        capacity, oldest, next);
      return false;
    }
    // The records are sized for the present mesh, not for the saved bone count, and must exist
    // before the loop below fills them.
    AllocateRecords(capacity);
    oldest_ = oldest;
    next_ = next;
    take(16, &nextRecordTime_, 8);
    take(24, &length_, 4);
    take(32, &fadeStart_, 8);
    take(40, &fading_, 1);
    take(44, &startLength_, 4);
    take(48, &targetLength_, 4);
    take(52, &fadeIn_, 4);
    take(56, &hold_, 4);
    take(60, &fadeOut_, 4);
    take(64, &intensity_, 4);
    fading_ = fading_ ? 1 : 0;
    // A NaN would pass the length_ <= 0 tests as if the trail were on and then be converted to
    // ticks, so such values become 0.
    for (float* f : {&length_, &startLength_, &targetLength_, &fadeIn_, &hold_, &fadeOut_, &intensity_})
      if (!std::isfinite(*f)) *f = 0.0f;
    // Forgets the prepared frame, so the next Prepare skins from the loaded records.
    frameId_ = -1;
  }
  // Records are stored in slot order, not from oldest to newest, so the saved indices still point
  // at the right ones.
  for (CMotionBlurPose& record : records_) {
    uint8_t item[kSavedRecordSize] = {};
    if (writing) {
      std::memcpy(item, record.reserved, 8);
      std::memcpy(item + 8, &record.time, 8);
      std::memcpy(item + 16, &record.world, 64);
      std::memcpy(item + 80, &record.boneCount, 4);
      saver.SaveItem("bck1", item, kSavedRecordSize);
      if (!record.bones.empty()) saver.SaveItem("Mtrc", record.bones.data(), record.boneCount * 64);
      continue;
    }
    if (!ReadExact(saver, "bck1", item, kSavedRecordSize)) continue;
    int32_t savedBones = 0;
    std::memcpy(record.reserved, item, 8);
    std::memcpy(&record.time, item + 8, 8);
    std::memcpy(&record.world, item + 16, 64);
    std::memcpy(&savedBones, item + 80, 4);
    if (record.bones.empty() || savedBones <= 0) continue;
    // At most the mesh's matrices are read; a record of fewer keeps identities for the rest.
    ChunkOp op;
    op.op = ChunkOp::OP_ITEM;
    op.tag = "Mtrc";
    op.data = record.bones.data();
    // A save with 40 bones read into a mesh of 30 takes 30 x 64 = 1920 bytes, exactly what
    // record.bones can hold.
    op.size = std::min(savedBones, record.boneCount) * 64;
    if (saver.SkipToNextChild("Mtrc")) saver.Serialize(op);
  }
  return true;
}
