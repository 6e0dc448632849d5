#include "platform/video/VideoReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/TestVideo.h"

namespace {

using platform::CVideoReader;
using platform::EVideoRead;

class VideoReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_ / "clip.avi").string();
    ASSERT_TRUE(test::WriteTestVideo(path_, 10));
    bytes_ = test::ReadFile(path_);
    ASSERT_GT(bytes_.size(), 1000u);
  }
  // The RGBA pixel at (x, y), rows from the top.
  static std::array<int, 4> Pixel(const CVideoReader& reader, int x, int y) {
    const uint8_t* p = reader.GetPixels() + (static_cast<size_t>(y) * reader.GetWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  static void ExpectColour(const std::array<int, 4>& pixel, const std::array<int, 3>& colour, int frame) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], colour[c], 12) << "frame " << frame << " channel " << c;
    EXPECT_EQ(pixel[3], 255);
  }

  test::CTempDir dir_;
  std::string path_;
  std::string bytes_;
};

// Every frame comes back in order, at its time, with its colours the right way up, then the end.
TEST_F(VideoReaderTest, DecodesEveryFrameInOrderThenEnds) {
  CVideoReader reader;
  ASSERT_TRUE(reader.Open(path_.c_str())) << reader.GetLastError();
  EXPECT_EQ(reader.GetWidth(), test::kTestVideoWidth);
  EXPECT_EQ(reader.GetHeight(), test::kTestVideoHeight);
  EXPECT_NEAR(reader.GetDuration(), 1.0, 0.01);
  EXPECT_NEAR(reader.GetFrameInterval(), 0.1, 1e-6);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(reader.ReadFrame(), EVideoRead::Frame) << "frame " << i << ": " << reader.GetLastError();
    EXPECT_NEAR(reader.GetFrameTime(), 0.1 * i, 1e-6);
    ExpectColour(Pixel(reader, 10, 5), test::TestVideoColour(i), i);
    ExpectColour(Pixel(reader, 50, 40), {255, 255, 255}, i);
  }
  EXPECT_EQ(reader.ReadFrame(), EVideoRead::End);
  EXPECT_EQ(reader.GetFramesRead(), 10);
}

TEST_F(VideoReaderTest, ReadsTheSameFramesFromMemory) {
  CVideoReader reader;
  ASSERT_TRUE(reader.OpenMemory(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()))
      << reader.GetLastError();
  int frames = 0;
  while (reader.ReadFrame() == EVideoRead::Frame) {
    ExpectColour(Pixel(reader, 3, 3), test::TestVideoColour(frames), frames);
    ++frames;
  }
  EXPECT_EQ(frames, 10);
}

// A file cut short is an error once its frames run out, not a normal end.
TEST_F(VideoReaderTest, TruncatedFileEndsWithAnError) {
  const std::string cut = (dir_ / "cut.avi").string();
  test::WriteFile(cut, bytes_.substr(0, bytes_.size() * 3 / 4));
  CVideoReader reader;
  ASSERT_TRUE(reader.Open(cut.c_str())) << reader.GetLastError();
  EVideoRead result;
  int frames = 0;
  while ((result = reader.ReadFrame()) == EVideoRead::Frame) ++frames;
  EXPECT_EQ(result, EVideoRead::Error);
  EXPECT_LT(frames, 10);
  EXPECT_NE(std::string(reader.GetLastError()).find("the file ends after"), std::string::npos)
      << reader.GetLastError();
}

TEST_F(VideoReaderTest, RefusesWhatIsNoVideo) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "this is not a video at all, only some words in a file\n"},
      {"header only", bytes_.substr(0, 64)},
  };
  for (const Case& c : cases) {
    const std::string file = (dir_ / "bad.avi").string();
    test::WriteFile(file, c.content);
    CVideoReader reader;
    EXPECT_FALSE(reader.Open(file.c_str())) << c.name;
    EXPECT_FALSE(reader.IsOpen()) << c.name;
    EXPECT_STRNE(reader.GetLastError(), "") << c.name;
    EXPECT_EQ(reader.ReadFrame(), EVideoRead::Error) << c.name;
  }
  CVideoReader reader;
  EXPECT_FALSE(reader.Open((dir_ / "absent.avi").string().c_str()));
}

// A file of another container that names other files (a concat list, a playlist) is not followed: only
// an AVI opens.
TEST_F(VideoReaderTest, OpensOnlyAviAndFollowsNoNamedFiles) {
  const std::string list = (dir_ / "list.avi").string();
  test::WriteFile(list, "ffconcat version 1.0\nfile 'clip.avi'\n");
  CVideoReader reader;
  EXPECT_FALSE(reader.Open(list.c_str()));
  const std::string playlist = (dir_ / "playlist.avi").string();
  test::WriteFile(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nclip.avi\n#EXT-X-ENDLIST\n");
  EXPECT_FALSE(reader.Open(playlist.c_str()));
}

// Damaged frame data stops the stream with an error rather than showing garbage for ever.
TEST_F(VideoReaderTest, DamagedFramesEndWithAnErrorOrTheirCount) {
  std::string damaged = bytes_;
  for (size_t i = bytes_.size() / 4; i < bytes_.size() * 3 / 4; i += 7)
    damaged[i] = static_cast<char>(i * 31);
  CVideoReader reader;
  if (!reader.OpenMemory(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size())) return;
  int frames = 0;
  EVideoRead result;
  while ((result = reader.ReadFrame()) == EVideoRead::Frame) {
    ASSERT_LE(++frames, 10);
  }
  if (result == EVideoRead::Error) {
    EXPECT_STRNE(reader.GetLastError(), "");
  }
}

}  // namespace
