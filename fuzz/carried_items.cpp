// A character template's carried-items text: the input as the text of the character template "Hero"
// (found by name, so that the text can name it), parsed for a character's "#S" section (objects of the
// two item templates "knife" and "clip" are made under it, and a "Hero" entry is refused as a template
// carrying itself), for its "#D" section, and for a listing. Afterwards the character has at most one
// child per entry line and no carried hero, the temporary list is empty, and the listing names only
// templates the manager holds (its built-in ones, "Camera" among them, besides the three).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "character/CarriedItems.h"
#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ItemTemplate.h"
#include "core/data/CategoryLists.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateManager.h"

namespace {

struct CWorld {
  CBaseCharacterTemplate* tmpl = nullptr;  // the template manager's
  std::unique_ptr<CObjectManager> objects;
  int32_t hero = -1;
  int32_t knife = -1;
  int32_t clip = -1;
};

CWorld& World() {
  static CWorld* world = [] {
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    RegisterCharacterLayer();
    InitPropertyLists();
    gCategoryLists->Load();
    auto* templates = new CTemplateManager();
    templates->Init();
    auto* w = new CWorld();
    w->objects = std::make_unique<CObjectManager>();
    w->objects->CreateSceneRoot();
    auto hero = std::make_unique<CBaseCharacterTemplate>(-1, "Hero", nullptr);
    hero->SetDefaults();
    hero->SetLoaded(true);
    w->tmpl = hero.get();
    w->hero = templates->SetTemplateAt(std::move(hero), -1);
    auto knife = std::make_unique<CItemTemplate>(-1, "knife", nullptr);
    auto clip = std::make_unique<CWeaponModuleTemplate>(-1, "clip", nullptr);
    for (CItemTemplate* item :
         {static_cast<CItemTemplate*>(knife.get()), static_cast<CItemTemplate*>(clip.get())}) {
      item->SetDefaults();
      item->SetLoaded(true);
    }
    w->knife = templates->SetTemplateAt(std::move(knife), -1);
    w->clip = templates->SetTemplateAt(std::move(clip), -1);
    return w;
  }();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWorld& world = World();
  const std::string text(reinterpret_cast<const char*>(data), size);
  world.tmpl->Carried_items.Set(text.c_str());
  auto* character = new CBaseCharacterObject();
  world.tmpl->AddReference();
  character->SetTemplate(world.tmpl);
  world.objects->AddObject(character, nullptr);
  ParseCarriedItems(character, text.c_str(), 's', nullptr);
  ParseCarriedItems(character, text.c_str(), 'd', nullptr);
  std::vector<int32_t> listed;
  ParseCarriedItems(nullptr, text.c_str(), 's', &listed);
  for (const int32_t index : listed)
    if (!gTemplateManager->GetTemplate(index)) __builtin_trap();
  // A hero among the carried objects would carry itself.
  std::vector<CBaseObject*> below;
  character->CollectDowntree(below, false);
  for (const CBaseObject* o : below)
    if (o != character && o->GetTemplate() == world.tmpl) __builtin_trap();
  size_t lines = 1;
  for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2)) ++lines;
  if (static_cast<size_t>(character->CountAllDowntree() - 1) > lines) __builtin_trap();
  if (world.objects->GetTemporaryList().GetFirst()) __builtin_trap();
  world.objects->DeleteObject(character);
  return 0;
}
