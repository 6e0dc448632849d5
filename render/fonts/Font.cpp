#include "render/fonts/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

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

// The rendered bitmap of the loaded glyph as one byte per pixel (a 1-bit bitmap widened to 0 or 255).
void CopyBitmap(const FT_Bitmap& bitmap, std::vector<uint8_t>& out) {
  const int width = static_cast<int>(bitmap.width);
  const int rows = static_cast<int>(bitmap.rows);
  out.assign(static_cast<size_t>(width) * rows, 0);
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
    FT_UInt glyph;
    int width;
  };
  std::vector<CChar> chars;
  FT_UInt glyph = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0;
       code = FT_Get_Next_Char(face, code, &glyph)) {
    if (code <= 0xFFFF) chars.push_back({code, glyph, 0});
  }

  // First pass: drop empty glyphs, keep widths, find the largest ascent and descent.
  int ascent = 0, descent = 0;
  std::vector<CChar> kept;
  for (CChar& c : chars) {
    if (FT_Load_Char(face, c.code, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->bitmap.width == 0 && slot->bitmap.rows == 0 && slot->advance.x == 0) continue;
    // A glyph wider than a page row cannot be placed.
    c.width = std::min(static_cast<int>(slot->bitmap.width), 255);
    if (c.width + 2 > kRowEnd) continue;
    ascent = std::max(ascent, slot->bitmap_top);
    descent = std::max(descent, static_cast<int>(slot->bitmap.rows) - slot->bitmap_top);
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

  std::vector<uint8_t> bitmap;
  std::vector<FT_UInt> faceGlyphs;
  glyphs_.reserve(kept.size());
  for (const CChar& c : kept) {
    if (FT_Load_Char(face, c.code, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    CopyBitmap(slot->bitmap, bitmap);
    const int width = std::min(static_cast<int>(slot->bitmap.width), c.width);
    const int rows = static_cast<int>(slot->bitmap.rows);
    if (x + width + 1 > kRowEnd) {
      x = 1;
      y += rowHeight;
    }
    if (pageHeight - rowHeight < y) {
      if (!newPage()) break;
    }
    const int pageIndex = pageCount_;
    for (int j = 0; j < rows; ++j) {
      const int row = y + ascent - slot->bitmap_top + j;
      if (row < 0 || row >= pageHeight) continue;
      std::copy_n(bitmap.data() + static_cast<size_t>(j) * slot->bitmap.width, width,
                  page.data() + static_cast<size_t>(row) * kPageWidth + x);
    }
    FontGlyph g;
    g.page = pageIndex;
    g.texLeft = static_cast<float>(x) / kPageWidth;
    g.texTop = static_cast<float>(y) / pageHeight;
    g.texRight = static_cast<float>(x + width) / kPageWidth;
    g.texBottom = static_cast<float>(y + cellHeight_) / pageHeight;
    g.width = width;
    g.left = slot->bitmap_left;
    g.advance = static_cast<int32_t>(slot->advance.x);
    glyphIndex_[c.code] = static_cast<int16_t>(glyphs_.size());
    glyphs_.push_back(std::move(g));
    faceGlyphs.push_back(FT_Get_Char_Index(face, c.code));
    x += width + 1;
  }
  if (!page.empty()) UploadPage(page, pageHeight);

  if (FT_HAS_KERNING(face)) {
    hasKerning_ = true;
    const size_t count = glyphs_.size();
    std::vector<int32_t> row(count);
    for (size_t a = 0; a < count; ++a) {
      bool any = false;
      for (size_t b = 0; b < count; ++b) {
        FT_Vector delta{0, 0};
        const FT_Error error = FT_Get_Kerning(face, faceGlyphs[a], faceGlyphs[b], FT_KERNING_DEFAULT, &delta);
        if (error != 0 && gConsole) gConsole->print(1, "Error: FT_Get_Kerning = %d", error);
        row[b] = static_cast<int32_t>(delta.x);
        any = any || row[b] != 0;
      }
      if (any) glyphs_[a].kerning = row;
    }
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
        boundPage = pages_[g->page];
        BindGLTexture(boundPage, false);
      }
      const float left = std::floor(x + static_cast<float>(useLeftBearing ? g->left : 0) + 0.5f);
      const float top = std::floor(y + 0.5f);
      const float right = left + static_cast<float>(g->width) * f;
      CColoredTexturedVertex quad[4];
      SetColoredTexturedVertex(quad[0], left, top, 0, rgba[0], rgba[1], rgba[2], rgba[3], g->texLeft,
                               g->texTop);
      SetColoredTexturedVertex(quad[1], right, top, 0, rgba[0], rgba[1], rgba[2], rgba[3], g->texRight,
                               g->texTop);
      SetColoredTexturedVertex(quad[2], right, top + lineHeight, 0, rgba[0], rgba[1], rgba[2], rgba[3],
                               g->texRight, g->texBottom);
      SetColoredTexturedVertex(quad[3], left, top + lineHeight, 0, rgba[0], rgba[1], rgba[2], rgba[3],
                               g->texLeft, g->texBottom);
      DrawVertexArray(GL_QUADS, 4, quad, 3);
    }
    x += static_cast<float>(g->advance) * f / 64.0f;
    if (noBackwardMove && x < start) x = start;
    x = start + advanceScale * (x - start);
    previous = g;
  }
  y += lineHeight;
  if (draw) {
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
