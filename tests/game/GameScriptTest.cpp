// The script system inside the game: the frame's collector, bound keys, and the savegame's script parts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "core/input/KeyBinds.h"
#include "core/settings/EngineFeel.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/StringPool.h"
#include "game/Game.h"
#include "game/SaveGame.h"
#include "properties/PropertyRegistry.h"
#include "script/TickScheduler.h"
#include "tests/script/ScriptFixture.h"

namespace {

class GameScripts : public test::ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterSettingsPropertyLists();
    InitPropertyLists();
    gEngineFeel = &engine_;
    gGameDebugFeel = &debug_;
    gSceneFeel = gActiveSceneFeel = &scene_;
    debug_.Use_uncompressed_savegame_format = 1;
  }
  void TearDown() override {
    gTickScheduler.RemoveAll();
    gEngineFeel = nullptr;
    gGameDebugFeel = nullptr;
    gSceneFeel = gActiveSceneFeel = nullptr;
    ScriptFixture::TearDown();
  }

  CEngineFeel engine_{1, nullptr};
  CGameDebugFeel debug_{1, nullptr};
  CSceneMainFeel scene_{2, nullptr};
};

TEST_F(GameScripts, TheCollectorRunsOnEveryNthFrame) {
  for (int interval : {3, 0}) {
    engine_.LUA_gc_call_interval = interval;
    debug_.Report_LUA_gc_stats = 1;
    std::vector<int> collected;
    for (uint32_t frame = 1; frame <= 9; ++frame) {
      gGame.CurrentFrame = frame;
      NewLines();
      gGame.Render(false);
      const auto lines = NewTexts();
      for (const std::string& line : lines) {
        if (line.rfind("LUA GC: ", 0) == 0 && line.find(" KB freed") != std::string::npos)
          collected.push_back(frame);
      }
    }
    EXPECT_EQ(collected, interval == 3 ? std::vector<int>({3, 6, 9}) : std::vector<int>()) << interval;
  }
}

// gGame makes a script's screen current (the screen hears it) and none again, and answers the game keys;
// a wrong argument is the binding's error and changes nothing.
TEST_F(GameScripts, TheGameObjectMakesAScreenCurrentAndAnswersTheGameKeys) {
  Run("screen = CLEUserInterfaceScreen:new()\n"
      "function screen:OnBecomeActive(old) activated = (activated or 0) + 1 end\n"
      "gGame:AddInterfaceScreen(screen)\n"
      "gGame:AddInterfaceScreen(screen)\n"
      "current = tostring(gGame:GetCurrentScreen() == screen)");
  ASSERT_NE(gGame.GetCurrentScreen(), nullptr);
  EXPECT_EQ(Global("activated"), "1");  // once: the second call found it current
  EXPECT_EQ(Global("current"), "true");
  EXPECT_NE(gLua.DoString("gGame:AddInterfaceScreen(5)"), 0);
  EXPECT_NE(gGame.GetCurrentScreen(), nullptr);
  Run("gGame:AddInterfaceScreen(nil)\ncurrent = tostring(gGame:GetCurrentScreen())");
  EXPECT_EQ(gGame.GetCurrentScreen(), nullptr);
  EXPECT_EQ(Global("current"), "nil");
  Run("screen:delete()");

  gGame.controlMode = 0;
  gGame.keyboardState.fill(0);
  gGame.previousKeyboardState.fill(0);
  gGame.keyboardState[30] = 0x80;  // A, game key 1
  gGame.gameKeyLatches[1] = 1;
  Run("first = tostring(gGame:IsGameKeyFirstTimePressed(1)) held = tostring(gGame:IsGameKeyPressed(1))\n"
      "other = tostring(gGame:IsGameKeyPressed(2))");
  // The script side's booleans are 1 and nil.
  EXPECT_EQ(Global("first"), "1");
  EXPECT_EQ(Global("held"), "1");
  EXPECT_EQ(Global("other"), "nil");
  gGame.previousKeyboardState[30] = 0x80;  // held since the frame before
  Run("first = tostring(gGame:IsGameKeyFirstTimePressed(1))");
  EXPECT_EQ(Global("first"), "nil");
  gGame.keyboardState.fill(0);
  gGame.previousKeyboardState.fill(0);
  gGame.gameKeyLatches.fill(0);
  // The music calls reach the sound engine, which is not running here: nothing is played.
  Run("gSoundEngine:_Music_Play('music') gSoundEngine:_Music_Stop()");
  EXPECT_NE(gLua.DoString("gSoundEngine:_Music_Play()"), 0);
}

TEST_F(GameScripts, ABoundKeyRunsItsCommandInTheScriptState) {
  Put("program/.keep", "");
  ASSERT_TRUE(fs_.MountDirectory("locals", Path("program").c_str()));
  Run("function Jump() jumped = (jumped or 0) + 1 end");
  CKeyBinds binds;
  binds.ExecuteLine("bind q Jump");
  std::array<uint8_t, 256> previous{}, current{};
  current[16] = 0x80;  // q
  binds.RunBoundCommands(current.data(), previous.data());
  EXPECT_EQ(Global("jumped"), "1");
  binds.ExecuteLine("jumped = 10");  // a console line
  EXPECT_EQ(Global("jumped"), "10");
}

TEST_F(GameScripts, SavingPassesThePathAsAStringAndWritesTheGlobalsAndTheTicks) {
  SetSavegameScenePath("scenes\\one.scene");
  Run("gSave = {Save = function(path) savedPath = path end}; gLevel = 3");
  const CPooledStringId event = gStringPool.FindOrAdd("OPEN-DOOR");
  const int64_t second = gCounterFrequency;
  gTickScheduler.AddTimedEvent(nullptr, CGameTime(5 * second), event, 0, CValue(), CValue(), 0, 0);
  gTickScheduler.AddTimedEvent(nullptr, CGameTime(2 * second), event, 1, CValue(), CValue(), 1, 0.5f);
  gTickScheduler.AddTimedEvent(nullptr, CGameTime(5 * second), event, 2, CValue(), CValue(), 0, 0);
  CGameTime time(1000);
  ASSERT_TRUE(SaveGame(0, &time, "it's"));
  // The name reaches the script whole: a quote in it cannot change the script text.
  const std::string expected = GetCurrentSaveDirectory() + "/it's.savegame";
  EXPECT_EQ(Global("savedPath"), expected);
  const std::string globals = test::ReadFile(expected + ".lb");
  EXPECT_NE(globals.find("gLevel"), std::string::npos);
  const std::string bytes = test::ReadFile(expected);
  EXPECT_NE(bytes.find("Slep"), std::string::npos);
  EXPECT_NE(bytes.find("Tick"), std::string::npos);

  // Loading brings the entries back in their order with their due times.
  gTickScheduler.RemoveAll();
  Run("savedPath = nil");
  CGameTime loaded;
  ASSERT_TRUE(SaveGame(1, &loaded, "it's"));
  EXPECT_EQ(Global("savedPath"), "nil");  // loading runs no save script
  const auto& pending = gTickScheduler.GetPending();
  ASSERT_EQ(pending.size(), 3u);
  const int64_t dues[] = {2 * second, 5 * second, 5 * second};
  const int32_t parameters[] = {1, 0, 2};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pending[i]->due.Ticks(), dues[i]) << i;
    EXPECT_EQ(pending[i]->event, event) << i;
    EXPECT_EQ(pending[i]->eventParameter, parameters[i]) << i;
  }
  EXPECT_EQ(pending[0]->repeat, 1);
  EXPECT_EQ(pending[0]->interval, 0.5f);
}

}  // namespace
