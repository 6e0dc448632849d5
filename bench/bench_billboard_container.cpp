// Billboards drawn per second: 500 lamp flares (the demo data's box texture, one render state) drawn as
// one billboard container - one pool object of world-space quads per pack - against the same flares
// drawn one pool object each through their own billboard look, both into the effects pool and through
// the render queue on the offscreen GL context. Prints each path's billboards per second and the ratio
// container / one object each (the median of the runs).
//   bench_billboard_container [--count=500] [--frames=200] [--runs=5]

#include <GL/gl.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/GLBenchSupport.h"
#include "core/storage/FileSystem.h"
#include "effects/EffectsLayer.h"
#include "effects/billboards/BillboardContainer.h"
#include "effects/billboards/BillboardObjects.h"
#include "mesh/MeshLayer.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/gl/RenderQueue.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"

using bench::Clock;
using bench::Option;
using bench::Seconds;

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GAME_HEADLESS", "1", 0);
  const int count = std::max(1, Option(argc, argv, "--count", 500));
  const int frames = std::max(1, Option(argc, argv, "--frames", 200));
  const int runs = std::max(1, Option(argc, argv, "--runs", 5));

  platform::CMainWindow window;
  if (!bench::OpenGLWindow(window, "bench_billboard_container", 320, 240)) return 1;
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  RegisterEffectsLayer();
  InitPropertyLists();

  const std::filesystem::path cache = std::filesystem::temp_directory_path() / "bench_billboard_container";
  std::filesystem::create_directories(cache);
  CFileSystem files;
  gFileSystem = &files;
  files.MountDirectory("textures",
                       (std::filesystem::path(ENGINE_SOURCE_DIR) / "data/textures").string().c_str());
  files.MountDirectory("compressed textures", cache.string().c_str());
  gMeshEffects.Allocate(8 * count + 1024, std::min(2000, count + 16));
  int status = 0;
  {
    auto textures = std::make_unique<CTextureManager>();
    gTextureManager = textures.get();
    textures->LoadSystemTextures();
    textures->BindSystemTextures();

    // A row of flares on a grid of 25 columns, facing the view, each with its own colour.
    std::vector<std::unique_ptr<CBillboardObject>> flares;
    std::vector<CBaseObject*> objects;
    for (int i = 0; i < count; ++i) {
      auto flare = std::make_unique<CBillboardObject>();
      CBillboardSystem& s = flare->system;
      s.Face_camera = CBillboardSystem::FACE_NONE;
      s.Size = 2.0f;
      s.Color = Vector(1.0f, 0.4f + 0.6f * static_cast<float>(i % 7) / 6.0f, 0.3f, 1.0f);
      s.Texture_file.Set("Characters\\box.tga");
      s.PrepareTextures();
      flare->renderMatrix = Matrix::Identity();
      flare->renderMatrix.m[3][0] = -0.9f + 0.075f * static_cast<float>(i % 25);
      flare->renderMatrix.m[3][1] = -0.9f + 0.09f * static_cast<float>(i / 25 % 20);
      objects.push_back(flare.get());
      flares.push_back(std::move(flare));
    }
    if (flares[0]->system.textureId == 0) {
      std::fprintf(stderr, "the flare texture did not load\n");
      status = 2;
    }
    for (auto& flare : flares) flare->system.Size = 0.03f;
    CBillboardContainerObject container;
    container.renderMatrix = Matrix::Identity();
    container.BuildFromObjects(objects);
    std::printf("%d billboards in %zu packs\n", count, container.packSizes.size());

    const auto draw = [&](bool asContainer) {
      const Clock::time_point start = Clock::now();
      for (int f = 0; f < frames; ++f) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ResetRenderQueue(false);
        gMeshEffects.Reset();
        if (asContainer) {
          container.Render(11, 0, 0);
        } else {
          for (auto& flare : flares) flare->system.Render(flare->renderMatrix, 1.0f, 0.0f, 1.0f);
        }
        FlushRenderQueue(-1.0f);
      }
      glFinish();
      return static_cast<double>(count) * frames / Seconds(start);
    };
    draw(true);
    draw(false);  // warm-up
    std::vector<double> ratios;
    for (int r = 0; r < runs; ++r) {
      const double packed = draw(true), single = draw(false);
      ratios.push_back(packed / single);
      std::printf("run %d: container %.0f billboards/s, one object each %.0f billboards/s, ratio %.2f\n",
                  r + 1, packed, single, packed / single);
    }
    std::printf("container / one object each, median of %d runs: %.2f\n", runs, bench::Median(ratios));
    flares.clear();
    gTextureManager = nullptr;
  }
  gMeshEffects.Release();
  gFileSystem = nullptr;
  std::error_code ignored;
  std::filesystem::remove_all(cache, ignored);
  return status;
}
