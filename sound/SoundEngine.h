#pragma once
// CSoundEngine (gSoundEngine): the sound service of the game, on a thread of its own ("SoundEngine").
//
// Every other thread talks to it by posting messages; the thread makes a pass every 20 ms (sooner when
// a message arrives): it updates the playing sources, refills the streams and carries out the queued
// messages. The wave table is shared and guarded by the engine lock; everything else of the device is
// the sound thread's. The synchronous operations (Initialize, Shutdown, ReleaseSceneSources,
// SuspendUpdates, a wave load from another thread) send their message and return once the sound thread
// has handled it; to a thread that does not run they return at once.
//
// Beside waves it plays music (one current stream and eight slots that keep pieces paused), speech on
// the sound stubs of speaking objects, and the room reverb and wall occlusion of 3D sounds on one
// reverb slot of the output library.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/threads/MessageThread.h"
#include "sound/SoundDevice.h"
#include "sound/SoundStub.h"

class CSoundCapture;
class CSoundSource;
class CSoundStub;
class CSpeechSound;
struct CSpeechListener;
class CStreamedSound;
class CVideoSound;

// One registered wave; its index stays valid for the life of the engine.
struct CWaveRecord {
  enum EState : int32_t { REGISTERED = 0, LOADING = 1, LOADED = 2, MARKED = 3 };
  static constexpr int kNameSize = 260;

  char name[kNameSize] = {};
  CSoundSource* masterSource = nullptr;
  int64_t length = 0;    // counter ticks; 2 seconds until loaded
  int32_t dataSize = 0;  // bytes the loaded master holds
  int32_t state = REGISTERED;
  uint8_t is3D = 0;
};

class CSoundEngine : public CMessageThread {
 public:
  enum : int32_t {
    MSG_INITIALIZE = 38,
    MSG_SHUTDOWN = 39,
    MSG_ADD_STUB = 43,
    MSG_DELETE_STUB = 44,
    MSG_SET_SOUNDS_SCALE = 45,
    MSG_PLAY_WAVE = 46,
    MSG_STOP_WAVES = 47,
    MSG_FADE_WAVES = 48,
    MSG_STORE_WAVES_VOLUME = 49,
    MSG_RESTORE_WAVES_VOLUME = 50,
    MSG_SET_WAVE_LOOPING = 51,
    MSG_SET_WAVE_FREQUENCY = 52,
    MSG_PRINT_STATS = 53,
    MSG_SET_EAX_ROOM_LEVEL = 54,
    MSG_MUSIC_PLAY = 55,
    MSG_MUSIC_STOP = 56,
    MSG_MUSIC_PAUSE = 57,
    MSG_MUSIC_RESUME = 58,
    MSG_MUSIC_SET_VOLUME = 59,
    MSG_MUSIC_FADE_VOLUME = 60,
    MSG_MUSIC_PUSH = 61,
    MSG_MUSIC_POP = 62,
    MSG_MUSIC_GOTO = 63,
    MSG_MUSIC_CLEAR = 64,
    MSG_MUSIC_SET_FILE = 65,
    MSG_MUSIC_SET_LOOP_FILE = 66,
    MSG_PLAY_SPEECH = 67,
    MSG_STOP_SPEECH = 68,
    MSG_SET_SPEECH_VOLUME = 69,
    MSG_ACTIVATE_APPLICATION = 70,
    MSG_RELEASE_SCENE_SOURCES = 71,
    MSG_SUSPEND_UPDATES = 72,
    MSG_RESUME_UPDATES = 73,
    MSG_DELETE_MARKED_WAVES = 74,
    MSG_LOAD_WAVE = 75,
    MSG_RECREATE_BUFFERS = 76,  // the 3D switches' rebuild, done on the sound thread
    MSG_VIDEO_SOUND_PLAY = 77,
    MSG_VIDEO_SOUND_STOP = 78,
    MSG_RENDER_STEP = 79,  // lock step: one frame's audio
  };
  static constexpr int kPassMs = 20;
  static constexpr int kMusicSlots = 8;
  // The pause at the thread's start before the device is made; skipped when the program runs headless
  // (tests, CI), where no device needs time to settle.
  static constexpr uint32_t kStartDelayMs = 3000;

  CSoundEngine();
  ~CSoundEngine() override;

  // ---- life cycle (main thread)
  void SetWindow(void* window) { window_ = window; }
  // Sends the initialise message when "Enable_sound_engine" is on and the thread runs.
  void Initialize(void* window);
  // Sends the shut-down message (music, streams and playing sources freed) when the thread runs.
  void Shutdown();
  // Stops the thread; a device open still waited for is given up first, so that this never waits for
  // a driver that does not answer.
  void Stop();
  // Start-up has waited long enough for the device: the thread gives up its open and ends, every
  // later request is dropped (the game goes on without sound), and nothing waits for it again.
  void GiveUpDevice();
  // Set once the thread has made its device (or, with sound disabled, has started without one).
  bool IsStarted() const { return started_.load(); }
  bool IsInitialized() const { return initialized_.load(); }

  // ---- lock step (fixed-step runs). Chosen before Start, on a loopback device: the sound thread's clock
  // is the audio it has rendered instead of the wall clock, and it makes its passes only inside the
  // render steps, so every source, stream refill, speech end and fade falls at the same game frame
  // whatever the machine's speed. A capture path (empty: none) receives the rendered audio as a WAV file.
  void SetLockStep(bool on, const std::string& capturePath = {});
  bool IsLockStep() const { return lockStep_.load(); }
  // Main thread, once a frame: posts a step of that many seconds (the fraction of a sample frame is
  // carried to the next) and waits until the sound thread has handled what was posted before it and
  // rendered the step. A thread that does not answer within kLockStepWaitMs is logged and left behind:
  // the game goes on. Nothing without lock step or a running thread.
  void RenderStep(double seconds);
  static constexpr int kLockStepWaitMs = 10000;
  // The sound thread's clock in seconds: rendered audio in lock step, else the wall clock. Any thread.
  double ClockSeconds() const;
  // Seconds the current music has played since its start mark, on that clock. Any thread.
  double GetMusicSeconds() const { return ClockSeconds() - musicStartSeconds_.load(); }

  // ---- switches (main thread)
  void Switch3DHardwareOn();
  void Switch3DHardwareOff();
  bool IsHardware3d() const;
  bool IsHardware3DAllowed() const { return hardware3DCapable_.load(); }
  void SetHardware3DCapable(bool capable);
  bool IsHardware3DOn() const { return hardware3DOn_.load() && hardware3DCapable_.load(); }
  void SwitchWallOcclusionOn() { wallOcclusionOn_ = true; }
  void SwitchWallOcclusionOff() { wallOcclusionOn_ = false; }
  bool IsWallOcclusionOn() const { return wallOcclusionOn_.load(); }
  // EAX here is the output library's effects: available when the device offers a reverb slot.
  bool IsEAXAvailable() const { return eaxAvailable_.load(); }
  void SetEAXAvailable(bool available) { eaxAvailable_.store(available); }
  void SwitchEAXOn();
  // Also resets the room reverb to preset 0.
  void SwitchEAXOff();
  bool IsEAXOn() const { return eaxAvailable_.load() && eaxOn_.load(); }
  // Takes the 3D, EAX and wall-occlusion switches from the Game settings.
  void ReadSwitchesFromSettings();

  // ---- posting operations (any thread but the sound thread)
  void _SetSoundsScale(float scale, float seconds, bool appliesTo2D, bool appliesTo3D);
  // Plays a registered (or now registered) wave; the play id, or -1 when the engine is not initialised.
  int PlayWave(CSoundStub* stub, const char* name, bool looping, bool is2D, float volume, float pitchRandom);
  // The play-list operations on a stub's sources whose play id matches (every one for a negative id).
  void StopWaves(CSoundStub* stub, int playId);
  void FadeWaves(CSoundStub* stub, float volume, float seconds, int playId);
  void StoreWavesVolume(CSoundStub* stub, int playId);
  void RestoreWavesVolume(CSoundStub* stub, float seconds, int playId);
  void SetWaveLoopingMode(CSoundStub* stub, bool looping, int playId);
  // Posts only above 100 Hz.
  void SetWaveFrequency(CSoundStub* stub, int hz, float seconds, int playId);
  void PrintStats();
  void _SetEAXGenericRoomLevel(int level);

  // ---- stubs (main thread). The stub joins the object manager's sound sources and the device's stub
  // list; deletion clears its owner first, and without a running thread deletes it at once (logged).
  void AddSoundStub(CSoundStub* stub);
  void DeleteSoundStub(CSoundStub* stub);

  // ---- music (posting whenever the thread runs). Names get "." and "Music_files_extension".
  void _Music_Play(const char* name, bool startPaused, int volume, bool continueWithLoopFile,
                   bool scaleByMusicVolume);
  void _Music_Stop();
  void _Music_Pause();
  void _Music_Resume();
  void _Music_SetVolume(int volume);
  void _Music_FadeVolume(int volume, float seconds);
  void _Music_Push();
  void _Music_Pop();
  void _Music_GoTo(int slot, bool resume);
  void _Music_Clear();
  void _Music_SetFile(int slot, const char* name);
  // An empty or null name gives an empty loop file.
  void _Music_SetLoopFile(int slot, const char* name);
  void _OnActivateApplication();
  // Set once a play request has been handled (also when it failed), so waiting callers go on.
  bool IsMusicPlaying() const { return musicPlaying_.load(); }
  int64_t GetMusicStartTime() const { return musicStartTime_.load(); }
  bool IsMusicFadeFinished() const { return musicFadeFinished_.load(); }
  // The current music's volume 0..63 as the sound thread last left it, -1 without music (any thread;
  // after Flush it holds what the messages posted before asked for).
  int GetMusicVolume() const { return musicVolume_.load(); }
  void ClearMusicFadeFinished() { musicFadeFinished_.store(false); }

  // ---- speech (posting when initialised and running). The file name is complete; the sound thread
  // writes 1 into the caller's flag when the speech starts and 0 when it ends, stops or fails.
  void PlaySpeech(const char* file, uint8_t* playingFlag, CSoundStub* stub, bool positional, int volume);
  void StopSpeech(CSoundStub* stub);
  void SetSpeechVolume(int volume, float seconds, CSoundStub* stub);
  void ReleaseSceneSources();
  // ---- a video's sound (posting when initialised and running). The sound of the AVI file at the disk
  // path plays as the picture's clock runs: the picture's time 0 was at `startSeconds` (the performance
  // counter in seconds), so the sound thread skips what already passed when it starts it. A file without
  // sound plays nothing; a new request or the stop ends the one before.
  void PlayVideoSound(const char* path, double startSeconds);
  void StopVideoSound();
  void SuspendUpdates();
  void ResumeUpdates();
  // Hands the camera's orientation (row by row) and position to the listener.
  void SetListenerTransform(const float matrix[16], const float position[4]);
  // Logs the wave table's statistics on the calling thread.
  void ReportStatistics();

  // ---- wave registry (any thread; under the engine lock)
  int RegisterWave(const char* name, bool is3D);
  // Registers the wave and returns its length in seconds (0 when the engine is not initialised).
  float _PreloadFreeWave(const char* name, bool is3D, int* indexOut = nullptr);
  // A copy of the record (false for an index out of range).
  bool GetWaveRecord(int index, CWaveRecord& out);
  // The index of the first record of that name, whatever its 3D flag; -1 when none.
  int FindWaveRecord(const char* name);
  int GetWaveCount();
  void MarkAllWavesForRelease();
  void MarkWaveForRelease(int index);
  void KeepWave(int index);
  void DeleteMarkedWaves();

  // ---- state for the device and the tests
  CSoundDevice& GetDevice() { return device_; }
  int32_t GetLoadedSoundData() const { return loadedSoundData_.load(); }
  void AddLoadedSoundData(int32_t bytes) { loadedSoundData_.fetch_add(bytes); }
  // Passes the thread has completed; a pass that begins after a call has ended when this grew by 2.
  uint64_t GetPassCount() const { return passCount_.load(); }
  bool AreUpdatesOn() const { return updatesOn_.load(); }
  float GetSoundsScale() const { return soundsScale_.load(); }
  int GetEAXGenericRoomLevel() const { return eaxGenericRoomLevel_.load(); }
  // The distance multipliers of 3D sources (any thread: the sound thread reads them as it sets a
  // source's distances, scripts write them on the main thread).
  float GetMinDistanceMult() const { return minDistanceMult_.load(); }
  void SetMinDistanceMult(float value) { minDistanceMult_.store(value); }
  float GetMaxDistanceMult() const { return maxDistanceMult_.load(); }
  void SetMaxDistanceMult(float value) { maxDistanceMult_.store(value); }
  // The volume factor of the sounds scale for a 2D or 3D source.
  float GetScaleFactor(bool is3D) const;
  // Sources with a volume fade running.
  void AddActiveFades(int delta) { activeFades_ += delta; }
  int GetActiveFades() const { return activeFades_; }
  // Sound thread (and tests between passes): the streams.
  CStreamedSound* GetCurrentMusic() const { return currentMusic_; }
  CStreamedSound* GetMusicSlot(int slot) const { return slots_[slot]; }
  int GetMusicStreamCount() const { return static_cast<int>(musicStreams_.size()); }
  int GetSpeechCount() const { return static_cast<int>(speeches_.size()); }
  CSpeechSound* GetSpeech(int index) const { return speeches_[static_cast<size_t>(index)].get(); }
  CVideoSound* GetVideoSound() const { return videoSound_.get(); }
  // The per-pass work of the streams: music fade and refill, speech refill and end.
  void UpdateStreams(double now);

 protected:
  void Run() override;
  void HandleMessage(int32_t code, CThreadMessage& message) override;
  void PrepareStart() override;

 private:
  struct CScaleFade {
    bool on2D = false, on3D = false;
    bool active = false;
    double start = 0.0;
    float duration = 0.0f, from = 1.0f, to = 1.0f;
  };

  bool IsSoundThread() const;
  void CreateDevice();
  void ReleaseDevice();
  void InitializeOnThread();
  void ShutdownOnThread();
  void SetSoundsScaleOnThread(float scale, float seconds, bool on2D, bool on3D, double now);
  void UpdateSources(double now);
  void PlayRegisteredWave(CSoundStub* stub, double now, int index, bool looping, bool is3D, float volume,
                          float pitchRandom, int playId);
  void AnimationSounds(double now, int64_t gameNow);
  void AnimationSlot(CSoundStub* stub, const CSoundStub::CState& state, const CSoundStub::CSlot& slot,
                     double now, int64_t gameNow, float distance);
  template <typename TAction>
  void ForMatchingSources(CSoundStub* stub, int playId, TAction action);
  void PostStubMessage(int32_t code, CSoundStub* stub, int playId);
  void HandleStubMessage(int32_t code, CThreadMessage& message, double now);
  void HandleMusicMessage(int32_t code, CThreadMessage& message, double now);
  void StartMusic(const char* name, bool startPaused, int volume, bool continueWithLoopFile,
                  bool scaleByMusicVolume, double now);
  void StopMusic();
  void GoToMusicSlot(int slot, bool resume, double now);
  void RestoreMusicAfterActivation(double now);
  void DeleteMusicStream(CStreamedSound* stream);
  void PublishMusicVolume();
  void ReleaseStreams();
  // A positional speech is one asked for on a stub (the scene object has checked its template).
  void StartSpeech(const char* file, uint8_t* playingFlag, CSoundStub* stub, bool positional, int volume,
                   double now);
  // The listener and the 3D settings that place positioned speech (sound thread).
  CSpeechListener SpeechListener() const;
  void StopSpeechSound(CSoundStub* stub);
  // Replaces the video's sound by the file's, started `offsetSeconds` in.
  void StartVideoSound(const char* path, double offsetSeconds);
  void SetSpeechSoundVolume(int volume, float seconds, CSoundStub* stub, double now);
  // The pass's work on the sources and streams at that time.
  void Pass(double now);
  void RenderStepOnThread(int frames, uint64_t step);
  void MarkMusicStart();
  void LoadWave(int index, bool is3D, std::unique_lock<std::mutex>& lock);
  void LoadWaveOnSoundThread(int index, bool is3D, std::unique_lock<std::mutex>& lock);
  void DeleteMarkedWavesNow();
  int NextRandom();

  CSoundDevice device_;
  void* window_ = nullptr;

  std::atomic<bool> hardware3DCapable_{false};
  std::atomic<bool> hardware3DOn_{false};
  std::atomic<bool> eaxOn_{false};
  std::atomic<bool> eaxAvailable_{false};
  std::atomic<bool> wallOcclusionOn_{false};
  std::atomic<int> eaxGenericRoomLevel_{-1670};
  std::atomic<bool> started_{false};
  std::atomic<bool> initialized_{false};
  std::atomic<bool> updatesOn_{false};
  std::atomic<int32_t> loadedSoundData_{0};
  std::atomic<uint64_t> passCount_{0};
  std::atomic<float> soundsScale_{1.0f};
  std::atomic<int> playIdCounter_{0};
  std::atomic<bool> musicPlaying_{false};
  std::atomic<int64_t> musicStartTime_{0};
  std::atomic<bool> musicFadeFinished_{false};
  std::atomic<int> musicVolume_{-1};
  std::atomic<float> minDistanceMult_{1.0f};
  std::atomic<float> maxDistanceMult_{1.0f};
  std::atomic<double> musicStartSeconds_{0.0};

  // Lock step: set before Start; the frames rendered (written by the sound thread only), the steps
  // posted (main thread) and the last step rendered (under stepLock_).
  std::atomic<bool> lockStep_{false};
  std::string capturePath_;
  std::unique_ptr<CSoundCapture> capture_;  // sound thread
  std::vector<int16_t> renderBuffer_;       // sound thread
  std::atomic<int64_t> renderedFrames_{0};
  double frameCarry_ = 0.0;
  uint64_t stepsPosted_ = 0;
  std::mutex stepLock_;
  std::condition_variable stepDone_;
  uint64_t stepsRendered_ = 0;

  // Sound thread only.
  CScaleFade scaleFade_;
  float lastSoundsVolume_ = -1.0f;
  uint32_t random_ = 1;
  int32_t messageCounter_ = 0;
  int32_t messagesLastSecond_ = 0;
  double busySeconds_ = 0.0;
  int activeFades_ = 0;
  int64_t previousUpdate_ = 0;  // game-clock ticks of the last pass (animation windows)
  std::vector<std::unique_ptr<CStreamedSound>> musicStreams_;  // every music stream, current or kept
  CStreamedSound* slots_[kMusicSlots] = {};
  CStreamedSound* currentMusic_ = nullptr;
  std::vector<std::unique_ptr<CSpeechSound>> speeches_;  // newest first
  std::unique_ptr<CVideoSound> videoSound_;

  std::mutex lock_;  // the engine lock: the wave table
  std::vector<CWaveRecord> waves_;
};

extern CSoundEngine gSoundEngine;

// The game's stop request (a quit asked for, SIGINT, SIGTERM), which lives above the sound engine: the
// game installs its flag as it starts and null as it ends. Start-up's waits for the sound thread end
// early once it is set.
void SetSoundStopFlag(const std::atomic<bool>* flag);
bool IsSoundStopRequested();

// Start-up phase 2's sound steps: starts the thread, waits for its device (at most waitMs, looking
// every 10 ms; less when the thread ends first or a stop is requested) and initialises the engine
// with the window. A device that has not opened by then is given up (GiveUpDevice): the game goes on
// without sound.
void StartSoundEngine(void* window, uint32_t waitMs = 10000);
// The same in two steps, so that start-up can show its first picture while the device opens: the first
// starts the thread, the second waits and initialises (it does nothing when no start is pending).
void BeginSoundEngineStart(void* window);
void FinishSoundEngineStart(uint32_t waitMs = 10000);
// Start-up's intro music: with "Show_commercial_screens" on and "Commercial_screen_music" set, plays it
// (kept in slot 0 with "Commercial_screen_loop_music" as its loop file) and waits for the music-started
// flag, but only while the thread runs with its device, no stop is requested, and at most as long as
// the device wait (10 s); a longer wait is logged and start-up goes on. True when the music was asked
// for.
bool StartIntroMusic();
// The release's sound step: shuts the engine down, stops its thread and logs how long it took.
void ReleaseSoundEngine();
