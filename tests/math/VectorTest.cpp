// The engine's operations of CVector3, CVector2 and Vector: thresholds, tolerances as open intervals, angle
// conventions and the degenerate cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "tests/math/VectorNear.h"

namespace {

TEST(Vector3, RescalingKeepsNearZeroVectorsAndHonoursTheLengthsSign) {
  // (1e-6, 1e-6, 0) is about 1.41e-6 long and still must not be normalised. A length of -2
  // reverses the vector. setLengthXZ measures only x and z: (3, 7, 4) has length 5 there, so a
  // length of 10 doubles x and z and leaves y at 7.
  const struct {
    CVector3 v;
    int op;  // 0 normalize, 1 setLength, 2 setLengthXZ
    float length;
    CVector3 expected;
  } cases[] = {
      {{0, 3, 4}, 0, 0, {0, 0.6f, 0.8f}},
      {{1e-7f, 0, 0}, 0, 0, {1e-7f, 0, 0}},
      {{1e-6f, 1e-6f, 0}, 0, 0, {1e-6f, 1e-6f, 0}},
      {{3, 4, 0}, 1, 0, {0, 0, 0}},
      {{0, 0, 0}, 1, 5, {0, 0, 0}},
      {{0, 0, 1}, 1, -2, {0, 0, -2}},
      {{3, 7, 4}, 2, 10, {6, 7, 8}},
      {{0, 5, 0}, 2, 10, {0, 5, 0}},
      {{3, 7, 4}, 2, 0, {0, 7, 0}},
  };
  for (const auto& c : cases) {
    CVector3 v = c.v;
    // The address of the result is kept to prove that each operation returns the vector itself, so
    // calls can be chained, and not a copy.
    CVector3* result = c.op == 0   ? &v.normalize()
                       : c.op == 1 ? &v.setLength(c.length)
                                   : &v.setLengthXZ(c.length);
    EXPECT_EQ(result, &v);
    EXPECT_TRUE(test::Near(v, c.expected, 1e-6)) << c.op << " " << c.length;
  }
  CVector3 v(0, 3, 4);
  // normalized, unlike normalize, must leave its own vector alone, as the next line checks.
  EXPECT_TRUE(test::Near(v.normalized(), CVector3(0, 0.6f, 0.8f), 1e-6));
  EXPECT_EQ(v, CVector3(0, 3, 4));
}

TEST(Vector3, AnglesAreDegreesFromTheirAxisAndZeroWithoutLength) {
  // From the table, XZ is measured from +z toward +x, XY from +y toward -x, and YZ from +z toward
  // -y. Half turns keep their sign: (0, 0, -1) gives -180 in XZ but 180 in YZ. A vector with no
  // length in a plane has angle 0 there, as (1, 0, 0) has in YZ.
  const struct {
    CVector3 v;
    double xz, xy, yz;
  } cases[] = {
      {{1, 0, 0}, 90, -90, 0}, {{-1, 0, 0}, -90, 90, 0},  {{0, 0, -1}, -180, 0, 180}, {{0, 5, 0}, 0, 0, -90},
      {{0, 0, 1}, 0, 0, 0},    {{1, 1, 0}, 90, -45, -90}, {{1e-7f, 0, 0}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.v.GetAngleXZ(), c.xz, 1e-4) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_NEAR(c.v.GetAngleXY(), c.xy, 1e-4) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_NEAR(c.v.GetAngleYZ(), c.yz, 1e-4) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
}

TEST(Vector3, CorrectRotationTurnsZOf180AndWrapsIntoOneTurn) {
  // Turning x and z by 180 and replacing y with 180 - y describes the same orientation: (10, 20,
  // 180) becomes (190, 160, 0). z = 179.5 already counts as a half turn and 179.4 does not. For
  // -1e-9, adding 360 rounds to exactly 360 in a float, which has to come out as 0.
  const struct {
    CVector3 in, out;
  } cases[] = {
      {{10, 20, 180}, {190, 160, 0}},       {{-30, 400, 10}, {330, 40, 10}},
      {{10, 20, 179.4f}, {10, 20, 179.4f}}, {{0, 0, 179.5f}, {180, 180, 359.5f}},
      {{720, -360, 0}, {0, 0, 0}},          {{-1e-9f, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    CVector3 v = c.in;
    v.CorrectRotation();
    EXPECT_TRUE(test::Near(v, c.out, 1e-4)) << c.in.x << " " << c.in.y << " " << c.in.z;
    // The range is checked separately because an unchanged -1e-9 would pass Near; 360 itself is
    // excluded.
    EXPECT_TRUE(v.x >= 0 && v.x < 360 && v.y >= 0 && v.y < 360 && v.z >= 0 && v.z < 360);
  }
  // Infinity cannot be wrapped into one turn; the call still has to return, with x left infinite.
  CVector3 infinite(std::numeric_limits<float>::infinity(), 5, 10);
  infinite.CorrectRotation();
  EXPECT_TRUE(std::isinf(infinite.x));
}

TEST(Vector3, ComparisonsAreOpenIntervalsAndEqualXZComparesXAndY) {
  // The two differ by about 4.8e-7: too much for the exact equal, but within the default tolerance
  // of equalXYZ.
  const CVector3 one(1, 1, 1), near(1.0000005f, 1, 1);
  EXPECT_FALSE(one.equal(near));
  EXPECT_TRUE(one.equalXYZ(near));
  // The difference must be less than the tolerance, so with 0 even a vector compared with itself
  // fails.
  EXPECT_FALSE(one.equalXYZ(one, 0));
  EXPECT_TRUE(CVector3(1, 2, 3).equalXZ(CVector3(1, 2, 99)));
  EXPECT_FALSE(CVector3(1, 2, 3).equalXZ(CVector3(1, 5, 3)));
  // x = 1 lies on the face of the box, and below, (3, 4, 0) lies exactly 5 from the centre;
  // neither boundary counts as inside.
  EXPECT_FALSE(CVector3(1, 1, 1).insideBox(CVector3(0, 0, 0), CVector3(1, 2, 2)));
  EXPECT_TRUE(CVector3(0.5f, 1, 1).insideBox(CVector3(0, 0, 0), CVector3(1, 2, 2)));
  EXPECT_FALSE(CVector3(3, 4, 0).insideSphere(CVector3::ZERO, 5));
  EXPECT_EQ(CVector3(1, -2, 3).manhattan_length(), 6);
  EXPECT_EQ(CVector3(1, -2, 3).max_length(), 3);
}

TEST(Vector3, TriangleTestsCountEdgesByWindingAndTheHeightFollowsThePlane) {
  const CVector3 positive[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};  // cross_xz(T1 - T0, T2 - T0) > 0
  const CVector3 negative[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  EXPECT_TRUE(CVector3(0.2f, 0, 0.2f).isInsideTriangleXZ(positive));
  EXPECT_TRUE(CVector3(0.2f, 0, 0.2f).isInsideTriangleXZ(negative));
  // The point lies on the edge from (0, 0, 0) to (1, 0, 0), so the winding alone decides: outside
  // for one order of corners, inside for the other.
  EXPECT_FALSE(CVector3(0.5f, 0, 0).isInsideTriangleXZ(positive));
  EXPECT_TRUE(CVector3(0.5f, 0, 0).isInsideTriangleXZ(negative));
  EXPECT_FALSE(CVector3(2, 0, 2).isInsideTriangleXZ(negative));
  // A wall in the x-y plane: its normal's largest axis is z, so the test runs on x and y.
  const CVector3 wall[3] = {{0, 0, 5}, {0, 1, 5}, {1, 0, 5}};
  // The 99 in z shows that the distance from the wall plays no part.
  EXPECT_TRUE(CVector3(0.2f, 0.2f, 99).isInsideTriangle(wall, CVector3(0, 0, 1)));
  const CVector3 slope[3] = {{0, 0, 0}, {10, 10, 0}, {0, 0, 10}};  // y = x
  // The result is the height of the plane at the point's x and z; the point's own y is not used.
  EXPECT_NEAR(CVector3(4, 0, 3).IntersectTriangleXZ(slope), 4, 1e-5);
  EXPECT_NEAR(CVector3(40, 0, 3).IntersectTriangleXZ(slope), 40, 1e-4) << "outside the outline too";
}

TEST(Vector3, NearestPointOnASegmentAndInterpolation) {
  const CVector3 a(0, 0, 0), b(10, 0, 0);
  // Points that project beyond an end give that end exactly, hence the comparison without
  // tolerance.
  EXPECT_EQ(CVector3(-5, 1, 0).GetNearestPointOnSegment(a, b), a);
  EXPECT_EQ(CVector3(15, 1, 0).GetNearestPointOnSegment(a, b), b);
  EXPECT_TRUE(test::Near(CVector3(4, 3, 0).GetNearestPointOnSegment(a, b), CVector3(4, 0, 0), 1e-6));
  // A segment of no length has no direction to project on, and its one point is the answer.
  EXPECT_EQ(CVector3(4, 3, 0).GetNearestPointOnSegment(a, a), a);
  CVector3 v;
  // The second vector belongs to factor 0 and the first to factor 1. Interpolate holds the factor
  // to that range, so 2 gives the first vector and -1 the second; InterpolateFree goes on past it:
  // 1 + 2 * (2 - 1) = 3.
  v.Interpolate(CVector3(2, 2, 2), CVector3(0, 0, 0), 2);
  EXPECT_EQ(v, CVector3(2, 2, 2));
  v.Interpolate(CVector3(2, 2, 2), CVector3(1, 1, 1), -1);
  EXPECT_EQ(v, CVector3(1, 1, 1));
  v.InterpolateFree(CVector3(2, 2, 2), CVector3(1, 1, 1), 2);
  EXPECT_EQ(v, CVector3(3, 3, 3));
}

TEST(Vector2, SolveProjectionAndPolygonFollowTheirRules) {
  // Finds x and y with x * (0, 2) + y * (1, 1) = (3, 7): y = 3, then 2x + 3 = 7 gives x = 2. The
  // zero in the first vector rules out a solution that divides by it.
  const CVector2 solved = CVector2::Solve({0, 2}, {1, 1}, {3, 7});
  EXPECT_FLOAT_EQ(solved.x, 2);
  EXPECT_FLOAT_EQ(solved.y, 3);
  const CVector2 unit = CVector2::Solve({1, 0}, {0, 1}, {3, 4});
  EXPECT_FLOAT_EQ(unit.x, 3);
  EXPECT_FLOAT_EQ(unit.y, 4);
  const CVector2 general = CVector2::Solve({1, 2}, {3, 1}, {5, 5});  // 2 (1, 2) + 1 (3, 1)
  EXPECT_NEAR(general.x, 2, 1e-6);
  EXPECT_NEAR(general.y, 1, 1e-6);

  CVector2 p(5, 9);
  // The foot on the endless line would be (7, 7); the result stops at the end (2, 2), so the line
  // is treated as a segment.
  p.projectOnLine({0, 0}, {2, 2});
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 2);
  CVector2 q(7, 7);
  // Both ends coincide, so there is no line and the point stays where it is.
  q.projectOnLine({1, 1}, {1, 1});
  EXPECT_EQ(q.x, 7);

  // Engine code owns arrays of corners: a square, both windings, and its edges.
  const CVector2 square[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  const CVector2 reversed[4] = {{0, 2}, {2, 2}, {2, 0}, {0, 0}};
  EXPECT_TRUE(CVector2(1, 1).insideConvexPolygon(square, 4));
  EXPECT_TRUE(CVector2(1, 1).insideConvexPolygon(reversed, 4));
  EXPECT_FALSE(CVector2(3, 1).insideConvexPolygon(square, 4));
  EXPECT_FALSE(CVector2(3, 1).insideConvexPolygon(reversed, 4));
  // The corner count sets the degenerate answers: one corner accepts even a distant point, none
  // accepts nothing.
  EXPECT_TRUE(CVector2(9, 9).insideConvexPolygon(square, 1));
  EXPECT_FALSE(CVector2(1, 1).insideConvexPolygon(square, 0));
}

TEST(Vector, PrintIsCutToItsBufferAndLeavesWhatFollows) {
  // Two char arrays lie back to back without padding, so a write past text lands in canary.
  struct {
    char text[64];
    char canary[8];
  } buffer;
  std::memset(&buffer, 'x', sizeof buffer);
  Vector(1, 2, 3, 1).print(buffer.text);
  EXPECT_STREQ(buffer.text, "1 2 3 1\n");
  EXPECT_EQ(buffer.text[9], 'x');  // after the terminating 0, untouched
  // Four numbers of 17 digits need more than 64 characters: the text keeps 63 and its 0.
  const Vector v(1 / 3.0f, 2 / 3.0f, -1 / 7.0f, 1 / 9.0f);
  char full[128];
  std::snprintf(full, sizeof full, "%.16g %.16g %.16g %.16g\n", double(v.x), double(v.y), double(v.z),
                double(v.w));
  // Without this check a text that fits would pass the comparison below without having been cut.
  ASSERT_GT(std::strlen(full), 64u);
  v.print(buffer.text);
  EXPECT_EQ(std::string(buffer.text), std::string(full, 63));
  EXPECT_EQ(std::string(buffer.canary, 8), "xxxxxxxx");
}

TEST(Vector, PlaneIntersectionLiesOnBothPlanes) {
  const struct {
    Vector a, b;
  } cases[] = {
      {{0, 1, 0, 0}, {1, 0, 0, -2}},
      {{0, 0, 1, -1}, {0, 1, 0, -2}},
      {{1, 0, 0, -3}, {0, 0, 1, -4}},
      {{0.6f, 0.8f, 0, -5}, {0, 0.6f, 0.8f, 2}},
      {{0.48f, 0.6f, 0.64f, 1}, {-0.8f, 0, 0.6f, -3}},
  };
  for (const auto& c : cases) {
    // The starting values lie on none of the lines, so an output that is not written fails the
    // checks.
    CVector3 point(99, 99, 99), direction(99, 99, 99);
    ASSERT_TRUE(c.a.PlanePlaneIntersection(c.b, point, direction));
    // A plane is a normal and an offset, and dot4 with w = 1 is zero on it: (1, 0, 0, -2) is the
    // plane x = 2.
    const Vector p(point, 1);
    EXPECT_NEAR(c.a.dot4(p), 0, 1e-5) << c.a.x << " " << c.b.x;
    EXPECT_NEAR(c.b.dot4(p), 0, 1e-5) << c.a.x << " " << c.b.x;
    EXPECT_NEAR(c.a.dot3(direction), 0, 1e-6);
    EXPECT_NEAR(c.b.dot3(direction), 0, 1e-6);
    // A zero direction would pass both dot3 checks, so its length is tested too.
    EXPECT_GT(Vector(direction, 0).length(), 0.1);
  }
  CVector3 point(9, 9, 9), direction(8, 8, 8);
  // The planes y = 0 and y = 3, with opposite normals, never meet: the call returns false and
  // leaves both outputs untouched, checked with tolerance 0.
  EXPECT_FALSE(Vector(0, 1, 0, 0).PlanePlaneIntersection(Vector(0, -1, 0, 3), point, direction));
  EXPECT_TRUE(test::Near(point, CVector3(9, 9, 9), 0));
  EXPECT_TRUE(test::Near(direction, CVector3(8, 8, 8), 0));
}

}  // namespace
