// The real game program on the demo data, headless: start-up, main loop, and the orderly release that a
// SIGTERM starts.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/SingleInstance.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

class GameProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The player's local settings: no intro screens.
    test::WriteFile(dir_ / "standard_game.feel",
                    "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n\n");
  }

  // Starts "game window console" in the demo data folder with the program folder in dir_.
  pid_t Start() {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "GAME_PROGRAM_DIR=" + dir_.Folder(),
                                    "LIBGL_ALWAYS_SOFTWARE=1", "ALSOFT_DRIVERS=null"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("GAME_PROGRAM_DIR=", 0) != 0)
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = GAME_BINARY, window = "window", console = "console";
    char* argv[] = {program.data(), window.data(), console.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, ENGINE_DATA_DIR);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
  }

  std::string Log() const { return test::ReadFile(dir_ / "console_output.html"); }

  bool WaitForLog(const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  test::CTempDir dir_;
};

TEST_F(GameProgram, StartsRunsAndReleasesInOrderOnSigterm) {
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool looping = WaitForLog("Entering the main loop", 60s);

  uint32_t answer = 0;
  const bool answered = platform::QuerySingleInstance(platform::kSingleInstanceMessage, answer, 2000);

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(looping) << Log();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(answered);
  EXPECT_EQ(answer, platform::kSingleInstanceAnswer);

  const std::string log = Log();
  size_t at = 0;
  for (const char* line :
       {"Mounting file system", "Loading settings Globals", "Renderer", "Starting game...",
        "Entering the main loop", "releasing server", "releasing glwfc", "releasing engine",
        // The object manager made in phase 1 deletes its scene at release.
        "Removing effects = ", "Removing gsc = ", "Removing sectors = ", "Removing scene objects = "}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  // The sound thread on OpenAL Soft's null output: started, initialised, and stopped at the release.
  for (const char* line :
       {"Available 2D HW voices : 16", "Initializing sound", "Done with initializing sound",
        "releasing sound engine", "release sound thread", "Loaded Sound Data In Bytes: 0"}) {
    EXPECT_NE(log.find(line), std::string::npos) << "\"" << line << "\" missing in\n" << log;
  }
  const std::string settings = test::ReadFile(dir_ / "standard_game.feel");
  EXPECT_EQ(settings.rfind("settings\n    Name Directories\n", 0), 0u) << settings;
  EXPECT_NE(settings.find("    Show_commercial_screens 0\n"), std::string::npos);
}

TEST_F(GameProgram, ChoosesTheShaderProfilesAtStartAndClosesTheEffectRegistryBeforeTheContext) {
  // With the buffer-memory report on, the animation buffer of start-up phase 4 shows in the log.
  test::WriteFile(dir_ / "standard_game.feel",
                  "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n"
                  "    Name Game debug\n    Report_agp_memory_access 1\nend-variables\n\n");
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool looping = WaitForLog("Entering the main loop", 60s);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(looping) << Log();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string log = Log();
  size_t at = 0;
  for (const char* line :
       {"HSM profiles - vertex: glslv, fragment: glslf", "Aquired AGP buffer ID: ",
        "Total AGP vertex memory: 4.000000", "Entering the main loop", "releasing engine",
        "Closing Hardware shader manager: done in ", "Deleting rendering context: done in "}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  // The demo data has no shader folder: said once, and nothing failed in the shader runtime.
  EXPECT_NE(log.find("No shader folder globals\\HardwareShaders\\"), std::string::npos) << log;
  EXPECT_EQ(log.find("CG error"), std::string::npos) << log;
}

TEST_F(GameProgram, RunsTheGlobalScriptWhenTheGameStarts) {
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool ran = WaitForLog("15 -1 496 255", 60s);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(ran) << Log();
  const std::string log = Log();
  size_t at = 0;
  for (const char* line : {"LUA system starting...", "Loading script: globals\\scripts\\global.lua",
                           "15 -1 496 255", "releasing server", "LUA system closing..."}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  EXPECT_EQ(log.find("LUA: error"), std::string::npos) << log;
}

}  // namespace
