// The mesh object on a real script state: its property text, the random number of the engine's
// generator, activation (pending end events delivered first, phase continuation, track synchronisation,
// the randomizer), the end of an unlooped animation reaching its Lua method once, pausing, the game-start
// phases, total disable, the reset, mount positions, and the template's objects choosing their LOD.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/reflection/PropertyList.h"
#include "core/settings/GameDebugFeel.h"
#include "core/storage/InputFile.h"
#include "core/storage/StringPool.h"
#include "game/Game.h"
#include "math/Random.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "properties/PropertyRegistry.h"
#include "scene/SceneIterator.h"
#include "sound/SoundMaterial.h"
#include "tests/mesh/MeshFiles.h"
#include "tests/scene/TemplateFixture.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

using test::DataBoxMesh;

constexpr int64_t kFrequency = 1000;

CGameTime At(double seconds) {
  return CGameTime(static_cast<int64_t>(seconds * kFrequency));
}

class MeshObjects : public test::SceneScriptFixture {
 protected:
  void SetUp() override {
    SceneScriptFixture::SetUp();
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    InitPropertyLists();
    savedFrequency_ = gCounterFrequency;
    gCounterFrequency = kFrequency;
    gCounterFrequencyD = static_cast<double>(kFrequency);
    savedDebug_ = gGameDebugFeel;
    gGameDebugFeel = &debug_;
    gGame.CurrentFrame = 1;
    gGame.CurrentFrameTime = At(0);

    for (CAnimationSet* set : {&walkSet_, &dieSet_}) set->state = CAnimationSet::STATE_BINARY;
    walkSet_.duration = 2.0f;
    dieSet_.duration = 1.0f;
    tmpl_ = std::make_unique<CMeshTemplate>(3, "Walker", nullptr);
    tmpl_->SetDefaults();
    AddSlot(0, "WALK", 2.0f, &walkSet_);
    AddSlot(1, "DIE", 1.0f, &dieSet_);
    AddSlot(2, "IDLE", 2.0f, &walkSet_)->Randomizer = 200.0f;
    AddSlot(3, "UNLOADED", 1.0f, &unloadedSet_);

    Run("gLua:RegisterClass('Walker', 'CBaseObject')\n"
        "notes = ''\n"
        "function Walker:OnNotify(name) notes = notes .. 'N:' .. name .. ';' end\n"
        "function Walker:OnDieEnd() notes = notes .. 'M:' .. self.Name .. ';' end\n");
  }
  void TearDown() override {
    SceneScriptFixture::TearDown();  // the objects go before their template
    for (int i = 0; i < 4; ++i) tmpl_->GetAnimationSlot(i)->GetAnimationSetRef() = nullptr;
    tmpl_.reset();
    gGameDebugFeel = savedDebug_;
    gCounterFrequency = savedFrequency_;
    gCounterFrequencyD = static_cast<double>(savedFrequency_);
    gGame.CurrentFrame = 0;
    gGame.CurrentFrameTime = CGameTime();
  }

  CAnimationSlot* AddSlot(int index, const char* name, float time, CAnimationSet* set) {
    auto slot = std::make_unique<CAnimationSlot>(index);
    slot->Name = name;
    slot->Time = time;
    slot->GetAnimationSetRef() = set;
    CAnimationSlot* raw = slot.get();
    tmpl_->SetAnimationSlot(index, std::move(slot));
    return raw;
  }
  // A mesh object of the template, of the script class Walker, as the template's CreateObject binds one.
  CMeshObject* Make(const char* name) {
    auto* object = new CMeshObject();
    tmpl_->AddReference();
    object->SetTemplate(tmpl_.get());
    manager_->AddObject(object, nullptr);
    object->Rename(name);
    object->LUA_class.Set("Walker");
    return object;
  }
  // The next frame.
  static void Frame(double seconds) {
    ++gGame.CurrentFrame;
    gGame.CurrentFrameTime = At(seconds);
  }
  bool Logged(const std::string& text) {
    for (const std::string& line : NewTexts()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  CAnimationSet walkSet_, dieSet_, unloadedSet_;
  std::unique_ptr<CMeshTemplate> tmpl_;
  CGameDebugFeel debug_{0, nullptr};  // not registered with any settings manager
  CGameDebugFeel* savedDebug_ = nullptr;
  int64_t savedFrequency_ = 1;
};

TEST_F(MeshObjects, ThePropertyTextWritesTheListInOrderAndReadsBackTheSame) {
  CMeshObject* object = Make("Walker_A");
  object->Mesh_random_number = 1234;
  object->Cast_shadow = 0;
  object->Destroyed = 1;
  object->Draw_debug_lights_data = 1;
  const std::string text = object->GetPropertyList()->WriteToString(object);
  size_t at = text.find("Frozen");
  ASSERT_NE(at, std::string::npos) << text;
  for (const char* line : {"Mesh_random_number 1234\n", "Cast_shadow 0\n", "Receive_shadow 1\n",
                           "Obstacle 2\n", "Destroyed 1\n", "Is_Band 0\n", "Draw_debug_lights_data 1\n"}) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " missing or out of order in\n" << text;
    at = found;
  }
  EXPECT_EQ(text.find("Mesh_properties"), std::string::npos);
  EXPECT_EQ(text.find("Mesh_debug_settings"), std::string::npos);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 18 + 7) << text;

  Put("object.txt", text + "  end-variables\n");
  CMeshObject* copy = Make("Walker_B");
  CInputFile file(Path("object.txt").c_str(), 0);
  ASSERT_TRUE(copy->GetPropertyList()->Read(copy, file));
  EXPECT_EQ(copy->Mesh_random_number, 1234);
  EXPECT_EQ(copy->GetPropertyList()->WriteToString(copy), text);
}

// The scene walk of mode 4 yields the mesh objects that are obstacles and no optimisation results.
TEST_F(MeshObjects, TheObstacleWalkYieldsObstacleMeshesThatAreNoOptimisationResults) {
  CMeshObject* wall = Make("Wall");
  CMeshObject* open = Make("Open");
  open->Obstacle = 0;
  CMeshObject* result = Make("Result");
  result->Optimized = 2;
  CMeshObject* byTemplate = Make("ByTemplate");  // "Use template default"
  Make("Plain")->typeBits &= ~static_cast<uint32_t>(TYPE_MESH);
  wall->Obstacle = 1;
  std::vector<CBaseObject*> walked;
  CSceneIterator obstacles(4);
  while (CBaseObject* object = obstacles.Next()) walked.push_back(object);
  EXPECT_EQ(walked, (std::vector<CBaseObject*>{wall, byTemplate}));
  (void)result;
}

TEST_F(MeshObjects, TheRandomNumberComesFromTheEnginesGeneratorAndTheObjectIsAMesh) {
  SetRandomSeed(0, 1);
  CMeshObject* object = Make("Walker_A");
  EXPECT_EQ(object->Mesh_random_number, 41);  // the runtime's first value after seed 1
  EXPECT_TRUE(object->IsMesh());
  EXPECT_STREQ(object->GetClassName(), "CMeshObject");
  EXPECT_EQ(object->Obstacle, 2);
  EXPECT_TRUE(object->IsObstacle());
  EXPECT_EQ(object->GetTrack(0).slotIndex, -1);
  EXPECT_EQ(object->GetTrack(1).playedSlot, -1);
  EXPECT_TRUE(object->NeedsUpdate());  // slot 0 is filled
}

TEST_F(MeshObjects, ActivatingWhileDeathIsPendingLogsItAndDeliversItFirst) {
  CMeshObject* object = Make("Walker_A");
  EXPECT_FLOAT_EQ(object->ActivateAnimationSlot(1, At(0), 0, EventDeath, 3, nullptr, 1.0f, 0.0f, -1.0f, 0),
                  1.0f);
  EXPECT_EQ(object->GetPendingEvent(), EventDeath);
  EXPECT_TRUE(manager_->GetAnimatedList().Contains(object));
  NewTexts();
  const CGameTime start = At(0.25);
  EXPECT_FLOAT_EQ(object->ActivateAnimation("walk", 1, nullptr, &start, 2.0f, 0.0f, -1.0f), 4.0f);
  EXPECT_TRUE(Logged("activate animation: found ev DEATH"));
  EXPECT_EQ(Global("notes"), "N:DEATH;");
  EXPECT_EQ(object->GetPendingEvent(), EventNone);
  EXPECT_EQ(object->GetTrack(0).slotIndex, 0);
  EXPECT_EQ(object->GetTrack(1).slotIndex, 0);
  EXPECT_FLOAT_EQ(object->GetTrack(0).duration, 4.0f);
  // An unknown name, and a slot whose animation is not loaded, change nothing.
  EXPECT_EQ(object->ActivateAnimation("swim", 1, nullptr, &start, 1.0f, 0.0f, -1.0f), 0.0f);
  EXPECT_EQ(object->ActivateAnimationSlot(3, At(1), 0, EventNone, 3, nullptr, 1.0f, 0.0f, -1.0f, 0), 0.0f);
  EXPECT_EQ(object->GetTrack(0).slotIndex, 0);
}

// Scripts start a mesh's animation by name: the flags, time scale and track choice reach the tracks, the
// result is the started length, a name the mesh lacks returns 0 and changes nothing, and wrong arguments
// are refused.
TEST_F(MeshObjects, ScriptsActivateAnimationsByNameWithTheirFlagsAndTimeScale) {
  CMeshObject* object = Make("Walker_A");
  object->LUA_class.Set("");  // pushed as a plain mesh object
  SetGlobal("mesh", object);
  Frame(0.5);
  Run("walk = mesh:ActivateAnimation('walk', 1)\n"
      "swim = mesh:ActivateAnimation('swim', 1)\n");
  EXPECT_EQ(Global("walk"), "2");
  EXPECT_EQ(Global("swim"), "0");
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(object->GetTrack(t).slotIndex, 0) << t;
    EXPECT_EQ(object->GetTrack(t).looped, 1) << t;
    EXPECT_EQ(object->GetTrack(t).startTime, At(0.5)) << t;
  }
  // The body track only (0x200), twice as long, started at the given time, not looped.
  Run("die = mesh:ActivateAnimation('DIE', 512 + 0.9, nil, nil, 2)");
  EXPECT_EQ(Global("die"), "2");
  EXPECT_EQ(object->GetTrack(0).slotIndex, 1);
  EXPECT_EQ(object->GetTrack(0).looped, 0);
  EXPECT_EQ(object->GetTrack(1).slotIndex, 0);
  for (const char* call :
       {"mesh:ActivateAnimation()", "mesh:ActivateAnimation({})", "mesh:ActivateAnimation('walk', 'x')",
        "mesh.ActivateAnimation(nil, 'walk')", "mesh:ActivateAnimation('walk', 1, nil, 5)"}) {
    Run(std::string("ok, message = pcall(function() ") + call + " end)");
    EXPECT_EQ(Global("ok"), "false") << call;
    EXPECT_NE(Global("message").find("ActivateAnimation"), std::string::npos)
        << call << ": " << Global("message");
  }
  EXPECT_EQ(object->GetTrack(0).slotIndex, 1);
  // An object that is no mesh, though its script class derives from the mesh's, is refused.
  auto* plain = new CBaseObject();
  manager_->AddObject(plain, nullptr);
  plain->LUA_class.Set("FakeMesh");
  Run("gLua:RegisterClass('FakeMesh', 'CMeshObject')");
  SetGlobal("plain", plain);
  Run("ok, message = pcall(function() plain:ActivateAnimation('walk', 1) end)");
  EXPECT_EQ(Global("ok"), "false");
  EXPECT_NE(Global("message").find("invalid 'self' in function 'ActivateAnimation'"), std::string::npos)
      << Global("message");
}

TEST_F(MeshObjects, StartedAnimationsAreReportedWhenTheDebugSettingAsks) {
  debug_.Report_started_animations = 1;
  CMeshObject* object = Make("Walker_A");
  NewTexts();
  const CGameTime start = At(1.5);
  object->ActivateAnimation("DIE", 0x200, nullptr, &start, 1.0f, 0.0f, -1.0f);
  EXPECT_TRUE(Logged("Walker_A: anim DIE @ 1 (1.50), offset: 0.000000, timeScale: 1.000000"));
  EXPECT_EQ(object->GetTrack(1).slotIndex, -1);  // 0x200: the body track only
}

TEST_F(MeshObjects, TheEndOfAnUnloopedAnimationReachesItsLuaMethodOnce) {
  CMeshObject* object = Make("Walker_A");
  object->ActivateAnimationSlot(1, At(0), 0, EventDeath, 3, "OnDieEnd", 1.0f, 0.0f, -1.0f, 0);
  EXPECT_STREQ(object->GetPendingEndMethod(), "OnDieEnd");
  Frame(0.5);
  object->UpdateAnimation(At(0.5), 0);
  EXPECT_FLOAT_EQ(object->GetTrack(0).position, 0.5f);
  EXPECT_EQ(Global("notes"), "");
  Frame(1.5);
  object->UpdateAnimation(At(1.5), 0);
  EXPECT_FLOAT_EQ(object->GetTrack(0).position, 1.0f);  // the last frame holds
  EXPECT_EQ(Global("notes"), "N:DEATH;M:Walker_A;");
  EXPECT_EQ(object->GetPendingEndMethod(), nullptr);
  Frame(2.0);
  object->UpdateAnimation(At(2.0), 0);
  object->UpdateAnimation(At(2.5), 0);  // the same frame: nothing
  EXPECT_EQ(Global("notes"), "N:DEATH;M:Walker_A;");

  // Flag 4 plays to the end without reporting it.
  object->ActivateAnimationSlot(1, At(3), 0, EventDeath, 3, "OnDieEnd", 1.0f, 0.0f, -1.0f, 0);
  Frame(5.0);
  object->UpdateAnimation(At(5.0), 4);
  EXPECT_FLOAT_EQ(object->GetTrack(1).position, 1.0f);
  EXPECT_EQ(Global("notes"), "N:DEATH;M:Walker_A;");
  EXPECT_EQ(object->GetPendingEvent(), EventDeath);
  // A new activation delivers what is still owed: the event and the method.
  object->ActivateAnimation("walk", 1, nullptr, nullptr, 1.0f, 0.0f, -1.0f);
  EXPECT_EQ(Global("notes"), "N:DEATH;M:Walker_A;N:DEATH;M:Walker_A;");
}

TEST_F(MeshObjects, EachFrameFiresTheKeysOfTheWindowItPlayedOnceForBothTracks) {
  tmpl_->GetKeyBlockList(0)->AddBlock("_default_")->AddKey("step", 0.5f)->SetEvent("STEP");
  CMeshObject* object = Make("Walker_A");
  object->ActivateAnimation("WALK", 1, nullptr, nullptr, 1.0f, 0.0f, -1.0f);
  EXPECT_NE(object->soundStub, nullptr);  // the slot has key blocks
  const struct {
    double time;
    const char* notes;
  } frames[] = {{0.4, ""}, {0.8, ""}, {1.2, "N:STEP;"}, {1.6, "N:STEP;"}, {3.1, "N:STEP;N:STEP;"}};
  for (const auto& f : frames) {
    Frame(f.time);
    object->UpdateAnimation(At(f.time), 0);
    EXPECT_EQ(Global("notes"), f.notes) << f.time;
  }
  // A paused track fires nothing.
  object->PauseAnimation(true);
  Frame(4.2);
  object->UpdateAnimation(At(4.2), 0);
  EXPECT_EQ(Global("notes"), "N:STEP;N:STEP;");
}

TEST_F(MeshObjects, ALoopedSlotActivatedAgainKeepsItsPhaseUnlessRestarted) {
  CMeshObject* object = Make("Walker_A");
  const struct {
    double start;
    int32_t flags;
    float offset;
    double base;
  } cases[] = {
      {1.0, 1, 0.0f, 1.0},      // first start
      {1.7, 1, 0.0f, 1.0},      // looped again on the same slot: the phase goes on
      {2.1, 1 | 4, 0.0f, 2.1},  // restart
      {3.0, 0, 0.0f, 3.0},      // not looped: starts anew
      {4.0, 0, 0.25f, 3.5},     // a quarter of the 2-s duration in
  };
  for (const auto& c : cases) {
    const CGameTime start = At(c.start);
    object->ActivateAnimation("WALK", c.flags, nullptr, &start, 1.0f, c.offset, -1.0f);
    EXPECT_EQ(object->GetTrack(0).baseTime, At(c.base)) << c.start;
    EXPECT_EQ(object->GetTrack(0).startTime, At(c.start)) << c.start;
    EXPECT_EQ(object->GetTrack(0).looped, (c.flags & 1) ? 1 : 0);
  }
}

TEST_F(MeshObjects, BodyAndLegsOfTheSameAnimationRunInStep) {
  CMeshObject* object = Make("Walker_A");
  object->ActivateAnimationSlot(0, At(1), 1, EventNone, 1, nullptr, 1.0f, 0.0f, -1.0f, 0);
  object->ActivateAnimationSlot(2, At(1.4), 1 | 0x80, EventNone, 2, nullptr, 1.0f, 0.0f, -1.0f, 0);
  EXPECT_EQ(object->GetTrack(1).baseTime, At(1));  // IDLE plays the same set as WALK
  object->ActivateAnimationSlot(1, At(1.6), 1, EventNone, 2, nullptr, 1.0f, 0.0f, -1.0f, 0);
  EXPECT_EQ(object->GetTrack(1).baseTime, At(1.6));  // another set: its own phase
  object->ActivateAnimationSlot(2, At(1.8), 1 | 4 | 0x80, EventNone, 2, nullptr, 1.0f, 0.0f, -1.0f, 0);
  EXPECT_EQ(object->GetTrack(1).baseTime, At(1.8));  // restart: no synchronisation
  // StartAnimationOnTrack copies the body track to the legs with the legs' played slot.
  EXPECT_FLOAT_EQ(object->StartAnimationOnTrack(0, 1, At(2)), 2.0f);
  EXPECT_EQ(object->GetTrack(1).slotIndex, 0);
  EXPECT_EQ(object->GetTrack(1).startTime, At(2));
  EXPECT_EQ(object->GetTrack(1).baseTime, At(1));
}

TEST_F(MeshObjects, TheRandomizerVariesTheDurationByAtMostNinetyPercentWithTheEnginesGenerator) {
  CMeshObject* object = Make("Walker_A");
  SetRandomSeed(0, 1);
  object->ActivateAnimation("IDLE", 1 | 4, nullptr, nullptr, 1.0f, 0.0f, -1.0f);
  const float u = 41.0f / 32767.0f;
  EXPECT_FLOAT_EQ(object->GetTrack(0).duration, ((2.0f * u - 1.0f) * 0.9f + 1.0f) * 2.0f);
  float low = 10.0f, high = 0.0f;
  for (int i = 0; i < 300; ++i) {
    EXPECT_FLOAT_EQ(object->ActivateAnimation("IDLE", 1 | 4, nullptr, nullptr, 1.0f, 0.0f, -1.0f), 2.0f);
    low = std::min(low, object->GetTrack(0).duration);
    high = std::max(high, object->GetTrack(1).duration);
  }
  EXPECT_GE(low, 0.2f - 1e-5f);
  EXPECT_LE(high, 3.8f + 1e-5f);
  EXPECT_LT(low, 0.6f);
  EXPECT_GT(high, 3.4f);
  object->ActivateAnimation("IDLE", 1 | 4 | 0x80, nullptr, nullptr, 0.5f, 0.0f, -1.0f);
  EXPECT_FLOAT_EQ(object->GetTrack(0).duration, 1.0f);  // no randomizer; the time scale halves it
}

TEST_F(MeshObjects, APausedTrackKeepsItsPhaseAndContinuesWhereItStood) {
  CMeshObject* object = Make("Walker_A");
  object->ActivateAnimation("WALK", 1, nullptr, nullptr, 1.0f, 0.0f, -1.0f);
  Frame(0.5);
  object->UpdateAnimation(At(0.5), 0);
  EXPECT_FLOAT_EQ(object->GetTrack(0).position, 0.5f);
  object->PauseAnimation(true);
  Frame(1.5);
  object->UpdateAnimation(At(1.5), 0);
  EXPECT_FLOAT_EQ(object->GetTrack(0).position, 0.5f);
  object->PauseAnimation(false);
  Frame(2.0);
  object->UpdateAnimation(At(2.0), 0);
  EXPECT_FLOAT_EQ(object->GetTrack(0).position, 1.0f);
  // Reversed, the range plays from its end.
  object->ReverseAnimation(true);
  Frame(2.5);
  object->UpdateAnimation(At(2.5), 0);
  EXPECT_FLOAT_EQ(object->GetTrack(0).position, 0.5f);
}

TEST_F(MeshObjects, GameStartPhasesRestartUnpauseAndAnimate) {
  CMeshObject* object = Make("Walker_A");
  const CGameTime start = At(1);
  object->ActivateAnimation("WALK", 1, nullptr, &start, 1.0f, 0.0f, -1.0f);
  object->gameStartWords[1] = 7;
  object->GameStart(At(10), -3, false);
  EXPECT_EQ(object->gameStartWords[1], 0);
  object->GameStart(At(10), 0, true);  // carried over: the times move to the start
  EXPECT_EQ(object->GetTrack(0).startTime, At(10));
  EXPECT_EQ(object->GetTrack(1).baseTime, At(10));
  object->PauseAnimation(true);
  object->GameStart(At(20), 0, false);
  EXPECT_EQ(object->GetTrack(0).paused, 0);
  EXPECT_EQ(object->GetTrack(0).startTime, At(10));
  EXPECT_FALSE(object->IsAutoLod());  // the template has no LOD mesh
  manager_->RemoveObjectFromAnimatedList(object);
  object->GameStart(At(20), 2, false);
  EXPECT_TRUE(manager_->GetAnimatedList().Contains(object));
}

TEST_F(MeshObjects, TotalDisableHoldsThePoseWithoutEndReportsAndLeavesTheAnimatedList) {
  CMeshObject* object = Make("Walker_A");
  object->ActivateAnimationSlot(1, At(0), 0, EventDeath, 3, "OnDieEnd", 1.0f, 0.0f, -1.0f, 0);
  Frame(5);
  EXPECT_TRUE(object->TotalDisable(true, false, false));
  EXPECT_FALSE(manager_->GetAnimatedList().Contains(object));
  EXPECT_FLOAT_EQ(object->GetTrack(0).position, 1.0f);
  EXPECT_EQ(Global("notes"), "");
  EXPECT_EQ(object->GetPendingEvent(), EventDeath);
  object->TotalDisable(false, false, false);
  EXPECT_TRUE(manager_->GetAnimatedList().Contains(object));

  object->ResetAnimationState();
  for (int t = 0; t < 2; ++t) {
    const CChannelTrack& track = object->GetTrack(t);
    EXPECT_EQ(track.slotIndex, -1);
    EXPECT_EQ(track.playedSlot, -1);
    EXPECT_EQ(track.duration, 0.0f);
    EXPECT_EQ(track.blend, 1);
    EXPECT_EQ(track.baseTime, CGameTime());
  }
  EXPECT_EQ(object->GetPlayingSlot(), nullptr);
}

TEST_F(MeshObjects, MountPositionsComeFromTheLocatorsOrTheObjectItself) {
  CMeshData& mesh = tmpl_->GetMesh();
  mesh.nodes.resize(2);
  mesh.nodes[0].SetName("root");
  mesh.nodes[0].childCount = 1;
  mesh.nodes[1].SetName("lufa");
  mesh.nodes[1].local.m[3][2] = 3.0f;
  mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
  mesh.ResolveSpecialNodes();
  CMeshObject* object = Make("Gun");
  object->SetPosition(10.0f, 20.0f, 30.0f);

  Matrix barrel;
  object->GunitoBarrello(barrel);
  EXPECT_FLOAT_EQ(barrel.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(barrel.m[3][1], 20.0f);
  EXPECT_FLOAT_EQ(barrel.m[3][2], 33.0f);
  CVector3 point;
  object->GetMountPositionVectorOnly(point, CMeshData::kLocatorMuzzle);
  EXPECT_FLOAT_EQ(point.z, 33.0f);
  EXPECT_FLOAT_EQ(object->GetPureMountPosition(CMeshData::kLocatorMuzzle).m[3][2], 3.0f);
  // A locator the mesh lacks, and indices outside 0..13, stand at the object.
  for (int32_t locator : {0, 14, 20, -1}) {
    Matrix at;
    object->GetMountPosition(at, locator);
    EXPECT_FLOAT_EQ(at.m[3][2], 30.0f) << locator;
    EXPECT_FLOAT_EQ(object->GetPureMountPosition(locator).m[3][2], 0.0f) << locator;
  }
  mesh.nodes.clear();
  mesh.ResolveSpecialNodes();
}

// The screen rectangle's points: with a mount-point set, the four frame corners, each twice (a corner
// the set lacks stands at the object's place); without one, none (the box's corners are taken).
TEST_F(MeshObjects, TheScreenRectangleTakesTheFrameCornersOfTheMountPointSet) {
  CMeshData& mesh = tmpl_->GetMesh();
  const struct {
    std::vector<const char*> locators;
    bool points;
    float z;  // of the first point
  } cases[] = {{{}, false, 0.0f}, {{"lufa", "glowa"}, true, 30.0f}, {{"frame_corner_1", "lufa"}, true, 33.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locators.size());
    mesh.nodes.clear();
    mesh.nodes.resize(1 + c.locators.size());
    mesh.nodes[0].SetName("root");
    mesh.nodes[0].childCount = static_cast<int32_t>(c.locators.size());
    for (size_t i = 0; i < c.locators.size(); ++i) {
      mesh.nodes[i + 1].SetName(c.locators[i]);
      mesh.nodes[i + 1].local.m[3][2] = 3.0f;
    }
    mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
    mesh.ResolveSpecialNodes();
    CMeshObject* object = Make("Frame");
    object->SetPosition(10.0f, 20.0f, 30.0f);
    CVector3 points[8];
    ASSERT_EQ(object->GetScreenRectPoints(points), c.points);
    if (c.points) {
      EXPECT_FLOAT_EQ(points[0].z, c.z);
      EXPECT_FLOAT_EQ(points[1].z, c.z);
    }
    manager_->DeleteObject(object);
  }
  mesh.nodes.clear();
  mesh.ResolveSpecialNodes();
}

// A template loaded from its file creates mesh objects; with LOD meshes they choose their level by
// the camera distance.
class MeshObjectTemplates : public test::TemplateFixture {};

TEST_F(MeshObjectTemplates, ALoadedTemplateCreatesMeshObjectsThatChooseTheirLevelOfDetail) {
  for (const char* name : {"props/box.mesh", "props/box.0.mesh", "props/box.1.mesh"})
    PutTemplate(name, DataBoxMesh());
  PutTemplate("props/box.tmpdata",
              TemplateText("Box", 8, "    Format_version 6\n") +
                  "meshes\n  slot 0\n    file box.mesh\n    dist 0\n  end-slot\n"
                  "  slot 1\n    file box.0.mesh\n    dist 50\n  end-slot\n"
                  "  slot 2\n    file box.1.mesh\n    dist 150\n  end-slot\nmeshes-end\n");
  CMeshTemplate tmpl(17, "Box", "Templates\\props\\box.tmpdata");
  tmpl.SetDefaults();
  tmpl.ReadData();
  ASSERT_TRUE(tmpl.IsLoaded());
  CBaseObject* made = tmpl.CreateObject();
  ASSERT_NE(made, nullptr);
  objects_->AddObject(made, nullptr);
  ASSERT_STREQ(made->GetClassName(), "CMeshObject");
  auto* box = static_cast<CMeshObject*>(made);
  EXPECT_EQ(box->GetTemplate(), &tmpl);
  EXPECT_EQ(box->GetMeshTemplate(), &tmpl);
  CBoundingBox own;
  box->GetMyBoundingBox(own);
  EXPECT_EQ(own.max.x, tmpl.GetMesh().boundingBox.max.x);

  EXPECT_FALSE(box->IsAutoLod());
  box->GameStart(CGameTime(), 0, false);
  ASSERT_TRUE(box->IsAutoLod());
  const struct {
    float distance;
    int32_t level;
  } cases[] = {{0.0f, 0}, {49.9f, 0}, {50.0f, 1}, {149.0f, 1}, {150.0f, 2}, {1000.0f, 2}};
  for (const auto& c : cases) {
    box->UpdateLod(c.distance);
    EXPECT_EQ(box->GetLodLevel(), c.level) << c.distance;
  }
  EXPECT_EQ(box->GetLodMeshData(), tmpl.GetLodMesh(2));
  box->SetLodLevel(3);  // no such mesh
  EXPECT_EQ(box->GetLodLevel(), 0);
  EXPECT_EQ(box->GetLodMeshData(), &tmpl.GetMesh());
  box->SetLodLevel(1);
  EXPECT_EQ(box->GetLodLevel(), 1);
  EXPECT_FALSE(LoggedPart("creates no object"));
  objects_.reset();  // the objects go before their template
}

}  // namespace
