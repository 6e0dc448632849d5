/*
 * Measures, rescales and tests 3D points, working in double from float components. Side and
 * triangle tests drop one axis and read the sign of a 2D cross product, so a set of small helpers
 * serves every plane. The three heading getters likewise share one helper and differ in the axes
 * and the sign they pass. Rescaling and interpolation write into the object itself, while measures
 * and tests leave it alone. Lengths near zero are checked before dividing, with limits that differ
 * from method to method.
 */
#include "math/Vector3.h"

#include <algorithm>
#include <cmath>

namespace {

// cross(p, q) in the plane of the axes u and v: p.u * q.v - p.v * q.u.
double Cross(const CVector3& p, const CVector3& q, int u, int v) {
  // A product of two floats is exact in double, so only the subtraction rounds. For the axes (0,
  // 2) the sign is opposite to the y component of the 3D cross product.
  return static_cast<double>(p[u]) * q[v] - static_cast<double>(p[v]) * q[u];
}

CVector3 Difference(const CVector3& a, const CVector3& b) {
  return CVector3(static_cast<float>(static_cast<double>(a.x) - b.x),
                  static_cast<float>(static_cast<double>(a.y) - b.y),
                  static_cast<float>(static_cast<double>(a.z) - b.z));
}

// The three edge tests of the point p against the triangle in the plane (u, v) agree.
bool InsideTriangle(const CVector3& p, const CVector3* t, int u, int v) {
  // A zero counts as "not positive". In the plane, corners (0, 0), (4, 0), (0, 4) with p (2, 0)
  // give false, true and disagree; the same corners in reverse order give false three times, so
  // the edge point is inside.
  const bool s0 = Cross(Difference(t[1], t[0]), Difference(p, t[0]), u, v) > 0;
  const bool s1 = Cross(Difference(t[2], t[1]), Difference(p, t[1]), u, v) > 0;
  const bool s2 = Cross(Difference(t[0], t[2]), Difference(p, t[2]), u, v) > 0;
  return s0 == s1 && s1 == s2;
}

// An angle from the axis `along`, negated on the side `side` says (acos gives 0 to 180 degrees).
double Heading(double along, double across, bool positiveTowardsAcross) {
  const double length = std::sqrt(along * along + across * across);
  if (!(length > CVector3::kTolerance)) return 0;
  // Rounding can push the ratio just past 1 or -1, where acos would return NaN, hence the clamp.
  const double angle = std::acos(std::clamp(along / length, -1.0, 1.0)) * CVector3::kDegreesPerRadian;
  // An across value of 0 is not "towards", so a vector pointing straight back gives about -180
  // when positiveTowardsAcross is true and about 180 when it is false.
  const bool towards = across / length > 0;
  return towards == positiveTowardsAcross ? angle : -angle;
}

// Wraps into [0, 360) by whole turns; a non-finite angle stays.
float WrapDegrees(double angle) {
  if (!std::isfinite(angle)) return static_cast<float>(angle);
  // floor makes negative angles wrap upwards: -90 / 360 floors to -1, giving 270.
  const float wrapped = static_cast<float>(angle - 360.0 * std::floor(angle / 360.0));
  // A tiny negative angle such as -1e-9 becomes just under 360 in double and rounds to 360.0f,
  // which would break the half-open range; it becomes 0 instead.
  return wrapped >= 360.0f || wrapped < 0.0f ? 0.0f : wrapped;
}

}  // namespace

void CVector3::Interpolate(const CVector3& a, const CVector3& b, float t) {
  InterpolateFree(a, b, std::clamp(t, 0.0f, 1.0f));
}

void CVector3::InterpolateFree(const CVector3& a, const CVector3& b, float t) {
  const double s = t;
  // t weighs a, not b: t = 0.25 between a.x = 8 and b.x = 0 gives 2. Each statement reads one axis
  // before writing it, so a or b may be this very object.
  x = static_cast<float>(s * a.x + (1 - s) * b.x);
  y = static_cast<float>(s * a.y + (1 - s) * b.y);
  z = static_cast<float>(s * a.z + (1 - s) * b.z);
}

bool CVector3::equal(const CVector3& v, float eps) const {
  return std::fabs(static_cast<double>(v.x) - x) < eps && std::fabs(static_cast<double>(v.y) - y) < eps &&
         std::fabs(static_cast<double>(v.z) - z) < eps;
}

bool CVector3::equalXYZ(const CVector3& v, float eps) const {
  return equalXYZ(v, eps, eps, eps);
}

bool CVector3::equalXYZ(const CVector3& v, float ex, float ey, float ez) const {
  // Both bounds are strict, so a tolerance of 0 rejects even identical values.
  const auto within = [](double c, double target, double e) { return target - e < c && c < target + e; };
  return within(x, v.x, ex) && within(y, v.y, ey) && within(z, v.z, ez);
}

bool CVector3::equalXZ(const CVector3& v, float eps) const {
  const auto within = [](double c, double target, double e) { return target - e < c && c < target + e; };
  return within(x, v.x, eps) && within(y, v.y, eps);
}

CVector3& CVector3::normalize() {
  // The limit is per component, not on the length, and prevents a division by zero. Callers can't
  // assume a unit result, since a tiny vector comes back unchanged.
  if (std::fabs(x) <= kTolerance && std::fabs(y) <= kTolerance && std::fabs(z) <= kTolerance) return *this;
  const double r =
      1.0 / std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);
  x = static_cast<float>(x * r);
  y = static_cast<float>(y * r);
  z = static_cast<float>(z * r);
  return *this;
}

CVector3 CVector3::normalized() const {
  CVector3 copy = *this;
  return copy.normalize();
}

CVector3& CVector3::setLength(float L) {
  // Handled before the length check so that a vector too short to rescale still becomes zero.
  if (L == 0.0f) {
    Set(0, 0, 0);
    return *this;
  }
  const double length =
      std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);
  if (length > kTolerance) {
    const double k = L / length;
    Set(static_cast<float>(x * k), static_cast<float>(y * k), static_cast<float>(z * k));
  }
  return *this;
}

CVector3& CVector3::setLengthXZ(float L) {
  const double length = lengthXZ();
  // Unlike setLength, any length above 0 is rescaled, however small: x = 1e-8, z = 0 with L = 2
  // gives x of about 2.
  if (length > 0) {
    const double k = L / length;
    x = static_cast<float>(x * k);
    z = static_cast<float>(z * k);
  }
  return *this;
}

double CVector3::distance(const CVector3& v) const {
  return std::sqrt(distance2(v));
}

double CVector3::distance2(const CVector3& v) const {
  const double dx = static_cast<double>(x) - v.x, dy = static_cast<double>(y) - v.y,
               dz = static_cast<double>(z) - v.z;
  return dx * dx + dy * dy + dz * dz;
}

double CVector3::distanceXZ(const CVector3& v) const {
  const double dx = static_cast<double>(x) - v.x, dz = static_cast<double>(z) - v.z;
  return std::sqrt(dx * dx + dz * dz);
}

double CVector3::lengthXZ() const {
  return std::sqrt(static_cast<double>(x) * x + static_cast<double>(z) * z);
}

double CVector3::manhattan_length() const {
  return static_cast<double>(std::fabs(x)) + std::fabs(y) + std::fabs(z);
}

double CVector3::max_length() const {
  return std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
}

bool CVector3::insideBox(const CVector3& min, const CVector3& max) const {
  return min.x < x && x < max.x && min.y < y && y < max.y && min.z < z && z < max.z;
}

bool CVector3::insideSphere(const CVector3& centre, float r) const {
  return static_cast<double>(r) * r > distance2(centre);
}

double CVector3::IntersectTriangleXZ(const CVector3* t) const {
  const double ax = static_cast<double>(t[1].x) - t[0].x, ay = static_cast<double>(t[1].y) - t[0].y,
               az = static_cast<double>(t[1].z) - t[0].z;
  const double bx = static_cast<double>(t[2].x) - t[0].x, by = static_cast<double>(t[2].y) - t[0].y,
               bz = static_cast<double>(t[2].z) - t[0].z;
  double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  // Normalising doesn't change the height, because the normal's scale and sign cancel in the final
  // division; a tiny normal can therefore be used as it is.
  if (std::fabs(nx) > kTolerance || std::fabs(ny) > kTolerance || std::fabs(nz) > kTolerance) {
    const double r = 1.0 / std::sqrt(nx * nx + ny * ny + nz * nz);
    nx *= r;
    ny *= r;
    nz *= r;
  }
  // Solves n . P = n . T0 for P's y. An upright triangle has ny = 0, and the result is then not
  // finite.
  return (nx * t[0].x + ny * t[0].y + nz * t[0].z - nx * x - nz * z) / ny;
}

bool CVector3::isInsideTriangleXZ(const CVector3* triangle) const {
  return InsideTriangle(*this, triangle, 0, 2);
}

bool CVector3::isInsideTriangle(const CVector3* triangle, const CVector3& n) const {
  // Dropping the normal's largest axis keeps the projected outline as large as possible, so a
  // steep triangle doesn't collapse to a line. Only the relative magnitudes matter, so n need not
  // be unit length. The point's distance from the plane is not tested.
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax >= ay && ax >= az) return InsideTriangle(*this, triangle, 1, 2);
  if (ay >= az) return InsideTriangle(*this, triangle, 0, 2);
  return InsideTriangle(*this, triangle, 0, 1);
}

bool CVector3::isOnLeftSideXZ(const CVector3& a, const CVector3& b) const {
  // A point exactly on the line gives 0 and is not on the left. Going from the origin along +X,
  // the left side is +Z.
  return Cross(Difference(b, a), Difference(*this, a), 0, 2) > 0;
}

bool CVector3::isOnLeftSideYZ(const CVector3& a, const CVector3& b) const {
  return Cross(Difference(b, a), Difference(*this, a), 1, 2) > 0;
}

bool CVector3::isOnLeftSideXY(const CVector3& a, const CVector3& b) const {
  return Cross(Difference(b, a), Difference(*this, a), 0, 1) > 0;
}

double CVector3::GetAngleXZ() const {
  return Heading(z, x, true);
}

double CVector3::GetAngleXY() const {
  return Heading(y, x, false);
}

double CVector3::GetAngleYZ() const {
  return Heading(z, y, false);
}

CVector3 CVector3::GetNearestPointOnSegment(const CVector3& a, const CVector3& b) const {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y,
               dz = static_cast<double>(b.z) - a.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(length > 0)) return a;
  const double l = 1.0 / length;
  // Dividing by the length twice gives the fraction along the segment: a (0, 0, 0), b (4, 0, 0)
  // and the point (1, 3, 0) give 0.25 * 1 = 0.25. The checks below return the exact corner when
  // the projection falls outside.
  const double t =
      l * ((x - static_cast<double>(a.x)) * (l * dx) + (y - static_cast<double>(a.y)) * (l * dy) +
           (z - static_cast<double>(a.z)) * (l * dz));
  if (t <= 0) return a;
  if (t >= 1) return b;
  return CVector3(static_cast<float>(a.x * (1 - t) + b.x * t), static_cast<float>(a.y * (1 - t) + b.y * t),
                  static_cast<float>(a.z * (1 - t) + b.z * t));
}

void CVector3::CorrectRotation() {
  double ax = x, ay = y, az = z;
  // Matches z from 179.5 up to but not including 180.5. For example (10, 20, 180) becomes (190,
  // 160, 360), and the wrap then yields (190, 160, 0).
  if (std::floor(az + 0.5) == 180) {
    ax += 180;
    ay = 180 - ay;
    az += 180;
  }
  x = WrapDegrees(ax);
  y = WrapDegrees(ay);
  z = WrapDegrees(az);
}
