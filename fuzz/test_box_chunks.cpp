// A trigger box's savegame groups: the bytes as a chunk file that a trigger box, a trigger sphere and a
// scene parameter box each read through the savegame saver (the object's groups, the 40-byte block, the
// receiver, the handlers, the count of objects inside and their entries, the sphere's 7-byte block, the
// embedded scene settings and the "in force" byte), with the scene root and the box as the only objects
// references may name. After the load the inside list holds no dropped entry and is sorted by address,
// the name is terminated, and a deleted scene parameter box never stays the settings in force; what
// was read is written out again.
//
// Seeds: TEST_BOX_CHUNKS_WRITE_SEED=<file> fuzz_test_box_chunks writes a started scene parameter box,
// in force, with the root and itself inside, and exits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "core/settings/SceneMainFeel.h"
#include "fuzz/ObjectChunks.h"
#include "fuzz/ScratchFile.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/SceneParamsBoxObject.h"
#include "scene/TestBoxObject.h"
#include "scene/templates/TemplateManager.h"

namespace {

struct CWorld {
  std::unique_ptr<CObjectManager> objects;
  CSceneMainFeel standard{2, nullptr};
};

CWorld& World() {
  static CWorld* world = [] {
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    InitPropertyLists();
    (new CTemplateManager())->Init();
    auto* w = new CWorld();
    w->objects = std::make_unique<CObjectManager>();
    w->objects->CreateSceneRoot();
    gSceneFeel = gActiveSceneFeel = &w->standard;
    return w;
  }();
  return *world;
}

template <typename Box>
Box* MakeBox() {
  auto* box = new Box();
  World().objects->AddObject(box, nullptr);
  box->Rename("Box");
  return box;
}

template <typename Box>
void ReadBack(const std::string& input, const std::string& output) {
  CWorld& world = World();
  Box* box = MakeBox<Box>();
  fuzz::ReadObjectChunks(*world.objects, *box, input.c_str());
  box->RestoreListsAfterLoad();
  if (std::memchr(box->Name, 0, sizeof box->Name) == nullptr) __builtin_trap();
  const auto& inside = box->GetInsideList();
  for (size_t i = 0; i < inside.size(); ++i) {
    if (!inside[i].object) __builtin_trap();
    if (i > 0 && std::less<const CBaseObject*>()(inside[i].object, inside[i - 1].object)) __builtin_trap();
  }
  if (box->GetObjectInside(box->GetObjectInsideCount()) != nullptr) __builtin_trap();
  fuzz::WriteObjectChunks(*box, output.c_str());
  const void* settings = nullptr;
  if constexpr (std::is_same_v<Box, CSceneParamsBoxObject>) settings = &box->SceneParams;
  fuzz::DeleteReadObject(*world.objects, box);
  if (settings && gActiveSceneFeel == settings) __builtin_trap();
  gActiveSceneFeel = gSceneFeel;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("TEST_BOX_CHUNKS_WRITE_SEED")) {
    auto* box = MakeBox<CSceneParamsBoxObject>();
    box->GameStart(CGameTime::ZERO, -3, false);
    box->SetScale(CVector3(40, 20, 30));
    box->SceneParams.Fog_mode = 2;
    box->OnObjectEnter(World().objects->GetRoot(), false);
    box->OnObjectEnter(box, false);
    box->SetAsActiveParams();
    fuzz::WriteObjectChunks(*box, seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-test-box-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-test-box-out-XXXXXX");
  fuzz::WriteInput(input, data, size);
  ReadBack<CTestBoxObject>(input, output);
  ReadBack<CTestSphereObject>(input, output);
  ReadBack<CSceneParamsBoxObject>(input, output);
  return 0;
}
