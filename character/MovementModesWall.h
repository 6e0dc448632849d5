#pragma once
// The wall walk (kind 10, "wallwalk"): the player puts his back to a free-space wall element, slides
// along it, crouches or stands against it, leans out at its ends and shoots or throws from the lean.
// The entry (CBaseCharacterObject::TryEnterWall) finds the wall and glides the body to 4 units from
// its face; the mode then plays the in animation, turns the body to the wall's yaw and from then on
// moves only along the wall, stopping where the wall ends, where it chooses the lean and the wall
// cameras ("Wall_Walk", "Wall_Sneak", "Wall_Lean_Left", ...). Main thread.

#include <cstdint>

#include "character/MovementMode.h"
#include "math/Matrix.h"

class CFSMElement;

// The X, Y and Z angles of a transform's rotation in degrees, each in 0..360: the rows normalised,
// the third row's sign from the determinant, Y from the first row's third component (90 or 270 at
// the poles), X and Z from atan2, and the triple folded when Z comes out as 180.
CVector3 RotationAnglesDegrees(const Matrix& m);

// The box and frame of a wall element: its group's when it has one, else its own (the inverse by
// cofactors).
struct CWallFrame {
  CVector3 min{0.0f, 0.0f, 0.0f};
  CVector3 max{0.0f, 0.0f, 0.0f};
  Matrix transform = Matrix::Identity();
  Matrix inverse = Matrix::Identity();
};
CWallFrame WallFrameOf(const CFSMElement& element);
// The 4x4 inverse by cofactors; a determinant below 1e-12 in magnitude counts as 1.
Matrix InverseByCofactors(const Matrix& m);

class CMovementModeWallWalk final : public CMovementMode {
 public:
  static constexpr int32_t kBlockSize = 162;
  enum EPosture : int32_t { POSTURE_STANDING = 5, POSTURE_CROUCHING = 6 };
  // The roles of the wall animations; the id depends on the posture (and the cover flag for shots).
  enum ERole : int32_t {
    IN,
    OUT,
    MOVE_RIGHT,
    MOVE_LEFT,
    LEAN_LEFT,
    LEAN_LEFT_RETURN,
    LEAN_RIGHT,
    LEAN_RIGHT_RETURN,
    IDLE,
    LEAN_LEFT_IDLE,
    LEAN_RIGHT_IDLE,
    RIGHT_SHOOT_IN,
    RIGHT_SHOOT_OUT,
    RIGHT_SHOOT,
    LEFT_SHOOT_IN,
    LEFT_SHOOT_OUT,
    LEFT_SHOOT,
    RELOAD,
    THROW_LEFT_START,
    THROW_RIGHT_START,
    THROW_LEFT_IDLE,
    THROW_RIGHT_IDLE,
    THROW_LEFT_END,
    THROW_RIGHT_END,
    ROLE_COUNT
  };
  enum ECameraState : int32_t {
    CAMERA_NONE = -10,
    CAMERA_WALK = 0,
    CAMERA_SNEAK = 10,
    CAMERA_LEAN_LEFT = -1,
    CAMERA_LEAN_LEFT_SNEAK = 9,
    CAMERA_LEAN_RIGHT = 1,
    CAMERA_LEAN_RIGHT_SNEAK = 11,
  };

  explicit CMovementModeWallWalk(CBaseCharacterObject* owner);

  float GetSpeed() override;
  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  // The base chunks, "mvM1" (162 bytes) and "MMod" (the posture).
  void Serialize(int32_t direction) override;
  // Only while the idle animation plays (so a reload is asked for only from idle).
  bool AllowsAction() override;
  void SetAimOut(bool aimOut) override;
  bool SupportsAimOut() override { return true; }
  bool IsAimingOut() override { return AimOut != 0; }
  void OnObjectDeleted(CBaseObject*) override {}

  void LeaveWall();
  void SetWallElement(CFSMElement* element) { WallElement = element; }
  CFSMElement* GetWallElement() const { return WallElement; }
  void SetWallDirection(const CVector3& v) { WallDirection = v; }
  void SetWallNormal(const CVector3& v) { WallNormal = v; }
  // Also keeps the owner's yaw as the entry start yaw and the vector's y as the wall yaw.
  void SetWallAngles(const CVector3& v);
  void TogglePosture(int32_t step);
  bool CanThrowNow() const;
  // The shot's animation for the shoot action; `accepted` false refuses the shot.
  int32_t SelectShootAnimation(bool& accepted);
  // The throw phase's animation (stage 0 start, 1 idle, 2 end); 0 when the wall takes none.
  int32_t SelectThrowAnimation(int32_t stage, bool& accepted);
  int32_t GetReloadAnimation() const;

  // The animation id of the role in the current posture (the cover variant for shots when covered).
  int32_t Id(ERole role) const;
  // Whether the animation is the role's, in either posture (and its cover variant for shots).
  static bool Is(int32_t animation, ERole role);
  static bool IsNonCoverShootOrThrow(int32_t animation) {
    return (animation >= 113 && animation <= 118) || (animation >= 128 && animation <= 133) ||
           (animation >= 196 && animation <= 207);
  }
  static bool IsCoverAnimation(int32_t animation) { return animation >= 134 && animation <= 145; }
  bool IsCrouching() const { return Posture == POSTURE_CROUCHING; }

  // ---- the saved block, in its order
  int32_t wallSpare = 0;
  int32_t Side = 0;
  uint8_t Restart = 0;
  int32_t CameraState = CAMERA_NONE;
  uint8_t Cover = 0;
  float EndDistanceA = 10.0f;
  float EndDistanceB = 10.0f;
  float WallOffset = 1.5f;
  CVector3 Push{0.0f, 0.0f, 0.0f};
  uint8_t WallEnd = 0;
  CVector3 WallDirection{0.0f, 0.0f, 0.0f};
  CVector3 WallNormal{0.0f, 0.0f, 0.0f};
  CVector3 WallAngles{0.0f, 0.0f, 0.0f};
  uint8_t Entering = 1;
  CGameTime LastStepTime;
  CGameTime AnimationLock;  // always zero
  CGameTime AimOutEnd;
  CGameTime LeanReturnEarliest;
  CGameTime LeanReturnEnd;
  CGameTime SideSwitchEnd;
  int32_t LastShootSide = -1;
  int32_t RememberedAnimation = 0;
  CGameTime AnimationEndTime;
  float EntryStartYaw = 0.0f;
  float WallYaw = 0.0f;
  uint8_t AimOut = 0;
  uint8_t LeanOut = 0;
  // Not in the block.
  int32_t Posture = POSTURE_STANDING;
  CFSMElement* WallElement = nullptr;

 protected:
  void OnAdvanceRequest(int32_t steps) override { TogglePosture(steps); }

 private:
  // Starts the animation unless the one playing must finish first (see the source); its length or 0.
  float PlayWallAnimation(int32_t trackMask, int32_t animation, int32_t flags);
  // In, move right, move left or idle, or a lean-return whose end has passed (clearing that time);
  // never while reloading.
  bool MayMove();
  bool Reloading() const;
  void RequestWallCamera(int32_t state, const char* name);
  void RequestWalkCamera();
  float HalfBodyHeight() const;
};

// Registers the wall walk's maker.
void RegisterWallMovementModes();
