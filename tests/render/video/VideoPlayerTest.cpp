// Video playback into an offscreen window's GL context (Mesa llvmpipe): the finished flag for a missing,
// damaged and cut file, and the frames drawn at their times, read back from the back buffer.
#include "render/video/VideoPlayer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/MainFeel.h"
#include "game/Game.h"
#include "platform/sound/AudioDevice.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/window/MessageBox.h"
#include "sound/SoundEngine.h"
#include "sound/VideoSound.h"
#include "tests/render/gl/GLFixture.h"
#include "tests/support/TestVideo.h"

namespace {

class VideoPlayerTest : public test::GLFixture {
 protected:
  void SetUp() override {
    GLFixture::SetUp();
    if (HasFatalFailure()) return;
    std::snprintf(mainFeel_.Main_data_directory, sizeof mainFeel_.Main_data_directory, "%s",
                  dir_.Folder().c_str());
    std::snprintf(mainFeel_.Movies_directory, sizeof mainFeel_.Movies_directory, "Video");
    gMainFeel = &mainFeel_;
    std::filesystem::create_directories(dir_ / "Video");
    ASSERT_TRUE(test::WriteTestVideo((dir_ / "Video" / "clip.avi").string(), 10));
    gGame.glContext = CreateFirst();
    ASSERT_EQ(gGame.glContext, 0);
    gGame.window = &window_;
    gGame.displayWidth = 320;
    gGame.displayHeight = 240;
    platform::SetMessageBoxHandler([this](const char* text, const char*, uint32_t) {
      boxes_.emplace_back(text);
      return platform::IDOK;
    });
  }
  void TearDown() override {
    AbortVideo();
    platform::SetMessageBoxHandler(nullptr);
    gGame.window = nullptr;
    gGame.glContext = -1;
    gMainFeel = nullptr;
    GLFixture::TearDown();
  }
  void Put(const std::string& name, const std::string& content) {
    test::WriteFile(dir_ / "Video" / name, content);
  }
  std::string Clip() const { return test::ReadFile(dir_ / "Video" / "clip.avi"); }
  bool Logged(const std::string& text) {
    for (const std::string& line : Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // The back buffer's pixel with the current frame drawn again; (x, y) from the window's top left.
  static std::array<int, 3> Shown(int x, int y) {
    DrawVideoFrame();
    unsigned char p[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, 240 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static void ExpectColour(const std::array<int, 3>& pixel, const std::array<int, 3>& colour,
                           const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], colour[c], 14) << what << " channel " << c;
  }

  CMainFeel mainFeel_{FEEL_SCOPE_GLOBAL, nullptr};
  std::vector<std::string> boxes_;
  platform::CManualClock clock_{platform::kMonotonicFrequency, 1'000'000};
  platform::CScopedClock scopedClock_{&clock_};
};

TEST_F(VideoPlayerTest, MissingFileFinishesAtOnceWithoutABox) {
  PlayAviVideo("commercial_video_01");
  EXPECT_TRUE(IsVideoFinished());
  EXPECT_FALSE(IsVideoOpen());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(UpdateVideo(), 0);
}

// Each frame is drawn over the whole window when its time comes; after the last one's time the video
// is released and finished.
TEST_F(VideoPlayerTest, DrawsEachFrameAtItsTimeThenFinishes) {
  PlayAviVideo("CLIP");  // found without regard to case, as on the original system
  ASSERT_FALSE(IsVideoFinished());
  ASSERT_TRUE(IsVideoOpen());
  // The window's lines, in their order.
  {
    const std::vector<std::string> lines = Lines();
    const char* expected[] = {"RenderFile Ok", "PutOwner: Ok", "PutVisible: Ok", "PutWindowStyle: Ok"};
    size_t at = 0;
    for (const char* text : expected) {
      while (at < lines.size() && lines[at].find(text) == std::string::npos) ++at;
      EXPECT_LT(at, lines.size()) << text << " missing or out of order";
    }
  }
  EXPECT_EQ(UpdateVideo(), 100);  // frame 0 now, frame 1 in 100 ms
  ExpectColour(Shown(160, 60), test::TestVideoColour(0), "frame 0 top");
  ExpectColour(Shown(160, 200), {255, 255, 255}, "frame 0 bottom");
  ExpectColour(Shown(2, 2), test::TestVideoColour(0), "frame 0 corner");

  clock_.AdvanceSeconds(0.55);
  EXPECT_GT(UpdateVideo(), 0);
  ExpectColour(Shown(160, 60), test::TestVideoColour(5), "frame 5 top");
  EXPECT_FALSE(IsVideoFinished());

  clock_.AdvanceSeconds(0.40);  // 0.95 s: the last frame (0.9 s) is shown, its time not over
  EXPECT_GT(UpdateVideo(), 0);
  ExpectColour(Shown(160, 60), test::TestVideoColour(9), "frame 9 top");
  EXPECT_FALSE(IsVideoFinished());

  clock_.AdvanceSeconds(0.06);
  EXPECT_EQ(UpdateVideo(), 0);
  EXPECT_TRUE(IsVideoFinished());
  EXPECT_FALSE(IsVideoOpen());
  EXPECT_TRUE(boxes_.empty());

  // A second request plays again from the start.
  PlayAviVideo("clip");
  EXPECT_FALSE(IsVideoFinished());
  UpdateVideo();
  ExpectColour(Shown(160, 60), test::TestVideoColour(0), "replay frame 0");
}

// A frame of another aspect keeps it: black bars left and right in a wider window.
TEST_F(VideoPlayerTest, KeepsTheFrameAspectWithBlackBars) {
  gGame.displayWidth = 320;
  gGame.displayHeight = 120;  // 64 x 48 scales to 160 x 120, centred from x 80
  PlayAviVideo("clip");
  UpdateVideo();
  DrawVideoFrame();
  unsigned char p[4] = {};
  glReadPixels(40, 120 - 1 - 30, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  EXPECT_LT(p[0] + p[1] + p[2], 10) << "bar";
  glReadPixels(100, 120 - 1 - 30, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  ExpectColour({p[0], p[1], p[2]}, test::TestVideoColour(0), "picture");
}

TEST_F(VideoPlayerTest, UndecodableFileShowsTheCodecBoxOnceAndFinishes) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"words", "this is no video, only words\n"},
      {"header", Clip().substr(0, 200)},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    Put("bad.avi", c.content);
    PlayAviVideo("bad");
    EXPECT_TRUE(IsVideoFinished()) << c.name;
    EXPECT_FALSE(IsVideoOpen()) << c.name;
    ASSERT_EQ(boxes_.size(), 1u) << c.name;
    EXPECT_EQ(boxes_[0],
              "AVI codec not found. Please install the latest Windows Media Player to see the video.");
  }
  EXPECT_TRUE(Logged("bad.avi: "));
}

// A file cut short plays what it holds, then stops with a logged error and finishes.
TEST_F(VideoPlayerTest, CutFileStopsWithALoggedErrorAndFinishes) {
  const std::string clip = Clip();
  Put("cut.avi", clip.substr(0, clip.size() * 3 / 4));
  PlayAviVideo("cut");
  ASSERT_FALSE(IsVideoFinished());
  for (int step = 0; step < 20 && !IsVideoFinished(); ++step) {
    UpdateVideo();
    clock_.AdvanceSeconds(0.1);
  }
  EXPECT_TRUE(IsVideoFinished());
  EXPECT_FALSE(IsVideoOpen());
  EXPECT_TRUE(Logged("stopped: the file ends after")) << "no error logged";
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(VideoPlayerTest, NoWindowFinishesTheRequest) {
  gGame.window = nullptr;
  PlayAviVideo("clip");
  EXPECT_TRUE(IsVideoFinished());
  EXPECT_FALSE(IsVideoOpen());
  EXPECT_TRUE(Logged("Video window not opened!"));
}

// An update far past the video's length ends it at once.
TEST_F(VideoPlayerTest, LateUpdateAfterTheLengthEndsTheVideo) {
  PlayAviVideo("clip");
  clock_.AdvanceSeconds(5.0);
  EXPECT_EQ(UpdateVideo(), 0);
  EXPECT_TRUE(IsVideoFinished());
}

// The game's sound engine on OpenAL Soft's loopback device, rendered by hand on the test's clock.
class VideoWithSound : public VideoPlayerTest {
 protected:
  static constexpr int kRate = 22050;
  void SetUp() override {
    VideoPlayerTest::SetUp();
    if (HasFatalFailure()) return;
    setenv("ALSOFT_DRIVERS", "null", 0);
    platform::SetAudioDeviceRequest({platform::CAudioDeviceRequest::LOOPBACK, ""});
    gSoundEngine.Start();
    for (int i = 0; i < 500 && !gSoundEngine.IsStarted() && gSoundEngine.IsRunning(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(gSoundEngine.IsStarted());
    gSoundEngine.Initialize(nullptr);
    // Half a second of 441 Hz, then half a second of 882 Hz, under 10 frames.
    std::vector<int16_t> sound;
    for (const double hertz : {441.0, 882.0})
      for (int i = 0; i < kRate / 2; ++i)
        sound.push_back(static_cast<int16_t>(std::lround(
            16000.0 * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(i) / kRate))));
    ASSERT_TRUE(test::WriteTestVideoWithSound((dir_ / "Video" / "tones.avi").string(), 10, sound, 1, kRate));
  }
  void TearDown() override {
    AbortVideo();
    gSoundEngine.Shutdown();
    gSoundEngine.Stop();
    platform::SetAudioDeviceRequest({});
    VideoPlayerTest::TearDown();
  }
  // Waits until the sound thread has taken what was posted and made two more passes.
  static void Settle() {
    gSoundEngine.Flush();
    const uint64_t passes = gSoundEngine.GetPassCount();
    for (int i = 0; i < 2000 && gSoundEngine.GetPassCount() < passes + 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Plays `seconds` in steps of 50 ms: the device renders a step, the clock moves on by it, the sound
  // thread refills and the picture is brought up to the clock. The rendered stereo sound is appended.
  void Play(double seconds, std::vector<int16_t>& heard) {
    platform::CAudioDevice* device = gSoundEngine.GetDevice().GetAudioDevice();
    ASSERT_NE(device, nullptr);
    const int step = device->GetFrequency() / 20;
    for (double t = 0; t < seconds - 1e-9; t += 0.05) {
      std::vector<int16_t> block(static_cast<size_t>(step) * 2);
      device->Render(block.data(), step);
      heard.insert(heard.end(), block.begin(), block.end());
      clock_.AdvanceSeconds(0.05);
      Settle();
      UpdateVideo();
    }
  }
  // Upward zero crossings per second of the left channel over [from, to) seconds.
  static double Hertz(const std::vector<int16_t>& stereo, int rate, double from, double to) {
    int crossings = 0;
    const auto first = static_cast<size_t>(from * rate), last = static_cast<size_t>(to * rate);
    for (size_t i = first + 1; i < last && i < stereo.size() / 2; ++i)
      if (stereo[(i - 1) * 2] < 0 && stereo[i * 2] >= 0) ++crossings;
    return crossings / (to - from);
  }
};

// The sound of the file is heard on the picture's clock: at 0.75 s the picture shows frame 7 while the
// second tone (from 0.5 s on) is heard.
TEST_F(VideoWithSound, TheFileSoundIsHeardInStepWithThePicture) {
  PlayAviVideo("tones");
  ASSERT_TRUE(IsVideoOpen());
  UpdateVideo();
  Settle();
  std::vector<int16_t> heard;
  Play(0.75, heard);
  ExpectColour(Shown(160, 60), test::TestVideoColour(7), "frame 7 top");
  const int rate = gSoundEngine.GetDevice().GetAudioDevice()->GetFrequency();
  EXPECT_NEAR(Hertz(heard, rate, 0.1, 0.45), 441.0, 15.0);
  EXPECT_NEAR(Hertz(heard, rate, 0.55, 0.75), 882.0, 25.0);
  // Aborted: the sound goes with the picture.
  AbortVideo();
  Settle();
  EXPECT_EQ(gSoundEngine.GetVideoSound(), nullptr);
}

// A video without a sound stream plays its picture as before and nothing is heard.
TEST_F(VideoWithSound, AVideoWithoutSoundIsSilent) {
  PlayAviVideo("clip");
  ASSERT_TRUE(IsVideoOpen());
  UpdateVideo();
  Settle();
  std::vector<int16_t> heard;
  Play(0.5, heard);
  ExpectColour(Shown(160, 60), test::TestVideoColour(5), "frame 5 top");
  int loudest = 0;
  for (const int16_t v : heard) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  EXPECT_LE(loudest, 2);  // the mixer's dither at most
}

}  // namespace
