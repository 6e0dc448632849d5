// CBoundingBox layout, validity, growth, numbering of its parts, VectorFromPoint and Render.

#include "math/BoundingBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "math/MathHooks.h"
#include "math/Vector2.h"
#include "tests/math/MathTestSupport.h"

namespace {

using test::SameBox;

// Checks the box's memory layout, its empty and invalid states, and the numbering of corners,
// faces, edges and octants, then growth through a matrix, the vector to a point and drawing. Part
// numbering is compared with tables of letter codes that Corner turns into coordinates. Growth by
// a matrix is run through the SSE, scalar and dispatching functions with the same expectations,
// and random cases are compared with slower double-precision calculations. The SSE switches and
// the wire-box hook are global state, so the tests that set them put them back before they end.
constexpr float kMax = std::numeric_limits<float>::max();
// Comparisons with NaN are false, which is how a NaN bound can be made to fail a min <= max check.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A corner written as three letters: lower case takes min, upper case max ("xYz" = (min.x, max.y, min.z)),
// or, in the face-triangle table, 'n' for min and 'X' for max.
CVector3 Corner(const CBoundingBox& box, const char* code) {
  // Anything but a capital X, Y or Z selects min, so one function reads both spellings: "XnX" is
  // (max.x, min.y, max.z).
  auto high = [](char c) { return c == 'X' || c == 'Y' || c == 'Z'; };
  return CVector3(high(code[0]) ? box.max.x : box.min.x, high(code[1]) ? box.max.y : box.min.y,
                  high(code[2]) ? box.max.z : box.min.z);
}

// Six different coordinates and sides of 3, 4 and 5, so a swapped axis or a min taken for max
// changes the result.
const CBoundingBox kBox(CVector3(1, 2, 3), CVector3(4, 6, 8));

// min takes 16 bytes because its w is part of the layout, and max follows directly. Code that
// reads the box or a matrix as plain floats depends on these offsets.
TEST(BoundingBoxLayout, FieldsSitWhereFilesAndGLExpectThem) {
  EXPECT_EQ(offsetof(CBoundingBox, min), 0u);
  EXPECT_EQ(offsetof(CBoundingBox, max), 16u);
  EXPECT_EQ(offsetof(Vector, w), 12u);
  EXPECT_EQ(offsetof(CVector3, z), 8u);
  EXPECT_EQ(offsetof(CVector2, y), 4u);
  Matrix m;
  // Rows are stored one after another without gaps: m[2][1] is float number 9.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(&m.m[r][c] - &m.m[0][0], 4 * r + c);
}

// The empty box is inside out, with min at the largest float and max at its negative. Any finite
// point then replaces both bounds, with no special case for the first one.
TEST(BoundingBox, DefaultIsTheEmptyBoxAndItIsInvalid) {
  const CBoundingBox box;
  EXPECT_EQ(box.min.x, kMax);
  EXPECT_EQ(box.min.y, kMax);
  EXPECT_EQ(box.min.z, kMax);
  EXPECT_EQ(box.max.x, -kMax);
  EXPECT_EQ(box.max.y, -kMax);
  EXPECT_EQ(box.max.z, -kMax);
  EXPECT_EQ(box.min.w, 1.0f);
  EXPECT_EQ(box.max.w, 1.0f);
  EXPECT_FLOAT_EQ(kMax, 3.4028235e38f);
  EXPECT_FALSE(box.IsValid());
  // Starts from a filled box, so Reset has to overwrite all the bounds and not merely keep
  // defaults.
  CBoundingBox other = kBox;
  other.Reset();
  EXPECT_TRUE(SameBox(other, box));
}

// Each axis needs min <= max. Equal bounds are valid, so a point or a flat box passes; one
// reversed axis or a NaN in either corner fails the whole box.
TEST(BoundingBox, Validity) {
  struct Case {
    CVector3 low, high;
    bool valid;
  } cases[] = {
      {{0, 0, 0}, {1, 1, 1}, true},     {{1, 2, 3}, {1, 2, 3}, true},  // a point
      {{1, 0, 0}, {1, 1, 1}, true},                                    // min.x == max.x
      {{0, 2, 0}, {1, 1, 1}, false},    {{0, 0, 2}, {1, 1, 1}, false},    {{kNaN, 0, 0}, {1, 1, 1}, false},
      {{0, 0, 0}, {1, kNaN, 1}, false}, {{0, 0, kNaN}, {1, 1, 1}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CBoundingBox(c.low, c.high).IsValid(), c.valid) << c.low.x << c.high.y;
}

// Bit 0 selects max on x, bit 1 on y, bit 2 on z. Corner 5 is binary 101, "XyZ", or (4, 2, 8)
// here. Octants use a different bit order.
TEST(BoundingBox, CornerBitsPickMaxOnXYZ) {
  const char* expected[8] = {"xyz", "Xyz", "xYz", "XYz", "xyZ", "XyZ", "xYZ", "XYZ"};
  for (int k = 0; k < 8; ++k) {
    const CVector3 want = Corner(kBox, expected[k]);
    EXPECT_VEC3_EQ(kBox.GetCorner(k), want.x, want.y, want.z);
  }
}

TEST(BoundingBoxExpand, PointAndBoxFormsGrowTheEmptyBoxInOneStep) {
  CBoundingBox box;
  // The first point must set min and max together. If a new minimum kept the maximum from being
  // tried, max would stay at its empty value.
  box.Expand(CVector3(1, 2, 3));
  EXPECT_TRUE(SameBox(box, CBoundingBox(CVector3(1, 2, 3), CVector3(1, 2, 3))));
  box.Expand(CVector3(-1, 5, 3));
  EXPECT_TRUE(SameBox(box, CBoundingBox(CVector3(-1, 2, 3), CVector3(1, 5, 3))));
  box.Expand(CBoundingBox());  // the empty box changes nothing
  EXPECT_TRUE(SameBox(box, CBoundingBox(CVector3(-1, 2, 3), CVector3(1, 5, 3))));
  box.Expand(kBox);
  EXPECT_TRUE(SameBox(box, CBoundingBox(CVector3(-1, 2, 3), CVector3(4, 6, 8))));
}

TEST(BoundingBoxMeasures, HugeCornersDoNotOverflow) {
  const CBoundingBox empty;
  // -kMax - kMax does not fit in a float, so the size has to be worked out in double.
  EXPECT_EQ(empty.SizeX(), -2.0 * kMax);
  // The squared sides are near 4.6e77, far past the float range but well within double.
  EXPECT_TRUE(std::isfinite(empty.GetBoundingSphereRadius()));
  EXPECT_VEC3_EQ(empty.GetCenter(), 0, 0, 0);
  // The sum of the corners passes the float range; the centre does not.
  const CBoundingBox high(CVector3(kMax / 2, 0, -kMax), CVector3(kMax, 2, -kMax / 2));
  // (0.5 + 1) / 2 = 0.75 of kMax, although the sum of 1.5 kMax would already be infinite in float.
  EXPECT_FLOAT_EQ(high.GetCenter().x, 0.75f * kMax);
  EXPECT_FLOAT_EQ(high.GetCenter().z, -0.75f * kMax);
  // Half the diagonal of a rectangle with both sides kMax / 2; the y size of 2 plays no part.
  EXPECT_DOUBLE_EQ(high.GetXZRadius(), std::sqrt(2.0) * (kMax / 2.0) * 0.5);
}

// The gap on an axis is the empty space between the two ranges, or 0 if they touch or overlap.
// OrvansteadDistance adds the gaps and MaxDistance takes the largest. In the first case they are 3
// - 1 = 2, 5 - 1 = 4 and 0, giving 6 and 4.
TEST(BoundingBoxMeasures, GapsAreStrictPerAxis) {
  const CBoundingBox unit(CVector3(0, 0, 0), CVector3(1, 1, 1));
  struct Case {
    CBoundingBox other;
    double sum, largest;
  } cases[] = {
      {CBoundingBox(CVector3(3, 5, 0), CVector3(4, 6, 1)), 6, 4},
      {CBoundingBox(CVector3(-3, -1, 2), CVector3(-2, 0, 2.5f)), 3, 2},  // below on x, touching on y
      {CBoundingBox(CVector3(1, 1, 1), CVector3(2, 2, 2)), 0, 0},        // touching at a corner
      {CBoundingBox(CVector3(0.2f, 0.2f, 0.2f), CVector3(0.8f, 0.8f, 0.8f)), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(unit.OrvansteadDistance(c.other), c.sum) << c.other.min.x;
    EXPECT_DOUBLE_EQ(unit.MaxDistance(c.other), c.largest) << c.other.min.x;
    // The box's gaps to each of its corners as points never exceed the gaps to the box.
    EXPECT_GE(unit.OrvansteadDistance(c.other.GetCorner(0)), c.sum);
  }
  // A point works like a box without size: gaps of 1 below on x, 0 on y and 2 above on z.
  EXPECT_DOUBLE_EQ(unit.OrvansteadDistance(CVector3(-1, 0.5f, 3)), 3);
  EXPECT_DOUBLE_EQ(unit.MaxDistance(CVector3(-1, 0.5f, 3)), 2);
}

// Both paths of the transformed Expand, and the one that dispatches.
using ExpandFn = void (CBoundingBox::*)(const CBoundingBox&, const Matrix&);
// Expand is overloaded, so the cast is needed to pick the form that takes a matrix.
const ExpandFn kExpandPaths[] = {&CBoundingBox::ExpandSSE, &CBoundingBox::ExpandScalar,
                                 static_cast<ExpandFn>(&CBoundingBox::Expand)};

// Equality is exact: an identity transform of these bounds may not add any rounding.
TEST(BoundingBoxExpand, EmptyBoxByIdentityIsExactlyTheSource) {
  for (ExpandFn expand : kExpandPaths) {
    CBoundingBox box;
    (box.*expand)(kBox, Matrix::Identity());
    EXPECT_TRUE(SameBox(box, kBox));
  }
}

TEST(BoundingBoxExpand, InvalidSourceLeavesTheBoxUnchanged) {
  const CBoundingBox sources[] = {CBoundingBox(), CBoundingBox(CVector3(0, 2, 0), CVector3(1, 1, 1)),
                                  CBoundingBox(CVector3(0, 0, kNaN), CVector3(1, 1, 1))};
  for (ExpandFn expand : kExpandPaths) {
    for (const CBoundingBox& source : sources) {
      // A source that is not rejected first would do real damage: corner by corner, the box
      // reversed on y would reach y = 2 + 5 = 7 and push the top of kBox up from 6. A translation
      // other than zero makes such growth visible.
      CBoundingBox box = kBox;
      (box.*expand)(source, test::Translation(5, 5, 5));
      EXPECT_TRUE(SameBox(box, kBox));
      // The same sources must also leave an empty box empty, not turn it into a valid one.
      CBoundingBox empty;
      (empty.*expand)(source, Matrix::Identity());
      EXPECT_TRUE(SameBox(empty, CBoundingBox()));
    }
  }
}

// A box without size has to stay without size. The cosine of 90 degrees may not come out as
// exactly zero, so min.x is only near 0, but min and max must still round to the same bits.
TEST(BoundingBoxExpand, PointBoxAddsItsTransformedPoint) {
  const CBoundingBox point(CVector3(1, 0, 0), CVector3(1, 0, 0));
  const Matrix m = test::Product(test::RotationY(90), test::Translation(0, 3, 0));  // (1,0,0) -> (0,3,-1)
  for (ExpandFn expand : kExpandPaths) {
    CBoundingBox box;
    (box.*expand)(point, m);
    EXPECT_NEAR(box.min.x, 0, 1e-6);
    EXPECT_EQ(box.min.y, 3);
    EXPECT_EQ(box.min.z, -1);
    EXPECT_TRUE(test::SameBits(box.min.x, box.max.x));
    EXPECT_TRUE(test::SameBits(box.min.y, box.max.y));
    EXPECT_TRUE(test::SameBits(box.min.z, box.max.z));
  }
}

// Column 3 would give x = 1 a w of 0.5 + 3 = 3.5. The expected values show that it is ignored and
// nothing is divided by it: min.x is 1 + 1 = 2 and max.z is 8 + 3 = 11.
TEST(BoundingBoxExpand, WStaysOneEvenForAProjectiveMatrix) {
  Matrix m = test::Translation(1, 2, 3);
  m.m[0][3] = 0.5f;
  m.m[3][3] = 3.0f;
  for (ExpandFn expand : kExpandPaths) {
    CBoundingBox box;
    (box.*expand)(kBox, m);
    EXPECT_EQ(box.min.w, 1.0f);
    EXPECT_EQ(box.max.w, 1.0f);
    EXPECT_FLOAT_EQ(box.min.x, 2);
    EXPECT_FLOAT_EQ(box.max.z, 11);
  }
}

// Against the eight corners transformed one by one in double precision, and SSE against scalar bit for bit.
TEST(BoundingBoxExpand, AgreesWithCornerByCornerTransformAndBothPathsGiveTheSameBits) {
  test::CRandom random(7);
  for (int round = 0; round < 500; ++round) {
    const CBoundingBox source = random.Box(20);
    const Matrix m = random.Affine();
    // Every third round grows an empty box, which shows the transformed bounds alone; the others
    // also test merging with bounds already there.
    const CBoundingBox start = (round % 3 == 0) ? CBoundingBox() : random.Box(20);
    CBoundingBox sse = start, scalar = start;
    sse.ExpandSSE(source, m);
    scalar.ExpandScalar(source, m);
    // Stricter than closeness: both paths must round alike, so the result does not depend on which
    // one runs. It also lets the checks below look at the SSE result only.
    ASSERT_TRUE(SameBox(sse, scalar)) << round;

    // The reference begins with the starting box, because Expand keeps the old bounds where they
    // are wider.
    double low[3] = {start.min.x, start.min.y, start.min.z};
    double high[3] = {start.max.x, start.max.y, start.max.z};
    for (int k = 0; k < 8; ++k) {
      const CVector3 c = source.GetCorner(k);
      double p[3];
      test::TransformPoint(m, c.x, c.y, c.z, p);
      for (int a = 0; a < 3; ++a) {
        low[a] = std::fmin(low[a], p[a]);
        high[a] = std::fmax(high[a], p[a]);
      }
    }
    const float got[2][3] = {{sse.min.x, sse.min.y, sse.min.z}, {sse.max.x, sse.max.y, sse.max.z}};
    for (int a = 0; a < 3; ++a) {
      // The tolerance grows with the value: about 1e-4 near zero and 0.0101 at 100, in step with
      // float rounding.
      EXPECT_NEAR(got[0][a], low[a], 1e-4 * (1 + std::fabs(low[a]))) << round;
      EXPECT_NEAR(got[1][a], high[a], 1e-4 * (1 + std::fabs(high[a]))) << round;
    }
    EXPECT_EQ(sse.min.w, 1.0f);
    EXPECT_EQ(sse.max.w, 1.0f);
  }
}

// The SSE path needs a nonzero probe word and, if a query is installed, a true answer from it. The
// word 2 counts as support just as the initial one does.
TEST(BoundingBoxExpand, SSEPathFollowsTheProbeWordAndTheEngineSetting) {
  EXPECT_TRUE(UseSSEPath());
  SetSSESupportWord(0);
  EXPECT_FALSE(UseSSEPath());
  SetSSESupportWord(2);
  static bool setting = false;
  // The query is asked again at each call, so changing the variable is enough. It is static so
  // that the lambda can use it without a capture and still convert to a plain function pointer.
  SetUseSSEExtensionQuery([] { return setting; });
  EXPECT_FALSE(UseSSEPath());
  setting = true;
  EXPECT_TRUE(UseSSEPath());
  // Without a query the probe word alone decides. This also leaves the global switch on for tests
  // that run later.
  SetUseSSEExtensionQuery(nullptr);
  EXPECT_TRUE(UseSSEPath());
}

// Planes go min x, max x, min y, max y, min z, max z. For max x, (-1, 0, 0, 4) gives 0 at x = 4
// and 1.5 at the centre's x = 2.5; a positive value means inside.
TEST(BoundingBox, FacePlanesPointInwardsAndPassThroughTheirFace) {
  const Vector expected[6] = {{1, 0, 0, -1}, {-1, 0, 0, 4}, {0, 1, 0, -2},
                              {0, -1, 0, 6}, {0, 0, 1, -3}, {0, 0, -1, 8}};
  const CVector3 centre(2.5f, 4, 5.5f);
  for (int i = 0; i < 6; ++i) {
    const Vector p = kBox.GetFacePlane(i);
    EXPECT_EQ(p.x, expected[i].x);
    EXPECT_EQ(p.y, expected[i].y);
    EXPECT_EQ(p.z, expected[i].z);
    EXPECT_EQ(p.w, expected[i].w);
    EXPECT_GT(p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w, 0) << i;
  }
}

// Triangles i and i + 6 are the two halves of face i and share a diagonal. For min x, triangle 0
// has corners nnn, nXn, nnX and triangle 6 has nnX, nXn, nXX. Vertex order is part of the check.
TEST(BoundingBox, FaceTrianglesFollowTheTableAndTileTheirFaces) {
  const char* table[12][3] = {
      {"nnn", "nXn", "nnX"}, {"XXX", "XnX", "XXn"}, {"nnn", "Xnn", "nnX"}, {"XXX", "nXX", "XXn"},
      {"nnn", "Xnn", "nXn"}, {"XXX", "nXX", "XnX"}, {"nnX", "nXn", "nXX"}, {"XnX", "Xnn", "XXn"},
      {"Xnn", "XnX", "nnX"}, {"nXX", "nXn", "XXn"}, {"Xnn", "XXn", "nXn"}, {"nXX", "nnX", "XnX"},
  };
  for (int i = 0; i < 12; ++i) {
    CVector3 out[3];
    kBox.GetFaceTriangle(i, out);
    for (int p = 0; p < 3; ++p) {
      const CVector3 want = Corner(kBox, table[i][p]);
      EXPECT_VEC3_EQ(out[p], want.x, want.y, want.z);
    }
  }
  // For faces 0..5, P0 + (P1 - P0) + (P2 - P0) is the fourth corner of the face: the pair spans it.
  for (int i = 0; i < 6; ++i) {
    CVector3 p[3];
    kBox.GetFaceTriangle(i, p);
    // On face 0 this is (1, 6, 3) + (1, 2, 8) - (1, 2, 3) = (1, 6, 8), the corner that triangle 0
    // leaves out.
    const CVector3 far(p[1].x + p[2].x - p[0].x, p[1].y + p[2].y - p[0].y, p[1].z + p[2].z - p[0].z);
    const Vector plane = kBox.GetFacePlane(i);
    for (const CVector3& q : {p[0], p[1], p[2], far}) {
      // Exact zero is a fair demand because all the values are small whole numbers, which float
      // holds without rounding.
      EXPECT_EQ(plane.x * q.x + plane.y * q.y + plane.z * q.z + plane.w, 0) << i;
    }
  }
}

TEST(BoundingBox, FaceTriangleOutsideTheRangeLeavesTheOutputAlone) {
  // One past the end, a negative index and a large one: nothing may be written for any of them.
  for (int index : {12, -1, 1000}) {
    CVector3 out[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    kBox.GetFaceTriangle(index, out);
    for (const CVector3& p : out) EXPECT_VEC3_EQ(p, 9, 9, 9);
  }
}

// Edges 0 to 3 run along z, 4 to 7 go round the min z face and 8 to 11 round the max z face. The
// direction is the whole edge, not a unit vector, so start + direction is the other end.
TEST(BoundingBox, EdgesRunBetweenTheNumberedCorners) {
  const char* edges[12][2] = {{"xyz", "xyZ"}, {"Xyz", "XyZ"}, {"xYz", "xYZ"}, {"XYz", "XYZ"},
                              {"xyz", "xYz"}, {"Xyz", "xyz"}, {"xYz", "XYz"}, {"XYz", "Xyz"},
                              {"xyZ", "xYZ"}, {"XyZ", "xyZ"}, {"xYZ", "XYZ"}, {"XYZ", "XyZ"}};
  for (int i = 0; i < 12; ++i) {
    CVector3 start, direction;
    kBox.GetEdge(i, start, direction);
    const CVector3 from = Corner(kBox, edges[i][0]), to = Corner(kBox, edges[i][1]);
    EXPECT_VEC3_EQ(start, from.x, from.y, from.z);
    EXPECT_VEC3_EQ(direction, to.x - from.x, to.y - from.y, to.z - from.z);
  }
  const CBoundingBox box(CVector3(0, 0, 0), CVector3(1, 2, 3));
  CVector3 start, direction;
  // Edge 5 runs from Xyz back to xyz, so its direction is negative; a version that always ran from
  // min to max would fail here.
  box.GetEdge(5, start, direction);
  EXPECT_VEC3_EQ(start, 1, 0, 0);
  EXPECT_VEC3_EQ(direction, -1, 0, 0);
  CVector3 untouched(7, 7, 7);
  // One vector serves as both outputs, so a write to either would show.
  box.GetEdge(12, untouched, untouched);
  EXPECT_VEC3_EQ(untouched, 7, 7, 7);
}

// Bit 0 selects the upper half of x, bit 1 of z and bit 2 of y, unlike GetCorner, where y comes
// before z. Octant 2 is therefore (0, 0, 4) to (1, 2, 8). Sides of 2, 4 and 8 make the halves 1, 2
// and 4, so a mix-up shows.
TEST(BoundingBox, OctantBitsSelectXThenZThenY) {
  const CBoundingBox box(CVector3(0, 0, 0), CVector3(2, 4, 8));
  for (int i = 0; i < 8; ++i) {
    const CBoundingBox o = box.GetOctant(i);
    EXPECT_EQ(o.min.x, (i & 1) ? 1 : 0);
    EXPECT_EQ(o.max.x, (i & 1) ? 2 : 1);
    EXPECT_EQ(o.min.z, (i & 2) ? 4 : 0);
    EXPECT_EQ(o.max.z, (i & 2) ? 8 : 4);
    EXPECT_EQ(o.min.y, (i & 4) ? 2 : 0);
    EXPECT_EQ(o.max.y, (i & 4) ? 4 : 2);
    EXPECT_EQ(o.min.w, 1);
    EXPECT_EQ(o.max.w, 1);
    // GetPoint returns the same box as GetOctant for these indices.
    EXPECT_TRUE(SameBox(box.GetPoint(i), o));
  }
  // Opposite octants meet at the centre (1, 2, 4), leaving no gap or overlap between them.
  const CBoundingBox o0 = box.GetOctant(0), o7 = box.GetOctant(7);
  EXPECT_EQ(o0.max.x, o7.min.x);
  EXPECT_EQ(o0.max.y, o7.min.y);
  EXPECT_EQ(o0.max.z, o7.min.z);
  // An index outside 0 to 7 gives the empty box, which IsValid rejects and which adds nothing to
  // an Expand.
  EXPECT_TRUE(SameBox(box.GetOctant(8), CBoundingBox()));
  EXPECT_TRUE(SameBox(box.GetOctant(-1), CBoundingBox()));
}

// The result runs from the nearest place on the box to the point, and is zero inside. For (4, 0,
// 0) it is 4 - 1 = 3; with the box moved to x = 10, its face is at 11 and 14 - 11 = 3.
TEST(BoundingBoxVectorFromPoint, SimpleCases) {
  const CBoundingBox box(CVector3(-1, -1, -1), CVector3(1, 1, 1));
  const Matrix identity = Matrix::Identity();
  EXPECT_VEC3_EQ(box.VectorFromPoint(CVector3(0.5f, -0.5f, 0.9f), identity), 0, 0, 0);
  EXPECT_VEC3_EQ(box.VectorFromPoint(CVector3(4, 0, 0), identity), 3, 0, 0);
  EXPECT_VEC3_EQ(box.VectorFromPoint(CVector3(-3, 3, 0), identity), -2, 2, 0);
  EXPECT_VEC3_EQ(box.VectorFromPoint(CVector3(14, 0, 0), test::Translation(10, 0, 0)), 3, 0, 0);
  // Row 0 all zero: that axis contributes nothing.
  Matrix flat = identity;
  flat.m[0][0] = 0;
  // The box is squeezed flat onto x = 0, so the full 5 remains on x, while z still loses its half
  // extent: 3 - 1 = 2.
  EXPECT_VEC3_EQ(box.VectorFromPoint(CVector3(5, 0, 3), flat), 5, 0, 2);
}

// Against the nearest point found in the box's own space: the point taken back through the inverse
// transform, clamped to the box, and brought out again.
TEST(BoundingBoxVectorFromPoint, MatchesTheNearestPointOfTheOrientedBox) {
  test::CRandom random(11);
  for (int round = 0; round < 200; ++round) {
    const CBoundingBox box = random.Box(5);
    // Scales stay at 0.5 or more, so their reciprocals in the inverse exist and stay small.
    const float sx = random.Uniform(0.5f, 3), sy = random.Uniform(0.5f, 3), sz = random.Uniform(0.5f, 3);
    const double angle = random.Uniform(-180, 180);
    const float tx = random.Uniform(-10, 10), ty = random.Uniform(-10, 10), tz = random.Uniform(-10, 10);
    // Scaling before rotating keeps the box's axes at right angles. The reference needs this: with
    // skewed axes, clamping each coordinate on its own would not give the nearest point.
    const Matrix m = test::Product(test::Product(test::Scaling(sx, sy, sz), test::RotationY(angle)),
                                   test::Translation(tx, ty, tz));
    // The inverse undoes the steps in reverse order: translation, then rotation, then scale.
    const Matrix inverse =
        test::Product(test::Product(test::Translation(-tx, -ty, -tz), test::RotationY(-angle)),
                      test::Scaling(1 / sx, 1 / sy, 1 / sz));
    const CVector3 p(random.Uniform(-30, 30), random.Uniform(-30, 30), random.Uniform(-30, 30));
    double local[3];
    test::TransformPoint(inverse, p.x, p.y, p.z, local);
    const double low[3] = {box.min.x, box.min.y, box.min.z}, high[3] = {box.max.x, box.max.y, box.max.z};
    // At right angles each axis can be settled alone: a coordinate inside the range stays, one
    // outside moves to the nearer bound.
    for (int a = 0; a < 3; ++a) local[a] = std::fmin(std::fmax(local[a], low[a]), high[a]);
    double nearest[3];
    test::TransformPoint(m, local[0], local[1], local[2], nearest);
    SCOPED_TRACE(round);
    EXPECT_VEC3_NEAR(box.VectorFromPoint(p, m), p.x - nearest[0], p.y - nearest[1], p.z - nearest[2], 2e-3);
  }
}

// Holds copies, not references, because the hook's arguments may be gone by the time the test
// looks at them.
struct CWireBoxCall {
  CBoundingBox box;
  Vector colour;
  Matrix matrix;
  float value;
};
// Global so that the hook, a lambda without captures, can reach it.
std::vector<CWireBoxCall> gWireBoxCalls;

TEST(BoundingBox, RenderHandsValidBoxesToTheWireBoxHook) {
  gWireBoxCalls.clear();
  kBox.Render(Vector(1, 0, 0, 1));  // no hook: nothing happens
  SetWireBoxHook([](const CBoundingBox& box, const Vector& colour, const Matrix& matrix, float value) {
    gWireBoxCalls.push_back({box, colour, matrix, value});
    return false;
  });
  kBox.Render(Vector(1, 0.5f, 0, 1));
  CBoundingBox(CVector3(0, 2, 0), CVector3(1, 1, 1)).Render(Vector(1, 1, 1, 1));  // min.y > max.y
  CBoundingBox().Render(Vector(1, 1, 1, 1));
  // Removed before the assertion, since a failing ASSERT_EQ leaves the test at once and would keep
  // the hook installed for later tests.
  SetWireBoxHook(nullptr);
  // One call out of three attempts with the hook set: the reversed and the empty box never arrive.
  // It also makes sure that element 0 exists for the checks below.
  ASSERT_EQ(gWireBoxCalls.size(), 1u);
  EXPECT_TRUE(SameBox(gWireBoxCalls[0].box, kBox));
  EXPECT_EQ(gWireBoxCalls[0].colour.y, 0.5f);
  // The caller passes only a colour; Render itself supplies this 1 and the identity matrix.
  EXPECT_EQ(gWireBoxCalls[0].value, 1.0f);
  const Matrix identity = Matrix::Identity();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(gWireBoxCalls[0].matrix.m[r][c], identity.m[r][c]);
}

}  // namespace
