#pragma once
// CVector3: three single-precision floats x, y, z; a plain value (12 bytes), copied bitwise.
// Arrays of points are packed CVector3 values; a triangle is three consecutive ones (nine floats).
//
// The operators are plain float arithmetic, component by component, and may be used from any thread.
// There is deliberately no vector-times-vector operator: dot and cross are named. The named measures,
// tests and rescalings below form their intermediate results in double precision from the float
// components and round only what they store; their tolerances are open intervals.

#include <cmath>
#include <limits>

class CVector3 {
 public:
  // Leaves the components unset.
  CVector3() = default;
  constexpr CVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  // (0, 0, 0) and the three unit axes; constants, never written.
  static const CVector3 ZERO;
  static const CVector3 UNIT_X;
  static const CVector3 UNIT_Y;
  static const CVector3 UNIT_Z;

  // Exact comparison of all three components (so a NaN component is never equal).
  constexpr bool operator==(const CVector3& v) const { return x == v.x && y == v.y && z == v.z; }
  constexpr bool operator!=(const CVector3& v) const { return !(*this == v); }

  constexpr CVector3 operator+(const CVector3& v) const { return CVector3(x + v.x, y + v.y, z + v.z); }
  constexpr CVector3 operator-(const CVector3& v) const { return CVector3(x - v.x, y - v.y, z - v.z); }
  constexpr CVector3 operator-() const { return CVector3(-x, -y, -z); }
  constexpr CVector3 operator*(float s) const { return CVector3(x * s, y * s, z * s); }
  // Multiplies by the reciprocal of s; s exactly 0 gives 3.4028235e38 in all three components.
  constexpr CVector3 operator/(float s) const {
    if (s == 0.0f) return CVector3(kDivideByZero, kDivideByZero, kDivideByZero);
    const float r = 1.0f / s;
    return CVector3(x * r, y * r, z * r);
  }

  constexpr CVector3& operator+=(const CVector3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  constexpr CVector3& operator-=(const CVector3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  constexpr CVector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  // As operator/.
  constexpr CVector3& operator/=(float s) { return *this = *this / s; }

  constexpr float dot(const CVector3& v) const { return x * v.x + y * v.y + z * v.z; }
  // this x v = (y v.z - z v.y, z v.x - x v.z, x v.y - y v.x).
  constexpr CVector3 cross(const CVector3& v) const {
    return CVector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
  }
  float length() const { return std::sqrt(length2()); }
  // The squared length (no square root).
  constexpr float length2() const { return x * x + y * y + z * z; }

  // Component i: 0 is x, 1 y, anything else z (callers keep i in 0..2).
  constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }

  constexpr void Set(float x_, float y_, float z_) {
    x = x_;
    y = y_;
    z = z_;
  }
  // t * a + (1 - t) * b with t clamped to [0, 1] (t = 1 gives a); the Free form does not clamp.
  void Interpolate(const CVector3& a, const CVector3& b, float t);
  void InterpolateFree(const CVector3& a, const CVector3& b, float t);

  // Every component within eps of v's, strictly (the default is 2^-23).
  bool equal(const CVector3& v, float eps = kEqualTolerance) const;
  // v.c - eps < c < v.c + eps on every axis; the four-number form has a tolerance per axis.
  bool equalXYZ(const CVector3& v, float eps = kTolerance) const;
  bool equalXYZ(const CVector3& v, float ex, float ey, float ez) const;
  // As equalXYZ but on x and y only (z is not compared), as the four-component vector's form does.
  bool equalXZ(const CVector3& v, float eps = kTolerance) const;
  // Every component greater (less, at least, at most) than v's.
  constexpr bool XYZ_G(const CVector3& v) const { return x > v.x && y > v.y && z > v.z; }
  constexpr bool XYZ_L(const CVector3& v) const { return x < v.x && y < v.y && z < v.z; }
  constexpr bool XYZ_GE(const CVector3& v) const { return x >= v.x && y >= v.y && z >= v.z; }
  constexpr bool XYZ_LE(const CVector3& v) const { return x <= v.x && y <= v.y && z <= v.z; }

  // Scales to length 1 by one reciprocal square root; a vector whose components are all within 1e-6 of
  // 0 stays as it is. Returns this vector.
  CVector3& normalize();
  CVector3 normalized() const;
  // Rescales to length L (L = 0 gives the zero vector; a length of 1e-6 or less stays); negative L
  // reverses the direction. Returns this vector.
  CVector3& setLength(float L);
  // Rescales x and z so that sqrt(x^2 + z^2) = L; y and a vector without x and z stay.
  CVector3& setLengthXZ(float L);

  double distance(const CVector3& v) const;
  double distance2(const CVector3& v) const;
  double distanceXZ(const CVector3& v) const;  // y ignored
  double lengthXZ() const;
  double manhattan_length() const;  // |x| + |y| + |z|
  double max_length() const;        // the largest magnitude of the three

  // Strictly inside the box (a point on a face is outside) or the sphere (on it is outside).
  bool insideBox(const CVector3& min, const CVector3& max) const;
  bool insideSphere(const CVector3& centre, float r) const;

  // The triangle operations take the first of three consecutive corners.
  // The y of the triangle's plane above or below (x, z), inside the triangle or not.
  double IntersectTriangleXZ(const CVector3* triangle) const;
  // (x, z) inside the triangle's (x, z) outline: the three edge tests cross(T[i+1] - T[i], P - T[i]) > 0
  // agree; an edge point counts only for corners that run the negative way round.
  bool isInsideTriangleXZ(const CVector3* triangle) const;
  // The same test in the plane of the two axes other than the normal's largest one.
  bool isInsideTriangle(const CVector3* triangle, const CVector3& normal) const;
  // cross(b - a, this - a) > 0 in the plane of the two axes.
  bool isOnLeftSideXZ(const CVector3& a, const CVector3& b) const;
  bool isOnLeftSideYZ(const CVector3& a, const CVector3& b) const;
  bool isOnLeftSideXY(const CVector3& a, const CVector3& b) const;

  // Headings in degrees: of (x, z) from +Z, positive towards +X; of (x, y) from +Y, negative towards
  // +X; of (y, z) from +Z, negative towards +Y. 0 when the pair's length is 1e-6 or less.
  double GetAngleXZ() const;
  double GetAngleXY() const;
  double GetAngleYZ() const;
  // The point of the segment a-b nearest to this one (a when a and b coincide).
  CVector3 GetNearestPointOnSegment(const CVector3& a, const CVector3& b) const;
  // Normalises an angle triple in degrees: z of about 180 turns into the same rotation with z about 0
  // (x + 180, 180 - y, z + 180), then each angle is wrapped into [0, 360). Non-finite angles stay.
  void CorrectRotation();

  static constexpr float kTolerance = 1e-6f;             // the default tolerance and the length threshold
  static constexpr float kEqualTolerance = 0x1p-23f;     // the default of equal
  static constexpr double kDegreesPerRadian = 57.29578;  // the angle getters' conversion

  float x, y, z;

 private:
  static constexpr float kDivideByZero = std::numeric_limits<float>::max();  // 3.4028235e38
};

inline constexpr CVector3 CVector3::ZERO(0.0f, 0.0f, 0.0f);
inline constexpr CVector3 CVector3::UNIT_X(1.0f, 0.0f, 0.0f);
inline constexpr CVector3 CVector3::UNIT_Y(0.0f, 1.0f, 0.0f);
inline constexpr CVector3 CVector3::UNIT_Z(0.0f, 0.0f, 1.0f);

constexpr CVector3 operator*(float s, const CVector3& v) {
  return CVector3(s * v.x, s * v.y, s * v.z);
}

static_assert(sizeof(CVector3) == 12);
