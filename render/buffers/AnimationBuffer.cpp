/*
 * Hands out pieces of one buffer by advancing a byte count that Reset puts back to zero. The first
 * Allocate after Reset or EndFrame picks the write base, either mapped GL memory or the local
 * copy, and later requests share it. EndFrame drops that base but keeps the count, so a further
 * Allocate would map again and continue behind the existing pieces.
 */
#include "render/buffers/AnimationBuffer.h"

#include <algorithm>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/EngineFeel.h"
#include "core/settings/GameDebugFeel.h"
#include "render/camera/Picking.h"
#include "render/gl/GLExtensions.h"

CAnimationBuffer* gAnimationBuffer = nullptr;

namespace {

bool MappingAllowed() {
  return gEngineFeel && gEngineFeel->Enable_AGP_buffer_mapping && gGLCaps.vertexBufferObject &&
         !(gGameDebugFeel && gGameDebugFeel->Disable_VBO_for_vertices);
}

}  // namespace

CAnimationBuffer::CAnimationBuffer(int vertexCapacity) : CVertexBuffer(false) {
  mappingMode_ = MappingAllowed() && gEngineMode == ENGINE_LOCAL_GAME;
  CVertexBuffer::Allocate(kBytesPerVertex * vertexCapacity, VB_RAW, true, !mappingMode_);
  SetUsedCount(0);
}

void CAnimationBuffer::Reset() {
  SetUsedCount(0);
  writeBase_ = nullptr;
  ++frameNumber_;
  needsMapping_ = true;
  Unmap();
  ResetUpload();
}

uint8_t* CAnimationBuffer::Allocate(int count, int32_t& offset, bool wide) {
  if (needsMapping_) {
    needsMapping_ = false;
    bool mapped = false;
    if (MappingAllowed() && !gSelectionPicking && !mappingFailed_) {
      mapped = Map();
      // A failed mapping with a local copy present just uses that copy, and mapping is tried again
      // next frame.
      if (!mapped && !GetData()) {
        // Without a mapping and without a local copy nothing animated could be drawn: stream instead.
        mappingFailed_ = true;
        if (gConsole) gConsole->print(2, "Animation buffer: mapping failed, streaming from local memory");
        AllocateLocal(GetVertexCount());
      }
    }
    writeBase_ = mapped ? static_cast<uint8_t*>(GetMappedPointer()) : GetData();
  }
  if (!writeBase_ || count < 0) return nullptr;
  const int request = count * (wide ? kWideVertexBytes : kNarrowVertexBytes);
  const int used = GetUsedCount();
  // Counts are bytes here. The spare 32 cover the rounding below, which adds at most 31, so the
  // used count stays within the capacity.
  if (used + request + 32 > GetVertexCount()) {
    if (gConsole) gConsole->print(1, "Serious error! Animation buffer too small!");
    return nullptr;
  }
  offset = used;
  // Rounds up to 32 to keep the next offset aligned: one wide vertex takes 56 bytes and reserves
  // 64.
  SetUsedCount(used + ((request + 31) & ~31));
  return writeBase_ + used;
}

void CAnimationBuffer::UploadRange(int32_t offset, int count, bool wide) {
  if (GetMappedPointer() || !GetData() || !GetGLBuffer() || offset < 0 || offset >= GetUploadedLength())
    return;
  const int request = count * (wide ? kWideVertexBytes : kNarrowVertexBytes);
  // Clipped at the uploaded length, since bytes beyond it have not been sent yet.
  const int bytes = std::min(request, GetUploadedLength() - offset);
  if (bytes > 0) SendToGL(offset, bytes);
}

void CAnimationBuffer::EndFrame() {
  if (GetMappedPointer()) Unmap();
  if (gBufferCounters.animationBufferUse && GetVertexCount() > 0) {
    *gBufferCounters.animationBufferUse =
        static_cast<float>(GetUsedCount()) * 100.0f / static_cast<float>(GetVertexCount());
  }
  needsMapping_ = true;
  writeBase_ = nullptr;
}
