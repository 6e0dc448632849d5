#pragma once
// The eight hand actions of a player character: free (turns requests into changes of action), hide and
// draw the weapon (the weapon changes at the end of the animation), shoot (any weapon, a no-ammo blow
// when the weapon is empty, sequences of attacks), reload (a test reload first, the real one at the end
// of the animation), and the high and low throw (start, held idle of at most 10 seconds, end, the
// release at the end animation's "!ATTACK" key), and block (a guard held while the block key is). Every
// kind's savegame adds its "acCC" image (and an object reference) after the base chunks. Main thread.

#include <cstdint>

#include "character/CharacterAction.h"
#include "math/Vector3.h"

class CWeaponObject;

class CCharacterActionFree final : public CCharacterAction {
 public:
  explicit CCharacterActionFree(CBaseCharacterObject* owner);
  void Update(int32_t request) override { HandleRequest(request); }
};

class CCharacterActionReload final : public CCharacterAction {
 public:
  static constexpr int32_t kBlockSize = 10;
  explicit CCharacterActionReload(CBaseCharacterObject* owner);
  void Start() override;
  void Update(int32_t request) override;
  void Serialize(int32_t mode) override;

  int32_t Started = 0;
  uint8_t Possible = 0;
  // 1 unless the mode refused the action and was asked to aim out instead.
  uint8_t ModeAsked = 1;
};

class CCharacterActionShoot final : public CCharacterAction {
 public:
  static constexpr int32_t kBlockSize = 8;
  explicit CCharacterActionShoot(CBaseCharacterObject* owner);
  void Abort() override;
  void Start() override;
  void Update(int32_t request) override;
  void Serialize(int32_t mode) override;
  void OnObjectDeleted(CBaseObject* object) override;
  uint8_t GetBurstFlag() const override { return Burst; }
  void ClearBurstFlag() override { Burst = 0; }

  // The attack animation of the mode; false (nothing started) when the weapon is not ready or the mode
  // refuses the shot.
  bool StartShot();
  // The combat effect of the shot, along the manual aim ray or from the barrel.
  void Fire();

  CBaseObject* MeleeTarget = nullptr;
  uint8_t shootReserved = 0;
  uint8_t AttackStarted = 0;
  uint8_t Active = 0;
  uint8_t NoAmmoHitPending = 0;
  int32_t SeriesIndex = 0;
  uint8_t Burst = 0;

 private:
  void NoAmmoBlow(CWeaponObject& weapon);
};

class CCharacterActionDrawWeapon final : public CCharacterAction {
 public:
  static constexpr int32_t kBlockSize = 8;
  explicit CCharacterActionDrawWeapon(CBaseCharacterObject* owner);
  void Abort() override { WeaponToDraw = nullptr; }
  void Start() override;
  void Update(int32_t request) override;
  void Serialize(int32_t mode) override;
  void OnObjectDeleted(CBaseObject* object) override;
  void SetWeapon(CBaseObject* weapon) { WeaponToDraw = weapon; }

  uint8_t drawReserved = 0;
  uint8_t Started = 0;
  CBaseObject* WeaponToDraw = nullptr;
};

class CCharacterActionHideWeapon final : public CCharacterAction {
 public:
  static constexpr int32_t kBlockSize = 12;
  explicit CCharacterActionHideWeapon(CBaseCharacterObject* owner);
  void Start() override;
  void Update(int32_t request) override;
  void Serialize(int32_t mode) override;

  uint8_t hideReserved = 0;
  uint8_t Started = 0;
  int32_t spareFirst = 0;
  int32_t spareSecond = 0;
};

class CCharacterActionThrow : public CCharacterAction {
 public:
  static constexpr int32_t kBlockSize = 20;
  static constexpr float kHoldSeconds = 10.0f;
  CCharacterActionThrow(CBaseCharacterObject* owner, int32_t kind);
  void Abort() override;
  void Start() override;
  void Update(int32_t request) override;
  void Serialize(int32_t mode) override;
  void OnObjectDeleted(CBaseObject* object) override;
  void SetThrownObject(CBaseObject* object) { ThrownObject = object; }
  // Lets go of the held object with the aimed or the camera's velocity (see the source).
  void Release();

  int32_t StartAnimation = 56;
  int32_t EndAnimation = 58;
  int32_t IdleAnimation = 57;
  float ForceFactor = 1.0f;
  CBaseObject* ThrownObject = nullptr;
  int32_t Phase = 0;
  CGameTime HoldEnd;

 protected:
  // Plays the phase's animation on the upper body, or on both tracks while the whole body rests or
  // plays the phase before; its length.
  float PlayPhase(int32_t type, int32_t before, int32_t flags);
  // The throw's velocity for the object before the low throw's change (direction times speed).
  CVector3 ThrowVelocity(CBaseObject& object) const;
};

class CCharacterActionThrowLow final : public CCharacterActionThrow {
 public:
  explicit CCharacterActionThrowLow(CBaseCharacterObject* owner);
  void Update(int32_t request) override;
};

// The guard of the block key: the "Block" animation on the upper body, held while the key stays down;
// it raises the player action "Block" when it starts and "None" when the key comes up (or the owner
// dies), and hands over to the free action. Nothing but the end leaves it.
class CCharacterActionBlock final : public CCharacterAction {
 public:
  static constexpr int32_t kBlockSize = 1;
  explicit CCharacterActionBlock(CBaseCharacterObject* owner);
  void Abort() override;
  void Start() override;
  void Update(int32_t request) override;
  void Serialize(int32_t mode) override;

  uint8_t Started = 0;
};
