// The physics in savegames on real ODE and real chunk files: the instances' chunks inside their owners'
// groups and the physics group with materials, disabled pairs and joints, read back into the same or
// into newly made objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "physics/JointState.h"
#include "physics/RagDoll.h"
#include "platform/karma/KarmaJoints.h"
#include "tests/physics/PhysicsFixture.h"
#include "tests/physics/PhysicsTestOwners.h"

namespace test {
namespace {

class PhysicsSavegameTest : public PhysicsFixture {
 protected:
  std::string File() { return Path("physics.chunks"); }

  // Each object's instance in a group of its own, then the physics group (unless left out).
  void Save(const std::vector<CMeshObject*>& objects, bool withPhysicsGroup = true) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, File().c_str()));
    gChunkSaver.SetIdLimit(1 << 30);
    for (CMeshObject* object : objects) {
      gChunkSaver.BeginChunk("OBJ_");
      object->physicsInst->Serialize(0);
      gChunkSaver.EndChunk("OBJ_");
    }
    if (withPhysicsGroup) {
      gChunkSaver.BeginChunk("PHIS");
      detail_->SerializeSavegame(0);
      gChunkSaver.EndChunk("PHIS");
    }
    ASSERT_TRUE(gChunkSaver.Close());
    gChunkSaver.SetIdLimit(0);
  }
  // As a savegame load: the objects read their groups, the physics group follows, then the restore.
  void Load(const std::vector<CMeshObject*>& objects) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, File().c_str()));
    gChunkSaver.SetIdLimit(1 << 30);
    for (CMeshObject* object : objects) {
      gChunkSaver.BeginChunk("OBJ_");
      object->physicsInst->Serialize(1);
      gChunkSaver.EndChunk("OBJ_");
    }
    gChunkSaver.BeginChunk("PHIS");
    detail_->SerializeSavegame(1);
    gChunkSaver.EndChunk("PHIS");
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
    detail_->RestoreAfterLoad();
  }
  // The same object made again, as a load makes it, under the saved id.
  CMeshObject* Remake(CMeshObject* old, CMeshTemplate* tmpl) {
    const int32_t id = old->id;
    const std::string name = old->Name;
    const CVector3 at(old->renderMatrix.m[3][0], old->renderMatrix.m[3][1], old->renderMatrix.m[3][2]);
    manager_->DeleteObject(old);
    CMeshObject* object = Object(name.c_str(), tmpl, at);
    object->SetId(id);
    return object;
  }
  // The tags of the chunks in the file's first group, with their sizes.
  std::vector<std::pair<std::string, int32_t>> FirstGroupChunks() {
    std::ifstream in(File(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<std::string, int32_t>> chunks;
    int32_t groupSize = 0;
    std::memcpy(&groupSize, bytes.data() + 4, 4);
    for (size_t at = 8; at + 8 <= 8 + static_cast<size_t>(groupSize);) {
      int32_t size = 0;
      std::memcpy(&size, bytes.data() + at + 4, 4);
      chunks.emplace_back(bytes.substr(at, 4), size);
      at += 8 + static_cast<size_t>(size);
    }
    return chunks;
  }
  int32_t ConstraintCount() { return MdtWorldGetConstraintCount(detail_->GetWorld()); }
};

// A disabled hinge with soft stops and a drive between two objects' bodies.
MdtConstraint* MakeHinge(MdtBody* a, MdtBody* b) {
  MdtConstraint* c = CPhysicsWorld::GetDetail()->CreateJoint(KA_JOINT_HINGE);
  MdtConstraintSetBodies(c, a, b);
  const float at[3] = {0.5f, 0.5f, 0.0f}, primary[3] = {0, 0, 1}, orthogonal[3] = {1, 0, 0};
  MdtConstraintSetPosition(c, at);
  MdtConstraintSetAxes(c, primary, orthogonal);
  MdtLimitParams limit;
  limit.hasLower = limit.hasUpper = true;
  limit.lower.position = -0.5f;
  limit.lower.stiffness = 200.0f;
  limit.upper.position = 0.75f;
  limit.upper.damping = 3.0f;
  limit.limited = true;
  limit.driven = true;
  limit.driveVelocity = 1.5f;
  limit.driveForce = 40.0f;
  MdtConstraintSetLimit(c, limit);
  MdtConstraintDisable(c);
  return c;
}

TEST_F(PhysicsSavegameTest, DisabledHingeReloadsOntoNewObjectsDisabledWithItsStopsAndDrive) {
  CMeshTemplate* box = Template(0);
  CMeshObject* a = Object("A", box, {0, 50, 0});
  CMeshObject* b = Object("B", box, {10, 50, 0});
  MakeHinge(a->physicsInst->GetBody(), b->physicsInst->GetBody());
  Save({a, b});
  EXPECT_TRUE(detail_->GetJointEntries().empty());  // the lists are empty after writing

  // The objects go (their constraint stays with no bodies), and are made again under their ids.
  a = Remake(a, box);
  b = Remake(b, box);
  const int32_t before = ConstraintCount();
  Load({a, b});
  MdtConstraint* hinge = detail_->FindJoint(a->physicsInst->GetBody(), b->physicsInst->GetBody(), 2);
  ASSERT_NE(hinge, nullptr);
  EXPECT_EQ(ConstraintCount(), before + 1);
  EXPECT_FALSE(MdtConstraintIsEnabled(hinge));
  MdtLimitParams limit;
  ASSERT_TRUE(MdtConstraintGetLimit(hinge, &limit));
  EXPECT_TRUE(limit.hasLower && limit.hasUpper && limit.limited && limit.driven);
  EXPECT_FLOAT_EQ(limit.lower.position, -0.5f);
  EXPECT_FLOAT_EQ(limit.lower.stiffness, 200.0f);
  EXPECT_FLOAT_EQ(limit.upper.position, 0.75f);
  EXPECT_FLOAT_EQ(limit.upper.damping, 3.0f);
  EXPECT_FLOAT_EQ(limit.driveVelocity, 1.5f);
  EXPECT_FLOAT_EQ(limit.driveForce, 40.0f);
  EXPECT_TRUE(detail_->GetJointEntries().empty());
}

TEST_F(PhysicsSavegameTest, SavegameWithoutPhysicsGroupKeepsTheWorldAsBuilt) {
  CMeshTemplate* box = Template(0);
  CMeshObject* a = Object("A", box, {0, 50, 0});
  CMeshObject* b = Object("B", box, {10, 50, 0});
  MdtConstraint* hinge = MakeHinge(a->physicsInst->GetBody(), b->physicsInst->GetBody());
  Save({a, b}, false);
  // The world changes after the save; a load without the physics group leaves it so.
  MdtConstraintEnable(hinge);
  McdSpaceDisablePair(a->physicsInst->GetModel(), b->physicsInst->GetModel());
  detail_->RecordDollCreation();
  Run(0.1);
  const int32_t step = detail_->GetStepCount();
  const int32_t material = McdModelGetMaterial(a->physicsInst->GetModel());
  const int32_t constraints = ConstraintCount();
  Load({a, b});
  EXPECT_TRUE(MdtConstraintIsEnabled(hinge));
  EXPECT_EQ(ConstraintCount(), constraints);
  EXPECT_TRUE(McdSpaceIsPairDisabled(a->physicsInst->GetModel(), b->physicsInst->GetModel()));
  EXPECT_EQ(detail_->GetStepCount(), step);
  EXPECT_EQ(McdModelGetMaterial(a->physicsInst->GetModel()), material);
  EXPECT_EQ(detail_->GetDollCreationTimes().size(), 1u);
}

TEST_F(PhysicsSavegameTest, DisabledPairIsWrittenOnceUnderTheFirstEntryAndRestored) {
  CMeshTemplate* box = Template(0);
  CMeshObject* a = Object("A", box, {0, 50, 0});
  CMeshObject* b = Object("B", box, {100, 50, 0});
  McdModel* ma = a->physicsInst->GetModel();
  McdModel* mb = b->physicsInst->GetModel();
  McdSpaceDisablePair(ma, mb);
  Save({a, b});

  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, File().c_str()));
  gChunkSaver.BeginChunk("PHIS");
  EXPECT_EQ(gChunkSaver.CountChildren("BOID"), 1);
  int32_t models = 0, first = -1, second = -1, otherId = -1;
  gChunkSaver.SaveItem("oiCn", models);
  gChunkSaver.SaveItem("sPDW", first);
  gChunkSaver.SaveItem("BOID", otherId);
  gChunkSaver.SkipToNextChild("sPDW");
  gChunkSaver.SaveItem("sPDW", second);
  gChunkSaver.EndChunk("PHIS");
  gChunkSaver.Close();
  EXPECT_EQ(models, 2);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(otherId, b->id);
  EXPECT_EQ(second, 0);

  McdSpaceEnablePair(ma, mb);
  Load({a, b});
  EXPECT_TRUE(McdSpaceIsPairDisabled(a->physicsInst->GetModel(), b->physicsInst->GetModel()));
}

// A ball joint from a body to the world: restored onto the body's one-body constraint of the kind when
// there is one, else onto a new one.
TEST_F(PhysicsSavegameTest, JointToTheWorldRestoresOntoAnExistingOneBodyConstraintOrANewOne) {
  for (const bool keepExisting : {true, false}) {
    SCOPED_TRACE(keepExisting ? "existing" : "new");
    CMeshTemplate* box = Template(0);
    CMeshObject* a = Object("A", box, {0, 50, 0});
    MdtBody* body = a->physicsInst->GetBody();
    MdtConstraint* ball = detail_->CreateJoint(KA_JOINT_BALL_AND_SOCKET);
    MdtConstraintSetBodies(ball, body, nullptr);
    MdtConstraintDisable(ball);
    Save({a});
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, File().c_str()));
    gChunkSaver.BeginChunk("PHIS");
    int32_t secondId = 0;
    gChunkSaver.SaveItem("BoJ2", secondId);
    gChunkSaver.EndChunk("PHIS");
    gChunkSaver.Close();
    EXPECT_EQ(secondId, -1);

    MdtConstraintEnable(ball);
    if (!keepExisting) MdtConstraintDestroy(ball);
    const int32_t before = ConstraintCount();
    Load({a});
    MdtConstraint* found = detail_->FindJoint(body, nullptr, KA_JOINT_BALL_AND_SOCKET);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(ConstraintCount(), keepExisting ? before : before + 1);
    if (keepExisting) {
      EXPECT_EQ(found, ball);
    }
    EXPECT_EQ(MdtConstraintGetBody(found, 0), body);
    EXPECT_EQ(MdtConstraintGetBody(found, 1), nullptr);
    EXPECT_FALSE(MdtConstraintIsEnabled(found));
    MdtConstraintDestroy(found);
    manager_->DeleteObject(a);
  }
}

TEST_F(PhysicsSavegameTest, InstanceChunksComeInTheirOrder) {
  using Chunks = std::vector<std::pair<std::string, int32_t>>;
  // "aLst": the place on the awake list (-1 when not on it).
  const Chunks head = {{"CEC_", 1}, {"CSE_", 1}, {"aLst", 4}, {"doll", 4}, {"ph_I", 404}};
  const Chunks body = {{"ln_V", 12}, {"an_V", 12}, {"posM", 64}, {"ln_D", 4},
                       {"an_D", 4},  {"BD_m", 4},  {"BD_I", 64}, {"enab", 1}};
  Chunks withBody = head;
  withBody.insert(withBody.end(), body.begin(), body.end());
  Chunks player = {{"Size", 4}};
  player.insert(player.end(), withBody.begin(), withBody.end());

  CMeshObject* crate = Object("Crate", Template(0), {0, 50, 0});
  Save({crate}, false);
  EXPECT_EQ(FirstGroupChunks(), withBody);

  CMeshObject* wall = Object("Wall", Template(5), {100, 0, 0});
  ASSERT_EQ(wall->physicsInst->GetBody(), nullptr);
  Save({wall}, false);
  EXPECT_EQ(FirstGroupChunks(), head);

  auto* hero = new CTestCharacter(true);
  CMeshTemplate* tall = Template(0, {-30, 0, -30}, {30, 180, 30});
  tall->AddReference();
  hero->SetTemplate(tall);
  manager_->AddObject(hero, nullptr);
  hero->SetPosition(CVector3(200, 10, 0));
  hero->MakeBody();
  ASSERT_NE(hero->physicsInst->GetBody(), nullptr);
  Save({hero}, false);
  EXPECT_EQ(FirstGroupChunks(), player);
  // The height read back replaces the character's.
  const float saved = hero->GetBodyHeight();
  hero->SetBodySize(saved + 40.0f, hero->GetBodyWidth());
  Load({hero});
  EXPECT_FLOAT_EQ(hero->GetBodyHeight(), saved);
}

TEST_F(PhysicsSavegameTest, FrozenInstanceLoadsOutOfTheCollisionSpaceWithItsBodyDisabled) {
  CMeshObject* crate = Object("Crate", Template(0), {0, 50, 0});
  CPhysicsInst* inst = crate->physicsInst;
  ASSERT_TRUE(inst->SetFrozen(true));
  Save({crate});
  ASSERT_TRUE(inst->SetFrozen(false));
  ASSERT_TRUE(McdModelIsInSpace(inst->GetModel()));
  Load({crate});
  EXPECT_TRUE(inst->IsFrozen());
  EXPECT_FALSE(McdModelIsInSpace(inst->GetModel()));
  EXPECT_FALSE(MdtBodyIsEnabled(inst->GetBody()));
  // Unfrozen, it is back in the space.
  ASSERT_TRUE(inst->SetFrozen(false));
  EXPECT_TRUE(McdModelIsInSpace(inst->GetModel()));
}

TEST_F(PhysicsSavegameTest, BodyStateComesBackAndBodiesAreFoundByIndexAndExactName) {
  CMeshObject* crate = Object("Crate", Template(0), {0, 50, 0});
  CPhysicsInst* inst = crate->physicsInst;
  MdtBody* body = inst->GetBody();
  MdtBodySetLinearVelocity(body, 1, 2, 3);
  Save({crate});
  MdtBodySetLinearVelocity(body, 0, 0, 0);
  MdtBodySetPosition(body, 40, 40, 40);
  Load({crate});
  float v[3], p[3];
  MdtBodyGetLinearVelocity(body, v);
  MdtBodyGetPosition(body, p);
  EXPECT_FLOAT_EQ(v[1], 2.0f);
  EXPECT_NEAR(p[1], 5.0f, 1e-4f);

  EXPECT_EQ(inst->FindBody("Body"), body);
  EXPECT_EQ(inst->FindBody("body"), nullptr);
  EXPECT_EQ(inst->GetBody(0), body);
  EXPECT_EQ(inst->GetBody(1), nullptr);
  EXPECT_EQ(inst->GetBody(-1), nullptr);
  EXPECT_EQ(inst->GetBodyIndex(body), 0);
  EXPECT_EQ(inst->NextBodyIndex(0), 0);
  EXPECT_EQ(inst->NextBodyIndex(1), -1);
  EXPECT_EQ(inst->NextModelIndex(1), -1);
}

// A physics group whose counts its items cannot hold is dropped whole: nothing of it is applied.
TEST_F(PhysicsSavegameTest, ImpossibleCountDropsTheGroupWithALoggedLine) {
  struct CCase {
    const char* tag;
    int32_t value;
  };
  for (const CCase& c : {CCase{"oiCn", 5}, CCase{"phBd", -1}, CCase{"jntI", 1 << 30}, CCase{"sPDW", 7},
                         CCase{"LDIT", 100000}}) {
    SCOPED_TRACE(c.tag);
    CMeshTemplate* box = Template(0);
    CMeshObject* a = Object("A", box, {0, 50, 0});
    CMeshObject* b = Object("B", box, {100, 50, 0});
    McdSpaceDisablePair(a->physicsInst->GetModel(), b->physicsInst->GetModel());
    detail_->RecordDollCreation();
    // The written group, with one count replaced.
    Save({a, b});
    std::ifstream in(File(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t at = bytes.find(c.tag);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(&bytes[at + 8], &c.value, 4);
    std::ofstream(File(), std::ios::binary | std::ios::trunc) << bytes;

    McdSpaceEnablePair(a->physicsInst->GetModel(), b->physicsInst->GetModel());
    Run(0.25);  // the saved step number is older than the world's now
    const int32_t stepNow = detail_->GetStepCount();
    const size_t times = detail_->GetDollCreationTimes().size();
    NewLines();
    Load({a, b});
    bool logged = false;
    for (const auto& line : NewLines())
      logged =
          logged || (line.first == 1 && line.second.find("physics group is ignored") != std::string::npos);
    EXPECT_TRUE(logged);
    EXPECT_FALSE(McdSpaceIsPairDisabled(a->physicsInst->GetModel(), b->physicsInst->GetModel()));
    EXPECT_EQ(detail_->GetStepCount(), stepNow);
    EXPECT_EQ(detail_->GetDollCreationTimes().size(), times);
    manager_->DeleteObject(a);
    manager_->DeleteObject(b);
  }
}

// Replaces four bytes of the first item of the tag in the written file, `at` bytes into its payload.
void PatchItem(const std::string& file, const char* tag, size_t at, const void* value) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const size_t item = bytes.find(tag);
  ASSERT_NE(item, std::string::npos) << tag;
  std::memcpy(&bytes[item + 8 + at], value, 4);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The awake list (the instances stepped before every world step) comes back in its saved order with the
// instances that were on it, and without those that were not.
TEST_F(PhysicsSavegameTest, TheAwakeListComesBackInItsSavedOrder) {
  CMeshTemplate* box = Template(0);
  CMeshObject* a = Object("A", box, {0, 50, 0});
  CMeshObject* b = Object("B", box, {40, 50, 0});
  CMeshObject* c = Object("C", box, {80, 50, 0});
  const auto awake = [this] {
    std::vector<std::string> names;
    for (CPhysicsInst* i = manager_->GetPhysicsInstList().GetFirst(); i; i = CPhysicsInstListLinks::Next(i))
      names.emplace_back(i->GetOwner()->Name);
    return names;
  };
  for (CMeshObject* o : {a, b, c}) manager_->RemoveFromPhysicsInstList(o->physicsInst);
  ASSERT_TRUE(b->physicsInst->Activate());
  ASSERT_TRUE(a->physicsInst->Activate());
  ASSERT_EQ(awake(), (std::vector<std::string>{"B", "A"}));
  Save({a, b, c});
  a = Remake(a, box);
  b = Remake(b, box);
  c = Remake(c, box);
  for (CMeshObject* o : {a, b, c}) manager_->RemoveFromPhysicsInstList(o->physicsInst);
  ASSERT_TRUE(c->physicsInst->Activate());
  Load({a, b, c});
  EXPECT_EQ(awake(), (std::vector<std::string>{"C", "B", "A"}))
      << "C put itself on it; B and A follow in order";
}

// A damaged savegame whose body state holds a velocity, a spin or a place far beyond the world, or whose
// step numbers are out of any range, loads with a line naming the object (or the world): the body keeps
// its own values, the world its step, and it steps on.
TEST_F(PhysicsSavegameTest, HugeNumbersInADamagedSavegameAreRefusedWithALineAndTheWorldStepsOn) {
  const float huge = 1e12f;
  const int32_t largest = 0x7fffffff;
  const struct {
    const char* tag;
    size_t at;
    const void* value;
    const char* logged;
  } cases[] = {
      {"ln_V", 4, &huge, "the velocity for Crate is out of range and was refused"},
      {"an_V", 0, &huge, "the angular velocity for Crate is out of range and was refused"},
      {"posM", 48, &huge, "the position for Crate is out of range and was refused"},
      {"stnu", 0, &largest, "the world's step 2147483647 is out of range"},
      {"ph_I", CPhysicsInst::STATE_CONTACT_STEP, &largest, "Crate contact step 2147483647 is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    CMeshObject* crate = Object("Crate", Template(0), {0, 50, 0});
    MdtBody* body = crate->physicsInst->GetBody();
    Run(0.1);
    MdtBodySetLinearVelocity(body, 0, 1, 0);
    Save({crate});
    PatchItem(File(), c.tag, c.at, c.value);
    float p[3], v[3];
    MdtBodyGetPosition(body, p);
    MdtBodyGetLinearVelocity(body, v);
    const int32_t step = detail_->GetStepCount();
    NewLines();
    Load({crate});
    std::string lines;
    for (const std::string& line : NewTexts()) lines += line + "\n";
    EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
    float q[3], w[3];
    MdtBodyGetPosition(body, q);
    MdtBodyGetLinearVelocity(body, w);
    for (int k = 0; k < 3; ++k) {
      EXPECT_LT(std::fabs(q[k]), 100.0f);
      EXPECT_LT(std::fabs(w[k]), 100.0f);
    }
    if (std::string(c.tag) == "stnu") EXPECT_EQ(detail_->GetStepCount(), step);
    if (std::string(c.tag) == "ph_I") EXPECT_EQ(crate->physicsInst->GetContactStep(), -1);
    Run(0.3);
    EXPECT_GT(detail_->GetStepCount(), step);
    MdtBodyGetPosition(body, q);
    for (float x : q) EXPECT_TRUE(std::isfinite(x));
    manager_->DeleteObject(crate);
  }
}

// A car-wheel joint saved between two objects and patched to one body (the second gone, or the first
// twice) is refused at the restore with an error naming the object; no car wheel is made, and the world
// steps on.
TEST_F(PhysicsSavegameTest, ACarWheelRestoredOnOneBodyIsRefusedWithAnError) {
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "one body twice" : "one body and the world");
    CMeshTemplate* box = Template(0);
    CMeshObject* a = Object("A", box, {0, 50, 0});
    CMeshObject* b = Object("B", box, {0, 30, 0});
    MdtConstraint* wheel = detail_->CreateJoint(KA_JOINT_CAR_WHEEL);
    ASSERT_TRUE(MdtConstraintSetBodies(wheel, a->physicsInst->GetBody(), b->physicsInst->GetBody()));
    Save({a, b});
    const int32_t none = -1, zero = 0;
    PatchItem(File(), "BoJ2", 0, twice ? static_cast<const void*>(&a->id) : &none);
    if (twice) PatchItem(File(), "BdJ2", 0, &zero);
    MdtConstraintDestroy(wheel);
    CMeshObject* a2 = Remake(a, box);
    CMeshObject* b2 = Remake(b, box);
    NewLines();
    Load({a2, b2});
    bool refused = false;
    for (const auto& [type, text] : NewLines())
      refused = refused || (type == 1 && text.find("the carwheel joint of A needs two different bodies") !=
                                             std::string::npos);
    EXPECT_TRUE(refused);
    EXPECT_EQ(detail_->FindJoint(a2->physicsInst->GetBody(), nullptr, KA_JOINT_CAR_WHEEL), nullptr);
    EXPECT_EQ(detail_->FindJoint(a2->physicsInst->GetBody(), b2->physicsInst->GetBody(), KA_JOINT_CAR_WHEEL),
              nullptr);
    for (int32_t i = 0; i < ConstraintCount(); ++i)
      EXPECT_NE(MdtConstraintGetKind(MdtWorldGetConstraint(detail_->GetWorld(), i)), KA_JOINT_CAR_WHEEL);
    Run(0.3);
    manager_->DeleteObject(a2);
    manager_->DeleteObject(b2);
  }
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// A pendulum of the object's own asset: a bob on a driven hinge to the world, made with the object.
const char* kPendulum =
    "asset pendulum\n"
    "  part bob\n    shape sphere 0.3\n    mass 4\n    position 2 0 0\n  end\n"
    "  joint pivot hinge\n    parts world bob\n    axis 0 0 1\n    limit -2 2\n    stops 50 1\n"
    "    drive 0 5\n  end\n"
    "end\n";

TEST_F(PhysicsSavegameTest, ADollReloadsInItsPoseWithItsDisabledHingeAndItsBlocks) {
  Put("globals/Karma/swing.ka", kPendulum);
  CMeshTemplate* tmpl = Template(0);
  tmpl->Karma_asset_database.Set("swing");
  tmpl->Karma_asset_name.Set("pendulum");
  tmpl->Use_asset_immediatelly = 1;
  CMeshObject* swing = Object("Swing", tmpl, {0, 50, 0});
  CRagDoll* doll = swing->physicsInst->GetRagDoll();
  ASSERT_NE(doll, nullptr);
  ASSERT_EQ(doll->GetElementCount(), 1);
  Run(0.4);
  doll = swing->physicsInst->GetRagDoll();
  float saved[16];
  MdtBodyGetTransform(doll->GetElement(0)->body, saved);
  EXPECT_LT(saved[13], 5.0f - 0.1f);  // the bob has swung down from the pivot's height
  doll->GetElement(0)->overrideFlags = 2;
  doll->BrakeMotorJoint("pivot");
  Save({swing});
  const auto chunks = FirstGroupChunks();
  ASSERT_GE(chunks.size(), 5u);
  EXPECT_EQ(chunks[3], (std::pair<std::string, int32_t>("doll", 4)));
  bool doll56 = false, cprd = false, motd = false;
  for (const auto& [tag, size] : chunks) {
    doll56 = doll56 || (tag == "Doll" && size == 56);
    cprd = cprd || (tag == "CPRD" && size == 68);
    motd = motd || (tag == "motD" && size == 44);
  }
  EXPECT_TRUE(doll56 && cprd && motd);

  swing = Remake(swing, tmpl);
  doll = swing->physicsInst->GetRagDoll();
  ASSERT_NE(doll, nullptr);
  Load({swing});
  doll = swing->physicsInst->GetRagDoll();
  ASSERT_NE(doll, nullptr);
  float loaded[16];
  MdtBodyGetTransform(doll->GetElement(0)->body, loaded);
  for (int k = 12; k < 15; ++k) EXPECT_NEAR(loaded[k], saved[k], 1e-4f) << k;
  EXPECT_EQ(doll->GetElement(0)->overrideFlags, 2);
  MdtConstraint* pivot = doll->FindJointByName("pivot");
  ASSERT_NE(pivot, nullptr);
  EXPECT_FALSE(MdtConstraintIsEnabled(pivot));
  MdtLimitParams limit;
  ASSERT_TRUE(MdtConstraintGetLimit(pivot, &limit));
  EXPECT_TRUE(limit.hasLower && limit.hasUpper);
  EXPECT_FLOAT_EQ(limit.upper.position, 2.0f);
  EXPECT_FLOAT_EQ(limit.lower.stiffness, 50.0f);
  EXPECT_TRUE(limit.driven);
}

// A damaged savegame whose doll block holds a last activity or a moving count beyond any range, whose
// instance block holds a time beyond any range, or whose physics group holds such a doll creation time,
// loads with a line naming the object (the world for the group's times): the value is taken as none, and
// the doll swings on.
TEST_F(PhysicsSavegameTest, TimesAndCountsOutOfRangeInADollsSavegameAreRefusedWithALine) {
  Put("globals/Karma/swing.ka", kPendulum);
  CMeshTemplate* tmpl = Template(0);
  tmpl->Karma_asset_database.Set("swing");
  tmpl->Karma_asset_name.Set("pendulum");
  tmpl->Use_asset_immediatelly = 1;
  const int32_t farPast = static_cast<int32_t>(0x80000000u), largest = 0x7fffffff;
  const struct {
    const char* tag;
    size_t at;  // into the item's payload
    const int32_t* value;
    const char* logged;
  } cases[] = {
      // The high word of the 8-byte time at offset 60 of the doll's state block.
      {"CPRD", 64, &farPast, "Swing doll activity time"},
      {"CPRD", CRagDoll::STATE_MOVING, &largest, "Swing doll moving count 2147483647 is out of range"},
      {"ph_I", CPhysicsInst::STATE_AWAKE_UNTIL + 4, &largest, "Swing awake until time"},
      {"ph_I", CPhysicsInst::STATE_JUMP_START_TIME + 4, &farPast, "Swing jump start time"},
      {"Tim1", 4, &farPast, "world doll creation time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    CMeshObject* swing = Object("Swing", tmpl, {0, 50, 0});
    ASSERT_NE(swing->physicsInst->GetRagDoll(), nullptr);
    detail_->RecordDollCreation();
    Run(0.2);
    Save({swing});
    PatchItem(File(), c.tag, c.at, c.value);
    swing = Remake(swing, tmpl);
    NewLines();
    Load({swing});
    std::string lines;
    for (const std::string& line : NewTexts()) lines += line + "\n";
    EXPECT_NE(lines.find(std::string("Savegame physics: ") + c.logged), std::string::npos) << lines;
    CRagDoll* doll = swing->physicsInst->GetRagDoll();
    ASSERT_NE(doll, nullptr);
    if (std::string(c.tag) == "CPRD" && c.at == 64) EXPECT_EQ(doll->GetLastActivity(), CGameTime::ZERO);
    for (const CGameTime& time : detail_->GetDollCreationTimes())
      EXPECT_LT(std::fabs(time.TimeDifference(CGameTime::ZERO)), 1e9);
    const int32_t step = detail_->GetStepCount();
    Run(0.3);
    EXPECT_GT(detail_->GetStepCount(), step);
    float p[3];
    MdtBodyGetPosition(doll->GetElement(0)->body, p);
    for (float x : p) EXPECT_TRUE(std::isfinite(x));
    manager_->DeleteObject(swing);
  }
}

}  // namespace
}  // namespace test
