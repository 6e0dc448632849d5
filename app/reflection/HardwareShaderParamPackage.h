#pragma once
// CHardwareShaderParamPackage: the renderer's shader parameter package as reflected classes embed it,
// the member of an object-kind property and what CShaderPackageAccess is handed the address of.
//
// The floor holds what it reads of a package: the bound render effect and the parameter block the
// effects' parameter descriptors address. The renderer keeps the effect pointer current through its
// CShaderPackageAccess (binding an effect sets it, binding none clears it) and adds its own state here
// (texture names and handles) when it is built.

#include <cstddef>
#include <cstdint>

#include "app/reflection/ShaderPackageAccess.h"

class CRenderEffect;

// The 228-byte parameter block a package gives every render item: the GL texture names of slots 0..7
// (0 or less: empty), the bound effect's parameter values, and the alpha-test level.
struct CShaderParamBlock {
  static constexpr int kValuesOffset = 32;
  static constexpr int kAlphaTestOffset = 224;

  int32_t textureNames[8] = {};
  float values[48] = {};
  float alphaTestLevel = 0.0f;
};
static_assert(sizeof(CShaderParamBlock) == 228);

class CHardwareShaderParamPackage {
 public:
  // An empty package: no effect, no textures, the block 0 but for the alpha-test level 0.5.
  CHardwareShaderParamPackage() { block.alphaTestLevel = 0.5f; }
  // Releases a bound effect (and with it the package's textures) through the installed access.
  ~CHardwareShaderParamPackage() {
    if (effect) Unbind();
  }
  CHardwareShaderParamPackage(const CHardwareShaderParamPackage&) = delete;
  CHardwareShaderParamPackage& operator=(const CHardwareShaderParamPackage&) = delete;

  bool HasEffect() const { return effect != nullptr; }
  // Binds no effect: the installed access releases the effect and the textures; without one the
  // pointer is only forgotten (nothing can have been bound through the renderer then).
  void Unbind() {
    if (CShaderPackageAccess* access = GetShaderPackageAccess()) access->SetEffect(this, nullptr);
    effect = nullptr;
  }

  // The byte offset of a parameter-block offset inside the package, as parameter descriptors place it.
  static int BlockOffset(int blockOffset);

  CShaderParamBlock block;
  // The bound render effect, null when none; owned by the renderer (reference counted there).
  CRenderEffect* effect = nullptr;
};

inline int CHardwareShaderParamPackage::BlockOffset(int blockOffset) {
  return static_cast<int>(offsetof(CHardwareShaderParamPackage, block)) + blockOffset;
}
