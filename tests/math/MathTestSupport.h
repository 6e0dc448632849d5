#pragma once
// Helpers of the math tests: exact comparisons, small matrix builders and a seeded generator.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

namespace test {

inline bool SameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline ::testing::AssertionResult SameBox(const CBoundingBox& a, const CBoundingBox& b) {
  if (std::memcmp(&a, &b, sizeof a) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << a.min.x << "," << a.min.y << "," << a.min.z << "," << a.min.w << ")-(" << a.max.x << ","
         << a.max.y << "," << a.max.z << "," << a.max.w << ") vs (" << b.min.x << "," << b.min.y << ","
         << b.min.z << "," << b.min.w << ")-(" << b.max.x << "," << b.max.y << "," << b.max.z << ","
         << b.max.w << ")";
}

#define EXPECT_VEC3_NEAR(v, ex, ey, ez, tol) \
  do {                                       \
    const CVector3 _v = (v);                 \
    EXPECT_NEAR(_v.x, (ex), (tol));          \
    EXPECT_NEAR(_v.y, (ey), (tol));          \
    EXPECT_NEAR(_v.z, (ez), (tol));          \
  } while (0)

#define EXPECT_VEC3_EQ(v, ex, ey, ez) \
  do {                                \
    const CVector3 _v = (v);          \
    EXPECT_FLOAT_EQ(_v.x, (ex));      \
    EXPECT_FLOAT_EQ(_v.y, (ey));      \
    EXPECT_FLOAT_EQ(_v.z, (ez));      \
  } while (0)

inline Matrix Translation(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// Rotation about y by `degrees` in the row-vector layout: +z turns towards +x for a positive angle.
inline Matrix RotationY(double degrees) {
  const float c = static_cast<float>(std::cos(degrees * M_PI / 180.0));
  const float s = static_cast<float>(std::sin(degrees * M_PI / 180.0));
  return Matrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

inline Matrix Scaling(float x, float y, float z) {
  return Matrix(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
}

// Row-vector product: a first, then b (written here independently of the library).
inline Matrix Product(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += double(a.m[i][k]) * b.m[k][j];
      r.m[i][j] = static_cast<float>(sum);
    }
  return r;
}

// (p, 1) x m in double precision.
inline void TransformPoint(const Matrix& m, double x, double y, double z, double out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
}

class CRandom {
 public:
  explicit CRandom(unsigned seed) : engine_(seed) {}
  float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(engine_); }
  CBoundingBox Box(float extent) {
    CBoundingBox box;
    const float x = Uniform(-extent, extent), y = Uniform(-extent, extent), z = Uniform(-extent, extent);
    box.Set(CVector3(x, y, z),
            CVector3(x + Uniform(0, extent), y + Uniform(0, extent), z + Uniform(0, extent)));
    return box;
  }
  // An affine matrix: rotation and scale in rows 0..2 (column 3 zero), a translation in row 3.
  Matrix Affine() {
    Matrix m;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m.m[r][c] = Uniform(-2, 2);
      m.m[r][3] = 0;
    }
    for (int c = 0; c < 3; ++c) m.m[3][c] = Uniform(-50, 50);
    m.m[3][3] = 1;
    return m;
  }

 private:
  std::mt19937 engine_;
};

}  // namespace test
