#include "world/queries/LineOfSight.h"

namespace world_queries {

void LineOfSight(const CVector3&, const CVector3&, int32_t, CBaseObject*, CBaseObject*,
                 const std::vector<ModelUserData*>*, LOSData&) {}

bool IntersectSegmentWithObject(CBaseObject*, const CVector3&, const CVector3&, LOSData&, int32_t) {
  return false;
}

}  // namespace world_queries
