/*
 * Supplies what every effect starts from: a parameter list whose first entry addresses the
 * alpha-test level in a package's block, and the default value for it.
 */
#include "render/effects/RenderEffect.h"

#include "core/reflection/PropertyList.h"
#include "properties/HardwareShaderParamPackage.h"
#include "properties/PropertyKinds.h"

CRenderEffect::CRenderEffect(const char* name) : name_(name) {}

CRenderEffect::~CRenderEffect() = default;

void CRenderEffect::DeclareParameters() {
  // Assigning destroys any earlier list, so pointers from GetParameterList go stale here.
  parameters_ = std::make_unique<CPropertyList>();
  auto alphaTest = std::make_unique<CFloatPropertyDesc>("Alpha_test_level");
  alphaTest->PlaceAt(CHardwareShaderParamPackage::BlockOffset(CShaderParamBlock::kAlphaTestOffset));
  parameters_->Add(std::move(alphaTest));
}

void CRenderEffect::InitParameterDefaults(CHardwareShaderParamPackage& package) const {
  package.block.alphaTestLevel = kDefaultAlphaTestLevel;
}
