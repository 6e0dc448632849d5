#include "render/gl/RendererHooks.h"

#include "core/settings/RenderingFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "math/MathHooks.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/batcher/MeshDataPool.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/ShaderParamPackage.h"
#include "render/fullscreen/FSEffectManager.h"
#include "render/gl/RenderContext.h"

namespace {

bool AddWireBoxToEffectsPool(const CBoundingBox& box, const Vector& colour, const Matrix& matrix,
                             float lineWidth) {
  gMeshEffects.AddWireBox(box, colour, matrix, lineWidth);
  return true;
}

TerrainTexturesStep gTerrainTexturesStep = nullptr;

// The terrain's rebuild is the scene's step; re-applying the lights' scales is the scene's own hook.
class CRendererFeelHooks final : public CRenderingFeelHooks {
 public:
  // The effects need the GL context: nothing before the renderer starts or after it ends.
  void ResetFullScreenEffects() override {
    if (IsRendererInitialised()) gFSEffectManager.Reset();
  }
  void ReallocateEffectsBatcher(int32_t extraThousandsOfVertices) override {
    ReallocateEffectsPool(extraThousandsOfVertices);
  }
  // The tiles' buffers need the GL context.
  void InitTerrainTextures() override {
    if (gTerrainTexturesStep && IsRendererInitialised()) gTerrainTexturesStep();
  }
};

CRendererFeelHooks gRendererFeelHooks;

// The Current scene group's update pass; the root's update pass is the scene's own step.
class CRendererSceneFeelHooks final : public CSceneFeelHooks {
 public:
  void BindBuiltInEffect(CHardwareShaderParamPackage& package, int index) override {
    CRenderEffect* effect = gHardwareShaderManager.GetBuiltInEffect(index);
    package.SetShader(effect);
    gHardwareShaderManager.ReleaseEffect(effect);  // the package holds its own count
  }
  void CreateCompositeItem() override {
    if (gFSEffectManager.IsInitialised()) gFSEffectManager.CreateCompositeItem();
  }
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

void SetTerrainTexturesStep(TerrainTexturesStep step) {
  gTerrainTexturesStep = step;
}

TerrainTexturesStep GetTerrainTexturesStep() {
  return gTerrainTexturesStep;
}
