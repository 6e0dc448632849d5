// The roll, null, block and move-to-point modes.

#include "character/MovementModesSpecial.h"

#include <cmath>
#include <memory>

#include "character/CharacterAction.h"
#include "character/CharacterActions.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ChunkTransfer.h"
#include "character/GameControl.h"
#include "character/MovementModesContact.h"
#include "character/MovementModesTunnel.h"
#include "core/storage/ChunkSaver.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsUnits.h"
#include "render/camera/GameCamera.h"
#include "script/LuaSystem.h"
#include "script/ScriptEvents.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

using character_chunks::CBlockCursor;
using character_chunks::TransferModeBlock;

CVector3 OwnerPosition(const CBaseCharacterObject& owner) {
  return CVector3(owner.renderMatrix.m[3][0], owner.renderMatrix.m[3][1], owner.renderMatrix.m[3][2]);
}

// Each component is tested on its own against one millionth. ComputeHeading uses this to avoid
// normalising a vector with no usable length, which would divide by zero or nearly so.
bool NearZero(const CVector3& v) {
  return std::fabs(v.x) <= 0.000001f && std::fabs(v.y) <= 0.000001f && std::fabs(v.z) <= 0.000001f;
}

// Room for the character's capsule at the point; without a free-space map nothing is in the way.
bool RoomFor(CBaseCharacterObject* owner, const CVector3& at) {
  CFreeSpaceMap* map = GetFreeSpaceMap();
  return !map || map->IsSpaceFreeForCharacter(owner, at, 10);
}

// Does nothing while there is no game camera, so callers need no check of their own.
void SetCameraYaw(float yaw) {
  if (GameCamera* camera = CGameControl::GetGameCamera()) camera->camRotation.y = yaw;
}

}  // namespace

// ---- roll ------------------------------------------------------------------------------------------------

CMovementModeRoll::CMovementModeRoll(CBaseCharacterObject* owner) : CMovementMode(owner, MM_ROLL) {
  // The roll holds the character until it is over: CanLeave stays 0 from here, is cleared again
  // when the animation starts, and returns to 1 in Reset.
  CanLeave = 0;
  LockOnEntry = 1;
  RequestCamera = 1;
}

// Depends on Direction, so it is read once, when Move accepts the roll, and kept in RollSpeed. The
// two forward diagonals (5 and 6) have a speed of their own, while 7 and 8 share the backward one.
float CMovementModeRoll::GetSpeed() {
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  if (!t) return 0.0f;
  switch (Direction) {
    case 1:
      return t->Roll_F_speed;
    case 2:
    case 7:
    case 8:
      return t->Roll_B_speed;
    case 3:
    case 4:
      return t->Roll_LR_speed;
    case 5:
    case 6:
      return t->Roll_FLR_speed;
    default:
      return 0.0f;
  }
}

// Code 1 has no case of its own and shares the default with every code outside 1 to 8. GetSpeed
// gives 0 for those other codes, so such a roll plays "Roll-F" without travelling.
int32_t CMovementModeRoll::AnimationOf(int32_t code) {
  switch (code) {
    case 2:
    case 7:
    case 8:
      return 87;  // "Roll-B"
    case 3:
      return 88;  // "Roll-L"
    case 4:
      return 89;  // "Roll-R"
    case 5:
      return 91;  // forward-left plays "Roll-FR"
    case 6:
      return 90;  // forward-right plays "Roll-FL"
    default:
      return 86;  // "Roll-F"
  }
}

// Returns the animation's length in seconds, from which ProcessInput sets PhaseEnd.
float CMovementModeRoll::UpdateAnimation() {
  if (!Owner) return 0.0f;
  Animation = AnimationOf(Direction);
  const float length =
      Owner->ActivateAnimationByUniidIfDiff(2, Animation, 2, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  Owner->SyncUpperBodyAnimation();
  return length;
}

// Rolling 0 with Ready 1 is the state in which ProcessInput accepts a new request. Any other pair
// would make the next roll skip the room check in Move or never start.
void CMovementModeRoll::Reset() {
  Rolling = 0;
  Phase = 0;
  CanLeave = 1;
  Ready = 1;
  StopKeyTime = StartKeyTime = CGameTime::ZERO;
}

// Works in turns with Move. The first call only clears Ready, which asks Move to check for room.
// Once Move has set Rolling and Ready, the next call starts the animation and enters phase 1.
// Later calls wait for PhaseEnd, go to phase 2 and then hand back to the previous mode, at most
// one step per call.
int32_t CMovementModeRoll::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  DecodeDirection(flags);
  const CGameTime now = Now();
  if (Phase == 0 && Ready) {
    Ready = 0;
    // Still 0 on the first pass, because Move has not yet answered; only an accepted roll gets its
    // animation and raises the "Roll" action.
    if (Rolling) {
      CanLeave = 0;
      const float length = UpdateAnimation();
      PhaseStart = now;
      PhaseEnd = now + CGameTime::FromSeconds(length);
      // Key times are offsets into the animation and are stored as absolute times. With a start at
      // 10.0 s, "!START" at 0.2, "!STOP" at 0.8 and a length of 1.0, Move drives the body between
      // 10.2 and 10.8, and the roll ends at 11.0.
      StopKeyTime = now + CGameTime::FromSeconds(GetAnimationKeyTime(Animation, "!STOP"));
      StartKeyTime = now + CGameTime::FromSeconds(GetAnimationKeyTime(Animation, "!START"));
      Phase = 1;
      RaisePlayerAction("Roll");
    }
  } else if (Phase == 1 && !Ready && now >= PhaseEnd) {
    Phase = 2;
  } else if (Phase == 2 && !Ready) {
    // Reached after a finished roll and also after one refused for lack of room. Reset comes last,
    // so that the next roll begins with the room check again.
    ChangeMode(PreviousKind, true);
    Reset();
  }
  return 1;
}

void CMovementModeRoll::Move(const CVector3& direction) {
  if (!Owner) return;
  CPhysicsInst* body = Owner->physicsInst;
  const CGameTime now = Now();
  if (!Rolling && !Ready) {
    // The frame after the request: the roll needs room for the body along the direction.
    RollVector = direction;
    // Direction vector and speed are fixed here for the whole roll; input that changes later does
    // not steer it.
    RollSpeed = GetSpeed();
    // For a unit direction the tested point lies half a body width ahead. A bodyWidth of 2 puts it
    // exactly one kTileSize away.
    const float radius = Owner->bodyWidth * 0.5f * CBaseCharacterTemplate::kTileSize;
    if (RoomFor(Owner, OwnerPosition(*Owner) + direction * radius)) {
      Rolling = 1;
      Ready = 1;
    } else {
      // No room: going straight to phase 2 makes the next ProcessInput hand back without playing
      // the animation or moving the body. Ready stays 0, which that branch requires.
      Phase = 2;
    }
    return;
  }
  if (!body) return;
  // Both bounds are exclusive. Before "!START" and after "!STOP" the last branch holds the body
  // still, clearing its velocities so that it does not slide through the wind-up or the recovery.
  if (now > StartKeyTime && now < StopKeyTime) {
    body->MoveCharacter(RollVector, RollSpeed);
  } else if (now > PhaseEnd) {
    // Over: the mode hands back.
  } else {
    body->MoveCharacter(RollVector, 0.0f);
    body->SetPhysicsVelocity(CVector3(0.0f, 0.0f, 0.0f));
    body->SetPhysicsAngularVelocity(CVector3(0.0f, 0.0f, 0.0f));
  }
}

void CMovementModeRoll::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  // Zeroed first, because the fields leave gaps (bytes 2 to 3 and 20 to 23) that no transfer
  // fills. The offsets are the saved layout: Ready at 40 is the last byte of the 41, and moving a
  // field would misread existing saves.
  uint8_t block[kBlockSize] = {};
  TransferModeBlock(direction, block, kBlockSize, Owner ? Owner->Name : "", [this](CBlockCursor& c) {
    c.At(0, rollSpare);
    c.At(1, Rolling);
    c.At(4, RollVector);
    c.At(16, RollSpeed);
    c.At(24, StopKeyTime);
    c.At(32, StartKeyTime);
    c.At(40, Ready);
  });
}

// ---- null and block --------------------------------------------------------------------------------------

CMovementModeBlock::CMovementModeBlock(CBaseCharacterObject* owner, int32_t kind)
    : CMovementMode(owner, kind) {
  CanLeave = 0;
  RequestCamera = 1;
}

// Hold belongs to the block mode only, so the null mode leaves it alone.
void CMovementModeBlock::Reset() {
  ReturnKind = MM_WALK;
  CanLeave = 0;
  if (Kind == MM_BLOCK) Hold = 0;
}

// Only the direction code is kept up to date; no animation or movement follows from it.
int32_t CMovementModeBlock::ProcessInput(int32_t flags) {
  DecodeDirection(flags);
  return 1;
}

// The null mode leaves at once and does not touch the body. The block mode stops it on every call,
// in one of two ways chosen by Hold, and then gives it the owner's rotation, so turning the owner
// still works while blocked.
void CMovementModeBlock::Move(const CVector3& /*direction*/) {
  if (Kind != MM_BLOCK || !Owner || !Owner->physicsInst) return;
  CPhysicsInst* body = Owner->physicsInst;
  if (Hold) {
    body->ClearCharacterMove();
  } else {
    StopOwner();
  }
  body->SetRotation(CVector3(Owner->Rotation.x, Owner->Rotation.y, Owner->Rotation.z));
}

// The last refused request wins: if a run and then a sneak were refused during the block, this
// goes to the sneak, and with no request it goes to MM_WALK. The lock must be lifted before the
// change, and Reset must follow it, because Reset puts ReturnKind back to MM_WALK and CanLeave
// back to 0.
void CMovementModeBlock::Release() {
  CanLeave = 1;
  Locked = 0;
  const int32_t kind = ReturnKind;
  ChangeMode(kind, true);
  Reset();
}

void CMovementModeBlock::Serialize(int32_t direction) {
  if (Kind != MM_BLOCK) {
    CMovementMode::Serialize(direction);
    return;
  }
  character_chunks::Transfer(gChunkSaver, "blck", Hold, Owner ? Owner->Name : "");
}

// ---- move to point -------------------------------------------------------------------------------------

CMovementModeToPoint::CMovementModeToPoint(CBaseCharacterObject* owner) : CMovementMode(owner, MM_TOPOINT) {
  CanLeave = 0;
  RequestCamera = 1;
  // Until SetTarget is called the target is the owner's own place, so a walk started without one
  // arrives at distance 0.
  if (owner) Target = OwnerPosition(*owner);
}

// The speed follows MoveKind, the pace asked for, and not the direction code as in the other
// modes. An unlisted kind gives 0, and the body is then driven at no speed.
float CMovementModeToPoint::GetSpeed() {
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  if (!t) return 0.0f;
  switch (MoveKind) {
    case MM_RUN:
      return t->Run_F_speed;
    case MM_WALK:
      return t->Walk_F_speed;
    case MM_SNEAK:
    case MM_SNEAK_TUNEL:
      return t->Sneak_F_speed;
    default:
      return 0.0f;
  }
}

// A MoveKind outside these four keeps whatever Animation was set before.
float CMovementModeToPoint::UpdateAnimation() {
  if (!Owner) return 0.0f;
  if (MoveKind == MM_RUN) {
    Animation = 10;
  } else if (MoveKind == MM_WALK) {
    Animation = 2;
  } else if (MoveKind == MM_SNEAK || MoveKind == MM_SNEAK_TUNEL) {
    Animation = 76;
  }
  const float length =
      Owner->ActivateAnimationByUniidIfDiff(2, Animation, 3, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  Owner->SyncUpperBodyAnimation();
  return length;
}

// Call this, and SetCallbackName, after any Reset: Reset puts the target back to the owner's
// position and clears the callback name, the target object and the tunnel parameter. MoveKind and
// NextKind survive a Reset.
void CMovementModeToPoint::SetTarget(const CVector3& position, int32_t moveKind) {
  Target = position;
  MoveKind = moveKind;
}

void CMovementModeToPoint::SetCallbackName(const char* name) {
  CallbackName = name && name[0] ? name : "";
}

// The heading is three-dimensional, while arrival is measured in the horizontal plane only. An
// offset of (3, 0, 4) gives (0.6, 0, 0.8); an offset of almost nothing is kept as it is.
void CMovementModeToPoint::ComputeHeading() {
  if (!Owner) return;
  const CVector3 d = Target - OwnerPosition(*Owner);
  Heading = NearZero(d) ? d : d.normalized();
}

// The limit itself is outside. With dx 3 and dz 4 the distance is 5, which fails the arrival test
// of 3 but passes the success test of 11. Without an owner, Distance keeps its old value.
bool CMovementModeToPoint::IsWithin(float limit) {
  if (!Owner) return false;
  const CVector3 p = OwnerPosition(*Owner);
  const float dx = Target.x - p.x, dz = Target.z - p.z;
  Distance = std::sqrt(dx * dx + dz * dz);
  return Distance < limit;
}

void CMovementModeToPoint::UnlockInput() {
  if (gGameControl) gGameControl->UnlockInput();
  // Cleared so that a following Reset does not unlock the input a second time.
  InputLocked = 0;
}

// TargetObject is a plain pointer that this mode does not own. Clearing it here keeps ProcessInput
// from handing a deleted object to the next mode.
void CMovementModeToPoint::OnObjectDeleted(CBaseObject* object) {
  if (TargetObject == object) TargetObject = nullptr;
}

// The player's flags are ignored, since the walk steers itself. Phase 0 starts it, phase 1 walks
// and phase 2 finishes it; a target already within 3 units goes through all three in a single
// call. Move can also set phase 2, and the result is then settled here on the next call.
int32_t CMovementModeToPoint::ProcessInput(int32_t /*flags*/) {
  if (!Owner) return 0;
  UpdateAnimation();
  if (Phase == 0 && Pending) {
    StartTime = Now();
    ComputeHeading();
    Pending = 0;
    Phase = 1;
    if (gGameControl) gGameControl->LockInput();
    InputLocked = 1;
  }
  if (Phase == 1) {
    if (IsWithin(3.0f)) {
      Phase = 2;
    } else {
      ComputeHeading();
    }
  }
  if (Phase != 2) return 1;
  // Arrived, stuck or out of time.
  UnlockInput();
  // Wider than the arrival limit, so a walk that Move gave up on can still succeed: stuck 8 units
  // away it reports 1.0, and stuck 15 units away it reports 0.0.
  const bool success = IsWithin(11.0f);
  // These are copied before the script callback and the mode change, because a Reset of this mode
  // during either would clear the members.
  const std::string callback = CallbackName;
  CBaseObject* object = TargetObject;
  const int32_t next = NextKind;
  const int32_t tunnelParameter = TunnelParameter;
  // A mode that is not basic is replaced by walking. The carry mode receives this as its previous
  // kind, so that its way back does not lead to this walk.
  const int32_t entered = IsBasicKind(PreviousKind) ? PreviousKind : MM_WALK;
  CBaseCharacterObject* owner = Owner;
  if (success) {
    if (!callback.empty()) gLua.CallObjectMethodNumber(owner, callback.c_str(), 1.0f);
    CMovementMode* mode = ChangeMode(next, true);
    // The next mode takes over the body to carry or the tunnel to jump into or out of.
    if (auto* carry = dynamic_cast<CMovementModeCarry*>(mode)) {
      carry->PreviousKind = entered;
      carry->OnPickedUp(object);
    } else if (auto* jump = dynamic_cast<CMovementModeTunnelJump*>(mode)) {
      // The fan setting must come before the tunnel, because SetTunnel works out the glide's
      // target from it.
      jump->SetFan(tunnelParameter);
      jump->SetTunnel(object);
    }
  } else {
    if (!callback.empty()) gLua.CallObjectMethodNumber(owner, callback.c_str(), 0.0f);
    // A failed walk falls back to plain movement at the pace it was using. Only the jump out goes
    // ahead regardless.
    CMovementMode* mode = ChangeMode(next == MM_TUNEL_JUMP_OUT ? MM_TUNEL_JUMP_OUT : MoveKind, true);
    // The jump out still needs its tunnel for the glide's end (without it the glide ends at the origin).
    if (auto* jump = dynamic_cast<CMovementModeTunnelJump*>(mode)) {
      jump->SetFan(tunnelParameter);
      jump->SetTunnel(object);
    }
    if ((next == MM_TUNEL_JUMP_IN || next == MM_TUNEL_JUMP_OUT) && object)
      RaiseObjectEvent<SCRIPT_EVENT_CLOSE>(object);
    // The jump out draws the stored weapon itself when it ends, so the weapon must stay stored in
    // that case. After any other failure it is drawn here and then forgotten.
    if (owner->GetActualMovementMode() != MM_TUNEL_JUMP_OUT) {
      if (CBaseObject* weapon = owner->GetWeaponToRestore()) {
        if (CCharacterAction* action = owner->GetCurrentAction()) {
          action->ChangeAction(AM_DRAW_WEAPON, true);
          // The current action is fetched again, since the change may have put another object in
          // its place.
          if (auto* draw = dynamic_cast<CCharacterActionDrawWeapon*>(owner->GetCurrentAction()))
            draw->SetWeapon(weapon);
        }
      }
      owner->SetWeaponToRestore(nullptr);
    }
  }
  Reset();
  return 1;
}

void CMovementModeToPoint::Move(const CVector3& /*direction*/) {
  if (!Owner || Phase != 1) return;
  const CGameTime now = Now();
  CPhysicsInst* body = Owner->physicsInst;
  bool progress = false;
  const CVector3 v = body ? body->GetPhysicsVelocity() : CVector3(0.0f, 0.0f, 0.0f);
  // The body makes progress while it moves at more than half the speed it is driven at (a fixed pace
  // would count a walk or a sneak as stuck after its first quarter of a second, and a run as moving).
  const float pace = 0.5f * GetSpeed() * physics_units::kToPhysics;
  // Squares are compared to spare a root: with a pace of 3, a velocity of 2 in x and 2.5 in z
  // gives 10.25 against 9 and counts as progress. A zero LastProgressTime means nothing has been
  // measured yet, so the first call always passes while the body is still speeding up.
  if (v.x * v.x + v.z * v.z > pace * pace || LastProgressTime == CGameTime::ZERO) {
    LastProgressTime = now;
    progress = true;
  } else {
    // A slow body has a quarter of a second of grace. If it last made progress at 2.00 s, it still
    // counts at 2.20 but is stuck from 2.25 on.
    progress = now.TimeDifference(LastProgressTime) < 0.25;
  }
  if (body) body->MoveCharacter(Heading, GetSpeed());
  // The five seconds run from the start of the walk and apply even when the body keeps moving, for
  // example around an obstacle.
  if (now.TimeDifference(StartTime) > 5.0 || !progress) {
    Phase = 2;
    return;
  }
  Owner->RotateTowardsVector(Heading, 0.01f, false, 0.3f);
  // The camera yaw is held half a turn from the character's, so 270 gives 90.
  SetCameraYaw(Owner->Rotation.y - 180.0f);
}

void CMovementModeToPoint::Reset() {
  // A change forced away during the walk leaves the player's input free again.
  if (InputLocked) UnlockInput();
  // Zero is the mark by which Move recognises its first call.
  LastProgressTime = StartTime = CGameTime::ZERO;
  if (Owner) Target = OwnerPosition(*Owner);
  Pending = 1;
  Phase = 0;
  Distance = 5000.0f;
  Heading = CVector3(0.0f, 0.0f, 0.0f);
  TargetObject = nullptr;
  TunnelParameter = 0;
  CallbackName.clear();
}

void CMovementModeToPoint::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  const char* owner = Owner ? Owner->Name : "";
  uint8_t block[kBlockSize] = {};
  int32_t reference = 0;  // where the name lay in memory: always written as zero, never read
  // The vectors take 12 bytes and the times 8, so StartTime ends exactly at byte 56. MoveKind,
  // NextKind and the object reference follow as chunks of their own, and their order is part of
  // the format.
  TransferModeBlock(direction, block, kBlockSize, owner, [this, &reference](CBlockCursor& c) {
    c.At(0, pointSpare);
    c.At(4, reference);
    c.At(8, Pending);
    c.At(12, Distance);
    c.At(16, Target);
    c.At(28, Heading);
    c.At(40, LastProgressTime);
    c.At(48, StartTime);
  });
  character_chunks::Transfer(gChunkSaver, "mmod", MoveKind, owner);
  character_chunks::Transfer(gChunkSaver, "nmod", NextKind, owner);
  gChunkSaver.SaveObjectRef("$sch", TargetObject);
  // The callback's name, which the block cannot hold; readers without it keep none.
  gChunkSaver.SaveString("mvCb", CallbackName);
}

// ---- the makers ----------------------------------------------------------------------------------------

namespace {

std::unique_ptr<CMovementMode> MakeRoll(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeRoll>(&owner);
}
std::unique_ptr<CMovementMode> MakeNull(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeBlock>(&owner, MM_NULL);
}
std::unique_ptr<CMovementMode> MakeBlock(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeBlock>(&owner, MM_BLOCK);
}
std::unique_ptr<CMovementMode> MakeToPoint(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeToPoint>(&owner);
}

}  // namespace

// Must run before a mode of one of these kinds is first created through its maker. The null and
// block kinds share one class and differ only in the kind passed to it.
void RegisterSpecialMovementModes() {
  CMovementMode::RegisterMaker(MM_ROLL, &MakeRoll);
  CMovementMode::RegisterMaker(MM_NULL, &MakeNull);
  CMovementMode::RegisterMaker(MM_BLOCK, &MakeBlock);
  CMovementMode::RegisterMaker(MM_TOPOINT, &MakeToPoint);
}
