// Writes the demo level's intro cutscene:
//   make_demo_cutscene <data folder>
// into <data folder>/scenes/demo.scene/cutscenes/intro.cutscene: the default playback flags and one
// script line at 0 s that logs the intro's start. The output is the same on every run.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/storage/FileSystem.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneScriptActions.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_cutscene <data folder>\n");
    return 2;
  }
  const std::filesystem::path folder =
      std::filesystem::absolute(std::filesystem::path(argv[1]) / "scenes" / "demo.scene" / "cutscenes");
  std::filesystem::create_directories(folder);
  CFileSystem files;
  gFileSystem = &files;
  CCutscene intro;
  intro.TotalTime = 2.0f;
  auto* line = new CCutsceneActionLuaScript();
  line->SetScript("gConsole:print('Demo level: intro cutscene')");
  intro.AddAction(line);
  const std::string path = (folder / "intro.cutscene").string();
  const char* error = intro.Save(path.c_str(), nullptr);
  gFileSystem = nullptr;
  if (error) {
    std::fprintf(stderr, "make_demo_cutscene: %s\n", error);
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
