// The property lists of CMeshObject (its random number, shadows, obstacle mode, destroyed and band
// flags, a debug switch) and CMeshTemplate: attributes, physics (with the ragdoll values), path finding,
// camera collision, lighting and the mesh import settings, after CBaseTemplate's list.

#include <memory>

#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"

namespace {

constexpr int kInternal = CPropertyDesc::FLAG_INTERNAL;
constexpr int kIdentity = CPropertyDesc::FLAG_IDENTITY;

// In these name tables the position of a name is the value it stands for, and a null pointer ends
// the table. Insert or reorder entries only together with the code that compares the values.
const char* const kCollisionTypes[] = {"Dynamic BBox",
                                       "Static BBox",
                                       "Static Convex",
                                       "Static Face",
                                       "None",
                                       "Dynamic BBox Immovable",
                                       "Dynamic Face Immovable",
                                       "External Geometry",
                                       "Dynamic Cylinder",
                                       "Dynamic Sphere",
                                       nullptr};
// The surface materials by the project's own words ("Drewno" wood, "Lod" ice, "Guma" rubber).
const char* const kCollisionMaterials[] = {"Drewno",  "Metal", "Lod",   "Guma",
                                           "Vehicle", "Guma2", "Water", nullptr};
const char* const kBuoyancyTypes[] = {"BBox", "Sphere", "Convex", nullptr};
// Used for the Walkable property of the template; the ladder and wall switches further down are
// separate booleans.
const char* const kWalkable[] = {"None", "Flat surface", "Stairs", "Ladder", "Transparent", nullptr};
const char* const kBridgeRestriction[] = {"None", "Z aligned", nullptr};
// Both resolution tables differ only in entry 0. From entry 1 on, entry n means 2 to the power n -
// 1, so entry 4 is "8" and entry 10 is "512"; keep the two in step.
const char* const kLightmapResolutionX[] = {"default", "1",  "2",   "4",   "8",   "16",
                                            "32",      "64", "128", "256", "512", nullptr};
const char* const kLightmapResolutionY[] = {"same as x", "1",  "2",   "4",   "8",   "16",
                                            "32",        "64", "128", "256", "512", nullptr};
const char* const kAlphaUsage[] = {"default", "force alpha", "disable alpha", "invert alpha", nullptr};
// Entry 2, "Full Only", is the value kTemplateShadowFullOnly in MeshObjectShadow.cpp, which turns
// the circle shadow off.
const char* const kDynamicShadow[] = {"Disable", "Full+Simple", "Full Only", nullptr};
// Entries 1 and 3 are kReceiveSolid and kReceiveInvertedAlpha in MeshObjectShadow.cpp. There every
// entry but "solid" passes on the item's first texture for an alpha cut, and only "inv_alpha"
// inverts it.
const char* const kReceiveShadow[] = {"none", "solid", "alpha", "inv_alpha", nullptr};
const char* const kOptimizableHierarchy[] = {"Disable",      "Enable", "Force", "Encode edge into uv2",
                                             "Dynamic mesh", nullptr};
const char* const kZFill[] = {"Disable", "Enable", "Force", nullptr};

// Adds the properties in the order written, so a property's place among the Group and Block calls
// decides which heading it follows. Moving a line can therefore move it under another heading.
void BuildMeshTemplateList(CPropertyList& list) {
  using T = CMeshTemplate;
  CPropertyListBuilder b(list);
  b.Group("Attributes");
  // The macros name members of T, so spellings such as Bouyancy_type and Use_asset_immediatelly
  // have to stay the same as in the class.
  PROPERTY_BOOL(b, T, Is_tile);
  PROPERTY_BOOL(b, T, DC_affects_player_only);
  PROPERTY_DYNAMIC_STRING(b, T, DC_affects_characters_of_class, 0);
  // SetFlags is chained to the property being added, so the flag marks this one and not the whole
  // group.
  PROPERTY_BOOL(b, T, Has_geometry).SetFlags(kInternal);
  b.Group("Physics");
  PROPERTY_ENUM(b, T, Collision_Type, kCollisionTypes);
  PROPERTY_ENUM(b, T, DC_material, kCollisionMaterials);
  PROPERTY_BOOL(b, T, Collision_with_LOS_only);
  PROPERTY_BOOL(b, T, Disable_collision_with_static_geometry);
  PROPERTY_BOOL(b, T, Player_can_push);
  PROPERTY_BOOL(b, T, Freeze_on_init);
  PROPERTY_BOOL(b, T, Freeze_rotation);
  PROPERTY_BOOL(b, T, Is_Band);
  PROPERTY_ENUM(b, T, Bouyancy_type, kBuoyancyTypes);
  PROPERTY_FLOAT(b, T, Bouyancy_multiplier);
  PROPERTY_FLOAT(b, T, Water_normal_scale);
  PROPERTY_FLOAT(b, T, Mass);
  PROPERTY_VECTOR(b, T, Mass_offset);
  // Goes with the two corner vectors that follow, which hold the minimum and maximum of the
  // replacement box.
  PROPERTY_BOOL(b, T, Override_collision_bbox);
  PROPERTY_VECTOR(b, T, Collision_bbox_min);
  PROPERTY_VECTOR(b, T, Collision_bbox_max);
  PROPERTY_FLOAT(b, T, AngularVelocityDamping);
  PROPERTY_FLOAT(b, T, LinearVelocityDamping);
  PROPERTY_FLOAT(b, T, Static_collision_velocity_lose);
  PROPERTY_FLOAT(b, T, Dynamic_collision_velocity_steal);
  PROPERTY_FLOAT(b, T, Explosion_wave_multiplier);
  PROPERTY_FLOAT(b, T, Impulse_multiplier);
  PROPERTY_FLOAT(b, T, Critical_hit_impulse_multiplier);
  PROPERTY_FLOAT(b, T, Critical_hit_extra_vertical_impulse);
  PROPERTY_DYNAMIC_STRING(b, T, Karma_asset_database, 0);
  PROPERTY_DYNAMIC_STRING(b, T, Karma_asset_name, 0);
  PROPERTY_FLOAT(b, T, Asset_mass);
  PROPERTY_FLOAT(b, T, Asset_angular_velocity_damping);
  PROPERTY_FLOAT(b, T, Asset_linear_velocity_damping);
  PROPERTY_FLOAT(b, T, Asset_impulse_multiplier);
  PROPERTY_BOOL(b, T, Use_asset_immediatelly);
  // Opens a block while "Physics" is the latest group. The Asset_ values above come before it and
  // so stay outside the block.
  b.Block("Ragdoll");
  PROPERTY_FLOAT(b, T, Acceleration);
  PROPERTY_FLOAT(b, T, VelocityLinear);
  PROPERTY_FLOAT(b, T, VelocityRotation);
  PROPERTY_FLOAT(b, T, AliveTime);
  PROPERTY_FLOAT(b, T, Min_hit_impulse);
  PROPERTY_BOOL(b, T, Enable_hit_callback);
  PROPERTY_FLOAT(b, T, Body_mass_clamp);
  PROPERTY_FLOAT(b, T, Body_inertia_clamp);
  b.Group("Pathfinding");
  PROPERTY_ENUM(b, T, Walkable, kWalkable);
  PROPERTY_ENUM(b, T, Bridge_restriction, kBridgeRestriction);
  // These properties follow the "Pathfinding" group; the next Group call starts the camera
  // settings.
  b.Block("Ladder_And_Wall_properties");
  PROPERTY_BOOL(b, T, Is_Ladder);
  PROPERTY_BOOL(b, T, Is_Wall);
  PROPERTY_FLOAT(b, T, Corner_DistanceXmin);
  PROPERTY_FLOAT(b, T, Corner_DistanceXmax);
  PROPERTY_FLOAT(b, T, Corner_DistanceZmin);
  PROPERTY_FLOAT(b, T, Corner_DistanceZmax);
  PROPERTY_FLOAT(b, T, Near_Distance);
  b.Group("Camera_Collision");
  PROPERTY_BOOL(b, T, Disable_Camera_Collision);
  PROPERTY_BOOL(b, T, Override_Rough_Camera_Collision);
  PROPERTY_BOOL(b, T, BoundingBox_Camera_Collision);
  b.Group("Lighting");
  // The x and y tables are not interchangeable: entry 0 is "default" for x but "same as x" for y.
  PROPERTY_ENUM(b, T, Lightmap_resolution_x, kLightmapResolutionX);
  PROPERTY_ENUM(b, T, Lightmap_resolution_y, kLightmapResolutionY);
  PROPERTY_BOOL(b, T, Cast_lightmap_shadow);
  PROPERTY_ENUM(b, T, Lightmap_shadow_alpha_usage, kAlphaUsage);
  PROPERTY_FLOAT(b, T, Lightmap_shadow_alpha_multiplicator);
  PROPERTY_FLOAT(b, T, Lightmap_shadow_alpha_offset);
  PROPERTY_BOOL(b, T, Receive_lightmap_shadow);
  PROPERTY_ENUM(b, T, Dynamic_shadow, kDynamicShadow);
  // Distance by which ComputeProjectedShadowPlacement moves the shadow plane along the line to the
  // light; positive values bring it closer to the light. Without a template,
  // GetShadowPlaneDisplacement answers 0.
  PROPERTY_FLOAT(b, T, Shadow_plane_displacement);
  // GetShadowGradientFactor hands this on unchanged and answers 1 when the object has no template.
  PROPERTY_FLOAT(b, T, Shadow_gradient_factor);
  PROPERTY_ENUM(b, T, Receive_dynamic_shadow, kReceiveShadow);
  PROPERTY_FLOAT(b, T, Dynamic_ambient_multiplicator);
  PROPERTY_FLOAT(b, T, Dynamic_light_multiplicator);
  b.Group("Mesh_template_properties");
  PROPERTY_BOOL(b, T, Ignore_uv_mapping);
  PROPERTY_ENUM(b, T, Optimizable_hierarchy, kOptimizableHierarchy);
  PROPERTY_BOOL(b, T, Random_destruction_shader);
  // The only property in this list that carries the identity flag.
  PROPERTY_DYNAMIC_STRING(b, T, ImportedFromFile, 0).SetFlags(kIdentity);
  PROPERTY_FLOAT(b, T, Scale);
  PROPERTY_VECTOR(b, T, PivotPosition);
  // This pair is separate from the projected shadow's fade, whose range comes from
  // Shadow_blend_start and Shadow_blend_end of the global feel.
  PROPERTY_FLOAT(b, T, Distance_blend_start);
  PROPERTY_FLOAT(b, T, Distance_blend_end);
  PROPERTY_ENUM(b, T, Use_Z_fill_for_blending, kZFill);
  PROPERTY_BOOL(b, T, Allow_hit_marks);
  PROPERTY_BOOL(b, T, Collision_geometry_may_be_animated);
}

// Entries 0 and 1 line up with false and true, and entry 2 is a third state that defers to the
// template. The property is therefore an enum and must not be handled as a plain boolean.
const char* const kObstacleModes[] = {"false", "true", "Use template default", nullptr};

void BuildMeshObjectList(CPropertyList& list) {
  using O = CMeshObject;
  CPropertyListBuilder b(list);
  // Added before the first Group call, so it stands outside the groups named below.
  PROPERTY_INT(b, O, Mesh_random_number).SetFlags(kInternal);
  b.Group("Mesh_properties");
  PROPERTY_BOOL(b, O, Cast_shadow);
  PROPERTY_BOOL(b, O, Receive_shadow);
  PROPERTY_ENUM(b, O, Obstacle, kObstacleModes);
  PROPERTY_BOOL(b, O, Destroyed);
  // The template list has a property of the same name; this one belongs to the single object.
  PROPERTY_BOOL(b, O, Is_Band);
  b.Group("Mesh_debug_settings");
  PROPERTY_BOOL(b, O, Draw_debug_lights_data);
}

}  // namespace

// The builders have internal linkage, so other source files cannot name them and reach them
// through this registration. Each identifier must be paired with the builder for its own class,
// because a builder adds members of one fixed type.
void RegisterMeshPropertyLists() {
  RegisterPropertyListBuilder(PL_CMeshTemplate, BuildMeshTemplateList);
  RegisterPropertyListBuilder(PL_CMeshObject, BuildMeshObjectList);
}
