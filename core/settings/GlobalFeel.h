/*
 * Holds the tuning values as plain public members, whose initializers are the values a new object
 * starts with, since the constructor only passes scope and name to the base. Two private numbers
 * are the exception: UpdateProperties computes them from Flying_max_curve_radius and the getters
 * return them. A direct write to the radius therefore reaches those getters only after the next
 * update pass. Code gets at the object through gGlobalFeel, which is null until it is assigned.
 */
#pragma once
// CGlobalFeel (gGlobalFeel): the "Globals" group of the global settings file, the game's tuning values:
// effect budgets, dialog camera placements, mouse and camera control, movement, AI, dialog and lip
// movement, common effects, shadows, the game variant, rag-doll, vehicle, cutscene and physics values
// and the contact parameters of the physics material pairs. Main thread.

#include <cstdint>

#include "core/settings/Feel.h"
#include "math/Vector.h"
#include "properties/DynamicString.h"

class CGlobalFeel : public CFeel {
 public:
  CGlobalFeel(int32_t scope, const char* name);
  ~CGlobalFeel() override = default;

  // Fixed text for the class, the same for each object whatever name was passed to the
  // constructor.
  const char* GetClassName() const override { return "CGlobalFeel"; }
  CPropertyList* GetPropertyList() const override;
  // The base pass, then the two numbers derived from Flying_max_curve_radius.
  void UpdateProperties() override;

  // Flying_max_curve_radius squared and its reciprocal, as of the last update pass (900 and 1/30 before
  // the first one, matching the default radius 30). Read by character movement.
  float GetFlyingMaxCurveRadiusSquare() const { return flyingMaxCurveRadiusSquare_; }
  // Returns the stored quotient, so a caller multiplies by it instead of dividing by the radius
  // again.
  float GetFlyingMaxCurveRadiusReciprocal() const { return flyingMaxCurveRadiusReciprocal_; }

  // Stored without a leading dot. The array holds at most 59 characters and the terminator; the
  // initializer fills the rest with zeros.
  char Music_files_extension[60] = "ogg";
  float Speech_volume_multiplicator = 1.0f;
  // Effects_rendering
  int32_t Maximum_number_of_effects_per_frame = 150;
  int32_t Thousands_particle_vertices_per_frame = 10;
  // Counted in units of 1024 vertices. The effects batcher gets this plus the Rendering group's
  // Extra_thousands_of_vertices_for_effects: with the defaults 60 and 0 that is 61440 vertices.
  int32_t Thousands_effects_vertices_per_frame = 60;
  // Camera_in_dialog_definitions
  Vector Shoulder_left_pos{0.0f, 0.88f, 0.0f, 1.0f};
  // The left and right placements mirror each other: the positions and zooms are equal and only
  // the second rotation component changes sign, 60 here and -60 for the right shoulder. Change
  // both sides together to keep the symmetry.
  Vector Shoulder_left_rot{-15.0f, 60.0f, 0.0f, 1.0f};
  float Shoulder_left_zoom = 11.6f;
  Vector Shoulder_right_pos{0.0f, 0.88f, 0.0f, 1.0f};
  Vector Shoulder_right_rot{-15.0f, -60.0f, 0.0f, 1.0f};
  float Shoulder_right_zoom = 11.6f;
  Vector Head_left_up_pos{0.0f, 0.88f, 0.0f, 1.0f};
  // The four head placements combine the signs of two angles: the first component is -20 for up
  // and 20 for down, the second 35 for left and -35 for right.
  Vector Head_left_up_rot{-20.0f, 35.0f, 0.0f, 1.0f};
  float Head_left_up_zoom = 11.6f;
  Vector Head_left_down_pos{0.0f, 0.88f, 0.0f, 1.0f};
  Vector Head_left_down_rot{20.0f, 35.0f, 0.0f, 1.0f};
  float Head_left_down_zoom = 11.6f;
  Vector Head_right_up_pos{0.0f, 0.88f, 0.0f, 1.0f};
  Vector Head_right_up_rot{-20.0f, -35.0f, 0.0f, 1.0f};
  float Head_right_up_zoom = 11.6f;
  Vector Head_right_down_pos{0.0f, 0.88f, 0.0f, 1.0f};
  Vector Head_right_down_rot{20.0f, -35.0f, 0.0f, 1.0f};
  float Head_right_down_zoom = 11.6f;
  // The one placement with an offset in the third component, and the one with no rotation; its
  // zoom of 8.7 is also below the 11.6 that the others share.
  Vector Face_direct_hit_pos{0.0f, 0.87f, 4.0f, 1.0f};
  Vector Face_direct_hit_rot{0.0f, 0.0f, 0.0f, 1.0f};
  float Face_direct_hit_zoom = 8.7f;
  // Camera_and_controls
  float Mouse_sensitivity_Y = 0.2f;
  float Mouse_sensitivity_X = 0.2f;
  // CGameFeel has members with this name and the next one too, but with defaults of 20 and 300.
  // They are separate values, so check which object a caller reads.
  float Mouse_sensitivity_min = 60.0f;
  float Mouse_sensitivity_max = 900.0f;
  float Mouse_cursor_min_speed = 0.0f;
  float Mouse_cursor_max_speed = 250.0f;
  // This pair is spelled "sensivity", unlike the limits above, and holds scale factors from 0.2 to
  // 1 rather than the 60 to 900 of those limits.
  float Mouse_sensivity_min_scale = 0.2f;
  float Mouse_sensivity_max_scale = 1.0f;
  float Mouse_dbl_click_time = 0.2f;
  float Mouse_axis_units_mult = 1.0f;
  // A raw value of 120 times this gives 1. The float literals matter: the integer division 1 / 120
  // would give 0.
  float Mouse_wheel_units_mult = 1.0f / 120.0f;
  int32_t Allow_y_rotation = 1;
  int32_t Allow_x_rotation = 0;
  float Isometric_camera_x_rotation = -35.0f;
  // The limit lies below the default rotation: -35 leaves 15 before -50 is reached.
  float Isometric_camera_min_x_rotation = -50.0f;
  float Isometric_camera_distance = 250.0f;
  // Equal to the default Isometric_camera_distance, so the camera's default distance already sits
  // at this minimum. Lowering the default distance alone would put it under the limit.
  float Isometric_camera_min_distance = 250.0f;
  float Mouse_wheel_zoom_sensitivity = 0.2f;
  int32_t Zoom_controls_x_rotation = 0;
  int32_t X_rotation_controls_zoom = 0;
  float TPP_FOV = 60.0f;
  float TPP_near_clip_plane = 10.0f;
  float TPP_height = 18.0f;
  int32_t Disable_characters_colliding_with_camera = 1;
  float Camera_collisions_distance = 0.0f;
  float Max_blend_distance = 20.0f;
  float Camera_fw_translation = 10.0f;
  // Negative, unlike Camera_fw_translation, so the sign carries the direction and must be kept
  // when the amount is tuned.
  float Camera_crouch_y_translation = -5.0f;
  int32_t Enable_camera_collisions = 1;
  int32_t Blend_objects_colliding_with_camera = 0;
  float Blending_time = 0.5f;
  float Blending_value = 0.5f;
  // Nonlinear_camera_movement
  int32_t Use_nonlinear_camera_movement = 0;
  // Like Use_nonlinear_camera_movement, off by default. The movement, rotation and zoom rates that
  // follow are then all 0 except Camera_vel_deceleration, so turning a switch on does not by
  // itself supply usable rates.
  int32_t NL_rotation_and_zoom = 0;
  float Distance_to_jump = 100.0f;
  float Camera_mov_acceleration = 0.0f;
  float Camera_mov_deceleration = 0.0f;
  float Camera_mov_max_velocity = 0.0f;
  float Camera_vel_deceleration = 10.0f;
  float Camera_rot_acceleration = 0.0f;
  float Camera_rot_deceleration = 0.0f;
  float Camera_rot_max_velocity = 0.0f;
  float Camera_zoom_acceleration = 0.0f;
  float Camera_zoom_deceleration = 0.0f;
  float Camera_zoom_max_velocity = 0.0f;
  // Standard_game_vocabulary
  char Game_name[255] = "<Orvanstead Software>";
  // General_movement_settings
  float Item_floating_height = 10.0f;
  // Source of the two private members at the end of the class. A new default here needs both of
  // their initializers changed as well, or the getters return numbers for the old radius until the
  // first update pass.
  float Flying_max_curve_radius = 30.0f;
  float Max_pickup_distance = 30.0f;
  float Max_pickup_angle = 60.0f;
  float Targeting_time = 0.2f;
  // AI
  float Character_early_collision_radius = 30.0f;
  float Max_accuracy_dispersion = 2.0f;
  // By default the member named Min holds the larger number, 10 against 2, so the two cannot be
  // passed to a clamp as its lower and upper bound in the order their names suggest.
  float Min_accuracy_dispersion = 10.0f;
  float Visibility_spread = 6.0f;
  float Visibility_arm_down_displacement = -2.0f;
  // Dialog_settings
  float Lips_amplitude_multiplicator = 1.0f;
  // Of these three times the falloff is much the longest: 0.45 is nine measuring intervals of
  // 0.05.
  float Lips_amplitude_measuring_interval = 0.05f;
  float Lips_amplitude_Falloff_time = 0.45f;
  float Lips_smoothing_time = 0.03f;
  float Eyes_horizontal_rotate_angle = 50.0f;
  float Eyes_vertical_rotate_angle = 40.0f;
  float Eyes_rotation_interpolation_time = 0.04f;
  float Eye_rotate_time_delay = 2.0f;
  // The _var members sit beside a base value of the same stem where there is one: here a delay of
  // 2 with a variation of 1. The two angle variations have no such base member.
  float Eye_rotate_time_delay_var = 1.0f;
  float Eye_rotate_horizontal_angle_var = 90.0f;
  float Eye_rotate_vertical_angle_var = 90.0f;
  float Eye_rotate_stay_time = 1.0f;
  float Eye_rotate_stay_time_var = 1.0f;
  // Has no initializer, so its starting content is whatever CDynamicString's default constructor
  // gives; the same goes for the three effect strings below.
  CDynamicString Dialog_file;
  // Common_effects
  CDynamicString Combat_effects;
  CDynamicString Damage_effects;
  CDynamicString Special_effects;
  float Hit_mark_start_blend_time = 60.0f;
  float Hit_mark_blend_time = 60.0f;
  float Camera_mode_switch_billboards_blend = 1.0f;
  // Game_variants
  float Heat_seek_scan_range = 120.0f;
  // Autotargetter_rendering
  float Autotargetter_move_time = 0.2f;
  // Rendering
  int32_t Full_screen_glow_texture_size = 256;
  int32_t Force_DXT5_compression_for_some_textures = 0;
  float Invalid_weight_threshold = 0.01f;
  // Shadow
  float Shadow_gradient_factor = 1.0f;
  int32_t Max_shadow_smooting_samples = 8;
  float Shadow_smoothing_factor = 0.05f;
  float Max_shadow_len_factor = 0.7f;
  float Shadow_blend_start = 400.0f;
  // Has to stay above Shadow_blend_start: the defaults leave a blend range of 300 between 400 and
  // 700.
  float Shadow_blend_end = 700.0f;
  float Shadow_volume_blend_begin = 30.0f;
  // The same start and end rule on a shorter range, 30 to 65, which ends just before
  // Shadow_volume_len at 70.
  float Shadow_volume_blend_end = 65.0f;
  float Shadow_volume_len = 70.0f;
  float Circle_shadow_intensity_multiplier = 0.5f;
  // Game_Type
  int32_t GameType = 1;
  // Doll_Physics
  int32_t Doll_Collides_With_Character = 1;
  float Acceleration = 10.0f;
  float VelocityLinear = 10.0f;
  float VelocityRotation = 10.0f;
  float AliveTime = 1.0f;
  float Explosion_vertical_velocity = 0.1f;
  // Vehicles_settings
  float Vehicle_max_yaxis_angle = 45.0f;
  float Vehicle_yaxis_force = 5.0f;
  float Vehicle_fallen_max_time = 5.0f;
  float Vehicle_fallen_max_up_height = 5.0f;
  float Car_fake_shadow_contact_normal_limit = -0.7f;
  float Car_fake_shadow_nocontact_max_time = 0.25f;
  float Car_fake_shadow_blend_time = 0.5f;
  // Cutscenes
  float Cutscene_speech_subtitle_hide_delay = 2.0f;
  float Cutscene_scene_sounds_volume_fade = 0.5f;
  // Physics
  float Time_Step = 0.03f;
  float Physics_World_Epsilon = 0.001f;
  float Physics_World_Gamma = 0.2f;
  int32_t Physics_World_Max_LCP_Iterations = 10;
  float Contact_Collision_Min_Interval = 0.1f;
  // DrewnoDrewno
  float DrewnoDrewno_Friction = 40.0f;
  // Each material pair has the same four values in the same order: friction, restitution, greatest
  // adhesive force and softness. A mixed pair exists under one order of its names only, for
  // example DrewnoLod but no LodDrewno, so code that picks a block must accept the materials
  // either way round.
  float DrewnoDrewno_Restitution = 0.01f;
  // The adhesive force is 0 in every block by default; the blocks differ in the other three
  // values.
  float DrewnoDrewno_MaxAdhesiveForce = 0.0f;
  float DrewnoDrewno_Softness = 0.0f;
  // LodLod
  float LodLod_Friction = 0.2f;
  float LodLod_Restitution = 0.01f;
  float LodLod_MaxAdhesiveForce = 0.0f;
  float LodLod_Softness = 0.0f;
  // MetalMetal
  float MetalMetal_Friction = 0.2f;
  float MetalMetal_Restitution = 0.01f;
  float MetalMetal_MaxAdhesiveForce = 0.0f;
  float MetalMetal_Softness = 0.0f;
  // DrewnoLod
  float DrewnoLod_Friction = 0.2f;
  float DrewnoLod_Restitution = 0.01f;
  float DrewnoLod_MaxAdhesiveForce = 0.0f;
  float DrewnoLod_Softness = 0.0f;
  // DrewnoMetal
  float DrewnoMetal_Friction = 0.2f;
  float DrewnoMetal_Restitution = 0.01f;
  float DrewnoMetal_MaxAdhesiveForce = 0.0f;
  float DrewnoMetal_Softness = 0.0f;
  // GumGum
  float GumGum_Friction = 20.0f;
  float GumGum_Restitution = 0.01f;
  float GumGum_MaxAdhesiveForce = 0.0f;
  float GumGum_Softness = 0.0f;
  // DrewnoGum
  float DrewnoGum_Friction = 300.0f;
  // The friction here, 300, is far above the 20 of GumGum and the 40 of GumMetal, so the gum pairs
  // cannot share one number.
  float DrewnoGum_Restitution = 0.01f;
  float DrewnoGum_MaxAdhesiveForce = 0.0f;
  float DrewnoGum_Softness = 0.0f;
  // GumMetal
  float GumMetal_Friction = 40.0f;
  float GumMetal_Restitution = 0.01f;
  float GumMetal_MaxAdhesiveForce = 0.0f;
  float GumMetal_Softness = 0.0f;
  // GumLod
  float GumLod_Friction = 20.0f;
  float GumLod_Restitution = 0.01f;
  float GumLod_MaxAdhesiveForce = 0.0f;
  float GumLod_Softness = 0.0f;
  // VehicleVehicle
  float VehicleVehicle_Friction = 100.0f;
  // The vehicle and Gum2 pairs start with a restitution of 0, where the other blocks use 0.01.
  float VehicleVehicle_Restitution = 0.0f;
  float VehicleVehicle_MaxAdhesiveForce = 0.0f;
  float VehicleVehicle_Softness = 0.0f;
  // VehicleDrewno
  float VehicleDrewno_Friction = 100.0f;
  float VehicleDrewno_Restitution = 0.0f;
  float VehicleDrewno_MaxAdhesiveForce = 0.0f;
  float VehicleDrewno_Softness = 0.0f;
  // VehicleMetal
  float VehicleMetal_Friction = 100.0f;
  float VehicleMetal_Restitution = 0.0f;
  float VehicleMetal_MaxAdhesiveForce = 0.0f;
  float VehicleMetal_Softness = 0.0f;
  // VehicleGum
  float VehicleGum_Friction = 100.0f;
  float VehicleGum_Restitution = 0.0f;
  float VehicleGum_MaxAdhesiveForce = 0.0f;
  float VehicleGum_Softness = 0.0f;
  // VehicleLod
  float VehicleLod_Friction = 0.0f;
  // The other vehicle pairs have a friction of 100; this one alone starts at 0.
  float VehicleLod_Restitution = 0.0f;
  float VehicleLod_MaxAdhesiveForce = 0.0f;
  float VehicleLod_Softness = 0.0f;
  // Gum2Metal
  float Gum2Metal_Friction = 300.0f;
  float Gum2Metal_Restitution = 0.0f;
  float Gum2Metal_MaxAdhesiveForce = 0.0f;
  // Only the three Gum2 pairs have a softness other than 0.
  float Gum2Metal_Softness = 0.01f;
  // Gum2Lod
  float Gum2Lod_Friction = 200.0f;
  float Gum2Lod_Restitution = 0.0f;
  float Gum2Lod_MaxAdhesiveForce = 0.0f;
  float Gum2Lod_Softness = 0.01f;
  // Gum2Drewno
  float Gum2Drewno_Friction = 800.0f;
  float Gum2Drewno_Restitution = 0.0f;
  float Gum2Drewno_MaxAdhesiveForce = 0.0f;
  float Gum2Drewno_Softness = 0.01f;
  // LodMetal
  float LodMetal_Friction = 0.2f;
  float LodMetal_Restitution = 0.01f;
  float LodMetal_MaxAdhesiveForce = 0.0f;
  float LodMetal_Softness = 0.0f;
  // PlayerDrewno
  float PlayerDrewno_Friction = 0.2f;
  float PlayerDrewno_Restitution = 0.01f;
  float PlayerDrewno_MaxAdhesiveForce = 0.0f;
  float PlayerDrewno_Softness = 0.0f;
  // PlayerLod
  float PlayerLod_Friction = 0.2f;
  float PlayerLod_Restitution = 0.01f;
  float PlayerLod_MaxAdhesiveForce = 0.0f;
  float PlayerLod_Softness = 0.0f;
  // PlayerMetal
  float PlayerMetal_Friction = 0.2f;
  float PlayerMetal_Restitution = 0.01f;
  float PlayerMetal_MaxAdhesiveForce = 0.0f;
  float PlayerMetal_Softness = 0.0f;
  // PlayerVehicle
  float PlayerVehicle_Friction = 0.2f;
  float PlayerVehicle_Restitution = 0.01f;
  float PlayerVehicle_MaxAdhesiveForce = 0.0f;
  float PlayerVehicle_Softness = 0.0f;
  // Water
  float Water_Friction = 0.2f;
  float Water_Restitution = 0.01f;
  float Water_MaxAdhesiveForce = 0.0f;
  float Water_Softness = 0.0f;
  // Water is one block rather than a pair, and has three values beyond the usual four. The
  // spelling "bouyancy" is the member's real name, so references must use it.
  float Water_bouyancy = 1.0f;
  float Water_drag = 10.0f;
  float Water_splash_velocity_steal = 0.8f;

 private:
  // Written only by UpdateProperties. The initializers follow from the default radius, 30 x 30 and
  // 1 / 30, so the getters give matching results before any update pass has run.
  float flyingMaxCurveRadiusSquare_ = 900.0f;
  float flyingMaxCurveRadiusReciprocal_ = 1.0f / 30.0f;
};

extern CGlobalFeel* gGlobalFeel;
