#pragma once
// What the effects ask of characters, weapons and their templates, which live in the character layer
// above: a character's current combat effect, its animation times and carried items, and the effect
// values of weapon and ammunition templates. The character layer installs the hooks at start-up;
// without them (the effects alone, in tools and tests of the lower layers) no object counts as a
// character and no template carries weapon effects. Main thread only.

#include <cstdint>

class CBaseObject;
class CBaseTemplate;
class CCombatEffect;

// The effect values of a weapon or ammunition template.
struct CWeaponEffectValues {
  const char* effectParams = nullptr;  // "Effect_params"
  int32_t trajectory = 0;              // "Ammo_trajectory"
  float speed = 0.0f;                  // "Bullet_movement_speed"
  float parameterA = 0.0f;             // "Bullet_parameter_A"
  int32_t allowShootingWithoutTarget = 1;
  int32_t destroyAfterUse = 0;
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
};

// The installed hooks, or null; install null before destroying them.
CEffectsCharacterHooks* GetEffectsCharacterHooks();
void SetEffectsCharacterHooks(CEffectsCharacterHooks* hooks);
