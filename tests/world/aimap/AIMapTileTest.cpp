// The AI map's tiles and nodes: the staggered grid's cells and positions, the neighbour steps, the
// direction towards a position, the ring search for a nearby node (against a literal walk of every
// step), heights against the height range, direction bytes and the link table.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/world/aimap/AIMapFixture.h"

namespace test {
namespace {

class AIMapTileTest : public AIMapFixture {};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(AIMapTileTest, PositionToNodeTruncatesTowardZeroAndShiftsOddColumnsHalfARow) {
  const auto tile = MakeTile({"oooo", "oooo"}, 100.0f, 200.0f);
  struct {
    float x, z;
    int32_t c, r;
  } cases[] = {
      {100.0f - 4.0f, 200.0f, 0, 0},   // up to 5 units before the origin is column 0
      {100.0f + 5.0f, 200.0f, 1, 0},   // the next column starts 5 on
      {100.0f - 5.5f, 200.0f, -1, 0},  // beyond that the column is outside
      {105.0f, 200.0f + 2.4f, 1, 0},   // odd column: rows start at the origin
      {100.0f, 200.0f + 2.4f, 0, 0},   // even column: rows start 2.5 before it
      {100.0f, 200.0f + 2.6f, 0, 1},  {105.0f, 200.0f + 2.6f, 1, 0},
      {112.0f, 200.0f + 7.6f, 2, 2},  {kNaN, 200.0f, -1, 0},  // no number: outside (and column -1 is odd)
      {100.0f, kNaN, 0, -1},
  };
  for (const auto& c : cases) {
    int32_t column = 99, row = 99;
    tile->PositionToNode(CVector3(c.x, 0.0f, c.z), column, row);
    EXPECT_EQ(column, c.c) << c.x << ", " << c.z;
    EXPECT_EQ(row, c.r) << c.x << ", " << c.z;
  }
}

TEST_F(AIMapTileTest, CellsLieOnTheStaggeredGridWithTheTileTopForEmptyCells) {
  const auto tile = MakeTile({"o.oo", "oooo", "ooob"}, 100.0f, 200.0f);
  struct {
    int32_t c, r;
    bool node;
    float x, y, z;
  } cases[] = {
      {0, 0, true, 102.5f, 10.0f, 200.0f},
      {1, 0, false, 107.5f, 30.0f, 202.5f},  // empty: the tile's maximum y
      {3, 2, true, 117.5f, 20.0f, 212.5f},
      {2, 2, true, 112.5f, 10.0f, 210.0f},
      {5, 1, false, 127.5f, 30.0f, 207.5f},  // outside the grid, by the same formula
      {-1, 0, false, 97.5f, 30.0f, 202.5f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tile->GetNode(c.c, c.r) != nullptr, c.node) << c.c << ", " << c.r;
    const CVector3 p = tile->GetNodePosition(c.c, c.r);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.c << ", " << c.r;
    EXPECT_NEAR(p.y, c.y, 0.005f) << c.c << ", " << c.r;
    EXPECT_FLOAT_EQ(p.z, c.z) << c.c << ", " << c.r;
  }
  EXPECT_EQ(tile->GetNodeSlot(4, 0), nullptr);
  EXPECT_EQ(tile->GetNodeSlot(0, -1), nullptr);
  ASSERT_NE(tile->GetNodeSlot(3, 2), nullptr);
  EXPECT_EQ(*tile->GetNodeSlot(3, 2), tile->GetNode(3, 2));
}

TEST_F(AIMapTileTest, NeighbourStepsFollowTheTableAndTheOppositeStepLeadsBack) {
  // (dc, dr) of directions 0..5 from an even and an odd column.
  const int32_t even[6][2] = {{0, -1}, {-1, -1}, {-1, 0}, {0, 1}, {1, 0}, {1, -1}};
  const int32_t odd[6][2] = {{0, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}};
  const auto tile = MakeTile({"oooooo", "oooooo", "oooooo", "oooooo"});
  for (int32_t start : {2, 3}) {
    for (int32_t d = 0; d < 6; ++d) {
      int32_t c = start, r = 2;
      CAIMapTile::StepToNeighbour(c, r, d);
      const int32_t* step = (start & 1) ? odd[d] : even[d];
      EXPECT_EQ(c - start, step[0]) << start << " " << d;
      EXPECT_EQ(r - 2, step[1]) << start << " " << d;
      EXPECT_EQ(tile->GetNeighbourNode(start, 2, d), tile->GetNode(c, r));
      // Same-column neighbours are 5 apart, the others sqrt(31.25); the direction points at them.
      const CVector3 a = tile->GetNodePosition(start, 2);
      const CVector3 b = tile->GetNodePosition(c, r);
      const float distance = std::hypot(b.x - a.x, b.z - a.z);
      EXPECT_NEAR(distance, (d == 0 || d == 3) ? 5.0f : std::sqrt(31.25f), 1e-4f);
      EXPECT_EQ(tile->DirectionToPosition(start, 2, b), d) << start << " " << d;
      CAIMapTile::StepToNeighbour(c, r, (d + 3) % 6);
      EXPECT_EQ(c, start);
      EXPECT_EQ(r, 2);
    }
  }
}

TEST_F(AIMapTileTest, NeighbourCountsSeeOnlyTheNodesOfTheGrid) {
  const auto tile = MakeTile({"ooo", "o.o", "ooo"});
  struct {
    int32_t c, r, count;
  } cases[] = {{0, 0, 2}, {1, 0, 4}, {2, 0, 2}, {0, 1, 3}, {1, 1, 6}, {2, 1, 3}, {1, 2, 2}, {5, 5, 0}};
  for (const auto& c : cases) EXPECT_EQ(tile->CountNeighbours(c.c, c.r), c.count) << c.c << ", " << c.r;
  const auto full = MakeTile({"ooo", "ooo", "ooo"});
  EXPECT_EQ(full->CountNeighbours(1, 1), 6);
  EXPECT_EQ(full->CountNeighbours(2, 1), 4);
}

// The ring search as it reads: every step of every ring, the four cells in order.
bool LiteralRingSearch(const CAIMapTile& tile, const CVector3& p, int32_t& c, int32_t& r) {
  int32_t c0, r0;
  tile.PositionToNode(p, c0, r0);
  for (int32_t R = 0;; ++R) {
    if (c0 - R < 0 && c0 + R >= tile.Columns && r0 - R < 0 && r0 + R >= tile.Rows) return false;
    for (int32_t l = c0 - R; l <= c0 + R; ++l) {
      const int32_t cells[4][2] = {{l, r0 - R}, {l, r0 + R}, {c0 - R, r0 - R + 1}, {c0 + R, r0 - R + 1}};
      float best = FLT_MAX;
      bool found = false;
      for (const auto& cell : cells) {
        if (!tile.GetNode(cell[0], cell[1])) continue;
        const CVector3 q = tile.GetNodePosition(cell[0], cell[1]);
        const float s = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
        if (s < best) {
          best = s;
          c = cell[0];
          r = cell[1];
        }
        found = true;
      }
      if (found) return true;
    }
  }
}

TEST_F(AIMapTileTest, RingSearchTakesTheFirstStepThatMeetsANodeAndTheFirstOfEqualScores) {
  // The position is cell (2, 2)'s.
  const CVector3 at(12.5f, 10.0f, 10.0f);
  struct {
    std::vector<std::string> picture;
    float y;
    bool found;
    int32_t c, r;
  } cases[] = {
      {{".....", ".....", "..o..", ".....", "....."}, 10.0f, true, 2, 2},
      // Ring 0 also looks one row on.
      {{".....", ".....", ".....", "..o..", "....."}, 10.0f, true, 2, 3},
      // Columns 1 and 3 at the same distance: the first looked at wins; a height nearer the position
      // wins by the 3D distance.
      {{".....", ".....", ".o.o.", ".....", "....."}, 10.0f, true, 1, 2},
      {{".....", ".....", ".o.b.", ".....", "....."}, 20.0f, true, 3, 2},
      // The first step of ring 1 meets (1, 3); the nearer (2, 1) of a later step is never looked at.
      {{".....", "..o..", ".....", ".o...", "....."}, 10.0f, true, 1, 3},
      {{".....", ".....", ".....", ".....", "....."}, 10.0f, false, 7, 7},
  };
  for (const auto& c : cases) {
    const auto tile = MakeTile(c.picture);
    int32_t column = 7, row = 7;
    EXPECT_EQ(tile->FindNearestNode(CVector3(at.x, c.y, at.z), column, row), c.found) << c.picture[2];
    EXPECT_EQ(column, c.c) << c.picture[1] << "|" << c.picture[2] << "|" << c.picture[3];
    EXPECT_EQ(row, c.r) << c.picture[1] << "|" << c.picture[2] << "|" << c.picture[3];
  }
  int32_t column = 7, row = 7;
  EXPECT_FALSE(MakeTile({"ooo"})->FindNearestNode(CVector3(kNaN, 0, 0), column, row));
  EXPECT_FALSE(MakeTile({"ooo"})->FindNearestNode(CVector3(1e30f, 0, 0), column, row));
  EXPECT_EQ(column, 7);
}

TEST_F(AIMapTileTest, RingSearchAgreesWithAWalkOfEveryStepInAndFarAroundTheGrid) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-120.0f, 160.0f);
  std::uniform_real_distribution<float> height(0.0f, 40.0f);
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<std::string> picture(static_cast<size_t>(3 + trial % 6));
    for (std::string& row : picture) {
      row.resize(static_cast<size_t>(2 + trial % 7));
      for (char& cell : row) cell = "..ob"[random() % 4];
    }
    const auto tile = MakeTile(picture, 10.0f, -20.0f);
    for (int k = 0; k < 50; ++k) {
      const CVector3 p(coordinate(random), height(random), coordinate(random));
      int32_t c1 = -9, r1 = -9, c2 = -9, r2 = -9;
      const bool expected = LiteralRingSearch(*tile, p, c1, r1);
      ASSERT_EQ(tile->FindNearestNode(p, c2, r2), expected) << trial << " " << p.x << " " << p.z;
      EXPECT_EQ(c2, c1) << trial << " " << p.x << " " << p.z;
      EXPECT_EQ(r2, r1) << trial << " " << p.x << " " << p.z;
    }
  }
}

TEST_F(AIMapTileTest, HeightsQuantiseTo32768LevelsAndClampToTheRange) {
  SetAIMapHeightRange(-100.0f, 100.0f);
  struct {
    float height;
    uint32_t level;
  } cases[] = {{-100.0f, 0},  {-150.0f, 0}, {100.0f, 32767}, {250.0f, 32767},
               {0.0f, 16383}, {kNaN, 0},    {-99.99f, 1},    {99.99f, 32765}};
  for (const auto& c : cases) {
    CAIMapNode node;
    node.Word = 0xABCD8000u | 0x1234u;
    node.SetHeight(c.height);
    EXPECT_EQ(node.Word & CAIMapNode::kHeightMask, c.level) << c.height;
    EXPECT_EQ(node.Word & ~CAIMapNode::kHeightMask, 0xABCD8000u) << "the other bits stay";
  }
  CAIMapNode node;
  node.Word = 32767;
  EXPECT_FLOAT_EQ(node.GetHeight(), 100.0f);
  node.Word = 0x80000000u;
  EXPECT_FLOAT_EQ(node.GetHeight(), -100.0f);
  node.SetHeight(37.3f);
  EXPECT_NEAR(node.GetHeight(), 37.3f, 200.0f / 32767.0f);
  // A new node: no height, no link, no wall reached.
  const CAIMapNode fresh;
  EXPECT_EQ(fresh.Word, 0u);
  EXPECT_EQ(fresh.LinkNumber, 0);
  EXPECT_EQ(fresh.WallDistance, 255);
}

TEST_F(AIMapTileTest, DirectionBytesEncodeTheAngleAndTheTableDecodesThem) {
  struct {
    float x, z;
    int byte;
  } cases[] = {{1, 0, 128}, {0, 1, 192}, {0, -1, 65}, {-1, 0, 255}, {1, 1, 160}, {kNaN, 0, 1}};
  for (const auto& c : cases) EXPECT_EQ(EncodeDirectionByte(c.x, c.z), c.byte) << c.x << ", " << c.z;
  const CAIMapDirection& east = DecodeDirectionByte(128);
  EXPECT_FLOAT_EQ(east.x, 1.0f);
  EXPECT_FLOAT_EQ(east.z, 0.0f);
  EXPECT_EQ(DecodeDirectionByte(0).x, 0.0f);
  EXPECT_EQ(DecodeDirectionByte(0).z, 0.0f);
  // Every byte but the first and the last (both -x) comes back from its own direction; no direction
  // gives 0.
  EXPECT_EQ(EncodeDirectionByte(DecodeDirectionByte(1).x, DecodeDirectionByte(1).z), 255);
  for (int k = 2; k < 255; ++k) {
    const CAIMapDirection& d = DecodeDirectionByte(static_cast<uint8_t>(k));
    EXPECT_NEAR(std::hypot(d.x, d.z), 1.0f, 1e-6f);
    EXPECT_EQ(EncodeDirectionByte(d.x, d.z), k);
  }
  for (int degrees = 0; degrees < 360; ++degrees) {
    const float a = static_cast<float>(degrees) * 0.0174533f;
    EXPECT_NE(EncodeDirectionByte(std::cos(a), std::sin(a)), 0);
  }
}

TEST_F(AIMapTileTest, LinkNumbersCountUpFromOneAndEnsureKeepsAnExistingEntry) {
  const auto tile = MakeTile({"ooo"});
  CAIMapNode& a = *tile->GetNode(0, 0);
  CAIMapNode& b = *tile->GetNode(2, 0);
  EXPECT_EQ(tile->GetNodeLink(a), nullptr);
  CAIMapLinkEntry* first = tile->EnsureNodeLink(a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(a.LinkNumber, 1);
  EXPECT_EQ(first->FirstBridge, nullptr);
  EXPECT_EQ(first->Direction, 0);
  first->Direction = 77;
  EXPECT_NE(tile->EnsureNodeLink(b), nullptr);
  EXPECT_EQ(b.LinkNumber, 2);
  EXPECT_EQ(tile->EnsureNodeLink(a)->Direction, 77);
  EXPECT_EQ(tile->LinkTable.Count(), 2);
  EXPECT_EQ(tile->GetNodeLink(a), &tile->LinkTable[0]);
  // A number past the table names nothing.
  CAIMapNode stray;
  stray.LinkNumber = 9;
  EXPECT_EQ(tile->GetNodeLink(stray), nullptr);
}

}  // namespace
}  // namespace test
