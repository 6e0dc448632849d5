/*
 * Holds a sliding history of whole-number samples and draws it as bars, oldest on the left. New
 * values enter at slot sampleCount_ - 1 and move towards slot 0, and the statistics and the bars
 * read that same range of slots. The scale bounds serve both: they set the bar heights and also
 * seed the search for minimum and maximum.
 */
#include "game/GraphWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/Game.h"
#include "render/fonts/FontManager.h"
#include "render/gl/GLState.h"

namespace {

uint8_t Byte(float c) {
  // Clamped before the cast, since converting a float outside the byte's range is undefined.
  return static_cast<uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f);
}

void AppendNumber(std::string& label, float value) {
  char text[64];
  std::snprintf(text, sizeof(text), value < 20 ? "%.1f" : "%.0f", value);
  label += text;
}

}  // namespace

void CGraphWindow::Reset() {
  CScreenWindow::Reset();
  std::fill(std::begin(history_), std::end(history_), 0);
  const float frame[4] = {1, 0, 0, 1};
  const float text[4] = {0.5f, 1, 0.5f, 1};
  std::copy(frame, frame + 4, frameColour_);
  std::copy(text, text + 4, textColour_);
  sampleCount_ = kDefaultSampleCount;
  SetCaption("<unnamed>");
}

void CGraphWindow::SetCaption(const char* text) {
  // Zeroing the whole buffer and copying at most 31 characters keeps the caption terminated. A
  // null text leaves it empty.
  std::memset(caption_, 0, sizeof(caption_));
  if (text) std::strncpy(caption_, text, kCaptionSize - 1);
}

void CGraphWindow::SetScaleBounds(int32_t lower, int32_t upper) {
  lower_ = lower;
  upper_ = upper;
}

void CGraphWindow::SetLabelFlags(bool minimum, bool average, bool maximum) {
  showMinimum_ = minimum;
  showAverage_ = average;
  showMaximum_ = maximum;
}

void CGraphWindow::AddSample(int32_t value) {
  if (!visible) return;
  // The ranges overlap, so memcpy would not do here. The vacated end slot is zeroed before the new
  // value is stored, because with 256 samples both are the same slot.
  std::memmove(history_, history_ + 1, (kHistorySize - 1) * sizeof(int32_t));
  history_[kHistorySize - 1] = 0;
  history_[sampleCount_ - 1] = std::max(value, 0);
}

void CGraphWindow::Statistics(float& minimum, float& average, float& maximum) const {
  int64_t sum = 0;
  // Seeded from the opposite bounds, so the minimum is never above upper_ and the maximum never
  // below lower_.
  int32_t low = upper_, high = lower_;
  for (int i = 0; i < sampleCount_; ++i) {
    low = std::min(low, history_[i]);
    high = std::max(high, history_[i]);
    sum += history_[i];
  }
  minimum = static_cast<float>(low);
  maximum = static_cast<float>(high);
  average = sampleCount_ > 0 ? static_cast<float>(static_cast<double>(sum) / sampleCount_) : 0.0f;
}

std::string CGraphWindow::BuildLabel() const {
  float minimum = 0, average = 0, maximum = 0;
  Statistics(minimum, average, maximum);
  std::string label;
  if (showMinimum_) AppendNumber(label, minimum);
  // Samples with minimum 5, average 12.5 and maximum 30 read "5.0/12.5/30"; a zero average drops
  // out together with its slash.
  if (showAverage_ && average != 0) {
    if (showMinimum_) label += "/";
    AppendNumber(label, average);
  }
  if (showMaximum_) {
    label += "/";
    AppendNumber(label, maximum);
  }
  return label;
}

void CGraphWindow::Draw() {
  CScreenWindow::Draw();
  int screenWidth = 0, screenHeight = 0;
  gGame.GetViewSize(screenWidth, screenHeight);
  float x0 = left + offsetX, y0 = top + offsetY, x1 = right + offsetX, y1 = bottom + offsetY;
  // Leaves two units of margin on either side of the bars: 128 samples need a width of at least
  // 132.
  if (x1 - x0 < sampleCount_ + 4) x1 = x0 + sampleCount_ + 4;
  if (x1 >= screenWidth) {
    // Moves the window left without resizing it: on a 1024 wide view, x1 = 1030 shifts by 7 to
    // 1023.
    const float shift = x1 - (screenWidth - 1);
    x0 -= shift;
    x1 -= shift;
  }
  const std::string label = BuildLabel();

  const uint8_t fr = Byte(frameColour_[0]), fg = Byte(frameColour_[1]), fb = Byte(frameColour_[2]),
                fa = Byte(frameColour_[3]);
  SetBlendMode(R_ADD_WITH_ALPHA);
  CColoredVertex outline[5];
  SetColoredVertex(outline[0], x0, y0, 0, fr, fg, fb, fa);
  SetColoredVertex(outline[1], x1, y0, 0, fr, fg, fb, fa);
  SetColoredVertex(outline[2], x1, y1, 0, fr, fg, fb, fa);
  SetColoredVertex(outline[3], x0, y1, 0, fr, fg, fb, fa);
  outline[4] = outline[0];
  DrawVertexArray(GL_LINE_STRIP, 5, outline, 1);

  SetBlendMode(R_NONE);
  float textBottom = y0 + 2;
  if (CFont* font = GetSystemFont()) {
    float x = x0 + 2, y = y0 + 2;
    font->DrawText(caption_, x, y, true, textColour_, false);
    // The y handed to DrawText is read back as the caption's lower edge, which places the rule and
    // the bar area.
    textBottom = y;
    float lx = x1 - 2 - font->MeasureText(label.c_str()), ly = y0 + 2;
    font->DrawText(label.c_str(), lx, ly, true, textColour_, false);
  }

  SetBlendMode(R_ADD_WITH_ALPHA);
  const float lineY = textBottom + 1;
  CColoredVertex rule[2];
  SetColoredVertex(rule[0], x0 + 1, lineY, 0, fr, fg, fb, fa);
  SetColoredVertex(rule[1], x1, lineY, 0, fr, fg, fb, fa);
  DrawVertexArray(GL_LINES, 2, rule, 1);

  const float areaTop = lineY + 2, areaBottom = y1 - 2;
  // A window too short for its text gets a height of 0 instead of bars drawn upside down.
  const float areaHeight = std::max(areaBottom - areaTop, 0.0f);
  const float range = static_cast<float>(upper_ - lower_);
  const uint8_t tr = Byte(textColour_[0]), tg = Byte(textColour_[1]), tb = Byte(textColour_[2]),
                ta = Byte(textColour_[3]);
  const int bars = std::min<int>(sampleCount_, static_cast<int>(x1 - 2 - (x0 + 2)));
  std::vector<CColoredVertex> lines(static_cast<size_t>(std::max(bars, 0)) * 2);
  for (int i = 0; i < bars; ++i) {
    // With bounds 0 and 200 a sample of 50 gives 0.25. Samples beyond the bounds are clamped, and
    // equal bounds give 0 instead of a division by zero.
    const float f = range != 0 ? std::clamp((history_[i] - lower_) / range, 0.0f, 1.0f) : 0.0f;
    const float x = x0 + 2 + i + 0.5f;
    SetColoredVertex(lines[2 * i], x, areaBottom, 0, tr, tg, tb, ta);
    // The extra unit keeps a short stub visible for a sample at the lower bound.
    SetColoredVertex(lines[2 * i + 1], x, areaBottom - 1 - f * areaHeight, 0, tr, tg, tb, ta);
  }
  if (!lines.empty()) DrawVertexArray(GL_LINES, static_cast<int>(lines.size()), lines.data(), 1);
  SetBlendMode(R_NONE);
}
