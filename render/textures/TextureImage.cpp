/*
 * Loads, converts, compresses and saves texture pictures held in memory as one block of bytes plus
 * the fields that describe it. A picture comes from a TGA, from a compressed cache file or from a
 * caller's array, and parsing goes through a byte source so that files and memory share the same
 * readers. SaveCompressedCache turns loaded pixels into DXT blocks both on disk and in the object,
 * and LoadCompressedCache brings them back later. The size, bit depth, channel order, compression
 * and cube flag must change together with the data, since later steps compute offsets from them.
 */
#include "render/textures/TextureImage.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "render/gl/GLExtensions.h"
#include "render/textures/DXTDecoder.h"
#include "render/textures/GLTexture.h"

namespace {

constexpr size_t kTgaHeaderSize = 18;

uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift; a top byte of 128 or more shifted by 24
  // would not fit a signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v);
  PutU16(p + 2, v >> 16);
}

// Zero needs its own test, because 0 & (0 - 1) is also 0.
bool IsPowerOfTwo(uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// The decoder's format number of an image compression.
int DecoderFormat(int32_t compression) {
  switch (compression) {
    case TEXTURE_COMPRESSION_DXT1:
      return 1;
    case TEXTURE_COMPRESSION_DXT3:
      return 3;
    case TEXTURE_COMPRESSION_DXT5:
      return 5;
    default:
      return 0;
  }
}

// Needs both the GL extension and the user's setting; with no settings object loaded the pixels
// are swapped to RGB order instead.
bool UseBgraPath() {
  return gGLCaps.bgra && gRenderingFeel && gRenderingFeel->Use_BGRA_extension_if_available != 0;
}

}  // namespace

// ---- byte sources

bool CMemoryByteSource::Read(void* buffer, size_t count) {
  // Comparing with the bytes left, rather than adding count to the position, cannot wrap for a
  // huge count. A failed read moves to the end, so any later read of at least one byte fails too.
  if (count > size_ - position_) {
    position_ = size_;
    return false;
  }
  if (count) std::memcpy(buffer, data_ + position_, count);
  position_ += count;
  return true;
}

// Starts from the file's current position, so a picture embedded in a larger file can be read; the
// clamp keeps the position within the size, which the subtraction in Read relies on.
CFileByteSource::CFileByteSource(CInputFile& file) : file_(file), size_(file.GetSize()) {
  const int32_t at = file.Tell();
  position_ = at > 0 ? std::min(static_cast<size_t>(at), size_) : 0;
}

bool CFileByteSource::Read(void* buffer, size_t count) {
  // The second test is there because the file's own Read takes a signed 32-bit count.
  if (count > size_ - position_ || count > 0x7fffffff) {
    position_ = size_;
    return false;
  }
  position_ += count;
  return file_.Read(buffer, static_cast<int32_t>(count));
}

// ---- chain sizes

uint64_t TextureLevelSize(int32_t compression, int64_t width, int64_t height) {
  // Returns 0 for a side below 1 or a compression that is not DXT, which TextureChainSize uses as
  // its test for a valid format.
  if (width < 1 || height < 1) return 0;
  const uint64_t block = compression == TEXTURE_COMPRESSION_DXT1 ? 8 : 16;
  if (compression != TEXTURE_COMPRESSION_DXT1 && compression != TEXTURE_COMPRESSION_DXT3 &&
      compression != TEXTURE_COMPRESSION_DXT5)
    return 0;
  // Partly filled 4 x 4 blocks count as whole ones: 5 x 5 in DXT1 is 2 x 2 blocks of 8 bytes, 32
  // in all, and 1 x 1 still takes a full block.
  return static_cast<uint64_t>((width + 3) / 4) * static_cast<uint64_t>((height + 3) / 4) * block;
}

// Adds up the levels of one face, down to and including 1 x 1. Each side halves on its own and
// stops at 1: 8 x 2 in DXT1 is 16 bytes, then 8 each for 4 x 1, 2 x 1 and 1 x 1, giving 40. Cube
// maps multiply the result by six themselves.
uint64_t TextureChainSize(int32_t compression, int64_t width, int64_t height) {
  if (width < 1 || height < 1 || TextureLevelSize(compression, 1, 1) == 0) return 0;
  uint64_t total = 0;
  for (;;) {
    total += TextureLevelSize(compression, width, height);
    if (width == 1 && height == 1) break;
    width = std::max<int64_t>(1, width / 2);
    height = std::max<int64_t>(1, height / 2);
  }
  return total;
}

// ---- the image

CTextureImage::~CTextureImage() = default;

void CTextureImage::FreeData() {
  data.reset();
}

bool CTextureImage::Allocate(int32_t size) {
  if (size < 0) return false;
  // An empty request still gets one byte, so that non-null data means success. The new bytes are
  // not initialised, the previous block is gone even on failure, and the size fields are left to
  // the caller.
  data.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
  return data != nullptr;
}

// Parses an uncompressed TGA into rows stored bottom first. The object's fields are assigned only
// after every row has been read, so any failure leaves the previous picture intact. Running out of
// memory is reported as truncated as well.
ETgaResult CTextureImage::ReadTGAStream(CTextureByteSource& source, bool bgra) {
  uint8_t header[kTgaHeaderSize];
  if (!source.Read(header, sizeof header)) return ETgaResult::truncated;
  const int idLength = header[0];
  const int colourMapType = header[1];
  const int type = header[2];
  const int mapLength = U16(header + 5);
  const int mapEntryBits = header[7];
  const int w = U16(header + 12);
  const int h = U16(header + 14);
  const int bits = header[16];
  const bool topDown = (header[17] & 0x20) != 0;
  // Type 1 is accepted only with 8 bits and its index bytes are kept as they are; the colour map
  // is skipped, not applied.
  const bool supported = (type == 1 && bits == 8) || (type == 2 && (bits == 24 || bits == 32));
  if (!supported || w == 0 || h == 0) return ETgaResult::unsupported;

  // The ID field and a colour map lie between the header and the pixels.
  size_t skip = static_cast<size_t>(idLength);
  if (colourMapType != 0)
    skip += static_cast<size_t>(mapLength) * static_cast<size_t>((mapEntryBits + 7) / 8);
  const size_t pixelBytes = static_cast<size_t>(bits / 8);
  const size_t rowBytes = static_cast<size_t>(w) * pixelBytes;
  const size_t total = rowBytes * static_cast<size_t>(h);
  // The length is checked before the pixel block is allocated, so a short file with a huge size in
  // its header costs no memory. Testing the skip first keeps the subtraction from wrapping.
  if (source.Remaining() < skip || source.Remaining() - skip < total) return ETgaResult::truncated;
  std::vector<uint8_t> skipped(skip);
  if (skip && !source.Read(skipped.data(), skip)) return ETgaResult::truncated;

  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[total]);
  if (!pixels) return ETgaResult::truncated;
  for (int i = 0; i < h; ++i) {
    // A top-down file is flipped while reading: with h = 4 its first row goes to row 3, the last
    // one in memory.
    const int row = topDown ? h - 1 - i : i;
    uint8_t* out = pixels.get() + static_cast<size_t>(row) * rowBytes;
    if (!source.Read(out, rowBytes)) return ETgaResult::truncated;
    // TGA stores blue first, so the first and third bytes are exchanged unless the caller wants
    // BGR order; 8-bit rows have nothing to swap.
    if (pixelBytes >= 3 && !bgra) {
      for (size_t x = 0; x < rowBytes; x += pixelBytes) std::swap(out[x], out[x + 2]);
    }
  }
  data = std::move(pixels);
  width = loadedWidth = w;
  height = loadedHeight = h;
  bitsPerPixel = bits;
  dataSize = static_cast<int32_t>(total);
  bgrOrder = pixelBytes >= 3 && bgra;
  compression = TEXTURE_COMPRESSION_NONE;
  cubeMap = false;
  return ETgaResult::ok;
}

// The reader reports why it failed without logging, and the messages are made here, where the path
// is known. A file that does not open returns false silently.
bool CTextureImage::LoadTGA(const char* path, bool dropConstantAlpha) {
  CInputFile file;
  if (!path || !file.Open(path, 1)) return false;
  CFileByteSource source(file);
  const ETgaResult result = ReadTGAStream(source, UseBgraPath());
  if (result == ETgaResult::unsupported) {
    if (gConsole) gConsole->print(1, "Unsupported format in texture '%s'", path);
    return false;
  }
  if (result == ETgaResult::truncated) {
    if (gConsole)
      gConsole->print(1, "Texture '%s' is shorter than its pixels: %u bytes", path, file.GetSize());
    return false;
  }
  if (dropConstantAlpha && bitsPerPixel == 32) DropConstantAlpha(path);
  return true;
}

// Drops the alpha channel when it carries no information, meaning every pixel has 0 or every pixel
// has 255. A constant 128 is real translucency and stays, and the first pixel that differs ends
// the scan.
void CTextureImage::DropConstantAlpha(const char* name) {
  if (bitsPerPixel != 32 || !data || dataSize < 4) return;
  const uint8_t alpha = data[3];
  if (alpha != 0 && alpha != 255) return;
  for (int32_t i = 3; i < dataSize; i += 4) {
    if (data[i] != alpha) return;
  }
  if (gConsole) gConsole->print(3, "Converting texture %s to 24bpp.", name ? name : "");
  ConvertBitsPerPixel(24);
}

// Only 32 to 24 bits is done; any other pair leaves the picture as it is without a word, so
// callers should look at bitsPerPixel afterwards.
void CTextureImage::ConvertBitsPerPixel(int bits) {
  if (bits == bitsPerPixel || !data) return;
  if (bitsPerPixel == 32 && bits == 24) {
    const size_t pixels = static_cast<size_t>(dataSize) / 4;
    uint8_t* p = data.get();
    // Works in place from the front because the write position never passes the read position:
    // pixel 1 moves from bytes 4-6 to bytes 3-5. The block keeps its old capacity and only
    // dataSize shrinks.
    for (size_t i = 0; i < pixels; ++i) {
      p[i * 3] = p[i * 4];
      p[i * 3 + 1] = p[i * 4 + 1];
      p[i * 3 + 2] = p[i * 4 + 2];
    }
    bitsPerPixel = 24;
    dataSize = static_cast<int32_t>(pixels * 3);
  }
}

// Writes an uncompressed 24 or 32-bit picture, bottom row first as in memory. Once the file is
// open, any failure, an unsuitable picture included, abandons the file and also frees the pixels,
// so the object cannot be used as a picture afterwards.
bool CTextureImage::SaveTGA(const char* path) {
  COutputFile file;
  if (!path || !file.Open(path, 1)) {
    if (gConsole) gConsole->print("Couldn't write texture '%s'", path ? path : "");
    return false;
  }
  const bool ok =
      (bitsPerPixel == 24 || bitsPerPixel == 32) && data && compression == TEXTURE_COMPRESSION_NONE;
  uint8_t header[kTgaHeaderSize] = {};
  header[2] = 2;
  PutU16(header + 12, static_cast<uint32_t>(width));
  PutU16(header + 14, static_cast<uint32_t>(height));
  header[16] = static_cast<uint8_t>(bitsPerPixel);
  // The low bits give the number of alpha bits, 8 for a 32-bit picture. Bit 0x20 stays clear,
  // which tells readers, ReadTGAStream among them, that the bottom row comes first.
  header[17] = bitsPerPixel == 32 ? 8 : 0;
  bool written = ok && file.Write(header, sizeof header);
  const size_t pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
  std::vector<uint8_t> row(static_cast<size_t>(width) * (pixelBytes ? pixelBytes : 1));
  for (int32_t y = 0; written && y < height; ++y) {
    const uint8_t* in = data.get() + static_cast<size_t>(y) * row.size();
    // The row is swapped in a copy, so the picture in memory keeps its channel order.
    std::memcpy(row.data(), in, row.size());
    if (!bgrOrder) {
      for (size_t x = 0; x < row.size(); x += pixelBytes) std::swap(row[x], row[x + 2]);
    }
    written = file.Write(row.data(), static_cast<int32_t>(row.size()));
  }
  // Close runs only after every write succeeded, and its own failure counts as a failed save.
  if (!written || !file.Close()) {
    file.Abandon();
    FreeData();
    return false;
  }
  return true;
}

// ---- the cache file

void GetTextureCachePath(const char* tgaPath, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  out[0] = '\0';
  if (!tgaPath) return;
  std::string path = tgaPath;
  std::string result;
  if (path.size() >= 9 && strncasecmp(path.c_str(), "textures\\", 9) == 0) {
    result = "compressed textures\\" + path.substr(9);
    // Lowering the case must come before the search for ".tga", which would otherwise miss ".TGA".
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t dot = result.find(".tga");
    if (dot != std::string::npos) result = result.substr(0, dot) + ".texture";
  } else {
    result = path.size() >= 4 ? path.substr(0, path.size() - 4) + ".texture" : ".texture";
  }
  std::snprintf(out, outSize, "%s", result.c_str());
}

// Checks the header completely before allocating, and assigns the fields only once the blocks are
// read, so a damaged cache leaves the picture as it was. On failure reason points to a fixed text
// for the caller's message.
bool CTextureImage::ReadCompressedCache(CTextureByteSource& source, const char*& reason) {
  uint8_t header[kCacheHeaderSize];
  if (!source.Read(header, sizeof header)) {
    reason = "shorter than its header";
    return false;
  }
  if (std::memcmp(header, "S3TC", 4) != 0) {
    reason = "no S3TC tag";
    return false;
  }
  int32_t format = TEXTURE_COMPRESSION_NONE;
  if (std::memcmp(header + 4, "DXT1", 4) == 0) format = TEXTURE_COMPRESSION_DXT1;
  if (std::memcmp(header + 4, "DXT3", 4) == 0) format = TEXTURE_COMPRESSION_DXT3;
  if (std::memcmp(header + 4, "DXT5", 4) == 0) format = TEXTURE_COMPRESSION_DXT5;
  if (format == TEXTURE_COMPRESSION_NONE) {
    reason = "an unknown format";
    return false;
  }
  const uint32_t w = U32(header + 8);
  const uint32_t h = U32(header + 12);
  const uint32_t size = U32(header + 16);
  const bool cube = header[22] != 0;
  if (!IsPowerOfTwo(w) || !IsPowerOfTwo(h) || w > static_cast<uint32_t>(kMaxSide) ||
      h > static_cast<uint32_t>(kMaxSide)) {
    reason = "a size that is not a power of two";
    return false;
  }
  // The stored size must equal the computed chain exactly, six chains for a cube map. Shrink and
  // the upload of levels depend on this, since they find each level by adding up sizes. The
  // product is 64-bit, so it cannot wrap into a match.
  const uint64_t chain = TextureChainSize(format, w, h) * (cube ? 6 : 1);
  if (size != chain) {
    reason = "a data size that is not its mip chain";
    return false;
  }
  if (source.Remaining() < size) {
    reason = "shorter than its data";
    return false;
  }
  std::unique_ptr<uint8_t[]> blocks(new (std::nothrow) uint8_t[size]);
  if (!blocks || !source.Read(blocks.get(), size)) {
    reason = "shorter than its data";
    return false;
  }
  data = std::move(blocks);
  compression = format;
  width = loadedWidth = static_cast<int32_t>(w);
  height = loadedHeight = static_cast<int32_t>(h);
  dataSize = static_cast<int32_t>(size);
  // This is the depth of the picture before compression, not of the blocks; SaveCompressedCache
  // stores it there.
  bitsPerPixel = header[20];
  cubeMap = cube;
  bgrOrder = false;
  return true;
}

// Reads the cache that belongs to a TGA path. False means there is no usable cache, and the
// picture is then unchanged, so the caller can go on to load the TGA.
bool CTextureImage::LoadCompressedCache(const char* tgaPath, bool checkTimes) {
  char cachePath[520];
  GetTextureCachePath(tgaPath, cachePath, sizeof cachePath);
  // Times are compared only when asked for and outside the local game mode. Equal times accept the
  // cache; only a strictly older one is refused.
  if (checkTimes && gEngineMode != ENGINE_LOCAL_GAME && gFileSystem) {
    const uint32_t tgaTime = gFileSystem->GetFileTime(tgaPath, nullptr, nullptr);
    const uint32_t cacheTime = gFileSystem->GetFileTime(cachePath, nullptr, nullptr);
    if (cacheTime < tgaTime) {
      if (gConsole) {
        gConsole->print("TGA is newer than the TEXTURE files: %d vs %d\n", static_cast<int>(tgaTime),
                        static_cast<int>(cacheTime));
      }
      return false;
    }
  }
  CInputFile file;
  if (!file.Open(cachePath, 1)) return false;
  CFileByteSource source(file);
  const char* reason = "";
  if (!ReadCompressedCache(source, reason)) {
    if (gConsole) {
      // The cache is made again only from its TGA; without one the texture falls back to the dummy.
      if (gFileSystem && gFileSystem->FileExists(tgaPath, nullptr, nullptr)) {
        gConsole->print(1, "Damaged TEXTURE file %s (%s): rebuilding it", cachePath, reason);
      } else {
        gConsole->print(1, "Damaged TEXTURE file %s (%s)", cachePath, reason);
      }
    }
    return false;
  }
  return true;
}

// Compresses the loaded pixels, puts the blocks in place of them and writes the cache. The
// replacement happens before the write, so after a write error the function returns false while
// the object already holds compressed data; check compression rather than the result to know which
// form it has.
bool CTextureImage::SaveCompressedCache(const char* tgaPath) {
  if (gConsole) gConsole->print(2, "Compressing texture: %s", tgaPath ? tgaPath : "");
  char cachePath[520];
  GetTextureCachePath(tgaPath, cachePath, sizeof cachePath);
  std::string folder = cachePath;
  const size_t slash = folder.find_last_of("\\/");
  if (slash != std::string::npos && gFileSystem) {
    folder.resize(slash);
    gFileSystem->CreateFileDirectories(folder.c_str(), nullptr, nullptr);
  }
  COutputFile file;
  if (!file.Open(cachePath, 1)) {
    if (gConsole) gConsole->print(1, "Unable to write to TEXTURE file: %s\n", cachePath);
    return false;
  }
  if (!data || width <= 0 || height <= 0) {
    file.Abandon();
    return false;
  }
  const int faces = cubeMap ? 6 : 1;
  const size_t faceBytes = static_cast<size_t>(width) * height * (bitsPerPixel / 8);
  // Guards the reads below: the faces lie back to back, and the block must hold all of them at the
  // stated size.
  if (faceBytes * faces > static_cast<size_t>(dataSize)) {
    file.Abandon();
    return false;
  }
  // All faces are compressed into separate results first, so a failure on the last one still
  // leaves the original pixels whole.
  std::vector<CCompressedFace> results(faces);
  for (int k = 0; k < faces; ++k) {
    if (!CompressTextureImage(results[k], data.get() + k * faceBytes, width, height, bitsPerPixel, bgrOrder,
                              compressionRequest, reproducibleCompression)) {
      // Nothing is written: the old cache file (if any) stays, and the image stays uncompressed.
      file.Abandon();
      return false;
    }
  }
  size_t total = 0;
  for (const CCompressedFace& face : results) total += static_cast<size_t>(face.size);
  std::unique_ptr<uint8_t[]> blocks(new uint8_t[total]);
  size_t at = 0;
  for (const CCompressedFace& face : results) {
    std::memcpy(blocks.get() + at, face.data.get(), static_cast<size_t>(face.size));
    at += static_cast<size_t>(face.size);
  }
  data = std::move(blocks);
  // The compressor rounds sides down to powers of two, so 300 x 200 pixels become 256 x 128 here.
  // loadedWidth and loadedHeight keep the size the picture was loaded with.
  width = results[0].width;
  height = results[0].height;
  compression = results[0].compression;
  dataSize = static_cast<int32_t>(total);
  bgrOrder = false;

  // The offsets must match ReadCompressedCache: tag at 0, format at 4, width, height and data size
  // at 8, 12 and 16, bit depth at 20, cube flag at 22. The remaining bytes stay zero.
  uint8_t header[kCacheHeaderSize] = {};
  std::memcpy(header, "S3TC", 4);
  std::memcpy(header + 4,
              compression == TEXTURE_COMPRESSION_DXT5   ? "DXT5"
              : compression == TEXTURE_COMPRESSION_DXT3 ? "DXT3"
                                                        : "DXT1",
              4);
  PutU32(header + 8, static_cast<uint32_t>(width));
  PutU32(header + 12, static_cast<uint32_t>(height));
  PutU32(header + 16, static_cast<uint32_t>(dataSize));
  header[20] = static_cast<uint8_t>(bitsPerPixel);
  header[22] = cubeMap ? 1 : 0;
  if (!file.Write(header, sizeof header) || !file.Write(data.get(), dataSize) || !file.Close()) {
    if (gConsole) gConsole->print(1, "Unable to write to TEXTURE file: %s\n", cachePath);
    file.Abandon();
    return false;
  }
  return true;
}

// ---- cube maps, shrink, setters

bool CTextureImage::SplitCubeMap() {
  if (!data || compression != TEXTURE_COMPRESSION_NONE || width <= 0 || height * 3 != width * 4 ||
      width % 3 != 0) {
    if (gConsole) {
      gConsole->print(1, "The texture doesn't seem to be a valid cubemap. Aspect ratio of 3:4 is required\n");
    }
    return false;
  }
  const int32_t face = width / 3;
  const int32_t pixelBytes = bitsPerPixel / 8;
  const size_t faceRow = static_cast<size_t>(face) * pixelBytes;
  const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
  const size_t faceBytes = faceRow * face;
  // The cells are addressed from width and height alone, so a block smaller than they claim is
  // refused before any copy.
  if (rowBytes * height > static_cast<size_t>(dataSize)) return false;
  struct Cell {
    int column, row;
    bool turned;
  };
  // Column and row of each face in the order they are stored. Rows count from the start of the
  // data: with 256-pixel faces the first cell, {2, 2}, starts at pixel 512 of row 512.
  static constexpr Cell kCells[6] = {{2, 2, false}, {0, 2, false}, {1, 1, false},
                                     {1, 3, false}, {1, 2, false}, {1, 0, true}};
  std::unique_ptr<uint8_t[]> faces(new uint8_t[faceBytes * 6]);
  for (int f = 0; f < 6; ++f) {
    const Cell& cell = kCells[f];
    uint8_t* out = faces.get() + faceBytes * f;
    for (int32_t y = 0; y < face; ++y) {
      // The turned cell is rotated by 180 degrees: its rows are taken in reverse here and its
      // pixels in reverse below. Both are needed, as one alone would mirror the face.
      const int32_t sourceY = cell.turned ? face - 1 - y : y;
      const uint8_t* in = data.get() + (static_cast<size_t>(cell.row) * face + sourceY) * rowBytes +
                          static_cast<size_t>(cell.column) * faceRow;
      uint8_t* line = out + static_cast<size_t>(y) * faceRow;
      if (!cell.turned) {
        std::memcpy(line, in, faceRow);
      } else {
        for (int32_t x = 0; x < face; ++x) {
          std::memcpy(line + static_cast<size_t>(x) * pixelBytes,
                      in + static_cast<size_t>(face - 1 - x) * pixelBytes, pixelBytes);
        }
      }
    }
  }
  data = std::move(faces);
  width = height = face;
  dataSize = static_cast<int32_t>(faceBytes * 6);
  cubeMap = true;
  return true;
}

// Makes the picture smaller by the factor while loadedWidth and loadedHeight record the size
// before the call. Uncompressed pixels are rescaled; compressed ones just lose their largest mip
// levels, which needs no decoding and no loss of quality.
void CTextureImage::Shrink(int factor) {
  if (factor <= 1 || !data) return;
  if (compression == TEXTURE_COMPRESSION_NONE) {
    const int32_t oldWidth = width, oldHeight = height;
    const int32_t bits = bitsPerPixel;
    if (!ResizeTextureImage(*this, std::max(1, width / factor), std::max(1, height / factor))) return;
    if (bits == 24 && bitsPerPixel == 32) ConvertBitsPerPixel(24);
    loadedWidth = oldWidth;
    loadedHeight = oldHeight;
    return;
  }
  // The factor is rounded up to a power of two, as each dropped level halves the sides: a factor
  // of 3 becomes 4 and drops two levels.
  int c = 1, levels = 0;
  while (c < factor) {
    c *= 2;
    ++levels;
  }
  const int faces = cubeMap ? 6 : 1;
  const uint64_t faceSize = static_cast<uint64_t>(dataSize) / faces;
  uint64_t dropped = 0;
  int32_t w = width, h = height;
  // Stopping at 1 x 1 keeps the last level whatever the factor. For 256 x 256 in DXT1 and a factor
  // of 4, 32768 + 8192 bytes go and 2744 of 43704 remain, starting with the 64 x 64 level.
  for (int i = 0; i < levels && !(w == 1 && h == 1); ++i) {
    dropped += TextureLevelSize(compression, w, h);
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  // Data without a full chain, such as a single level, would have nothing left, so it stays at its
  // full size.
  if (dropped >= faceSize) return;
  const uint64_t kept = faceSize - dropped;
  std::unique_ptr<uint8_t[]> blocks(new uint8_t[kept * faces]);
  // Every face has its own chain, so the same number of bytes is cut from the front of each.
  for (int f = 0; f < faces; ++f)
    std::memcpy(blocks.get() + kept * f, data.get() + faceSize * f + dropped, kept);
  loadedWidth = width;
  loadedHeight = height;
  data = std::move(blocks);
  width = w;
  height = h;
  dataSize = static_cast<int32_t>(kept * faces);
}

// Copies tightly packed pixels, red first for 24 and 32 bits. The source must not lie in this
// object's own data, because Allocate releases that block before the copy.
bool CTextureImage::SetFromBytes(const uint8_t* pixels, int32_t w, int32_t h, int32_t bits) {
  if (!pixels || w <= 0 || h <= 0 || (bits != 8 && bits != 24 && bits != 32)) return false;
  const size_t size = static_cast<size_t>(w) * h * (bits / 8);
  // The size is tested as size_t before the cast, since Allocate takes a signed 32-bit value.
  if (size > 0x7fffffff || !Allocate(static_cast<int32_t>(size))) return false;
  std::memcpy(data.get(), pixels, size);
  width = loadedWidth = w;
  height = loadedHeight = h;
  bitsPerPixel = bits;
  dataSize = static_cast<int32_t>(size);
  compression = TEXTURE_COMPRESSION_NONE;
  bgrOrder = false;
  cubeMap = false;
  return true;
}

// The source has four floats a pixel whatever the bit depth: 24 bits skips the fourth and 8 bits
// takes only the first.
bool CTextureImage::SetFromFloats(const float* values, int32_t w, int32_t h, int32_t bits) {
  if (!values || w <= 0 || h <= 0 || (bits != 8 && bits != 24 && bits != 32)) return false;
  const int channels = bits / 8;
  const size_t pixels = static_cast<size_t>(w) * h;
  if (pixels * channels > 0x7fffffff || !Allocate(static_cast<int32_t>(pixels * channels))) return false;
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < channels; ++c) {
      const float v = std::clamp(values[i * 4 + c], 0.0f, 1.0f);
      // The cast cuts the fraction off, so 0.5 gives 127 and only 1.0 reaches 255.
      data[i * channels + c] = static_cast<uint8_t>(v * 255.0f);
    }
  }
  width = loadedWidth = w;
  height = loadedHeight = h;
  bitsPerPixel = bits;
  dataSize = static_cast<int32_t>(pixels * channels);
  compression = TEXTURE_COMPRESSION_NONE;
  bgrOrder = false;
  cubeMap = false;
  return true;
}

// Scales every face to the new size. Compressed input is decoded first and comes out as
// uncompressed 32-bit RGBA, without its mip levels; if scaling then fails, the picture stays in
// that decoded form at its old size.
bool ResizeTextureImage(CTextureImage& image, int32_t newWidth, int32_t newHeight) {
  if (!image.data || newWidth <= 0 || newHeight <= 0) return false;
  if (image.compression != TEXTURE_COMPRESSION_NONE) {
    const int faces = image.cubeMap ? 6 : 1;
    const size_t faceBytes = image.FaceSize();
    const size_t rgbaFace = static_cast<size_t>(image.width) * image.height * 4;
    std::unique_ptr<uint8_t[]> rgba(new uint8_t[rgbaFace * faces]);
    for (int f = 0; f < faces; ++f) {
      DXTDecoder decoder(image.data.get() + faceBytes * f, faceBytes, DecoderFormat(image.compression),
                         image.width, image.height);
      decoder.Decode();
      // A decoder result of any other size stops here, before the picture has been changed.
      if (decoder.GetOutputSize() != rgbaFace) return false;
      std::memcpy(rgba.get() + rgbaFace * f, decoder.GetOutput(), rgbaFace);
    }
    image.data = std::move(rgba);
    image.compression = TEXTURE_COMPRESSION_NONE;
    image.bitsPerPixel = 32;
    image.bgrOrder = false;
    image.dataSize = static_cast<int32_t>(rgbaFace * faces);
  }
  const int faces = image.cubeMap ? 6 : 1;
  const int pixelBytes = image.bitsPerPixel / 8;
  const size_t oldFace = static_cast<size_t>(image.width) * image.height * pixelBytes;
  const size_t newFace = static_cast<size_t>(newWidth) * newHeight * pixelBytes;
  std::unique_ptr<uint8_t[]> scaled(new uint8_t[newFace * faces]);
  // GL's default alignment of 4 pads rows: five 24-bit pixels would take 16 bytes, while the face
  // sizes here count 15. This changes GL state, so it needs a current context, and the setting
  // stays in force after the return.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int f = 0; f < faces; ++f) {
    if (!ScaleImageData(image.width, image.height, image.data.get() + oldFace * f, newWidth, newHeight,
                        scaled.get() + newFace * f, image.bitsPerPixel))
      return false;
  }
  // The new block and its size are stored only after every face has been scaled, so no picture
  // ends up with faces of mixed sizes.
  image.data = std::move(scaled);
  image.width = newWidth;
  image.height = newHeight;
  image.dataSize = static_cast<int32_t>(newFace * faces);
  return true;
}
