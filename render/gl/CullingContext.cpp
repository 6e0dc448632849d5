/*
 * Lends the math library's culling tests the clip planes and view matrix of the current rendering
 * context through one stateless, file-local object, so every answer is looked up at call time.
 */
#include "render/gl/CullingContext.h"

#include "math/MathHooks.h"
#include "math/Matrix.h"
#include "render/gl/GLState.h"

const Matrix* gRenderingViewMatrix = nullptr;

namespace {

class CCurrentSlotCulling final : public CCullingContext {
 public:
  const Vector* GetClipPlanes() const override { return GlGetClipPlanes(); }
  const Vector* GetClipPlane(int index) const override { return GlGetClipPlane(index); }
  const Matrix& GetViewMatrix() const override {
    return gRenderingViewMatrix ? *gRenderingViewMatrix : kIdentityMatrix;
  }
};

const CCurrentSlotCulling gCurrentSlotCulling;

}  // namespace

void InstallCullingContext() {
  SetCullingContext(&gCurrentSlotCulling);
}

void RemoveCullingContext() {
  // Only this file's own object is taken out; a context installed by other code stays in place.
  if (GetCullingContext() == &gCurrentSlotCulling) SetCullingContext(nullptr);
}
