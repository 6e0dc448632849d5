// The physics instance inside its owner's savegame chunks, in this order:
//
//   "Size"  float, the character's current height (player characters only)
//   "CEC_"  1 byte, on the contact-event list          "CSE_"  1 byte, on the contact-slide-event list
//   "doll"  int32, 1 while a rag-doll is active          "ph_I"  the 404-byte state block
//   then the rag-doll's chunks (CRagDoll::Serialize) while a rag-doll exists, else the own body's eight
//   state items (CPhysicsDetail::SerializeBodyState) when there is a body.
//
// Bodies and models are known to the savegame by their index in the instance: 0 is the instance's own.

#include <cmath>
#include <utility>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "physics/CharacterBodyOwner.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {

int32_t CurrentStep() {
  return gPhysicsDetail ? gPhysicsDetail->GetStepCount() : 0;
}

}  // namespace

namespace {

// The rag-doll whose bodies and models have indexes: an active one, not in ghost mode.
const CRagDoll* IndexedDoll(const CRagDoll* doll) {
  return doll && !doll->IsGhostMode() ? doll : nullptr;
}

}  // namespace

MdtBody* CPhysicsInst::GetBody(int32_t index) const {
  if (index == 0) return body_;
  const CRagDoll* doll = IndexedDoll(ragDoll_);
  return doll && index > 0 ? doll->GetBodyByIndex(index) : nullptr;
}

McdModel* CPhysicsInst::GetModel(int32_t index) const {
  if (index == 0) return model_;
  const CRagDoll* doll = IndexedDoll(ragDoll_);
  return doll && index > 0 ? doll->GetModelByIndex(index) : nullptr;
}

int32_t CPhysicsInst::GetBodyIndex(const MdtBody* body) const {
  if (!body) return -1;
  if (body == body_) return 0;
  const CRagDoll* doll = IndexedDoll(ragDoll_);
  return doll ? doll->GetBodyIndex(body) : -1;
}

int32_t CPhysicsInst::GetModelIndex(const McdModel* model) const {
  if (!model) return -1;
  if (model == model_) return 0;
  const CRagDoll* doll = IndexedDoll(ragDoll_);
  return doll ? doll->GetModelIndex(model) : -1;
}

int32_t CPhysicsInst::NextBodyIndex(int32_t start) const {
  if (start < 0) start = 0;
  const int32_t last = start < 2 ? start + 2 : start;
  for (int32_t i = start; i <= last; ++i)
    if (GetBody(i)) return i;
  return -1;
}

int32_t CPhysicsInst::NextModelIndex(int32_t start) const {
  if (start < 0) start = 0;
  const int32_t last = start < 2 ? start + 2 : start;
  for (int32_t i = start; i <= last; ++i)
    if (GetModel(i)) return i;
  return -1;
}

void CPhysicsInst::Serialize(int32_t mode) {
  ChunkSaver& saver = gChunkSaver;
  const bool reading = mode == ChunkSaver::MODE_READ;
  if (reading != saver.IsReading() || (!reading && !saver.IsWriting())) {
    if (gConsole)
      gConsole->print(1, "Physics of %s: the savegame is not open for this direction", owner_->Name);
    return;
  }
  CObjectManager* manager = gObjectManager;

  // 1: the player's capsule height (the capsule itself is not rebuilt).
  CCharacterBodyOwner* character = description_.character;
  if (character && IsPlayerBody()) {
    float height = character->GetBodyHeight();
    const float before = height;
    saver.SaveItem("Size", height);
    if (reading && height != before) {
      if (std::isfinite(height) && height > 0.0f) {
        character->SetBodySize(height, character->GetBodyWidth());
      } else if (gConsole) {
        gConsole->print(1, "Physics of %s: saved height %g refused", owner_->Name, height);
      }
    }
  }
  // 2-3: the contact event lists.
  uint8_t onContactList = manager && manager->GetContactEventList().Contains(this) ? 1 : 0;
  saver.SaveItem("CEC_", onContactList);
  if (reading && onContactList == 1 && manager && !manager->GetContactEventList().Contains(this))
    manager->AddToContactEventList(this);
  uint8_t onSlideList = manager && manager->GetContactSlideEventList().Contains(this) ? 1 : 0;
  saver.SaveItem("CSE_", onSlideList);
  if (reading && onSlideList == 1 && manager && !manager->GetContactSlideEventList().Contains(this))
    manager->AddToContactSlideEventList(this);
  // 4: the models and bodies join the physics group written after the objects.
  if (!reading && gPhysicsDetail) gPhysicsDetail->RegisterInstanceForSave(this);
  // The place on the awake list (-1: not on it): the instances stepped before every world step come
  // back onto it in their order once all are read, so that a loaded game steps the same instances (a
  // driven car's motors) as the saved one.
  int32_t awake = -1;
  if (!reading && manager) {
    int32_t at = 0;
    for (CPhysicsInst* i = manager->GetPhysicsInstList().GetFirst(); i;
         i = CPhysicsInstListLinks::Next(i), ++at)
      if (i == this) awake = at;
  }
  saver.SaveItem("aLst", awake);
  if (reading && awake >= 0 && gPhysicsDetail) gPhysicsDetail->RegisterAwakeAfterLoad(this, awake);
  // 5
  int32_t doll = ragDoll_ && !ragDoll_->IsGhostMode() ? 1 : 0;
  saver.SaveItem("doll", doll);
  if (reading && doll == 1 && !ragDoll_ && !CreateDoll(-1, -1, -1, nullptr) && gConsole)
    gConsole->print(1, "Physics of %s: the saved rag-doll cannot be made; the object keeps its body",
                    owner_->Name);
  // 6: the state block, taken only whole.
  if (!reading) {
    saver.SaveItem("ph_I", state_.data(), kStateSize);
  } else {
    std::array<uint8_t, kStateSize> stored = state_;
    ChunkOp op;
    op.op = ChunkOp::OP_ITEM;
    op.tag = "ph_I";
    op.data = stored.data();
    op.size = kStateSize;
    if (saver.Serialize(op)) {
      if (saver.GetFoundSize() == kStateSize) {
        state_ = stored;
        // The step numbers that later steps are counted from or to.
        const std::pair<EState, const char*> steps[] = {{STATE_SLEEP_STEP, "sleep"},
                                                        {STATE_SUSPENDED_STEP, "suspension"},
                                                        {STATE_LOCATION_STEP, "move"},
                                                        {STATE_WATER_STEP, "water"},
                                                        {STATE_VELOCITY_SCALE_STEP, "velocity scale"},
                                                        {STATE_CONTACT_STEP, "contact"},
                                                        {STATE_SLIDE_STEP, "slide"}};
        for (const auto& [at, what] : steps) {
          int32_t step = Int(at);
          if (!CPhysicsDetail::KeepSavedStep(step, owner_->Name, what)) SetInt(at, step);
        }
        // The times that spans are measured from or to.
        const std::pair<EState, const char*> times[] = {
            {STATE_MOVE_START_TIME, "move start"}, {STATE_MOVE_END_TIME, "move end"},
            {STATE_GRACE_TIME, "landing grace"},   {STATE_STEP_UP_TIME, "step up"},
            {STATE_JUMP_START_TIME, "jump start"}, {STATE_AWAKE_UNTIL, "awake until"}};
        for (const auto& [at, what] : times) {
          CGameTime time(Long(at));
          if (!CPhysicsDetail::KeepSavedTime(time, owner_->Name, what)) SetLong(at, time.Ticks());
        }
      } else if (gConsole) {
        gConsole->print(1, "Physics of %s: state block holds %d bytes instead of %d; ignored", owner_->Name,
                        saver.GetFoundSize(), kStateSize);
      }
    }
  }
  // 7
  if (IsRenderNotified() && manager && manager->GetPhysicsDetailList().Contains(this))
    manager->RemoveFromPhysicsDetailList(this);
  // 8
  if (ragDoll_) {
    ragDoll_->Serialize(mode);
    if (reading && ragDoll_->IsGhostMode()) {
      ragDoll_->State().bytes[CRagDoll::STATE_GHOST] = 0;
      SetFrozen(true);
    }
    return;
  }
  // 9
  if (body_ && gPhysicsDetail) gPhysicsDetail->SerializeBodyState(body_, mode, model_);
  if (!reading) return;
  // 10: sleep as read.
  if (model_ && body_) {
    MdtBodyEnable(body_);
    const int32_t sleepStep = Int(STATE_SLEEP_STEP);
    if (sleepStep >= 0) {
      SetInt(STATE_SLEEP_STEP, -1);
      Sleep();
      SetInt(STATE_SLEEP_STEP, sleepStep);
    } else {
      const int32_t waterStep = Int(STATE_WATER_STEP);
      SetInt(STATE_SLEEP_STEP, CurrentStep());
      WakeUp();
      // An instance that may not freeze off screen is not woken: it stays awake as read.
      if (Int(STATE_SLEEP_STEP) >= 0) SetInt(STATE_SLEEP_STEP, sleepStep);
      SetInt(STATE_WATER_STEP, waterStep);
    }
  }
  // 11: freezing as read, made anew so that the model leaves the space.
  if (Byte(STATE_FROZEN)) {
    SetByte(STATE_FROZEN, 0);
    SetFrozen(true);
  }
}
