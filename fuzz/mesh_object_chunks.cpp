// A mesh object's savegame groups: the bytes as a chunk file that a mesh object of a two-slot template
// reads through the savegame saver (its base object groups, the 265-byte record, the pending event,
// the selection override, the physics and mount flags), with the scene root and the object as the only
// objects references may name. After the load and the hierarchy repair every track names a slot of the
// template or none, the name is terminated and the object hangs under the root; what was read is
// written out again.
//
// Seeds: MESH_OBJECT_CHUNKS_WRITE_SEED=<file> fuzz_mesh_object_chunks writes a mesh object playing a
// slot, with a selection override and a mount record, and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/storage/ChunkSaver.h"
#include "fuzz/ObjectChunks.h"
#include "fuzz/ScratchFile.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateManager.h"

namespace {

struct CWorld {
  CAnimationSet set;
  std::unique_ptr<CMeshTemplate> tmpl;
  std::unique_ptr<CObjectManager> objects;
};

// The property lists, a template manager, an object manager with its root and a template with a root
// node, a "hand" bone and the slots "IDLE" and "WAVE".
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
    w->tmpl = std::make_unique<CMeshTemplate>(21, "Host", nullptr);
    w->tmpl->SetDefaults();
    CMeshData& mesh = w->tmpl->GetMesh();
    mesh.nodes.emplace_back();
    mesh.nodes.back().SetName("root");
    mesh.nodes.back().childCount = 1;
    mesh.nodes.emplace_back();
    mesh.nodes.back().SetName("hand");
    mesh.nodes.back().type = CMeshNode::TYPE_BONE;
    mesh.nodes.back().parent = 0;
    mesh.nodes.back().index = 1;
    mesh.boundingBox = CBoundingBox(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    w->set.state = CAnimationSet::STATE_BINARY;
    w->set.duration = 1.0f;
    for (int i = 0; i < 2; ++i) {
      auto slot = std::make_unique<CAnimationSlot>(i);
      slot->Name = i == 0 ? "IDLE" : "WAVE";
      slot->Time = 1.0f;
      slot->GetAnimationSetRef() = &w->set;
      w->tmpl->SetAnimationSlot(i, std::move(slot));
    }
    return w;
  }();
  return *world;
}

CMeshObject* MakeObject() {
  auto* object = new CMeshObject();
  object->SetTemplate(World().tmpl.get());
  World().objects->AddObject(object, nullptr);
  object->Rename("Crate");
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("MESH_OBJECT_CHUNKS_WRITE_SEED")) {
    CMeshObject* object = MakeObject();
    object->tracks[0].slotIndex = 1;
    object->tracks[0].playedSlot = 1;
    object->tracks[0].looped = 1;
    object->InitSelectionOverride();
    object->GetOrCreateMountRecord();
    fuzz::WriteObjectChunks(*object, seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-mesh-object-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-mesh-object-out-XXXXXX");
  fuzz::WriteInput(input, data, size);
  CWorld& world = World();
  CMeshObject* object = MakeObject();
  CBaseObject* root = world.objects->GetRoot();
  fuzz::ReadObjectChunks(*world.objects, *object, input.c_str());
  if (std::memchr(object->Name, 0, sizeof object->Name) == nullptr) __builtin_trap();
  for (const CChannelTrack& track : object->tracks) {
    if (track.slotIndex == -1) continue;
    if (!world.tmpl->GetAnimationSlot(track.slotIndex)) __builtin_trap();
    if (track.playedSlot != -1 && !world.tmpl->GetAnimationSlot(track.playedSlot)) __builtin_trap();
  }
  if (object->belongsTo != root) __builtin_trap();
  fuzz::WriteObjectChunks(*object, output.c_str());
  fuzz::DeleteReadObject(*world.objects, object);
  return 0;
}
