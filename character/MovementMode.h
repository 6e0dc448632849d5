#pragma once
// CMovementMode: the state object of one way a player character moves (run, walk, sneak, jump,
// ladder, ...). A player character owns one mode of every kind, made once at its game start or load
// and kept sorted by kind; exactly one is current. Every frame the player control hands the current
// mode the input vector and flags: the mode decides whether to hand over to another mode (always
// through ChangeMode on the current mode), picks the character's animation, raises movement noise and
// drives the character's capsule. The concrete modes derive from this base and register their makers
// by kind; a kind without a registered class has no mode, so a request for it finds nothing. Main
// thread.

#include <cstdint>
#include <memory>

#include "core/time/GameTime.h"
#include "math/Vector3.h"

class CBaseCharacterObject;
class CBaseObject;

enum EMovementModeKind : int32_t {
  MM_NONE = 0,
  MM_RUN = 1,
  MM_JUMP = 2,
  MM_JUMP_WALK = 3,
  MM_CLIMB = 4,
  MM_WALK = 5,
  MM_SNEAK = 6,
  MM_CATCH = 7,
  MM_SILENTKILL = 8,
  MM_ROLL = 9,
  MM_WALL_WALK = 10,
  MM_NULL = 11,
  MM_BLOCK = 12,
  MM_TOPOINT = 13,
  MM_CARRY = 14,
  MM_TUNEL_JUMP_IN = 15,
  MM_TUNEL_JUMP_OUT = 16,
  MM_SNEAK_TUNEL = 17,
  MM_LEAN = 18,  // no script constant names it
  MM_USER = 19,
  MM_CLIMB_JUMP = 20,
  MM_CLIMB_END_UP = 21,
  MM_CLIMB_END_DOWN = 22,
  MM_CLIMB_START_UP = 23,
  MM_CLIMB_START_DOWN = 24,
};

// The movement input flags of a frame.
enum EMoveFlags : int32_t {
  MOVE_FORWARD = 1,
  MOVE_BACKWARD = 2,
  MOVE_STRAFE_LEFT = 4,
  MOVE_STRAFE_RIGHT = 8,
  MOVE_SNEAK = 16,
  MOVE_ROLL = 32,
  MOVE_JUMP = 64,
  MOVE_ON_LADDER = 128,
  MOVE_SPECIAL = 256,
  MOVE_RUN = 512,
  MOVE_WALK = 1024,
  MOVE_ATTACK = 1 << 30,
};

// What the modes read of the game control: the camera's pending body turn and its modes. The game
// control installs itself; without it everything reads clear and storing the turn does nothing.
class CMovementCameraHooks {
 public:
  virtual ~CMovementCameraHooks() = default;
  // The body turn the camera asks for (its sign gives the side), 0 for none.
  virtual float GetCameraRotationStored() const = 0;
  // The turn is taken: the pending value is cleared.
  virtual void StoreCameraRotation() = 0;
  virtual bool IsTPPMode() const = 0;
  virtual bool IsSpecialCameraMode() const = 0;
  virtual bool IsModeDrivenCamera() const = 0;
};
CMovementCameraHooks* GetMovementCameraHooks();
void SetMovementCameraHooks(CMovementCameraHooks* hooks);

class CMovementMode {
 public:
  static constexpr int32_t kSavedBlockSize = 93;

  CMovementMode(CBaseCharacterObject* owner, int32_t kind);
  virtual ~CMovementMode() = default;
  CMovementMode(const CMovementMode&) = delete;
  CMovementMode& operator=(const CMovementMode&) = delete;

  // ---- the fifteen operations, with the base behaviour
  virtual float GetSpeed() { return 0.0f; }
  // Called on the old mode when a change of mode is forced.
  virtual void Reset() {}
  virtual void SetNoiseMultiplier(float value) { NoiseMultiplier = value; }
  // Drives the owner's capsule along the direction at GetSpeed.
  virtual void Move(const CVector3& direction);
  virtual void ReservedHook(int32_t) {}
  // Decodes the direction (the run mode raises "OnPlayerAction" "run" on a new non-zero code); 1.
  virtual int32_t ProcessInput(int32_t flags);
  // Starts the mode's animation; its length in seconds.
  virtual float UpdateAnimation() { return 0.0f; }
  virtual int32_t GetCameraAnimation() { return 0; }
  virtual bool HoldsUpperBody() { return false; }
  // Direction 0 writes, 1 reads: "mv_C" (93 bytes) and "Prev".
  virtual void Serialize(int32_t direction);
  virtual bool AllowsAction() { return true; }
  virtual void SetAimOut(bool) {}
  virtual bool SupportsAimOut() { return false; }
  virtual bool IsAimingOut() { return false; }
  virtual bool CanTarget(CBaseObject*) { return true; }
  // The object is being deleted: the mode drops every reference it holds to it.
  virtual void OnObjectDeleted(CBaseObject* object) {}

  // ---- switching
  // Hands the owner over to its mode of the kind (see the source); the new current mode, or null when
  // the change is refused or the owner has no mode of the kind.
  CMovementMode* ChangeMode(int32_t kind, bool force);
  // The speed chain: -1 slower, +1 faster, more steps along the chain; a jump changes only the mode it
  // returns to.
  void AdvanceMode(int32_t steps);
  // A forced change back to the previous basic mode, or to sneak.
  void ReturnToBasicMode();
  void DecodeDirection(int32_t flags);
  void SetInputVector(const CVector3& vector) { InputVector = vector; }

  // ---- the shared animation rules
  // The idle or turning animation of the upright modes.
  int32_t SelectIdleAnimation();
  // Puts the upper body into the targeting pose while the weapon is busy; whether the mode's own
  // animation may take the upper body too.
  bool ApplyTargetingPose();
  bool IsLeanAvailable() const;
  // Seconds from the start of the animation type's slot to the named key; 0 when there is none.
  float GetAnimationKeyTime(int32_t animation, const char* key) const;
  float GetCameraKeyTime(int32_t animation) const { return GetAnimationKeyTime(animation, "!CAMERA"); }

  // ---- queries on the owner's table
  int32_t GetPreviousKindOf(int32_t kind) const;
  int32_t GetFasterKindOf(int32_t kind) const;
  int32_t GetSlowerKindOf(int32_t kind) const;
  int32_t WalkFasterChain(int32_t steps) const;
  int32_t WalkSlowerChain(int32_t steps) const;
  static bool IsBasicKind(int32_t kind) { return kind == MM_RUN || kind == MM_WALK || kind == MM_SNEAK; }
  bool IsOwnerActionOtherThan(int32_t kind) const;
  void StopOwner();
  int32_t ConsumeEntryLock();

  int32_t GetKind() const { return Kind; }
  const char* GetName() const { return Name; }
  CBaseCharacterObject* GetOwner() const { return Owner; }
  // The mode's name string by kind ("run", "jump_run", ...); null for a kind without a mode.
  static const char* NameOfKind(int32_t kind);

  // A mode of the kind for the character from the registered maker; null for a kind without one.
  static std::unique_ptr<CMovementMode> Make(CBaseCharacterObject& owner, int32_t kind);
  using Maker = std::unique_ptr<CMovementMode> (*)(CBaseCharacterObject& owner);
  static void RegisterMaker(int32_t kind, Maker maker);

  // ---- the state, in the order of the saved block
  uint8_t spareByte = 0;
  uint8_t TargetingPoseFree = 0;
  uint8_t Locked = 0;
  int32_t FasterKind = MM_NONE;
  int32_t SlowerKind = MM_NONE;
  uint8_t CanLeave = 1;
  // 0: the mode allows no hand action (the current action is forced free).
  uint8_t ActionFlag = 0;
  CGameTime TurnEndTime;
  int32_t LockOnEntry = 0;
  CGameTime PhaseStart;
  CGameTime PhaseEnd;
  int32_t Phase = 0;
  int32_t spareOne = 1;
  int32_t Animation = 0;
  int32_t Direction = 0;
  CVector3 InputVector{0.0f, 0.0f, 0.0f};
  uint8_t TransitionBusy = 0;
  float NoiseMultiplier = 1.0f;
  int32_t IdleAnimation = 18;
  uint8_t Upright = 0;
  CBaseCharacterObject* Owner = nullptr;
  uint8_t RequestCamera = 1;
  int32_t PreviousKind = MM_NONE;
  const char* Name = nullptr;
  int32_t Kind = MM_NONE;

 protected:
  // A change refused while the mode is locked (the block mode remembers the kind asked for).
  virtual void OnChangeRefused(int32_t kind) {}
  // An AdvanceMode request to a mode that handles it itself (the wall walk's posture).
  virtual void OnAdvanceRequest(int32_t steps) {}
  // The owner's "OnPlayerAction" with the name.
  void RaisePlayerAction(const char* name) const;
  // The owner's frame clock.
  static CGameTime Now();
};
