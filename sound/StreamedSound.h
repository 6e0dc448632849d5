#pragma once
// CStreamedSound: one Ogg Vorbis file of the "sounds" mount streamed through a half second of queued
// buffers (music); CSpeechSound adds the speaker's stub, the caller's playing flag, its own volume
// settings and the mouth envelope. Sound thread only, except the playing flag and the stub's mouth
// value, which the main thread reads.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "sound/OggDecoder.h"

namespace platform {
class CAudioBuffer;
class CAudioSource;
}  // namespace platform

class CSoundStub;

class CStreamedSound {
 public:
  static constexpr int kBuffers = 4;
  static constexpr int kBufferMs = 125;  // four of them: half a second queued
  static constexpr int kNameSize = 260;

  // The stream of a file that exists in "sounds", ends in ".ogg" (any case) and decodes; null (logged)
  // otherwise.
  static std::unique_ptr<CStreamedSound> Create(const char* fileName);
  virtual ~CStreamedSound();
  CStreamedSound(const CStreamedSound&) = delete;
  CStreamedSound& operator=(const CStreamedSound&) = delete;

  // From the beginning of its file: decoder reopened when it has decoded, buffers refilled, volume
  // applied, playing.
  void Restart(double now);
  // Queues decoded audio into the played buffers; a music that ran out continues with its loop file.
  void Refill(double now);
  // Clamps the volume to 0..63, keeps it and applies it (scaled by the volume setting when asked).
  void SetVolume(int value);
  void Pause();
  void Play();
  bool IsPlaying() const;
  // Advances a volume fade; true on the pass that ends one.
  bool UpdateFade(double now);
  void StartFade(int target, float seconds, double now);

  char fileName[kNameSize] = {};
  char loopFileName[kNameSize] = {};
  char currentName[kNameSize] = {};
  int volume = 63;
  bool scaleBySetting = true;
  bool continueWithLoopFile = true;
  bool ended = false;     // ran out without a loop file: silence from now on
  bool decoding = true;   // the decoder still delivers
  bool endKnown = false;  // the decoder ran dry; endTime is when the queued audio has played out
  double endTime = 0.0;
  struct CFade {
    bool active = false;
    int from = 0, target = 0;
    double start = 0.0, end = 0.0;
  } fade;

  int GetChannels() const { return channels_; }
  int GetRate() const { return rate_; }
  platform::CAudioSource* GetVoice() const { return voice_.get(); }

 protected:
  CStreamedSound() = default;
  bool Open(const char* fileName);
  // The volume value 0..63 sent to the voice.
  virtual int ScaledVolume() const;
  // The new samples of a refill (the speech's mouth analysis).
  virtual void Analyse(const int16_t* pcm, size_t frames) {
    (void)pcm;
    (void)frames;
  }

 private:
  bool FillBuffer(platform::CAudioBuffer& buffer, double now);
  // Seconds of queued audio not yet played.
  double QueuedSeconds() const;

  OggDecoder decoder_;
  int channels_ = 0;
  int rate_ = 0;
  bool hasDecoded_ = false;
  std::unique_ptr<platform::CAudioSource> voice_;
  std::array<std::unique_ptr<platform::CAudioBuffer>, kBuffers> buffers_;
  void Unqueue(size_t count);
  std::deque<double> queuedSeconds_;  // lengths of the queued buffers, oldest first
  std::vector<int16_t> staging_;
  size_t stagingRead_ = 0;
};

// Where positioned speech is heard from: the listener's place and frame, and the engine's 3D settings.
struct CSpeechListener {
  const float* position = nullptr;  // x, y, z, w
  const float* matrix = nullptr;    // 16 floats, rows first
  bool hardware3D = false;
  float minDistanceMult = 1.0f;
  float maxDistanceMult = 1.0f;
};

class CSpeechSound : public CStreamedSound {
 public:
  static constexpr int kEnvelopeSize = 8000;

  static std::unique_ptr<CSpeechSound> Create(const char* fileName);
  // Writes 0 into the caller's playing flag.
  ~CSpeechSound() override;

  // Binds the stub and the caller's flag (either may be null); the mouth analysis starts at now.
  void Bind(CSoundStub* stub, uint8_t* playingFlag, double now);
  // Clears the stub and flag pointers (the stub's mouth value drops to 0); the speech plays on unbound.
  void Detach();
  // Volume fade and volume, every pass. A positional speech bound to a stub is placed at the stub: by
  // the library within the stub's range with 3D hardware on, else by a linear fall over the range and a
  // pan; other speech plays as it came.
  void Update(double now, const CSpeechListener* listener = nullptr);
  // The mouth value from the envelope, smoothed, into the stub.
  void UpdateMouth(double now);
  void SetSpeechVolume(int value, float seconds, double now);
  void SetFlag(uint8_t value);

  CSoundStub* stub = nullptr;
  uint8_t* playingFlag = nullptr;
  bool volumeChanged = true;
  // Asked for by the speaker and allowed by its template; the engine decides at the start.
  bool positional = false;

  int GetEnvelopeCount() const { return envelopeCount_; }
  float GetEnvelopeAmplitude(int index) const { return envelope_[static_cast<size_t>(index)].amplitude; }
  float GetMouthValue() const { return mouth_; }

 protected:
  int ScaledVolume() const override;
  void Analyse(const int16_t* pcm, size_t frames) override;

 private:
  CSpeechSound() = default;
  struct CEntry {
    float amplitude = 0.0f;
    float time = 0.0f;
  };
  int peakMin_ = 65536, peakMax_ = -65536;
  float windowCounter_ = 0.0f;
  int envelopeCount_ = 0;
  float lastAmplitude_ = 0.0f;
  double startTime_ = 0.0;
  float mouth_ = 0.0f;
  double lastMouthUpdate_ = 0.0;
  std::vector<CEntry> envelope_ = std::vector<CEntry>(kEnvelopeSize);
};
