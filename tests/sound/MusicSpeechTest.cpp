// Music in its slots and speech on stubs, rendered through the loopback device: a pushed piece resumes
// where it paused, pieces loop into their loop files, speech ends when its queued audio has played out
// and moves its speaker's mouth.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "core/settings/GameDebugFeel.h"
#include "game/Debug.h"
#include "sound/SoundStub.h"
#include "sound/StreamedSound.h"
#include "tests/sound/SoundFixture.h"

namespace {

using test::Listen;
using test::Tone;

constexpr int kRate = 44100;

class MusicSpeech : public test::SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    gGameDebugFeel->Report_music_operations = 1;
  }
  bool Has(const std::string& text) {
    for (const std::string& line : Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Whether an error line (the error colour) holds the text.
  bool HasError(const std::string& text) {
    const std::vector<std::string> lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos && console_->GetLineType(static_cast<int>(i)) == 1)
        return true;
    }
    return false;
  }
  void PutTone(const std::string& name, double seconds, double hertz) {
    PutSound(name, test::OggBytes(Tone(1, kRate, seconds, hertz), 1, kRate));
  }
  uint8_t Flag(const uint8_t& flag) { return std::atomic_ref<const uint8_t>(flag).load(); }
};

// The phase (radians) of a tone of that frequency over the left channel's frames [first, first + n),
// measured from the first frame.
double Phase(const std::vector<int16_t>& stereo, size_t first, size_t n, double hertz) {
  double i = 0, q = 0;
  for (size_t k = 0; k < n; ++k) {
    const double w = 2.0 * std::numbers::pi * hertz * static_cast<double>(k) / kRate;
    i += stereo[(first + k) * 2] * std::cos(w);
    q += stereo[(first + k) * 2] * std::sin(w);
  }
  return std::atan2(i, q);
}

double PhaseDistance(double a, double b) {
  double d = std::fmod(std::abs(a - b), 2.0 * std::numbers::pi);
  return std::min(d, 2.0 * std::numbers::pi - d);
}

TEST_F(MusicSpeech, PushPlayPopResumesTheFirstPieceWhereItPausedAndDeletesTheSecond) {
  PutTone("a.ogg", 5.0, 441);
  PutTone("b.ogg", 5.0, 882);
  StartEngine();
  engine_->_Music_Play("a", false, 63, true, false);
  Settle();
  EXPECT_TRUE(engine_->IsMusicPlaying());
  const std::vector<int16_t> first = Render(0.55);  // 242.55 cycles: a restart would be out of phase
  // Asked for again while it plays: it goes on where it is, and the request is logged as an error.
  engine_->_Music_Play("a", false, 63, true, false);
  Settle();
  EXPECT_TRUE(HasError("GSoundEngine: music a.ogg is already playing"));
  EXPECT_TRUE(engine_->IsMusicPlaying());
  EXPECT_EQ(engine_->GetMusicStreamCount(), 1);
  engine_->_Music_Push();
  engine_->_Music_Play("b", false, 63, true, false);
  Settle();
  EXPECT_EQ(engine_->GetMusicStreamCount(), 2);
  const std::vector<int16_t> second = Render(0.5);
  engine_->_Music_Pop();
  Settle();
  EXPECT_EQ(engine_->GetMusicStreamCount(), 1);
  EXPECT_EQ(engine_->GetMusicSlot(0), nullptr);
  const std::vector<int16_t> third = Render(0.5);

  EXPECT_NEAR(Listen(first, kRate, 0.1, 0.5).hertz, 441, 4);
  EXPECT_NEAR(Listen(second, kRate, 0.1, 0.45).hertz, 882, 6);
  EXPECT_NEAR(Listen(third, kRate, 0.1, 0.45).hertz, 441, 4);
  // The phase at the end of the first stretch, carried on by one frame, is the phase the third
  // stretch begins with.
  const size_t n = 4410;
  const size_t end = first.size() / 2;
  const double before = Phase(first, end - n, n, 441) + 2.0 * std::numbers::pi * 441 * n / kRate;
  const double after = Phase(third, 0, n, 441);
  EXPECT_LT(PhaseDistance(before, after), 0.3);
  EXPECT_TRUE(Has("CSoundEngine: music play a.ogg"));
  EXPECT_TRUE(Has("CSoundEngine: music stopped"));
}

TEST_F(MusicSpeech, PauseResumeStopAndAMissingPieceLeaveTheFlagsAsPromised) {
  PutTone("a.ogg", 2.0, 441);
  StartEngine();
  engine_->_Music_Play("missing", false, 63, true, true);
  Settle();
  EXPECT_TRUE(Has("Stream 'missing.ogg' refused"));
  EXPECT_EQ(engine_->GetCurrentMusic(), nullptr);
  EXPECT_TRUE(engine_->IsMusicPlaying());  // a waiting caller goes on
  engine_->_Music_Play("a", false, 63, true, true);
  engine_->_Music_Pause();
  Settle();
  EXPECT_FALSE(engine_->IsMusicPlaying());
  EXPECT_LT(Listen(Render(0.3), kRate, 0.05, 0.3).rms, 1);
  engine_->_Music_Resume();
  Settle();
  EXPECT_GT(Listen(Render(0.3), kRate, 0.05, 0.3).rms, 1000);
  EXPECT_TRUE(Has("CSoundEngine: music paused"));
  EXPECT_TRUE(Has("CSoundEngine: music resumed"));
  engine_->_Music_FadeVolume(20, 0.0f);
  Settle();
  EXPECT_TRUE(engine_->IsMusicFadeFinished());
  EXPECT_EQ(engine_->GetCurrentMusic()->volume, 20);
  engine_->_Music_Stop();
  Settle();
  EXPECT_FALSE(engine_->IsMusicPlaying());
  EXPECT_EQ(engine_->GetMusicStreamCount(), 0);
  engine_->ClearMusicFadeFinished();
  engine_->_Music_FadeVolume(30, 1.0f);  // no music: finished at once
  Settle();
  EXPECT_TRUE(engine_->IsMusicFadeFinished());
}

TEST_F(MusicSpeech, APieceContinuesWithItsLoopFileOrFallsSilentWithoutIt) {
  PutTone("intro.ogg", 0.4, 441);
  PutTone("loop.ogg", 0.5, 882);
  StartEngine();
  engine_->_Music_Play("intro", false, 63, true, false);
  engine_->_Music_Push();
  engine_->_Music_SetLoopFile(0, "loop");
  Settle();
  std::vector<int16_t> out = Render(2.0);
  EXPECT_NEAR(Listen(out, kRate, 0.05, 0.35).hertz, 441, 6);
  // The first half second was queued before the loop file was set: the piece ran into itself once.
  EXPECT_NEAR(Listen(out, kRate, 0.45, 0.75).hertz, 441, 6);
  EXPECT_NEAR(Listen(out, kRate, 0.85, 1.95).hertz, 882, 6);
  EXPECT_GT(Listen(out, kRate, 0.85, 1.95).rms, 1000);
  engine_->_Music_Clear();
  engine_->_Music_Play("intro", false, 63, false, false);
  Settle();
  out = Render(1.0);
  EXPECT_LT(Listen(out, kRate, 0.6, 1.0).rms, 1);
  EXPECT_TRUE(engine_->GetCurrentMusic()->ended);
}

// A current piece held in no slot is deleted when the engine goes to a slot, not left paused.
TEST_F(MusicSpeech, GoToDeletesACurrentPieceHeldInNoSlot) {
  PutTone("a.ogg", 3.0, 441);
  PutTone("b.ogg", 3.0, 882);
  StartEngine();
  engine_->_Music_Play("a", false, 63, true, false);
  engine_->_Music_Push();
  engine_->_Music_Play("b", false, 63, true, false);
  Settle();
  ASSERT_EQ(engine_->GetMusicStreamCount(), 2);
  engine_->_Music_GoTo(0, true);
  Settle();
  EXPECT_EQ(engine_->GetMusicStreamCount(), 1);
  EXPECT_EQ(engine_->GetCurrentMusic(), engine_->GetMusicSlot(0));
  EXPECT_NEAR(Listen(Render(0.5), kRate, 0.1, 0.45).hertz, 441, 4);
}

TEST_F(MusicSpeech, GoToThePlayingSlotWithTheSameIdOnlySetsTheLoopFile) {
  PutTone("theme-id3.ogg", 3.0, 441);
  PutTone("other-id3.ogg", 3.0, 882);
  StartEngine();
  engine_->_Music_Play("theme-id3", false, 63, true, false);
  engine_->_Music_Push();
  engine_->_Music_SetFile(0, "other-id3");
  Settle();
  engine_->_Music_GoTo(0, false);
  Settle();
  CStreamedSound* music = engine_->GetCurrentMusic();
  EXPECT_STREQ(music->loopFileName, "other-id3.ogg");
  EXPECT_STREQ(music->currentName, "theme-id3.ogg");
}

TEST_F(MusicSpeech, MusicPlayWithoutAnInitialisedEngineSetsTheFlagAndLogs) {
  StartEngine(false);
  engine_->_Music_Play("a", false, 63, true, true);
  Settle();
  EXPECT_TRUE(engine_->IsMusicPlaying());
  EXPECT_TRUE(Has("CSoundEngine:can't play music a.ogg, sound not initialized"));
}

TEST_F(MusicSpeech, SpeechEndsWhenItsQueuedAudioHasPlayedOutAndMovesTheMouth) {
  std::vector<int16_t> line = Tone(1, kRate, 0.4, 300, 0.0);
  const std::vector<int16_t> voice = Tone(1, kRate, 0.6, 300, 0.5);
  line.insert(line.end(), voice.begin(), voice.end());
  PutSound("line.ogg", test::OggBytes(line, 1, kRate));
  UseManualClock();
  StartEngine();
  CSoundStub stub(nullptr);
  uint8_t playing = 0;
  engine_->PlaySpeech("line.ogg", &playing, &stub, false, 63);
  Settle();
  const double start = ClockSeconds();
  EXPECT_EQ(Flag(playing), 1);
  ASSERT_EQ(engine_->GetSpeechCount(), 1);
  Render(0.3);
  EXPECT_LT(stub.mouthValue.load(), 0.02f);
  Render(0.5);
  EXPECT_GT(stub.mouthValue.load(), 0.2f);
  const CSpeechSound* speech = engine_->GetSpeech(0);
  EXPECT_NEAR(speech->GetEnvelopeAmplitude(2), 0.0f, 0.01f);
  EXPECT_NEAR(speech->GetEnvelopeAmplitude(12), 0.25f, 0.03f);
  double fell = -1;
  for (int i = 0; i < 10 && fell < 0; ++i) {
    Render(0.1);
    if (Flag(playing) == 0) fell = ClockSeconds() - start;
  }
  // The speech lasts one second; the passes come every 0.1 s of audio.
  EXPECT_GE(fell, 0.95);
  EXPECT_LE(fell, 1.2);
  EXPECT_EQ(engine_->GetSpeechCount(), 0);
  EXPECT_EQ(stub.mouthValue.load(), 0.0f);
  StopEngine();  // before the stub and the flag go
}

TEST_F(MusicSpeech, ASecondSpeechOnAStubDetachesTheFirstAndStopWithoutAStubTakesTheNewest) {
  PutTone("one.ogg", 3.0, 300);
  PutTone("two.ogg", 3.0, 600);
  StartEngine();
  CSoundStub stub(nullptr), other(nullptr);
  uint8_t first = 0, second = 0, missing = 1;
  engine_->PlaySpeech("one.ogg", &first, &stub, false, 63);
  engine_->PlaySpeech("two.ogg", &second, &stub, false, 63);
  engine_->PlaySpeech("absent.ogg", &missing, &other, false, 63);
  Settle();
  EXPECT_EQ(Flag(missing), 0);
  ASSERT_EQ(engine_->GetSpeechCount(), 2);
  EXPECT_EQ(engine_->GetSpeech(0)->stub, &stub);
  EXPECT_EQ(engine_->GetSpeech(1)->stub, nullptr);  // plays on unbound
  EXPECT_EQ(Flag(first), 1);                        // no longer written by the speech
  engine_->SetSpeechVolume(10, 0.0f, nullptr);
  Settle();
  EXPECT_EQ(engine_->GetSpeech(0)->volume, 10);
  EXPECT_EQ(engine_->GetSpeech(1)->volume, 10);
  engine_->StopSpeech(nullptr);
  Settle();
  EXPECT_EQ(Flag(second), 0);
  ASSERT_EQ(engine_->GetSpeechCount(), 1);
  EXPECT_EQ(engine_->GetSpeech(0)->stub, nullptr);
  StopEngine();
}

TEST_F(MusicSpeech, TheDebugObjectSetsTheMusicVolumeOfTheGamesEngine) {
  PutTone("a.ogg", 2.0, 441);
  StartSoundEngine(nullptr);
  gSoundEngine._Music_Play("a", false, 63, true, true);
  gDebug.SetMusicVolume(20);
  gSoundEngine.Flush();
  for (int i = 0; i < 200 && !gSoundEngine.IsMusicPlaying(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(gSoundEngine.IsMusicPlaying());
  // The sound thread keeps working on the music: its volume is read through the engine's copy.
  EXPECT_EQ(gSoundEngine.GetMusicVolume(), 20);
  ReleaseSoundEngine();
}

}  // namespace
