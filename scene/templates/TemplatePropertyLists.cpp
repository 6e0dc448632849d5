// The property lists of the template classes: CTemplatePlug's identity (Type, Name, Version), the
// common settings of CBaseTemplate in their two groups, and the own flags of the test box and path
// kinds. The other simple kinds add no properties of their own: their lists stay empty and linked.

#include <memory>

#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"
#include "scene/templates/TemplateKinds.h"

namespace {

// Set on Type, Name, Version, Format_version and Last_modified, the fields that describe the
// template itself rather than how it behaves.
constexpr int kIdentity = CPropertyDesc::FLAG_IDENTITY;
constexpr int kInternal = CPropertyDesc::FLAG_INTERNAL;

// A plug already carries these three values before its template is loaded, so they are listed at
// this level and BuildBaseTemplateList does not repeat them.
void BuildTemplatePlugList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  // SetFlags is chained to the property just placed and does not carry over to the next one.
  PROPERTY_INT(b, CTemplatePlug, Type).SetFlags(kIdentity);
  // Name holds 60 characters; the four bytes behind them stay zero.
  b.Place(std::make_unique<CFixedStringPropertyDesc>("Name", CTemplatePlug::kMaxNameLength),
          property_detail::FixedStringOffset<decltype(CTemplatePlug::Name)>(
              ENGINE_OFFSET_OF(CTemplatePlug, Name)))
      .SetFlags(kIdentity);
  PROPERTY_INT(b, CTemplatePlug, Version).SetFlags(kIdentity);
}

// Each property falls into the group opened last, so moving a line across a Group call moves that
// setting to the other group.
void BuildBaseTemplateList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  b.Group("Object_template_properties");
  PROPERTY_INT(b, CBaseTemplate, Format_version).SetFlags(kIdentity);
  // Placed without a macro, because a fixed character array needs its size and an offset made from
  // its array type. The quoted name, the decltype and the offset must all name the same member;
  // nothing ties the string to the other two.
  b.Place(std::make_unique<CFixedStringPropertyDesc>("Last_modified", CBaseTemplate::kLastModifiedSize),
          property_detail::FixedStringOffset<decltype(CBaseTemplate::Last_modified)>(
              ENGINE_OFFSET_OF(CBaseTemplate, Last_modified)))
      .SetFlags(kIdentity);
  PROPERTY_FLOAT(b, CBaseTemplate, Sound_range);
  PROPERTY_FLOAT(b, CBaseTemplate, Sound_small_range_in_perc);
  PROPERTY_FLOAT(b, CBaseTemplate, Speech_volume_multiplicator);
  PROPERTY_VECTOR(b, CBaseTemplate, Wireframe_color);
  b.Group("Object_game_properties");
  PROPERTY_DYNAMIC_STRING(b, CBaseTemplate, LUA_initializer, 1);
  PROPERTY_DYNAMIC_STRING(b, CBaseTemplate, LUA_class, 0);
  PROPERTY_BOOL(b, CBaseTemplate, Object_usable);
  PROPERTY_BOOL(b, CBaseTemplate, Object_targetable);
  PROPERTY_BOOL(b, CBaseTemplate, Object_noticable);
  PROPERTY_BOOL(b, CBaseTemplate, Manual_targeting_only);
  PROPERTY_DYNAMIC_STRING(b, CBaseTemplate, Object_class, 0);
  // Takes its choices from the value list gUniqueValues, unlike the plain numbers and flags around
  // it.
  PROPERTY_ENUM(b, CBaseTemplate, Unique, gUniqueValues);
  PROPERTY_DYNAMIC_STRING(b, CBaseTemplate, Special_effects, 1);
  PROPERTY_BOOL(b, CBaseTemplate, Never_blend_automatically);
  PROPERTY_FLOAT(b, CBaseTemplate, Blending_time);
  PROPERTY_FLOAT(b, CBaseTemplate, Blending_value);
  PROPERTY_BOOL(b, CBaseTemplate, Special_blend_mode);
  PROPERTY_BOOL(b, CBaseTemplate, Editor_only);
  PROPERTY_FLOAT(b, CBaseTemplate, Pickup_distance);
  // The one property in this list with the internal flag instead of the identity flag or none.
  PROPERTY_BOOL(b, CBaseTemplate, TemporaryTemplate).SetFlags(kInternal);
}

// Holds just the flags this kind adds; the settings it shares with other templates stay in the
// CBaseTemplate list.
void BuildTestBoxTemplateList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_BOOL(b, CTestBoxTemplate, Sector_box);
  PROPERTY_BOOL(b, CTestBoxTemplate, Check_for_player_only);
  PROPERTY_BOOL(b, CTestBoxTemplate, No_physics);
  PROPERTY_BOOL(b, CTestBoxTemplate, Is_room_box);
  PROPERTY_BOOL(b, CTestBoxTemplate, TestBoxBody);
}

void BuildPathTemplateList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_BOOL(b, CPathTemplate, Camera_path);
  PROPERTY_BOOL(b, CPathTemplate, Wall_path);
}

}  // namespace

// Each id must be paired with the builder that names the same class, since the builders work with
// offsets into that class. BuildPathTemplateList under PL_CTestBoxTemplate, for example, would
// apply the offset of Camera_path to a test box.
void RegisterTemplatePropertyLists() {
  RegisterPropertyListBuilder(PL_CTemplatePlug, BuildTemplatePlugList);
  RegisterPropertyListBuilder(PL_CBaseTemplate, BuildBaseTemplateList);
  RegisterPropertyListBuilder(PL_CTestBoxTemplate, BuildTestBoxTemplateList);
  RegisterPropertyListBuilder(PL_CPathTemplate, BuildPathTemplateList);
}
