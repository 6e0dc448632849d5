// MatrixToQuaternion: scale, rotation and translation out of a 4 x 4 transform, checked by rebuilding.

#include "math/TransformDecomposition.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/math/MathTestSupport.h"

namespace {

// Rotation about x by `degrees`, row-vector layout.
Matrix RotationX(double degrees) {
  const float c = static_cast<float>(std::cos(degrees * M_PI / 180.0));
  const float s = static_cast<float>(std::sin(degrees * M_PI / 180.0));
  // With row vectors each row is the image of an axis: y goes to (0, c, s), so a positive angle
  // turns y toward z.
  return Matrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

Matrix RotationZ(double degrees) {
  const float c = static_cast<float>(std::cos(degrees * M_PI / 180.0));
  const float s = static_cast<float>(std::sin(degrees * M_PI / 180.0));
  // Row 0 is the image of x, so a positive angle turns x toward y.
  return Matrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// The matrix a pose stands for: rows of the quaternion's rotation scaled by the scale, then the
// translation (the mesh code's own formula, written here independently).
Matrix Rebuild(const CPoseTransform& p) {
  const double w = p.rotation[0], x = p.rotation[1], y = p.rotation[2], z = p.rotation[3];
  // Holds for a unit quaternion with w first. For a 10-degree turn about x, w = cos 5 and x = sin
  // 5 (degrees), so element [1][2] is 2wx = sin 10, the s of RotationX.
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                          {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                          {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
  const double scale[3] = {p.scale.x, p.scale.y, p.scale.z};
  Matrix m = Matrix::Identity();
  // A scale factor multiplies a whole row, which means the scale acts before the rotation. Column
  // 3 keeps its identity values.
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) m.m[row][c] = static_cast<float>(r[row][c] * scale[row]);
  m.m[3][0] = p.translation.x;
  m.m[3][1] = p.translation.y;
  m.m[3][2] = p.translation.z;
  return m;
}

::testing::AssertionResult SameMatrix(const Matrix& a, const Matrix& b, double tol) {
  // The tolerance is absolute and all 16 elements count, the fourth column too; the message names
  // the first one that differs.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(a.m[r][c] - b.m[r][c]) > tol)
        return ::testing::AssertionFailure()
               << "element " << r << "," << c << ": " << a.m[r][c] << " vs " << b.m[r][c];
  return ::testing::AssertionSuccess();
}

TEST(MatrixToQuaternion, Identity) {
  CPoseTransform p;
  MatrixToQuaternion(p, Matrix::Identity());
  EXPECT_VEC3_EQ(p.scale, 1, 1, 1);
  // q and -q are the same rotation, so expecting +1 also pins the sign that is returned.
  EXPECT_FLOAT_EQ(p.rotation[0], 1);
  EXPECT_NEAR(p.rotation[1], 0, 1e-7);
  EXPECT_NEAR(p.rotation[2], 0, 1e-7);
  EXPECT_NEAR(p.rotation[3], 0, 1e-7);
  EXPECT_VEC3_EQ(p.translation, 0, 0, 0);
}

TEST(MatrixToQuaternion, MirroredZKeepsTheMirrorInTheScale) {
  CPoseTransform p;
  // A mirror has determinant -1, which no quaternion can express, so the sign has to end up in the
  // scale; z carries it and the rotation stays the identity.
  MatrixToQuaternion(p, test::Scaling(1, 1, -1));
  EXPECT_VEC3_EQ(p.scale, 1, 1, -1);
  EXPECT_FLOAT_EQ(p.rotation[0], 1);
  EXPECT_NEAR(p.rotation[1], 0, 1e-7);
  EXPECT_NEAR(p.rotation[2], 0, 1e-7);
  EXPECT_NEAR(p.rotation[3], 0, 1e-7);
}

// With y at a quarter turn either way, the x and z turns act about one axis and their separate
// angles are no longer unique. The loop therefore compares rebuilt matrices and not angles.
TEST(MatrixToQuaternion, GimbalCasesRebuild) {
  // Row 0 = (0, 0, -1): Y = 90 degrees, Z taken as 0; row 0 = (0, 0, 1): Y = 270 degrees.
  for (const Matrix& m : {test::Product(RotationX(35), test::RotationY(90)),
                          test::Product(RotationX(-120), test::RotationY(-90)),
                          test::Product(test::Product(RotationX(10), test::RotationY(90)), RotationZ(25))}) {
    CPoseTransform p;
    MatrixToQuaternion(p, m);
    EXPECT_TRUE(SameMatrix(Rebuild(p), m, 1e-5));
  }
  CPoseTransform p;
  MatrixToQuaternion(p, test::RotationY(90));
  // Pins the turning sense of test::RotationY before the signs below rely on it: with w = y =
  // sqrt(0.5), element [0][2] is -2wy = -1.
  ASSERT_NEAR(test::RotationY(90).m[0][2], -1, 1e-7);
  // The quaternion of a quarter turn about y (sign fixed by the wrapped angle).
  EXPECT_NEAR(p.rotation[0], std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(p.rotation[2], std::sqrt(0.5), 1e-6);
}

TEST(MatrixToQuaternion, RandomTransformsRebuild) {
  test::CRandom random(5);
  for (int i = 0; i < 300; ++i) {
    // One case in three is mirrored, and only in z, since that is the axis whose sign the
    // decomposition is expected to use.
    const float sz = (i % 3 == 0) ? -random.Uniform(0.2f, 3) : random.Uniform(0.2f, 3);
    // The y angle stops at 89 degrees to stay off the gimbal cases, which have their own test.
    const Matrix rotation = test::Product(
        test::Product(RotationX(random.Uniform(-180, 180)), test::RotationY(random.Uniform(-89, 89))),
        RotationZ(random.Uniform(-180, 180)));
    // The scale comes first in the product so that it multiplies rows, as in Rebuild. The
    // translation is written afterwards and is neither scaled nor turned.
    Matrix m = test::Product(test::Scaling(random.Uniform(0.2f, 3), random.Uniform(0.2f, 3), sz), rotation);
    m.m[3][0] = random.Uniform(-100, 100);
    m.m[3][1] = random.Uniform(-100, 100);
    m.m[3][2] = random.Uniform(-100, 100);
    CPoseTransform p;
    MatrixToQuaternion(p, m);
    EXPECT_EQ(p.scale.z < 0, sz < 0) << i;
    const double norm =
        std::sqrt(double(p.rotation[0]) * p.rotation[0] + double(p.rotation[1]) * p.rotation[1] +
                  double(p.rotation[2]) * p.rotation[2] + double(p.rotation[3]) * p.rotation[3]);
    EXPECT_NEAR(norm, 1, 1e-5) << i;
    EXPECT_TRUE(SameMatrix(Rebuild(p), m, 1e-4)) << i;
  }
}

TEST(MatrixToQuaternion, WrappedAnglesFixTheSign) {
  // A small negative turn about x wraps to nearly 360 degrees: the half angle is nearly 180, so w < 0.
  CPoseTransform p;
  // -10 wraps to 350, whose half is 175: cos 175 = -cos 5 and sin 175 = sin 5. Rebuild could not
  // see this sign, because both signs give the same matrix.
  MatrixToQuaternion(p, RotationX(-10));
  EXPECT_NEAR(p.rotation[0], -std::cos(5 * M_PI / 180), 1e-6);
  EXPECT_NEAR(p.rotation[1], std::sin(5 * M_PI / 180), 1e-6);
  MatrixToQuaternion(p, RotationX(10));
  EXPECT_NEAR(p.rotation[0], std::cos(5 * M_PI / 180), 1e-6);
  EXPECT_NEAR(p.rotation[1], std::sin(5 * M_PI / 180), 1e-6);
}

}  // namespace
