// Reads every entry of a generated zip archive through the file system (a mounted archive, CInputFile)
// and, beside it, with minizip directly, and prints both rates and their ratio.
//   bench_zip_read [--files=2000] [--min-kb=4] [--max-kb=1024] [--dir=<temp folder>] [benchmark flags]
// The archive (about 1 GB of uncompressed data with the defaults) is written to a fresh temporary
// folder and removed at the end.

#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/PackBenchSupport.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"

namespace {

// These globals are filled once by main and WriteArchive, before a benchmark runs, and the
// benchmarks then just read them. gNames and gSizes run in parallel: index i in both is the i-th
// entry written to the archive.
bench::CPackSettings gSettings;
std::vector<std::string> gNames;
std::vector<uint32_t> gSizes;
uint64_t gTotalBytes = 0;
std::string gZipPath;

bool WriteArchive() {
  // The fixed seed makes each run with the same settings draw the same sizes and slices, so rates
  // from two runs compare like with like.
  std::mt19937 random(2003);
  const std::string soup = bench::MakeSoup(2u << 20, random);
  zipFile zip = zipOpen64(gZipPath.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  std::uniform_int_distribution<uint32_t> sizes(static_cast<uint32_t>(gSettings.minKb) * 1024,
                                                static_cast<uint32_t>(gSettings.maxKb) * 1024);
  for (int i = 0; i < gSettings.files; ++i) {
    const uint32_t size = sizes(random);
    // The + 1 lets a slice end exactly at the soup's last byte: a soup of 10 bytes and a size of 4
    // give starts 0 to 6.
    const size_t from = random() % (soup.size() - size + 1);
    char name[64];
    // The folder repeats every 37 files but the file number does not, so names stay unique: i = 40
    // gives folder03/file0040.dat.
    std::snprintf(name, sizeof name, "folder%02d/file%04d.dat", i % 37, i);
    zip_fileinfo info{};
    // Fast deflate keeps the set-up short; inflating costs about the same whatever the level was.
    if (zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED,
                              0) != ZIP_OK ||
        zipWriteInFileInZip(zip, soup.data() + from, size) != ZIP_OK || zipCloseFileInZip(zip) != ZIP_OK) {
      zipClose(zip, nullptr);
      return false;
    }
    // An entry is recorded after minizip has closed it without error, in archive order.
    // MinizipDirect depends on that order, since it walks the archive without looking at names.
    gNames.emplace_back(name);
    gSizes.push_back(size);
    gTotalBytes += size;
  }
  // Closing writes the zip's central directory, so an error here means an unusable archive even
  // when each entry went in.
  return zipClose(zip, nullptr) == ZIP_OK;
}

void ThroughFileSystem(benchmark::State& state) {
  // The largest size that can be drawn is maxKb * 1024 inclusive, so one buffer fits each entry,
  // and its allocation stays outside the timed loop.
  std::vector<char> buffer(static_cast<size_t>(gSettings.maxKb) * 1024);
  for (auto _ : state) {
    for (const std::string& name : gNames) {
      // Constructing the file inside the loop makes the cost of opening by name part of the
      // measured time.
      CInputFile file(name.c_str(), 1, nullptr, "bench");
      const int32_t size = static_cast<int32_t>(file.GetSize());
      if (!file.IsOpen() || !file.Read(buffer.data(), size)) {
        state.SkipWithError("read through the file system failed");
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  // The rate counts uncompressed bytes: three iterations over 1 GB of files count as 3 GB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gTotalBytes));
}

void MinizipDirect(benchmark::State& state) {
  std::vector<char> buffer(static_cast<size_t>(gSettings.maxKb) * 1024);
  for (auto _ : state) {
    // The archive is opened anew in each iteration, so reading its directory is timed here, while
    // the mounted archive is opened once, before timing.
    unzFile zip = unzOpen64(gZipPath.c_str());
    bool ok = zip && unzGoToFirstFile(zip) == UNZ_OK;
    for (size_t i = 0; ok && i < gSizes.size(); ++i) {
      const int size = static_cast<int>(gSizes[i]);
      // unzReadCurrentFile returns the number of bytes read, so a short read fails the comparison
      // as an error code does.
      ok = unzOpenCurrentFile(zip) == UNZ_OK && unzReadCurrentFile(zip, buffer.data(), size) == size;
      unzCloseCurrentFile(zip);
      benchmark::DoNotOptimize(buffer.data());
      // The step is skipped after the last entry, where minizip would report the end of the list
      // and turn a complete pass into a failure.
      if (ok && i + 1 < gSizes.size()) ok = unzGoToNextFile(zip) == UNZ_OK;
    }
    if (zip) unzClose(zip);
    if (!ok) {
      state.SkipWithError("minizip read failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gTotalBytes));
}

}  // namespace

int main(int argc, char** argv) {
  bench::ParsePackFlags(argc, argv, gSettings);

  const std::string folder = bench::MakeWorkFolder(gSettings, "bench-zip-");
  if (folder.empty()) return 1;
  gZipPath = folder + "/bench.zip";
  std::printf("Writing %d files of %d KB to %d KB into %s ...\n", gSettings.files, gSettings.minKb,
              gSettings.maxKb, gZipPath.c_str());
  std::fflush(stdout);
  int status = 0;
  // The archive must be complete before it is mounted, hence the order of the two calls.
  if (!WriteArchive() || !gFileSystem->MountArchive("bench", gZipPath.c_str())) {
    std::fprintf(stderr, "cannot write or mount the archive\n");
    status = 1;
  } else {
    std::printf("%zu entries, %.1f MB uncompressed, %.1f MB in the archive\n", gNames.size(),
                gTotalBytes / 1e6, std::filesystem::file_size(gZipPath) / 1e6);
    benchmark::RegisterBenchmark("MinizipDirect", MinizipDirect)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("ThroughFileSystem", ThroughFileSystem)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    bench::CRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double direct = reporter.rates["MinizipDirect"];
    const double system = reporter.rates["ThroughFileSystem"];
    // Both rates must be positive before the ratio is taken; a benchmark that failed leaves no
    // rate to divide by.
    if (direct > 0 && system > 0) {
      std::printf("minizip directly:     %8.1f MB/s\n", direct / 1e6);
      std::printf("through file system:  %8.1f MB/s\n", system / 1e6);
      std::printf("ratio (file system / minizip): %.3f\n", system / direct);
    }
    // The archive is unmounted before its folder is deleted below.
    gFileSystem->UnmountArchive("bench");
  }
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, so clean-up does not change
  // the exit status.
  std::filesystem::remove_all(folder, ignored);
  benchmark::Shutdown();
  return status;
}
