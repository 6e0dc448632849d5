#pragma once
// CDynamicString: the member type of a dynamic-string property, a heap copy of a text (null = empty).

#include <cstddef>

class CDynamicString {
 public:
  CDynamicString() = default;
  explicit CDynamicString(const char* text) { Set(text); }
  CDynamicString(const CDynamicString& other) { Set(other.text_); }
  CDynamicString& operator=(const CDynamicString& other);
  CDynamicString(CDynamicString&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  CDynamicString& operator=(CDynamicString&& other) noexcept;
  ~CDynamicString() { Clear(); }

  // Stores a copy of the text; null or empty stores nothing.
  void Set(const char* text);
  void Clear();
  // The text or null.
  const char* Get() const { return text_; }
  // The text, or "" when there is none.
  const char* c_str() const { return text_ ? text_ : ""; }
  bool IsEmpty() const { return !text_ || !*text_; }

 private:
  char* text_ = nullptr;
};
