/*
 * Turns the float sides of the settings into whole pixels for a window or a display mode. The pair
 * is first judged as a whole, and one bad side replaces both, in the settings too. Then each side
 * is cut to the display's limit by itself, and a size that differs from the asked one is logged.
 */
#include "game/DisplaySize.h"

#include <algorithm>
#include <cmath>

#include "core/log/Console.h"
#include "core/settings/GameFeel.h"
#include "platform/window/Display.h"

bool IsDisplaySideInRange(float side) {
  // Both comparisons are false for NaN, so it is refused too. The bound lies one above the largest
  // side because fractions are cut later: 16384.5 passes and becomes 16384.
  return side >= static_cast<float>(kMinDisplaySide) && side < static_cast<float>(kMaxDisplaySide + 1);
}

int ClampDisplaySide(float side, int fallback, int limit) {
  if (limit < 1) limit = kMaxDisplaySide;
  if (!IsDisplaySideInRange(side)) return std::clamp(fallback, 1, limit);
  return std::min(static_cast<int>(side), limit);
}

void GetSettingsDisplaySize(bool fullscreen, int& width, int& height) {
  float askedWidth = gGameFeel ? gGameFeel->ScreenWidth : static_cast<float>(kDefaultDisplayWidth);
  float askedHeight = gGameFeel ? gGameFeel->ScreenHeight : static_cast<float>(kDefaultDisplayHeight);
  if (!IsDisplaySideInRange(askedWidth) || !IsDisplaySideInRange(askedHeight)) {
    if (gConsole) {
      gConsole->print(2, "Display size %g x %g is out of range (sides %d to %d); %d x %d is used",
                      static_cast<double>(askedWidth), static_cast<double>(askedHeight), kMinDisplaySide,
                      kMaxDisplaySide, kDefaultDisplayWidth, kDefaultDisplayHeight);
    }
    askedWidth = static_cast<float>(kDefaultDisplayWidth);
    askedHeight = static_cast<float>(kDefaultDisplayHeight);
    // The settings keep a size that is one: the next start does not begin with the damaged one.
    if (gGameFeel) {
      gGameFeel->ScreenWidth = askedWidth;
      gGameFeel->ScreenHeight = askedHeight;
    }
  }
  int maxWidth = 0, maxHeight = 0;
  if (fullscreen) {
    platform::CDisplayMode mode;
    for (int i = 0; platform::EnumDisplayMode(i, mode); ++i) {
      // The two maxima are taken separately and may come from different modes.
      maxWidth = std::max(maxWidth, mode.width);
      maxHeight = std::max(maxHeight, mode.height);
    }
  }
  if (maxWidth < 1 || maxHeight < 1) platform::GetScreenSize(maxWidth, maxHeight);
  width = ClampDisplaySide(askedWidth, kDefaultDisplayWidth, maxWidth);
  height = ClampDisplaySide(askedHeight, kDefaultDisplayHeight, maxHeight);

  // The fraction is dropped before comparing: 800.7 gives 800 without a warning, while 1920 on a
  // display 1280 wide gives one.
  const bool changed = static_cast<float>(width) != std::trunc(askedWidth) ||
                       static_cast<float>(height) != std::trunc(askedHeight);
  if (changed && gConsole) {
    gConsole->print(2, "Display size %g x %g does not fit the display; %d x %d is used",
                    static_cast<double>(askedWidth), static_cast<double>(askedHeight), width, height);
  }
}
