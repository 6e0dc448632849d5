// The methods through which the player's input and the scripts steer the player character: each works
// on the current movement mode and the current action; a character without modes is left alone.

#include <strings.h>

#include <algorithm>

#include "character/CharacterAction.h"
#include "character/CharacterActions.h"
#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/GameControl.h"
#include "character/MovementMode.h"
#include "character/MovementModesLean.h"
#include "character/MovementModesSpecial.h"
#include "character/MovementModesWall.h"
#include "core/frame/GameFrame.h"
#include "render/camera/GameCamera.h"
#include "script/ScriptEvents.h"
#include "world/freespace/FSMElement.h"

namespace {
// How long a touch of a ladder lets the modes step on.
constexpr double kLadderTouchSeconds = 0.25;
}  // namespace

// Ignores case and passes over modes that have no name. The pointer still belongs to modes_, so
// the caller must not delete it.
CMovementMode* CBaseCharacterObject::FindMovementModeByName(const char* name) const {
  if (!name) return nullptr;
  for (const auto& mode : modes_)
    if (mode->GetName() && strcasecmp(mode->GetName(), name) == 0) return mode.get();
  return nullptr;
}

CCharacterAction* CBaseCharacterObject::FindActionByName(const char* name) const {
  if (!name) return nullptr;
  for (const auto& action : actions_)
    if (action->GetName() && strcasecmp(action->GetName(), name) == 0) return action.get();
  return nullptr;
}

// The gate for player input: it does nothing for characters off the player list or while the game
// is loading. ControlMovement itself has no such checks.
void CBaseCharacterObject::ControlPlayerMovement(const CVector3& move, float yaw, float pitch,
                                                 int32_t flags) {
  if (!links_.IsOnPlayerCharactersList || GameFrame().GetState() == GAME_STATE_LOADING) return;
  ControlMovement(move, yaw, pitch, flags);
}

void CBaseCharacterObject::ControlMovement(const CVector3& move, float /*yaw*/, float /*pitch*/,
                                           int32_t flags) {
  // A ladder touched in the last moments: the modes may step on.
  if (const auto* ladder = static_cast<const CFSMElement*>(ladderContact_)) {
    // The touch expires by time, so SetLadderContact has to be called again at least every 0.25
    // seconds for the flag to stay on.
    const bool recent = GameFrame().CurrentFrameTime.TimeDifference(ladderTouchTime_) <= kLadderTouchSeconds;
    if ((ladder->KindFlags & CFSMElement::KIND_FLAG_LADDER) && ladder->Touching && recent)
      flags |= MOVE_ON_LADDER;
  }
  if (!currentMode_ || !physicsInst) return;
  currentMode_->SetInputVector(move);
  // ProcessInput may switch the mode, so the pointer is tested again, and Move goes to whichever
  // mode is current by then.
  if (currentMode_->ProcessInput(flags) && currentMode_) currentMode_->Move(move);
}

void CBaseCharacterObject::TouchWall(void* element) {
  // A wall touched in the wall walk is the mode's wall from now on.
  auto* wall = static_cast<CFSMElement*>(element);
  // The cast is valid only for the wall walk, which is why the mode is tested first; in other
  // modes the touch is dropped.
  if (wall && GetActualMovementMode() == MM_WALL_WALK)
    static_cast<CMovementModeWallWalk*>(currentMode_)->SetWallElement(wall);
}

// A null element keeps the earlier contact, which then runs out through its age in
// ControlMovement.
void CBaseCharacterObject::SetLadderContact(void* element) {
  auto* ladder = static_cast<CFSMElement*>(element);
  if (!ladder) return;
  ladderContact_ = ladder;
  ladder->Touching = 1;
  ladderTouchTime_ = GameFrame().CurrentFrameTime;
}

void CBaseCharacterObject::ControlPlayerAction(int32_t request) {
  if (!currentMode_ || currentMode_->GetKind() == MM_NULL || !currentAction_) return;
  currentAction_->Update(request);
}

void CBaseCharacterObject::ChangeMovementMode(int32_t kind, bool force, bool basicOnly) {
  if (!currentMode_) return;
  // With basicOnly, a kind that is not basic is replaced by the sneak mode, not refused.
  if (basicOnly && !CMovementMode::IsBasicKind(kind)) kind = MM_SNEAK;
  currentMode_->ChangeMode(kind, force);
}

void CBaseCharacterObject::RequestRunMode() {
  if (currentMode_) currentMode_->ChangeMode(MM_RUN, true);
}

void CBaseCharacterObject::RequestWalkMode() {
  if (currentMode_) currentMode_->ChangeMode(MM_WALK, true);
}

void CBaseCharacterObject::RequestSneakMode(bool upright) {
  if (!currentMode_) return;
  currentMode_->ChangeMode(MM_SNEAK, true);
  // ChangeMode may not have led to the sneak mode, so the kind is read again before the posture is
  // set on it.
  if (currentMode_->GetKind() == MM_SNEAK) currentMode_->Upright = upright ? 1 : 0;
}

void CBaseCharacterObject::AdvanceMovementMode(int32_t step) {
  if (currentMode_) currentMode_->AdvanceMode(step);
}

// Reaches the mode of that kind even when it is not the current one; a kind the character lacks is
// ignored.
void CBaseCharacterObject::SetMovementModeNoiseMultiplier(int32_t kind, float value) {
  if (CMovementMode* mode = FindMovementMode(kind)) mode->SetNoiseMultiplier(value);
}

// Enters the block mode and stores where to go back to. A basic mode or the sneak tunnel returns
// to itself, any other to the mode before it, and MM_NONE becomes MM_WALK. A repeated call during
// a block changes nothing, so the stored return kind survives.
void CBaseCharacterObject::PlayerBlock(int32_t hold) {
  if (!currentMode_ || currentMode_->GetKind() == MM_BLOCK) return;
  const int32_t kind = currentMode_->GetKind();
  int32_t returnKind = kind;
  if (!CMovementMode::IsBasicKind(kind) && kind != MM_SNEAK_TUNEL) {
    // Read before Reset and before the change to the block mode, so that neither can alter the
    // value.
    returnKind = currentMode_->PreviousKind;
    currentMode_->Reset();
  }
  // A burst in progress is ended before the block begins, while the attack is still the current
  // action.
  if (currentAction_ && currentAction_->GetKind() == AM_ATTACK) {
    currentAction_->EndBurstIfNeeded(1);
    currentAction_->ClearBurstFlag();
  }
  if (returnKind == MM_NONE) returnKind = MM_WALK;
  currentMode_->ChangeMode(MM_BLOCK, true);
  if (currentMode_->GetKind() != MM_BLOCK) return;
  // After the change currentMode_ points to another object, so the block settings can only be made
  // here, once its kind is confirmed.
  auto* block = static_cast<CMovementModeBlock*>(currentMode_);
  block->Locked = 1;
  block->ReturnKind = returnKind;
  block->SetHold(static_cast<uint8_t>(hold != 0));
}

// Leaves the way out to the mode's own Release and does not pick a mode here; outside a block it
// does nothing.
void CBaseCharacterObject::PlayerUnBlock() {
  if (currentMode_ && currentMode_->GetKind() == MM_BLOCK)
    static_cast<CMovementModeBlock*>(currentMode_)->Release();
}

// The target, the callback and the following mode are stored only if the change took effect.
// Otherwise the whole request is dropped without a word to the caller.
void CBaseCharacterObject::PlayerMoveToPoint(const CVector3& point, int32_t moveKind, int32_t nextKind,
                                             const char* callback) {
  if (!currentMode_) return;
  currentMode_->ChangeMode(MM_TOPOINT, true);
  if (currentMode_->GetKind() != MM_TOPOINT) return;
  auto* mode = static_cast<CMovementModeToPoint*>(currentMode_);
  mode->SetTarget(point, moveKind);
  mode->SetCallbackName(callback);
  mode->NextKind = nextKind;
}

void CBaseCharacterObject::RequestNormalAttack() {
  if (currentAction_) currentAction_->ChangeAction(AM_ATTACK, false);
}

// Characters off the player list reload through NPCReload and need no current action; players go
// through the action change.
void CBaseCharacterObject::ReloadWeapon() {
  if (!links_.IsOnPlayerCharactersList) {
    NPCReload();
    return;
  }
  if (currentAction_) currentAction_->ChangeAction(AM_RELOAD, false);
}

void CBaseCharacterObject::OnPlayerHit() {
  // The weapon templates carry no reload-on-hit setting: a hit changes no action.
}

void CBaseCharacterObject::RequestThrowObject() {
  if (currentMode_ && currentAction_) currentAction_->ChangeAction(AM_THROW, false);
}

// A throw already under way is not replaced, so its object stays the same. The new object is
// handed over only when the wanted action has really become current, which also makes the cast
// valid for both kinds of throw.
void CBaseCharacterObject::ThrowObject(CBaseObject* object, bool low) {
  if (!object || !currentAction_) return;
  const int32_t kind = currentAction_->GetKind();
  if (kind == AM_THROW || kind == AM_THROW_LOW) return;
  const int32_t wanted = low ? AM_THROW_LOW : AM_THROW;
  currentAction_->ChangeAction(wanted, false);
  if (currentAction_ && currentAction_->GetKind() == wanted)
    static_cast<CCharacterActionThrow*>(currentAction_)->SetThrownObject(object);
}

// Outside the lean mode the values are dropped and not kept for a later lean.
void CBaseCharacterObject::SetLeanParams(float offsetX, float roll, float time) {
  if (currentMode_ && currentMode_->GetKind() == MM_LEAN)
    static_cast<CPlayerLeanMode*>(currentMode_)->SetLeanParams(offsetX, roll, time);
}

// While a weapon is being drawn this gives the weapon of that action, which may differ from
// currentWeapon_.
CBaseObject* CBaseCharacterObject::GetCurrentOrQueuedWeapon() const {
  if (currentAction_ && currentAction_->GetKind() == AM_DRAW_WEAPON)
    return static_cast<const CCharacterActionDrawWeapon*>(currentAction_)->WeaponToDraw;
  return currentWeapon_;
}

// Needs the free action as well as a fitting mode. The wall walk decides for itself, and otherwise
// only the basic modes allow a throw.
bool CBaseCharacterObject::AllowThrowObject() const {
  if (!currentAction_ || currentAction_->GetKind() != AM_FREE || !currentMode_) return false;
  if (currentMode_->GetKind() == MM_WALL_WALK)
    return static_cast<const CMovementModeWallWalk*>(currentMode_)->CanThrowNow();
  return CMovementMode::IsBasicKind(currentMode_->GetKind());
}

// True means only that the event was raised, not that a script handled it.
bool CBaseCharacterObject::RaisePlayerAction(const char* name) {
  if (!name) return false;
  RaiseCharacterEvent<SCRIPT_EVENT_ON_PLAYER_ACTION>(this, name);
  return true;
}

void CBaseCharacterObject::RequestCamera(const char* modeName) {
  RaiseCharacterEvent<SCRIPT_EVENT_REQUEST_CAMERA>(this, modeName ? modeName : "");
}

void CBaseCharacterObject::ResetProcBodyRotation() {
  // Relies on the joint values from PROCANIM_BODY1 to PROCANIM_RIGHTARM being consecutive; a joint
  // inserted between them is reset too.
  for (int32_t joint = PROCANIM_BODY1; joint <= PROCANIM_RIGHTARM; ++joint)
    SetProceduralRotation(joint, 0, 0, 0);
}

void CBaseCharacterObject::ResetBodyRotationToCamera() {
  ResetProcBodyRotation();
  const GameCamera* camera = CGameControl::GetGameCamera();
  // The body yaw is set half a turn from the camera's: a camera yaw of 200 gives 20. Without a
  // camera, only the joints are reset.
  if (gGameControl && camera) gGameControl->SetBodyYaw(camera->camRotation.y - 180.0f);
}
