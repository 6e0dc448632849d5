// The sound thread with its device on OpenAL Soft's loopback device: waves registered, loaded and
// played, what the device renders, the level switch's marking, the switches and the thread's life.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/settings/GameFeel.h"
#include "core/settings/UserInterfaceFeel.h"
#include "sound/SoundSource.h"
#include "sound/SoundVolume.h"
#include "tests/sound/SoundFixture.h"

namespace {

using test::Listen;
using test::Tone;

constexpr int kRate = 44100;

class SoundEngine : public test::SoundFixture {
 protected:
  bool Has(const std::string& text) {
    for (const std::string& line : Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void PutBeep() { PutSound("beep.wav", test::WavBytes(Tone(1, 22050, 1.0, 440), 1, 22050)); }
};

TEST_F(SoundEngine, A2DBeepPlaysOneSecondOf440HzAndFallsSilent) {
  PutBeep();
  StartEngine();
  EXPECT_FLOAT_EQ(engine_->_PreloadFreeWave("beep.wav", false), 1.0f);
  ASSERT_GE(engine_->PlayWave(nullptr, "beep.wav", false, true, 1.0f, 0.0f), 0);
  Settle();
  const std::vector<int16_t> out = Render(1.3);
  const test::CHeard tone = Listen(out, kRate, 0.02, 0.98);
  EXPECT_NEAR(tone.hertz, 440, 3);
  EXPECT_GT(tone.rms, 3000);
  EXPECT_LT(Listen(out, kRate, 1.05, 1.3).rms, 20);
  EXPECT_EQ(engine_->GetLoadedSoundData(), 44100);
}

TEST_F(SoundEngine, VolumesBecomeMillibelsAndTheirGains) {
  struct Case {
    float volume;
    int millibels;
  } cases[] = {{1.0f, 0}, {0.5f, -1003}, {0.0009f, -10000}, {2.0f, 0}, {-1.0f, -10000}};
  for (const Case& c : cases) EXPECT_EQ(VolumeToMillibels(c.volume), c.millibels) << c.volume;

  PutBeep();
  StartEngine();
  engine_->PlayWave(nullptr, "beep.wav", false, true, 1.0f, 0.0f);
  Settle();
  const double full = Listen(Render(0.5), kRate, 0.05, 0.45).rms;
  StopEngine();
  StartEngine();
  engine_->PlayWave(nullptr, "beep.wav", false, true, 0.5f, 0.0f);
  Settle();
  const double half = Listen(Render(0.5), kRate, 0.05, 0.45).rms;
  EXPECT_NEAR(half / full, std::pow(10.0, -1003 / 2000.0), 0.01);
}

TEST_F(SoundEngine, AMissingWaveAnswersTheUnloadedLengthAndIsLogged) {
  StartEngine();
  int index = -1;
  EXPECT_FLOAT_EQ(engine_->_PreloadFreeWave("x.wav", false, &index), 2.0f);
  EXPECT_TRUE(Has("Wave file 'x.wav' not exists"));
  EXPECT_EQ(Record(index).state, CWaveRecord::LOADING);
  engine_->PlayWave(nullptr, "x.wav", false, true, 1.0f, 0.0f);
  Settle();
  EXPECT_EQ(engine_->GetDevice().GetSourceCount(), 0);
}

TEST_F(SoundEngine, ASevenSecondOggAnswersItsLengthAndPlaysToItsEnd) {
  PutSound("long.ogg", test::OggBytes(Tone(1, 22050, 7.0, 440), 1, 22050));
  StartEngine();
  EXPECT_FLOAT_EQ(engine_->_PreloadFreeWave("long.ogg", false), 7.0f);
  engine_->PlayWave(nullptr, "long.ogg", false, true, 1.0f, 0.0f);
  Settle();
  ASSERT_EQ(engine_->GetDevice().GetOggSourceCount(), 1);
  const std::vector<int16_t> out = Render(7.4);
  for (double at : {0.5, 3.0, 5.5, 6.5}) {
    const test::CHeard heard = Listen(out, kRate, at, at + 0.4);
    EXPECT_NEAR(heard.hertz, 440, 4) << at;
    EXPECT_GT(heard.rms, 3000) << at;
  }
  EXPECT_LT(Listen(out, kRate, 7.1, 7.4).rms, 20);
  // Released by its own length, 7.5 s after its start, not after five seconds.
  EXPECT_EQ(engine_->GetDevice().GetSource(1)->endTime - engine_->GetDevice().GetSource(1)->startTime, 7.5);
}

TEST_F(SoundEngine, AnOggFileOfTheSameBaseNameIsPlayedInPlaceOfTheWav) {
  PutSound("tone.wav", test::WavBytes(Tone(1, 22050, 1.0, 440), 1, 22050));
  PutSound("tone.ogg", test::OggBytes(Tone(1, 22050, 0.8, 880), 1, 22050));
  StartEngine();
  EXPECT_NEAR(engine_->_PreloadFreeWave("tone.wav", false), 0.8f, 1e-6);
  engine_->PlayWave(nullptr, "tone.wav", true, true, 1.0f, 0.0f);
  Settle();
  const std::vector<int16_t> out = Render(2.0);
  // Looping: the tone goes on past the stream's end.
  EXPECT_NEAR(Listen(out, kRate, 0.1, 0.7).hertz, 880, 5);
  EXPECT_NEAR(Listen(out, kRate, 1.0, 1.9).hertz, 880, 5);
  EXPECT_GT(Listen(out, kRate, 1.0, 1.9).rms, 3000);
}

TEST_F(SoundEngine, AWavLoadsAtMostFifteenSeconds) {
  PutSound("long.wav", test::WavBytes(Tone(2, 44100, 30.0, 100), 2, 44100));
  StartEngine();
  EXPECT_FLOAT_EQ(engine_->_PreloadFreeWave("long.wav", false), 15.0f);
  EXPECT_EQ(engine_->GetLoadedSoundData(), 2646000);
}

TEST_F(SoundEngine, DamagedOrUnplayableWavFilesLeaveASilentWave) {
  const std::string good = test::WavBytes(Tone(1, 22050, 0.5, 440), 1, 22050);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"short.wav", good.substr(0, 40)},
      {"cut.wav", good.substr(0, good.size() / 2)},
      {"riff.wav", "RIFX" + good.substr(4)},
      {"eight.wav", test::WavBytes(Tone(1, 22050, 0.5, 440), 1, 22050, 8)},
      {"rate.wav", test::WavBytes(Tone(1, 11025, 0.5, 440), 1, 11025)},
      {"huge.wav",
       [&] {
         std::string b = good;
         b.replace(40, 4, std::string("\xff\xff\xff\x7f", 4));
         return b;
       }()},
      {"badogg.wav", "OggS" + std::string(5000, 'x')},
  };
  StartEngine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutSound(c.name, c.bytes);
    int index = -1;
    EXPECT_FLOAT_EQ(engine_->_PreloadFreeWave(c.name, false, &index), 2.0f);
    EXPECT_EQ(Record(index).state, CWaveRecord::LOADING);
    EXPECT_TRUE(Has(std::string("Load wave failed '") + c.name + "' LoadReturned -1"));
  }
  EXPECT_EQ(engine_->GetLoadedSoundData(), 0);
  EXPECT_EQ(engine_->GetDevice().GetSourceCount(), 0);
}

TEST_F(SoundEngine, NamesFindTheirRecordsByFlagFirstLetterAndTheRestInAnyCase) {
  PutBeep();
  StartEngine();
  const int flat = engine_->RegisterWave("beep.wav", false);
  EXPECT_EQ(engine_->RegisterWave("bEEP.WAV", false), flat);
  EXPECT_NE(engine_->RegisterWave("beep.wav", true), flat);
  EXPECT_NE(engine_->RegisterWave("Beep.wav", false), flat);
  EXPECT_EQ(engine_->RegisterWave(nullptr, false), -1);
  EXPECT_EQ(engine_->GetWaveCount(), 3);

  const std::string longName(300, 'a');
  const int cut = engine_->RegisterWave(longName.c_str(), false);
  // The console cuts the long line: its start names the whole name.
  EXPECT_TRUE(Has("Sound wave file name [" + longName.substr(0, 200)));
  EXPECT_EQ(std::string(Record(cut).name), longName.substr(0, 259));
  EXPECT_EQ(engine_->RegisterWave((longName.substr(0, 259) + "b").c_str(), false), cut);
  CWaveRecord none;
  EXPECT_FALSE(engine_->GetWaveRecord(engine_->GetWaveCount(), none));
}

TEST_F(SoundEngine, MarkedWavesAreDeletedUnlessClaimedAgain) {
  PutBeep();
  PutSound("other.wav", test::WavBytes(Tone(1, 44100, 0.5, 300), 1, 44100));
  StartEngine();
  const int beep = engine_->RegisterWave("beep.wav", false);
  const int other = engine_->RegisterWave("other.wav", false);
  EXPECT_EQ(engine_->GetLoadedSoundData(), 44100 + 44100);
  engine_->MarkAllWavesForRelease();
  EXPECT_TRUE(Has("2 sounds marked"));
  EXPECT_EQ(engine_->RegisterWave("beep.wav", false), beep);
  engine_->KeepWave(-1);
  engine_->KeepWave(99);
  engine_->DeleteMarkedWaves();
  Settle();
  EXPECT_TRUE(Has("1 sounds deleted, 1 left, 2 array size"));
  EXPECT_EQ(Record(beep).state, CWaveRecord::LOADED);
  EXPECT_EQ(Record(other).state, CWaveRecord::REGISTERED);
  EXPECT_EQ(engine_->GetLoadedSoundData(), 44100);
  // A deleted wave loads again on its next registration, under its old index.
  EXPECT_EQ(engine_->RegisterWave("other.wav", false), other);
  EXPECT_EQ(Record(other).state, CWaveRecord::LOADED);
}

TEST_F(SoundEngine, SceneSourcesAreReleasedAndMastersStay) {
  PutBeep();
  StartEngine();
  for (int i = 0; i < 3; ++i) engine_->PlayWave(nullptr, "beep.wav", true, true, 1.0f, 0.0f);
  Settle();
  CSoundDevice& device = engine_->GetDevice();
  ASSERT_EQ(device.GetSourceCount(), 4);
  EXPECT_EQ(device.GetPreloadMark(), 1);
  for (int i = 1; i < 4; ++i) EXPECT_STREQ(device.GetSource(i)->name, "(d)<beep.wav>");
  engine_->SuspendUpdates();
  EXPECT_FALSE(engine_->AreUpdatesOn());
  engine_->ReleaseSceneSources();
  EXPECT_EQ(device.GetSourceCount(), 1);
  EXPECT_LT(Listen(Render(0.3), kRate, 0.0, 0.3).rms, 1);
  engine_->ResumeUpdates();
  Settle();
  EXPECT_TRUE(engine_->AreUpdatesOn());
}

TEST_F(SoundEngine, The3DSwitchRebuildsOnTheSoundThreadAndTheLoopPlaysOn) {
  PutBeep();
  StartEngine();
  EXPECT_TRUE(Has("Available 3D HW voices : "));
  EXPECT_TRUE(Has("Available 2D HW voices : 16"));
  ASSERT_TRUE(engine_->IsHardware3DAllowed());
  engine_->PlayWave(nullptr, "beep.wav", true, true, 1.0f, 0.0f);
  Settle();
  engine_->Switch3DHardwareOn();
  EXPECT_TRUE(engine_->IsHardware3DOn());
  EXPECT_EQ(gGameFeel->Enabled_3D_sound, 1);
  Settle();
  EXPECT_NEAR(Listen(Render(1.5), kRate, 0.1, 1.4).hertz, 440, 3);
  engine_->Switch3DHardwareOff();
  Settle();
  const test::CHeard heard = Listen(Render(1.0), kRate, 0.1, 0.9);
  EXPECT_NEAR(heard.hertz, 440, 3);
  EXPECT_GT(heard.rms, 3000);
  EXPECT_TRUE(Has("SoundEngine: 3D sound on"));
  EXPECT_TRUE(Has("SoundEngine: 3D sound off"));
}

TEST_F(SoundEngine, PlayingNeedsAnInitialisedEngine) {
  PutBeep();
  StartEngine(false);
  EXPECT_EQ(engine_->PlayWave(nullptr, "beep.wav", false, true, 1.0f, 0.0f), -1);
  EXPECT_EQ(engine_->_PreloadFreeWave("beep.wav", false), 0.0f);
  engine_->Initialize(nullptr);
  EXPECT_TRUE(Has("Initializing sound"));
  EXPECT_TRUE(Has("Done with initializing sound"));
  EXPECT_EQ(engine_->PlayWave(nullptr, "beep.wav", false, true, 1.0f, 0.0f), 0);
  engine_->Shutdown();
  EXPECT_EQ(engine_->GetDevice().GetSourceCount(), 1);  // the playing source went, the master stays
  EXPECT_EQ(engine_->PlayWave(nullptr, "beep.wav", false, true, 1.0f, 0.0f), -1);
}

TEST_F(SoundEngine, StoppingLogsTheThreadsReleaseAndTheLoadedBytes) {
  PutBeep();
  StartEngine();
  engine_->RegisterWave("beep.wav", false);
  StopEngine();
  EXPECT_FALSE(engine_->IsRunning());
  EXPECT_TRUE(Has("release sound thread"));
  EXPECT_TRUE(Has("Loaded Sound Data In Bytes: 44100"));
  EXPECT_EQ(engine_->GetLoadedSoundData(), 0);
}

TEST_F(SoundEngine, WithSoundDisabledTheThreadRunsWithoutADevice) {
  gGameFeel->Enable_sound_engine = 0;
  PutBeep();
  StartEngine();
  EXPECT_TRUE(engine_->IsRunning());
  EXPECT_FALSE(engine_->IsInitialized());
  EXPECT_FALSE(engine_->GetDevice().HasDevice());
  EXPECT_FALSE(Has("Available 3D HW voices"));
  EXPECT_EQ(engine_->PlayWave(nullptr, "beep.wav", false, true, 1.0f, 0.0f), -1);
  int index = engine_->RegisterWave("beep.wav", false);
  EXPECT_TRUE(Has("Load wave failed 'beep.wav' no-original-source"));
  EXPECT_EQ(Record(index).state, CWaveRecord::LOADING);
}

// Start-up and release through the game's own steps on gSoundEngine, with a device that cannot open.
TEST_F(SoundEngine, WithoutADeviceStartUpRegistrationAndReleaseDoNotWait) {
  platform::SetAudioDeviceRequest({platform::CAudioDeviceRequest::NAMED, "no such output device"});
  PutBeep();
  const auto start = std::chrono::steady_clock::now();
  // A wait of a minute for the device: the thread's end, not the wait's limit, ends it.
  StartSoundEngine(nullptr, 60000);
  EXPECT_FALSE(gSoundEngine.IsRunning());
  EXPECT_FALSE(gSoundEngine.IsInitialized());
  const int index = gSoundEngine.RegisterWave("beep.wav", false);
  CWaveRecord record;
  ASSERT_TRUE(gSoundEngine.GetWaveRecord(index, record));
  EXPECT_EQ(record.state, CWaveRecord::LOADING);
  ReleaseSoundEngine();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Well below the minute that a wait for the missing device would take.
  EXPECT_LT(seconds, 30.0);
  EXPECT_TRUE(Has("Couldn't create DirectSound. Error"));
  EXPECT_TRUE(Has("Sound engine not running: wave 'beep.wav' stays unloaded"));
  EXPECT_TRUE(Has("releasing sound engine"));
  EXPECT_TRUE(Has("...done in "));
  EXPECT_FALSE(Has("Sound engine not initialized after 10sec"));
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A driver whose device open does not answer until it is let go (at the latest after two minutes),
// then opens the requested device.
struct CStuckDriver {
  std::mutex lock;
  std::condition_variable released;
  bool letGo = false;
  std::atomic<bool> entered{false};

  void LetGo() {
    {
      std::lock_guard guard(lock);
      letGo = true;
    }
    released.notify_all();
  }
};

// Keeps the driver for the openers that hold it, and is set (release order) once the last of them is
// gone, after the late device was closed: a wait for it then sees everything the open thread did.
struct CReleaseMark {
  explicit CReleaseMark(std::shared_ptr<CStuckDriver> driver) : holder(std::make_shared<CHolder>()) {
    holder->flag = flag;
    holder->driver = std::move(driver);
  }
  struct CHolder {
    std::shared_ptr<std::atomic<bool>> flag;
    std::shared_ptr<CStuckDriver> driver;
    ~CHolder() {
      driver.reset();
      if (flag) flag->store(true, std::memory_order_release);
    }
  };
  std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<CHolder> holder;
  // Drops the test's own hold and waits up to a minute for the openers' copies to go.
  bool WaitReleased() {
    holder.reset();
    for (int i = 0; i < 6000 && !flag->load(std::memory_order_acquire); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag->load(std::memory_order_acquire);
  }
};

// Start-up waits for the device for a while and then goes on without sound; the release does not wait
// for the open either. When the driver answers at last, the late device is closed where it was opened
// and the stand-in is let go (nothing of the engine is touched). The next start opens a device again.
TEST_F(SoundEngine, ADeviceOpenThatDoesNotAnswerIsLeftBehindAndTheGameGoesOnWithoutSound) {
  auto driver = std::make_shared<CStuckDriver>();
  CReleaseMark mark(driver);
  SetSoundDeviceOpener([driver = driver.get(), hold = mark.holder](int frequency, int stereo,
                                                                   std::string& error, uint32_t& code) {
    driver->entered = true;
    {
      std::unique_lock lock(driver->lock);
      driver->released.wait_for(lock, std::chrono::minutes(2), [&] { return driver->letGo; });
    }
    return platform::CAudioDevice::Open(frequency, stereo, error, code);
  });
  PutBeep();
  // Long enough for the sound thread to reach the open on a loaded machine; the stuck open holds out
  // for far longer than the wait and the release together.
  StartSoundEngine(nullptr, 3000);
  EXPECT_TRUE(driver->entered);
  EXPECT_TRUE(Has("Sound engine not initialized after 10sec"));
  EXPECT_FALSE(gSoundEngine.IsRunning());
  EXPECT_FALSE(gSoundEngine.IsInitialized());
  EXPECT_EQ(gSoundEngine.PlayWave(nullptr, "beep.wav", false, true, 1.0f, 0.0f), -1);
  gSoundEngine._Music_Play("intro", false, 63, true, true);
  EXPECT_TRUE(gSoundEngine.IsMusicPlaying());  // so that a caller waiting for the music goes on
  const auto releaseStart = std::chrono::steady_clock::now();
  ReleaseSoundEngine();
  EXPECT_LT(SecondsSince(releaseStart), 30.0);

  SetSoundDeviceOpener(nullptr);
  driver->LetGo();
  EXPECT_TRUE(mark.WaitReleased());
  EXPECT_EQ(driver.use_count(), 1);

  StartSoundEngine(nullptr);
  EXPECT_TRUE(gSoundEngine.IsStarted());
  EXPECT_TRUE(gSoundEngine.IsInitialized());
  ReleaseSoundEngine();
}

// A quit request (SIGTERM) while start-up waits for a device open that does not answer: the wait ends
// within a few of its looks instead of after its ten seconds, without the warning of a missing device,
// and the game goes on without sound.
TEST_F(SoundEngine, AStopRequestEndsTheStartUpWaitForTheDevicePromptly) {
  auto driver = std::make_shared<CStuckDriver>();
  CReleaseMark mark(driver);
  SetSoundDeviceOpener([driver = driver.get(), hold = mark.holder](int frequency, int stereo,
                                                                   std::string& error, uint32_t& code) {
    driver->entered = true;
    {
      std::unique_lock lock(driver->lock);
      driver->released.wait_for(lock, std::chrono::minutes(2), [&] { return driver->letGo; });
    }
    return platform::CAudioDevice::Open(frequency, stereo, error, code);
  });
  std::atomic<bool> stop{false};
  SetSoundStopFlag(&stop);
  const auto start = std::chrono::steady_clock::now();
  std::thread signal([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  // A wait of a minute: only the stop request can end it within the bound below.
  StartSoundEngine(nullptr, 60000);
  const double waited = SecondsSince(start);
  signal.join();
  EXPECT_GE(waited, 0.3);
  EXPECT_LT(waited, 30.0);
  EXPECT_FALSE(gSoundEngine.IsRunning());
  ReleaseSoundEngine();
  SetSoundStopFlag(nullptr);
  SetSoundDeviceOpener(nullptr);
  driver->LetGo();
  EXPECT_TRUE(mark.WaitReleased());
  EXPECT_EQ(driver.use_count(), 1);
  // The log is read once the abandoned open has come back, so that no thread still writes to it.
  EXPECT_FALSE(Has("Sound engine not initialized after 10sec"));
}

// The intro music's play request waits behind a held sound thread that a second thread lets go after
// 0.8 s: start-up waits for the music's flag, sleeping between its looks rather than spinning on the
// processor.
TEST_F(SoundEngine, TheIntroMusicWaitSleepsBetweenItsLooks) {
  gGameFeel->Show_commercial_screens = 1;
  gUserInterfaceFeel->Commercial_screen_music.Set("intro");
  StartSoundEngine(nullptr);
  ASSERT_TRUE(gSoundEngine.IsStarted());
  {
    CHold hold(gSoundEngine);
    const auto start = std::chrono::steady_clock::now();
    std::thread releaser([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      CHold::Release();
    });
    timespec cpuStart{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    EXPECT_TRUE(StartIntroMusic());
    timespec cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    const double wall = SecondsSince(start);
    releaser.join();
    const double cpu = static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) +
                       static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9;
    EXPECT_TRUE(gSoundEngine.IsMusicPlaying());
    EXPECT_GE(wall, 0.8);  // the music cannot start before the thread is let go
    EXPECT_LT(cpu, 0.2 * wall) << cpu << " s of processor time in " << wall << " s";
  }
  ReleaseSoundEngine();
}

// The intro music's wait behind a held sound thread ends at once when a stop is requested, instead of
// after its ten seconds.
TEST_F(SoundEngine, TheIntroMusicWaitEndsOnAStopRequest) {
  gGameFeel->Show_commercial_screens = 1;
  gUserInterfaceFeel->Commercial_screen_music.Set("intro");
  StartSoundEngine(nullptr);
  ASSERT_TRUE(gSoundEngine.IsStarted());
  {
    CHold hold(gSoundEngine);
    std::atomic<bool> stop{true};
    SetSoundStopFlag(&stop);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(StartIntroMusic());
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_FALSE(gSoundEngine.IsMusicPlaying());
    EXPECT_FALSE(Has("did not start"));
    SetSoundStopFlag(nullptr);
  }
  ReleaseSoundEngine();
}

}  // namespace
