// The math package as scripts see it: CVector2 and CVector3 through the started script system, their
// overload chains, const values, element access and operators, the collected values' lifetime, and the
// package's close.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <string>

#include "bindings/ScriptPackages.h"
#include "tests/bindings/MathShowFixture.h"
#include "tests/script/ObjectScriptFixture.h"

namespace {

using MathPackage = test::MathShowFixture;

// Most rows pin edge cases. setLengthXZ scales x and z alone: (3, 7, 4) has a flat length of 5, so
// a length of 10 doubles both to 6 and 8 and y stays 7; with x and z both zero the vector is left
// as it is. normalize works in place and returns the same userdata, and a length of 1e-7 is too
// small for it to change. CorrectRotation turns (10, 20, 180) into 10 + 180, 180 - 20 and 180 -
// 180, but leaves a z of 179.4 alone. Interpolate holds the factor 2 at 1, where InterpolateFree
// extrapolates to (4, 4, 4).
TEST_F(MathPackage, Vector3MembersFollowTheirFormulas) {
  // The chunks assign v, w, a, b and the like without local, so these stay behind as globals for
  // the rows after them. A row that reads such a name has to set it first, or its result would
  // depend on the order of the table.
  ExpectCases({
      {"v = CVector3:instance(3, 7, 4) v:setLengthXZ(10) return show(v)", "(6 7 8)"},
      {"v = CVector3:instance(0, 5, 0) v:setLengthXZ(10) return show(v)", "(0 5 0)"},
      {"v = CVector3:instance('3', 7, 4) return show(v)", "(3 7 4)"},
      {"v = CVector3:instance(0, 3, 4) return show(v:normalize()), rawequal(v, v:normalize())",
       "(0 0.6 0.8) true"},
      {"v = CVector3:instance(1e-7, 0, 0) return show(v:normalize())", "(1e-07 0 0)"},
      {"v = CVector3:instance(0, 0, 1) return show(v:setLength(-2)), show(CVector3:instance(1, 2, "
       "3):setLength(0))",
       "(-0 -0 -2) (0 0 0)"},  // the zero components keep the sign of -2
      {"return show(CVector3:instance(1, 0, 0):GetAngleXZ()), show(CVector3:instance(-1, 0, "
       "0):GetAngleXZ()),"
       " show(CVector3:instance(0, 0, -1):GetAngleXZ()), show(CVector3:instance(0, 5, 0):GetAngleXZ())",
       "90 -90 -180 0"},
      {"return show(CVector3:instance(1, 0, 0):GetAngleXY()), show(CVector3:instance(-1, 0, "
       "0):GetAngleXY())",
       "-90 90"},
      {"v = CVector3:instance(10, 20, 180) v:CorrectRotation() w = CVector3:instance(-30, 400, 10)"
       " w:CorrectRotation() u = CVector3:instance(10, 20, 179.4) u:CorrectRotation() return show(v), "
       "show(w), show(u)",
       "(190 160 0) (330 40 10) (10 20 179.4)"},
      {"v = CVector3:instance(3, 7, 4) a = v[1] v[1] = 5 return show(a), show(v)", "7 (3 5 4)"},
      {"v = CVector3:instance(1, 2, 3) return show(v * 2), show(v / 2), show(v - v), show(v + v)",
       "(2 4 6) (0.5 1 1.5) (0 0 0) (2 4 6)"},
      {"v = CVector3:instance(1, 2, 3) return show(v:operator_sub()), show(v * CVector3:instance(2, 3, "
       "4))",
       "(-1 -2 -3) (2 6 12)"},
      {"v = CVector3:instance(1, 2, 3) return show(v / 0)", "(inf inf inf)"},
      {"v = CVector3:instance(1, 2, 3) return show(v:dot(v)), show(v:cross(CVector3:instance(0, 0, 1)))",
       "14 (2 -1 0)"},
      {"a = CVector3:instance(1, 1, 1) b = CVector3:instance(1.0000005, 1, 1)"
       " return show(a:equal(b)), show(a:equalXYZ(b)), show(a:equalXYZ(b, 0, 1, 1))",
       "nil 1 nil"},
      {"a = CVector3:instance(1, 2, 3) return show(a:equalXZ(CVector3:instance(1, 2, 99))),"
       " show(a:equalXZ(CVector3:instance(1, 5, 3)))",
       "1 nil"},
      {"p = CVector3:instance(1, 1, 1) return show(p:insideBox(CVector3:instance(0, 0, 0), "
       "CVector3:instance(1, 2, 2))),"
       " show(p:insideSphere(CVector3.ZERO, math.sqrt(3))), show(p:insideSphere(CVector3.ZERO, 2))",
       "nil nil 1"},
      {"a, b = CVector3.ZERO, CVector3:instance(0, 0, 1) return"
       " show(CVector3:instance(-1, 0, 0):isOnLeftSideXZ(a, b)), show(CVector3:instance(1, 0, "
       "0):isOnLeftSideXZ(a, b)),"
       " show(CVector3:instance(0, 0, 5):isOnLeftSideXZ(a, b))",
       "1 nil nil"},
      {"v = CVector3:instance(1, -2, 3) return show(v:manhattan_length()), show(v:max_length()), "
       "show(v:length2())",
       "6 3 14"},
      {"a, b = CVector3:instance(0, 0, 0), CVector3:instance(10, 0, 0) return"
       " show(CVector3:instance(-5, 1, 0):GetNearestPointOnSegment(a, b)),"
       " show(CVector3:instance(15, 1, 0):GetNearestPointOnSegment(a, b)),"
       " show(CVector3:instance(4, 3, 0):GetNearestPointOnSegment(a, b))",
       "(0 0 0) (10 0 0) (4 0 0)"},
      {"v = CVector3:instance() a, b = CVector3:instance(2, 2, 2), CVector3:instance(0, 0, 0)"
       " v:Interpolate(a, b, 2) w = CVector3:instance() w:InterpolateFree(a, b, 2) return show(v), "
       "show(w)",
       "(2 2 2) (4 4 4)"},
      {"v = CVector3:instance(CVector2:instance(1, 2)) w = CVector3:instance(v) w:Set(7, 8, 9) v:Set(w)"
       " return show(v)",
       "(7 8 9)"},
  });
}

// CVector3.ZERO is a const value: fields and length can be read, but normalize, a field assignment
// and even reading through [] are refused, since the [] getter takes a non-const self. Indices run
// from 0 to 2, so 3 and -1 fail in both directions. A number operand must stand on the right: 2 *
// v reaches operator_mul with the number as its first operand and is refused. Comparing with a
// number fails in Lua itself, hence the different wording. A string passes as a number if it
// converts, so 'x' is refused here.
TEST_F(MathPackage, Vector3RefusalsNameTheFunctionAndTheTypes) {
  // A nil in place of a vector has its own message, and it comes before the complaint about a
  // missing argument: isInsideTriangle(nil, v) reports the nil, while isInsideTriangle(v, v)
  // reports the function.
  ExpectCases({
      {"return CVector3.ZERO:normalize()",
       "error: error in function 'normalize'.\n     argument #1 is 'const CVector3'; 'CVector3' "
       "expected."},
      {"return CVector3.ZERO[0]", "error: error in function 'operator_get'."},
      {"return show(CVector3.ZERO.x), show(CVector3.ZERO:length())", "0 0"},
      {"CVector3.ZERO.x = 1", "error: invalid type in variable assignment."},
      {"return show(2 * CVector3:instance(1, 2, 3))", "error: error in function 'operator_mul'."},
      {"return CVector3:instance(1, 2, 3) < 5", "error: attempt to compare"},
      {"return CVector3:instance(1, 2, 'x')", "error: error in function 'instance'."},
      {"return CVector3:instance(1, 2, 3):dot(nil)", "error: nil passed as reference"},
      {"v = CVector3:instance(1, 2, 3) return v[3]", "error: error in function 'operator_get'."},
      {"v = CVector3:instance(1, 2, 3) v[-1] = 2", "error: error in function 'operator_set'."},
      {"v = CVector3:instance(1, 2, 3) v.x = 'x'", "error: invalid type in variable assignment."},
      {"v = CVector3:instance(1, 2, 3) return v:IntersectTriangleXZ(v)",
       "error: error in function 'IntersectTriangleXZ'."},
      {"v = CVector3:instance(1, 2, 3) return v:isInsideTriangleXZ(v)",
       "error: error in function 'isInsideTriangleXZ'."},
      {"v = CVector3:instance(1, 2, 3) return v:isInsideTriangle(v, v)",
       "error: error in function 'isInsideTriangle'."},
      {"v = CVector3:instance(1, 2, 3) return v:isInsideTriangle(nil, v)", "error: nil passed as reference"},
      {"v = CVector3:instance(1, 2, 3) v:delete()", "error: error in function 'delete'."},
      {"CVector3.ZERO:delete()", "error: error in function 'delete'."},
      {"v = CVector3:instance(1, 2, 3) v:Set(1, 2)", "error: error in function 'Set'."},
      {"v = CVector3:instance(1, 2, 3) return v:operator_sub(1)", "error: error in function 'operator_sub'."},
  });
}

// The form of instance with three vectors gives the coordinates of the third in the basis of the
// first two: (3, 7) = 2 * (0, 2) + 3 * (1, 1), hence (2 3). equal compares with a strict
// less-than, so a tolerance of 0 makes even a vector unequal to itself. projectOnLine changes self
// and stays between the end points: (5, 9) would land at 3.5 times (2, 2) and is held at (2, 2);
// with both ends equal the point is left alone. insideCircle works on the squared radius, so -2
// acts like 2. Dividing a zero component by 0 gives NaN, which differs from itself.
TEST_F(MathPackage, Vector2MembersFollowTheirFormulas) {
  ExpectCases({
      {"return show(CVector2:instance(CVector2:instance(0, 2), CVector2:instance(1, 1), "
       "CVector2:instance(3, 7)))",
       "(2 3)"},
      {"return show(CVector2:instance(CVector2:instance(1, 0), CVector2:instance(0, 1), "
       "CVector2:instance(3, 4)))",
       "(3 4)"},
      {"return show(CVector2:instance(3, 4)), show(CVector2:instance(CVector3:instance(1, 2, 3))),"
       " show(CVector2:instance(CVector2:instance(5, 6))), show(CVector2:instance())",
       "(3 4) (1 2) (5 6) (0 0)"},
      {"return CVector2:instance(1, 2, CVector2.ZERO)", "error: error in function 'instance'."},
      {"a, z = CVector2:instance(0.0000001, 0), CVector2.ZERO return show(z:equal(a)), show(z:equal(z, "
       "0))",
       "1 nil"},
      {"a, b = CVector2:instance(0, 0), CVector2:instance(1, 0) return show(CVector2:instance(0.5, "
       "-1):leftOfLine(a, b)),"
       " show(CVector2:instance(0.5, 1):rightOfLine(a, b)), show(CVector2:instance(2, 0):onLine(a, b))",
       "1 1 1"},
      {"a, b = CVector2:instance(0, 0), CVector2:instance(2, 2) p = CVector2:instance(5, 9) "
       "p:projectOnLine(a, b)"
       " q = CVector2:instance(2, 0) q:projectOnLine(a, b) r = CVector2:instance(7, 7) "
       "r:projectOnLine(a, a)"
       " return show(p), show(q), show(r)",
       "(2 2) (1 1) (7 7)"},
      {"v = CVector2:instance(1, 2) return show(v + v), show(v - v), show(v * 3), show(v / 2), "
       "show(v:operator_sub()),"
       " show(v:length2())",
       "(2 4) (0 0) (3 6) (0.5 1) (-1 -2) 5"},
      {"p = CVector2:instance(1, 1) return show(p:insideBox(CVector2:instance(0, 0), "
       "CVector2:instance(1, 2))),"
       " show(p:insideCircle(CVector2.ZERO, math.sqrt(2))), show(p:insideCircle(CVector2.ZERO, -2))",
       "nil nil 1"},
      {"p = CVector2:instance(1, 1) return show(p:insideConvexPolygon(CVector2.ZERO, 1))", "1"},
      {"p = CVector2:instance(1, 1) return p:insideConvexPolygon(CVector2.ZERO, 3)",
       "error: error in function 'insideConvexPolygon'."},
      {"p = CVector2:instance(1, 1) return p:insideConvexPolygon(CVector2.ZERO, 0)",
       "error: error in function 'insideConvexPolygon'."},
      {"CVector2.ZERO:Set(1, 2)", "error: error in function 'Set'."},
      {"return show(CVector2.ZERO:length())", "0"},
      {"local d = CVector2:instance(1, 0) / 0 return show(d.x), tostring(d.y ~= d.y)", "inf true"},
  });
}

// The same triangle is given in both corner orders. With (0, 0), (1, 0), (0, 1) the tested corners
// and edge points count as inside. With the last two corners swapped, the points on the edge from
// the first to the second corner, both its ends included, fall outside, while (0.5, 0) and (1, 0)
// stay inside. A caller that needs the border must therefore mind the order.
TEST_F(MathPackage, Vector2TriangleEdgesDependOnTheWinding) {
  const struct {
    // x and y of the three corners in turn, written as the body of a Lua table; their order sets
    // the winding.
    const char* corners;
    const char* point;
    // The shown answer: the predicate returns 1 or nil, not a boolean.
    const char* inside;
  } cases[] = {
      {"0, 0, 1, 0, 0, 1", "0.5, 0", "1"},   {"0, 0, 1, 0, 0, 1", "0, 0", "1"},
      {"0, 0, 1, 0, 0, 1", "1, 0", "1"},     {"0, 0, 1, 0, 0, 1", "0, 1", "1"},
      {"0, 0, 0, 1, 1, 0", "0, 0", "nil"},   {"0, 0, 0, 1, 1, 0", "0, 1", "nil"},
      {"0, 0, 0, 1, 1, 0", "0, 0.5", "nil"}, {"0, 0, 0, 1, 1, 0", "1, 0", "1"},
      {"0, 0, 0, 1, 1, 0", "0.5, 0", "1"},   {"0, 0, 1, 0, 0, 1", "1, 1", "nil"},
  };
  for (const auto& c : cases) {
    // The corners go through a table because V needs them in pairs: "0, 0, 1, 0, 0, 1" becomes
    // t[1] to t[6] and then V(0, 0), V(1, 0) and V(0, 1). A row with fewer than six numbers would
    // hand nil to V. The point is pasted straight in as the two arguments of V.
    const std::string chunk = std::string(
                                  "local function V(...) return CVector2:instance(...) end\n"
                                  "local t = {") +
                              c.corners + "}\nreturn show(V(" + c.point +
                              "):insideTriangle(V(t[1], t[2]), V(t[3], t[4]), V(t[5], t[6])))";
    EXPECT_EQ(Eval(chunk), c.inside) << c.corners << " / " << c.point;
  }
}

TEST_F(MathPackage, CollectedSumsGoWithTheirLastReference) {
  Run("kept = CVector3:instance(1, 2, 3)");
  // Collecting before the readings keeps older garbage out of the baseline; freed later, it would
  // offset a leak of the sums and hide it.
  Run("gLua:CallGC()");
  // LUA_GCCOUNT answers in kilobytes, so the limit of 16 below is 16 KB.
  const int luaBefore = lua_gc(L(), LUA_GCCOUNT, 0);
  // Lua counts just the memory from its own allocator. The bytes in use in the whole malloc heap
  // also cover blocks that a userdata merely points to.
  const size_t heapBefore = mallinfo2().uordblks;
  // Each step makes a new vector and drops the one before. s is local and total receives a plain
  // number, so nothing holds a sum once the chunk has ended.
  Run("local s = CVector3:instance(0, 0, 0)\n"
      "for i = 1, 10000 do s = s + kept end\n"
      "total = s.x\n");
  EXPECT_EQ(Global("total"), "10000");
  // The sums and the first s go in the first collection (`kept` lives), the cache of values grown for
  // them is made small again in the second and the old cache freed in the third.
  Run("gLua:CallGC() gLua:CallGC() gLua:CallGC()");
  EXPECT_LT(lua_gc(L(), LUA_GCCOUNT, 0) - luaBefore, 16);
  // Both readings are cast to a signed type because the heap may have shrunk, and an unsigned
  // difference would then wrap to a huge value. 10000 leaked blocks of just 16 bytes would make
  // 160000 bytes, well over the limit of 65536.
  EXPECT_LT(static_cast<long>(mallinfo2().uordblks) - static_cast<long>(heapBefore), 64 * 1024);
  EXPECT_EQ(Eval("return show(kept)"), "(1 2 3)");
}

// The value has to be made before the close, as the global CVector3 it is made from is gone
// afterwards.
TEST_F(MathPackage, CloseRemovesTheTwelveNamesAndLeavesValuesValid) {
  Run("v = CVector3:instance(1, 2, 3)");
  CloseMathScriptPackage(L());
  for (const char* name :
       {"CVector2", "CVector3", "Vector", "Matrix", "CBoundingBox", "COctElement", "COctBox"})
    EXPECT_EQ(Global(name), "nil") << name;
  // The method is found through the metatable of the value and not through the removed global, so
  // the call still works: 1 + 4 + 9 = 14.
  EXPECT_EQ(Eval("return show(v:length2())"), "14");
  EXPECT_EQ(tolua_tag(L(), "const CVector3") >= TOLUA_FIRST_USERTAG, true);
}

using MathObjects = test::ObjectScriptFixture;

// The global obj still holds the userdata when its object is deleted. The next call must end in a
// script error that names the function, not reach into the deleted object.
TEST_F(MathObjects, AHeldUserdataOfADeletedObjectRaisesInvalidSelf) {
  CBaseObject* object = Make("Gone");
  SetGlobal("obj", object);
  // The same call on the live object, which leaves the deletion as the one difference between the
  // two calls.
  Run("before = obj:GetTemplateName()");
  Delete(object);
  // The pcall inside the chunk turns the error into two globals that can be read afterwards. The
  // call sits in a function so that the lookup of the method is protected as well.
  Run("ok, message = pcall(function() return obj:GetTemplateName() end)");
  EXPECT_EQ(Global("ok"), "false");
  EXPECT_NE(Global("message").find("invalid 'self' in function 'CBaseObject:GetTemplateName'"),
            std::string::npos);
}

}  // namespace
