#pragma once
// A sound engine of its own on OpenAL Soft's loopback device, over the settings groups and a fresh
// "sounds" folder; helpers that write WAV and Ogg files and render and measure what the device plays.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/AudioDevice.h"
#include "platform/system/PerformanceCounter.h"
#include "sound/SoundEngine.h"
#include "tests/core/settings/SettingsFixture.h"

namespace test {

// Interleaved 16-bit samples of a sine tone.
std::vector<int16_t> Tone(int channels, int rate, double seconds, double hertz, double amplitude = 0.5);
// A canonical 44-byte-header WAV file of the samples.
std::string WavBytes(const std::vector<int16_t>& samples, int channels, int rate, int bits = 16);
std::string OggBytes(const std::vector<int16_t>& samples, int channels, int rate);

// What a stretch of rendered stereo sound sounds like (its left channel).
struct CHeard {
  double hertz = 0;  // by upward zero crossings
  double rms = 0;
};
CHeard Listen(const std::vector<int16_t>& stereo, int rate, double from, double to);

class SoundFixture : public SettingsFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the engine's thread on the requested device and waits for it; initialises it when asked.
  void StartEngine(bool initialize = true);
  void StopEngine();
  // Writes a file into the "sounds" folder.
  void PutSound(const std::string& name, const std::string& bytes);
  // Renders seconds of the loopback device's output, letting the sound thread make two passes after
  // every 100 ms (as the output device's own clock would).
  std::vector<int16_t> Render(double seconds);
  // Waits until the sound thread has handled everything posted so far and then begun and ended a pass.
  void Settle();
  CWaveRecord Record(int index);
  // The game's own engine (gSoundEngine), which objects, cutscenes and the interface play through, on
  // the same loopback device: started and initialised (shut down and stopped at TearDown), settled after
  // what was posted, and rendered (moving a manual clock on by what it rendered).
  void StartGameEngine();
  // Shuts it down and stops it (TearDown does it for a test that does not).
  void StopGameEngine();
  void SettleGame();
  std::vector<int16_t> RenderGame(double seconds);

  // Runs the engine's clock by hand from now on: Render then moves it on by what it rendered, so the
  // sound thread's times follow the rendered audio.
  void UseManualClock();
  double ClockSeconds() const;

  // Holds the engine's sound thread in a timer call between two of its passes for as long as it
  // lives, so that the test reads what the thread writes in a pass (a fading volume, a gliding
  // frequency) without racing it.
  class CHold {
   public:
    explicit CHold(CSoundEngine& engine);
    ~CHold();
    // Lets the thread go on before the hold ends; any thread may call it, more than once.
    static void Release();
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;

   private:
    CSoundEngine& engine_;
  };

  std::unique_ptr<CSoundEngine> engine_;
  bool gameEngineStarted_ = false;
  std::unique_ptr<platform::CManualClock> clock_;
  std::unique_ptr<platform::CScopedClock> clockScope_;
};

}  // namespace test
