#pragma once
// CVideoSound: the sound of a playing video, read from the video file itself (platform/video's sound
// reader) and streamed through a half second of queued buffers on one relative voice, at the Game
// setting Music_volume. Sound thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/VideoReader.h"

namespace platform {
class CAudioBuffer;
class CAudioSource;
}  // namespace platform

class CVideoSound {
 public:
  static constexpr int kBuffers = 4;
  static constexpr int kBufferMs = 125;
  // The slowest stream whose buffer holds a sample: 8 Hz.
  static constexpr int kMinRate = (1000 + kBufferMs - 1) / kBufferMs;

  // The sound of the AVI file at the disk path; null without a sound stream (silently) or when it cannot
  // be decoded, its rate is below kMinRate or no voice is left (logged).
  static std::unique_ptr<CVideoSound> Create(const char* path);
  ~CVideoSound();
  CVideoSound(const CVideoSound&) = delete;
  CVideoSound& operator=(const CVideoSound&) = delete;

  // Skips the sound's first `offsetSeconds` (the picture's clock already ran that long), fills the
  // buffers and plays.
  void Start(double offsetSeconds);
  // Queues decoded sound into the played buffers; a decoding error ends the sound (logged).
  void Refill();
  // Decoded to its end and every queued buffer played.
  bool HasEnded() const;
  const std::string& GetPath() const { return path_; }
  int GetChannels() const { return reader_.GetChannels(); }
  int GetRate() const { return reader_.GetRate(); }

 private:
  CVideoSound() = default;
  bool FillBuffer(platform::CAudioBuffer& buffer);
  void ApplyVolume();

  std::string path_;
  platform::CVideoSoundReader reader_;
  bool decoding_ = true;
  std::unique_ptr<platform::CAudioSource> voice_;
  std::array<std::unique_ptr<platform::CAudioBuffer>, kBuffers> buffers_;
  int queued_ = 0;
  std::vector<int16_t> pcm_;
};
