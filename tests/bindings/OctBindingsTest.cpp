// COctElement, COctBox and the matrix loaders as scripts see them: 16-bit components that wrap when
// stored, the measures in 32 bits, boxes of cells with their overlap, gaps and world box, the moving
// Intersects with its two results, and the rotation, look-at and identity matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bindings/ScriptPackages.h"
#include "tests/bindings/MathScriptFixture.h"

namespace {

using test::ExpectMathCases;

// The tests run small Lua chunks and compare the printed results, or the error text, with what is
// expected. SetUp adds short builders for cells, boxes and vectors, and a shared box named unit,
// so a case fits on one line. A case that changes a box builds its own, because unit is a global
// that the other cases in the test also read.
class OctBindings : public test::MathScriptFixture {
 protected:
  void SetUp() override {
    MathScriptFixture::SetUp();
    Run("function E(x, y, z) return COctElement:instance(x, y, z) end\n"
        "function O(x0, y0, z0, x1, y1, z1) return COctBox:instance(E(x0, y0, z0), E(x1, y1, z1)) end\n"
        "function V(x, y, z) return CVector3:instance(x, y, z) end\n"
        "unit = O(0, 0, 0, 1, 1, 1)\n");
  }
};

// Numbers lose their fraction towards zero and are then reduced to 16 bits: 40000 - 65536 =
// -25536, 70000 - 65536 = 4464, and -2.9 becomes -2. Sums wrap the same way, so 1 + 32767 gives
// -32768. A numeric text such as '7' is accepted, other text is an error.
TEST_F(OctBindings, ComponentsWrapAt16BitsWhenStored) {
  ExpectMathCases(
      *this,
      {
          {"e = E(0, 0, 0) e.x = 40000 e.y = -2.9 e.z = '7' return e.x, e.y, e.z", "-25536 -2 7"},
          {"return E(1, 2, 3) + E(32767, 0, 0), E(-32768, 0, 5) - E(1, 0, 6)", "(-32768 2 3) (32767 0 -1)"},
          {"e = E(1, 2, 3) e:Set(70000, -1.5, 3.99) return e", "(4464 -1 3)"},
          {"return COctElement:instance(), COctElement:instance(E(4, 5, 6))", "(0 0 0) (4 5 6)"},
          {"return COctElement:instance(1, 2)", "error: error in function 'instance'."},
          {"e = E(1, 2, 3) e.x = 'a'", "error: invalid type in variable assignment."},
          {"return E(1, 2, 3) + nil", "error: nil passed as reference"},
          {"return COctElement.operator_add(nil, E(1, 2, 3))",
           "error: invalid 'self' in function 'operator+'"},
      });
}

// Distances drop their fraction, so sqrt(3) gives 1 and 56755.8 gives 56755. The _xz forms leave y
// out: (3, 100, 4) measures 5. The manhattan sum 3 * 32768 = 98304 does not fit in 16 bits, so
// these results must not be stored back in a cell component.
TEST_F(OctBindings, MeasuresAreTakenIn32Bits) {
  ExpectMathCases(
      *this,
      {
          {"return E(3, 4, 0):distance(), E(1, 1, 1):distance(), E(3, 100, 4):distance_xz()", "5 1 5"},
          {"e = E(-1, 2, -3) return e:manhattan_distance(), e:max_distance(), e:manhattan_distance_xz()",
           "6 3 4"},
          {"return E(-1, 9, -3):max_distance_xz()", "3"},
          // The sum of the squares passes the 32-bit range here.
          {"return E(-32768, -32768, -32768):distance(), E(-32768, 0, -32768):distance_xz(),"
           " E(-32768, -32768, -32768):manhattan_distance()",
           "56755 46340 98304"},
      });
}

// Corners are kept as given, even reversed. Boxes that share a border cell intersect. MaxDistance
// counts the free cells on the widest axis: from 1 to 4 there are two, from 1 to 2 none. Size is
// max minus min without adding one, and wraps: 32767 + 32768 = 65535 is stored as -1.
TEST_F(OctBindings, BoxesOfCells) {
  // In tile form a cell is 5 units wide, y counts from 1024, and the far corner includes its whole
  // cell. For y from 1020 to 1030 that gives -4 * 5 = -20 and (6 + 1) * 5 = 35. Reading b.max
  // gives a reference into the box, so c.x = 9 changes b itself.
  ExpectMathCases(
      *this,
      {
          {"return COctBox:instance(), COctBox:instance(unit), O(5, 5, 5, 1, 1, 1)",
           "(0 0 0)-(2048 2048 2048) (0 0 0)-(1 1 1) (5 5 5)-(1 1 1)"},
          {"b = O(0, 0, 0, 1, 1, 1) b:Expand(E(5, 7, -2)) return b", "(0 0 -2)-(5 7 1)"},
          {"b = O(0, 0, 0, 1, 1, 1) b:Expand(O(-3, 0, 0, 0, 9, 0)) return b", "(-3 0 0)-(1 9 1)"},
          {"return unit:Intersects(O(1, 1, 1, 2, 2, 2)), unit:Intersects(O(2, 0, 0, 3, 1, 1))", "1 nil"},
          {"return unit:MaxDistance(O(2, 0, 0, 3, 1, 1)), unit:MaxDistance(O(4, 0, 0, 5, 1, 1)),"
           " unit:MaxDistance(O(0, -9, 0, 1, -4, 0)), unit:MaxDistance(O(1, 1, 1, 2, 2, 2))",
           "0 2 3 0"},
          {"return O(1, 2, 3, 4, 3, 3):Size(), O(-32768, 0, 0, 32767, 0, 0):Size()", "(3 1 0) (-1 0 0)"},
          {"return O(0, 1024, 0, 0, 1024, 0):ConvertToTileForm(), O(-1, 1020, 2, 3, 1030, "
           "2):ConvertToTileForm()",
           "(0 0 0 1)-(5 5 5 1) (-5 -20 10 1)-(20 35 15 1)"},
          {"b = O(0, 0, 0, 1, 1, 1) c = b.max c.x = 9 b.min = E(-1, -1, -1) return b", "(-1 -1 -1)-(9 1 1)"},
          {"unit.min = nil", "error: invalid type in variable assignment."},
          {"unit:Expand()", "error: error in function 'Expand'."},
          {"return COctBox:instance(E(1, 1, 1))", "error: error in function 'instance'."},
      });
}

// The gap here is the plain difference of the edges, 3 - 1 = 2, unlike MaxDistance. Limits lose
// their fraction first, so 1.9 counts as 1 and fails. Each axis has its own limit: the z limit of
// -1 fails although the boxes overlap in z.
TEST_F(OctBindings, IsNearTruncatesTheDistancesAndDoesNotWrap) {
  ExpectMathCases(
      *this,
      {
          {"c = E(3, 0, 0) return unit:IsNear(c, 2, 0, 0), unit:IsNear(c, 1.9, 0, 0),"
           " unit:IsNear(c, 2, 0, -1)",
           "1 nil nil"},
          {"o = O(4, 0, 0, 5, 1, 1) return unit:IsNear(o, 3, 0, 0), unit:IsNear(o, 2.9, 9, 9)", "1 nil"},
          // 100 + 2147483647 would wrap to a negative sum in 32 bits.
          {"return unit:IsNear(E(100, 0, 0), 2147483647, 0, 0)", "1"},
          {"return unit:IsNear(E(3, 0, 0), 2, 0)", "error: error in function 'IsNear'."},
      });
}

TEST_F(OctBindings, MovingIntersectsReturnsTheFlagAndTAndWritesThePlane) {
  // The min of a new CBoundingBox serves as a plane the call can write to. Its initial values are
  // huge, so it is easy to see whether they were replaced.
  Run("self = O(10, 10, 10, 20, 20, 20) moving = O(12, 12, 12, 13, 13, 13) plane = "
      "CBoundingBox:instance().min");
  // Overlapping at once: t = 0, the direction +x and its dot with the cell centre (12.5 x 5).
  EXPECT_EQ(
      Eval("hit, t = self:Intersects(moving, O(30, 12, 12, 30, 12, 12), 0.75, plane) return hit, t, plane"),
      "1 0 (1 0 0 62.5)");
  // A fresh plane is needed because the first call wrote to the old one. On a miss the flag is
  // nil, t is the 0.75 that was passed in, and the plane must keep its initial values.
  Run("plane = CBoundingBox:instance().min");
  EXPECT_EQ(Eval("hit, t = O(0, 0, 0, 1, 1, 1):Intersects(moving, O(12, 30, 12, 12, 30, 12), 0.75, plane)"
                 " return hit, t, plane"),
            "nil 0.75 (3.402823e+38 3.402823e+38 3.402823e+38 1)");
  // A nil plane and a missing one are different errors: the first fails as a reference, the second
  // as a wrong argument list.
  ExpectMathCases(*this,
                  {
                      {"return self:Intersects(moving, moving, 0, nil)", "error: nil passed as reference"},
                      {"return self:Intersects(moving, moving, 0)", "error: error in function 'Intersects'."},
                  });
}

TEST_F(OctBindings, AConstBoxGivesConstCellsAndRefusesChanges) {
  // Lua is given only a pointer to this local box, so it must stay alive until the last chunk has
  // run.
  COctBox fixed(COctElement(0, 0, 0), COctElement(1, 1, 1));
  tolua_pushusertype(L(), &fixed, tolua_tag(L(), "const COctBox"));
  lua_setglobal(L(), "fixed");
  // Constness passes from the box to the cells read from it: reading and measuring work, while
  // assignment, Expand and Set on a cell are refused.
  ExpectMathCases(*this, {
                             {"return fixed.max.x, fixed:Intersects(unit), fixed:Size()", "1 1 (1 1 1)"},
                             {"fixed.max.x = 5", "error: invalid type in variable assignment."},
                             {"fixed.max = E(5, 5, 5)", "error: invalid type in variable assignment."},
                             {"fixed:Expand(E(5, 5, 5))", "error: error in function 'Expand'."},
                             {"fixed.max:Set(5, 5, 5)", "error: error in function 'Set'."},
                         });
  EXPECT_EQ(fixed.max.x, 1);
}

// Row 2 is the unit direction from the first point to the second, and row 3 is the first point.
// Looking straight up cannot use +Y as the up axis, so row 1 becomes +X there. Two equal points
// give no direction, which leaves the three axis rows zero and keeps the position.
TEST_F(OctBindings, LookAtFramesAndIdentity) {
  ExpectMathCases(
      *this,
      {
          {"return LoadLookAtMatrix(V(0, 0, 0), V(0, 0, 10))", "(-1 0 0 0) (0 1 0 0) (0 0 1 0) (0 0 0 1)"},
          {"return LoadLookAtMatrix(V(0, 0, 0), V(0, 10, 0))", "(0 0 -1 0) (1 0 0 0) (0 1 0 0) (0 0 0 1)"},
          {"return LoadLookAtMatrix(V(1, 2, 3), V(1, 2, 13))", "(-1 0 0 0) (0 1 0 0) (0 0 1 0) (1 2 3 1)"},
          {"return LoadLookAtMatrix(V(1, 2, 3), V(1, 2, 3))", "(0 0 0 0) (0 0 0 0) (0 0 0 0) (1 2 3 1)"},
          {"return LoadIdentity()", "(1 0 0 0) (0 1 0 0) (0 0 1 0) (0 0 0 1)"},
          {"return LoadLookAtMatrix(V(1, 2, 3), nil)", "error: nil passed as reference"},
          {"return LoadLookAtMatrix(V(1, 2, 3))", "error: error in function 'LoadLookAtMatrix'."},
          {"return LoadIdentity(1)", "error: error in function 'LoadIdentity'."},
          {"return LoadXRotation('x')", "error: error in function 'LoadXRotation'."},
      });
}

TEST_F(OctBindings, RotationsTurnTheAxesTheWayTheirRowsSay) {
  // Row i is the image of axis i: a quarter turn about Y takes +Z to +X, about X +Y to +Z, about Z +X to +Y.
  const Matrix y = Value<Matrix>("return LoadYRotation(90)", "Matrix");
  // Multiplies row 2, the image of +Z, with the +X axis. A result of 1 means that the two
  // coincide.
  EXPECT_NEAR(y.m[2][0] * 1 + y.m[2][1] * 0 + y.m[2][2] * 0, 1, 1e-6);
  EXPECT_NEAR(y.m[0][2], -1, 1e-6);
  const Matrix x = Value<Matrix>("return LoadXRotation(90)", "Matrix");
  EXPECT_NEAR(x.m[1][1], 0, 1e-6);
  EXPECT_NEAR(x.m[1][2], 1, 1e-6);
  EXPECT_NEAR(x.m[2][1], -1, 1e-6);
  const Matrix z = Value<Matrix>("return LoadZRotation(90)", "Matrix");
  EXPECT_NEAR(z.m[0][1], 1, 1e-6);
  EXPECT_NEAR(z.m[1][0], -1, 1e-6);
  // Degrees, not radians, and the translation row untouched.
  const Matrix thirty = Value<Matrix>("return LoadZRotation('30')", "Matrix");
  EXPECT_NEAR(thirty.m[0][0], std::sqrt(3.0) / 2, 1e-6);
  EXPECT_NEAR(thirty.m[0][1], 0.5, 1e-6);
  // These entries take no part in the rotation, so they are compared exactly and not within a
  // tolerance.
  for (float value : {thirty.m[3][0], thirty.m[3][1], thirty.m[3][2], thirty.m[0][3]}) EXPECT_EQ(value, 0);
  EXPECT_EQ(thirty.m[3][3], 1);
}

TEST_F(OctBindings, CloseRemovesTheFreeFunctions) {
  // The package is closed while the state stays open, so the globals can still be read afterwards
  // and must now be nil.
  CloseMathScriptPackage(L());
  for (const char* name :
       {"LoadXRotation", "LoadYRotation", "LoadZRotation", "LoadLookAtMatrix", "LoadIdentity"})
    EXPECT_EQ(Global(name), "nil") << name;
}

}  // namespace
