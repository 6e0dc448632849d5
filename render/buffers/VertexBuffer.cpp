/*
 * Stores interleaved vertices locally, mirrors them into a GL array buffer and binds their
 * components as client arrays. Allocate sets the layout and component places that the filling
 * methods write through, and ResizeGLBuffer matches the GL storage to the result. Upload then
 * sends the bytes between uploaded_ and the used count, and may drop the local copy. BindArrays
 * does not upload, so Upload or a Map and Unmap pair has to come before it when drawing from GL. A
 * glBuffer_ of 0 keeps the whole path in local memory.
 */
#include "render/buffers/VertexBuffer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "core/log/Console.h"
#include "core/log/PerfCounter.h"
#include "core/settings/GameDebugFeel.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "render/camera/Picking.h"
#include "render/gl/GLExtensions.h"

// Shared with the index buffers, which keep their own storage total but add to the same copied
// bytes.
CBufferTotals gBufferTotals;
CBufferCounters gBufferCounters;

namespace {

// The components in vertex order: flag, size in bytes.
struct CComponentKind {
  int flag;
  int size;
};
// The order here fixes the byte order inside a vertex and must match EComponent, whose values
// index the same places in components_.
constexpr CComponentKind kComponents[CVertexBuffer::kComponentCount] = {
    {VB_POSITION, 12}, {VB_POSITION4, 16}, {VB_NORMAL, 12}, {VB_TEXCOORD0, 8}, {VB_TEXCOORD1, 8},
    {VB_TEXCOORD2, 8}, {VB_TEXCOORD3, 8},  {VB_COLOR, 4},   {VB_SKINNING, 32}, {VB_TANGENTS, 24},
};

// Matches one exact flag; a combination such as VB_POSITION | VB_NORMAL gives -1.
int ComponentIndex(int flag) {
  for (int i = 0; i < CVertexBuffer::kComponentCount; ++i) {
    if (kComponents[i].flag == flag) return i;
  }
  return -1;
}

bool ReportMemory() {
  return gGameDebugFeel && gGameDebugFeel->Report_agp_memory_access;
}

bool VertexBufferObjectsOn() {
  return gGLCaps.vertexBufferObject && !(gGameDebugFeel && gGameDebugFeel->Disable_VBO_for_vertices);
}

// For a GL buffer the result is a byte offset disguised as a pointer. A normal at offset 12 with
// stride 32 and first vertex 10 gives 332.
const void* ArrayPointer(bool fromGL, int offset, uint8_t* pointer, int first, int stride) {
  if (fromGL) return reinterpret_cast<const void*>(static_cast<intptr_t>(offset + first * stride));
  return pointer + static_cast<ptrdiff_t>(first) * stride;
}

}  // namespace

CVertexBuffer::CVertexBuffer(bool isStatic) : static_(isStatic) {
  if (!VertexBufferObjectsOn()) return;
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

CVertexBuffer::~CVertexBuffer() {
  // Unmap needs the GL name and may switch context, so it runs before the buffer is deleted.
  if (mapped_) Unmap();
  FreeLocal();
  if (glBuffer_) {
    GLuint name = glBuffer_;
    gGLExt.glDeleteBuffersARB(1, &name);
    gBufferTotals.vertexBytes -= glSize_;
  }
}

int CVertexBuffer::GetVertexSize(int layout) {
  // Raw data counts in bytes, so its vertex count is its size, and other flags set beside VB_RAW
  // are ignored.
  if (layout & VB_RAW) return 1;
  int size = 0;
  for (const CComponentKind& component : kComponents) {
    // Position, normal, one texture set and colour give 12 + 12 + 8 + 4 = 36 bytes.
    if (layout & component.flag) size += component.size;
  }
  return size;
}

void CVertexBuffer::ClearComponents() {
  for (CComponent& component : components_) component = CComponent();
}

// Touches only the component places, not layout_ or stride_. That lets a raw buffer hold typed
// vertices at some offset: position and colour at base 64 get offsets 64 and 76 with stride 16.
void CVertexBuffer::SetLayout(int layout, int baseOffset) {
  viewLayout_ = layout;
  ClearComponents();
  if (layout & VB_RAW) return;
  const int stride = GetVertexSize(layout);
  int running = 0;
  for (int i = 0; i < kComponentCount; ++i) {
    if (!(layout & kComponents[i].flag)) continue;
    CComponent& component = components_[i];
    component.offset = baseOffset + running;
    // Without local data the pointer is null, but offset and stride stay valid for binding from
    // GL.
    component.pointer = data_ ? data_ + component.offset : nullptr;
    component.stride = stride;
    running += kComponents[i].size;
  }
}

void CVertexBuffer::AllocateLocal(int bytes) {
  block_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bytes) + 32);
  const uintptr_t start = reinterpret_cast<uintptr_t>(block_.get());
  // Rounds up to a multiple of 16 after skipping 16 bytes. A block at 0x1008 gives 0x1020, 24
  // bytes in; the shift lies between 16 and 31, so the 32 extra bytes cover it.
  const uintptr_t aligned = (start + 16 + 15) & ~static_cast<uintptr_t>(15);
  data_ = block_.get() + (aligned - start);
}

void CVertexBuffer::FreeLocal() {
  block_.reset();
  data_ = nullptr;
}

void CVertexBuffer::Allocate(int count, int layout, bool sizeGLBufferNow, bool allocateMemory) {
  FreeLocal();
  hasLayout_ = false;
  ClearComponents();
  vertexCount_ = count;
  layout_ = layout;
  viewLayout_ = 0;
  usedCount_ = -1;
  stride_ = GetVertexSize(layout);
  // A count of 0 or an empty layout leaves no local data and no components, so the sequential
  // setters write nothing.
  if (count > 0 && stride_ > 0) {
    if (allocateMemory) AllocateLocal(count * stride_);
    hasLayout_ = true;
    // Comes after the allocation because the component pointers are computed from data_.
    SetLayout(layout, 0);
  }
  // The filling methods pass false here and size the storage themselves once the local data is in
  // place.
  if (sizeGLBufferNow) {
    uploaded_ = 0;
    ResizeGLBuffer();
  }
}

void CVertexBuffer::SetData(int layout, int count, const void* source, bool copy) {
  if (copy) {
    // Allocate frees the old local copy, so the source must not point into it.
    Allocate(count, layout, false, true);
    if (data_ && source) std::memcpy(data_, source, static_cast<size_t>(count) * stride_);
  } else {
    FreeLocal();
    ClearComponents();
    // block_ stays empty for borrowed data, which is how Upload later tells it from owned data.
    data_ = static_cast<uint8_t*>(const_cast<void*>(source));
    vertexCount_ = count;
    layout_ = layout;
    viewLayout_ = 0;
    usedCount_ = -1;
    stride_ = GetVertexSize(layout);
    hasLayout_ = true;
    SetLayout(layout, 0);
  }
  ResizeGLBuffer();
}

void CVertexBuffer::SetArrays(int count, const CVector3* positions, const CVector3* normals,
                              const CVector2* texCoords0, const CVector2* texCoords1, const uint32_t* colours,
                              const CVector3* tangents) {
  int layout = 0;
  if (positions) layout |= VB_POSITION;
  if (normals) layout |= VB_NORMAL;
  if (texCoords0) layout |= VB_TEXCOORD0;
  if (texCoords1) layout |= VB_TEXCOORD1;
  if (colours) layout |= VB_COLOR;
  if (tangents) layout |= VB_TANGENTS;
  // Builds the layout from the arrays present, so each put below finds its component placed.
  Allocate(count, layout, false, true);
  if (data_) {
    const auto put = [this](int index, int vertex, const void* source, size_t size) {
      std::memcpy(components_[index].pointer + static_cast<ptrdiff_t>(vertex) * stride_, source, size);
    };
    for (int v = 0; v < count; ++v) {
      if (positions) put(kPosition, v, &positions[v], 12);
      if (normals) put(kNormal, v, &normals[v], 12);
      if (texCoords0) put(kTexCoord0, v, &texCoords0[v], 8);
      if (texCoords1) put(kTexCoord1, v, &texCoords1[v], 8);
      if (colours) put(kColor, v, &colours[v], 4);
      // Two consecutive vectors belong to each vertex: vertex 3 takes tangents 6 and 7.
      if (tangents) put(kTangents, v, &tangents[2 * v], 24);
    }
  }
  ResizeGLBuffer();
}

void CVertexBuffer::SetInterleaved32(int count, const void* vertices, const CVector3* tangents) {
  const int layout = VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | (tangents ? VB_TANGENTS : 0);
  Allocate(count, layout, false, true);
  if (data_ && vertices) {
    const auto* source = static_cast<const uint8_t*>(vertices);
    for (int v = 0; v < count; ++v) {
      uint8_t* vertex = data_ + static_cast<ptrdiff_t>(v) * stride_;
      // The source vertex already has the order position, normal, texture set, so its 32 bytes go
      // over in one piece. Tangents follow at byte 32, making the stride 56.
      std::memcpy(vertex, source + static_cast<ptrdiff_t>(v) * 32, 32);
      if (tangents) std::memcpy(vertex + 32, &tangents[2 * v], 24);
    }
  }
  ResizeGLBuffer();
}

void CVertexBuffer::ResizeGLBuffer() {
  if (mapped_) Unmap();
  uploaded_ = 0;
  const int size = stride_ * vertexCount_;
  // A matching size keeps the storage, and the cleared uploaded length alone makes the next upload
  // resend everything. A size of 0 also keeps it, so glSize_ still describes what GL holds.
  if (!glBuffer_ || size <= 0 || size == glSize_) return;
  // Only the change is added: going from 3200 to 4800 bytes adds 1600.
  gBufferTotals.vertexBytes += size - glSize_;
  glSize_ = size;
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer_);
  gGLExt.glBufferDataARB(GL_ARRAY_BUFFER_ARB, size, nullptr,
                         static_ ? GL_STATIC_DRAW_ARB : GL_STREAM_DRAW_ARB);
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  if (ReportMemory() && gConsole) {
    gConsole->print(3, "Total AGP vertex memory: %f\n",
                    static_cast<double>(gBufferTotals.vertexBytes) / 1048576.0);
  }
}

int CVertexBuffer::UsedBytes() const {
  return (usedCount_ >= 0 ? usedCount_ : vertexCount_) * stride_;
}

// The same offset serves both sides because GL storage mirrors the local layout byte for byte. The
// caller must have local data and keep the range within glSize_.
void CVertexBuffer::SendToGL(int offset, int bytes) {
  gBufferTotals.copiedBytes += bytes;
  if (ReportMemory() && gConsole) gConsole->print(3, "Copy to AGP: %d\n", bytes);
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer_);
  gGLExt.glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, offset, bytes, data_ + offset);
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// Has no early return, so the timer's Begin and End stay paired.
void CVertexBuffer::Upload(bool drop) {
  CPerfCounter* timer = gBufferCounters.uploadTime;
  if (timer) timer->Begin();
  if (glBuffer_ && data_) {
    // Vertices written with BeginVertices have no GL storage yet: size it before sending.
    if (glSize_ < vertexCount_ * stride_) ResizeGLBuffer();
    // Never past the GL storage: a used count above the vertex count has nothing behind it.
    const int end = std::min(UsedBytes(), glSize_);
    if (uploaded_ < end) {
      SendToGL(uploaded_, end - uploaded_);
      uploaded_ = end;
    }
  }
  if (drop && glBuffer_) {
    FreeLocal();
    // Cleared pointers stop the sequential setters from writing into freed memory, while the
    // offsets remain for binding from GL.
    for (CComponent& component : components_) component.pointer = nullptr;
  } else if (drop && data_ && !block_) {
    // Borrowed data without a GL buffer: keep a copy of our own, so the caller may free its memory.
    const uint8_t* borrowed = data_;
    const int count = vertexCount_, layout = layout_;
    Allocate(count, layout, false, true);
    // Allocate has reset data_ but released only owned storage, so the saved pointer still reaches
    // the caller's bytes.
    if (data_) std::memcpy(data_, borrowed, static_cast<size_t>(count) * stride_);
    // There is no GL buffer in this branch, so this only clears the uploaded length.
    ResizeGLBuffer();
  }
  if (timer) timer->End();
}

void CVertexBuffer::UploadIfLarge() {
  // GL rejects sub-data transfers into a mapped buffer.
  if (mapped_) return;
  // Exactly 16384 pending bytes still wait; 16385 are sent.
  if (UsedBytes() - uploaded_ > kLargeUpload) Upload(false);
}

void CVertexBuffer::ResetUpload() {
  if (static_) {
    if (gConsole) gConsole->print(1, "Updating data in a static buffer. Request ignored.");
    return;
  }
  uploaded_ = 0;
}

bool CVertexBuffer::Map() {
  if (mapped_) Unmap();
  if (!glBuffer_) return false;
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer_);
  if (glSize_ > 0) {
    // Null data discards the old contents, so the driver can give new storage rather than wait for
    // draws still using the old.
    gGLExt.glBufferDataARB(GL_ARRAY_BUFFER_ARB, glSize_, nullptr,
                           static_ ? GL_STATIC_DRAW_ARB : GL_STREAM_DRAW_ARB);
  }
  mapped_ = gGLExt.glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB);
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  // Remembered because a mapping must be ended in a context that owns the buffer, and another may
  // be current by then.
  mappedDrawable_ = SDL_GL_GetCurrentWindow();
  mappedContext_ = SDL_GL_GetCurrentContext();
  return mapped_ != nullptr;
}

void CVertexBuffer::Unmap() {
  if (!mapped_) return;
  SDL_Window* drawable = SDL_GL_GetCurrentWindow();
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  const bool switched = drawable != mappedDrawable_ || context != mappedContext_;
  // Switches only when needed, and the last step goes back to the caller's window and context
  // after all GL work is done.
  if (switched) SDL_GL_MakeCurrent(mappedDrawable_, mappedContext_);
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer_);
  if (!gGLExt.glUnmapBufferARB(GL_ARRAY_BUFFER_ARB) && gConsole) gConsole->print(1, "AGP buffer lost!");
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  mapped_ = nullptr;
  // The used part was written in place: count it in bytes, so a later upload sends nothing of it again.
  uploaded_ = std::min(UsedBytes(), glSize_);
  gBufferTotals.copiedBytes += uploaded_;
  if (switched) SDL_GL_MakeCurrent(drawable, context);
}

// A present first component also has offset 0, so use the stride to tell whether a component
// exists.
int CVertexBuffer::GetComponentOffset(int flag) const {
  const int index = ComponentIndex(flag);
  return index < 0 ? 0 : components_[index].offset;
}

int CVertexBuffer::GetComponentStride(int flag) const {
  const int index = ComponentIndex(flag);
  return index < 0 ? 0 : components_[index].stride;
}

bool CVertexBuffer::BindArrays(int mask, int first, int unit0, int unit1, int unit2) {
  // While gSelectionPicking is set the arrays come from local memory, so a buffer whose local copy
  // was dropped cannot be bound then.
  const bool fromGL = glBuffer_ != 0 && !gSelectionPicking;
  if (!fromGL && !data_) return false;
  // A raw buffer has no components of its own, so the view layout set by SetLayout decides what
  // can be bound.
  const int active = (layout_ & VB_RAW) ? viewLayout_ : layout_;
  int bound = active;
  if (mask >= 1) {
    // All requested flags must be present: mask 0x3 passes with layout 0x7, while mask 0x9 fails.
    // This is checked before any GL state changes.
    if ((mask & active) != mask) return false;
    bound = mask;
  }
  // The pointer calls below record the buffer bound at that moment, so it can be unbound at the
  // end without affecting the draw.
  if (fromGL) gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer_);
  const auto pointer = [&](int index) {
    const CComponent& c = components_[index];
    return ArrayPointer(fromGL, c.offset, c.pointer, first, c.stride);
  };
  // The three-float position wins when a layout holds both kinds.
  if (bound & VB_POSITION) {
    glVertexPointer(3, GL_FLOAT, components_[kPosition].stride, pointer(kPosition));
    glEnableClientState(GL_VERTEX_ARRAY);
  } else if (bound & VB_POSITION4) {
    glVertexPointer(4, GL_FLOAT, components_[kPosition4].stride, pointer(kPosition4));
    glEnableClientState(GL_VERTEX_ARRAY);
  }
  if (bound & VB_NORMAL) {
    glNormalPointer(GL_FLOAT, components_[kNormal].stride, pointer(kNormal));
    glEnableClientState(GL_NORMAL_ARRAY);
    // Normals also switch lighting on. Neither it nor the enabled client arrays are switched off
    // here, so that is left to the caller.
    glEnable(GL_LIGHTING);
  }
  const struct {
    int flag;
    int index;
    int unit;
  } sets[3] = {{VB_TEXCOORD0, kTexCoord0, unit0},
               {VB_TEXCOORD1, kTexCoord1, unit1},
               {VB_TEXCOORD2, kTexCoord2, unit2}};
  for (const auto& set : sets) {
    if (!(bound & set.flag) || set.unit < 0) continue;
    // Both the active and the client unit stay on the last set bound, so later texture calls act
    // on that unit.
    GlActiveTexture(GL_TEXTURE0_ARB + set.unit);
    GlClientActiveTexture(GL_TEXTURE0_ARB + set.unit);
    glTexCoordPointer(2, GL_FLOAT, components_[set.index].stride, pointer(set.index));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (bound & VB_COLOR) {
    glColorPointer(4, GL_UNSIGNED_BYTE, components_[kColor].stride, pointer(kColor));
    glEnableClientState(GL_COLOR_ARRAY);
  }
  if (fromGL) gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  return true;
}

// Only local storage is made here; GL storage waits for Upload.
void CVertexBuffer::BeginVertices(int count, int layout) {
  Allocate(count, layout, false, true);
  cursor_ = 0;
}

void CVertexBuffer::AddPosition(const Vector& position) {
  // Keeps the given w, which is stored only with VB_POSITION4; a VB_POSITION layout takes the
  // first three floats.
  const float xyzw[4] = {position.x, position.y, position.z, position.w};
  WritePosition(xyzw);
}
