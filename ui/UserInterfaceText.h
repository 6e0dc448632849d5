#pragma once
// The text widgets. CLEUserInterfaceText shows one UTF-16 string in a named font around its anchor,
// aligned horizontally and vertically; its body is drawn in screen pixels. CLEUserInterfaceTimer shows
// a running or counting-down clock "hh:mm:ss:hh" of the game time. CLEUserInterfaceTextWindow wraps its
// string into lines inside the element's width (at words, and inside a word wider than the window),
// with line spacing, vertical alignment and optional growth of its height. CLEUIUnicodeHelper walks a
// localised game string token by token and pushes tokens into text widgets. Texts are measured and drawn
// by the renderer's fonts. Main thread; drawing with a current GL context.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/LuaElement.h"
#include "ui/UserInterfaceAction.h"
#include "ui/UserInterfaceElement.h"

class CFont;

enum EUITextAlign : int32_t {
  UITEXTALIGN_LEFT = 0,
  UITEXTALIGN_CENTER = 1,
  UITEXTALIGN_RIGHT = 2,
};

class CLEUserInterfaceText : public CLEUserInterfaceElement, public CUIExtraXScaleTarget {
 public:
  // The text in the configured code page (none for an empty text), in the font "dialog".
  explicit CLEUserInterfaceText(const char* text = nullptr);

  // Size and centre from the measured text (none: size 0).
  virtual void UpdateLayout();
  // None or "" clears the text.
  virtual void SetText(const char* text);
  // The string of the key from the game strings: true; else the text becomes "String: <key> not found"
  // and the result is false.
  virtual bool SetGameText(const char* key);
  // The named font (any case); a name that is not registered leaves the text without a font.
  virtual void SetFont(const char* name);
  virtual void SetAlignment(int horizontal, int vertical = 0);
  virtual void SetCharSpace(float spacing);
  void SetExtraXScale(float scale) override;
  // Appends; an unpaired surrogate becomes '?'.
  virtual void AppendWideText(const char16_t* text);
  virtual void AppendText(const char* text);
  // A missing key appends nothing.
  virtual void AppendGameText(const char* key);

  float GetExtraXScale() const override { return extraXScale_; }
  void SetScale(float scale) override;
  void OnScreenResolutionChanged() override;
  void RenderContent() override;

  const std::u16string& GetText() const { return text_; }
  CFont* GetFont() const;
  int HorizontalAlignment() const { return horizontal_; }
  int VerticalAlignment() const { return vertical_; }
  float CharSpace() const { return charSpace_; }

 protected:
  // The width and height in pixels of the text laid out with the given scales.
  void Measure(const char16_t* text, float scale, float xScale, float& width, float& height) const;

  std::u16string text_;
  std::unique_ptr<CFont>* font_ = nullptr;
  int horizontal_ = UITEXTALIGN_LEFT;
  int vertical_ = 0;
  float charSpace_ = 1;
  float extraXScale_ = 1;
};

class CLEUserInterfaceTimer : public CLEUserInterfaceText {
 public:
  CLEUserInterfaceTimer();
  // The clock starts at the game time of the seconds (and then counts the time since it, or down to it);
  // a time beyond the clock's range is ignored.
  void SetGameStartTime(float seconds, bool countDown = false);
  // "%02d:%02d:%02d:%02d" of hours, minutes, seconds and hundredths at the time; a count-down stops at 0.
  static std::string Format(double seconds, bool countDown, double startSeconds);
  void RenderContent() override;

  int64_t GetStartTime() const { return startTime_; }
  bool IsCountDown() const { return countDown_; }

 private:
  int64_t startTime_ = 0;
  bool countDown_ = false;
};

class CLEUserInterfaceTextWindow : public CLEUserInterfaceText {
 public:
  struct CLine {
    int start;   // index into the text
    int length;  // characters
    float x;     // pixels from the anchor
    float y;
  };

  CLEUserInterfaceTextWindow();
  void SetLineSpacing(float spacing);
  void SetYScalability(bool on);

  void UpdateLayout() override;
  void RenderContent() override;

  const std::vector<CLine>& Lines() const { return lines_; }
  float LineSpacing() const { return lineSpacing_; }
  bool IsYScalable() const { return yScalable_; }

 private:
  // The pixel width of count characters of the text from start.
  float MeasureRange(int start, int count, float scale, float xScale) const;

  float lineSpacing_ = 1;
  bool yScalable_ = false;
  std::vector<CLine> lines_;
};

// Walks a game string token by token; tokens are separated by runs of tabs, line feeds and carriage
// returns.
class CLEUIUnicodeHelper : public CLuaElement {
 public:
  static constexpr int kTokenBytes = 1024;

  CLEUIUnicodeHelper();
  // Clears, then copies the key's string; false when it is missing or empty.
  bool OpenGameString(const char* key);
  void Clear();
  // The next token in the code page (at most 1023 bytes); null when none is left (the helper is then
  // cleared).
  const char* NextToken();
  // The widget's text becomes the current token (none before the first).
  void PushCurrentTokenToUITextWindow(CLEUserInterfaceText* text) const;

  bool HasToken() const { return hasToken_; }

 private:
  std::u16string buffer_;
  size_t position_ = 0;
  std::u16string token_;
  bool hasToken_ = false;
  char ansi_[kTokenBytes] = {};
};
