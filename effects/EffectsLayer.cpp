/*
 * Connects the effects with the scene and with the character layer. RegisterEffectsLayer hands the
 * scene one hooks object, whose methods largely forward to the effect functions, while weapon
 * questions go on to the character hooks stored here. Those hooks and the screen query are global
 * pointers that start as null, so their users have to allow for null.
 */
#include "effects/EffectsLayer.h"

#include "effects/CombatEffect.h"
#include "effects/EffectDescription.h"
#include "effects/EffectsCharacterHooks.h"
#include "effects/RandomHitMarks.h"
#include "effects/SfxElement.h"
#include "effects/billboards/BillboardObjects.h"
#include "effects/particles/ParticleSystemTemplate.h"
#include "effects/vis/VisEffectLibrary.h"
#include "scene/SceneEffectsHooks.h"

namespace {

// Not owned: setting another pointer deletes nothing, so whoever installs the hooks must keep them
// alive while they are set.
CEffectsCharacterHooks* gCharacterHooks = nullptr;
TEffectsScreenQuery gScreenQuery = nullptr;

class CEffectsSceneHooks final : public CSceneEffectsHooks {
 public:
  void StartSpecialEffect(CBaseObject* owner, const char* description, float number, const CHitRecord* hit,
                          bool useCurrentHit, const Matrix* matrix) override {
    // Without a hit of its own the effect takes the hit being told to a target, when asked to (whether
    // or not that hit found anything).
    CHitRecord current;
    // Looked up only without a hit, so a hit passed in wins and matrix is then ignored.
    const CCombatEffect* resolving = hit ? nullptr : GetResolvingCombatEffect();
    if (resolving && (useCurrentHit || matrix)) {
      // Copied so that a replaced matrix does not alter the resolving effect's own hit. current is
      // declared outside this block because hit points to it until StartOnObject has returned.
      current = resolving->hit;
      // matrix cannot be null here, as the test above requires it when useCurrentHit is false.
      // With both given, the hit keeps its own matrix.
      if (!useCurrentHit) current.matrix = *matrix;
      hit = &current;
    }
    auto* effect = new CSpecialEffect();
    effect->StartOnObject(owner, description, kSfxUnlimitedSeconds, number, hit);
    // An effect that did not join the list (no manager) has nobody to own it.
    if (!effect->IsOnSpecialEffectsList) delete effect;
  }
  void StartSpecialEffectAt(const char* description, float duration, float delay, const char* fallback,
                            const CVector3& position) override {
    auto* effect = new CSpecialEffect();
    effect->Start(description, duration, delay, fallback, position.x, position.y, position.z);
    // The same ownership rule as in StartSpecialEffect: an effect that is not on the list is
    // deleted here.
    if (!effect->IsOnSpecialEffectsList) delete effect;
  }
  void Shoot(CBaseObject* attacker, CWeaponObject* weapon, CBaseObject* target) override {
    CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks();
    // Without hooks or a weapon the object stays null and no combat effect is created.
    CBaseObject* object = hooks && weapon ? hooks->WeaponAsObject(weapon) : nullptr;
    if (object) CreateCombatEffect(attacker, target, object, 0);
  }
  float GetWeaponDamage(CWeaponObject* weapon) override {
    CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks();
    CBaseObject* object = hooks && weapon ? hooks->WeaponAsObject(weapon) : nullptr;
    return object ? hooks->GetWeaponDamage(object) : 0.0f;
  }
  int32_t GetHitTriangleFlags(const CHitRecord& hit) override { return hit.triangleFlags; }
  bool GetCurrentHitMatrix(bool second, Matrix& out) override {
    const CCombatEffect* effect = GetResolvingCombatEffect();
    // Stricter than StartSpecialEffect, which also takes a hit that is not valid. On false, out is
    // left untouched.
    if (!effect || !effect->hit.valid) return false;
    out = second ? effect->hit.secondMatrix : effect->hit.matrix;
    return true;
  }
  // The leading :: reaches the free function; without it the name would find this method, which
  // would call itself endlessly.
  void StopEffectsOfOwner(CBaseObject* object) override { ::StopEffectsOfOwner(object); }
  void SendEventToEffectsOfOwner(CBaseObject* object, CPooledStringId event) override {
    SendEventToSpecialEffectsOfOwner(object, event);
  }
  void DropAssociations(CBaseObject* object) override { DropAssociationsWithObject(object); }
  void UpdateEffects() override { UpdateAllEffects(); }
  void RenderCombatEffects() override { ::RenderCombatEffects(); }
  void RenderSpecialEffects() override { ::RenderSpecialEffects(); }
  void DeleteAllEffects(CObjectManager& manager) override { ::DeleteAllEffects(manager); }
  void PrecacheTemplateEffects(bool all) override { ::PrecacheTemplateEffects(all); }
  void PreloadTemplateEffects(CBaseTemplate* tmpl) override { ::PreloadTemplateEffects(tmpl); }
  bool LoadEfx3DVisualization(const char* name) override { return gVisEffectLibrary.Load(name); }
  void ComputeRandomHitMarks(const CVector3& centre, float radius, float size, const char* decalName,
                             int32_t count, int32_t option1, int32_t option2, float fraction,
                             CBaseObject* source, bool shaped) override {
    ::ComputeRandomHitMarks(centre, radius, size, decalName, count, option1, option2, fraction, source,
                            shaped);
  }
};

}  // namespace

CEffectsCharacterHooks* GetEffectsCharacterHooks() {
  return gCharacterHooks;
}

void SetEffectsCharacterHooks(CEffectsCharacterHooks* hooks) {
  gCharacterHooks = hooks;
}

void SetEffectsScreenQuery(TEffectsScreenQuery query) {
  gScreenQuery = query;
}

CLuaElement* GetEffectsCurrentScreen() {
  return gScreenQuery ? gScreenQuery() : nullptr;
}

void RegisterEffectsLayer() {
  // Static, so the pointer given to the scene stays valid after this function returns.
  static CEffectsSceneHooks hooks;
  SetSceneEffectsHooks(&hooks);
  RegisterParticleKinds();
  RegisterBillboardKinds();
}
