#pragma once
// CVector3: three single-precision floats x, y, z; a plain value (12 bytes), copied bitwise.
// Arrays of points are packed CVector3 values; a triangle is three consecutive ones (nine floats).
//
// The arithmetic is plain float arithmetic, component by component, and may be used from any thread.
// There is deliberately no vector-times-vector operator: dot and cross are named.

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
