// A terrain tile's lightmap baked in parts: the part files and their assembly into the page.

#include "world/lightmaps/TerrainLightmapParts.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "render/textures/LightmapTexture.h"
#include "world/lightmaps/LightmapBake.h"

namespace {

// CheckPart compares these four bytes before it reads any header field, and the CRC covers them as
// well.
constexpr char kMagic[4] = {'L', 'M', 'R', 'P'};
// The magic and five 32-bit fields make 24 bytes, the offset at which the texels begin for the
// writer and the assembler alike.
constexpr size_t kHeaderSize = 4 + 5 * 4;
// The largest page side a part may claim (a page of 4096 x 4096 texels is far beyond any setting).
constexpr int32_t kLargestSize = 4096;

// Shifting puts the low byte first whatever the machine's own order is: 0x01020304 goes out as 04
// 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The inverse of Put32. Each byte is widened before its shift, because a plain int shifted by 24
// could reach the sign bit.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Four channels of four bytes a texel, widened before the multiplication: 16 rows of a 128 page
// take 32,768 bytes.
size_t TexelBytes(int32_t size, int32_t rows) {
  return static_cast<size_t>(size) * static_cast<size_t>(rows) * 4 * 4;
}

// zlib's crc32 with a null buffer gives the starting value, which the outer call then carries over
// the data.
uint32_t Crc(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

template <typename... Args>
void LogError(const char* format, Args... args) {
  if (gConsole) gConsole->print(1, format, args...);
}

// The part's whole file into bytes; false when it does not open or reads short.
bool ReadPart(const std::string& path, std::vector<uint8_t>& bytes) {
  CInputFile file;
  if (!file.Open(path.c_str(), 1)) return false;
  const uint32_t size = file.GetSize();
  // Tested before the resize, so that a damaged file cannot ask for more memory than the largest
  // page needs. The limit also keeps the size within the int32 that Read takes.
  if (size > kHeaderSize + TexelBytes(kLargestSize, kLargestSize) + 4) return false;
  bytes.resize(size);
  // An empty file passes here and is refused by CheckPart, whose length test it cannot meet.
  return size == 0 || file.Read(bytes.data(), static_cast<int32_t>(size));
}

// Whether the bytes are the part of these rows of that page, whole.
bool CheckPart(const std::vector<uint8_t>& bytes, int32_t tileX, int32_t tileZ, int32_t size,
               const CTerrainLightmapRows& rows, const char*& reason) {
  // The exact length has to be settled first: the magic, header and CRC reads below rely on it to
  // stay inside the buffer.
  if (bytes.size() != kHeaderSize + TexelBytes(size, rows.Count) + 4) {
    reason = "its length is not that of the rows";
    return false;
  }
  if (std::memcmp(bytes.data(), kMagic, 4) != 0) {
    reason = "it is no part file";
    return false;
  }
  const uint8_t* h = bytes.data() + 4;
  if (static_cast<int32_t>(Get32(h)) != tileX || static_cast<int32_t>(Get32(h + 4)) != tileZ ||
      static_cast<int32_t>(Get32(h + 8)) != size || static_cast<int32_t>(Get32(h + 12)) != rows.First ||
      static_cast<int32_t>(Get32(h + 16)) != rows.Count) {
    reason = "it is of another page or other rows";
    return false;
  }
  // The sum runs over everything except its own last four bytes, just as the writer formed it.
  if (Crc(bytes.data(), bytes.size() - 4) != Get32(bytes.data() + bytes.size() - 4)) {
    reason = "its CRC does not match";
    return false;
  }
  return true;
}

}  // namespace

std::vector<CTerrainLightmapRows> SplitTerrainLightmapRows(int32_t size) {
  std::vector<CTerrainLightmapRows> parts;
  for (int32_t first = 0; size >= 2 && first < size; first += kTerrainLightmapBandRows)
    parts.push_back({first, std::min(kTerrainLightmapBandRows, size - first)});
  return parts;
}

std::string TerrainLightmapPartPath(int32_t tileX, int32_t tileZ, int32_t firstRow) {
  const char* folder = GetSceneLightmapsDirectory();
  if (!folder) return {};
  char path[600];
  // The widths are minimums: row 5 gives "rows005" and row 1024 gives "rows1024". The first row
  // alone tells the parts of one tile apart.
  std::snprintf(path, sizeof path, "%s\\terrain.%02d.%02d.rows%03d.part", folder, tileX, tileZ, firstRow);
  return path;
}

bool WriteTerrainLightmapPart(int32_t tileX, int32_t tileZ, int32_t size, const CTerrainLightmapRows& rows,
                              const float* texels) {
  const std::string path = TerrainLightmapPartPath(tileX, tileZ, rows.First);
  // The count is compared with size - First instead of adding First and Count, a sum that could
  // overflow for wild values.
  if (!texels || path.empty() || size < 2 || size > kLargestSize || rows.First < 0 || rows.Count < 1 ||
      rows.Count > size - rows.First) {
    LogError("NC: terrain %d:%d rows %d+%d: no part to write", tileX, tileZ, rows.First, rows.Count);
    return false;
  }
  std::vector<uint8_t> bytes(kMagic, kMagic + 4);
  bytes.reserve(kHeaderSize + TexelBytes(size, rows.Count) + 4);
  for (int32_t v : {tileX, tileZ, size, rows.First, rows.Count}) Put32(bytes, static_cast<uint32_t>(v));
  const size_t count = TexelBytes(size, rows.Count) / 4;
  for (size_t i = 0; i < count; ++i) {
    uint32_t bits = 0;
    // The float's bits are copied, not converted, so the file holds the exact value in the
    // header's byte order.
    std::memcpy(&bits, &texels[i], 4);
    Put32(bytes, bits);
  }
  // The argument is computed before Put32 appends anything, so the CRC does not include itself.
  Put32(bytes, Crc(bytes.data(), bytes.size()));
  COutputFile file;
  if (!file.Open(path.c_str(), 1)) return false;  // the file system logs why
  file.SetScratch();
  // A failed Close counts like a failed Write, and both abandon the file.
  if (!file.Write(bytes.data(), static_cast<int32_t>(bytes.size())) || !file.Close()) {
    file.Abandon();
    LogError("NC: terrain %d:%d rows %d+%d: the part file could not be written", tileX, tileZ, rows.First,
             rows.Count);
    return false;
  }
  return true;
}

bool AssembleTerrainLightmapParts(int32_t tileX, int32_t tileZ, int32_t size,
                                  const std::vector<CTerrainLightmapRows>& parts) {
  if (size < 2 || size > kLargestSize) return false;
  // The parts must cover every row once, in any order.
  std::vector<CTerrainLightmapRows> sorted = parts;
  // With the parts in row order, one running counter can check the coverage: 0+32 and 32+32 bring
  // it to 64 for a 64-row page, while a gap stops it short.
  std::sort(sorted.begin(), sorted.end(),
            [](const CTerrainLightmapRows& a, const CTerrainLightmapRows& b) { return a.First < b.First; });
  int32_t next = 0;
  for (const CTerrainLightmapRows& rows : sorted) {
    if (rows.First != next || rows.Count < 1) break;
    next += rows.Count;
  }
  if (next != size) {
    LogError("NC: terrain %d:%d not assembled: its parts do not cover its %d rows", tileX, tileZ, size);
    return false;
  }
  // Every part read and checked before the page is touched.
  std::vector<std::vector<uint8_t>> files(sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    // This reason stands when ReadPart fails; CheckPart replaces it with its own finding.
    const char* reason = "it is missing";
    if (!ReadPart(TerrainLightmapPartPath(tileX, tileZ, sorted[i].First), files[i]) ||
        !CheckPart(files[i], tileX, tileZ, size, sorted[i], reason)) {
      LogError("NC: terrain %d:%d not assembled: the part of rows %d+%d is refused: %s", tileX, tileZ,
               sorted[i].First, sorted[i].Count, reason);
      return false;
    }
  }
  std::vector<float> image(TexelBytes(size, size) / 4);
  for (size_t i = 0; i < sorted.size(); ++i) {
    const uint8_t* in = files[i].data() + kHeaderSize;
    // Four floats a texel: the part that starts at row 32 of a 128 page begins at float 32 * 128 *
    // 4 = 16,384.
    float* out = image.data() + static_cast<size_t>(sorted[i].First) * static_cast<size_t>(size) * 4;
    const size_t count = TexelBytes(size, sorted[i].Count) / 4;
    for (size_t k = 0; k < count; ++k) {
      const uint32_t bits = Get32(in + 4 * k);
      std::memcpy(&out[k], &bits, 4);
    }
  }
  const CTerrainLightmapTexture page(tileX, tileZ);
  // The part files are deleted only after this has succeeded, so a failed save can be repeated
  // from them.
  if (!page.SaveImage(image.data(), size, size)) return false;  // the writer logs it
  if (gFileSystem) {
    for (const CTerrainLightmapRows& rows : sorted)
      gFileSystem->KillFile(TerrainLightmapPartPath(tileX, tileZ, rows.First).c_str(), nullptr, nullptr,
                            false);
  }
  return true;
}
