// Renders a scene of 5,000 visible group objects through the object manager's scene pass and compares
// the passes per second with a plain loop that calls the same objects' Render directly, in the same
// order, in paired rounds (the order of the two turning from pair to pair, each round timed in the
// thread's CPU time, so that a shared machine's other work is not counted), and prints each pair's rates
// and the median and range of the pair ratios. The pass adds the terrain grid's visibility walk, the
// Visible list, the animation walk and the statistics. No GL context is needed: without the geometry
// batcher and the render text a group draws nothing, so both sides measure the scene code alone.
//   bench_render_scene [frames per round] [pairs]   (default 30 and 15)

#include <time.h>

#include <algorithm>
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

// The thread's CPU time in seconds.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 30;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 15;
  if (frames < 1 || pairs < 1 || pairs > 1000) return 1;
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

  // Paired rounds of `frames` frames each: the plain loop and the scene pass, in turns.
  const auto plainRound = [&] {
    const double start = ThreadCpuSeconds();
    for (int f = 0; f < frames; ++f) {
      ++gGame.CurrentFrame;
      for (CBaseObject* object : objects) object->Render(kPass, 0, 0);
    }
    return frames / (ThreadCpuSeconds() - start);
  };
  const auto passRound = [&] {
    const double start = ThreadCpuSeconds();
    for (int f = 0; f < frames; ++f) {
      ++gGame.CurrentFrame;
      manager->RenderScene(kPass, 0);
    }
    return frames / (ThreadCpuSeconds() - start);
  };
  std::vector<double> ratios;
  float rendered = 0.0f;
  for (int pair = 0; pair < pairs; ++pair) {
    double plain, pass;
    if (pair % 2 == 0) {
      plain = plainRound();
      pass = passRound();
    } else {
      pass = passRound();
      plain = plainRound();
    }
    rendered = manager->GetRenderedObjectStatistic();
    ratios.push_back(plain / pass);
    std::printf("pair %d: plain Render loop %10.1f frames/s, RenderScene %10.1f frames/s, ratio %.2f\n",
                pair + 1, plain, pass, ratios.back());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("%d visible group objects (%.0f rendered per pass), %d frames per round\n", kObjects, rendered,
              frames);
  std::printf("plain / RenderScene, median of %d pairs: %.2f (%.2f-%.2f)\n", pairs, ratios[ratios.size() / 2],
              ratios.front(), ratios.back());
  delete manager;
  return rendered == kObjects ? 0 : 2;
}
