#pragma once
// CHardwareShaderBinding: what one part of a hardware-skinned mesh draws with: the material it shows
// (not owned), that material's active effect (counted) and package (not owned), alpha test and blend
// mode, the range of indices the part draws (owned when asked), the bone palette of the part's shader
// (the skeleton bone of each matrix slot, owned) and the centre of the part's box. Main thread.

#include <cstdint>
#include <memory>

#include "math/Vector3.h"

class CAGPIndexBufferRange;
class CHardwareShaderParamPackage;
class CMaterial;
class CRenderEffect;

class CHardwareShaderBinding {
 public:
  // Everything empty, alpha test 1, blend mode 0; the material is stored and bound.
  explicit CHardwareShaderBinding(CMaterial* material);
  // Binds no material (the effect's count goes back), deletes an owned range, frees the palette.
  virtual ~CHardwareShaderBinding();
  CHardwareShaderBinding(const CHardwareShaderBinding&) = delete;
  CHardwareShaderBinding& operator=(const CHardwareShaderBinding&) = delete;

  // Stores the material and binds it.
  void SetMaterial(CMaterial* material);
  // Gives back the held effect; with a material takes its active effect (counted), package, alpha
  // test and blend mode, and writes the GL name of the material's texture into texture slot 0 of its
  // package and of its advanced package, each only where that slot holds no name yet.
  void BindMaterial(CMaterial* material);
  // Deletes the previous range when this binding owned it, then keeps the new one.
  void SetVertexSource(CAGPIndexBufferRange* range, bool owns);
  // Replaces the palette by a copy of `length` bytes (none for a length below 1).
  void SetData(int32_t length, const uint8_t* bytes);
  void SetCenter(const CVector3& point) { center_ = point; }

  CAGPIndexBufferRange* GetRange() const { return range_; }
  bool OwnsRange() const { return ownsRange_; }
  CMaterial* GetMaterial() const { return material_; }
  const uint8_t* GetPalette() const { return palette_.get(); }
  int32_t GetPaletteLength() const { return paletteLength_; }
  const CVector3& GetCenter() const { return center_; }
  CRenderEffect* GetEffect() const { return effect_; }
  CHardwareShaderParamPackage* GetPackage() const { return package_; }
  int32_t GetAlphaTest() const { return alphaTest_; }
  int32_t GetBlendMode() const { return blendMode_; }

 private:
  CAGPIndexBufferRange* range_ = nullptr;
  bool ownsRange_ = false;
  CMaterial* material_ = nullptr;
  std::unique_ptr<uint8_t[]> palette_;
  int32_t paletteLength_ = 0;
  CVector3 center_{0.0f, 0.0f, 0.0f};
  CRenderEffect* effect_ = nullptr;
  CHardwareShaderParamPackage* package_ = nullptr;
  int32_t alphaTest_ = 1;
  int32_t blendMode_ = 0;
};
