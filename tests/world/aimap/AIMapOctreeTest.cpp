// The AI map as a whole: clearing, tile numbers, the pathfinder's factory, and the tile octree: when it
// splits, which tiles reach into an octant, the pre-order numbering, the statistics line and the
// lookup of candidate tiles at a position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "tests/world/aimap/AIMapFixture.h"

namespace test {
namespace {

class AIMapOctreeTest : public AIMapFixture {
 protected:
  // A tile with no grid whose box is the given one.
  CAIMapTile* BoxTile(const CVector3& lo, const CVector3& hi) {
    auto tile = std::make_unique<CAIMapTile>();
    tile->Bounds.Set(lo, hi);
    return AddTile(std::move(tile));
  }
  // The tiles the leaves under node `at` list.
  std::set<const CAIMapTile*> Under(int32_t at) const {
    std::set<const CAIMapTile*> tiles;
    const CAIMapOctreeNode& node = map_->OctreeNodes[at];
    for (int32_t i = node.First; i < node.First + node.Count; ++i) tiles.insert(map_->TileIndex[i]);
    for (int32_t child : node.Children)
      if (child != 0)
        for (const CAIMapTile* tile : Under(child)) tiles.insert(tile);
    return tiles;
  }
  std::set<const CAIMapTile*> Lookup(const CVector3& p) const {
    std::set<const CAIMapTile*> tiles;
    for (const CAIMapTile* tile : map_->LookupTiles(p)) tiles.insert(tile);
    return tiles;
  }
  bool Logged(const std::string& text) {
    for (auto& [type, line] : NewLines())
      if (line == text) return true;
    return false;
  }
};

// A factory that notes what is asked of it.
class CNotingFactory final : public CAIMapPathfinderFactory {
 public:
  CAIMapPathfinder* CreatePathfinder(CAIMap& map) override {
    notes += "create ";
    made = &map;
    return new CAIMapPathfinder();
  }
  void ClearSearch(CAIMapPathfinder&) override { notes += "clear "; }
  void DestroyPathfinder(CAIMapPathfinder* pathfinder) override {
    notes += "destroy ";
    delete pathfinder;
  }
  std::string notes;
  CAIMap* made = nullptr;
};

TEST_F(AIMapOctreeTest, ClearEmptiesTheMapAndResetsTheBounds) {
  AddTile(MakeTile({"oo"}));
  map_->Bounds.Set(CVector3(0, 0, 0), CVector3(10, 10, 10));
  map_->BuildOctree();
  map_->Sources.push_back(nullptr);
  map_->Clear();
  EXPECT_TRUE(map_->Tiles.empty());
  EXPECT_TRUE(map_->Sources.empty());
  EXPECT_EQ(map_->TileIndex.Count(), 0);
  EXPECT_EQ(map_->OctreeNodes.Count(), 0);
  EXPECT_EQ(map_->Bounds.min.x, FLT_MAX);
  EXPECT_EQ(map_->Bounds.min.z, FLT_MAX);
  EXPECT_EQ(map_->Bounds.max.y, -FLT_MAX);
  EXPECT_EQ(map_->Bounds.min.w, 1.0f);
  EXPECT_EQ(map_->Bounds.max.w, 1.0f);
  EXPECT_EQ(map_->Pathfinder, nullptr) << "no factory installed";
}

TEST_F(AIMapOctreeTest, TileNumbersAreListPlacesAndMinusOneForNullAndStrangers) {
  CAIMapTile* a = AddTile(MakeTile({"o"}));
  CAIMapTile* b = AddTile(MakeTile({"o"}));
  const auto stranger = MakeTile({"o"});
  EXPECT_EQ(map_->GetTileNumber(a), 0);
  EXPECT_EQ(map_->GetTileNumber(b), 1);
  EXPECT_EQ(map_->GetTileNumber(nullptr), -1);
  EXPECT_EQ(map_->GetTileNumber(stranger.get()), -1);
  EXPECT_EQ(map_->GetTile(1), b);
  EXPECT_EQ(map_->GetTile(2), nullptr);
  EXPECT_EQ(map_->GetTile(-1), nullptr);
}

TEST_F(AIMapOctreeTest, AnInstalledFactoryMakesClearsAndDestroysTheMapsPathfinder) {
  CNotingFactory factory;
  SetAIMapPathfinderFactory(&factory);
  auto map = std::make_unique<CAIMap>();
  EXPECT_EQ(factory.made, map.get());
  EXPECT_NE(map->Pathfinder, nullptr);
  map->Clear();
  map.reset();
  SetAIMapPathfinderFactory(nullptr);
  // Destruction clears the map (and so the search) before the pathfinder goes.
  EXPECT_EQ(factory.notes, "create clear clear destroy ");
}

TEST_F(AIMapOctreeTest, EightTilesOrNineInA40UnitBoxMakeOneLeaf) {
  struct {
    int tiles;
    float extent;
  } cases[] = {{8, 1000.0f}, {9, 40.0f}, {1, 1000.0f}, {0, 1000.0f}};
  for (const auto& c : cases) {
    map_->Clear();
    std::vector<CAIMapTile*> tiles;
    for (int i = 0; i < c.tiles; ++i) {
      const float x = static_cast<float>(i) * c.extent / 10.0f;
      tiles.push_back(BoxTile(CVector3(x, 0, 0), CVector3(x + 1, 1, 1)));
    }
    map_->Bounds.Set(CVector3(0, 0, 0), CVector3(c.extent, c.extent, c.extent));
    map_->BuildOctree();
    ASSERT_EQ(map_->OctreeNodes.Count(), 1) << c.tiles;
    EXPECT_EQ(map_->OctreeNodes[0].First, 0);
    EXPECT_EQ(map_->OctreeNodes[0].Count, c.tiles);
    for (int32_t child : map_->OctreeNodes[0].Children) EXPECT_EQ(child, 0);
    ASSERT_EQ(map_->TileIndex.Count(), c.tiles);
    for (int i = 0; i < c.tiles; ++i) EXPECT_EQ(map_->TileIndex[i], tiles[static_cast<size_t>(i)]);
    EXPECT_TRUE(Logged("Octree stats: 1 nodes, " + std::to_string(c.tiles) + " layer pointers")) << c.tiles;
  }
}

TEST_F(AIMapOctreeTest, TilesReachFortyUpAndFiveDownIntoTheOctants) {
  // Box 0..100 on every axis, split at 50. Seven tiles at high x keep away from the low-x octants; the
  // top of `below` is 30 under the upper octants' floor (it reaches 40 up), the bottom of `above` 6 over
  // the lower octants' ceiling (it reaches 5 down).
  for (int i = 0; i < 7; ++i) BoxTile(CVector3(80, 10.0f * i, 80), CVector3(90, 10.0f * i + 1, 90));
  CAIMapTile* below = BoxTile(CVector3(10, 10, 10), CVector3(20, 20, 20));
  CAIMapTile* above = BoxTile(CVector3(10, 56, 10), CVector3(20, 57, 20));
  map_->Bounds.Set(CVector3(0, 0, 0), CVector3(100, 100, 100));
  map_->BuildOctree();
  const CAIMapOctreeNode& root = map_->OctreeNodes[0];
  EXPECT_EQ(root.Count, 0) << "an inner node keeps no tiles";
  ASSERT_NE(root.Children[0], 0);
  ASSERT_NE(root.Children[4], 0);
  EXPECT_EQ(root.Children[0], 1) << "pre-order: the first child of the root is node 1";
  EXPECT_EQ(Under(root.Children[0]), (std::set<const CAIMapTile*>{below}));
  EXPECT_EQ(Under(root.Children[4]), (std::set<const CAIMapTile*>{below, above}));
  // Low x with high z, and high x with low z: no tile reaches there.
  EXPECT_EQ(root.Children[2], 0);
  EXPECT_EQ(root.Children[1], 0);
  // Pre-order: every child comes after its parent and before its later siblings' subtrees.
  for (int32_t i = 0; i < map_->OctreeNodes.Count(); ++i) {
    int32_t previous = i;
    for (int32_t child : map_->OctreeNodes[i].Children) {
      if (child == 0) continue;
      EXPECT_GT(child, previous);
      previous = child;
    }
  }
  EXPECT_TRUE(Logged("Octree stats: " + std::to_string(map_->OctreeNodes.Count()) + " nodes, " +
                     std::to_string(map_->TileIndex.Count()) + " layer pointers"));
}

TEST_F(AIMapOctreeTest, LookupDescendsIntoTheOctantOfThePositionAndFindsItsLeaf) {
  for (int i = 0; i < 7; ++i) BoxTile(CVector3(80, 10.0f * i, 80), CVector3(90, 10.0f * i + 1, 90));
  CAIMapTile* below = BoxTile(CVector3(10, 10, 10), CVector3(20, 20, 20));
  CAIMapTile* above = BoxTile(CVector3(10, 56, 10), CVector3(20, 57, 20));
  map_->Bounds.Set(CVector3(0, 0, 0), CVector3(100, 100, 100));
  EXPECT_TRUE(map_->LookupTiles(CVector3(15, 15, 15)).empty()) << "no octree yet";
  map_->BuildOctree();
  using Tiles = std::set<const CAIMapTile*>;
  EXPECT_EQ(Lookup(CVector3(15, 15, 15)), (Tiles{below}));
  EXPECT_EQ(Lookup(CVector3(15, 70, 15)), (Tiles{below, above}));
  // On the split plane the first octant that holds it (faces included) wins.
  EXPECT_EQ(Lookup(CVector3(15, 50, 15)), (Tiles{below}));
  // An octant without a child, and a place outside the root box, end at an inner node: nothing.
  EXPECT_TRUE(Lookup(CVector3(15, 15, 85)).empty());
  EXPECT_TRUE(Lookup(CVector3(-5, 15, 15)).empty());
  EXPECT_TRUE(Lookup(CVector3(std::numeric_limits<float>::quiet_NaN(), 15, 15)).empty());
  bool errorLogged = false;
  for (auto& [type, line] : NewLines()) errorLogged |= type == 1;
  EXPECT_TRUE(errorLogged) << "a position that is no number is an error";
  EXPECT_EQ(Lookup(CVector3(85, 30, 85)).size(), 6u) << "tiles 0 to 5 reach below 50";
}

TEST_F(AIMapOctreeTest, InvalidBoundsBuildNoOctree) {
  AddTile(MakeTile({"o"}));
  map_->BuildOctree();
  EXPECT_EQ(map_->OctreeNodes.Count(), 0);
  EXPECT_EQ(map_->TileIndex.Count(), 0);
  for (auto& [type, line] : NewLines()) EXPECT_EQ(line.find("Octree stats"), std::string::npos);
}

}  // namespace
}  // namespace test
