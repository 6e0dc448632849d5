/*
 * Lays out and draws strings through the renderer's fonts and walks localised strings token by
 * token. The setters that affect layout store a value and then run the virtual UpdateLayout, so a
 * plain text widget measures the whole string while a text window breaks it into lines. Measuring
 * is done in screen pixels and the element's size is kept in UI units, so each layout converts
 * between the two. Drawing relies on the results of the last layout, and the timer sets its text
 * anew on each draw for that reason.
 */
#include "ui/UserInterfaceText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/data/GameStrings.h"
#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "render/fonts/FontManager.h"
#include "ui/UserInterfaceScreen.h"

namespace {

// The ANSI text in UTF-16 (each byte gives at most one unit).
std::u16string Widen(const char* text) {
  if (!text || !*text) return {};
  // One unit per byte plus one spare; the size is passed in bytes, and the resize cuts the string
  // to the count the conversion returned.
  std::u16string wide(std::strlen(text) + 1, u'\0');
  const size_t units = AnsiToWide(text, wide.data(), wide.size() * sizeof(char16_t));
  wide.resize(units);
  return wide;
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Converts a width alone, with y as 0, so the wrapping code can compare pixel measurements with
// size_.x, which is in UI units.
float PixelsToUIX(float pixels) {
  CVector2 v(pixels, 0);
  CLEUserInterfaceScreen::ScreenToUI(v);
  return v.x;
}

}  // namespace

// ---- text

CLEUserInterfaceText::CLEUserInterfaceText(const char* text) {
  SetTag("CLEUserInterfaceText");
  SetPixelMode(true);
  // The font is set before the layout below, which would otherwise give size 0. A virtual call in
  // a constructor runs this class's own version, so a text window under construction does not wrap
  // here.
  if (gFontManager) font_ = gFontManager->FindFont("dialog");
  text_ = Widen(text);
  UpdateLayout();
}

// font_ points at the slot that owns the font, not at the font. Reading through the slot on each
// call means that a replaced or emptied slot is noticed at once.
CFont* CLEUserInterfaceText::GetFont() const {
  return font_ ? font_->get() : nullptr;
}

// Runs the same DrawWideText as rendering, but with drawing off and no colour. The pen starts at
// 0,0 and is passed by reference, so its values afterwards are the extent. Without a font or text
// both results are 0.
void CLEUserInterfaceText::Measure(const char16_t* text, float scale, float xScale, float& width,
                                   float& height) const {
  width = height = 0;
  CFont* font = GetFont();
  if (!font || !text) return;
  float x = 0, y = 0;
  font->DrawWideText(text, x, y, false, nullptr, false, charSpace_, scale, xScale);
  width = x;
  height = y;
}

void CLEUserInterfaceText::UpdateLayout() {
  if (text_.empty() || !GetFont()) {
    size_ = CVector2(0, 0);
  } else {
    float width = 0, height = 0;
    Measure(text_.c_str(), scale_, extraXScale_, width, height);
    CVector2 extent(width, height);
    CLEUserInterfaceScreen::ScreenToUI(extent);
    size_ = extent;
  }
  // The centre is the part of the text that lies left of and above the anchor. For a text 120 by
  // 20, horizontal 1 gives 60 and horizontal 2 gives 120; other values give 0, so the text starts
  // at the anchor.
  const float cx = horizontal_ == 1 ? size_.x / 2 : horizontal_ == 2 ? size_.x : 0;
  const float cy = vertical_ == 1 ? size_.y / 2 : vertical_ == 2 ? size_.y : 0;
  centre_ = CVector2(cx, cy);
}

void CLEUserInterfaceText::SetText(const char* text) {
  text_ = Widen(text);
  UpdateLayout();
}

bool CLEUserInterfaceText::SetGameText(const char* key) {
  if (const char16_t* found = key ? gGameStrings.Find(key) : nullptr) {
    text_.clear();
    // Going through AppendWideText rather than assigning applies the surrogate check to game
    // strings and also runs the layout.
    AppendWideText(found);
    return true;
  }
  char message[1024];
  // A long key is cut so that the message fits the buffer with its terminator.
  std::snprintf(message, sizeof message, "String: %s not found", key ? key : "(null)");
  SetText(message);
  return false;
}

// Copies valid surrogate pairs whole and replaces lone halves: D83D DE00 stays as two units, while
// D83D followed by 'A' becomes "?A". A null text adds nothing but still runs the layout.
void CLEUserInterfaceText::AppendWideText(const char16_t* text) {
  if (text) {
    for (const char16_t* p = text; *p; ++p) {
      // p[1] may be read because *p is not the terminator; at worst p[1] is, and that is no low
      // surrogate.
      if (IsHighSurrogate(*p) && IsLowSurrogate(p[1])) {
        text_ += p[0];
        text_ += p[1];
        ++p;
      } else if (IsHighSurrogate(*p) || IsLowSurrogate(*p)) {
        text_ += u'?';
      } else {
        text_ += *p;
      }
    }
  }
  UpdateLayout();
}

void CLEUserInterfaceText::AppendText(const char* text) {
  const std::u16string wide = Widen(text);
  AppendWideText(wide.c_str());
}

void CLEUserInterfaceText::AppendGameText(const char* key) {
  AppendWideText(key ? gGameStrings.Find(key) : nullptr);
}

void CLEUserInterfaceText::SetFont(const char* name) {
  font_ = name && gFontManager ? gFontManager->FindFont(name) : nullptr;
  UpdateLayout();
}

void CLEUserInterfaceText::SetAlignment(int horizontal, int vertical) {
  horizontal_ = horizontal;
  vertical_ = vertical;
  UpdateLayout();
}

void CLEUserInterfaceText::SetCharSpace(float spacing) {
  charSpace_ = spacing;
  UpdateLayout();
}

void CLEUserInterfaceText::SetExtraXScale(float scale) {
  extraXScale_ = scale;
  UpdateLayout();
}

void CLEUserInterfaceText::SetScale(float scale) {
  scale_ = scale;
  UpdateLayout();
}

void CLEUserInterfaceText::OnScreenResolutionChanged() {
  // The stored size came from pixels, so the same text has another size in UI units once the
  // resolution changes.
  UpdateLayout();
  CLEUserInterfaceElement::OnScreenResolutionChanged();
}

void CLEUserInterfaceText::RenderContent() {
  CFont* font = GetFont();
  if (text_.empty() || !font) return;
  CVector2 pen(-centre_.x, -centre_.y);
  CLEUserInterfaceScreen::UIToScreen(pen);
  // DrawWideText takes the pen by reference and may move it, so it gets copies.
  float x = pen.x, y = pen.y;
  font->DrawWideText(text_.c_str(), x, y, true, colour_, false, charSpace_, scale_, extraXScale_);
}

// ---- timer

CLEUserInterfaceTimer::CLEUserInterfaceTimer() {
  SetTag("CLEUserInterfaceTimer");
}

void CLEUserInterfaceTimer::SetGameStartTime(float seconds, bool countDown) {
  // A time beyond the tick count's range (or none, NaN) is ignored.
  const double ticks = static_cast<double>(seconds) * gCounterFrequencyD;
  // Written as a negated "less than" because every comparison with NaN is false, so NaN is
  // rejected too. The bound keeps the cast to int64_t in range. On rejection both the old start
  // and the old direction stay.
  if (!(std::fabs(ticks) < 0x1p62)) return;
  startTime_ = static_cast<int64_t>(ticks);
  countDown_ = countDown;
}

// Peels off hours, then minutes, seconds and hundredths, cutting rather than rounding. An elapsed
// 3725.5 seconds leaves 125.5 after one hour and gives "01:02:05:50". Counting down to 70 at time
// 10 gives t = -60, negated to 60, so "00:01:00:00".
std::string CLEUserInterfaceTimer::Format(double now, bool countDown, double start) {
  double t = now - start;
  if (countDown) t = std::max(-t, 0.0);
  // A clock before its start shows 0 rather than negative fields.
  if (!(t >= 0)) t = 0;
  // A start a script gave may lie anywhere: the clock shows at most a thousand billion hours.
  t = std::min(t, 3.6e15);
  const int64_t hours = static_cast<int64_t>(t / 3600);
  t -= static_cast<double>(hours) * 3600;
  const int minutes = static_cast<int>(t / 60);
  const int secs = static_cast<int>(t - minutes * 60.0);
  const int hundredths = static_cast<int>((t - minutes * 60.0 - secs) * 100);
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02d:%02d:%02d", static_cast<long long>(hours), minutes, secs,
                hundredths);
  return text;
}

void CLEUserInterfaceTimer::RenderContent() {
  // Falls back to 1 so that the divisions below never divide by zero.
  const double frequency = gCounterFrequencyD > 0 ? gCounterFrequencyD : 1;
  const double now = static_cast<double>(gGlobalTimer.GetGameTime().Ticks()) / frequency;
  const double start = static_cast<double>(startTime_) / frequency;
  // SetText also runs the layout, so an aligned clock keeps its position as the digits change
  // width.
  SetText(Format(now, countDown_, start).c_str());
  CLEUserInterfaceText::RenderContent();
}

// ---- text window

CLEUserInterfaceTextWindow::CLEUserInterfaceTextWindow() {
  SetTag("CLEUserInterfaceTextWindow");
}

void CLEUserInterfaceTextWindow::SetLineSpacing(float spacing) {
  lineSpacing_ = spacing;
  UpdateLayout();
}

void CLEUserInterfaceTextWindow::SetYScalability(bool on) {
  if (on == yScalable_) return;
  yScalable_ = on;
  UpdateLayout();
}

// Measures a piece of the current text_, so text_ must already hold the characters the indexes
// refer to. The start must not exceed its length, or substr throws; a count past the end is cut.
float CLEUserInterfaceTextWindow::MeasureRange(int start, int count, float scale, float xScale) const {
  if (count <= 0) return 0;
  const std::u16string piece = text_.substr(static_cast<size_t>(start), static_cast<size_t>(count));
  float width = 0, height = 0;
  Measure(piece.c_str(), scale, xScale, width, height);
  return width;
}

// Takes size_.x as the given wrapping width instead of deriving it from the text. The string is
// rewritten with one blank after each word, and the lines index into that rewritten string. Laying
// it out again yields the same string, and text appended later starts a new word. Without a font
// or text, the lines are emptied and the size stays as it was.
void CLEUserInterfaceTextWindow::UpdateLayout() {
  centre_ = CVector2(0, 0);
  lines_.clear();
  CFont* font = GetFont();
  if (!font || text_.empty()) return;
  const float lineHeight = static_cast<float>(font->GetCellHeight()) * lineSpacing_;

  // Word pass: the words each followed by one blank, closed into lines where they overflow the width.
  std::u16string rebuilt;
  float y = 0;
  int lineStart = 0, wordsInLine = 0;
  size_t i = 0;
  const std::u16string source = text_;
  text_.clear();
  while (i < source.size()) {
    while (i < source.size() && (source[i] == u' ' || source[i] == u'\t')) ++i;
    if (i >= source.size()) break;
    size_t end = i;
    while (end < source.size() && source[end] != u' ' && source[end] != u'\t') ++end;
    const int wordStart = static_cast<int>(rebuilt.size());
    rebuilt.append(source, i, end - i);
    rebuilt += u' ';
    i = end;
    // A line's first word is accepted unmeasured; if it is too wide, the split pass deals with it.
    // With width 100 and three words of 40 each including the blank, the second reaches 80 and
    // stays, the third reaches 120 and opens a new line.
    if (wordsInLine > 0) {
      // MeasureRange reads text_, so the words gathered so far must be put there first.
      text_ = rebuilt;
      const float width = PixelsToUIX(
          MeasureRange(lineStart, static_cast<int>(rebuilt.size()) - lineStart, scale_, extraXScale_));
      if (width > size_.x) {
        lines_.push_back({lineStart, wordStart - lineStart, 0, y});
        y += lineHeight;
        lineStart = wordStart;
        wordsInLine = 0;
      }
    }
    ++wordsInLine;
  }
  if (wordsInLine > 0) {
    lines_.push_back({lineStart, static_cast<int>(rebuilt.size()) - lineStart, 0, y});
    y += lineHeight;
  }
  text_ = rebuilt;

  // Split pass: a line wider than the window keeps the characters that fit; the rest goes on a new line.
  float e = 0;
  // Goes by index because the insert below can move the vector's storage. The inserted rest is
  // visited next, so a very long word is split as often as needed.
  for (size_t n = 0; n < lines_.size(); ++n) {
    const float before = lines_[n].y;
    lines_[n].y += e;
    const int length = lines_[n].length;
    const int measured = std::min(length, 1023);
    if (length <= 1 || PixelsToUIX(MeasureRange(lines_[n].start, measured, scale_, extraXScale_)) <= size_.x)
      continue;
    int j = 1;
    while (j < length && PixelsToUIX(MeasureRange(lines_[n].start, j, scale_, extraXScale_)) <= size_.x) ++j;
    // Not even one character fits. Splitting here would leave an empty line and an identical rest,
    // and the loop would never end.
    if (j <= 1) continue;
    // With characters 10 wide and a window of 45, j stops at 5: four characters stay and the rest
    // starts four further on. The rest gets the y without e, since its own turn adds e, by then
    // one line height larger.
    const CLine rest{lines_[n].start + j - 1, length - (j - 1), lines_[n].x, before};
    lines_[n].length = j - 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(n) + 1, rest);
    e += lineHeight;
  }

  const float total = y + e;
  if (yScalable_) {
    CVector2 extent(0, total);
    CLEUserInterfaceScreen::ScreenToUI(extent);
    size_.y = std::floor(extent.y);
  }

  CVector2 pixels = size_;
  CLEUserInterfaceScreen::UIToScreen(pixels);
  for (CLine& line : lines_) {
    // Whole pixels only: a window of 100 with 61 of text moves the lines down by 19, not 19.5.
    if (vertical_ == 1) line.y += std::trunc((pixels.y - total) / 2);
    if (vertical_ == 2) line.y += std::trunc(pixels.y - total);
    if (horizontal_ == 1 || horizontal_ == 2) {
      const float width = MeasureRange(line.start, line.length, 1, 1);
      line.x += horizontal_ == 1 ? (pixels.x - width) / 2 : pixels.x - width;
    }
  }
}

void CLEUserInterfaceTextWindow::RenderContent() {
  CFont* font = GetFont();
  if (!font || text_.empty()) return;
  const float lineHeight = static_cast<float>(font->GetCellHeight()) * lineSpacing_;
  CVector2 pixels = size_;
  CLEUserInterfaceScreen::UIToScreen(pixels);
  for (const CLine& line : lines_) {
    // With a fixed height, a line that would cross the bottom edge ends the drawing, as the lines
    // are stored from top to bottom. At height 50 and line height 20, the lines at 0 and 20 are
    // drawn and the one at 40 is not.
    if (!yScalable_ && line.y + lineHeight > pixels.y) break;
    const std::u16string piece =
        text_.substr(static_cast<size_t>(line.start), static_cast<size_t>(std::max(line.length, 0)));
    float x = line.x, y = std::floor(line.y);
    font->DrawWideText(piece.c_str(), x, y, true, colour_, false, charSpace_, 1, 1);
  }
}

// ---- the unicode helper

CLEUIUnicodeHelper::CLEUIUnicodeHelper() {
  SetTag("CLEUIUnicodeHelper");
}

void CLEUIUnicodeHelper::Clear() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  position_ = 0;
  token_.clear();
  hasToken_ = false;
  ansi_[0] = '\0';
}

bool CLEUIUnicodeHelper::OpenGameString(const char* key) {
  // Cleared before the lookup, so a failed open leaves no tokens of the previous string behind.
  Clear();
  const char16_t* text = key ? gGameStrings.Find(key) : nullptr;
  if (!text || !*text) return false;
  buffer_ = text;
  return true;
}

// Skips separators, takes the run up to the next one and leaves position_ there. As runs are
// skipped whole, "a\t\nb" gives "a" and "b" with no empty token between. The returned pointer is
// the helper's own buffer, which the next call overwrites.
const char* CLEUIUnicodeHelper::NextToken() {
  const auto separator = [](char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r'; };
  size_t i = position_;
  while (i < buffer_.size() && separator(buffer_[i])) ++i;
  if (i >= buffer_.size()) {
    Clear();
    return nullptr;
  }
  size_t end = i;
  while (end < buffer_.size() && !separator(buffer_[end])) ++end;
  token_ = buffer_.substr(i, end - i);
  hasToken_ = true;
  position_ = end;
  WideToAnsi(ansi_, token_.c_str(), sizeof ansi_);
  return ansi_;
}

// Passes on the UTF-16 token, not the code page copy, so neither the conversion nor its byte limit
// affects the widget. Once the tokens have run out, this just clears the text.
void CLEUIUnicodeHelper::PushCurrentTokenToUITextWindow(CLEUserInterfaceText* text) const {
  if (!text) return;
  text->SetText(nullptr);
  if (hasToken_) text->AppendWideText(token_.c_str());
}
