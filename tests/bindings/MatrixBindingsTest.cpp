// Matrix as scripts see it: the product's order (the right-hand factor acts first), Mult and Mult_SSE
// with self as an operand, rows through [] and Set, the instance forms, the queries, the inverse and
// the decomposition.
#include <gtest/gtest.h>

#include <string>

#include "tests/bindings/MathShowFixture.h"

namespace {

// Script helpers: the elementary rotations (degrees) as the rotation loaders lay them out, a
// translation, and the largest element difference of two matrices.
constexpr const char* kMatrixHelpers =
    "local function X(a) a = math.rad(a) local c, s = math.cos(a), math.sin(a)\n"
    "  return Matrix:instance(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1) end\n"
    "local function Y(a) a = math.rad(a) local c, s = math.cos(a), math.sin(a)\n"
    "  return Matrix:instance(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1) end\n"
    "local function Z(a) a = math.rad(a) local c, s = math.cos(a), math.sin(a)\n"
    "  return Matrix:instance(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) end\n"
    "local function T(x, y, z) return Matrix:instance(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1) end\n"
    "local function diff(a, b) local d = 0\n"
    "  for i = 0, 3 do local r, s = a[i], b[i]\n"
    "    d = math.max(d, math.abs(r.x - s.x), math.abs(r.y - s.y), math.abs(r.z - s.z), math.abs(r.w - "
    "s.w))\n"
    "  end return d end\n"
    "local I = Matrix:instance(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)\n"
    "local A = Matrix:instance(2, 1, 0, 0.5, -1, 3, 2, 0, 0.25, 0, 1, 1, 4, -2, 7, 1)\n"
    "local B = Matrix:instance(1, 2, 3, 0, 0, 1, -4, 0, 5, 6, 0, 0.5, -3, 1, 2, 2)\n";

class MatrixBindings : public test::MathShowFixture {
 public:
  // Works like ExpectCases, but the chunk that runs is show, then the helpers, then the text of
  // the case, so a case can use all of them. The order matters, since a Lua local is visible only
  // to the code after it.
  void ExpectMatrixCases(std::initializer_list<CCase> cases) {
    for (const CCase& c : cases) {
      const std::string result = Eval(std::string(kMatrixHelpers) + c.chunk);
      // A search backwards from position 0 can match only at the very start, so this is a test for
      // the prefix. Its 7 characters are then skipped to get the part to look for in the message.
      if (std::string(c.expected).rfind("error: ", 0) == 0) {
        EXPECT_NE(result.find(c.expected + 7), std::string::npos) << c.chunk << "\n -> " << result;
      } else {
        // The failure text shows the case alone, without the helpers that ran before it.
        EXPECT_EQ(result, c.expected) << c.chunk;
      }
    }
  }
};

// A product with a vector adds up the rows weighted by its components: (1, 0, 0, 0) gives row 0,
// and Vector.ZERO, whose w is 1, gives row 3, the translation. So R * t moves the origin to (0, 1,
// 0) first and then turns it to (0, 0, 1), while t * R turns the origin onto itself and then moves
// it to (0, 1, 0). Rows 1 and 2 of R are set by hand because math.cos of 90 degrees is not exactly
// 0 and %g would show the remainder.
TEST_F(MatrixBindings, TheRightHandFactorActsFirst) {
  ExpectMatrixCases({
      {"local R, t = X(90), T(0, 1, 0) R[1] = Vector:instance(0, 0, 1, 0) R[2] = Vector:instance(0, -1, 0, 0)"
       " return show((R * t)[3]), show((R * t) * Vector.ZERO), show((t * R) * Vector.ZERO)",
       "(0 0 1 1) (0 0 1 1) (0 1 0 1)"},
      {"return show(A * Vector:instance(1, 0, 0, 0)), show(A * Vector.ZERO)", "(2 1 0 0.5) (4 -2 7 1)"},
      // (A B) v = A (B v).
      {"local v = Vector:instance(1, -2, 3, 1) local p, q = (A * B) * v, A * (B * v)"
       " return math.max(math.abs(p.x - q.x), math.abs(p.y - q.y), math.abs(p.z - q.z), math.abs(p.w - q.w)) "
       "< "
       "1e-4",
       "true"},
      {"return show(A + I), show((A - A):AbsMax()), show(I * 2)",
       "(3 1 0 0.5)(-1 4 2 0)(0.25 0 2 1)(4 -2 7 2) 0 (2 0 0 0)(0 2 0 0)(0 0 2 0)(0 0 0 2)"},
  });
}

// Mult must read its operands in full before it overwrites self. In m:Mult(m, B), row 2 of the
// product takes 5 times the old row 0 of m, (2, 1, 0, 0.5); had the new row 0, (0.75, 7, 7, 3.5),
// already been stored there, row 2 would come out wrong. The expected product is taken with the
// operator before the call, while m still has its old value. Mult has to agree exactly, Mult_SSE
// to within 1e-5.
TEST_F(MatrixBindings, MultWithSelfAsAnOperandGivesTheProduct) {
  ExpectMatrixCases({
      {"local m = Matrix:instance(A) local want = m * B m:Mult(m, B) return diff(m, want)", "0"},
      {"local m = Matrix:instance(B) local want = A * m m:Mult(A, m) return diff(m, want)", "0"},
      {"local m = Matrix:instance(A) local want = m * m m:Mult(m, m) return diff(m, want)", "0"},
      {"local m = Matrix:instance() m:Mult(A, B) return diff(m, A * B)", "0"},
      {"local m = Matrix:instance(A) local want = m * B m:Mult_SSE(m, B) return diff(m, want) < 1e-5",
       "true"},
      {"local m = Matrix:instance(B) local want = A * m m:Mult_SSE(A, m) return diff(m, want) < 1e-5",
       "true"},
      {"A:Mult(A)", "error: error in function 'Mult'."},
      {"A:Mult_SSE(A, nil)", "error: nil passed as reference"},
  });
}

// A row read with [] is const, so neither normalize nor an assignment to its x can reach the
// matrix; a row is changed by assigning a whole Vector or through Set. Set with a CVector3 fills w
// with 1 unless a third argument gives it, as the 0 does for row 0. Indices run from 0 to 3. The
// parentheses around pcall keep its first result alone, so the message does not show up in the
// text.
TEST_F(MatrixBindings, RowsAreConstCopiesAndIndicesStayInRange) {
  ExpectMatrixCases({
      {"local m = Matrix:instance(A) local r = m[1] return (pcall(function() r:normalize() end)), show(m[1])",
       "false (-1 3 2 0)"},
      {"local m = Matrix:instance(A) m[1] = Vector:instance(1, 2, 3, 4) return show(m[1])", "(1 2 3 4)"},
      {"local m = Matrix:instance(A) m:Set(2, Vector:instance(5, 6, 7, 8)) m:Set(3, CVector3:instance(1, 2, "
       "3))"
       " local a = show(m[2]) m:Set(0, CVector3:instance(1, 2, 3), 0) return a, show(m[3]), show(m[0])",
       "(5 6 7 8) (1 2 3 1) (1 2 3 0)"},
      {"local m = Matrix:instance(A) m[1].x = 5", "error: invalid type in variable assignment."},
      {"return A[4]", "error: error in function 'operator_get'."},
      {"return A[-1]", "error: error in function 'operator_get'."},
      {"A[4] = Vector:instance(1, 2, 3, 4)", "error: error in function 'operator_set'."},
      {"A[-1] = Vector:instance(1, 2, 3, 4)", "error: error in function 'operator_set'."},
      {"A[1] = nil", "error: nil passed as reference"},
      {"A:Set(4, Vector:instance(1, 2, 3, 4))", "error: error in function 'Set'."},
      {"A:Set(-1, CVector3:instance(1, 2, 3))", "error: error in function 'Set'."},
      {"A:Set(1, nil)", "error: nil passed as reference"},
  });
}

// Without arguments the matrix is all zeros, not the identity. Of sixteen numbers the thirteenth
// to fifteenth start row 3, so 5, 6, 7 is the translation. The form with a table also writes back
// to it: afterwards t[1] holds 0.1 rounded to single precision, which is no longer equal to the
// 0.1 of Lua but within 1e-8 of it. Fifteen entries are refused.
TEST_F(MatrixBindings, InstanceFormsReadRowByRow) {
  ExpectMatrixCases({
      {"return show(Matrix:instance())", "(0 0 0 0)(0 0 0 0)(0 0 0 0)(0 0 0 0)"},
      {"return show(Matrix:instance(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1) * Vector.ZERO)",
       "(5 6 7 1)"},
      {"return show(Matrix:instance(Vector:instance(1, 2, 3, 4), Vector.ZERO, Vector.ZERO4, "
       "Vector:instance(5, 6)))",
       "(1 2 3 4)(0 0 0 1)(0 0 0 0)(5 6 0 1)"},
      {"local t = {} for i = 1, 16 do t[i] = i / 10 end local m = Matrix:instance(t)"
       " return show(m[3]), t[1] ~= 0.1 and math.abs(t[1] - 0.1) < 1e-8, t[16] == m[3].w",
       "(1.3 1.4 1.5 1.6) true true"},
      {"local t = {} for i = 1, 15 do t[i] = i end return Matrix:instance(t)",
       "error: error in function 'instance'."},
      {"return diff(Matrix:instance(A), A)", "0"},
      {"return Matrix:instance(1, 2, 3)", "error: error in function 'instance'."},
  });
}

// Max and Min start from 0, so a matrix with only negative entries in these columns has a Max of 0
// and one with only positive entries a Min of 0. IsIdentity and Det do take the fourth column in:
// 1e-6 in the w of row 0 is enough to fail the identity, though 5e-7 on the diagonal passes, and a
// last element of 5 turns 24 into 120. Normalize divides w by the length of x, y and z too: (0, 3,
// 4, 2) becomes (0, 0.6, 0.8, 0.4). A row without length becomes (1, 0, 0) and keeps its w, and
// row 3 is not touched.
TEST_F(MatrixBindings, QueriesCoverTheFirstThreeColumns) {
  ExpectMatrixCases({
      {"local m = Matrix:instance(-1, -2, -3, 9, -1, -1, -1, 9, -1, -1, -1, 9, -5, -5, -5, 9)"
       " return m:Max(), m:Min(), m:AbsMax()",
       "0 -5 5"},
      {"local m = Matrix:instance(1, 2, 3, -9, 1, 1, 1, -9, 1, 1, 1, -9, 1, 1, 1, -9) return m:Max(), "
       "m:Min()",
       "3 0"},
      {"return Matrix:instance():AbsMax()", "0"},
      {"local m = Matrix:instance(I) m[3] = Vector:instance(0, 0, 0, 1 + 5e-7) local a = show(m:IsIdentity())"
       " m[3] = Vector:instance(0, 0, 0, 1 + 1e-6) local b = show(m:IsIdentity())"
       " m[3] = Vector:instance(0, 0, 0, 1) m[0] = Vector:instance(1, 0, 0, 1e-6) return "
       "show(I:IsIdentity()), a, b, "
       "show(m:IsIdentity())",
       "1 1 nil nil"},
      {"return Matrix:instance(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1):Det(),"
       " Matrix:instance(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5):Det(),"
       " Matrix:instance(0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1):Det()",
       "24 120 -1"},
      {"local m = Matrix:instance(0, 3, 4, 2, 0, 0, 0, 7, 0, 0, 2, 1, 5, 6, 7, 1) m:Normalize() return "
       "show(m)",
       "(0 0.6 0.8 0.4)(1 0 0 7)(0 0 1 0.5)(5 6 7 1)"},
  });
}

// MultFrom3To3 treats the vector as a point and adds row 3: (0, 1, 0) + (10, 20, 30) = (10, 21,
// 30). Mult3 leaves the translation out. TransMult3 multiplies by the transpose, which for this
// rotation undoes Mult3 and brings (0, 1, 0) back to (1, 0, 0).
TEST_F(MatrixBindings, TransformsOfThreeComponentVectors) {
  ExpectMatrixCases({
      {"local m = Matrix:instance(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1) local v = "
       "CVector3:instance(1, 0, 0)"
       " return show(m:MultFrom3To3(v) + CVector3.ZERO), show(m:Mult3(v) + CVector3.ZERO),"
       " show(m:TransMult3(CVector3:instance(0, 1, 0)) + CVector3.ZERO)",
       "(10 21 30) (0 1 0) (1 0 0)"},
  });
}

// For a pure rotation the inverse must equal the transpose, built here from the rows.
// LinearEquation2 finds the weights of rows 0 and 1 that add up to the x and y of its argument: 1
// * (0, 2) + 2 * (3, 1) = (6, 4), hence (1 2 0 0). The 9s in z and w play no part. That matrix
// starts with a 0, so a solution that divides by the first element without swapping would fail.
TEST_F(MatrixBindings, InverseAndAdjugate) {
  ExpectMatrixCases({
      {"return diff(A * A:InverseMatrix(), I) < 1e-5, diff(A:InverseMatrix() * A, I) < 1e-5", "true true"},
      {"local R = Z(20) * Y(95) * X(10) local t = R:InverseMatrix() local rt = Matrix:instance(R[0].x, "
       "R[1].x,"
       " R[2].x, 0, R[0].y, R[1].y, R[2].y, 0, R[0].z, R[1].z, R[2].z, 0, 0, 0, 0, 1) return diff(t, rt) < "
       "1e-6",
       "true"},
      {"return diff(A * A:Adjoint(), I * A:Det()) < 1e-3", "true"},
      // A singular matrix: two proportional rows. The inverse is its adjugate, unscaled.
      {"local m = Matrix:instance(1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 1, 0, 0, 0, 0, 1)"
       " return m:Det(), diff(m:InverseMatrix(), m:Adjoint()), m:Adjoint():AbsMax() > 0",
       "0 0 true"},
      {"local m = Matrix:instance(0, 2, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)"
       " return show(m:LinearEquation2(Vector:instance(6, 4, 9, 9)))",
       "(1 2 0 0)"},
      {"local m = Matrix:instance(1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)"
       " return show(m:LinearEquation2(Vector:instance(4, 6)))",
       "(1 1 0 0)"},
      {"local m = Matrix:instance(2, 0, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)"
       " return show(m:LinearEquation2(Vector:instance(5, 4)))",
       "(1 1 0 0)"},
  });
}

// The three vectors are outputs, overwritten in place: t and r get a w of 1, while s keeps the w
// it came with, such as 7. Angles are in degrees and may come back as another triple for the same
// orientation: X 10, Y 95, Z 20 reads as 10 + 180, 180 - 95 and 20 + 180. A mirrored matrix shows
// as a negative z scale. The case with all parts multiplies translation, Z, Y, X and scale in that
// order, the order the decomposition undoes.
TEST_F(MatrixBindings, DecomposeLocationMatrixInvertsTheRotations) {
  ExpectMatrixCases({
      {"local t, r, s = Vector:instance(), Vector:instance(), Vector:instance()"
       " local m = Z(20) * Y(95) * X(10) m:DecomposeLocationMatrix(t, r, s)"
       " return math.abs(r.x - 190) < 1e-3 and math.abs(r.y - 85) < 1e-3 and math.abs(r.z - 200) < 1e-3, r.w",
       "true 1"},
      {"local t, r, s = Vector:instance(9, 9, 9, 9), Vector:instance(9, 9, 9, 9), Vector:instance(9, 9, 9, 7)"
       " I:DecomposeLocationMatrix(t, r, s) return show(t), show(r), show(s)",
       "(0 0 0 1) (0 0 0 1) (1 1 1 7)"},
      {"local m = Matrix:instance(I) m[2] = Vector:instance(0, 0, -1, 0) local t, r, s = Vector:instance(),"
       " Vector:instance(), Vector:instance() m:DecomposeLocationMatrix(t, r, s) return s.z",
       "-1"},
      {"local m = T(1, 2, 3) * Z(30) * Y(40) * X(50) * Matrix:instance(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, "
       "0, 0, 0, "
       "1)"
       " local t, r, s = Vector:instance(), Vector:instance(), Vector:instance(0, 0, 0, 0)"
       " m:DecomposeLocationMatrix(t, r, s) return show(t), show(s),"
       " math.abs(r.x - 50) < 1e-3 and math.abs(r.y - 40) < 1e-3 and math.abs(r.z - 30) < 1e-3",
       "(1 2 3 1) (2 3 4 0) true"},
      {"I:DecomposeLocationMatrix(Vector:instance(), nil, Vector:instance())",
       "error: nil passed as reference"},
  });
}

// Rows read with [] are const copies owned by scripts, as products are: both go with their last
// reference.
TEST_F(MatrixBindings, CollectedRowsAndProductsGoWithTheirLastReference) {
  // kept is global so that it outlives the chunk, and the collection makes the reading that
  // follows a clean baseline.
  Run("kept = Matrix:instance(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)\n"
      "gLua:CallGC()\n");
  const int before = lua_gc(L(), LUA_GCCOUNT, 0);
  // Each step leaves three values behind: a row, a product and a row of that product. Row 0 comes
  // up when i is a multiple of 4, so its x adds 250 over the loop, and the product adds 1 in each
  // step: 250 + 1000 = 1250.
  Run("local sum = 0\n"
      "for i = 1, 1000 do sum = sum + kept[i % 4].x + (kept * kept)[0].x end\n"
      "total = sum\n");
  // The values go in the first collection; their caches are made small again in the second and the
  // old caches freed in the third.
  Run("gLua:CallGC() gLua:CallGC() gLua:CallGC()");
  EXPECT_EQ(Global("total"), "1250");
  // The count is in kilobytes. The 3000 values would exceed 8 KB even at 4 bytes each, so a leak
  // of them cannot pass.
  EXPECT_LT(lua_gc(L(), LUA_GCCOUNT, 0) - before, 8);
  EXPECT_EQ(Eval("return kept:IsIdentity()"), "1");
}

}  // namespace
