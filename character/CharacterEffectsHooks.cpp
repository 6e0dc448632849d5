// The effects' way to characters, weapons and the targetter: a character's current combat effect, its
// animation times and carried items, the effect and combat values of weapon and ammunition templates,
// a weapon's ammunition and damage, and the player's targetter.

#include "character/CarriedItems.h"
#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/GameControl.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "effects/EffectsCharacterHooks.h"

namespace {

// Gives the effects code a way to characters, weapons and the targetter through plain object
// pointers. Each call narrows the object to the class it needs and passes the request on; with an
// object of another kind it does nothing or answers with null, false or 0. The hooks hold no
// state: what they read and change lives in the objects, their templates and gGameControl.
// InstallCharacterEffectsHooks has to run before the effects can reach any of this.
CBaseCharacterObject* AsCharacter(CBaseObject* object) {
  return object && object->IsCharacter() ? dynamic_cast<CBaseCharacterObject*>(object) : nullptr;
}

// A dynamic_cast of null gives null, so the callers below need just one test for both a missing
// object and one that is no weapon.
CWeaponObject* Weapon(CBaseObject* object) {
  return dynamic_cast<CWeaponObject*>(object);
}

class CCharacterEffectsHooks final : public CEffectsCharacterHooks {
 public:
  CCombatEffect* GetCurrentCombatEffect(CBaseObject* object) override {
    CBaseCharacterObject* character = AsCharacter(object);
    return character ? character->GetCurrentCombatEffect() : nullptr;
  }
  // Clears the character's effect only if it is still the given one. An effect that ends late must
  // not wipe out a newer one that has taken its place.
  void ForgetCombatEffect(CBaseObject* object, CCombatEffect* effect) override {
    CBaseCharacterObject* character = AsCharacter(object);
    if (character && character->GetCurrentCombatEffect() == effect)
      character->SetCurrentCombatEffect(nullptr);
  }
  // The 0 for an object that is no character can't be told from an animation with no length.
  float GetAnimationTimeByUniid(CBaseObject* object, int32_t type) override {
    CBaseCharacterObject* character = AsCharacter(object);
    return character ? character->GetAnimationTimeByUniid(type) : 0.0f;
  }
  void SpawnCarriedItems(CBaseObject* object) override {
    CBaseCharacterObject* character = AsCharacter(object);
    const CBaseCharacterTemplate* tmpl = character ? character->GetCharacterTemplate() : nullptr;
    // The list of items comes from the template, so a character without one gets nothing.
    if (tmpl) ParseCarriedItems(character, tmpl->Carried_items.Get(), 'd', nullptr);
  }
  // Fills the values from a weapon template or a weapon module template, and returns false with
  // the output untouched for any other, null included. Neither branch sets all the fields, so the
  // caller should pass in a structure that already holds its defaults.
  bool GetWeaponEffectValues(const CBaseTemplate* tmpl, CWeaponEffectValues& out) override {
    if (const auto* weapon = dynamic_cast<const CWeaponTemplate*>(tmpl)) {
      out.effectParams = weapon->Effect_params.Get();
      out.trajectory = weapon->Ammo_trajectory;
      out.speed = weapon->Bullet_movement_speed;
      out.parameterA = weapon->Bullet_parameter_A;
      out.allowShootingWithoutTarget = weapon->Allow_shooting_without_target;
      out.destroyAfterUse = weapon->Destroy_after_use;
      out.range = weapon->Range;
      out.weaponType = static_cast<int32_t>(weapon->Weapon_type);
      out.category = static_cast<int32_t>(weapon->Category);
      out.series = weapon->Series;
      out.impulseForce = weapon->ImpulseForce;
      out.impulseMultiplier = weapon->Impulse_multiplier;
      out.attackNoiseRange = weapon->Attack_noise_range;
      out.detonationTrigger = weapon->Detonation_trigger;
      out.attackType = weapon->Attack_type;
      // Set only in this branch; it is how a reader of the values tells a weapon from a module.
      out.weaponTemplate = true;
      return true;
    }
    // A module has no range, type, category, series, impulse multiplier or use flags to give, so
    // those fields keep what the caller put in. In exchange it sets the bullet length, which the
    // weapon branch leaves alone.
    if (const auto* module = dynamic_cast<const CWeaponModuleTemplate*>(tmpl)) {
      out.effectParams = module->Effect_params.Get();
      out.trajectory = module->Ammo_trajectory;
      out.speed = module->Bullet_movement_speed;
      out.parameterA = module->Bullet_parameter_A;
      out.impulseForce = module->ImpulseForce;
      out.attackNoiseRange = module->Attack_noise_range;
      out.detonationTrigger = module->Detonation_trigger;
      out.attackType = module->Attack_type;
      out.bulletLength = module->Bullet_length;
      return true;
    }
    return false;
  }

  CWeaponObject* AsWeapon(CBaseObject* object) override { return Weapon(object); }
  // The conversion to the base class needs the full definition of CWeaponObject, which code that
  // only has a forward declaration can't do itself.
  CBaseObject* WeaponAsObject(CWeaponObject* weapon) override { return weapon; }
  // False covers both an empty weapon and an object that is no weapon; UsesAmmo below answers in
  // the same way.
  bool WeaponHasAmmo(CBaseObject* object, bool autoReload) override {
    CWeaponObject* weapon = Weapon(object);
    return weapon && weapon->HasAmmo(autoReload);
  }
  bool WeaponUsesAmmo(CBaseObject* object) override {
    CWeaponObject* weapon = Weapon(object);
    return weapon && weapon->UsesAmmo();
  }
  CBaseObject* GetLoadedAmmunition(CBaseObject* object) override {
    CWeaponObject* weapon = Weapon(object);
    // Null can mean a weapon with nothing loaded as well as no weapon at all.
    return weapon ? weapon->CurrentAmmo : nullptr;
  }
  float GetWeaponDamage(CBaseObject* object) override {
    CWeaponObject* weapon = Weapon(object);
    return weapon ? weapon->GetDamage(false, false) : 0.0f;
  }
  float GetAmmoEffectValue(CBaseObject* object) override {
    CWeaponObject* weapon = Weapon(object);
    return weapon ? weapon->GetAmmoEffectValue() : 0.0f;
  }
  void MarkShot(CBaseObject* object) override {
    if (CWeaponObject* weapon = Weapon(object)) weapon->MarkShot(0.0f);
  }
  void ConsumeAmmo(CBaseObject* object, int32_t count, CBaseObject* shooter) override {
    if (CWeaponObject* weapon = Weapon(object)) weapon->ConsumeAmmo(count, shooter);
  }
  float GetDamageModifier(CBaseObject* attacker) override {
    CBaseCharacterObject* character = AsCharacter(attacker);
    const CBaseCharacterTemplate* tmpl = character ? character->GetCharacterTemplate() : nullptr;
    // An attacker that is no character, or has no template, gives 0 and not 1, which matters to a
    // caller that multiplies by it.
    return tmpl ? tmpl->Damage_modifier : 0.0f;
  }
  float GetTargetterAccuracy() override {
    return gGameControl ? gGameControl->Targetter.CurrentAccuracy : 0.0f;
  }
  void RestartAiming() override {
    if (gGameControl) gGameControl->Targetter.RestartAiming();
  }
  // Succeeds only while the targetter's line of sight holds a target. Otherwise both outputs keep
  // their old values, so the caller has to check the result before using them. On success they are
  // copies and don't follow later aiming.
  bool GetTargetterHit(LOSData& lineOfSight, CVector3& targetPoint) override {
    if (!gGameControl || !gGameControl->Targetter.LineOfSight.Target) return false;
    lineOfSight = gGameControl->Targetter.LineOfSight;
    targetPoint = gGameControl->Targetter.TargetPoint;
    return true;
  }
  void OnPlayerHit(CBaseObject* /*player*/) override {
    // The reload on a hit comes with the hand actions' reload.
  }
  void StartQuakeEffect(CGameTime start, float duration, float amplitudeX, float amplitudeY, float frequencyX,
                        float frequencyY) override {
    // Without a game control there is nothing to show the effect on, and the request is dropped;
    // the back shock below does the same.
    if (gGameControl)
      gGameControl->StartQuakeEffect(start, duration, amplitudeX, amplitudeY, frequencyX, frequencyY);
  }
  void StartBackShockEffect(CGameTime start, float duration, float strength, float peak) override {
    if (gGameControl) gGameControl->StartBackShockEffect(start, duration, strength, peak);
  }
  // Any character counts as a success here, whether or not it holds a weapon. On false neither
  // matrix has been written.
  bool GetWeaponBladeMatrices(CBaseObject* object, Matrix& tip, Matrix& head) override {
    CBaseCharacterObject* character = AsCharacter(object);
    if (!character) return false;
    character->GetWeaponTipMatrix(tip);
    character->GetWeaponHeadMatrix(head);
    return true;
  }
};

}  // namespace

void InstallCharacterEffectsHooks() {
  // A static local is built on the first call and lasts until the program ends, so the registered
  // pointer stays valid. A repeated call registers the same object again.
  static CCharacterEffectsHooks hooks;
  SetEffectsCharacterHooks(&hooks);
}
