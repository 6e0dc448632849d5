// Linear solvers against residuals computed here, and their singular cases.

#include "math/LinearSolvers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/math/MathTestSupport.h"

namespace {

using Dense = std::vector<std::vector<double>>;

// Entries are drawn row by row from the caller's seeded generator, so an added or moved draw
// changes all later systems of that test. Without a boost nothing forces the matrix to be regular;
// the residual limits rely on the fixed seeds.
Dense RandomDense(test::CRandom& random, int n, double diagonalBoost = 0) {
  Dense a(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = random.Uniform(-2, 2) + (i == j ? diagonalBoost : 0);
  return a;
}

// The size comes from m, so a needs at least that many rows and columns. Every entry of m is
// overwritten, which lets a matrix be loaded again after a solve.
void Load(const Dense& a, CSquareMatrix& m) {
  for (int i = 0; i < m.GetSize(); ++i)
    for (int j = 0; j < m.GetSize(); ++j) m.Rows()[i][j] = static_cast<float>(a[i][j]);
}

// max |A x - b| in double.
double Residual(const Dense& a, const float* x, const std::vector<double>& b) {
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Starting at -b[i] leaves row i of A x - b in the sum. Adding up in double keeps the rounding
    // of the check well below the float error being measured.
    double sum = -b[i];
    for (size_t j = 0; j < a.size(); ++j) sum += a[i][j] * x[j];
    worst = std::max(worst, std::fabs(sum));
  }
  return worst;
}

// max |A X - I| for X given as row pointers.
double InverseResidual(const Dense& a, float** x) {
  double worst = 0;
  const size_t n = a.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      double sum = i == j ? -1.0 : 0.0;
      for (size_t k = 0; k < n; ++k) sum += a[i][k] * x[k][j];
      worst = std::max(worst, std::fabs(sum));
    }
  return worst;
}

TEST(SolveLinear2, DeterminantThreshold) {
  const float rhs[2] = {1, 2};
  float x[2] = {7, 7};
  const float nearlySingular[4] = {1e-7f, 0, 0, 1};  // det 1e-7
  // The limit on the determinant lies between this 1e-7 and the 1e-5 below, although neither
  // matrix is exactly singular.
  EXPECT_FALSE(SolveLinear2(nearlySingular, rhs, x));
  const float justRegular[4] = {1e-5f, 0, 0, 1};  // det 1e-5
  ASSERT_TRUE(SolveLinear2(justRegular, rhs, x));
  // 1 / 1e-5 = 1e5, so a tolerance of 1 is a relative error of 1e-5.
  EXPECT_NEAR(x[0], 1e5, 1);
  EXPECT_FLOAT_EQ(x[1], 2);

  const float m[4] = {3, -1, 2, 5};
  ASSERT_TRUE(SolveLinear2(m, rhs, x));
  EXPECT_NEAR(3 * x[0] - x[1], 1, 1e-6);
  EXPECT_NEAR(2 * x[0] + 5 * x[1], 2, 1e-6);
}

TEST(SolveLinear3, RandomSystemsAndSingular) {
  test::CRandom random(21);
  for (int trial = 0; trial < 50; ++trial) {
    const Dense a = RandomDense(random, 3, 3);
    float flat[9];
    // Row-major order: index 5 takes row 5 / 3 = 1 and column 5 % 3 = 2.
    for (int i = 0; i < 9; ++i) flat[i] = static_cast<float>(a[i / 3][i % 3]);
    const std::vector<double> b = {random.Uniform(-5, 5), random.Uniform(-5, 5), random.Uniform(-5, 5)};
    const float rhs[3] = {float(b[0]), float(b[1]), float(b[2])};
    float x[3];
    ASSERT_TRUE(SolveLinear3(flat, rhs, x));
    EXPECT_LT(Residual(a, x, b), 1e-5) << trial;
  }
  // Row 1 is twice row 0, so the determinant is 0.
  const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  const float rhs[3] = {1, 1, 1};
  float x[3];
  EXPECT_FALSE(SolveLinear3(singular, rhs, x));
}

TEST(SolveLinearN, RandomSystemsGiveSolutionAndInverse) {
  test::CRandom random(4);
  for (int n : {1, 2, 5, 12}) {
    const Dense a = RandomDense(random, n);
    std::vector<double> b(n);
    std::vector<float> x(n);
    // x carries the right side in and the solution out, so b keeps the values for the residual.
    // The draw is already a float, and the cast back loses nothing.
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(b[i] = random.Uniform(-3, 3));
    CSquareMatrix m(n);
    Load(a, m);
    // The solve replaces the matrix in m by its inverse. Both residuals therefore multiply by a,
    // the untouched original.
    ASSERT_TRUE(SolveLinearN(n, m.Rows(), x.data())) << n;
    EXPECT_LT(Residual(a, x.data(), b), 1e-4) << n;
    EXPECT_LT(InverseResidual(a, m.Rows()), 1e-4) << n;
  }
}

TEST(SolveLinearN, ZeroFirstColumnStillSolvesInOrder) {
  // Regular, but column 0 is 0 in rows 0 and 1 and the largest entries force exchanges.
  const Dense a = {{0, 2, 1}, {0, 1, 5}, {3, 1, 0}};
  const std::vector<double> b = {3, 6, 4};  // solution (1, 1, 1)
  CSquareMatrix m(3);
  Load(a, m);
  float x[3] = {3, 6, 4};
  // Only row 2 has a nonzero entry in column 0. Taking the diagonal as it stands would divide by
  // a[0][0] = 0 in the first step.
  ASSERT_TRUE(SolveLinearN(3, m.Rows(), x));
  EXPECT_NEAR(x[0], 1, 1e-6);
  EXPECT_NEAR(x[1], 1, 1e-6);
  EXPECT_NEAR(x[2], 1, 1e-6);
  EXPECT_LT(InverseResidual(a, m.Rows()), 1e-6);
}

TEST(SolveLinearN, SingularMatrices) {
  CSquareMatrix zero(4);
  float x[4] = {1, 2, 3, 4};
  EXPECT_FALSE(SolveLinearN(4, zero.Rows(), x));
  // The right side is untouched when the very first step fails.
  EXPECT_EQ(x[0], 1);
  EXPECT_EQ(x[3], 4);

  CSquareMatrix dependent(3);
  Load({{1, 2, 3}, {2, 4, 6}, {1, 0, 1}}, dependent);
  // Row 1 is twice row 0, which shows only after an elimination step, unlike the zero matrix that
  // offers no pivot at all.
  EXPECT_FALSE(InvertMatrixN(3, dependent.Rows()));
}

TEST(InvertMatrixN, PermutationNeedsColumnUnscrambling) {
  const Dense a = {{0, 0, 4, 0}, {1, 0, 0, 0}, {0, 0, 0, 2}, {0, 8, 0, 0}};
  CSquareMatrix m(4);
  Load(a, m);
  ASSERT_TRUE(InvertMatrixN(4, m.Rows()));
  // Each row and column has a single nonzero entry, so the inverse holds reciprocals at mirrored
  // places: 4 at [0][2] becomes 0.25 at [2][0]. All of them are powers of two and exact in float,
  // which allows this tight limit. Columns left in exchanged order would give errors of the size
  // of the entries.
  EXPECT_LT(InverseResidual(a, m.Rows()), 1e-7);
}

TEST(SolveTridiagonal, RandomSystems) {
  test::CRandom random(9);
  for (int n : {1, 2, 3, 17}) {
    std::vector<float> sub(n), diag(n), super(n), rhs(n), x(n);
    Dense a(n, std::vector<double>(n, 0.0));
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) {
      // The diagonal is at least 3 and the two neighbours add up to at most 2 in magnitude. This
      // dominance keeps the pivots away from zero without row exchanges.
      diag[i] = random.Uniform(3, 5);
      a[i][i] = diag[i];
      if (i + 1 < n) {
        sub[i] = random.Uniform(-1, 1);
        super[i] = random.Uniform(-1, 1);
        // sub[i] belongs to row i + 1, not row i: sub[0] is the entry left of the diagonal in row
        // 1. Both off-diagonals use n - 1 entries, and the last element of each vector stays 0.
        a[i + 1][i] = sub[i];
        a[i][i + 1] = super[i];
      }
      rhs[i] = static_cast<float>(b[i] = random.Uniform(-2, 2));
    }
    ASSERT_TRUE(SolveTridiagonal(n, sub.data(), diag.data(), super.data(), rhs.data(), x.data())) << n;
    EXPECT_LT(Residual(a, x.data(), b), 1e-5) << n;
  }
}

TEST(SolveTridiagonal, OneUnknownAndZeroPivots) {
  const float diag1[1] = {4}, rhs1[1] = {2};
  float x1[1];
  // One unknown has no neighbours, so null is accepted for both off-diagonals.
  ASSERT_TRUE(SolveTridiagonal(1, nullptr, diag1, nullptr, rhs1, x1));
  EXPECT_FLOAT_EQ(x1[0], 0.5f);

  const float sub[1] = {1}, super[1] = {1}, rhs[2] = {1, 1};
  float x[2];
  // {{0, 1}, {1, 1}} has determinant -1 and is regular, yet it is refused because its first pivot
  // is 0. False here means a zero pivot, not necessarily a singular matrix.
  const float zeroFirst[2] = {0, 1};
  EXPECT_FALSE(SolveTridiagonal(2, sub, zeroFirst, super, rhs, x));
  const float zeroLater[2] = {1, 1};  // 1 - 1 * 1 = 0 on the second pivot
  EXPECT_FALSE(SolveTridiagonal(2, sub, zeroLater, super, rhs, x));
}

TEST(SolveConstantTridiagonal, MatchesTheGeneralForm) {
  const int n = 9;
  std::vector<float> rhs(n), x(n);
  Dense a(n, std::vector<double>(n, 0.0));
  std::vector<double> b(n);
  for (int i = 0; i < n; ++i) {
    a[i][i] = 4;
    if (i > 0) a[i][i - 1] = 1;
    if (i + 1 < n) a[i][i + 1] = -2;
    rhs[i] = static_cast<float>(b[i] = i - 3.5);
  }
  // The constants are passed in the order below, on and above the diagonal, matching the 1, 4 and
  // -2 stored in a.
  ASSERT_TRUE(SolveConstantTridiagonal(n, 1, 4, -2, rhs.data(), x.data()));
  EXPECT_LT(Residual(a, x.data(), b), 1e-5);
  EXPECT_FALSE(SolveConstantTridiagonal(n, 1, 0, 1, rhs.data(), x.data()));
}

TEST(SolveSymmetricN, PositiveDefiniteSystemsAndTheInverse) {
  test::CRandom random(13);
  for (int n : {1, 3, 10}) {
    // B B^T + n I is symmetric positive definite.
    const Dense g = RandomDense(random, n);
    Dense a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) a[i][j] += g[i][k] * g[j][k];
        // B B^T has no negative eigenvalue, so adding n to the diagonal keeps each one at n or
        // more and the pivots clear of zero.
        if (i == j) a[i][j] += n;
      }
    std::vector<double> b(n);
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(b[i] = random.Uniform(-3, 3));
    CSquareMatrix m(n);
    Load(a, m);
    // Only the lower triangle is read: spoil the upper one.
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) m.Rows()[i][j] = 1e6f;
    ASSERT_TRUE(SolveSymmetricN(n, m.Rows(), x.data())) << n;
    EXPECT_LT(Residual(a, x.data(), b), 1e-4) << n;

    // A fresh copy is needed because m had its upper triangle spoiled and then went through the
    // solve. The residual covers the whole product, so both triangles of the inverse must be
    // filled in.
    CSquareMatrix again(n), inverse(n);
    Load(a, again);
    ASSERT_TRUE(InvertSymmetricN(n, again.Rows(), inverse.Rows())) << n;
    EXPECT_LT(InverseResidual(a, inverse.Rows()), 1e-4) << n;
  }
}

TEST(SolveSymmetricN, IdentityAndSingular) {
  CSquareMatrix identity(4);
  for (int i = 0; i < 4; ++i) identity.Rows()[i][i] = 1;
  float x[4] = {1.5f, -2, 3, 0.25f};
  ASSERT_TRUE(SolveSymmetricN(4, identity.Rows(), x));
  EXPECT_EQ(x[0], 1.5f);
  EXPECT_EQ(x[1], -2);
  EXPECT_EQ(x[2], 3);
  EXPECT_EQ(x[3], 0.25f);

  CSquareMatrix singular(2), out(2);
  // The second pivot is 1 - 1 * 1 = 0.
  Load({{1, 1}, {1, 1}}, singular);  // D_1 = 0
  EXPECT_FALSE(SolveSymmetricN(2, singular.Rows(), x));
  // Loaded again so that the inversion starts from these values, whatever the failed solve left in
  // the matrix.
  Load({{1, 1}, {1, 1}}, singular);
  EXPECT_FALSE(InvertSymmetricN(2, singular.Rows(), out.Rows()));
  Load({{1e-7, 0}, {0, 1}}, singular);  // |D_0| <= 1e-6
  EXPECT_FALSE(SolveSymmetricN(2, singular.Rows(), x));
}

TEST(SquareMatrix, NewMatrixIsZeroAndSurvivesRowExchanges) {
  float** m = NewSquareMatrix(3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m[i][j], 0);
  m[0][1] = m[1][0] = m[2][2] = 1;
  ASSERT_TRUE(InvertMatrixN(3, m));  // exchanges row pointers
  // After the exchanges m[0] need not be the row that was allocated first, so freeing must not
  // depend on the order of the row pointers.
  DeleteSquareMatrix(3, m);
  float* v = NewZeroVector(5);
  EXPECT_EQ(v[4], 0);
  DeleteVector(v);
  EXPECT_EQ(NewSquareMatrix(0), nullptr);
}

}  // namespace
