// Reads a 60,000-vertex mesh cache (`.xbn`, about 6.2 MB: vertices with lightmap UVs, a grid of
// triangles and its edges, a 20-bone chain with two influences a vertex) three ways and prints the
// rates in MB of the file a second:
//   RawRead       open, read() of the whole file into a buffer, close: the baseline;
//   ReadXbn       CMeshData::ReadXbn through the file system: the read, every check, the rest-pose
//                 skinning and the boxes;
//   ReadXbnBytes  the same from bytes already in memory (no file).
//   bench_mesh_cache [benchmark flags]
// The file is written into a fresh temporary folder, removed at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mesh/MeshData.h"

namespace {

std::string gPath;
std::vector<uint8_t> gBytes;

void BuildMesh(CMeshData& mesh) {
  constexpr int kSide = 245;  // 60,025 vertices
  mesh.AllocateVertices(kSide * kSide, true, true);
  mesh.hasLightmapUVs = true;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int i = y * kSide + x;
      mesh.sourceVertices[i] =
          CVertex32{float(x), float(y), float((x * y) % 7), 0, 0, 1, x / 244.0f, y / 244.0f};
      mesh.lightmapUVs[i] = CLightmapUV{x / 244.0f, 1.0f - y / 244.0f};
    }
  }
  mesh.vertices = mesh.sourceVertices;
  for (int y = 0; y + 1 < kSide; ++y) {
    for (int x = 0; x + 1 < kSide; ++x) {
      const uint16_t a = static_cast<uint16_t>(y * kSide + x);
      const uint16_t b = static_cast<uint16_t>(a + 1);
      const uint16_t c = static_cast<uint16_t>(a + kSide);
      const uint16_t d = static_cast<uint16_t>(c + 1);
      mesh.triangles.push_back({{a, b, c}});
      mesh.triangles.push_back({{b, d, c}});
    }
  }
  mesh.BuildEdges();
  constexpr int kBones = 20;
  mesh.nodes.resize(kBones);
  for (int i = 0; i < kBones; ++i) {
    CMeshNode& node = mesh.nodes[i];
    node.SetName(("bone_" + std::to_string(i)).c_str());
    node.type = CMeshNode::TYPE_BONE;
    node.childCount = i + 1 < kBones ? 1 : 0;
    node.local.m[3][1] = i > 0 ? 12.0f : 0.0f;
    node.bind.m[3][1] = -12.0f * i;
    node.weights = std::make_unique<CMeshNodeWeights>();
    node.weights->skinIndex = i;
  }
  mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
  mesh.skinnedBoneCount = kBones;
  for (int i = 0; i < mesh.GetVertexCount(); ++i) {
    const int bone = (i / kSide) * kBones / kSide;
    const int next = bone + 1 < kBones ? bone + 1 : bone;
    mesh.vertexRanges.push_back({static_cast<int32_t>(mesh.influences.size()), 2});
    mesh.influences.push_back({bone, 0.75f});
    mesh.influences.push_back({next, 0.25f});
    mesh.nodes[bone].weights->entries.push_back({i, 0.75f});
    mesh.nodes[next].weights->entries.push_back({i, 0.25f});
  }
  CMeshMaterial material;
  material.textureName = "textures\\terrain.tga";
  material.endTriangle = mesh.GetTriangleCount();
  material.shaderName = "Terrain";
  mesh.materials.push_back(material);
}

void RawRead(benchmark::State& state) {
  std::vector<uint8_t> buffer(gBytes.size());
  for (auto _ : state) {
    const int fd = open(gPath.c_str(), O_RDONLY);
    size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t n = read(fd, buffer.data() + done, buffer.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gBytes.size()));
}

void ReadXbn(benchmark::State& state) {
  for (auto _ : state) {
    CMeshData mesh;
    if (!mesh.ReadXbn(gPath.c_str())) state.SkipWithError("ReadXbn failed");
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gBytes.size()));
}

void ReadXbnBytes(benchmark::State& state) {
  for (auto _ : state) {
    CMeshData mesh;
    if (!mesh.ReadXbnBytes(gBytes.data(), gBytes.size(), "memory"))
      state.SkipWithError("ReadXbnBytes failed");
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gBytes.size()));
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadXbn)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadXbnBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/bench_mesh_cache_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  gPath = std::string(folder) + "/grid.xbn";
  {
    CMeshData mesh;
    BuildMesh(mesh);
    if (!mesh.WriteXbn(gPath.c_str())) return 1;
    mesh.WriteXbnBytes(gBytes);
  }
  std::printf("%s: %zu bytes\n", gPath.c_str(), gBytes.size());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
