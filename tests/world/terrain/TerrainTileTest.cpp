// Terrain tiles in the object manager's grid: vertex places, the height under a point, the segment
// test with its own diagonal and holes, the tile box, and the grid's queries across tiles and seams.
#include "world/terrain/TerrainTile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/storage/OutputFile.h"
#include "scene/ObjectTypes.h"
#include "scene/SceneIterator.h"
#include "scene/TerrainManager.h"
#include "tests/scene/TemplateFixture.h"
#include "world/WorldLayer.h"
#include "world/terrain/TerrainTileTemplate.h"

namespace test {
namespace {

class TerrainTiles : public TemplateFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();
    TemplateFixture::SetUp();
  }
  CTerrainManager& Grid() { return objects_->GetTerrain(); }
  CTerrainTile& MakeTile(int x, int z) {
    EXPECT_TRUE(Grid().CreateTile(x, z));
    return *Grid().GetTile(x, z);
  }
};

TEST_F(TerrainTiles, AVertexLiesAtItsDisplacedPlaceInTheGrid) {
  CTerrainTile& tile = MakeTile(2, 3);
  tile.SetVertexOffsets(4, 5, 64, -128);
  tile.SetHeight(4, 5, 7.5f);
  const Vector local = tile.GetVertexPosition(4, 5);
  EXPECT_FLOAT_EQ(local.x, 361.25f);
  EXPECT_FLOAT_EQ(local.y, 7.5f);
  EXPECT_FLOAT_EQ(local.z, 527.5f);
  const Vector global = Grid().GetVertexPosition(2 * 16 + 4, 3 * 16 + 5);
  EXPECT_FLOAT_EQ(global.x, 361.25f);
  EXPECT_FLOAT_EQ(global.z, 527.5f);
  EXPECT_FLOAT_EQ(Grid().GetVertexHeight(2 * 16 + 4, 3 * 16 + 5), 7.5f);
  // Offset 127 is 0.248 of a cell after the grid place.
  tile.SetVertexOffsets(0, 0, 127, 0);
  EXPECT_NEAR(tile.GetLocalVertexPosition(0, 0).x, 10.0f * 127.0f / 512.0f, 1e-5f);
}

TEST_F(TerrainTiles, TheHeightFollowsTheFixedDiagonalAndTheSegmentTheCellsOwn) {
  CTerrainTile& tile = MakeTile(0, 0);
  tile.SetHeight(1, 1, 10.0f);  // the far corner of cell (0, 0)
  // Split along (0, 0)-(1, 1): at (5, 2) the plane through the corners (0, 0), (1, 1), (1, 0) is z.
  EXPECT_NEAR(tile.GetHeightAt(5.0f, 2.0f), 2.0f, 1e-5f);
  EXPECT_NEAR(Grid().GetHeightAt(5.0f, 2.0f), 2.0f, 1e-5f);
  // The cell's own diagonal runs (0, 1)-(1, 0): there the point lies on the flat triangle.
  const CVector3 down(0.0f, -2.0f, 0.0f);
  EXPECT_TRUE(tile.IntersectsSegment(CVector3(5.0f, 1.0f, 2.0f), down));
  EXPECT_FALSE(tile.IntersectsSegment(CVector3(5.0f, 3.0f, 2.0f), CVector3(0.0f, -1.5f, 0.0f)));
  // Flipped, the cell is cut along (0, 0)-(1, 1) too, and the segment meets the raised triangle.
  tile.GridCells[0].Flags |= CTerrainGridCell::kFlipDiagonal;
  EXPECT_TRUE(tile.IntersectsSegment(CVector3(5.0f, 3.0f, 2.0f), CVector3(0.0f, -1.5f, 0.0f)));
  // Outside every cell of the tile the height is 0; where no tile answers, the grid says so.
  EXPECT_EQ(tile.GetHeightAt(400.0f, 5.0f), 0.0f);
  EXPECT_EQ(Grid().GetHeightAt(1000.0f, 1000.0f), CTerrainManager::kNoHeight);
}

TEST_F(TerrainTiles, TheSegmentTestCountsOnlyStrictCrossingsFromAboveAndSkipsHoles) {
  CTerrainTile& tile = MakeTile(0, 0);
  struct CCase {
    const char* what;
    CVector3 start, delta;
    bool hit;
  };
  const CCase cases[] = {
      {"crossing from above", {15, 1, 15}, {0, -2, 0}, true},
      {"starting on the surface", {15, 0, 15}, {0, -2, 0}, false},
      {"ending on the surface", {15, 2, 15}, {0, -2, 0}, false},
      {"crossing from below", {15, -1, 15}, {0, 2, 0}, false},
      {"slanting across a seam of cells", {5, 1, 5}, {20, -2, 10}, true},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tile.IntersectsSegment(c.start, c.delta), c.hit);
    EXPECT_EQ(Grid().IntersectsSegment(c.start, c.delta), c.hit);
  }
  // A hole still gives a height but never stops a segment; a hole or an unwalkable tile is no ground.
  tile.SetHeight(1, 1, 4.0f);
  CTerrainGridCell& cell = tile.GridCells[CTerrainTile::CellIndex(1, 1)];
  EXPECT_TRUE(Grid().IsPointOnTerrain(15.0f, 15.0f));
  cell.Flags |= 0x0080;  // the first triangle only
  EXPECT_FALSE(tile.IntersectsSegment(CVector3(15, 1, 15), CVector3(0, -2, 0)));
  EXPECT_NEAR(tile.GetHeightAt(15.0f, 15.0f), 2.0f, 1e-5f);  // halfway down from the raised corner
  EXPECT_FALSE(Grid().IsPointOnTerrain(15.0f, 15.0f));
  EXPECT_TRUE(Grid().IsPointOnTerrain(35.0f, 35.0f));
  tile.Walkable = 0;
  EXPECT_FALSE(Grid().IsPointOnTerrain(35.0f, 35.0f));
}

TEST_F(TerrainTiles, TheTileBoxFollowsTheHeightsOnlyWhereAnEndCanMove) {
  CTerrainTile& tile = MakeTile(1, 1);
  const CTerrainTileCell& cell = *Grid().GetTileCell(1, 1);
  EXPECT_FLOAT_EQ(cell.TileMin.y, -1.0f);
  EXPECT_FLOAT_EQ(cell.TileMax.y, 1.0f);
  EXPECT_FLOAT_EQ(cell.TileMin.x, 150.0f);
  EXPECT_FLOAT_EQ(cell.TileMax.z, 330.0f);
  tile.SetHeight(3, 3, 20.0f);  // past the top
  tile.SetHeight(4, 4, -20.0f);
  EXPECT_FLOAT_EQ(cell.TileMax.y, 21.0f);
  EXPECT_FLOAT_EQ(cell.TileMin.y, -21.0f);
  // A height well inside the box leaves it as it stands, even a stale one.
  Grid().GetTileCell(1, 1)->TileMax.y = 100.0f;
  tile.SetHeight(5, 5, 3.0f);
  EXPECT_FLOAT_EQ(cell.TileMax.y, 100.0f);
  tile.SetHeight(3, 3, 19.0f);  // the old 20 lies far from both ends of the stale box
  EXPECT_FLOAT_EQ(cell.TileMax.y, 100.0f);
  tile.SetHeight(4, 4, -19.5f);  // the old height lay at the bottom: the box is computed again
  EXPECT_FLOAT_EQ(cell.TileMax.y, 20.0f);
  EXPECT_FLOAT_EQ(cell.TileMin.y, -20.5f);
  EXPECT_FALSE(tile.RenderDataValid);
  // An emptied slot goes back to the inverted range.
  EXPECT_TRUE(Grid().DeleteTile(1, 1));
  EXPECT_FLOAT_EQ(cell.TileMin.y, CTerrainManager::kWorldSize);
  EXPECT_FLOAT_EQ(cell.TileMax.y, -CTerrainManager::kWorldSize);
}

TEST_F(TerrainTiles, AnEmptySlotLendsItsLowEdgesToTheTileBeforeIt) {
  CTerrainTile& tile = MakeTile(0, 0);
  tile.SetHeight(16, 5, 3.0f);
  tile.SetHeight(16, 16, 6.0f);
  tile.SetHeight(7, 16, 9.0f);
  EXPECT_EQ(Grid().GetTileAt(160.0f, 50.0f), &tile);   // on the x edge of slot (1, 0)
  EXPECT_EQ(Grid().GetTileAt(160.0f, 160.0f), &tile);  // on both edges of slot (1, 1)
  EXPECT_EQ(Grid().GetTileAt(70.0f, 160.0f), &tile);   // on the z edge of slot (0, 1)
  EXPECT_EQ(Grid().GetTileAt(169.0f, 50.0f), &tile);  // the edge is the whole first cell column
  EXPECT_EQ(Grid().GetTileAt(170.0f, 50.0f), nullptr);
  EXPECT_NEAR(Grid().GetHeightAt(160.0f, 50.0f), 3.0f, 1e-5f);
  // Vertices of empty slots come from the copies on the far edges, else flat.
  EXPECT_FLOAT_EQ(Grid().GetVertexPosition(16, 5).y, 3.0f);
  EXPECT_FLOAT_EQ(Grid().GetVertexPosition(16, 16).y, 6.0f);
  EXPECT_FLOAT_EQ(Grid().GetVertexPosition(7, 16).y, 9.0f);
  const Vector flat = Grid().GetVertexPosition(500, 1024);
  EXPECT_EQ(flat.x, 5000.0f);
  EXPECT_EQ(flat.z, 10240.0f);
  EXPECT_EQ(flat.y, 0.0f);
  EXPECT_EQ(Grid().GetVertexHeight(16, 5), 0.0f);  // only the owning tile's own height
  EXPECT_EQ(Grid().GetGridCell(16, 0), nullptr);
  EXPECT_EQ(Grid().GetGridCell(15, 15), &tile.GridCells[CTerrainTile::CellIndex(15, 15)]);
}

TEST_F(TerrainTiles, TheNormalOfASlopeLeansAgainstTheRise) {
  CTerrainTile& tile = MakeTile(0, 0);
  for (int ix = 0; ix <= 16; ++ix)
    for (int iz = 0; iz <= 16; ++iz) tile.SetHeight(ix, iz, 5.0f * static_cast<float>(ix));
  const CVector3 normal = tile.GetVertexNormal(8, 8);
  const float length = std::sqrt(1.0f + 0.25f);
  EXPECT_NEAR(normal.x, -0.5f / length, 1e-5f);
  EXPECT_NEAR(normal.y, 1.0f / length, 1e-5f);
  EXPECT_NEAR(normal.z, 0.0f, 1e-5f);
}

TEST_F(TerrainTiles, SlotsTakeOneTileEachAndTheIteratorWalksXFirst) {
  EXPECT_FALSE(Grid().CreateTile(64, 0));
  EXPECT_FALSE(Grid().CreateTile(0, -1));
  EXPECT_FALSE(Grid().DeleteTile(-1, 0));
  EXPECT_TRUE(Grid().DeleteTile(5, 5));  // an empty slot
  CSceneIterator empty(5);
  EXPECT_EQ(empty.NextTile(), nullptr);
  MakeTile(0, 1);
  MakeTile(3, 0);
  EXPECT_FALSE(Grid().CreateTile(3, 0));
  EXPECT_EQ(Grid().CountTiles(), 2);
  CSceneIterator tiles(5);
  EXPECT_EQ(tiles.NextTile(), Grid().GetTile(3, 0));
  EXPECT_EQ(tiles.NextTile(), Grid().GetTile(0, 1));
  EXPECT_EQ(tiles.NextTile(), nullptr);
  Grid().SelectAllTiles();
  EXPECT_EQ(Grid().GetTileCell(3, 0)->Selected, 1);
  EXPECT_EQ(Grid().GetTileCell(3, 1)->Selected, 0);
}

TEST_F(TerrainTiles, TheTileTemplateIsAHelperKindThatFindsItsMaterialByName) {
  CEnvironmentMaterialManager materials;
  CEnvironmentMaterialManager* saved = gMaterialManager;
  gMaterialManager = &materials;
  materials.AddMaterial("wood");
  materials.AddMaterial("Grass");
  PutTemplate("Terrain_tiles/meadow.tmpdata",
              TemplateText("Meadow", 32, "    Environment_material GRASS\n    Size_x 4\n"));
  PutTemplate("Terrain_tiles/bare.tmpdata", TemplateText("Bare", 32, "    Environment_material sand\n"));
  Manager().ScanTemplates("templates", false);
  auto* meadow = dynamic_cast<CTerrainTileTemplate*>(Manager().GetTemplate(Manager().FindTemplateByName("Meadow")));
  auto* bare = dynamic_cast<CTerrainTileTemplate*>(Manager().GetTemplate(Manager().FindTemplateByName("Bare")));
  ASSERT_NE(meadow, nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(meadow->GetType() & TYPE_TERRAIN_TILE);
  EXPECT_TRUE(meadow->IsHelperTemplate());
  EXPECT_EQ(meadow->CreateObject(), nullptr);
  EXPECT_EQ(meadow->GetSizeX(), 4);
  EXPECT_EQ(meadow->GetSizeY(), 2);
  EXPECT_EQ(meadow->GetEnvironmentMaterial(), 1);  // names compare without regard to case
  EXPECT_EQ(bare->GetEnvironmentMaterial(), 255);  // no such material
  meadow->Environment_material.Clear();
  meadow->UpdateProperties();
  EXPECT_EQ(meadow->GetEnvironmentMaterial(), 255);  // none
  gMaterialManager = saved;

  // Its text holds both shader packages, the block between them as its name alone.
  meadow->WriteData();
  const std::string text = ReadFile(dir_ / "Templates" / "Terrain_tiles" / "meadow.tmpdata");
  const size_t single = text.find("Single_texture_shader"), separator = text.find("Separator1");
  const size_t dual = text.find("Dual_texture_shader");
  EXPECT_NE(single, std::string::npos);
  EXPECT_LT(single, separator);
  EXPECT_LT(separator, dual);
  EXPECT_EQ(text.find("s_terraintiletemplate_blk1_begin"), std::string::npos);
}

}  // namespace
}  // namespace test
