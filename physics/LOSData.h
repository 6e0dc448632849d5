#pragma once
// LOSData: the answer of a line-of-sight query (CPhysicsWorld::LineOfSight): the nearest thing hit along
// the segment, its kind, the hit point and surface normal, the surface material and triangle flags, and
// whether glass was crossed or hit. A value type that scripts see; every engine-side copy that dies
// releases its script-side reference.

#include <cstdint>

#include "math/Vector3.h"
#include "physics/ModelUserData.h"

class CBaseObject;

// What a query hit (the world's query gives 0 to 3; characters report 4 themselves).
enum ELOSType : int32_t {
  P_LOS_NONE = 0,
  P_LOS_STATIC_OBJECT = 1,
  P_LOS_STATIC_TERRAIN = 2,
  P_LOS_DYNAMIC = 3,
  P_LOS_CHARACTER = 4,
};

// The query flags (bit values; the script sees them under these names).
enum ECollisionFlags : int32_t {
  COLLISION_FLAG_BOOLEAN = 1,                // the first accepted hit ends the query
  COLLISION_FLAG_SINGLE_SIDED = 2,           // back faces are not hit
  COLLISION_FLAG_AS_BULLET = 4,              // surface kind 2 is transparent; bullet-ignored objects skipped
  COLLISION_IGNORE_CHARACTERS = 8,           // characters are skipped
  COLLISION_ROUGH_ONLY = 16,                 // box hits for objects and box-like elements
  COLLISION_MARK_GLASS = 32,                 // glass is crossed (GlassOnTheWay), not hit
  COLLISION_FLAG_AS_BULLET_EARLY_TEST = 64,  // merged objects' glass groups skipped too
  COLLISION_FLAG_AS_SIGHT = 128,             // surface kind 2 and glass are transparent
  COLLISION_FLAG_AS_HEAR = 256,              // for scripts; no meaning of its own here
  COLLISION_FLAG_COMPUTE_NORMAL = 512,       // rough candidates get their surface normal
  COLLISION_DYNAMIC_OBJECTS_ONLY = 1024,     // no static elements or terrain; "Collision_Type" 6 skipped
  COLLISION_SUBELEMENT_TREE_BOX = 2048,      // grouped elements pre-tested with their group's box
  // The engine's own sweeps of moving bodies (no script passes them): no objects, and the static
  // elements are met by their switch for character bodies (1) or dynamic bodies (2) instead of the
  // camera's, so that invisible walls meet them.
  COLLISION_SWEEP_CHARACTER = 4096,
  COLLISION_SWEEP_DYNAMIC = 8192,
};

struct LOSData {
  LOSData() = default;
  LOSData(const LOSData&) = default;
  LOSData& operator=(const LOSData&) = default;
  // Releases the script side's reference to this copy.
  ~LOSData();

  CBaseObject* Target = nullptr;
  int32_t Type = P_LOS_NONE;
  CVector3 Point{0.0f, 0.0f, 0.0f};
  CVector3 Normal{0.0f, 0.0f, 0.0f};
  int32_t Material = -1;
  ModelUserData UserData{MODEL_USER_OBJECT, nullptr};  // the hit's record (owner null: none)
  uint8_t TriangleFlags = 0;
  uint8_t GlassOnTheWay = 0;
  uint8_t HitGlass = 0;
};
