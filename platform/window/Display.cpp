/*
 * Starts SDL's video on demand and describes the primary display, which is SDL's display 0. The
 * size and mode queries call StartVideo themselves where they need SDL, and gVideoStarted makes
 * repeated calls return at once. Modes from SDL pass through FromSDL, while a list in gFixedModes
 * replaces them in EnumDisplayMode alone. The gamma calls work on the main window.
 */
#include "platform/window/Display.h"

#include <SDL.h>

#include <vector>

#include "platform/window/MainWindow.h"

namespace platform {
namespace {

bool gVideoStarted = false;
std::vector<CDisplayMode> gFixedModes;

CDisplayMode FromSDL(const SDL_DisplayMode& sdl) {
  CDisplayMode mode;
  mode.width = sdl.w;
  mode.height = sdl.h;
  const int bytes = SDL_BYTESPERPIXEL(sdl.format);
  // Whole bytes are counted from 2 up: a 15-bit format in 2 bytes gives 16. Smaller formats keep
  // SDL's bit count, such as 8.
  mode.bitsPerPixel = bytes >= 2 ? bytes * 8 : static_cast<int>(SDL_BITSPERPIXEL(sdl.format));
  mode.refreshRate = sdl.refresh_rate;
  return mode;
}

}  // namespace

bool StartVideo() {
  if (gVideoStarted) return true;
  // The program decides itself when to end and whether a fullscreen window minimises on focus loss.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // A failure leaves gVideoStarted false, so the next call tries again.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  gVideoStarted = true;
  return true;
}

void StopVideo() {
  if (!gVideoStarted) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gVideoStarted = false;
}

bool IsVideoStarted() {
  return gVideoStarted;
}

const char* GetVideoDriverName() {
  const char* name = gVideoStarted ? SDL_GetCurrentVideoDriver() : nullptr;
  return name ? name : "";
}

const char* GetVideoError() {
  return SDL_GetError();
}

void GetScreenSize(int& width, int& height) {
  width = height = 0;
  SDL_DisplayMode mode;
  if (!StartVideo() || SDL_GetCurrentDisplayMode(0, &mode) != 0) return;
  width = mode.w;
  height = mode.h;
}

bool EnumDisplayMode(int index, CDisplayMode& mode) {
  if (index < 0) return false;
  if (!gFixedModes.empty()) {
    if (index >= static_cast<int>(gFixedModes.size())) return false;
    mode = gFixedModes[index];
    return true;
  }
  if (!StartVideo()) return false;
  const int count = SDL_GetNumDisplayModes(0);
  int usable = 0;
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode sdl;
    if (SDL_GetDisplayMode(0, i, &sdl) != 0 || sdl.w <= 0 || sdl.h <= 0) continue;
    // `index` counts usable modes only: if SDL's mode 0 has no size, index 0 yields SDL's mode 1.
    if (usable++ == index) {
      mode = FromSDL(sdl);
      return true;
    }
  }
  // Also covers a failed SDL_GetNumDisplayModes: its negative count skips the loop and leaves
  // `usable` at 0.
  if (usable == 0 && index == 0) return GetDesktopDisplayMode(mode);
  return false;
}

void SetFixedDisplayModes(const CDisplayMode* modes, int count) {
  if (!modes || count <= 0) {
    gFixedModes.clear();
    return;
  }
  gFixedModes.assign(modes, modes + count);
}

bool GetDesktopDisplayMode(CDisplayMode& mode) {
  SDL_DisplayMode sdl;
  if (!StartVideo() || SDL_GetDesktopDisplayMode(0, &sdl) != 0) return false;
  mode = FromSDL(sdl);
  return true;
}

bool GetCurrentDisplayMode(CDisplayMode& mode) {
  SDL_DisplayMode sdl;
  if (!StartVideo() || SDL_GetCurrentDisplayMode(0, &sdl) != 0) return false;
  mode = FromSDL(sdl);
  return true;
}

bool GetDeviceGammaRamp(CDeviceGammaRamp& ramp) {
  CMainWindow* window = CMainWindow::GetMainWindow();
  if (!window) {
    // Sets SDL's error text, so that GetVideoError has a reason for this failure too.
    SDL_SetError("No window for the gamma ramp");
    return false;
  }
  return SDL_GetWindowGammaRamp(window->GetSDLWindow(), ramp.red, ramp.green, ramp.blue) == 0;
}

bool SetDeviceGammaRamp(const CDeviceGammaRamp& ramp) {
  CMainWindow* window = CMainWindow::GetMainWindow();
  if (!window) {
    SDL_SetError("No window for the gamma ramp");
    return false;
  }
  return SDL_SetWindowGammaRamp(window->GetSDLWindow(), ramp.red, ramp.green, ramp.blue) == 0;
}

}  // namespace platform
