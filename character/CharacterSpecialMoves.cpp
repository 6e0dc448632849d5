// The player character's special moves: the wall walk's entry, carrying a body, tunnels, catching and
// silent kills.

#include <cmath>

#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/MovementModesContact.h"
#include "character/MovementModesSpecial.h"
#include "character/MovementModesTunnel.h"
#include "character/MovementModesWall.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "math/BoundingBox.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "platform/karma/Karma.h"
#include "script/LuaSystem.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FSMElementGroup.h"

namespace {

// Starts and ends the player's special moves by changing the current movement mode and then
// filling in the fields of the mode that became current. A change can fail to take effect, so the
// code compares GetActualMovementMode with the wanted kind before it casts currentMode_ to that
// mode's class. Picking up a body and using a tunnel first go through a walk to a point, which is
// told the kind of mode to follow. World positions are ten times the physics positions, hence the
// factors 0.1, 5 and 10.
constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

// Takes the translation row of the render matrix, so the result is the place given by that matrix.
CVector3 PositionOf(const CBaseObject& object) {
  return CVector3(object.renderMatrix.m[3][0], object.renderMatrix.m[3][1], object.renderMatrix.m[3][2]);
}

// Gives null for a null object as well as for one that is no character, so callers need a single
// test. The type bit is checked before the dynamic cast.
CBaseCharacterObject* AsCharacter(CBaseObject* object) {
  if (!object || !(object->typeBits & TYPE_BASE_CHARACTER)) return nullptr;
  return dynamic_cast<CBaseCharacterObject*>(object);
}

// MM_WALL_WALK is not among these kinds, so TryEnterWall refuses a character already on a wall and
// WallOperate has to test for that mode itself.
bool EntersWallFrom(int32_t kind) {
  return kind == MM_RUN || kind == MM_WALK || kind == MM_SNEAK;
}

}  // namespace

// ---- the wall walk ---------------------------------------------------------------------------------------

void CBaseCharacterObject::WallOperate() {
  const int32_t kind = GetActualMovementMode();
  if (!EntersWallFrom(kind) && kind != MM_WALL_WALK) return;
  // The "Tavik" game type leans instead.
  if (gGlobalFeel && gGlobalFeel->GameType == 1) return;
  // Works as a toggle: on the wall the call leaves it and returns, so one call never leaves and
  // enters again.
  if (kind == MM_WALL_WALK) {
    static_cast<CMovementModeWallWalk*>(currentMode_)->LeaveWall();
    return;
  }
  const auto* wall = static_cast<const CFSMElement*>(wallContact_);
  // The wall flag is tested here and not inside TryEnterWall, which takes the contact as it finds
  // it.
  if (wall && (wall->KindFlags & CFSMElement::KIND_FLAG_WALL)) TryEnterWall(false);
}

// With testOnly the answer comes after step 6, before the mode or the physics is touched. Without
// it, false can also mean that all the geometry fitted but the mode change did not take effect.
bool CBaseCharacterObject::TryEnterWall(bool testOnly) {
  // 1
  auto* contact = static_cast<CFSMElement*>(wallContact_);
  if (!contact || !currentMode_ || !EntersWallFrom(currentMode_->GetKind())) return false;
  if (!physicsInst || !physicsInst->IsGrounded()) return false;
  // 2: the probe, 7 units along the facing from 10 units up.
  const CVector3 position = PositionOf(*this);
  const float yaw = Rotation.y * kDegToRad;
  const CVector3 start = position + CVector3(0.0f, 10.0f, 0.0f);
  // Yaw 0 looks along +z and yaw 90 along +x: at 90 the sine is 1 and the cosine 0, so the probe
  // ends 7 units further in x.
  const CVector3 end = start + CVector3(7.0f * std::sin(yaw), 0.0f, 7.0f * std::cos(yaw));
  CFSMElement* wall = contact;
  // A contact that belongs to a group is replaced by the group's nearest element on the probe,
  // which may be another one than was touched; no hit ends the attempt. A contact without a group
  // is used directly.
  if (contact->Group) wall = contact->Group->FindNearestHit(start * 0.1f, end * 0.1f);
  if (!wall) return false;
  // 3
  const CWallFrame frame = WallFrameOf(*wall);
  // 4: in front of one face, not beyond a corner.
  const CVector3 local = frame.inverse.MultFrom3To3(position);
  // Counts the sides of the footprint the character is beyond; height plays no part. With x from
  // -20 to 20 and z from -2 to 2, local (0, 5) gives 1 and passes, while (25, 5) gives 2, a
  // corner, and is refused.
  const int exceeded =
      (local.x < frame.min.x) + (local.x > frame.max.x) + (local.z < frame.min.z) + (local.z > frame.max.z);
  if (exceeded > 1) return false;
  // 5
  const CBoundingBox box(frame.min, frame.max);
  // The probe is brought into the wall's own space, where the box is axis-aligned even when the
  // wall is turned.
  const CVector3 a = frame.inverse.MultFrom3To3(start), b = frame.inverse.MultFrom3To3(end);
  Vector plane;
  float t = 1.0f;
  CVector3 hit;
  if (!box.IntersectSegment(a, b - a, plane, t, hit)) return false;
  const bool crossesX = std::fabs(plane.x) > std::fabs(plane.z);
  // A normal of (0, 1, 0) gets here with crossesX false and z 0, and is refused.
  if (!crossesX && std::fabs(plane.z) < 0.5f) return false;  // the top or the bottom
  const int32_t side = crossesX ? 0 : 1;
  const float endA = crossesX ? wall->WallCornerXMin : wall->WallCornerZMin;
  const float endB = crossesX ? wall->WallCornerXMax : wall->WallCornerZMax;
  // 6: too short at the hit point.
  const float shortest = std::fmin(endA, endB) - 0.5f;
  const float xs[2] = {frame.min.x, frame.max.x}, zs[2] = {frame.min.z, frame.max.z};
  // The distance to each of the four footprint corners is measured in the horizontal plane. With
  // end distances 6 and 8 the limit is 5.5, so a hit 5 units from a corner is refused.
  for (const float x : xs) {
    for (const float z : zs) {
      const float dx = hit.x - x, dz = hit.z - z;
      if (std::sqrt(dx * dx + dz * dz) < shortest) return false;
    }
  }
  // 7
  if (testOnly) return true;
  // 8: the face's normal in the world, the wall's direction and yaw.
  const CVector3 angles = RotationAnglesDegrees(frame.transform);
  const float wy = angles.y * kDegToRad;
  const CVector3 faceLocal = CVector3(plane.x, 0.0f, plane.z).normalized();
  // Turns the local normal by the wall's yaw about the vertical axis: at 90 degrees, local (0, 0,
  // 1) becomes (1, 0, 0).
  const CVector3 n = CVector3(faceLocal.x * std::cos(wy) + faceLocal.z * std::sin(wy), 0.0f,
                              -faceLocal.x * std::sin(wy) + faceLocal.z * std::cos(wy))
                         .normalized();
  // Positive speeds (right input) slide to the character's right while it faces the wall (n x up: a
  // body facing +z has its right at -x). The wall animations turn the figure's back to the wall, so
  // that is the figure's own left, as the animation played for right input ("Wall-Left") has it.
  const CVector3 direction = CVector3(-n.z, 0.0f, n.x);
  const float s = n.x >= 0.0f ? 1.0f : -1.0f;
  // Yields the yaw of n between -180 and 180: n = (1, 0, 0) gives 90, and n = (-1, 0, 0) gives 90
  // - 180 = -90. The clamp keeps a rounding error from pushing the argument outside the range of
  // acos, which would give no number.
  float wallYaw = std::acos(std::fmax(-1.0f, std::fmin(1.0f, s * n.z))) * kRadToDeg;
  if (s < 0.0f) wallYaw -= 180.0f;
  const float distance = std::fabs((local - hit).dot(CVector3(plane.x, plane.y, plane.z)));
  // 9
  currentMode_->ChangeMode(MM_WALL_WALK, true);
  // The cast below is valid only if the wall walk really became current.
  if (GetActualMovementMode() != MM_WALL_WALK) return false;
  auto* mode = static_cast<CMovementModeWallWalk*>(currentMode_);
  mode->Side = side;
  mode->SetWallElement(wall);
  mode->SetWallDirection(direction);
  mode->SetWallAngles(CVector3(0.0f, wallYaw, 0.0f));
  mode->EndDistanceA = endA;
  mode->EndDistanceB = endB;
  mode->WallOffset = wall->WallNearDistance;
  // The vector carries two values: its direction is the face's normal and its length the
  // character's distance from the face.
  mode->SetWallNormal(n * distance);
  // 10: the glide to 4 units from the face within a quarter of a second.
  const float half = bodyHeight * CBaseCharacterTemplate::kTileSize * 0.5f;
  physicsInst->SetPosition(position.x, position.y, position.z);
  float body[3] = {0.0f, 0.0f, 0.0f};
  if (MdtBody* capsule = physicsInst->GetBody()) MdtBodyGetPosition(capsule, body);
  // Height of the capsule's centre above the character's position: a body at 1.9 with position.y
  // 10 gives 19 - 10 = 9. Without a body, half the body height stands in.
  const float centre = physicsInst->GetBody() ? body[1] * 10.0f - position.y : half;
  // The target is for the capsule's centre, not the feet. At distance 7 it lies 3 units along n,
  // at distance 3 it lies 1 unit against n; this ends 4 units from the face because n points from
  // the character into the wall.
  const CVector3 target = position + CVector3(0.0f, centre, 0.0f) + n * (distance - 4.0f);
  physicsInst->MoveToPosition(target.x, target.y, target.z, GameFrame().CurrentFrameTime, 0.25f);
  return true;
}

// ---- carrying a body -----------------------------------------------------------------------------------

CVector3 CBaseCharacterObject::GetPickUpPoint(CBaseObject* object, bool& found) {
  // The zero vector returned on failure is also a possible position, so callers must go by found.
  found = false;
  CBaseCharacterObject* body = AsCharacter(object);
  if (!body) return CVector3(0.0f, 0.0f, 0.0f);
  CRagDollElement* left = nullptr;
  CRagDollElement* right = nullptr;
  if (!CMovementModeCarry::ChooseLimbs(*body, PositionOf(*this), left, right))
    return CVector3(0.0f, 0.0f, 0.0f);
  float l[3], r[3];
  MdtBodyGetPosition(left->body, l);
  MdtBodyGetPosition(right->body, r);
  found = true;
  // The midpoint of the two limbs in world units: halving the sum and multiplying by 10 is a
  // factor of 5. With x at 1.0 and 1.4 the result is 12.
  return CVector3(l[0] + r[0], l[1] + r[1], l[2] + r[2]) * 5.0f;
}

void CBaseCharacterObject::PickUpCharacter(CBaseObject* object) {
  // 1
  CBaseCharacterObject* body = AsCharacter(object);
  // A character that already carries a body ignores the call, as it does for an object that is no
  // character.
  if (!body || !currentMode_ || GetActualMovementMode() == MM_CARRY) return;
  CRagDoll* doll = body->physicsInst ? body->physicsInst->GetRagDoll() : nullptr;
  if (!doll || doll->IsLocked()) {
    if (gConsole)
      gConsole->print(1, "PickUpCharacter: %s cannot be carried (%s)", body->Name,
                      doll ? "its rag-doll is held" : "it has no rag-doll");
    return;
  }
  // 2. A body without the four limb bodies has no point to walk to: the player stays where he is.
  bool found = false;
  const CVector3 point = GetPickUpPoint(body, found);
  if (!found) {
    if (gConsole)
      gConsole->print(1, "PickUpCharacter: %s cannot be carried (its rag-doll lacks the feet or the hands)",
                      body->Name);
    return;
  }
  // 3
  currentMode_->ChangeMode(MM_TOPOINT, true);
  if (GetActualMovementMode() == MM_TOPOINT) {
    auto* walk = static_cast<CMovementModeToPoint*>(currentMode_);
    walk->SetTarget(point, MM_WALK);
    walk->SetCallbackName(nullptr);
    // The walk holds both what comes next and the body it concerns, so the carrying itself is not
    // started here.
    walk->NextKind = MM_CARRY;
    walk->TargetObject = body;
  }
  // 4
  SetWeaponToRestore(currentWeapon_);
  // Must follow SetWeaponToRestore: once the current weapon is cleared, there would be nothing
  // left to remember.
  SetCurrentWeapon(nullptr, false);
}

void CBaseCharacterObject::DropCharacter() {
  const int32_t kind = GetActualMovementMode();
  if (kind == MM_CARRY) {
    auto* carry = static_cast<CMovementModeCarry*>(currentMode_);
    carry->OnDropped();
    // Processing input with 0 straight after OnDropped lets the mode run within this call.
    carry->ProcessInput(0);
  } else if (kind == MM_TOPOINT) {
    // Before the carrying has begun there is nothing to put down; the walk only loses its target
    // object.
    static_cast<CMovementModeToPoint*>(currentMode_)->TargetObject = nullptr;
  }
}

CBaseObject* CBaseCharacterObject::GetPickedCharacter() const {
  if (GetActualMovementMode() != MM_CARRY) return nullptr;
  return static_cast<const CMovementModeCarry*>(currentMode_)->GetCarried();
}

// ---- tunnels ----------------------------------------------------------------------------------------------

bool CBaseCharacterObject::TunnelOperate(CBaseObject* tunnel, bool fan) {
  if (!tunnel || !currentMode_) return false;
  // Read before any mode change, because the walk replaces the mode, while the later steps and the
  // script method's name still depend on where the character started.
  const int32_t before = GetActualMovementMode();
  const bool inside = before == MM_SNEAK_TUNEL;
  // 1, 2
  const Matrix& m = tunnel->renderMatrix;
  CVector3 point;
  if (inside) {
    const float d = fan ? 8.37f : 3.0f;
    // Three units along the tunnel's first axis and d units back along its third. For an unrotated
    // tunnel at (100, 0, 50) with fan set, x is 103 and z is 50 - 8.37 = 41.63.
    point = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]) + CVector3(m.m[0][0], m.m[0][1], m.m[0][2]) * 3.0f -
            CVector3(m.m[2][0], m.m[2][1], m.m[2][2]) * d;
  } else {
    point = TunnelEntryPoint(*tunnel, *this, fan);
  }
  // The walk stays at the character's own height, whatever the height of the tunnel's origin.
  point.y = PositionOf(*this).y;
  // 3
  if (inside) {
    // On the way out the character keeps the tunnel mode's kind for the walk, and no weapon is put
    // away, unlike on the way in.
    PlayerMoveToPoint(point, before, MM_TUNEL_JUMP_OUT, nullptr);
  } else {
    currentMode_->ChangeMode(MM_TOPOINT, true);
    if (GetActualMovementMode() == MM_TOPOINT) {
      auto* walk = static_cast<CMovementModeToPoint*>(currentMode_);
      walk->SetTarget(point, before);
      walk->SetCallbackName(nullptr);
      walk->NextKind = MM_TUNEL_JUMP_IN;
    }
    SetWeaponToRestore(currentWeapon_);
    SetCurrentWeapon(nullptr, false);
  }
  // 4
  if (GetActualMovementMode() == MM_TOPOINT) {
    auto* walk = static_cast<CMovementModeToPoint*>(currentMode_);
    // Shared by both directions, since each is meant to be in the walk by now.
    walk->TargetObject = tunnel;
    walk->TunnelParameter = fan ? 1 : 0;
  }
  // 5 (the script layer hands back no result: the call was made)
  gLua.CallObjectMethodObject(this, inside ? "TunnelJumpOutBegin" : "TunnelJumpInBegin", tunnel);
  // True means that there was a tunnel and a current mode; it does not report whether the walk
  // began.
  return true;
}

// ---- catching and silent kills ----------------------------------------------------------------------------

void CBaseCharacterObject::CatchNPC(CBaseObject* object) {
  if (gConsole) gConsole->print(1, "CatchMe");
  CBaseCharacterObject* other = AsCharacter(object);
  if (!currentMode_) return;
  currentMode_->ChangeMode(MM_CATCH, false);
  // An object that is no character still leads to the mode change; the mode is then just not given
  // anyone to hold.
  if (GetActualMovementMode() == MM_CATCH && other)
    static_cast<CMovementModeCatch*>(currentMode_)->SetHeld(other);
}

void CBaseCharacterObject::KillCatchedEnemy() {
  if (GetActualMovementMode() != MM_CATCH) return;
  // Only sets the catch mode's phase and its end time; acting on them is left to the mode.
  currentMode_->Phase = 2;
  currentMode_->PhaseEnd = CGameTime::ZERO;
}

void CBaseCharacterObject::SilentKillNPC(CBaseObject* object, int32_t kind, float force) {
  CBaseCharacterObject* victim = AsCharacter(object);
  if (!currentMode_) return;
  currentMode_->ChangeMode(MM_SILENTKILL, false);
  // Kind and force reach the mode only together with a valid victim, and only if the mode change
  // took effect.
  if (GetActualMovementMode() == MM_SILENTKILL && victim)
    static_cast<CMovementModeSilentKill*>(currentMode_)->SetVictim(victim, kind, force);
}
