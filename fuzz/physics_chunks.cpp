// The physics in a savegame: the bytes as a chunk file holding a group "OBJ_" that a dynamic box's
// physics instance reads (its event bytes, rag-doll word, 404-byte state block and body state), a group
// "DOLL" that a rag-doll's instance reads (the doll's root, element, motor and state blocks) and the
// physics group "PHIS" (model, body and joint entries with their joint-state records, the step number
// and the rag-doll times), restored onto a world of two boxes joined by a hinge and a car wheel and a
// doll of two balls. Afterwards the save lists are empty, every body keeps within the world's extent at
// a speed the kit allows, and a second of world steps at a late game time (the saved times measured
// against it) keeps them so; what was read is written out again.
//
// Seeds: PHYSICS_CHUNKS_WRITE_SEED=<file> fuzz_physics_chunks writes the two boxes, one with its pair
// to the other disabled, the hinge and the doll, and exits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/GlobalFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "fuzz/PhysicsSetup.h"
#include "fuzz/ScratchFile.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsWorld.h"
#include "physics/RagDoll.h"
#include "platform/karma/KarmaJoints.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateManager.h"

namespace {

struct CWorld {
  std::unique_ptr<CObjectManager> objects;
  CSceneMainFeel standard{2, nullptr};
  CGlobalFeel globals{0, nullptr};
  std::unique_ptr<CMeshTemplate> box;
  std::unique_ptr<CMeshTemplate> balls;
  CMeshObject* a = nullptr;
  CMeshObject* b = nullptr;
  CMeshObject* doll = nullptr;
};

// A doll of two balls, the second on a driven hinge, in a "globals" folder of its own.
constexpr char kDollAsset[] =
    "asset balls\n"
    "  part bigroot\n    shape sphere 0.5\n    mass 2\n  end\n"
    "  part Arm\n    shape sphere 0.3\n    mass 1\n    position 1 0 0\n  end\n"
    "  joint elbow hinge\n    parts bigroot Arm\n    position 0.5 0 0\n    axis 0 0 1\n"
    "    limit -0.5 0.5\n    drive 0 10\n  end\n"
    "end\n";

CMeshObject* MakeObject(CWorld& w, CMeshTemplate* tmpl, const char* name, const CVector3& at) {
  auto* object = new CMeshObject();
  tmpl->AddReference();
  object->SetTemplate(tmpl);
  w.objects->AddObject(object, nullptr);
  object->Rename(name);
  object->SetPosition(at);
  object->CreatePhysics(0);
  return object;
}

CWorld& World() {
  static CWorld* world = [] {
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    InitPropertyLists();
    (new CTemplateManager())->Init();
    auto* w = new CWorld();
    gGlobalFeel = &w->globals;
    w->objects = std::make_unique<CObjectManager>();
    w->objects->CreateSceneRoot();
    gSceneFeel = gActiveSceneFeel = &w->standard;
    w->box = std::make_unique<CMeshTemplate>(30, "Box", nullptr);
    w->box->SetDefaults();
    w->box->Collision_Type = 0;
    w->box->Freeze_on_init = 0;
    w->box->GetMesh().boundingBox = CBoundingBox(CVector3(-5, -5, -5), CVector3(5, 5, 5));
    fuzz::MountKarmaAsset("dolls", kDollAsset, sizeof kDollAsset - 1);
    w->balls = std::make_unique<CMeshTemplate>(31, "Balls", nullptr);
    w->balls->SetDefaults();
    w->balls->Collision_Type = 0;
    w->balls->Freeze_on_init = 0;
    w->balls->Karma_asset_database.Set("dolls");
    w->balls->Karma_asset_name.Set("balls");
    w->balls->Use_asset_immediatelly = 1;
    w->balls->GetMesh().boundingBox = CBoundingBox(CVector3(-5, -5, -5), CVector3(15, 5, 5));
    return w;
  }();
  return *world;
}

// Two boxes and a hinge between them, made anew for every input.
void Build(CWorld& w) {
  w.a = MakeObject(w, w.box.get(), "A", CVector3(0, 50, 0));
  w.b = MakeObject(w, w.box.get(), "B", CVector3(20, 50, 0));
  MdtConstraint* hinge = CPhysicsWorld::GetDetail()->CreateJoint(KA_JOINT_HINGE);
  MdtConstraintSetBodies(hinge, w.a->physicsInst->GetBody(), w.b->physicsInst->GetBody());
  MdtConstraint* wheel = CPhysicsWorld::GetDetail()->CreateJoint(KA_JOINT_CAR_WHEEL);
  MdtConstraintSetBodies(wheel, w.a->physicsInst->GetBody(), w.b->physicsInst->GetBody());
  w.doll = MakeObject(w, w.balls.get(), "Doll", CVector3(60, 50, 0));
  if (!w.doll->physicsInst || !w.doll->physicsInst->HasActiveRagDoll()) __builtin_trap();
}

void TearDown(CWorld& w) {
  // The doll takes its own joints; the hinge (and any joint a savegame added) goes afterwards.
  w.objects->DeleteObject(w.doll);
  MdtWorld* kitWorld = CPhysicsWorld::GetDetail()->GetWorld();
  while (MdtWorldGetConstraintCount(kitWorld) > 0) MdtConstraintDestroy(MdtWorldGetConstraint(kitWorld, 0));
  w.objects->DeleteObject(w.a);
  w.objects->DeleteObject(w.b);
}

void Write(CWorld& w, const char* path) {
  if (!gChunkSaver.Open(ChunkSaver::MODE_WRITE, path, nullptr, nullptr, true)) return;
  gChunkSaver.SetIdLimit(1 << 30);
  gChunkSaver.BeginChunk("OBJ_");
  w.a->physicsInst->Serialize(0);
  gChunkSaver.EndChunk("OBJ_");
  gChunkSaver.BeginChunk("DOLL");
  w.doll->physicsInst->Serialize(0);
  gChunkSaver.EndChunk("DOLL");
  gChunkSaver.BeginChunk("PHIS");
  CPhysicsWorld::GetDetail()->SerializeSavegame(0);
  gChunkSaver.EndChunk("PHIS");
  gChunkSaver.Close();
  gChunkSaver.SetIdLimit(0);
}

void Read(CWorld& w, const char* path) {
  CPhysicsDetail* detail = CPhysicsWorld::GetDetail();
  if (gChunkSaver.Open(ChunkSaver::MODE_READ, path)) {
    gChunkSaver.SetIdLimit(1 << 30);
    gChunkSaver.BeginChunk("OBJ_");
    if (!gChunkSaver.IsGroupMissing()) w.a->physicsInst->Serialize(1);
    gChunkSaver.EndChunk("OBJ_");
    gChunkSaver.BeginChunk("DOLL");
    if (!gChunkSaver.IsGroupMissing()) w.doll->physicsInst->Serialize(1);
    gChunkSaver.EndChunk("DOLL");
    gChunkSaver.BeginChunk("PHIS");
    if (!gChunkSaver.IsGroupMissing()) detail->SerializeSavegame(1);
    gChunkSaver.EndChunk("PHIS");
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
  }
  detail->RestoreAfterLoad();
  if (!detail->GetModelEntries().empty() || !detail->GetJointEntries().empty()) __builtin_trap();
}

// Every body of the world within the world's extent, at speeds within a step's reach of the largest.
void CheckBodies(const CWorld& w) {
  std::vector<MdtBody*> bodies{w.a->physicsInst->GetBody(), w.b->physicsInst->GetBody()};
  if (CRagDoll* doll = w.doll->physicsInst->GetRagDoll())
    for (MdtBody* body : doll->Bodies()) bodies.push_back(body);
  for (MdtBody* body : bodies) fuzz::CheckBody(body);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("PHYSICS_CHUNKS_WRITE_SEED")) {
    CWorld& w = World();
    Build(w);
    McdSpaceDisablePair(w.a->physicsInst->GetModel(), w.b->physicsInst->GetModel());
    CPhysicsWorld::GetDetail()->RecordDollCreation();
    Write(w, seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-physics-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-physics-out-XXXXXX");
  fuzz::WriteInput(input, data, size);
  CWorld& w = World();
  Build(w);
  Read(w, input.c_str());
  CheckBodies(w);
  // A second of steps at a game time far from the saved times: the doll measures its activity, sleep
  // and contact steps against them, the world its doll creation times.
  fuzz::StepASecondFrom(5000.0);
  CPhysicsWorld::GetDetail()->CanCreateDoll();
  CheckBodies(w);
  Write(w, output.c_str());
  TearDown(w);
  return 0;
}
