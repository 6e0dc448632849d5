#pragma once
// What the scene asks of the combat and special effects, which live in the effects layer above it:
// starting, stopping and signalling an object's special effects, an object's shot, the hit being told to
// a target, dropping a deleted object, the effects' per-frame step and their drawing in the effects pass,
// deleting them all with the scene, and preparing the templates' effect descriptions. The effects layer
// installs the hooks when it is registered; without them (the scene alone, in tools and tests of the lower
// layers) no effect exists and each call does nothing. Main thread only.

#include <cstdint>

#include "core/storage/StringPool.h"
#include "math/Matrix.h"
#include "math/Vector3.h"

class CBaseObject;
class CBaseTemplate;
class CHitRecord;
class CObjectManager;
class CWeaponObject;

class CSceneEffectsHooks {
 public:
  virtual ~CSceneEffectsHooks() = default;
  // A new special effect on the owner with the description, the time offset and a hit record: the one
  // given; else, while a hit is being told to a target (the current hit), a copy of it with
  // `useCurrentHit`, or a copy whose first matrix is `matrix` when one is given; else none.
  virtual void StartSpecialEffect(CBaseObject* owner, const char* description, float number,
                                  const CHitRecord* hit, bool useCurrentHit, const Matrix* matrix) = 0;
  // A new special effect with no owner at the position, delayed, with the fallback description.
  virtual void StartSpecialEffectAt(const char* description, float duration, float delay,
                                    const char* fallback, const CVector3& position) = 0;
  // The attacker's shot with the weapon at the target (or null): its combat effect.
  virtual void Shoot(CBaseObject* attacker, CWeaponObject* weapon, CBaseObject* target) = 0;
  // The damage of a plain hit of the weapon.
  virtual float GetWeaponDamage(CWeaponObject* weapon) = 0;
  // The triangle-flags byte of the hit record.
  virtual int32_t GetHitTriangleFlags(const CHitRecord& hit) = 0;
  // The hit matrix (or the second, surface matrix) of the hit a target is being told of; false when no
  // such hit is current or its flag is clear.
  virtual bool GetCurrentHitMatrix(bool second, Matrix& out) = 0;
  // Every special, then every combat effect whose source is the object stops.
  virtual void StopEffectsOfOwner(CBaseObject* object) = 0;
  virtual void SendEventToEffectsOfOwner(CBaseObject* object, CPooledStringId event) = 0;
  // The object is being deleted: no effect keeps it.
  virtual void DropAssociations(CBaseObject* object) = 0;
  // The frame's step, after the objects and the script update callback.
  virtual void UpdateEffects() = 0;
  // The effects pass: the combat effects, then the special effects.
  virtual void RenderCombatEffects() = 0;
  virtual void RenderSpecialEffects() = 0;
  // Every effect of the manager's lists leaves its list and is deleted.
  virtual void DeleteAllEffects(CObjectManager& manager) = 0;
  // The Globals' descriptions, then the loaded templates' (those not prepared yet, or all).
  virtual void PrecacheTemplateEffects(bool all) = 0;
  // A template has been loaded: its descriptions are preloaded.
  virtual void PreloadTemplateEffects(CBaseTemplate* tmpl) = 0;
  // The named .vis visual effect into the effects library: true when it is loaded.
  virtual bool LoadEfx3DVisualization(const char* name) { return false; }
  // Hit marks scattered around the centre by rays (CObjectManager::ComputeRandomHitMarks).
  virtual void ComputeRandomHitMarks(const CVector3& centre, float radius, float size, const char* decalName,
                                     int32_t count, int32_t option1, int32_t option2, float fraction,
                                     CBaseObject* source, bool shaped) {}
};

// The installed hooks, or null; install null before destroying them.
CSceneEffectsHooks* GetSceneEffectsHooks();
void SetSceneEffectsHooks(CSceneEffectsHooks* hooks);
