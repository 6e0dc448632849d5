// The wall walk mode and the wall geometry it shares with the entry and the tunnels.

#include "character/MovementModesWall.h"

#include <cmath>
#include <memory>

#include "character/CharacterAction.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ChunkTransfer.h"
#include "character/GameControl.h"
#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"
#include "physics/PhysicsInst.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FSMElementGroup.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

using character_chunks::CBlockCursor;
constexpr float kRadToDeg = 57.29577951308232f;
constexpr float kToPhysics = 0.1f;

// Takes the translation row of the render matrix, so the wall tests measure from where the body is
// drawn.
CVector3 OwnerPosition(const CBaseCharacterObject& owner) {
  return CVector3(owner.renderMatrix.m[3][0], owner.renderMatrix.m[3][1], owner.renderMatrix.m[3][2]);
}

// std::fmod keeps the sign of its input, so negative angles need the extra turn: 725 gives 5, and
// -30 gives 330.
float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0.0f) a += 360.0f;
  return a;
}

// A zero time means "not set", so an unset timer is never running. Passed is the exact opposite
// and is true for an unset timer.
bool Running(CGameTime end, CGameTime now) {
  return end != CGameTime::ZERO && now < end;
}

bool Passed(CGameTime end, CGameTime now) {
  return end == CGameTime::ZERO || now >= end;
}

// With a length of 0 the end equals now, so Passed is true at once and Running is false.
CGameTime After(CGameTime now, float seconds) {
  return now + CGameTime::FromSeconds(seconds);
}

// Standing, crouching, and the cover variants (standing, crouching; 0 for none) of each role.
struct CWallIds {
  // A coverStanding of 0 is also the mark by which Id and Is know that a role has no cover pair.
  int32_t standing, crouching, coverStanding, coverCrouching;
};
// Indexed by ERole, so the rows must stay in the order of that enum. The id ranges in
// IsNonCoverShootOrThrow and IsCoverAnimation, and the two ids in GetReloadAnimation, repeat
// numbers from this table and must change with it.
constexpr CWallIds kIds[CMovementModeWallWalk::ROLE_COUNT] = {
    {100, 119, 0, 0},     {101, 120, 0, 0},     {102, 121, 0, 0},     {103, 122, 0, 0},
    {104, 123, 0, 0},     {105, 124, 0, 0},     {106, 125, 0, 0},     {107, 126, 0, 0},
    {108, 127, 0, 0},     {109, 111, 0, 0},     {110, 112, 0, 0},     {113, 128, 142, 143},
    {114, 129, 144, 145}, {115, 130, 140, 141}, {116, 131, 136, 137}, {117, 132, 138, 139},
    {118, 133, 134, 135}, {146, 147, 0, 0},     {196, 202, 0, 0},     {197, 203, 0, 0},
    {198, 204, 0, 0},     {199, 205, 0, 0},     {200, 206, 0, 0},     {201, 207, 0, 0}};

CFreeSpaceMap* Map() {
  return GetFreeSpaceMap();
}

}  // namespace

// ---- geometry ------------------------------------------------------------------------------------------

CVector3 RotationAnglesDegrees(const Matrix& m) {
  // Dividing each row by its length takes the scale out, since the arc functions below need a pure
  // rotation. A row of length zero becomes zeros instead of dividing by zero.
  float r[3][3];
  for (int i = 0; i < 3; ++i) {
    const float len = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
    for (int j = 0; j < 3; ++j) r[i][j] = len > 0.0f ? m.m[i][j] / len : 0.0f;
  }
  const float det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                    r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                    r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  // A negative determinant means the transform mirrors. Turning the third row round leaves a
  // proper rotation that three angles can express.
  if (det < 0.0f)
    for (float& v : r[2]) v = -v;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  const float s = -r[0][2];
  // At the poles the terms used for X and Z in the other branch are both close to zero and give no
  // usable angle. Z is therefore fixed at 0 and the whole remaining turn goes into X.
  if (s >= 0.999999f || s <= -0.999999f) {
    y = s > 0.0f ? 90.0f : 270.0f;
    x = std::atan2(r[1][0], r[1][1]) * kRadToDeg;
    z = 0.0f;
  } else {
    y = std::asin(s) * kRadToDeg;
    x = std::atan2(r[1][2], r[2][2]) * kRadToDeg;
    z = std::atan2(r[0][1], r[0][0]) * kRadToDeg;
  }
  // The triples (x, y, z) and (x+180, 180-y, z+180) describe the same rotation. asin only yields
  // -90..90, so a plain yaw of 150 first comes out as (180, 30, 180); the fold turns it into (0,
  // 150, 0), which callers can use as a yaw.
  if (std::lround(Wrap360(z)) == 180) {
    x += 180.0f;
    y = 180.0f - y;
    z += 180.0f;
  }
  return CVector3(Wrap360(x), Wrap360(y), Wrap360(z));
}

// Builds the transposed cofactors over the matrix seen as 16 consecutive floats, then divides by
// the determinant, which is expanded along the first row from cofactors already computed.
Matrix InverseByCofactors(const Matrix& m) {
  const float* a = &m.m[0][0];
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // For a singular matrix this returns the undivided cofactors, which are finite but no real
  // inverse.
  if (std::fabs(det) < 1e-12f) det = 1.0f;
  Matrix out;
  float* o = &out.m[0][0];
  for (int i = 0; i < 16; ++i) o[i] = inv[i] / det;
  return out;
}

// Box and transform must come from the same source, because min and max are in the local space of
// that transform: Move takes the body's position through the inverse and compares it with the box
// corners. The group already holds its inverse; a lone element has it computed on each call.
CWallFrame WallFrameOf(const CFSMElement& element) {
  CWallFrame frame;
  if (const CFSMElementGroup* group = element.Group) {
    frame.min = CVector3(group->BoxMin.x, group->BoxMin.y, group->BoxMin.z);
    frame.max = CVector3(group->BoxMax.x, group->BoxMax.y, group->BoxMax.z);
    frame.transform = group->GroupMatrix;
    frame.inverse = group->GroupMatrixInverse;
  } else {
    frame.min = element.LocalMin;
    frame.max = element.LocalMax;
    frame.transform = element.GameMatrix;
    frame.inverse = InverseByCofactors(element.GameMatrix);
  }
  return frame;
}

// ---- the mode ------------------------------------------------------------------------------------------

CMovementModeWallWalk::CMovementModeWallWalk(CBaseCharacterObject* owner)
    : CMovementMode(owner, MM_WALL_WALK) {
  LockOnEntry = 1;
  RequestCamera = 1;
  CanLeave = 1;
}

// The cover pair is used only when Cover is set and the role has one; otherwise the posture alone
// decides. RIGHT_SHOOT while crouching gives 141 under cover and 130 without it, whereas IDLE
// crouching is 127 either way.
int32_t CMovementModeWallWalk::Id(ERole role) const {
  const CWallIds& ids = kIds[role];
  const bool crouching = Posture == POSTURE_CROUCHING;
  if (Cover && ids.coverStanding) return crouching ? ids.coverCrouching : ids.coverStanding;
  return crouching ? ids.crouching : ids.standing;
}

// Matches either posture, so a role is still recognised after TogglePosture has changed Posture
// but before the new animation has started. The test on coverStanding keeps animation 0 from
// matching the roles whose cover ids are 0.
bool CMovementModeWallWalk::Is(int32_t animation, ERole role) {
  const CWallIds& ids = kIds[role];
  return animation == ids.standing || animation == ids.crouching ||
         (ids.coverStanding && (animation == ids.coverStanding || animation == ids.coverCrouching));
}

// The speed is signed: left input (3, 5, 7) runs against WallDirection and right input (4, 6, 8)
// along it. Any other direction gives 0, which Move treats as standing still.
float CMovementModeWallWalk::GetSpeed() {
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  if (!t) return 0.0f;
  switch (Direction) {
    case 3:
    case 5:
    case 7:
      return -t->Walk_LR_speed;
    case 4:
    case 6:
    case 8:
      return t->Walk_LR_speed;
    default:
      return 0.0f;
  }
}

// Clears timers, push and lean state but keeps Posture, WallDirection, WallNormal, the angles and
// the end distances. WallElement is dropped, so it has to be set after a Reset, not before.
void CMovementModeWallWalk::Reset() {
  Push = CVector3(0.0f, 0.0f, 0.0f);
  Phase = 0;
  CanLeave = 1;
  Entering = 1;
  LastStepTime = AnimationLock = AimOutEnd = LeanReturnEarliest = LeanReturnEnd = SideSwitchEnd =
      CGameTime::ZERO;
  AnimationEndTime = CGameTime::ZERO;
  LastShootSide = -1;
  Cover = 0;
  CameraState = CAMERA_NONE;
  AimOut = LeanOut = 0;
  WallEnd = 0;
  Side = 0;
  WallElement = nullptr;
}

// Reads the owner's yaw at the moment of the call, so it must run before the body starts turning;
// Move interpolates from this yaw to WallYaw during the in animation.
void CMovementModeWallWalk::SetWallAngles(const CVector3& v) {
  WallAngles = v;
  EntryStartYaw = Owner ? Owner->Rotation.y : 0.0f;
  WallYaw = v.y;
}

bool CMovementModeWallWalk::Reloading() const {
  return !IsOwnerActionOtherThan(AM_RELOAD);
}

bool CMovementModeWallWalk::AllowsAction() {
  return Is(Animation, IDLE);
}

// A burst is ended only when the flag really changes, in either direction; repeating the same
// value leaves the current action alone.
void CMovementModeWallWalk::SetAimOut(bool aimOut) {
  const uint8_t value = aimOut ? 1 : 0;
  if (value != AimOut && Owner) {
    if (CCharacterAction* action = Owner->GetCurrentAction()) action->EndBurstIfNeeded(1);
  }
  AimOut = value;
}

float CMovementModeWallWalk::HalfBodyHeight() const {
  return Owner ? Owner->bodyHeight * CBaseCharacterTemplate::kTileSize * 0.5f : 0.0f;
}

// CameraState holds the last state asked for, so the calls made on every update send a request
// only on a change. Reset puts it to CAMERA_NONE, which lets the first request after it through.
void CMovementModeWallWalk::RequestWallCamera(int32_t state, const char* name) {
  if (CameraState == state || !Owner) return;
  CameraState = state;
  Owner->RequestCamera(name);
}

void CMovementModeWallWalk::RequestWalkCamera() {
  if (IsCrouching()) {
    RequestWallCamera(CAMERA_SNEAK, "Wall_Sneak");
  } else {
    RequestWallCamera(CAMERA_WALK, "Wall_Walk");
  }
}

// This test has a side effect: for a finished lean-return it clears LeanReturnEnd, so it answers
// true once and then false until a new end is set or another animation plays. Move and
// UpdateAnimation both call it and share that single answer.
bool CMovementModeWallWalk::MayMove() {
  if (Reloading()) return false;
  if (Is(Animation, IN) || Is(Animation, MOVE_RIGHT) || Is(Animation, MOVE_LEFT) || Is(Animation, IDLE))
    return true;
  if ((Is(Animation, LEAN_LEFT_RETURN) || Is(Animation, LEAN_RIGHT_RETURN)) &&
      LeanReturnEnd != CGameTime::ZERO && Now() >= LeanReturnEnd) {
    LeanReturnEnd = CGameTime::ZERO;
    return true;
  }
  return false;
}

// Drives the three phases: 0 plays the in animation, 1 is the walk along the wall, 2 plays the out
// animation, which LeaveWall starts. PhaseEnd closes phases 0 and 2, and the end of phase 2 hands
// over to another mode.
int32_t CMovementModeWallWalk::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  const CGameTime now = Now();
  // 1: the cover flag.
  Cover = 0;
  // Cover is worked out anew on each call. It is not raised while a shot or throw without cover is
  // playing, since Id would then switch to the cover variant in the middle of it.
  if ((flags & MOVE_SPECIAL) && !IsNonCoverShootOrThrow(Animation)) Cover = 1;
  // Once a cover animation plays, Cover stays set until it ends, even if the key is released. The
  // excluded case, MOVE_SPECIAL alone, has already been set by the line above.
  if (flags != MOVE_SPECIAL && IsCoverAnimation(Animation)) Cover = 1;
  // 2
  if (Phase != 2) DecodeDirection(flags);
  // 3
  if (Phase == 0) {
    // Runs once per entry. Posture has to be chosen before UpdateAnimation because it selects the
    // in animation, 100 standing or 119 crouching. PhaseStart and PhaseEnd are first valid here,
    // which is why Move waits for Entering to be cleared before it turns the body.
    if (Entering) {
      Posture = PreviousKind == MM_SNEAK ? POSTURE_CROUCHING : POSTURE_STANDING;
      if (CCharacterAction* action = Owner->GetCurrentAction()) action->ChangeAction(AM_FREE, true);
      const float length = UpdateAnimation();
      PhaseStart = now;
      PhaseEnd = After(now, length);
      CanLeave = 0;
      Entering = 0;
      RaisePlayerAction("Wall-in");
    }
    if (now >= PhaseEnd) Phase = 1;
  } else if (Phase == 1) {
    // 4
    UpdateAnimation();
  } else if (Phase == 2 && !Entering) {
    // 5
    if (now >= PhaseEnd) {
      // The present posture decides the next mode, not the one held on entry: someone who came in
      // sneaking and stood up leaves in walk, and someone who came in walking and crouched leaves
      // in sneak. Reset makes the mode ready for its next entry.
      const bool crouching = IsCrouching();
      const int32_t previous = PreviousKind == MM_SNEAK ? MM_WALK : PreviousKind;
      Reset();
      ChangeMode(crouching ? MM_SNEAK : previous, true);
    }
  }
  return 1;
}

// Works only from phase 1 and not during a shot or throw without cover. Phase must be 2 before
// UpdateAnimation is called, as that picks the out animation and skips the lean at the wall's end.
// If no animation starts, the length is 0 and the next ProcessInput leaves the mode.
void CMovementModeWallWalk::LeaveWall() {
  if (Phase != 1 || IsNonCoverShootOrThrow(Animation)) return;
  Phase = 2;
  const float length = UpdateAnimation();
  const CGameTime now = Now();
  PhaseStart = now;
  PhaseEnd = After(now, length);
  Push = CVector3(0.0f, 0.0f, 0.0f);
  LastStepTime = CGameTime::ZERO;
  RaisePlayerAction("Wall-out");
}

void CMovementModeWallWalk::Move(const CVector3& /*direction*/) {
  if (!Owner || !Owner->physicsInst) return;
  CPhysicsInst* body = Owner->physicsInst;
  const CGameTime now = Now();
  const float dt = GameFrame().CurrentFrameElapsedTime;
  // 1
  const CVector3 step = WallDirection * GetSpeed();
  // Also the unit in which the probe ahead is measured: at speed 20 and a WallDirection of length
  // 1, s is 2 long, and an end distance of 10 looks 20 units ahead. Without sideways input s is
  // zero and the probe stands at the body.
  const CVector3 s = step * kToPhysics;
  const CVector3 position = OwnerPosition(*Owner);
  // 2: the end distance of the wall's nearer end.
  float d = EndDistanceA;
  // Without an element, EndDistanceA serves for both ends.
  if (WallElement) {
    const CWallFrame frame = WallFrameOf(*WallElement);
    const CVector3 local = frame.inverse.MultFrom3To3(position);
    const float xs[2] = {frame.min.x, frame.max.x}, zs[2] = {frame.min.z, frame.max.z};
    int32_t nearest = 0;
    float best = 0.0f;
    for (int32_t corner = 0; corner < 4; ++corner) {
      // The corner number encodes its place: corner / 2 picks min or max x, corner % 2 picks min
      // or max z. Corner 1 is thus (min x, max z) and corner 2 is (max x, min z).
      const float dx = local.x - xs[corner / 2], dz = local.z - zs[corner % 2];
      const float dist = dx * dx + dz * dz;
      if (corner == 0 || dist < best) {
        best = dist;
        nearest = corner;
      }
    }
    // Corners 0 and 3 belong to A and B whatever Side is. With Side 1 the ends lie along local x,
    // so corner 1 joins corner 0; with Side 0 they lie along z, so corner 2 does.
    const bool lower = nearest == 0 || (nearest == 1 && Side == 1) || (nearest == 2 && Side == 0);
    d = lower ? EndDistanceA : EndDistanceB;
  }
  // 3
  const CVector3 probe = position + s * d;
  // 4
  const CVector3 velocity = body->GetPhysicsVelocity();
  // Kept at zero unless the body is falling in the air or still has upward speed on the ground. It
  // is applied only at the end, and only when the body has sideways input.
  CVector3 fall(0.0f, 0.0f, 0.0f);
  const bool grounded = body->IsGrounded();
  if ((velocity.y < 0.0f && !grounded) || (velocity.y > 0.0f && grounded))
    fall = CVector3(0.0f, velocity.y * dt, 0.0f);
  // 5
  if (Phase == 0 && !Entering) {
    // While the in animation runs the body only turns and never slides. With a span of 0.5 s and
    // 0.2 s gone, t is 0.4; the minimum holds it at 1 should Move run again before ProcessInput
    // ends the phase.
    const double span = PhaseEnd.TimeDifference(PhaseStart);
    // A zero span (an in animation of length 0) counts as finished.
    const float t =
        span > 0.0 ? static_cast<float>(std::min(1.0, now.TimeDifference(PhaseStart) / span)) : 1.0f;
    Owner->SetRotation(
        CVector3(0.0f, interpolateRotation(Wrap360(EntryStartYaw), Wrap360(WallYaw), t), 0.0f));
    body->UpdateMoveToPosition();
    return;
  }
  // WallNormal starts out as zero, and a zero vector has no direction to normalise.
  const CVector3 unitNormal =
      WallNormal.length() > 0.0f ? WallNormal.normalized() : CVector3(0.0f, 0.0f, 0.0f);
  CFreeSpaceMap* map = Map();
  // Both space tests below stand the probe half the body height up: the probe of a body wider than
  // its height less 10 units reaches below its feet, and at the feet the ground itself fills it.
  const CVector3 raised(0.0f, HalfBodyHeight(), 0.0f);
  // 6: the wall ends ahead.
  const CVector3 endPoint = probe + raised - Push * 10.0f;
  // Free space at the probe means there is no wall left to lean on. Push is kept in physics scale,
  // so times 10 turns it back into units; subtracting it undoes the shift away from the wall,
  // which would otherwise look like the wall's end. A null map also counts as the end, so map is
  // valid below.
  if (!map || map->IsSpaceFreeForCharacter(Owner, endPoint, 10)) {
    body->MoveKinematicBy(CVector3(0.0f, 0.0f, 0.0f), true);
    if (Phase == 1) WallEnd = 1;
    return;
  }
  // 7: contact: the place a wall offset farther from the wall is taken (the body presses against the
  // wall, or something is in the way there): the body is pushed off the wall.
  const CVector3 contact = position + raised + s - unitNormal * WallOffset;
  // unitNormal points towards the wall, so subtracting it tests a place farther out. While that
  // place is taken the body does not slide, and LastStepTime is renewed to delay the easing back.
  if (!map->IsSpaceFreeForCharacter(Owner, contact, 10)) {
    LastStepTime = now;
    // Caps the total push at roughly 0.15, or 1.5 units. At a frame time of 0.02 s the eighth step
    // brings it from 0.14 to 0.16, and after that the body just holds its place.
    if (Push.length() < 0.15f) {
      const CVector3 increment = unitNormal * -dt;
      Push = Push + increment;
      body->MoveKinematicBy(increment, false);
    } else {
      body->MoveKinematicBy(CVector3(0.0f, 0.0f, 0.0f), false);
    }
    return;
  }
  // 8: sliding along the wall.
  if (MayMove()) body->MoveKinematicBy(s, true);
  // 9: the push eases back.
  const bool still = s.x == 0.0f && s.y == 0.0f && s.z == 0.0f;
  if (still) LastStepTime = now;
  // LastStepTime is renewed on contact and while standing still, so the body drifts back to the
  // wall only after more than a quarter second of unbroken sliding. The step is a fixed 0.01 per
  // call, independent of frame time.
  if (Push.length() > 0.0f && now.TimeDifference(LastStepTime) > 0.25) {
    const CVector3 back = unitNormal * 0.01f;
    Push = Push + back;
    // Snaps the rest to zero: a push of 0.155 is 0.005 after fifteen steps and ends there, instead
    // of overshooting and swinging around zero.
    if (Push.length() < 0.01f) Push = CVector3(0.0f, 0.0f, 0.0f);
    body->MoveKinematicBy(back, false);
  } else if (still) {
    body->MoveKinematicBy(CVector3(0.0f, 0.0f, 0.0f), false);
  }
  // 10
  if (!still) {
    body->MoveKinematicBy(fall, false);
    body->SetPhysicsVelocity(CVector3(0.0f, 0.0f, 0.0f));
  }
}

// The gate through which UpdateAnimation starts its animations. UpdateAnimation may ask for the
// next step on every update; the request is dropped until the present animation is done. Walking
// and idle animations can be replaced at any time, and Restart overrides AnimationEndTime, but
// nothing overrides LeanReturnEarliest.
float CMovementModeWallWalk::PlayWallAnimation(int32_t trackMask, int32_t animation, int32_t flags) {
  if (!Owner) return 0.0f;
  const CGameTime now = Now();
  // 1
  RememberedAnimation = Owner->trackType[1];
  const bool walking = Is(RememberedAnimation, MOVE_LEFT) || Is(RememberedAnimation, MOVE_RIGHT) ||
                       Is(RememberedAnimation, IDLE);
  // 2, 3: the animation playing finishes first.
  if ((!walking && Running(AnimationEndTime, now) && !Restart) || Running(LeanReturnEarliest, now)) {
    // Animation goes back to what the track really plays, so the chain in UpdateAnimation does not
    // run ahead of the picture. A shot or throw animation running on that track is picked up by
    // the same line.
    Animation = RememberedAnimation;
    return 0.0f;
  }
  // An animation the character lacks starts nothing and changes no timer.
  if (animation <= 0 || Owner->PickAnimation(animation) < 0) return 0.0f;
  // 4
  const float length = Owner->ActivateAnimationByUniidIfDiff(trackMask, animation, flags, 0, -1, -1, -1,
                                                             CGameTime::ZERO, 1.0f, -1.0f);
  Animation = animation;
  // 5
  if (Is(animation, MOVE_LEFT) || Is(animation, MOVE_RIGHT) || Is(animation, IDLE)) RequestWalkCamera();
  if (Is(animation, LEAN_LEFT) || Is(animation, LEAN_RIGHT)) RaisePlayerAction("Lean-in");
  if (Is(animation, LEAN_LEFT_RETURN) || Is(animation, LEAN_RIGHT_RETURN)) {
    RequestWalkCamera();
    RaisePlayerAction("Lean-out");
  }
  if (Is(animation, LEFT_SHOOT_OUT) || Is(animation, RIGHT_SHOOT_OUT)) RaisePlayerAction("Lean-out");
  if (Is(animation, RIGHT_SHOOT_IN) || Is(animation, LEFT_SHOOT_IN)) RaisePlayerAction("Lean-in");
  // 6
  AnimationEndTime = After(now, length);
  return length;
}

// A state machine that derives the next animation from the current one, from Phase, from the input
// and from the timers set by the shoot and throw selectors. It names the wanted successor on every
// update and leaves it to PlayWallAnimation to wait for the right moment.
float CMovementModeWallWalk::UpdateAnimation() {
  if (!Owner) return 0.0f;
  const CGameTime now = Now();
  // 1
  bool expired = false;
  // The timer is cleared as soon as it is seen to have passed, so expired holds for this one
  // update only.
  if (AimOutEnd != CGameTime::ZERO && now >= AimOutEnd) {
    AimOutEnd = CGameTime::ZERO;
    expired = true;
  }
  // 2
  if (Reloading()) return 0.0f;
  const bool aimOutAtStart = AimOut != 0;
  // 3
  if (AimOut || LeanOut) {
    // Dropping the input and the wall's end skips both the lean and the walk, so the chain further
    // down brings the body back to idle.
    Direction = 0;
    WallEnd = 0;
  }
  const bool leftInput = Direction == 3 || Direction == 5 || Direction == 7;
  const bool rightInput = Direction == 4 || Direction == 6 || Direction == 8;
  int32_t animation = Animation;
  // 4: at the wall's end the sideways input leans out.
  if (WallEnd && Phase == 1) {
    // At the end without sideways input nothing new is started, and the animation already playing
    // is left as it is.
    if (!leftInput && !rightInput) {
      Restart = 0;
      return 0.0f;
    }
    // Left input leans with the right-hand animations, right input with the left-hand ones.
    const bool r = leftInput;
    const ERole lean = r ? LEAN_RIGHT : LEAN_LEFT, leanIdle = r ? LEAN_RIGHT_IDLE : LEAN_LEFT_IDLE;
    const ERole shootOut = r ? RIGHT_SHOOT_OUT : LEFT_SHOOT_OUT, shootIn = r ? RIGHT_SHOOT_IN : LEFT_SHOOT_IN;
    const ERole throwEnd = r ? THROW_RIGHT_END : THROW_LEFT_END;
    // The aiming time has run out while the player still leans: Restart lets the shoot-out replace
    // the running animation without waiting for its end.
    if (expired) {
      Restart = 1;
      animation = Id(shootOut);
    } else if (Is(animation, lean) || Is(animation, leanIdle) || Is(animation, shootOut)) {
      // The lean idle is asked for while the lean itself still plays. Standing with LEAN_RIGHT,
      // each update asks for 110, and PlayWallAnimation puts 106 back until the lean has finished.
      // The camera is requested straight away.
      animation = Id(leanIdle);
      if (r) {
        RequestWallCamera(IsCrouching() ? CAMERA_LEAN_LEFT_SNEAK : CAMERA_LEAN_LEFT,
                          IsCrouching() ? "Wall_Lean_Left_Sneak" : "Wall_Lean_Left");
      } else {
        RequestWallCamera(IsCrouching() ? CAMERA_LEAN_RIGHT_SNEAK : CAMERA_LEAN_RIGHT,
                          IsCrouching() ? "Wall_Lean_Right_Sneak" : "Wall_Lean_Right");
      }
    } else if (Is(animation, throwEnd)) {
      animation = Id(leanIdle);
    } else if (Is(animation, shootIn)) {
      // unchanged
    } else if (Passed(LeanReturnEarliest, now)) {
      animation = Id(lean);
    }
    const ERole otherLean = r ? LEAN_LEFT : LEAN_RIGHT, otherIdle = r ? LEAN_LEFT_IDLE : LEAN_RIGHT_IDLE;
    const ERole otherOut = r ? LEFT_SHOOT_OUT : RIGHT_SHOOT_OUT;
    // The animation belongs to the opposite side, so the player has changed direction in the
    // middle of a lean. LeanOut makes the following updates ignore the input until idle is
    // reached.
    if (Is(animation, otherLean) || Is(animation, otherIdle) || Is(animation, otherOut)) LeanOut = 1;
    const float length = PlayWallAnimation(3, animation, 3);
    if (Is(animation, LEAN_LEFT_RETURN) || Is(animation, LEAN_RIGHT_RETURN)) {
      Restart = 0;
      LeanReturnEnd = After(now, length);
    }
    Owner->SyncUpperBodyAnimation();
    Restart = 0;
    return length;
  }
  // 5
  if (Phase == 0) {
    animation = Id(IN);
  } else if (Phase == 2) {
    animation = Id(OUT);
  } else if (leftInput || rightInput) {
    // 6
    if (MayMove()) animation = Id(leftInput ? MOVE_RIGHT : MOVE_LEFT);
    const bool leaning =
        leftInput
            ? (Is(Animation, LEFT_SHOOT_IN) || Is(Animation, LEFT_SHOOT) || Is(Animation, LEAN_LEFT) ||
               Is(Animation, LEAN_LEFT_IDLE) || Is(Animation, LEFT_SHOOT_OUT))
            : (Is(Animation, RIGHT_SHOOT_IN) || Is(Animation, RIGHT_SHOOT) || Is(Animation, LEAN_RIGHT) ||
               Is(Animation, LEAN_RIGHT_IDLE) || Is(Animation, RIGHT_SHOOT_OUT));
    // Same rule away from the wall's end: left input during a left-hand lean, which right input
    // had started, has to return to idle first.
    if (leaning) LeanOut = 1;
  } else if (AimOutEnd != CGameTime::ZERO || expired) {
    // 7: still aiming out: only the animation's hold ends once the lean-return may come.
    if (Passed(LeanReturnEarliest, now)) AnimationEndTime = CGameTime::ZERO;
  } else if (Is(animation, THROW_LEFT_END)) {
    animation = Id(LEAN_LEFT_RETURN);
  } else if (Is(animation, THROW_RIGHT_END)) {
    animation = Id(LEAN_RIGHT_RETURN);
  } else if (Is(animation, LEFT_SHOOT_IN) || Is(animation, LEFT_SHOOT)) {
    // The way back is taken one link at a time, each waiting for the one before. A standing left
    // shot goes 118 (LEFT_SHOOT), 117 (LEFT_SHOOT_OUT), 105 (LEAN_LEFT_RETURN), 108 (IDLE).
    animation = Id(LEFT_SHOOT_OUT);
  } else if (Is(animation, RIGHT_SHOOT_IN) || Is(animation, RIGHT_SHOOT)) {
    animation = Id(RIGHT_SHOOT_OUT);
  } else if (Is(animation, RIGHT_SHOOT_OUT)) {
    animation = Id(LEAN_RIGHT_RETURN);
  } else if (Is(animation, LEFT_SHOOT_OUT)) {
    animation = Id(LEAN_LEFT_RETURN);
  } else if (Is(animation, LEAN_LEFT) || Is(animation, LEAN_LEFT_IDLE)) {
    animation = Id(LEAN_LEFT_RETURN);
    // Releasing the key breaks off a lean in progress; without Restart the lean would have to play
    // to its end first.
    Restart = 1;
  } else if (Is(animation, LEAN_RIGHT) || Is(animation, LEAN_RIGHT_IDLE)) {
    animation = Id(LEAN_RIGHT_RETURN);
    Restart = 1;
  } else if (Is(animation, LEAN_LEFT_RETURN) || Is(animation, LEAN_RIGHT_RETURN)) {
    animation = Id(IDLE);
  } else if (!Reloading() && (Is(animation, IN) || Is(animation, MOVE_RIGHT) || Is(animation, MOVE_LEFT) ||
                              Is(animation, IDLE) || animation == 0 || Is(animation, OUT))) {
    animation = Id(IDLE);
    // Idle is the end of the way back, so sideways input counts again from the next update, unless
    // AimOut is still set.
    LeanOut = 0;
    // When the way back was caused by AimOut, the reload starts here, since the mode allows an
    // action only in idle.
    if (aimOutAtStart) {
      if (CCharacterAction* action = Owner->GetCurrentAction()) action->ChangeAction(AM_RELOAD, true);
    }
  }
  // 8
  const bool inOrOut = Is(animation, IN) || Is(animation, OUT);
  const float length = PlayWallAnimation(3, animation, Phase == 1 && !inOrOut ? 3 : 2);
  // Set when the lean-return is requested. While it plays, the chain asks for idle instead, so
  // later updates do not move this time.
  if (Is(animation, LEAN_LEFT_RETURN) || Is(animation, LEAN_RIGHT_RETURN)) LeanReturnEnd = After(now, length);
  if (Phase != 2) Owner->SyncUpperBodyAnimation();
  // Restart counts for one update only, whether or not an animation was started.
  Restart = 0;
  return length;
}

// A negative step crouches and a positive one stands up; a step towards the posture already held
// does nothing. Posture stays fixed during the shots.
void CMovementModeWallWalk::TogglePosture(int32_t step) {
  for (const ERole shot :
       {RIGHT_SHOOT_IN, RIGHT_SHOOT_OUT, RIGHT_SHOOT, LEFT_SHOOT_IN, LEFT_SHOOT_OUT, LEFT_SHOOT})
    if (Is(Animation, shot)) return;
  const bool walking = Is(Animation, MOVE_RIGHT) || Is(Animation, MOVE_LEFT) || Is(Animation, IDLE);
  if (!IsCrouching() && step < 0) {
    Posture = POSTURE_CROUCHING;
    // Lets the next update replace an unfinished animation with the one for the new posture.
    Restart = 1;
    RaisePlayerAction("Lean-in");
    if (walking) RaisePlayerAction("Lean-in");
  } else if (IsCrouching() && step > 0) {
    Posture = POSTURE_STANDING;
    Restart = 1;
    if (walking) RaisePlayerAction("Lean-in");
  }
}

bool CMovementModeWallWalk::CanThrowNow() const {
  return Is(Animation, LEAN_LEFT) || Is(Animation, LEAN_LEFT_IDLE) || Is(Animation, LEAN_RIGHT) ||
         Is(Animation, LEAN_RIGHT_IDLE);
}

// Only pure left or right input (3 or 4) can shoot. This method merely selects and sets timers:
// starting the animation is up to the caller, and PlayWallAnimation later reads it from the track.
int32_t CMovementModeWallWalk::SelectShootAnimation(bool& accepted) {
  accepted = false;
  if (!Owner || (Direction != 3 && Direction != 4)) return 0;
  const CGameTime now = Now();
  int32_t answer = 0;
  int32_t side = -1;
  // 1, 2
  if (Running(AimOutEnd, now)) {
    // The aim from an earlier shot still holds, so the answer is the shot itself. Once AimOutEnd
    // has passed or is unset, a lean idle must go through the shoot-in first.
    if (Is(Animation, RIGHT_SHOOT)) {
      answer = Id(RIGHT_SHOOT);
      side = 1;
    } else if (Is(Animation, LEFT_SHOOT) || Is(Animation, LEFT_SHOOT_IN) || Is(Animation, LEAN_LEFT_IDLE)) {
      answer = Id(LEFT_SHOOT);
      side = 2;
    } else if (Is(Animation, RIGHT_SHOOT_IN) || Is(Animation, LEAN_RIGHT_IDLE)) {
      answer = Id(RIGHT_SHOOT);
      side = 1;
    }
  } else if (Is(Animation, LEAN_RIGHT_IDLE)) {
    answer = Id(RIGHT_SHOOT_IN);
    side = 1;
  } else if (Is(Animation, LEAN_LEFT_IDLE)) {
    answer = Id(LEFT_SHOOT_IN);
    side = 2;
  }
  if (side < 0) return 0;
  // 3: a switch of side within the window is refused, and restarts it.
  bool refused = false;
  // The first shot after a Reset fixes the side without opening a window; each later attempt opens
  // a new one. Right at 0 s and 0.5 s sets the window to 1.5 s; left at 1.2 s is refused and moves
  // it to 2.2 s; left at 2.3 s is accepted.
  if (LastShootSide < 0) {
    LastShootSide = side;
  } else {
    if (side != LastShootSide) {
      if (Running(SideSwitchEnd, now)) {
        refused = true;
      } else {
        LastShootSide = side;
      }
    }
    SideSwitchEnd = After(now, 1.0f);
  }
  if (refused) return 0;
  // 4
  if (Owner->PickAnimation(answer) < 0) return 0;
  if (Is(answer, RIGHT_SHOOT_IN) || Is(answer, LEFT_SHOOT_IN)) RaisePlayerAction("Lean-in");
  const float length = Owner->GetAnimationTimeByUniid(answer);
  const CBaseCharacterTemplate* t = Owner->GetCharacterTemplate();
  // With a length of 0.5 s and a targeting time of 2 s, the aim holds until 2.5 s from now, and
  // the animation is shielded from replacement for 0.55 s. Each accepted shot starts both times
  // afresh.
  AimOutEnd = After(now, length + (t ? t->Wall_Idle_Targeting_Time : 0.0f));
  LeanReturnEarliest = After(now, 1.1f * length);
  accepted = true;
  return answer;
}

// Every stage also accepts a plain lean, so a throw can be taken up at any stage even if the
// earlier animations never played.
int32_t CMovementModeWallWalk::SelectThrowAnimation(int32_t stage, bool& accepted) {
  accepted = false;
  if (!Owner) return 0;
  int32_t answer = 0;
  const bool rightLean = Is(Animation, LEAN_RIGHT_IDLE) || Is(Animation, LEAN_RIGHT);
  const bool leftLean = Is(Animation, LEAN_LEFT_IDLE) || Is(Animation, LEAN_LEFT);
  if (stage == 0) {
    if (rightLean) {
      answer = Id(THROW_RIGHT_START);
    } else if (leftLean) {
      answer = Id(THROW_LEFT_START);
      RaisePlayerAction("Lean-in");
    }
  } else if (stage == 1) {
    if (Is(Animation, THROW_RIGHT_START) || rightLean) {
      answer = Id(THROW_RIGHT_IDLE);
    } else if (Is(Animation, THROW_LEFT_START) || leftLean) {
      answer = Id(THROW_LEFT_IDLE);
    }
  } else {
    if (rightLean || Is(Animation, THROW_RIGHT_IDLE) || Is(Animation, THROW_RIGHT_START)) {
      answer = Id(THROW_RIGHT_END);
    } else if (leftLean || Is(Animation, THROW_LEFT_IDLE) || Is(Animation, THROW_LEFT_START)) {
      answer = Id(THROW_LEFT_END);
    }
    RaisePlayerAction("Lean-out");
  }
  // Unlike SelectShootAnimation, this can return an id with accepted false when the character
  // lacks the animation, so the caller has to check accepted and not just the id.
  if (answer && Owner->PickAnimation(answer) >= 0) {
    const CGameTime now = Now();
    const float length = Owner->GetAnimationTimeByUniid(answer);
    LeanReturnEarliest = After(now, 1.1f * length);
    // Set here because the throw does not go through PlayWallAnimation, whose hold relies on this
    // time.
    AnimationEndTime = After(now, length);
    accepted = true;
  }
  return answer;
}

// The same ids as the RELOAD row of kIds; a reload has no cover variant.
int32_t CMovementModeWallWalk::GetReloadAnimation() const {
  if (Posture == POSTURE_STANDING) return 146;
  if (Posture == POSTURE_CROUCHING) return 147;
  return 0;
}

// One visitor serves both directions, so saving and loading cannot differ in layout. The offsets
// are the stored format: moving or resizing a field changes what existing data means. WallElement
// is not stored, and Move does without it by using EndDistanceA.
void CMovementModeWallWalk::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  const char* owner = Owner ? Owner->Name : "";
  // Zeroed so that the gaps after one-byte fields, such as bytes 9 to 11 behind Restart, have a
  // fixed value.
  uint8_t block[kBlockSize] = {};
  const auto visit = [this](CBlockCursor& c) {
    c.At(0, wallSpare);
    c.At(4, Side);
    c.At(8, Restart);
    c.At(12, CameraState);
    c.At(16, Cover);
    c.At(20, EndDistanceA);
    c.At(24, EndDistanceB);
    c.At(28, WallOffset);
    c.At(32, Push);
    c.At(44, WallEnd);
    c.At(48, WallDirection);
    c.At(60, WallNormal);
    c.At(72, WallAngles);
    c.At(84, Entering);
    c.At(88, LastStepTime);
    c.At(96, AnimationLock);
    c.At(104, AimOutEnd);
    c.At(112, LeanReturnEarliest);
    c.At(120, LeanReturnEnd);
    c.At(128, SideSwitchEnd);
    c.At(136, LastShootSide);
    c.At(140, RememberedAnimation);
    c.At(144, AnimationEndTime);
    c.At(152, EntryStartYaw);
    c.At(156, WallYaw);
    c.At(160, AimOut);
    c.At(161, LeanOut);
  };
  character_chunks::TransferModeBlock(direction, block, kBlockSize, owner, visit);
  character_chunks::Transfer(gChunkSaver, "MMod", Posture, owner);
}

namespace {

// The caller receives ownership of the mode, which itself only points to its character.
std::unique_ptr<CMovementMode> MakeWallWalk(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeWallWalk>(&owner);
}

}  // namespace

// The kind given here must be the one the constructor passes to the base class.
void RegisterWallMovementModes() {
  CMovementMode::RegisterMaker(MM_WALL_WALK, &MakeWallWalk);
}
