// The effects' way to characters and weapon templates: a character's current combat effect, its
// animation times and carried items, and the effect values of weapon and ammunition templates.

#include "character/CarriedItems.h"
#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ItemTemplate.h"
#include "effects/EffectsCharacterHooks.h"

namespace {

CBaseCharacterObject* AsCharacter(CBaseObject* object) {
  return object && object->IsCharacter() ? dynamic_cast<CBaseCharacterObject*>(object) : nullptr;
}

class CCharacterEffectsHooks final : public CEffectsCharacterHooks {
 public:
  CCombatEffect* GetCurrentCombatEffect(CBaseObject* object) override {
    CBaseCharacterObject* character = AsCharacter(object);
    return character ? character->GetCurrentCombatEffect() : nullptr;
  }
  void ForgetCombatEffect(CBaseObject* object, CCombatEffect* effect) override {
    CBaseCharacterObject* character = AsCharacter(object);
    if (character && character->GetCurrentCombatEffect() == effect)
      character->SetCurrentCombatEffect(nullptr);
  }
  float GetAnimationTimeByUniid(CBaseObject* object, int32_t type) override {
    CBaseCharacterObject* character = AsCharacter(object);
    return character ? character->GetAnimationTimeByUniid(type) : 0.0f;
  }
  void SpawnCarriedItems(CBaseObject* object) override {
    CBaseCharacterObject* character = AsCharacter(object);
    const CBaseCharacterTemplate* tmpl = character ? character->GetCharacterTemplate() : nullptr;
    if (tmpl) ParseCarriedItems(character, tmpl->Carried_items.Get(), 'd', nullptr);
  }
  bool GetWeaponEffectValues(const CBaseTemplate* tmpl, CWeaponEffectValues& out) override {
    if (const auto* weapon = dynamic_cast<const CWeaponTemplate*>(tmpl)) {
      out.effectParams = weapon->Effect_params.Get();
      out.trajectory = weapon->Ammo_trajectory;
      out.speed = weapon->Bullet_movement_speed;
      out.parameterA = weapon->Bullet_parameter_A;
      out.allowShootingWithoutTarget = weapon->Allow_shooting_without_target;
      out.destroyAfterUse = weapon->Destroy_after_use;
      return true;
    }
    if (const auto* module = dynamic_cast<const CWeaponModuleTemplate*>(tmpl)) {
      out.effectParams = module->Effect_params.Get();
      out.trajectory = module->Ammo_trajectory;
      out.speed = module->Bullet_movement_speed;
      out.parameterA = module->Bullet_parameter_A;
      return true;
    }
    return false;
  }
};

}  // namespace

void InstallCharacterEffectsHooks() {
  static CCharacterEffectsHooks hooks;
  SetEffectsCharacterHooks(&hooks);
}
