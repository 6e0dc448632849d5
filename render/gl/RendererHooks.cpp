#include "render/gl/RendererHooks.h"

#include "app/settings/RenderingFeel.h"
#include "math/MathHooks.h"
#include "render/batcher/MeshDataPool.h"
#include "render/lights/LightObject.h"

namespace {

bool AddWireBoxToEffectsPool(const CBoundingBox& box, const Vector& colour, const Matrix& matrix,
                             float lineWidth) {
  gMeshEffects.AddWireBox(box, colour, matrix, lineWidth);
  return true;
}

// The steps whose subsystems do not exist yet (full-screen effects, terrain) do nothing.
class CRendererFeelHooks final : public CRenderingFeelHooks {
 public:
  void ResetFullScreenEffects() override {}
  void ReallocateEffectsBatcher(int32_t extraThousandsOfVertices) override {
    ReallocateEffectsPool(extraThousandsOfVertices);
  }
  void ReapplyLightScales() override { ReapplyLightObjectScales(); }
  void InitTerrainTextures() override {}
};

CRendererFeelHooks gRendererFeelHooks;

}  // namespace

void InstallRendererHooks() {
  SetWireBoxHook(AddWireBoxToEffectsPool);
  SetRenderingFeelHooks(&gRendererFeelHooks);
}

void RemoveRendererHooks() {
  if (GetWireBoxHook() == AddWireBoxToEffectsPool) SetWireBoxHook(nullptr);
  if (GetRenderingFeelHooks() == &gRendererFeelHooks) SetRenderingFeelHooks(nullptr);
}
