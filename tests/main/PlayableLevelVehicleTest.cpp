// The demo level's car in the real game, this process pressing keys in the game's SDL queue: the use
// key gets the hero in, the held forward key drives the car and its automatic gearbox shifts up, the use
// key again gets the hero out beside it; the engine's drone, captured frame by frame, rises
// in pitch with the revolutions; the vehicle camera's picture of the parked car; and the held forward key
// drives the car off the floor and up the terrain's slope south of it, with a picture of it there.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game/Program.h"
#include "tests/main/DemoLevelDriver.h"
#include "tests/main/InProcessInput.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"

namespace {

using test::PushKeyState;
using test::WaitFor;

namespace fs = std::filesystem;

// Every frame from frame 20 on: the car's ground position, gear, revolutions and the drone's pitch,
// whether the player drives it, the camera's eye and the hero's ground positions. The level's sound (music
// and hum) stays off, so the engine is the one sound.
#define CAR_DRIVER_HEAD                                                                                  \
  DEMO_DRIVER_HEAD                                                                                       \
  "gDemoMusic, gDemoHum, gDemoGuardCalm = 0, 0, 1\n"                                                     \
  "local car, hero, gear\n"                                                                              \
  "local function CarLine()\n"                                                                           \
  "  local p, c, h = car:GetPosition(), gGameControl:GetRotatedCameraPosition(), hero:GetPosition()\n"   \
  "  local v = gGameControl:GetPlayerVehicle()\n"                                                        \
  "  gConsole:print(string.format('e2e: car %d %.2f %.2f rpm %d pitch %.3f driving %d "                  \
  "camera %.2f %.2f hero %.2f %.2f',\n"                                                                  \
  "    e2eFrame, p.x, p.z, car:GetVehicleRPM(), car:EnginePitch(), v and 1 or 0, c.x, c.z, h.x, h.z))\n" \
  "end\n"                                                                                                \
  "local function Watch()\n"                                                                             \
  "  car = car or gObjectManager:FindObjectByName('Car')\n"                                              \
  "  hero = hero or gObjectManager:FindObjectByID(24)\n"                                                 \
  "  local g = string.char(car:GetGearSymbol())\n"                                                       \
  "  if g ~= gear then gear = g; gConsole:print('e2e: gear ' .. g) end\n"                                \
  "  if e2eFrame >= 20 then CarLine() end\n"                                                             \
  "end\n"

// The hero is put behind the car (34 units from its middle) at frame 10. The keys change at the
// driver's holds, the n-th named n: the use key goes down (1, frame 20) and up (2, frame 24); 15 frames
// after the hero got in the forward key goes down (3); at second gear it goes up and the handbrake on
// (4); once the car has stood for ten frames the handbrake goes off and the use key down (5), and up
// again four frames later (6); 15 frames after the hero got out the game ends (7). A driver that does not
// get there by frame 1200 logs where it stood and plays its remaining holds at once.
constexpr int kDriveHolds = 7;
constexpr const char* kDriveDriver = CAR_DRIVER_HEAD DEMO_HOLD_FUNCTION
    "local step, since, entered, left, track = 0, nil, nil, nil, {}\n"
    "local function Next()\n"
    "  step = step + 1\n"
    "  since = e2eFrame\n"
    "  Hold(step)\n"
    "end\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  Watch()\n"
    "  if e2eFrame == 10 then\n"
    "    hero:Teleport3(CVector3:instance(4045, 0, 3985), CVector3:instance(0, 47, 0))\n"
    "  end\n"
    "  local driving = gGameControl:GetPlayerVehicle() ~= nil\n"
    "  local p = car and car:GetPosition()\n"
    "  if p then table.insert(track, {x = p.x, z = p.z}) end\n"
    "  if #track > 10 then table.remove(track, 1) end\n"
    "  local stands = #track == 10 and\n"
    "    math.sqrt((track[10].x - track[1].x)^2 + (track[10].z - track[1].z)^2) < 0.2\n"
    "  if step == 2 and driving and not entered then entered = e2eFrame end\n"
    "  if step == 6 and not driving and not left then left = e2eFrame end\n"
    "  if (step == 0 and e2eFrame == 20) or (step == 1 and e2eFrame == since + 4) or\n"
    "     (step == 2 and entered and e2eFrame == entered + 15) or (step == 3 and gear == '2') or\n"
    "     (step == 4 and stands) or (step == 5 and e2eFrame == since + 4) or\n"
    "     (step == 6 and left and e2eFrame == left + 15) then\n"
    "    Next()\n"
    "  elseif e2eFrame == 1200 and step < 7 then\n"
    "    gConsole:print('e2e: gave up after hold ' .. step)\n"
    "    while step < 7 do Next() end\n"
    "  end\n"
    "end\n";

// The level's own script gets the hero in at frame 3 (no key); 30 frames later the parked car is seen
// through the vehicle camera.
constexpr const char* kParkedDriver = CAR_DRIVER_HEAD
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  Watch()\n"
    "  if e2eFrame == 3 then car:GetIn(hero) end\n"
    "  if e2eFrame == 33 then Shot('demo_car_parked') end\n"
    "  if e2eFrame == 34 then gConsole:print('e2e: done') end\n"
    "end\n";

// The climb, at the same frames in every run: the level holds at frames 30, 34 and 40 (it writes
// "e2e-at-<frame>" into the data folder and waits for "e2e-go-<frame>") while the keys change: the use key
// goes down at 30 and up at 34, and the forward key goes down at 40 and stays down. Until frame 50 the
// car's throttle is locked at 0; then the level puts the car on the floor's south edge, heading south (-z)
// towards the slope, whose foot is 47 units ahead, and lets the key drive it. Every frame from then on
// logs the car's place and its signed speed along its heading. 24 frames later, half way up the slope, a
// camera locked east of it takes the picture, and the car is held again before it reaches the slope's top,
// where the terrain ends.
constexpr int kSlopeHolds[] = {30, 34, 40, 75};
// The car is put at `start` (the script arguments of Teleport3) instead of the floor's south edge.
std::string SlopeDriver(
    const char* start = "CVector3:instance(4020, 8, 3957), CVector3:instance(0, 180, 0)") {
  return std::string(
      CAR_DRIVER_HEAD DEMO_HOLD_FUNCTION
      "local climb\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  Watch()\n"
      "  if e2eFrame == 10 then\n"
      "    hero:Teleport3(CVector3:instance(4045, 0, 3985), CVector3:instance(0, 47, 0))\n"
      "  end\n"
      "  if gGameControl:GetPlayerVehicle() and e2eFrame < 50 then\n"
      "    gGameControl:LockVehicleControl(false, true, false)\n"
      "  end\n"
      "  if e2eFrame == 50 then\n"
      "    car:Teleport3(" +
      std::string(start) +
      ")\n"
      "    gGameControl:LockVehicleControl(false, false, false)\n"
      "    climb = e2eFrame\n"
      "    gConsole:print('e2e: at the slope')\n"
      "  end\n"
      "  if climb then\n"
      "    local p, h = car:GetPosition(), hero:GetPosition()\n"
      "    gConsole:print(string.format('e2e: slope %d %.2f %.2f %.2f speed %.3f hero %.2f', e2eFrame - climb,\n"
      "                                 p.x, p.y, p.z, car:GetVehicleVelocity(), h.y))\n"
      "    if e2eFrame == climb + 24 then\n"
      "      gGameControl:UseLockedCamera(CVector3:instance(4075, 28, 3880), CVector3:instance(0, 90, 0), "
      "50)\n"
      "      gGameControl:ApplyCamera(0, 0)\n"
      "      Shot('demo_car_slope')\n"
      "    end\n"
      "    if e2eFrame == climb + 25 then gGameControl:LockVehicleControl(false, true, true) end\n"
      "    if e2eFrame == climb + 26 then car:GetOut(hero) end\n"
      "    if e2eFrame > climb + 26 then\n"
      "      local h = hero:GetPosition()\n"
      "      gConsole:print(string.format('e2e: out %d %.2f %.2f %.2f', e2eFrame - climb, h.x, h.y, h.z))\n"
      "    end\n"
      "    if e2eFrame == climb + 50 then gConsole:print('e2e: done') end\n"
      "  end\n"
      "  if e2eFrame == 30 or e2eFrame == 34 or e2eFrame == 40 or e2eFrame == 75 then Hold(e2eFrame) end\n"
      "end\n");
}

// The log's lines that begin with `prefix` and that `read` takes (it answers false for a line it cannot
// read), in their order.
template <typename Line, typename Read>
std::vector<Line> LogLines(const std::string& log, const char* prefix, Read read) {
  std::vector<Line> lines;
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
    Line line;
    if (read(log.c_str() + at, line)) lines.push_back(line);
  }
  return lines;
}

// One line of the slope driver: the frame from the car's start, its place and its signed speed.
struct CSlopeLine {
  int frame = 0;
  double x = 0, y = 0, z = 0, speed = 0;
  double heroY = 0;  // the hero's height (hidden under the level while he drives)
};

std::vector<CSlopeLine> SlopeLines(const std::string& log) {
  return LogLines<CSlopeLine>(log, "e2e: slope ", [](const char* text, CSlopeLine& l) {
    return std::sscanf(text, "e2e: slope %d %lf %lf %lf speed %lf hero %lf", &l.frame, &l.x, &l.y, &l.z,
                       &l.speed, &l.heroY) == 6;
  });
}

// One driver line.
struct CCarLine {
  int frame = 0;
  double x = 0, z = 0;
  int rpm = 0;
  double pitch = 0;
  int driving = 0;
  double cameraX = 0, cameraZ = 0, heroX = 0, heroZ = 0;
};

std::vector<CCarLine> CarLines(const std::string& log) {
  return LogLines<CCarLine>(log, "e2e: car ", [](const char* text, CCarLine& l) {
    return std::sscanf(text, "e2e: car %d %lf %lf rpm %d pitch %lf driving %d camera %lf %lf hero %lf %lf",
                       &l.frame, &l.x, &l.z, &l.rpm, &l.pitch, &l.driving, &l.cameraX, &l.cameraZ, &l.heroX,
                       &l.heroZ) == 10;
  });
}

// The samples of a 16-bit or float WAV file mixed down to one channel; the rate comes back. A header
// the wave writer left unfinished (sizes 0) reads to the end.
std::vector<float> ReadMonoWav(const fs::path& path, int& rate) {
  const std::string bytes = test::ReadFile(path);
  std::vector<float> mono;
  rate = 0;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return mono;
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16);
  };
  int format = 0, bits = 0, channels = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    size_t size = u32(at + 4);
    if (id == "fmt ") {
      format = u16(at + 8);
      channels = u16(at + 10);
      rate = static_cast<int>(u32(at + 12));
      bits = u16(at + 22);
      if (format == 0xFFFE && size >= 26) format = u16(at + 32);
    } else if (id == "data") {
      if (size == 0 || at + 8 + size > bytes.size()) size = bytes.size() - at - 8;
      const size_t step = static_cast<size_t>(bits / 8);
      const size_t frame = step * static_cast<size_t>(std::max(channels, 1));
      for (size_t i = at + 8; step > 0 && i + frame <= at + 8 + size; i += frame) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
          const size_t s = i + static_cast<size_t>(c) * step;
          if (format == 3 && bits == 32) {
            float value;
            std::memcpy(&value, bytes.data() + s, 4);
            sum += value;
          } else if (format == 1 && bits == 16) {
            sum += static_cast<int16_t>(u16(s)) / 32768.0f;
          }
        }
        mono.push_back(sum / static_cast<float>(std::max(channels, 1)));
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return mono;
}

// One window of the wave: its level (root mean square) and, where it is audible, its fundamental in
// hertz (the shortest lag, between 1/600 and 1/80 s, at which the window repeats itself closely).
struct CWindow {
  double level = 0;
  double hertz = 0;
};

std::vector<CWindow> Windows(const std::vector<float>& samples, int rate) {
  std::vector<CWindow> windows;
  const size_t size = static_cast<size_t>(rate / 40);
  const size_t minLag = static_cast<size_t>(rate / 600), maxLag = static_cast<size_t>(rate / 80);
  for (size_t at = 0; rate > 0 && at + size + maxLag <= samples.size(); at += size) {
    CWindow w;
    double energy = 0;
    for (size_t i = at; i < at + size; ++i) energy += static_cast<double>(samples[i]) * samples[i];
    w.level = std::sqrt(energy / static_cast<double>(size));
    if (w.level > 0.005) {
      std::vector<double> r(maxLag + 2, 0.0);
      for (size_t lag = minLag; lag <= maxLag + 1; ++lag) {
        double xy = 0, yy = 0;
        for (size_t i = at; i < at + size; ++i) {
          xy += static_cast<double>(samples[i]) * samples[i + lag];
          yy += static_cast<double>(samples[i + lag]) * samples[i + lag];
        }
        r[lag] = xy / std::sqrt(energy * yy + 1e-12);
      }
      for (size_t lag = minLag + 1; lag <= maxLag; ++lag) {
        if (r[lag] > 0.8 && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
          w.hertz = static_cast<double>(rate) / static_cast<double>(lag);
          break;
        }
      }
    }
    windows.push_back(w);
  }
  return windows;
}

class PlayableLevelVehicle : public ::testing::Test {
 protected:
  // The fixed-step game renders its sound in lock step with the frames and captures it into one wave
  // file a run; OpenAL Soft probes no system output.
  static void SetUpTestSuite() {
    sound_ = new test::CTempDir();
    setenv("ALSOFT_DRIVERS", "null", 1);
  }
  static void TearDownTestSuite() {
    delete sound_;
    sound_ = nullptr;
  }
  void SetUp() override {
    test::CopyDemoData(data_);
    test::WriteDemoLocalSettings(program_);
    setenv("GAME_PROGRAM_DIR", program_.Folder().c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GAME_FIXED_FRAME_STEP", test::kDemoFrameStep, 1);
    setenv("GAME_SOUND_CAPTURE", Wave().c_str(), 1);
    setenv("GAME_INSTANCE_NAME", ("stellwright-demo-car." + std::to_string(getpid())).c_str(), 1);
    ASSERT_EQ(chdir(data_.Folder().c_str()), 0);
  }
  void TearDown() override {
    unsetenv("GAME_FIXED_FRAME_STEP");
    unsetenv("GAME_SOUND_CAPTURE");
    unsetenv("GAME_INSTANCE_NAME");
    ASSERT_EQ(chdir(ENGINE_DATA_DIR), 0);
  }

  std::string Log() const { return test::ReadFile(program_ / "console_output.html"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
  // Plays the slope driver with its keys at its holds (the use key at 30 and 34, the forward key held from 40
  // to 75) until it is done; the log.
  std::string PlaySlopeDriver(const std::string& driver) {
    test::AppendDemoDriver(data_, driver.c_str());
    const fs::path folder = data_.Path();
    bool held = true, done = false;
    std::thread user([&] {
      const std::vector<int> holds(std::begin(kSlopeHolds), std::end(kSlopeHolds));
      held = test::PlayHeldFrames(folder, holds, [](int frame) {
        if (frame == 30 || frame == 34) PushKeyState(SDL_SCANCODE_E, frame == 30);
        if (frame == 40 || frame == 75) PushKeyState(SDL_SCANCODE_W, frame == 40);
      });
      if (held) done = WaitFor([&] { return Logged("e2e: done"); });
      PushKeyState(SDL_SCANCODE_W, false);
      RequestGameQuit();
    });
    const int code = test::RunGameMain("window console");
    user.join();
    const std::string log = Log();
    EXPECT_TRUE(held) << log;
    EXPECT_TRUE(done) << log;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(log.find("e2e: no keys came"), std::string::npos) << log;
    return log;
  }
  static fs::path Wave() { return sound_->Path() / "sound.wav"; }

  static test::CTempDir* sound_;
  test::CTempDir program_;
  test::CTempDir data_;
};

test::CTempDir* PlayableLevelVehicle::sound_ = nullptr;

TEST_F(PlayableLevelVehicle, TheUseKeyGetsTheHeroInTheForwardKeyDrivesAndShiftsAndTheUseKeyGetsHimOut) {
  test::AppendDemoDriver(data_, kDriveDriver);
  bool held = true;
  std::thread user([&] {
    std::vector<int> holds;
    for (int n = 1; n <= kDriveHolds; ++n) holds.push_back(n);
    held = test::PlayHeldFrames(data_.Path(), holds, [](int hold) {
      if (hold == 1 || hold == 2) PushKeyState(SDL_SCANCODE_E, hold == 1);
      if (hold == 3) PushKeyState(SDL_SCANCODE_W, true);
      if (hold == 4) {
        PushKeyState(SDL_SCANCODE_W, false);
        PushKeyState(SDL_SCANCODE_SPACE, true);
      }
      if (hold == 5) {
        PushKeyState(SDL_SCANCODE_SPACE, false);
        PushKeyState(SDL_SCANCODE_E, true);
      }
      if (hold == 6) PushKeyState(SDL_SCANCODE_E, false);
      if (hold == kDriveHolds) RequestGameQuit();
    });
    if (!held) RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  const std::string log = Log();
  ASSERT_TRUE(held) << log;
  EXPECT_EQ(log.find("e2e: gave up"), std::string::npos) << log;
  EXPECT_EQ(log.find("e2e: no keys came"), std::string::npos) << log;
  ASSERT_NE(log.find("Demo level: Hero drives the car"), std::string::npos) << log;
  ASSERT_NE(log.find("Demo level: Hero left the car at"), std::string::npos) << log;
  EXPECT_EQ(code, 0);

  // The gearbox: neutral while parked, then first and second under the held key.
  const size_t neutral = log.find("e2e: gear N"), first = log.find("e2e: gear 1"),
               second = log.find("e2e: gear 2");
  ASSERT_NE(neutral, std::string::npos) << log;
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_LT(neutral, first);
  EXPECT_LT(first, second);

  const std::vector<CCarLine> lines = CarLines(log);
  ASSERT_FALSE(lines.empty()) << log;
  const auto driven = std::find_if(lines.begin(), lines.end(), [](const CCarLine& l) { return l.driving; });
  ASSERT_NE(driven, lines.end()) << log;
  const auto left = std::find_if(driven, lines.end(), [](const CCarLine& l) { return !l.driving; });
  ASSERT_NE(left, lines.end()) << log;
  const CCarLine& parked = lines.front();
  const CCarLine& last = *(left - 1);
  // Driven towards its heading (-x), on a straight line.
  EXPECT_GT(parked.x - last.x, 15.0) << log;
  EXPECT_LT(std::fabs(last.z - parked.z), 5.0) << log;
  // The vehicle camera: behind the car while it is driven.
  for (auto l = driven; l != left; ++l) {
    EXPECT_GT(l->cameraX, l->x + 10) << "frame " << l->frame;
    EXPECT_LT(std::hypot(l->cameraX - l->x, l->cameraZ - l->z), 150) << "frame " << l->frame;
  }
  int highest = 0;
  double loudestPitch = 0;
  for (auto l = driven; l != left; ++l) {
    highest = std::max(highest, l->rpm);
    loudestPitch = std::max(loudestPitch, l->pitch);
  }
  EXPECT_GT(highest, 2000) << "the revolutions rose under the held key";
  // Out again: the hero stands 20 units beside the car, and stays there.
  for (auto l = left; l != lines.end(); ++l) {
    const double apart = std::hypot(l->heroX - l->x, l->heroZ - l->z);
    EXPECT_GT(apart, 15) << "frame " << l->frame;
    EXPECT_LT(apart, 25) << "frame " << l->frame;
  }

  // The drone: silent before the hero gets in and after he gets out; idling at its own 100 Hz, rising
  // with the revolutions (the pitch is their share of the idle revolutions).
  int rate = 0;
  const std::vector<float> samples = ReadMonoWav(Wave(), rate);
  ASSERT_GT(rate, 0) << "no wave written";
  const std::vector<CWindow> windows = Windows(samples, rate);
  ASSERT_GT(windows.size(), 80u);
  EXPECT_LT(windows.front().level, 0.005) << "the engine sounds before the hero gets in";
  EXPECT_LT(windows.back().level, 0.005) << "the engine sounds after the hero gets out";
  double lowest = 1e9, top = 0;
  int pitched = 0;
  for (const CWindow& w : windows) {
    if (w.hertz <= 0) continue;
    ++pitched;
    lowest = std::min(lowest, w.hertz);
    top = std::max(top, w.hertz);
  }
  ASSERT_GT(pitched, 40) << "the engine was not heard";
  EXPECT_NEAR(lowest, 100.0, 5.0);
  // The highest revolutions are held only briefly: the highest pitch heard is more than half the highest
  // the revolutions asked for, and never above it.
  EXPECT_GT(top, 0.6 * 100.0 * loudestPitch);
  EXPECT_LT(top, 1.05 * 100.0 * loudestPitch);
  EXPECT_GT(top, 2.0 * lowest);
}

// Got in by the level's script at a fixed frame, the player sees the parked car from behind through
// the vehicle camera.
TEST_F(PlayableLevelVehicle, TheVehicleCameraShowsTheParkedCarFromBehind) {
  test::AppendDemoDriver(data_, kParkedDriver);
  bool done = false;
  std::thread user([&] {
    done = WaitFor([&] { return Logged("e2e: done"); });
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  const std::string log = Log();
  ASSERT_TRUE(done) << log;
  EXPECT_EQ(code, 0);
  const std::vector<CCarLine> lines = CarLines(log);
  ASSERT_FALSE(lines.empty()) << log;
  const CCarLine& l = lines.back();
  EXPECT_EQ(l.driving, 1);
  EXPECT_GT(l.cameraX, l.x + 10);
  EXPECT_LT(std::fabs(l.cameraZ - l.z), 10);
  test::CRgbImage frame;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_car_parked.tga").string(), frame)) << log;
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_car_parked", frame, 8, 0);
}

// The hero gets in by the use key; with the forward key held the car, put at the floor's south edge,
// drives off the floor onto the terrain and up the slope south of it (0.4 a unit), and a picture shows it
// there, tilted up the slope.
TEST_F(PlayableLevelVehicle, TheForwardKeyDrivesTheCarOffTheFloorAndUpTheSlopeSouthOfIt) {
  const std::string log = PlaySlopeDriver(SlopeDriver());
  ASSERT_FALSE(HasFailure());
  // In by the use key, before the car was put at the slope.
  const size_t in = log.find("Demo level: Hero drives the car");
  ASSERT_NE(in, std::string::npos) << log;
  EXPECT_LT(in, log.find("e2e: at the slope"));

  const std::vector<CSlopeLine> lines = SlopeLines(log);
  ASSERT_GE(lines.size(), 25u) << log;
  const CSlopeLine& start = lines.front();
  const CSlopeLine& shot = lines[24];
  ASSERT_EQ(shot.frame, 24);
  // From its second frame on it goes forward, never back.
  for (const CSlopeLine& l : lines) {
    if (l.frame >= 2 && l.frame <= 24) EXPECT_GT(l.speed, 0.5) << "frame " << l.frame;
  }
  // At the picture it is past the slope's foot (z 3910), well up it, on a straight line.
  EXPECT_LT(shot.z, 3895.0) << log;
  EXPECT_GT(shot.y - start.y, 5.0) << log;
  EXPECT_LT(std::fabs(shot.x - start.x), 5.0) << log;

  test::CRgbImage frame;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_car_slope.tga").string(), frame)) << log;
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_car_slope", frame, 8, 0);

  // Out of the car up the slope (the use key's step, the forward key let go): the hero drops onto the
  // terrain beside it and stands there, above the floor's height he got in at.
  const std::vector<std::array<double, 3>> out =
      LogLines<std::array<double, 3>>(log, "e2e: out ", [](const char* text, std::array<double, 3>& p) {
        int frame = 0;
        return std::sscanf(text, "e2e: out %d %lf %lf %lf", &frame, &p[0], &p[1], &p[2]) == 4;
      });
  ASSERT_GE(out.size(), 20u) << log;
  const std::array<double, 3>& stood = out.back();
  EXPECT_NEAR(std::hypot(stood[0] - shot.x, stood[2] - shot.z), 20.0, 3.0) << log;
  EXPECT_GT(stood[1], start.y) << "the hero fell through the ground\n" << log;
  EXPECT_LT(stood[1], shot.y + 5.0) << log;
  for (size_t i = out.size() - 10; i < out.size(); ++i)
    EXPECT_NEAR(out[i][1], stood[1], 0.05) << "the hero does not stand still\n" << log;
}

// The hero waits hidden while he drives, and no longer where he got in: the car driven over that place
// (he got in there at frame 30; the car is put 40 units south of it, heading north over it) keeps level
// on the floor instead of running up over a hidden body.
TEST_F(PlayableLevelVehicle, TheCarDrivesLevelOverThePlaceWhereTheHeroGotIn) {
  const std::string log =
      PlaySlopeDriver(SlopeDriver("CVector3:instance(4045, 8, 3945), CVector3:instance(0, 0, 0)"));
  ASSERT_FALSE(HasFailure());
  const std::vector<CSlopeLine> lines = SlopeLines(log);
  ASSERT_GE(lines.size(), 20u) << log;
  double farthest = 0;
  for (const CSlopeLine& l : lines) {
    farthest = std::max(farthest, l.z);
    // Up to the column's side (the car's nose meets it at about 3987).
    if (l.z < 3982.0) EXPECT_LT(l.y, 8.5) << "frame " << l.frame << " at z " << l.z << "\n" << log;
  }
  EXPECT_GT(farthest, 3980.0) << "the car did not cross the place\n" << log;
  EXPECT_EQ(log.find("LUA: "), std::string::npos) << log;
  // Hidden, he waits where he was put: nothing under the level holds him up, so the level holds him.
  for (const CSlopeLine& l : lines) {
    if (l.frame > 25) break;  // out of the car from frame 26 on
    EXPECT_LT(l.heroY, -900.0) << "frame " << l.frame << "\n" << log;
    EXPECT_NEAR(l.heroY, lines.front().heroY, 1.0) << "the hidden hero falls, frame " << l.frame << "\n" << log;
  }
}

}  // namespace
