/*
 * Copies property values between items by name, through their text form, and makes the next name
 * of a numbered series. CopyVariables walks the source's chain of lists; for each value CopyList
 * formats the text, finds the same name in the destination and parses the text there. One string
 * buffer serves the whole copy.
 */
#include "core/reflection/Item.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/reflection/PropertyList.h"
#include "core/reflection/ShaderPackageAccess.h"

CPropertyList& GetItemPropertyList() {
  // Built at the first call, so start-up code in other files can use it whatever the order of
  // static initialization.
  static CPropertyList root;
  return root;
}

CPropertyList* CItem::GetPropertyList() const {
  return &GetItemPropertyList();
}

void CItem::UpdateProperties() {
  if (CPropertyList* list = GetPropertyList()) list->UpdateAll(this);
}

namespace {

constexpr int kMaxNestingDepth = 1000;

// Copies the descriptors of one list (not its parents) from the source base into the destination item.
void CopyList(const CPropertyList& list, const void* sourceBase, CItem* destination, std::string& text,
              int depth) {
  const CPropertyList* destinationList = destination->GetPropertyList();
  for (const CPropertyDesc* d = list.GetFirst(); d; d = d->GetNext()) {
    if (d->GetKindCode() == CPropertyDesc::KIND_NESTED) {
      if (depth < kMaxNestingDepth && d->GetNestedList()) {
        // Only the source address moves into the nested object. The destination stays the whole
        // item, because FindInHierarchy searches its nested objects itself and moves target to the
        // one that holds the name.
        CopyList(*d->GetNestedList(), d->GetAddress(sourceBase), destination, text, depth + 1);
      }
      continue;
    }
    void* target = destination;
    const CPropertyDesc* match = destinationList->FindInHierarchy(d->GetName(), target);
    if (!match || std::strcmp(d->GetName(), "Name") == 0) continue;
    // The text goes into a growing string: long values are copied whole.
    text.clear();
    d->FormatText(sourceBase, text);
    match->ParseText(target, text.c_str());
    if (d->GetKindCode() == CPropertyDesc::KIND_OBJECT) {
      if (CShaderPackageAccess* access = GetShaderPackageAccess()) {
        access->CopyFrom(match->GetAddress(target), d->GetAddress(sourceBase));
      }
    }
  }
}

}  // namespace

void CItem::CopyVariables(CItem* destination, const CItem* source) {
  if (!destination || !source) return;
  std::string text;
  for (const CPropertyList* list = source->GetPropertyList(); list; list = list->GetParent()) {
    CopyList(*list, source, destination, text, 0);
  }
}

void MakeUniqueName(const char* source, char* destination, size_t capacity) {
  if (!destination || capacity == 0) return;
  // Taking a copy first lets source and destination be the same buffer.
  const std::string name = source ? source : "";
  size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  std::string result;
  if (digits < name.size()) {
    // Box007 splits into "Box" and 7 and gives Box8, so leading zeros are lost.
    const unsigned long long value = std::strtoull(name.c_str() + digits, nullptr, 10);
    result = name.substr(0, digits) + std::to_string(value + 1);
  } else {
    result = name + "-0";
  }
  std::snprintf(destination, capacity, "%s", result.c_str());
}
