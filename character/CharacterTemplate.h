#pragma once
// CBaseCharacterTemplate (type code 72: the character and mesh bits): the template of every character,
// player or not. On top of the mesh template it holds what the character code reads (armour and damage
// response, carried items, body size in free-space tiles, eyes and perception, throwing, procedural
// aiming scales, noise ranges, movement speeds and jump trajectories), the grid that picks animation
// slots by weapon category (row) and animation type (column), the key poses of the face's dialog bones
// and the node indices of the five procedural-aiming bones.
//
// Its "animations" block is its own form: "slot" or "vslot" entries with the slot's lines, "Sounds" only
// when the slot has a sound list, the boxes as "bb" and "relativeBBox", "end-slot", and
// "end-animations"; reference slots are resolved once the block is read. An entry outside 0..599, one
// whose box or block is cut short and a reference naming no slot are logged with the file and line and
// not stored. Main thread.

#include <array>
#include <cstdint>

#include "math/TransformDecomposition.h"
#include "math/Vector.h"
#include "mesh/MeshTemplate.h"
#include "properties/DynamicString.h"
#include "properties/IntListGrid.h"

class CBaseCharacterTemplate : public CMeshTemplate {
 public:
  // The face bones whose key poses the dialog animation gives, in the order of the pose table.
  static constexpr int kDialogBoneCount = 7;
  static constexpr const char* kDialogBones[kDialogBoneCount] = {
      "szczdn", "eye_l", "eye_r", "Lpowieka_up", "Lpowieka_down", "Rpowieka_up", "Rpowieka_down"};
  // The five procedurally aimed joints (body, chest, neck, left and right shoulder).
  static constexpr int kAimingBoneCount = 5;
  static constexpr const char* kAimingBones[kAimingBoneCount] = {"jnt_brzuch", "jnt_klata", "szyja", "L_bark",
                                                                 "R_bark"};
  // One tile of the free-space map in game units (the body sizes are given in tiles).
  static constexpr float kTileSize = 5.0f;

  CBaseCharacterTemplate();
  CBaseCharacterTemplate(int32_t slotIndex, const char* name, const char* filePath);
  ~CBaseCharacterTemplate() override = default;

  const char* GetClassName() const override { return "CBaseCharacterTemplate"; }
  const char* GetObjectClassName() const override { return "CBaseCharacterObject"; }
  CPropertyList* GetPropertyList() const override;
  // The mesh defaults with the character bit and a character's mesh settings, the character
  // properties' defaults (Player_priority drawn from random stream 3), the animation grid rebuilt empty
  // over the weapon types and standard animations, the aiming bones unknown.
  void SetDefaults() override;
  // The mesh template's, then the aiming bones looked up in the mesh (-1 when missing).
  void UpdateProperties() override;
  // The mesh template's, then the dialog poses (ReadDialogPoses).
  void ReadData() override;
  // The face bones' key poses 0 and 1 from the animation of the slot "dialog-bones"; nothing without
  // that slot or with its animation not loaded, and a bone without a track keeps its poses.
  void ReadDialogPoses();
  // "Not initialised base-character template used" for an uninitialised template; a new character.
  CBaseObject* CreateObject() override;
  // Speech on its characters' sound stubs is positioned when Speech_3D_positioning is on.
  bool AllowsPositionalSpeech() const override { return Speech_3D_positioning != 0; }

  // The slot indices listed for the animation type under the weapon category; null when none.
  const CIntList* GetAnimationSlots(int32_t weaponCategory, int32_t animationType) const {
    return AnimationTypes.GetCell(weaponCategory, animationType);
  }
  const CPoseTransform& GetDialogPose(int bone, int key) const {
    return dialogPoses_[static_cast<size_t>(2 * bone + (key & 1))];
  }
  int32_t GetAimingBone(int index) const { return aimingBones_[static_cast<size_t>(index)]; }

  // ---- the properties, in the order of the property list
  float Natural_armor = 0.0f;
  char Sensitive_to_attack_types[10] = {};
  int32_t Special_attack_type = 0;
  float Special_attack_damage_modifier = 0.0f;
  float Damage_modifier = 0.0f;
  int32_t Speech_3D_positioning = 0;
  int32_t Player_character = 0;
  CDynamicString Carried_items;
  int32_t Player_priority = 0;
  int32_t Killed_when_health_reaches_0 = 0;
  int32_t Flying = 0;
  float XZ_tiles = 0.0f;
  float Y_tiles = 0.0f;
  float Crouch_Y_tiles = 0.0f;
  float Crouch_XZ_tiles = 0.0f;
  float Eyes_height = 0.0f;
  float Target_height = 0.0f;
  float Use_global_eyes_rotate_angle = 0.0f;
  float Eyes_horizontal_rotate_angle = 0.0f;
  float Eyes_vertical_rotate_angle = 0.0f;
  CDynamicString Damage_effects;
  int32_t Dialog_mesh_imported = 0;
  int32_t Auto_hide_weapon_after_attack = 0;
  int32_t Movement_activity_breaks_hit_action = 0;
  int32_t Flip_Hand_YZ_Axis = 0;
  float Extra_scale = 0.0f;
  float Visibility_range = 0.0f;
  float Front_quarter_angle = 0.0f;
  float Front_quarter_angle_at_zero = 0.0f;
  float Visibility_angle_exponent = 0.0f;
  float Action_range_0 = 0.0f;
  float Action_range_1 = 0.0f;
  float Attention_time = 0.0f;
  float Visibility_check_interval = 0.0f;
  float Throw_speed = 0.0f;
  float Throw_angle_mult = 0.0f;
  float Throw_min_force_mult = 0.0f;
  float Throw_max_force_time = 0.0f;
  Vector Body1_rotation_scale{0.0f, 0.0f, 0.0f, 0.0f};
  Vector Body2_rotation_scale{0.0f, 0.0f, 0.0f, 0.0f};
  Vector Head_rotation_scale{0.0f, 0.0f, 0.0f, 0.0f};
  Vector Left_arm_rotation_scale{0.0f, 0.0f, 0.0f, 0.0f};
  Vector Right_arm_rotation_scale{0.0f, 0.0f, 0.0f, 0.0f};
  float Walk_noise_range = 0.0f;
  float Run_noise_range = 0.0f;
  float Crouch_noise_range = 0.0f;
  float Jump_noise_range = 0.0f;
  float Death_noise_range = 0.0f;
  int32_t Doll_Collides_With_Doll = 0;
  int32_t can_jump = 0;
  int32_t can_roll = 0;
  float Roll_Distance_To_Object = 0.0f;
  float Tunnel_Time_Scale = 0.0f;
  float Tunnel_F_speed = 0.0f;
  float Tunnel_LR_speed = 0.0f;
  float Tunnel_B_speed = 0.0f;
  float Sneak_F_speed = 0.0f;
  float Sneak_LR_speed = 0.0f;
  float Sneak_B_speed = 0.0f;
  float Walk_F_speed = 0.0f;
  float Walk_LR_speed = 0.0f;
  float Walk_B_speed = 0.0f;
  float Run_F_speed = 0.0f;
  float Run_LR_speed = 0.0f;
  float Run_B_speed = 0.0f;
  float Roll_F_speed = 0.0f;
  float Roll_LR_speed = 0.0f;
  float Roll_FLR_speed = 0.0f;
  float Roll_B_speed = 0.0f;
  float Ladder_speed = 0.0f;
  float Turn_speed = 0.0f;
  float Run_turn_speed = 0.0f;
  float Croach_F_speed = 0.0f;
  float Croach_LR_speed = 0.0f;
  float Croach_B_speed = 0.0f;
  float Croach_turn_speed = 0.0f;
  float Jump_UP_speed = 0.0f;
  float Jump_F_speed = 0.0f;
  float Jump_B_speed = 0.0f;
  float Jump_LR_speed = 0.0f;
  float Jump_run_UP_speed = 0.0f;
  float Jump_run_F_speed = 0.0f;
  float Jump_run_B_speed = 0.0f;
  float Jump_run_LR_speed = 0.0f;
  float Jump_Up_velocity = 0.0f;
  float Jump_Up_start_angle = 0.0f;
  float Jump_Up_gravity = 0.0f;
  float Jump_F_velocity = 0.0f;
  float Jump_F_start_angle = 0.0f;
  float Jump_F_gravity = 0.0f;
  float Jump_LR_velocity = 0.0f;
  float Jump_LR_start_angle = 0.0f;
  float Jump_LR_gravity = 0.0f;
  float Jump_B_velocity = 0.0f;
  float Jump_B_start_angle = 0.0f;
  float Jump_B_gravity = 0.0f;
  float Jump_run_F_velocity = 0.0f;
  float Jump_run_F_start_angle = 0.0f;
  float Jump_run_F_gravity = 0.0f;
  float Jump_run_LR_velocity = 0.0f;
  float Jump_run_LR_start_angle = 0.0f;
  float Jump_run_LR_gravity = 0.0f;
  float Jump_run_B_velocity = 0.0f;
  float Jump_run_B_start_angle = 0.0f;
  float Jump_run_B_gravity = 0.0f;
  float Wall_Idle_Targeting_Time = 0.0f;
  CIntListGrid AnimationTypes;

 protected:
  void ReadAnimations(CInputFile& file) override;
  void WriteAnimations(COutputFile& file) const override;

 private:
  void ResetCharacterMembers();
  // One entry of the block after "slot"/"vslot" and its index; false when it was not stored.
  bool ReadAnimationEntry(CInputFile& file, int32_t index, bool reference);

  std::array<CPoseTransform, 2 * kDialogBoneCount> dialogPoses_;
  std::array<int32_t, kAimingBoneCount> aimingBones_{-1, -1, -1, -1, -1};
};

// Registers the template's and the character object's property lists.
void RegisterCharacterPropertyLists();
