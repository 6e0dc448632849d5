#pragma once
// The game control's test fixture: a real physics world with a floor, a player character with idle and
// run animations standing on it, the third-person game camera current, and the frame as the game runs
// it (input, the control's step, the world's step).

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/GameControl.h"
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

namespace test {

class GameControlFixture : public test::PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    RegisterCharacterLayer();
    InitPropertyLists();
    savedLists_ = gCategoryLists;
    lists_.Load();
    gCategoryLists = &lists_;
    savedNow_ = GameFrame().CurrentFrameTime;
    savedElapsed_ = GameFrame().CurrentFrameElapsedTime;
    Run(PersonScript());
    gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
    camera_ = static_cast<GameCamera*>(gCurrentCamera.get());
    ASSERT_NE(gGameControl, nullptr);
    control_ = gGameControl;
    control_->Reset();
    // The game control lives on from test to test; its reset keeps the targetter's mode (a game's choice
    // that savegames keep), so every test starts from the mode a new control has.
    control_->Targetter.Mode = CTargetter::MODE_MANUAL;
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
    GameFrame().CurrentFrameElapsedTime = savedElapsed_;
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
  // The player character's script class "Person".
  virtual std::string PersonScript() const {
    return "gLua:RegisterClass('Person', 'CBaseCharacterObject')\n"
           "function Person:RequestCamera(name) end\n"
           "function Person:RequestBodyRotation(style) end\n"
           "function Person:OnPlayerAction(name) end\n"
           "function Person:GameUpdate() end\n";
  }
  // The player on a floor, standing.
  CBaseCharacterObject* Hero() {
    Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {0, 0, 0});
    CBaseCharacterObject* hero = MakeHero({});
    for (int i = 0; i < 60 && !hero->physicsInst->IsGrounded(); ++i) Frame();
    return hero;
  }
  // The player character "Hero" (20 high, of the class "Person") at (0, 0.5, 0) after its game start,
  // with the idle and run animations and the further slots (index, name, animation type).
  struct CSlot {
    int index;
    const char* name;
    int type;
  };
  CBaseCharacterObject* MakeHero(std::initializer_list<CSlot> more) {
    tmpl_ = std::make_unique<CBaseCharacterTemplate>(60, "Hero", nullptr);
    tmpl_->SetDefaults();
    tmpl_->Player_character = 1;
    tmpl_->GetMesh().boundingBox = CBoundingBox(CVector3(-5, 0, -5), CVector3(5, 20, 5));
    Slot(0, "Idle", 0);
    Slot(1, "Run-F", 10);
    for (const CSlot& slot : more) Slot(slot.index, slot.name, slot.type);
    auto* hero = new CBaseCharacterObject();
    tmpl_->AddReference();
    hero->SetTemplate(tmpl_.get());
    manager_->AddObject(hero, nullptr);
    hero->Rename("Hero");
    hero->LUA_class.Set("Person");
    hero->SetPosition(CVector3(0, 0.5f, 0));
    for (int phase = -3; phase <= 2; ++phase) hero->GameStart(CGameTime::ZERO, phase, false);
    return hero;
  }
  // One frame as the game runs it: the input, the control's step, the world's step, the input cleared.
  void Frame(float x = 0, float z = 0) {
    GameFrame().previousGameTime = now_;
    GameFrame().CurrentFrameElapsedTime = 0.0301f;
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
  float savedElapsed_ = 0;
};

}  // namespace test
