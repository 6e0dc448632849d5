#pragma once
// CCharacterDamageEffect: the damage sub-object every character owns for its whole life: a lasting effect
// instance that plays the damage sections of the template's and the Globals' "Damage_effects" on the
// character's body while it is hurt. A start while the damage runs only moves its end time; after the
// stop its elements keep following the body until they have run out. It is on none of the object
// manager's effect lists: only its character updates and draws it. A character may hand it over to
// another. Main thread.

#include <cstdint>

#include "core/time/GameTime.h"
#include "effects/CombatEffect.h"
#include "scene/NotifyEvent.h"

class CBaseCharacterObject;

class CCharacterDamageEffect : public CCombatEffect {
 public:
  // The size of the saved block "da_1".
  static constexpr int32_t kSavedBlockSize = 36;

  explicit CCharacterDamageEffect(CBaseCharacterObject* owner) : owner_(owner) {}
  ~CCharacterDamageEffect() override = default;

  CBaseCharacterObject* GetOwner() const { return owner_; }
  // The effect now belongs to another character: the instance follows that one's body.
  void SetOwner(CBaseCharacterObject* owner);
  using CCombatEffect::SendEvent;
  // A notification of the owner reaches every element.
  void SendEvent(CNotifyEvent event) { CCombatEffect::SendEvent(event.id); }

  // Places the instance on the character; while not active the damage sections start. The damage
  // lasts `seconds` from now (a running one only has its end moved); "OnDamageStart" with the kind
  // index is raised on the character. Non-finite seconds are refused (logged).
  virtual void StartDamage(CBaseCharacterObject* character, int32_t startValue, float seconds);
  // Not active any more, end time now; "OnDamageStop" with the kind index.
  virtual void StopDamage(CBaseCharacterObject* character);
  virtual void TickDamage(CBaseCharacterObject* /*character*/) {}
  // Places the instance on the character and updates its elements; the number still running.
  virtual int32_t UpdateDamage(CBaseCharacterObject* character);
  // "da_1", "trgC", "srcC", "trgP", "srcP" (mode 0 writes, 1 reads); a "da_1" of another size keeps
  // the state. The elements are not saved.
  virtual void Serialize(int32_t mode);
  // A running damage starts again for what was left of it at the time.
  virtual void RestartDamage(CGameTime time);

  // The game start: both flags cleared and every element deleted.
  void Reset();
  // The damage sections' name: the kind index's entry of "Damage effect types" ("" when none).
  const char* GetSectionName() const;

  int32_t reserved = 0;
  int32_t kindIndex = 0;
  int32_t value = 0;
  uint8_t hasElements = 0;
  uint8_t active = 0;
  CGameTime startTime;
  CGameTime endTime;

 private:
  // Source, target and both points: the character and the world centre of its own box.
  void PlaceOn(CBaseCharacterObject* character);

  CBaseCharacterObject* owner_;
};
