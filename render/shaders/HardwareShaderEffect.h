#pragma once
// CHardwareShaderEffect: the render effect of one file of the shader folder ("globals\\HardwareShaders\\",
// name + ".cg"), registered under the file's name without its extension.
//
// Loading reads the file, pastes in its "#include" files (".cginc" of the same folder), compiles a
// vertex program (entry "vertexPS" where point sprites exist and the file has it, else "vertex") and a
// fragment program (entry "main") for the registry's profiles, each from the whole text with the other
// entries commented out; then it binds every recognised program parameter to a value source (binding
// kinds 0 to 39: vertex inputs, matrices, clocks, textures, lights, fog, the package's parameters),
// declares the tunable ones as the effect's parameters and reads "#hidden", "#invertalpha" and
// "#default". A pass sets the bound values from the render item, binds the programs and enables their
// profiles; a stage without a program is drawn by the fixed-function pipeline.
//
// The runtime's parameter list is flat: a member of a uniform struct is a leaf of its own
// ("Lights[0].Position", "SpecularSource.Color"), which the binder reads as the struct walk would give it.
// Main thread, with the GL context current.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cg/Cg.h"
#include "render/effects/RenderEffect.h"

class CPropertyDesc;

class CHardwareShaderEffect : public CRenderEffect {
 public:
  // One recognised program parameter: its binding kind (0..39) and kind-specific index (a slot, a light
  // number with -1 for the specular source, or an array length).
  struct CBinding {
    CGparameter parameter = nullptr;
    int32_t kind = 0;
    int32_t index = 0;
    bool clientStateOn = false;
    bool textureOn = false;
  };
  // A "#default" value for one declared parameter; an empty value is kept as none.
  struct CDefault {
    CPropertyDesc* desc = nullptr;
    std::string value;
    bool hasValue = false;
  };

  // No programs, not valid, listed, not inverting alpha.
  explicit CHardwareShaderEffect(const char* name);
  ~CHardwareShaderEffect() override;

  // Reads, compiles and binds (see above); a missing or empty file leaves no programs and the valid
  // flag as it was. Logs "Loading CG pixel shader: %s" with the Game debug setting
  // "Report_hardware_shaders".
  void Load() override;
  // Logs "Unloading CG pixel shader: %s" (with the same setting) and releases the programs.
  void Unload() override;
  bool NeedsGLLights() const override { return vertexProgram_ == nullptr; }
  bool IsProgrammable() const override { return true; }
  bool IsListed() const override { return listed_; }
  bool BeginPass(CRenderItem& item, int pass) override;
  void EndPass(CRenderItem& item) override;
  bool IsValid() const override { return valid_; }
  // Writes the file's "#default" values in file order; the root's alpha-test default is not written and
  // an entry without a value writes nothing.
  void InitParameterDefaults(CHardwareShaderParamPackage& package) const override;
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
  void ReservedHookC() override {}

  CGprogram GetVertexProgram() const { return vertexProgram_; }
  CGprogram GetFragmentProgram() const { return fragmentProgram_; }
  const std::vector<CBinding>& GetBindings() const { return bindings_; }
  int GetVertexBindingCount() const { return vertexBindingCount_; }
  const std::vector<CDefault>& GetDefaults() const { return defaults_; }

 private:
  // Undoes enabled arrays and textures, empties defaults and bindings, destroys the programs, rebuilds
  // the parameter list with only "Alpha_test_level" and clears the vertex needs; the valid and
  // inverts-alpha flags stay.
  void Release();
  void UndoBindingState();
  void Compile(const std::string& text);
  CGprogram CompileStage(const std::string& source, CGprofile profile, const char* entry, bool vertex);
  void WalkParameters(CGprogram program, bool vertex);
  void ReadDirectives(const std::string& text);

  // The binder (CgParameterBinder.cpp): appends a binding for a recognised parameter, sets the vertex
  // needs and declares the tunable ones.
  void BindParameter(CGparameter parameter, bool vertex);
  void BindVertexInput(CGparameter parameter, const char* name, const char* semantic);
  void BindUniform(CGparameter parameter, const char* name);
  void DeclareFloat(const char* name, int floatIndex);
  void DeclareVector(const char* name, int vectorIndex);
  void DeclareTextureName(const char* name, int slot);
  // Sets every bound parameter's value from the item (before the programs are bound).
  void SetPassParameters(CRenderItem& item);

  CGprogram fragmentProgram_ = nullptr;
  CGprogram vertexProgram_ = nullptr;
  bool valid_ = false;
  int32_t vertexBindingCount_ = 0;
  bool listed_ = true;
  bool invertsAlpha_ = false;
  std::vector<CDefault> defaults_;
  std::vector<CBinding> bindings_;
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
