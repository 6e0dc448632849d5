#pragma once
// The kit's constraints: joints between two bodies, or between a body and the world (a null body),
// backed by the Open Dynamics Engine's joints. Kinds the library lacks are made from its motors:
// skeletal is a ball joint with an Euler angular motor and stops, angular3 and spring6 are angular
// motors (spring6 also a linear spring) whose stops are springs of error reduction and force mixing,
// and the cone limit is an angular motor on the angle between the two bodies' primary axes. The
// library has no fixed path: no constraint of that kind can be made.
//
// Positions and axes are given in world coordinates and kept in each body's own frame, so that they
// move with the bodies; the getters answer world coordinates of now. Each body keeps its own attachment
// in the library too: a hinge or car wheel whose bodies have moved apart (a compressed suspension)
// keeps that gap when it is set up again. Values beyond the kit's range (Karma.h) are refused, drive
// speeds and forces clamped, and told to the range handler. Stiffness and damping become the
// library's error reduction and force mixing for every step's length (before each step). Angles are in
// radians. Same threading as the rest of the kit.

#include <cstdint>

#include "platform/karma/KaAsset.h"
#include "platform/karma/Karma.h"

struct MdtConstraint;

// A new, enabled constraint of the kind between no bodies (the world), attachment at the origin,
// primary axis x, orthogonal axis y. Null for the fixed path and any unknown kind.
MdtConstraint* MdtConstraintCreate(MdtWorld* world, KaJointKind kind);
// The world's constraints in the order they were made: their count, and one by index (null outside).
int32_t MdtWorldGetConstraintCount(MdtWorld* world);
MdtConstraint* MdtWorldGetConstraint(MdtWorld* world, int32_t index);
// Destroys the constraint (also when its bodies are gone).
void MdtConstraintDestroy(MdtConstraint* constraint);
KaJointKind MdtConstraintGetKind(const MdtConstraint* constraint);
// The force the joint put on its first body in the last step (world coordinates). The first call starts
// the measurement and answers false with zeros, as does a joint without a library joint; a disabled
// joint answers zeros.
bool MdtConstraintGetForce(MdtConstraint* constraint, float out[3]);
MdtWorld* MdtConstraintGetWorld(const MdtConstraint* constraint);
void MdtConstraintEnable(MdtConstraint* constraint);
void MdtConstraintDisable(MdtConstraint* constraint);
bool MdtConstraintIsEnabled(const MdtConstraint* constraint);

// The two bodies (null: the world). A body of another world is taken as the world (false). The
// attachments and axes keep their places in the world. One body given twice, and fewer than two bodies
// for a kind that needs two, are refused: false, and the constraint keeps the bodies it had (the caller
// tells of it, naming the owner).
bool MdtConstraintSetBodies(MdtConstraint* constraint, MdtBody* first, MdtBody* second);
// The kinds the library can make only between two bodies: the car wheel.
bool MdtConstraintNeedsTwoBodies(KaJointKind kind);
// The library's own anchor points of the joint now (world coordinates): the first and the second
// body's. False for a kind without anchors (prismatic, the angular motors) and a joint without bodies.
bool MdtConstraintGetLibraryAnchors(const MdtConstraint* constraint, float first[3], float second[3]);
// Index 0 or 1; null for the world or a destroyed body.
MdtBody* MdtConstraintGetBody(const MdtConstraint* constraint, int32_t index);

// The constraint's position: both bodies' attachments at one point; read back as the first body's.
void MdtConstraintSetPosition(MdtConstraint* constraint, const float position[3]);
void MdtConstraintGetPosition(const MdtConstraint* constraint, float out[3]);
// One body's attachment point.
void MdtConstraintBodySetPosition(MdtConstraint* constraint, int32_t index, const float position[3]);
void MdtConstraintBodyGetPosition(const MdtConstraint* constraint, int32_t index, float out[3]);
// Both bodies' primary and orthogonal axes (made unit; a zero axis keeps the old one).
void MdtConstraintSetAxes(MdtConstraint* constraint, const float primary[3], const float orthogonal[3]);
// One body's axes. Hinge, prismatic and the car wheel's steering axis follow the first body's primary
// axis, the car wheel's spin axis the second body's orthogonal axis; the angular motors take the first
// body's orthogonal axis and the second body's primary axis as their first and last Euler axes.
void MdtConstraintBodySetAxes(MdtConstraint* constraint, int32_t index, const float primary[3],
                              const float orthogonal[3]);
void MdtConstraintBodyGetAxes(const MdtConstraint* constraint, int32_t index, float primary[3],
                              float orthogonal[3]);

// ---- limits of the hinge (angle) and the prismatic joint (distance) ----

struct MdtLimitStop {
  float stiffness = 0;  // 0: a hard stop
  float damping = 0;
  float restitution = 1.0f;  // used when the limit bounces
  float position = 0;
};

struct MdtLimitParams {
  bool hasLower = false;
  MdtLimitStop lower;
  bool hasUpper = false;
  MdtLimitStop upper;
  // The joint's position now (angle or distance, plus the calibration); setting it calibrates the
  // joint so that it reads that value where it stands.
  float position = 0;
  bool limited = false;  // the present stops act
  bool driven = false;   // the motor drives the joint
  float driveVelocity = 0;
  float driveForce = 0;   // the largest force (torque) of the motor
  float forceMixing = 0;  // the force mixing of the free axis (0: none)
  bool softStops = true;  // the stops use their stiffness and damping (false: hard stops)
  bool bounce = false;    // the stops give back their restitution
};

// False for a constraint without a limit (every kind but hinge and prismatic).
bool MdtConstraintGetLimit(const MdtConstraint* constraint, MdtLimitParams* out);
bool MdtConstraintSetLimit(MdtConstraint* constraint, const MdtLimitParams& limit);

// ---- car wheel: steering axis (first body's primary), spin axis (second body's orthogonal) ----

struct MdtCarWheelParams {
  float steeringAxis[3] = {0, 0, 0};  // world coordinates now
  float hingeAxis[3] = {0, 0, 0};
  float steeringAngle = 0;
  float steeringRate = 0;
  float hingeAngle = 0;
  float hingeRate = 0;
  float steeringDrive[2] = {0, 0};  // desired velocity, largest force
  bool steeringLocked = false;
  float hingeDrive[2] = {0, 0};
  // Stiffness, damping, lowest and highest travel, the travel stops' softness and the travel's
  // reference position; the library takes the stiffness and damping.
  float suspension[6] = {0, 0, 0, 0, 0, 0};
  float suspensionPosition = 0;  // the wheel's travel along the steering axis now
  float suspensionRate = 0;
};

// False for another kind.
bool MdtCarWheelGetParams(const MdtConstraint* constraint, MdtCarWheelParams* out);
void MdtCarWheelSetSteeringDrive(MdtConstraint* constraint, float velocity, float force);
// Calibrates the steering angle: the wheel reads `angle` where it stands now (a restored wheel keeps the
// angle it was saved with). Setting the axes again reads 0 where the wheel stands then.
void MdtCarWheelSetSteeringAngle(MdtConstraint* constraint, float angle);
// A locked wheel keeps its steering angle.
void MdtCarWheelSetSteeringLock(MdtConstraint* constraint, bool locked);
void MdtCarWheelSetHingeDrive(MdtConstraint* constraint, float velocity, float force);
void MdtCarWheelSetSuspension(MdtConstraint* constraint, const float values[6]);

// ---- skeletal: a ball joint whose relative rotation is limited and driven on three Euler axes ----

struct MdtSkeletalParams {
  int32_t hardLimitMode = 0;      // 1: the stops are hard, whatever their stiffness
  int32_t coneLimitMode = 0;      // 1: the cone's two axes are limited
  int32_t twistLimitMode = 0;     // 1: the twist axis is limited
  int32_t angularDrive = 0;       // 1: the motor drives the three axes
  int32_t linearDrive = 0;        // kept with the angular drive (a ball joint has no linear freedom)
  float drive[4] = {0, 0, 0, 0};  // desired velocity about the three axes, largest torque
  // Half angles: the cone about the first and second axis, the twist about the third.
  float coneAngle = 0;
  float coneSecondaryAngle = 0;
  float twistAngle = 0;
  float cone[3] = {0, 0, 0};        // stiffness, damping, restitution of the cone
  float coneSecondary[2] = {0, 0};  // stiffness, damping of the second cone axis
  float twist[2] = {0, 0};          // stiffness, damping of the twist
  // Per axis: force mixing of the free axis, the library's fudge factor (0 to 1), the angle now.
  float axisForceMixing[3] = {0, 0, 0};
  float axisFudge[3] = {1, 1, 1};
  float axisAngle[3] = {0, 0, 0};  // read only
  // The three Euler axes in world coordinates now, and the relative angular velocity.
  float axes[3][3] = {};
  float angularVelocity[3] = {0, 0, 0};
};

bool MdtSkeletalGetParams(const MdtConstraint* constraint, MdtSkeletalParams* out);
// Everything but the read-only values.
bool MdtSkeletalSetParams(MdtConstraint* constraint, const MdtSkeletalParams& params);

// ---- angular3: the relative rotation held by a spring, the rotation about the primary axis free
// when enabled ----

bool MdtAngular3SetRotationEnabled(MdtConstraint* constraint, bool enabled);
bool MdtAngular3IsRotationEnabled(const MdtConstraint* constraint);
bool MdtAngular3SetStiffness(MdtConstraint* constraint, float stiffness);
bool MdtAngular3SetDamping(MdtConstraint* constraint, float damping);
float MdtAngular3GetStiffness(const MdtConstraint* constraint);
float MdtAngular3GetDamping(const MdtConstraint* constraint);

// ---- spring6: six springs on the relative place (first body's frame) and rotation (Euler axes) ----

struct MdtSpring6Params {
  float linearStiffness[3] = {0, 0, 0};
  float linearDamping[3] = {0, 0, 0};
  float angularStiffness[3] = {0, 0, 0};
  float angularDamping[3] = {0, 0, 0};
  float linearRest[3] = {0, 0, 0};   // the rest offset of the second attachment from the first
  float angularRest[3] = {0, 0, 0};  // the rest angles
};

bool MdtSpring6GetParams(const MdtConstraint* constraint, MdtSpring6Params* out);
bool MdtSpring6SetParams(MdtConstraint* constraint, const MdtSpring6Params& params);

// ---- cone limit: the angle between the two bodies' primary axes stays below the half angle ----

bool MdtConeLimitSetAngle(MdtConstraint* constraint, float halfAngle);
float MdtConeLimitGetAngle(const MdtConstraint* constraint);
float MdtConeLimitGetCosine(const MdtConstraint* constraint);
bool MdtConeLimitSetStiffness(MdtConstraint* constraint, float stiffness);
bool MdtConeLimitSetDamping(MdtConstraint* constraint, float damping);
float MdtConeLimitGetStiffness(const MdtConstraint* constraint);
float MdtConeLimitGetDamping(const MdtConstraint* constraint);
