// A particle system object's savegame groups: the bytes as a chunk file that a particle system object
// of a smoke template reads through the savegame saver (its base object groups, the template by name
// in "tplN" and the 240-byte "ps_1" record), with the scene root and the object as the only objects
// references may name. After the load the system is bound to a particle template or to none, its ring
// is the template's (empty) whatever the record said, and a frame's emission and ageing stay inside
// it; what was read is written out again.
//
// Seeds: PARTICLE_OBJECT_CHUNKS_WRITE_SEED=<file> fuzz_particle_object_chunks writes an emitting smoke
// object and exits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/storage/ChunkSaver.h"
#include "core/time/GameTime.h"
#include "effects/EffectsLayer.h"
#include "effects/particles/ParticleSystemObject.h"
#include "effects/particles/ParticleSystemTemplate.h"
#include "fuzz/ObjectChunks.h"
#include "fuzz/ScratchFile.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/TemplateManager.h"

namespace {

struct CWorld {
  std::unique_ptr<CObjectManager> objects;
  CParticleSystemTemplate* tmpl = nullptr;
};

// The property lists, a template manager with a smoke template, an object manager with its root.
CWorld& World() {
  static CWorld* world = [] {
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    RegisterEffectsLayer();
    InitPropertyLists();
    auto* templates = new CTemplateManager();
    templates->Init();
    auto* w = new CWorld();
    w->tmpl = dynamic_cast<CParticleSystemTemplate*>(
        templates->RegisterTemplate(TYPE_PARTICLE_SYSTEM, "Smoke", nullptr));
    if (!w->tmpl) __builtin_trap();
    w->objects = std::make_unique<CObjectManager>();
    w->objects->CreateSceneRoot();
    return w;
  }();
  return *world;
}

CParticleSystemObject* MakeObject() {
  auto* object = dynamic_cast<CParticleSystemObject*>(World().tmpl->CreateObject());
  World().objects->AddObject(object, nullptr);
  object->Rename("Smoke");
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("PARTICLE_OBJECT_CHUNKS_WRITE_SEED")) {
    CParticleSystemObject* object = MakeObject();
    object->system.Init(CGameTime::FromSeconds(10.0), World().tmpl, object);
    object->system.Start(CGameTime::FromSeconds(10.0));
    object->system.SetTime(CGameTime::FromSeconds(12.0));
    object->system.Emit(Matrix::Identity());
    object->SetSpawnRateMultiplicator(0.5f);
    fuzz::WriteObjectChunks(*object, seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-particle-object-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-particle-object-out-XXXXXX");
  fuzz::WriteInput(input, data, size);
  CWorld& world = World();
  CParticleSystemObject* object = MakeObject();
  fuzz::ReadObjectChunks(*world.objects, *object, input.c_str());
  object->RestoreListsAfterLoad();
  CParticleSystem& system = object->system;
  if (system.tmpl && system.tmpl != world.tmpl) __builtin_trap();
  const int32_t expected = system.tmpl ? 101 : 0;
  if (system.capacity != expected || system.tail != system.head) __builtin_trap();
  if (system.spawnMultiplier < 0.0f || system.spawnMultiplier > 1.0f) __builtin_trap();
  // A frame a second after the saved time: the ring's indices stay inside it.
  system.SetTime(system.currentTime + CGameTime::FromSeconds(1.0));
  class CCounter final : public CParticleVertexSink {
   public:
    void Write(const uint8_t*, int, int count) override { vertices += count; }
    int vertices = 0;
  } counter;
  if (system.Advance(Matrix::Identity())) system.WriteVertices(counter, system.GetModelMatrix(), 1.0f);
  if (system.capacity > 0 && (system.tail < 0 || system.tail >= system.capacity || system.head < 0 ||
                              system.head >= system.capacity))
    __builtin_trap();
  if (counter.vertices > 4 * system.capacity) __builtin_trap();
  fuzz::WriteObjectChunks(*object, output.c_str());
  fuzz::DeleteReadObject(*world.objects, object);
  return 0;
}
