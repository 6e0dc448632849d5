#pragma once
// Four small movement modes of the player character: the dodge roll (kind 9), made only when the
// free-space map has room for the body and moving it only between its animation's "!START" and
// "!STOP" keys; the null mode (kind 11, named "block"), which does nothing; the block mode (kind 12),
// which holds the player while the scripts block it and remembers the last mode asked for; and the
// move-to-point mode (kind 13), which walks the player to a point with the input locked, calls a script
// callback with 1.0 (arrived within 11 units) or 0.0 and hands over to the next mode. Main thread.

#include <cstdint>
#include <string>

#include "character/MovementMode.h"

class CMovementModeRoll final : public CMovementMode {
 public:
  static constexpr int32_t kBlockSize = 41;
  explicit CMovementModeRoll(CBaseCharacterObject* owner);

  float GetSpeed() override;
  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  void Serialize(int32_t direction) override;

  // The roll animation of a direction code.
  static int32_t AnimationOf(int32_t code);

  uint8_t rollSpare = 0;
  uint8_t Rolling = 0;
  CVector3 RollVector{0.0f, 0.0f, 0.0f};
  float RollSpeed = 0.0f;
  CGameTime StopKeyTime;
  CGameTime StartKeyTime;
  uint8_t Ready = 1;
};

// The null (kind 11) and block (kind 12) modes: held in place, every mode request remembered while the
// block is locked.
class CMovementModeBlock final : public CMovementMode {
 public:
  CMovementModeBlock(CBaseCharacterObject* owner, int32_t kind);

  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override { return 0.0f; }
  // The block mode saves only "blck" (Hold); the null mode the base chunks.
  void Serialize(int32_t direction) override;

  void SetHold(uint8_t hold) { Hold = hold; }
  // Unlocked, to the mode remembered, then reset.
  void Release();

  int32_t ReturnKind = MM_WALK;
  uint8_t Hold = 0;

 protected:
  void OnChangeRefused(int32_t kind) override {
    if (Kind == MM_BLOCK) ReturnKind = kind;
  }
};

class CMovementModeToPoint final : public CMovementMode {
 public:
  static constexpr int32_t kBlockSize = 56;
  explicit CMovementModeToPoint(CBaseCharacterObject* owner);

  float GetSpeed() override;
  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  // The base chunks, "mvM1" (56 bytes), "mmod", "nmod", "$sch", then the callback name ("mvCb").
  void Serialize(int32_t direction) override;
  void OnObjectDeleted(CBaseObject* object) override;

  void SetTarget(const CVector3& position, int32_t moveKind);
  // A copy of a non-empty text, or none.
  void SetCallbackName(const char* name);
  void ComputeHeading();
  // Stores the horizontal distance to the target; whether it is below the limit.
  bool IsWithin(float limit);

  int32_t pointSpare = 0;
  std::string CallbackName;
  uint8_t Pending = 1;
  float Distance = 5000.0f;
  CVector3 Target{0.0f, 0.0f, 0.0f};
  CVector3 Heading{0.0f, 0.0f, 0.0f};
  CGameTime LastProgressTime;
  CGameTime StartTime;
  int32_t MoveKind = MM_WALK;
  int32_t NextKind = MM_NONE;
  CBaseObject* TargetObject = nullptr;
  int32_t TunnelParameter = 0;
  // The walk locked the player's input (phase 1): a reset unlocks it.
  uint8_t InputLocked = 0;

 private:
  void UnlockInput();
};

// Registers the four modes' makers.
void RegisterSpecialMovementModes();
