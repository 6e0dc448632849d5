/*
 * Implements what all movement modes of a character share: switching between modes, decoding input
 * into a direction, common animation choices and saving. The owner holds the mode objects and
 * finds them by kind; ChangeMode makes one of them current and hands over the direction and the
 * kind it came from. AdvanceMode follows the faster and slower links between kinds and ends in
 * ChangeMode, while ReturnToBasicMode uses the remembered kind to go back. Modes are built through
 * a table of makers, which must be registered before Make can return anything. Camera state comes
 * through one global hook pointer that may be null.
 */
#include "character/MovementMode.h"

#include <array>

#include "character/CharacterAction.h"
#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/ChunkTransfer.h"
#include "character/ItemObject.h"
#include "core/frame/GameFrame.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsInst.h"
#include "script/ScriptEvents.h"

namespace {

// Depends on MM_CLIMB_START_DOWN being the highest kind: a kind above it is refused by every range
// check here.
constexpr int kKindCount = MM_CLIMB_START_DOWN + 1;

// Indexed by kind, so the order must follow the enumeration. Kinds without a name hold null, and
// two kinds share "block", so a name does not identify a kind.
constexpr std::array<const char*, kKindCount> kNames = {
    nullptr, "run",         "jump_run",     "jump_walk",   "ladder", "walk",  "sneak",
    "catch", "silentkill",  "roll",         "wallwalk",    "block",  "block", "movetopoint",
    "carry", "TunelJumpIn", "TunelJumpOut", "sneak_tunel", "lean",   nullptr, "ladder_jump",
    nullptr, nullptr,       nullptr,        nullptr};

// The table is a local static, built on first use, so a maker can be registered even during the
// static initialisation of another source file.
std::array<CMovementMode::Maker, kKindCount>& Makers() {
  static std::array<CMovementMode::Maker, kKindCount> makers{};
  return makers;
}

CMovementCameraHooks* gCameraHooks = nullptr;

// Without hooks the answer is 0, which SelectIdleAnimation reads as no turn.
float CameraRotationStored() {
  return gCameraHooks ? gCameraHooks->GetCameraRotationStored() : 0.0f;
}

void StoreCameraRotation() {
  if (gCameraHooks) gCameraHooks->StoreCameraRotation();
}

bool TPPMode() {
  return gCameraHooks && gCameraHooks->IsTPPMode();
}

}  // namespace

CMovementCameraHooks* GetMovementCameraHooks() {
  return gCameraHooks;
}

void SetMovementCameraHooks(CMovementCameraHooks* hooks) {
  gCameraHooks = hooks;
}

CMovementMode::CMovementMode(CBaseCharacterObject* owner, int32_t kind)
    : Owner(owner), Name(NameOfKind(kind)), Kind(kind) {}

const char* CMovementMode::NameOfKind(int32_t kind) {
  return kind >= 0 && kind < kKindCount ? kNames[static_cast<size_t>(kind)] : nullptr;
}

// Null for a kind out of range and for one that has no registered maker.
std::unique_ptr<CMovementMode> CMovementMode::Make(CBaseCharacterObject& owner, int32_t kind) {
  if (kind >= 0 && kind < kKindCount) {
    if (Maker maker = Makers()[static_cast<size_t>(kind)]) return maker(owner);
  }
  return nullptr;
}

void CMovementMode::RegisterMaker(int32_t kind, Maker maker) {
  if (kind >= 0 && kind < kKindCount) Makers()[static_cast<size_t>(kind)] = maker;
}

CGameTime CMovementMode::Now() {
  return GameFrame().CurrentFrameTime;
}

void CMovementMode::RaisePlayerAction(const char* name) const {
  if (Owner) Owner->RaisePlayerAction(name);
}

// ---- the base operations -----------------------------------------------------------------------------

void CMovementMode::Move(const CVector3& direction) {
  if (Owner && Owner->physicsInst) Owner->physicsInst->MoveCharacter(direction, GetSpeed());
}

int32_t CMovementMode::ProcessInput(int32_t flags) {
  const int32_t before = Direction;
  DecodeDirection(flags);
  // Only a change to another moving direction counts: going from 1 to 5 raises the action, while
  // holding 5 or letting go to 0 does not.
  if (Kind == MM_RUN && Direction != before && Direction != 0) RaisePlayerAction("run");
  return 1;
}

// ---- switching -------------------------------------------------------------------------------------------

CMovementMode* CMovementMode::ChangeMode(int32_t kind, bool force) {
  if (!Owner) return nullptr;
  // Force overrides CanLeave but never Locked, and only a refusal caused by Locked is reported to
  // OnChangeRefused.
  if (Locked || (!CanLeave && !force)) {
    if (Locked) OnChangeRefused(kind);
    return nullptr;
  }
  // The target is looked up before anything is changed, so a kind the owner does not have leaves
  // the present mode intact.
  CMovementMode* target = Owner->FindMovementMode(kind);
  if (!target) return nullptr;
  if (force) Reset();
  if (target->LockOnEntry) target->CanLeave = 0;
  CMovementMode* current = Owner->GetCurrentMovementMode();
  if (current) {
    // The new mode takes over the direction, so a held movement continues until the next input is
    // decoded.
    target->Direction = current->Direction;
    current->Upright = 0;
  }
  Owner->SetCurrentMovementMode(target);
  if (target->RequestCamera) Owner->RequestCamera(target->Name);
  // Remembers the kind of the mode this was called on; ReturnToBasicMode and the jump branch of
  // AdvanceMode rely on it.
  target->PreviousKind = Kind;
  if (IsBasicKind(kind) && IsBasicKind(Kind) && !(Kind == MM_RUN && kind == MM_WALK))
    RaisePlayerAction("run");
  return target;
}

void CMovementMode::AdvanceMode(int32_t steps) {
  if (!Owner || steps == 0) return;
  if (Kind == MM_JUMP || Kind == MM_JUMP_WALK) {
    // Only the mode to return to after the landing changes.
    const CMovementMode* previous = Owner->FindMovementMode(PreviousKind);
    if (!previous) return;
    // In a jump only single steps count; a request of 2 or -2 changes nothing.
    const int32_t next = steps == -1 ? previous->SlowerKind : steps == 1 ? previous->FasterKind : MM_NONE;
    if (next != MM_NONE) PreviousKind = next;
    return;
  }
  if (Kind == MM_WALL_WALK) {
    OnAdvanceRequest(steps);
    return;
  }
  const int32_t kind = steps > 0 ? WalkFasterChain(steps) : WalkSlowerChain(-steps);
  if (kind != MM_NONE) ChangeMode(kind, false);
}

// Stops at the end of the chain and answers the last kind reached: three steps with only one
// faster kind give that one, and none gives MM_NONE. A kind the owner lacks can still be answered,
// and ChangeMode then refuses it.
int32_t CMovementMode::WalkFasterChain(int32_t steps) const {
  int32_t last = MM_NONE;
  const CMovementMode* mode = this;
  for (int32_t i = 0; i < steps && mode && mode->FasterKind != MM_NONE; ++i) {
    last = mode->FasterKind;
    mode = Owner ? Owner->FindMovementMode(last) : nullptr;
  }
  return last;
}

int32_t CMovementMode::WalkSlowerChain(int32_t steps) const {
  int32_t last = MM_NONE;
  const CMovementMode* mode = this;
  for (int32_t i = 0; i < steps && mode && mode->SlowerKind != MM_NONE; ++i) {
    last = mode->SlowerKind;
    mode = Owner ? Owner->FindMovementMode(last) : nullptr;
  }
  return last;
}

void CMovementMode::ReturnToBasicMode() {
  // A mode entered from a non-basic one falls back to sneaking. The change is forced, so CanLeave
  // does not hold it back, but Locked still does.
  ChangeMode(IsBasicKind(PreviousKind) ? PreviousKind : MM_SNEAK, true);
}

// Later tests override earlier ones, so the order sets the priority. Forward with backward gives
// 2, left with right gives 4, and forward with both sides gives 5 because forward-left is tested
// last.
void CMovementMode::DecodeDirection(int32_t flags) {
  const bool f = flags & MOVE_FORWARD, b = flags & MOVE_BACKWARD, l = flags & MOVE_STRAFE_LEFT,
             r = flags & MOVE_STRAFE_RIGHT;
  int32_t code = 0;
  if (f) code = 1;
  if (b) code = 2;
  if (l) code = 3;
  if (r) code = 4;
  if (b && l) code = 7;
  if (b && r) code = 8;
  if (f && r) code = 6;
  if (f && l) code = 5;
  Direction = code;
}

// ---- the shared animation rules ------------------------------------------------------------------------

int32_t CMovementMode::SelectIdleAnimation() {
  if (!Owner) return 0;
  const CCharacterAction* action = Owner->GetCurrentAction();
  if (action && (action->GetKind() == AM_THROW || action->GetKind() == AM_THROW_LOW)) {
    // During a throw the running animation is kept: the whole-body track if its type is from 56 to
    // 61, otherwise the upper-body track if it is 57 or 60.
    const int32_t legs = Owner->trackType[1], upper = Owner->trackType[0];
    if (legs >= 56 && legs <= 61) return legs;
    if (upper == 57 || upper == 60) return upper;
  }
  const float turn = CameraRotationStored();
  // With no new turn, the last turn animation goes on until its end time, after which the answer
  // is 0.
  if (turn == 0.0f) return Now() < TurnEndTime ? IdleAnimation : 0;
  // Animation 18 sets the duration for both turn directions. If it lasts 2 seconds, the turn is
  // held for 1 second, or 0.5 in TPP mode.
  const float length = Owner->GetAnimationTimeByUniid(18) / (TPPMode() ? 4.0f : 2.0f);
  TurnEndTime = Now() + CGameTime::FromSeconds(length);
  IdleAnimation = turn < 0.0f ? 19 : 18;
  StoreCameraRotation();
  return IdleAnimation;
}

bool CMovementMode::ApplyTargetingPose() {
  // 1. The pose belongs to a weapon that is busy after a shot or an action.
  if (!Owner) return true;
  const auto* weapon = dynamic_cast<const CWeaponObject*>(Owner->GetCurrentWeapon());
  if (!weapon || !weapon->IsBusy()) return true;
  // 2.
  if (IsOwnerActionOtherThan(AM_FREE)) return false;
  const auto upperBody = [this](int32_t type) {
    Owner->ActivateAnimationByUniidIfDiff(1, type, 3, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  };
  constexpr int32_t kIdleTargeting = 62, kSneakIdleTargeting = 63;
  // 3.
  const bool sneak = Kind == MM_SNEAK;
  if (Owner->trackType[0] == kIdleTargeting) {
    // An upright character that sneaks with TargetingPoseFree set passes both tests and goes on to
    // step 5.
    if (!(sneak && TargetingPoseFree)) return false;
    if (!Upright) return true;
  } else if (Kind == MM_LEAN || sneak) {
    // 4.
    if (HoldsUpperBody()) return true;
    upperBody(Upright ? kIdleTargeting : kSneakIdleTargeting);
    return false;
  }
  // 5.
  upperBody(kIdleTargeting);
  return false;
}

bool CMovementMode::IsLeanAvailable() const {
  return gGlobalFeel && gGlobalFeel->GameType == 1 && gCameraHooks &&
         (gCameraHooks->IsTPPMode() || gCameraHooks->IsModeDrivenCamera());
}

float CMovementMode::GetAnimationKeyTime(int32_t animation, const char* key) const {
  if (!Owner) return 0.0f;
  const CMeshTemplate* tmpl = Owner->GetMeshTemplate();
  if (!tmpl) return 0.0f;
  // The slot the whole-body track plays for the type, else one the type lists.
  const int32_t slot =
      Owner->trackType[1] == animation ? Owner->trackSlot[1] : Owner->PickAnimation(animation);
  // 0 also stands for a missing owner, template or slot, so a caller cannot tell these from a key
  // at time 0.
  return slot >= 0 ? tmpl->GetAnimationKeyTime(slot, key) : 0.0f;
}

// ---- queries ----------------------------------------------------------------------------------------------

int32_t CMovementMode::GetPreviousKindOf(int32_t kind) const {
  const CMovementMode* mode = Owner ? Owner->FindMovementMode(kind) : nullptr;
  // Falls back to running and not to MM_NONE as the two queries below do.
  return mode ? mode->PreviousKind : MM_RUN;
}

int32_t CMovementMode::GetFasterKindOf(int32_t kind) const {
  const CMovementMode* mode = Owner ? Owner->FindMovementMode(kind) : nullptr;
  return mode ? mode->FasterKind : MM_NONE;
}

int32_t CMovementMode::GetSlowerKindOf(int32_t kind) const {
  const CMovementMode* mode = Owner ? Owner->FindMovementMode(kind) : nullptr;
  return mode ? mode->SlowerKind : MM_NONE;
}

// Having no action counts as a different action, so ApplyTargetingPose stops at its second step
// for an idle owner.
bool CMovementMode::IsOwnerActionOtherThan(int32_t kind) const {
  const CCharacterAction* action = Owner ? Owner->GetCurrentAction() : nullptr;
  return !action || action->GetKind() != kind;
}

void CMovementMode::StopOwner() {
  if (Owner && Owner->physicsInst) Owner->physicsInst->MoveCharacter(CVector3(0.0f, 0.0f, 0.0f), 0.0f);
}

int32_t CMovementMode::ConsumeEntryLock() {
  // LockOnEntry itself stays set, so the next entry through ChangeMode locks the mode again.
  if (LockOnEntry) CanLeave = 0;
  return LockOnEntry;
}

// ---- savegame
// ----------------------------------------------------------------------------------------------

void CMovementMode::Serialize(int32_t direction) {
  ChunkSaver& saver = gChunkSaver;
  const char* owner = Owner ? Owner->Name : "";
  uint8_t block[kSavedBlockSize] = {};
  const bool writing = direction == 0;
  // One list serves both directions, so writing and reading cannot drift apart. The offsets are
  // the savegame layout, and moving one would misread existing saves.
  const auto visit = [this](character_chunks::CBlockCursor& c) {
    c.At(0, spareByte);
    c.At(1, TargetingPoseFree);
    c.At(2, Locked);
    c.At(4, FasterKind);
    c.At(8, SlowerKind);
    c.At(12, CanLeave);
    c.At(13, ActionFlag);
    c.At(16, TurnEndTime);
    c.At(24, LockOnEntry);
    c.At(32, PhaseStart);
    c.At(40, PhaseEnd);
    c.At(48, Phase);
    c.At(52, spareOne);
    c.At(56, Animation);
    c.At(60, Direction);
    c.At(68, InputVector);
    c.At(80, TransitionBusy);
    c.At(84, NoiseMultiplier);
    c.At(88, IdleAnimation);
    c.At(92, Upright);
  };
  if (writing) {
    character_chunks::CBlockCursor cursor(block, true);
    visit(cursor);
  }
  // The block must be filled before this call when writing. If the transfer fails on loading, the
  // fields keep their present values.
  if (character_chunks::TransferExact(saver, "mv_C", block, kSavedBlockSize, owner)) {
    character_chunks::CBlockCursor cursor(block, false);
    visit(cursor);
  }
  // PreviousKind lies outside the block as an item of its own and is transferred even when the
  // block was not.
  character_chunks::Transfer(saver, "Prev", PreviousKind, owner);
}
