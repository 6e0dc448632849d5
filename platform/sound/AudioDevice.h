#pragma once
// Sound output on OpenAL Soft: one device with its context, buffers of 16-bit PCM and the sources that
// play them (a whole buffer, or a queue of buffers for streaming).
//
// The engine opens one device on its sound thread and makes every call from that thread; only Render
// (the loopback device's mixer) may be called from another thread. Which device Open makes is chosen
// process-wide: the system's default output, OpenAL Soft's loopback device (rendered on request, as
// fast as the caller asks: the tests), or a named device (a name no driver knows makes Open fail).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct CAudioDeviceRequest {
  enum EKind : uint8_t { DEFAULT, LOOPBACK, NAMED };
  EKind kind = DEFAULT;
  std::string name;  // NAMED only
};
void SetAudioDeviceRequest(const CAudioDeviceRequest& request);
CAudioDeviceRequest GetAudioDeviceRequest();

class CAudioDevice {
 public:
  // Opens the requested device with a context mixing at `frequency` Hz that has at least
  // `stereoSources` stereo sources, and makes the context current. Null, with the reason and the
  // library's error code, when the device or its context cannot be made.
  static std::unique_ptr<CAudioDevice> Open(int frequency, int stereoSources, std::string& error,
                                            uint32_t& errorCode);
  ~CAudioDevice();
  CAudioDevice(const CAudioDevice&) = delete;
  CAudioDevice& operator=(const CAudioDevice&) = delete;

  int GetMonoSources() const { return monoSources_; }
  int GetStereoSources() const { return stereoSources_; }
  int GetFrequency() const { return frequency_; }
  bool IsLoopback() const { return loopback_; }

  // Loopback device only: mixes `frames` frames of interleaved 16-bit stereo into out. Any thread.
  void Render(int16_t* out, int frames);

  // Holds back source and listener changes until ProcessUpdates applies them together.
  void DeferUpdates();
  void ProcessUpdates();

  // The listener's position and orientation (unit front and up vectors).
  void SetListener(const float position[3], const float front[3], const float up[3]);
  // Whether the device offers effects (reverb slots and source filters).
  bool HasEffects() const { return effects_; }

 private:
  CAudioDevice() = default;
  void* device_ = nullptr;   // ALCdevice
  void* context_ = nullptr;  // ALCcontext
  int monoSources_ = 0;
  int stereoSources_ = 0;
  int frequency_ = 0;
  bool loopback_ = false;
  bool effects_ = false;
  void (*defer_)() = nullptr;  // AL_SOFT_deferred_updates, when the library has it
  void (*process_)() = nullptr;
};

// One block of 16-bit PCM, mono or stereo.
class CAudioBuffer {
 public:
  CAudioBuffer();  // makes the buffer object; IsValid tells whether it exists
  ~CAudioBuffer();
  CAudioBuffer(const CAudioBuffer&) = delete;
  CAudioBuffer& operator=(const CAudioBuffer&) = delete;

  bool IsValid() const { return id_ != 0; }
  // Copies the samples in; false (and an error text) when the library refuses them.
  bool SetData(int channels, int rate, const void* pcm, int32_t bytes);
  unsigned GetId() const { return id_; }

 private:
  unsigned id_ = 0;
};

// One voice. Positions are relative to the listener for a source made relative (2D sounds, and 3D
// sounds placed by the engine itself); pan -1 (left) .. 1 (right) places such a source around the
// listener at distance 1.
class CAudioSource {
 public:
  CAudioSource();  // makes the source object; IsValid is false when the device has no voice left
  ~CAudioSource();
  CAudioSource(const CAudioSource&) = delete;
  CAudioSource& operator=(const CAudioSource&) = delete;

  bool IsValid() const { return id_ != 0; }

  // A whole buffer, played once or looping; null detaches it.
  void SetBuffer(const CAudioBuffer* buffer);
  // Streaming: buffers are queued behind each other; Unqueue returns the ids of the played ones.
  void Queue(const CAudioBuffer& buffer);
  std::vector<unsigned> UnqueueProcessed();
  int GetQueued() const;

  void Play();
  // Pauses: the position is kept and Play continues from it.
  void Pause();
  // Stops and rewinds; queued buffers count as processed.
  void Stop();
  bool IsPlaying() const;
  bool IsStopped() const;  // played to its end, stopped, or never started

  void SetLooping(bool looping);
  void SetGain(float gain);
  void SetPitch(float pitch);
  // Relative sources follow the listener and are not attenuated by distance.
  void SetRelative(bool relative);
  void SetPan(float pan);
  void SetPosition(float x, float y, float z);
  // Inverse distance, clamped: full level up to `reference` (kept above 0), falling with `rolloff`
  // beyond it, no further fall past `maximum`.
  void SetDistances(float reference, float maximum, float rolloff);
  // Seconds played of what is queued or set (the current buffer's offset plus the processed ones).
  float GetSecondsOffset() const;

  // Effects (devices with HasEffects only; otherwise nothing): the direct path through a low-pass
  // filter, and the first auxiliary send into a reverb slot through one of its own. Gains 0..1 of the
  // whole band and of the high frequencies.
  void SetDirectFilter(float gain, float gainHF);
  void SetReverbSend(const class CAudioReverb* reverb, float gain, float gainHF);
  // The direct filter's gains as the library holds them; false without one.
  bool GetDirectFilter(float& gain, float& gainHF) const;

 private:
  unsigned id_ = 0;
  unsigned directFilter_ = 0;
  unsigned sendFilter_ = 0;
};

// The parameters of an EAX-style reverb in the library's units (linear gains, density 0..1).
struct CReverbParameters {
  float density = 1, diffusion = 1, gain = 0.32f, gainHF = 0.89f, gainLF = 1;
  float decayTime = 1.49f, decayHFRatio = 0.83f, decayLFRatio = 1;
  float reflectionsGain = 0.05f, reflectionsDelay = 0.007f, reflectionsPan[3] = {0, 0, 0};
  float lateReverbGain = 1.26f, lateReverbDelay = 0.011f, lateReverbPan[3] = {0, 0, 0};
  float echoTime = 0.25f, echoDepth = 0, modulationTime = 0.25f, modulationDepth = 0;
  float airAbsorptionGainHF = 0.994f, hfReference = 5000, lfReference = 250, roomRolloffFactor = 0;
  bool decayHFLimit = true;
};

// One auxiliary effect slot holding an EAX reverb effect. Devices with HasEffects only.
class CAudioReverb {
 public:
  CAudioReverb();  // IsValid is false when the library gives no slot or effect
  ~CAudioReverb();
  CAudioReverb(const CAudioReverb&) = delete;
  CAudioReverb& operator=(const CAudioReverb&) = delete;

  bool IsValid() const { return slot_ != 0 && effect_ != 0; }
  // Sets the parameters (each clamped to the library's range) and loads the effect into the slot.
  void Apply(const CReverbParameters& parameters);
  // Reads the effect's parameters back from the library.
  bool Read(CReverbParameters& out) const;
  unsigned GetSlot() const { return slot_; }

 private:
  unsigned slot_ = 0;
  unsigned effect_ = 0;
};

enum class EAudioError : uint8_t {
  NONE,
  INVALID_NAME,
  INVALID_ENUM,
  INVALID_VALUE,
  INVALID_OPERATION,
  OUT_OF_MEMORY
};
// The library's first error since the previous call, and clears it.
EAudioError TakeAudioError();

}  // namespace platform
