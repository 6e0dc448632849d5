// The geometry batcher on a GL context of SDL's offscreen video: pool sizes and their log line, the
// once-per-frame capacity warnings, element indices, the data-type error, objects drawn through the
// render queue and read back, the outlines, the wire-box hook and the Rendering group's reallocation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/GlobalFeel.h"
#include "core/settings/RenderingFeel.h"
#include "math/MathHooks.h"
#include "render/batcher/MeshDataPool.h"
#include "render/gl/RendererHooks.h"
#include "tests/render/gl/QueueFixture.h"

namespace test {
namespace {

// Most tests fill the fixture's own pool_, while those about start-up and hooks use the global
// pools. Teardown empties the render queue first, then takes away the hooks and settings, and
// releases the pools last.
class Batcher : public QueueFixture {
 protected:
  void TearDown() override {
    // Queued items point into the pools: drop them before the pools go.
    gNRAFlags |= NRA_NODRAW;
    FlushRenderQueue(-1.0f);
    RemoveRendererHooks();
    // Tests point these two at their own local objects, so they are cleared to keep the next test
    // from following a stale pointer.
    gGlobalFeel = nullptr;
    gRenderingFeel = nullptr;
    pool_.Release();
    ReleaseMeshDataPools();
    QueueFixture::TearDown();
  }
  // A w x h pixel quad at (x, y) as one object of the pool, queued.
  bool Quad(MeshDataPool& pool, float x, float y, float w, float h, bool drawNow = false) {
    // A refused object was never opened, so there is nothing to end.
    if (!pool.BeginObject(VB_POSITION, 4)) return false;
    // The colour is stored once on the item, which lets the vertices carry positions alone.
    pool.GetCurrentItem()->SetConstantColour(r_, g_, b_, 1);
    if (pool.BeginElement(PRIM_QUADS)) {
      pool.AddPosition(x, y, 0);
      pool.AddPosition(x + w, y, 0);
      pool.AddPosition(x + w, y + h, 0);
      pool.AddPosition(x, y + h, 0);
      pool.EndElement();
    }
    // With drawNow the object is drawn here and does not stay in the queue.
    pool.EndObject(true, drawNow);
    return true;
  }
  void Colour(float r, float g, float b) {
    r_ = r;
    g_ = g;
    b_ = b;
  }

  MeshDataPool pool_;
  float r_ = 1, g_ = 1, b_ = 1;
};

TEST_F(Batcher, AllocateLogsTheReservedBytes) {
  struct Case {
    int vertices, objects, bytes;
  };
  // 32 V + 52 V + 1080 R + 220, with V at least 4 and R within 1..2000.
  const Case cases[] = {{61440, 150, 5323180}, {10240, 150, 1022380}, {61440, 5000, 7321180}, {3, 0, 1636}};
  for (const Case& c : cases) {
    pool_.Allocate(c.vertices, c.objects);
    EXPECT_EQ(CountContaining("Allocated memory for NRA effects: " + std::to_string(c.bytes) + " bytes"), 1)
        << c.vertices << " x " << c.objects;
  }
  // These are the capacities left by the last case, with both of its values raised to their
  // minimum.
  EXPECT_EQ(pool_.GetVertexCapacity(), 4);
  EXPECT_EQ(pool_.GetObjectCapacity(), 1);
}

// The two sizes belong to 61440 and 10240 vertices with 150 objects each, the first two cases of
// the test above.
TEST_F(Batcher, StartUpSizesBothPoolsFromTheSettings) {
  CGlobalFeel globals(FEEL_SCOPE_GLOBAL, nullptr);
  gGlobalFeel = &globals;
  AllocateMeshDataPools();
  EXPECT_EQ(CountContaining("Allocated memory for NRA effects: 5323180 bytes"), 1);
  EXPECT_EQ(CountContaining("Allocated memory for NRA effects: 1022380 bytes"), 1);
  // The setting goes past the limit of 2000 objects, so the pool is sized for 2000 and the logged
  // bytes match that.
  globals.Maximum_number_of_effects_per_frame = 5000;
  AllocateMeshDataPools();
  EXPECT_EQ(CountContaining("Allocated memory for NRA effects: 7321180 bytes"), 1);
  EXPECT_EQ(gMeshEffects.GetObjectCapacity(), 2000);
}

TEST_F(Batcher, TheRenderingGroupsUpdatePassReallocatesTheEffectsPool) {
  CGlobalFeel globals(FEEL_SCOPE_GLOBAL, nullptr);
  CRenderingFeel rendering(FEEL_SCOPE_LOCAL, nullptr);
  gGlobalFeel = &globals;
  gRenderingFeel = &rendering;
  AllocateMeshDataPools();
  InstallRendererHooks();
  rendering.Extra_thousands_of_vertices_for_effects = 4;
  rendering.UpdateProperties();
  // (60 + 4) x 1024 vertices: 84 x 65536 + 1080 x 150 + 220.
  EXPECT_EQ(CountContaining("Allocated memory for NRA effects: 5667244 bytes"), 1);
  // The setting counts in units of 1024 vertices on top of the usual 60. The particle pool does
  // not take part and keeps its 10.
  EXPECT_EQ(gMeshEffects.GetVertexCapacity(), 64 * 1024);
  EXPECT_EQ(gMeshParticles.GetVertexCapacity(), 10 * 1024);
}

// Running out of items must cost just the objects that do not fit. Both extra quads are refused,
// the warning appears for the first of them alone, and the 150 already queued are drawn in full.
TEST_F(Batcher, TheObjectAfterTheLastItemWarnsOnceAndTheOthersDraw) {
  pool_.Allocate(1024, 150);
  ResetRenderQueue(false);
  pool_.Reset();
  // 150 quads of 8 x 8 pixels in rows of 15, then one more where the 151st would go.
  for (int i = 0; i < 150; ++i) {
    // Quad 37, for example, falls in column 7 of row 2 and starts at (140, 40). The last one, 149,
    // starts at (280, 180), still inside the 320 x 240 window.
    EXPECT_TRUE(Quad(pool_, static_cast<float>(20 * (i % 15)), static_cast<float>(20 * (i / 15)), 8, 8)) << i;
  }
  EXPECT_FALSE(Quad(pool_, 0, 220, 8, 8));
  EXPECT_FALSE(Quad(pool_, 20, 220, 8, 8));
  EXPECT_FALSE(pool_.IsHealthy());
  EXPECT_EQ(CountContaining("Insufficient memory for Shaders in NRA effects."), 1);
  EXPECT_EQ(CountContaining("no shader space"), 0);
  EXPECT_EQ(GetRenderQueueCount(), 150);
  pool_.EndFrame();
  Flush();
  // Each quad is sampled 4 pixels in from its corner, the middle of its 8 x 8 area, so quad 37 is
  // read at (144, 44).
  int lit = 0;
  for (int i = 0; i < 150; ++i)
    lit += Near(Pixel(20 * (i % 15) + 4, 20 * (i / 15) + 4), Bytes(1, 1, 1), 0) ? 1 : 0;
  EXPECT_EQ(lit, 150);
  // This point lies inside the place of the first refused quad, which spans 0 to 8 across and 220
  // to 228 up.
  EXPECT_TRUE(Near(Pixel(4, 224), Bytes(0, 0, 0), 0));
  // The next frame is healthy again.
  pool_.Reset();
  EXPECT_TRUE(pool_.IsHealthy());
  EXPECT_TRUE(Quad(pool_, 0, 0, 8, 8));
}

// Space is measured in bytes and not in vertices. A vertex with position and colour takes 16
// bytes, so 32 of them fill the 512 bytes exactly, although the pool was sized for 16 vertices,
// and a 33rd would need 528.
TEST_F(Batcher, AnObjectTooLargeForTheVertexSpaceFailsWithOneWarningPerFrame) {
  // 16 vertices of capacity are 512 bytes: 33 vertices of 16 bytes do not fit.
  pool_.Allocate(16, 4);
  EXPECT_TRUE(pool_.BeginObject(VB_POSITION | VB_COLOR, 32));
  pool_.EndObject(false, false);
  EXPECT_FALSE(pool_.BeginObject(VB_POSITION | VB_COLOR, 33));
  // This needs 12000 bytes and fails too, but the frame has already had its warning.
  EXPECT_FALSE(pool_.BeginObject(VB_POSITION, 1000));
  EXPECT_EQ(CountContaining("BeginObject failed - no vertex buffer space"), 1);
  // Reset starts a new frame and lets the warning appear once more.
  pool_.Reset();
  EXPECT_FALSE(pool_.BeginObject(VB_POSITION, 1000));
  EXPECT_EQ(CountContaining("BeginObject failed - no vertex buffer space"), 2);
}

TEST_F(Batcher, ElementsWithoutIndicesGetTheIndicesOfTheirOwnVertices) {
  pool_.Allocate(64, 4);
  // The count given here does not limit the object: 5 + 4 + 6 = 15 positions follow.
  ASSERT_TRUE(pool_.BeginObject(VB_POSITION, 9));
  CRenderItem* item = pool_.GetCurrentItem();
  ASSERT_TRUE(pool_.BeginElement(PRIM_LINE_STRIP));
  for (int i = 0; i < 5; ++i) pool_.AddPosition(static_cast<float>(i), 0, 0);
  pool_.EndElement();
  ASSERT_TRUE(pool_.BeginElement(PRIM_LINE_LOOP));
  for (int i = 0; i < 4; ++i) pool_.AddPosition(0, static_cast<float>(i), 0);
  pool_.EndElement();
  ASSERT_TRUE(pool_.BeginElement(PRIM_POINTS));
  for (int i = 0; i < 6; ++i) pool_.AddPosition(1, 1, static_cast<float>(i));
  // Ended without indices, this element draws its vertices in order and leaves the index count
  // alone.
  pool_.EndElementNonIndexed(0);
  ASSERT_TRUE(pool_.BeginElement(PRIM_TRIANGLES));
  const uint16_t source[3] = {0, 1, 2};
  // The last argument is added to each index, so 0, 1, 2 are stored as 10, 11, 12.
  pool_.AddIndices(source, 3, 10);
  pool_.EndElement();
  pool_.EndObject(true, false);

  const CAGPIndexBufferRange* first = item->primitives;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->count, 5);
  EXPECT_EQ(first->start, 0);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->count, 4);
  EXPECT_EQ(first->next->start, 5);
  // The strip numbers its vertices 0 to 4 and the loop goes on with 5 to 8, counted within the
  // object.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(pool_.GetIndex(i), i);
  const CAGPIndexBufferRange* points = first->next->next;
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->indexBuffer, nullptr);
  EXPECT_EQ(points->count, 6);
  // For an element without an index buffer, start is a vertex: 9 come before it. For the triangles
  // below, start is a position among the indices, where strip and loop have used 5 + 4 = 9. The
  // two just happen to be equal.
  EXPECT_EQ(points->start, 9);
  ASSERT_NE(points->next, nullptr);
  EXPECT_EQ(points->next->start, 9);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pool_.GetIndex(9 + i), 10 + i);
  // 5 for the strip, 4 for the loop and 3 for the triangles; the points add none.
  EXPECT_EQ(pool_.GetIndicesUsed(), 12);
  // The bounds are the first vertex.
  EXPECT_EQ(item->bounds.min.x, 0);
  EXPECT_EQ(item->bounds.max.x, 0);
}

// The first object makes three mistakes, two colours and a texture coordinate, and gets one line.
// The second has a colour in its format, so its one mistake is the texture coordinate, and a new
// object may report again.
TEST_F(Batcher, AComponentMissingFromTheFormatIsReportedOncePerObject) {
  pool_.Allocate(64, 4);
  ASSERT_TRUE(pool_.BeginObject(VB_POSITION, 4));
  pool_.SetColor(1, 0, 0, 1);
  pool_.SetColor(1, 0, 0, 1);
  pool_.SetTexCoord0(0, 0);
  pool_.EndObject(false, false);
  EXPECT_EQ(CountContaining("MeshDataPool error - incorrect data type"), 1);
  ASSERT_TRUE(pool_.BeginObject(VB_POSITION | VB_COLOR, 4));
  pool_.SetColor(1, 0, 0, 1);
  pool_.SetTexCoord1(0, 0);
  pool_.EndObject(false, false);
  EXPECT_EQ(CountContaining("MeshDataPool error - incorrect data type"), 2);
}

TEST_F(Batcher, AddVerticesTakesOnlyVerticesOfTheObjectsStride) {
  pool_.Allocate(64, 4);
  ResetRenderQueue(false);
  ASSERT_TRUE(pool_.BeginObject(VB_POSITION, 4));
  // Sixteen-byte vertices into a twelve-byte format would copy past what was checked: refused.
  const float wide[16] = {};
  // The whole call is refused and no vertex is written. The object stays open and usable, as the
  // correct quad that follows shows.
  pool_.AddVertices(wide, 16, 4);
  EXPECT_EQ(pool_.GetVerticesWritten(), 0);
  EXPECT_EQ(CountContaining("MeshDataPool error - incorrect data type"), 1);
  ASSERT_TRUE(pool_.BeginElement(PRIM_QUADS));
  const float quad[12] = {0, 0, 0, 100, 0, 0, 100, 100, 0, 0, 100, 0};
  pool_.AddVertices(quad, 12, 4);
  EXPECT_EQ(pool_.GetVerticesWritten(), 4);
  pool_.EndElement();
  pool_.EndObject(true, false);
  pool_.EndFrame();
  Flush();
  // No constant colour was set on this object, so white is what an item starts with.
  EXPECT_TRUE(Near(Pixel(50, 50), Bytes(1, 1, 1), 0));
}

TEST_F(Batcher, RunningOutOfVerticesKeepsTheObjectsAlreadyWritten) {
  // 6 vertices of capacity are 192 bytes: sixteen positions of 12 bytes.
  pool_.Allocate(6, 4);
  ResetRenderQueue(false);
  Colour(1, 0, 0);
  // Four positions take 48 of the 192 bytes, which leaves room for 12 more.
  ASSERT_TRUE(Quad(pool_, 0, 0, 100, 100));
  // Declares nothing, then writes more than is left: one warning, the rest of the frame skipped.
  ASSERT_TRUE(pool_.BeginObject(VB_POSITION, 0));
  ASSERT_TRUE(pool_.BeginElement(PRIM_QUADS));
  for (int i = 0; i < 20; ++i) pool_.AddPosition(200, 0, 0);
  pool_.EndElement();
  pool_.EndObject(true, false);
  EXPECT_EQ(CountContaining("MeshDataPool warning - out of memory"), 1);
  // Twelve of the twenty positions fitted and filled the pool: 48 + 144 = 192. Their object is
  // incomplete and does not reach the queue, which still holds the red quad alone.
  EXPECT_EQ(pool_.GetVertexBytesUsed(), 16 * 12);
  EXPECT_EQ(GetRenderQueueCount(), 1);
  pool_.EndFrame();
  Flush();
  EXPECT_TRUE(Near(Pixel(50, 50), Bytes(1, 0, 0), 0));
}

// The second quad differs from the first in place and colour, so drawing it with the first one's
// vertices or colour would fail a check. No flush is needed before the pixels are read.
TEST_F(Batcher, AnObjectDrawnAtOnceShowsItsOwnVertices) {
  pool_.Allocate(64, 4);
  Colour(0, 1, 0);
  ASSERT_TRUE(Quad(pool_, 0, 0, 50, 50, true));
  Colour(0, 0, 1);
  ASSERT_TRUE(Quad(pool_, 100, 0, 50, 50, true));
  EXPECT_EQ(GetRenderQueueCount(), 0);
  EXPECT_TRUE(Near(Pixel(25, 25), Bytes(0, 1, 0), 0));
  EXPECT_TRUE(Near(Pixel(125, 25), Bytes(0, 0, 1), 0));
}

TEST_F(Batcher, AnObjectWithoutElementsIsNotQueued) {
  pool_.Allocate(1024, 4);
  // The name goes to the next object that is begun and is back at 0 once that object ends, so it
  // has to be set anew for each object that needs it.
  pool_.pickName = 9;
  ASSERT_TRUE(pool_.BeginObject(VB_POSITION, 4));
  EXPECT_EQ(pool_.GetCurrentItem()->pickName, 9);
  pool_.AddPosition(0, 0, 0);
  pool_.EndObject(true, false);
  EXPECT_EQ(GetRenderQueueCount(), 0);
  EXPECT_EQ(pool_.pickName, 0);
  // A cross this small adds nothing to the queue; the one of size 1 below accounts for the single
  // queued item.
  pool_.AddAxisCross(0.05f, Vector(1, 1, 1, 1), Matrix::Identity());
  EXPECT_EQ(pool_.GetItemsUsed(), 1);
  pool_.AddAxisCross(1.0f, Vector(1, 1, 1, 1), Matrix::Identity());
  EXPECT_EQ(pool_.GetItemsUsed(), 2);
  EXPECT_EQ(GetRenderQueueCount(), 1);
}

TEST_F(Batcher, EveryOutlineQueuesOneItemWithItsMatrixAndColour) {
  pool_.Allocate(8192, 32);
  // The translation sits in the fourth row, so m[3][0] is 5 for any item that kept this matrix.
  const Matrix moved(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
  const Vector colour(0.25f, 0.5f, 0.75f, 1);
  CBoundingBox box(CVector3(-1, -1, -1), CVector3(1, 1, 1));
  pool_.AddWireBox(box, colour, moved, 3);
  pool_.AddSolidBox(box, colour, moved);
  pool_.AddAxisCross(2, colour, moved);
  pool_.AddWireSphere(2, colour, moved, 4, 3);
  pool_.AddCoordinateFrame(moved, 2);
  pool_.AddBoneShape(moved, CVector3(0, 1, 0), colour);
  pool_.AddSpotLightShape(2, 10, 30, colour, moved);
  pool_.AddCameraShape(colour, moved);
  pool_.AddFlagShape(colour, moved);
  pool_.AddGridShape(colour, moved, 1, 4);
  ASSERT_EQ(GetRenderQueueCount(), 10);
  // The entries follow the order of the calls above, and so do the queue's items: the fourth, with
  // 7, is the sphere. A new shape must be added at the same place in both.
  const int elements[10] = {1, 1, 1, 7, 1, 1, 5, 7, 3, 1};
  for (int i = 0; i < 10; ++i) {
    const CRenderItem* item = GetRenderQueueItem(i);
    EXPECT_EQ(item->matrix->m[3][0], 5) << i;
    // Item 4 is the coordinate frame, the one call that is given no colour.
    if (i != 4) {
      EXPECT_EQ(item->ConstantColour()[1], 0.5f) << i;
    }
    int count = 0;
    for (const CAGPIndexBufferRange* e = item->primitives; e; e = e->next) {
      ++count;
      EXPECT_GT(e->count, 0) << i;
    }
    EXPECT_EQ(count, elements[i]) << i;
  }
  EXPECT_EQ(GetRenderQueueItem(0)->lineWidth, 3);
  // A box has 12 edges of 2 indices each. Solid, its 6 faces are 2 triangles each, which makes 12
  // x 3 = 36.
  EXPECT_EQ(GetRenderQueueItem(0)->primitives->count, 24);
  EXPECT_EQ(GetRenderQueueItem(1)->primitives->count, 36);
  EXPECT_EQ(CountContaining("MeshDataPool"), 0);
}

TEST_F(Batcher, ABoxRendersThroughTheWireBoxHookIntoTheEffectsPool) {
  CGlobalFeel globals(FEEL_SCOPE_GLOBAL, nullptr);
  gGlobalFeel = &globals;
  // The hook draws into the global effects pool, so the pool needs its memory before the box is
  // rendered.
  AllocateMeshDataPools();
  InstallRendererHooks();
  ResetRenderQueue(false);
  // The half pixels put the lines through pixel centres: x = 20.5 is the middle of pixel column
  // 20.
  CBoundingBox(CVector3(20.5f, 20.5f, 0), CVector3(100.5f, 100.5f, 0)).Render(Vector(1, 0, 1, 1));
  ASSERT_EQ(GetRenderQueueCount(), 1);
  Flush();
  // The box's edge at x = 20 is drawn in magenta; its inside stays black.
  EXPECT_TRUE(Near(Pixel(20, 60), Bytes(1, 0, 1), 0));
  EXPECT_TRUE(Near(Pixel(60, 60), Bytes(0, 0, 0), 0));
  RemoveRendererHooks();
  EXPECT_EQ(GetWireBoxHook(), nullptr);
}

}  // namespace
}  // namespace test
