// The ladder and ladder-jump modes.

#include "character/MovementModesLadder.h"

#include <cmath>
#include <memory>

#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ChunkTransfer.h"
#include "character/GameControl.h"
#include "core/storage/ChunkSaver.h"
#include "math/Matrix.h"
#include "math/MatrixBlock.h"
#include "physics/PhysicsInst.h"
#include "render/camera/GameCamera.h"
#include "script/ScriptEvents.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

using character_chunks::CBlockCursor;
using character_chunks::TransferModeBlock;

constexpr float kDegrees = 57.29578f;
constexpr float kRadians = 1.0f / kDegrees;

CVector3 OwnerPosition(const CBaseCharacterObject& owner) {
  return CVector3(owner.renderMatrix.m[3][0], owner.renderMatrix.m[3][1], owner.renderMatrix.m[3][2]);
}

// fmod keeps the sign, so -90 comes back as -90 and becomes 270. A tiny negative angle plus 360
// can round to exactly 360, which the last test folds to 0, so the result stays in [0, 360).
float Wrap360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  return d >= 360.0f ? 0.0f : d;
}

// Height is left out, so the choice of ladder side depends on the ground distance alone.
float Horizontal(const CVector3& a, const CVector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Without a free-space map there is nothing to test against, and the place counts as free.
bool RoomFor(CBaseCharacterObject* owner, const CVector3& at) {
  CFreeSpaceMap* map = GetFreeSpaceMap();
  return !map || map->IsSpaceFreeForCharacter(owner, at, 10);
}

void SetCameraYaw(float yaw) {
  if (GameCamera* camera = CGameControl::GetGameCamera()) camera->camRotation.y = yaw;
}

// The start time may lie in the future: the top exit uses this to hold the move back until an
// animation key.
void MoveBodyTo(CPhysicsInst* body, const CVector3& to, CGameTime start, float seconds) {
  if (body) body->MoveToPosition(to.x, to.y, to.z, start, seconds);
}

// Gives 0 without an owner or template; every half-height offset in the two modes then vanishes.
float TemplateBodyHeight(const CBaseCharacterObject* owner) {
  const CBaseCharacterTemplate* t = owner ? owner->GetCharacterTemplate() : nullptr;
  return t ? t->Y_tiles * CBaseCharacterTemplate::kTileSize : 0.0f;
}

// The owner's rotation angles normalised as a triple, for the body.
CVector3 NormalisedRotation(const CBaseCharacterObject& owner) {
  // Works on a copy, so the owner's own angles keep their values.
  CVector3 a(owner.Rotation.x, owner.Rotation.y, owner.Rotation.z);
  a.CorrectRotation();
  return a;
}

}  // namespace

// ---- the ladder -------------------------------------------------------------------------------------------

CMovementModeClimb::CMovementModeClimb(CBaseCharacterObject* owner) : CMovementMode(owner, MM_CLIMB) {
  CanLeave = 1;
  LockOnEntry = 1;
  RequestCamera = 1;
  FasterKind = SlowerKind = MM_NONE;
  BodyHeight = TemplateBodyHeight(owner);
  if (owner) owner->PauseAnimation(false);
}

// World position of one end of one side. Without a ladder it is the origin, so callers test Ladder
// first where that matters.
CVector3 CMovementModeClimb::Anchor(int32_t side, bool top) const {
  if (!Ladder) return CVector3(0.0f, 0.0f, 0.0f);
  // The chain orders its slots by end and then side, the block its markers by side and then end.
  // Side 1 at the bottom is slot 1 but marker 2; side 0 at the top is slot 2 but marker 1.
  const int32_t slot = (top ? 2 : 0) + (side ? 1 : 0);
  if (const CMatrixBlockChain* chain = Ladder->LadderChain; chain && chain->filled) {
    const Matrix& m = chain->slot[slot];
    return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  }
  // Chain slots are used as world matrices, while markers are local and need the ladder's
  // GameMatrix. With neither, all four anchors fall on the ladder's own position.
  const CFSMElement* source = Ladder->GetGeometrySource();
  const CMatrixBlock* block = source ? source->LadderBlock.get() : nullptr;
  if (!block)
    return CVector3(Ladder->GameMatrix.m[3][0], Ladder->GameMatrix.m[3][1], Ladder->GameMatrix.m[3][2]);
  // Markers 0 and 2 are the low ends of sides 0 and 1, markers 1 and 3 their high ends.
  const int32_t marker = (side ? 2 : 0) + (top ? 1 : 0);
  const Matrix m = MultiplyTransforms(block->marker[marker], Ladder->GameMatrix);
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// World heading in degrees of the side's low marker, in [0, 360). The climber looks the opposite
// way, and the offsets along (sin, cos) of this angle lead away from the ladder.
float CMovementModeClimb::Facing(int32_t side) const {
  if (!Ladder) return 0.0f;
  const CFSMElement* source = Ladder->GetGeometrySource();
  const CMatrixBlock* block = source ? source->LadderBlock.get() : nullptr;
  const Matrix local = block ? block->marker[side ? 2 : 0] : Matrix::Identity();
  const Matrix m = MultiplyTransforms(local, Ladder->GameMatrix);
  float scale[3];
  float ax = 0.0f, ay = 0.0f, az = 0.0f;
  CFSMElement::DecomposeAngles(m, ax, ay, az, scale);
  float x = ax * kDegrees, y = ay * kDegrees, z = az * kDegrees;
  if (x < 0.0f) x += 360.0f;
  if (y < 0.0f) y += 360.0f;
  if (z < 0.0f) z += 360.0f;
  // A z of half a turn means the decomposition gave y mirrored: y 60 becomes 120, and y 300
  // becomes -120, which wraps to 240. Negative angles were raised by 360 before this, so a z of
  // -180 is caught too.
  if (std::lround(z) == 180) y = 180.0f - y;
  return Wrap360(y);
}

// While an up or down cycle runs, the speed chosen at its start is kept, so a new direction takes
// effect when the cycle ends. Otherwise directions 1, 5 and 6 climb, 2, 7 and 8 descend, and the
// rest stand still.
float CMovementModeClimb::GetSpeed() {
  if (Now() < ClimbCycleEnd) return ClimbSpeed;
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  const float speed = t ? t->Ladder_speed : 0.0f;
  if (Direction == 1 || Direction == 5 || Direction == 6) {
    ClimbSpeed = speed;
  } else if (Direction == 2 || Direction == 7 || Direction == 8) {
    ClimbSpeed = -speed;
  } else {
    ClimbSpeed = 0.0f;
  }
  return ClimbSpeed;
}

// Picks the animation from Phase and SubState, so both must be set before the call. The returned
// length is what ProcessInput uses to time the entry and exit phases.
float CMovementModeClimb::UpdateAnimation() {
  if (!Owner) return 0.0f;
  const auto start = [this](int32_t type, int32_t flags) {
    Animation = type;
    const float length =
        Owner->ActivateAnimationByUniidIfDiff(3, type, flags, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
    Owner->SyncUpperBodyAnimation();
    return length;
  };
  if (Phase == 0) {
    ClimbSpeed = 0.0f;
    return start(SubState == MM_CLIMB_START_DOWN ? 95 : 96, 2);
  }
  if (Phase == 1) {
    const CGameTime now = Now();
    if (now < ClimbCycleEnd) return 0.0f;
    // Only straight up and down have their own cycle; the diagonals climb with the idle.
    const int32_t type = Direction == 1 ? 93 : Direction == 2 ? 94 : 92;
    // Read before ClimbCycleEnd moves forward; afterwards GetSpeed would hand back the old speed.
    // The idle sets no cycle end, so a new direction is picked up at the next call.
    ClimbSpeed = GetSpeed();
    const float length = start(type, 6);
    if (type != 92) ClimbCycleEnd = now + CGameTime::FromSeconds(length);
    return length;
  }
  ClimbSpeed = 0.0f;
  return start(SubState == MM_CLIMB_END_UP ? 98 : 97, 2);
}

// A ladder already held is kept, even if the contact has changed. The contact is accepted only
// when its flags mark it as a ladder.
void CMovementModeClimb::TakeTouchedLadder() {
  if (Ladder || !Owner) return;
  auto* touched = static_cast<CFSMElement*>(Owner->GetLadderContact());
  if (touched && (touched->KindFlags & CFSMElement::KIND_FLAG_LADDER)) Ladder = touched;
}

// Touching is cleared while the pointer is still there. The ladder itself is not owned and lives
// on.
void CMovementModeClimb::ForgetLadder() {
  if (Ladder) Ladder->Touching = 0;
  Ladder = nullptr;
}

// Returns the start sub-state, or 1 for a refusal, which ProcessInput answers by going back. Side
// 0's two ends decide between bottom and top entry; equal distances count as the top.
int32_t CMovementModeClimb::EnterLadder() {
  if (!Ladder || !Owner) return 1;
  const CGameTime now = Now();
  const CVector3 p = OwnerPosition(*Owner);
  const float heading = Owner->Rotation.y;
  CPhysicsInst* body = Owner->physicsInst;
  if ((p - Anchor(0, true)).length() > (p - Anchor(0, false)).length()) {
    // From the bottom: always accepted.
    Side = Horizontal(p, Anchor(1, false)) < Horizontal(p, Anchor(0, false)) ? 1 : 0;
    const float t = Facing(Side);
    StartYaw = heading;
    // The climber turns against the facing: a facing of 90 puts the body 2.5 units along +x and
    // gives a yaw of -90, which Move wraps to 270.
    TargetYaw = t - 180.0f;
    const float r = t * kRadians;
    MoveBodyTo(body,
               Anchor(Side, false) + CVector3(2.5f * std::sin(r), BodyHeight * 0.5f, 2.5f * std::cos(r)), now,
               0.25f);
    return MM_CLIMB_START_DOWN;
  }
  // From the top: facing the side, with room for the body below the top.
  Side = Horizontal(p, Anchor(1, true)) < Horizontal(p, Anchor(0, true)) ? 0 : 1;
  const float t = Facing(Side);
  StartYaw = heading;
  TargetYaw = t - 180.0f;
  const float r = t * kRadians;
  const CVector3 top = Anchor(Side, true);
  const CVector3 p1 = top + CVector3(2.5f * std::sin(r), 0.0f, 2.5f * std::cos(r));
  const CVector3 p2 = top + CVector3(6.0f * std::sin(r), -BodyHeight * 0.5f, 6.0f * std::cos(r));
  const float keyTime = GetAnimationKeyTime(96, "!START");
  EntryMoveTime = now + CGameTime::FromSeconds(keyTime);
  if (std::fabs(t - heading) > 10.0f) return 1;
  if (!RoomFor(Owner, p2)) return 1;
  // Second stage of the top entry, started later by Move. The body's centre sits half a height
  // above the owner's position, so with height 18 the centre goes to top - 10.5 and the owner to
  // top - 19.5. Adding 18 gives top - 1.5, still below the top, so CheckLadderEnd does not end the
  // climb at once.
  EntryTarget = p1 - CVector3(0.0f, BodyHeight * 0.5f + 1.5f, 0.0f);
  // First stage: level travel to the edge at the present height, finished when the "!START" key
  // comes.
  MoveBodyTo(body, CVector3(p1.x, p.y + BodyHeight * 0.5f, p1.z), now, keyTime);
  EntryMoveStarted = 0;
  return MM_CLIMB_START_UP;
}

// Drives the phases: 0 entry, 1 climbing, 2 end reached, 3 exit animation. Phase 2 is set by
// CheckLadderEnd from Move and lasts until the next call here. The ladder is taken first because
// EnterLadder refuses without one.
int32_t CMovementModeClimb::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  TakeTouchedLadder();
  // Tested before the phases, so a jump leaves the ladder during the entry and exit as well.
  if (flags & MOVE_JUMP) {
    ChangeMode(MM_CLIMB_JUMP, true);
    return 0;
  }
  DecodeDirection(flags);
  const CGameTime now = Now();
  if (Phase == 0 && Entering) {
    SubState = EnterLadder();
    if (SubState == 1) {
      if (Ladder) Ladder->Touching = 0;
      CanLeave = 1;
      ChangeMode(PreviousKind, true);
      return 0;
    }
    RaisePlayerAction("LadderIn");
    RaiseCharacterEvent<SCRIPT_EVENT_HIDE_WEAPON>(Owner);
    CanLeave = 0;
    Entering = 0;
    // Phase is still 0 and SubState is fresh, so this starts the entry animation, whose length
    // sets the end of the phase.
    const float length = UpdateAnimation();
    PhaseStart = now;
    PhaseEnd = now + CGameTime::FromSeconds(length);
    return 1;
  }
  if (Entering) return 1;
  if (Phase == 0 && now >= PhaseEnd) {
    // PhaseEnd is not moved on, so it stays in the past and the next branch updates the climb
    // animation at each call.
    Phase = 1;
  } else if (Phase == 1 && now >= PhaseEnd) {
    UpdateAnimation();
  } else if (Phase == 2) {
    const float length = UpdateAnimation();
    RaisePlayerAction("LadderOut");
    PhaseStart = now;
    Phase = 3;
    PhaseEnd = now + CGameTime::FromSeconds(length);
  } else if (Phase == 3 && now >= PhaseEnd) {
    // The state is put back to a fresh entry before the mode changes, so the next ladder starts
    // from phase 0.
    ForgetLadder();
    Phase = 0;
    Entering = 1;
    CanLeave = 1;
    ChangeMode(PreviousKind, true);
    return 0;
  }
  return 1;
}

void CMovementModeClimb::Move(const CVector3& /*direction*/) {
  if (!Owner) return;
  if (!Ladder) {
    TakeTouchedLadder();
    return;
  }
  CPhysicsInst* body = Owner->physicsInst;
  if (!body) return;
  const CGameTime now = Now();
  if (Phase == 0) {
    // An entry animation without length counts as over.
    const double span = PhaseEnd.TimeDifference(PhaseStart);
    float t = span > 0.0 ? static_cast<float>(now.TimeDifference(PhaseStart) / span) : 1.0f;
    t = std::fmin(1.0f, std::fmax(0.0f, t));
    // h1 ends at TargetYaw, h2 half a turn from it. With a facing of 90, h1 ends at 270 and h2 at
    // 90. A top entry begins within 10 degrees of the facing, so its body uses h2 and hardly
    // turns, while the camera follows h1.
    const float h1 = interpolateRotation(Wrap360(StartYaw), Wrap360(TargetYaw), t);
    const float h2 = interpolateRotation(Wrap360(StartYaw), Wrap360(TargetYaw - 180.0f), t);
    SetCameraYaw(h1 - 180.0f);
    body->SetRotation(CVector3(0.0f, SubState == MM_CLIMB_START_UP ? h2 : h1, 0.0f));
    // Starts the descent once, at the key. Reset leaves EntryMoveTime at zero, which stands for no
    // pending move.
    if (SubState == MM_CLIMB_START_UP && EntryMoveTime != CGameTime::ZERO && now >= EntryMoveTime &&
        !EntryMoveStarted) {
      EntryMoveStarted = 1;
      // Timed from the key and not from now, so a late frame does not shift the arrival, which
      // falls on PhaseEnd.
      MoveBodyTo(body, EntryTarget, EntryMoveTime,
                 static_cast<float>(PhaseEnd.TimeDifference(EntryMoveTime)));
    }
    body->UpdateMoveToPosition();
    return;
  }
  if (Phase == 1) {
    body->SetRotation(CVector3(0.0f, TargetYaw, 0.0f));
    const float r = Facing(Side) * kRadians;
    const float speed = GetSpeed();
    // Tests the place 3 units out from the ladder and a hundredth of the speed ahead: at speed 20
    // that is 0.2 units up, at -20 the same down. If it is blocked, the body is held still and the
    // ends are not checked.
    const CVector3 probe =
        OwnerPosition(*Owner) + CVector3(3.0f * std::sin(r), speed * 0.01f, 3.0f * std::cos(r));
    if (RoomFor(Owner, probe)) {
      body->MoveKinematic(CVector3(0.0f, 1.0f, 0.0f), speed);
      CheckLadderEnd();
    } else {
      body->MoveKinematic(CVector3(0.0f, 0.0f, 0.0f), 0.0f);
    }
    return;
  }
  // Phases 2 and 3: the body follows the move that CheckLadderEnd started.
  body->SetRotation(NormalisedRotation(*Owner));
  body->UpdateMoveToPosition();
}

// Tests the top before the bottom. Reaching either sets Phase 2 and the SubState from which
// UpdateAnimation picks the exit animation.
int32_t CMovementModeClimb::CheckLadderEnd() {
  if (!Owner) return END_NONE;
  const CGameTime now = Now();
  const CVector3 p = OwnerPosition(*Owner);
  CPhysicsInst* body = Owner->physicsInst;
  const CVector3 top = Anchor(Side, true);
  if (p.y + BodyHeight > top.y) {
    Phase = 2;
    SubState = MM_CLIMB_END_UP;
    const float start = GetAnimationKeyTime(98, "!START");
    const float stop = GetAnimationKeyTime(98, "!STOP");
    // The move spans the two keys: with keys at 0.25 and 1.0 it starts a quarter second from now
    // and takes 0.75 seconds. It ends with the centre half a height above the top, so the owner
    // stands on it.
    MoveBodyTo(body, top + CVector3(0.0f, BodyHeight * 0.5f, 0.0f), now + CGameTime::FromSeconds(start),
               stop - start);
    return END_TOP;
  }
  const CVector3 bottom = Anchor(Side, false);
  if (p.y < bottom.y) {
    const float r = Facing(Side) * kRadians;
    Phase = 2;
    SubState = MM_CLIMB_END_DOWN;
    // The step-off lies 3 units in front of the bottom; the climb is past its phase end, so the body
    // is there at once.
    MoveBodyTo(body, bottom + CVector3(3.0f * std::sin(r), BodyHeight * 0.5f, 3.0f * std::cos(r)), now,
               static_cast<float>(PhaseEnd.TimeDifference(now)));
    return END_BOTTOM;
  }
  return END_NONE;
}

// Zero times matter here: a leftover ClimbCycleEnd would make GetSpeed return an old speed, and a
// leftover EntryMoveTime could start an old descent.
void CMovementModeClimb::Reset() {
  ForgetLadder();
  if (Owner) Owner->PauseAnimation(false);
  Phase = 0;
  CanLeave = 1;
  Entering = 1;
  EntryMoveTime = ClimbCycleEnd = CGameTime::ZERO;
  ClimbSpeed = 0.0f;
}

// The fixed offsets are the saved layout, so a field must keep its place. The ladder is not in the
// block; when none is held, ProcessInput and Move take it again from the owner's contact.
void CMovementModeClimb::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  uint8_t block[kBlockSize] = {};
  TransferModeBlock(direction, block, kBlockSize, Owner ? Owner->Name : "", [this](CBlockCursor& c) {
    c.At(0, ladderSpare);
    c.At(4, BodyHeight);
    c.At(12, EntryMoveTime);
    c.At(20, EntryTarget);
    c.At(32, SubState);
    c.At(36, Side);
    c.At(40, StartYaw);
    c.At(44, TargetYaw);
    c.At(48, ClimbSpeed);
    c.At(52, ClimbCycleEnd);
    c.At(60, EntryMoveStarted);
    c.At(68, spareTime);
    c.At(76, Entering);
  });
}

// ---- the ladder jump -------------------------------------------------------------------------------------

CMovementModeClimbJump::CMovementModeClimbJump(CBaseCharacterObject* owner)
    : CMovementMode(owner, MM_CLIMB_JUMP) {
  CanLeave = 0;
  LockOnEntry = 1;
  RequestCamera = 1;
  BodyHeight = TemplateBodyHeight(owner);
}

float CMovementModeClimbJump::UpdateAnimation() {
  if (!Owner) return 0.0f;
  Animation = 99;
  const float length =
      Owner->ActivateAnimationByUniidIfDiff(2, 99, 2, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  Owner->SyncUpperBodyAnimation();
  return length;
}

// Ready lets the jump start once. Move raises Phase to 2 after the landing, and the next call here
// leaves the mode.
int32_t CMovementModeClimbJump::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  DecodeDirection(flags);
  const CGameTime now = Now();
  if (Phase == 0 && Ready) {
    Owner->PauseAnimation(false);
    CanLeave = 0;
    Ready = 0;
    const float length = UpdateAnimation();
    Owner->PauseAnimation(false);
    PhaseStart = now;
    PhaseEnd = now + CGameTime::FromSeconds(length);
    // Both keys are turned into absolute times, which Move compares with the clock.
    StartKeyTime = now + CGameTime::FromSeconds(GetAnimationKeyTime(99, "!START"));
    StopKeyTime = now + CGameTime::FromSeconds(GetAnimationKeyTime(99, "!STOP"));
    Phase = 1;
  } else if (Phase == 2 && !Ready) {
    // Back to the mode before the ladder, or to run.
    int32_t kind = GetPreviousKindOf(PreviousKind);
    if (!Owner->FindMovementMode(kind)) kind = MM_RUN;
    ChangeMode(kind, true);
    // Makes the mode ready for another jump and lifts any pause of the animation.
    Reset();
  }
  return 1;
}

// Holds the body until the start key, then lets it move as a character without any push of its
// own.
void CMovementModeClimbJump::Move(const CVector3& /*direction*/) {
  if (!Owner || !Owner->physicsInst) return;
  CPhysicsInst* body = Owner->physicsInst;
  const CGameTime now = Now();
  if (now < StartKeyTime) {
    body->MoveKinematic(CVector3(0.0f, 0.0f, 0.0f), 0.0f);
    return;
  }
  const bool grounded = body->IsGrounded();
  // A long fall freezes the animation after the stop key until the ground is reached. With the key
  // at 0.6 and a length of 1.0, being airborne at 0.7 pauses it. A landing at 0.8 resumes it and
  // the mode waits until 1.0; a landing at 1.4 ends the jump at once.
  if (!grounded && now > StopKeyTime && now < PhaseEnd) Owner->PauseAnimation(true);
  body->MoveCharacter(CVector3(0.0f, 0.0f, 0.0f), 0.0f);
  if (grounded) {
    Owner->PauseAnimation(false);
    if (Phase == 1 && now >= PhaseEnd) Phase = 2;
  }
}

void CMovementModeClimbJump::Reset() {
  if (Owner) Owner->PauseAnimation(false);
  Phase = 0;
  CanLeave = 1;
  Ready = 1;
}

// Ready and the two key times are kept with the base state, so a loaded jump goes on from its
// phase without starting again.
void CMovementModeClimbJump::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  uint8_t block[kBlockSize] = {};
  TransferModeBlock(direction, block, kBlockSize, Owner ? Owner->Name : "", [this](CBlockCursor& c) {
    c.At(0, jumpSpare);
    c.At(4, BodyHeight);
    c.At(8, Ready);
    c.At(16, StartKeyTime);
    c.At(24, StopKeyTime);
  });
}

// ---- the makers ----------------------------------------------------------------------------------------

namespace {

std::unique_ptr<CMovementMode> MakeClimb(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeClimb>(&owner);
}
std::unique_ptr<CMovementMode> MakeClimbJump(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeClimbJump>(&owner);
}

}  // namespace

// Ties each kind to its maker; the maker hands the new mode to the caller, and the mode keeps a
// plain pointer to its owner.
void RegisterLadderMovementModes() {
  CMovementMode::RegisterMaker(MM_CLIMB, &MakeClimb);
  CMovementMode::RegisterMaker(MM_CLIMB_JUMP, &MakeClimbJump);
}
