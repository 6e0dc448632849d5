// Box visibility tests against planes the test sets through a culling context of its own.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/BoundingBox.h"
#include "math/MathHooks.h"
#include "tests/math/MathTestSupport.h"

namespace {

// A 90-degree frustum in eye space (looking along -z), near 1, far 100.
class CTestCullingContext final : public CCullingContext {
 public:
  CTestCullingContext() {
    frustum_[0] = Vector(0, 0, -1, -1);  // near: z <= -1
    frustum_[1] = Vector(0, 0, 1, 100);  // far: z >= -100
    frustum_[2] = Vector(1, 0, -1, 0);   // left: x >= z
    frustum_[3] = Vector(-1, 0, -1, 0);  // right: x <= -z
    frustum_[4] = Vector(0, 1, -1, 0);   // bottom
    frustum_[5] = Vector(0, -1, -1, 0);  // top
    view_ = Matrix::Identity();
  }
  const Vector* GetClipPlanes() const override { return frustum_; }
  const Vector* GetClipPlane(int index) const override { return clipSet_[index] ? &clip_[index] : nullptr; }
  const Matrix& GetViewMatrix() const override { return view_; }

  void SetClipPlane(int index, const Vector& plane) {
    clip_[index] = plane;
    clipSet_[index] = true;
  }
  void SetView(const Matrix& view) { view_ = view; }

 private:
  Vector frustum_[6];
  Vector clip_[6];
  bool clipSet_[6] = {};
  Matrix view_;
};

class BoxCulling : public ::testing::Test {
 protected:
  void SetUp() override { SetCullingContext(&context_); }
  void TearDown() override { SetCullingContext(nullptr); }

  static CBoundingBox Cube(float x, float y, float z, float half) {
    return CBoundingBox(CVector3(x - half, y - half, z - half), CVector3(x + half, y + half, z + half));
  }

  CTestCullingContext context_;
};

TEST_F(BoxCulling, FrustumAnswersWithTheIdentityView) {
  struct Case {
    const char* what;
    CBoundingBox box;
    bool visible;
  } cases[] = {
      {"in front", Cube(0, 0, -10, 1), true},
      {"behind the eye", Cube(0, 0, 10, 1), false},
      {"beyond the far plane", Cube(0, 0, -110, 1), false},
      {"straddling the near plane", Cube(0, 0, -1, 1), true},
      {"left of the frustum", Cube(-20, 0, -10, 1), false},
      {"above the frustum", Cube(0, 20, -10, 1), false},
      {"touching the near plane from outside", CBoundingBox(CVector3(-1, -1, -1), CVector3(1, 1, 0)), true},
      {"just beyond the near plane", CBoundingBox(CVector3(-1, -1, -0.999f), CVector3(1, 1, 0)), false},
      // Outside the view volume beside its edge where the left and far planes meet (every point with
      // z >= -100 has x < z), yet not wholly outside either plane: the test is conservative and passes it.
      {"beside the left-far edge", CBoundingBox(CVector3(-110, -0.5f, -105), CVector3(-100.5f, 0.5f, -99)),
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.box.IsInFrustum(), c.visible) << c.what;
    EXPECT_EQ(c.box.IsInFrustumTransformed(Matrix::Identity()), c.visible) << c.what;
  }
}

TEST_F(BoxCulling, InvalidBoxesFailTheValidatingTestsOnly) {
  const CBoundingBox empty;
  EXPECT_FALSE(empty.IsInFrustum());
  EXPECT_FALSE(empty.IsVisibleTransformed(Matrix::Identity()));
  EXPECT_FALSE(empty.IsInFrustumComposed(Matrix::Identity(), Matrix::Identity()));
  // An invalid box in front of the eye (min.y > max.y) still passes the plane test, which does not
  // look at validity.
  const CBoundingBox flipped(CVector3(-1, 1, -10), CVector3(1, -1, -8));
  EXPECT_FALSE(flipped.IsInFrustum());
  EXPECT_TRUE(flipped.IsInFrustumTransformed(Matrix::Identity()));
  const CBoundingBox nan(CVector3(0, 0, std::numeric_limits<float>::quiet_NaN()), CVector3(1, 1, -5));
  EXPECT_FALSE(nan.IsInFrustum());
}

TEST_F(BoxCulling, ViewMatrixTakesWorldBoxesIntoEyeSpace) {
  context_.SetView(test::Translation(0, 0, -10));  // eye at world z = 10, looking along -z
  EXPECT_TRUE(Cube(0, 0, 0, 1).IsInFrustum());
  EXPECT_FALSE(Cube(0, 0, 12, 1).IsInFrustum());
  // IsVisibleTransformed applies the object's matrix first, then the view.
  EXPECT_FALSE(Cube(0, 0, 0, 1).IsVisibleTransformed(test::Translation(0, 0, 15)));
  EXPECT_TRUE(Cube(0, 0, 12, 1).IsVisibleTransformed(test::Translation(0, 0, -5)));
}

TEST_F(BoxCulling, ComposedAppliesBFirst) {
  // A = rotate 90 degrees about y, B = move along +x by 10. B then A puts the box at eye z = -10 (visible);
  // A then B would put it at x = 10, z = 0 (behind the near plane).
  const Matrix a = test::RotationY(90);
  const Matrix b = test::Translation(10, 0, 0);
  const CBoundingBox box = Cube(0, 0, 0, 1);
  EXPECT_TRUE(box.IsInFrustumComposed(a, b));
  EXPECT_FALSE(box.IsInFrustumComposed(b, a));
  EXPECT_FALSE(box.IsInFrustumTransformed(test::Product(a, b)));
  EXPECT_TRUE(box.IsInFrustumTransformed(test::Product(b, a)));
}

TEST_F(BoxCulling, UserClipPlanesCullInWorldSpace) {
  const CBoundingBox box = Cube(0, 0, -10, 1);
  EXPECT_TRUE(box.IsInsideClipPlanesTransformed(test::Translation(100, 100, 100)));  // none set
  context_.SetClipPlane(3, Vector(1, 0, 0, -5));                                     // keeps x >= 5
  EXPECT_FALSE(box.IsInFrustum());
  EXPECT_FALSE(box.IsInsideClipPlanesTransformed(Matrix::Identity()));
  EXPECT_TRUE(box.IsInsideClipPlanesTransformed(test::Translation(5, 0, 0)));
  EXPECT_TRUE(box.IsInsideClipPlanes(test::Translation(5, 0, 0)));
  // The clip plane sees the box through the object's matrix; the frustum through matrix and view.
  EXPECT_FALSE(box.IsVisibleTransformed(Matrix::Identity()));
  EXPECT_TRUE(box.IsVisibleTransformed(test::Translation(5, 0, 0)));
  // The composed test reads no clip plane.
  EXPECT_TRUE(box.IsInFrustumComposed(Matrix::Identity(), Matrix::Identity()));
}

// The plane test through a matrix agrees with the corners transformed one by one: a box is outside a
// plane exactly when all eight transformed corners are strictly below it.
TEST_F(BoxCulling, TransformedPlaneTestAgreesWithTransformedCorners) {
  test::CRandom random(3);
  int culled = 0, kept = 0;
  for (int round = 0; round < 2000; ++round) {
    const CBoundingBox box = random.Box(10);
    const Matrix m = random.Affine();
    Vector planes[2];
    for (Vector& p : planes)
      p = Vector(random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1),
                 random.Uniform(-30, 30));
    bool outside = false, borderline = false;
    for (const Vector& p : planes) {
      double highest = -1e30;
      for (int k = 0; k < 8; ++k) {
        const CVector3 c = box.GetCorner(k);
        double q[3];
        test::TransformPoint(m, c.x, c.y, c.z, q);
        highest = std::fmax(highest, p.x * q[0] + p.y * q[1] + p.z * q[2] + p.w);
      }
      if (std::fabs(highest) < 1e-3) borderline = true;
      if (highest < 0) outside = true;
    }
    if (borderline) continue;
    EXPECT_EQ(box.IsInsidePlanesTransformed(2, planes, m, 0, nullptr), !outside) << round;
    EXPECT_EQ(box.IsInsidePlanes(2, planes, m), !outside) << round;
    (outside ? culled : kept)++;
  }
  EXPECT_GT(culled, 100);
  EXPECT_GT(kept, 100);
}

TEST(BoxCullingWithoutContext, NothingIsCulledButValidityStillCounts) {
  const CBoundingBox box(CVector3(0, 0, 50), CVector3(1, 1, 51));
  EXPECT_TRUE(box.IsInFrustum());
  EXPECT_TRUE(box.IsVisibleTransformed(Matrix::Identity()));
  EXPECT_TRUE(box.IsInsideClipPlanesTransformed(Matrix::Identity()));
  EXPECT_FALSE(CBoundingBox().IsInFrustum());
}

TEST(BoxPlaneLists, CountZeroAcceptsAndPointsAreIgnored) {
  const CBoundingBox box(CVector3(0, 0, 0), CVector3(1, 1, 1));
  const Vector cut(1, 0, 0, -5);  // keeps x >= 5
  EXPECT_TRUE(box.IsInsidePlanesTransformed(0, &cut, Matrix::Identity(), 0, nullptr));
  EXPECT_TRUE(box.IsInsidePlanesTransformed(-1, &cut, Matrix::Identity(), 0, nullptr));
  EXPECT_FALSE(box.IsInsidePlanesTransformed(1, &cut, Matrix::Identity(), 0, nullptr));
  const CVector3 points[1] = {{100, 100, 100}};
  EXPECT_FALSE(box.IsInsidePlanesTransformed(1, &cut, Matrix::Identity(), 1, points));
}

TEST(BoxConvexVolume, PointsBeyondOneFaceRejectBeforeThePlanes) {
  const CBoundingBox box(CVector3(0, 0, 0), CVector3(1, 1, 1));
  const Vector keepAll(0, 0, 0, 1);
  const Vector cut(1, 0, 0, -5);
  const CVector3 above[5] = {{-5, 2, -5}, {5, 2, -5}, {5, 2, 5}, {-5, 2, 5}, {0, 1.5f, 0}};
  const CVector3 around[5] = {{-5, 2, -5}, {5, -2, -5}, {5, 2, 5}, {-5, 2, 5}, {0, 1.5f, 0}};
  const CVector3 onTheFace[2] = {{0.5f, 1, 0.5f}, {0.5f, 3, 0.5f}};  // strict: a point on max.y is not beyond
  EXPECT_FALSE(box.IsInsideConvexVolume(1, &keepAll, 5, above));
  EXPECT_TRUE(box.IsInsideConvexVolume(1, &keepAll, 5, around));
  EXPECT_TRUE(box.IsInsideConvexVolume(1, &keepAll, 2, onTheFace));
  EXPECT_FALSE(box.IsInsideConvexVolume(1, &cut, 5, around));
  EXPECT_TRUE(box.IsInsideConvexVolume(1, &keepAll, 0, nullptr));
  EXPECT_FALSE(box.IsInsideConvexVolume(1, &cut, 0, nullptr));
  EXPECT_FALSE(box.IsInsidePointsAndPlanes(1, &keepAll, 5, above));
  // Each face on its own.
  const CVector3 beyond[6] = {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f},  {0.5f, -1, 0.5f},
                              {0.5f, 2, 0.5f},  {0.5f, 0.5f, -1}, {0.5f, 0.5f, 2}};
  for (const CVector3& p : beyond)
    EXPECT_FALSE(box.IsInsideConvexVolume(0, nullptr, 1, &p)) << p.x << p.y << p.z;
}

TEST(BoxSphereTests, FrontOfPlane) {
  const CBoundingBox box(CVector3(-1, -1, -1), CVector3(1, 1, 1));  // radius sqrt(3)
  const float r = std::sqrt(3.0f);
  EXPECT_TRUE(box.IsInFrontOfPlane(Vector(1, 0, 0, r)));           // sphere touches the plane
  EXPECT_FALSE(box.IsInFrontOfPlane(Vector(1, 0, 0, r * 0.99f)));  // cuts it
  EXPECT_TRUE(box.IsInFrontOfPlane(Vector(2, 0, 0, 2 * r * 1.01f)));
  EXPECT_FALSE(box.IsInFrontOfPlane(Vector(2, 0, 0, 2 * r * 0.99f)));  // length 2 as length 1
  EXPECT_FALSE(box.IsInFrontOfPlane(Vector(0, -1, 0, -5)));
  EXPECT_TRUE(box.IsInFrontOfPlane(Vector(0, 0, 0, 0)));  // a NaN distance counts as in front
}

TEST(BoxSphereTests, NearLine) {
  const CBoundingBox box(CVector3(-1, -1, -1), CVector3(1, 1, 1));
  const float half = std::sqrt(3.0f);
  EXPECT_TRUE(box.IsNearLine(CVector3(-10, 0, 0), CVector3(1, 0, 0)));
  EXPECT_TRUE(box.IsNearLine(CVector3(5, 5, 5), CVector3(-1, -1, -1)));
  EXPECT_TRUE(box.IsNearLine(CVector3(0, half * 0.99f, 0), CVector3(0, 0, 1)));
  EXPECT_FALSE(box.IsNearLine(CVector3(0, half, 0), CVector3(0, 0, 1)));  // exactly half a diagonal away
  EXPECT_FALSE(box.IsNearLine(CVector3(0, 0, 0), CVector3(0, 0, 0)));     // no direction
}

}  // namespace
