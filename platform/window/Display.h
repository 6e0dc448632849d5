#pragma once
// The display: video start, the screen size, display modes and the device gamma ramp, on SDL's video.
//
// Everything works under SDL's offscreen video driver with no display at all (tests, CI); there the screen
// is SDL's 1024 x 768 desktop, which is also the only display mode, and the gamma ramp can be read (SDL's
// identity ramp) but not set. Failures are returned; GetVideoError tells why. Main thread only.

#include <cstdint>

namespace platform {

struct CDisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // 16 or 32 as Windows reports them (24-bit formats in 32-bit pixels count as 32)
  int refreshRate = 0;   // Hz, 0 when unknown
};

// Starts SDL's video once (every other call of this layer starts it when needed); false when SDL cannot.
bool StartVideo();
// Ends SDL's video; windows must be destroyed first.
void StopVideo();
bool IsVideoStarted();
// SDL's video driver ("x11", "wayland", "offscreen", ...); "" before video started.
const char* GetVideoDriverName();
// The last error text of SDL's video.
const char* GetVideoError();

// The size of the primary screen in its current mode (the game's mode while fullscreen); 0 x 0 when video
// cannot start.
void GetScreenSize(int& width, int& height);

// Mode `index` of the primary display, from 0 on; false past the last one. SDL lists each size and depth
// once per refresh rate; modes without a size are left out, and a display that lists none offers its
// desktop mode as the one mode. A fixed list, when set, replaces SDL's.
bool EnumDisplayMode(int index, CDisplayMode& mode);
// Replaces SDL's list by a copy of `modes` (tests; a display that offers one mode); count 0 restores SDL's.
void SetFixedDisplayModes(const CDisplayMode* modes, int count);
// The mode the desktop had when video started, and the mode now.
bool GetDesktopDisplayMode(CDisplayMode& mode);
bool GetCurrentDisplayMode(CDisplayMode& mode);

// The screen's gamma ramp: three tables of 256 16-bit values.
struct CDeviceGammaRamp {
  uint16_t red[256];
  uint16_t green[256];
  uint16_t blue[256];
};
// Read and set the ramp of the main window's screen; false without a main window or where the driver
// refuses (offscreen, Xvfb, Wayland).
bool GetDeviceGammaRamp(CDeviceGammaRamp& ramp);
bool SetDeviceGammaRamp(const CDeviceGammaRamp& ramp);

}  // namespace platform
