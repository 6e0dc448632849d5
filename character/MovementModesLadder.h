#pragma once
// The ladder mode (kind 4) and the ladder jump (kind 20). The ladder mode steps the player onto a
// free-space ladder element from below (accepted always) or from above (only facing the side within 10
// degrees and with room below the top), with timed body moves of 0.25 s or up to the step-in's
// "!START" key, climbs with kinematic moves at the template's Ladder_speed while the free-space probe
// finds room, and steps off at either end back to the mode before the ladder. The jump key hands over
// to the ladder jump, which plays "Ladder-Jump-Out", lets the body fall and returns to the mode before
// the ladder (run when there is none). Main thread.

#include <cstdint>

#include "character/MovementMode.h"

class CFSMElement;

class CMovementModeClimb final : public CMovementMode {
 public:
  static constexpr int32_t kBlockSize = 77;
  enum EEnd : int32_t { END_NONE = 0, END_BOTTOM = 1, END_TOP = 2 };
  explicit CMovementModeClimb(CBaseCharacterObject* owner);

  float GetSpeed() override;
  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  void Serialize(int32_t direction) override;

  void SetLadder(CFSMElement* ladder) { Ladder = ladder; }
  // Steps on: 24 from the bottom, 23 from the top, 1 refused.
  int32_t EnterLadder();
  // 2 stepping off at the top, 1 at the bottom, 0 still on the ladder.
  int32_t CheckLadderEnd();

  // The anchor of a side (0, 1) at the bottom or the top, in world coordinates.
  CVector3 Anchor(int32_t side, bool top) const;
  // The side's facing angle (degrees, [0, 360)).
  float Facing(int32_t side) const;

  CFSMElement* Ladder = nullptr;
  int32_t ladderSpare = 0;
  float BodyHeight = 0.0f;
  CGameTime EntryMoveTime;
  CVector3 EntryTarget{0.0f, 0.0f, 0.0f};
  int32_t SubState = 0;
  int32_t Side = 0;
  float StartYaw = 0.0f;
  float TargetYaw = 0.0f;
  float ClimbSpeed = 0.0f;
  CGameTime ClimbCycleEnd;
  uint8_t EntryMoveStarted = 0;
  CGameTime spareTime;
  uint8_t Entering = 1;

 private:
  void TakeTouchedLadder();
  void ForgetLadder();
};

class CMovementModeClimbJump final : public CMovementMode {
 public:
  static constexpr int32_t kBlockSize = 32;
  explicit CMovementModeClimbJump(CBaseCharacterObject* owner);

  float GetSpeed() override { return 0.0f; }
  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  void Serialize(int32_t direction) override;

  int32_t jumpSpare = 0;
  float BodyHeight = 0.0f;
  uint8_t Ready = 1;
  CGameTime StartKeyTime;
  CGameTime StopKeyTime;
};

// Registers the two modes' makers.
void RegisterLadderMovementModes();
