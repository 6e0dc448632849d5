// A template file of any kind (groups, meshes, characters) through the template manager: the bytes
// become "Templates\\fuzz.tmpdata" in a scratch folder mounted as "templates" (and "backup"); its header
// is registered, the template loaded, written back and loaded again, then removed so that the table
// stays small.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "character/CharacterLayer.h"
#include "core/data/CategoryLists.h"
#include "core/storage/FileSystem.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

namespace {

// The scratch folder with its two mounts and a manager holding the built-in templates.
const std::string& Scratch() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-template-XXXXXX";
    std::string made = mkdtemp(name) ? name : "/tmp";
    mkdir((made + "/Templates").c_str(), 0700);
    mkdir((made + "/Backup").c_str(), 0700);
    gFileSystem->MountDirectory("templates", (made + "/Templates").c_str());
    gFileSystem->MountDirectory("backup", (made + "/Backup").c_str());
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    RegisterCharacterLayer();
    InitPropertyLists();
    gCategoryLists->Load();
    (new CTemplateManager())->Init();
    return made;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Scratch() + "/Templates/fuzz.tmpdata";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CTemplateManager& manager = *gTemplateManager;
  const int32_t index = manager.RegisterTemplateFile("Templates\\fuzz.tmpdata", false);
  if (index < 0) return 0;
  if (index != CTemplateManager::kBuiltInCount) __builtin_trap();  // every input is removed again
  if (CBaseTemplate* tmpl = manager.GetTemplate(index)) {
    tmpl->WriteData();
    manager.UnloadTemplate(index);
    manager.GetTemplate(index);
  }
  manager.RemoveTemplate(index);
  return 0;
}
