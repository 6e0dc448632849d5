// Reads every file of a generated 2,000-file ZAP pack through the file system (a mounted pack,
// CInputFile), the same files from a zip archive the same way, and the pack file itself with plain
// reads, and prints the rates and their ratios. A second pack holds the files stored raw.
// Each pack is also read without the engine, as the baseline of its row: the stored entries by memcpy
// out of the mounted pack's own mapping (each file's bytes there, as its stream's view hands them out,
// taken before the timing), the deflated ones by zlib's inflate of their ranges in a mapping of the pack
// (one z_stream, reset per entry), both in the engine's order into the same buffer. Every benchmark
// makes one untimed pass first, so that all of them read warm pages, and runs in several rounds; the
// rates printed are the medians. The last two lines are the engine's time over the baseline's for the
// stored and for the deflated pack.
//   bench_zap_read [--files=2000] [--min-kb=4] [--max-kb=512] [--rounds=5] [--dir=<temp folder>]
//                  [benchmark flags]
// The archives are written by the archive-set writers from loose files in a fresh temporary folder,
// which is removed at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/PackBenchSupport.h"
#include "core/storage/ArchiveSet.h"
#include "core/storage/DirectoryDrive.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/PathRules.h"
#include "platform/system/MappedFile.h"

namespace {

bench::CPackSettings gSettings{2000, 4, 512, {}};
int gRounds = 5;
std::vector<std::string> gNames;  // engine paths below the mount points
uint64_t gTotalBytes = 0;
std::string gPackPath;  // Linux path of the deflated pack

// Where each file of gNames lies in a pack, as its writer recorded it.
struct CRange {
  uint32_t position = 0;
  uint32_t storedSize = 0;
  uint32_t size = 0;
};
std::vector<CRange> gDeflatedRanges;
platform::CMappedFile gDeflatedMap;
// The stored pack's files, held open, and where each one's bytes lie in the pack's mapping.
std::vector<std::unique_ptr<CInputFile>> gStoredFiles;
std::vector<const uint8_t*> gStoredViews;

std::string EnginePath(const std::string& native) {
  std::string path = native;
  ReplaceChar(path, '/', '\\');
  return path;
}

bool WriteSources(const std::string& folder) {
  std::mt19937 random(2003);
  const std::string soup = bench::MakeSoup(static_cast<size_t>(gSettings.maxKb) * 2048, random);
  std::uniform_int_distribution<uint32_t> sizes(static_cast<uint32_t>(gSettings.minKb) * 1024,
                                                static_cast<uint32_t>(gSettings.maxKb) * 1024);
  for (int i = 0; i < gSettings.files; ++i) {
    const uint32_t size = sizes(random);
    const size_t from = random() % (soup.size() - size + 1);
    char name[64];
    std::snprintf(name, sizeof name, "folder%02d/file%04d.dat", i % 37, i);
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(soup.data() + from, size);
    if (!out) return false;
    std::string engine = name;
    ReplaceChar(engine, '/', '\\');
    gNames.push_back(engine);
    gTotalBytes += size;
  }
  return true;
}

// Writes the archive; for a pack, ranges (when given) gets each file's place in it, in gNames' order.
bool WriteArchive(const std::string& target, bool zip, bool compress, std::vector<CRange>* ranges = nullptr) {
  const CMountPoint& mount = gFileSystem->GetMountPoints().find("src")->second;
  CArchiveSet set(EnginePath(target), "src", zip);
  for (const std::string& name : gNames) {
    CArchiveSetEntry entry;
    entry.compress = compress;
    set.AddFile(*mount.folderDrive, "\\" + name, entry);
  }
  if (!(zip ? set.WriteZip(nullptr) : set.WriteZap(nullptr))) return false;
  for (const std::string& name : gNames) {
    if (!ranges) break;
    const auto it = set.GetEntries().find(name);
    if (it == set.GetEntries().end()) return false;
    ranges->push_back({it->second.dataPosition, it->second.storedSize, it->second.size});
  }
  return true;
}

bool MapPack(const std::string& path, platform::CMappedFile& map) {
  return map.Open(path.c_str()) && map.Map();
}

// Opens every file of the mounted stored pack and keeps its view; false when one has none.
bool TakeStoredViews(const char* mount) {
  for (const std::string& name : gNames) {
    auto file = std::make_unique<CInputFile>(name.c_str(), 1, nullptr, mount);
    const uint8_t* view = file->GetStream().GetView();
    if (!file->IsOpen() || !view) return false;
    gStoredViews.push_back(view);
    gStoredFiles.push_back(std::move(file));
  }
  return true;
}

// Runs pass once untimed (warm pages and caches), then once per iteration; false when a pass fails.
template <typename TPass>
void Timed(benchmark::State& state, uint64_t bytesPerPass, TPass pass) {
  if (!pass()) {
    state.SkipWithError("a pass failed");
    return;
  }
  for (auto _ : state) {
    if (!pass()) {
      state.SkipWithError("a pass failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerPass));
}

void ReadMount(benchmark::State& state, const char* mount) {
  std::vector<char> buffer(static_cast<size_t>(gSettings.maxKb) * 1024);
  Timed(state, gTotalBytes, [&] {
    for (const std::string& name : gNames) {
      CInputFile file(name.c_str(), 1, nullptr, mount);
      const int32_t size = static_cast<int32_t>(file.GetSize());
      if (!file.IsOpen() || !file.Read(buffer.data(), size)) return false;
      benchmark::DoNotOptimize(buffer.data());
    }
    return true;
  });
}

void ZapDeflated(benchmark::State& state) {
  ReadMount(state, "zap");
}
void ZapStored(benchmark::State& state) {
  ReadMount(state, "zapraw");
}
void Zip(benchmark::State& state) {
  ReadMount(state, "zip");
}

// The baseline of the stored pack: each file's bytes copied out of the pack's mapping.
void MemcpyStored(benchmark::State& state) {
  std::vector<char> buffer(static_cast<size_t>(gSettings.maxKb) * 1024);
  Timed(state, gTotalBytes, [&] {
    for (size_t i = 0; i < gStoredViews.size(); ++i) {
      std::memcpy(buffer.data(), gStoredViews[i], gStoredFiles[i]->GetSize());
      benchmark::DoNotOptimize(buffer.data());
    }
    return true;
  });
}

// The baseline of the deflated pack: each file's range inflated by one inflate call.
void InflateDeflated(benchmark::State& state) {
  std::vector<char> buffer(static_cast<size_t>(gSettings.maxKb) * 1024);
  const uint8_t* data = gDeflatedMap.GetData();
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) {
    state.SkipWithError("inflateInit2 failed");
    return;
  }
  Timed(state, gTotalBytes, [&] {
    for (const CRange& range : gDeflatedRanges) {
      inflateReset(&stream);
      stream.next_in = const_cast<Bytef*>(data + range.position);
      stream.avail_in = range.storedSize;
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = range.size;
      if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.avail_out != 0) return false;
      benchmark::DoNotOptimize(buffer.data());
    }
    return true;
  });
  inflateEnd(&stream);
}

// The pack file itself, read front to back in 1 MB pieces (the rate counts the pack's bytes).
void RawPackFile(benchmark::State& state) {
  std::vector<char> buffer(1 << 20);
  Timed(state, std::filesystem::file_size(gPackPath), [&] {
    std::FILE* file = std::fopen(gPackPath.c_str(), "rb");
    if (!file) return false;
    while (std::fread(buffer.data(), 1, buffer.size(), file) > 0) benchmark::DoNotOptimize(buffer.data());
    std::fclose(file);
    return true;
  });
}

}  // namespace

int main(int argc, char** argv) {
  // --rounds=N: how many times each benchmark runs (5 unless given).
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    std::string value;
    if (i > 0 && bench::TakeFlag(argv[i], "--rounds", value)) {
      gRounds = std::max(1, std::atoi(value.c_str()));
    } else {
      args.push_back(argv[i]);
    }
  }
  bench::ParsePackFlags(static_cast<int>(args.size()), args.data(), gSettings);

  const std::string folder = bench::MakeWorkFolder(gSettings, "bench-zap-");
  if (folder.empty()) return 1;
  gPackPath = folder + "/bench.zap";
  const std::string storedPath = folder + "/stored.zap";
  const std::string zipPath = folder + "/bench.zip";
  std::printf("Writing %d files of %d KB to %d KB under %s ...\n", gSettings.files, gSettings.minKb,
              gSettings.maxKb, folder.c_str());
  std::fflush(stdout);
  int status = 0;
  const bool ready =
      WriteSources(folder + "/src") && gFileSystem->MountDirectory("src", (folder + "/src").c_str()) &&
      WriteArchive(gPackPath, false, true, &gDeflatedRanges) && WriteArchive(storedPath, false, false) &&
      WriteArchive(zipPath, true, true) && MapPack(gPackPath, gDeflatedMap) &&
      gFileSystem->MountArchive("zap", gPackPath.c_str()) &&
      gFileSystem->MountArchive("zapraw", storedPath.c_str()) && TakeStoredViews("zapraw") &&
      gFileSystem->MountArchive("zip", zipPath.c_str());
  if (!ready) {
    std::fprintf(stderr, "cannot write or mount the archives\n");
    status = 1;
  } else {
    gFileSystem->UnmountDirectory("src");
    std::printf("%zu files, %.1f MB; deflated pack %.1f MB, stored pack %.1f MB, zip %.1f MB\n",
                gNames.size(), gTotalBytes / 1e6, std::filesystem::file_size(gPackPath) / 1e6,
                std::filesystem::file_size(storedPath) / 1e6, std::filesystem::file_size(zipPath) / 1e6);
    using TBenchmark = void (*)(benchmark::State&);
    const std::pair<const char*, TBenchmark> benchmarks[] = {
        {"RawPackFile", RawPackFile},         {"ZapDeflated", ZapDeflated},
        {"InflateDeflated", InflateDeflated}, {"Zip", Zip},
        {"MemcpyStored", MemcpyStored},       {"ZapStored", ZapStored}};
    // In rounds, so that a change in the machine's load falls on every benchmark alike; the ratios are
    // taken from the medians.
    for (int round = 0; round < gRounds; ++round) {
      for (const auto& [name, function] : benchmarks) {
        const bool inflates = std::strcmp(name, "RawPackFile") != 0 &&
                              std::strcmp(name, "MemcpyStored") != 0 && std::strcmp(name, "ZapStored") != 0;
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(inflates ? 1 : 5);
      }
    }
    bench::CRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.rates["RawPackFile"];
    const double zap = reporter.rates["ZapDeflated"];
    const double zip = reporter.rates["Zip"];
    const double stored = reporter.rates["ZapStored"];
    const double memcpyRate = reporter.rates["MemcpyStored"];
    const double inflateRate = reporter.rates["InflateDeflated"];
    if (raw > 0 && zap > 0 && zip > 0) {
      std::printf("raw read of the pack file:        %9.1f MB/s (pack bytes)\n", raw / 1e6);
      std::printf("deflated ZAP through file system: %9.1f MB/s (file bytes)\n", zap / 1e6);
      std::printf("zip through file system:          %9.1f MB/s (file bytes)\n", zip / 1e6);
      if (stored > 0)
        std::printf("stored ZAP through file system:   %9.1f MB/s (file bytes)\n", stored / 1e6);
      std::printf("ratio ZAP / zip: %.3f\n", zap / zip);
      std::printf("ratio ZAP / raw pack read: %.3f\n", zap / raw);
      std::printf("ratio zip / raw pack read: %.3f\n", zip / raw);
      if (stored > 0) std::printf("ratio stored ZAP / raw pack read: %.3f\n", stored / raw);
    }
    if (stored > 0 && memcpyRate > 0 && zap > 0 && inflateRate > 0) {
      std::printf("memcpy from the stored pack's mapping: %9.1f MB/s\n", memcpyRate / 1e6);
      std::printf("zlib inflate from the deflated pack:   %9.1f MB/s\n", inflateRate / 1e6);
      std::printf("time ratio stored ZAP read / memcpy from the mapping: %.3f\n", memcpyRate / stored);
      std::printf("time ratio deflated ZAP read / zlib inflate: %.3f\n", inflateRate / zap);
    } else {
      std::printf("a baseline or an engine read failed: no ratios\n");
      status = 1;
    }
    gFileSystem->UnmountArchive("zap");
    gStoredViews.clear();
    gStoredFiles.clear();
    gFileSystem->UnmountArchive("zapraw");
    gFileSystem->UnmountArchive("zip");
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  benchmark::Shutdown();
  return status;
}
