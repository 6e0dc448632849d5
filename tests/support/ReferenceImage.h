#pragma once
// Frames compared with reference images: uncompressed 24-bit TGA files under tests/fixtures/. A pixel
// matches when no channel differs by more than the tolerance (llvmpipe is deterministic for one Mesa
// version; the tolerance absorbs drift between versions). A failed comparison writes
// "<name>.actual.tga" and "<name>.diff.tga" into the test's working folder. With
// ENGINE_UPDATE_REFERENCE_IMAGES=1 set the reference is (re)written from the frame instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test {

// RGB rows from the top of the picture.
struct CRgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

inline bool WriteTga24(const std::string& path, const CRgbImage& image) {
  std::ofstream out(path, std::ios::binary);
  uint8_t header[18] = {};
  header[2] = 2;
  header[12] = static_cast<uint8_t>(image.width & 0xFF);
  header[13] = static_cast<uint8_t>(image.width >> 8);
  header[14] = static_cast<uint8_t>(image.height & 0xFF);
  header[15] = static_cast<uint8_t>(image.height >> 8);
  header[16] = 24;
  header[17] = 0x20;  // rows from the top
  out.write(reinterpret_cast<const char*>(header), sizeof(header));
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
    const char bgr[3] = {static_cast<char>(image.rgb[i + 2]), static_cast<char>(image.rgb[i + 1]),
                         static_cast<char>(image.rgb[i])};
    out.write(bgr, 3);
  }
  return static_cast<bool>(out);
}

// Reads what WriteTga24 writes; false for anything else.
inline bool ReadTga24(const std::string& path, CRgbImage& image) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 18) return false;
  const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
  if (h[2] != 2 || h[16] != 24 || h[0] != 0 || h[1] != 0) return false;
  image.width = h[12] | (h[13] << 8);
  image.height = h[14] | (h[15] << 8);
  const size_t size = static_cast<size_t>(image.width) * image.height * 3;
  if (bytes.size() < 18 + size) return false;
  const bool topDown = (h[17] & 0x20) != 0;
  image.rgb.assign(size, 0);
  for (int y = 0; y < image.height; ++y) {
    const int row = topDown ? y : image.height - 1 - y;
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = h + 18 + (static_cast<size_t>(row) * image.width + x) * 3;
      uint8_t* q = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  }
  return true;
}

// Expects the frame to match "<fixtures>/<name>.tga" within the tolerance per channel; at most
// allowedPixels pixels may differ (a blinking cursor drawn at a moment the test cannot fix).
inline void ExpectMatchesReference(const std::string& fixtures, const std::string& name,
                                   const CRgbImage& frame, int tolerance = 8, int allowedPixels = 0) {
  const std::string path = fixtures + "/" + name + ".tga";
  const char* update = std::getenv("ENGINE_UPDATE_REFERENCE_IMAGES");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(WriteTga24(path, frame)) << path;
    return;
  }
  CRgbImage reference;
  ASSERT_TRUE(ReadTga24(path, reference)) << "no reference image " << path;
  ASSERT_EQ(reference.width, frame.width);
  ASSERT_EQ(reference.height, frame.height);
  CRgbImage diff{frame.width, frame.height, std::vector<uint8_t>(frame.rgb.size(), 0)};
  int wrong = 0;
  for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3) {
    bool differs = false;
    for (size_t c = i; c < i + 3; ++c) {
      const int d = std::abs(static_cast<int>(frame.rgb[c]) - reference.rgb[c]);
      diff.rgb[c] = static_cast<uint8_t>(std::min(255, d * 8));
      differs = differs || d > tolerance;
    }
    wrong += differs;
  }
  if (wrong > allowedPixels) {
    WriteTga24(name + ".actual.tga", frame);
    WriteTga24(name + ".diff.tga", diff);
  }
  EXPECT_LE(wrong, allowedPixels) << "pixels differ from " << path << " (see " << name << ".actual.tga and "
                                  << name << ".diff.tga)";
}

}  // namespace test
