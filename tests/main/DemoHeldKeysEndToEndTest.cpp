// The demo level's keys held as a player holds them, in this process so that the test presses them in
// the game's SDL queue: the game runs at 50 frames a second (a fixed step of 0.02 s) and every key stays
// down 4 or 5 frames (80 to 100 ms), as a finger does. A double tap rolls the hero aside in its roll
// pose by the roll's distance, on the floor and on the grass; every notch of the wheel changes the field
// of view; V locks the view from any camera, also after leaving the car it was locked in; Alt+F4 takes
// no screenshot; Q at the cover wall's end leaves the wall; the camera keys turn the camera both ways
// while the hero carries the knocked-down guard. The drop-down console takes a line typed key by key,
// "~" with Shift and the console key among it, and nothing typed reaches the game; it opens during the
// intro cutscene; the statistics overlay goes under its open pane.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "game/Program.h"
#include "platform/window/WindowMessage.h"
#include "tests/main/DemoLevelDriver.h"
#include "tests/main/InProcessInput.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using test::ActionFrames;
using test::EInput;
using CStep = test::CInputStep;

// A key pressed at the frame and let go 5 frames (100 ms) later.
std::vector<CStep> Tap(int frame, SDL_Scancode key, int hold = 5) {
  return {{frame, EInput::KEY, key, true}, {frame + hold, EInput::KEY, key, false}};
}

// The key of a character on a US keyboard, and whether Shift goes with it.
SDL_Scancode KeyOf(char c, bool& shift) {
  static const std::string kPlain = "`1234567890-=[]\\;',./", kShifted = "~!@#$%^&*()_+{}|:\"<>?";
  static const SDL_Scancode kKeys[] = {
      SDL_SCANCODE_GRAVE,     SDL_SCANCODE_1,           SDL_SCANCODE_2,
      SDL_SCANCODE_3,         SDL_SCANCODE_4,           SDL_SCANCODE_5,
      SDL_SCANCODE_6,         SDL_SCANCODE_7,           SDL_SCANCODE_8,
      SDL_SCANCODE_9,         SDL_SCANCODE_0,           SDL_SCANCODE_MINUS,
      SDL_SCANCODE_EQUALS,    SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET,
      SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_SEMICOLON,   SDL_SCANCODE_APOSTROPHE,
      SDL_SCANCODE_COMMA,     SDL_SCANCODE_PERIOD,      SDL_SCANCODE_SLASH};
  shift = false;
  if (c >= 'a' && c <= 'z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
  if (c >= 'A' && c <= 'Z') {
    shift = true;
    return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'A'));
  }
  if (c == ' ') return SDL_SCANCODE_SPACE;
  if (const size_t at = kPlain.find(c); at != std::string::npos) return kKeys[at];
  // A shifted character is on the key of the plain one at its place.
  if (const size_t at = kShifted.find(c); at != std::string::npos) {
    shift = true;
    return kKeys[at];
  }
  return SDL_SCANCODE_UNKNOWN;
}

// The text typed from the frame on as a person types it: each character's key down 4 frames (80 ms)
// with its text event, Shift held round the shifted ones, a frame between two characters. The frame
// after the last key comes back in `frame`.
std::vector<CStep> Type(int& frame, const std::string& text) {
  std::vector<CStep> steps;
  for (char c : text) {
    bool shift = false;
    const SDL_Scancode key = KeyOf(c, shift);
    if (shift) steps.push_back({frame++, EInput::KEY, SDL_SCANCODE_LSHIFT, true});
    steps.push_back({frame, EInput::KEY, key, true});
    steps.push_back({frame, EInput::TEXT, static_cast<unsigned char>(c), true});
    frame += 4;
    steps.push_back({frame++, EInput::KEY, key, false});
    if (shift) steps.push_back({frame++, EInput::KEY, SDL_SCANCODE_LSHIFT, false});
  }
  return steps;
}

std::vector<int> StepFrames(const std::vector<CStep>& steps, int lastFrame) {
  return test::InputFrames(steps, lastFrame);
}

// The driver: the guard calm, the turret quiet; every frame one line of the hero's place (x, y, z), its
// heading, its movement mode, its head's height over its feet (mount point 5), the camera's place and
// yaw and the field of view; the hero's player actions with their frames. `extra` runs every frame before
// the line (its frame in e2eFrame).
std::string Driver(const std::vector<CStep>& steps, int lastFrame, const std::string& extra) {
  const std::string holds = test::LuaFrameSet(StepFrames(steps, lastFrame));
  return std::string(DEMO_DRIVER_HEAD) + "local holds = {" + holds +
         "}\n"
         "gDemoGuardCalm, gDemoMusic, gDemoHum = 1, 0, 0\n"
         "function DemoPerson:OnPlayerSeen() end\n"
         "local levelAction = DemoPerson.OnPlayerAction\n"
         "function DemoPerson:OnPlayerAction(name)\n"
         "  levelAction(self, name)\n"
         "  gConsole:print(string.format('e2e: action %s at %d', name, e2eFrame))\n"
         "end\n"
         "local hero\n" DEMO_HOLD_FUNCTION "local function Extra()\n" +
         extra +
         "\nend\n"
         "function DemoLevel:GameUpdateCallback()\n"
         "  levelUpdate(self)\n"
         "  e2eFrame = e2eFrame + 1\n"
         "  if e2eFrame == 1 then\n"
         "    self:DeleteTimerCalls('TurretShot')\n"
         "    hero = gObjectManager:FindObjectByID(24)\n"
         "  end\n"
         "  Extra()\n"
         "  if hero then\n"
         "    local p, r, h = hero:GetPosition(), hero:GetRotation(), hero:GetMountPositionVectorOnly(5)\n"
         "    local c, cr = gGameControl:GetCameraPosition(), gGameControl:GetCameraRotation()\n"
         "    gConsole:print(string.format('e2e: frame %d at %.3f %.3f %.3f yaw %.2f mode %d head %.2f "
         "camera %.2f %.2f %.2f yaw %.2f fov %.1f', e2eFrame, p.x, p.y, p.z, r.y, "
         "hero:GetActualMovementMode(), h.y - p.y, c.x, c.y, c.z, cr.y, gGameControl:GetCameraFOV()))\n"
         "  end\n"
         "  if holds[e2eFrame] then Hold(e2eFrame) end\n"
         "end\n";
}

struct CFrame {
  float x = NAN, y = NAN, z = NAN, yaw = NAN, head = NAN, cx = NAN, cy = NAN, cz = NAN, cyaw = NAN, fov = NAN;
  int mode = -1;
};

std::map<int, CFrame> Frames(const std::string& log) {
  std::map<int, CFrame> frames;
  const std::string key = "e2e: frame ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    int frame = 0;
    CFrame f;
    if (std::sscanf(log.c_str() + at,
                    "e2e: frame %d at %f %f %f yaw %f mode %d head %f camera %f %f %f yaw %f fov %f", &frame,
                    &f.x, &f.y, &f.z, &f.yaw, &f.mode, &f.head, &f.cx, &f.cy, &f.cz, &f.cyaw, &f.fov) == 12)
      frames[frame] = f;
  }
  return frames;
}

// How many times the text is in the log.
int Count(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

class DemoHeldKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::WriteDemoLocalSettings(program_);
    ASSERT_TRUE(test::EnterDemoRun(program_, data_, "stellwright-demo-held." + std::to_string(getpid())));
    setenv("GAME_FIXED_FRAME_STEP", "0.02", 1);
  }
  void TearDown() override { ASSERT_TRUE(test::LeaveDemoRun()); }

  // The level with the driver, the steps played at their frames, the game asked to quit at the last
  // frame: the log, and the frames it logged (empty when a hold was not reached: the test fails then).
  // `atHold` runs at every held frame while the game waits there, before the frame's steps.
  std::string Play(const std::vector<CStep>& steps, int lastFrame, const std::string& extra = "",
                   const char* commandLine = "window", bool keepCutscenes = false,
                   const std::function<void(int)>& atHold = nullptr) {
    test::AppendDemoDriver(data_, Driver(steps, lastFrame, extra).c_str(), keepCutscenes);
    bool held = true;
    std::thread user([&] {
      held = test::PlayHeldFrames(data_.Path(), StepFrames(steps, lastFrame), [&](int frame) {
        if (atHold) atHold(frame);
        for (const CStep& step : steps)
          if (step.frame == frame) test::PushInput(step);
        if (frame == lastFrame) RequestGameQuit();
      });
      if (!held) RequestGameQuit();
    });
    const int code = test::RunGameMain(commandLine);
    user.join();
    const std::string log = test::ReadFile(program_ / "console_output.html");
    EXPECT_TRUE(held) << log;
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(test::HasScriptError(log)) << log;
    EXPECT_EQ(log.find("e2e: no keys came"), std::string::npos) << log;
    frames_ = Frames(log);
    return log;
  }
  CFrame At(int frame) const {
    const auto found = frames_.find(frame);
    return found == frames_.end() ? CFrame{} : found->second;
  }
  std::string Trace() const {
    std::string trace = "frame: x y z yaw mode head camera x y z yaw fov\n";
    for (const auto& [frame, f] : frames_) {
      char line[200];
      std::snprintf(line, sizeof line, "%d: %.2f %.2f %.2f %.1f %d %.2f %.1f %.1f %.1f %.1f %.1f\n", frame,
                    f.x, f.y, f.z, f.yaw, f.mode, f.head, f.cx, f.cy, f.cz, f.cyaw, f.fov);
      trace += line;
    }
    return trace;
  }

  test::CTempDir program_;
  test::CTempDir data_;
  std::map<int, CFrame> frames_;
};

// D tapped twice, each press 100 ms and 80 ms between them (well within the 0.33 s of the Game
// settings' Roll_Time), once on the floor at the start and once on the grass north of it: the roll
// mode (9) from the frame after the second press, its player action "Roll", its pose (the head comes
// down to the ground: the "Roll-R" animation) and its distance: Roll_LR_speed (50 a second) between the
// animation's "!START" and "!STOP" keys (0.2 and 0.8 of its 0.6 s), 18 units across the hero's heading;
// then the run again.
TEST_F(DemoHeldKeys, ADoubleTapRollsTheHeroAsideInTheRollPose) {
  constexpr int kFloorTap = 20, kGrassAt = 100, kGrassTap = 160, kLast = 240;
  std::vector<CStep> steps;
  for (int tap : {kFloorTap, kGrassTap})
    for (int first : {tap, tap + 9})
      for (const CStep& s : Tap(first, SDL_SCANCODE_D)) steps.push_back(s);
  const std::string log = Play(steps, kLast,
                               "  if e2eFrame == " + std::to_string(kGrassAt) +
                                   " then\n"
                                   "    hero:Teleport3(CVector3:instance(4000, 5, 4100), "
                                   "CVector3:instance(0, 270, 0))\n"
                                   "    gGameControl:ResetCameraToPlayer()\n"
                                   "  end");
  SCOPED_TRACE(Trace());
  EXPECT_EQ(ActionFrames(log, "Roll").size(), 2u) << log;
  for (int tap : {kFloorTap, kGrassTap}) {
    const int second = tap + 9;  // the second press goes down at the frame after this one
    EXPECT_EQ(At(second).mode, 1) << tap;
    for (int frame = second + 2; frame <= second + 30; ++frame) EXPECT_EQ(At(frame).mode, 9) << frame;
    EXPECT_EQ(At(second + 50).mode, 1) << tap;
    float lowest = 100;
    for (int frame = second; frame <= second + 50; ++frame) lowest = std::fmin(lowest, At(frame).head);
    EXPECT_LT(lowest, 5.0f) << "no roll pose at " << tap << " (standing, the head is 18.5 up)";
    const CFrame before = At(second), after = At(second + 50);
    const float yaw = before.yaw * static_cast<float>(M_PI) / 180.0f;
    const float right = (after.x - before.x) * -std::cos(yaw) + (after.z - before.z) * std::sin(yaw);
    const float ahead = (after.x - before.x) * std::sin(yaw) + (after.z - before.z) * std::cos(yaw);
    EXPECT_NEAR(std::fabs(right), 18.0f, 3.0f) << tap;
    EXPECT_LT(std::fabs(ahead), 3.0f) << tap;
  }
}

// The wheel turned notch by notch, a few frames apart: five notches up narrow the field of view five
// times by 5 degrees (60 to 35), two down widen it twice.
TEST_F(DemoHeldKeys, EveryNotchOfTheWheelChangesTheFieldOfView) {
  std::vector<CStep> steps;
  for (int frame = 20; frame <= 40; frame += 5) steps.push_back({frame, EInput::WHEEL, 1, true});
  for (int frame : {50, 55}) steps.push_back({frame, EInput::WHEEL, -1, true});
  Play(steps, 60);
  SCOPED_TRACE(Trace());
  EXPECT_FLOAT_EQ(At(20).fov, 60.0f);
  for (int notch = 1; notch <= 5; ++notch)
    EXPECT_FLOAT_EQ(At(20 + 5 * notch).fov, 60.0f - 5.0f * notch) << notch;
  EXPECT_FLOAT_EQ(At(55).fov, 40.0f);
  EXPECT_FLOAT_EQ(At(60).fov, 45.0f);
}

// V in the car locks the view at the level's edge and the next V gives the car's chase camera back (the
// hero drives on); V locks it again, and E gets the hero out: his camera comes back behind him. The next
// V locks the view again, the one after that gives the player's camera back.
TEST_F(DemoHeldKeys, VLocksTheViewFromAnyCameraAlsoAfterLeavingTheCar) {
  constexpr int kIn = 10, kLockInCar = 30, kUnlockInCar = 45, kLockAgain = 60, kOut = 75, kLockOnFoot = 100,
                kUnlock = 120, kLast = 140;
  std::vector<CStep> steps;
  for (const auto& [frame, key] : {std::pair{kIn, SDL_SCANCODE_E},
                                   {kLockInCar, SDL_SCANCODE_V},
                                   {kUnlockInCar, SDL_SCANCODE_V},
                                   {kLockAgain, SDL_SCANCODE_V},
                                   {kOut, SDL_SCANCODE_E},
                                   {kLockOnFoot, SDL_SCANCODE_V},
                                   {kUnlock, SDL_SCANCODE_V}})
    for (const CStep& s : Tap(frame, key)) steps.push_back(s);
  const std::string log =
      Play(steps, kLast,
           "  if e2eFrame == 2 then\n"
           "    hero:Teleport3(CVector3:instance(4045, 0, 3985), CVector3:instance(0, 47, 0))\n"
           "  end\n"
           "  local car = gObjectManager:FindObjectByName('Car')\n"
           "  if e2eFrame == " +
               std::to_string(kUnlockInCar + 10) +
               " then\n"
               "    local v = gGameControl:GetPlayerVehicle()\n"
               "    gConsole:print('e2e: drives ' .. tostring(v ~= nil and v:GetId() == car:GetId()))\n"
               "  end");
  SCOPED_TRACE(Trace());
  ASSERT_NE(log.find("Demo level: Hero drives the car"), std::string::npos) << log;
  ASSERT_NE(log.find("Demo level: Hero left the car"), std::string::npos) << log;
  // The locked view's place: (4000, 18, 4000), facing yaw 180.
  const auto locked = [](const CFrame& f) {
    return std::fabs(f.cx - 4000) < 0.5f && std::fabs(f.cy - 18) < 0.5f && std::fabs(f.cz - 4000) < 0.5f;
  };
  EXPECT_FALSE(locked(At(kLockInCar)));
  EXPECT_TRUE(locked(At(kLockInCar + 5)));
  EXPECT_FALSE(locked(At(kUnlockInCar + 5))) << "the car's camera again";
  EXPECT_NE(log.find("e2e: drives true"), std::string::npos) << log;
  EXPECT_TRUE(locked(At(kLockAgain + 5)));
  EXPECT_FALSE(locked(At(kOut + 10))) << "out of the car, the player's camera";
  EXPECT_TRUE(locked(At(kLockOnFoot + 5))) << "V locks again";
  EXPECT_FALSE(locked(At(kUnlock + 5))) << "and gives the player's camera back";
  EXPECT_EQ(Count(log, "Demo level: locked view on"), 3) << log;
  EXPECT_EQ(Count(log, "Demo level: locked view off"), 2) << log;
}

// Alt held with F4 is the desktop's (it closes a window there): no screenshot; F4 alone takes one.
TEST_F(DemoHeldKeys, AltF4TakesNoScreenshotAndF4AloneDoes) {
  const fs::path shots = program_.Path() / "Shots";
  fs::create_directories(shots);
  test::WriteFile(
      program_ / "standard_game.feel",
      "settings\n    Name Directories\n    Screenshots_directory " + shots.string() +
          "\nend-variables\n"
          "    Name Game\n    Show_commercial_screens 0\n    JPG_screenshots 0\nend-variables\n\n");
  std::vector<CStep> steps = {
      {10, EInput::KEY, SDL_SCANCODE_LALT, true}, {12, EInput::KEY, SDL_SCANCODE_F4, true},
      {17, EInput::KEY, SDL_SCANCODE_F4, false},  {19, EInput::KEY, SDL_SCANCODE_LALT, false},
      {30, EInput::KEY, SDL_SCANCODE_RALT, true}, {32, EInput::KEY, SDL_SCANCODE_F4, true},
      {37, EInput::KEY, SDL_SCANCODE_F4, false},  {39, EInput::KEY, SDL_SCANCODE_RALT, false}};
  for (const CStep& s : Tap(50, SDL_SCANCODE_F4)) steps.push_back(s);
  const std::string log = Play(steps, 70);
  int pictures = 0;
  for (const auto& entry : fs::directory_iterator(shots)) pictures += entry.is_regular_file();
  EXPECT_EQ(pictures, 1) << log;
  EXPECT_TRUE(fs::exists(shots / "screen_00000.tga")) << log;
}

// Q with the wall walk's game type: the hero puts its back to the cover wall, D slides it to the wall's
// east end, where it leans out round the end; Q there leaves the wall, once with D still held (the lean)
// and once after D was let go (leaning on), and the run it came from follows.
TEST_F(DemoHeldKeys, QAtTheCoverWallsEndLeavesTheWall) {
  const fs::path feel = data_ / "globals/default.feel";
  std::string text = test::ReadFile(feel);
  const std::string tavik = "    GameType 1\n";
  ASSERT_NE(text.find(tavik), std::string::npos);
  text.replace(text.find(tavik), tavik.size(), "    GameType 0\n");
  test::WriteFile(feel, text);
  // Each round: at its frame the hero stands 6 units in front of the wall's north face, facing it; Q
  // 20 frames later, D from 40 frames on for 4 s (the way to the end takes 2 s), Q at 180 frames.
  constexpr int kRounds[] = {10, 310};
  constexpr int kLast = 610;
  std::vector<CStep> steps;
  for (int round : kRounds) {
    for (const CStep& s : Tap(round + 20, SDL_SCANCODE_Q)) steps.push_back(s);
    steps.push_back({round + 40, EInput::KEY, SDL_SCANCODE_D, true});
    if (round == kRounds[1]) steps.push_back({round + 160, EInput::KEY, SDL_SCANCODE_D, false});
    for (const CStep& s : Tap(round + 180, SDL_SCANCODE_Q)) steps.push_back(s);
    if (round == kRounds[0]) steps.push_back({round + 240, EInput::KEY, SDL_SCANCODE_D, false});
  }
  std::string extra;
  for (int round : kRounds)
    extra += "  if e2eFrame == " + std::to_string(round) +
             " then\n"
             "    hero:Teleport3(CVector3:instance(3720, 60, 3888), CVector3:instance(0, 180, 0))\n"
             "    gGameControl:ResetCameraToPlayer()\n"
             "  end\n";
  const std::string log = Play(steps, kLast, extra);
  SCOPED_TRACE(Trace());
  for (int round : kRounds) {
    EXPECT_EQ(At(round + 175).mode, 10) << "on the wall, " << round;
    EXPECT_GT(At(round + 175).x - 3720, 15.0f) << "at its east end, " << round;
    const std::vector<int> out = ActionFrames(log, "Wall-out");
    // (The level reads Q at the frame after the push, before the driver counts that frame.)
    EXPECT_NE(std::find(out.begin(), out.end(), round + 180), out.end()) << round << "\n" << log;
    EXPECT_EQ(At(round + 240).mode, 1) << "the run again, " << round;
  }
}

// The camera keys (Tab with the arrows, 180 degrees a second) while the hero carries the knocked-down
// guard: the driver knocks the guard down and puts the hero beside it, and E takes the body (the demo
// doll has the hands and feet a carrier takes it by). Held left for 1.2 s, then right for 2.4 s, the
// camera turns both ways: once the body lies 30 degrees or more off the hero's facing, only a turn
// towards it is taken, by the keys as by the mouse.
TEST_F(DemoHeldKeys, TheCameraKeysTurnTheCameraBothWaysWhileCarrying) {
  constexpr int kDown = 5, kPick = 40, kLeft = 150, kRight = 210, kLast = 350;
  std::vector<CStep> steps = Tap(kPick + 2, SDL_SCANCODE_E);
  for (const CStep& step : std::vector<CStep>{{kLeft, EInput::KEY, SDL_SCANCODE_TAB, true},
                                              {kLeft, EInput::KEY, SDL_SCANCODE_LEFT, true},
                                              {kRight, EInput::KEY, SDL_SCANCODE_LEFT, false},
                                              {kRight, EInput::KEY, SDL_SCANCODE_RIGHT, true},
                                              {kRight + 120, EInput::KEY, SDL_SCANCODE_RIGHT, false},
                                              {kRight + 120, EInput::KEY, SDL_SCANCODE_TAB, false}})
    steps.push_back(step);
  const std::string log = Play(steps, kLast,
                               "  local guard = gObjectManager:FindObjectByID(25)\n"
                               "  if e2eFrame == " +
                                   std::to_string(kDown) +
                                   " then guard:OnHit(hero, 20) end\n"
                                   "  if e2eFrame == " +
                                   std::to_string(kPick) +
                                   " then\n"
                                   "    local at = guard:GetPosition()\n"
                                   "    hero:Teleport3(CVector3:instance(at.x + 8, at.y, at.z), "
                                   "CVector3:instance(0, 270, 0))\n"
                                   "  end\n");
  SCOPED_TRACE(Trace());
  ASSERT_NE(log.find("Guard: knocked down"), std::string::npos) << log;
  EXPECT_NE(log.find("Guard: picked up by Hero"), std::string::npos) << log;
  for (int frame = kLeft; frame <= kLast; ++frame) ASSERT_EQ(At(frame).mode, 14) << frame << "\n" << log;
  const auto turned = [&](int from, int to) {
    float d = At(to).cyaw - At(from).cyaw;
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    return d;
  };
  // Left raises the camera's yaw until the body lies 30 degrees off to the other side; right then turns
  // it back past the body and on until the body lies 30 degrees off to this side.
  EXPECT_GT(turned(kLeft, kRight + 1), 10.0f);
  EXPECT_LT(turned(kRight + 1, kRight + 121), -40.0f);
}

// The drop-down console (the argument "console" enables its key, left of 1) as a person types into it:
// the key opens it; the line, typed key by key with the text the platform's text input gives, holds
// "~" (Shift with the console key) and "=" and the movement, jump and use keys' letters, and runs on
// Enter; the console key alone closes it. While it is open nothing typed reaches the game: the hero
// stands where it stood, in the run, and the level's keys do nothing. Once it is closed W runs again.
TEST_F(DemoHeldKeys, TheConsoleTakesTheTildeAndNothingTypedReachesTheGame) {
  constexpr int kOpen = 20;
  std::vector<CStep> steps = Tap(kOpen, SDL_SCANCODE_GRAVE);
  int frame = kOpen + 15;
  for (const CStep& step : Type(frame, "gConsole:print('e2e: typed ' .. tostring(1 ~= 2) .. ' wasd e vkq')"))
    steps.push_back(step);
  for (const CStep& step : Tap(frame, SDL_SCANCODE_RETURN)) steps.push_back(step);
  const int close = frame + 10;
  for (const CStep& step : Tap(close, SDL_SCANCODE_GRAVE)) steps.push_back(step);
  const int run = close + 15;
  for (const CStep& step : Tap(run, SDL_SCANCODE_W, 10)) steps.push_back(step);
  const int last = run + 30;
  // The platform's text input at the holds: on from the opening until the closing, off before and after.
  std::map<int, bool> textInput;
  const std::string log = Play(steps, last, "", "window console", false,
                               [&](int hold) { textInput[hold] = platform::IsTextInputOn(); });
  SCOPED_TRACE(Trace());
  EXPECT_NE(log.find("e2e: typed true wasd e vkq"), std::string::npos) << log;
  // Nothing typed moved the hero, turned it or changed its mode; V locked no view, Q found no wall.
  const CFrame before = At(kOpen);
  for (int f = kOpen; f <= run; ++f) {
    EXPECT_NEAR(At(f).x, before.x, 0.01f) << f;
    EXPECT_NEAR(At(f).z, before.z, 0.01f) << f;
    EXPECT_EQ(At(f).mode, 1) << f;
  }
  EXPECT_EQ(log.find("Demo level: locked view"), std::string::npos) << log;
  EXPECT_EQ(log.find("Demo level: wall key"), std::string::npos) << log;
  ASSERT_TRUE(textInput.count(kOpen) && textInput.count(kOpen + 5) && textInput.count(close + 5));
  EXPECT_FALSE(textInput[kOpen]);
  EXPECT_TRUE(textInput[kOpen + 5]);
  EXPECT_TRUE(textInput[close]);
  EXPECT_FALSE(textInput[close + 5]);
  // Closed, the console leaves the keys to the game again: W runs the hero.
  EXPECT_GT(std::hypot(At(last).x - At(run).x, At(last).z - At(run).z), 5.0f);
}

// The console opens during the cutscene a new game starts with ("intro") as at any time: a line typed
// there runs and finds the cutscene playing.
TEST_F(DemoHeldKeys, TheConsoleOpensDuringTheIntroCutscene) {
  std::vector<CStep> steps = Tap(10, SDL_SCANCODE_GRAVE);
  int frame = 20;
  for (const CStep& step : Type(frame, "IntroLine()")) steps.push_back(step);
  for (const CStep& step : Tap(frame, SDL_SCANCODE_RETURN)) steps.push_back(step);
  const std::string log =
      Play(steps, frame + 10,
           "  function IntroLine()\n"
           "    gConsole:print('e2e: line in the cutscene ' .. tostring(gGame:IsCutsceneActive()))\n"
           "  end\n"
           "  if e2eFrame == 10 then gConsole:print('e2e: cutscene at the key ' .. "
           "tostring(gGame:IsCutsceneActive())) end",
           "window console", true);
  EXPECT_NE(log.find("e2e: cutscene at the key 1"), std::string::npos) << log;
  EXPECT_NE(log.find("e2e: line in the cutscene 1"), std::string::npos) << log;
}

// The statistics overlay (the Game debug setting Display_statistics) gives way to the open console: its
// white lines start at the view's top left, where the console's pane (200 rows, 100 in the half-size
// picture) covers them; the pane's own text is the console's yellowish grey, never white.
TEST_F(DemoHeldKeys, TheStatisticsOverlayGivesWayToTheOpenConsole) {
  test::WriteFile(program_ / "standard_game.feel",
                  "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n"
                  "    Name Game debug\n    Display_statistics 1\nend-variables\n\n");
  constexpr int kOpen = 10, kShot = 30;
  const std::string log = Play(Tap(kOpen, SDL_SCANCODE_GRAVE), kShot + 5,
                               "  if e2eFrame == " + std::to_string(kOpen) +
                                   " then Shot('console_closed') end\n"
                                   "  if e2eFrame == " +
                                   std::to_string(kShot) + " then Shot('console_open') end",
                               "window console");
  test::CRgbImage closed, open;
  ASSERT_TRUE(test::ReadTga24((program_ / "console_closed.tga").string(), closed)) << log;
  ASSERT_TRUE(test::ReadTga24((program_ / "console_open.tga").string(), open)) << log;
  // White pixels in the pane's band (the statistics' text).
  const auto white = [](const test::CRgbImage& image) {
    int n = 0;
    for (int y = 0; y < 98; ++y)
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        n += p[0] > 220 && p[1] > 220 && p[2] > 220;
      }
    return n;
  };
  EXPECT_GT(white(closed), 40) << "no statistics drawn";
  EXPECT_EQ(white(open), 0) << "the statistics are drawn over the open pane";
}

}  // namespace
