// The attack's combat effect: its creation from the attacker, the weapon and the target, and the hit's
// resolution (the ray or the player's targetter, the hit record and its two frames, the accuracy roll,
// the attack and hit sections, the target's callbacks with their impulses, noise and ammunition).

#include <cmath>
#include <cstdio>

#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsCharacterHooks.h"
#include "effects/SfxCommonElement.h"
#include "math/Random.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/LOSData.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/loader/SceneGameHooks.h"
#include "scene/templates/BaseTemplate.h"
#include "script/LuaSystem.h"
#include "script/ScriptEvents.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

// Null except while a CResolvingScope lives; ResolveHit opens one around the target's OnHit.
CCombatEffect* gResolvingEffect = nullptr;

// Each component is tested alone against the tolerance, so no square root is needed and tiny
// vectors count as zero.
bool IsZero(const CVector3& v) {
  return std::fabs(v.x) <= 0.000001f && std::fabs(v.y) <= 0.000001f && std::fabs(v.z) <= 0.000001f;
}

// Normalised unless every component is at most 0.000001 in size.
CVector3 Normalised(const CVector3& v) {
  if (IsZero(v)) return v;
  const float length = v.length();
  return length > 0.0f ? v / length : v;
}

// The centre is taken to world space by the render matrix, except for a scene root, whose box is
// already there.
CVector3 BoxCentre(const CBaseObject* object) {
  CBoundingBox local;
  object->GetMyBoundingBox(local);
  const CVector3 centre = local.GetCenter();
  if (object->GetType() & TYPE_SCENE) return centre;
  return object->renderMatrix.MultFrom3To3(centre);
}

// The axes fill rows 0 to 2 and the position row 3, the same layout CreateCombatEffect reads from
// the barrel matrix.
Matrix Frame(const CVector3& x, const CVector3& y, const CVector3& z, const CVector3& p) {
  return Matrix(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, p.x, p.y, p.z, 1.0f);
}

bool Values(const CBaseTemplate* tmpl, CWeaponEffectValues& out) {
  CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks();
  return tmpl && hooks && hooks->GetWeaponEffectValues(tmpl, out);
}

// The pointer is only compared, never followed, so it may belong to a deleted object. The id must
// have been read while the object existed. Without a manager, any non-null pointer counts as
// alive.
bool IsAlive(CObjectManager* manager, int32_t id, const CBaseObject* object) {
  return object && (!manager || manager->FindObjectByID(id) == object);
}

bool CutsceneRunning() {
  const CSceneGameHooks* game = GetSceneGameHooks();
  return game && game->IsCutsceneActive();
}

}  // namespace

CCombatEffect* GetResolvingCombatEffect() {
  return gResolvingEffect;
}

// Scopes nest: if a handler for effect A resolves effect B, B is current until its scope ends and
// then A is again.
CResolvingScope::CResolvingScope(CCombatEffect* effect) : outer_(gResolvingEffect) {
  gResolvingEffect = effect;
}

CResolvingScope::~CResolvingScope() {
  gResolvingEffect = outer_;
}

CCombatEffect* CreateCombatEffect(CBaseObject* attacker, CBaseObject* target, CBaseObject* weapon,
                                  int32_t userValue) {
  CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks();
  if (!attacker || !weapon || !hooks) return nullptr;
  // A character needs a loaded weapon, while any other attacker may only use one that takes no
  // ammunition. The test comes before the allocation, so a refusal leaves nothing to undo.
  if (attacker->IsCharacter() ? !hooks->WeaponHasAmmo(weapon, false) : hooks->WeaponUsesAmmo(weapon))
    return nullptr;
  auto* effect = new CCombatEffect();
  effect->sourceObject = attacker;
  CWeaponEffectValues arms;
  const CBaseTemplate* weaponTemplate = weapon->GetTemplate();
  Values(weaponTemplate, arms);
  // A mesh attacker shoots from its barrel, with row 3 as the position and row 2 as the direction.
  // Others shoot from their box centre along their facing.
  if (auto* mesh = attacker->IsMesh() ? dynamic_cast<CMeshObject*>(attacker) : nullptr) {
    Matrix barrel;
    mesh->GunitoBarrello(barrel);
    effect->startPoint = CVector3(barrel.m[3][0], barrel.m[3][1], barrel.m[3][2]);
    effect->shotVector = CVector3(barrel.m[2][0], barrel.m[2][1], barrel.m[2][2]);
  } else {
    effect->startPoint = BoxCentre(attacker);
    effect->shotVector = attacker->GetGlobalDirVector();
  }
  // From here on the vector's length is the reach: a unit direction (0, 0, 1) with range 50
  // becomes (0, 0, 50).
  effect->shotVector = effect->shotVector * arms.range;
  effect->targetObject = target;
  if (target) target->GetTargeterPoint(effect->targetPoint);
  effect->startSeconds = static_cast<float>(CCombatEffect::Now().Seconds());
  effect->weaponKind = arms.weaponType;
  effect->weaponCategory = arms.category;
  // Rounds the range up to a multiple of 5: 12 gives 15, while 10 stays 10.
  effect->rangeStep = std::ceil(arms.range / 5.0f) * 5.0f;
  effect->userValue = userValue;
  effect->weaponTemplate = const_cast<CBaseTemplate*>(weaponTemplate);
  CBaseObject* ammunition = hooks->GetLoadedAmmunition(weapon);
  effect->ammunitionTemplate = ammunition ? ammunition->GetTemplate() : nullptr;
  CWeaponEffectValues ammo;
  // Loaded ammunition with values of its own replaces the weapon's noise, detonation trigger and
  // attack type as a set; the two are not mixed.
  const CWeaponEffectValues& own = Values(effect->ammunitionTemplate, ammo) ? ammo : arms;
  effect->attackNoiseRange = own.attackNoiseRange;
  effect->detonationTrigger = own.detonationTrigger;
  std::snprintf(effect->attackType, sizeof effect->attackType, "%s", own.attackType ? own.attackType : "");
  effect->ammunitionValue = hooks->GetAmmoEffectValue(weapon);
  effect->damage = hooks->GetWeaponDamage(weapon) + hooks->GetDamageModifier(attacker);
  // Every attack takes the player's aiming accuracy, a non-player character's too.
  effect->accuracy = hooks->GetTargetterAccuracy();
  // The accuracy was read above, before this restart, so the shot keeps the aim it was fired with.
  if (gObjectManager && attacker == gObjectManager->GetFirstPlayerCharacter()) hooks->RestartAiming();
  effect->weapon = weapon;
  hooks->MarkShot(weapon);
  // The script event may delete the weapon, so its id is kept to check it afterwards. If it is
  // gone, damageReference stays -1 and the destructor has nothing to release.
  const int32_t weaponId = weapon->id;
  RaiseObjectEvent<SCRIPT_EVENT_ON_SET_DAMAGE>(weapon);
  if (!gObjectManager || gObjectManager->FindObjectByID(weaponId) == weapon)
    effect->damageReference = gLua.GetObjectMemberRef(weapon, "Damage");
  if (gObjectManager) gObjectManager->AddToCombatEffectsList(effect);
  return effect;
}

// To affect the hit this must be called before phase 1, as ResolveHit takes both the direction and
// the reach from the vector.
void CCombatEffect::SetShotLine(const CVector3& start, float x, float y, float z) {
  startPoint = start;
  shotVector = CVector3(x, y, z);
}

// Finds what was hit, fills the hit record, starts the attack sections and only then tells the
// target, so elements and handlers find complete data. Without a source nothing happens.
void CCombatEffect::ResolveHit() {
  CBaseObject* source = sourceObject;
  if (!source) return;
  CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks();
  CObjectManager* manager = gObjectManager;
  CBaseObject* player = manager ? manager->GetFirstPlayerCharacter() : nullptr;
  const bool fromPlayer = player && source == player;

  CWeaponEffectValues arms;
  CWeaponEffectValues ammo;
  const bool hasArms = Values(weaponTemplate, arms);
  const bool hasAmmo = Values(ammunitionTemplate, ammo);
  float impulse = 0.0f;
  // Ammunition values outrank the weapon's, and the weapon's multiplier applies to either: a force
  // of 20 with a multiplier of 1.5 gives 30. Once the weapon is gone the impulse is 0.
  if (weapon) impulse = hasAmmo ? ammo.impulseForce : (hasArms ? arms.impulseForce : 0.0f);
  if (hasArms) impulse *= arms.impulseMultiplier;
  const int32_t shots = hasArms ? arms.series : 0;

  LOSData result;
  bool passed = true;
  bool hitSomething = false;
  CVector3 aimed;
  if (fromPlayer && hooks && hooks->GetTargetterHit(result, aimed)) {
    targetPoint = aimed;
    hitSomething = true;
  } else {
    // The targetter may have written to the result before reporting no hit, so the ray starts from
    // a fresh one.
    result = LOSData();
    const bool unhide = player && player->Hidden;
    // The player is shown only for the ray cast. The flag must be put back right after it, and
    // only if it was set before.
    if (unhide) player->Hidden = 0;
    CVector3 rayStart = startPoint;
    if (source->IsCharacter()) {
      const CVector3 eye = source->GetLOSStart();
      const CVector3 u = Normalised(shotVector);
      // Slides the start along the shot line until it is level with the eye, so things between eye
      // and barrel are not passed over. With the barrel at (0, 1.5, 1), the eye at (0, 2, 0) and
      // the shot along Z, the ray starts at (0, 1.5, 0).
      rayStart = startPoint - u * (startPoint - eye).dot(u);
    }
    CastLOSRay(rayStart, startPoint + shotVector, result, 6, source, nullptr);
    if (unhide) player->Hidden = 1;
    hitSomething = result.Type != P_LOS_NONE;
    targetPoint = startPoint + shotVector;
  }

  if (hitSomething) {
    material = result.Material;
    hit.valid = 1;
    hit.point = result.Point;
    const CVector3 d = Normalised(shotVector);
    hit.direction = d;
    hit.lineOfSightValue = 0;
    hit.triangleFlags = result.TriangleFlags;
    hit.hitGlass = result.HitGlass;
    hitObject = result.Target;
    hitTerrain = result.Type == P_LOS_STATIC_TERRAIN ? 1 : 0;
    targetPoint = hit.point;
    // The surface frame: Z the normal.
    const CVector3 n = result.Normal;
    // The cross product needs a helper that is not parallel to the normal. On a floor the up
    // vector would be, so the shot's horizontal part is used, or Z for a vertical shot. With
    // normal (0, 1, 0) and shot (0.6, -0.8, 0), X becomes (0, 0, -1) and Y (1, 0, 0), along the
    // shot across the floor.
    CVector3 h(0.0f, 1.0f, 0.0f);
    if (!(std::fabs(n.y) < 0.9999f))
      h = std::fabs(d.y) < 0.9999f ? CVector3(d.x, 0.0f, d.z) : CVector3(0, 0, 1);
    CVector3 x = Normalised(n.cross(h));
    hit.secondMatrix = Frame(x, Normalised(x.cross(n)), n, hit.point);
    // The shot frame: Z back along the shot.
    const CVector3 back = -d;
    h = std::fabs(back.y) < 0.9999f ? CVector3(0.0f, 1.0f, 0.0f) : CVector3(0.0f, 0.0f, 1.0f);
    x = Normalised(back.cross(h));
    hit.matrix = Frame(x, Normalised(x.cross(back)), back, hit.point);

    // Only dynamic objects are rolled for; a hit on anything else keeps passed true.
    if (result.Type == P_LOS_DYNAMIC) {
      const float roll = RandomMultiple(1.0f, 100);
      // An accuracy of exactly 0 is taken as 100. The comparison below is strict: with 75, a roll
      // of 40 hits and a roll of 75 misses.
      if (accuracy == 0.0f) accuracy = 100.0f;
      passed = roll < accuracy;
      if (gConsole) gConsole->print("Current accuracy: %f, hit: %d (%f)\n", accuracy, passed ? 1 : 0, roll);
    }
  }

  // The attack sections start for misses too, but after the record and material are set, so they
  // can depend on what was hit.
  StartChain(SECTION_ATTACK, true, false, material);

  const int32_t sourceId = source->id;
  bool callbacks = true;
  // With trigger 2 the hit sections start right here, on a carrier fixed at the hit point, and
  // only if the roll passed. For other values this method does not start them.
  if (detonationTrigger == 2) {
    callbacks = hitSomething;
    if (hitSomething && passed) {
      auto* carrier = new CSfxCommonElement();
      carrier->Start(SECTION_HIT, Now().Seconds(), 10.0);
      carrier->Setup(this, CSfxCommonElement::TRAJECTORY_STATIC, 0.0f, 0.0f, targetPoint, CVector3(0, 0, 0));
      StartChain(SECTION_HIT, false, true, material, carrier);
    }
  }

  if (callbacks && hitSomething && result.Type == P_LOS_DYNAMIC && result.Target && !CutsceneRunning()) {
    CBaseObject* target = result.Target;
    const int32_t targetId = target->id;
    const auto activeDoll = [](CBaseObject* object) {
      CRagDoll* doll = object->physicsInst ? object->physicsInst->GetRagDoll() : nullptr;
      return doll && doll->IsActive() ? doll : nullptr;
    };
    // The ragdoll's state is noted before OnHit, to tell afterwards whether this very hit brought
    // it to life.
    const bool dollBefore = activeDoll(target) != nullptr;
    // Handlers get a copy, so the record they read does not change if the effect drops an object
    // meanwhile.
    const CHitRecord record = hit;
    {
      const CResolvingScope telling(this);
      target->OnHit(&record, source, hooks && weapon ? hooks->AsWeapon(weapon) : nullptr, 0, passed);
    }
    // The handlers may have deleted the target or the attacker.
    if (IsAlive(manager, targetId, target)) {
      if (CRagDoll* doll = activeDoll(target)) {
        // Applies only when the doll became active during this hit. The scaled impulse also serves
        // the calls below: 30 with a multiplier of 2 pushes with 60.
        if (!dollBefore && target->IsMesh()) {
          if (const auto* tmpl = dynamic_cast<const CMeshTemplate*>(target->GetTemplate())) {
            impulse *= tmpl->Critical_hit_impulse_multiplier;
            if (tmpl->Critical_hit_extra_vertical_impulse != 0.0f)
              doll->ApplyImpulseToAll(CVector3(0.0f, tmpl->Critical_hit_extra_vertical_impulse, 0.0f));
          }
        }
        doll->HitAlongRay(startPoint, startPoint + shotVector, impulse);
      }
      if (passed) {
        if (target->physicsInst)
          target->physicsInst->ApplyImpulse(hit.valid, hit.point, hit.direction,
                                            target->physicsInst->GetModel(), impulse);
      } else if (IsAlive(manager, sourceId, source)) {
        source->OnAttackRollMiss(target);
      }
    } else if (!passed && IsAlive(manager, sourceId, source)) {
      // The target is gone, so the attacker hears of the miss with null instead of a dangling
      // pointer.
      source->OnAttackRollMiss(nullptr);
    }
  }

  // A source deleted by the handlers makes no noise and uses no ammunition.
  if (!IsAlive(manager, sourceId, source)) return;
  if (fromPlayer) source->GenerateNoise(1, source->GetLocalPosition(), attackNoiseRange, false);
  if (weapon && hooks) hooks->ConsumeAmmo(weapon, shots, source);
  // The source is checked once more because using up ammunition runs other code. This call follows
  // the player's misses as well as hits.
  if (fromPlayer && hooks && IsAlive(manager, sourceId, source)) hooks->OnPlayerHit(source);
}
