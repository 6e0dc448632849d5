#pragma once
// The line-of-sight query over the game's own collision data: the free-space map's elements, the
// terrain tiles and the collision meshes of objects (never the physics kit's collision detection). The
// physics world's CPhysicsDetail::LineOfSight comes here through the query hooks.
//
// Broad phase: the 64 x 64 grid of 160-unit squares; the squares the segment crosses (seen from above)
// give their free-space elements and their physics objects, each once, up to 128 candidates with a box
// test's entry fraction as sort key. Narrow phase: nearest candidate first, triangles tested precisely;
// the walk ends once no remaining candidate can be nearer than the best hit. Main thread; not while the
// physics world steps through the object manager's lists.

#include <cstdint>
#include <vector>

#include "math/Vector3.h"
#include "physics/LOSData.h"
#include "physics/ModelUserData.h"

class CBaseObject;
class CFSMElement;

namespace world_queries {

inline constexpr int32_t kMaxCandidates = 128;

// The query in physics units (start and end x 0.1); the result's point in physics units.
void LineOfSight(const CVector3& start, const CVector3& end, int32_t flags, CBaseObject* ignore1,
                 CBaseObject* ignore2, const std::vector<ModelUserData*>* explicitList, LOSData& result);

// The object's collision triangles against the segment (game units): the nearest hit strictly between
// the ends, its point in world game units, its normal, material, triangle flags and glass flag.
bool IntersectSegmentWithObject(CBaseObject* object, const CVector3& start, const CVector3& end, LOSData& hit,
                                int32_t flags);

// The static-mesh test of one free-space element against the segment (physics units): its own
// triangles (or a box element's box), not its sub-elements.
bool IntersectSegmentWithElement(const CFSMElement& element, const CVector3& start, const CVector3& end,
                                 int32_t flags);

}  // namespace world_queries
