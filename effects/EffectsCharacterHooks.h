#pragma once
// What the effects ask of characters, weapons and their templates, which live in the character layer
// above: a character's current combat effect, its animation times and carried items, the effect and
// combat values of weapon and ammunition templates, the weapon's ammunition and damage, and the player's
// targetter (its accuracy, its line of sight and its aiming). The character layer installs the hooks at
// start-up; without them (the effects alone, in tools and tests of the lower layers) no object counts as a
// character and no template carries weapon effects. Main thread only.

#include <cstdint>

#include "core/time/GameTime.h"

class CBaseObject;
class CLuaElement;
class Matrix;
class CBaseTemplate;
class CCombatEffect;
class CVector3;
class CWeaponObject;
struct LOSData;

// The effect values of a weapon or ammunition template.
struct CWeaponEffectValues {
  const char* effectParams = nullptr;  // "Effect_params"
  int32_t trajectory = 0;              // "Ammo_trajectory"
  float speed = 0.0f;                  // "Bullet_movement_speed"
  float parameterA = 0.0f;             // "Bullet_parameter_A"
  int32_t allowShootingWithoutTarget = 1;
  int32_t destroyAfterUse = 0;
  // The combat values (0 or empty where the template kind has none).
  float range = 0.0f;              // "Range"
  int32_t weaponType = 0;          // "Weapon_type"
  int32_t category = 0;            // "Category"
  int32_t series = 0;              // "Series"
  float impulseForce = 0.0f;       // "ImpulseForce"
  float impulseMultiplier = 1.0f;  // "Impulse_multiplier"
  float attackNoiseRange = 0.0f;   // "Attack_noise_range"
  int32_t detonationTrigger = 0;   // "Detonation_trigger"
  const char* attackType = "";     // "Attack_type"
  float bulletLength = 0.0f;       // "Bullet_length"
  bool weaponTemplate = false;     // a weapon's template (not an ammunition's)
};

class CEffectsCharacterHooks {
 public:
  virtual ~CEffectsCharacterHooks() = default;
  // The character's current combat effect, or null (also for an object that is no character).
  virtual CCombatEffect* GetCurrentCombatEffect(CBaseObject* object) = 0;
  // The character's pointer is cleared when it names the effect.
  virtual void ForgetCombatEffect(CBaseObject* object, CCombatEffect* effect) = 0;
  // The length in seconds of the character's animation of that type; 0 for no character.
  virtual float GetAnimationTimeByUniid(CBaseObject* object, int32_t type) = 0;
  // The character's carried items are spawned as at its death.
  virtual void SpawnCarriedItems(CBaseObject* character) = 0;
  // The template's effect values; false when it is no weapon or ammunition template.
  virtual bool GetWeaponEffectValues(const CBaseTemplate* tmpl, CWeaponEffectValues& out) = 0;

  // ---- the weapon object (false, null or 0 for an object that is no weapon)
  virtual CWeaponObject* AsWeapon(CBaseObject* object) = 0;
  virtual CBaseObject* WeaponAsObject(CWeaponObject* weapon) = 0;
  virtual bool WeaponHasAmmo(CBaseObject* weapon, bool autoReload) = 0;
  virtual bool WeaponUsesAmmo(CBaseObject* weapon) = 0;
  // The ammunition object loaded in the weapon, or null.
  virtual CBaseObject* GetLoadedAmmunition(CBaseObject* weapon) = 0;
  // The damage of a plain hit and the ammunition's effect value.
  virtual float GetWeaponDamage(CBaseObject* weapon) = 0;
  virtual float GetAmmoEffectValue(CBaseObject* weapon) = 0;
  virtual void MarkShot(CBaseObject* weapon) = 0;
  virtual void ConsumeAmmo(CBaseObject* weapon, int32_t count, CBaseObject* shooter) = 0;
  // The character template's "Damage_modifier"; 0 for other attackers.
  virtual float GetDamageModifier(CBaseObject* attacker) = 0;

  // ---- the player's targetter
  virtual float GetTargetterAccuracy() = 0;
  virtual void RestartAiming() = 0;
  // The targetter's line of sight and target point; false when the line of sight has no target.
  virtual bool GetTargetterHit(LOSData& lineOfSight, CVector3& targetPoint) = 0;
  // The player character was hit by its own attack's resolution (its weapon may reload).
  virtual void OnPlayerHit(CBaseObject* player) = 0;

  // ---- the game camera and the blade (nothing happens, or false, without the character layer)
  // The game control's camera quake and back shock.
  virtual void StartQuakeEffect(CGameTime start, float duration, float amplitudeX, float amplitudeY,
                                float frequencyX, float frequencyY) {}
  virtual void StartBackShockEffect(CGameTime start, float duration, float strength, float peak) {}
  // The world matrices of the in-hand weapon's tip (marker 4) and head (marker 5) of a character; false
  // for an object that is no character.
  virtual bool GetWeaponBladeMatrices(CBaseObject* character, Matrix& tip, Matrix& head) { return false; }
};

// The current user-interface screen as a script element (the game fills the query in; without it there
// is no screen).
using TEffectsScreenQuery = CLuaElement* (*)();
void SetEffectsScreenQuery(TEffectsScreenQuery query);
CLuaElement* GetEffectsCurrentScreen();

// The installed hooks, or null; install null before destroying them.
CEffectsCharacterHooks* GetEffectsCharacterHooks();
void SetEffectsCharacterHooks(CEffectsCharacterHooks* hooks);
