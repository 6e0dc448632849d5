// The game object through scripts on a real Lua 5.1 state: its variables (the clocks as references, the
// display size and render mode truncated, the control object never nil), the global that takes only
// itself, the switches and queries, the interface sound, the camera direction, the targetter point and
// a cutscene's camera whose pose a script held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "character/GameControl.h"
#include "core/frame/GameFrame.h"
#include "core/settings/GameDebugFeel.h"
#include "cutscene/Cutscene.h"
#include "game/Game.h"
#include "properties/PropertyRegistry.h"
#include "render/camera/Camera.h"
#include "render/camera/GameCamera.h"
#include "sound/SoundEngine.h"
#include "tests/bindings/ScriptEval.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

// The tests change the global game, camera and settings pointer, so the fixture keeps the old
// values and puts them back.
class GameBindings : public test::SceneScriptFixture {
 protected:
  void SetUp() override {
    SceneScriptFixture::SetUp();
    RegisterSettingsPropertyLists();
    InitPropertyLists();
    // Points the global at a member of this fixture, so TearDown has to clear it before the member
    // is destroyed.
    gGameDebugFeel = &debug_;
    // Moving the camera out leaves the global null: each test starts without a camera and makes
    // its own if it needs one.
    savedCamera_ = std::move(gCurrentCamera);
    savedWidth_ = gGame.displayWidth;
    savedHeight_ = gGame.displayHeight;
    savedTime_ = gGame.CurrentFrameTime;
  }
  void TearDown() override {
    // Comes first, so a cutscene left running by a failed test ends while its camera and the scene
    // still exist.
    gGame.SkipCutscene();
    gCurrentCamera = std::move(savedCamera_);
    gGame.displayWidth = savedWidth_;
    gGame.displayHeight = savedHeight_;
    gGame.RenderDebugMode = 0;
    gGame.CurrentFrameTime = savedTime_;
    gGame.mouseWheelDelta = 0;
    gGame.DisableFullScreenEffects(false);
    gGame.BlockInput(false);
    gGame.SetTargetterPosition(0, 0);
    gGameDebugFeel = nullptr;
    SceneScriptFixture::TearDown();
  }
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L(), chunk); }
  bool Fails(const std::string& chunk, const std::string& part) {
    return test::EvalFailsWith(L(), chunk, part);
  }

  CGameDebugFeel debug_{1, nullptr};
  std::unique_ptr<CCamera> savedCamera_;
  int32_t savedWidth_ = 0, savedHeight_ = 0;
  CGameTime savedTime_;
};

// The cut is toward zero and not downward: -3.5 is stored as -3, where rounding down would give
// -4.
TEST_F(GameBindings, TheIntegerVariablesTruncateTowardZero) {
  const struct {
    const char* variable;
    const char* value;
    int32_t CGame::*field;
    int32_t stored;
  } cases[] = {
      {"displayWidth", "800.9", &CGame::displayWidth, 800},
      {"displayWidth", "-3.5", &CGame::displayWidth, -3},
      {"displayHeight", "600.2", &CGame::displayHeight, 600},
      {"RenderDebugMode", "1.9", &CGame::RenderDebugMode, 1},
  };
  // Each row is checked twice, as the script reads the variable back and through the member
  // pointer in the C++ object.
  for (const auto& c : cases) {
    const std::string chunk =
        std::string("gGame.") + c.variable + " = " + c.value + " return gGame." + c.variable;
    EXPECT_EQ(Eval(chunk), std::to_string(c.stored)) << chunk;
    EXPECT_EQ(gGame.*c.field, c.stored) << chunk;
  }
  EXPECT_TRUE(Fails("gGame.displayWidth = 'wide'", "invalid type in variable assignment."));
  // The last width stored by the table was -3, and the refused text must not have touched it.
  EXPECT_EQ(gGame.displayWidth, -3);
}

TEST_F(GameBindings, AKeptFrameTimeShowsTheNextFramesTime) {
  gGame.CurrentFrameTime = CGameTime::FromSeconds(2);
  // The script keeps a reference to the game's clock, not its value, so the 2 seconds seen now
  // read as 5 after the next assignment.
  Run("kept = gGame.CurrentFrameTime system = gGame.CurrentSystemTime");
  gGame.CurrentFrameTime = CGameTime::FromSeconds(5);
  EXPECT_EQ(Eval("return kept:tonumber()"), "5");
  EXPECT_TRUE(Fails("kept:Advance(1)", "error in function 'Advance'")) << "the kept time is const";
  gGame.mouseWheelDelta = -2;
  // The script's mouseWheelState reads the mouseWheelDelta field, -2 here, while the method of the
  // similar name does not return that field and gives 0.
  EXPECT_EQ(Eval("return gGame.mouseWheelState, gGame:GetMouseWheelDelta()"), "-2 0") << "no mouse here";
}

TEST_F(GameBindings, ControlNeverTurnsNilAndTheGlobalTakesOnlyItself) {
  CGameControl* control = gGame.Control;
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(Fails("gGame.Control = nil", "invalid type in variable assignment."));
  EXPECT_TRUE(Fails("gGame.Control = gGame", "invalid type in variable assignment."));
  EXPECT_EQ(gGame.Control, control);
  // Assigning the object it already holds passes the type check, so the refusals above concern the
  // value and not the assignment as such.
  Run("gGame.Control = gGame.Control");
  EXPECT_EQ(gGame.Control, control);
  EXPECT_EQ(Eval("return gGame.Control == gGameControl"), "true");
  // Nil raises an error here, whereas assigning nil to gDebug is dropped without one.
  for (const char* chunk : {"gGame = nil", "gGame = 5", "gGame = gGame.Control"})
    EXPECT_TRUE(Fails(chunk, "invalid type in variable assignment.")) << chunk;
  Run("gGame = gGame");
  // A false answer reaches the script as nil and a true one as 1, not as Lua booleans. Scripts can
  // test them with if, but comparing with true or false would not work.
  EXPECT_EQ(Eval("return type(gGame), gGame:IsCutsceneActive()"), "userdata nil");
}

TEST_F(GameBindings, TheSwitchesAndTheirQueries) {
  EXPECT_EQ(Eval("gGame:DisableFullScreenEffects(true) gGame:BlockInput(true)\n"
                 "return gGame:FullScreenEffectsDisabled(), gGame:IsInputBlocked(), gGame:ShadersPresent()"),
            "1 1 nil")
      << "no shader profiles without a GL context";
  EXPECT_TRUE(gGame.fullScreenEffectsDisabled);
  EXPECT_TRUE(gGame.IsInputBlocked());
  Run("gGame:BlockInput(false)");
  EXPECT_FALSE(gGame.IsInputBlocked());
  // The targetter point comes back as a copy of its own.
  EXPECT_EQ(Eval("gGame:SetTargetterPosition(0.25, -0.5) local p = gGame:GetTargetterPosition() p.x = 9\n"
                 "local q = gGame:GetTargetterPosition() return q.x, q.y"),
            "0.25 -0.5");
  // Lua divides in doubles, so 0/0 is not a number and 1/0 is infinite. 1e39 is still finite as a
  // double but exceeds the largest float, about 3.4e38, so it has to be caught after the
  // conversion.
  const struct {
    const char* chunk;
    const char* message;
  } refused[] = {
      {"gGame:PlayUISound()", "error in function 'PlayUISound'."},
      {"gGame:BlockInput()", "error in function 'BlockInput'."},
      {"gGame:SetTargetterPosition(1)", "error in function 'SetTargetterPosition'."},
      // As the vector calls do: a point that is no number is refused, and the point stays.
      {"gGame:SetTargetterPosition(0/0, 0)",
       "(a number that is not finite) in function 'SetTargetterPosition'"},
      {"gGame:SetTargetterPosition(0, 1/0)",
       "(a number that is not finite) in function 'SetTargetterPosition'"},
      {"gGame:SetTargetterPosition(0, 1e39)",
       "(a number that is not finite) in function 'SetTargetterPosition'"},
      {"gGame.PauseGame(nil, true)", "invalid 'self' in function 'PauseGame'"},
      {"gGame:ApplyVideoSettings('all')", "error in function 'ApplyVideoSettings'."},
  };
  // Eval is streamed only for a failing row, so a refused call normally runs just once.
  for (const auto& c : refused) EXPECT_TRUE(Fails(c.chunk, c.message)) << c.chunk << ": " << Eval(c.chunk);
  EXPECT_EQ(Eval("local q = gGame:GetTargetterPosition() return q.x, q.y"), "0.25 -0.5");
}

TEST_F(GameBindings, AnInterfaceSoundWithoutASoundEngineIsNotPlayed) {
  // The expected -1 depends on the engine being off, so the test stops here if another one left it
  // running.
  ASSERT_FALSE(gSoundEngine.IsInitialized());
  EXPECT_EQ(Eval("return gGame:PlayUISound('ui\\\\click', 0.5, 0.1)"), "-1");
  EXPECT_EQ(gGame.PlayUISound(nullptr, 1, 0), -1);
}

TEST_F(GameBindings, TheCameraDirectionIsTheCurrentCamerasViewAxis) {
  gCurrentCamera.reset();
  // Without a camera the call still answers, with the fixed vector (0, 1, 1, 0), so scripts need
  // no check for nil.
  EXPECT_EQ(Eval("local d = gGame:GetCameraDirection() return d.x, d.y, d.z, d.w"), "0 1 1 0");
  gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
  auto* camera = static_cast<GameCamera*>(gCurrentCamera.get());
  // Turned on two axes, so that an answer which ignored the rotation would differ from the
  // expected one.
  camera->camRotation = Vector(30, 90, 0, 1);
  Vector expected;
  camera->GetViewDirection(expected);
  // d is a global on purpose: the two chunks below run separately and both read it.
  Run("d = gGame:GetCameraDirection()");
  EXPECT_EQ(Eval("return d.w"), "0");
  // Comparing four decimals as text hides the tiny differences that float and double printing
  // could bring. The lambda formats the expected vector in the same way.
  EXPECT_EQ(Eval("return string.format('%.4f %.4f %.4f', d.x, d.y, d.z)"), [&] {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f %.4f %.4f", expected.x, expected.y, expected.z);
    return std::string(text);
  }());
  // The direction must have length 1; its squared length is compared, with room for float
  // rounding.
  EXPECT_NEAR(expected.x * expected.x + expected.y * expected.y + expected.z * expected.z, 1.0f, 1e-5f);
}

TEST_F(GameBindings, ACutsceneCameraPoseHeldByAScriptDiesWithTheCutscene) {
  gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
  // The cutscene folder of the current scene (another test may have left one), under the fixture's mount.
  std::string folder = GetCutsceneDirectory(false);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  // Replaces the first part of the path by the mounted folder: a path of the form x/a/b becomes
  // scenes/a/b. The path must contain a slash, since substr throws if find meets none.
  folder = "scenes" + folder.substr(folder.find('/'));
  // Writing a small file creates the folder, which has to exist before the cutscene is saved into
  // it.
  Put(folder + "/.keep", "");
  CCutscene cutscene;
  cutscene.TotalTime = 1.0f;
  // Save answers null on success, and a failure here ends the test before anything is played.
  ASSERT_EQ(cutscene.Save(Path(folder + "/intro.cutscene").c_str(), nullptr), nullptr);
  EXPECT_TRUE(Fails("gGame:PlayCutscene()", "error in function 'PlayCutscene'."));
  EXPECT_FALSE(gGame.IsCutsceneActive());
  // Empties the log, so the text shown if the cutscene does not start holds only this call's
  // lines.
  NewTexts();
  Run("gGame:PlayCutscene('intro', nil)");
  ASSERT_TRUE(gGame.IsCutsceneActive()) << [&] {
    std::string log;
    for (const std::string& line : NewTexts()) log += line + "\n";
    return log;
  }();
  // Reading x while the cutscene runs shows that the held pose was valid at first, so the later
  // error comes from the skip.
  Run("held = gGame.Control:GetCameraPosition() heldX = held.x");
  EXPECT_EQ(Eval("return gGame:IsCutsceneActive()"), "1");
  Run("gGame:SkipCutscene()");
  EXPECT_FALSE(gGame.IsCutsceneActive());
  // The script still has its userdata, but the pose behind it is gone. The access must raise an
  // error instead of reading freed memory.
  EXPECT_TRUE(Fails("return held.x", "invalid 'self'")) << Eval("return held.x");
  // A fresh query works at once, so only the old reference is dead and not the method.
  EXPECT_EQ(Eval("local p = gGame.Control:GetCameraPosition() return type(p.x)"), "number")
      << "the game camera's own pose again";
}

}  // namespace
