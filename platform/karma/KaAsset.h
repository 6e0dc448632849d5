#pragma once
// Physics assets: named groups of parts (a shape, a mass, a place, with or without a body) and the
// joints between them, read from the kit's text files (".ka"; the format is described in the README,
// "Physics asset files").
//
// Reading is in two steps, as the engine's loader expects: KaReadAssetText parses and checks a whole
// text into a tree (null, with the reason, for anything cut short, unknown or impossible: nothing of a
// refused text is kept), and KaAssetDBLoad moves the tree's assets into a database. A database answers
// look-ups by exact, case-sensitive name. Main thread (or the one thread that owns the universe).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/karma/Karma.h"

// Joint kinds, numbered as the engine numbers them in savegames; each has its keyword in the files.
enum KaJointKind : int32_t {
  KA_JOINT_OTHER = 0,
  KA_JOINT_BALL_AND_SOCKET = 1,  // "ballandsocket"
  KA_JOINT_HINGE = 2,            // "hinge"
  KA_JOINT_PRISMATIC = 3,        // "prismatic"
  KA_JOINT_SKELETAL = 4,         // "skeletal"
  KA_JOINT_CAR_WHEEL = 5,        // "carwheel"
  KA_JOINT_ANGULAR3 = 6,         // "angular3"
  KA_JOINT_SPRING6 = 7,          // "spring6"
  KA_JOINT_FIXED_PATH = 8,       // "fixedpath"
  KA_JOINT_CONE_LIMIT = 9,       // "conelimit"
};
// The keyword of a kind ("" for KA_JOINT_OTHER), and the kind of a keyword (KA_JOINT_OTHER when none).
const char* KaJointKindKeyword(KaJointKind kind);
KaJointKind KaJointKindFromKeyword(const char* keyword);

// The shape of a part, in the part's own frame.
struct KaAssetShape {
  McdGeometryType type = MCD_BOX;
  float size[3] = {1, 1, 1};  // box: edge lengths; sphere: radius; cylinder and capsule: radius, length
  std::vector<float> points;  // convex: x, y, z of each point
};

struct KaAssetPart {
  std::string name;
  KaAssetShape shape;
  bool hasBody = true;                // false: a fixed model without a body
  float mass = 1.0f;                  // above 0
  float centerOfMass[3] = {0, 0, 0};  // relative to the part's frame
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // the part's frame in the asset
  float linearDamping = 0.0f;
  float angularDamping = 0.0f;
};

// A limit of a hinge (angle, radians) or a prismatic joint (distance).
struct KaJointLimit {
  bool present = false;
  bool hasLower = false;
  float lower = 0;
  bool hasUpper = false;
  float upper = 0;
  float stiffness = 0;  // of the stops
  float damping = 0;
  bool driven = false;  // a motor drives the joint toward a position
  float driveVelocity = 0;
  float driveForce = 0;
};

struct KaAssetJoint {
  std::string name;
  KaJointKind kind = KA_JOINT_BALL_AND_SOCKET;
  int32_t firstPart = -1;           // index into the asset's parts; -1 the world
  int32_t secondPart = -1;          // index into the asset's parts; -1 the world
  float position[3] = {0, 0, 0};    // in the asset's frame
  float axis[3] = {1, 0, 0};        // primary axis (unit)
  float orthogonal[3] = {0, 1, 0};  // an axis orthogonal to it (unit)
  KaJointLimit limit;               // hinge, prismatic
  // Car wheel: the steering axis is `axis`, the spin (hinge) axis `orthogonal`.
  bool steeringLocked = false;
  float steeringDrive[2] = {0, 0};  // desired velocity, largest force
  float spinDrive[2] = {0, 0};      // desired velocity, largest force
  float suspension[3] = {0, 0, 0};  // stiffness, damping, travel
  // Cone limit, skeletal: the cone's half angle and the twist limit (radians).
  float coneAngle = 0;
  float twistAngle = 0;
  // Angular3 and spring6: stiffness and damping of the springs.
  float stiffness = 0;
  float damping = 0;
};

struct KaAsset {
  std::string name;
  std::vector<KaAssetPart> parts;
  std::vector<KaAssetJoint> joints;
  // The index of the part of that name, -1 when none.
  int32_t FindPart(const std::string& partName) const;
};

// What one file holds, before it is loaded into a database.
struct KaAssetTree {
  std::vector<KaAsset> assets;
};

// The kit's allocator for file buffers.
void* KaMemoryAllocate(size_t bytes);
void KaMemoryFree(void* block);

// Parses a zero-terminated text; null with `error` set ("line 12: unknown keyword 'bodyy'") when any of
// it is refused.
std::unique_ptr<KaAssetTree> KaReadAssetText(const char* text, std::string* error);

struct KaAssetDB {
  std::vector<KaAsset> assets;
};
KaAssetDB* KaAssetDBCreate();
void KaAssetDBDestroy(KaAssetDB* database);
// Moves the tree's assets into the database; an asset of a name already there replaces it.
void KaAssetDBLoad(KaAssetDB* database, KaAssetTree& tree);
// The asset of exactly that name, or null.
const KaAsset* KaAssetDBLookup(const KaAssetDB* database, const char* name);

// A new geometry for the part's shape (null for a convex shape without volume); the caller owns the
// creator's reference.
McdGeometry* McdGMCreateGeometry(const KaAssetPart& part);
