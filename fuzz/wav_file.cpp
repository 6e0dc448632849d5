// The WAV loader's header check on damaged bytes: whatever it accepts lies inside the file.
#include <cstddef>
#include <cstdint>

#include "sound/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > (1u << 24)) return 0;
  CWaveFile wave;
  const char* reason = nullptr;
  if (ParseWaveHeader(data, static_cast<int32_t>(size), static_cast<int64_t>(size), wave, reason)) {
    if (wave.dataOffset + static_cast<int64_t>(wave.dataSize) > static_cast<int64_t>(size)) __builtin_trap();
  } else if (!reason) {
    __builtin_trap();  // every refusal names its reason
  }
  return 0;
}
