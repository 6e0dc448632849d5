#pragma once
// The display size that the Game settings ask for, kept within what the display allows.
//
// `ScreenWidth` and `ScreenHeight` are floats holding whole pixels that anybody may have written into a
// settings file or a script; the window and the display modes take ints. Main thread.

// A side of `side` pixels truncated to whole pixels within 1 .. limit: not a number gives `fallback`,
// infinities and sides beyond the limit the nearest end. A limit below 1 stands for "no display known"
// and allows kMaxDisplaySide. Pure.
int ClampDisplaySide(float side, int fallback, int limit);

// The largest side the engine asks of any display when none is known.
constexpr int kMaxDisplaySide = 16384;

// The settings' size (640 x 480 without the Game group) within the display: the screen's current size
// for a window, the largest display mode for full screen. A size that had to change is logged as a
// warning.
void GetSettingsDisplaySize(bool fullscreen, int& width, int& height);
