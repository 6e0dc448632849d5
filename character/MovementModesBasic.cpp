// The basic movement modes, run, walk and the plain sneak (the speed chain run - walk - sneak), and the
// walking and running jumps they hand over to.

#include "character/MovementModesBasic.h"
#include "character/MovementModesLadder.h"

#include <memory>

#include "character/CharacterAction.h"
#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ChunkTransfer.h"
#include "core/frame/GameFrame.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "physics/PhysicsInst.h"
#include "script/ScriptEvents.h"

namespace {

constexpr int32_t kNoiseMoves = 0;  // NOISE_PC_MOVES

// Without installed camera hooks this reads false, so jump, roll, lean and ladder are not held
// back.
bool SpecialCameraMode() {
  const CMovementCameraHooks* hooks = GetMovementCameraHooks();
  return hooks && hooks->IsSpecialCameraMode();
}

// Only the lean asks for this: it lifts the special camera's block for that one hand-over.
bool ModeDrivenCamera() {
  const CMovementCameraHooks* hooks = GetMovementCameraHooks();
  return hooks && hooks->IsModeDrivenCamera();
}

// A null gGlobalFeel counts as no, so the jump's start and end events are then not raised.
bool IsTavik() {
  return gGlobalFeel && gGlobalFeel->GameType == 1;
}

// The directional pattern's speed: forward, backward (codes 2, 7, 8), sideways (3 to 6), none for 0.
float DirectionalSpeed(int32_t code, float forward, float sideways, float backward) {
  // Codes outside 0 to 8 also end at 0, so an unexpected code stands still instead of borrowing a
  // speed.
  if (code == 1) return forward;
  if (code == 2 || code == 7 || code == 8) return backward;
  if (code >= 3 && code <= 6) return sideways;
  return 0.0f;
}

// The position is the translation row of the render matrix, in world units.
CVector3 OwnerPosition(const CBaseCharacterObject& owner) {
  return CVector3(owner.renderMatrix.m[3][0], owner.renderMatrix.m[3][1], owner.renderMatrix.m[3][2]);
}

bool IsTurn(int32_t animation) {
  return animation == 18 || animation == 19 || animation == 84 || animation == 85;
}

}  // namespace

// ---- run, walk and the plain sneak ---------------------------------------------------------------------

CBasicMovementMode::CBasicMovementMode(CBaseCharacterObject* owner, int32_t kind)
    : CMovementMode(owner, kind) {
  // The basic modes can be left at once and have no entry lock. The ends of the speed chain keep
  // MM_NONE: run has no faster kind and the sneak no slower one.
  CanLeave = 1;
  LockOnEntry = 0;
  RequestCamera = 1;
  ActionFlag = 1;
  if (kind == MM_RUN) {
    SlowerKind = MM_WALK;
  } else if (kind == MM_WALK) {
    FasterKind = MM_RUN;
    SlowerKind = MM_SNEAK;
  } else {
    FasterKind = MM_WALK;
  }
}

// The result follows Direction, which ProcessInput decodes, so a caller gets the speed of the last
// decoded input. Walk with code 7 (a backward diagonal) gives Walk_B_speed; code 0 or a missing
// template gives 0.
float CBasicMovementMode::GetSpeed() {
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  if (!t) return 0.0f;
  switch (Kind) {
    case MM_RUN:
      return DirectionalSpeed(Direction, t->Run_F_speed, t->Run_LR_speed, t->Run_B_speed);
    case MM_WALK:
      return DirectionalSpeed(Direction, t->Walk_F_speed, t->Walk_LR_speed, t->Walk_B_speed);
    default:
      return DirectionalSpeed(Direction, t->Sneak_F_speed, t->Sneak_LR_speed, t->Sneak_B_speed);
  }
}

float CBasicMovementMode::NoiseRange() const {
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  if (!t) return 0.0f;
  return Kind == MM_RUN ? t->Run_noise_range : Kind == MM_WALK ? t->Walk_noise_range : t->Crouch_noise_range;
}

// Returns 0 when there is no owner or when the jump, lean or ladder branch has taken the frame,
// and 1 once the direction is decoded and the animation updated. The checks run in order of
// priority, so a jump wins over a ladder pressed in the same frame.
int32_t CBasicMovementMode::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  const bool sneak = Kind == MM_SNEAK;
  CPhysicsInst* body = Owner->physicsInst;
  // The capsule size is set on each call, before any hand-over, so it follows the current kind
  // when the character changes between sneak and the upright modes.
  if (body) body->SetCharacterBodySize(sneak ? 1 : 2);
  // The test uses the raw flags because Direction is decoded only further down and may still hold
  // the last frame's code.
  if (flags & (MOVE_FORWARD | MOVE_BACKWARD | MOVE_STRAFE_LEFT | MOVE_STRAFE_RIGHT))
    Owner->GenerateNoise(kNoiseMoves, OwnerPosition(*Owner), NoiseRange() * NoiseMultiplier, false);
  // With no physics instance this is false, which rules out jump, roll and lean; run and walk may
  // still take a ladder.
  const bool grounded = body && body->IsGrounded();
  const bool freeAction = !IsOwnerActionOtherThan(AM_FREE);
  if (grounded && !sneak) {
    if ((flags & MOVE_JUMP) && !SpecialCameraMode()) {
      // The two jump kinds differ in launch values, air speeds and animations, so the mode left
      // behind decides how far the character jumps.
      ChangeMode(Kind == MM_RUN ? MM_JUMP : MM_JUMP_WALK, false);
      RaisePlayerAction("Jump");
      return 0;
    }
    if ((flags & MOVE_ROLL) && !SpecialCameraMode() && freeAction) ChangeMode(MM_ROLL, false);
    if ((flags & MOVE_SPECIAL) && (!SpecialCameraMode() || ModeDrivenCamera()) && IsLeanAvailable()) {
      ChangeMode(MM_LEAN, false);
      return 0;
    }
  }
  if (grounded && sneak) {
    if ((flags & MOVE_ROLL) && !SpecialCameraMode() && freeAction) ChangeMode(MM_ROLL, false);
    if ((flags & MOVE_JUMP) && !SpecialCameraMode()) {
      // The sneak has no jump of its own and borrows the walking one.
      ChangeMode(MM_JUMP_WALK, false);
      RaisePlayerAction("Jump");
      return 0;
    }
  }
  // The ladder: from run and walk also in the air, from the sneak only on the ground.
  if ((flags & MOVE_ON_LADDER) && (flags & MOVE_FORWARD) && !SpecialCameraMode() && (!sneak || grounded)) {
    // ChangeMode gives null when the change is refused or the owner has no such mode, and then no
    // ladder is set. The static_cast relies on the MM_CLIMB maker building a CMovementModeClimb;
    // another class registered for that kind would break it.
    if (CMovementMode* ladder = ChangeMode(MM_CLIMB, false))
      static_cast<CMovementModeClimb*>(ladder)->SetLadder(
          static_cast<CFSMElement*>(Owner->GetLadderContact()));
    return 0;
  }
  // The old code is kept so that "run" is raised on a change only: holding forward (0, 1, 1, 1)
  // raises it once, while letting go and pressing again (1, 0, 1) raises it a second time.
  const int32_t before = Direction;
  DecodeDirection(flags);
  if (Kind == MM_RUN && Direction != before && Direction != 0) RaisePlayerAction("run");
  UpdateAnimation();
  return 1;
}

// Starts from what already plays: legs at 59 to 61 are kept, anything else becomes 75, and an
// upper body at 57 or 60 overrides both. A pending camera turn then takes precedence over that
// choice.
int32_t CBasicMovementMode::SelectSneakIdle() {
  const int32_t legs = Owner->trackType[1], upper = Owner->trackType[0];
  int32_t candidate = legs >= 59 && legs <= 61 ? legs : 75;
  if (upper == 57 || upper == 60) candidate = upper;
  const CMovementCameraHooks* hooks = GetMovementCameraHooks();
  const float turn = hooks ? hooks->GetCameraRotationStored() : 0.0f;
  if (turn != 0.0f) {
    const bool tpp = hooks->IsTPPMode();
    // The turn lasts a fraction of animation 18's length. If that is 1 second, it takes 0.25 s in
    // TPP mode and 0.5 s otherwise.
    TurnEndTime = Now() + CGameTime::FromSeconds(Owner->GetAnimationTimeByUniid(18) / (tpp ? 4.0f : 2.0f));
    IdleAnimation = turn < 0.0f ? 85 : 84;
    // Taking the turn clears the pending value; left in place, it would restart the turn and push
    // TurnEndTime on with each frame.
    GetMovementCameraHooks()->StoreCameraRotation();
    return IdleAnimation;
  }
  // Until TurnEndTime the chosen turn animation is held although no turn is pending any more.
  return Now() < TurnEndTime ? IdleAnimation : candidate;
}

float CBasicMovementMode::UpdateAnimation() {
  if (!Owner) return 0.0f;
  const bool sneak = Kind == MM_SNEAK;
  // Each kind has eight consecutive animations for codes 1 to 8: run 10 to 17, walk 2 to 9, sneak
  // 76 to 83. Walk with code 3 plays 2 + 3 - 1 = 4.
  const int32_t first = Kind == MM_RUN ? 10 : Kind == MM_WALK ? 2 : 76;
  if (Direction == 0) {
    Animation = sneak ? SelectSneakIdle() : SelectIdleAnimation();
  } else {
    Animation = first + Direction - 1;
  }
  const float length =
      Owner->ActivateAnimationByUniidIfDiff(2, Animation, 3, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  if (ApplyTargetingPose()) {
    const bool turn = IsTurn(Animation) || (sneak && Animation >= 59 && Animation <= 61);
    // The upper body copies the legs while moving, while the hands are in another action, or when
    // the idle is no turn. What remains is turning on the spot with free hands, where the upper
    // body gets the plain idle.
    if (Direction != 0 || IsOwnerActionOtherThan(AM_FREE) || !turn) {
      Owner->SyncUpperBodyAnimation();
    } else {
      const int32_t upper = Owner->trackType[0];
      // An upper body already in this range is left alone, so turning on the spot does not cut its
      // animation short. The sneak's range is wider, 56 to 61.
      const bool throwing = sneak ? upper >= 56 && upper <= 61 : upper >= 56 && upper <= 58;
      if (!throwing)
        Owner->ActivateAnimationByUniidIfDiff(1, sneak ? 75 : 0, 3, 0, -1, -1, -1, CGameTime::ZERO, 1.0f,
                                              -1.0f);
    }
  }
  return length;
}

// ---- the jumps
// ---------------------------------------------------------------------------------------------

CJumpMovementMode::CJumpMovementMode(CBaseCharacterObject* owner, int32_t kind) : CMovementMode(owner, kind) {
  // CanLeave stays 0 through the whole jump; ProcessInput sets it to 1 just before it hands back
  // to the earlier mode.
  CanLeave = 0;
  LockOnEntry = 1;
  RequestCamera = 0;
  ActionFlag = 1;
}

// The braces fill velocity, angle, gravity in that order. Without a template all three are 0.
CJumpMovementMode::CLaunch CJumpMovementMode::LaunchOf(int32_t code) const {
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  if (!t) return {};
  const bool run = Kind == MM_JUMP;
  // A jump on the spot uses the same launch for both jump kinds; only GetSpeed tells them apart.
  if (code == 0) return {t->Jump_Up_velocity, t->Jump_Up_start_angle, t->Jump_Up_gravity};
  if (code == 1)
    return run ? CLaunch{t->Jump_run_F_velocity, t->Jump_run_F_start_angle, t->Jump_run_F_gravity}
               : CLaunch{t->Jump_F_velocity, t->Jump_F_start_angle, t->Jump_F_gravity};
  if (code == 2 || code == 7 || code == 8)
    return run ? CLaunch{t->Jump_run_B_velocity, t->Jump_run_B_start_angle, t->Jump_run_B_gravity}
               : CLaunch{t->Jump_B_velocity, t->Jump_B_start_angle, t->Jump_B_gravity};
  // Reached by the sideways codes 3 to 6, and by any code not handled above.
  return run ? CLaunch{t->Jump_run_LR_velocity, t->Jump_run_LR_start_angle, t->Jump_run_LR_gravity}
             : CLaunch{t->Jump_LR_velocity, t->Jump_LR_start_angle, t->Jump_LR_gravity};
}

float CJumpMovementMode::GetSpeed() {
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  if (!t) return 0.0f;
  if (Kind == MM_JUMP) {
    // Direction 0 has a speed of its own, where DirectionalSpeed would give 0. Move uses it to let
    // the character drift during a jump on the spot.
    if (Direction == 0) return t->Jump_run_UP_speed;
    return DirectionalSpeed(Direction, t->Jump_run_F_speed, t->Jump_run_LR_speed, t->Jump_run_B_speed);
  }
  if (Direction == 0) return t->Jump_UP_speed;
  return DirectionalSpeed(Direction, t->Jump_F_speed, t->Jump_LR_speed, t->Jump_B_speed);
}

// Each result starts a run of three: 26, 27, 28 are start, middle and end of the walking forward
// jump. Codes 4, 6 and 8 share one side's set and 3, 5 and 7 the other's, so the backward
// diagonals launch backward but play a sideways animation.
int32_t CJumpMovementMode::StartAnimation() const {
  const bool run = Kind == MM_JUMP;
  switch (Direction) {
    case 0:
      return 23;
    case 1:
      return run ? 38 : 26;
    case 2:
      return run ? 41 : 29;
    case 4:
    case 6:
    case 8:
      return run ? 47 : 35;
    default:
      return run ? 44 : 32;
  }
}

float CJumpMovementMode::UpdateAnimation() {
  if (!Owner) return 0.0f;
  // Phase is the offset into the three animations, so callers must call this before they advance
  // Phase.
  Animation = StartAnimation() + Phase;
  const float length =
      Owner->ActivateAnimationByUniidIfDiff(2, Animation, 2, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  Owner->SyncUpperBodyAnimation();
  return length;
}

// Phase 0 together with Ready 1 means a new jump may start; the next ProcessInput then sets the
// impulse flag and the times itself.
void CJumpMovementMode::Reset() {
  Phase = 0;
  Ready = 1;
}

int32_t CJumpMovementMode::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  const CGameTime now = Now();
  // The direction is frozen once the jump starts. Keys pressed in the air change neither the
  // animation, the launch nor the speed.
  if (Ready) DecodeDirection(flags);
  if (Phase == 0 && Ready) {
    CanLeave = 0;
    Ready = 0;
    ImpulsePending = 1;
    const float length = UpdateAnimation();
    PhaseStart = now;
    PhaseEnd = now + CGameTime::FromSeconds(length);
    // If the animation has no "!JUMP" key the offset is 0, and the launch comes with the first
    // Move after this.
    JumpKeyTime = PhaseStart + CGameTime::FromSeconds(GetAnimationKeyTime(Animation, "!JUMP"));
    Phase = 1;
    if (IsTavik()) RaiseCharacterEvent<SCRIPT_EVENT_ON_JUMP_START>(Owner);
  } else if (Phase == 1 && !Ready && now >= PhaseEnd) {
    const float length = UpdateAnimation();
    PhaseStart = now;
    Phase = 2;
    PhaseEnd = now + CGameTime::FromSeconds(length);
    const CBaseCharacterTemplate* t = Owner->GetCharacterTemplate();
    Owner->GenerateNoise(kNoiseMoves, OwnerPosition(*Owner),
                         (t ? t->Jump_noise_range : 0.0f) * NoiseMultiplier, false);
  } else if (Phase == 2 && !Ready && now >= PhaseEnd && HasLanded()) {
    if (IsTavik()) RaiseCharacterEvent<SCRIPT_EVENT_ON_JUMP_END>(Owner);
    // Played while Phase is still 2, which gives the landing animation. Clearing Phase first would
    // play the start animation again.
    const float length = UpdateAnimation();
    PhaseStart = now;
    Phase = 0;
    PhaseEnd = now + CGameTime::FromSeconds(length);
  }
  // Phase 0 with Ready 0 marks the landing animation as still playing; the mode is left only from
  // that state, after PhaseEnd.
  if (Phase != 0 || Ready) return 1;
  if (now < PhaseEnd) return 1;
  // The landing is over: back to the mode before the jump.
  Ready = 1;
  ImpulsePending = 1;
  CanLeave = 1;
  // Clears the drift that Move sets for a jump on the spot, so that it does not carry over into
  // the next mode.
  if (Owner->physicsInst) Owner->physicsInst->SetMoveOffset(CVector3(0.0f, 0.0f, 0.0f));
  // CanLeave is already 1 at this point, and the change is forced.
  ChangeMode(IsBasicKind(PreviousKind) ? PreviousKind : MM_SNEAK, true);
  return 1;
}

// A missing physics instance reads as not landed.
bool CJumpMovementMode::HasLanded() const {
  const CPhysicsInst* body = Owner ? Owner->physicsInst : nullptr;
  return body && body->GetJumpState() == 1.0f && body->IsGrounded();
}

void CJumpMovementMode::Move(const CVector3& direction) {
  if (!Owner) return;
  CPhysicsInst* body = Owner->physicsInst;
  // ImpulsePending makes the launch happen once, although Move runs on through the rest of the
  // phase.
  if (Phase == 1 && !Ready && Now() >= JumpKeyTime && ImpulsePending) {
    if (Kind == MM_JUMP) LaunchVector = direction;
    const CLaunch launch = LaunchOf(Direction);
    if (body) {
      // The physics call takes gravity before angle, unlike the order in CLaunch; swapping the two
      // would compile without a warning.
      body->SetJumpParameters(launch.velocity, launch.gravity, launch.angle);
      body->Jump(direction);
    }
    ImpulsePending = 0;
  }
  if (!body) return;
  // The body turns with the character.
  CVector3 a(Owner->Rotation.x, Owner->Rotation.y, Owner->Rotation.z);
  // The correction works on a copy, so the owner's own rotation is left as it is.
  a.CorrectRotation();
  body->SetRotation(a);
  if (Direction == 0) body->SetMoveOffset(direction * GetSpeed());
  // Until the impulse is given the capsule is not moved, so the character stays in place while it
  // prepares to jump.
  if (!ImpulsePending) body->MoveCharacter(direction, GetSpeed());
}

void CJumpMovementMode::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  // Zeroed so that the gap at bytes 2 to 7 is written as zeros. The last field, Ready at 28, ends
  // the block at 29.
  uint8_t block[kJumpBlockSize] = {};
  const auto visit = [this](character_chunks::CBlockCursor& c) {
    c.At(0, jumpSpare);
    c.At(1, ImpulsePending);
    c.At(8, JumpKeyTime);
    c.At(16, LaunchVector);
    c.At(28, Ready);
  };
  // Writing fills the block before the transfer and reading unpacks it afterwards. If the transfer
  // reports false, the fields keep their values.
  if (direction == 0) {
    character_chunks::CBlockCursor cursor(block, true);
    visit(cursor);
  }
  if (character_chunks::TransferExact(gChunkSaver, "mvM1", block, kJumpBlockSize, Owner ? Owner->Name : "")) {
    character_chunks::CBlockCursor cursor(block, false);
    visit(cursor);
  }
}

// ---- the makers ----------------------------------------------------------------------------------------

namespace {

// Gives a plain function for each pair of class and kind, as Maker is a bare function pointer. One
// class can thus serve several kinds.
template <class Mode, int32_t Kind>
std::unique_ptr<CMovementMode> MakeMode(CBaseCharacterObject& owner) {
  return std::make_unique<Mode>(&owner, Kind);
}

}  // namespace

// Has to run before a character builds its modes, because Make returns null for a kind with no
// maker.
void RegisterBasicMovementModes() {
  CMovementMode::RegisterMaker(MM_RUN, &MakeMode<CBasicMovementMode, MM_RUN>);
  CMovementMode::RegisterMaker(MM_WALK, &MakeMode<CBasicMovementMode, MM_WALK>);
  CMovementMode::RegisterMaker(MM_SNEAK, &MakeMode<CBasicMovementMode, MM_SNEAK>);
  CMovementMode::RegisterMaker(MM_JUMP, &MakeMode<CJumpMovementMode, MM_JUMP>);
  CMovementMode::RegisterMaker(MM_JUMP_WALK, &MakeMode<CJumpMovementMode, MM_JUMP_WALK>);
}
