/*
 * Links a named group into the settings manager during construction, so the manager must exist by
 * then, and checks numeric settings against a range.
 */
#include "core/settings/Feel.h"

#include <cmath>
#include <cstdio>

#include "core/log/Console.h"

#include "core/settings/FeelManager.h"
#include "properties/PropertyRegistry.h"

CFeel::CFeel(int32_t scope, const char* name) : scope_(scope) {
  if (name) {
    // Cut to 59 characters and terminated, as Find passes over a name without a terminator.
    std::snprintf(Name, sizeof Name, "%s", name);
    if (gFeelManager) gFeelManager->Add(this);
  }
}

CPropertyList* CFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CFeel);
}

float CheckFeelRange(const CFeel& group, const char* setting, float value, float min, float max,
                     float fallback) {
  float used = value;
  // Tested first because NaN compares false with both bounds and would otherwise be returned as
  // valid.
  if (std::isnan(value)) {
    used = fallback;
  } else if (value < min) {
    used = min;
  } else if (value > max) {
    used = max;
  } else {
    return value;
  }
  if (gConsole) {
    gConsole->print(2, "Settings \"%s\": %s %g is out of range; %g is used", group.GetName(), setting,
                    static_cast<double>(value), static_cast<double>(used));
  }
  return used;
}
