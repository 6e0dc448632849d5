// The screen window's markup text, word wrap and savegame chunk, and the screen rectangle's drawing, with
// the system font on a GL context of SDL's offscreen video.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "core/time/GlobalTimer.h"
#include "platform/system/PerformanceCounter.h"
#include "render/gl/GLState.h"
#include "render/textures/RenderStatistics.h"
#include "tests/render/fonts/FontFixture.h"
#include "ui/ScreenWindow.h"

namespace {

// Keeps each run the markup hands to DrawTextRun: its text, pen and colour.
struct CRunRecorder : CScreenWindow {
  // The text and colour are copied, so a record stays valid after the caller's buffers change or
  // go.
  struct CRun {
    std::string text;
    float x, y;
    float colour[4];
  };
  // Records first, then runs the real method. That call moves the pen through ox and oy, and
  // without it the later runs would not start where the tests expect them.
  void DrawTextRun(float margin, const float c[4], char* t, float x, float y, float& ox, float& oy,
                   bool draw) override {
    CRun run{t, x, y, {c[0], c[1], c[2], c[3]}};
    runs.push_back(run);
    CScreenWindow::DrawTextRun(margin, c, t, x, y, ox, oy, draw);
  }
  std::vector<CRun> runs;
};

class ScreenWindowText : public test::FontFixture {
 protected:
  void SetUp() override {
    // The manual clock goes in before the timer is built anew, so that the timer starts from it
    // and not from the real clock.
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    FontFixture::SetUp();
    if (HasFatalFailure()) return;
    Manager();
    ASSERT_NE(GetSystemFont(), nullptr);
    line_ = static_cast<float>(LineHeight());
  }
  void TearDown() override {
    FontFixture::TearDown();
    // clock_ is a member of the fixture, so the global pointer to it must be cleared before the
    // fixture is destroyed.
    platform::SetPerformanceClock(nullptr);
  }
  // Gets the height of one line from the pen: DrawText moves y from 0 to the line below the
  // letter.
  static int LineHeight() {
    float x = 0, y = 0;
    const float white[4] = {1, 1, 1, 1};
    GetSystemFont()->DrawText("a", x, y, false, white, false);
    return static_cast<int>(y);
  }
  platform::CManualClock clock_{1'000'000, 1'000'000};
  float line_ = 0;
};

TEST_F(ScreenWindowText, BreaksWithoutTextBetweenThemCountOnce) {
  CRunRecorder window;
  window.SetText("a<br><br>b");
  float x = 10, y = 20;
  window.DrawMarkupText(x, y, false);
  // The empty stretch between the two tags makes no run of its own.
  ASSERT_EQ(window.runs.size(), 2u);
  EXPECT_EQ(window.runs[1].text, "b");
  EXPECT_FLOAT_EQ(window.runs[1].x, 10);
  EXPECT_FLOAT_EQ(window.runs[1].y, 20 + line_);
  // After the text the pen stands one line below "b", which itself stands one line below "a".
  EXPECT_FLOAT_EQ(y, 20 + 2 * line_);
}

TEST_F(ScreenWindowText, ColourTagsInAnyCaseSwitchTheColourAndOtherTagsAreSkipped) {
  CRunRecorder window;
  window.SetText("a<RED>b<bold>c<Yellow>d");
  float x = 10, y = 20;
  window.DrawMarkupText(x, y, false);
  ASSERT_EQ(window.runs.size(), 4u);
  // White until the first colour tag. "c" is still red because <bold> changes nothing, and "d" is
  // yellow, red plus green.
  const float expected[4][3] = {{1, 1, 1}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(window.runs[i].colour[c], expected[i][c]) << i << " " << c;
    // Colour and unknown tags keep the line.
    EXPECT_FLOAT_EQ(window.runs[i].y, 20) << i;
  }
  EXPECT_GT(window.runs[1].x, window.runs[0].x);
  EXPECT_GT(window.runs[3].x, window.runs[2].x);
}

TEST_F(ScreenWindowText, ATextWhoseLastLessThanHasNoGreaterThanEndsThere) {
  CRunRecorder window;
  // The unclosed "<br" is neither drawn as text nor obeyed as a break.
  window.SetText("ab<red>cd<br");
  float x = 10, y = 20;
  window.DrawMarkupText(x, y, false);
  ASSERT_EQ(window.runs.size(), 2u);
  EXPECT_EQ(window.runs[0].text, "ab");
  EXPECT_EQ(window.runs[1].text, "cd");
}

TEST_F(ScreenWindowText, WordWrapStartsANewLineAndNeverSplitsAWord) {
  CScreenWindow window;
  window.left = 0;
  window.right = 40;
  window.wordWrap = true;
  const float white[4] = {1, 1, 1, 1};
  // An array and not a literal, because DrawTextRun takes a writable char pointer. The drawing
  // pass below gets its own copy for the same reason.
  char text[] = "a wwwwwwwwwwwwww b";
  float ox = 0, oy = 0;
  window.DrawTextRun(0, white, text, 0, 0, ox, oy, false);
  // "a", then the long word alone on the second line, then "b" on the third.
  EXPECT_FLOAT_EQ(oy, 3 * line_);
  // "b" starts its line at the left edge, 0, so the pen's x after it is just the letter's width.
  const float bWidth = GetSystemFont()->MeasureText("b");
  EXPECT_NEAR(ox, bWidth, 0.5f);

  // The long word is drawn whole: its line holds more lit columns than the window is wide.
  ClearBlack();
  SetOverlayMode(true, kWidth, kHeight);
  char again[] = "a wwwwwwwwwwwwww b";
  window.DrawTextRun(0, white, again, 0, 0, ox, oy, true);
  SetOverlayMode(false, kWidth, kHeight);
  const std::vector<uint8_t> red = ReadRed();
  int lastLit = 0;
  // Scans only the pixel rows of the second line, where the long word stands alone, for the
  // rightmost lit column.
  for (int yy = static_cast<int>(line_); yy < static_cast<int>(2 * line_); ++yy) {
    for (int xx = 0; xx < kWidth; ++xx) {
      if (red[yy * kWidth + xx] > 64) lastLit = std::max(lastLit, xx);
    }
  }
  // The window ends at x 40. A word split or cut off there would leave nothing lit beyond 60.
  EXPECT_GT(lastLit, 60);

  char empty[] = "  \t ";
  window.DrawTextRun(0, white, empty, 5, 7, ox, oy, false);
  // Text of blanks alone still moves the pen: from (5, 7) to (9, 17), 4 to the right and 10 down.
  EXPECT_FLOAT_EQ(ox, 9);
  EXPECT_FLOAT_EQ(oy, 17);
}

TEST_F(ScreenWindowText, TheScreenRectangleDrawsAFilledQuadAndCountsItsPrimitives) {
  ClearBlack();
  SetOverlayMode(true, kWidth, kHeight);
  // The counter is global, so anything drawn earlier would otherwise be included.
  gRenderStatistics.primitives = 0;
  CScreenRect rect;
  rect.x0 = 20;
  rect.y0 = 30;
  rect.x1 = 60;
  rect.y1 = 50;
  rect.DrawFilledQuad(1, 0, 0, 1);
  EXPECT_EQ(gRenderStatistics.primitives, 2);
  rect.DrawOutline(1, 0, 0, 1);
  // The counter runs on from the quad's 2, so the outline adds 4.
  EXPECT_EQ(gRenderStatistics.primitives, 6);
  SetOverlayMode(false, kWidth, kHeight);
  const std::vector<uint8_t> red = ReadRed();
  // One sample inside the rectangle (x 20 to 60, y 30 to 50), then one to its left at x 10 and one
  // below it at y 60.
  EXPECT_EQ(red[40 * kWidth + 40], 255);
  EXPECT_EQ(red[40 * kWidth + 10], 0);
  EXPECT_EQ(red[60 * kWidth + 40], 0);
}

TEST_F(ScreenWindowText, TheSavegameChunkKeepsTheSlideFractionAndABadItemKeepsTheDefaults) {
  const std::string file = Path("window.chunk");
  CScreenWindow saved;
  saved.Reset();
  saved.left = 1;
  saved.top = 2;
  saved.right = 3;
  saved.bottom = 4;
  saved.visible = true;
  saved.opaque = true;
  // Moves the clock far from its start, so that a start time saved as an absolute value would make
  // no sense to the restarted clock below.
  clock_.AdvanceSeconds(1000);
  saved.SlideTo(100, 0, 2);
  clock_.AdvanceSeconds(1);  // one second of two
  ChunkSaver saver;
  // Mode 0 writes and mode 1 reads. Serialize serves both directions, between the same BeginChunk
  // and EndChunk name.
  ASSERT_TRUE(saver.Open(0, file.c_str()));
  saver.BeginChunk("SWIN");
  EXPECT_TRUE(saved.Serialize(saver));
  saver.EndChunk("SWIN");
  ASSERT_TRUE(saver.Close());

  // A new program: its clock starts again at 0.
  clock_.Set(5);
  // Built again after the clock is set back, as the timer of a freshly started program would be.
  gGlobalTimer = CGlobalTimer();
  CScreenWindow loaded;
  loaded.Reset();
  ASSERT_TRUE(saver.Open(1, file.c_str()));
  saver.BeginChunk("SWIN");
  EXPECT_TRUE(loaded.Serialize(saver));
  saver.EndChunk("SWIN");
  saver.Close();
  EXPECT_EQ(loaded.right, 3);
  EXPECT_TRUE(loaded.visible);
  EXPECT_TRUE(loaded.opaque);
  ASSERT_TRUE(loaded.IsSliding());
  loaded.UpdateSlide();
  // Half of the two seconds had passed when the window was saved, so the slide goes on from half
  // of 100. The second that follows completes it.
  EXPECT_NEAR(loaded.offsetX, 50, 0.5);
  clock_.AdvanceSeconds(1);
  loaded.UpdateSlide();
  EXPECT_EQ(loaded.offsetX, 100);
  EXPECT_FALSE(loaded.IsSliding());

  // An item of the wrong size: the window keeps all it had.
  ASSERT_TRUE(saver.Open(0, file.c_str()));
  saver.BeginChunk("SWIN");
  // This item is well formed and comes before the bad one. That left is still 0 and not 7 at the
  // end shows that a failed load applies nothing, not even the items read before the failure.
  float rect[4] = {7, 7, 7, 7};
  saver.SaveItem("hotR", rect);
  // Two bytes, which is not the size the window reads for this item.
  int16_t small = 1;
  saver.SaveItem("wo-X", small);
  saver.EndChunk("SWIN");
  ASSERT_TRUE(saver.Close());
  CScreenWindow kept;
  kept.Reset();
  ASSERT_TRUE(saver.Open(1, file.c_str()));
  saver.BeginChunk("SWIN");
  EXPECT_FALSE(kept.Serialize(saver));
  saver.EndChunk("SWIN");
  saver.Close();
  EXPECT_EQ(kept.left, 0);
  EXPECT_EQ(kept.offsetX, 0);
}

}  // namespace
