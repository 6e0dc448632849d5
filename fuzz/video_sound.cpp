// The video sound reader on damaged bytes: the open and the samples of whatever it accepts. A refusal or
// an error always names its reason, the stream keeps its channels and rate, and no read gives more
// frames than asked for nor more samples than the bytes could hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/video/VideoReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  platform::CVideoSoundReader reader;
  if (!reader.OpenMemory(data, size)) {
    if (!*reader.GetLastError()) __builtin_trap();
    return 0;
  }
  const int channels = reader.GetChannels();
  if ((channels != 1 && channels != 2) || reader.GetRate() < platform::CVideoSoundReader::kMinRate ||
      reader.GetRate() > platform::CVideoSoundReader::kMaxRate)
    __builtin_trap();
  std::vector<int16_t> samples;
  for (int i = 0; i < 256; ++i) {
    const std::size_t before = samples.size();
    const int read = reader.Read(samples, 1024);
    if (read < 0) {
      if (!*reader.GetLastError()) __builtin_trap();
      break;
    }
    if (read > 1024 || samples.size() - before != static_cast<std::size_t>(read) * channels) __builtin_trap();
    if (read == 0) break;
    // A PCM stream of these bytes holds at most size / 2 samples; compressed ones far fewer frames than
    // this bound allows.
    if (samples.size() > 64 * size + 65536) __builtin_trap();
  }
  return 0;
}
