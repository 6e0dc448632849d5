// The lightmap pack file as the scene's lightmap loading reads it: the header, the entries of any
// version and the page data. Every page the reader keeps lies inside the pack; the pages the upload
// accepts are read to their end, and the pack is written back, read again and cut page by page (the
// sanitizers check the reads).
#include <cstdint>
#include <vector>

#include "render/textures/LightmapTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CLightmapPak pak;
  if (pak.Read(data, size, "fuzz") <= 0 && pak.entries.empty()) return 0;
  unsigned sum = 0;
  for (const CLightmapPakEntry& entry : pak.entries) {
    const uint8_t* page = pak.EntryData(entry);
    if (!page) __builtin_trap();
    const char* reason = nullptr;
    if (!LightmapEntryIsWhole(entry, reason)) continue;
    for (int32_t i = 0; i < entry.dataSize; ++i) sum += page[i];
  }
  std::vector<uint8_t> again;
  if (pak.Write(again, pak.packedSize)) {
    CLightmapPak back;
    if (back.Read(again.data(), again.size(), "fuzz") != pak.packedSize) __builtin_trap();
  }
  while (!pak.entries.empty()) pak.RemoveEntry(pak.entries.size() / 2);
  if (pak.packedSize != 0) __builtin_trap();
  return static_cast<int>(sum & 0);
}
