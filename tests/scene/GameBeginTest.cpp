// The object manager's game begin, frame update and end on a real script state: the begin's log lines
// and their order, the difficulty filter, the init calls in order, the savegame kind's reduced begin, the
// per-frame "GameUpdateCallback" and the end's list clean-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/GameFeel.h"
#include "core/time/GlobalTimer.h"
#include "game/SaveGame.h"
#include "script/TickScheduler.h"
#include "sound/SoundEngine.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

// The class "Guard", declared by the global script, records its calls in the global "calls"; the
// scene's local script adds the methods after "GameStart".
constexpr const char* kGlobalScript =
    "globalRan = 1\n"
    "gLua:RegisterClass('Guard', 'CBaseObject')\n"
    "calls = ''\n"
    "function note(self, what) calls = calls .. self.Name .. ':' .. what .. ' ' end\n"
    "function Guard:GameStart() note(self, 'GameStart') end\n";
constexpr const char* kLocalScript =
    "function Guard:OnInit() note(self, 'OnInit') end\n"
    "function Guard:OnInitLevel() note(self, 'OnInitLevel') end\n"
    "function Guard:OnLevelReloaded() note(self, 'OnLevelReloaded') end\n"
    "function Guard:Ring() rings = (rings or 0) + 1 end\n"
    "function Guard:GameUpdateCallback()\n"
    "  if self.Name == 'Broken' then error('broken') end\n"
    "  frames = (frames or 0) + 1\n"
    "end\n";

class GameBegin : public test::SceneScriptFixture {
 protected:
  void SetUp() override {
    SceneScriptFixture::SetUp();
    Put("globals/scripts/global.lua", kGlobalScript);
    Put("scenes/level/_local.lua", kLocalScript);
    previousScene_ = GetSavegameScenePath();
    SetSavegameScenePath("scenes\\level");
    feel_.Difficulty_level = 2;
    previousFeel_ = gGameFeel;
    gGameFeel = &feel_;
  }
  void TearDown() override {
    gTickScheduler.RemoveAll();
    gGameFeel = previousFeel_;
    SetSavegameScenePath(previousScene_);
    SceneScriptFixture::TearDown();
  }
  // A top-level object of the class "Guard" that takes the per-frame update (its class modifier).
  CBaseObject* MakeGuard(const char* name, const char* levels = "0123456789", CBaseObject* parent = nullptr) {
    CBaseObject* object = Make(name, "Guard", parent);
    object->Object_class_modifier.Set("guard");
    std::snprintf(object->Difficulty_levels, sizeof object->Difficulty_levels, "%s", levels);
    return object;
  }

  CGameFeel feel_{0, nullptr};  // not registered with any settings manager
  CGameFeel* previousFeel_ = nullptr;
  std::string previousScene_;
};

TEST_F(GameBegin, ALoadedSceneLogsItsStepsInOrderFiltersByDifficultyAndRunsTheInitCalls) {
  MakeGuard("Easy", "013");
  CBaseObject* hard = MakeGuard("Hard", "2");
  MakeGuard("Hard_child", "013", hard);  // children are never filtered
  NewTexts();
  EXPECT_TRUE(manager_->sBeginGame(CGameTime(0), 0));
  const std::vector<std::string> lines = NewTexts();

  const std::vector<std::string> expected = {"Starting game... (sBeginGame)", "Playing INIT scripts",
                                             "Playing INIT-LEVEL scripts", "Playing LEVEL-RELOADED scripts",
                                             "Starting game"};
  // While the begin runs the console puts its state string "(START GAME) " before each line.
  const auto endsWith = [](const std::string& line, const std::string& text) {
    return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    if (at < expected.size() && endsWith(line, expected[at])) ++at;
  }
  EXPECT_EQ(at, expected.size()) << ::testing::PrintToString(lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("om:sbegingame = ", 0), 0u) << lines.back();
  bool timed = false;
  for (const std::string& line : lines)
    timed = timed || line.find("load local scripts = ") != std::string::npos;
  EXPECT_TRUE(timed);

  EXPECT_EQ(manager_->FindObjectByName("Easy"), nullptr);
  EXPECT_NE(manager_->FindObjectByName("Hard"), nullptr);
  EXPECT_EQ(Global("globalRan"), "1");
  // Phase 0, then the init calls, each in Update-list order, one kind after the other.
  EXPECT_EQ(Global("calls"),
            "Hard:GameStart Hard_child:GameStart Hard:OnInit Hard_child:OnInit Hard:OnInitLevel "
            "Hard_child:OnInitLevel "
            "Hard:OnLevelReloaded Hard_child:OnLevelReloaded ");
  EXPECT_EQ(manager_->IsBeginningGame(), 0);
}

// The begin parks the sound listener far below the scene, unturned, before the scripts start: the scene
// sounds set off while the game starts are heard from nowhere near the objects until a camera places it.
TEST_F(GameBegin, TheBeginParksTheSoundListenerFarBelowTheScene) {
  MakeGuard("Guard");
  const float turned[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
  const float near[4] = {10, 20, 30, 1};
  gSoundEngine.SetListenerTransform(turned, near);
  ASSERT_TRUE(manager_->sBeginGame(CGameTime(0), 0));
  CSoundDevice& device = gSoundEngine.GetDevice();
  device.TakeListener();
  const float* position = device.GetListenerPosition();
  EXPECT_EQ(position[0], -1000.0f);
  EXPECT_EQ(position[1], -1000.0f);
  EXPECT_EQ(position[2], -1000.0f);
  const float* matrix = device.GetListenerMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST_F(GameBegin, ASavegameBeginNeitherFiltersNorRunsTheInitCallsButReloadsTheLevel) {
  MakeGuard("Easy", "013");
  manager_->sBeginGame(CGameTime(0), 1);
  EXPECT_NE(manager_->FindObjectByName("Easy"), nullptr);
  // No phase after -2 runs ("GameStart" is phase 0's).
  EXPECT_EQ(Global("calls"), "Easy:OnLevelReloaded ");
}

TEST_F(GameBegin, TheFrameCallsGameUpdateCallbackOnlyOnObjectsThatAskedForIt) {
  CBaseObject* asked = MakeGuard("Asked");
  MakeGuard("Silent");
  manager_->sBeginGame(CGameTime(0), 0);
  SetGlobal("asked", asked);
  Run("asked:EnableLUAGameUpdateCallback(true)");
  manager_->cBeginGame(CGameTime(0));  // the begin's own frame
  manager_->cGameUpdate(0.02f, CGameTime(100));
  EXPECT_EQ(Global("frames"), "2");
  Run("asked:EnableLUAGameUpdateCallback(false)");
  manager_->cGameUpdate(0.02f, CGameTime(200));
  EXPECT_EQ(Global("frames"), "2");
}

TEST_F(GameBegin, AFailingCallbackIsLoggedAndTheFrameGoesOn) {
  CBaseObject* first = MakeGuard("Broken");
  CBaseObject* second = MakeGuard("Second");
  manager_->sBeginGame(CGameTime(0), 0);
  first->EnableLUAGameUpdateCallback(true);
  second->EnableLUAGameUpdateCallback(true);
  manager_->cGameUpdate(0.02f, CGameTime(100));
  EXPECT_EQ(Global("frames"), "1");
}

TEST_F(GameBegin, ATimerDueExactlyAtTheFrameTimeRunsOneFrameLater) {
  CBaseObject* guard = MakeGuard("Timed");
  manager_->sBeginGame(CGameTime(0), 0);
  gTickScheduler.AddTimerCall(guard, CGameTime(1000), "Ring", 0, 1.0f);
  manager_->cGameUpdate(0.0f, CGameTime(1000));
  EXPECT_EQ(Global("rings"), "nil");
  manager_->cGameUpdate(0.0f, CGameTime(1001));
  EXPECT_EQ(Global("rings"), "1");
}

TEST_F(GameBegin, TheEndTakesEveryObjectOffTheManagersLists) {
  CBaseObject* guard = MakeGuard("Guard");
  manager_->sBeginGame(CGameTime(0), 0);
  ASSERT_TRUE(manager_->GetUpdateList().Contains(guard));
  manager_->ReleaseTerrainCells();
  manager_->EndGame();
  EXPECT_TRUE(manager_->GetUpdateList().IsEmpty());
}

}  // namespace
