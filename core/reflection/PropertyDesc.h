#pragma once
// CPropertyDesc: one reflected member of a class. It knows the member's name, where the member lies in
// an object of the class, and how its value becomes one line of property text and back.
//
// Descriptors are made once at start-up by the list builders and never change afterwards, so any thread
// may read them; the objects they work on belong to their callers.

#include <cstddef>
#include <cstdint>
#include <string>

class CPropertyList;

class CPropertyDesc {
 public:
  enum EKind : int {
    KIND_VECTOR = 0,
    KIND_INT = 2,
    KIND_FLOAT = 3,
    KIND_FIXED_STRING = 5,
    KIND_BOOL = 7,
    KIND_ENUM = 9,
    KIND_GROUP = 11,
    KIND_UNSIGNED = 12,
    KIND_DYNAMIC_STRING = 16,
    KIND_INT_LIST = 18,
    KIND_NESTED = 19,
    KIND_OBJECT = 20,
    KIND_BLOCK_MARKER = 21,
  };

  enum EFlags : int {
    FLAG_ORDINARY = 0,
    FLAG_IDENTITY = 1,     // Type, Name, Version and the like
    FLAG_INTERNAL = 2,     // window positions, editor state
    FLAG_NOT_WRITTEN = 3,  // internal markers: never written to text
  };

  static constexpr int kMaxNameLength = 255;

  explicit CPropertyDesc(const char* name);
  virtual ~CPropertyDesc() = default;
  CPropertyDesc(const CPropertyDesc&) = delete;
  CPropertyDesc& operator=(const CPropertyDesc&) = delete;

  virtual int GetKindCode() const = 0;
  // Places the member at the running layout position `start`, rounded as the kind aligns.
  virtual void SetOffset(int start);
  // The position after the member: the next running position.
  virtual int GetEndOffset() const { return offset_ + GetSize(); }
  virtual int GetSize() const = 0;
  // Sets the member at object + offset from a value text (the rest of a property line).
  virtual void ParseText(void* object, const char* text) const = 0;
  // Appends the member's value text; kinds without a text form append nothing.
  virtual void FormatText(const void* object, std::string& text) const = 0;
  virtual void* GetAddress(void* object) const { return static_cast<char*>(object) + offset_; }
  const void* GetAddress(const void* object) const { return static_cast<const char*>(object) + offset_; }
  // Runs after values were read into the object.
  virtual void Update(void* object) const {}
  // The embedded class's list (nested kind only).
  virtual CPropertyList* GetNestedList() const { return nullptr; }

  // The value text into a fixed buffer of `capacity` bytes, cut to fit and always terminated.
  void FormatText(const void* object, char* buffer, size_t capacity) const;

  const char* GetName() const { return name_; }
  int GetOffset() const { return offset_; }
  // Binds the descriptor to a member's byte offset as it is (no rounding).
  void PlaceAt(int offset) { offset_ = offset; }
  int GetFlags() const { return flags_; }
  void SetFlags(int flags) { flags_ = flags; }
  CPropertyDesc* GetNext() const { return next_; }
  CPropertyDesc* GetPrev() const { return prev_; }

 protected:
  int offset_ = 0;

 private:
  friend class CPropertyList;
  char name_[kMaxNameLength + 1];
  CPropertyDesc* next_ = nullptr;
  CPropertyDesc* prev_ = nullptr;
  int flags_ = FLAG_ORDINARY;
};
