// The cutscene's sound action on the game's sound engine (gSoundEngine), played through OpenAL Soft's
// loopback device: heard only inside its interval, faded out by a skip, measured and resolved from its
// file, and silent without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/settings/GameDebugFeel.h"
#include "core/time/GlobalTimer.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneMusicAction.h"
#include "cutscene/CutsceneSoundAction.h"
#include "platform/sound/AudioDevice.h"
#include "sound/SoundEngine.h"
#include "tests/sound/SoundFixture.h"

namespace {

constexpr int kRate = 44100;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class CutsceneSound : public test::SoundFixture {
 protected:
  void TearDown() override {
    cutscene_.reset();  // the actions' stubs go through the engine
    SoundFixture::TearDown();
  }
  void StartGameEngine() {
    SoundFixture::StartGameEngine();
    gSoundEngine.Switch3DHardwareOn();
    const float listener[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gSoundEngine.SetListenerTransform(kIdentity, listener);
  }
  // The loudness of the next seconds of the game engine's output.
  double Rms(double seconds) {
    SettleGame();
    return test::Listen(RenderGame(seconds), kRate, 0.0, seconds).rms;
  }
  // A 3D action on the listener's place playing the file from `start`.
  CCutsceneActionSound* Add(const char* file, float start, bool loop = false) {
    auto* sound = new CCutsceneActionSound();
    sound->SetSoundFile(file);
    sound->SetSoundMode(CCutsceneActionSound::MODE_3D);
    sound->WorkingRange = 1000.0f;
    sound->Loop = loop ? 1 : 0;
    sound->SetStartTime(start);
    sound->MeasureSample();
    cutscene_->AddAction(sound);
    return sound;
  }

  std::unique_ptr<CCutscene> cutscene_ = std::make_unique<CCutscene>();
};

TEST_F(CutsceneSound, ASoundIsHeardOnlyInsideItsInterval) {
  PutSound("beep.wav", test::WavBytes(test::Tone(1, kRate, 1.0, 440), 1, kRate));
  StartGameEngine();
  if (HasFatalFailure()) return;
  CCutsceneActionSound* beep = Add("beep.wav", 0.5f);
  EXPECT_NEAR(beep->GetLength(), 1.0f, 0.01f) << "a non-looping sound lasts as long as its sample";
  cutscene_->SetActive(true);
  ASSERT_TRUE(cutscene_->ResolveTargets());
  cutscene_->UpdateTimeline(0.0f, nullptr, false, false);
  EXPECT_LT(Rms(0.3), 1.0) << "before its start";
  cutscene_->UpdateTimeline(0.6f, nullptr, false, false);
  EXPECT_GE(beep->GetPlayId(), 0);
  EXPECT_GT(Rms(0.3), 500.0) << "inside its interval";
  cutscene_->UpdateTimeline(1.6f, nullptr, false, false);
  EXPECT_LT(beep->GetPlayId(), 0);
  Rms(0.1);
  EXPECT_LT(Rms(0.3), 1.0) << "after its end";
}

TEST_F(CutsceneSound, ASkipFadesASoundToSilenceWithinTheSkipDuration) {
  PutSound("hum.wav", test::WavBytes(test::Tone(1, kRate, 1.0, 300), 1, kRate));
  UseManualClock();
  StartGameEngine();
  if (HasFatalFailure()) return;
  CCutsceneActionSound* hum = Add("hum.wav", 0.1f, true);
  hum->SetLength(20.0f);
  cutscene_->SetActive(true);
  cutscene_->ResolveTargets();
  cutscene_->UpdateTimeline(0.0f, nullptr, false, false);
  cutscene_->UpdateTimeline(0.2f, nullptr, false, false);
  EXPECT_GT(Rms(0.3), 500.0);
  cutscene_->SkipStart = 0.2f;
  cutscene_->UpdateTimeline(0.5f, nullptr, false, false);  // the factor follows the last step: still 0
  cutscene_->UpdateTimeline(0.6f, nullptr, false, false);  // 0.3 of the 1 s skip: a fade over 0.7 s
  EXPECT_GT(cutscene_->GetSkipFactor(), 0.0f);
  Rms(0.8);
  EXPECT_LT(Rms(0.3), 50.0) << "silent once the skip has ended";
}

// A step that passes an envelope point sets the envelope's value at once, then ramps to the next point.
TEST_F(CutsceneSound, AnEnvelopePointPassedLateSetsItsValueAtOnce) {
  PutSound("hum.wav", test::WavBytes(test::Tone(1, kRate, 1.0, 300), 1, kRate));
  UseManualClock();
  StartGameEngine();
  if (HasFatalFailure()) return;
  CCutsceneActionSound* hum = Add("hum.wav", 0.0f, true);
  hum->SetSoundMode(CCutsceneActionSound::MODE_2D);
  hum->SetLength(4.0f);
  hum->GetVolumeEnvelope()->points = {{0, 1}, {0.5f, 0.2f}, {1.0f, 0.2f}, {4.0f, 0.2f}};
  cutscene_->SetActive(true);
  cutscene_->ResolveTargets();
  cutscene_->UpdateTimeline(0.0f, nullptr, false, false);
  const double full = Rms(0.3);
  EXPECT_GT(full, 500.0);
  cutscene_->UpdateTimeline(2.0f, nullptr, false, false);  // points 1 and 2 passed in one step
  const double late = Rms(0.3);
  // At the envelope's 0.2 at once (the engine's gain for a volume of 0.2 is about a quarter of full); a
  // ramp from the old volume instead would still be near full here.
  EXPECT_GT(late / full, 0.15) << full << " then " << late;
  EXPECT_LT(late / full, 0.35) << full << " then " << late;
}

TEST_F(CutsceneSound, TheSampleDecidesResolutionAndAFilelessSoundNeverPlays) {
  PutSound("beep.OGG", test::OggBytes(test::Tone(1, kRate, 0.5, 440), 1, kRate));
  StartGameEngine();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(CCutsceneActionSound::IsOggSoundFile("beep.OGG")) << "the dot is compared too";
  CCutsceneActionSound* ogg = Add("beep.OGG", 0.0f);
  EXPECT_NEAR(ogg->GetSampleLength(), 0.5f, 0.02f) << "measured as a wave";
  CCutsceneActionSound* missing = Add("missing.wav", 0.0f);
  CCutsceneActionSound* none = Add(nullptr, 0.0f);
  cutscene_->ResolveTargets();
  EXPECT_EQ(ogg->Resolved, 1);
  EXPECT_EQ(missing->Resolved, 0);
  EXPECT_EQ(none->Resolved, 0);
  EXPECT_STREQ(none->GetDescription(), "Sound [?] 3D");
  none->SetSoundMode(CCutsceneActionSound::MODE_2D);
  EXPECT_STREQ(none->GetDescription(), "Sound [?] 2D");
  none->Begin(false);
  EXPECT_LT(none->GetPlayId(), 0);
  EXPECT_FALSE(ogg->ConflictsWith(*none));
  EXPECT_FALSE(ogg->HasFreeLength());
}

// A music action from 1 s to 4 s in a cutscene the game plays, with the synchronisation lines on.
class CutsceneMusic : public CutsceneSound {
 protected:
  void SetUp() override {
    CutsceneSound::SetUp();
    gGameDebugFeel->Report_Cutscene_music_synch = 1;
    cutscene_->PlayedByGame = 1;
    music_ = new CCutsceneActionMusic();
    music_->SetMusicFile("demo_music.ogg");
    music_->SetStartTime(1.0f);
    music_->SetLength(3.0f);
    cutscene_->AddAction(music_);
    cutscene_->ResolveTargets();
    GameFrame().CurrentFrameTime = gGlobalTimer.GetGameTime();  // the frames run on the game clock
    cutscene_->Start(nullptr);
  }
  // Moves the frame clock to cutscene time t (by the play start as it stands) and steps the cutscene.
  float StepAt(double seconds) {
    GameFrame().CurrentFrameTime = CCutscene::PlayStartTime + CGameTime::FromSeconds(seconds);
    return cutscene_->Update(nullptr);
  }
  bool Logged(const std::string& part) {
    for (const std::string& line : Lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Lines() {
    NewTexts();
    return seen_;
  }
  std::vector<std::string> NewTexts() {
    console_->Flush();
    for (int i = seenCount_; i < console_->GetLineCount(); ++i) seen_.push_back(console_->GetLine(i));
    seenCount_ = console_->GetLineCount();
    return seen_;
  }

  CCutsceneActionMusic* music_ = nullptr;
  std::vector<std::string> seen_;
  int seenCount_ = 0;
};

// Without a running sound engine the start is reported at once: the action synchronises on its first
// update and the cutscene runs to its end.
TEST_F(CutsceneMusic, WithoutSoundTheMusicSynchronisesAtOnceAndTheCutsceneEnds) {
  EXPECT_EQ(music_->Resolved, 1);
  StepAt(0.5);
  EXPECT_EQ(music_->GetState(), CCutsceneActionMusic::IDLE);
  StepAt(1.2);
  EXPECT_EQ(music_->GetState(), CCutsceneActionMusic::PLAYING);
  EXPECT_TRUE(Logged("ActionMusic: Start playing demo_music"));
  EXPECT_TRUE(Logged("Sync with music, "));
  EXPECT_TRUE(Logged("fromFrameBegin "));
  EXPECT_TRUE(Logged("ModifyStartTime"));
  // Re-based on the music's time: at this frame the cutscene stands at the action's start plus what the
  // music played (nearly nothing here), and the step keeps that time.
  EXPECT_FLOAT_EQ(CCutscene::LastTime, 1.0f);
  EXPECT_NEAR((GameFrame().CurrentFrameTime - CCutscene::PlayStartTime).Seconds(), 1.0, 0.05);
  EXPECT_NEAR(StepAt(4.5), 4.5, 1e-3);
  EXPECT_EQ(music_->GetState(), CCutsceneActionMusic::IDLE) << "finished past its end";
  EXPECT_TRUE(Logged("ActionMusic:finish"));
}

// A held sound thread never reports the start: the cutscene is held at the action's start (plus 1 ms)
// in every frame, for 2 s at most; then the music plays on the cutscene's own clock.
TEST_F(CutsceneMusic, AMusicStartThatNeverComesHoldsTheCutsceneForTwoSecondsAtMost) {
  StartGameEngine();
  if (HasFatalFailure()) return;
  CHold hold(gSoundEngine);
  UseManualClock();
  StepAt(0.5);
  StepAt(1.2);
  EXPECT_EQ(music_->GetState(), CCutsceneActionMusic::WAITING);
  EXPECT_TRUE(Logged("Waiting for music"));
  EXPECT_NEAR(StepAt(1.0 + 0.001), 1.001, 1e-4) << "the frame after: held at the start";
  clock_->AdvanceSeconds(1.0);
  StepAt(1.001);
  EXPECT_EQ(music_->GetState(), CCutsceneActionMusic::WAITING);
  clock_->AdvanceSeconds(1.5);
  StepAt(1.1);
  EXPECT_EQ(music_->GetState(), CCutsceneActionMusic::PLAYING);
  EXPECT_TRUE(Logged("ActionMusic: music demo_music did not start"));
  EXPECT_NEAR(StepAt(1.5), 1.5, 1e-3) << "the cutscene's own clock goes on";
  CHold::Release();
}

// The music heard through the loopback device: it plays in step, and a skip fades it to silence.
TEST_F(CutsceneMusic, TheMusicIsHeardAndASkipFadesItToSilence) {
  PutSound("demo_music.ogg", test::OggBytes(test::Tone(2, kRate, 6.0, 220), 2, kRate));
  UseManualClock();
  StartGameEngine();
  if (HasFatalFailure()) return;
  StepAt(1.2);
  for (int i = 0; i < 200 && !gSoundEngine.IsMusicPlaying(); ++i) SettleGame();
  ASSERT_TRUE(gSoundEngine.IsMusicPlaying());
  StepAt(1.2);
  ASSERT_EQ(music_->GetState(), CCutsceneActionMusic::PLAYING);
  EXPECT_GT(Rms(0.3), 500.0);
  cutscene_->SkipStart = 1.2f;
  StepAt(1.3);
  ASSERT_EQ(music_->GetState(), CCutsceneActionMusic::FADING);
  Rms(1.0);  // the fade lasts at most the rest of the 1 s skip
  EXPECT_LT(Rms(0.3), 50.0);
}

TEST_F(CutsceneMusic, ASkipFadesTheMusicOutAndALongNameIsRefused) {
  StepAt(1.2);
  ASSERT_EQ(music_->GetState(), CCutsceneActionMusic::PLAYING);
  cutscene_->SkipStart = 1.2f;
  StepAt(1.5);
  EXPECT_EQ(music_->GetState(), CCutsceneActionMusic::FADING);
  music_->ResetTarget();
  EXPECT_EQ(music_->GetState(), CCutsceneActionMusic::IDLE);
  music_->SetMusicFile(std::string(52, 'm').c_str());
  music_->Begin(false);
  EXPECT_EQ(music_->GetState(), CCutsceneActionMusic::IDLE);
  EXPECT_TRUE(Logged("is longer than 51 characters"));
  EXPECT_STREQ(music_->GetDescription(), ("Music [" + std::string(52, 'm') + "]").c_str());
}

}  // namespace
