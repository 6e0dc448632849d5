// The terrain editor's drawing on a GL context (SDL's offscreen video, Mesa): picking slots and vertices
// through GL_SELECT by their names, and the selected-slot overlay of the grid's passes, read back. The
// view looks down on the terrain: world x is the picture's x and world z its y, ten units a pixel.
#include "world/editor/TerrainEditorDraw.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <set>

#include "render/camera/Picking.h"
#include "scene/TerrainManager.h"
#include "tests/render/RenderFixture.h"
#include "world/WorldLayer.h"
#include "world/terrain/TerrainTile.h"

namespace test {
namespace {

class TerrainEditorDraw : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterWorldLayer();
    grid_ = std::make_unique<CTerrainManager>();
    TopView();
    Clear(0, 0, 0, 0);
  }
  void TearDown() override {
    grid_.reset();
    RenderFixture::TearDown();
  }
  static void TopView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth * 10, 0, kHeight * 10, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);  // z up the picture, y towards the eye
  }
  // The picture's point (from the bottom) as the picking calls take it (from the top).
  static int Top(int y) { return kHeight - y; }

  std::unique_ptr<CTerrainManager> grid_;
};

TEST_F(TerrainEditorDraw, PickingASlotQuadGivesTheSlotsName) {
  const struct { int x, z; } slots[] = {{0, 0}, {3, 5}, {19, 14}, {12, 0}};
  for (const auto& s : slots) {
    SCOPED_TRACE(testing::Message() << s.x << "," << s.z);
    BeginPickAtPoint(s.x * 16 + 8, Top(s.z * 16 + 8));
    DrawSlotQuads();
    EXPECT_EQ(EndPickNearest(), static_cast<GLuint>(s.x * 256 + s.z + 1));
  }
}

// A tile's own vertices are local 0..15; the seam vertices belong to the next tile's points.
TEST_F(TerrainEditorDraw, ATilesVertexPointsStopAtLocalFifteen) {
  ASSERT_TRUE(grid_->CreateTile(1, 2));
  const CTerrainTile& tile = *grid_->GetTile(1, 2);
  // A rectangle over the whole tile and a margin beyond it.
  BeginPickInRect(10, Top(56), 30, 30);
  DrawVertexPoints(tile);
  std::vector<GLuint> names(400);
  const int count = EndPickList(static_cast<int>(names.size()), names.data());
  ASSERT_EQ(count, 256);
  std::set<std::pair<int, int>> vertices;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(names[i] >> 16, 1u * 256 + 2 + 1) << names[i];
    const int lx = (names[i] >> 8) & 0xFF, lz = names[i] & 0xFF;
    EXPECT_LE(lx, 15);
    EXPECT_LE(lz, 15);
    int vx = 0, vz = 0;
    TerrainPickNames::DecodeVertex(names[i], vx, vz);
    EXPECT_EQ(vx, 16 + lx);
    EXPECT_EQ(vz, 32 + lz);
    vertices.emplace(lx, lz);
  }
  EXPECT_EQ(vertices.size(), 256u);
}

// Cells are picked by the names of their shapes: flat quads by the tile's cell, height-following quads
// by the global cell, displaced fans by the tile and its cell.
TEST_F(TerrainEditorDraw, PickingACellGivesTheNameOfItsShape) {
  ASSERT_TRUE(grid_->CreateTile(1, 2));
  CTerrainTile& tile = *grid_->GetTile(1, 2);
  tile.SetHeight(3, 4, 30.0f);
  // One unit a pixel over the tile (x 160..320, z 320..480).
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(150, 150 + kWidth, 310, 310 + kHeight, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  const struct {
    const char* what;
    void (*draw)(const CTerrainManager&, const CTerrainTile&);
    GLuint name;
  } shapes[] = {
      {"flat quads", [](const CTerrainManager&, const CTerrainTile& t) { DrawFlatCellQuads(t); },
       3u * 65536 + 4 + 1},
      {"cell quads", [](const CTerrainManager&, const CTerrainTile& t) { DrawCellQuads(t); },
       19u * 65536 + 36 + 1},
      {"cell fans", [](const CTerrainManager&, const CTerrainTile& t) { DrawCellFans(t); },
       (1u * 256 + 2 + 1) * 65536 + 3 * 256 + 4 + 1},
      {"every tile's fans", [](const CTerrainManager& g, const CTerrainTile&) { DrawTileCellFans(g); },
       (1u * 256 + 2 + 1) * 65536 + 3 * 256 + 4 + 1},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.what);
    // The centre of cell (3, 4): world (195, 365).
    BeginPickAtPoint(195 - 150, Top(365 - 310));
    shape.draw(*grid_, tile);
    EXPECT_EQ(EndPickNearest(), shape.name);
  }
}

// A selected slot shows its overlay in blue in every pass but 11, at height 0 without a tile.
TEST_F(TerrainEditorDraw, ASelectedSlotShowsItsOverlayExceptInTheWindowPass) {
  // Slot (1, 1) lies in the window of slots around the eye (at the origin here).
  grid_->GetTileCell(1, 1)->Selected = 1;
  const Rgba blue = Bytes(0.0f, 0.3f, 1.0f);
  for (const int pass : {0, 2, 11}) {
    SCOPED_TRACE(pass);
    Clear(0, 0, 0, 0);
    TopView();
    grid_->RenderTileObjects(pass);
    // The slot's edges at x 16..32 and y 16..32; its inside stays dark.
    const bool shown = pass != 11;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{24, 16}, {24, 32}, {16, 24}, {32, 24}})
      EXPECT_EQ(static_cast<bool>(Near(Pixel(x, y), blue, 3)), shown) << x << "," << y;
    EXPECT_TRUE(Near(Pixel(24, 24), Bytes(0, 0, 0), 0));
  }
}

}  // namespace
}  // namespace test
