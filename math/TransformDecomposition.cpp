#include "math/TransformDecomposition.h"

#include <cmath>

#include "math/VectorOps.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kGimbalLimit = 1.0f - 1e-6f;

// Determinant of the 3 x 3 minor of m without row `row` and column 3.
float MinorOfColumn3(const Matrix& m, int row) {
  int r[3], k = 0;
  for (int i = 0; i < 4; ++i)
    if (i != row) r[k++] = i;
  const auto& a = m.m[r[0]];
  const auto& b = m.m[r[1]];
  const auto& c = m.m[r[2]];
  return Determinant3(a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
}

// The 4 x 4 determinant expanded along column 3; a term whose column-3 entry is 0 is skipped.
float Determinant4(const Matrix& m) {
  float det = 0.0f;
  if (m.m[0][3] != 0.0f) det -= m.m[0][3] * MinorOfColumn3(m, 0);
  if (m.m[1][3] != 0.0f) det += m.m[1][3] * MinorOfColumn3(m, 1);
  if (m.m[2][3] != 0.0f) det -= m.m[2][3] * MinorOfColumn3(m, 2);
  if (m.m[3][3] != 0.0f) det += m.m[3][3] * MinorOfColumn3(m, 3);
  return det;
}

// The half angle of `radians` after wrapping the angle into [0, 360) degrees.
float HalfAngle(float radians) {
  float degrees = radians * kDegreesPerRadian;
  if (degrees < 0.0f) degrees += 360.0f;
  return degrees * kRadiansPerDegree * 0.5f;
}

}  // namespace

void MatrixToQuaternion(CPoseTransform& out, const Matrix& matrix) {
  const auto& m = matrix.m;
  out.rotation[0] = 1.0f;
  out.rotation[1] = out.rotation[2] = out.rotation[3] = 0.0f;

  const float scaleX = CVector3(m[0][0], m[0][1], m[0][2]).length();
  const float scaleY = CVector3(m[1][0], m[1][1], m[1][2]).length();
  float scaleZ = CVector3(m[2][0], m[2][1], m[2][2]).length();
  if (Determinant4(matrix) < 0.0f) scaleZ = -scaleZ;
  out.scale = CVector3(scaleX, scaleY, scaleZ);

  const float r00 = m[0][0] / scaleX, r01 = m[0][1] / scaleX, r02 = m[0][2] / scaleX;
  const float r10 = m[1][0] / scaleY, r12 = m[1][2] / scaleY;
  const float r20 = m[2][0] / scaleZ, r22 = m[2][2] / scaleZ;

  // Euler angles in radians (X first, then Y, then Z).
  float angleX, angleY, angleZ;
  if (r02 >= kGimbalLimit) {
    angleX = std::atan2(-r10, -r20);
    angleY = 1.5f * kPi;
    angleZ = 0.0f;
  } else if (r02 > -kGimbalLimit) {
    angleX = std::atan2(r12, r22);
    angleY = std::asin(-r02);
    angleZ = std::atan2(r01, r00);
  } else {
    angleX = std::atan2(r10, r20);
    angleY = 0.5f * kPi;
    angleZ = 0.0f;
  }

  const float hx = HalfAngle(angleX), hy = HalfAngle(angleY), hz = HalfAngle(angleZ);
  const float cX = std::cos(hx), sX = std::sin(hx);
  const float cY = std::cos(hy), sY = std::sin(hy);
  const float cZ = std::cos(hz), sZ = std::sin(hz);
  // qZ qY qX
  out.rotation[0] = cX * cY * cZ + sX * sY * sZ;
  out.rotation[1] = sX * cY * cZ - cX * sY * sZ;
  out.rotation[2] = cX * sY * cZ + sX * cY * sZ;
  out.rotation[3] = cX * cY * sZ - sX * sY * cZ;

  out.translation = CVector3(m[3][0], m[3][1], m[3][2]);
}
