// Writes the overlay's fixed-grid font texture (data/textures/system/fonts.tga): 512 x 64 texels of
// 32 bits, white, each glyph cut out of the alpha (alpha is 255 less the glyph's coverage: the overlay
// text blends with the inverse of the texture's alpha, so a glyph shows where alpha is 0). Characters
// 32 to 127 fill three rows of 32 cells of 15 x 19 texels from the top of the picture (32 to 63, 64 to
// 95, 96 to 127); each glyph is rasterised with FreeType from a TrueType font into the part of its cell
// that the overlay text shows (texels 1 to 11 across, 5 to 17 down from the cell's top), on a baseline
// 14 texels down, centred across. Space and 127 stay empty (alpha 255).
//
//   make_font_texture <font.ttf> <fonts.tga>      (the demo data uses DejaVu Sans Mono)

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 64;
constexpr int kCellWidth = 15;
constexpr int kCellHeight = 19;
constexpr int kColumns = 32;
// The part of a cell the overlay draws from, and where the glyphs stand in it.
constexpr int kGlyphLeft = 1;
constexpr int kGlyphRight = 11;  // inclusive
constexpr int kGlyphTop = 5;
constexpr int kGlyphBottom = 17;  // inclusive
constexpr int kBaseline = 14;
constexpr int kPixelSize = 13;

bool WriteTga(const char* path, const std::vector<uint8_t>& coverage) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const uint8_t header[18] = {
      0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, kWidth & 0xFF, kWidth >> 8, kHeight & 0xFF, kHeight >> 8, 32, 8};
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  // Rows from the bottom of the picture, each texel blue, green, red, alpha.
  std::vector<uint8_t> row(kWidth * 4);
  for (int y = kHeight - 1; ok && y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 255;
      row[x * 4 + 3] = static_cast<uint8_t>(255 - coverage[y * kWidth + x]);
    }
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <font.ttf> <fonts.tga>\n", argv[0]);
    return 2;
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, kPixelSize) != 0) {
    std::fprintf(stderr, "%s: cannot read the font %s\n", argv[0], argv[1]);
    return 1;
  }
  // Rows from the top of the picture.
  std::vector<uint8_t> coverage(kWidth * kHeight, 0);
  for (int code = 33; code < 127; ++code) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0) {
      std::fprintf(stderr, "%s: no glyph for character %d\n", argv[0], code);
      return 1;
    }
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int cellX = (code - 32) % kColumns * kCellWidth;
    const int cellY = (code - 32) / kColumns * kCellHeight;
    const int advance = static_cast<int>(glyph->advance.x >> 6);
    const int penX = cellX + kGlyphLeft + (kGlyphRight - kGlyphLeft + 1 - advance) / 2;
    const int originX = penX + glyph->bitmap_left;
    const int originY = cellY + kBaseline - glyph->bitmap_top;
    for (unsigned r = 0; r < bitmap.rows; ++r) {
      for (unsigned c = 0; c < bitmap.width; ++c) {
        const int x = originX + static_cast<int>(c), y = originY + static_cast<int>(r);
        // Nothing leaves the part of the cell that is drawn.
        if (x < cellX + kGlyphLeft || x > cellX + kGlyphRight || y < cellY + kGlyphTop - 1 ||
            y > cellY + kGlyphBottom) {
          continue;
        }
        const uint8_t value = bitmap.buffer[static_cast<int>(r) * bitmap.pitch + static_cast<int>(c)];
        coverage[y * kWidth + x] = std::max(coverage[y * kWidth + x], value);
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (!WriteTga(argv[2], coverage)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
