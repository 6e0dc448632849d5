#pragma once
// CSoundSource: one sound of the device. A master source holds a loaded wave (a whole PCM buffer for a
// WAV file, the compressed file for an Ogg wave); a playing source is a voice duplicated from a master:
// it shares the master's buffer, or decodes the master's compressed file into a queue of short buffers
// of its own. Sound thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/OggDecoder.h"

namespace platform {
class CAudioBuffer;
class CAudioSource;
}  // namespace platform

class CSoundDevice;
class CSoundStub;

// The compressed file of an Ogg wave, shared by its master and every playing instance.
struct COggWaveData {
  std::vector<uint8_t> block;
  int channels = 0;
  int rate = 0;
};

// The decoding side of a playing Ogg instance: its own decoder on the shared block and a queue of
// kStreamBuffers buffers of kStreamBufferMs each.
struct COggStream {
  static constexpr int kStreamBuffers = 4;
  static constexpr int kStreamBufferMs = 125;

  OggDecoder decoder;
  std::array<std::unique_ptr<platform::CAudioBuffer>, kStreamBuffers> buffers;
  std::vector<int16_t> staging;  // decoded samples not yet queued
  size_t stagingRead = 0;
  bool decoding = false;
  bool finished = false;
};

class CSoundSource {
 public:
  enum EMode : int32_t { MODE_LOOPING = 0, MODE_ONE_SHOT = 1 };

  explicit CSoundSource(CSoundDevice& device);
  // A master gives its data size back to the engine's loaded-bytes count.
  ~CSoundSource();
  CSoundSource(const CSoundSource&) = delete;
  CSoundSource& operator=(const CSoundSource&) = delete;

  // Loads a master from the "sounds" mount, preferring the ".ogg" file of the same base name: 0, or
  // -1 when the file is missing, damaged or of a format that does not play (logged).
  int LoadFromFile(const char* fileName);
  int LoadOggData(const char* fileName);
  // Stops and frees the library objects; the record stays.
  void ReleaseBuffers();
  bool HasData() const { return buffer != nullptr || ogg != nullptr; }

  // Starts playing once (auto-released after its length and half a second) or looping.
  void Start(int32_t playMode, double now);
  // Applies volume, distance and pan, and starts or stops the voice by them.
  void Update(double now);
  void SetPosition(const float p[4]);
  // A volume fade to `to` (0..1) over seconds; at once for 0 seconds or less.
  void Fade(float to, float seconds, double now);
  // Remembers the volume (the fade's target while fading); RestoreVolume fades back to it.
  void StoreVolume();
  void RestoreVolume(float seconds, double now);
  // Switches between looping and one-shot, starting again when the mode changes.
  void SetLooping(bool looping, double now);
  // A new playback rate in Hz (ignored at 100 Hz or below), glided over seconds when above 0.
  void SetFrequency(int hz, float seconds, double now);
  // End a running fade or glide (the engine's active fade count drops).
  void EndFade();
  void EndGlide();

  // Ogg instances: queues decoded audio into every played (or, with whole, every) buffer.
  void Refill(bool whole);

  char name[260] = {};
  CSoundDevice& device;
  std::unique_ptr<platform::CAudioBuffer> buffer;  // WAV master
  std::unique_ptr<platform::CAudioSource> voice;   // playing source
  std::shared_ptr<const COggWaveData> ogg;         // Ogg master and instances
  std::unique_ptr<COggStream> stream;              // Ogg instance
  CSoundSource* master = nullptr;
  CSoundStub* ownerStub = nullptr;
  // The stub whose play list holds the source, and the list's links.
  CSoundStub* playListStub = nullptr;
  CSoundSource* stubPrev = nullptr;
  CSoundSource* stubNext = nullptr;

  bool duplicate = false;
  bool audible = false;
  bool waitingToStart = false;
  int32_t dataSize = 0;
  int32_t channels = 0;
  int32_t rate = 0;
  int32_t bytesPerSecond = 0;

  float volume = 1.0f;
  float lastAppliedVolume = -1.0f;  // the gain the engine's own 3D placement last gave the voice
  int32_t playId = -1;
  int32_t frequency = 0;
  float position[4] = {0, 0, 0, 1};
  float maxDistance = -1.0f;
  float minDistancePercentage = -1.0f;
  double startTime = 0.0;
  double endTime = 0.0;
  bool autoRelease = false;
  int32_t mode = MODE_ONE_SHOT;
  bool is3D = false;
  float length = 0.0f;  // seconds
  struct CFade {
    bool active = false;
    float from = 0.0f, to = 0.0f;
    double start = 0.0;
    float duration = 0.0f;
  } fade;
  float storedVolume = -1.0f;
  struct CGlide {
    bool active = false;
    int from = 0, to = 0;
    double start = 0.0;
    float duration = 0.0f;
  } glide;

 private:
  // Fills one buffer with up to one buffer's worth of decoded audio; false when nothing was left.
  bool FillStreamBuffer(platform::CAudioBuffer& target);
  void PlayVoice();
  void PauseVoice();
  void ApplyRoomAndOcclusion();
};
