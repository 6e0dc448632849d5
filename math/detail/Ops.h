#pragma once
// Small inline vector and matrix arithmetic used inside the math library only. Not part of its public
// interface: the public operators on these types are defined with their own semantics elsewhere.

#include <cmath>

#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

namespace math_detail {

inline CVector3 Add(const CVector3& a, const CVector3& b) {
  return CVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline CVector3 Sub(const CVector3& a, const CVector3& b) {
  return CVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline CVector3 Scale(const CVector3& a, float s) {
  return CVector3(a.x * s, a.y * s, a.z * s);
}
inline CVector3 Neg(const CVector3& a) {
  return CVector3(-a.x, -a.y, -a.z);
}
inline float Dot(const CVector3& a, const CVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline CVector3 Cross(const CVector3& a, const CVector3& b) {
  return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float Length(const CVector3& a) {
  return std::sqrt(Dot(a, a));
}
// Component i (0 x, 1 y, 2 z).
inline float Component(const CVector3& a, int i) {
  return i == 0 ? a.x : (i == 1 ? a.y : a.z);
}
inline CVector3 Xyz(const Vector& v) {
  return CVector3(v.x, v.y, v.z);
}

// All three components within 1e-6 of zero.
inline bool IsTiny(const CVector3& a) {
  return std::fabs(a.x) <= 1e-6f && std::fabs(a.y) <= 1e-6f && std::fabs(a.z) <= 1e-6f;
}
// Divided by its length unless all components are within 1e-6 of zero (then unchanged).
inline CVector3 NormalizeUnlessTiny(const CVector3& a) {
  if (IsTiny(a)) return a;
  const float length = Length(a);
  return CVector3(a.x / length, a.y / length, a.z / length);
}

// (p, 1) x M on x, y, z: the point transformed by the matrix.
inline CVector3 TransformPoint(const CVector3& p, const Matrix& m) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}
// v x M on all four components.
inline Vector TransformVector(const Vector& v, const Matrix& m) {
  Vector r;
  r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
  r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
  r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
  r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
  return r;
}
// The row-vector product A x B: applying A, then B.
inline Matrix Then(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

}  // namespace math_detail
