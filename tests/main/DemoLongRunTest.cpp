// The demo level played for ten minutes of game time by the real game program, headless (SDL's
// offscreen driver, Mesa llvmpipe, OpenAL Soft's null device) on the fixed frame step: the level's own
// timers run (such as the turret's shots and their hit marks), and a driver moves the box on, rings its
// chime and turns the level's sound off and on again at set frames. The game's resident memory
// (VmRSS of /proc/<pid>/status) after a minute of warm-up and at the end grows by less than 5%, and
// the console log has no error line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/main/DemoLevelDriver.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One frame is one fixed step of 0.1 s: minute m ends at frame 600 m.
constexpr const char* kLongRunDriver =
    "local e2eFrame = 0\n"
    "local levelUpdate = DemoLevel.GameUpdateCallback\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame % 100 == 0 then self:MoveOn(true) end\n"
    "  if e2eFrame % 100 == 50 then self:Chime() end\n"
    "  if e2eFrame % 600 == 300 or e2eFrame % 600 == 340 then self:ToggleMusic() end\n"
    "  if e2eFrame % 600 == 0 then gConsole:print('e2e: minute ' .. e2eFrame / 600) end\n"
    "end\n";

// The resident set of the process in kB, or -1.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

using test::ErrorLines;

TEST(DemoLongRun, TenMinutesOfTheLevelKeepTheMemorySteadyAndLogNoError) {
  test::CTempDir program;
  test::CTempDir data;
  test::CopyDemoData(data);
  test::WriteDemoLocalSettings(program);
  test::AppendDemoDriver(data, kLongRunDriver);
  test::CDemoGame game(program, data, "stellwright-demo-long-run." + std::to_string(getpid()));
  ASSERT_TRUE(game.Start({}));
  // The resident set right after the line, or -1 when the game ended or the time ran out.
  const auto sampleAt = [&](const std::string& line) {
    return game.WaitForLog(line) ? ResidentKb(game.Pid()) : -1L;
  };
  const long warm = sampleAt("e2e: minute 1<");
  const long end = warm > 0 ? sampleAt("e2e: minute 10<") : -1;
  const bool stopped = game.StopCleanly();
  const std::string log = game.Log();
  ASSERT_GT(warm, 0) << "no minute of play\n" << log.substr(0, 20000);
  ASSERT_GT(end, 0) << "the ten minutes were not played\n"
                    << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
  EXPECT_TRUE(stopped) << "no orderly end with exit code 0 on SIGTERM";
  // The level played on: the driver's moves all along.
  EXPECT_NE(log.find("Demo level: move 60 to"), std::string::npos);
  EXPECT_LT(static_cast<double>(end), static_cast<double>(warm) * 1.05)
      << "resident memory after the warm-up " << warm << " kB, after ten minutes " << end << " kB";
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  std::printf("resident memory: %ld kB after the first minute, %ld kB after ten\n", warm, end);
}

}  // namespace
