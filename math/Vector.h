#pragma once
// Vector: four single-precision floats x, y, z, w; a plain value (16 bytes), copied bitwise.
//
// A point carries w = 1; operations that take a Vector as a direction read x, y, z only. The same type
// holds a colour (red, green, blue, alpha in x, y, z, w) and a plane (a, b, c, d): a point p is on the
// plane's positive (inner) side when a*p.x + b*p.y + c*p.z + d >= 0, and on the plane when the sum is 0.
//
// The arithmetic operators take all four components; the named measures and tests read x, y, z only
// unless they say otherwise. Intermediate results are formed in double precision and rounded to float
// only where they are stored. Pure computations; any thread.

#include "math/Vector3.h"

class Matrix;

class Vector {
 public:
  // Leaves the components unset.
  Vector() = default;
  constexpr Vector(float x_, float y_, float z_ = 0.0f, float w_ = 1.0f) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr explicit Vector(const CVector3& v, float w_ = 1.0f) : x(v.x), y(v.y), z(v.z), w(w_) {}
  // The vector from a to b: (b - a) in x, y, z, w = 1.
  Vector(const Vector& a, const Vector& b);
  // From four floats in memory order.
  constexpr explicit Vector(const float* xyzw) : x(xyzw[0]), y(xyzw[1]), z(xyzw[2]), w(xyzw[3]) {}

  // (0, 0, 0, 1), the origin as a point; (0, 0, 0, 0); never written.
  static const Vector ZERO;
  static const Vector ZERO4;
  // The default tolerance of the comparisons here and of Matrix::IsIdentity.
  static const float Epsilon;

  // Component i: 0 x, 1 y, 2 z, 3 w (callers keep i in 0..3).
  constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  constexpr bool operator==(const Vector& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }

  constexpr void Set(float x_, float y_, float z_ = 0.0f, float w_ = 1.0f) {
    x = x_;
    y = y_;
    z = z_;
    w = w_;
  }
  constexpr void Set(const CVector3& v, float w_ = 1.0f) { Set(v.x, v.y, v.z, w_); }
  constexpr Vector& SetW1() {
    w = 1.0f;
    return *this;
  }
  constexpr CVector3 XYZ() const { return CVector3(x, y, z); }

  // Each component clamped to [0, 1].
  void clamp();
  // x, y, z := x*row0 + y*row1 + z*row2 over the first three columns of m's rows (rotation and scale,
  // no translation); w := 1.
  void PreMul3(const Matrix& m);
  // Component-wise product of all four into this vector; returns it.
  Vector& scale(const Vector& v);
  // len = |(x, y, z)|: when above 0 all four components, w included, are multiplied by 1 / len;
  // otherwise (x, y, z) := (1, 0, 0) and w stays. Returns this vector.
  Vector& normalize();
  Vector normalized() const;
  // CVector3::CorrectRotation on x, y, z; w stays.
  void CorrectRotation();
  // "%.16g %.16g %.16g %.16g\n" of the four components into the 64 characters at `text`, cut to 63 and
  // a terminating 0 when longer; nothing after the 0 is touched.
  void print(char (&text)[64]) const;

  Vector operator-() const;
  Vector operator+(const Vector& v) const;
  Vector operator-(const Vector& v) const;
  Vector operator*(const Vector& v) const;  // component by component
  Vector operator*(float s) const;
  // Multiplies by 1 / s: s = 0 gives non-finite components.
  Vector operator/(float s) const;
  // v'[i] = row i of m . (x, y, z, w): the transpose of m applied (Matrix::operator* applies m itself).
  Vector operator*(const Matrix& m) const;

  // (y v.z - z v.y, z v.x - x v.z, x v.y - y v.x, 1).
  Vector cross(const Vector& v) const;
  double dot3(const Vector& v) const;
  double dot3(const CVector3& v) const;
  double dot4(const Vector& v) const;
  double length2() const;
  double length() const;
  double lengthXZ() const;
  double max_length() const;  // the largest magnitude of x, y, z
  // 4 [x < 0] + 2 [y < 0] + [z < 0].
  int sign3() const;
  // The axis of the largest magnitude of x, y, z: ties between x and y go to y, x and z to x, y and z
  // to y.
  int projectionAxis() const;
  // (b[i] - this[i]) / d[i] on the axis i of d's largest magnitude (ties prefer x, then y).
  double GetT(const Vector& b, const Vector& d) const;

  // v.c - eps < c < v.c + eps for c = x, y, z; the four-number form has a tolerance per axis.
  bool equalXYZ(const Vector& v, float eps) const;
  bool equalXYZ(const Vector& v, float ex, float ey, float ez) const;
  // The same test on x and y (z is not compared), as the CVector3 form does.
  bool equalXZ(const Vector& v, float eps) const;
  // On the first axis in the order x, z, y where a and b differ by Epsilon or more: strictly between
  // a and b on that axis. When a and b agree on all three: within Epsilon of a on all three.
  bool isBetween(const Vector& a, const Vector& b) const;
  // cross(b - a, this - a) > 0 in the plane of the two axes.
  bool isOnLeftSideXZ(const Vector& a, const Vector& b) const;
  bool isOnLeftSideYZ(const Vector& a, const Vector& b) const;
  bool isOnLeftSideXY(const Vector& a, const Vector& b) const;
  // The triangle operations take the first of three consecutive corners; the tests are those of
  // CVector3.
  bool isInsideTriangle(const Vector* triangle, const Vector& normal) const;
  bool isInsideTriangleXZ(const CVector3* triangle) const;
  // (n . T0 - n.x x - n.z z) / n.y with n the unit normal of the triangle ((1, 0, 0) when degenerate).
  double IntersectTriangleXZ(const CVector3* triangle) const;
  // The line where this plane meets `plane` (each n . q + w = 0, unit normals): false for parallel
  // planes (1 - |a . b| below 2^-23), the outputs untouched; else direction = a x b (not normalised)
  // and point = the point of both planes whose coordinate on the direction's largest axis is 0.
  bool PlanePlaneIntersection(const Vector& plane, CVector3& point, CVector3& direction) const;

  float x, y, z, w;
};

static_assert(sizeof(Vector) == 16);

inline constexpr Vector Vector::ZERO(0.0f, 0.0f, 0.0f, 1.0f);
inline constexpr Vector Vector::ZERO4(0.0f, 0.0f, 0.0f, 0.0f);
