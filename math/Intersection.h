#pragma once
// Segment, ray and triangle helpers: pure functions without state or allocation, results through the
// return value and out-pointers (never null). Any thread.
//
// Tolerances: kIntersectEpsilon = 1e-6 (single precision; 9.99999997e-7 when widened), 1e-12 (double)
// for a degenerate segment, 0.1 for the direction match of RayXZAtX / RayXZAtZ. A "line" through
// origin O with direction D is O + t*D for any real t; each function says where it restricts t.

#include "math/DVector.h"
#include "math/Vector.h"
#include "math/Vector3.h"

inline constexpr float kIntersectEpsilon = 1e-6f;

// P lies on segment AB: true with t = 0 when P is within epsilon of A on every axis, t = 1 when within
// epsilon of B; false with t = 2147483647.0 for a degenerate AB; otherwise t is the unclamped line
// parameter of P and the answer is whether the nearest point of the segment is within epsilon of P.
bool PointOnSegment(const DVector& a, const DVector& b, const DVector& p, double* t);

// How segment CD lies on segment AB:
//   1 C or D not on AB; 2 they share at most an end of AB;
//   same direction: 3 CD within AB, 4 CD covers AB, 6 CD overlaps the start of AB, 5 the end;
//   opposite direction: 7 within, 8 covers, 10 overlaps the start, 9 the end; 0 none of these.
int ClassifySegmentOverlap(const DVector& a, const DVector& b, const DVector& c, const DVector& d);

// Line O + t*D against the triangle (three consecutive Vectors, w not read), projected on the two axes
// other than the dominant one of the normal. Returns t (any sign) and writes the hit, or -1.0 for no
// hit (a hit at t = -1.0 cannot be told apart). Only counter-clockwise triangles in the projection hit;
// points on an edge count as inside.
float IntersectRayTriangleProjected(const Vector triangle[3], const Vector& origin, const Vector& direction,
                                    CVector3* hit);

// Two-sided Moller-Trumbore test of the whole line O + t*D against the triangle (three consecutive
// points). On true writes t (unrestricted) and the hit; nothing is written on false.
bool IntersectRayTriangle(const CVector3 triangle[3], const CVector3& origin, const CVector3& direction,
                          float* t, CVector3* hit);

// The same against the parallelogram P0 + u*(P1 - P0) + v*(P2 - P0), u and v in [0, 1]. u and v are
// written as soon as they are computed (before their tests; neither on a parallel line); t and the hit
// only on true.
bool IntersectRayParallelogramUV(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                 const CVector3& origin, const CVector3& direction, float* t, CVector3* hit,
                                 float* u, float* v);
// IntersectRayParallelogramUV with u and v thrown away.
bool IntersectRayParallelogram(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                               const CVector3& origin, const CVector3& direction, float* t, CVector3* hit);

// Where the ray in the XZ plane (x and z of O and D) reaches x = X: false with Z untouched when D.x is
// within epsilon of 0; otherwise writes Z and answers whether (X, Z) lies ahead of O along D.
bool RayXZAtX(const CVector3& origin, const CVector3& direction, float x, float* z);
// The mirror image for z = Z, writing X.
bool RayXZAtZ(const CVector3& origin, const CVector3& direction, float z, float* x);

// |B - A| + |C - B| in double precision.
double PolylineLength(const DVector& a, const DVector& b, const DVector& c);

// The point of line AB nearest to P (x, y, z decide; w is interpolated too), unclamped; A = B is not
// guarded (the result is not finite). Returns out.
DVector4* ClosestPointOnLine(DVector4* out, const DVector4& a, const DVector4& b, const DVector4& p);

// The plane (n, -(n . V0)) of the triangle with n = (V1 - V0) x (V2 - V0) normalised, (1, 0, 0) for a
// degenerate triangle. Returns out.
Vector* TrianglePlane(Vector* out, const CVector3 triangle[3]);
