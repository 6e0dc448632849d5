// The demo level's third-person camera turned by its keys in the real game, in this process so that the
// test can press them in the game's SDL queue. The player stands still with the level's body rotation
// table (its spine and head follow the view) while the camera keys (Tab with the left arrow) turn the camera round
// it by less than the twist's limit: the upper body turns towards the view and the figure stays upright
// (the head above the feet, the hands level), the body keeping its heading. The picture a second later
// is compared with tests/fixtures/demo/.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "game/Program.h"
#include "tests/main/DemoLevelDriver.h"
#include "tests/main/InProcessInput.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"

namespace {

using test::CKeyStep;
using test::HoldFrames;
namespace fs = std::filesystem;

// The camera keys held for two frames (18 degrees a frame at the keys' 180 degrees a second), then let
// go; the picture a second after.
constexpr int kTurnFrom = 10, kTurnTo = 12, kShotFrame = 22, kLastFrame = 25;
// The figure's idle ("figure_idle.xsi", 2 seconds) in frames.
constexpr int kIdleCycleFrames = 20;
constexpr CKeyStep kKeys[] = {
    {kTurnFrom, SDL_SCANCODE_TAB, true},
    {kTurnFrom, SDL_SCANCODE_LEFT, true},
    {kTurnTo, SDL_SCANCODE_LEFT, false},
    {kTurnTo, SDL_SCANCODE_TAB, false},
};
// The yaw weights of the hero's table as the level sets it: the two spine joints and the head.
constexpr float kBody1 = 0.3f, kBody2 = 0.3f, kHead = 0.4f;

// At the first frame the hero's table; every frame the camera's yaw, the player's heading, and where its head
// (mount point 5) and its two hands (mount points 0 and 1) are from its feet.
std::string TurnDriver() {
  const std::string holds = test::LuaFrameSet(HoldFrames(kKeys, kLastFrame));
  return std::string(DEMO_DRIVER_HEAD) + "local holds = {" + holds +
         "}\n"
         "gDemoGuardCalm = 1\n"
         "function DemoPerson:OnPlayerSeen() end\n"
         "local hero\n" DEMO_HOLD_FUNCTION
         "local function Rel(m)\n"
         "  local v, p = hero:GetMountPositionVectorOnly(m), hero:GetPosition()\n"
         "  return string.format('%.3f %.3f %.3f', v.x - p.x, v.y - p.y, v.z - p.z)\n"
         "end\n"
         "function DemoLevel:GameUpdateCallback()\n"
         "  levelUpdate(self)\n"
         "  e2eFrame = e2eFrame + 1\n"
         "  if e2eFrame == 1 then\n"
         "    self:DeleteTimerCalls('TurretShot')\n"
         "    hero = gObjectManager:FindObjectByName('Hero')\n"
         "    local t = hero.BodyRotationTable\n"
         "    gConsole:print(string.format('e2e: table %.3f %.3f %.3f %.3f %.3f / %.3f %.3f %.3f %.3f %.3f',\n"
         "                   t.BODY1_X, t.BODY2_X, t.HEAD_X, t.LEFTARM_X, t.RIGHTARM_X, t.BODY1_Y, t.BODY2_Y,\n"
         "                   t.HEAD_Y, t.LEFTARM_Y, t.RIGHTARM_Y))\n"
         "  end\n"
         "  if hero then\n"
         "    gConsole:print(string.format('e2e: frame %d camera %.3f heading %.3f head %s left %s right "
         "%s',\n"
         "                                 e2eFrame, gGameControl:GetCameraRotation().y, "
         "hero:GetRotation().y,\n"
         "                                 Rel(5), Rel(0), Rel(1)))\n"
         "  end\n"
         "  if e2eFrame == " +
         std::to_string(kShotFrame) +
         " then Shot('camera_turned') end\n"
         "  if holds[e2eFrame] then Hold(e2eFrame) end\n"
         "end\n";
}

// The gate: the hero set down in the middle of the gate's opening (3950, 4070), facing through it (+z); the
// camera keys then turn the camera half round to the left (Tab with the left arrow for five frames) and
// on to the right as far as it goes (the right arrow for ten frames).
constexpr CKeyStep kGateKeys[] = {
    {10, SDL_SCANCODE_TAB, true},   {10, SDL_SCANCODE_LEFT, true},  {15, SDL_SCANCODE_LEFT, false},
    {25, SDL_SCANCODE_RIGHT, true}, {35, SDL_SCANCODE_RIGHT, false}, {40, SDL_SCANCODE_TAB, false},
};
constexpr int kGateLastFrame = 50;
// The frames of the gate's pictures: before the turn, a quarter round to the left, back behind, a quarter
// round to the right.
constexpr int kGateShots[] = {9, 16, 30, 45};

// Every frame the camera's yaw, its look target and its eye; at the picture frames the picture, and the
// same with the hero hidden.
std::string GateDriver() {
  const std::string holds = test::LuaFrameSet(HoldFrames(kGateKeys, kGateLastFrame));
  const std::string shots = test::LuaFrameSet(kGateShots);
  return std::string(DEMO_DRIVER_HEAD) + "local holds = {" + holds + "}\nlocal shots = {" + shots +
         "}\n"
         "gDemoGuardCalm = 1\n"
         "function DemoPerson:OnPlayerSeen() end\n"
         "local hero\n" DEMO_HOLD_FUNCTION
         "function DemoLevel:GameUpdateCallback()\n"
         "  levelUpdate(self)\n"
         "  e2eFrame = e2eFrame + 1\n"
         "  if e2eFrame == 1 then\n"
         "    self:DeleteTimerCalls('TurretShot')\n"
         "    hero = gObjectManager:FindObjectByName('Hero')\n"
         "    hero:Teleport3(CVector3:instance(3950, 0, 4070), CVector3:instance(0, 0, 0))\n"
         "  end\n"
         "  if hero and e2eFrame > 1 then\n"
         "    local t, e = gGameControl:GetCameraPosition(), gGameControl:GetRotatedCameraPosition()\n"
         "    gConsole:print(string.format('e2e: frame %d camera %.3f target %.2f %.2f %.2f eye %.2f %.2f %.2f',\n"
         "                                 e2eFrame, gGameControl:GetCameraRotation().y, t.x, t.y, t.z, e.x, e.y,\n"
         "                                 e.z))\n"
         "  end\n"
         "  if shots[e2eFrame] then\n"
         "    Shot('gate_camera_' .. e2eFrame)\n"
         "    hero:Hide(true, true)\n"
         "    Shot('gate_camera_' .. e2eFrame .. '_without')\n"
         "    hero:Hide(false, true)\n"
         "  end\n"
         "  if holds[e2eFrame] then Hold(e2eFrame) end\n"
         "end\n";
}

struct CPose {
  float camera = NAN, heading = NAN;
  float head[3] = {NAN, NAN, NAN}, left[3] = {NAN, NAN, NAN}, right[3] = {NAN, NAN, NAN};
};

// Degrees from a to b in (-180, 180].
float Turn(float a, float b) {
  float d = std::fmod(b - a, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// The heading (degrees, the character's convention: 0 along +z, 90 along +x) the shoulders face: the
// line from the right hand to the left hand is the figure's left.
float ShouldersHeading(const CPose& p) {
  const float lx = p.left[0] - p.right[0], lz = p.left[2] - p.right[2];
  // Left (lx, lz) = (cos h, -sin h) for the heading h.
  return std::atan2(-lz, lx) * 57.29578f;
}

class DemoCameraTurn : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    test::AppendDemoDriver(data_, (name.find("Gate") != std::string::npos ? GateDriver() : TurnDriver()).c_str());
    test::WriteDemoLocalSettings(program_);
    ASSERT_TRUE(
        test::EnterDemoRun(program_, data_, "stellwright-demo-camera-turn." + std::to_string(getpid())));
  }
  void TearDown() override { ASSERT_TRUE(test::LeaveDemoRun()); }
  std::string Log() const { return test::ReadFile(program_ / "console_output.html"); }
  std::map<int, CPose> Poses(const std::string& log) const {
    std::map<int, CPose> poses;
    const std::string key = "e2e: frame ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
      int frame = 0;
      CPose p;
      if (std::sscanf(log.c_str() + at,
                      "e2e: frame %d camera %f heading %f head %f %f %f left %f %f %f right %f %f %f", &frame,
                      &p.camera, &p.heading, &p.head[0], &p.head[1], &p.head[2], &p.left[0], &p.left[1],
                      &p.left[2], &p.right[0], &p.right[1], &p.right[2]) == 12)
        poses[frame] = p;
    }
    return poses;
  }

  test::CTempDir program_;
  test::CTempDir data_;
};

TEST_F(DemoCameraTurn, TheUpperBodyTurnsToTheViewAndTheFigureStaysUpright) {
  bool held = true;
  std::thread user([&] { held = test::PlayKeysThenQuit(data_.Path(), kKeys, kLastFrame); });
  const int code = test::RunGameMain("window");
  user.join();
  const std::string log = Log();
  ASSERT_TRUE(held) << log;
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(test::HasScriptError(log)) << log;

  // The hero carries the level's table: its spine and head share the view's yaw, nothing else turns.
  char table[100];
  std::snprintf(table, sizeof table, "e2e: table %.3f %.3f %.3f 0.000 0.000 / 0.000 0.000 0.000 0.000 0.000",
                kBody1, kBody2, kHead);
  EXPECT_NE(log.find(table), std::string::npos) << log;
  const std::map<int, CPose> poses = Poses(log);
  std::string trace;
  for (const auto& [frame, p] : poses) {
    char line[200];
    std::snprintf(line, sizeof line, "%d: camera %.1f heading %.1f head %.2f %.2f %.2f shoulders %.1f\n",
                  frame, p.camera, p.heading, p.head[0], p.head[1], p.head[2], ShouldersHeading(p));
    trace += line;
  }
  SCOPED_TRACE(trace);
  ASSERT_TRUE(poses.count(kTurnFrom) && poses.count(kShotFrame)) << log;
  const CPose& before = poses.at(kTurnFrom);
  const CPose& after = poses.at(kShotFrame);
  // The camera went round by about 36 degrees, inside the twist's 55: the body keeps its heading.
  const float turned = Turn(before.camera, after.camera);
  EXPECT_NEAR(std::fabs(turned), 36.0f, 2.0f);
  EXPECT_NEAR(Turn(before.heading, after.heading), 0.0f, 0.5f);
  // The shoulders (on the second spine joint) turned with the view by the two spine weights, against
  // the frame a whole idle cycle (two seconds) earlier, where the idle sways them the same way.
  ASSERT_TRUE(poses.count(kShotFrame - kIdleCycleFrames)) << log;
  EXPECT_NEAR(Turn(ShouldersHeading(poses.at(kShotFrame - kIdleCycleFrames)), ShouldersHeading(after)),
              turned * (kBody1 + kBody2), 1.0f);
  for (const auto& [frame, p] : poses) {
    if (frame < kTurnFrom) continue;
    // Upright: the head above the feet at its height, the two hands level.
    EXPECT_LT(std::hypot(p.head[0], p.head[2]), 1.0f) << frame;
    EXPECT_NEAR(p.head[1], before.head[1], 0.2f) << frame;
    EXPECT_NEAR(p.left[1], p.right[1], 0.5f) << frame;
  }
  test::CRgbImage picture;
  ASSERT_TRUE(test::ReadTga24((program_ / "camera_turned.tga").string(), picture));
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "camera_turned", picture, 8, 40);
}

// Turned by the keys while the hero stands in the middle of the gate's opening, the camera keeps the hero
// in view: in every picture he is there (the pixels he changes against the picture without him: a faded
// hero changes a few dozen), not cut at the sides or the top (the demo's camera leaves his feet at the
// bottom edge), and not filling it.
TEST_F(DemoCameraTurn, ACameraTurnedInTheGatesMiddleKeepsTheHeroInThePicture) {
  bool held = true;
  std::thread user([&] { held = test::PlayKeysThenQuit(data_.Path(), kGateKeys, kGateLastFrame); });
  const int code = test::RunGameMain("window");
  user.join();
  const std::string log = Log();
  ASSERT_TRUE(held) << log;
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  // The keys turned the camera a quarter round to one side of behind the hero, then to the other.
  std::map<int, float> yaws;
  float nearest = 1e9f;
  for (size_t at = log.find("e2e: frame "); at != std::string::npos; at = log.find("e2e: frame ", at + 1)) {
    int frame = 0;
    float yaw = 0, t[3], e[3];
    if (std::sscanf(log.c_str() + at, "e2e: frame %d camera %f target %f %f %f eye %f %f %f", &frame, &yaw, &t[0],
                    &t[1], &t[2], &e[0], &e[1], &e[2]) != 8)
      continue;
    yaws[frame] = yaw;
    if (frame >= 9) nearest = std::min(nearest, std::hypot(e[0] - t[0], e[1] - t[1], e[2] - t[2]));
  }
  // The eye kept its distance from the look target all the while (a camera pulled in by the gate's boxes
  // comes within 10 of it, where the hero fades out).
  EXPECT_GT(nearest, 18.0f);
  ASSERT_TRUE(yaws.count(9) && yaws.count(16) && yaws.count(30) && yaws.count(45)) << log;
  const float quarter = Turn(yaws.at(9), yaws.at(16));
  EXPECT_NEAR(std::fabs(quarter), 90.0f, 1.0f);
  EXPECT_NEAR(Turn(yaws.at(9), yaws.at(30)), 0.0f, 1.0f);
  EXPECT_NEAR(Turn(yaws.at(9), yaws.at(45)), -quarter, 1.0f);
  // The hero's pixels in each picture: where it differs from the one without him.
  const auto heroPixels = [&](int frame, int& left, int& top, int& right, int& bottom) {
    test::CRgbImage with, without;
    const std::string name = "gate_camera_" + std::to_string(frame);
    EXPECT_TRUE(test::ReadTga24((program_ / (name + ".tga")).string(), with)) << name;
    EXPECT_TRUE(test::ReadTga24((program_ / (name + "_without.tga")).string(), without)) << name;
    int count = 0;
    left = with.width, top = with.height, right = -1, bottom = -1;
    for (int y = 0; y < with.height && with.rgb.size() == without.rgb.size(); ++y)
      for (int x = 0; x < with.width; ++x) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(with.width) + static_cast<size_t>(x)) * 3;
        int d = 0;
        for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(with.rgb[i + c] - without.rgb[i + c]));
        if (d <= 24) continue;
        ++count;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    return count;
  };
  int left = 0, top = 0, right = 0, bottom = 0;
  const int behind = heroPixels(kGateShots[0], left, top, right, bottom);
  EXPECT_GT(behind, 3000) << "the hero from behind";
  for (int frame : kGateShots) {
    const int count = heroPixels(frame, left, top, right, bottom);
    // From the side (his narrow profile, partly through the pillar faded between) at least a fifth.
    EXPECT_GT(count, behind / 5) << "frame " << frame << ": the hero faded out";
    EXPECT_LT(count, 2 * behind) << "frame " << frame << ": the hero fills the picture";
    EXPECT_GT(left, 0) << frame;
    EXPECT_GT(top, 0) << frame;
    EXPECT_LT(right, 319) << frame;
  }
  test::CRgbImage side;
  ASSERT_TRUE(test::ReadTga24((program_ / "gate_camera_16.tga").string(), side));
  // A quarter round: the hero from his side beyond the pillar, which fades where it stands in between.
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "gate_camera_turned", side, 8, 40);
}

}  // namespace
