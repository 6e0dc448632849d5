// The object manager's sound occlusion and scene fade in a scene with a real physics world (ODE), the
// world's line of sight, a free-space map and a script system (Lua): which stubs a frame tests and where the
// next frame goes on, what a wall, the stub's own owner and a faded object do to a stub's occlusion, the room
// the stub is in, and the fade that follows the camera mode.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/settings/GameFeel.h"
#include "render/camera/Camera.h"
#include "scene/SceneHooks.h"
#include "scene/TestBoxObject.h"
#include "scene/templates/TemplateKinds.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"
#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/freespace/FSMElement.h"

namespace {

// The camera's eye in every test, and the stubs' range.
const CVector3 kEye(4000, 20, 4000);
constexpr float kRange = 1000.0f;

class SoundOcclusion : public test::FreeSpaceFixture {
 protected:
  void SetUp() override {
    FreeSpaceFixture::SetUp();
    previousGameFeel_ = gGameFeel;
    gGameFeel = &gameFeel_;
    gameFeel_.Enabled_3D_sound = 1;
    gSoundEngine.SetHardware3DCapable(true);
    gSoundEngine.SetEAXAvailable(true);
    gSoundEngine.SwitchEAXOn();
    gSoundEngine.SwitchWallOcclusionOn();
    gCurrentCamera = std::make_unique<CCamera>(640, 480);
    *gCurrentCamera->GetPosition() = Vector(kEye.x, kEye.y, kEye.z, 1.0f);
    saved_ = {GameFrame().CurrentFrameTime, GameFrame().CurrentFrame};
    SetTime(100.0);
    InstallSceneObjectHooks();
  }
  void TearDown() override {
    for (auto& stub : stubs_) manager_->RemoveSoundSource(stub.get());
    stubs_.clear();
    RemoveSceneObjectHooks();
    gCurrentCamera.reset();
    gSoundEngine.SwitchWallOcclusionOff();
    gSoundEngine.SetEAXAvailable(false);
    gSoundEngine.SetHardware3DCapable(false);
    gSoundEngine.SetMaxDistanceMult(1.0f);
    gGameFeel = previousGameFeel_;
    GameFrame().CurrentFrameTime = saved_.time;
    GameFrame().CurrentFrame = saved_.frame;
    FreeSpaceFixture::TearDown();
  }

  // The game clock of a new frame.
  static void SetTime(double seconds) {
    GameFrame().CurrentFrameTime = CGameTime::FromSeconds(seconds);
    ++GameFrame().CurrentFrame;
  }
  // A speaking stub (so one that plays) of the owner at the point, on the manager's list.
  CSoundStub* Stub(const CVector3& at, CBaseObject* owner = nullptr) {
    stubs_.push_back(std::make_unique<CSoundStub>(owner));
    CSoundStub* stub = stubs_.back().get();
    stub->SetPosition(at.x, at.y, at.z);
    stub->SetSoundRange(kRange);
    stub->SetSpeaking(1);
    manager_->AddSoundSource(stub);
    return stub;
  }
  static bool TestedAt(const CSoundStub* stub, double seconds) {
    return stub->GetState().lastOcclusionTest == CGameTime::FromSeconds(seconds).Ticks();
  }
  // The stubs last tested at that time, by their place on the list.
  std::vector<int> TestedAt(double seconds) const {
    std::vector<int> places;
    for (size_t i = 0; i < stubs_.size(); ++i)
      if (TestedAt(stubs_[i].get(), seconds)) places.push_back(static_cast<int>(i));
    return places;
  }

  CGameFeel gameFeel_{0, nullptr};
  CGameFeel* previousGameFeel_ = nullptr;
  struct {
    CGameTime time;
    uint32_t frame = 0;
  } saved_;
  std::vector<std::unique_ptr<CSoundStub>> stubs_;
};

std::vector<int> Places(int first, int count) {
  std::vector<int> places;
  for (int i = 0; i < count; ++i) places.push_back(first + i);
  return places;
}

// Twenty playing stubs in range: each frame tests the next five; the frame that finds the rest of the
// list tested ends the walk, and the one after it starts again at the head.
TEST_F(SoundOcclusion, EachFrameTestsTheNextFiveStubs) {
  for (int i = 0; i < 20; ++i) Stub({kEye.x + 10.0f * static_cast<float>(i), kEye.y, kEye.z + 50});
  for (int call = 0; call < 4; ++call) {
    const double at = 100.0 + 0.01 * call;
    SetTime(at);
    manager_->UpdateSoundOcclusion();
    EXPECT_EQ(TestedAt(at), Places(5 * call, 5)) << "call " << call;
    EXPECT_EQ(manager_->GetSoundOcclusionCursor(), stubs_[5 * call + 4].get());
  }
  SetTime(100.05);
  manager_->UpdateSoundOcclusion();
  EXPECT_TRUE(TestedAt(100.05).empty());
  EXPECT_EQ(manager_->GetSoundOcclusionCursor(), nullptr);
  // Every stub is due again after at most 0.2 seconds.
  SetTime(100.3);
  manager_->UpdateSoundOcclusion();
  EXPECT_EQ(TestedAt(100.3), Places(0, 5));
}

// Taking any stub off the list sends the next walk to the head; without that it goes on at the cursor
// (whose stub is due again by then).
TEST_F(SoundOcclusion, RemovingAnyStubSendsTheWalkBackToTheHead) {
  struct Case {
    int removed;  // -1 none
    std::vector<int> testedNext;
  };
  const Case cases[] = {{-1, {4, 5, 6, 7, 8}}, {17, {0, 1, 2, 3, 4}}, {4, {0, 1, 2, 3, 5}}};
  for (const Case& c : cases) {
    for (auto& stub : stubs_) manager_->RemoveSoundSource(stub.get());
    stubs_.clear();
    for (int i = 0; i < 20; ++i) Stub({kEye.x, kEye.y, kEye.z + 10.0f * static_cast<float>(i + 1)});
    SetTime(200.0);
    manager_->UpdateSoundOcclusion();
    ASSERT_EQ(manager_->GetSoundOcclusionCursor(), stubs_[4].get());
    if (c.removed >= 0) {
      manager_->RemoveSoundSource(stubs_[static_cast<size_t>(c.removed)].get());
      EXPECT_EQ(manager_->GetSoundOcclusionCursor(), nullptr) << c.removed;
    }
    SetTime(200.3);
    manager_->UpdateSoundOcclusion();
    EXPECT_EQ(TestedAt(200.3), c.testedNext) << c.removed;
  }
}

// Only a playing stub within its range (times the sound engine's distance multiplier) is tested, and
// only while 3D sound, EAX and wall occlusion are on and a camera is current.
TEST_F(SoundOcclusion, OnlyPlayingStubsInRangeAreTestedWhileOcclusionIsOn) {
  struct Case {
    const char* what;
    bool speaking;
    float distance;
    float multiplier;
    void (*before)();
    void (*after)();
    bool tested;
  };
  auto none = [] {};
  const Case cases[] = {
      {"playing, in range", true, 500, 1, none, none, true},
      {"silent", false, 500, 1, none, none, false},
      {"at its range", true, kRange, 1, none, none, false},
      {"beyond the multiplied range", true, 600, 0.5f, none, none, false},
      {"within the multiplied range", true, 1500, 2, none, none, true},
      {"wall occlusion off", true, 500, 1, [] { gSoundEngine.SwitchWallOcclusionOff(); },
       [] { gSoundEngine.SwitchWallOcclusionOn(); }, false},
      {"EAX off", true, 500, 1, [] { gSoundEngine.SetEAXAvailable(false); },
       [] { gSoundEngine.SetEAXAvailable(true); }, false},
      {"3D sound off", true, 500, 1, [] { gGameFeel->Enabled_3D_sound = 0; },
       [] { gGameFeel->Enabled_3D_sound = 1; }, false},
  };
  double at = 300.0;
  for (const Case& c : cases) {
    CSoundStub* stub = Stub({kEye.x + c.distance, kEye.y, kEye.z});
    stub->SetSpeaking(c.speaking ? 1 : 0);
    gSoundEngine.SetMaxDistanceMult(c.multiplier);
    c.before();
    SetTime(at += 1.0);
    manager_->UpdateSoundOcclusion();
    EXPECT_EQ(TestedAt(stub, at), c.tested) << c.what;
    c.after();
    manager_->RemoveSoundSource(stub);
  }
  CSoundStub* stub = Stub({kEye.x + 500, kEye.y, kEye.z});
  gSoundEngine.SetMaxDistanceMult(1.0f);
  gCurrentCamera.reset();
  SetTime(at += 1.0);
  manager_->UpdateSoundOcclusion();
  EXPECT_FALSE(TestedAt(stub, at)) << "no camera";
}

// What stands between the camera and the stub: nothing leaves it clear; a wall object muffles it by how
// visible the object is, but the stub's own owner never does; a static wall of the free-space map (no
// object, so nothing to fade) muffles it fully.
TEST_F(SoundOcclusion, AWallMufflesTheStubByItsVisibilityButItsOwnerNever) {
  // One upright square, 100 units wide, in the plane x = 0 of the object, facing the camera (the query
  // hits front faces only).
  CMeshTemplate* wallTemplate = Template(6, {-1, -50, -50}, {1, 50, 50});
  CMeshData& mesh = wallTemplate->GetMesh();
  for (const CVector3& p :
       {CVector3(0, -50, -50), CVector3(0, 50, -50), CVector3(0, 50, 50), CVector3(0, -50, 50)}) {
    CVertex32 v{};
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    mesh.vertices.push_back(v);
  }
  mesh.triangles = {{{0, 2, 1}}, {{0, 3, 2}}};
  CMeshMaterial material;
  material.endTriangle = 2;
  material.obstacle = 1;
  mesh.materials.push_back(material);
  const CVector3 wallAt(kEye.x + 100, kEye.y, kEye.z);
  const CVector3 behind(kEye.x + 200, kEye.y, kEye.z);
  enum EWall { NONE, OBJECT, OWNER, STATIC };
  struct Case {
    const char* what;
    EWall wall;
    float fade;  // the wall object's script fade (channel 0), 0 not faded
    float level, lowFrequencyRatio, roomRatio;
  };
  // The static wall stays in the map: it comes last.
  const Case cases[] = {
      {"nothing between", NONE, 0, 0, 0.25f, 0},   {"a wall", OBJECT, 0, -2300, 0, 1},
      {"the stub's owner", OWNER, 0, 0, 0.25f, 0}, {"a half faded wall", OBJECT, 0.5f, -1150, 0, 0},
      {"a faded out wall", OBJECT, 1, 0, 0, 0},    {"a static wall", STATIC, 0, -2300, 0, 1},
  };
  double at = 400.0;
  for (const Case& c : cases) {
    CMeshObject* wall = c.wall == OBJECT || c.wall == OWNER ? Object("Wall", wallTemplate, wallAt) : nullptr;
    if (wall && c.fade > 0) {
      wall->blend.channels[0].active = 1;
      wall->blend.channels[0].targetValue = c.fade;
    }
    if (c.wall == STATIC) {
      AddMesh<CFSMFaceElement>(wallTemplate, Placed(wallAt));
      Enter();
    }
    CBaseObject* owner = c.wall == OWNER ? wall : Make("Speaker");
    CSoundStub* stub = Stub(behind, owner);
    SetTime(at += 1.0);
    manager_->UpdateSoundOcclusion();
    const CSoundStub::CState state = stub->GetState();
    EXPECT_TRUE(TestedAt(stub, at)) << c.what;
    EXPECT_EQ(state.occlusionType, 0) << c.what;
    EXPECT_FLOAT_EQ(state.occlusionLevel, c.level) << c.what;
    EXPECT_FLOAT_EQ(state.occlusionLFRatio, c.lowFrequencyRatio) << c.what;
    EXPECT_FLOAT_EQ(state.occlusionRoomRatio, c.roomRatio) << c.what;
    manager_->RemoveSoundSource(stub);
    if (owner != wall) manager_->DeleteObject(owner);
    if (wall) manager_->DeleteObject(wall);
  }
}

// A tested stub takes the reverb preset of the room box it is in, 0 outside every room.
TEST_F(SoundOcclusion, ATestedStubTakesTheEnvironmentOfItsRoom) {
  CTestBoxTemplate room(70, "Room", nullptr);
  room.SetDefaults();
  room.Is_room_box = 1;
  auto* hall = new CTestBoxObject();
  manager_->AddObject(hall, nullptr);
  hall->Rename("Hall");
  hall->SetScale({100, 100, 100});
  hall->SetPosition({kEye.x + 300, kEye.y, kEye.z});
  hall->EAX_Environment = 5;
  room.AddReference();
  hall->SetTemplate(&room);
  hall->GameStart(CGameTime::ZERO, -3, false);
  CSoundStub* inside = Stub({kEye.x + 300, kEye.y, kEye.z});
  CSoundStub* outside = Stub({kEye.x - 300, kEye.y, kEye.z});
  inside->SetRoomEnvironment(9);
  outside->SetRoomEnvironment(9);
  manager_->UpdateSoundOcclusion();
  EXPECT_EQ(inside->GetState().roomEnvironment, 5);
  EXPECT_EQ(outside->GetState().roomEnvironment, 0);
  manager_->RemoveSoundSource(inside);
  manager_->RemoveSoundSource(outside);
  manager_->DeleteObject(hall);
}

// The fade over a blend time of 2 seconds: a new manager gives 1; a change to true long after the start
// gives 1 at once and 0 two seconds later; a change back after one second turns 0.5 back to 1 in one
// second; the flag in force again changes nothing; a fade turned again half-way (one that was itself
// turned) goes on from the value it has, without a jump.
TEST_F(SoundOcclusion, TheSceneFadeFollowsTheCameraMode) {
  feel_.Camera_mode_switch_billboards_blend = 2.0f;
  struct Step {
    double seconds;
    int flag;  // -1 no change
    float value;
  };
  const Step steps[] = {
      {100.0, -1, 1.0f}, {100.0, 1, 1.0f},   {101.0, -1, 0.5f}, {102.0, -1, 0.0f}, {103.0, 1, 0.0f},
      {103.0, 0, 0.0f},  {103.5, -1, 0.25f}, {104.0, 0, 0.5f},  {104.0, 1, 0.5f},  {104.5, -1, 0.25f},
      {104.5, 0, 0.25f}, {105.5, -1, 0.75f}, {106.0, -1, 1.0f}, {110.0, -1, 1.0f},
  };
  for (const Step& s : steps) {
    SetTime(s.seconds);
    if (s.flag >= 0) manager_->OnCameraModeChanged(s.flag != 0);
    EXPECT_FLOAT_EQ(manager_->GetSceneFadeFactor(), s.value) << s.seconds << " flag " << s.flag;
  }
}

// The value is computed once a frame; scripts change the camera mode through gObjectManager.
TEST_F(SoundOcclusion, TheFadeIsComputedOncePerFrameAndScriptsTurnIt) {
  feel_.Camera_mode_switch_billboards_blend = 2.0f;
  SetTime(100.0);
  Run("gObjectManager:OnCameraModeChanged(true)");
  EXPECT_FLOAT_EQ(manager_->GetSceneFadeFactor(), 1.0f);
  GameFrame().CurrentFrameTime = CGameTime::FromSeconds(101.0);  // the same frame
  EXPECT_FLOAT_EQ(manager_->GetSceneFadeFactor(), 1.0f);
  SetTime(101.0);
  EXPECT_FLOAT_EQ(manager_->GetSceneFadeFactor(), 0.5f);
}

}  // namespace
