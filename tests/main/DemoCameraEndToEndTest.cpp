// The demo level's game camera in the real game, headless, on the fixed frame step: in the gate's
// opening (after the gate's cutscene, and backed into it from the other side) the third-person camera
// stays out of the gate's boxes and far enough behind the hero to show it, in pictures compared with
// tests/fixtures/demo/; a savegame loaded in the running game gives the camera back its direction and
// its mode (a turned player camera, a locked camera).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/main/DemoLevelDriver.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string Instance(const char* what) {
  return std::string("stellwright-camera-") + what + "." + std::to_string(getpid());
}

class DemoCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::WriteDemoLocalSettings(program_);
  }
  // Runs the game on the driver until it prints "e2e: played on" and ends it on SIGTERM; the log, or an
  // empty one after a failure.
  std::string Play(const char* name, const std::string& driver, bool keepCutscenes) {
    test::AppendDemoDriver(data_, driver.c_str(), keepCutscenes);
    test::CDemoGame game(program_, data_, Instance(name));
    if (!game.Start("")) {
      ADD_FAILURE() << "the game did not start";
      return "";
    }
    const bool playedOn = game.WaitForLog("e2e: played on");
    const bool ended = game.StopCleanly();
    const std::string log = game.Log();
    if (!playedOn || !ended) {
      ADD_FAILURE() << (playedOn ? "the game did not end cleanly on SIGTERM\n" : "the game did not play on\n")
                    << log;
      return "";
    }
    for (const std::string& line : test::ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
    EXPECT_FALSE(test::HasScriptError(log)) << log;
    return log;
  }
  test::CRgbImage Picture(const std::string& name) {
    test::CRgbImage image;
    EXPECT_TRUE(test::ReadTga24((program_ / (name + ".tga")).string(), image)) << name << " was not saved";
    return image;
  }

  test::CTempDir program_;
  test::CTempDir data_;  // apart from the program folder: mounts may not overlap
};

// The numbers after "e2e: <tag> " (as many as asked for); false when the line is missing.
bool Numbers(const std::string& log, const std::string& tag, float* out, int count) {
  const std::string key = "e2e: " + tag + " ";
  const size_t at = log.find(key);
  if (at == std::string::npos) return false;
  const char* p = log.c_str() + at + key.size();
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    out[i] = std::strtof(p, &end);
    if (end == p) return false;
    p = end;
  }
  return true;
}

// The gate (the group template "gate" at (3950, 0, 4070)): boxes 10 wide and deep, 10 high, the two
// pillars of two boxes at x -14 and +14 and the lintel of three at height 20. True when the point lies
// inside one of them.
bool InsideTheGate(const float p[3]) {
  const float boxes[][2] = {{-14, 0}, {14, 0}, {-14, 10}, {14, 10}, {-10, 20}, {0, 20}, {10, 20}};
  for (const auto& b : boxes) {
    const float x = p[0] - 3950.0f - b[0], y = p[1] - b[1], z = p[2] - 4070.0f;
    if (std::fabs(x) < 5 && y > 0 && y < 10 && std::fabs(z) < 5) return true;
  }
  return false;
}

// The gate driver: the intro counts as played; at frame 5 the player steps into the gate's opening,
// whose trigger plays the gate's cutscene. A second after its end (60 frames after the trigger) the
// camera's look target and eye and a picture; then the player is set down in the opening facing the way
// it came (backed in from the other side) and two seconds later the same again.
const char* kGateDriver =
    "gDemoIntroPlayed = 1\n" DEMO_DRIVER_HEAD
    "local enterFrame\n"
    "local gateEnter = DemoGateTrigger.OnEnter\n"
    "function DemoGateTrigger:OnEnter(object)\n"
    "  if not enterFrame then enterFrame = e2eFrame end\n"
    "  gateEnter(self, object)\n"
    "end\n"
    "local function Camera(tag)\n"
    "  local t, e = gGameControl:GetCameraPosition(), gGameControl:GetRotatedCameraPosition()\n"
    "  gConsole:print(string.format('e2e: %s %.3f %.3f %.3f %.3f %.3f %.3f', tag, t.x, t.y, t.z, e.x, e.y, "
    "e.z))\n"
    "end\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  local hero = gObjectManager:FindObjectByName('Hero')\n"
    "  if e2eFrame == 5 then\n"
    "    hero:Teleport3(CVector3:instance(3950, 0, 4066), CVector3:instance(0, 0, 0))\n"
    "  end\n"
    "  if enterFrame and e2eFrame == enterFrame + 60 then\n"
    "    Camera('after the cutscene') Shot('gate_after_cutscene')\n"
    "    hero:Teleport3(CVector3:instance(3950, 0, 4072), CVector3:instance(0, 180, 0))\n"
    "  end\n"
    "  if enterFrame and e2eFrame == enterFrame + 80 then Camera('backed in') Shot('gate_backed_in') end\n"
    "  if enterFrame and e2eFrame == enterFrame + 81 then gConsole:print('e2e: played on') end\n"
    "end\n";

// In the gate's opening the line from the hero's head back to the camera passes under the lintel: the
// camera sits out in the open behind the hero, far enough away for the hero to be seen whole, never in
// one of the gate's boxes. (Probe lines that start against the lintel, right above the head, brought it
// to 6 units, where the hero fades out of the picture.)
TEST_F(DemoCamera, InTheGatesOpeningTheCameraStaysOutOfTheGateAndSeesTheHero) {
  const std::string log = Play("gate", kGateDriver, true);
  ASSERT_FALSE(log.empty());
  for (const char* tag : {"after the cutscene", "backed in"}) {
    float p[6];
    ASSERT_TRUE(Numbers(log, tag, p, 6)) << tag << "\n" << log;
    const float* target = p;
    const float* eye = p + 3;
    const float distance = std::hypot(eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]);
    EXPECT_GT(distance, 15.0f) << tag;
    EXPECT_FALSE(InsideTheGate(eye)) << tag;
  }
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "gate_after_cutscene", Picture("gate_after_cutscene"), 8,
                               40);
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "gate_backed_in", Picture("gate_backed_in"), 8, 40);
}

// The savegame driver. e2eStage (a global: the level's script runs again after every load) counts the
// loads; the level's music and hum stay off (a load in the running game would start the music again).
// Stage 0: the player camera turned by 40 degrees, saved into "camera-free", turned on by 90,
// loaded. Stage 1: the camera locked where the driver puts it, saved into "camera-locked", made the
// player camera again, loaded. Each save and load logs the camera's mode, angles and position.
const char* kSaveDriver =
    "gDemoMusic, gDemoHum = 0, 0\n" DEMO_DRIVER_HEAD
    "e2eStage = e2eStage or 0\n"
    "local frame, saving = 0, false\n"
    "local function Camera(tag)\n"
    "  local r, p = gGameControl:GetCameraRotation(), gGameControl:GetCameraPosition()\n"
    "  gConsole:print(string.format('e2e: %s %d %.3f %.3f %.3f %.3f %.3f %.3f', tag,\n"
    "                               gGameControl:IsFreeCamera() and 1 or 0, r.x, r.y, r.z, p.x, p.y, p.z))\n"
    "end\n"
    "local function Save(slot)\n"
    "  saving = true\n"
    "  local saved = gSceneLoader:SaveGame(slot)\n"
    "  saving = false\n"
    "  gConsole:print('e2e: saved ' .. slot .. ' ' .. tostring(saved))\n"
    "end\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  if saving then return end  -- the save pauses the game, which runs one update inside it\n"
    "  levelUpdate(self)\n"
    "  frame = frame + 1\n"
    "  if e2eStage == 0 then\n"
    "    if frame == 10 then gGameControl:SetCurrentCameraRotation(0, 40) end\n"
    "    if frame == 20 then Camera('saving free') Save('camera-free') end\n"
    "    if frame == 22 then gGameControl:SetCurrentCameraRotation(0, 90) Camera('moved free') end\n"
    "    if frame == 25 then\n"
    "      e2eStage = 1\n"
    "      gConsole:print('e2e: load ' .. tostring(gSceneLoader:LoadGame('camera-free')))\n"
    "    end\n"
    "  elseif e2eStage == 1 then\n"
    "    if frame == 1 then Camera('loaded free') end\n"
    "    if frame == 3 then\n"
    "      gGameControl:UseLockedCamera(CVector3:instance(3800, 80, 3900), CVector3:instance(30, 135, 0), "
    "0)\n"
    "      gGameControl:ApplyCamera(0, 0)\n"
    "    end\n"
    "    if frame == 5 then Camera('saving locked') Save('camera-locked') end\n"
    "    if frame == 7 then gGameControl:UseFreeCamera() end\n"
    "    if frame == 10 then\n"
    "      Camera('moved locked')\n"
    "      e2eStage = 2\n"
    "      gConsole:print('e2e: load ' .. tostring(gSceneLoader:LoadGame('camera-locked')))\n"
    "    end\n"
    "  elseif e2eStage == 2 then\n"
    "    if frame == 1 then Camera('loaded locked') end\n"
    "    if frame == 3 then gConsole:print('e2e: played on') end\n"
    "  end\n"
    "end\n";

TEST_F(DemoCamera, ASavegameGivesTheCameraBackItsDirectionAndItsMode) {
  const std::string log = Play("save", kSaveDriver, false);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.find("e2e: saved camera-free 1"), std::string::npos) << log;
  EXPECT_NE(log.find("e2e: saved camera-locked 1"), std::string::npos) << log;
  const auto camera = [&](const char* tag, float(&out)[7]) { return Numbers(log, tag, out, 7); };
  float saved[7], moved[7], loaded[7];
  // The turned player camera: its yaw (and pitch) come back, not the direction behind the player.
  ASSERT_TRUE(camera("saving free", saved) && camera("moved free", moved) && camera("loaded free", loaded))
      << log;
  EXPECT_EQ(saved[0], 1.0f);
  EXPECT_EQ(loaded[0], 1.0f);
  EXPECT_GT(std::fabs(moved[2] - saved[2]), 45.0f);
  EXPECT_NEAR(loaded[1], saved[1], 0.01f);
  EXPECT_NEAR(loaded[2], saved[2], 0.01f);
  // The locked camera: locked again at its pose.
  ASSERT_TRUE(camera("saving locked", saved) && camera("moved locked", moved) &&
              camera("loaded locked", loaded))
      << log;
  EXPECT_EQ(saved[0], 0.0f);
  EXPECT_EQ(moved[0], 1.0f);
  EXPECT_EQ(loaded[0], 0.0f);
  for (int i = 1; i < 7; ++i) EXPECT_NEAR(loaded[i], saved[i], 0.01f) << i;
}

}  // namespace
