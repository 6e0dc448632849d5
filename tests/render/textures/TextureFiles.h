#pragma once
// Texture files made by the tests: TGA images of given pixels and the fields of a TEXTURE cache header.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

struct TgaOptions {
  int type = 2;
  int descriptor = 0;
  std::string id;      // the ID field
  int mapEntries = 0;  // a colour map of that many 24-bit entries
};

// A TGA of the pixels as the file stores them (blue first), rows in file order.
inline std::string MakeTga(int width, int height, int bits, const std::vector<uint8_t>& pixels,
                           const TgaOptions& options = {}) {
  std::string file(18, '\0');
  file[0] = static_cast<char>(options.id.size());
  file[1] = options.mapEntries ? 1 : 0;
  file[2] = static_cast<char>(options.type);
  file[5] = static_cast<char>(options.mapEntries & 0xff);
  file[6] = static_cast<char>(options.mapEntries >> 8);
  file[7] = options.mapEntries ? 24 : 0;
  file[12] = static_cast<char>(width & 0xff);
  file[13] = static_cast<char>(width >> 8);
  file[14] = static_cast<char>(height & 0xff);
  file[15] = static_cast<char>(height >> 8);
  file[16] = static_cast<char>(bits);
  file[17] = static_cast<char>(options.descriptor);
  file += options.id;
  file += std::string(static_cast<size_t>(options.mapEntries) * 3, '\x55');
  file.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
  return file;
}

// Pixels whose bytes count up from seed (so that rows and channels are told apart).
inline std::vector<uint8_t> CountingPixels(int width, int height, int bits, int seed = 0) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * (bits / 8));
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(seed + i * 7 + i / 13);
  return p;
}

inline uint32_t LittleU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// A cache header with the fields given, followed by size bytes of data (or dataBytes when given).
inline std::string MakeCache(const char* tag, const char* format, uint32_t width, uint32_t height,
                             uint32_t size, int bits = 24, bool cube = false, long dataBytes = -1) {
  std::string file(33, '\0');
  std::memcpy(file.data(), tag, 4);
  std::memcpy(file.data() + 4, format, 4);
  std::memcpy(file.data() + 8, &width, 4);
  std::memcpy(file.data() + 12, &height, 4);
  std::memcpy(file.data() + 16, &size, 4);
  file[20] = static_cast<char>(bits);
  file[22] = cube ? 1 : 0;
  file += std::string(dataBytes >= 0 ? static_cast<size_t>(dataBytes) : size, '\x11');
  return file;
}

}  // namespace test
