#pragma once
// CHardwareShaderParamPackage: the renderer's shader parameter package as reflected classes embed it,
// the member of an object-kind property and what CShaderPackageAccess is handed the address of.
//
// The floor holds only what it reads of a package: the bound render effect. The renderer keeps that
// pointer current through its CShaderPackageAccess (binding an effect sets it, binding none clears it)
// and adds its own state here (texture names and handles, the parameter block) when it is built.

#include "app/reflection/ShaderPackageAccess.h"

class CRenderEffect;

class CHardwareShaderParamPackage {
 public:
  // An empty package: no effect, no textures.
  CHardwareShaderParamPackage() = default;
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

  // The bound render effect, null when none; owned by the renderer (reference counted there).
  CRenderEffect* effect = nullptr;
};
