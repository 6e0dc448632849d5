#pragma once
// The item template family: CItemTemplate (type code 8200), the template of everything a character
// picks up and carries, with its inventory settings, two inventory icons and an item initializer;
// CWeaponTemplate (532488), an item that attacks, with its statistics, its values without ammunition
// and its ammunition effect; CWeaponModuleTemplate (4202504), an ammunition module (a clip) with its
// rounds and ammunition statistics. All three are mesh templates read from mesh template files; their
// objects are CItemObject, CWeaponObject and CWeaponModuleObject (ItemObject.h). Main thread.
//
// An item template holds both icons as texture ids bound once (in memory while the template lives):
// UpdateProperties registers them again, the destructor lets them go. The item initializer is a text
// of weighted choices drawn for every new item object (RunInitializer; the parser is ItemInitializer.h).

#include <cstdint>
#include <string>

#include "math/Vector.h"
#include "mesh/MeshTemplate.h"
#include "properties/DynamicString.h"

class CItemObject;

class CItemTemplate : public CMeshTemplate {
 public:
  CItemTemplate() = default;
  CItemTemplate(int32_t slotIndex, const char* name, const char* filePath);
  // Lets both icon textures go.
  ~CItemTemplate() override;

  const char* GetClassName() const override { return "CItemTemplate"; }
  const char* GetObjectClassName() const override { return "CItemObject"; }
  CPropertyList* GetPropertyList() const override;
  // The mesh defaults, the item bit (8192), a random Item_inventory_priority (random stream 3 x 1000),
  // no icons, no initializer; Never_blend_automatically 1, Collision_Type 4, Is_tile 0.
  void SetDefaults() override;
  // The mesh template's, then the icons registered again.
  void UpdateProperties() override;
  // "Not initialised base-character template used" for an uninitialised template; a new item object.
  CBaseObject* CreateObject() override;
  // For the icon and the background icon: the old texture is unbound and unloaded to its disk cache,
  // the text registered as a texture of kind 7 (no text: texture 0), loaded, and bound once when the
  // id is valid.
  virtual void RegisterInventoryIcons();
  // Runs Item_initializer for the item (its forced initializer, "OnItemInit" per choice) and stores
  // the result as the item's display name; answers it (null when empty).
  const char* RunInitializer(CItemObject* item);

  int32_t GetIconTexture() const { return iconTexture_; }
  int32_t GetBackgroundIconTexture() const { return backgroundIconTexture_; }

  // ---- the properties, in the order of the property list
  int32_t Uses_left_hand = 0;
  Vector OnGoToHandOffset{0.0f, 0.0f, 0.0f, 1.0f};
  CDynamicString Item_inventory_icon;
  CDynamicString Item_background_inventory_icon;
  float Item_inventory_priority = 0.0f;
  int32_t Item_groupable = 0;
  int32_t Cannot_be_dropped = 0;
  int32_t Virtual_item = 0;
  CDynamicString Item_initializer;

 protected:
  // Creates the object of the kind after the mesh kinds' check.
  template <typename TObject>
  CBaseObject* CreateItemObject();

 private:
  // Unbinds and unloads the texture of a valid id.
  static void ReleaseIcon(int32_t id);
  static int32_t RegisterIcon(int32_t oldId, const char* text);

  int32_t iconTexture_ = -1;
  int32_t backgroundIconTexture_ = -1;
};

class CWeaponTemplate : public CItemTemplate {
 public:
  CWeaponTemplate() = default;
  CWeaponTemplate(int32_t slotIndex, const char* name, const char* filePath)
      : CItemTemplate(slotIndex, name, filePath) {}
  ~CWeaponTemplate() override = default;

  const char* GetClassName() const override { return "CWeaponTemplate"; }
  const char* GetObjectClassName() const override { return "CWeaponObject"; }
  CPropertyList* GetPropertyList() const override;
  // The item defaults, the weapon bit (524288) and the weapon's own defaults.
  void SetDefaults() override;
  CBaseObject* CreateObject() override;
  bool UsesAmmo() const { return Ammo_types[0] != '\0'; }
  // Whether the module template supplies one of the weapon's ammunition letters.
  bool Accepts(const char* moduleAmmoType) const;

  // ---- the properties, in the order of the property list
  uint32_t Weapon_type = 0;
  uint32_t Category = 0;
  char Ammo_types[10] = {};
  float Accuracy = 0.0f;
  float Minimal_accuracy = 0.0f;
  float Blind_shooting_tangent = 0.005f;
  float Time_to_use = 0.0f;
  float Time_to_aim = 0.0f;
  float Time_to_aim_increase_per_distance_unit = 0.0f;
  float Max_time_to_aim = 0.0f;
  float Manual_time_to_aim = 0.0f;
  float Manual_time_to_aim_increase_per_distance_unit = 0.0f;
  float Manual_max_time_to_aim = 0.0f;
  float Manual_aim_decrease_time = 0.0f;
  float Range = 0.0f;
  float Critical_hit_range = 0.0f;
  float Special_attack_damage_modifier = 0.0f;
  int32_t Series = 0;
  int32_t Number_of_attacks = 1;
  int32_t Destroy_after_use = 0;
  int32_t Allow_shooting_without_target = 1;
  int32_t Damages_attacker = 1;
  int32_t Damage_decreases_with_distance = 0;
  float Min_damage_perc = 0.0f;
  float Distance_perc_for_max_damage = 0.0f;
  float Distance_perc_for_min_damage = 100.0f;
  float Damage_multiplier = 1.0f;
  // The weapon's own member: the text's two lines of this name both reach the mesh template's.
  float Impulse_multiplier = 1.0f;
  int32_t Allows_manual_reloading = 1;
  int32_t Autorepeat = 0;
  float Idle_targeting_time = 2.0f;
  float Autotargeting_angle = 60.0f;
  float Autotargeting_angle_at_zero = 90.0f;
  float Time_to_shake = 0.0f;
  float Time_to_max_shake = 0.0f;
  float Min_shake = 0.0f;
  float Max_shake = 50.0f;
  float NA_Range = 0.0f;
  float NA_Time_to_aim = 0.0f;
  float NA_Time_to_aim_increase_per_distance_unit = 0.0f;
  float NA_Max_time_to_aim = 0.0f;
  float NA_Damage = 0.0f;
  float NA_Accuracy = 0.0f;
  float NA_Minimal_accuracy = 0.0f;
  float NA_Accuracy_decrease_per_distance_unit = 0.0f;
  char Attack_type[10] = {'A'};
  float Damage = 0.0f;
  float Splash_radius = 0.0f;
  int32_t Detonation_trigger = 0;
  float Attack_noise_range = 0.0f;
  float Explosion_noise_range = 0.0f;
  float ImpulseForce = 0.0f;
  int32_t Ammo_trajectory = 0;
  float Bullet_parameter_A = 1.0f;
  float Bullet_movement_speed = 50.0f;
  CDynamicString Effect_params;
  float Weapon_y_rotation = 0.0f;
};

class CWeaponModuleTemplate : public CItemTemplate {
 public:
  CWeaponModuleTemplate() = default;
  CWeaponModuleTemplate(int32_t slotIndex, const char* name, const char* filePath)
      : CItemTemplate(slotIndex, name, filePath) {}
  ~CWeaponModuleTemplate() override = default;

  const char* GetClassName() const override { return "CWeaponModuleTemplate"; }
  const char* GetObjectClassName() const override { return "CWeaponModuleObject"; }
  CPropertyList* GetPropertyList() const override;
  // The item defaults, the module bit (4194304) and the module's own defaults.
  void SetDefaults() override;
  CBaseObject* CreateObject() override;

  // ---- the properties, in the order of the property list
  char Ammo_type[10] = {};
  int32_t Size = 0;
  int32_t Infinite_number = 0;
  char Attack_type[10] = {'A'};
  float Accuracy_decrease_per_distance_unit = 0.0f;
  float Damage = 0.0f;
  float Splash_radius = 0.0f;
  int32_t Detonation_trigger = 0;
  float Attack_noise_range = 0.0f;
  float Explosion_noise_range = 0.0f;
  float ImpulseForce = 1000.0f;
  int32_t Ammo_trajectory = 0;
  float Bullet_movement_speed = 50.0f;
  float Bullet_parameter_A = 1.0f;
  float Bullet_length = 10.0f;
  CDynamicString Effect_params;
};

// Registers the three template kinds and the property lists of the templates and their objects.
void RegisterItemKinds();
