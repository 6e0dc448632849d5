// A video's sound through the loopback device: it plays the file's own sound stream at the picture's
// time, ends with its stream or the stop, and a video without sound plays nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/GameFeel.h"
#include "sound/VideoSound.h"
#include "tests/sound/SoundFixture.h"
#include "tests/support/TestVideo.h"

namespace {

using test::Listen;
using test::Tone;

constexpr int kRate = 22050;

class VideoSound : public test::SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    UseManualClock();
  }
  // Two seconds of 20 frames: 441 Hz for the first second, 882 Hz for the second.
  std::string WriteTwoTones() {
    std::vector<int16_t> sound = Tone(1, kRate, 1.0, 441.0);
    const std::vector<int16_t> high = Tone(1, kRate, 1.0, 882.0);
    sound.insert(sound.end(), high.begin(), high.end());
    const std::string path = Path("tones.avi");
    EXPECT_TRUE(test::WriteTestVideoWithSound(path, 20, sound, 1, kRate));
    return path;
  }
};

TEST_F(VideoSound, TheFileOwnSoundIsHeardFromThePicturesStart) {
  const std::string path = WriteTwoTones();
  StartEngine();
  engine_->PlayVideoSound(path.c_str(), ClockSeconds());
  Settle();
  ASSERT_NE(engine_->GetVideoSound(), nullptr);
  const std::vector<int16_t> heard = Render(1.5);
  const test::CHeard low = Listen(heard, 44100, 0.1, 0.9);
  EXPECT_NEAR(low.hertz, 441.0, 10.0);
  EXPECT_GT(low.rms, 3000.0);
  const test::CHeard high = Listen(heard, 44100, 1.1, 1.4);
  EXPECT_NEAR(high.hertz, 882.0, 15.0);
}

// A sound that starts after the picture's clock ran for a while starts as far in: the two stay in step.
TEST_F(VideoSound, ASoundStartedLateSkipsWhatThePictureAlreadyShowed) {
  const std::string path = WriteTwoTones();
  StartEngine();
  engine_->PlayVideoSound(path.c_str(), ClockSeconds() - 1.25);
  Settle();
  const std::vector<int16_t> heard = Render(0.5);
  const test::CHeard now = Listen(heard, 44100, 0.05, 0.45);
  EXPECT_NEAR(now.hertz, 882.0, 15.0);
  EXPECT_GT(now.rms, 3000.0);
}

TEST_F(VideoSound, TheSoundEndsWithItsStreamOrTheStop) {
  const std::string path = WriteTwoTones();
  StartEngine();
  engine_->PlayVideoSound(path.c_str(), ClockSeconds());
  Settle();
  Render(2.6);
  Settle();
  EXPECT_EQ(engine_->GetVideoSound(), nullptr) << "played out";
  EXPECT_LT(Listen(Render(0.3), 44100, 0.0, 0.3).rms, 1.0);

  engine_->PlayVideoSound(path.c_str(), ClockSeconds());
  Settle();
  Render(0.3);
  engine_->StopVideoSound();
  Settle();
  EXPECT_EQ(engine_->GetVideoSound(), nullptr);
  // (The mixer fades a stopped voice out over its first few samples.)
  EXPECT_LT(Listen(Render(0.3), 44100, 0.02, 0.3).rms, 1.0);
}

TEST_F(VideoSound, AVideoWithoutSoundPlaysNothingAndLogsNothing) {
  const std::string path = Path("silent.avi");
  ASSERT_TRUE(test::WriteTestVideo(path, 5));
  StartEngine();
  const size_t before = Lines().size();
  engine_->PlayVideoSound(path.c_str(), ClockSeconds());
  Settle();
  EXPECT_EQ(engine_->GetVideoSound(), nullptr);
  EXPECT_LT(Listen(Render(0.3), 44100, 0.0, 0.3).rms, 1.0);
  EXPECT_EQ(Lines().size(), before);
}

// A stream of under 8 samples a second fills none of the 125-ms buffers: it is refused with a line
// naming the video and its rate (it used to play as silence, unlogged); 8 Hz plays.
TEST_F(VideoSound, ASoundStreamTooSlowForItsBuffersIsLoggedAndNotPlayed) {
  StartEngine();
  for (const int rate : {5, 8}) {
    const std::string path = Path("slow" + std::to_string(rate) + ".avi");
    ASSERT_TRUE(test::WriteTestVideoWithSound(path, 10, std::vector<int16_t>(4 * rate, 1000), 1, rate));
    engine_->PlayVideoSound(path.c_str(), ClockSeconds());
    Settle();
    EXPECT_EQ(engine_->GetVideoSound() != nullptr, rate == 8) << rate;
    EXPECT_EQ(Logged("Video " + path + " plays without sound: its sound's rate of 5 Hz is below 8 Hz"),
              rate == 5)
        << rate;
    engine_->StopVideoSound();
    Settle();
  }
}

TEST_F(VideoSound, TheMusicVolumeSettingScalesIt) {
  const std::string path = WriteTwoTones();
  StartEngine();
  engine_->PlayVideoSound(path.c_str(), ClockSeconds());
  Settle();
  const double full = Listen(Render(0.5), 44100, 0.1, 0.5).rms;
  gGameFeel->Music_volume = 0.0f;
  Render(0.2);  // a pass applies the volume to what is queued from then on
  const double muted = Listen(Render(0.3), 44100, 0.1, 0.3).rms;
  EXPECT_GT(full, 3000.0);
  EXPECT_LT(muted, full / 100.0);
}

}  // namespace
