// The widgets and the actions as scripts reach them, on a real Lua 5.1 state without GL: the picture,
// progress bar, bio radar, text and timer bindings with their checks and messages, the action
// constructors' defaults, forms and flags, the timer's clock text, the text's game strings and
// surrogates, and the unicode helper's tokens.
#include <gtest/gtest.h>

#include <string>

#include "core/data/GameStrings.h"
#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "platform/system/PerformanceCounter.h"
#include "tests/script/ScriptFixture.h"
#include "ui/UserInterfaceAction.h"
#include "ui/UserInterfaceBioRadar.h"
#include "ui/UserInterfaceElement.h"
#include "ui/UserInterfacePicture.h"
#include "ui/UserInterfaceText.h"

namespace {

// Every test below runs on this fixture, so time moves only when a test calls Frame, and the
// display has a fixed size. What SetUp writes into globals has to be undone in TearDown, because
// those globals outlive the single test.
class WidgetBindings : public test::ScriptFixture {
 protected:
  void SetUp() override {
    // The manual clock goes in first, so that whatever reads the time while the timer and the
    // script state are set up sees clock_ and not the real clock.
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    ScriptFixture::SetUp();
    gGame.displayWidth = 1024;
    gGame.displayHeight = 768;
    Frame(0);
  }
  void TearDown() override {
    // The string table is a global: a key added by one test would otherwise still be found by the
    // next one that expects it missing.
    gGameStrings.Clear();
    gGame.displayWidth = gGame.displayHeight = 0;
    ScriptFixture::TearDown();
    // The clock is taken out last, since the script state may still read the time while it closes.
    // It has to be taken out at all because clock_ is a member and dies with the fixture.
    platform::SetPerformanceClock(nullptr);
  }
  // A frame at the seconds since the start: the game time is the clock.
  void Frame(double seconds) {
    // The seconds are counted from the start, not from the previous frame. Adding 0.5 before the
    // cast rounds to the nearest microsecond: Frame(0.25) sets 1,250,000, and Frame(0) sets
    // 1,000,000, the value clock_ starts with.
    clock_.Set(1'000'000 + static_cast<int64_t>(seconds * 1e6 + 0.5));
    gGlobalTimer.SetLastFrameTime(gGlobalTimer.GetTime());
  }
  template <typename T>
  T* Object(const char* global) {
    // The global is pushed, read and popped again, so the Lua stack keeps its height. The pointer
    // is only borrowed: it is good until the script object is deleted or collected.
    lua_getglobal(L(), global);
    void* p = tolua_getusertype(L(), -1, nullptr);
    lua_pop(L(), 1);
    // The userdata holds the address as a CLuaElement, so the void pointer goes back to that type
    // first and only then down to T. Nothing checks T here; the caller must name the class the
    // global really has.
    return static_cast<T*>(static_cast<CLuaElement*>(p));
  }
  // Runs the text under pcall; the error message, or "ok".
  std::string Error(const std::string& text) {
    // The text becomes the body of a function, so it may hold several statements. Globals it sets
    // stay readable through Global, its locals are gone, and each call overwrites the global
    // "result". A syntax error in the text is not caught by the pcall, as the whole chunk then
    // fails to compile.
    Run("local ok, message = pcall(function() " + text +
        " end)\n"
        "result = ok and 'ok' or tostring(message)");
    return Global("result");
  }
  // Whether the error message starts with the text.
  ::testing::AssertionResult Fails(const std::string& code, const std::string& start) {
    const std::string message = Error(code);
    // Searching backwards from position 0 can only match at the front, so this is a prefix test. A
    // call that raises nothing gives "ok" and therefore counts as a failure here.
    if (message.rfind(start, 0) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << code << " -> " << message;
  }

  platform::CManualClock clock_{1'000'000, 1'000'000};
};

TEST_F(WidgetBindings, APictureNeedsItsNameForNewButNotForInstanceAndRefusesLayersBeyondThree) {
  // The name may be nil but may not be left out: new() is refused, new(nil) on the next line
  // passes.
  EXPECT_TRUE(Fails("CLEUserInterfacePicture:new()", "error in function 'new'."));
  EXPECT_EQ(Error("p = CLEUserInterfacePicture:new(nil) i = CLEUserInterfacePicture:instance()"), "ok");
  // The child has to come back as the same object and with the picture's own methods.
  // DefineAnimation is looked up to tell a picture from a plain element.
  Run("e = CLEUserInterfaceElement:new() e:AddChild(p)\n"
      "q = e:GetElementByIndex(0) real = q.DefineAnimation ~= nil and q == p\n"
      "sx = p:SizeX() fc = p:FrameCount()");
  EXPECT_EQ(Global("real"), "true");  // the child comes back as a picture
  EXPECT_EQ(Global("sx"), "0");
  EXPECT_EQ(Global("fc"), "0");

  // Layers outside 0..3 and frames without a frame count are refused or ignored, never a crash.
  EXPECT_TRUE(Fails("p:SetTexture(nil, 4)", "layer out of range in function 'SetTexture'"));
  EXPECT_TRUE(Fails("p:SetTexCoordMode(-1, 0)", "layer out of range in function 'SetTexCoordMode'"));
  // With a frame count of 0 there is nothing to wrap the frame number by, so the current frame has
  // to stay 0 whatever number is passed.
  EXPECT_EQ(Error("p:SetAnimationFrame(3) cf = p:CurrentFrame()"), "ok");
  EXPECT_EQ(Global("cf"), "0");
  EXPECT_EQ(Error("p:DefineAnimation(0, 0, 0) p:SetAnimationFrame(7) cf = p:CurrentFrame()"), "ok");
  EXPECT_EQ(Global("cf"), "0");
  // Without a texture there is no strip: the frame size is the picture size, nothing animates.
  EXPECT_EQ(Error("p:DefineAnimation(32, 16, 8) p:SetAnimationFrame(10) cf = p:CurrentFrame() "
                  "w = p:SizeX() h = p:SizeY()"),
            "ok");
  // Frame 10 of 8 wraps round to 10 - 8 = 2.
  EXPECT_EQ(Global("cf"), "2");
  EXPECT_EQ(Global("w"), "32");
  EXPECT_EQ(Global("h"), "16");
  EXPECT_FALSE(Object<CLEUserInterfacePicture>("p")->IsAnimated());

  // The V form names the engine method in its self message; a nil reference is refused.
  Run("colour = e:GetColor()");
  // The call uses a dot and passes nil by hand. With a colon Lua itself would fail on indexing
  // nil, and the binding's own check would never run.
  EXPECT_EQ(Error("CLEUserInterfacePicture.CropV(nil, colour)"), "invalid 'self' in function 'Crop'");
  EXPECT_NE(Error("p:CropV(nil)").find("nil passed as reference"), std::string::npos);
  EXPECT_TRUE(Fails("p:Crop(0, 0, 1)", "error in function 'Crop'."));
  // The size is 128 x 32, doubled by the scale to 256 x 64. The crop then keeps half the width and
  // the full height, which leaves 128 x 64.
  EXPECT_EQ(Error("p:OverridePictureSize(128, 32) p:SetScale(2) p:Crop(0, 0, 0.5, 1) "
                  "w = p:SizeX() h = p:SizeY()"),
            "ok");
  EXPECT_EQ(Global("w"), "128");
  EXPECT_EQ(Global("h"), "64");
  EXPECT_EQ(Error("r = p:SetTexture(nil)"), "ok");
  EXPECT_EQ(Global("r"), "nil");
  // A number is not taken for an item, while nil is a valid argument.
  EXPECT_TRUE(Fails("p:SetItemIcon(5)", "error in function 'SetItemIcon'."));
  EXPECT_EQ(Error("p:SetItemIcon(nil)"), "ok");
  // Only e is deleted, as p is its child by now. The object from instance() belongs to the
  // collector instead, and Lua 5.1 needs two rounds for a userdata with a finalizer: one to run
  // it, one to free the memory.
  Run("e:delete() i = nil collectgarbage() collectgarbage()");
}

TEST_F(WidgetBindings, AProgressBarKeepsItsValueUnclampedAndARadarItsScaleAndVariables) {
  Run("b = CLEUserInterfaceProgressBar:new()\n"
      "r = b:MinValue() .. ' ' .. b:MaxValue() .. ' ' .. b:CurrentValue()\n"
      "b:SetCurrentValue(150) b:SetMinValue(-5) b:SetMaxValue(5)\n"
      "r2 = b:CurrentValue() .. ' ' .. b:MinValue() .. ' ' .. b:MaxValue()");
  EXPECT_EQ(Global("r"), "0 100 0");
  // 150 is kept although the maximum is 100 when it is set and 5 afterwards. Code that reads a bar
  // must therefore expect a current value outside its two ends.
  EXPECT_EQ(Global("r2"), "150 -5 5");
  // The element is here for its colour, which serves as a ready vector for the V form below.
  Run("e = CLEUserInterfaceElement:new() colour = e:GetColor()\n"
      "b:SetBackgroundColor(0.5, 0.25, 0, 1)");
  EXPECT_EQ(Error("CLEUserInterfaceProgressBar.SetBackgroundColorV(nil, colour)"),
            "invalid 'self' in function 'SetBackgroundColor'");
  EXPECT_EQ(Error("b:SetBackgroundColorV(colour)"), "ok");
  // Green was 0.25 after the call with four numbers and is 1 in the element's colour, so a 1 here
  // proves that the V form really wrote.
  EXPECT_FLOAT_EQ(Object<CLEUserInterfaceProgressBar>("b")->GetBackgroundColor()[1], 1);
  EXPECT_EQ(Error("local x = CLEUserInterfaceProgressBar:instance(nil, nil, 1, 2, 3, 4) m = x:MaxValue()"),
            "ok");
  // The last of the six arguments is the maximum, hence 4.
  EXPECT_EQ(Global("m"), "4");
  // The picture's functions reach the bar through its base.
  EXPECT_EQ(Error("b:OverridePictureSize(10, 10) w = b:SizeX()"), "ok");
  EXPECT_EQ(Global("w"), "10");

  // The getters are joined into strings so that several values can be read through one global. The
  // default side of 64 doubles to 128 under scale 2.
  Run("radar = CLEUserInterfaceBioRadar:new()\n"
      "s0 = radar:SizeX() radar:SetTrackerLength(0) radar:SetScale(2)\n"
      "s1 = radar:SizeX() .. ' ' .. radar:SizeY() .. ' ' .. radar:GetScale()\n"
      "t0 = radar.spawnTime radar.spawnTime = 0.25 radar.pixelSize = 8");
  EXPECT_EQ(Global("s0"), "64");
  EXPECT_EQ(Global("s1"), "128 128 2");
  // The field is a float and Lua numbers are doubles, so 0.05 does not come back exactly and needs
  // a tolerance.
  EXPECT_NEAR(std::stod(Global("t0")), 0.05, 1e-6);
  auto* radar = Object<CLEUserInterfaceBioRadar>("radar");
  EXPECT_EQ(radar->GetTrackerLength(), 100);  // a length below 1 is ignored
  EXPECT_FLOAT_EQ(radar->spawnTime, 0.25f);
  EXPECT_FLOAT_EQ(radar->pixelSize, 8);
  // Assigning to a variable has its own message, which names no function. The refused text must
  // not be mistaken for a number.
  EXPECT_TRUE(Fails("radar.spawnTime = 'soon'", "invalid type in variable assignment."));
  EXPECT_EQ(Error("local x = CLEUserInterfaceBioRadar.spawnTime"), "ok");
  EXPECT_NE(Error("radar:SetMapExtents(nil, e:GetPosition())").find("nil passed as reference"),
            std::string::npos);
  // Objects and textures may be nil: the calls pass without an error, and no blip comes of them.
  EXPECT_EQ(
      Error("radar:AddObject(nil) radar:InvalidateObject(nil) radar:SetObjectTexture(nil) radar:Clear()"),
      "ok");
  EXPECT_TRUE(radar->Blips().empty());
  EXPECT_EQ(Global("CLEUserInterfaceBioRadar.instance"), "nil");
  Run("b:delete() radar:delete() e:delete()");
}

TEST_F(WidgetBindings, ActionConstructorsTakeTheirDefaultsFormsAndFlags) {
  // The default of a boolean counts only when the argument is absent. Left out, blocking is true;
  // given as nil, it is false.
  Run("a = CLEUIAction:new(1) b = CLEUIAction:new(1, nil)");
  EXPECT_TRUE(Object<CLEUIAction>("a")->IsBlocking());
  EXPECT_FALSE(Object<CLEUIAction>("a")->IsLooping());
  EXPECT_FALSE(Object<CLEUIAction>("b")->IsBlocking());  // an explicit nil is false
  // The numbers form is tried first; three numbers fit neither form.
  EXPECT_TRUE(Fails("CLEUIActionColor:new(1, 1, 0, 0)", "error in function 'new'."));
  EXPECT_TRUE(Fails("CLEUIActionColor:instance(1, 1, 0, 0)", "error in function 'instance'."));
  EXPECT_EQ(Error("ce = CLEUserInterfaceElement:new() c = CLEUIActionColor:new(1, ce:GetColor())"), "ok");

  // Curve 2.7 acts as 2; mix 1 is linear whatever the curve; EnableHandlers(1) switches on OnStart only.
  Run("log = ''\n"
      "function CLEUIAction:OnStart() log = log .. 'start ' end\n"
      "function CLEUIAction:OnExecute() log = log .. 'execute ' end\n"
      "function CLEUIAction:OnFinish() log = log .. 'finish ' end\n"
      "e = CLEUserInterfaceElement:new()\n"
      "curved = CLEUIAction:new(1, false, 2.7) e:AddUIAction(curved) curved:EnableHandlers(1)\n"
      "mixed = CLEUIAction:new(1, false, 3, false, 1) e:AddUIAction(mixed)\n"
      "e:ProcessUIActions()");
  // Both actions last one second and started at time 0, so a quarter of their time has passed.
  // Both were also made non-blocking and are read side by side.
  Frame(0.25);
  Run("e:ProcessUIActions() f1 = curved:GetFactor() f2 = mixed:GetFactor()");
  EXPECT_NEAR(std::stod(Global("f1")), CLEUIAction::Shape(UIACTION_INVHALFSINE, 0, 0.25f), 1e-6);
  // The two curves must differ at 0.25, or the check above could not tell which of them was used.
  EXPECT_NE(CLEUIAction::Shape(UIACTION_INVHALFSINE, 0, 0.25f), CLEUIAction::Shape(UIACTION_SINE, 0, 0.25f));
  EXPECT_NEAR(std::stod(Global("f2")), 0.25, 1e-6);
  Frame(2);
  Run("e:ProcessUIActions() e:ProcessUIActions()");
  // The handlers sit on the class, so both actions could find them. Only curved has a handler
  // switched on, which gives a single "start "; mixed adds nothing, and neither do the two runs
  // after the end.
  EXPECT_EQ(Global("log"), "start ");
  // Four flags are one more than the function takes, and the extra argument is an error, not
  // ignored.
  EXPECT_EQ(Error("a:EnableHandlers(1, 1, 1, 1)").rfind("error in function 'EnableHandlers'.", 0), 0u);
  EXPECT_EQ(Error("CLEUIAction.EnableHandlers(nil)"), "invalid 'self' in function 'EnableHandlers'");

  // GetParent hands the parent over under its own class; an instance is of its very class.
  Run("lonely = CLEUIAction:new(1) p0 = lonely:GetParent()\n"
      "timer = CLEUserInterfaceTimer:new() timer:AddUIAction(lonely)\n"
      "p1 = lonely:GetParent() isTimer = p1 == timer and p1.SetGameStartTime ~= nil\n"
      "turn = CLEUIActionRotation:instance(1, 90) e2 = CLEUserInterfaceElement:new() e2:AddUIAction(turn)\n"
      "e2:ProcessUIActions()");
  EXPECT_EQ(Global("p0"), "nil");
  // SetGameStartTime belongs to the timer, so finding it on p1 shows that the parent did not come
  // back as a mere element.
  EXPECT_EQ(Global("isTimer"), "true");
  EXPECT_STREQ(Object<CLEUIAction>("turn")->GetTag(), "CLEUIActionRotation");
  // The rotation began in the frame at 2 seconds, when e2 first processed its actions. Half of its
  // one second has passed now, so half of 90 degrees is reached.
  Frame(2.5);
  Run("e2:ProcessUIActions() rot = e2:Rotation()");
  EXPECT_EQ(Global("rot"), "45");

  // A progress action moves a real progress bar.
  Frame(10);
  Run("bar = CLEUserInterfaceProgressBar:new(nil, nil, 0, 0, 0, 100)\n"
      "bar:AddUIAction(CLEUIActionProgress:new(1, 50)) bar:ProcessUIActions()");
  // The action started at 10 and lasts one second. At 10.5 the bar is halfway from 0 to 50, at 25.
  Frame(10.5);
  Run("bar:ProcessUIActions() v = bar:CurrentValue()");
  EXPECT_EQ(Global("v"), "25");
  // The actions curved, mixed and lonely are missing from this list because AddUIAction has handed
  // them to an element. Deleting them here as well would delete them twice.
  Run("a:delete() b:delete() c:delete() ce:delete() e:delete() e2:delete() timer:delete() bar:delete()");
}

TEST_F(WidgetBindings, TheTimerShowsHoursMinutesSecondsAndHundredthsAndCountsDownToZero) {
  // Counting up shows now - start, counting down start - now, and a negative result shows as zero.
  // So 61.5 from 0 gives 1 minute, 1 second and 50 hundredths, and 25 against 10 counting down
  // gives -15 and thus zeros. Hours are neither wrapped nor cut: 360,000 seconds are 100 hours.
  const struct {
    double now, start;
    bool down;
    const char* text;
  } cases[] = {
      {61.5, 0, false, "00:01:01:50"},
      {0, 10, true, "00:00:10:00"},
      {10, 10, true, "00:00:00:00"},
      {25, 10, true, "00:00:00:00"},
      {3 * 3600 + 62.25, 0, false, "03:01:02:25"},
      {360000, 0, false, "100:00:00:00"},
      {5, 10, false, "00:00:00:00"},
  };
  for (const auto& c : cases) {
    // Format takes the direction before the start time, unlike the order of the fields in the
    // table.
    EXPECT_EQ(CLEUserInterfaceTimer::Format(c.now, c.down, c.start), c.text) << c.now << " " << c.start;
  }
  // Through the binding, on the game clock.
  Run("t = CLEUserInterfaceTimer:new() t:SetGameStartTime(0)\n"
      "d = CLEUserInterfaceTimer:instance() d:SetGameStartTime(10, 1)");
  auto* timer = Object<CLEUserInterfaceTimer>("t");
  auto* down = Object<CLEUserInterfaceTimer>("d");
  Frame(0);
  // The game time need not be 0 at this point, so both start times are set again relative to what
  // it reads now. Ticks are microseconds, hence the division by 1e6.
  const int64_t zero = gGlobalTimer.GetGameTime().Ticks();
  timer->SetGameStartTime(static_cast<float>(zero / 1e6));
  down->SetGameStartTime(static_cast<float>(zero / 1e6 + 10), true);
  // The text is made while rendering, so GetText shows the current time only after a call of
  // RenderContent.
  down->RenderContent();
  EXPECT_EQ(down->GetText(), u"00:00:10:00");
  for (double t = 0.1; t < 61.5; t += 0.1) Frame(t);  // the game clock moves one bounded step a frame
  // Adding 0.1 again and again does not land on 61.5 exactly, so the last frame is set by itself.
  Frame(61.5);
  timer->RenderContent();
  down->RenderContent();
  EXPECT_EQ(timer->GetText(), u"00:01:01:50");
  EXPECT_EQ(down->GetText(), u"00:00:00:00");
  // Only t came from new(). The object in d was made by instance() and is left to the collector.
  Run("t:delete()");
}

TEST_F(WidgetBindings, TextsTakeGameStringsAndShowUnpairedSurrogatesAsQuestionMarks) {
  // The key is stored in lower case and asked for below as 'GREETING', so the lookup must not
  // depend on case.
  gGameStrings.Add("greeting", u"Dzie\u0144 dobry");
  Run("t = CLEUserInterfaceText:new('abc')\n"
      "found = t:SetGameText('GREETING')\n"
      "missing = t:SetGameText('nothing_here')");
  auto* text = Object<CLEUserInterfaceText>("t");
  EXPECT_EQ(Global("found"), "1");
  EXPECT_EQ(Global("missing"), "nil");
  EXPECT_EQ(text->GetText(), u"String: nothing_here not found");
  // Setting a missing key shows a message, but appending one adds nothing. The result therefore
  // holds just the greeting and the exclamation mark.
  Run("t:SetText(nil) t:AppendGameText('nothing_here') t:AppendGameText('greeting') t:AppendText('!')");
  EXPECT_EQ(text->GetText(), u"Dzie\u0144 dobry!");
  // Without a registered font the text has no size.
  EXPECT_FLOAT_EQ(text->SizeX(), 0);
  text->SetText(nullptr);
  // 0xD800 is a high half followed by a letter, 0xDC00 a low half without a high one, and 0xDBFF a
  // high half right before the terminator. Each becomes one question mark, while the pair 0xD83D
  // 0xDE00 stays as it is.
  const char16_t broken[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0xDE00, 0xDBFF, 0};
  text->AppendWideText(broken);
  EXPECT_EQ(text->GetText(), (std::u16string{u'a', u'?', u'b', u'?', 0xD83D, 0xDE00, u'?'}));
  Run("t:SetAlignment(1, 2) t:SetCharSpace(2) t:SetExtraXScale(3) x = t:GetExtraXScale()");
  EXPECT_EQ(Global("x"), "3");
  EXPECT_EQ(text->HorizontalAlignment(), 1);
  EXPECT_EQ(text->VerticalAlignment(), 2);
  // SetGameText needs its key, while SetText on the next line may be called with nothing at all.
  EXPECT_TRUE(Fails("t:SetGameText()", "error in function 'SetGameText'."));
  EXPECT_EQ(Error("t:SetFont(nil) t:SetText()"), "ok");
  Run("w = CLEUserInterfaceTextWindow:new() w:SetLineSpacing(1.5) w:SetYScalability(1)");
  EXPECT_TRUE(Object<CLEUserInterfaceTextWindow>("w")->IsYScalable());
  EXPECT_FLOAT_EQ(Object<CLEUserInterfaceTextWindow>("w")->LineSpacing(), 1.5f);
  Run("t:delete() w:delete()");
}

TEST_F(WidgetBindings, TheUnicodeHelperWalksTokensSeparatedByTabsAndLineBreaks) {
  // The two line breaks between b and c count as one separator, so no empty token appears between
  // them.
  gGameStrings.Add("letters", u"a\tb\n\nc");
  // A space does not separate: " one two" stays one token, its leading space included. The line
  // break in front and the tab at the end produce no empty tokens.
  gGameStrings.Add("spaced", u"\r\n one two\t\u0144\t");
  CLEUIUnicodeHelper helper;
  EXPECT_FALSE(helper.OpenGameString("absent"));
  EXPECT_EQ(helper.NextToken(), nullptr);
  ASSERT_TRUE(helper.OpenGameString("letters"));
  std::string tokens;
  while (const char* token = helper.NextToken()) tokens += std::string(token) + "|";
  EXPECT_EQ(tokens, "a|b|c|");
  EXPECT_FALSE(helper.HasToken());  // cleared at the end

  ASSERT_TRUE(helper.OpenGameString("spaced"));
  EXPECT_STREQ(helper.NextToken(), " one two");
  EXPECT_STREQ(helper.NextToken(), "\xF1");  // n with acute in the code page 1250
  CLEUserInterfaceText text("old");
  helper.PushCurrentTokenToUITextWindow(&text);
  // The text gets the letter itself and not the code page byte that NextToken returned, so the
  // helper has to keep the wide token too.
  EXPECT_EQ(text.GetText(), u"\u0144");
  EXPECT_EQ(helper.NextToken(), nullptr);
  helper.PushCurrentTokenToUITextWindow(&text);
  // Past the last token there is no current one, and pushing it empties the text instead of
  // leaving the old letter.
  EXPECT_EQ(text.GetText(), u"");
}

// Every widget binding under pcall with a wrong argument and with a nil self: each fails with its own
// message, and the widget is unchanged.
TEST_F(WidgetBindings, EveryWidgetBindingRefusesWrongArgumentsAndANilSelf) {
  // The 5 passed here is what the picture's position is compared with at the end.
  Run("p = CLEUserInterfacePicture:new(nil, 5, 6) b = CLEUserInterfaceProgressBar:new()\n"
      "r = CLEUserInterfaceBioRadar:new() t = CLEUserInterfaceText:new('x') c = CLEUserInterfaceTimer:new()\n"
      "w = CLEUserInterfaceTextWindow:new()");
  const struct {
    const char* cls;
    const char* self;
    const char* name;
    const char* method;  // the engine method of the self message
    const char* wrong;   // arguments of a wrong kind
  } rows[] = {
      {"CLEUserInterfacePicture", "p", "CurrentFrame", "CurrentFrame", "1"},
      {"CLEUserInterfacePicture", "p", "FrameCount", "FrameCount", "1"},
      {"CLEUserInterfacePicture", "p", "SetItemIcon", "SetItemIcon", "'x'"},
      {"CLEUserInterfacePicture", "p", "SetTexture", "SetTexture", "{}"},
      {"CLEUserInterfacePicture", "p", "SetTexCoordMode", "SetTexCoordMode", "0"},
      {"CLEUserInterfacePicture", "p", "CropV", "Crop", "1"},
      {"CLEUserInterfacePicture", "p", "Crop", "Crop", "1, 2, 3, 'x'"},
      {"CLEUserInterfacePicture", "p", "OverridePictureSize", "OverridePictureSize", "1"},
      {"CLEUserInterfacePicture", "p", "DefineAnimation", "DefineAnimation", "1, 2"},
      {"CLEUserInterfacePicture", "p", "SetAnimationFrame", "SetAnimationFrame", "nil"},
      {"CLEUserInterfaceProgressBar", "b", "SetMaxValue", "SetMaxValue", "'x'"},
      {"CLEUserInterfaceProgressBar", "b", "MaxValue", "MaxValue", "1"},
      {"CLEUserInterfaceProgressBar", "b", "SetMinValue", "SetMinValue", ""},
      {"CLEUserInterfaceProgressBar", "b", "MinValue", "MinValue", "1"},
      {"CLEUserInterfaceProgressBar", "b", "SetCurrentValue", "SetCurrentValue", "{}"},
      {"CLEUserInterfaceProgressBar", "b", "CurrentValue", "CurrentValue", "1"},
      {"CLEUserInterfaceProgressBar", "b", "SetBackgroundColorV", "SetBackgroundColor", "1"},
      {"CLEUserInterfaceProgressBar", "b", "SetBackgroundColor", "SetBackgroundColor", "1, 2, 3"},
      {"CLEUserInterfaceBioRadar", "r", "SetMapExtents", "SetMapExtents", "1, 2"},
      {"CLEUserInterfaceBioRadar", "r", "SetMapSize", "SetMapSize", "1"},
      {"CLEUserInterfaceBioRadar", "r", "SetTrackerLength", "SetTrackerLength", "'x'"},
      {"CLEUserInterfaceBioRadar", "r", "SetObjectTexture", "SetObjectTexture", "{}"},
      {"CLEUserInterfaceBioRadar", "r", "SetScale", "SetScale", ""},
      {"CLEUserInterfaceBioRadar", "r", "Clear", "Clear", "1"},
      {"CLEUserInterfaceBioRadar", "r", "GetScale", "GetScale", "1"},
      {"CLEUserInterfaceBioRadar", "r", "AddObject", "AddObject", "1"},
      {"CLEUserInterfaceBioRadar", "r", "InvalidateObject", "InvalidateObject", "'x'"},
      {"CLEUserInterfaceText", "t", "SetText", "SetText", "{}"},
      {"CLEUserInterfaceText", "t", "SetGameText", "SetGameText", "{}"},
      {"CLEUserInterfaceText", "t", "SetFont", "SetFont", "{}"},
      {"CLEUserInterfaceText", "t", "SetAlignment", "SetAlignment", "'x'"},
      {"CLEUserInterfaceText", "t", "SetCharSpace", "SetCharSpace", ""},
      {"CLEUserInterfaceText", "t", "AppendText", "AppendText", "{}"},
      {"CLEUserInterfaceText", "t", "AppendGameText", "AppendGameText", ""},
      {"CLEUserInterfaceText", "t", "SetExtraXScale", "SetExtraXScale", "'x'"},
      {"CLEUserInterfaceText", "t", "GetExtraXScale", "GetExtraXScale", "1"},
      {"CLEUserInterfaceTimer", "c", "SetGameStartTime", "SetGameStartTime", "'x'"},
      {"CLEUserInterfaceTextWindow", "w", "SetLineSpacing", "SetLineSpacing", "{}"},
      {"CLEUserInterfaceTextWindow", "w", "SetYScalability", "SetYScalability", "{}"},
  };
  for (const auto& row : rows) {
    // An empty entry calls with no argument at all, and a 1 given to a getter is one argument too
    // many. Missing and surplus arguments are thus refused like those of a wrong type.
    const std::string call = std::string(row.self) + ":" + row.name + "(" + row.wrong + ")";
    // This message carries the name as the script wrote it, CropV for example, while the self
    // message says Crop.
    EXPECT_TRUE(Fails(call, std::string("error in function '") + row.name + "'.")) << call;
  }
  // A nil self: the rows whose arguments can all be nil or numbers.
  const struct {
    const char* cls;
    const char* name;
    const char* method;
    const char* args;
  } selfRows[] = {
      {"CLEUserInterfacePicture", "SetAnimationFrame", "SetAnimationFrame", "1"},
      {"CLEUserInterfacePicture", "DefineAnimation", "DefineAnimation", "1, 1, 1"},
      {"CLEUserInterfacePicture", "SetTexture", "SetTexture", "nil"},
      {"CLEUserInterfaceProgressBar", "SetCurrentValue", "SetCurrentValue", "1"},
      {"CLEUserInterfaceBioRadar", "SetTrackerLength", "SetTrackerLength", "4"},
      {"CLEUserInterfaceBioRadar", "AddObject", "AddObject", "nil"},
      {"CLEUserInterfaceText", "SetText", "SetText", "nil"},
      {"CLEUserInterfaceTimer", "SetGameStartTime", "SetGameStartTime", "1"},
      {"CLEUserInterfaceTextWindow", "SetLineSpacing", "SetLineSpacing", "2"},
  };
  for (const auto& row : selfRows) {
    // The other arguments are valid here, so that the nil self is the only thing to complain
    // about.
    const std::string call = std::string(row.cls) + "." + row.name + "(nil, " + row.args + ")";
    EXPECT_EQ(Error(call), std::string("invalid 'self' in function '") + row.method + "'") << call;
  }
  // Nothing changed.
  auto* picture = Object<CLEUserInterfacePicture>("p");
  // These values come from the constructors. A binding that wrote before it had checked all its
  // arguments would show up here.
  EXPECT_FLOAT_EQ(picture->GetPosition().x, 5);
  EXPECT_EQ(picture->FrameCount(), 0);
  EXPECT_FLOAT_EQ(Object<CLEUserInterfaceProgressBar>("b")->CurrentValue(), 0);
  EXPECT_EQ(Object<CLEUserInterfaceBioRadar>("r")->GetTrackerLength(), 100);
  EXPECT_EQ(Object<CLEUserInterfaceText>("t")->GetText(), u"x");
  Run("p:delete() b:delete() r:delete() t:delete() c:delete() w:delete()");
}

}  // namespace
