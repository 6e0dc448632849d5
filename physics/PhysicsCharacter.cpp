// The character capsule (mode 7) and its movement: walking with ground following, holding still, jumps,
// falls, direct velocities, timed and kinematic moves, the two capsule sizes and the world's replay.

#include <algorithm>
#include <cmath>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/time/GlobalTimer.h"
#include "physics/CharacterBodyOwner.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsUnits.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/TerrainManager.h"

namespace {

using namespace physics_units;

// The capsule's placement: upright (the kit's capsules lie along z), its centre a quarter of the height
// above the owner's origin.
Matrix CapsulePlacement(float height) {
  return Matrix(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0.25f * height * kToPhysics, 0, 1);
}

bool Passed(int64_t ticks) {
  return ticks <= Now().Ticks();
}

bool NearZero(const CVector3& v) {
  return std::fabs(v.x) < 1e-6f && std::fabs(v.y) < 1e-6f && std::fabs(v.z) < 1e-6f;
}

// What a walk that ends keeps of the velocity the body got besides the walk: not the part that took the
// walk's own drive away (an obstacle's answer to being walked into, the ground's friction), which would
// carry the body back from what it pushed. That part lies against the drive and is at most all of it.
CVector3 WithoutStoppedDrive(const CVector3& external, const CVector3& drive) {
  const CVector3 flat(drive.x, 0, drive.z);
  const float squared = flat.dot(flat);
  if (!(squared > 0.0f)) return external;
  const float taken = std::clamp(-external.dot(flat) / squared, 0.0f, 1.0f);
  return external + flat * taken;
}

// Counts the movement's time in the physics counter.
class CMovementCounter {
 public:
  CMovementCounter() { GameFrame().BeginCounter(CGameFrame::COUNTER_KARMA); }
  ~CMovementCounter() { GameFrame().EndCounter(CGameFrame::COUNTER_KARMA); }
};

}  // namespace

// ---- the capsule -----------------------------------------------------------------------------------

bool CPhysicsInst::MakeCapsule() {
  CCharacterBodyOwner* character = description_.character;
  if (!character) return false;
  const float h = character->GetNormalHeight();
  const float w = character->GetNormalWidth();
  if (!std::isfinite(h) || !std::isfinite(w)) {
    if (gConsole) gConsole->print(1, "Character %s: its body size is not finite; no physics", owner_->Name);
    return false;
  }
  character->SetBodySize(h, w);
  // A width above the height would make the cylinder's length negative.
  ownGeometry_ = McdCapsuleCreate(0.25f * w * kToPhysics, std::max(0.0f, 0.5f * (h - w) * kToPhysics));
  bodyPlacement_ = CapsulePlacement(h);
  return ownGeometry_ != nullptr;
}

void CPhysicsInst::MakeSensor() {
  CCharacterBodyOwner* character = description_.character;
  const float h = character->GetNormalHeight();
  const float w = character->GetNormalWidth();
  sensorGeometry_ = McdCapsuleCreate(w * kToPhysics, std::max(0.0f, 2.0f * (h - w) * kToPhysics));
  sensorModel_ = McdModelCreate(sensorGeometry_);
  // The sensor follows the body through the matrix the body's model writes.
  McdModelSetTransformPtr(sensorModel_, transform_);
  McdModelSetUserData(sensorModel_, &sensorUserData_);
  gPhysicsDetail->InsertModel(sensorModel_, 13);
  McdSpaceUpdateModel(sensorModel_);
}

bool CPhysicsInst::IsPlayerBody() const {
  return description_.character ? description_.character->IsPlayerBody() : description_.isPlayer;
}

// ---- helpers ---------------------------------------------------------------------------------------

bool CPhysicsInst::CanMoveBody() {
  if (!body_ || Int(STATE_SUSPENDED_STEP) >= 0) return false;
  if (!MdtBodyIsEnabled(body_)) MdtBodyEnable(body_);
  return true;
}

CVector3 CPhysicsInst::BodyPosition() const {
  float p[3];
  MdtBodyGetPosition(body_, p);
  return CVector3(p[0], p[1], p[2]);
}

void CPhysicsInst::SetBodyPosition(const CVector3& at) {
  MdtBodySetPosition(body_, at.x, at.y, at.z);
}

// The body placed at the point at rest.
void CPhysicsInst::HoldBody(const CVector3& at) {
  SetBodyPosition(at);
  MdtBodySetLinearVelocity(body_, 0, 0, 0);
  MdtBodyResetForces(body_);
}

CVector3 CPhysicsInst::OwnerPosition() const {
  const Matrix& m = owner_->locationMatrix;
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

float CPhysicsInst::PlaneRayParameter(const CVector3& point, const CVector3& normal, const CVector3& origin,
                                      const CVector3& direction) {
  return (normal.dot(point) - normal.dot(origin)) / normal.dot(direction);
}

void CPhysicsInst::SetPendingVelocity(const CVector3& velocity) {
  pendingVelocity_ = velocity;
  pendingVelocitySet_ = true;
}

void CPhysicsInst::ApplyPendingVelocity() {
  if (!pendingVelocitySet_) return;
  pendingVelocitySet_ = false;
  if (body_ && !ragDoll_)
    MdtBodySetLinearVelocity(body_, pendingVelocity_.x, pendingVelocity_.y, pendingVelocity_.z);
}

// ---- falling through the ground ----------------------------------------------------------------------

namespace {

// The point of the terrain's tiles nearest to (x, z), the given distance inside the tile's square; false
// without a tile.
bool NearestTerrainPoint(const CTerrainManager& terrain, float x, float z, float inset, float* outX,
                         float* outZ) {
  constexpr float kSlot = CTerrainManager::kSlotSize;
  float best = 0.0f;
  bool found = false;
  for (int tx = 0; tx < CTerrainManager::kGridSize; ++tx)
    for (int tz = 0; tz < CTerrainManager::kGridSize; ++tz) {
      if (!terrain.GetTile(tx, tz)) continue;
      const float px = std::clamp(x, tx * kSlot + inset, (tx + 1) * kSlot - inset);
      const float pz = std::clamp(z, tz * kSlot + inset, (tz + 1) * kSlot - inset);
      const float d = (px - x) * (px - x) + (pz - z) * (pz - z);
      if (!found || d < best) {
        best = d;
        *outX = px;
        *outZ = pz;
        found = true;
      }
    }
  return found;
}

}  // namespace

bool CPhysicsInst::RecoverFromBelowGround(float seconds) {
  // A jump or a short drop under the terrain (in a tunnel a level builds below it) lasts less than this.
  constexpr float kFallenSeconds = 1.0f;
  // How far inside the terrain's edge a body found off it is put.
  constexpr float kEdgeInset = 5.0f;
  CCharacterBodyOwner* character = description_.character;
  const bool candidate = body_ && character && !ragDoll_ && !IsFrozen() && model_ &&
                         McdModelIsInSpace(model_) && !IsGrounded() && gObjectManager;
  const CVector3 centre = candidate ? BodyPosition() * kToGame : CVector3(0, 0, 0);
  const CTerrainManager* terrain = candidate ? &gObjectManager->GetTerrain() : nullptr;
  // Off the terrain, the ground is that of the nearest point on it.
  CVector3 back = centre;
  float ground = terrain ? terrain->GetHeightAt(centre.x, centre.z) : CTerrainManager::kNoHeight;
  if (terrain && ground == CTerrainManager::kNoHeight && std::isfinite(centre.x) && std::isfinite(centre.z) &&
      NearestTerrainPoint(*terrain, centre.x, centre.z, kEdgeInset, &back.x, &back.z))
    ground = terrain->GetHeightAt(back.x, back.z);
  // Wholly under the surface: the capsule's centre more than the body's height below it.
  if (ground == CTerrainManager::kNoHeight || !std::isfinite(centre.y) ||
      !(centre.y < ground - character->GetBodyHeight())) {
    belowGroundSeconds_ = 0.0f;
    return false;
  }
  belowGroundSeconds_ += seconds;
  if (belowGroundSeconds_ < kFallenSeconds) return false;
  belowGroundSeconds_ = 0.0f;
  if (gConsole)
    gConsole->print(2, "Warning: %s fell through the ground at %.0f %.0f %.0f; put back on it.", owner_->Name,
                    centre.x, centre.y, centre.z);
  owner_->Teleport3(CVector3(back.x, ground, back.z), owner_->GetLocalRotation(), 1);
  SetGrounded(false);
  return true;
}

// ---- walking ---------------------------------------------------------------------------------------

void CPhysicsInst::MoveCharacter(const CVector3& d, float speed) {
  if (!CanMoveBody()) return;
  CMovementCounter counter;
  const float v = speed * kToPhysics;
  SetInt(STATE_MOVEMENT_KIND, MOVEMENT_WALK);
  // 1: the first move arms the landing grace and takes the reference height.
  if (Long(STATE_GRACE_TIME) == 0 && !Byte(STATE_GRACE_ARMED)) {
    SetLong(STATE_GRACE_TIME, SecondsFromNow(2.0).Ticks());
    SetByte(STATE_GRACE_ARMED, 1);
    SetVector3(STATE_REFERENCE_POSITION, OwnerPosition());
  }
  // 2
  if (!IsPlayerBody()) return;
  SetVector3(STATE_LAST_BODY_POSITION, BodyPosition() * kToGame);
  const CVector3 offset = Vector3(STATE_MOVE_OFFSET);
  const float jumpState = Float(STATE_JUMP_STATE);
  if (IsGrounded() && jumpState == 1.0f) {
    // 3: on the ground.
    SetLong(STATE_STEP_UP_TIME, 0);
    const float target = d.length() * v;
    const int64_t grace = Long(STATE_GRACE_TIME);
    if (Byte(STATE_IDLE) && target == 0.0f && grace != 0 && Passed(grace)) {
      HoldBody(Vector3(STATE_BODY_TARGET));
      SetInt(STATE_MOVEMENT_KIND, MOVEMENT_KINEMATIC);
    } else {
      const CVector3 n = GetGroundNormal();
      const float climb = n.y < 0.0f ? n.dot(d) : 0.0f;
      const CVector3 u = GetPhysicsVelocity();
      const CVector3 last = Vector3(STATE_LAST_WALK_VELOCITY);
      CVector3 external(u.x - last.x, 0, u.z - last.z);
      if (target == 0.0f)
        external = WithoutStoppedDrive(
            external, Vector3(STATE_LAST_DIRECTION) * (Float(STATE_LAST_SPEED) * kToPhysics));
      const CVector3 velocity(external.x + v * d.x + offset.x, v * climb, external.z + v * d.z + offset.z);
      MdtBodyResetForces(body_);
      MdtBodySetLinearVelocity(body_, velocity.x, velocity.y, velocity.z);
      SetVector3(STATE_LAST_WALK_VELOCITY, velocity);
      SetVector3(STATE_LAST_DIRECTION, d);
      SetFloat(STATE_LAST_SPEED, speed);
      SetVector3(STATE_JUMP_VELOCITY, CVector3(0, 0, 0));
      // The ladder check against the character's free-space element joins with the free-space map.
      const float h = description_.character ? description_.character->GetBodyHeight() : 0.0f;
      SetVector3(STATE_BODY_TARGET, OwnerPosition() * kToPhysics + CVector3(0, 0.25f * h * kToPhysics, 0));
      if (target == 0.0f) {
        SetByte(STATE_IDLE, 1);
        if (Long(STATE_GRACE_TIME) == 0) {
          SetLong(STATE_GRACE_TIME, SecondsFromNow(0.25).Ticks());
          SetByte(STATE_GRACE_ARMED, 1);
        }
      } else {
        SetByte(STATE_IDLE, 0);
        SetLong(STATE_GRACE_TIME, 0);
      }
    }
    // 6
    SetVector3(STATE_REFERENCE_POSITION, Vector3(STATE_BODY_TARGET) * kToGame);
    return;
  }
  SetByte(STATE_IDLE, 0);
  if (jumpState == 0.0f) {
    // 4: a jump's launch, driven for at most 0.2 seconds.
    float e = static_cast<float>(CGameTime(Long(STATE_JUMP_START_TIME)).TimeDifference(Now()));
    if (e < -0.2f) {
      e = -0.2f;
      SetFloat(STATE_JUMP_STATE, 1.0f);
    }
    CVector3 n = Vector3(STATE_LAUNCH_VERTICAL);
    if (!NearZero(n)) n.normalize();
    const CVector3 jump = n * (Float(STATE_JUMP_GRAVITY) * e) + Vector3(STATE_LAUNCH_VERTICAL) +
                          Vector3(STATE_LAUNCH_HORIZONTAL);
    SetVector3(STATE_JUMP_VELOCITY, jump);
    const CVector3 velocity = jump + offset;
    MdtBodySetLinearVelocity(body_, velocity.x, velocity.y, velocity.z);
    SetVector3(STATE_LAST_DIRECTION, d);
    SetFloat(STATE_LAST_SPEED, speed);
    return;
  }
  // 5: falling.
  if (Long(STATE_STEP_UP_TIME) == 0) SetLong(STATE_STEP_UP_TIME, SecondsFromNow(0.1).Ticks());
  if (!Passed(Long(STATE_GRACE_TIME))) return;
  const int64_t stepUp = Long(STATE_STEP_UP_TIME);
  const float push = Passed(stepUp) ? 0.0f : -0.4f;
  const CVector3 u = GetPhysicsVelocity();
  const CVector3 previous = Vector3(STATE_PREVIOUS_MOVE_OFFSET);
  const CVector3 velocity(u.x - previous.x + offset.x, u.y + push, u.z - previous.z + offset.z);
  MdtBodySetLinearVelocity(body_, velocity.x, velocity.y, velocity.z);
  SetVector3(STATE_PREVIOUS_MOVE_OFFSET, offset);
  const double hanging = Now().TimeDifference(CGameTime(stepUp));
  if (hanging > 2.0 && std::fabs(u.y) < 0.1f) {
    // Caught on something without falling: nudged up, it walks on slowly.
    SetGrounded(true);
    MdtBodySetLinearVelocity(body_, velocity.x, u.y - previous.y + offset.y + 1.0f, velocity.z);
    MoveCharacter(d, 2.0f * v);
    SetGrounded(false);
    SetLong(STATE_STEP_UP_TIME, stepUp);
  }
}

void CPhysicsInst::DirectMove(const CVector3& velocity) {
  if (!CanMoveBody()) return;
  // 1
  if (!Activate()) return;  // the wake's script deleted the owner
  if (!model_ || !McdModelIsInSpace(model_)) return;
  SetInt(STATE_MOVEMENT_KIND, MOVEMENT_DIRECT);
  SetVector3(STATE_LAST_DIRECTION, velocity);
  // 2
  if (!IsPlayerBody()) {
    const CVector3 v = velocity * kToPhysics;
    const float f = v.length();
    const bool grounded = IsGrounded();
    if (!grounded) SetByte(STATE_IDLE, 0);
    if (grounded && Byte(STATE_IDLE) && f == 0.0f) {
      HoldBody(Vector3(STATE_BODY_TARGET));
    } else {
      const CVector3 u = GetPhysicsVelocity();
      const CVector3 last = Vector3(STATE_LAST_WALK_VELOCITY);
      CVector3 flat(v.x, 0, v.z);
      if (!NearZero(flat)) flat.normalize();
      const CVector3 n = GetGroundNormal();
      const float climb = n.y < 0.0f ? flat.dot(n) : 0.0f;
      // In the air the character keeps falling.
      const float vertical = grounded ? climb * f : u.y;
      const CVector3 set(u.x - last.x + v.x, vertical, u.z - last.z + v.z);
      MdtBodyResetForces(body_);
      MdtBodySetLinearVelocity(body_, set.x, set.y, set.z);
      SetByte(STATE_IDLE, f == 0.0f ? 1 : 0);
      const float h = description_.character ? description_.character->GetNormalHeight() : 0.0f;
      SetVector3(STATE_BODY_TARGET, OwnerPosition() * kToPhysics + CVector3(0, 0.25f * h * kToPhysics, 0));
      SetVector3(STATE_LAST_WALK_VELOCITY, set);
    }
  }
  // 3
  SetGrounded(false);
}

// ---- jumps -----------------------------------------------------------------------------------------

void CPhysicsInst::SetJumpParameters(float launchSpeed, float gravity, float launchAngle) {
  SetFloat(STATE_LAUNCH_SPEED, launchSpeed);
  SetFloat(STATE_JUMP_GRAVITY, gravity);
  SetFloat(STATE_LAUNCH_ANGLE, 90.0f - launchAngle);
}

void CPhysicsInst::Jump(const CVector3& direction) {
  if (!CanMoveBody()) return;
  CVector3 k(direction.x, 0, direction.z);
  if (std::fabs(k.x) < 1e-6f && std::fabs(k.z) < 1e-6f) {
    k = CVector3(0, 0, 0);
  } else {
    k.normalize();
  }
  CVector3 axis(-k.z, 0, k.x);
  if (NearZero(axis)) axis = CVector3(0, 1, 0);
  SetVector3(STATE_JUMP_AXIS, axis);
  // The launch speed turned from straight up toward k by the stored angle (90 minus the elevation);
  // about the vertical axis of a jump in place it stays straight up.
  const float turn = Float(STATE_LAUNCH_ANGLE) * 3.14159265f / 180.0f;
  const float speed = Float(STATE_LAUNCH_SPEED);
  const CVector3 upright = NearZero(k)
                               ? CVector3(0, speed, 0)
                               : CVector3(k.x * std::sin(turn), std::cos(turn), k.z * std::sin(turn)) * speed;
  SetVector3(STATE_JUMP_VELOCITY, upright);
  SetVector3(STATE_LAUNCH_VERTICAL, CVector3(0, upright.y, 0));
  SetVector3(STATE_LAUNCH_HORIZONTAL, CVector3(upright.x, 0, upright.z));
  SetLong(STATE_JUMP_START_TIME, Now().Ticks());
  SetGrounded(false);
  SetFloat(STATE_JUMP_STATE, 0.0f);
}

// ---- timed and kinematic moves ---------------------------------------------------------------------

void CPhysicsInst::MoveToPosition(float x, float y, float z, CGameTime start, float duration) {
  if (!CanMoveBody()) return;
  CMovementCounter counter;
  SetByte(STATE_IDLE, 0);
  if (!IsPlayerBody()) return;
  SetVector3(STATE_LAST_DIRECTION, CVector3(0, 0, 0));
  SetFloat(STATE_LAST_SPEED, 0);
  const CVector3 from = BodyPosition();
  const CVector3 to = CVector3(x, y, z) * kToPhysics;
  SetVector3(STATE_MOVE_START, from);
  SetVector3(STATE_MOVE_TARGET, to);
  SetVector3(STATE_MOVE_DELTA, CVector3(0, to.y - from.y, 0));
  SetLong(STATE_MOVE_START_TIME, start.Ticks());
  SetLong(STATE_MOVE_END_TIME, start.Ticks() + static_cast<int64_t>(duration * gCounterFrequencyD));
}

void CPhysicsInst::UpdateMoveToPosition() {
  if (!CanMoveBody()) return;
  CMovementCounter counter;
  SetInt(STATE_MOVEMENT_KIND, MOVEMENT_KINEMATIC);
  SetByte(STATE_IDLE, 0);
  if (!IsPlayerBody()) return;
  SetVector3(STATE_LAST_DIRECTION, CVector3(0, 0, 0));
  SetFloat(STATE_LAST_SPEED, 0);
  const int64_t now = Now().Ticks();
  const int64_t start = Long(STATE_MOVE_START_TIME), end = Long(STATE_MOVE_END_TIME);
  const CVector3 from = Vector3(STATE_MOVE_START), to = Vector3(STATE_MOVE_TARGET);
  if (now < start) {
    SetVector3(STATE_BODY_TARGET, from);
    SetBodyPosition(from);
    return;
  }
  CVector3 at = to;
  if (now < end) {
    const double total = static_cast<double>(end - start) / gCounterFrequencyD;
    const double f = std::trunc(static_cast<double>(now - start) / total) / gCounterFrequencyD;
    at = from + (to - from) * static_cast<float>(f);
  }
  SetVector3(STATE_BODY_TARGET, at);
  HoldBody(at);
}

void CPhysicsInst::MoveKinematic(const CVector3& direction, float speed) {
  MoveKinematicBy(direction * (speed * kToPhysics), true);
}

void CPhysicsInst::MoveKinematicBy(const CVector3& displacement, bool perSecond) {
  if (!CanMoveBody()) return;
  CMovementCounter counter;
  SetInt(STATE_MOVEMENT_KIND, MOVEMENT_KINEMATIC);
  if (!IsPlayerBody()) return;
  SetVector3(STATE_LAST_DIRECTION, CVector3(0, 0, 0));
  SetFloat(STATE_LAST_SPEED, 0);
  SetGrounded(false);
  const float seconds = perSecond ? GameFrame().CurrentFrameElapsedTime : 1.0f;
  const CVector3 target = Vector3(STATE_BODY_TARGET) + displacement * seconds;
  SetVector3(STATE_BODY_TARGET, target);
  HoldBody(target);
  SetVector3(STATE_REFERENCE_POSITION, OwnerPosition());
}

// ---- sizes and the replay --------------------------------------------------------------------------

void CPhysicsInst::SetCharacterBodySize(int32_t kind) {
  CCharacterBodyOwner* character = description_.character;
  if (!character || kind == bodySizeKind_ || IsFrozen() || !CanMoveBody() || !model_) return;
  const float h = kind == 1 ? character->GetAlternativeHeight() : character->GetNormalHeight();
  const float w = kind == 1 ? character->GetAlternativeWidth() : character->GetNormalWidth();
  if (!std::isfinite(h) || !std::isfinite(w)) {
    if (gConsole) gConsole->print(1, "Character %s: its body size is not finite; kept", owner_->Name);
    return;
  }
  SetByte(STATE_IDLE, 0);
  bodySizeKind_ = kind;
  const float dh = character->GetBodyHeight() - h;
  character->SetBodySize(h, w);
  McdGeometry* capsule =
      McdCapsuleCreate(0.25f * w * kToPhysics, std::max(0.0f, 0.5f * (h - w) * kToPhysics));
  if (!capsule) return;
  McdModelSetGeometry(model_, capsule);
  if (ownGeometry_) McdGeometryDestroy(ownGeometry_);
  ownGeometry_ = capsule;
  // The feet stay where they were: the centre moves by a quarter of the height's change, and the owner
  // stands under the new centre.
  const CVector3 centre = BodyPosition() - CVector3(0, 0.25f * dh * kToPhysics, 0);
  SetBodyPosition(centre);
  bodyPlacement_ = CapsulePlacement(h);
  inverseBodyPlacement_ = bodyPlacement_.Adjoint() * static_cast<float>(1.0 / bodyPlacement_.Det());
  owner_->SetPosition((centre - CVector3(0, 0.25f * h * kToPhysics, 0)) * kToGame);
  McdModelUpdate(model_);
  if (McdModelIsInSpace(model_)) McdSpaceUpdateModel(model_);
}

void CPhysicsInst::UpdateMovement(bool skipWalking) {
  if (ragDoll_ || !body_) return;
  switch (Int(STATE_MOVEMENT_KIND)) {
    case MOVEMENT_WALK:
      if (!skipWalking) MoveCharacter(Vector3(STATE_LAST_DIRECTION), Float(STATE_LAST_SPEED));
      break;
    case MOVEMENT_KINEMATIC:
      if (CanMoveBody()) SetBodyPosition(Vector3(STATE_BODY_TARGET));
      break;
    case MOVEMENT_DIRECT:
      DirectMove(Vector3(STATE_LAST_DIRECTION));
      break;
    default:
      break;
  }
}
