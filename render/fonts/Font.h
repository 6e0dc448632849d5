#pragma once
// CFont: one TrueType font rendered once by FreeType at one pixel height into 1024-pixel-wide alpha
// pages (GL textures), each character drawn as a textured quad; the quads of a text go out in one
// vertex-array draw per run of glyphs on one page. A font is built whole by Load and never
// changed afterwards; a font that failed to load has no glyphs and draws nothing. Main thread, with a
// current GL context for building and drawing.

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/GLState.h"

struct FontGlyph {
  int32_t page = 0;
  float texLeft = 0, texTop = 0, texRight = 0, texBottom = 0;
  int32_t width = 0;    // bitmap width in pixels
  int32_t left = 0;     // horizontal bearing of the bitmap
  int32_t advance = 0;  // 1/64 pixel
  // Kerning in 1/64 pixel against every following glyph; empty when the whole row is 0 (the rows are
  // filled from the pairs the face's kerning data lists).
  std::vector<int32_t> kerning;
};

class CFont {
 public:
  static constexpr int kMaxPages = 32;
  static constexpr int kPageWidth = 1024;

  CFont();
  virtual ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Reads "textures\\ui\\<file>" through the file system and builds the glyph cache at the pixel
  // height. A file that cannot be opened or that FreeType refuses logs "Unable to open font file: %s"
  // and returns false; the font stays empty.
  bool Load(const char* file, int pixelHeight);
  // Builds the glyph cache from font file bytes; false (nothing logged) when FreeType refuses them.
  bool BuildGlyphCache(const uint8_t* data, size_t size, int pixelHeight);

  // Lays out a zero-terminated UTF-16 text from (x, y), drawing it when draw is set (colour: four
  // floats 0..1). x ends behind the text, y one line lower. With draw false it only measures.
  void DrawWideText(const char16_t* text, float& x, float& y, bool draw, const float colour[4], bool additive,
                    float advanceScale = 1.0f, float scale = 1.0f, float xScale = 1.0f);
  // The same for an 8-bit text in the configured code page (at most 1023 characters are drawn).
  void DrawText(const char* text, float& x, float& y, bool draw, const float colour[4], bool additive,
                float advanceScale = 1.0f, float scale = 1.0f, float xScale = 1.0f);
  // The width of the text in pixels (DrawText without drawing).
  float MeasureText(const char* text);

  int32_t GetCellHeight() const { return cellHeight_; }
  int32_t GetGlyphCount() const { return static_cast<int32_t>(glyphs_.size()); }
  int32_t GetPageCount() const { return pageCount_; }
  int32_t GetPageBytes() const { return pageBytes_; }
  GLuint GetPage(int i) const { return i >= 0 && i < kMaxPages ? pages_[i] : 0; }
  bool HasKerning() const { return hasKerning_; }
  // The record of a UTF-16 code unit, null when the font has none.
  const FontGlyph* FindGlyph(char16_t unit) const;

  bool useKerning = true;
  bool noBackwardMove = true;
  bool useLeftBearing = true;
  bool snapToPixels = true;

 private:
  void UploadPage(const std::vector<uint8_t>& pixels, int height);

  int32_t cellHeight_ = 0;
  std::vector<int16_t> glyphIndex_;  // 65536 entries, -1 for none
  std::vector<FontGlyph> glyphs_;
  GLuint pages_[kMaxPages];
  int32_t pageCount_ = 0;
  int32_t pageBytes_ = 0;
  bool hasKerning_ = false;
  // The quads of the text being drawn, kept between calls so that drawing does not allocate.
  std::vector<CColoredTexturedVertex> quads_;
};
