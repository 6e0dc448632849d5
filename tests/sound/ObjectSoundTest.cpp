// A scene object's sound commands on the game's sound engine, played through OpenAL Soft's loopback
// device: its waves sound, the commands that need a stub make none, and the sound range.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sound/AudioDevice.h"
#include "scene/BaseObject.h"
#include "scene/SceneHooks.h"
#include "scene/templates/BaseTemplate.h"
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
    SoundFixture::TearDown();
  }
  void StartGameEngine() {
    SoundFixture::StartGameEngine();
    gSoundEngine.Switch3DHardwareOn();  // positional waves play on the 3D sources
  }

  std::unique_ptr<CBaseObject> object_ = std::make_unique<CBaseObject>();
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
  const float range = object_->soundStub->GetState().soundRange;
  object_->SetSoundRange(-5.0f, 0.0f);
  EXPECT_EQ(object_->soundStub->GetState().soundRange, range);
  object_->SetSoundRange(250.0f, 0.0f);
  EXPECT_EQ(object_->soundStub->GetState().soundRange, 250.0f);
}

TEST_F(ObjectSound, AnObjectsWavesSoundThroughTheDevice) {
  PutSound("hum.wav", test::WavBytes(test::Tone(1, kRate, 1.0, 300), 1, kRate));
  StartGameEngine();
  if (HasFatalFailure()) return;
  // The listener stands where the object's stub is.
  object_->SetSoundRange(1000.0f, 0.0f);
  float listener[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  object_->soundStub->GetPosition(listener);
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

// The energy of each channel of rendered stereo between two times (seconds).
struct CChannels {
  double left = 0, right = 0;
};
CChannels Energy(const std::vector<int16_t>& stereo, double from, double to) {
  CChannels e;
  const auto first = static_cast<size_t>(from * kRate), last = static_cast<size_t>(to * kRate);
  for (size_t i = first; i < last && i * 2 + 1 < stereo.size(); ++i) {
    e.left += static_cast<double>(stereo[i * 2]) * stereo[i * 2];
    e.right += static_cast<double>(stereo[i * 2 + 1]) * stereo[i * 2 + 1];
  }
  return e;
}

// An object walking in front of the listener from its left to its right, moved frame by frame as the
// game moves it: its stub goes with it, and its looping hum pans from the left channel to the right.
TEST_F(ObjectSound, AMovingObjectsSoundPansWithItFromLeftToRight) {
  InstallSceneObjectHooks();  // the stub finds its owner's place through the scene
  PutSound("hum.wav", test::WavBytes(test::Tone(1, kRate, 1.0, 300), 1, kRate));
  StartGameEngine();
  if (HasFatalFailure()) return;
  const float origin[4] = {0, 0, 0, 1};
  gSoundEngine.SetListenerTransform(kIdentity, origin);
  object_->SetPosition(-20.0f, 0.0f, -2.0f);
  object_->SetSoundRange(1000.0f, 0.0f);
  ASSERT_GE(object_->PlayWave("hum", true, 1.0f, 0.0f), 0);
  SettleGame();
  std::vector<int16_t> heard;
  constexpr int kFrames = 20;  // 0.1 s each
  for (int frame = 0; frame < kFrames; ++frame) {
    const float x = -20.0f + 40.0f * static_cast<float>(frame) / (kFrames - 1);
    object_->SetPosition(x, 0.0f, -2.0f);
    const std::vector<int16_t> part = RenderGame(0.1);
    heard.insert(heard.end(), part.begin(), part.end());
  }
  EXPECT_NEAR(object_->soundStub->GetState().position[0], 20.0f, 1e-4);
  const CChannels early = Energy(heard, 0.0, 0.4), late = Energy(heard, 1.6, 2.0);
  ASSERT_GT(early.left + early.right, 0.0);
  ASSERT_GT(late.left + late.right, 0.0);
  EXPECT_GT(early.left, 2.0 * early.right);
  EXPECT_GT(late.right, 2.0 * late.left);
  object_->StopWaves(-1);
  SettleGame();
  RemoveSceneObjectHooks();
}

// A speaker's template that may or may not place its objects' speech in space.
class CSpeakerTemplate final : public CBaseTemplate {
 public:
  explicit CSpeakerTemplate(bool placed) : placed_(placed) {}
  bool AllowsPositionalSpeech() const override { return placed_; }

 private:
  bool placed_;
};

// Speech asked for as positional on an object to the listener's right: placed there (by the library
// with 3D hardware, by the engine's pan without) only when the object's template allows it.
TEST_F(ObjectSound, PositionalSpeechIsPlacedOnlyWhenItsTemplateAllowsIt) {
  PutSound("line.ogg", test::OggBytes(test::Tone(1, kRate, 1.5, 300), 1, kRate));
  StartGameEngine();
  if (HasFatalFailure()) return;
  const float origin[4] = {0, 0, 0, 1};
  gSoundEngine.SetListenerTransform(kIdentity, origin);
  const struct {
    bool allowed;
    bool hardware3D;
  } cases[] = {{true, true}, {true, false}, {false, true}};
  for (const auto& c : cases) {
    CSpeakerTemplate speaker(c.allowed);
    object_->baseTemplate = &speaker;
    if (c.hardware3D) {
      gSoundEngine.Switch3DHardwareOn();
    } else {
      gSoundEngine.Switch3DHardwareOff();
    }
    object_->SetSoundRange(1000.0f, 0.0f);
    object_->soundStub->SetPosition(20.0f, 0.0f, -2.0f);
    object_->PlaySpeech("line", true);
    SettleGame();
    const std::vector<int16_t> heard = RenderGame(0.6);
    const CChannels e = Energy(heard, 0.1, 0.6);
    ASSERT_GT(e.left + e.right, 0.0) << c.allowed << c.hardware3D;
    if (c.allowed) {
      EXPECT_GT(e.right, 2.0 * e.left) << c.hardware3D;
    } else {
      EXPECT_NEAR(e.right / (e.left + e.right), 0.5, 0.1);
    }
    object_->StopSpeech();
    SettleGame();
    RenderGame(0.2);
    object_->baseTemplate = nullptr;
  }
}

}  // namespace
