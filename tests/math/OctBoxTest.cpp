// Grid cells, cell boxes and the walk of a moving cell box towards a target cell.

#include "math/OctBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

// Both corners are cells that belong to the box, so equal corners make a box of one cell.
COctBox Box(int16_t x0, int16_t y0, int16_t z0, int16_t x1, int16_t y1, int16_t z1) {
  return COctBox(COctElement(x0, y0, z0), COctElement(x1, y1, z1));
}

// The world centre of a cell, y counted from 1024.
float CentreDot(float ux, float uy, float uz, int cx, int cy, int cz) {
  // A cell is 5 units wide and the centre is half a cell in. Cell y = 1025 has its centre at 1.5 *
  // 5 = 7.5.
  return ux * ((cx + 0.5f) * 5) + uy * ((cy - 1024 + 0.5f) * 5) + uz * ((cz + 0.5f) * 5);
}

TEST(OctBox, LayoutAndDefaults) {
  // Fixes the packing: three 16-bit coordinates without padding, and the second corner directly
  // after the first.
  EXPECT_EQ(offsetof(COctElement, z), 4u);
  EXPECT_EQ(offsetof(COctBox, max), 6u);
  const COctBox box;
  EXPECT_EQ(box.min.x, 0);
  EXPECT_EQ(box.min.z, 0);
  EXPECT_EQ(box.max.x, 2048);
  EXPECT_EQ(box.max.y, 2048);
  EXPECT_EQ(box.max.z, 2048);
}

struct WalkCase {
  const char* what;
  COctBox self, moving;
  COctElement target;
  bool hit;
  // The step of the hit divided by the number of steps; compared only when `hit` is true.
  float t;
};

TEST(OctBoxWalk, Cases) {
  // The walk carries the moving box's min towards the target and tests steps 0 to n - 1, so the
  // target position itself is not tested. With three steps along x, a box at x = 2 is hit at 2/3
  // and one at x = 3 is missed. Walking down y from 1030 to 1020, the last position tested is
  // 1021, above a box that ends at 1010.
  const WalkCase cases[] = {
      {"overlapping at the start",
       Box(10, 10, 10, 20, 20, 20),
       Box(12, 12, 12, 13, 13, 13),
       {30, 12, 12},
       true,
       0},
      {"overlapping at the start from cell (0, 0, 0): the first test is skipped",
       Box(-5, -5, -5, 5, 5, 5),
       Box(0, 0, 0, 1, 1, 1),
       {3, 0, 0},
       true,
       1.0f / 3},
      {"target is the start: no walk", Box(-5, -5, -5, 5, 5, 5), Box(1, 1, 1, 1, 1, 1), {1, 1, 1}, false, 0},
      {"three cells along +x reach the third position",
       Box(2, 5, 5, 2, 5, 5),
       Box(0, 5, 5, 0, 5, 5),
       {3, 5, 5},
       true,
       2.0f / 3},
      {"three cells along +x never test the target",
       Box(3, 5, 5, 3, 5, 5),
       Box(0, 5, 5, 0, 5, 5),
       {3, 5, 5},
       false,
       0},
      {"touching counts: the moved max meets this min",
       Box(3, 5, 5, 4, 5, 5),
       Box(0, 5, 5, 1, 5, 5),
       {10, 5, 5},
       true,
       0.2f},
      {"walking down y", Box(7, 1000, 7, 7, 1010, 7), Box(7, 1030, 7, 7, 1031, 7), {7, 1020, 7}, false, 0},
      {"walking down y into the box",
       Box(7, 1000, 7, 7, 1025, 7),
       Box(7, 1030, 7, 7, 1031, 7),
       {7, 1020, 7},
       true,
       0.5f},
      {"passing beside", Box(5, 0, 3, 5, 10, 3), Box(0, 5, 0, 0, 5, 0), {10, 5, 0}, false, 0},
  };
  for (const WalkCase& c : cases) {
    // Values no hit could give, since t lies between 0 and 1 and the direction has unit length;
    // they show whether a miss wrote to its outputs.
    float t = -7;
    Vector r(9, 9, 9, 9);
    EXPECT_EQ(c.self.Intersects(c.moving, c.target, t, r), c.hit) << c.what;
    if (c.hit) {
      EXPECT_FLOAT_EQ(t, c.t) << c.what;
    } else {
      EXPECT_EQ(t, -7) << c.what;  // nothing written on false
      EXPECT_EQ(r.x, 9) << c.what;
      EXPECT_EQ(r.w, 9) << c.what;
    }
  }
}

TEST(OctBoxWalk, HitDescribesTheDirectionAndTheTruncatedCell) {
  // Down y from (7, 1030, 7): u = (0, -1, 0); the hit at step 5 is at y = 1025 exactly.
  float t;
  Vector r;
  ASSERT_TRUE(
      Box(7, 1000, 7, 7, 1025, 7).Intersects(Box(7, 1030, 7, 7, 1031, 7), COctElement(7, 1020, 7), t, r));
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, -1);
  EXPECT_EQ(r.z, 0);
  // r.w is the direction dotted with the world centre of the cell reached, here -1 * 7.5.
  EXPECT_FLOAT_EQ(r.w, CentreDot(0, -1, 0, 7, 1025, 7));
}

TEST(OctBoxWalk, DiagonalWalkStopsAtTheFirstPositionInTheBox) {
  // From (10, 10, 10) towards (20, 20, 20): 18 unit steps along the diagonal; the position rounds to
  // cell 11 twice (steps 1 and 2) and first reaches cell 15 at step 8 (10 + 8 / sqrt(3) = 14.62).
  const COctBox self = Box(15, 15, 15, 16, 16, 16);
  float t;
  Vector r;
  ASSERT_TRUE(self.Intersects(Box(10, 10, 10, 10, 10, 10), COctElement(20, 20, 20), t, r));
  // The distance is sqrt(300) = 17.32, which is rounded up to 18 steps; t divides by that count
  // and not by the distance.
  EXPECT_FLOAT_EQ(t, 8.0f / 18);
  const float u = 1.0f / std::sqrt(3.0f);
  EXPECT_NEAR(r.x, u, 1e-6);
  EXPECT_NEAR(r.y, u, 1e-6);
  EXPECT_NEAR(r.z, u, 1e-6);
  // The world centre comes from the truncated position (14), not the nearest cell (15).
  EXPECT_NEAR(r.w, CentreDot(u, u, u, 14, 14, 14), 1e-2);
  // Towards (14, 14, 14) the last position tested (step 6) is still in cell 13.
  EXPECT_FALSE(self.Intersects(Box(10, 10, 10, 10, 10, 10), COctElement(14, 14, 14), t, r));
}

TEST(OctBoxWalk, DifferencesAndCellsWrapAt16Bits) {
  // From x = 32000 towards x = -32000: the 16-bit difference is +1536, so the walk runs up through
  // 32767 and continues at -32768.
  float t;
  Vector r;
  const COctBox wrapped = Box(-32768, 0, 0, -32768, 0, 0);
  ASSERT_TRUE(wrapped.Intersects(Box(32000, 0, 0, 32000, 0, 0), COctElement(-32000, 0, 0), t, r));
  // Step 768 reaches 32000 + 768 = 32768, which wraps to -32768, the only cell of the box.
  EXPECT_FLOAT_EQ(t, 768.0f / 1536);
  EXPECT_EQ(r.x, 1);
}

TEST(OctElement, MeasuresDoNotWrap) {
  // The sums need more than 16 bits and the roots are cut, not rounded: 32768 * sqrt(3) = 56755.8
  // gives 56755. distance_xz leaves out y.
  EXPECT_EQ(COctElement(-32768, -32768, -32768).distance(), 56755);
  EXPECT_EQ(COctElement(-32768, 5, -32768).distance_xz(), 46340);
  EXPECT_EQ(COctElement(-32768, -32768, -32768).manhattan_distance(), 98304);
  EXPECT_EQ(COctElement(3, -4, 0).distance(), 5);
  EXPECT_EQ(COctElement(1, 1, 1).distance(), 1);
  // Unlike the measures, the sum is stored in 16 bits: 1 + 32767 wraps to -32768 and the other
  // coordinates are not touched.
  const COctElement sum = COctElement(1, 2, 3) + COctElement(32767, 0, 0);
  EXPECT_EQ(sum.x, -32768);
  EXPECT_EQ(sum.y, 2);
}

TEST(OctBox, GapsNearnessAndMaxDistance) {
  const COctBox unit = Box(0, 0, 0, 1, 1, 1);
  // The gap is the difference of the facing corners, 2 - 1 = 1 for neighbours. MaxDistance counts
  // the empty cells between, one less than the largest gap, and is 0 for boxes that touch or
  // overlap.
  EXPECT_EQ(unit.GapTo(Box(2, 0, 0, 3, 1, 1), 0), 1);  // side by side
  EXPECT_EQ(unit.GapTo(Box(-7, 0, 0, -3, 1, 1), 0), 3);
  EXPECT_EQ(unit.MaxDistance(Box(2, 0, 0, 3, 1, 1)), 0);
  EXPECT_EQ(unit.MaxDistance(Box(2, -6, 0, 3, -3, 1)), 2);  // the y gap of 3 beats the x gap of 1
  EXPECT_EQ(unit.MaxDistance(Box(0, 0, 0, 1, 1, 1)), 0);
  // The three numbers are limits for x, y and z, each tested on its own: the last case below fails
  // on x although y and z allow 9.
  EXPECT_TRUE(unit.IsNear(COctElement(3, 0, 0), 2, 0, 0));
  EXPECT_FALSE(unit.IsNear(COctElement(3, 0, 0), 1, 0, 0));
  EXPECT_TRUE(unit.IsNear(COctElement(-2, 1, 1), 2, 0, 0));
  // The largest int as a limit must still accept cells on both sides; a 32-bit sum of corner and
  // limit, 1 + 2147483647, would overflow.
  EXPECT_TRUE(unit.IsNear(COctElement(100, 0, 0), 2147483647, 0, 0));
  EXPECT_TRUE(unit.IsNear(COctElement(-100, 0, 0), 2147483647, 0, 0));
  EXPECT_TRUE(unit.IsNear(Box(4, 0, 0, 5, 1, 1), 3, 0, 0));
  EXPECT_FALSE(unit.IsNear(Box(4, 0, 0, 5, 1, 1), 2, 9, 9));
}

TEST(OctBox, TileFormHoldsTheCentresOfItsCellsOnly) {
  const COctBox box = Box(-2, 1020, 3, 1, 1026, 3);
  const CBoundingBox world = box.ConvertToTileForm();
  EXPECT_EQ(world.min.w, 1);
  EXPECT_EQ(world.max.w, 1);
  // The ranges run one cell past the box on each side in x and y, so the nearest centres outside
  // are tested too.
  for (int x = -3; x <= 2; ++x) {
    for (int y = 1019; y <= 1027; ++y) {
      const CVector3 centre((x + 0.5f) * 5, (y - 1024 + 0.5f) * 5, (3 + 0.5f) * 5);
      const bool inside = x >= -2 && x <= 1 && y >= 1020 && y <= 1026;
      EXPECT_EQ(world.IsPointInside(centre), inside) << x << " " << y;
    }
  }
  COctBox grown = Box(0, 0, 0, 1, 1, 1);
  grown.Expand(COctElement(5, 7, -2));
  EXPECT_EQ(grown.min.z, -2);
  EXPECT_EQ(grown.max.y, 7);
  // Expanding only moves corners outwards: min.x drops to -1, while max.x keeps the 5 from the
  // cell added before.
  grown.Expand(Box(-1, -1, -1, 0, 0, 0));
  EXPECT_EQ(grown.min.x, -1);
  EXPECT_EQ(grown.max.x, 5);
}

}  // namespace
