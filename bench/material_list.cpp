// Loads "Material.set" lists of 1k and 100k names through the mounted file system, as start-up does,
// and prints the time per name of each and the ratio of the large list's time per name to the small
// one's (median of three rounds each): linear code stays near 1.
//   bench_material_list [largest]   (default 100000 names)
//
// The lists are groups of fifty: a group name, then its materials, with every tenth group written
// again in other letters further on (it takes its members over), as an edited list grows.

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/storage/FileSystem.h"

namespace {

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

// Seconds of the median of three loads; -1 when the list did not load whole.
double TimeLoad(const std::string& folder, int count) {
  if (!WriteList(folder + "/Material.set", count)) return -1;
  std::vector<double> times;
  for (int round = 0; round < 3; ++round) {
    CEnvironmentMaterialManager list;
    gMaterialManager = &list;
    const auto start = std::chrono::steady_clock::now();
    list.Load();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (list.GetCount() != count) {
      std::printf("%d names: %d loaded\n", count, list.GetCount());
      return -1;
    }
  }
  std::sort(times.begin(), times.end());
  return times[1];
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 100'000;
  if (largest < 1000) return 1;
  char folder[] = "/tmp/bench_material_list_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  CFileSystem files;
  CFileSystem* previousFiles = gFileSystem;
  CEnvironmentMaterialManager* previousList = gMaterialManager;
  gFileSystem = &files;
  bool ok = files.MountDirectory("globals", folder);

  const int sizes[] = {1000, largest};
  double perName[2] = {0, 0};
  for (int i = 0; i < 2 && ok; ++i) {
    const double seconds = TimeLoad(folder, sizes[i]);
    if (seconds < 0) {
      ok = false;
      break;
    }
    perName[i] = seconds / sizes[i];
    std::printf("%7d names: %10.2f ms (%8.3f us/name)\n", sizes[i], seconds * 1e3, perName[i] * 1e6);
  }
  if (ok) std::printf("time per name, %d against %d names: %.2fx\n", largest, 1000, perName[1] / perName[0]);

  gMaterialManager = previousList;
  gFileSystem = previousFiles;
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
