// The Ogg decoder on damaged bytes: open from memory and decode to the end.
#include <cstddef>
#include <cstdint>

#include "sound/OggDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > (1u << 22)) return 0;
  OggDecoder decoder;
  if (!decoder.Open(nullptr, data, static_cast<int32_t>(size))) return 0;
  decoder.GetLengthSeconds();
  for (int blocks = 0; blocks < 100000 && decoder.DecodeNext(); ++blocks) {
    if (decoder.GetDecodedBytes() > OggDecoder::kBlockBytes) __builtin_trap();
  }
  return 0;
}
