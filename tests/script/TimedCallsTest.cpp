// The tick scheduler's run pass on scene objects with real scripts: the rhythm of repeating calls,
// cancelling from inside a call, the order and the waiting rules of a pass, notify events, the level
// switch's filter on a hand-filled transfer list, and the game frame running the pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "core/storage/StringPool.h"
#include "core/time/GlobalTimer.h"
#include "game/FrontendHost.h"
#include "game/Game.h"
#include "platform/system/PerformanceCounter.h"
#include "script/TickScheduler.h"
#include "tests/core/log/ConsoleFixture.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

// An object that records the notify events it receives.
class CNotified final : public CBaseObject {
 public:
  bool OnNotify(CNotifyEvent event, const CValue& source, const CValue& target) override {
    const CBaseObject* from = source.GetObject();
    notes.push_back(std::string(gStringPool.GetText(event.id)) + " from " + (from ? from->Name : "-"));
    return false;
  }
  std::vector<std::string> notes;
};

// Game time in exact ticks: a thousand a second.
class TimedCalls : public test::SceneScriptFixture {
 protected:
  void SetUp() override {
    SceneScriptFixture::SetUp();
    frequency_ = gCounterFrequency;
    frequencyD_ = gCounterFrequencyD;
    gCounterFrequency = 1000;
    gCounterFrequencyD = 1000.0;
    gGame.CurrentFrameTime = CGameTime(0);
  }
  void TearDown() override {
    gTickScheduler.RemoveAll();
    gCounterFrequency = frequency_;
    gCounterFrequencyD = frequencyD_;
    SceneScriptFixture::TearDown();
  }
  // One frame's pass at the time (milliseconds).
  void Frame(int64_t milliseconds) {
    gGame.CurrentFrameTime = CGameTime(milliseconds);
    gTickScheduler.RunDueTicks(CGameTime(milliseconds));
  }
  CNotified* MakeNotified(const char* name) {
    auto* object = static_cast<CNotified*>(manager_->AddObject(new CNotified(), nullptr));
    object->Rename(name);
    return object;
  }

  int64_t frequency_ = 0;
  double frequencyD_ = 0;
};

TEST_F(TimedCalls, ARepeatingCallKeepsItsRhythmAndStopsWhenItCancelsItself) {
  CBaseObject* clock = Make("Clock", "Clock");
  Run("gLua:RegisterClass('Clock', 'CBaseObject')\n"
      "function Clock:Tick() ticks = (ticks or 0) + 1; if ticks == 3 then self:DeleteTimerCalls() end end");
  SetGlobal("clock", clock);
  Run("clock:AddTimerCall('Tick', 1, 1)");
  std::vector<int64_t> ran;
  for (int64_t now = 300; now <= 6000; now += 300) {
    const std::string before = Global("ticks");
    Frame(now);
    if (Global("ticks") != before) ran.push_back(now);
  }
  // Due at 1.0, 2.0 and 3.0 s; a frame at exactly 3.0 s is not past it.
  EXPECT_EQ(ran, (std::vector<int64_t>{1200, 2100, 3300}));
  EXPECT_TRUE(gTickScheduler.GetPending().empty());
}

// destroy(name): deletes the object of that name.
int Destroy(lua_State* L) {
  CBaseObject* object = gObjectManager->FindObjectByName(lua_tostring(L, 1));
  if (object) {
    object->belongsTo->RemoveChild(object);
    delete object;
  }
  return 0;
}

TEST_F(TimedCalls, APassRunsInDueOrderAndWhatItAddsOrCancelsWaitsOrIsSkipped) {
  CBaseObject* a = Make("A", "Timed");
  CBaseObject* b = Make("B", "Timed");
  lua_register(L(), "destroy", Destroy);
  Run("gLua:RegisterClass('Timed', 'CBaseObject')\n"
      "order = ''\n"
      "function Timed:First() order = order .. self.Name .. '1 ' end\n"
      "function Timed:Second() order = order .. self.Name .. '2 ' end\n"
      "function Timed:Adds() order = order .. 'adds '; self:AddTimerCall('Second', -1) end\n"
      "function Timed:Kills() order = order .. 'kills '; destroy('B') end");
  auto pass = [&](int64_t now) {
    Run("order = ''");
    Frame(now);
    return Global("order");
  };
  // Equal due times run in the order they were scheduled, whatever the object.
  gTickScheduler.AddTimerCall(b, CGameTime(100), "Second", 0, 1);
  gTickScheduler.AddTimerCall(a, CGameTime(100), "First", 0, 1);
  gTickScheduler.AddTimerCall(a, CGameTime(50), "Second", 0, 1);
  EXPECT_EQ(pass(100), "A2 ");  // due exactly now waits
  EXPECT_EQ(pass(101), "B2 A1 ");
  // A call added during the pass, even one already due, waits for the next pass.
  gTickScheduler.AddTimerCall(a, CGameTime(200), "Adds", 0, 1);
  EXPECT_EQ(pass(300), "adds ");
  EXPECT_EQ(pass(301), "A2 ");
  // A delay of 0 from a script runs in the next frame, not in this one.
  gGame.CurrentFrameTime = CGameTime(400);
  SetGlobal("a", a);
  Run("a:AddTimerCall('First', 0)");
  EXPECT_EQ(pass(400), "");
  EXPECT_EQ(pass(401), "A1 ");
  // An object deleted while its entry waits in the running pass: the entry is skipped.
  gTickScheduler.AddTimerCall(a, CGameTime(500), "Kills", 0, 1);
  gTickScheduler.AddTimerCall(b, CGameTime(500), "First", 0, 1);
  EXPECT_EQ(pass(600), "kills ");
  EXPECT_EQ(manager_->FindObjectByName("B"), nullptr);
  // A method name that is a statement runs as one, with self bound.
  gTickScheduler.AddTimerCall(a, CGameTime(700), "order = order .. 'statement ' .. self.Name", 0, 1);
  EXPECT_EQ(pass(701), "statement A");
  EXPECT_TRUE(gTickScheduler.GetPending().empty());
}

TEST_F(TimedCalls, NotifyEventsReachOnNotifyAndRepeatFromTheirDueTime) {
  CNotified* door = MakeNotified("Door");
  CBaseObject* lever = Make("Lever");
  const CPooledStringId open = gStringPool.FindOrAdd("OPEN");
  gTickScheduler.AddTimedEvent(door, CGameTime(100), open, 0, MakeObjectValue(lever), CValue(), 1, 0.25f);
  gTickScheduler.AddTimerCall(door, CGameTime(100), "Tick", 0, 1);
  // Cancelling the door's timed calls leaves its notify events.
  gTickScheduler.DeleteTimerCalls(door, nullptr);
  ASSERT_EQ(gTickScheduler.GetPending().size(), 1u);
  Frame(120);
  Frame(340);  // late: the repeat was due at 350, not at 120 + 250
  Frame(351);
  EXPECT_EQ(door->notes, (std::vector<std::string>{"OPEN from Lever", "OPEN from Lever"}));
  ASSERT_EQ(gTickScheduler.GetPending().size(), 1u);
  EXPECT_EQ(gTickScheduler.GetPending()[0]->due.Ticks(), 600);

  // Delivered at once, unless the event is "NONE".
  door->notes.clear();
  NotifyObjectEvent(0, door, CValue(), CValue());
  NotifyObjectEvent(open, door, MakeObjectValue(lever), CValue());
  EXPECT_EQ(door->notes, (std::vector<std::string>{"OPEN from Lever"}));
}

TEST_F(TimedCalls, ALevelSwitchKeepsOnlyTheEntriesOfTransferredObjects) {
  CBaseObject* hero = Make("Hero");
  CBaseObject* sword = Make("Sword", nullptr, hero);
  CBaseObject* guard = Make("Guard");
  const CPooledStringId open = gStringPool.FindOrAdd("OPEN");
  gTickScheduler.AddTimerCall(hero, CGameTime(10), "Breathe", 1, 1);
  gTickScheduler.AddTimedEvent(sword, CGameTime(20), open, 0, MakeObjectValue(sword), MakeObjectValue(guard),
                               0, 0);
  gTickScheduler.AddTimerCall(guard, CGameTime(30), "Patrol", 0, 1);
  gTickScheduler.AddTimedEvent(hero, CGameTime(40), open, 3, MakeObjectValue(sword), CValue(), 0, 0);
  NewLines();
  gTickScheduler.RemoveNonSwitchingTicks({hero});
  const auto lines = NewTexts();
  EXPECT_EQ(lines, (std::vector<std::string>{"Removing non-switching ticks - 2 left",
                                             "Tick left: LUA-CALL:0 (Hero, Hero, Hero)",
                                             "Tick left: OPEN:3 (Hero, (-), Sword)"}));
  ASSERT_EQ(gTickScheduler.GetPending().size(), 2u);
  EXPECT_EQ(gTickScheduler.GetPending()[0]->due.Ticks(), 10);
  EXPECT_EQ(gTickScheduler.GetPending()[1]->due.Ticks(), 40);
}

// The game's own frame runs the pass at its game time, and not while paused.
class GameFrameTicks : public test::ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    StartConsole();
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    gGame.init(640, 480);
    gGame.startPending = false;
    gGame.StartGame();  // starts the script system
    glwfc.SetGameReady(true);
    manager_ = std::make_unique<CObjectManager>();
    manager_->CreateSceneRoot();
  }
  void TearDown() override {
    manager_.reset();
    gGame.StopGame();
    glwfc.SetGameReady(false);
    gGame.running = false;
    gGlobalTimer.SetGameHold(nullptr);
    platform::SetPerformanceClock(nullptr);
    gGlobalTimer = CGlobalTimer();
    ConsoleFixture::TearDown();
  }
  std::string Global(const char* name) {
    lua_getglobal(gLua.GetState(), name);
    std::string text = lua_isnil(gLua.GetState(), -1) ? "nil" : lua_tostring(gLua.GetState(), -1);
    lua_pop(gLua.GetState(), 1);
    return text;
  }

  platform::CManualClock clock_{1'000'000, 5'000'000};
  std::unique_ptr<CObjectManager> manager_;
};

TEST_F(GameFrameTicks, TheFrameRunsTheDueCallsAtItsGameTime) {
  CBaseObject* lamp = manager_->AddObject(new CBaseObject(), nullptr);
  lamp->LUA_class.Set("Lamp");
  ASSERT_EQ(gLua.DoString("gLua:RegisterClass('Lamp', 'CBaseObject')\n"
                          "function Lamp:Blink() blinks = (blinks or 0) + 1 end"),
            0);
  gLua.PushObject(lamp);
  lua_setglobal(gLua.GetState(), "lamp");
  ASSERT_EQ(gLua.DoString("lamp:AddTimerCall('Blink', 0.02)"), 0);
  clock_.AdvanceSeconds(0.01);
  gGame.Update();
  EXPECT_EQ(Global("blinks"), "nil");
  clock_.AdvanceSeconds(0.05);
  gGame.Update();
  EXPECT_EQ(Global("blinks"), "1");
  // Due 20 ms after this frame: no paused frame runs it, however long the pause.
  ASSERT_EQ(gLua.DoString("lamp:AddTimerCall('Blink', 0.02)"), 0);
  gGame.PauseGame(1, 0);
  for (int i = 0; i < 5; ++i) {
    clock_.AdvanceSeconds(0.05);
    gGame.Update();
  }
  EXPECT_EQ(Global("blinks"), "1");
  gGame.PauseGame(0, 0);
  clock_.AdvanceSeconds(0.05);
  gGame.Update();
  EXPECT_EQ(Global("blinks"), "2");
}

}  // namespace
