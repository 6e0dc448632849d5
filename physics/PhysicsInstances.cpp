// The physics detail's services around physics instances: the render-notification list, the queues
// that the step replays, and explosion waves.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "math/Random.h"
#include "physics/PhysicsContactHooks.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsQueryHooks.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsUnits.h"
#include "physics/RagDoll.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"

// ---- render notification ---------------------------------------------------------------------------

void CPhysicsDetail::NotifyNewInstance(CBaseObject* object) {
  // Does nothing while notification is off, so objects made then do not join the list later by
  // themselves.
  if (!renderNotification_ || !object || !object->physicsInst || !gObjectManager) return;
  gObjectManager->AddToPhysicsDetailList(object->physicsInst);
}

// Copies the list, sorts the copy by squared distance (the order is the same as by distance,
// without the root) and fills the list again. Equal distances keep their former order. The sorted
// order holds only as long as adding puts each instance at the tail.
void CPhysicsDetail::SortPhysicsInstListByLengthTo(const CVector3& point) {
  if (!renderNotification_ || !gObjectManager) return;
  referencePoint_ = point;
  auto& list = gObjectManager->GetPhysicsDetailList();
  std::vector<CPhysicsInst*> instances;
  for (CPhysicsInst* i = list.GetFirst(); i; i = CPhysicsDetailListLinks::Next(i)) instances.push_back(i);
  if (instances.size() < 2) return;
  const auto distance = [&point](const CPhysicsInst* i) {
    const Matrix& m = i->GetOwner()->renderMatrix;
    const CVector3 d(m.m[3][0] - point.x, m.m[3][1] - point.y, m.m[3][2] - point.z);
    return d.length2();
  };
  std::stable_sort(instances.begin(), instances.end(),
                   [&](const CPhysicsInst* a, const CPhysicsInst* b) { return distance(a) < distance(b); });
  gObjectManager->ClearPhysicsDetailList();
  for (CPhysicsInst* i : instances) gObjectManager->AddToPhysicsDetailList(i);
}

// Handles one instance a call, from the head of the list. It leaves the list before it is woken,
// and its owner is read first, because the instance may be gone after Activate. A null result
// therefore means either an empty list or an object lost in its wake, so null alone does not tell
// that the list is done.
CBaseObject* CPhysicsDetail::PhInstListRenderNotification() {
  if (!gObjectManager) return nullptr;
  CPhysicsInst* first = gObjectManager->GetPhysicsDetailList().GetFirst();
  if (!first) return nullptr;
  first->SetRenderNotified(true);
  gObjectManager->RemoveFromPhysicsDetailList(first);
  CBaseObject* owner = first->GetOwner();
  // The wake's script may delete the object.
  return first->Activate() ? owner : nullptr;
}

void CPhysicsDetail::ClearPhysicsInstList() {
  // Switching the flag off as well makes NotifyNewInstance and the sorting do nothing until
  // notification is turned on again.
  if (gObjectManager) gObjectManager->ClearPhysicsDetailList();
  renderNotification_ = false;
}

// ---- the step's queues -----------------------------------------------------------------------------

void CPhysicsDetail::QueueFreezeRequest(CPhysicsInst* instance, bool freeze) {
  // Requests are kept in order and repeats are not merged: a freeze followed by an unfreeze of one
  // instance is replayed as both, and the later one decides.
  freezeRequests_.emplace_back(instance, freeze);
}

// A record with a body scales that body alone; with a null body the whole instance is scaled.
void CPhysicsDetail::QueueVelocityScale(CPhysicsInst* instance, float factor, MdtBody* body) {
  velocityScales_.push_back({instance, factor, body});
}

void CPhysicsDetail::AddMovedInstance(CPhysicsInst* instance) {
  movedInstances_.push_back(instance);
}

// The queues hold raw pointers, so an instance has to be taken out here before it is freed. A new
// queue of instances needs its own line below. The instance must still exist during the call,
// since its user data's address is what the touches are looked up by.
void CPhysicsDetail::ForgetInstance(CPhysicsInst* instance) {
  const auto drop = [instance](auto& queue, auto of) {
    queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const auto& e) { return of(e) == instance; }),
                queue.end());
  };
  drop(freezeRequests_, [](const auto& e) { return e.first; });
  drop(velocityScales_, [](const auto& e) { return e.instance; });
  drop(movedInstances_, [](const auto& e) { return e; });
  drop(characterBodies_, [](const auto& e) { return e; });
  drop(faceInstances_, [](const auto& e) { return e; });
  ForgetTouches(&instance->GetUserData());
}

void CPhysicsDetail::AddFaceInstance(CPhysicsInst* instance) {
  // An instance added twice is kept once, so no later pass over the list handles it twice.
  if (std::find(faceInstances_.begin(), faceInstances_.end(), instance) == faceInstances_.end())
    faceInstances_.push_back(instance);
}

void CPhysicsDetail::AddCharacterBody(CPhysicsInst* instance) {
  if (std::find(characterBodies_.begin(), characterBodies_.end(), instance) == characterBodies_.end())
    characterBodies_.push_back(instance);
}

CPhysicsInst* CPhysicsDetail::GetPlayerBody() const {
  for (CPhysicsInst* i : characterBodies_)
    if (i->IsPlayerBody()) return i;
  return nullptr;
}

void CPhysicsDetail::CollectInstanceModels(CPhysicsInst* instance, std::vector<McdModel*>& list) {
  // The list is emptied even for a null instance, so the caller never sees models of an earlier
  // call. The own model, if there is one, comes before the rag-doll's.
  list.clear();
  if (!instance) return;
  if (instance->GetModel()) list.push_back(instance->GetModel());
  if (const CRagDoll* doll = instance->GetRagDoll())
    for (McdModel* model : doll->Models()) list.push_back(model);
}

// The step's phases that work on the instances.
void CPhysicsDetail::RunPreStepUpdates() {
  CObjectManager* manager = gObjectManager;
  if (!manager) return;
  // The updates run scripts that may change the list and delete objects: they run over the owners'
  // ids, each found again at its turn.
  std::vector<std::pair<int32_t, CBaseObject*>> awake;
  // An instance that joins the list during the updates is not in this copy and is first stepped in
  // the next call.
  for (CPhysicsInst* i = manager->GetPhysicsInstList().GetFirst(); i; i = CPhysicsInstListLinks::Next(i))
    awake.emplace_back(i->GetOwner()->id, i->GetOwner());
  for (const auto& [id, owner] : awake) {
    if (!CPhysicsInst::IsAlive(id, owner) || !owner->physicsInst) continue;
    // An earlier update may have taken this instance off the list; it is then not stepped any
    // more.
    if (manager->GetPhysicsInstList().Contains(owner->physicsInst)) owner->physicsInst->StepUpdate();
  }
}

void CPhysicsDetail::ApplyVelocityScales() {
  for (const CVelocityScale& record : velocityScales_) {
    if (record.body) {
      float v[3];
      MdtBodyGetLinearVelocity(record.body, v);
      MdtBodySetLinearVelocity(record.body, v[0] * record.factor, v[1] * record.factor, v[2] * record.factor);
    } else if (record.instance && record.instance->GetLastVelocityScaleStep() != stepCount_) {
      record.instance->ScaleVelocity(record.factor);
    }
  }
  velocityScales_.clear();
}

void CPhysicsDetail::ApplyMovedInstances() {
  std::vector<CPhysicsInst*> moved;
  // After the swap, an instance that moves again during the updates goes into the emptied queue
  // and waits for the next call, and the loop's own vector does not change.
  moved.swap(movedInstances_);
  for (CPhysicsInst* i : moved) i->ApplyLocationUpdate();
}

void CPhysicsDetail::ApplyFreezeRequests() {
  std::vector<std::pair<CPhysicsInst*, bool>> requests;
  // ForgetInstance cleans the member queue and cannot reach this local copy, which is why it
  // matters that nothing is deleted during the loop.
  requests.swap(freezeRequests_);
  // Freezing runs no script, so no request's instance goes while they are applied.
  for (const auto& [instance, freeze] : requests) instance->SetFrozen(freeze);
}

namespace {

// Puts a body at the owner's place (combined with the body's own placement), at rest.
void PutBackAtOwner(MdtBody* body, const CBaseObject& owner, const Matrix& bodyPlacement) {
  // The body's own placement is applied first and the owner's place after it, the latter with its
  // translation in physics units.
  Matrix place = owner.renderMatrix;
  for (int k = 0; k < 3; ++k) place.m[3][k] *= physics_units::kToPhysics;
  float m[16];
  physics_units::ToKitMatrix(MultiplyTransforms(bodyPlacement, place), m);
  MdtBodySetTransform(body, m);
  // Velocities and forces are cleared too: a value that is not finite left in them would spoil the
  // new position in the next step.
  MdtBodySetLinearVelocity(body, 0, 0, 0);
  MdtBodySetAngularVelocity(body, 0, 0, 0);
  MdtBodyResetForces(body);
}

}  // namespace

// Goes through the instances on the pending-move list. An own body is put back at its owner
// without a further test, while a doll's root is moved only when its position is infinite or not a
// number. The list is left alone during the loop and emptied at the end.
void CPhysicsDetail::RecoverBrokenBodies() {
  CObjectManager* manager = gObjectManager;
  if (!manager) return;
  for (CPhysicsInst* i = manager->GetPendingPhysicsMoveList().GetFirst(); i;
       i = CPendingPhysicsMoveListLinks::Next(i)) {
    if (CRagDoll* doll = i->ActiveDoll()) {
      // The doll's elements go back to their poses on the owner, a root gone wild to the owner's place.
      if (MdtBody* root = doll->GetRootBody()) {
        float p[3];
        MdtBodyGetPosition(root, p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
          PutBackAtOwner(root, *i->GetOwner(), Matrix::Identity());
      }
      // Comes after the root's repair, so that the elements are not posed while the root still has
      // a broken position.
      doll->SnapToPose();
    } else if (MdtBody* body = i->GetBody()) {
      PutBackAtOwner(body, *i->GetOwner(), i->GetBodyPlacement());
      // The body was moved by hand, so its collision model has to be brought to the new place as
      // well.
      if (i->GetModel()) McdModelUpdate(i->GetModel());
    }
    if (gConsole) gConsole->print(1, "Karma error: %s", i->GetOwner()->Name);
  }
  manager->ClearPendingPhysicsMoveList();
}

void CPhysicsDetail::RecoverFallenCharacters(float seconds) {
  // A teleport wakes the body, whose script may delete characters: each is found again by id.
  std::vector<std::pair<int32_t, CBaseObject*>> owners;
  // The copy also keeps the loop valid when a deleted character is dropped from characterBodies_
  // on the way.
  for (CPhysicsInst* i : characterBodies_) owners.emplace_back(i->GetOwner()->id, i->GetOwner());
  for (const auto& [id, owner] : owners)
    if (CPhysicsInst::IsAlive(id, owner) && owner->physicsInst)
      owner->physicsInst->RecoverFromBelowGround(seconds);
}

// Puts instances to sleep whose awake time has run out, and takes them off the awake list. Those
// that are passed over stay on the list and come up again in the next call.
void CPhysicsDetail::FreezeIdleInstances(CGameTime now) {
  CObjectManager* manager = gObjectManager;
  if (!manager) return;
  CGameFrame& frame = GameFrame();
  frame.BeginCounter(CGameFrame::COUNTER_KARMA);
  // The list is ordered by awake-until time: the due ones are its head. The freeze events run scripts,
  // so the due owners are taken by id first and each found again at its turn.
  std::vector<std::pair<int32_t, CBaseObject*>> due;
  // An instance is due at its very time: with now at 1000 and times of 400, 1000 and 1300, the
  // first two are taken and the walk stops at the third. An instance out of order behind a later
  // time would be missed.
  for (CPhysicsInst* i = manager->GetPhysicsInstList().GetFirst();
       i && i->GetAwakeUntil().Ticks() <= now.Ticks(); i = CPhysicsInstListLinks::Next(i))
    due.emplace_back(i->GetOwner()->id, i->GetOwner());
  for (const auto& [id, owner] : due) {
    if (!CPhysicsInst::IsAlive(id, owner) || !owner->physicsInst) continue;
    CPhysicsInst* i = owner->physicsInst;
    // Player characters never freeze here.
    if (owner->IsPlayerCharacter() || !i->IsOffscreenFreezingAllowed()) continue;
    if (i->GetBody() || i->HasActiveRagDoll()) {
      owner->OnPhysicsOffscreenFreezeCallback(true);
      // The callback may delete the owner or give it another instance; in both cases i must not be
      // touched again.
      if (!CPhysicsInst::IsAlive(id, owner) || owner->physicsInst != i) continue;
    }
    // An instance with neither a body nor an active rag-doll comes here without the callback.
    i->Sleep();
    manager->RemoveFromPhysicsInstList(i);
  }
  frame.EndCounter(CGameFrame::COUNTER_KARMA);
}

void CPhysicsDetail::EndStoppedContacts() {
  CObjectManager* manager = gObjectManager;
  if (!manager) return;
  // The number of whole steps in a tenth of a second, rounded down: a step of 0.04 gives 2. A
  // contact last seen in step 100 then lasts through step 102 and ends in step 103, so a short
  // bounce does not end it.
  const int32_t n = static_cast<int32_t>(0.1f / PhysicsTimeStep());
  // The end events run scripts that may delete objects: the ended ones leave their lists first, and
  // each owner is found again by id before it is told.
  std::vector<std::pair<int32_t, CBaseObject*>> ended, slid;
  // An object asleep in the space meets nothing in the collision pass, yet it still lies where it
  // touched: its contacts go on until it wakes (its slides have ended: it stopped).
  const auto asleep = [](const CPhysicsInst* i) {
    return i->GetModel() && McdModelIsInSpace(i->GetModel()) && i->GetBody() && !i->IsPhysicsActive();
  };
  for (CPhysicsInst* i = manager->GetContactEventList().GetFirst(); i;) {
    // The next link is read before the instance may leave the list, because its own links are no
    // longer good for walking afterwards.
    CPhysicsInst* next = CContactEventListLinks::Next(i);
    if (asleep(i)) {
      // Stamping the current step keeps the contact fresh, so after waking it has the full n steps
      // to be touched again.
      i->SetContactStep(stepCount_);
    } else if (i->GetContactStep() + n < stepCount_) {
      i->SetContactStep(-1);
      manager->RemoveFromContactEventList(i);
      ended.emplace_back(i->GetOwner()->id, i->GetOwner());
    }
    i = next;
  }
  // The same walk for slides, without the exception for sleepers.
  for (CPhysicsInst* i = manager->GetContactSlideEventList().GetFirst(); i;) {
    CPhysicsInst* next = CContactSlideEventListLinks::Next(i);
    if (i->GetSlideStep() + n < stepCount_) {
      i->SetSlideStep(-1);
      manager->RemoveFromContactSlideEventList(i);
      slid.emplace_back(i->GetOwner()->id, i->GetOwner());
    }
    i = next;
  }
  for (const auto& [id, owner] : ended) {
    if (!CPhysicsInst::IsAlive(id, owner)) continue;
    // Installed hooks take the place of the owner's own callback; an owner is never told through
    // both.
    if (CPhysicsContactHooks* hooks = GetPhysicsContactHooks()) {
      hooks->ContactEnd(owner);
    } else {
      owner->CallContactEndCallback();
    }
  }
  for (const auto& [id, owner] : slid) {
    // An object on both lists gets its contact end first, and that event may already have deleted
    // it.
    if (!CPhysicsInst::IsAlive(id, owner)) continue;
    if (CPhysicsContactHooks* hooks = GetPhysicsContactHooks()) {
      hooks->ContactSlideEnd(owner);
    } else {
      owner->CallContactSlideEndCallback();
    }
  }
}

// ---- explosions ------------------------------------------------------------------------------------

namespace {

// The square along one axis, 160 units wide, with 64 squares in a row. 500 gives 3.125 and so
// square 3; what lies outside falls into the border squares, -300 into 0 and 12000 into 63.
int32_t GridIndex(float value) {
  int32_t cell = static_cast<int32_t>(value * (1.0f / 160.0f));
  if (value < 1.0f) cell = 0;
  return std::clamp(cell, 0, 63);
}

// A point at exactly the radius is outside. A position that is not a number fails the comparison
// too, so a broken body is not gathered.
bool Within(const float p[3], const CVector3& centre, float radius) {
  const float dx = p[0] - centre.x, dy = p[1] - centre.y, dz = p[2] - centre.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz) < radius;
}

}  // namespace

void CPhysicsDetail::CollectBodiesInRadius(const CVector3& centre, float radius,
                                           std::vector<CBodyRecord>& list) {
  // Records are appended and the list is not cleared first. Centre and radius come in game units.
  CObjectManager* manager = gObjectManager;
  if (!manager) return;
  // The squares of the box around the sphere: a radius of 400 about x = 500 reaches from 100 to
  // 900, which is squares 0 to 5.
  const int32_t x0 = GridIndex(centre.x - radius), z0 = GridIndex(centre.z - radius);
  const int32_t x1 = GridIndex(centre.x + radius), z1 = GridIndex(centre.z + radius);
  // Bodies and models stand in physics units, a tenth of the game's, so the distance test uses a
  // scaled centre and radius.
  const CVector3 c = centre * 0.1f;
  const float r = radius * 0.1f;
  CPhysicsQueryHooks* statics = GetPhysicsQueryHooks();
  std::vector<ModelUserData*> cellRecords;
  std::unordered_set<const ModelUserData*> gathered;
  for (int32_t x = x0; x <= x1; ++x) {
    for (int32_t z = z0; z <= z1; ++z) {
      CTerrainTileCell* cell = manager->GetTerrain().GetTileCell(x, z);
      if (!cell) continue;
      for (CBaseObject* object : cell->Objects) {
        if (!(object->typeBits & TYPE_MESH) || manager->GetTemporaryList().Contains(object)) continue;
        // An object may be listed in several squares; the temporary list marks it as seen so that
        // it is tested once. What the list held before the call would be skipped here and is
        // cleared at the end, so a caller must not be using it.
        manager->AddObjectToTemporaryList(object);
        CPhysicsInst* instance = object->physicsInst;
        if (!instance) continue;
        float p[3];
        if (MdtBody* body = instance->GetBody()) {
          MdtBodyGetPosition(body, p);
          // The body's position counts, not its extent: a large body whose position lies outside
          // is left out even if its edge reaches in.
          if (Within(p, c, r)) list.push_back({instance->GetModel(), body, &instance->GetUserData()});
        } else if (McdModel* model = instance->GetModel()) {
          float m[16];
          McdModelGetTransform(model, m);
          // Without a body the place is the translation in the model's transform, elements 12 to
          // 14.
          p[0] = m[12];
          p[1] = m[13];
          p[2] = m[14];
          if (Within(p, c, r)) list.push_back({model, nullptr, &instance->GetUserData()});
        }
      }
      // The free-space map's records of the same square, each taken once.
      if (!statics) continue;
      cellRecords.clear();
      statics->CollectStaticRecords(x, z, cellRecords);
      for (ModelUserData* record : cellRecords) {
        if (!record || !gathered.insert(record).second) continue;
        // Static records are not tested for distance: each one found in the squares is taken, even
        // from a corner beyond the radius. They carry neither body nor model.
        list.push_back({nullptr, nullptr, record});
      }
    }
  }
  manager->ClearTemporaryList();
}

// Gathers what lies around the centre, turns it into object ids, then takes each target in turn:
// wake it, find its place, work out the falloff, test the sight if asked, push the body and tell
// the object. Distances come in game units and are compared in physics units.
void CPhysicsDetail::GenerateExplosionWave(const CVector3& centre, float strength, float inner, float outer,
                                           bool checkSight, CBaseObject* source, float noise,
                                           float heightOffset) {
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) ||
      !std::isfinite(strength) || !std::isfinite(inner) || !std::isfinite(outer) || !std::isfinite(noise))
    return;
  // Keeps the falloff's span from being negative; an outer radius below the inner one gives a wave
  // of full strength up to the inner radius.
  if (outer < inner) outer = inner;
  CGameFrame& frame = GameFrame();
  frame.BeginCounter(CGameFrame::COUNTER_KARMA);
  std::vector<CBodyRecord> records;
  CollectBodiesInRadius(centre, outer, records);
  // With check-sight, the gathered records are the only things that may block the way.
  std::vector<ModelUserData*> sightRecords;
  if (checkSight)
    for (const CBodyRecord& record : records)
      if (record.user) sightRecords.push_back(record.user);
  // The records are resolved again by object id at their turn: a script told of the wave may delete
  // objects.
  struct CTarget {
    int32_t objectId;  // -1 for a record without an object
    MdtBody* body;     // only for a record without an object
  };
  std::vector<CTarget> targets;
  for (const CBodyRecord& record : records) {
    // The owner pointer is read as an object for these two kinds alone; for another kind the cast
    // would be wrong.
    const bool owned =
        record.user && (record.user->kind == MODEL_USER_OBJECT || record.user->kind == MODEL_USER_REJECTED);
    auto* object = owned ? static_cast<CBaseObject*>(record.user->owner) : nullptr;
    // A static record ends up with neither id nor body. It is skipped below as a target but still
    // serves to block the sight.
    targets.push_back({object ? object->id : -1, object ? nullptr : record.body});
  }
  const CVector3 c = centre * 0.1f;
  // The offset raises the point the sight starts from; distance and direction are still measured
  // from the centre itself.
  const CVector3 sightOrigin = CVector3(centre.x, centre.y + heightOffset, centre.z) * 0.1f;
  const float vertical = PhysicsGlobals().Explosion_vertical_velocity;
  std::vector<int32_t> hit;
  for (const CTarget& target : targets) {
    float multiplier = 1.0f;
    CBaseObject* object = nullptr;
    MdtBody* body = target.body;
    if (target.objectId >= 0) {
      object = gObjectManager ? gObjectManager->FindObjectByID(target.objectId) : nullptr;
      CPhysicsInst* instance = object ? object->physicsInst : nullptr;
      if (!instance || object == source) continue;
      if (instance->GetIgnoreFlags() & CPhysicsInst::PHYSICS_IGNORE_EXPLOSION_WAVE) continue;
      if (object->typeBits & TYPE_MESH) {
        multiplier = instance->GetDescription().explosionWaveMultiplier;
        // Written as a negated comparison so that a multiplier that is not a number is refused
        // along with zero and negative ones.
        if (!(multiplier > 0.0f)) continue;
      }
      if (!instance->Activate()) continue;  // the wake's script deleted the object
      // Read after waking, so that the body in use then is the one pushed. Waking comes before the
      // distance and sight tests, so a target these reject has been woken all the same.
      body = instance->GetBody();
    }
    float p[3];
    if (body) {
      MdtBodyGetPosition(body, p);
    } else if (object) {
      CBoundingBox box;
      object->GetMyBoundingBox(box);
      Vector centreOfBox((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                         (box.min.z + box.max.z) * 0.5f, 1.0f);
      // A scene object's box is used as it stands; other boxes are local to the object and go
      // through its matrix first.
      if (!(object->typeBits & TYPE_SCENE)) centreOfBox = centreOfBox * object->renderMatrix;
      p[0] = centreOfBox.x * 0.1f;
      p[1] = centreOfBox.y * 0.1f;
      p[2] = centreOfBox.z * 0.1f;
    } else {
      continue;
    }
    CVector3 d(p[0] - c.x, p[1] - c.y, p[2] - c.z);
    // A target exactly at the centre has no direction to be pushed in, and the division by its
    // distance would fail.
    if (!(std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}) > 0.0f)) continue;
    const float dist = d.length();
    CVector3 direction = d * (1.0f / dist);
    // Full strength up to the inner radius, falling evenly to nothing at the outer. With inner 50
    // and outer 250, a target 100 away has dist 10: 1 - (10 - 5) / (25 - 5) = 0.75. Nearer than
    // the inner radius the result exceeds 1 and is cut below.
    float falloff = 1.0f - (dist - inner * 0.1f) / (outer * 0.1f - inner * 0.1f);
    if (std::isnan(falloff)) falloff = 1.0f;  // inner = outer: what lies within gets the full strength
    if (falloff < 0.0f) continue;
    falloff = std::min(falloff, 1.0f);
    if (!(falloff > 0.0f)) continue;
    // The lift turns the push upwards without making it stronger, since the sum is brought back to
    // length 1: (1, 0, 0) with a lift of 1 becomes about (0.71, 0.71, 0). A target straight below
    // can cancel out to zero, which is left as it is and gives no push.
    direction.y += vertical;
    if (std::fabs(direction.x) > 1e-6f || std::fabs(direction.y) > 1e-6f || std::fabs(direction.z) > 1e-6f)
      direction.normalize();
    const CVector3 impulse = direction * (strength * falloff * multiplier);
    if (checkSight) {
      CVector3 aim(p[0], p[1], p[2]);
      // For a living character the sight goes to the end of its line of sight instead of the
      // body's position; the impulse still acts at the body.
      if (object && object->IsCharacter() && !object->IsDead()) aim = object->GetLOSEnd() * 0.1f;
      LOSData sight;
      LineOfSight(sightOrigin, aim,
                  COLLISION_FLAG_BOOLEAN | COLLISION_FLAG_AS_BULLET | COLLISION_IGNORE_CHARACTERS, source,
                  object, &sightRecords, sight);
      // Any hit on the way drops the target completely: neither push nor event.
      if (sight.Type != P_LOS_NONE) continue;
    }
    if (body) {
      if (!MdtBodyIsEnabled(body)) {
        // Forces left from before the body was disabled are cleared first, or they would act
        // together with the wave.
        MdtBodyResetForces(body);
        MdtBodyEnable(body);
      }
      float q[3];
      // Shifts the point of attack so that the body also spins. A random value of 0.5 means no
      // shift; 0.75 with a noise of 20 gives 0.25 * 2 * 20 * 0.1 = 1 physics unit.
      for (float& coordinate : q) coordinate = (RandomFloat(3) - 0.5f) * 2.0f * noise * 0.1f;
      MdtBodyAddImpulseAtPosition(body, impulse.x, impulse.y, impulse.z, p[0] + q[0], p[1] + q[1],
                                  p[2] + q[2]);
    }
    if (object && object->physicsInst && !object->physicsInst->IsHitByWave()) {
      // The flag is set before the event, so a second wave started by the script does not tell
      // this object again. The id is kept, not the pointer, because the script may delete the
      // object.
      object->physicsInst->SetHitByWave(true);
      hit.push_back(object->id);
      // The event gets the strength without the object's multiplier, unlike the impulse.
      object->OnHitByWave(strength * falloff, falloff, direction, source);
    }
  }
  // The flags are taken back after the whole wave, so the next one can tell these objects again.
  for (const int32_t id : hit) {
    CBaseObject* object = gObjectManager ? gObjectManager->FindObjectByID(id) : nullptr;
    if (object && object->physicsInst) object->physicsInst->SetHitByWave(false);
  }
  frame.EndCounter(CGameFrame::COUNTER_KARMA);
}
