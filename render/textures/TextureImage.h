#pragma once
// CTextureImage: the picture behind a texture (size, depth, pixels or DXT blocks and how they are to be
// uploaded), read from TGA files or from the TEXTURE cache file (".texture": an image already
// compressed to DXT with its whole mip chain, cube faces already cut), and written as either.
//
// Uncompressed rows are kept bottom row first, tightly packed, bitsPerPixel / 8 bytes a pixel.
//
// Every reader checks the whole file before it trusts it: a TGA that is short of its pixels, a cache
// with an unknown tag or format, sizes that are not powers of two or a data size that is not exactly
// its mip chain is refused with one logged error line, and nothing is read outside the file or written
// outside the image's buffer. Main thread (the file system may be used from any thread).

#include <cstddef>
#include <cstdint>
#include <memory>

class CInputFile;

// Where a reader takes its bytes: a file of the file system, or bytes in memory (tests, fuzzing).
class CTextureByteSource {
 public:
  virtual ~CTextureByteSource() = default;
  // True only when all count bytes were read.
  virtual bool Read(void* buffer, size_t count) = 0;
  // Bytes left to read.
  virtual size_t Remaining() const = 0;
};

class CMemoryByteSource : public CTextureByteSource {
 public:
  CMemoryByteSource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  bool Read(void* buffer, size_t count) override;
  size_t Remaining() const override { return size_ - position_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

class CFileByteSource : public CTextureByteSource {
 public:
  explicit CFileByteSource(CInputFile& file);
  bool Read(void* buffer, size_t count) override;
  size_t Remaining() const override { return size_ - position_; }

 private:
  CInputFile& file_;
  size_t size_;
  size_t position_ = 0;
};

enum ETextureCompression : int32_t {
  TEXTURE_COMPRESSION_NONE = 0,
  TEXTURE_COMPRESSION_DXT1 = 1,
  TEXTURE_COMPRESSION_DXT3 = 2,
  TEXTURE_COMPRESSION_DXT5 = 3,
  TEXTURE_COMPRESSION_AUTO = 4,  // a request only: DXT1 unless some alpha is below 250
};

// The outcome of reading a TGA, for the caller's log line.
enum class ETgaResult { ok, unsupported, truncated };

class CTextureImage {
 public:
  // The TEXTURE cache header's size.
  static constexpr size_t kCacheHeaderSize = 33;
  // The largest side any reader accepts (a TGA's 16-bit size).
  static constexpr int32_t kMaxSide = 65535;

  CTextureImage() = default;
  virtual ~CTextureImage();
  CTextureImage(const CTextureImage&) = delete;
  CTextureImage& operator=(const CTextureImage&) = delete;

  // Frees the pixels; the description (size, depth, dataSize, compression) stays.
  virtual void FreeData();
  // A new buffer of size bytes in place of the old one (contents undefined); false for a negative size.
  virtual bool Allocate(int32_t size);

  // Reads a TGA of the file system. Logs "Unsupported format in texture '%s'" for a header it does not
  // read and a truncation line for a file short of its pixels; both fail. With dropConstantAlpha a
  // 32-bit result whose alpha is 0 or 255 everywhere becomes 24-bit.
  bool LoadTGA(const char* path, bool dropConstantAlpha);
  // The TGA reading itself: image type 1 at 8 bits (one channel, no palette) and type 2 at 24 or 32
  // bits; the ID field and any colour map are skipped; a top-down file (descriptor 0x20) is turned
  // bottom-up. bgra keeps blue-green-red order (the GL BGRA path) instead of swapping to red first.
  ETgaResult ReadTGAStream(CTextureByteSource& source, bool bgra);
  // A 32-bit image whose first alpha is 0 or 255 and every alpha equal to it becomes 24-bit, logging
  // "Converting texture %s to 24bpp." (type 3).
  void DropConstantAlpha(const char* name);
  // Writes an uncompressed 24- or 32-bit TGA (red-first pixels, bottom row first); logs "Couldn't
  // write texture '%s'" when the file cannot be made. A failed write frees the data.
  bool SaveTGA(const char* path);

  // Reads the cache of a TGA path (GetTextureCachePath). With checkTimes, outside start mode 2, a cache
  // older than the TGA (or missing) fails with "TGA is newer than the TEXTURE files: %d vs %d". A cache
  // that is present but damaged fails with a logged line naming what is wrong.
  bool LoadCompressedCache(const char* tgaPath, bool checkTimes);
  // The cache reading itself; on failure reason names the fault and the image is left as it was.
  bool ReadCompressedCache(CTextureByteSource& source, const char*& reason);
  // Compresses the image in memory (each face) and writes its cache: logs "Compressing texture: %s";
  // "Unable to write to TEXTURE file: %s" when the file cannot be made. When compression fails nothing
  // is written and the image stays uncompressed.
  bool SaveCompressedCache(const char* tgaPath);

  // Cuts a vertical 3 x 4 cross into six faces (+X, -X, +Y, -Y, +Z, -Z; -Z turned by 180 degrees);
  // logs the 3:4 error and leaves the image as it is otherwise.
  bool SplitCubeMap();
  // Degradation: uncompressed images are resampled to size / factor (GLU); compressed ones drop their
  // first log2(c) mip levels, c the smallest power of two not below factor.
  void Shrink(int factor);
  // 32 to 24 drops every fourth byte; the current depth does nothing.
  void ConvertBitsPerPixel(int bits);
  // Copies ready pixels of the given size and depth (bottom row first).
  bool SetFromBytes(const uint8_t* pixels, int32_t w, int32_t h, int32_t bits);
  // From four floats a pixel (red, green, blue, alpha, clamped to 0..1): the first bits / 8 channels
  // as value x 255, truncated.
  bool SetFromFloats(const float* values, int32_t w, int32_t h, int32_t bits);
  uint8_t* GetData() { return data.get(); }
  const uint8_t* GetData() const { return data.get(); }

  // Bytes of one face (the whole data unless a cube map).
  size_t FaceSize() const {
    return cubeMap ? static_cast<size_t>(dataSize) / 6 : static_cast<size_t>(dataSize);
  }

  int32_t width = 0;
  int32_t height = 0;
  int32_t loadedWidth = 0;
  int32_t loadedHeight = 0;
  int32_t bitsPerPixel = 0;
  int32_t dataSize = 0;
  std::unique_ptr<uint8_t[]> data;
  bool bgrOrder = false;
  int32_t compression = TEXTURE_COMPRESSION_NONE;
  int32_t compressionRequest = TEXTURE_COMPRESSION_AUTO;
  // The cache is compressed the same on every run (see CompressTextureImage).
  bool reproducibleCompression = false;
  bool cubeMap = false;
};

// One compressed face.
struct CCompressedFace {
  std::unique_ptr<uint8_t[]> data;
  int32_t size = 0;
  int32_t width = 0;  // powers of two
  int32_t height = 0;
  int32_t compression = TEXTURE_COMPRESSION_NONE;  // 1 or 3
};

// One face of 24- or 32-bit pixels to DXT1 or DXT5 with its full mip chain down to 1 x 1, a size that is
// not a power of two reduced to the one below. bgrOrder tells the pixels' channel order. request: 1
// DXT1, 4 automatic (DXT1 when there is no alpha or every alpha is at least 250), anything else DXT5.
// False for 8-bit pixels, a zero size, or a compressor result that is not exactly the expected chain.
// reproducible: the kit's quick block fit, whose blocks depend on the pixels alone; its finer fit reads
// a value it never set (libnvtt 2.0.8), so that a block may come out differently from run to run.
bool CompressTextureImage(CCompressedFace& out, const uint8_t* pixels, int32_t width, int32_t height,
                          int32_t bits, bool bgrOrder, int32_t request, bool reproducible = false);

// The bytes of a DXT mip chain (format 1 DXT1, 2 DXT3, 3 DXT5) from width x height down to 1 x 1;
// 0 for another format or a side below 1.
uint64_t TextureChainSize(int32_t compression, int64_t width, int64_t height);
// Bytes of one level of that chain.
uint64_t TextureLevelSize(int32_t compression, int64_t width, int64_t height);

// "textures\\A\\B.tga" -> "compressed textures\\a\\b.texture"; any other path keeps folder and case and
// has its last four characters replaced by ".texture".
void GetTextureCachePath(const char* tgaPath, char* out, size_t outSize);

// Resamples the image to the new size: a compressed one is decoded to 32-bit RGBA first. GLU scaling,
// which needs a current GL context. False (image unchanged) when GLU refuses.
bool ResizeTextureImage(CTextureImage& image, int32_t newWidth, int32_t newHeight);
