// Loads a settings file through the settings manager (CFeelManager::Load: the read handle, the word
// and line reader, the property lookups and the kinds' parsing) and, in the same run, reads the same
// file with the C library alone: fopen, fgets of every line and strtod of every number on it. Prints
// both times per load and, on the last line, the ratio engine / baseline.
//   bench_settings_load [--file=<settings file>] [--loads=2000] [--rounds=7]
// Without --file the file is the one the default Globals and User interface groups save (the shape
// of the data tree's globals file). No console runs: the load's log lines go nowhere.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/TextBaseline.h"
#include "core/settings/Feel.h"
#include "core/settings/FeelManager.h"
#include "core/settings/SettingsGroups.h"
#include "core/storage/FileSystem.h"
#include "properties/PropertyRegistry.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

const char* Option(int argc, char** argv, const char* name) {
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return argv[i] + length + 1;
  }
  return nullptr;
}

// What the baseline leaves behind, so that the compiler keeps its work.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const char* fileOption = Option(argc, argv, "--file");
  const int loads = Option(argc, argv, "--loads") ? std::atoi(Option(argc, argv, "--loads")) : 2000;
  const int rounds = Option(argc, argv, "--rounds") ? std::atoi(Option(argc, argv, "--rounds")) : 7;

  std::string pattern = (std::filesystem::temp_directory_path() / "bench_settings_XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "cannot make a folder in %s\n", pattern.c_str());
    return 1;
  }
  const std::filesystem::path folder = pattern;

  CFileSystem fileSystem;
  gFileSystem = &fileSystem;
  if (!fileSystem.MountDirectory("globals", folder.c_str())) {
    std::fprintf(stderr, "cannot mount %s\n", folder.c_str());
    return 1;
  }
  RegisterSettingsPropertyLists();
  InitPropertyLists();
  CFeelManager manager;
  gFeelManager = &manager;
  CreateSettingsGroups();

  const std::string path = (folder / "bench.feel").string();
  if (fileOption) {
    std::error_code error;
    std::filesystem::copy_file(fileOption, path, error);
    if (error) {
      std::fprintf(stderr, "cannot copy %s\n", fileOption);
      return 1;
    }
  } else if (!manager.Save("bench", FEEL_SCOPE_GLOBAL)) {
    std::fprintf(stderr, "cannot write the settings file\n");
    return 1;
  }
  const auto bytes = std::filesystem::file_size(path);
  int lines = 0;
  {
    std::FILE* file = std::fopen(path.c_str(), "r");
    for (int c; (c = std::fgetc(file)) != EOF;) lines += c == '\n';
    std::fclose(file);
  }

  std::vector<char> line(32000);
  std::vector<double> engine, baseline, ratios;
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    for (int i = 0; i < loads; ++i) ok &= manager.Load("bench", true);
    const double engineSeconds = Seconds(start) / loads;
    start = Clock::now();
    for (int i = 0; i < loads; ++i)
      ok &= bench::ReadTextWithTheCLibrary(path.c_str(), line.data(), static_cast<int>(line.size()));
    const double baselineSeconds = Seconds(start) / loads;
    engine.push_back(engineSeconds);
    baseline.push_back(baselineSeconds);
    ratios.push_back(engineSeconds / baselineSeconds);
  }

  manager.DeleteAll();
  ClearSettingsGroupPointers();
  gFeelManager = nullptr;
  gFileSystem = nullptr;
  std::error_code error;
  std::filesystem::remove_all(folder, error);

  std::printf("settings file: %ju bytes, %d lines; %d loads per round, %d rounds%s\n",
              static_cast<uintmax_t>(bytes), lines, loads, rounds, ok ? "" : "  (A LOAD FAILED)");
  std::printf("  CFeelManager::Load        median %8.2f us\n", Median(engine) * 1e6);
  std::printf("  fopen + fgets + strtod    median %8.2f us\n", Median(baseline) * 1e6);
  std::printf("  ratio per round           min %.2f  median %.2f\n",
              *std::min_element(ratios.begin(), ratios.end()), Median(ratios));
  std::printf("settings load / fgets+strtod: %.2fx\n", Median(ratios));
  return ok ? 0 : 1;
}
