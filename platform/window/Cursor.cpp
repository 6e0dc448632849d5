/*
 * Controls the cursor through SDL and records in gCapture which window has the mouse. CaptureMouse
 * sets the record, and ReleaseMouseCapture clears it, directly or through ForgetCaptureOf. The
 * pointer is not owned, so the record must be cleared before its window is destroyed.
 */
#include "platform/window/Cursor.h"

#include <SDL.h>

#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "platform/window/WindowInternal.h"

namespace platform {
namespace {

CMainWindow* gCapture = nullptr;

}  // namespace

void SetCursorVisible(bool visible) {
  if (StartVideo()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool IsCursorVisible() {
  return StartVideo() && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

void SetArrowCursor() {
  if (!StartVideo()) return;
  if (SDL_Cursor* arrow = SDL_GetDefaultCursor()) SDL_SetCursor(arrow);
  SDL_ShowCursor(SDL_ENABLE);
}

bool SetCursorPosition(int x, int y) {
  return StartVideo() && SDL_WarpMouseGlobal(x, y) == 0;
}

bool GetCursorPosition(int& x, int& y) {
  x = y = 0;
  if (!StartVideo()) return false;
  SDL_GetGlobalMouseState(&x, &y);
  return true;
}

bool CaptureMouse(CMainWindow& window) {
  if (!window.IsCreated()) return false;
  // Recorded before SDL is asked, so the result of SDL_CaptureMouse does not affect it.
  gCapture = &window;
  return SDL_CaptureMouse(SDL_TRUE) == 0;
}

void ReleaseMouseCapture() {
  if (!gCapture) return;
  if (SDL_Window* window = gCapture->GetSDLWindow()) SDL_SetWindowMouseGrab(window, SDL_FALSE);
  SDL_CaptureMouse(SDL_FALSE);
  gCapture = nullptr;
}

CMainWindow* GetMouseCapture() {
  return gCapture;
}

bool ConfineCursor(CMainWindow& window, bool confine) {
  SDL_Window* sdl = window.GetSDLWindow();
  if (!sdl) return false;
  SDL_SetWindowMouseGrab(sdl, confine ? SDL_TRUE : SDL_FALSE);
  // SDL_SetWindowMouseGrab returns nothing, so the state is read back and compared with the
  // request.
  return (SDL_GetWindowMouseGrab(sdl) == SDL_TRUE) == confine;
}

// Does nothing when another window holds the capture.
void ForgetCaptureOf(const CMainWindow* window) {
  if (gCapture == window) ReleaseMouseCapture();
}

}  // namespace platform
