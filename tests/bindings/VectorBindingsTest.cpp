// Vector as scripts see it: the instance and Set chains, the constants and their refusals, element
// access, the arithmetic with the Matrix product, the measures, the comparisons, the plane
// intersection and print's table.
#include <gtest/gtest.h>

#include "tests/bindings/MathShowFixture.h"

namespace {

using VectorBindings = test::MathShowFixture;

TEST_F(VectorBindings, InstanceAndSetFormsBuildTheirComponents) {
  // Two Vectors build the difference from the first to the second: 4 - 1, 5 - 1 and 6 - 1 give (3
  // 4 5), and w is 1 instead of 9 - 5 = 4. The Set chain follows the same defaults, and its v
  // starts with nines so that a component left unwritten would show up in the result.
  ExpectCases({
      {"return show(Vector:instance())", "(0 0 0 0)"},
      {"return show(Vector:instance(Vector:instance(1, 1, 1, 5), Vector:instance(4, 5, 6, 9)))", "(3 4 5 1)"},
      {"return show(Vector:instance(1, 2)), show(Vector:instance(1, 2, 3)), show(Vector:instance(1, 2, 3, "
       "4))",
       "(1 2 0 1) (1 2 3 1) (1 2 3 4)"},
      // One number: x is the number, the rest 0, and the number comes back as a second result.
      {"local v, n = Vector:instance(7) return show(v), n", "(7 0 0 0) 7"},
      {"return show(Vector:instance(Vector.ZERO))", "(0 0 0 1)"},
      {"return show(Vector:instance(CVector3:instance(1, 2, 3))), show(Vector:instance(CVector3:instance(1, "
       "2, "
       "3), 0))",
       "(1 2 3 1) (1 2 3 0)"},
      {"return Vector:instance(1, 2, 3, 4, 5)", "error: error in function 'instance'."},
      {"return Vector:instance('x')", "error: error in function 'instance'."},
      {"v = Vector:instance(9, 9, 9, 9) v:Set(1, 2) a = show(v) v:Set(CVector3:instance(4, 5, 6), 7) b = "
       "show(v)"
       " v:Set(Vector.ZERO4) return a, b, show(v)",
       "(1 2 0 1) (4 5 6 7) (0 0 0 0)"},
      {"v = Vector:instance(1, 2, 3, 4) return v:SetW1() == v, show(v)", "true (1 2 3 1)"},
      // The members of CVector3 and CVector2 that take a Vector.
      {"v = CVector3:instance(0, 0, 0) v:Set(Vector:instance(1, 2, 3, 4)) return show(v),"
       " show(CVector3:instance(Vector:instance(5, 6, 7, 8))), show(CVector2:instance(Vector:instance(5, 6, "
       "7, "
       "8)))",
       "(1 2 3) (5 6 7) (5 6)"},
  });
}

// A refused write reports a different error by its route: assigning a field fails as a variable
// assignment, while an index write or a method call names the function that refused. The pcall
// case swallows both errors and then reads the constants back, so it fails if a write is reported
// but still goes through.
TEST_F(VectorBindings, ConstantsAreConstAndIndicesStayInRange) {
  // Indices count from 0 to 3 for x, y, z, w, unlike Lua's own tables: writing 9 to v[3] and 8 to
  // v[0] turns (1 2 3 4) into (8 2 3 9), and v[1] is y, still 2. Both neighbours of the range, -1
  // and 4, are refused for reading and for writing. Vector.ZERO has length 0 although its w is 1,
  // because length leaves w out.
  ExpectCases({
      {"return show(Vector.ZERO), show(Vector.ZERO4), string.format('%.7g', Vector.Epsilon)",
       "(0 0 0 1) (0 0 0 0) 1e-06"},
      {"return Vector.ZERO[3], Vector.ZERO4[3], Vector.ZERO:length()", "1 0 0"},
      {"Vector.ZERO.x = 1", "error: invalid type in variable assignment."},
      {"Vector.ZERO4.w = 1", "error: invalid type in variable assignment."},
      {"pcall(function() Vector.ZERO.y = 5 end) pcall(function() Vector.ZERO4.z = 5 end)"
       " return show(Vector.ZERO), show(Vector.ZERO4)",
       "(0 0 0 1) (0 0 0 0)"},
      {"Vector.ZERO:Set(1, 2)", "error: error in function 'Set'."},
      {"Vector.ZERO[0] = 1", "error: error in function 'operator_set'."},
      {"return Vector.ZERO:normalize()", "error: error in function 'normalize'."},
      {"v = Vector:instance(1, 2, 3, 4) v[3] = 9 v[0] = 8 return show(v), v[1]", "(8 2 3 9) 2"},
      {"v = Vector:instance(1, 2, 3, 4) return v[4]", "error: error in function 'operator_get'."},
      {"v = Vector:instance(1, 2, 3, 4) return v[-1]", "error: error in function 'operator_get'."},
      {"v = Vector:instance(1, 2, 3, 4) v[4] = 0", "error: error in function 'operator_set'."},
      {"v = Vector:instance(1, 2, 3, 4) v[-1] = 0", "error: error in function 'operator_set'."},
      {"v = Vector:instance(1, 2, 3, 4) v.w = 'x'", "error: invalid type in variable assignment."},
  });
}

// Sums and differences include w, so two points with the default w = 1 add up to w = 2 and
// subtract to w = 0. The cross product and the lengths work on x, y and z. Code that goes on to
// use w must know which kind of operation it came from.
TEST_F(VectorBindings, ArithmeticTakesAllFourComponentsAndTheMatrixRows) {
  // With v = (0 1 0 0), row 0 (1 2 0 0) gives v * m an x of 2, while m * v picks out row 1
  // unchanged. PreMul3 combines the rows without adding the last one: x = 1 takes (1 2 3) from row
  // 0, the tens of row 3 stay out, and w ends as 1, neither v's 0 nor row 0's 4. For (3, -4, 12,
  // 100) the squares 9 + 16 + 144 make 169, so a w that leaked into a measure would be obvious.
  ExpectCases({
      {"return show(Vector.ZERO + Vector.ZERO), show(Vector:instance(1, 2, 3) - Vector:instance(1, 1, 1))",
       "(0 0 0 2) (0 1 2 0)"},
      {"v = Vector:instance(1, 2, 3, 4) return show(v:operator_sub()), show(v * 2), show(v / 2), show(v * v)",
       "(-1 -2 -3 -4) (2 4 6 8) (0.5 1 1.5 2) (1 4 9 16)"},
      {"return show(Vector:instance(1, 2, 3, 4) / 0)", "(inf inf inf inf)"},
      {"return Vector:instance(1, 2, 3, 4):operator_sub(1)", "error: error in function 'operator_sub'."},
      // v * m takes row i . v; m * v is x row0 + y row1 + ...: they differ for a matrix that is not
      // symmetric.
      {"m = Matrix:instance(1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) v = Vector:instance(0, 1, 0, 0)"
       " return show(v * m), show(m * v)",
       "(2 1 0 0) (0 1 0 0)"},
      {"m = Matrix:instance(1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 0, 10, 10, 10, 1) v = Vector:instance(1, 0, 0, "
       "0)"
       " v:PreMul3(m) return show(v)",
       "(1 2 3 1)"},
      {"return show(Vector:instance(1, 0, 0, 7):cross(Vector:instance(0, 1, 0, 7)))", "(0 0 1 1)"},
      {"a = Vector:instance(1, 2, 3, 4) return a:dot3(a), a:dot3(CVector3:instance(1, 1, 1)), a:dot4(a)",
       "14 6 30"},
      {"v = Vector:instance(3, -4, 12, 100) return v:length2(), v:length(), v:lengthXZ(), v:max_length()",
       "169 13 12.369316876853 12"},
  });
}

// These methods change the vector they are called on, except normalized, which leaves its source
// as it was. What normalize and scale return is a copy, so writing c.x afterwards must not reach
// v.
TEST_F(VectorBindings, NormalizeScalesWAndReturnsASeparateCopy) {
  // The length comes from x, y and z, but w is divided by it too: (0 3 4 1) has length 5, so w
  // becomes 0.2. A zero length cannot be divided by, so x is set to 1 and w is kept, as (0 0 0 5)
  // becoming (1 0 0 5) shows. CorrectRotation turns (10 20 180) into 10 + 180 = 190, 180 - 20 =
  // 160 and 0, with w unchanged.
  ExpectCases({
      {"v = Vector:instance(0, 3, 4, 1) c = v:normalize() c.x = 9 return show(v), show(c), rawequal(v, c)",
       "(0 0.6 0.8 0.2) (9 0.6 0.8 0.2) false"},
      {"v = Vector:instance(0, 0, 0, 5) v:normalize() return show(v)", "(1 0 0 5)"},
      {"v = Vector:instance(Vector.ZERO4) return show(v:normalized()), show(v), show(Vector.ZERO4)",
       "(1 0 0 0) (0 0 0 0) (0 0 0 0)"},
      {"v = Vector:instance(1, 2, 3, 4) c = v:scale(Vector:instance(2, 2, 2, 2)) c.x = 7 return show(v), "
       "show(c)",
       "(2 4 6 8) (7 4 6 8)"},
      {"v = Vector:instance(-1, 0.5, 2, 1) v:clamp() return show(v)", "(0 0.5 1 1)"},
      {"v = Vector:instance(10, 20, 180, 5) v:CorrectRotation() return show(v)", "(190 160 0 5)"},
  });
}

// The expected values pin how ties and end points are decided, since a reordered comparison inside
// these methods would still pass on ordinary input and differ only here.
TEST_F(VectorBindings, AxisTestsKeepTheirTiesAndOrders) {
  // sign3 sets bit 1 for a negative x, 2 for y and 4 for z, so (-1, 2, -3) gives 1 + 4 = 5, and
  // zero counts as not negative. projectionAxis picks the largest absolute component; y wins a tie
  // with x or z, and x wins a tie with z. GetT divides along the direction's largest axis: for (0,
  // -2, 2) that is y, so (7 - 1) / -2 = -3. isBetween leaves out the far end, yet accepts a point
  // equal to two coinciding ends. equalXZ compares x and y: a z of 9 passes, a y of 9 does not.
  ExpectCases({
      {"return Vector:instance(-1, 2, -3):sign3(), Vector:instance(0, 0, 0):sign3(), Vector:instance(-0.5, "
       "-1, "
       "-2):sign3()",
       "5 0 7"},
      {"local function P(...) return Vector:instance(...):projectionAxis() end"
       " return P(1, 1, 0), P(2, 1, 2), P(1, 2, 2), P(1, 1, 3), P(-3, 1, 2)",
       "1 0 1 2 0"},
      {"return Vector:instance(0, 0, 0):GetT(Vector:instance(4, 2, 0), Vector:instance(2, 1, 0)),"
       " Vector:instance(1, 1, 1):GetT(Vector:instance(0, 7, 0), Vector:instance(0, -2, 2))",
       "2 -3"},
      {"a, b = Vector:instance(0, 0, 0), Vector:instance(10, 0, 0) return"
       " show(Vector:instance(5, 3, 3):isBetween(a, b)), show(Vector:instance(10, 0, 0):isBetween(a, b))",
       "1 nil"},
      {"a = Vector:instance(1, 1, 1) return show(a:isBetween(a, a)), show(Vector:instance(1, 1, "
       "1.1):isBetween(a, "
       "a))",
       "1 nil"},
      // z is looked at before y: y outside the ends does not count.
      {"a, b = Vector:instance(0, 0, 0), Vector:instance(0, 10, 10) return"
       " show(Vector:instance(99, 20, 5):isBetween(a, b)), show(Vector:instance(0, 5, 20):isBetween(a, b))",
       "1 nil"},
      {"a, b = Vector:instance(1, 1, 1), Vector:instance(1.0000005, 1, 1) return show(a:equalXYZ(b)),"
       " show(a:equalXYZ(b, 0, 1, 1)), show(a:equalXZ(Vector:instance(1, 1, 9))), "
       "show(a:equalXZ(Vector:instance(1, 9, 1)))",
       "1 nil 1 nil"},
      {"a, b = Vector.ZERO, Vector:instance(0, 0, 1) return show(Vector:instance(-1, 0, 0):isOnLeftSideXZ(a, "
       "b)),"
       " show(Vector:instance(1, 0, 0):isOnLeftSideXZ(a, b))",
       "1 nil"},
  });
}

// A plane is (normal, d) with normal . p + d = 0, so (1, 0, 0, -2) is x = 2. The line's direction
// is the cross product of the two normals, in that order, and the point has 0 on the direction's
// largest axis.
TEST_F(VectorBindings, PlanePlaneIntersectionWritesTheLineOrLeavesItsOutputs) {
  // For y = 0 and x = 2 the direction is (0 1 0) x (1 0 0) = (0 0 -1) and the point is (2 0 0).
  // Adding CVector3.ZERO turns a negative zero into a plain 0, so its sign cannot upset the
  // compared text. Parallel normals have no cross product to follow: the result is nil, and p and
  // d keep their nines and eights, which is why they start with different values.
  ExpectCases({
      {"p, d = CVector3:instance(9, 9, 9), CVector3:instance(9, 9, 9)"
       " r = Vector:instance(0, 1, 0, 0):PlanePlaneIntersection(Vector:instance(1, 0, 0, -2), p, d)"
       " return show(r), show(p + CVector3.ZERO), show(d + CVector3.ZERO)",
       "1 (2 0 0) (0 0 -1)"},
      // The direction's largest axis is x, then y: each row of the Cramer table.
      {"p, d = CVector3:instance(9, 9, 9), CVector3:instance(9, 9, 9)"
       " r = Vector:instance(0, 0, 1, -1):PlanePlaneIntersection(Vector:instance(0, 1, 0, -2), p, d)"
       " return show(r), show(p + CVector3.ZERO), show(d + CVector3.ZERO)",
       "1 (0 2 1) (-1 0 0)"},
      {"p, d = CVector3:instance(9, 9, 9), CVector3:instance(9, 9, 9)"
       " r = Vector:instance(1, 0, 0, -3):PlanePlaneIntersection(Vector:instance(0, 0, 1, -4), p, d)"
       " return show(r), show(p + CVector3.ZERO), show(d + CVector3.ZERO)",
       "1 (3 0 4) (0 -1 0)"},
      {"p, d = CVector3:instance(9, 9, 9), CVector3:instance(8, 8, 8)"
       " r = Vector:instance(0, 1, 0, 0):PlanePlaneIntersection(Vector:instance(0, -1, 0, 3), p, d)"
       " return show(r), show(p), show(d)",
       "nil (9 9 9) (8 8 8)"},
      {"return Vector:instance(0, 1, 0, 0):PlanePlaneIntersection(Vector.ZERO, CVector3.ZERO, "
       "CVector3:instance())",
       "error: error in function 'PlanePlaneIntersection'."},
      {"return Vector:instance(0, 1, 0, 0):PlanePlaneIntersection(Vector.ZERO, nil, CVector3:instance())",
       "error: nil passed as reference"},
  });
}

// The table stands in for a 64-character buffer: its entries are read in, the text is written over
// them, and the whole buffer goes back. It must therefore hold 64 numbers beforehand, and a single
// bad entry, even the last, is enough for a refusal.
TEST_F(VectorBindings, PrintWritesItsTextIntoTheTable) {
  // The text "1 2 3 1" with its newline takes entries 1 to 8, and entry 9 is the terminating 0.
  // The entries after it return as signed characters, so 200 comes back as 200 - 256 = -56. For
  // the same reason the long case applies % 256 before string.char.
  ExpectCases({
      {"t = {} for i = 1, 64 do t[i] = 200 end Vector:instance(1, 2, 3, 1):print(t)"
       " return t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[64]",
       "49 32 50 32 51 32 49 10 0 -56 -56"},
      // A text longer than the table is cut to 63 characters and the terminating 0.
      {"v = Vector:instance(1 / 3, 2 / 3, -1 / 7, 1 / 9) t = {} for i = 1, 64 do t[i] = 1 end v:print(t)"
       " local s = '' for i = 1, 63 do s = s .. string.char(t[i] % 256) end"
       " local full = string.format('%.16g %.16g %.16g %.16g\\n', v.x, v.y, v.z, v.w)"
       " return #full > 64, s == full:sub(1, 63), t[64]",
       "true true 0"},
      {"t = {} for i = 1, 63 do t[i] = 0 end Vector:instance(1, 2, 3, 1):print(t)",
       "error: error in function 'print'."},
      {"t = {} for i = 1, 64 do t[i] = 0 end t[64] = 'x' Vector:instance(1, 2, 3, 1):print(t)",
       "error: error in function 'print'."},
      {"Vector:instance(1, 2, 3, 1):print(5)", "error: error in function 'print'."},
  });
}

// One Vector or CVector3 does not pass for a triangle's corners. A nil argument is reported first:
// the same v that is refused in the first case gives the nil message once the last argument is
// nil.
TEST_F(VectorBindings, TriangleCallsAreRefusedForASingleVector) {
  ExpectCases({
      {"v = Vector:instance(1, 2, 3) return v:isInsideTriangle(v, v)",
       "error: error in function 'isInsideTriangle'."},
      {"v = Vector:instance(1, 2, 3) return v:isInsideTriangle(v, nil)", "error: nil passed as reference"},
      {"v = Vector:instance(1, 2, 3) return v:isInsideTriangleXZ(CVector3:instance(1, 2, 3))",
       "error: error in function 'isInsideTriangleXZ'."},
      {"v = Vector:instance(1, 2, 3) return v:IntersectTriangleXZ(CVector3:instance(1, 2, 3))",
       "error: error in function 'IntersectTriangleXZ'."},
  });
}

}  // namespace
