#pragma once
// CAGPIndexBuffer: 16-bit vertex indices with an optional local copy, mirrored into a GL element buffer
// object when the driver has one and the Game debug setting "Disable_VBO_for_indices" is off; the index
// counterpart of CVertexBuffer, sharing its settings, log texts and copied-bytes total.
//
// CAGPIndexBufferRange: a primitive record, one primitive kind over a range of an index buffer (or over
// a range of vertices without one). A render item draws a list of them linked through `next`.
//
// Main thread only; every operation that touches GL needs a current context.

#include <GL/gl.h>

#include <cstdint>
#include <memory>

class CAGPIndexBuffer {
 public:
  // An empty buffer (used count -1). Generates its GL buffer name when buffer objects are on; a name of
  // 0 logs "Unable to aquire an AGP vertex buffer" and the indices are drawn from memory.
  explicit CAGPIndexBuffer(bool isStatic);
  // Unmaps, frees owned indices, deletes the GL buffer.
  virtual ~CAGPIndexBuffer();
  CAGPIndexBuffer(const CAGPIndexBuffer&) = delete;
  CAGPIndexBuffer& operator=(const CAGPIndexBuffer&) = delete;

  // Room for n owned, uninitialised indices (none for n <= 0); sizes the GL storage when asked.
  void SetCount(int count, bool sizeGLBufferNow);
  // n indices copied into owned storage or borrowed (the caller keeps them alive); then sizes the GL
  // storage. 0 indices free the local copy and leave the GL storage as it was.
  void SetIndices(int count, const uint16_t* source, bool copy);
  // Copies n indices into the local copy from index `first` on; n is cut at the end (negative: up to the
  // end); nothing when first is at or past the end.
  void CopyIndices(const uint16_t* source, int first, int count);
  // Replaces every local index x by the low 16 bits of table[x] (the table covers every index value).
  void RemapIndices(const uint32_t* table);

  // (Re)allocates the GL storage when its size changes (unmapping first); the uploaded length becomes 0.
  void ResizeGLBuffer();
  // Sends the local indices beyond the uploaded length up to the used count. With `drop` the local copy
  // is freed when a GL buffer holds the indices, and borrowed indices are copied when there is none.
  void Upload(bool drop);
  // A stream buffer forgets what was uploaded; a static one logs an error and keeps it.
  void ResetUpload();
  // Discards the GL contents and maps the buffer for writing; true when a pointer came back.
  bool Map();
  // Ends a mapping; the used part counts as uploaded.
  void Unmap();

  // Makes the indices drawable (uploading what is pending); false when there are neither a GL buffer nor
  // local indices. GetIndexPointer(start) is the glDrawElements pointer argument of index `start`.
  bool Bind();
  const void* GetIndexPointer(int start) const;
  void Unbind();

  int GetCount() const { return count_; }
  int GetUsedCount() const { return usedCount_; }
  void SetUsedCount(int used) { usedCount_ = used; }
  uint16_t* GetIndices() const { return indices_; }
  uint16_t* GetMappedPointer() const { return mapped_; }
  bool IsStatic() const { return static_; }
  uint32_t GetGLBuffer() const { return glBuffer_; }
  int GetGLSize() const { return glSize_; }
  int GetUploadedLength() const { return uploaded_; }

 private:
  int UsedBytes() const;
  void FreeLocal();

  uint16_t* indices_ = nullptr;
  std::unique_ptr<uint16_t[]> owned_;  // indices_ points into it when the indices are owned
  uint16_t* mapped_ = nullptr;
  int32_t count_ = 0;
  int32_t usedCount_ = -1;
  int32_t uploaded_ = 0;
  int32_t glSize_ = 0;
  uint32_t glBuffer_ = 0;
  bool static_ = false;
};

// Primitive kinds of a record and the GL primitive each is drawn as.
enum EPrimitiveKind : int32_t {
  PRIM_TRIANGLES = 0,
  PRIM_QUADS = 1,
  PRIM_TRIANGLE_STRIP = 2,
  PRIM_TRIANGLE_FAN = 3,
  PRIM_LINES = 4,
  PRIM_LINE_STRIP = 5,
  PRIM_LINE_LOOP = 6,
  PRIM_QUAD_STRIP = 7,
  PRIM_POINTS = 8,
};
constexpr int kPrimitiveKindCount = 9;
// The GL primitive of a kind; GL_TRIANGLES for a value outside the table.
GLenum GetGLPrimitive(int kind);

class CAGPIndexBufferRange {
 public:
  // A record of the kind over the buffer (null: over vertices), with start, count and next 0.
  CAGPIndexBufferRange(CAGPIndexBuffer* indexBuffer, int kind);
  // Deletes the rest of the list after this record.
  virtual ~CAGPIndexBufferRange();
  CAGPIndexBufferRange(const CAGPIndexBufferRange&) = delete;
  CAGPIndexBufferRange& operator=(const CAGPIndexBufferRange&) = delete;

  // With an index buffer: nothing when start is at or past its index count, else the start and the count
  // cut to the indices left. Without one both are stored as given.
  void SetRange(int start, int count);
  // Back to a fresh record of the kind, without index buffer and without link (nothing is deleted).
  void Reset(int kind);

  bool disabled = false;  // a disabled record, or one with count 0, is not drawn
  int32_t kind = PRIM_TRIANGLES;
  int32_t start = 0;
  int32_t count = 0;
  CAGPIndexBuffer* indexBuffer = nullptr;  // borrowed
  // The next record of the list; a record owns the rest of its list unless its owner Resets it first
  // (records kept in an array).
  CAGPIndexBufferRange* next = nullptr;
};
