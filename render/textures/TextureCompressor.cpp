// CompressTextureImage over the NVIDIA texture tools (libnvtt 2.0): BGRA8 input, a generated mip chain
// delivered level by level to an output handler, no file header.
#include <nvtt/nvtt.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/textures/TextureImage.h"

namespace {

// Collects the levels the kit produces, largest first; writeData may come in pieces.
class CCollectCompressedLevel : public nvtt::OutputHandler {
 public:
  // Reserving the expected chain size up front spares the buffer from regrowing as levels arrive.
  explicit CCollectCompressedLevel(size_t reserve) { bytes.reserve(reserve); }
  void beginImage(int size, int w, int h, int, int, int miplevel) override {
    (void)size;
    // Only the first level 0 sets the size, which the caller later compares with the size it
    // predicted; smaller levels just raise the count.
    if (miplevel == 0 && levels == 0) {
      width = w;
      height = h;
    }
    ++levels;
  }
  bool writeData(const void* data, int size) override {
    if (size > 0) {
      const uint8_t* p = static_cast<const uint8_t*>(data);
      bytes.insert(bytes.end(), p, p + size);
    }
    return true;
  }

  std::vector<uint8_t> bytes;
  int levels = 0;
  int width = 0;
  int height = 0;
};

// Comparing with v / 2 keeps the doubling from overflowing near the top of the int range. For 300
// it stops at 256, since 256 is above 150; a v below 2 gives 1.
int32_t LargestPowerOfTwoNotAbove(int32_t v) {
  int32_t p = 1;
  while (p <= v / 2) p *= 2;
  return p;
}

}  // namespace

// Converts the pixels to BGRA, compresses them with all mip levels and accepts the result only if
// its size matches the computed chain. The output is assigned at the very end, so a false return
// leaves it untouched.
bool CompressTextureImage(CCompressedFace& out, const uint8_t* pixels, int32_t width, int32_t height,
                          int32_t bits, bool bgrOrder, int32_t request, bool reproducible) {
  if (!pixels || (bits != 24 && bits != 32) || width <= 0 || height <= 0 || width > CTextureImage::kMaxSide ||
      height > CTextureImage::kMaxSide)
    return false;
  const int pixelBytes = bits / 8;
  const size_t count = static_cast<size_t>(width) * height;

  // Any request other than DXT1 or automatic ends up as DXT5.
  int32_t format = TEXTURE_COMPRESSION_DXT5;
  if (request == TEXTURE_COMPRESSION_DXT1) {
    format = TEXTURE_COMPRESSION_DXT1;
  } else if (request == TEXTURE_COMPRESSION_AUTO) {
    bool opaque = true;
    if (pixelBytes == 4) {
      // Alpha from 250 up counts as opaque, so slight noise does not double the size by forcing
      // DXT5; one pixel at 249 does. A 24-bit picture is opaque by definition.
      for (size_t i = 0; i < count && opaque; ++i) opaque = pixels[i * 4 + 3] >= 250;
    }
    format = opaque ? TEXTURE_COMPRESSION_DXT1 : TEXTURE_COMPRESSION_DXT5;
  }

  // The kit takes blue, green, red, alpha bytes.
  std::vector<uint8_t> bgra(count * 4);
  const int red = bgrOrder ? 2 : 0;
  const int blue = bgrOrder ? 0 : 2;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* in = pixels + i * pixelBytes;
    uint8_t* o = bgra.data() + i * 4;
    o[0] = in[blue];
    o[1] = in[1];
    o[2] = in[red];
    o[3] = pixelBytes == 4 ? in[3] : 255;
  }

  nvtt::InputOptions input;
  input.setTextureLayout(nvtt::TextureType_2D, width, height);
  input.setFormat(nvtt::InputFormat_BGRA_8UB);
  input.setMipmapData(bgra.data(), width, height);
  input.setMipmapGeneration(true);
  // This rounding must agree with LargestPowerOfTwoNotAbove below, or the size check after
  // compression rejects every picture whose sides are not powers of two.
  input.setRoundMode(nvtt::RoundMode_ToPreviousPowerOfTwo);
  input.setWrapMode(nvtt::WrapMode_Repeat);

  nvtt::CompressionOptions options;
  options.setFormat(format == TEXTURE_COMPRESSION_DXT1 ? nvtt::Format_DXT1 : nvtt::Format_DXT5);
  options.setQuality(reproducible ? nvtt::Quality_Fastest : nvtt::Quality_Normal);

  const int32_t w = LargestPowerOfTwoNotAbove(width);
  const int32_t h = LargestPowerOfTwoNotAbove(height);
  // For a 300 x 200 picture in DXT1 the sides become 256 x 128 and the full chain down to 1 x 1 is
  // 21864 bytes.
  const uint64_t expected = TextureChainSize(format, w, h);
  CCollectCompressedLevel collector(static_cast<size_t>(expected));
  nvtt::OutputOptions output;
  output.setOutputHandler(&collector);
  output.setOutputHeader(false);

  nvtt::Compressor compressor;
  compressor.enableCudaAcceleration(false);
  compressor.process(input, options, output);
  // The kit's result code says little; the chain itself is checked.
  if (collector.bytes.size() != expected || collector.width != w || collector.height != h) return false;

  out.data.reset(new uint8_t[collector.bytes.size()]);
  std::memcpy(out.data.get(), collector.bytes.data(), collector.bytes.size());
  out.size = static_cast<int32_t>(collector.bytes.size());
  out.width = w;
  out.height = h;
  out.compression = format;
  return true;
}
