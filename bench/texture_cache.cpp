// bench_texture_cache: loads of one TEXTURE cache file (a 1024 x 1024 DXT1 chain, about 700 KB) through
// CTextureImage::LoadCompressedCache and the file system, against plain fread calls of the same bytes,
// in alternating rounds of ten; prints each pair's times and ratio and the median of the pair ratios.
// Runs in a temporary folder.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "core/storage/FileSystem.h"
#include "render/textures/TextureImage.h"

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bench_texture_cache." + std::to_string(getpid()));
  fs::create_directories(dir / "compressed textures");
  CFileSystem files;
  gFileSystem = &files;
  gEngineMode = ENGINE_LOCAL_GAME;
  files.MountDirectory("compressed textures", (dir / "compressed textures").c_str());

  const uint32_t side = 1024;
  const uint32_t size = static_cast<uint32_t>(TextureChainSize(1, side, side));
  std::vector<uint8_t> file(33 + size, 0x5a);
  std::fill(file.begin(), file.begin() + 33, 0);
  std::copy_n("S3TCDXT1", 8, file.begin());
  for (int i = 0; i < 4; ++i) {
    file[8 + i] = static_cast<uint8_t>(side >> (8 * i));
    file[12 + i] = static_cast<uint8_t>(side >> (8 * i));
    file[16 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  file[20] = 24;
  const fs::path cache = dir / "compressed textures" / "bench.texture";
  if (std::FILE* out = std::fopen(cache.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
  }

  // Paired rounds: ten cache loads, then ten freads of the same bytes; the ratio is taken per pair.
  constexpr int kPairs = 15, kPerRound = 10;
  using Clock = std::chrono::steady_clock;
  const auto milliseconds = [](Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
  };
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[file.size()]);
  int loaded = 0;
  size_t read = 0;
  std::vector<double> ratios;
  for (int pair = 0; pair < kPairs; ++pair) {
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kPerRound; ++i) {
      CTextureImage image;
      loaded += image.LoadCompressedCache("textures\\bench.tga", true) ? 1 : 0;
    }
    const double cacheMs = milliseconds(start);
    start = Clock::now();
    for (int i = 0; i < kPerRound; ++i) {
      std::FILE* in = std::fopen(cache.c_str(), "rb");
      if (!in) break;
      read += std::fread(buffer.get(), 1, file.size(), in);
      std::fclose(in);
    }
    const double freadMs = milliseconds(start);
    ratios.push_back(cacheMs / freadMs);
    std::printf("pair %d: %d cache loads %.3f ms, %d freads %.3f ms, ratio %.2f\n", pair + 1, kPerRound,
                cacheMs, kPerRound, freadMs, ratios.back());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf(
      "%d cache loads of %u bytes (%zu bytes read by fread): cache / fread, median of %d pairs: %.2f\n",
      loaded, static_cast<unsigned>(file.size()), read, kPairs, ratios[ratios.size() / 2]);
  gFileSystem = nullptr;
  fs::remove_all(dir);
  return loaded == kPairs * kPerRound ? 0 : 1;
}
