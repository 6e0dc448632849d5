#pragma once
// The walkable surfaces the AI map's generation collects from the scene's objects: the upward face of an
// object's box (CAIMapQuadSource) and an object's collision mesh (CAIMapMeshSource). Main thread.

#include "world/aimap/AIMapTile.h"

// One face of an object's box, its four corners in cyclic order (world, snapped to 0.1).
class CAIMapQuadSource : public CAIMapLayerSource {
 public:
  // The corners in the batcher primitive the caller has opened, in the source colour.
  void Draw() const override;
  // The two triangles (0, 1, 2) and (0, 2, 3) against the downward ray, whatever the ray parameter.
  void GetHeightBelow(const CVector3& point, float& bestHeight, CBaseObject*& object) const override;

  CVector3 Corners[4];
};

// An object's collision mesh (its triangle groups but kinds 0, 3 and 5).
class CAIMapMeshSource : public CAIMapLayerSource {
 public:
  void Draw() const override {}
  // The nearest hit of the downward ray in the object's frame, its world height.
  void GetHeightBelow(const CVector3& point, float& bestHeight, CBaseObject*& object) const override;
};
