/*
 * Fills in and resets the state of one drawable piece before the render queue sorts and draws it.
 * The constructors and Reset share one routine for defaults, while the effect is kept apart
 * because it holds a count that must be given back. Blend setup also picks the bucket, so flags
 * and override that affect the bucket must be set before it.
 */
#include "render/gl/RenderItem.h"

#include "render/effects/HardwareShaderManager.h"

CRenderItem::CRenderItem() {
  SetDefaults();
}

CRenderItem::CRenderItem(CAGPIndexBufferRange* primitives_, CVertexBuffer* vertexBuffer_,
                         CVertexBuffer* secondVertexBuffer_) {
  SetDefaults();
  primitives = primitives_;
  vertexBuffer = vertexBuffer_;
  secondVertexBuffer = secondVertexBuffer_;
}

CRenderItem::CRenderItem(const CRenderItem& other) : CRenderState(other) {
  bucket = other.bucket;
  bucketOverride = other.bucketOverride;
  bounds = other.bounds;
  pickName = other.pickName;
  // The destructor gives back one count per held effect, so sharing the pointer without a count of
  // its own would release it twice.
  effect = nullptr;
  params = other.params;
  timeOrigin = other.timeOrigin;
  lineWidth = other.lineWidth;
  primitives = other.primitives;
  vertexBuffer = other.vertexBuffer;
  secondVertexBuffer = other.secondVertexBuffer;
  rawLayout = other.rawLayout;
  secondRawLayout = other.secondRawLayout;
  rawBase = other.rawBase;
  secondRawBase = other.secondRawBase;
  rawBasePointer = other.rawBasePointer;
  secondRawBasePointer = other.secondRawBasePointer;
  boneMatrices = other.boneMatrices;
  translucentPriority = other.translucentPriority;
  boneCount = other.boneCount;
  bonePalette = other.bonePalette;
  matrix = other.matrix;
}

CRenderItem::~CRenderItem() {
  SetCountedEffect(nullptr);
}

// Leaves the effect alone: Reset has to release it first, and in the constructors its initialiser
// has already made it null.
void CRenderItem::SetDefaults() {
  static_cast<CRenderState&>(*this) = CRenderState();
  bucket = BUCKET_OPAQUE;
  bucketOverride = 0;
  bounds = CBoundingBox(CVector3(0, 0, 0), CVector3(0, 0, 0));
  pickName = 0;
  // Replaces the whole block, so the alpha-test level and colour must be written after it.
  params = CShaderParamBlock();
  lights = CGLLightCache();
  params.alphaTestLevel = 0.5f;
  SetConstantColour(1.0f, 1.0f, 1.0f, 1.0f);
  timeOrigin = 0.0f;
  lineWidth = 1.0f;
  primitives = nullptr;
  vertexBuffer = nullptr;
  secondVertexBuffer = nullptr;
  rawLayout = secondRawLayout = 0;
  rawBase = secondRawBase = 0;
  rawBasePointer = secondRawBasePointer = nullptr;
  boneMatrices = nullptr;
  translucentPriority = 0;
  boneCount = 0;
  bonePalette = nullptr;
  matrix = nullptr;
}

void CRenderItem::Reset() {
  SetCountedEffect(nullptr);
  SetDefaults();
}

void CRenderItem::SetCountedEffect(CRenderEffect* counted) {
  if (effect) gHardwareShaderManager.ReleaseEffect(effect);
  effect = counted;
}

void CRenderItem::SetEffectByName(const char* name) {
  SetCountedEffect(nullptr);
  // The slot is already empty, so the result is stored directly; a later SetCountedEffect or the
  // destructor releases it.
  effect = gHardwareShaderManager.FindEffect(name, true);
}

void CRenderItem::SetBoundsToPoint(const CVector3& point) {
  // A box without extent makes the queue's distance sort measure to this point, transformed by the
  // item's matrix.
  bounds = CBoundingBox(point, point);
}

void CRenderItem::SetConstantColour(float r, float g, float b, float a) {
  params.values[0] = r;
  params.values[1] = g;
  params.values[2] = b;
  params.values[3] = a;
}

void CRenderItem::SetBlendMode(int32_t mode, bool alphaTest) {
  const auto factors = [this](GLint source, GLint destination) {
    blendSource = source;
    blendDestination = destination;
  };
  const auto noDepthWrite = [this] { flags = static_cast<uint16_t>(flags & ~RI_DEPTH_WRITE); };
  switch (mode) {
    case 0:
      factors(GL_ONE, GL_ZERO);
      break;
    case 1:
      factors(GL_ONE, GL_ONE);
      noDepthWrite();
      break;
    case 2:
      factors(GL_SRC_ALPHA, GL_ONE);
      noDepthWrite();
      if (alphaTest) alphaTestMode = 1;
      break;
    case 3:
      factors(GL_ZERO, GL_SRC_COLOR);
      noDepthWrite();
      break;
    case 4:
      factors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      if (alphaTest) alphaTestMode = 1;
      break;
    case 5:
      factors(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
      // The factors are swapped, making alpha 0 opaque, so the test must keep low alpha.
      if (alphaTest) alphaTestMode = 2;
      break;
    case 6:
      factors(GL_SRC_ALPHA, GL_ZERO);
      if (alphaTest) alphaTestMode = 1;
      break;
    default:
      break;
  }
  // Runs for unknown modes too, using the factors already set. Mode 4 without an override gives
  // bucket 6; mode 6 keeps GL_ZERO and gives 3 or 2.
  if (bucketOverride != 0) {
    bucket = bucketOverride;
  } else if (blendDestination != GL_ZERO) {
    bucket = BUCKET_ALPHA;
  } else if (flags & RI_ALPHA_OUTPUT) {
    bucket = BUCKET_OPAQUE2;
  } else {
    bucket = BUCKET_OPAQUE;
  }
}
