#pragma once
// CCharacterDamageEffect: the damage sub-object every character owns for its whole life: the effects a
// character shows while it is hurt. It knows its owner (a character may hand it over to another), two
// running flags and the effect elements it keeps; events the character receives reach it. Main thread.

#include <cstdint>
#include <vector>

#include "scene/NotifyEvent.h"

class CBaseCharacterObject;

class CCharacterDamageEffect {
 public:
  explicit CCharacterDamageEffect(CBaseCharacterObject* owner) : owner_(owner) {}
  virtual ~CCharacterDamageEffect() = default;
  CCharacterDamageEffect(const CCharacterDamageEffect&) = delete;
  CCharacterDamageEffect& operator=(const CCharacterDamageEffect&) = delete;

  CBaseCharacterObject* GetOwner() const { return owner_; }
  // The effect now belongs to another character.
  void SetOwner(CBaseCharacterObject* owner) { owner_ = owner; }
  // An animation event of the owner; the base keeps no element that reacts.
  virtual void SendEvent(CNotifyEvent event) {}
  // Both running flags cleared and the element list emptied (a fresh game start).
  void Reset() {
    running = 0;
    startPending = 0;
    elements.clear();
  }

  uint8_t running = 0;
  uint8_t startPending = 0;
  std::vector<int32_t> elements;

 private:
  CBaseCharacterObject* owner_;
};
