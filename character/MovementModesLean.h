#pragma once
// The two movement modes of the "Tavik" game type (the "Globals" GameType 1): the player sneak (kind
// 6), which sneaks crouched or upright with its own idle and turning animations and leads to the lean;
// and the lean (kind 18), held with the special key, which leans left or right around cover, rises from
// the crouch and shoots from the lean while the camera rolls and shifts with it: eased by the mode
// itself when the game control's ModeDrivenCamera is set, else through the scripts' named cameras
// ("sneak_left", "sneak_right", "sneak_up", "sneak", "walk"). Main thread.

#include <cstdint>

#include "character/MovementMode.h"

class CPlayerSneakMode final : public CMovementMode {
 public:
  static constexpr int32_t kBlockSize = 44;
  explicit CPlayerSneakMode(CBaseCharacterObject* owner);

  float GetSpeed() override;
  void Reset() override { spareMinusOne = -1; }
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  void Serialize(int32_t direction) override;

  int32_t sneakSpare = 0;
  int32_t spareMinusOne = -1;
  int32_t spareZero = 0;
  CGameTime spareTimes[3];
  int32_t LastDirection = 0;

 private:
  int32_t SelectSneakIdle();
};

class CPlayerLeanMode final : public CMovementMode {
 public:
  static constexpr int32_t kBlockSize = 80;
  enum ECameraState : int32_t { CAMERA_NORMAL = 0, CAMERA_LEFT = 1, CAMERA_RIGHT = -1, CAMERA_UP = -3 };
  explicit CPlayerLeanMode(CBaseCharacterObject* owner);

  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  bool HoldsUpperBody() override { return LeanAnimation != LeanIdle(); }
  void Serialize(int32_t direction) override;
  bool AllowsAction() override { return !HoldsUpperBody(); }
  void SetAimOut(bool aimOut) override { AimOut = aimOut ? 1 : 0; }
  bool SupportsAimOut() override { return true; }
  bool IsAimingOut() override { return AimOut != 0; }

  // Starts the lean animation unless a transition or a shot is still playing (see the source); its
  // length, 0 when refused.
  float PlayLeanAnimation(int32_t trackMask, int32_t animation, int32_t flags);
  // Room for the lean to the side of the direction code (a body 6 wide and 6 high beside the owner).
  bool CanLean(int32_t test);
  // The animation of a shot from the lean, with `handled` false (answer 0) when the lean takes none.
  int32_t SelectFireAnimation(bool& handled);
  int32_t UpAnimation();
  int32_t ReturnAnimation();
  int32_t LeftAnimation();
  int32_t RightAnimation();
  void NormalCamera();
  void SideCamera(ECameraState side);
  // The scripts' lean camera parameters; a time of 0 or less becomes 0.01.
  void SetLeanParams(float offsetX, float roll, float time);
  // 75 "Sneak-Idle" after a sneak or while aiming out, else 0 "Idle".
  int32_t LeanIdle() const { return PreviousKind == MM_SNEAK || AimOut ? 75 : 0; }

  uint8_t leanSpare[8] = {};
  CGameTime LeanTimerEnd;
  CGameTime FireTimerEnd;
  int32_t LeanAnimation = -1;
  uint8_t AimOut = 0;
  uint8_t leanSpareByte = 0;
  uint8_t LeanKeyHeld = 0;
  int32_t CameraState = CAMERA_NORMAL;
  CGameTime CameraBlendStart;
  float StartRoll = 0.0f;
  CVector3 StartOffset{0.0f, 0.0f, 0.0f};
  uint8_t CameraSettled = 0;
  float LeanOffsetX = -5.0f;
  float LeanRoll = 4.0f;
  float CameraBlendTime = 0.25f;
  uint8_t ParamsRequested = 0;
  uint8_t SkipUpperSync = 0;

 private:
  // The eased share of the camera blend, and g (limited to 1).
  float Ease(float& g) const;
  void RequestNamedCamera(const char* name);
  const char* BasicCameraName() const { return PreviousKind == MM_SNEAK || AimOut ? "sneak" : "walk"; }
};

// Registers the lean mode's maker, and the player sneak's for kind 6 (the plain sneak's is kept for
// the other game types).
void RegisterLeanMovementModes();
