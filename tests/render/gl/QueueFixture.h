#pragma once
// The render fixture in pixel units with the render queue's state back at its start, flat quads as
// render items over vertex buffers of their own, and an effect that records its passes.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/Camera.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "tests/render/RenderFixture.h"

namespace test {

// A quad of the region (x0, y0) to (x1, y1) in pixels, counter-clockwise, as a render item.
struct CQuad {
  CQuad(float x0, float y0, float x1, float y1) : vertices(true), range(nullptr, PRIM_QUADS) {
    const CVector3 corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    vertices.SetArrays(4, corners, nullptr, nullptr, nullptr, nullptr, nullptr);
    range.SetRange(0, 4);
    item = std::make_unique<CRenderItem>(&range, &vertices, nullptr);
  }
  ~CQuad() {
    // A recording effect is not the registry's: it is taken off before the item goes.
    item->effect = nullptr;
  }
  CRenderItem& operator*() { return *item; }
  CRenderItem* operator->() { return item.get(); }

  CVertexBuffer vertices;
  CAGPIndexBufferRange range;
  std::unique_ptr<CRenderItem> item;
};

// Binds the positions in every pass but the one told to fail, and records each pass it was asked for:
// the item, the pass and GL's depth function as the pass begins.
class CRecordingEffect : public CRenderEffect {
 public:
  struct CPass {
    const CRenderItem* item;
    int pass;
    GLint depthFunction;
  };
  explicit CRecordingEffect(int passes = 1) : CRenderEffect("recording"), passes_(passes) {}
  int GetPassCount(const CRenderItem&) const override { return passes_; }
  bool BeginPass(CRenderItem& item, int pass) override {
    GLint depth = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depth);
    passes.push_back({&item, pass, depth});
    if (pass == failingPass) return false;
    const float* c = item.ConstantColour();
    glColor4f(c[0], c[1], c[2], c[3] * item.opacity);
    return item.vertexBuffer->BindArrays(VB_POSITION, 0, -1, -1, -1);
  }
  // Also records the depth function of the last pass.
  void EndPass(CRenderItem&) override {
    glGetIntegerv(GL_DEPTH_FUNC, &lastDepthFunction);
    glDisableClientState(GL_VERTEX_ARRAY);
  }

  std::vector<CPass> passes;
  GLint lastDepthFunction = 0;
  int failingPass = -1;

 private:
  int passes_;
};

class QueueFixture : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    gNRAFlags = kDefaultNRAFlags;
    gRenderQueueCounters = CRenderQueueCounters();
    gRenderingCamera = nullptr;
    PixelProjection();
    Clear(0, 0, 0, 0);
  }
  void TearDown() override {
    // Whatever a failed test left queued goes without drawing.
    gNRAFlags |= NRA_NODRAW;
    FlushRenderQueue(-1.0f);
    gNRAFlags = kDefaultNRAFlags;
    gRenderQueueCounters = CRenderQueueCounters();
    RenderFixture::TearDown();
  }
  // A flush in pixel units: the queue resets GL state, the projection stays.
  static void Flush() {
    PixelProjection();
    FlushRenderQueue(-1.0f);
  }
};

}  // namespace test
