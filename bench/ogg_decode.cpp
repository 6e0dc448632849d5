// Decodes a 60-second stereo Ogg Vorbis file of the "sounds" mount through OggDecoder and, on the same
// file, with plain ov_read; prints both times and their ratio (several rounds, the best of each).
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <vector>

#include "core/storage/FileSystem.h"
#include "sound/OggDecoder.h"
#include "sound/OggEncoder.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int kRounds = 5;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Two drifting tones and a little noise: a stream with some content in every band.
std::vector<int16_t> Music() {
  std::vector<int16_t> pcm(static_cast<size_t>(kRate) * kSeconds * 2);
  uint32_t noise = 1;
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    const double t = static_cast<double>(i) / kRate;
    noise = noise * 1664525u + 1013904223u;
    const double n = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.05;
    const double l = 0.3 * std::sin(2 * std::numbers::pi * (220 + 20 * std::sin(t)) * t) + n;
    const double r = 0.3 * std::sin(2 * std::numbers::pi * (330 + 30 * std::cos(t)) * t) + n;
    pcm[i * 2] = static_cast<int16_t>(l * 32767);
    pcm[i * 2 + 1] = static_cast<int16_t>(r * 32767);
  }
  return pcm;
}

}  // namespace

int main() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_ogg_decode";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "music.ogg";
  {
    const std::vector<int16_t> pcm = Music();
    std::vector<uint8_t> ogg;
    if (!EncodePcmToOgg(pcm.data(), static_cast<int64_t>(pcm.size() / 2), 2, kRate, 0.4f, "bench", ogg))
      return 1;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return 1;
    std::fwrite(ogg.data(), 1, ogg.size(), out);
    std::fclose(out);
    std::printf("%d s of stereo at %d Hz, %zu bytes of Ogg Vorbis\n", kSeconds, kRate, ogg.size());
  }
  CFileSystem fileSystem;
  CFileSystem* previous = gFileSystem;
  gFileSystem = &fileSystem;
  fileSystem.MountDirectory("sounds", folder.c_str());

  double bestDecoder = 1e9, bestPlain = 1e9;
  int64_t bytesDecoder = 0, bytesPlain = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    OggDecoder decoder;
    if (!decoder.Open("music.ogg", nullptr, 0)) return 1;
    bytesDecoder = 0;
    while (decoder.DecodeNext()) bytesDecoder += decoder.GetDecodedBytes();
    decoder.Close();
    bestDecoder = std::min(bestDecoder, Seconds(start));

    start = std::chrono::steady_clock::now();
    OggVorbis_File vorbis;
    if (ov_fopen(file.c_str(), &vorbis) != 0) return 1;
    static char block[OggDecoder::kBlockBytes];
    int section = 0;
    bytesPlain = 0;
    for (long n; (n = ov_read(&vorbis, block, sizeof block, 0, 2, 1, &section)) != 0;) {
      if (n > 0) bytesPlain += n;
    }
    ov_clear(&vorbis);
    bestPlain = std::min(bestPlain, Seconds(start));
  }
  std::printf("OggDecoder: %.3f s for %lld bytes (%.0fx real time)\n", bestDecoder,
              static_cast<long long>(bytesDecoder), kSeconds / bestDecoder);
  std::printf("ov_read:    %.3f s for %lld bytes (%.0fx real time)\n", bestPlain,
              static_cast<long long>(bytesPlain), kSeconds / bestPlain);
  std::printf("ratio OggDecoder / ov_read: %.3f\n", bestDecoder / bestPlain);
  gFileSystem = previous;
  std::filesystem::remove_all(folder);
  return bytesDecoder == bytesPlain ? 0 : 2;
}
