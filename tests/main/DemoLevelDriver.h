#pragma once
// What the demo level's end-to-end tests share: the data copy, the player's settings, and the driver
// scripts appended to the level's own script. A driver counts the level's frames (one fixed step each)
// and acts at set frames: it saves pictures into the program folder, stops the music, saves and loads.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/TestDeadline.h"

extern char** environ;

namespace test {

// A game ended on request breaks a script call that still runs half a second later: its line says so,
// and the call's report follows it; neither is a fault of the level.
inline bool EndedByRequest(const std::string& line) {
  return line.find("script stopped: the game is ending") != std::string::npos;
}
inline bool ReportOfBrokenCall(const std::string& text) {
  return text.rfind("LUA: error in '", 0) == 0 || text.rfind("LUA: error while running the chunk.", 0) == 0;
}

// The error lines of a log (drawn in the error colour), one a line, but for the two the headless
// display itself gives (llvmpipe has no NV_point_sprite, the offscreen display keeps its gamma) and the
// call broken by the requested end.
inline std::vector<std::string> ErrorLines(const std::string& log) {
  std::vector<std::string> lines;
  const std::string start = "<font color=\"#FF4040\">";
  bool brokenTrace = false;  // the stack traceback lines of the broken call follow it
  for (size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    const std::string text = line.substr(start.size());
    if (EndedByRequest(line)) {
      brokenTrace = true;
      continue;
    }
    if (brokenTrace &&
        (text.rfind("stack traceback:", 0) == 0 || text.rfind("\t", 0) == 0 || ReportOfBrokenCall(text)))
      continue;
    brokenTrace = false;
    if (line.find("NV_point_sprite extenstion not supported") == std::string::npos &&
        line.find("SetDeviceGammaRamp failed.") == std::string::npos)
      lines.push_back(line);
  }
  return lines;
}

// Whether the log holds a script error ("LUA: ..."), but for the call broken by the requested end.
inline bool HasScriptError(const std::string& log) {
  bool broken = false;
  for (size_t at = log.find("LUA: "); at != std::string::npos; at = log.find("LUA: ", at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    if (EndedByRequest(line)) {
      broken = true;
    } else if (!broken || !ReportOfBrokenCall(line)) {
      return true;
    }
  }
  return false;
}

// The game clock's step per frame (GAME_FIXED_FRAME_STEP), in seconds.
inline constexpr const char* kDemoFrameStep = "0.1";

// A copy of the demo data tree.
inline void CopyDemoData(const CTempDir& data) {
  CopyDataTree(ENGINE_DATA_DIR, data.Path());
}

// The player's local settings: no intro screens.
inline void WriteDemoLocalSettings(const CTempDir& program) {
  WriteFile(program / "standard_game.feel",
            "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n\n");
}

// The environment of a run of the game's main in this process on a copy of the demo data: its program
// folder, software GL, no sound device, the fixed frame step and a single-instance name of the test's
// own (other games of the suite run side by side); the data folder becomes the working folder. False
// when it cannot.
inline bool EnterDemoRun(const CTempDir& program, const CTempDir& data, const std::string& instance) {
  setenv("GAME_PROGRAM_DIR", program.Folder().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("GAME_FIXED_FRAME_STEP", kDemoFrameStep, 1);
  setenv("GAME_INSTANCE_NAME", instance.c_str(), 1);
  return chdir(data.Folder().c_str()) == 0;
}

// What the next test must not inherit of the run's environment; the working folder goes back to the
// shipped data. False when it cannot.
inline bool LeaveDemoRun() {
  unsetenv("GAME_FIXED_FRAME_STEP");
  unsetenv("GAME_INSTANCE_NAME");
  return chdir(ENGINE_DATA_DIR) == 0;
}

// What a driver puts between the level and itself for a test that does not watch the level's
// cutscenes: both count as played, so the level's first frame skips the intro and the gate's trigger
// plays nothing; the level's frames and pictures are those of a level without them.
inline constexpr const char* kDemoWithoutCutscenes = "gDemoIntroPlayed, gDemoGatePlayed = 1, 1\n";

// The level script of the shipped data followed by the driver; the level's cutscenes play only when
// the test keeps them.
inline void AppendDemoDriver(const CTempDir& data, const char* driver, bool keepCutscenes = false) {
  const std::string level =
      ReadFile(std::filesystem::path(ENGINE_DATA_DIR) / "scenes" / "demo.scene" / "_local.lua");
  WriteFile(data / "scenes/demo.scene/_local.lua",
            level + "\n" + (keepCutscenes ? "" : kDemoWithoutCutscenes) + driver);
}

// Frame-counting wrapper of the level's per-frame call; Shot saves the frame under the program folder at
// half size (320 x 240), which keeps the reference images small.
#define DEMO_DRIVER_HEAD                                                                                  \
  "local e2eFrame = 0\n"                                                                                  \
  "local function Shot(name)\n"                                                                           \
  "  gGame:RenderToBackBufferAndMakeScreenshot(name .. '.tga', 320, 240)\n"                               \
  "  gConsole:print('e2e: picture ' .. name)\n"                                                           \
  "end\n"                                                                                                 \
  "local function Distances(object)\n"                                                                    \
  "  local d = {}\n"                                                                                      \
  "  for id = 16, 19 do d[#d + 1] = gObjectManager:distance(object, gObjectManager:FindObjectByID(id)) "  \
  "end\n"                                                                                                 \
  "  return string.format('%.2f %.2f %.2f %.2f', d[1], d[2], d[3], d[4])\n"                               \
  "end\n"                                                                                                 \
  "local function Crates()\n"                                                                             \
  "  local count, at = 0, ''\n"                                                                           \
  "  for id = 1, 1000 do\n"                                                                               \
  "    local object = gObjectManager:FindObjectByID(id)\n"                                                \
  "    if object and object:GetTemplateName() == 'supply_crate' then\n"                                   \
  "      count, at = count + 1, at .. ' at ' .. Distances(object)\n"                                      \
  "    end\n"                                                                                             \
  "  end\n"                                                                                               \
  "  return count .. at\n"                                                                                \
  "end\n"                                                                                                 \
  "local function Places()\n"                                                                             \
  "  local at = ''\n"                                                                                     \
  "  for _, name in ipairs({'CrateStack_1', 'CrateStack_2', 'CrateStack_3', 'Car'}) do\n"                 \
  "    local p = gObjectManager:FindObjectByName(name):GetPosition()\n"                                   \
  "    at = at .. string.format(' %s %.0f %.0f %.0f', name, p.x, p.y, p.z)\n"                             \
  "  end\n"                                                                                               \
  "  return at\n"                                                                                         \
  "end\n"                                                                                                 \
  "local function State()\n"                                                                              \
  "  return string.format('distances %s moves %d music %d guard damage %d down %d places%s crates %s',\n" \
  "                       Distances(gObjectManager:FindObjectByID(20)), gDemoMoves, gDemoMusic,\n"        \
  "                       gDemoGuardDamage or -1, gDemoGuardDown or -1, Places(), Crates())\n"            \
  "end\n"                                                                                                 \
  "local levelUpdate = DemoLevel.GameUpdateCallback\n"

// The driver's hold at a key frame: it writes "e2e-at-<frame>" into the data folder and waits for the
// test's "e2e-go-<frame>" (written once the frame's keys are pushed), so that keys change at the same
// frames in every run.
#define DEMO_HOLD_FUNCTION                                     \
  "local function Hold(frame)\n"                               \
  "  local at = io.open('e2e-at-' .. frame, 'w')\n"            \
  "  at:write('at')\n"                                         \
  "  at:close()\n"                                             \
  "  for i = 1, 50000000 do\n"                                 \
  "    local go = io.open('e2e-go-' .. frame, 'r')\n"          \
  "    if go then go:close() return end\n"                     \
  "  end\n"                                                    \
  "  gConsole:print('e2e: no keys came at frame ' .. frame)\n" \
  "end\n"

// The frames as the entries of a Lua set: "[5] = true, [12] = true, ".
template <typename Frames>
std::string LuaFrameSet(const Frames& frames) {
  std::string set;
  for (int frame : frames) set += "[" + std::to_string(frame) + "] = true, ";
  return set;
}

// The recording run: the first frame, the frame after the four scripted moves, the interface a little
// later, the music stopped, and the frame of the savegame.
inline constexpr const char* kDemoRecordDriver = DEMO_DRIVER_HEAD
    "local saving = false\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  if saving then return end  -- the save pauses the game, which runs one update inside it\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 2 then Shot('demo_first_frame') end\n"
    "  if e2eFrame == 46 then\n"
    "    Shot('demo_after_move')\n"
    "    local box = gObjectManager:FindObjectByID(23):GetPosition()\n"
    "    gConsole:print(string.format('e2e: falling box at %.1f %.1f %.1f', box.x, box.y, box.z))\n"
    "  end\n"
    "  if e2eFrame == 50 then Shot('demo_interface') end\n"
    "  if e2eFrame == 52 then self:ToggleMusic() end\n"
    "  if e2eFrame == 60 then\n"
    "    Shot('demo_before_save')\n"
    "    saving = true\n"
    "    local saved = gSceneLoader:SaveGame('savegame-1')\n"
    "    saving = false\n"
    "    gConsole:print('e2e: saved ' .. tostring(saved) .. ' at ' .. State())\n"
    "  end\n"
    "  if e2eFrame == 61 then gConsole:print('e2e: done') end\n"
    "end\n";

// The fresh run: it loads the savegame at its second frame and saves the first frame after the load.
inline constexpr const char* kDemoLoadDriver = DEMO_DRIVER_HEAD
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if not e2eLoading then\n"
    "    if e2eFrame == 2 then\n"
    "      e2eLoading = 1\n"
    "      gConsole:print('e2e: load ' .. tostring(gSceneLoader:LoadGame('savegame-1')))\n"
    "    end\n"
    "  elseif e2eFrame == 1 then\n"
    "    Shot('demo_after_load')\n"
    "    gConsole:print('e2e: loaded at ' .. State())\n"
    "    gConsole:print('e2e: done')\n"
    "  end\n"
    "end\n";

// The camera locked where start-up puts it, looking over the whole level from its edge (instead of
// behind the player): a view the pictures and the sound of the lights and the column's hum are measured
// in.
#define DEMO_LOCK_START_CAMERA                                                                               \
  "    gGameControl:UseLockedCamera(CVector3:instance(4000, 18, 4000), CVector3:instance(0, 180, 0), 250)\n" \
  "    gGameControl:ApplyCamera(0, 0)\n"

// The lighting run: one picture of the level at its second frame, through the locked start-up camera,
// with the car hidden (it stands in the lamp's light in front of the measured floor).
inline constexpr const char* kDemoLightDriver = DEMO_DRIVER_HEAD
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 1 then\n" DEMO_LOCK_START_CAMERA
    "    gObjectManager:FindObjectByName('Car'):Hide(true, true)\n"
    "  end\n"
    "  if e2eFrame == 2 then Shot('demo_lit') end\n"
    "  if e2eFrame == 3 then gConsole:print('e2e: done') end\n"
    "end\n";

// The hum run: the music stays off from the start, so the column's looped wave is the only sound; the
// level's sound key turns it off at frame 25.
inline constexpr const char* kDemoHumDriver =
    "gDemoMusic = 0\n"
    "local e2eFrame = 0\n"
    "local levelUpdate = DemoLevel.GameUpdateCallback\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 25 then self:ToggleMusic() end\n"
    "  if e2eFrame == 30 then gConsole:print('e2e: done') end\n"
    "end\n";

#ifdef GAME_BINARY
// One run of the real game program ("game window console") in the data copy, with its own program
// folder and single-instance name, on the fixed frame step: the game renders its sound frame by frame in
// lock step with the game clock and captures it into the wave file (GAME_SOUND_CAPTURE).
class CDemoGame {
 public:
  CDemoGame(const CTempDir& program, const CTempDir& data, std::string instance)
      : program_(program), data_(data), instance_(std::move(instance)) {}
  CDemoGame(const CDemoGame&) = delete;
  CDemoGame& operator=(const CDemoGame&) = delete;
  ~CDemoGame() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // An empty wave path captures nothing.
  bool Start(const std::filesystem::path& wav) {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen",
                                    "GAME_PROGRAM_DIR=" + program_.Folder(),
                                    "GAME_INSTANCE_NAME=" + instance_,
                                    "LIBGL_ALWAYS_SOFTWARE=1",
                                    "ALSOFT_DRIVERS=null",
                                    std::string("GAME_FIXED_FRAME_STEP=") + kDemoFrameStep};
    if (!wav.empty()) env.push_back("GAME_SOUND_CAPTURE=" + wav.string());
    const char* ours[] = {
        "SDL_VIDEODRIVER=", "GAME_PROGRAM_DIR=",      "GAME_INSTANCE_NAME=",    "ALSOFT_DRIVERS=",
        "ALSOFT_CONF=",     "GAME_FIXED_FRAME_STEP=", "LIBGL_ALWAYS_SOFTWARE=", "GAME_SOUND_CAPTURE="};
    for (char** e = environ; *e; ++e) {
      bool replaced = false;
      for (const char* name : ours) replaced = replaced || std::strncmp(*e, name, std::strlen(name)) == 0;
      if (!replaced) env.emplace_back(*e);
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
    if (error != 0) pid_ = -1;
    return error == 0;
  }

  std::string Log() const { return ReadFile(program_ / "console_output.html"); }
  pid_t Pid() const { return pid_; }

  // Waits for the text in the log; false when the game ends without it or at the test's deadline.
  bool WaitForLog(const std::string& text) const {
    WaitUntilDeadline([&] { return Log().find(text) != std::string::npos || Ended(); });
    return Log().find(text) != std::string::npos;
  }

  // SIGTERM and the wait for the end (up to the test's deadline): the exit status (-1 when the game did
  // not exit by itself), and the seconds from the signal to the end.
  int Terminate(double& seconds) {
    if (pid_ <= 0) return -1;
    const auto sent = std::chrono::steady_clock::now();
    if (!ended_) kill(pid_, SIGTERM);
    if (!WaitUntilDeadline([&] { return Ended(); })) return -1;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    pid_ = -1;
    ended_ = false;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // SIGTERM and the wait for the orderly end (up to the test's deadline): true with the exit status 0.
  bool StopCleanly() {
    if (pid_ <= 0) return false;
    if (!ended_) kill(pid_, SIGTERM);
    if (!WaitUntilDeadline([&] { return Ended(); })) return false;
    pid_ = -1;
    ended_ = false;
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  }

 private:
  // Whether the game has exited (its status kept once it is reaped).
  bool Ended() const {
    if (pid_ <= 0) return true;
    if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }

  const CTempDir& program_;
  const CTempDir& data_;
  std::string instance_;
  pid_t pid_ = -1;
  mutable bool ended_ = false;
  mutable int status_ = 0;
};
#endif

// The samples of a wave file the wave writer wrote (16-bit or float), all channels interleaved, as
// floats in -1..1; the rate and channel count come back. An unfinished header (sizes 0) reads to the end.
inline std::vector<float> ReadWave(const std::filesystem::path& path, int& rate, int& channels) {
  const std::string bytes = ReadFile(path);
  std::vector<float> samples;
  rate = channels = 0;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return samples;
  const auto u16 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  uint32_t format = 0, bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    size_t size = u32(at + 4);
    if (bytes.compare(at, 4, "fmt ") == 0 && at + 24 <= bytes.size()) {
      format = u16(at + 8);
      channels = static_cast<int>(u16(at + 10));
      rate = static_cast<int>(u32(at + 12));
      bits = u16(at + 22);
      if (format == 0xFFFE && size >= 26 && at + 34 <= bytes.size()) format = u16(at + 32);
    } else if (bytes.compare(at, 4, "data") == 0) {
      if (size == 0 || at + 8 + size > bytes.size()) size = bytes.size() - at - 8;
      const size_t step = bits / 8;
      for (size_t i = at + 8; step > 0 && i + step <= at + 8 + size; i += step) {
        if (format == 3 && bits == 32) {
          float value;
          std::memcpy(&value, bytes.data() + i, 4);
          samples.push_back(value);
        } else if (format == 1 && bits == 16) {
          samples.push_back(static_cast<float>(static_cast<int16_t>(u16(i))) / 32768.0f);
        }
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

}  // namespace test
