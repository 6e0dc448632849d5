// The property list of CBaseObject: the head of every scene object's property text.

#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"
#include "scene/BaseObject.h"
#include "scene/CameraObject.h"
#include "scene/GroupObject.h"
#include "scene/LightmapDustObject.h"
#include "scene/PathObject.h"
#include "scene/SceneParamsBoxObject.h"
#include "scene/TestBoxObject.h"
#include "scene/lights/LightObject.h"
#include "scene/templates/TemplateKinds.h"

namespace {

// Describes the fields of CBaseObject and CGroupObject to the property system, so that they can be
// found, read and set by name. Each builder fills the list it is handed, and the registration
// function ties the builders to their list identifiers and calls the registrations of the other
// scene kinds. The compile-time checks tie the code to the memory layout of CBaseObject: a field
// added, moved or resized inside the checked ranges can stop the build.
constexpr int kInternal = CPropertyDesc::FLAG_INTERNAL;
constexpr int kNotWritten = CPropertyDesc::FLAG_NOT_WRITTEN;

// Entries go in as the lines stand, so reordering the lines reorders the list. The macros take the
// member itself, which makes its C++ name the property's name: renaming a member also changes the
// name by which attributes are looked up.
void BuildBaseObjectList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  // The two block markers are listed like ordinary integers but flagged as not written, since they
  // bound a memory range and hold no setting.
  PROPERTY_INT(b, CBaseObject, s_baseobject_blk1_begin).SetFlags(kNotWritten);
  b.Group("Object_properties");
  PROPERTY_FIXED_STRING(b, CBaseObject, Name);
  PROPERTY_VECTOR(b, CBaseObject, Position);
  PROPERTY_VECTOR(b, CBaseObject, Rotation);
  PROPERTY_VECTOR(b, CBaseObject, Scale);
  PROPERTY_BOOL(b, CBaseObject, Hidden);
  PROPERTY_BOOL(b, CBaseObject, Fog_enabled);
  // IsUsable reads 2 as usable and 0 as "ask the template"; other values make the object not
  // usable.
  PROPERTY_ENUM(b, CBaseObject, Object_usable, gObjectUsableValues);
  PROPERTY_FIXED_STRING(b, CBaseObject, Difficulty_levels);
  PROPERTY_INT(b, CBaseObject, Optimized).SetFlags(kInternal);
  PROPERTY_INT(b, CBaseObject, Optimized_source).SetFlags(kInternal);
  PROPERTY_INT(b, CBaseObject, s_baseobject_blk1_end).SetFlags(kNotWritten);
  PROPERTY_BOOL(b, CBaseObject, Frozen);
  PROPERTY_INT(b, CBaseObject, Layer).SetFlags(kInternal);
  PROPERTY_BOOL(b, CBaseObject, Schematic_collapsed).SetFlags(kInternal);
  PROPERTY_FLOAT(b, CBaseObject, Schematic_position_X).SetFlags(kInternal);
  PROPERTY_FLOAT(b, CBaseObject, Schematic_position_Y).SetFlags(kInternal);
  PROPERTY_DYNAMIC_STRING(b, CBaseObject, Object_class_modifier, 0);
  PROPERTY_DYNAMIC_STRING(b, CBaseObject, LUA_class, 0);
  PROPERTY_DYNAMIC_STRING(b, CBaseObject, LUA_initializer, 1);
}

// Lists only what the group adds; the CBaseObject fields are not repeated here.
void BuildGroupObjectList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_DYNAMIC_STRING(b, CGroupObject, Render_text, 0);
}

// The block savegames copy raw: the begin marker up to and including Optimized_source.
static_assert(offsetof(CBaseObject, Optimized_source) + sizeof(int32_t) -
                  offsetof(CBaseObject, s_baseobject_blk1_begin) ==
              148);
// The list links in their order: Usable, Targetable, Update, Visible, Animated, Temporary, Noticeable,
// Blended, each flag, previous, next.
static_assert(offsetof(CBaseObject, IsOnUsableList) < offsetof(CBaseObject, Usable_prev) &&
              offsetof(CBaseObject, Usable_prev) < offsetof(CBaseObject, Usable_next) &&
              offsetof(CBaseObject, Usable_next) < offsetof(CBaseObject, IsOnTargetableList) &&
              offsetof(CBaseObject, Targetable_next) < offsetof(CBaseObject, IsOnUpdateList) &&
              offsetof(CBaseObject, Update_next) < offsetof(CBaseObject, visibleStamp) &&
              offsetof(CBaseObject, Visible_next) < offsetof(CBaseObject, IsOnAnimatedList) &&
              offsetof(CBaseObject, Animated_next) < offsetof(CBaseObject, IsOnTemporaryList) &&
              offsetof(CBaseObject, Temporary_next) < offsetof(CBaseObject, IsOnNoticeableList) &&
              offsetof(CBaseObject, Noticeable_next) < offsetof(CBaseObject, IsOnBlendedList) &&
              offsetof(CBaseObject, IsOnBlendedList) < offsetof(CBaseObject, Blended_prev) &&
              offsetof(CBaseObject, Blended_prev) < offsetof(CBaseObject, Blended_next));

}  // namespace

// The builders are passed as function pointers, each with its own list identifier; the remaining
// calls do the same job for kinds defined elsewhere.
void RegisterScenePropertyLists() {
  RegisterPropertyListBuilder(PL_CBaseObject, BuildBaseObjectList);
  RegisterPropertyListBuilder(PL_CGroupObject, BuildGroupObjectList);
  RegisterTemplatePropertyLists();
  RegisterLightPropertyLists();
  RegisterPathPropertyLists();
  RegisterCameraObjectPropertyLists();
  RegisterTestBoxPropertyLists();
  RegisterSceneParamsBoxPropertyLists();
  RegisterLightmapDustPropertyLists();
}
