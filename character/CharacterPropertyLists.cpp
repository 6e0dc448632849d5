// The property lists of CBaseCharacterTemplate (after the mesh template's: attributes, properties,
// ranges, procedural aiming, sound ranges, rag-doll, movement with its jump blocks, and the animation
// grid) and CBaseCharacterObject (the mesh object's list).

#include <memory>

#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"

namespace {

// Describes the reflected members of CBaseCharacterTemplate to the property system and registers
// that description, together with one for CBaseCharacterObject, under their type ids.
// RegisterCharacterPropertyLists only hands over function pointers; each function fills the list
// it is given when it is called with one. No character or template is read or changed here: the
// code names members, their kinds and their grouping. The result depends on the order of the
// statements, because a Group or Block call names no member and is tied to the entries around it
// only by its place.
void BuildCharacterTemplateList(CPropertyList& list) {
  using T = CBaseCharacterTemplate;
  // Every call below goes through this one builder into the caller's list, so moving a PROPERTY
  // line past a Group or Block call changes which heading it follows.
  CPropertyListBuilder b(list);
  b.Group("Character_template_attributes");
  PROPERTY_FLOAT(b, T, Natural_armor);
  PROPERTY_FIXED_STRING(b, T, Sensitive_to_attack_types);
  // The enum entry also needs a table of its values, which the plain numeric and bool entries do
  // without.
  PROPERTY_ENUM(b, T, Special_attack_type, gSpecialAttackTypeValues);
  PROPERTY_FLOAT(b, T, Special_attack_damage_modifier);
  PROPERTY_FLOAT(b, T, Damage_modifier);
  PROPERTY_BOOL(b, T, Speech_3D_positioning);
  b.Group("Character_template_properties");
  PROPERTY_BOOL(b, T, Player_character);
  // The string macros are not interchangeable: this member and Damage_effects are entered as
  // dynamic strings with an extra argument, Sensitive_to_attack_types as a fixed string without
  // one.
  PROPERTY_DYNAMIC_STRING(b, T, Carried_items, 0);
  PROPERTY_INT(b, T, Player_priority);
  PROPERTY_BOOL(b, T, Killed_when_health_reaches_0);
  PROPERTY_BOOL(b, T, Flying);
  PROPERTY_FLOAT(b, T, XZ_tiles);
  PROPERTY_FLOAT(b, T, Y_tiles);
  PROPERTY_FLOAT(b, T, Crouch_Y_tiles);
  PROPERTY_FLOAT(b, T, Crouch_XZ_tiles);
  PROPERTY_FLOAT(b, T, Eyes_height);
  PROPERTY_FLOAT(b, T, Target_height);
  // Entered as a float, not a bool, although the name reads like a switch.
  PROPERTY_FLOAT(b, T, Use_global_eyes_rotate_angle);
  PROPERTY_FLOAT(b, T, Eyes_horizontal_rotate_angle);
  PROPERTY_FLOAT(b, T, Eyes_vertical_rotate_angle);
  PROPERTY_DYNAMIC_STRING(b, T, Damage_effects, 0);
  PROPERTY_BOOL(b, T, Dialog_mesh_imported);
  PROPERTY_BOOL(b, T, Auto_hide_weapon_after_attack);
  PROPERTY_BOOL(b, T, Movement_activity_breaks_hit_action);
  PROPERTY_BOOL(b, T, Flip_Hand_YZ_Axis);
  PROPERTY_FLOAT(b, T, Extra_scale);
  b.Group("Character_template_ranges");
  PROPERTY_FLOAT(b, T, Visibility_range);
  PROPERTY_FLOAT(b, T, Front_quarter_angle);
  PROPERTY_FLOAT(b, T, Front_quarter_angle_at_zero);
  PROPERTY_FLOAT(b, T, Visibility_angle_exponent);
  PROPERTY_FLOAT(b, T, Action_range_0);
  PROPERTY_FLOAT(b, T, Action_range_1);
  PROPERTY_FLOAT(b, T, Attention_time);
  PROPERTY_FLOAT(b, T, Visibility_check_interval);
  // The same argument is passed to every Block call in this function, so it cannot tell the blocks
  // apart; only their position does.
  b.Block("a");
  PROPERTY_FLOAT(b, T, Throw_speed);
  PROPERTY_FLOAT(b, T, Throw_angle_mult);
  PROPERTY_FLOAT(b, T, Throw_min_force_mult);
  PROPERTY_FLOAT(b, T, Throw_max_force_time);
  b.Group("Procedural_aiming");
  PROPERTY_VECTOR(b, T, Body1_rotation_scale);
  PROPERTY_VECTOR(b, T, Body2_rotation_scale);
  PROPERTY_VECTOR(b, T, Head_rotation_scale);
  PROPERTY_VECTOR(b, T, Left_arm_rotation_scale);
  PROPERTY_VECTOR(b, T, Right_arm_rotation_scale);
  b.Group("Sound_ranges");
  PROPERTY_FLOAT(b, T, Walk_noise_range);
  PROPERTY_FLOAT(b, T, Run_noise_range);
  PROPERTY_FLOAT(b, T, Crouch_noise_range);
  PROPERTY_FLOAT(b, T, Jump_noise_range);
  PROPERTY_FLOAT(b, T, Death_noise_range);
  b.Group("Character_Ragdoll_Physics");
  PROPERTY_BOOL(b, T, Doll_Collides_With_Doll);
  b.Group("Character_template_movement");
  PROPERTY_BOOL(b, T, can_jump);
  PROPERTY_BOOL(b, T, can_roll);
  b.Block("a");
  PROPERTY_FLOAT(b, T, Roll_Distance_To_Object);
  PROPERTY_FLOAT(b, T, Tunnel_Time_Scale);
  PROPERTY_FLOAT(b, T, Tunnel_F_speed);
  PROPERTY_FLOAT(b, T, Tunnel_LR_speed);
  PROPERTY_FLOAT(b, T, Tunnel_B_speed);
  PROPERTY_FLOAT(b, T, Sneak_F_speed);
  PROPERTY_FLOAT(b, T, Sneak_LR_speed);
  PROPERTY_FLOAT(b, T, Sneak_B_speed);
  PROPERTY_FLOAT(b, T, Walk_F_speed);
  PROPERTY_FLOAT(b, T, Walk_LR_speed);
  PROPERTY_FLOAT(b, T, Walk_B_speed);
  PROPERTY_FLOAT(b, T, Run_F_speed);
  PROPERTY_FLOAT(b, T, Run_LR_speed);
  PROPERTY_FLOAT(b, T, Run_B_speed);
  // Rolling has four speeds where walking, running and sneaking have three: Roll_FLR_speed is the
  // additional one.
  PROPERTY_FLOAT(b, T, Roll_F_speed);
  PROPERTY_FLOAT(b, T, Roll_LR_speed);
  PROPERTY_FLOAT(b, T, Roll_FLR_speed);
  PROPERTY_FLOAT(b, T, Roll_B_speed);
  PROPERTY_FLOAT(b, T, Ladder_speed);
  PROPERTY_FLOAT(b, T, Turn_speed);
  PROPERTY_FLOAT(b, T, Run_turn_speed);
  PROPERTY_FLOAT(b, T, Croach_F_speed);
  PROPERTY_FLOAT(b, T, Croach_LR_speed);
  PROPERTY_FLOAT(b, T, Croach_B_speed);
  PROPERTY_FLOAT(b, T, Croach_turn_speed);
  // These eight speeds are separate members from the velocity, angle and gravity triples below.
  // The two sets do not match one to one: Jump_run_UP_speed has no triple of its own, so there are
  // eight speeds but seven triples.
  PROPERTY_FLOAT(b, T, Jump_UP_speed);
  PROPERTY_FLOAT(b, T, Jump_F_speed);
  PROPERTY_FLOAT(b, T, Jump_B_speed);
  PROPERTY_FLOAT(b, T, Jump_LR_speed);
  PROPERTY_FLOAT(b, T, Jump_run_UP_speed);
  PROPERTY_FLOAT(b, T, Jump_run_F_speed);
  PROPERTY_FLOAT(b, T, Jump_run_B_speed);
  PROPERTY_FLOAT(b, T, Jump_run_LR_speed);
  // One block per jump kind: velocity, start angle, gravity.
  b.Block("a");
  PROPERTY_FLOAT(b, T, Jump_Up_velocity);
  PROPERTY_FLOAT(b, T, Jump_Up_start_angle);
  PROPERTY_FLOAT(b, T, Jump_Up_gravity);
  b.Block("a");
  PROPERTY_FLOAT(b, T, Jump_F_velocity);
  PROPERTY_FLOAT(b, T, Jump_F_start_angle);
  PROPERTY_FLOAT(b, T, Jump_F_gravity);
  b.Block("a");
  PROPERTY_FLOAT(b, T, Jump_LR_velocity);
  PROPERTY_FLOAT(b, T, Jump_LR_start_angle);
  PROPERTY_FLOAT(b, T, Jump_LR_gravity);
  b.Block("a");
  PROPERTY_FLOAT(b, T, Jump_B_velocity);
  PROPERTY_FLOAT(b, T, Jump_B_start_angle);
  PROPERTY_FLOAT(b, T, Jump_B_gravity);
  b.Block("a");
  PROPERTY_FLOAT(b, T, Jump_run_F_velocity);
  PROPERTY_FLOAT(b, T, Jump_run_F_start_angle);
  PROPERTY_FLOAT(b, T, Jump_run_F_gravity);
  b.Block("a");
  PROPERTY_FLOAT(b, T, Jump_run_LR_velocity);
  PROPERTY_FLOAT(b, T, Jump_run_LR_start_angle);
  PROPERTY_FLOAT(b, T, Jump_run_LR_gravity);
  b.Block("a");
  PROPERTY_FLOAT(b, T, Jump_run_B_velocity);
  PROPERTY_FLOAT(b, T, Jump_run_B_start_angle);
  PROPERTY_FLOAT(b, T, Jump_run_B_gravity);
  b.Block("a");
  PROPERTY_FLOAT(b, T, Wall_Idle_Targeting_Time);
  // The only integer list here; it shares the last block with Wall_Idle_Targeting_Time.
  PROPERTY_INT_LIST(b, T, AnimationTypes);
}

// The character object adds no reflected property of its own.
void BuildCharacterObjectList(CPropertyList&) {}

}  // namespace

// The two builder functions have internal linkage, so other files can reach them only through this
// registration.
void RegisterCharacterPropertyLists() {
  RegisterPropertyListBuilder(PL_CBaseCharacterTemplate, BuildCharacterTemplateList);
  // Registered although its function adds nothing, so the type id still has a builder of its own.
  RegisterPropertyListBuilder(PL_CBaseCharacterObject, BuildCharacterObjectList);
}
