// Skinned mesh objects drawn per second: each frame every object evaluates its pose, skins its box of
// vertices on the processor into the animation buffer and queues its item, then the queue is flushed;
// against the same geometry drawn from one vertex buffer that was skinned once beforehand (one item per
// object over the pre-skinned vertices). On a GL context of SDL (offscreen unless SDL_VIDEODRIVER says
// otherwise). Prints each run's objects per second for both and the ratio.
//   bench_mesh_render [--runs=5] [--objects=500] [--frames=20]

#include <GL/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/GLBenchSupport.h"
#include "game/Game.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"

namespace {

using bench::Clock;
using bench::Option;
using bench::Seconds;

// A box of 8 corners and 12 triangles carried by one bone, with one animation slot.
void MakeSkinnedBox(CMeshTemplate& tmpl, CAnimationSet& set) {
  CMeshData& mesh = tmpl.GetMesh();
  mesh.AllocateVertices(8, false, false);
  for (int v = 0; v < 8; ++v) {
    const float x = (v & 1) ? 0.5f : -0.5f, y = (v & 2) ? 0.5f : -0.5f, z = (v & 4) ? 0.5f : -0.5f;
    mesh.vertices[static_cast<size_t>(v)] = {x, y, z, x, y, z, 0, 0};
    mesh.influences.push_back({0, 1.0f});
    mesh.vertexRanges.push_back({v, 1});
  }
  const uint16_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                 {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  for (const auto& f : faces) mesh.triangles.push_back({{f[0], f[1], f[2]}});
  mesh.boundingBox = CBoundingBox(CVector3(-0.5f, -0.5f, -0.5f), CVector3(0.5f, 0.5f, 0.5f));
  CMeshMaterial material;
  material.endTriangle = 12;
  mesh.materials.push_back(material);
  mesh.nodes.emplace_back();
  mesh.nodes.back().type = CMeshNode::TYPE_BONE;
  mesh.nodes.back().weights = std::make_unique<CMeshNodeWeights>();
  mesh.skinnedBoneCount = 1;
  auto slot = std::make_unique<CAnimationSlot>(0);
  slot->Name = "IDLE";
  slot->Time = 1.0f;
  set.state = CAnimationSet::STATE_BINARY;
  set.duration = 1.0f;
  slot->GetAnimationSetRef() = &set;
  tmpl.SetAnimationSlot(0, std::move(slot));
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GAME_HEADLESS", "1", 0);
  const int runs = std::max(1, Option(argc, argv, "--runs", 5));
  const int count = std::max(1, Option(argc, argv, "--objects", 500));
  const int frames = std::max(1, Option(argc, argv, "--frames", 20));

  platform::CMainWindow window;
  if (!bench::OpenGLWindow(window, "bench_mesh_render", 64, 64)) return 1;
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-32, 32, -32, 32, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  {
    // Everything that holds GL objects goes before the context.
    CAnimationBuffer animationBuffer(count * 8 + 64);
    gAnimationBuffer = &animationBuffer;
    CAnimationSet set;
    auto tmpl = std::make_unique<CMeshTemplate>(1, "Skinned", nullptr);
    tmpl->SetDefaults();
    MakeSkinnedBox(*tmpl, set);
    tmpl->PrepareData();
    std::vector<std::unique_ptr<CMeshObject>> objects;
    for (int i = 0; i < count; ++i) {
      auto object = std::make_unique<CMeshObject>();
      object->SetTemplate(tmpl.get());
      object->SetPosition(static_cast<float>(i % 50) - 25.0f, static_cast<float>(i / 50 % 50) - 25.0f, 0.0f);
      object->PrepareRenderData();
      objects.push_back(std::move(object));
    }

    // The same boxes skinned once into one static buffer, one item per object.
    const CMeshData& mesh = tmpl->GetMesh();
    CVertexBuffer preSkinned(true);
    preSkinned.SetInterleaved32(8, mesh.vertices.data(), nullptr);
    preSkinned.Upload(false);
    std::vector<std::unique_ptr<CRenderItem>> plainItems;
    for (const auto& object : objects) {
      plainItems.push_back(std::make_unique<CRenderItem>(*tmpl->GetRenderItem(0)));
      plainItems.back()->vertexBuffer = &preSkinned;
      plainItems.back()->matrix = &object->renderMatrix;
    }

    const auto skinned = [&] {
      const Clock::time_point start = Clock::now();
      for (int f = 0; f < frames; ++f) {
        ++gGame.CurrentFrame;
        ResetRenderQueue(true);
        for (auto& object : objects) object->Render(21, 0, 0);
        FlushRenderQueue(-1.0f);
      }
      glFinish();
      return static_cast<double>(count) * frames / Seconds(start);
    };
    const auto plain = [&] {
      const Clock::time_point start = Clock::now();
      for (int f = 0; f < frames; ++f) {
        ResetRenderQueue(false);
        for (auto& item : plainItems) AddToRenderQueue(item.get());
        FlushRenderQueue(-1.0f);
      }
      glFinish();
      return static_cast<double>(count) * frames / Seconds(start);
    };
    skinned();
    plain();  // warm-up
    for (int r = 0; r < runs; ++r) {
      const double a = skinned(), b = plain();
      std::printf("run %d: skinned %.0f objects/s, pre-skinned %.0f objects/s, ratio %.2f\n", r + 1, a, b,
                  b / a);
    }
    objects.clear();
    plainItems.clear();
    gAnimationBuffer = nullptr;
  }
  window.Destroy();
  platform::StopVideo();
  return 0;
}
