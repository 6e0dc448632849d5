// CPU skinning and pose evaluation, in one run:
//   SkinScalar / SkinSSE  20,000 vertices with three influences each out of 48 bones, skinned into a
//                         32-byte output; items are vertices (vertices skinned per second);
//   SkinTangents          the same with tangent frames into the 56-byte output (scalar);
//   EvaluatePose          a 48-node chain with a keyed channel per node: the ordered apply, then the
//                         world and skin matrices; items are nodes.
//   bench_skinning [benchmark flags]
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mesh/MeshData.h"
#include "mesh/MeshPose.h"
#include "mesh/animation/AnimationManager.h"

namespace {

// Measures mesh skinning and pose evaluation with the Google Benchmark library. The three skinning
// benchmarks share one lazily built fixture, reading its vertices, influences and matrices and
// overwriting its output buffers in every iteration. EvaluatePose builds its own node chain and
// animation set instead, and sets the global animation manager for as long as it runs.
constexpr int kVertices = 20000;
constexpr int kBones = 48;

struct CSkinFixture {
  CSkinFixture() {
    // A fixed seed, so that repeated runs of the same build skin the same data.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f), weight(0.1f, 1.0f), angle(-90.0f, 90.0f);
    // Both ends are included, so the indices run from 0 to 47 and stay inside the 48 matrices of
    // `skin`.
    std::uniform_int_distribution<int> bone(0, kBones - 1);
    mesh.skinnedBoneCount = kBones;
    for (int v = 0; v < kVertices; ++v) {
      mesh.sourceVertices.push_back(
          {coordinate(random), coordinate(random), coordinate(random), 0, 0, 1, 0.5f, 0.5f});
      // Has to come before the influences are added, since their current count is this vertex's
      // start: 0, 3, 6 and so on.
      mesh.vertexRanges.push_back({static_cast<int32_t>(mesh.influences.size()), 3});
      for (int k = 0; k < 3; ++k) mesh.influences.push_back({bone(random), weight(random)});
      frames.push_back({{1, 0, 0}, {0, 1, 0}});
    }
    for (int b = 0; b < kBones; ++b) {
      CPoseTransform pose = IdentityPose();
      EulerToQuaternion(angle(random), angle(random), angle(random), pose.rotation);
      pose.translation = CVector3(coordinate(random), coordinate(random), coordinate(random));
      skin.push_back(PoseToMatrix(pose));
    }
    out.resize(kVertices);
    out56.resize(kVertices);
  }
  CMeshData mesh;
  std::vector<CTangentFrame> frames;
  std::vector<Matrix> skin;
  std::vector<CVertex32> out;
  std::vector<CVertex56> out56;
};

// The fixture is built on the first call and kept until the program ends; a run filtered to
// EvaluatePose never builds it.
CSkinFixture& Skin() {
  static CSkinFixture fixture;
  return fixture;
}

void SkinScalar(benchmark::State& state) {
  // Fetched before the loop, so that building the fixture is not timed.
  CSkinFixture& f = Skin();
  for (auto _ : state) {
    f.mesh.SkinVerticesScalar(f.out.data(), f.mesh.sourceVertices.data(), f.skin.data());
    // Marks the output as used, so that the compiler does not drop the work as dead.
    benchmark::DoNotOptimize(f.out.data());
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}

void SkinSSE(benchmark::State& state) {
  CSkinFixture& f = Skin();
  for (auto _ : state) {
    f.mesh.SkinVerticesSSE(f.out.data(), f.mesh.sourceVertices.data(), f.skin.data());
    benchmark::DoNotOptimize(f.out.data());
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}

void SkinTangents(benchmark::State& state) {
  CSkinFixture& f = Skin();
  for (auto _ : state) {
    f.mesh.SkinVerticesWithTangents(f.out56.data(), f.mesh.sourceVertices.data(), f.frames.data(),
                                    f.skin.data());
    benchmark::DoNotOptimize(f.out56.data());
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}

void EvaluatePose(benchmark::State& state) {
  CAnimationManager manager;
  gAnimationManager = &manager;
  {
    // The inner block destroys the mesh, set and pose while gAnimationManager still points to the
    // manager.
    CMeshData mesh;
    mesh.nodes.resize(kBones);
    CAnimationSet set;
    for (int j = 0; j < kBones; ++j) {
      CMeshNode& node = mesh.nodes[static_cast<size_t>(j)];
      const std::string name = "Bone" + std::to_string(j);
      node.SetName(name.c_str());
      // Every node has the next one as its only child, and node 47 ends the chain.
      node.childCount = j + 1 < kBones ? 1 : 0;
      node.weights = std::make_unique<CMeshNodeWeights>();
      node.weights->skinIndex = j;
      // The channel carries the same name and index as its node.
      auto* channel = new CKeyedAnimSource(name.c_str(), j);
      std::vector<CAnimKey> keys;
      // There are 31 keys: the second field runs from 0 to 1, the first cycles through 0 to 60 in
      // tens. Key 8 holds 10 and about 0.267.
      for (int k = 0; k <= 30; ++k) keys.push_back({static_cast<float>(k % 7) * 10.0f, k / 30.0f});
      for (int t = 0; t < CKeyedAnimSource::kTrackCount; ++t) channel->SetTrack(t, keys, 2, 2);
      // Comes after the loop that fills the tracks, since it builds on their keys.
      channel->BuildRotationKeys(nullptr, true);
      set.AddChannel(channel);
    }
    mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
    mesh.skinnedBoneCount = kBones;
    CMeshPose pose(kBones, -1, -1, kBones);
    pose.valid = 1;
    float time = 0.0f;
    for (auto _ : state) {
      // Each iteration drops the sources set by the one before, then binds the set at the new
      // time, applies it, and only then computes matrices from the result.
      mesh.ClearNodeSources();
      mesh.SetAnimation(time, &set, &pose, CBoundingBox());
      mesh.ApplyAnimation(3, nullptr, 0.0f, 0.0f, 1);
      mesh.ComputePoseMatrices(pose.GetSkinMatrices());
      benchmark::DoNotOptimize(pose.GetSkinMatrices());
      // Moves on so that iterations do not repeat one moment; after 77 steps the time passes the
      // last key at 1.
      time += 0.013f;
    }
    state.SetItemsProcessed(state.iterations() * kBones);
  }
  gAnimationManager = nullptr;
}

BENCHMARK(SkinScalar);
BENCHMARK(SkinSSE);
BENCHMARK(SkinTangents);
BENCHMARK(EvaluatePose);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
