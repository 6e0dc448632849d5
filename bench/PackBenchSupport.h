#pragma once
// What the archive-reading benchmarks share: their command-line sizes, a report that keeps each
// benchmark's byte rate, and a fresh work folder for the generated archives.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct CPackSettings {
  int files = 2000;
  int minKb = 4;
  int maxKb = 1024;
  std::string dir;  // where the work folder goes; the system's temporary folder when empty
};

inline bool TakeFlag(const char* arg, const char* name, std::string& value) {
  const size_t length = std::strlen(name);
  if (std::strncmp(arg, name, length) != 0 || arg[length] != '=') return false;
  value = arg + length + 1;
  return true;
}

// Takes --files=, --min-kb=, --max-kb= and --dir= out of the arguments and hands the rest to Google
// Benchmark.
inline void ParsePackFlags(int argc, char** argv, CPackSettings& settings) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string value;
    if (i > 0 && TakeFlag(argv[i], "--files", value)) {
      settings.files = std::max(1, std::atoi(value.c_str()));
    } else if (i > 0 && TakeFlag(argv[i], "--min-kb", value)) {
      settings.minKb = std::max(1, std::atoi(value.c_str()));
    } else if (i > 0 && TakeFlag(argv[i], "--max-kb", value)) {
      settings.maxKb = std::max(1, std::atoi(value.c_str()));
    } else if (i > 0 && TakeFlag(argv[i], "--dir", value)) {
      settings.dir = value;
    } else {
      rest.push_back(argv[i]);
    }
  }
  settings.maxKb = std::max(settings.maxKb, settings.minKb);
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
}

// A new folder "<prefix>XXXXXX" below the settings' folder; empty when it cannot be made.
inline std::string MakeWorkFolder(const CPackSettings& settings, const char* prefix) {
  const std::filesystem::path base =
      settings.dir.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(settings.dir);
  std::string folder = (base / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(folder.data())) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return std::string();
  }
  return folder;
}

// Text-like bytes (words, numbers, line ends) that deflate about as well as game text data does.
inline std::string MakeSoup(size_t size, std::mt19937& random) {
  static const char* const kWords[] = {"mesh",     "texture", "Position", "1.000000", "-0.25",
                                       "template", "scene",   "light",    "end",      "Rotation",
                                       "0",        "{",       "}",        "vertex",   "normal",
                                       "weight",   "channel", "key",      "script",   "sound"};
  std::string soup;
  soup.reserve(size + 16);
  while (soup.size() < size) {
    soup += kWords[random() % (sizeof kWords / sizeof kWords[0])];
    soup += (random() % 8 == 0) ? "\r\n" : " ";
    if (random() % 16 == 0) soup += std::to_string(random() % 100000);
  }
  soup.resize(size);
  return soup;
}

// Prints as usual and keeps each benchmark's byte rates: every run of a name (a benchmark registered
// several times, in rounds) is a sample, and rates holds the median of a name's samples.
class CRateReporter : public benchmark::ConsoleReporter {
 public:
  CRateReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end() || run.error_occurred) continue;
      std::vector<double>& all = samples[run.run_name.function_name];
      all.push_back(it->second.value);
      std::vector<double> sorted = all;
      std::sort(sorted.begin(), sorted.end());
      const size_t half = sorted.size() / 2;
      rates[run.run_name.function_name] =
          sorted.size() % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> samples;
  std::map<std::string, double> rates;
};

}  // namespace bench
