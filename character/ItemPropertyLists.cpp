// The property lists of the item family: CItemTemplate (after the mesh template's), CWeaponTemplate and
// CWeaponModuleTemplate (after the item template's), CItemObject (after the mesh object's) and the
// weapon and magazine objects (the item object's, nothing of their own); and the three template kinds.

#include <memory>

#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/TemplateManager.h"

namespace {

// Describes the fields of the item family to the property system and ties each template type to
// the function that builds it. RegisterItemKinds files every list builder under a list id, and the
// GetPropertyList overrides fetch the list by the same id, so the two must agree. The builders
// only describe fields; start values come from the SetDefaults methods of the templates. Weapon
// and magazine objects have ids of their own even though their builder adds nothing.
void BuildItemTemplateList(CPropertyList& list) {
  using T = CItemTemplate;
  CPropertyListBuilder b(list);
  b.Group("Item_statistics");
  PROPERTY_BOOL(b, T, Uses_left_hand);
  PROPERTY_VECTOR(b, T, OnGoToHandOffset);
  PROPERTY_DYNAMIC_STRING(b, T, Item_inventory_icon, 0);
  PROPERTY_DYNAMIC_STRING(b, T, Item_background_inventory_icon, 0);
  PROPERTY_FLOAT(b, T, Item_inventory_priority);
  PROPERTY_BOOL(b, T, Item_groupable);
  PROPERTY_BOOL(b, T, Cannot_be_dropped);
  PROPERTY_BOOL(b, T, Virtual_item);
  PROPERTY_DYNAMIC_STRING(b, T, Item_initializer, 0);
}

// Each field listed here gets its start value in CWeaponTemplate::SetDefaults. A field added to
// the list needs one there too, or a template that never names it would hold whatever the memory
// held.
void BuildWeaponTemplateList(CPropertyList& list) {
  using T = CWeaponTemplate;
  CPropertyListBuilder b(list);
  b.Group("Weapon_statistics");
  PROPERTY_UNSIGNED(b, T, Weapon_type, 0);
  PROPERTY_UNSIGNED(b, T, Category, 0);
  // A set of single letters in a fixed array, not a list of words: CWeaponTemplate::Accepts
  // compares it character by character.
  PROPERTY_FIXED_STRING(b, T, Ammo_types);
  PROPERTY_FLOAT(b, T, Accuracy);
  PROPERTY_FLOAT(b, T, Minimal_accuracy);
  PROPERTY_FLOAT(b, T, Blind_shooting_tangent);
  PROPERTY_FLOAT(b, T, Time_to_use);
  PROPERTY_FLOAT(b, T, Time_to_aim);
  PROPERTY_FLOAT(b, T, Time_to_aim_increase_per_distance_unit);
  PROPERTY_FLOAT(b, T, Max_time_to_aim);
  PROPERTY_FLOAT(b, T, Manual_time_to_aim);
  PROPERTY_FLOAT(b, T, Manual_time_to_aim_increase_per_distance_unit);
  PROPERTY_FLOAT(b, T, Manual_max_time_to_aim);
  PROPERTY_FLOAT(b, T, Manual_aim_decrease_time);
  PROPERTY_FLOAT(b, T, Range);
  PROPERTY_FLOAT(b, T, Critical_hit_range);
  PROPERTY_FLOAT(b, T, Special_attack_damage_modifier);
  PROPERTY_INT(b, T, Series);
  PROPERTY_INT(b, T, Number_of_attacks);
  PROPERTY_BOOL(b, T, Destroy_after_use);
  PROPERTY_BOOL(b, T, Allow_shooting_without_target);
  PROPERTY_BOOL(b, T, Damages_attacker);
  PROPERTY_BOOL(b, T, Damage_decreases_with_distance);
  PROPERTY_FLOAT(b, T, Min_damage_perc);
  PROPERTY_FLOAT(b, T, Distance_perc_for_max_damage);
  PROPERTY_FLOAT(b, T, Distance_perc_for_min_damage);
  PROPERTY_FLOAT(b, T, Damage_multiplier);
  PROPERTY_FLOAT(b, T, Impulse_multiplier);
  PROPERTY_BOOL(b, T, Allows_manual_reloading);
  PROPERTY_BOOL(b, T, Autorepeat);
  PROPERTY_FLOAT(b, T, Idle_targeting_time);
  PROPERTY_FLOAT(b, T, Autotargeting_angle);
  PROPERTY_FLOAT(b, T, Autotargeting_angle_at_zero);
  PROPERTY_FLOAT(b, T, Time_to_shake);
  PROPERTY_FLOAT(b, T, Time_to_max_shake);
  PROPERTY_FLOAT(b, T, Min_shake);
  PROPERTY_FLOAT(b, T, Max_shake);
  // The NA_ fields are stored apart from their namesakes, so setting Range leaves NA_Range as it
  // was. Six of the eight have a namesake under Weapon_statistics and NA_Damage has one under
  // Weapon_ammo; Accuracy_decrease_per_distance_unit without the prefix is found only in the
  // magazine's list.
  b.Group("Weapon_noammo");
  PROPERTY_FLOAT(b, T, NA_Range);
  PROPERTY_FLOAT(b, T, NA_Time_to_aim);
  PROPERTY_FLOAT(b, T, NA_Time_to_aim_increase_per_distance_unit);
  PROPERTY_FLOAT(b, T, NA_Max_time_to_aim);
  PROPERTY_FLOAT(b, T, NA_Damage);
  PROPERTY_FLOAT(b, T, NA_Accuracy);
  PROPERTY_FLOAT(b, T, NA_Minimal_accuracy);
  PROPERTY_FLOAT(b, T, NA_Accuracy_decrease_per_distance_unit);
  // The names from here to Effect_params are found in the magazine's list as well, but each
  // template has its own storage and its own defaults: ImpulseForce starts at 0 for a weapon and
  // at 1000 for a magazine.
  b.Group("Weapon_ammo");
  PROPERTY_FIXED_STRING(b, T, Attack_type);
  PROPERTY_FLOAT(b, T, Damage);
  PROPERTY_FLOAT(b, T, Splash_radius);
  // The magazine's list uses the same value table, so a stored number stands for the same choice
  // in both; changing the table affects both kinds.
  PROPERTY_ENUM(b, T, Detonation_trigger, gDetonationTriggerValues);
  PROPERTY_FLOAT(b, T, Attack_noise_range);
  PROPERTY_FLOAT(b, T, Explosion_noise_range);
  b.Group("Weapon_combat_effects");
  PROPERTY_FLOAT(b, T, ImpulseForce);
  PROPERTY_ENUM(b, T, Ammo_trajectory, gAmmoTrajectoryValues);
  PROPERTY_FLOAT(b, T, Bullet_parameter_A);
  PROPERTY_FLOAT(b, T, Bullet_movement_speed);
  PROPERTY_DYNAMIC_STRING(b, T, Effect_params, 0);
  PROPERTY_FLOAT(b, T, Weapon_y_rotation);
}

// Start values for these fields are set in CWeaponModuleTemplate::SetDefaults, which has to be
// kept in step with this list.
void BuildWeaponModuleTemplateList(CPropertyList& list) {
  using T = CWeaponModuleTemplate;
  CPropertyListBuilder b(list);
  b.Group("Weapon_module_template_properties");
  // The letters this magazine supplies. One letter shared with the weapon's Ammo_types is enough
  // for a match.
  PROPERTY_FIXED_STRING(b, T, Ammo_type);
  // The number of rounds a magazine is filled to at game start; the default of 0 gives an empty
  // one, so a usable magazine has to set it.
  PROPERTY_INT(b, T, Size);
  PROPERTY_BOOL(b, T, Infinite_number);
  b.Group("Ammo_properties");
  PROPERTY_FIXED_STRING(b, T, Attack_type);
  PROPERTY_FLOAT(b, T, Accuracy_decrease_per_distance_unit);
  PROPERTY_FLOAT(b, T, Damage);
  PROPERTY_FLOAT(b, T, Splash_radius);
  PROPERTY_ENUM(b, T, Detonation_trigger, gDetonationTriggerValues);
  PROPERTY_FLOAT(b, T, Attack_noise_range);
  PROPERTY_FLOAT(b, T, Explosion_noise_range);
  b.Group("Ammo_combat_effects");
  PROPERTY_FLOAT(b, T, ImpulseForce);
  PROPERTY_ENUM(b, T, Ammo_trajectory, gAmmoTrajectoryValues);
  PROPERTY_FLOAT(b, T, Bullet_movement_speed);
  PROPERTY_FLOAT(b, T, Bullet_parameter_A);
  // Has no counterpart in the weapon's list.
  PROPERTY_FLOAT(b, T, Bullet_length);
  PROPERTY_DYNAMIC_STRING(b, T, Effect_params, 0);
}

// Only what is set for a single item is listed. The flags, the carried position and the display
// name are left out here and travel in the savegame chunks instead.
void BuildItemObjectList(CPropertyList& list) {
  using T = CItemObject;
  CPropertyListBuilder b(list);
  // Belongs to the item and not to its template, so two items of one template can be given
  // different choices; left empty, the entries are drawn.
  PROPERTY_DYNAMIC_STRING(b, T, Forced_initializer, 0);
  // The saved block's marker: listed, never written as text.
  PROPERTY_INT(b, T, s_itemobject_blk1_begin).SetFlags(CPropertyDesc::FLAG_NOT_WRITTEN);
}

// The weapon and the magazine add no reflected property of their own.
void BuildEmptyList(CPropertyList&) {}

}  // namespace

// Being virtual, this gives the list of the object's real class even when it is called through a
// base pointer.
CPropertyList* CItemObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CItemObject);
}

// Overridden although the weapon adds no property, so that the list is looked up under the
// weapon's own id and not under the item's.
CPropertyList* CWeaponObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CWeaponObject);
}

CPropertyList* CWeaponModuleObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CWeaponModuleObject);
}

// A new item kind needs both halves here: a list builder under its id, and a template builder
// under its type bits.
void RegisterItemKinds() {
  RegisterPropertyListBuilder(PL_CItemTemplate, BuildItemTemplateList);
  RegisterPropertyListBuilder(PL_CWeaponTemplate, BuildWeaponTemplateList);
  RegisterPropertyListBuilder(PL_CWeaponModuleTemplate, BuildWeaponModuleTemplateList);
  RegisterPropertyListBuilder(PL_CItemObject, BuildItemObjectList);
  RegisterPropertyListBuilder(PL_CWeaponObject, BuildEmptyList);
  RegisterPropertyListBuilder(PL_CWeaponModuleObject, BuildEmptyList);
  // The key is the whole combination of bits, not just the most special one. It has to match what
  // SetDefaults gathers in Type, where the item adds TYPE_ITEM and the weapon or magazine adds its
  // own bit on top.
  CTemplateManager::RegisterTemplateBuilder(TYPE_ITEM | TYPE_MESH, &CTemplateManager::Build<CItemTemplate>);
  CTemplateManager::RegisterTemplateBuilder(TYPE_WEAPON | TYPE_ITEM | TYPE_MESH,
                                            &CTemplateManager::Build<CWeaponTemplate>);
  CTemplateManager::RegisterTemplateBuilder(TYPE_WEAPON_MODULE | TYPE_ITEM | TYPE_MESH,
                                            &CTemplateManager::Build<CWeaponModuleTemplate>);
}
