// Editing the terrain across tile seams: which copies of a vertex a write reaches, reading from copies,
// snapping to the grid, the selection modes, the operations on the selection and the brush.
#include "world/editor/TerrainEditing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/settings/EditFeel.h"
#include "core/settings/RenderingFeel.h"
#include "math/RuntimeRandom.h"
#include "scene/TerrainManager.h"
#include "tests/scene/TemplateFixture.h"
#include "world/WorldLayer.h"
#include "world/terrain/TerrainTile.h"

namespace test {
namespace {

class TerrainEditing : public TemplateFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();
    TemplateFixture::SetUp();
    previousRendering_ = gRenderingFeel;
    previousEdit_ = gEditFeel;
    gRenderingFeel = &rendering_;
    gEditFeel = &edit_;
    rendering_.Snap_to_grid = 0;
  }
  void TearDown() override {
    gRenderingFeel = previousRendering_;
    gEditFeel = previousEdit_;
    TemplateFixture::TearDown();
  }
  CTerrainManager& Grid() { return objects_->GetTerrain(); }
  CTerrainTile& Tile(int x, int z) {
    if (!Grid().GetTile(x, z)) EXPECT_TRUE(Grid().CreateTile(x, z));
    return *Grid().GetTile(x, z);
  }
  static uint32_t V(int vx, int vz) { return CTerrainEditing::PackVertex(vx, vz); }
  static float H(const CTerrainTile& t, int ix, int iz) {
    return t.Heights[CTerrainTile::VertexIndex(ix, iz)];
  }
  // The tiles whose render data a write dropped (those made valid before).
  void Validate() {
    for (int x = 0; x < 64; ++x)
      for (int z = 0; z < 64; ++z)
        if (CTerrainTile* t = Grid().GetTile(x, z)) t->RenderDataValid = true;
  }
  std::vector<std::pair<int, int>> Dropped() {
    std::vector<std::pair<int, int>> tiles;
    for (int x = 0; x < 64; ++x)
      for (int z = 0; z < 64; ++z)
        if (CTerrainTile* t = Grid().GetTile(x, z); t && !t->RenderDataValid) tiles.emplace_back(x, z);
    return tiles;
  }

  CTerrainEditing Editing() { return CTerrainEditing(Grid()); }

  CRenderingFeel rendering_{FEEL_SCOPE_LOCAL, nullptr};
  CEditFeel edit_{FEEL_SCOPE_LOCAL, nullptr};
  CRenderingFeel* previousRendering_ = nullptr;
  CEditFeel* previousEdit_ = nullptr;
};

// A write reaches the owner and every copy that exists, each tile's render data dropped.
TEST_F(TerrainEditing, AWriteReachesEveryCopyOfTheVertex) {
  for (const auto& [x, z] :
       std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {63, 63}, {63, 62}})
    Tile(x, z);
  const struct {
    int vx, vz;
    std::vector<std::pair<int, int>> tiles;
  } cases[] = {
      {16, 16, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},  // a corner of four tiles
      {16, 5, {{0, 0}, {1, 0}}},                   // a seam along z
      {5, 5, {{0, 0}}},                            // inside one tile
      {1024, 1000, {{63, 62}}},                    // the far edge: only tile 63's copy
      {1024, 1024, {{63, 63}}},
      {1008, 1024, {{63, 63}}},
      {1025, 5, {}},  // beyond the grid
      {40, 40, {}},   // an empty slot
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vx << "," << c.vz);
    Validate();
    Editing().SetVertexHeight(V(c.vx, c.vz), 7.0f);
    EXPECT_EQ(Dropped(), c.tiles);
    for (const auto& [x, z] : c.tiles) {
      const int ix = c.vx - 16 * x, iz = c.vz - 16 * z;
      EXPECT_FLOAT_EQ(H(*Grid().GetTile(x, z), ix, iz), 7.0f);
    }
  }
  // The tile box follows a copy's new height.
  Editing().SetVertexHeight(V(16, 16), 300.0f);
  EXPECT_GE(Grid().GetTileCell(1, 1)->TileMax.y, 300.0f);
  // A height that is no number is refused.
  Editing().SetVertexHeight(V(16, 16), NAN);
  EXPECT_FLOAT_EQ(H(Tile(1, 1), 0, 0), 300.0f);
}

// Reading takes the owner, else a copy in the tiles before it; 255 and (0, 0) where no tile holds it.
TEST_F(TerrainEditing, ReadingFindsTheOwnerOrACopy) {
  CTerrainTile& last = Tile(63, 63);
  CTerrainEditing editing = Editing();
  editing.SetTextureBlend(1024, 1024, 17);
  editing.SetVertexOffsets(1024, 1024, 300, -300);  // clamped
  EXPECT_EQ(last.TextureBlend[CTerrainTile::VertexIndex(16, 16)], 17);
  EXPECT_EQ(editing.GetTextureBlend(1024, 1024), 17);
  int32_t ox = 0, oz = 0;
  editing.GetVertexOffsets(1024, 1024, ox, oz);
  EXPECT_EQ(ox, 127);
  EXPECT_EQ(oz, -128);
  EXPECT_EQ(editing.GetTextureBlend(5, 5), 255);
  EXPECT_EQ(editing.GetTextureBlend(-1, 5), 255);
  editing.GetVertexOffsets(5, 5, ox, oz);
  EXPECT_EQ(ox, 0);
  EXPECT_EQ(oz, 0);
  EXPECT_EQ(editing.GetTextureBlend(1008, 1008), 128);
}

TEST_F(TerrainEditing, HeightsSnapDownToTheGridsStepWhenSnappingIsOn) {
  CTerrainTile& tile = Tile(0, 0);
  const struct {
    int snap;
    float step, height, stored;
  } cases[] = {{1, 2, 3.9f, 2}, {1, 2, -0.5f, -2}, {1, 5, 10, 10}, {0, 2, 3.9f, 3.9f}, {1, 0, 3.9f, 3.9f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    rendering_.Snap_to_grid = c.snap;
    rendering_.Grid_size = Vector(7, c.step, 7, 1);
    tile.SelectVertex(3, 3);
    tile.SetHeight(3, 3, c.height);
    Editing().RaiseSelected(0.0f);
    EXPECT_FLOAT_EQ(H(tile, 3, 3), c.stored);
  }
}

TEST_F(TerrainEditing, SelectionModesAndTileKeys) {
  CTerrainTile& a = Tile(1, 2);
  CTerrainTile& b = Tile(2, 2);
  CTerrainEditing editing = Editing();
  editing.SelectVertex(V(20, 35), CTerrainEditing::SELECT_ADD);
  editing.SelectVertex(V(20, 35), CTerrainEditing::SELECT_ADD);  // once
  ASSERT_EQ(a.SelectedVertices.Count(), 1);
  EXPECT_EQ(a.SelectedVertices[0], 4 + 17 * 3);
  editing.SelectVertex(V(20, 35), CTerrainEditing::SELECT_TOGGLE);
  editing.SelectVertex(V(20, 35), CTerrainEditing::SELECT_TOGGLE);
  EXPECT_EQ(a.SelectedVertices.Count(), 1);
  editing.SelectVertex(V(20, 35), CTerrainEditing::SELECT_REMOVE);
  EXPECT_EQ(a.SelectedVertices.Count(), 0);
  // A seam vertex is selected in its owner, not in the copy.
  editing.SelectVertex(V(32, 32), CTerrainEditing::SELECT_ADD);
  EXPECT_EQ(a.SelectedVertices.Count(), 0);
  ASSERT_EQ(b.SelectedVertices.Count(), 1);
  EXPECT_EQ(b.SelectedVertices[0], 0);
  // Tile keys x * 256 + z, local numbers modulo 16; keys of no tile do nothing.
  editing.SelectVertexInTile(17, 18, 1 * 256 + 2, CTerrainEditing::SELECT_TOGGLE);
  ASSERT_EQ(a.SelectedVertices.Count(), 1);
  EXPECT_EQ(a.SelectedVertices[0], 1 + 17 * 2);
  editing.SelectVertexInTile(0, 0, 5 * 256 + 5, CTerrainEditing::SELECT_ADD);
  editing.SelectVertexInTile(0, 0, -3, CTerrainEditing::SELECT_ADD);
  editing.SelectVertex(0xFFFFFFFFu, CTerrainEditing::SELECT_ADD);
  editing.ClearVertexSelection();
  EXPECT_EQ(a.SelectedVertices.Count(), 0);
  EXPECT_EQ(b.SelectedVertices.Capacity(), 0);
}

TEST_F(TerrainEditing, OperationsOnTheSelectionKeepTheCopiesEqual) {
  CTerrainTile& a = Tile(0, 0);
  CTerrainTile& b = Tile(1, 0);
  CTerrainEditing editing = Editing();
  b.SelectVertex(0, 4);  // vertex (16, 4), copied by a as (16, 4)
  editing.RaiseSelected(3.0f);
  EXPECT_FLOAT_EQ(H(a, 16, 4), 3.0f);
  EXPECT_FLOAT_EQ(H(b, 0, 4), 3.0f);
  // Noise: amount x (r - 16383) / 32767 with the runtime generator's next value.
  RuntimeSrand(1);
  const int r = RuntimeRand();
  RuntimeSrand(1);
  editing.AddNoiseToSelected(10.0f);
  EXPECT_NEAR(H(a, 16, 4), 3.0f + 10.0f * (r - 16383) / 32767.0f, 1e-5f);
  EXPECT_FLOAT_EQ(H(b, 0, 4), H(a, 16, 4));
  // Shifts clamp at 127 and -128, in every copy.
  for (int i = 0; i < 3; ++i) editing.ShiftSelectedOffsets(100, -100);
  EXPECT_EQ(b.OffsetX[CTerrainTile::VertexIndex(0, 4)], 127);
  EXPECT_EQ(a.OffsetZ[CTerrainTile::VertexIndex(16, 4)], -128);
  // Random offsets are the low byte as -128..127 times the strength; reset makes them 0.
  edit_.Terrain_horizontal_random_shift_strength = 0.5f;
  RuntimeSrand(7);
  const int rx = RuntimeRand(), rz = RuntimeRand();
  RuntimeSrand(7);
  editing.RandomizeSelectedOffsets(false);
  EXPECT_EQ(a.OffsetX[CTerrainTile::VertexIndex(16, 4)],
            static_cast<int>(0.5f * static_cast<int8_t>(rx & 0xFF)));
  EXPECT_EQ(b.OffsetZ[CTerrainTile::VertexIndex(0, 4)],
            static_cast<int>(0.5f * static_cast<int8_t>(rz & 0xFF)));
  editing.RandomizeSelectedOffsets(true);
  EXPECT_EQ(a.OffsetX[CTerrainTile::VertexIndex(16, 4)], 0);
  EXPECT_EQ(b.OffsetZ[CTerrainTile::VertexIndex(0, 4)], 0);
  editing.FlattenSelected();
  EXPECT_FLOAT_EQ(H(a, 16, 4), 0.0f);
  EXPECT_FLOAT_EQ(H(b, 0, 4), 0.0f);
}

TEST_F(TerrainEditing, TheBrushWeighsTheDiscAndStaysInsideTheGrid) {
  EXPECT_NEAR(CTerrainEditing::BrushWeight(2, 4, 10), std::pow(std::sin(0.785398), 128.0 / 101.0), 1e-5);
  EXPECT_NEAR(CTerrainEditing::BrushWeight(2, 4, 10), 0.645f, 1e-3f);
  EXPECT_FLOAT_EQ(CTerrainEditing::BrushWeight(0, 4, 0), 1.0f);
  struct CCall {
    int vx, vz;
    float weight;
  };
  std::vector<CCall> calls;
  const auto record = [](int32_t vx, int32_t vz, float weight, float, void* user) {
    static_cast<std::vector<CCall>*>(user)->push_back({vx, vz, weight});
  };
  CTerrainEditing editing = Editing();
  // Around the corner: non-negative numbers with distance below 3, rows of z outside.
  editing.ApplyBrush(V(0, 0) + 1, 3, 0.0f, record, 0.0f, &calls);
  std::vector<std::pair<int, int>> seen;
  for (const CCall& c : calls) seen.emplace_back(c.vx, c.vz);
  const std::vector<std::pair<int, int>> corner = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1},
                                                   {2, 1}, {0, 2}, {1, 2}, {2, 2}};
  EXPECT_EQ(seen, corner);
  EXPECT_FLOAT_EQ(calls[0].weight, 1.0f);
  // No centre: nothing.
  calls.clear();
  editing.ApplyBrush(0, 3, 0.0f, record, 0.0f, &calls);
  EXPECT_TRUE(calls.empty());
  // A huge radius visits at most the grid's vertices and returns.
  int count = 0;
  editing.ApplyBrush(
      V(512, 512) + 1, 2000000000, 1.0f,
      [](int32_t, int32_t, float, float, void* user) { ++*static_cast<int*>(user); }, 0.0f, &count);
  EXPECT_EQ(count, 1025 * 1025);
}

}  // namespace
}  // namespace test
