#pragma once
// CRenderEffect: how one piece of geometry is drawn: its passes and their GL state, the vertex components
// it needs, and the named parameters a material or an object may set for it (a parameter list whose
// descriptors address values inside a CHardwareShaderParamPackage). Effects are named and counted: the
// effect registry (CHardwareShaderManager) makes, counts and deletes them; every holder owns one count.
//
// CFixedFunctionEffect: the base of the built-in effects, whose names begin with "#"; a rescan of the
// shader folder never deletes them.
//
// The virtual operations keep this order. Main thread only (the thread that owns the GL context).

#include <cstdint>
#include <memory>

#include "properties/DynamicString.h"

class CHardwareShaderParamPackage;
class CPropertyList;
class CRenderItem;

class CRenderEffect {
 public:
  // The default alpha-test level every effect's defaults start from.
  static constexpr float kDefaultAlphaTestLevel = 0.2f;

  // Copies the name (an empty or missing one is kept as none); count 0, no parameter list yet.
  explicit CRenderEffect(const char* name);

  // Replaces the parameter list with one that holds only "Alpha_test_level" (a float at block offset
  // 224); derived effects call this first and append their own.
  virtual void DeclareParameters();
  virtual ~CRenderEffect();
  // Loads and releases the effect's programs.
  virtual void Load() {}
  virtual void Unload() {}
  virtual bool IsBuiltIn() const { return false; }
  virtual bool NeedsLightmap() const { return GetLightmapTexCoordSet() >= 0; }
  virtual bool ReservedQuery() const { return false; }
  // The drawer hands the object's lights to the GL light cache before the passes.
  virtual bool NeedsGLLights() const { return false; }
  virtual bool IsProgrammable() const { return false; }
  // Offered to users choosing an effect.
  virtual bool IsListed() const { return true; }
  virtual int GetPassCount(const CRenderItem& item) const { return 1; }
  // Sets the GL state of one pass and binds the vertex arrays; false when the geometry lacks what the
  // effect needs (the pass is then not drawn).
  virtual bool BeginPass(CRenderItem& item, int pass) = 0;
  // Runs once after the last pass, whatever the passes answered; undoes what BeginPass set.
  virtual void EndPass(CRenderItem& item) = 0;
  virtual bool IsValid() const { return true; }
  // The parameter list; null until DeclareParameters ran.
  virtual CPropertyList* GetParameterList() const { return parameters_.get(); }
  // Writes the effect's defaults into a package: here the alpha-test level 0.2.
  virtual void InitParameterDefaults(CHardwareShaderParamPackage& package) const;
  virtual bool InvertsAlpha() const { return false; }
  virtual bool UsesPositions() const { return true; }
  virtual bool UsesNormals() const { return false; }
  // Texture-coordinate sets of the base texture and of the lightmap; -1 for none.
  virtual int GetBaseTexCoordSet() const { return -1; }
  virtual int GetLightmapTexCoordSet() const { return -1; }
  virtual bool UsesSkinning() const { return false; }
  virtual bool UsesVertexColors() const { return false; }
  virtual bool UsesTangents() const { return false; }
  virtual bool UsesSpecularSource() const { return false; }
  virtual bool ComputesPointSize() const { return false; }
  virtual bool HasVertexProgram() const { return false; }
  virtual void ReservedHookA(void* argument) {}
  virtual void ReservedHookB(void* argument) {}
  virtual void ReservedHookC() {}

  CRenderEffect(const CRenderEffect&) = delete;
  CRenderEffect& operator=(const CRenderEffect&) = delete;

  // The name, or null when the effect has none.
  const char* GetName() const { return name_.Get(); }
  int32_t GetReferenceCount() const { return referenceCount_; }

 private:
  friend class CHardwareShaderManager;
  friend class CHardwareShaderParamPackage;  // a package counts the effect it binds
  friend class CMaterial;                    // and so does a material
  friend class CHardwareShaderBinding;       // and a skinned mesh part's binding

  CDynamicString name_;
  int32_t referenceCount_ = 0;
  bool stale_ = false;  // set only while the registry rescans the shader folder
  std::unique_ptr<CPropertyList> parameters_;
};

class CFixedFunctionEffect : public CRenderEffect {
 public:
  using CRenderEffect::CRenderEffect;
  bool IsBuiltIn() const override { return true; }
};
