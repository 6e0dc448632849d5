/*
 * Builds joints between rigid bodies on top of the ODE library and keeps their settings in a form
 * the library can be given again at any time. A constraint stores its attachments and axes in each
 * body's own frame; Configure turns them into world coordinates and hands them to the library, the
 * Apply functions write stops and drives, and the Update functions write the softness that depends
 * on the step length. Setters check their values first, store them, then push the part that
 * changed. Before each world step KaConstraintsBeforeStep runs Update on the enabled constraints,
 * which also gives the linear spring forces and the cone's axis for that step. The world's list
 * holds the constraints, and MdtConstraintDestroy takes one out before freeing it.
 */
#include "platform/karma/KarmaJoints.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/karma/KarmaInternal.h"

// Holds the settings as the caller gave them, because the library's copies are written anew by
// Refresh whenever bodies or axes change. It owns its library joints and the feedback buffer, and
// is freed through MdtConstraintDestroy.
struct MdtConstraint {
  KaJointKind kind = KA_JOINT_OTHER;
  MdtWorld* world = nullptr;
  // The library's joint (ball, hinge, slider, hinge-2) and angular motor; one of them at least.
  dJointID joint = nullptr;
  // A skeletal constraint has both: the ball holds the point and the motor limits and drives the
  // angles. Angular3, spring6 and cone limit have the motor alone, so code that uses joint must
  // know the kind or test it.
  dJointID motor = nullptr;
  // Per body, in the body's own frame (world coordinates for the world).
  float attachment[2][3] = {};
  // Which axis counts depends on the kind: hinge and prismatic use the first body's primary as
  // their axis, a car wheel steers about it, the Euler motor takes the second body's primary as
  // its last axis, and the cone compares the two.
  float primary[2][3] = {{1, 0, 0}, {1, 0, 0}};
  // The car wheel spins about the second body's orthogonal axis, and the Euler motor takes the
  // first body's as its first axis. The defaults are square to the primary ones, so a new
  // constraint has usable axes.
  float orthogonal[2][3] = {{0, 1, 0}, {0, 1, 0}};
  float step = 1.0f / 60.0f;  // the length of the last step, for springs set between steps
  // Hinge and prismatic.
  MdtLimitParams limit;
  float limitOffset = 0;  // the calibration: reported position minus the library's
  // Car wheel.
  float steeringDrive[2] = {0, 0};
  // While set, both steering stops stand at the angle read when ApplyCarWheel last ran.
  bool steeringLocked = false;
  // Velocity first, then the largest force, as in the steering drive.
  float hingeDrive[2] = {0, 0};
  // Stiffness and damping come first; the other four are lengths as far as the range check goes,
  // held to the world's extent.
  float suspension[6] = {0, 0, 0, 0, 0, 0};
  float steeringOffset = 0;  // the calibration of the steering angle, as the limit's
  // Skeletal.
  MdtSkeletalParams skeletal;
  // Angular3.
  bool rotationEnabled = false;
  // With both stiffness and damping at zero, Spring falls back to the world's own values, so the
  // held axes are then as firm as the world's other joints and not free.
  float stiffness = 0;
  float damping = 0;
  // Spring6.
  MdtSpring6Params spring;
  // Cone limit.
  float coneAngle = 0;
  // Kept beside the angle so that the getter needs no cosine of its own; the two are set together.
  float coneCosine = 1;
  float coneStiffness = 0;
  float coneDamping = 0;
  // The forces of the last step on the joint's bodies, once asked for.
  std::unique_ptr<dJointFeedback> feedback;
  uint32_t reported = 0;  // the range kinds already told of
};

namespace {

bool Finite(float v) {
  return std::isfinite(v);
}
bool Finite3(const float* v) {
  return Finite(v[0]) && Finite(v[1]) && Finite(v[2]);
}
float Dot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The result is built aside and then copied, so out may be the same array as a or b.
void Cross(const float* a, const float* b, float out[3]) {
  const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  std::memcpy(out, r, sizeof r);
}
// In double: the square of a large finite axis overflows a float.
bool Normalize(const float* v, float out[3]) {
  // On failure out is left as it was, which lets callers keep the axis they had.
  if (!Finite3(v)) return false;
  const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  // Written as a negated test so that a length that is not a number is refused too. A vector of
  // 1e-6 or shorter has no dependable direction.
  if (!(length > 1e-6)) return false;
  // The length is already known here and each component is read just before it is written, so out
  // may be v itself; UpdateCone relies on that.
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(v[k] / length);
  return true;
}

void ReportJoint(MdtConstraint* c, KaRangeKind kind, bool clamped = false) {
  KaRangeReport report;
  report.kind = kind;
  report.constraint = c;
  report.clamped = clamped;
  KaReportRange(report, &c->reported);
}

// A joint value into [-largest, largest] (told when clamped); false (told) when it is not finite.
bool JointValue(MdtConstraint* c, float& value, float largest) {
  // A value that is not finite has no nearest legal value, so the caller must give up the whole
  // change; one that is merely too large is clamped and the change goes on. With a largest of 10,
  // -25 becomes -10 and the result is true.
  if (!std::isfinite(value)) {
    ReportJoint(c, KA_RANGE_JOINT);
    return false;
  }
  if (std::fabs(value) > largest) {
    ReportJoint(c, KA_RANGE_JOINT, true);
    value = std::copysign(largest, value);
  }
  return true;
}
// A drive's force: an unlimited one is the largest, anything else a joint value.
bool DriveForce(MdtConstraint* c, float& force) {
  // Replaced before the range check, so that asking for unlimited force is not told as a value out
  // of range. Negative forces pass here and are taken as zero when the drive is written to the
  // library.
  if (force == kKaUnlimitedForce) force = kKaLargestForce;
  return JointValue(c, force, kKaLargestForce);
}
// A joint point: finite and within the world's extent, else refused (told).
bool JointPoint(MdtConstraint* c, const float* p) {
  if (KaInRange3(p, kKaWorldExtent)) return true;
  ReportJoint(c, KA_RANGE_JOINT);
  return false;
}
void Copy3(const float* from, float to[3]) {
  std::memcpy(to, from, 3 * sizeof(float));
}

// Where a constraint has both joints they are attached to the same bodies and switched on and off
// together, so either one can answer for the constraint.
dJointID Handle(const MdtConstraint* c) {
  return c->joint ? c->joint : c->motor;
}

// The live body of the library's joint (null for the world and for a destroyed body).
MdtBody* LiveBody(const MdtConstraint* c, int index) {
  // The body is looked up through the library each time and not kept in the constraint, so
  // destroying a body leaves no stale pointer here.
  const dBodyID id = dJointGetBody(Handle(c), index);
  return id ? static_cast<MdtBody*>(dBodyGetData(id)) : nullptr;
}

// World and body frames: rows 0 to 2 of the body's transform are its axes, row 3 its origin.
void PointToWorld(const MdtBody* body, const float local[3], float out[3]) {
  // Without a body the local frame is the world's, so the point is already right. Otherwise out
  // must not be the same array as local, because it is written while local is still being read.
  if (!body) return Copy3(local, out);
  float m[16];
  MdtBodyGetTransform(body, m);
  for (int k = 0; k < 3; ++k)
    out[k] = m[12 + k] + local[0] * m[k] + local[1] * m[4 + k] + local[2] * m[8 + k];
}
void PointToLocal(const MdtBody* body, const float world[3], float out[3]) {
  if (!body) return Copy3(world, out);
  float m[16];
  MdtBodyGetTransform(body, m);
  // The origin is taken off first, then the rest is measured along each axis. For a body at (10,
  // 0, 0) whose first axis points along world y, world (10, 2, 0) gives d = (0, 2, 0) and local x
  // = 2.
  const float d[3] = {world[0] - m[12], world[1] - m[13], world[2] - m[14]};
  for (int k = 0; k < 3; ++k) out[k] = Dot(d, m + 4 * k);
}
// As PointToWorld without the origin: a direction turns with the body but does not move with it.
// Here too out must be a different array from local.
void VectorToWorld(const MdtBody* body, const float local[3], float out[3]) {
  if (!body) return Copy3(local, out);
  float m[16];
  MdtBodyGetTransform(body, m);
  for (int k = 0; k < 3; ++k) out[k] = local[0] * m[k] + local[1] * m[4 + k] + local[2] * m[8 + k];
}
void VectorToLocal(const MdtBody* body, const float world[3], float out[3]) {
  if (!body) return Copy3(world, out);
  float m[16];
  MdtBodyGetTransform(body, m);
  // Dot products with the axes undo the turn, which holds because the axes are of unit length and
  // square to each other. The result goes through r, so out may be world itself.
  const float r[3] = {Dot(world, m), Dot(world, m + 4), Dot(world, m + 8)};
  Copy3(r, out);
}

// Both attachments and both pairs of axes in world coordinates, the common ground for moving a
// constraint from one pair of bodies to another.
struct CFrame {
  float attachment[2][3];
  float primary[2][3];
  float orthogonal[2][3];
};
// Read with the bodies attached at this moment. StoreFrame is its inverse, and the two taken
// around a change of bodies leave the joint where it stands in the world.
CFrame WorldFrame(const MdtConstraint* c) {
  CFrame f;
  for (int i = 0; i < 2; ++i) {
    const MdtBody* body = LiveBody(c, i);
    PointToWorld(body, c->attachment[i], f.attachment[i]);
    VectorToWorld(body, c->primary[i], f.primary[i]);
    VectorToWorld(body, c->orthogonal[i], f.orthogonal[i]);
  }
  return f;
}
void StoreFrame(MdtConstraint* c, const CFrame& f) {
  for (int i = 0; i < 2; ++i) {
    const MdtBody* body = LiveBody(c, i);
    PointToLocal(body, f.attachment[i], c->attachment[i]);
    VectorToLocal(body, f.primary[i], c->primary[i]);
    VectorToLocal(body, f.orthogonal[i], c->orthogonal[i]);
  }
}

// A spring of stiffness and damping as the library's error reduction and force mixing for a step of
// length h; none of either, or a hard stop, gives the world's own values.
void Spring(const MdtConstraint* c, float h, float k, float d, bool hard, dReal* erp, dReal* cfm) {
  *erp = MdtWorldGetGamma(c->world);
  *cfm = MdtWorldGetEpsilon(c->world);
  // A step length of zero, or a spring without stiffness or damping, has no conversion and keeps
  // the values set above.
  if (hard || !(k > 0 || d > 0) || !(h > 0)) return;
  // With h = 0.01, k = 1000 and d = 10 the denominator is 10 + 10 = 20, so the error reduction is
  // 10 / 20 = 0.5 and the force mixing 1 / 20 = 0.05. The same spring gives other numbers for
  // another step length, which is why Update runs before each step.
  const float denominator = h * std::max(k, 0.0f) + std::max(d, 0.0f);
  // A stiffness so small that its product with h rounds to zero would otherwise lead to a division
  // by zero.
  if (!(denominator > 0)) return;
  *erp = h * std::max(k, 0.0f) / denominator;
  *cfm = 1.0f / denominator;
}

// Anything not finite becomes 0, since clamp alone would hand a value that is not a number back
// unchanged.
float Clamp01(float v) {
  return std::clamp(Finite(v) ? v : 0.0f, 0.0f, 1.0f);
}

// Only the kinds with a library hinge, slider or hinge-2 are served; for the others the call does
// nothing, as their limits go through the motor.
void SetParam(const MdtConstraint* c, int parameter, dReal value) {
  switch (c->kind) {
    case KA_JOINT_HINGE:
      return dJointSetHingeParam(c->joint, parameter, value);
    case KA_JOINT_PRISMATIC:
      return dJointSetSliderParam(c->joint, parameter, value);
    case KA_JOINT_CAR_WHEEL:
      return dJointSetHinge2Param(c->joint, parameter, value);
    default:
      return;
  }
}
// Stops in the library: it ignores a lower stop above the upper one, so both are opened first.
void SetStops(dJointID joint, void (*set)(dJointID, int, dReal), int group, dReal lo, dReal hi) {
  set(joint, dParamHiStop + group, dInfinity);
  set(joint, dParamLoStop + group, -dInfinity);
  set(joint, dParamLoStop + group, lo);
  set(joint, dParamHiStop + group, hi);
}
void SetMotorParam(dJointID motor, int parameter, dReal value) {
  dJointSetAMotorParam(motor, parameter, value);
}

// The library reads its joints' angles and positions from the bodies: a joint without any has none.
bool HasBody(const MdtConstraint* c) {
  return dJointGetBody(Handle(c), 0) || dJointGetBody(Handle(c), 1);
}

// The value as the library counts it, in radians for a hinge. The position told to callers is this
// plus limitOffset.
float RawLimitPosition(const MdtConstraint* c) {
  if (!HasBody(c)) return 0;
  if (c->kind == KA_JOINT_HINGE) return static_cast<float>(dJointGetHingeAngle(c->joint));
  if (c->kind == KA_JOINT_PRISMATIC) return static_cast<float>(dJointGetSliderPosition(c->joint));
  return 0;
}

// ---- pushing the kit's values into the library ----

void ConfigureEulerMotor(MdtConstraint* c, const CFrame& f) {
  float a0[3], a2[3], cross[3];
  // Returning early leaves the motor with the axes it had, which is better than axes it cannot
  // work with.
  if (!Normalize(f.orthogonal[0], a0) || !Normalize(f.primary[1], a2)) return;
  Cross(a0, a2, cross);
  // The library's middle Euler axis is the cross product of the outer two.
  if (Dot(cross, cross) < 1e-6f) return;
  // In Euler mode the library wants the first axis fixed to the first body and the last to the
  // second; the 1 and 2 after the axis numbers say so. The axes are given in world coordinates and
  // then turn with their bodies.
  dJointSetAMotorAxis(c->motor, 0, 1, a0[0], a0[1], a0[2]);
  dJointSetAMotorAxis(c->motor, 2, 2, a2[0], a2[1], a2[2]);
}

// The library's hinge and car wheel take one anchor point for both bodies and measure the second body's
// attachment from where it stands at that moment. So that each body keeps its own attachment (a wheel
// whose suspension is compressed stays compressed, rather than taking its sag as its rest), the anchor
// is set while the second body stands shifted by the gap between the two attachments, then the body is
// put back.
template <typename TSet>
void AnchorWithGap(const MdtConstraint* c, const CFrame& f, TSet set) {
  // The second body is the one shifted because its attachment is what the library measures at the
  // moment of setting.
  const dBodyID second = dJointGetBody(c->joint, 1);
  // From the second attachment to the first. With the first at height 1.0 and the second at 0.8
  // the body is lifted by 0.2, its attachment then lies on the anchor and is stored as its own,
  // and lowering it again brings the gap of 0.2 back.
  const dReal gap[3] = {dReal(f.attachment[0][0]) - f.attachment[1][0],
                        dReal(f.attachment[0][1]) - f.attachment[1][1],
                        dReal(f.attachment[0][2]) - f.attachment[1][2]};
  // With one body missing or no gap there is nothing to keep apart, and the body is not touched.
  if (!second || !dJointGetBody(c->joint, 0) || (gap[0] == 0 && gap[1] == 0 && gap[2] == 0)) {
    set();
    return;
  }
  const dReal* at = dBodyGetPosition(second);
  // A copy is needed: the library returns a pointer to the body's live position, which the next
  // call changes.
  const dReal stood[3] = {at[0], at[1], at[2]};
  dBodySetPosition(second, stood[0] + gap[0], stood[1] + gap[1], stood[2] + gap[2]);
  set();
  // The stored numbers are put back, not the gap subtracted, so no rounding error builds up over
  // repeated calls.
  dBodySetPosition(second, stood[0], stood[1], stood[2]);
}

void Configure(MdtConstraint* c) {
  // Without a body the settings simply wait in the constraint; MdtConstraintSetBodies pushes them
  // once bodies are attached.
  if (!HasBody(c)) return;
  const CFrame f = WorldFrame(c);
  const float* p0 = f.attachment[0];
  const float* p1 = f.attachment[1];
  switch (c->kind) {
    case KA_JOINT_BALL_AND_SOCKET:
    case KA_JOINT_SKELETAL: {
      // This call sets both of the library's anchors from one point, so the second anchor has to
      // be written after it.
      dJointSetBallAnchor(c->joint, p0[0], p0[1], p0[2]);
      // The library takes the second anchor as it stands: in the second body's own frame (about its
      // centre of mass), or in the world's without a second body.
      const dBodyID second = dJointGetBody(c->joint, 1);
      // Starts as the world point, which is right when there is no second body, and is overwritten
      // with the body's own coordinates when there is one.
      dVector3 a2 = {p1[0], p1[1], p1[2], 0};
      if (second) dBodyGetPosRelPoint(second, p1[0], p1[1], p1[2], a2);
      dJointSetBallAnchor2(c->joint, a2[0], a2[1], a2[2]);
      break;
    }
    // It has no library joint to place; only its motor's axes are set, after the switch. Its
    // linear part is made of forces in UpdateLinearSprings.
    case KA_JOINT_SPRING6:
      break;
    case KA_JOINT_HINGE: {
      AnchorWithGap(c, f, [&] { dJointSetHingeAnchor(c->joint, p0[0], p0[1], p0[2]); });
      float a[3];
      if (Normalize(f.primary[0], a)) dJointSetHingeAxis(c->joint, a[0], a[1], a[2]);
      break;
    }
    case KA_JOINT_PRISMATIC: {
      float a[3];
      // A slider has a direction but no anchor, so the attachments are not passed on.
      if (Normalize(f.primary[0], a)) dJointSetSliderAxis(c->joint, a[0], a[1], a[2]);
      break;
    }
    case KA_JOINT_CAR_WHEEL: {
      AnchorWithGap(c, f, [&] { dJointSetHinge2Anchor(c->joint, p0[0], p0[1], p0[2]); });
      // The steering angle counts from the axes set now.
      c->steeringOffset = 0;
      float steering[3], spin[3], cross[3];
      if (Normalize(f.primary[0], steering) && Normalize(f.orthogonal[1], spin)) {
        Cross(steering, spin, cross);
        // The squared cross product is the squared sine of the angle between the axes, so pairs
        // closer than about 0.001 radians are left out. The hinge-2 needs two distinct directions,
        // and the previous axes stay in force.
        if (Dot(cross, cross) > 1e-6f) {
          const dReal a1[4] = {steering[0], steering[1], steering[2], 0};
          const dReal a2[4] = {spin[0], spin[1], spin[2], 0};
          dJointSetHinge2Axes(c->joint, a1, a2);
        }
      }
      break;
    }
    default:
      break;
  }
  // The cone's motor is in user mode with a single axis that UpdateCone sets for each step, so the
  // Euler axes must not be written to it.
  if (c->motor && c->kind != KA_JOINT_CONE_LIMIT) ConfigureEulerMotor(c, f);
}

// Writes the parts of a limit that do not depend on the step length. Must run after limitOffset is
// settled, since the stops are computed from it.
void ApplyLimit(MdtConstraint* c) {
  const MdtLimitParams& l = c->limit;
  // Callers count positions with the offset, the library without. With an offset of 0.5, a lower
  // stop at 0.2 is set in the library at -0.3. A stop that is not in use is moved to infinity.
  const dReal lo = l.limited && l.hasLower ? l.lower.position - c->limitOffset : -dInfinity;
  const dReal hi = l.limited && l.hasUpper ? l.upper.position - c->limitOffset : dInfinity;
  if (c->kind == KA_JOINT_HINGE) SetStops(c->joint, dJointSetHingeParam, 0, lo, hi);
  if (c->kind == KA_JOINT_PRISMATIC) SetStops(c->joint, dJointSetSliderParam, 0, lo, hi);
  SetParam(c, dParamVel, l.driveVelocity);
  // A largest force of zero is how the library switches a motor off, whatever its velocity.
  SetParam(c, dParamFMax, l.driven ? std::max(l.driveForce, 0.0f) : 0.0f);
  SetParam(c, dParamCFM, l.forceMixing > 0 ? l.forceMixing : MdtWorldGetEpsilon(c->world));
}

// The stops' softness for the step: the library has one for both stops, so it takes the nearer one's.
void UpdateLimit(MdtConstraint* c, float h) {
  if (!HasBody(c)) return;
  const MdtLimitParams& l = c->limit;
  // In the caller's measure, so that it can be compared with the stop positions as they were
  // given.
  const float at = RawLimitPosition(c) + c->limitOffset;
  // With stops at 0 and 1 and the joint at 0.3, the distances are 0.3 and 0.7 and the lower one is
  // taken; a tie goes to the lower one as well. With no upper stop the lower is used even if it is
  // not set, which is harmless because its position is then at infinity.
  const bool upper =
      l.hasUpper && (!l.hasLower || std::fabs(at - l.upper.position) < std::fabs(at - l.lower.position));
  const MdtLimitStop& stop = upper ? l.upper : l.lower;
  dReal erp, cfm;
  Spring(c, h, stop.stiffness, stop.damping, !l.softStops, &erp, &cfm);
  SetParam(c, dParamStopERP, erp);
  SetParam(c, dParamStopCFM, cfm);
  SetParam(c, dParamBounce, l.bounce ? Clamp01(stop.restitution) : 0.0f);
}

void ApplyCarWheel(MdtConstraint* c) {
  if (c->steeringLocked) {
    // The lock holds the wheel at the angle it has now and not at straight ahead; each later call
    // reads the angle again.
    const dReal angle = HasBody(c) ? dJointGetHinge2Angle1(c->joint) : 0;
    // Equal stops leave the steering axis no room to move.
    SetStops(c->joint, dJointSetHinge2Param, 0, angle, angle);
  } else {
    SetStops(c->joint, dJointSetHinge2Param, 0, -dInfinity, dInfinity);
  }
  // The plain parameters belong to the steering axis and those ending in 2 to the spin axis.
  SetParam(c, dParamVel, c->steeringDrive[0]);
  SetParam(c, dParamFMax, std::max(c->steeringDrive[1], 0.0f));
  SetParam(c, dParamVel2, c->hingeDrive[0]);
  SetParam(c, dParamFMax2, std::max(c->hingeDrive[1], 0.0f));
}

void UpdateCarWheel(MdtConstraint* c, float h) {
  dReal erp, cfm;
  // Never passed as hard, so any stiffness or damping above zero gives a springy suspension.
  Spring(c, h, c->suspension[0], c->suspension[1], false, &erp, &cfm);
  SetParam(c, dParamSuspensionERP, erp);
  SetParam(c, dParamSuspensionCFM, cfm);
}

// Skeletal, angular3 and spring6: limits, drives and the free axes' mixing of the Euler motor.
void ApplyEulerMotor(MdtConstraint* c) {
  for (int k = 0; k < 3; ++k) {
    // The library numbers the same parameters once per axis, each set dParamGroup after the one
    // before.
    const int g = dParamGroup * k;
    dReal lo = -dInfinity, hi = dInfinity, velocity = 0, force = 0, bounce = 0, mixing = 0, fudge = 1;
    if (c->kind == KA_JOINT_SKELETAL) {
      const MdtSkeletalParams& s = c->skeletal;
      const float angle = k == 0 ? s.coneAngle : k == 1 ? s.coneSecondaryAngle : s.twistAngle;
      const bool on = k < 2 ? s.coneLimitMode != 0 : s.twistLimitMode != 0;
      if (on) {
        // The range is symmetric and the sign of the angle does not matter: 0.5 and -0.5 both
        // allow -0.5 to 0.5.
        lo = -std::fabs(angle);
        hi = std::fabs(angle);
      }
      if (s.angularDrive) {
        velocity = s.drive[k];
        // One force limit serves all three axes, while each has its own velocity.
        force = std::max(s.drive[3], 0.0f);
      }
      bounce = k < 2 ? Clamp01(s.cone[2]) : 0.0f;
      mixing = s.axisForceMixing[k];
      fudge = Clamp01(s.axisFudge[k]);
    } else if (c->kind == KA_JOINT_ANGULAR3) {
      // The first two axes are always held at zero; the third is held as well unless rotation is
      // enabled, and then it turns freely.
      if (k < 2 || !c->rotationEnabled) lo = hi = 0;
    } else if (c->kind == KA_JOINT_SPRING6) {
      const MdtSpring6Params& s = c->spring;
      // Both stops at the rest angle mean that any deviation presses on a stop, and the softness
      // from UpdateEulerMotor makes that stop act as a spring. An axis with neither stiffness nor
      // damping stays free.
      if (s.angularStiffness[k] > 0 || s.angularDamping[k] > 0) lo = hi = s.angularRest[k];
    }
    SetStops(c->motor, SetMotorParam, g, lo, hi);
    dJointSetAMotorParam(c->motor, dParamVel + g, velocity);
    dJointSetAMotorParam(c->motor, dParamFMax + g, force);
    dJointSetAMotorParam(c->motor, dParamBounce + g, bounce);
    dJointSetAMotorParam(c->motor, dParamCFM + g, mixing > 0 ? mixing : MdtWorldGetEpsilon(c->world));
    dJointSetAMotorParam(c->motor, dParamFudgeFactor + g, fudge);
  }
}

// Writes the stops' softness for a step of length h. It does not move any stop, so a change that
// turns an axis on or off needs ApplyEulerMotor as well.
void UpdateEulerMotor(MdtConstraint* c, float h) {
  for (int k = 0; k < 3; ++k) {
    float stiffness = 0, damping = 0;
    bool hard = false;
    if (c->kind == KA_JOINT_SKELETAL) {
      const MdtSkeletalParams& s = c->skeletal;
      // The order matches the angles in ApplyEulerMotor: cone on axis 0, secondary cone on axis 1,
      // twist on axis 2.
      const float* pair = k == 0 ? s.cone : k == 1 ? s.coneSecondary : s.twist;
      stiffness = pair[0];
      damping = pair[1];
      hard = s.hardLimitMode != 0;
    } else if (c->kind == KA_JOINT_ANGULAR3) {
      stiffness = c->stiffness;
      damping = c->damping;
    } else {
      stiffness = c->spring.angularStiffness[k];
      damping = c->spring.angularDamping[k];
    }
    dReal erp, cfm;
    Spring(c, h, stiffness, damping, hard, &erp, &cfm);
    dJointSetAMotorParam(c->motor, dParamStopERP + dParamGroup * k, erp);
    dJointSetAMotorParam(c->motor, dParamStopCFM + dParamGroup * k, cfm);
  }
}

// Spring6's linear springs as forces at the two attachments, per axis of the first body's frame.
void UpdateLinearSprings(MdtConstraint* c) {
  MdtBody* b0 = LiveBody(c, 0);
  MdtBody* b1 = LiveBody(c, 1);
  if (!b0 && !b1) return;
  const CFrame f = WorldFrame(c);
  // Starts at zero, so a side held by the world counts as standing still.
  float velocity[2][3] = {};
  for (int i = 0; i < 2; ++i) {
    MdtBody* body = i == 0 ? b0 : b1;
    if (!body) continue;
    const float* p = f.attachment[i];
    dVector3 v;
    // The velocity of the attachment point, including what the body's spin adds there, not that of
    // the body's centre.
    dBodyGetPointVel(KaBodyLibraryId(body), p[0], p[1], p[2], v);
    for (int k = 0; k < 3; ++k) velocity[i][k] = static_cast<float>(v[k]);
  }
  float offset[3], rate[3];
  for (int k = 0; k < 3; ++k) {
    // Both differences are second minus first, so the computed force is the one on the second
    // body.
    offset[k] = f.attachment[1][k] - f.attachment[0][k];
    rate[k] = velocity[1][k] - velocity[0][k];
  }
  float localOffset[3], localRate[3], localForce[3], force[3];
  // Without a first body the springs act along the world's axes.
  VectorToLocal(b0, offset, localOffset);
  VectorToLocal(b0, rate, localRate);
  const MdtSpring6Params& s = c->spring;
  // With stiffness 100, offset 0.3, rest 0.1, damping 2 and rate 0.5 the force along an axis is
  // -100 * 0.2 - 2 * 0.5 = -21, pulling the second body back toward the rest length.
  for (int k = 0; k < 3; ++k)
    localForce[k] =
        -s.linearStiffness[k] * (localOffset[k] - s.linearRest[k]) - s.linearDamping[k] * localRate[k];
  VectorToWorld(b0, localForce, force);
  // A force that overflowed is dropped for this step, as one such value would spread to the
  // bodies' positions.
  if (!Finite3(force)) return;
  const float* p0 = f.attachment[0];
  const float* p1 = f.attachment[1];
  // The two forces are equal and opposite, each at its own body's attachment. A side held by the
  // world receives none.
  if (b1) MdtBodyAddForceAtPosition(b1, force[0], force[1], force[2], p1[0], p1[1], p1[2]);
  if (b0) MdtBodyAddForceAtPosition(b0, -force[0], -force[1], -force[2], p0[0], p0[1], p0[2]);
}

// The cone limit: one motor axis across the two primary axes, its angle the angle between them.
void UpdateCone(MdtConstraint* c, float h) {
  if (!HasBody(c)) return;
  const CFrame f = WorldFrame(c);
  float a0[3], a1[3], axis[3];
  if (!Normalize(f.primary[0], a0) || !Normalize(f.primary[1], a1)) return;
  // Rounding can put the dot product of two unit vectors slightly above 1, where acos has no
  // result.
  const float cosine = std::clamp(Dot(a0, a1), -1.0f, 1.0f);
  Cross(a0, a1, axis);
  // When the primary axes lie along one line their cross product has no direction. The first
  // body's orthogonal axis then stands in, so that the motor still has an axis.
  if (!Normalize(axis, axis) && !Normalize(f.orthogonal[0], axis)) return;
  // The axis is fixed to neither body, so it holds only for the present pose and has to be worked
  // out again for each step.
  dJointSetAMotorAxis(c->motor, 0, 0, axis[0], axis[1], axis[2]);
  // In user mode the library does not measure the angle itself and works with the one given here.
  dJointSetAMotorAngle(c->motor, 0, std::acos(cosine));
  // The angle from acos is never negative, so an upper stop is enough: with a limit of 0.5 and the
  // axes 0.7 apart, the stop is passed by 0.2.
  SetStops(c->motor, SetMotorParam, 0, -dInfinity, c->coneAngle);
  dReal erp, cfm;
  Spring(c, h, c->coneStiffness, c->coneDamping, false, &erp, &cfm);
  dJointSetAMotorParam(c->motor, dParamStopERP, erp);
  dJointSetAMotorParam(c->motor, dParamStopCFM, cfm);
}

// The part of a constraint that depends on the step length or the current pose. A ball and socket
// has none and falls to the default.
void Update(MdtConstraint* c, float h) {
  if (!HasBody(c)) return;
  switch (c->kind) {
    case KA_JOINT_HINGE:
    case KA_JOINT_PRISMATIC:
      return UpdateLimit(c, h);
    case KA_JOINT_CAR_WHEEL:
      return UpdateCarWheel(c, h);
    case KA_JOINT_SKELETAL:
    case KA_JOINT_ANGULAR3:
      return UpdateEulerMotor(c, h);
    case KA_JOINT_SPRING6:
      UpdateEulerMotor(c, h);
      return UpdateLinearSprings(c);
    case KA_JOINT_CONE_LIMIT:
      return UpdateCone(c, h);
    default:
      return;
  }
}

// Everything again, after the bodies or the geometry changed.
void Refresh(MdtConstraint* c) {
  // Comes first because setting anchors and axes changes what the library's angles count from, and
  // the Apply functions below read those angles.
  Configure(c);
  switch (c->kind) {
    case KA_JOINT_HINGE:
    case KA_JOINT_PRISMATIC:
      ApplyLimit(c);
      break;
    case KA_JOINT_CAR_WHEEL:
      ApplyCarWheel(c);
      break;
    case KA_JOINT_SKELETAL:
    case KA_JOINT_ANGULAR3:
    case KA_JOINT_SPRING6:
      ApplyEulerMotor(c);
      break;
    default:
      break;
  }
  // The forces of the linear springs belong to a step, not to a refresh.
  if (c->kind != KA_JOINT_SPRING6)
    Update(c, c->step);
  else
    UpdateEulerMotor(c, c->step);
}

// Accepts null, so the public calls that begin with it turn away a null constraint and one of the
// wrong kind together.
bool Is(const MdtConstraint* c, KaJointKind kind) {
  return c && c->kind == kind;
}

}  // namespace

// ---- the world's hooks ----

namespace {

// A car wheel whose spin axis has been turned onto its steering axis (a wheel body placed so, from a
// damaged savegame or a script) has no hinge the library can solve: the wheel body is turned a quarter
// turn about its centre, across the steering axis, so that the two axes stand square again (told).
void SquareCarWheelAxes(MdtConstraint* c) {
  const dBodyID wheel = dJointGetBody(c->joint, 1);
  // The turn is done on the wheel only, and only while both bodies are there.
  if (!wheel || !dJointGetBody(c->joint, 0)) return;
  dVector3 steering, spin;
  dJointGetHinge2Axis1(c->joint, steering);
  dJointGetHinge2Axis2(c->joint, spin);
  dVector3 cross;
  dCalcVectorCross3(cross, steering, spin);
  // The squared sine of the angle between the axes; above 1e-8, an angle of about 0.0001 radians,
  // the axes are left alone.
  if (dCalcVectorDot3(cross, cross) > 1e-8) return;
  // A line square to the steering axis: its cross with the world axis it is least along.
  const dReal ax = std::fabs(steering[0]), ay = std::fabs(steering[1]), az = std::fabs(steering[2]);
  // Exactly one component becomes 1, ties going to the earlier axis. For steering (0, 0, 1) x is
  // chosen, the cross product gives (0, 1, 0), and a quarter turn about that brings a spin axis
  // from z to x.
  const dVector3 least = {ax <= ay && ax <= az ? 1.0 : 0.0, ay < ax && ay <= az ? 1.0 : 0.0,
                          az < ax && az < ay ? 1.0 : 0.0};
  dVector3 across;
  dCalcVectorCross3(across, steering, least);
  if (!dSafeNormalize3(across)) return;
  dQuaternion turn, now, turned;
  constexpr dReal kQuarterTurn = 1.5707963267948966;
  dQFromAxisAndAngle(turn, across[0], across[1], across[2], kQuarterTurn);
  const dReal* q = dBodyGetQuaternion(wheel);
  // Copied because the library returns a pointer into the body, which is about to be given a new
  // rotation.
  for (int k = 0; k < 4; ++k) now[k] = q[k];
  // The turn stands on the left, so it is applied in world axes on top of the rotation the body
  // already has.
  dQMultiply0(turned, turn, now);
  dBodySetQuaternion(wheel, turned);
  ReportJoint(c, KA_RANGE_JOINT);
}

}  // namespace

void KaConstraintsBeforeStep(MdtWorld* world, float seconds) {
  for (MdtConstraint* c : KaWorldConstraints(world)) {
    // Noted for disabled constraints as well, so that a setter called later uses the current step
    // length.
    c->step = seconds;
    if (!dJointIsEnabled(Handle(c))) continue;
    // Done before the world steps, while the wheel can still be turned without the library having
    // to solve for two parallel axes.
    if (c->kind == KA_JOINT_CAR_WHEEL && c->joint) SquareCarWheelAxes(c);
    Update(c, seconds);
  }
}

// A disabled constraint leaves first and second untouched; an enabled one writes them even when
// the answer is false, with null for a missing body.
bool KaConstraintBodiesIfEnabled(const MdtConstraint* c, MdtBody*& first, MdtBody*& second) {
  if (!dJointIsEnabled(Handle(c))) return false;
  first = LiveBody(c, 0);
  second = LiveBody(c, 1);
  return first && second;
}

void KaConstraintsDestroyAll(MdtWorld* world) {
  // This is the live list, not a copy: each destroy removes its own entry, so the loop ends, and
  // taking the last one avoids walking an iterator over a list that shrinks.
  std::vector<MdtConstraint*>& list = KaWorldConstraints(world);
  while (!list.empty()) MdtConstraintDestroy(list.back());
}

// ---- constraints ----

MdtConstraint* MdtConstraintCreate(MdtWorld* world, KaJointKind kind) {
  if (!world) return nullptr;
  KaAttachThread();
  const dWorldID id = KaWorldLibraryId(world);
  auto* c = new MdtConstraint();
  c->kind = kind;
  c->world = world;
  switch (kind) {
    case KA_JOINT_BALL_AND_SOCKET:
      // Made without a joint group, because the library destroys a grouped joint only with its
      // whole group and constraints are destroyed one at a time.
      c->joint = dJointCreateBall(id, nullptr);
      break;
    case KA_JOINT_HINGE:
      c->joint = dJointCreateHinge(id, nullptr);
      break;
    case KA_JOINT_PRISMATIC:
      c->joint = dJointCreateSlider(id, nullptr);
      break;
    case KA_JOINT_CAR_WHEEL:
      c->joint = dJointCreateHinge2(id, nullptr);
      break;
    case KA_JOINT_SKELETAL:
      // The ball comes first, then the case below adds the motor.
      c->joint = dJointCreateBall(id, nullptr);
      [[fallthrough]];
    case KA_JOINT_ANGULAR3:
    case KA_JOINT_SPRING6:
      c->motor = dJointCreateAMotor(id, nullptr);
      // In Euler mode the library has three axes and measures their angles from the bodies.
      dJointSetAMotorMode(c->motor, dAMotorEuler);
      break;
    case KA_JOINT_CONE_LIMIT:
      c->motor = dJointCreateAMotor(id, nullptr);
      // User mode, because the cone's axis and angle come from UpdateCone.
      dJointSetAMotorMode(c->motor, dAMotorUser);
      dJointSetAMotorNumAxes(c->motor, 1);
      break;
    default:
      // An unsupported kind is given back before it enters the world's list.
      delete c;
      return nullptr;
  }
  KaWorldConstraints(world).push_back(c);
  // No bodies are attached yet, so this writes only the settings that need none; the geometry
  // follows with MdtConstraintSetBodies.
  Refresh(c);
  return c;
}

int32_t MdtWorldGetConstraintCount(MdtWorld* world) {
  return world ? static_cast<int32_t>(KaWorldConstraints(world).size()) : 0;
}

// The index follows creation order and shifts down when an earlier constraint is destroyed, so it
// is no lasting name for one.
MdtConstraint* MdtWorldGetConstraint(MdtWorld* world, int32_t index) {
  if (!world || index < 0) return nullptr;
  const std::vector<MdtConstraint*>& list = KaWorldConstraints(world);
  return static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
}

void MdtConstraintDestroy(MdtConstraint* c) {
  if (!c) return;
  std::vector<MdtConstraint*>& list = KaWorldConstraints(c->world);
  // Taken off the list before anything is freed, so the list never holds a dead constraint.
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
  // The joints go before the constraint, since the library holds a pointer to the feedback buffer
  // that the constraint owns.
  if (c->joint) dJointDestroy(c->joint);
  if (c->motor) dJointDestroy(c->motor);
  delete c;
}

// The first call only asks the library to record forces and returns false; the numbers come with
// the next step. A call in between reads zeros, because the buffer starts zeroed. Kinds with a
// motor alone have no joint force and return false.
bool MdtConstraintGetForce(MdtConstraint* c, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (!c || !c->joint) return false;
  if (!c->feedback) {
    c->feedback = std::make_unique<dJointFeedback>();
    dJointSetFeedback(c->joint, c->feedback.get());
    return false;
  }
  // The library leaves a disabled joint's last forces in place: it holds nothing now.
  if (!dJointIsEnabled(c->joint)) return true;
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(c->feedback->f1[i]);
  // A force that is not finite is reported as no answer.
  return Finite3(out);
}

KaJointKind MdtConstraintGetKind(const MdtConstraint* c) {
  return c->kind;
}

bool MdtConstraintNeedsTwoBodies(KaJointKind kind) {
  return kind == KA_JOINT_CAR_WHEEL;
}

// Gives the anchors where the library has them, in world coordinates, as opposed to the
// attachments stored here. Prismatic and motor-only constraints have none and return false with
// the outputs untouched.
bool MdtConstraintGetLibraryAnchors(const MdtConstraint* c, float first[3], float second[3]) {
  if (!c || !c->joint || !HasBody(c)) return false;
  dVector3 a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
  switch (c->kind) {
    case KA_JOINT_BALL_AND_SOCKET:
    case KA_JOINT_SKELETAL:
      dJointGetBallAnchor(c->joint, a);
      dJointGetBallAnchor2(c->joint, b);
      break;
    case KA_JOINT_HINGE:
      dJointGetHingeAnchor(c->joint, a);
      dJointGetHingeAnchor2(c->joint, b);
      break;
    case KA_JOINT_CAR_WHEEL:
      dJointGetHinge2Anchor(c->joint, a);
      dJointGetHinge2Anchor2(c->joint, b);
      break;
    default:
      return false;
  }
  for (int k = 0; k < 3; ++k) {
    first[k] = static_cast<float>(a[k]);
    second[k] = static_cast<float>(b[k]);
  }
  return true;
}
MdtWorld* MdtConstraintGetWorld(const MdtConstraint* c) {
  return c->world;
}
void MdtConstraintEnable(MdtConstraint* c) {
  if (c->joint) dJointEnable(c->joint);
  if (c->motor) dJointEnable(c->motor);
}
void MdtConstraintDisable(MdtConstraint* c) {
  if (c->joint) dJointDisable(c->joint);
  if (c->motor) dJointDisable(c->motor);
}
bool MdtConstraintIsEnabled(const MdtConstraint* c) {
  return dJointIsEnabled(Handle(c)) != 0;
}

// False has two meanings: for one body given twice, or a car wheel short of a body, nothing is
// changed; for a body of another world the attachment still goes ahead with the world in its
// place.
bool MdtConstraintSetBodies(MdtConstraint* c, MdtBody* first, MdtBody* second) {
  bool ok = true;
  for (MdtBody** body : {&first, &second}) {
    // Done before the checks below, so a car wheel given a body of another world counts as lacking
    // one and is refused.
    if (*body && MdtBodyGetWorld(*body) != c->world) {
      *body = nullptr;
      ok = false;
    }
  }
  // The library cannot join a body to itself, nor make a car wheel of fewer than two bodies.
  if (first && first == second) return false;
  if (MdtConstraintNeedsTwoBodies(c->kind) && (!first || !second)) return false;
  // Taken while the old bodies are still attached. An attachment at world (5, 0, 0) handed to an
  // unturned body at (4, 0, 0) is then stored by StoreFrame as (1, 0, 0), and the joint does not
  // jump.
  const CFrame f = WorldFrame(c);
  const dBodyID b0 = KaBodyLibraryId(first);
  const dBodyID b1 = KaBodyLibraryId(second);
  if (c->joint) dJointAttach(c->joint, b0, b1);
  if (c->motor) dJointAttach(c->motor, b0, b1);
  StoreFrame(c, f);
  Refresh(c);
  return ok;
}

MdtBody* MdtConstraintGetBody(const MdtConstraint* c, int32_t index) {
  if (index < 0 || index > 1) return nullptr;
  return LiveBody(c, index);
}

void MdtConstraintSetPosition(MdtConstraint* c, const float position[3]) {
  if (!JointPoint(c, position)) return;
  CFrame f = WorldFrame(c);
  // Both attachments go to the same point, which closes any gap between them.
  Copy3(position, f.attachment[0]);
  Copy3(position, f.attachment[1]);
  StoreFrame(c, f);
  Configure(c);
}
void MdtConstraintGetPosition(const MdtConstraint* c, float out[3]) {
  MdtConstraintBodyGetPosition(c, 0, out);
}
void MdtConstraintBodySetPosition(MdtConstraint* c, int32_t index, const float position[3]) {
  if (index < 0 || index > 1 || !JointPoint(c, position)) return;
  // Only this body's attachment moves. The gap this may open to the other one is kept by
  // AnchorWithGap for hinges and car wheels, while a ball joint pulls the two together.
  PointToLocal(LiveBody(c, index), position, c->attachment[index]);
  Configure(c);
}
void MdtConstraintBodyGetPosition(const MdtConstraint* c, int32_t index, float out[3]) {
  if (index < 0 || index > 1) return;
  PointToWorld(LiveBody(c, index), c->attachment[index], out);
}

void MdtConstraintSetAxes(MdtConstraint* c, const float primary[3], const float orthogonal[3]) {
  // One world direction is stored twice, once in each body's frame, so the two copies agree now
  // and part as the bodies turn against each other.
  for (int i = 0; i < 2; ++i) {
    float p[3], o[3];
    const MdtBody* body = LiveBody(c, i);
    // An axis without a usable direction is passed over and the stored one stays; the other axis
    // is still taken.
    if (Normalize(primary, p)) VectorToLocal(body, p, c->primary[i]);
    if (Normalize(orthogonal, o)) VectorToLocal(body, o, c->orthogonal[i]);
  }
  Refresh(c);
}
void MdtConstraintBodySetAxes(MdtConstraint* c, int32_t index, const float primary[3],
                              const float orthogonal[3]) {
  if (index < 0 || index > 1) return;
  float p[3], o[3];
  const MdtBody* body = LiveBody(c, index);
  if (Normalize(primary, p)) VectorToLocal(body, p, c->primary[index]);
  if (Normalize(orthogonal, o)) VectorToLocal(body, o, c->orthogonal[index]);
  Refresh(c);
}
void MdtConstraintBodyGetAxes(const MdtConstraint* c, int32_t index, float primary[3], float orthogonal[3]) {
  if (index < 0 || index > 1) return;
  const MdtBody* body = LiveBody(c, index);
  VectorToWorld(body, c->primary[index], primary);
  VectorToWorld(body, c->orthogonal[index], orthogonal);
}

// ---- limits ----

bool MdtConstraintGetLimit(const MdtConstraint* c, MdtLimitParams* out) {
  if (!Is(c, KA_JOINT_HINGE) && !Is(c, KA_JOINT_PRISMATIC)) return false;
  *out = c->limit;
  // The stored position is not used; the current one is read from the library and shifted into the
  // caller's measure.
  out->position = RawLimitPosition(c) + c->limitOffset;
  return true;
}

bool MdtConstraintSetLimit(MdtConstraint* c, const MdtLimitParams& given) {
  if (!Is(c, KA_JOINT_HINGE) && !Is(c, KA_JOINT_PRISMATIC)) return false;
  // Checked and clamped in a copy, so a refusal at any point leaves the constraint as it was.
  MdtLimitParams limit = given;
  const float speed = c->kind == KA_JOINT_HINGE ? kKaLargestAngularSpeed : kKaLargestSpeed;
  for (MdtLimitStop* stop : {&limit.lower, &limit.upper}) {
    if (!JointValue(c, stop->stiffness, kKaLargestParameter) ||
        !JointValue(c, stop->damping, kKaLargestParameter) || !JointValue(c, stop->restitution, 1.0f) ||
        !JointValue(c, stop->position, kKaWorldExtent))
      return false;
  }
  if (!JointValue(c, limit.position, kKaWorldExtent) || !JointValue(c, limit.driveVelocity, speed) ||
      !DriveForce(c, limit.driveForce) || !JointValue(c, limit.forceMixing, 1.0f))
    return false;
  c->limit = limit;
  // The given position names where the joint is now and moves nothing. If the library says 0.2 and
  // the caller 1.0, the offset is 0.8, and an upper stop at 1.5 goes to the library as 0.7.
  c->limitOffset = limit.position - RawLimitPosition(c);
  c->limit.position = 0;
  // Must follow the new offset, which the stops are computed from.
  ApplyLimit(c);
  UpdateLimit(c, c->step);
  return true;
}

// ---- car wheel ----

bool MdtCarWheelGetParams(const MdtConstraint* c, MdtCarWheelParams* out) {
  if (!Is(c, KA_JOINT_CAR_WHEEL)) return false;
  *out = MdtCarWheelParams{};
  std::memcpy(out->steeringDrive, c->steeringDrive, sizeof out->steeringDrive);
  out->steeringLocked = c->steeringLocked;
  std::memcpy(out->hingeDrive, c->hingeDrive, sizeof out->hingeDrive);
  std::memcpy(out->suspension, c->suspension, sizeof out->suspension);
  // Without bodies the measured values keep their defaults and only the settings are filled in.
  if (!HasBody(c)) return true;
  dVector3 v;
  // The steering axis has to be read before the travel is worked out, as the travel is measured
  // along it.
  dJointGetHinge2Axis1(c->joint, v);
  for (int k = 0; k < 3; ++k) out->steeringAxis[k] = static_cast<float>(v[k]);
  dJointGetHinge2Axis2(c->joint, v);
  for (int k = 0; k < 3; ++k) out->hingeAxis[k] = static_cast<float>(v[k]);
  out->steeringAngle = static_cast<float>(dJointGetHinge2Angle1(c->joint)) + c->steeringOffset;
  out->steeringRate = static_cast<float>(dJointGetHinge2Angle1Rate(c->joint));
  out->hingeAngle = static_cast<float>(dJointGetHinge2Angle2(c->joint));
  out->hingeRate = static_cast<float>(dJointGetHinge2Angle2Rate(c->joint));
  // The travel: how far the wheel's attachment has moved from the body's along the steering axis.
  dVector3 a1, a2;
  dJointGetHinge2Anchor(c->joint, a1);
  dJointGetHinge2Anchor2(c->joint, a2);
  float travel[3], rate[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) travel[k] = static_cast<float>(a2[k] - a1[k]);
  for (int i = 0; i < 2; ++i) {
    MdtBody* body = LiveBody(c, i);
    if (!body) continue;
    const dReal* at = i == 0 ? a1 : a2;
    dVector3 pv;
    dBodyGetPointVel(KaBodyLibraryId(body), at[0], at[1], at[2], pv);
    // Adding the wheel's velocity and taking off the body's leaves the speed at which the two
    // attachments part.
    for (int k = 0; k < 3; ++k) rate[k] += static_cast<float>(i == 0 ? -pv[k] : pv[k]);
  }
  out->suspensionPosition = Dot(travel, out->steeringAxis);
  out->suspensionRate = Dot(rate, out->steeringAxis);
  return true;
}

void MdtCarWheelSetSteeringDrive(MdtConstraint* c, float velocity, float force) {
  if (!Is(c, KA_JOINT_CAR_WHEEL) || !JointValue(c, velocity, kKaLargestAngularSpeed) || !DriveForce(c, force))
    return;
  c->steeringDrive[0] = velocity;
  c->steeringDrive[1] = force;
  ApplyCarWheel(c);
}
void MdtCarWheelSetSteeringAngle(MdtConstraint* c, float angle) {
  if (!Is(c, KA_JOINT_CAR_WHEEL) || !JointValue(c, angle, kKaLargestParameter)) return;
  const float raw = HasBody(c) ? static_cast<float>(dJointGetHinge2Angle1(c->joint)) : 0.0f;
  // Renames the current angle without turning the wheel: if the library says 0.1 and the caller
  // 0.3, the offset becomes 0.2. The next Configure sets it back to zero.
  c->steeringOffset = angle - raw;
}
void MdtCarWheelSetSteeringLock(MdtConstraint* c, bool locked) {
  if (!Is(c, KA_JOINT_CAR_WHEEL)) return;
  c->steeringLocked = locked;
  ApplyCarWheel(c);
}
void MdtCarWheelSetHingeDrive(MdtConstraint* c, float velocity, float force) {
  if (!Is(c, KA_JOINT_CAR_WHEEL) || !JointValue(c, velocity, kKaLargestAngularSpeed) || !DriveForce(c, force))
    return;
  c->hingeDrive[0] = velocity;
  c->hingeDrive[1] = force;
  ApplyCarWheel(c);
}
void MdtCarWheelSetSuspension(MdtConstraint* c, const float given[6]) {
  if (!Is(c, KA_JOINT_CAR_WHEEL)) return;
  float values[6];
  std::memcpy(values, given, sizeof values);
  for (int k = 0; k < 6; ++k)
    if (!JointValue(c, values[k], k < 2 ? kKaLargestParameter : kKaWorldExtent)) return;
  std::memcpy(c->suspension, values, sizeof c->suspension);
  // Uses the last step's length so the change is in force at once; the next step computes it again
  // with its own.
  UpdateCarWheel(c, c->step);
}

// ---- skeletal ----

bool MdtSkeletalGetParams(const MdtConstraint* c, MdtSkeletalParams* out) {
  if (!Is(c, KA_JOINT_SKELETAL)) return false;
  *out = c->skeletal;
  // The angles, axes and rates below are measured from the bodies; without any, the stored
  // parameters are returned as they are.
  if (!HasBody(c)) return true;
  for (int k = 0; k < 3; ++k) {
    out->axisAngle[k] = static_cast<float>(dJointGetAMotorAngle(c->motor, k));
    dVector3 v;
    dJointGetAMotorAxis(c->motor, k, v);
    for (int i = 0; i < 3; ++i) out->axes[k][i] = static_cast<float>(v[i]);
    out->angularVelocity[k] = static_cast<float>(dJointGetAMotorAngleRate(c->motor, k));
  }
  return true;
}

bool MdtSkeletalSetParams(MdtConstraint* c, const MdtSkeletalParams& given) {
  if (!Is(c, KA_JOINT_SKELETAL)) return false;
  MdtSkeletalParams p = given;
  // The pointers lead into the copy, so clamping a value changes what will be stored and a refusal
  // leaves the constraint as it was.
  float* const speeds[] = {&p.drive[0], &p.drive[1], &p.drive[2]};
  for (float* v : speeds)
    if (!JointValue(c, *v, kKaLargestAngularSpeed)) return false;
  float* const values[] = {&p.drive[3],
                           &p.coneAngle,
                           &p.coneSecondaryAngle,
                           &p.twistAngle,
                           &p.cone[0],
                           &p.cone[1],
                           &p.cone[2],
                           &p.coneSecondary[0],
                           &p.coneSecondary[1],
                           &p.twist[0],
                           &p.twist[1],
                           &p.axisForceMixing[0],
                           &p.axisForceMixing[1],
                           &p.axisForceMixing[2],
                           &p.axisFudge[0],
                           &p.axisFudge[1],
                           &p.axisFudge[2]};
  // The fourth drive value is a force and may be the unlimited one, so it takes its own check.
  for (float* v : values)
    if (v == &p.drive[3] ? !DriveForce(c, *v) : !JointValue(c, *v, kKaLargestParameter)) return false;
  c->skeletal = p;
  ApplyEulerMotor(c);
  UpdateEulerMotor(c, c->step);
  return true;
}

// ---- angular3 ----

bool MdtAngular3SetRotationEnabled(MdtConstraint* c, bool enabled) {
  if (!Is(c, KA_JOINT_ANGULAR3)) return false;
  c->rotationEnabled = enabled;
  // Only the third axis's stops change here; the stiffness and damping setters change only
  // softness and so call UpdateEulerMotor.
  ApplyEulerMotor(c);
  return true;
}
bool MdtAngular3IsRotationEnabled(const MdtConstraint* c) {
  return Is(c, KA_JOINT_ANGULAR3) && c->rotationEnabled;
}
bool MdtAngular3SetStiffness(MdtConstraint* c, float stiffness) {
  if (!Is(c, KA_JOINT_ANGULAR3) || !JointValue(c, stiffness, kKaLargestParameter)) return false;
  c->stiffness = stiffness;
  UpdateEulerMotor(c, c->step);
  return true;
}
bool MdtAngular3SetDamping(MdtConstraint* c, float damping) {
  if (!Is(c, KA_JOINT_ANGULAR3) || !JointValue(c, damping, kKaLargestParameter)) return false;
  c->damping = damping;
  UpdateEulerMotor(c, c->step);
  return true;
}
float MdtAngular3GetStiffness(const MdtConstraint* c) {
  return Is(c, KA_JOINT_ANGULAR3) ? c->stiffness : 0.0f;
}
float MdtAngular3GetDamping(const MdtConstraint* c) {
  return Is(c, KA_JOINT_ANGULAR3) ? c->damping : 0.0f;
}

// ---- spring6 ----

bool MdtSpring6GetParams(const MdtConstraint* c, MdtSpring6Params* out) {
  if (!Is(c, KA_JOINT_SPRING6)) return false;
  *out = c->spring;
  return true;
}
bool MdtSpring6SetParams(MdtConstraint* c, const MdtSpring6Params& given) {
  if (!Is(c, KA_JOINT_SPRING6)) return false;
  MdtSpring6Params p = given;
  float* const groups[] = {p.linearStiffness, p.linearDamping, p.angularStiffness,
                           p.angularDamping,  p.linearRest,    p.angularRest};
  // Rest offsets are distances and are held to the world's extent; everything else, rest angles
  // included, takes the general limit.
  for (float* g : groups)
    for (int k = 0; k < 3; ++k)
      if (!JointValue(c, g[k], g == p.linearRest ? kKaWorldExtent : kKaLargestParameter)) return false;
  c->spring = p;
  // Needed besides the softness, because an axis is held or free depending on whether it has any
  // stiffness or damping. The linear springs take effect at the next step.
  ApplyEulerMotor(c);
  UpdateEulerMotor(c, c->step);
  return true;
}

// ---- cone limit ----

bool MdtConeLimitSetAngle(MdtConstraint* c, float halfAngle) {
  if (!Is(c, KA_JOINT_CONE_LIMIT) || !JointValue(c, halfAngle, kKaLargestParameter)) return false;
  c->coneAngle = halfAngle;
  c->coneCosine = std::cos(halfAngle);
  // Does nothing while no body is attached. The angle is not lost, as UpdateCone writes the stop
  // anew on each run.
  UpdateCone(c, c->step);
  return true;
}
float MdtConeLimitGetAngle(const MdtConstraint* c) {
  return Is(c, KA_JOINT_CONE_LIMIT) ? c->coneAngle : 0.0f;
}
float MdtConeLimitGetCosine(const MdtConstraint* c) {
  return Is(c, KA_JOINT_CONE_LIMIT) ? c->coneCosine : 1.0f;
}
bool MdtConeLimitSetStiffness(MdtConstraint* c, float stiffness) {
  if (!Is(c, KA_JOINT_CONE_LIMIT) || !JointValue(c, stiffness, kKaLargestParameter)) return false;
  c->coneStiffness = stiffness;
  UpdateCone(c, c->step);
  return true;
}
bool MdtConeLimitSetDamping(MdtConstraint* c, float damping) {
  if (!Is(c, KA_JOINT_CONE_LIMIT) || !JointValue(c, damping, kKaLargestParameter)) return false;
  c->coneDamping = damping;
  UpdateCone(c, c->step);
  return true;
}
float MdtConeLimitGetStiffness(const MdtConstraint* c) {
  return Is(c, KA_JOINT_CONE_LIMIT) ? c->coneStiffness : 0.0f;
}
float MdtConeLimitGetDamping(const MdtConstraint* c) {
  return Is(c, KA_JOINT_CONE_LIMIT) ? c->coneDamping : 0.0f;
}
