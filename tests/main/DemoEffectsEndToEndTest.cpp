// Effects started by a script without an owner in the real game program, headless (SDL's offscreen
// driver, Mesa llvmpipe, the fixed frame step): the demo's plasma muzzle started at a place in front of
// the locked camera is seen at that place (the picture changes there, and only around it), and a
// "flash-screen" effect turns the demo interface's screen to the flash's colour; the scripts' draw filter
// bits take meshes, particles, billboards and effects out of the picture; a flare glows. The pictures are compared with
// tests/fixtures/demo/; ENGINE_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/main/DemoLevelDriver.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"

namespace {

// The start-up camera locked; at frame 3 the muzzle at the camera's pivot (the middle of the picture),
// when the run starts effects, and its picture two frames later; at frame 6 a red flash held for ten
// seconds, its picture two frames later.
constexpr const char* kEffectsDriver = DEMO_DRIVER_HEAD
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 1 then\n" DEMO_LOCK_START_CAMERA
    "  end\n"
    "  if e2eFrame == 3 and e2eEffects then\n"
    "    local p = gGameControl:GetCameraPosition()\n"
    "    gConsole:print(string.format('e2e: pivot %.1f %.1f %.1f', p.x, p.y, p.z))\n"
    "    gObjectManager:StartSpecialEffect('#Here(efx3dvis) name \"plasma_muzzle\" life 60', 60, 0, nil,\n"
    "                                      CVector3:instance(p.x, p.y, p.z))\n"
    "  end\n"
    "  if e2eFrame == 5 then Shot('effects_placed') end\n"
    "  if e2eFrame == 6 and e2eEffects then\n"
    "    gObjectManager:StartSpecialEffect('#Flash(flash-screen) color 256 0 0 160 attackTime 0 sustainTime "
    "10 '\n"
    "                                      .. 'releaseTime 0', 1, 0, nil, CVector3:instance(0, 0, 0))\n"
    "  end\n"
    "  if e2eFrame == 8 then Shot('effects_flash') end\n"
    "  if e2eFrame == 9 then gConsole:print('e2e: done') end\n"
    "end\n";

const uint8_t* At(const test::CRgbImage& image, int x, int y) {
  return &image.rgb[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3];
}

bool Differs(const uint8_t* a, const uint8_t* b) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > 12) return true;
  return false;
}

// One run of the game on a fresh data copy, with or without the effects; its two pictures.
void PlayDemo(bool effects, test::CRgbImage& placed, test::CRgbImage& flash) {
  test::CTempDir program, data;
  test::CopyDemoData(data);
  test::WriteDemoLocalSettings(program);
  test::AppendDemoDriver(
      data, (std::string("e2eEffects = ") + (effects ? "true" : "false") + "\n" + kEffectsDriver).c_str());
  test::CDemoGame game(program, data, "stellwright-effects." + std::to_string(getpid()));
  ASSERT_TRUE(game.Start(""));
  const bool done = game.WaitForLog("e2e: done");
  EXPECT_TRUE(game.StopCleanly());
  const std::string log = game.Log();
  ASSERT_TRUE(done) << log;
  for (const std::string& line : test::ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  EXPECT_EQ(log.find("Undefined efx3d visualization"), std::string::npos);
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  ASSERT_TRUE(test::ReadTga24((program / "effects_placed.tga").string(), placed));
  ASSERT_TRUE(test::ReadTga24((program / "effects_flash.tga").string(), flash));
  ASSERT_EQ(placed.width, 320);
  ASSERT_EQ(flash.width, 320);
}

TEST(DemoEffects, AnOwnerlessEffectPlaysWhereItWasStartedAndTheScreenFlashes) {
  test::CRgbImage none, noFlash, placed, flash;
  PlayDemo(false, none, noFlash);
  PlayDemo(true, placed, flash);
  if (HasFatalFailure()) return;

  // The muzzle changes the picture around its place, the camera's pivot in the middle of the picture,
  // and nowhere else (an effect left at the world's origin would not be in this view at all).
  int changed = 0, left = 320, right = 0, top = 240, bottom = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (!Differs(At(none, x, y), At(placed, x, y))) continue;
      ++changed;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_GT(changed, 40);
  EXPECT_NEAR((left + right) / 2.0, 160.0, 8.0);
  EXPECT_NEAR((top + bottom) / 2.0, 120.0, 8.0);
  EXPECT_LT(right - left, 60);
  EXPECT_LT(bottom - top, 60);
  // Orange added to the scene at the middle.
  EXPECT_GT(At(placed, 160, 120)[0], At(none, 160, 120)[0] + 30);

  // The flash: every corner of the screen red-tinted (160 / 256 of red over the scene).
  for (const auto& [x, y] : {std::pair{5, 5}, std::pair{314, 5}, std::pair{5, 234}, std::pair{314, 234}}) {
    const uint8_t* p = At(flash, x, y);
    EXPECT_GT(p[0], At(noFlash, x, y)[0] + 60) << x << ", " << y;
    EXPECT_GT(p[0], p[1] + 100) << x << ", " << y;
    EXPECT_GT(p[0], p[2] + 100) << x << ", " << y;
  }
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "effects_placed", placed);
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "effects_flash", flash);
}

// The draw filter's bits as the scripts set them (gDebug:SetDrawFilter with the game package's
// constants), each in a run of the same frames through the locked start-up camera, with the muzzle at
// its pivot: the picture of a bit differs from the plain one only where its kind was drawn.
constexpr const char* kFilterDriver = DEMO_DRIVER_HEAD
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 1 then\n" DEMO_LOCK_START_CAMERA
    "    if e2eFilter then gDebug:SetDrawFilter(_G[e2eFilter], 1) end\n"
    "  end\n"
    "  if e2eFrame == 3 then\n"
    "    local p = gGameControl:GetCameraPosition()\n"
    "    gObjectManager:StartSpecialEffect('#Here(efx3dvis) name \"plasma_muzzle\" life 60', 60, 0, nil,\n"
    "                                      CVector3:instance(p.x, p.y, p.z))\n"
    "  end\n"
    "  if e2eFrame == 20 then Shot('filtered') end\n"
    "  if e2eFrame == 21 then gConsole:print('e2e: done') end\n"
    "end\n";

// One run with the bit of the constant set (none with an empty name); its picture.
test::CRgbImage PlayFiltered(const std::string& constant) {
  test::CRgbImage picture;
  test::CTempDir program, data;
  test::CopyDemoData(data);
  test::WriteDemoLocalSettings(program);
  const std::string filter = constant.empty() ? "" : "e2eFilter = '" + constant + "'\n";
  test::AppendDemoDriver(data, (filter + kFilterDriver).c_str());
  test::CDemoGame game(program, data, "stellwright-filter." + std::to_string(getpid()));
  EXPECT_TRUE(game.Start(""));
  const bool done = game.WaitForLog("e2e: done");
  EXPECT_TRUE(game.StopCleanly());
  const std::string log = game.Log();
  EXPECT_TRUE(done) << log;
  for (const std::string& line : test::ErrorLines(log)) ADD_FAILURE() << constant << ": error line: " << line;
  EXPECT_FALSE(test::HasScriptError(log)) << log;
  EXPECT_TRUE(test::ReadTga24((program / "filtered.tga").string(), picture)) << constant;
  return picture;
}

// Where two pictures differ: the count and the bounding rectangle.
struct CChange {
  int count = 0, left = 320, right = -1, top = 240, bottom = -1;
};
CChange Change(const test::CRgbImage& a, const test::CRgbImage& b) {
  CChange c;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (!Differs(At(a, x, y), At(b, x, y))) continue;
      ++c.count;
      c.left = std::min(c.left, x);
      c.right = std::max(c.right, x);
      c.top = std::min(c.top, y);
      c.bottom = std::max(c.bottom, y);
    }
  }
  return c;
}

TEST(DemoDrawFilter, EachBitTakesItsKindOutOfThePicture) {
  const test::CRgbImage plain = PlayFiltered("");
  ASSERT_EQ(plain.width, 320);
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "filter_none", plain);
  const struct {
    const char* constant;
    const char* reference;
    int least;                     // changed pixels at least
    int left, right, top, bottom;  // the rectangle they keep to
  } cases[] = {
      // The crates, the column, the car and the gate along the level's floor (the figures stay).
      {"DISABLE_MESHES", "filter_meshes", 2000, 60, 300, 75, 155},
      // The smoke by the car.
      {"DISABLE_PARTICLES", "filter_particles", 40, 110, 140, 105, 130},
      // The row of lamp flares and the lamp's glow.
      {"DISABLE_BILLBOARDS", "filter_billboards", 100, 95, 200, 115, 135},
      // The muzzle at the pivot in the middle.
      {"DISABLE_EFFECTS", "filter_effects", 100, 140, 180, 100, 140},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.constant);
    const test::CRgbImage filtered = PlayFiltered(c.constant);
    ASSERT_EQ(filtered.width, 320);
    const CChange change = Change(plain, filtered);
    EXPECT_GE(change.count, c.least);
    EXPECT_GE(change.left, c.left);
    EXPECT_LE(change.right, c.right);
    EXPECT_GE(change.top, c.top);
    EXPECT_LE(change.bottom, c.bottom);
    test::ExpectMatchesReference(DEMO_FIXTURES_DIR, c.reference, filtered);
  }
}

// The start-up camera locked; at frame 3, when the run starts it, a flare 80 units across at the camera's
// pivot (the middle of the picture); its picture two frames later.
constexpr const char* kFlareDriver = DEMO_DRIVER_HEAD
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 1 then\n" DEMO_LOCK_START_CAMERA
    "  end\n"
    "  if e2eFrame == 3 and e2eFlare then\n"
    "    local p = gGameControl:GetCameraPosition()\n"
    "    gObjectManager:StartSpecialEffect('#Glow(flare) size 80 life 60', 60, 0, nil,\n"
    "                                      CVector3:instance(p.x, p.y, p.z))\n"
    "  end\n"
    "  if e2eFrame == 5 then Shot('flare') end\n"
    "  if e2eFrame == 6 then gConsole:print('e2e: done') end\n"
    "end\n";

// One run with or without the flare: its picture and its log.
test::CRgbImage PlayFlare(bool flare, std::string& log) {
  test::CRgbImage picture;
  test::CTempDir program, data;
  test::CopyDemoData(data);
  test::WriteDemoLocalSettings(program);
  test::AppendDemoDriver(data, (std::string("e2eFlare = ") + (flare ? "true" : "false") + "\n" + kFlareDriver).c_str());
  test::CDemoGame game(program, data, "stellwright-flare." + std::to_string(getpid()));
  EXPECT_TRUE(game.Start(""));
  const bool done = game.WaitForLog("e2e: done");
  EXPECT_TRUE(game.StopCleanly());
  log = game.Log();
  EXPECT_TRUE(done) << log;
  EXPECT_TRUE(test::ReadTga24((program / "flare.tga").string(), picture));
  return picture;
}

// A flare started in the level draws its picture (textures/Sfx/flare_A.tga, the default) as a round glow
// added to the scene at its place: brightest in the middle and fading out before the corners of its
// square, with no texture missing.
TEST(DemoEffects, AFlareStartedInTheLevelGlows) {
  std::string plainLog, flareLog;
  const test::CRgbImage plain = PlayFlare(false, plainLog);
  const test::CRgbImage glow = PlayFlare(true, flareLog);
  ASSERT_EQ(plain.width, 320);
  ASSERT_EQ(glow.width, 320);
  EXPECT_EQ(flareLog.find("Cannot load texture"), std::string::npos) << flareLog;
  for (const std::string& line : test::ErrorLines(flareLog)) ADD_FAILURE() << "error line: " << line;
  EXPECT_FALSE(test::HasScriptError(flareLog)) << flareLog;
  // What the flare added (the brightest channel), in a window round the middle of the picture.
  const auto added = [&](int x, int y) {
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, At(glow, x, y)[c] - At(plain, x, y)[c]);
    return most;
  };
  const CChange change = Change(plain, glow);
  ASSERT_GT(change.count, 100);
  const double cx = (change.left + change.right) / 2.0, cy = (change.top + change.bottom) / 2.0;
  EXPECT_NEAR(cx, 160.0, 4.0);
  EXPECT_NEAR(cy, 120.0, 4.0);
  const int half = (change.right - change.left) / 2;
  EXPECT_GT(half, 10);
  // Round: the changed pixels fill a circle (about 0.79 of its square), not the square.
  EXPECT_LT(change.count, 0.85 * (2 * half + 1) * (2 * half + 1));
  // A glow: bright in the middle, half as bright a third of the way out, nothing at the square's corners.
  const int middle = added(160, 120);
  EXPECT_GT(middle, 150);
  EXPECT_LT(added(160 + half / 3, 120), 0.8 * middle);
  for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}})
    EXPECT_LT(added(160 + dx * (half * 9) / 10, 120 + dy * (half * 9) / 10), 13) << dx << " " << dy;
  // A few pixels under the glow differ by a few levels from run to run.
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "effects_flare", glow, 8, 40);
}

}  // namespace
