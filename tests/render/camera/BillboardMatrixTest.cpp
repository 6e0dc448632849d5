// Camera-facing matrices for the six rotation modes, the line-of-sight and reflection offsets, and the
// 3 x 3 determinant.
#include <gtest/gtest.h>

#include <cmath>

#include "render/camera/BillboardMatrix.h"
#include "tests/render/camera/CameraFixture.h"

namespace {

class Billboards : public test::CameraFixture {
 protected:
  // An orthographic camera at the eye, turned by the yaw: its eye is its position.
  void Look(const CVector3& eye, float yaw) {
    camera_.camPosition = Vector(eye, 1.0f);
    camera_.camRotation = Vector(0, yaw, 0, 1);
    camera_.UpdateViewMatrix();
    gRenderingCamera = &camera_;
    gRenderingViewMatrix = &camera_.viewMatrix;
  }
  static CVector3 AxisOf(const Matrix& m, int r) { return CVector3(m.m[r][0], m.m[r][1], m.m[r][2]); }
  static ::testing::AssertionResult Near(const CVector3& a, const CVector3& b) {
    if ((a - b).length() <= 1e-5f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") expected (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
  }
  static Matrix Object(const CVector3& x, const CVector3& y, const CVector3& z, const CVector3& position) {
    return Matrix(x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, position.x, position.y, position.z,
                  1);
  }

  OrthoCamera camera_{320, 240};
};

struct FacingRow {
  const char* name;
  int mode;
  CVector3 eye;
  float cameraYaw;
  Matrix object;
  CVector3 x, y, z;  // the expected axes
  int facing;        // the row that points along the line to the eye (-1: none checked)
  int kept;          // the axis turned about: the line to the eye is taken perpendicular to it (-1: none)
};

TEST_F(Billboards, EachModeTurnsTheObjectTowardsTheEye) {
  const Matrix identity = Matrix::Identity();
  // Scaled by 2 along X and turned about Z: mode 1 replaces both, modes 2 to 4 keep the scales.
  const Matrix turned = Object({0, 2, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0});
  const Matrix scaled = Object({3, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
  const FacingRow rows[] = {
      {"none", 0, {10, 0, 0}, 0, turned, {0, 2, 0}, {-1, 0, 0}, {0, 0, 1}, -1, -1},
      {"XYZ, camera turned 90", 1, {10, 0, 0}, 90, turned, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, 2, -1},
      {"XYZ, camera straight", 1, {0, 0, 10}, 0, turned, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2, -1},
      {"Y", 2, {10, 0, 0}, 0, identity, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 2, 1},
      {"Y, scaled X", 2, {0, 4, 10}, 0, scaled, {-3, 0, 0}, {0, 1, 0}, {0, 0, -3}, 2, 1},
      {"Y, eye on the Y axis", 2, {0, 10, 0}, 0, scaled, {3, 0, 0}, {0, 1, 0}, {0, 0, 3}, -1, -1},
      {"X", 3, {0, 10, 0}, 0, identity, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 2, 0},
      {"Z", 4, {10, 0, 0}, 0, identity, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, 0, 2},
      {"reflection without offset", 5, {10, 0, 0}, 0, turned, {0, 2, 0}, {-1, 0, 0}, {0, 0, 1}, -1, -1},
      {"unknown mode 7", 7, {10, 0, 0}, 0, turned, {0, 2, 0}, {-1, 0, 0}, {0, 0, 1}, -1, -1},
  };
  for (const FacingRow& row : rows) {
    SCOPED_TRACE(row.name);
    Look(row.eye, row.cameraYaw);
    const Matrix& object = row.object;
    Matrix out;
    EXPECT_EQ(BuildBillboardMatrix(out, object, row.mode, 0.0f, nullptr), 1.0f);
    EXPECT_TRUE(Near(AxisOf(out, 0), row.x));
    EXPECT_TRUE(Near(AxisOf(out, 1), row.y));
    EXPECT_TRUE(Near(AxisOf(out, 2), row.z));
    EXPECT_TRUE(Near(AxisOf(out, 3), AxisOf(object, 3)));  // the position stays
    EXPECT_EQ(out.m[3][3], 1.0f);
    if (row.facing >= 0) {
      const CVector3 axis = AxisOf(out, row.facing);
      CVector3 sight = row.eye - AxisOf(object, 3);
      if (row.kept >= 0) {
        const CVector3 k = AxisOf(out, row.kept);
        sight -= k * (sight.dot(k) / k.dot(k));
      }
      const float cosine = axis.dot(sight) / (axis.length() * sight.length());
      EXPECT_NEAR(std::fabs(cosine), 1.0f, 1e-5f);
    }
  }
}

TEST_F(Billboards, IdentityViewGivesTheIdentityRotationAtTheObjectsPosition) {
  gRenderingViewMatrix = nullptr;  // no camera: eye at the origin, identity view
  const Matrix object = Object({0, 2, 0}, {-3, 0, 0}, {0, 0, 0.5f}, {7, 8, 9});
  Matrix out;
  BuildBillboardMatrix(out, object, BILLBOARD_ROTATE_XYZ, 0.0f, nullptr);
  EXPECT_TRUE(Near(AxisOf(out, 0), {1, 0, 0}));
  EXPECT_TRUE(Near(AxisOf(out, 1), {0, 1, 0}));
  EXPECT_TRUE(Near(AxisOf(out, 2), {0, 0, 1}));
  EXPECT_TRUE(Near(AxisOf(out, 3), {7, 8, 9}));
}

TEST_F(Billboards, OffsetMovesAlongTheLineOfSightInTheObjectsFrame) {
  Look({0, 0, 0}, 0);
  struct Row {
    Matrix object;
    float offset;
    CVector3 position;
  } rows[] = {
      {Object({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -10}), 2, {0, 0, -12}},
      {Object({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -10}), -2, {0, 0, -8}},  // towards the eye
      // Turned a quarter about Y: the offset is still away from the eye.
      {Object({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -10}), 2, {0, 0, -12}},
      {Object({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 0, 4}), 5, {6, 0, 8}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.offset);
    Matrix out;
    EXPECT_EQ(BuildBillboardMatrix(out, row.object, BILLBOARD_NONE, row.offset, nullptr), 1.0f);
    EXPECT_TRUE(Near(AxisOf(out, 3), row.position));
    EXPECT_TRUE(Near(AxisOf(out, 0), AxisOf(row.object, 0)));
  }
}

TEST_F(Billboards, ReflectionSlidesTheObjectInsideItsRectangleAndFadesAtTheEdge) {
  struct Row {
    const char* name;
    CVector3 eye;
    float offset;
    CVector3 position;
    float fade, u, v;
  } rows[] = {
      // t = 10, the eye's foot 3 along X: shift 3 x 10 / (10 + 10) = 1.5.
      {"in front", {3, 0, 10}, 1, {1.5f, 0, 0}, 0.7f, 1.5f, 0},
      // Close to the plane the shift nears rho, clamped to the half-width 5: fade 0.
      {"close to the plane", {8, 0, 0.001f}, 1, {5, 0, 0}, 0, 5, 0},
      {"along Y", {0, -2, 10}, 1, {0, -1, 0}, 0.8f, 0, -1},
      {"behind the plane", {3, 0, -10}, 1, {0, 0, 0}, 1, 99, 99},
      {"straight in front", {0, 0, 10}, 1, {0, 0, 0}, 1, 99, 99},
      {"offset 0", {3, 0, 10}, 0, {0, 0, 0}, 1, 99, 99},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Look(row.eye, 0);
    CReflectionParams params{{0, 0, 1}, 10, 5, 1, 99, 99};
    Matrix out;
    const float fade =
        BuildBillboardMatrix(out, Matrix::Identity(), BILLBOARD_REFLECTION, row.offset, &params);
    EXPECT_NEAR(fade, row.fade, 1e-4f);
    EXPECT_TRUE(Near(AxisOf(out, 3), row.position));
    EXPECT_NEAR(params.u, row.u, 1e-3f);
    EXPECT_NEAR(params.v, row.v, 1e-3f);
    EXPECT_TRUE(Near(AxisOf(out, 0), {1, 0, 0}));
  }
}

TEST_F(Billboards, DeterminantOfTheUpperBlock) {
  EXPECT_EQ(Determinant3(Object({2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {5, 6, 7})), 24.0f);
  EXPECT_EQ(Determinant3(Object({0, 2, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0})), 2.0f);
  EXPECT_EQ(Determinant3(Object({1, 2, 3}, {2, 4, 6}, {0, 0, 1}, {0, 0, 0})), 0.0f);
}

}  // namespace
