#include "render/fonts/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data/GameStrings.h"
#include "core/log/Console.h"
#include "core/storage/InputFile.h"
#include "render/gl/GLState.h"
#include "render/textures/GLTexture.h"

namespace {

// Packing limits of a page row: x starts at 1, a glyph takes its width + 1, a row ends before 1022.
constexpr int kRowEnd = 1022;

// The smallest power of two from 8 up that is not below n.
int PowerOfTwoAtLeast(int n) {
  int p = 8;
  while (p < n) p *= 2;
  return p;
}

// The FreeType library and face of one build, released on every path.
struct CFaceHolder {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~CFaceHolder() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// The rendered bitmap of the loaded glyph as one byte per pixel (a 1-bit bitmap widened to 0 or 255),
// width x rows bytes into out.
void CopyBitmap(const FT_Bitmap& bitmap, uint8_t* out) {
  const int width = static_cast<int>(bitmap.width);
  const int rows = static_cast<int>(bitmap.rows);
  for (int j = 0; j < rows; ++j) {
    const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(j) * bitmap.pitch;
    for (int i = 0; i < width; ++i) {
      uint8_t value;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        value = (row[i >> 3] & (0x80 >> (i & 7))) ? 255 : 0;
      } else {
        value = row[i];
      }
      out[static_cast<size_t>(j) * width + i] = value;
    }
  }
}

uint16_t ReadU16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The glyph pairs (left << 16 | right) that the face's 'kern' table lists in its format 0 subtables,
// read the way FreeType walks that table (its TrueType kerning comes from nothing else), so that no pair
// FreeType kerns is missing; sorted, each once. False when the face has no such table.
bool KernTablePairs(FT_Face face, std::vector<uint32_t>& pairs) {
  pairs.clear();
  FT_ULong length = 0;
  if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4)
    return false;
  std::vector<uint8_t> table(length);
  if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0 || length != table.size())
    return false;
  const int subtables = ReadU16(table, 2);
  size_t at = 4;
  for (int n = 0; n < subtables && at + 6 <= length; ++n) {
    const size_t subtableLength = ReadU16(table, at + 2);
    const int format = ReadU16(table, at + 4) >> 8;
    if (format == 0 && at + 14 <= length) {
      // The pair count, held to what the table has room for.
      const size_t first = at + 14;
      const size_t count = std::min<size_t>(ReadU16(table, at + 6), (length - first) / 6);
      for (size_t i = 0; i < count; ++i) {
        const size_t pair = first + i * 6;
        pairs.push_back(static_cast<uint32_t>(ReadU16(table, pair)) << 16 | ReadU16(table, pair + 2));
      }
    }
    // FreeType stops at a subtable too short for its header.
    if (subtableLength <= 6) break;
    at += subtableLength;
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return true;
}

// FreeType's kerning of the pair in 1/64 pixel; an error is logged and what FreeType gave is kept.
int32_t PairKerning(FT_Face face, FT_UInt left, FT_UInt right) {
  FT_Vector delta{0, 0};
  const FT_Error error = FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &delta);
  if (error != 0 && gConsole) gConsole->print(1, "Error: FT_Get_Kerning = %d", error);
  return static_cast<int32_t>(delta.x);
}

// Fills the kerning rows of the records (faceGlyphs: each record's glyph index in the face).
void BuildKerning(FT_Face face, const std::vector<FT_UInt>& faceGlyphs, std::vector<FontGlyph>& glyphs) {
  const size_t count = glyphs.size();
  std::vector<uint32_t> pairs;
  if (!KernTablePairs(face, pairs)) {
    // Kerning from somewhere else than a 'kern' table: every pair is asked for.
    std::vector<int32_t> row(count);
    for (size_t a = 0; a < count; ++a) {
      bool any = false;
      for (size_t b = 0; b < count; ++b) {
        row[b] = PairKerning(face, faceGlyphs[a], faceGlyphs[b]);
        any = any || row[b] != 0;
      }
      if (any) glyphs[a].kerning = row;
    }
    return;
  }
  // Only the listed pairs can kern: each is asked for once and written into the rows of every record
  // of its two glyphs (several characters may share a glyph). Rows no pair touches stay empty.
  const size_t faceGlyphCount = face->num_glyphs > 0 ? static_cast<size_t>(face->num_glyphs) : 0;
  std::vector<int32_t> firstRecord(faceGlyphCount, -1), nextRecord(count, -1);
  for (size_t r = 0; r < count; ++r) {
    if (faceGlyphs[r] >= faceGlyphCount) continue;
    nextRecord[r] = firstRecord[faceGlyphs[r]];
    firstRecord[faceGlyphs[r]] = static_cast<int32_t>(r);
  }
  for (const uint32_t pair : pairs) {
    const FT_UInt left = pair >> 16, right = pair & 0xFFFF;
    if (left >= faceGlyphCount || right >= faceGlyphCount || firstRecord[left] < 0 || firstRecord[right] < 0)
      continue;
    const int32_t value = PairKerning(face, left, right);
    if (value == 0) continue;
    for (int32_t a = firstRecord[left]; a >= 0; a = nextRecord[a]) {
      std::vector<int32_t>& row = glyphs[a].kerning;
      if (row.empty()) row.assign(count, 0);
      for (int32_t b = firstRecord[right]; b >= 0; b = nextRecord[b]) row[b] = value;
    }
  }
}

}  // namespace

CFont::CFont() : glyphIndex_(65536, -1) {
  std::fill(std::begin(pages_), std::end(pages_), static_cast<GLuint>(-1));
}

CFont::~CFont() {
  for (GLuint page : pages_) {
    if (page != 0 && page != static_cast<GLuint>(-1)) DeleteGLTexture(page);
  }
}

const FontGlyph* CFont::FindGlyph(char16_t unit) const {
  const int16_t index = glyphIndex_[unit];
  return index >= 0 ? &glyphs_[index] : nullptr;
}

bool CFont::Load(const char* file, int pixelHeight) {
  const std::string path = std::string("textures\\ui\\") + (file ? file : "");
  CInputFile input;
  std::vector<uint8_t> data;
  bool read = false;
  if (file && input.Open(path.c_str(), 1)) {
    data.resize(input.GetSize());
    read = data.empty() || input.Read(data.data(), static_cast<int32_t>(data.size()));
  }
  if (!read) {
    if (gConsole) gConsole->print(1, "Unable to open font file: %s\n", path.c_str());
    return false;
  }
  if (gConsole) gConsole->print("Loading font %s...", path.c_str());
  if (!BuildGlyphCache(data.data(), data.size(), pixelHeight)) {
    // FreeType refused the bytes: a damaged file, reported as one that cannot be opened.
    if (gConsole) gConsole->print(1, "Unable to open font file: %s\n", path.c_str());
    return false;
  }
  return true;
}

bool CFont::BuildGlyphCache(const uint8_t* data, size_t size, int pixelHeight) {
  if (!data || size == 0 || pixelHeight <= 0) return false;
  CFaceHolder holder;
  if (FT_Init_FreeType(&holder.library) != 0) return false;
  if (FT_New_Memory_Face(holder.library, data, static_cast<FT_Long>(size), 0, &holder.face) != 0) {
    holder.face = nullptr;
    return false;
  }
  FT_Face face = holder.face;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) return false;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 &&
      FT_Select_Charmap(face, FT_ENCODING_APPLE_ROMAN) != 0) {
    return false;
  }

  // Every character of the charmap, in charmap order; only code units 0..65535 can be drawn.
  struct CChar {
    FT_ULong code;
    int width;  // bitmap width kept for placing (at most 255)
    // The rendered glyph: its bitmap (bitmapWidth x rows bytes at offset in the kept bitmaps, or
    // kNotKept when it is rendered again when placed), bearings and advance.
    int bitmapWidth, rows, top, left;
    FT_Pos advance;
    size_t offset;
  };
  constexpr size_t kNotKept = static_cast<size_t>(-1);
  std::vector<CChar> chars;
  FT_UInt glyph = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0;
       code = FT_Get_Next_Char(face, code, &glyph)) {
    if (code <= 0xFFFF) chars.push_back({code, 0, 0, 0, 0, 0, 0, kNotKept});
  }

  // First pass: render each glyph, drop empty ones, keep widths, find the largest ascent and descent.
  // The bitmaps are kept for the placing pass (up to what all pages of a font could hold), so that
  // each glyph is rendered once.
  int ascent = 0, descent = 0;
  std::vector<CChar> kept;
  std::vector<uint8_t> bitmaps;
  constexpr size_t kKeptBitmapBytes = static_cast<size_t>(kMaxPages) * kPageWidth * 1024;
  for (CChar& c : chars) {
    if (FT_Load_Char(face, c.code, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->bitmap.width == 0 && slot->bitmap.rows == 0 && slot->advance.x == 0) continue;
    // A glyph wider than a page row cannot be placed.
    c.width = std::min(static_cast<int>(slot->bitmap.width), 255);
    if (c.width + 2 > kRowEnd) continue;
    ascent = std::max(ascent, slot->bitmap_top);
    descent = std::max(descent, static_cast<int>(slot->bitmap.rows) - slot->bitmap_top);
    c.bitmapWidth = static_cast<int>(slot->bitmap.width);
    c.rows = static_cast<int>(slot->bitmap.rows);
    c.top = slot->bitmap_top;
    c.left = slot->bitmap_left;
    c.advance = slot->advance.x;
    const size_t bytes = static_cast<size_t>(c.bitmapWidth) * c.rows;
    if (bitmaps.size() + bytes <= kKeptBitmapBytes) {
      c.offset = bitmaps.size();
      bitmaps.resize(bitmaps.size() + bytes);
      CopyBitmap(slot->bitmap, bitmaps.data() + c.offset);
    }
    kept.push_back(c);
  }
  if (kept.size() > 32767) kept.resize(32767);
  cellHeight_ = ascent + descent;
  const int rowHeight = cellHeight_ + 1;
  if (rowHeight > kPageWidth - 2) return false;

  // Height estimate: the packing below on one 1024-pixel-wide strip.
  int needed = rowHeight;
  for (int x = 1; const CChar& c : kept) {
    if (x + c.width + 1 > kRowEnd) {
      x = 1;
      needed += rowHeight;
    }
    x += c.width + 1;
  }
  int remaining = std::max(needed, 8);

  std::vector<uint8_t> page;
  int pageHeight = 0;
  int x = 1, y = 1;
  const auto newPage = [&]() -> bool {
    if (pageCount_ > 0 || !page.empty()) UploadPage(page, pageHeight);
    if (pageCount_ >= kMaxPages) return false;
    if (remaining > 1024) {
      pageHeight = 1024;
      remaining -= 1024;
    } else {
      pageHeight = PowerOfTwoAtLeast(std::max(remaining, 1)) * 2;
      pageHeight = std::min(pageHeight, 1024);
      remaining = 0;
    }
    pageHeight = std::max(pageHeight, std::min(PowerOfTwoAtLeast(rowHeight + 1), 1024));
    page.assign(static_cast<size_t>(kPageWidth) * pageHeight, 0);
    x = y = 1;
    return true;
  };
  if (!kept.empty() && !newPage()) return false;

  // Second pass: place each glyph on the pages.
  std::vector<uint8_t> rendered;
  std::vector<FT_UInt> faceGlyphs;
  glyphs_.reserve(kept.size());
  for (CChar c : kept) {
    const uint8_t* pixels = nullptr;
    if (c.offset != kNotKept) {
      pixels = bitmaps.data() + c.offset;
    } else {
      if (FT_Load_Char(face, c.code, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot slot = face->glyph;
      c.bitmapWidth = static_cast<int>(slot->bitmap.width);
      c.rows = static_cast<int>(slot->bitmap.rows);
      c.top = slot->bitmap_top;
      c.left = slot->bitmap_left;
      c.advance = slot->advance.x;
      rendered.resize(static_cast<size_t>(c.bitmapWidth) * c.rows);
      CopyBitmap(slot->bitmap, rendered.data());
      pixels = rendered.data();
    }
    const int width = std::min(c.bitmapWidth, c.width);
    if (x + width + 1 > kRowEnd) {
      x = 1;
      y += rowHeight;
    }
    if (pageHeight - rowHeight < y) {
      if (!newPage()) break;
    }
    const int pageIndex = pageCount_;
    for (int j = 0; j < c.rows; ++j) {
      const int row = y + ascent - c.top + j;
      if (row < 0 || row >= pageHeight) continue;
      std::copy_n(pixels + static_cast<size_t>(j) * c.bitmapWidth, width,
                  page.data() + static_cast<size_t>(row) * kPageWidth + x);
    }
    FontGlyph g;
    g.page = pageIndex;
    g.texLeft = static_cast<float>(x) / kPageWidth;
    g.texTop = static_cast<float>(y) / pageHeight;
    g.texRight = static_cast<float>(x + width) / kPageWidth;
    g.texBottom = static_cast<float>(y + cellHeight_) / pageHeight;
    g.width = width;
    g.left = c.left;
    g.advance = static_cast<int32_t>(c.advance);
    glyphIndex_[c.code] = static_cast<int16_t>(glyphs_.size());
    glyphs_.push_back(std::move(g));
    faceGlyphs.push_back(FT_Get_Char_Index(face, c.code));
    x += width + 1;
  }
  if (!page.empty()) UploadPage(page, pageHeight);

  if (FT_HAS_KERNING(face)) {
    hasKerning_ = true;
    BuildKerning(face, faceGlyphs, glyphs_);
  } else if (gConsole) {
    gConsole->print(2, "Font loader: no kerning information!");
  }
  return true;
}

void CFont::UploadPage(const std::vector<uint8_t>& pixels, int height) {
  if (pageCount_ >= kMaxPages || pixels.empty()) return;
  const GLuint name = CreateGLTexture(false);
  UploadTexture(GL_TEXTURE_2D, GL_ALPHA, GL_ALPHA8, kPageWidth, height, pixels.data(),
                TEX_CLAMP_S | TEX_CLAMP_T | TEX_MIPMAPS);
  pages_[pageCount_++] = name;
  pageBytes_ += kPageWidth * height;
}

void CFont::DrawWideText(const char16_t* text, float& x, float& y, bool draw, const float colour[4],
                         bool additive, float advanceScale, float scale, float xScale) {
  if (!text) return;
  uint8_t rgba[4] = {255, 255, 255, 255};
  GLuint boundPage = 0;
  if (draw) {
    if (colour) {
      for (int i = 0; i < 4; ++i) rgba[i] = static_cast<uint8_t>(std::clamp(colour[i], 0.0f, 1.0f) * 255.0f);
    }
    SetBlendMode(additive ? R_ADD_WITH_ALPHA : R_ALPHA);
    if (pageCount_ > 0) {
      boundPage = pages_[0];
      BindGLTexture(boundPage, false);
    }
    GLEnable(GL_TEXTURE_2D);
  }
  // The quads of the glyphs on the bound page go out in one draw when the page changes and at the end.
  quads_.clear();
  const auto flush = [this] {
    if (quads_.empty()) return;
    DrawVertexArray(GL_QUADS, static_cast<int>(quads_.size()), quads_.data(), 3);
    quads_.clear();
  };
  const float lineHeight = static_cast<float>(cellHeight_) * scale;
  const float f = scale * xScale;
  const FontGlyph* previous = nullptr;
  for (const char16_t* p = text; *p; ++p) {
    const FontGlyph* g = *p == u'\n' || *p == u'\r' ? nullptr : FindGlyph(*p);
    if (!g) {
      previous = nullptr;
      continue;
    }
    const float start = x;
    const int index = static_cast<int>(g - glyphs_.data());
    if (useKerning && previous && previous != glyphs_.data() && !previous->kerning.empty()) {
      x += static_cast<float>(previous->kerning[index]) * f / 64.0f;
    }
    if (draw) {
      if (pages_[g->page] != boundPage) {
        flush();
        boundPage = pages_[g->page];
        BindGLTexture(boundPage, false);
      }
      const float left = std::floor(x + static_cast<float>(useLeftBearing ? g->left : 0) + 0.5f);
      const float top = std::floor(y + 0.5f);
      const float right = left + static_cast<float>(g->width) * f;
      const size_t n = quads_.size();
      quads_.resize(n + 4);
      CColoredTexturedVertex* quad = quads_.data() + n;
      SetColoredTexturedVertex(quad[0], left, top, 0, rgba[0], rgba[1], rgba[2], rgba[3], g->texLeft,
                               g->texTop);
      SetColoredTexturedVertex(quad[1], right, top, 0, rgba[0], rgba[1], rgba[2], rgba[3], g->texRight,
                               g->texTop);
      SetColoredTexturedVertex(quad[2], right, top + lineHeight, 0, rgba[0], rgba[1], rgba[2], rgba[3],
                               g->texRight, g->texBottom);
      SetColoredTexturedVertex(quad[3], left, top + lineHeight, 0, rgba[0], rgba[1], rgba[2], rgba[3],
                               g->texLeft, g->texBottom);
    }
    x += static_cast<float>(g->advance) * f / 64.0f;
    if (noBackwardMove && x < start) x = start;
    x = start + advanceScale * (x - start);
    previous = g;
  }
  y += lineHeight;
  if (draw) {
    flush();
    GLDisable(GL_TEXTURE_2D);
    SetBlendMode(R_NONE);
  }
}

void CFont::DrawText(const char* text, float& x, float& y, bool draw, const float colour[4], bool additive,
                     float advanceScale, float scale, float xScale) {
  if (!text) return;
  // Through iconv from the configured code page, so that 8-bit string tables keep their letters.
  char16_t wide[1024];
  AnsiToWide(text, wide, sizeof(wide));
  DrawWideText(wide, x, y, draw, colour, additive, advanceScale, scale, xScale);
}

float CFont::MeasureText(const char* text) {
  float x = 0, y = 0;
  DrawText(text, x, y, false, nullptr, false);
  return x;
}
