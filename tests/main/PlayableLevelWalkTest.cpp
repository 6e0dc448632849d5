// The playable demo level in the real game, headless, on the fixed frame step: keys pressed at fixed
// frames walk the player "Hero" from its start over the floor and the terrain to the gate. Each run is a
// fresh process (this test program started again on a hidden test) that runs the game's main and
// presses the keys in its SDL queue; the level's driver holds the game at every frame where keys change
// until the keys are in, so the input is the same frame for frame in every run. The test compares the
// player's positions with the recorded ones and between two runs (to the last bit), looks at a picture
// of the figure walking on the terrain, listens to its footsteps and to the silence while it stands,
// and sees the box dropped into the pond float.
#include <SDL.h>
#include <gtest/gtest.h>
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
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "game/Program.h"
#include "tests/main/DemoLevelDriver.h"
#include "tests/main/InProcessInput.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::CKeyStep;
using test::HoldFrames;

// The keys of the walk, by the frame after which they change: the slow-down key once (the player starts
// in its run and walks after it); the step key D, which moves the player to the north-west of the
// camera's view (the figure's heading of 47 degrees); forward with it, nearly north along the floor's
// west side past the screen; forward alone, to the north-east up to the gate; all keys let go; a jump.
constexpr CKeyStep kWalk[] = {
    {10, SDL_SCANCODE_C, true},      {11, SDL_SCANCODE_C, false},      {20, SDL_SCANCODE_D, true},
    {45, SDL_SCANCODE_W, true},      {110, SDL_SCANCODE_D, false},     {125, SDL_SCANCODE_W, false},
    {185, SDL_SCANCODE_SPACE, true}, {186, SDL_SCANCODE_SPACE, false},
};
constexpr int kReleaseFrame = 125;
constexpr int kJumpFrame = 185;
constexpr int kLastFrame = 200;
constexpr int kShotFrame = 100;

// The driver: the level's other sounds off (music, hum, the turret, the guard's call), the player's and
// the pond box's places every fifth frame with every bit of their numbers, a picture mid-walk, and the
// hold at the key frames: it writes "e2e-at-<frame>" into the data folder and waits for
// "e2e-go-<frame>".
std::string WalkDriver() {
  const std::string holds = test::LuaFrameSet(HoldFrames(kWalk, kLastFrame));
  return std::string(DEMO_DRIVER_HEAD) + "local holds = {" + holds +
         "}\n"
         "local hero, pondBox\n"
         "function DemoPerson:OnPlayerSeen() end\n"
         "gDemoGuardCalm = 1\n" DEMO_HOLD_FUNCTION
         "function DemoLevel:GameUpdateCallback()\n"
         "  levelUpdate(self)\n"
         "  e2eFrame = e2eFrame + 1\n"
         "  if e2eFrame == 1 then\n"
         "    if gDemoMusic == 1 or gDemoHum == 1 then self:ToggleMusic() end\n"
         "    self:DeleteTimerCalls('TurretShot')\n"
         "    for id = 1, 200 do\n"
         "      local o = gObjectManager:FindObjectByID(id)\n"
         "      if o and o.Name == 'Hero' then hero = o end\n"
         "      if o and o.Name == 'PondBox' then pondBox = o end\n"
         "    end\n"
         "  end\n"
         "  if hero and e2eFrame % 5 == 0 then\n"
         "    local p = hero:GetPosition()\n"
         "    gConsole:print(string.format('e2e: frame %d hero %.17g %.17g %.17g', e2eFrame, p.x, p.y, "
         "p.z))\n"
         "  end\n"
         "  if pondBox and e2eFrame % 5 == 0 then\n"
         "    local p = pondBox:GetPosition()\n"
         "    gConsole:print(string.format('e2e: frame %d pondbox %.3f %.3f %.3f', e2eFrame, p.x, p.y, "
         "p.z))\n"
         "  end\n"
         "  if e2eFrame == " +
         std::to_string(kShotFrame) +
         " then\n"
         "    Shot('playable_walk')\n"
         "    local c = gGameControl:GetCameraPosition()\n"
         "    gConsole:print(string.format('e2e: frame %d camera %.3f %.3f %.3f', e2eFrame, c.x, c.y, c.z))\n"
         "  end\n"
         "  if e2eFrame == " +
         std::to_string(kWalk[2].frame) + " or e2eFrame == " + std::to_string(kReleaseFrame) +
         " or e2eFrame == " + std::to_string(kJumpFrame) +
         " then\n"
         "    gConsole:print(string.format('e2e: frame %d time %.6f', e2eFrame, "
         "gGame.CurrentFrameTime:tonumber()))\n"
         "  end\n"
         "  if holds[e2eFrame] then Hold(e2eFrame) end\n"
         "end\n";
}

// One run, in the process the parent started: the game's main with the keys pressed at their frames.
TEST(PlayableLevelWalkRun, DISABLED_OneRun) {
  const char* program = std::getenv("WALK_PROGRAM_DIR");
  const char* data = std::getenv("WALK_DATA_DIR");
  ASSERT_TRUE(program && data);
  ASSERT_EQ(chdir(data), 0);
  const fs::path folder = data;
  bool held = true;
  std::thread user([&] { held = test::PlayKeysThenQuit(folder, kWalk, kLastFrame); });
  const int code = test::RunGameMain("window console");
  user.join();
  ASSERT_TRUE(held);
  EXPECT_EQ(code, 0);
}

// The parent's side of a run: a data copy with the driver, the program folder with the player's
// settings, and this program started on the hidden test.
class CWalkRun {
 public:
  explicit CWalkRun(const std::string& name) : name_(name) {
    test::CopyDemoData(data_);
    test::AppendDemoDriver(data_, WalkDriver().c_str());
    test::WriteDemoLocalSettings(program_);
  }

  bool Run() {
    std::vector<std::string> env = {
        "SDL_VIDEODRIVER=offscreen",
        "LIBGL_ALWAYS_SOFTWARE=1",
        "ALSOFT_DRIVERS=null",
        "ALSOFT_CONF=",
        "GAME_SOUND_CAPTURE=" + (program_ / "walk.wav").string(),
        "GAME_PROGRAM_DIR=" + program_.Folder(),
        "GAME_INSTANCE_NAME=stellwright-walk-" + name_ + "." + std::to_string(getpid()),
        std::string("GAME_FIXED_FRAME_STEP=") + test::kDemoFrameStep,
        "WALK_PROGRAM_DIR=" + program_.Folder(),
        "WALK_DATA_DIR=" + data_.Folder()};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const size_t equals = entry.find('=');
      bool ours = false;
      for (const std::string& mine : env)
        ours = ours || mine.compare(0, equals + 1, entry, 0, equals + 1) == 0;
      if (!ours) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=PlayableLevelWalkRun.DISABLED_OneRun";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string Log() const { return test::ReadFile(program_ / "console_output.html"); }

  // The player's place at every fifth frame, as the driver printed it.
  std::map<int, std::string> HeroLines() const {
    std::map<int, std::string> lines;
    const std::string log = Log();
    for (size_t at = log.find("e2e: frame "); at != std::string::npos; at = log.find("e2e: frame ", at + 1)) {
      const std::string line = log.substr(at, log.find_first_of("\n<", at) - at);
      int frame = 0;
      if (line.find(" hero ") != std::string::npos && std::sscanf(line.c_str(), "e2e: frame %d", &frame) == 1)
        lines[frame] = line;
    }
    return lines;
  }

  // x, y, z of the player (what == "hero") or the pond box at the frame; false when not logged.
  bool At(const char* what, int frame, double xyz[3]) const {
    const std::string log = Log();
    const std::string key = "e2e: frame " + std::to_string(frame) + " " + what + " ";
    const size_t at = log.find(key);
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at + key.size(), "%lf %lf %lf", &xyz[0], &xyz[1], &xyz[2]) == 3;
  }

  // The game time in seconds the driver printed at the frame; false when not logged.
  bool Time(int frame, double& seconds) const {
    const std::string log = Log();
    const std::string key = "e2e: frame " + std::to_string(frame) + " time ";
    const size_t at = log.find(key);
    return at != std::string::npos && std::sscanf(log.c_str() + at + key.size(), "%lf", &seconds) == 1;
  }

  const test::CTempDir& Program() const { return program_; }

 private:
  std::string name_;
  test::CTempDir program_;
  test::CTempDir data_;  // apart from the program folder: mounts may not overlap
};

// The 16-bit or float samples of the wave writer's file, mixed down to one channel; the rate comes back.
std::vector<float> ReadMono(const fs::path& path, int& rate) {
  const std::string bytes = test::ReadFile(path);
  std::vector<float> samples;
  rate = 0;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return samples;
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16);
  };
  int format = 0, bits = 0, channels = 1;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    size_t size = u32(at + 4);
    if (id == "fmt ") {
      format = u16(at + 8);
      channels = std::max<int>(1, u16(at + 10));
      rate = static_cast<int>(u32(at + 12));
      bits = u16(at + 22);
      if (format == 0xFFFE && size >= 26) format = u16(at + 32);
    } else if (id == "data") {
      if (size == 0 || at + 8 + size > bytes.size()) size = bytes.size() - at - 8;
      const size_t step = static_cast<size_t>(bits / 8) * static_cast<size_t>(channels);
      for (size_t i = at + 8; step > 0 && i + step <= at + 8 + size; i += step) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
          const size_t s = i + static_cast<size_t>(c * bits / 8);
          if (format == 3 && bits == 32) {
            float value;
            std::memcpy(&value, bytes.data() + s, 4);
            sum += value;
          } else if (format == 1 && bits == 16) {
            sum += static_cast<int16_t>(u16(s)) / 32768.0f;
          }
        }
        samples.push_back(sum / static_cast<float>(channels));
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

// The loudness (root mean square) of the samples from `from` to `to` seconds in windows of 20 ms.
std::vector<double> Levels(const std::vector<float>& samples, int rate, double from, double to) {
  std::vector<double> levels;
  const size_t window = static_cast<size_t>(rate / 50);
  const size_t first = static_cast<size_t>(std::max(0.0, from) * rate);
  const size_t last = std::min(samples.size(), static_cast<size_t>(std::max(0.0, to) * rate));
  for (size_t at = first; window > 0 && at + window <= last; at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    levels.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  return levels;
}

// The player's recorded ground positions (x, z) at game times (frames of 0.1 s), from a run of the level:
// standing until frame 20, stepping aside to the north-west, walking north by the floor's west side, a
// last stretch to the north-east that slides along the gate's west pillar into its opening up to frame 125,
// standing after it.
struct CRecorded {
  int frame;
  double x, z;
};
constexpr CRecorded kRecorded[] = {
    {20, 3943.00, 3941.00},  {45, 3926.44, 3959.33},  {80, 3928.69, 4008.46},
    {110, 3930.46, 4050.06}, {125, 3949.32, 4067.35}, {185, 3949.38, 4067.29},
};

TEST(PlayableLevelWalk, ScriptedKeysWalkTheHeroToTheGateTheSameInEveryRun) {
  CWalkRun first("first"), second("second");
  ASSERT_TRUE(first.Run()) << first.Log();
  ASSERT_TRUE(second.Run()) << second.Log();
  const std::string log = first.Log();
  EXPECT_EQ(log.find("e2e: no keys came"), std::string::npos) << log;
  EXPECT_FALSE(test::HasScriptError(log)) << log;

  // The same input gives the same places, every bit of them, at every fifth frame.
  const std::map<int, std::string> a = first.HeroLines(), b = second.HeroLines();
  ASSERT_GE(a.size(), static_cast<size_t>(kLastFrame / 5 - 1)) << log;
  EXPECT_EQ(a, b);

  // The walk itself, against the recorded places; at the end the player stands before the gate.
  std::string walked;
  for (const auto& [frame, line] : a) walked += line + "\n";
  for (const CRecorded& r : kRecorded) {
    double p[3];
    ASSERT_TRUE(first.At("hero", r.frame, p)) << r.frame << "\n" << log;
    EXPECT_LT(std::hypot(p[0] - r.x, p[2] - r.z), 3.0)
        << "frame " << r.frame << " at " << p[0] << " " << p[2] << "\n"
        << walked;
  }
  // The slow-down key made it walk: its first stretch, on the step key alone, went at the walk's side
  // speed (10 a second), not the run's (35).
  double from[3], to[3];
  ASSERT_TRUE(first.At("hero", 20, from));
  ASSERT_TRUE(first.At("hero", 45, to));
  EXPECT_NEAR(std::hypot(to[0] - from[0], to[2] - from[2]) / 2.5, 10.0, 1.5) << walked;
  double end[3], released[3], stood[3];
  ASSERT_TRUE(first.At("hero", kJumpFrame, end));
  ASSERT_TRUE(first.At("hero", kReleaseFrame, released));
  ASSERT_TRUE(first.At("hero", kReleaseFrame + 10, stood));
  EXPECT_LT(std::hypot(end[0] - 3950.0, end[2] - 4070.0), 25.0) << end[0] << " " << end[2];
  // Let go at the gate, the hero stands a second later no farther on than the frame's step it still
  // walks (the game sees the key go up at the next frame) and the short slowing down; a pillar of the
  // gate may take that step. It stays there until the jump.
  double before[3];
  ASSERT_TRUE(first.At("hero", kReleaseFrame - 5, before));
  const double step = std::hypot(released[0] - before[0], released[2] - before[2]) / 5;
  EXPECT_LT(std::hypot(stood[0] - released[0], stood[2] - released[2]), 1.5 * step + 0.3)
      << "the player moved on\n"
      << walked;
  EXPECT_NEAR(stood[1], released[1], 0.3) << walked;
  EXPECT_LT(std::hypot(end[0] - stood[0], end[2] - stood[2]), 0.05) << "the player walked on\n" << walked;

  // The jump key: half a second later the player is well above the ground it stood on.
  double jumped[3];
  ASSERT_TRUE(first.At("hero", kJumpFrame + 5, jumped));
  EXPECT_GT(jumped[1], end[1] + 3.0) << walked;

  // The box dropped into the pond comes to rest afloat: its bottom (its origin) a little under the
  // surface at -2, far above the pond's bottom at -14.
  double box[3], later[3];
  ASSERT_TRUE(first.At("pondbox", 120, box)) << log;
  ASSERT_TRUE(first.At("pondbox", kLastFrame, later));
  EXPECT_NEAR(later[1], -2.15, 0.3) << "not afloat at the surface";
  EXPECT_NEAR(later[1], box[1], 0.2) << "not at rest";

  // The third-person camera went with the player: the point it orbits is the player's.
  double camera[3], heroAt[3];
  ASSERT_TRUE(first.At("camera", kShotFrame, camera)) << log;
  ASSERT_TRUE(first.At("hero", kShotFrame, heroAt));
  EXPECT_LT(std::hypot(camera[0] - heroAt[0], camera[2] - heroAt[2]), 3.0);

  // The figure mid-walk on the two-textured terrain, its legs apart.
  test::CRgbImage frame;
  ASSERT_TRUE(test::ReadTga24((first.Program() / "playable_walk.tga").string(), frame));
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "playable_walk", frame, 8, 100);

  // Footsteps while the player walks, silence while it stands. The captured sound follows the game
  // clock from the main loop's first frame, so the game times the driver printed at the walk's first
  // key, the release and the jump are the places in the wave.
  double walkStart = 0, standStart = 0, standEnd = 0;
  ASSERT_TRUE(first.Time(kWalk[2].frame, walkStart)) << log;
  ASSERT_TRUE(first.Time(kReleaseFrame, standStart)) << log;
  ASSERT_TRUE(first.Time(kJumpFrame, standEnd)) << log;
  EXPECT_NEAR(standStart - walkStart, (kReleaseFrame - kWalk[2].frame) * 0.1, 1e-3) << walkStart;
  int rate = 0;
  const std::vector<float> samples = ReadMono(first.Program() / "walk.wav", rate);
  ASSERT_GT(rate, 0) << "no wave written";
  ASSERT_GT(static_cast<double>(samples.size()) / rate, standEnd) << "the wave ends before the jump";
  // 21 steps of the walk's 10.5 s of game time, each wave 0.08 s long: heard for at least 0.8 s in all.
  const std::vector<double> walking = Levels(samples, rate, walkStart, standStart);
  const auto heard = std::count_if(walking.begin(), walking.end(), [](double level) { return level > 0.02; });
  EXPECT_GE(heard, 40) << "footsteps while walking, in windows of 20 ms of " << walking.size();
  double loudest = 0;
  for (double level : Levels(samples, rate, standStart + 0.3, standEnd - 0.1))
    loudest = std::max(loudest, level);
  EXPECT_LT(loudest, 1e-3) << "sound while the player stands";
}

}  // namespace
