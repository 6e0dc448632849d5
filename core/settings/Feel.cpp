#include "core/settings/Feel.h"

#include <cstdio>

#include "core/settings/FeelManager.h"
#include "properties/PropertyRegistry.h"

CFeel::CFeel(int32_t scope, const char* name) : scope_(scope) {
  if (name) {
    std::snprintf(Name, sizeof Name, "%s", name);
    if (gFeelManager) gFeelManager->Add(this);
  }
}

CPropertyList* CFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CFeel);
}
