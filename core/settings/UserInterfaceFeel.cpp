/*
 * Implements the start-up screen settings group, which corrects its display time after each base
 * update pass.
 */
#include "core/settings/UserInterfaceFeel.h"

#include <limits>

#include "properties/PropertyRegistry.h"

CUserInterfaceFeel* gUserInterfaceFeel = nullptr;

CUserInterfaceFeel::CUserInterfaceFeel(int32_t scope, const char* name) : CFeel(scope, name) {}

CPropertyList* CUserInterfaceFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CUserInterfaceFeel);
}

void CUserInterfaceFeel::UpdateProperties() {
  CFeel::UpdateProperties();
  // The lower bound is the lowest finite float, so -5 is in range while 75 is not.
  Min_display_time = CheckFeelRange(*this, "Min_display_time", Min_display_time,
                                    -std::numeric_limits<float>::max(), kMaxDisplayTime, 0.0f);
}
