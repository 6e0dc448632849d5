#pragma once
// The physics kit: rigid bodies, collision models, a collision space and the bridge that turns
// collisions into solver contacts, backed by the Open Dynamics Engine.
//
// Everything works in physics units; the callers convert. Transforms are 4x4 float matrices in the
// engine's layout: rows 0 to 2 are the local x, y and z axes in world coordinates, row 3 the position
// (row vectors, p' = p * M).
//
// One universe holds one dynamics world, one collision space and one bridge with its materials. A
// thread that makes or steps a universe must first call KaAttachThread (universe creation and the
// world step call it for their own thread). Nothing here is thread-safe: one universe is used by one
// thread at a time.
//
// Collision types: every model in the space carries a type (0 up to the table's type count - 1). The
// pair table is owned by the caller: int32 type count, int32 word count, then the words; the bit of
// types a and b (i the smaller, j the larger) is i + j(j+1)/2, and a set bit keeps the two types apart
// before any geometry test. Pairs of two models that both rest (frozen, bodyless and frozen, or with a
// disabled body) are not tested; when a contact wakes a sleeping body (with the bodies joints hold to it),
// its models are then met with the resting ones in the same pass.
//
// Contact normals point from the second model of a pair toward the first: moving the first model along
// the normal by the depth separates the two.

#include <cstdint>

struct MstUniverse;
struct MdtWorld;
struct MdtBody;
struct McdSpace;
struct McdModel;
struct McdGeometry;
struct MstBridge;

// ---- process and thread ----

// Makes the library's per-thread data for the calling thread; calling again changes nothing.
void KaAttachThread();

// The library's messages: warnings (the solver's notes), errors (a misuse; the library ends the
// process after the handler returns) and debug messages (internal checks). Null restores the library's
// own printing.
using KaMessageHandler = void (*)(const char* text);
void KaSetMessageHandlers(KaMessageHandler warning, KaMessageHandler error, KaMessageHandler debug);

// ---- the range of values ----
//
// The library takes only finite values, and its collision space turns every model's box into integer
// cells: a coordinate far beyond the world ends the process. The kit is the one guard: every value that
// reaches the library, whoever gives it, keeps these bounds (physics units). A value outside them is
// refused (the call changes nothing: a body stays where it was, with the velocity it had) unless the
// call says it clamps. The range handler hears of each refusal or clamp once per body, model or
// constraint and kind (the world's own values once per universe and kind).
constexpr float kKaWorldExtent = 1.0e5f;          // |coordinate|, |size|, |offset| of anything placed
constexpr float kKaLargestSpeed = 1.0e4f;         // |linear velocity|, units per second
constexpr float kKaLargestAngularSpeed = 1.0e4f;  // |angular velocity|, radians per second
constexpr float kKaLargestForce = 1.0e9f;         // |force|, |torque|, a drive's or a contact's force
// A drive given this force (the largest float) has no bound of its own: it drives with the largest force.
constexpr float kKaUnlimitedForce = 3.40282347e+38f;
constexpr float kKaLargestAcceleration = 1.0e4f;  // |gravity|
constexpr float kKaLongestStep = 1.0f;            // seconds of one world step
// Mass, inertia terms, damping and spring stiffness: finite, at least 0, at most this.
constexpr float kKaLargestParameter = 1.0e12f;

enum KaRangeKind : int32_t {
  KA_RANGE_POSITION = 0,      // a body's place, a bodyless model's matrix, a point of a push
  KA_RANGE_ROTATION = 1,      // an orientation that is no rotation
  KA_RANGE_VELOCITY = 2,      // a linear velocity, or one an impulse would give
  KA_RANGE_ANGULAR = 3,       // an angular velocity, or one an impulse would give
  KA_RANGE_FORCE = 4,         // a force or a torque (a step's accumulated ones are clamped)
  KA_RANGE_MASS = 5,          // mass, inertia, centre of mass, damping
  KA_RANGE_JOINT = 6,         // a joint's place, axis, limit, drive, suspension or spring
  KA_RANGE_JOINT_BODIES = 7,  // a joint kind that needs two bodies given one, or one body twice
  KA_RANGE_GEOMETRY = 8,      // a shape's size or points (sizes are clamped)
  KA_RANGE_WORLD = 9,         // gravity, a step's length, the solver's or the contacts' parameters
  KA_RANGE_KIND_COUNT = 10
};
// A short name of the kind ("position", "velocity", ...).
const char* KaRangeKindName(KaRangeKind kind);

struct MdtConstraint;
struct KaRangeReport {
  KaRangeKind kind = KA_RANGE_POSITION;
  MdtBody* body = nullptr;              // the body the value was for, or null
  McdModel* model = nullptr;            // the model, or null
  MdtConstraint* constraint = nullptr;  // the joint, or null
  bool clamped = false;                 // clamped into the range (else refused)
};
using KaRangeHandler = void (*)(const KaRangeReport& report);
// Null: refusals go unreported.
void KaSetRangeHandler(KaRangeHandler handler);
// Tells the handler of a refusal, once per holder and kind: `reported` is the holder's set of kinds
// already told (null: always told).
void KaReportRange(const KaRangeReport& report, uint32_t* reported);
// The bounds as tests: finite, and |value| at most the bound.
bool KaInRange(float value, float bound);
bool KaInRange3(const float v[3], float bound);

// ---- universe ----

struct KaUniverseLimits {
  int32_t bodies = 2000;
  int32_t constraints = 10000;
  int32_t geometryTypes = 1;
  int32_t models = 15000;
  int32_t geometryInstances = 20000;
  int32_t spaceModels = 15000;
  int32_t spacePairs = 10000;
  int32_t materials = 20;
  float lengthScale = 1.0f;
  float massScale = 1.0f;
};

// Every universe starts from the same state: the library's random sequence (with which its solver
// orders the constraints of each step) starts anew, so that one scene steps the same in every world.
MstUniverse* MstUniverseCreate(const KaUniverseLimits& limits);
// The state of that sequence (one for the process), so that a savegame can take it along and a loaded
// game steps on as the saved one would have.
uint32_t KaGetRandomSeed();
void KaSetRandomSeed(uint32_t seed);
// Destroys the world, the space, the bridge and every body and constraint still in them. Models and
// geometries are the caller's and must be destroyed before.
void MstUniverseDestroy(MstUniverse* universe);
MdtWorld* MstUniverseGetWorld(MstUniverse* universe);
McdSpace* MstUniverseGetSpace(MstUniverse* universe);
MstBridge* MstUniverseGetBridge(MstUniverse* universe);
const KaUniverseLimits& MstUniverseGetLimits(const MstUniverse* universe);
// One step: every model's shape follows its body or matrix, the collision pass (the bridge's callbacks
// run inside it), then the world step of `seconds` (the moved models' update callbacks run after it).
void MstUniverseStep(MstUniverse* universe, float seconds);
// The three phases of the step on their own, in this order.
void MstSpaceUpdateAll(McdSpace* space);
void MstBridgeCollide(MstBridge* bridge);
// The collision pass of one model against the other models of its space, with the bridge's callbacks
// as in a step: every pair the table and the disabled pairs allow, resting or not; the space's list of
// the last pass's pairs is left as it was.
void MstBridgeCollideModel(MstBridge* bridge, McdModel* model);
// A step of more than kKaLongestStep seconds (or one that is not finite) is refused. Before it, each
// enabled body's velocities are clamped to the largest speeds and its accumulated force and torque to
// what may change them by that much in the step; a body that the step leaves outside the range (not
// finite, or beyond the world's extent) is put back where it stood before the step, at rest, and the
// simulation-error handler is called for it.
void MdtWorldStep(MdtWorld* world, float seconds);

// ---- world ----

// Refused beyond kKaLargestAcceleration.
void MdtWorldSetGravity(MdtWorld* world, float x, float y, float z);
void MdtWorldGetGravity(const MdtWorld* world, float out[3]);
// The four thresholds: limits of the squared linear and angular velocity and of the squared linear and
// angular acceleration (see Rest below).
void MdtWorldSetAutoDisable(MdtWorld* world, bool enabled);
bool MdtWorldGetAutoDisable(const MdtWorld* world);
void MdtWorldSetAutoDisableTime(MdtWorld* world, float seconds);
void MdtWorldSetAutoDisableThresholds(MdtWorld* world, float velocity, float angularVelocity,
                                      float acceleration, float angularAcceleration);
// A body's mass is kept in [1/clamp, clamp] and each diagonal inertia term in
// [S/clamp, S*clamp] (S = length scale squared times mass scale) when set.
void MdtWorldSetMassClamp(MdtWorld* world, float clamp);
float MdtWorldGetMassClamp(const MdtWorld* world);
void MdtWorldSetInertiaClamp(MdtWorld* world, float clamp);
float MdtWorldGetInertiaClamp(const MdtWorld* world);
// The solver: choice 0 is the iterative one, the only one there is; epsilon is the constraint force
// mixing, gamma the error reduction, and the iteration count that of each step (the library sweeps the
// constraints four times for each).
//
// Rest: a body counts as resting while its squared velocities and the squared mean change of its
// velocities since it began to rest stay below the four thresholds; the bodies that joints and the
// step's contacts hold together (an island) fall asleep together once each of them has rested for the
// time window, with their velocities zeroed. The library wakes a sleeping island that an awake body
// touches or holds.
void MdtWorldSetSolver(MdtWorld* world, int32_t choice);
void MdtWorldSetEpsilon(MdtWorld* world, float epsilon);
void MdtWorldSetGamma(MdtWorld* world, float gamma);
void MdtWorldSetMaxLCPIterations(MdtWorld* world, int32_t iterations);
float MdtWorldGetEpsilon(const MdtWorld* world);
float MdtWorldGetGamma(const MdtWorld* world);
int32_t MdtWorldGetMaxLCPIterations(const MdtWorld* world);
int32_t MdtWorldGetBodyCount(const MdtWorld* world);
int32_t MdtWorldGetEnabledBodyCount(const MdtWorld* world);
// Called after a step for every enabled body that the step left outside the range (the kit has put it
// back where it was before the step).
using MdtSimErrorHandler = void (*)(MdtBody* body, void* user);
void MdtWorldSetSimErrorHandler(MdtWorld* world, MdtSimErrorHandler handler, void* user);

// ---- bodies ----

// A new body: enabled, mass 1, unit inertia, at the origin, at rest. Null when the world holds its
// limit of bodies.
MdtBody* MdtBodyCreate(MdtWorld* world);
// Destroys the body; models bound to it keep their last transform and no longer follow a body.
void MdtBodyDestroy(MdtBody* body);
MdtWorld* MdtBodyGetWorld(const MdtBody* body);
void MdtBodyEnable(MdtBody* body);
void MdtBodyDisable(MdtBody* body);
bool MdtBodyIsEnabled(const MdtBody* body);
void MdtBodySetPosition(MdtBody* body, float x, float y, float z);
void MdtBodyGetPosition(const MdtBody* body, float out[3]);
// Orientation as a quaternion (w, x, y, z).
void MdtBodySetQuaternion(MdtBody* body, float w, float x, float y, float z);
void MdtBodyGetQuaternion(const MdtBody* body, float out[4]);
// The body frame's transform (its origin, not its centre of mass). A rotation part that is not finite
// or has a zero or two parallel axes is taken as the identity; a position outside the world's extent
// refuses the whole transform.
void MdtBodySetTransform(MdtBody* body, const float matrix[16]);
void MdtBodyGetTransform(const MdtBody* body, float out[16]);
void MdtBodySetLinearVelocity(MdtBody* body, float x, float y, float z);
void MdtBodyGetLinearVelocity(const MdtBody* body, float out[3]);
void MdtBodySetAngularVelocity(MdtBody* body, float x, float y, float z);
void MdtBodyGetAngularVelocity(const MdtBody* body, float out[3]);
// A body whose orientation the steps keep: its angular velocity is dropped before each step turns it
// (an upright character's capsule). Off by default.
void MdtBodySetFixedOrientation(MdtBody* body, bool fixed);
bool MdtBodyHasFixedOrientation(const MdtBody* body);
// Velocity damping: a force of -damping x mass x velocity (per second), applied every step.
void MdtBodySetLinearVelocityDamping(MdtBody* body, float damping);
void MdtBodySetAngularVelocityDamping(MdtBody* body, float damping);
float MdtBodyGetLinearVelocityDamping(const MdtBody* body);
float MdtBodyGetAngularVelocityDamping(const MdtBody* body);
// Mass and inertia tensor (row-major 3x3, body frame), kept inside the world's clamps; values that are
// not finite are refused. The centre of mass keeps within the world's extent, dampings within
// [0, kKaLargestParameter].
void MdtBodySetMass(MdtBody* body, float mass);
float MdtBodyGetMass(const MdtBody* body);
void MdtBodySetInertiaTensor(MdtBody* body, const float inertia[9]);
void MdtBodyGetInertiaTensor(const MdtBody* body, float out[9]);
// The centre of mass relative to the body frame; the frame stays where it is.
void MdtBodySetCenterOfMassRelativePosition(MdtBody* body, float x, float y, float z);
void MdtBodyGetCenterOfMassRelativePosition(const MdtBody* body, float out[3]);
// Velocities beyond the largest speeds are refused. Forces and torques (world frame) act during the next
// step, refused beyond kKaLargestForce; an impulse changes the velocities at once, refused when it would
// take them beyond the largest speeds. Points outside the world's extent are refused.
void MdtBodyAddForce(MdtBody* body, float x, float y, float z);
void MdtBodyAddTorque(MdtBody* body, float x, float y, float z);
void MdtBodyAddForceAtPosition(MdtBody* body, float fx, float fy, float fz, float px, float py, float pz);
void MdtBodyAddImpulseAtPosition(MdtBody* body, float jx, float jy, float jz, float px, float py, float pz);
void MdtBodyGetForce(const MdtBody* body, float out[3]);
void MdtBodyGetTorque(const MdtBody* body, float out[3]);
void MdtBodyResetForces(MdtBody* body);
void MdtBodySetUserData(MdtBody* body, void* data);
void* MdtBodyGetUserData(const MdtBody* body);

// ---- geometry ----

// Sizes are clamped into [0, kKaWorldExtent] (not finite: 0); points beyond the extent make no shape.
// A geometry describes a shape; models place it. Geometries are reference counted: a model holds one
// reference, the creator one until it calls McdGeometryDestroy (which drops it; the last reference
// frees the shape).
McdGeometry* McdBoxCreate(float dx, float dy, float dz);  // edge lengths
McdGeometry* McdSphereCreate(float radius);
// Cylinder and capsule stand along their local z axis; the capsule's length excludes its caps.
McdGeometry* McdCylinderCreate(float radius, float length);
McdGeometry* McdCapsuleCreate(float radius, float length);
// The convex hull of the points (x, y, z each); null when the points span no volume.
McdGeometry* McdConvexMeshCreateHull(const float* points, int32_t count);
// A triangle list over copied vertices (x, y, z each) and triangles (three 16-bit indices each). The
// filter, when given, decides for each triangle near a contact whether it takes part (true).
using McdTriangleFilter = bool (*)(McdModel* mesh, McdModel* other, int32_t triangle, void* user);
McdGeometry* McdTriangleListCreate(const float* vertices, int32_t vertexCount, const uint16_t* triangles,
                                   int32_t triangleCount, McdTriangleFilter filter, void* filterUser);
// The triangle list of the model moved its vertices (an animated face mesh): as many as it has, in its
// order; the model's shape follows at once (the library's tree is built anew). Only for a list that one
// model holds. False for another shape, another count, or a point beyond the world's extent (the list
// keeps its vertices).
bool McdTriangleListSetVertices(McdModel* model, const float* vertices, int32_t vertexCount);
enum McdGeometryType : int32_t {
  MCD_BOX = 0,
  MCD_SPHERE = 1,
  MCD_CYLINDER = 2,
  MCD_CAPSULE = 5,
  MCD_CONVEX = 6,
  MCD_TRIANGLE_LIST = 7,
};
McdGeometryType McdGeometryGetType(const McdGeometry* geometry);
void McdGeometryIncrementReferenceCount(McdGeometry* geometry);
void McdGeometryDecrementReferenceCount(McdGeometry* geometry);
int32_t McdGeometryGetReferenceCount(const McdGeometry* geometry);
// Drops the creator's reference.
void McdGeometryDestroy(McdGeometry* geometry);
// The shape's local box (min x, y, z, max x, y, z).
void McdGeometryGetBounds(const McdGeometry* geometry, float out[6]);
// Mass properties at density 1: the centre of mass (relative transform, identity rotation), the inertia
// tensor about it (row-major 3x3) and the volume. False for a shape with no volume.
bool McdGeometryGetMassProperties(const McdGeometry* geometry, float relative[16], float inertia[9],
                                  float* volume);

// ---- models ----

McdModel* McdModelCreate(McdGeometry* geometry);
// Removes the model from its space (if any) and frees it; its geometry loses one reference.
void McdModelDestroy(McdModel* model);
void McdModelSetGeometry(McdModel* model, McdGeometry* geometry);
McdGeometry* McdModelGetGeometry(const McdModel* model);
void McdModelSetMaterial(McdModel* model, int32_t material);
int32_t McdModelGetMaterial(const McdModel* model);
void McdModelSetUserData(McdModel* model, void* data);
void* McdModelGetUserData(const McdModel* model);
// A model without a body is placed by the caller's matrix (16-byte aligned; the caller keeps it alive);
// a model bound to a body follows the body and writes the body's transform into the matrix, when set.
// A matrix that is not finite or places the model beyond the world's extent is refused: the shape stays
// where it was.
void McdModelSetTransformPtr(McdModel* model, float* matrix);
float* McdModelGetTransformPtr(const McdModel* model);
// The model's placement now (the body's, the matrix's or the identity).
void McdModelGetTransform(const McdModel* model, float out[16]);
void McdModelSetBody(McdModel* model, MdtBody* body);
MdtBody* McdModelGetBody(const McdModel* model);
// Brings the model's placement up to date (body into matrix, or matrix into the shape).
void McdModelUpdate(McdModel* model);
// Called after each world step in which the model's body was enabled, once the model has taken the
// body's new place (its matrix written).
using McdModelUpdateCallback = void (*)(McdModel* model);
void McdModelSetUpdateCallback(McdModel* model, McdModelUpdateCallback callback);
// The model's world box (min x, y, z, max x, y, z) at its current placement.
void McdModelGetAABB(const McdModel* model, float out[6]);
// The model's bounding sphere at its current placement: the centre of its shape's local box carried
// by the placement, and the radius of a sphere shape (half the local box's diagonal for the others).
// A model without geometry answers its placement's origin and radius 0.
void McdModelGetBSphere(const McdModel* model, float centre[3], float* radius);

struct McdLineSegResult {
  float point[3];
  float normal[3];
  float distance;  // from the segment's start
};
// The nearest point where the segment from `start` to `end` enters the model's shape.
bool McdLineSegIntersect(McdModel* model, const float start[3], const float end[3], McdLineSegResult* result);

// ---- collision space ----

void McdSpaceSetPairTable(McdSpace* space, const int32_t* table);
// False when the model is already in a space, has no geometry or the space is full.
bool McdSpaceInsertModel(McdSpace* space, McdModel* model, int32_t type);
// Removes the model; it loses its disabled pairs and its resting state.
void McdSpaceRemoveModel(McdModel* model);
bool McdModelIsInSpace(const McdModel* model);
McdSpace* McdModelGetSpace(const McdModel* model);
int32_t McdModelGetCollisionType(const McdModel* model);
// A resting model is tested only against moving ones.
void McdSpaceFreezeModel(McdModel* model);
void McdSpaceUnfreezeModel(McdModel* model);
bool McdSpaceIsModelFrozen(const McdModel* model);
void McdSpaceUpdateModel(McdModel* model);
// The pair of two models in the space: disabled pairs are never tested.
void McdSpaceDisablePair(McdModel* a, McdModel* b);
void McdSpaceEnablePair(McdModel* a, McdModel* b);
bool McdSpaceIsPairDisabled(const McdModel* a, const McdModel* b);
// Whether the table and the two models' states let the pair be tested.
bool McdSpacePairMayCollide(const McdModel* a, const McdModel* b);
int32_t McdSpaceGetModelCount(const McdSpace* space);
// The space's models in insertion order (null past the end).
McdModel* McdSpaceGetModel(const McdSpace* space, int32_t index);
// The pairs that the last collision pass tested (their boxes met and the pair could collide).
int32_t McdSpaceGetPairCount(const McdSpace* space);
void McdSpaceGetPair(const McdSpace* space, int32_t index, McdModel** first, McdModel** second);
// Every model and geometry that exists in the process.
int32_t McdGetModelCount();
int32_t McdGetGeometryCount();

// ---- bridge: materials, contact parameters and callbacks ----

enum MdtContactType : int32_t {
  MDT_CONTACT_FRICTIONLESS = 0,
  MDT_CONTACT_FRICTION_1D = 1,
  MDT_CONTACT_FRICTION_2D = 2
};

struct MdtContactParams {
  int32_t type = MDT_CONTACT_FRICTION_2D;
  float friction = 0.2f;  // the largest friction force
  float restitution = 0.0f;
  float maxAdhesiveForce = 0.0f;
  float softness = 0.0f;
  float primarySlip = 0.0f;
  float secondarySlip = 0.0f;
  bool hasPrimaryDirection = false;
  float primaryDirection[3] = {1, 0, 0};
};
// Each value is kept in [0, kKaLargestParameter] (restitution in [0, 1]); one that is not finite, and a
// direction that is not, is refused.
void MdtContactParamsSetType(MdtContactParams* params, int32_t type);
void MdtContactParamsSetFriction(MdtContactParams* params, float friction);
void MdtContactParamsSetRestitution(MdtContactParams* params, float restitution);
void MdtContactParamsSetMaxAdhesiveForce(MdtContactParams* params, float force);
void MdtContactParamsSetSoftness(MdtContactParams* params, float softness);
void MdtContactParamsSetPrimarySlip(MdtContactParams* params, float slip);
void MdtContactParamsSetSecondarySlip(MdtContactParams* params, float slip);
void MdtContactParamsSetPrimaryDirection(MdtContactParams* params, float x, float y, float z);

// The default material (id 0); new materials take the next ids in order, -1 past the limit.
int32_t MstBridgeGetDefaultMaterial(const MstBridge* bridge);
int32_t MstBridgeGetNewMaterial(MstBridge* bridge);
int32_t MstBridgeGetMaterialCount(const MstBridge* bridge);
// The contact parameters of a material pair (either order), null for an unknown id.
MdtContactParams* MstBridgeGetContactParams(MstBridge* bridge, int32_t a, int32_t b);

// One raw contact of a pair.
struct McdContact {
  float position[3];
  float normal[3];
  float separation;  // negative: penetration
};
// A colliding pair as the collision pass found it.
struct McdIntersectResult {
  McdModel* first;
  McdModel* second;
  McdContact* contacts;
  int32_t contactCount;
  float normal[3];  // the average normal (unit, or zero)
  bool touch;
};
// One contact handed to the solver, with parameters of its own (the pair's, changeable by the callback).
struct MdtContact {
  float position[3];
  float normal[3];
  float penetration;
  MdtContactParams params;
};
struct MdtContactGroup {
  MdtBody* firstBody;
  MdtBody* secondBody;
  MdtContact* contacts;
  int32_t count;
};
// Called for every colliding pair of the material pair before the solver sees it, with the pair's first
// model of the first material the callback was set for; false drops the pair's contacts.
using MstPerPairCallback = bool (*)(McdIntersectResult* result, MdtContactGroup* group);
void MstBridgeSetPerPairCallback(MstBridge* bridge, int32_t a, int32_t b, MstPerPairCallback callback);
// Called for every contact whose normal's squared length is below 0.99; it may change the normal.
using MstNormalRepairFunction = void (*)(McdModel* first, McdModel* second, float squaredLength,
                                         float normal[3]);
void MstBridgeSetNormalRepairFunction(MstBridge* bridge, MstNormalRepairFunction function);
