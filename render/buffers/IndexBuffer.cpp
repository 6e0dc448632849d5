/*
 * Keeps 16-bit indices in local memory and mirrors them into a GL element buffer; a glBuffer_ of 0
 * means drawing from memory. Indices come in through SetCount, SetIndices and CopyIndices, or are
 * written straight into GL storage between Map and Unmap. Bind sends what is still pending,
 * GetIndexPointer gives the matching draw argument, and Unbind ends the draw. Counts are in
 * indices, while uploaded_ and glSize_ are in bytes, two per index. Range records cut their span
 * to such a buffer and form an owning list.
 */
#include "render/buffers/IndexBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/log/Console.h"
#include "core/log/PerfCounter.h"
#include "core/settings/GameDebugFeel.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/GLExtensions.h"

namespace {

bool ReportMemory() {
  return gGameDebugFeel && gGameDebugFeel->Report_agp_memory_access;
}

// Indexed by EPrimitiveKind, so the order here must follow that enum: kind 7 gives GL_QUAD_STRIP.
constexpr GLenum kPrimitives[kPrimitiveKindCount] = {
    GL_TRIANGLES,  GL_QUADS,     GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES,
    GL_LINE_STRIP, GL_LINE_LOOP, GL_QUAD_STRIP,     GL_POINTS,
};

}  // namespace

GLenum GetGLPrimitive(int kind) {
  return kind >= 0 && kind < kPrimitiveKindCount ? kPrimitives[kind] : GL_TRIANGLES;
}

CAGPIndexBuffer::CAGPIndexBuffer(bool isStatic) : static_(isStatic) {
  // The setting is read only at construction, so changing it later affects new buffers but not
  // this one.
  if (!gGLCaps.vertexBufferObject || (gGameDebugFeel && gGameDebugFeel->Disable_VBO_for_indices)) return;
  GLuint name = 0;
  gGLExt.glGenBuffersARB(1, &name);
  glBuffer_ = name;
  if (!gConsole) return;
  if (name == 0) {
    gConsole->print(1, "Unable to aquire an AGP vertex buffer");
  } else if (ReportMemory()) {
    gConsole->print(3, "Aquired AGP buffer ID: %d\n", static_cast<int>(name));
  }
}

CAGPIndexBuffer::~CAGPIndexBuffer() {
  // Unmapping needs the GL name, so it comes before the deletion.
  if (mapped_) Unmap();
  FreeLocal();
  if (glBuffer_) {
    GLuint name = glBuffer_;
    gGLExt.glDeleteBuffersARB(1, &name);
    gBufferTotals.indexBytes -= glSize_;
  }
}

// For borrowed indices owned_ is already empty, so only the pointer is forgotten and the caller's
// array survives.
void CAGPIndexBuffer::FreeLocal() {
  owned_.reset();
  indices_ = nullptr;
}

int CAGPIndexBuffer::UsedBytes() const {
  return (usedCount_ >= 0 ? usedCount_ : count_) * 2;
}

void CAGPIndexBuffer::SetCount(int count, bool sizeGLBufferNow) {
  FreeLocal();
  count_ = count;
  if (count > 0) {
    owned_ = std::make_unique_for_overwrite<uint16_t[]>(static_cast<size_t>(count));
    indices_ = owned_.get();
  }
  if (sizeGLBufferNow) ResizeGLBuffer();
}

// The old local copy is freed first, so the source must not point into it.
void CAGPIndexBuffer::SetIndices(int count, const uint16_t* source, bool copy) {
  FreeLocal();
  count_ = count;
  if (copy) {
    if (count > 0) {
      owned_ = std::make_unique<uint16_t[]>(static_cast<size_t>(count));
      indices_ = owned_.get();
      if (source) std::memcpy(indices_, source, static_cast<size_t>(count) * 2);
    }
  } else {
    indices_ = const_cast<uint16_t*>(source);
  }
  ResizeGLBuffer();
}

void CAGPIndexBuffer::CopyIndices(const uint16_t* source, int first, int count) {
  if (!indices_ || !source || first < 0 || first >= count_) return;
  const int rest = count_ - first;
  // With 100 indices and first 90, a count of 30 is cut to 10, and a negative count also gives 10.
  const int n = count < 0 ? rest : std::min(count, rest);
  std::memcpy(indices_ + first, source, static_cast<size_t>(n) * 2);
}

// Changes the local indices only and leaves the uploaded length alone, so indices already sent are
// not sent again by this call.
void CAGPIndexBuffer::RemapIndices(const uint32_t* table) {
  if (!indices_ || !table) return;
  for (int i = 0; i < count_; ++i) indices_[i] = static_cast<uint16_t>(table[indices_[i]] & 0xFFFF);
}

void CAGPIndexBuffer::ResizeGLBuffer() {
  if (mapped_) Unmap();
  uploaded_ = 0;
  const int size = count_ * 2;
  // An unchanged size keeps the existing storage; only the uploaded length was cleared, so the
  // next upload overwrites it from byte 0.
  if (!glBuffer_ || size <= 0 || size == glSize_) return;
  // Adds the difference, since the old size is already in the total: growing from 600 to 1000
  // bytes adds 400. The destructor later subtracts the final glSize_.
  gBufferTotals.indexBytes += size - glSize_;
  glSize_ = size;
  gGLExt.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, glBuffer_);
  gGLExt.glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, size, nullptr,
                         static_ ? GL_STATIC_DRAW_ARB : GL_STREAM_DRAW_ARB);
  gGLExt.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  if (ReportMemory() && gConsole) {
    gConsole->print(3, "Total AGP index memory: %f\n",
                    static_cast<double>(gBufferTotals.indexBytes) / 1048576.0);
  }
}

void CAGPIndexBuffer::Upload(bool drop) {
  CPerfCounter* timer = gBufferCounters.uploadTime;
  if (timer) timer->Begin();
  if (glBuffer_ && indices_) {
    // Indices set with SetCount alone have no GL storage yet: size it before sending.
    if (glSize_ < count_ * 2) ResizeGLBuffer();
    // With 100 indices, a used count of 50 and 60 bytes uploaded, end is 100, so 40 bytes (20
    // indices) are sent from byte 60. The cap at glSize_ keeps a too large used count inside the
    // storage.
    const int end = std::min(UsedBytes(), glSize_);
    if (uploaded_ < end) {
      const int n = end - uploaded_;
      gBufferTotals.copiedBytes += n;
      if (ReportMemory() && gConsole) gConsole->print(3, "Copy to AGP (elems): %d\n", n / 2);
      gGLExt.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, glBuffer_);
      gGLExt.glBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, uploaded_, n,
                                reinterpret_cast<const uint8_t*>(indices_) + uploaded_);
      gGLExt.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
      uploaded_ = end;
    }
  }
  // Dropping comes after the send, because the local copy is the source of the transfer.
  if (drop && glBuffer_) {
    FreeLocal();
  } else if (drop && indices_ && !owned_) {
    // Borrowed indices without a GL buffer: keep a copy of our own.
    auto copy = std::make_unique<uint16_t[]>(static_cast<size_t>(count_));
    std::memcpy(copy.get(), indices_, static_cast<size_t>(count_) * 2);
    owned_ = std::move(copy);
    indices_ = owned_.get();
  }
  if (timer) timer->End();
}

void CAGPIndexBuffer::ResetUpload() {
  if (static_) {
    if (gConsole) gConsole->print(1, "Updating data in a static index buffer. Request ignored.");
    return;
  }
  uploaded_ = 0;
}

bool CAGPIndexBuffer::Map() {
  if (mapped_) Unmap();
  if (!glBuffer_) return false;
  gGLExt.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, glBuffer_);
  if (glSize_ > 0) {
    // Passing null data lets the driver hand out fresh storage instead of waiting for draws that
    // still read the old contents.
    gGLExt.glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, glSize_, nullptr,
                           static_ ? GL_STATIC_DRAW_ARB : GL_STREAM_DRAW_ARB);
  }
  mapped_ = static_cast<uint16_t*>(gGLExt.glMapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
  gGLExt.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  return mapped_ != nullptr;
}

void CAGPIndexBuffer::Unmap() {
  if (!mapped_) return;
  gGLExt.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, glBuffer_);
  // GL returns false when the storage contents were lost while mapped.
  if (!gGLExt.glUnmapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB) && gConsole)
    gConsole->print(1, "AGP index buffer lost!");
  gGLExt.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  mapped_ = nullptr;
  // The used count at this moment decides how much counts as written, so set it before unmapping.
  uploaded_ = std::min(UsedBytes(), glSize_);
  gBufferTotals.copiedBytes += uploaded_;
}

// Leaves the element buffer bound, because glDrawElements reads it at draw time; call Unbind after
// drawing.
bool CAGPIndexBuffer::Bind() {
  if (!glBuffer_) return indices_ != nullptr;
  Upload(false);
  gGLExt.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, glBuffer_);
  return true;
}

const void* CAGPIndexBuffer::GetIndexPointer(int start) const {
  // With a buffer bound GL takes the pointer as a byte offset: start 6 becomes 12.
  if (glBuffer_) return reinterpret_cast<const void*>(static_cast<intptr_t>(start) * 2);
  return indices_ ? indices_ + start : nullptr;
}

void CAGPIndexBuffer::Unbind() {
  if (glBuffer_) gGLExt.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

CAGPIndexBufferRange::CAGPIndexBufferRange(CAGPIndexBuffer* buffer, int primitiveKind)
    : kind(primitiveKind), indexBuffer(buffer) {}

CAGPIndexBufferRange::~CAGPIndexBufferRange() {
  // Iteratively, so a long list does not recurse once per record.
  CAGPIndexBufferRange* rest = next;
  next = nullptr;
  while (rest) {
    CAGPIndexBufferRange* after = rest->next;
    // Cutting the link first makes the destructor of this record find an empty list, so each
    // record is deleted once, by this loop. The linked records must therefore come from new.
    rest->next = nullptr;
    delete rest;
    rest = after;
  }
}

void CAGPIndexBufferRange::SetRange(int first, int n) {
  if (indexBuffer) {
    const int total = indexBuffer->GetCount();
    if (first >= total) return;
    start = first;
    // With 300 indices, first 290 and n 30, the count becomes 10.
    count = std::min(n, total - first);
  } else {
    start = first;
    count = n;
  }
}

// With the index buffer cleared, a following SetRange stores its values uncut until a buffer is
// assigned again.
void CAGPIndexBufferRange::Reset(int primitiveKind) {
  disabled = false;
  kind = primitiveKind;
  start = 0;
  count = 0;
  indexBuffer = nullptr;
  next = nullptr;
}
