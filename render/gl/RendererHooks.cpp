#include "render/gl/RendererHooks.h"

#include "app/reflection/HardwareShaderParamPackage.h"
#include "app/settings/RenderingFeel.h"
#include "app/settings/SceneMainFeel.h"
#include "math/MathHooks.h"
#include "render/batcher/MeshDataPool.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/ShaderParamPackage.h"
#include "render/lights/LightObject.h"
#include "scene/ObjectManager.h"
#include "scene/Scene.h"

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

// The Current scene group's update pass. The full-screen effects do not exist yet: their composite item
// is not rebuilt.
class CRendererSceneFeelHooks final : public CSceneFeelHooks {
 public:
  void BindBuiltInEffect(CHardwareShaderParamPackage& package, int index) override {
    CRenderEffect* effect = gHardwareShaderManager.GetBuiltInEffect(index);
    package.SetShader(effect);
    gHardwareShaderManager.ReleaseEffect(effect);  // the package holds its own count
  }
  void UpdateSceneRoot() override {
    if (gObjectManager && gObjectManager->GetRoot()) gObjectManager->GetRoot()->UpdateProperties();
  }
  void CreateCompositeItem() override {}
};

CRendererSceneFeelHooks gRendererSceneFeelHooks;

}  // namespace

void InstallRendererHooks() {
  SetWireBoxHook(AddWireBoxToEffectsPool);
  SetRenderingFeelHooks(&gRendererFeelHooks);
  SetSceneFeelHooks(&gRendererSceneFeelHooks);
  InstallShaderPackageAccess();
}

void RemoveRendererHooks() {
  if (GetWireBoxHook() == AddWireBoxToEffectsPool) SetWireBoxHook(nullptr);
  if (GetRenderingFeelHooks() == &gRendererFeelHooks) SetRenderingFeelHooks(nullptr);
  if (GetSceneFeelHooks() == &gRendererSceneFeelHooks) SetSceneFeelHooks(nullptr);
  RemoveShaderPackageAccess();
}
