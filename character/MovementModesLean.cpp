// The player sneak and the lean modes.

#include "character/MovementModesLean.h"

#include <cmath>
#include <memory>

#include "character/CharacterAction.h"
#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ChunkTransfer.h"
#include "character/GameControl.h"
#include "character/ItemObject.h"
#include "character/MovementModesBasic.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationSlot.h"
#include "physics/PhysicsInst.h"
#include "scene/ObjectTypes.h"
#include "script/ScriptEvents.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

using character_chunks::CBlockCursor;
using character_chunks::TransferModeBlock;

constexpr int32_t kNoiseMoves = 0;  // NOISE_PC_MOVES
constexpr float kPi = 3.14159265358979f;

// The position is read from row 3 of the render matrix, where the translation sits, so it is the
// place the owner was last given for rendering.
CVector3 OwnerPosition(const CBaseCharacterObject& owner) {
  return CVector3(owner.renderMatrix.m[3][0], owner.renderMatrix.m[3][1], owner.renderMatrix.m[3][2]);
}

// Without registered camera hooks the answer is false, so the roll, jump and lean checks that use
// it do not hold the player back.
bool SpecialCameraMode() {
  const CMovementCameraHooks* hooks = GetMovementCameraHooks();
  return hooks && hooks->IsSpecialCameraMode();
}

bool ModeDrivenCamera() {
  const CMovementCameraHooks* hooks = GetMovementCameraHooks();
  return hooks && hooks->IsModeDrivenCamera();
}

// Codes 5 and 6, the forward diagonals, move at the sideways speed, while the backward diagonals 7
// and 8 move at the backward speed. Code 0 and any unknown code give 0.
float DirectionalSpeed(int32_t code, float forward, float sideways, float backward) {
  if (code == 1) return forward;
  if (code == 2 || code == 7 || code == 8) return backward;
  if (code >= 3 && code <= 6) return sideways;
  return 0.0f;
}

// The slot the owner would play for the type loops (its record's flag).
bool IsAnimationFlagged(CBaseCharacterObject& owner, int32_t type) {
  // A missing template or a negative slot counts as not looped, so the caller falls back to the
  // flags of a one-shot animation.
  const CMeshTemplate* tmpl = owner.GetMeshTemplate();
  const int32_t slot = owner.PickAnimation(type, -1);
  const CAnimationSlot* record = tmpl && slot >= 0 ? tmpl->GetAnimationSlot(slot) : nullptr;
  return record && record->Looped != 0;
}

// The animation that ends a lean (each pair of lean animations has one), or -1.
int32_t LeanOutAnimation(int32_t animation) {
  switch (animation) {
    case 149:
    case 150:
      return 151;
    case 152:
    case 153:
      return 154;
    case 155:
    case 156:
      return 157;
    case 158:
    case 159:
      return 160;
    default:
      return -1;
  }
}

}  // namespace

// ---- the player sneak -------------------------------------------------------------------------------------

CPlayerSneakMode::CPlayerSneakMode(CBaseCharacterObject* owner) : CMovementMode(owner, MM_SNEAK) {
  FasterKind = MM_WALK;
  SlowerKind = MM_NONE;
  CanLeave = 1;
  LockOnEntry = 0;
  TargetingPoseFree = 1;
  RequestCamera = 1;
  ActionFlag = 1;
}

float CPlayerSneakMode::GetSpeed() {
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  return t ? DirectionalSpeed(Direction, t->Sneak_F_speed, t->Sneak_LR_speed, t->Sneak_B_speed) : 0.0f;
}

int32_t CPlayerSneakMode::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  CPhysicsInst* body = Owner->physicsInst;
  // The crouched body size is set again on every input step while the player is not upright.
  if (!Upright && body) body->SetCharacterBodySize(1);
  if (flags & (MOVE_FORWARD | MOVE_BACKWARD | MOVE_STRAFE_LEFT | MOVE_STRAFE_RIGHT)) {
    const CBaseCharacterTemplate* t = Owner->GetCharacterTemplate();
    // The noise goes out on each input step with a movement key down. Its range is the template's
    // crouch range times NoiseMultiplier, and 0 without a template.
    Owner->GenerateNoise(kNoiseMoves, OwnerPosition(*Owner),
                         (t ? t->Crouch_noise_range : 0.0f) * NoiseMultiplier, false);
  }
  if (body && body->IsGrounded()) {
    if ((flags & MOVE_ROLL) && !SpecialCameraMode()) ChangeMode(MM_ROLL, false);
    if ((flags & MOVE_JUMP) && !SpecialCameraMode()) ChangeMode(MM_JUMP_WALK, false);
    // The lean is also open under a special camera when that camera is mode-driven, unlike the
    // roll and the jump. The early return keeps the sneak from playing one of its own animations
    // over the mode that has just taken over.
    if ((flags & MOVE_SPECIAL) && (!SpecialCameraMode() || ModeDrivenCamera()) && IsLeanAvailable()) {
      ChangeMode(MM_LEAN, false);
      return 0;
    }
  }
  DecodeDirection(flags);
  UpdateAnimation();
  return 1;
}

// Picks the crouched idle by priority: a throw in progress keeps its own animation, then a camera
// turn plays a turning step, and 75 is the plain idle.
int32_t CPlayerSneakMode::SelectSneakIdle() {
  const CCharacterAction* action = Owner->GetCurrentAction();
  if (action && (action->GetKind() == AM_THROW || action->GetKind() == AM_THROW_LOW)) {
    const int32_t legs = Owner->trackType[1], upper = Owner->trackType[0];
    // The legs' track decides first. With legs at 58 the answer is 58 whatever the upper track
    // plays; with legs at 75 and the upper track at 57 it is 57.
    if (legs >= 56 && legs <= 61) return legs;
    if (upper == 57 || upper == 60) return upper;
  }
  CMovementCameraHooks* hooks = GetMovementCameraHooks();
  const float turn = hooks ? hooks->GetCameraRotationStored() : 0.0f;
  if (turn != 0.0f) {
    // A turn can be nonzero only when hooks exist, so the pointer is used here without another
    // test. A 1 s clip gives a 0.25 s turn in TPP mode and 0.5 s otherwise.
    const float length = Owner->GetAnimationTimeByUniid(18) / (hooks->IsTPPMode() ? 4.0f : 2.0f);
    TurnEndTime = Now() + CGameTime::FromSeconds(length);
    IdleAnimation = turn < 0.0f ? 85 : 84;
    hooks->StoreCameraRotation();
    return IdleAnimation;
  }
  // The stored turn starts the animation, and TurnEndTime then holds it over the following calls,
  // which may find no new turn.
  return Now() < TurnEndTime ? IdleAnimation : 75;
}

float CPlayerSneakMode::UpdateAnimation() {
  if (!Owner) return 0.0f;
  if (Direction == 0) {
    Animation = Upright ? SelectIdleAnimation() : SelectSneakIdle();
  } else {
    // The moving animations lie in direction order from 2 (upright) or 76 (crouched). Direction 3
    // gives 2 + 3 - 1 = 4 upright and 76 + 3 - 1 = 78 crouched.
    Animation = (Upright ? 2 : 76) + Direction - 1;
  }
  LastDirection = Direction;
  const float length =
      Owner->ActivateAnimationByUniidIfDiff(2, Animation, 3, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  if (ApplyTargetingPose()) Owner->SyncUpperBodyAnimation();
  return length;
}

void CPlayerSneakMode::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  // The offsets are the saved layout and must stay as they are for existing saves to load. Bytes
  // 12 to 15 belong to no field, and the last field ends at 40 + 4 = 44, the block size.
  uint8_t block[kBlockSize] = {};
  TransferModeBlock(direction, block, kBlockSize, Owner ? Owner->Name : "", [this](CBlockCursor& c) {
    c.At(0, sneakSpare);
    c.At(4, spareMinusOne);
    c.At(8, spareZero);
    c.At(16, spareTimes[0]);
    c.At(24, spareTimes[1]);
    c.At(32, spareTimes[2]);
    c.At(40, LastDirection);
  });
}

// ---- the lean ---------------------------------------------------------------------------------------------

CPlayerLeanMode::CPlayerLeanMode(CBaseCharacterObject* owner) : CMovementMode(owner, MM_LEAN) {
  CanLeave = 1;
  LockOnEntry = 0;
  Phase = 0;
  RequestCamera = 1;
}

// Puts the lean back to its starting state. It also runs at the end of a lean, so that AimOut, the
// timers and the camera state do not leak into the next one.
void CPlayerLeanMode::Reset() {
  // A FireTimerEnd of ZERO means that no shot is running; the shot checks test for it explicitly.
  LeanTimerEnd = FireTimerEnd = CameraBlendStart = CGameTime::ZERO;
  // -1 matches neither idle (0 or 75), so HoldsUpperBody is true and AllowsAction false until the
  // first idle has been started.
  LeanAnimation = -1;
  AimOut = 0;
  LeanKeyHeld = 0;
  CameraState = CAMERA_NORMAL;
  StartRoll = 0.0f;
  StartOffset = CVector3(0.0f, 0.0f, 0.0f);
  CameraSettled = 0;
  LeanOffsetX = -5.0f;
  LeanRoll = 4.0f;
  CameraBlendTime = 0.25f;
  // The camera values above are defaults again, so the scripts have to be asked for theirs once
  // more.
  ParamsRequested = 0;
  SkipUpperSync = 0;
  CanLeave = 1;
  LockOnEntry = 0;
  Phase = 0;
}

void CPlayerLeanMode::SetLeanParams(float offsetX, float roll, float time) {
  LeanOffsetX = offsetX;
  LeanRoll = roll;
  // Ease divides by this time, so it must stay above zero.
  CameraBlendTime = time <= 0.0f ? 0.01f : time;
}

void CPlayerLeanMode::Move(const CVector3& /*direction*/) {
  StopOwner();
}

// Runs one step of the lean. Releasing the special key does not end it at once: the mode is left
// only when the lean animation is back at the idle and the camera has settled. Until then
// UpdateAnimation keeps playing the way back.
int32_t CPlayerLeanMode::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  if (!ParamsRequested && ModeDrivenCamera()) {
    RaiseCharacterEvent<SCRIPT_EVENT_GET_GOOGLE_LEAN_PARAMS>(Owner);
    ParamsRequested = 1;
  }
  DecodeDirection(flags);
  LeanKeyHeld = 1;
  if (!(flags & MOVE_SPECIAL)) {
    // Cleared first, so that only a NormalCamera call in this same step can report the camera as
    // settled.
    CameraSettled = 0;
    LeanKeyHeld = 0;
    NormalCamera();
    if (LeanAnimation == LeanIdle() && CameraSettled) {
      // The camera name depends on AimOut, so it is requested before Reset clears that field.
      Owner->RequestCamera(BasicCameraName());
      // AimOut and the owner are copied before the mode is left, because the reload is started
      // afterwards.
      const bool aimingOut = IsAimingOut();
      CBaseCharacterObject* owner = Owner;
      ReturnToBasicMode();
      if (aimingOut) {
        if (CCharacterAction* action = owner->GetCurrentAction()) action->ChangeAction(AM_RELOAD, true);
      }
      Reset();
      return 1;
    }
  }
  UpdateAnimation();
  return 1;
}

// Rising from a side lean takes two steps: 153 first gives its ending animation 154, and only the
// next choice, with LeanAnimation at 154, gives 148.
int32_t CPlayerLeanMode::UpAnimation() {
  const int32_t out = LeanOutAnimation(LeanAnimation);
  return out >= 0 ? out : 148;
}

int32_t CPlayerLeanMode::ReturnAnimation() {
  const int32_t idle = LeanIdle();
  if (const int32_t out = LeanOutAnimation(LeanAnimation); out >= 0) return out;
  // An aim-out ends in a reload, started only once the lean has come back to the idle, not while
  // an ending animation is still due.
  if (LeanAnimation == idle && AimOut && Owner) {
    if (CCharacterAction* action = Owner->GetCurrentAction()) action->ChangeAction(AM_RELOAD, true);
  }
  return idle;
}

// Gives the next step towards the left lean from the animation reached so far. From the idle it is
// 150 and then the held pose 149. From a right lean it is first 154, then 150 and 149. After a
// left shot (155 or 156) comes 157, which leads straight back to 149.
int32_t CPlayerLeanMode::LeftAnimation() {
  switch (LeanAnimation) {
    case 149:
    case 150:
      return 149;
    case 152:
    case 153:
      return 154;
    case 155:
    case 156:
      return 157;
    case 157:
      return 149;
    case 158:
    case 159:
      return 160;
    default:
      return 150;
  }
}

// Mirrors LeftAnimation: 153 leads into the held pose 152, and 160 after a right shot returns
// straight to it. From 157, on the left, the way goes through 153.
int32_t CPlayerLeanMode::RightAnimation() {
  switch (LeanAnimation) {
    case 149:
    case 150:
      return 151;
    case 152:
    case 153:
      return 152;
    case 155:
    case 156:
      return 157;
    case 157:
      return 153;
    case 158:
    case 159:
      return 160;
    case 160:
      return 152;
    default:
      return 153;
  }
}

float CPlayerLeanMode::UpdateAnimation() {
  if (!Owner) return 0.0f;
  Animation = -1;
  // A zero direction leads to ReturnAnimation, so aiming out, a released key or a blocked side all
  // bring the player back from the lean instead of freezing it.
  if (AimOut || !LeanKeyHeld) Direction = 0;
  if (!CanLean(0)) Direction = 0;
  // Only a player who came from the sneak can rise, as 148 lifts him from the crouch.
  if (Direction == 1 && PreviousKind != MM_SNEAK) Direction = 0;
  const int32_t idle = LeanIdle();
  int32_t chosen = idle;
  int32_t mask = 3;
  switch (Direction) {
    case 1:
      chosen = UpAnimation();
      break;
    case 4:
    case 6:
    case 8:
      chosen = RightAnimation();
      break;
    case 3:
    case 5:
    case 7:
      chosen = LeftAnimation();
      break;
    default:
      chosen = ReturnAnimation();
      // The idle alone plays with mask 2, and only for it is the upper body synchronised below.
      mask = chosen == idle ? 2 : 3;
      break;
  }
  const int32_t flags = IsAnimationFlagged(*Owner, chosen) ? 3 : 2;
  const float length = PlayLeanAnimation(mask, chosen, flags);
  // A length of 0 means that the animation was refused, and then the targeting pose is not applied
  // either.
  if (length != 0.0f && ApplyTargetingPose() && LeanAnimation == idle && !SkipUpperSync)
    Owner->SyncUpperBodyAnimation();
  return length;
}

float CPlayerLeanMode::PlayLeanAnimation(int32_t trackMask, int32_t animation, int32_t flags) {
  if (!Owner) return 0.0f;
  const CGameTime now = Now();
  const int32_t idle = LeanIdle();
  // FireTimerEnd lies 0.3 s past the end of the shot, so the lean cannot move on between two quick
  // shots.
  if (FireTimerEnd != CGameTime::ZERO && now < FireTimerEnd) return 0.0f;
  // The idle, the raised pose 148 and the held poses 149 and 152 may be interrupted at any time.
  // Others, such as the lean-in 150, must reach LeanTimerEnd first.
  if (now < LeanTimerEnd && LeanAnimation != idle && LeanAnimation != 148 && LeanAnimation != 149 &&
      LeanAnimation != 152)
    return 0.0f;  // a transition still plays
  float factor = 1.0f;
  int32_t played = animation;
  const bool sneak = PreviousKind == MM_SNEAK;
  CMovementCameraHooks* hooks = GetMovementCameraHooks();
  const float turn = hooks ? hooks->GetCameraRotationStored() : 0.0f;
  if (turn != 0.0f) {
    const float turnLength = Owner->GetAnimationTimeByUniid(sneak ? 84 : 18);
    TurnEndTime = now + CGameTime::FromSeconds(turnLength / (hooks->IsTPPMode() ? 4.0f : 2.0f));
    // A camera turn replaces only the animation that is played. The requested one is still
    // recorded in LeanAnimation below, so the sequence of lean steps goes on as if it had been
    // shown.
    IdleAnimation = played = turn < 0.0f ? (sneak ? 85 : 19) : (sneak ? 84 : 18);
    hooks->StoreCameraRotation();
    factor = 0.25f;
  }
  if (now < TurnEndTime) {
    played = IdleAnimation;
    factor = 0.25f;
  }
  SkipUpperSync = 0;
  float length = Owner->ActivateAnimationByUniidIfDiff(trackMask, played, flags, 0, -1, -1, -1,
                                                       CGameTime::ZERO, 1.0f, -1.0f);
  LeanAnimation = animation;
  length *= factor;
  if (animation == 157 || animation == 160) {
    CBaseObject* weapon = Owner->GetCurrentWeapon();
    if (weapon && (weapon->GetType() & TYPE_WEAPON)) static_cast<CWeaponObject*>(weapon)->SetLastActionTime();
    // With no direction held, the step after a shot counts only up to its "!STOP" key, so the
    // return to the idle can start before the clip ends. This length replaces the scaled one.
    if (Direction == 0) length = GetAnimationKeyTime(animation, "!STOP");
  }
  LeanTimerEnd = now + CGameTime::FromSeconds(length);
  const bool turning = played == 18 || played == 19 || played == 84 || played == 85;
  TransitionBusy = LeanAnimation == idle || turning ? 0 : 1;
  switch (animation) {
    case 149:
    case 150:
    case 155:
    case 156:
      SideCamera(CAMERA_LEFT);
      break;
    case 152:
    case 153:
    case 158:
    case 159:
      SideCamera(CAMERA_RIGHT);
      break;
    case 157:
    case 160:
      // While a direction is held the camera stays where it is, since the player may go straight
      // back into the held lean.
      if (Direction == 0) NormalCamera();
      break;
    default:
      NormalCamera();
      break;
  }
  return length;
}

// Tests the free space beside the owner at 1.5 body widths, 10 above his position. Standing,
// forward and straight back need no room, and without a free-space map the lean is allowed.
bool CPlayerLeanMode::CanLean(int32_t /*test*/) {
  if (!Owner || Direction == 0 || Direction == 1 || Direction == 2) return true;
  const float side = Direction == 4 || Direction == 6 || Direction == 8 ? -1.0f : 1.0f;
  const float r = side * Owner->bodyWidth * 0.5f * 3.0f;
  const float yaw = Owner->Rotation.y * kPi / 180.0f;
  const CVector3 p = OwnerPosition(*Owner);
  // Left is positive and right negative. With a body width of 4, a right lean gives r = -6; at yaw
  // 0 the probe lies at x - 6, at yaw 90 at z + 6.
  const CVector3 probe(p.x + r * std::cos(yaw), p.y + 10.0f, p.z - r * std::sin(yaw));
  CFreeSpaceMap* map = GetFreeSpaceMap();
  return !map || map->IsSpaceFree(probe, 6.0f, 6.0f, 0.22f, 10);
}

// Chooses the shot's animation and records it as the lean's state, but does not play it; that is
// left to the caller. A shot starts only from the idle, the raised pose or a held side pose, not
// during a lean-in or a return.
int32_t CPlayerLeanMode::SelectFireAnimation(bool& handled) {
  handled = false;
  if (!Owner || AimOut || !CanLean(1)) return 0;
  const CGameTime now = Now();
  const int32_t idle = LeanIdle();
  const int32_t idleAttack = PreviousKind == MM_SNEAK ? 55 : 54;
  int32_t result = 0;
  // Within the window of the last shot, a further one takes the repeating form: 149 gives 156 for
  // the first shot, and 155 for those that follow.
  if (FireTimerEnd != CGameTime::ZERO && now < FireTimerEnd) {
    switch (LeanAnimation) {
      case 155:
      case 158:
      case 161:
        result = LeanAnimation;
        break;
      case 156:
        result = 155;
        break;
      case 159:
        result = 158;
        break;
      case 148:
        result = 161;
        break;
      default:
        result = LeanAnimation == idleAttack ? idleAttack : 0;
        break;
    }
  } else if (LeanAnimation == 152) {
    result = 159;
  } else if (LeanAnimation == 149) {
    result = 156;
  } else if (LeanAnimation == idle) {
    result = idleAttack;
  } else if (LeanAnimation == 148) {
    result = 161;
  }
  if (result == 0) return 0;
  handled = true;
  LeanAnimation = result;
  LeanTimerEnd = now + CGameTime::FromSeconds(Owner->GetAnimationTimeByUniid(result));
  // For a 0.7 s clip the window lasts 1.0 s. A shot at 0.8 s still continues the series, and
  // PlayLeanAnimation refuses other animations until the window closes.
  FireTimerEnd = LeanTimerEnd + CGameTime::FromSeconds(0.3);
  return result;
}

float CPlayerLeanMode::Ease(float& g) const {
  // g is the raw share of the blend time and can exceed 1, which NormalCamera uses to see that the
  // blend is over; only the eased value is limited. At a quarter of the time the result is
  // (sin(-45°) + 1) / 2, about 0.15, and at half it is 0.5.
  g = static_cast<float>(Now().TimeDifference(CameraBlendStart)) / CameraBlendTime;
  const float limited = std::fmin(g, 1.0f);
  return (std::sin((limited - 0.5f) * kPi) + 1.0f) * 0.5f;
}

void CPlayerLeanMode::RequestNamedCamera(const char* name) {
  if (Owner) Owner->RequestCamera(name);
}

// Brings the camera back from a lean and sets CameraSettled when it has arrived, which
// ProcessInput waits for before leaving the mode. A named camera counts as settled at once, except
// for the raised pose 148, which keeps its own camera.
void CPlayerLeanMode::NormalCamera() {
  if (!ModeDrivenCamera() || !gGameControl) {
    if (LeanAnimation == 148) {
      if (CameraState != CAMERA_UP) {
        RequestNamedCamera("sneak_up");
        CameraState = CAMERA_UP;
      }
      return;
    }
    CameraSettled = 1;
    if (CameraState != CAMERA_NORMAL) {
      RequestNamedCamera(BasicCameraName());
      CameraState = CAMERA_NORMAL;
    }
    return;
  }
  // With a direction held nothing changes, and CameraSettled keeps its value.
  if (Direction != 0) return;
  CCameraSettings& actual = gGameControl->CameraSettingsActual;
  const CVector3 copy = gGameControl->LookAtPointCopy;
  // The first call after a side camera starts the blend and notes the offset to fade out. Later
  // calls read the roll back from the camera, so the eased share then applies to the roll still
  // left.
  if (CameraState != CAMERA_NORMAL) {
    CameraBlendStart = Now();
    StartOffset = CVector3(actual.LookAtPoint[0], actual.LookAtPoint[1], actual.LookAtPoint[2]) - copy;
    if (gConsole) gConsole->print("Normal camera");
  } else {
    StartRoll = actual.CameraZRotation;
  }
  float g = 0.0f;
  const float t = Ease(g);
  // If no side camera was used since Reset, the blend start is still ZERO, so the share is
  // normally far above 1 and the camera settles in the first call.
  if (g >= 1.0f) CameraSettled = 1;
  actual.CameraZRotation = StartRoll * (1.0f - t);
  const CVector3 offset = StartOffset * (1.0f - t);
  actual.LookAtPoint[0] = copy.x + offset.x;
  actual.LookAtPoint[1] = copy.y + offset.y;
  actual.LookAtPoint[2] = copy.z + offset.z;
  CameraState = CAMERA_NORMAL;
}

// The camera of a lean to one side (CAMERA_LEFT or CAMERA_RIGHT, +1 and -1): the roll and the sideways
// look-at offset ease towards the side's values; without a mode-driven camera the named camera is asked.
void CPlayerLeanMode::SideCamera(ECameraState side) {
  if (!ModeDrivenCamera() || !gGameControl) {
    if (CameraState != side) {
      RequestNamedCamera(side == CAMERA_LEFT ? "sneak_left" : "sneak_right");
      CameraState = side;
    }
    return;
  }
  CCameraSettings& actual = gGameControl->CameraSettingsActual;
  const CVector3 copy = gGameControl->LookAtPointCopy;
  if (CameraState == side) {
    StartRoll = actual.CameraZRotation;
  } else {
    CameraBlendStart = Now();
    StartOffset = CVector3(actual.LookAtPoint[0], actual.LookAtPoint[1], actual.LookAtPoint[2]) - copy;
  }
  // The enum values serve as the sign. With the defaults, a left lean ends at roll 4 and x offset
  // -1 * -5 = 5, a right lean at roll -4 and x offset -5. The y and z offsets fade to 0.
  const float sign = static_cast<float>(side);
  float g = 0.0f;
  const float t = Ease(g);
  actual.CameraZRotation = StartRoll + t * (sign * LeanRoll - StartRoll);
  actual.LookAtPoint[0] = copy.x + StartOffset.x + t * (-sign * LeanOffsetX - StartOffset.x);
  actual.LookAtPoint[1] = copy.y + StartOffset.y * (1.0f - t);
  actual.LookAtPoint[2] = copy.z + StartOffset.z * (1.0f - t);
  CameraState = side;
}

void CPlayerLeanMode::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  // As in the sneak, the offsets are the saved layout, ending at 76 + 4 = 80. ParamsRequested and
  // SkipUpperSync are not stored.
  uint8_t block[kBlockSize] = {};
  TransferModeBlock(direction, block, kBlockSize, Owner ? Owner->Name : "", [this](CBlockCursor& c) {
    c.At(0, leanSpare);
    c.At(8, LeanTimerEnd);
    c.At(16, FireTimerEnd);
    c.At(24, LeanAnimation);
    c.At(28, AimOut);
    c.At(29, leanSpareByte);
    c.At(30, LeanKeyHeld);
    c.At(32, CameraState);
    c.At(40, CameraBlendStart);
    c.At(48, StartRoll);
    c.At(52, StartOffset);
    c.At(64, CameraSettled);
    c.At(68, LeanOffsetX);
    c.At(72, LeanRoll);
    c.At(76, CameraBlendTime);
  });
}

// ---- the makers ----------------------------------------------------------------------------------------

namespace {

std::unique_ptr<CMovementMode> MakeSneak(CBaseCharacterObject& owner) {
  // The game type is checked each time a mode is made, not at registration, so the makers can be
  // registered before the settings are loaded. Without settings the plain sneak is made.
  if (gGlobalFeel && gGlobalFeel->GameType == 1) return std::make_unique<CPlayerSneakMode>(&owner);
  return std::make_unique<CBasicMovementMode>(&owner, MM_SNEAK);
}

std::unique_ptr<CMovementMode> MakeLean(CBaseCharacterObject& owner) {
  return std::make_unique<CPlayerLeanMode>(&owner);
}

}  // namespace

void RegisterLeanMovementModes() {
  CMovementMode::RegisterMaker(MM_SNEAK, &MakeSneak);
  CMovementMode::RegisterMaker(MM_LEAN, &MakeLean);
}
