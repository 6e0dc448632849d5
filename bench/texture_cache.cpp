// bench_texture_cache: 100 loads of one TEXTURE cache file (a 1024 x 1024 DXT1 chain, about 700 KB)
// through CTextureImage::LoadCompressedCache and the file system, against 100 plain fread calls of the
// same bytes; prints both times and their ratio. Runs in a temporary folder.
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

  constexpr int kRounds = 100;
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  int loaded = 0;
  for (int i = 0; i < kRounds; ++i) {
    CTextureImage image;
    loaded += image.LoadCompressedCache("textures\\bench.tga", true) ? 1 : 0;
  }
  const auto t1 = Clock::now();
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[file.size()]);
  size_t read = 0;
  for (int i = 0; i < kRounds; ++i) {
    std::FILE* in = std::fopen(cache.c_str(), "rb");
    if (!in) break;
    read += std::fread(buffer.get(), 1, file.size(), in);
    std::fclose(in);
  }
  const auto t2 = Clock::now();
  const double cacheMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  const double freadMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
  std::printf("%d cache loads of %u bytes: %.3f ms; %d freads: %.3f ms (%zu bytes); ratio %.2f\n", loaded,
              static_cast<unsigned>(file.size()), cacheMs, kRounds, freadMs, read, cacheMs / freadMs);
  gFileSystem = nullptr;
  fs::remove_all(dir);
  return loaded == kRounds ? 0 : 1;
}
