// The tile pathfinder on small AI maps: the node lookup's height window and its choice between
// overlapping tiles, same-tile searches, the tile corridor and paths across bridges, the closed-node
// limit of PF_FEWSTEPSONLY, the smoothing of an extracted path, the statistics line and the limits of
// the node words' 15-bit fields on a map too large for one search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/character/ai/PathMapFixture.h"

namespace test {
namespace {

class TilePathfinderTest : public PathMapFixture {
 protected:
  std::vector<CVector3> Path(CTilePathfinder& pf) {
    std::vector<CVector3> path;
    pf.ExtractPath(path);
    return path;
  }
};

TEST_F(TilePathfinderTest, FindNodeAcceptsThreeBelowAndUnderThirtyAbove) {
  CAIMapTile* tile = PictureTile({"ooo", "ooo", "ooo"});
  Finish();
  const CVector3 node = tile->GetNodePosition(1, 1);
  struct CCase {
    float offset;  // position y minus the node's height
    bool found;
  };
  const CCase cases[] = {{-3.0f, true}, {-3.5f, false}, {0.0f, true}, {29.5f, true}, {30.0f, false}};
  for (const CCase& c : cases) {
    CAIMapTile* found = nullptr;
    int32_t column = -1, row = -1;
    const bool ok = FindNode(*map_, CVector3(node.x, node.y + c.offset, node.z), found, column, row);
    EXPECT_EQ(ok, c.found) << "offset " << c.offset;
    if (ok) {
      EXPECT_EQ(found, tile);
      EXPECT_EQ(column, 1);
      EXPECT_EQ(row, 1);
    }
  }
  CAIMapTile* found = nullptr;
  int32_t column = -1, row = -1;
  EXPECT_FALSE(FindNode(*map_, CVector3(900.0f, 10.0f, 900.0f), found, column, row));
}

TEST_F(TilePathfinderTest, FindNodeTakesTheHigherOfOverlappingTiles) {
  for (const bool lowFirst : {true, false}) {
    map_->Clear();
    CAIMapTile* low = nullptr;
    CAIMapTile* high = nullptr;
    if (lowFirst) low = PictureTile({"ooo", "ooo", "ooo"});
    high = PictureTile({"bbb", "bbb", "bbb"});
    if (!lowFirst) low = PictureTile({"ooo", "ooo", "ooo"});
    Finish();
    const CVector3 p = high->GetNodePosition(1, 1);
    for (const float y : {p.y + 1.0f, p.y - 2.0f}) {
      CAIMapTile* found = nullptr;
      int32_t column = -1, row = -1;
      ASSERT_TRUE(FindNode(*map_, CVector3(p.x, y, p.z), found, column, row));
      EXPECT_EQ(found, high) << "low tile first: " << lowFirst << ", y " << y;
    }
    EXPECT_NE(low, high);
  }
}

TEST_F(TilePathfinderTest, SameTileSearchHasNoCorridorAndEndsAtTheDestinationPoint) {
  CAIMapTile* tile = GridTile(6, 6, 0.0f, 0.0f, [](int32_t, int32_t) { return true; });
  CAIMapTile* other = GridTile(3, 3, 100.0f, 0.0f, [](int32_t, int32_t) { return true; });
  SetBridges(tile, {{5, 5, other, 0, 0}});
  Finish();
  CTilePathfinder pf(*map_);
  const CVector3 destination = tile->GetNodePosition(4, 3) + CVector3(1.0f, 1.0f, 0.7f);
  ASSERT_TRUE(pf.BeginSearch(Above(tile, 0, 0), destination, 0));
  EXPECT_EQ(pf.Corridor, std::vector<CAIMapTile*>{tile});
  EXPECT_FALSE(pf.IsCorridor(other));
  EXPECT_EQ(pf.Run(FarDeadline()), CTilePathfinder::RESULT_FOUND);
  const std::vector<CVector3> path = Path(pf);
  ASSERT_GE(path.size(), 2u);
  EXPECT_EQ(path.back(), destination);
  EXPECT_EQ(CountLines(NewLines(), "PF stats: "), 1);
  pf.ClearSearch();
  EXPECT_TRUE(WordsClean());
  // Idle again.
  EXPECT_EQ(pf.Run(FarDeadline()), CTilePathfinder::RESULT_IDLE);
}

TEST_F(TilePathfinderTest, PathAcrossABridgeComesBackThroughTheBridgeSteps) {
  CAIMapTile* a = GridTile(5, 3, 0.0f, 0.0f, [](int32_t, int32_t) { return true; });
  CAIMapTile* b = GridTile(5, 3, 100.0f, 0.0f, [](int32_t, int32_t) { return true; });
  CAIMapTile* aside = GridTile(3, 3, -100.0f, 0.0f, [](int32_t, int32_t) { return true; });
  SetBridges(a, {{4, 1, b, 0, 1}, {0, 0, aside, 2, 2}});
  Finish();
  CTilePathfinder pf(*map_);
  const CVector3 destination = Above(b, 4, 1);
  ASSERT_TRUE(pf.BeginSearch(Above(a, 0, 1), destination, 0));
  EXPECT_TRUE(pf.IsCorridor(a));
  EXPECT_TRUE(pf.IsCorridor(b));
  EXPECT_FALSE(pf.IsCorridor(aside));
  // The start tile's exit is the bridge's node; the goal tile costs nothing more.
  EXPECT_EQ(a->SearchColumn, 4);
  EXPECT_EQ(a->SearchRow, 1);
  EXPECT_EQ(b->SearchCost, 0.0f);
  ASSERT_EQ(pf.Run(FarDeadline()), CTilePathfinder::RESULT_FOUND);
  EXPECT_FALSE(pf.BridgeSteps.empty());
  const std::vector<CVector3> path = Path(pf);
  // Four steps in a, the bridge, five nodes of b, then the destination point.
  ASSERT_EQ(path.size(), 10u);
  EXPECT_EQ(path.back(), destination);
  EXPECT_LT(path.front().x, 50.0f);
  int inB = 0;
  for (const CVector3& p : path) inB += p.x > 100.0f;
  EXPECT_GE(inB, 4);
  pf.ClearSearch();
  EXPECT_TRUE(WordsClean());
  EXPECT_TRUE(pf.Corridor.empty());
}

TEST_F(TilePathfinderTest, WithoutABridgeTheOtherTileHasNoPath) {
  CAIMapTile* a = GridTile(5, 3, 0.0f, 0.0f, [](int32_t, int32_t) { return true; });
  CAIMapTile* b = GridTile(5, 3, 100.0f, 0.0f, [](int32_t, int32_t) { return true; });
  Finish();
  CTilePathfinder pf(*map_);
  ASSERT_TRUE(pf.BeginSearch(Above(a, 0, 1), Above(b, 4, 1), 0));
  EXPECT_EQ(pf.Run(FarDeadline()), CTilePathfinder::RESULT_NO_PATH);
  EXPECT_EQ(pf.GetStatistics().Removed, 15);
  EXPECT_EQ(CountLines(NewLines(), "PF stats: "), 1);
}

TEST_F(TilePathfinderTest, FewStepsOnlyGivesUpAfter1024ClosedNodes) {
  CAIMapTile* a = GridTile(50, 50, 0.0f, 0.0f, [](int32_t, int32_t) { return true; });
  CAIMapTile* unreachable = GridTile(1, 1, 600.0f, 600.0f, [](int32_t, int32_t) { return true; });
  Finish();
  struct CCase {
    int32_t flags;
    int32_t closed;
  };
  for (const CCase& c : {CCase{0, 2500}, CCase{PF_FEWSTEPSONLY, 1025}}) {
    CTilePathfinder pf(*map_);
    ASSERT_TRUE(pf.BeginSearch(Above(a, 0, 0), Above(unreachable, 0, 0), c.flags));
    EXPECT_EQ(pf.Run(FarDeadline()), CTilePathfinder::RESULT_NO_PATH);
    EXPECT_EQ(pf.GetStatistics().Removed, c.closed) << "flags " << c.flags;
    pf.ClearSearch();
  }
  EXPECT_TRUE(WordsClean());
}

TEST_F(TilePathfinderTest, ThreePointPathKeepsItsEndsAndAveragesTheMiddle) {
  CAIMapTile* tile = PictureTile({"o", "o", "o"});
  Finish();
  CTilePathfinder pf(*map_);
  const CVector3 destination = tile->GetNodePosition(0, 2) + CVector3(1.0f, 1.0f, 0.5f);
  ASSERT_TRUE(pf.BeginSearch(Above(tile, 0, 0), destination, 0));
  ASSERT_EQ(pf.Run(FarDeadline()), CTilePathfinder::RESULT_FOUND);
  const std::vector<CVector3> path = Path(pf);
  ASSERT_EQ(path.size(), 3u);
  const CVector3 n1 = tile->GetNodePosition(0, 1);
  const CVector3 n2 = tile->GetNodePosition(0, 2);
  EXPECT_EQ(path[0], n1);
  EXPECT_TRUE(path[1].equal((n1 + n2 + destination) * (1.0f / 3.0f), 1e-4f));
  EXPECT_EQ(path[2], destination);
}

TEST_F(TilePathfinderTest, DeadlinePassedAnswersDeadlineAndTheSearchResumes) {
  CAIMapTile* tile = GridTile(30, 30, 0.0f, 0.0f, [](int32_t, int32_t) { return true; });
  Finish();
  CTilePathfinder pf(*map_);
  ASSERT_TRUE(pf.BeginSearch(Above(tile, 0, 0), Above(tile, 29, 29), 0));
  EXPECT_EQ(pf.Run(gGlobalTimer.GetUniversalTime() - CGameTime::FromSeconds(1.0)),
            CTilePathfinder::RESULT_DEADLINE);
  EXPECT_EQ(CountLines(NewLines(), "PF stats: "), 0);
  EXPECT_EQ(pf.Run(FarDeadline()), CTilePathfinder::RESULT_FOUND);
}

TEST_F(TilePathfinderTest, HideSearchEndsAtANodeWithCoverAwayFromTheThreat) {
  struct CCase {
    int32_t size;
    bool cover;  // node (size - 2, size / 2) has a cover direction pointing away from the threat
    int32_t result;
  };
  for (const CCase& c :
       {CCase{20, true, CTilePathfinder::RESULT_FOUND}, CCase{20, false, CTilePathfinder::RESULT_NO_PATH},
        CCase{60, false, CTilePathfinder::RESULT_FOUND}}) {
    map_->Clear();
    CAIMapTile* tile = GridTile(c.size, c.size, 0.0f, 0.0f, [](int32_t, int32_t) { return true; });
    const int32_t hc = c.size - 2, hr = c.size / 2;
    const CVector3 threat = Above(tile, c.size / 2, c.size / 2);
    if (c.cover) {
      const CVector3 away = tile->GetNodePosition(hc, hr) - threat;
      tile->EnsureNodeLink(*tile->GetNode(hc, hr))->Direction = EncodeDirectionByte(away.x, away.z);
    }
    Finish();
    CTilePathfinder pf(*map_);
    ASSERT_TRUE(pf.BeginSearch(Above(tile, c.size / 2 + 1, c.size / 2), threat, PF_HIDE));
    EXPECT_EQ(pf.Corridor.size(), 0u);
    ASSERT_EQ(pf.Run(FarDeadline()), c.result) << "size " << c.size << ", cover " << c.cover;
    if (c.result != CTilePathfinder::RESULT_FOUND) continue;
    std::vector<CVector3> path = Path(pf);
    ASSERT_FALSE(path.empty());
    if (c.cover) {
      EXPECT_EQ(path.back(), tile->GetNodePosition(hc, hr));
    } else {
      // After 1,600 closed nodes: the open node farthest from the threat.
      EXPECT_EQ(pf.GetStatistics().Removed, CTilePathfinder::kHideClosedLimit + 1);
      EXPECT_GT((path.back() - threat).length(), 100.0f);
    }
    pf.ClearSearch();
    EXPECT_TRUE(WordsClean());
  }
}

// A map where one search closes more nodes than the node words can count bridge steps for: every node
// of a 240 x 240 tile has a bridge of its own into a second tile, and a wall across the first tile
// makes the search flood it before it reaches the goal's bridge. The search ends as no path, logged,
// instead of storing bridge indices that wrap.
TEST_F(TilePathfinderTest, SearchEndsBeforeBridgeStepsOutgrowTheNodeWord) {
  constexpr int32_t kSize = 240;
  constexpr int32_t kWallRow = 120;
  CAIMapTile* a = GridTile(kSize, kSize, 0.0f, 0.0f,
                           [](int32_t c, int32_t r) { return r != kWallRow || c == kSize - 1; });
  // Isolated nodes: (2c, 2r) for every node of a, and the goal in the far corner.
  constexpr int32_t kGoal = 2 * kSize + 1;
  CAIMapTile* b = GridTile(kGoal + 1, kGoal + 1, 5000.0f, 0.0f, [](int32_t c, int32_t r) {
    return (c % 2 == 0 && r % 2 == 0 && c < 2 * kSize && r < 2 * kSize) || (c == kGoal && r == kGoal);
  });
  std::vector<CBridgeSpec> bridges;
  for (int32_t r = 0; r < kSize; ++r)
    for (int32_t c = 0; c < kSize; ++c)
      if (a->GetNode(c, r)) bridges.push_back({c, r, b, 2 * c, 2 * r});
  bridges.push_back({0, kWallRow + 1, b, kGoal, kGoal});
  SetBridges(a, bridges);
  Finish();
  CTilePathfinder pf(*map_);
  ASSERT_TRUE(pf.BeginSearch(Above(a, 0, kWallRow - 1), Above(b, kGoal, kGoal), 0));
  EXPECT_EQ(pf.Run(FarDeadline()), CTilePathfinder::RESULT_NO_PATH);
  EXPECT_EQ(static_cast<int32_t>(pf.BridgeSteps.size()), CTilePathfinder::kMaxBridgeSteps);
  const auto lines = NewLines();
  int errors = 0;
  for (const auto& [type, text] : lines) errors += type == 1 && text.find("no path") != std::string::npos;
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(CountLines(lines, "PF stats: "), 1);
  pf.ClearSearch();
  EXPECT_TRUE(WordsClean());
}

}  // namespace
}  // namespace test
