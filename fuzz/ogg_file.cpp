// The Ogg decoder on damaged bytes: open from memory and decode to the end. Then the same bytes as a
// file of the "sounds" mount take both playback paths on OpenAL Soft's loopback device: streamed as
// music and played as an Ogg wave, each refilled pass by pass while the device renders, until it ends.
// Whatever opens has a rate and a channel count that the buffers can be sized from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "fuzz/ScratchFile.h"
#include "platform/sound/AudioDevice.h"
#include "sound/OggDecoder.h"
#include "sound/SoundEngine.h"
#include "sound/SoundSource.h"
#include "sound/StreamedSound.h"

namespace {

constexpr int kPasses = 40;        // at most four seconds of playing per path
constexpr int kPassFrames = 4410;  // 0.1 s at the device's 44.1 kHz

// The "sounds" folder and a sound engine whose device is the loopback device, made once and kept to
// the end of the process. The engine's thread is never started: its device is driven here, pass by
// pass.
struct CStage {
  std::string folder;
  std::unique_ptr<CSoundEngine> engine;
  bool ready = false;
};

CStage& Stage() {
  static CStage* stage = [] {
    auto* made = new CStage;
    setenv("ALSOFT_DRIVERS", "null", 0);
    // An unstarted console keeps the decoder's and the streams' warnings to itself.
    static CConsole console;
    if (!gConsole) gConsole = &console;
    char name[] = "/tmp/fuzz-ogg-XXXXXX";
    made->folder = mkdtemp(name) ? name : "/tmp";
    gFileSystem->MountDirectory("sounds", made->folder.c_str());
    platform::SetAudioDeviceRequest({platform::CAudioDeviceRequest::LOOPBACK, ""});
    made->engine = std::make_unique<CSoundEngine>();
    made->ready = made->engine->GetDevice().Init();
    return made;
  }();
  return *stage;
}

bool Playable(int channels, int rate) {
  return channels >= 1 && channels <= OggDecoder::kMaxChannels && rate >= OggDecoder::kMinRate &&
         rate <= OggDecoder::kMaxRate;
}

void Render(platform::CAudioDevice& device) {
  static int16_t out[kPassFrames * 2];
  device.Render(out, kPassFrames);
}

void PlayAsMusic(platform::CAudioDevice& device) {
  std::unique_ptr<CStreamedSound> stream = CStreamedSound::Create("input.ogg");
  if (!stream) return;
  if (!Playable(stream->GetChannels(), stream->GetRate())) __builtin_trap();
  stream->continueWithLoopFile = false;  // once through, then silence
  double now = 0.0;
  stream->Restart(now);
  // Refilled while it plays: the decoder's blocks, then the queued rest of them.
  for (int pass = 0; pass < kPasses && stream->IsPlaying(); ++pass) {
    Render(device);
    now += 0.1;
    stream->Refill(now);
  }
}

void PlayAsWave(CSoundDevice& sounds, platform::CAudioDevice& device) {
  CSoundSource* master = sounds.CreateMasterSource(false);
  if (!master) return;
  if (master->LoadFromFile("input.ogg") == 0) {
    if (!Playable(master->channels, master->rate)) __builtin_trap();
    double now = 0.0;
    if (CSoundSource* playing = sounds.CreatePlayingSource(master)) {
      playing->Start(CSoundSource::MODE_ONE_SHOT, now);
      for (int pass = 0; pass < kPasses && sounds.GetSourceCount() > sounds.GetPreloadMark(); ++pass) {
        Render(device);
        now += 0.1;
        sounds.FrameUpdate(now);
      }
    }
  }
  sounds.ReleaseSourcesAboveMark();
  sounds.ReleaseSource(master);
}

}  // namespace

// libvorbisfile's own search through a chained stream loses its list of serial numbers when a later
// link fails to open (a known fault of the library's, in its open, not of this program): that leak
// alone is not reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > (1u << 22)) return 0;
  {
    OggDecoder decoder;
    if (decoder.Open(nullptr, data, static_cast<int32_t>(size))) {
      if (!Playable(decoder.GetChannels(), decoder.GetRate())) __builtin_trap();
      decoder.GetLengthSeconds();
      for (int blocks = 0; blocks < 100000 && decoder.DecodeNext(); ++blocks) {
        if (decoder.GetDecodedBytes() > OggDecoder::kBlockBytes) __builtin_trap();
      }
    }
  }
  CStage& stage = Stage();
  if (!stage.ready) return 0;
  CSoundDevice& sounds = stage.engine->GetDevice();
  platform::CAudioDevice& device = *sounds.GetAudioDevice();
  fuzz::WriteInput(stage.folder + "/input.ogg", data, size);
  PlayAsMusic(device);
  PlayAsWave(sounds, device);
  return 0;
}
