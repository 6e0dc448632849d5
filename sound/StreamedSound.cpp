/*
 * Plays Ogg Vorbis files through a small ring of queued buffers. The decoder yields blocks into
 * staging_, FillBuffer cuts them into buffer-sized pieces, and the voice plays the pieces in queue
 * order. Create only opens the file and its voice; Restart fills the queue and starts it, and
 * Refill must then be called often enough that the queue does not run empty. Speech hooks into the
 * same path: each decoded block also passes through Analyse, which builds an amplitude envelope
 * that UpdateMouth later reads against the clock. Bind therefore has to come before Restart, or
 * the first blocks leave no envelope.
 */
#include "sound/StreamedSound.h"

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "core/log/Console.h"
#include "core/settings/GameFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/FileSystem.h"
#include "platform/sound/AudioDevice.h"
#include "sound/SoundStub.h"
#include "sound/SoundVolume.h"

namespace {

// The length test comes first because length - 4 would wrap around for a shorter name.
bool HasOggExtension(const char* name) {
  const size_t length = std::strlen(name);
  return length >= 4 && strcasecmp(name + length - 4, ".ogg") == 0;
}

// Cuts a longer name to 259 characters plus the terminator. A null name gives an empty string,
// which for loopFileName means that there is nothing to loop.
void CopyName(char (&out)[CStreamedSound::kNameSize], const char* name) {
  std::snprintf(out, sizeof out, "%s", name ? name : "");
}

}  // namespace

std::unique_ptr<CStreamedSound> CStreamedSound::Create(const char* fileName) {
  std::unique_ptr<CStreamedSound> stream(new CStreamedSound());
  if (!stream->Open(fileName)) return nullptr;
  return stream;
}

bool CStreamedSound::Open(const char* name) {
  if (!name || !*name) return false;
  if (!HasOggExtension(name)) {
    gConsole->print(2, "Stream '%s' refused: only Ogg Vorbis files stream", name);
    return false;
  }
  if (!gFileSystem->FileExists(name, nullptr, "sounds")) {
    gConsole->print(2, "Stream '%s' refused: the file is not in sounds", name);
    return false;
  }
  if (!decoder_.Open(name, nullptr, 0)) {
    gConsole->print(2, "Stream '%s' refused: it does not decode", name);
    return false;
  }
  // These two values hold for the stream's whole life: buffer sizes and durations are computed
  // from them, so a loop file has to match them.
  channels_ = decoder_.GetChannels();
  rate_ = decoder_.GetRate();
  voice_ = std::make_unique<platform::CAudioSource>();
  if (!voice_->IsValid()) return false;
  for (auto& b : buffers_) {
    b = std::make_unique<platform::CAudioBuffer>();
    if (!b->IsValid()) return false;
  }
  voice_->SetRelative(true);
  CopyName(fileName, name);
  // A stream loops on itself until the caller writes another name here.
  CopyName(loopFileName, name);
  CopyName(currentName, name);
  return true;
}

CStreamedSound::~CStreamedSound() {
  voice_.reset();  // the voice lets go of its queue before the buffers go
}

// The setting counts 63 as full. Volume 50 at setting 40 gives 2000 / 63 = 31.7, cut to 31.
int CStreamedSound::ScaledVolume() const {
  if (!scaleBySetting) return volume;
  const float setting = gGameFeel ? gGameFeel->Music_volume : 63.0f;
  return static_cast<int>(static_cast<float>(volume) * setting / 63.0f);
}

// Keeps the unscaled value, so calling it again with the same volume picks up a changed setting.
// ScaledVolume is virtual, which gives speech its own scaling here.
void CStreamedSound::SetVolume(int value) {
  volume = std::clamp(value, 0, 63);
  if (voice_) voice_->SetGain(MillibelsToGain(VolumeToMillibels(static_cast<float>(ScaledVolume()) / 63.0f)));
}

void CStreamedSound::Restart(double now) {
  // A stream that has not decoded yet still stands at its beginning and needs no reopening.
  // Otherwise the decoder may be inside the loop file, so the name goes back to fileName as well.
  if (hasDecoded_) {
    decoder_.Close();
    CopyName(currentName, fileName);
    decoder_.Open(currentName, nullptr, 0);
    hasDecoded_ = false;
  }
  // The voice is stopped before unqueuing so that it can give back its whole queue; the recorded
  // lengths and the staged samples of the old position go with it.
  voice_->Stop();
  voice_->UnqueueProcessed();
  queuedSeconds_.clear();
  staging_.clear();
  stagingRead_ = 0;
  decoding = decoder_.IsOpen();
  ended = false;
  endKnown = false;
  // A file shorter than the queue leaves the later buffers unqueued.
  for (size_t i = 0; i < buffers_.size(); ++i) {
    if (FillBuffer(*buffers_[i], now)) voice_->Queue(*buffers_[i]);
  }
  SetVolume(volume);
  voice_->Play();
}

// The offset is how far the voice has played into its queue. Three buffers of 0.125 s with an
// offset of 0.05 s leave 0.325 s.
double CStreamedSound::QueuedSeconds() const {
  double queued = 0.0;
  for (double seconds : queuedSeconds_) queued += seconds;
  return std::max(0.0, queued - voice_->GetSecondsOffset());
}

void CStreamedSound::Unqueue(size_t count) {
  for (size_t i = 0; i < count && !queuedSeconds_.empty(); ++i) queuedSeconds_.pop_front();
}

// Gathers up to one buffer of samples and records its length in queuedSeconds_. On true the caller
// must queue the buffer at once, or the recorded lengths no longer match the voice's queue.
bool CStreamedSound::FillBuffer(platform::CAudioBuffer& buffer, double now) {
  // Counts samples of all channels. For 44100 Hz stereo this is 5512 frames, so 11024 samples;
  // dividing before multiplying by the channels keeps frames whole.
  const size_t wanted = static_cast<size_t>(rate_) * kBufferMs / 1000 * static_cast<size_t>(channels_);
  std::vector<int16_t> pcm;
  pcm.reserve(wanted);
  while (pcm.size() < wanted && decoding) {
    // A decoded block rarely ends where a buffer does, so its rest waits in staging_ for the next
    // buffer.
    if (stagingRead_ < staging_.size()) {
      const size_t n = std::min(wanted - pcm.size(), staging_.size() - stagingRead_);
      pcm.insert(pcm.end(), staging_.begin() + static_cast<ptrdiff_t>(stagingRead_),
                 staging_.begin() + static_cast<ptrdiff_t>(stagingRead_ + n));
      stagingRead_ += n;
      continue;
    }
    staging_.clear();
    stagingRead_ = 0;
    if (decoder_.DecodeNext()) {
      hasDecoded_ = true;
      const int16_t* block = decoder_.GetBlock();
      staging_.assign(block, block + decoder_.GetDecodedBytes() / 2);
      // Runs once per decoded block, ahead of playback and independent of where the buffers are
      // cut.
      Analyse(staging_.data(), staging_.size() / static_cast<size_t>(channels_));
      continue;
    }
    // The file ran out: music goes on with its loop file, anything else has ended.
    decoder_.Close();
    // The loop file goes on filling the same buffer, so no gap is heard at the seam. One buffer
    // has one format, hence the check of channels and rate.
    if (continueWithLoopFile && loopFileName[0]) {
      CopyName(currentName, loopFileName);
      if (decoder_.Open(currentName, nullptr, 0) && decoder_.GetChannels() == channels_ &&
          decoder_.GetRate() == rate_) {
        continue;
      }
      decoder_.Close();
    }
    decoding = false;
    // Set as soon as the decoder runs dry, while up to half a second may still be waiting to be
    // heard; endTime covers that rest.
    if (!continueWithLoopFile) ended = true;
  }
  // Must run before this buffer enters queuedSeconds_, since its samples are added separately. At
  // now = 10 with 0.25 s queued and 0.1 s in pcm, endTime is 10.35.
  if (!decoding && !endKnown) {
    endKnown = true;
    endTime = now + QueuedSeconds() + static_cast<double>(pcm.size()) / channels_ / rate_;
  }
  if (pcm.empty()) return false;
  if (!buffer.SetData(channels_, rate_, pcm.data(), static_cast<int32_t>(pcm.size() * 2))) return false;
  queuedSeconds_.push_back(static_cast<double>(pcm.size()) / channels_ / rate_);
  return true;
}

void CStreamedSound::Refill(double now) {
  if (!voice_) return;
  const std::vector<unsigned> played = voice_->UnqueueProcessed();
  // Drops the played lengths first, because FillBuffer may compute endTime from the remaining
  // ones.
  Unqueue(played.size());
  // The array order need not be the order of playing: each buffer takes the next samples and is
  // queued before the following one is filled.
  for (auto& b : buffers_) {
    if (std::find(played.begin(), played.end(), b->GetId()) == played.end()) continue;
    if (FillBuffer(*b, now)) voice_->Queue(*b);
  }
}

void CStreamedSound::Pause() {
  if (voice_) voice_->Pause();
}

void CStreamedSound::Play() {
  if (voice_) voice_->Play();
}

bool CStreamedSound::IsPlaying() const {
  return voice_ && voice_->IsPlaying();
}

// Starts from the current volume, so a new fade can replace a running one without a jump. With
// zero seconds the next update lands on the target and never divides by the empty span.
void CStreamedSound::StartFade(int target, float seconds, double now) {
  fade.start = now;
  fade.end = now + seconds;
  fade.from = volume;
  fade.target = std::clamp(target, 0, 63);
  fade.active = true;
}

bool CStreamedSound::UpdateFade(double now) {
  bool finished = false;
  if (fade.active) {
    if (now >= fade.end) {
      volume = fade.target;
      fade.active = false;
      finished = true;
    } else {
      const double f = (now - fade.start) / (fade.end - fade.start);
      // Fading from 63 to 0 over 2 s, after 0.5 s f is 0.25 and 47.25 is cut to 47.
      volume = static_cast<int>(fade.from * (1.0 - f) + f * fade.target);
    }
  }
  // Applied on every pass, fade or not, so that a moved volume setting is heard.
  SetVolume(volume);
  return finished;
}

// ---- speech

namespace {

// The range of a speaker whose template names none.
constexpr float kDefaultSpeechRange = 8000.0f;

}  // namespace

std::unique_ptr<CSpeechSound> CSpeechSound::Create(const char* fileName) {
  std::unique_ptr<CSpeechSound> speech(new CSpeechSound());
  if (!speech->Open(fileName)) return nullptr;
  // Without this the speech would start over from loopFileName, which Open set to the speech
  // itself.
  speech->continueWithLoopFile = false;
  return speech;
}

// The flag's memory must outlive the speech, unless Detach was called before.
CSpeechSound::~CSpeechSound() {
  SetFlag(0);
}

void CSpeechSound::SetFlag(uint8_t value) {
  // The caller's flag is a plain byte read by another thread, hence the atomic store.
  if (playingFlag) std::atomic_ref<uint8_t>(*playingFlag).store(value);
}

void CSpeechSound::Bind(CSoundStub* speaker, uint8_t* flag, double now) {
  stub = speaker;
  playingFlag = flag;
  // Both values lie outside the 16-bit range, so the first sample of a window replaces them.
  peakMin_ = 65536;
  peakMax_ = -65536;
  windowCounter_ = 0.0f;
  envelopeCount_ = 0;
  lastAmplitude_ = 0.0f;
  startTime_ = now;
  mouth_ = 0.0f;
  lastMouthUpdate_ = 0.0;
}

// Afterwards SetFlag does nothing, also from the destructor, so the flag keeps its last value.
// Analysis of further blocks stops too.
void CSpeechSound::Detach() {
  if (stub) stub->mouthValue.store(0.0f);
  stub = nullptr;
  playingFlag = nullptr;
}

int CSpeechSound::ScaledVolume() const {
  const float setting = gGameFeel ? gGameFeel->Speech_volume : 63.0f;
  const float multiplier = gGlobalFeel ? gGlobalFeel->Speech_volume_multiplicator : 1.0f;
  // The multiplier can push the result past full: volume 40 at setting 63 with multiplier 2 gives
  // 80, clamped to 63.
  return std::clamp(static_cast<int>(static_cast<float>(volume) * setting * multiplier / 63.0f), 0, 63);
}

void CSpeechSound::SetSpeechVolume(int value, float seconds, double now) {
  value = std::clamp(value, 0, 63);
  if (seconds <= 0.0f) {
    volume = value;
    fade.active = false;
    // The voice itself is left alone here; the next Update applies the value.
    volumeChanged = true;
    return;
  }
  StartFade(value, seconds, now);
}

// Advances the fade without UpdateFade, because that would set the plain volume on the voice,
// while positioned speech without 3D hardware needs a gain that includes distance.
void CSpeechSound::Update(double now, const CSpeechListener* listener) {
  if (fade.active) {
    if (now >= fade.end) {
      volume = fade.target;
      fade.active = false;
    } else {
      const double f = std::clamp((now - fade.start) / (fade.end - fade.start), 0.0, 1.0);
      volume = static_cast<int>(fade.from * (1.0 - f) + f * fade.target);
    }
    volumeChanged = true;
  }
  platform::CAudioSource* voice = GetVoice();
  if (positional && stub && listener && listener->position && voice) {
    float p[3];
    stub->GetPosition(p);
    const CSoundStub::CState state = stub->GetState();
    const float range = state.soundRange < 0.0f ? kDefaultSpeechRange : state.soundRange;
    const float percentage = state.minRangePercentage < 0.0f ? 0.0f : state.minRangePercentage;
    // A range of 2000 with 25 percent gives full volume up to 500.
    const float nearRange = range * percentage * 0.01f;
    if (listener->hardware3D) {
      if (volumeChanged) SetVolume(volume);
      voice->SetRelative(false);
      voice->SetPosition(p[0], p[1], p[2]);
      voice->SetDistances(nearRange * listener->minDistanceMult, range * listener->maxDistanceMult, 1.0f);
    } else {
      const float* lp = listener->position;
      const float dx = p[0] - lp[0], dy = p[1] - lp[1], dz = p[2] - lp[2];
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      // With range 2000 and nearRange 500, a distance of 1250 gives 750 / 1500 = 0.5. The
      // comparison keeps the divisor above zero.
      const float g = range > nearRange ? std::clamp((range - d) / (range - nearRange), 0.0f, 1.0f) : 0.0f;
      voice->SetRelative(true);
      // Set on every pass, since either side may have moved even when the volume has not changed.
      voice->SetGain(MillibelsToGain(VolumeToMillibels(g * static_cast<float>(ScaledVolume()) / 63.0f)));
      float xn = 1.0f;
      if (const float* m = listener->matrix) {
        // Turns the offset into the listener's frame. With a w of 1 the last term vanishes and
        // only the direction is rotated.
        const float x = dx * m[0] + dy * m[4] + dz * m[8] + (1.0f - lp[3]) * m[12];
        const float y = dx * m[1] + dy * m[5] + dz * m[9] + (1.0f - lp[3]) * m[13];
        const float z = dx * m[2] + dy * m[6] + dz * m[10] + (1.0f - lp[3]) * m[14];
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length > 0.0f) xn = x / length;
      }
      // The pan follows the angle, not the sine: a source 45 degrees to the side has xn 0.707 and
      // gets half, 1666 of 3333 steps. The clamp keeps rounding errors inside the domain of asin.
      const int pan =
          static_cast<int>(std::asin(std::clamp(xn, -1.0f, 1.0f)) / (std::numbers::pi_v<float> / 2) * 3333);
      voice->SetPan(static_cast<float>(pan) / 3333.0f);
    }
    volumeChanged = false;
    return;
  }
  if (volumeChanged) {
    SetVolume(volume);
    volumeChanged = false;
  }
}

// Reduces the samples to one amplitude per interval. Peaks and counter are members because a
// window may span several decoded blocks.
void CSpeechSound::Analyse(const int16_t* pcm, size_t frames) {
  if (!playingFlag) return;
  const float interval = gGlobalFeel ? gGlobalFeel->Lips_amplitude_measuring_interval : 0.05f;
  const float multiplier = gGlobalFeel ? gGlobalFeel->Lips_amplitude_multiplicator : 1.0f;
  const float falloff = gGlobalFeel ? gGlobalFeel->Lips_amplitude_Falloff_time : 0.45f;
  const float window = static_cast<float>(GetRate()) * interval;
  if (window < 1.0f) return;
  const auto channels = static_cast<size_t>(GetChannels());
  for (size_t i = 0; i < frames; ++i) {
    // Only the first channel is measured.
    const int s = pcm[i * channels];
    peakMin_ = std::min(peakMin_, s);
    peakMax_ = std::max(peakMax_, s);
    windowCounter_ += 1.0f;
    if (windowCounter_ < window) continue;
    // Keeps the fraction, so windows do not drift against the clock: at 22050 Hz and 0.05 s a
    // window is 1102.5 frames, and 1103 and 1102 frames take turns.
    windowCounter_ -= window;
    const int peak = std::max(std::abs(peakMax_), std::abs(peakMin_));
    const float a = static_cast<float>(peak) * multiplier / 65536.0f;
    if (a >= lastAmplitude_) {
      lastAmplitude_ = a;
    } else {
      // Rises are taken at once, falls are gradual: with 0.05 s and a falloff of 0.45 s each
      // window lowers the value by at most 0.111.
      lastAmplitude_ = falloff > 0.0f ? std::max(0.0f, lastAmplitude_ - interval / falloff) : 0.0f;
    }
    // A speech longer than the envelope keeps its last window's value in the last entry.
    const int n = std::min(envelopeCount_, kEnvelopeSize - 1);
    envelope_[static_cast<size_t>(n)] = {lastAmplitude_, static_cast<float>(envelopeCount_) * interval};
    if (envelopeCount_ < kEnvelopeSize) ++envelopeCount_;
    peakMin_ = 65536;
    peakMax_ = -65536;
  }
}

void CSpeechSound::UpdateMouth(double now) {
  if (!stub) return;
  const double t = now - startTime_;
  float target = 0.0f;
  bool found = false;
  float greatest = -1.0f;
  for (int j = 0; j < envelopeCount_; ++j) {
    const CEntry& e = envelope_[static_cast<size_t>(j)];
    const float before = j > 0 ? envelope_[static_cast<size_t>(j - 1)].time : 0.0f;
    if (!found && t > before && t <= e.time) {
      target = e.amplitude;
      found = true;
    }
    if (e.time > greatest) {
      greatest = e.time;
      if (!found) target = e.amplitude;
    }
  }
  const float smoothing = gGlobalFeel ? gGlobalFeel->Lips_smoothing_time : 0.03f;
  // Covers a share of the remaining way that grows with the time since the last call: 0.01 s at a
  // smoothing of 0.03 s moves a third, 0.03 s or more reaches the target.
  const float k =
      smoothing > 0.0f ? std::min(1.0f, static_cast<float>((t - lastMouthUpdate_) / smoothing)) : 1.0f;
  mouth_ += k * (target - mouth_);
  lastMouthUpdate_ = t;
  stub->mouthValue.store(mouth_);
}
