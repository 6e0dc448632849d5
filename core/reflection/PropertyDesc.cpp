/*
 * Stores a descriptor's name, cut to 255 characters, lays out its offset and formats its value
 * into fixed buffers.
 */
#include "core/reflection/PropertyDesc.h"

#include <cstdio>
#include <cstring>

CPropertyDesc::CPropertyDesc(const char* name) {
  std::snprintf(name_, sizeof name_, "%s", name ? name : "");
}

void CPropertyDesc::SetOffset(int start) {
  const int size = GetSize();
  // Rounds up to a multiple of the size: start 5 with size 4 gives 8.
  offset_ = size > 0 ? (start + size - 1) / size * size : start;
}

void CPropertyDesc::FormatText(const void* object, char* buffer, size_t capacity) const {
  if (capacity == 0) return;
  std::string text;
  FormatText(object, text);
  const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}
