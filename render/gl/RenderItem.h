#pragma once
// CRenderItem: one drawable piece as the scene hands it to the render queue: geometry (a primitive list
// over a vertex buffer, an optional second vertex buffer), a counted render effect with its parameter
// block, the fixed-function state of CRenderState, a transform and the bucket it is drawn in. The creator
// owns the item; the queue only points to it until the flush.
//
// Buckets are drawn in ascending order: 1 the sky, 2 opaque, 3 opaque with alpha output, 4 projected
// shadows, 5 before the additive items, 6 blended items (sorted back to front), 7 after the additive
// items. 0 as a bucket override means "compute the bucket". Main thread only.

#include <cstdint>

#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector3.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/gl/RenderState.h"
#include "render/lights/LightCache.h"

class CAGPIndexBufferRange;
class CRenderEffect;
class CVertexBuffer;

enum ERenderBucket : int32_t {
  BUCKET_DEFAULT = 0,
  BUCKET_SKY = 1,
  BUCKET_OPAQUE = 2,
  BUCKET_OPAQUE2 = 3,
  BUCKET_OPAQUE_SHADOW = 4,
  BUCKET_BEFORE_ADDITIVE = 5,
  BUCKET_ALPHA = 6,
  BUCKET_AFTER_ADDITIVE = 7,
};
inline constexpr int kRenderBucketCount = 8;

class CRenderItem : public CRenderState {
 public:
  // The defaults: bucket 2, no override, bounds (0, 0, 0, 1) twice, white constant colour, alpha-test
  // level 0.5, opacity 1, GL_LEQUAL, ONE / ZERO, flags 0x0772, no geometry, no effect.
  CRenderItem();
  CRenderItem(CAGPIndexBufferRange* primitives, CVertexBuffer* vertexBuffer,
              CVertexBuffer* secondVertexBuffer);
  // Every field but the effect (the copy holds none).
  CRenderItem(const CRenderItem& other);
  CRenderItem& operator=(const CRenderItem&) = delete;
  // Gives back the effect's count.
  virtual ~CRenderItem();

  // Blend factors of modes 0..6 (1, 2 and 3 also switch depth writing off; with alphaTest 2, 4 and 6
  // test alpha > level and 5 alpha < 1 - level); other modes keep the factors. Then the bucket: the
  // override when nonzero, else 6 for a destination factor other than GL_ZERO, else 3 with alpha
  // output, else 2.
  virtual void SetBlendMode(int32_t mode, bool alphaTest);

  // Back to the defaults; the effect's count is given back.
  void Reset();
  // Gives back the old effect and takes the registry's effect of the name (made when missing).
  void SetEffectByName(const char* name);
  // Gives back the old effect and keeps `counted`, whose count the caller hands over.
  void SetCountedEffect(CRenderEffect* counted);
  // Both corners (point, 1).
  void SetBoundsToPoint(const CVector3& point);
  void SetBounds(const CBoundingBox& box) { bounds = box; }

  // The constant colour: the first four parameter values.
  float* ConstantColour() { return params.values; }
  const float* ConstantColour() const { return params.values; }
  void SetConstantColour(float r, float g, float b, float a);

  int32_t bucket = BUCKET_OPAQUE;
  int32_t bucketOverride = 0;
  CBoundingBox bounds{CVector3(0, 0, 0), CVector3(0, 0, 0)};
  int32_t pickName = 0;             // loaded in selection mode; 0 is not drawn while picking
  CRenderEffect* effect = nullptr;  // counted
  CShaderParamBlock params;
  float timeOrigin = 0.0f;  // seconds; shaders get the time since then
  float lineWidth = 1.0f;   // line width, or point size for points
  CAGPIndexBufferRange* primitives = nullptr;
  CVertexBuffer* vertexBuffer = nullptr;
  CVertexBuffer* secondVertexBuffer = nullptr;
  uint16_t rawLayout = 0;        // view layout applied to a raw-byte vertex buffer
  uint16_t secondRawLayout = 0;  // how shaders read the second source when it is the same raw buffer
  int32_t rawBase = 0;           // byte offset of the raw layout
  int32_t secondRawBase = 0;
  const int32_t* rawBasePointer = nullptr;        // read instead of rawBase with RI_RAW_BASE_POINTER
  const int32_t* secondRawBasePointer = nullptr;  // read instead with RI_SECOND_RAW_BASE_POINTER
  const Matrix* boneMatrices = nullptr;
  int8_t translucentPriority = 0;  // bucket 6: equal distances draw in ascending priority
  uint8_t boneCount = 0;
  const uint8_t* bonePalette = nullptr;
  const Matrix* matrix = nullptr;  // object to world; null = identity
  // The lights the item is drawn with: the current light set, copied in when the item is queued.
  CGLLightCache lights;

 private:
  void SetDefaults();
};
