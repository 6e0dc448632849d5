// Saves and loads a scene of 5,000 group objects (a tree: every tenth object under the root, the others
// under the one before) through the scene loader and, in rounds that alternate with the loads, reads the
// same scene file with fgets, handing every word to strtod. Prints objects per second of the save, of the
// load and of the plain reader, and, on the last line, the median of the pairs' ratios load / plain
// reader (in time per pass).
//   bench_scene_load [--objects=5000] [--rounds=5]
// No console runs: the loader's log lines go nowhere.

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

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/storage/FileSystem.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/SceneIterator.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/TemplateManager.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

int Option(int argc, char** argv, const char* name, int fallback) {
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
      return std::max(1, std::atoi(argv[i] + length + 1));
  }
  return fallback;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int objects = Option(argc, argv, "--objects", 5000);
  const int rounds = Option(argc, argv, "--rounds", 5);

  char folderName[] = "/tmp/bench-scene-XXXXXX";
  if (!mkdtemp(folderName)) return 1;
  const std::filesystem::path folder = folderName;
  for (const char* sub : {"Scenes", "Templates", "Backup"}) std::filesystem::create_directories(folder / sub);
  CFileSystem fileSystem;
  gFileSystem = &fileSystem;
  fileSystem.MountDirectory("scenes", (folder / "Scenes").c_str());
  fileSystem.MountDirectory("templates", (folder / "Templates").c_str());
  fileSystem.MountDirectory("backup", (folder / "Backup").c_str());
  platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
  CConsole console;
  gConsole = &console;
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  InitPropertyLists();
  CTemplateManager templates;
  templates.Init();
  gEngineMode = ENGINE_LOCAL_EDITOR;

  gSceneLoader.ResetToEmptyScene();
  CBaseObject* last = nullptr;
  for (int i = 0; i < objects; ++i) {
    CBaseObject* parent = (i % 10 == 0) ? nullptr : last;
    last = gObjectManager->CreateObjectFromTemplateName("Null", parent);
    if (!last) {
      std::fprintf(stderr, "cannot create object %d\n", i);
      return 1;
    }
    last->SetPosition(static_cast<float>(i), 0.0f, static_cast<float>(i % 97));
  }

  std::vector<double> save, load, lines;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    if (!gSceneLoader.SaveScene("scenes\\B.scene", 0)) {
      std::fprintf(stderr, "the save failed\n");
      return 1;
    }
    save.push_back(Seconds(start));
  }
  // Paired rounds: a load through the scene loader, then the same file read with fgets and every
  // word of it given to strtod.
  const std::filesystem::path sceneFile = folder / "Scenes" / "B.scene" / "scene.sce";
  std::vector<char> line(4096);
  size_t lineCount = 0;
  double numbers = 0.0;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    if (!gSceneLoader.LoadScene("scenes\\B.scene", 0)) {
      std::fprintf(stderr, "the load failed\n");
      return 1;
    }
    load.push_back(Seconds(start));
    int loaded = 0;
    CSceneIterator walk(2);
    while (walk.Next()) ++loaded;
    if (loaded != objects + 1) {
      std::fprintf(stderr, "the load made %d objects, not %d\n", loaded - 1, objects);
      return 1;
    }
    start = Clock::now();
    std::FILE* in = std::fopen(sceneFile.c_str(), "rb");
    if (!in) return 1;
    lineCount = 0;
    while (std::fgets(line.data(), static_cast<int>(line.size()), in)) {
      ++lineCount;
      for (char* at = line.data(); *at;) {
        while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n') ++at;
        if (!*at) break;
        char* end = nullptr;
        numbers += std::strtod(at, &end);
        if (end == at) {
          while (*at && *at != ' ' && *at != '\t' && *at != '\r' && *at != '\n') ++at;
        } else {
          at = end;
        }
      }
    }
    std::fclose(in);
    lines.push_back(Seconds(start));
    ratios.push_back(load.back() / lines.back());
  }
  const double saveTime = Median(save), loadTime = Median(load), lineTime = Median(lines);
  std::printf(
      "objects: %d, scene file: %zu lines, %ju bytes\n", objects, lineCount,
      static_cast<uintmax_t>(std::filesystem::file_size(folder / "Scenes" / "B.scene" / "scene.sce")));
  std::printf("save:        %9.3f ms  %12.0f objects/s\n", saveTime * 1e3, objects / saveTime);
  std::printf("load:        %9.3f ms  %12.0f objects/s\n", loadTime * 1e3, objects / loadTime);
  std::printf("fgets+strtod:%9.3f ms  %12.0f objects/s  (sum %g)\n", lineTime * 1e3, objects / lineTime,
              numbers);
  gSceneLoader.DeleteScene();
  gConsole = nullptr;
  gFileSystem = nullptr;
  std::filesystem::remove_all(folder);
  std::sort(ratios.begin(), ratios.end());
  std::printf("load / fgets+strtod, median of %d pairs: %.2f\n", rounds, ratios[ratios.size() / 2]);
  return 0;
}
