#pragma once
// CBoundingBox: an axis-aligned box, `min` then `max` (two Vectors with w = 1, 32 bytes), a plain value
// copied bitwise. Boxes are axis-aligned in the space of whoever owns them.
//
// Valid: min <= max on x, y and z (a comparison with a NaN counts as false, so a NaN bound makes the box
// invalid). Empty (the reset state, and what the default constructor makes): min = +3.4028235e38 and
// max = -3.4028235e38 on every axis, both w = 1; it is invalid, and the first point or box added sets
// both bounds.
//
// Numbering shared by the operations:
// - Corner k (0..7): x from max when bit 0 of k is set, y when bit 1 is set, z when bit 2 is set.
// - Face i (0..5): axis i / 2; even i the min side, odd i the max side. Face plane i has the normal
//   +1 (even) or -1 (odd) on that axis, d = -min(axis) (even) or +max(axis) (odd): normals point into
//   the box, and a point inside is on the positive side of all six.
// - Face triangle i (0..11): for i < 6 a corner of face i and its two neighbours on it, so that
//   P0 + u*(P1 - P0) + v*(P2 - P0), u, v in [0, 1], covers the face; triangles i and i + 6 tile face i.
// - Edge i (0..11): 0..3 start at corner i and run along z; 4..7 run around the z = min face
//   (corners 0->2, 1->0, 2->3, 3->1), 8..11 the same around the z = max face (4->6, 5->4, 6->7, 7->5).
// - Octant i (0..7), split at the centre: bit 0 the upper half in x, bit 1 in z, bit 2 in y.
//
// All operations are pure computations on the values given and may be called from any thread, except
// the ones that read the current rendering context (IsInFrustum, IsVisibleTransformed,
// IsInFrustumComposed, IsInFrustumTransformed, IsInsideClipPlanesTransformed) and Render, which belong
// to the thread that renders (see math/MathHooks.h).

#include <limits>
#include <type_traits>

#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

class CBoundingBox {
 public:
  static constexpr float kEmptyBound = std::numeric_limits<float>::max();  // 3.4028235e38

  // The empty box.
  constexpr CBoundingBox()
      : min(kEmptyBound, kEmptyBound, kEmptyBound, 1.0f),
        max(-kEmptyBound, -kEmptyBound, -kEmptyBound, 1.0f) {}
  // The box with these corners (w = 1), kept in the order given (never reordered).
  constexpr CBoundingBox(const CVector3& lower, const CVector3& upper) : min(lower, 1.0f), max(upper, 1.0f) {}

  // --- State -------------------------------------------------------------------------------------
  // Makes this the empty box.
  void Reset() { *this = CBoundingBox(); }
  // min := (lower, 1), max := (upper, 1).
  void Set(const CVector3& lower, const CVector3& upper) { *this = CBoundingBox(lower, upper); }
  // min <= max on x, y and z; false when any bound is NaN.
  bool IsValid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
  // Corner k (0..7) as numbered above; only the low three bits of k are read.
  CVector3 GetCorner(int k) const {
    return CVector3((k & 1) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 4) ? max.z : min.z);
  }

  // --- Measures ----------------------------------------------------------------------------------
  // In double, so that the empty box's sizes (-2 x 3.4028235e38) and centre (0) do not overflow.
  double SizeX() const { return static_cast<double>(max.x) - min.x; }
  double SizeY() const { return static_cast<double>(max.y) - min.y; }
  double SizeZ() const { return static_cast<double>(max.z) - min.z; }
  CVector3 GetCenter() const {
    return CVector3(static_cast<float>((static_cast<double>(max.x) + min.x) * 0.5),
                    static_cast<float>((static_cast<double>(max.y) + min.y) * 0.5),
                    static_cast<float>((static_cast<double>(max.z) + min.z) * 0.5));
  }
  // Half the diagonal.
  double GetBoundingSphereRadius() const;
  // Half the diagonal of the footprint in the ground plane (x and z).
  double GetXZRadius() const;
  // The gaps between the boxes, or between the box and the point, per axis: how far the other one lies
  // beyond this box's face (strict tests: touching gives 0). The distance along the axes is their sum,
  // MaxDistance the largest.
  double OrvansteadDistance(const CBoundingBox& other) const;
  double OrvansteadDistance(const CVector3& point) const;
  double MaxDistance(const CBoundingBox& other) const;
  double MaxDistance(const CVector3& point) const;
  // All eight floats (w included) multiplied by s; a negative s leaves the corners swapped (invalid).
  CBoundingBox& operator*=(float s);

  // --- Growth ------------------------------------------------------------------------------------
  // Grows the box to hold the point (strict tests, both made: the empty box becomes the point's box).
  void Expand(const CVector3& point);
  void Expand(float x, float y, float z) { Expand(CVector3(x, y, z)); }
  // Grows the box to hold the other box (its min and max as the candidates); w is not touched.
  void Expand(const CBoundingBox& other);
  // Grows the box to hold the eight corners of `source` transformed by `matrix` ((corner, 1) x matrix,
  // x, y, z only; both w stay as they are). Nothing happens when `source` is invalid. Takes the SSE
  // path when UseSSEPath() allows it (math/MathHooks.h), else the scalar one; both give the same bits.
  void Expand(const CBoundingBox& source, const Matrix& matrix);
  // The two paths of Expand, for callers that must pick one (tests, benchmarks). No alignment demand.
  void ExpandSSE(const CBoundingBox& source, const Matrix& matrix);
  void ExpandScalar(const CBoundingBox& source, const Matrix& matrix);

  // --- Parts of the box --------------------------------------------------------------------------
  // Face plane i (0..5); (0, 0, 0, 0) for any other index.
  Vector GetFacePlane(int face) const;
  // Writes face triangle i (0..11) into out[0..2]; any other index (taken as unsigned) leaves out as it is.
  void GetFaceTriangle(int index, CVector3 out[3]) const;
  // Edge i (0..11) as its start corner and the vector to its end corner; other indices write nothing.
  void GetEdge(int index, CVector3& start, CVector3& direction) const;
  // Octant i (0..7) with w = 1 in both corners; the empty box for any other index.
  CBoundingBox GetOctant(int index) const;
  // The vector from the nearest point of this box, transformed by `matrix` as an oriented box, to the
  // point; (0, 0, 0) when the point is inside. Axes are rows 0..2 normalised (unless all three
  // components are within 1e-6 of 0); half extents are half sizes times the lengths of those rows.
  CVector3 VectorFromPoint(const CVector3& point, const Matrix& matrix) const;
  // When the box is valid, hands it to the renderer's geometry batcher as a wire box with the colour,
  // the identity matrix and 1.0 (through the wire-box hook); an invalid box, or no hook, draws nothing.
  void Render(const Vector& colour) const;

  // --- Visibility (conservative: false only when the box is certainly outside) -------------------
  // Valid, not outside the frustum through the current view matrix, not outside a set user clip plane.
  bool IsInFrustum() const;
  // Valid, not outside the frustum through matrix x view, not outside a set user clip plane through matrix.
  bool IsVisibleTransformed(const Matrix& matrix) const;
  // Valid and not outside the frustum through B x A (B applied first).
  bool IsInFrustumComposed(const Matrix& a, const Matrix& b) const;
  // Not outside any of the six frustum planes with the box taken through `matrix` into eye space.
  // Does not test validity.
  bool IsInFrustumTransformed(const Matrix& matrix) const;
  // Not outside any set user clip plane with the box taken through `matrix`. Does not test validity.
  bool IsInsideClipPlanesTransformed(const Matrix& matrix) const;
  // Not outside any of planes[0..count-1] with the box taken through `matrix`; count <= 0 answers true.
  // The point count and points are accepted and not read.
  bool IsInsidePlanesTransformed(int planeCount, const Vector* planes, const Matrix& matrix, int pointCount,
                                 const CVector3* points) const;
  // The points (when pointCount != 0) are not all strictly beyond one face of the box, and the box is
  // not outside any of planes[0..planeCount-1].
  bool IsInsideConvexVolume(int planeCount, const Vector* planes, int pointCount,
                            const CVector3* points) const;
  // The sphere around the box (centre (min + max)/2, radius half the diagonal) is on the positive side
  // of the plane, touching included (also true when the distance or radius is NaN).
  bool IsInFrontOfPlane(const Vector& plane) const;
  // The infinite line point + t*direction passes the centre strictly closer than half the diagonal;
  // false for a zero direction.
  bool IsNearLine(const CVector3& point, const CVector3& direction) const;

  // The same operations under the names other parts of the engine call them by.
  CBoundingBox GetPoint(int index) const { return GetOctant(index); }
  bool IsInsideClipPlanes(const Matrix& matrix) const { return IsInsideClipPlanesTransformed(matrix); }
  bool IsInsidePlanes(int planeCount, const Vector* planes, const Matrix& matrix) const {
    return IsInsidePlanesTransformed(planeCount, planes, matrix, 0, nullptr);
  }
  bool IsInsidePointsAndPlanes(int planeCount, const Vector* planes, int pointCount,
                               const CVector3* points) const {
    return IsInsideConvexVolume(planeCount, planes, pointCount, points);
  }

  // --- Containment -------------------------------------------------------------------------------
  // Strict overlap on every axis: boxes that only touch do not collide.
  bool CollidesWithAABB(const CBoundingBox& other) const {
    return other.min.x < max.x && other.max.x > min.x && other.min.y < max.y && other.max.y > min.y &&
           other.min.z < max.z && other.max.z > min.z;
  }
  // The footprint meets the vertical column x0 <= x <= x1, z0 <= z <= z1 (faces included; the bounds
  // are taken as given).
  bool CollidesWithInfiniteColumn(float x0, float x1, float z0, float z1) const {
    return x0 <= max.x && z0 <= max.z && x1 >= min.x && z1 >= min.z;
  }
  // The point strictly inside.
  bool CollidesWithVector(const CVector3& p) const {
    return min.x < p.x && p.x < max.x && min.y < p.y && p.y < max.y && min.z < p.z && p.z < max.z;
  }
  // The point inside, faces included; the Vector form reads x, y and z.
  bool IsPointInside(const CVector3& p) const {
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
  }
  bool IsPointInside(const Vector& p) const { return IsPointInside(CVector3(p.x, p.y, p.z)); }

  // --- Intersection queries ----------------------------------------------------------------------
  // The first face met by the segment origin + s*direction, 0 <= s < 1 (face 0 to 5 in order, a later
  // face must be strictly nearer). On true: t = s, point = origin + s*direction, plane = that face's
  // plane (inward normal). t is 1.0 after a miss; plane and point are written only on a hit.
  bool IntersectSegment(const CVector3& origin, const CVector3& direction, Vector& plane, float& t,
                        CVector3& point) const;
  // Quick conservative test: true when a or b is strictly inside, else true unless the two outcodes
  // share a bit (both ends beyond the same face). A segment passing beside a corner can answer true.
  bool CollidesWithLineSegment(const CVector3& a, const CVector3& b) const;
  // Outcode of the point: 0x01 x > max.x, 0x02 x < min.x, 0x04 y > max.y, 0x08 y < min.y,
  // 0x10 z > max.z, 0x20 z < min.z (strict); 0 inside the closed box.
  int GetOutcode(const CVector3& point) const;
  int GetOutcode(const Vector& point) const { return GetOutcode(CVector3(point.x, point.y, point.z)); }
  // Whether the triangle (three consecutive points) overlaps the box. The box must have a size on
  // every axis (it is mapped onto the unit cube).
  bool IntersectsTriangle(const CVector3 triangle[3]) const;
  // First contact of this box, moved by to - from, with the triangle (its plane given): on true t is
  // the contact time as a fraction of the move (down to -0.01 for a box already touching), point the
  // contact point and plane the contact plane facing against the motion. After a miss t = 1.0 and
  // point = (0, 0, 0); plane is written only on a hit.
  bool SweepAgainstTriangle(const CVector3 triangle[3], const Vector& trianglePlane, const CVector3& from,
                            const CVector3& to, Vector& plane, float& t, CVector3& point) const;

  Vector min;
  Vector max;
};

static_assert(sizeof(CBoundingBox) == 32);
static_assert(std::is_trivially_copyable_v<CBoundingBox> && std::is_standard_layout_v<CBoundingBox>);
