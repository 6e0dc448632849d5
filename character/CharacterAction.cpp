// The hand-action base: the table of kinds, the protocol of changing actions and the base chunks.

#include "character/CharacterAction.h"

#include <array>

#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/ChunkTransfer.h"
#include "character/ItemTemplate.h"
#include "character/MovementMode.h"
#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"
#include "mesh/MeshTemplate.h"
#include "scene/ObjectTypes.h"
#include "script/ScriptEvents.h"

namespace {

// Indexed by kind, so the order must follow ECharacterActionKind; a kind added there without a
// name here would read as null.
constexpr std::array<const char*, CCharacterAction::kKindCount> kNames = {
    "free", "hide_weapon", "draw_weapon", "shoot", "reload", "throw", "throwlow", "block"};

// The table lives inside the function so that it exists at the first call, even if a maker is
// registered during static initialisation. It starts all null, which Make takes as no maker.
std::array<CCharacterAction::Maker, CCharacterAction::kKindCount>& Makers() {
  static std::array<CCharacterAction::Maker, CCharacterAction::kKindCount> makers{};
  return makers;
}

}  // namespace

CCharacterAction::CCharacterAction(CBaseCharacterObject* owner, int32_t kind)
    : Owner(owner), Name(NameOfKind(kind)), Kind(kind) {}

const char* CCharacterAction::NameOfKind(int32_t kind) {
  return kind >= 0 && kind < kKindCount ? kNames[static_cast<size_t>(kind)] : nullptr;
}

std::unique_ptr<CCharacterAction> CCharacterAction::Make(CBaseCharacterObject& owner, int32_t kind) {
  if (kind >= 0 && kind < kKindCount) {
    if (Maker maker = Makers()[static_cast<size_t>(kind)]) return maker(owner);
  }
  return std::make_unique<CCharacterAction>(&owner, kind);
}

void CCharacterAction::RegisterMaker(int32_t kind, Maker maker) {
  if (kind >= 0 && kind < kKindCount) Makers()[static_cast<size_t>(kind)] = maker;
}

CGameTime CCharacterAction::Now() {
  return GameFrame().CurrentFrameTime;
}

int32_t CCharacterAction::ModeKind() const {
  const CMovementMode* mode = Owner ? Owner->GetCurrentMovementMode() : nullptr;
  return mode ? mode->GetKind() : MM_NONE;
}

float CCharacterAction::GetAnimationKeyTime(const char* key, int32_t type) const {
  if (!Owner) return 0.0f;
  const CMeshTemplate* tmpl = Owner->GetMeshTemplate();
  const int32_t slot = Owner->PickAnimation(type, -1);
  return tmpl && slot >= 0 ? tmpl->GetAnimationKeyTime(slot, key) : 0.0f;
}

// ---- the protocol ------------------------------------------------------------------------------------

CCharacterAction* CCharacterAction::FindActionToSwitch(int32_t kind, bool forced) {
  if (!Owner) return nullptr;
  if (ModeKind() == MM_BLOCK) {
    kind = AM_FREE;
    forced = true;
  }
  if (!CanLeave && !forced) return nullptr;
  CCharacterAction* next = Owner->FindAction(kind);
  if (!next || next == Owner->GetCurrentAction()) return nullptr;
  // This is more than a query: a forced search that succeeds has already aborted this action when
  // it returns. Abort comes last so that a failed search leaves the action untouched.
  if (forced) Abort();
  return next;
}

// Needs an owner and a non-null next; the callers check both. When no change took place next
// equals previous, and the action becomes its own Previous.
void CCharacterAction::MakeCurrent(CCharacterAction* next, CCharacterAction* previous) {
  Owner->SetCurrentAction(next);
  next->Previous = previous;
  if (next->Kind != AM_ATTACK && previous && previous->Kind == AM_ATTACK) {
    // The series of the shoot action left ends here: its burst is told once.
    const uint8_t burst = previous->GetBurstFlag();
    previous->ClearBurstFlag();
    // Told after the switch, so script handlers already find the new action current. The flag is
    // cleared before that, so a change made from a handler does not report the same burst again.
    next->EndBurstIfNeeded(burst);
  }
}

void CCharacterAction::ChangeAction(int32_t kind, bool forced) {
  if (!Owner) return;
  CCharacterAction* previous = Owner->GetCurrentAction();
  if (ModeKind() == MM_BLOCK) {
    kind = AM_FREE;
    forced = true;
  }
  CCharacterAction* next = Owner->FindAction(kind);
  CCharacterAction* current = previous;
  // The action stays when it may not be left, the kind is missing or it is already current. With
  // CanLeave 0, an unforced change to reload leaves current equal to previous; a forced one runs
  // Abort and moves to the reload action.
  if (!((!CanLeave && !forced) || !next || next == current)) {
    if (forced) Abort();
    current = next;
  }
  if (current) MakeCurrent(current, previous);
}

void CCharacterAction::HandleRequest(int32_t request) {
  if (!Owner) return;
  CMovementMode* mode = Owner->GetCurrentMovementMode();
  if (!mode) return;
  int32_t kind = AM_FREE;
  bool forced = false;
  // Here the request code is not looked at, so even an unlisted one leads to the free action.
  if (mode->ActionFlag == 0) {
    forced = true;
  } else {
    switch (request) {
      case CCharacterAction::REQUEST_NONE:
        break;
      case CCharacterAction::REQUEST_ATTACK:
        if (mode->GetKind() != MM_BLOCK) {
          // The scripts choose the attack and change the action themselves.
          RaiseCharacterEvent<SCRIPT_EVENT_SELECT_SHOOT_MODE>(Owner);
          return;
        }
        // In the block mode an attack request ends in the free action, without asking the scripts.
        forced = true;
        break;
      case CCharacterAction::REQUEST_RELOAD:
        kind = AM_RELOAD;
        break;
      case CCharacterAction::REQUEST_DRAW:
        kind = AM_DRAW_WEAPON;
        break;
      case CCharacterAction::REQUEST_HIDE:
        kind = AM_HIDE_WEAPON;
        break;
      case CCharacterAction::REQUEST_BLOCK:
        kind = AM_BLOCK;
        break;
      default:
        // An unlisted code such as 2 changes nothing, not even Previous.
        return;
    }
  }
  CCharacterAction* old = Owner->GetCurrentAction();
  CCharacterAction* next = FindActionToSwitch(kind, forced);
  if (!next) next = old;
  if (next) MakeCurrent(next, old);
}

void CCharacterAction::EndBurstIfNeeded(uint8_t burst) {
  if (!Owner || !burst) return;
  CMovementMode* mode = Owner->GetCurrentMovementMode();
  if (mode && mode->IsAimingOut()) return;
  RaiseCharacterEvent<SCRIPT_EVENT_ON_FINISH_SHOOTING>(Owner);
  if (Owner->GetCurrentWeaponCategory() == 10) Owner->RaisePlayerAction("None");
}

// ---- savegame ------------------------------------------------------------------------------------------

void CCharacterAction::Serialize(int32_t mode) {
  ChunkSaver& saver = gChunkSaver;
  const char* owner = Owner ? Owner->Name : "";
  // Starts zeroed because no field covers bytes 2 to 7. The last field is the single byte at 32,
  // which gives the size of 33.
  uint8_t block[kSavedBlockSize] = {};
  // One visitor serves both directions, so the offsets for writing and reading cannot drift apart.
  // Moving a field would misread existing savegames.
  const auto visit = [this](character_chunks::CBlockCursor& c) {
    c.At(0, reservedByte);
    c.At(1, CanLeave);
    c.At(8, TimeA);
    c.At(16, TimeB);
    c.At(24, TimeC);
    c.At(32, constructedFlag);
  };
  if (mode == 0) {
    character_chunks::CBlockCursor cursor(block, true);
    visit(cursor);
  }
  if (character_chunks::TransferExact(saver, "ac_C", block, kSavedBlockSize, owner)) {
    character_chunks::CBlockCursor cursor(block, false);
    visit(cursor);
  }
  // The pointer is stored as a kind and looked up again among the owner's actions, so those must
  // exist before a load. A saved 3 gives the owner's shoot action, -1 gives null.
  int32_t previous = Previous ? Previous->Kind : -1;
  if (character_chunks::Transfer(saver, "mmod", previous, owner) && Owner)
    Previous = previous >= 0 ? Owner->FindAction(previous) : nullptr;
}
