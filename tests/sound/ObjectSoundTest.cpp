// A scene object's sound commands on the game's sound engine, played through OpenAL Soft's loopback
// device: its waves sound, the commands that need a stub make none, and the sound range.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sound/AudioDevice.h"
#include "scene/BaseObject.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"
#include "tests/sound/SoundFixture.h"

namespace {

constexpr int kRate = 44100;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The game's own engine (gSoundEngine), which objects play through, on the loopback device.
class ObjectSound : public test::SoundFixture {
 protected:
  void TearDown() override {
    object_.reset();  // the stub goes through the engine
    if (started_) {
      gSoundEngine.Shutdown();
      gSoundEngine.Stop();
    }
    SoundFixture::TearDown();
  }
  void StartGameEngine() {
    gSoundEngine.Start();
    for (int i = 0; i < 500 && !gSoundEngine.IsStarted() && gSoundEngine.IsRunning(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(gSoundEngine.IsStarted());
    started_ = true;
    gSoundEngine.Initialize(nullptr);
    gSoundEngine.Switch3DHardwareOn();  // positional waves play on the 3D sources
  }
  void SettleGame() {
    gSoundEngine.Flush();
    const uint64_t passes = gSoundEngine.GetPassCount();
    for (int i = 0; i < 2000 && gSoundEngine.GetPassCount() < passes + 2 && gSoundEngine.IsRunning(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<int16_t> RenderGame(double seconds) {
    platform::CAudioDevice* device = gSoundEngine.GetDevice().GetAudioDevice();
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<int16_t> out(frames * 2, 0);
    if (!device) return out;
    for (size_t done = 0; done < frames; done += kRate / 10) {
      const size_t n = std::min<size_t>(kRate / 10, frames - done);
      device->Render(out.data() + done * 2, static_cast<int>(n));
      SettleGame();
    }
    return out;
  }

  std::unique_ptr<CBaseObject> object_ = std::make_unique<CBaseObject>();
  bool started_ = false;
};

TEST_F(ObjectSound, CommandsThatNeedAStubMakeNone) {
  object_->StopWaves(-1);
  object_->FadeWaves(0.0f, 1.0f, -1);
  object_->SetWaveFrequency(22050.0f, 0.0f, -1);
  object_->StoreWavesVolume(-1);
  object_->RestoreWavesVolume(0.0f, -1);
  object_->SetWaveLoopingMode(true, -1);
  object_->StopSpeech();
  EXPECT_EQ(object_->soundStub, nullptr);
}

TEST_F(ObjectSound, ARangeOfZeroMakesTheStubButKeepsItsRange) {
  object_->SetSoundRange(0.0f, 0.0f);
  ASSERT_NE(object_->soundStub, nullptr);
  const float range = object_->soundStub->soundRange;
  object_->SetSoundRange(-5.0f, 0.0f);
  EXPECT_EQ(object_->soundStub->soundRange, range);
  object_->SetSoundRange(250.0f, 0.0f);
  EXPECT_EQ(object_->soundStub->soundRange, 250.0f);
}

TEST_F(ObjectSound, AnObjectsWavesSoundThroughTheDevice) {
  PutSound("hum.wav", test::WavBytes(test::Tone(1, kRate, 1.0, 300), 1, kRate));
  StartGameEngine();
  if (HasFatalFailure()) return;
  // The listener stands where the object's stub is.
  const float* p = nullptr;
  object_->SetSoundRange(1000.0f, 0.0f);
  p = object_->soundStub->position;
  const float listener[4] = {p[0], p[1], p[2], 1.0f};
  gSoundEngine.SetListenerTransform(kIdentity, listener);
  const double silence = test::Listen(RenderGame(0.3), kRate, 0.0, 0.3).rms;
  EXPECT_LT(silence, 1.0);
  for (bool positional : {true, false}) {
    const int id =
        positional ? object_->PlayWave("hum", false, 1.0f, 0.0f) : object_->Play2D("hum", false, 1.0f, 0.0f);
    EXPECT_GE(id, 0) << positional;
    SettleGame();
    const test::CHeard heard = test::Listen(RenderGame(0.5), kRate, 0.1, 0.5);
    EXPECT_GT(heard.rms, 500.0) << positional;
    EXPECT_NEAR(heard.hertz, 300.0, 20.0) << positional;
    object_->StopWaves(-1);
    SettleGame();
    RenderGame(0.2);
  }
}

}  // namespace
