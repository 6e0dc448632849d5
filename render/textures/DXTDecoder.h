#pragma once
// DXTDecoder: decodes one DXT1, DXT3 or DXT5 level into 32-bit RGBA (red, green, blue, alpha bytes;
// rows in the order of the data), for GL implementations that cannot take compressed textures and for
// images that must be resampled.
//
// Block by block after the S3TC formats, with the engine's particulars: 5- and 6-bit channels are
// widened by a plain shift (31 becomes 248); in the three-colour mode (first colour not greater than the
// second) the fourth colour is red 0, green 255, blue 255 with alpha 0 in DXT1 and the block's own alpha
// in DXT3 and DXT5. A level narrower or lower than 4 pixels is one block in that direction; only the
// texels inside the level are written. The source is read only within the given size and the output
// written only within width x height x 4 bytes. Any thread; one decoder per level.

#include <cstddef>
#include <cstdint>
#include <vector>

class DXTDecoder {
 public:
  // format: 1 DXT1, 3 DXT3, 5 DXT5; any other value decodes nothing. The data is borrowed.
  DXTDecoder(const uint8_t* data, size_t size, int format, int width, int height);

  // The bytes of the level: ceil(width / 4) x ceil(height / 4) blocks of 8 (DXT1) or 16 bytes; 0 for an
  // unknown format or a size below 1.
  static size_t LevelSize(int format, int width, int height);

  // Allocates the output (zeroed) and decodes into it. False, with the blocks the data holds decoded
  // and the rest left zero, when the data is shorter than the level; false for an unknown format or a
  // size below 1 or above 16384 (nothing allocated then).
  bool Decode();

  const uint8_t* GetOutput() const { return output_.data(); }
  size_t GetOutputSize() const { return output_.size(); }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }

  static constexpr int kMaxSide = 16384;

 private:
  void DecodeBlock(const uint8_t* block, int blockX, int blockY);

  const uint8_t* source_;
  std::vector<uint8_t> output_;
  size_t sourceSize_;
  int format_;
  int width_;
  int height_;
  int rowLength_;  // pixels per output row
};
