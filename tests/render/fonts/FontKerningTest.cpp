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

// The units the font draws, and the one of its first record (which never kerns: record 0 counts as none).
struct CFontUnits {
  std::vector<char16_t> all, latin;
  char16_t first = 0;
};
CFontUnits UnitsOf(const CFont& font) {
  CFontUnits units;
  const FontGlyph* firstRecord = nullptr;
  for (int unit = 1; unit <= 0xFFFF; ++unit) {
    const FontGlyph* g = font.FindGlyph(static_cast<char16_t>(unit));
    if (!g || unit == u'\n' || unit == u'\r') continue;
    units.all.push_back(static_cast<char16_t>(unit));
    if (unit >= 0x20 && unit < 0x250) units.latin.push_back(static_cast<char16_t>(unit));
    if (!firstRecord || g < firstRecord) {
      firstRecord = g;
      units.first = static_cast<char16_t>(unit);
    }
  }
  return units;
}

// Measures every left unit against every right one and in the other order, expecting the two advances
// and FreeType's kerning of the pair (the pen never moves back); reports the first wrong pairs. Counts
// the pairs FreeType kerns into kerned.
int WrongPairs(CFont& font, const CReferenceFace& reference, const CFontUnits& units,
               const std::vector<char16_t>& lefts, const std::vector<char16_t>& rights, int& kerned) {
  int wrong = 0;
  const auto check = [&](char16_t left, char16_t right) {
    const FontGlyph* a = font.FindGlyph(left);
    const FontGlyph* b = font.FindGlyph(right);
    const int32_t k = left == units.first ? 0 : reference.Kerning(left, right);
    const float start = static_cast<float>(a->advance) / 64.0f;
    float expected = start + static_cast<float>(k) / 64.0f + static_cast<float>(b->advance) / 64.0f;
    if (expected < start) expected = start;
    kerned += k != 0;
    if (MeasurePair(font, left, right) != expected && ++wrong <= 5) {
      ADD_FAILURE() << "pair U+" << std::hex << static_cast<int>(left) << " U+" << static_cast<int>(right)
                    << std::dec << ": kerning " << k;
    }
  };
  for (char16_t one : lefts) {
    for (char16_t other : rights) {
      check(one, other);
      check(other, one);
    }
  }
  return wrong;
}

// Every character against the Latin letters, in both orders, measures with FreeType's kerning.
TEST_F(FontFixture, EveryPairMeasuresWithFreeTypesKerning) {
  struct CCase {
    const char* file;
    int pixels;
  };
  Manager();
  for (const CCase& c : {CCase{"DejaVuSans.ttf", 12}, CCase{"DejaVuSerif.ttf", 23}}) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadFileBytes(std::string(kDejaVuDir) + c.file);
    ASSERT_FALSE(bytes.empty());
    Put(std::string("textures/ui/") + c.file, bytes);
    gFontManager->AddFont(c.file, c.file, static_cast<float>(c.pixels), false);
    CFont* font = gFontManager->FindFont(c.file)->get();
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->HasKerning());
    CReferenceFace reference(bytes, c.pixels);
    ASSERT_TRUE(reference.Ok());
    const CFontUnits units = UnitsOf(*font);
    ASSERT_GT(units.latin.size(), 300u);
    int kerned = 0;
    EXPECT_EQ(WrongPairs(*font, reference, units, units.all, units.latin, kerned), 0);
    EXPECT_GT(kerned, 100);
  }
}

// The system font's file with its kern table damaged in one field: the font builds and kerns exactly as
// FreeType reads the damaged table (which may be not at all).
TEST_F(FontFixture, ADamagedKernTableKernsAsFreeTypeReadsIt) {
  const std::string sans = ReadFileBytes(std::string(kDejaVuDir) + "DejaVuSans.ttf");
  ASSERT_GT(sans.size(), 12u);
  const auto u16 = [](const std::string& b, size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
  };
  const auto u32 = [&](const std::string& b, size_t at) { return u16(b, at) << 16 | u16(b, at + 2); };
  // The kern table's place from the table directory.
  size_t kern = 0;
  for (size_t i = 0, n = u16(sans, 4); i < n; ++i) {
    if (sans.compare(12 + 16 * i, 4, "kern") == 0) kern = u32(sans, 12 + 16 * i + 8);
  }
  ASSERT_GT(kern, 0u);
  ASSERT_EQ(u16(sans, kern + 2), 1u) << "one subtable";
  struct CCase {
    const char* name;
    size_t offset;  // from the kern table's start
    uint16_t value;
  };
  const CCase cases[] = {
      {"subtable count far past the table", 2, 0xFFFF},
      {"subtable length past the table", 6, 0xFFFF},
      {"subtable length shorter than its header", 6, 4},
      {"vertical coverage", 8, 0x0000},
      {"override coverage", 8, 0x0009},
      {"cross-stream coverage", 8, 0x0005},
      {"format 2", 8, 0x0201},
      {"pair count past the table", 10, 0xFFFF},
      {"pair count of one", 10, 1},
  };
  Manager();
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = sans;
    bytes[kern + c.offset] = static_cast<char>(c.value >> 8);
    bytes[kern + c.offset + 1] = static_cast<char>(c.value & 0xFF);
    Put("textures/ui/damaged.ttf", bytes);
    gFontManager->AddFont("damaged", "damaged.ttf", 16, false);
    CFont* font = gFontManager->FindFont("damaged")->get();
    ASSERT_NE(font, nullptr);
    ASSERT_GT(font->GetGlyphCount(), 1000);
    CReferenceFace reference(bytes, 16);
    ASSERT_TRUE(reference.Ok());
    const CFontUnits units = UnitsOf(*font);
    int kerned = 0;
    EXPECT_EQ(WrongPairs(*font, reference, units, units.latin, units.latin, kerned), 0);
  }
}

}  // namespace
}  // namespace test
