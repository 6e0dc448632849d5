// A TEXTURE cache file as the texture loader reads it. An accepted file holds exactly its mip chain
// (six of them for a cube map); shrinking it never reads outside the chain.
#include <cstdint>
#include <vector>

#include "render/textures/TextureImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  CMemoryByteSource source(file.data(), file.size());
  CTextureImage image;
  const char* reason = nullptr;
  if (!image.ReadCompressedCache(source, reason)) {
    if (!reason || image.data) __builtin_trap();
    return 0;
  }
  const uint64_t chain =
      TextureChainSize(image.compression, image.width, image.height) * (image.cubeMap ? 6 : 1);
  if (static_cast<uint64_t>(image.dataSize) != chain) __builtin_trap();
  if (size > 33) image.Shrink(1 + data[33] % 9);
  return 0;
}
