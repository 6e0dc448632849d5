// Reads every file of a generated 2,000-file ZAP pack through the file system (a mounted pack,
// CInputFile), the same files from a zip archive the same way, and the pack file itself with plain
// reads, and prints the three rates and their ratios. A second pack holds the files stored raw.
//   bench_zap_read [--files=2000] [--min-kb=4] [--max-kb=512] [--dir=<temp folder>] [benchmark flags]
// Both archives are written by the archive-set writers from loose files in a fresh temporary folder,
// which is removed at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/storage/ArchiveSet.h"
#include "app/storage/DirectoryDrive.h"
#include "app/storage/FileSystem.h"
#include "app/storage/InputFile.h"
#include "app/storage/PathRules.h"
#include "bench/PackBenchSupport.h"

namespace {

bench::CPackSettings gSettings{2000, 4, 512, {}};
std::vector<std::string> gNames;  // engine paths below the mount points
uint64_t gTotalBytes = 0;
std::string gPackPath;  // Linux path of the deflated pack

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

bool WriteArchive(const std::string& target, bool zip, bool compress) {
  const CMountPoint& mount = gFileSystem->GetMountPoints().find("src")->second;
  CArchiveSet set(EnginePath(target), "src", zip);
  for (const std::string& name : gNames) {
    CArchiveSetEntry entry;
    entry.compress = compress;
    set.AddFile(*mount.folderDrive, "\\" + name, entry);
  }
  return zip ? set.WriteZip(nullptr) : set.WriteZap(nullptr);
}

void ReadMount(benchmark::State& state, const char* mount) {
  std::vector<char> buffer(static_cast<size_t>(gSettings.maxKb) * 1024);
  for (auto _ : state) {
    for (const std::string& name : gNames) {
      CInputFile file(name.c_str(), 1, nullptr, mount);
      const int32_t size = static_cast<int32_t>(file.GetSize());
      if (!file.IsOpen() || !file.Read(buffer.data(), size)) {
        state.SkipWithError("read through the file system failed");
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gTotalBytes));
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

// The pack file itself, read front to back in 1 MB pieces (the rate counts the pack's bytes).
void RawPackFile(benchmark::State& state) {
  std::vector<char> buffer(1 << 20);
  uint64_t bytes = 0;
  for (auto _ : state) {
    std::FILE* file = std::fopen(gPackPath.c_str(), "rb");
    if (!file) {
      state.SkipWithError("cannot open the pack");
      return;
    }
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
      bytes += got;
      benchmark::DoNotOptimize(buffer.data());
    }
    std::fclose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  bench::ParsePackFlags(argc, argv, gSettings);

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
      WriteArchive(gPackPath, false, true) && WriteArchive(storedPath, false, false) &&
      WriteArchive(zipPath, true, true) && gFileSystem->MountArchive("zap", gPackPath.c_str()) &&
      gFileSystem->MountArchive("zapraw", storedPath.c_str()) &&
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
        {"RawPackFile", RawPackFile}, {"ZapDeflated", ZapDeflated}, {"Zip", Zip}, {"ZapStored", ZapStored}};
    for (const auto& [name, function] : benchmarks) {
      benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Iterations(3);
    }
    bench::CRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.rates["RawPackFile"];
    const double zap = reporter.rates["ZapDeflated"];
    const double zip = reporter.rates["Zip"];
    const double stored = reporter.rates["ZapStored"];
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
    gFileSystem->UnmountArchive("zap");
    gFileSystem->UnmountArchive("zapraw");
    gFileSystem->UnmountArchive("zip");
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  benchmark::Shutdown();
  return status;
}
