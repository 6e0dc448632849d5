// The game playing cutscenes from a script: the file's path, the camera swap, the end and its script
// event, refused and failed requests, the closing step, and the skip with Escape.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "character/GameControl.h"
#include "core/frame/GameFrame.h"
#include "core/settings/GameDebugFeel.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneMusicAction.h"
#include "cutscene/CutsceneScriptActions.h"
#include "game/Game.h"
#include "properties/PropertyRegistry.h"
#include "render/camera/Camera.h"
#include "render/camera/CutsceneCamera.h"
#include "render/camera/GameCamera.h"
#include "scene/loader/SceneGameHooks.h"
#include "sound/SoundEngine.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

class GameCutscenes : public test::SceneScriptFixture {
 protected:
  void SetUp() override {
    SceneScriptFixture::SetUp();
    RegisterSettingsPropertyLists();
    InitPropertyLists();
    gGameDebugFeel = &debug_;
    savedCamera_ = std::move(gCurrentCamera);
    gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
    camera_ = gCurrentCamera.get();
    At(50.0);
    Run("gLua:RegisterClass('Caller', 'CBaseObject')\n"
        "function Caller:OnCutsceneEnd(argument) ended = (ended or 0) + 1 endArgument = tostring(argument) "
        "end\n");
    caller_ = Make("Caller", "Caller");
    SetGlobal("caller", caller_);
  }
  void TearDown() override {
    gGame.SkipCutscene();
    gGame.keyboardState.fill(0);
    gCurrentCamera = std::move(savedCamera_);
    gGameDebugFeel = nullptr;
    GameFrame().CurrentFrameTime = CGameTime();
    SceneScriptFixture::TearDown();
  }
  static void At(double seconds) { GameFrame().CurrentFrameTime = CGameTime::FromSeconds(seconds); }
  // One frame's cutscene step (and its fade, as the render draws it) after the seconds.
  void Frame(double seconds) {
    now_ += seconds;
    At(now_);
    gGame.UpdateCutscene();
    if (gGame.cutscene) gGame.cutscene->DrawScreenFade(dynamic_cast<GameCamera*>(gCurrentCamera.get()));
  }
  // A cutscene file of the length in the cutscene folder (no scene: "Scenes\cutscenes"), with a script
  // line at 0 s.
  void Write(const char* name, float seconds) {
    Put("scenes/cutscenes/.keep", "");
    CCutscene cutscene;
    cutscene.TotalTime = seconds;
    auto* line = new CCutsceneActionLuaScript();
    line->SetScript("lines = (lines or 0) + 1");
    cutscene.AddAction(line);
    ASSERT_EQ(cutscene.Save(Path(std::string("scenes/cutscenes/") + name).c_str(), nullptr), nullptr);
  }
  bool Logged(const std::string& text) {
    for (const std::string& line : NewTexts())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  CGameDebugFeel debug_{1, nullptr};
  std::unique_ptr<CCamera> savedCamera_;
  CCamera* camera_ = nullptr;
  CBaseObject* caller_ = nullptr;
  double now_ = 50.0;
};

TEST_F(GameCutscenes, ACutscenePlaysThroughItsCameraAndTellsTheCallerAtTheEnd) {
  Write("intro.cutscene", 0.5f);
  Run("gGame:PlayCutscene('intro', caller)");
  ASSERT_TRUE(gGame.IsCutsceneActive());
  EXPECT_EQ(Global("lines"), "1") << "the script line at 0 s ran at the start";
  EXPECT_NE(dynamic_cast<CutsceneCamera*>(gCurrentCamera.get()), nullptr);
  EXPECT_EQ(gGame.Control->CameraMode, CAMERA_MODE_CUTSCENE);
  NewTexts();
  Run("gGame:PlayCutscene('intro', caller)");
  EXPECT_TRUE(Logged("PlayCutscene: cutscene is already playing."));
  Frame(0.3);
  Frame(0.3);  // past the end: the closing step
  EXPECT_TRUE(gGame.IsCutsceneActive());
  EXPECT_EQ(Global("ended"), "nil");
  Frame(0.02);  // the frame after it ends the cutscene
  EXPECT_FALSE(gGame.IsCutsceneActive());
  EXPECT_EQ(gCurrentCamera.get(), camera_) << "the game camera is current again";
  EXPECT_NE(gGame.Control->CameraMode, CAMERA_MODE_CUTSCENE);
  EXPECT_EQ(Global("ended"), "1");
  EXPECT_EQ(Global("endArgument"), "1");
  // The name with its extension loads the same file.
  Run("gGame:PlayCutscene('INTRO.cutscene', caller)");
  EXPECT_TRUE(gGame.IsCutsceneActive());
  EXPECT_EQ(Global("lines"), "2");
}

// The frame that plays a cutscene (from a script of its objects' update) steps it later at the same
// game time: the time-0 script line runs once, and the timeline goes on from there.
TEST_F(GameCutscenes, TheFrameThatStartsACutsceneRunsItsTimeZeroLineOnce) {
  Write("intro.cutscene", 0.5f);
  Run("gGame:PlayCutscene('intro', caller)");
  ASSERT_TRUE(gGame.IsCutsceneActive());
  gGame.UpdateCutscene();
  EXPECT_EQ(Global("lines"), "1");
  Frame(0.1);
  gGame.UpdateCutscene();
  EXPECT_EQ(Global("lines"), "1");
  // A step behind the last one (not forward-only) still starts over.
  gGame.cutscene->UpdateTimeline(0.0f, nullptr, false, false);
  EXPECT_EQ(Global("lines"), "2");
}

// Music at 0 that the sound engine starts at once (here: the engine is not running) synchronises the
// cutscene inside its start, putting the time back to 0 (its clock stands in lock step): the same
// frame's step runs the line at 0 once.
TEST_F(GameCutscenes, MusicThatStartsWithTheCutsceneLeavesItsTimeZeroLineToRunOnce) {
  Put("scenes/cutscenes/.keep", "");
  {
    CCutscene cutscene;
    cutscene.TotalTime = 2.0f;
    auto* line = new CCutsceneActionLuaScript();
    line->SetScript("lines = (lines or 0) + 1");
    cutscene.AddAction(line);
    auto* music = new CCutsceneActionMusic();
    music->SetMusicFile("music\\demo_music");
    music->SetLength(2.0f);
    cutscene.AddAction(music);
    ASSERT_EQ(cutscene.Save(Path("scenes/cutscenes/music.cutscene").c_str(), nullptr), nullptr);
  }
  ASSERT_FALSE(gSoundEngine.IsRunning());
  gSoundEngine.SetLockStep(true);
  debug_.Report_Cutscene_music_synch = 1;
  NewTexts();
  Run("gGame:PlayCutscene('music', caller)");
  ASSERT_TRUE(gGame.IsCutsceneActive());
  EXPECT_TRUE(Logged("Sync with music, 0ms"));
  gGame.UpdateCutscene();
  EXPECT_EQ(Global("lines"), "1");
  Frame(0.1);
  EXPECT_EQ(Global("lines"), "1");
  gGame.SkipCutscene();
  gSoundEngine.SetLockStep(false);
}

// A scene change ends the playing cutscene whose end plays it again, for ever: none plays after it,
// and the refused request is logged.
TEST_F(GameCutscenes, ASceneChangeEndsAnEndlessChainOfCutscenes) {
  Write("loop.cutscene", 5.0f);
  Run("gLua:RegisterClass('Chain', 'CBaseObject')\n"
      "function Chain:OnCutsceneEnd() chained = (chained or 0) + 1 gGame:PlayCutscene('loop', self) end\n");
  CBaseObject* chain = Make("Chain", "Chain");
  SetGlobal("chain", chain);
  Run("gGame:PlayCutscene('loop', chain)");
  ASSERT_TRUE(gGame.IsCutsceneActive());
  // A skip's end plays the next one.
  gGame.SkipCutscene();
  ASSERT_TRUE(gGame.IsCutsceneActive());
  ASSERT_EQ(Global("chained"), "1");
  NewTexts();
  ASSERT_NE(GetSceneGameHooks(), nullptr);
  GetSceneGameHooks()->EndCutscene();
  EXPECT_FALSE(gGame.IsCutsceneActive());
  EXPECT_EQ(Global("chained"), "2");
  EXPECT_EQ(Global("lines"), "2") << "the refused cutscene ran nothing";
  EXPECT_TRUE(Logged("PlayCutscene: cutscene loop refused: the scene is changing."));
  // After the change cutscenes play again.
  Run("gGame:PlayCutscene('loop', caller)");
  EXPECT_TRUE(gGame.IsCutsceneActive());
}

TEST_F(GameCutscenes, AFileThatCannotBeReadIsLoggedAndTheCallerHearsNil) {
  Run("gGame:PlayCutscene('nosuch', caller)");
  EXPECT_FALSE(gGame.IsCutsceneActive());
  EXPECT_TRUE(
      Logged("PlayCutscene: can't load cutscene Scenes\\cutscenes\\nosuch.cutscene, error: Can't open file "
             "for reading: Scenes\\cutscenes\\nosuch.cutscene."));
  EXPECT_EQ(Global("ended"), "1");
  EXPECT_EQ(Global("endArgument"), "nil");
  EXPECT_EQ(gCurrentCamera.get(), camera_);
  Run("gGame:PlayCutscene('')");
  EXPECT_TRUE(Logged("PlayCutscene: file name required."));
}

TEST_F(GameCutscenes, ACutsceneOfNoLengthEndsOnTheSecondFrame) {
  Write("empty.cutscene", 0.0f);
  Run("gGame:PlayCutscene('empty', caller)");
  ASSERT_TRUE(gGame.IsCutsceneActive());
  Frame(0.02);
  EXPECT_TRUE(gGame.IsCutsceneActive());
  Frame(0.02);
  EXPECT_FALSE(gGame.IsCutsceneActive());
  EXPECT_EQ(Global("ended"), "1");
}

TEST_F(GameCutscenes, EscapeEndsTheCutsceneASecondLaterInBlack) {
  Write("long.cutscene", 10.0f);
  Run("gGame:PlayCutscene('long', caller)");
  ASSERT_TRUE(gGame.IsCutsceneActive());
  Frame(5.0);
  debug_.Report_Cutscene_actions = 1;
  gGame.keyboardState[1] = 0x80;  // Escape
  NewTexts();
  Frame(0.1);
  gGame.keyboardState[1] = 0;
  int skipping = Logged("Cutscene skipping factor") ? 1 : 0;
  double ended = 0.0;
  for (int frame = 0; frame < 40 && gGame.IsCutsceneActive(); ++frame) {
    const float alpha = CCutscene::ScreenFadeColour[3];
    Frame(0.05);
    skipping += Logged("Cutscene skipping factor") ? 1 : 0;
    if (!gGame.IsCutsceneActive()) {
      ended = now_ - 55.0;
      EXPECT_FLOAT_EQ(alpha, 1.0f) << "the last frame is black";
    }
  }
  EXPECT_FALSE(gGame.IsCutsceneActive());
  EXPECT_NEAR(ended, 1.1, 0.11) << "about a second after the skip";
  EXPECT_GE(skipping, 18) << "every frame of the skip logs its factor";
  EXPECT_EQ(Global("endArgument"), "1");
  EXPECT_EQ(Global("lines"), "1")
      << "the closing step stepped to the end; the frame after it begins nothing again";
}

}  // namespace
