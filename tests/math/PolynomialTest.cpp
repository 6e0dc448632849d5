// CPolynomial: arithmetic checked by evaluation, division, root finders and the stability test.

#include "math/Polynomial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/math/MathTestSupport.h"

namespace {

using P = CPolynomial;

// The largest finite floats, used as ends of the whole real line; arithmetic on them starts from
// finite values.
constexpr float kMinusInfinity = -3.4028235e38f;
constexpr float kPlusInfinity = 3.4028235e38f;

// prod (x - r) for the given roots, times `lead`.
P FromRoots(std::initializer_list<float> roots, float lead = 1) {
  // Coefficients run from the constant term upwards, so a root r contributes {-r, 1}. The roots
  // {1, 2} give {2, -3, 1}, that is x^2 - 3x + 2.
  P p = P::FromCoefficients({lead});
  for (float r : roots) p = p * P::FromCoefficients({-r, 1});
  return p;
}

// Orders a copy of the results, so that the checks do not depend on the order in which a finder
// reports its roots.
std::vector<float> Sorted(const float* roots, int count) {
  std::vector<float> v(roots, roots + count);
  std::sort(v.begin(), v.end());
  return v;
}

void ExpectRoots(const std::vector<float>& got, std::initializer_list<float> expected, double tol) {
  // Guards the indexing below. Repeated roots count separately, so a finder that lists a double
  // root twice needs it twice in `expected`. A failure here returns from this helper only and the
  // calling test goes on.
  ASSERT_EQ(got.size(), expected.size());
  size_t i = 0;
  for (float e : expected) EXPECT_NEAR(got[i++], e, tol) << "root " << i - 1;
}

TEST(Polynomial, ConstructionAndAccess) {
  // The empty polynomial has degree -1 and evaluates to 0; the tests below meet it again as a
  // product, a derivative and a remainder.
  P empty;
  EXPECT_EQ(empty.GetDegree(), -1);
  EXPECT_EQ(empty.Evaluate(3), 0);
  P p(2);
  EXPECT_EQ(p.GetDegree(), 2);
  p[0] = 1;
  p[2] = 2;
  // 1 + 0 * 3 + 2 * 9 = 19. p[1] was not assigned, so this also needs the constructor to clear the
  // coefficients.
  EXPECT_FLOAT_EQ(p.Evaluate(3), 19);
  P copy = p;
  // The copy must own its coefficients: writing to it may not reach p.
  copy[0] = 5;
  EXPECT_FLOAT_EQ(p[0], 1);
  copy = empty;
  EXPECT_EQ(copy.GetDegree(), -1);
  // Changing the degree clears what was stored, even when it grows; a negative degree gives the
  // empty polynomial.
  p.SetDegree(3);
  EXPECT_EQ(p[0], 0);
  p.SetDegree(-4);
  EXPECT_EQ(p.GetDegree(), -1);
}

TEST(Polynomial, ArithmeticAgreesWithEvaluation) {
  const P a = P::FromCoefficients({1, -2, 0.5f});
  const P b = P::FromCoefficients({-3, 0, 0, 4, 1});
  // The operands have degrees 2 and 4, and the difference is taken both ways, so the longer one
  // stands once on each side and its upper terms must change sign in only one of them.
  const P sum = a + b, difference = a - b, reverseDifference = b - a, product = a * b;
  EXPECT_EQ(sum.GetDegree(), 4);
  EXPECT_EQ(difference.GetDegree(), 4);
  EXPECT_EQ(product.GetDegree(), 6);
  for (float x : {-2.0f, -0.5f, 0.0f, 0.75f, 1.5f}) {
    const double ax = a.Evaluate(x), bx = b.Evaluate(x);
    EXPECT_NEAR(sum.Evaluate(x), ax + bx, 1e-4);
    EXPECT_NEAR(difference.Evaluate(x), ax - bx, 1e-4);
    EXPECT_NEAR(reverseDifference.Evaluate(x), bx - ax, 1e-4);
    EXPECT_NEAR(product.Evaluate(x), ax * bx, 1e-3);
    EXPECT_NEAR((a * 3.0f).Evaluate(x), 3 * ax, 1e-5);
    EXPECT_NEAR((3.0f * a).Evaluate(x), 3 * ax, 1e-5);
    EXPECT_NEAR((-a).Evaluate(x), -ax, 1e-6);
  }
  EXPECT_EQ((a * P()).GetDegree(), -1);
  // Coefficients missing on the left count as 0, so the result is -a.
  EXPECT_EQ((P() - a)[2], -0.5f);
}

TEST(Polynomial, DerivativeReversedMonic) {
  const P p = P::FromCoefficients({5, 3, -2, 4});
  const P d = p.Derivative();
  ASSERT_EQ(d.GetDegree(), 2);
  EXPECT_EQ(d[0], 3);
  EXPECT_EQ(d[1], -4);
  EXPECT_EQ(d[2], 12);
  EXPECT_EQ(P::FromCoefficients({7}).Derivative().GetDegree(), -1);

  const P r = p.Reversed();
  ASSERT_EQ(r.GetDegree(), 3);
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[3], 5);

  P m = P::FromCoefficients({2, 4, 1e-7f});
  // Leading coefficients below the tolerance are dropped before the division: 1e-7 goes, and {2,
  // 4} becomes {0.5, 1}. Dividing by 1e-7 instead would blow the others up. When all are below it,
  // as in `small`, nothing is left.
  m.MakeMonic(1e-6f);
  ASSERT_EQ(m.GetDegree(), 1);
  EXPECT_FLOAT_EQ(m[0], 0.5f);
  EXPECT_FLOAT_EQ(m[1], 1);
  P small = P::FromCoefficients({1e-7f, -1e-8f});
  small.MakeMonic(1e-6f);
  EXPECT_EQ(small.GetDegree(), -1);
}

TEST(Polynomial, DivideWithRemainder) {
  P q, r;
  // (x^2 - 1) / (x - 1) = x + 1. The zero remainder still has degree 0, one less than the divisor;
  // it is not trimmed to the empty polynomial.
  FromRoots({1, -1}).DivideWithRemainder(P::FromCoefficients({-1, 1}), q, r);
  ASSERT_EQ(q.GetDegree(), 1);
  EXPECT_FLOAT_EQ(q[0], 1);
  EXPECT_FLOAT_EQ(q[1], 1);
  ASSERT_EQ(r.GetDegree(), 0);
  EXPECT_EQ(r[0], 0);

  const P low = P::FromCoefficients({1, 2});
  // A dividend of lower degree than the divisor gives the constant quotient 0 and comes back whole
  // as the remainder.
  low.DivideWithRemainder(FromRoots({1, 2, 3}), q, r);
  ASSERT_EQ(q.GetDegree(), 0);
  EXPECT_EQ(q[0], 0);
  ASSERT_EQ(r.GetDegree(), 1);
  EXPECT_EQ(r[1], 2);

  // A constant divisor leaves the empty remainder.
  P::FromCoefficients({2, 4, 6}).DivideWithRemainder(P::FromCoefficients({2}), q, r);
  EXPECT_EQ(q.GetDegree(), 2);
  EXPECT_FLOAT_EQ(q[2], 3);
  EXPECT_EQ(r.GetDegree(), -1);
}

TEST(Polynomial, DivisionRebuildsTheDividendAndMayOverwriteItsOperands) {
  test::CRandom random(17);
  for (int trial = 0; trial < 50; ++trial) {
    P dividend(6), divisor(3);
    for (int k = 0; k <= 6; ++k) dividend[k] = random.Uniform(-2, 2);
    for (int k = 0; k <= 3; ++k) divisor[k] = random.Uniform(-2, 2);
    // Keeps the leading coefficient away from 0. Division by a tiny one would make the quotient
    // large and its rounding errors would exceed the tolerance below.
    divisor[3] = 1 + random.Uniform(0, 1);
    P q, r;
    dividend.DivideWithRemainder(divisor, q, r);
    EXPECT_EQ(q.GetDegree(), 3);
    EXPECT_LE(r.GetDegree(), 2);
    const P rebuilt = q * divisor + r;
    for (float x : {-1.5f, -0.3f, 0.4f, 1.2f}) EXPECT_NEAR(rebuilt.Evaluate(x), dividend.Evaluate(x), 1e-3);
  }
  P p = FromRoots({2, 3}), r;
  p.DivideWithRemainder(P::FromCoefficients({-2, 1}), p, r);  // quotient into the dividend itself
  // (x - 2)(x - 3) divided by x - 2 leaves x - 3, although p was both dividend and output.
  ASSERT_EQ(p.GetDegree(), 1);
  EXPECT_FLOAT_EQ(p[0], -3);
}

TEST(Polynomial, BisectRoot) {
  const P p = FromRoots({1, 2, 3});
  float root = -1;
  // p is negative on all of this interval, below its first root. From 1.5 to 2.7 it goes from
  // 0.375 to -0.357, and 2 is the only root between.
  EXPECT_FALSE(p.BisectRoot(0.1f, 0.5f, root));  // no sign change
  ASSERT_TRUE(p.BisectRoot(1.5f, 2.7f, root));
  EXPECT_NEAR(root, 2, 1e-5);
  ASSERT_TRUE(p.BisectRoot(2.7f, 1.5f, root));  // given backwards
  EXPECT_NEAR(root, 2, 1e-5);
  // p(3) = 0 and p(7) = 120 show no opposite signs, so an end point that is a root has to be
  // recognised by itself, and it is returned exactly.
  ASSERT_TRUE(p.BisectRoot(3, 7, root));  // an end point that is a root
  EXPECT_EQ(root, 3);
}

TEST(Polynomial, RootsInIntervalOfThreeRealRoots) {
  const P p = FromRoots({1, 2, 3});
  float roots[3];
  int count = 0;
  p.RootsInInterval(0, 4, count, roots);
  // Not sorted first: the roots must already come in ascending order.
  ExpectRoots(std::vector<float>(roots, roots + count), {1, 2, 3}, 1e-5);
  p.RootsInInterval(1.5f, 4, count, roots);
  ExpectRoots(std::vector<float>(roots, roots + count), {2, 3}, 1e-5);
  p.RootsInInterval(3.5f, 9, count, roots);
  EXPECT_EQ(count, 0);
}

TEST(Polynomial, RootsInIntervalMergesADoubleRoot) {
  // At 1 the curve touches the axis without crossing it, so a sign change alone would not find the
  // root. It is reported once. Being flat there, p stays near 0 over a wider range of x, hence the
  // looser tolerance.
  const P p = FromRoots({1, 1, -2});
  float roots[3];
  int count = 0;
  p.RootsInInterval(-3, 3, count, roots);
  ExpectRoots(std::vector<float>(roots, roots + count), {-2, 1}, 1e-3);
}

TEST(Polynomial, AllRootsBothBranches) {
  float roots[4];
  int count = 0;
  const P big = FromRoots({-3, 0.5f, 2});  // |c_3| = 1 >= |c_0| = 3? no: reversed branch
  // Reversing the coefficients turns each root into its reciprocal, here -1/3, 2 and 0.5, so the
  // roots found on that branch must be inverted again.
  big.AllRoots(count, roots);
  ExpectRoots(Sorted(roots, count), {-3, 0.5f, 2}, 1e-4);

  const P small = FromRoots({0.5f, -0.25f}, 4);  // |c_2| = 4 >= |c_0| = 0.5
  small.AllRoots(count, roots);
  ExpectRoots(Sorted(roots, count), {-0.25f, 0.5f}, 1e-5);
  // The polynomial is 4x^2 - x - 0.5: the bound is 1 plus the largest lower coefficient, 1, over
  // the leading 4. All real roots lie within it on either side.
  EXPECT_FLOAT_EQ(small.RootBound(), 1 + 1.0f / 4);

  P withLeadingZero = FromRoots({1, 2});
  P padded(3);
  // The zero on top must be ignored, since a bound like the one above cannot be formed with a
  // leading 0.
  for (int k = 0; k <= 2; ++k) padded[k] = withLeadingZero[k];  // x^3 coefficient 0
  padded.AllRoots(count, roots);
  ExpectRoots(Sorted(roots, count), {1, 2}, 1e-5);

  P::FromCoefficients({1, 0, 1}).AllRoots(count, roots);  // x^2 + 1
  EXPECT_EQ(count, 0);
}

TEST(Polynomial, SturmRootCount) {
  EXPECT_EQ(FromRoots({1, -1}).SturmRootCount(kMinusInfinity, kPlusInfinity), 2);
  const P p = FromRoots({1, 2, 3});
  EXPECT_EQ(p.SturmRootCount(kMinusInfinity, kPlusInfinity), 3);
  // The count needs no root values: only 1 and 2 lie between 0 and 2.5.
  EXPECT_EQ(p.SturmRootCount(0, 2.5f), 2);
  EXPECT_EQ(p.SturmRootCount(1.5f, 2.5f), 1);
  EXPECT_EQ(p.SturmRootCount(3.5f, 10), 0);
  EXPECT_EQ(p.SturmRootCount(2.5f, 0), 0);  // a reversed interval is never negative
  EXPECT_EQ(P::FromCoefficients({1, 0, 1}).SturmRootCount(kMinusInfinity, kPlusInfinity), 0);
  // The zero polynomial vanishes everywhere, so no count fits and -1 says so; a non-zero constant
  // has no roots and gives 0.
  EXPECT_EQ(P::FromCoefficients({0}).SturmRootCount(-1, 1), -1);
  EXPECT_EQ(P::FromCoefficients({5}).SturmRootCount(-1, 1), 0);
}

TEST(Polynomial, QuadraticRoots) {
  float roots[2];
  int count = -1;
  // The return value says whether the degree fits, not whether real roots exist: x^2 + 1 succeeds
  // with count 0. A double root is listed twice, unlike in RootsInInterval.
  ASSERT_TRUE(P::FromCoefficients({1, 0, 1}).QuadraticRoots(count, roots));
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(P::FromCoefficients({1, -2, 1}).QuadraticRoots(count, roots));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(roots[0], 1);
  EXPECT_EQ(roots[1], 1);
  ASSERT_TRUE(FromRoots({-1, 4}, 3).QuadraticRoots(count, roots));
  ExpectRoots(Sorted(roots, count), {-1, 4}, 1e-5);
  EXPECT_FALSE(FromRoots({1, 2, 3}).QuadraticRoots(count, roots));
  // The stored degree is 2 but the leading coefficient is 0; the formula would divide by it, so
  // the call is refused.
  EXPECT_FALSE(P::FromCoefficients({1, 2, 0}).QuadraticRoots(count, roots));  // no x^2 term
}

TEST(Polynomial, CubicRoots) {
  float roots[3];
  int count = 0;
  ASSERT_TRUE(P::FromCoefficients({0, -1, 0, 1}).CubicRoots(count, roots));  // x^3 - x
  ExpectRoots(Sorted(roots, count), {-1, 0, 1}, 1e-6);
  // The quadratic factor has discriminant 1 - 8 = -7, so -1 is the only real root.
  ASSERT_TRUE(P::FromCoefficients({2, 1, 0, 1}).CubicRoots(count, roots));  // (x + 1)(x^2 - x + 2)
  ExpectRoots(Sorted(roots, count), {-1}, 1e-5);
  ASSERT_TRUE(FromRoots({1, 1, -2}).CubicRoots(count, roots));  // D = 0
  ExpectRoots(Sorted(roots, count), {-2, 1, 1}, 1e-5);
  // A leading coefficient of -2 checks that the cubic is normalised before it is solved.
  ASSERT_TRUE(FromRoots({0.5f, 2, 7}, -2).CubicRoots(count, roots));
  ExpectRoots(Sorted(roots, count), {0.5f, 2, 7}, 1e-4);
  EXPECT_FALSE(FromRoots({1, 2}).CubicRoots(count, roots));
}

TEST(Polynomial, QuarticRoots) {
  float roots[4];
  int count = 0;
  ASSERT_TRUE(FromRoots({1, 2, 3, 4}).QuarticRoots(count, roots));
  ExpectRoots(Sorted(roots, count), {1, 2, 3, 4}, 1e-3);
  // Two real roots and the pair +-i: only the real ones are counted. With two complex pairs, as in
  // the next product, the call still succeeds with count 0.
  ASSERT_TRUE((FromRoots({1, -2}) * P::FromCoefficients({1, 0, 1})).QuarticRoots(count, roots));
  ExpectRoots(Sorted(roots, count), {-2, 1}, 1e-4);
  ASSERT_TRUE((P::FromCoefficients({1, 0, 1}) * P::FromCoefficients({4, 0, 1})).QuarticRoots(count, roots));
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(FromRoots({-1.5f, 0.5f, 1, 3}, 2).QuarticRoots(count, roots));
  ExpectRoots(Sorted(roots, count), {-1.5f, 0.5f, 1, 3}, 1e-3);
  EXPECT_FALSE(FromRoots({1, 2, 3}).QuarticRoots(count, roots));
}

TEST(Polynomial, RealPartsTests) {
  struct Case {
    P p;
    // Two flags, because one is not the opposite of the other: mixed signs, real parts of 0 and a
    // constant without roots make both false. The cubic 10 + x + x^2 + x^3 has only positive
    // coefficients and is still not negative, as 1 * 1 < 1 * 10 fails the Routh-Hurwitz condition,
    // so checking signs is not enough.
    bool negative, positive;
  } cases[] = {
      {FromRoots({-1, -2, -3}), true, false},
      {FromRoots({1, 2, 3}), false, true},
      {FromRoots({-1, 2}), false, false},
      {FromRoots({-1, -1, -1}, -3), true, false},
      {P::FromCoefficients({2, 2, 1}), true, false},       // roots -1 +- i
      {P::FromCoefficients({2, -2, 1}), false, true},      // roots 1 +- i
      {P::FromCoefficients({10, 1, 1, 1}), false, false},  // x^3 + x^2 + x + 10: a complex pair on the right
      {P::FromCoefficients({1, 0, 1}), false, false},      // +-i: real parts 0
      {FromRoots({-0.5f}), true, false},
      {P::FromCoefficients({4}), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.p.HasOnlyNegativeRealParts(), c.negative) << c.p.GetDegree() << " " << c.p[0];
    EXPECT_EQ(c.p.HasOnlyPositiveRealParts(), c.positive) << c.p.GetDegree() << " " << c.p[0];
  }
}

TEST(DepressedCubicRoot, SolvesTheEquation) {
  EXPECT_NEAR(DepressedCubicRoot(1, 3, 4), 1, 1e-6);  // x^3 + 3x = 4
  test::CRandom random(2);
  for (int i = 0; i < 100; ++i) {
    float a = random.Uniform(0.1f, 3), b = random.Uniform(0.1f, 3);
    // Both change sign together. With a and b of the same sign, a x^3 + b x is monotonic, so the
    // equation has exactly one real root for any c.
    if (i % 2) a = -a, b = -b;
    const float c = random.Uniform(-10, 10);
    const double x = DepressedCubicRoot(a, b, c);
    // Checks the equation itself, not a known root; the tolerance grows with c, as the rounding
    // error does.
    EXPECT_NEAR(a * x * x * x + b * x, c, 1e-4 * (1 + std::fabs(c))) << a << " " << b << " " << c;
  }
}

}  // namespace
