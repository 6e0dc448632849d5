// A scene text file read from damaged bytes: the input is "scene.sce" of a scene directory on a scratch
// mount. The load must keep every object it read linked into the hierarchy under the root, with ids,
// names and layers in their bounds; the scene is then saved and read again.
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
    char name[] = "/tmp/fuzz-scene-XXXXXX";
    std::string made = mkdtemp(name) ? name : "/tmp";
    for (const char* sub : {"/Scenes", "/Scenes/F.scene", "/Templates", "/Backup", "/Locals"})
      mkdir((made + sub).c_str(), 0700);
    gFileSystem->MountDirectory("scenes", (made + "/Scenes").c_str());
    gFileSystem->MountDirectory("templates", (made + "/Templates").c_str());
    gFileSystem->MountDirectory("backup", (made + "/Backup").c_str());
    gFileSystem->MountDirectory("locals", (made + "/Locals").c_str());
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    // An unstarted console keeps the loader's lines to itself.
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

// Every object hangs below the root, its name fits its field, its layer lies in the table and its id
// is its own, within 0..kMaxObjectId and below the counter.
size_t CheckScene() {
  CObjectManager* manager = gObjectManager;
  if (!manager || !manager->GetRoot()) __builtin_trap();
  size_t count = 0;
  std::set<int32_t> ids;
  CSceneIterator walk(2);
  while (CBaseObject* object = walk.Next()) {
    ++count;
    if (object->id < 0 || object->id > CObjectManager::kMaxObjectId) __builtin_trap();
    if (object->id >= CObjectManager::GetObjectIdCounter()) __builtin_trap();
    if (!ids.insert(object->id).second) __builtin_trap();
    if (object != manager->GetRoot() && !object->IsInSubtreeOf(manager->GetRoot())) __builtin_trap();
    if (strnlen(object->Name, sizeof object->Name) >= sizeof object->Name) __builtin_trap();
    if (object->Layer < 0 || object->Layer >= manager->GetLayerCount()) __builtin_trap();
  }
  if (strnlen(manager->GetSceneId(), CObjectManager::kSceneIdSize) >= CObjectManager::kSceneIdSize)
    __builtin_trap();
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Scratch() + "/Scenes/F.scene/scene.sce";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  gSceneLoader.LoadScene("scenes\\F.scene", 0);
  const size_t read = CheckScene();
  if (!gSceneLoader.SaveScene("scenes\\G.scene", 0)) __builtin_trap();
  if (!gSceneLoader.LoadScene("scenes\\G.scene", 0)) __builtin_trap();
  // Objects of the saved scene come back; group members are made again by their groups.
  if (CheckScene() != read) __builtin_trap();
  return 0;
}
