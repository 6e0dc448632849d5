/*
 * Loads sounds and plays them. A loaded source holds either a whole PCM buffer or a compressed Ogg
 * block, and a source with a voice plays it. Start marks the sound as waiting; Update then
 * advances fades and glides, decides from distance or volume whether the voice runs, and sets
 * pitch, gain and placement before playing begins. Streamed sounds also need Refill, which decodes
 * the next pieces into buffers the voice has finished. Loaded bytes and running fades are added to
 * counts kept by the engine.
 */
#include "sound/SoundSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "core/log/Console.h"
#include "core/settings/GameFeel.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "platform/sound/AudioDevice.h"
#include "sound/EAXPresets.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEngine.h"
#include "sound/SoundNames.h"
#include "sound/SoundStub.h"
#include "sound/SoundVolume.h"
#include "sound/WaveFile.h"

namespace {

constexpr int kMaxWaveSeconds = 15;
constexpr float kDefaultMaxDistance = 8000.0f;
constexpr float kRolloff = 10.0f;

float SoundsVolume() {
  return gGameFeel ? gGameFeel->Sounds_volume : 63.0f;
}

// The fourth component takes no part in the distance.
float Distance(const float a[4], const float b[4]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

CSoundSource::CSoundSource(CSoundDevice& owner) : device(owner) {}

// A duplicate never gives bytes back, since its data is counted on the master.
CSoundSource::~CSoundSource() {
  ReleaseBuffers();
  if (!duplicate && dataSize > 0) device.GetEngine().AddLoadedSoundData(-dataSize);
}

// The voice goes first because it may still have the buffers attached or queued. The Ogg block
// stays, so HasData remains true for an Ogg source.
void CSoundSource::ReleaseBuffers() {
  voice.reset();
  if (stream) {
    for (auto& b : stream->buffers) b.reset();
  }
  buffer.reset();
  audible = false;
  waitingToStart = false;
}

int CSoundSource::LoadFromFile(const char* fileName) {
  // A source loads once; a second call is refused instead of replacing the data.
  if (!fileName || HasData()) return -1;
  const std::string oggName = MakeOggVariant(fileName);
  // Once an Ogg file is found its result is final: if it fails to load, the WAV file is not tried.
  if (gFileSystem->FileExists(oggName.c_str(), nullptr, "sounds")) return LoadOggData(oggName.c_str());

  gFileSystem->CollectFile(fileName, false, nullptr, "sounds");
  CInputFile file;
  if (!file.Open(fileName, 1, nullptr, "sounds")) return -1;
  uint8_t header[CWaveFile::kHeaderSize];
  CWaveFile wave;
  // Preset for the cases where the size test or the header read fails and ParseWaveHeader never
  // runs to give its own reason.
  const char* reason = "too short";
  if (file.GetSize() <= 47 || !file.Read(header, sizeof header) ||
      !ParseWaveHeader(header, sizeof header, file.GetSize(), wave, reason)) {
    gConsole->print(2, "Wave file '%s' refused: %s", fileName, reason);
    return -1;
  }
  // Only 16-bit PCM at two rates, mono or stereo, passes, and the derived fields must agree: 44100
  // Hz stereo needs a blockAlign of 4 and 176400 bytes per second. This also keeps the divisors
  // below from being zero.
  const CWaveFormat& f = wave.format;
  if (f.formatTag != 1 || f.bitsPerSample != 16 || (f.sampleRate != 22050 && f.sampleRate != 44100) ||
      (f.channels != 1 && f.channels != 2) || f.blockAlign != f.channels * 2 ||
      f.bytesPerSecond != f.sampleRate * f.blockAlign) {
    gConsole->print(2, "Wave file '%s' refused: %d channels, %d bits at %d Hz (format %d) do not play",
                    fileName, f.channels, f.bitsPerSample, f.sampleRate, f.formatTag);
    return -1;
  }
  // Longer waves are cut, not refused: 22050 Hz mono is 44100 bytes per second, so at most 661500
  // bytes are kept.
  int32_t size = std::min(wave.dataSize, kMaxWaveSeconds * f.bytesPerSecond);
  // Drops a trailing partial frame, so 1001 bytes of mono data become 1000.
  size -= size % f.blockAlign;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (size > 0 && !file.Read(data.data(), size)) {
    gConsole->print(2, "Wave file '%s' refused: its data cannot be read", fileName);
    return -1;
  }
  auto made = std::make_unique<platform::CAudioBuffer>();
  if (!made->IsValid() || !made->SetData(f.channels, f.sampleRate, data.data(), size)) {
    LogSoundError(platform::TakeAudioError());
    return -1;
  }
  // The members change only after the buffer has accepted the data, so a failed load leaves the
  // source empty.
  buffer = std::move(made);
  channels = f.channels;
  rate = f.sampleRate;
  bytesPerSecond = f.bytesPerSecond;
  frequency = rate;
  // Taken from the trimmed size, so the end time of a one-shot matches what is really played.
  length = static_cast<float>(size) / static_cast<float>(f.bytesPerSecond);
  dataSize = size;
  device.GetEngine().AddLoadedSoundData(size);
  std::snprintf(name, sizeof name, "%s", fileName);
  return 0;
}

// Keeps the file compressed. The decoder here is temporary: it proves that the data opens and
// supplies the format and play time, while playing instances decode for themselves in
// FillStreamBuffer.
int CSoundSource::LoadOggData(const char* fileName) {
  gFileSystem->CollectFile(fileName, false, nullptr, "sounds");
  CInputFile file;
  if (!file.Open(fileName, 1, nullptr, "sounds")) return -1;
  auto data = std::make_shared<COggWaveData>();
  data->block.resize(file.GetSize());
  if (!data->block.empty() && !file.Read(data->block.data(), static_cast<int32_t>(data->block.size())))
    return -1;
  OggDecoder decoder;
  if (!decoder.Open(nullptr, data->block.data(), static_cast<int32_t>(data->block.size()))) return -1;
  data->channels = decoder.GetChannels();
  data->rate = decoder.GetRate();
  channels = data->channels;
  rate = data->rate;
  // The rate of the decoded 16-bit samples, not of the compressed file; dataSize below counts the
  // compressed bytes.
  bytesPerSecond = rate * channels * 2;
  frequency = rate;
  // The stream's own play time: one-shot instances are released by it.
  length = static_cast<float>(decoder.GetLengthSeconds());
  dataSize = static_cast<int32_t>(data->block.size());
  // From here on the block is const, so several instances can decode from it, each at its own
  // place.
  ogg = std::move(data);
  device.GetEngine().AddLoadedSoundData(dataSize);
  std::snprintf(name, sizeof name, "%s", fileName);
  return 0;
}

// Collects samples from the staging area, decoding a new block whenever that runs empty. A decoded
// block may be larger than the room left, so its remainder waits in staging for the next buffer.
bool CSoundSource::FillStreamBuffer(platform::CAudioBuffer& target) {
  COggStream& s = *stream;
  const int blockAlign = channels * 2;
  // Goes from bytes to whole frames to samples. At 44100 Hz stereo, 125 ms is 22050 bytes, which
  // gives 5512 frames and 11024 samples; rounding to frames keeps the channels in step.
  size_t wanted =
      static_cast<size_t>(bytesPerSecond) * COggStream::kStreamBufferMs / 1000 / blockAlign * channels;
  std::vector<int16_t> pcm;
  pcm.reserve(wanted);
  while (pcm.size() < wanted && !s.finished) {
    if (s.stagingRead < s.staging.size()) {
      const size_t n = std::min(wanted - pcm.size(), s.staging.size() - s.stagingRead);
      pcm.insert(pcm.end(), s.staging.begin() + static_cast<ptrdiff_t>(s.stagingRead),
                 s.staging.begin() + static_cast<ptrdiff_t>(s.stagingRead + n));
      s.stagingRead += n;
      continue;
    }
    s.staging.clear();
    s.stagingRead = 0;
    if (s.decoding && s.decoder.DecodeNext()) {
      const int16_t* block = s.decoder.GetBlock();
      s.staging.assign(block, block + s.decoder.GetDecodedBytes() / 2);
      continue;
    }
    // The decoder has stopped: a looping sound starts its data again, a one-shot sound is finished.
    s.decoding = false;
    s.decoder.Close();
    // The loop goes on filling the same buffer after the reopen, so the end and the start of a
    // looping sound join without a gap.
    if (mode == MODE_LOOPING && ogg &&
        s.decoder.Open(nullptr, ogg->block.data(), static_cast<int32_t>(ogg->block.size()))) {
      s.decoding = true;
    } else {
      s.finished = true;
    }
  }
  // A last piece shorter than a full buffer is still handed over; only having no samples at all
  // counts as the end.
  if (pcm.empty()) return false;
  return target.SetData(channels, rate, pcm.data(), static_cast<int32_t>(pcm.size() * 2));
}

void CSoundSource::Refill(bool whole) {
  if (!stream || !voice) return;
  // Played buffers must leave the voice's queue before they are filled again. With whole set,
  // nothing is unqueued, which suits the empty queue PlayVoice checks for.
  std::vector<unsigned> played = whole ? std::vector<unsigned>() : voice->UnqueueProcessed();
  for (auto& b : stream->buffers) {
    if (!b) continue;
    const bool free = whole || std::find(played.begin(), played.end(), b->GetId()) != played.end();
    // Free buffers can be filled in array order, because the playing order follows the Queue
    // calls.
    if (free && FillStreamBuffer(*b)) voice->Queue(*b);
  }
  // A voice that ran dry before its refill continues once there is audio again.
  if (!whole && audible && voice->IsStopped() && voice->GetQueued() > 0) voice->Play();
}

void CSoundSource::PlayVoice() {
  if (!voice) return;
  // Fills all the buffers on a first start, up to half a second of audio. After a pause the queue
  // still holds audio, so playing resumes where it stopped.
  if (stream && voice->GetQueued() == 0) Refill(true);
  voice->Play();
}

void CSoundSource::PauseVoice() {
  if (voice) voice->Pause();
}

// Does not play by itself: the voice begins in the first Update that finds the sound in range or
// loud enough. The mode must be set before that call, since FillStreamBuffer reads it.
void CSoundSource::Start(int32_t playMode, double now) {
  mode = playMode;
  waitingToStart = true;
  audible = false;
  if (mode == MODE_ONE_SHOT) {
    autoRelease = true;
    // Counts from the call even if the sound is still waiting: a 2 second sound started at 10 ends
    // at 12.5.
    endTime = now + length + 0.5;
  } else {
    autoRelease = false;
  }
  startTime = now;
  // A streamed voice is not set to loop, as it would repeat its queued buffers; FillStreamBuffer
  // loops it by reopening the data.
  if (voice && !stream) voice->SetLooping(mode == MODE_LOOPING);
  Update(now);
}

void CSoundSource::SetPosition(const float p[4]) {
  std::memcpy(position, p, sizeof position);
}

void CSoundSource::EndFade() {
  // The flag guards the engine's count, so ending a fade twice subtracts only once.
  if (!fade.active) return;
  fade.active = false;
  device.GetEngine().AddActiveFades(-1);
}

void CSoundSource::Fade(float to, float seconds, double now) {
  to = std::clamp(to, 0.0f, 1.0f);
  // Ends a running fade first so that its replacement is not counted twice. The volume stays where
  // that fade had brought it, and the new one starts from there.
  EndFade();
  if (seconds <= 0.0f) {
    volume = to;
    return;
  }
  fade.active = true;
  fade.from = std::clamp(volume, 0.0f, 1.0f);
  fade.to = to;
  fade.start = now;
  fade.duration = seconds;
  device.GetEngine().AddActiveFades(1);
}

void CSoundSource::StoreVolume() {
  storedVolume = fade.active ? fade.to : volume;
}

void CSoundSource::RestoreVolume(float seconds, double now) {
  // A negative value means nothing is stored. It is set again below, so one StoreVolume serves one
  // restore.
  if (storedVolume < 0.0f) return;
  Fade(storedVolume, seconds, now);
  storedVolume = -1.0f;
}

void CSoundSource::SetLooping(bool looping, double now) {
  const int32_t newMode = looping ? MODE_LOOPING : MODE_ONE_SHOT;
  // A real change goes through Start, so a loop turned into a one-shot gets its full length from
  // now.
  if (newMode != mode) Start(newMode, now);
}

void CSoundSource::EndGlide() {
  if (!glide.active) return;
  glide.active = false;
  device.GetEngine().AddActiveFades(-1);
}

void CSoundSource::SetFrequency(int hz, float seconds, double now) {
  // Refused before EndGlide, so a glide already running goes on undisturbed.
  if (hz <= 100) return;
  EndGlide();
  if (seconds > 0.0f) {
    // Counted with the fades: a glide on a stub that does not move still advances every pass.
    device.GetEngine().AddActiveFades(1);
    glide.active = true;
    glide.from = frequency;
    glide.to = hz;
    glide.start = now;
    glide.duration = seconds;
    return;
  }
  // Takes effect on the voice at the next Update, which turns it into a pitch.
  frequency = hz;
}

// Uses the voice without testing it, relying on the test at the top of Update.
void CSoundSource::ApplyRoomAndOcclusion() {
  CSoundEngine& engine = device.GetEngine();
  platform::CAudioReverb* reverb = device.GetReverb();
  if (!engine.IsEAXOn() || !ownerStub || !audible || !reverb) return;
  const CSoundStub::CState stub = ownerStub->GetState();
  // The reverb belongs to the device, so this preset is not private to the source.
  device.ApplyReverbPreset(stub.roomEnvironment);
  int type = 0;
  float level = 0.0f, lf = 0.25f, room = 0.0f;
  // With wall occlusion off, the gains for level 0 are still written, so values set earlier do not
  // linger on the voice.
  if (engine.IsWallOcclusionOn()) {
    type = stub.occlusionType;
    level = stub.occlusionLevel;
    lf = stub.occlusionLFRatio;
    room = stub.occlusionRoomRatio;
  }
  if (type != 0) return;  // obstruction sets nothing
  const COcclusionGains g = OcclusionGains(level, lf, room);
  voice->SetDirectFilter(g.directGain, g.directGainHF);
  voice->SetReverbSend(reverb, g.sendGain, 1.0f);
}

void CSoundSource::Update(double now) {
  if (!voice) return;
  CSoundEngine& engine = device.GetEngine();
  const float w = engine.GetScaleFactor(is3D);
  if (fade.active) {
    // Fading from 1 to 0 over 2 seconds, half a second in, gives a fraction of 0.25 and a volume
    // of 0.75.
    float fraction = static_cast<float>((now - fade.start) / fade.duration);
    if (fraction > 0.0f) {
      if (fraction > 1.0f) {
        fraction = 1.0f;
        // Ending the fade keeps its from and to values, so the line below still lands on the
        // target.
        EndFade();
      }
      volume = std::clamp((1.0f - fraction) * fade.from + fraction * fade.to, 0.0f, 1.0f);
    }
  }
  if (glide.active) {
    float fraction = static_cast<float>((now - glide.start) / glide.duration);
    if (fraction > 0.0f) {
      if (fraction > 1.0f) {
        fraction = 1.0f;
        EndGlide();
      }
      frequency = static_cast<int>(static_cast<float>(glide.from) * (1.0f - fraction) +
                                   fraction * static_cast<float>(glide.to));
    }
  }
  // Playing a 22050 Hz wave at 44100 gives a pitch of 2.
  if (rate > 0 && frequency > 0) voice->SetPitch(static_cast<float>(frequency) / static_cast<float>(rate));

  // Playing is put off to the end of the pass so that the first audio already has its gain and
  // placement.
  bool mustStart = false;
  if (is3D) {
    const float d = Distance(device.GetListenerPosition(), position);
    const float maxD = maxDistance < 0 ? kDefaultMaxDistance : maxDistance;
    // The percentage is of the maximum distance: 10 of 8000 gives 800. With the engine's own
    // linear fall, a sound at 4400 then plays at (8000 - 4400) / 7200, or half.
    const float minD = maxD * (minDistancePercentage < 0 ? 0.0f : minDistancePercentage) * 0.01f;
    if (d <= maxD) {
      if (!audible && waitingToStart) {
        audible = true;
        waitingToStart = false;
        mustStart = true;
      }
    } else if (audible) {
      // Pausing keeps the place in the sound, and the waiting flag lets it resume when the
      // listener comes back in range.
      PauseVoice();
      audible = false;
      waitingToStart = true;
    }
    if (engine.IsHardware3DOn()) {
      // Placed by the library: inverse distance from the minimum distance on, with the engine's rolloff.
      voice->SetRelative(false);
      if (audible) {
        const float v = std::clamp(SoundsVolume() / 64.0f, 0.0f, 1.0f) * volume * w;
        voice->SetGain(MillibelsToGain(VolumeToMillibels(v)));
      }
      voice->SetPosition(position[0], position[1], position[2]);
      voice->SetDistances(minD * engine.GetMinDistanceMult(), maxD * engine.GetMaxDistanceMult(), kRolloff);
      ApplyRoomAndOcclusion();
    } else {
      // Placed by the engine: a linear fall from the minimum to the maximum distance and a pan.
      const float g = d < minD ? 1.0f : (d <= maxD && maxD > minD ? (maxD - d) / (maxD - minD) : 0.0f);
      voice->SetRelative(true);
      // The gain is set again only when it changes: with the distance, the volume, the Sounds_volume
      // setting or the engine's sounds scale (a cutscene's fade of the scene sounds).
      const float v = std::clamp(SoundsVolume() / 63.0f, 0.0f, 1.0f) * g * volume * w;
      // The stored value starts at -1, so the first audible pass sets the gain.
      if (audible && v != lastAppliedVolume) {
        lastAppliedVolume = v;
        voice->SetGain(MillibelsToGain(VolumeToMillibels(v)));
      }
      if (audible) {
        const float* lp = device.GetListenerPosition();
        const float* m = device.GetListenerMatrix();
        const float dx = position[0] - lp[0], dy = position[1] - lp[1], dz = position[2] - lp[2],
                    dw = position[3] - lp[3];
        // Turns the offset into the listener's axes; the pan uses x, the sideways part.
        const float x = dx * m[0] + dy * m[4] + dz * m[8] + dw * m[12];
        const float y = dx * m[1] + dy * m[5] + dz * m[9] + dw * m[13];
        const float z = dx * m[2] + dy * m[6] + dz * m[10] + dw * m[14];
        const float len = std::sqrt(x * x + y * y + z * z);
        const float xn = len > 0 ? x / len : 1.0f;
        // Pans by angle, not by offset: a sideways share of 0.5 is 30 of 90 degrees, about a third
        // of full pan.
        const int pan =
            static_cast<int>(std::asin(std::clamp(xn, -1.0f, 1.0f)) / (std::numbers::pi_v<float> / 2) * 3333);
        voice->SetPan(static_cast<float>(pan) / 3333.0f);
      }
    }
  } else {
    voice->SetRelative(true);
    const float v = std::clamp(SoundsVolume() / 64.0f, 0.0f, 1.0f) * volume;
    // Tested without the engine's scale, so a scale of 0 mutes the sound but lets it run on, while
    // a zero volume or setting pauses it.
    if (v <= 0.0f) {
      if (audible) {
        PauseVoice();
        audible = false;
        waitingToStart = true;
      }
    } else if (waitingToStart) {
      audible = true;
      waitingToStart = false;
      mustStart = true;
    }
    if (audible) voice->SetGain(MillibelsToGain(VolumeToMillibels(v * w)));
  }
  if (mustStart) PlayVoice();
  (void)now;
}
