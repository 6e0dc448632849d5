// One DXT level as a texture file hands it over: a format byte, the width and the height (16 bits
// each, little-endian, kept to 1..1024) and the block data. The decoder reads no byte past the data and
// writes no byte past its output; the sanitizers check both. The data is copied to a buffer of exactly
// its size so that a read past it is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/textures/DXTDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static constexpr int kFormats[4] = {1, 3, 5, 2};  // 2: not a DXT format
  const int format = kFormats[data[0] & 3];
  const int width = 1 + ((data[1] | (data[2] << 8)) % 1024);
  const int height = 1 + ((data[3] | (data[4] << 8)) % 1024);
  std::vector<uint8_t> blocks(data + 5, data + size);
  DXTDecoder decoder(blocks.empty() ? nullptr : blocks.data(), blocks.size(), format, width, height);
  const bool complete = decoder.Decode();
  if (complete && blocks.size() < DXTDecoder::LevelSize(format, width, height)) __builtin_trap();
  if (decoder.GetOutputSize() != 0 && decoder.GetOutputSize() != static_cast<size_t>(width) * height * 4)
    __builtin_trap();
  return 0;
}
