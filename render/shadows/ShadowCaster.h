#pragma once
// What the projected-shadow manager needs of the things that cast and receive shadows.
//
// A caster (a mesh object) implements IShadowCaster and, once per frame while the scene is drawn, is
// handed to the manager (AddShadowCaster, or DrawBlobShadow for a blob shadow) by the scene, which makes
// the whole choice (blob shadow with Dynamic_shadows 1, projected shadow with 2) from the caster's
// answers. The manager keeps the pointer until the frame's EndFrame, and BeginFrame forgets every
// caster, so a caster only has to live through the frame it submitted itself in.
//
// A receiver (a mesh object or a terrain tile) implements IShadowReceiver and owns one CShadowReceiver
// record (receiver = itself); when it queues render items that may receive shadows it hands the record
// to CProjectedShadowManager::AddShadowReceiver (once or once per item: the record counts once a frame).
// The manager forgets the records at the next frame. Main thread only.
//
// A caster that can describe its drawing (GetShadowImageKey) keeps its shadow image in the atlas from
// frame to frame while the key, its light, its placement and its square stay the same.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"

class CAGPIndexBufferRange;
class CRenderItem;
class IShadowReceiver;

// The receiver record a receiver owns and registers in the frames it is drawn.
struct CShadowReceiver {
  int32_t visitStamp = 0;  // the manager's visit counter when last collected or tested
  uint8_t lastResult = 0;  // the last caster test: 1 when the caster's volume reaches the receiver
  IShadowReceiver* receiver = nullptr;
  Vector lightPosition{0.0f, 0.0f, 0.0f, 1.0f};  // the caster's light in the receiver's frame
};

// The hash shadow-image keys are built with: eight bytes at a time, then the rest byte by byte.
class CShadowImageHash {
 public:
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (; size >= 8; size -= 8, bytes += 8) {
      uint64_t word = 0;
      std::memcpy(&word, bytes, 8);
      Mix(word);
    }
    for (; size > 0; --size, ++bytes) Mix(*bytes);
  }
  template <class T>
  void AddValue(const T& value) {
    Add(&value, sizeof value);
  }
  uint64_t Value() const { return hash_; }

 private:
  void Mix(uint64_t word) {
    hash_ = (hash_ ^ word) * 0x100000001b3ull;
    hash_ ^= hash_ >> 29;
  }
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

class IShadowCaster {
 public:
  virtual ~IShadowCaster() = default;
  // Draws the caster's shadow-image render items now, at full colour when fade is false, with the
  // current projection and model-view (the manager has set the light's view); each item applies its own
  // world matrix. The items use built-in effects 14 and 15 (silhouettes) or any other effect.
  virtual void RenderFaded(bool fade) = 0;
  // The side of the caster's square in the shadow atlas: 64, 128 or 256.
  virtual int GetShadowTextureSize() const { return 64; }
  // The matrix of mount position 8: its translation places the blob shadow.
  virtual Matrix GetShadowMountPosition() const = 0;
  // The caster's template settings "Shadow_plane_displacement" and "Shadow_gradient_factor".
  virtual float GetShadowPlaneDisplacement() const { return 0.0f; }
  virtual float GetShadowGradientFactor() const { return 1.0f; }
  // A key of everything RenderFaded(false) draws apart from the view the manager sets (its items,
  // their matrices, textures and vertices, the pose): equal keys in two frames promise the same
  // silhouette from the same view, so the manager keeps last frame's shadow image. False (the
  // default): the caster cannot tell, and its image is drawn every frame.
  virtual bool GetShadowImageKey(uint64_t& key) const {
    (void)key;
    return false;
  }
};

// One render item of a receiver that the shadow is drawn onto again.
struct CShadowReceiverItem {
  const CRenderItem* item = nullptr;  // its geometry, matrix and double-sided flag are drawn again
  int32_t alphaTexture = 0;           // GL name of the texture whose alpha cuts the shadow; 0 for none
  bool invertAlpha = false;           // the texture's alpha is inverted ("inv_alpha")
};

class IShadowReceiver {
 public:
  virtual ~IShadowReceiver() = default;
  // A terrain tile: world-space vertices, tested by the volume's points against its box.
  virtual bool IsTerrainTile() const { return false; }
  // The receiver's box in its own frame (a mesh's GetMyBoundingBox; a tile's world box).
  virtual CBoundingBox GetShadowReceiverBox() const = 0;
  // The receiver's world matrix and its inverse; null for world-space geometry (tiles, scene objects).
  virtual const Matrix* GetShadowReceiverMatrix() const { return nullptr; }
  virtual const Matrix* GetShadowReceiverInverseMatrix() const { return nullptr; }
  // The items that receive the shadow.
  virtual int GetShadowItemCount() const = 0;
  virtual CShadowReceiverItem GetShadowItem(int index) const = 0;
};
