/*
 * Checks command-line parsing, the gamma ramp and the game's frame timing. The first two are plain
 * calls. The timing tests share a fixture that puts a hand-moved clock behind the global timer, so
 * a frame lasts exactly as long as the test says. They drive the global game object, started in a
 * temporary program folder, and the fixture then stops it and renews the timer.
 */
#include "app/Game.h"

#include <gtest/gtest.h>

#include "app/FrontendHost.h"
#include "app/GammaRamp.h"
#include "app/Program.h"
#include "app/log/ProcessInfo.h"
#include "app/time/GlobalTimer.h"
#include "platform/system/PerformanceCounter.h"
#include "tests/support/TempDir.h"

namespace {

TEST(CommandLine, WindowAndConsoleTokensInAnyCaseAndSeparator) {
  struct Case {
    const char* line;
    bool fullscreen;
    bool console;
  };
  // Tokens match whole and in any case: "windowed" is not "window", so the fourth line stays
  // fullscreen. Slashes, blanks and tabs all separate, and empty tokens are skipped.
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

TEST(GammaRamp, LinearRampForGammaOneAndDarkerMidTonesAbove) {
  platform::CDeviceGammaRamp linear, dark;
  CGammaRamp::Compute(1.0f, linear);
  for (int i = 0; i < 256; ++i) {
    // Entry 0 is 65535 / 256 + 0.5 = 256.496, cut to 256, and entry 255 is exactly 65535.
    EXPECT_EQ(linear.red[i], static_cast<uint16_t>((i + 1) * 65535.0 / 256.0 + 0.5)) << i;
  }
  EXPECT_EQ(linear.green[255], 65535);
  CGammaRamp::Compute(2.0f, dark);
  EXPECT_LT(dark.red[127], linear.red[127]);
  EXPECT_EQ(dark.blue[255], 65535);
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
    glwfc.SetGameReady(false);
    gGame.running = false;
    gGlobalTimer.SetGameHold(nullptr);
    // clock_ is destroyed with the fixture, so the global pointer to it must go first.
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
  // 0.05 s at 1,000,000 ticks a second is 50,000; the 3 s spent paused are missing from the sum.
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

TEST_F(GameClock, InitCreatesAnEmptyCurrentSaveFolder) {
  test::WriteFile(dir_ / "current-save" / "old.savegame", "x");
  // SetUp has already run init once, so this second call must clear a folder that exists.
  gGame.init(640, 480);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "current-save"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "current-save" / "old.savegame"));
}

}  // namespace
