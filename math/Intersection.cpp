/*
 * Answers geometric queries in two precisions: double for segments and nearest points, float for
 * triangles and XZ rays. The two-sided triangle and parallelogram tests share one body and differ
 * only in the bound on v and in which outputs are asked for. ClassifySegmentOverlap rests on the
 * parameters PointOnSegment returns, including its exact 0 and 1 at the ends. The projected
 * triangle test and TrianglePlane take their normal from the same helper.
 */
#include "math/Intersection.h"

#include <cmath>

#include "math/detail/Ops.h"

using namespace math_detail;

namespace {

constexpr double kEpsilonD = kIntersectEpsilon;  // the float constant widened

// A strict test per axis, so it accepts a small box around q rather than a sphere.
bool Near(const DVector& p, const DVector& q) {
  return std::fabs(p.x - q.x) < kEpsilonD && std::fabs(p.y - q.y) < kEpsilonD &&
         std::fabs(p.z - q.z) < kEpsilonD;
}

double Length(const DVector& a, const DVector& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Unit normal of the triangle, (1, 0, 0) when degenerate.
CVector3 UnitNormal(const CVector3& v0, const CVector3& v1, const CVector3& v2) {
  const CVector3 n = Cross(Sub(v1, v0), Sub(v2, v0));
  const float length = math_detail::Length(n);
  if (length > 0.0f) return CVector3(n.x / length, n.y / length, n.z / length);
  return CVector3(1.0f, 0.0f, 0.0f);
}

// Shared Moller-Trumbore body; u and v are written (when asked for) before their tests.
bool RayTriangleOrParallelogram(const CVector3& v0, const CVector3& v1, const CVector3& v2,
                                const CVector3& origin, const CVector3& direction, bool parallelogram,
                                float* t, CVector3* hit, float* uOut, float* vOut) {
  const CVector3 e1 = Sub(v1, v0);
  const CVector3 e2 = Sub(v2, v0);
  const CVector3 pv = Cross(direction, e2);
  const float det = Dot(e1, pv);
  // A determinant near 0 means the line runs parallel to the plane or the triangle is degenerate.
  // Both signs pass otherwise, which makes the test two-sided. The value grows with the edge and
  // direction lengths, so the cut-off depends on their scale.
  if (det > -kIntersectEpsilon && det < kIntersectEpsilon) return false;
  const float inv = 1.0f / det;
  const CVector3 tv = Sub(origin, v0);
  const float u = Dot(tv, pv) * inv;
  if (uOut) *uOut = u;
  if (u < 0.0f || u > 1.0f) return false;
  const CVector3 qv = Cross(tv, e1);
  const float v = Dot(direction, qv) * inv;
  if (vOut) *vOut = v;
  // With u = 0.7 and v = 0.6 the point is inside the parallelogram, but outside the triangle
  // because the sum is 1.3.
  if (v < 0.0f || (parallelogram ? v > 1.0f : u + v > 1.0f)) return false;
  const float s = Dot(e2, qv) * inv;
  *t = s;
  *hit = Add(origin, Scale(direction, s));
  return true;
}

// (x, z) pair normalised, (1, 0) when of length 0.
void UnitXZ(float x, float z, float* ux, float* uz) {
  const float length = std::sqrt(x * x + z * z);
  if (length > 0.0f) {
    *ux = x / length;
    *uz = z / length;
  } else {
    *ux = 1.0f;
    *uz = 0.0f;
  }
}

// Compares unit vectors, so only direction matters: (3, 0.15) against (1, 0) gives differences of
// about 0.001 and 0.05 and matches. A pair of length 0 is compared as (1, 0).
bool SameXZDirection(float vx, float vz, float dx, float dz) {
  float ax, az, bx, bz;
  UnitXZ(vx, vz, &ax, &az);
  UnitXZ(dx, dz, &bx, &bz);
  return std::fabs(ax - bx) < 0.1f && std::fabs(az - bz) < 0.1f;
}

}  // namespace

bool PointOnSegment(const DVector& a, const DVector& b, const DVector& p, double* t) {
  // The end tests come first so that t is exactly 0 or 1 there, whatever the rounding of the
  // projection; ClassifySegmentOverlap compares against those values. They also let a degenerate
  // segment match a point lying on it.
  if (Near(p, a)) {
    *t = 0.0;
    return true;
  }
  if (Near(p, b)) {
    *t = 1.0;
    return true;
  }
  *t = 2147483647.0;
  const DVector e(b.x - a.x, b.y - a.y, b.z - a.z);
  const double ee = e.x * e.x + e.y * e.y + e.z * e.z;
  // ee is a squared length, so this rejects segments up to 1e-6 long.
  if (ee <= 1e-12) return false;
  const double s = ((p.x - a.x) * e.x + (p.y - a.y) * e.y + (p.z - a.z) * e.z) / ee;
  *t = s;
  // Only the distance test uses the clamped parameter; the caller has already been given the
  // unclamped one.
  const double clamped = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
  const DVector q(a.x + clamped * e.x, a.y + clamped * e.y, a.z + clamped * e.z);
  return Near(q, p);
}

int ClassifySegmentOverlap(const DVector& a, const DVector& b, const DVector& c, const DVector& d) {
  double s = 0.0, e = 0.0;
  const bool cOn = PointOnSegment(a, b, c, &s);
  const bool dOn = PointOnSegment(a, b, d, &e);
  if (!cOn || !dOn) return 1;
  // Must precede the direction tests: with s = e = 0 the else branch below would answer 7.
  if ((s <= 0.0 && e <= 0.0) || (s >= 1.0 && e >= 1.0)) return 2;
  if (s < e) {
    // Order matters for equal segments: s = 0 and e = 1 satisfy this line and the next, and are
    // reported as 3. For AB from 0 to 10 on one axis, C = 2 and D = 5 give 0.2 and 0.5, also 3;
    // swapped, they give 7.
    if (s >= 0.0 && e <= 1.0) return 3;
    if (s <= 0.0 && e >= 1.0) return 4;
    if (s < 0.0 && e < 1.0) return 6;
    if (s > 0.0 && e > 1.0) return 5;
  } else {
    if (e >= 0.0 && s <= 1.0) return 7;
    if (e <= 0.0 && s >= 1.0) return 8;
    if (e < 0.0 && s < 1.0) return 10;
    if (e > 0.0 && s > 1.0) return 9;
  }
  return 0;
}

float IntersectRayTriangleProjected(const Vector triangle[3], const Vector& origin, const Vector& direction,
                                    CVector3* hit) {
  const CVector3 v[3] = {Xyz(triangle[0]), Xyz(triangle[1]), Xyz(triangle[2])};
  const CVector3 n = UnitNormal(v[0], v[1], v[2]);
  const CVector3 o = Xyz(origin);
  const CVector3 d = Xyz(direction);
  const float den = Dot(n, d);
  if (std::fabs(den) < kIntersectEpsilon) return -1.0f;
  const float t = Dot(n, Sub(v[0], o)) / den;
  const CVector3 h = Add(o, Scale(d, t));
  // Project on the two axes other than the dominant one (ties go to x, then y).
  const float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
  // The defaults x and y serve a normal dominated by z. Dropping the dominant axis keeps the
  // projected triangle from collapsing to a line; a normal of (0, 1, 0) selects x and z.
  int a = 0, b = 1;
  if (nx >= ny && nx >= nz) {
    a = 1;
    b = 2;
  } else if (ny >= nz) {
    b = 2;
  }
  for (int k = 0; k < 3; ++k) {
    const CVector3& p = v[k];
    const CVector3& q = v[(k + 1) % 3];
    const float pa = Component(p, a), pb = Component(p, b);
    // The 2D cross product of the edge with the line from its start to the hit. A negative value
    // puts the hit on the outer side of that edge; 0 is on the edge and passes.
    if ((pa - Component(q, a)) * (pb - Component(h, b)) - (pb - Component(q, b)) * (pa - Component(h, a)) <
        0.0f) {
      return -1.0f;
    }
  }
  *hit = h;
  return t;
}

bool IntersectRayTriangle(const CVector3 triangle[3], const CVector3& origin, const CVector3& direction,
                          float* t, CVector3* hit) {
  return RayTriangleOrParallelogram(triangle[0], triangle[1], triangle[2], origin, direction, false, t, hit,
                                    nullptr, nullptr);
}

bool IntersectRayParallelogramUV(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                 const CVector3& origin, const CVector3& direction, float* t, CVector3* hit,
                                 float* u, float* v) {
  return RayTriangleOrParallelogram(p0, p1, p2, origin, direction, true, t, hit, u, v);
}

bool IntersectRayParallelogram(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                               const CVector3& origin, const CVector3& direction, float* t, CVector3* hit) {
  return RayTriangleOrParallelogram(p0, p1, p2, origin, direction, true, t, hit, nullptr, nullptr);
}

bool RayXZAtX(const CVector3& origin, const CVector3& direction, float x, float* z) {
  if (std::fabs(direction.x) < kIntersectEpsilon) return false;
  // The line solved for z at the given x. For origin (1, 2), direction (1, 3) in x and z and x = 3
  // it is (2 - 3 + 9) / 1 = 8. For x = -1 it is -4, which is still written although the answer is
  // false, as the point lies behind the origin.
  const float at = (direction.x * origin.z - direction.z * origin.x + x * direction.z) / direction.x;
  *z = at;
  return SameXZDirection(x - origin.x, at - origin.z, direction.x, direction.z);
}

bool RayXZAtZ(const CVector3& origin, const CVector3& direction, float z, float* x) {
  if (std::fabs(direction.z) < kIntersectEpsilon) return false;
  const float at = origin.x + direction.x * (z - origin.z) / direction.z;
  *x = at;
  return SameXZDirection(at - origin.x, z - origin.z, direction.x, direction.z);
}

double PolylineLength(const DVector& a, const DVector& b, const DVector& c) {
  return Length(a, b) + Length(b, c);
}

DVector4* ClosestPointOnLine(DVector4* out, const DVector4& a, const DVector4& b, const DVector4& p) {
  // The differences run from b to a, but the sign cancels in t, which is 0 at a and 1 at b. With a
  // = (0, 0, 0), b = (4, 0, 0) and p = (1, 5, 0), t = 4 / 16 = 0.25 and the result has x = 1.
  const double abx = a.x - b.x, aby = a.y - b.y, abz = a.z - b.z;
  const double t =
      ((a.x - p.x) * abx + (a.y - p.y) * aby + (a.z - p.z) * abz) / (abx * abx + aby * aby + abz * abz);
  const double s = 1.0 - t;
  *out = DVector4(a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t, a.w * s + b.w * t);
  return out;
}

// A point p is on the plane when n . p + w = 0: the triangle (0, 0, 5), (1, 0, 5), (0, 1, 5) gives
// (0, 0, 1, -5).
Vector* TrianglePlane(Vector* out, const CVector3 triangle[3]) {
  const CVector3 n = UnitNormal(triangle[0], triangle[1], triangle[2]);
  *out = Vector(n.x, n.y, n.z, -Dot(n, triangle[0]));
  return out;
}
