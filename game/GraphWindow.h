#pragma once
// CGraphWindow: a small strip chart of one profiler statistic: a caption, a right-aligned label of the
// minimum, average and maximum ("/" between them) and one vertical bar per recent sample, scaled between
// fixed bounds. The front-end host keeps one per statistic and feeds it one sample a frame while it is
// shown. Main thread only; Draw needs a current GL context in the 2D overlay.

#include <cstdint>
#include <string>

#include "ui/ScreenWindow.h"

class CGraphWindow : public CScreenWindow {
 public:
  static constexpr int kHistorySize = 256;
  static constexpr int kCaptionSize = 32;  // 31 characters and the terminator
  static constexpr int kDefaultSampleCount = 128;

  CGraphWindow() = default;

  // Base reset; history 0, frame colour red, text colour light green, 128 samples, "<unnamed>".
  void Reset() override;
  void ReleaseResources() override {}
  // Advances the slide, then draws frame, caption, label and bars.
  void Draw() override;

  // The caption keeps the first 31 characters of the text.
  void SetCaption(const char* text);
  void SetScaleBounds(int32_t lower, int32_t upper);
  void SetLabelFlags(bool minimum, bool average, bool maximum);
  // Only while shown: the history moves one place towards its start and the value (negative as 0)
  // goes into the last drawn slot.
  void AddSample(int32_t value);

  // The label of the drawn slots: "min/avg/max" as the flags choose (an average of 0 is left out);
  // each number "%.1f" below 20, "%.0f" from 20 on.
  std::string BuildLabel() const;

  const int32_t* GetHistory() const { return history_; }
  const char* GetCaption() const { return caption_; }
  int32_t GetSampleCount() const { return sampleCount_; }
  int32_t GetLowerBound() const { return lower_; }
  int32_t GetUpperBound() const { return upper_; }

 private:
  void Statistics(float& minimum, float& average, float& maximum) const;

  int32_t history_[kHistorySize] = {};
  char caption_[kCaptionSize] = {};
  int32_t lower_ = 0;
  int32_t upper_ = 0;
  bool showMinimum_ = false;
  bool showAverage_ = false;
  bool showMaximum_ = false;
  float frameColour_[4] = {1, 0, 0, 1};
  float textColour_[4] = {0.5f, 1, 0.5f, 1};
  int32_t sampleCount_ = kDefaultSampleCount;
};
