// Renders a scene of 5,000 visible group objects through the object manager's scene pass and compares
// the passes per second with a plain loop that calls the same objects' Render directly, in the same
// order, in alternating rounds, and prints each pair's rates and the median of the pair ratios. The pass
// adds the terrain grid's visibility walk, the Visible list, the animation walk and the statistics. No GL
// context is needed: without the geometry batcher and the render text a group draws nothing, so both sides
// measure the scene code alone.
//   bench_render_scene [frames per round]   (default 30)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/Game.h"
#include "properties/PropertyRegistry.h"
#include "scene/GroupObject.h"
#include "scene/ObjectManager.h"

namespace {

constexpr int kObjects = 5000;
constexpr int kRow = 100;
constexpr int32_t kPass = 1;
constexpr int kPairs = 7;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 30;
  if (frames < 1) return 1;
  RegisterScenePropertyLists();
  InitPropertyLists();
  auto* manager = new CObjectManager();
  manager->CreateSceneRoot();
  std::vector<CBaseObject*> objects;
  for (int i = 0; i < kObjects; ++i) {
    CBaseObject* object = manager->AddObject(new CGroupObject(), nullptr);
    object->SetPosition(1000.0f + 50.0f * static_cast<float>(i % kRow), 0.0f,
                        1000.0f + 50.0f * static_cast<float>(i / kRow));
    object->UpdateSectorPlacement();
    objects.push_back(object);
  }
  CTerrainManager& grid = manager->GetTerrain();
  for (int x = 0; x < CTerrainManager::kGridSize; ++x) {
    for (int z = 0; z < CTerrainManager::kGridSize; ++z) grid.ComputeCellBounds(x, z);
  }

  // Paired rounds of `frames` frames each: the plain loop, then the scene pass.
  std::vector<double> ratios;
  float rendered = 0.0f;
  for (int pair = 0; pair < kPairs; ++pair) {
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
      ++gGame.CurrentFrame;
      for (CBaseObject* object : objects) object->Render(kPass, 0, 0);
    }
    const double plain = frames / Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
      ++gGame.CurrentFrame;
      manager->RenderScene(kPass, 0);
    }
    const double pass = frames / Seconds(start);
    rendered = manager->GetRenderedObjectStatistic();
    ratios.push_back(plain / pass);
    std::printf("pair %d: plain Render loop %10.1f frames/s, RenderScene %10.1f frames/s, ratio %.2f\n",
                pair + 1, plain, pass, ratios.back());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("%d visible group objects (%.0f rendered per pass), %d frames per round\n", kObjects, rendered,
              frames);
  std::printf("plain / RenderScene, median of %d pairs: %.2f\n", kPairs, ratios[ratios.size() / 2]);
  delete manager;
  return rendered == kObjects ? 0 : 2;
}
