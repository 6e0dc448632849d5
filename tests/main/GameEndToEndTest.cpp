// The real game program on the demo data, headless: start-up, main loop, and the orderly release that a
// SIGTERM starts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/SingleInstance.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDeadline.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The single-instance name of this test process's games, so that parallel tests and a game the user
// runs never meet.
std::string InstanceName(const char* what = "") {
  return std::string(platform::kSingleInstanceMessage) + what + "." + std::to_string(getpid());
}

// The player's local settings: no intro screens.
void WriteLocalSettings(const test::CTempDir& folder) {
  test::WriteFile(folder / "standard_game.feel",
                  "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n\n");
}

// Starts "game window console" in the demo data folder with the program folder and the instance name
// given, its stderr into a file when one is named.
pid_t StartGame(const std::string& programFolder, const std::string& instanceName,
                const std::string& stderrPath = "", const std::string& soundDrivers = "null",
                const std::string& dataFolder = ENGINE_DATA_DIR) {
  std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "GAME_PROGRAM_DIR=" + programFolder,
                                  "GAME_INSTANCE_NAME=" + instanceName, "LIBGL_ALWAYS_SOFTWARE=1",
                                  "ALSOFT_DRIVERS=" + soundDrivers};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("GAME_PROGRAM_DIR=", 0) != 0 &&
        entry.rfind("GAME_INSTANCE_NAME=", 0) != 0 && entry.rfind("ALSOFT_DRIVERS=", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = GAME_BINARY, window = "window", console = "console";
  char* argv[] = {program.data(), window.data(), console.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dataFolder.c_str());
  if (!stderrPath.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Waits for the process to end; false (and the process killed) when it runs past the test's deadline.
bool WaitForExit(pid_t pid, int& status) {
  if (test::WaitUntilDeadline([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20ms)) return true;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

class GameProgram : public ::testing::Test {
 protected:
  void SetUp() override { WriteLocalSettings(dir_); }

  // Starts the game in dir_; its standard error goes to errors when that is given.
  pid_t Start(const std::string& errors = std::string()) {
    return StartGame(dir_.Folder(), InstanceName(), errors);
  }

  // Starts the game on a copy of the demo data (in `data`) whose beacon runs the script text after its
  // own update of each frame, where `beaconFrames` counts the frames.
  pid_t StartWithBeaconScript(const test::CTempDir& data, const std::string& text) {
    test::CopyDataTree(ENGINE_DATA_DIR, data.Path());
    const std::filesystem::path script = data.Path() / "scenes" / "demo.scene" / "_local.lua";
    test::WriteFile(script, test::ReadFile(script) +
                                "\nlocal beaconUpdate = Beacon.GameUpdateCallback\n"
                                "function Beacon:GameUpdateCallback()\n"
                                "  beaconUpdate(self)\n" +
                                text + "\nend\n");
    return StartGame(dir_.Folder(), InstanceName(), "", "null", data.Folder());
  }

  std::string Log() const { return test::ReadFile(dir_ / "console_output.html"); }

  // Waits for the text in the log, up to the test's deadline.
  bool WaitForLog(const std::string& text) {
    return test::WaitUntilDeadline([&] { return Log().find(text) != std::string::npos; });
  }

  test::CTempDir dir_;
};

TEST_F(GameProgram, StartsRunsAndReleasesInOrderOnSigterm) {
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool looping = WaitForLog("Entering the main loop");

  uint32_t answer = 0;
  const bool answered = platform::QuerySingleInstance(InstanceName().c_str(), answer, 2000);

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
       {"(load settings) Loading file standard_game<br>", "(load settings) Loading settings Game<br>",
        "Mounting file system", "(load settings) Loading file default<br>", "Loading settings Globals",
        "Renderer", "Starting game...", "Entering the main loop", "releasing server", "releasing glwfc",
        "releasing engine",
        // The object manager made in phase 1 deletes its scene at release.
        "Removing effects = ", "Removing gsc = ", "Removing sectors = ", "Removing scene objects = "}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  // The sound thread on OpenAL Soft's null output: started, initialised, and stopped at the release.
  for (const char* line :
       {"Available 2D HW voices : 16", "Initializing sound", "Done with initializing sound",
        "releasing sound engine", "release sound thread"}) {
    EXPECT_NE(log.find(line), std::string::npos) << "\"" << line << "\" missing in\n" << log;
  }
  // The release counts the loaded wave data: none, the box's chime (the effect's wave, 44,100 bytes) and
  // the player's footstep (its animations' sound keys, 3,528 bytes), both loaded with the scene, and when
  // the level began before the SIGTERM the column's hum (44,100 bytes) too.
  const std::string loaded = "Loaded Sound Data In Bytes: ";
  const size_t bytesAt = log.find(loaded);
  ASSERT_NE(bytesAt, std::string::npos) << log;
  const long bytes = std::strtol(log.c_str() + bytesAt + loaded.size(), nullptr, 10);
  EXPECT_TRUE(bytes == 0 || bytes == 47628 || bytes == 91728) << bytes;
  // Start-up phase 4 sizes the effects and particle pools of the geometry batcher from the defaults.
  for (const char* line : {"Allocated memory for NRA effects: 5323180 bytes",
                           "Allocated memory for NRA effects: 1022380 bytes"}) {
    EXPECT_NE(log.find(line), std::string::npos) << "\"" << line << "\" missing in\n" << log;
  }
  const std::string settings = test::ReadFile(dir_ / "standard_game.feel");
  EXPECT_EQ(settings.rfind("settings\n    Name Directories\n", 0), 0u) << settings;
  EXPECT_NE(settings.find("    Show_commercial_screens 0\n"), std::string::npos);
}

// The intro music is waited for only while it can start: a missing piece, or a sound library without
// any output, lets start-up go on at once. The data tree is a copy whose global settings name the piece.
// The log tells the start-up's phases with their times and its two marks; the intro's first picture
// comes before phase 3 (the sound device is waited for after the pictures), the level's first frame
// after phase 4.
TEST_F(GameProgram, LogsItsStartUpPhasesAndShowsTheIntroBeforeWaitingForTheSoundDevice) {
  test::WriteFile(dir_ / "standard_game.feel",
                  "settings\n    Name Game\n    Show_commercial_screens 1\nend-variables\n\n");
  const double launch =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool level = WaitForLog("First frame of the level at ");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_TRUE(WaitForExit(pid, status));
  ASSERT_TRUE(level) << Log();
  const std::string log = Log();
  size_t at = 0;
  for (const char* line : {"Program start at ", "Start-up phase 0: ", "Start-up phase 1: ",
                           "Start-up phase 2: ", "First picture (an intro screen) at ", "Start-up phase 3: ",
                           "Start-up phase 4: ", "Entering the main loop", "First frame of the level at "}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  // The times count from the program's start and grow.
  const auto figure = [&](const std::string& mark) {
    return std::atof(log.c_str() + log.find(mark) + mark.size());
  };
  const double picture = figure("First picture (an intro screen) at ");
  const double frame = figure("First frame of the level at ");
  EXPECT_GT(picture, 0.0);
  EXPECT_GT(frame, picture);
  // The program's clock starts after the launch, on the monotonic clock the launcher reads.
  const double programStart = figure("Program start at ");
  EXPECT_GT(programStart, launch);
  EXPECT_LT(programStart, launch + frame);
}

TEST_F(GameProgram, TheIntroMusicWaitEndsWhenThePieceIsMissingOrThereIsNoOutput) {
  test::CTempDir copy;  // apart from the program folder: mounts may not overlap
  const std::filesystem::path data = copy / "data";
  test::CopyDataTree(ENGINE_DATA_DIR, data);
  std::string globals = test::ReadFile(data / "globals" / "default.feel");
  const std::string line = "    Commercial_screen_music \n";
  ASSERT_NE(globals.find(line), std::string::npos);
  globals.replace(globals.find(line), line.size(), "    Commercial_screen_music no_such_music\n");
  test::WriteFile(data / "globals" / "default.feel", globals);
  for (const char* drivers : {"null", "no-such-driver"}) {
    test::WriteFile(dir_ / "standard_game.feel",
                    "settings\n    Name Directories\n    Main_data_directory " + data.string() +
                        "\nend-variables\n    Name Game\n    Show_commercial_screens 1\n"
                        "end-variables\n\n");
    std::filesystem::remove(dir_ / "console_output.html");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = StartGame(dir_.Folder(), InstanceName(), "", drivers);
    ASSERT_GT(pid, 0);
    const bool looping = WaitForLog("Entering the main loop");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(looping) << Log();
    // The demo data's intro pictures take their own seconds (longer under the sanitizers on a busy
    // machine); a start-up held by the music would not reach the main loop in this bound.
    EXPECT_LT(seconds, 30.0) << drivers;
    EXPECT_EQ(Log().find("did not start; going on without waiting"), std::string::npos) << drivers;
    if (std::string(drivers) == "null")
      EXPECT_NE(Log().find("Stream 'no_such_music.ogg' refused"), std::string::npos) << Log();
    else
      EXPECT_NE(Log().find("Couldn't create DirectSound"), std::string::npos) << Log();
  }
}

TEST_F(GameProgram, ChoosesTheShaderProfilesAtStartAndClosesTheEffectRegistryBeforeTheContext) {
  // With the buffer-memory report on, the animation buffer of start-up phase 4 shows in the log.
  test::WriteFile(dir_ / "standard_game.feel",
                  "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n"
                  "    Name Game debug\n    Report_agp_memory_access 1\n    Report_hardware_shaders 1\n"
                  "end-variables\n\n");
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool looping = WaitForLog("Entering the main loop");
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
        "Closing FSEffect manager: done in ", "Closing Projected shadow manager: done in ",
        "Closing Hardware shader manager: done in ", "Deleting rendering context: done in "}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  // The demo data's shader folder loads: its effect compiles both stages, and nothing failed in the
  // shader runtime.
  EXPECT_EQ(log.find("No shader folder"), std::string::npos) << log;
  at = log.find("Loading CG pixel shader: TintedTexture");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NE(log.find("Vertex program successfully compiled, id: ", at), std::string::npos) << log;
  EXPECT_NE(log.find("Fragment program successfully compiled, id: ", at), std::string::npos) << log;
  EXPECT_NE(log.find("Default param: Tint = 1 1 1 1", at), std::string::npos) << log;
  for (const char* absent :
       {"CG error", "compile error", "not found in the variable manager", "Invalid default"}) {
    EXPECT_EQ(log.find(absent), std::string::npos) << absent << "\n" << log;
  }
}

TEST_F(GameProgram, LoadsTheSystemTexturesFromTheShippedCachesAtStartUp) {
  test::WriteFile(dir_ / "standard_game.feel",
                  "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n"
                  "    Name Game debug\n    Report_texture_loading 1\nend-variables\n\n");
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool looping = WaitForLog("Entering the main loop");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(looping) << Log();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string log = Log();
  size_t at = 0;
  for (const char* line :
       {"Loading texture: \"dummy.tga\".", "Loading texture: \"shadowgradient_nocompressionclamp.tga\".",
        "Loading texture: \"shadowmask_nocompressionclamp.tga\".",
        "Loading texture: \"shadowcircle_clamp.tga\".", "Loading texture: \"fonts.tga\".",
        "Entering the main loop"}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  // In the game the shipped caches are used as they are: nothing is compressed, nothing is missing,
  // and every GL texture is gone at release.
  for (const char* absent : {"Compressing texture", "DANGER", "Damaged TEXTURE", "Unsupported format",
                             "Texture manager has binded data"}) {
    EXPECT_EQ(log.find(absent), std::string::npos) << absent << "\n" << log;
  }
}

TEST_F(GameProgram, RunsTheGlobalScriptWhenTheGameStarts) {
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool ran = WaitForLog("15 -1 496 255");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(ran) << Log();
  const std::string log = Log();
  size_t at = 0;
  for (const char* line : {"LUA system starting...", "Loading script: globals\\scripts\\global.lua",
                           "15 -1 496 255", "Script mode 0", "releasing server", "LUA system closing..."}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  EXPECT_EQ(log.find("LUA: error"), std::string::npos) << log;
}

// The start scene of the demo data (the shipped global settings name it) loads before the game starts.
TEST_F(GameProgram, LoadsTheFirstLevelSceneOfTheDemoData) {
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool loaded = WaitForLog("Scene loaded in");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(loaded) << Log();
  const std::string log = Log();
  size_t at = 0;
  for (const char* line : {"--------- Loading scene scenes\\demo.scene", "Opening scene scenes\\demo.scene",
                           "Loading objects...", "Scene loaded in"}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  EXPECT_EQ(log.find("Error: scene file not found."), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR: Cannot load template"), std::string::npos) << log;
}

// The demo scene's box is a mesh object of the box template, whose mesh lies beside the template file:
// the scene loads it and the game begins on it without a complaint.
TEST_F(GameProgram, LoadsTheDemoScenesBoxMeshObjectWithoutAnErrorLine) {
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool begun = WaitForLog("Beacon_A: GameUpdateCallback 10");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(begun) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("Loading template box (internal name: Box)"), std::string::npos) << log;
  EXPECT_EQ(log.find("creates no object"), std::string::npos) << log;
  // No error line (drawn in the error colour) names a template, a mesh or the box.
  const std::string errorStart = "<font color=\"#FF4040\">";
  for (size_t at = log.find(errorStart); at != std::string::npos; at = log.find(errorStart, at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    for (const char* word : {"emplate", "mesh", "Mesh", "Box", "box"}) {
      EXPECT_EQ(line.find(word), std::string::npos) << line;
    }
  }
}

// The demo scene's wall template imports its dotXSI mesh and writes the mesh cache beside it; the next
// run (game mode) takes the cache and imports nothing.
TEST_F(GameProgram, ImportsTheDemoWallMeshOnceAndThenTakesItsCache) {
  const std::filesystem::path cache =
      std::filesystem::path(ENGINE_DATA_DIR) / "templates" / "props" / "wall.xbn";
  std::filesystem::remove(cache);
  for (int run = 0; run < 2; ++run) {
    // Each run has a program folder (and so a log) of its own.
    test::CTempDir folder;
    WriteLocalSettings(folder);
    const pid_t pid = StartGame(folder.Folder(), InstanceName());
    ASSERT_GT(pid, 0);
    const auto log_ = [&folder] { return test::ReadFile(folder / "console_output.html"); };
    bool loaded = false;
    for (const auto end = test::TestDeadline(); !loaded && std::chrono::steady_clock::now() < end;) {
      loaded = log_().find("Scene loaded in") != std::string::npos;
      if (!loaded) std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string log = log_();
    ASSERT_TRUE(loaded) << log;
    if (run == 0) {
      EXPECT_NE(log.find("Warning! Mesh contains no lightmap mapping."), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("Damaged dotXSI file"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR: Cannot load template"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(cache)) << run;
    // The second run reads the cache the first one wrote.
    if (run == 1) {
      EXPECT_EQ(log.find("wall.xbn'"), std::string::npos) << log;
      EXPECT_EQ(log.find("Warning! Mesh contains no lightmap mapping."), std::string::npos) << log;
    }
  }
}

// The game begins on the demo scene: the begin's steps and the init calls of its beacon in order (the
// beacon reads the flag count of the scene's looped path back through a script call), then each
// frame the two figures' "GameUpdate" and the beacon's "GameUpdateCallback" (their frame counts in the
// log), and a clean stop.
TEST_F(GameProgram, BeginsTheGameOnTheDemoSceneAndRunsItsPerFrameCallback) {
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool updating = WaitForLog("Guard: GameUpdate 10");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(updating) << Log();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = Log();
  size_t at = 0;
  for (const char* line :
       {"parse sfx in templates = ", "Starting game... (sBeginGame)", "Playing INIT scripts",
        "Beacon_A: OnInit", "Playing INIT-LEVEL scripts", "Beacon_A: OnInitLevel", "Route: 3 flags",
        "Playing LEVEL-RELOADED scripts", "Beacon_A: OnLevelReloaded", "Starting game",
        "om:sbegingame = ", "Hero: GameUpdate 1", "Guard: GameUpdate 1", "Beacon_A: GameUpdateCallback 1",
        // The level's intro holds the two figures (bystanders) for its 3 s.
        "Beacon_A: GameUpdateCallback 10", "Hero: GameUpdate 10", "Guard: GameUpdate 10"}) {
    const size_t found = log.find(line, at == 0 ? 0 : at + 1);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  EXPECT_EQ(log.find("LUA: "), std::string::npos) << log;
  // The first level's textures are registered while the game loads and starts it: none of them is a
  // run-time registration.
  const size_t loadFrom = log.find("Entering the main loop");
  const size_t loadTo = log.find("Hero: GameUpdate 1");
  ASSERT_LT(loadFrom, loadTo);
  const std::string load = log.substr(loadFrom, loadTo - loadFrom);
  EXPECT_EQ(load.find("Runtime texture registration"), std::string::npos) << load;
}

// A script line saves the running demo game into slot 1 once the level's intro is over (a save waits
// for a cutscene's end): the slot holds the main savegame and its three-line description; SIGTERM then
// ends the game in order.
TEST_F(GameProgram, AScriptSavesTheDemoGameIntoASlot) {
  test::CTempDir data;
  const pid_t pid = StartWithBeaconScript(
      data,
      "  if beaconFrames >= 5 and not beaconSaved and not gGame:IsCutsceneActive() then\n"
      "    beaconSaved = true\n"
      "    gConsole:print('slot saved: ' .. tostring(gSceneLoader:SaveGame('savegame-1')))\n"
      "  end");
  ASSERT_GT(pid, 0);
  const bool saved = WaitForLog("slot saved: 1");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(saved) << Log();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::filesystem::path slot = dir_.Path() / "savegame-1";
  EXPECT_GT(std::filesystem::file_size(slot / "-(MAIN)-.savegame"), 100u);
  const std::string parameters = test::ReadFile(slot / "saveparm.txt");
  EXPECT_EQ(parameters.substr(0, parameters.find('\n')), "demo");
  EXPECT_EQ(std::count(parameters.begin(), parameters.end(), '\n'), 3);
}

// The demo scene has its physics world while the game runs: a statistics request from the level's
// script is answered at the next step with the world's bodies and models, and the physics kit logs
// nothing of its own.
TEST_F(GameProgram, TheDemoScenesPhysicsWorldStepsAndAnswersAStatisticsRequest) {
  test::CTempDir data;
  const pid_t pid =
      StartWithBeaconScript(data, "  if beaconFrames == 5 then gPhysicsDetail:PrintPhysicsStats() end");
  ASSERT_GT(pid, 0);
  const bool answered = WaitForLog("Real Karma Time: ");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(answered) << Log();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = Log();
  // The world's bodies: the probe, the falling box, the box dropped into the pond, the three crates, the
  // car's chassis and four wheels, the pendulum's arm, the two characters' capsules and the player's two
  // camera volumes (how many are awake
  // depends on how many steps the first frames took); its models: those, the floor's, the screen's, the
  // gate's seven boxes (immovable, out of the free-space map: the camera passes through them), the
  // guard's sensor, the floor trigger's and the gate trigger's volumes, the player's aim model (the
  // targetter's thin cylinder along the aim ray, kept out of the world's space) and the static models of the
  // free-space map (its boxes, the cover wall among them, the four segments of the wall round the terrain's
  // edge, the pond's water and the six terrain tiles;
  // its boxes stand in element groups, each group a box geometry of its own; elements of one mesh share
  // its geometry).
  const size_t pairs = log.find("Pairs: ");
  ASSERT_NE(pairs, std::string::npos) << log;
  EXPECT_NE(log.find("Bodies: 16 Enabled bodies: ", pairs), std::string::npos) << log;
  EXPECT_NE(log.find("Models: 45 Geoms: 50", pairs), std::string::npos) << log;
  EXPECT_EQ(log.find("KARMA"), std::string::npos) << log;
  EXPECT_EQ(log.find("LUA: "), std::string::npos) << log;
}

// A level's GameUpdateCallback that never returns: the time limit breaks the call with a logged script
// timeout, the callback is not called again for that object (the frames do not each cost the limit) and
// the game goes on; with a limit too long to wait for, SIGTERM breaks the running call at once. Either way
// SIGTERM ends the game in order, with exit code 0 and the local settings written.
TEST_F(GameProgram, AnEndlessLevelScriptIsBrokenAndSigtermEndsTheGame) {
  test::CTempDir data;
  test::CopyDataTree(ENGINE_DATA_DIR, data.Path());
  const std::filesystem::path script = data.Path() / "scenes" / "demo.scene" / "_local.lua";
  test::WriteFile(script, test::ReadFile(script) +
                              "\nlocal beaconUpdate = Beacon.GameUpdateCallback\n"
                              "function Beacon:GameUpdateCallback()\n"
                              "  beaconUpdate(self)\n"
                              "  if beaconFrames >= 5 then\n"
                              "    gConsole:print('spinning in frame ' .. beaconFrames)\n"
                              "    while true do end\n"
                              "  end\n"
                              "end\n");
  const struct {
    const char* limit;
    const char* before;  // logged before the SIGTERM
    const char* after;   // logged by the end
    const char* never;   // logged at no time
  } cases[] = {
      {"1", "'GameUpdateCallback' ran into the time limit: it is not called again",
       "script timeout: the call ran longer than 1 s", "spinning in frame 6"},
      {"600", "spinning in frame 5", "script stopped: the game is ending", "ran into the time limit"},
  };
  for (const auto& c : cases) {
    test::CTempDir program;
    test::WriteFile(program / "standard_game.feel",
                    std::string("settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n\n"
                                "    Name Game debug\n    Script_time_limit ") +
                        c.limit + "\nend-variables\n\n");
    const auto log = [&] { return test::ReadFile(program / "console_output.html"); };
    const pid_t pid = StartGame(program.Folder(), InstanceName(), "", "null", data.Folder());
    ASSERT_GT(pid, 0);
    bool seen = false;
    for (const auto end = test::TestDeadline(); !seen && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms))
      seen = log().find(c.before) != std::string::npos;
    std::this_thread::sleep_for(200ms);  // well inside the endless call
    const auto signalled = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    const bool ended = WaitForExit(pid, status);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    const std::string text = log();
    ASSERT_TRUE(seen) << c.limit << "\n" << text;
    ASSERT_TRUE(ended) << c.limit << ": the game did not end on SIGTERM\n" << text;
    // A loaded machine releases slowly; an endless call that SIGTERM could not break would take the limit.
    EXPECT_LT(seconds, 30.0) << c.limit;
    ASSERT_TRUE(WIFEXITED(status)) << c.limit;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.limit;
    for (const char* line : {c.after, "releasing engine"})
      EXPECT_NE(text.find(line), std::string::npos) << line << " missing in\n" << text;
    EXPECT_EQ(text.find(c.never), std::string::npos) << c.never << " in\n" << text;
    const std::string settings = test::ReadFile(program / "standard_game.feel");
    EXPECT_NE(settings.find("    Name Directories\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find(std::string("    Script_time_limit ") + c.limit + ".000000\n"), std::string::npos)
        << settings;
  }
}

// Files the game keeps but cannot write: the key bindings (a folder stands where the file goes) and the
// current-save folder (a file stands there). Each failure is logged, and the run ends with the exit code
// that says something was not kept.
TEST_F(GameProgram, FilesItCannotKeepAreLoggedAndGiveTheirExitCode) {
  std::filesystem::create_directories(dir_ / "keybinds.bin");
  test::WriteFile(dir_ / "current-save", "a file in the folder's place");
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const bool looping = WaitForLog("Entering the main loop");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(looping) << Log();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string log = Log();
  for (const char* line : {"Cannot make a fresh current-save folder",
                           "Cannot save the key bindings to keybinds.bin", "releasing engine"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " missing in\n" << log;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "keybinds.bin"));
}

// A log that cannot be made is told on the standard error, the only place left; a file left in the
// current-save folder by an earlier run is gone once the game has started.
TEST_F(GameProgram, ALogThatCannotBeMadeIsToldOnStandardError) {
  std::filesystem::create_directories(dir_ / "console_output.html");
  test::WriteFile(dir_ / "current-save" / "fisavAbc123", "left by a killed game");
  const std::string errors = (dir_ / "stderr.txt").string();
  const pid_t pid = Start(errors);
  ASSERT_GT(pid, 0);
  // Nothing reaches the log: the game has passed its first start-up phase once the log was refused and
  // the folder emptied (a SIGTERM from then on is served in the main loop).
  bool started = false;
  for (int i = 0; i < 600 && !started; ++i) {
    std::this_thread::sleep_for(100ms);
    started = !std::filesystem::exists(dir_ / "current-save" / "fisavAbc123") &&
              test::ReadFile(errors).find("Cannot create the log file") != std::string::npos;
  }
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(started) << test::ReadFile(errors);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string text = test::ReadFile(errors);
  EXPECT_NE(text.find("Cannot create the log file " + dir_.Folder() + "console_output.html: Is a directory"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("could not be written; see the log"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "current-save" / "fisavAbc123"));
}

// A log every line of which fails (its name leads to a full device) is one file that could not be
// written, however many lines the run logged.
TEST_F(GameProgram, TheExitMessageCountsTheFilesThatFailedNotTheWrites) {
  std::filesystem::create_symlink("/dev/full", dir_ / "console_output.html");
  const std::string errors = (dir_ / "stderr.txt").string();
  // The log's lines go to standard error as well: there the main loop is seen to begin.
  setenv("GAME_CONSOLE_STDERR", "1", 1);
  const pid_t pid = Start(errors);
  unsetenv("GAME_CONSOLE_STDERR");
  ASSERT_GT(pid, 0);
  const bool started = test::WaitUntilDeadline(
      [&] { return test::ReadFile(errors).find("Entering the main loop") != std::string::npos; }, 100ms);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_TRUE(WaitForExit(pid, status));
  EXPECT_TRUE(started);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string text = test::ReadFile(errors);
  EXPECT_NE(text.find("game: 1 file(s) or folder(s) could not be written; see the log"), std::string::npos)
      << text;
}

// A second game ends before it touches its program folder: when the first one answers on the
// single-instance socket, and when the first one holds the program folder's lock (it answers under
// another name). The first game's "current-save" keeps its file, and the first game runs on.
TEST_F(GameProgram, ASecondGameEndsBeforeTouchingItsProgramFolder) {
  struct Case {
    const char* name;
    bool sameFolder;
    bool sameInstanceName;
    const char* line;  // on the second game's stderr
  };
  const Case cases[] = {
      {"the first game answers, same folder", true, true, "Another instance of the game is running"},
      {"the first game answers, another folder", false, true, "Another instance of the game is running"},
      {"the folder is locked", true, false, "Another instance of the game uses the program folder"},
  };
  const pid_t first = Start();
  ASSERT_GT(first, 0);
  const bool looping = WaitForLog("Entering the main loop");
  test::WriteFile(dir_ / "current-save" / "canary", "first game's save");

  test::CTempDir other;
  WriteLocalSettings(other);
  std::filesystem::create_directories(other / "current-save");
  test::WriteFile(other / "current-save" / "canary", "other folder's save");

  for (const Case& c : cases) {
    if (!looping) break;
    const std::string err = (other / "stderr.txt").string();
    const pid_t second = StartGame(c.sameFolder ? dir_.Folder() : other.Folder(),
                                   c.sameInstanceName ? InstanceName() : InstanceName(".second"), err);
    ASSERT_GT(second, 0) << c.name;
    int status = 0;
    EXPECT_TRUE(WaitForExit(second, status)) << c.name << ": the second game went on running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << " " << status;
    EXPECT_NE(test::ReadFile(err).find(c.line), std::string::npos) << c.name << ": " << test::ReadFile(err);
    EXPECT_EQ(test::ReadFile(dir_ / "current-save" / "canary"), "first game's save") << c.name;
    EXPECT_EQ(test::ReadFile(other / "current-save" / "canary"), "other folder's save") << c.name;
    EXPECT_FALSE(std::filesystem::exists(other / "console_output.html")) << c.name;
    EXPECT_TRUE(platform::IsAnotherInstanceRunning(InstanceName().c_str(), 2000)) << c.name;
  }

  kill(first, SIGTERM);
  int status = 0;
  ASSERT_TRUE(WaitForExit(first, status));
  ASSERT_TRUE(looping) << Log();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(Log().find("releasing engine"), std::string::npos);
}

}  // namespace
