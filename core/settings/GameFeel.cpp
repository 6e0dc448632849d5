/*
 * Defines the player options pointer, null at start, and hands out the class's property list.
 */
#include "core/settings/GameFeel.h"

#include "properties/PropertyRegistry.h"

CGameFeel* gGameFeel = nullptr;

CGameFeel::CGameFeel(int32_t scope, const char* name) : CFeel(scope, name) {}

CPropertyList* CGameFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CGameFeel);
}
