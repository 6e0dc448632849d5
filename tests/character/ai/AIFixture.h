#pragma once
// Characters with an AI on the real physics world: the physics fixture with the character layer, a
// character template with senses and speeds, script class "Person" noting the AI's events in the global
// "calls", an AI map of one 20 x 20 tile (nodes at height 10, the tile from x, z = 0 to 100) given to
// the scene's object manager, and the frame clock set by hand.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ai/PathRequests.h"
#include "core/data/CategoryLists.h"
#include "core/frame/GameFrame.h"
#include "properties/PropertyRegistry.h"
#include "tests/physics/PhysicsFixture.h"
#include "tests/world/aimap/AIMapFixture.h"

namespace test {

class AIFixture : public PhysicsFixture {
 protected:
  // The AI map fixture's picture tiles.
  struct TileMaker : AIMapFixture {
    using AIMapFixture::MakeTile;
  };

  void SetUp() override {
    PhysicsFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Backup");
    ASSERT_TRUE(fs_.MountDirectory("backup", Path("Backup").c_str()));
    RegisterCharacterLayer();
    InitPropertyLists();
    savedLists_ = gCategoryLists;
    lists_.Load();
    gCategoryLists = &lists_;
    savedNow_ = GameFrame().CurrentFrameTime;
    savedElapsed_ = GameFrame().CurrentFrameElapsedTime;
    SetNow(100.0);
    Run("gLua:RegisterClass('Person', 'CBaseCharacterObject')\n"
        "function Person:GameUpdate() end\n"
        "function Person:OnPathFound() note(self, 'found') end\n"
        "function Person:OnNoPath() note(self, 'nopath') end\n"
        "function Person:OnPlayerSeen(p, glass) note(self, 'seen=' .. p.Name .. ',' .. glass) end\n"
        "function Person:OnCorpseSeen(c) note(self, 'corpse=' .. c.Name) end\n"
        "function Person:OnObjectSeen(o) note(self, 'object=' .. o.Name) end\n"
        "function Person:OnGenerateNoise(s) note(self, string.format('noise=%g', s)) end\n"
        "function Person:OnNoiseHeard(kind, at, s, closeness, source)\n"
        "  local from = source and source.Name or 'none'\n"
        "  note(self, string.format('heard=%d,%g,%.3f,%s', kind, s, closeness, from))\n"
        "end\n");
    tmpl_ = std::make_unique<CBaseCharacterTemplate>(60, "Guard", nullptr);
    tmpl_->SetDefaults();
    tmpl_->GetMesh().boundingBox = CBoundingBox(CVector3(-5, 0, -5), CVector3(5, 20, 5));
    tmpl_->Eyes_height = 0.9f;
    tmpl_->Target_height = 0.9f;
    tmpl_->Visibility_range = 100.0f;
    tmpl_->Front_quarter_angle = 90.0f;
    tmpl_->Front_quarter_angle_at_zero = 180.0f;
    tmpl_->Visibility_angle_exponent = 1.0f;
    tmpl_->Visibility_check_interval = 1.0f;
    tmpl_->Turn_speed = 180.0f;
    tmpl_->Walk_F_speed = 10.0f, tmpl_->Walk_LR_speed = 8.0f, tmpl_->Walk_B_speed = 6.0f;
    tmpl_->Run_F_speed = 30.0f, tmpl_->Run_LR_speed = 20.0f, tmpl_->Run_B_speed = 15.0f;
    tmpl_->Sneak_F_speed = 5.0f, tmpl_->Sneak_LR_speed = 4.0f, tmpl_->Sneak_B_speed = 3.0f;
    SetAIMapHeightRange(0.0f, 100.0f);
    map_ = std::make_unique<CAIMap>();
    std::vector<std::string> picture(20, std::string(20, 'o'));
    tile_ = AddTile(TileMaker::MakeTile(picture));
    FinishMap();
    savedMap_ = manager_->GetAIMap();
    manager_->SetAIMap(map_.get());
    queue_ = CPathRequestQueue::Of(map_.get());
    NewLines();
  }
  void TearDown() override {
    manager_->SetAIMap(savedMap_);
    manager_.reset();  // the characters go before their template and the map
    map_.reset();
    tmpl_.reset();
    gCategoryLists = savedLists_;
    GameFrame().CurrentFrameTime = savedNow_;
    GameFrame().CurrentFrameElapsedTime = savedElapsed_;
    PhysicsFixture::TearDown();
  }
  CAIMapTile* AddTile(std::unique_ptr<CAIMapTile> tile) {
    map_->Tiles.push_back(std::move(tile));
    return map_->Tiles.back().get();
  }
  void FinishMap() {
    map_->Bounds.Reset();
    for (const auto& tile : map_->Tiles) map_->Bounds.Expand(tile->Bounds);
    map_->BuildOctree();
  }
  static void SetNow(double seconds) { GameFrame().CurrentFrameTime = CGameTime::FromSeconds(seconds); }
  static void AdvanceNow(double seconds) {
    GameFrame().CurrentFrameTime = GameFrame().CurrentFrameTime + CGameTime::FromSeconds(seconds);
  }

  // A character of the template at the position, facing +z, on its lists.
  CBaseCharacterObject* Person(const char* name, const CVector3& at, bool player = false) {
    auto* character = new CBaseCharacterObject();
    tmpl_->AddReference();
    character->SetTemplate(tmpl_.get());
    manager_->AddObject(character, nullptr);
    character->Rename(name);
    character->LUA_class.Set("Person");
    character->SetPosition(at);
    for (int phase = -3; phase <= 2; ++phase) character->GameStart(CGameTime::ZERO, phase, false);
    if (player) character->SetPlayerCharacter(true);
    return character;
  }
  // A point one above the map's node.
  CVector3 Node(int32_t c, int32_t r) const {
    return tile_->GetNodePosition(c, r) + CVector3(0.0f, 1.0f, 0.0f);
  }
  std::string Calls() { return Global("calls"); }
  void ClearCalls() { Run("calls = ''"); }

  CCategoryLists lists_;
  CCategoryLists* savedLists_ = nullptr;
  CGameTime savedNow_;
  float savedElapsed_ = 0.0f;
  std::unique_ptr<CBaseCharacterTemplate> tmpl_;
  std::unique_ptr<CAIMap> map_;
  CAIMap* savedMap_ = nullptr;
  CAIMapTile* tile_ = nullptr;
  CPathRequestQueue* queue_ = nullptr;
};

}  // namespace test
