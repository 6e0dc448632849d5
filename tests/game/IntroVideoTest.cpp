// CGame::PlayIntroVideo on SDL's offscreen video with a GL context: a missing video returns at once,
// the test AVI plays to its end inside its length plus a second, a skip key and a quit end it early.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/settings/MainFeel.h"
#include "game/Game.h"
#include "platform/window/Cursor.h"
#include "platform/window/WindowMessage.h"
#include "render/video/VideoPlayer.h"
#include "tests/render/gl/GLFixture.h"
#include "tests/support/TestVideo.h"

namespace {

class IntroVideoTest : public test::GLFixture {
 protected:
  void SetUp() override {
    GLFixture::SetUp();
    if (HasFatalFailure()) return;
    std::snprintf(mainFeel_.Main_data_directory, sizeof mainFeel_.Main_data_directory, "%s",
                  dir_.Folder().c_str());
    std::snprintf(mainFeel_.Movies_directory, sizeof mainFeel_.Movies_directory, "Video");
    gMainFeel = &mainFeel_;
    std::filesystem::create_directories(dir_ / "Video");
    ASSERT_TRUE(test::WriteTestVideo((dir_ / "Video" / "commercial_video_02.avi").string(), 10));
    gGame.glContext = CreateFirst();
    ASSERT_EQ(gGame.glContext, 0);
    gGame.window = &window_;
    gGame.displayWidth = 320;
    gGame.displayHeight = 240;
    platform::ClearMessageQueue();
    platform::SetCursorVisible(true);
  }
  void TearDown() override {
    platform::ClearMessageQueue();
    gGame.window = nullptr;
    gGame.glContext = -1;
    gMainFeel = nullptr;
    GLFixture::TearDown();
  }
  // Plays intro video n; the seconds it took.
  static double Play(int n) {
    const auto start = std::chrono::steady_clock::now();
    gGame.PlayIntroVideo(n);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  void PushKey(SDL_Keycode sym, SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = window_.GetWindowId();
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  bool Logged(const std::string& text) {
    for (const std::string& line : Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  CMainFeel mainFeel_{FEEL_SCOPE_GLOBAL, nullptr};
};

TEST_F(IntroVideoTest, MissingVideoReturnsAtOnceFinished) {
  EXPECT_LT(Play(1), 0.5);
  EXPECT_TRUE(IsVideoFinished());
  EXPECT_FALSE(platform::IsCursorVisible());
}

// The ten frames at 10 per second play whole: not cut short, and over before the one-second bound.
TEST_F(IntroVideoTest, PlaysTheVideoToItsEnd) {
  const double seconds = Play(2);
  EXPECT_TRUE(IsVideoFinished());
  EXPECT_FALSE(IsVideoOpen());
  EXPECT_GE(seconds, 0.95);
  EXPECT_LE(seconds, 2.1);
  EXPECT_TRUE(Logged("RenderFile Ok"));
  EXPECT_FALSE(Logged("runs past its length"));
}

TEST_F(IntroVideoTest, SkipKeyEndsTheVideoEarly) {
  PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  EXPECT_LT(Play(2), 0.9);
  EXPECT_TRUE(IsVideoFinished());
  EXPECT_FALSE(IsVideoOpen());
}

// A quit request ends the video and is still there for the main loop.
TEST_F(IntroVideoTest, QuitEndsTheVideoAndStaysQueued) {
  platform::PostQuitMessage(3);
  EXPECT_LT(Play(2), 0.9);
  EXPECT_TRUE(IsVideoFinished());
  platform::CWindowMessage message;
  bool quit = false;
  while (platform::PeekMessage(message))
    quit = quit || (message.message == platform::WM_QUIT && message.wParam == 3);
  EXPECT_TRUE(quit);
}

}  // namespace
