#pragma once
// The elementary matrices the cameras are built from, in the engine's row-vector convention (a point p
// becomes p x M; A x B applies A first), and the cofactor inverse of a 4 x 4 matrix. Angles are
// degrees, converted with kRadiansPerDegree (math/VectorOps.h). Pure computations; any thread.

#include <cmath>

#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "math/VectorOps.h"

namespace camera_math {

// Rotation by a degrees about X: rows (1, 0, 0), (0, cos, sin), (0, -sin, cos).
inline Matrix RotationX(float degrees) {
  const float a = degrees * kRadiansPerDegree, c = std::cos(a), s = std::sin(a);
  return Matrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}
// Rotation about Y: rows (cos, 0, -sin), (0, 1, 0), (sin, 0, cos).
inline Matrix RotationY(float degrees) {
  const float a = degrees * kRadiansPerDegree, c = std::cos(a), s = std::sin(a);
  return Matrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}
// Rotation about Z: rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1).
inline Matrix RotationZ(float degrees) {
  const float a = degrees * kRadiansPerDegree, c = std::cos(a), s = std::sin(a);
  return Matrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}
// The identity with row 3 = (x, y, z, 1).
inline Matrix Translation(float x, float y, float z) {
  return Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

// The row-vector product a x b: a applied first.
inline Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

// v x M on all four components.
inline Vector Transform(const Vector& v, const Matrix& m) {
  return Vector(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
                v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
                v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
                v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]);
}

inline CVector3 Row(const Matrix& m, int r) {
  return CVector3(m.m[r][0], m.m[r][1], m.m[r][2]);
}

// The world direction of a camera's view +Z axis for the angles: row 2 of R_X(pitch) x R_Y(yaw), that
// is (cos p sin y, -sin p, cos p cos y). The eye stands this way from the point it looks at.
inline CVector3 OrbitAxis(float pitch, float yaw) {
  return Row(Multiply(RotationX(pitch), RotationY(yaw)), 2);
}

// The inverse by cofactors: the adjugate divided by the determinant; a determinant whose magnitude is
// below 1e-12 is taken as 1, so a singular matrix gives its adjugate instead of a division by zero.
Matrix InvertByCofactors(const Matrix& m);

}  // namespace camera_math
