// The user-interface script package on a real Lua 5.1 state: scripts build screens, elements and timed
// actions, the actions' factors, curves, kinds and queues over a manual clock, the binding conventions
// and their messages, the lifetimes of "new" and "instance", and the close.
#include <gtest/gtest.h>

#include <string>

#include "bindings/ScriptPackages.h"
#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "platform/system/PerformanceCounter.h"
#include "tests/script/ScriptFixture.h"
#include "ui/UserInterfaceAction.h"
#include "ui/UserInterfaceElement.h"
#include "ui/UserInterfaceScreen.h"

namespace {

// Runs the package on a manual clock, so each test decides what time a frame has. Tests build
// objects with Run, fetch the engine side of a script global with Object, and read results back
// through Global, Error or Log.
class UserInterfacePackage : public test::ScriptFixture {
 protected:
  void SetUp() override {
    // The manual clock goes in before the timer is made anew and before the script state is set
    // up, so neither starts from the real time.
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    ScriptFixture::SetUp();
    // The mouse limit test relies on this width: it expects 1024 back.
    gGame.displayWidth = 1024;
    gGame.displayHeight = 768;
    start_ = gGlobalTimer.GetTime().Ticks();
    Frame(0);
  }
  void TearDown() override {
    // Done while the script state is still open, since screens made by scripts belong to objects
    // known to that state.
    gGame.AddInterfaceScreen(nullptr, true);
    gGame.displayWidth = gGame.displayHeight = 0;
    ScriptFixture::TearDown();
    // clock_ is a member and dies with the fixture, so the platform must not keep its address. It
    // goes last because the teardown above may still ask for the time.
    platform::SetPerformanceClock(nullptr);
  }
  // A frame at the seconds since the start: the game time is the clock.
  void Frame(double seconds) {
    // Ticks are microseconds on top of the clock's starting value. Adding 0.5 before the cast
    // rounds to the nearest tick, since a product such as 0.4 x 1e6 may land just below a whole
    // number: 0.4 seconds gives 1,400,000.
    clock_.Set(1'000'000 + static_cast<int64_t>(seconds * 1e6 + 0.5));
    gGlobalTimer.SetLastFrameTime(gGlobalTimer.GetTime());
  }
  // The engine object behind a script global.
  template <typename T>
  T* Object(const char* global) {
    lua_getglobal(L(), global);
    void* p = tolua_getusertype(L(), -1, nullptr);
    // Leaves the Lua stack as it was. The pointer outlives the pop because it leads to the engine
    // object and not to the Lua value.
    lua_pop(L(), 1);
    // The void pointer goes back to CLuaElement first and then down to T, so that the compiler can
    // adjust the address. Nothing checks that the global really is a T; the caller has to name the
    // right class.
    return static_cast<T*>(static_cast<CLuaElement*>(p));
  }
  // Runs the text under pcall; the error message, or "ok".
  std::string Error(const std::string& text) {
    // The text becomes a function body, so its locals end with it. It is compiled together with
    // the wrapper, which means a syntax error fails the Run itself and is not caught by pcall.
    Run("local ok, message = pcall(function() " + text +
        " end)\n"
        "result = ok and 'ok' or tostring(message)");
    return Global("result");
  }
  // Reads the script's log and empties it, so each check sees just what was written since the one
  // before.
  std::string Log() {
    const std::string text = Global("log");
    Run("log = ''");
    return text;
  }

  platform::CManualClock clock_{1'000'000, 1'000'000};
  int64_t start_ = 0;
};

TEST_F(UserInterfacePackage, ABaseActionStepsItsFactorAndFinishesOnTheStepAfterReachingOne) {
  // The three flags of EnableHandlers stand for start, execute and finish, in that order. The
  // handlers are set on the class, so they serve every action that has them enabled, not this one
  // alone.
  Run("log = ''\n"
      "screen = CLEUserInterfaceScreen:new()\n"
      "box = CLEUserInterfaceElement:new(100, 100, 32, 32)\n"
      "screen:Add(box)\n"
      "action = CLEUIAction:new(1)\n"
      "action:EnableHandlers(1, 1, 1)\n"
      "function CLEUIAction:OnStart() log = log .. 'start ' end\n"
      "function CLEUIAction:OnExecute() log = log .. string.format('%.2f ', self:GetFactor()) end\n"
      "function CLEUIAction:OnFinish() log = log .. 'finish ' end\n"
      "box:AddUIAction(action)");
  CLEUserInterfaceScreen* screen = Object<CLEUserInterfaceScreen>("screen");
  ASSERT_NE(screen, nullptr);
  gGame.AddInterfaceScreen(screen, true);
  // With a duration of 1, the frame at 1.2 seconds is clamped to a factor of 1.00 but does not
  // finish. The finish comes one frame later, after one more execute at 1.00.
  const struct {
    double t;
    const char* log;
  } frames[] = {{0, "start 0.00 "}, {0.4, "0.40 "}, {0.8, "0.80 "}, {1.2, "1.00 "}, {1.6, "1.00 finish "}};
  for (const auto& f : frames) {
    Frame(f.t);
    Run("box:ProcessUIActions()");
    EXPECT_EQ(Log(), f.log) << f.t;
  }
  // Flags reach scripts as 1 or nil, so the comparison is with nil and not with false.
  Run("assert(box:IsUIActionActive() == nil)");
  Frame(2.0);
  Run("box:ProcessUIActions()");
  EXPECT_EQ(Log(), "");  // deleted after its finish: nothing runs again
  Run("screen:delete()");
}

TEST_F(UserInterfacePackage, AColourActionBlendsFromTheStartColourAndFinishesOnce) {
  // The new element starts out white and the target is opaque red, so just green and blue move.
  // Only the finish handler is enabled, which keeps the log empty until the last frame.
  Run("log = ''\n"
      "box = CLEUserInterfaceElement:new()\n"
      "box:PauseAware(1)\n"
      "fade = CLEUIActionColor:new(1, 1, 0, 0, 1)\n"
      "fade:EnableHandlers(0, 0, 1)\n"
      "function CLEUIActionColor:OnFinish() log = log .. 'finish ' end\n"
      "box:AddUIAction(fade)");
  CLEUserInterfaceElement* box = Object<CLEUserInterfaceElement>("box");
  // Green and blue share one expected value: halfway from 1 to 0 is 0.5. The colour is complete at
  // 1.0 second and the finish follows on the next frame.
  const struct {
    double t;
    float g;
    const char* log;
  } frames[] = {{0, 1, ""}, {0.5, 0.5f, ""}, {1.0, 0, ""}, {1.5, 0, "finish "}};
  for (const auto& f : frames) {
    Frame(f.t);
    Run("box:ProcessUIActions()");
    const float* c = box->GetColor();
    EXPECT_FLOAT_EQ(c[0], 1) << f.t;
    EXPECT_NEAR(c[1], f.g, 1e-5) << f.t;
    EXPECT_NEAR(c[2], f.g, 1e-5) << f.t;
    EXPECT_FLOAT_EQ(c[3], 1) << f.t;
    EXPECT_EQ(Log(), f.log) << f.t;
  }
  EXPECT_EQ(Error("assert(box:IsUIActionActive() == nil)"), "ok");
  Run("box:delete()");
}

TEST_F(UserInterfacePackage, CurvesGridsRotationsAndSizesFollowTheirRules) {
  // At the middle the full sine gives 0.5, the half sine sin(45°) = 0.70711, and the inverse one 1
  // - cos(45°) = 0.29289.
  EXPECT_NEAR(CLEUIAction::Shape(UIACTION_SINE, 0, 0.5f), 0.5f, 1e-6);
  EXPECT_NEAR(CLEUIAction::Shape(UIACTION_HALFSINE, 0, 0.5f), 0.70711f, 1e-5);
  EXPECT_NEAR(CLEUIAction::Shape(UIACTION_INVHALFSINE, 0, 0.5f), 0.29289f, 1e-5);
  for (int curve : {1, 2, 3, 7})
    EXPECT_NEAR(CLEUIAction::Shape(curve, 1, 0.3f), 0.3f, 1e-6) << curve;  // mix 1: linear
  // Snapping goes to the nearest multiple: 11.9 / 8 is 1.49 and rounds to 1, giving 8, while 12.1
  // / 8 is 1.51 and rounds to 2, giving 16. A grid of 0 leaves the value alone.
  EXPECT_FLOAT_EQ(CLEUIActionPosition::Snap(11.9f, 8), 8);
  EXPECT_FLOAT_EQ(CLEUIActionPosition::Snap(12.1f, 8), 16);
  EXPECT_FLOAT_EQ(CLEUIActionPosition::Snap(12.1f, 0), 12.1f);

  // Duration 0: one step applies the target and finishes; the script's "delete" removes the action.
  Run("box = CLEUserInterfaceElement:new()\n"
      "box:SetRotation(350)\n"
      "box:AddUIAction(CLEUIActionRotation:new(0, 370))\n"
      "box:AddUIAction(CLEUIActionPosition:new(0, 11.9, 12.1, 0, 0, nil, 0, 8, 8))\n"
      "box:AddUIAction(CLEUIActionSize:new(0, 10.7, 3.2, 0))\n"
      "box:ProcessUIActions()");
  CLEUserInterfaceElement* box = Object<CLEUserInterfaceElement>("box");
  // One ProcessUIActions call has run all three actions. 370 degrees is shown as 10, the position
  // is snapped to the grid of 8, and the size loses its fraction.
  EXPECT_FLOAT_EQ(box->Rotation(), 10);
  EXPECT_FLOAT_EQ(box->GetPosition().x, 8);
  EXPECT_FLOAT_EQ(box->GetPosition().y, 16);
  EXPECT_FLOAT_EQ(box->SizeX(), 10);
  EXPECT_FLOAT_EQ(box->SizeY(), 3);
  EXPECT_FALSE(box->IsUIActionActive());

  // Halfway from 350 to 370 shows 0; -370 keeps its sign: -10.
  Run("box:AddUIAction(CLEUIActionRotation:new(1, 370))\n"
      "box:SetRotation(350)");
  // The rotation was set to 350 after the action was added, so the action must take its start
  // value at its first step. Had it kept the 10 from before, the halfway value would be 190.
  Frame(10);
  Run("box:ProcessUIActions()");
  Frame(10.5);
  Run("box:ProcessUIActions()");
  // (350 + 370) / 2 is 360, which wraps to 0.
  EXPECT_NEAR(box->Rotation(), 0, 1e-4);
  // The half-finished rotation has to go first, or it would still stand ahead of the new one in
  // the queue.
  Run("box:RemoveAllUIActions()\n"
      "box:SetRotation(0)\n"
      "box:AddUIAction(CLEUIActionRotation:new(0, -370))\n"
      "box:ProcessUIActions()");
  // -370 loses one full turn and becomes -10; it is not turned into the equal angle 350.
  EXPECT_FLOAT_EQ(box->Rotation(), -10);
  Run("box:delete()");
}

TEST_F(UserInterfacePackage, ABlockingActionHoldsTheQueueAndALoopingOneGoesToTheBack) {
  Run("box = CLEUserInterfaceElement:new()\n"
      "a = CLEUIActionScale:new(1, 2)\n"
      "b = CLEUIActionPosition:new(1, 100, 0, 0)\n"  // non-blocking
      "box:AddUIAction(a)\n"
      "box:AddUIAction(b)");
  CLEUserInterfaceElement* box = Object<CLEUserInterfaceElement>("box");
  Frame(0);
  Run("box:ProcessUIActions()");
  Frame(0.5);
  Run("box:ProcessUIActions()");
  // Halfway from 1 to 2.
  EXPECT_FLOAT_EQ(box->GetScale(), 1.5f);
  EXPECT_FLOAT_EQ(box->GetPosition().x, 0);  // waits behind the blocking scale
  // Clears the waiting position action too, so the second part starts with an empty queue and a
  // scale of 1.
  Run("box:RemoveAllUIActions()\n"
      "box:SetScale(1)\n"
      "a = CLEUIActionScale:new(1, 2, 0)\n"  // non-blocking now: both run
      "box:AddUIAction(a)\n"
      "box:AddUIAction(CLEUIActionPosition:new(1, 100, 0, 0))");
  // Actions count from their own first step and not from the time they were added, so the second
  // part can simply carry on with the clock.
  Frame(1);
  Run("box:ProcessUIActions()");
  Frame(1.5);
  Run("box:ProcessUIActions()");
  EXPECT_FLOAT_EQ(box->GetScale(), 1.5f);
  EXPECT_FLOAT_EQ(box->GetPosition().x, 50);

  // A looping blocking action: B waits until A first finishes; then A goes behind B and starts over.
  Run("box:RemoveAllUIActions()\n"
      "box:SetScale(1)\n"
      "box:SetPosition(0, 0)\n"
      "a = CLEUIActionScale:new(1, 2, 1, 0, 1)\n"
      "box:AddUIAction(a)\n"
      "box:AddUIAction(CLEUIActionPosition:new(10, 100, 0, 0))");
  // The looping scale starts at 2.0, reaches its target at 3.0 and finishes at 3.5, the frame in
  // which it also changes places with the position action.
  for (double t : {2.0, 3.0, 3.5}) {
    Frame(t);
    Run("box:ProcessUIActions()");
  }
  // A position action that has just started would also show 0, so the queue order is checked
  // separately below.
  EXPECT_FLOAT_EQ(box->GetPosition().x, 0);  // A reached 1 at 3.0 but finished only at 3.5
  EXPECT_NE(box->GetFirstUIAction(), Object<CLEUIAction>("a"));  // A went to the back
  EXPECT_TRUE(Object<CLEUIAction>("a")->IsStarted());            // and started over in that frame
  EXPECT_FLOAT_EQ(box->GetScale(), 2);                           // its new start value, factor 0
  Run("box:delete()");
}

TEST_F(UserInterfacePackage, AnActionDeletedInItsOwnFinishOrWhileQueuedIsDeletedOnce) {
  // The handler deletes its own action while the engine is still in the middle of that action's
  // step. Both durations matter: 0 finishes in the one call below, and 5 leaves the second action
  // waiting in the queue.
  Run("log = ''\n"
      "box = CLEUserInterfaceElement:new()\n"
      "a = CLEUIAction:new(0)\n"
      "a:EnableHandlers(0, 0, 1)\n"
      "function CLEUIAction:OnFinish() log = log .. 'finish ' self:delete() end\n"
      "box:AddUIAction(a)\n"
      "b = CLEUIAction:new(5)\n"
      "box:AddUIAction(b)\n"
      "box:ProcessUIActions()");
  // A single "finish" shows that the step did not run again after the handler's delete.
  EXPECT_EQ(Log(), "finish ");
  CLEUserInterfaceElement* box = Object<CLEUserInterfaceElement>("box");
  CLEUIAction* b = Object<CLEUIAction>("b");
  // The finished action has left the queue, and the next one has moved to the front.
  EXPECT_EQ(box->GetFirstUIAction(), b);
  // b deleted by the script while queued leaves the queue first.
  Run("b:delete()");
  EXPECT_FALSE(box->IsUIActionActive());
  // An action that empties its own queue from its handler is still deleted once, after its step.
  Run("c = CLEUIAction:new(0)\n"
      "c:EnableHandlers(0, 1, 0)\n"
      "function CLEUIAction:OnExecute() box:RemoveAllUIActions() end\n"
      "box:AddUIAction(c)\n"
      "box:AddUIAction(CLEUIAction:new(3))\n"
      "box:ProcessUIActions()");
  // Both the action that was running and the one behind it are gone, although the queue was
  // emptied from inside a step.
  EXPECT_FALSE(box->IsUIActionActive());
  Run("box:delete()");
}

TEST_F(UserInterfacePackage, AnActionWithoutParentRunsOnGameTimeAndAProgressActionNeedsAProgressBar) {
  // This action is never given to an element, so the test does the queue's work itself by calling
  // OnStart and Process directly.
  Run("log = ''\n"
      "lonely = CLEUIAction:new(1)\n"
      "lonely:EnableHandlers(1, 0, 1)\n"
      "function CLEUIAction:OnStart() log = log .. 'start ' end\n"
      "function CLEUIAction:OnFinish() log = log .. 'finish ' end");
  CLEUIAction* lonely = Object<CLEUIAction>("lonely");
  Frame(0);
  // Fixes the start time at second 0 and runs the script's start handler.
  lonely->OnStart();
  Frame(0.25);
  // Process returns false while the action has more to do and true on the step that finishes it.
  EXPECT_FALSE(lonely->Process());
  EXPECT_FLOAT_EQ(lonely->GetFactor(), 0.25f);
  Frame(1);
  // This step brings the factor to 1 without finishing; the call after it finishes, although the
  // clock has not moved.
  lonely->Process();
  EXPECT_TRUE(lonely->Process());
  EXPECT_EQ(Log(), "start finish ");
  // No element owns the action, so the script has to delete it.
  Run("lonely:delete()");

  // Drops the log lines written so far, so the count below covers just the two actions that
  // follow.
  NewLines();
  // A plain element has neither a progress value nor a font scale to change. Both actions must
  // still run out and leave the queue, with the element as it was.
  Run("box = CLEUserInterfaceElement:new()\n"
      "box:SetColor(0.25, 0.5, 0.75, 1)\n"
      "box:AddUIAction(CLEUIActionProgress:new(1, 50))\n"
      "box:AddUIAction(CLEUIActionExtraFontXScale:new(0, 2, 0))");
  for (double t : {0.0, 0.5, 1.0, 1.5}) {
    Frame(t);
    Run("box:ProcessUIActions()");
  }
  CLEUserInterfaceElement* box = Object<CLEUserInterfaceElement>("box");
  EXPECT_FLOAT_EQ(box->GetColor()[1], 0.5f);
  EXPECT_FLOAT_EQ(box->GetScale(), 1);
  int reports = 0;
  // The comparison yields a bool, so each matching line adds 1.
  for (const std::string& line : NewTexts()) reports += line.find("changes nothing") != std::string::npos;
  EXPECT_EQ(reports, 2);  // once for each action, not once a frame
  EXPECT_FALSE(box->IsUIActionActive());
  Run("box:delete()");
}

TEST_F(UserInterfacePackage, BindingsReportTheirScriptNameForArgumentsAndTheEngineMethodForSelf) {
  Run("e = CLEUserInterfaceElement:new()");
  // A result of 0 means that the message begins with this text. The constructor takes no arguments
  // or four, as the next two checks show; two are refused.
  EXPECT_EQ(Error("CLEUserInterfaceElement:new(1, 2)").find("error in function 'new'."), 0u)
      << Error("CLEUserInterfaceElement:new(1, 2)");
  EXPECT_EQ(Error("local x = CLEUserInterfaceElement:new() x:delete()"), "ok");
  EXPECT_EQ(Error("local x = CLEUserInterfaceElement:new(1, 2, 3, 4) x:delete()"), "ok");
  // The script called SetPositionV, but the message for a nil self carries the engine method's
  // name, SetPosition.
  EXPECT_EQ(Error("CLEUserInterfaceElement.SetPositionV(nil, e:GetPosition())"),
            "invalid 'self' in function 'SetPosition'");
  // Here self is valid and the vector is nil, which gives a message of its own.
  EXPECT_NE(Error("e:SetPositionV(nil)").find("nil passed as reference"), std::string::npos);
  EXPECT_EQ(Error("e:SetColorV(1)").find("error in function 'SetColorV'."), 0u);
  Run("fs = CLEUserInterfaceScreen:new()");
  // Fields go through a type check as well, so a string does not reach the number field.
  EXPECT_EQ(Error("fs.FadeTime = 'x'").find("invalid type in variable assignment."), 0u);
  EXPECT_EQ(Error("fs.FadeTime = 2.5 fs.supportsProgress = 1"), "ok");
  EXPECT_FLOAT_EQ(Object<CLEUserInterfaceScreen>("fs")->FadeTime, 2.5f);
  EXPECT_TRUE(Object<CLEUserInterfaceScreen>("fs")->supportsProgress);
  // The field is read into a global before the screen is deleted. The stored 0 comes back as nil,
  // like any other false flag.
  Run("fs.supportsProgress = 0 sp = fs.supportsProgress fs:delete()");
  EXPECT_EQ(Global("sp"), "nil");
  // A number where a flag is expected: 0 is false. Flags go out as 1 or nil.
  Run("e:SetTransparent(0) r1 = e:IsTransparent() e:SetTransparent(2) r2 = e:IsTransparent()");
  EXPECT_EQ(Global("r1"), "nil");
  // 2 counts as true and comes back as 1, so the number itself is not kept.
  EXPECT_EQ(Global("r2"), "1");
  EXPECT_EQ(Error("e:delete()"), "ok");
}

// Every bound function under pcall with no arguments, a wrong type and a nil self: each fails with its
// message, and nothing in the engine changes.
TEST_F(UserInterfacePackage, EveryBindingRefusesMissingArgumentsWrongTypesAndANilSelf) {
  // probe walks the class tables, so newly bound functions are covered without being listed here.
  // Constructors, deleters and names starting with a dot are left out, because calling them would
  // make or destroy objects or touch the binding's own entries. A name lands in "failures" when a
  // call with no arguments, or with tables for arguments, gets through.
  Run("e = CLEUserInterfaceElement:new(5, 6, 7, 8)\n"
      "s = CLEUserInterfaceScreen:new()\n"
      "a = CLEUIAction:new(1)\n"
      "failures = ''\n"
      "local function probe(class, object, name)\n"
      "  local f = class[name]\n"
      "  if type(f) ~= 'function' or name == 'new' or name == 'instance' or name == 'delete' or\n"
      "     name == 'tolua_raw_delete' or name:sub(1, 1) == '.' then return end\n"
      "  local ok1 = pcall(f)\n"
      "  local ok2 = pcall(f, object, {}, {}, {}, {}, {})\n"
      "  local ok3, m3 = pcall(f, nil, 1, 2, 3, 4)\n"
      "  if ok1 or ok2 then failures = failures .. name .. ' ' end\n"
      "end\n"
      "for _, pair in ipairs({{CLEUserInterfaceElement, e}, {CLEUserInterfaceScreen, s}, {CLEUIAction, a}}) "
      "do\n"
      "  for name in pairs(pair[1]) do if type(name) == 'string' then probe(pair[1], pair[2], name) end end\n"
      "end");
  // An empty string means that no probed function accepted either call; otherwise it lists the
  // names that did.
  EXPECT_EQ(Global("failures"), "");
  CLEUserInterfaceElement* e = Object<CLEUserInterfaceElement>("e");
  // The element was built from 5, 6, 7, 8, so position 5 and width 7 show that the refused calls
  // wrote nothing.
  EXPECT_FLOAT_EQ(e->GetPosition().x, 5);
  EXPECT_FLOAT_EQ(e->SizeX(), 7);
  EXPECT_EQ(Object<CLEUserInterfaceScreen>("s")->GetElementCount(), 0);
  // Nil self on a function that takes no arguments names the engine method.
  EXPECT_EQ(Error("CLEUserInterfaceElement.Show(nil)"), "invalid 'self' in function 'Show'");
  EXPECT_EQ(Error("CLEUserInterfaceScreen.GetMouseLimit(nil)"), "invalid 'self' in function 'GetMouseLimit'");
  // The collector's entry refuses anything but an object of its class.
  EXPECT_EQ(
      Error("CLEUserInterfaceElement.tolua_raw_delete(5)").find("error in function 'tolua_raw_delete'."), 0u);
  EXPECT_EQ(
      Error("CLEUserInterfaceElement.tolua_raw_delete(nil)").find("error in function 'tolua_raw_delete'."),
      0u);
  Run("e:delete() s:delete() a:delete()");
}

TEST_F(UserInterfacePackage, IndicesSlotsAndHugeNumbersAreRefusedOrClamped) {
  // The screen holds exactly one element, so index 0 is the last valid one. The element has no
  // children at this point, which makes even its index 0 come back as nil.
  Run("s = CLEUserInterfaceScreen:new()\n"
      "e = CLEUserInterfaceElement:new()\n"
      "c = CLEUserInterfaceElement:new()\n"
      "s:Add(e)\n"
      "e:SetSize(10.7, 3.2)\n"
      "sx = e:SizeX()\n"
      "n1 = s:GetElementByIndex(1) n2 = s:GetElementByIndex(-1) n3 = e:GetElementByIndex(0)\n"
      "s:SetCurrentCursor(8)\n"
      "k = s:KeyPressed(STDKEY_NONE)\n"
      "same = s:GetElementByIndex(0) == e");
  // 10.7 is truncated to 10, not rounded to 11.
  EXPECT_EQ(Global("sx"), "10");
  EXPECT_EQ(Global("n1"), "nil");
  EXPECT_EQ(Global("n2"), "nil");
  EXPECT_EQ(Global("n3"), "nil");
  EXPECT_EQ(Global("k"), "nil");
  EXPECT_EQ(Global("same"), "true");
  CLEUserInterfaceScreen* s = Object<CLEUserInterfaceScreen>("s");
  // Cursor slots run from 0 to 7. Slot 8 is no error but selects no cursor, stored as -1, and a
  // negative slot further down ends the same way.
  EXPECT_EQ(s->GetCurrentCursor(), -1);
  Run("s:SetCurrentCursor(7)");
  EXPECT_EQ(s->GetCurrentCursor(), 7);
  // A number beyond the integers is the script's error; the cursor stays.
  EXPECT_NE(Error("s:SetCurrentCursor(1e300)").find("out of range in function 'SetCurrentCursor'"),
            std::string::npos);
  EXPECT_EQ(s->GetCurrentCursor(), 7);
  Run("s:SetCurrentCursor(-3)");
  EXPECT_EQ(s->GetCurrentCursor(), -1);
  // The element has no children yet, so position 5 lies beyond its end. The later insert at 0 is
  // accepted.
  EXPECT_NE(Error("e:InsertChild(c, 5)").find("index out of range in function 'InsertChild'"),
            std::string::npos);
  EXPECT_NE(Error("s:Insert(c, -1)").find("index out of range in function 'Insert'"), std::string::npos);
  // An element inside itself would close the tree into a loop, so it counts as its own descendant.
  EXPECT_NE(Error("e:AddChild(e)").find("own descendant"), std::string::npos);
  // Neither the refused insert nor the refused AddChild left anything behind.
  EXPECT_EQ(Object<CLEUserInterfaceElement>("e")->GetElementCount(), 0);
  Run("e:InsertChild(c, 0) e:SetDataSource(c, UIDATA_COPYCOLOR, 4)\n"
      "ok15 = e:SetClipFlags(15) ok99 = e:SetClipFlags(99)");
  EXPECT_EQ(Global("ok15"), "1");
  EXPECT_EQ(Global("ok99"), "nil");
  // The refused 99 must not disturb the flags, so the 15 accepted just before is still set.
  EXPECT_EQ(Object<CLEUserInterfaceElement>("e")->GetClipFlags(), 15);
  // 0/0 is not a number and fails the range check too. The width of 10 stays, so nothing was
  // written before the refusal.
  EXPECT_NE(Error("e:SetSize(0/0, 1e300)").find("out of range in function 'SetSize'"), std::string::npos);
  EXPECT_FLOAT_EQ(Object<CLEUserInterfaceElement>("e")->SizeX(), 10);
  Run("s:SetMouseLimit(5, 5, 5, 10)");
  // The third value reads 1024, the display width set by the fixture, and not the 5 that was
  // passed.
  EXPECT_FLOAT_EQ(s->GetMouseLimit()[2], 1024);
  // The screen deletes its content through the scripts' "delete".
  Run("s:delete()");
}

TEST_F(UserInterfacePackage, ConstantsClassesAndTheRealClassOfPushedObjects) {
  // Joins samples from several constant groups into one string, so a shifted value shows up beside
  // its neighbours.
  Run("r = STDKEY_MAX .. ' ' .. STDKEY_JOYPAD_UP .. ' ' .. STDKEY_JOYPAD_0 .. ' ' .. STDKEY_MOUSE_2 .. ' ' "
      "..\n"
      "    UICLIP_ALL .. ' ' .. STDKEY_ESCAPE .. ' ' .. R_ONE_SRC_ALPHA .. ' ' .. TEXTURE_UI .. ' ' ..\n"
      "    UIACTION_SINE .. ' ' .. UIDATA_MULTIPLYALPHA .. ' ' .. EAX_MATERIAL_OBSTRUCT");
  EXPECT_EQ(Global("r"), "144 137 105 143 15 92 9 7 3 4 1");
  // Counts number globals by prefix. A constant added or dropped in one of these groups changes
  // the total, even if it is not among the samples above.
  Run("count = 0 for k, v in pairs(_G) do\n"
      "  if type(v) == 'number' and (k:find('^STDKEY_') or k:find('^R_') or k:find('^TEXTURE_') or\n"
      "     k:find('^MARK_') or k == 'LIGHTMAP' or k:find('^UI') or k:find('^EAX_')) then count = count + 1 "
      "end\n"
      "end");
  EXPECT_EQ(Global("count"), "167");
  // A colour action pushed by new comes back as its real class from the element.
  Run("e = CLEUserInterfaceElement:new()\n"
      "fade = CLEUIActionColor:new(1, 1, 1, 1, 1)\n"
      "e:AddUIAction(fade)\n"
      "p = fade:GetParent() == e\n"
      "c = CLEUserInterfaceElement:new() e:AddChild(c)\n"
      "same = e:GetElementByIndex(0) == c\n"
      "e:delete()");
  // The comparison is made in Lua, so the parent must come back as the same script value and not
  // as a second wrapper around the same element.
  EXPECT_EQ(Global("p"), "true");
  EXPECT_EQ(Global("same"), "true");

  // The state stays open after the package is closed, which allows the globals to be read again;
  // constants and classes must both be gone.
  CloseUserInterfaceScriptPackage(L());
  EXPECT_EQ(Global("STDKEY_A"), "nil");
  EXPECT_EQ(Global("CLEUserInterfaceScreen"), "nil");
  EXPECT_EQ(Global("UIACTION_LINEAR"), "nil");
  EXPECT_EQ(Global("CLEUIActionColor"), "nil");
}

TEST_F(UserInterfacePackage, TheCollectorFreesAnInstanceButNotANewObject) {
  // "temporary" is local to the chunk, so nothing refers to it once Run returns. "kept" comes from
  // new and has to survive whatever the collector does.
  Run("kept = CLEUserInterfaceElement:new()\n"
      "local temporary = CLEUserInterfaceElement:instance(1, 2, 3, 4)\n"
      "temporary:SetSize(3, 3)\n"
      "vs = CLEUserInterfaceScreen:new()\n"
      "v = vs:GetCursorPosition()");
  CLEUserInterfaceElement* kept = Object<CLEUserInterfaceElement>("kept");
  // In Lua 5.1 a full collection runs the finalizers of dead userdata, and the next one frees
  // their memory, hence two passes.
  Run("collectgarbage() collectgarbage()");
  EXPECT_FLOAT_EQ(kept->SizeX(), 32);  // alive
  EXPECT_TRUE(tolua_hasclones(L()));
  // An instance added to a screen and collected leaves the screen.
  Run("holder = CLEUserInterfaceScreen:new()\n"
      "do local i = CLEUserInterfaceElement:instance() holder:Add(i) end\n"
      "n1 = holder:GetElementCount()\n"
      "collectgarbage() collectgarbage()\n"
      "n2 = holder:GetElementCount()");
  // The screen's list does not keep the instance alive. Collecting it must also take it out of
  // that list, or the screen would be left with a pointer to a dead element.
  EXPECT_EQ(Global("n1"), "1");
  EXPECT_EQ(Global("n2"), "0");
  // An instance a script deletes itself is not deleted again by the collector.
  Run("do local i = CLEUserInterfaceElement:instance() i:delete() end collectgarbage() collectgarbage()");
  // Objects made by new are not freed by the collector, so the script deletes them itself.
  Run("kept:delete() holder:delete() vs:delete()");
}

}  // namespace
