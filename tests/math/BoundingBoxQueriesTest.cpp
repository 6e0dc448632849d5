// Box intersection queries: segments, outcodes, triangle overlap (against a separating-axis reference),
// the unit-cube helpers and the sweep of a box against a triangle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "math/BoundingBox.h"
#include "math/UnitCube.h"
#include "tests/math/MathTestSupport.h"

namespace {

// Checks the box queries by two routes: tables of hand-worked cases, and random triangles compared
// with a double-precision overlap test written here. The table tests share two constant boxes, and
// each case carries its inputs and expected outputs through one loop. Where a query returns
// results through references, most tests fill them with marker values first, so that an output
// left alone can be told from one that was written. Face bits are the same for the box outcodes
// and the unit-cube helpers, so masks such as 0x01 | 0x04 read the same in both.
const CBoundingBox kCube(CVector3(-1, -1, -1), CVector3(1, 1, 1));
const CBoundingBox kUnit(CVector3(0, 0, 0), CVector3(1, 1, 1));

TEST(IntersectSegment, FirstFaceWithItsInwardPlane) {
  struct Case {
    const char* what;
    CVector3 origin, direction;
    bool hit;
    // Fraction of direction, not a distance: from x = -3 along 4, the face at x = -1 is met at (-1
    // + 3) / 4 = 0.5. A miss reports 1.
    float t;
    CVector3 point;
    // Normal in x, y, z and offset in w, zero on the face and positive inside. The max x face is
    // (-1, 0, 0, 1): at x = 1 it gives -1 + 1 = 0. It stays inward even when the segment leaves
    // the box.
    Vector plane;
  } cases[] = {
      {"into the min x face", {-3, 0, 0}, {4, 0, 0}, true, 0.5f, {-1, 0, 0}, {1, 0, 0, 1}},
      {"into the max z face", {0.5f, 0.5f, 3}, {0, 0, -4}, true, 0.5f, {0.5f, 0.5f, 1}, {0, 0, -1, 1}},
      {"leaving through the max x face", {0, 0, 0}, {2, 0, 0}, true, 0.5f, {1, 0, 0}, {-1, 0, 0, 1}},
      {"through an edge: the earlier face keeps the tie",
       {-3, -3, 0},
       {4, 4, 0},
       true,
       0.5f,
       {-1, -1, 0},
       {1, 0, 0, 1}},
      {"ending exactly on the face", {-3, 0, 0}, {2, 0, 0}, false, 1.0f, {}, {}},
      {"passing beside", {-3, 2, 0}, {6, 0, 0}, false, 1.0f, {}, {}},
  };
  for (const Case& c : cases) {
    // Values no case expects, so the miss branch can prove that plane and point were not written.
    Vector plane(9, 9, 9, 9);
    float t = 5;
    CVector3 point(9, 9, 9);
    EXPECT_EQ(kCube.IntersectSegment(c.origin, c.direction, plane, t, point), c.hit) << c.what;
    // Checked for misses too: t is overwritten with 1 even though the other two outputs keep their
    // old values. The segment that ends on the face reaches it at exactly t = 1 and counts as a
    // miss, so a hit needs t below 1.
    EXPECT_FLOAT_EQ(t, c.t) << c.what;
    if (c.hit) {
      EXPECT_VEC3_EQ(point, c.point.x, c.point.y, c.point.z);
      EXPECT_EQ(plane.x, c.plane.x) << c.what;
      EXPECT_EQ(plane.y, c.plane.y) << c.what;
      EXPECT_EQ(plane.z, c.plane.z) << c.what;
      EXPECT_EQ(plane.w, c.plane.w) << c.what;
    } else {
      EXPECT_VEC3_EQ(point, 9, 9, 9);
      EXPECT_EQ(plane.w, 9) << c.what;
    }
  }
}

// Bits go in max, min pairs: 0x01 and 0x02 for x, 0x04 and 0x08 for y, 0x10 and 0x20 for z. A
// point on a face sets no bit, as (1, 1, 1) shows. (2, -1, 2) is outside on three axes and gives
// 0x01 | 0x08 | 0x10 = 0x19.
TEST(Outcodes, BoxAndUnitCubeBits) {
  struct Case {
    CVector3 point;
    int code;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f}, 0},  {{1, 1, 1}, 0},           {{2, 0.5f, 0.5f}, 0x01},
      {{-1, 0.5f, 0.5f}, 0x02}, {{0.5f, 2, 0.5f}, 0x04},  {{0.5f, -1, 0.5f}, 0x08},
      {{0.5f, 0.5f, 2}, 0x10},  {{0.5f, 0.5f, -1}, 0x20}, {{2, -1, 2}, 0x01 | 0x08 | 0x10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kUnit.GetOutcode(c.point), c.code) << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_EQ(kUnit.GetOutcode(Vector(c.point, -7)), c.code);  // w not read
    // The unit cube is kUnit moved by -0.5.
    EXPECT_EQ(UnitCubeOutcode(CVector3(c.point.x - 0.5f, c.point.y - 0.5f, c.point.z - 0.5f)), c.code);
  }
}

// Edge planes compare a signed sum of two coordinates with 1, corner planes a signed sum of all
// three with 1.5. Values of 0.6 pass a plane only when all its signs agree: 0.6 + 0.6 = 1.2 is
// over 1, while 0.6 + 0 is not, so one bit is set at a time.
TEST(Outcodes, EdgeAndCornerPlanes) {
  EXPECT_EQ(UnitCubeEdgeOutcode(CVector3(0, 0, 0)), 0);
  EXPECT_EQ(UnitCubeEdgeOutcode(CVector3(0.5f, 0.5f, 0)), 0);  // on the plane x + y = 1: strict
  EXPECT_EQ(UnitCubeEdgeOutcode(CVector3(0.6f, 0.6f, 0)), 0x001);
  // The plane passed is -x - z = 1, since 0.6 + 0.6 = 1.2.
  EXPECT_EQ(UnitCubeEdgeOutcode(CVector3(-0.6f, 0, -0.6f)), 0x080);
  EXPECT_EQ(UnitCubeEdgeOutcode(CVector3(0, 0.6f, -0.6f)), 0x200);
  EXPECT_EQ(UnitCubeEdgeOutcode(CVector3(0, -0.6f, -0.6f)), 0x800);
  EXPECT_EQ(UnitCubeCornerOutcode(CVector3(0.5f, 0.5f, 0.5f)), 0);  // exactly 1.5: strict
  EXPECT_EQ(UnitCubeCornerOutcode(CVector3(0.6f, 0.6f, 0.6f)), 0x01);
  // Here x - y + z = 1.8 is over 1.5; turning any one sign drops the sum to 0.6.
  EXPECT_EQ(UnitCubeCornerOutcode(CVector3(0.6f, -0.6f, 0.6f)), 0x04);
  EXPECT_EQ(UnitCubeCornerOutcode(CVector3(-0.6f, -0.6f, -0.6f)), 0x80);
}

// The third argument is a mask of face bits to try. In the second case the plane y = 0.5 is
// reached only at the segment's end, where x = 1 is outside that face, so neither named face
// accepts it.
TEST(UnitCubeSegment, CrossesOnlyFacesItMeetsInsideTheCube) {
  // Straight through x: crosses both x faces inside the cube.
  EXPECT_TRUE(UnitCubeSegmentTest(CVector3(-2, 0, 0), CVector3(2, 0, 0), 0x01 | 0x02));
  // Meets the plane x = 0.5 at y = 1, outside the face.
  EXPECT_FALSE(UnitCubeSegmentTest(CVector3(0, 1.5f, 0), CVector3(1, 0.5f, 0), 0x01 | 0x04));
  // Only the faces named in the union are tried.
  EXPECT_FALSE(UnitCubeSegmentTest(CVector3(-2, 0, 0), CVector3(2, 0, 0), 0x04));
  EXPECT_EQ(UnitCubeLerpOutcode(CVector3(2, 0, 0), CVector3(0, 0, 0), 0.5f, 0x3f), 0x01);  // (1, 0, 0)
  // Shows which way the fraction runs: from the second point towards the first. 0 + 0.25 * 2 = 0.5
  // lies on the face and sets no bit; measured from the first point it would be x = 1.5 and give
  // 0x01. The 0.5 cases cannot tell the two apart.
  EXPECT_EQ(UnitCubeLerpOutcode(CVector3(2, 0, 0), CVector3(0, 0, 0), 0.25f, 0x3f), 0);
  EXPECT_EQ(UnitCubeLerpOutcode(CVector3(2, 2, 0), CVector3(0, 0, 0), 0.5f, 0x3f), 0x01 | 0x04);
  // The mask without 0x01 hides the x face, although the point (1, 1, 0) is beyond it.
  EXPECT_EQ(UnitCubeLerpOutcode(CVector3(2, 2, 0), CVector3(0, 0, 0), 0.5f, 0x3e), 0x04);
}

// False is a definite answer, given when both ends are beyond one same face. True only means that
// the outcodes could not rule a hit out: from (3, 0.5) to (0.5, 3) x + y stays 3.5, well past the
// corner's 2, yet the ends share no bit and the result is true.
TEST(CollidesWithLineSegment, ConservativeOutcodeTest) {
  struct Case {
    const char* what;
    CVector3 a, b;
    bool collides;
  } cases[] = {
      {"both beyond max x", {2, 0.5f, 0.5f}, {3, 0.2f, 0.9f}, false},
      {"both beyond min z", {0.5f, 0.5f, -1}, {5, 5, -2}, false},
      {"beyond max x and max y, passing beside the corner", {3, 0.5f, 0.5f}, {0.5f, 3, 0.5f}, true},
      {"first end inside", {0.5f, 0.5f, 0.5f}, {9, 9, 9}, true},
      {"second end inside", {9, 9, 9}, {0.5f, 0.5f, 0.5f}, true},
      {"one end on a face, the other beyond it", {1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},
      {"through the box", {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(kUnit.CollidesWithLineSegment(c.a, c.b), c.collides) << c.what;
}

TEST(IntersectsTriangle, Cases) {
  struct Case {
    const char* what;
    CVector3 v[3];
    bool overlaps;
  } cases[] = {
      {"wholly inside", {{0.1f, 0.1f, 0.1f}, {0.5f, 0.1f, 0.1f}, {0.1f, 0.5f, 0.1f}}, true},
      {"one vertex inside", {{0.5f, 0.5f, 0.5f}, {5, 0, 0}, {0, 5, 0}}, true},
      {"an edge through the box", {{-5, 0, 0}, {5, 0, 0}, {5, 0.1f, 0}}, true},
      {"a large triangle cutting through, found by a diagonal",
       {{-100, -100, 0}, {100, -100, 0}, {0, 100, 0}},
       true},
      {"beyond min z", {{0, 0, -2}, {1, 0, -3}, {0, 1, -2.5f}}, false},
      {"beyond different faces, not overlapping", {{4, 0, 0}, {0, 4, 0}, {0, 0, 4}}, false},
      {"cutting off a corner", {{1.5f, 0, 0}, {0, 1.5f, 0}, {0, 0, 1.5f}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kCube.IntersectsTriangle(c.v), c.overlaps) << c.what;
    // Swapping two vertices turns the triangle's normal round; the answer must not depend on it.
    const CVector3 reversed[3] = {c.v[0], c.v[2], c.v[1]};
    EXPECT_EQ(kCube.IntersectsTriangle(reversed), c.overlaps) << c.what << " (other winding)";
  }
}

// Separating-axis overlap of a triangle and a box in double precision, with the box grown by `margin`.
bool SeparatingAxisOverlap(const CBoundingBox& box, const CVector3 tri[3], double margin) {
  // With the box centre moved to the origin, the box covers the symmetric range -r to r on any
  // axis, which makes the comparison below simple.
  const double c[3] = {(box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5,
                       (box.min.z + box.max.z) * 0.5};
  // Half extents; a negative margin shrinks the box.
  const double h[3] = {(box.max.x - box.min.x) * 0.5 + margin, (box.max.y - box.min.y) * 0.5 + margin,
                       (box.max.z - box.min.z) * 0.5 + margin};
  double v[3][3];
  for (int k = 0; k < 3; ++k) {
    v[k][0] = tri[k].x - c[0];
    v[k][1] = tri[k].y - c[1];
    v[k][2] = tri[k].z - c[2];
  }
  // True when the projections of triangle and box on the axis do not meet. The axis need not have
  // unit length, because both sides scale with it. A zero axis, from an edge parallel to a box
  // axis, compares 0 with 0 and never separates.
  auto separated = [&](const double axis[3]) {
    double lo = 1e300, hi = -1e300;
    for (const auto& p : v) {
      const double d = p[0] * axis[0] + p[1] * axis[1] + p[2] * axis[2];
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    // Reach of the box along the axis, taken at its farthest corner. For half extents of 1 and
    // axis (16, 16, 16) it is 48, while a triangle on x + y + z = 4 projects to 64 and is
    // separated.
    const double r = h[0] * std::fabs(axis[0]) + h[1] * std::fabs(axis[1]) + h[2] * std::fabs(axis[2]);
    return lo > r || hi < -r;
  };
  double e[3][3];
  for (int k = 0; k < 3; ++k)
    for (int a = 0; a < 3; ++a) e[k][a] = v[(k + 1) % 3][a] - v[k][a];
  // The three face normals of the box come first.
  for (int a = 0; a < 3; ++a) {
    double axis[3] = {0, 0, 0};
    axis[a] = 1;
    if (separated(axis)) return false;
  }
  // Triangle normal from two edges; its direction and length do not matter to the test.
  const double n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                       e[0][0] * e[1][1] - e[0][1] * e[1][0]};
  if (separated(n)) return false;
  // Nine cross products of box axes and triangle edges. Without them, shapes that pass each other
  // edge to edge would be reported as overlapping.
  for (int a = 0; a < 3; ++a) {
    for (int k = 0; k < 3; ++k) {
      double unit[3] = {0, 0, 0};
      unit[a] = 1;
      const double axis[3] = {unit[1] * e[k][2] - unit[2] * e[k][1], unit[2] * e[k][0] - unit[0] * e[k][2],
                              unit[0] * e[k][1] - unit[1] * e[k][0]};
      if (separated(axis)) return false;
    }
  }
  // For two convex shapes, no separation on these 13 axes means that they overlap.
  return true;
}

TEST(IntersectsTriangle, AgreesWithASeparatingAxisReference) {
  test::CRandom random(5);
  int overlapping = 0, apart = 0;
  for (int round = 0; round < 5000; ++round) {
    const CBoundingBox box = random.Box(3);
    CVector3 tri[3];
    const float size = (round % 4 == 0) ? 30.0f : 4.0f;  // some large triangles that cut through boxes
    for (CVector3& p : tri)
      p = CVector3(random.Uniform(-size, size), random.Uniform(-size, size), random.Uniform(-size, size));
    // One verdict with the box slightly smaller, one with it slightly larger. If they agree, the
    // answer does not hang on a gap of about 0.001.
    const bool surely = SeparatingAxisOverlap(box, tri, -1e-3);
    const bool maybe = SeparatingAxisOverlap(box, tri, 1e-3);
    if (surely != maybe) continue;  // too close to call in single precision
    ASSERT_EQ(box.IntersectsTriangle(tri), surely) << round;
    (surely ? overlapping : apart)++;
  }
  // Guards against an empty success: skipped rounds or lopsided random input could otherwise leave
  // one answer hardly tried.
  EXPECT_GT(overlapping, 500);
  EXPECT_GT(apart, 500);
}

// The box falls along y over x and z from 0 to 1, while the triangle starts at x = 5. A miss
// writes t = 1 and clears the point, unlike IntersectSegment, but leaves the plane alone.
TEST(SweepAgainstTriangle, NoContact) {
  const CVector3 tri[3] = {{5, 0, 5}, {6, 0, 5}, {5, 0, 6}};
  Vector plane(9, 9, 9, 9);
  float t = 5;
  CVector3 point(9, 9, 9);
  EXPECT_FALSE(kUnit.SweepAgainstTriangle(tri, Vector(0, 1, 0, 0), CVector3(0, 0, 0), CVector3(0, -10, 0),
                                          plane, t, point));
  EXPECT_EQ(t, 1.0f);
  EXPECT_VEC3_EQ(point, 0, 0, 0);
  EXPECT_EQ(plane.w, 9);
}

TEST(SweepAgainstTriangle, CornerVertexAndEdgeContacts) {
  struct Case {
    const char* what;
    CVector3 tri[3];
    // Supplied by the caller and must contain the triangle: for the floor at y = -5, (0, 1, 0, 5)
    // gives -5 + 5 = 0.
    Vector trianglePlane;
    CVector3 move;
    // Fraction of the move. The floor is 5 below the box and the move is 10, giving 0.5. With the
    // surface at 0.95 the top face is already 0.05 past it, and (0.95 - 1) / 10 = -0.005 is
    // accepted; at 0.8 the result would be -0.02, which is not, so the bottom corners give 0.8 /
    // 10 = 0.08.
    float t;
    CVector3 point;
    // For a corner contact this is the triangle's own plane. For the tip and the edge it has a
    // normal against the motion instead, placed through the contact height: -3 + 3 = 0 for the
    // tip.
    Vector plane;
  } cases[] = {
      {"box corners land on a floor (the first corner found stays)",
       {{-100, -5, -100}, {100, -5, -100}, {0, -5, 100}},
       {0, 1, 0, 5},
       {0, -10, 0},
       0.5f,
       {0, -5, 0},
       {0, 1, 0, 5}},
      {"a triangle's tip meets the bottom face",
       {{0.5f, -3, 0.5f}, {0.5f, -10, -5}, {0.5f, -10, 6}},
       {1, 0, 0, -0.5f},
       {0, -10, 0},
       0.3f,
       {0.5f, 0, 0.5f},
       {0, 1, 0, 3}},
      {"a horizontal triangle edge meets a vertical box edge",
       {{-5, -2, 0.5f}, {5, -2, 0.5f}, {0, -20, 0.5f}},
       {0, 0, 1, -0.5f},
       {0, -10, 0},
       0.2f,
       {0, -2, 0.5f},
       {0, 1, 0, 2}},
      {"already touching: slightly negative time",
       {{-100, 0.95f, -100}, {100, 0.95f, -100}, {0, 0.95f, 100}},
       {0, -1, 0, 0.95f},
       {0, 10, 0},
       -0.005f,
       {0, 0.95f, 0},
       {0, -1, 0, 0.95f}},
      {"deeper than the slack: the far corners decide",
       {{-100, 0.8f, -100}, {100, 0.8f, -100}, {0, 0.8f, 100}},
       {0, -1, 0, 0.8f},
       {0, 10, 0},
       0.08f,
       {0, 0.8f, 0},
       {0, -1, 0, 0.8f}},
  };
  for (const Case& c : cases) {
    Vector plane(9, 9, 9, 9);
    float t = 5;
    CVector3 point(9, 9, 9);
    // A start away from the origin would expose any use of the absolute position.
    const CVector3 from(3, 3, 3);  // only the displacement to - from counts
    const CVector3 to(from.x + c.move.x, from.y + c.move.y, from.z + c.move.z);
    EXPECT_TRUE(kUnit.SweepAgainstTriangle(c.tri, c.trianglePlane, from, to, plane, t, point)) << c.what;
    EXPECT_NEAR(t, c.t, 1e-6) << c.what;
    EXPECT_VEC3_NEAR(point, c.point.x, c.point.y, c.point.z, 1e-5);
    EXPECT_NEAR(plane.x, c.plane.x, 1e-6) << c.what;
    EXPECT_NEAR(plane.y, c.plane.y, 1e-6) << c.what;
    EXPECT_NEAR(plane.z, c.plane.z, 1e-6) << c.what;
    EXPECT_NEAR(plane.w, c.plane.w, 1e-5) << c.what;
  }
}

// The top face at y = 1 has 2 to go to the edge at y = 3, so t = 2 / 10 = 0.2. The plane gives -3
// + 3 = 0 at the contact.
TEST(SweepAgainstTriangle, EdgeContactPlaneFacesAgainstTheMotion) {
  // As the edge case above but moving up into a triangle edge above the box.
  const CVector3 tri[3] = {{-5, 3, 0.5f}, {5, 3, 0.5f}, {0, 20, 0.5f}};
  Vector plane;
  float t;
  CVector3 point;
  ASSERT_TRUE(kUnit.SweepAgainstTriangle(tri, Vector(0, 0, 1, -0.5f), CVector3(0, 0, 0), CVector3(0, 10, 0),
                                         plane, t, point));
  EXPECT_NEAR(t, 0.2f, 1e-6);
  EXPECT_VEC3_NEAR(point, 0, 3, 0.5f, 1e-5);
  EXPECT_NEAR(plane.y, -1, 1e-6);  // the box moves up: the normal points down
  EXPECT_NEAR(plane.w, 3, 1e-5);   // through the contact on the moved top edge (y = 3)
}

}  // namespace
