#pragma once
// CFrontendHost (glwfc): the engine's own on-screen windows (not the script-driven interface), the
// display modes the game offers, the default camera and the layout of its windows; its game-ready flag
// tells the frame that a scene is loaded and input and rendering may run. Main thread only.
//
// The windows it hosts (the drop-down console, the profiler graph windows) and the string tables come
// with their subsystems; until then the registry stays empty and keys find no focus window.

#include <cstdint>
#include <vector>

class CScreenWindow;

struct CDisplayModeRecord {
  char name[32];  // "%dx%d"
  int32_t width;
  int32_t height;
};

class CFrontendHost {
 public:
  static constexpr int kMaxWindows = 256;

  CFrontendHost() = default;
  virtual ~CFrontendHost() = default;

  // After the start-up phases and at every restart of the first scene.
  void Init();
  // Unregisters every window and empties what Init loaded.
  void Release();
  // Lays the windows out again after the view size changed.
  void Relayout();
  // Replaces the current camera by a new third-person camera, runs one 10 x 10 frame through it and
  // puts the sound listener at (-1000, -1000, -1000).
  void CreateDefaultCamera();
  // Captures the mouse for the main window and puts the cursor at the screen centre.
  void CaptureMouse();

  void AddWindow(CScreenWindow* window);
  int GetWindowCount() const { return windowCount_; }
  CScreenWindow* GetFocusWindow() const { return focus_; }
  void SetFocusWindow(CScreenWindow* window) { focus_ = window; }
  void ClearFocusWindow() { focus_ = nullptr; }
  CScreenWindow* GetCapturedWindow() const { return captured_; }
  void SetCapturedWindow(CScreenWindow* window) { captured_ = window; }
  void ReleaseCapturedWindow() { captured_ = nullptr; }

  // Draws over the frame in the 2D overlay: the statistics text (DrawStatistics).
  void Render();
  // The statistics overlay in the system font, when the Game debug setting Display_statistics is set.
  void DrawStatistics();

  // Key and character routing of CGame: true when the focus window took them.
  bool OnKeyDown(int virtualKey);
  bool OnChar(int character);

  bool IsEnabled() const { return enabled_; }
  bool IsGameReady() const { return gameReady_; }
  void SetGameReady(bool ready) { gameReady_ = ready; }

  // The offered display modes of one colour depth, sorted; the count of the current depth's list.
  const std::vector<CDisplayModeRecord>& GetDisplayModes(bool bits32) const {
    return bits32 ? modes32_ : modes16_;
  }
  int GetCurrentModeCount() const { return currentModeCount_; }
  // Rebuilds the display-mode lists from the platform's enumeration.
  void EnumerateDisplayModes();

 private:
  bool enabled_ = false;
  int windowCount_ = 0;
  CScreenWindow* windows_[kMaxWindows] = {};
  CScreenWindow* captured_ = nullptr;
  CScreenWindow* focus_ = nullptr;
  uint32_t systemFont_ = 0;
  bool gameReady_ = false;
  int lastPointerX_ = 0;
  int lastPointerY_ = 0;
  std::vector<CDisplayModeRecord> modes32_;
  std::vector<CDisplayModeRecord> modes16_;
  int currentModeCount_ = 0;
};

extern CFrontendHost glwfc;
