/*
 * Runs the animation buffer through whole frames and compares what arrives in the GL buffer with
 * what was written. A frame is Reset, one or more Allocate calls whose memory the test fills, then
 * uploads or EndFrame, and a read-back. Without mapping the pieces are written to a local copy and
 * sent from there. With mapping they are written straight into the GL buffer, until a refused map
 * sends the buffer back to a local copy.
 */
#include "render/buffers/AnimationBuffer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "tests/render/buffers/BufferFixture.h"

namespace {

using AnimationBuffers = test::BufferFixture;

// Byte i is i x 7 + seed, cut to 8 bits; seed 3 gives 3, 10, 17 and so on. The small seeds used
// here differ at every position, so data left over from another piece or frame cannot pass for the
// expected bytes.
std::vector<uint8_t> Pattern(int bytes, int seed) {
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + seed);
  return data;
}

// 65536 x 64 = 4194304. The raw layout has a stride of 1, so the capacity is a number of bytes.
TEST_F(AnimationBuffers, TheStartUpBufferHolds64BytesPerVertexOfRawGLStorage) {
  CAnimationBuffer buffer(65536);
  EXPECT_EQ(buffer.GetCapacity(), 4194304);
  EXPECT_EQ(buffer.GetLayout(), VB_RAW);
  EXPECT_EQ(buffer.GetStride(), 1);
  EXPECT_EQ(buffer.GetGLSize(), 4194304);
  EXPECT_FALSE(buffer.IsStatic());
  EXPECT_FALSE(buffer.IsMappingMode());
  EXPECT_NE(buffer.GetData(), nullptr);
}

// A narrow vertex takes 32 bytes and a wide one 56. The check uses the exact request plus 32
// bytes, while the used count moves on by the request rounded up to 32.
TEST_F(AnimationBuffers, RequestsTake32ByteStepsUntilFewerThanTheRequestPlus32BytesRemain) {
  CAnimationBuffer buffer(4);  // 256 bytes
  buffer.Reset();
  struct Case {
    int count;
    bool wide;
    int offset;  // -1: refused
    int usedAfter;
  };
  // A request for nothing succeeds even when the next real one fails: 224 + 0 + 32 = 256 still
  // fits, and the used count stays.
  const Case cases[] = {
      {1, false, 0, 32},                          // 32 bytes
      {1, true, 32, 96},                          // 56 bytes take 64
      {3, true, -1, 96},                          // 168: 96 + 168 + 32 > 256
      {4, false, 96, 224},                        // 128: 96 + 128 + 32 = 256 fits
      {0, false, 224, 224}, {1, false, -1, 224},  // 224 + 32 + 32 > 256
  };
  int refusals = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << (c.wide ? " wide" : " narrow"));
    // A value that no request returns, which shows that a refusal leaves the caller's offset
    // untouched.
    int32_t offset = -7;
    uint8_t* at = buffer.Allocate(c.count, offset, c.wide);
    if (c.offset < 0) {
      EXPECT_EQ(at, nullptr);
      EXPECT_EQ(offset, -7);
      ++refusals;
    } else {
      EXPECT_EQ(offset, c.offset);
      EXPECT_EQ(at, buffer.GetData() + c.offset);
    }
    EXPECT_EQ(buffer.GetUsedCount(), c.usedAfter);
    // Every refusal logs its own line; there is no limit of one per frame.
    EXPECT_EQ(CountContaining("Serious error! Animation buffer too small!"), refusals);
  }

  // A new frame empties the arena.
  const int32_t frame = buffer.GetFrameNumber();
  buffer.Reset();
  EXPECT_EQ(buffer.GetFrameNumber(), frame + 1);
  int32_t offset = -1;
  // 192 + 32 = 224 bytes fit only because the arena is empty again.
  EXPECT_NE(buffer.Allocate(6, offset, false), nullptr);
  EXPECT_EQ(offset, 0);
}

TEST_F(AnimationBuffers, LargeFramesStreamOutInPiecesAndRewrittenPiecesGoAgain) {
  float use = -1;
  gBufferCounters.animationBufferUse = &use;
  debug_.Report_agp_memory_access = 1;
  CAnimationBuffer buffer(1024);  // 65536 bytes
  buffer.Reset();

  int32_t small = -1, large = -1;
  uint8_t* first = buffer.Allocate(10, small, false);  // 320 bytes: waits for the draw
  ASSERT_NE(first, nullptr);
  const std::vector<uint8_t> a = Pattern(320, 1);
  std::memcpy(first, a.data(), a.size());
  buffer.UploadIfLarge();
  EXPECT_EQ(buffer.GetUploadedLength(), 0);

  uint8_t* second = buffer.Allocate(600, large, false);  // 19200 bytes: more than 16384 pending
  ASSERT_NE(second, nullptr);
  const std::vector<uint8_t> b = Pattern(19200, 2);
  std::memcpy(second, b.data(), b.size());
  buffer.UploadIfLarge();
  // The small piece goes out together with the large one: 320 + 19200 = 19520 bytes in a single
  // copy.
  EXPECT_EQ(buffer.GetUploadedLength(), 19520);
  EXPECT_EQ(CountContaining("Copy to AGP: 19520"), 1);

  // The first piece rewritten in place goes again, and only it; a piece past the upload sends nothing.
  const std::vector<uint8_t> c = Pattern(320, 3);
  std::memcpy(first, c.data(), c.size());
  buffer.UploadRange(small, 10, false);
  EXPECT_EQ(CountContaining("Copy to AGP: 320"), 1);
  // The offset is where the upload ended, so the range has not been sent before and is left to a
  // later upload. The count of 2 covers the 19520 and the 320 bytes.
  buffer.UploadRange(19520, 1, false);
  EXPECT_EQ(CountContaining("Copy to AGP: "), 2);

  buffer.EndFrame();
  // The counter is the used share of the capacity in percent, about 29.8 here.
  EXPECT_FLOAT_EQ(use, 19520.0f * 100.0f / 65536.0f);
  EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER_ARB, buffer.GetGLBuffer(), 0, 320), c);
  EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER_ARB, buffer.GetGLBuffer(), large, 19200), b);
}

class MappedAnimationBuffers : public test::BufferFixture {
 protected:
  void SetUp() override {
    BufferFixture::SetUp();
    // A failed assertion in the base SetUp ends just that function, so it has to be checked for
    // here.
    if (HasFatalFailure()) return;
    // The setting and the engine mode are in place before a test constructs its buffer, which
    // reports its mapping mode right after construction.
    engine_.Enable_AGP_buffer_mapping = 1;
    gEngineMode = ENGINE_LOCAL_GAME;
  }
};

TEST_F(MappedAnimationBuffers, PiecesAreWrittenInPlaceAndCountAsUploadedAtTheFrameEnd) {
  CAnimationBuffer buffer(64);  // 4096 bytes
  ASSERT_TRUE(buffer.IsMappingMode());
  EXPECT_EQ(buffer.GetData(), nullptr);
  // EndFrame gives up the mapping, so the second round shows that the buffer can be mapped again
  // and takes new data.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    buffer.Reset();
    int32_t offset = -1;
    uint8_t* at = buffer.Allocate(3, offset, true);  // 168 bytes
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at, static_cast<uint8_t*>(buffer.GetMappedPointer()) + offset);
    const std::vector<uint8_t> data = Pattern(168, frame);
    std::memcpy(at, data.data(), data.size());
    buffer.EndFrame();
    EXPECT_EQ(buffer.GetMappedPointer(), nullptr);
    // The 168 bytes written count as 192, rounded up to the next step of 32.
    EXPECT_EQ(buffer.GetUploadedLength(), 192);
    EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER_ARB, buffer.GetGLBuffer(), offset, 168), data);
  }
  EXPECT_EQ(CountContaining("mapping failed"), 0);
}

TEST_F(MappedAnimationBuffers, ARefusedMappingFallsBackToALocalCopyThatStreams) {
  // Storage that may be written with glBufferSubData but never mapped: the driver refuses every map.
  const auto bufferStorage =
      reinterpret_cast<PFNGLBUFFERSTORAGEPROC>(SDL_GL_GetProcAddress("glBufferStorage"));
  if (!bufferStorage || !GLHasExtension("GL_ARB_buffer_storage")) GTEST_SKIP() << "no GL_ARB_buffer_storage";
  CAnimationBuffer buffer(64);  // 4096 bytes
  ASSERT_TRUE(buffer.IsMappingMode());
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer.GetGLBuffer());
  // The new storage has the same 4096 bytes as the buffer, 64 vertices of 64 bytes. Its flags
  // allow updates but include no map bit.
  bufferStorage(GL_ARRAY_BUFFER, 4096, nullptr, GL_DYNAMIC_STORAGE_BIT);
  gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);

  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    buffer.Reset();
    int32_t offset = -1;
    uint8_t* at = buffer.Allocate(4, offset, false);
    ASSERT_NE(at, nullptr);
    // The piece now lies in the local copy, which exists from the moment the map was refused.
    EXPECT_EQ(at, buffer.GetData() + offset);
    EXPECT_TRUE(buffer.HasMappingFailed());
    // The refused map leaves a GL error behind. It is cleared here so that the check after the
    // upload sees the upload's own errors.
    while (glGetError() != GL_NO_ERROR) {
    }
    const std::vector<uint8_t> data = Pattern(128, frame);
    std::memcpy(at, data.data(), data.size());
    buffer.EndFrame();
    buffer.Upload(false);  // the draw's upload
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER_ARB, buffer.GetGLBuffer(), offset, 128), data);
  }
  // Three frames ran, but the fallback is reported once.
  EXPECT_EQ(CountContaining("Animation buffer: mapping failed, streaming from local memory"), 1);
}

}  // namespace
