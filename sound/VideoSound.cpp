/*
 * Plays the sound track of a video beside its picture. Samples go from the reader into pcm_, a
 * scratch vector shared by skipping and filling, then into a buffer and onto the voice's queue.
 * Start follows Create once, and Refill must then run regularly; queued_ counts the buffers on the
 * voice. Once decoding_ turns false it stays so, and HasEnded waits only for the queue to play
 * out.
 */
#include "sound/VideoSound.h"

#include <algorithm>
#include <cmath>

#include "core/log/Console.h"
#include "core/settings/GameFeel.h"
#include "platform/sound/AudioDevice.h"
#include "sound/SoundVolume.h"

namespace {

// Frames decoded and dropped per read while skipping to the picture's time.
constexpr int kSkipBlock = 4096;

}  // namespace

std::unique_ptr<CVideoSound> CVideoSound::Create(const char* path) {
  std::unique_ptr<CVideoSound> sound(new CVideoSound());
  sound->path_ = path ? path : "";
  if (!sound->reader_.Open(sound->path_.c_str())) {
    // A video that simply has no sound is normal and is not reported.
    if (!sound->reader_.HasNoSound() && gConsole)
      gConsole->print(1, "Video %s plays without sound: %s", sound->path_.c_str(),
                      sound->reader_.GetLastError());
    return nullptr;
  }
  // A buffer holds kBufferMs of sound: a stream of fewer samples a second fills none of them.
  if (sound->reader_.GetRate() < kMinRate) {
    if (gConsole)
      gConsole->print(1, "Video %s plays without sound: its sound's rate of %d Hz is below %d Hz",
                      sound->path_.c_str(), sound->reader_.GetRate(), kMinRate);
    return nullptr;
  }
  sound->voice_ = std::make_unique<platform::CAudioSource>();
  if (!sound->voice_->IsValid()) {
    if (gConsole) gConsole->print(2, "Video %s plays without sound: no voice is left", sound->path_.c_str());
    return nullptr;
  }
  for (auto& buffer : sound->buffers_) {
    buffer = std::make_unique<platform::CAudioBuffer>();
    if (!buffer->IsValid()) return nullptr;
  }
  sound->voice_->SetRelative(true);
  return sound;
}

CVideoSound::~CVideoSound() {
  voice_.reset();  // the voice lets go of its queue before the buffers go
}

// The setting is the only volume here. Refill calls this on each pass, so a change is heard while
// the video plays.
void CVideoSound::ApplyVolume() {
  const float setting = gGameFeel ? gGameFeel->Music_volume : 63.0f;
  voice_->SetGain(MillibelsToGain(VolumeToMillibels(setting / 63.0f)));
}

void CVideoSound::Start(double offsetSeconds) {
  // The skip ends at the stream's end at the latest; the count only bounds the reads.
  const double wanted = std::isfinite(offsetSeconds) ? std::max(0.0, offsetSeconds) : 0.0;
  // The bound of an hour also keeps the conversion to an integer in range. An offset of 1.5 s at
  // 22050 Hz skips 33075 frames.
  int64_t skip = static_cast<int64_t>(std::min(wanted, 3600.0) * reader_.GetRate());
  while (skip > 0 && decoding_) {
    // Read appends to the vector, so without clearing the skipped sound would pile up.
    pcm_.clear();
    const int read = reader_.Read(pcm_, static_cast<int>(std::min<int64_t>(skip, kSkipBlock)));
    if (read <= 0) {
      if (read < 0 && gConsole)
        gConsole->print(1, "Video %s: its sound stopped: %s", path_.c_str(), reader_.GetLastError());
      decoding_ = false;
      break;
    }
    skip -= read;
  }
  for (auto& buffer : buffers_) {
    if (!FillBuffer(*buffer)) break;
    voice_->Queue(*buffer);
    ++queued_;
  }
  ApplyVolume();
  voice_->Play();
}

// Repeats short reads until the buffer is full: 2756 frames at 22050 Hz. False means there is
// nothing to queue.
bool CVideoSound::FillBuffer(platform::CAudioBuffer& buffer) {
  if (!decoding_) return false;
  const int wanted = reader_.GetRate() * kBufferMs / 1000;
  pcm_.clear();
  while (static_cast<int>(pcm_.size()) / reader_.GetChannels() < wanted) {
    const int have = static_cast<int>(pcm_.size()) / reader_.GetChannels();
    const int read = reader_.Read(pcm_, std::max(1, wanted - have));
    if (read > 0) continue;
    // Zero is the end of the stream, a negative result an error. Either way, samples already
    // gathered are still played.
    if (read < 0 && gConsole)
      gConsole->print(1, "Video %s: its sound stopped: %s", path_.c_str(), reader_.GetLastError());
    decoding_ = false;
    break;
  }
  if (pcm_.empty()) return false;
  return buffer.SetData(reader_.GetChannels(), reader_.GetRate(), pcm_.data(),
                        static_cast<int32_t>(pcm_.size() * sizeof(int16_t)));
}

void CVideoSound::Refill() {
  if (!voice_) return;
  ApplyVolume();
  const std::vector<unsigned> played = voice_->UnqueueProcessed();
  queued_ = std::max(0, queued_ - static_cast<int>(played.size()));
  for (auto& buffer : buffers_) {
    // Only buffers the voice has given back may be overwritten.
    if (std::find(played.begin(), played.end(), buffer->GetId()) == played.end()) continue;
    if (!FillBuffer(*buffer)) continue;
    voice_->Queue(*buffer);
    ++queued_;
  }
  // A voice that ran dry while more was coming plays on.
  if (queued_ > 0 && voice_->IsStopped()) voice_->Play();
}

bool CVideoSound::HasEnded() const {
  // The end of decoding alone is too early, as the last buffers are still sounding. A stopped
  // voice counts as finished even before Refill has taken its buffers back.
  return !decoding_ && (queued_ == 0 || voice_->IsStopped());
}
