#pragma once
// The lightmap code's records that the texture manager reads when it makes the GL texture of a lightmap
// page: the pak in memory with its 40-byte entries, and the lightmap texture record. The lightmap code
// fills them; the texture manager only reads the pak and writes the record's GL fields.

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One page of the pak. On file: nine little-endian int32 (object id, sub-index, tile x, tile z, one not
// read here, width, height, data offset, data size), the compression byte (1 DXT1, 2 DXT3, 3 DXT5,
// anything else uncompressed RGBA) and three bytes of padding.
struct CLightmapPakEntry {
  static constexpr size_t kFileSize = 40;

  int32_t objectId = 0;
  int32_t subIndex = 0;
  int32_t tileX = 0;
  int32_t tileZ = 0;
  int32_t reserved = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t dataOffset = 0;  // from the pak's pixel-data base
  int32_t dataSize = 0;
  uint8_t compression = 0;

  // Reads one entry field by field; false when fewer than 40 bytes are given.
  static bool Read(const uint8_t* bytes, size_t size, CLightmapPakEntry& out);
};

// The pak in memory: the pixel data (borrowed, dataSize bytes) and the entries.
struct CLightmapPak {
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  std::vector<CLightmapPakEntry> entries;

  // The entry's pixels when they lie inside the data and hold the whole page (compressed: the DXT chain
  // of its size by the entry's compression; else width x height x 4 bytes); null otherwise, with reason
  // set.
  const uint8_t* EntryData(const CLightmapPakEntry& entry, bool compressed, const char*& reason) const;
};

// The lightmap code's record of one page's GL texture.
struct CLightmapTexture {
  GLuint glName = 0;
  int32_t glBytes = 0;
  bool uploaded = false;
  int32_t tileX = 0;
  int32_t tileZ = 0;
  int32_t subIndex = 0;
  int32_t objectId = 0;  // the owning object's id
};
