// A TGA file as the texture loader reads it, in both channel orders. The reader reads nothing past the
// file and writes nothing past the image; a file it accepts holds exactly the image's pixels.
#include <cstdint>
#include <vector>

#include "render/textures/TextureImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  for (const bool bgra : {false, true}) {
    CTextureImage image;
    CMemoryByteSource source(file.data(), file.size());
    if (image.ReadTGAStream(source, bgra) != ETgaResult::ok) continue;
    const int64_t expected = static_cast<int64_t>(image.width) * image.height * (image.bitsPerPixel / 8);
    if (image.dataSize != expected || !image.data) __builtin_trap();
    image.DropConstantAlpha(nullptr);
    if (image.bitsPerPixel == 24 || image.bitsPerPixel == 32) image.SplitCubeMap();
  }
  return 0;
}
