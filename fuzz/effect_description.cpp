// An effect description: the input as the text, cut into sections (within the limits of one start),
// started on a combat effect for every section code with a material of a four-name list and with none,
// preloaded, and started as a special effect's text on an owner. Afterwards every element belongs to
// its instance once, the instance's name is bounded, and stopping and updating remove every element.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "effects/CombatEffect.h"
#include "effects/EffectDescription.h"
#include "effects/EffectsLayer.h"
#include "effects/SfxElement.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"

namespace {

struct CWorld {
  CEnvironmentMaterialManager materials;
  std::unique_ptr<CObjectManager> objects;
  CBaseObject* owner = nullptr;
};

CWorld& World() {
  static CWorld* world = [] {
    static CConsole console;
    if (!gConsole) gConsole = &console;
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    InitPropertyLists();
    RegisterEffectsLayer();
    auto* w = new CWorld();
    for (const char* name : {"wood", "metal", "metal:rusty", "glass"}) w->materials.AddMaterial(name);
    gMaterialManager = &w->materials;
    w->objects = std::make_unique<CObjectManager>();
    w->objects->CreateSceneRoot();
    w->owner = w->objects->AddObject(new CBaseObject(), nullptr);
    return w;
  }();
  return *world;
}

void CheckElements(CCombatEffect& effect) {
  for (int32_t i = 0; i < effect.elements.Count(); ++i) {
    CSfxElement* element = effect.elements[i];
    if (element->GetInstance() != &effect || effect.elements.Find(element) != i) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWorld& world = World();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto sections = SplitEffectDescription(text.c_str());
  if (sections.size() > kMaxSections) __builtin_trap();
  for (const CEffectSection& s : sections) {
    if (s.kind.size() > kMaxWord || s.prefix.size() > kMaxWord || s.condition.size() > kMaxCondition ||
        s.attributes.size() > kMaxAttributes)
      __builtin_trap();
  }
  GameFrame().CurrentFrameTime = CGameTime::FromSeconds(10.0);
  auto* effect = new CCombatEffect();
  effect->sourceObject = world.owner;
  world.objects->AddToCombatEffectsList(effect);
  for (int32_t code = 0; code <= 10; ++code) {
    for (const int32_t material : {-1, 1, 2}) {
      effect->StartEffectDescription(code, text.c_str(), 0, 0.0f, 0.0f, nullptr, material, "AT", nullptr);
    }
  }
  CheckElements(*effect);
  PreloadEffectDescription(text.c_str());
  world.owner->StartSpecialEffect(text.c_str(), 0.5f);
  CSpecialEffect* special = world.objects->GetSpecialEffectsList().GetFirst();
  if (!special || std::memchr(special->name, '\0', sizeof special->name) == nullptr) __builtin_trap();
  CheckElements(*special);
  world.owner->StopSpecialEffects();
  effect->StopAll();
  GameFrame().CurrentFrameTime = CGameTime::FromSeconds(20.0);
  for (int frame = 0; frame < 4; ++frame) UpdateAllEffects();
  if (world.objects->GetCombatEffectsList().GetFirst()) __builtin_trap();
  if (!special->elements.IsEmpty()) __builtin_trap();
  DeleteAllEffects(*world.objects);
  return 0;
}
