/*
 * Checks index buffers and index ranges against a live GL context: range clamping, partial
 * uploads, drawing from GL storage or from memory, copying, remapping, and the ownership of linked
 * range records. The GL tests share the fixture's debug settings and set its switches before
 * constructing a buffer, so each case decides where its indices live. Uploads are judged by
 * differences in global byte totals, by counts of logged lines and by reading GL storage back. The
 * last test needs no context and counts destructor calls instead.
 */
#include "render/buffers/IndexBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/render/buffers/BufferFixture.h"

namespace {

using IndexBuffers = test::BufferFixture;

// With 50 indices, starts 0 to 49 are accepted and 50 is already outside. A refused start leaves
// both fields as they were, hence the preset 3 and 4. An accepted start cuts the count to what is
// left: (10, 100) gives 50 - 10 = 40 and (49, 10) gives 1. A count of 0 is stored, not refused.
TEST_F(IndexBuffers, SetRangeTakesAStartInsideTheBufferAndCutsTheCount) {
  debug_.Disable_VBO_for_indices = 1;
  CAGPIndexBuffer buffer(true);
  buffer.SetCount(50, false);
  struct Case {
    int start;
    int count;
    int startAfter;
    int countAfter;
  };
  // Each case starts from the range (3, 4).
  const Case cases[] = {
      {10, 100, 10, 40}, {60, 5, 3, 4}, {50, 1, 3, 4}, {0, 50, 0, 50}, {49, 10, 49, 1}, {7, 0, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "SetRange(" << c.start << ", " << c.count << ")");
    CAGPIndexBufferRange range(&buffer, PRIM_TRIANGLES);
    range.start = 3;
    range.count = 4;
    range.SetRange(c.start, c.count);
    EXPECT_EQ(range.start, c.startAfter);
    EXPECT_EQ(range.count, c.countAfter);
  }
  // Without an index buffer the range is a range of vertices, stored as given.
  CAGPIndexBufferRange vertices(nullptr, PRIM_TRIANGLE_STRIP);
  // The 50-index buffer above refuses start 60; with no buffer there is no length to compare with.
  vertices.SetRange(60, 5);
  EXPECT_EQ(vertices.start, 60);
  EXPECT_EQ(vertices.count, 5);
  EXPECT_EQ(GetGLPrimitive(vertices.kind), static_cast<GLenum>(GL_TRIANGLE_STRIP));
}

// An upload sends the stretch between what was already uploaded and the used count. With 2 bytes
// per index, 4 indices and then 6 more make 8 + 12 = 20 copied bytes, the same as one full copy.
TEST_F(IndexBuffers, TwoUploadsCopyThePendingIndicesOnceAndARaisedUsedCountOnlyTheNewOnes) {
  debug_.Report_agp_memory_access = 1;
  CAGPIndexBuffer buffer(false);
  ASSERT_NE(buffer.GetGLBuffer(), 0u);
  std::vector<uint16_t> indices(10);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint16_t>(100 + i);
  // The fixture resets gBufferCounters but not these totals, so the test compares against their
  // starting values.
  const int64_t indexTotal = gBufferTotals.indexBytes, copied = gBufferTotals.copiedBytes;
  buffer.SetIndices(10, indices.data(), true);
  EXPECT_EQ(gBufferTotals.indexBytes, indexTotal + 20);
  EXPECT_EQ(CountContaining("Total AGP index memory: "), 1);

  buffer.SetUsedCount(4);
  buffer.Upload(false);
  // Nothing is pending at this second call, so the log count below stays at one.
  buffer.Upload(false);
  EXPECT_EQ(CountContaining("Copy to AGP (elems): "), 1);
  EXPECT_EQ(CountContaining("Copy to AGP (elems): 4"), 1);
  // Indices 0 to 3 are already in GL storage, so raising the used count to 10 sends 6 and not 10.
  buffer.SetUsedCount(10);
  buffer.Upload(false);
  EXPECT_EQ(CountContaining("Copy to AGP (elems): 6"), 1);
  EXPECT_EQ(gBufferTotals.copiedBytes, copied + 20);
  EXPECT_EQ(ReadBack(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer.GetGLBuffer(), 0, 20), Raw(indices.data(), 20));
  // With a buffer object the index pointer is a byte offset into it: index 7 at 2 bytes each is
  // 14.
  EXPECT_EQ(buffer.GetIndexPointer(7), reinterpret_cast<const void*>(14));

  // No indices: the local copy goes, the GL storage stays.
  buffer.SetIndices(0, nullptr, true);
  EXPECT_EQ(buffer.GetIndices(), nullptr);
  EXPECT_EQ(buffer.GetGLSize(), 20);
  EXPECT_EQ(CountContaining("Total AGP index memory: "), 1);

  // Indices set with SetCount alone get their GL storage at the upload.
  CAGPIndexBuffer counted(false);
  counted.SetCount(4, false);
  EXPECT_EQ(counted.GetGLSize(), 0);
  counted.CopyIndices(indices.data(), 0, 4);
  counted.Upload(false);
  EXPECT_EQ(counted.GetGLSize(), 8);
  EXPECT_EQ(ReadBack(GL_ELEMENT_ARRAY_BUFFER_ARB, counted.GetGLBuffer(), 0, 8), Raw(indices.data(), 8));

  // A static buffer keeps what it uploaded.
  CAGPIndexBuffer fixed(true);
  fixed.SetIndices(10, indices.data(), true);
  fixed.Upload(false);
  // The refusal is logged and changes nothing: 10 indices of 2 bytes stay counted as uploaded.
  fixed.ResetUpload();
  EXPECT_EQ(fixed.GetUploadedLength(), 20);
  EXPECT_EQ(CountContaining("Updating data in a static index buffer. Request ignored."), 1);
}

TEST_F(IndexBuffers, IndexedTrianglesDrawFromTheBufferObjectOrFromMemory) {
  // Four corners of a square, drawn as the lower-left triangle only.
  const CVector3 corners[4] = {{40, 40, 0}, {280, 40, 0}, {280, 200, 0}, {40, 200, 0}};
  const uint32_t colours[4] = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
  const uint16_t indices[3] = {0, 1, 3};
  struct Case {
    const char* what;
    int disableVBO;
    bool drop;
  };
  const Case cases[] = {
      {"element buffer", 0, false},
      {"element buffer, local copy dropped", 0, true},
      {"from memory", 1, false},
      {"from memory, borrowed indices copied", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    debug_.Disable_VBO_for_indices = c.disableVBO;
    CVertexBuffer vertices(true);
    vertices.SetArrays(4, corners, nullptr, nullptr, nullptr, colours, nullptr);
    vertices.Upload(false);
    // A separate vector, so the case can spoil it after the upload. Three equal indices form a
    // triangle without area, so a buffer still reading this array would leave the green check
    // below on the background colour. The case that neither drops nor uses a buffer object keeps
    // the values, since its draw reads them.
    std::vector<uint16_t> borrowed(indices, indices + 3);
    CAGPIndexBuffer buffer(true);
    buffer.SetIndices(3, borrowed.data(), false);
    buffer.Upload(c.drop);
    // Uploaded or copied indices no longer need the caller's array.
    if (c.drop || c.disableVBO == 0) borrowed.assign(3, 2);
    // The local indices go when a drop is asked for and GL holds them. Without a buffer object the
    // drop makes a copy, as the draw would have no other source.
    EXPECT_EQ(c.drop && c.disableVBO == 0, buffer.GetIndices() == nullptr);

    CAGPIndexBufferRange range(&buffer, PRIM_TRIANGLES);
    range.SetRange(0, 3);
    Clear(0.25f, 0.25f, 0.25f);
    ASSERT_TRUE(vertices.BindArrays(0, 0, -1, -1, -1));
    ASSERT_TRUE(buffer.Bind());
    glDrawElements(GetGLPrimitive(range.kind), range.count, GL_UNSIGNED_SHORT,
                   buffer.GetIndexPointer(range.start));
    buffer.Unbind();
    DisableArrays();
    // (80, 80) lies inside the triangle: 40/240 + 40/160 is about 0.42, below 1. (250, 170) gives
    // 210/240 + 130/160, about 1.69, so it is beyond the slanted edge but within the square, and
    // would turn green if corner 2 were drawn as well.
    EXPECT_TRUE(Near(Pixel(80, 80), Bytes(0, 1, 0), 1));
    EXPECT_TRUE(Near(Pixel(250, 170), Bytes(0.25f, 0.25f, 0.25f), 1));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // Nothing to draw from: no GL buffer and no indices.
  debug_.Disable_VBO_for_indices = 1;
  CAGPIndexBuffer empty(true);
  EXPECT_FALSE(empty.Bind());
}

// The buffer has 8 entries. Copying 5 from entry 6 leaves room for 2, so 11 and 12 arrive; copying
// at entry 8 writes nothing. A count of -1 means up to the end: from entry 3 that is 5 entries, 11
// to 15.
TEST_F(IndexBuffers, CopyIndicesIsCutAtTheEndAndRemapUsesTheLowHalfOfEachEntry) {
  debug_.Disable_VBO_for_indices = 1;
  CAGPIndexBuffer buffer(false);
  buffer.SetCount(8, false);
  const std::vector<uint16_t> zeros(8, 0);
  const uint16_t source[6] = {11, 12, 13, 14, 15, 16};
  struct Case {
    int first;
    int count;
    std::vector<uint16_t> after;
  };
  const Case cases[] = {
      {6, 5, {0, 0, 0, 0, 0, 0, 11, 12}},
      {8, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {3, -1, {0, 0, 0, 11, 12, 13, 14, 15}},
      {0, 2, {11, 12, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "CopyIndices(" << c.first << ", " << c.count << ")");
    // Clears what the previous case wrote, so each expected row shows one copy alone.
    buffer.CopyIndices(zeros.data(), 0, 8);
    buffer.CopyIndices(source, c.first, c.count);
    EXPECT_EQ(std::vector<uint16_t>(buffer.GetIndices(), buffer.GetIndices() + 8), c.after);
  }
  // One entry for each value a 16-bit index can take, with high bits set that must not survive the
  // remap.
  std::vector<uint32_t> table(65536);
  for (uint32_t i = 0; i < table.size(); ++i) table[i] = 0x70000u + i * 2;
  // Works on what the last case left: 11, 12 and zeros. Entry 11 is 0x70000 + 22, whose low 16
  // bits are 22; entry 12 gives 24 and entry 0 gives 0.
  buffer.RemapIndices(table.data());
  EXPECT_EQ(std::vector<uint16_t>(buffer.GetIndices(), buffer.GetIndices() + 3),
            (std::vector<uint16_t>{22, 24, 0}));
}

// A record that counts its destructions.
struct CCountedRange : CAGPIndexBufferRange {
  explicit CCountedRange(int& counter) : CAGPIndexBufferRange(nullptr, PRIM_POINTS), deaths(counter) {}
  ~CCountedRange() override { ++deaths; }
  // Refers to the test's own counter, which must outlive the record because the destructor writes
  // to it.
  int& deaths;
};

// Deleting a record also deletes the one behind its next pointer, so one delete frees three. A
// linked record must therefore have no second owner.
TEST(IndexBufferRanges, DeletingTheFirstRecordFreesTheWholeListAndResetUnlinksWithoutDeleting) {
  int deaths = 0;
  auto* first = new CCountedRange(deaths);
  first->next = new CCountedRange(deaths);
  first->next->next = new CCountedRange(deaths);
  delete first;
  EXPECT_EQ(deaths, 3);

  // Records whose owner keeps them itself (the batcher's array) are reset before they go.
  deaths = 0;
  {
    // Here the vector owns the records. If the links were still set when it is destroyed, one
    // record would delete its neighbours and the vector would delete them again; Reset clears next
    // first.
    std::vector<std::unique_ptr<CCountedRange>> records;
    for (int i = 0; i < 3; ++i) records.push_back(std::make_unique<CCountedRange>(deaths));
    records[0]->next = records[1].get();
    records[1]->next = records[2].get();
    for (auto& record : records) record->Reset(PRIM_TRIANGLES);
    EXPECT_EQ(records[0]->next, nullptr);
    EXPECT_EQ(records[0]->kind, PRIM_TRIANGLES);
  }
  EXPECT_EQ(deaths, 3);
}

}  // namespace
