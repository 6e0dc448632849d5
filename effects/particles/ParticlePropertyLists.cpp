// The property lists of the particle system template (after the group template's) and of the particle
// system object (the base object's, nothing of its own), and the template's class.

#include "effects/particles/ParticleSystemObject.h"
#include "effects/particles/ParticleSystemTemplate.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/TemplateManager.h"

namespace {

// Describes the editable properties of a particle system template and registers the particle kinds
// with the property registry and the template manager. Control starts in RegisterParticleKinds,
// which hands over the builders below as function pointers and calls none of them itself. A
// builder receives the list to fill and adds to it through macros that pair a member of the class
// with a value kind, so a renamed member or a changed type has to be followed here. The object
// class adds no properties but still has a builder, and its GetPropertyList finds the list by the
// same id.
void BuildParticleSystemTemplateList(CPropertyList& list) {
  using T = CParticleSystemTemplate;
  CPropertyListBuilder b(list);
  // The builder works in sequence: a property is added after the Group call it belongs under, so
  // moving a line across a Group call moves the property to another heading.
  b.Group("Hardware_shaders");
  PROPERTY_DYNAMIC_STRING(b, T, Hardware_shader, 0);
  PROPERTY_FLOAT(b, T, HW_Spawn_rate_multiplicator);
  PROPERTY_BOOL(b, T, Render_only_when_FSE_enabled);
  b.Group("Look");
  PROPERTY_DYNAMIC_STRING(b, T, Texture, 0);
  PROPERTY_ENUM(b, T, Blend_function, gBlendFunctionValues);
  PROPERTY_ENUM(b, T, Forced_sort_mode, gForcedSortModeValues);
  PROPERTY_BOOL(b, T, Alpha_test);
  PROPERTY_BOOL(b, T, Alpha_write);
  PROPERTY_BOOL(b, T, Color_write);
  PROPERTY_INT(b, T, Tiles_x);
  PROPERTY_INT(b, T, Tiles_y);
  PROPERTY_BOOL(b, T, Random_tile);
  PROPERTY_VECTOR(b, T, BBox_center);
  PROPERTY_VECTOR(b, T, BBox_scale);
  PROPERTY_ENUM(b, T, Face_camera, gParticleFaceCameraValues);
  PROPERTY_VECTOR(b, T, Face_plane_u);
  PROPERTY_VECTOR(b, T, Face_plane_v);
  PROPERTY_BOOL(b, T, Two_sided);
  PROPERTY_BOOL(b, T, Dynamic_lighting);
  PROPERTY_FLOAT(b, T, Line_width);
  b.Group("Color_and_size");
  PROPERTY_VECTOR(b, T, Start_color);
  PROPERTY_VECTOR(b, T, End_color);
  PROPERTY_FLOAT(b, T, Start_size);
  PROPERTY_FLOAT(b, T, End_size);
  PROPERTY_BOOL(b, T, Node_0);
  PROPERTY_FLOAT(b, T, Time_0);
  PROPERTY_FLOAT(b, T, Size_0);
  PROPERTY_VECTOR(b, T, Color_0);
  PROPERTY_BOOL(b, T, Node_1);
  PROPERTY_FLOAT(b, T, Time_1);
  PROPERTY_FLOAT(b, T, Size_1);
  PROPERTY_VECTOR(b, T, Color_1);
  PROPERTY_FLOAT(b, T, Aspect);
  b.Group("Physics");
  PROPERTY_BOOL(b, T, Global_physics);
  PROPERTY_FLOAT(b, T, Spawning_rate);
  PROPERTY_FLOAT(b, T, Life_time);
  PROPERTY_VECTOR(b, T, Start_velocity);
  PROPERTY_FLOAT(b, T, Rand_velocity);
  PROPERTY_BOOL(b, T, Circle_velocity);
  PROPERTY_VECTOR(b, T, Circle_vector);
  PROPERTY_FLOAT(b, T, Circle_min);
  PROPERTY_FLOAT(b, T, Circle_max);
  PROPERTY_VECTOR(b, T, Extra_rand_velocity);
  PROPERTY_FLOAT(b, T, Start_velocity_dumping);
  PROPERTY_FLOAT(b, T, Start_velocity_dumping_scale);
  PROPERTY_VECTOR(b, T, Gravity);
  PROPERTY_VECTOR(b, T, Local_gravity);
  PROPERTY_VECTOR(b, T, Rotate_system);
  PROPERTY_FLOAT(b, T, Particle_rotation_speed);
  PROPERTY_BOOL(b, T, Random_particle_rotation_speed);
  PROPERTY_VECTOR(b, T, Particle_rotation_axis);
  PROPERTY_BOOL(b, T, Reverse_velocity_and_position);
  b.Group("Emitter");
  PROPERTY_BOOL(b, T, Attached_to_camera);
  PROPERTY_FLOAT(b, T, Camera_distance);
  PROPERTY_VECTOR(b, T, Camera_clip_box);
  PROPERTY_BOOL(b, T, Spawn_on_ground);
  PROPERTY_BOOL(b, T, Start_in_center);
  PROPERTY_FLOAT(b, T, Emitter_scale);
  PROPERTY_VECTOR(b, T, Emitter_displacement);
  PROPERTY_FLOAT(b, T, Emitter_x_scale);
  // The X, Y and Z animation modes share this one value table despite its name, so an entry
  // changed for X changes the choices for Y and Z as well.
  PROPERTY_ENUM(b, T, Emitter_x_animation, gEmitterXAnimationValues);
  PROPERTY_FLOAT(b, T, Emitter_x_cycle_time);
  PROPERTY_FLOAT(b, T, Emitter_x_cycle_offset);
  PROPERTY_FLOAT(b, T, Emitter_y_scale);
  PROPERTY_ENUM(b, T, Emitter_y_animation, gEmitterXAnimationValues);
  PROPERTY_FLOAT(b, T, Emitter_y_cycle_time);
  PROPERTY_FLOAT(b, T, Emitter_y_cycle_offset);
  PROPERTY_FLOAT(b, T, Emitter_z_scale);
  PROPERTY_ENUM(b, T, Emitter_z_animation, gEmitterXAnimationValues);
  PROPERTY_FLOAT(b, T, Emitter_z_cycle_time);
  PROPERTY_FLOAT(b, T, Emitter_z_cycle_offset);
}

// The parameter is unnamed because nothing is added to the list.
void BuildEmptyList(CPropertyList&) {}

}  // namespace

// The list is looked up by class id rather than held by the object, so the id must match the one
// registered for this class in RegisterParticleKinds.
CPropertyList* CParticleSystemObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CParticleSystemObject);
}

void RegisterParticleKinds() {
  RegisterPropertyListBuilder(PL_CParticleSystemTemplate, BuildParticleSystemTemplateList);
  RegisterPropertyListBuilder(PL_CParticleSystemObject, BuildEmptyList);
  // Ties the object type to the Build instantiation for this template class. Only the template is
  // registered here; the particle system object gets just its property list.
  CTemplateManager::RegisterTemplateBuilder(TYPE_PARTICLE_SYSTEM,
                                            &CTemplateManager::Build<CParticleSystemTemplate>);
}
