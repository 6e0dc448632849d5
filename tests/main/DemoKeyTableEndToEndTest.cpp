// The rows of the demo level's key table that act through the hero's movement modes, its hand actions
// and the car, in one run of the real game in this process (the test pushes keys, buttons and the wheel
// into the game's SDL queue): a quick double tap of D rolls the hero to its right; the right mouse button
// holds the hand action "block" while it is down; E takes the pistol lying on the floor into the hero's
// hand; the left button fires a round from it and R loads a full magazine again (R with the fist finds
// nothing to load and the figure's script hears so); the wheel narrows and widens the field of view the
// title shows; in the car Y and H shift its gears by hand.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "game/Program.h"
#include "tests/main/DemoLevelDriver.h"
#include "tests/main/InProcessInput.h"
#include "tests/support/TempDir.h"

namespace {

using test::ActionFrames;
using test::CInputStep;
using test::EInput;
namespace fs = std::filesystem;

// The frames of the steps: the double tap of D (the two presses 0.2 s apart, within the 0.33 s of the
// Game settings' Roll_Time; the second held into the frame after the roll's request, whose direction
// the roll takes); R with the fist in hand, after the roll; the right button held for a second; E beside
// the pistol (the driver puts the hero there at frame 45); the left button (a shot); R; the wheel two
// notches up, then one down; a double tap of A whose second press lasts one frame (a roll in place); in
// the car (the driver puts the hero beside it at frame 100, E gets him in) Y twice, then H.
constexpr int kTapFrame = 10, kFistReloadFrame = 25, kBlockFrom = 30, kBlockTo = 40, kPickFrame = 50,
              kShotFrame = 60, kReloadFrame = 70, kWheelUpFrame = 80, kWheelDownFrame = 90,
              kShortTapFrame = 93, kCarFrame = 105, kUpFrame = 115, kUpAgainFrame = 120, kDownFrame = 130,
              kLastFrame = 140;
constexpr CInputStep kSteps[] = {
    {kTapFrame, EInput::KEY, SDL_SCANCODE_D, true},
    {kTapFrame + 1, EInput::KEY, SDL_SCANCODE_D, false},
    {kTapFrame + 2, EInput::KEY, SDL_SCANCODE_D, true},
    {kTapFrame + 4, EInput::KEY, SDL_SCANCODE_D, false},
    {kFistReloadFrame, EInput::KEY, SDL_SCANCODE_R, true},
    {kFistReloadFrame + 2, EInput::KEY, SDL_SCANCODE_R, false},
    {kBlockFrom, EInput::BUTTON, SDL_BUTTON_RIGHT, true},
    {kBlockTo, EInput::BUTTON, SDL_BUTTON_RIGHT, false},
    {kPickFrame, EInput::KEY, SDL_SCANCODE_E, true},
    {kPickFrame + 2, EInput::KEY, SDL_SCANCODE_E, false},
    {kShotFrame, EInput::BUTTON, SDL_BUTTON_LEFT, true},
    {kShotFrame + 2, EInput::BUTTON, SDL_BUTTON_LEFT, false},
    {kReloadFrame, EInput::KEY, SDL_SCANCODE_R, true},
    {kReloadFrame + 2, EInput::KEY, SDL_SCANCODE_R, false},
    {kWheelUpFrame, EInput::WHEEL, 2, true},
    {kWheelDownFrame, EInput::WHEEL, -1, true},
    {kShortTapFrame, EInput::KEY, SDL_SCANCODE_A, true},
    {kShortTapFrame + 1, EInput::KEY, SDL_SCANCODE_A, false},
    {kShortTapFrame + 2, EInput::KEY, SDL_SCANCODE_A, true},
    {kShortTapFrame + 3, EInput::KEY, SDL_SCANCODE_A, false},
    {kCarFrame, EInput::KEY, SDL_SCANCODE_E, true},
    {kCarFrame + 2, EInput::KEY, SDL_SCANCODE_E, false},
    {kUpFrame, EInput::KEY, SDL_SCANCODE_Y, true},
    {kUpFrame + 2, EInput::KEY, SDL_SCANCODE_Y, false},
    {kUpAgainFrame, EInput::KEY, SDL_SCANCODE_Y, true},
    {kUpAgainFrame + 2, EInput::KEY, SDL_SCANCODE_Y, false},
    {kDownFrame, EInput::KEY, SDL_SCANCODE_H, true},
    {kDownFrame + 2, EInput::KEY, SDL_SCANCODE_H, false},
};

std::vector<int> StepFrames() {
  return test::InputFrames(kSteps, kLastFrame);
}

// The driver: the guard calm, the turret quiet; every frame one line of the hero's place (x, z), its
// facing, its movement mode, its weapon and the rounds in its magazine, where the pistol is, the
// camera's and the title's field of view, and the car's gear; the hero's player actions with their
// frames. A hit of 10 from the guard at frame 35 (in the block) and at frame 44 (after it). At frame 45 the
// hero stands 10 units beside the pistol, at frame 100 behind the car.
std::string KeysDriver() {
  const std::string holds = test::LuaFrameSet(StepFrames());
  return std::string(DEMO_DRIVER_HEAD) + "local holds = {" + holds +
         "}\n"
         "gDemoGuardCalm, gDemoMusic, gDemoHum = 1, 0, 0\n"
         "function DemoPerson:OnPlayerSeen() end\n"
         "local levelAction = DemoPerson.OnPlayerAction\n"
         "function DemoPerson:OnPlayerAction(name)\n"
         "  levelAction(self, name)\n"
         "  gConsole:print(string.format('e2e: action %s at %d', name, e2eFrame))\n"
         "end\n"
         "local hero, car, pistolId\n" DEMO_HOLD_FUNCTION
         "function DemoLevel:GameUpdateCallback()\n"
         "  levelUpdate(self)\n"
         "  e2eFrame = e2eFrame + 1\n"
         "  if e2eFrame == 1 then\n"
         "    self:DeleteTimerCalls('TurretShot')\n"
         "    hero, car, pistolId = gObjectManager:FindObjectByID(24), "
         "gObjectManager:FindObjectByName('Car'),"
         " gDemoPistol\n"
         "  end\n"
         "  local pistol = pistolId and gObjectManager:FindObjectByID(pistolId)\n"
         "  if e2eFrame == 35 or e2eFrame == 44 then\n"
         "    hero:OnHit(gObjectManager:FindObjectByName('Guard'), 10)\n"
         "  end\n"
         "  if e2eFrame == 45 and pistol then\n"
         "    local at = pistol:GetPosition()\n"
         "    hero:Teleport3(CVector3:instance(at.x + 10, at.y, at.z), CVector3:instance(0, 270, 0))\n"
         "  end\n"
         "  if e2eFrame == 100 then\n"
         "    hero:Teleport3(CVector3:instance(4045, 0, 3985), CVector3:instance(0, 47, 0))\n"
         "  end\n"
         "  if hero then\n"
         "    local p, r, weapon = hero:GetPosition(), hero:GetRotation(), hero:GetCurrentWeapon()\n"
         "    local magazine = weapon and weapon.CurrentAmmo\n"
         "    local holder = pistol and pistol.belongsTo\n"
         "    gConsole:print(string.format('e2e: frame %d at %.3f %.3f yaw %.1f mode %d weapon %s rounds %d "
         "pistol %s floor %d fov %.1f title %d gear %s', e2eFrame, p.x, p.z, r.y, "
         "hero:GetActualMovementMode(),"
         " weapon and weapon:GetTemplateName() or 'none', magazine and magazine.CurrentBullets or -1,"
         " holder and holder.Name or 'none', gDemoPistol and 1 or 0, gGame.Control:GetCameraFOV(),"
         " demoTitleFov or -1, string.char(car:GetGearSymbol())))\n"
         "  end\n"
         "  if holds[e2eFrame] then Hold(e2eFrame) end\n"
         "end\n";
}

struct CFrame {
  float x = NAN, z = NAN, yaw = NAN, fov = NAN;
  int mode = -1, rounds = -1, floor = -1, title = -1;
  std::string weapon, holder, gear;
};

std::map<int, CFrame> Frames(const std::string& log) {
  std::map<int, CFrame> frames;
  const std::string key = "e2e: frame ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    int frame = 0;
    CFrame f;
    char weapon[64] = {}, holder[64] = {}, gear[2] = {};
    if (std::sscanf(log.c_str() + at,
                    "e2e: frame %d at %f %f yaw %f mode %d weapon %63s rounds %d pistol %63s floor %d fov %f "
                    "title %d gear %1s",
                    &frame, &f.x, &f.z, &f.yaw, &f.mode, weapon, &f.rounds, holder, &f.floor, &f.fov,
                    &f.title, gear) == 12) {
      f.weapon = weapon;
      f.holder = holder;
      f.gear = gear;
      frames[frame] = f;
    }
  }
  return frames;
}

class DemoKeyTable : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::AppendDemoDriver(data_, KeysDriver().c_str());
    test::WriteDemoLocalSettings(program_);
    ASSERT_TRUE(test::EnterDemoRun(program_, data_, "stellwright-demo-keys." + std::to_string(getpid())));
  }
  void TearDown() override { ASSERT_TRUE(test::LeaveDemoRun()); }

  test::CTempDir program_;
  test::CTempDir data_;
};

TEST_F(DemoKeyTable, EveryRowOfTheHandAndCarKeysDoesWhatTheTableSays) {
  bool held = true;
  std::thread user([&] {
    held = test::PlayHeldFrames(data_.Path(), StepFrames(), [](int frame) {
      for (const CInputStep& step : kSteps)
        if (step.frame == frame) test::PushInput(step);
      if (frame == kLastFrame) RequestGameQuit();
    });
    if (!held) RequestGameQuit();
  });
  const int code = test::RunGameMain("window");
  user.join();
  const std::string log = test::ReadFile(program_ / "console_output.html");
  ASSERT_TRUE(held) << log;
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  EXPECT_EQ(log.find("e2e: no keys came"), std::string::npos) << log;

  const std::map<int, CFrame> frames = Frames(log);
  const auto at = [&](int frame) {
    const auto found = frames.find(frame);
    return found == frames.end() ? CFrame{} : found->second;
  };
  std::string trace = "frame: x z yaw mode weapon rounds holder floor fov title gear\n";
  for (const auto& [frame, f] : frames) {
    char line[200];
    std::snprintf(line, sizeof line, "%d: %.2f %.2f %.1f %d %s %d %s %d %.1f %d %s\n", frame, f.x, f.z, f.yaw,
                  f.mode, f.weapon.c_str(), f.rounds, f.holder.c_str(), f.floor, f.fov, f.title,
                  f.gear.c_str());
    trace += line;
  }
  SCOPED_TRACE(trace);
  ASSERT_EQ(at(kLastFrame).gear.empty(), false) << "the run's last frame";

  // The double tap: the roll mode (9) from the second press on, its player action "Roll", and the hero
  // carried to its right (its yaw y faces (sin y, cos y); its right is (-cos y, sin y)) by far more than
  // the side step of a tap (3 units), back in the run afterwards.
  EXPECT_EQ(at(kTapFrame + 2).mode, 1);
  for (int frame = kTapFrame + 3; frame <= kTapFrame + 10; ++frame) EXPECT_EQ(at(frame).mode, 9) << frame;
  EXPECT_EQ(at(kTapFrame + 15).mode, 1);
  const std::vector<int> rolls = ActionFrames(log, "Roll");
  ASSERT_EQ(rolls.size(), 2u) << log;
  EXPECT_LT(rolls[0], kShortTapFrame) << log;
  const CFrame before = at(kTapFrame + 2), after = at(kTapFrame + 15);
  const float yaw = before.yaw * static_cast<float>(M_PI) / 180.0f;
  const float right = (after.x - before.x) * -std::cos(yaw) + (after.z - before.z) * std::sin(yaw);
  const float ahead = (after.x - before.x) * std::sin(yaw) + (after.z - before.z) * std::cos(yaw);
  EXPECT_GT(right, 12.0f) << "sideways " << right << ", ahead " << ahead;
  EXPECT_LT(std::fabs(ahead), 5.0f);
  // A second press let go before the roll's first move gives it no direction: a roll in place ("Roll-F"
  // at no speed), the body staying where it was.
  EXPECT_GT(rolls[1], kShortTapFrame) << log;
  EXPECT_EQ(at(kShortTapFrame + 4).mode, 9);
  const CFrame tapped = at(kShortTapFrame + 2), settled = at(kShortTapFrame + 6);
  EXPECT_LT(std::hypot(settled.x - tapped.x, settled.z - tapped.z), 5.0f);

  // The right button: the free action hands over to the block at the frame that sees it down, whose
  // first update the frame after raises "Block"; "None" at the frame that sees it up, nothing between.
  EXPECT_EQ(ActionFrames(log, "Block"), std::vector<int>{kBlockFrom + 2}) << log;
  const std::vector<int> none = ActionFrames(log, "None");
  ASSERT_FALSE(none.empty()) << log;
  EXPECT_EQ(none.front(), kBlockTo + 1) << log;
  EXPECT_NE(log.find("Hero: blocks no more"), std::string::npos) << log;
  // The hit in the block does half its damage, the hit after it all of it.
  const size_t blocked = log.find("Hero: OnHit by Guard, damage 5<");
  ASSERT_NE(blocked, std::string::npos) << log;
  EXPECT_NE(log.find("Hero: OnHit by Guard, damage 10<", blocked), std::string::npos) << log;

  // E beside the pistol: it leaves the floor for the hero, who takes it in hand loaded with a full
  // magazine of the two he carries.
  EXPECT_NE(at(kPickFrame).holder, "Hero");
  EXPECT_EQ(at(kPickFrame).floor, 1);
  EXPECT_EQ(at(kPickFrame).weapon, "hero_fist");
  EXPECT_EQ(at(kPickFrame + 1).holder, "Hero");
  EXPECT_EQ(at(kPickFrame + 1).floor, 0);
  EXPECT_EQ(at(kShotFrame).weapon, "pistol");
  EXPECT_EQ(at(kShotFrame).rounds, 12);
  // The left button fires a round; R loads a full magazine again.
  EXPECT_EQ(at(kReloadFrame).rounds, 11);
  EXPECT_EQ(at(kWheelUpFrame).rounds, 12);
  // R with the fist had nothing to load: the figure's "OnOutOfAmmo", once, before the pick-up (and no
  // script error, checked above).
  const size_t outOfAmmo = log.find("Hero: nothing to reload");
  ASSERT_NE(outOfAmmo, std::string::npos) << log;
  EXPECT_EQ(log.find("Hero: nothing to reload", outOfAmmo + 1), std::string::npos) << log;
  EXPECT_LT(outOfAmmo, log.find("Demo level: Hero picks up FloorPistol")) << log;

  // The wheel: two notches up narrow the view by 10 degrees, one down widens it by 5; the title follows.
  EXPECT_FLOAT_EQ(at(kWheelUpFrame).fov, 60.0f);
  EXPECT_EQ(at(kWheelUpFrame).title, 60);
  EXPECT_FLOAT_EQ(at(kWheelDownFrame).fov, 50.0f);
  EXPECT_EQ(at(kWheelDownFrame).title, 50);
  EXPECT_FLOAT_EQ(at(kCarFrame).fov, 55.0f);
  EXPECT_EQ(at(kCarFrame).title, 55);

  // In the car, standing: neutral; Y gives the first gear and then the second, H the first again, each
  // kept until the next key.
  EXPECT_EQ(at(kUpFrame).gear, "N");
  for (int frame = kUpFrame + 2; frame <= kUpAgainFrame; ++frame) EXPECT_EQ(at(frame).gear, "1") << frame;
  for (int frame = kUpAgainFrame + 2; frame <= kDownFrame; ++frame) EXPECT_EQ(at(frame).gear, "2") << frame;
  for (int frame = kDownFrame + 2; frame <= kLastFrame; ++frame) EXPECT_EQ(at(frame).gear, "1") << frame;
}

}  // namespace
