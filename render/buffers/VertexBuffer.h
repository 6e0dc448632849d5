#pragma once
// CVertexBuffer: the vertices of one piece of geometry in an interleaved layout given by VB_* flags, with
// an optional local copy in process memory mirrored into a GL buffer object (GL_ARB_vertex_buffer_object)
// when the driver has one and the Game debug setting "Disable_VBO_for_vertices" is off. It binds its
// components as GL client arrays, from the buffer object or from local memory. The log texts and settings
// call buffer-object memory "AGP" memory.
//
// Static buffers (GL_STATIC_DRAW) hold mesh geometry; stream buffers (GL_STREAM_DRAW) are refilled every
// frame. The uploaded length is how many bytes at the start of the GL storage match the local copy:
// uploads send only what lies beyond it.
//
// Main thread only; every operation that touches GL needs a current context.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "math/Vector3.h"

class CPerfCounter;
class CVector2;
class Vector;
struct SDL_Window;

// Vertex layout flags. A vertex holds its components in the order POSITION, POSITION4, NORMAL, TEXCOORD0
// to TEXCOORD3, COLOR, SKINNING, TANGENTS (not the order of the bits); the stride is the sum of their
// sizes. VB_RAW is an untyped byte array read through a view layout placed inside it.
enum EVertexLayout : int32_t {
  VB_POSITION = 0x0001,   // 3 floats
  VB_NORMAL = 0x0002,     // 3 floats
  VB_TEXCOORD0 = 0x0004,  // 2 floats each
  VB_TEXCOORD1 = 0x0008,
  VB_TEXCOORD2 = 0x0010,
  VB_TEXCOORD3 = 0x0020,  // carried, never bound
  VB_COLOR = 0x0040,      // 4 bytes: red, green, blue, alpha
  VB_SKINNING = 0x0080,   // 4 bone indices then 4 weights, 8 floats; for hardware-shader attributes
  VB_POSITION4 = 0x0100,  // 4 floats
  VB_TANGENTS = 0x0200,   // two 3-float vectors; for hardware-shader attributes
  VB_RAW = 0x8000,        // 1 byte
};

// Process-wide buffer figures (main thread): the GL storage of all vertex buffers and of all index
// buffers, and the bytes copied into GL buffers since start (uploads and unmaps; never reset).
struct CBufferTotals {
  int64_t vertexBytes = 0;
  int64_t indexBytes = 0;
  int64_t copiedBytes = 0;
};
extern CBufferTotals gBufferTotals;

// Where the buffers report to the profiler display: the timer of the uploads ("AGPTime") and the value
// the animation buffer publishes at every frame end ("AnimBuf", percent used). Null: not reported.
struct CBufferCounters {
  CPerfCounter* uploadTime = nullptr;
  float* animationBufferUse = nullptr;
};
extern CBufferCounters gBufferCounters;

class CVertexBuffer {
 public:
  static constexpr int kComponentCount = 10;
  // UploadIfLarge sends the pending bytes only when there are more than this many.
  static constexpr int kLargeUpload = 16384;

  // An empty buffer (used count -1). Generates its GL buffer name when buffer objects are on; a name of
  // 0 logs "Unable to aquire an AGP vertex buffer" and the buffer works from local memory.
  explicit CVertexBuffer(bool isStatic);
  // Unmaps, frees the local storage and deletes the GL buffer.
  virtual ~CVertexBuffer();
  CVertexBuffer(const CVertexBuffer&) = delete;
  CVertexBuffer& operator=(const CVertexBuffer&) = delete;

  // The stride of a layout: the sum of its components' sizes.
  static int GetVertexSize(int layout);

  // Sets the view layout and places its components at `baseOffset` (local pointers, GL offsets, stride).
  void SetLayout(int layout, int baseOffset);
  // Frees the local copy and makes room for `count` vertices of the layout: 16-byte aligned local storage
  // when `allocateMemory`, GL storage of count x stride when `sizeGLBufferNow`. A count of 0 leaves the
  // GL storage as it was.
  void Allocate(int count, int layout, bool sizeGLBufferNow, bool allocateMemory);
  // Interleaved vertices of the layout, copied into owned storage or borrowed (the caller keeps them
  // alive); then sizes the GL storage.
  void SetData(int layout, int count, const void* source, bool copy);
  // Separate arrays (null when absent; tangents are two vectors per vertex) interleaved into owned
  // storage of the union of their components; then sizes the GL storage.
  void SetArrays(int count, const CVector3* positions, const CVector3* normals, const CVector2* texCoords0,
                 const CVector2* texCoords1, const uint32_t* colours, const CVector3* tangents);
  // 32-byte vertices (position, normal, u, v) and optional tangents (two vectors per vertex) copied into
  // VB_POSITION | VB_NORMAL | VB_TEXCOORD0 (| VB_TANGENTS); then sizes the GL storage.
  void SetInterleaved32(int count, const void* vertices, const CVector3* tangents);

  // (Re)allocates the GL storage when its size changes (unmapping first); the uploaded length becomes 0.
  void ResizeGLBuffer();
  // Sends the local bytes beyond the uploaded length up to the used count. With `drop` the local copy is
  // freed when a GL buffer holds the data, and borrowed data is copied into owned storage when there is
  // no GL buffer.
  void Upload(bool drop);
  // Upload without drop, only when not mapped and more than kLargeUpload bytes are pending.
  void UploadIfLarge();
  // A stream buffer forgets what was uploaded; a static one logs an error and keeps it.
  void ResetUpload();

  // Discards the GL contents and maps the buffer for writing; true when a pointer came back.
  bool Map();
  // Ends a mapping (in the context that made it); the used part counts as uploaded.
  void Unmap();

  // Binds the components of `mask` (all of the active layout when mask <= 0) as client arrays starting at
  // vertex `first`; texture sets 0, 1 and 2 go to the given units (negative: not bound). False when a
  // masked component is missing or when only local binding is possible and the local copy was dropped.
  bool BindArrays(int mask, int first, int unit0, int unit1, int unit2);

  // The sequential writer: BeginVertices allocates local storage for `count` vertices with the cursor at
  // 0; AddPosition writes the cursor's position and advances it; the other setters write their component
  // of the cursor's vertex, so they come before its position. Writes at or past the count are ignored.
  void BeginVertices(int count, int layout);
  void AddPosition(const Vector& position);
  void AddPosition(const CVector3& position) { AddPosition(position.x, position.y, position.z); }
  void AddPosition(float x, float y, float z) {
    const float xyzw[4] = {x, y, z, 1.0f};
    WritePosition(xyzw);
  }
  void SetNormal(const CVector3& normal) {
    const float xyz[3] = {normal.x, normal.y, normal.z};
    Write(kNormal, xyz, 12);
  }
  void SetTexCoord0(float u, float v) {
    const float uv[2] = {u, v};
    Write(kTexCoord0, uv, 8);
  }
  void SetTexCoord1(float u, float v) {
    const float uv[2] = {u, v};
    Write(kTexCoord1, uv, 8);
  }
  // A packed colour as it lies in memory (red in the lowest byte), or four channels 0..255.
  void SetColor(uint32_t packed) { Write(kColor, &packed, 4); }
  void SetColor(int red, int green, int blue, int alpha) {
    const uint8_t rgba[4] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                             static_cast<uint8_t>(blue), static_cast<uint8_t>(alpha)};
    Write(kColor, rgba, 4);
  }

  int GetVertexCount() const { return vertexCount_; }
  int GetStride() const { return stride_; }
  int GetLayout() const { return layout_; }
  int GetViewLayout() const { return viewLayout_; }
  int GetUsedCount() const { return usedCount_; }
  void SetUsedCount(int used) { usedCount_ = used; }
  uint8_t* GetData() const { return data_; }
  bool IsStatic() const { return static_; }
  uint32_t GetGLBuffer() const { return glBuffer_; }
  int GetGLSize() const { return glSize_; }
  int GetUploadedLength() const { return uploaded_; }
  void* GetMappedPointer() const { return mapped_; }
  int GetCursor() const { return cursor_; }
  // The component of a layout flag: its byte offset in the buffer and its stride (0 when absent).
  int GetComponentOffset(int flag) const;
  int GetComponentStride(int flag) const;

 protected:
  // Owned, 16-byte aligned storage of `bytes`, placed at least 16 bytes into a block 32 bytes larger.
  void AllocateLocal(int bytes);
  void FreeLocal();
  // The bytes the used count covers (all vertices when it is -1).
  int UsedBytes() const;
  // Sends `bytes` of local data at `offset` into the GL buffer and counts them as copied.
  void SendToGL(int offset, int bytes);

 private:
  struct CComponent {
    uint8_t* pointer = nullptr;
    int32_t offset = 0;
    int32_t stride = 0;
  };
  // The components' places in components_, in vertex order.
  enum EComponent : int {
    kPosition,
    kPosition4,
    kNormal,
    kTexCoord0,
    kTexCoord1,
    kTexCoord2,
    kTexCoord3,
    kColor,
    kSkinning,
    kTangents,
  };

  // Writes a component of the cursor's vertex; nothing at or past the count or without the component.
  void Write(int componentIndex, const void* value, size_t size) {
    const CComponent& component = components_[componentIndex];
    if (cursor_ < 0 || cursor_ >= vertexCount_ || !component.pointer) return;
    std::memcpy(component.pointer + static_cast<ptrdiff_t>(cursor_) * component.stride, value, size);
  }
  // Writes the cursor's position (three floats, or four with VB_POSITION4) and advances the cursor.
  void WritePosition(const float* xyzw) {
    if (components_[kPosition].pointer) {
      Write(kPosition, xyzw, 12);
    } else {
      Write(kPosition4, xyzw, 16);
    }
    if (cursor_ < vertexCount_) ++cursor_;
  }
  void ClearComponents();

  int32_t vertexCount_ = 0;
  int32_t stride_ = 0;
  int32_t layout_ = 0;
  int32_t viewLayout_ = 0;
  int32_t usedCount_ = -1;
  uint8_t* data_ = nullptr;
  std::unique_ptr<uint8_t[]> block_;  // owned storage; data_ points inside it when owned
  bool hasLayout_ = false;
  bool static_ = false;
  uint32_t glBuffer_ = 0;
  int32_t glSize_ = 0;
  int32_t uploaded_ = 0;
  CComponent components_[kComponentCount];
  int32_t cursor_ = 0;
  void* mapped_ = nullptr;
  SDL_Window* mappedDrawable_ = nullptr;
  void* mappedContext_ = nullptr;
};
