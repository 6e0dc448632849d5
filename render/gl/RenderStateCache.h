#pragma once
// CRenderStateCache: the GL state that the render queue last applied. Apply compares an item's state
// with the cached one and issues GL calls only for what differs; Reset puts GL and the cache into the
// known default state. The cache holds only while every change of these kinds goes through it: code
// that changes such state directly calls Reset before the queue draws again. Main thread only; the GL
// calls go through GLStateCalls().

#include "render/gl/RenderState.h"

class CRenderStateCache {
 public:
  // Lighting, the normal and colour arrays, blending and alpha test off; depth test, back-face culling
  // and all write masks on; depth function GL_LEQUAL; fog and two-sided lighting off; no user clip
  // planes; no polygon offset. The next Apply sets blending whatever the item asks.
  static void Reset();
  // Brings GL to the item's state (frameTime is not used).
  static void Apply(const CRenderState& item, float frameTime = 0.0f);
  // The cached state (tests and the render queue's depth-function bookkeeping).
  static CRenderState& Cached() { return cached_; }

 private:
  static CRenderState cached_;
};
