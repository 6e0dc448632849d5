/*
 * Keeps a cursor at the end offset of the last placed descriptor; headings and markers take it as
 * their offset without moving it, so they sit between the members around them.
 */
#include "properties/PropertyListBuilder.h"

CPropertyDesc& CPropertyListBuilder::Place(std::unique_ptr<CPropertyDesc> descriptor, int offset) {
  descriptor->PlaceAt(offset);
  cursor_ = descriptor->GetEndOffset();
  return *list_.Add(std::move(descriptor));
}

CPropertyDesc& CPropertyListBuilder::Group(const char* name) {
  auto descriptor = std::make_unique<CGroupPropertyDesc>(name);
  descriptor->SetOffset(cursor_);
  return *list_.Add(std::move(descriptor));
}

CPropertyDesc& CPropertyListBuilder::Block(const char* name) {
  auto descriptor = std::make_unique<CBlockMarkerPropertyDesc>(name);
  descriptor->SetOffset(cursor_);
  return *list_.Add(std::move(descriptor));
}
