// How a font's text reaches GL: the draw calls of a line, glyphs of several pages, and the colour and
// blend mode of the drawn pixels, read back from a real GL context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/fonts/FontManager.h"
#include "tests/render/fonts/CallCounts.h"
#include "tests/render/fonts/FontFixture.h"

namespace test {
namespace {

// The glyphs of the text that the font has (each is one quad).
int DrawnGlyphs(const CFont& font, const std::u16string& text) {
  int n = 0;
  for (char16_t unit : text) n += unit != u'\n' && unit != u'\r' && font.FindGlyph(unit) != nullptr;
  return n;
}

TEST_F(FontFixture, ALineOfTextIsOneDrawCallOfAllItsQuads) {
  Manager();
  CFont* font = GetSystemFont();
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->GetPageCount(), 1);
  const std::u16string text = u"Hello, world: AV To\n Wa";
  const float white[4] = {1, 1, 1, 1};
  ClearBlack();
  SetOverlayMode(true, kWidth, kHeight);
  float x = 10, y = 10;
  ResetCallCounts();
  font->DrawWideText(text.c_str(), x, y, true, white, false);
  const CCallCounts drawn = CallCounts();
  SetOverlayMode(false, kWidth, kHeight);
  EXPECT_EQ(drawn.draws, 1);
  EXPECT_EQ(drawn.vertices, 4 * DrawnGlyphs(*font, text));
  EXPECT_GT(CountLit(ReadRed()), 100);
  // Measuring draws nothing.
  ResetCallCounts();
  x = y = 0;
  font->DrawWideText(text.c_str(), x, y, false, nullptr, false);
  EXPECT_EQ(CallCounts().draws, 0);
  EXPECT_GT(x, 50.0f);
}

TEST_F(FontFixture, GlyphsOfSeveralPagesDrawOneCallPerRunOfAPageAndTheSamePicture) {
  Manager().AddFont("large", "_system.ttf", 40, false);
  CFont* font = gFontManager->FindFont("large")->get();
  ASSERT_NE(font, nullptr);
  ASSERT_GE(font->GetPageCount(), 2);
  // A letter of the first page and a character of the last one.
  const char16_t first = u'A';
  char16_t last = 0;
  for (int unit = 0xFFFF; unit > 0 && !last; --unit) {
    const FontGlyph* g = font->FindGlyph(static_cast<char16_t>(unit));
    if (g && g->page == font->GetPageCount() - 1 && g->width > 10) last = static_cast<char16_t>(unit);
  }
  ASSERT_NE(last, 0);
  ASSERT_EQ(font->FindGlyph(first)->page, 0);
  const float white[4] = {1, 1, 1, 1};
  const std::u16string text = {first, last, first};

  ClearBlack();
  SetOverlayMode(true, kWidth, kHeight);
  float x = 10, y = 10;
  ResetCallCounts();
  font->DrawWideText(text.c_str(), x, y, true, white, false);
  const CCallCounts drawn = CallCounts();
  SetOverlayMode(false, kWidth, kHeight);
  const std::vector<uint8_t> together = ReadRed();
  EXPECT_EQ(drawn.draws, 3);
  EXPECT_EQ(drawn.vertices, 12);

  // The same characters drawn one call each, every pen where the previous one ended.
  ClearBlack();
  SetOverlayMode(true, kWidth, kHeight);
  float pen = 10;
  for (char16_t unit : text) {
    const char16_t one[2] = {unit, 0};
    float penY = 10;
    font->DrawWideText(one, pen, penY, true, white, false);
  }
  SetOverlayMode(false, kWidth, kHeight);
  EXPECT_FLOAT_EQ(pen, x);
  const std::vector<uint8_t> apart = ReadRed();
  EXPECT_GT(CountLit(together), 200);
  EXPECT_EQ(together, apart);
}

TEST_F(FontFixture, TextTakesItsColourAndBlendMode) {
  Manager().AddFont("large", "_system.ttf", 32, false);
  CFont* font = gFontManager->FindFont("large")->get();
  ASSERT_NE(font, nullptr);
  struct CCase {
    const char* name;
    float colour[4];
    bool additive;
    int red, green, blue;  // a pixel inside a stroke, over the grey 51 of the background
  };
  const CCase cases[] = {
      {"opaque red", {1, 0, 0, 1}, false, 255, 0, 0},
      {"half-transparent green", {0, 1, 0, 0.5f}, false, 25, 153, 25},
      {"additive blue at half", {0, 0, 1, 0.5f}, true, 51, 51, 178},
      {"additive white", {1, 1, 1, 1}, true, 255, 255, 255},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    glClearColor(0.2f, 0.2f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SetOverlayMode(true, kWidth, kHeight);
    float x = 10, y = 10;
    font->DrawText("HIH", x, y, true, c.colour, c.additive);
    SetOverlayMode(false, kWidth, kHeight);
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The pixel that differs most from the background is inside a stroke (a stem covers whole texels).
    int best = -1, bestDistance = 0;
    for (int p = 0; p < kWidth * kHeight; ++p) {
      int distance = 0;
      for (int k = 0; k < 3; ++k) distance += std::abs(rgba[p * 4 + k] - 51);
      if (distance > bestDistance) {
        bestDistance = distance;
        best = p;
      }
    }
    ASSERT_GE(best, 0);
    EXPECT_NEAR(rgba[best * 4 + 0], c.red, 3);
    EXPECT_NEAR(rgba[best * 4 + 1], c.green, 3);
    EXPECT_NEAR(rgba[best * 4 + 2], c.blue, 3);
    // Nothing is drawn outside the line's cell.
    for (int row = 0; row < kHeight; ++row) {
      const int top = kHeight - 1 - row;
      if (top >= 10 && top < 10 + font->GetCellHeight()) continue;
      for (int col = 0; col < kWidth; ++col)
        ASSERT_EQ(rgba[(row * kWidth + col) * 4], 51) << col << "," << top;
    }
  }
}

}  // namespace
}  // namespace test
