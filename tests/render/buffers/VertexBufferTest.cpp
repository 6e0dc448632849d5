/*
 * Checks vertex layouts, the vertex writer, array binding, uploads and buffer mapping, mostly on
 * the fixture's GL context. Vertices usually start in local memory, filled by the writer or by a
 * Set call, and Upload sends the pending part to GL storage; BindArrays then points the client
 * arrays at one of the two places. A mapping writes to GL storage directly and has to be counted
 * as uploaded when it ends. The debug switch that disables buffer objects is set before
 * construction, because that is when a buffer gets its GL name.
 */
#include "render/buffers/VertexBuffer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "render/gl/RenderContext.h"
#include "tests/render/buffers/BufferFixture.h"

namespace {

using VertexBuffers = test::BufferFixture;

// Components keep one fixed order and absent ones take no room, so VB_TEXCOORD1 alone sits at
// offset 0 with stride 8. The sizes add up to the stride: position 12, normal 12 and texture
// coordinates 8 make 32. The widest layout is 16 + 12 + 4 x 8 + 4 + 32 + 24 = 120.
TEST(VertexLayouts, StridesAndOffsetsFollowTheComponentOrder) {
  struct Case {
    int layout;
    int stride;
    std::vector<std::pair<int, int>> offsets;  // flag, byte offset
  };
  const Case cases[] = {
      {VB_POSITION | VB_NORMAL | VB_TEXCOORD0, 32, {{VB_POSITION, 0}, {VB_NORMAL, 12}, {VB_TEXCOORD0, 24}}},
      {VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | VB_SKINNING, 64, {{VB_TEXCOORD0, 24}, {VB_SKINNING, 32}}},
      {VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | VB_COLOR | VB_SKINNING,
       68,
       {{VB_COLOR, 32}, {VB_SKINNING, 36}}},
      {VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | VB_TANGENTS, 56, {{VB_TANGENTS, 32}}},
      {VB_POSITION4 | VB_NORMAL | VB_TEXCOORD0 | VB_TEXCOORD1 | VB_TEXCOORD2 | VB_TEXCOORD3 | VB_COLOR |
           VB_SKINNING | VB_TANGENTS,
       120,
       {{VB_POSITION4, 0},
        {VB_NORMAL, 16},
        {VB_TEXCOORD0, 28},
        {VB_TEXCOORD1, 36},
        {VB_TEXCOORD2, 44},
        {VB_TEXCOORD3, 52},
        {VB_COLOR, 60},
        {VB_SKINNING, 64},
        {VB_TANGENTS, 96}}},
      {VB_TEXCOORD1, 8, {{VB_TEXCOORD1, 0}}},
      {VB_RAW, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout 0x" << std::hex << c.layout);
    EXPECT_EQ(CVertexBuffer::GetVertexSize(c.layout), c.stride);
    CVertexBuffer buffer(true);
    buffer.Allocate(2, c.layout, false, true);
    EXPECT_EQ(buffer.GetStride(), c.stride);
    for (const auto& [flag, offset] : c.offsets) {
      EXPECT_EQ(buffer.GetComponentOffset(flag), offset) << "flag 0x" << std::hex << flag;
      EXPECT_EQ(buffer.GetComponentStride(flag), c.stride);
    }
    // The local copy starts on a 16-byte boundary whatever the stride, even for the 1-byte raw
    // layout.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % 16, 0u);
  }

  // A raw buffer is read through a view layout placed at a byte offset inside it.
  CVertexBuffer raw(false);
  raw.Allocate(256, VB_RAW, false, true);
  // The base offset is added to each component, so the texture coordinates are at 64 + 24 = 88.
  // The stride is the view layout's 32, not the raw layout's 1.
  raw.SetLayout(VB_POSITION | VB_NORMAL | VB_TEXCOORD0, 64);
  EXPECT_EQ(raw.GetComponentOffset(VB_POSITION), 64);
  EXPECT_EQ(raw.GetComponentOffset(VB_TEXCOORD0), 88);
  EXPECT_EQ(raw.GetComponentStride(VB_NORMAL), 32);
}

// Two triangles written through the writer: a green one in the left half, a blue one in the right.
void WriteTwoTriangles(CVertexBuffer& buffer) {
  // AddPosition is the call that moves on to the next vertex, so the colour has to be set before
  // it. In the opposite order each colour would land on the vertex after the one it belongs to.
  buffer.BeginVertices(6, VB_POSITION | VB_COLOR);
  const float triangles[2][3][2] = {{{20, 20}, {140, 20}, {80, 200}}, {{180, 20}, {300, 20}, {240, 200}}};
  for (int t = 0; t < 2; ++t) {
    for (const auto& corner : triangles[t]) {
      if (t == 0) {
        buffer.SetColor(0, 255, 0, 255);
      } else {
        buffer.SetColor(0xFFFF0000u);  // bytes 00 00 FF FF: blue, opaque
      }
      buffer.AddPosition(corner[0], corner[1], 0.0f);
    }
  }
  // Past the count: ignored.
  buffer.SetColor(255, 0, 0, 255);
  buffer.AddPosition(0.0f, 0.0f, 0.0f);
}

// A binding needs vertices where it looks for them. Normally that is the buffer object, so the
// local copy may go. Picking reads local memory, so it fails once an uploaded buffer has dropped
// its copy. With buffer objects disabled a drop request keeps the vertices, since they exist
// nowhere else.
TEST_F(VertexBuffers, WriterFilledTrianglesDrawFromTheBufferObjectOrFromLocalMemory) {
  struct Case {
    const char* what;
    int disableVBO;
    uint8_t picking;
    bool drop;
    bool binds;
  };
  const Case cases[] = {
      {"buffer object", 0, 0, false, true},
      {"buffer object, local copy dropped", 0, 0, true, true},
      {"buffer objects disabled", 1, 0, false, true},
      {"buffer objects disabled, local copy kept", 1, 0, true, true},
      {"picking binds local memory", 0, 1, false, true},
      {"picking without a local copy", 0, 1, true, false},
  };
  const test::Rgba green = Bytes(0, 1, 0), blue = Bytes(0, 0, 1), grey = Bytes(0.25f, 0.25f, 0.25f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Has to come before the constructor: the next check shows that the GL name is taken, or not,
    // right there.
    debug_.Disable_VBO_for_vertices = c.disableVBO;
    CVertexBuffer buffer(true);
    EXPECT_EQ(buffer.GetGLBuffer() != 0, c.disableVBO == 0);
    WriteTwoTriangles(buffer);
    // Six and not seven: the vertex added past the count does not move the cursor.
    EXPECT_EQ(buffer.GetCursor(), 6);
    buffer.Upload(c.drop);
    // Set after the upload, so the picking cases differ from the others in the binding alone.
    gSelectionPicking = c.picking;

    for (int first : {0, 3}) {
      Clear(0.25f, 0.25f, 0.25f);
      // The second argument moves the start of the arrays. glDrawArrays still begins at vertex 0,
      // yet with first 3 it draws the right-hand triangle.
      ASSERT_EQ(buffer.BindArrays(0, first, -1, -1, -1), c.binds);
      if (c.binds) glDrawArrays(GL_TRIANGLES, 0, 3);
      DisableArrays();
      // After a refused binding nothing is drawn, so both sample points must keep the clear
      // colour. Checking both also shows that a draw never touches the other triangle.
      const bool drewLeft = c.binds && first == 0, drewRight = c.binds && first == 3;
      EXPECT_TRUE(Near(Pixel(80, 80), drewLeft ? green : grey, 1)) << "first " << first;
      EXPECT_TRUE(Near(Pixel(240, 80), drewRight ? blue : grey, 1)) << "first " << first;
      EXPECT_TRUE(Near(Pixel(160, 220), grey, 1));
    }
    gSelectionPicking = 0;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(VertexBuffers, BindArraysBindsOnlyTheMaskAndRefusesAMissingComponent) {
  const CVector3 positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const uint32_t colours[3] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
  CVertexBuffer positionsOnly(true);
  positionsOnly.SetArrays(3, positions, nullptr, nullptr, nullptr, nullptr, nullptr);
  // This buffer has no normals. The refusal comes before the position array is turned on, so the
  // caller has nothing to undo.
  EXPECT_FALSE(positionsOnly.BindArrays(VB_NORMAL, 0, 0, 1, 2));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));

  const CVector3 normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  CVertexBuffer full(true);
  // The layout follows from which pointers are not null, here positions, normals and colours.
  full.SetArrays(3, positions, normals, nullptr, nullptr, colours, nullptr);
  EXPECT_EQ(full.GetLayout(), VB_POSITION | VB_NORMAL | VB_COLOR);
  EXPECT_TRUE(full.BindArrays(VB_POSITION | VB_COLOR, 0, 0, 1, 2));
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  DisableArrays();
  // Mask 0 binds everything the layout has. Lighting goes with the normals: it is on here and was
  // off for the mask without them.
  EXPECT_TRUE(full.BindArrays(0, 0, 0, 1, 2));
  EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  DisableArrays();
}

// Walks one stream buffer through partial uploads. Each position takes 12 bytes, so 4 vertices
// make 48 bytes of storage, sent in two halves of 24; an upload with nothing pending neither
// copies nor logs.
TEST_F(VertexBuffers, UploadsSendOnlyWhatIsPendingAndTheReportLogsIt) {
  debug_.Report_agp_memory_access = 1;
  CVertexBuffer buffer(false);
  EXPECT_EQ(CountContaining("Aquired AGP buffer ID: " + std::to_string(buffer.GetGLBuffer())), 1);
  std::vector<float> vertices(12);
  for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<float>(i);
  // Taken before the first size is set, as the totals are global and may already hold other
  // buffers' bytes.
  const int64_t vertexTotal = gBufferTotals.vertexBytes, copied = gBufferTotals.copiedBytes;
  buffer.SetData(VB_POSITION, 4, vertices.data(), true);
  EXPECT_EQ(buffer.GetGLSize(), 48);
  EXPECT_EQ(gBufferTotals.vertexBytes, vertexTotal + 48);
  EXPECT_EQ(CountContaining("Total AGP vertex memory: "), 1);

  // Limits the upload to 2 x 12 = 24 bytes, although all four vertices are present.
  buffer.SetUsedCount(2);
  buffer.Upload(false);
  EXPECT_EQ(CountContaining("Copy to AGP: 24"), 1);
  buffer.Upload(false);
  EXPECT_EQ(CountContaining("Copy to AGP: "), 1);
  // -1 lifts the limit to the whole buffer. Bytes 0 to 23 have been sent, so 24 are left and the
  // second log line reads the same as the first.
  buffer.SetUsedCount(-1);
  buffer.Upload(false);
  EXPECT_EQ(CountContaining("Copy to AGP: "), 2);
  EXPECT_EQ(CountContaining("Copy to AGP: 24"), 2);
  buffer.Upload(false);
  EXPECT_EQ(CountContaining("Copy to AGP: "), 2);
  EXPECT_EQ(gBufferTotals.copiedBytes, copied + 48);
  EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER_ARB, buffer.GetGLBuffer(), 0, 48), Raw(vertices.data(), 48));

  // An unchanged size neither reallocates nor logs; a count of 0 frees the local copy only.
  buffer.ResizeGLBuffer();
  EXPECT_EQ(CountContaining("Total AGP vertex memory: "), 1);
  buffer.Allocate(0, VB_POSITION, true, true);
  EXPECT_EQ(buffer.GetData(), nullptr);
  EXPECT_EQ(buffer.GetGLSize(), 48);
  EXPECT_EQ(CountContaining("Total AGP vertex memory: "), 1);
  EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER_ARB, buffer.GetGLBuffer(), 0, 48), Raw(vertices.data(), 48));

  // UploadIfLarge waits for more than 16384 pending bytes.
  CVertexBuffer stream(false);
  stream.Allocate(1366, VB_POSITION, true, true);  // 16392 bytes
  stream.SetUsedCount(1365);                       // 16380 pending
  // 16380 pending bytes are below the limit and stay put. One more vertex makes 16392, and then
  // the whole pending stretch goes at once, not just the excess.
  stream.UploadIfLarge();
  EXPECT_EQ(stream.GetUploadedLength(), 0);
  stream.SetUsedCount(1366);
  stream.UploadIfLarge();
  EXPECT_EQ(stream.GetUploadedLength(), 16392);
  EXPECT_EQ(CountContaining("Copy to AGP: 16392"), 1);

  // Without a GL buffer, dropping borrowed vertices keeps a copy of them.
  debug_.Disable_VBO_for_vertices = 1;
  std::vector<float> borrowed = vertices;
  CVertexBuffer local(true);
  local.SetData(VB_POSITION, 4, borrowed.data(), false);
  EXPECT_EQ(local.GetData(), reinterpret_cast<uint8_t*>(borrowed.data()));
  local.Upload(true);
  ASSERT_NE(local.GetData(), reinterpret_cast<uint8_t*>(borrowed.data()));
  // Spoils the caller's array, so the comparison below passes only if the buffer reads its own
  // copy.
  borrowed.assign(borrowed.size(), -1.0f);
  EXPECT_EQ(Raw(local.GetData(), 48), Raw(vertices.data(), 48));
}

// A static buffer refuses the reset with a log line and keeps its 4 x 12 = 48 uploaded bytes. A
// stream buffer goes back to 0, so its contents count as pending again.
TEST_F(VertexBuffers, ResetUploadKeepsAStaticBuffersUploadAndEmptiesAStreamBuffers) {
  for (bool isStatic : {true, false}) {
    SCOPED_TRACE(isStatic ? "static" : "stream");
    CVertexBuffer buffer(isStatic);
    buffer.Allocate(4, VB_POSITION, true, true);
    buffer.Upload(false);
    ASSERT_EQ(buffer.GetUploadedLength(), 48);
    // The static pass runs first and its message may still be in the log during the stream pass,
    // so each pass counts from here.
    const int errors = CountContaining("Updating data in a static buffer. Request ignored.");
    buffer.ResetUpload();
    EXPECT_EQ(buffer.GetUploadedLength(), isStatic ? 48 : 0);
    EXPECT_EQ(CountContaining("Updating data in a static buffer. Request ignored."),
              errors + (isStatic ? 1 : 0));
  }
}

// Four vertices of stride 32 make 128 bytes. If Unmap recorded the vertex count 4 as the uploaded
// length, the next Upload would find 124 bytes pending and write the local zeros over the mapped
// data.
TEST_F(VertexBuffers, DataWrittenThroughAMappingCountsAsUploadedInBytes) {
  CVertexBuffer buffer(false);
  buffer.Allocate(4, VB_POSITION | VB_NORMAL | VB_TEXCOORD0, true, true);  // local copy of zeros
  std::memset(buffer.GetData(), 0, 128);
  ASSERT_TRUE(buffer.Map());
  std::vector<uint8_t> pattern(128);
  // Values 1 to 128, none of them zero, so a byte overwritten from the local copy would show in
  // the read-back.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i + 1);
  std::memcpy(buffer.GetMappedPointer(), pattern.data(), pattern.size());
  // Tells Unmap how much was written: it multiplies this count by the stride to get the uploaded
  // bytes.
  buffer.SetUsedCount(4);
  const int64_t copied = gBufferTotals.copiedBytes;
  buffer.Unmap();
  EXPECT_EQ(buffer.GetMappedPointer(), nullptr);
  EXPECT_EQ(buffer.GetUploadedLength(), 128);
  EXPECT_EQ(gBufferTotals.copiedBytes, copied + 128);
  // The draw's upload has nothing left to send: the mapped vertices stay.
  buffer.Upload(false);
  EXPECT_EQ(gBufferTotals.copiedBytes, copied + 128);
  EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER_ARB, buffer.GetGLBuffer(), 0, 128), pattern);
}

TEST_F(VertexBuffers, UnmapEndsTheMappingInTheContextThatMadeIt) {
  CVertexBuffer buffer(false);
  buffer.Allocate(8, VB_POSITION, true, false);
  ASSERT_TRUE(buffer.Map());
  SDL_GLContext first = SDL_GL_GetCurrentContext();
  // The new context becomes current and gets index 1, so the mapping now belongs to a context that
  // is not current.
  const int second = CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, true);
  ASSERT_EQ(second, 1);
  SDL_GLContext secondContext = SDL_GL_GetCurrentContext();
  ASSERT_NE(secondContext, first);
  // Unmap has to switch to the first context for the GL call and then back again. The checks cover
  // both: the second context is still current, and no lost buffer was reported.
  buffer.Unmap();
  EXPECT_EQ(SDL_GL_GetCurrentContext(), secondContext);
  EXPECT_EQ(CountContaining("AGP buffer lost!"), 0);
  // Returns to context 0, where the mapping was made, to ask GL about the buffer there.
  ASSERT_TRUE(MakeGLContextCurrent(0, true));
  // Starts as GL_TRUE, so a query that writes nothing fails the check instead of passing it.
  GLint mapped = GL_TRUE;
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer.GetGLBuffer());
  gGLExt.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_MAPPED_ARB, &mapped);
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  EXPECT_EQ(mapped, GL_FALSE);
}

}  // namespace
