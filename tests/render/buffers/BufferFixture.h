#pragma once
// The first GL context (RenderFixture) with the Game debug and Engine settings groups of the buffers, the
// picking flag off and no profiler hooks; helpers that read a GL buffer back and draw flat triangles.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "core/settings/EngineFeel.h"
#include "core/settings/Feel.h"
#include "core/settings/GameDebugFeel.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/Picking.h"
#include "render/gl/GLExtensions.h"
#include "tests/render/RenderFixture.h"

namespace test {

class BufferFixture : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(gGLCaps.vertexBufferObject) << "the context has no buffer objects";
    gGameDebugFeel = &debug_;
    gEngineFeel = &engine_;
    gSelectionPicking = 0;
    gBufferCounters = CBufferCounters();
    PixelProjection();
  }
  void TearDown() override {
    gGameDebugFeel = nullptr;
    gEngineFeel = nullptr;
    gSelectionPicking = 0;
    gBufferCounters = CBufferCounters();
    RenderFixture::TearDown();
  }

  // The bytes of a GL buffer bound to the target.
  static std::vector<uint8_t> ReadBack(GLenum target, uint32_t buffer, int offset, int bytes) {
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    gGLExt.glBindBufferARB(target, buffer);
    gGLExt.glGetBufferSubDataARB(target, offset, bytes, data.data());
    gGLExt.glBindBufferARB(target, 0);
    return data;
  }
  static std::vector<uint8_t> Raw(const void* data, int bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + bytes);
  }
  // Turns off every client array a binding may have turned on, and lighting.
  static void DisableArrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    for (int unit = 0; unit < 3; ++unit) {
      GlClientActiveTexture(GL_TEXTURE0_ARB + unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    GlClientActiveTexture(GL_TEXTURE0_ARB);
    GlActiveTexture(GL_TEXTURE0_ARB);
    glDisable(GL_LIGHTING);
  }

  CGameDebugFeel debug_{FEEL_SCOPE_LOCAL, nullptr};
  CEngineFeel engine_{FEEL_SCOPE_LOCAL, nullptr};
};

}  // namespace test
