#pragma once
// CMeshRenderItem: a mesh object's own render item: the renderer's item with the object's switches
// beside it: whether the item is enabled (scripts switch items off), the material's "enabled" mode (which
// decides how the destroy blend weighs it), and the blend pair and queue order the item had when it was
// made, which the fading restores once the object is opaque again. Main thread.

#include <cstdint>

#include "render/gl/RenderItem.h"

class CMeshRenderItem : public CRenderItem {
 public:
  using CRenderItem::CRenderItem;
  // A copy of the renderer's part of `other` (no effect), with the switches at their defaults.
  explicit CMeshRenderItem(const CRenderItem& other) : CRenderItem(other) {}

  // Keeps the present blend pair and bucket as the item's own.
  void KeepOwnState() {
    ownBlendSource = blendSource;
    ownBlendDestination = blendDestination;
    ownBucket = bucket;
    ownQueueOrder = bucketOverride;
  }

  int32_t material = -1;  // the template mesh's material the item draws
  uint8_t enabled = 1;
  int32_t enabledMode = 1;
  bool forcedSort = false;  // keeps its own queue order while faded
  GLint ownBlendSource = GL_ONE;
  GLint ownBlendDestination = GL_ZERO;
  int32_t ownBucket = BUCKET_OPAQUE;
  int32_t ownQueueOrder = 0;
};
