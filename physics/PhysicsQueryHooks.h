#pragma once
// What the physics asks of the free-space map's static elements, which live in the world layer above it
// (a model whose user data is of kind 1 points at its element): the element's contact switches, the
// ground material of a terrain element's cell, the element records of a grid square, the line-of-sight
// queries over the elements, the terrain and the objects' collision meshes, and the water contact with
// its debug drawing. The world layer installs the hooks; without them (the physics alone) an element is
// a plain obstacle: it meets characters, objects and the camera, slows characters and gives no ground
// material, a line-of-sight query hits nothing and water floats nothing. Main thread, also inside the
// collision pass.

#include <cstdint>
#include <vector>

#include "math/Vector3.h"
#include "physics/LOSData.h"
#include "physics/ModelUserData.h"

class CBaseObject;
struct McdIntersectResult;
struct MdtContactGroup;

// The switches of one element that the contact handling reads.
struct CStaticElementFacts {
  int32_t kind = -1;           // 0 box, 1 face, 2 convex, 3 terrain tile
  int32_t collisionFlags = 7;  // 1 characters, 2 dynamic objects, 4 the camera, 8 the camera uses the box
  bool losOnly = false;        // only line of sight meets it
  int32_t kindFlags = 0;       // 1 ladder, 2 wall, 4 walkable surface, 8 band
  int32_t walkable = 0;        // the source template's "Walkable", 0 without a template
};

class CPhysicsQueryHooks {
 public:
  virtual ~CPhysicsQueryHooks() = default;
  // The switches of the element that the kind-1 record stands for; false (facts untouched) for a record
  // of another kind or without an element.
  virtual bool DescribeStaticElement(const ModelUserData& record, CStaticElementFacts& facts) const = 0;
  // The ground material under a character standing on the element at the point (physics units, world
  // frame): a terrain tile's cell's material bits, a box's or hull's source template's ground material;
  // -1 for none (another kind of element, a point outside the tile's 16 x 16 cells).
  virtual int32_t GetStaticGroundMaterial(const ModelUserData& record, const float point[3]) const = 0;
  // Appends the record of every element entered in grid square (x, z), 0..63 each, in the square's
  // order; an element entered more than once is appended as often.
  virtual void CollectStaticRecords(int32_t x, int32_t z, std::vector<ModelUserData*>& out) = 0;

  // The line-of-sight query in physics units (CPhysicsDetail::LineOfSight): the candidates of the
  // explicit list, or of the grid squares the segment crosses; the result in physics units.
  virtual void LineOfSight(const CVector3& start, const CVector3& end, int32_t flags, CBaseObject* ignore1,
                           CBaseObject* ignore2, const std::vector<ModelUserData*>* explicitList,
                           LOSData& result) = 0;
  // The object's collision triangles against the segment (game units); the hit in game units.
  virtual bool IntersectSegmentWithObject(CBaseObject* object, const CVector3& start, const CVector3& end,
                                          LOSData& hit, int32_t flags) = 0;
  // Camera occluders: the object is faded out through the blended list when it stands between the
  // player and the camera (with `precise`, only when the player-eye segment crosses its triangles);
  // the element's source objects (or its sub-elements') whose triangles the segment crosses likewise.
  // Terrain is never hidden. Without the world layer nothing is hidden.
  virtual void HideCameraOccluder(CBaseObject* object, bool precise) {
    (void)object;
    (void)precise;
  }
  virtual void HideCameraOccluders(const ModelUserData& element) { (void)element; }
  // Water against an object material: the contacts are dropped (false) and the object floats.
  virtual bool WaterContact(McdIntersectResult* result, MdtContactGroup* group) = 0;
  // The water debug collector's lines for the object, when it holds the object's record.
  virtual void RenderWaterDebug(const CBaseObject* owner) = 0;
};

// The installed hooks, or null; install null before destroying them.
CPhysicsQueryHooks* GetPhysicsQueryHooks();
void SetPhysicsQueryHooks(CPhysicsQueryHooks* hooks);
