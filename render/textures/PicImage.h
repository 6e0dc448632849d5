#pragma once
// The Softimage PIC reader, used by the texture import to turn a PIC into a 32-bit TGA: a big-endian
// header and, for each scanline (the top one first), the channel packets of the line, each stored
// uncompressed, as pure runs or as mixed runs. Any failure gives null and logs nothing (the import then
// tries the external converter). Reads never pass the file's end, and no run writes past its scanline.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

struct PicImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t spare = 0;
  // width x height pixels of blue, green, red, alpha bytes, bottom row first; channels the file does
  // not carry stay 255.
  std::unique_ptr<uint8_t[]> pixels;
  int32_t alpha = 0;  // 1 when a packet carries alpha
};

// One channel packet: chained (another follows), bits per channel, compression (0 uncompressed, 1 pure
// runs, 2 mixed runs; the low 4 bits) and channel mask (0x80 red, 0x40 green, 0x20 blue, 0x10 alpha).
struct PicPacket {
  uint8_t chained = 0;
  uint8_t size = 0;
  uint8_t type = 0;
  uint8_t channels = 0;
};

// Opens the file with the C library (a Linux path, or an engine path with "\\"), reads and closes it.
std::unique_ptr<PicImage> ReadPicImage(const char* path);
// The reading itself from an open stream at its start; the stream stays open.
std::unique_ptr<PicImage> ReadPicImageStream(std::FILE* file);
// One scanline of every packet into one row of 4-byte pixels.
bool ReadPicScanline(std::FILE* file, uint8_t* row, int width, const std::vector<PicPacket>& packets,
                     int stride);
