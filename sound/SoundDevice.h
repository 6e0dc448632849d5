#pragma once
// CSoundDevice: the output device of the sound thread and every sound source on it. Sources below the
// preload mark are the masters of loaded waves, the others playing sources duplicated from them.
// Embedded in CSoundEngine; used on the sound thread only, except SetListener and GiveUpOpen, which any
// thread may call, and AllowOpen, called before the thread starts.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class CAudioDevice;
class CAudioReverb;
enum class EAudioError : uint8_t;
}  // namespace platform

class CSoundEngine;
class CSoundSource;
class CSoundStub;
struct CDeviceOpen;

// How the output device is opened: the library's own open unless one is set (tests put a stand-in
// here, such as a driver that does not answer). An empty function restores the library's.
using SoundDeviceOpener = std::function<std::unique_ptr<platform::CAudioDevice>(
    int frequency, int stereoSources, std::string& error, uint32_t& errorCode)>;
void SetSoundDeviceOpener(SoundDeviceOpener opener);

class CSoundDevice {
 public:
  static constexpr int kFrequency = 44100;
  static constexpr int kStereoSourcesWanted = 16;
  static constexpr int kHardwareVoicesNeeded = 9;  // both counts above 8: 3D capable

  explicit CSoundDevice(CSoundEngine& engine);
  ~CSoundDevice();
  CSoundDevice(const CSoundDevice&) = delete;
  CSoundDevice& operator=(const CSoundDevice&) = delete;

  // Opens the output device at 44.1 kHz and logs its voices; false (logged) when it cannot be opened
  // or when the wait for it is given up. The open itself runs on a thread of its own (see GiveUpOpen).
  bool Init();
  // Any thread: a waiting Init returns false at once, and so does every later one until AllowOpen.
  // A driver still busy in the open is left to it; what it opens late is closed on its own thread.
  void GiveUpOpen();
  void AllowOpen();
  // Releases every source's library objects and the device; the source records are deleted.
  void Release();
  bool HasDevice() const { return audio_ != nullptr; }
  // The open device (the tests render the loopback device through it); null without one.
  platform::CAudioDevice* GetAudioDevice() const { return audio_.get(); }
  CSoundEngine& GetEngine() const { return engine_; }

  // A new master source at the preload mark; null without a device.
  CSoundSource* CreateMasterSource(bool is3D);
  // A playing source duplicated from the master; null without a device, without master data or when no
  // voice is left.
  CSoundSource* CreatePlayingSource(CSoundSource* master);
  // Frees and deletes one source (nothing when it is not on the list).
  void ReleaseSource(CSoundSource* source);
  // Releases one-shot sources whose end time (seconds, universal clock) has come.
  void ReleaseEndedSources(double now);
  // Releases every playing source (shut-down).
  void ReleasePlayingSources();
  // Releases the playing sources of the scene (everything above the preload mark).
  void ReleaseSourcesAboveMark();
  // Makes every source's library objects again for the current 3D mode and restarts what played.
  void RecreateBuffers(double now);
  // Once per sound-thread pass: ended sources, refills of Ogg instances.
  void FrameUpdate(double now);
  // Applies every source again (volume, distance, pan), as after a change of the listener or setting.
  void UpdateAllSources(double now);

  // The stub list (sound thread): a new stub at the head; deletion releases the stub's looping
  // sources, lets its one-shot ones play out unbound and deletes the stub.
  void AddStub(CSoundStub* stub);
  void DeleteStub(CSoundStub* stub);
  CSoundStub* GetFirstStub() const { return stubs_; }

  // The room reverb: sets the preset's parameters on the reverb slot unless that row is already
  // applied. Null without effects.
  void ApplyReverbPreset(int index);
  platform::CAudioReverb* GetReverb() const { return reverb_.get(); }
  int GetAppliedPreset() const { return appliedPreset_; }

  // The listener: the camera's 4x4 orientation (row by row) and position. Any thread.
  void SetListener(const float matrix[16], const float position[4]);
  // The sound thread's copy, taken once per pass; true when it changed since the previous take.
  bool TakeListener();
  const float* GetListenerPosition() const { return listenerPosition_; }
  const float* GetListenerMatrix() const { return listenerMatrix_; }

  int GetSourceCount() const { return static_cast<int>(sources_.size()); }
  CSoundSource* GetSource(int index) const { return sources_[static_cast<size_t>(index)].get(); }
  int GetPreloadMark() const { return preloadMark_; }
  int GetOggSourceCount() const { return static_cast<int>(oggSources_.size()); }

 private:
  void DeleteSourceAt(size_t index);
  std::unique_ptr<platform::CAudioDevice> OpenDevice(std::string& error, uint32_t& code, bool& givenUp);

  CSoundEngine& engine_;
  std::unique_ptr<platform::CAudioDevice> audio_;
  std::vector<std::unique_ptr<CSoundSource>> sources_;
  int preloadMark_ = 0;
  std::vector<CSoundSource*> oggSources_;
  CSoundStub* stubs_ = nullptr;
  std::unique_ptr<platform::CAudioReverb> reverb_;
  int appliedPreset_ = -1;
  int appliedRoomLevel_ = 0;

  std::mutex openLock_;
  std::shared_ptr<CDeviceOpen> opening_;  // the open being waited for, guarded by openLock_
  bool openGivenUp_ = false;              // guarded by openLock_

  std::mutex listenerLock_;
  float sharedMatrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float sharedPosition_[4] = {0, 0, 0, 1};
  int32_t listenerChanges_ = 1;  // guarded by listenerLock_
  int32_t listenerSeen_ = 0;
  float listenerMatrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float listenerPosition_[4] = {0, 0, 0, 1};
};

// The warning text of a sound-library error, where a DirectSound text fits it; logs nothing for others.
void LogSoundError(platform::EAudioError error);
