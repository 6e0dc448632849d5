#include "platform/video/VideoReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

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

// ---- the sound stream

using platform::CVideoSoundReader;

// Interleaved samples: frame k of channel c is (k * 7 + c * 1000) wrapped into 16 bits, easy to check.
std::vector<int16_t> Ramp(int channels, int frames) {
  std::vector<int16_t> samples(static_cast<size_t>(channels) * frames);
  for (int k = 0; k < frames; ++k)
    for (int c = 0; c < channels; ++c)
      samples[static_cast<size_t>(k) * channels + c] = static_cast<int16_t>((k * 7 + c * 1000) % 30000);
  return samples;
}

// The sound comes back exactly as written (PCM), in reads of any size, then the end.
TEST_F(VideoReaderTest, TheSoundStreamComesBackSampleForSampleInReadsOfAnySize) {
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::string path = (dir_ / "sound.avi").string();
    const std::vector<int16_t> written = Ramp(channels, 22050);
    ASSERT_TRUE(test::WriteTestVideoWithSound(path, 10, written, channels, 22050));
    CVideoSoundReader reader;
    ASSERT_TRUE(reader.Open(path.c_str())) << reader.GetLastError();
    EXPECT_EQ(reader.GetChannels(), channels);
    EXPECT_EQ(reader.GetRate(), 22050);
    std::vector<int16_t> read;
    const int sizes[] = {1, 999, 4096, 7};
    int result = 0;
    for (int i = 0; (result = reader.Read(read, sizes[i % 4])) > 0; ++i) ASSERT_LE(result, sizes[i % 4]);
    EXPECT_EQ(result, 0) << reader.GetLastError();
    EXPECT_EQ(read, written);
    EXPECT_EQ(reader.Read(read, 100), 0);  // the end stays the end
  }
}

TEST_F(VideoReaderTest, AVideoWithoutSoundOpensNoSoundReaderAndSaysSo) {
  CVideoSoundReader reader;
  EXPECT_FALSE(reader.Open(path_.c_str()));
  EXPECT_TRUE(reader.HasNoSound());
  EXPECT_FALSE(reader.IsOpen());
  std::vector<int16_t> none;
  EXPECT_EQ(reader.Read(none, 10), -1);
  const std::string text = (dir_ / "text.avi").string();
  test::WriteFile(text, "not a video\n");
  EXPECT_FALSE(reader.Open(text.c_str()));
  EXPECT_FALSE(reader.HasNoSound());  // an unreadable file is a failure, not a video without sound
  EXPECT_STRNE(reader.GetLastError(), "");
}

// A cut file ends the sound with an error or with what it holds, never with more than was written; cut
// in half, it holds less.
TEST_F(VideoReaderTest, DamagedSoundEndsWithAnErrorOrFewerSamples) {
  const std::string path = (dir_ / "sound.avi").string();
  const std::vector<int16_t> written = Ramp(2, 22050);
  ASSERT_TRUE(test::WriteTestVideoWithSound(path, 10, written, 2, 22050));
  const std::string bytes = test::ReadFile(path);
  for (const size_t cut : {bytes.size() / 2, bytes.size() - 100}) {
    const std::string part = bytes.substr(0, cut);
    CVideoSoundReader reader;
    if (!reader.OpenMemory(reinterpret_cast<const uint8_t*>(part.data()), part.size())) continue;
    std::vector<int16_t> read;
    int result = 0;
    while ((result = reader.Read(read, 4096)) > 0) {
      ASSERT_LE(read.size(), written.size());
    }
    if (result < 0) {
      EXPECT_STRNE(reader.GetLastError(), "");
    }
    if (cut == bytes.size() / 2) {
      EXPECT_LT(read.size(), written.size());
    }
  }
}

}  // namespace
