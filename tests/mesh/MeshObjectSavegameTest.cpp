// Mesh objects without a GL context: their savegame chunks (the 265-byte record field by field, the
// pending end event by name, the selection override, the physics and mount flags, damaged chunks), the
// mounting of objects on bones and its savegame group, the shadow placement, the transform test before
// physics, the billboard axis record and the queries about the mesh.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/StringPool.h"
#include "game/Game.h"
#include "mesh/BillboardAxis.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshRenderItem.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/MeshMount.h"
#include "scene/GroupObject.h"
#include "tests/core/storage/SavedItems.h"
#include "tests/scene/TemplateFixture.h"

namespace {

using test::Payload;

// Joins four bytes with the lowest first: D2 04 00 00 gives 0x04D2, which is 1234. The inner cast
// to uint8_t keeps a byte such as 0x80 from being sign-extended over the higher bits. There is no
// bounds check, so the block must hold at least at + 4 bytes; test its size first.
int32_t Word(const std::string& block, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(block[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// The offset sits in the fourth row, as row vectors need, so the mount test reads positions back
// from m[3][0] to m[3][2].
Matrix Translation(float x, float y, float z) {
  return Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

// Fixture whose mesh objects all share one template, tmpl_, so a test that changes a template
// field changes it for each mesh it has made. Save and Load meet in the same file,
// Backup/objects.sav, which lets a test damage the bytes in between with WriteRaw.
class MeshObjectsSaved : public test::TemplateFixture {
 protected:
  void SetUp() override {
    TemplateFixture::SetUp();
    tmpl_ = std::make_unique<CMeshTemplate>(21, "Host", nullptr);
    tmpl_->SetDefaults();
    CMeshData& mesh = tmpl_->GetMesh();
    // Two nodes: the root and a "hand" bone three units up.
    mesh.nodes.emplace_back();
    mesh.nodes.back().SetName("root");
    // Goes together with the parent = 0 of the second node below; a changed hierarchy needs both
    // sides edited.
    mesh.nodes.back().childCount = 1;
    mesh.nodes.emplace_back();
    mesh.nodes.back().SetName("hand");
    mesh.nodes.back().type = CMeshNode::TYPE_BONE;
    mesh.nodes.back().local = Translation(0, 3, 0);
    mesh.nodes.back().parent = 0;
    // This index is the bone number the mount tests expect back from MountToHierarchy and find in
    // the reloaded point.
    mesh.nodes.back().index = 1;
    mesh.AllocateVertices(3, false, false);
    mesh.vertices[0] = {0, 0, 0, 0, 0, 1, 0, 0};
    mesh.vertices[1] = {1, 0, 0, 0, 0, 1, 1, 0};
    mesh.vertices[2] = {0, 1, 0, 0, 0, 1, 0, 1};
    mesh.triangles.push_back({{0, 1, 2}});
    mesh.boundingBox = CBoundingBox(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    for (int m = 0; m < 2; ++m) {
      CMeshMaterial material;
      material.textureName = "t" + std::to_string(m) + ".tga";
      material.endTriangle = 1;
      material.obstacle = 1;
      mesh.materials.push_back(material);
    }
    // Index 1 is "stone" in the query test, where "wood" is added first and gets 0. The second
    // material keeps its default, which that test expects to read as unset.
    mesh.materials[0].environmentMaterial = 1;
    for (int i = 0; i < 2; ++i) {
      auto slot = std::make_unique<CAnimationSlot>(i);
      slot->Name = i == 0 ? "IDLE" : "WAVE";
      slot->Time = 1.0f;
      // The slot is given the address of the fixture's own set_, so state and duration can still
      // be filled in after the loop. TearDown has to take the pointer back before the template
      // goes.
      slot->GetAnimationSetRef() = &set_;
      tmpl_->SetAnimationSlot(i, std::move(slot));
    }
    set_.state = CAnimationSet::STATE_BINARY;
    set_.duration = 1.0f;
  }
  void TearDown() override {
    TemplateFixture::TearDown();  // the objects go before their template
    // Detaches the borrowed set from the slots before the template is destroyed. The null check is
    // needed because the damaged-chunk test removes slot 1.
    for (int i = 0; i < 2; ++i)
      if (tmpl_->GetAnimationSlot(i)) tmpl_->GetAnimationSlot(i)->GetAnimationSetRef() = nullptr;
    tmpl_.reset();
    // The shadow test points gGlobalFeel at a local variable that is gone by now; without this
    // line later tests would inherit a dangling pointer.
    gGlobalFeel = savedGlobal_;
  }
  // Makes a mesh object on the shared template and hands it to objects_, so the returned pointer
  // is borrowed and tests don't delete it directly. The position is set to the origin explicitly,
  // which the expected mount and shadow coordinates start from.
  CMeshObject* MakeMesh(const char* name, CBaseObject* parent = nullptr) {
    auto* object = new CMeshObject();
    object->SetTemplate(tmpl_.get());
    objects_->AddObject(object, parent);
    object->Rename(name);
    object->SetPosition(0.0f, 0.0f, 0.0f);
    return object;
  }
  // Makes an object that is not a mesh: it can be mounted on a host but cannot be one, which the
  // host reference test relies on.
  CBaseObject* MakePlain(const char* name, CBaseObject* parent = nullptr) {
    CBaseObject* object = objects_->AddObject(new CBaseObject(), parent);
    object->Rename(name);
    object->SetPosition(0.0f, 0.0f, 0.0f);
    return object;
  }
  // Writes the objects in the given order and returns the whole file as bytes. The file is read
  // only after Close. The checks are EXPECT because a gtest ASSERT cannot be used in a function
  // that returns a value.
  std::string Save(std::initializer_list<CBaseObject*> objects) {
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    for (CBaseObject* object : objects) object->SerializeSavegame(0);
    EXPECT_TRUE(gChunkSaver.Close());
    gChunkSaver.SetIdLimit(0);
    return test::ReadFile(dir_ / "Backup/objects.sav");
  }
  // Reads the saved objects back; `others` are live objects the references may name.
  void Load(std::initializer_list<CBaseObject*> objects, std::initializer_list<CBaseObject*> others = {}) {
    // A failing ASSERT leaves Load but not the test that called it, so the checks after the call
    // would still run on unloaded objects.
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "objects", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    // Registration of both lists comes before the first read and the references are resolved after
    // the last one, so a saved id may name an object that stands later in the list.
    for (CBaseObject* object : objects) gChunkSaver.RegisterLoadedObject(object);
    for (CBaseObject* object : others) gChunkSaver.RegisterLoadedObject(object);
    for (CBaseObject* object : objects) object->SerializeSavegame(1);
    // Must run before ClearLoadedObjects, while the ids can still be matched to the registered
    // objects.
    gChunkSaver.ResolveFixUps();
    gChunkSaver.ClearPassState();
    gChunkSaver.ClearLoadedObjects();
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
  }
  void WriteRaw(const std::string& bytes) { Put("Backup/objects.sav", bytes); }

  std::unique_ptr<CMeshTemplate> tmpl_;
  // Declared after tmpl_ and therefore destroyed before it; the explicit reset of tmpl_ in
  // TearDown keeps the template from outliving the set its slots point to.
  CAnimationSet set_;
  // Taken when the fixture is constructed, before SetUp or a test body can replace the global.
  CGlobalFeel* savedGlobal_ = gGlobalFeel;
};

// The two tracks are 48 bytes each: the body track starts at 152, so its loop flag is at 152 + 16
// = 168 and its base time at 152 + 40 = 192, and the legs track starts at 200. A field added to a
// track or before it shifts the later offsets and the total of 265.
TEST_F(MeshObjectsSaved, TheRecordIsWrittenFieldByFieldAtItsOffsetsAndReadBack) {
  CMeshObject* mesh = MakeMesh("Crate");
  mesh->Mesh_random_number = 1234;
  mesh->Destroyed = 1;
  mesh->lodLevel = 2;
  mesh->tracks[0].slotIndex = 1;
  mesh->tracks[0].playedSlot = 1;
  mesh->tracks[0].duration = 2.5f;
  mesh->tracks[0].looped = 1;
  mesh->tracks[0].baseTime = CGameTime(777);
  mesh->tracks[1].slotIndex = 0;
  mesh->tracks[1].playedSlot = 0;
  mesh->autoLod = 1;
  mesh->lastUpdateFrame = 99;
  mesh->animationUpdated = 1;
  // With an override present the flag chunk "slOv" holds 1 and the data chunk "sOvD" follows with
  // its 108 bytes.
  mesh->InitSelectionOverride();
  const std::string file = Save({mesh});

  const std::string record = Payload(file, "mo_1");
  // A fatal check, because the Word calls below index the record without testing its length.
  ASSERT_EQ(record.size(), 265u);
  EXPECT_EQ(Word(record, 4), 1234);
  EXPECT_EQ(Word(record, 20), 1);     // Destroyed
  EXPECT_EQ(Word(record, 36), 2);     // LOD level
  EXPECT_EQ(Word(record, 152), 1);    // body slot
  EXPECT_EQ(record[168], 1);          // body looped
  EXPECT_EQ(Word(record, 192), 777);  // body base time, low word
  EXPECT_EQ(Word(record, 200), 0);    // legs slot
  EXPECT_EQ(record[252], 1);          // auto LOD
  EXPECT_EQ(Word(record, 256), 99);   // frame of the last update
  EXPECT_EQ(record[264], 1);          // animation updated
  EXPECT_EQ(Payload(file, "slOv"), std::string("\1", 1));
  EXPECT_EQ(Payload(file, "sOvD").size(), 108u);
  // The explicit length is needed: built from "\0" alone the string would be empty and would not
  // equal a chunk of one zero byte.
  EXPECT_EQ(Payload(file, "phWa"), std::string("\0", 1));
  EXPECT_EQ(Payload(file, "MOit"), std::string("\0", 1));
  EXPECT_NE(file.find("eASc"), std::string::npos);

  // Live values are wiped first, so the checks after Load see what came from the file and not what
  // was left in the object.
  mesh->Mesh_random_number = 0;
  mesh->Destroyed = 0;
  mesh->tracks[0].Reset();
  mesh->ReleaseSelectionOverride();
  Load({mesh});
  EXPECT_EQ(mesh->Mesh_random_number, 1234);
  EXPECT_EQ(mesh->Destroyed, 1);
  EXPECT_EQ(mesh->lodLevel, 2);
  EXPECT_EQ(mesh->tracks[0].slotIndex, 1);
  EXPECT_FLOAT_EQ(mesh->tracks[0].duration, 2.5f);
  EXPECT_EQ(mesh->tracks[0].baseTime, CGameTime(777));
  EXPECT_TRUE(mesh->HasSelectionOverride());
  // Reading clears the frame memo, its companion and the updated flag.
  EXPECT_EQ(mesh->lastUpdateFrame, 0);
  EXPECT_EQ(mesh->animationUpdated, 0);
}

TEST_F(MeshObjectsSaved, ACharacterWritesNoPhysicsChunk) {
  CMeshObject* character = MakeMesh("Hero");
  // The type bit alone makes the difference: the crate in the test above has the same class and
  // template and does write "phWa".
  character->typeBits |= TYPE_BASE_CHARACTER;
  const std::string file = Save({character});
  EXPECT_EQ(file.find("phWa"), std::string::npos);
  EXPECT_NE(file.find("mo_1"), std::string::npos);
}

TEST_F(MeshObjectsSaved, ThePendingEndEventIsSavedByNameNotByItsPoolIndex) {
  CMeshObject* mesh = MakeMesh("Door");
  // Intern stores the new id straight into pendingEvent, which is why the id is copied from the
  // field on the next line.
  gStringPool.Intern(mesh->pendingEvent, "DOOR_OPENED_EVENT");
  const CPooledStringId id = mesh->pendingEvent;
  std::string file = Save({mesh});
  // Another run's pool gives the raw index to another text: the record's copy is overwritten.
  const size_t at = file.find("mo_1") + 8 + 248;
  // The payload begins 8 bytes after the start of the chunk's tag, and the event id is at byte 248
  // of the record, right behind the two tracks. Setting its two low bytes to 0x7f makes the low
  // half 0x7f7f, or 32639, instead of the interned id.
  file[at] = 0x7f;
  file[at + 1] = 0x7f;
  WriteRaw(file);
  // Cleared so that the id can only come back through the saved name.
  mesh->pendingEvent = 0;
  Load({mesh});
  EXPECT_EQ(mesh->pendingEvent, id);
  EXPECT_STREQ(gStringPool.GetText(mesh->pendingEvent), "DOOR_OPENED_EVENT");
}

TEST_F(MeshObjectsSaved, DamagedChunksAreLoggedWithTheObjectsNameAndLeaveItsValues) {
  CMeshObject* mesh = MakeMesh("Barrel");
  mesh->Mesh_random_number = 55;
  // A short record.
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
  // All zeros and long enough to cover the random number at offset 4: if the short record were
  // applied, the 55 set above would turn into 0.
  uint8_t shortRecord[40] = {};
  gChunkSaver.SaveItem("mo_1", shortRecord, 40);
  uint8_t one = 1;
  // Announces an override, so the loader goes on to the data chunk, whose 50 bytes it must refuse
  // without leaving a half-filled override behind.
  gChunkSaver.SaveItem("slOv", one);
  uint8_t wrongOverride[50] = {};
  gChunkSaver.SaveItem("sOvD", wrongOverride, 50);
  gChunkSaver.SaveItem("MOit", one);
  gChunkSaver.BeginChunk("MOin");
  // The count stands alone with no points after it, so it has to be refused from its value before
  // any point is read.
  int32_t impossible = 100000;
  gChunkSaver.SaveItem("HMsz", impossible);
  gChunkSaver.EndChunk("MOin");
  ASSERT_TRUE(gChunkSaver.Close());
  Load({mesh});
  EXPECT_EQ(mesh->Mesh_random_number, 55);
  EXPECT_FALSE(mesh->HasSelectionOverride());
  // No mount record and an empty one are both accepted; the null test comes first so that
  // GetPoints is not called on a null record.
  EXPECT_TRUE(mesh->GetMountRecord() == nullptr || mesh->GetMountRecord()->GetPoints().empty());
  EXPECT_TRUE(LoggedPart("Object Barrel: mesh object record holds 40 bytes instead of 265"));
  EXPECT_TRUE(LoggedPart("Object Barrel: selection override holds 50 bytes instead of 108"));
  EXPECT_TRUE(LoggedPart("Object Barrel: mount record with 100000 points refused"));

  // A saved slot the template lacks gives no track.
  mesh->tracks[0].slotIndex = 1;
  mesh->tracks[0].playedSlot = 1;
  // Saved while slot 1 still exists, then the slot is removed, so the file names a slot that the
  // template no longer has.
  Save({mesh});
  // The borrowed set is detached before the slot is destroyed, as in TearDown.
  tmpl_->GetAnimationSlot(1)->GetAnimationSetRef() = nullptr;
  tmpl_->RemoveAnimationSlot(1);
  Load({mesh});
  // -1 is the slot index of a track that plays nothing.
  EXPECT_EQ(mesh->tracks[0].slotIndex, -1);
  EXPECT_TRUE(LoggedPart("Object Barrel: saved animation slot 1 is not in its template; track dropped"));
}

TEST_F(MeshObjectsSaved, MountedObjectsFollowTheBoneAndComeBackFromASavegame) {
  CMeshObject* host = MakeMesh("Host");
  host->SetPosition(10.0f, 0.0f, 0.0f);
  CBaseObject* sword = MakePlain("Sword");
  CBaseObject* shield = MakePlain("Shield");
  const Matrix offset = Translation(0, 0, 2);
  // On success the result is the bone's index, here 1 for "hand" and 0 for "root" below; -1 means
  // refused. A zero is therefore a success and must not be tested as false.
  EXPECT_EQ(host->MountToHierarchy(sword, "hand", 0, &offset), 1);
  EXPECT_EQ(host->MountToHierarchy(shield, "hand", 0, nullptr), 1);
  EXPECT_EQ(host->AddMountPoint("root"), 0);
  EXPECT_EQ(sword->mountHierarchy, host);

  // Placement: offset x bone x host location.
  host->AlignChildObjectsToMountPositions();
  // The three translations add up: offset (0, 0, 2), bone (0, 3, 0) and host (10, 0, 0) give (10,
  // 3, 2).
  EXPECT_FLOAT_EQ(sword->renderMatrix.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(sword->renderMatrix.m[3][1], 3.0f);
  EXPECT_FLOAT_EQ(sword->renderMatrix.m[3][2], 2.0f);
  Matrix kind2;
  host->GetMountMatrix(kind2, sword, 1, 2);
  EXPECT_FLOAT_EQ(kind2.m[3][1], 3.0f);
  Matrix kind0;
  host->GetMountMatrix(kind0, shield, 1, 0);
  EXPECT_FLOAT_EQ(kind0.m[3][1], 3.0f);
  EXPECT_FLOAT_EQ(host->GetMountPointMatrix(5).m[3][1], 0.0f);  // no point: the identity

  // Two objects on one bone and a held point on another: the savegame keeps one point.
  const std::string file = Save({host});
  EXPECT_EQ(Payload(file, "MOit"), std::string("\1", 1));
  // The host has two points at this moment, but the held "root" point carries no object and is not
  // written; the remaining "hand" point lists both objects.
  EXPECT_EQ(Word(Payload(file, "HMsz"), 0), 1);
  EXPECT_EQ(Word(Payload(file, "HMmo"), 0), 2);

  EXPECT_TRUE(host->UnmountFromHierarchy(sword));
  EXPECT_TRUE(host->UnmountFromHierarchy(shield, 1));
  // The shield is already off, so a repeated unmount reports false and changes nothing else the
  // test relies on.
  EXPECT_FALSE(host->UnmountFromHierarchy(shield));
  EXPECT_EQ(sword->mountHierarchy, nullptr);
  ASSERT_EQ(host->GetMountRecord()->GetPoints().size(), 1u);  // the held point stays
  // Loading replaces the live points: the held "root" point disappears and "hand" returns with its
  // two objects in their mounting order. Sword and shield are registered because the file refers
  // to them by id.
  Load({host}, {sword, shield});
  ASSERT_EQ(host->GetMountRecord()->GetPoints().size(), 1u);
  const CMeshMountPoint& point = *host->GetMountRecord()->GetPoints().front();
  EXPECT_EQ(point.bone, 1);
  ASSERT_EQ(point.mounted.size(), 2u);
  EXPECT_EQ(point.mounted[0].object, sword);
  EXPECT_EQ(point.mounted[1].object, shield);
  EXPECT_FLOAT_EQ(point.mounted[0].offset.m[3][2], 2.0f);
  // The reloaded mount follows the host.
  host->SetPosition(-5.0f, 0.0f, 0.0f);
  host->AlignChildObjectsToMountPositions();
  EXPECT_FLOAT_EQ(sword->renderMatrix.m[3][0], -5.0f);
  EXPECT_FLOAT_EQ(sword->renderMatrix.m[3][1], 3.0f);
}

TEST_F(MeshObjectsSaved, AHostReferenceNamingAnObjectOfAnotherClassLoadsAsNone) {
  CMeshObject* host = MakeMesh("Host");
  CBaseObject* sword = MakePlain("Sword");
  CBaseObject* shield = MakePlain("Shield");
  ASSERT_EQ(host->MountToHierarchy(sword, "hand", 0, nullptr), 1);
  std::string file = Save({sword});
  Load({sword}, {host, shield});
  EXPECT_EQ(sword->mountHierarchy, host);

  // The stored host id now names the plain object: the field of mesh-object type stays empty (it
  // would be called as a mesh object when the sword leaves its host).
  const size_t at = file.find("$mnt");
  // Fatal because npos + 8 wraps round to 7, and the loop below would then overwrite bytes near
  // the start of the file.
  ASSERT_NE(at, std::string::npos);
  // Writes the id lowest byte first; an id of 300, or 0x12C, becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) file[at + 8 + i] = static_cast<char>((shield->id >> (8 * i)) & 0xff);
  WriteRaw(file);
  Load({sword}, {host, shield});
  EXPECT_EQ(sword->mountHierarchy, nullptr);
  EXPECT_TRUE(LoggedPart("names an object of another class; cleared"));

  // A host id naming the mesh itself: deleting it does not call it as its own host while it is being
  // destroyed (the sanitizer build reports that call).
  CMeshObject* lamp = MakeMesh("Lamp");
  // The lamp has no host, yet its "$mnt" chunk is written all the same, which gives the test a
  // place to patch.
  std::string own = Save({lamp});
  const size_t mnt = own.find("$mnt");
  ASSERT_NE(mnt, std::string::npos);
  for (int i = 0; i < 4; ++i) own[mnt + 8 + i] = static_cast<char>((lamp->id >> (8 * i)) & 0xff);
  WriteRaw(own);
  Load({lamp}, {objects_->GetRoot(), host, sword, shield});
  // The self-reference passes the class check, since the lamp is a mesh object, so the deletion
  // below has to cope with it.
  EXPECT_EQ(lamp->mountHierarchy, lamp);
  objects_->DeleteObject(lamp);
}

TEST_F(MeshObjectsSaved, MountingMovesBetweenHostsAndRefusesParentedObjectsAndUnknownBones) {
  CMeshObject* first = MakeMesh("First");
  CMeshObject* second = MakeMesh("Second");
  CBaseObject* hat = MakePlain("Hat");
  EXPECT_EQ(first->MountToHierarchy(hat, "hand", 0, nullptr), 1);
  // Mounting on a second host takes the hat off the first one, so an object has one host at a
  // time.
  EXPECT_EQ(second->MountToHierarchy(hat, "hand", 0, nullptr), 1);
  EXPECT_TRUE(first->GetMountRecord()->GetPoints().empty());  // the old point had nothing left
  EXPECT_EQ(hat->mountHierarchy, second);

  EXPECT_EQ(second->MountToHierarchy(MakePlain("Glove"), "tail", 0, nullptr), -1);
  EXPECT_TRUE(LoggedPart("Second:Can't mount Glove to hierarchy (bad bone name)."));
  CBaseObject* group = objects_->AddObject(new CGroupObject(), nullptr);
  CBaseObject* ring = MakePlain("Ring", group);
  EXPECT_EQ(second->MountToHierarchy(ring, "hand", 0, nullptr), -1);
  EXPECT_TRUE(LoggedPart("Second:Can't mount Ring to hierarchy (object is parented)."));

  // A held point survives its last object and goes with the last release.
  EXPECT_EQ(second->AddMountPoint("hand"), 1);
  EXPECT_TRUE(second->UnmountFromHierarchy(hat));
  EXPECT_EQ(second->GetMountRecord()->GetPoints().size(), 1u);
  EXPECT_TRUE(second->ReleaseMountPoint(1));
  EXPECT_FALSE(second->ReleaseMountPoint(1));
  EXPECT_TRUE(second->GetMountRecord()->GetPoints().empty());
}

TEST_F(MeshObjectsSaved, TheShadowPlacementSkipsALightInsideAndFollowsTheHeadingUnderAnOverheadLight) {
  // Set before PrepareData, and PrepareRenderData follows on the object: the shadow-caster list
  // checked below is built from this template data.
  tmpl_->Dynamic_shadow = 1;
  tmpl_->PrepareData();
  CMeshObject* mesh = MakeMesh("Statue");
  mesh->PrepareRenderData();
  ASSERT_FALSE(mesh->GetRenderList(CMeshObject::LIST_SHADOW_CASTER).empty());
  CBoundingBox box(CVector3(-1, -1, -1), CVector3(1, 1, 1));
  Vector plane;
  CVector3 right, up;
  float r0, r1, u0, u1;
  // The light at x = 0.5 lies inside the box, which spans -1 to 1, so there is no projection and
  // the result is false.
  EXPECT_FALSE(mesh->ComputeShadowProjection(box, CVector3(0.5f, 0, 0), CVector3(0, -1, 0), plane, right, up,
                                             r0, r1, u0, u1));
  const float angle = 30.0f;
  mesh->SetRotation(CVector3(0, angle, 0));
  ASSERT_TRUE(mesh->ComputeShadowProjection(box, CVector3(0, 50, 0), CVector3(0, -1, 0), plane, right, up, r0,
                                            r1, u0, u1));
  const float a = angle * 3.14159265f / 180.0f;
  // A light straight overhead gives no sideways direction of its own, so the axes take the
  // object's heading: at 30 degrees right is about (0.866, 0, -0.5).
  EXPECT_NEAR(right.x, std::cos(a), 1e-5f);
  EXPECT_NEAR(right.y, 0.0f, 1e-6f);
  EXPECT_NEAR(right.z, -std::sin(a), 1e-5f);
  EXPECT_NEAR(plane.y, 1.0f, 1e-6f);
  EXPECT_LT(r0, r1);

  // Lives only until the end of this test; TearDown puts the previous global back.
  CGlobalFeel globals(FEEL_SCOPE_GLOBAL, "Globals");
  gGlobalFeel = &globals;
  // Each case is a fade range tried at a distance of about 1. A range of 0 to 0 casts nothing.
  // Ranges with equal or reversed ends must not be divided by their length, 0 or -3, and give full
  // intensity up to the start. With 400 to 700 the object is well before the fade begins.
  struct Case {
    float start, end;
    bool cast;
    float intensity;
  };
  // The camera is at the origin, the shadow's origin about 1 unit away.
  for (const Case& c : {Case{0.0f, 0.0f, false, 0.0f}, Case{5.0f, 5.0f, true, 1.0f},
                        Case{5.0f, 2.0f, true, 1.0f}, Case{400.0f, 700.0f, true, 1.0f}}) {
    globals.Shadow_blend_start = c.start;
    globals.Shadow_blend_end = c.end;
    CShadowPlacement placement;
    const bool cast = mesh->ComputeProjectedShadowPlacement(CVector3(0, 50, 0), placement);
    EXPECT_EQ(cast, c.cast) << c.start << " " << c.end;
    if (cast) {
      EXPECT_FALSE(std::isnan(placement.intensity));
      EXPECT_FLOAT_EQ(placement.intensity, c.intensity) << c.start << " " << c.end;
    }
  }
  // Half way through the fade range, half the intensity.
  globals.Shadow_blend_start = 0.0f;
  globals.Shadow_blend_end = 2.0f;
  CShadowPlacement half;
  ASSERT_TRUE(mesh->ComputeProjectedShadowPlacement(CVector3(0, 50, 0), half));
  // At distance 1 the fade gives (2 - 1) / (2 - 0) = 0.5; the tolerance is wide because the
  // distance is only roughly 1.
  EXPECT_NEAR(half.intensity, 0.5f, 0.05f);
  EXPECT_EQ(mesh->GetShadowTextureSize(), 64);

  // The circle shadow lies 0.2 above the object (no parent locator); never for "Full Only".
  CVector3 position;
  float size = 0.0f;
  ASSERT_TRUE(mesh->ComputeBlobShadowPlacement(position, size));
  EXPECT_FLOAT_EQ(position.y, 0.2f);
  EXPECT_FLOAT_EQ(size, 10.0f);
  // This setting is read at the time of the call, so no new PrepareData is needed for the blob to
  // be refused.
  tmpl_->Dynamic_shadow = 2;
  EXPECT_FALSE(mesh->ComputeBlobShadowPlacement(position, size));
}

TEST_F(MeshObjectsSaved, PhysicsChecksTheRenderMatrixWhenTheTemplateCollides) {
  EXPECT_TRUE(MeMatrix4IsTM(Matrix::Identity(), 0.001f));
  EXPECT_FALSE(MeMatrix4IsTM(Matrix(2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 0.001f));   // scaled
  EXPECT_FALSE(MeMatrix4IsTM(Matrix(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 0.001f));  // mirrored
  // The 0.5 is in the fourth column, which must be 0, 0, 0, 1 in a rigid transform with row
  // vectors.
  EXPECT_FALSE(MeMatrix4IsTM(Matrix(1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 0.001f));
  EXPECT_EQ(CMeshObject::GetPhysicsKind(9), 6);  // "Dynamic Sphere"
  EXPECT_EQ(CMeshObject::GetPhysicsKind(3), 0);  // "Static Face": none

  CMeshObject* mesh = MakeMesh("Pillar");
  tmpl_->Collision_Type = 0;
  // Stretching x makes the first row of the render matrix 2 long, the same shape as the scaled
  // matrix refused above.
  mesh->SetScale(2.0f, 1.0f, 1.0f);
  mesh->CreatePhysics(0);
  EXPECT_TRUE(LoggedPart("Object Pillar: renderMatrix is invalid"));
  CMeshObject* other = MakeMesh("Post");
  other->SetScale(2.0f, 1.0f, 1.0f);
  // Both objects share the template, so the type is changed only after Pillar has been tested. The
  // log search includes the object's name, which keeps Pillar's message from matching Post.
  tmpl_->Collision_Type = 4;  // "None"
  other->CreatePhysics(0);
  EXPECT_FALSE(LoggedPart("Object Post: renderMatrix is invalid"));
}

TEST_F(MeshObjectsSaved, TheMeshQueriesAnswerFromTheMainMesh) {
  CEnvironmentMaterialManager materials;
  // The global is swapped by hand and restored further down; the checks in between are EXPECT, not
  // ASSERT, so the restoring line is reached even when one fails.
  CEnvironmentMaterialManager* saved = gMaterialManager;
  gMaterialManager = &materials;
  materials.AddMaterial("wood");
  materials.AddMaterial("stone");
  CMeshObject* mesh = MakeMesh("Block");
  EXPECT_STREQ(mesh->GetEnvMaterialNameSlow(0), "stone");
  EXPECT_STREQ(mesh->GetEnvMaterialNameSlow(1), "n/a");  // unset (255)
  EXPECT_EQ(mesh->GetEnvMaterialNameSlow(2), nullptr);   // past the last material
  gMaterialManager = saved;
  EXPECT_EQ(mesh->GetMeshTriangleCount(), 1);
  EXPECT_EQ(mesh->GetMaterialCount(), 2);
  tmpl_->Collision_Type = 9;
  EXPECT_STREQ(mesh->GetCollisionTypeString(), "Dynamic Sphere");
  EXPECT_FALSE(mesh->HasCollidingTexture());
  // A material that is an obstacle but is not drawn counts as a colliding texture; with both
  // materials enabled the answer was false.
  tmpl_->GetMesh().materials[1].enabledMode = 0;
  EXPECT_TRUE(mesh->HasCollidingTexture());
  EXPECT_TRUE(mesh->HasCollisionGeometry());  // never drawn, yet it collides
  mesh->SetRotation(CVector3(0, 90, 0));
  const CVector3 z = mesh->GetLocalAxisInGlobalCoords(7);  // clamped to row 2
  // A quarter turn about y lays the z axis along x; fabs leaves open which way it points.
  EXPECT_NEAR(std::fabs(z.x), 1.0f, 1e-5f);
}

TEST(BillboardAxis, InitNormalisesRowTwoUnlessItIsWithinTheThreshold) {
  struct Case {
    CVector3 row;
    CVector3 axis;
  };
  // The row (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). The tiny rows bracket the threshold:
  // one of length about 1.4e-6 is kept as it is, while one of 2e-6 is scaled to length 1.
  const Case cases[] = {{{0, 3, 4}, {0, 0.6f, 0.8f}},
                        {{0, 0, 0}, {0, 0, 0}},
                        {{1e-6f, -1e-6f, 0}, {1e-6f, -1e-6f, 0}},
                        {{0, 0, 2e-6f}, {0, 0, 1}},
                        {{0, 0, 2.5f}, {0, 0, 1}}};
  for (const Case& c : cases) {
    Matrix m = Matrix::Identity();
    m.m[2][0] = c.row.x;
    m.m[2][1] = c.row.y;
    m.m[2][2] = c.row.z;
    CBillboardAxis axis;
    // Starts from non-zero values so that the zeros checked at the end must have been written by
    // Init.
    axis.u = axis.v = 9.0f;
    axis.Init(m, 5.0f, 0.0f, 0.001f);
    // EXPECT_FLOAT_EQ compares within a few units in the last place, so it still tells 1e-6 from
    // 0, which a fixed tolerance such as 1e-5 would not.
    EXPECT_FLOAT_EQ(axis.normal[0], c.axis.x);
    EXPECT_FLOAT_EQ(axis.normal[1], c.axis.y);
    EXPECT_FLOAT_EQ(axis.normal[2], c.axis.z);
    // Dividing the all-zero row by its length would be 0 / 0 and give NaN.
    EXPECT_FALSE(std::isnan(axis.normal[0]));
    EXPECT_FLOAT_EQ(axis.depth, 5.0f);
    EXPECT_FLOAT_EQ(axis.aspect, 0.001f);  // stored unchanged: the floor is the placement's
    EXPECT_EQ(axis.u, 0.0f);
    EXPECT_EQ(axis.v, 0.0f);
  }
}

}  // namespace
