// The property lists of the light objects: CLightObject's block, and the spot light's cone.

#include <cstddef>

#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"
#include "scene/lights/LightObject.h"

namespace {

// Fills the list by naming each CLightObject member through the PROPERTY macros. The entries come
// in four named groups, and each Group call precedes the properties meant for it, so moving a line
// across a Group call changes where the property is listed.
void BuildLightObjectList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_INT(b, CLightObject, s_lightobject_blk1_begin).SetFlags(CPropertyDesc::FLAG_NOT_WRITTEN);
  b.Group("Light_properties");
  PROPERTY_BOOL(b, CLightObject, Dynamic_light);
  PROPERTY_BOOL(b, CLightObject, Prioritize_light);
  PROPERTY_BOOL(b, CLightObject, Affects_characters);
  PROPERTY_BOOL(b, CLightObject, Affects_lightmaps);
  PROPERTY_BOOL(b, CLightObject, Casts_dynamic_shadows);
  PROPERTY_VECTOR(b, CLightObject, Color);
  PROPERTY_BOOL(b, CLightObject, Specular_source);
  PROPERTY_BOOL(b, CLightObject, Cast_shadows);
  // Lightmap occluder gathering reads this as a distance: with soft shadowing on, the search
  // volume grows by it on every side of the light's position.
  PROPERTY_FLOAT(b, CLightObject, Soft_shadow_range);
  PROPERTY_INT(b, CLightObject, Soft_shader_sample_no);
  PROPERTY_ENUM(b, CLightObject, Light_model_mode, gLightModelModeValues);
  PROPERTY_FLOAT(b, CLightObject, Start_falloff);
  PROPERTY_FLOAT(b, CLightObject, End_falloff);
  b.Group("Light_animation_properties");
  PROPERTY_ENUM(b, CLightObject, Light_animation_mode, gLightAnimationModeValues);
  PROPERTY_FLOAT(b, CLightObject, Light_animation_square_fill);
  PROPERTY_FLOAT(b, CLightObject, Light_animation_cycle_time);
  PROPERTY_FLOAT(b, CLightObject, Light_delay_time_after_cycle);
  PROPERTY_FLOAT(b, CLightObject, Light_delay_time_after_cycle_rnd);
  PROPERTY_FLOAT(b, CLightObject, Light_animation_time_offset);
  PROPERTY_INT(b, CLightObject, Light_animation_sync_id);
  PROPERTY_VECTOR(b, CLightObject, Light_secondary_color);
  b.Group("Flare_properties");
  PROPERTY_VECTOR(b, CLightObject, Flare_color);
  PROPERTY_FLOAT(b, CLightObject, Flare_size);
  PROPERTY_FLOAT(b, CLightObject, Flare_offset);
  PROPERTY_FIXED_STRING(b, CLightObject, Flare_texture_file);
  b.Group("Flare_animation_properties");
  // Shares its value table with Light_animation_mode, so an edit to that table changes the choices
  // of both properties.
  PROPERTY_ENUM(b, CLightObject, Flare_animation_mode, gLightAnimationModeValues);
  PROPERTY_FLOAT(b, CLightObject, Flare_animation_square_fill);
  PROPERTY_FLOAT(b, CLightObject, Flare_animation_cycle_time);
  PROPERTY_FLOAT(b, CLightObject, Flare_delay_time_after_cycle);
  PROPERTY_FLOAT(b, CLightObject, Flare_delay_time_after_cycle_rnd);
  PROPERTY_FLOAT(b, CLightObject, Flare_animation_time_offset);
  PROPERTY_VECTOR(b, CLightObject, Flare_secondary_color);
}

void BuildSpotLightObjectList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  b.Group("Spotlight_properties");
  // Degrees from the cone's axis to its edge, not the full opening: at 30, a point gets light only
  // where the cosine to the axis exceeds about 0.866.
  PROPERTY_FLOAT(b, CSpotLightObject, Spread_angle);
  // Power applied to that cosine: at 0.9 an exponent of 2 leaves 0.81 of the light, while 0 gives
  // an even cone.
  PROPERTY_FLOAT(b, CSpotLightObject, Spot_exponent);
}

}  // namespace

// Ties each list id to its builder function. The builders have internal linkage, so this is the
// one place that makes them reachable from outside.
void RegisterLightPropertyLists() {
  RegisterPropertyListBuilder(PL_CLightObject, BuildLightObjectList);
  RegisterPropertyListBuilder(PL_CSpotLightObject, BuildSpotLightObjectList);
}
