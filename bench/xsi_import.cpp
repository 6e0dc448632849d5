// Imports a generated dotXSI file of 50,000 quads (a 250 x 200 grid: 50,451 positions with their UVs,
// one normal, one polygon list) and prints the rates in MB of the file a second:
//   FscanfTokens  a plain fscanf("%s") loop over every token of the file: the baseline;
//   ParseScene    CXSIScene::Parse: the parse, the texture-ordered weld and the model pass;
//   ImportXsi     CMeshData::ImportXsiStream: the parse and the whole mesh import (results, edges,
//                 vertex-cache order, boxes).
//   bench_xsi_import [benchmark flags]
// The file is written into a fresh temporary folder, removed at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mesh/MeshData.h"
#include "mesh/xsi/XSIScene.h"

namespace {

std::string gPath;
size_t gSize = 0;

bool WriteGrid(const std::string& path) {
  constexpr int kWide = 250, kHigh = 200;
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  std::fprintf(file,
               "xsi 0300txt 0032\n\nSI_Scene Grid {\n \"SECONDS\",\n 0.0,\n 1.0,\n 30.0,\n}\n\n"
               "SI_MaterialLibrary MATLIB-Grid {\n 1,\n SI_Material grid {\n  1,1,1,1,\n  50,\n  1,1,1,\n"
               "  0,0,0,\n  2,\n  0.2,0.2,0.2,\n  SI_Texture2D tex {\n   \"grid.pic\",\n  }\n }\n}\n\n"
               "SI_Model MDL-grid {\n SI_Transform SRT-grid {\n  1,1,1,\n  0,0,0,\n  0,0,0,\n }\n"
               " SI_Mesh MSH-grid {\n  SI_Shape SHP-grid {\n   3,\n   \"ORDERED\",\n");
  const int points = (kWide + 1) * (kHigh + 1);
  std::fprintf(file, "   %d,\n   \"POSITION\",\n", points);
  for (int y = 0; y <= kHigh; ++y)
    for (int x = 0; x <= kWide; ++x)
      std::fprintf(file, "   %f,%f,%f,\n", x * 0.5, y * 0.5, ((x * y) % 7) * 0.1);
  std::fprintf(file, "   1,\n   \"NORMAL\",\n   0.0,0.0,1.0,\n   %d,\n   \"TEX_COORD_UV\",\n", points);
  for (int y = 0; y <= kHigh; ++y)
    for (int x = 0; x <= kWide; ++x) std::fprintf(file, "   %f,%f,\n", x / double(kWide), y / double(kHigh));
  const int quads = kWide * kHigh;
  std::fprintf(
      file, "  }\n  SI_PolygonList POLY-grid {\n   %d,\n   \"NORMAL|TEX_COORD_UV\",\n   \"grid\",\n   %d,\n",
      quads, quads * 4);
  for (int i = 0; i < quads; ++i) std::fprintf(file, "%s4", i ? "," : "   ");
  std::fprintf(file, ",\n");
  auto corners = [&](bool normals) {
    for (int y = 0; y < kHigh; ++y) {
      for (int x = 0; x < kWide; ++x) {
        const int a = y * (kWide + 1) + x;
        if (normals)
          std::fprintf(file, "   0,0,0,0,\n");
        else
          std::fprintf(file, "   %d,%d,%d,%d,\n", a, a + 1, a + kWide + 2, a + kWide + 1);
      }
    }
  };
  corners(false);
  corners(true);
  corners(false);
  std::fprintf(file, "  }\n }\n}\n");
  return std::fclose(file) == 0;
}

void FscanfTokens(benchmark::State& state) {
  char token[16384];
  for (auto _ : state) {
    std::FILE* file = std::fopen(gPath.c_str(), "r");
    size_t count = 0;
    while (std::fscanf(file, "%16383s", token) == 1) ++count;
    std::fclose(file);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gSize));
}

void ParseScene(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* file = std::fopen(gPath.c_str(), "r");
    CXSIScene scene;
    if (!scene.Parse(file, gPath.c_str())) state.SkipWithError("Parse failed");
    std::fclose(file);
    benchmark::DoNotOptimize(scene.root.firstChild.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gSize));
}

void ImportXsi(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* file = std::fopen(gPath.c_str(), "r");
    CMeshData mesh;
    if (!mesh.ImportXsiStream(file, gPath.c_str())) state.SkipWithError("ImportXsiStream failed");
    std::fclose(file);
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gSize));
}

BENCHMARK(FscanfTokens)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseScene)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportXsi)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/bench_xsi_import_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  gPath = std::string(folder) + "/grid.xsi";
  if (!WriteGrid(gPath)) return 1;
  gSize = std::filesystem::file_size(gPath);
  std::printf("%s: %zu bytes\n", gPath.c_str(), gSize);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
