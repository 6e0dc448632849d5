// The methods through which the player's input and the scripts steer the player character: each works
// on the current movement mode and the current action; a character without modes is left alone.

#include <strings.h>

#include <algorithm>

#include "character/CharacterAction.h"
#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/GameControl.h"
#include "character/MovementMode.h"
#include "core/frame/GameFrame.h"
#include "render/camera/GameCamera.h"
#include "script/ScriptEvents.h"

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

void CBaseCharacterObject::ControlPlayerMovement(const CVector3& move, float yaw, float pitch,
                                                 int32_t flags) {
  if (!links_.IsOnPlayerCharactersList || GameFrame().GetState() == GAME_STATE_LOADING) return;
  ControlMovement(move, yaw, pitch, flags);
}

void CBaseCharacterObject::ControlMovement(const CVector3& move, float /*yaw*/, float /*pitch*/,
                                           int32_t flags) {
  // (A touched, usable ladder adds MOVE_ON_LADDER here once free-space elements exist.)
  if (!currentMode_ || !physicsInst) return;
  currentMode_->SetInputVector(move);
  if (currentMode_->ProcessInput(flags) && currentMode_) currentMode_->Move(move);
}

void CBaseCharacterObject::ControlPlayerAction(int32_t request) {
  if (!currentMode_ || currentMode_->GetKind() == MM_NULL || !currentAction_) return;
  currentAction_->Update(request);
}

void CBaseCharacterObject::ChangeMovementMode(int32_t kind, bool force, bool basicOnly) {
  if (!currentMode_) return;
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
  if (currentMode_->GetKind() == MM_SNEAK) currentMode_->Upright = upright ? 1 : 0;
}

void CBaseCharacterObject::AdvanceMovementMode(int32_t step) {
  if (currentMode_) currentMode_->AdvanceMode(step);
}

void CBaseCharacterObject::SetMovementModeNoiseMultiplier(int32_t kind, float value) {
  if (CMovementMode* mode = FindMovementMode(kind)) mode->SetNoiseMultiplier(value);
}

bool CBaseCharacterObject::AllowThrowObject() const {
  if (!currentAction_ || currentAction_->GetKind() != AM_FREE || !currentMode_) return false;
  // (In the wall walk its four lean animations allow a throw once the wall walk exists.)
  return CMovementMode::IsBasicKind(currentMode_->GetKind());
}

bool CBaseCharacterObject::RaisePlayerAction(const char* name) {
  if (!name) return false;
  RaiseCharacterEvent<SCRIPT_EVENT_ON_PLAYER_ACTION>(this, name);
  return true;
}

void CBaseCharacterObject::RequestCamera(const char* modeName) {
  RaiseCharacterEvent<SCRIPT_EVENT_REQUEST_CAMERA>(this, modeName ? modeName : "");
}

void CBaseCharacterObject::ResetProcBodyRotation() {
  for (int32_t joint = PROCANIM_BODY1; joint <= PROCANIM_RIGHTARM; ++joint)
    SetProceduralRotation(joint, 0, 0, 0);
}

void CBaseCharacterObject::ResetBodyRotationToCamera() {
  ResetProcBodyRotation();
  const GameCamera* camera = CGameControl::GetGameCamera();
  if (gGameControl && camera) gGameControl->SetBodyYaw(camera->camRotation.y - 180.0f);
}
