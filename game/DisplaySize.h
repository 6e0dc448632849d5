#pragma once
// The display size that the Game settings ask for, kept within what the display allows.
//
// `ScreenWidth` and `ScreenHeight` are floats holding whole pixels that anybody may have written into a
// settings file or a script; the window and the display modes take ints. Main thread.

// The sides a size may have: a side outside kMinDisplaySide .. kMaxDisplaySide (or not a number) is no
// display size at all.
constexpr int kMinDisplaySide = 200;
// The largest side the engine asks of any display when none is known.
constexpr int kMaxDisplaySide = 16384;
// The size the settings fall back to when theirs is out of range.
constexpr int kDefaultDisplayWidth = 640;
constexpr int kDefaultDisplayHeight = 480;

// True for a side within kMinDisplaySide .. kMaxDisplaySide. Pure.
bool IsDisplaySideInRange(float side);

// A side of `side` pixels truncated to whole pixels, at most `limit`: a side out of range gives
// `fallback` (also at most the limit). A limit below 1 stands for "no display known" and allows
// kMaxDisplaySide. Pure.
int ClampDisplaySide(float side, int fallback, int limit);

// The settings' size (640 x 480 without the Game group) within the display: the screen's current size
// for a window, the largest display mode for full screen. A size that had to change is logged as a
// warning. A size with a side out of range is replaced by 640 x 480 as a whole, in the settings too (it
// is not saved), logged.
void GetSettingsDisplaySize(bool fullscreen, int& width, int& height);
