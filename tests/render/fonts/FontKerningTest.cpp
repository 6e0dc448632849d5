// Kerning of the glyph cache against FreeType's own answer for each pair, and what building it costs in
// FreeType queries.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/fonts/FontManager.h"
#include "tests/render/fonts/CallCounts.h"
#include "tests/render/fonts/FontFixture.h"

namespace test {
namespace {

// The font's pen after the two units measured as one text, from 0.
float MeasurePair(CFont& font, char16_t left, char16_t right) {
  const char16_t text[3] = {left, right, 0};
  float x = 0, y = 0;
  font.DrawWideText(text, x, y, false, nullptr, false);
  return x;
}

// FreeType's face of the same file at the same pixel height, for the expected kerning.
class CReferenceFace {
 public:
  CReferenceFace(const std::string& bytes, int pixelHeight) : bytes_(bytes) {
    ok_ = FT_Init_FreeType(&library_) == 0 &&
          FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes_.data()),
                             static_cast<FT_Long>(bytes_.size()), 0, &face_) == 0 &&
          FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelHeight)) == 0 &&
          FT_Select_Charmap(face_, FT_ENCODING_UNICODE) == 0;
    for (int unit = 0; ok_ && unit <= 0xFFFF; ++unit) index_[unit] = FT_Get_Char_Index(face_, unit);
  }
  ~CReferenceFace() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  bool Ok() const { return ok_; }
  // The kerning of the pair of characters in 1/64 pixel.
  int32_t Kerning(char16_t left, char16_t right) const {
    FT_Vector delta{0, 0};
    FT_Get_Kerning(face_, index_[left], index_[right], FT_KERNING_DEFAULT, &delta);
    return static_cast<int32_t>(delta.x);
  }

 private:
  std::string bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  bool ok_ = false;
  std::vector<FT_UInt> index_ = std::vector<FT_UInt>(65536, 0);
};

TEST_F(FontFixture, BuildingTheSystemFontDoesNotAskFreeTypeForEveryPairOfGlyphs) {
  ResetCallCounts();
  Manager();
  const int64_t queries = CallCounts().kerningQueries;
  CFont* font = GetSystemFont();
  ASSERT_NE(font, nullptr);
  ASSERT_TRUE(font->HasKerning());
  const int64_t glyphs = font->GetGlyphCount();
  ASSERT_GT(glyphs, 1000);
  // The face kerns a few thousand pairs; a query for every pair would be glyphs squared.
  EXPECT_GT(queries, 0);
  EXPECT_LT(queries, glyphs * 16) << "of " << glyphs * glyphs << " pairs";
}

// Every pair of a left and a right character measures as its two advances and FreeType's kerning of the
// pair; the first glyph of the charmap never kerns (its record counts as none).
TEST_F(FontFixture, EveryPairMeasuresWithFreeTypesKerning) {
  struct CCase {
    const char* file;
    int pixels;
  };
  for (const CCase& c : {CCase{"DejaVuSans.ttf", 12}, CCase{"DejaVuSerif.ttf", 23}}) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadFileBytes(std::string(kDejaVuDir) + c.file);
    ASSERT_FALSE(bytes.empty());
    Put(std::string("textures/ui/") + c.file, bytes);
    if (!manager_) Manager();
    gFontManager->AddFont(c.file, c.file, static_cast<float>(c.pixels), false);
    CFont* font = gFontManager->FindFont(c.file)->get();
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->HasKerning());
    CReferenceFace reference(bytes, c.pixels);
    ASSERT_TRUE(reference.Ok());

    std::vector<char16_t> all;
    const FontGlyph* firstRecord = nullptr;
    char16_t firstUnit = 0;
    for (int unit = 1; unit <= 0xFFFF; ++unit) {
      const FontGlyph* g = font->FindGlyph(static_cast<char16_t>(unit));
      if (!g || unit == u'\n' || unit == u'\r') continue;
      all.push_back(static_cast<char16_t>(unit));
      if (!firstRecord || g < firstRecord) {
        firstRecord = g;
        firstUnit = static_cast<char16_t>(unit);
      }
    }
    std::vector<char16_t> latin;
    for (char16_t unit : all) {
      if (unit >= 0x20 && unit < 0x250) latin.push_back(unit);
    }
    ASSERT_GT(latin.size(), 300u);

    int kerned = 0, wrong = 0;
    const auto check = [&](char16_t left, char16_t right) {
      const FontGlyph* a = font->FindGlyph(left);
      const FontGlyph* b = font->FindGlyph(right);
      const int32_t k = left == firstUnit ? 0 : reference.Kerning(left, right);
      // As the font lays it out: the right glyph starts at the left one's advance plus the kerning and
      // never moves the pen back.
      const float start = static_cast<float>(a->advance) / 64.0f;
      float expected = start + static_cast<float>(k) / 64.0f + static_cast<float>(b->advance) / 64.0f;
      if (expected < start) expected = start;
      kerned += k != 0;
      if (MeasurePair(*font, left, right) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "pair U+" << std::hex << static_cast<int>(left) << " U+" << static_cast<int>(right)
                      << std::dec << ": kerning " << k;
      }
    };
    // Every character against the Latin letters, in both orders.
    for (char16_t one : all) {
      for (char16_t other : latin) {
        check(one, other);
        check(other, one);
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(kerned, 100);
  }
}

}  // namespace
}  // namespace test
