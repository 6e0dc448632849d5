// The eight hand actions of a player character.

#include "character/CharacterActions.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ChunkTransfer.h"
#include "character/GameControl.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "character/MovementMode.h"
#include "character/MovementModesLean.h"
#include "character/MovementModesWall.h"
#include "core/log/Console.h"
#include "core/settings/GameFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "effects/CombatEffect.h"
#include "math/Random.h"
#include "render/camera/GameCamera.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/loader/SceneGameHooks.h"
#include "script/ScriptEvents.h"

namespace {

using character_chunks::CBlockCursor;
using character_chunks::TransferExact;

constexpr int32_t kSound = CBaseCharacterObject::ACTANIM_SOUND;
constexpr int32_t kLoop = CBaseCharacterObject::ACTANIM_LOOP;
constexpr int32_t kRestart = CBaseCharacterObject::ACTANIM_RESTART;
constexpr int32_t kSequence = CBaseCharacterObject::ACTANIM_SEQUENCE;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr int32_t kBlockAnimation = 53;    // "Block"
constexpr int32_t kDefaultBlockKey = 142;  // the Game settings' default Block, "MOUSE KEY 1"

// Gives the weapon in the owner's hands. The result is null for a null owner, for empty hands and
// for a held object without the TYPE_WEAPON bit, so that bit is what makes the static_cast valid.
// Callers test this one result instead of three conditions.
CWeaponObject* WeaponOf(const CBaseCharacterObject* owner) {
  CBaseObject* weapon = owner ? owner->GetCurrentWeapon() : nullptr;
  return weapon && (weapon->GetType() & TYPE_WEAPON) ? static_cast<CWeaponObject*>(weapon) : nullptr;
}

// The length is bounded by the array size because Ammo_types may fill its array with no
// terminator. A weapon without a template gives an empty string.
std::string AmmoLetters(const CWeaponObject& weapon) {
  const CWeaponTemplate* tmpl = weapon.GetWeaponTemplate();
  if (!tmpl) return std::string();
  return std::string(tmpl->Ammo_types, strnlen(tmpl->Ammo_types, sizeof tmpl->Ammo_types));
}

// The module template the weapon waits to load (the magazine that ran dry), or null.
const CWeaponModuleTemplate* WaitingModule(const CWeaponObject& weapon) {
  // The cast gives null both when nothing is waiting and when the stored template is of another
  // type, so callers need a single test.
  return dynamic_cast<const CWeaponModuleTemplate*>(weapon.spentModuleTemplate);
}

// The return value is the animation's length in seconds. Callers add it to the current time to
// learn when the phase ends, so a length of 0 means the phase is over at once.
float Animate(CBaseCharacterObject& owner, int32_t mask, int32_t type, int32_t flags, int32_t category = -1,
              int32_t sequenceIndex = -1, int32_t sequenceLength = -1) {
  return owner.ActivateAnimationByUniidIfDiff(mask, type, flags, 0, category, sequenceIndex, sequenceLength,
                                              CGameTime::ZERO, 1.0f, -1.0f);
}

CGameTime After(CGameTime from, double seconds) {
  return from + CGameTime::FromSeconds(seconds);
}

bool NearZero(const CVector3& v) {
  return std::fabs(v.x) <= 1e-6f && std::fabs(v.y) <= 1e-6f && std::fabs(v.z) <= 1e-6f;
}

// A vector with all components within 1e-6 of zero comes back unchanged, because normalizing it
// would divide by a length of nearly nothing.
CVector3 UnitOrSame(CVector3 v) {
  if (!NearZero(v)) v.normalize();
  return v;
}

bool IsTavik() {
  return gGlobalFeel && gGlobalFeel->GameType == 1;
}

// The "acCC" image of a kind, through the block cursor.
template <typename Visit>
void TransferImage(int32_t mode, uint8_t* block, int32_t size, const char* owner, Visit visit) {
  // The same visitor serves both directions, so each field's offset is written down once per
  // class. With mode 0 the fields go into the block before the transfer. After a successful
  // transfer the visitor runs over the block with the opposite cursor flag, and a failed transfer
  // leaves the fields as they were.
  if (mode == 0) {
    CBlockCursor cursor(block, true);
    visit(cursor);
  }
  if (TransferExact(gChunkSaver, "acCC", block, size, owner)) {
    CBlockCursor cursor(block, false);
    visit(cursor);
  }
}

const char* OwnerName(const CBaseCharacterObject* owner) {
  return owner ? owner->Name : "";
}

}  // namespace

// ---- free ----------------------------------------------------------------------------------------------

CCharacterActionFree::CCharacterActionFree(CBaseCharacterObject* owner) : CCharacterAction(owner, AM_FREE) {}

// ---- reload --------------------------------------------------------------------------------------------

CCharacterActionReload::CCharacterActionReload(CBaseCharacterObject* owner)
    : CCharacterAction(owner, AM_RELOAD) {
  constructedFlag = 1;
}

// Decides whether a reload can happen and starts its animation. No ammunition moves here:
// ReloadAmmo with true as its third argument only asks, and Update repeats the call without it
// once the animation has ended. The outcome is left in Possible, which Update reads straight after
// the call.
void CCharacterActionReload::Start() {
  CWeaponObject* weapon = WeaponOf(Owner);
  if (!weapon) return;
  CMovementMode* mode = Owner->GetCurrentMovementMode();
  Possible = 1;
  ModeAsked = 1;
  // A movement mode that refuses the action is told to aim out, and ModeAsked drops to 0. That
  // keeps the failure path below from raising the out-of-ammo event, since ammunition was not the
  // reason.
  if (mode && !mode->AllowsAction()) {
    Possible = 0;
    mode->SetAimOut(true);
    ModeAsked = 0;
  }
  if (Possible) {
    const std::string letters = AmmoLetters(*weapon);
    bool found = false;
    if (Started == 1) {
      found = weapon->ReloadAmmo(letters.c_str(), nullptr, true, 1);
    } else {
      const CWeaponModuleTemplate* waiting = WaitingModule(*weapon);
      // The magazine type that ran dry is tried first, and the weapon's ammo letters are only the
      // fallback. Update loads in the same order.
      found = (waiting && weapon->ReloadAmmo(nullptr, waiting, true)) ||
              weapon->ReloadAmmo(letters.c_str(), nullptr, true);
    }
    Possible = found ? 1 : 0;
  }
  if (Possible) {
    CanLeave = 0;
    const int32_t kind = mode ? mode->GetKind() : MM_NONE;
    float length = 0.0f;
    // Mask 3 plays on both tracks and mask 1 on the first alone. Leaning takes both, sneaking
    // takes both only while the mode holds the upper body, and a wall walk names its own
    // animation.
    if (kind == MM_LEAN) {
      length = Animate(*Owner, 3, 65, kSound);
    } else if (kind == MM_SNEAK) {
      length = Animate(*Owner, mode->HoldsUpperBody() ? 3 : 1, 65, kSound);
    } else if (kind == MM_WALL_WALK) {
      length = Animate(*Owner, 3, static_cast<CMovementModeWallWalk*>(mode)->GetReloadAnimation(), kSound);
    } else {
      length = Animate(*Owner, 1, 64, kSound);
    }
    Started = 1;
    // TimeB is the end of the animation, and Update loads nothing before it has passed.
    TimeB = After(Now(), length);
    return;
  }
  Possible = 0;
  Started = 0;
  HandleRequest(CCharacterAction::REQUEST_NONE);
  if (ModeAsked) RaiseCharacterEvent<SCRIPT_EVENT_ON_OUT_OF_AMMO>(Owner);
}

// Runs the reload in two stages: the first call goes through Start, and later calls wait for TimeB
// and then move the ammunition. Each way out resets the action and calls HandleRequest, so a
// finished, refused or weaponless reload does not linger.
void CCharacterActionReload::Update(int32_t /*request*/) {
  if (!Owner) return;
  CWeaponObject* weapon = WeaponOf(Owner);
  if (!weapon) {
    Started = 0;
    Abort();
    HandleRequest(CCharacterAction::REQUEST_NONE);
    return;
  }
  bool toLoad = true;
  if (const CWeaponModuleObject* module = weapon->CurrentAmmo) {
    const CWeaponModuleTemplate* tmpl = module->GetModuleTemplate();
    const int32_t capacity = tmpl ? tmpl->Size : 0;
    // Nothing is loaded when the magazine is full, or when the carried count equals the rounds
    // already in it, which is taken as having no spare ammunition. With a Size of 30 and 12 rounds
    // loaded, a count of 12 gives false and a count of 42 gives true.
    toLoad = module->CurrentBullets != capacity && weapon->CountCarriedAmmo(tmpl) != module->CurrentBullets;
  }
  if (Started == 0) {
    if (!toLoad || Owner->Dead) {
      Possible = 0;
      Abort();
      HandleRequest(CCharacterAction::REQUEST_NONE);
      return;
    }
    Start();
    if (Possible == 0) {
      Abort();
      HandleRequest(CCharacterAction::REQUEST_NONE);
      return;
    }
  }
  if (!HasPassed(TimeB)) return;
  if (toLoad && Possible) {
    const std::string letters = AmmoLetters(*weapon);
    const CWeaponModuleTemplate* waiting = WaitingModule(*weapon);
    if (waiting && weapon->ReloadAmmo(nullptr, waiting, true)) {
      weapon->ReloadAmmo(nullptr, waiting);
    } else if (CWeaponModuleObject* module = weapon->CurrentAmmo) {
      // The template is read before the module is deleted, because the module cannot be asked
      // afterwards. The same magazine type is then tried first, and the ammo letters come second.
      const CWeaponModuleTemplate* spent = module->GetModuleTemplate();
      if (gObjectManager) gObjectManager->DeleteObject(module);
      if (!(spent && weapon->ReloadAmmo(nullptr, spent))) weapon->ReloadAmmo(letters.c_str());
    } else {
      weapon->ReloadAmmo(letters.c_str());
    }
  }
  CMovementMode* mode = Owner->GetCurrentMovementMode();
  // Takes back the aim-out state once the reload is over. ModeAsked is 1 only if the mode did not
  // refuse the action in Start.
  if (ModeAsked && mode && mode->SupportsAimOut() && mode->IsAimingOut()) mode->SetAimOut(false);
  // A reload that ended starts with its animation again the next time.
  Started = 0;
  Abort();
  HandleRequest(CCharacterAction::REQUEST_NONE);
}

void CCharacterActionReload::Serialize(int32_t mode) {
  CCharacterAction::Serialize(mode);
  // The block starts zeroed, so the bytes between the listed offsets hold zeros and not leftovers
  // from the stack.
  uint8_t block[kBlockSize] = {};
  TransferImage(mode, block, kBlockSize, OwnerName(Owner), [this](CBlockCursor& c) {
    c.At(4, Started);
    c.At(8, Possible);
    c.At(9, ModeAsked);
  });
}

// ---- shoot -----------------------------------------------------------------------------------------------

CCharacterActionShoot::CCharacterActionShoot(CBaseCharacterObject* owner)
    : CCharacterAction(owner, AM_ATTACK) {
  constructedFlag = 1;
}

// Clearing both times matters most here: Update reads two unset times as "no attack is running"
// and starts the next one. Burst and SeriesIndex are kept, so a series can go on across an Abort.
void CCharacterActionShoot::Abort() {
  Active = 0;
  TimeB = CGameTime::ZERO;
  TimeC = CGameTime::ZERO;
  NoAmmoHitPending = 0;
  MeleeTarget = nullptr;
}

void CCharacterActionShoot::OnObjectDeleted(CBaseObject* object) {
  if (MeleeTarget == object) MeleeTarget = nullptr;
}

// Plays the attack animation and sets its two moments: TimeC is the "!ATTACK" key, when the shot
// leaves, and TimeB is the end. It returns false, with no animation played and no time set, if the
// weapon is not ready or a lean or wall mode turns the shot down.
bool CCharacterActionShoot::StartShot() {
  CWeaponObject* weapon = WeaponOf(Owner);
  if (!weapon || !weapon->ReadyToShoot()) return false;
  CMovementMode* mode = Owner->GetCurrentMovementMode();
  const int32_t kind = mode ? mode->GetKind() : MM_NONE;
  int32_t type = 54;
  int32_t mask = 1;
  if (kind == MM_SNEAK) {
    type = 55;
  } else if (kind == MM_LEAN) {
    auto* lean = static_cast<CPlayerLeanMode*>(mode);
    bool handled = false;
    type = lean->SelectFireAnimation(handled);
    if (!handled) return false;
    if (lean->HoldsUpperBody()) mask |= 2;
  } else if (kind == MM_WALL_WALK) {
    bool accepted = false;
    type = static_cast<CMovementModeWallWalk*>(mode)->SelectShootAnimation(accepted);
    if (!accepted) return false;
    mask = 3;
  }
  const CWeaponTemplate* tmpl = weapon->GetWeaponTemplate();
  const int32_t n = tmpl ? tmpl->Number_of_attacks : 1;
  float length = 0.0f;
  // A weapon with several attacks plays its animation as a sequence, passing the running
  // SeriesIndex and the number of attacks. SeriesIndex is not wrapped here, so it may be larger
  // than that number.
  if (n < 2) {
    length = Animate(*Owner, mask, type, kSound | kRestart);
  } else {
    length = Animate(*Owner, 3, type, kSound | kRestart | kSequence, -1, SeriesIndex, n);
  }
  // Both moments are counted from one reading of the clock, so the distance between key and end is
  // exactly that of the animation.
  const CGameTime now = Now();
  TimeC = After(now, GetAnimationKeyTime("!ATTACK", type));
  TimeB = After(now, length);
  return true;
}

// Begins one attack. With ammunition it becomes a shot through StartShot, and without it a blow
// with the weapon, marked by NoAmmoHitPending. AttackStarted and NoAmmoHitPending tell Update
// which of the two is due when TimeC passes.
void CCharacterActionShoot::Start() {
  AttackStarted = 0;
  Active = 1;
  CWeaponObject* weapon = WeaponOf(Owner);
  if (!weapon) return;
  CMovementMode* mode = Owner->GetCurrentMovementMode();
  const int32_t kind = mode ? mode->GetKind() : MM_NONE;
  if (!weapon->HasAmmo(false)) {
    // There is no blow along a wall or while leaning, so an empty weapon ends the action and the
    // burst at once.
    if (kind == MM_WALL_WALK || kind == MM_LEAN) {
      Abort();
      Burst = 0;
      HandleRequest(CCharacterAction::REQUEST_NONE);
      return;
    }
    const CGameTime now = Now();
    TimeB = After(now, Animate(*Owner, 1, 73, kSound));
    NoAmmoHitPending = 1;
    // Without a movement mode there is no key to ask for, so the blow falls due immediately.
    TimeC = After(now, mode ? mode->GetAnimationKeyTime(73, "!ATTACK") : 0.0f);
    return;
  }
  const CWeaponTemplate* tmpl = weapon->GetWeaponTemplate();
  if (!tmpl || !tmpl->Allow_shooting_without_target) return;
  AttackStarted = StartShot() ? 1 : 0;
  if (AttackStarted) {
    RaiseCharacterEvent<SCRIPT_EVENT_ON_ATTACK>(Owner);
  } else if (Burst) {
    RaiseCharacterEvent<SCRIPT_EVENT_ON_FINISH_SHOOTING>(Owner);
    if (Owner->GetCurrentWeaponCategory() == 10) Owner->RaisePlayerAction("None");
  }
}

// Settles the blow struck with an empty weapon: picks the target, rolls for a hit, lets the
// scripts react and then plays the target's hit animation.
void CCharacterActionShoot::NoAmmoBlow(CWeaponObject& weapon) {
  // With GameType 1 the earlier target survives when no character is aimed at. In the other case
  // only a character aimed at right now can be struck.
  if (!IsTavik()) MeleeTarget = nullptr;
  CBaseObject* aimed = gGameControl ? gGameControl->Targetter.GetTargettedObject() : nullptr;
  if (aimed && (aimed->GetType() & TYPE_BASE_CHARACTER)) MeleeTarget = aimed;
  NoAmmoHitPending = 0;
  Burst = 0;
  CBaseObject* target = MeleeTarget;
  if (!target) return;
  const float roll = RandomMultiple(1.0f, 100);
  const float accuracy = gGameControl ? gGameControl->Targetter.CurrentAccuracy : 0.0f;
  const bool hit = roll < accuracy;
  // The flag is raised before the event and read after it, so a script that lowers it suppresses
  // the hit animation.
  if (gObjectManager) gObjectManager->SetLuaReturnFlag(true);
  const float damage = weapon.GetDamage(false, true);
  // The id is copied before the events, because afterwards the pointer may lead to a deleted
  // object and must not be read until the id has been looked up again.
  const int32_t targetId = target->id;
  RaiseCharacterEvent<SCRIPT_EVENT_ON_HIT>(target, static_cast<CBaseObject*>(Owner), damage, 0, hit ? 1 : 0);
  RaiseCharacterEvent<SCRIPT_EVENT_NO_AMMO_ATTACK>(Owner);
  const CBaseCharacterTemplate* tmpl = Owner->GetCharacterTemplate();
  // The scripts may have deleted the target.
  const bool alive = gObjectManager && gObjectManager->FindObjectByID(targetId) == target;
  if (gConsole)
    gConsole->print(2, "%s: no ammo hit: %s,", tmpl ? tmpl->GetFullName() : "", alive ? target->Name : "");
  // The test of alive has to come first: it guards the reads through target and also proves that
  // gObjectManager is not null.
  if (alive && gObjectManager->GetLuaReturnFlag() && (target->GetType() & TYPE_BASE_CHARACTER)) {
    const int32_t side = Owner->Get2ndObjectPosition(target->GetLocalPosition(), 90.0f, nullptr);
    static_cast<CBaseCharacterObject*>(target)->PlayHitAnimation(side);
  }
}

// The order of the steps matters. The blow at TimeC is handled before the end at TimeB, so a long
// frame that passes both still fires the shot before Abort clears the times.
void CCharacterActionShoot::Update(int32_t request) {
  if (!Owner) return;
  CWeaponObject* weapon = WeaponOf(Owner);
  // 1
  if (Owner->Dead || !weapon) {
    Abort();
    HandleRequest(CCharacterAction::REQUEST_NONE);
    return;
  }
  // 2: a magazine ran dry and another one is carried.
  if (const CWeaponModuleTemplate* waiting = WaitingModule(*weapon)) {
    const std::string letters = AmmoLetters(*weapon);
    if (weapon->ReloadAmmo(nullptr, waiting, true) || weapon->ReloadAmmo(letters.c_str(), nullptr, true)) {
      Abort();
      ChangeAction(AM_RELOAD, false);
      return;
    }
  }
  CMovementMode* mode = Owner->GetCurrentMovementMode();
  const int32_t kind = mode ? mode->GetKind() : MM_NONE;
  // 3: the blow lands (the flags make this run once).
  if (IsSet(TimeC) && HasPassed(TimeC)) {
    if (AttackStarted) {
      Fire();
      RaiseCharacterEvent<SCRIPT_EVENT_ON_ATTACK_PERFORMED>(Owner);
      Burst = 1;
      // The begin event belongs to the first shot of a series. If the previous action was an
      // attack too, the shooting is already under way and nothing is announced.
      if (!Previous || Previous->GetKind() != AM_ATTACK) {
        RaiseCharacterEvent<SCRIPT_EVENT_ON_BEGIN_SHOOTING>(Owner);
        if (Owner->GetCurrentWeaponCategory() == 10) Owner->RaisePlayerAction("Shoot");
      }
      AttackStarted = 0;
    }
    if (NoAmmoHitPending && kind != MM_LEAN) NoAmmoBlow(*weapon);
    // The events above may have taken the weapon away, and the steps below do not go on without
    // one.
    if (!Owner->GetCurrentWeapon()) return;
  }
  // 4: the attack is over; a held attack request goes back to the scripts.
  if (IsSet(TimeB) && HasPassed(TimeB)) {
    Abort();
    HandleRequest(request);
    return;
  }
  // 5: the next attack of the series.
  if (!IsSet(TimeB) && !IsSet(TimeC)) {
    ++SeriesIndex;
    Start();
    // Start may have ended the action through HandleRequest. If another action is now current,
    // this one must not touch the state any further.
    if (Owner->GetCurrentAction() != this) return;
    if (!AttackStarted && (kind == MM_WALL_WALK || kind == MM_LEAN)) {
      Abort();
      Burst = 0;
      HandleRequest(CCharacterAction::REQUEST_NONE);
      return;
    }
    // The weapon is fetched again, because Start raises script events that may have changed what
    // the owner holds.
    CWeaponObject* current = WeaponOf(Owner);
    if (!current || !current->ReadyToShoot()) {
      Abort();
      HandleRequest(CCharacterAction::REQUEST_NONE);
      Active = 0;
    }
  }
}

// Creates the combat effect for one shot and gives it a start point and a vector as long as the
// weapon's Range. Without a weapon template the range is 0 and the line has no length.
void CCharacterActionShoot::Fire() {
  CWeaponObject* weapon = WeaponOf(Owner);
  if (!weapon) return;
  CCombatEffect* effect = CreateCombatEffect(Owner, nullptr, weapon, 0);
  if (!effect) return;
  Owner->SetCurrentCombatEffect(effect);
  CVector3 start, direction;
  const GameCamera* camera = CGameControl::GetGameCamera();
  if (gGameControl && gGameControl->Targetter.Mode == CTargetter::MODE_MANUAL && camera) {
    const CVector2 aim = gGameControl->Targetter.ScreenAimPoint;
    // In manual aiming the shot follows the line of sight through the aim point: the same screen
    // point is unprojected at depths 0.0 and 0.9, and the difference gives the direction.
    start = camera->UnprojectScreenPoint(aim.x, aim.y, 0.0f);
    direction = UnitOrSame(camera->UnprojectScreenPoint(aim.x, aim.y, 0.9f) - start);
  } else {
    Matrix barrel;
    Owner->GunitoBarrello(barrel);
    // Row 3 of the matrix holds the barrel's position. Only the start comes from the barrel; the
    // direction is the owner's own facing.
    start = CVector3(barrel.m[3][0], barrel.m[3][1], barrel.m[3][2]);
    direction = Owner->GetGlobalDirVector();
  }
  const CWeaponTemplate* tmpl = weapon->GetWeaponTemplate();
  const CVector3 shot = direction * (tmpl ? tmpl->Range : 0.0f);
  effect->SetShotLine(start, shot.x, shot.y, shot.z);
}

void CCharacterActionShoot::Serialize(int32_t mode) {
  CCharacterAction::Serialize(mode);
  uint8_t block[kBlockSize] = {};
  TransferImage(mode, block, kBlockSize, OwnerName(Owner), [this](CBlockCursor& c) {
    c.At(0, shootReserved);
    c.At(1, AttackStarted);
    c.At(2, Active);
    c.At(3, NoAmmoHitPending);
    c.At(4, SeriesIndex);
  });
  gChunkSaver.SaveObjectRef("$obj", MeleeTarget);
}

// ---- draw and hide -----------------------------------------------------------------------------------

CCharacterActionDrawWeapon::CCharacterActionDrawWeapon(CBaseCharacterObject* owner)
    : CCharacterAction(owner, AM_DRAW_WEAPON) {
  constructedFlag = 1;
}

void CCharacterActionDrawWeapon::OnObjectDeleted(CBaseObject* object) {
  if (WeaponToDraw == object) WeaponToDraw = nullptr;
}

// Plays the draw animation for a weapon that is not in the hand yet, which is why its category is
// passed explicitly. An object without a weapon template passes -1, the same value as no category.
void CCharacterActionDrawWeapon::Start() {
  if (!WeaponToDraw) {
    Started = 0;
    HandleRequest(CCharacterAction::REQUEST_NONE);
    return;
  }
  const CBaseTemplate* tmpl = WeaponToDraw->GetTemplate();
  const auto* weaponTemplate = dynamic_cast<const CWeaponTemplate*>(tmpl);
  const int32_t category = weaponTemplate ? static_cast<int32_t>(weaponTemplate->Category) : -1;
  const float length = Animate(*Owner, 1, 51, kSound, category);
  // Both times are the end of the animation, so the weapon changes hands and the action finishes
  // in the same update.
  TimeB = TimeC = After(Now(), length);
  Started = 1;
}

void CCharacterActionDrawWeapon::Update(int32_t /*request*/) {
  if (!Owner) return;
  if (Started == 0) {
    Start();
    // With nothing to draw, Start has already called HandleRequest, and another action may have
    // taken over.
    if (Owner->GetCurrentAction() != this) return;
  }
  if (IsSet(TimeC) && HasPassed(TimeC)) {
    // If the weapon was deleted during the animation, OnObjectDeleted has set WeaponToDraw to
    // null, and the owner ends up with empty hands.
    Owner->SetCurrentWeapon(WeaponToDraw, false);
    // Unsetting TimeC marks the weapon as handed over: it keeps this block from running twice and
    // opens the one below.
    TimeC = CGameTime::ZERO;
  }
  if (!IsSet(TimeC) && HasPassed(TimeB)) {
    Started = 0;
    Abort();
    HandleRequest(CCharacterAction::REQUEST_NONE);
  }
}

void CCharacterActionDrawWeapon::Serialize(int32_t mode) {
  CCharacterAction::Serialize(mode);
  uint8_t block[kBlockSize] = {};
  TransferImage(mode, block, kBlockSize, OwnerName(Owner), [this](CBlockCursor& c) {
    c.At(0, drawReserved);
    c.At(1, Started);
  });
  gChunkSaver.SaveObjectRef("CuWe", WeaponToDraw);
}

CCharacterActionHideWeapon::CCharacterActionHideWeapon(CBaseCharacterObject* owner)
    : CCharacterAction(owner, AM_HIDE_WEAPON) {
  constructedFlag = 1;
}

void CCharacterActionHideWeapon::Start() {
  TimeA = Now();
  if (!Owner->GetCurrentWeapon()) {
    spareSecond = 0;
    HandleRequest(CCharacterAction::REQUEST_NONE);
    return;
  }
  const float length = Animate(*Owner, 1, 52, kSound);
  TimeB = TimeC = After(Now(), length);
}

void CCharacterActionHideWeapon::Update(int32_t /*request*/) {
  if (!Owner) return;
  if (Started == 0) {
    // Started is set before Start and taken back if Start led to another action, so the next hide
    // begins from the animation again.
    Started = 1;
    Start();
    if (Owner->GetCurrentAction() != this) {
      Started = 0;
      return;
    }
  }
  if (IsSet(TimeC) && HasPassed(TimeC)) {
    Owner->SetCurrentWeapon(nullptr, false);
    TimeC = CGameTime::ZERO;
  }
  if (!IsSet(TimeC) && HasPassed(TimeB)) {
    Started = 0;
    spareSecond = 0;
    HandleRequest(CCharacterAction::REQUEST_NONE);
  }
}

void CCharacterActionHideWeapon::Serialize(int32_t mode) {
  CCharacterAction::Serialize(mode);
  uint8_t block[kBlockSize] = {};
  TransferImage(mode, block, kBlockSize, OwnerName(Owner), [this](CBlockCursor& c) {
    c.At(0, hideReserved);
    c.At(1, Started);
    c.At(4, spareFirst);
    c.At(8, spareSecond);
  });
}

// ---- throw -----------------------------------------------------------------------------------------------

CCharacterActionThrow::CCharacterActionThrow(CBaseCharacterObject* owner, int32_t kind)
    : CCharacterAction(owner, kind) {
  constructedFlag = 1;
}

void CCharacterActionThrow::OnObjectDeleted(CBaseObject* object) {
  if (ThrownObject == object) ThrownObject = nullptr;
}

void CCharacterActionThrow::Abort() {
  // An object still in the hand is thrown, not dropped from memory, when the action is cut short.
  // After a normal throw Release has already cleared the pointer, so nothing is thrown twice.
  if (ThrownObject) Release();
  CanLeave = 1;
  Phase = 0;
  ThrownObject = nullptr;
  TimeA = TimeB = TimeC = HoldEnd = CGameTime::ZERO;
  StartAnimation = 56;
  EndAnimation = 58;
  IdleAnimation = 57;
}

// Plays one phase of the throw and returns its length. The parameter before is the animation of
// the preceding phase, used to tell whether the legs still belong to the throw.
float CCharacterActionThrow::PlayPhase(int32_t type, int32_t before, int32_t flags) {
  CMovementMode* mode = Owner->GetCurrentMovementMode();
  if (mode && mode->GetKind() == MM_WALL_WALK) {
    // The wall picks the phase's animation, on both tracks.
    const int32_t stage = type == StartAnimation ? 0 : type == IdleAnimation ? 1 : 2;
    bool accepted = false;
    const int32_t wall = static_cast<CMovementModeWallWalk*>(mode)->SelectThrowAnimation(stage, accepted);
    // A wall mode that refuses gives a length of 0, so the phase runs out without an animation.
    return accepted ? Animate(*Owner, 3, wall, flags) : 0.0f;
  }
  const int32_t legs = Owner->trackType[1];
  // The second track is taken over only if it plays nothing, type 75 or the throw's preceding
  // phase. Going from 56 to 57, legs still on 56 give mask 3, while legs on any other animation
  // keep it and the throw gets mask 1.
  const int32_t mask = legs != 0 && legs != 75 && legs != before ? 1 : 3;
  return Animate(*Owner, mask, type, flags);
}

void CCharacterActionThrow::Start() {
  CanLeave = 0;
  const float length = PlayPhase(StartAnimation, EndAnimation, kSound);
  TimeA = Now();
  TimeB = After(TimeA, length);
}

// Phase runs from 0 (wind-up) through 1 (holding) and 2 (the swing) to 3 (the rest of the
// animation). The tests follow each other without else, so one update can pass through several
// phases; a key already released when the wind-up ends starts the swing at once.
void CCharacterActionThrow::Update(int32_t /*request*/) {
  if (!Owner) return;
  const CGameTime now = Now();
  if (Phase == 0 && !IsSet(TimeA)) Start();
  if (Phase == 0 && IsSet(TimeB) && now > TimeB) {
    PlayPhase(IdleAnimation, StartAnimation, kLoop | kSound);
    TimeA = CGameTime::ZERO;
    // HoldEnd is the latest moment for letting go. Release also works back from it to how long the
    // object was held, so both places must use kHoldSeconds.
    HoldEnd = After(now, kHoldSeconds);
    Phase = 1;
    TimeB = CGameTime::ZERO;
  }
  if (Phase == 1) {
    const CSceneGameHooks* game = GetSceneGameHooks();
    int32_t key = gGameFeel ? gGameFeel->Pickup_key : 0;
    if (IsTavik() && gGameFeel) key = gGameFeel->Quick_slot_use_modifier;
    bool wentDown = false;
    const bool held = game && game->GetGameKeyState(key, wentDown);
    // Missing game hooks count as a released key, so the throw goes on instead of waiting.
    if (!held || now > HoldEnd) {
      const float length = PlayPhase(EndAnimation, IdleAnimation, kSound);
      TimeA = CGameTime::ZERO;
      TimeB = After(now, length);
      TimeC = After(now, GetAnimationKeyTime("!ATTACK", EndAnimation));
      Phase = 2;
    }
  }
  if (Phase == 2 && IsSet(TimeC) && now > TimeC) {
    Release();
    // Phase advances even if Release found no object, so a throw whose object was deleted still
    // plays out and ends.
    Phase = 3;
  }
  if (Phase == 3 && now > TimeB) {
    Abort();
    HandleRequest(CCharacterAction::REQUEST_NONE);
  }
}

// Works out the starting velocity in one of two ways: a lob towards the target, or a throw along
// the camera's view when the lob is switched off or has no solution.
CVector3 CCharacterActionThrow::ThrowVelocity(CBaseObject& object) const {
  const CBaseCharacterTemplate* t = Owner->GetCharacterTemplate();
  const GameCamera* camera = CGameControl::GetGameCamera();
  const float pitch = camera ? camera->camRotation.x : 0.0f;
  const float yaw = camera ? camera->camRotation.y : 0.0f;
  const float roll = camera ? camera->camRotation.z : 0.0f;
  const float tan30 = std::tan(30.0f * kDegreesToRadians);
  if (gGameControl && gGameControl->CameraSettingsActual.BlendObjectsCollidingWithCamera) {
    // Aimed: a lob at 30 degrees that comes down at the target.
    const float a = (yaw - 180.0f) * kDegreesToRadians;
    // Without a target the lob aims at a point 100 units ahead of the camera, on the level of the
    // object.
    CVector3 d(100.0f * std::sin(a), 0.0f, 100.0f * std::cos(a));
    if (CBaseObject* target = gGameControl->Targetter.GetTargettedObject())
      d = target->GetLocalPosition() - object.GetLocalPosition();
    const float u = std::sqrt(d.x * d.x + d.z * d.z);
    // For a target 50 units away at the same height this is 2 * 40 * 0.577 = 46.2, and the speed
    // becomes sqrt(1600 / 46.2), about 5.9. If the target lies 50 units higher the result is
    // negative, and the camera's throw is used.
    const float denominator = 2.0f * (u - 10.0f) * tan30 - d.y;
    // The lob has no solution within 10 units of the target or when the target lies too high: the
    // camera's throw below takes over rather than a velocity that is no number.
    if (u > 10.0f && denominator > 0.0f) {
      const float speed = std::sqrt((u - 10.0f) * (u - 10.0f) / denominator);
      // The horizontal part has length 1 and the height is tan 30, so the normalized direction
      // rises at exactly 30 degrees.
      if (std::isfinite(speed)) return UnitOrSame(CVector3(d.x / u, tan30, d.z / u)) * speed;
    }
  }
  // The camera's throw: straight ahead of the camera, 20 degrees up, faster when aimed higher.
  float s, c;
  const float turn = (pitch + 20.0f) * kDegreesToRadians;
  s = std::sin(turn);
  c = std::cos(turn);
  const CVector3 tilted(0.0f, s, -c);
  const float y = yaw * kDegreesToRadians;
  const float sy = std::sin(y), cy = std::cos(y);
  const CVector3 direction(tilted.x * cy + tilted.z * sy, tilted.y, -tilted.x * sy + tilted.z * cy);
  float speed = t ? t->Throw_speed : 0.0f;
  const float mult = t ? t->Throw_angle_mult : 0.0f;
  float p = pitch;
  // At a roll of 180 the pitch is turned by half a circle and then folded into the range from -180
  // to 180: a pitch of 170 becomes 350 and then -10. The result affects only the speed; the
  // direction above uses the raw pitch.
  if (std::lround(roll) == 180) p += 180.0f;
  p = std::fmod(p, 360.0f);
  if (p <= -180.0f) p += 360.0f;
  if (p > 180.0f) p -= 360.0f;
  p = std::fmax(-65.0f, std::fmin(65.0f, p));
  // The speed changes linearly with the clamped pitch. With a Throw_angle_mult of 0.5, a pitch of
  // 65 gives 1.5 times the speed, 32.5 gives 1.25 times and -65 gives half.
  if (p > 0.0f) {
    speed = speed + mult * speed * p / 65.0f;
  } else {
    speed = speed - speed * std::fabs(p) / 65.0f * mult;
  }
  return direction * speed;
}

// Lets go of the object: computes the velocity, raises the exit event and, if the object still
// exists, hands it to the physics. Both ways out after the event clear ThrownObject and TimeC, so
// a second call does nothing.
void CCharacterActionThrow::Release() {
  CBaseObject* object = ThrownObject;
  if (!object || !Owner) return;
  const CBaseCharacterTemplate* t = Owner->GetCharacterTemplate();
  const float throwSpeed = t ? t->Throw_speed : 0.0f;
  CVector3 velocity = ThrowVelocity(*object);
  const CBaseTemplate* objectTemplate = object->GetTemplate();
  const char* scriptClass = objectTemplate ? objectTemplate->LUA_class.Get() : nullptr;
  const int32_t objectId = object->id;
  // Objects of this script class receive the event themselves; for the others it goes to the
  // thrower.
  if (scriptClass && std::strcmp(scriptClass, "CThrowableTavikGadgetObject") == 0) {
    RaiseCharacterEvent<SCRIPT_EVENT_THROW_EXIT>(object);
  } else {
    RaiseCharacterEvent<SCRIPT_EVENT_THROW_EXIT>(Owner);
  }
  // The script may have deleted the object.
  if (!gObjectManager || gObjectManager->FindObjectByID(objectId) != object) {
    ThrownObject = nullptr;
    TimeC = CGameTime::ZERO;
    return;
  }
  float force = 0.0f;
  // ForceFactor is only a switch: a value other than 1 selects the low throw, and the number
  // itself does not enter the force.
  if (ForceFactor != 1.0f) {
    // The low throw: flat, and harder the longer it was held.
    const CVector3 flat = UnitOrSame(CVector3(velocity.x, 0.0f, velocity.z));
    // The held time counts from the start of phase 1 up to this moment, so it includes the swing
    // before the release key.
    const double held = std::fabs(Now().TimeDifference(HoldEnd) + kHoldSeconds);
    const float maxTime = t ? std::fmax(t->Throw_max_force_time, 0.1f) : 0.1f;
    // The lower bound of 0.1 keeps the division valid, and the force stops at 1. With a minimum of
    // 0.2 and a maximum time of 2 seconds, one second of holding gives 0.2 + 0.5 = 0.7.
    force = std::fmin(1.0f, (t ? t->Throw_min_force_mult : 0.0f) + static_cast<float>(held) / maxTime);
    velocity = flat * (force * throwSpeed);
  }
  object->SetPhysicsVelocityVector(velocity);
  // The spin axis is horizontal and at right angles to the flight. In the normal throw force is
  // still 0, so the object gets no spin.
  object->SetPhysicsAngularVelocityVector(CVector3(velocity.z, 0.0f, -velocity.x) * (force * throwSpeed));
  ThrownObject = nullptr;
  TimeC = CGameTime::ZERO;
}

void CCharacterActionThrow::Serialize(int32_t mode) {
  CCharacterAction::Serialize(mode);
  uint8_t block[kBlockSize] = {};
  TransferImage(mode, block, kBlockSize, OwnerName(Owner), [this](CBlockCursor& c) {
    c.At(4, Phase);
    c.At(12, HoldEnd);
  });
  gChunkSaver.SaveObjectRef("TObj", ThrownObject);
}

CCharacterActionThrowLow::CCharacterActionThrowLow(CBaseCharacterObject* owner)
    : CCharacterActionThrow(owner, AM_THROW_LOW) {
  ForceFactor = 0.5f;
}

void CCharacterActionThrowLow::Update(int32_t request) {
  // The three animations are set on each update because the inherited Abort puts back those of the
  // normal throw. They have to be in place before the base Update, which compares and plays them.
  StartAnimation = 59;
  EndAnimation = 61;
  IdleAnimation = 60;
  ForceFactor = 0.3f;
  CCharacterActionThrow::Update(request);
}

// ---- block ---------------------------------------------------------------------------------------------

CCharacterActionBlock::CCharacterActionBlock(CBaseCharacterObject* owner)
    : CCharacterAction(owner, AM_BLOCK) {
  constructedFlag = 1;
}

void CCharacterActionBlock::Abort() {
  CanLeave = 1;
  Started = 0;
}

// The animation loops, so no end time is set; the block lasts until Update sees the key released
// or the owner dead.
void CCharacterActionBlock::Start() {
  if (!Owner) return;
  CanLeave = 0;
  Started = 1;
  Animate(*Owner, 1, kBlockAnimation, kLoop | kSound);
  Owner->RaisePlayerAction("Block");
}

void CCharacterActionBlock::Update(int32_t /*request*/) {
  if (!Owner) return;
  // Start runs before the key is read, so a key that is already up gives a block that begins and
  // ends within one update.
  if (!Started && !Owner->Dead) Start();
  const CSceneGameHooks* game = GetSceneGameHooks();
  bool wentDown = false;
  const bool held = game && game->GetGameKeyState(gGameFeel ? gGameFeel->Block : kDefaultBlockKey, wentDown);
  if (held && !Owner->Dead) return;
  // "None" answers the "Block" raised by Start and is sent only if the block had begun. Started
  // must be read before Abort clears it.
  if (Started) Owner->RaisePlayerAction("None");
  Abort();
  HandleRequest(CCharacterAction::REQUEST_NONE);
}

void CCharacterActionBlock::Serialize(int32_t mode) {
  CCharacterAction::Serialize(mode);
  uint8_t block[kBlockSize] = {};
  TransferImage(mode, block, kBlockSize, OwnerName(Owner), [this](CBlockCursor& c) { c.At(0, Started); });
}

// ---- the makers ----------------------------------------------------------------------------------------

namespace {

template <class Action>
std::unique_ptr<CCharacterAction> MakeAction(CBaseCharacterObject& owner) {
  return std::make_unique<Action>(&owner);
}

// The throw's constructor also takes the kind, which the template above cannot pass. The low throw
// supplies its kind itself and goes through the template.
std::unique_ptr<CCharacterAction> MakeThrow(CBaseCharacterObject& owner) {
  return std::make_unique<CCharacterActionThrow>(&owner, AM_THROW);
}

}  // namespace

// Ties each kind to the maker that builds its action. The kind registered here must equal the one
// the constructor passes to the base class, because GetKind is what Update compares to recognize a
// preceding attack.
void RegisterCharacterActions() {
  CCharacterAction::RegisterMaker(AM_FREE, &MakeAction<CCharacterActionFree>);
  CCharacterAction::RegisterMaker(AM_HIDE_WEAPON, &MakeAction<CCharacterActionHideWeapon>);
  CCharacterAction::RegisterMaker(AM_DRAW_WEAPON, &MakeAction<CCharacterActionDrawWeapon>);
  CCharacterAction::RegisterMaker(AM_ATTACK, &MakeAction<CCharacterActionShoot>);
  CCharacterAction::RegisterMaker(AM_RELOAD, &MakeAction<CCharacterActionReload>);
  CCharacterAction::RegisterMaker(AM_THROW, &MakeThrow);
  CCharacterAction::RegisterMaker(AM_THROW_LOW, &MakeAction<CCharacterActionThrowLow>);
  CCharacterAction::RegisterMaker(AM_BLOCK, &MakeAction<CCharacterActionBlock>);
}
