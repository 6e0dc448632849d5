#pragma once
// CDynamicString: the member type of a dynamic-string property, a heap copy of a text (null = empty).

#include <cstddef>
#include <cstdint>

// How many heap texts that may name a script class were freed so far: the texts of dynamic strings, and
// the tags of script elements. Neither ever changes a text in place, so while this count stays, a text
// seen at an address earlier is still the text there. Main thread.
inline uint64_t gNameTextFrees = 0;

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
