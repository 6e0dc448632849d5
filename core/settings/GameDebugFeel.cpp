#include "core/settings/GameDebugFeel.h"

#include <cstring>

#include "properties/PropertyRegistry.h"

CGameDebugFeel* gGameDebugFeel = nullptr;

CGameDebugFeel::CGameDebugFeel(int32_t scope, const char* name) : CFeel(scope, name) {
  std::memset(Visible_statistics, '0', sizeof Visible_statistics);
}

CPropertyList* CGameDebugFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CGameDebugFeel);
}

void CGameDebugFeel::UpdateProperties() {
  CFeel::UpdateProperties();
  // ASCII letters only, as the C locale does; a text filled to the capacity has no terminator, so the
  // walk stops at the capacity.
  for (char& c : Selected_events) {
    if (c == '\0') break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  Script_time_limit = CheckFeelRange(*this, "Script_time_limit", Script_time_limit, kScriptTimeLimitMin,
                                     kScriptTimeLimitMax, kScriptTimeLimitDefault);
}
