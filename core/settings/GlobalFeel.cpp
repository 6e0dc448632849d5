/*
 * Refreshes the curve-radius values that the getters return whenever an update pass runs.
 */
#include "core/settings/GlobalFeel.h"

#include "properties/PropertyRegistry.h"

CGlobalFeel* gGlobalFeel = nullptr;

CGlobalFeel::CGlobalFeel(int32_t scope, const char* name) : CFeel(scope, name) {}

CPropertyList* CGlobalFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CGlobalFeel);
}

void CGlobalFeel::UpdateProperties() {
  CFeel::UpdateProperties();
  // Read after the base pass; a radius of 50 gives 2500 and 0.02.
  const float r = Flying_max_curve_radius;
  flyingMaxCurveRadiusSquare_ = r * r;
  flyingMaxCurveRadiusReciprocal_ = 1.0f / r;
}
