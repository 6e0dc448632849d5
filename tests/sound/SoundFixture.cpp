/*
 * Makes test sounds in memory, plays them through an engine on the loopback device and measures
 * what comes out. Samples from Tone become file bytes in WavBytes or OggBytes, PutSound stores
 * them in the mounted folder, and the stereo that Render returns goes to Listen. The fixture's own
 * engine and gSoundEngine go through the same start, settle and render helpers. CHold parks the
 * sound thread through one state shared by the whole process, so two holds must not overlap.
 */
#include "tests/sound/SoundFixture.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <thread>

#include "sound/OggEncoder.h"

namespace test {

// The length is rounded to whole frames, so 0.95 s at 44100 Hz gives 41895, and every channel gets
// the same value. An amplitude beyond 1 would not fit the 16-bit sample.
std::vector<int16_t> Tone(int channels, int rate, double seconds, double hertz, double amplitude) {
  const auto frames = static_cast<size_t>(std::llround(seconds * rate));
  std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c)
      samples[i * channels + c] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
  return samples;
}

namespace {

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& out, uint32_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string WavBytes(const std::vector<int16_t>& samples, int channels, int rate, int bits) {
  std::string data;
  if (bits == 8) {
    // 8-bit WAV samples are unsigned with silence at 128: -32768 becomes 0, 0 becomes 128 and
    // 32767 becomes 255.
    for (int16_t s : samples) data.push_back(static_cast<char>((s >> 8) + 128));
  } else {
    data.assign(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  }
  const int blockAlign = channels * bits / 8;
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data chunk's header make 36.
  Put32(out, static_cast<uint32_t>(36 + data.size()));
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(channels));
  Put32(out, static_cast<uint32_t>(rate));
  Put32(out, static_cast<uint32_t>(rate * blockAlign));
  Put16(out, static_cast<uint32_t>(blockAlign));
  Put16(out, static_cast<uint32_t>(bits));
  out += "data";
  Put32(out, static_cast<uint32_t>(data.size()));
  return out + data;
}

std::string OggBytes(const std::vector<int16_t>& samples, int channels, int rate) {
  std::vector<uint8_t> ogg;
  // The encoder takes the length in frames, so 88200 stereo samples are passed as 44100.
  EncodePcmToOgg(samples.data(), static_cast<int64_t>(samples.size() / channels), channels, rate, 0.4f,
                 "test", ogg);
  return std::string(ogg.begin(), ogg.end());
}

CHeard Listen(const std::vector<int16_t>& stereo, int rate, double from, double to) {
  CHeard heard;
  const auto first = static_cast<size_t>(from * rate),
             last = std::min(stereo.size() / 2, static_cast<size_t>(to * rate));
  if (last <= first + 1) return heard;
  int crossings = 0;
  double sum = 0;
  for (size_t i = first; i < last; ++i) {
    const double v = stereo[i * 2];
    sum += v * v;
    // Only a step from below zero to zero or above counts, so pure silence gives none. At 300 Hz,
    // 0.4 s holds about 120 crossings, and one more or less shifts the result by 2.5 Hz.
    if (i > first && stereo[(i - 1) * 2] < 0 && v >= 0) ++crossings;
  }
  const double seconds = static_cast<double>(last - first) / rate;
  heard.hertz = crossings / seconds;
  heard.rms = std::sqrt(sum / static_cast<double>(last - first));
  return heard;
}

void SoundFixture::SetUp() {
  // The loopback device needs no system output: keep OpenAL Soft from probing the sound servers.
  setenv("ALSOFT_DRIVERS", "null", 0);
  SettingsFixture::SetUp();
  Put("sounds/.keep", "");
  ASSERT_TRUE(fs_.MountDirectory("sounds", Path("sounds").c_str()));
  platform::SetAudioDeviceRequest({platform::CAudioDeviceRequest::LOOPBACK, ""});
  engine_ = std::make_unique<CSoundEngine>();
}

// The threads stop before the engine and the clock they may still read are destroyed, and the
// clock's scope goes before the clock it points to.
void SoundFixture::TearDown() {
  StopGameEngine();
  StopEngine();
  engine_.reset();
  clockScope_.reset();
  clock_.reset();
  platform::SetAudioDeviceRequest({});
  SettingsFixture::TearDown();
}

namespace {

void StartOn(CSoundEngine& engine, bool initialize) {
  engine.Start();
  for (int i = 0; i < 500 && !engine.IsStarted() && engine.IsRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait lasts about 5 s and ends early if the thread quits. A failure here returns from this
  // helper alone: Initialize is skipped, but the calling test runs on.
  ASSERT_TRUE(engine.IsStarted());
  if (initialize) engine.Initialize(nullptr);
}

void SettleOn(CSoundEngine& engine) {
  engine.Flush();
  const uint64_t passes = engine.GetPassCount();
  // The first pass counted may have begun before the flush, so a second one is awaited. After
  // about 2 s the wait gives up without failing the test.
  for (int i = 0; i < 2000 && engine.GetPassCount() < passes + 2 && engine.IsRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Renders the engine's loopback output in 100 ms blocks, moving the manual clock (when there is one) on
// by each block and letting the engine's thread settle after it.
std::vector<int16_t> RenderOn(CSoundEngine& engine, double seconds, platform::CManualClock* clock) {
  platform::CAudioDevice* device = engine.GetDevice().GetAudioDevice();
  const int rate = device ? device->GetFrequency() : 44100;
  const auto frames = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> out(frames * 2, 0);
  if (!device) return out;
  const size_t chunk = static_cast<size_t>(rate) / 10;
  for (size_t done = 0; done < frames; done += chunk) {
    const size_t n = std::min(chunk, frames - done);
    device->Render(out.data() + done * 2, static_cast<int>(n));
    if (clock) clock->AdvanceSeconds(static_cast<double>(n) / rate);
    SettleOn(engine);
  }
  return out;
}

}  // namespace

void SoundFixture::StartEngine(bool initialize) {
  StartOn(*engine_, initialize);
}

void SoundFixture::StopEngine() {
  // TearDown comes here too, even after a SetUp that failed before the engine was made.
  if (!engine_) return;
  engine_->Shutdown();
  engine_->Stop();
}

void SoundFixture::StartGameEngine() {
  gameEngineStarted_ = true;
  StartOn(gSoundEngine, true);
}

void SoundFixture::StopGameEngine() {
  if (!gameEngineStarted_) return;
  gameEngineStarted_ = false;
  gSoundEngine.Shutdown();
  gSoundEngine.Stop();
}

void SoundFixture::SettleGame() {
  SettleOn(gSoundEngine);
}

std::vector<int16_t> SoundFixture::RenderGame(double seconds) {
  return RenderOn(gSoundEngine, seconds, clock_.get());
}

void SoundFixture::PutSound(const std::string& name, const std::string& bytes) {
  Put("sounds/" + name, bytes);
}

void SoundFixture::Settle() {
  SettleOn(*engine_);
}

std::vector<int16_t> SoundFixture::Render(double seconds) {
  return RenderOn(*engine_, seconds, clock_.get());
}

namespace {

constexpr uint32_t kHoldTimerId = 0x7E57;

struct CHoldState {
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
};
CHoldState gHold;

// Runs on the sound thread. Only the first call after a CHold is made blocks; later ticks return
// at once, also after the release. The wait gives up the lock, which lets Release take it.
void HoldTimer(uint32_t, uint32_t) {
  std::unique_lock lock(gHold.lock);
  if (gHold.held || gHold.released) return;
  gHold.held = true;
  gHold.changed.notify_all();
  gHold.changed.wait(lock, [] { return gHold.released; });
}

}  // namespace

SoundFixture::CHold::CHold(CSoundEngine& engine) : engine_(engine) {
  {
    // Cleared before the timer exists, since its first call may come at once and would pass
    // straight through on a leftover release.
    std::lock_guard lock(gHold.lock);
    gHold.held = false;
    gHold.released = false;
  }
  engine_.CreateTimer(kHoldTimerId, 1, HoldTimer);
  std::unique_lock lock(gHold.lock);
  // The bound only keeps a broken engine from hanging the test; a running thread is held at once.
  gHold.changed.wait_for(lock, std::chrono::seconds(60), [] { return gHold.held; });
  EXPECT_TRUE(gHold.held) << "the sound thread was not held";
}

void SoundFixture::CHold::Release() {
  {
    std::lock_guard lock(gHold.lock);
    gHold.released = true;
  }
  gHold.changed.notify_all();
}

SoundFixture::CHold::~CHold() {
  Release();
  engine_.DeleteTimer(kHoldTimerId);
}

void SoundFixture::UseManualClock() {
  // Starts from the platform's current counter and frequency, so the time does not jump when the
  // manual clock takes over.
  clock_ = std::make_unique<platform::CManualClock>(platform::QueryPerformanceFrequency(),
                                                    platform::QueryPerformanceCounter());
  clockScope_ = std::make_unique<platform::CScopedClock>(clock_.get());
}

double SoundFixture::ClockSeconds() const {
  return static_cast<double>(clock_->Counter()) / static_cast<double>(clock_->Frequency());
}

CWaveRecord SoundFixture::Record(int index) {
  CWaveRecord record;
  engine_->GetWaveRecord(index, record);
  return record;
}

}  // namespace test
