// The time limit of a call into scripts and the stop flag that breaks a running call, on a real Lua 5.1
// state: an endless script fails like any script error and the state goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "script/LuaElement.h"
#include "tests/script/ScriptFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class CSpinElement : public CLuaElement {
 public:
  CSpinElement() { SetTag("CSpinElement"); }
};

class ScriptTimeLimit : public test::ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    saved_ = gGameDebugFeel;
    gGameDebugFeel = &feel_;
  }
  void TearDown() override {
    SetScriptStopFlag(nullptr);
    gGameDebugFeel = saved_;
    ScriptFixture::TearDown();
  }
  // True when a new error line holds the text (the lines read are gone).
  bool Logged(const std::string& text) {
    bool found = false;
    for (auto& [type, line] : NewLines()) found |= type == 1 && line.find(text) != std::string::npos;
    return found;
  }
  // Whether new error lines hold each text; the lines read are gone.
  std::vector<bool> LoggedEach(std::initializer_list<const char*> texts) {
    const auto lines = NewLines();
    std::vector<bool> found;
    for (const char* text : texts) {
      bool any = false;
      for (auto& [type, line] : lines) any |= type == 1 && line.find(text) != std::string::npos;
      found.push_back(any);
    }
    return found;
  }
  static double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  CGameDebugFeel feel_{FEEL_SCOPE_LOCAL, nullptr};
  CGameDebugFeel* saved_ = nullptr;
};

// Protected: calls the global function "spin".
int CallSpin(lua_State* L) {
  lua_getglobal(L, "spin");
  lua_call(L, 0, 0);
  return 0;
}

TEST_F(ScriptTimeLimit, AnEndlessCallFailsWithAScriptTimeoutAndTheStateGoesOn) {
  feel_.Script_time_limit = 0.2f;
  CSpinElement element;
  Run("gLua:RegisterClass('CSpinElement', 'CLuaElement')\n"
      "function CSpinElement:Spin() while true do end end\n"
      "function spin() local n = 0 while true do n = n + 1 end end\n");
  const struct {
    const char* what;
    std::function<int()> call;
  } cases[] = {
      {"script text", [] { return gLua.DoString("while true do end"); }},
      {"a method by name",
       [&] {
         gLua.CallElementMethod(&element, "Spin");
         return 1;
       }},
      {"a protected call of the engine", [&] { return RunLuaProtected(L(), CallSpin, nullptr, "spin"); }},
      {"a coroutine of the script",
       [] { return gLua.DoString("coroutine.wrap(function() while true do end end)()"); }},
      {"a script that catches its errors",
       [] { return gLua.DoString("while true do pcall(function() while true do end end) end"); }},
  };
  for (const auto& c : cases) {
    NewLines();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(c.call(), LUA_CODE_RUN) << c.what;
    const double seconds = SecondsSince(start);
    EXPECT_GE(seconds, 0.15) << c.what;
    EXPECT_LT(seconds, 20.0) << c.what;
    EXPECT_TRUE(Logged("script timeout")) << c.what;
    // The next call is a call of its own: it runs to its end.
    Run("after = 'usable'");
    EXPECT_EQ(Global("after"), "usable") << c.what;
  }
}

// A script that took the limit's hook off (debug.sethook, on the state or on the thread the calls by name
// run on) has it back from its next call on: a long next call still fails with a timeout (the loops end
// by themselves, so that a missing hook fails the test instead of hanging it).
TEST_F(ScriptTimeLimit, AHookAScriptTookOffIsBackForItsNextCall) {
  feel_.Script_time_limit = 0.2f;
  CSpinElement element;
  Run("gLua:RegisterClass('CSpinElement', 'CLuaElement')\n"
      "function CSpinElement:Spin() for i = 1, 1e9 do end end\n"
      "function CSpinElement:Unhook() debug.sethook(coroutine.running()) end\n"
      "unhook = debug.sethook\n");
  const struct {
    const char* what;
    std::function<void()> unhook;
    std::function<int()> spin;
  } cases[] = {
      {"the state's hook, then script text", [] { gLua.DoString("debug.sethook()"); },
       [] { return gLua.DoString("for i = 1, 1e9 do end"); }},
      {"the state's hook through a kept reference, then script text", [] { gLua.DoString("unhook()"); },
       [] { return gLua.DoString("for i = 1, 1e9 do end"); }},
      {"the call thread's hook, then a method by name",
       [&] { gLua.CallElementMethod(&element, "Unhook"); },
       [&] {
         gLua.CallElementMethod(&element, "Spin");
         return 1;
       }},
  };
  for (const auto& c : cases) {
    c.unhook();
    NewLines();
    EXPECT_EQ(c.spin(), LUA_CODE_RUN) << c.what;
    EXPECT_TRUE(Logged("script timeout")) << c.what;
    Run("after = 'usable'");
    EXPECT_EQ(Global("after"), "usable") << c.what;
  }
}

// The limit counts from the start of each call, not of the state or of an earlier call.
TEST_F(ScriptTimeLimit, EveryCallHasTheWholeLimit) {
  feel_.Script_time_limit = 1.0f;
  Run("function count() local n = 0 for i = 1, 300000 do n = n + i end return n end");
  for (int i = 0; i < 3; ++i) {
    Run("count()");
    std::this_thread::sleep_for(600ms);
  }
  EXPECT_FALSE(Logged("script timeout"));
}

TEST_F(ScriptTimeLimit, AStopFlagSetFromAnotherThreadBreaksARunningCall) {
  feel_.Script_time_limit = 120.0f;
  std::atomic<bool> stop{false};
  SetScriptStopFlag(&stop);
  NewLines();
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);
    stop.store(true);
  });
  const Clock::time_point start = Clock::now();
  const int code = gLua.DoString("while true do pcall(function() while true do end end) end");
  const double seconds = SecondsSince(start);
  stopper.join();
  EXPECT_EQ(code, LUA_CODE_RUN);
  EXPECT_LT(seconds, 30.0);
  EXPECT_TRUE(Logged("script stopped"));
  // While the flag stays set a call that runs on is broken after the grace; calls that end sooner finish,
  // also those long enough for many checks (a frame's script that the end request meets).
  const Clock::time_point again = Clock::now();
  EXPECT_EQ(gLua.DoString("while true do end"), LUA_CODE_RUN);
  EXPECT_GE(SecondsSince(again), kScriptStopGrace);
  Run("short = 1");
  EXPECT_EQ(Global("short"), "1");
  NewLines();
  Run("local n = 0 for i = 1, 300000 do n = n + i end during = n");
  EXPECT_EQ(Global("during"), "45000150000");
  EXPECT_FALSE(Logged("script stopped"));
  stop.store(false);
  Run("local n = 0 for i = 1, 300000 do n = n + i end after = n");
  EXPECT_EQ(Global("after"), "45000150000");
}

// A method raised by name that the limit broke is not raised again on that receiver: a callback of every
// frame costs the limit once. Defining it anew, or the receiver's restart, makes it callable again; other
// receivers of the class are not affected.
TEST_F(ScriptTimeLimit, AMethodTheLimitBrokeIsNotRaisedAgainOnItsReceiverUntilItIsDefinedAnewOrRestarts) {
  feel_.Script_time_limit = 0.2f;
  CSpinElement looping, other;
  Run("gLua:RegisterClass('CSpinElement', 'CLuaElement')\n"
      "calls = 0\n"
      "function CSpinElement:Step() calls = calls + 1 if self.spin then while true do end end end\n");
  tolua_pushusertype(L(), &looping, tolua_tag(L(), "CSpinElement"));
  lua_setglobal(L(), "looping");
  Run("looping.spin = true");
  NewLines();
  gLua.CallElementMethod(&looping, "Step");
  EXPECT_EQ(
      LoggedEach({"script timeout", "'Step' ran into the time limit: it is not called again on this object"}),
      std::vector<bool>({true, true}));
  EXPECT_EQ(gLua.StoppedCallCount(), 1u);
  // A hundred frames later the limit has cost its time once: every further call is left out.
  for (int frame = 0; frame < 100; ++frame) gLua.CallElementMethod(&looping, "Step");
  EXPECT_EQ(Global("calls"), "1");
  EXPECT_FALSE(Logged("script timeout"));
  // Another receiver of the class is still called.
  gLua.CallElementMethod(&other, "Step");
  EXPECT_EQ(Global("calls"), "2");

  // The script defines the method anew (its script reloaded): called again.
  Run("function CSpinElement:Step() calls = calls + 10 end");
  gLua.CallElementMethod(&looping, "Step");
  EXPECT_EQ(Global("calls"), "12");
  EXPECT_EQ(gLua.StoppedCallCount(), 0u);

  // Stopped again, then the receiver restarts: called again.
  Run("function CSpinElement:Step() calls = calls + 100 if self.spin then while true do end end end");
  gLua.CallElementMethod(&looping, "Step");
  gLua.CallElementMethod(&looping, "Step");
  EXPECT_EQ(Global("calls"), "112");
  gLua.ResumeCalls(&looping);
  Run("looping.spin = nil");
  gLua.CallElementMethod(&looping, "Step");
  EXPECT_EQ(Global("calls"), "212");
}

// A call broken by the stop flag (the game ending) or by an ordinary error is no reason to stop a method.
TEST_F(ScriptTimeLimit, AMethodThatFailsOtherwiseIsRaisedAgain) {
  feel_.Script_time_limit = 120.0f;
  CSpinElement element;
  Run("gLua:RegisterClass('CSpinElement', 'CLuaElement')\n"
      "calls = 0\n"
      "function CSpinElement:Fail() calls = calls + 1 error('no') end\n");
  for (int i = 0; i < 3; ++i) gLua.CallElementMethod(&element, "Fail");
  EXPECT_EQ(Global("calls"), "3");
  EXPECT_EQ(gLua.StoppedCallCount(), 0u);
}

}  // namespace
