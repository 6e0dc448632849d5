#pragma once
// CAnimationBuffer (gAnimationBuffer): one large stream buffer of raw bytes that skinned meshes and
// motion-blur trails refill every frame, handed out as a per-frame arena of 32-byte aligned pieces.
//
// A frame is Reset, Allocate..., EndFrame, draw. In mapping mode (the Engine setting
// "Enable_AGP_buffer_mapping" on, buffer objects on, the game) the first request of a frame maps the GL
// buffer and the pieces are written in place; otherwise they are written into the local copy and streamed
// out by UploadIfLarge, UploadRange and the draw's Upload. When the driver refuses the mapping the buffer
// logs it once, makes its local copy and streams from then on. Clients keep the frame number with their
// offset: while it equals the buffer's, their data are from this frame. Main thread, with a context.

#include <cstdint>

#include "render/buffers/VertexBuffer.h"

class CAnimationBuffer : public CVertexBuffer {
 public:
  // Bytes of one vertex of the two layouts pieces are asked for: position, normal, texture set 0 (narrow),
  // plus the tangent frame (wide).
  static constexpr int kNarrowVertexBytes = 32;
  static constexpr int kWideVertexBytes = 56;
  // Bytes reserved per vertex of capacity.
  static constexpr int kBytesPerVertex = 64;

  // A stream buffer of 64 x vertexCapacity bytes (VB_RAW) with GL storage sized now; local memory only
  // when not in mapping mode.
  explicit CAnimationBuffer(int vertexCapacity);

  // Starts a frame: nothing used, the next request maps afresh, the frame number advances.
  void Reset();
  // Ends the frame's writing before the draw: unmaps and publishes the share used ("AnimBuf").
  void EndFrame();
  // Room for `count` vertices (narrow or wide): the write pointer, with the byte offset in `offset`; null
  // when there is nowhere to write or when the rest of the buffer is smaller than the request plus 32
  // bytes ("Serious error! Animation buffer too small!").
  uint8_t* Allocate(int count, int32_t& offset, bool wide);
  // Sends the part of a piece that was already uploaded once more, after it was rewritten in place.
  void UploadRange(int32_t offset, int count, bool wide);

  int32_t GetFrameNumber() const { return frameNumber_; }
  bool IsMappingMode() const { return mappingMode_; }
  // The driver refused a mapping: the buffer streams from its local copy for the rest of the run.
  bool HasMappingFailed() const { return mappingFailed_; }
  int GetCapacity() const { return GetVertexCount(); }

 private:
  int32_t frameNumber_ = 0;
  uint8_t* writeBase_ = nullptr;
  bool needsMapping_ = false;
  bool mappingMode_ = false;
  bool mappingFailed_ = false;
};

// The buffer made in start-up phase 4 (65536 vertices) and deleted at release; null outside.
extern CAnimationBuffer* gAnimationBuffer;
