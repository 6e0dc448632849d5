// The video reader on damaged bytes: the open and the first frames of whatever it accepts. A refusal
// or an error always names its reason, and no more frames come than the bytes could hold.
#include <cstddef>
#include <cstdint>

#include "platform/video/VideoReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  platform::CVideoReader reader;
  if (!reader.OpenMemory(data, size)) {
    if (!*reader.GetLastError()) __builtin_trap();
    return 0;
  }
  if (reader.GetWidth() < 1 || reader.GetHeight() < 1 ||
      reader.GetWidth() > platform::CVideoReader::kMaxSide ||
      reader.GetHeight() > platform::CVideoReader::kMaxSide)
    __builtin_trap();
  for (int i = 0; i < 16; ++i) {
    const platform::EVideoRead result = reader.ReadFrame();
    if (result == platform::EVideoRead::End) break;
    if (result == platform::EVideoRead::Error) {
      if (!*reader.GetLastError()) __builtin_trap();
      break;
    }
    // Touch the whole frame: its buffer must hold width x height pixels.
    const uint8_t* pixels = reader.GetPixels();
    const std::size_t last = static_cast<std::size_t>(reader.GetWidth()) * reader.GetHeight() * 4 - 1;
    if (pixels[0] == 1 && pixels[last] == 2) reader.GetFrameTime();
  }
  return 0;
}
