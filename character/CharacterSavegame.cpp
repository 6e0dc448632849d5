// The character's savegame chunks, after the mesh object's:
//
//   "CuWe", "LhIt", "RhIt", "a:We", "lsOv", "tmWp"  object references: current weapon, hand items, last
//                                                   used weapon, remembered object, weapon to restore
//   "PLYR"  1 byte, the player-character flag       "ao-a"  the override attack animation ("" none)
//   "bc_1"  391 bytes, the saved block at fixed offsets (little-endian, padding 0)
//   "NPAo"  the attack target                       "PtLn"  int32, the number of path nodes
//   "NPcl"  1 byte, waiting in the path queue       "PtDt"  the nodes, 12 bytes each (only when any)
//   "a:CE"  int32, the current combat effect's position on the manager's list, -1 for none
//   then the physics instance's chunks (CPhysicsInst::Serialize), when the character has one
//   "MMod"  int32, the current movement mode's kind (only with one), then that mode's chunks ("mv_C",
//           "Prev" and its own)
//   "MMod"  int32, the current action's kind (only with one), then that action's chunks ("ac_C",
//           "mmod" and its own)
//
// Reading puts the character back on its lists (a player character with its modes and actions) and
// makes its capsule before the physics reads its own chunks. A chunk of the wrong size is logged and
// its field keeps its value.

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "character/CharacterDamageEffect.h"
#include "character/CharacterObject.h"
#include "character/ChunkTransfer.h"
#include "character/MotionBlurTrail.h"
#include "character/ai/PathRequests.h"
#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "effects/CombatEffect.h"
#include "physics/PhysicsInst.h"
#include "scene/ObjectManager.h"
#include "world/aimap/AIMap.h"

namespace {

using character_chunks::CBlockCursor;
using character_chunks::Transfer;
using character_chunks::TransferExact;

// The longest path a savegame may give a character.
constexpr int32_t kMaxPathNodes = 100000;

void VisitSavedBlock(CBlockCursor& c, CBaseCharacterObject& o) {
  c.At(0, o.spareByte);
  c.At(1, o.Dead);
  c.At(3, o.NoiseRangeMultiplier);
  c.At(7, o.InfiniteAmmo);
  c.At(11, o.spareInt1);
  c.At(15, o.LastTimeNotificated);
  c.At(23, o.MapColor);
  c.At(39, o.trackSlot);
  c.At(47, o.trackType);
  c.At(55, o.trackCategory);
  c.At(63, o.overrideAttackUses);
  c.At(67, o.controllerActive);
  c.At(71, o.controllerStartMatrix);
  c.At(135, o.proceduralRotation);
  c.At(195, o.proceduralRotationTarget);
  c.At(255, o.moveCommandTime);
  c.At(263, o.lastMovedTime);
  c.At(271, o.lastMoveStep);
  c.At(275, o.spareInt2);
  c.At(279, o.idleHoldTime);
  c.At(287, o.nextVisibilityCheck);
  c.At(295, o.attackClock);
  c.At(303, o.attackFlag);
  c.At(304, o.visibilityProbe);
  c.At(307, o.attackState);
  c.At(311, o.attackEndTime);
  c.At(319, o.attackHitTime);
  c.At(327, o.shootingSince);
  c.At(335, o.lastNoiseTime);
  c.At(343, o.lastNoiseStrength);
  c.At(347, o.losEndDisplacement);
  c.At(359, o.visibilityRangeMultiplier);
  c.At(363, o.pathTarget);
  c.At(375, o.pathfinderStatus);
  c.At(379, o.pathFlags);
  c.At(383, o.bodyHeight);
  c.At(387, o.bodyWidth);
}
static_assert(387 + sizeof(float) == CBaseCharacterObject::kSavedBlockSize);

}  // namespace

void CBaseCharacterObject::SerializeSavegame(int32_t pass) {
  CMeshObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsWriting() && !saver.IsReading()) return;
  const bool reading = saver.IsReading();

  saver.SaveObjectRef("CuWe", currentWeapon_);
  saver.SaveObjectRef("LhIt", leftHandItem_);
  saver.SaveObjectRef("RhIt", rightHandItem_);
  saver.SaveObjectRef("a:We", lastUsedWeapon_);
  saver.SaveObjectRef("lsOv", rememberedObject_);
  saver.SaveObjectRef("tmWp", weaponToRestore_);
  uint8_t player = links_.IsOnPlayerCharactersList;
  Transfer(saver, "PLYR", player, Name);
  saver.SaveString("ao-a", overrideAttackAnimation_);

  uint8_t block[kSavedBlockSize] = {};
  if (!reading) {
    CBlockCursor cursor(block, true);
    VisitSavedBlock(cursor, *this);
  }
  if (TransferExact(saver, "bc_1", block, kSavedBlockSize, Name)) {
    CBlockCursor cursor(block, false);
    VisitSavedBlock(cursor, *this);
  }
  saver.SaveObjectRef("NPAo", attackTarget_);

  // The path. A count beyond the limit, nodes of another size than the count's or nodes that are no
  // numbers are refused (logged): the path stays empty and the character does not wait for one.
  int32_t count = static_cast<int32_t>(pathNodes_.size());
  const bool countRead = Transfer(saver, "PtLn", count, Name);
  uint8_t queued = pathQueued_;
  Transfer(saver, "NPcl", queued, Name);
  if (!reading) {
    if (count > 0) saver.SaveItem("PtDt", pathNodes_.data(), count * static_cast<int32_t>(sizeof(CVector3)));
  } else {
    bool accepted = true;
    if (countRead && (count < 0 || count > kMaxPathNodes)) {
      if (gConsole)
        gConsole->print(1, "Character %s: a path of %d nodes is refused (at most %d)", Name, count,
                        kMaxPathNodes);
      accepted = false;
    }
    std::vector<CVector3> nodes;
    if (accepted && countRead && count > 0) {
      nodes.resize(static_cast<size_t>(count));
      accepted =
          TransferExact(saver, "PtDt", nodes.data(), count * static_cast<int32_t>(sizeof(CVector3)), Name);
      if (!accepted && gConsole)
        gConsole->print(1, "Character %s: its path of %d nodes is refused", Name, count);
      for (const CVector3& p : nodes) {
        if (!accepted) break;
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) continue;
        if (gConsole)
          gConsole->print(1, "Character %s: a path node that is no number; the path is refused", Name);
        accepted = false;
      }
    }
    // The character leaves any queue it waited in before the load.
    const uint8_t waited = queued;
    if (pathQueued_ && pathQueueOwner) pathQueueOwner->CancelPathRequest(this);
    pathQueued_ = 0;
    pathQueuePrev = nullptr;
    pathQueueNext = nullptr;
    pathQueueOwner = nullptr;
    ReleasePathNodeReferences();
    pathNodes_.clear();
    if (accepted) {
      pathNodes_ = std::move(nodes);
      // A character that waited asks again with its saved target and flags.
      if (waited) {
        if (CPathRequestQueue* queue = CPathRequestQueue::Of(GetAIMap())) queue->QueuePathRequest(this);
      }
    } else if (pathfinderStatus == PATHFINDER_WORKING) {
      pathfinderStatus = PATHFINDER_IDLE;
    }
  }

  // The combat effect, by its position on the manager's list (-1: none, or not on the list). Read
  // back, a position past the list's end (or below 0) gives none; the walk stops at the list's end.
  CCombatEffect* head = gObjectManager ? gObjectManager->GetCombatEffectsList().GetFirst() : nullptr;
  int32_t effect = -1;
  int32_t position = 0;
  for (CCombatEffect* e = head; e && currentCombatEffect_; e = e->CombatEffects_next, ++position) {
    if (e == currentCombatEffect_) {
      effect = position;
      break;
    }
  }
  if (Transfer(saver, "a:CE", effect, Name)) {
    CCombatEffect* found = nullptr;
    if (effect >= 0) {
      found = head;
      for (int32_t i = 0; found && i < effect; ++i) found = found->CombatEffects_next;
    }
    currentCombatEffect_ = found;
  }

  if (reading) {
    CObjectManager* manager = gObjectManager;
    if (manager) manager->AddObjectToCharactersList(this);
    if (player == 1) {
      links_.IsOnPlayerCharactersList = 0;
      if (manager) manager->AddObjectToPlayerCharactersList(this);
      CreateMovementModes();
      CreateActions();
    }
    if (!SkipsPhysics()) CreatePhysics(0);
  }
  if (physicsInst) physicsInst->Serialize(reading ? 1 : 0);
  if (damageEffect_) damageEffect_->Serialize(reading ? 1 : 0);

  // The current movement mode: its kind, then its own chunks. A load first makes it current.
  int32_t modeKind = currentMode_ ? currentMode_->GetKind() : MM_NONE;
  if (!reading) {
    if (currentMode_) {
      saver.SaveItem("MMod", modeKind);
      currentMode_->Serialize(0);
    }
  } else if (Transfer(saver, "MMod", modeKind, Name)) {
    CMovementMode* mode = currentMode_ ? currentMode_->ChangeMode(modeKind, true) : nullptr;
    if (mode) {
      mode->Serialize(1);
    } else if (gConsole) {
      gConsole->print(1, "Character %s: the saved movement mode %d is none of its modes; it stays in %s",
                      Name, modeKind, currentMode_ ? currentMode_->GetName() : "none");
    }
  }
  // The current action: a second "MMod" with its kind, then its own chunks. A load first makes it
  // current (by force); a kind the character lacks leaves the free action current.
  int32_t actionKind = currentAction_ ? currentAction_->GetKind() : AM_FREE;
  if (!reading) {
    if (currentAction_) {
      saver.SaveItem("MMod", actionKind);
      currentAction_->Serialize(0);
    }
  } else if (currentAction_ && saver.SkipToNextChild("MMod") && Transfer(saver, "MMod", actionKind, Name)) {
    CCharacterAction* action = FindAction(actionKind);
    if (action) {
      currentAction_->ChangeAction(actionKind, true);
      if (currentAction_ == action) action->Serialize(1);
    } else if (gConsole) {
      gConsole->print(1, "Character %s: the saved action %d is none of its actions; it stays free", Name,
                      actionKind);
    }
  }
  // The motion-blur trail when it is on, then the animation channels.
  uint8_t trail = motionBlurTrail_ && motionBlurTrail_->GetLength() > 0.0f ? 1 : 0;
  if (!reading) {
    saver.SaveItem("MBeA", trail);
    if (trail) motionBlurTrail_->Serialize(0);
  } else if (Transfer(saver, "MBeA", trail, Name) && trail) {
    if (!EnsureMotionBlurTrail().Serialize(1)) motionBlurTrail_.reset();
  }
  SerializeChannels(reading ? 1 : 0);
}
