#include "game/Game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "character/GameControl.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/GameFeel.h"
#include "core/time/GlobalTimer.h"
#include "game/DisplaySize.h"
#include "game/FrontendHost.h"
#include "game/GammaRamp.h"
#include "game/Program.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/window/Display.h"
#include "scene/loader/SceneGameHooks.h"
#include "tests/support/TempDir.h"
#include "world/farm/LocalAgentThread.h"
#include "world/farm/NetCalcController.h"

namespace {

TEST(CommandLine, WindowAndConsoleTokensInAnyCaseAndSeparator) {
  struct Case {
    const char* line;
    bool fullscreen;
    bool console;
  };
  const Case cases[] = {{"", true, false},
                        {"WINDOW/Console", false, true},
                        {"window", false, false},
                        {"  console\twindowed", true, true},
                        {"/window//", false, false}};
  for (const Case& c : cases) {
    const CCommandLine options = ParseCommandLine(c.line);
    EXPECT_EQ(options.fullscreen, c.fullscreen) << c.line;
    EXPECT_EQ(options.consoleKey, c.console) << c.line;
  }
}

// The scene's camera-position indicator asks the game for the player control's camera position: the
// control's copy of the frame's camera.
TEST(GameHooks, TheSceneReadsTheControlsCameraPosition) {
  ASSERT_NE(gGame.Control, nullptr);
  CSceneGameHooks* hooks = GetSceneGameHooks();
  ASSERT_NE(hooks, nullptr);
  const Vector saved = gGame.Control->CameraPositionCopy;
  gGame.Control->CameraPositionCopy = Vector(4010.0f, 25.0f, 3990.0f, 1.0f);
  CVector3 position(0, 0, 0);
  ASSERT_TRUE(hooks->GetControlCameraPosition(position));
  EXPECT_EQ(position.x, 4010.0f);
  EXPECT_EQ(position.y, 25.0f);
  EXPECT_EQ(position.z, 3990.0f);
  gGame.Control->CameraPositionCopy = saved;
}

TEST(GammaRamp, LinearRampForGammaOneAndDarkerMidTonesAbove) {
  platform::CDeviceGammaRamp linear, dark;
  CGammaRamp::Compute(1.0f, linear);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(linear.red[i], static_cast<uint16_t>((i + 1) * 65535.0 / 256.0 + 0.5)) << i;
  }
  EXPECT_EQ(linear.green[255], 65535);
  CGammaRamp::Compute(2.0f, dark);
  EXPECT_LT(dark.red[127], linear.red[127]);
  EXPECT_EQ(dark.blue[255], 65535);
}

TEST(DisplaySize, ASideIsTruncatedAndKeptWithinTheLimitAndOneOutOfRangeTakesTheFallback) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float side;
    int limit;
    int expected;
  } cases[] = {
      {640.0f, 1024, 640},  {800.9f, 1024, 800}, {5000.0f, 1024, 1024}, {200.0f, 1024, 200},
      {16384.5f, 0, 16384}, {16385.0f, 0, 640},  {199.9f, 1024, 640},   {3e38f, 1024, 640},
      {inf, 1024, 640},     {-inf, 1024, 640},   {nan, 1024, 640},      {-5.0f, 1024, 640},
      {0.0f, 1024, 640},    {1.0f, 1024, 640},   {nan, 300, 300},       {3e9f, 0, 640},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClampDisplaySide(c.side, 640, c.limit), c.expected) << c.side << " within " << c.limit;
  }
}

TEST(DisplaySize, TheSettingsSizeFitsTheScreenWindowedAndTheLargestModeFullScreen) {
  CGameFeel game(0, nullptr);
  CGameFeel* const previous = gGameFeel;
  gGameFeel = &game;
  int screenWidth = 0, screenHeight = 0;
  platform::GetScreenSize(screenWidth, screenHeight);
  ASSERT_GT(screenWidth, 0);
  const platform::CDisplayMode modes[] = {{800, 600, 32, 60}, {1600, 1200, 32, 60}, {1920, 1080, 16, 60}};
  platform::SetFixedDisplayModes(modes, 3);

  int width = 0, height = 0;
  GetSettingsDisplaySize(false, width, height);
  EXPECT_EQ(width, 640);  // the defaults fit
  EXPECT_EQ(height, 480);

  game.ScreenWidth = 12000.0f;
  game.ScreenHeight = 900.0f;
  GetSettingsDisplaySize(false, width, height);
  EXPECT_EQ(width, screenWidth);
  EXPECT_EQ(height, std::min(900, screenHeight));
  GetSettingsDisplaySize(true, width, height);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 900);
  EXPECT_EQ(game.ScreenWidth, 12000.0f);  // a size within range stays as asked

  // A side that is no display size (one pixel high, not a number) gives the default size as a whole, in
  // the settings too.
  const float outOfRange[][2] = {
      {1600.0f, -1.0f}, {std::numeric_limits<float>::quiet_NaN(), 5000.0f}, {1e38f, 1200.0f}};
  for (const auto& asked : outOfRange) {
    game.ScreenWidth = asked[0];
    game.ScreenHeight = asked[1];
    GetSettingsDisplaySize(true, width, height);
    EXPECT_EQ(width, 640) << asked[0] << " x " << asked[1];
    EXPECT_EQ(height, 480) << asked[0] << " x " << asked[1];
    EXPECT_EQ(game.ScreenWidth, 640.0f);
    EXPECT_EQ(game.ScreenHeight, 480.0f);
  }

  platform::SetFixedDisplayModes(nullptr, 0);
  gGameFeel = previous;
}

class GameClock : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    SetProgramDirectory(dir_.Folder());
    gGame.init(640, 480);
    gGame.startPending = false;
    gGame.StartGame();
    glwfc.SetGameReady(true);  // a scene is "loaded": the frame does not idle
  }
  void TearDown() override {
    gGame.StopGame();  // the script state the start opened closes, as the game's own stop does
    glwfc.SetGameReady(false);
    gGame.running = false;
    gGlobalTimer.SetGameHold(nullptr);
    platform::SetPerformanceClock(nullptr);
    gGlobalTimer = CGlobalTimer();
    SetProgramDirectory("");
  }
  platform::CManualClock clock_{1'000'000, 5'000'000};
  test::CTempDir dir_;
};

TEST_F(GameClock, NoGameTimePassesWhilePaused) {
  clock_.AdvanceSeconds(0.05);
  const CGameTime before = gGlobalTimer.GetGameTime();
  gGame.PauseGame(1, 0);
  clock_.AdvanceSeconds(3.0);
  EXPECT_EQ(gGlobalTimer.GetGameTime(), before);
  gGame.Update();
  EXPECT_EQ(gGame.CurrentFrameElapsedTime, 0.0f);
  gGame.PauseGame(0, 0);
  clock_.AdvanceSeconds(0.05);
  EXPECT_EQ(gGlobalTimer.GetGameTime(), before + CGameTime(50'000));
}

TEST_F(GameClock, ATwentyMillisecondFrameGivesFiftyFramesPerSecond) {
  gGame.Update();
  clock_.AdvanceSeconds(0.02);
  gGame.Update();
  EXPECT_FLOAT_EQ(gGame.Counter(CGame::COUNTER_FPS).value, 50.0f);
  EXPECT_NEAR(gGame.CurrentFrameElapsedTime, 0.02f, 1e-6);
  EXPECT_EQ(gGame.CurrentFrame, 3u);  // StartGame counts the first frame
}

// The screen point a script gives the game is where the targetter aims from the next frame on (its ray
// and the manual shot go through it).
TEST_F(GameClock, TheTargetterAimsThroughTheScreenPointTheScriptsGave) {
  ASSERT_NE(gGame.Control, nullptr);
  gGame.SetTargetterPosition(0.25f, -0.5f);
  clock_.AdvanceSeconds(0.02);
  gGame.Update();
  EXPECT_EQ(gGame.Control->Targetter.ScreenAimPoint.x, 0.25f);
  EXPECT_EQ(gGame.Control->Targetter.ScreenAimPoint.y, -0.5f);
  gGame.SetTargetterPosition(0.0f, 0.0f);
  gGame.Update();
  EXPECT_EQ(gGame.Control->Targetter.ScreenAimPoint.x, 0.0f);
}

// While a farm controller runs, its computing thread owns the scene: a frame drives the farm (the local
// agent's pass, the controller's update) and updates and draws nothing else.
TEST_F(GameClock, WhileAFarmControllerRunsTheFrameOnlyDrivesTheFarm) {
  struct CCountingController : CNetCalcController {
    CCountingController() { running_.store(true); }
    void Update() override { ++updates; }
    int updates = 0;
  } farm;
  GetLocalAgentThread()->Start();
  gNetCalcController.store(&farm);
  const uint32_t frame = gGame.CurrentFrame;
  clock_.AdvanceSeconds(0.02);
  gGame.Update();
  EXPECT_EQ(farm.updates, 1);
  EXPECT_EQ(gGame.CurrentFrame, frame);
  gNetCalcController.store(nullptr);
  GetLocalAgentThread()->Stop();
  gGame.Update();
  EXPECT_EQ(gGame.CurrentFrame, frame + 1);
}

TEST_F(GameClock, InitCreatesAnEmptyCurrentSaveFolder) {
  test::WriteFile(dir_ / "current-save" / "old.savegame", "x");
  gGame.init(640, 480);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "current-save"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "current-save" / "old.savegame"));
}

TEST_F(GameClock, InitTakesTheSettingsSizeWithinTheScreen) {
  CGameFeel game(0, nullptr);
  CGameFeel* const previous = gGameFeel;
  gGameFeel = &game;
  game.ScreenWidth = 16000.0f;
  game.ScreenHeight = 600.0f;
  gGame.fullscreen = false;
  gGame.init(0, 0);
  int screenWidth = 0, screenHeight = 0;
  platform::GetScreenSize(screenWidth, screenHeight);
  int width = 0, height = 0;
  gGame.GetViewSize(width, height);
  EXPECT_EQ(width, std::min(16000, screenWidth));
  EXPECT_EQ(height, std::min(600, screenHeight));
  gGameFeel = previous;
}

// A script that sets a height of -7 and applies it gets the default size, and the settings (which the
// game saves) hold the default again, not a size of one pixel.
TEST_F(GameClock, AVideoSizeOutOfRangeAppliedFallsBackToTheDefaultAndIsNotKept) {
  CGameFeel game(0, nullptr);
  CGameFeel* const previous = gGameFeel;
  gGameFeel = &game;
  gGame.fullscreen = false;
  gGame.init(800, 600);
  game.ScreenWidth = 800.0f;
  game.ScreenHeight = -7.0f;
  gGame.ApplyVideoSettings(0);
  EXPECT_TRUE(gGame.displayChangePending);
  EXPECT_EQ(gGame.pendingWidth, 640);
  EXPECT_EQ(gGame.pendingHeight, 480);
  EXPECT_EQ(game.ScreenWidth, 640.0f);
  EXPECT_EQ(game.ScreenHeight, 480.0f);
  gGame.displayChangePending = false;
  gGameFeel = previous;
}

}  // namespace
