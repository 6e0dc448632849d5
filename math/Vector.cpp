/*
 * Implements the arithmetic, comparisons and plane geometry of a four-component float vector. The
 * operators and products work in double and round to float through F when a component is stored,
 * while the scalar queries return the double. Lengths come from dot3 and so ignore w. The three
 * side tests share SideCross, and some operations are handed to CVector3.
 */
#include "math/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "math/Matrix.h"

const float Vector::Epsilon = 1e-6f;

namespace {

float F(double value) {
  return static_cast<float>(value);
}

// cross(p, q) in the plane of the axes u and v, p = b - a and q = c - a.
double SideCross(const Vector& a, const Vector& b, const Vector& c, int u, int v) {
  const double pu = static_cast<double>(b[u]) - a[u], pv = static_cast<double>(b[v]) - a[v];
  const double qu = static_cast<double>(c[u]) - a[u], qv = static_cast<double>(c[v]) - a[v];
  return pu * qv - pv * qu;
}

}  // namespace

// Gives b - a with w set to 1, whereas operator- subtracts the w components as well.
Vector::Vector(const Vector& a, const Vector& b)
    : x(F(static_cast<double>(b.x) - a.x)),
      y(F(static_cast<double>(b.y) - a.y)),
      z(F(static_cast<double>(b.z) - a.z)),
      w(1.0f) {}

void Vector::clamp() {
  x = std::clamp(x, 0.0f, 1.0f);
  y = std::clamp(y, 0.0f, 1.0f);
  z = std::clamp(z, 0.0f, 1.0f);
  w = std::clamp(w, 0.0f, 1.0f);
}

void Vector::PreMul3(const Matrix& mat) {
  const auto& m = mat.m;
  // The old components are copied first, because x is overwritten while y and z still need it. The
  // vector acts as a row, and the matrix's row 3 is not added.
  const double vx = x, vy = y, vz = z;
  x = F(vx * m[0][0] + vy * m[1][0] + vz * m[2][0]);
  y = F(vx * m[0][1] + vy * m[1][1] + vz * m[2][1]);
  z = F(vx * m[0][2] + vy * m[1][2] + vz * m[2][2]);
  w = 1.0f;
}

Vector& Vector::scale(const Vector& v) {
  x *= v.x;
  y *= v.y;
  z *= v.z;
  w *= v.w;
  return *this;
}

// The length is that of x, y, z, but w is divided by it too, which keeps a plane equation the same
// plane: (0, 3, 4, 10) becomes (0, 0.6, 0.8, 2). A zero or NaN length gives the x axis and leaves
// w alone.
Vector& Vector::normalize() {
  const double len = length();
  if (len > 0) {
    const double r = 1.0 / len;
    x = F(x * r);
    y = F(y * r);
    z = F(z * r);
    w = F(w * r);
  } else {
    x = 1.0f;
    y = 0.0f;
    z = 0.0f;
  }
  return *this;
}

Vector Vector::normalized() const {
  Vector v = *this;
  return v.normalize();
}

void Vector::CorrectRotation() {
  CVector3 angles(x, y, z);
  angles.CorrectRotation();
  x = angles.x;
  y = angles.y;
  z = angles.z;
}

void Vector::print(char (&text)[64]) const {
  char full[128];
  const int length = std::snprintf(full, sizeof full, "%.16g %.16g %.16g %.16g\n", static_cast<double>(x),
                                   static_cast<double>(y), static_cast<double>(z), static_cast<double>(w));
  // At most 63 characters are kept, so long numbers can lose their last digits and the newline. A
  // failed format gives an empty string.
  const size_t kept = std::min<size_t>(length < 0 ? 0 : static_cast<size_t>(length), sizeof text - 1);
  std::memcpy(text, full, kept);
  text[kept] = '\0';
}

Vector Vector::operator-() const {
  return Vector(-x, -y, -z, -w);
}

Vector Vector::operator+(const Vector& v) const {
  return Vector(F(static_cast<double>(x) + v.x), F(static_cast<double>(y) + v.y),
                F(static_cast<double>(z) + v.z), F(static_cast<double>(w) + v.w));
}

Vector Vector::operator-(const Vector& v) const {
  return Vector(F(static_cast<double>(x) - v.x), F(static_cast<double>(y) - v.y),
                F(static_cast<double>(z) - v.z), F(static_cast<double>(w) - v.w));
}

Vector Vector::operator*(const Vector& v) const {
  return Vector(F(static_cast<double>(x) * v.x), F(static_cast<double>(y) * v.y),
                F(static_cast<double>(z) * v.z), F(static_cast<double>(w) * v.w));
}

Vector Vector::operator*(float s) const {
  const double d = s;
  return Vector(F(d * x), F(d * y), F(d * z), F(d * w));
}

Vector Vector::operator/(float s) const {
  // A divisor of 0 is not caught: r becomes infinite, and components that are 0 become NaN.
  const double r = 1.0 / static_cast<double>(s);
  return Vector(F(r * x), F(r * y), F(r * z), F(r * w));
}

Vector Vector::operator*(const Matrix& mat) const {
  const auto& m = mat.m;
  Vector out;
  for (int i = 0; i < 4; ++i) {
    // Each result component is a matrix row times this vector, so the vector acts as a column
    // here, unlike in PreMul3.
    out[i] = F(static_cast<double>(m[i][0]) * x + static_cast<double>(m[i][1]) * y +
               static_cast<double>(m[i][2]) * z + static_cast<double>(m[i][3]) * w);
  }
  return out;
}

Vector Vector::cross(const Vector& v) const {
  return Vector(F(static_cast<double>(y) * v.z - static_cast<double>(z) * v.y),
                F(static_cast<double>(z) * v.x - static_cast<double>(x) * v.z),
                F(static_cast<double>(x) * v.y - static_cast<double>(y) * v.x), 1.0f);
}

double Vector::dot3(const Vector& v) const {
  return static_cast<double>(x) * v.x + static_cast<double>(y) * v.y + static_cast<double>(z) * v.z;
}

double Vector::dot3(const CVector3& v) const {
  return static_cast<double>(x) * v.x + static_cast<double>(y) * v.y + static_cast<double>(z) * v.z;
}

double Vector::dot4(const Vector& v) const {
  return dot3(v) + static_cast<double>(w) * v.w;
}

double Vector::length2() const {
  return dot3(*this);
}

double Vector::length() const {
  return std::sqrt(length2());
}

double Vector::lengthXZ() const {
  return std::sqrt(static_cast<double>(x) * x + static_cast<double>(z) * z);
}

double Vector::max_length() const {
  return std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
}

int Vector::sign3() const {
  // Numbers the octant from 0 to 7: (-1, 2, -3) gives 4 + 1 = 5. A component of 0 counts as
  // positive.
  return (x < 0 ? 4 : 0) + (y < 0 ? 2 : 0) + (z < 0 ? 1 : 0);
}

// The index of the component with the largest magnitude. On ties y wins over x, and z must be
// strictly larger to be chosen: (1, 1, 1) gives 1.
int Vector::projectionAxis() const {
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (ax > ay) return az > ax ? 2 : 0;
  return az > ay ? 2 : 1;
}

// Solves this + t d = b on the axis where d is largest, which keeps the divisor away from 0: from
// x = 1 to x = 5 with d.x = 2, t is 2. The other axes are not checked, so b should lie on the
// line; d must not be zero.
double Vector::GetT(const Vector& b, const Vector& d) const {
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  const int i = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
  return (static_cast<double>(b[i]) - (*this)[i]) / d[i];
}

bool Vector::equalXYZ(const Vector& v, float eps) const {
  return equalXYZ(v, eps, eps, eps);
}

bool Vector::equalXYZ(const Vector& v, float ex, float ey, float ez) const {
  // Both comparisons are strict, so a tolerance of 0 matches nothing, not even equal vectors.
  const auto within = [](double c, double target, double e) { return target - e < c && c < target + e; };
  return within(x, v.x, ex) && within(y, v.y, ey) && within(z, v.z, ez);
}

bool Vector::equalXZ(const Vector& v, float eps) const {
  const auto within = [](double c, double target, double e) { return target - e < c && c < target + e; };
  return within(x, v.x, eps) && within(y, v.y, eps);
}

bool Vector::isBetween(const Vector& a, const Vector& b) const {
  const double eps = Epsilon;
  // The first axis on which a and b differ by at least eps decides alone, with the ends excluded.
  // The point must therefore already be on the line: between (0, 0, 0) and (4, 0, 0), the point
  // (2, 9, 9) also passes.
  for (const int c : {0, 2, 1}) {
    const double ac = a[c], bc = b[c], sc = (*this)[c];
    if (ac <= bc - eps || ac >= bc + eps) return (ac < sc && sc < bc) || (bc < sc && sc < ac);
  }
  // a and b coincide within eps, so the point must be that close to a on all three axes.
  for (int c = 0; c < 3; ++c) {
    const double ac = a[c], sc = (*this)[c];
    if (!(ac - eps < sc && sc < ac + eps)) return false;
  }
  return true;
}

bool Vector::isOnLeftSideXZ(const Vector& a, const Vector& b) const {
  // With a at the origin and b at x = 1, a point at z = 1 gives +1 and is on the left. A point on
  // the line gives 0 and is not.
  return SideCross(a, b, *this, 0, 2) > 0;
}

bool Vector::isOnLeftSideYZ(const Vector& a, const Vector& b) const {
  return SideCross(a, b, *this, 1, 2) > 0;
}

bool Vector::isOnLeftSideXY(const Vector& a, const Vector& b) const {
  return SideCross(a, b, *this, 0, 1) > 0;
}

bool Vector::isInsideTriangle(const Vector* triangle, const Vector& normal) const {
  const CVector3 corners[3] = {triangle[0].XYZ(), triangle[1].XYZ(), triangle[2].XYZ()};
  return XYZ().isInsideTriangle(corners, normal.XYZ());
}

bool Vector::isInsideTriangleXZ(const CVector3* triangle) const {
  return XYZ().isInsideTriangleXZ(triangle);
}

double Vector::IntersectTriangleXZ(const CVector3* t) const {
  const double ax = static_cast<double>(t[1].x) - t[0].x, ay = static_cast<double>(t[1].y) - t[0].y,
               az = static_cast<double>(t[1].z) - t[0].z;
  const double bx = static_cast<double>(t[2].x) - t[0].x, by = static_cast<double>(t[2].y) - t[0].y,
               bz = static_cast<double>(t[2].z) - t[0].z;
  double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len > 0) {
    nx /= len;
    ny /= len;
    nz /= len;
  } else {
    nx = 1;
    ny = 0;
    nz = 0;
  }
  // Solves the plane equation for y at this x and z; whether the point is inside the triangle is
  // not tested. Corners (0, 0, 0), (1, 1, 0), (0, 0, 1) span y = x, so x = 3 gives 3. The plane
  // must not be vertical, since ny is then 0.
  return (nx * t[0].x + ny * t[0].y + nz * t[0].z - nx * x - nz * z) / ny;
}

bool Vector::PlanePlaneIntersection(const Vector& plane, CVector3& point, CVector3& direction) const {
  const double ax = x, ay = y, az = z, da = w;
  const double bx = plane.x, by = plane.y, bz = plane.z, db = plane.w;
  // Planes are n . p + w = 0 with unit normals; this test relies on that length, as only then does
  // a dot product near 1 or -1 mean parallel. The outputs stay untouched on false.
  if (1 - std::fabs(ax * bx + ay * by + az * bz) < 0x1p-23) return false;
  const double dx = ay * bz - az * by, dy = az * bx - ax * bz, dz = ax * by - ay * bx;
  const double mx = std::fabs(dx), my = std::fabs(dy), mz = std::fabs(dz);
  // The line's point is taken where the coordinate of the largest direction component is 0, so the
  // division uses the largest divisor. For x = 2 and y = 3, that is (1, 0, 0, -2) and (0, 1, 0,
  // -3), dz is 1 and the point is (2, 3, 0).
  if (mz > std::max(mx, my)) {
    point = CVector3(F((db * ay - da * by) / dz), F((da * bx - db * ax) / dz), 0.0f);
  } else if (my > mx) {
    point = CVector3(F((da * bz - db * az) / dy), 0.0f, F((db * ax - da * bx) / dy));
  } else {
    point = CVector3(0.0f, F((db * az - da * bz) / dx), F((da * by - db * ay) / dx));
  }
  // Not normalised: its length is the sine of the angle between the planes.
  direction = CVector3(F(dx), F(dy), F(dz));
  return true;
}
