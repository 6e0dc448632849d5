/*
 * Ties a mesh part to what its material currently shows. Each bind first gives back the effect
 * held before, then takes what the new material reports as active. The effect is held through a
 * reference count, whereas the material and its packages are plain borrowed pointers. The index
 * range and the palette are replaced independently of the material.
 */
#include "render/shaders/HardwareShaderBinding.h"

#include <algorithm>

#include "properties/HardwareShaderParamPackage.h"
#include "render/buffers/IndexBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/materials/Material.h"
#include "render/textures/TextureManager.h"

namespace {

// Slot 0 of the package takes the name unless it holds one already.
void FillBaseSlot(CHardwareShaderParamPackage* package, int32_t glName) {
  if (package && package->block.textureNames[0] == 0) package->block.textureNames[0] = glName;
}

}  // namespace

CHardwareShaderBinding::CHardwareShaderBinding(CMaterial* material) : material_(material) {
  BindMaterial(material_);
}

CHardwareShaderBinding::~CHardwareShaderBinding() {
  BindMaterial(nullptr);
  if (ownsRange_) delete range_;
}

void CHardwareShaderBinding::SetMaterial(CMaterial* material) {
  material_ = material;
  BindMaterial(material_);
}

void CHardwareShaderBinding::BindMaterial(CMaterial* material) {
  // This runs before the null test, so binding nullptr still gives the count back.
  gHardwareShaderManager.ReleaseEffect(effect_);
  effect_ = nullptr;
  package_ = nullptr;
  if (!material) return;
  CRenderEffect* effect = material->GetActiveEffect();
  // Taken even when the material has no active effect; with no material at all, both keep their
  // earlier values.
  alphaTest_ = material->GetActiveAlphaTest();
  blendMode_ = material->GetActiveBlendMode();
  if (effect) {
    ++effect->referenceCount_;
    effect_ = effect;
    package_ = material->GetActivePackage();
  }
  const int32_t glName =
      gTextureManager ? static_cast<int32_t>(gTextureManager->GetGLName(material->textureId)) : 0;
  FillBaseSlot(material->package.get(), glName);
  FillBaseSlot(material->advancedPackage.get(), glName);
}

void CHardwareShaderBinding::SetVertexSource(CAGPIndexBufferRange* range, bool owns) {
  // Passing the range already held keeps it alive and only changes its ownership.
  if (ownsRange_ && range_ != range) delete range_;
  range_ = range;
  ownsRange_ = owns;
}

void CHardwareShaderBinding::SetData(int32_t length, const uint8_t* bytes) {
  palette_.reset();
  paletteLength_ = std::max(length, 0);
  if (length >= 1) {
    // make_unique zero-fills the array, so null bytes give a palette of zeros.
    palette_ = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    if (bytes) std::copy(bytes, bytes + length, palette_.get());
  }
}
