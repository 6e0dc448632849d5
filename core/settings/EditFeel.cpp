/*
 * Ties the group to its registered property list and turns the selection setting into an operation
 * code, so that a value outside 0 to 3 gives -1.
 */
#include "core/settings/EditFeel.h"

#include "properties/PropertyRegistry.h"

CEditFeel* gEditFeel = nullptr;

CEditFeel::CEditFeel(int32_t scope, const char* name) : CFeel(scope, name) {}

CPropertyList* CEditFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CEditFeel);
}

int CEditFeel::GetSelectionOperation() const {
  switch (Default_selection_behaviour) {
    case 0:  // Toggle
      return 4;
    case 1:  // Add to selection
      return 1;
    case 2:  // Remove from selection
      return 2;
    case 3:  // New selection
      return 17;
    default:
      return -1;
  }
}
