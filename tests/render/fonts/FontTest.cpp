// Fonts on a real GL context with FreeType: glyph pages, drawing read back, kerning, the 8-bit
// conversion through the configured code page, damaged and missing font files.
#include "render/fonts/FontManager.h"

#include <gtest/gtest.h>

#include "tests/render/fonts/FontFixture.h"

namespace {

using test::FontFixture;

// Creating the manager is enough to have the system font: no test code adds it, and the count is
// already 1. Being the only font, its own page count and bytes must equal the manager's totals.
TEST_F(FontFixture, SystemFontIsEntryZeroAndBuildsGlyphPages) {
  CFontManager& manager = Manager();
  ASSERT_EQ(manager.GetFontCount(), 1);
  CFont* font = GetSystemFont();
  ASSERT_NE(font, nullptr);
  EXPECT_GT(font->GetGlyphCount(), 1000);
  EXPECT_GE(font->GetPageCount(), 1);
  // glIsTexture is true only for a name that has already been bound as a texture, so this also
  // shows that the page was really made in the current context.
  EXPECT_TRUE(glIsTexture(font->GetPage(0)));
  EXPECT_TRUE(Logged("Loading font textures\\ui\\_system.ttf..."));
  int32_t pages = 0;
  int64_t bytes = 0;
  manager.GetStatistics(pages, bytes);
  EXPECT_EQ(pages, font->GetPageCount());
  EXPECT_EQ(bytes, font->GetPageBytes());
  EXPECT_EQ(bytes % 1024, 0);
}

TEST_F(FontFixture, AbcAtSixteenPixelsLightsThreeColumnRunsWhereTheGlyphsAre) {
  Manager().AddFont("sixteen", "_system.ttf", 16, false);
  // The font was added as "sixteen", so finding it here shows that the lookup ignores case.
  CFont* font = gFontManager->FindFont("SIXTEEN")->get();
  ASSERT_NE(font, nullptr);
  const std::vector<uint8_t> red = DrawLine(*font, "ABC", 10, 10);
  const auto runs = Runs(LitColumns(red));
  // This has to stop the test on failure, because the loop below indexes runs[0] to runs[2]. Three
  // runs also mean that at least one unlit column separates neighbouring letters.
  ASSERT_EQ(runs.size(), 3u);
  // Each run lies within its glyph's bitmap, placed at the pen plus its bearing.
  float pen = 10;
  for (int i = 0; i < 3; ++i) {
    const FontGlyph* g = font->FindGlyph(u"ABC"[i]);
    ASSERT_NE(g, nullptr);
    EXPECT_GE(g->width, 8);
    if (i > 0 && !font->FindGlyph(u"ABC"[i - 1])->kerning.empty()) {
      // The pen moved by the pair's kerning too; the run check below allows a pixel either way.
    }
    // Adding 0.5 before the floor rounds to the nearest pixel: a pen of 20.6 with a bearing of 1
    // gives floor(22.1) = 22.
    const int left = static_cast<int>(std::floor(pen + g->left + 0.5f));
    EXPECT_GE(runs[i].first, left - 1) << "glyph " << i;
    EXPECT_LE(runs[i].second, left + g->width) << "glyph " << i;
    // The run may be two columns narrower than the bitmap, since faint antialiased edge columns
    // can stay at or below the threshold of 64.
    EXPECT_GE(runs[i].second - runs[i].first + 1, g->width - 2) << "glyph " << i;
    // Advances are in 1/64 pixel, so 704 moves the pen 11 pixels.
    pen += g->advance / 64.0f;
  }
  // Rows: the letters stand within one 16-pixel-high cell below y = 10.
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (red[y * 320 + x] > 64) {
        ASSERT_GE(y, 10);
        ASSERT_LT(y, 10 + font->GetCellHeight());
      }
    }
  }
}

TEST_F(FontFixture, KernedPairIsNarrowerThanTheTwoAdvances) {
  Manager().AddFont("large", "_system.ttf", 32, false);
  CFont* font = gFontManager->FindFont("large")->get();
  ASSERT_NE(font, nullptr);
  ASSERT_TRUE(font->HasKerning());
  const FontGlyph* a = font->FindGlyph(u'A');
  const FontGlyph* v = font->FindGlyph(u'V');
  const float advances = (a->advance + v->advance) / 64.0f;
  EXPECT_LT(font->MeasureText("AV"), advances - 0.5f);
  // Switching kerning off gives the plain advances back.
  font->useKerning = false;
  // The flag takes effect on the next measurement, with no reload of the font between the two.
  EXPECT_FLOAT_EQ(font->MeasureText("AV"), advances);
}

TEST_F(FontFixture, FontWithoutKerningLogsIt) {
  Put("textures/ui/mono.ttf", test::ReadFileBytes(std::string(test::kDejaVuDir) + "DejaVuSansMono.ttf"));
  Manager().AddFont("mono", "mono.ttf", 14, false);
  CFont* font = gFontManager->FindFont("mono")->get();
  EXPECT_FALSE(font->HasKerning());
  EXPECT_GT(font->GetGlyphCount(), 0);
  EXPECT_TRUE(Logged("Font loader: no kerning information!"));
}

TEST_F(FontFixture, PolishLineInTheConfiguredCodePageDrawsItsAccentedLetters) {
  Manager();
  CFont* font = GetSystemFont();
  SetStringCodePage("CP1250");
  // "ł ó" in CP1250, and the same letters as UTF-16.
  const char* ansi = "\xB3 \xF3";
  float x = 0, y = 0;
  font->DrawWideText(u"\u0142 \u00F3", x, y, false, nullptr, false);
  EXPECT_GT(x, 8.0f);
  EXPECT_FLOAT_EQ(font->MeasureText(ansi), x);
  const auto runs = Runs(LitColumns(DrawLine(*font, ansi)));
  // The space keeps the two letters apart, while an accent above its letter shares the letter's
  // columns and adds no run.
  EXPECT_EQ(runs.size(), 2u);
}

TEST_F(FontFixture, MissingAndDamagedFontsLogAndDrawNothing) {
  // 200 bytes hold the 12-byte header and at most eleven 16-byte records of the table directory,
  // so the tables themselves are cut off.
  std::string damaged = test::ReadFileBytes(std::string(test::kDejaVuDir) + "DejaVuSans.ttf").substr(0, 200);
  Put("textures/ui/damaged.ttf", damaged);
  Put("textures/ui/garbage.ttf", std::string(4096, '\x5A'));
  Manager();
  for (const char* file : {"absent.ttf", "damaged.ttf", "garbage.ttf"}) {
    SCOPED_TRACE(file);
    gFontManager->AddFont(file, file, 16, false);
    CFont* font = gFontManager->FindFont(file)->get();
    // A file that fails to load still leaves a registered font object, with no glyphs, which
    // callers can draw with and get an empty picture.
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetGlyphCount(), 0);
    EXPECT_EQ(CountLit(DrawLine(*font, "ABC")), 0);
    EXPECT_TRUE(Logged(std::string("Unable to open font file: textures\\ui\\") + file));
  }
}

TEST_F(FontFixture, ScaledFontsFollowTheScreenWidthAndTheSystemFontKeepsItsSize) {
  CFontManager& manager = Manager();
  // The second font gives 2, which leaves 0 free for the refused null name below.
  EXPECT_EQ(manager.AddFont("ui", "_system.ttf", 10, true), 2);
  const int systemHeight = GetSystemFont()->GetCellHeight();
  const int small = manager.FindFont("ui")->get()->GetCellHeight();
  // The handle is kept rather than the CFont pointer: a reload must leave the handle at its
  // address, and the font is fetched through it again afterwards.
  std::unique_ptr<CFont>* handle = manager.FindFont("ui");
  manager.SetScreenWidth(1280);
  manager.ReloadAllFonts();
  EXPECT_EQ(manager.FindFont("ui"), handle);
  // The bound uses integer arithmetic: a former height of 13 asks for more than 19.
  EXPECT_GT(handle->get()->GetCellHeight(), small * 3 / 2);
  EXPECT_EQ(GetSystemFont()->GetCellHeight(), systemHeight);
  EXPECT_EQ(manager.AddFont(nullptr, "x.ttf", 10, false), 0);
  EXPECT_EQ(manager.FindFont("nothing"), nullptr);
}

}  // namespace
