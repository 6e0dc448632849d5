#include "render/camera/CameraMatrices.h"

#include "math/VectorOps.h"

namespace camera_math {

namespace {

// The 3 x 3 minor of m without row r and column c.
float Minor(const Matrix& m, int r, int c) {
  float v[9];
  int k = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == r) continue;
    for (int j = 0; j < 4; ++j) {
      if (j != c) v[k++] = m.m[i][j];
    }
  }
  return Determinant3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

float Cofactor(const Matrix& m, int r, int c) {
  const float minor = Minor(m, r, c);
  return (r + c) % 2 == 0 ? minor : -minor;
}

}  // namespace

Matrix InvertByCofactors(const Matrix& m) {
  // The determinant by expansion along the fourth column.
  float determinant = 0.0f;
  for (int r = 0; r < 4; ++r) {
    if (m.m[r][3] != 0.0f) determinant += m.m[r][3] * Cofactor(m, r, 3);
  }
  if (std::fabs(determinant) < 1e-12f) determinant = 1.0f;
  Matrix inverse;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) inverse.m[r][c] = Cofactor(m, c, r) / determinant;
  }
  return inverse;
}

}  // namespace camera_math
