#include "game/DisplaySize.h"

#include <algorithm>
#include <cmath>

#include "core/log/Console.h"
#include "core/settings/GameFeel.h"
#include "platform/window/Display.h"

int ClampDisplaySide(float side, int fallback, int limit) {
  if (limit < 1) limit = kMaxDisplaySide;
  if (std::isnan(side)) return std::clamp(fallback, 1, limit);
  return static_cast<int>(std::clamp(static_cast<double>(side), 1.0, static_cast<double>(limit)));
}

void GetSettingsDisplaySize(bool fullscreen, int& width, int& height) {
  const float askedWidth = gGameFeel ? gGameFeel->ScreenWidth : 640.0f;
  const float askedHeight = gGameFeel ? gGameFeel->ScreenHeight : 480.0f;
  int maxWidth = 0, maxHeight = 0;
  if (fullscreen) {
    platform::CDisplayMode mode;
    for (int i = 0; platform::EnumDisplayMode(i, mode); ++i) {
      maxWidth = std::max(maxWidth, mode.width);
      maxHeight = std::max(maxHeight, mode.height);
    }
  }
  if (maxWidth < 1 || maxHeight < 1) platform::GetScreenSize(maxWidth, maxHeight);
  width = ClampDisplaySide(askedWidth, 640, maxWidth);
  height = ClampDisplaySide(askedHeight, 480, maxHeight);

  const bool changed = !(static_cast<float>(width) == std::trunc(askedWidth)) ||
                       !(static_cast<float>(height) == std::trunc(askedHeight));
  if (changed && gConsole) {
    gConsole->print(2, "Display size %g x %g does not fit the display; %d x %d is used",
                    static_cast<double>(askedWidth), static_cast<double>(askedHeight), width, height);
  }
}
