// The sound engine in lock step with a fixed-step game: its clock is the audio it has rendered, one
// frame's step at a time, so what plays falls at the same frame whatever the wall time between frames;
// the rendered audio is captured into a WAV file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "sound/SoundDevice.h"
#include "sound/SoundStub.h"
#include "sound/WaveFile.h"
#include "tests/sound/SoundFixture.h"

namespace {

using test::Tone;

constexpr int kRate = 44100;
constexpr double kStep = 0.1;  // the demo's frame step
constexpr size_t kStepFrames = 4410;

class SoundLockStep : public test::SoundFixture {
 protected:
  // One frame step, then a wall pause that differs from frame to frame (none, short, long).
  void Frame(int frame) {
    engine_->RenderStep(kStep);
    std::this_thread::sleep_for(std::chrono::milliseconds((frame % 3) * 40));
  }
  bool Playing() {
    const CSoundDevice& device = engine_->GetDevice();
    return device.GetSourceCount() > device.GetPreloadMark();
  }
  // The captured file's stereo samples, after its header has been checked against the file.
  std::vector<int16_t> Captured(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    CWaveFile wave;
    const char* reason = "";
    std::vector<int16_t> samples;
    if (bytes.size() < CWaveFile::kHeaderSize ||
        !ParseWaveHeader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                         static_cast<int64_t>(bytes.size()), wave, reason)) {
      ADD_FAILURE() << "no capture: " << reason;
      return samples;
    }
    EXPECT_EQ(wave.format.channels, 2);
    EXPECT_EQ(wave.format.sampleRate, kRate);
    EXPECT_EQ(wave.format.bitsPerSample, 16);
    samples.resize(static_cast<size_t>(wave.dataSize) / 2);
    std::memcpy(samples.data(), bytes.data() + wave.dataOffset, samples.size() * 2);
    return samples;
  }
  static std::string ReadBytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      char block[65536];
      for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
      std::fclose(f);
    }
    return bytes;
  }
  // The level of the left channel over one frame's step of the capture, from `skip` frames into it.
  static double StepLevel(const std::vector<int16_t>& stereo, size_t step, size_t skip = 0) {
    double sum = 0;
    for (size_t i = step * kStepFrames + skip; i < (step + 1) * kStepFrames; ++i)
      sum += double(stereo[i * 2]) * stereo[i * 2];
    return std::sqrt(sum / static_cast<double>(kStepFrames - skip));
  }
};

TEST_F(SoundLockStep, AOneSecondSoundStartedAtFrameZeroEndsWithFrameTenWhateverTheWallTime) {
  PutSound("shot.wav", test::WavBytes(Tone(1, kRate, 1.0, 300), 1, kRate));
  const std::string capture = Path("capture.wav");
  engine_->SetLockStep(true, capture);
  StartEngine();
  ASSERT_FLOAT_EQ(engine_->_PreloadFreeWave("shot.wav", false), 1.0f);
  engine_->PlayWave(nullptr, "shot.wav", false, true, 1.0f, 0.0f);
  engine_->Flush();
  // Wall time alone moves nothing on.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(engine_->ClockSeconds(), 0.0);
  ASSERT_TRUE(Playing());
  for (int frame = 1; frame <= 14; ++frame) Frame(frame);
  EXPECT_NEAR(engine_->ClockSeconds(), 1.4, 1e-9);
  // A one-shot source is released half a second after its length: at the end of frame 15.
  EXPECT_TRUE(Playing());
  Frame(15);
  EXPECT_FALSE(Playing());
  StopEngine();  // the capture is finished with the thread

  const std::vector<int16_t> stereo = Captured(capture);
  ASSERT_EQ(stereo.size(), 15 * kStepFrames * 2);
  // The tone sounds through frames 1 to 10 and not after them (but for the mixer's delay of a few
  // samples at the start of frame 11; the rest is the output's dither).
  for (size_t step = 0; step < 10; ++step) EXPECT_GT(StepLevel(stereo, step), 5000) << "frame " << step + 1;
  EXPECT_LT(StepLevel(stereo, 10, kRate / 100), 1);
  for (size_t step = 11; step < 15; ++step) EXPECT_LT(StepLevel(stereo, step), 1) << "frame " << step + 1;
}

TEST_F(SoundLockStep, SpeechEndsAtTheFrameItsAudioHasPlayedOutIn) {
  PutSound("line.ogg", test::OggBytes(Tone(1, kRate, 0.95, 300), 1, kRate));
  engine_->SetLockStep(true);
  StartEngine();
  CSoundStub stub(nullptr);
  uint8_t playing = 0;
  engine_->PlaySpeech("line.ogg", &playing, &stub, false, 63);
  engine_->Flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // longer than the speech, on the wall
  EXPECT_EQ(std::atomic_ref<uint8_t>(playing).load(), 1);
  for (int frame = 1; frame <= 9; ++frame) Frame(frame);
  EXPECT_EQ(std::atomic_ref<uint8_t>(playing).load(), 1);
  EXPECT_EQ(engine_->GetSpeechCount(), 1);
  Frame(10);
  EXPECT_EQ(std::atomic_ref<uint8_t>(playing).load(), 0);
  EXPECT_EQ(engine_->GetSpeechCount(), 0);
  StopEngine();  // before the stub and the flag go
}

TEST_F(SoundLockStep, TheStepsCarryTheFractionOfASampleFrame) {
  engine_->SetLockStep(true);
  StartEngine();
  // A step of 0.0125 s is 551.25 frames: four of them are 2205 frames, no more, no less.
  for (int i = 0; i < 4; ++i) engine_->RenderStep(0.0125);
  EXPECT_DOUBLE_EQ(engine_->ClockSeconds(), 2205.0 / kRate);
  StopEngine();
}

TEST_F(SoundLockStep, ACaptureThatCannotBeWrittenIsLoggedAndTheSoundGoesOn) {
  PutSound("shot.wav", test::WavBytes(Tone(1, kRate, 1.0, 300), 1, kRate));
  const std::string capture = Path("no such folder/capture.wav");
  engine_->SetLockStep(true, capture);
  StartEngine();
  ASSERT_FLOAT_EQ(engine_->_PreloadFreeWave("shot.wav", false), 1.0f);
  engine_->PlayWave(nullptr, "shot.wav", false, true, 1.0f, 0.0f);
  for (int frame = 1; frame <= 15; ++frame) Frame(frame);
  EXPECT_NEAR(engine_->ClockSeconds(), 1.5, 1e-9);
  EXPECT_FALSE(Playing());
  StopEngine();
  EXPECT_TRUE(Logged("Sound capture " + capture + " cannot be made; the capture stops"));
  EXPECT_FALSE(std::filesystem::exists(capture));
}

}  // namespace
