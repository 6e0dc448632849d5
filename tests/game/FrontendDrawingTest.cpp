// The front-end host's drawing over the frame: the statistics overlay in the system font, checked by
// drawing the expected line with the same font and comparing the pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "core/settings/GameDebugFeel.h"
#include "game/FrontendHost.h"
#include "game/Game.h"
#include "tests/render/fonts/FontFixture.h"

namespace {

class FrontendDrawing : public test::FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    if (HasFatalFailure()) return;
    Manager();
    gGameDebugFeel = &debugFeel_;
    gGame.displayWidth = kWidth;
    gGame.displayHeight = kHeight;
  }
  void TearDown() override {
    gGameDebugFeel = nullptr;
    gGame.Counter(CGame::COUNTER_FPS).value = 0;
    gGame.drawFilter = 0;
    FontFixture::TearDown();
  }
  // The frame with the host's drawing over black.
  std::vector<uint8_t> HostFrame() {
    ClearBlack();
    glwfc.Render();
    return ReadRed();
  }
  // The overlay's top: the view's top quarter is left to the game's interface.
  static int Top() { return static_cast<int>(CFrontendHost::StatisticsTop(kHeight)); }
  // The frame with the lines drawn by the font from the left edge at the overlay's top, one under the
  // other.
  std::vector<uint8_t> Expected(const std::vector<const char*>& lines) {
    ClearBlack();
    SetOverlayMode(true, kWidth, kHeight);
    const float white[4] = {1, 1, 1, 1};
    float y = static_cast<float>(Top());
    for (const char* line : lines) {
      float x = 0;
      GetSystemFont()->DrawText(line, x, y, true, white, false);
    }
    SetOverlayMode(false, kWidth, kHeight);
    return ReadRed();
  }
  // The pixel rows of one text line of the overlay.
  std::vector<uint8_t> Rows(const std::vector<uint8_t>& frame, int line) {
    const int h = GetSystemFont()->GetCellHeight();
    const int first = (Top() + line * h) * kWidth;
    return std::vector<uint8_t>(frame.begin() + first, frame.begin() + first + h * kWidth);
  }

  CGameDebugFeel debugFeel_{FEEL_SCOPE_GLOBAL, nullptr};
};

TEST_F(FrontendDrawing, StatisticsFirstLineReadsFpsAndFrameTime) {
  debugFeel_.Display_statistics = 1;
  gGame.Counter(CGame::COUNTER_FPS).value = 50;
  const std::vector<uint8_t> frame = HostFrame();
  const std::vector<uint8_t> expected = Expected({"FPS 50, Frame time=20.0ms"});
  EXPECT_GT(CountLit(Rows(expected, 0)), 50);
  EXPECT_EQ(Rows(frame, 0), Rows(expected, 0));
  // Above the overlay, where the game's interface has its clock and health, nothing is drawn.
  EXPECT_GT(Top(), 0);
  EXPECT_EQ(CountLit(std::vector<uint8_t>(frame.begin(), frame.begin() + Top() * kWidth)), 0);
  // A different figure gives other pixels: the comparison sees the text.
  EXPECT_NE(Rows(frame, 0), Rows(Expected({"FPS 25, Frame time=40.0ms"}), 0));
}

TEST_F(FrontendDrawing, FeatureLinesShowOnAndOffByTheDrawFilter) {
  debugFeel_.Display_statistics = 1;
  gGame.Counter(CGame::COUNTER_FPS).value = 50;
  gGame.drawFilter = 1 | 8 | 128;
  const std::vector<uint8_t> frame = HostFrame();
  const std::vector<uint8_t> expected =
      Expected({"", "", "", "Chars off * Particles on * Meshes on * Terrain off",
                "Rayshooting off * Anims on *", "Sound in scripts on * Setting model position on"});
  for (int line = 3; line < 6; ++line) EXPECT_EQ(Rows(frame, line), Rows(expected, line)) << line;
}

TEST_F(FrontendDrawing, NothingIsDrawnWithTheStatisticsOff) {
  debugFeel_.Display_statistics = 0;
  EXPECT_EQ(CountLit(HostFrame()), 0);
}

}  // namespace
