#pragma once
// CDropDownConsoleWindow: the in-game console, a 200-pixel panel across the top of the screen that slides
// down and up in 0.1 s. It shows the last 200 printed lines over its background picture and has one edit
// line (199 characters) with a blinking cursor, Shift selection, Ctrl word jumps, a 20-entry history, Tab
// completion over the key-binding store's list and clipboard copy, cut and paste. An entered line goes to
// the key-binding store (CKeyBinds::ExecuteLine); while no game runs there is none, and the line runs as
// script text. One instance lives in the front-end host. Main thread only; Draw needs a current GL
// context in the 2D overlay.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ui/ScreenWindow.h"

class CDropDownConsoleWindow : public CScreenWindow {
 public:
  static constexpr int kPanelHeight = 200;
  static constexpr int kMaxLines = 200;
  static constexpr int kMaxHistory = 20;
  static constexpr int kLinePieceSize = 297;
  static constexpr int kEditSize = 200;  // 199 characters and the terminator
  static constexpr float kSlideSeconds = 0.1f;

  CDropDownConsoleWindow() = default;
  ~CDropDownConsoleWindow() override;

  // Formats (at most 65,535 characters) and adds the text with AddLines.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Splits at "\n" (empty pieces vanish) and appends each piece, one of more than 297 characters as
  // several lines of 297 (nothing is lost); the oldest lines go so that at most 200 are kept. A line of
  // type 1 (an error) is drawn in the error colour, 2 (a warning) in yellow.
  void AddLines(const char* text, int type = 0);
  // Shows the text in the console and writes it to the log, once: while a typed line runs, the log's
  // lines reach the console anyway.
  void PrintAndLog(int type, const char* text);
  // Whether a typed line is running (its printed lines and errors are shown in the console).
  bool IsRunningLine() const { return runningLine_; }
  // Shown: hides and slides up out of view; hidden: shows and slides down, each in 0.1 s.
  void Toggle();
  bool IsShown() const { return shown_; }
  // Registers the picture as an interface texture and loads and binds it.
  void LoadBackground(const char* textureName);
  // Empties the output lines and the history.
  void Clear();

  // Hidden, slid up by 200 pixels, the panel as wide as the view; empty edit line, no texture.
  void Reset() override;
  // Unloads and forgets the background texture.
  void ReleaseResources() override;
  // Advances the slide, then draws the panel while any of it is on screen.
  void Draw() override;
  void OnKeyDown(int virtualKey) override;
  void OnChar(int character) override;

  // Cursor moves; with Shift held they grow or shrink the selection. Nothing while completing.
  void MoveCursorLeft(int position);
  void MoveCursorRight(int position);
  // The start of the alphanumeric run before the cursor; the end of the one after it.
  int PrevWordStart() const;
  int NextWordEnd() const;

  const std::deque<std::string>& GetLines() const { return lines_; }
  const std::deque<int>& GetLineTypes() const { return lineTypes_; }
  // The rows a line takes in a panel of the width, in the font's measure: the longest beginnings that
  // fit, broken after a blank where one is (a word longer than the width is broken where it must be).
  static std::vector<std::string> WrapLine(const std::string& line, float width,
                                           float (*measure)(void*, const char*), void* font);
  const std::deque<std::string>& GetHistory() const { return history_; }
  const char* GetEditLine() const { return edit_; }
  int GetCursor() const { return cursor_; }
  int GetSelectionStart() const { return selectionStart_; }
  int GetSelectionEnd() const { return selectionEnd_; }
  bool IsCompleting() const { return completionActive_; }
  int32_t GetBackgroundTexture() const { return backgroundTexture_; }

 private:
  int Length() const;
  bool HasSelection() const { return selectionStart_ >= 0 && selectionEnd_ >= selectionStart_; }
  void ClearSelection() { selectionStart_ = selectionEnd_ = -1; }
  void EndCompletion() {
    completionActive_ = false;
    completionPrefixLength_ = 0;
  }
  void SetLine(const std::string& text);
  void Erase(int first, int count);
  void DeleteSelection();
  // Inserts at the cursor as much as the line has room for; false when some of the text was left out.
  bool Insert(const std::string& text);
  // Says once per full line, in the console and the log, that the rest of a typed or pasted text was
  // not taken.
  void NoticeFullLine();
  // Runs an entered line with the log's lines of this thread shown in the console.
  void RunLine(const std::string& line);
  void Complete(bool backwards);
  void DrawPanel(float top, float bottom, float width);

  int32_t backgroundTexture_ = -1;
  bool shown_ = false;
  std::deque<std::string> lines_;
  std::deque<int> lineTypes_;  // the message type of each line
  bool runningLine_ = false;
  bool fullNoticed_ = false;
  std::deque<std::string> history_;
  int32_t historyCursor_ = 0;
  char edit_[kEditSize] = {};
  int32_t completionPrefixLength_ = 0;
  bool completionActive_ = false;
  int32_t cursor_ = 0;
  int32_t selectionStart_ = -1;
  int32_t selectionEnd_ = -1;
};
