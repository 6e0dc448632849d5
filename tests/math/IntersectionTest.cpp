// Segment, ray and triangle helpers: tolerances, tie-breaks and what is written when.

#include "math/Intersection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/math/MathTestSupport.h"

namespace {

// Hand-picked points, rays and triangles go through the intersection helpers, and the returned
// value, ray parameter and hit point are compared with results worked out by hand. Outputs are
// preset to sentinels such as 99, (9, 9, 9) or kUnset, so a test can tell a value that was written
// from one that was left alone. Many rays start above the triangle in the z = 0 plane and go
// straight down, so the hit keeps the origin's x and y and t equals the starting height. The tests
// share no mutable state and can run in any order.
constexpr double kUnset = -12345.0;

TEST(PointOnSegment, Cases) {
  const DVector a(0, 0, 0), b(1, 0, 0);
  struct Case {
    const char* what;
    DVector a, b, p;
    bool on;
    double t;
  } cases[] = {
      {"P = A on a degenerate segment", a, a, a, true, 0.0},
      {"degenerate segment, P elsewhere", a, a, DVector(1, 0, 0), false, 2147483647.0},
      {"middle", a, b, DVector(0.5, 0, 0), true, 0.5},
      {"just off the middle within epsilon", a, b, DVector(0.25, 0.5e-6, 0), true, 0.25},
      {"off the middle by 1e-5", a, b, DVector(0.5, 1e-5, 0), false, 0.5},
      {"0.5e-6 past B counts as B", a, b, DVector(1 + 0.5e-6, 0, 0), true, 1.0},
      {"0.1 past B: false, unclamped t", a, b, DVector(1.1, 0, 0), false, 1.1},
      {"0.1 before A: false, unclamped t", a, b, DVector(-0.1, 0, 0), false, -0.1},
  };
  for (const Case& c : cases) {
    double t = kUnset;
    EXPECT_EQ(PointOnSegment(c.a, c.b, c.p, &t), c.on) << c.what;
    // Checked for the false rows too: t has to be written whatever the result is, or kUnset would
    // show up here. An overshoot of 0.1 keeps its raw 1.1, while a tolerated one of 0.5e-6 must
    // come back as 1.0 to within 1e-12, so it is snapped to the end of the segment.
    EXPECT_NEAR(t, c.t, 1e-12) << c.what;
  }
}

TEST(PointOnSegment, EpsilonIsTheSinglePrecisionConstantAndStrict) {
  const DVector a(0, 0, 0), b(0, 0, 4);
  // Widening the float gives about 9.99999997e-7, slightly less than the double 1e-6. A helper
  // that compared with the double would accept the point at exactly this distance, which must be
  // rejected.
  const double eps = static_cast<double>(1e-6f);
  double t;
  EXPECT_FALSE(PointOnSegment(a, b, DVector(eps, 0, 2), &t));
  EXPECT_TRUE(PointOnSegment(a, b, DVector(eps * 0.999, 0, 2), &t));
}

TEST(ClassifySegmentOverlap, Codes) {
  const DVector a(0, 0, 0), b(10, 0, 0);
  struct Case {
    DVector c, d;
    // In these rows 1 means that one of C and D is not on AB, 2 that both fall on the same end of
    // AB, 3 that CD runs along AB and 7 that it runs against it. For {b, a} the parameters are 1
    // and then 0, which gives 7.
    int code;
  } cases[] = {
      {a, b, 3},                                 // same segment
      {b, a, 7},                                 // same segment reversed
      {a, a, 2},                                 // a point at the start
      {b, b, 2},                                 // a point at the end
      {DVector(2, 0, 0), DVector(6, 0, 0), 3},   // within, same direction
      {DVector(6, 0, 0), DVector(2, 0, 0), 7},   // within, opposite
      {DVector(2, 1, 0), DVector(6, 0, 0), 1},   // C off the segment
      {DVector(2, 0, 0), DVector(11, 0, 0), 1},  // D beyond B
      {DVector(4, 0, 0), DVector(4, 0, 0), 7},   // a single inner point: equal parameters take the
                                                 // opposite-direction rows
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifySegmentOverlap(a, b, c.c, c.d), c.code) << c.c.x << "," << c.c.y << " " << c.d.x;
  }
}

// Unit right triangle in the z = 0 plane, counter-clockwise seen from +z.
const CVector3 kTriangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

TEST(IntersectRayTriangleProjected, HitsAndMisses) {
  const Vector ccw[3] = {Vector(kTriangle[0]), Vector(kTriangle[1]), Vector(kTriangle[2])};
  // The same corners with the last two exchanged: plane and outline stay as they are, so only the
  // winding can cause the miss.
  const Vector cw[3] = {ccw[0], ccw[2], ccw[1]};
  const Vector down(0, 0, -1, 0);
  struct Case {
    const char* what;
    const Vector* triangle;
    Vector origin, direction;
    float t;
  } cases[] = {
      {"inside", ccw, Vector(0.25f, 0.25f, 5), down, 5},
      {"on an edge", ccw, Vector(0.5f, 0, 5), down, 5},
      {"on a corner", ccw, Vector(1, 0, 5), down, 5},
      {"on the hypotenuse", ccw, Vector(0.5f, 0.5f, 5), down, 5},
      {"outside", ccw, Vector(0.75f, 0.75f, 5), down, -1},
      {"behind the origin: negative t", ccw, Vector(0.25f, 0.25f, -2), down, -2},
      {"parallel", ccw, Vector(0.25f, 0.25f, 5), Vector(1, 0, 0, 0), -1},
      {"clockwise in the projection: rejected", cw, Vector(0.25f, 0.25f, 5), down, -1},
  };
  for (const Case& c : cases) {
    CVector3 hit(9, 9, 9);
    const float t = IntersectRayTriangleProjected(c.triangle, c.origin, c.direction, &hit);
    EXPECT_FLOAT_EQ(t, c.t) << c.what;
    // Only -1 means a miss, not every negative value: the origin at z = -2 looking down gives t =
    // -2, which is a hit behind the origin with the point written. On a miss the point must keep
    // its preset value.
    if (c.t == -1) {
      EXPECT_VEC3_EQ(hit, 9, 9, 9);
    } else {
      EXPECT_VEC3_EQ(hit, c.origin.x, c.origin.y, 0);
    }
  }
}

TEST(IntersectRayTriangleProjected, ProjectsAwayFromTheDominantAxis) {
  // Normal +x: projected on (y, z), where the triangle winds counter-clockwise.
  const Vector xFacing[3] = {Vector(2, 0, 0), Vector(2, 1, 0), Vector(2, 0, 1)};
  CVector3 hit;
  // This ray runs along the normal, while the downward rays of the previous test ran against
  // theirs, and both hit. The winding in the projection decides, not the side the ray comes from.
  EXPECT_FLOAT_EQ(IntersectRayTriangleProjected(xFacing, Vector(0, 0.25f, 0.25f), Vector(1, 0, 0, 0), &hit),
                  2);
  EXPECT_VEC3_EQ(hit, 2, 0.25f, 0.25f);
  // Normal along y: projected on (x, z); only the counter-clockwise order there hits.
  const Vector yCcw[3] = {Vector(0, 3, 0), Vector(1, 3, 0), Vector(0, 3, 1)};
  const Vector yCw[3] = {yCcw[0], yCcw[2], yCcw[1]};
  // The order accepted here has the normal (1, 0, 0) x (0, 0, 1) = (0, -1, 0). For a dominant y
  // the accepted triangles therefore face -y, whereas the accepted ones for x and z face the
  // positive axis.
  EXPECT_FLOAT_EQ(IntersectRayTriangleProjected(yCcw, Vector(0.25f, 0, 0.25f), Vector(0, 1, 0, 0), &hit), 3);
  EXPECT_FLOAT_EQ(IntersectRayTriangleProjected(yCw, Vector(0.25f, 0, 0.25f), Vector(0, 1, 0, 0), &hit), -1);
}

TEST(IntersectRayTriangle, CornersEdgesAndBothSides) {
  const CVector3 down(0, 0, -1);
  struct Case {
    const char* what;
    CVector3 origin, direction;
    bool hit;
    float t;
  } cases[] = {
      {"inside", {0.25f, 0.25f, 5}, down, true, 5},
      {"corner V0", {0, 0, 5}, down, true, 5},
      {"corner V1", {1, 0, 5}, down, true, 5},
      {"corner V2", {0, 1, 5}, down, true, 5},
      {"edge V1-V2", {0.5f, 0.5f, 5}, down, true, 5},
      {"edge V0-V1", {0.5f, 0, 5}, down, true, 5},
      {"just beyond the hypotenuse", {0.5f, 0.501f, 5}, down, false, 0},
      {"just beyond edge V0-V1", {0.5f, -0.001f, 5}, down, false, 0},
      {"from below, going up", {0.25f, 0.25f, -3}, {0, 0, 1}, true, 3},
      {"triangle behind the origin", {0.25f, 0.25f, -3}, down, true, -3},
      {"parallel to the plane", {0.25f, 0.25f, 1}, {1, 1, 0}, false, 0},
  };
  // The edges from V0 are the unit x and y axes, so the origin's x and y are the hit's u and v for
  // vertical rays. (0.5, 0.5) gives u + v = 1 and still hits, (0.5, 0.501) gives 1.001 and misses,
  // so the border belongs to the triangle.
  for (const Case& c : cases) {
    // Both outputs must survive a miss unchanged. The bool alone reports the hit, so t can be any
    // number when it is true, including -3 for a triangle behind the origin.
    float t = 99;
    CVector3 hit(9, 9, 9);
    EXPECT_EQ(IntersectRayTriangle(kTriangle, c.origin, c.direction, &t, &hit), c.hit) << c.what;
    if (c.hit) {
      EXPECT_FLOAT_EQ(t, c.t) << c.what;
      EXPECT_VEC3_NEAR(hit, c.origin.x, c.origin.y, 0, 1e-6);
    } else {
      EXPECT_EQ(t, 99) << c.what;
      EXPECT_VEC3_EQ(hit, 9, 9, 9);
    }
  }
  // The clockwise triangle is hit too (two-sided).
  const CVector3 cw[3] = {kTriangle[0], kTriangle[2], kTriangle[1]};
  float t;
  CVector3 hit;
  EXPECT_TRUE(IntersectRayTriangle(cw, CVector3(0.25f, 0.25f, 5), down, &t, &hit));
}

TEST(IntersectRayParallelogramUV, CoversTheFourthCornerAndWritesUVBeforeTesting) {
  const CVector3 down(0, 0, -1);
  float t = 99, u = 99, v = 99;
  CVector3 hit(9, 9, 9);
  // u and v are each limited to 0..1 and their sum is not. The origin above (1, 1) gives u = v =
  // 1, which is the corner V1 + V2 - V0 that is not among the arguments.
  ASSERT_TRUE(IntersectRayParallelogramUV(kTriangle[0], kTriangle[1], kTriangle[2], CVector3(1, 1, 2), down,
                                          &t, &hit, &u, &v));
  EXPECT_EQ(u, 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(t, 2);
  EXPECT_VEC3_EQ(hit, 1, 1, 0);
  EXPECT_FALSE(IntersectRayTriangle(kTriangle, CVector3(1, 1, 2), down, &t, &hit));  // u + v = 2

  t = 99, u = 99, v = 99;
  EXPECT_FALSE(IntersectRayParallelogramUV(kTriangle[0], kTriangle[1], kTriangle[2], CVector3(1.5f, 0.5f, 2),
                                           down, &t, &hit, &u, &v));
  EXPECT_EQ(u, 1.5f);  // written before its test
  EXPECT_EQ(v, 99);    // never reached
  EXPECT_EQ(t, 99);

  // Here u = 0.5 passes and v = -0.5 fails, so both are stored although the result is false. A
  // changed u or v does not signal a hit; only the return value does.
  EXPECT_FALSE(IntersectRayParallelogramUV(kTriangle[0], kTriangle[1], kTriangle[2], CVector3(0.5f, -0.5f, 2),
                                           down, &t, &hit, &u, &v));
  EXPECT_EQ(u, 0.5f);
  EXPECT_EQ(v, -0.5f);

  u = 99, v = 99;
  EXPECT_FALSE(IntersectRayParallelogramUV(kTriangle[0], kTriangle[1], kTriangle[2], CVector3(0.5f, 0.5f, 2),
                                           CVector3(1, 0, 0), &t, &hit, &u, &v));
  EXPECT_EQ(u, 99);  // parallel: neither written
  EXPECT_EQ(v, 99);
  // u + v = 1.8 lies outside the triangle but inside the parallelogram.
  EXPECT_TRUE(IntersectRayParallelogram(kTriangle[0], kTriangle[1], kTriangle[2], CVector3(0.9f, 0.9f, 2),
                                        down, &t, &hit));
}

TEST(RayXZ, DirectionDecidesAheadOrBehind) {
  float z = 99;
  // z = 0 + 1 * (2 - 0) / 1 = 2; the origin's y of 7 plays no part.
  EXPECT_TRUE(RayXZAtX(CVector3(0, 7, 0), CVector3(1, 0, 1), 2, &z));
  EXPECT_EQ(z, 2);
  z = 99;
  EXPECT_FALSE(RayXZAtX(CVector3(0, 7, 0), CVector3(1, 0, 1), -2, &z));
  EXPECT_EQ(z, -2);  // written although behind
  z = 99;
  // Following this ray to x = 2 would give z = 2 / 0.5e-6, four million, so such a small x
  // component counts as no crossing.
  EXPECT_FALSE(RayXZAtX(CVector3(0, 0, 0), CVector3(0.5e-6f, 0, 1), 2, &z));
  EXPECT_EQ(z, 99);  // too steep: untouched
  // X at the origin: the direction test compares (1, 0) with D's direction.
  EXPECT_TRUE(RayXZAtX(CVector3(3, 0, 3), CVector3(2, 0, 0), 3, &z));
  EXPECT_EQ(z, 3);
  // At its own start the ray has a zero offset to X, which carries no direction. (2, 1) scaled to
  // unit length is about (0.894, 0.447) and differs from (1, 0), and the next ray points the
  // opposite way, so both are refused.
  EXPECT_FALSE(RayXZAtX(CVector3(3, 0, 3), CVector3(2, 0, 1), 3, &z));
  EXPECT_FALSE(RayXZAtX(CVector3(3, 0, 3), CVector3(-2, 0, 0), 3, &z));

  float x = 99;
  // x = 4 * 1 / 2 = 2, and the direction's y of 5 has no influence.
  EXPECT_TRUE(RayXZAtZ(CVector3(0, 0, 0), CVector3(1, 5, 2), 4, &x));
  EXPECT_EQ(x, 2);
  EXPECT_FALSE(RayXZAtZ(CVector3(0, 0, 0), CVector3(1, 5, 2), -4, &x));
  EXPECT_EQ(x, -2);
  x = 99;
  EXPECT_FALSE(RayXZAtZ(CVector3(0, 0, 0), CVector3(1, 0, 0), 4, &x));
  EXPECT_EQ(x, 99);
}

TEST(LineHelpers, PolylineClosestPointAndTrianglePlane) {
  EXPECT_DOUBLE_EQ(PolylineLength(DVector(0, 0, 0), DVector(3, 4, 0), DVector(3, 4, 12)), 17.0);

  DVector4 out;
  // w is interpolated along with the position: the foot of the perpendicular is at 4 / 10 of the
  // way, so w = 1 + 0.4 * (3 - 1) = 1.8. At x = 20 the parameter is 2 and w becomes 5.
  EXPECT_EQ(ClosestPointOnLine(&out, DVector4(0, 0, 0, 1), DVector4(10, 0, 0, 3), DVector4(4, 5, 0, 0)),
            &out);
  EXPECT_DOUBLE_EQ(out.x, 4);
  EXPECT_DOUBLE_EQ(out.y, 0);
  EXPECT_DOUBLE_EQ(out.w, 1.8);
  ClosestPointOnLine(&out, DVector4(0, 0, 0, 1), DVector4(10, 0, 0, 3),
                     DVector4(20, 1, 0, 0));  // not clamped
  EXPECT_DOUBLE_EQ(out.x, 20);
  EXPECT_DOUBLE_EQ(out.w, 5);
  // With both line points equal there is no direction to project on, and the result is not finite.
  // No substitute point is supplied, so a caller that needs a usable one has to pass two distinct
  // points.
  ClosestPointOnLine(&out, DVector4(1, 1, 1, 1), DVector4(1, 1, 1, 1), DVector4(0, 0, 0, 0));
  EXPECT_FALSE(std::isfinite(out.x));

  Vector plane;
  const CVector3 raised[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  EXPECT_EQ(TrianglePlane(&plane, raised), &plane);
  EXPECT_EQ(plane.x, 0);
  EXPECT_EQ(plane.y, 0);
  EXPECT_EQ(plane.z, 1);
  // w is minus the dot product of the normal and a corner, so n . p + w is 0 on the plane z = 1.
  EXPECT_EQ(plane.w, -1);
  const CVector3 collinear[3] = {{2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  // The edges are parallel and their cross product is zero. The normal then falls back to (1, 0,
  // 0), and w still follows from the first corner: -(1 * 2) = -2.
  TrianglePlane(&plane, collinear);
  EXPECT_EQ(plane.x, 1);
  EXPECT_EQ(plane.y, 0);
  EXPECT_EQ(plane.z, 0);
  EXPECT_EQ(plane.w, -2);
}

}  // namespace
