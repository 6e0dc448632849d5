// The demo level's cover wall in the real game, in this process so that the test can press keys in
// the game's SDL queue: the player, put in front of the wall "CoverWall" on the south-west plateau
// facing it, puts its back to it with the wall key Q, slides along it with D and back with A, stops and
// leans out at its end, and leaves it with Q again. The data copy plays the game type 0, the wall
// walk's (the demo's own settings play type 1, where the wall key does nothing).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "game/Program.h"
#include "tests/main/DemoLevelDriver.h"
#include "tests/main/InProcessInput.h"
#include "tests/support/TempDir.h"

namespace {

using test::CKeyStep;
using test::HoldFrames;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The wall: 40 wide along x round x = 3720 (its ends at +-20 from there), 4 deep round z = 3880, on
// the plateau at height 60; the player comes to its north face, z = 3882.
constexpr float kHalfWidth = 20.0f;

// The keys, by the frame after which they change (the game sees a change at the next frame): the wall
// key; D (the player's right as it faces the wall, east) for 1.5 s; A back west for 3 s, past the place
// of the entry; D again for 6 s, longer than the way to the east end; the wall key once more.
constexpr int kEnterFrame = 20, kEastFrom = 35, kEastTo = 50, kWestFrom = 55, kWestTo = 85, kEndFrom = 90,
              kEndTo = 150, kLeaveFrame = 160, kLastFrame = 175;
constexpr CKeyStep kKeys[] = {
    {kEnterFrame, SDL_SCANCODE_Q, true}, {kEnterFrame + 2, SDL_SCANCODE_Q, false},
    {kEastFrom, SDL_SCANCODE_D, true},   {kEastTo, SDL_SCANCODE_D, false},
    {kWestFrom, SDL_SCANCODE_A, true},   {kWestTo, SDL_SCANCODE_A, false},
    {kEndFrom, SDL_SCANCODE_D, true},    {kEndTo, SDL_SCANCODE_D, false},
    {kLeaveFrame, SDL_SCANCODE_Q, true}, {kLeaveFrame + 2, SDL_SCANCODE_Q, false},
};

// The driver: the guard calm and the turret quiet; at the first frame the player 6 units in front of
// the wall's north face, facing it (yaw 180), the camera behind it; every frame the player's place
// along the wall (x from the wall's middle), its distance from the face, its height and its movement
// mode; the player's actions ("Wall-in", "Lean-in", ...) with their frames. At the key frames it writes
// "e2e-at-<frame>" into the data folder and waits for "e2e-go-<frame>", so the keys change at the same
// frames in every run.
std::string WallDriver() {
  const std::string holds = test::LuaFrameSet(HoldFrames(kKeys, kLastFrame));
  return std::string(DEMO_DRIVER_HEAD) + "local holds = {" + holds +
         "}\n"
         "gDemoGuardCalm = 1\n"
         "function DemoPerson:OnPlayerSeen() end\n"
         "function DemoPerson:OnPlayerAction(name)\n"
         "  gConsole:print(string.format('e2e: action %s at %d', name, e2eFrame))\n"
         "end\n"
         "local hero\n" DEMO_HOLD_FUNCTION
         "function DemoLevel:GameUpdateCallback()\n"
         "  levelUpdate(self)\n"
         "  e2eFrame = e2eFrame + 1\n"
         "  if e2eFrame == 1 then\n"
         "    self:DeleteTimerCalls('TurretShot')\n"
         "    hero = gObjectManager:FindObjectByID(24)\n"
         "    hero:Teleport3(CVector3:instance(3720, 60, 3888), CVector3:instance(0, 180, 0))\n"
         "    gGameControl:ResetCameraToPlayer()\n"
         "  end\n"
         "  if hero then\n"
         "    local p = hero:GetPosition()\n"
         "    gConsole:print(string.format('e2e: frame %d along %.3f off %.3f up %.3f mode %d', e2eFrame,\n"
         "                                 p.x - 3720, p.z - 3882, p.y, hero:GetActualMovementMode()))\n"
         "  end\n"
         "  if holds[e2eFrame] then Hold(e2eFrame) end\n"
         "end\n";
}

struct CPlace {
  float along = NAN, off = NAN, up = NAN;
  int mode = -1;
};

class DemoWallWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::AppendDemoDriver(data_, WallDriver().c_str());
    const fs::path feel = data_ / "globals/default.feel";
    std::string text = test::ReadFile(feel);
    const std::string tavik = "    GameType 1\n";
    const size_t at = text.find(tavik);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, tavik.size(), "    GameType 0\n");
    test::WriteFile(feel, text);
    test::WriteDemoLocalSettings(program_);
    ASSERT_TRUE(test::EnterDemoRun(program_, data_, "stellwright-demo-wall." + std::to_string(getpid())));
  }
  void TearDown() override { ASSERT_TRUE(test::LeaveDemoRun()); }
  std::string Log() const { return test::ReadFile(program_ / "console_output.html"); }
  // The player's place at every frame, as the driver logged it.
  std::map<int, CPlace> Places(const std::string& log) const {
    std::map<int, CPlace> places;
    const std::string key = "e2e: frame ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
      int frame = 0;
      CPlace p;
      if (std::sscanf(log.c_str() + at, "e2e: frame %d along %f off %f up %f mode %d", &frame, &p.along,
                      &p.off, &p.up, &p.mode) == 5)
        places[frame] = p;
    }
    return places;
  }
  // The frame of the player's first action of the name at or after the frame; -1 when there is none.
  static int Action(const std::string& log, const std::string& name, int from = 0) {
    const std::string key = "e2e: action " + name + " at ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
      const int frame = std::atoi(log.c_str() + at + key.size());
      if (frame >= from) return frame;
    }
    return -1;
  }

  test::CTempDir program_;
  test::CTempDir data_;
};

TEST_F(DemoWallWalk, TheWallKeyPutsThePlayersBackToTheWallAndTheSideKeysSlideItAlongToItsEnd) {
  bool held = true;
  std::thread user([&] { held = test::PlayKeysThenQuit(data_.Path(), kKeys, kLastFrame); });
  const int code = test::RunGameMain("window");
  user.join();
  const std::string log = Log();
  ASSERT_TRUE(held) << log;
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  EXPECT_EQ(log.find("e2e: no keys came"), std::string::npos) << log;

  const std::map<int, CPlace> places = Places(log);
  const auto at = [&](int frame) {
    const auto found = places.find(frame);
    return found == places.end() ? CPlace{} : found->second;
  };
  std::string trace = "frame: along off up mode\n";
  for (const auto& [frame, p] : places) {
    char line[96];
    std::snprintf(line, sizeof line, "%d: %.2f %.2f %.2f %d\n", frame, p.along, p.off, p.up, p.mode);
    trace += line;
  }
  SCOPED_TRACE(trace);
  ASSERT_EQ(at(kLastFrame).mode, 1) << "the run again after the wall";

  // The wall key: the wall walk (mode 10), the glide to 4 units from the face, the in animation.
  EXPECT_EQ(at(kEnterFrame).mode, 1);
  EXPECT_NE(log.find("Demo level: wall key, mode 10, in the wall 1"), std::string::npos) << log;
  // (The key's frame runs the level's call first, which counts the frame; the mode's first frame then
  // raises "Wall-in".)
  EXPECT_EQ(Action(log, "Wall-in"), kEnterFrame + 1);
  EXPECT_NEAR(at(kEnterFrame).off, 6.0f, 0.1f);
  EXPECT_NEAR(at(kEastFrom).along, 0.0f, 0.1f);
  // On the wall, standing or sliding, the player keeps 4 units from the face and its height.
  for (int frame = kEnterFrame + 6; frame <= kLeaveFrame; ++frame) {
    EXPECT_EQ(at(frame).mode, 10) << frame;
    EXPECT_NEAR(at(frame).off, 4.0f, 0.25f) << frame;
    EXPECT_NEAR(at(frame).up, at(kEnterFrame).up, 0.5f) << frame;
  }
  // D slides it east (Walk_LR_speed, 10 a second), A back west past the entry.
  EXPECT_GT(at(kEastTo).along - at(kEastFrom).along, 10.0f);
  EXPECT_LT(at(kWestTo).along, at(kEastTo).along - 20.0f);
  EXPECT_LT(at(kWestTo).along, -5.0f);
  // D again: it stops where the wall ends, within the wall's width, and leans out round its end.
  float farthest = -kHalfWidth;
  for (int frame = kEndFrom; frame <= kEndTo; ++frame) farthest = std::max(farthest, at(frame).along);
  EXPECT_GT(farthest, kHalfWidth - 3.0f);
  EXPECT_LE(farthest, kHalfWidth);
  EXPECT_NEAR(at(kEndTo).along, farthest, 0.05f);
  EXPECT_NEAR(at(kEndTo - 15).along, farthest, 0.05f) << "stopped, not creeping on";
  EXPECT_GT(Action(log, "Lean-in", kEndFrom), kEndFrom) << log;
  // The wall key again: out of the wall (the level's call raises "Wall-out" before it counts the
  // frame), and the run it came from.
  EXPECT_EQ(Action(log, "Wall-out", kEndFrom), kLeaveFrame) << log;
  for (int frame = kLeaveFrame + 10; frame <= kLastFrame; ++frame) EXPECT_EQ(at(frame).mode, 1) << frame;
}

}  // namespace
