// A billboard container's whole-container data: the bytes as a chunk file holding the group "BlCn"
// (bounds, pack and entry counts, pack sizes, one "b%03d" group per entry with its matrix, saved block,
// texture names and shader package chunks), read into a container the way a scene's or a savegame's
// extra data is. After the load the container is empty or its packs are whole runs of its entries
// within the count limit, every pack draws from entries that exist, and the entries animate; what was
// read is written out and read back to the same counts.
//
// Seeds: BILLBOARD_CONTAINER_CHUNKS_WRITE_SEED=<absolute path> fuzz_billboard_container_chunks writes a
// container of four flares in two packs and exits.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "core/time/GameTime.h"
#include "effects/EffectsLayer.h"
#include "effects/billboards/BillboardContainer.h"
#include "effects/billboards/BillboardObjects.h"
#include "fuzz/ScratchFile.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"

namespace {

void Setup() {
  static const bool done = [] {
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    RegisterEffectsLayer();
    InitPropertyLists();
    return true;
  }();
  (void)done;
}

void Serialize(CBillboardContainerObject& container, const std::string& path, bool reading) {
  ChunkSaver saver;
  if (!saver.Open(reading ? ChunkSaver::MODE_READ : ChunkSaver::MODE_WRITE, path.c_str())) return;
  container.SerializeExtraSavegameData(saver);
  saver.Close();
}

void Check(const CBillboardContainerObject& container) {
  int64_t sum = 0;
  for (int32_t size : container.packSizes) {
    if (size <= 0) __builtin_trap();
    sum += size;
  }
  if (sum != static_cast<int64_t>(container.entries.size())) __builtin_trap();
  if (container.entries.size() > static_cast<size_t>(CBillboardContainerObject::kMaxCount)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("BILLBOARD_CONTAINER_CHUNKS_WRITE_SEED")) {
    Setup();
    std::vector<std::unique_ptr<CBillboardObject>> flares;
    std::vector<CBaseObject*> objects;
    for (int i = 0; i < 4; ++i) {
      auto flare = std::make_unique<CBillboardObject>();
      flare->system.Texture_file.Set(i == 2 ? "glow.tga" : "flare.tga");
      flare->system.Flare_animation_mode = i;
      flare->renderMatrix.m[3][0] = 10.0f * static_cast<float>(i);
      objects.push_back(flare.get());
      flares.push_back(std::move(flare));
    }
    CBillboardContainerObject container;
    container.BuildFromObjects(objects);
    Serialize(container, seed, false);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-billboard-container-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-billboard-container-out-XXXXXX");
  Setup();
  fuzz::WriteInput(input, data, size);
  CBillboardContainerObject container;
  Serialize(container, input, true);
  Check(container);
  container.GameStart(CGameTime::ZERO, -3, false);
  container.UpdateAnimation(CGameTime::FromSeconds(3.0), 0);
  Serialize(container, output, false);
  CBillboardContainerObject again;
  Serialize(again, output, true);
  Check(again);
  if (again.entries.size() != container.entries.size() || again.packSizes != container.packSizes)
    __builtin_trap();
  return 0;
}
