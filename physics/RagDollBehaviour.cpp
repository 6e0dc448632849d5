// What a built rag-doll does while the game runs: element poses, waking and sleeping, ghost mode,
// motors, placing, hits, segment tests, lookups and the savegame chunks.

#include <strings.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsUnits.h"
#include "physics/RagDoll.h"
#include "platform/karma/KaAssetInstance.h"
#include "platform/karma/KarmaJoints.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/BaseTemplate.h"
#include "script/LuaSystem.h"

using namespace physics_units;

namespace {

// Runs a built rag-doll between the game's units and the physics kit's. Body transforms are read
// back into bone matrices relative to the owner, and a count of moving elements, cleared by the
// motor update and raised by the pose updates, tells whether the doll rests. Sleep follows two
// schemes: dolls of non-player characters hand their models from the bodies to stored transforms,
// other dolls just have their bodies disabled. Script callbacks can destroy the doll, so code that
// carries on after one first checks that owner and doll are still there. Steps, flags and contact
// values sit in byte blocks that go into the savegame whole.
constexpr float kDegrees = 57.29578f;
constexpr float kRadians = 0.017453292f;

// Falls back to step 0 while there is no physics, so stamps taken then still hold a valid number.
int32_t CurrentStep() {
  return gPhysicsDetail ? gPhysicsDetail->GetStepCount() : 0;
}

double SecondsSince(CGameTime time) {
  return Now().TimeDifference(time);
}

// Compares the pointer without following it, so it may be asked about an object that has been
// deleted meanwhile. The id must therefore be read before the call that could delete the object.
// Without an object manager the object counts as alive.
bool Alive(int32_t id, const CBaseObject* object) {
  return !gObjectManager || gObjectManager->FindObjectByID(id) == object;
}

Matrix KitMatrix(const float m[16]) {
  return Matrix(m);
}

// The body's transform with its translation in game units.
Matrix BodyInGame(const MdtBody* body) {
  float m[16];
  MdtBodyGetTransform(body, m);
  Matrix r(m);
  // Only the translation row carries a length; the rotation rows are the same in both unit
  // systems.
  for (int c = 0; c < 3; ++c) r.m[3][c] *= kToGame;
  return r;
}

bool Finite16(const float m[16]) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

// Clears the gathered forces as well as both velocities; forces left over would set the body
// moving again at the next step.
void StopBody(MdtBody* body) {
  MdtBodySetLinearVelocity(body, 0, 0, 0);
  MdtBodySetAngularVelocity(body, 0, 0, 0);
  MdtBodyResetForces(body);
}

// The pose angles: the middle angle of 180 (to the degree) turns the other two by 180 and becomes 180
// minus itself; each then lies in 0..360.
CVector3 CanonicalAngles(CVector3 a) {
  // Example: (10, 180, 20) becomes (190, 0, 200), the same orientation written with a small middle
  // angle. Rounding lets 179.6 through too, which becomes 0.4.
  if (std::lround(a.y) == 180) {
    a.x += 180.0f;
    a.z += 180.0f;
    a.y = 180.0f - a.y;
  }
  return CVector3(NormalizeAngle(a.x), NormalizeAngle(a.y), NormalizeAngle(a.z));
}

Matrix RotationAt(const CVector3& angles, const CVector3& position) {
  return BuildLocalMatrix(Vector(position.x, position.y, position.z, 1.0f),
                          RotationTerms(Vector(angles.x, angles.y, angles.z, 1.0f)), Vector(1, 1, 1, 1));
}

template <size_t N>
void SaveBlock(const char* tag, CByteImage<N>& block, const char* ownerName) {
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsReading()) {
    saver.SaveItem(tag, block.bytes.data(), static_cast<int32_t>(N));
    return;
  }
  std::array<uint8_t, N> stored = block.bytes;
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = tag;
  op.data = stored.data();
  op.size = static_cast<int32_t>(N);
  if (!saver.Serialize(op)) return;
  if (saver.GetFoundSize() == static_cast<int32_t>(N)) {
    block.bytes = stored;
  } else if (gConsole) {
    gConsole->print(1, "Rag-doll of %s: \"%s\" holds %d bytes instead of %d; ignored", ownerName, tag,
                    saver.GetFoundSize(), static_cast<int32_t>(N));
  }
}

}  // namespace

// ---- pose ------------------------------------------------------------------------------------------

void CRagDoll::ElementModelUpdated(McdModel* model) {
  // Reached from a bare model, so the doll is found by way of the model's user data and its owner.
  // Each link may be absent, and a model that belongs to no element, such as the root's, falls
  // through without effect.
  const auto* data = static_cast<const ModelUserData*>(McdModelGetUserData(model));
  if (!data || data->kind != MODEL_USER_OBJECT || !data->owner) return;
  auto* owner = static_cast<CBaseObject*>(data->owner);
  CRagDoll* doll = owner->physicsInst ? owner->physicsInst->GetRagDoll() : nullptr;
  if (!doll) return;
  for (int32_t i = 0; i < doll->GetElementCount(); ++i) {
    if (doll->elements_[static_cast<size_t>(i)]->model == model) {
      doll->UpdateElementPose(i);
      return;
    }
  }
}

// Turns the body's transform into the bone matrix in the owner's space and decides whether the
// element counts as moving. The result goes into the element's moved flag and the doll's moving
// count; the owner's location update is queued here and applied by whoever runs the updates.
void CRagDoll::UpdateElementPose(int32_t index) {
  CRagDollElement* element = GetElement(index);
  if (!element || !element->body || !owner_) return;
  const CPhysicsDescription* d = Description();
  CPhysicsInst* physics = Instance();
  bool moving = false;
  if (!IsNonPlayerCharacterDoll()) {
    // -1 is the mark for awake. A doll that is not a non-player character's is thus taken out of
    // sleep by any pose update.
    state_.Set<int32_t>(STATE_SLEEP_STEP, -1);
    // Moving outright until the body has been slow for "AliveTime": a body at the turning point of a
    // swing is not at rest.
    if (d && SecondsSince(element->lastFast) < d->dollAliveTime) moving = true;
  }
  float raw[16];
  MdtBodyGetTransform(element->body, raw);
  // One NaN or infinity here would spread through the bone matrix to everything computed from it.
  // The last good bone matrix and velocity stay in place in that case.
  if (!Finite16(raw)) {
    // A body gone wild is moved back with its owner rather than posing the mesh.
    if (gObjectManager && physics) gObjectManager->AddToPendingPhysicsMoveList(physics);
  } else {
    const Matrix body = BodyInGame(element->body);
    Matrix bone = MultiplyTransforms(body, owner_->inverseLocationMatrix);
    const CVector3 saved = element->pose.GetVector(CRagDollElement::POSE_POSITION);
    // The flags pin single axes to the stored pose position: 1 holds x, 2 holds y, 4 holds z. With
    // 5, x and z come from the pose and only y follows the body.
    if (element->overrideFlags & 1) bone.m[3][0] = saved.x;
    if (element->overrideFlags & 2) bone.m[3][1] = saved.y;
    if (element->overrideFlags & 4) bone.m[3][2] = saved.z;
    const CVector3 v = Read3(MdtBodyGetLinearVelocity, element->body);
    if (d) {
      const CVector3 w = Read3(MdtBodyGetAngularVelocity, element->body);
      // The kit keeps no acceleration: the change of velocity since the last update over one step.
      const CVector3 a = (v - element->lastVelocity) / PhysicsTimeStep();
      // Taken from the bone matrix of the previous update, so it has to be read before the new one
      // is stored below.
      const CVector3 before(element->boneMatrix.m[3][0], element->boneMatrix.m[3][1],
                            element->boneMatrix.m[3][2]);
      const CVector3 after(bone.m[3][0], bone.m[3][1], bone.m[3][2]);
      // The limits are held against squared lengths, which saves the roots: a limit of 4 is passed
      // by a speed above 2.
      const bool fast = v.length2() > d->dollVelocityLinear || w.length2() > d->dollVelocityRotation ||
                        a.length2() > d->dollAcceleration;
      // Speed alone is not enough; the bone must also have shifted by more than 0.1 game units in
      // the owner's space. A body trembling in place, or one carried along with its owner, does
      // not count as travelling.
      const bool travelling = fast && (after - before).length() > 0.1f;
      if (travelling) element->lastFast = Now();
      // Recent activity on the doll, such as a hit or a running motor, keeps each of its elements
      // moving for kRestSeconds even if the body itself is still.
      moving = moving || SecondsSince(GetLastActivity()) < kRestSeconds || travelling;
    }
    element->lastVelocity = v;
    element->boneMatrix = bone;
  }
  element->moved = moving ? 1 : 0;
  element->pose.Set<int32_t>(CRagDollElement::POSE_STEP, CurrentStep());
  // Counts up until UpdateMotors sets it back to 0. An element updated twice in between counts
  // twice, so the number says "something moves", not how many elements do.
  if (moving) state_.Set<int32_t>(STATE_MOVING, state_.Get<int32_t>(STATE_MOVING) + 1);
  if (physics) physics->QueueLocationUpdate();
}

// Each pose update queues the owner's location update; applying it once after the loop lets it see
// the bones of all elements in their new place.
void CRagDoll::UpdateAllPoses() {
  for (int32_t i = 0; i < GetElementCount(); ++i) UpdateElementPose(i);
  if (CPhysicsInst* physics = Instance()) physics->ApplyLocationUpdate();
}

// Stores the body's present place as the element's pose, relative to the owner and in game units.
// Teleport builds from these two vectors when asked for the stored arrangement, and the override
// flags take their pinned coordinates from here.
void CRagDoll::MeasureElementPose(CRagDollElement& element) const {
  if (!element.body || !owner_) return;
  const Matrix relative = MultiplyTransforms(BodyInGame(element.body), owner_->inverseLocationMatrix);
  Vector position, scale, angles;
  DecomposeTransform(relative, position, scale, angles);
  element.pose.SetVector(CRagDollElement::POSE_POSITION, CVector3(position.x, position.y, position.z));
  element.pose.SetVector(CRagDollElement::POSE_ANGLES,
                         CanonicalAngles(CVector3(angles.x, angles.y, angles.z)));
}

void CRagDoll::GetBoundingBox(CBoundingBox& out) const {
  // Starts from the doll's own box if one was set and is valid, otherwise from an empty box that
  // the bone boxes then fill.
  out = state_.bytes[STATE_HAS_BOX] && box_.IsValid() ? box_ : CBoundingBox();
  const CPhysicsDescription* d = Description();
  if (!d || !d->tmpl) return;
  const std::vector<CBoneBoxRecord>& boxes = d->tmpl->GetPhysicsGeometry().boneBoxes;
  // Bone boxes and elements belong together by index; the loop ends with the shorter list, so an
  // element without a box adds nothing.
  for (size_t i = 0; i < elements_.size() && i < boxes.size(); ++i)
    out.Expand(boxes[i].box, elements_[i]->boneMatrix);
}

void CRagDoll::DrawDebug() const {
  if (!owner_ || !gMeshEffects.IsAllocated()) return;
  MeshDataPool& pool = gMeshEffects;
  const int32_t frames = GetElementCount() + (rootBody_ ? 1 : 0);
  // Each frame is three axis lines of two vertices, hence 6: ten elements and a root body make 11
  // frames and 66 vertices.
  if (frames == 0 || !pool.BeginObject(VB_POSITION | VB_COLOR, frames * 6)) return;
  *pool.GetCurrentMatrix() = Matrix::Identity();
  if (pool.BeginElement(PRIM_LINES)) {
    const auto frame = [&pool](const Matrix& m) {
      const CVector3 origin(m.m[3][0], m.m[3][1], m.m[3][2]);
      for (int axis = 0; axis < 3; ++axis) {
        const CVector3 to = origin + CVector3(m.m[axis][0], m.m[axis][1], m.m[axis][2]) * 5.0f;
        pool.SetColor(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f, 1.0f);
        pool.AddPosition(origin);
        pool.SetColor(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f, 1.0f);
        pool.AddPosition(to);
      }
    };
    // Bone matrices are relative to the owner and need its matrix to reach the world; the root
    // body's transform is in the world already.
    for (const auto& element : elements_) frame(MultiplyTransforms(element->boneMatrix, OwnerMatrix()));
    if (rootBody_) frame(BodyInGame(rootBody_));
    pool.EndElement();
  }
  pool.EndObject(true, false);
}

// ---- waking, sleeping, ghost mode ------------------------------------------------------------------

bool CRagDoll::IsNonPlayerCharacterDoll() const {
  // Chooses between the two ways of sleeping. Where it is true, a sleeping doll's models are
  // detached from their bodies and stay frozen in the space, so waking has to join them again.
  return owner_ && (owner_->typeBits & TYPE_BASE_CHARACTER) && !owner_->IsPlayerCharacter();
}

void CRagDoll::TouchActivity() {
  SetLastActivity(Now());
}

// Makes the doll look freshly woken and posed at the current step.
void CRagDoll::RenewStamps() {
  const int32_t step = CurrentStep();
  state_.Set<int32_t>(STATE_WAKE_STEP, step);
  state_.Set<int32_t>(STATE_STAMP_STEP, step);
  for (auto& element : elements_) element->pose.Set<int32_t>(CRagDollElement::POSE_STEP, step);
}

void CRagDoll::HoldModel(McdModel* model, bool hold) const {
  // In ghost mode the models are out of the space and cannot be frozen or released there, so they
  // are passed over.
  if (!model || !McdModelIsInSpace(model)) return;
  if (hold) {
    McdSpaceFreezeModel(model);
  } else {
    McdSpaceUnfreezeModel(model);
  }
}

void CRagDoll::WakeUp() {
  // Has to be worked out before the sleep step is cleared below. It holds for a doll that fell
  // asleep no more than one step after its last stamp: with stamp 100, sleep step 101 renews the
  // stamps and 102 does not.
  const bool renew = IsAsleep() && SleepStep() <= StampStep() + 1;
  if (IsNonPlayerCharacterDoll()) {
    // A locked doll is left as it is, which is why SetLock wakes it before setting the lock.
    if (!IsAsleep() || IsLocked()) return;
    TouchActivity();
    state_.Set<int32_t>(STATE_SLEEP_STEP, -1);
    if (rootModel_ && rootBody_) {
      // The model is held while its body is exchanged, then released. The release also undoes the
      // hold that Sleep left in place.
      HoldModel(rootModel_, true);
      McdModelSetBody(rootModel_, rootBody_);
      HoldModel(rootModel_, false);
      StopBody(rootBody_);
    }
    for (auto& element : elements_) {
      if (!element->body) continue;
      float at[16];
      // The body has been out of use during the sleep, so it is put at the element's placement
      // before the model follows it again; otherwise the model would jump to wherever the body was
      // left.
      BodyPlacement(*element, at);
      MdtBodySetTransform(element->body, at);
      HoldModel(element->model, true);
      McdModelSetBody(element->model, element->body);
      HoldModel(element->model, false);
      StopBody(element->body);
    }
  } else {
    // Other dolls kept their models on their bodies, so clearing the sleep step and enabling the
    // bodies is all the waking they need.
    if (IsLocked() && IsAsleep()) return;
    state_.Set<int32_t>(STATE_SLEEP_STEP, -1);
  }
  for (MdtBody* body : Bodies()) MdtBodyEnable(body);
  if (renew) RenewStamps();
}

// Puts the doll to sleep unless it is asleep already, locked or, for a non-player character, was
// active within kRestSeconds. With useBodyTransforms the elements freeze where their bodies are;
// without it they go to their computed placement.
void CRagDoll::Sleep(bool useBodyTransforms) {
  if (IsAsleep() || IsLocked()) return;
  const bool npc = IsNonPlayerCharacterDoll();
  if (npc && SecondsSince(GetLastActivity()) < kRestSeconds) return;
  if (npc) {
    for (auto& element : elements_) {
      if (!element->body) continue;
      // The model takes its transform from this buffer for as long as the doll sleeps, so the
      // buffer must stay alive and at its address until WakeUp gives the model its body back.
      float* buffer = element->AlignedTransform();
      if (useBodyTransforms) {
        MdtBodyGetTransform(element->body, buffer);
      } else {
        BodyPlacement(*element, buffer);
      }
      StopBody(element->body);
      // Held with no release here: the model stays frozen in the space until WakeUp.
      HoldModel(element->model, true);
      McdModelSetBody(element->model, nullptr);
      McdModelSetTransformPtr(element->model, buffer);
      // Keeps the detached body at the same place as its model, which matters when the transform
      // came from the placement instead of the body.
      MdtBodySetTransform(element->body, buffer);
    }
    if (rootModel_ && rootBody_) {
      MdtBodyGetTransform(rootBody_, rootSleepTransform_);
      StopBody(rootBody_);
      HoldModel(rootModel_, true);
      McdModelSetBody(rootModel_, nullptr);
      McdModelSetTransformPtr(rootModel_, rootSleepTransform_);
    }
  }
  for (MdtBody* body : Bodies()) MdtBodyDisable(body);
  // Set last, since a step other than -1 is what marks the doll as asleep.
  state_.Set<int32_t>(STATE_SLEEP_STEP, CurrentStep());
}

// Brings bodies back in line when their enabled state no longer agrees with the doll's sleep
// state, for instance after something else enabled one. Dolls of other kinds are left alone.
void CRagDoll::SyncSleepState() {
  if (!IsNonPlayerCharacterDoll()) return;
  const bool asleep = IsAsleep();
  for (auto& element : elements_) {
    // Enabled and asleep being equal is the mismatch: an enabled body in a sleeping doll, or a
    // disabled one in a doll that is awake. Bodies that already agree keep their transform.
    if (!element->body || MdtBodyIsEnabled(element->body) != asleep) continue;
    float at[16];
    BodyPlacement(*element, at);
    MdtBodySetTransform(element->body, at);
    if (asleep) {
      MdtBodyDisable(element->body);
    } else {
      MdtBodyEnable(element->body);
    }
  }
  if (rootBody_) {
    if (asleep) {
      MdtBodyDisable(rootBody_);
    } else {
      MdtBodyEnable(rootBody_);
    }
  }
}

// Puts the element bodies at their placement without speed. The root body and the enabled states
// are not touched.
void CRagDoll::SnapToPose() {
  for (auto& element : elements_) {
    if (!element->body) continue;
    float at[16];
    BodyPlacement(*element, at);
    MdtBodySetTransform(element->body, at);
    StopBody(element->body);
  }
}

void CRagDoll::SetLock(bool lock) {
  if (lock) {
    // Must come before the flag: WakeUp turns back for a locked sleeping doll. Once locked, Sleep
    // turns back too, so the doll stays awake until released.
    WakeUp();
    state_.bytes[STATE_LOCK] = 1;
  } else {
    // Starts the rest time afresh, so a non-player character's doll does not fall asleep at the
    // very moment it is unlocked.
    TouchActivity();
    state_.bytes[STATE_LOCK] = 0;
  }
}

// Takes the doll's models out of the collision space and disables its bodies, or brings both back
// as they were. Asking for the present state does nothing, which protects the remembered enabled
// flags and pairs from being overwritten by a second entry.
void CRagDoll::SetGhostMode(bool ghost) {
  if (ghost == IsGhostMode() || !gPhysicsDetail) return;
  state_.bytes[STATE_GHOST] = ghost ? 1 : 0;
  if (ghost) {
    const auto enter = [](MdtBody* body, McdModel* model, uint8_t& wasEnabled,
                          std::vector<McdModel*>& pairs) {
      if (body) {
        // Read before the disabling below, so that leaving ghost mode can give a body back its
        // earlier state.
        wasEnabled = MdtBodyIsEnabled(body) ? 1 : 0;
        MdtBodyResetForces(body);
        MdtBodyDisable(body);
      }
      if (model && McdModelIsInSpace(model)) {
        // The disabled pairs are gathered while the model is still in the space, because they are
        // lost with its removal.
        gPhysicsDetail->CollectDisabledPairs(model, pairs);
        McdSpaceRemoveModel(model);
      }
    };
    if (rootModel_) enter(rootBody_, rootModel_, state_.bytes[STATE_ROOT_WAS_ENABLED], rootPairs_);
    for (auto& element : elements_) enter(element->body, element->model, element->wasEnabled, element->pairs);
    return;
  }
  // The poses are brought up to date before the models return. For a doll that is not a non-player
  // character's this also ends its sleep, so the sleep test further down sees the new state.
  for (int32_t i = 0; i < GetElementCount(); ++i) UpdateElementPose(i);
  RenewStamps();
  const int32_t type = Instance() ? Instance()->GetCollisionType() : 2;
  const bool keepHeld = IsAsleep() && IsNonPlayerCharacterDoll();
  const auto leave = [&](MdtBody* body, McdModel* model, uint8_t wasEnabled, std::vector<McdModel*>& pairs) {
    if (model && !McdModelIsInSpace(model)) {
      gPhysicsDetail->InsertModel(model, type);
      gPhysicsDetail->RestoreDisabledPairs(model, pairs);
      // The model is refreshed while frozen, so that its new place is known to the space before it
      // takes part in collisions. It is released only if it was not frozen before, has a body and
      // does not belong to a sleeping non-player character, whose models must stay held.
      const bool held = McdSpaceIsModelFrozen(model);
      if (!held) McdSpaceFreezeModel(model);
      McdSpaceUpdateModel(model);
      if (!held && !keepHeld && McdModelGetBody(model)) McdSpaceUnfreezeModel(model);
    }
    if (body) {
      if (wasEnabled) {
        MdtBodyEnable(body);
      } else {
        MdtBodyDisable(body);
      }
    }
  };
  if (rootModel_) leave(rootBody_, rootModel_, state_.bytes[STATE_ROOT_WAS_ENABLED], rootPairs_);
  for (auto& element : elements_) leave(element->body, element->model, element->wasEnabled, element->pairs);
  // The doll's own parts stay apart, whichever of them was back in the space first.
  const std::vector<McdModel*> models = Models();
  for (size_t i = 0; i < models.size(); ++i)
    for (size_t j = i + 1; j < models.size(); ++j) McdSpaceDisablePair(models[i], models[j]);
}

// One enabled body is enough. This looks at the kit's own state, while IsAtRest goes by the moving
// count.
bool CRagDoll::IsActive() const {
  for (MdtBody* body : Bodies())
    if (MdtBodyIsEnabled(body)) return true;
  return false;
}

bool CRagDoll::IsAtRest() const {
  if (state_.Get<int32_t>(STATE_MOVING) != 0) return false;
  return !rootBody_ || !MdtBodyIsEnabled(rootBody_);
}

bool CRagDoll::WasJustWoken() const {
  // For a sleeping doll the time stands still at the step it fell asleep. Woken at step 50 and
  // asleep since 51, it keeps answering true; still awake at step 52, it answers false.
  const int32_t end = IsAsleep() ? SleepStep() : CurrentStep();
  return end - state_.Get<int32_t>(STATE_WAKE_STEP) < 2;
}

// ---- motors ----------------------------------------------------------------------------------------

namespace {

bool NameMatches(const CRagDollMotor& motor, const char* name, int32_t key) {
  // A null or empty name stands for all motors of the wanted kind.
  return !name || !*name || motor.nameKey == key;
}

}  // namespace

// Works in two passes: first the active motors report to the owner, then each driven motor gets
// its drive for the coming step. Being active concerns only the reports; a motor that has arrived,
// or was set without reports, is still driven and so held at its target.
void CRagDoll::UpdateMotors() {
  state_.Set<int32_t>(STATE_MOVING, 0);
  if (!owner_) return;
  // Kept apart from the owner because the callbacks below may delete it, and Alive then needs the
  // id.
  const int32_t id = owner_->id;
  CBaseObject* owner = owner_;
  for (size_t i = 0; i < motors_.size(); ++i) {
    CRagDollMotor& motor = *motors_[i];
    if (!motor.Active()) continue;
    const float position = motor.CurrentPosition();
    const float last = motor.block.Get<float>(CRagDollMotor::MOTOR_LAST_REPORTED);
    // A copy, so the name passed to the callback stays valid even if the callback destroys the
    // motor.
    const std::string name = motor.name;
    if (std::fabs(position - last) > 0.1f) {
      // Stored before the callback, so the next report is measured from this position: reported at
      // 10.0, a motor is silent at 10.05 and reports again at 10.2.
      motor.block.Set(CRagDollMotor::MOTOR_LAST_REPORTED, position);
      owner->OnPhysicsMotorMoveCallback(name.c_str(), position, last);
      // The callback may have deleted the owner or given it another doll. In either case this
      // object can no longer be used, and the driving pass is skipped as well.
      if (!Alive(id, owner) || owner->physicsInst == nullptr || owner->physicsInst->GetRagDoll() != this)
        return;
    }
    if (std::fabs(position - motor.Target()) <= 0.1f) {
      // Cleared before the callback, so a callback that sets a new target with reports leaves the
      // motor active; clearing it afterwards would wipe that out.
      motor.block.bytes[CRagDollMotor::MOTOR_ACTIVE] = 0;
      owner->OnPhysicsMotorCallback(name.c_str(), position);
      if (!Alive(id, owner) || owner->physicsInst == nullptr || owner->physicsInst->GetRagDoll() != this)
        return;
    }
    // A motor under way counts as activity and keeps a non-player character's doll from falling
    // asleep.
    TouchActivity();
  }
  const float step = PhysicsTimeStep();
  for (auto& m : motors_) {
    CRagDollMotor& motor = *m;
    if (!motor.driven) continue;
    switch (motor.kind) {
      case CRagDollMotor::KIND_LIMIT: {
        MdtLimitParams limit;
        if (!MdtConstraintGetLimit(motor.driven, &limit)) break;
        // Towards the target, no faster than the motor's speed (or its drive value when larger).
        const float fastest = std::max(motor.Speed(), std::fabs(motor.Value()));
        limit.driven = true;
        // The velocity that would reach the target in one step, cut to the allowed range. With a
        // step of 0.02 and a limit of 20, a gap of 1 asks for 50 and gets 20, while a gap of 0.1
        // gets 5, so the motor slows down as it arrives. The limit cannot be negative, as it is
        // the larger of the speed and an absolute value.
        limit.driveVelocity = std::clamp((motor.Target() - limit.position) / step, -fastest, fastest);
        limit.driveForce = motor.Force();
        MdtConstraintSetLimit(motor.driven, limit);
        break;
      }
      case CRagDollMotor::KIND_WHEEL_SPIN:
        MdtCarWheelSetHingeDrive(motor.driven, motor.Value(), motor.Force());
        break;
      case CRagDollMotor::KIND_WHEEL_STEERING: {
        // Steering aims at a share of the upper bound: an upper bound of 30 with a factor of -0.5
        // gives -15.
        const float target = motor.Upper() * motor.block.Get<float>(CRagDollMotor::MOTOR_FACTOR);
        const float angle = motor.CurrentPosition();
        float speed = std::fabs(motor.Value());
        if (target < angle) speed = -speed;
        const float distance = std::fabs(target - angle);
        // Within one unit of the target the speed shrinks with the distance, which keeps the wheel
        // from swinging about it. With value 4, angle 10 and target 9.75 the speed is -4 times
        // 0.25, so -1.
        if (distance < 1.0f) speed *= distance;
        MdtCarWheelSetSteeringDrive(motor.driven, speed, kKaUnlimitedForce);
        break;
      }
      default:
        break;
    }
  }
}

float CRagDoll::ClampMotorValue(const CRagDollMotor& motor, float value) const {
  if (motor.kind != CRagDollMotor::KIND_WHEEL_SPIN) return value;
  // The bounds may be given in either order; std::clamp needs them sorted. With bounds 50 and -50,
  // a value of 80 becomes 50.
  return std::clamp(value, std::min(motor.Lower(), motor.Upper()), std::max(motor.Lower(), motor.Upper()));
}

// Shared selection for the motor setters. The result tells whether a motor matched, and most
// setters wake the doll only then.
bool CRagDoll::ForEachMotor(const char* name, int32_t kind,
                            const std::function<void(CRagDollMotor&)>& change) {
  const int32_t key = MotorNameKey(name);
  bool any = false;
  for (auto& motor : motors_) {
    if (motor->kind != kind || !NameMatches(*motor, name, key)) continue;
    change(*motor);
    any = true;
  }
  return any;
}

void CRagDoll::SetMotorTarget(const char* name, float target, float value, float force, float speed,
                              bool report) {
  const bool any = ForEachMotor(name, CRagDollMotor::KIND_LIMIT, [&](CRagDollMotor& motor) {
    motor.block.bytes[CRagDollMotor::MOTOR_ACTIVE] = report ? 1 : 0;
    motor.block.Set(CRagDollMotor::MOTOR_TARGET, target);
    // Reports start from where the joint is now, so the first one does not include movement from
    // before this call.
    if (report) motor.block.Set(CRagDollMotor::MOTOR_LAST_REPORTED, motor.CurrentPosition());
    // Zero for value or force, and zero or less for speed, means "leave as it is", so these
    // arguments cannot be used to set a zero.
    if (value != 0.0f) motor.block.Set(CRagDollMotor::MOTOR_VALUE, value);
    if (force != 0.0f) motor.block.Set(CRagDollMotor::MOTOR_FORCE, force);
    if (speed > 0.0f) motor.block.Set(CRagDollMotor::MOTOR_SPEED, speed);
  });
  if (any) WakeUp();
}

// Acts by switching off the joint's constraint itself, not its drive, and does not wake the doll.
// EnableMotorJoints switches the constraints back on, for all limit motors at once.
void CRagDoll::BrakeMotorJoint(const char* name) {
  ForEachMotor(name, CRagDollMotor::KIND_LIMIT, [](CRagDollMotor& motor) {
    if (motor.constraint) MdtConstraintDisable(motor.constraint);
  });
}

void CRagDoll::DisableMotorJoints() {
  BrakeMotorJoint(nullptr);
}

void CRagDoll::EnableMotorJoints() {
  ForEachMotor(nullptr, CRagDollMotor::KIND_LIMIT, [](CRagDollMotor& motor) {
    if (motor.constraint) MdtConstraintEnable(motor.constraint);
  });
}

// The stored spin value is not cut to the new bounds here; they take effect with the next
// AddSpinValue or SetSpinValue.
void CRagDoll::SetSpinBounds(const char* name, float low, float high) {
  if (ForEachMotor(name, CRagDollMotor::KIND_WHEEL_SPIN, [&](CRagDollMotor& motor) {
        motor.block.Set(CRagDollMotor::MOTOR_LOWER, low);
        motor.block.Set(CRagDollMotor::MOTOR_UPPER, high);
      }))
    WakeUp();
}

void CRagDoll::AddSpinValue(const char* name, float value, float force) {
  if (ForEachMotor(name, CRagDollMotor::KIND_WHEEL_SPIN, [&](CRagDollMotor& motor) {
        // Adds to the value as it was already cut, so nothing builds up beyond a bound: at 45 with
        // bounds of 50, adding 20 gives 50, and taking 20 off again gives 30.
        motor.block.Set(CRagDollMotor::MOTOR_VALUE, ClampMotorValue(motor, motor.Value() + value));
        motor.block.Set(CRagDollMotor::MOTOR_FORCE, force);
      }))
    WakeUp();
}

void CRagDoll::SetSpinValue(const char* name, float value, float force) {
  if (ForEachMotor(name, CRagDollMotor::KIND_WHEEL_SPIN, [&](CRagDollMotor& motor) {
        motor.block.Set(CRagDollMotor::MOTOR_VALUE, ClampMotorValue(motor, value));
        motor.block.Set(CRagDollMotor::MOTOR_FORCE, force);
      }))
    WakeUp();
}

// Unlike the spin values, the value is stored uncut; UpdateMotors uses its size as the steering
// speed and takes the direction from the target.
void CRagDoll::SetSteering(const char* name, float value, float force, float factor) {
  if (ForEachMotor(name, CRagDollMotor::KIND_WHEEL_STEERING, [&](CRagDollMotor& motor) {
        motor.block.Set(CRagDollMotor::MOTOR_VALUE, value);
        motor.block.Set(CRagDollMotor::MOTOR_FORCE, force);
        motor.block.Set(CRagDollMotor::MOTOR_FACTOR, factor);
      }))
    WakeUp();
}

void CRagDoll::SetSteeringBounds(const char* name, float low, float high) {
  if (ForEachMotor(name, CRagDollMotor::KIND_WHEEL_STEERING, [&](CRagDollMotor& motor) {
        motor.block.Set(CRagDollMotor::MOTOR_LOWER, low);
        motor.block.Set(CRagDollMotor::MOTOR_UPPER, high);
      }))
    WakeUp();
}

// ---- placing, hits, velocities ---------------------------------------------------------------------

void CRagDoll::Teleport(const CVector3& position, const CVector3& angles, bool keepArrangement) {
  const CVector3 a = CanonicalAngles(angles);
  const Matrix target = RotationAt(a, position * kToPhysics);
  // Without a root body the old root equals the target, so the two cancel out below and, unless
  // the stored arrangement is used, the elements stay where they are.
  Matrix oldRoot = target;
  if (rootBody_) {
    float m[16];
    MdtBodyGetTransform(rootBody_, m);
    oldRoot = KitMatrix(m);
  }
  // Taken from the root's transform before the root is moved; after that the elements' offsets
  // from it could no longer be found.
  const Matrix undoRoot = oldRoot.InverseMatrix();
  const auto place = [](MdtBody* body, McdModel* model, const Matrix& at) {
    MdtBodyEnable(body);
    StopBody(body);
    float m[16];
    ToKitMatrix(at, m);
    MdtBodySetTransform(body, m);
    // The space is told at once, so tests made before the next step already find the model at its
    // new place.
    if (model && McdModelIsInSpace(model)) McdSpaceUpdateModel(model);
  };
  if (rootBody_) place(rootBody_, rootModel_, target);
  for (auto& element : elements_) {
    if (!element->body) continue;
    Matrix at;
    if (keepArrangement) {
      const CVector3 p = element->pose.GetVector(CRagDollElement::POSE_POSITION) * kToPhysics;
      at = MultiplyTransforms(RotationAt(element->pose.GetVector(CRagDollElement::POSE_ANGLES), p), target);
    } else {
      float m[16];
      MdtBodyGetTransform(element->body, m);
      // Undoing the old root gives the element relative to it, and the target puts that back into
      // the world. With no rotation, a root going from x 0 to 10 takes an element from x 2 to 12.
      at = MultiplyTransforms(MultiplyTransforms(KitMatrix(m), undoRoot), target);
    }
    place(element->body, element->model, at);
  }
  if (keepArrangement) {
    for (auto& m : motors_) {
      MdtLimitParams limit;
      if (m->kind != CRagDollMotor::KIND_LIMIT || !m->driven || !MdtConstraintGetLimit(m->driven, &limit))
        continue;
      // The bodies are back in their stored arrangement, so the joint positions are counted from
      // zero again rather than from the posture before the move.
      limit.position = 0;
      MdtConstraintSetLimit(m->driven, limit);
    }
  }
}

void CRagDoll::ApplyImpulseToAll(const CVector3& impulse) {
  CBaseObject* owner = owner_;
  if (!owner) return;
  const int32_t id = owner->id;
  if (CPhysicsInst* physics = Instance()) {
    // Activating may end in the object being deleted or its doll replaced, so both are checked
    // before any member is touched.
    if (!physics->Activate() || !Alive(id, owner) || !owner->physicsInst ||
        owner->physicsInst->GetRagDoll() != this)
      return;
  }
  WakeUp();
  TouchActivity();
  for (MdtBody* body : Bodies()) {
    if (!MdtBodyIsEnabled(body)) {
      MdtBodyResetForces(body);
      MdtBodyEnable(body);
    }
    const CVector3 p = Read3(MdtBodyGetPosition, body);
    // Each body gets the full impulse, not a share of it: with five bodies the doll takes five
    // times the amount given.
    MdtBodyAddImpulseAtPosition(body, impulse.x, impulse.y, impulse.z, p.x, p.y, p.z);
  }
}

void CRagDoll::HitAlongRay(const CVector3& from, const CVector3& to, float strength) {
  CBaseObject* owner = owner_;
  if (!owner) return;
  const int32_t id = owner->id;
  // Waking and the activity stamp come before the bodies are struck, since waking stops a
  // non-player character's bodies and would cancel the hit.
  WakeUp();
  TouchActivity();
  if (CPhysicsInst* physics = Instance()) {
    if (!physics->Activate() || !Alive(id, owner) || !owner->physicsInst ||
        owner->physicsInst->GetRagDoll() != this)
      return;
  }
  const CVector3 delta = to - from;
  const bool tiny = std::fabs(delta.x) <= 1e-6f && std::fabs(delta.y) <= 1e-6f && std::fabs(delta.z) <= 1e-6f;
  // A segment of almost no length has no usable direction, so it is not normalised; the impulse
  // then comes out close to zero.
  const CVector3 impulse = (tiny ? delta : delta.normalized()) * strength;
  const float start[3] = {from.x * kToPhysics, from.y * kToPhysics, from.z * kToPhysics};
  const float end[3] = {to.x * kToPhysics, to.y * kToPhysics, to.z * kToPhysics};
  const CPhysicsDescription* d = Description();
  const float least = d ? d->minHitImpulse : 0.0f;
  CRagDollElement* nearest = nullptr;
  float nearestDistance = FLT_MAX;
  for (auto& element : elements_) {
    if (!element->model || !element->body) continue;
    McdLineSegResult hit;
    float factor = 0.0f;
    if (McdLineSegIntersect(element->model, start, end, &hit)) {
      factor = 1.0f;
      if (hit.distance < nearestDistance) {
        nearestDistance = hit.distance;
        nearest = element.get();
      }
    }
    // minHitImpulse works as a share that the missed elements get too. At 0.2 and a strength of
    // 10, an element on the segment takes 10 and the others take 2; at 0 the missed ones are left
    // alone.
    factor = std::max(factor, least);
    if (factor <= 0.0f) continue;
    if (!MdtBodyIsEnabled(element->body)) {
      MdtBodyResetForces(element->body);
      MdtBodyEnable(element->body);
    }
    const CVector3 p = Read3(MdtBodyGetPosition, element->body);
    const CVector3 j = impulse * factor;
    MdtBodyAddImpulseAtPosition(element->body, j.x, j.y, j.z, p.x, p.y, p.z);
  }
  // Called last, after all impulses are given, because the script may change or remove the doll.
  // Only the struck element nearest to the start is named, even if several were hit.
  if (nearest && d && d->enableHitCallback)
    gLua.CallObjectMethodString(owner, "HitDollElementByName", nearest->name);
}

void CRagDoll::SetCollisionWithObject(CBaseObject* object, bool enable) {
  if (!object || !object->physicsInst || !gPhysicsDetail) return;
  std::vector<McdModel*> others;
  gPhysicsDetail->CollectInstanceModels(object->physicsInst, others);
  const auto apply = [&](McdModel* model, std::vector<McdModel*>& pairs) {
    for (McdModel* other : others) {
      // Removing the entry before adding it keeps each model in the list once, however often this
      // is called.
      pairs.erase(std::remove(pairs.begin(), pairs.end(), other), pairs.end());
      if (!enable) pairs.push_back(other);
      // The lists are updated even for models outside the space. A change made in ghost mode is
      // thus remembered and put in force when the pairs are restored.
      if (model && McdModelIsInSpace(model) && McdModelIsInSpace(other)) {
        if (enable) {
          McdSpaceEnablePair(model, other);
        } else {
          McdSpaceDisablePair(model, other);
        }
      }
    }
  };
  if (rootModel_) apply(rootModel_, rootPairs_);
  for (auto& element : elements_) apply(element->model, element->pairs);
}

void CRagDoll::SetLinearVelocity(const CVector3& velocity) {
  for (MdtBody* body : Bodies()) MdtBodySetLinearVelocity(body, velocity.x, velocity.y, velocity.z);
}

// Works on the linear part alone; the bodies keep their spin.
void CRagDoll::ScaleLinearVelocity(float factor) {
  for (MdtBody* body : Bodies()) {
    const CVector3 v = Read3(MdtBodyGetLinearVelocity, body) * factor;
    MdtBodySetLinearVelocity(body, v.x, v.y, v.z);
  }
}

// Finds the model hit nearest to the start, the root's included. On a miss it returns false and
// leaves all outputs untouched.
bool CRagDoll::IntersectSegment(const CVector3& from, const CVector3& to, bool wantNormal, LOSData& out,
                                float* fraction, McdModel** model) const {
  const float start[3] = {from.x * kToPhysics, from.y * kToPhysics, from.z * kToPhysics};
  const float end[3] = {to.x * kToPhysics, to.y * kToPhysics, to.z * kToPhysics};
  McdModel* best = nullptr;
  McdLineSegResult bestHit{};
  for (McdModel* candidate : Models()) {
    McdLineSegResult hit;
    if (McdLineSegIntersect(candidate, start, end, &hit) && (!best || hit.distance < bestHit.distance)) {
      best = candidate;
      bestHit = hit;
    }
  }
  if (!best) return false;
  out.Target = owner_;
  out.Type = 3;
  out.Point = CVector3(bestHit.point[0], bestHit.point[1], bestHit.point[2]) * kToGame;
  if (wantNormal) {
    // A segment that starts on or inside the model yields no distance to the hit; the direction
    // back along the segment is used as the normal then.
    out.Normal = bestHit.distance <= 1e-6f
                     ? (from - to).normalized()
                     : CVector3(bestHit.normal[0], bestHit.normal[1], bestHit.normal[2]);
  }
  if (model) *model = best;
  if (fraction) {
    // The hit distance is in physics units, so the length is converted as well before dividing. A
    // hit halfway gives 0.5.
    const float length = (to - from).length() * kToPhysics;
    *fraction = length > 0.0f ? bestHit.distance / length : 0.0f;
  }
  return true;
}

// ---- lookups ---------------------------------------------------------------------------------------

int32_t* CRagDoll::WaterStepOf(const MdtBody* body) {
  if (!body) return nullptr;
  if (body == rootBody_) return &rootWaterStep_;
  CRagDollElement* element = FindElementByBody(body);
  return element ? &element->waterStep : nullptr;
}

const char* CRagDoll::GetBodyName(const MdtBody* body) const {
  if (!body) return nullptr;
  if (body == rootBody_) return "TopBody";
  const CRagDollElement* element = FindElementByBody(body);
  return element ? element->name : nullptr;
}

MdtBody* CRagDoll::GetBodyByName(const char* name) const {
  if (!name) return nullptr;
  // Both root names are tested before the elements, so an element carrying one of them cannot be
  // found by name. The result is null if the doll has no root body.
  if (strcasecmp(name, "TopBody") == 0 || strcasecmp(name, "bigroot") == 0) return rootBody_;
  for (const auto& element : elements_)
    if (strcasecmp(element->name, name) == 0) return element->body;
  return nullptr;
}

bool CRagDoll::SetConstraintsBetween(const char* first, const char* second, bool enable) {
  MdtBody* a = GetBodyByName(first);
  MdtBody* b = GetBodyByName(second);
  return a && b && gPhysicsDetail && gPhysicsDetail->EnableConstraintsBetween(a, b, enable);
}

// Indices start at 1 for the root, and elements follow from 2: index 4 is the third element,
// elements_[2]. Anything outside gives null. GetBodyIndex is the way back.
MdtBody* CRagDoll::GetBodyByIndex(int32_t index) const {
  if (index == 1) return rootBody_;
  const CRagDollElement* element = GetElement(index - 2);
  return index >= 2 && element ? element->body : nullptr;
}

McdModel* CRagDoll::GetModelByIndex(int32_t index) const {
  if (index == 1) return rootModel_;
  const CRagDollElement* element = GetElement(index - 2);
  return index >= 2 && element ? element->model : nullptr;
}

int32_t CRagDoll::GetBodyIndex(const MdtBody* body) const {
  if (!body) return -1;
  if (body == rootBody_) return 1;
  for (size_t i = 0; i < elements_.size(); ++i)
    if (elements_[i]->body == body) return static_cast<int32_t>(i) + 2;
  return -1;
}

int32_t CRagDoll::GetModelIndex(const McdModel* model) const {
  if (!model) return -1;
  if (model == rootModel_) return 1;
  for (size_t i = 0; i < elements_.size(); ++i)
    if (elements_[i]->model == model) return static_cast<int32_t>(i) + 2;
  return -1;
}

int32_t CRagDoll::GetContactValue(const MdtBody* body, int32_t which) const {
  if (which < 0 || which > 3) return 0;
  // Four 32-bit values lie side by side at the same offset in the doll's state and in each
  // element's pose, so which 3 is found 12 bytes in. No body, or the root body, selects the doll's
  // own set.
  const int32_t at = kDollContactValues + 4 * which;
  if (!body || body == rootBody_) return state_.Get<int32_t>(at);
  const CRagDollElement* element = FindElementByBody(body);
  // Values 2 and 3 are step numbers, as Serialize treats them, and -1 stands for no step; 0 would
  // be a real one.
  if (!element) return which < 2 ? 0 : -1;
  return element->pose.Get<int32_t>(at);
}

void CRagDoll::SetContactValue(const MdtBody* body, int32_t which, int32_t value) {
  if (which < 0 || which > 3) return;
  const int32_t at = kDollContactValues + 4 * which;
  if (!body || body == rootBody_) {
    state_.Set<int32_t>(at, value);
    return;
  }
  if (CRagDollElement* element = FindElementByBody(body)) element->pose.Set<int32_t>(at, value);
}

// ---- savegame --------------------------------------------------------------------------------------

void CRagDoll::Serialize(int32_t mode) {
  if (!gPhysicsDetail || !owner_) return;
  ChunkSaver& saver = gChunkSaver;
  const bool reading = mode == ChunkSaver::MODE_READ;
  const char* name = owner_->Name;
  // 1-2
  gPhysicsDetail->SerializeBodyState(rootBody_, mode, rootModel_);
  for (auto& element : elements_) {
    if (element->body) gPhysicsDetail->SerializeBodyState(element->body, mode, element->model);
    saver.SaveItem("de_R", element->overrideFlags);
    SaveBlock("Doll", element->pose, name);
    if (reading && element->body) {
      const Matrix body = BodyInGame(element->body);
      // Rebuilt from the loaded body, so that the pose update below compares with the loaded
      // place. The old bone matrix would make the jump caused by loading look like travel.
      element->boneMatrix = MultiplyTransforms(body, owner_->inverseLocationMatrix);
    }
  }
  // 3-4
  for (auto& motor : motors_) SaveBlock("motD", motor->block, name);
  SaveBlock("CPRD", state_, name);
  if (reading) {
    // The step numbers that later steps are counted from or to.
    const auto keep = [name](auto& block, int32_t at, const char* what) {
      int32_t step = block.template Get<int32_t>(at);
      if (!CPhysicsDetail::KeepSavedStep(step, name, what)) block.template Set<int32_t>(at, step);
    };
    keep(state_, STATE_SLEEP_STEP, "doll sleep");
    keep(state_, STATE_WAKE_STEP, "doll wake");
    keep(state_, STATE_STAMP_STEP, "doll stamp");
    keep(state_, kDollContactValues + 8, "doll contact");
    keep(state_, kDollContactValues + 12, "doll slide");
    for (auto& element : elements_) {
      keep(element->pose, CRagDollElement::POSE_STEP, "doll element pose");
      keep(element->pose, kDollContactValues + 8, "doll element contact");
      keep(element->pose, kDollContactValues + 12, "doll element slide");
    }
    CGameTime activity = GetLastActivity();
    if (!CPhysicsDetail::KeepSavedTime(activity, name, "doll activity")) SetLastActivity(activity);
    // The moving count only tells moving (not 0) from resting; the pose updates count it up from the
    // last motor update on, each element's once for every pose update it had. Refused negative, or so
    // large that counting up could overflow.
    constexpr int32_t kMostMoving = 1 << 30;
    const int32_t moving = state_.Get<int32_t>(STATE_MOVING);
    if (moving < 0 || moving > kMostMoving) {
      if (gConsole)
        gConsole->print(1, "Savegame physics: %s doll moving count %d is out of range; taken as 0", name,
                        moving);
      state_.Set<int32_t>(STATE_MOVING, 0);
    }
  }
  // 5
  for (int32_t i = 0; i < GetElementCount(); ++i) UpdateElementPose(i);
  CPhysicsInst* physics = Instance();
  if (physics) physics->ApplyLocationUpdate();
  if (!reading) return;
  // 6
  if (physics) physics->QueueLocationUpdate();
  if (rootModel_ && rootBody_) gPhysicsDetail->RegisterAfterLoadModel(rootModel_);
  // A loaded sleeper has its sleep step, but its models are still on their bodies. Sleep does the
  // detaching, yet turns back for a doll that is asleep or was active lately; so the step is set
  // to -1 and the activity to ZERO for the call, and the saved values are put back afterwards.
  if (IsNonPlayerCharacterDoll() && IsAsleep()) {
    const int32_t step = SleepStep();
    state_.Set<int32_t>(STATE_SLEEP_STEP, -1);
    const CGameTime activity = GetLastActivity();
    SetLastActivity(CGameTime::ZERO);
    Sleep(true);
    SetLastActivity(activity);
    state_.Set<int32_t>(STATE_SLEEP_STEP, step);
  }
}
