// How the demo level's events and cutscenes end in the real game program, headless (SDL's offscreen
// driver, Mesa llvmpipe, the fixed frame step): a level switch, an explosion and a long fall reach the
// level's objects without a script error; the gate's cutscene started twenty times with its music runs
// its line once each time; a chain of cutscenes that never ends (each one's end plays the next) ends at
// a savegame's load, and none plays over the loaded level.
#include <gtest/gtest.h>

#include <string>

#include "tests/main/DemoLevelDriver.h"
#include "tests/support/TempDir.h"

namespace {

// How often the text stands in the log.
int Count(const std::string& log, const std::string& text) {
  int count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

// One run of the game on a fresh data copy with the driver (the level's cutscenes kept when asked);
// the log once the driver printed "e2e: done" and the game ended cleanly.
std::string Play(const std::string& name, const std::string& driver, bool keepCutscenes) {
  test::CTempDir program, data;
  test::CopyDemoData(data);
  test::WriteDemoLocalSettings(program);
  test::AppendDemoDriver(data, driver.c_str(), keepCutscenes);
  test::CDemoGame game(program, data, "stellwright-endings-" + name + "." + std::to_string(getpid()));
  EXPECT_TRUE(game.Start(""));
  const bool done = game.WaitForLog("e2e: done");
  EXPECT_TRUE(game.StopCleanly());
  const std::string log = game.Log();
  EXPECT_TRUE(done) << log;
  return log;
}

// The engine's events on the base class, each counted and passed on to the handler the level's data
// gives (a missing one is a script error, as the engine's own call of it would be). At frame 5 the hero
// sets off an explosion round itself; at frame 20 it is lifted 60 units and falls; at frame 60 the
// level switches to itself (its savegame of the switch) and, 10 frames into the level again, the run
// ends.
constexpr const char* kEventsDriver =
    "gE2eFrame = gE2eFrame or 0\n"
    "local function Counted(class, name)\n"
    "  local handler = class[name]\n"
    "  class[name] = function(self, ...)\n"
    "    gConsole:print('e2e: event ' .. name)\n"
    "    return handler(self, ...)\n"
    "  end\n"
    "end\n"
    "if not e2eCounted then\n"
    "  e2eCounted = true\n"
    "  Counted(CBaseObject, 'OnSwitchLevel')\n"
    "  Counted(CObjectManager, 'OnSwitchLevel')\n"
    "  Counted(CBaseObject, 'OnHitByWave')\n"
    "  Counted(CBaseObject, 'OnHitGround')\n"
    "end\n"
    "local levelUpdate = DemoLevel.GameUpdateCallback\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  gE2eFrame = gE2eFrame + 1\n"
    "  local hero = gObjectManager:FindObjectByName('Hero')\n"
    "  if gE2eFrame == 5 then\n"
    "    gConsole:print('e2e: explosion')\n"
    "    hero:GenerateExplosionWave(50)\n"
    "  end\n"
    "  if gE2eFrame == 20 then\n"
    "    gConsole:print('e2e: fall')\n"
    "    local p = hero:GetPosition()\n"
    "    hero:SetPosition(CVector3:instance(p.x, p.y + 60, p.z))\n"
    "  end\n"
    "  if gE2eFrame == 60 then\n"
    "    gConsole:print('e2e: switch')\n"
    "    gSceneLoader:SwitchLevel('demo')\n"
    "  end\n"
    "  if gE2eFrame == 70 then gConsole:print('e2e: done') end\n"
    "end\n";

TEST(DemoEndings, ALevelSwitchAnExplosionAndALongFallLogNoScriptError) {
  const std::string log = Play("events", kEventsDriver, false);
  for (const char* step : {"e2e: explosion", "e2e: fall", "e2e: switch", "Scene loader mode: SWITCH LEVEL"})
    EXPECT_NE(log.find(step), std::string::npos) << step;
  EXPECT_GE(Count(log, "e2e: event OnHitByWave"), 1) << "the explosion reached an object";
  EXPECT_GE(Count(log, "e2e: event OnHitGround"), 1) << "the hero landed after its fall";
  // Every object of the Update list, then the object manager once.
  EXPECT_GE(Count(log, "e2e: event OnSwitchLevel"), 20);
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  for (const std::string& line : test::ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
}

// From frame 3 the level plays the gate's cutscene (as its trigger does) whenever none plays, twenty
// times; each is ended two frames after its start, when its music has begun, and the level's music
// plays again at its end (the level's own handler).
constexpr const char* kGateDriver =
    "local e2eFrame, starts, startedAt = 0, 0, nil\n"
    "local levelUpdate = DemoLevel.GameUpdateCallback\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame < 3 then return end\n"
    "  if gGame:IsCutsceneActive() then\n"
    "    if startedAt and e2eFrame == startedAt + 2 then gGame:SkipCutscene() end\n"
    "  elseif starts < 20 then\n"
    "    starts, startedAt = starts + 1, e2eFrame\n"
    "    gConsole:print('e2e: start ' .. starts)\n"
    "    gGame:PlayCutscene('gate', self)\n"
    "  elseif startedAt then\n"
    "    startedAt = nil\n"
    "    gConsole:print('e2e: done')\n"
    "  end\n"
    "end\n";

TEST(DemoEndings, TwentyStartsOfTheGateCutsceneWithItsMusicRunItsLineOnceEach) {
  const std::string log =
      Play("gate", std::string("gDemoIntroPlayed, gDemoGatePlayed = 1, 1\n") + kGateDriver, true);
  EXPECT_EQ(Count(log, "e2e: start "), 20);
  EXPECT_EQ(Count(log, "Demo level: cutscene ended"), 20);
  EXPECT_EQ(Count(log, "Demo level: gate cutscene"), 20) << log;
  EXPECT_FALSE(test::HasScriptError(log)) << log;
}

// Frame 2 saves the game; from frame 4 the gate's cutscene plays, and every end of it (the skip at
// frame 8, and each end after) plays it again. Frame 10 loads the savegame: the scene change ends the
// chain, and the loaded level runs ten frames without a cutscene.
constexpr const char* kChainDriver =
    "gDemoIntroPlayed, gDemoGatePlayed = 1, 1\n"
    "local e2eFrame = 0\n"
    "local busy = false  -- a save and a load pause the game, which runs one update inside them\n"
    "function DemoLevel:OnCutsceneEnd(whole)\n"
    "  gConsole:print('e2e: chain ' .. tostring(whole))\n"
    "  gGame:PlayCutscene('gate', self)\n"
    "end\n"
    "local levelUpdate = DemoLevel.GameUpdateCallback\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  if busy then return end\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eLoaded then\n"
    "    if gGame:IsCutsceneActive() then gConsole:print('e2e: a cutscene plays after the load') end\n"
    "    if e2eFrame == 10 then gConsole:print('e2e: done') end\n"
    "    return\n"
    "  end\n"
    "  if e2eFrame == 2 then\n"
    "    busy = true\n"
    "    gConsole:print('e2e: saved ' .. tostring(gSceneLoader:SaveGame('savegame-1')))\n"
    "    busy = false\n"
    "  end\n"
    "  if e2eFrame == 4 then gGame:PlayCutscene('gate', self) end\n"
    "  if e2eFrame == 8 then gGame:SkipCutscene() end\n"
    "  if e2eFrame == 10 then\n"
    "    e2eLoaded, busy = true, true\n"
    "    gConsole:print('e2e: load ' .. tostring(gSceneLoader:LoadGame('savegame-1')))\n"
    "    busy = false\n"
    "  end\n"
    "end\n";

TEST(DemoEndings, AnEndlessChainOfCutscenesEndsAtALoad) {
  const std::string log = Play("chain", kChainDriver, true);
  EXPECT_NE(log.find("e2e: saved 1"), std::string::npos) << log;
  EXPECT_NE(log.find("Scene loader mode: LOAD SAVEGAME"), std::string::npos);
  EXPECT_GE(Count(log, "e2e: chain"), 2) << "the skip's end played the next one";
  EXPECT_EQ(Count(log, "PlayCutscene: cutscene gate refused: the scene is changing."), 1);
  EXPECT_EQ(log.find("e2e: a cutscene plays after the load"), std::string::npos) << log;
  EXPECT_FALSE(test::HasScriptError(log)) << log;
}

}  // namespace
