// The demo level's border and its characters in the real game, in this process so that the test can
// press keys in the game's SDL queue. One game: the guard put at the edge of the floor's trigger box
// stands there while the hero walks with the held forward key to each of the level's four edges; the
// hero gets in the car, drives it to the west edge, then at the guard on its patrol round; it gets out,
// the game is saved and loaded, and the level plays on. Every frame the driver logs the places of the
// hero, the guard and the car.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
using test::PushKeyState;
namespace fs = std::filesystem;

// The terrain's tiles: x 3680..4160, z 3840..4160. The lowest ground anywhere is the pond's bottom, 14
// units down; within 100 units of the level's centre (4000, 4000), but for the pond, it is the floor
// or the valley's flat bottom, 1.5 units down at most.
constexpr float kWest = 3680, kEast = 4160, kSouth = 3840, kNorth = 4160;

// The floor's trigger box "FloorTrigger" ends at x = 4030 on its east side: the guard, held there by the
// driver until the hero boards the car, has its centre 0.2 units inside and outside it by turns.
constexpr int kTriggerEast = 4030;

// The walks: each begins 40 units inside an edge (on the ground there, facing it) and holds the
// forward key for 3 s, more than the way to the edge takes.
struct CWalk {
  const char* edge;
  float x, y, z, yaw;
};
constexpr CWalk kWalks[] = {
    {"south", 3870, 29, 3880, 180},
    {"west", 3720, 62, 4000, 270},
    {"north", 4000, 7, 4120, 0},
    {"east", 4120, 7, 4000, 90},
};
constexpr int kWalkFirst = 10, kWalkFrames = 30, kWalkGap = 5;
constexpr int WalkStart(int walk) {
  return kWalkFirst + walk * (kWalkFrames + kWalkGap);
}
constexpr int kWalkCount = sizeof kWalks / sizeof kWalks[0];

// The car: the hero is put beside it and gets in with the use key; the car is put 80 units east of
// the west edge heading west and driven for 4 s; then put north of the guard's round heading south
// and driven at the guard for 3 s; the handbrake; the use key gets the hero out. The game is saved
// and loaded some frames later.
constexpr int kBoard = WalkStart(kWalkCount) + 5, kDriveWest = kBoard + 10, kDriveWestEnd = kDriveWest + 40,
              kDriveGuard = kDriveWestEnd + 5, kDriveGuardEnd = kDriveGuard + 30, kBack = kDriveGuardEnd + 5,
              kBackEnd = kBack + 30, kLeave = kBackEnd + 10, kSink = kLeave + 10, kSave = kSink + 5,
              kAfterLoad = 60;  // the frames played after the load
// After the load the guard, saved in the air under the ground, is back on it within this many frames.
constexpr int kBackOnGround = 15;

constexpr CKeyStep kKeys[] = {
    {WalkStart(0), SDL_SCANCODE_W, true}, {WalkStart(0) + kWalkFrames, SDL_SCANCODE_W, false},
    {WalkStart(1), SDL_SCANCODE_W, true}, {WalkStart(1) + kWalkFrames, SDL_SCANCODE_W, false},
    {WalkStart(2), SDL_SCANCODE_W, true}, {WalkStart(2) + kWalkFrames, SDL_SCANCODE_W, false},
    {WalkStart(3), SDL_SCANCODE_W, true}, {WalkStart(3) + kWalkFrames, SDL_SCANCODE_W, false},
    {kBoard, SDL_SCANCODE_E, true},       {kBoard + 3, SDL_SCANCODE_E, false},
    {kDriveWest, SDL_SCANCODE_W, true},   {kDriveWestEnd, SDL_SCANCODE_W, false},
    {kDriveGuard, SDL_SCANCODE_W, true},  {kDriveGuardEnd, SDL_SCANCODE_W, false},
    {kBack, SDL_SCANCODE_S, true},        {kBackEnd, SDL_SCANCODE_S, false},
    {kBackEnd, SDL_SCANCODE_SPACE, true}, {kLeave, SDL_SCANCODE_SPACE, false},
    {kLeave, SDL_SCANCODE_E, true},       {kLeave + 3, SDL_SCANCODE_E, false},
};

std::string Driver() {
  std::string walks;
  const std::string holds = test::LuaFrameSet(HoldFrames(kKeys, kSink));
  for (int i = 0; i < kWalkCount; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "[%d] = {'%s', %g, %g, %g, %g}, ", WalkStart(i), kWalks[i].edge,
                  kWalks[i].x, kWalks[i].y, kWalks[i].z, kWalks[i].yaw);
    walks += line;
  }
  const auto n = [](int v) { return std::to_string(v); };
  return std::string(DEMO_DRIVER_HEAD) + "local holds = {" + holds + "}\nlocal walks = {" + walks +
         "}\n"
         "gDemoMusic, gDemoHum = 0, 0\n"
         "function DemoPerson:OnPlayerSeen() end\n"
         "local function Place(name, object)\n"
         "  local p = object:GetPosition()\n"
         "  return string.format(' %s %.2f %.2f %.2f', name, p.x, p.y, p.z)\n"
         "end\n" DEMO_HOLD_FUNCTION
         "function DemoLevel:GameUpdateCallback()\n"
         "  levelUpdate(self)\n"
         "  e2eFrame = e2eFrame + 1\n"
         "  local hero = gObjectManager:FindObjectByID(24)\n"
         "  local guard = gObjectManager:FindObjectByName('Guard')\n"
         "  local car = gObjectManager:FindObjectByName('Car')\n"
         "  if not e2eLoaded then\n"
         "    if e2eFrame == 1 then\n"
         "      self:DeleteTimerCalls('TurretShot')\n"
         "      gDemoGuardCalm = 1\n"
         "    end\n"
         "    if e2eFrame < " +
         n(kBoard - 1) +
         " then\n"
         "      local sway = (e2eFrame < 3 or e2eFrame % 2 == 0) and -0.2 or 0.2\n"
         "      guard:Teleport3(CVector3:instance(" +
         std::to_string(kTriggerEast) +
         " + sway, 0, 4000), CVector3:instance(0, 90, 0))\n"
         "    end\n"
         "    local walk = walks[e2eFrame]\n"
         "    if walk then\n"
         "      hero:Teleport3(CVector3:instance(walk[2], walk[3], walk[4]), CVector3:instance(0, walk[5], "
         "0))\n"
         "      gGameControl:ResetCameraToPlayer()\n"
         "      gConsole:print('e2e: walk ' .. walk[1] .. ' at ' .. e2eFrame)\n"
         "    end\n"
         "    if e2eFrame == " +
         n(kBoard - 1) +
         " then\n"
         "      gDemoGuardCalm = 0\n"
         "      guard:Teleport3(CVector3:instance(4057, 0, 3943), CVector3:instance(0, 200, 0))\n"
         "      car:Teleport3(CVector3:instance(4025, 8, 3985), CVector3:instance(0, 270, 0))\n"
         "      hero:Teleport3(CVector3:instance(4025, 0, 3972), CVector3:instance(0, 0, 0))\n"
         "    end\n"
         "    if e2eFrame == " +
         n(kDriveWest) +
         " then car:Teleport3(CVector3:instance(3760, 68, 4000), CVector3:instance(0, 270, 0)) end\n"
         "    if e2eFrame == " +
         n(kDriveGuard) +
         " then car:Teleport3(CVector3:instance(4068, 8, 4010), CVector3:instance(0, 180, 0)) end\n"
         "    if e2eFrame == " +
         n(kSink) +
         " then guard:Teleport3(CVector3:instance(4068, -60, 3957), CVector3:instance(0, 0, 0)) end\n"
         "    if e2eFrame == " +
         n(kSave) +
         " then\n"
         "      e2eLoaded = 0\n"
         "      gConsole:print('e2e: saved ' .. tostring(gSceneLoader:SaveGame('edge-1')))\n"
         "      gConsole:print('e2e: load ' .. tostring(gSceneLoader:LoadGame('edge-1')))\n"
         "      return\n"
         "    end\n"
         "  end\n"
         "  gConsole:print(string.format('e2e: frame %d%s%s%s driving %d loaded %d', e2eLoaded or e2eFrame,\n"
         "    Place('hero', hero), Place('guard', guard), Place('car', car),\n"
         "    gGameControl:GetPlayerVehicle() and 1 or 0, e2eLoaded and 1 or 0))\n"
         "  if e2eLoaded then e2eLoaded = e2eLoaded + 1 end\n"
         "  if e2eLoaded == " +
         n(kAfterLoad) +
         " then gConsole:print('e2e: done') end\n"
         "  if not e2eLoaded and holds[e2eFrame] then Hold(e2eFrame) end\n"
         "end\n";
}

struct CPlace {
  float x = NAN, y = NAN, z = NAN;
};
struct CFrame {
  int frame = 0;
  CPlace hero, guard, car;
  int driving = 0, loaded = 0;
};

std::vector<CFrame> Frames(const std::string& log) {
  std::vector<CFrame> frames;
  const std::string key = "e2e: frame ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    CFrame f;
    if (std::sscanf(log.c_str() + at,
                    "e2e: frame %d hero %f %f %f guard %f %f %f car %f %f %f driving %d loaded %d", &f.frame,
                    &f.hero.x, &f.hero.y, &f.hero.z, &f.guard.x, &f.guard.y, &f.guard.z, &f.car.x, &f.car.y,
                    &f.car.z, &f.driving, &f.loaded) == 12)
      frames.push_back(f);
  }
  return frames;
}

// Within the terrain's tiles, and not below its lowest ground (nor below the floor near the centre).
bool AboveTheGround(const CPlace& p) {
  const bool nearTheCentre = std::hypot(p.x - 4000.0f, p.z - 4000.0f) < 100.0f;
  return p.x > kWest && p.x < kEast && p.z > kSouth && p.z < kNorth && p.y > (nearTheCentre ? -2.5f : -15.0f);
}

class DemoEdge : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::AppendDemoDriver(data_, Driver().c_str());
    test::WriteDemoLocalSettings(program_);
    ASSERT_TRUE(test::EnterDemoRun(program_, data_, "stellwright-demo-edge." + std::to_string(getpid())));
  }
  void TearDown() override { ASSERT_TRUE(test::LeaveDemoRun()); }
  std::string Log() const { return test::ReadFile(program_ / "console_output.html"); }

  test::CTempDir program_;
  test::CTempDir data_;
};

TEST_F(DemoEdge, TheBorderHoldsTheHeroAndTheCarAndNoCharacterSinksOrFlickersInATrigger) {
  bool held = true, done = false;
  std::thread user([&] {
    held = test::PlayHeldFrames(data_.Path(), HoldFrames(kKeys, kSink), [](int frame) {
      for (const CKeyStep& step : kKeys)
        if (step.frame == frame) PushKeyState(step.key, step.down);
    });
    if (held) done = test::WaitFor([&] { return Log().find("e2e: done") != std::string::npos; });
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  const std::string log = Log();
  ASSERT_TRUE(held) << log;
  ASSERT_TRUE(done) << log;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(log.find("e2e: no keys came"), std::string::npos) << log;

  const std::vector<CFrame> frames = Frames(log);
  std::string trace = "frame: hero | guard | car\n";
  for (const CFrame& f : frames) {
    char line[200];
    std::snprintf(line, sizeof line, "%d%s: %.1f %.1f %.1f | %.1f %.1f %.1f | %.1f %.1f %.1f%s\n", f.frame,
                  f.loaded ? "L" : "", f.hero.x, f.hero.y, f.hero.z, f.guard.x, f.guard.y, f.guard.z, f.car.x,
                  f.car.y, f.car.z, f.driving ? " driving" : "");
    trace += line;
  }
  SCOPED_TRACE(trace);
  ASSERT_FALSE(frames.empty()) << log;
  ASSERT_TRUE(frames.back().loaded) << log;
  const auto at = [&](int frame) {
    const auto found = std::find_if(frames.begin(), frames.end(),
                                    [&](const CFrame& f) { return !f.loaded && f.frame == frame; });
    return found == frames.end() ? CFrame{} : *found;
  };
  // Each walk ends at its edge's wall, within 20 units of the tiles' end.
  for (int i = 0; i < kWalkCount; ++i) {
    const CPlace end = at(WalkStart(i) + kWalkFrames).hero;
    const float distance = std::min({end.x - kWest, kEast - end.x, end.z - kSouth, kNorth - end.z});
    EXPECT_LT(distance, 20.0f) << kWalks[i].edge;
  }
  // The car driven west ends at the wall, its middle less than 40 units from the tiles' end.
  EXPECT_TRUE(at(kDriveWestEnd).driving);
  EXPECT_LT(at(kDriveWestEnd).car.x - kWest, 40.0f);
  // It met the guard on the guard's round.
  float nearest = 1e9f;
  for (int frame = kDriveGuard; frame <= kBackEnd; ++frame)
    nearest = std::min(nearest,
                       std::hypot(at(frame).car.x - at(frame).guard.x, at(frame).car.z - at(frame).guard.z));
  EXPECT_LT(nearest, 15.0f);
  // Nobody leaves the terrain or sinks under it: the hero but while the level hides him under the car
  // he drives, the guard but from its fall under the ground until it is back on it after the load.
  for (const CFrame& f : frames) {
    const char* when = f.loaded ? " after the load" : "";
    if (!f.driving) {
      EXPECT_TRUE(AboveTheGround(f.hero)) << f.frame << when;
    }
    EXPECT_TRUE(AboveTheGround(f.car)) << f.frame << when;
    if (f.loaded ? f.frame > kBackOnGround : f.frame < kSink) {
      EXPECT_TRUE(AboveTheGround(f.guard)) << f.frame << when;
    }
  }
  EXPECT_NE(log.find("Warning: Guard fell through the ground"), std::string::npos) << log;
  // The guard held at the trigger's edge entered it once and never left until it was taken away.
  const std::string atTheEdge = log.substr(0, log.find("e2e: frame " + std::to_string(kBoard - 1) + " "));
  const auto count = [&](const std::string& text) {
    int n = 0;
    for (size_t p = atTheEdge.find(text); p != std::string::npos; p = atTheEdge.find(text, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("FloorTrigger: OnEnter Guard"), 1) << log;
  EXPECT_EQ(count("FloorTrigger: OnExit Guard"), 0) << log;
}

}  // namespace
