#pragma once
// What the cutscene actions' property lists are built of: the kinds of properties/ placed by a name of
// their own (the property names differ from the members'), and a text kind over std::string members.

#include <memory>
#include <string>

#include "properties/PropertyKinds.h"
#include "properties/PropertyListBuilder.h"

// A text held in a std::string member (the dynamic-string kind's text form).
class CCutsceneTextPropertyDesc final : public CPropertyDesc {
 public:
  using CPropertyDesc::CPropertyDesc;
  int GetKindCode() const override { return KIND_DYNAMIC_STRING; }
  int GetSize() const override { return static_cast<int>(sizeof(std::string)); }
  void ParseText(void* object, const char* text) const override {
    *static_cast<std::string*>(GetAddress(object)) = text ? text : "";
  }
  void FormatText(const void* object, std::string& text) const override {
    text += *static_cast<const std::string*>(GetAddress(object));
  }
};

#define CUTSCENE_TYPED(b, Desc, Type, Class, member, ...) \
  (b).Place(std::make_unique<Desc>(__VA_ARGS__), ENGINE_TYPED_OFFSET(Type, Class, member))
#define CUTSCENE_FLOAT(b, name, Class, member) \
  CUTSCENE_TYPED(b, CFloatPropertyDesc, float, Class, member, name)
#define CUTSCENE_INT(b, name, Class, member) CUTSCENE_TYPED(b, CIntPropertyDesc, int32_t, Class, member, name)
#define CUTSCENE_BOOL(b, name, Class, member) \
  CUTSCENE_TYPED(b, CBoolPropertyDesc, int32_t, Class, member, name)
#define CUTSCENE_ENUM(b, name, Class, member, values) \
  CUTSCENE_TYPED(b, CEnumPropertyDesc, int32_t, Class, member, name, values)
#define CUTSCENE_UNSIGNED(b, name, Class, member) \
  CUTSCENE_TYPED(b, CUnsignedPropertyDesc, uint32_t, Class, member, name)
#define CUTSCENE_TEXT(b, name, Class, member) \
  CUTSCENE_TYPED(b, CCutsceneTextPropertyDesc, std::string, Class, member, name)
#define CUTSCENE_FIXED_STRING(b, name, Class, member)                                                  \
  (b).Place(std::make_unique<CFixedStringPropertyDesc>(name, static_cast<int>(sizeof(Class::member))), \
            property_detail::FixedStringOffset<decltype(Class::member)>(ENGINE_OFFSET_OF(Class, member)))
#define CUTSCENE_VECTOR(b, name, Class, member)          \
  (b).Place(std::make_unique<CVectorPropertyDesc>(name), \
            property_detail::VectorOffset<decltype(Class::member)>(ENGINE_OFFSET_OF(Class, member)))

// Registers the builders of the actions' lists (the three unnamed bases and the mesh-action base stay
// empty); they run at the next InitPropertyLists.
void RegisterCutscenePropertyLists();
