// The item, weapon and weapon-module templates: defaults, icons, object creation and the initializer.

#include "character/ItemTemplate.h"

#include <cstdio>
#include <cstring>

#include "character/ItemInitializer.h"
#include "character/ItemObject.h"
#include "math/Random.h"
#include "properties/PropertyRegistry.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "script/ScriptEvents.h"

namespace {

// The texture kind of inventory icons.
constexpr int32_t kIconTextureKind = 7;

// With 10 textures, ids 0 to 9 pass while -1 and 10 fail. A missing texture manager fails every
// id, so releasing an icon after the manager is gone does nothing.
bool IsValidTexture(int32_t id) {
  return gTextureManager && id >= 0 && id < gTextureManager->GetTextureCount();
}

}  // namespace

// ---- CItemTemplate -----------------------------------------------------------------------------------

CItemTemplate::CItemTemplate(int32_t slotIndex, const char* name, const char* filePath)
    : CMeshTemplate(slotIndex, name, filePath) {}

// Gives back the one bind RegisterIcon took for each icon.
CItemTemplate::~CItemTemplate() {
  ReleaseIcon(iconTexture_);
  ReleaseIcon(backgroundIconTexture_);
}

CPropertyList* CItemTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CItemTemplate);
}

// The base runs first: the type bit is added to what it set, and the mesh values further down
// replace its defaults.
void CItemTemplate::SetDefaults() {
  CMeshTemplate::SetDefaults();
  Type |= TYPE_ITEM;
  Uses_left_hand = 0;
  OnGoToHandOffset = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  Item_inventory_icon.Set(nullptr);
  Item_background_inventory_icon.Set(nullptr);
  Item_initializer.Set(nullptr);
  // Each template starts with a random priority, so templates that set none still tend to differ
  // in order: a draw of 0.25 gives 250. The draw uses stream 3, apart from the initializer's
  // stream 4.
  Item_inventory_priority = RandomFloat(3) * 1000.0f;
  Item_groupable = 0;
  Cannot_be_dropped = 0;
  Virtual_item = 0;
  // -1 marks an icon not yet registered; ReleaseIcon skips it, so the first registration has
  // nothing to give back.
  iconTexture_ = -1;
  backgroundIconTexture_ = -1;
  Never_blend_automatically = 1;
  Collision_Type = 4;
  Is_tile = 0;
}

// The base goes first, then the icons are registered again, because their texts may have changed
// along with the other properties.
void CItemTemplate::UpdateProperties() {
  CMeshTemplate::UpdateProperties();
  RegisterInventoryIcons();
}

void CItemTemplate::ReleaseIcon(int32_t id) {
  if (!IsValidTexture(id)) return;
  if (CTexture* texture = gTextureManager->GetTexture(id)) texture->Unbind();
  // The id is checked and looked up again after the unbind, so nothing here depends on the texture
  // pointer from before it.
  if (!IsValidTexture(id)) return;
  if (CTexture* texture = gTextureManager->GetTexture(id)) texture->UnloadToDisk();
}

// Releases the old icon before binding the new one, so repeated calls leave one bind and not a
// growing number. This matters because SetTemplate comes through here for every item created.
// Returns -1 without a texture manager.
int32_t CItemTemplate::RegisterIcon(int32_t oldId, const char* text) {
  ReleaseIcon(oldId);
  if (!gTextureManager) return -1;
  // No text means texture 0, which is then loaded and bound like any other icon.
  int32_t id = text && *text ? gTextureManager->RegisterTexture(text, kIconTextureKind) : 0;
  // LoadTexture may answer with another id, so its result is what gets bound, stored and later
  // released.
  id = gTextureManager->LoadTexture(id, 0);
  if (IsValidTexture(id)) {
    // One bind holds the icon in memory while the template lives.
    if (CTexture* texture = gTextureManager->GetTexture(id)) texture->Bind();
  }
  return id;
}

// The new ids must be stored back, since the next call releases whatever they name.
void CItemTemplate::RegisterInventoryIcons() {
  iconTexture_ = RegisterIcon(iconTexture_, Item_inventory_icon.Get());
  backgroundIconTexture_ = RegisterIcon(backgroundIconTexture_, Item_background_inventory_icon.Get());
}

// The shared path of the three CreateObject overrides, which differ only in the object type. Null
// when the template is refused; otherwise the caller gets a new object already bound to this
// template.
template <typename TObject>
CBaseObject* CItemTemplate::CreateItemObject() {
  if (!PrepareObjectCreation("Not initialised base-character template used")) return nullptr;
  auto* object = new TObject();
  object->SetTemplate(this);
  return object;
}

CBaseObject* CItemTemplate::CreateObject() {
  return CreateItemObject<CItemObject>();
}

// Builds the item's display name and returns the item's own string, which the caller must not free
// or keep past the next change of that name. Null when the item is null or the result is empty.
const char* CItemTemplate::RunInitializer(CItemObject* item) {
  if (!item) return nullptr;
  CItemInitializerHooks hooks;
  hooks.objectExists = [](const char* name) {
    return gObjectManager && gObjectManager->FindObjectByName(name) != nullptr;
  };
  hooks.draw = [] { return RandomFloat(4); };
  // Raised from inside RunItemInitializer, before the name is stored below, so a script handling
  // the event still finds the item's previous display name.
  hooks.chosen = [item] { RaiseObjectEvent<SCRIPT_EVENT_ON_ITEM_INIT>(item); };
  const std::string result =
      RunItemInitializer(Item_initializer.Get(), item->Forced_initializer.Get(), item->Name, hooks);
  item->displayName.Set(result.empty() ? nullptr : result.c_str());
  return item->displayName.Get();
}

// ---- CWeaponTemplate ---------------------------------------------------------------------------------

CPropertyList* CWeaponTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CWeaponTemplate);
}

// Builds on the item defaults, so a weapon carries both TYPE_ITEM and TYPE_WEAPON, and
// GetItemTemplate accepts it too.
void CWeaponTemplate::SetDefaults() {
  CItemTemplate::SetDefaults();
  Type |= TYPE_WEAPON;
  Weapon_type = 0;
  Category = 0;
  std::memset(Ammo_types, 0, sizeof Ammo_types);
  Accuracy = Minimal_accuracy = 0.0f;
  Blind_shooting_tangent = 0.005f;
  Time_to_use = Time_to_aim = Time_to_aim_increase_per_distance_unit = Max_time_to_aim = 0.0f;
  Manual_time_to_aim = Manual_time_to_aim_increase_per_distance_unit = Manual_max_time_to_aim = 0.0f;
  Manual_aim_decrease_time = 0.0f;
  Range = Critical_hit_range = Special_attack_damage_modifier = 0.0f;
  Series = 0;
  Number_of_attacks = 1;
  Destroy_after_use = 0;
  Allow_shooting_without_target = 1;
  Damages_attacker = 1;
  Damage_decreases_with_distance = 0;
  Min_damage_perc = Distance_perc_for_max_damage = 0.0f;
  Distance_perc_for_min_damage = 100.0f;
  Damage_multiplier = Impulse_multiplier = 1.0f;
  Allows_manual_reloading = 1;
  Autorepeat = 0;
  Idle_targeting_time = 2.0f;
  Autotargeting_angle = 60.0f;
  Autotargeting_angle_at_zero = 90.0f;
  Time_to_shake = Time_to_max_shake = Min_shake = 0.0f;
  Max_shake = 50.0f;
  NA_Range = NA_Time_to_aim = NA_Time_to_aim_increase_per_distance_unit = NA_Max_time_to_aim = 0.0f;
  NA_Damage = NA_Accuracy = NA_Minimal_accuracy = NA_Accuracy_decrease_per_distance_unit = 0.0f;
  // The bounded print keeps the array terminated whatever its size.
  std::snprintf(Attack_type, sizeof Attack_type, "%s", "A");
  Damage = Splash_radius = 0.0f;
  Detonation_trigger = Ammo_trajectory = 0;
  Attack_noise_range = Explosion_noise_range = ImpulseForce = 0.0f;
  Bullet_parameter_A = 1.0f;
  Bullet_movement_speed = 50.0f;
  Effect_params.Set(nullptr);
  Weapon_y_rotation = 0.0f;
}

CBaseObject* CWeaponTemplate::CreateObject() {
  return CreateItemObject<CWeaponObject>();
}

// One common letter is enough: a weapon with "AB" takes a magazine with "BC" because of the B, but
// not one with "CD". Case counts, and a null or empty type is refused.
bool CWeaponTemplate::Accepts(const char* moduleAmmoType) const {
  if (!moduleAmmoType) return false;
  // Stops at the end of the array, so a text that fills it without a closing zero is still read
  // within bounds, and the zero padding is never compared.
  const size_t own = strnlen(Ammo_types, sizeof Ammo_types);
  for (const char* c = moduleAmmoType; *c; ++c)
    if (std::memchr(Ammo_types, *c, own)) return true;
  return false;
}

// ---- CWeaponModuleTemplate ---------------------------------------------------------------------------

CPropertyList* CWeaponModuleTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CWeaponModuleTemplate);
}

// Several fields share their names with the weapon's but are separate, so a default changed in one
// place does not change the other.
void CWeaponModuleTemplate::SetDefaults() {
  CItemTemplate::SetDefaults();
  Type |= TYPE_WEAPON_MODULE;
  std::memset(Ammo_type, 0, sizeof Ammo_type);
  std::snprintf(Attack_type, sizeof Attack_type, "%s", "A");
  Size = Infinite_number = 0;
  Accuracy_decrease_per_distance_unit = Damage = Splash_radius = 0.0f;
  Detonation_trigger = Ammo_trajectory = 0;
  Attack_noise_range = Explosion_noise_range = 0.0f;
  ImpulseForce = 1000.0f;
  Bullet_movement_speed = 50.0f;
  Bullet_parameter_A = 1.0f;
  Bullet_length = 10.0f;
  Effect_params.Set(nullptr);
}

// Goes through the shared path, so a magazine also registers its template's icons when it is
// created.
CBaseObject* CWeaponModuleTemplate::CreateObject() {
  return CreateItemObject<CWeaponModuleObject>();
}
