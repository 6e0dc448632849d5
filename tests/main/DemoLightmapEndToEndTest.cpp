// The demo level's baked lightmap in the real game program, headless (SDL's offscreen driver, Mesa
// llvmpipe): the static lamp behind the gate of boxes lights the grass through the gate's opening, and
// the gate's pillars throw their baked shadows on it. The picture is taken through a locked camera
// above the gate at a fixed frame (GAME_FIXED_FRAME_STEP) and compared with tests/fixtures/demo/;
// ENGINE_UPDATE_REFERENCE_IMAGES=1 rewrites the reference.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// The camera locked above the gate, looking south over the grass in front of it and through its opening
// at the lamp: one picture at the second frame.
constexpr const char* kGateShadowDriver = DEMO_DRIVER_HEAD
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 1 then\n"
    "    gGameControl:UseLockedCamera(CVector3:instance(3950, 0, 4100), CVector3:instance(-45, 0, 0), 75)\n"
    "    gGameControl:ApplyCamera(0, 0)\n"
    "  end\n"
    "  if e2eFrame == 2 then Shot('demo_gate_shadow') end\n"
    "  if e2eFrame == 3 then gConsole:print('e2e: done') end\n"
    "end\n";

// Runs the game on the data copy until the driver is done; the picture, empty on a failure.
test::CRgbImage RunGame(const test::CTempDir& program, const test::CTempDir& data, const std::string& name) {
  test::CRgbImage frame;
  std::vector<std::string> env = {
      "SDL_VIDEODRIVER=offscreen",
      "GAME_PROGRAM_DIR=" + program.Folder(),
      "GAME_INSTANCE_NAME=stellwright-lightmap-" + name + "." + std::to_string(getpid()),
      "LIBGL_ALWAYS_SOFTWARE=1",
      "ALSOFT_DRIVERS=null",
      std::string("GAME_FIXED_FRAME_STEP=") + test::kDemoFrameStep};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool ours = false;
    for (const char* own : {"SDL_VIDEODRIVER=", "GAME_", "LIBGL_ALWAYS_SOFTWARE=", "ALSOFT_"})
      ours = ours || entry.rfind(own, 0) == 0;
    if (!ours) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = GAME_BINARY, window = "window", console = "console";
  char* argv[] = {binary.data(), window.data(), console.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string folder = data.Folder();
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    ADD_FAILURE() << name << ": the game did not start";
    return frame;
  }
  const fs::path logPath = program / "console_output.html";
  const auto end = test::TestDeadline();
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < end) {
    done = test::ReadFile(logPath).find("e2e: done") != std::string::npos;
    int status = 0;
    if (!done && waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  const std::string log = test::ReadFile(logPath);
  EXPECT_TRUE(done) << name << "\n" << log;
  // Error lines but the two that software GL always gives.
  const std::string red = "<font color=\"#FF4040\">";
  for (size_t at = log.find(red); at != std::string::npos; at = log.find(red, at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    if (line.find("NV_point_sprite extenstion not supported") == std::string::npos &&
        line.find("SetDeviceGammaRamp failed.") == std::string::npos)
      ADD_FAILURE() << name << ": error line: " << line;
  }
  EXPECT_TRUE(test::ReadTga24((program / "demo_gate_shadow.tga").string(), frame)) << name;
  fs::remove(program / "demo_gate_shadow.tga");
  fs::remove(logPath);
  return frame;
}

// The mean brightness (sum of the channels) of a 5 x 5 patch around a pixel.
double Brightness(const test::CRgbImage& image, int cx, int cy) {
  double sum = 0;
  int count = 0;
  for (int y = cy - 2; y <= cy + 2; ++y) {
    for (int x = cx - 2; x <= cx + 2; ++x) {
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      const size_t at =
          (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
      sum += image.rgb[at] + image.rgb[at + 1] + image.rgb[at + 2];
      ++count;
    }
  }
  return count > 0 ? sum / count : 0;
}

}  // namespace

// The grass in front of the gate, once with the shipped lightmap pack and once without it: where the
// lamp's light passes the gate's opening the baked grass is brighter than the plain one; in a pillar's
// shadow it keeps the plain ambient light, darker than the open grass beside it.
TEST(DemoLightmap, TheGatesPillarsThrowBakedShadowsOnTheGrass) {
  test::CTempDir program, data;
  test::CopyDemoData(data);
  test::WriteDemoLocalSettings(program);
  test::AppendDemoDriver(data, kGateShadowDriver);
  const test::CRgbImage baked = RunGame(program, data, "baked");
  ASSERT_TRUE(fs::remove(data / "scenes/demo.scene/Lightmaps/lightmaps_texture.pak"));
  const test::CRgbImage plain = RunGame(program, data, "plain");
  ASSERT_EQ(baked.width, 320);
  ASSERT_EQ(plain.width, 320);

  // Open grass in the light through the opening, and grass in the shadow of the west pillar (on the
  // right of the picture: the camera looks south).
  const int openX = 160, openY = 110, shadowX = 250, shadowY = 110;
  const double open = Brightness(baked, openX, openY), shadow = Brightness(baked, shadowX, shadowY);
  EXPECT_LT(shadow + 60, open) << "shadow " << shadow << ", open " << open;
  EXPECT_GT(open, Brightness(plain, openX, openY) + 60);
  EXPECT_NEAR(shadow, Brightness(plain, shadowX, shadowY), 20);
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_gate_shadow", baked);
}
