// The demo hero's strike in the real game, this process clicking the Action key (the left mouse button) in
// the game's SDL queue: the level's script answers "SelectShootMode" with the hand action's attack, the
// hero's strike plays on its upper body with the fist's visual effect at its hand, a strike far from the
// guard hits nothing, a strike next to it hits it with the fist's damage and the hit's light, the frame in
// the middle of the strike is compared with its reference, and two strikes knock the guard down; the use key
// next to the knocked-down guard carries it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

namespace {

using test::WaitFor;

using namespace std::chrono_literals;

// The left mouse button (the Action key) goes down or up.
void PushActionButton(bool down) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  SDL_PushEvent(&event);
}

// A click of the left mouse button, held for a few frames.
void Click() {
  for (const bool down : {true, false}) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    SDL_PushEvent(&event);
    std::this_thread::sleep_for(300ms);
  }
}

// The guard neither fights nor calls out (its chin would follow the call's sound, played by the wall
// clock), the turret stays quiet (its shots would push the hero), the level's sound is off and the smoke
// is hidden (its particles drift by the frames the clicks came in). "e2e: ready" at frame 60, the box's moves
// done (the interface's bar stands still). Every change of the hero's upper body between idle and not is
// logged. Ten frames after the first blow the guard is set down 15 units in front of the hero, facing it;
// "e2e: near the guard" 3 s later, when its look at the hero and its call have settled and the hero aims at
// it. The second strike is seen from the hero's right through a camera locked in the frame after its blow
// (the guard's idle starts again with the strike, so the picture is the same whatever frame the click came
// in): its picture, the next frame's, and the player's camera back two frames later ("e2e: camera back" once
// the hero aims at the guard again). "e2e: done" five frames after the guard is down.
constexpr const char* kStrikeDriver = DEMO_DRIVER_HEAD
    "gDemoMusic, gDemoHum, gDemoGuardCalm = 0, 0, 1\n"
    "function DemoLevel:TurretShot() end\n"
    "function DemoPerson:OnPlayerSeen(player, glass) end\n"
    "local hero, guard\n"
    "local attacks, blows, upper = 0, {}, nil\n"
    "local near, back, downAt\n"
    "local keepAttack, keepBlow = DemoPerson.OnAttack, DemoPerson.OnAttackPerformed\n"
    "function DemoPerson:OnAttack()\n"
    "  keepAttack(self)\n"
    "  attacks = attacks + 1\n"
    "  if attacks == 2 then guard:ActivateAnimation('Idle', 13) end\n"
    "end\n"
    "function DemoPerson:OnAttackPerformed()\n"
    "  keepBlow(self)\n"
    "  blows[#blows + 1] = e2eFrame + 1\n"
    "end\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  hero = hero or gObjectManager:FindObjectByID(24)\n"
    "  guard = guard or gObjectManager:FindObjectByID(25)\n"
    "  local idle = hero:IsIdleAnimation(true) and true or false\n"
    "  if idle ~= upper then\n"
    "    upper = idle\n"
    "    gConsole:print('e2e: upper body ' .. (idle and 'idle' or 'busy') .. ' at frame ' .. e2eFrame)\n"
    "  end\n"
    "  if e2eFrame == 1 then\n"
    "    for _, name in ipairs({'Chimney', 'GateFire', 'GateFireSmoke'}) do\n"
    "      gObjectManager:FindObjectByName(name):Hide(true, true)\n"
    "    end\n"
    "  end\n"
    "  if e2eFrame == 60 then gConsole:print('e2e: ready') end\n"
    "  if blows[1] and e2eFrame == blows[1] + 10 then\n"
    "    guard:Teleport3(CVector3:instance(3954.0, 0, 3951.2), CVector3:instance(0, 227, 0))\n"
    "    near = e2eFrame + 30\n"
    "  end\n"
    "  local aimed = gGame.Control.Targetter:GetTargettedObject()\n"
    "  if near and e2eFrame >= near and aimed and aimed:GetId() == 25 then\n"
    "    gConsole:print('e2e: near the guard at frame ' .. e2eFrame)\n"
    "    near = false\n"
    "  end\n"
    "  if blows[2] and e2eFrame == blows[2] + 1 then\n"
    "    gGameControl:UseLockedCamera(CVector3:instance(3948.5, 12, 3946.1), CVector3:instance(0, 137, 0), "
    "45)\n"
    "    gGameControl:ApplyCamera(0, 0)\n"
    "    Shot('demo_hero_strike')\n"
    "  end\n"
    "  if blows[2] and e2eFrame == blows[2] + 2 then Shot('demo_hero_strike_lit') end\n"
    "  if blows[2] and e2eFrame == blows[2] + 3 then\n"
    "    gGameControl:UseFreeCamera()\n"
    "    gGameControl:ResetCameraToPlayer()\n"
    "    back = true\n"
    "  end\n"
    "  if back and aimed and aimed:GetId() == 25 then\n"
    "    gConsole:print('e2e: camera back at frame ' .. e2eFrame)\n"
    "    back = false\n"
    "  end\n"
    "  if gDemoGuardDown == 1 and not downAt then downAt = e2eFrame end\n"
    "  if downAt and e2eFrame == downAt + 5 then gConsole:print('e2e: done') end\n"
    "end\n";

// The guard is calm and stands where the driver puts it: at frame 60 it is set down kFirstDistance units
// in front of the hero (along the hero's heading of 47 degrees, facing it), "e2e: guard in front" at once,
// where the screen's centre aims at it. Once the first blow has hit it, it stands kSecondDistance units in
// front and the screen's aim point goes up into the sky above it ("e2e: guard in front again"); the next
// frame saves a picture (the aiming mark). "e2e: done" once the guard is down.
constexpr const char* kFrontDriver = DEMO_DRIVER_HEAD
    "gDemoMusic, gDemoHum, gDemoGuardCalm = 0, 0, 1\n"
    "function DemoLevel:TurretShot() end\n"
    "function DemoPerson:OnPlayerSeen(player, glass) end\n"
    "local hero, guard, movedAt, downAt = nil, nil, nil, nil\n"
    "local function InFront(distance, text)\n"
    "  local p = hero:GetPosition()\n"
    "  local a = math.rad(47)\n"
    "  guard:Teleport3(CVector3:instance(p.x + distance * math.sin(a), p.y, p.z + distance * math.cos(a)),\n"
    "                  CVector3:instance(0, 227, 0))\n"
    "  gConsole:print(string.format('e2e: guard %s at frame %d', text, e2eFrame))\n"
    "end\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  hero = hero or gObjectManager:FindObjectByID(24)\n"
    "  guard = guard or gObjectManager:FindObjectByID(25)\n"
    "  if e2eFrame == 1 then\n"
    "    for _, name in ipairs({'Chimney', 'GateFire', 'GateFireSmoke'}) do\n"
    "      gObjectManager:FindObjectByName(name):Hide(true, true)\n"
    "    end\n"
    "  end\n"
    "  if e2eFrame == 50 then Shot('demo_aim_free') end\n"
    "  if e2eFrame == 60 then InFront(kFirstDistance, 'in front') end\n"
    "  if not movedAt and gDemoGuardDamage > 0 then\n"
    "    movedAt = e2eFrame\n"
    "    gGame:SetTargetterPosition(0, 0.8)\n"
    "    InFront(kSecondDistance, 'in front again')\n"
    "  end\n"
    "  if movedAt and e2eFrame == movedAt + 2 then Shot('demo_aim_on_guard') end\n"
    "  if gDemoGuardDown == 1 and not downAt then downAt = e2eFrame end\n"
    "  if downAt and e2eFrame == downAt + 5 then gConsole:print('e2e: done') end\n"
    "end\n"
    "kFirstDistance, kSecondDistance = 12, 22\n";

// The carry: the guard (calm) set down 12 units in front of the hero at frame 60 ("e2e: guard in front");
// the Action key (the left mouse button) held from frame 62 to 65, and again from 8 frames after the blow
// that hit the guard ("e2e: strike again at frame S") to S + 3. Once it is down ("e2e: down at frame D") every
// frame logs the hero's movement mode, the body it pulls, its place and the places of the guard's hands and
// head (mount points 0, 1 and 5, on the rag-doll's hands and head). The keys change at held frames: E at D + 20 (down) and
// D + 22 (up); once the hero pulls the body ("e2e: carrying at frame C"), S from C + 10 to C + 25, a
// picture from the side of the two (a camera locked at C + 29) at C + 30 with E down until C + 32 (the hero
// lets go), and the end at C + 40.
constexpr const char* kCarryDriver = DEMO_DRIVER_HEAD DEMO_HOLD_FUNCTION
    "gDemoMusic, gDemoHum, gDemoGuardCalm = 0, 0, 1\n"
    "function DemoLevel:TurretShot() end\n"
    "function DemoPerson:OnPlayerSeen(player, glass) end\n"
    "local hero, guard, hitAt, downAt, carryAt\n"
    "local keepHit = DemoPerson.OnHit\n"
    "function DemoPerson:OnHit(attacker, damage)\n"
    "  keepHit(self, attacker, damage)\n"
    "  if self.Name == 'Guard' then hitAt = hitAt or e2eFrame end\n"
    "end\n"
    "local function V(v) return string.format('%.2f %.2f %.2f', v.x, v.y, v.z) end\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  hero = hero or gObjectManager:FindObjectByID(24)\n"
    "  guard = guard or gObjectManager:FindObjectByID(25)\n"
    "  if e2eFrame == 1 then\n"
    "    for _, name in ipairs({'Chimney', 'GateFire', 'GateFireSmoke'}) do\n"
    "      gObjectManager:FindObjectByName(name):Hide(true, true)\n"
    "    end\n"
    "  end\n"
    "  if e2eFrame == 60 then\n"
    "    local p, a = hero:GetPosition(), math.rad(47)\n"
    "    guard:Teleport3(CVector3:instance(p.x + 12 * math.sin(a), p.y, p.z + 12 * math.cos(a)),\n"
    "                    CVector3:instance(0, 227, 0))\n"
    "    gConsole:print('e2e: guard in front')\n"
    "  end\n"
    "  if e2eFrame == 62 or e2eFrame == 65 then Hold(e2eFrame) end\n"
    "  if hitAt and e2eFrame == hitAt + 8 then gConsole:print('e2e: strike again at frame ' .. e2eFrame) end\n"
    "  if hitAt and (e2eFrame == hitAt + 8 or e2eFrame == hitAt + 11) then Hold(e2eFrame) end\n"
    "  if gDemoGuardDown == 1 and not downAt then\n"
    "    downAt = e2eFrame\n"
    "    gConsole:print('e2e: down at frame ' .. downAt)\n"
    "  end\n"
    "  if not downAt then return end\n"
    "  local picked = hero:GetPickedCharacter()\n"
    "  gConsole:print(string.format('e2e: frame %d mode %d pulls %s hero %s body %s %s %s', e2eFrame,\n"
    "                               hero:GetActualMovementMode(), picked and picked.Name or 'nothing',\n"
    "                               V(hero:GetPosition()), V(guard:GetMountPositionVectorOnly(0)),\n"
    "                               V(guard:GetMountPositionVectorOnly(1)), V(guard:GetMountPositionVectorOnly(5))))\n"
    "  if picked and not carryAt then\n"
    "    carryAt = e2eFrame\n"
    "    gConsole:print('e2e: carrying at frame ' .. carryAt)\n"
    "  end\n"
    "  if e2eFrame == downAt + 20 or e2eFrame == downAt + 22 then Hold(e2eFrame) end\n"
    "  if not carryAt then return end\n"
    "  if e2eFrame == carryAt + 29 then\n"
    "    local h, a, b = hero:GetPosition(), math.rad(47), guard:GetMountPositionVectorOnly(5)\n"
    "    local x, z = (h.x + b.x) / 2 - 28 * math.cos(a), (h.z + b.z) / 2 + 28 * math.sin(a)\n"
    "    gGameControl:UseLockedCamera(CVector3:instance(x, 12, z), CVector3:instance(0, 317, 0), 45)\n"
    "    gGameControl:ApplyCamera(0, 0)\n"
    "  end\n"
    "  if e2eFrame == carryAt + 30 then Shot('demo_carry') end\n"
    "  if e2eFrame == carryAt + 31 then\n"
    "    gGameControl:UseFreeCamera()\n"
    "    gGameControl:ResetCameraToPlayer()\n"
    "  end\n"
    "  for _, k in ipairs({10, 25, 30, 32, 40}) do\n"
    "    if e2eFrame == carryAt + k then Hold(e2eFrame) end\n"
    "  end\n"
    "end\n";

class PlayableLevelStrike : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    test::AppendDemoDriver(data_, name.find("InFront") != std::string::npos  ? kFrontDriver
                                  : name.find("Carries") != std::string::npos ? kCarryDriver
                                                                                : kStrikeDriver);
    // The effects' debug report names every visual effect drawn, its source object and its anchor.
    test::WriteFile(program_ / "standard_game.feel",
                    "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n"
                    "    Name Game debug\n    Report_efx3d_rendering 1\nend-variables\n\n");
    ASSERT_TRUE(test::EnterDemoRun(program_, data_, "stellwright-demo-strike." + std::to_string(getpid())));
  }
  void TearDown() override {
    unsetenv("GAME_FIXED_FRAME_STEP");
    unsetenv("GAME_INSTANCE_NAME");
  }
  // Back in the test's own folder once the game has ended: a failed picture leaves its actual and
  // difference images there.
  void LeaveData() { ASSERT_EQ(chdir(testFolder_.c_str()), 0); }
  std::string Log() const { return test::ReadFile(program_ / "console_output.html"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  const std::string testFolder_ = std::filesystem::current_path().string();
  test::CTempDir program_;
  test::CTempDir data_;
};

// How often the text occurs in [from, to) of the log.
int Occurrences(const std::string& log, const std::string& text, size_t from = 0,
                size_t to = std::string::npos) {
  int n = 0;
  for (size_t at = log.find(text, from); at != std::string::npos && at < to; at = log.find(text, at + 1)) ++n;
  return n;
}

// The frame number after the text in the log ("... at frame N").
int FrameAfter(const std::string& log, const std::string& text, size_t from = 0) {
  const size_t at = log.find(text, from);
  int frame = -1;
  if (at != std::string::npos) std::sscanf(log.c_str() + at + text.size(), "%d", &frame);
  return frame;
}

// The aiming mark glides over the guard with the time since the targetter picked it, and the test's
// clicks come by the wall clock: the mark's pixels (red, with the dark rim three pixels round them) are
// left out of the comparison in both pictures, the frame's and the reference's (which has its own mark
// blacked out). The frame is written for the picture's update with its mark blacked out.
void ExpectMatchesReferenceWithoutTheAimingMark(const test::CRgbImage& shot, const std::string& name,
                                                const std::filesystem::path& scratch) {
  const int w = shot.width, h = shot.height;
  const auto at = [w](int x, int y) { return (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 3; };
  std::vector<char> out(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  const auto markOf = [&](const test::CRgbImage& image) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &image.rgb[at(x, y)];
        const bool blackedOut = p[0] == 0 && p[1] == 0 && p[2] == 0;
        const bool red = p[0] >= 100 && p[1] * 2 < p[0] && p[2] * 2 < p[0];
        if (blackedOut) out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 1;
        if (!red) continue;
        for (int dy = -3; dy <= 3; ++dy)
          for (int dx = -3; dx <= 3; ++dx)
            if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
              out[static_cast<size_t>(y + dy) * static_cast<size_t>(w) + static_cast<size_t>(x + dx)] = 1;
      }
  };
  const auto blackOut = [&](test::CRgbImage& image) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)])
          for (size_t c = 0; c < 3; ++c) image.rgb[at(x, y) + c] = 0;
  };
  test::CRgbImage frame = shot;
  markOf(frame);
  const char* update = std::getenv("ENGINE_UPDATE_REFERENCE_IMAGES");
  if (update && std::string(update) == "1") {
    blackOut(frame);
    test::ExpectMatchesReference(DEMO_FIXTURES_DIR, name, frame, 8, 0);
    return;
  }
  test::CRgbImage reference;
  const std::string path = std::string(DEMO_FIXTURES_DIR) + "/" + name + ".tga";
  ASSERT_TRUE(test::ReadTga24(path, reference)) << "no reference image " << path;
  ASSERT_EQ(reference.width, w);
  ASSERT_EQ(reference.height, h);
  markOf(reference);
  blackOut(frame);
  blackOut(reference);
  ASSERT_TRUE(test::WriteTga24((scratch / (name + ".tga")).string(), reference));
  test::ExpectMatchesReference(scratch.string(), name, frame, 8, 0);
}

// The mean of the three channels over the rectangle [x0, x1) x [y0, y1).
double MeanLevel(const test::CRgbImage& image, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (size_t c = 0; c < 3; ++c)
        sum +=
            image.rgb[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) *
                          3 +
                      c];
  return sum / (3.0 * (x1 - x0) * (y1 - y0));
}

TEST_F(PlayableLevelStrike, TheActionKeyStrikesAndTwoStrikesNextToTheGuardKnockItDown) {
  bool ready = false, farBlow = false, near = false, hit = false, back = false, done = false;
  std::thread user([&] {
    ready = WaitFor([&] { return Logged("e2e: ready"); });
    if (ready) {
      Click();
      farBlow = WaitFor([&] { return Logged("Hero: OnAttackPerformed"); });
    }
    if (farBlow) near = WaitFor([&] { return Logged("e2e: near the guard"); });
    if (near) {
      Click();
      hit = WaitFor([&] { return Logged("Guard: OnHit by Hero"); });
    }
    if (hit) back = WaitFor([&] { return Logged("e2e: camera back"); });
    if (back) {
      Click();
      done = WaitFor([&] { return Logged("e2e: done"); });
    }
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  LeaveData();
  const std::string log = Log();
  ASSERT_TRUE(ready) << log;
  ASSERT_TRUE(farBlow) << log;
  ASSERT_TRUE(near) << log;
  ASSERT_TRUE(hit) << log;
  ASSERT_TRUE(back) << log;
  ASSERT_TRUE(done) << log;
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  for (const std::string& line : test::ErrorLines(log)) ADD_FAILURE() << "error line: " << line;

  // The hero holds its fist from the start; each click asks its script once, and each answer is a strike:
  // the slot "Attack" of the hand action's attack type, its blow at the key "!ATTACK" a fifth into it.
  EXPECT_NE(log.find("(Hero) Current weapon set to hero_fist"), std::string::npos) << log;
  EXPECT_EQ(Occurrences(log, "Hero: SelectShootMode"), 3) << log;
  EXPECT_EQ(Occurrences(log, "Hero: OnAttack, the strike \"Attack\" of 0.50 s, its blow at 0.10 s"), 3)
      << log;
  EXPECT_EQ(Occurrences(log, "Hero: OnAttackPerformed"), 3) << log;
  EXPECT_EQ(Occurrences(log, "Guard: SelectShootMode"), 0) << log;

  // The strike plays on the upper body: busy from the strike's frame until its half second is over.
  const size_t firstStrike = log.find("Hero: OnAttack,");
  const int busy = FrameAfter(log, "e2e: upper body busy at frame ", firstStrike);
  const int idleAgain = FrameAfter(log, "e2e: upper body idle at frame ", firstStrike);
  ASSERT_GT(busy, 0) << log;
  EXPECT_EQ(log.find("e2e: upper body busy"), log.find("e2e: upper body busy", firstStrike))
      << "busy before the first click\n"
      << log;
  EXPECT_GE(idleAgain - busy, 5) << log;
  EXPECT_LE(idleAgain - busy, 7) << log;

  // Every strike plays the fist's visual effect at the hero's hand.
  const std::string effect = " Hero SFXM_BARREL = [";
  const size_t firstBlow = log.find("Hero: OnAttackPerformed");
  const size_t nearAt = log.find("e2e: near the guard");
  EXPECT_GT(Occurrences(log, effect, firstBlow, nearAt), 0) << "no effect of the far strike\n" << log;
  EXPECT_GT(Occurrences(log, effect, nearAt), 0) << log;
  EXPECT_EQ(Occurrences(log, effect, 0, firstBlow), 0) << log;

  // Far from the guard the strike hits nothing; next to it the strike hits with the fist's damage 10, and
  // the second strike's 20 knock it into its rag-doll.
  EXPECT_EQ(Occurrences(log, "OnHit by Hero", 0, nearAt), 0) << log;
  EXPECT_EQ(Occurrences(log, "Guard: OnHit by Hero, damage 10", nearAt), 2) << log;
  EXPECT_EQ(Occurrences(log, "OnHit by Hero"), 2) << log;
  const size_t down = log.find("Guard: knocked down by Hero (rag-doll made)");
  ASSERT_NE(down, std::string::npos) << log;
  EXPECT_GT(down, log.find("Guard: OnHit by Hero", log.find("Guard: OnHit by Hero") + 1));

  // In the middle of the strike, seen from the hero's right: its arm swung out towards the guard. The
  // interface's clock and bar and the aiming mark are blacked out.
  test::CRgbImage frame, lit;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_hero_strike.tga").string(), frame)) << log;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_hero_strike_lit.tga").string(), lit)) << log;
  ASSERT_EQ(frame.width, 320);
  // The next frame, after the blow has landed: the hit's light brightens the floor between the two.
  EXPECT_GT(MeanLevel(lit, 100, 170, 220, 200), MeanLevel(frame, 100, 170, 220, 200) + 8.0);
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 80; ++x)
      for (size_t c = 0; c < 3; ++c) frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3 + c] = 0;
  ExpectMatchesReferenceWithoutTheAimingMark(frame, "demo_hero_strike", program_.Folder());
}

// The pixels of the aiming mark in the rectangle [x0, x1) x [y0, y1) of a picture, red (the targetter
// holds a target) or light (it aims at nothing): their count and their mean place.
struct CMarkPixels {
  int count = 0;
  double x = 0, y = 0;
};
CMarkPixels FindMark(const test::CRgbImage& image, bool red, int x0, int y0, int x1, int y1) {
  CMarkPixels mark;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + x) * 3];
      const bool wanted =
          red ? p[0] > 180 && p[1] < 100 && p[2] < 100 : p[0] > 180 && p[1] > 180 && p[2] > 160;
      if (!wanted) continue;
      ++mark.count;
      mark.x += x;
      mark.y += y;
    }
  }
  if (mark.count > 0) {
    mark.x /= mark.count;
    mark.y /= mark.count;
  }
  return mark;
}

// A strike at the guard standing plainly in front of the hero lands at once: near (12 units) where the
// screen's centre aims at it, and farther (22 units, within the fist's reach of 30) while the aim point
// is up in the sky: the fist strikes the figure in front of the hero; the second blow knocks it down.
// The aiming mark shows where the strike goes: light at the screen's centre while it aims at nothing,
// red on the guard (below the raised aim point) once the targetter has chosen it.
TEST_F(PlayableLevelStrike, AStrikeAtTheGuardInFrontWithinReachLands) {
  bool ready = false, first = false, second = false, done = false;
  std::thread user([&] {
    ready = WaitFor([&] { return Logged("e2e: guard in front at frame"); });
    if (ready) {
      Click();
      first = WaitFor([&] { return Logged("e2e: guard in front again"); });
    }
    if (first) {
      Click();
      second = WaitFor([&] { return Occurrences(Log(), "Hero: OnAttackPerformed") == 2; });
    }
    if (second) done = WaitFor([&] { return Logged("e2e: done"); });
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  LeaveData();
  const std::string log = Log();
  ASSERT_TRUE(ready) << log;
  ASSERT_TRUE(first) << log;
  ASSERT_TRUE(second) << log;
  EXPECT_TRUE(done) << log;
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  // Each blow hit the guard where it stood, with the fist's damage; together they knocked it down.
  const size_t again = log.find("e2e: guard in front again");
  EXPECT_EQ(Occurrences(log, "Guard: OnHit by Hero, damage 10", 0, again), 1) << log;
  EXPECT_EQ(Occurrences(log, "Guard: OnHit by Hero, damage 10", again), 1) << log;
  EXPECT_NE(log.find("Guard: knocked down by Hero"), std::string::npos) << log;

  test::CRgbImage free, onGuard;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_aim_free.tga").string(), free)) << log;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_aim_on_guard.tga").string(), onGuard)) << log;
  // Aiming at nothing, the mark is at the screen's centre, where the aim ray goes through (a picture's
  // centre lies between its two middle pixels).
  const int w = free.width, h = free.height;
  const CMarkPixels light = FindMark(free, false, w / 2 - 16, h / 2 - 16, w / 2 + 16, h / 2 + 16);
  EXPECT_GE(light.count, 8);
  EXPECT_NEAR(light.x, w / 2.0 - 0.5, 1.5);
  EXPECT_NEAR(light.y, h / 2.0 - 0.5, 1.5);
  EXPECT_EQ(FindMark(free, true, w / 2 - 16, h / 2 - 16, w / 2 + 16, h / 2 + 16).count, 0);
  // On the guard the mark is red, on the guard's body in the middle column of the picture, far below the
  // raised aim point (a tenth of the height from the top), and no light mark is left there.
  const CMarkPixels red = FindMark(onGuard, true, w / 2 - 40, 0, w / 2 + 40, h);
  EXPECT_GE(red.count, 8);
  EXPECT_NEAR(red.x, w / 2.0, 20.0);
  EXPECT_GT(red.y, h * 0.3);
  EXPECT_EQ(FindMark(onGuard, false, w / 2 - 16, 0, w / 2 + 16, h / 4).count, 0);
}

// The number after the text's last occurrence in the log; -1 without it.
int NumberAfterLast(const std::string& log, const std::string& text) {
  const size_t at = log.rfind(text);
  int number = -1;
  if (at != std::string::npos) std::sscanf(log.c_str() + at + text.size(), "%d", &number);
  return number;
}

struct CCarryFrame {
  int mode = -1;
  std::string pulls;
  float hero[3] = {NAN, NAN, NAN}, left[3] = {NAN, NAN, NAN}, right[3] = {NAN, NAN, NAN};
  float head[3] = {NAN, NAN, NAN};
  // The middle of the body's hands and head, on the ground.
  float BodyX() const { return (left[0] + right[0] + head[0]) / 3; }
  float BodyZ() const { return (left[2] + right[2] + head[2]) / 3; }
};

// Two strikes knock the guard down; E next to its body makes the hero take it by its nearer limbs (it
// walks to them and grabs them) and pull it backwards with S, the body coming along; E again lets it go.
TEST_F(PlayableLevelStrike, TheUseKeyByTheKnockedDownGuardCarriesItAndLetsItGo) {
  bool down = false, carrying = false, played = false;
  int downAt = -1, carryAt = -1;
  std::thread user([&] {
    const std::filesystem::path folder = data_.Path();
    bool struck = test::AtHeldFrame(folder, 62, [] { PushActionButton(true); }) &&
                  test::AtHeldFrame(folder, 65, [] { PushActionButton(false); }) &&
                  WaitFor([&] { return Logged("e2e: strike again at frame "); });
    if (struck) {
      const int again = NumberAfterLast(Log(), "e2e: strike again at frame ");
      struck = test::AtHeldFrame(folder, again, [] { PushActionButton(true); }) &&
               test::AtHeldFrame(folder, again + 3, [] { PushActionButton(false); });
    }
    if (struck) down = WaitFor([&] { return Logged("e2e: down at frame "); });
    if (down) {
      downAt = NumberAfterLast(Log(), "e2e: down at frame ");
      carrying = test::AtHeldFrame(folder, downAt + 20, [] { test::PushKeyState(SDL_SCANCODE_E, true); }) &&
                 test::AtHeldFrame(folder, downAt + 22, [] { test::PushKeyState(SDL_SCANCODE_E, false); }) &&
                 WaitFor([&] { return Logged("e2e: carrying at frame "); });
    }
    if (carrying) {
      carryAt = NumberAfterLast(Log(), "e2e: carrying at frame ");
      const test::CKeyStep keys[] = {{carryAt + 10, SDL_SCANCODE_S, true},
                                     {carryAt + 25, SDL_SCANCODE_S, false},
                                     {carryAt + 30, SDL_SCANCODE_E, true},
                                     {carryAt + 32, SDL_SCANCODE_E, false}};
      played = test::PlayKeysThenQuit(folder, keys, carryAt + 40);
    } else {
      RequestGameQuit();
    }
  });
  const int code = test::RunGameMain("window console");
  user.join();
  LeaveData();
  const std::string log = Log();
  ASSERT_TRUE(down) << log;
  ASSERT_TRUE(carrying) << log;
  ASSERT_TRUE(played) << log;
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  for (const std::string& line : test::ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  EXPECT_EQ(log.find("cannot be carried"), std::string::npos) << log;

  std::map<int, CCarryFrame> frames;
  for (size_t at = log.find("e2e: frame "); at != std::string::npos; at = log.find("e2e: frame ", at + 1)) {
    int frame = 0;
    CCarryFrame f;
    char pulls[16] = {};
    if (std::sscanf(log.c_str() + at,
                    "e2e: frame %d mode %d pulls %15s hero %f %f %f body %f %f %f %f %f %f %f %f %f", &frame,
                    &f.mode, pulls, &f.hero[0], &f.hero[1], &f.hero[2], &f.left[0], &f.left[1], &f.left[2],
                    &f.right[0], &f.right[1], &f.right[2], &f.head[0], &f.head[1], &f.head[2]) == 15) {
      f.pulls = pulls;
      frames[frame] = f;
    }
  }
  for (int frame : {downAt + 20, carryAt + 10, carryAt + 26, carryAt + 40})
    ASSERT_TRUE(frames.count(frame)) << frame << "\n" << log;
  // E took the body: the hero walked to it (the move to a point, 13) and pulls it (the carry, 14) within a
  // few seconds of the key, having told the body.
  EXPECT_LT(carryAt - downAt - 20, 30) << log;
  EXPECT_NE(log.find("Demo level: Hero takes Guard"), std::string::npos) << log;
  EXPECT_NE(log.find("Guard: picked up by Hero"), std::string::npos) << log;
  const CCarryFrame &before = frames.at(carryAt + 10), &after = frames.at(carryAt + 26);
  EXPECT_EQ(before.mode, 14);
  EXPECT_EQ(before.pulls, "Guard");
  // S pulled it: a second and a half walking backwards (slower than the walk, the body's weight on the
  // hero), the body coming along.
  const float pulled = std::hypot(after.hero[0] - before.hero[0], after.hero[2] - before.hero[2]);
  EXPECT_GT(pulled, 15.0f);
  EXPECT_LT(pulled, 1.5f * 20.0f + 3.0f) << "faster than the walk";
  EXPECT_GT(std::hypot(after.BodyX() - before.BodyX(), after.BodyZ() - before.BodyZ()), 0.6f * pulled);
  // Backwards: away from where the hero faced when it took the body (towards the body's limbs).
  const float awayX = before.hero[0] - before.BodyX(), awayZ = before.hero[2] - before.BodyZ();
  EXPECT_GT((after.hero[0] - before.hero[0]) * awayX + (after.hero[2] - before.hero[2]) * awayZ, 0.0f);
  // E let it go: the hero is back in a mode of its own and pulls nothing.
  const CCarryFrame& end = frames.at(carryAt + 40);
  EXPECT_NE(end.mode, 14);
  EXPECT_EQ(end.pulls, "nothing");
  EXPECT_NE(log.find("Guard: dropped by Hero"), std::string::npos) << log;
  EXPECT_EQ(log.find("drives the car"), std::string::npos) << log;
  if (HasFailure()) ADD_FAILURE() << log;
  test::CRgbImage picture;
  ASSERT_TRUE(test::ReadTga24((program_ / "demo_carry.tga").string(), picture)) << log;
  // From the side, the hero bent over the body, its legs held up in his hands. The body's pose comes out of
  // many physics steps: a run after others in this process lays its edges a few pixels apart.
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "demo_carry", picture, 8, 300);
}

}  // namespace
