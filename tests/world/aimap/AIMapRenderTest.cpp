// The AI map's debug drawing through the geometry batcher on a GL context (SDL's offscreen video,
// Mesa), read back in pixel units: world x and y are the picture's, z the depth. Nodes are points in
// the tile colour, darker on the border and blue with a run-time flag; a highlighted tile's box is
// white; bridges are lines from the node to the target; every tile of the map is drawn.
#include <gtest/gtest.h>

#include <memory>

#include "core/settings/GlobalFeel.h"
#include "render/batcher/MeshDataPool.h"
#include "render/gl/RendererHooks.h"
#include "tests/render/gl/QueueFixture.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"

namespace test {
namespace {

class AIMapRender : public QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    if (HasFatalFailure()) return;
    gGlobalFeel = &globals_;
    AllocateMeshDataPools();
    InstallRendererHooks();
    ResetRenderQueue(false);
    // Heights are the quantised levels themselves.
    SetAIMapHeightRange(0.0f, 32767.0f);
  }
  void TearDown() override {
    gNRAFlags |= NRA_NODRAW;
    FlushRenderQueue(-1.0f);
    RemoveRendererHooks();
    ReleaseMeshDataPools();
    gGlobalFeel = nullptr;
    QueueFixture::TearDown();
  }
  // A tile of one row whose even columns hold nodes at the heights (0 for none), at z = 0; its box
  // spans the nodes' x and the given y range.
  static std::unique_ptr<CAIMapTile> Row(float originX, std::initializer_list<float> heights, float y0,
                                         float y1) {
    auto tile = std::make_unique<CAIMapTile>();
    tile->OriginX = originX;
    tile->OriginZ = 0.0f;
    tile->Columns = static_cast<int32_t>(heights.size());
    tile->Rows = 1;
    tile->Nodes.resize(heights.size());
    int32_t c = 0;
    for (float h : heights) {
      CAIMapNode* node = nullptr;
      if (h > 0.0f && (c & 1) == 0) {
        node = &tile->Nodes[static_cast<size_t>(c)];
        node->SetHeight(h);
      }
      tile->Grid.Add(node);
      ++c;
    }
    tile->Colour = Vector(1.0f, 0.0f, 0.0f, 1.0f);
    tile->Bounds.Set(CVector3(originX, y0, -0.5f), CVector3(originX + 5.0f * tile->Columns, y1, 0.5f));
    return tile;
  }
  CGlobalFeel globals_{FEEL_SCOPE_GLOBAL, nullptr};
};

TEST_F(AIMapRender, NodesAreDrawnInTheTileColourDarkerOnTheBorderAndBlueWhenFlagged) {
  CAIMap map;
  // Nodes at x = origin + 2.5 + 5c: columns 0, 2, 4 at x 33, 43, 53 and heights 60, 80, 100.
  auto tile = Row(30.5f, {60, 0, 80, 0, 100}, 10.0f, 200.0f);
  tile->GetNode(2, 0)->Word |= CAIMapNode::kBorderBit;
  tile->GetNode(4, 0)->Word |= 0x00020000u;
  map.Tiles.push_back(std::move(tile));
  map.Render();
  Flush();
  EXPECT_TRUE(Near(Pixel(33, 60), Bytes(1, 0, 0), 2));
  EXPECT_TRUE(Near(Pixel(43, 80), Bytes(0.7f, 0, 0), 2));
  EXPECT_TRUE(Near(Pixel(53, 100), Bytes(0, 0, 1), 2));
  // The box's left edge in the tile colour; between the nodes nothing.
  EXPECT_TRUE(Near(Pixel(30, 150), Bytes(1, 0, 0), 2));
  EXPECT_TRUE(Near(Pixel(38, 70), Bytes(0, 0, 0), 0));
}

TEST_F(AIMapRender, EveryTileIsDrawnAHighlightedBoxWhiteAndBridgesReachTheirTargets) {
  CAIMap map;
  map.Tiles.push_back(Row(30.5f, {60}, 10.0f, 200.0f));
  map.Tiles.push_back(Row(200.5f, {0, 0, 120}, 10.0f, 200.0f));
  map.Tiles[1]->Highlighted = 1;
  CAIMapTile& a = *map.Tiles[0];
  a.Bridges.resize(1);
  a.Bridges[0] = {map.Tiles[1].get(), 2, 0, nullptr};
  a.EnsureNodeLink(*a.GetNode(0, 0))->FirstBridge = &a.Bridges[0];
  map.Render();
  Flush();
  EXPECT_TRUE(Near(Pixel(213, 120), Bytes(1, 0, 0), 2)) << "the second tile's node";
  EXPECT_TRUE(Near(Pixel(200, 150), Bytes(1, 1, 1), 2)) << "its box, highlighted";
  // The bridge from (33, 60) to (213, 120): half-transparent, red fading to green, over black.
  const Rgba middle = Pixel(123, 90);
  EXPECT_GT(middle[0] + middle[1], 60) << middle[0] << " " << middle[1];
  EXPECT_LT(middle[0] + middle[1], 200) << middle[0] << " " << middle[1];
  EXPECT_EQ(middle[2], 0);
}

}  // namespace
}  // namespace test
