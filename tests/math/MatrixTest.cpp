// The engine's Matrix operations: the script product's order against the engine's MultiplyTransforms,
// the two Mult forms with self as an operand, the decomposition round trip, the inverse and the
// adjugate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "math/Matrix.h"
#include "math/Vector.h"

namespace {
namespace matrix_ops {

constexpr double kRadians = 3.14159265358979323846 / 180;

// The rotations follow the row layout: a quarter turn about x leaves (0, 0, 1) in row 1, so M * v
// carries +y to +z. RotationY has its sines with the opposite signs because it carries +z to +x.
Matrix RotationX(double degrees) {
  const float c = static_cast<float>(std::cos(degrees * kRadians)),
              s = static_cast<float>(std::sin(degrees * kRadians));
  return Matrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}
Matrix RotationY(double degrees) {
  const float c = static_cast<float>(std::cos(degrees * kRadians)),
              s = static_cast<float>(std::sin(degrees * kRadians));
  return Matrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}
Matrix RotationZ(double degrees) {
  const float c = static_cast<float>(std::cos(degrees * kRadians)),
              s = static_cast<float>(std::sin(degrees * kRadians));
  return Matrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

double MaxDifference(const Matrix& a, const Matrix& b) {
  double d = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) d = std::max(d, std::fabs(static_cast<double>(a.m[i][j]) - b.m[i][j]));
  }
  return d;
}

// Compares representations, not values: 0 and -0 differ here. It suits checks that two calls ran
// the same arithmetic, where a tolerance would hide a partly overwritten operand.
bool SameBits(const Matrix& a, const Matrix& b) {
  return std::memcmp(&a, &b, sizeof(Matrix)) == 0;
}

// The distance of two floats in units in the last place.
int64_t Ulps(float a, float b) {
  // Maps the bit pattern to an integer that grows with the float. Negative floats have bit
  // patterns that grow with their magnitude, so they are mirrored: -0 becomes 0, the same as +0,
  // and the next float below it becomes -1. The 64-bit result keeps the later subtraction from
  // overflowing.
  const auto ordered = [](float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
  };
  return std::llabs(ordered(a) - ordered(b));
}

// The determinant as the signed sum over the 24 permutations, written independently of the library.
double Leibniz(const Matrix& m) {
  // The ascending start matters: next_permutation returns false once it wraps round to sorted
  // order, so only from here does the loop visit all 24.
  int p[4] = {0, 1, 2, 3};
  double det = 0;
  do {
    int inversions = 0;
    for (int i = 0; i < 4; ++i) {
      // Each pair out of order flips the sign. For p = (3, 0, 1, 2) there are three such pairs, so
      // the term is negative.
      for (int j = i + 1; j < 4; ++j) inversions += p[i] > p[j];
    }
    double term = inversions % 2 ? -1 : 1;
    for (int i = 0; i < 4; ++i) term *= m.m[i][p[i]];
    det += term;
  } while (std::next_permutation(p, p + 4));
  return det;
}

// Neither matrix is affine: their fourth columns are (0.5, 0, 1, 1) and (0, 0, 0.5, 2). The tests
// on them therefore reach terms that a 3 x 3 shortcut would miss. Both are invertible, with
// determinants -59.375 and -81.5.
const Matrix kA(2, 1, 0, 0.5f, -1, 3, 2, 0, 0.25f, 0, 1, 1, 4, -2, 7, 1);
const Matrix kB(1, 2, 3, 0, 0, 1, -4, 0, 5, 6, 0, 0.5f, -3, 1, 2, 2);

TEST(Matrix, TheScriptProductAppliesItsRightHandFactorFirst) {
  const Vector v(1, -2, 3, 1);
  const Vector once = (kA * kB) * v;
  const Vector twice = kA * (kB * v);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(once[i], twice[i], 1e-4) << i;
  // The engine's row product names its operands the other way round.
  EXPECT_LT(MaxDifference(kA * kB, MultiplyTransforms(kB, kA)), 1e-5);
  // A vector times the matrix takes the rows: the transpose applied.
  const Vector rows = v * kA;
  // For row 0 this is (2, 1, 0, 0.5) . (1, -2, 3, 1) = 0.5.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(rows[i], kA.Row(i).dot4(v), 1e-6) << i;
}

TEST(Matrix, MultFormsTheProductApartFromItsOperands) {
  const Matrix want = kA * kB;
  // The destination is the left operand, then the right, then both. A product that stored elements
  // in place would read its own results for the later ones and miss `want`.
  Matrix m = kA;
  m.Mult(m, kB);
  EXPECT_TRUE(SameBits(m, want));
  m = kB;
  m.Mult(kA, m);
  EXPECT_TRUE(SameBits(m, want));
  m = kA;
  m.Mult(m, m);
  EXPECT_TRUE(SameBits(m, kA * kA));
}

TEST(Matrix, MultSseKeepsWithinTwoUlpsAndMayWriteAnOperand) {
  // Positive elements: no cancellation, so the single-precision steps stay within a few rounding errors.
  const Matrix a(1.1f, 0.7f, 1.9f, 0.3f, 0.55f, 1.25f, 0.8f, 1.6f, 1.7f, 0.9f, 0.65f, 1.05f, 0.35f, 1.45f,
                 1.15f, 0.95f);
  const Matrix b(0.6f, 1.3f, 0.45f, 1.8f, 1.35f, 0.5f, 1.65f, 0.75f, 0.85f, 1.55f, 0.4f, 1.2f, 1.95f, 0.25f,
                 1.4f, 0.15f);
  // The pair {a, a} adds the case where both operands are one value.
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}, std::pair{a, a}}) {
    Matrix exact, sse;
    exact.Mult(x, y);
    sse.Mult_SSE(x, y);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) EXPECT_LE(Ulps(sse.m[i][j], exact.m[i][j]), 2) << i << " " << j;
    }
    // Compared with `sse` and not with `exact`: the two forms may differ by two units, but one
    // form must give identical bits whether or not it writes over an operand.
    Matrix first = x;
    first.Mult_SSE(first, y);
    EXPECT_TRUE(SameBits(first, sse));
    Matrix second = y;
    second.Mult_SSE(x, second);
    EXPECT_TRUE(SameBits(second, sse));
  }
}

TEST(Matrix, DecompositionRebuildsTheMatrix) {
  // The angles 90 and 270 about y line up the x and z axes, so only a combination of the other two
  // angles is determined. The 95 lies outside the range returned for y; (10, 95, 20) is the same
  // rotation as (190, 85, 200). That is why the rebuilt matrices are compared and not the angles.
  const struct {
    Vector angles, scale, translation;
  } cases[] = {
      {{10, 95, 20}, {1, 1, 1}, {0, 0, 0}},     {{50, 40, 30}, {2, 3, 4}, {1, 2, 3}},
      {{0, 90, 0}, {1, 1, 1}, {5, 0, 0}},       {{30, 270, 0}, {1, 2, 1}, {0, 0, 0}},
      {{200, 10, 330}, {1, 1, -2}, {-4, 5, 6}}, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Matrix scale(c.scale.x, 0, 0, 0, 0, c.scale.y, 0, 0, 0, 0, c.scale.z, 0, 0, 0, 0, 1);
    Matrix built = RotationZ(c.angles.z) * RotationY(c.angles.y) * RotationX(c.angles.x) * scale;
    // Set after the product, so the translation is neither rotated nor scaled.
    built.SetRow(3, Vector(c.translation.x, c.translation.y, c.translation.z, 1));
    // The 9 marks s.w, which the decomposition must leave alone, while it must set r.w to 1.
    Vector t, r, s(0, 0, 0, 9);
    built.DecomposeLocationMatrix(t, r, s);
    EXPECT_EQ(s.w, 9);
    EXPECT_EQ(r.w, 1);
    for (float angle : {r.x, r.y, r.z}) {
      EXPECT_GE(angle, 0);
      EXPECT_LT(angle, 360);
    }
    // The y angle stays where its cosine is not negative; the extra 0.001 allows for rounding at
    // 90.
    EXPECT_TRUE((r.y >= 0 && r.y <= 90.001f) || r.y >= 270) << r.y;
    const Matrix again_scale(s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, 0, 0, 0, 1);
    Matrix again = RotationZ(r.z) * RotationY(r.y) * RotationX(r.x) * again_scale;
    // All of t goes into the row, so t.w has to come back as 1 for the fourth column to match.
    again.SetRow(3, t);
    EXPECT_LT(MaxDifference(again, built), 1e-4)
        << c.angles.x << " " << c.angles.y << " " << c.angles.z << " -> " << r.x << " " << r.y << " " << r.z;
  }
}

TEST(Matrix, InverseIsTheScaledAdjugate) {
  const Matrix rotation = RotationZ(20) * RotationY(95) * RotationX(10);
  const Matrix inverse = rotation.InverseMatrix();
  // For a pure rotation the inverse is the transpose, which gives expected values without a second
  // inversion.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(inverse.m[i][j], rotation.m[j][i], 1e-6) << i << " " << j;
  }
  EXPECT_LT(MaxDifference(kA * kA.InverseMatrix(), Matrix::Identity()), 1e-5);
  // The product is Det() times the identity, with elements near 59 in size, hence the wider
  // tolerance.
  EXPECT_LT(MaxDifference(kA * kA.Adjoint(), Matrix::Identity() * static_cast<float>(kA.Det())), 1e-3);
  // Singular: the adjugate, unscaled.
  const Matrix singular(1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 1, 0, 0, 0, 0, 1);
  EXPECT_EQ(singular.Det(), 0);
  EXPECT_TRUE(SameBits(singular.InverseMatrix(), singular.Adjoint()));
  // Row 1 is twice row 0 but the rank is still 3, so some cofactor is non-zero and the comparison
  // above is not one of two zero matrices.
  EXPECT_GT(singular.Adjoint().AbsMax(), 0);
}

TEST(Matrix, DeterminantExpandsAlongTheFourthColumn) {
  // Affine: the upper-left 3 x 3; otherwise every non-zero element of column 3 takes part.
  EXPECT_NEAR(kB.Det(), Leibniz(kB), 1e-9);
  EXPECT_NEAR(kA.Det(), Leibniz(kA), 1e-9);
  EXPECT_NEAR(Matrix(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1).Det(), 24, 1e-12);
  // A cyclic shift of the columns, three inversions, hence -1. Its upper-left 3 x 3 has a zero
  // row, so taking the affine path here would give 0.
  EXPECT_NEAR(Matrix(0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0).Det(), -1, 1e-12);
  EXPECT_NEAR(kA.Det() * kA.InverseMatrix().Det(), 1, 1e-5);
}

}  // namespace matrix_ops
}  // namespace
