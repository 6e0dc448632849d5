// A container file read from damaged bytes into a scene on a scratch mount: every object it made must
// hang below the root with a name that fits its field and an id of its own (no other object has it,
// within 0..kMaxObjectId) that the counter has passed; the scene then exports its selection and the
// export must read back whole.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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

const std::string& Scratch() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-container-XXXXXX";
    std::string made = mkdtemp(name) ? name : "/tmp";
    for (const char* sub : {"/Scenes", "/Templates", "/Backup", "/Locals"}) mkdir((made + sub).c_str(), 0700);
    gFileSystem->MountDirectory("scenes", (made + "/Scenes").c_str());
    gFileSystem->MountDirectory("templates", (made + "/Templates").c_str());
    gFileSystem->MountDirectory("backup", (made + "/Backup").c_str());
    gFileSystem->MountDirectory("locals", (made + "/Locals").c_str());
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    static CConsole console;
    if (!gConsole) gConsole = &console;
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    InitPropertyLists();
    (new CTemplateManager())->Init();
    gEngineMode = ENGINE_LOCAL_EDITOR;
    return made;
  }();
  return folder;
}

size_t CheckScene() {
  CObjectManager* manager = gObjectManager;
  if (!manager || !manager->GetRoot()) __builtin_trap();
  size_t count = 0;
  std::set<int32_t> ids;
  CSceneIterator walk(2);
  while (CBaseObject* object = walk.Next()) {
    ++count;
    if (object != manager->GetRoot() && !object->IsInSubtreeOf(manager->GetRoot())) __builtin_trap();
    if (strnlen(object->Name, sizeof object->Name) >= sizeof object->Name) __builtin_trap();
    if (object->id >= CObjectManager::GetObjectIdCounter()) __builtin_trap();
    if (object->id < 0 || object->id > CObjectManager::kMaxObjectId) __builtin_trap();
    if (!ids.insert(object->id).second) __builtin_trap();
  }
  if (manager->GetTemporaryList().GetFirst()) __builtin_trap();
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Scratch() + "/Scenes/in.objcnt";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  gSceneLoader.ResetToEmptyScene();
  gSceneLoader.ImportContainer("scenes\\in.objcnt", 1);
  const size_t read = CheckScene();
  gObjectManager->GetRoot()->Select(SELMODE_SELECT | SELMODE_DOWNTREE);
  if (!gSceneLoader.ExportContainer("scenes\\out.objcnt")) __builtin_trap();
  if (!gSceneLoader.ImportContainer("scenes\\out.objcnt", 0)) __builtin_trap();
  // At most every exported object came back once more (a unique template makes no second object).
  if (CheckScene() > 2 * read - 1) __builtin_trap();
  return 0;
}
