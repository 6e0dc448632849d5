/*
 * Wraps one SDL window in Win32-style behaviour: a window procedure, show commands and fullscreen
 * mode switching. Create makes the window hidden, enters it in the shared list and then sends
 * WM_CREATE; Destroy goes the other way, so lookups by SDL id find live windows only. Sent and
 * dispatched messages meet in Dispatch, which calls the procedure or, without one,
 * DefaultProcedure. The last known frame is shared by all windows and converts between outer
 * rectangles and the client positions SDL works with.
 */
#include "platform/window/MainWindow.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/window/Display.h"
#include "platform/window/GLDriverModules.h"
#include "platform/window/KeyCodes.h"
#include "platform/window/WindowInternal.h"

namespace platform {
namespace {

std::vector<CMainWindow*> gWindows;  // live windows in creation order
// Zero until LearnFrame succeeds. It outlives the window it came from, so the next window is
// placed with it at once.
CFrameExtents gFrame;                // last frame the window manager reported

// Bit 29 of a key message's lParam, which TranslateKey sets while Alt is held.
constexpr uint32_t kAltContextBit = 1u << 29;

uint32_t PixelFormatForDepth(int bitsPerPixel) {
  return bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
}

// Reads the frame of a decorated window; true when it differs from the one known.
bool LearnFrame(SDL_Window* window) {
  int top = 0, left = 0, bottom = 0, right = 0;
  // On failure the old frame stays, and false spares Create a second centring.
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return false;
  const CFrameExtents frame{left, top, right, bottom};
  if (frame.left == gFrame.left && frame.top == gFrame.top && frame.right == gFrame.right &&
      frame.bottom == gFrame.bottom) {
    return false;
  }
  gFrame = frame;
  return true;
}

}  // namespace

CWindowRect ComputeWindowRect(int width, int height, uint32_t style, int screenWidth, int screenHeight,
                              const CFrameExtents& frame) {
  CWindowRect rect{0, 0, width, height};
  // WS_CAPTION is two bits, so both are compared; a plain nonzero test would accept either one
  // alone.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    rect.left -= frame.left;
    rect.top -= frame.top;
    rect.right += frame.right;
    rect.bottom += frame.bottom;
  }
  const int outerWidth = rect.Width();
  const int outerHeight = rect.Height();
  // For 800x600 on a 1920x1080 screen with a frame of 4, 30, 4, 4 (left, top, right, bottom) the
  // grown rectangle is (-4, -30, 804, 604), so left = (1920 - 4 - 804) / 2 = 556, top = (1080 - 30
  // - 604) / 2 = 223, and the result is (556, 223, 1364, 857).
  const int left = (screenWidth + rect.left - rect.right) / 2;
  const int top = (screenHeight + rect.top - rect.bottom) / 2;
  return CWindowRect{left, top, left + outerWidth, top + outerHeight};
}

CWindowRect ComputeWindowRect(int width, int height, bool fullscreen, uint32_t& style) {
  style = fullscreen ? kFullscreenWindowStyle : kWindowedWindowStyle;
  int screenWidth = 0, screenHeight = 0;
  GetScreenSize(screenWidth, screenHeight);
  return ComputeWindowRect(width, height, style, screenWidth, screenHeight, gFrame);
}

CMainWindow::CMainWindow() = default;

CMainWindow::~CMainWindow() {
  Destroy();
}

CMainWindow* CMainWindow::GetMainWindow() {
  // The list keeps creation order, so when the first window goes the next oldest takes its place.
  return gWindows.empty() ? nullptr : gWindows.front();
}

CMainWindow* CMainWindow::FromWindowId(uint32_t id) {
  for (CMainWindow* window : gWindows) {
    if (window->windowId_ == id) return window;
  }
  return nullptr;
}

CFrameExtents CMainWindow::GetFrameExtents() {
  return gFrame;
}

bool CMainWindow::Create(const CWindowDesc& desc, WindowProcedure procedure) {
  if (window_ || !StartVideo()) return false;
  fullscreen_ = desc.fullscreen;
  gameWidth_ = desc.width;
  gameHeight_ = desc.height;
  gameBits_ = desc.bitsPerPixel;

  uint32_t style = 0;
  const CWindowRect rect = ComputeWindowRect(desc.width, desc.height, desc.fullscreen, style);
  // SDL places the client area, not the frame, so the frame is added back to the outer corner; a
  // borderless window has none to add.
  const CFrameExtents frame = fullscreen_ ? CFrameExtents{} : gFrame;
  uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (fullscreen_) flags |= SDL_WINDOW_BORDERLESS;
  window_ = SDL_CreateWindow(desc.title ? desc.title : "", rect.left + frame.left, rect.top + frame.top,
                             desc.width, desc.height, flags);
  if (!window_) return false;
  KeepGLDriverModulesLoaded();  // creating an OpenGL window loads the GL library and its driver
  windowId_ = SDL_GetWindowID(window_);
  procedure_ = std::move(procedure);
  // Listed before WM_CREATE is sent, so the procedure can already find the window through
  // GetMainWindow and FromWindowId.
  gWindows.push_back(this);
  if (fullscreen_) {
    // Cleared because ApplyGameMode returns at once while the flag is set, as it is in a new
    // object.
    gameModeSet_ = false;
    ApplyGameMode();
  }

  if (SendMessage(WM_CREATE) == -1) {
    Destroy();
    return false;
  }
  if (!window_) return false;  // the procedure destroyed it
  SDL_ShowWindow(window_);
  // The frame is known once the window manager has framed the window; centre again with it.
  if (!fullscreen_ && LearnFrame(window_)) {
    uint32_t unused = 0;
    MoveClientTo(ComputeWindowRect(desc.width, desc.height, false, unused));
  }
  return true;
}

void CMainWindow::Destroy() {
  // The flag stops a second pass when the procedure calls Destroy again while it handles
  // WM_DESTROY.
  if (!window_ || destroying_) return;
  destroying_ = true;
  SendMessage(WM_DESTROY);
  // Comes after WM_DESTROY so that messages the procedure posts to this window while handling it
  // are dropped too. A quit request survives, as it is not kept in the queue.
  DropMessagesOf(this);
  ForgetCaptureOf(this);
  gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), this), gWindows.end());
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  windowId_ = 0;
  procedure_ = nullptr;
  destroying_ = false;
}

intptr_t CMainWindow::Dispatch(const CWindowMessage& message) {
  if (!window_) return 0;
  if (procedure_) return procedure_(*this, message);
  return DefaultProcedure(message);
}

intptr_t CMainWindow::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return Dispatch(CWindowMessage{this, message, wParam, lParam});
}

bool CMainWindow::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The qualifier is needed: inside the class the plain name means this member, not the queue's
  // function.
  return window_ && platform::PostMessage(this, message, wParam, lParam);
}

intptr_t CMainWindow::DefaultProcedure(const CWindowMessage& message) {
  switch (message.message) {
    case WM_CLOSE:
      Destroy();
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off, so they play no part in choosing the command.
      switch (message.wParam & 0xFFF0) {
        case SC_CLOSE:
          // Sent rather than destroying directly, so the procedure can handle WM_CLOSE and keep
          // the window open. Alt+F4 takes the same route through WM_SYSCOMMAND.
          SendMessage(WM_CLOSE);
          break;
        case SC_MINIMIZE:
          Show(SW_MINIMIZE);
          break;
        case SC_RESTORE:
          Show(SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (message.wParam == static_cast<uintptr_t>(VK_F4) &&
          (static_cast<uint32_t>(message.lParam) & kAltContextBit) != 0) {
        SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return 0;
  }
}

void CMainWindow::MoveClientTo(const CWindowRect& rect) {
  if (fullscreen_) {
    SDL_SetWindowSize(window_, rect.Width(), rect.Height());
    return;
  }
  // Undoes ComputeWindowRect: with the frame 4, 30, 4, 4 the rectangle (556, 223, 1364, 857) gives
  // an 800x600 client area at (560, 253). A rectangle smaller than the frame still gives a size of
  // at least 1x1.
  const CFrameExtents frame = gFrame;
  const int width = std::max(1, rect.Width() - frame.left - frame.right);
  const int height = std::max(1, rect.Height() - frame.top - frame.bottom);
  SDL_SetWindowSize(window_, width, height);
  SDL_SetWindowPosition(window_, rect.left + frame.left, rect.top + frame.top);
}

bool CMainWindow::SetWindowRect(const CWindowRect& rect) {
  if (!window_) return false;
  MoveClientTo(rect);
  return true;
}

void CMainWindow::Show(int command) {
  if (!window_) return;
  switch (command) {
    case SW_HIDE:
      SDL_HideWindow(window_);
      break;
    case SW_MINIMIZE:
      SDL_MinimizeWindow(window_);
      break;
    case SW_RESTORE:
      // Shown first, so that a hidden window also comes back.
      SDL_ShowWindow(window_);
      SDL_RestoreWindow(window_);
      break;
    default:
      SDL_ShowWindow(window_);
      break;
  }
}

void CMainWindow::BringToTop() {
  if (window_) SDL_RaiseWindow(window_);
}

void CMainWindow::SetTitle(const char* title) {
  if (window_) SDL_SetWindowTitle(window_, title ? title : "");
}

void CMainWindow::GetClientSize(int& width, int& height) const {
  width = height = 0;
  if (window_) SDL_GetWindowSize(window_, &width, &height);
}

void CMainWindow::GetClientPosition(int& x, int& y) const {
  x = y = 0;
  if (window_) SDL_GetWindowPosition(window_, &x, &y);
}

bool CMainWindow::IsMinimized() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
}

bool CMainWindow::SetDisplayMode(int width, int height, int bitsPerPixel) {
  if (!window_ || !fullscreen_) return false;
  gameWidth_ = width;
  gameHeight_ = height;
  gameBits_ = bitsPerPixel;
  gameModeSet_ = false;
  return ApplyGameMode();
}

bool CMainWindow::RestoreDesktopMode() {
  if (!window_ || !fullscreen_ || !gameModeSet_) return true;
  // Cleared before the switch, so a later ApplyGameMode sets the mode again whether or not this
  // call succeeds.
  gameModeSet_ = false;
  return SDL_SetWindowFullscreen(window_, 0) == 0;
}

bool CMainWindow::ApplyGameMode() {
  if (!window_ || !fullscreen_ || gameModeSet_) return true;
  // The refresh rate of 0 leaves the choice to SDL.
  SDL_DisplayMode wanted{PixelFormatForDepth(gameBits_), gameWidth_, gameHeight_, 0, nullptr};
  SDL_DisplayMode closest;
  // SDL returns a negative index on error; display 0 is used then.
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  const SDL_DisplayMode* mode = SDL_GetClosestDisplayMode(display, &wanted, &closest) ? &closest : &wanted;
  SDL_SetWindowSize(window_, gameWidth_, gameHeight_);
  const bool modeSet = SDL_SetWindowDisplayMode(window_, mode) == 0;
  const bool fullscreenSet = SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0;
  // Both calls are made even when the first fails. Unless both succeed the flag stays false, and
  // the next ApplyGameMode tries again.
  gameModeSet_ = modeSet && fullscreenSet;
  return gameModeSet_;
}

}  // namespace platform
