// Saves and loads back scenes of 1k, 10k and 30k objects and prints the time per object of each, and
// the ratio of the largest scene's time per object to the smallest's (medians of three rounds each):
// linear code stays near 1 or below (the smallest scene carries the fixed costs).
//   bench_savegame [largest]   (default 30000 objects)

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/FileSystem.h"
#include "core/time/GameTime.h"
#include "game/SaveGame.h"
#include "mesh/MeshLayer.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateManager.h"

namespace {

// Builds a synthetic scene for each size, saves it, loads it back and reports medians from three
// tries. main prepares a temporary program folder with one template and the globals that the
// engine code reads, then calls Round, which calls BuildScene and times the two SaveGame calls
// separately. The object manager and the feel pointers are shared global state, so the setup has
// to come before the first Round and the teardown after the last.
struct CRound {
  double save = 0;  // seconds
  double load = 0;
};

// Uses the steady clock, which clock adjustments cannot move backwards. This is elapsed time, so
// waiting for the disk counts too.
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A scene of `count` crates in groups of a thousand under the root, as a level nests its objects.
bool BuildScene(int count) {
  // Each round starts from a fresh manager; deleting null on the first call does nothing.
  delete gObjectManager;
  auto* manager = new CObjectManager();
  manager->CreateSceneRoot();
  CBaseObject* group = nullptr;
  for (int i = 0; i < count; ++i) {
    // The group crates come on top of `count`: 1000 gives one group and 1000 named crates, 30000
    // gives 30 groups. Object 999 still goes under the first group, and object 1000 opens the
    // second.
    if (i % 1000 == 0) group = manager->CreateObjectFromTemplateName("Crate", nullptr);
    CBaseObject* object = manager->CreateObjectFromTemplateName("Crate", group);
    if (!object) return false;
    std::snprintf(object->Name, sizeof object->Name, "Object_%07d", i);
  }
  return true;
}

// Fills in the two times and returns false when building, saving or loading fails, or when too few
// objects come back. Building the scene stays outside both timings.
bool Round(int count, CRound& round) {
  if (!BuildScene(count)) {
    std::printf("the Crate template makes no objects\n");
    return false;
  }
  CGameTime time(1'000'000);
  auto start = std::chrono::steady_clock::now();
  if (!SaveGame(0, &time, "bench")) {
    std::printf("%d objects: the save failed\n", count);
    return false;
  }
  round.save = Since(start);
  start = std::chrono::steady_clock::now();
  CGameTime loaded;
  if (!SaveGame(1, &loaded, "bench")) {
    std::printf("%d objects: the load failed\n", count);
    return false;
  }
  round.load = Since(start);
  // Read after the load's time is taken, so the count costs nothing in the figures. A missing
  // manager counts as zero objects and fails the round.
  const int32_t loadedObjects = gObjectManager ? gObjectManager->GetIdIndexSize() : 0;
  if (loadedObjects < count) std::printf("%d objects: %d loaded back\n", count, loadedObjects);
  return loadedObjects >= count;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 30'000;
  if (largest < 1000) return 1;
  // A writable array, because mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/bench_savegame_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  SetProgramDirectory(folder);
  const std::string templates = std::string(folder) + "/Templates";
  std::filesystem::create_directories(templates);
  // The template has to be on disk before ScanTemplates runs, and its name has to match the
  // "Crate" that BuildScene asks for.
  if (FILE* file = std::fopen((templates + "/Crate.tmpdata").c_str(), "w")) {
    std::fputs("template\n    Type 2\n    Name Crate\n    Version 1\n  end-variables\n", file);
    std::fclose(file);
  }
  CFileSystem files;
  CFileSystem* previous = gFileSystem;
  gFileSystem = &files;
  if (!files.MountDirectory("templates", templates.c_str())) return 1;
  RegisterSettingsPropertyLists();
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  InitPropertyLists();
  auto* templateManager = new CTemplateManager();
  templateManager->Init();
  templateManager->ScanTemplates("Templates", false);
  CGameDebugFeel debug{1, nullptr};
  CSceneMainFeel scene{2, nullptr};
  gGameDebugFeel = &debug;
  gSceneFeel = gActiveSceneFeel = &scene;
  SetSavegameScenePath("scenes\\bench\\bench.scene");

  const std::vector<int> sizes{1000, largest / 3, largest};
  std::vector<CRound> rounds;
  bool ok = true;
  for (int count : sizes) {
    // The median of three rounds of each size.
    std::vector<CRound> tries(3);
    // Round stands left of && so that it still runs after an earlier failure; ok never returns to
    // true.
    for (CRound& one : tries) ok = Round(count, one) && ok;
    CRound round;
    std::vector<double> saves, loads;
    for (const CRound& one : tries) {
      saves.push_back(one.save);
      loads.push_back(one.load);
    }
    std::sort(saves.begin(), saves.end());
    std::sort(loads.begin(), loads.end());
    // The middle of three sorted values. Saves and loads are sorted apart, so the two medians may
    // come from different rounds.
    round.save = saves[1];
    round.load = loads[1];
    rounds.push_back(round);
    std::printf("%6d objects: save %8.1f ms (%6.2f us/object), load %8.1f ms (%6.2f us/object)\n", count,
                round.save * 1e3, round.save * 1e6 / count, round.load * 1e3, round.load * 1e6 / count);
  }
  // For example, 5 ms in all for 1000 objects is 5 us each, and 120 ms for 30000 is 4 us each,
  // which prints as 0.80x.
  const double perSmall = (rounds.front().save + rounds.front().load) / sizes.front();
  const double perLarge = (rounds.back().save + rounds.back().load) / sizes.back();
  std::printf("time per object, %d against %d objects: %.2fx (save %.2fx, load %.2fx)%s\n", sizes.back(),
              sizes.front(), perLarge / perSmall,
              rounds.back().save / sizes.back() / (rounds.front().save / sizes.front()),
              rounds.back().load / sizes.back() / (rounds.front().load / sizes.front()),
              ok ? "" : " (a round failed)");
  // The scene goes first, while the templates, the file system and the feel objects it was built
  // with still exist.
  delete gObjectManager;
  delete templateManager;
  gFileSystem = previous;
  gGameDebugFeel = nullptr;
  gSceneFeel = gActiveSceneFeel = nullptr;
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
