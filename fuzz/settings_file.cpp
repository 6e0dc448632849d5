// A file read as a local settings file into the nine settings groups (each group's update pass runs),
// then saved and read back, and read again as the settings block of a scene file.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/settings/Feel.h"
#include "core/settings/FeelManager.h"
#include "core/settings/SettingsGroups.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "properties/PropertyRegistry.h"

namespace {

// A folder of its own mounted as "locals", and the property lists built once.
const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-settings-XXXXXX";
    const char* made = mkdtemp(name);
    std::string path = made ? std::string(made) + "/" : std::string("/tmp/");
    RegisterSettingsPropertyLists();
    InitPropertyLists();
    gFileSystem->MountDirectory("locals", path.c_str());
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = Folder();
  if (std::FILE* f = std::fopen((folder + "fuzz.feel").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CFeelManager manager;
  gFeelManager = &manager;
  CreateSettingsGroups();
  if (manager.Load("fuzz", false) && manager.Save("saved", FEEL_SCOPE_LOCAL)) manager.Load("saved", false);
  {
    CInputFile scene("fuzz", 0, "feel", "locals");
    if (scene.IsOpen()) manager.ReadGroups(scene);
  }
  manager.DeleteAll();
  ClearSettingsGroupPointers();
  gFeelManager = nullptr;
  return 0;
}
