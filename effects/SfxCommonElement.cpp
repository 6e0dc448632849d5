/*
 * Moves a point and a frame along one of several trajectories, for other elements that name this
 * one as their commonElement. Setup stores the start, target and speed and prepares the chosen
 * trajectory; Update then advances position, travel and frame together while the element is in
 * state 2. The element lives by its dependents: without any it goes to state 3, and Remove takes
 * them away before itself.
 */
#include "effects/SfxCommonElement.h"

#include <cmath>

#include "core/settings/GlobalFeel.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsCharacterHooks.h"
#include "math/Random.h"
#include "scene/BaseObject.h"
#include "scene/CharacterListLinks.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;
constexpr float kGravity = 98.1f;

bool IsZero(const CVector3& v) {
  return std::fabs(v.x) <= 0.000001f && std::fabs(v.y) <= 0.000001f && std::fabs(v.z) <= 0.000001f;
}

// The unit vector, or (1, 0, 0) for a zero one.
CVector3 UnitOrX(const CVector3& v) {
  // The negated comparison also catches a length that is not a number.
  const float length = v.length();
  if (!(length > 0.0f) || IsZero(v)) return CVector3(1.0f, 0.0f, 0.0f);
  return v / length;
}

CVector3 Xyz(const Vector& v) {
  return CVector3(v.x, v.y, v.z);
}

// Sine and cosine of an angle in degrees; exactly 0 gives 0 and 1.
void SinCos(float degrees, double& s, double& c) {
  if (degrees == 0.0f) {
    s = 0.0;
    c = 1.0;
    return;
  }
  s = std::sin(degrees * kDegrees);
  c = std::cos(degrees * kDegrees);
}

// The centre of the object's box in world space (the scene root's box is already there).
CVector3 BoxCentre(const CBaseObject* object) {
  CBoundingBox local;
  object->GetMyBoundingBox(local);
  const CVector3 centre = local.GetCenter();
  if (object->GetType() & TYPE_SCENE) return centre;
  return object->renderMatrix.MultFrom3To3(centre);
}

}  // namespace

// Rows are the local axes and the last row is the position; the turn about x applies first, then
// y, then z. With angles (0, 90, 0) local x points to (0, 0, -1) and local z to (1, 0, 0).
Matrix CSfxCommonElement::FrameFromAngles(const CVector3& angles, const CVector3& p) {
  double sx, cx, sy, cy, sz, cz;
  SinCos(angles.x, sx, cx);
  SinCos(angles.y, sy, cy);
  SinCos(angles.z, sz, cz);
  const auto f = [](double v) { return static_cast<float>(v); };
  return Matrix(f(cz * cy), f(sz * cy), f(-sy), 0.0f,                                    //
                f(sy * cz * sx - sz * cx), f(cz * cx + sy * sx * sz), f(sx * cy), 0.0f,  //
                f(cx * sy * cz + sx * sz), f(sz * sy * cx - cz * sx), f(cy * cx), 0.0f,  //
                p.x, p.y, p.z, 1.0f);
}

// Local z follows the direction, and x is level. Direction (0, 0, 1) gives x (-1, 0, 0) and y (0,
// -1, 0). For a vertical direction the first cross product is zero, so x falls back to (1, 0, 0)
// and the frame stays valid.
Matrix CSfxCommonElement::FrameAlong(const CVector3& direction, const CVector3& p) {
  const CVector3 z = UnitOrX(direction);
  const CVector3 x = UnitOrX(z.cross(CVector3(0.0f, 1.0f, 0.0f)));
  const CVector3 y = UnitOrX(z.cross(x));
  return Matrix(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, p.x, p.y, p.z, 1.0f);
}

void CSfxCommonElement::Setup(CCombatEffect* owner, int32_t kind, float speedValue, float parameter,
                              const CVector3& start, const CVector3& direction) {
  moving = 1;
  position = Vector(start, 1.0f);
  startPosition = position;
  target = Vector(owner ? owner->targetPoint : start, 1.0f);
  CBaseObject* source = owner ? owner->sourceObject : nullptr;
  const CVector3 angles = source ? source->GetLocalRotation() : CVector3(0.0f, 0.0f, 0.0f);
  sourceAngles = Vector(angles, 1.0f);
  frame = FrameFromAngles(angles, start);
  Attach(owner, nullptr);
  speed = speedValue;
  trajectory = kind;
  parameterA = parameter;
  previousPosition = position;
  travel = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  // For the linear and heat-seeking kinds this is a direction that Update multiplies by speed, so
  // it should have unit length. The thrown and scattered kinds replace it below with a velocity
  // that already contains the speed.
  velocity = Vector(direction, 0.0f);
  seeking = 0;
  // Dependents have to be counted in after Setup and before the first update in state 2, or that
  // update ends the element.
  dependentCount = 0;
  bulletLength = 0.0f;
  CWeaponEffectValues ammo;
  CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks();
  if (owner && owner->ammunitionTemplate && hooks &&
      hooks->GetWeaponEffectValues(owner->ammunitionTemplate, ammo))
    bulletLength = ammo.bulletLength;
  // Comes last because SetupThrow reads target, speed, parameterA and position, set above.
  switch (kind) {
    case TRAJECTORY_THROWN:
      SetupThrow(start, direction);
      break;
    case TRAJECTORY_SCATTERED: {
      // Drawn in separate statements because C++ leaves the evaluation order of arguments open;
      // this fixes which draw goes to which axis.
      const float r0 = RandomFloat(3);
      const float r1 = RandomFloat(3);
      const float r2 = RandomFloat(3);
      // The first draw picks an angle between half of parameter and all of it: for 60 degrees, 30
      // to 60, so the upward part before normalising is 0.5 to 0.87.
      const CVector3 spread(
          r1 - 0.5f, static_cast<float>(std::sin((1.0f + r0) * 0.5f * parameter * kDegrees)), r2 - 0.5f);
      velocity = Vector(UnitOrX(spread) * speed, 0.0f);
      break;
    }
    case TRAJECTORY_LINEAR:
      frame = FrameAlong(direction, start);
      break;
    default:
      break;
  }
}

// Position and the frame's last row hold the same point and must change together.
void CSfxCommonElement::MoveTo(const CVector3& point) {
  position = Vector(point, 1.0f);
  frame.m[3][0] = point.x;
  frame.m[3][1] = point.y;
  frame.m[3][2] = point.z;
}

// Solves for the launch speed that carries an arc from the start through the target at a chosen
// angle. The given speed sets the strength of gravity instead, and so how quickly the arc is
// flown.
void CSfxCommonElement::SetupThrow(const CVector3& start, const CVector3& direction) {
  gravityScale = speed * 0.0025f;
  const double g = gravityScale * kGravity;
  const CVector3 to = Xyz(target) - start;
  const double R = std::sqrt(static_cast<double>(to.x) * to.x + static_cast<double>(to.z) * to.z);
  const double dy = to.y;
  const double S = std::sqrt(R * R + dy * dy);
  const double lift = (parameterA > 1.0f ? parameterA : 1.0f) * kDegrees;
  // The lift, at least 1 degree, is added to the slope of the straight line to the target, so the
  // arc starts above that line.
  const double angle = std::asin(dy / S) + lift;
  const double c = std::cos(angle);
  const double t = std::tan(angle);
  // Worked case: speed 400 gives g = 98.1; a level target 100 away with a lift of 45 gives 98.1 *
  // 10000 / 100 = 9810, a launch speed of about 99.
  const double radicand = g * R * R / (-2.0 * c * c * (dy - R * t));
  launchPosition = position;
  // When the target is the start, dy / S is 0 / 0 and the radicand is not a number, which fails
  // the comparison and leads to the straight flight.
  if (S > 0.0 && radicand > 0.0 && std::isfinite(radicand)) {
    launchSpeed = static_cast<float>(std::sqrt(radicand));
    const float horizontal = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    // The heading comes from direction and just the steepness from the solution; the y of
    // direction is ignored.
    const CVector3 up(direction.x, static_cast<float>(t) * horizontal, direction.z);
    launchVelocity = Vector(UnitOrX(up) * launchSpeed, 0.0f);
  } else {
    // No arc reaches the target at this angle (or the target is the start): straight at it, at the
    // given speed, without gravity.
    gravityScale = 0.0f;
    launchSpeed = speed;
    launchVelocity = Vector(UnitOrX(IsZero(to) ? direction : to) * speed, 0.0f);
  }
  velocity = launchVelocity;
}

// Turns at once towards the nearest living character other than the player within the scan range.
// With none in range the velocity is left alone and the flight goes on straight.
void CSfxCommonElement::SeekTarget(CCombatEffect* owner) {
  if (!gObjectManager || !owner) return;
  const CVector3 from = Xyz(previousPosition);
  const float range = gGlobalFeel ? gGlobalFeel->Heat_seek_scan_range : 0.0f;
  const CBaseObject* best = nullptr;
  CVector3 bestCentre;
  float bestDistance = 0.0f;
  for (CBaseObject* c = gObjectManager->GetCharactersList().GetFirst(); c;
       c = c->GetCharacterListLinks()->Characters_next) {
    if (c->IsPlayerCharacter() || c->IsDead()) continue;
    const CVector3 centre = BoxCentre(c);
    const float distance = (centre - from).length();
    if (distance > range) continue;
    if (!best || distance < bestDistance) {
      best = c;
      bestCentre = centre;
      bestDistance = distance;
    }
  }
  // Stored with unit length, since Update multiplies it by speed.
  if (best) velocity = Vector(UnitOrX(bestCentre - from), 0.0f);
}

void CSfxCommonElement::Update(CCombatEffect* owner, CGameTime time) {
  CSfxElement::Update(owner, time);
  if (state != 2) return;
  const float dt = frameStep;
  if (dt != 0.0f) {
    switch (trajectory) {
      case TRAJECTORY_LINEAR:
      case TRAJECTORY_HEAT_SEEK: {
        const CVector3 move = Xyz(velocity) * (speed * dt);
        position = Vector(Xyz(position) + move, 1.0f);
        travel = Vector(Xyz(travel) + move, 1.0f);
        if (trajectory == TRAJECTORY_LINEAR) {
          frame.m[3][0] = position.x;
          frame.m[3][1] = position.y;
          frame.m[3][2] = position.z;
          break;
        }
        frame = FrameFromAngles(Xyz(sourceAngles), Xyz(position));
        // Travel is the net distance from the start. Once past the threshold the flag stays set,
        // so the seeking goes on even if the path bends back.
        if (!seeking && Xyz(travel).length() > kHeatSeekTravel) seeking = 1;
        if (seeking) SeekTarget(owner);
        break;
      }
      case TRAJECTORY_THROWN: {
        // The position is computed from the time since the start and not added up, so the arc does
        // not depend on the frame rate. The move is derived from it to aim the frame along the
        // path.
        const float t = static_cast<float>(time.TimeDifference(startTime));
        const float g = gravityScale * kGravity;
        const CVector3 next =
            Xyz(launchPosition) + Xyz(launchVelocity) * t + CVector3(0.0f, -g * t * t * 0.5f, 0.0f);
        const CVector3 move = next - Xyz(position);
        position = Vector(Xyz(position) + move, 1.0f);
        travel = Vector(Xyz(travel) + move, 1.0f);
        frame = FrameAlong(move, Xyz(position));
        velocity.y -= g * dt;
        break;
      }
      case TRAJECTORY_SCATTERED: {
        // Added up step by step, unlike the throw: the move uses the velocity from before this
        // step's gravity, so the path varies slightly with the step length.
        const CVector3 move = Xyz(velocity) * dt;
        position = Vector(Xyz(position) + move, 1.0f);
        travel = Vector(Xyz(travel) + move, 1.0f);
        frame = FrameFromAngles(Xyz(sourceAngles), Xyz(position));
        velocity.y -= kGravity * dt;
        break;
      }
      default:
        break;
    }
    // Updated after the move, so SeekTarget, which runs earlier in the step, measures from where
    // the last step ended.
    if (trajectory != TRAJECTORY_STATIC && dependentCount >= 1) previousPosition = position;
  }
  // Tested even when no time has passed. Once in state 3 the early return above stops further
  // motion.
  if (dependentCount == 0) state = 3;
}

void CSfxCommonElement::Remove(CCombatEffect* owner) {
  if (owner) {
    bool removed = true;
    // Removing a dependent can change the list, so the search starts again from the beginning
    // after each one. It ends because a removed element must leave the list or drop its
    // commonElement; a Remove that did neither would loop forever.
    while (removed) {
      removed = false;
      CDynArray<CSfxElement*>& list = owner->elements;
      for (int32_t i = 0; i < list.Count(); ++i) {
        if (list[i] != this && list[i]->commonElement == this) {
          list[i]->Remove(owner);
          removed = true;
          break;
        }
      }
    }
  }
  // Last, because the dependents point to this element until they are gone.
  CSfxElement::Remove(owner);
}
