#pragma once
// Builds a class's property list: each descriptor is made with its name and kind and bound to the
// member's real byte offset in the class. The PROPERTY_* macros take the member itself, check that its
// C++ type fits the kind, and use the member's name as the property name:
//
//   CPropertyListBuilder b(list);
//   b.Group("Console");
//   PROPERTY_BOOL(b, CEngineFeel, Save_console_to_file);
//   PROPERTY_FIXED_STRING(b, CMainFeel, Main_data_directory).SetFlags(CPropertyDesc::FLAG_INTERNAL);
//
// Offsets come from offsetof, which works for the single-inheritance classes reflected here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "core/reflection/PropertyList.h"
#include "properties/DynamicString.h"
#include "properties/IntListGrid.h"
#include "properties/PropertyKinds.h"

class CPropertyListBuilder {
 public:
  explicit CPropertyListBuilder(CPropertyList& list) : list_(list) {}

  // Appends a descriptor bound to the member at `offset`.
  CPropertyDesc& Place(std::unique_ptr<CPropertyDesc> descriptor, int offset);
  // Headings and separators take no storage.
  CPropertyDesc& Group(const char* name);
  CPropertyDesc& Block(const char* name);

 private:
  CPropertyList& list_;
  int cursor_ = 0;
};

namespace property_detail {

template <typename Expected, typename Actual>
constexpr int CheckedOffset(size_t offset) {
  static_assert(std::is_same_v<Expected, std::remove_cv_t<Actual>>,
                "the member's type does not fit the kind");
  return static_cast<int>(offset);
}

template <typename Actual>
constexpr int VectorOffset(size_t offset) {
  static_assert(sizeof(Actual) == 16 && alignof(Actual) == 4, "a vector property needs four floats");
  return static_cast<int>(offset);
}

template <typename Actual>
constexpr int FixedStringOffset(size_t offset) {
  static_assert(std::is_array_v<Actual> && std::is_same_v<std::remove_extent_t<Actual>, char>,
                "a fixed-string property needs a char array");
  return static_cast<int>(offset);
}

}  // namespace property_detail

// Reflected classes are single-inheritance classes with a vtable, for which offsetof is reliable; the
// build turns the standard-layout warning off (-Wno-invalid-offsetof).
#define ENGINE_OFFSET_OF(Class, member) offsetof(Class, member)

#define ENGINE_TYPED_OFFSET(Type, Class, member) \
  property_detail::CheckedOffset<Type, decltype(Class::member)>(ENGINE_OFFSET_OF(Class, member))

#define PROPERTY_VECTOR(b, Class, member)                   \
  (b).Place(std::make_unique<CVectorPropertyDesc>(#member), \
            property_detail::VectorOffset<decltype(Class::member)>(ENGINE_OFFSET_OF(Class, member)))
#define PROPERTY_INT(b, Class, member) \
  (b).Place(std::make_unique<CIntPropertyDesc>(#member), ENGINE_TYPED_OFFSET(int32_t, Class, member))
#define PROPERTY_BOOL(b, Class, member) \
  (b).Place(std::make_unique<CBoolPropertyDesc>(#member), ENGINE_TYPED_OFFSET(int32_t, Class, member))
#define PROPERTY_ENUM(b, Class, member, values) \
  (b).Place(std::make_unique<CEnumPropertyDesc>(#member, values), ENGINE_TYPED_OFFSET(int32_t, Class, member))
#define PROPERTY_FLOAT(b, Class, member) \
  (b).Place(std::make_unique<CFloatPropertyDesc>(#member), ENGINE_TYPED_OFFSET(float, Class, member))
#define PROPERTY_UNSIGNED(b, Class, member, extra)                   \
  (b).Place(std::make_unique<CUnsignedPropertyDesc>(#member, extra), \
            ENGINE_TYPED_OFFSET(uint32_t, Class, member))
#define PROPERTY_FIXED_STRING(b, Class, member)                                                           \
  (b).Place(std::make_unique<CFixedStringPropertyDesc>(#member, static_cast<int>(sizeof(Class::member))), \
            property_detail::FixedStringOffset<decltype(Class::member)>(ENGINE_OFFSET_OF(Class, member)))
#define PROPERTY_DYNAMIC_STRING(b, Class, member, hint)                  \
  (b).Place(std::make_unique<CDynamicStringPropertyDesc>(#member, hint), \
            ENGINE_TYPED_OFFSET(CDynamicString, Class, member))
#define PROPERTY_INT_LIST(b, Class, member) \
  (b).Place(std::make_unique<CIntListPropertyDesc>(#member), ENGINE_TYPED_OFFSET(CIntListGrid, Class, member))
#define PROPERTY_NESTED(b, Class, member, list)                                                            \
  (b).Place(std::make_unique<CNestedPropertyDesc>(#member, list, static_cast<int>(sizeof(Class::member))), \
            static_cast<int>(ENGINE_OFFSET_OF(Class, member)))
#define PROPERTY_OBJECT(b, Class, member, hint)                   \
  (b).Place(std::make_unique<CObjectPropertyDesc>(#member, hint), \
            static_cast<int>(ENGINE_OFFSET_OF(Class, member)))
