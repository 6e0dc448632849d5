// The demo level's guard in the real game program, headless, on the fixed frame step: it notices the
// player by sight and by noise, turns to it and attacks (the shot's hit carries its gun's damage to the
// player), walks its patrol by the path finder where the characters' path methods are there, and is
// knocked down into its rag-doll by the turret's shots. Each test runs the game
// on a copy of data/ with a driver appended to the level's script (tests/main/DemoLevelDriver.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/main/DemoLevelDriver.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDeadline.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class GuardLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::WriteDemoLocalSettings(program_);
  }

  // Runs "game window" in the data copy until the driver prints "e2e: played on", then ends it with
  // SIGTERM; the console log, or an empty one after a failure.
  std::string Play(const char* name, const char* driver, const char* frameStep = test::kDemoFrameStep) {
    test::AppendDemoDriver(data_, driver);
    std::vector<std::string> env = {
        "SDL_VIDEODRIVER=offscreen",
        "GAME_PROGRAM_DIR=" + program_.Folder(),
        "GAME_INSTANCE_NAME=stellwright-guard-" + std::string(name) + "." + std::to_string(getpid()),
        "LIBGL_ALWAYS_SOFTWARE=1",
        "ALSOFT_DRIVERS=null",
        "ALSOFT_CONF=",
        std::string("GAME_FIXED_FRAME_STEP=") + frameStep};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.find('=') == std::string::npos) continue;
      const std::string key = entry.substr(0, entry.find('=') + 1);
      bool ours = false;
      for (const std::string& set : env) ours = ours || set.rfind(key, 0) == 0;
      if (!ours) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = GAME_BINARY, window = "window", console = "console";
    char* argv[] = {program.data(), window.data(), console.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string folder = data_.Folder();
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      ADD_FAILURE() << "the game did not start";
      return "";
    }
    const auto log = [&] { return test::ReadFile(program_ / "console_output.html"); };
    bool playedOn = false, exited = false;
    int status = 0;
    for (const auto end = test::TestDeadline(); std::chrono::steady_clock::now() < end;) {
      if (log().find("e2e: played on") != std::string::npos) {
        playedOn = true;
        break;
      }
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    if (!exited) {
      kill(pid, SIGTERM);
      const auto end = test::TestDeadline();
      while (!exited && std::chrono::steady_clock::now() < end) {
        exited = waitpid(pid, &status, WNOHANG) == pid;
        if (!exited) std::this_thread::sleep_for(50ms);
      }
      if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
    }
    const std::string text = log();
    if (!playedOn || !exited) {
      ADD_FAILURE() << (playedOn ? "the game did not end on SIGTERM\n" : "the game did not play on\n")
                    << text;
      return "";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return text;
  }

  test::CTempDir program_;
  test::CTempDir data_;  // apart from the program folder: mounts may not overlap
};

using test::ErrorLines;

// The numbers after the last occurrence of the prefix in the log.
std::vector<double> NumbersAfter(const std::string& log, const std::string& prefix) {
  std::vector<double> numbers;
  const size_t at = log.rfind(prefix);
  if (at == std::string::npos) return numbers;
  const char* p = log.c_str() + at + prefix.size();
  char* end = nullptr;
  for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
    numbers.push_back(v);
    p = end;
  }
  return numbers;
}

// How many pixels of the rectangle [x0, x1) x [y0, y1) differ by more than 24 in a channel.
int ChangedPixels(const test::CRgbImage& a, const test::CRgbImage& b, int x0, int y0, int x1, int y1) {
  int changed = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 3;
      bool differs = false;
      for (size_t c = 0; c < 3; ++c) differs = differs || std::abs(a.rgb[at + c] - b.rgb[at + c]) > 24;
      changed += differs ? 1 : 0;
    }
  return changed;
}

// The driver's report of the guard: its heading and the heading from it to the player, in degrees.
#define GUARD_DRIVER_HEAD                                                                                 \
  DEMO_DRIVER_HEAD                                                                                        \
  "local function Heading()\n"                                                                            \
  "  local guard, hero = gObjectManager:FindObjectByID(25), gObjectManager:FindObjectByID(24)\n"          \
  "  local g, h = guard:GetPosition(), hero:GetPosition()\n"                                              \
  "  gConsole:print(string.format('e2e: guard heading %.1f to the player %.1f', guard:GetRotation().y,\n" \
  "                               math.deg(math.atan2(h.x - g.x, h.z - g.z))))\n"                         \
  "end\n"

// Degrees between two headings, 0 to 180.
double Apart(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

// The player set down in front of the guard is seen: the guard says so, turns to it, attacks (its attack
// animation, then the shot) and the shot hits the player with the gun's damage of 10; the guard attacks
// again 1.5 s later.
TEST_F(GuardLevel, TheGuardSeesThePlayerTurnsToItAndItsShotHitsThePlayer) {
  const std::string log =
      Play("sight", GUARD_DRIVER_HEAD
           "function DemoLevel:GameUpdateCallback()\n"
           "  levelUpdate(self)\n"
           "  e2eFrame = e2eFrame + 1\n"
           "  if e2eFrame == 5 then\n"
           "    gConsole:print('e2e: in front of the guard')\n"
           "    gObjectManager:FindObjectByID(24):Teleport3(CVector3:instance(4022, 0, 3908),\n"
           "                                                CVector3:instance(0, 47, 0))\n"
           "  end\n"
           "  if e2eFrame == 30 then Heading() end\n"
           "  if e2eFrame == 31 then gConsole:print('e2e: played on') end\n"
           "end\n");
  ASSERT_FALSE(log.empty());
  const size_t moved = log.find("e2e: in front of the guard");
  const size_t noticed = log.find("Guard: notices Hero by sight");
  ASSERT_NE(noticed, std::string::npos) << log;
  EXPECT_GT(noticed, moved);
  const size_t attack = log.find("Guard: attacks Hero", noticed);
  ASSERT_NE(attack, std::string::npos) << log;
  const size_t fired = log.find("Guard: fires at Hero", attack);
  ASSERT_NE(fired, std::string::npos) << log;
  EXPECT_NE(log.find("Hero: OnHit by GuardGun, damage 10", fired), std::string::npos) << log;
  EXPECT_NE(log.find("Guard: attacks Hero", fired), std::string::npos) << "no second attack\n" << log;
  const std::vector<double> heading = NumbersAfter(log, "e2e: guard heading ");
  ASSERT_EQ(heading.size(), 1u) << log;
  const std::vector<double> to = NumbersAfter(log, "to the player ");
  ASSERT_EQ(to.size(), 1u) << log;
  EXPECT_LT(Apart(heading[0], to[0]), 2.0) << "the guard does not face the player";
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
}

// A noise the player makes behind the guard (out of its sight) is heard: the guard turns round to where
// it came from and then attacks the player it now faces.
TEST_F(GuardLevel, TheGuardHearsThePlayerBehindItAndTurnsRoundToAttack) {
  const std::string log =
      Play("noise", GUARD_DRIVER_HEAD
           "function DemoLevel:GameUpdateCallback()\n"
           "  levelUpdate(self)\n"
           "  e2eFrame = e2eFrame + 1\n"
           "  local hero = gObjectManager:FindObjectByID(24)\n"
           "  if e2eFrame == 5 then\n"
           "    hero:Teleport3(CVector3:instance(4075, 0, 3990), CVector3:instance(0, 200, 0))\n"
           "  end\n"
           "  if e2eFrame == 8 then Heading() end\n"
           "  if e2eFrame == 10 then\n"
           "    gConsole:print('e2e: noise')\n"
           "    hero:GenerateNoise(1, 150)\n"
           "  end\n"
           "  if e2eFrame == 30 then Heading() end\n"
           "  if e2eFrame == 31 then gConsole:print('e2e: played on') end\n"
           "end\n");
  ASSERT_FALSE(log.empty());
  const size_t noise = log.find("e2e: noise");
  ASSERT_NE(noise, std::string::npos) << log;
  EXPECT_EQ(log.find("Guard: notices"), log.find("Guard: notices Hero by noise"))
      << "noticed before the noise";
  const size_t noticed = log.find("Guard: notices Hero by noise");
  ASSERT_NE(noticed, std::string::npos) << log;
  EXPECT_GT(noticed, noise);
  EXPECT_NE(log.find("Guard: OnNoiseHeard 1 from Hero"), std::string::npos) << log;
  const size_t attack = log.find("Guard: attacks Hero", noticed);
  ASSERT_NE(attack, std::string::npos) << log;
  EXPECT_NE(log.find("Hero: OnHit by GuardGun, damage 10", attack), std::string::npos) << log;
  // Behind it before the noise, in front of it after.
  const size_t first = log.find("e2e: guard heading ");
  ASSERT_NE(first, std::string::npos) << log;
  const std::vector<double> before = NumbersAfter(log.substr(0, noise), "e2e: guard heading ");
  const std::vector<double> beforeTo = NumbersAfter(log.substr(0, noise), "to the player ");
  const std::vector<double> after = NumbersAfter(log, "e2e: guard heading ");
  const std::vector<double> afterTo = NumbersAfter(log, "to the player ");
  ASSERT_TRUE(before.size() == 1 && beforeTo.size() == 1 && after.size() == 1 && afterTo.size() == 1) << log;
  EXPECT_GT(Apart(before[0], beforeTo[0]), 90.0) << "the player was not behind the guard";
  EXPECT_LT(Apart(after[0], afterTo[0]), 2.0) << "the guard did not turn to the player";
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
}

// The guard keeps its post for 5 s, then walks its looped route "GuardRoute" (4068 3942 to 4068 3972
// and back, east of its post) leg by leg, each leg a path the path finder found over the AI map: it
// reaches each flag in turn, and every position sampled (each half second) once it is on the route lies
// on the route. The player is set down by the gate, out of its sight. The level's frames are the recorded
// runs' tenth of a second, or those of a game on a display refreshed 60 times a second (more frames than
// world steps: the level turns the guard by teleports between its moves).
class GuardPatrol : public GuardLevel, public ::testing::WithParamInterface<const char*> {};

TEST_P(GuardPatrol, TheGuardWalksItsPatrolFlagToFlag) {
  const double step = std::atof(GetParam());
  const long sampleFrames = std::lround(0.5 / step), lastFrame = 30 * sampleFrames;
  const std::string driver = std::string(GUARD_DRIVER_HEAD) +
                             "function DemoLevel:GameUpdateCallback()\n"
                             "  levelUpdate(self)\n"
                             "  e2eFrame = e2eFrame + 1\n"
                             "  if e2eFrame == 1 then\n"
                             "    gObjectManager:FindObjectByID(24):Teleport3(CVector3:instance(3945, 0, 4055),\n"
                             "                                                CVector3:instance(0, 0, 0))\n"
                             "  end\n"
                             "  if e2eFrame % " +
                             std::to_string(sampleFrames) +
                             " == 0 then\n"
                             "    local at = gObjectManager:FindObjectByID(25):GetPosition()\n"
                             "    gConsole:print(string.format('e2e: guard at %.2f %.2f', at.x, at.z))\n"
                             "  end\n"
                             "  if e2eFrame == " +
                             std::to_string(lastFrame) +
                             " then gConsole:print('e2e: played on') end\n"
                             "end\n";
  const std::string log = Play("patrol", driver.c_str(), GetParam());
  ASSERT_FALSE(log.empty());
  if (log.find("Guard: keeps its post (no path methods)") != std::string::npos)
    GTEST_SKIP() << "the characters' path and movement methods are not bound in this build";
  const size_t first = log.find("Guard: at GuardRoute_1");
  ASSERT_NE(first, std::string::npos) << log;
  const size_t second = log.find("Guard: at GuardRoute_2", first);
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_NE(log.find("Guard: at GuardRoute_1", second), std::string::npos) << "not back at the first flag\n"
                                                                           << log;
  EXPECT_EQ(log.find("Guard: notices"), std::string::npos) << log;
  EXPECT_EQ(log.find("Guard: no path"), std::string::npos) << log;
  int samples = 0, onRoute = 0;
  double lowest = 1e9, highest = -1e9;
  for (size_t at = log.find("e2e: guard at "); at != std::string::npos;
       at = log.find("e2e: guard at ", at + 1)) {
    double x = 0, z = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "e2e: guard at %lf %lf", &x, &z), 2);
    ++samples;
    if (samples <= 9) {  // the first 4.5 s: at its post
      EXPECT_DOUBLE_EQ(x, 4057.0);
      EXPECT_DOUBLE_EQ(z, 3943.0);
    }
    if (at < first) continue;
    ++onRoute;
    EXPECT_NEAR(x, 4068.0, 3.0) << "off the route at " << x << " " << z;
    EXPECT_TRUE(z > 3938.0 && z < 3976.0) << "off the route at " << x << " " << z;
    lowest = std::min(lowest, z);
    highest = std::max(highest, z);
  }
  EXPECT_EQ(samples, 30);
  EXPECT_GT(onRoute, 10);
  EXPECT_LT(lowest, 3946.0);
  EXPECT_GT(highest, 3966.0);
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, GuardPatrol, ::testing::Values(test::kDemoFrameStep, "0.0166667"),
                         [](const auto& info) {
                           return std::string(std::atof(info.param) >= 0.1 ? "TenthOfASecond" : "Display60Hz");
                         });

// Two of the turret's shots (10 each) at the guard knock it down: its rag-doll (the physics asset
// "figure") is made at the frame after the second hit, pushed away from the turret, and the figure falls
// (the picture from its side against its reference), the guard stays where it stood (it does not drop
// through the floor: the hit's push meets its standing body, not the doll), and it no longer notices the
// player set down in front of it.
TEST_F(GuardLevel, TheTurretsShotsKnockTheGuardDownIntoARagDoll) {
  const std::string log = Play(
      "rag-doll", GUARD_DRIVER_HEAD
      "local function Report()\n"
      "  local guard = gObjectManager:FindObjectByID(25)\n"
      "  local at = guard:GetPosition()\n"
      "  gConsole:print(string.format('e2e: guard at %.2f %.2f %.2f doll %s', at.x, at.y, at.z,\n"
      "                               guard:IsUsingDoll() and 'yes' or 'no'))\n"
      "end\n"
      "local function TurretAtGuard()\n"
      "  local turret = gObjectManager:FindObjectByID(29)\n"
      "  local guard = gObjectManager:FindObjectByID(25)\n"
      "  local from, to = turret:GetPosition(), guard:GetPosition()\n"
      "  turret:Teleport3(CVector3:instance(from.x, from.y, from.z),\n"
      "                  CVector3:instance(0, math.deg(math.atan2(to.x - from.x, to.z - from.z)), 0))\n"
      "  turret:Shoot(gObjectManager:FindObjectByID(gDemoGun), guard)\n"
      "end\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  if e2eFrame == 1 then\n"
      "    gGameControl:UseLockedCamera(CVector3:instance(4057, 8, 3943), CVector3:instance(0, 110, 0), 40)\n"
      "    gGameControl:ApplyCamera(0, 0)\n"
      "  end\n"
      "  if e2eFrame == 8 then Report() Shot('guard_standing') end\n"
      "  if e2eFrame == 10 or e2eFrame == 12 then TurretAtGuard() end\n"
      "  if e2eFrame == 25 then\n"
      "    gObjectManager:FindObjectByID(24):Teleport3(CVector3:instance(4022, 0, 3908),\n"
      "                                                CVector3:instance(0, 47, 0))\n"
      "  end\n"
      "  if e2eFrame == 40 then Report() Shot('guard_rag_doll') end\n"
      "  if e2eFrame == 41 then gConsole:print('e2e: played on') end\n"
      "end\n");
  ASSERT_FALSE(log.empty());
  const size_t hit = log.find("Guard: OnHit by Turret, damage 10");
  ASSERT_NE(hit, std::string::npos) << log;
  const size_t down = log.find("Guard: knocked down by Turret (rag-doll made)");
  ASSERT_NE(down, std::string::npos) << log;
  EXPECT_NE(log.find("Guard: OnHit by Turret, damage 10", hit + 1), std::string::npos)
      << "down after one hit";
  EXPECT_EQ(log.find("Guard: knocked down", down + 1), std::string::npos) << "knocked down twice";
  EXPECT_EQ(log.find("Guard: notices"), std::string::npos) << "a fallen guard noticed the player\n" << log;
  const size_t first = log.find("e2e: guard at ");
  ASSERT_NE(first, std::string::npos) << log;
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  char doll0[8] = {}, doll1[8] = {};
  ASSERT_EQ(std::sscanf(log.c_str() + first, "e2e: guard at %lf %lf %lf doll %7[a-z]", &x0, &y0, &z0, doll0),
            4);
  ASSERT_EQ(std::sscanf(log.c_str() + log.rfind("e2e: guard at "), "e2e: guard at %lf %lf %lf doll %7[a-z]",
                        &x1, &y1, &z1, doll1),
            4);
  EXPECT_STREQ(doll0, "no");
  EXPECT_STREQ(doll1, "yes");
  EXPECT_NEAR(y1, y0, 1.0) << "the knocked-down guard dropped through the floor";
  EXPECT_NEAR(x1, x0, 5.0);
  EXPECT_NEAR(z1, z0, 5.0);
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  // Seen from its side, the figure that stood in the middle of the picture lies on the ground.
  test::CRgbImage standing, fallen;
  ASSERT_TRUE(test::ReadTga24((program_ / "guard_standing.tga").string(), standing));
  ASSERT_TRUE(test::ReadTga24((program_ / "guard_rag_doll.tga").string(), fallen));
  ASSERT_EQ(standing.width, 320);
  EXPECT_GT(ChangedPixels(standing, fallen, 130, 40, 190, 170), 300) << "the figure did not fall";
  // The doll's rest pose comes out of many physics steps: another build's floating point (the sanitizer
  // tree's) lays its edges a few pixels apart.
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "guard_rag_doll", fallen, 8, 150);
}

}  // namespace
