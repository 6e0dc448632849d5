// CBoundingBox as scripts see it: the "instance" chain, the corners as live views, the measures of the
// empty box, the gaps, operator_mul on the box itself, the four Expand forms, GetEdge's outputs, the
// strict and inclusive tests, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "tests/bindings/MathScriptFixture.h"

namespace {

using test::CMathCase;
using test::ExpectMathCases;

// Most tests below feed ExpectMathCases pairs of a script and the text its results, or its error,
// must give. Boolean results of the bound methods show up as 1 for true and nil for false, while
// Lua's own rawequal prints false.
class BoundingBoxBindings : public test::MathScriptFixture {
 protected:
  void SetUp() override {
    MathScriptFixture::SetUp();
    // These globals need the Lua state, so they come after the base SetUp. B hands its corners
    // over unsorted, which lets a test build an inverted box such as B(1, 1, 1, 0, 0, 0). SetUp
    // runs before each test, so a changed "unit" does not leak into the next one.
    Run("function V(x, y, z) return CVector3:instance(x, y, z) end\n"
        "function B(x0, y0, z0, x1, y1, z1) return CBoundingBox:instance(V(x0, y0, z0), V(x1, y1, z1)) end\n"
        "unit = B(0, 0, 0, 1, 1, 1)\n");
  }
  // Gives the C++ address behind a Lua global, so a test can compare or write the object directly.
  // The pointer does not keep the object alive; something in Lua must still refer to it.
  void* GlobalPointer(const char* name) {
    lua_getglobal(L(), name);
    void* pointer = tolua_getusertype(L(), lua_gettop(L()), nullptr);
    // Popping leaves the stack as it was; the userdata itself stays reachable through the global.
    lua_pop(L(), 1);
    return pointer;
  }
};

// The empty box has its minimum at the largest float and its maximum at the negative one, so the
// first point expanded into it becomes both corners. The sphere radius is half the diagonal: sides
// 3, 4, 12 give 13 / 2 = 6.5. The XZ radius ignores y: sides 3 and 4 give 5 / 2 = 2.5.
TEST_F(BoundingBoxBindings, InstanceFormsAndTheEmptyBox) {
  ExpectMathCases(
      *this,
      {
          {"b = CBoundingBox:instance() return b, b:IsValid()",
           "(3.402823e+38 3.402823e+38 3.402823e+38 1)-(-3.402823e+38 -3.402823e+38 -3.402823e+38 1) nil"},
          {"b = CBoundingBox:instance() b:Expand(V(1, 2, 3)) return b, b:IsValid()", "(1 2 3 1)-(1 2 3 1) 1"},
          {"b = B(1, 1, 1, 0, 0, 0) return b, b:IsValid()", "(1 1 1 1)-(0 0 0 1) nil"},
          {"c = CBoundingBox:instance(unit) c:Reset() return unit, c:IsValid()", "(0 0 0 1)-(1 1 1 1) nil"},
          {"b = B(1, 1, 1, 2, 2, 2) b:Set(V(0, 0, 0), V(3, 3, 3)) return b", "(0 0 0 1)-(3 3 3 1)"},
          // Without overflow: minus twice the largest float, and the centre 0.
          {"b = CBoundingBox:instance() return b:SizeX(), b:SizeY(), b:SizeZ(), b:GetCenter()",
           "-6.805647e+38 -6.805647e+38 -6.805647e+38 (0 0 0)"},
          {"b = B(0, 0, 0, 3, 4, 12) return b:GetBoundingSphereRadius(), B(0, 7, 0, 3, 9, 4):GetXZRadius(),"
           " b:GetCenter()",
           "6.5 2.5 (1.5 2 6)"},
      });
}

// OrvansteadDistance adds the gaps of the three axes and MaxDistance takes the largest. From the
// unit box to the first box the gaps are 2, 4 and 0, hence 6 and 4. Overlapping or touching axes
// count as 0, and boxes that only share a face do not collide.
TEST_F(BoundingBoxBindings, GapsBetweenBoxesAndToPoints) {
  ExpectMathCases(
      *this,
      {
          {"o = B(3, 5, 0, 4, 6, 1) return unit:OrvansteadDistance(o), unit:MaxDistance(o)", "6 4"},
          {"o = B(-4, -3, -9, -2, 0, 0.5) return unit:OrvansteadDistance(o), unit:MaxDistance(o)", "2 2"},
          {"o = B(1, 0, 0, 2, 1, 1) return unit:OrvansteadDistance(o), unit:MaxDistance(o),"
           " unit:CollidesWithAABB(o)",
           "0 0 nil"},
          {"return unit:CollidesWithAABB(B(0.5, 0.5, 0.5, 3, 3, 3))", "1"},
          {"p = V(3, -2, 0.5) return unit:OrvansteadDistance(p), unit:MaxDistance(p)", "4 2"},
          {"p = V(1, 0, 1) return unit:OrvansteadDistance(p), unit:MaxDistance(p)", "0 0"},
      });
}

// Multiplication scales all four components, w included, and it changes the left operand as well
// as returning the result.
TEST_F(BoundingBoxBindings, MultiplyingScalesTheBoxItselfAndReturnsACopy) {
  EXPECT_EQ(Eval("b = B(0, 0, 0, 1, 1, 1) c = b * 2 return c, b, rawequal(b, c)"),
            "(0 0 0 2)-(2 2 2 2) (0 0 0 2)-(2 2 2 2) false");
  // Resetting the returned box leaves b alone, so the two have separate storage.
  EXPECT_EQ(Eval("c:Reset() return b"), "(0 0 0 2)-(2 2 2 2)");
  // A negative factor turns the corners round: the minimum stays at 0 while the maximum goes to
  // -1, so the box is no longer valid.
  EXPECT_EQ(Eval("b = B(0, 0, 0, 1, 1, 1) c = b * -1 return c, c:IsValid()"), "(0 0 0 -1)-(-1 -1 -1 -1) nil");
  // Called through the class table to pass a nil self; the error names the method 'operator*', not
  // the Lua name operator_mul.
  EXPECT_NE(Eval("return CBoundingBox.operator_mul(nil, 2)").find("invalid 'self' in function 'operator*'"),
            std::string::npos);
}

// b.min and b.max hand out the addresses of the corners inside the box, so a write through either
// side is seen by the other.
TEST_F(BoundingBoxBindings, CornersAreLiveViewsAndAssignmentsCopyAllFourComponents) {
  Run("b = B(0, 0, 0, 1, 1, 1) low = b.min high = b.max");
  const auto* box = static_cast<CBoundingBox*>(GlobalPointer("b"));
  auto* low = static_cast<Vector*>(GlobalPointer("low"));
  auto* high = static_cast<Vector*>(GlobalPointer("high"));
  EXPECT_EQ(low, &box->min);
  EXPECT_EQ(high, &box->max);
  low->x = -5;  // what the corner's "x" set does
  EXPECT_EQ(Eval("return b"), "(-5 0 0 1)-(1 1 1 1)");
  // The view keeps its box from the collector.
  Run("b = nil gLua:CallGC() gLua:CallGC()");
  // With b gone, low and high still point into the box's memory, so these reads rely on the views
  // holding on to it.
  EXPECT_EQ(Eval("return low, high"), "(-5 0 0 1) (1 1 1 1)");

  // Tripling gives a.max a w of 3, and the assignment carries that w into b.min. A corner is a
  // Vector, so a CVector3 is refused just like nil.
  ExpectMathCases(*this, {
                             {"a = B(0, 0, 0, 1, 1, 1) * 3 b = B(0, 0, 0, 1, 1, 1) b.min = a.max return b",
                              "(3 3 3 3)-(1 1 1 1)"},
                             {"unit.min = nil", "error: invalid type in variable assignment."},
                             {"unit.min = V(0, 0, 0)", "error: invalid type in variable assignment."},
                         });
}

TEST_F(BoundingBoxBindings, AConstBoxGivesConstCornersAndRefusesChanges) {
  CBoundingBox fixed(CVector3(0, 0, 0), CVector3(1, 1, 1));
  // The box lives on the C++ stack and is pushed without handing ownership to Lua. The const tag
  // is what makes the changing methods refuse it.
  tolua_pushusertype(L(), &fixed, tolua_tag(L(), "const CBoundingBox"));
  lua_setglobal(L(), "fixed");
  ExpectMathCases(
      *this, {
                 {"return fixed:SizeX(), fixed:IsPointInside(fixed.max)", "1 1"},
                 {"b = B(5, 5, 5, 6, 6, 6) b.min = fixed.min", "error: invalid type in variable assignment."},
                 {"fixed.min = unit.min", "error: invalid type in variable assignment."},
                 {"return fixed * 2", "error: error in function 'operator_mul'."},
                 {"fixed:Expand(V(5, 5, 5))", "error: error in function 'Expand'."},
                 {"fixed:Reset()", "error: error in function 'Reset'."},
             });
  // The refused calls must fail before touching the box: a multiplication by 2 that got through
  // would leave max.x and min.w at 2.
  EXPECT_EQ(fixed.max.x, 1);
  EXPECT_EQ(fixed.min.w, 1);
}

// Each corner component moves only outwards: after (5, -1, 0.5), the point (2, 3, 4) lowers x to 2
// and raises y and z to 3 and 4. Expanding by an empty box changes nothing, with or without a
// matrix. A wrong argument count fails under the method's name, while nil for an object gets the
// reference error.
TEST_F(BoundingBoxBindings, ExpandFormsAndTheirRefusals) {
  ExpectMathCases(
      *this,
      {
          {"b = CBoundingBox:instance() b:Expand(5, -1, 0.5) b:Expand(2, 3, 4) return b",
           "(2 -1 0.5 1)-(5 3 4 1)"},
          {"b = B(0, 0, 0, 1, 1, 1) b:Expand(B(-1, 0.5, 0.5, 0.5, 0.5, 3)) b:Expand(CBoundingBox:instance())"
           " return b",
           "(-1 0 0 1)-(1 1 3 1)"},
          // The look-at frame at (10, 0, 0) along +z mirrors x: the unit box lands on x 9..10.
          {"b = CBoundingBox:instance() b:Expand(unit, LoadLookAtMatrix(V(10, 0, 0), V(10, 0, 20))) return b",
           "(9 0 0 1)-(10 1 1 1)"},
          {"b = B(0, 0, 0, 1, 1, 1) b:Expand(CBoundingBox:instance(), LoadIdentity()) return b",
           "(0 0 0 1)-(1 1 1 1)"},
          {"unit:Expand()", "error: error in function 'Expand'."},
          {"unit:Expand(1, 2)", "error: error in function 'Expand'."},
          {"unit:Expand(nil)", "error: nil passed as reference"},
          {"unit:Expand(unit, nil)", "error: nil passed as reference"},
          {"return CBoundingBox:instance(1)", "error: error in function 'instance'."},
          {"return CBoundingBox:instance(V(0, 0, 0), nil)", "error: nil passed as reference"},
      });
}

// The outputs start at (7 7 7) so that an untouched one shows. The index is cut to a whole number,
// 10.9 meaning edge 10, and 12 or -1 writes nothing. A constant such as CVector3.ZERO cannot serve
// as an output.
TEST_F(BoundingBoxBindings, GetEdgeWritesItsOutputsOnlyForTheTwelveEdges) {
  ExpectMathCases(*this,
                  {
                      {"s, d = V(7, 7, 7), V(7, 7, 7) B(0, 0, 0, 1, 2, 3):GetEdge(5, s, d) return s, d",
                       "(1 0 0) (-1 0 0)"},
                      {"s, d = V(7, 7, 7), V(7, 7, 7) B(0, 0, 0, 1, 2, 3):GetEdge(10.9, s, d) return s, d",
                       "(0 2 3) (1 0 0)"},
                      {"s, d = V(7, 7, 7), V(7, 7, 7) B(0, 0, 0, 1, 2, 3):GetEdge(12, s, d)"
                       " B(0, 0, 0, 1, 2, 3):GetEdge(-1, s, d) return s, d",
                       "(7 7 7) (7 7 7)"},
                      {"unit:GetEdge(0, CVector3.ZERO, V(0, 0, 0))", "error: error in function 'GetEdge'."},
                      {"unit:GetEdge(0, V(0, 0, 0), nil)", "error: nil passed as reference"},
                  });
}

// IsPointInside counts the surface as inside and CollidesWithVector does not, so the corner (1, 1,
// 1) gives 1 and nil. The column test is inclusive too, but a range given backwards (2 to 1)
// misses. VectorFromPoint runs from the nearest point of the box to the given one: 3 - 1 = 2 along
// x, and zero for a point inside.
TEST_F(BoundingBoxBindings, StrictAndInclusiveTests) {
  ExpectMathCases(
      *this, {
                 {"p = V(1, 1, 1) return unit:IsPointInside(p), unit:CollidesWithVector(p)", "1 nil"},
                 {"p = V(0.5, 0.5, 0.5) return unit:IsPointInside(p), unit:CollidesWithVector(p)", "1 1"},
                 {"return unit:IsPointInside(V(1.5, 0.5, 0.5)), unit:IsPointInside(unit.max),"
                  " unit:IsPointInside((unit * 1).max)",
                  "nil 1 1"},  // the Vector form reads x, y, z only
                 {"return unit:CollidesWithInfiniteColumn(1, 2, 0, 1), unit:CollidesWithInfiniteColumn(1.5, "
                  "2, 0, 1),"
                  " unit:CollidesWithInfiniteColumn(2, 1, 0, 1)",
                  "1 nil nil"},
                 {"return unit:CollidesWithLineSegment(V(0.5, 0.5, 0.5), V(9, 9, 9)),"
                  " unit:CollidesWithLineSegment(V(2, 0, 0), V(3, 1, 1)),"
                  " unit:CollidesWithLineSegment(V(-1, 0.5, 0.5), V(2, 0.5, 0.5))",
                  "1 nil 1"},
                 {"return unit:VectorFromPoint(V(3, 0.5, 0.5), LoadIdentity()), unit:VectorFromPoint(V(0.5, "
                  "0.5, 0.5),"
                  " LoadIdentity())",
                  "(2 0 0) (0 0 0)"},
                 {"return unit:VectorFromPoint(V(3, 0.5, 0.5), nil)", "error: nil passed as reference"},
                 {"return unit:IsPointInside()", "error: error in function 'IsPointInside'."},
                 {"return unit:CollidesWithAABB(nil)", "error: nil passed as reference"},
             });
}

}  // namespace
