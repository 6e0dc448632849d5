// A whole savegame through the game's own reader: the bytes as "<current-save>/fuzz.savegame", first
// checked as a slot load checks it (CheckSaveGameFile), then loaded into the running game (SaveGame with
// direction 1) beside templates of three kinds (a plain one, a unique one, the built-in lights). The
// check and the load must agree. A refused savegame leaves the running scene as it was (the same
// manager, objects, ids and parents); a loaded one hangs together: every chain of children runs both
// ways, every object is found by its id, the Update list runs over objects of the scene.
//
// Seeds: SAVEGAME_LOAD_WRITE_SEED=<file> fuzz_savegame_load writes the savegame of the running scene
// (a group with a crate, a unique hero, a light, the Update list and a timed call) and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/log/ProcessInfo.h"
#include "core/save/SavegameNames.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/FileSystem.h"
#include "fuzz/ScratchFile.h"
#include "game/Game.h"
#include "game/SaveGame.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "script/TickScheduler.h"

namespace {

constexpr const char* kScene = "scenes\\fuzz.scene";

struct CWorld {
  std::string folder;  // the program folder
  CGameDebugFeel debug{1, nullptr};
  CSceneMainFeel scene{2, nullptr};
};

// The program folder with its current-save folder and a templates folder: "Crate", and "Hero", which
// allows one object.
CWorld& World() {
  static CWorld* world = [] {
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    auto* w = new CWorld();
    char name[] = "/tmp/fuzz-savegame-XXXXXX";
    w->folder = std::string(mkdtemp(name) ? name : "/tmp") + "/";
    SetProgramDirectory(w->folder);
    std::filesystem::create_directories(w->folder + "current-save");
    std::filesystem::create_directories(w->folder + "Templates");
    const std::string crate = "template\n    Type 2\n    Name Crate\n    Version 1\n  end-variables\n";
    fuzz::WriteInput(w->folder + "Templates/Crate.tmpdata", reinterpret_cast<const uint8_t*>(crate.data()),
                     crate.size());
    const std::string hero =
        "template\n    Type 2\n    Name Hero\n    Version 1\n    Unique 1\n  end-variables\n";
    fuzz::WriteInput(w->folder + "Templates/Hero.tmpdata", reinterpret_cast<const uint8_t*>(hero.data()),
                     hero.size());
    RegisterSettingsPropertyLists();
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    InitPropertyLists();
    gGameDebugFeel = &w->debug;
    w->debug.Use_uncompressed_savegame_format = 1;
    gSceneFeel = gActiveSceneFeel = &w->scene;
    gFileSystem->MountDirectory("templates", (w->folder + "Templates").c_str());
    (new CTemplateManager())->Init();
    gTemplateManager->ScanTemplates("Templates", false);
    return w;
  }();
  return *world;
}

// The running scene every input meets: a group holding a crate, a unique hero, a light, two of them on
// the Update list, a timed call of the crate.
void MakeRunningScene() {
  delete gObjectManager;
  gTickScheduler.RemoveAll();
  auto* manager = new CObjectManager();
  manager->CreateSceneRoot();
  CBaseObject* group = manager->CreateObjectFromTemplateName("Null", nullptr);
  CBaseObject* box = manager->CreateObjectFromTemplateName("Crate", group);
  CBaseObject* hero = manager->CreateObjectFromTemplateName("Hero", nullptr);
  CBaseObject* lamp = manager->CreateObjectFromTemplateName("PointLight", nullptr);
  const char* names[] = {"Group", "Box", "Hero", "Lamp"};
  CBaseObject* objects[] = {group, box, hero, lamp};
  for (int i = 0; i < 4; ++i)
    if (objects[i]) objects[i]->Rename(names[i]);
  if (box) manager->AddObjectToUpdateList(box);
  if (hero) manager->AddObjectToUpdateList(hero);
  manager->GenerateObjectId();
  if (box) gTickScheduler.AddTimerCall(box, CGameTime(1'000'000'000), "Later", 0, 1.0f);
  SetSavegameScenePath(kScene);
}

// The scene as a text: every object in depth-first order with its id and its parent's.
std::string SceneState() {
  std::string text;
  if (!gObjectManager || !gObjectManager->GetRoot()) return "none";
  std::vector<CBaseObject*> stack{gObjectManager->GetRoot()};
  while (!stack.empty()) {
    CBaseObject* object = stack.back();
    stack.pop_back();
    text += std::string(object->Name) + "#" + std::to_string(object->id) + "<" +
            (object->belongsTo ? std::to_string(object->belongsTo->id) : "-") + ";";
    for (CBaseObject* child = object->objlast; child; child = child->prev) stack.push_back(child);
  }
  return text;
}

// Traps unless the scene hangs together.
void CheckScene() {
  if (!gObjectManager || !gObjectManager->GetRoot()) __builtin_trap();
  CBaseObject* root = gObjectManager->GetRoot();
  if (root->belongsTo || root->prev || root->next) __builtin_trap();
  std::vector<CBaseObject*> seen{root};
  for (size_t i = 0; i < seen.size(); ++i) {
    CBaseObject* parent = seen[i];
    CBaseObject* previous = nullptr;
    for (CBaseObject* child = parent->objfirst; child; child = child->next) {
      for (CBaseObject* known : seen)
        if (known == child) __builtin_trap();
      if (child->belongsTo != parent || child->prev != previous) __builtin_trap();
      seen.push_back(child);
      previous = child;
    }
    if (parent->objlast != previous) __builtin_trap();
  }
  for (CBaseObject* object : seen)
    if (object->id != -1 && !gObjectManager->FindObjectByID(object->id)) __builtin_trap();
  CBaseObject* previous = nullptr;
  size_t members = 0;
  for (CBaseObject* o = gObjectManager->GetUpdateList().GetFirst(); o; o = o->Update_next) {
    bool inScene = false;
    for (CBaseObject* known : seen) inScene |= known == o;
    if (!inScene || ++members > seen.size() || o->Update_prev != previous) __builtin_trap();
    previous = o;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("SAVEGAME_LOAD_WRITE_SEED")) {
    World();
    MakeRunningScene();
    CGameTime time(123'456'789);
    if (!SaveGame(0, &time, "seed")) std::exit(1);
    std::filesystem::copy_file(World().folder + "current-save/seed.savegame", seed,
                               std::filesystem::copy_options::overwrite_existing);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWorld& world = World();
  MakeRunningScene();
  fuzz::WriteInput(world.folder + "current-save/fuzz.savegame", data, size);
  const std::string before = SceneState();
  CObjectManager* running = gObjectManager;
  const bool checked = CheckSaveGameFile(GetCurrentSaveDirectory(), "fuzz");
  if (gObjectManager != running || SceneState() != before || GetSavegameScenePath() != kScene)
    __builtin_trap();
  CGameTime time(1000);
  const bool loaded = SaveGame(1, &time, "fuzz");
  if (loaded != checked) __builtin_trap();
  if (loaded) {
    CheckScene();
  } else if (gObjectManager != running || SceneState() != before || time != CGameTime(1000)) {
    __builtin_trap();
  }
  gTickScheduler.RemoveAll();
  return 0;
}
