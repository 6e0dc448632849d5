// A character template's carried-items text: the input as the text, parsed for a character's "#S"
// section (objects of the two item templates "knife" and "clip" are made under it), for its "#D"
// section, and for a listing. Afterwards the character has at most one child per entry line, the
// temporary list is empty, and the listing names only the two templates.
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
  std::unique_ptr<CBaseCharacterTemplate> tmpl;
  std::unique_ptr<CObjectManager> objects;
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
    w->tmpl = std::make_unique<CBaseCharacterTemplate>(21, "Hero", nullptr);
    w->tmpl->SetDefaults();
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
  auto* character = new CBaseCharacterObject();
  character->SetTemplate(world.tmpl.get());
  world.objects->AddObject(character, nullptr);
  ParseCarriedItems(character, text.c_str(), 's', nullptr);
  ParseCarriedItems(character, text.c_str(), 'd', nullptr);
  std::vector<int32_t> listed;
  ParseCarriedItems(nullptr, text.c_str(), 's', &listed);
  for (const int32_t index : listed)
    if (index != world.knife && index != world.clip) __builtin_trap();
  size_t lines = 1;
  for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2)) ++lines;
  if (static_cast<size_t>(character->CountAllDowntree() - 1) > lines) __builtin_trap();
  if (world.objects->GetTemporaryList().GetFirst()) __builtin_trap();
  world.objects->DeleteObject(character);
  return 0;
}
