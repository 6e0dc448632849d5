#pragma once
// The basic movement modes and the jumps. Run (kind 1), walk (5) and the plain sneak (6) move the
// character at the template's speed for the direction of the input, play the directional animation
// (or the idle and turning ones), raise movement noise and hand over to a jump, a roll, the lean mode or
// the ladder when the input asks. The walking jump (3) and the running jump (2) play the start, middle
// and end animations of the direction, launch the capsule at the start animation's "!JUMP" key (once),
// and return to the mode before the jump after the landing (the sneak when that was no basic mode).
// Main thread.

#include <cstdint>

#include "character/MovementMode.h"

class CBasicMovementMode final : public CMovementMode {
 public:
  CBasicMovementMode(CBaseCharacterObject* owner, int32_t kind);

  float GetSpeed() override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;

 private:
  float NoiseRange() const;
  // The sneak's idle: the low-throw or sneak idle, or a sneak turn while the body turns.
  int32_t SelectSneakIdle();
};

class CJumpMovementMode final : public CMovementMode {
 public:
  static constexpr int32_t kJumpBlockSize = 29;

  CJumpMovementMode(CBaseCharacterObject* owner, int32_t kind);

  float GetSpeed() override;
  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  // The base chunks, then "mvM1" (29 bytes).
  void Serialize(int32_t direction) override;

  uint8_t jumpSpare = 0;
  uint8_t ImpulsePending = 1;
  CGameTime JumpKeyTime;
  CVector3 LaunchVector{0.0f, 0.0f, 0.0f};
  uint8_t Ready = 1;

 private:
  struct CLaunch {
    float velocity = 0.0f;
    float angle = 0.0f;
    float gravity = 0.0f;
  };
  CLaunch LaunchOf(int32_t code) const;
  // The first animation of the direction's jump (start; middle and end follow it).
  int32_t StartAnimation() const;
  // The capsule's jump is over and it stands on the ground.
  bool HasLanded() const;
};

// Registers the five modes' makers with the mode table.
void RegisterBasicMovementModes();
