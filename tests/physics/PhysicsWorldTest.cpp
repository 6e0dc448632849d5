// The physics world of a scene on real ODE: made and destroyed with the scene root, its materials and
// pair table, the fixed step with its catch-up and deferred script calls, the statistics, and the
// services (asset databases, normal buffer, pair switching, the rag-doll rate limit).
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <memory>
#include <string>
#include <vector>

#include "core/settings/GlobalFeel.h"
#include "core/time/GlobalTimer.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsWorld.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

// Elements 12 to 14 are the position, so a model is placed by changing them in a copy.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Fixture that drives the physics world by setting the frame time by hand, with its own `feel_`
// settings in place of the global ones. Tests add boxes with `Box` and move time on with
// `UpdateAt`; the log lines and script calls then show what the steps did.
class PhysicsWorld : public test::SceneScriptFixture {
 protected:
  void SetUp() override {
    SceneScriptFixture::SetUp();
    detail_ = CPhysicsWorld::GetDetail();
    previousFeel_ = gGlobalFeel;
    gGlobalFeel = &feel_;
    start_ = CGameTime::FromSeconds(100.0);
    // The frame time has to be set before `ResetStepTime`, so that the steps are counted from
    // `start_` and not from whatever time an earlier test left.
    gGlobalTimer.SetLastFrameTime(start_);
    detail_->ResetStepTime();
    // The lines logged so far are taken out here, so a test sees only its own.
    NewLines();
  }
  void TearDown() override {
    // The models go before the base fixture takes down the scene, because the world they are in is
    // destroyed with it.
    for (McdModel* model : models_) McdModelDestroy(model);
    models_.clear();
    // The settings are global, so a test that switched the physics off must not leave it off for
    // the next one. The same holds for the feel pointer, which would otherwise point into a
    // destroyed fixture.
    gPhysicsSettings->Enabled = true;
    gGlobalFeel = previousFeel_;
    SceneScriptFixture::TearDown();
  }
  // The frame time `seconds` after the start, then one world update.
  void UpdateAt(double seconds) {
    // The time is counted from `start_`, not from the previous call: 0.031 followed by 0.061 moves
    // on by 0.03.
    gGlobalTimer.SetLastFrameTime(
        CGameTime(start_.Ticks() + static_cast<int64_t>(seconds * gCounterFrequencyD)));
    detail_->Update();
  }
  // A model of a unit box in the world, with a body at height y unless static.
  McdModel* Box(int32_t type, float y, bool dynamic, ModelUserData* data) {
    // A static box is a slab 20 by 1 by 20. Placed at y -0.5, its top lies at 0, so a unit box
    // rests on it with its centre at 0.5.
    McdGeometry* geometry = McdBoxCreate(dynamic ? 1.0f : 20.0f, 1.0f, dynamic ? 1.0f : 20.0f);
    McdModel* model = McdModelCreate(geometry);
    // The model keeps the geometry in use, so the reference from the creation is given up here.
    McdGeometryDestroy(geometry);
    // Each matrix has its own allocation, so its address stays valid when the vector grows; the
    // model reads its transform through that pointer.
    matrices_.push_back(std::make_unique<CMatrix>());
    float* m = matrices_.back()->m;
    std::copy(kIdentity, kIdentity + 16, m);
    m[13] = y;
    McdModelSetTransformPtr(model, m);
    if (dynamic) {
      MdtBody* body = MdtBodyCreate(detail_->GetWorld());
      McdModelSetBody(model, body);
      // The body gets the same height as the model's matrix, so the two agree before the first
      // step.
      MdtBodySetPosition(body, 0, y, 0);
    }
    McdModelSetUserData(model, data);
    EXPECT_TRUE(detail_->InsertModel(model, type));
    models_.push_back(model);
    return model;
  }

  struct alignas(16) CMatrix {
    float m[16];
  };
  // This object outlives the worlds: tests delete the scene and go on asking it about the next
  // one.
  CPhysicsDetail* detail_ = nullptr;
  CGlobalFeel feel_{0, nullptr};
  CGlobalFeel* previousFeel_ = nullptr;
  CGameTime start_;
  std::vector<McdModel*> models_;
  std::vector<std::unique_ptr<CMatrix>> matrices_;  // the models keep pointers to them
};

TEST_F(PhysicsWorld, EverySceneRootMakesAWorldWithTheTenMaterialsInOrder) {
  ASSERT_TRUE(detail_->IsWorldCreated());
  EXPECT_EQ(gPhysicsDetail, detail_);
  // The second round runs on a world made after the first was destroyed, and shows that the
  // material ids start from 0 again and do not run on from 10.
  for (int round = 0; round < 2; ++round) {
    for (int32_t m = 0; m < CPhysicsDetail::MATERIAL_COUNT; ++m)
      EXPECT_EQ(detail_->GetMaterialId(static_cast<CPhysicsDetail::EMaterial>(m)), m) << round;
    EXPECT_EQ(MstBridgeGetMaterialCount(detail_->GetBridge()), 10);
    // The probe is the world's one body, asleep and parked far above the scene.
    EXPECT_EQ(MdtWorldGetBodyCount(detail_->GetWorld()), 1);
    EXPECT_EQ(MdtWorldGetEnabledBodyCount(detail_->GetWorld()), 0);
    EXPECT_EQ(McdModelGetCollisionType(detail_->GetProbeModel()), 4);
    EXPECT_EQ(McdModelGetMaterial(detail_->GetProbeModel()), CPhysicsDetail::MATERIAL_PLAYER);
    float p[3];
    MdtBodyGetPosition(detail_->GetProbeBody(), p);
    EXPECT_FLOAT_EQ(p[1], 4000.0f);
    // The contact parameters come from the settings.
    const MdtContactParams* params = MstBridgeGetContactParams(detail_->GetBridge(), 4, 0);
    EXPECT_FLOAT_EQ(params->friction, 800.0f) << "Gum2Drewno";
    EXPECT_FLOAT_EQ(params->softness, 0.01f);
    // The pair 9 and 5 takes its friction from the current feel settings, here the fixture's
    // `feel_`.
    EXPECT_FLOAT_EQ(MstBridgeGetContactParams(detail_->GetBridge(), 9, 5)->friction, feel_.Water_Friction);
    // Deleting the scene destroys the world; a new root makes a new one.
    manager_.reset();
    EXPECT_FALSE(detail_->IsWorldCreated());
    EXPECT_EQ(detail_->GetWorld(), nullptr);
    manager_ = std::make_unique<CObjectManager>();
    manager_->CreateSceneRoot();
    ASSERT_TRUE(detail_->IsWorldCreated());
  }
  // A second root alive beside the first (a savegame being read) shares the world.
  MstUniverse* universe = detail_->GetUniverse();
  {
    CObjectManager staged;
    staged.CreateSceneRoot();
    EXPECT_EQ(detail_->GetUniverse(), universe);
  }
  // The staged manager is gone by now, so the global pointer is set to the one that remains.
  gObjectManager = manager_.get();
  // The world is still the same one, so the end of the second root did not destroy it while the
  // first was alive.
  EXPECT_EQ(detail_->GetUniverse(), universe);
}

TEST_F(PhysicsWorld, GameCollisionKindsPickTheirMaterials) {
  const struct {
    int32_t kind;
    int32_t material;
  } cases[] = {{0, 0}, {7, 0}, {100, 0}, {-1, 0}, {98, 7}, {99, 5},
               {1, 2}, {2, 1}, {3, 6},   {4, 3},  {5, 4},  {6, 9}};
  // Kinds and materials are numbered differently: kind 1 gives material 2 and kind 2 gives 1. The
  // kinds 0, 7, 100 and -1 all end at material 0, so a number out of range is accepted.
  for (const auto& c : cases) EXPECT_EQ(detail_->GetCollisionMaterial(c.kind), c.material) << c.kind;
}

TEST_F(PhysicsWorld, TheDefaultPairTableKeepsTheProbeVolumesAndSensorsApart) {
  // Lists the types that the given type meets, in rising order and with a space after each, so one
  // string compares a whole row of the table.
  const auto meets = [this](int32_t type) {
    std::string list;
    for (int32_t t = 0; t < CPhysicsDetail::kTypeCount; ++t)
      if (detail_->TypesMeet(type, t)) list += std::to_string(t) + " ";
    return list;
  };
  EXPECT_EQ(meets(0), "0 1 2 3 5 6 7 8 9 10 11 12 ");
  EXPECT_EQ(meets(4), "");
  EXPECT_EQ(meets(13), "5 ");
  EXPECT_EQ(meets(10), "0 1 2 3 5 6 7 8 9 10 12 ");
  EXPECT_EQ(meets(2), "0 1 2 3 5 6 10 11 12 ");
  EXPECT_EQ(meets(7), "0 3 7 10 12 ");
  // The flag says whether the pair is kept apart: false lets types 4 and 1 meet, although 4 met
  // nothing before.
  detail_->SetTypePairCollision(4, 1, false);
  EXPECT_EQ(meets(4), "1 ");
  // (7, 2) and (2, 7) are one bit: 2 + 7 * 8 / 2 = 30.
  const int32_t* table = detail_->GetPairTable();
  EXPECT_EQ(table[0], 14);
  EXPECT_EQ(table[1], 4);
  const int32_t before = table[2];
  detail_->SetTypePairCollision(7, 2, false);
  // The larger type picks the row and the smaller the place in it: 7 * 8 / 2 = 28, plus 2 is bit
  // 30 of the first word of pair bits, `table[2]`. The exclusive or shows that no other bit of
  // that word changed.
  EXPECT_EQ(static_cast<uint32_t>(before ^ table[2]), 1u << 30);
  // The types come in the other order and still reach the same bit, so the word returns to its
  // earlier value.
  detail_->SetTypePairCollision(2, 7, true);
  EXPECT_EQ(table[2], before);
}

TEST_F(PhysicsWorld, ModelsMeetByTheTableAndChangingATypeKeepsTheirPairs) {
  ModelUserData object{MODEL_USER_OBJECT, nullptr};
  McdModel* floor = Box(0, -0.5f, false, &object);
  McdSpaceFreezeModel(floor);
  // The box starts with its underside 0.1 above the floor and settles with its centre at 0.5.
  McdModel* box = Box(0, 0.6f, true, &object);
  McdModel* other = Box(0, 3.0f, true, &object);
  // This pair is switched off by hand, apart from the type table, to see whether it outlives the
  // change of type below.
  McdSpaceDisablePair(other, floor);
  UpdateAt(3.0);
  float p[3];
  MdtBodyGetPosition(McdModelGetBody(box), p);
  EXPECT_NEAR(p[1], 0.5f, 0.05f) << "two type-0 models collide";
  // Type 13 keeps the box apart from the floor's type 0: it falls, and its pairs stay.
  detail_->ChangeModelCollisionType(other, 13);
  EXPECT_EQ(McdModelGetCollisionType(other), 13);
  EXPECT_TRUE(McdSpaceIsPairDisabled(other, floor));
  detail_->ChangeModelCollisionType(box, 13);
  // The box has come to rest and its body may be disabled; a disabled body would stay where it is
  // even with nothing under it.
  MdtBodyEnable(McdModelGetBody(box));
  UpdateAt(4.0);
  MdtBodyGetPosition(McdModelGetBody(box), p);
  // The floor reaches from 0 down to -1, so a centre below -1 has passed through it.
  EXPECT_LT(p[1], -1.0f);
}

TEST_F(PhysicsWorld, StepsRunOnlyWhenMoreThanAStepOfTimeHasPassedAndCatchUpWhole) {
  feel_.Time_Step = 0.03f;
  // The step length goes through whole timer ticks, so the same rounding is done here to hit the
  // limit exactly. Exactly one step of time must not step yet; it takes more.
  const double exactStep =
      static_cast<double>(static_cast<int64_t>(0.03f * gCounterFrequencyD)) / gCounterFrequencyD;
  UpdateAt(exactStep);
  EXPECT_EQ(detail_->GetStepCount(), 0);
  EXPECT_FALSE(detail_->SteppedThisFrame());
  UpdateAt(0.0301);
  EXPECT_EQ(detail_->GetStepCount(), 1);
  EXPECT_TRUE(detail_->SteppedThisFrame());
  // The reset drops the 0.0001 s left over, so the next count starts from this frame.
  detail_->ResetStepTime();
  UpdateAt(0.0301 + 0.3001);
  // The 0.3001 s hold ten whole steps of 0.03 s, all made in one update; with the first that is
  // 11.
  EXPECT_EQ(detail_->GetStepCount(), 11);
  UpdateAt(0.0301 + 0.3001 + 0.0001);
  EXPECT_EQ(detail_->GetStepCount(), 11);
  EXPECT_FALSE(detail_->SteppedThisFrame());
  // Switched off, nothing steps however long the frame.
  gPhysicsSettings->Enabled = false;
  UpdateAt(10.0);
  EXPECT_EQ(detail_->GetStepCount(), 11);
  gPhysicsSettings->Enabled = true;
  // Without this reset the time that passed while the physics was off would still count as owed.
  detail_->ResetStepTime();
  UpdateAt(10.0);
  EXPECT_EQ(detail_->GetStepCount(), 11) << "no catch-up after a reset";
}

// The kit's per-pair callback of the test: queues script calls while the world steps.
struct CDeferTest {
  CBaseObject* first = nullptr;
  // While this is null, the callback queues only the call for `first`.
  CBaseObject* second = nullptr;
  std::vector<std::string> seen;  // the script's calls at each callback
  std::vector<int32_t> steps;
  bool stepping = false;
};
// The callback is a plain function with no argument for the test's own data, so the two share this
// global.
CDeferTest gDefer;

bool DeferringCallback(McdIntersectResult*, MdtContactGroup*) {
  gDefer.stepping = gPhysicsDetail->IsStepping();
  // The script's `calls` is read before anything is queued, so it shows what had run when the
  // callback began. The pop afterwards leaves the Lua stack as it was.
  lua_getglobal(gLua.GetState(), "calls");
  gDefer.seen.push_back(lua_tostring(gLua.GetState(), -1));
  lua_pop(gLua.GetState(), 1);
  gDefer.steps.push_back(gPhysicsDetail->GetStepCount());
  gPhysicsDetail->CallObjectMethod(gDefer.first, "Ring");
  if (gDefer.second) gPhysicsDetail->CallObjectMethodNumber(gDefer.second, "Count", 2.5f);
  return true;
}

TEST_F(PhysicsWorld, AScriptCallMadeWhileTheKitStepsRunsAfterThatStepBeforeTheNextOne) {
  Run("calls = ''\n"
      "gLua:RegisterClass('Bell', 'CBaseObject')\n"
      "function Bell:Ring() calls = calls .. self.Name .. ':Ring ' end\n"
      "function Bell:Count(n) calls = calls .. self.Name .. ':Count=' .. n .. ' ' end\n");
  gDefer = {};
  // A fresh record comes first, since the global keeps what an earlier run left in it.
  gDefer.first = Make("A", "Bell");
  ModelUserData object{MODEL_USER_OBJECT, nullptr};
  McdModel* floor = Box(0, -0.5f, false, &object);
  McdSpaceFreezeModel(floor);
  // At 0.49 the box is 0.01 deep in the floor, so the pair already touches in the first step.
  Box(0, 0.49f, true, &object);
  MstBridgeSetPerPairCallback(detail_->GetBridge(), 0, 0, DeferringCallback);
  // Outside a step the call runs at once.
  EXPECT_TRUE(detail_->CallObjectMethod(gDefer.first, "Ring"));
  EXPECT_EQ(Global("calls"), "A:Ring ");
  Run("calls = ''");
  UpdateAt(0.061);  // two steps
  ASSERT_EQ(gDefer.seen.size(), 2u);
  EXPECT_TRUE(gDefer.stepping);
  EXPECT_EQ(gDefer.seen[0], "") << "queued, not run inside the step";
  EXPECT_EQ(gDefer.seen[1], "A:Ring ") << "run after the first step, before the second step's pass";
  // The call queued in the second step has run as well, so the queue is emptied after the last
  // step and before `Update` returns.
  EXPECT_EQ(Global("calls"), "A:Ring A:Ring ");
  EXPECT_EQ(detail_->GetDeferredCallCount(), 0);
  // A replayed call that deletes the object of a later queued call: that call is dropped.
  Run("calls = ''\n"
      "function Bell:Ring() calls = calls .. 'Ring ' gObjectManager:DeleteObject(victim) end\n");
  gDefer.second = Make("B", "Bell");
  // The script deletes B through this global while B's own call is still waiting behind A's in the
  // queue.
  SetGlobal("victim", gDefer.second);
  gDefer.seen.clear();
  UpdateAt(0.091);
  // The step queued A's Ring and then B's Count. Ring deleted B, so Count never reached the
  // script.
  EXPECT_EQ(Global("calls"), "Ring ");
  EXPECT_EQ(manager_->FindObjectByName("B"), nullptr);
  // The object is deleted, so the callback must not find its pointer again.
  gDefer.second = nullptr;
  MstBridgeSetPerPairCallback(detail_->GetBridge(), 0, 0, nullptr);
}

TEST_F(PhysicsWorld, AStatisticsRequestLogsItsFourLinesOnceCountingPairsByOwnerKind) {
  ModelUserData element{MODEL_USER_STATIC_ELEMENT, nullptr};
  ModelUserData object{MODEL_USER_OBJECT, nullptr};
  ModelUserData volume{MODEL_USER_VOLUME, nullptr};
  McdModel* floor = Box(1, -0.5f, false, &element);
  McdSpaceFreezeModel(floor);
  // The box reaches from -0.1 to 0.9 and so overlaps the floor; the volume at the same place
  // overlaps both. That makes the three pairs, one for each combination of owner kinds.
  Box(0, 0.4f, true, &object);
  Box(12, 0.4f, true, &volume);  // 12 meets 0 and 1 by the table
  detail_->PrintPhysicsStats();
  UpdateAt(0.031);
  std::vector<std::string> lines = NewTexts();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Pairs: 3 MeshStatic: 1 MeshTest: 1 StatitTest: 1");
  // The third body is the world's own probe, which is asleep and so missing from the enabled ones.
  EXPECT_EQ(lines[1], "Bodies: 3 Enabled bodies: 2");
  // Only the start of the line is compared, as the figures after it are not fixed by the test.
  EXPECT_EQ(lines[2].rfind("Models: ", 0), 0u);
  EXPECT_EQ(lines[3].rfind("Real Karma Time: ", 0), 0u);
  UpdateAt(0.061);
  EXPECT_TRUE(NewTexts().empty()) << "once";
}

TEST_F(PhysicsWorld, TheNormalBufferHandsOutLessThanItsCapacity) {
  ASSERT_NE(detail_->AllocateNormals(16000), nullptr);
  // 16000 + 384 is 16384 and is refused, while 383 brings the total to 16383 and fits. A refused
  // request leaves the used count alone, or the next one would fail too.
  EXPECT_EQ(detail_->AllocateNormals(384), nullptr);
  EXPECT_TRUE(Has(NewTexts(), "Error! Physics normal buffer too small!"));
  float* last = detail_->AllocateNormals(383);
  ASSERT_NE(last, nullptr);
  // A normal takes three floats, so the last float of 383 normals has the index 383 * 3 - 1.
  last[383 * 3 - 1] = 1.0f;  // the last entry is inside the buffer
  EXPECT_EQ(detail_->GetNormalsUsed(), 16383);
  detail_->ReleaseNormals(383);
  EXPECT_EQ(detail_->GetNormalsUsed(), 16000);
  UpdateAt(0.031);
  EXPECT_EQ(detail_->GetNormalsUsed(), 0) << "reset before every step";
}

TEST_F(PhysicsWorld, FiveDollsWithinASecondHoldBackTheSixth) {
  // This sets the timer's current time, which the doll limit goes by, and not the frame time that
  // `UpdateAt` sets.
  const auto at = [](double seconds) { gGlobalTimer.SetTime(CGameTime::FromSeconds(seconds), false); };
  at(50.0);
  for (int i = 0; i < 4; ++i) detail_->RecordDollCreation();
  EXPECT_TRUE(detail_->CanCreateDoll());
  at(50.5);
  detail_->RecordDollCreation();
  EXPECT_FALSE(detail_->CanCreateDoll());
  at(51.0);
  // The age must be more than one second; exactly one still counts as recent.
  EXPECT_FALSE(detail_->CanCreateDoll()) << "the oldest is exactly one second old";
  at(51.01);
  EXPECT_TRUE(detail_->CanCreateDoll());
  detail_->RecordDollCreation();
  // Only the latest five times are kept: the sixth pushed out one of the four at 50.0 and left
  // three of them.
  EXPECT_EQ(detail_->GetDollCreationTimes().size(), 5u);
  EXPECT_TRUE(detail_->CanCreateDoll()) << "the oldest kept is still of 50.0 s, over a second old";
  at(51.2);
  detail_->RecordDollCreation();
  detail_->RecordDollCreation();
  detail_->RecordDollCreation();
  // The three new times pushed out the last ones of 50.0. What is left is 50.5, 51.01 and three
  // times 51.2, and at 51.2 the oldest is only 0.7 s old.
  EXPECT_FALSE(detail_->CanCreateDoll()) << "the oldest kept is of 50.5 s";
}

TEST_F(PhysicsWorld, AnAssetDatabaseIsReadOnceAndAMissingOneIsLogged) {
  Put("globals/Karma/crates.ka", "asset crate\n  part body\n    shape box 1 1 1\n    mass 2\n  end\nend\n");
  // This text gives a box two sizes where the other file gives three, and it ends before its
  // blocks are closed.
  Put("globals/Karma/broken.ka", "asset crate\n  part body\n    shape box 1 1\n");
  KaAssetDB* database = detail_->GetAssetDatabase("crates");
  ASSERT_NE(database, nullptr);
  ASSERT_NE(KaAssetDBLookup(database, "crate"), nullptr);
  // The same pointer comes back, so the second request is answered from memory.
  EXPECT_EQ(detail_->GetAssetDatabase("crates"), database);
  EXPECT_EQ(detail_->GetAssetDatabaseCount(), 1);
  EXPECT_EQ(detail_->GetAssetDatabase("missing"), nullptr);
  EXPECT_TRUE(Has(NewTexts(), "Error: cannot load asset database missing"));
  EXPECT_EQ(detail_->GetAssetDatabase("broken"), nullptr);
  EXPECT_TRUE(Has(NewTexts(), "Error: cannot load asset database broken"));
  EXPECT_EQ(detail_->GetAssetDatabaseCount(), 1) << "nothing of a refused file is kept";
  manager_.reset();
  EXPECT_EQ(detail_->GetAssetDatabaseCount(), 0) << "released with the world";
  // The test took down the scene, so the fixture gets a new one before its teardown.
  manager_ = std::make_unique<CObjectManager>();
  manager_->CreateSceneRoot();
}

TEST_F(PhysicsWorld, AnAssetDatabaseNameIsCutTo127Characters) {
  const std::string kept(127, 'k');
  Put("globals/Karma/" + kept + ".ka", "asset crate\n  part body\n    shape box 1 1 1\n  end\nend\n");
  KaAssetDB* database = detail_->GetAssetDatabase((kept + "beyond").c_str());
  // The name asked for has 133 characters, but the file found is the one named by the first 127.
  ASSERT_NE(database, nullptr);
  // The short name gives the same database, so it is kept under the cut name and not read a second
  // time.
  EXPECT_EQ(detail_->GetAssetDatabase(kept.c_str()), database);
}

TEST_F(PhysicsWorld, PairsSwitchedOffSurviveTakingAModelOutAndBackIn) {
  ModelUserData object{MODEL_USER_OBJECT, nullptr};
  ModelUserData volume{MODEL_USER_VOLUME, nullptr};
  McdModel* a = Box(0, 0, true, &object);
  McdModel* b = Box(0, 5, true, &object);
  McdModel* c = Box(0, 10, false, &volume);
  McdModel* d = Box(0, 15, false, &object);
  // Only `c` carries the volume kind, so `a` is parted from it and still meets `b`.
  detail_->DisablePairsWithUserKind(a, MODEL_USER_VOLUME);
  EXPECT_TRUE(McdSpaceIsPairDisabled(a, c));
  EXPECT_FALSE(McdSpaceIsPairDisabled(a, b));
  detail_->DisablePairsWithStaticModels(a, false);
  EXPECT_TRUE(McdSpaceIsPairDisabled(a, d)) << "a bodyless object model";
  EXPECT_FALSE(McdSpaceIsPairDisabled(a, b)) << "it has a body";
  std::vector<McdModel*> pairs;
  detail_->CollectDisabledPairs(a, pairs);
  // The list holds the other model of each disabled pair, here in the order in which the pairs
  // were switched off.
  EXPECT_EQ(pairs, (std::vector<McdModel*>{c, d}));
  // Taking a model out of the space forgets its disabled pairs, which is why they were collected
  // first.
  McdSpaceRemoveModel(a);
  McdSpaceRemoveModel(d);
  EXPECT_FALSE(McdSpaceIsPairDisabled(a, c));
  detail_->InsertModel(a, 0);
  // Only partners that are in the space get their pair back: `c` does and `d` does not. The list
  // is emptied either way, so it can be filled again.
  detail_->RestoreDisabledPairs(a, pairs);
  EXPECT_TRUE(pairs.empty());
  EXPECT_TRUE(McdSpaceIsPairDisabled(a, c));
  EXPECT_FALSE(McdSpaceIsPairDisabled(a, d)) << "no longer in the space";
  // True switches off every pair of `b` with the models in the space, and false lets them all meet
  // again.
  detail_->SetAllPairs(b, true);
  EXPECT_TRUE(McdSpaceIsPairDisabled(b, a));
  EXPECT_TRUE(McdSpaceIsPairDisabled(b, c));
  detail_->SetAllPairs(b, false);
  EXPECT_FALSE(McdSpaceIsPairDisabled(b, c));
}

TEST_F(PhysicsWorld, ThePhysicsLibrarysMessagesReachTheLogAsKitWarnings) {
  // The library's own warnings (the solver's notes) arrive as two warning lines.
  dMessage(3, "LCP internal error, s <= %d", 0);
  // Each entry is a level and a text. The heading and the formatted message come as separate
  // lines, both with level 2.
  const std::vector<std::pair<int, std::string>> lines = NewLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::make_pair(2, std::string("KARMA Warning:")));
  EXPECT_EQ(lines[1], std::make_pair(2, std::string("LCP internal error, s <= 0")));
}

// The kit's callback of the test: queues one call of each kind with an argument.
CBaseObject* gCaller = nullptr;
bool QueueEveryKind(McdIntersectResult*, MdtContactGroup*) {
  // The pointer is cleared after the first pass, so later contacts queue nothing and each kind of
  // call is made exactly once.
  if (!gCaller) return true;
  gPhysicsDetail->CallObjectMethodBool(gCaller, "Flag", true);
  gPhysicsDetail->CallObjectMethodNumber(gCaller, "Count", 2.5f);
  gPhysicsDetail->CallObjectMethodObject(gCaller, "Meet", gCaller);
  gPhysicsDetail->CallObjectMethod(gCaller, nullptr);  // no name: a script error after the step
  gCaller = nullptr;
  return true;
}

TEST_F(PhysicsWorld, DeferredCallsKeepTheirArgumentsUntilTheyRun) {
  Run("calls = ''\n"
      "gLua:RegisterClass('Bell', 'CBaseObject')\n"
      "function Bell:Flag(f) calls = calls .. 'flag=' .. tostring(f) .. ' ' end\n"
      "function Bell:Count(n) calls = calls .. 'count=' .. n .. ' ' end\n"
      "function Bell:Meet(o) calls = calls .. 'meet=' .. o.Name .. ' ' end\n");
  gCaller = Make("A", "Bell");
  ModelUserData object{MODEL_USER_OBJECT, nullptr};
  McdSpaceFreezeModel(Box(0, -0.5f, false, &object));
  Box(0, 0.49f, true, &object);
  MstBridgeSetPerPairCallback(detail_->GetBridge(), 0, 0, QueueEveryKind);
  UpdateAt(0.031);
  MstBridgeSetPerPairCallback(detail_->GetBridge(), 0, 0, nullptr);
  // The calls ran in the order they were queued. The true value reaches the script as the number
  // 1, not as a Lua boolean, and the call without a name adds nothing to the text.
  EXPECT_EQ(Global("calls"), "flag=1 count=2.5 meet=A ");
  // The call without a name has left the queue too, so its error does not hold anything back.
  EXPECT_EQ(detail_->GetDeferredCallCount(), 0);
}

}  // namespace
