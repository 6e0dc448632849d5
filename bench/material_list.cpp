// Loads "Material.set" lists of a tenth of the largest size and of the largest size (30k and 300k names
// by default) through the mounted file system, as start-up does, and prints the time per name of each
// and the ratio of the large list's time per name to the small one's: linear code stays near 1. The
// two sizes are loaded in turn, seven times each, timed in the thread's CPU time (a load is timed while
// it runs, not while a shared machine runs others); each size's median load counts.
//   bench_material_list [largest]   (default 300000 names, at least 10000)
//
// The lists are groups of fifty: a group name, then its materials, with every tenth group written
// again in other letters further on (it takes its members over), as an edited list grows.

#include <malloc.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/storage/FileSystem.h"

namespace {

constexpr int kRounds = 7;

// The thread's CPU time in seconds.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool WriteList(const std::string& path, int count) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; static_cast<int>(names.size()) < count; ++i) {
    const int group = i / 50;
    const std::string groupName = "group" + std::to_string(group);
    if (i % 50 == 0) {
      names.push_back(groupName);
    } else if (i % 50 == 25 && group % 10 == 9) {
      names.push_back("GROUP" + std::to_string(group - 5));
    } else {
      names.push_back(groupName + ":material" + std::to_string(i % 50));
    }
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fprintf(file, "%d\r\n", count);
  for (const std::string& name : names) std::fprintf(file, "%s\r\n", name.c_str());
  std::fputs("*end\r\n", file);
  return std::fclose(file) == 0;
}

// Seconds of one load of the list in the folder's mount; -1 when it did not load whole.
double TimeLoad(int count) {
  // Every load starts from memory given back to the system, as the game's single load at start-up
  // does: the last load's freed pages would otherwise make the next one's cheaper.
  malloc_trim(0);
  CEnvironmentMaterialManager list;
  gMaterialManager = &list;
  const double start = ThreadCpuSeconds();
  list.Load();
  const double seconds = ThreadCpuSeconds() - start;
  if (list.GetCount() != count) {
    std::printf("%d names: %d loaded\n", count, list.GetCount());
    return -1;
  }
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 300'000;
  if (largest < 10'000) return 1;
  char folder[] = "/tmp/bench_material_list_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  CFileSystem files;
  CFileSystem* previousFiles = gFileSystem;
  CEnvironmentMaterialManager* previousList = gMaterialManager;
  gFileSystem = &files;
  bool ok = true;

  // The two lists live in two mounts; their loads alternate, so that both see the same load of the
  // machine, and each size's median load counts.
  const int sizes[] = {largest / 10, largest};
  const std::string small = std::string(folder) + "/small", large = std::string(folder) + "/large";
  std::filesystem::create_directories(small);
  std::filesystem::create_directories(large);
  ok = ok && WriteList(small + "/Material.set", sizes[0]) && WriteList(large + "/Material.set", sizes[1]);
  std::vector<double> times[2];
  for (int round = 0; round < 2 * kRounds && ok; ++round) {
    const int i = round % 2;
    files.UnmountDirectory("globals");
    ok = files.MountDirectory("globals", (i == 0 ? small : large).c_str());
    const double seconds = ok ? TimeLoad(sizes[i]) : -1;
    if (seconds < 0) ok = false;
    times[i].push_back(seconds);
  }
  double perName[2] = {0, 0};
  for (int i = 0; i < 2 && ok; ++i) {
    const double seconds = Median(times[i]);
    perName[i] = seconds / sizes[i];
    std::printf("%7d names: %10.2f ms (%8.3f us/name)\n", sizes[i], seconds * 1e3, perName[i] * 1e6);
  }
  if (ok) {
    std::printf("time per name, %d against %d names: %.2fx\n", largest, largest / 10,
                perName[1] / perName[0]);
  }

  gMaterialManager = previousList;
  gFileSystem = previousFiles;
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
