// CVector3 arithmetic, thresholded normalising, frames and the 3 x 3 determinant.

#include "math/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/math/MathTestSupport.h"

namespace {

// Rounds to the largest finite float, the value that division by zero is expected to give.
constexpr float kLargest = 3.4028235e38f;

TEST(CVector3Arithmetic, ComponentwiseResults) {
  const CVector3 a(1, -2, 3), b(0.5f, 4, -8);
  EXPECT_VEC3_EQ(a + b, 1.5f, 2, -5);
  EXPECT_VEC3_EQ(a - b, 0.5f, -6, 11);
  EXPECT_VEC3_EQ(-a, -1, 2, -3);
  EXPECT_VEC3_EQ(a * 2.0f, 2, -4, 6);
  EXPECT_VEC3_EQ(2.0f * a, 2, -4, 6);
  EXPECT_VEC3_EQ(b / 4.0f, 0.125f, 1, -2);
  EXPECT_FLOAT_EQ(a.dot(b), 0.5f - 8 - 24);
  // Written out as products to show the component order; the result is (4, 9.5, 5).
  EXPECT_VEC3_EQ(a.cross(b), -2 * -8 - 3 * 4, 3 * 0.5f - 1 * -8, 1 * 4 - -2 * 0.5f);
  EXPECT_FLOAT_EQ(CVector3(2, 3, 6).length(), 7);
  EXPECT_FLOAT_EQ(CVector3(2, 3, 6).length2(), 49);

  CVector3 v = a;
  v += b;
  EXPECT_EQ(v, a + b);
  v -= b;
  // Exact comparison works because these sums and differences are all representable in a float.
  EXPECT_EQ(v, a);
  v *= -3.0f;
  EXPECT_EQ(v, a * -3.0f);
  // 1/3 has no exact binary form, so the way back through the division is checked with a
  // tolerance.
  v /= -3.0f;
  EXPECT_VEC3_NEAR(v, 1, -2, 3, 1e-6);
}

TEST(CVector3Arithmetic, DivisionMultipliesByTheReciprocal) {
  const CVector3 v(1, 2, 3);
  const float r = 1.0f / 3.0f;
  const CVector3 q = v / 3.0f;
  // Bits are compared because EXPECT_FLOAT_EQ would also accept values up to 4 ULPs away from the
  // product with the reciprocal.
  EXPECT_TRUE(test::SameBits(q.x, 1 * r) && test::SameBits(q.y, 2 * r) && test::SameBits(q.z, 3 * r));
}

TEST(CVector3Arithmetic, DivisionByZeroGivesTheLargestFloat) {
  for (const float zero : {0.0f, -0.0f}) {
    // The numerators 1, -2 and 0 all give the positive largest float, where plain IEEE division
    // would give infinities and a NaN.
    const CVector3 q = CVector3(1, -2, 0) / zero;
    EXPECT_EQ(q, CVector3(kLargest, kLargest, kLargest));
    CVector3 v(5, 5, 5);
    v /= zero;
    EXPECT_EQ(v, CVector3(kLargest, kLargest, kLargest));
  }
}

TEST(CVector3Arithmetic, EqualityIsExact) {
  EXPECT_TRUE(CVector3(1, 2, 3) == CVector3(1, 2, 3));
  // nextafter gives the very next float above 3, so a single step already counts as different. The
  // zero and NaN checks below show that equality follows float ==, not the bit patterns.
  EXPECT_TRUE(CVector3(1, 2, 3) != CVector3(1, 2, std::nextafter(3.0f, 4.0f)));
  EXPECT_TRUE(CVector3(0.0f, 0, 0) == CVector3(-0.0f, 0, 0));
  const float nan = std::nanf("");
  EXPECT_FALSE(CVector3(nan, 0, 0) == CVector3(nan, 0, 0));
}

TEST(CVector3Arithmetic, Constants) {
  EXPECT_EQ(CVector3::ZERO, CVector3(0, 0, 0));
  EXPECT_EQ(CVector3::UNIT_X.cross(CVector3::UNIT_Y), CVector3::UNIT_Z);
  EXPECT_EQ(CVector3::UNIT_Y.cross(CVector3::UNIT_Z), CVector3::UNIT_X);
}

TEST(NormalizeWithThreshold, AboveAndBelowTheThreshold) {
  CVector3 v(0, 3, 4);
  // The return value is the length before normalising, here 5 from a 3-4-5 triangle; the vector is
  // changed in place.
  EXPECT_FLOAT_EQ(NormalizeWithThreshold(v, 1e-6f), 5);
  EXPECT_VEC3_NEAR(v, 0, 0.6f, 0.8f, 1e-7);

  CVector3 tiny(1e-7f, 0, 0);
  // Below the threshold the result is 0, not the real length 1e-7, which tells a caller that the
  // vector was left as it was.
  EXPECT_EQ(NormalizeWithThreshold(tiny, 1e-6f), 0);
  EXPECT_EQ(tiny, CVector3(1e-7f, 0, 0));

  CVector3 atThreshold(1e-6f, 0, 0);  // not above: unchanged
  EXPECT_EQ(NormalizeWithThreshold(atThreshold, 1e-6f), 0);
  EXPECT_EQ(atThreshold, CVector3(1e-6f, 0, 0));
}

TEST(UnitCross, UnitUnlessNearlyParallel) {
  EXPECT_VEC3_NEAR(UnitCross(CVector3(3, 0, 0), CVector3(0, 5, 0)), 0, 0, 1, 1e-7);
  // 1.0000001f is the next float above 1, so the cross product is only about 1.2e-7 long.
  const CVector3 a(1, 1, 0), b(1, 1.0000001f, 0);
  const CVector3 c = UnitCross(a, b);
  EXPECT_EQ(c, a.cross(b));  // far too short to normalise
}

::testing::AssertionResult IsOrthonormalRightHanded(const CVector3& u, const CVector3& v, const CVector3& w) {
  const double tol = 2e-6;
  // Three lengths, three right angles and the handedness. The last entry is needed because a
  // left-handed frame passes the other six; there u x v is -w and the difference has length 2.
  const double checks[] = {u.length() - 1.0, v.length() - 1.0, w.length() - 1.0,         u.dot(v),
                           v.dot(w),         u.dot(w),         (u.cross(v) - w).length()};
  for (double c : checks)
    if (std::fabs(c) > tol)
      return ::testing::AssertionFailure()
             << "u (" << u.x << "," << u.y << "," << u.z << ") v (" << v.x << "," << v.y << "," << v.z
             << ") w (" << w.x << "," << w.y << "," << w.z << ") check " << c;
  return ::testing::AssertionSuccess();
}

TEST(GramSchmidtOrthonormalize, RandomTriplesBecomeOrthonormal) {
  test::CRandom random(7);
  for (int i = 0; i < 200; ++i) {
    CVector3 u(random.Uniform(-5, 5), random.Uniform(-5, 5), random.Uniform(-5, 5));
    CVector3 v(random.Uniform(-5, 5), random.Uniform(-5, 5), random.Uniform(-5, 5));
    // Starting w near u x v makes the triple right-handed. Gram-Schmidt keeps the handedness it is
    // given, so a w on the other side would end as a left-handed frame.
    CVector3 w = u.cross(v) + CVector3(random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1));
    // Taken before the call, which overwrites u; the first vector may change its length but not
    // its direction.
    const CVector3 direction = u / u.length();
    GramSchmidtOrthonormalize(u, v, w);
    EXPECT_TRUE(IsOrthonormalRightHanded(u, v, w)) << i;
    EXPECT_VEC3_NEAR(u, direction.x, direction.y, direction.z, 1e-6);
  }
}

TEST(GramSchmidtOrthonormalize, DependentVectorStaysShort) {
  CVector3 u(2, 0, 0), v(0, 3, 0), w(5, -7, 0);  // w lies in the plane of u and v
  // Removing 5 along u and -7 along v leaves nothing of w, and a zero remainder has to stay zero
  // and not turn into NaN.
  GramSchmidtOrthonormalize(u, v, w);
  EXPECT_VEC3_EQ(u, 1, 0, 0);
  EXPECT_VEC3_EQ(v, 0, 1, 0);
  EXPECT_EQ(w, CVector3(0, 0, 0));
}

TEST(OrthonormalBasisFromVector, BothBranchesGiveRightHandedFrames) {
  test::CRandom random(11);
  for (int i = 0; i < 200; ++i) {
    CVector3 w(random.Uniform(-3, 3), random.Uniform(-3, 3), random.Uniform(-3, 3));
    const CVector3 direction = w / w.length();
    CVector3 u, v;
    // With false the function normalises w itself, in place, which is why the direction is saved
    // first.
    OrthonormalBasisFromVector(u, v, w, false);
    EXPECT_VEC3_NEAR(w, direction.x, direction.y, direction.z, 1e-6);
    EXPECT_TRUE(IsOrthonormalRightHanded(u, v, w)) << i;
  }
  // The branch rule: |x| >= |y| puts u in the x-z plane, else in the y-z plane.
  CVector3 u, v, w(0, 0, 1);
  // Here |x| = |y| = 0, so the tie takes the first branch; v is w x u = (0, -1, 0).
  OrthonormalBasisFromVector(u, v, w, true);
  EXPECT_VEC3_EQ(u, -1, 0, 0);
  EXPECT_VEC3_EQ(v, 0, -1, 0);
  w = CVector3(0, 1, 0);
  OrthonormalBasisFromVector(u, v, w, true);
  EXPECT_VEC3_EQ(u, 0, 0, -1);
  EXPECT_VEC3_EQ(v, -1, 0, 0);
}

TEST(OrthonormalBasisFromVector, UnitFlagSkipsNormalising) {
  CVector3 u, v, w(0, 0, 2);
  // The flag is taken at its word: w keeps its length of 2, while u still comes out with unit
  // length.
  OrthonormalBasisFromVector(u, v, w, true);
  EXPECT_EQ(w, CVector3(0, 0, 2));
  EXPECT_VEC3_EQ(u, -1, 0, 0);
}

TEST(OrthonormalBasisFromVector, ZeroVectorGivesFiniteAxes) {
  CVector3 u, v, w(0, 0, 0);
  // There is no direction to build on, so u and v fall back to the x and y axes and w stays zero.
  OrthonormalBasisFromVector(u, v, w, false);
  EXPECT_EQ(u, CVector3::UNIT_X);
  EXPECT_EQ(v, CVector3::UNIT_Y);
  EXPECT_EQ(w, CVector3::ZERO);
}

TEST(Determinant3, MatchesCofactorExpansion) {
  EXPECT_FLOAT_EQ(Determinant3(1, 0, 0, 0, 1, 0, 0, 0, 1), 1);
  // Swapping two rows of the identity flips the sign.
  EXPECT_FLOAT_EQ(Determinant3(0, 1, 0, 1, 0, 0, 0, 0, 1), -1);
  // Rows 0 and 2 add up to twice row 1, so the determinant is zero: -3 + 12 - 9.
  EXPECT_FLOAT_EQ(Determinant3(1, 2, 3, 4, 5, 6, 7, 8, 9), 0);
  test::CRandom random(3);
  for (int i = 0; i < 100; ++i) {
    float m[9];
    for (float& e : m) e = random.Uniform(-4, 4);
    // One widened factor makes each product a double, which keeps the rounding of the reference
    // far below the tolerance.
    const double expected = double(m[0]) * (double(m[4]) * m[8] - double(m[5]) * m[7]) -
                            double(m[1]) * (double(m[3]) * m[8] - double(m[5]) * m[6]) +
                            double(m[2]) * (double(m[3]) * m[7] - double(m[4]) * m[6]);
    EXPECT_NEAR(Determinant3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]), expected, 1e-4);
  }
}

}  // namespace
