/*
 * Checks mode enumeration, screen size, gamma ramps and the clipboard through whichever SDL video
 * driver is running. The fixture starts the video before each test and destroys its window
 * afterwards, but the fixed mode list lies outside the fixture, so the test that sets it also
 * removes it. Values that hold only for SDL's offscreen driver are checked only when the driver's
 * name matches.
 */
#include "platform/window/Display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/window/Clipboard.h"
#include "tests/platform/window/WindowFixture.h"

namespace {

using platform::CDisplayMode;

std::vector<CDisplayMode> AllModes() {
  std::vector<CDisplayMode> modes;
  CDisplayMode mode;
  // Modes are numbered from 0 and the first refused index ends the list; the limit of 300 ends the
  // loop even if no index is refused.
  for (int i = 0; i < 300 && platform::EnumDisplayMode(i, mode); ++i) modes.push_back(mode);
  return modes;
}

class Display : public test::WindowFixture {};

TEST_F(Display, FixedModeListReplacesTheDisplaysAndCanBeRemoved) {
  const CDisplayMode fixed[] = {{800, 600, 32, 60}, {800, 600, 32, 75}, {1280, 1024, 16, 60}};
  platform::SetFixedDisplayModes(fixed, 3);
  std::vector<CDisplayMode> modes = AllModes();
  // Removed before the first assertion: a failing ASSERT leaves the test at once and would keep
  // the three modes in place for later tests.
  platform::SetFixedDisplayModes(nullptr, 0);
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[1].refreshRate, 75);
  EXPECT_EQ(modes[2].width, 1280);
  EXPECT_EQ(modes[2].bitsPerPixel, 16);
  CDisplayMode mode;
  EXPECT_FALSE(platform::EnumDisplayMode(-1, mode));

  // The display's own list again: every mode has a size and a depth of 16 or more.
  modes = AllModes();
  ASSERT_FALSE(modes.empty());
  for (const CDisplayMode& m : modes) {
    EXPECT_GT(m.width, 0);
    EXPECT_GT(m.height, 0);
    EXPECT_GE(m.bitsPerPixel, 16);
  }
}

TEST_F(Display, OffscreenDesktopIsTheOneModeAndTheScreenSize) {
  if (std::strcmp(platform::GetVideoDriverName(), "offscreen") != 0) GTEST_SKIP() << "not offscreen";
  CDisplayMode desktop, current;
  ASSERT_TRUE(platform::GetDesktopDisplayMode(desktop));
  ASSERT_TRUE(platform::GetCurrentDisplayMode(current));
  EXPECT_EQ(desktop.width, 1024);
  EXPECT_EQ(desktop.height, 768);
  EXPECT_EQ(desktop.bitsPerPixel, 32);
  EXPECT_EQ(current.width, desktop.width);
  int width = 0, height = 0;
  platform::GetScreenSize(width, height);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  const std::vector<CDisplayMode> modes = AllModes();
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].width, 1024);
}

TEST_F(Display, GammaNeedsAWindowAndReportsWhatTheDriverRefuses) {
  platform::CDeviceGammaRamp ramp{};
  EXPECT_FALSE(platform::GetDeviceGammaRamp(ramp));
  EXPECT_FALSE(platform::SetDeviceGammaRamp(ramp));
  CreateWindow(platform::CWindowDesc{"", 320, 200, false, 32});
  ASSERT_TRUE(platform::GetDeviceGammaRamp(ramp)) << platform::GetVideoError();
  for (int i = 1; i < 256; ++i) ASSERT_GE(ramp.red[i], ramp.red[i - 1]);
  const bool set = platform::SetDeviceGammaRamp(ramp);
  if (std::strcmp(platform::GetVideoDriverName(), "offscreen") == 0) {
    // Offscreen, the ramp can be read but not set; with another driver either answer passes.
    EXPECT_FALSE(set);
  }
}

TEST_F(Display, ClipboardKeepsText) {
  ASSERT_TRUE(platform::SetClipboardText("copy me"));
  EXPECT_EQ(platform::GetClipboardText(), "copy me");
}

}  // namespace
