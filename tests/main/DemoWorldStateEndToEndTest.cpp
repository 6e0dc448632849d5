// The demo level's world state across savegames and at its edges, in the real game in this process (so
// that the test can press keys in the game's SDL queue): a save and load right after the intro keeps the
// row of lamp flares (a picture); a knocked-down guard stays down and silent after a load; one savegame
// replayed twice in one run, an explosion included, ends on the same bits; a parked car stays parked; a
// car saved while steering keeps its path after a load; the border holds the guard and the car however
// fast they are flung at it, and a guard put off the terrain is put back on it.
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
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The log's lines that begin with the prefix, each from the prefix to its end.
std::vector<std::string> LinesAfter(const std::string& log, const std::string& prefix) {
  std::vector<std::string> lines;
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
    const size_t end = log.find_first_of("<\n", at);
    lines.push_back(
        log.substr(at + prefix.size(), end == std::string::npos ? end : end - at - prefix.size()));
  }
  return lines;
}

int Count(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

class DemoWorldState : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::WriteDemoLocalSettings(program_);
  }
  std::string Log() const { return test::ReadFile(program_ / "console_output.html"); }

  // Plays the level with the driver until it logs "e2e: done"; keys change at its holds (`holds`, with
  // `change` at each). The log.
  std::string Play(const std::string& driver, bool keepCutscenes = false, const std::vector<int>& holds = {},
                   const std::function<void(int)>& change = {}) {
    test::AppendDemoDriver(data_, driver.c_str(), keepCutscenes);
    if (!test::EnterDemoRun(program_, data_, "stellwright-demo-world." + std::to_string(getpid()))) {
      ADD_FAILURE() << "no demo run";
      return "";
    }
    bool held = true, done = false;
    std::thread user([&] {
      if (!holds.empty()) held = test::PlayHeldFrames(data_.Path(), holds, change);
      if (held) done = test::WaitFor([&] { return Log().find("e2e: done") != std::string::npos; });
      RequestGameQuit();
    });
    const int code = test::RunGameMain("window console");
    user.join();
    EXPECT_TRUE(test::LeaveDemoRun());
    const std::string log = Log();
    EXPECT_TRUE(held) << log;
    EXPECT_TRUE(done) << log;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(log.find("e2e: no keys came"), std::string::npos) << log;
    return log;
  }
  void ExpectNoErrorLine(const std::string& log) {
    for (const std::string& line : test::ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  }

  test::CTempDir program_;
  test::CTempDir data_;
};

// The flares' picture: a camera locked 70 units west of the row of eight lamp flares (x 4055, z 3967 to
// looking east at them.
#define FLARE_SHOT(name)                                                                                 \
  "  gGameControl:UseLockedCamera(CVector3:instance(4055, 12, 3995), CVector3:instance(0, 90, 0), 70)\n" \
  "  gGameControl:ApplyCamera(0, 0)\n"                                                                   \
  "  Shot('" name "')\n"

// The intro plays; at the first frame after it the game is saved, and five frames later the flares are
// seen; then the game is loaded, and five frames into the loaded game they are seen again. The level
// gathers the flares into one billboard container at its start, which is in no scene file: the savegame
// carries it. The loaded game draws what the saved one drew: the same flares in the same flicker (the
// random streams come back with the savegame) and the chimney's smoke with the particles it had.
TEST_F(DemoWorldState, ASaveAndLoadRightAfterTheIntroKeepsTheEightLampFlares) {
  const std::string log = Play(
      "gDemoMusic, gDemoHum = 0, 0\n" DEMO_DRIVER_HEAD
      "local saved\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  if not e2eLoaded then\n"
      "    if e2eFrame == 1 then self:DeleteTimerCalls('TurretShot') end\n"
      "    if not saved and gDemoIntroPlayed == 1 and not gGame:IsCutsceneActive() and e2eFrame > 1 then\n"
      "      saved = e2eFrame\n"
      "      gConsole:print('e2e: saved ' .. tostring(gSceneLoader:SaveGame('flares')))\n"
      "    end\n"
      "    if saved and e2eFrame == saved + 5 then\n" FLARE_SHOT("demo_flares_saved")
      "      e2eLoaded = 0\n"
      "      gConsole:print('e2e: load ' .. tostring(gSceneLoader:LoadGame('flares')))\n"
      "    end\n"
      "  else\n"
      "    e2eLoaded = e2eLoaded + 1\n"
      "    if e2eLoaded == 6 then\n" FLARE_SHOT("demo_flares_loaded")
      "      gConsole:print('e2e: done')\n"
      "    end\n"
      "  end\n"
      "end\n",
      true);
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(log.find("e2e: saved 1"), std::string::npos) << log;
  EXPECT_NE(log.find("e2e: load 1"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "optimizing hierarchy of Billboard-"), 1) << "the loaded game builds nothing again";
  test::CRgbImage saved, loaded;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_flares_saved.tga").string(), saved)) << log;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_flares_loaded.tga").string(), loaded)) << log;
  // A few pixels of smoke differ between builds (the sanitizer tree rounds its particles differently).
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_flares_loaded", loaded, 8, 20);
  ASSERT_EQ(saved.rgb.size(), loaded.rgb.size());
  int differing = 0;
  for (size_t i = 0; i < saved.rgb.size(); ++i)
    differing += std::abs(saved.rgb[i] - loaded.rgb[i]) > 8 ? 1 : 0;
  // But for a few pixels of the chimney's smoke: its new particles draw from the runtime generator that
  // the fire by the gate draws from too, and the frame of the save draws on after it.
  EXPECT_LT(differing, 200) << "the loaded game's picture differs from the saved game's";
  ExpectNoErrorLine(log);
}

// The guard sees the hero standing in front of it (its one call-out of the game), two strikes' damage
// knock it down into its rag-doll, and the game is saved and loaded. The loaded guard is still down in
// its doll, sees nothing (no sighting reaches its script), calls out no more, and lies still.
TEST_F(DemoWorldState, AKnockedDownGuardStaysDownAndSilentAfterALoad) {
  const std::string log = Play(
      DEMO_DRIVER_HEAD
      "gDemoMusic, gDemoHum = 0, 0\n"
      "local seen = DemoPerson.OnPlayerSeen\n"
      "function DemoPerson:OnPlayerSeen(player, glass)\n"
      "  gConsole:print('e2e: sighting ' .. (e2eLoaded and 'loaded' or 'saved'))\n"
      "  seen(self, player, glass)\n"
      "end\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  local guard = gObjectManager:FindObjectByName('Guard')\n"
      "  local hero = gObjectManager:FindObjectByID(24)\n"
      "  if not e2eLoaded then\n"
      "    if e2eFrame == 1 then self:DeleteTimerCalls('TurretShot') end\n"
      "    if e2eFrame == 3 then\n"
      "      local g, r = guard:GetPosition(), guard:GetRotation()\n"
      "      local a = math.rad(r.y)\n"
      "      hero:Teleport3(CVector3:instance(g.x + 60 * math.sin(a), g.y, g.z + 60 * math.cos(a)),\n"
      "                     CVector3:instance(0, r.y + 180, 0))\n"
      "    end\n"
      "    if e2eFrame == 20 then DemoPerson.OnHit(guard, hero, gDemoGuardFalls) end\n"
      "    if e2eFrame == 40 then\n"
      "      e2eLoaded = 0\n"
      "      gConsole:print('e2e: saved ' .. tostring(gSceneLoader:SaveGame('down')))\n"
      "      gConsole:print('e2e: load ' .. tostring(gSceneLoader:LoadGame('down')))\n"
      "      return\n"
      "    end\n"
      "  else\n"
      "    e2eLoaded = e2eLoaded + 1\n"
      "    local p = guard:GetPosition()\n"
      "    gConsole:print(string.format('e2e: loaded guard %.3f %.3f %.3f doll %s down %d', p.x, p.y, p.z,\n"
      "                                 tostring(guard:IsUsingDoll()), gDemoGuardDown))\n"
      "    if e2eLoaded == 60 then gConsole:print('e2e: done') end\n"
      "  end\n"
      "end\n");
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(log.find("e2e: saved 1"), std::string::npos) << log;
  EXPECT_NE(log.find("Guard: knocked down by Hero (rag-doll made)"), std::string::npos) << log;
  // It saw the hero before the fall and called out once in all.
  EXPECT_GT(Count(log, "e2e: sighting saved"), 0) << log;
  EXPECT_EQ(Count(log, "Guard: OnPlayerSeen Hero"), 1) << log;
  EXPECT_EQ(Count(log, "e2e: sighting loaded"), 0) << log;
  const std::vector<std::string> lines = LinesAfter(log, "e2e: loaded guard ");
  ASSERT_GE(lines.size(), 60u) << log;
  float first[3] = {0, 0, 0};
  for (size_t i = 0; i < lines.size(); ++i) {
    float p[3];
    char doll[8] = {};
    int down = 0;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "%f %f %f doll %7s down %d", &p[0], &p[1], &p[2], doll, &down), 5)
        << lines[i];
    EXPECT_STREQ(doll, "1") << "frame " << i + 1;
    EXPECT_EQ(down, 1);
    if (i == 0) std::copy(p, p + 3, first);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], first[k], 0.5f) << "frame " << i + 1 << " axis " << k;
  }
  ExpectNoErrorLine(log);
}

// A savegame made at frame 20 is loaded twice in one run; each time an explosion by the crates follows
// (its point of application is scattered by random stream 3), and 40 frames later every body is where
// it was the other time, to the bit.
TEST_F(DemoWorldState, OneSavegameReplayedTwiceInOneRunEndsOnTheSameBits) {
  const std::string log =
      Play(DEMO_DRIVER_HEAD
           "function CMeshObject:OnHitByWave() end\n"
           "local function Bodies()\n"
           "  local at = ''\n"
           "  for id = 1, 200 do\n"
           "    local o = gObjectManager:FindObjectByID(id)\n"
           "    if o and (o:GetTemplateName() == 'supply_crate' or string.find(o.Name, 'CrateStack') or\n"
           "              o.Name == 'Car' or o.Name == 'Guard' or o.Name == 'Hero' or o.Name == 'Box') then\n"
           "      local p = o:GetPosition()\n"
           "      at = at .. string.format(' %s %.9g %.9g %.9g', o.Name, p.x, p.y, p.z)\n"
           "    end\n"
           "  end\n"
           "  return at\n"
           "end\n"
           "function DemoLevel:GameUpdateCallback()\n"
           "  levelUpdate(self)\n"
           "  e2eFrame = e2eFrame + 1\n"
           "  if not e2eRun then\n"
           "    if e2eFrame == 20 then\n"
           "      gConsole:print('e2e: saved ' .. tostring(gSceneLoader:SaveGame('replay')))\n"
           "      e2eRun, e2eAt = 1, 0\n"
           "      gSceneLoader:LoadGame('replay')\n"
           "    end\n"
           "    return\n"
           "  end\n"
           "  e2eAt = e2eAt + 1\n"
           "  if e2eAt == 2 then\n"
           "    gPhysicsDetail:GenerateExplosionWave(CVector3:instance(4030, 2, 4045), 30, 20, 100, false)\n"
           "  end\n"
           "  if e2eAt == 40 then\n"
           "    gConsole:print('e2e: run ' .. e2eRun .. ' at' .. Bodies())\n"
           "    if e2eRun == 1 then\n"
           "      e2eRun, e2eAt = 2, 0\n"
           "      gSceneLoader:LoadGame('replay')\n"
           "    else\n"
           "      gConsole:print('e2e: done')\n"
           "    end\n"
           "  end\n"
           "end\n");
  ASSERT_FALSE(HasFailure());
  const std::vector<std::string> first = LinesAfter(log, "e2e: run 1 at"),
                                 second = LinesAfter(log, "e2e: run 2 at");
  ASSERT_EQ(first.size(), 1u) << log;
  ASSERT_EQ(second.size(), 1u) << log;
  EXPECT_NE(first[0].find("CrateStack_1"), std::string::npos) << first[0];
  EXPECT_EQ(first[0], second[0]);
  ExpectNoErrorLine(log);
}

// The hero gets into the car, drives it forward for 2 s and gets out with the use key while it still
// rolls: parked by the level with its handbrake on, it stops within a few units. Then he is put 45 units
// behind its rear, facing it, walks into it with the forward key held for 2.5 s and walks back for 2 s:
// the car moves less than a unit and sleeps again.
constexpr int kParkKeys[] = {15, 35, 38, 81, 106, 126};
TEST_F(DemoWorldState, TheParkedCarPushedByTheWalkingHeroMovesLessThanAUnitAndSleepsAgain) {
  const std::string log = Play(
      DEMO_DRIVER_HEAD DEMO_HOLD_FUNCTION
      "gDemoMusic, gDemoHum, gDemoGuardCalm = 0, 0, 1\n"
      "local parked\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  local car = gObjectManager:FindObjectByName('Car')\n"
      "  local hero = gObjectManager:FindObjectByID(24)\n"
      "  if e2eFrame == 1 then self:DeleteTimerCalls('TurretShot') end\n"
      "  if e2eFrame == 10 then car:GetIn(hero) end\n"
      "  if e2eFrame >= 35 and e2eFrame <= 80 then\n"
      "    local p = car:GetPosition()\n"
      "    gConsole:print(string.format('e2e: rolls %d %.3f %.3f', e2eFrame, p.x, p.z))\n"
      "  end\n"
      "  if e2eFrame == 80 then\n"
      "    parked = car:GetPosition()\n"
      "    local yaw = car:GetRotation().y\n"
      "    local a = math.rad(yaw)\n"
      "    gConsole:print(string.format('e2e: parked at %.1f %.1f heading %.1f driving %d', parked.x, "
      "parked.z,\n"
      "                                 yaw, gGameControl:GetPlayerVehicle() and 1 or 0))\n"
      "    hero:Teleport3(CVector3:instance(parked.x - 45 * math.sin(a), 0, parked.z - 45 * math.cos(a)),\n"
      "                   CVector3:instance(0, yaw, 0))\n"
      "    gGameControl:ResetCameraToPlayer()\n"
      "  end\n"
      "  if parked then\n"
      "    local p, h = car:GetPosition(), hero:GetPosition()\n"
      "    gConsole:print(string.format('e2e: car %d %.3f %.3f %.3f active %s hero %.2f', e2eFrame,\n"
      "                                 p.x - parked.x, p.y - parked.y, p.z - parked.z,\n"
      "                                 tostring(car:IsPhysicsActive()),\n"
      "                                 math.sqrt((h.x - p.x)^2 + (h.z - p.z)^2)))\n"
      "  end\n"
      "  for _, f in ipairs({15, 35, 38, 81, 106, 126}) do if e2eFrame == f then Hold(f) end end\n"
      "  if e2eFrame == 250 then gConsole:print('e2e: done') end\n"
      "end\n",
      false, std::vector<int>(std::begin(kParkKeys), std::end(kParkKeys)), [](int frame) {
        if (frame == 15 || frame == 35) test::PushKeyState(SDL_SCANCODE_W, frame == 15);
        if (frame == 35 || frame == 38) test::PushKeyState(SDL_SCANCODE_E, frame == 35);
        if (frame == 81 || frame == 106) test::PushKeyState(SDL_SCANCODE_W, frame == 81);
        if (frame == 106 || frame == 126) test::PushKeyState(SDL_SCANCODE_S, frame == 106);
      });
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(log.find("Demo level: Hero left the car at"), std::string::npos) << log;
  EXPECT_NE(log.find("driving 0"), std::string::npos) << log;
  // Got out while it still rolled, the car stops within a few units and stays.
  double rolled = 0;
  float outX = NAN, outZ = NAN;
  for (const std::string& line : LinesAfter(log, "e2e: rolls ")) {
    int frame = 0;
    float x = 0, z = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %f %f", &frame, &x, &z), 3) << line;
    if (frame < 40) continue;
    if (std::isnan(outX)) outX = x, outZ = z;
    rolled = std::max(rolled, std::hypot(static_cast<double>(x - outX), static_cast<double>(z - outZ)));
  }
  EXPECT_FALSE(std::isnan(outX)) << log;
  EXPECT_LT(rolled, 3.0) << log;
  const std::vector<std::string> lines = LinesAfter(log, "e2e: car ");
  ASSERT_GE(lines.size(), 150u) << log;
  double nearest = 1e9, farthest = 0;
  std::string last;
  for (const std::string& line : lines) {
    int frame = 0;
    float dx = 0, dy = 0, dz = 0, apart = 0;
    char active[8] = {};
    ASSERT_EQ(
        std::sscanf(line.c_str(), "%d %f %f %f active %7s hero %f", &frame, &dx, &dy, &dz, active, &apart), 6)
        << line;
    nearest = std::min(nearest, static_cast<double>(apart));
    farthest = std::max(farthest, std::hypot(static_cast<double>(dx), static_cast<double>(dz)));
    last = active;
  }
  EXPECT_LT(nearest, 27.0) << "the hero reached the car's rear\n" << log;
  EXPECT_LT(farthest, 1.0) << log;
  EXPECT_EQ(last, "nil") << "the car sleeps again\n" << log;
  ExpectNoErrorLine(log);
}

// The hero drives the car across the floor with the forward and the right key held; 2 s into the turn
// the game is saved, the keys are let go for two frames and pressed again, and the car goes on for 2 s.
// Then the keys are let go and the savegame is loaded; the keys are pressed again at the same game time
// as in the saved run (a key held across a load counts only once it has been let go, as after every
// scene change). The loaded car takes the saved one's path: at every game time of the two runs its place
// and heading are the same, to a few hundredths over the first half second, and within rounding's growth (a
// few units, a few degrees, once it has met the floor's things) over the rest. A loaded car left
// off the awake list coasted through its first frames instead and ended 30 units and 30 degrees away.
constexpr int kSteerHolds[] = {15, 35, 37, 55, 103};
TEST_F(DemoWorldState, ACarSavedWhileSteeringKeepsTheSavedRunsPathAfterALoad) {
  const std::string log = Play(
      DEMO_DRIVER_HEAD DEMO_HOLD_FUNCTION
      "gDemoMusic, gDemoHum, gDemoGuardCalm = 0, 0, 1\n"
      "local function Track(run)\n"
      "  local car = gObjectManager:FindObjectByName('Car')\n"
      "  local p, r = car:GetPosition(), car:GetRotation()\n"
      "  gConsole:print(string.format('e2e: path %d %s %.4f %.4f %.4f %.3f', run,\n"
      "                               gGame.CurrentFrameTime:_GetValue(), p.x, p.y, p.z, r.y))\n"
      "end\n"
      "local saving = false\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  if saving then return end  -- the save pauses the game, which updates once inside it\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  if not e2eLoaded then\n"
      "    if e2eFrame == 1 then self:DeleteTimerCalls('TurretShot') end\n"
      "    if e2eFrame == 8 then\n"
      "      gObjectManager:FindObjectByName('Car'):Teleport3(CVector3:instance(4030, 8, 3990),\n"
      "                                                       CVector3:instance(0, 0, 0))\n"
      "    end\n"
      "    if e2eFrame == 10 then\n"
      "      gObjectManager:FindObjectByName('Car'):GetIn(gObjectManager:FindObjectByID(24))\n"
      "    end\n"
      "    if e2eFrame == 35 then\n"
      "      saving = true\n"
      "      local saved = gSceneLoader:SaveGame('steer')\n"
      "      saving = false\n"
      "      gConsole:print('e2e: saved ' .. tostring(saved))\n"
      "    end\n"
      "    if e2eFrame >= 35 then Track(1) end\n"
      "    if e2eFrame == 15 or e2eFrame == 35 or e2eFrame == 37 or e2eFrame == 55 then Hold(e2eFrame) end\n"
      "    if e2eFrame == 55 then\n"
      "      e2eLoaded = 0\n"
      "      gConsole:print('e2e: load ' .. tostring(gSceneLoader:LoadGame('steer')))\n"
      "    end\n"
      "  else\n"
      "    e2eLoaded = e2eLoaded + 1\n"
      "    Track(2)\n"
      "    if e2eLoaded == 4 then Hold(103) end\n"
      "    if e2eLoaded == 22 then gConsole:print('e2e: done') end\n"
      "  end\n"
      "end\n",
      false, std::vector<int>(std::begin(kSteerHolds), std::end(kSteerHolds)), [](int frame) {
        const bool down = frame == 15 || frame == 37 || frame == 103;
        test::PushKeyState(SDL_SCANCODE_W, down);
        test::PushKeyState(SDL_SCANCODE_D, down);
      });
  test::PushKeyState(SDL_SCANCODE_W, false);
  test::PushKeyState(SDL_SCANCODE_D, false);
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(log.find("e2e: saved 1"), std::string::npos) << log;
  struct CPoint {
    float x, y, z, yaw;
  };
  std::map<std::string, CPoint> saved;
  int compared = 0;
  std::string trace;
  float firstYaw = NAN, lastYaw = NAN;
  for (const std::string& line : LinesAfter(log, "e2e: path ")) {
    int run = 0;
    char time[32] = {};
    CPoint p{};
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %31s %f %f %f %f", &run, time, &p.x, &p.y, &p.z, &p.yaw), 6)
        << line;
    trace += line + "\n";
    if (run == 1) {
      if (std::isnan(firstYaw)) firstYaw = p.yaw;
      lastYaw = p.yaw;
      saved[time] = p;
      continue;
    }
    const auto found = saved.find(time);
    if (found == saved.end()) continue;
    ++compared;
    const CPoint& q = found->second;
    const float apart = std::hypot(p.x - q.x, p.y - q.y, p.z - q.z);
    float turned = std::fabs(p.yaw - q.yaw);
    turned = std::min(turned, 360.0f - turned);
    // The saved moment and the five frames after it, then the rest.
    const bool early = compared <= 6;
    EXPECT_LT(apart, early ? 0.05f : 3.0f) << "frame " << compared << " at " << time << "\n" << trace;
    EXPECT_LT(turned, early ? 0.2f : 5.0f) << "frame " << compared << " at " << time << "\n" << trace;
  }
  EXPECT_GE(compared, 18) << trace;
  // It turned: the heading changed by more than 20 degrees over the saved run.
  float turn = std::fabs(lastYaw - firstYaw);
  EXPECT_GT(std::min(turn, 360.0f - turn), 20.0f) << trace;
  ExpectNoErrorLine(log);
}

// The hero gets into the parked car and drives it with the forward and a side key held for a second,
// then with the forward key alone for 6 s (or with the forward key alone all the while): west over the
// floor, up the west hill and over its crest to the cover wall on the plateau (or to the border wall).
// The car stays on its wheels all the way: its up axis never leans more than 60 degrees from the
// vertical, also where it runs into a wall.
constexpr int kCrestHolds[] = {15, 25, 85};
class DemoCrest : public DemoWorldState, public ::testing::WithParamInterface<SDL_Scancode> {};
TEST_P(DemoCrest, DrivenOverTheWestHillsCrestTheCarStaysOnItsWheels) {
  const SDL_Scancode side = GetParam();
  const std::string log =
      Play(DEMO_DRIVER_HEAD DEMO_HOLD_FUNCTION
           "gDemoMusic, gDemoHum, gDemoGuardCalm = 0, 0, 1\n"
           "function DemoLevel:GameUpdateCallback()\n"
           "  levelUpdate(self)\n"
           "  e2eFrame = e2eFrame + 1\n"
           "  local car = gObjectManager:FindObjectByName('Car')\n"
           "  if e2eFrame == 1 then self:DeleteTimerCalls('TurretShot') end\n"
           "  if e2eFrame == 10 then car:GetIn(gObjectManager:FindObjectByID(24)) end\n"
           "  if e2eFrame >= 15 then\n"
           "    local p = car:GetPosition()\n"
           "    local top = car:LocalToGlobalCoordinatesV(Vector:instance(0, 10, 0, 1))\n"
           "    gConsole:print(string.format('e2e: crest %d %.2f %.2f %.2f up %.3f speed %.2f', e2eFrame, "
           "p.x, p.y,\n"
           "                                 p.z, (top.y - p.y) / 10, car:GetVehicleVelocity()))\n"
           "  end\n"
           "  if e2eFrame == 15 or e2eFrame == 25 or e2eFrame == 85 then Hold(e2eFrame) end\n"
           "  if e2eFrame == 120 then gConsole:print('e2e: done') end\n"
           "end\n",
           false, std::vector<int>(std::begin(kCrestHolds), std::end(kCrestHolds)), [side](int frame) {
             if (frame == 15 || frame == 85) test::PushKeyState(SDL_SCANCODE_W, frame == 15);
             if ((frame == 15 || frame == 25) && side != SDL_SCANCODE_UNKNOWN)
               test::PushKeyState(side, frame == 15);
           });
  ASSERT_FALSE(HasFailure());
  const std::vector<std::string> lines = LinesAfter(log, "e2e: crest ");
  ASSERT_GE(lines.size(), 100u) << log;
  std::string trace;
  float highest = -1e9f, lowestUp = 2.0f;
  for (const std::string& line : lines) {
    int frame = 0;
    float x = 0, y = 0, z = 0, up = 0, speed = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %f %f %f up %f speed %f", &frame, &x, &y, &z, &up, &speed), 6)
        << line;
    trace += line + "\n";
    highest = std::max(highest, y);
    lowestUp = std::min(lowestUp, up);
  }
  EXPECT_GT(highest, 40.0f) << "the car went up the hill\n" << trace;
  EXPECT_GT(lowestUp, 0.5f) << trace;
  ExpectNoErrorLine(log);
}
INSTANTIATE_TEST_SUITE_P(TurnedFirst, DemoCrest, ::testing::Values(SDL_SCANCODE_D, SDL_SCANCODE_UNKNOWN));

// A car on its roof stays there (nothing rights it), and the use key still gets the hero out beside it,
// onto the ground.
TEST_F(DemoWorldState, TheUseKeyGetsTheHeroOutOfACarOnItsRoof) {
  const std::string log =
      Play(DEMO_DRIVER_HEAD DEMO_HOLD_FUNCTION
           "gDemoMusic, gDemoHum, gDemoGuardCalm = 0, 0, 1\n"
           "function DemoLevel:GameUpdateCallback()\n"
           "  levelUpdate(self)\n"
           "  e2eFrame = e2eFrame + 1\n"
           "  local car = gObjectManager:FindObjectByName('Car')\n"
           "  local hero = gObjectManager:FindObjectByID(24)\n"
           "  if e2eFrame == 1 then self:DeleteTimerCalls('TurretShot') end\n"
           "  if e2eFrame == 5 then car:Teleport3(CVector3:instance(4000, 20, 3960), CVector3:instance(0, 0, "
           "180)) end\n"
           "  if e2eFrame == 25 then car:GetIn(hero) end\n"
           "  if e2eFrame == 30 or e2eFrame == 33 then Hold(e2eFrame) end\n"
           "  if e2eFrame == 60 then\n"
           "    local p, h = car:GetPosition(), hero:GetPosition()\n"
           "    local top = car:LocalToGlobalCoordinatesV(Vector:instance(0, 10, 0, 1))\n"
           "    gConsole:print(string.format('e2e: roof up %.2f apart %.1f hero y %.1f driving %d', (top.y - "
           "p.y) / 10,\n"
           "                                 math.sqrt((h.x - p.x)^2 + (h.z - p.z)^2), h.y,\n"
           "                                 gGameControl:GetPlayerVehicle() and 1 or 0))\n"
           "    gConsole:print('e2e: done')\n"
           "  end\n"
           "end\n",
           false, {30, 33}, [](int frame) { test::PushKeyState(SDL_SCANCODE_E, frame == 30); });
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(log.find("Demo level: Hero left the car at"), std::string::npos) << log;
  const std::vector<std::string> lines = LinesAfter(log, "e2e: roof ");
  ASSERT_EQ(lines.size(), 1u) << log;
  float up = 0, apart = 0, heroY = 0;
  int driving = 1;
  ASSERT_EQ(
      std::sscanf(lines[0].c_str(), "up %f apart %f hero y %f driving %d", &up, &apart, &heroY, &driving), 4)
      << lines[0];
  EXPECT_LT(up, -0.8f) << "the car lies on its roof";
  EXPECT_EQ(driving, 0);
  EXPECT_GT(apart, 10.0f);
  EXPECT_LT(apart, 40.0f);
  EXPECT_GT(heroY, -2.0f) << "the hero stands on the ground";
  ExpectNoErrorLine(log);
}

// The guard stands 25 units inside the east border; the hero drives the car at it from 95 units away with
// the forward key held (the car's full speed), then the guard and the car are flung at the wall at hundreds
// of units a second and an explosion goes off between them and the wall's far side. Nobody passes the border:
// every frame both stay inside the terrain's tiles.
constexpr int kBorderHolds[] = {12, 60};
TEST_F(DemoWorldState, TheBorderHoldsTheGuardAndTheCarWhateverPushesThem) {
  const std::string log = Play(
      DEMO_DRIVER_HEAD DEMO_HOLD_FUNCTION
      "gDemoMusic, gDemoHum, gDemoGuardCalm = 0, 0, 1\n"
      "function CMeshObject:OnHitByWave() end\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  local car = gObjectManager:FindObjectByName('Car')\n"
      "  local guard = gObjectManager:FindObjectByName('Guard')\n"
      "  if e2eFrame == 1 then self:DeleteTimerCalls('TurretShot') end\n"
      "  if e2eFrame == 5 then\n"
      "    guard:Teleport3(CVector3:instance(4135, 40, 3935), CVector3:instance(0, 270, 0))\n"
      "    car:Teleport3(CVector3:instance(4040, 20, 3935), CVector3:instance(0, 90, 0))\n"
      "  end\n"
      "  if e2eFrame == 8 then car:GetIn(gObjectManager:FindObjectByID(24)) end\n"
      "  if e2eFrame == 70 then guard:SetPhysicsVelocityVector(CVector3:instance(400, 30, 0)) end\n"
      "  if e2eFrame == 75 then car:SetPhysicsVelocityVector(CVector3:instance(300, 10, 50)) end\n"
      "  if e2eFrame == 80 then\n"
      "    gPhysicsDetail:GenerateExplosionWave(CVector3:instance(4100, 5, 3935), 5000, 20, 150, false)\n"
      "  end\n"
      "  local g, c = guard:GetPosition(), car:GetPosition()\n"
      "  if e2eFrame >= 5 then\n"
      "    gConsole:print(string.format('e2e: border %d guard %.1f %.1f %.1f car %.1f %.1f %.1f', e2eFrame,\n"
      "                                 g.x, g.y, g.z, c.x, c.y, c.z))\n"
      "  end\n"
      "  if e2eFrame == 12 or e2eFrame == 60 then Hold(e2eFrame) end\n"
      "  if e2eFrame == 110 then gConsole:print('e2e: done') end\n"
      "end\n",
      false, std::vector<int>(std::begin(kBorderHolds), std::end(kBorderHolds)),
      [](int frame) { test::PushKeyState(SDL_SCANCODE_W, frame == 12); });
  ASSERT_FALSE(HasFailure());
  const std::vector<std::string> lines = LinesAfter(log, "e2e: border ");
  ASSERT_GE(lines.size(), 100u) << log;
  std::string trace;
  float guardEast = -1e9f, carEast = -1e9f;
  for (const std::string& line : lines) {
    int frame = 0;
    float g[3], c[3];
    ASSERT_EQ(std::sscanf(line.c_str(), "%d guard %f %f %f car %f %f %f", &frame, &g[0], &g[1], &g[2], &c[0],
                          &c[1], &c[2]),
              7)
        << line;
    trace += line + "\n";
    guardEast = std::max(guardEast, g[0]);
    carEast = std::max(carEast, c[0]);
    for (const float* p : {g, c}) {
      EXPECT_TRUE(p[0] > 3680.0f && p[0] < 4160.0f && p[2] > 3840.0f && p[2] < 4160.0f) << "frame " << frame;
      EXPECT_GT(p[1], -20.0f) << "frame " << frame;
    }
  }
  EXPECT_GT(guardEast, 4140.0f) << "the guard was pushed to the wall\n" << trace;
  EXPECT_GT(carEast, 4100.0f) << "the car came to the wall\n" << trace;
  if (HasFailure()) ADD_FAILURE() << trace;
  ExpectNoErrorLine(log);
}

// The guard put by a script 240 units east of the terrain's end stands where the teleport put it, falls
// there, and after a second below the ground's level is put back on the terrain's nearest point, with the
// warning the engine logs for a character under the ground; it stays on the terrain from then on (walking
// its round along the edge).
TEST_F(DemoWorldState, AGuardPutOffTheTerrainFallsThereAndIsPutBackOnItsEdge) {
  const std::string log =
      Play(DEMO_DRIVER_HEAD
           "gDemoMusic, gDemoHum, gDemoGuardCalm = 0, 0, 1\n"
           "function DemoLevel:GameUpdateCallback()\n"
           "  levelUpdate(self)\n"
           "  e2eFrame = e2eFrame + 1\n"
           "  local guard = gObjectManager:FindObjectByName('Guard')\n"
           "  if e2eFrame == 1 then self:DeleteTimerCalls('TurretShot') end\n"
           "  if e2eFrame == 5 then\n"
           "    guard:Teleport3(CVector3:instance(4400, 10, 3935), CVector3:instance(0, 270, 0))\n"
           "  end\n"
           "  local g = guard:GetPosition()\n"
           "  if e2eFrame >= 5 then\n"
           "    gConsole:print(string.format('e2e: off %d guard %.1f %.1f %.1f', e2eFrame, g.x, g.y, g.z))\n"
           "  end\n"
           "  if e2eFrame == 150 then gConsole:print('e2e: done') end\n"
           "end\n");
  ASSERT_FALSE(HasFailure());
  const std::vector<std::string> lines = LinesAfter(log, "e2e: off ");
  ASSERT_GE(lines.size(), 140u) << log;
  std::string trace;
  std::map<int, std::vector<float>> at;
  for (const std::string& line : lines) {
    int frame = 0;
    float g[3];
    ASSERT_EQ(std::sscanf(line.c_str(), "%d guard %f %f %f", &frame, &g[0], &g[1], &g[2]), 4) << line;
    at[frame] = {g[0], g[1], g[2]};
    trace += line + "\n";
  }
  SCOPED_TRACE(trace);
  // The teleport stands as the script gave it.
  EXPECT_NEAR(at[5][0], 4400.0f, 0.01f);
  EXPECT_NEAR(at[5][1], 10.0f, 0.01f);
  const size_t warning = log.find("Warning: Guard fell through the ground");
  ASSERT_NE(warning, std::string::npos) << log;
  // It fell off the terrain before it was put back, and from then on it is on the terrain by its edge.
  float lowest = 1e9f;
  int back = 0;
  for (const auto& [frame, g] : at) {
    lowest = std::min(lowest, g[1]);
    if (!back && g[0] < 4160.0f) back = frame;
  }
  EXPECT_LT(lowest, -10.0f);
  ASSERT_GT(back, 5);
  for (const auto& [frame, g] : at) {
    if (frame < back) continue;
    EXPECT_TRUE(g[0] > 4100.0f && g[0] < 4160.0f && g[2] > 3840.0f && g[2] < 4160.0f) << "frame " << frame;
    EXPECT_GT(g[1], -3.0f) << "frame " << frame;
  }
  EXPECT_EQ(Count(log, "Warning: Guard fell through the ground"), 1) << log;
}

}  // namespace
