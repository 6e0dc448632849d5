// CDebug as scripts and the drop-down console see it, on a Lua state of its own with the math package:
// the argument tests and the overload chain, the attributes by name over the settings groups, the
// statistics and the switches, the markers, the global gDebug, and the full-screen effects' parameters
// on a GL context of SDL's offscreen video with the demo data's shaders.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <string>

#include "bindings/GamePackage.h"
#include "bindings/ScriptPackages.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "game/Debug.h"
#include "game/Game.h"
#include "platform/tolua/ToLua.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "tests/bindings/ScriptEval.h"
#include "tests/core/settings/SettingsFixture.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "ui/UserInterfaceScreen.h"

namespace {

// A Lua state with the math package and the debug class.
class CDebugScript {
 public:
  // The calls build on each other: tolua_open prepares the registry tables that tolua_usertype
  // writes to, and the CDebug type is registered before the package that fills it with methods.
  // The math package is needed as well, because the effect setters take vectors and the chunks
  // name CVector3.
  CDebugScript() {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    tolua_open(L_);
    OpenMathScriptPackage(L_);
    tolua_usertype(L_, "CDebug");
    game_package::OpenDebug(L_);
  }
  ~CDebugScript() { lua_close(L_); }
  // The raw state pointer is closed in the destructor, so a copy would close the same state twice.
  CDebugScript(const CDebugScript&) = delete;
  CDebugScript& operator=(const CDebugScript&) = delete;

  // Runs the chunk in a protected call: its results joined by blanks, or "error: <message>".
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L_, chunk); }
  bool ErrorContains(const std::string& chunk, const std::string& part) {
    return test::EvalFailsWith(L_, chunk, part);
  }
  // Lends the state for pushes and lookups through the C API. It stays owned here, so callers must
  // not close it and have to leave the stack balanced.
  lua_State* L() const { return L_; }

 private:
  lua_State* L_ = nullptr;
};

// The fixture for the members that need no GL context. gtest builds a new fixture object for each
// test, so globals that one chunk assigns do not reach the next test.
class DebugBindings : public test::SettingsFixture {
 protected:
  // gGame and gNRAFlags are globals that outlive the test, so whatever the chunks switched is put
  // back by hand before the settings go.
  void TearDown() override {
    for (int i = 0; i < CGame::kCounterCount; ++i) {
      gGame.Counter(i).enabled = false;
      // The row's enabled flag and the counter object's own switch are separate state, so both are
      // turned off. The counter pointer may be null.
      if (gGame.Counter(i).counter) gGame.Counter(i).counter->Enable(false);
    }
    gGame.drawFilter = 0;
    gGame.pendingScreenshots = 0;
    gGame.screenshotSeries = 0;
    // The quit test hands the game a screen that lives on its stack. If that test fails before the
    // screen is dropped, this call keeps the pointer from reaching later tests.
    gGame.AddInterfaceScreen(nullptr, true);
    gNRAFlags = kDefaultNRAFlags;
    SettingsFixture::TearDown();
  }
  // As a member it is built before SetUp runs and closed only after TearDown has finished.
  CDebugScript script_;
};

// The two vector overloads share one key in the class table, so the list needs that name only
// once.
TEST_F(DebugBindings, TheClassHoldsItsMembersWithTheVectorParameterTwice) {
  const char* const names[] = {"ListFeelAttributes",
                               "SetFeelAttribute",
                               "GetFloatFeelAttribute",
                               "GetStringFeelAttribute",
                               "EnableStats",
                               "ReportPathfinderStats",
                               "SetNRAFlag",
                               "EnableTgaSeries",
                               "MakeScreenshot",
                               "ReportMemoryLeaks",
                               "SetMusicVolume",
                               "Quit",
                               "SetDrawFilter",
                               "SaveUserSettings",
                               "PerfBegin",
                               "PerfEnd",
                               "FSESetGlowDetectionFactor",
                               "FSESetHorizontalFilterStart",
                               "FSESetHorizontalFilterDelta",
                               "FSESetVerticalFilterStart",
                               "FSESetVerticalFilterDelta",
                               "FSESetVectorParameter",
                               "FSESetFloatParameter"};
  for (const char* name : names)
    EXPECT_EQ(script_.Eval(std::string("return type(CDebug['") + name + "'])"), "function") << name;
  // The loop above finds a missing name; this count finds an extra one. A new method must be added
  // to the list and to the number here.
  EXPECT_EQ(
      script_.Eval("local n = 0 for k, v in pairs(CDebug) do if type(v) == 'function' then n = n + 1 end "
                   "end return n"),
      "23");
}

// Covers a missing argument, one too many, a wrong type, nil for a vector, and nil for the object
// itself. Nil in a vector's place gets past the type check and is stopped later, which is why
// those rows expect a different message.
TEST_F(DebugBindings, ArgumentsThatDoNotMatchRaiseTheMembersError) {
  struct CCase {
    const char* chunk;
    const char* error;
  };
  const CCase cases[] = {
      {"gDebug:EnableStats('fps')", "error in function 'EnableStats'."},
      {"gDebug:EnableStats('fps', 'on')", "error in function 'EnableStats'."},
      {"gDebug:SetNRAFlag(8)", "error in function 'SetNRAFlag'."},
      {"gDebug:SetDrawFilter('x', 1)", "error in function 'SetDrawFilter'."},
      {"gDebug:GetFloatFeelAttribute('Game')", "error in function 'GetFloatFeelAttribute'."},
      {"gDebug:SetFeelAttribute('Game', 'Roll_Time')", "error in function 'SetFeelAttribute'."},
      {"gDebug:MakeScreenshot(1)", "error in function 'MakeScreenshot'."},
      {"gDebug:PerfBegin()", "error in function 'PerfBegin'."},
      {"gDebug:PerfEnd('x')", "error in function 'PerfEnd'."},
      {"gDebug:FSESetFloatParameter(3)", "error in function 'FSESetFloatParameter'."},
      {"gDebug:FSESetGlowDetectionFactor(5)", "error in function 'FSESetGlowDetectionFactor'."},
      {"gDebug:FSESetGlowDetectionFactor(nil)", "error (nil passed as reference)"},
      {"gDebug:FSESetVerticalFilterDelta(CVector3.ZERO, 1)",
       "error in function 'FSESetVerticalFilterDelta'."},
      // Neither overload: the five-number form hands on to the vector form, which raises the message.
      {"gDebug:FSESetVectorParameter(1, 2, 3, 4)", "error in function 'FSESetVectorParameter'."},
      {"gDebug:FSESetVectorParameter(1, CVector3.ZERO)", "error in function 'FSESetVectorParameter'."},
      {"gDebug:FSESetVectorParameter(1, nil)", "error (nil passed as reference)"},
      {"CDebug.Quit(nil)", "invalid 'self' in function 'Quit'"},
      {"CDebug.GetStringFeelAttribute(nil, 'Game', 'Name')",
       "invalid 'self' in function 'GetStringFeelAttribute'"},
  };
  // Set so that a Quit that ran in spite of its nil self would show: it would leave the flag false
  // for the check after the loop.
  gGame.running = true;
  // The streamed Eval runs the chunk a second time, but only when the expectation fails, since
  // gtest evaluates the message for failures alone.
  for (const CCase& c : cases)
    EXPECT_TRUE(script_.ErrorContains(c.chunk, c.error)) << c.chunk << " -> " << script_.Eval(c.chunk);
  EXPECT_TRUE(gGame.running);
  // MakeScreenshot(1) was among the refused calls, so no screenshot may be waiting.
  EXPECT_EQ(gGame.pendingScreenshots, 0);
}

TEST_F(DebugBindings, AttributesAreFoundByGroupAndName) {
  // The quotation marks are part of the stored text, and the getter must hand them back unchanged.
  std::strcpy(gGameDebugFeel->Selected_events, "\"OnHit\"");
  // Underscores stand for blanks only where a text is asked for.
  EXPECT_EQ(script_.Eval("return gDebug:GetStringFeelAttribute('Game_debug', 'Selected_events')"),
            "\"OnHit\"");
  // Asking for a text gives nil both when the attribute is a number and when the group does not
  // exist, so a script cannot tell the two apart.
  EXPECT_EQ(script_.Eval("return gDebug:GetStringFeelAttribute('Game', 'Roll_Time')"), "nil");  // not a text
  EXPECT_EQ(script_.Eval("return gDebug:GetStringFeelAttribute('Nothing', 'Roll_Time')"), "nil");
  // The group is found whatever its case: 'GAME' here, 'game' and 'Game' below.
  EXPECT_EQ(script_.Eval("return gDebug:GetFloatFeelAttribute('GAME', 'Roll_Time')"), "0.33");
  // The float getter answers 0 where the text getter answers nil, for an unknown name and for a
  // text attribute alike. A 0 therefore does not prove that the attribute exists.
  EXPECT_EQ(script_.Eval("return gDebug:GetFloatFeelAttribute('Game', 'Nothing')"), "0");
  EXPECT_EQ(script_.Eval("return gDebug:GetFloatFeelAttribute('Game debug', 'Selected_events')"), "0");

  EXPECT_EQ(script_.Eval("gDebug:SetFeelAttribute('game', 'Roll_Time', 0.5)"), "");  // a number as text
  EXPECT_FLOAT_EQ(gGameFeel->Roll_Time, 0.5f);
  bool changed = false;
  // The comparison with 0 demands the text at the very start of the line. The message repeats the
  // group as the caller spelled it, 'game', and gives the old value 0.33; the rest of the line is
  // left open.
  for (const std::string& line : Lines())
    changed = changed || line.find("Changed game.Roll_Time from 0.33") == 0;
  EXPECT_TRUE(changed);
  script_.Eval("gDebug:ListFeelAttributes('Game')");
  EXPECT_TRUE(Logged("Name = Game"));
}

TEST_F(DebugBindings, StatisticsSwitchByLowerCasePatterns) {
  // Visible_statistics holds one character for each counter, '0' or '1', at the counter's own
  // index.
  const std::string none(CGame::kCounterCount, '0');
  // The extra byte copies the terminating zero, so the field ends exactly after the last counter's
  // digit.
  std::memcpy(gGameDebugFeel->Visible_statistics, none.c_str(), none.size() + 1);
  ASSERT_EQ(script_.Eval("gDebug:EnableStats('lua*', 1)"), "");
  // The star also matches nothing at all, which brings in plain "LUA", and the lower-case pattern
  // finds names that contain capitals.
  const std::string lua[] = {"LUA", "Lua1", "Lua4", "Lua5", "Lua6", "Lua7", "Lua8", "Lua9"};
  int enabled = 0;
  // Walks the whole table rather than the expected names, so a counter that the pattern caught by
  // mistake fails too. The flag and its digit in the settings text must agree.
  for (int i = 0; i < CGame::kCounterCount; ++i) {
    const std::string name = CGame::kCounterRows[i].name;
    const bool wanted = std::find(std::begin(lua), std::end(lua), name) != std::end(lua);
    EXPECT_EQ(gGame.Counter(i).enabled, wanted) << name;
    EXPECT_EQ(gGameDebugFeel->Visible_statistics[i], wanted ? '1' : '0') << name;
    enabled += gGame.Counter(i).enabled ? 1 : 0;
  }
  // A name in the list that no counter carries would slip through the loop unnoticed; the total of
  // 8 rules that out.
  EXPECT_EQ(enabled, 8);

  // Nil switches off what the same pattern switched on. The capitals in 'FPS' do no harm, and just
  // the counter at index 0 is left on.
  script_.Eval("gDebug:EnableStats('lua*', nil) gDebug:EnableStats('FPS', 1)");
  for (int i = 0; i < CGame::kCounterCount; ++i) EXPECT_EQ(gGame.Counter(i).enabled, i == 0) << i;
  // The switch is a number, and 2 turns the counters on just as 1 did.
  script_.Eval("gDebug:EnableStats('', 2)");
  for (int i = 0; i < CGame::kCounterCount; ++i) EXPECT_TRUE(gGame.Counter(i).enabled) << i;
  EXPECT_EQ(std::string(gGameDebugFeel->Visible_statistics), std::string(CGame::kCounterCount, '1'));
}

TEST_F(DebugBindings, SwitchesScreenshotsQuitAndTheMarkers) {
  // The starting flags are kept because the clearing calls may remove a bit that was set at the
  // start; each step begins again from them.
  const int32_t flags = gNRAFlags;
  script_.Eval("gDebug:SetNRAFlag(32, 1)");
  EXPECT_EQ(gNRAFlags, flags | 32);
  // 32.9 is cut to 32 before it is used as a mask, and nil clears the bit.
  script_.Eval("gDebug:SetNRAFlag(32.9, nil)");
  EXPECT_EQ(gNRAFlags, flags & ~32);
  gNRAFlags = flags;
  // Lua itself counts 0 as true, yet here a 0 clears the bit as nil does.
  script_.Eval("gDebug:SetNRAFlag(8, 1) gDebug:SetNRAFlag(8, 0)");
  EXPECT_EQ(gNRAFlags, flags & ~8);
  gNRAFlags = flags;

  // 136.7 is cut to 136, which is 128 + 8; taking 8 away leaves 128. The sum holds only because
  // the filter starts at 0, which TearDown sees to.
  script_.Eval("gDebug:SetDrawFilter(136.7, 1) gDebug:SetDrawFilter(8, nil)");
  EXPECT_EQ(gGame.drawFilter, 128);

  script_.Eval("gDebug:EnableTgaSeries(1)");
  EXPECT_EQ(gGame.screenshotSeries, 1);
  // A single screenshot ends the running series, so the two never stay requested together.
  script_.Eval("gDebug:MakeScreenshot()");
  EXPECT_EQ(gGame.pendingScreenshots, 1);
  EXPECT_EQ(gGame.screenshotSeries, 0);
  // The screenshot requested above is still pending here. Switching the series on and off again
  // must leave neither that request nor the series behind.
  script_.Eval("gDebug:EnableTgaSeries(1) gDebug:EnableTgaSeries(nil)");
  EXPECT_EQ(gGame.pendingScreenshots, 0);
  EXPECT_EQ(gGame.screenshotSeries, 0);

  // The markers and the two reports take their arguments and return nothing.
  for (const char* call : {"gDebug:PerfBegin(3)", "gDebug:PerfEnd('3')", "gDebug:ReportPathfinderStats()",
                           "gDebug:ReportMemoryLeaks()"})
    EXPECT_EQ(script_.Eval(std::string("return select('#', ") + call + ")"), "0") << call;

  // The screen is a local, so the game has to let go of it before the test returns; Quit is
  // expected to do that besides stopping the game.
  CLEUserInterfaceScreen screen;
  gGame.AddInterfaceScreen(&screen, true);
  gGame.running = true;
  EXPECT_EQ(script_.Eval("gDebug:Quit()"), "");
  EXPECT_FALSE(gGame.running);
  EXPECT_EQ(gGame.GetCurrentScreen(), nullptr);
}

TEST_F(DebugBindings, SavingTheUserSettingsWritesTheLocalFile) {
  // 0.75 is exact in binary, so the saved text begins with these digits however many decimals
  // follow.
  gGameFeel->Roll_Time = 0.75f;
  script_.Eval("gDebug:SaveUserSettings()");
  EXPECT_NE(Local("standard_game.feel").find("Roll_Time 0.75"), std::string::npos);
}

TEST_F(DebugBindings, TheGlobalIsTheDebugObjectAndAssigningItChangesNothing) {
  EXPECT_EQ(script_.Eval("gDebug = gDebug return rawequal(gDebug, gDebug), type(gDebug)"), "true userdata");
  lua_getglobal(script_.L(), "gDebug");
  // The userdata holds the address of the C++ object itself, so scripts act on that one object and
  // not on a copy.
  EXPECT_EQ(tolua_getusertype(script_.L(), -1, nullptr), &gDebug);
  lua_pop(script_.L(), 1);
  EXPECT_TRUE(script_.ErrorContains("gDebug = 1", "invalid type in variable assignment."));
  EXPECT_TRUE(script_.ErrorContains("gDebug = CVector3.ZERO", "invalid type in variable assignment."));
  // Nil raises no error, unlike a number or a vector, but the assignment is dropped and the next
  // read still finds the object.
  EXPECT_EQ(script_.Eval("gDebug = nil return type(gDebug)"), "userdata");
}

// The parameters reach the scene's composite item and its settings while the full-screen effects exist.
class DebugBindingsEffects : public test::ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    // An ASSERT in the base SetUp returns only from that function, so the failure has to be asked
    // for here before the scene is used.
    if (HasFatalFailure()) return;
    gFSEffectManager.Reset();
    ASSERT_TRUE(gFSEffectManager.IsInitialised());
    // The scene's setting is given the effect before the reference from FindEffect is released.
    // The other order could drop the last reference while the effect is still needed.
    CRenderEffect* composite = gHardwareShaderManager.FindEffect("FSE_GlowComposite", true);
    ASSERT_NE(composite, nullptr);
    scene_->Full_screen_shader.SetShader(composite);
    gHardwareShaderManager.ReleaseEffect(composite);
    // Comes after the shader is set, because the item is made for the effect that the scene names.
    gFSEffectManager.CreateCompositeItem();
    ASSERT_NE(gFSEffectManager.GetCompositeItem(), nullptr);
  }
  // The same call with the shader cleared first takes the effect out of use before the base class
  // tears down. The scene may be null when SetUp failed early.
  void TearDown() override {
    if (scene_) scene_->Full_screen_shader.SetShader(nullptr);
    gFSEffectManager.CreateCompositeItem();
    ShadowFixture::TearDown();
  }
};

// Vector index i fills values[4i] to values[4i + 3], and the single floats follow the ten vectors
// from values[40] on.
TEST_F(DebugBindingsEffects, TheVectorAndFloatParametersTakeOnlyTheirIndices) {
  CDebugScript script;
  CRenderItem* item = gFSEffectManager.GetCompositeItem();
  // A full copy of the block, so a refused index that wrote to some other slot would show in the
  // comparison as well.
  const CShaderParamBlock before = item->params;
  EXPECT_EQ(
      script.Eval("gDebug:FSESetVectorParameter(10, 1, 2, 3, 4) gDebug:FSESetVectorParameter(-1, 1, 2, 3, 4)"
                  " gDebug:FSESetFloatParameter(8, 7)"),
      "");
  EXPECT_EQ(std::memcmp(&before, &item->params, sizeof before), 0);

  // 9 is the last vector index, and 9 * 4 = 36 is its first float.
  EXPECT_EQ(script.Eval("gDebug:FSESetVectorParameter(9, 1, 2, 3, 4)"), "");
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(item->params.values[36 + i], 1.0f + i) << i;
  // 3.9 is cut to 3, and 40 + 3 gives slot 43.
  EXPECT_EQ(script.Eval("gDebug:FSESetFloatParameter(3.9, 0.25)"), "");
  EXPECT_FLOAT_EQ(item->params.values[43], 0.25f);

  // The vector form, reached when the five numbers do not match.
  Vector value(5, 6, 7, 8);
  // Only the address is pushed, without ownership, so the script's v is good for as long as this
  // local lives.
  tolua_pushusertype(script.L(), &value, tolua_tag(script.L(), "const Vector"));
  lua_setglobal(script.L(), "v");
  // 2.5 is cut to 2, which puts the vector at slots 8 to 11.
  EXPECT_EQ(script.Eval("gDebug:FSESetVectorParameter(2.5, v)"), "");
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(item->params.values[8 + i], 5.0f + i) << i;

  // The named vectors take w = 1.
  EXPECT_EQ(script.Eval("gDebug:FSESetGlowDetectionFactor(CVector3:instance(0.1, 0.2, 0.3))"), "");
  EXPECT_FLOAT_EQ(scene_->Glow_detection_factor.x, 0.1f);
  EXPECT_FLOAT_EQ(scene_->Glow_detection_factor.z, 0.3f);
  EXPECT_FLOAT_EQ(scene_->Glow_detection_factor.w, 1.0f);
  // Each setter gets a different x, from 1 to 4, so two that wrote to each other's field would be
  // found out.
  script.Eval(
      "gDebug:FSESetHorizontalFilterStart(CVector3:instance(1, 0, 0))"
      " gDebug:FSESetHorizontalFilterDelta(CVector3:instance(2, 0, 0))"
      " gDebug:FSESetVerticalFilterStart(CVector3:instance(3, 0, 0))"
      " gDebug:FSESetVerticalFilterDelta(CVector3:instance(4, 0, 0))");
  EXPECT_FLOAT_EQ(scene_->Horizontal_filter_start_direction.x, 1.0f);
  EXPECT_FLOAT_EQ(scene_->Horizontal_filter_delta.x, 2.0f);
  EXPECT_FLOAT_EQ(scene_->Vertical_filter_start_direction.x, 3.0f);
  EXPECT_FLOAT_EQ(scene_->Vertical_filter_delta.x, 4.0f);
  EXPECT_FLOAT_EQ(scene_->Vertical_filter_delta.w, 1.0f);
}

}  // namespace
