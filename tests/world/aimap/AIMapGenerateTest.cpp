// The AI map's generation over a real scene: walkable box objects and collision meshes as surfaces,
// touching surfaces of one kind as one tile, a node every 5 units, nodes where a character does not fit
// taken out by the free-space test in a real ODE world, tiles that fell apart split, the terrain tile,
// the generation objects' physics, the log lines, and the map saved and loaded byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapSources.h"
#include "world/terrain/TerrainTile.h"

namespace {

class AIMapGenerate : public test::FreeSpaceFixture {
 protected:
  void SetUp() override {
    FreeSpaceFixture::SetUp();
    previousDebug_ = gGameDebugFeel;
    gGameDebugFeel = &debug_;
    map_ai_ = GetAIMap(manager_.get());
    ASSERT_NE(map_ai_, nullptr);
  }
  void TearDown() override {
    gGameDebugFeel = previousDebug_;
    FreeSpaceFixture::TearDown();
  }
  // A walkable "Static BBox" of the size standing on y = 0 (its top at `size.y`), placed at the point.
  CMeshObject* Box(const char* name, int32_t walkable, const CVector3& size, const CVector3& at,
                   const CVector3& angles = {0, 0, 0}, int32_t collisionType = 1) {
    CMeshTemplate* tmpl =
        Template(collisionType, {-size.x / 2, 0, -size.z / 2}, {size.x / 2, size.y, size.z / 2});
    tmpl->Walkable = walkable;
    return Object(name, tmpl, at, angles);
  }
  // The map's log lines since the last look, without their types.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (auto& [type, text] : NewLines()) lines.push_back(text);
    return lines;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  static int32_t CountNodes(const CAIMapTile& tile) {
    int32_t n = 0;
    for (int32_t r = 0; r < tile.Rows; ++r)
      for (int32_t c = 0; c < tile.Columns; ++c) n += tile.GetNode(c, r) ? 1 : 0;
    return n;
  }
  // The tile whose box holds the point in x and z, or null.
  CAIMapTile* TileAt(float x, float z) const {
    for (const auto& tile : map_ai_->Tiles)
      if (x >= tile->Bounds.min.x && x <= tile->Bounds.max.x && z >= tile->Bounds.min.z &&
          z <= tile->Bounds.max.z)
        return tile.get();
    return nullptr;
  }

  CAIMap* map_ai_ = nullptr;
  CGameDebugFeel debug_{0, nullptr};
  CGameDebugFeel* previousDebug_ = nullptr;
};

TEST_F(AIMapGenerate, TheUpwardFaceOfABoxIsItsSurfaceEvenUpsideDown) {
  struct CCase {
    const char* name;
    CVector3 angles;
    float top;  // the height of the face that points up
  };
  for (const CCase& c : {CCase{"upright", {0, 0, 0}, 4.0f}, CCase{"upside down", {180, 0, 0}, 0.0f},
                         CCase{"on its side", {0, 0, 90}, 1.5f}}) {
    SCOPED_TRACE(c.name);
    map_ai_->Clear();
    CMeshObject* box = Box("Box", 1, {3, 4, 3}, {100.04f, 0, 200}, c.angles);
    map_ai_->AddObjectSurfaces(box);
    ASSERT_EQ(map_ai_->Sources.size(), 1u);
    const auto* quad = dynamic_cast<const CAIMapQuadSource*>(map_ai_->Sources[0].get());
    ASSERT_NE(quad, nullptr);
    for (const CVector3& corner : quad->Corners) {
      EXPECT_NEAR(corner.y, c.top, 1e-4f);
      // Snapped to a tenth: 100.04 +- 1.5 gives 98.5 and 101.5.
      EXPECT_NEAR(corner.x * 10.0f, std::round(corner.x * 10.0f), 1e-3f);
    }
    EXPECT_NEAR(quad->Bounds.max.y - quad->Bounds.min.y, 0.1f, 1e-4f);  // a flat face is 0.1 thick
    CVector3 middle(0, 0, 0);
    for (const CVector3& corner : quad->Corners) middle = middle + corner * 0.25f;
    float best = -100.0f;
    CBaseObject* from = nullptr;
    quad->GetHeightBelow({middle.x, 50, middle.z}, best, from);
    EXPECT_NEAR(best, c.top, 1e-4f);
    EXPECT_EQ(from, box);
    manager_->DeleteObject(box);
  }
}

TEST_F(AIMapGenerate, NoSurfaceComesFromBoxesNotWalkableOfOtherKindsOrWithoutAnUpwardFace) {
  for (int32_t walkable : {0, 4}) {
    map_ai_->Clear();
    map_ai_->AddObjectSurfaces(Box("Box", walkable, {3, 4, 3}, {100, 0, 200}));
    EXPECT_TRUE(map_ai_->Sources.empty()) << walkable;
  }
  map_ai_->Clear();
  map_ai_->AddObjectSurfaces(Box("Crate", 1, {3, 4, 3}, {100, 0, 200}, {0, 0, 0}, 0));  // "Dynamic BBox"
  EXPECT_TRUE(map_ai_->Sources.empty());
  // A matrix that flattens x and z leaves no face with an area, so none points up.
  Matrix line = Matrix::Identity();
  line.m[0][0] = 0.0f;
  line.m[2][2] = 0.0f;
  map_ai_->Clear();
  map_ai_->AddBoxTopSource(1, CBoundingBox({-1, 0, -1}, {1, 2, 1}), line, nullptr);
  EXPECT_TRUE(map_ai_->Sources.empty());
}

TEST_F(AIMapGenerate, TouchingSurfacesOfOneKindMakeOneTileAndOtherKindsTheirOwn) {
  struct CCase {
    const char* name;
    int32_t second;  // the walkable kind of the box beside the first (kind 1)
    size_t tiles;
  };
  for (const CCase& c : {CCase{"flat beside flat", 1, 1}, CCase{"flat beside stairs", 2, 2},
                         CCase{"flat beside ladder", 3, 2}}) {
    SCOPED_TRACE(c.name);
    map_ai_->Clear();
    CMeshObject* a = Box("A", 1, {20, 2, 20}, {100, 0, 100});
    CMeshObject* b = Box("B", c.second, {20, 2, 20}, {120, 0, 100});  // touching at x = 110
    CMeshObject* far = Box("Far", 1, {20, 2, 20}, {300, 0, 100});
    for (CBaseObject* o :
         {static_cast<CBaseObject*>(a), static_cast<CBaseObject*>(b), static_cast<CBaseObject*>(far)})
      map_ai_->AddObjectSurfaces(o);
    map_ai_->FindOverlappingSources();
    map_ai_->GroupSourcesIntoTiles();
    EXPECT_TRUE(map_ai_->Sources.empty());
    EXPECT_EQ(map_ai_->Tiles.size(), c.tiles + 1);  // and the far box alone
    for (const auto& tile : map_ai_->Tiles)
      for (const auto& source : tile->Sources) {
        EXPECT_EQ(source->Tile, tile.get());
        EXPECT_EQ(source->Colour.x, tile->Colour.x);
      }
    for (CMeshObject* o : {a, b, far}) manager_->DeleteObject(o);
  }
}

TEST_F(AIMapGenerate, GeneratesNodesEveryFiveUnitsOnSurfacesWideEnoughAndLogsItsLines) {
  debug_.Report_AI_map_generation_stats = 1;
  Box("Wide", 1, {5, 2, 5}, {100, 0, 100});
  Box("Narrow", 1, {4.9f, 2, 4.9f}, {200, 0, 100});
  Box("Stairs", 2, {20, 3, 10}, {110, 0, 300});
  Box("Floor", 1, {20, 1, 10}, {90, 0, 300});  // beside the stairs, another kind: its own tile
  map_ai_->Generate();
  const std::vector<std::string> lines = Lines();
  EXPECT_TRUE(Has(lines, "Processing mesh: Wide")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "Layer count: 4")) << ::testing::PrintToString(lines);

  // The 5 x 5 box: 2 x 2 cells (trunc(5.02 / 5 + 0.5) + 1), the cells of its first column on it.
  const CAIMapTile* wide = TileAt(100, 100);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->Columns, 2);
  EXPECT_EQ(wide->Rows, 2);
  EXPECT_EQ(CountNodes(*wide), 2);
  ASSERT_NE(wide->GetNode(0, 0), nullptr);
  EXPECT_NEAR(wide->GetNode(0, 0)->GetHeight(), 2.0f, 0.01f);
  EXPECT_EQ(wide->Nodes.size(), 2u);  // packed
  EXPECT_TRUE(wide->Sources.empty());
  EXPECT_TRUE(wide->NodeSources.empty());

  const CAIMapTile* narrow = TileAt(200, 100);
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow->Columns * narrow->Rows, 0);
  EXPECT_TRUE(narrow->Nodes.empty());

  const CAIMapTile* stairs = TileAt(115, 300);
  const CAIMapTile* floor = TileAt(85, 300);
  ASSERT_TRUE(stairs && floor);
  EXPECT_NE(stairs, floor);
  EXPECT_NEAR(stairs->GetNode(1, 1)->GetHeight(), 3.0f, 0.01f);
  EXPECT_NEAR(floor->GetNode(1, 1)->GetHeight(), 1.0f, 0.01f);

  // Cells: 4 + 0 + 5 x 3 + 5 x 3 = 34; nodes 2 + 10 + 10 = 22 (the last column and the odd columns'
  // last row lie past the surfaces), none taken out: (34 - 22) x 100 / 34 = 35 % slack. The floor's
  // two nodes nearest the stairs and the stairs' three nearest the floor bridge the step: 5 bridges.
  int64_t cells = 0;
  for (const auto& tile : map_ai_->Tiles) cells += static_cast<int64_t>(tile->Columns) * tile->Rows;
  EXPECT_EQ(cells, 34);
  EXPECT_TRUE(Has(lines, "22 tiles (22 before validation), 5 bridges, 35% tile slack"))
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(map_ai_->HasValidBounds());
  EXPECT_NEAR(map_ai_->Bounds.min.y, -30.0f + 0.9f, 0.01f);  // the floor's face, 0.1 thick, less 30
  EXPECT_FALSE(map_ai_->OctreeNodes.IsEmpty());
}

TEST_F(AIMapGenerate, TheSlackIsTheShareOfCellsWithoutANodeInWholePercent) {
  EXPECT_EQ(CAIMap::TileSlackPercent(7, 0, 6), 14);
  EXPECT_EQ(CAIMap::TileSlackPercent(34, 0, 34), 0);
  EXPECT_EQ(CAIMap::TileSlackPercent(10, 3, 10), 30);
}

TEST_F(AIMapGenerate, ASceneWithoutSurfacesLogsTheLayerCountAloneAndBuildsNoOctree) {
  map_ai_->Generate();
  const std::vector<std::string> lines = Lines();
  EXPECT_TRUE(Has(lines, "Layer count: 0")) << ::testing::PrintToString(lines);
  for (const std::string& line : lines) EXPECT_EQ(line.find("tile slack"), std::string::npos) << line;
  EXPECT_TRUE(map_ai_->Tiles.empty());
  EXPECT_TRUE(map_ai_->OctreeNodes.IsEmpty());
}

// A wall element standing across the middle of a floor: the nodes under it fail the space test, and the
// floor's tile falls apart into two tiles that keep their nodes' places.
TEST_F(AIMapGenerate, NodesWhereACharacterDoesNotFitGoAndATileThatFellApartIsSplit) {
  Box("Floor", 1, {40, 1, 20}, {100, 0, 100});  // x 80..120, z 90..110, top at 1
  AddBox({100, 11, 100}, {4, 20, 40});          // x 98..102: a wall through the floor
  Enter();
  map_ai_->Generate();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(map_ai_->Tiles.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "Layer count: 2"));
  const CAIMapTile* west = TileAt(85, 100);
  const CAIMapTile* east = TileAt(115, 100);
  ASSERT_TRUE(west && east);
  EXPECT_NE(west, east);
  for (const CAIMapTile* tile : {west, east}) {
    EXPECT_GT(CountNodes(*tile), 0);
    EXPECT_EQ(static_cast<size_t>(CountNodes(*tile)), tile->Nodes.size());
    for (int32_t r = 0; r < tile->Rows; ++r) {
      for (int32_t c = 0; c < tile->Columns; ++c) {
        if (!tile->GetNode(c, r)) continue;
        const CVector3 at = tile->GetNodePosition(c, r);
        // No node within reach of the wall (a 10-wide character), and every node at a cell of the
        // floor's own grid: x = 79.99 + 2.5 + 5c, z = 89.99 + 5r (+ 2.5 in odd columns).
        EXPECT_GT(std::fabs(at.x - 100.0f), 5.0f) << c << "," << r;
        const float column = std::round((at.x - 82.49f) / 5.0f);
        const float odd = std::fmod(column, 2.0f) * 2.5f;
        const float row = std::round((at.z - 89.99f - odd) / 5.0f);
        EXPECT_NEAR(at.x, 82.49f + 5.0f * column, 0.01f) << c << "," << r;
        EXPECT_NEAR(at.z, 89.99f + 5.0f * row + odd, 0.01f) << c << "," << r;
      }
    }
  }
  int32_t before = 0, after = 0, bridges = 0, slack = 0;
  bool found = false;
  for (const std::string& line : lines)
    found = found || std::sscanf(line.c_str(), "%d tiles (%d before validation), %d bridges, %d%%", &after,
                                 &before, &bridges, &slack) == 4;
  ASSERT_TRUE(found) << ::testing::PrintToString(lines);
  // 9 x 5 cells, of which the first eight columns lie on the floor: 4 x 5 + 4 x 4 nodes; the two columns
  // at the wall (5 + 4) go.
  EXPECT_EQ(before, 36);
  EXPECT_EQ(after, 27);
  EXPECT_EQ(after, CountNodes(*west) + CountNodes(*east));
}

TEST_F(AIMapGenerate, ImmovableObjectsGetPhysicsForTheSpaceTestAndLoseItAfterwards) {
  Box("Floor", 1, {40, 1, 20}, {100, 0, 100});
  CMeshObject* crate = Box("Crate", 0, {6, 30, 6}, {85, 1, 100}, {0, 0, 0}, 5);  // "Dynamic BBox Immovable"
  crate->DestroyPhysics();
  ASSERT_EQ(crate->physicsInst, nullptr);
  map_ai_->Generate();
  EXPECT_EQ(crate->physicsInst, nullptr);
  EXPECT_TRUE(map_ai_->GenerationObjects.IsEmpty());
  ASSERT_EQ(map_ai_->Tiles.size(), 1u);
  const CAIMapTile& floor = *map_ai_->Tiles[0];
  int32_t nearCrate = 0;
  for (int32_t r = 0; r < floor.Rows; ++r)
    for (int32_t c = 0; c < floor.Columns; ++c)
      if (floor.GetNode(c, r) && std::fabs(floor.GetNodePosition(c, r).x - 85.0f) < 3.0f) ++nearCrate;
  EXPECT_EQ(nearCrate, 0);
  EXPECT_GT(CountNodes(floor), 15);
}

TEST_F(AIMapGenerate, TheTerrainGetsATileOfItsOwnOnlyWhereItBelongsToTheMap) {
  ASSERT_TRUE(manager_->GetTerrain().CreateTile(2, 3));
  map_ai_->Generate();
  ASSERT_EQ(map_ai_->Tiles.size(), 1u);
  const CAIMapTile& ground = *map_ai_->Tiles[0];
  EXPECT_EQ(ground.Columns, 32);
  EXPECT_EQ(ground.Rows, 32);
  EXPECT_FLOAT_EQ(ground.OriginX, 320.0f + 2.5f);
  EXPECT_FLOAT_EQ(ground.OriginZ, 480.0f + 2.5f);
  EXPECT_GT(CountNodes(ground), 900);
  EXPECT_NEAR(ground.GetNode(5, 5)->GetHeight(), 0.0f, 0.05f);

  manager_->GetTerrain().GetTile(2, 3)->AIMapArea = 0;
  map_ai_->Generate();
  EXPECT_TRUE(map_ai_->Tiles.empty());
}

TEST_F(AIMapGenerate, AGeneratedMapSavesLoadsAndSavesByteForByte) {
  Box("Floor", 1, {40, 1, 20}, {100, 0, 100});
  Box("Step", 1, {20, 3, 20}, {130, 0, 100});
  AddBox({90, 11, 100}, {4, 20, 8});
  Enter();
  map_ai_->Generate();
  ASSERT_FALSE(map_ai_->Tiles.empty());
  const std::vector<uint8_t> first = map_ai_->Serialize();
  CAIMap loaded;
  loaded.Deserialize(first.data(), first.size());
  EXPECT_EQ(loaded.GetTileCount(), map_ai_->GetTileCount());
  EXPECT_EQ(loaded.Serialize(), first);
  for (auto& [type, text] : NewLines()) EXPECT_NE(type, 1) << text;
}

}  // namespace
