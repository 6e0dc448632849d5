// The demo level in this process, so that the test can press the level's keys in the game's SDL queue:
// key K sends the guard walking to the flag Patrol_2 from the level's script, which steers it with
// MoveIntoDirection and RotateTowardsVector; at the flag it turns to face the column; its picture is
// compared with a reference. The calm line typed into the console stops the guard on its round. The wall
// key Q reaches the player's WallOperate.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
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

// The parked car stands across the guard's way: it goes at the first frame. "e2e: ready" at frame 20; the
// guard's place and heading every fifth frame; once its walk has ended, its place and heading. At frame 112
// (the same game time in every run, whenever the key came) the picture, through a camera locked on the flag,
// from the guard's left once it faces the column.
constexpr const char* kGuardDriver = DEMO_DRIVER_HEAD
    "gDemoGuardCalm = 1\n"
    "local walked, endFrame\n"
    "local function Guard(what)\n"
    "  local guard = gObjectManager:FindObjectByID(25)\n"
    "  local p, r = guard:GetPosition(), guard:GetRotation()\n"
    "  gConsole:print(string.format('e2e: guard %s %.2f %.2f yaw %.2f', what, p.x, p.z, r.y))\n"
    "end\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 1 then gObjectManager:DeleteObject(gObjectManager:FindObjectByName('Car')) end\n"
    "  if e2eFrame == 20 then Guard('start') gConsole:print('e2e: ready') end\n"
    "  if DemoLevel.guardWalk then walked = true end\n"
    "  if walked and e2eFrame % 5 == 0 then Guard('frame ' .. e2eFrame) end\n"
    "  if walked and not DemoLevel.guardWalk and not endFrame then\n"
    "    endFrame = e2eFrame\n"
    "    Guard('end')\n"
    "  end\n"
    "  if e2eFrame == 110 then\n"
    "    gGameControl:UseLockedCamera(CVector3:instance(4020, 12, 3980), CVector3:instance(0, 124, 0), 60)\n"
    "    gGameControl:ApplyCamera(0, 0)\n"
    "  end\n"
    "  if e2eFrame == 112 then\n"
    "    Shot('demo_guard_at_flag')\n"
    "    gConsole:print('e2e: done ' .. tostring(endFrame))\n"
    "  end\n"
    "end\n";

class DemoGuardWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::AppendDemoDriver(data_, kGuardDriver);
    test::WriteDemoLocalSettings(program_);
    ASSERT_TRUE(test::EnterDemoRun(program_, data_, "stellwright-demo-guard." + std::to_string(getpid())));
  }
  void TearDown() override { ASSERT_TRUE(test::LeaveDemoRun()); }
  std::string Log() const { return test::ReadFile(program_ / "console_output.html"); }
  // x, z and the yaw of a logged guard line ("e2e: guard <what> x z yaw y"); false when missing.
  bool GuardLine(const std::string& what, float& x, float& z, float& yaw) const {
    const std::string log = Log();
    const std::string key = "e2e: guard " + what + " ";
    const size_t found = log.find(key);
    return found != std::string::npos &&
           std::sscanf(log.c_str() + found + key.size(), "%f %f yaw %f", &x, &z, &yaw) == 3;
  }

  test::CTempDir program_;
  test::CTempDir data_;
};

TEST_F(DemoGuardWalk, KeyKWalksTheGuardToItsFlagWhereItTurnsToTheColumn) {
  bool ready = false, done = false;
  std::thread user([&] {
    ready = WaitFor([&] { return Log().find("e2e: ready") != std::string::npos; });
    if (ready) {
      // Held until the level has seen it: a slow frame (a loaded machine) may outlast a short press.
      PushKeyState(SDL_SCANCODE_K, true);
      WaitFor([&] { return Log().find("Demo level: the guard walks to its flag") != std::string::npos; });
      PushKeyState(SDL_SCANCODE_K, false);
      done = WaitFor([&] { return Log().find("e2e: done") != std::string::npos; });
    }
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window");
  user.join();
  ASSERT_TRUE(ready) << Log();
  ASSERT_TRUE(done) << Log();
  EXPECT_EQ(code, 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Demo level: the guard walks to its flag"), std::string::npos) << log;
  EXPECT_NE(log.find("Demo level: the guard reached Patrol_2"), std::string::npos) << log;
  EXPECT_FALSE(test::HasScriptError(log)) << log;

  float x0 = 0, z0 = 0, yaw0 = 0, x = 0, z = 0, yaw = 0;
  ASSERT_TRUE(GuardLine("start", x0, z0, yaw0)) << log;
  ASSERT_TRUE(GuardLine("end", x, z, yaw)) << log;
  // From its place in the scene (4057, 3943) to within 3 units of the flag (4020, 3980) ...
  EXPECT_NEAR(x0, 4057.0f, 0.5f);
  EXPECT_NEAR(z0, 3943.0f, 0.5f);
  EXPECT_LT(std::hypot(x - 4020.0f, z - 3980.0f), 3.5f) << log;
  // ... at no more than the walk speed (20 a second, 0.1 s a frame) ...
  float px = x0, pz = z0, fastest = 0;
  for (int frame = 25; frame < 400; frame += 5) {
    float fx = 0, fz = 0, fy = 0;
    if (!GuardLine("frame " + std::to_string(frame), fx, fz, fy)) continue;
    fastest = std::max(fastest, std::hypot(fx - px, fz - pz));
    px = fx, pz = fz;
  }
  EXPECT_GT(fastest, 0.0f) << log;
  EXPECT_LT(fastest, 5 * 2.0f + 0.5f) << log;
  // ... then facing the column at (4040, 4010): the heading (sin yaw, cos yaw) within a few degrees.
  const float toColumn = std::atan2(4040.0f - x, 4010.0f - z) * 180.0f / 3.14159265f;
  float off = std::fmod(std::fabs(yaw - toColumn), 360.0f);
  if (off > 180.0f) off = 360.0f - off;
  EXPECT_LT(off, 3.0f) << "yaw " << yaw << " to the column " << toColumn;

  test::CRgbImage frame;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_guard_at_flag.tga").string(), frame));
  // The frame of the key press varies a little from run to run, and with it the phase of the guard's
  // idle animation since it stopped.
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_guard_at_flag", frame, 8, 400);
}

// The guard on its round (the player set down by the gate, out of its sight): every frame its place; the
// frame at which the console's line made it calm, and 30 frames later the end.
constexpr const char* kCalmDriver = DEMO_DRIVER_HEAD
    "local calmFrame\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 1 then\n"
    "    gObjectManager:FindObjectByID(24):Teleport3(CVector3:instance(3945, 0, 4055), CVector3:instance(0, 0, "
    "0))\n"
    "  end\n"
    "  local p = gObjectManager:FindObjectByID(25):GetPosition()\n"
    "  gConsole:print(string.format('e2e: frame %d guard %.2f %.2f', e2eFrame, p.x, p.z))\n"
    "  if gDemoGuardCalm == 1 and not calmFrame then\n"
    "    calmFrame = e2eFrame\n"
    "    gConsole:print('e2e: calm at ' .. e2eFrame)\n"
    "  end\n"
    "  if calmFrame and e2eFrame == calmFrame + 30 then gConsole:print('e2e: done') end\n"
    "end\n";

// The guard's place at each frame the driver logged.
std::map<int, std::pair<float, float>> GuardPlaces(const std::string& text) {
  std::map<int, std::pair<float, float>> places;
  for (size_t at = text.find("e2e: frame "); at != std::string::npos; at = text.find("e2e: frame ", at + 1)) {
    int frame = 0;
    float x = 0, z = 0;
    if (std::sscanf(text.c_str() + at, "e2e: frame %d guard %f %f", &frame, &x, &z) == 3) places[frame] = {x, z};
  }
  return places;
}

// A line typed into the drop-down console: its key, the text (the platform's text input, in pieces of
// the text event's size) and Return, each key held as a player holds it; Return once `ready` says so.
void TypeConsoleLine(const std::string& line, const std::function<bool()>& ready) {
  const auto press = [](SDL_Scancode key) {
    PushKeyState(key, true);
    std::this_thread::sleep_for(100ms);
    PushKeyState(key, false);
    std::this_thread::sleep_for(100ms);
  };
  press(SDL_SCANCODE_GRAVE);
  std::this_thread::sleep_for(300ms);
  for (size_t at = 0; at < line.size(); at += 16) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", line.substr(at, 16).c_str());
    SDL_PushEvent(&event);
    std::this_thread::sleep_for(100ms);
  }
  WaitFor(ready);
  press(SDL_SCANCODE_RETURN);
  press(SDL_SCANCODE_GRAVE);
}

// `gDemoGuardCalm = 1` typed into the console while the guard walks its round makes it stand where it is.
TEST(DemoGuardCalm, TheCalmLineTypedWhileTheGuardWalksMakesItStand) {
  test::CTempDir program, data;
  test::CopyDemoData(data);
  test::AppendDemoDriver(data, kCalmDriver);
  test::WriteDemoLocalSettings(program);
  ASSERT_TRUE(test::EnterDemoRun(program, data, "stellwright-demo-calm." + std::to_string(getpid())));
  const auto log = [&] { return test::ReadFile(program / "console_output.html"); };
  bool walking = false, done = false;
  std::thread user([&] {
    walking = WaitFor([&] { return log().find("Guard: at GuardRoute_1") != std::string::npos; });
    if (walking) {
      // Return while the guard is on its way between flags (it moved in the last three frames logged), not
      // while it stands at one.
      TypeConsoleLine("gDemoGuardCalm = 1", [&] {
        const auto places = GuardPlaces(log());
        if (places.size() < 4) return false;
        const auto last = std::prev(places.end());
        const auto back = places.find(last->first - 3);
        return back != places.end() && std::hypot(last->second.first - back->second.first,
                                                  last->second.second - back->second.second) > 3.0f;
      });
      done = WaitFor([&] { return log().find("e2e: done") != std::string::npos; });
    }
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  ASSERT_TRUE(test::LeaveDemoRun());
  const std::string text = log();
  ASSERT_TRUE(walking) << text;
  ASSERT_TRUE(done) << text;
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(test::HasScriptError(text)) << text;
  EXPECT_EQ(text.find("Guard: notices"), std::string::npos) << text;
  int calm = 0;
  const size_t calmAt = text.find("e2e: calm at ");
  ASSERT_NE(calmAt, std::string::npos);
  ASSERT_EQ(std::sscanf(text.c_str() + calmAt, "e2e: calm at %d", &calm), 1);
  const std::map<int, std::pair<float, float>> places = GuardPlaces(text);
  const auto apart = [&](int a, int b) {
    return std::hypot(places.at(a).first - places.at(b).first, places.at(a).second - places.at(b).second);
  };
  ASSERT_TRUE(places.count(calm - 8) && places.count(calm + 30)) << text;
  // It walked up to the line (at 20 units a second, with short stops between its moves) ...
  EXPECT_GT(apart(calm - 8, calm), 5.0f);
  // ... and stands from the frame after it on, for three seconds.
  for (int frame = calm + 2; frame <= calm + 30; ++frame)
    EXPECT_LT(apart(calm + 1, frame), 0.5f) << "frame " << frame << " of the calm at " << calm;
}

// Away from every wall the wall key leaves the player in its run (mode 1).
TEST_F(DemoGuardWalk, TheWallKeyAwayFromAWallLeavesThePlayerRunning) {
  bool ready = false, done = false;
  std::thread user([&] {
    ready = WaitFor([&] { return Log().find("e2e: ready") != std::string::npos; });
    if (ready) {
      PushKeyState(SDL_SCANCODE_Q, true);
      done = WaitFor([&] { return Log().find("Demo level: wall key") != std::string::npos; });
      PushKeyState(SDL_SCANCODE_Q, false);
    }
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window");
  user.join();
  ASSERT_TRUE(ready) << Log();
  ASSERT_TRUE(done) << Log();
  EXPECT_EQ(code, 0);
  EXPECT_NE(Log().find("Demo level: wall key, mode 1, in the wall nil"), std::string::npos) << Log();
  EXPECT_FALSE(test::HasScriptError(Log())) << Log();
}

}  // namespace
