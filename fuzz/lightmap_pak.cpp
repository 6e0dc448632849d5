// Lightmap pak entries as the lightmap code hands them to the texture manager: entries of 40 bytes
// followed by the pixel data. An entry whose page is accepted lies wholly inside the data and holds its
// whole page; the page's bytes are read to the end (the sanitizers check the reads).
#include <cstdint>
#include <vector>

#include "render/textures/LightmapTexture.h"
#include "render/textures/TextureImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t count = data[0] % 4;
  size_t at = 1;
  CLightmapPak pak;
  for (size_t i = 0; i < count; ++i) {
    CLightmapPakEntry entry;
    if (!CLightmapPakEntry::Read(data + at, size - at, entry)) return 0;
    pak.entries.push_back(entry);
    at += CLightmapPakEntry::kFileSize;
  }
  std::vector<uint8_t> pixels(data + at, data + size);
  pak.data = pixels.data();
  pak.dataSize = pixels.size();
  unsigned sum = 0;
  for (const CLightmapPakEntry& entry : pak.entries) {
    for (const bool compressed : {false, true}) {
      const char* reason = nullptr;
      const uint8_t* page = pak.EntryData(entry, compressed, reason);
      if (!page) continue;
      for (int32_t i = 0; i < entry.dataSize; ++i) sum += page[i];
    }
  }
  return static_cast<int>(sum & 0);
}
