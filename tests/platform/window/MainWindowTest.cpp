/*
 * Checks the window rectangle arithmetic on plain numbers, then the life of a real SDL window:
 * creation, placement, fullscreen switching and destruction. Most window tests go through the
 * fixture's CreateWindow, which installs a recording procedure; the two that watch WM_CREATE and
 * WM_DESTROY call Create themselves with a procedure of their own. The fixture destroys the window
 * after each test, whether or not the test has done so already.
 */
#include "platform/window/MainWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/window/Cursor.h"
#include "tests/platform/window/WindowFixture.h"

namespace {

using platform::CFrameExtents;
using platform::CMainWindow;
using platform::CWindowDesc;
using platform::CWindowMessage;
using platform::CWindowRect;

// One call of ComputeWindowRect and its answer. The expected right and bottom lie one past the
// last pixel, so right minus left is the full outer width: 835 - 189 = 646.
struct RectCase {
  int width, height;
  uint32_t style;
  int screenWidth, screenHeight;
  CFrameExtents frame;
  CWindowRect expected;
};

TEST(ComputeWindowRect, CentresTheOuterRectangleWithTheFrameOnlyWhenCaptioned) {
  // Left 3, top 22, right 3, bottom 3: a 640 x 480 client area grows to 640 + 3 + 3 by 480 + 22 +
  // 3.
  const CFrameExtents frame{3, 22, 3, 3};
  const RectCase cases[] = {
      // Windowed: outer 646 x 505; left (1024 - 3 - 643) / 2 = 189, top (768 - 22 - 483) / 2 = 131.
      {640, 480, platform::kWindowedWindowStyle, 1024, 768, frame, {189, 131, 835, 636}},
      // Fullscreen: the frame is not added.
      {640, 480, platform::kFullscreenWindowStyle, 1024, 768, frame, {192, 144, 832, 624}},
      {1024, 768, platform::kFullscreenWindowStyle, 1024, 768, frame, {0, 0, 1024, 768}},
      // Larger than the screen: negative halves truncate toward zero ((1024 - 1281) / 2 = -128).
      {1281, 1024, platform::kFullscreenWindowStyle, 1024, 768, frame, {-128, -128, 1153, 896}},
  };
  for (const RectCase& c : cases) {
    const CWindowRect rect =
        platform::ComputeWindowRect(c.width, c.height, c.style, c.screenWidth, c.screenHeight, c.frame);
    EXPECT_EQ(rect.left, c.expected.left) << c.width << "x" << c.height;
    EXPECT_EQ(rect.top, c.expected.top) << c.width << "x" << c.height;
    EXPECT_EQ(rect.right, c.expected.right) << c.width << "x" << c.height;
    EXPECT_EQ(rect.bottom, c.expected.bottom) << c.width << "x" << c.height;
  }
}

class MainWindow : public test::WindowFixture {};

TEST_F(MainWindow, ClientAreaHasTheAskedSizeCentredOnTheScreen) {
  int screenWidth = 0, screenHeight = 0;
  platform::GetScreenSize(screenWidth, screenHeight);
  ASSERT_GT(screenWidth, 0);
  CreateWindow(CWindowDesc{"Demo", 640, 480, false, 32});
  int width = 0, height = 0, x = 0, y = 0;
  window_.GetClientSize(width, height);
  window_.GetClientPosition(x, y);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  const CFrameExtents frame = CMainWindow::GetFrameExtents();
  const CWindowRect rect =
      platform::ComputeWindowRect(640, 480, platform::kWindowedWindowStyle, screenWidth, screenHeight, frame);
  // The computed rectangle is the outer one, while the client position excludes the frame, so the
  // left and top borders are added. With the frame and screen of the table above, the client area
  // would start at 189 + 3 = 192 and 131 + 22 = 153.
  EXPECT_EQ(x, rect.left + frame.left);
  EXPECT_EQ(y, rect.top + frame.top);
  EXPECT_STREQ(SDL_GetWindowTitle(window_.GetSDLWindow()), "Demo");
  EXPECT_TRUE(SDL_GetWindowFlags(window_.GetSDLWindow()) & SDL_WINDOW_OPENGL);
  EXPECT_FALSE(SDL_GetWindowFlags(window_.GetSDLWindow()) & SDL_WINDOW_HIDDEN);
}

TEST_F(MainWindow, CreateSendsCreateWhileHiddenAndDestroySendsDestroyBeforeTheWindowGoes) {
  bool hiddenAtCreate = false, existedAtDestroy = false;
  ASSERT_TRUE(
      window_.Create(CWindowDesc{"", 320, 200, false, 32}, [&](CMainWindow& w, const CWindowMessage& m) {
        if (m.message == platform::WM_CREATE) {
          // The flag is read inside the procedure because the window is shown by the time Create
          // returns, so a later look could not tell.
          hiddenAtCreate = (SDL_GetWindowFlags(w.GetSDLWindow()) & SDL_WINDOW_HIDDEN) != 0;
        }
        if (m.message == platform::WM_DESTROY) existedAtDestroy = w.GetSDLWindow() != nullptr;
        return w.DefaultProcedure(m);
      }));
  EXPECT_TRUE(hiddenAtCreate);
  EXPECT_EQ(CMainWindow::GetMainWindow(), &window_);
  // Destroyed within the test, while the locals that the procedure captured by reference still
  // exist; TearDown runs only after they are gone.
  window_.Destroy();
  EXPECT_TRUE(existedAtDestroy);
  EXPECT_FALSE(window_.IsCreated());
  EXPECT_EQ(CMainWindow::GetMainWindow(), nullptr);
}

TEST_F(MainWindow, CreateFailsWhenCreateAnswersMinusOne) {
  bool destroyed = false;
  EXPECT_FALSE(window_.Create(CWindowDesc{}, [&](CMainWindow& w, const CWindowMessage& m) -> intptr_t {
    // An answer of -1 makes Create return false, yet WM_DESTROY still arrives, so a procedure can
    // release there what it set up before refusing.
    if (m.message == platform::WM_CREATE) return -1;
    if (m.message == platform::WM_DESTROY) destroyed = true;
    return 0;
  }));
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(window_.IsCreated());
}

TEST_F(MainWindow, DisplayChangeToTheSameSizeMovesTheWindowBackToTheCentredRectangle) {
  CreateWindow(CWindowDesc{"", 640, 480, false, 32});
  int startX = 0, startY = 0;
  window_.GetClientPosition(startX, startY);
  // Moves the window off its centred place first; without this the position checks below would
  // pass even if SetWindowRect moved nothing.
  SDL_SetWindowPosition(window_.GetSDLWindow(), 7, 9);
  uint32_t style = 0;
  // This overload takes a fullscreen flag in place of the screen and frame, and writes the
  // matching window style into its last argument.
  ASSERT_TRUE(window_.SetWindowRect(platform::ComputeWindowRect(640, 480, false, style)));
  EXPECT_EQ(style, platform::kWindowedWindowStyle);
  int x = 0, y = 0, width = 0, height = 0;
  window_.GetClientPosition(x, y);
  window_.GetClientSize(width, height);
  EXPECT_EQ(x, startX);
  EXPECT_EQ(y, startY);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);

  // A new size goes the same way: the outer rectangle is computed for 800 x 600, and the client
  // area must come out at exactly that.
  ASSERT_TRUE(window_.SetWindowRect(platform::ComputeWindowRect(800, 600, false, style)));
  window_.GetClientSize(width, height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
}

TEST_F(MainWindow, FullscreenWindowTakesTheGameModeAndGivesTheDesktopBack) {
  platform::CDisplayMode desktop;
  ASSERT_TRUE(platform::GetDesktopDisplayMode(desktop));
  // Asks for the desktop's own size, since the offscreen driver lists no other mode.
  CreateWindow(CWindowDesc{"", desktop.width, desktop.height, true, 32});
  EXPECT_TRUE(window_.IsFullscreen());
  EXPECT_TRUE(SDL_GetWindowFlags(window_.GetSDLWindow()) & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(SDL_GetWindowFlags(window_.GetSDLWindow()) & SDL_WINDOW_BORDERLESS);
  int width = 0, height = 0;
  window_.GetClientSize(width, height);
  EXPECT_EQ(width, desktop.width);
  EXPECT_EQ(height, desktop.height);

  // Giving the desktop back takes the window out of fullscreen without destroying it, so
  // ApplyGameMode can put the same window back.
  EXPECT_TRUE(window_.RestoreDesktopMode());
  EXPECT_FALSE(SDL_GetWindowFlags(window_.GetSDLWindow()) & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(window_.ApplyGameMode());
  EXPECT_TRUE(SDL_GetWindowFlags(window_.GetSDLWindow()) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(MainWindow, DisplayModeChangeIsOnlyForFullscreenWindows) {
  CreateWindow(CWindowDesc{"", 640, 480, false, 32});
  EXPECT_FALSE(window_.SetDisplayMode(800, 600, 32));
  EXPECT_TRUE(window_.RestoreDesktopMode());  // nothing to do
}

TEST_F(MainWindow, MouseCaptureIsRecordedAndEndsWithTheWindow) {
  CreateWindow(CWindowDesc{"", 320, 200, false, 32});
  platform::CaptureMouse(window_);
  EXPECT_EQ(platform::GetMouseCapture(), &window_);
  // The capture is recorded as a pointer to the window, so Destroy has to clear it; otherwise it
  // would still name a window that is gone.
  window_.Destroy();
  EXPECT_EQ(platform::GetMouseCapture(), nullptr);
}

TEST_F(MainWindow, CursorVisibilityFollowsTheCalls) {
  platform::SetCursorVisible(false);
  EXPECT_FALSE(platform::IsCursorVisible());
  // Setting the arrow also shows the cursor again, which undoes the hiding above for later tests.
  platform::SetArrowCursor();
  EXPECT_TRUE(platform::IsCursorVisible());
}

}  // namespace
