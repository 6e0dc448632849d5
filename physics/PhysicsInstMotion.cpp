// The physics instance's placing and pushing, and its activity: waking, sleeping, the awake list,
// ghost mode, the world's per-step hooks.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/log/Console.h"
#include "core/time/GlobalTimer.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsUnits.h"
#include "physics/RagDoll.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "scene/ObjectTypes.h"

namespace {

using namespace physics_units;

// Without a physics detail the step count reads 0, so the step stamps set and compared below still
// work on plain numbers.
int32_t StepCount() {
  return gPhysicsDetail ? gPhysicsDetail->GetStepCount() : 0;
}

// Refuses a value that the kit must not get, with a line naming the object.
bool Refused(const CBaseObject* owner, const char* what, const CVector3& v) {
  if (IsFinite(v.x, v.y, v.z)) return false;
  if (gConsole) gConsole->print(1, "Object %s: %s is not finite; ignored", owner ? owner->Name : "", what);
  return true;
}

// Takes any kit getter that fills three floats, so linear and angular velocity share one way of
// being read.
CVector3 ReadVector(void (*get)(const MdtBody*, float*), const MdtBody* body) {
  float v[3];
  get(body, v);
  return CVector3(v[0], v[1], v[2]);
}

}  // namespace

// ---- placing ---------------------------------------------------------------------------------------

void CPhysicsInst::WakeBody() {
  // A body that is already enabled is left alone, along with the forces gathered on it. One that
  // was disabled has its old forces cleared first, so that they do not act on it when it starts to
  // move.
  if (!body_ || MdtBodyIsEnabled(body_)) return;
  MdtBodyResetForces(body_);
  MdtBodyEnable(body_);
}

// Drops the remembered wall places of the own body, the doll's root body and each doll element.
// Callers use it when a jump makes those places stale.
void CPhysicsInst::ForgetWallPlaces() const {
  if (!gPhysicsDetail) return;
  if (body_) gPhysicsDetail->ForgetWallPlace(body_);
  if (!ragDoll_) return;
  if (ragDoll_->GetRootBody()) gPhysicsDetail->ForgetWallPlace(ragDoll_->GetRootBody());
  for (int32_t i = 0; i < ragDoll_->GetElementCount(); ++i)
    if (const CRagDollElement* element = ragDoll_->GetElement(i))
      gPhysicsDetail->ForgetWallPlace(element->body);
}

void CPhysicsInst::HoldBodyAt(MdtBody* body, const float transform[16]) {
  if (!body) return;
  MdtBodySetTransform(body, transform);
  MdtBodySetLinearVelocity(body, 0, 0, 0);
  MdtBodySetAngularVelocity(body, 0, 0, 0);
  MdtBodyResetForces(body);
  // The target is refreshed after the transform is set, and only for the instance's own body.
  // Other bodies passed in here leave the character's target alone.
  if (body == body_ && description_.character) SetVector3(STATE_BODY_TARGET, BodyPosition());
}

// Tests a place given in game units, axis by axis, with the object's reach as a margin. With a
// reach of 6 units, x passes when |x| * kToPhysics + 6 * kToPhysics is at most kKaWorldExtent. An
// invalid box gives a reach of 0, so the place is then tested as a bare point.
bool CPhysicsInst::AcceptsPlace(const CVector3& position) const {
  // The object's box round the place, turned any way: its farthest corner from the object's origin.
  CBoundingBox box;
  owner_->GetMyBoundingBox(box);
  const Vector scale = owner_->Scale;
  const float largestScale = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
  float reach = 0.0f;
  if (box.IsValid())
    reach = std::max(CVector3(box.min.x, box.min.y, box.min.z).length(),
                     CVector3(box.max.x, box.max.y, box.max.z).length()) *
            largestScale;
  // A reach that is not finite makes the margin the whole extent, which leaves room for hardly
  // anything but the world's origin.
  const float margin = std::isfinite(reach) ? reach * kToPhysics : kKaWorldExtent;
  bool inside = IsFinite(position.x, position.y, position.z);
  for (int k = 0; inside && k < 3; ++k)
    inside = std::fabs(position[k] * kToPhysics) + margin <= kKaWorldExtent;
  if (!inside && gConsole)
    gConsole->print(
        1,
        "Object %s: the place (%g, %g, %g) is out of range of the physics world; the object stays "
        "where it was",
        owner_ ? owner_->Name : "", position.x, position.y, position.z);
  return inside;
}

// An active doll takes the whole move, and is the one case that uses the flag. With no doll, or
// one in ghost mode, the own body or the bare model is moved instead. The result is false when a
// value is refused, when activation loses this instance, or when the model is not in the collision
// space; in that last case a body has still been moved.
bool CPhysicsInst::Teleport(const CVector3& position, const CVector3& angles, int32_t flag) {
  if (Refused(owner_, "the teleport position", position) || Refused(owner_, "the teleport rotation", angles))
    return false;
  if (ragDoll_ && !ragDoll_->IsGhostMode()) {
    ragDoll_->Teleport(position, angles, flag != 0);
    ForgetWallPlaces();
    return true;
  }
  ForgetWallPlaces();
  if (body_) {
    // Activating calls out to the owner, which may remove this instance. After false no member may
    // be touched, so the method leaves at once.
    if (!Activate()) return false;
    if (!MdtBodyIsEnabled(body_)) MdtBodyEnable(body_);
    SetPosition(position.x, position.y, position.z);
    SetRotation(angles);
    MdtBodyResetForces(body_);
    MdtBodySetLinearVelocity(body_, 0, 0, 0);
    MdtBodySetAngularVelocity(body_, 0, 0, 0);
    // A standing character's body is held at its target every step: the target goes with it, or the
    // next step would put the body back where it stood. The walk's last velocity goes too: the next
    // walking step keeps what others did to the body since the last one (its velocity less the walk's),
    // and would take the stop for a push against the walk.
    if (description_.character) {
      SetVector3(STATE_BODY_TARGET, BodyPosition());
      SetVector3(STATE_LAST_WALK_VELOCITY, CVector3(0, 0, 0));
    }
    if (!model_ || !McdModelIsInSpace(model_)) return false;
  } else if (model_ && McdModelIsInSpace(model_)) {
    // A model without a body gets its transform built here from the angles and position, at unit
    // scale and with the translation in physics units. The body placement is then combined with
    // it, and transform_ must be filled before the space is told to update the model.
    Matrix place =
        BuildLocalMatrix(Vector(0, 0, 0, 1), RotationTerms(Vector(angles, 1.0f)), Vector(1, 1, 1, 1));
    place.m[3][0] = position.x * kToPhysics;
    place.m[3][1] = position.y * kToPhysics;
    place.m[3][2] = position.z * kToPhysics;
    ToKitMatrix(MultiplyTransforms(bodyPlacement_, place), transform_);
  }
  if (!model_ || !McdModelIsInSpace(model_)) return false;
  McdSpaceUpdateModel(model_);
  return true;
}

// Takes the place of the object's origin in game units, not that of the body, and ends all motion:
// forces and both velocities are cleared.
void CPhysicsInst::SetPosition(float x, float y, float z) {
  if (!body_) return;
  if (Refused(owner_, "the position", CVector3(x, y, z))) return;
  if (gPhysicsDetail) gPhysicsDetail->ForgetWallPlace(body_);
  // The body sits at the body placement's offset from the object's origin, turned with the object (a
  // character's capsule centre a quarter of its height above its feet).
  Matrix place;
  BuildModelTransform(place);
  const Vector origin = owner_->renderMatrix.Row(3);
  // The offset is what remains of the model's place once the object's origin is taken away. With
  // the object at y = 100 and the model at y = 100 * kToPhysics + 0.5, the offset is 0.5, and a
  // move to y = 300 puts the body at 300 * kToPhysics + 0.5.
  const CVector3 offset(place.m[3][0] - origin.x * kToPhysics, place.m[3][1] - origin.y * kToPhysics,
                        place.m[3][2] - origin.z * kToPhysics);
  MdtBodySetPosition(body_, x * kToPhysics + offset.x, y * kToPhysics + offset.y, z * kToPhysics + offset.z);
  MdtBodyResetForces(body_);
  MdtBodySetLinearVelocity(body_, 0, 0, 0);
  MdtBodySetAngularVelocity(body_, 0, 0, 0);
}

void CPhysicsInst::SetRotation(const CVector3& angles) {
  // A suspended step of 0 or more means that the own body has been set aside for a doll, so it is
  // not turned. CreateDoll sets this stamp and EndDoll puts it back to -1.
  if (!model_ || !McdModelIsInSpace(model_) || !body_ || Int(STATE_SUSPENDED_STEP) >= 0) return;
  if (Refused(owner_, "the rotation", angles)) return;
  MdtBodyEnable(body_);
  // The owner is turned first because its render matrix is read below to work out the body's
  // rotation.
  owner_->SetRotation(angles);
  float current[16];
  MdtBodyGetTransform(body_, current);
  Matrix rotation = MultiplyTransforms(bodyPlacement_, owner_->renderMatrix);
  float m[16];
  for (int r = 0; r < 3; ++r) {
    // Each row is brought to unit length, which takes out the object's scale: a row (0, 2, 0)
    // becomes (0, 1, 0). A row of zero length stays zero rather than being divided by zero.
    const float length = std::sqrt(rotation.m[r][0] * rotation.m[r][0] + rotation.m[r][1] * rotation.m[r][1] +
                                   rotation.m[r][2] * rotation.m[r][2]);
    for (int c = 0; c < 3; ++c) m[r * 4 + c] = length > 0 ? rotation.m[r][c] / length : 0.0f;
    m[r * 4 + 3] = 0;
  }
  // The translation comes from the body's transform as it was, so this call turns the body without
  // moving it.
  m[12] = current[12];
  m[13] = current[13];
  m[14] = current[14];
  m[15] = 1;
  MdtBodySetTransform(body_, m);
}

void CPhysicsInst::NormaliseRotation() {
  CVector3 a = owner_->GetLocalRotation();
  // A roll of about 180 is rewritten as the same rotation with a roll of about 0: (170, 10, 180)
  // becomes (350, 170, 0). The remainder keeps its sign, so a y of 200 gives -20 here and becomes
  // 340 in the loop below.
  if (std::lround(a.z) == 180) {
    a.x = std::fmod(a.x + 180.0f, 360.0f);
    a.y = std::fmod(180.0f - a.y, 360.0f);
    a.z = std::fmod(a.z + 180.0f, 360.0f);
  }
  // Brings each angle into the range from 0 up to but not including 360. The second loop also
  // catches a tiny negative angle that rounds to exactly 360 when 360 is added.
  for (int k = 0; k < 3; ++k) {
    while (a[k] < 0.0f) a[k] += 360.0f;
    while (a[k] >= 360.0f) a[k] -= 360.0f;
  }
  SetRotation(a);
}

// With an active doll (one not in ghost mode) the velocities are its root body's; setting the linear
// velocity moves every body of the doll, and the angular velocity and forces are not set.
CVector3 CPhysicsInst::GetPhysicsVelocity() const {
  if (const CRagDoll* doll = ActiveDoll()) {
    MdtBody* root = doll->GetRootBody();
    return root ? ReadVector(MdtBodyGetLinearVelocity, root) : CVector3(0, 0, 0);
  }
  return body_ ? ReadVector(MdtBodyGetLinearVelocity, body_) : CVector3(0, 0, 0);
}
CVector3 CPhysicsInst::GetVelocity() const {
  // The kit's velocity is in physics units; this is the same value in game units.
  return GetPhysicsVelocity() * kToGame;
}
CVector3 CPhysicsInst::GetPhysicsAngularVelocity() const {
  if (const CRagDoll* doll = ActiveDoll()) {
    MdtBody* root = doll->GetRootBody();
    return root ? ReadVector(MdtBodyGetAngularVelocity, root) : CVector3(0, 0, 0);
  }
  return body_ ? ReadVector(MdtBodyGetAngularVelocity, body_) : CVector3(0, 0, 0);
}

void CPhysicsInst::SetPhysicsVelocity(const CVector3& v) {
  if (CRagDoll* doll = ActiveDoll()) {
    if (!Refused(owner_, "the velocity", v)) doll->SetLinearVelocity(v);
    return;
  }
  if (!body_ || Refused(owner_, "the velocity", v)) return;
  WakeBody();
  MdtBodySetLinearVelocity(body_, v.x, v.y, v.z);
}
void CPhysicsInst::SetPhysicsAngularVelocity(const CVector3& v) {
  if (ActiveDoll() || !body_ || Refused(owner_, "the angular velocity", v)) return;
  WakeBody();
  MdtBodySetAngularVelocity(body_, v.x, v.y, v.z);
}
void CPhysicsInst::AddPhysicsForce(const CVector3& f) {
  if (ActiveDoll() || !body_ || Refused(owner_, "the force", f)) return;
  // The body must be woken before the force is added: waking clears the forces of a disabled body
  // and would wipe out the new one.
  WakeBody();
  MdtBodyAddForce(body_, f.x, f.y, f.z);
}

Vector CPhysicsInst::GetRaisedPosition() const {
  const CVector3 p = owner_->GetLocalPosition();
  return Vector(p.x, p.y + 20.0f, p.z, 1.0f);
}

McdModel* CPhysicsInst::GetLOSModel() const {
  // Any doll counts here, even one in ghost mode. A doll without a root model answers with its
  // first element's model, and the result can be null.
  if (!ragDoll_) return model_;
  if (ragDoll_->GetRootModel()) return ragDoll_->GetRootModel();
  CRagDollElement* first = ragDoll_->GetElement(0);
  return first ? first->model : nullptr;
}

// Objects that are not meshes take impulses unchanged. A mesh scales them by one of two factors
// from its description, depending on whether it has a doll.
float CPhysicsInst::ImpulseMultiplier() const {
  if (!(owner_->typeBits & TYPE_MESH)) return 1.0f;
  return ragDoll_ ? description_.assetImpulseMultiplier : description_.impulseMultiplier;
}

void CPhysicsInst::ApplyImpulse(int32_t hitValid, const CVector3& point, const CVector3& direction,
                                McdModel* hitModel, float strength) {
  if (hitValid == 0) return;
  if (Refused(owner_, "the hit point", point) || Refused(owner_, "the hit direction", direction) ||
      !std::isfinite(strength))
    return;
  CVector3 d = direction;
  // A direction with every component at or below 1e-6 is not normalised, which avoids dividing by
  // a length near zero. It stays as it is and gives next to no impulse.
  if (std::fabs(d.x) > 1e-6f || std::fabs(d.y) > 1e-6f || std::fabs(d.z) > 1e-6f) d.normalize();
  // The length of the direction does not matter, only the strength: (0, 0, 4) with strength 50 and
  // multiplier 2 gives (0, 0, 100).
  const CVector3 impulse = d * (strength * ImpulseMultiplier());
  MdtBody* body = hitModel ? McdModelGetBody(hitModel) : nullptr;
  if (!body) return;
  // While a rag-doll lives the own body stays frozen: a hit on it (a shot whose handler made the doll)
  // must not wake it, or it falls through the world with the object on it.
  if (ragDoll_ && body == body_) return;
  if (!MdtBodyIsEnabled(body)) {
    MdtBodyResetForces(body);
    MdtBodyEnable(body);
  }
  // The hit point arrives in game units and is converted; the impulse goes to the kit as it is.
  const CVector3 at = point * kToPhysics;
  MdtBodyAddImpulseAtPosition(body, impulse.x, impulse.y, impulse.z, at.x, at.y, at.z);
}

// Pushes the whole object without spinning it. A doll takes the impulse on all its bodies, even in
// ghost mode, and the own body is then left alone.
void CPhysicsInst::ApplyImpulse(const CVector3& v) {
  if (ragDoll_) {
    if (!Refused(owner_, "the impulse", v)) ragDoll_->ApplyImpulseToAll(v * ImpulseMultiplier());
    return;
  }
  if (!body_ || Refused(owner_, "the impulse", v)) return;
  WakeBody();
  const CVector3 impulse = v * ImpulseMultiplier();
  float at[3];
  MdtBodyGetPosition(body_, at);
  float com[3];
  MdtBodyGetCenterOfMassRelativePosition(body_, com);
  // At the body's own position: its centre of mass, so that the push turns nothing.
  float frame[16];
  MdtBodyGetTransform(body_, frame);
  // The centre of mass is given in the body's own axes, which are the first three rows of the
  // frame, so it is turned into world axes before being added. With a centre at (0, 1, 0) and a
  // second row of (-1, 0, 0), the point moves by (-1, 0, 0).
  for (int k = 0; k < 3; ++k) at[k] += com[0] * frame[k] + com[1] * frame[4 + k] + com[2] * frame[8 + k];
  MdtBodyAddImpulseAtPosition(body_, impulse.x, impulse.y, impulse.z, at[0], at[1], at[2]);
}

void CPhysicsInst::ApplyImpulseAtLocalPos(const CVector3& v, const CVector3& local) {
  // A doll ignores the local position and takes the impulse on all its bodies.
  if (ragDoll_) {
    if (!Refused(owner_, "the impulse", v)) ragDoll_->ApplyImpulseToAll(v * ImpulseMultiplier());
    return;
  }
  if (!body_ || Refused(owner_, "the impulse", v) || Refused(owner_, "the impulse position", local)) return;
  CVector3 at = local;
  // For a scene object the position is taken as already being in world space. For others it goes
  // through the render matrix, and both are then converted to physics units.
  if (!(owner_->typeBits & TYPE_SCENE)) {
    const Vector p = Vector(local, 1.0f) * owner_->renderMatrix;
    at = CVector3(p.x, p.y, p.z);
  }
  at = at * kToPhysics;
  WakeBody();
  const CVector3 impulse = v * ImpulseMultiplier();
  MdtBodyAddImpulseAtPosition(body_, impulse.x, impulse.y, impulse.z, at.x, at.y, at.z);
}

// The length L of the direction is the wanted speed, compared directly with the body's velocity in
// physics units. The force drives the body towards that speed and, with brake set, also works
// against sideways motion. The force is added to those already on the body.
void CPhysicsInst::SteerIntoDirection(const CVector3& direction, float force, bool brake) {
  if (ragDoll_ || !body_ || Refused(owner_, "the steering direction", direction) || !std::isfinite(force))
    return;
  CVector3 d = direction;
  const float L = d.length();
  // A direction of almost no length asks for a stop, and does not wake a sleeping body.
  if (L > 1e-6f) {
    d = d * (1.0f / L);
    WakeBody();
  }
  const CVector3 v = ReadVector(MdtBodyGetLinearVelocity, body_);
  const float along = d.dot(v);
  CVector3 side = v - d * along;
  const float S = side.length();
  if (S > 1e-6f) side = side * (1.0f / S);
  float a = 0, s = 0;
  if (L > 1e-6f) {
    // The drive is full while the speed falls short by half of L or more, then fades to nothing at
    // L. With L = 10, a speed of 4 gives the full force, a speed of 8 gives 2 / 5 = 0.4 of it, and
    // 10 or more gives none. Sideways speed is scaled the same way for braking.
    a = std::min(std::max(L - along, 0.0f) / (0.5f * L), 1.0f) * force;
    s = std::min(std::max(S, 0.0f) / (0.5f * L), 1.0f) * force;
  } else {
    // With no wanted direction the whole velocity counts as sideways, and braking grows by a
    // hundredth of the force per unit of speed: 30 gives 0.3 of the force, and 100 or more gives
    // all of it.
    s = std::min(0.01f * std::max(S, 0.0f), 1.0f) * force;
  }
  CVector3 total = d * a;
  if (brake) {
    total = total - side * s;
    // Drive and brake at full strength are at right angles and would add up to about 1.41 times
    // the force, so the sum is cut back to the force itself.
    const float length = total.length();
    if (length > force && length > 0) total = total * (force / length);
  }
  MdtBodyAddForce(body_, total.x, total.y, total.z);
}

void CPhysicsInst::ScaleVelocity(float factor) {
  if (ragDoll_) {
    ragDoll_->ScaleLinearVelocity(factor);
  } else if (body_) {
    const CVector3 v = ReadVector(MdtBodyGetLinearVelocity, body_) * factor;
    MdtBodySetLinearVelocity(body_, v.x, v.y, v.z);
  }
  // The step is stamped even when there was neither a doll nor a body to scale.
  SetInt(STATE_VELOCITY_SCALE_STEP, StepCount());
  // A vehicle's rider is scaled with it once vehicles carry riders.
}

// ---- activity --------------------------------------------------------------------------------------

void CPhysicsInst::WakeUp() {
  if (!IsOffscreenFreezingAllowed()) return;
  if (ragDoll_) {
    if (ragDoll_->IsAsleep() && ragDoll_->SleepStep() <= ragDoll_->StampStep() + 1) {
      ragDoll_->WakeUp();
    } else if (ragDoll_->IsAtRest() && !ragDoll_->WasJustWoken()) {
      ragDoll_->Sleep(false);
      // Clearing the stamp also makes the own-body part below return at once.
      SetInt(STATE_SLEEP_STEP, -1);
    }
  }
  if (!model_ || !McdModelIsInSpace(model_) || Int(STATE_SLEEP_STEP) < 0) return;
  // Both stamps are read before the sleep stamp is cleared, because the water test at the end
  // compares them.
  const int32_t sleepStep = Int(STATE_SLEEP_STEP);
  const int32_t waterStep = Int(STATE_WATER_STEP);
  SetInt(STATE_SLEEP_STEP, -1);
  if (!body_) return;
  // Pairs waiting to be switched on again are handled on waking and then forgotten, so that none
  // is enabled twice.
  for (McdModel* other : pairsToReenable_) McdSpaceEnablePair(model_, other);
  pairsToReenable_.clear();
  // The body returns to the state it had when Sleep was called; one that was already disabled then
  // is not set moving.
  if (Byte(STATE_ENABLED_AT_SLEEP)) {
    MdtBodyEnable(body_);
  } else {
    MdtBodyDisable(body_);
  }
  // An object that was in water when it fell asleep is still in water when it wakes. With a water
  // step of 99 and a sleep step of 100, the water step moves up to the present one; with a water
  // step of 90 it stays at 90.
  if (sleepStep - waterStep <= 1) SetInt(STATE_WATER_STEP, StepCount());
}

void CPhysicsInst::Sleep() {
  if (ragDoll_ && ragDoll_->IsAtRest()) ragDoll_->Sleep(false);
  // An object already asleep is turned away here. A second pass would record the disabled body as
  // its state before sleep, and WakeUp would then leave it disabled.
  if (!model_ || !McdModelIsInSpace(model_) || Int(STATE_SLEEP_STEP) >= 0 || !body_ || ragDoll_) return;
  SetByte(STATE_ENABLED_AT_SLEEP, MdtBodyIsEnabled(body_) ? 1 : 0);
  SetInt(STATE_SLEEP_STEP, StepCount());
  MdtBodyDisable(body_);
}

// Compares the pointer without following it, so it can be asked about an object that may have been
// deleted. Without an object manager the answer is true.
bool CPhysicsInst::IsAlive(int32_t id, const CBaseObject* object) {
  return !gObjectManager || gObjectManager->FindObjectByID(id) == object;
}

// An instance already listed is removed and added again. One that is new to the list and has a
// body or a doll first tells its owner, whose callback may delete the object or replace its
// physics. False means that this happened and the instance must not be used any more.
bool CPhysicsInst::PutOnAwakeList() {
  CObjectManager* manager = gObjectManager;
  if (!manager) return true;
  if (manager->GetPhysicsInstList().Contains(this)) {
    manager->RemoveFromPhysicsInstList(this);
  } else if (body_ || ragDoll_) {
    // The owner and its id are copied to locals because members cannot be read after the callback
    // if this instance is gone.
    CBaseObject* owner = owner_;
    const int32_t id = owner->id;
    owner->OnPhysicsOffscreenFreezeCallback(false);
    if (!IsAlive(id, owner) || owner->physicsInst != this) return false;
  }
  manager->AddToPhysicsInstList(this);
  return true;
}

// Keeps the object awake for two more seconds. Listing comes last because it may end this
// instance; callers must stop on false.
bool CPhysicsInst::Activate() {
  SetAwakeUntil(SecondsFromNow(2.0));
  WakeUp();
  return PutOnAwakeList();
}

void CPhysicsInst::SetOffscreenFreezing(bool allowed) {
  // Activation runs before the state byte changes, since WakeUp does nothing once offscreen
  // freezing is not allowed.
  if (!allowed && !Activate()) return;
  SetByte(STATE_OFFSCREEN_FREEZING, allowed ? 1 : 0);
  if (!allowed && ragDoll_) {
    ragDoll_->WakeUp();
  } else if (!allowed && model_) {
    McdSpaceUpdateModel(model_);
    if (body_) MdtBodyEnable(body_);
  }
}

bool CPhysicsInst::IsPhysicsActive() const {
  if (ragDoll_) return ragDoll_->IsActive();
  return body_ && MdtBodyIsEnabled(body_);
}

bool CPhysicsInst::SetFrozen(bool frozen) {
  // 1: never inside the kit's step.
  if (gPhysicsDetail && gPhysicsDetail->IsStepping()) {
    // During the kit's step the request is only queued, so true here does not yet mean that the
    // state has changed.
    gPhysicsDetail->QueueFreezeRequest(this, frozen);
    return true;
  }
  // 2
  if (model_) {
    // These pairs are switched on before the disabled pairs are collected below. Otherwise they
    // would be saved as disabled and come back that way on unfreezing.
    for (McdModel* other : pairsToReenable_) McdSpaceEnablePair(model_, other);
    pairsToReenable_.clear();
  }
  // 3
  if (ragDoll_) {
    // With a doll, freezing means its ghost mode; the own body's frozen flag is not touched.
    ragDoll_->SetGhostMode(frozen);
    return true;
  }
  // 4
  if ((Byte(STATE_FROZEN) != 0) == frozen) return true;
  SetByte(STATE_FROZEN, frozen ? 1 : 0);
  if (!body_ && !model_) return false;
  // 5
  if (body_) {
    if (frozen) {
      // Keeps the water state across the freeze, counting from the sleep step if the object is
      // asleep. With a water step of 200 and a freeze at 201 the stamp stays, and unfreezing at
      // 900 moves it to 900. With a water step of 150 the gap is 51, so it becomes -10 and
      // unfreezing leaves it there.
      const int32_t step = Int(STATE_SLEEP_STEP) >= 0 ? Int(STATE_SLEEP_STEP) : StepCount();
      if (step - Int(STATE_WATER_STEP) > 1) SetInt(STATE_WATER_STEP, -10);
      SetByte(STATE_ENABLED_AT_FREEZE, MdtBodyIsEnabled(body_) ? 1 : 0);
      MdtBodyResetForces(body_);
      MdtBodyDisable(body_);
    } else {
      if (Int(STATE_WATER_STEP) >= 0) SetInt(STATE_WATER_STEP, StepCount());
      if (Byte(STATE_ENABLED_AT_FREEZE)) {
        MdtBodyEnable(body_);
      } else {
        MdtBodyDisable(body_);
      }
    }
  }
  // 7: out of the space with its switched-off pairs kept, and back.
  if (model_ && gPhysicsDetail) {
    if (frozen) {
      if (McdModelIsInSpace(model_)) {
        gPhysicsDetail->CollectDisabledPairs(model_, disabledPairs_);
        McdSpaceRemoveModel(model_);
      }
    } else if (!McdModelIsInSpace(model_)) {
      // The model goes back into the space and is updated before its saved pairs are switched off
      // again. A model without a body is also frozen in the space.
      gPhysicsDetail->InsertModel(model_, GetCollisionType());
      McdSpaceUpdateModel(model_);
      if (!body_) McdSpaceFreezeModel(model_);
      gPhysicsDetail->RestoreDisabledPairs(model_, disabledPairs_);
    }
  }
  return true;
}

CRagDoll* CPhysicsInst::ActiveDoll() const {
  return ragDoll_ && !ragDoll_->IsGhostMode() ? ragDoll_ : nullptr;
}

bool CPhysicsInst::IsFrozen() const {
  return ragDoll_ ? ragDoll_->IsGhostMode() : Byte(STATE_FROZEN) != 0;
}

bool CPhysicsInst::CreateDoll(float mass, float angularDamping, float linearDamping, CRagDoll* source) {
  const CPhysicsDetail::CRangeContext context(owner_);
  // 1
  if (ragDoll_ || description_.assetDatabase.empty() || description_.assetName.empty()) return false;
  // 2
  Matrix placement = owner_->locationMatrix;
  // The owner's matrix holds its translation in game units, while the doll is built in physics
  // units.
  for (int c = 0; c < 3; ++c) placement.m[3][c] *= kToPhysics;
  // 3
  if (Int(STATE_SUSPENDED_STEP) < 0) {
    // The stamp marks the own body as set aside, and a body already set aside is not frozen again.
    // ragDoll_ is still null here, so outside the kit's step SetFrozen reaches the own body and
    // not a doll.
    SetInt(STATE_SUSPENDED_STEP, StepCount());
    SetFrozen(true);
  }
  // 4
  auto doll = std::make_unique<CRagDoll>();
  // The doll can be reached through this pointer only while it is being built. If the build fails
  // the unique pointer deletes it; on success ragDoll_ takes ownership and EndDoll deletes it.
  ragDollInConstruction_ = doll.get();
  const bool built = doll->Build(owner_, placement, mass, angularDamping, linearDamping, source);
  ragDollInConstruction_ = nullptr;
  if (!built) return false;
  // 5
  if ((owner_->typeBits & TYPE_BASE_CHARACTER) && gPhysicsDetail) gPhysicsDetail->RecordDollCreation();
  ragDoll_ = doll.release();
  if (gObjectManager) gObjectManager->AddObjectToAnimatedList(owner_);
  // 6
  if (ragDoll_->GetRootModel()) inverseBodyPlacement_ = Matrix::Identity();
  const std::vector<McdModel*> models = ragDoll_->Models();
  if (gPhysicsDetail) {
    // 7
    if (description_.noStaticCollision)
      for (McdModel* model : models)
        gPhysicsDetail->DisablePairsWithUserKind(model, MODEL_USER_STATIC_ELEMENT);
    // 8: characters' capsules never meet the doll's elements.
    for (CPhysicsInst* character : gPhysicsDetail->GetCharacterBodies()) {
      McdModel* capsule = character->GetModel();
      if (!capsule || character == this) continue;
      for (int32_t i = ragDoll_->GetRootModel() ? 0 : 1; i < ragDoll_->GetElementCount(); ++i)
        if (McdModel* element = ragDoll_->GetElement(i)->model) McdSpaceDisablePair(capsule, element);
    }
  }
  // 9
  ragDoll_->WakeUp();
  ragDoll_->TouchActivity();
  return true;
}

bool CPhysicsInst::EndDoll(bool rebuild) {
  // 1
  if (!ragDoll_) return false;
  delete ragDoll_;
  // The pointer must be null before SetFrozen below, which would otherwise pass the request to the
  // doll instead of the own body.
  ragDoll_ = nullptr;
  // Without a rebuild the own body stays as it is: if it was set aside, it remains frozen with its
  // stamp kept.
  if (!rebuild) return true;
  // 2-3
  if (Int(STATE_SUSPENDED_STEP) >= 0) {
    SetInt(STATE_SUSPENDED_STEP, -1);
    SetFrozen(false);
  } else {
    // When no own body was set aside, fresh physics is created from the description's collision
    // type, unless that type maps to no mode.
    const int32_t mode = ModeOfCollisionType(description_.collisionType);
    if (mode != MODE_NONE) Create(mode, true, false);
  }
  return true;
}

void CPhysicsInst::RefreshDollPoses() {
  if (ragDoll_) ragDoll_->UpdateAllPoses();
}

int32_t CPhysicsInst::ContactValue(const MdtBody* body, int32_t which) const {
  if (body && ragDoll_) return ragDoll_->GetContactValue(body, which);
  // Contact values are integers four bytes apart, so which = 2 reads at STATE_CONTACT_FLAGS + 8.
  // Without a body or a doll the instance's own values are used.
  return Int(STATE_CONTACT_FLAGS + 4 * which);
}

void CPhysicsInst::SetContactValue(const MdtBody* body, int32_t which, int32_t value) {
  if (body && ragDoll_) {
    ragDoll_->SetContactValue(body, which, value);
  } else {
    SetInt(STATE_CONTACT_FLAGS + 4 * which, value);
  }
}

// Clears the contact marks for the new step, then runs the motors and the owner's callback. Any of
// these may delete the object or replace its physics, so the check is repeated after each, using
// local copies. On false the caller must not touch this instance.
bool CPhysicsInst::StepUpdate() {
  SetByte(STATE_GROUNDED, 0);
  SetByte(STATE_TOUCHING, 0);
  CBaseObject* owner = owner_;
  const int32_t id = owner->id;
  owner->PhysicsSetupMotors();
  if (!IsAlive(id, owner) || owner->physicsInst != this) return false;
  if (ragDoll_) {
    ragDoll_->UpdateMotors();
    if (!IsAlive(id, owner) || owner->physicsInst != this) return false;
  }
  owner->CallPhysicsUpdateCallback();
  return IsAlive(id, owner) && owner->physicsInst == this;
}

void CPhysicsInst::QueueLocationUpdate() {
  // A stamp equal to the present step means that the instance is already queued, so it is added at
  // most once per step.
  if (Int(STATE_LOCATION_STEP) == StepCount() || !gPhysicsDetail) return;
  SetInt(STATE_LOCATION_STEP, StepCount());
  gPhysicsDetail->AddMovedInstance(this);
}

void CPhysicsInst::ApplyLocationUpdate() {
  // Only an update queued in this same step is applied, and clearing the stamp makes a second call
  // do nothing.
  if (Int(STATE_LOCATION_STEP) != StepCount()) return;
  SetInt(STATE_LOCATION_STEP, -1);
  if (ragDoll_) {
    CBoundingBox box;
    ragDoll_->GetBoundingBox(box);
    if (CRagDollOwnerHooks* hooks = GetRagDollOwnerHooks()) hooks->SetAnimatedBox(owner_, box);
  }
  owner_->UpdateLocation(false, true);
}

bool CPhysicsInst::IsInWater() const {
  if (ragDoll_) return ragDoll_->WasJustWoken();
  // For a sleeping object time stands still at its sleep step: with a water step of 40 and a sleep
  // step of 41 the answer stays true, even at step 500.
  const int32_t now = Int(STATE_SLEEP_STEP) >= 0 ? Int(STATE_SLEEP_STEP) : StepCount();
  return now - Int(STATE_WATER_STEP) < 2;
}

// ---- bodies by name --------------------------------------------------------------------------------

MdtBody* CPhysicsInst::FindBody(const char* name) const {
  if (!name) return nullptr;
  // The name "Body" means the own body even when a doll exists, and gives null if there is none.
  // Other names are looked up in the doll.
  if (std::strcmp(name, "Body") == 0) return body_;
  return ragDoll_ ? ragDoll_->GetBodyByName(name) : nullptr;
}

const char* CPhysicsInst::GetBodyName(const MdtBody* body) const {
  // The reverse of FindBody: the own body is checked before the doll, and a null body never
  // matches an own body that is null.
  if (body && body == body_) return "Body";
  return ragDoll_ ? ragDoll_->GetBodyName(body) : nullptr;
}
