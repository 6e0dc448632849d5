// The intro screens: their timings from Commercial_screen_params, the fade, and a picture shown centred
// in the 1024 x 768 overlay on a GL context of SDL's offscreen video, read back after its last frame.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/settings/GameFeel.h"
#include "core/settings/UserInterfaceFeel.h"
#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "game/Program.h"
#include "render/textures/TextureManager.h"
#include "tests/render/fonts/FontFixture.h"
#include "tests/support/ReferenceImage.h"

namespace {

class IntroScreen : public test::FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    if (HasFatalFailure()) return;
    gGame.glContext = 0;
    gGame.displayWidth = kWidth;
    gGame.displayHeight = kHeight;
    gTextureManager = new CTextureManager();
    gTextureManager->LoadSystemTextures();
  }
  void TearDown() override {
    if (gTextureManager) {
      gTextureManager->Release();
      delete gTextureManager;
      gTextureManager = nullptr;
    }
    if (gUserInterfaceFeel) gUserInterfaceFeel->Commercial_screen_params.Set("");
    gGame.glContext = -1;
    FontFixture::TearDown();
  }
  void SetParams(const char* text) { gUserInterfaceFeel->Commercial_screen_params.Set(text); }
};

TEST_F(IntroScreen, ParametersChangeOnlyTheirScreenAndKeysAreCaseSensitive) {
  SetParams("P1In = 2.0 P1Still = 3 P2Out = -1");
  const CGame::CIntroTimings one = CGame::GetIntroTimings(1);
  EXPECT_FLOAT_EQ(one.fadeIn, 2.0f);
  EXPECT_FLOAT_EQ(one.still, 3.0f);
  EXPECT_FLOAT_EQ(one.delay, 0.1f);
  EXPECT_FLOAT_EQ(one.fadeOut, 0.5f);
  const CGame::CIntroTimings zero = CGame::GetIntroTimings(0);
  EXPECT_FLOAT_EQ(zero.fadeIn, 0.5f);
  EXPECT_FLOAT_EQ(zero.still, 1.0f);
  EXPECT_FLOAT_EQ(CGame::GetIntroTimings(2).fadeOut, -1.0f);
  SetParams("P1in = 2.0 P1Delay = x");
  const CGame::CIntroTimings unchanged = CGame::GetIntroTimings(1);
  EXPECT_FLOAT_EQ(unchanged.fadeIn, 0.5f);
  EXPECT_FLOAT_EQ(unchanged.delay, 0.1f);
}

TEST_F(IntroScreen, TimingsAreKeptAtOrBelowTheLongestDisplayTime) {
  SetParams("P1Delay = 100000 P1In = 2 P1Still = 61 P1Out = 1e30");
  const CGame::CIntroTimings one = CGame::GetIntroTimings(1);
  EXPECT_FLOAT_EQ(one.delay, CUserInterfaceFeel::kMaxDisplayTime);
  EXPECT_FLOAT_EQ(one.fadeIn, 2.0f);
  EXPECT_FLOAT_EQ(one.still, CUserInterfaceFeel::kMaxDisplayTime);
  EXPECT_FLOAT_EQ(one.fadeOut, CUserInterfaceFeel::kMaxDisplayTime);
  bool logged = false;
  for (const std::string& line : Lines())
    logged |= line.find("P1Still 61 is out of range") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A quit request from another thread (as the SIGTERM handler makes it) ends the intro waits at once.
TEST_F(IntroScreen, AQuitRequestEndsTheMinimumDisplayWaitAndAScreenAtOnce) {
  ASSERT_NE(gGameFeel, nullptr);
  gGameFeel->Show_commercial_screens = 1;
  gUserInterfaceFeel->Min_display_time = 100000.0f;  // as a script may set it, past the group's check
  Put("textures/ui_large/.keep", "");
  test::CRgbImage picture{64, 64, std::vector<uint8_t>(64 * 64 * 3, 200)};
  ASSERT_TRUE(test::WriteTga24(Path("textures/ui_large/commercial_screen_1.tga"), picture));
  const struct {
    const char* what;
    const char* params;
    std::function<void()> wait;
  } cases[] = {
      {"the minimum display time", "", [] { gGame.WaitMinDisplayTime(gGlobalTimer.GetUniversalTime()); }},
      {"a screen's delay", "P1Delay = 50", [] { gGame.ShowIntroScreen(1); }},
      {"a screen's still time", "P1Delay = 0 P1Still = 50", [] { gGame.ShowIntroScreen(1); }},
  };
  for (const auto& c : cases) {
    SetParams(c.params);
    std::thread user([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      RequestGameQuit();
    });
    const auto start = std::chrono::steady_clock::now();
    c.wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    user.join();
    EXPECT_GE(seconds, 0.25) << c.what;
    EXPECT_LT(seconds, 10.0) << c.what;
    // While the request stands, the wait does not begin.
    const auto again = std::chrono::steady_clock::now();
    c.wait();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(), 5.0) << c.what;
    ClearGameQuitRequest();
  }
  gUserInterfaceFeel->Min_display_time = 0.0f;
  gGameFeel->Show_commercial_screens = 0;
}

TEST_F(IntroScreen, DarknessFadesInHoldsAndFadesOut) {
  const CGame::CIntroTimings defaults;
  const struct {
    float t, darkness;
  } cases[] = {{0, 1}, {0.25f, 0.5f}, {0.5f, 0}, {1.2f, 0}, {1.75f, 0.5f}, {2.0f, 1}, {3.0f, 1}};
  for (const auto& c : cases) EXPECT_NEAR(CGame::IntroDarkness(defaults, c.t), c.darkness, 1e-5) << c.t;
  // A negative fade-out keeps the picture bright after the fade-in.
  CGame::CIntroTimings noFadeOut;
  noFadeOut.fadeOut = -1;
  EXPECT_FLOAT_EQ(CGame::IntroDarkness(noFadeOut, 1.4f), 0);
  EXPECT_FLOAT_EQ(CGame::IntroDarkness(noFadeOut, 5.0f), 0);
}

TEST_F(IntroScreen, APictureIsDrawnCentredAtFullBrightnessAfterItsFadeIn) {
  // 512 x 384 (half the overlay space): orange with a white left half of its top row band.
  test::CRgbImage picture{512, 384, std::vector<uint8_t>(512 * 384 * 3)};
  for (int y = 0; y < 384; ++y) {
    for (int x = 0; x < 512; ++x) {
      uint8_t* p = &picture.rgb[(y * 512 + x) * 3];
      const bool white = y < 96 && x < 256;
      p[0] = 255;
      p[1] = white ? 255 : 128;
      p[2] = white ? 255 : 0;
    }
  }
  Put("textures/ui_large/.keep", "");
  ASSERT_TRUE(test::WriteTga24(Path("textures/ui_large/commercial_screen_2.tga"), picture));
  SetParams("P2Delay = 0 P2In = 0.05 P2Still = 0.1 P2Out = -1");
  const auto start = std::chrono::steady_clock::now();
  gGame.ShowIntroScreen(2);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 0.15);
  EXPECT_LT(seconds, 5.0);
  // The last frame, at full brightness, in the buffer it was drawn into (the swap keeps it here).
  glReadBuffer(GL_BACK);
  std::vector<uint8_t> rgba(kWidth * kHeight * 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  const auto at = [&](int x, int y, int c) { return rgba[((kHeight - 1 - y) * kWidth + x) * 4 + c]; };
  // The picture covers (80, 60) to (240, 180) of the 320 x 240 view.
  EXPECT_EQ(at(40, 120, 0), 0);
  EXPECT_EQ(at(280, 120, 0), 0);
  EXPECT_EQ(at(160, 30, 0), 0);
  EXPECT_NEAR(at(200, 150, 0), 255, 8);
  EXPECT_NEAR(at(200, 150, 1), 128, 8);
  EXPECT_NEAR(at(200, 150, 2), 0, 8);
  EXPECT_NEAR(at(100, 70, 2), 255, 8);  // the white band at the top left
  EXPECT_NEAR(at(200, 70, 2), 0, 8);
  // The image and its GL texture were released again.
  const int32_t id = gTextureManager->FindTexture("commercial_screen_2.tga", TEXTURE_UI_LARGE);
  ASSERT_GT(id, 0);
  const CTexture* texture = gTextureManager->GetTexture(id);
  EXPECT_EQ(texture->status, TEXTURE_REGISTERED);
  EXPECT_EQ(texture->glName, 0u);
  EXPECT_EQ(texture->image, nullptr);
}

TEST_F(IntroScreen, AMissingPictureShowsNothingAndReturnsAtOnce) {
  ClearBlack();
  // A delay of 50 s that a screen with its picture would wait first.
  SetParams("P3Delay = 50");
  const auto start = std::chrono::steady_clock::now();
  gGame.ShowIntroScreen(3);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);  // not even the delay
  EXPECT_EQ(CountLit(ReadRed()), 0);
  EXPECT_FALSE(Logged("commercial_screen_3"));
}

}  // namespace
