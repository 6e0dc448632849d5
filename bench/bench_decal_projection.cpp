// Decals projected per second onto a mesh object of 10,000 triangles (a 100 x 50 grid of unit cells,
// facing the shots), each a square of size 1 at a random point of the grid, against a plain loop that
// only classifies the mesh's vertices against six planes (the least any projection onto the mesh must
// do). Prints each rate and the ratio projection / plain loop (the median of the runs); the projection
// rejects most triangles by their corners' masks, so the ratio shows what the clipping and the store
// add on top of the classification. Each run times both sides in the thread's CPU time, the order of the
// two turning from run to run.
//   bench_decal_projection [--decals=1000] [--runs=15]

#include <GL/gl.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/GLBenchSupport.h"
#include "core/storage/FileSystem.h"
#include "math/RuntimeRandom.h"
#include "mesh/DecalSet.h"
#include "mesh/MeshData.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "properties/PropertyRegistry.h"
#include "render/textures/TextureManager.h"

using bench::Option;

namespace {

// The thread's CPU time in seconds.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr int kColumns = 100, kRows = 50;  // 2 x 100 x 50 = 10,000 triangles

void MakeGrid(CMeshData& mesh) {
  mesh.AllocateVertices((kColumns + 1) * (kRows + 1), false, false);
  for (int y = 0; y <= kRows; ++y)
    for (int x = 0; x <= kColumns; ++x)
      mesh.vertices[static_cast<size_t>(y * (kColumns + 1) + x)] = {
          static_cast<float>(x), static_cast<float>(y), 0, 0, 0, 1, 0, 0};
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const auto a = static_cast<uint16_t>(y * (kColumns + 1) + x);
      const auto b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + kColumns + 2),
                 d = static_cast<uint16_t>(a + kColumns + 1);
      mesh.triangles.push_back({{a, b, c}});
      mesh.triangles.push_back({{a, c, d}});
    }
  }
  mesh.boundingBox = CBoundingBox(CVector3(0, 0, 0), CVector3(kColumns, kRows, 0));
  CMeshMaterial material;
  material.endTriangle = static_cast<int32_t>(mesh.triangles.size());
  material.obstacle = 1;
  mesh.materials.push_back(material);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GAME_HEADLESS", "1", 0);
  const int decals = std::max(1, Option(argc, argv, "--decals", 1000));
  const int runs = std::max(1, Option(argc, argv, "--runs", 15));

  platform::CMainWindow window;
  if (!bench::OpenGLWindow(window, "bench_decal_projection", 320, 240)) return 1;
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  InitPropertyLists();
  const std::filesystem::path cache = std::filesystem::temp_directory_path() / "bench_decal_projection";
  std::filesystem::create_directories(cache);
  CFileSystem files;
  gFileSystem = &files;
  files.MountDirectory("textures",
                       (std::filesystem::path(ENGINE_SOURCE_DIR) / "data/textures").string().c_str());
  files.MountDirectory("compressed textures", cache.string().c_str());
  int status = 0;
  {
    auto textures = std::make_unique<CTextureManager>();
    gTextureManager = textures.get();
    textures->LoadSystemTextures();
    textures->BindSystemTextures();
    CMeshTemplate tmpl(17, "Grid", "Templates\\grid.tmpdata");
    tmpl.SetDefaults();
    MakeGrid(tmpl.GetMesh());
    std::printf("%d vertices, %d triangles\n", tmpl.GetMesh().GetVertexCount(),
                tmpl.GetMesh().GetTriangleCount());
    {
      CMeshObject grid;
      grid.SetTemplate(&tmpl);
      grid.SetPosition(0, 0, 0);
      CDecalSet& set = grid.GetDecalSet();
      RuntimeSrand(1);

      const auto project = [&]() {
        const double start = ThreadSeconds();
        for (int i = 0; i < decals; ++i) {
          const float x = 1.0f + static_cast<float>(RuntimeRand() % (kColumns - 2));
          const float y = 1.0f + static_cast<float>(RuntimeRand() % (kRows - 2));
          set.AddDecal(&grid, CVector3(x + 0.3f, y + 0.6f, 0), CVector3(0, 0, 1), CVector3(0, 0, -1), 1.0f,
                       "decals\\hitmark.tga", 1, 1, 0.0f);
          // The group is emptied before it fills, so every shot is projected.
          if (set.GetGroupCount() > 0 && set.GetGroup(0).indices.size() > 3000) {
            CDecalGroup& group = set.GetGroup(0);
            group.records.clear();
            group.vertices.clear();
            group.indices.clear();
            group.steadyCount = 0;
          }
        }
        return decals / (ThreadSeconds() - start);
      };
      // The plain loop: every vertex against six planes, once per shot.
      const std::vector<CVertex32>& vertices = tmpl.GetMesh().vertices;
      volatile uint32_t sink = 0;
      const auto classify = [&]() {
        const double start = ThreadSeconds();
        for (int i = 0; i < decals; ++i) {
          const float cx = static_cast<float>(i % kColumns), cy = static_cast<float>(i % kRows);
          const float planes[6][4] = {{1, 0, 0, 0.5f - cx},  {-1, 0, 0, 0.5f + cx}, {0, 1, 0, 0.5f - cy},
                                      {0, -1, 0, 0.5f + cy}, {0, 0, 1, 0.6f},       {0, 0, -1, 0.6f}};
          uint32_t outside = 0;
          for (const CVertex32& v : vertices) {
            uint32_t mask = 0;
            for (int k = 0; k < 6; ++k)
              if (planes[k][0] * v.x + planes[k][1] * v.y + planes[k][2] * v.z + planes[k][3] < -0.0001f)
                mask |= 1u << k;
            outside += mask != 0;
          }
          sink = sink + outside;
        }
        return decals / (ThreadSeconds() - start);
      };
      project();
      classify();  // warm-up
      if (set.GetGroupCount() == 0) {
        std::fprintf(stderr, "the decal texture did not load\n");
        status = 2;
      }
      std::vector<double> ratios;
      for (int r = 0; r < runs && status == 0; ++r) {
        double projected = 0.0, plain = 0.0;
        if (r % 2 == 0) {
          projected = project();
          plain = classify();
        } else {
          plain = classify();
          projected = project();
        }
        ratios.push_back(projected / plain);
        std::printf("run %d: projection %.0f decals/s, plain classification %.0f meshes/s, ratio %.2f\n",
                    r + 1, projected, plain, projected / plain);
      }
      if (!ratios.empty())
        std::printf("projection / plain classification, median of %d runs: %.2f\n", runs,
                    bench::Median(ratios));
      set.Clear();
    }
    gTextureManager = nullptr;
  }
  gFileSystem = nullptr;
  std::error_code ignored;
  std::filesystem::remove_all(cache, ignored);
  return status;
}
