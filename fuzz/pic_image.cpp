// A PIC file as the texture import reads it. Every run stays inside its scanline and every read inside
// the file (the sanitizers check both).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "render/textures/PicImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> file(data, data + size);
  std::FILE* stream = fmemopen(file.data(), file.size(), "rb");
  if (!stream) return 0;
  auto image = ReadPicImageStream(stream);
  std::fclose(stream);
  if (image && (!image->pixels || image->width <= 0 || image->height <= 0)) __builtin_trap();
  return 0;
}
