// The demo level in the real game program, headless (SDL's offscreen driver, Mesa llvmpipe, the sound
// rendered in lock step with the frames and captured into a wave file): start-up without an error line,
// pictures at fixed game times against the reference images of tests/fixtures/demo/ (the swaying column in
// two poses, the group template's gate, the speech line's subtitle), the music heard and then stopped by the
// level's script, the column's hum heard alone, not muffled by the column itself under wall occlusion but
// muffled by a screen set up in front of it, a savegame made by script and loaded in a fresh run (the supply
// crate the level drops, once and at its point, in both), the guard saved on its round walking on to the same
// flag after a load, a damaged AI map reported, and the orderly end on SIGTERM. The game clock runs on a
// fixed frame step (GAME_FIXED_FRAME_STEP), so frame n of the level is always the same picture.
// ENGINE_UPDATE_REFERENCE_IMAGES=1 rewrites the references from the frames of the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// One game run in its own program folder on a copy of the demo data with a driver script.
class DemoRun {
 public:
  DemoRun(const test::CTempDir& program, const test::CTempDir& data, const std::string& instance)
      : program_(program), data_(data), instance_(instance) {}

  // Starts "game window" in the data copy; the sound, rendered in lock step with the frames, goes to wav.
  bool Start(const fs::path& wav) {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen",
                                    "GAME_PROGRAM_DIR=" + program_.Folder(),
                                    "GAME_INSTANCE_NAME=" + instance_,
                                    "LIBGL_ALWAYS_SOFTWARE=1",
                                    "ALSOFT_DRIVERS=null",
                                    std::string("GAME_FIXED_FRAME_STEP=") + test::kDemoFrameStep,
                                    "GAME_SOUND_CAPTURE=" + wav.string()};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool ours = false;
      for (const char* name :
           {"SDL_VIDEODRIVER=", "GAME_PROGRAM_DIR=", "GAME_INSTANCE_NAME=", "ALSOFT_DRIVERS=", "ALSOFT_CONF=",
            "GAME_FIXED_FRAME_STEP=", "LIBGL_ALWAYS_SOFTWARE=", "GAME_SOUND_CAPTURE="})
        ours = ours || entry.rfind(name, 0) == 0;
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
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0;
  }

  std::string Log() const { return test::ReadFile(program_ / "console_output.html"); }

  // Waits for the text in the log; false when the game ends without it or at the test's deadline.
  bool WaitForLog(const std::string& text) const {
    test::WaitUntilDeadline([&] { return Log().find(text) != std::string::npos || Ended(); });
    return Log().find(text) != std::string::npos;
  }

  // SIGTERM, then the exit status.
  int Stop() {
    if (!Ended()) {
      kill(pid_, SIGTERM);
      waitpid(pid_, &status_, 0);
      ended_ = true;
    }
    return status_;
  }

  // SIGTERM and the wait for the game to end (up to the test's deadline); a game still running then is
  // killed and false comes back.
  bool StopWithin(int& status) {
    if (!Ended()) kill(pid_, SIGTERM);
    const bool ended = test::WaitUntilDeadline([&] { return Ended(); });
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      ended_ = true;
    }
    status = status_;
    return ended;
  }

 private:
  // Whether the game has exited (its status kept once it is reaped).
  bool Ended() const {
    if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }

  const test::CTempDir& program_;
  const test::CTempDir& data_;
  std::string instance_;
  pid_t pid_ = -1;
  mutable bool ended_ = false;
  mutable int status_ = 0;
};

std::string Instance(const char* what) {
  return std::string("stellwright-demo-") + what + "." + std::to_string(getpid());
}

// The 16-bit or float samples of a WAV file as floats in -1..1, all channels interleaved; the rate and
// channel count come back. A header the wave writer left unfinished (sizes 0) reads to the end.
std::vector<float> ReadWav(const fs::path& path, int& rate, int& channels) {
  const std::string bytes = test::ReadFile(path);
  std::vector<float> samples;
  rate = channels = 0;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return samples;
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16);
  };
  int format = 0, bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    size_t size = u32(at + 4);
    if (id == "fmt ") {
      format = u16(at + 8);
      channels = u16(at + 10);
      rate = static_cast<int>(u32(at + 12));
      bits = u16(at + 22);
      if (format == 0xFFFE && size >= 26) format = u16(at + 32);  // the extensible form's sub-format
    } else if (id == "data") {
      if (size == 0 || at + 8 + size > bytes.size()) size = bytes.size() - at - 8;
      const size_t step = static_cast<size_t>(bits / 8);
      for (size_t i = at + 8; step > 0 && i + step <= at + 8 + size; i += step) {
        if (format == 3 && bits == 32) {
          float value;
          std::memcpy(&value, bytes.data() + i, 4);
          samples.push_back(value);
        } else if (format == 1 && bits == 16) {
          samples.push_back(static_cast<int16_t>(u16(i)) / 32768.0f);
        } else if (format == 1 && bits == 8) {
          samples.push_back((static_cast<uint8_t>(bytes[i]) - 128) / 128.0f);
        }
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

// The root mean square of each window of the given seconds.
std::vector<double> WindowLevels(const std::vector<float>& samples, int rate, int channels, double seconds) {
  std::vector<double> levels;
  const size_t window = static_cast<size_t>(rate * seconds) * static_cast<size_t>(channels);
  for (size_t at = 0; window > 0 && at + window <= samples.size(); at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    levels.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  return levels;
}

// Expects the picture the level's driver saved into the program folder to match the reference.
void ExpectPicture(const test::CTempDir& program, const std::string& name, int allowedPixels = 0) {
  test::CRgbImage frame;
  ASSERT_TRUE(test::ReadTga24((program / (name + ".tga")).string(), frame)) << name << " was not saved";
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, name, frame, 8, allowedPixels);
}

// How many pixels of the rectangle [x0, x1) x [y0, y1) differ clearly (by more than 24 in a channel)
// between two pictures of the same size.
int ChangedPixels(const test::CRgbImage& a, const test::CRgbImage& b, int x0, int y0, int x1, int y1) {
  int changed = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 3;
      bool differs = false;
      for (size_t c = 0; c < 3; ++c) differs = differs || std::abs(a.rgb[at + c] - b.rgb[at + c]) > 24;
      changed += differs ? 1 : 0;
    }
  }
  return changed;
}

using test::ErrorLines;

class DemoLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::WriteDemoLocalSettings(program_);
  }

  // Runs the level until its driver prints "e2e: played on", then expects it to end in order on SIGTERM;
  // the log, or an empty one after a failure.
  std::string PlayOnAndEnd(const char* name) {
    DemoRun run(program_, data_, Instance(name));
    if (!run.Start(program_ / (std::string(name) + ".wav"))) {
      ADD_FAILURE() << "the game did not start";
      return "";
    }
    const bool playedOn = run.WaitForLog("e2e: played on");
    int status = 0;
    const bool ended = run.StopWithin(status);
    const std::string log = run.Log();
    if (!playedOn || !ended) {
      ADD_FAILURE() << (playedOn ? "the game did not end on SIGTERM\n" : "the game did not play on\n") << log;
      return "";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return log;
  }

  test::CTempDir program_;
  test::CTempDir data_;  // apart from the program folder: mounts may not overlap
};

// One run records: start-up, the pictures, the music stopped by script, the savegame, the SIGTERM.
// A second, fresh run loads the savegame and is compared with the first.
TEST_F(DemoLevel, PlaysTheLevelSavesItAndAFreshRunLoadsItBack) {
  test::AppendDemoDriver(data_, test::kDemoRecordDriver);
  const fs::path wav = program_ / "sound.wav";
  DemoRun record(program_, data_, Instance("record"));
  ASSERT_TRUE(record.Start(wav));
  const bool done = record.WaitForLog("e2e: done");
  // A moment of the stopped music's silence after the save, then the SIGTERM.
  std::this_thread::sleep_for(700ms);
  const std::string savegame = test::ReadFile(program_ / "savegame-1" / "-(MAIN)-.savegame");
  const int status = record.Stop();
  const std::string log = record.Log();
  ASSERT_TRUE(done) << log;

  // Start-up to the main loop with the level loaded, and no error line in the whole run.
  size_t at = 0;
  for (const char* line :
       {"Fixed frame step: 0.1 s", "Entering the main loop", "Loading template floor (internal name: Floor)",
        "Scene loaded in", "Demo level: welcome", "Demo level: supply_crate",
        "Demo level: 9 flags in the scene",  // the Route's three, the Patrol's four and the GuardRoute's two
        "visefx: ember_ring loaded true",    // the level's visual effect read into the library
        "Demo level: 0 moves, music 1, hum 1, sway 3.2 s",
        "Demo level: move 1 to Patrol_1 at 3980 0 3980",  // the flags' places
        "Demo level: move 2 to Patrol_2 at 4020 0 3980", "Demo level: move 3 to Patrol_3 at 4020 0 4020",
        "Demo level: move 4 to Patrol_4 at 3980 0 4020",
        "Demo level: subtitle \"The patrol is done. The gate stands open.\"", "e2e: picture demo_after_move",
        // The box that the level drops from 25 units has come to rest on the floor.
        "e2e: falling box at 4015.0 0.1 3985.0", "e2e: picture demo_interface",
        "Demo level: subtitle cleared", "Demo level: music 0, hum 0", "e2e: saved 1", "e2e: done",
        "releasing server", "releasing glwfc", "releasing engine", "releasing sound engine",
        "Removing scene objects = "}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  // The falling box is noticeable: it lands inside the trigger box round the floor's centre, which
  // raises its enter once.
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t found = text.find(part); found != std::string::npos; found = text.find(part, found + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(log, "FloorTrigger: OnEnter FallingBox"), 1u) << log;
  const std::vector<std::string> errors = ErrorLines(log);
  for (const std::string& line : errors) ADD_FAILURE() << "error line: " << line;
  EXPECT_FALSE(test::HasScriptError(log)) << log;

  // SIGTERM: exit code 0 and the user's files whole.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string settings = test::ReadFile(program_ / "standard_game.feel");
  EXPECT_EQ(settings.rfind("settings\n", 0), 0u) << settings;
  EXPECT_NE(settings.find("    Show_commercial_screens 0\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("end-variables"), std::string::npos) << settings;
  EXPECT_FALSE(test::ReadFile(program_ / "keybinds.bin").empty()) << "the key bindings were not kept";
  EXPECT_GT(savegame.size(), 100u);
  EXPECT_EQ(test::ReadFile(program_ / "savegame-1" / "-(MAIN)-.savegame"), savegame);

  // The pictures at their frames.
  ExpectPicture(program_, "demo_first_frame");
  ExpectPicture(program_, "demo_after_move");
  ExpectPicture(program_, "demo_interface");
  ExpectPicture(program_, "demo_before_save");
  // The column sways: its part of the picture (left of the patrol, clear of the moving box and the
  // texts) is posed differently at 0.1 s, 4.5 s and 5.9 s.
  {
    std::vector<test::CRgbImage> frames(3);
    const char* names[] = {"demo_first_frame", "demo_after_move", "demo_before_save"};
    for (size_t i = 0; i < 3; ++i)
      ASSERT_TRUE(test::ReadTga24((program_ / (std::string(names[i]) + ".tga")).string(), frames[i]));
    ASSERT_EQ(frames[0].width, 320);
    ASSERT_EQ(frames[0].height, 240);
    for (size_t i = 0; i + 1 < 3; ++i)
      EXPECT_GT(ChangedPixels(frames[i], frames[i + 1], 108, 86, 146, 154), 40)
          << names[i] << " / " << names[i + 1];
  }

  // The music is heard, and after the script stopped it, silence to the end.
  int rate = 0, channels = 0;
  const std::vector<float> samples = ReadWav(wav, rate, channels);
  ASSERT_GT(rate, 0) << "no wave written";
  const std::vector<double> levels = WindowLevels(samples, rate, channels, 0.1);
  // The captured sound follows the frames, one 0.1 s window a frame: the music until frame 52, then
  // the silent windows of the frames up to the save and after it, to "e2e: done" at frame 61. The frames
  // after that run until the test has ended the game, as many as it takes to notice (the guard's shots
  // may be heard there).
  ASSERT_GE(levels.size(), 61u);
  double loudest = 0;
  for (double level : levels) loudest = std::max(loudest, level);
  EXPECT_GT(loudest, 0.01) << "the music was not heard";
  for (size_t i = 57; i < 61; ++i)
    EXPECT_LT(levels[i], 1e-4) << "sound after the music stopped, window " << i << " of " << levels.size();

  // The fresh run: the savegame brings back the mover's place, the globals and the game time (the
  // clock in the picture), so its first frame is the picture before the save.
  const std::string recorded = log.substr(log.find("e2e: saved 1"));
  const std::string state =
      recorded.substr(recorded.find(" at ") + 4, recorded.find('<') - recorded.find(" at ") - 4);
  // One supply crate, where the level dropped it (4022, 0, 4045): its distances to the patrol's flags.
  {
    const double flags[][2] = {{3980, 3980}, {4020, 3980}, {4020, 4020}, {3980, 4020}};
    std::string crates = "crates 1 at";
    for (const auto& flag : flags) {
      char distance[32];
      std::snprintf(distance, sizeof distance, " %.2f", std::hypot(4022 - flag[0], 4045 - flag[1]));
      crates += distance;
    }
    const size_t found = state.find("crates ");
    ASSERT_NE(found, std::string::npos) << state;
    EXPECT_EQ(state.substr(found), crates) << state;
  }
  test::AppendDemoDriver(data_, test::kDemoLoadDriver);
  std::filesystem::remove(program_ / "console_output.html");
  DemoRun load(program_, data_, Instance("load"));
  ASSERT_TRUE(load.Start(program_ / "sound-load.wav"));
  const bool loaded = load.WaitForLog("e2e: done");
  const int loadStatus = load.Stop();
  const std::string loadLog = load.Log();
  ASSERT_TRUE(loaded) << loadLog;
  EXPECT_TRUE(WIFEXITED(loadStatus) && WEXITSTATUS(loadStatus) == 0) << loadStatus;
  EXPECT_NE(loadLog.find("e2e: loaded at " + state), std::string::npos) << state << "\n" << loadLog;
  for (const std::string& line : ErrorLines(loadLog)) ADD_FAILURE() << "error line after the load: " << line;
  // The box inside the trigger at the save is inside it after the load: no second enter.
  const size_t loadAt = loadLog.find("Loading from ");
  ASSERT_NE(loadAt, std::string::npos) << loadLog;
  EXPECT_EQ(loadLog.find("FloorTrigger: OnEnter", loadAt), std::string::npos) << loadLog;
  test::CRgbImage before, after;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_before_save.tga").string(), before));
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_after_load.tga").string(), after));
  // A savegame keeps no particles: the loaded smoke starts anew, so its part of the picture (the column
  // of smoke above the left crates) is left out of the comparison.
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  // The lamp flares flicker by the frame's random value, which the loaded game draws afresh: their row
  // (left of the smoke) is left out too.
  const auto keep = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const size_t i =
            (static_cast<size_t>(y) * static_cast<size_t>(after.width) + static_cast<size_t>(x)) * 3;
        for (size_t c = 0; c < 3; ++c) after.rgb[i + c] = before.rgb[i + c];
      }
    }
  };
  keep(70, 10, 150, 125);
  keep(0, 95, 70, 150);
  test::CTempDir compare;
  test::WriteTga24((compare / "demo_after_load.tga").string(), before);
  // The turret's turn comes back through the savegame's angles: its rounding may move an edge pixel.
  test::ExpectMatchesReference(compare.Folder(), "demo_after_load", after, 8, 4);
}

// The guard saved on its round, on the leg from GuardRoute_1 (4068 3942) to GuardRoute_2 (4068 3972),
// with the player set down by the gate out of its sight: a fresh run that loads the savegame has it
// where it was saved, walking on along that leg at once (no second wait at its post) and reaching
// GuardRoute_2 before any other flag.
TEST_F(DemoLevel, AGuardSavedOnItsRoundWalksOnTowardsTheSameFlagAfterALoad) {
  // The level's music plays at the save and in the fresh run: the load finds it playing and asks for it
  // no second time (no error line).
  test::AppendDemoDriver(data_, DEMO_DRIVER_HEAD
                         "local saving, savedAt = false, nil\n"
                         "function DemoLevel:GameUpdateCallback()\n"
                         "  if saving then return end  -- the save runs one update inside it\n"
                         "  levelUpdate(self)\n"
                         "  e2eFrame = e2eFrame + 1\n"
                         "  if e2eFrame == 1 then\n"
                         "    gObjectManager:FindObjectByID(24):Teleport3(CVector3:instance(3945, 0, 4055),\n"
                         "                                                CVector3:instance(0, 0, 0))\n"
                         "  end\n"
                         "  local at = gObjectManager:FindObjectByID(25):GetPosition()\n"
                         "  if not savedAt and at.z > 3952 then\n"
                         "    saving = true\n"
                         "    local saved = gSceneLoader:SaveGame('savegame-1')\n"
                         "    saving = false\n"
                         "    savedAt = e2eFrame\n"
                         "    gConsole:print(string.format('e2e: saved %s at frame %d guard at %.2f %.2f',\n"
                         "                                 tostring(saved), e2eFrame, at.x, at.z))\n"
                         "  end\n"
                         "  if (savedAt and e2eFrame == savedAt + 1) or e2eFrame == 300 then\n"
                         "    gConsole:print('e2e: done')\n"
                         "  end\n"
                         "end\n");
  DemoRun record(program_, data_, Instance("round-record"));
  ASSERT_TRUE(record.Start(program_ / "round.wav"));
  const bool done = record.WaitForLog("e2e: done");
  record.Stop();
  const std::string log = record.Log();
  ASSERT_TRUE(done) << log;
  const size_t savedLine = log.find("e2e: saved ");
  ASSERT_NE(savedLine, std::string::npos) << "the guard never got a third of the way to GuardRoute_2\n"
                                          << log;
  int savedFrame = 0;
  double savedX = 0, savedZ = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + savedLine, "e2e: saved 1 at frame %d guard at %lf %lf", &savedFrame,
                        &savedX, &savedZ),
            3)
      << log.substr(savedLine, 80);
  // Saved on its second leg: it had been at the first flag and not yet at the second.
  const size_t firstFlag = log.find("Guard: at GuardRoute_1");
  ASSERT_LT(firstFlag, savedLine) << log;
  EXPECT_EQ(log.find("Guard: at GuardRoute_2"), std::string::npos) << log;
  EXPECT_EQ(log.find("Guard: notices"), std::string::npos) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;

  test::AppendDemoDriver(
      data_, DEMO_DRIVER_HEAD
      "local loading = false\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  if loading then return end  -- the load runs one update inside it\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  if not e2eLoading then\n"
      "    if e2eFrame == 2 then\n"
      "      e2eLoading, loading = 1, true\n"
      "      local loaded = gSceneLoader:LoadGame('savegame-1')\n"
      "      loading = false\n"
      "      gConsole:print('e2e: load ' .. tostring(loaded))\n"
      "    end\n"
      "    return\n"
      "  end\n"
      "  local at = gObjectManager:FindObjectByID(25):GetPosition()\n"
      "  gConsole:print(string.format('e2e: loaded frame %d guard at %.2f %.2f', e2eFrame,\n"
      "                               at.x, at.z))\n"
      "  if e2eFrame == 80 then gConsole:print('e2e: done') end\n"
      "end\n");
  std::filesystem::remove(program_ / "console_output.html");
  DemoRun load(program_, data_, Instance("round-load"));
  ASSERT_TRUE(load.Start(program_ / "round-load.wav"));
  const bool loaded = load.WaitForLog("e2e: done");
  load.Stop();
  const std::string loadLog = load.Log();
  ASSERT_TRUE(loaded) << loadLog;
  ASSERT_NE(loadLog.find("e2e: load 1"), std::string::npos) << loadLog;
  // The guard's place at each frame after the load.
  std::vector<std::pair<double, double>> places;
  for (size_t at = loadLog.find("e2e: loaded frame "); at != std::string::npos;
       at = loadLog.find("e2e: loaded frame ", at + 1)) {
    int frame = 0;
    double x = 0, z = 0;
    ASSERT_EQ(std::sscanf(loadLog.c_str() + at, "e2e: loaded frame %d guard at %lf %lf", &frame, &x, &z), 3);
    ASSERT_EQ(frame, static_cast<int>(places.size()) + 1);
    places.emplace_back(x, z);
  }
  // Frames after the 80th may follow before the game ends.
  ASSERT_GE(places.size(), 80u) << loadLog;
  const auto toSecondFlag = [](const std::pair<double, double>& p) {
    return std::hypot(p.first - 4068.0, p.second - 3972.0);
  };
  const double savedDistance = std::hypot(savedX - 4068.0, savedZ - 3972.0);
  EXPECT_LT(std::hypot(places[0].first - savedX, places[0].second - savedZ), 1.0)
      << "not where it was saved: " << places[0].first << " " << places[0].second;
  // One second after the load it is well on its way to GuardRoute_2.
  EXPECT_LT(toSecondFlag(places[9]), savedDistance - 4.0)
      << "saved " << savedDistance << " from GuardRoute_2, a second after the load "
      << toSecondFlag(places[9]);
  // The next flag it reaches is GuardRoute_2.
  const size_t reached = loadLog.find("Guard: at GuardRoute_", loadLog.find("e2e: load 1"));
  ASSERT_NE(reached, std::string::npos) << loadLog;
  EXPECT_EQ(loadLog.compare(reached, 22, "Guard: at GuardRoute_2"), 0) << loadLog.substr(reached, 60);
  EXPECT_EQ(loadLog.find("Guard: notices"), std::string::npos) << loadLog;
  for (const std::string& line : ErrorLines(loadLog)) ADD_FAILURE() << "error line after the load: " << line;
}

// The level's lights reach the picture: the same frame with the lamp made black, with the ambient
// colour of meshes without lightmaps made red, and with the scene's ambient colour made red, against the
// level as it is. The black lamp darkens the floor under it and leaves the picture alone far from it (the
// column and the spot light's pool, the gate); the red ambient of meshes without lightmaps changes the
// column and the gate and not the sky behind them, the red scene ambient leaves them (they have no
// lightmaps); without the baked lightmap pack the grass loses the static lamps' pools.
TEST_F(DemoLevel, TheLampAndTheAmbientColourLightTheLevel) {
  const std::string scene = test::ReadFile(data_ / "scenes/demo.scene/scene.scb");
  const auto run = [&](const std::string& name, const std::string& from, const std::string& to) {
    std::string changed = scene;
    const size_t at = changed.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) changed.replace(at, from.size(), to);
    test::WriteFile(data_ / "scenes/demo.scene/scene.scb", changed);
    test::AppendDemoDriver(data_, test::kDemoLightDriver);
    std::filesystem::remove(program_ / "console_output.html");
    DemoRun game(program_, data_, Instance(name.c_str()));
    EXPECT_TRUE(game.Start(program_ / (name + ".wav")));
    const bool done = game.WaitForLog("e2e: done");
    game.Stop();
    EXPECT_TRUE(done) << game.Log();
    for (const std::string& line : ErrorLines(game.Log())) ADD_FAILURE() << name << ": error line: " << line;
    test::CRgbImage frame;
    EXPECT_TRUE(test::ReadTga24((program_ / "demo_lit.tga").string(), frame)) << name;
    std::filesystem::remove(program_ / "demo_lit.tga");
    return frame;
  };
  const std::string lamp = "    Name Lamp\n    Position 3970 12 3960 1\n    Color 1 0.8 0.5 1\n";
  const std::string ambient = "    No_lightmap_ambient_color 0.35 0.35 0.4 1\n";
  const std::string sceneAmbient = "    Scene_ambient_color 0.35 0.35 0.4 1\n";
  const test::CRgbImage lit = run("lit", lamp, lamp);
  const test::CRgbImage dark =
      run("dark-lamp", lamp, "    Name Lamp\n    Position 3970 12 3960 1\n    Color 0 0 0 1\n");
  const test::CRgbImage red = run("red-ambient", ambient, "    No_lightmap_ambient_color 0.6 0 0 1\n");
  const test::CRgbImage redScene =
      run("red-scene-ambient", sceneAmbient, "    Scene_ambient_color 0.6 0 0 1\n");
  // Without the baked pack the terrain takes the plain ambient colour.
  ASSERT_TRUE(std::filesystem::remove(data_ / "scenes/demo.scene/Lightmaps/lightmaps_texture.pak"));
  const test::CRgbImage unbaked = run("unbaked", lamp, lamp);
  ASSERT_EQ(lit.width, 320);
  ASSERT_EQ(dark.width, 320);
  ASSERT_EQ(red.width, 320);
  ASSERT_EQ(redScene.width, 320);
  ASSERT_EQ(unbaked.width, 320);

  // The floor under the lamp (in front, to the right of the patrol) darkens; the floor to the left with
  // the spot light's pool and the gate's top stay as they are (the screen right of the gate is near
  // the lamp and darkens with it).
  EXPECT_GT(ChangedPixels(lit, dark, 165, 134, 218, 141), 100);
  EXPECT_EQ(ChangedPixels(lit, dark, 95, 120, 158, 142), 0);
  EXPECT_EQ(ChangedPixels(lit, dark, 185, 98, 203, 125), 0);
  // The column and the gate take the ambient colour of meshes without lightmaps, not the scene's; the
  // sky above them takes neither.
  EXPECT_GT(ChangedPixels(lit, red, 120, 95, 135, 132), 150);
  EXPECT_GT(ChangedPixels(lit, red, 185, 98, 212, 125), 120);
  EXPECT_EQ(ChangedPixels(lit, red, 100, 20, 220, 90), 0);
  EXPECT_EQ(ChangedPixels(lit, redScene, 120, 95, 135, 132), 0);
  EXPECT_EQ(ChangedPixels(lit, redScene, 185, 98, 212, 125), 0);
  EXPECT_EQ(ChangedPixels(lit, redScene, 100, 20, 220, 90), 0);
  // The baked lamp on the grass left of the floor ("GrassLamp", a static light, in the shipped lightmap
  // pack): its pool is there only with the pack; the baked ambient elsewhere matches the plain one.
  EXPECT_GT(ChangedPixels(lit, unbaked, 40, 126, 115, 142), 80);
  EXPECT_EQ(ChangedPixels(lit, unbaked, 0, 0, 320, 108), 0);
  // The static lamp behind the gate ("GateLamp") lights the grass in and around the gate only with it.
  EXPECT_GT(ChangedPixels(lit, unbaked, 185, 120, 250, 138), 80);
  EXPECT_EQ(ChangedPixels(lit, unbaked, 150, 108, 185, 240), 0);
  EXPECT_EQ(ChangedPixels(lit, unbaked, 250, 108, 320, 240), 0);
  EXPECT_EQ(ChangedPixels(lit, unbaked, 185, 138, 250, 240), 0);
}

// The column's hum without the music: a looped wave at the column is heard until the level turns its
// sound off, then silence.
TEST_F(DemoLevel, TheColumnsHumIsHeardAloneUntilTheLevelTurnsItsSoundOff) {
  test::AppendDemoDriver(data_, test::kDemoHumDriver);
  const fs::path wav = program_ / "hum.wav";
  DemoRun run(program_, data_, Instance("hum"));
  ASSERT_TRUE(run.Start(wav));
  const bool done = run.WaitForLog("e2e: done");
  std::this_thread::sleep_for(700ms);
  const int status = run.Stop();
  const std::string log = run.Log();
  ASSERT_TRUE(done) << log;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const size_t begun = log.find("Demo level: 0 moves, music 0, hum 1, sway 3.2 s");
  ASSERT_NE(begun, std::string::npos) << log;
  EXPECT_NE(log.find("Demo level: music 0, hum 0", begun), std::string::npos) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;

  int rate = 0, channels = 0;
  const std::vector<float> samples = ReadWav(wav, rate, channels);
  ASSERT_GT(rate, 0) << "no wave written";
  const std::vector<double> levels = WindowLevels(samples, rate, channels, 0.1);
  ASSERT_GE(levels.size(), 8u);  // as above: the hum until frame 25, the silent frames after it
  double loudest = 0;
  for (double level : levels) loudest = std::max(loudest, level);
  EXPECT_GT(loudest, 0.01) << "the hum was not heard";
  for (size_t i = levels.size() - 4; i < levels.size(); ++i)
    EXPECT_LT(levels[i], 1e-4) << "sound after the hum stopped, window " << i << " of " << levels.size();
}

// The column's hum as heard in one run with 3D sound and the room reverb on: the loudest window, the
// steady level before the hum stopped (two windows; the first ones may come before the first occlusion
// test), and three windows of the reverb tail after it stopped.
struct CHeardHum {
  double loudest = 0;
  double steady = 0;
  double tail = 0;
};

// Runs the level with wall occlusion on or off, the camera locked at its start-up pose and the extra
// driver lines at its first frame; the hum is stopped at frame 25 (with the music toggle) and the run ends at
// frame 30.
CHeardHum HearHum(const test::CTempDir& program, const test::CTempDir& data, bool occlusion,
                  const std::string& name, const std::string& firstFrame = "") {
  CHeardHum heard;
  const std::string driver = std::string(
                                 "gDemoMusic = 0\n"
                                 "local e2eFrame = 0\n"
                                 "local levelUpdate = DemoLevel.GameUpdateCallback\n"
                                 "function DemoLevel:GameUpdateCallback()\n"
                                 "  levelUpdate(self)\n"
                                 "  e2eFrame = e2eFrame + 1\n"
                                 "  if e2eFrame == 1 then\n"
                                 "    gSoundEngine:Switch3DHardwareOn()\n"
                                 "    gSoundEngine:SwitchEAXOn()\n") +
                             (occlusion ? "    gSoundEngine:SwitchWallOcclusionOn()\n"
                                        : "    gSoundEngine:SwitchWallOcclusionOff()\n") +
                             DEMO_LOCK_START_CAMERA + firstFrame +
                             "  end\n"
                             "  if e2eFrame == 25 then self:ToggleMusic() end\n"
                             "  if e2eFrame == 30 then gConsole:print('e2e: done') end\n"
                             "end\n";
  test::AppendDemoDriver(data, driver.c_str());
  std::filesystem::remove(program / "console_output.html");
  const fs::path wav = program / (name + ".wav");
  DemoRun game(program, data, Instance(name.c_str()));
  EXPECT_TRUE(game.Start(wav)) << name;
  const bool done = game.WaitForLog("e2e: done");
  std::this_thread::sleep_for(700ms);
  game.Stop();
  const std::string log = game.Log();
  EXPECT_TRUE(done) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << name << ": error line: " << line;
  int rate = 0, channels = 0;
  const std::vector<float> samples = ReadWav(wav, rate, channels);
  const std::vector<double> levels = WindowLevels(samples, rate, channels, 0.1);
  size_t loudest = 0;
  for (size_t i = 0; i < levels.size(); ++i)
    if (levels[i] > levels[loudest]) loudest = i;
  heard.loudest = levels.empty() ? 0 : levels[loudest];
  // The first quiet window may still hold the last moments of the hum: the tail starts after it.
  size_t quiet = loudest;
  while (quiet < levels.size() && levels[quiet] > 0.2 * heard.loudest) ++quiet;
  EXPECT_LE(quiet + 4, levels.size()) << name << ": the hum did not stop in time";
  EXPECT_GE(quiet, 4u) << name << ": the hum was too short to be measured";
  if (quiet >= 4) heard.steady = (levels[quiet - 3] + levels[quiet - 2]) / 2;
  for (size_t i = quiet + 1; i < std::min(quiet + 4, levels.size()); ++i) heard.tail += levels[i];
  return heard;
}

// Wall occlusion on or off with nothing between the camera and the column but the column itself, whose
// own static element the line of sight meets: a stub is never muffled by its owner, so the hum and its
// reverb tail sound the same either way.
TEST_F(DemoLevel, TheColumnIsNotMuffledByItselfWithWallOcclusionOn) {
  const CHeardHum open = HearHum(program_, data_, false, "open");
  const CHeardHum occluded = HearHum(program_, data_, true, "occluded");
  ASSERT_GT(open.steady, 0.01) << "the hum was not heard";
  ASSERT_GT(open.tail, 0.001) << "no reverb after the hum";
  EXPECT_NEAR(occluded.steady, open.steady, 0.2 * open.steady);
  EXPECT_GT(occluded.tail, 0.5 * open.tail);
}

// A screen set up between the camera and the column: with wall occlusion on, the hum's bright buzz is
// cut and most of its reverb goes; with it off the hum is heard whole through the screen.
TEST_F(DemoLevel, AScreenBetweenTheCameraAndTheColumnMufflesTheHum) {
  // The screen: the box template, flattened by its scale, as an immovable physics box (created at
  // run time, a static box would have no physics).
  std::string screenTemplate = test::ReadFile(data_ / "templates/props/box.tmpdata");
  const size_t name = screenTemplate.find("Name Box\n"), header = screenTemplate.find("end-variables");
  ASSERT_TRUE(name != std::string::npos && header != std::string::npos);
  screenTemplate.insert(header, "  Collision_Type 5\n  ");
  screenTemplate.replace(name, 8, "Name Screen");
  test::WriteFile(data_ / "templates/props/screen.tmpdata", screenTemplate);
  const std::string screen =
      "    gScreen = gObjectManager:CreateObject('screen', nil, CVector3:instance(4020, 0, 3880))\n"
      "    gScreen:SetScale(4, 4, 0.1)\n";
  const CHeardHum open = HearHum(program_, data_, false, "screen-open", screen);
  const CHeardHum muffled = HearHum(program_, data_, true, "screen-muffled", screen);
  ASSERT_GT(open.steady, 0.01) << "the hum was not heard";
  ASSERT_GT(open.tail, 0.001) << "no reverb after the hum";
  // The low tone is a quarter of the hum's level: it comes through, the buzz does not.
  EXPECT_LT(muffled.steady, 0.5 * open.steady);
  EXPECT_GT(muffled.steady, 0.15 * open.steady) << "the low tone did not come through";
  EXPECT_LT(muffled.tail, 0.5 * open.tail);
}

// A level script hands the radar an infinite spawn time: the assignment is the script's error, logged,
// the radar keeps its spawn time and draws on, the game plays on and SIGTERM ends it in order.
TEST_F(DemoLevel, AnInfiniteRadarSpawnTimeIsAScriptErrorAndTheGamePlaysOn) {
  test::AppendDemoDriver(
      data_, DEMO_DRIVER_HEAD
      "local radar\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  if e2eFrame == 3 then\n"
      "    radar = CLEUserInterfaceBioRadar:new()\n"
      "    radar:SetObjectTexture('demo_emblem.tga')\n"
      "    radar:SetPosition(900, 600)\n"
      "    radar:AddObject(gObjectManager:FindObjectByID(20))\n"
      "    gGame:GetCurrentScreen():Add(radar)\n"
      "    gConsole:print('e2e: radar shown')\n"
      "    radar.spawnTime = 1 / 0\n"
      "  end\n"
      "  if e2eFrame == 4 then gConsole:print(string.format('e2e: spawn time %.2f', radar.spawnTime)) end\n"
      "  if e2eFrame == 30 then gConsole:print('e2e: played on') end\n"
      "end\n");
  const std::string log = PlayOnAndEnd("radar");
  ASSERT_FALSE(log.empty());
  size_t at = 0;
  for (const char* line :
       {"e2e: radar shown", "value out of range in assignment of 'spawnTime': inf", "e2e: spawn time 0.05",
        "e2e: played on", "releasing engine", "Removing scene objects = "}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  // The script error's report (its message and traceback) is the only error of the run.
  const size_t reported = log.find("value out of range in assignment of 'spawnTime'");
  const size_t after = log.find("e2e: spawn time 0.05");
  for (const std::string& line : ErrorLines(log)) {
    const size_t found = log.find(line, reported - std::min<size_t>(reported, 200));
    if (found == std::string::npos || found > after) ADD_FAILURE() << "error line: " << line;
  }
}

// The level's AI map is read with the level: the demo's own file starts without an error line (the test
// above), and a damaged copy is reported and the level plays on with an empty map.
TEST_F(DemoLevel, ADamagedAIMapIsReportedAndTheLevelPlaysOn) {
  const fs::path aimap = data_ / "scenes/demo.scene/aimap.data";
  const std::string bytes = test::ReadFile(aimap);
  ASSERT_GT(bytes.size(), 100u) << "the demo has no AI map";
  test::WriteFile(aimap, bytes.substr(0, bytes.size() / 2));
  test::AppendDemoDriver(data_, DEMO_DRIVER_HEAD
                         "function DemoLevel:GameUpdateCallback()\n"
                         "  levelUpdate(self)\n"
                         "  e2eFrame = e2eFrame + 1\n"
                         "  if e2eFrame == 10 then gConsole:print('e2e: played on') end\n"
                         "end\n");
  const std::string log = PlayOnAndEnd("aimap");
  ASSERT_FALSE(log.empty());
  const std::vector<std::string> errors = ErrorLines(log);
  ASSERT_EQ(errors.size(), 1u) << log;
  EXPECT_NE(errors[0].find("Broken AIMap file"), std::string::npos) << errors[0];
}

// Game key B rings the box's chime, its template's special effect: with the music and the hum off, the
// beep is the one sound captured.
TEST_F(DemoLevel, TheBoxsChimeIsASpecialEffectHeardFromTheBox) {
  test::AppendDemoDriver(data_,
                         "gDemoMusic, gDemoHum = 0, 0\n"
                         "local e2eFrame = 0\n"
                         "local levelUpdate = DemoLevel.GameUpdateCallback\n"
                         "function DemoLevel:GameUpdateCallback()\n"
                         "  levelUpdate(self)\n"
                         "  e2eFrame = e2eFrame + 1\n"
                         "  if e2eFrame == 5 then self:Chime() end\n"
                         "  if e2eFrame == 20 then gConsole:print('e2e: done') end\n"
                         "end\n");
  const fs::path wav = program_ / "chime.wav";
  DemoRun run(program_, data_, Instance("chime"));
  ASSERT_TRUE(run.Start(wav));
  const bool done = run.WaitForLog("e2e: done");
  std::this_thread::sleep_for(700ms);
  run.Stop();
  const std::string log = run.Log();
  ASSERT_TRUE(done) << log;
  EXPECT_NE(log.find("Demo level: 0 moves, music 0, hum 0"), std::string::npos) << log;
  EXPECT_NE(log.find("Demo level: chime"), std::string::npos) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  int rate = 0, channels = 0;
  const std::vector<float> samples = ReadWav(wav, rate, channels);
  ASSERT_GT(rate, 0) << "no wave written";
  double loudest = 0;
  for (double level : WindowLevels(samples, rate, channels, 0.1)) loudest = std::max(loudest, level);
  EXPECT_GT(loudest, 0.01) << "the chime was not heard";
}

// The guard looks 130 units ahead in a cone of 90 degrees: the player where the level starts stands
// aside of it, unseen; put in front of the guard, the guard's script hears "OnPlayerSeen" once.
TEST_F(DemoLevel, TheGuardSeesThePlayerInFrontOfItOnce) {
  test::AppendDemoDriver(data_, DEMO_DRIVER_HEAD
                         "function DemoLevel:GameUpdateCallback()\n"
                         "  levelUpdate(self)\n"
                         "  e2eFrame = e2eFrame + 1\n"
                         "  if e2eFrame == 10 then\n"
                         "    gConsole:print('e2e: in front of the guard')\n"
                         "    gObjectManager:FindObjectByID(24):Teleport3(CVector3:instance(4022, 0, 3908),\n"
                         "                                                CVector3:instance(0, 47, 0))\n"
                         "  end\n"
                         "  if e2eFrame == 30 then gConsole:print('e2e: played on') end\n"
                         "end\n");
  const std::string log = PlayOnAndEnd("sight");
  ASSERT_FALSE(log.empty());
  const size_t moved = log.find("e2e: in front of the guard");
  ASSERT_NE(moved, std::string::npos) << log;
  const size_t seen = log.find("Guard: OnPlayerSeen Hero (glass 0)");
  EXPECT_NE(seen, std::string::npos) << log;
  EXPECT_GT(seen, moved) << "seen before it stood in front of the guard";
  EXPECT_EQ(log.find("OnPlayerSeen", seen + 20), std::string::npos) << "said more than once";
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
}

// The guard calls out when it first sees the player, and its chin (the jaw bone "szczdn") follows the
// speech's level: seen from the guard's side with its idle slowed to a standstill, the chin moves while
// it speaks and is back where it was once the speech is stopped. The parked car, which settles on its
// springs over the first second right behind the chin in this view, is hidden.
TEST_F(DemoLevel, TheGuardCallsOutAndItsJawFollowsTheSpeech) {
  const fs::path guard = data_.Path() / "templates/people/guard.tmpdata";
  std::string tmpl = test::ReadFile(guard);
  const size_t idle = tmpl.find("    Time\t2\n");
  ASSERT_NE(idle, std::string::npos);
  tmpl.replace(idle, 11, "    Time\t100000\n");
  test::WriteFile(guard, tmpl);
  // The guard only calls out: it neither turns nor attacks.
  test::AppendDemoDriver(data_,
                         "gDemoGuardCalm = 1\n" DEMO_DRIVER_HEAD
                         "function DemoLevel:GameUpdateCallback()\n"
                         "  levelUpdate(self)\n"
                         "  e2eFrame = e2eFrame + 1\n"
                         "  if e2eFrame == 1 then\n"
                         "    gGameControl:UseLockedCamera(CVector3:instance(4042.9, 16, 3948.1),\n"
                         "                                 CVector3:instance(0, 110, 0), 40)\n"
                         "    gGameControl:ApplyCamera(0, 0)\n"
                         "    gObjectManager:FindObjectByName('Car'):Hide(true, true)\n"
                         "  end\n"
                         "  if e2eFrame == 5 then Shot('demo_jaw_silent') end\n"
                         "  if e2eFrame == 10 then\n"
                         "    gObjectManager:FindObjectByID(24):Teleport3(CVector3:instance(4022, 0, 3908),\n"
                         "                                                CVector3:instance(0, 47, 0))\n"
                         "  end\n"
                         "  if e2eFrame >= 14 and e2eFrame < 40 then Shot('demo_jaw_' .. e2eFrame) end\n"
                         "  if e2eFrame == 40 then gObjectManager:FindObjectByID(25):StopSpeech() end\n"
                         "  if e2eFrame == 43 then Shot('demo_jaw_stopped') end\n"
                         "  if e2eFrame == 44 then gConsole:print('e2e: played on') end\n"
                         "end\n");
  const std::string log = PlayOnAndEnd("jaw");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.find("Guard: OnPlayerSeen Hero"), std::string::npos) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  test::CRgbImage silent, stopped;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_jaw_silent.tga").string(), silent));
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_jaw_stopped.tga").string(), stopped));
  ASSERT_EQ(silent.width, 320);
  // The chin below the face, right of the head in this view.
  int most = 0;
  for (int frame = 14; frame < 40; ++frame) {
    test::CRgbImage speaking;
    ASSERT_TRUE(
        test::ReadTga24((program_ / ("demo_jaw_" + std::to_string(frame) + ".tga")).string(), speaking));
    most = std::max(most, ChangedPixels(silent, speaking, 150, 95, 200, 125));
  }
  EXPECT_GT(most, 30) << "the chin did not move while the guard spoke";
  EXPECT_EQ(ChangedPixels(silent, stopped, 150, 95, 200, 125), 0) << "the chin did not close again";
}

// The level's row of eight lamp flares is gathered into one billboard container at its start, which draws
// them as yellow points left of the column; they flicker from frame to frame.
TEST_F(DemoLevel, TheLampFlaresAreGatheredIntoOneContainerAndFlicker) {
  test::AppendDemoDriver(data_, DEMO_DRIVER_HEAD
                         "function DemoLevel:GameUpdateCallback()\n"
                         "  levelUpdate(self)\n"
                         "  e2eFrame = e2eFrame + 1\n"
                         "  if e2eFrame == 20 then Shot('demo_flares_a') end\n"
                         "  if e2eFrame > 20 and e2eFrame <= 24 then Shot('demo_flares_b' .. e2eFrame) end\n"
                         "  if e2eFrame == 25 then gConsole:print('e2e: played on') end\n"
                         "end\n");
  const std::string log = PlayOnAndEnd("flares");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.find("optimizing hierarchy of Billboard-"), std::string::npos) << log;
  EXPECT_NE(log.find("Optimized: 9->1 objects"), std::string::npos) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  test::CRgbImage a;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_flares_a.tga").string(), a));
  ASSERT_EQ(a.width, 320);
  // Yellow points (much red, little blue) in the row's part of the picture.
  int yellow = 0;
  for (int y = 95; y < 115; ++y) {
    for (int x = 50; x < 120; ++x) {
      const size_t i = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3;
      yellow += a.rgb[i] > 150 && a.rgb[i + 2] < 120 ? 1 : 0;
    }
  }
  EXPECT_GT(yellow, 50);
  // Within the next four frames the row flickers (which frame depends on the flicker's random draws).
  int flicker = 0;
  for (int frame = 21; frame <= 24; ++frame) {
    test::CRgbImage b;
    ASSERT_TRUE(test::ReadTga24((program_ / ("demo_flares_b" + std::to_string(frame) + ".tga")).string(), b));
    ASSERT_EQ(b.width, 320);
    flicker = std::max(flicker, ChangedPixels(a, b, 50, 95, 120, 115));
  }
  EXPECT_GT(flicker, 50) << "the flares did not flicker";
  ExpectPicture(program_, "demo_flares_a");
}

// The turret's gun plays its muzzle effect (the "plasma_muzzle" visual effect of its template's attack
// section) at the gun for 0.3 s after the shot at 3 s: seen by a camera locked on the turret, the frame
// after the shot shows its whole square over the boxes (drawn with the frame's items, not covered by
// them) and leaves the rest of the picture below the clock as it was.
TEST_F(DemoLevel, TheTurretsShotPlaysItsMuzzleEffect) {
  test::AppendDemoDriver(data_, DEMO_DRIVER_HEAD
                         "function DemoLevel:GameUpdateCallback()\n"
                         "  levelUpdate(self)\n"
                         "  e2eFrame = e2eFrame + 1\n"
                         "  if e2eFrame == 1 then\n"
                         "    gGameControl:UseLockedCamera(CVector3:instance(3990, 12, 3925),\n"
                         "                                 CVector3:instance(-10, 0, 0), 40)\n"
                         "    gGameControl:ApplyCamera(0, 0)\n"
                         "  end\n"
                         "  if e2eFrame == 33 then Shot('demo_turret_before') end\n"
                         "  if e2eFrame == 34 then Shot('demo_muzzle') end\n"
                         "  if e2eFrame == 35 then gConsole:print('e2e: played on') end\n"
                         "end\n");
  const std::string log = PlayOnAndEnd("muzzle");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.find("Demo level: the turret fires"), std::string::npos) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  test::CRgbImage before, muzzle;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_turret_before.tga").string(), before));
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_muzzle.tga").string(), muzzle));
  ASSERT_EQ(before.width, 320);
  ASSERT_EQ(muzzle.width, 320);
  EXPECT_GT(ChangedPixels(before, muzzle, 100, 50, 220, 90), 600);
  EXPECT_GT(ChangedPixels(before, muzzle, 100, 100, 220, 165), 1500);
  EXPECT_EQ(ChangedPixels(before, muzzle, 0, 30, 100, 240), 0);
  EXPECT_EQ(ChangedPixels(before, muzzle, 220, 30, 320, 240), 0);
  EXPECT_EQ(ChangedPixels(before, muzzle, 100, 30, 220, 50), 0);
  EXPECT_EQ(ChangedPixels(before, muzzle, 100, 165, 220, 240), 0);
  ExpectPicture(program_, "demo_muzzle");
}

// The screen at the floor's edge: the player put just in front of it, facing away, has it between
// itself and the camera, and it fades out (the camera's occluder volume follows the camera to the
// player); the same screen with "Never_blend_automatically" stays opaque and hides the figure.
TEST_F(DemoLevel, TheScreenBetweenTheCameraAndThePlayerFadesOut) {
  const auto run = [&](const char* name) {
    test::AppendDemoDriver(
        data_, DEMO_DRIVER_HEAD
        "function DemoLevel:GameUpdateCallback()\n"
        "  levelUpdate(self)\n"
        "  e2eFrame = e2eFrame + 1\n"
        "  if e2eFrame == 3 then\n"
        "    gObjectManager:FindObjectByID(24):Teleport3(CVector3:instance(3946, 0, 4000),\n"
        "                                                CVector3:instance(0, 90, 0))\n"
        "    gGameControl:ResetCameraToPlayer()\n"
        "  end\n"
        "  if e2eFrame == 30 then Shot('demo_screen') end\n"
        "  if e2eFrame == 31 then gConsole:print('e2e: played on') end\n"
        "end\n");
    std::filesystem::remove(program_ / "console_output.html");
    const std::string log = PlayOnAndEnd(name);
    for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << name << ": error line: " << line;
    test::CRgbImage frame;
    EXPECT_TRUE(test::ReadTga24((program_ / "demo_screen.tga").string(), frame)) << name;
    std::filesystem::remove(program_ / "demo_screen.tga");
    return frame;
  };
  const test::CRgbImage faded = run("screen-faded");
  const fs::path screen = data_ / "templates/props/screen.tmpdata";
  std::string tmpl = test::ReadFile(screen);
  const size_t at = tmpl.find("  end-variables");
  ASSERT_NE(at, std::string::npos) << tmpl;
  tmpl.insert(at, "    Never_blend_automatically 1\n");
  test::WriteFile(screen, tmpl);
  const test::CRgbImage opaque = run("screen-opaque");
  ASSERT_EQ(faded.width, 320);
  ASSERT_EQ(opaque.width, 320);
  // The level behind the screen (the hills, the column, the gate's boxes) shows through it only when it
  // fades; the opaque one is its texture there.
  EXPECT_GT(ChangedPixels(faded, opaque, 0, 60, 320, 115), 8000);
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_screen_faded", faded);
}

// Every 3 seconds the turret turns to the player and fires its gun (a weapon without ammunition): the
// shot's ray meets the figure, whose script hears "OnHit" with the gun's damage.
TEST_F(DemoLevel, TheTurretShootsThePlayerAndTheHitCarriesTheGunsDamage) {
  test::AppendDemoDriver(data_, DEMO_DRIVER_HEAD
                         "function DemoLevel:GameUpdateCallback()\n"
                         "  levelUpdate(self)\n"
                         "  e2eFrame = e2eFrame + 1\n"
                         "  if e2eFrame == 88 then gConsole:print('e2e: played on') end\n"
                         "end\n");
  const std::string log = PlayOnAndEnd("turret");
  ASSERT_FALSE(log.empty());
  const size_t fired = log.find("Demo level: the turret fires");
  ASSERT_NE(fired, std::string::npos) << log;
  const size_t hit = log.find("Hero: OnHit by Turret, damage 10", fired);
  EXPECT_NE(hit, std::string::npos) << log;
  // The hit takes its damage off the player's health, which comes back 2 a second to 100 (at 8 s,
  // before the turret's next shot at the player).
  const size_t lowered = log.find("Hero: health 90", hit);
  EXPECT_NE(lowered, std::string::npos) << log;
  const size_t whole = log.find("Hero: health 100", lowered);
  EXPECT_NE(whole, std::string::npos) << log;
  EXPECT_LT(whole, log.find("e2e: played on")) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
}

// The level's intro cutscene, which the level plays at its first frame: through the letterboxed
// cutscene camera the picture fades in from black while the camera rides over the level, the bystanders
// are hidden, the box called Mover is carried along the patrol's first side and the guard calls out with
// its subtitle; after 3 s the level's object hears the end, the game camera and the player's control come
// back and the figures show again.
TEST_F(DemoLevel, TheIntroCutscenePlaysAndGivesCameraAndControlBack) {
  test::AppendDemoDriver(
      data_,
      DEMO_DRIVER_HEAD
      "function SwitchToCutsceneUI(on) gConsole:print('e2e: cutscene interface ' .. tostring(on)) end\n"
      "local levelEnd = DemoLevel.OnCutsceneEnd\n"
      "function DemoLevel:OnCutsceneEnd(argument)\n"
      "  local at = gObjectManager:FindObjectByID(20):GetPosition()\n"
      "  gConsole:print(string.format('e2e: intro ended %s, mover at %.1f %.1f %.1f', tostring(argument),\n"
      "                               at.x, at.y, at.z))\n"
      "  levelEnd(self, argument)\n"
      "end\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  if e2eFrame == 24 then\n"
      "    gConsole:print('e2e: playing ' .. tostring(gGame:IsCutsceneActive()))\n"
      "    Shot('demo_intro')\n"
      "  end\n"
      "  if e2eFrame == 45 then\n"
      "    gConsole:print('e2e: after ' .. tostring(gGame:IsCutsceneActive()) .. ' free camera ' ..\n"
      "                   tostring(gGameControl:IsFreeCamera()))\n"
      "    Shot('demo_after_intro')\n"
      "  end\n"
      "  if e2eFrame == 46 then gConsole:print('e2e: played on') end\n"
      "end\n",
      true);
  const std::string log = PlayOnAndEnd("intro");
  ASSERT_FALSE(log.empty());
  size_t at = 0;
  for (const char* line :
       {"e2e: cutscene interface true", "Demo level: intro cutscene", "e2e: playing 1",
        "e2e: picture demo_intro", "e2e: cutscene interface false", "e2e: intro ended 1",
        "Demo level: cutscene ended 1", "e2e: after nil free camera 1", "e2e: picture demo_after_intro"}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  // The guard's call: its subtitle shows with the guard as the speaker while the intro plays and is
  // cleared by the intro's closing step.
  const size_t call = log.find("Demo level: subtitle of Guard");
  ASSERT_NE(call, std::string::npos) << log;
  EXPECT_GT(call, log.find("Demo level: intro cutscene")) << log;
  EXPECT_LT(call, log.find("e2e: intro ended")) << log;
  EXPECT_NE(log.find("Demo level: subtitle cleared", call), std::string::npos) << log;
  EXPECT_LT(log.find("Demo level: subtitle cleared", call), log.find("e2e: after nil")) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  // Both pictures against their references: the intro's from its still camera after the ride, with the
  // guard's line as its subtitle (the music's start shifts the cutscene's clock by a frame or so, the
  // still end keeps the picture), and the game camera behind the hero after it. The smoke in the second
  // (whose particles draw from the random values that the cutscene's frames draw too) is blacked out,
  // and so is the player's health line: the turret's first shot comes at 3 s, as the intro ends, and the
  // music's shift decides whether it meets the hero. A few scattered pixels may differ.
  test::CRgbImage intro, after;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_intro.tga").string(), intro));
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_after_intro.tga").string(), after));
  ASSERT_EQ(intro.width, 320);
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_intro", intro, 8, 12);
  for (int y = 80; y < 120; ++y)
    for (int x = 100; x < 140; ++x)
      for (int c = 0; c < 3; ++c) after.rgb[(static_cast<size_t>(y) * after.width + x) * 3 + c] = 0;
  for (int y = 16; y < 28; ++y)
    for (int x = 8; x < 48; ++x)
      for (int c = 0; c < 3; ++c) after.rgb[(static_cast<size_t>(y) * after.width + x) * 3 + c] = 0;
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_after_intro", after, 8, 12);
}

// The turret's second shot (at 6 s) goes at the screen at the floor's edge: the hit-mark section of the
// gun's attack leaves a mark on the screen's face, seen by a camera locked before it (the picture before
// the shot has none).
TEST_F(DemoLevel, TheTurretsShotsLeaveHitMarksOnTheScreen) {
  test::AppendDemoDriver(data_, DEMO_DRIVER_HEAD
                         "function DemoLevel:GameUpdateCallback()\n"
                         "  levelUpdate(self)\n"
                         "  e2eFrame = e2eFrame + 1\n"
                         "  if e2eFrame == 1 then\n"
                         "    gGameControl:UseLockedCamera(CVector3:instance(3985, 14, 4000),\n"
                         "                                 CVector3:instance(0, 90, 0), 40)\n"
                         "    gGameControl:ApplyCamera(0, 0)\n"
                         "  end\n"
                         "  if e2eFrame == 58 then Shot('demo_screen_unmarked') end\n"
                         "  if e2eFrame == 68 then Shot('demo_hit_mark') end\n"
                         "  if e2eFrame == 69 then gConsole:print('e2e: played on') end\n"
                         "end\n");
  const std::string log = PlayOnAndEnd("hit-mark");
  ASSERT_FALSE(log.empty());
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  test::CRgbImage before, marked;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_screen_unmarked.tga").string(), before));
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_hit_mark.tga").string(), marked));
  ASSERT_EQ(before.width, 320);
  ASSERT_EQ(marked.width, 320);
  EXPECT_GT(ChangedPixels(before, marked, 60, 40, 260, 200), 100) << "no mark on the screen";
  ExpectPicture(program_, "demo_hit_mark");
}

}  // namespace

// Key V's toggle: the camera locked at the level's edge looking over it (UseLockedCamera with position,
// rotation and zoom), then the player's camera again; the interface's title names the camera's field
// of view, which the picture of the locked view shows.
TEST_F(DemoLevel, TheLockedViewToggleAndTheFieldOfViewInTheTitle) {
  test::AppendDemoDriver(
      data_, DEMO_DRIVER_HEAD
      "gDemoMusic, gDemoHum = 0, 0\n"
      "local function Pose(what)\n"
      "  local c = gGame.Control local p = c:GetCameraPosition()\n"
      "  gConsole:print(string.format('e2e: %s free %s at %.0f %.0f %.0f zoom %.0f fov %.0f', what,\n"
      "                               tostring(c:IsFreeCamera()), p.x, p.y, p.z, c:GetCameraZoom(),\n"
      "                               c:GetCameraFOV()))\n"
      "end\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  if e2eFrame == 3 then self:ToggleLockedView() end\n"
      "  if e2eFrame == 5 then Pose('locked') Shot('demo_locked_view') end\n"
      "  if e2eFrame == 6 then self:ToggleLockedView() end\n"
      "  if e2eFrame == 8 then Pose('player') end\n"
      "  if e2eFrame == 9 then gConsole:print('e2e: played on') end\n"
      "end\n");
  const std::string log = PlayOnAndEnd("locked-view");
  ASSERT_FALSE(log.empty());
  size_t at = 0;
  for (const char* line :
       {"Demo level: locked view on", "e2e: locked free nil at 4000 18 4000 zoom 250 fov 60",
        "e2e: picture demo_locked_view", "Demo level: locked view off", "e2e: player free 1"}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  ExpectPicture(program_, "demo_locked_view");
}
