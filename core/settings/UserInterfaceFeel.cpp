#include "core/settings/UserInterfaceFeel.h"

#include "properties/PropertyRegistry.h"

CUserInterfaceFeel* gUserInterfaceFeel = nullptr;

CUserInterfaceFeel::CUserInterfaceFeel(int32_t scope, const char* name) : CFeel(scope, name) {}

CPropertyList* CUserInterfaceFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CUserInterfaceFeel);
}
