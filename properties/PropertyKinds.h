#pragma once
// The property kinds: how each kind of member is placed and turned into value text and back.
//
//   kind                        member                 text
//   CVectorPropertyDesc         float[4]               "%.16g %.16g %.16g %.16g"
//   CIntPropertyDesc            int32_t                "%d"
//   CFloatPropertyDesc          float                  "%.6f"
//   CFixedStringPropertyDesc    char[capacity]         the characters (not always terminated)
//   CBoolPropertyDesc           int32_t (yes/no)       "%d"
//   CEnumPropertyDesc           int32_t (list index)   "%d"
//   CGroupPropertyDesc          none (heading)         never written
//   CUnsignedPropertyDesc       uint32_t               "%u"
//   CDynamicStringPropertyDesc  CDynamicString         the text
//   CIntListPropertyDesc        CIntListGrid           "-2561 " then " r c n v..." per cell
//   CNestedPropertyDesc         an embedded CItem      its own lines
//   CObjectPropertyDesc         a shader package       the effect name
//   CBlockMarkerPropertyDesc    none (separator)       empty value
//
// Number texts: a text without a number stores 0. A number the member cannot hold is refused with a
// logged error and the member keeps its value: for the integer kinds (int, bool, enum, unsigned and the
// grid's values) a number that is not finite or lies outside the member's range ("1e39", "inf", "nan",
// "2147483648", "-1" for unsigned), for the float kinds one that is not finite or beyond the float
// range. An integer member takes the text's leading integer, as "%d" reads it: "2.9" gives 2.

#include <cstdint>

#include "core/reflection/PropertyDesc.h"

class CPropertyList;

class CVectorPropertyDesc final : public CPropertyDesc {
 public:
  using CPropertyDesc::CPropertyDesc;
  int GetKindCode() const override { return KIND_VECTOR; }
  void SetOffset(int start) override;
  int GetSize() const override { return 16; }
  void ParseText(void* object, const char* text) const override;
  void FormatText(const void* object, std::string& text) const override;
};

class CIntPropertyDesc : public CPropertyDesc {
 public:
  using CPropertyDesc::CPropertyDesc;
  int GetKindCode() const override { return KIND_INT; }
  int GetSize() const override { return 4; }
  void ParseText(void* object, const char* text) const override;
  void FormatText(const void* object, std::string& text) const override;
};

class CBoolPropertyDesc final : public CIntPropertyDesc {
 public:
  using CIntPropertyDesc::CIntPropertyDesc;
  int GetKindCode() const override { return KIND_BOOL; }
};

class CEnumPropertyDesc final : public CIntPropertyDesc {
 public:
  // `values` is a null-terminated list of value names; the text form is the index.
  CEnumPropertyDesc(const char* name, const char* const* values) : CIntPropertyDesc(name), values_(values) {}
  int GetKindCode() const override { return KIND_ENUM; }
  const char* const* GetValues() const { return values_; }
  // The number of names in the value list.
  int GetValueCount() const;

 private:
  const char* const* values_;
};

class CFloatPropertyDesc final : public CPropertyDesc {
 public:
  using CPropertyDesc::CPropertyDesc;
  int GetKindCode() const override { return KIND_FLOAT; }
  int GetSize() const override { return 4; }
  void ParseText(void* object, const char* text) const override;
  void FormatText(const void* object, std::string& text) const override;
};

class CUnsignedPropertyDesc final : public CPropertyDesc {
 public:
  CUnsignedPropertyDesc(const char* name, int32_t extra = 0) : CPropertyDesc(name), extra_(extra) {}
  int GetKindCode() const override { return KIND_UNSIGNED; }
  int GetSize() const override { return 4; }
  void ParseText(void* object, const char* text) const override;
  void FormatText(const void* object, std::string& text) const override;
  int32_t GetExtra() const { return extra_; }

 private:
  int32_t extra_;
};

// A char array of `capacity` bytes. A text of capacity or more characters fills it without terminator,
// so every reader bounds it by the capacity.
class CFixedStringPropertyDesc final : public CPropertyDesc {
 public:
  CFixedStringPropertyDesc(const char* name, int capacity) : CPropertyDesc(name), capacity_(capacity) {}
  int GetKindCode() const override { return KIND_FIXED_STRING; }
  void SetOffset(int start) override { offset_ = start; }
  int GetSize() const override { return capacity_; }
  void ParseText(void* object, const char* text) const override;
  void FormatText(const void* object, std::string& text) const override;
  int GetCapacity() const { return capacity_; }

 private:
  int capacity_;
};

class CDynamicStringPropertyDesc final : public CPropertyDesc {
 public:
  // `hint` marks texts that hold scripts or lists; nothing reads it.
  CDynamicStringPropertyDesc(const char* name, uint8_t hint = 0) : CPropertyDesc(name), hint_(hint) {}
  int GetKindCode() const override { return KIND_DYNAMIC_STRING; }
  int GetSize() const override { return 4; }
  void ParseText(void* object, const char* text) const override;
  void FormatText(const void* object, std::string& text) const override;
  uint8_t GetHint() const { return hint_; }

 private:
  uint8_t hint_;
};

// A heading: no storage, never written; reading its line changes nothing.
class CGroupPropertyDesc final : public CPropertyDesc {
 public:
  using CPropertyDesc::CPropertyDesc;
  int GetKindCode() const override { return KIND_GROUP; }
  void SetOffset(int start) override { offset_ = start; }
  int GetSize() const override { return 0; }
  void ParseText(void*, const char*) const override {}
  void FormatText(const void*, std::string&) const override {}
};

// A separator: no storage, written as its name with an empty value.
class CBlockMarkerPropertyDesc final : public CPropertyDesc {
 public:
  using CPropertyDesc::CPropertyDesc;
  int GetKindCode() const override { return KIND_BLOCK_MARKER; }
  void SetOffset(int start) override { offset_ = start; }
  int GetSize() const override { return 0; }
  void ParseText(void*, const char*) const override {}
  void FormatText(const void*, std::string&) const override {}
};

class CIntListPropertyDesc final : public CPropertyDesc {
 public:
  static constexpr int kMarker = -2561;
  using CPropertyDesc::CPropertyDesc;
  int GetKindCode() const override { return KIND_INT_LIST; }
  void SetOffset(int start) override;
  int GetSize() const override { return 28; }
  void ParseText(void* object, const char* text) const override;
  void FormatText(const void* object, std::string& text) const override;
};

// An embedded object of another reflected class; its properties are read and written as the outer
// class's own.
class CNestedPropertyDesc final : public CPropertyDesc {
 public:
  CNestedPropertyDesc(const char* name, CPropertyList* list, int size)
      : CPropertyDesc(name), list_(list), size_(size) {}
  int GetKindCode() const override { return KIND_NESTED; }
  void SetOffset(int start) override;
  int GetSize() const override { return size_; }
  void ParseText(void*, const char*) const override {}
  void FormatText(const void*, std::string&) const override {}
  CPropertyList* GetNestedList() const override { return list_; }

 private:
  CPropertyList* list_;
  int size_;
};

// An embedded shader parameter package: the text is the name of its render effect.
class CObjectPropertyDesc final : public CPropertyDesc {
 public:
  static constexpr int kPackageSize = 308;
  CObjectPropertyDesc(const char* name, uint8_t hint = 0) : CPropertyDesc(name), hint_(hint) {}
  int GetKindCode() const override { return KIND_OBJECT; }
  void SetOffset(int start) override;
  int GetSize() const override { return kPackageSize; }
  void ParseText(void* object, const char* text) const override;
  void FormatText(const void* object, std::string& text) const override;
  void Update(void* object) const override;
  uint8_t GetHint() const { return hint_; }

 private:
  uint8_t hint_;
};
