/*
 * Turns an asset description into live models, bodies and constraints in one world, and takes them
 * down again. Creation walks the parts first, so that each joint can then look up its bodies by
 * part index, and it carries part frames and joint frames through the same placement matrix. A
 * half-built instance is held by a unique pointer, so an early return runs the destructor on
 * whatever exists by then. A joint that cannot be built does not stop the creation; it stays in
 * the list without a constraint.
 */
#include "platform/karma/KaAssetInstance.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/karma/KarmaJoints.h"

namespace {

// a x b for the row layout: applying a, then b.
void Multiply(const float a[16], const float b[16], float out[16]) {
  // The product is built in a local array, so `out` may be the same memory as `a` or `b`.
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = sum;
    }
  std::memcpy(out, r, sizeof r);
}

void TransformPoint(const float p[3], const float m[16], float out[3]) {
  for (int j = 0; j < 3; ++j) out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
}

// Like TransformPoint but without the translation row, so that an axis turns with the placement
// and is not shifted by it.
void TransformDirection(const float v[3], const float m[16], float out[3]) {
  for (int j = 0; j < 3; ++j) out[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j];
}

// Null stands for the world here: index -1 gives it, and so does a part without a body or an index
// past the list.
MdtBody* BodyOf(const KaAssetInstance& instance, int32_t part) {
  if (part < 0 || part >= static_cast<int32_t>(instance.parts.size())) return nullptr;
  return instance.parts[static_cast<size_t>(part)].body;
}

// The joint's limit as the kit's stops and motor.
MdtLimitParams LimitOf(const KaJointLimit& limit) {
  MdtLimitParams p;
  // Stops count only when the limit is marked present, but the motor values pass through
  // regardless, so a joint can be driven without having stops.
  p.hasLower = limit.present && limit.hasLower;
  p.lower.position = limit.lower;
  p.lower.stiffness = limit.stiffness;
  p.lower.damping = limit.damping;
  p.hasUpper = limit.present && limit.hasUpper;
  p.upper.position = limit.upper;
  p.upper.stiffness = limit.stiffness;
  p.upper.damping = limit.damping;
  p.limited = limit.present && (limit.hasLower || limit.hasUpper);
  p.softStops = limit.stiffness > 0;
  p.driven = limit.driven;
  p.driveVelocity = limit.driveVelocity;
  p.driveForce = limit.driveForce;
  return p;
}

void Configure(MdtConstraint* c, const KaAssetJoint& joint) {
  switch (joint.kind) {
    case KA_JOINT_HINGE:
    case KA_JOINT_PRISMATIC:
      if (joint.limit.present || joint.limit.driven) MdtConstraintSetLimit(c, LimitOf(joint.limit));
      break;
    case KA_JOINT_CAR_WHEEL: {
      MdtCarWheelSetSteeringDrive(c, joint.steeringDrive[0], joint.steeringDrive[1]);
      MdtCarWheelSetHingeDrive(c, joint.spinDrive[0], joint.spinDrive[1]);
      MdtCarWheelSetSteeringLock(c, joint.steeringLocked);
      // The single travel value fills two places, negated and as it is: a travel of 0.3 gives -0.3
      // and 0.3.
      const float suspension[6] = {
          joint.suspension[0], joint.suspension[1], -joint.suspension[2], joint.suspension[2], 0, 0};
      MdtCarWheelSetSuspension(c, suspension);
      break;
    }
    case KA_JOINT_SKELETAL: {
      MdtSkeletalParams p;
      // Starts from the constraint's current parameters, so that fields not set here keep their
      // values. An angle of zero switches its limit off.
      MdtSkeletalGetParams(c, &p);
      p.coneLimitMode = joint.coneAngle > 0 ? 1 : 0;
      p.twistLimitMode = joint.twistAngle > 0 ? 1 : 0;
      p.coneAngle = joint.coneAngle;
      p.coneSecondaryAngle = joint.coneAngle;
      p.twistAngle = joint.twistAngle;
      MdtSkeletalSetParams(c, p);
      break;
    }
    case KA_JOINT_CONE_LIMIT:
      MdtConeLimitSetAngle(c, joint.coneAngle);
      break;
    case KA_JOINT_ANGULAR3:
      MdtAngular3SetStiffness(c, joint.stiffness);
      MdtAngular3SetDamping(c, joint.damping);
      break;
    case KA_JOINT_SPRING6: {
      MdtSpring6Params p;
      for (int k = 0; k < 3; ++k) {
        p.linearStiffness[k] = p.angularStiffness[k] = joint.stiffness;
        p.linearDamping[k] = p.angularDamping[k] = joint.damping;
      }
      MdtSpring6SetParams(c, p);
      break;
    }
    default:
      break;
  }
}

}  // namespace

KaAssetInstance::~KaAssetInstance() {
  // Constraints go first, while the bodies they join still exist; then each model goes before its
  // body, so that destroying the body finds none of this instance's models left to detach.
  for (KaAssetInstanceJoint& joint : joints)
    if (joint.constraint) MdtConstraintDestroy(joint.constraint);
  for (KaAssetInstancePart& part : parts) {
    if (part.model) McdModelDestroy(part.model);
    if (part.body) MdtBodyDestroy(part.body);
  }
}

KaAssetInstance* KaAssetInstanceCreate(const KaAsset& asset, MdtWorld* world, const float placement[16]) {
  if (!world || !placement) return nullptr;
  auto instance = std::make_unique<KaAssetInstance>();
  instance->assetName = asset.name;
  // Parts live in a vector whose storage must not move once models point at their transforms.
  instance->parts.resize(asset.parts.size());
  for (size_t i = 0; i < asset.parts.size(); ++i) {
    const KaAssetPart& source = asset.parts[i];
    KaAssetInstancePart& part = instance->parts[i];
    part.name = source.name;
    McdGeometry* geometry = McdGMCreateGeometry(source);
    if (!geometry) return nullptr;
    // The model keeps its own reference; the creator's goes.
    part.model = McdModelCreate(geometry);
    McdGeometryDestroy(geometry);
    if (!part.model) return nullptr;
    Multiply(source.transform, placement, part.transform);
    if (!source.hasBody) {
      McdModelSetTransformPtr(part.model, part.transform);
      continue;
    }
    part.body = MdtBodyCreate(world);
    if (!part.body) return nullptr;
    MdtBodySetMass(part.body, source.mass);
    // The geometry gives its inertia for density 1, so scaling by mass over volume makes it the
    // part's own: mass 10 in a volume of 2 multiplies every term by 5. A shape without volume
    // leaves the body's inertia as it is.
    float relative[16], inertia[9], volume = 0;
    if (McdGeometryGetMassProperties(McdModelGetGeometry(part.model), relative, inertia, &volume) &&
        volume > 0) {
      const float density = source.mass / volume;
      for (float& term : inertia) term *= density;
      MdtBodySetInertiaTensor(part.body, inertia);
    }
    MdtBodySetCenterOfMassRelativePosition(part.body, source.centerOfMass[0], source.centerOfMass[1],
                                           source.centerOfMass[2]);
    MdtBodySetLinearVelocityDamping(part.body, source.linearDamping);
    MdtBodySetAngularVelocityDamping(part.body, source.angularDamping);
    MdtBodySetTransform(part.body, part.transform);
    McdModelSetTransformPtr(part.model, part.transform);
    McdModelSetBody(part.model, part.body);
    MdtBodyEnable(part.body);
  }
  instance->joints.reserve(asset.joints.size());
  for (const KaAssetJoint& source : asset.joints) {
    KaAssetInstanceJoint joint;
    joint.name = source.name;
    joint.kind = source.kind;
    joint.firstPart = source.firstPart;
    joint.secondPart = source.secondPart;
    joint.constraint = MdtConstraintCreate(world, source.kind);
    MdtBody* first = BodyOf(*instance, source.firstPart);
    MdtBody* second = BodyOf(*instance, source.secondPart);
    // One body at both ends is refused for every kind, a missing body only for the kinds that need
    // two. With the world at both ends `first` is null, so the first test does not apply.
    if (joint.constraint &&
        ((first && first == second) || (MdtConstraintNeedsTwoBodies(source.kind) && (!first || !second)))) {
      MdtConstraintDestroy(joint.constraint);
      joint.constraint = nullptr;
      joint.refused = true;
    }
    if (joint.constraint) {
      MdtConstraintSetBodies(joint.constraint, first, second);
      // Joint position and axes are given in the asset's frame, so the placement alone takes them
      // to the world; the transforms of the parts play no role.
      float position[3], axis[3], orthogonal[3];
      TransformPoint(source.position, placement, position);
      TransformDirection(source.axis, placement, axis);
      TransformDirection(source.orthogonal, placement, orthogonal);
      MdtConstraintSetPosition(joint.constraint, position);
      MdtConstraintSetAxes(joint.constraint, axis, orthogonal);
      Configure(joint.constraint, source);
    }
    instance->joints.push_back(std::move(joint));
  }
  return instance.release();
}

void KaAssetInstanceDestroy(KaAssetInstance* instance) {
  delete instance;
}
