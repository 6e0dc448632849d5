// The AI map pass with the pathfinder's debug drawing, on a GL context (SDL's offscreen video, Mesa),
// read back in pixel units (world x and y are the picture's): the map's box and the octree's leaves in
// white, the tiles as they draw themselves, and the debug path in red at alpha 0.6, 5 wide.
#include <gtest/gtest.h>

#include <memory>

#include "character/ai/PathRequests.h"
#include "core/settings/GlobalFeel.h"
#include "render/batcher/MeshDataPool.h"
#include "render/gl/RendererHooks.h"
#include "tests/render/gl/QueueFixture.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"

namespace test {
namespace {

class PathDebugRender : public QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    if (HasFatalFailure()) return;
    gGlobalFeel = &globals_;
    AllocateMeshDataPools();
    InstallRendererHooks();
    ResetRenderQueue(false);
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
  CGlobalFeel globals_{FEEL_SCOPE_GLOBAL, nullptr};
};

TEST_F(PathDebugRender, TheMapBoxLeavesAndTheDebugPathAreDrawn) {
  CAIMap map;
  // One red tile of one node at (163, 100).
  auto tile = std::make_unique<CAIMapTile>();
  tile->OriginX = 160.5f;
  tile->Columns = 1;
  tile->Rows = 1;
  tile->Nodes.resize(1);
  tile->Nodes[0].SetHeight(100.0f);
  tile->Grid.Add(&tile->Nodes[0]);
  tile->Colour = Vector(0.0f, 1.0f, 0.0f, 1.0f);
  tile->Bounds.Set(CVector3(160.5f, 90.0f, -0.5f), CVector3(165.5f, 110.0f, 0.5f));
  map.Tiles.push_back(std::move(tile));
  map.Bounds.Set(CVector3(10.5f, 20.5f, -1.0f), CVector3(250.5f, 200.5f, 1.0f));
  map.BuildOctree();
  map.DebugPath.Add(CVector3(20.0f, 50.0f, 0.0f));
  map.DebugPath.Add(CVector3(120.0f, 50.0f, 0.0f));
  CPathRequestQueue queue(map);
  queue.RenderPathDebug();
  Flush();
  // Red at 0.6 over black, also two rows below the line's centre and one above (5 wide).
  for (const int y : {48, 50, 51}) {
    const Rgba p = Pixel(70, y);
    EXPECT_TRUE(Near(p, Bytes(0.6f, 0, 0), 3))
        << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
  }
  EXPECT_TRUE(Near(Pixel(70, 56), Bytes(0, 0, 0), 0));
  // The map's box, which is the octree's one leaf, in white; the tile in its own colour.
  EXPECT_TRUE(Near(Pixel(10, 150), Bytes(1, 1, 1), 2));
  EXPECT_TRUE(Near(Pixel(160, 100), Bytes(0, 1, 0), 2));
  // A single point is no path: nothing red.
  map.DebugPath.Clear();
  map.DebugPath.Add(CVector3(20.0f, 50.0f, 0.0f));
  Clear(0, 0, 0, 0);
  queue.RenderPathDebug();
  Flush();
  EXPECT_TRUE(Near(Pixel(70, 50), Bytes(0, 0, 0), 0));
}

}  // namespace
}  // namespace test
