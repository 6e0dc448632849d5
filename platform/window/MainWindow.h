#pragma once
// CMainWindow: the program's top-level window on SDL, an OpenGL window with a window procedure.
//
// The window is made with its client area of the asked size, centred on the screen as ComputeWindowRect
// places it; fullscreen it has no frame and switches the display to the game's mode. The procedure gets
// WM_CREATE inside Create (the window exists, hidden; a result of -1 fails the creation) and WM_DESTROY
// inside Destroy (the window still exists), and every queued message through DispatchMessage
// (WindowMessage.h). What a procedure does not handle it passes to DefaultProcedure. Main thread only.

#include <cstdint>
#include <functional>

#include "platform/window/WindowMessage.h"

struct SDL_Window;

namespace platform {

// Window styles, as the window rectangle is computed for them.
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t kFullscreenWindowStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr uint32_t kWindowedWindowStyle = kFullscreenWindowStyle | WS_CAPTION | WS_SYSMENU;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// A window rectangle in screen coordinates: the outer window, frame included.
struct CWindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// The frame around the client area of a windowed window (caption at the top), in pixels.
struct CFrameExtents {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The outer rectangle for a client area of width x height: (0, 0, width, height), grown by the frame when
// the style has a caption, then centred: left = (screenWidth + left - right) / 2, top likewise, truncating
// toward zero. Pure.
CWindowRect ComputeWindowRect(int width, int height, uint32_t style, int screenWidth, int screenHeight,
                              const CFrameExtents& frame);
// The same on the current screen and frame; returns the style for the fullscreen flag in `style`.
CWindowRect ComputeWindowRect(int width, int height, bool fullscreen, uint32_t& style);

// What a window is made with.
struct CWindowDesc {
  const char* title = "";
  int width = 640;  // client area
  int height = 480;
  bool fullscreen = false;
  int bitsPerPixel = 32;  // the fullscreen mode's depth, 16 or 32
};

using WindowProcedure = std::function<intptr_t(CMainWindow& window, const CWindowMessage& message)>;

class CMainWindow {
 public:
  CMainWindow();
  ~CMainWindow();  // destroys the window when it still exists
  CMainWindow(const CMainWindow&) = delete;
  CMainWindow& operator=(const CMainWindow&) = delete;

  // Makes the window (hidden while the procedure handles WM_CREATE, then shown) and sends WM_CREATE; false
  // when SDL cannot make it or WM_CREATE returned -1 (the window is gone then).
  bool Create(const CWindowDesc& desc, WindowProcedure procedure);
  // Sends WM_DESTROY, drops the window's waiting messages and destroys it. Nothing without a window.
  void Destroy();
  bool IsCreated() const { return window_ != nullptr; }

  // Calls the procedure now and returns its result (0 without a window).
  intptr_t SendMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
  // Queues a message for this window.
  bool PostMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
  // What a message does when the procedure does not handle it: WM_CLOSE destroys the window,
  // WM_SYSCOMMAND carries out SC_CLOSE (sends WM_CLOSE), SC_MINIMIZE and SC_RESTORE, Alt+F4 sends SC_CLOSE,
  // WM_ERASEBKGND answers 1; everything else answers 0.
  intptr_t DefaultProcedure(const CWindowMessage& message);

  // Moves the window to an outer rectangle (as ComputeWindowRect gives it): the client area gets the
  // rectangle's size less the frame. A fullscreen window only takes the size.
  bool SetWindowRect(const CWindowRect& rect);
  // SW_HIDE, SW_SHOW / SW_SHOWNORMAL, SW_MINIMIZE, SW_RESTORE.
  void Show(int command);
  // Raises the window above the others and asks for the input focus.
  void BringToTop();
  void SetTitle(const char* title);

  void GetClientSize(int& width, int& height) const;
  // The client area's top-left corner in screen coordinates.
  void GetClientPosition(int& x, int& y) const;
  bool IsFullscreen() const { return fullscreen_; }
  bool IsMinimized() const;

  // Fullscreen only (false otherwise): switches the display to width x height at the depth and keeps the
  // mode as the game mode.
  bool SetDisplayMode(int width, int height, int bitsPerPixel);
  // Fullscreen only: gives the display back its desktop mode (the window leaves fullscreen) or sets the
  // game mode again. True when nothing needed doing.
  bool RestoreDesktopMode();
  bool ApplyGameMode();

  // The SDL window (the drawable of GL contexts); null without a window.
  SDL_Window* GetSDLWindow() const { return window_; }
  uint32_t GetWindowId() const { return windowId_; }

  // The first window made and not yet destroyed (the one that gets SDL_QUIT and the gamma calls).
  static CMainWindow* GetMainWindow();
  // The window of an SDL window id; null when none.
  static CMainWindow* FromWindowId(uint32_t id);

  // The frame around the client area that the window manager reports (zero where it reports none).
  static CFrameExtents GetFrameExtents();

 private:
  intptr_t Dispatch(const CWindowMessage& message);
  void MoveClientTo(const CWindowRect& rect);

  SDL_Window* window_ = nullptr;
  uint32_t windowId_ = 0;
  WindowProcedure procedure_;
  bool fullscreen_ = false;
  bool destroying_ = false;
  bool gameModeSet_ = true;
  int gameWidth_ = 0;
  int gameHeight_ = 0;
  int gameBits_ = 32;

  friend intptr_t DispatchMessage(const CWindowMessage& message);
};

}  // namespace platform
