/*
 * Owns one heap text per string and counts each one freed in gNameTextFrees.
 */
#include "properties/DynamicString.h"

#include <cstdlib>
#include <cstring>

CDynamicString& CDynamicString::operator=(const CDynamicString& other) {
  if (this != &other) Set(other.text_);
  return *this;
}

CDynamicString& CDynamicString::operator=(CDynamicString&& other) noexcept {
  if (this != &other) {
    Clear();
    text_ = other.text_;
    other.text_ = nullptr;
  }
  return *this;
}

void CDynamicString::Set(const char* text) {
  // Copied before Clear frees the old text, so text may point into this string's own buffer.
  char* copy = text && *text ? strdup(text) : nullptr;
  Clear();
  text_ = copy;
}

void CDynamicString::Clear() {
  if (text_) ++gNameTextFrees;
  std::free(text_);
  text_ = nullptr;
}
