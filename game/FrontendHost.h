#pragma once
// CFrontendHost (glwfc): the engine's own on-screen windows (not the script-driven interface), the
// display modes the game offers, the default camera and the layout of its windows; its game-ready flag
// tells the frame that a scene is loaded and input and rendering may run. Main thread only.
//
// It hosts the drop-down console (window 0) and one profiler graph window per statistic of CGame; the
// graphs of the switched-on statistics stand in columns of 132 x 64 pixels from the top right.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/DropDownConsole.h"
#include "game/GraphWindow.h"

class CFont;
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

  // After the start-up phases and at every restart of the first scene: the display modes, the window
  // table, the localised string tables ("nameStrings", "systemStrings", "iteminfos", "quests" and
  // "monsters" .gamestr of the globals mount, into gGameStrings in that order), the drop-down console
  // and the graph windows, then Relayout.
  void Init();
  // Unregisters every window and empties what Init loaded (the string tables too).
  void Release();
  // Lays the windows out again after the view size changed, rebuilds the fonts for the new size, lets
  // the current interface screen follow and resets the full-screen effects.
  void Relayout();
  // Shows the graph windows of the switched-on statistics, in columns from the top right of the view.
  void LayoutGraphWindows();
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

  // Draws over the frame in the 2D overlay: the aiming mark, the registered windows (unless the draw
  // filter has bit 8 or a level switch or pending start holds the game), the console and the statistics
  // (DrawStatistics).
  void Render();
  // Where the player's strike or shot goes, as the targetter chose it, in view pixels from the top left;
  // false when there is no mark to draw (no game, no player or camera, a cutscene, or the automatic
  // targetter without a target). `onTarget` tells whether the targetter holds a figure there.
  bool GetAimingMark(float& x, float& y, bool& onTarget) const;
  // The top of the statistics overlay's text: the top quarter of the view is left to the game's own
  // interface (its clock, health and bars), which the text would otherwise cover.
  static float StatisticsTop(int viewHeight) { return static_cast<float>(viewHeight / 4); }
  // Feeds every graph window its statistic's value (unless paused) and draws the statistics overlay's
  // lines in the system font as the Game debug settings ask: the statistics, the animated objects, the
  // scene loader's current scene (right-aligned 80 pixels above the bottom) and the player's weapon.
  void DrawStatistics();

  // Key and character routing of CGame to the focus window: true when it took them. Escape (27) goes
  // only to a focus window that takes Escape.
  bool OnKeyDown(int virtualKey);
  bool OnChar(int character);

  CDropDownConsoleWindow& GetConsole() { return console_; }
  int GetGraphWindowCount() const { return static_cast<int>(graphs_.size()); }
  CGraphWindow* GetGraphWindow(int i) { return graphs_[static_cast<size_t>(i)].get(); }
  CScreenWindow* GetWindow(int i) const { return i >= 0 && i < windowCount_ ? windows_[i] : nullptr; }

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
  // The six lines of Display_statistics from the pen row y, which ends below them.
  void DrawStatisticsLines(CFont& font, float& y);
  // A cross at GetAimingMark's point: light while it aims at nothing, red on a target.
  void DrawAimingMark() const;

  bool enabled_ = false;
  std::vector<std::unique_ptr<CGraphWindow>> graphs_;
  int windowCount_ = 0;
  CScreenWindow* windows_[kMaxWindows] = {};
  CScreenWindow* captured_ = nullptr;
  CScreenWindow* focus_ = nullptr;
  CDropDownConsoleWindow console_;
  bool gameReady_ = false;
  int lastPointerX_ = 0;
  int lastPointerY_ = 0;
  std::vector<CDisplayModeRecord> modes32_;
  std::vector<CDisplayModeRecord> modes16_;
  int currentModeCount_ = 0;
};

extern CFrontendHost glwfc;
