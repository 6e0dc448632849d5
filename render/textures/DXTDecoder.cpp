/*
 * Unpacks DXT blocks of 4 x 4 texels into a zeroed RGBA buffer. Decode sizes the buffer after
 * LevelSize has accepted the format and sides, then walks the blocks left to right and top to
 * bottom and hands each one to DecodeBlock, which writes its texels straight into the shared
 * output. The object keeps only a pointer to the source, so the caller's data must outlive the
 * call to Decode.
 */
#include "render/textures/DXTDecoder.h"

namespace {

struct CColour {
  int r, g, b, a;
};

// White, 0xFFFF, becomes 248, 252, 248 with alpha 255.
CColour Widen(uint16_t c) {
  return {((c >> 11) & 31) << 3, ((c >> 5) & 63) << 2, (c & 31) << 3, 255};
}

uint16_t Read16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

// Null data counts as size 0, so Decode fails at its first block and does not read the pointer.
DXTDecoder::DXTDecoder(const uint8_t* data, size_t size, int format, int width, int height)
    : source_(data),
      sourceSize_(data ? size : 0),
      format_(format),
      width_(width),
      height_(height),
      rowLength_(width) {}

size_t DXTDecoder::LevelSize(int format, int width, int height) {
  if (width < 1 || height < 1) return 0;
  size_t blockBytes = 0;
  if (format == 1) {
    blockBytes = 8;
  } else if (format == 3 || format == 5) {
    blockBytes = 16;
  } else {
    return 0;
  }
  // Partial blocks count whole: a 10 x 3 DXT1 level is 3 x 1 blocks, 24 bytes.
  const size_t across = (static_cast<size_t>(width) + 3) / 4;
  const size_t down = (static_cast<size_t>(height) + 3) / 4;
  return across * down * blockBytes;
}

bool DXTDecoder::Decode() {
  output_.clear();
  const size_t levelSize = LevelSize(format_, width_, height_);
  if (levelSize == 0 || width_ > kMaxSide || height_ > kMaxSide) return false;
  output_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
  const size_t blockBytes = format_ == 1 ? 8 : 16;
  const int across = (width_ + 3) / 4;
  const int down = (height_ + 3) / 4;
  size_t at = 0;
  for (int by = 0; by < down; ++by) {
    for (int bx = 0; bx < across; ++bx) {
      if (at + blockBytes > sourceSize_) return false;
      DecodeBlock(source_ + at, bx, by);
      at += blockBytes;
    }
  }
  return true;
}

void DXTDecoder::DecodeBlock(const uint8_t* block, int blockX, int blockY) {
  // The explicit (DXT3) or interpolated (DXT5) alpha of the 16 texels; DXT1 has none.
  int alpha[16];
  const uint8_t* colourBlock = block;
  if (format_ == 3) {
    // Two texels share a byte, low four bits first; times 17 spreads 0 to 15 over exactly 0 to
    // 255.
    for (int i = 0; i < 16; ++i) alpha[i] = ((block[i / 2] >> ((i & 1) * 4)) & 15) * 17;
    colourBlock = block + 8;
  } else if (format_ == 5) {
    const int a0 = block[0];
    const int a1 = block[1];
    int table[8] = {a0, a1};
    // The order of the end values picks the table: 200 and 60 give six steps between them, the
    // first (6 * 200 + 60) / 7 = 180; equal or rising ends give four steps plus plain 0 and 255.
    if (a0 > a1) {
      for (int i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
      for (int i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
      table[6] = 0;
      table[7] = 255;
    }
    // The 3-bit indices cross byte borders (texel 5 takes bits 15 to 17), so the six bytes are
    // joined first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) alpha[i] = table[(bits >> (3 * i)) & 7];
    colourBlock = block + 8;
  }

  const uint16_t c0 = Read16(colourBlock);
  const uint16_t c1 = Read16(colourBlock + 2);
  CColour colours[4] = {Widen(c0), Widen(c1)};
  if (c0 > c1) {
    colours[2] = {(2 * colours[0].r + colours[1].r) / 3, (2 * colours[0].g + colours[1].g) / 3,
                  (2 * colours[0].b + colours[1].b) / 3, 255};
    colours[3] = {(colours[0].r + 2 * colours[1].r) / 3, (colours[0].g + 2 * colours[1].g) / 3,
                  (colours[0].b + 2 * colours[1].b) / 3, 255};
  } else {
    colours[2] = {(colours[0].r + colours[1].r) / 2, (colours[0].g + colours[1].g) / 2,
                  (colours[0].b + colours[1].b) / 2, 255};
    colours[3] = {0, 255, 255, 0};
  }
  const uint32_t indices =
      static_cast<uint32_t>(colourBlock[4]) | (static_cast<uint32_t>(colourBlock[5]) << 8) |
      (static_cast<uint32_t>(colourBlock[6]) << 16) | (static_cast<uint32_t>(colourBlock[7]) << 24);

  for (int y = 0; y < 4; ++y) {
    const int py = blockY * 4 + y;
    if (py >= height_) break;
    for (int x = 0; x < 4; ++x) {
      const int px = blockX * 4 + x;
      // At width 6 the second block writes columns 4 and 5 only.
      if (px >= width_) break;
      const int i = y * 4 + x;
      const CColour& c = colours[(indices >> (2 * i)) & 3];
      uint8_t* out =
          &output_[(static_cast<size_t>(py) * static_cast<size_t>(rowLength_) + static_cast<size_t>(px)) * 4];
      out[0] = static_cast<uint8_t>(c.r);
      out[1] = static_cast<uint8_t>(c.g);
      out[2] = static_cast<uint8_t>(c.b);
      out[3] = static_cast<uint8_t>(format_ == 1 ? c.a : alpha[i]);
    }
  }
}
