#include "render/textures/PicImage.h"

#include <cstring>
#include <new>
#include <string>

#include "core/storage/NativePath.h"

namespace {

constexpr uint8_t kMagic[4] = {0x53, 0x80, 0xF6, 0x34};
constexpr long kPictOffset = 88;

// The channels of a mask in file order (red, green, blue, alpha) as byte offsets in a BGRA pixel.
int ChannelOffsets(uint8_t mask, int offsets[4]) {
  int n = 0;
  if (mask & 0x80) offsets[n++] = 2;
  if (mask & 0x40) offsets[n++] = 1;
  if (mask & 0x20) offsets[n++] = 0;
  if (mask & 0x10) offsets[n++] = 3;
  return n;
}

bool ReadBytes(std::FILE* file, uint8_t* out, int count) {
  return count == 0 || std::fread(out, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
}

// The fewest bytes one scanline of the packet can take: bounds the image a file of its size can hold.
uint64_t MinimumLineBytes(const PicPacket& packet, int width) {
  int offsets[4];
  const uint64_t channels = static_cast<uint64_t>(ChannelOffsets(packet.channels, offsets));
  const uint64_t w = static_cast<uint64_t>(width);
  switch (packet.type & 0x0F) {
    case 0:
      return w * channels;
    case 1:
      return (w + 254) / 255 * (1 + channels);
    case 2:
      return (w + 65534) / 65535 * (1 + channels);  // no run covers more than 65535 pixels
    default:
      return 0;
  }
}

}  // namespace

bool ReadPicScanline(std::FILE* file, uint8_t* row, int width, const std::vector<PicPacket>& packets,
                     int stride) {
  for (const PicPacket& packet : packets) {
    int offsets[4];
    const int channels = ChannelOffsets(packet.channels, offsets);
    uint8_t value[4];
    switch (packet.type & 0x0F) {
      case 0:
        for (int x = 0; x < width; ++x) {
          if (!ReadBytes(file, value, channels)) return false;
          for (int c = 0; c < channels; ++c) row[x * stride + offsets[c]] = value[c];
        }
        break;
      case 1:
        for (int x = 0; x < width;) {
          const int count = std::fgetc(file);
          if (count == EOF || !ReadBytes(file, value, channels)) return false;
          if (count > width - x) return false;  // a run past the line: a damaged file
          for (int i = 0; i < count; ++i, ++x) {
            for (int c = 0; c < channels; ++c) row[x * stride + offsets[c]] = value[c];
          }
        }
        break;
      case 2:
        for (int x = 0; x < width;) {
          const int control = std::fgetc(file);
          if (control == EOF) return false;
          if (control < 128) {
            const int count = control + 1;
            if (count > width - x) return false;
            for (int i = 0; i < count; ++i, ++x) {
              if (!ReadBytes(file, value, channels)) return false;
              for (int c = 0; c < channels; ++c) row[x * stride + offsets[c]] = value[c];
            }
            continue;
          }
          int count = control - 127;
          if (control == 128) {
            uint8_t big[2];
            if (!ReadBytes(file, big, 2)) return false;
            count = (big[0] << 8) | big[1];
          }
          if (!ReadBytes(file, value, channels)) return false;
          if (count > width - x) return false;
          for (int i = 0; i < count; ++i, ++x) {
            for (int c = 0; c < channels; ++c) row[x * stride + offsets[c]] = value[c];
          }
        }
        break;
      default:
        break;  // an unknown kind: nothing is read for it on this line
    }
  }
  return true;
}

std::unique_ptr<PicImage> ReadPicImageStream(std::FILE* file) {
  if (!file) return nullptr;
  uint8_t magic[4];
  if (!ReadBytes(file, magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return nullptr;
  uint8_t header[16];
  if (std::fseek(file, kPictOffset, SEEK_SET) != 0 || !ReadBytes(file, header, sizeof header)) return nullptr;
  if (std::memcmp(header, "PICT", 4) != 0) return nullptr;
  const int width = (header[4] << 8) | header[5];
  const int height = (header[6] << 8) | header[7];
  std::vector<PicPacket> packets;
  int alpha = 0;
  for (;;) {
    uint8_t p[4];
    if (!ReadBytes(file, p, 4)) return nullptr;
    packets.push_back(PicPacket{p[0], p[1], p[2], p[3]});
    if (p[3] & 0x10) alpha = 1;
    if (p[0] == 0) break;
    if (packets.size() > 64) return nullptr;  // more packets than channels a pixel has: not a picture
  }
  if (width == 0 || height == 0) return nullptr;

  // A file shorter than its scanlines can ever be is refused before the image is made.
  const long start = std::ftell(file);
  if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return nullptr;
  const long end = std::ftell(file);
  if (end < start || std::fseek(file, start, SEEK_SET) != 0) return nullptr;
  uint64_t minimum = 0;
  for (const PicPacket& packet : packets) minimum += MinimumLineBytes(packet, width);
  // Packets that read nothing would make a picture of any size out of a few bytes.
  if (minimum == 0) return nullptr;
  if (minimum * static_cast<uint64_t>(height) > static_cast<uint64_t>(end - start)) return nullptr;

  auto image = std::make_unique<PicImage>();
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  image->pixels.reset(new (std::nothrow) uint8_t[bytes]);
  if (!image->pixels) return nullptr;
  std::memset(image->pixels.get(), 0xFF, bytes);
  image->width = width;
  image->height = height;
  image->alpha = alpha;
  for (int y = height - 1; y >= 0; --y) {
    uint8_t* row = image->pixels.get() + static_cast<size_t>(y) * width * 4;
    if (!ReadPicScanline(file, row, width, packets, 4)) return nullptr;
  }
  return image;
}

std::unique_ptr<PicImage> ReadPicImage(const char* path) {
  if (!path) return nullptr;
  std::string native;
  ResolveNativePath(path, native, nullptr);
  std::FILE* file = std::fopen(native.c_str(), "rb");
  if (!file) return nullptr;
  std::unique_ptr<PicImage> image = ReadPicImageStream(file);
  std::fclose(file);
  return image;
}
