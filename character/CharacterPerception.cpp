// The character's senses and motor skills for its scripts: eye and target points, the view cone and
// the periodic perception check, the footstep filter and hearing, the action ranges and the sphere
// queries, moving and turning with the walk, run or sneak animations, path requests and the
// collision-avoidance steering.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "character/ai/PathRequests.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "math/BoundingBox.h"
#include "math/RuntimeRandom.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsWorld.h"
#include "physics/RagDoll.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/TerrainManager.h"
#include "scene/templates/BaseTemplate.h"
#include "script/LuaSystem.h"
#include "world/aimap/AIMap.h"

namespace {

constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
constexpr float kTileUnits = 5.0f;
constexpr int32_t kHeadMount = 5;
constexpr int32_t kFallbackTargeterMount = 3;
constexpr double kFootstepFilterSeconds = 0.5;
constexpr float kProbeSpread = 0.3f;
constexpr float kStandingSpeed2 = 0.25f;
constexpr float kMovedSpeed2 = 0.25f;
constexpr double kCommandGraceSeconds = 0.3;
constexpr double kMovedRecentlySeconds = 1.0;
constexpr float kNoDirection = 0.01f;
// One sector is 22.5 degrees, and the minus sign turns the left-positive angles of
// GetAngleToDirection into negative sectors. An angle of 90 gives sector -4, which is left, and
// -50 gives 2, which is forward right.
constexpr float kSectorFactor = -0.044444446f;
// Animation types: the sneak directions (the walk and run types follow from them), idles, turns.
constexpr int32_t kIdle = 0;
constexpr int32_t kSneakIdleTargeting = 63;
constexpr int32_t kSneakIdle = 75;
constexpr int32_t kTurnLeft = 18;
constexpr int32_t kTurnRight = 19;
// Subtracting this maps the eight sneak types onto the run types in the same order: 76 becomes 10
// and 83 becomes 17. New types must keep both rows parallel.
constexpr int32_t kSneakToRun = 66;

CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

// An angle in degrees into (-180, 180].
float Wrap180(float a) {
  if (!std::isfinite(a)) return 0.0f;
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a <= -180.0f) a += 360.0f;
  return a;
}

CVector3 Translation(const Matrix& m) {
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The displacement (x along the left vector, y up, z forward) turned into the object's frame.
CVector3 InFrame(const CBaseObject& object, const CVector3& d) {
  const CVector3 left = object.GetGlobalLeftVector();
  const CVector3 forward = object.GetGlobalDirVector();
  return left * d.x + CVector3(0.0f, d.y, 0.0f) + forward * d.z;
}

// V turned about the vertical axis by the degrees.
CVector3 TurnedY(const CVector3& v, float degrees) {
  const float a = degrees / kDegrees;
  const float c = std::cos(a);
  const float s = std::sin(a);
  return CVector3(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

// The sneak type of a sector and its speed column (0 forward, 1 side, 2 back).
void SectorType(int32_t sector, int32_t& type, int32_t& column) {
  switch (sector) {
    case 0:
      type = 76, column = 0;
      return;
    case 1:
    case 2:
      type = 81, column = 1;
      return;
    case 3:
    case 4:
      type = 79, column = 1;
      return;
    case 5:
    case 6:
      type = 83, column = 2;
      return;
    case -1:
    case -2:
      type = 80, column = 1;
      return;
    case -3:
    case -4:
      type = 78, column = 1;
      return;
    case -5:
    case -6:
      type = 82, column = 2;
      return;
    default:
      type = 77, column = 2;
      return;
  }
}

// The walk type of the same direction as a sneak type (2..9).
int32_t WalkType(int32_t sneakType) {
  switch (sneakType) {
    case 76:
      return 2;  // F
    case 77:
      return 3;  // B
    case 78:
      return 4;  // L
    case 79:
      return 5;  // R
    case 80:
      return 6;  // FL
    case 81:
      return 7;  // FR
    case 82:
      return 8;  // BL
    default:
      return 9;  // BR
  }
}

}  // namespace

// ---- eye and target points -------------------------------------------------------------------------

CVector3 CBaseCharacterObject::GetLOSStart() const {
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  CVector3 p = GetLocalPosition();
  if (tmpl) p.y += tmpl->Eyes_height * bodyHeight * kTileUnits;
  return p;
}

// The point others aim their sight tests at. An active ragdoll may lie far from the standing pose,
// so the centre of its box replaces the template height, and losEndDisplacement is then not
// applied. An invalid box falls through to the standing rule.
CVector3 CBaseCharacterObject::GetLOSEnd() const {
  if (physicsInst) {
    if (const CRagDoll* doll = physicsInst->ActiveDoll()) {
      CBoundingBox box;
      doll->GetBoundingBox(box);
      if (box.IsValid()) return box.GetCenter();
    }
  }
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  CVector3 p = GetLocalPosition();
  if (tmpl) p.y += tmpl->Target_height * bodyHeight * kTileUnits;
  return p + InFrame(*this, losEndDisplacement);
}

// A player takes the fallback mount even if it has a head mount. The marker centre serves when the
// wanted mounts do not exist.
void CBaseCharacterObject::GetTargeterPoint(CVector3& out) const {
  auto* self = const_cast<CBaseCharacterObject*>(this);
  Matrix m;
  if (!IsPlayerCharacter() && HasMountPoint(kHeadMount)) {
    self->GetMountPosition(m, kHeadMount);
    out = Translation(m);
  } else if (HasMountPoint(kFallbackTargeterMount)) {
    self->GetMountPosition(m, kFallbackTargeterMount);
    out = Translation(m);
  } else {
    GetCenterUsingMarkers(out);
  }
}

// Kind 0 is never smaller than the early collision radius by which GetCollisionAvoidanceVector
// filters. Kind 2 is the same product as the range in IsInVisibleArea. An unknown kind or a
// lacking template gives 0, with which the sphere and nearest-character queries find nothing.
float CBaseCharacterObject::GetActionRange(int32_t kind) const {
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  if (!tmpl) return 0.0f;
  switch (kind) {
    case 0:
      return std::max(gGlobalFeel ? gGlobalFeel->Character_early_collision_radius : 0.0f,
                      tmpl->Action_range_0);
    case 1:
      return tmpl->Action_range_1;
    case 2:
      return tmpl->Visibility_range * visibilityRangeMultiplier;
    default:
      return 0.0f;
  }
}

// ---- sight ---------------------------------------------------------------------------------------------

bool CBaseCharacterObject::IsInVisibleArea(CBaseObject* target, bool testLineOfSight,
                                           const CVector3& displacement, uint8_t* glass) {
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  if (!target || !tmpl) return false;
  const float range = tmpl->Visibility_range * visibilityRangeMultiplier;
  const CVector3 eye = GetLOSStart();
  const CVector3 point = target->GetLOSEnd() + InFrame(*target, displacement);
  const float distance = (point - eye).length();
  // Written as a negation so that a range of 0 or a distance that is no number also fails, which
  // keeps the division below from dividing by zero.
  if (!(distance < range)) return false;
  const float t = std::clamp(distance / range, 0.0f, 1.0f);
  const float m = std::pow(t, tmpl->Visibility_angle_exponent);
  // Blends the full cone angle from its value at the eye to its value at full range. With an
  // exponent of 1, angles of 180 and 90 and a target at half range, the cone is 135 degrees, so
  // 67.5 to either side.
  const float cone = (1.0f - m) * tmpl->Front_quarter_angle_at_zero + m * tmpl->Front_quarter_angle;
  Matrix head;
  GetMountPosition(head, kHeadMount);
  const float toTarget = std::atan2(point.x - eye.x, point.z - eye.z) * kDegrees;
  // The facing comes from the z row of the head mount's matrix, so the cone follows an animated
  // head and not just the body's yaw.
  const float facing = std::atan2(head.m[2][0], head.m[2][2]) * kDegrees;
  const float angle = Wrap180(toTarget - facing);
  if (angle < -cone * 0.5f || angle > cone * 0.5f) return false;
  if (!testLineOfSight) return true;
  int32_t flags = COLLISION_FLAG_AS_SIGHT | COLLISION_IGNORE_CHARACTERS | COLLISION_FLAG_BOOLEAN;
  if (glass) flags |= COLLISION_MARK_GLASS;
  const LOSData result = CPhysicsWorld::LineOfSight(eye, point, flags, this, target);
  // Written only when the line test runs. After an earlier return the caller's value stands, so it
  // must be set beforehand.
  if (glass) *glass = result.GlassOnTheWay;
  return result.Type == P_LOS_NONE;
}

// Shifts the sight point to one side of the target, left for probe 1 and right for probe 2, so
// that a player whose centre is covered can still be noticed. Without gGlobalFeel both side probes
// fall on the centre.
CVector3 CBaseCharacterObject::GetProbeDisplacement() const {
  const float spread = gGlobalFeel ? gGlobalFeel->Visibility_spread : 0.0f;
  const float down = gGlobalFeel ? gGlobalFeel->Visibility_arm_down_displacement : 0.0f;
  if (visibilityProbe == 1) return CVector3(spread, down, 0.0f);
  if (visibilityProbe == 2) return CVector3(-spread, down, 0.0f);
  return CVector3(0.0f, 0.0f, 0.0f);
}

// Collects what lies in sight range and raises one kind of event for players, one for corpses and
// one for other noticeable objects. A living character that is no player raises nothing. Without a
// template or manager the timer stays as it is, so the next call tries again.
void CBaseCharacterObject::UpdatePerception() {
  const CGameTime now = Now();
  if (now <= nextVisibilityCheck) return;
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  CObjectManager* manager = gObjectManager;
  if (!tmpl || !manager) return;
  std::vector<CBaseObject*> seen;
  FillSphereList(GetActionRange(2), seen);
  // Ids: a handler may delete objects, this character too.
  std::vector<int32_t> ids;
  ids.reserve(seen.size());
  for (CBaseObject* o : seen) ids.push_back(o->id);
  const int32_t selfId = id;
  const CVector3 zero(0.0f, 0.0f, 0.0f);
  for (const int32_t objectId : ids) {
    // Looked up before each object because the handler of the previous event may have deleted this
    // character; touching a member after that would use freed memory.
    if (manager->FindObjectByID(selfId) != this) return;
    CBaseObject* o = manager->FindObjectByID(objectId);
    if (!o) continue;
    const bool character = (o->typeBits & TYPE_BASE_CHARACTER) != 0;
    if (character && o->IsPlayerCharacter()) {
      uint8_t glass = 0;
      if (IsInVisibleArea(o, true, zero, &glass)) {
        visibilityProbe = 0;
        RaiseCharacterEvent<SCRIPT_EVENT_ON_PLAYER_SEEN>(this, o, static_cast<int32_t>(glass ? 1 : 0));
        continue;
      }
      // A side probe is tried only after the centre has failed. Starting at 0, the first miss
      // tests the centre alone and moves on to 1, the next pass adds the left point, the one after
      // it the right point, and then it returns to 0.
      if (visibilityProbe != 0 && IsInVisibleArea(o, true, GetProbeDisplacement(), &glass)) {
        // The probe is left unchanged here, so the next check tries the side that just succeeded.
        RaiseCharacterEvent<SCRIPT_EVENT_ON_PLAYER_SEEN>(this, o, static_cast<int32_t>(glass ? 1 : 0));
        continue;
      }
      visibilityProbe = static_cast<int8_t>((visibilityProbe + 1) % 3);
    } else if (character) {
      // The dead flag and the list membership are tested before IsInVisibleArea, which spares the
      // line of sight for characters that cannot raise the event.
      if (o->IsOnNoticeableList && o->IsDead() && IsInVisibleArea(o, true, zero, nullptr))
        RaiseCharacterEvent<SCRIPT_EVENT_ON_CORPSE_SEEN>(this, o);
    } else if (o->IsOnNoticeableList && IsInVisibleArea(o, true, zero, nullptr)) {
      RaiseCharacterEvent<SCRIPT_EVENT_ON_OBJECT_SEEN>(this, o);
    }
  }
  // The last handler of the loop may also have deleted this character, so the check is needed once
  // more before the member below is written.
  if (manager->FindObjectByID(selfId) != this) return;
  const double r = static_cast<double>(RuntimeRand());
  // The random part stretches the interval by up to 30 percent, so characters that started
  // together drift apart and do not all test on the same frame. An interval of 2 seconds with r at
  // half its maximum gives 2.3 seconds.
  nextVisibilityCheck =
      now + CGameTime::FromSeconds((1.0 + kProbeSpread * r / static_cast<double>(kRuntimeRandMax)) *
                                   static_cast<double>(tmpl->Visibility_check_interval));
}

// ---- noise -------------------------------------------------------------------------------------------

void CBaseCharacterObject::GenerateNoise(int32_t kind, const CVector3& position, float strength,
                                         bool nearestOnly) {
  if (!std::isfinite(strength) || !std::isfinite(position.x) || !std::isfinite(position.y) ||
      !std::isfinite(position.z)) {
    if (gConsole) gConsole->print(1, "Character %s: a noise that is no number is ignored", Name);
    return;
  }
  const CGameTime now = Now();
  const float s = strength * NoiseRangeMultiplier;
  if (kind == 0) {
    // A zero time means that no noise has been made yet, so the first footstep is never filtered.
    const bool recent =
        lastNoiseTime != CGameTime::ZERO && (now - lastNoiseTime).Seconds() < kFootstepFilterSeconds;
    if (recent && !(s > lastNoiseStrength)) {
      RaiseCharacterEvent<SCRIPT_EVENT_ON_GENERATE_NOISE>(this, s);
      return;
    }
    lastNoiseStrength = s;
  }
  // Set only for noises that go through. Held-back footsteps do not extend the window, so steady
  // steps are passed on again once half a second is over.
  lastNoiseTime = now;
  CMeshObject::GenerateNoise(kind, position, s, nearestOnly);
}

void CBaseCharacterObject::OnNoiseHeard(int32_t kind, const CVector3& position, float strength,
                                        float closeness, CBaseObject* source) {
  if (Dead) return;
  RaiseCharacterEvent<SCRIPT_EVENT_ON_NOISE_HEARD>(this, kind, position, strength, closeness, source);
}

// ---- sphere queries ------------------------------------------------------------------------------------

int32_t CBaseCharacterObject::FillSphereList(float radius, std::vector<CBaseObject*>& list) {
  CObjectManager* manager = gObjectManager;
  if (!manager || !(radius > 0.0f) || !std::isfinite(radius)) return 0;
  // The temporary list is borrowed: its members are put back afterwards.
  std::vector<CBaseObject*> remembered;
  // The temporary list serves as a visited mark, since an object can be met in more than one cell.
  // It must be empty at the start, or objects a caller had put there would be skipped as already
  // seen.
  CObjectManager::CTemporaryList& temporary = manager->GetTemporaryList();
  while (CBaseObject* o = temporary.GetFirst()) {
    remembered.push_back(o);
    manager->RemoveObjectFromTemporaryList(o);
  }
  CBoundingBox own;
  GetGlobalBB(own);
  const CVector3 centre = own.GetCenter();
  // Clamps to the grid before the cast, so a sphere over the edge of the terrain reads the border
  // cells. The negated test also sends a coordinate that is no number to cell 0.
  const auto cellOf = [](float coordinate) {
    const float index = std::floor(coordinate / CTerrainManager::kSlotSize);
    if (!(index > 0.0f)) return 0;
    return index >= CTerrainManager::kGridSize - 1 ? CTerrainManager::kGridSize - 1 : static_cast<int>(index);
  };
  const int firstX = cellOf(centre.x - radius), lastX = cellOf(centre.x + radius);
  const int firstZ = cellOf(centre.z - radius), lastZ = cellOf(centre.z + radius);
  std::vector<CBaseObject*> considered;
  const size_t before = list.size();
  for (int x = firstX; x <= lastX; ++x) {
    for (int z = firstZ; z <= lastZ; ++z) {
      CTerrainTileCell* cell = manager->GetTerrain().GetTileCell(x, z);
      if (!cell) continue;
      for (CBaseObject* o : cell->Objects) {
        if (!o || o->IsOnTemporaryList || o == this || !(o->typeBits & TYPE_MESH)) continue;
        const CBaseTemplate* tmpl = o->GetTemplate();
        const bool noticeable = (o->typeBits & TYPE_BASE_CHARACTER) || o->IsOnNoticeableList ||
                                o->IsOnUsableList || o->IsOnTargetableList ||
                                (tmpl && tmpl->Object_noticable);
        if (!noticeable) continue;
        // Marked before the distance test, so that an object outside the sphere is not measured
        // again in the next cell.
        manager->AddObjectToTemporaryList(o);
        considered.push_back(o);
        CBoundingBox box;
        o->GetGlobalBB(box);
        if ((box.GetCenter() - centre).length() < radius) list.push_back(o);
      }
    }
  }
  // The marks must go before the remembered objects return. In the other order, an object in both
  // groups would be taken off the caller's list again.
  for (CBaseObject* o : considered) manager->RemoveObjectFromTemporaryList(o);
  for (CBaseObject* o : remembered) manager->AddObjectToTemporaryList(o);
  return static_cast<int32_t>(list.size() - before);
}

CBaseObject* CBaseCharacterObject::GetObjectFromActionShere(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= actionSphereList_.size()) return nullptr;
  return actionSphereList_[static_cast<size_t>(index)];
}

// Measures between positions, not box centres as FillSphereList does, and leaves out players and
// the dead. Of two characters at equal distance, the one earlier in the list wins.
CBaseCharacterObject* CBaseCharacterObject::GetNearestCharacterInActionRange(int32_t kind) {
  CObjectManager* manager = gObjectManager;
  if (!manager) return nullptr;
  const float range = GetActionRange(kind);
  const CVector3 at = GetLocalPosition();
  CBaseCharacterObject* nearest = nullptr;
  float best = 0.0f;
  for (CBaseObject* c = manager->GetCharactersList().GetFirst(); c;
       c = c->GetCharacterListLinks()->Characters_next) {
    if (c == this || c->IsPlayerCharacter() || c->IsDead()) continue;
    const float d = (c->GetLocalPosition() - at).length();
    if (!(d < range) || (nearest && !(d < best))) continue;
    nearest = static_cast<CBaseCharacterObject*>(c);
    best = d;
  }
  return nearest;
}

// ---- movement ------------------------------------------------------------------------------------------

float CBaseCharacterObject::GetAngleToDirection(const CVector3& direction) const {
  float heading = Rotation.y;
  if (const auto* weapon = dynamic_cast<const CWeaponObject*>(currentWeapon_))
    if (const CWeaponTemplate* wt = weapon->GetWeaponTemplate()) heading += wt->Weapon_y_rotation;
  heading = Wrap180(heading);
  return Wrap180(std::atan2(direction.x, direction.z) * kDegrees - heading);
}

// A busy weapon takes precedence over the movement kind, so its idle is also used outside the
// sneak mode.
int32_t CBaseCharacterObject::GetIdleAnimationType(int32_t movementKind) const {
  if (const auto* weapon = dynamic_cast<const CWeaponObject*>(currentWeapon_))
    if (weapon->IsBusy()) return kSneakIdleTargeting;
  return movementKind == MM_SNEAK ? kSneakIdle : kIdle;
}

// Starts the animation that fits the direction and returns the template speed for it, which
// MoveIntoDirection multiplies by the direction. The result is 0 when standing, without a template
// or for an unknown movement kind.
float CBaseCharacterObject::SelectMovementAnimation(const CVector3& d, int32_t movementKind,
                                                    bool faceDirection, bool mayIdle) {
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  if (!tmpl) return 0.0f;
  // Without faceDirection the angle stays 0, so the forward animation and the forward speed are
  // used whatever the direction.
  const float a = faceDirection ? GetAngleToDirection(d) : 0.0f;
  const bool standing = d.x * d.x + d.z * d.z < kStandingSpeed2;
  int32_t type = 0;
  float speed = 0.0f;
  if (standing) {
    // RotateTowardsVector sets idleHoldTime while a turn animation plays; without this test the
    // idle would cut it off.
    if (!mayIdle || Now() < idleHoldTime) return 0.0f;
    type = GetIdleAnimationType(movementKind);
  } else {
    // The cast cuts towards zero, so sector 0 reaches from just above -22.5 to just below 22.5
    // degrees and is as wide as the other directions.
    const int32_t sector = static_cast<int32_t>(a * kSectorFactor);
    int32_t column = 0;
    SectorType(sector, type, column);
    const float* speeds = nullptr;
    float sneak[3] = {tmpl->Sneak_F_speed, tmpl->Sneak_LR_speed, tmpl->Sneak_B_speed};
    float walk[3] = {tmpl->Walk_F_speed, tmpl->Walk_LR_speed, tmpl->Walk_B_speed};
    float run[3] = {tmpl->Run_F_speed, tmpl->Run_LR_speed, tmpl->Run_B_speed};
    switch (movementKind) {
      case MM_SNEAK:
        speeds = sneak;
        break;
      case MM_WALK:
        speeds = walk, type = WalkType(type);
        break;
      case MM_RUN:
        speeds = run, type -= kSneakToRun;
        break;
      default:
        return 0.0f;
    }
    speed = speeds[column];
  }
  int32_t flags = ACTANIM_LOOP | ACTANIM_SOUND;
  if (!standing) flags |= ACTANIM_KEEP_VARIANT;
  ActivateAnimationByUniidIfDiff(2, type, flags, CPooledStringId(), -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  // Only outside an attack, so that the legs' new animation does not take over the upper body
  // while it is attacking.
  if (attackState == 0) SyncUpperBodyAnimation();
  return speed;
}

// Steers the physics body and reports whether the character gets on. Apart from invalid input or a
// lacking body, false means that commands keep coming, the horizontal speed is no more than 0.5,
// and the last faster movement was a second or more ago.
bool CBaseCharacterObject::MoveIntoDirection(const CVector3& d, int32_t movementKind, bool faceDirection,
                                             bool mayIdle) {
  if (!physicsInst) return false;
  if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z)) {
    if (gConsole) gConsole->print(1, "Character %s: a movement direction that is no number is ignored", Name);
    return false;
  }
  const int32_t step = CPhysicsWorld::GetStepCount();
  // One command per physics step. A second call within the step returns true and its direction is
  // dropped.
  if (step == lastMoveStep) return true;
  const CGameTime now = Now();
  const CVector3 v = physicsInst->GetVelocity();
  bool result = false;
  if (v.x * v.x + v.z * v.z > kMovedSpeed2) {
    lastMovedTime = now;
    result = true;
  } else if ((now - moveCommandTime).Seconds() > kCommandGraceSeconds) {
    result = true;
  } else {
    result = (now - lastMovedTime).Seconds() < kMovedRecentlySeconds;
  }
  // A direction of almost nothing is a stop. Clearing the time lets the next real command count as
  // a fresh start.
  moveCommandTime = std::max(std::fabs(d.x), std::fabs(d.z)) < kNoDirection ? CGameTime::ZERO : now;
  const float speed = SelectMovementAnimation(d, movementKind, faceDirection, mayIdle);
  lastMoveStep = step;
  physicsInst->DirectMove(d * speed);
  return result;
}

// Turns one frame's share towards the direction and returns the angle that was left before this
// turn. Callers can compare it with the tolerance: at or below it, nothing was turned. A direction
// of almost nothing returns 0, as if already facing it.
float CBaseCharacterObject::RotateTowardsVector(const CVector3& d, float tolerance, bool playTurnAnimation,
                                                float minimumFactor) {
  if (!(std::max(std::fabs(d.x), std::fabs(d.z)) >= kNoDirection)) return 0.0f;
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  const float a = GetAngleToDirection(d);
  const float remaining = std::fabs(a);
  if (!(remaining > tolerance) || !tmpl) return remaining;
  const float w = std::max(minimumFactor, remaining / 180.0f);
  const float frame = GameFrame().CurrentFrameElapsedTime;
  // The turn slows down towards the goal because the factor is squared, and minimumFactor keeps it
  // from creeping. With 90 degrees left, a Turn_speed of 400 and a frame of 0.02 seconds, the step
  // is 0.25 * 400 * 0.02 = 2 degrees. The cap at the remaining angle prevents overshooting.
  const float step = std::copysign(std::min(w * w * tmpl->Turn_speed * frame, remaining), a);
  const float a0 = GetAngleToDirection(CVector3(0.0f, 0.0f, 1.0f));  // minus the heading
  const float yaw = Wrap180(-a0 + step);
  if (physicsInst) physicsInst->SetRotation(CVector3(0.0f, yaw, 0.0f));
  SetRotation(CVector3(0.0f, yaw, 0.0f));
  if (playTurnAnimation) {
    const float duration =
        ActivateAnimationByUniidIfDiff(2, a > 0.0f ? kTurnLeft : kTurnRight, ACTANIM_LOOP | ACTANIM_SOUND,
                                       CPooledStringId(), -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
    if (duration > 0.0f) idleHoldTime = Now() + CGameTime::FromSeconds(duration);
  }
  return remaining;
}

// Adds up one unit direction for each character this one would come too close to within the
// horizon, each being the own velocity turned away from that character. Speeds and distances of
// approach are taken on the ground plane. A zero vector is returned when the character hardly
// moves.
CVector3 CBaseCharacterObject::GetCollisionAvoidanceVector(float timeHorizon, bool includePlayers) {
  const CVector3 zero(0.0f, 0.0f, 0.0f);
  if (!physicsInst || !(timeHorizon > 0.0f)) return zero;
  const CVector3 v = physicsInst->GetVelocity();
  if (std::sqrt(v.x * v.x + v.z * v.z) < 0.1f) return zero;
  const float radius = gGlobalFeel ? gGlobalFeel->Character_early_collision_radius : 0.0f;
  const float width = bodyWidth * kTileUnits;
  std::vector<CBaseObject*> near;
  FillSphereList(GetActionRange(0), near);
  const CVector3 at = GetLocalPosition();
  CVector3 sum = zero;
  for (CBaseObject* o : near) {
    if (!(o->typeBits & TYPE_BASE_CHARACTER) || o->IsDead() || (!includePlayers && o->IsPlayerCharacter()))
      continue;
    const CVector3 dp = o->GetLocalPosition() - at;
    // A negative product means that the other is behind the direction of travel, where no evasion
    // is needed.
    if (dp.length() > radius || dp.dot(v) < 0.0f) continue;
    CVector3 ov = o->physicsInst ? o->physicsInst->GetVelocity() : zero;
    const float dvx = ov.x - v.x;
    const float dvz = ov.z - v.z;
    const float dv2 = dvx * dvx + dvz * dvz;
    // With nearly equal velocities the distance does not change, and the division below would have
    // almost nothing to divide by.
    if (dv2 < 0.0001f) continue;
    // The time of closest approach at constant velocities. For another standing 4 units ahead and
    // an own speed of 2, it is 8 / 4 = 2 seconds. A horizon of 4 then gives a weight of 0.5 and a
    // turn of 25 degrees.
    float t = -(dp.x * dvx + dp.z * dvz) / dv2;
    if (t < 0.0f) continue;
    t = std::min(t, timeHorizon);
    const float weight = 1.0f - t / timeHorizon;
    const float cx = dp.x + t * dvx;
    const float cz = dp.z + t * dvz;
    if (!(std::sqrt(cx * cx + cz * cz) < width)) continue;
    const CVector3 n = TurnedY(v, 90.0f);
    // O's position at T relative to C's position now.
    const CVector3 later(dp.x + t * ov.x, 0.0f, dp.z + t * ov.z);
    // Turns away from the side on which the other will be. Straight ahead the product is 0 and the
    // sign is -1, so a head-on meeting still gets a definite side.
    const float sign = later.dot(n) < 0.0f ? 1.0f : -1.0f;
    CVector3 turned = TurnedY(v, sign * (weight * 40.0f + 5.0f));
    turned.y = 0.0f;
    sum += turned.normalized();
  }
  return sum.normalized();
}

// ---- paths -------------------------------------------------------------------------------------------

void CBaseCharacterObject::RequestPath(const CVector3& target, int32_t flags) {
  ClearPath();
  if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) {
    if (gConsole) gConsole->print(1, "Character %s: a path target that is no number is refused", Name);
    return;
  }
  pathTarget = target;
  pathfinderStatus = PATHFINDER_WORKING;
  pathFlags = flags;
  if (CPathRequestQueue* queue = CPathRequestQueue::Of(GetAIMap())) queue->QueuePathRequest(this);
}

void CBaseCharacterObject::ClearPath() {
  // Cancelled while the owner and the link fields are still set, because they are wiped right
  // after.
  if (pathQueued_ && pathQueueOwner) pathQueueOwner->CancelPathRequest(this);
  pathQueued_ = 0;
  pathQueuePrev = nullptr;
  pathQueueNext = nullptr;
  pathQueueOwner = nullptr;
  pathTarget = CVector3(0.0f, 0.0f, 0.0f);
  pathfinderStatus = PATHFINDER_IDLE;
  // The script references are released by the address of each node, so this must come before the
  // vector is emptied.
  ReleasePathNodeReferences();
  pathNodes_.clear();
}

void CBaseCharacterObject::ReleasePathNodeReferences() {
  for (CVector3& node : pathNodes_) CLuaSystem::ReleaseFromDestructor(&node, "CVector3");
}

// An index out of range gives the zero vector, which looks the same as a node at the origin; check
// the index where that matters.
CVector3 CBaseCharacterObject::GetPathNode(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= pathNodes_.size()) return CVector3(0.0f, 0.0f, 0.0f);
  return pathNodes_[static_cast<size_t>(index)];
}

void CBaseCharacterObject::OnPathFound() {
  // The status changes before the event, so a handler sees the finished state, and a new
  // RequestPath made inside it is not overwritten afterwards.
  pathfinderStatus = PATHFINDER_PATH_READY;
  RaiseCharacterEvent<SCRIPT_EVENT_ON_PATH_FOUND>(this);
}

void CBaseCharacterObject::OnNoPath() {
  pathfinderStatus = PATHFINDER_NO_PATH;
  RaiseCharacterEvent<SCRIPT_EVENT_ON_NO_PATH>(this);
}
