// The rotation, look-at and identity builders: the images of the axes, the look-at frame's rows and the
// vertical case.

#include "math/MatrixLoaders.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/math/MathTestSupport.h"

namespace {

CVector3 Apply(const Matrix& m, const CVector3& p) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

TEST(MatrixLoaders, QuarterTurnsMoveTheAxesAsTheRowsSay) {
  EXPECT_VEC3_NEAR(Apply(LoadXRotation(90), CVector3(0, 1, 0)), 0, 0, 1, 1e-6);
  EXPECT_VEC3_NEAR(Apply(LoadYRotation(90), CVector3(0, 0, 1)), 1, 0, 0, 1e-6);
  EXPECT_VEC3_NEAR(Apply(LoadZRotation(90), CVector3(1, 0, 0)), 0, 1, 0, 1e-6);
  // Turning back by the same angle restores the point; the fourth column and row stay (0, 0, 0, 1).
  for (auto load : {LoadXRotation, LoadYRotation, LoadZRotation}) {
    const CVector3 p = Apply(load(-37.5f), Apply(load(37.5f), CVector3(1, 2, 3)));
    EXPECT_VEC3_NEAR(p, 1, 2, 3, 1e-5);
    const Matrix m = load(37.5f);
    EXPECT_EQ(m.m[3][3], 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m.m[3][i], 0);
      EXPECT_EQ(m.m[i][3], 0);
    }
  }
}

TEST(MatrixLoaders, LookAtPutsTheTargetOnTheForwardAxis) {
  const CVector3 eye(1, 2, 3), target(4, -2, 15);
  const Matrix m = LoadLookAtMatrix(eye, target);
  const float distance = 13;  // |(3, -4, 12)|
  EXPECT_VEC3_NEAR(Apply(m, CVector3(0, 0, distance)), target.x, target.y, target.z, 1e-5);
  EXPECT_VEC3_NEAR(Apply(m, CVector3(0, 0, 0)), eye.x, eye.y, eye.z, 0);
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      const float dot = m.m[a][0] * m.m[b][0] + m.m[a][1] * m.m[b][1] + m.m[a][2] * m.m[b][2];
      EXPECT_NEAR(dot, a == b ? 1 : 0, 1e-6) << a << b;
    }
  }
  // The up row leans towards +y.
  EXPECT_GT(m.m[1][1], 0);
}

TEST(MatrixLoaders, NearlyVerticalLookUsesXAsUp) {
  // Down the y axis, slightly off: |d.y| is within 1e-6 of 1, so up is (1, 0, 0).
  const Matrix m = LoadLookAtMatrix(CVector3(0, 0, 0), CVector3(0.001f, -1000, 0));
  EXPECT_VEC3_NEAR(CVector3(m.m[0][0], m.m[0][1], m.m[0][2]), 0, 0, 1, 1e-5);
  EXPECT_VEC3_NEAR(CVector3(m.m[2][0], m.m[2][1], m.m[2][2]), 1e-6f, -1, 0, 1e-6);
  // Further off vertical, up is (0, 1, 0) and the side row lies in the ground plane.
  const Matrix tilted = LoadLookAtMatrix(CVector3(0, 0, 0), CVector3(1, -100, 0));
  EXPECT_NEAR(tilted.m[0][1], 0, 1e-6);
  EXPECT_NEAR(std::fabs(tilted.m[0][2]), 1, 1e-6);
}

TEST(MatrixLoaders, IdentityIsTheIdentity) {
  const Matrix m = LoadIdentity();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1 : 0);
}

}  // namespace
