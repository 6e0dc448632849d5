// The demo level in this process, so that the test can press keys in the game's SDL queue: the
// drop-down console opens with its key, takes a line of script and runs it; the statistics overlay
// draws its figures when the debug setting switches it on. The level's driver pauses the game at a
// fixed frame, so the pictures are the same in every run.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "game/Program.h"
#include "tests/main/DemoLevelDriver.h"
#include "tests/main/InProcessInput.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"

namespace {

using test::PushKeyState;
using test::WaitFor;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void PushKey(SDL_Scancode scancode) {
  for (const bool down : {true, false}) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&event);
    std::this_thread::sleep_for(150ms);
  }
}

void PushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
  SDL_PushEvent(&event);
  std::this_thread::sleep_for(150ms);
}

// A text event holds at most 31 bytes: a longer line goes in pieces.
void PushLongText(const std::string& text) {
  for (size_t at = 0; at < text.size(); at += 16) PushText(text.substr(at, 16).c_str());
}

// The level's frame 49 (the four moves made), the pause at frame 50, and a console line that saves a
// picture.
constexpr const char* kConsoleDriver = DEMO_DRIVER_HEAD
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 49 then Shot('demo_paused_level') end\n"
    "  if e2eFrame == 50 then gGame:PauseGame(true); gConsole:print('e2e: paused') end\n"
    "end\n"
    "function DemoConsoleShot()\n"
    "  gConsole:print('e2e: console line ran')\n"
    "  Shot('demo_console_open')\n"
    "end\n";

// Every tenth frame from frame 20 on: the player's ground position; "e2e: ready" at frame 20.
constexpr const char* kWalkDriver = DEMO_DRIVER_HEAD
    "local hero\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if not hero then\n"
    "    for id = 1, 100 do\n"
    "      local o = gObjectManager:FindObjectByID(id)\n"
    "      if o and o.Name == 'Hero' then hero = o end\n"
    "    end\n"
    "  end\n"
    "  if e2eFrame >= 20 and e2eFrame % 10 == 0 and hero then\n"
    "    local p, c = hero:GetPosition(), gGameControl:GetCameraPosition()\n"
    "    gConsole:print(string.format('e2e: frame %d hero %.2f %.2f camera %.2f %.2f', e2eFrame, p.x, p.z,\n"
    "                                 c.x, c.z))\n"
    "  end\n"
    "  if e2eFrame == 20 then gConsole:print('e2e: ready') end\n"
    "end\n";

// The pause at frame 50; a console line then pushes the level's falling box (id 23) with an impulse and
// runs the game on: 20 frames later the box's place is logged, a picture saved and the game paused again.
constexpr const char* kPushDriver = DEMO_DRIVER_HEAD
    "local pushFrame\n"
    "local function BoxAt(when)\n"
    "  local p = gObjectManager:FindObjectByID(23):GetPosition()\n"
    "  gConsole:print(string.format('e2e: box %s %.1f %.1f %.1f', when, p.x, p.y, p.z))\n"
    "end\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 50 then gGame:PauseGame(true); gConsole:print('e2e: paused') end\n"
    "  if pushFrame and e2eFrame == pushFrame + 20 then\n"
    "    BoxAt('after')\n"
    "    Shot('demo_box_pushed')\n"
    "    gGame:PauseGame(true)\n"
    "  end\n"
    "end\n"
    "function DemoPush()\n"
    "  BoxAt('before')\n"
    "  gObjectManager:FindObjectByID(23):ApplyImpulse(0, 0, -kPush)\n"
    "  pushFrame = e2eFrame\n"
    "  gGame:PauseGame(false)\n"
    "end\n"
    "kPush = 60\n";

class DemoConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::AppendDemoDriver(data_, kConsoleDriver);
    ASSERT_TRUE(test::EnterDemoRun(program_, data_, "stellwright-demo-console." + std::to_string(getpid())));
  }
  void TearDown() override { ASSERT_TRUE(test::LeaveDemoRun()); }

  std::string Log() const { return test::ReadFile(program_ / "console_output.html"); }
  fs::path Shots() const { return program_.Path() / "Shots"; }
  // Whether a screenshot of the game's 640 x 480 is written whole.
  static bool Complete(const fs::path& picture) {
    std::error_code error;
    return fs::file_size(picture, error) >= 18u + 3u * 640 * 480 && !error;
  }

  test::CTempDir program_;
  test::CTempDir data_;
};

TEST_F(DemoConsole, TheConsoleKeyOpensTheConsoleWhichRunsATypedLine) {
  fs::create_directories(Shots());
  test::WriteFile(
      program_ / "standard_game.feel",
      "settings\n    Name Directories\n    Screenshots_directory " + Shots().string() +
          "\nend-variables\n"
          "    Name Game\n    Show_commercial_screens 0\n    JPG_screenshots 0\nend-variables\n\n");
  bool paused = false, ran = false, dotted = false, graphed = false;
  std::thread user([&] {
    paused = WaitFor([&] { return Log().find("e2e: paused") != std::string::npos; });
    if (paused) {
      PushKey(SDL_SCANCODE_GRAVE);  // the console key, left of 1
      std::this_thread::sleep_for(500ms);
      PushText("DemoConsoleShot");
      PushKey(SDL_SCANCODE_RETURN);
      ran = WaitFor([&] { return Log().find("e2e: picture demo_console_open") != std::string::npos; });
      // A line of the math package: the third row of a quarter turn about y is the x axis.
      PushLongText("gConsole:print('e2e: dot ' .. LoadYRotation(90)[2]:dot3(Vector:instance(1, 0, 0)))");
      PushKey(SDL_SCANCODE_RETURN);
      dotted = WaitFor([&] { return Log().find("e2e: dot 1") != std::string::npos; });
      // Screenshots of the paused level (the console is not drawn into them) before and after the
      // debug object's statistics switch: the FPS graph comes up.
      PushLongText("gDebug:MakeScreenshot()");
      PushKey(SDL_SCANCODE_RETURN);
      graphed = WaitFor([&] { return Complete(Shots() / "screen_00000.tga"); });
      PushLongText("gDebug:EnableStats('FPS', 1) gDebug:MakeScreenshot()");
      PushKey(SDL_SCANCODE_RETURN);
      graphed = graphed && WaitFor([&] { return Complete(Shots() / "screen_00001.tga"); });
    }
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  ASSERT_TRUE(paused) << Log();
  ASSERT_TRUE(ran) << Log();
  EXPECT_TRUE(dotted) << Log();
  EXPECT_EQ(code, 0);
  // The line ran as script text: a bare name is called.
  EXPECT_NE(Log().find("e2e: console line ran"), std::string::npos);
  EXPECT_FALSE(test::HasScriptError(Log())) << Log();
  test::CRgbImage level, frame;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_paused_level.tga").string(), level));
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_paused_level", level);
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_console_open.tga").string(), frame));
  // The edit line's cursor blinks by the clock: its cell may be drawn or not.
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_console_open", frame, 8, 200);
  // The pane shows the typed line and, below it, what it printed (the panel's bottom is at row 100 of
  // the half-size picture, the newest line 16 rows above it, the one before 8 rows higher): text in the
  // console's colour on its dark background.
  const auto textIn = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const uint8_t* p = &frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3];
        n += p[0] > 120 && p[1] > 120 && p[2] < p[0];
      }
    return n;
  };
  EXPECT_GT(textIn(76, 84), 30) << "no typed line in the console";
  EXPECT_GT(textIn(84, 92), 30) << "no output of the line in the console";
  // The switched-on FPS graph is the only change, in the view's top right corner (132 x 64); its
  // figures change from run to run.
  ASSERT_TRUE(graphed) << Log();
  test::CRgbImage before, after;
  ASSERT_TRUE(test::ReadTga24((Shots() / "screen_00000.tga").string(), before));
  ASSERT_TRUE(test::ReadTga24((Shots() / "screen_00001.tga").string(), after));
  ASSERT_EQ(before.rgb.size(), after.rgb.size());
  int inside = 0, outside = 0;
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      const size_t i = 3 * (static_cast<size_t>(y) * after.width + x);
      int d = 0;
      for (size_t c = i; c < i + 3; ++c) d = std::max(d, std::abs(after.rgb[c] - before.rgb[c]));
      if (d <= 8) continue;
      const bool corner = x >= after.width - 134 && (y < 66 || y >= after.height - 66);
      (corner ? inside : outside) += 1;
    }
  }
  EXPECT_GT(inside, 200) << "no FPS graph drawn";
  EXPECT_EQ(outside, 0);
}

// With Display_statistics on, the overlay draws its figures over the level: the level's frame 49 differs
// from the reference of that frame without the overlay (the figures themselves change from run to run).
TEST_F(DemoConsole, TheStatisticsOverlayShowsWhenSwitchedOn) {
  test::WriteFile(program_ / "standard_game.feel",
                  "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n"
                  "    Name Game debug\n    Display_statistics 1\nend-variables\n\n");
  bool paused = false;
  std::thread user([&] {
    paused = WaitFor([&] { return Log().find("e2e: paused") != std::string::npos; });
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  ASSERT_TRUE(paused) << Log();
  EXPECT_EQ(code, 0);
  test::CRgbImage frame, level;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_paused_level.tga").string(), frame));
  ASSERT_TRUE(test::ReadTga24(std::string(DEMO_FIXTURES_DIR) + "/demo_paused_level.tga", level));
  ASSERT_EQ(frame.rgb.size(), level.rgb.size());
  int differing = 0;
  for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3) {
    int d = 0;
    for (size_t c = i; c < i + 3; ++c) d = std::max(d, std::abs(frame.rgb[c] - level.rgb[c]));
    differing += d > 8;
  }
  EXPECT_GT(differing, 300) << "no statistics drawn";
  // The overlay leaves the interface's clock, health and bar in the top left (their rectangle in the
  // half-size picture, 120 x 48 pixels) as they were.
  int covered = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 120; ++x) {
      const size_t i = (static_cast<size_t>(y) * frame.width + x) * 3;
      int d = 0;
      for (size_t c = i; c < i + 3; ++c) d = std::max(d, std::abs(frame.rgb[c] - level.rgb[c]));
      covered += d > 8;
    }
  EXPECT_EQ(covered, 0) << "the statistics cover the clock or the health";
}

// With Display_scene_name on, the overlay writes the scene loader's current scene right-aligned 80 pixels
// above the bottom: frame 49 differs from the reference of that frame only there.
TEST_F(DemoConsole, TheSceneNameShowsAtTheBottomRightWhenSwitchedOn) {
  test::WriteFile(program_ / "standard_game.feel",
                  "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n"
                  "    Name Game debug\n    Display_scene_name 1\nend-variables\n\n");
  bool paused = false;
  std::thread user([&] {
    paused = WaitFor([&] { return Log().find("e2e: paused") != std::string::npos; });
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  ASSERT_TRUE(paused) << Log();
  EXPECT_EQ(code, 0);
  test::CRgbImage frame, level;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_paused_level.tga").string(), frame));
  ASSERT_TRUE(test::ReadTga24(std::string(DEMO_FIXTURES_DIR) + "/demo_paused_level.tga", level));
  ASSERT_EQ(frame.rgb.size(), level.rgb.size());
  // The picture is the game's 640 x 480 view scaled to its size: the band of the line, 80 to 60 pixels
  // above the bottom, right of the middle, differs from the frame without the line; the band's left
  // half does not.
  const double scale = frame.height / 480.0;
  const int bandTop = static_cast<int>((480 - 80) * scale), bandBottom = static_cast<int>((480 - 60) * scale);
  const auto differing = [&](int x0, int x1) {
    int count = 0;
    for (int y = bandTop; y < bandBottom; ++y) {
      for (int x = x0; x < x1; ++x) {
        const size_t i = (static_cast<size_t>(y) * frame.width + x) * 3;
        int d = 0;
        for (size_t c = i; c < i + 3; ++c) d = std::max(d, std::abs(frame.rgb[c] - level.rgb[c]));
        count += d > 8;
      }
    }
    return count;
  };
  EXPECT_GT(differing(frame.width / 2, frame.width), 20) << "no scene name drawn";
  EXPECT_EQ(differing(0, frame.width / 4), 0);
}

// A held movement key runs the player along the camera's view; released, the player stands. (The log
// reaches its file a little after the frame, so the key is released some frames after frame 30.)
TEST_F(DemoConsole, AHeldMovementKeyRunsThePlayerAndItsReleaseStopsIt) {
  test::AppendDemoDriver(data_, kWalkDriver);
  bool ready = false, done = false;
  std::thread user([&] {
    ready = WaitFor([&] { return Log().find("e2e: ready") != std::string::npos; });
    if (ready) {
      PushKeyState(SDL_SCANCODE_W, true);
      WaitFor([&] { return Log().find("e2e: frame 30 ") != std::string::npos; });
      PushKeyState(SDL_SCANCODE_W, false);
      done = WaitFor([&] { return Log().find("e2e: frame 150 ") != std::string::npos; });
    }
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  ASSERT_TRUE(ready) << Log();
  ASSERT_TRUE(done) << Log();
  EXPECT_EQ(code, 0);
  const std::string log = Log();
  auto at = [&](int frame) {
    const std::string key = "e2e: frame " + std::to_string(frame) + " hero ";
    const size_t found = log.find(key);
    float x = 0, z = 0;
    if (found != std::string::npos) std::sscanf(log.c_str() + found + key.size(), "%f %f", &x, &z);
    return std::pair<float, float>(x, z);
  };
  auto camera = [&](int frame) {
    const std::string key = "e2e: frame " + std::to_string(frame) + " hero ";
    const size_t found = log.find(key);
    float x = 0, z = 0, cx = 0, cz = 0;
    if (found != std::string::npos)
      std::sscanf(log.c_str() + found + key.size(), "%f %f camera %f %f", &x, &z, &cx, &cz);
    return std::pair<float, float>(cx, cz);
  };
  auto distance = [&](int from, int to) {
    const auto a = at(from), b = at(to);
    return std::hypot(b.first - a.first, b.second - a.second);
  };
  // The third-person camera starts behind the figure, whose heading is 47 degrees: the player ran along
  // (sin 47, cos 47), at most at the run speed (75 a second, a frame 0.1 s) while the key was held, and
  // stands at the end.
  const float runX = at(150).first - at(20).first, runZ = at(150).second - at(20).second;
  const float run = std::hypot(runX, runZ);
  EXPECT_GT(run, 20.0f) << log;
  EXPECT_GT((runX * std::sin(0.8203f) + runZ * std::cos(0.8203f)) / run, 0.98f) << log;
  // The camera (the point it orbits, where the listener stands) went with the player.
  for (int frame : {20, 150}) {
    const auto hero = at(frame), view = camera(frame);
    EXPECT_LT(std::hypot(view.first - hero.first, view.second - hero.second), 3.0f) << frame << "\n" << log;
  }
  float fastest = 0;
  for (int frame = 20; frame < 150; frame += 10) fastest = std::max(fastest, distance(frame, frame + 10));
  EXPECT_LT(fastest, 80.0f) << log;
  EXPECT_LT(distance(120, 150), 1.0f) << log;
}

// A line typed into the console pushes the level's box with ApplyImpulse: it slides along the push (-z)
// and the picture 20 frames later shows it moved.
TEST_F(DemoConsole, AConsoleLinePushesTheBoxWithAnImpulse) {
  test::AppendDemoDriver(data_, kPushDriver);
  test::WriteDemoLocalSettings(program_);
  bool paused = false, pushed = false;
  std::thread user([&] {
    paused = WaitFor([&] { return Log().find("e2e: paused") != std::string::npos; });
    if (paused) {
      PushKey(SDL_SCANCODE_GRAVE);
      std::this_thread::sleep_for(500ms);
      PushText("DemoPush()");
      PushKey(SDL_SCANCODE_RETURN);
      pushed = WaitFor([&] { return Log().find("e2e: picture demo_box_pushed") != std::string::npos; });
    }
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  ASSERT_TRUE(paused) << Log();
  ASSERT_TRUE(pushed) << Log();
  EXPECT_EQ(code, 0);
  const std::string log = Log();
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  auto at = [&](const char* when) {
    const std::string key = std::string("e2e: box ") + when + " ";
    const size_t found = log.find(key);
    float x = 0, y = 0, z = 0;
    if (found != std::string::npos) std::sscanf(log.c_str() + found + key.size(), "%f %f %f", &x, &y, &z);
    return std::array<float, 3>{x, y, z};
  };
  const auto before = at("before"), after = at("after");
  EXPECT_LT(after[2] - before[2], -5.0f) << log;
  EXPECT_LT(std::fabs(after[0] - before[0]), 2.0f) << log;
  test::CRgbImage frame;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_box_pushed.tga").string(), frame));
  // The lamp flares flicker by the frame's random value, which the paused frames (as many as the typing
  // took) draw too: their row is blacked out. The console's edit line blinks by the clock.
  for (int y = 95; y < 116; ++y)
    for (int x = 50; x < 135; ++x)
      for (int c = 0; c < 3; ++c) frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3 + c] = 0;
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_box_pushed", frame, 8, 200);
}

// The Action key (the left mouse button) asks the player's script for its attack: the demo figure's
// "SelectShootMode" runs, once for a click.
TEST_F(DemoConsole, TheActionKeyAsksThePlayersScriptForItsAttack) {
  test::AppendDemoDriver(data_, kWalkDriver);
  bool ready = false, asked = false;
  std::thread user([&] {
    ready = WaitFor([&] { return Log().find("e2e: ready") != std::string::npos; });
    if (ready) {
      for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        SDL_PushEvent(&event);
        std::this_thread::sleep_for(300ms);
      }
      asked = WaitFor([&] { return Log().find("Hero: SelectShootMode") != std::string::npos; });
      WaitFor([&] { return Log().find("e2e: frame 100 ") != std::string::npos; });
    }
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  ASSERT_TRUE(ready) << Log();
  EXPECT_TRUE(asked) << Log();
  EXPECT_EQ(code, 0);
  // Only the player is asked; the guard's script is not.
  EXPECT_EQ(Log().find("Guard: SelectShootMode"), std::string::npos) << Log();
  EXPECT_FALSE(test::HasScriptError(Log())) << Log();
}

}  // namespace
