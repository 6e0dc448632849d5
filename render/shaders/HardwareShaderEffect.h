#pragma once
// CHardwareShaderEffect: the render effect of one file of the shader folder ("globals\\HardwareShaders\\",
// name + ".cg"), registered under the file's name without its extension. It holds the vertex and fragment
// programs made from the file for the registry's profiles and the directives' answers (listed, inverts
// alpha).
//
// Reading and compiling the file, binding the programs' parameters and drawing are not built yet: a
// loaded effect holds no programs, is not valid, and its passes do not draw. Main thread only.

#include "platform/cg/Cg.h"
#include "render/effects/RenderEffect.h"

class CHardwareShaderEffect : public CRenderEffect {
 public:
  // No programs, not valid, listed, not inverting alpha.
  explicit CHardwareShaderEffect(const char* name);
  ~CHardwareShaderEffect() override;

  // Logs "Loading CG pixel shader: %s" (with the Game debug setting "Report_hardware_shaders") and
  // releases what the effect held.
  void Load() override;
  // Logs "Unloading CG pixel shader: %s" (with the same setting) and releases the programs.
  void Unload() override;
  bool NeedsGLLights() const override { return vertexProgram_ == nullptr; }
  bool IsProgrammable() const override { return true; }
  bool IsListed() const override { return listed_; }
  bool BeginPass(CRenderItem& item, int pass) override;
  void EndPass(CRenderItem& item) override;
  bool IsValid() const override { return valid_; }
  // Writes the file's "#default" values; the root's alpha-test default is not written.
  void InitParameterDefaults(CHardwareShaderParamPackage& package) const override {}
  bool InvertsAlpha() const override { return invertsAlpha_; }
  bool UsesPositions() const override { return usesPositions_; }
  bool UsesNormals() const override { return usesNormals_; }
  int GetBaseTexCoordSet() const override { return baseTexCoordSet_; }
  int GetLightmapTexCoordSet() const override { return lightmapTexCoordSet_; }
  bool UsesSkinning() const override { return usesSkinning_; }
  bool UsesVertexColors() const override { return usesVertexColors_; }
  bool UsesTangents() const override { return usesTangents_; }
  bool UsesSpecularSource() const override { return usesSpecularSource_; }
  bool ComputesPointSize() const override { return computesPointSize_; }
  bool HasVertexProgram() const override { return vertexProgram_ != nullptr; }

 private:
  // Destroys the programs, rebuilds the parameter list with only "Alpha_test_level" and clears the
  // vertex needs; the valid and inverts-alpha flags stay.
  void Release();
  void DestroyPrograms();

  CGprogram fragmentProgram_ = nullptr;
  CGprogram vertexProgram_ = nullptr;
  bool valid_ = false;
  bool listed_ = true;
  bool invertsAlpha_ = false;
  bool usesPositions_ = false;
  bool usesNormals_ = false;
  int baseTexCoordSet_ = -1;
  int lightmapTexCoordSet_ = -1;
  bool usesSkinning_ = false;
  bool usesVertexColors_ = false;
  bool usesTangents_ = false;
  bool usesSpecularSource_ = false;
  bool computesPointSize_ = false;
};
