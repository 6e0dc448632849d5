// The game control on a real physics world: the player's movement input turned by the camera, the
// drive input and its locks, taking and leaving vehicles, the "GAME" group's chunks, the camera
// settings' easing and field of view, the camera effects, occluder fading and deleted objects.

#include "character/GameControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/vehicles/VehicleObject.h"
#include "core/data/CategoryLists.h"
#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "render/camera/GameCamera.h"
#include "scene/ObjectManager.h"
#include "tests/physics/PhysicsFixture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::string_literals;

class GameControlTest : public test::PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    RegisterCharacterLayer();
    InitPropertyLists();
    savedLists_ = gCategoryLists;
    lists_.Load();
    gCategoryLists = &lists_;
    savedNow_ = GameFrame().CurrentFrameTime;
    Run("gLua:RegisterClass('Person', 'CBaseCharacterObject')\n"
        "function Person:RequestCamera(name) end\n"
        "function Person:GameUpdate() end\n");
    gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
    camera_ = static_cast<GameCamera*>(gCurrentCamera.get());
    ASSERT_NE(gGameControl, nullptr);
    control_ = gGameControl;
    control_->Reset();
    GameFrame().CurrentFrameTime = now_;
  }
  void TearDown() override {
    control_->Reset();
    gCurrentCamera.reset();
    manager_.reset();
    for (size_t i = 0; i < sets_.size(); ++i)
      tmpl_->GetAnimationSlot(static_cast<int>(i))->GetAnimationSetRef() = nullptr;
    tmpl_.reset();
    gCategoryLists = savedLists_;
    GameFrame().CurrentFrameTime = savedNow_;
    PhysicsFixture::TearDown();
  }
  void Slot(int index, const char* name, int type) {
    auto set = std::make_unique<CAnimationSet>();
    set->state = CAnimationSet::STATE_BINARY;
    set->duration = 1.0f;
    auto slot = std::make_unique<CAnimationSlot>(index);
    slot->Name = name;
    slot->Time = 1.0f;
    slot->Looped = 1;
    slot->GetAnimationSetRef() = set.get();
    tmpl_->SetAnimationSlot(index, std::move(slot));
    tmpl_->AnimationTypes.MakeCell(0, type)->values = {index};
    sets_.push_back(std::move(set));
  }
  // The player on a floor, standing.
  CBaseCharacterObject* Hero() {
    Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {0, 0, 0});
    tmpl_ = std::make_unique<CBaseCharacterTemplate>(60, "Hero", nullptr);
    tmpl_->SetDefaults();
    tmpl_->Player_character = 1;
    tmpl_->GetMesh().boundingBox = CBoundingBox(CVector3(-5, 0, -5), CVector3(5, 20, 5));
    Slot(0, "Idle", 0);
    Slot(1, "Run-F", 10);
    auto* hero = new CBaseCharacterObject();
    tmpl_->AddReference();
    hero->SetTemplate(tmpl_.get());
    manager_->AddObject(hero, nullptr);
    hero->Rename("Hero");
    hero->LUA_class.Set("Person");
    hero->SetPosition(CVector3(0, 0.5f, 0));
    for (int phase = -3; phase <= 2; ++phase) hero->GameStart(CGameTime::ZERO, phase, false);
    for (int i = 0; i < 60 && !hero->physicsInst->IsGrounded(); ++i) Frame();
    return hero;
  }
  // One frame as the game runs it: the input, the control's step, the world's step, the input cleared.
  void Frame(float x = 0, float z = 0) {
    GameFrame().previousGameTime = now_;
    control_->AddMoveInput(x, z);
    control_->Update();
    control_->ClearInput();
    Run(0.0301);
    GameFrame().CurrentFrameTime = now_;
  }
  CVehicleObject* Vehicle(const char* name, const CVector3& at, bool drivable) {
    auto* vehicle = new CVehicleObject();
    manager_->AddObject(vehicle, nullptr);
    vehicle->Rename(name);
    vehicle->SetPosition(at);
    if (drivable) vehicle->GrantPlayerControl(true);
    return vehicle;
  }
  std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    for (auto& line : NewLines()) lines.push_back(std::to_string(line.first) + " " + line.second);
    return lines;
  }
  // The "GAME" group written alone; its payload's chunks as (tag, size) and the file's bytes.
  std::string Save(const std::string& name) {
    const std::string path = Path(name);
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, path.c_str(), nullptr, nullptr, true));
    gChunkSaver.SetIdLimit(1 << 30);
    gChunkSaver.BeginChunk("GAME");
    control_->Serialize(ChunkSaver::MODE_WRITE);
    gChunkSaver.EndChunk("GAME");
    EXPECT_TRUE(gChunkSaver.Close());
    gChunkSaver.SetIdLimit(0);
    return test::ReadFile(path);
  }
  void Load(const std::string& name) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, Path(name).c_str()));
    gChunkSaver.SetIdLimit(1 << 30);
    gChunkSaver.BeginChunk("GAME");
    control_->Serialize(ChunkSaver::MODE_READ);
    gChunkSaver.EndChunk("GAME");
    gChunkSaver.ResolveFixUps();
    gChunkSaver.ClearPassState();
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
  }
  struct CChunk {
    std::string tag;
    int32_t size;
    size_t at;  // the payload's offset in the file
  };
  static std::vector<CChunk> Chunks(const std::string& bytes) {
    std::vector<CChunk> chunks;
    for (size_t at = 8; at + 8 <= bytes.size();) {
      int32_t size;
      std::memcpy(&size, bytes.data() + at + 4, 4);
      chunks.push_back({bytes.substr(at, 4), size, at + 8});
      at += 8 + static_cast<size_t>(size);
    }
    return chunks;
  }

  CGameControl* control_ = nullptr;
  GameCamera* camera_ = nullptr;
  std::unique_ptr<CBaseCharacterTemplate> tmpl_;
  std::vector<std::unique_ptr<CAnimationSet>> sets_;
  CCategoryLists lists_;
  CCategoryLists* savedLists_ = nullptr;
  CGameTime savedNow_;
};

TEST_F(GameControlTest, ForwardInputWithTheCameraYawedMovesThePlayerAlongTheView) {
  CBaseCharacterObject* hero = Hero();
  camera_->camRotation = Vector(0, 90, 0, 1);
  Vector view;
  camera_->GetViewDirection(view);
  const CVector3 start(hero->renderMatrix.m[3][0], 0, hero->renderMatrix.m[3][2]);
  for (int i = 0; i < 30; ++i) Frame(0, -1);
  const CVector3 end(hero->renderMatrix.m[3][0], 0, hero->renderMatrix.m[3][2]);
  CVector3 moved = end - start;
  ASSERT_GT(moved.length(), 5.0f);
  moved = moved * (1.0f / moved.length());
  const float horizontal = std::sqrt(view.x * view.x + view.z * view.z);
  EXPECT_GT((moved.x * view.x + moved.z * view.z) / horizontal, 0.98f);
  // Released, the player stands.
  for (int i = 0; i < 10; ++i) Frame();
  const CVector3 stop(hero->renderMatrix.m[3][0], 0, hero->renderMatrix.m[3][2]);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_LT((CVector3(hero->renderMatrix.m[3][0], 0, hero->renderMatrix.m[3][2]) - stop).length(), 0.5f);
  // The body faces the view: its yaw is the camera's less 180.
  EXPECT_NEAR(std::fmod(hero->GetLocalRotation().y + 360.0f, 360.0f), 270.0f, 1.0f);
}

TEST_F(GameControlTest, ClearInputKeepsTheJumpKeyAndTheLocksShapeTheDriveInput) {
  CVehicleObject* car = Vehicle("Car", {0, 0, 0}, true);
  control_->PlayerVehicle = car;
  control_->SetJumpKeyDown(true);
  control_->AddMoveInput(0.5f, -1);
  control_->AddMoveFlags(MOVE_JUMP);
  control_->SetActionRequest(1);
  control_->PassDriveInput();
  EXPECT_FLOAT_EQ(car->GetDriveInput().steering, 0.5f);
  EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, -1);
  EXPECT_FLOAT_EQ(car->GetDriveInput().handbrake, 1);
  control_->ClearInput();
  EXPECT_EQ(control_->JumpKeyDown, 1);
  EXPECT_EQ(control_->MoveX, 0);
  EXPECT_EQ(control_->MoveFlags, 0u);
  EXPECT_EQ(control_->RequestedAction, 0);

  const struct {
    bool steering, throttle, handbrake, jump;
    float wantSteering, wantThrottle, wantHandbrake;
  } cases[] = {
      {true, false, false, true, 0, -1, 1},    // no steering
      {false, true, true, false, 0.5f, 0, 1},  // the handbrake value acts as a held jump key
      {false, true, false, true, 0.5f, 0, 0},  // ... and as a released one
  };
  for (const auto& c : cases) {
    control_->SetJumpKeyDown(c.jump);
    control_->AddMoveInput(0.5f - control_->MoveX, -1 - control_->MoveZ);
    control_->LockVehicleControl(c.steering, c.throttle, c.handbrake);
    EXPECT_FLOAT_EQ(car->GetDriveInput().steering, c.wantSteering) << c.steering << c.throttle << c.handbrake;
    EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, c.wantThrottle) << c.steering << c.throttle << c.handbrake;
    EXPECT_FLOAT_EQ(car->GetDriveInput().handbrake, c.wantHandbrake)
        << c.steering << c.throttle << c.handbrake;
  }
  control_->PlayerVehicle = nullptr;
}

TEST_F(GameControlTest, SetPlayerVehicleLeavesAndThenTakesTheNearestDrivableVehicleWithin1000) {
  CBaseCharacterObject* hero = Hero();
  const CVector3 at(hero->renderMatrix.m[3][0], hero->renderMatrix.m[3][1], hero->renderMatrix.m[3][2]);
  Vehicle("Wreck", at + CVector3(300, 0, 0), false);
  Vehicle("First", at + CVector3(0, 0, 500), true);
  CVehicleObject* second = Vehicle("Second", at + CVector3(-500, 0, 0), true);
  Vehicle("Far", at + CVector3(1500, 0, 0), true);
  CVehicleObject* first = static_cast<CVehicleObject*>(manager_->FindObjectByName("First"));
  ASSERT_NE(first, nullptr);
  NewLines();

  control_->SetPlayerVehicle(first);
  EXPECT_EQ(control_->GetPlayerVehicle(), first);
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_VEHICLE);
  EXPECT_TRUE(first->IsUnderPlayerControl());
  control_->SetPlayerVehicle(nullptr);
  EXPECT_EQ(control_->GetPlayerVehicle(), nullptr);
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_PLAYER);
  EXPECT_FALSE(first->IsUnderPlayerControl());
  // Of the two at 500, the later one in the scene.
  control_->SetPlayerVehicle(nullptr);
  EXPECT_EQ(control_->GetPlayerVehicle(), second);
  const std::vector<std::string> lines = Logged();
  EXPECT_EQ(lines, (std::vector<std::string>{"0 Character Hero take control over vehicle First.",
                                             "0 Character Hero lost control over vehicle First,",
                                             "0 Character Hero take control over vehicle Second."}));
  control_->SetPlayerVehicle(nullptr);
  // Nothing within reach: the error, nothing taken.
  second->SetPosition(at + CVector3(-1200, 0, 0));
  first->SetPosition(at + CVector3(0, 0, 1001));
  NewLines();
  control_->SetPlayerVehicle(nullptr);
  EXPECT_EQ(control_->GetPlayerVehicle(), nullptr);
  EXPECT_EQ(Logged(), std::vector<std::string>{"1 Can't find vehicle, to take control over it"});
}

TEST_F(GameControlTest, TheGameGroupHoldsItsChunksInOrderAndALoadedGroupSavesTheSameBytes) {
  const std::string bytes = Save("game1");
  const std::vector<CChunk> chunks = Chunks(bytes);
  std::string layout;
  for (const CChunk& c : chunks) layout += c.tag + " " + std::to_string(c.size) + ", ";
  EXPECT_EQ(
      layout,
      "camS 237, Cmod 4, gcon 848, Lobj 4, LPos 12, LRot 12, LZom 4, $Vel 4, $SCT 4, gcon 869, gcon 28, "
      "$SKB 8, SCDa 40, SCDa 40, tar1 17, tar2 142, ");
  ASSERT_EQ(chunks.size(), 16u);
  EXPECT_EQ(bytes.substr(chunks[1].at, 4), std::string(4, '\0'));
  const std::string second = bytes.substr(chunks[9].at, 869);
  EXPECT_EQ(second[774], 1);                          // TPPMode
  EXPECT_EQ(second.substr(864, 4), "\0\0\x48\x42"s);  // CameraLengthDistance 50
  // The settings in force appear twice: as "camS" and inside the second image.
  EXPECT_EQ(bytes.substr(chunks[0].at, 237), second.substr(292, 237));

  // A changed control reads the group back whole.
  control_->CameraMode = CAMERA_MODE_LOCKED;
  control_->TPPMode = 0;
  control_->CameraLengthDistance = 7;
  control_->Targetter.Range = 3;
  Load("game1");
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_PLAYER);
  EXPECT_EQ(control_->TPPMode, 1);
  EXPECT_FLOAT_EQ(control_->CameraLengthDistance, 50);
  EXPECT_FLOAT_EQ(control_->Targetter.Range, 30);
  EXPECT_EQ(Save("game2"), bytes);
}

TEST_F(GameControlTest, AVehicleSavedInItsCameraModeComesBackWithTheMode) {
  CVehicleObject* car = Vehicle("Car", {0, 0, 0}, true);
  control_->SetPlayerVehicle(car);
  Save("game3");
  control_->SetPlayerVehicle(nullptr);
  ASSERT_EQ(control_->CameraMode, CAMERA_MODE_PLAYER);
  gChunkSaver.RegisterLoadedObject(car);
  Load("game3");
  gChunkSaver.ClearLoadedObjects();
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_VEHICLE);
  EXPECT_EQ(control_->GetPlayerVehicle(), car);
  control_->PlayerVehicle = nullptr;
}

TEST_F(GameControlTest, ChunksOfAWrongSizeAreLoggedAndTheirFieldsKeepTheirValues) {
  // A group with a short "camS", a long first "gcon" and a "tar1" of the wrong size.
  const std::string path = Path("bad");
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, path.c_str(), nullptr, nullptr, true));
  gChunkSaver.BeginChunk("GAME");
  std::vector<uint8_t> junk(900, 0xAB);
  gChunkSaver.SaveItem("camS", junk.data(), 200);
  int32_t mode = CAMERA_MODE_LOCKED;
  gChunkSaver.SaveItem("Cmod", mode);
  gChunkSaver.SaveItem("gcon", junk.data(), 849);
  gChunkSaver.SaveItem("tar1", junk.data(), 16);
  gChunkSaver.EndChunk("GAME");
  ASSERT_TRUE(gChunkSaver.Close());
  const float fov = control_->CameraSettingsActual.CurrentFOV;
  NewLines();
  Load("bad");
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_LOCKED);  // the sound chunk is taken
  EXPECT_FLOAT_EQ(control_->CameraSettingsActual.CurrentFOV, fov);
  EXPECT_EQ(control_->BackShockActive, 0);
  EXPECT_EQ(control_->Targetter.Mode, CTargetter::MODE_MANUAL);
  int refused = 0;
  for (const std::string& line : Logged())
    if (line.find("instead of") != std::string::npos) ++refused;
  EXPECT_EQ(refused, 3);
}

TEST_F(GameControlTest, SettingsOfTheIdentifierInForceAreRefusedAndAnEaseOutIsAtSinQuarterPiHalfway) {
  CCameraSettings settings = control_->CameraSettings;
  settings.ID = 7;
  settings.InterpolationType = 2;
  settings.ChangeCameraTime = 1;
  settings.CameraDistance = 140;  // from 40
  NewLines();
  control_->UseNewSettings(settings, true);
  control_->UseNewSettings(settings, true);
  EXPECT_EQ(Logged(),
            std::vector<std::string>{"0 UseNewSettings canceled. CameraSettingsActual.ID=7, settings.ID=7"});
  GameFrame().CurrentFrameTime = now_ + CGameTime::FromSeconds(0.5);
  const float e = control_->StepSettingsTransition();
  EXPECT_NEAR(e, 0.70710678f, 1e-4f);
  EXPECT_NEAR(control_->CameraSettingsActual.CameraDistance, 40 + 100 * 0.70710678f, 1e-2f);
  EXPECT_TRUE(control_->SettingsTransitionActive);
  GameFrame().CurrentFrameTime = now_ + CGameTime::FromSeconds(1.0);
  control_->StepSettingsTransition();
  EXPECT_FALSE(control_->SettingsTransitionActive);
  EXPECT_FLOAT_EQ(control_->CameraSettingsActual.CameraDistance, 140);

  // An immediate change sets every eased field at once.
  settings.ID = 8;
  settings.ChangeCameraTime = 0;
  settings.DownLimit = -3;
  settings.LookAtPoint[1] = 6;
  control_->UseNewSettings(settings, true);
  EXPECT_FLOAT_EQ(control_->CameraSettingsActual.DownLimit, -3);
  EXPECT_FLOAT_EQ(control_->LookAtPointCopy.y, 6);
  EXPECT_FALSE(control_->SettingsTransitionActive);
}

TEST_F(GameControlTest, SetFovHoldsTheFieldOfViewFromTheNextFrameWhateverTheWheel) {
  control_->SetFov(60);
  control_->CameraSettingsActual.CurrentFOV = 45;
  for (float wheel : {0.0f, 40.0f, -40.0f}) {
    control_->FovInput = wheel;
    control_->UpdateCamera();
    EXPECT_FLOAT_EQ(control_->GetCameraFOV(), 60) << wheel;
    EXPECT_FLOAT_EQ(gGameCameraInputs.fieldOfView, 60) << wheel;
  }
  gGameCameraInputs = CGameCameraInputs();
}

TEST_F(GameControlTest, CameraEffectsStayWithinTheirStrengthAndZeroSpansGiveNoNaN) {
  control_->StartQuakeEffect(now_, 2.0f, 3.0f, 5.0f, 1.3f, 0.7f);
  for (int i = 0; i <= 25; ++i) {
    const double seconds = i * 0.09;
    GameFrame().CurrentFrameTime = now_ + CGameTime::FromSeconds(seconds);
    control_->UpdateCameraEffects();
    if (seconds >= 2.0) {
      EXPECT_FALSE(control_->QuakeActive);
      EXPECT_FALSE(camera_->quakeActive);
      continue;
    }
    const float fade = static_cast<float>(1 - seconds / 2.0);
    EXPECT_LE(std::fabs(camera_->quakeOffsetA), 3.0f * fade + 1e-5f) << seconds;
    EXPECT_LE(std::fabs(camera_->quakeOffsetB), 5.0f * fade + 1e-5f) << seconds;
  }
  // A back shock that has not begun holds the quake.
  control_->StartQuakeEffect(now_, 2.0f, 3.0f, 5.0f, 1.3f, 0.7f);
  control_->StartBackShockEffect(now_ + CGameTime::FromSeconds(5), 1.0f, 4.0f, 0.5f);
  camera_->quakeOffsetA = 99;
  GameFrame().CurrentFrameTime = now_ + CGameTime::FromSeconds(0.3);
  control_->UpdateCameraEffects();
  EXPECT_EQ(camera_->quakeOffsetA, 99);

  const struct {
    float duration, peak;
    double at;
    float want;
  } shocks[] = {
      {0.0f, 0.5f, 0.0, 0.0f},  // no span: over at its start
      {0.0f, 1.0f, 0.0, 4.0f},  // ... with the peak at the end: full strength
      {1.0f, 1.0f, 1.0, 4.0f},  // a peak of 1 at its end keeps the full strength
      {1.0f, 0.0f, 0.0, 4.0f},  // peak 0 starts at full strength
      {1.0f, 0.5f, 0.25, 2.0f},
  };
  for (const auto& s : shocks) {
    control_->StopQuakeEffect();
    control_->StartBackShockEffect(now_, s.duration, 4.0f, s.peak);
    GameFrame().CurrentFrameTime = now_ + CGameTime::FromSeconds(s.at);
    control_->UpdateCameraEffects();
    EXPECT_TRUE(std::isfinite(camera_->backShock));
    EXPECT_NEAR(camera_->backShock, s.want, 1e-4f) << s.duration << " " << s.peak << " " << s.at;
    if (s.duration == 0) EXPECT_FALSE(control_->BackShockActive);
  }
  control_->StopBackShockEffect();
  EXPECT_EQ(camera_->backShock, 0);
}

TEST_F(GameControlTest, AnOccluderNoLongerMarkedFadesBackInTheNextSteppedFrame) {
  CMeshObject* wall = Object("Wall", Template(5), {0, 0, 50});
  wall->GetTemplate()->Blending_time = 0;
  wall->GetTemplate()->Blending_value = 0.7f;
  manager_->AddObjectToBlendedList(wall);
  wall->occluderBlendState = 2;  // marked by this frame's occluder test
  Run(0.0301);
  control_->UpdateObjectBlending();
  EXPECT_EQ(wall->occluderBlendState, 0);
  EXPECT_NEAR(wall->blend.GetValue(now_, 1), 0.7f, 1e-5f);
  // A frame in which the world does not step changes nothing.
  detail_->Update();
  ASSERT_FALSE(CPhysicsWorld::SteppedThisFrame());
  control_->UpdateObjectBlending();
  EXPECT_EQ(wall->occluderBlendState, 0);
  EXPECT_TRUE(manager_->GetBlendedList().Contains(wall));
  // Stepped and no longer marked: faded back in, off the list.
  Run(0.0301);
  control_->UpdateObjectBlending();
  EXPECT_EQ(wall->occluderBlendState, 1);
  EXPECT_NEAR(wall->blend.GetValue(now_, 1), 0.0f, 1e-5f);
  EXPECT_FALSE(manager_->GetBlendedList().Contains(wall));
}

TEST_F(GameControlTest, ADeletedLinkedOrTargettedObjectIsForgottenAndTheCameraGoesBackToThePlayer) {
  CMeshObject* post = Object("Post", Template(5), {0, 0, 50});
  control_->CameraMode = CAMERA_MODE_LINKED;
  control_->LinkedObject = post;
  control_->Targetter.Selected = post;
  control_->Targetter.LineOfSight.Target = post;
  manager_->DeleteObject(post);
  EXPECT_EQ(control_->LinkedObject, nullptr);
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_PLAYER);
  EXPECT_EQ(control_->Targetter.Selected, nullptr);
  EXPECT_EQ(control_->Targetter.GetTargettedObject(), nullptr);
}

TEST_F(GameControlTest, ChangeModeResetsTheTargetterOnlyOnAChange) {
  control_->Targetter.ChangeMode(1, true);
  control_->Targetter.Range = 5;
  control_->Targetter.ChangeMode(1, true);
  EXPECT_FLOAT_EQ(control_->Targetter.Range, 5);
  control_->Targetter.ChangeMode(0, true);
  EXPECT_FLOAT_EQ(control_->Targetter.Range, 30);
}

}  // namespace
