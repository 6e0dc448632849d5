// Terrain tiles drawn per second: 64 hilly tiles (8 x 8 slots) queued through the tile render path each
// frame (the grid's RenderTileObjects: the frustum test, the tile's light selection, one item per
// batch), then the queue is flushed; against the same triangles copied into one vertex buffer and one
// index buffer and drawn as one item with the same effect, textures and lights. On a GL context of SDL
// (offscreen unless SDL_VIDEODRIVER says otherwise). The scene's Visible_terrain_size is set so that the
// pass's window of slots around the eye holds the whole grid. Before anything is timed the queued items
// of a frame must be the 64 tiles' and hold every triangle of the one buffer; otherwise the program
// stops with exit status 2 and prints no ratio. Prints each run's tiles per second for both and the
// ratio.
//   bench_terrain_render [--runs=5] [--frames=50]

#include <GL/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "bench/GLBenchSupport.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/Feel.h"
#include "core/settings/SceneMainFeel.h"
#include "platform/window/MainWindow.h"
#include "properties/PropertyRegistry.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/Camera.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "render/lights/LightSource.h"
#include "scene/ObjectManager.h"
#include "scene/lights/ObjectLightList.h"
#include "world/WorldLayer.h"
#include "world/terrain/TerrainTile.h"
#include "world/terrain/TerrainTileRender.h"

namespace {

using bench::Clock;
using bench::Option;
using bench::Seconds;

constexpr int kSide = 8;  // tiles per side
constexpr int kTiles = kSide * kSide;
constexpr int kSize = 256;

// The triangles of the item's list of index ranges.
int64_t ItemTriangles(const CRenderItem& item) {
  int64_t triangles = 0;
  for (const CAGPIndexBufferRange* range = item.primitives; range; range = range->next) {
    if (!range->disabled && range->kind == PRIM_TRIANGLES) triangles += range->count / 3;
  }
  return triangles;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GAME_HEADLESS", "1", 0);
  const int runs = std::max(1, Option(argc, argv, "--runs", 5));
  const int frames = std::max(1, Option(argc, argv, "--frames", 50));

  platform::CMainWindow window;
  if (!bench::OpenGLWindow(window, "bench_terrain_render", kSize, kSize)) return 1;
  RegisterScenePropertyLists();
  RegisterWorldLayer();
  InitPropertyLists();
  // The editor keeps the buffers' local copies, which the one-buffer side is made from; the game's pass
  // draws the same items.
  gEngineMode = ENGINE_LOCAL_EDITOR;

  int status = 0;
  {
    // Everything that holds GL objects goes before the context.
    auto manager = std::make_unique<CObjectManager>();
    manager->CreateSceneRoot();
    CTerrainManager& grid = manager->GetTerrain();
    for (int tx = 0; tx < kSide; ++tx) {
      for (int tz = 0; tz < kSide; ++tz) {
        grid.CreateTile(tx, tz);
        CTerrainTile& tile = *grid.GetTile(tx, tz);
        for (int ix = 0; ix <= 16; ++ix) {
          for (int iz = 0; iz <= 16; ++iz) {
            const float x = 160.0f * tx + 10.0f * ix, z = 160.0f * tz + 10.0f * iz;
            tile.SetHeight(ix, iz, 30.0f * std::sin(x / 45.0f) * std::cos(z / 60.0f));
          }
        }
        grid.UpdateTileBounds(tx, tz);
        tile.InitTextures();
      }
    }
    // The window of the pass reaches 4 slots on each side of the eye's slot (4, 4): the whole grid.
    CSceneMainFeel feel(FEEL_SCOPE_LOCAL, nullptr);
    feel.Visible_terrain_size = kSide / 2;
    gActiveSceneFeel = &feel;
    CLightSource sun;
    sun.position = Vector(0.7f, 0.45f, 0.3f, 0.0f);
    sun.UpdateInGrid();

    // All 64 tiles in view from above.
    PerspectiveCamera camera(kSize, kSize);
    camera.camPosition = Vector(640.0f, 0.0f, 640.0f, 1.0f);
    camera.camRotation = Vector(-89.0f, 0.0f, 0.0f, 1.0f);
    camera.camZoom = 700.0f;
    camera.renderMode = 11;

    // The same triangles in one buffer: the tiles' vertices one after the other, their indices moved up.
    const CTerrainTileRenderData& first = *grid.GetTile(0, 0)->RenderData;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    for (int tx = 0; tx < kSide; ++tx) {
      for (int tz = 0; tz < kSide; ++tz) {
        const CTerrainTileRenderData& data = *grid.GetTile(tx, tz)->RenderData;
        const auto base = static_cast<uint16_t>(vertices.size() / static_cast<size_t>(data.vertexSize));
        const uint8_t* bytes = data.vertices->GetData();
        vertices.insert(vertices.end(), bytes, bytes + data.vertexCount * data.vertexSize);
        const uint16_t* tileIndices = data.indices->GetIndices();
        for (int i = 0; i < data.triangleCount * 3; ++i)
          indices.push_back(static_cast<uint16_t>(base + tileIndices[i]));
      }
    }
    const int triangles = static_cast<int>(indices.size() / 3);
    CVertexBuffer oneVertexBuffer(true);
    oneVertexBuffer.SetData(first.vertices->GetLayout(), static_cast<int>(vertices.size()) / first.vertexSize,
                            vertices.data(), true);
    oneVertexBuffer.Upload(true);
    CAGPIndexBuffer oneIndexBuffer(true);
    oneIndexBuffer.SetIndices(static_cast<int>(indices.size()), indices.data(), true);
    oneIndexBuffer.Upload(true);
    CAGPIndexBufferRange range(&oneIndexBuffer, PRIM_TRIANGLES);
    range.SetRange(0, static_cast<int>(indices.size()));
    const CRenderItem& tileItem = *first.lists[CTerrainTileRenderData::LIST_MAIN][0];
    CRenderItem one(&range, &oneVertexBuffer, nullptr);
    one.SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(FX_TEXTURE_LIGHTMAP));
    one.params = tileItem.params;

    const auto tilePath = [&] {
      const Clock::time_point start = Clock::now();
      for (int f = 0; f < frames; ++f) {
        camera.BeginFrame(nullptr);
        ResetRenderQueue(false);
        grid.RenderTileObjects(11);
        FlushRenderQueue(-1.0f);
      }
      glFinish();
      return static_cast<double>(kTiles) * frames / Seconds(start);
    };
    const auto oneDraw = [&] {
      const Clock::time_point start = Clock::now();
      for (int f = 0; f < frames; ++f) {
        camera.BeginFrame(nullptr);
        ResetRenderQueue(false);
        CObjectLightList lights;
        lights.SelectTileLights(*grid.GetTile(0, 0)->Cell);
        AddToRenderQueue(&one);
        FlushRenderQueue(-1.0f);
      }
      glFinish();
      return static_cast<double>(kTiles) * frames / Seconds(start);
    };
    tilePath();
    oneDraw();  // warm-up
    // Both sides must draw the same triangles: the tile path's items are the 64 tiles' and hold as many
    // triangles as the one buffer.
    camera.BeginFrame(nullptr);
    ResetRenderQueue(false);
    grid.RenderTileObjects(11);
    const int queued = GetRenderQueueCount();
    std::set<const CVertexBuffer*> tileBuffers, queuedBuffers;
    for (int tx = 0; tx < kSide; ++tx)
      for (int tz = 0; tz < kSide; ++tz) tileBuffers.insert(grid.GetTile(tx, tz)->RenderData->vertices.get());
    int64_t queuedTriangles = 0;
    for (int i = 0; i < queued; ++i) {
      const CRenderItem* item = GetRenderQueueItem(i);
      queuedBuffers.insert(item->vertexBuffer);
      queuedTriangles += ItemTriangles(*item);
    }
    FlushRenderQueue(-1.0f);
    size_t tilesQueued = 0;
    for (const CVertexBuffer* buffer : queuedBuffers) tilesQueued += tileBuffers.count(buffer);
    std::printf("%d tiles, %d triangles, %d items a frame through the tiles\n", kTiles, triangles, queued);
    if (queuedBuffers != tileBuffers || queuedTriangles != triangles) {
      std::fprintf(stderr,
                   "the tile path queued %zu of the %d tiles (%zu buffers in all) and %lld of the %d "
                   "triangles: the sides do not draw the same\n",
                   tilesQueued, kTiles, queuedBuffers.size(), static_cast<long long>(queuedTriangles),
                   triangles);
      status = 2;
    }
    std::vector<double> ratios;
    for (int r = 0; r < runs && status == 0; ++r) {
      const double a = tilePath(), b = oneDraw();
      ratios.push_back(b / a);
      std::printf("run %d: tile path %.0f tiles/s, one buffer and one draw %.0f tiles/s, ratio %.2f\n", r + 1,
                  a, b, b / a);
    }
    if (!ratios.empty()) {
      std::sort(ratios.begin(), ratios.end());
      std::printf("one draw / tile path, median of %d runs: %.2f\n", runs, ratios[ratios.size() / 2]);
    }
    gActiveSceneFeel = nullptr;
    gRenderingCamera = nullptr;
    sun.RemoveFromGrid();
  }
  int slot = 0;
  DeleteGLContext(slot);
  ShutdownRenderer();
  window.Destroy();
  platform::StopVideo();
  return status;
}
