/*
 * Runs sound on a message thread of its own. The posting calls pack their arguments into messages,
 * HandleMessage unpacks them on the sound thread, and Pass moves the sources and the device on
 * between them. A start has two stages: CreateDevice opens the device and sets started_, then
 * Initialize sends the message whose handling sets initialized_, and until then a play request is
 * refused. Times come from ClockSeconds, which is the wall clock or, in lock step, the amount of
 * audio rendered so far. The free functions at the end order these calls for the game's start-up
 * and release and bound their waits.
 */
#include "sound/SoundEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "core/settings/UserInterfaceFeel.h"
#include "core/time/GameTime.h"
#include "platform/sound/AudioDevice.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/system/Thread.h"
#include "platform/window/MessageBox.h"
#include "sound/SoundCapture.h"
#include "sound/SoundSource.h"
#include "sound/StreamedSound.h"
#include "sound/VideoSound.h"

CSoundEngine gSoundEngine;

namespace {

// The wall clock (the performance counter) in seconds.
double NowSeconds() {
  const int64_t frequency = platform::QueryPerformanceFrequency();
  return static_cast<double>(platform::QueryPerformanceCounter()) / static_cast<double>(frequency);
}

// Start-up's waits look at what they wait for (and at the stop request) this often, sleeping in
// between.
constexpr uint32_t kStartupPollMs = 10;

// Both the pointer and the flag behind it are atomic, since the flag can be set while another
// thread polls it. Null means that no stop can be requested.
std::atomic<const std::atomic<bool>*> gStopFlag{nullptr};

// Sound counts as enabled while no settings are loaded; it takes a loaded setting of 0 to switch
// it off.
bool SoundEnabled() {
  return !gGameFeel || gGameFeel->Enable_sound_engine != 0;
}

}  // namespace

CSoundEngine::CSoundEngine() : CMessageThread(kPassMs, true), device_(*this) {
  SetName("SoundEngine");
}

// Run works on device_ and the other members, so the thread has to end before they are destroyed.
CSoundEngine::~CSoundEngine() {
  Stop();
}

bool CSoundEngine::IsSoundThread() const {
  return platform::CurrentThreadId() == GetThreadId();
}

// ---- life cycle

void CSoundEngine::Initialize(void* window) {
  if (!SoundEnabled() || !IsRunning()) return;
  CThreadMessage message(MSG_INITIALIZE);
  message.AddPointer(window);
  SendMessage(message);
}

void CSoundEngine::Shutdown() {
  if (!IsRunning()) return;
  SendCode(MSG_SHUTDOWN);
}

// While the sound thread waits in device_.Init it handles no messages and cannot see a quit. The
// open is therefore given up first, which makes Init return false, and then the base class stops
// the thread.
void CSoundEngine::Stop() {
  device_.GiveUpOpen();
  CMessageThread::Stop();
}

// Abandons a start without waiting for the thread. Init returns false, and with the running state
// cleared, later calls of Initialize and Shutdown return at once.
void CSoundEngine::GiveUpDevice() {
  device_.GiveUpOpen();
  ClearRunning();
}

// GiveUpOpen stays in force until it is taken back, so without this a thread started again after a
// Stop would fail every Init.
void CSoundEngine::PrepareStart() {
  device_.AllowOpen();
}

// Makes one pass per turn, then handles the thread events and the queued messages. The load
// figures are gathered alongside: ticks spent working add up until the window is at least a second
// long, then they are published and the window starts again.
void CSoundEngine::Run() {
  int64_t windowStart = platform::QueryPerformanceCounter();
  double busyTicks = 0.0;
  messageCounter_ = 0;
  if (!platform::IsHeadless()) platform::Sleep(kStartDelayMs);
  for (;;) {
    WaitForWork();
    // Taken after the wait, so busyTicks counts work and not idle time.
    const int64_t passStart = platform::QueryPerformanceCounter();
    // In lock step the passes run inside the render steps, at the rendered audio's times.
    if (!lockStep_.load()) Pass(NowSeconds());
    if (!DispatchThreadEvents()) break;
    ProcessMessages();
    passCount_.fetch_add(1);
    // A handler can clear the running state, as CreateDevice does when the device does not open,
    // so it is looked at again after the messages.
    if (!IsRunning()) break;
    const int64_t end = platform::QueryPerformanceCounter();
    const int64_t frequency = platform::QueryPerformanceFrequency();
    busyTicks += static_cast<double>(end - passStart);
    // The window closes at the end of the first turn that reaches a second, so it can be a little
    // longer. Turns that worked 30 ms in total give a busySeconds_ of 0.03.
    if (end - windowStart >= frequency) {
      messagesLastSecond_ = messageCounter_;
      busySeconds_ = busyTicks / static_cast<double>(frequency);
      windowStart = end;
      busyTicks = 0.0;
      messageCounter_ = 0;
    }
  }
}

// The caller passes the time in because the two modes use different clocks: Run gives the wall
// clock, RenderStepOnThread the rendered one. Starts, ends and fades are compared with it, so it
// has to be the clock that ClockSeconds reports.
void CSoundEngine::Pass(double now) {
  UpdateSources(now);
  device_.FrameUpdate(now);
}

// In lock step 22050 rendered frames make 0.5 s, however long the rendering took. Times from the
// two clocks cannot be compared, so the mode should not change while sources or fades hold times.
double CSoundEngine::ClockSeconds() const {
  if (!lockStep_.load()) return NowSeconds();
  return static_cast<double>(renderedFrames_.load()) / CSoundDevice::kFrequency;
}

// Rewinds the rendered clock to zero. CreateDevice reads the capture path once, when the thread
// starts, so a path has to be set before that to be recorded.
void CSoundEngine::SetLockStep(bool on, const std::string& capturePath) {
  lockStep_.store(on);
  capturePath_ = on ? capturePath : std::string();
  renderedFrames_.store(0);
  frameCarry_ = 0.0;
}

void CSoundEngine::RenderStep(double seconds) {
  // The negated comparison also turns away a NaN, which would otherwise spoil frameCarry_ for the
  // steps after it.
  if (!lockStep_.load() || !IsRunning() || !(seconds > 0.0)) return;
  // A step is a game frame (at most a tenth of a second), so the count stays small.
  frameCarry_ += std::min(seconds, 1.0) * CSoundDevice::kFrequency;
  // Whole frames are rendered and the fraction is carried over, so audio does not drift from game
  // time. Steps of 0.0078125 s are 344.53125 frames: the first renders 344 and keeps 0.53125, the
  // second comes to 345.0625 and renders 345.
  const double whole = std::floor(frameCarry_);
  frameCarry_ -= whole;
  // The number lets the wait below tell this step from an earlier one that is rendered late. It
  // travels as two 32-bit halves, which the handler puts together again.
  const uint64_t step = ++stepsPosted_;
  CThreadMessage message(MSG_RENDER_STEP);
  message.AddInt(static_cast<int>(whole));
  message.AddUInt(static_cast<uint32_t>(step & 0xFFFFFFFFu));
  message.AddUInt(static_cast<uint32_t>(step >> 32));
  PostMessage(message);
  std::unique_lock lock(stepLock_);
  // The wait is bounded, so a stuck sound thread delays the frame but does not hang it. The
  // message stays posted after a timeout, and its frames then count when the thread gets to them.
  const bool rendered = stepDone_.wait_for(lock, std::chrono::milliseconds(kLockStepWaitMs), [&] {
    return stepsRendered_ >= step || !IsRunning() || IsFinished();
  });
  if (!rendered)
    gConsole->print(2, "Sound thread has not rendered its step in %d ms; the frame goes on without it",
                    kLockStepWaitMs);
}

void CSoundEngine::RenderStepOnThread(int frames, uint64_t step) {
  platform::CAudioDevice* audio = device_.GetAudioDevice();
  const bool rendering = audio && audio->IsLoopback();
  // A pass after every kPassMs of audio, as the thread makes them on the wall clock: sources end,
  // streams are refilled and fades move on between the stretches, and the last pass is at the step's
  // end, the time the next frame's messages are handled at.
  constexpr int kChunk = CSoundDevice::kFrequency * kPassMs / 1000;
  // Two values per frame, for left and right.
  renderBuffer_.resize(static_cast<size_t>(kChunk) * 2);
  for (int done = 0; done < frames;) {
    const int n = std::min(kChunk, frames - done);
    if (rendering) {
      audio->Render(renderBuffer_.data(), n);
      if (capture_) capture_->Append(renderBuffer_.data(), n);
    }
    // Frames are counted even when there is no loopback device to render them; otherwise the clock
    // would stand still and fades and one-shot sources would not end.
    renderedFrames_.fetch_add(n);
    done += n;
    Pass(ClockSeconds());
  }
  passCount_.fetch_add(1);
  {
    // Changed under the lock so that RenderStep cannot test the count, miss the notification and
    // then sleep. The maximum keeps the count from going back.
    std::lock_guard lock(stepLock_);
    stepsRendered_ = std::max(stepsRendered_, step);
  }
  stepDone_.notify_all();
}

// Keeps the moment on both clocks: the raw performance counter, and the engine's seconds, which
// follow the rendered audio in lock step.
void CSoundEngine::MarkMusicStart() {
  musicStartTime_.store(platform::QueryPerformanceCounter());
  musicStartSeconds_.store(ClockSeconds());
}

void CSoundEngine::CreateDevice() {
  ReadSwitchesFromSettings();
  if (!SoundEnabled()) {
    // Sound switched off: the thread runs without a device, so every wave and play request does nothing.
    started_.store(true);
    return;
  }
  // started_ stays false here, and the cleared running state is what ends the wait in
  // FinishSoundEngineStart before its limit.
  if (!device_.Init()) {
    PostQuit();
    ClearRunning();
    return;
  }
  if (lockStep_.load()) {
    const platform::CAudioDevice* audio = device_.GetAudioDevice();
    if (!audio || !audio->IsLoopback()) {
      gConsole->print(1, "SoundEngine: lock step without a loopback device; nothing is rendered");
    } else if (!capturePath_.empty()) {
      capture_ = std::make_unique<CSoundCapture>();
      // A capture that cannot open its file is dropped, so RenderStepOnThread needs to test
      // nothing but the pointer.
      if (!capture_->Open(capturePath_, audio->GetFrequency())) capture_.reset();
    }
  }
  // Set last, because the starting thread polls it and goes on to Initialize as soon as it is
  // true.
  started_.store(true);
}

void CSoundEngine::ReleaseDevice() {
  gConsole->print("release sound thread");
  if (capture_) capture_->Close();
  capture_.reset();
  // Read before the streams and the device are released, so the line logged below gives what was
  // loaded up to now.
  const int32_t loaded = loadedSoundData_.load();
  ReleaseStreams();
  device_.Release();
  {
    // The masters are gone with the device: a later start loads the waves again.
    std::lock_guard lock(lock_);
    // The records themselves stay in waves_, so indices given out earlier still point at the same
    // waves.
    for (CWaveRecord& record : waves_) {
      record.masterSource = nullptr;
      if (record.state == CWaveRecord::LOADED || record.state == CWaveRecord::MARKED) {
        record.state = CWaveRecord::REGISTERED;
      }
    }
  }
  gConsole->print(2, "Loaded Sound Data In Bytes: %d", loaded);
  initialized_.store(false);
  started_.store(false);
  PostQuit();
}

void CSoundEngine::InitializeOnThread() {
  musicFadeFinished_.store(false);
  currentMusic_ = nullptr;
  updatesOn_.store(true);
  for (CStreamedSound*& slot : slots_) slot = nullptr;
  musicStreams_.clear();
  PublishMusicVolume();
  activeFades_ = 0;
  const bool high = !gGameFeel || gGameFeel->Sound_engine_on_high_priority != 0;
  // Best effort: raising a priority needs privileges the game may not have.
  platform::SetThreadPriority(platform::CurrentThreadId(),
                              high ? platform::THREAD_PRIORITY_HIGHEST : platform::THREAD_PRIORITY_NORMAL);
  gConsole->print("Initializing sound");
  // Raised after the state above is reset: PlayWave and other posting calls turn requests away
  // until they see it.
  initialized_.store(true);
  gConsole->print("Done with initializing sound");
}

// Undoes InitializeOnThread but keeps the device and the master sources, so a later Initialize
// finds the loaded waves still there. ReleaseDevice does the full release when the thread quits.
void CSoundEngine::ShutdownOnThread() {
  platform::SetThreadPriority(platform::CurrentThreadId(), platform::THREAD_PRIORITY_NORMAL);
  if (!initialized_.load()) return;
  initialized_.store(false);
  ReleaseStreams();
  device_.ReleasePlayingSources();
}

void CSoundEngine::HandleMessage(int32_t code, CThreadMessage& message) {
  // One time serves the whole message. In lock step it is the end of the audio rendered so far.
  const double now = ClockSeconds();
  switch (code) {
    case MSG_THREAD_STARTED:
      CreateDevice();
      break;
    case MSG_THREAD_QUIT:
      ReleaseDevice();
      break;
    case MSG_INITIALIZE:
      message.GetPointer();
      InitializeOnThread();
      break;
    case MSG_SHUTDOWN:
      ShutdownOnThread();
      break;
    case MSG_SET_SOUNDS_SCALE: {
      const float scale = message.GetFloat();
      const float seconds = message.GetFloat();
      const bool on2D = message.GetByte() != 0;
      const bool on3D = message.GetByte() != 0;
      SetSoundsScaleOnThread(scale, seconds, on2D, on3D, now);
      break;
    }
    case MSG_PLAY_WAVE: {
      // Values must be read in the order in which PlayWave added them. They go into locals first
      // because C++ does not fix the order in which the arguments of a call are evaluated.
      auto* stub = static_cast<CSoundStub*>(message.GetPointer());
      const int index = message.GetInt();
      const bool looping = message.GetByte() != 0;
      const bool is2D = message.GetByte() != 0;
      const float volume = message.GetFloat();
      const float pitchRandom = message.GetFloat();
      const int playId = message.GetInt();
      PlayRegisteredWave(stub, now, index, looping, !is2D, volume, pitchRandom, playId);
      break;
    }
    case MSG_PRINT_STATS:
      gConsole->print(2, "Loaded Sound Data In Bytes: %d", loadedSoundData_.load());
      break;
    case MSG_SET_EAX_ROOM_LEVEL:
      eaxGenericRoomLevel_.store(message.GetInt());
      // The byte tells the two senders apart: SwitchEAXOff sends 1 to put the room back to preset
      // 0, _SetEAXGenericRoomLevel sends 0 and just stores the level.
      if (message.GetByte() != 0) device_.ApplyReverbPreset(0);
      break;
    case MSG_RELEASE_SCENE_SOURCES:
      if (initialized_.load()) device_.ReleaseSourcesAboveMark();
      break;
    case MSG_SUSPEND_UPDATES:
      updatesOn_.store(false);
      break;
    case MSG_RESUME_UPDATES:
      updatesOn_.store(true);
      break;
    case MSG_DELETE_MARKED_WAVES:
      DeleteMarkedWavesNow();
      break;
    case MSG_LOAD_WAVE: {
      const int index = message.GetInt();
      const bool is3D = message.GetByte() != 0;
      std::unique_lock lock(lock_);
      LoadWaveOnSoundThread(index, is3D, lock);
      break;
    }
    case MSG_RECREATE_BUFFERS:
      device_.RecreateBuffers(now);
      break;
    case MSG_VIDEO_SOUND_PLAY: {
      const uint32_t low = message.GetUInt();
      const uint32_t high = message.GetUInt();
      // The start is in microseconds. With a start of 12,000,000 and a clock of 12.5 s, the sound
      // is told that the picture is already 0.5 s in.
      const int64_t start = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
      // The picture's start is on the wall clock.
      StartVideoSound(message.GetText(), NowSeconds() - static_cast<double>(start) / 1e6);
      break;
    }
    case MSG_VIDEO_SOUND_STOP:
      videoSound_.reset();
      break;
    case MSG_RENDER_STEP: {
      const int frames = message.GetInt();
      const uint32_t low = message.GetUInt();
      const uint32_t high = message.GetUInt();
      RenderStepOnThread(frames, (static_cast<uint64_t>(high) << 32) | low);
      break;
    }
    case MSG_ADD_STUB:
    case MSG_DELETE_STUB:
    case MSG_STOP_WAVES:
    case MSG_FADE_WAVES:
    case MSG_STORE_WAVES_VOLUME:
    case MSG_RESTORE_WAVES_VOLUME:
    case MSG_SET_WAVE_LOOPING:
    case MSG_SET_WAVE_FREQUENCY:
      HandleStubMessage(code, message, now);
      break;
    default:
      // Relies on the order of the message codes: a code placed between these two goes to
      // HandleMusicMessage unless a case above takes it.
      if (code >= MSG_MUSIC_PLAY && code <= MSG_ACTIVATE_APPLICATION) {
        HandleMusicMessage(code, message, now);
        break;
      }
      return;  // not a message of this thread
  }
  ++messageCounter_;
}

// ---- switches

void CSoundEngine::SetHardware3DCapable(bool capable) {
  hardware3DCapable_.store(capable);
  // Losing the capability switches 3D off, but gaining it does not switch 3D on; that is left to
  // the setting and to Switch3DHardwareOn.
  if (!capable) hardware3DOn_.store(false);
}

bool CSoundEngine::IsHardware3d() const {
  return hardware3DCapable_.load() && gGameFeel && gGameFeel->Enabled_3D_sound != 0;
}

void CSoundEngine::Switch3DHardwareOn() {
  if (!hardware3DCapable_.load() || hardware3DOn_.load()) return;
  gConsole->print("SoundEngine: 3D sound on");
  // Stored before the message is posted, so the rebuild already finds the new mode. The early
  // return above spares a rebuild when nothing changes.
  hardware3DOn_.store(true);
  if (gGameFeel) gGameFeel->Enabled_3D_sound = 1;
  // The sound thread rebuilds its sources between two of its passes.
  PostCode(MSG_RECREATE_BUFFERS);
}

void CSoundEngine::Switch3DHardwareOff() {
  if (!hardware3DOn_.load()) return;
  gConsole->print("SoundEngine: 3D sound off");
  hardware3DOn_.store(false);
  if (gGameFeel) gGameFeel->Enabled_3D_sound = 0;
  PostCode(MSG_RECREATE_BUFFERS);
}

void CSoundEngine::SwitchEAXOn() {
  if (eaxAvailable_.load()) eaxOn_.store(true);
}

void CSoundEngine::SwitchEAXOff() {
  eaxOn_.store(false);
  // The room goes back to preset 0 on the sound thread.
  CThreadMessage message(MSG_SET_EAX_ROOM_LEVEL);
  // The present level is sent back unchanged; the 1 after it is what asks for the preset.
  message.AddInt(eaxGenericRoomLevel_.load());
  message.AddByte(1);
  PostMessage(message);
}

void CSoundEngine::ReadSwitchesFromSettings() {
  if (!gGameFeel) return;
  hardware3DOn_.store(gGameFeel->Enabled_3D_sound != 0);
  eaxOn_.store(gGameFeel->Enabled_EAX != 0);
  wallOcclusionOn_.store(gGameFeel->EAX_WallOcclusion != 0);
}

// ---- posting operations

void CSoundEngine::_SetSoundsScale(float scale, float seconds, bool appliesTo2D, bool appliesTo3D) {
  if (!initialized_.load()) return;
  CThreadMessage message(MSG_SET_SOUNDS_SCALE);
  message.AddFloat(scale);
  message.AddFloat(seconds);
  message.AddByte(appliesTo2D ? 1 : 0);
  message.AddByte(appliesTo3D ? 1 : 0);
  PostMessage(message);
}

// Returns an id at once, before anything is heard, or -1 while the engine is not initialized. An
// id does not prove that the wave plays: the sound thread drops the request when the wave is not
// loaded or no source can be made.
int CSoundEngine::PlayWave(CSoundStub* stub, const char* name, bool looping, bool is2D, float volume,
                           float pitchRandom) {
  if (!initialized_.load()) return -1;
  const int playId = playIdCounter_.fetch_add(1);
  const int index = RegisterWave(name, !is2D);
  CThreadMessage message(MSG_PLAY_WAVE);
  message.AddPointer(stub);
  message.AddInt(index);
  message.AddByte(looping ? 1 : 0);
  message.AddByte(is2D ? 1 : 0);
  message.AddFloat(volume);
  message.AddFloat(pitchRandom);
  message.AddInt(playId);
  PostMessage(message);
  return playId;
}

void CSoundEngine::PrintStats() {
  PostCode(MSG_PRINT_STATS);
}

void CSoundEngine::_SetEAXGenericRoomLevel(int level) {
  if (!initialized_.load()) return;
  CThreadMessage message(MSG_SET_EAX_ROOM_LEVEL);
  message.AddInt(level);
  message.AddByte(0);
  PostMessage(message);
}

void CSoundEngine::ReleaseSceneSources() {
  SendCode(MSG_RELEASE_SCENE_SOURCES);
}

void CSoundEngine::SuspendUpdates() {
  SendCode(MSG_SUSPEND_UPDATES);
}

void CSoundEngine::ResumeUpdates() {
  gConsole->print(5, "Resume");
  PostCode(MSG_RESUME_UPDATES);
}

void CSoundEngine::SetListenerTransform(const float matrix[16], const float position[4]) {
  device_.SetListener(matrix, position);
}

// ---- sound thread

float CSoundEngine::GetScaleFactor(bool is3D) const {
  // The two flags outlive the fade: they say which kind of sound the scale applies to for as long
  // as it is set, not just while it moves.
  const bool applies = is3D ? scaleFade_.on3D : scaleFade_.on2D;
  return applies ? soundsScale_.load() : 1.0f;
}

void CSoundEngine::SetSoundsScaleOnThread(float scale, float seconds, bool on2D, bool on3D, double now) {
  scale = std::clamp(scale, 0.0f, 1.0f);
  seconds = std::max(seconds, 0.0f);
  scaleFade_.on2D = on2D;
  scaleFade_.on3D = on3D;
  const float current = soundsScale_.load();
  // A fade starts from the scale reached so far, so one that interrupts another does not jump:
  // going back to 1 when a fade-out has reached 0.4 runs from 0.4 to 1. A zero duration or an
  // unchanged scale takes effect at once, which also keeps zero out of duration for an active
  // fade.
  if (seconds > 0.000001f && std::abs(scale - current) > 0.000001f) {
    scaleFade_.active = true;
    scaleFade_.start = now;
    scaleFade_.from = current;
    scaleFade_.to = scale;
    scaleFade_.duration = seconds;
  } else {
    scaleFade_.active = false;
    soundsScale_.store(scale);
  }
  // Needed even when the scale is unchanged, since the 2D and 3D flags may have changed.
  device_.UpdateAllSources(now);
}

// A linear congruential generator: the multiplication wraps around on purpose, and the result, 0
// to 32767, comes from the upper bits because the low ones repeat after short cycles. A state of 0
// becomes 2531011 and yields 38.
int CSoundEngine::NextRandom() {
  random_ = random_ * 214013u + 2531011u;
  return static_cast<int>((random_ >> 16) & 0x7FFF);
}

void CSoundEngine::PlayRegisteredWave(CSoundStub* stub, double now, int index, bool looping, bool is3D,
                                      float volume, float pitchRandom, int playId) {
  volume = std::clamp(volume, 0.0f, 1.0f);
  CSoundSource* master = nullptr;
  char name[CWaveRecord::kNameSize] = {};
  {
    std::lock_guard lock(lock_);
    if (index < 0 || index >= static_cast<int>(waves_.size())) return;
    const CWaveRecord& record = waves_[static_cast<size_t>(index)];
    if (record.state != CWaveRecord::LOADED) return;
    master = record.masterSource;
    // The name is copied because the record may change or move once the lock is released. The
    // master can be used after that, since sources are released on this same thread.
    std::memcpy(name, record.name, sizeof name);
  }
  if (is3D && !stub) gConsole->print(1, "3D sound played w/o a stub: %s", name);
  CSoundSource* source = device_.CreatePlayingSource(master);
  if (!source) return;
  if (stub) {
    const CSoundStub::CState state = stub->GetState();
    const float p[4] = {state.position[0], state.position[1], state.position[2], 1.0f};
    source->SetPosition(p);
    source->maxDistance = state.soundRange;
    source->minDistancePercentage = state.minRangePercentage;
    stub->AddSource(source);
  }
  source->volume = volume;
  // The factor lies between 1 - pitchRandom and 1 + pitchRandom. With 0.1, a random value of 0
  // gives 0.9 and 32767 gives 1.1, so 44100 Hz becomes roughly 39690 to 48510 Hz.
  if (pitchRandom != 0.0f && source->frequency != 0) {
    const float factor = ((static_cast<float>(NextRandom()) / 32767.0f) - 0.5f) * pitchRandom * 2.0f + 1.0f;
    source->frequency = static_cast<int>(factor * static_cast<float>(source->frequency));
  }
  source->playId = playId;
  source->ownerStub = stub;
  // Comes after the position, range, volume and frequency are set, so the source starts with them
  // and not with its defaults.
  source->Start(looping ? CSoundSource::MODE_LOOPING : CSoundSource::MODE_ONE_SHOT, now);
  if (gGameDebugFeel && gGameDebugFeel->Report_all_played_sounds)
    gConsole->print(3, "Play wave: %s, vol: %f -> %f", name, volume, source->lastAppliedVolume);
}

// ---- start-up and release

void SetSoundStopFlag(const std::atomic<bool>* flag) {
  // Only the pointer is kept, so the flag must live until another one or null is set here.
  gStopFlag.store(flag);
}

bool IsSoundStopRequested() {
  const std::atomic<bool>* flag = gStopFlag.load();
  return flag && flag->load();
}

namespace {

// The window of a start that BeginSoundEngineStart began and FinishSoundEngineStart has not finished.
bool gSoundStartPending = false;
// These two have no lock, so the begin and the finish of a start belong on the same thread.
void* gSoundStartWindow = nullptr;

}  // namespace

void StartSoundEngine(void* window, uint32_t waitMs) {
  BeginSoundEngineStart(window);
  FinishSoundEngineStart(waitMs);
}

// Returns without waiting for the device, so the caller can do other start-up work while it opens
// and collect the result with FinishSoundEngineStart.
void BeginSoundEngineStart(void* window) {
  gSoundEngine.SetWindow(window);
  gSoundEngine.Start();
  gSoundStartPending = true;
  gSoundStartWindow = window;
}

void FinishSoundEngineStart(uint32_t waitMs) {
  // Makes a second call, or one without a start before it, do nothing.
  if (!gSoundStartPending) return;
  gSoundStartPending = false;
  void* window = gSoundStartWindow;
  // A thread that ended (no device) has nothing more to say: the wait ends with it.
  // On the real clock: a test's hand-driven counter does not move while start-up waits.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!gSoundEngine.IsStarted() && gSoundEngine.IsRunning() && !IsSoundStopRequested() &&
         std::chrono::steady_clock::now() < limit) {
    platform::Sleep(kStartupPollMs);
  }
  if (!gSoundEngine.IsStarted() && gSoundEngine.IsRunning()) {
    // A stop request ends the wait early: the game is ending, not short of a device.
    if (!IsSoundStopRequested()) gConsole->print(2, "Sound engine not initialized after 10sec");
    // The thread is still in the open, so it is left behind and no Initialize is sent: the game
    // goes on without sound.
    gSoundEngine.GiveUpDevice();
    return;
  }
  // Also reached when the thread has ended for lack of a device; Initialize then sees that it is
  // not running and returns.
  gSoundEngine.Initialize(window);
}

// False means that there is no intro music to play. True means that it was asked for, even if it
// had not started when the wait of up to 10 seconds ended.
bool StartIntroMusic() {
  if (!gGameFeel || !gGameFeel->Show_commercial_screens || !gUserInterfaceFeel ||
      gUserInterfaceFeel->Commercial_screen_music.IsEmpty()) {
    return false;
  }
  gSoundEngine._Music_Play(gUserInterfaceFeel->Commercial_screen_music.c_str(), false, 63, true, true);
  gSoundEngine._Music_Push();
  gSoundEngine._Music_SetLoopFile(0, gUserInterfaceFeel->Commercial_screen_loop_music.c_str());
  const double limit = NowSeconds() + 10.0;
  while (!gSoundEngine.IsMusicPlaying() && gSoundEngine.IsRunning() && gSoundEngine.IsStarted() &&
         !IsSoundStopRequested() && NowSeconds() < limit) {
    platform::Sleep(kStartupPollMs);
  }
  if (!gSoundEngine.IsMusicPlaying() && !IsSoundStopRequested())
    gConsole->print(2, "Intro music %s did not start; going on without waiting for it",
                    gUserInterfaceFeel->Commercial_screen_music.c_str());
  return true;
}

void ReleaseSoundEngine() {
  gConsole->print("releasing sound engine");
  const double start = NowSeconds();
  // Shutdown has to come first, since its message needs a running thread to handle it.
  gSoundEngine.Shutdown();
  gSoundEngine.Stop();
  gConsole->print("...done in %f", NowSeconds() - start);
}
