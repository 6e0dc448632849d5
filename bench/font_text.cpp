// The system font: its load (CFont::Load of data/textures/ui/_system.ttf at 12 pixels through the file
// system, FreeType rasterising and the glyph pages' upload) and the drawing of lines of text with
// CFont::DrawText against the same glyph quads drawn from one prebuilt vertex array per line (the same
// texture, blend mode and vertex format), on a 640 x 480 window of SDL (offscreen unless SDL_VIDEODRIVER
// says otherwise). The two drawings alternate in paired rounds; prints the median load time and the
// median of the rounds' ratios font / prebuilt.
//   bench_font_text [--loads=5] [--rounds=15] [--lines=400]

#include <GL/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/GLBenchSupport.h"
#include "core/storage/FileSystem.h"
#include "render/fonts/Font.h"
#include "render/gl/GLState.h"
#include "render/textures/GLTexture.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Option;
using bench::Seconds;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr const char* kLine = "The quick brown fox jumps over the lazy dog: AV Wa To 0123456789";

// The quads the font draws for the line at (x, y), laid out as CFont::DrawWideText lays them out (pen
// advance and kerning from a measure of each prefix, so the placement is the font's own).
std::vector<CColoredTexturedVertex> LineQuads(CFont& font, const char* text, float x, float y) {
  std::vector<CColoredTexturedVertex> quads;
  const float lineHeight = static_cast<float>(font.GetCellHeight());
  std::string prefix;
  for (const char* p = text; *p; ++p) {
    const FontGlyph* g = font.FindGlyph(static_cast<unsigned char>(*p));
    prefix += *p;
    if (!g) continue;
    // The pen before this glyph, with the pair's kerning: the prefix's end less this glyph's advance.
    const float pen = x + font.MeasureText(prefix.c_str()) - static_cast<float>(g->advance) / 64.0f;
    const float left = std::floor(pen + static_cast<float>(g->left) + 0.5f);
    const float top = std::floor(y + 0.5f);
    const float right = left + static_cast<float>(g->width);
    CColoredTexturedVertex v[4];
    SetColoredTexturedVertex(v[0], left, top, 0, 255, 255, 255, 255, g->texLeft, g->texTop);
    SetColoredTexturedVertex(v[1], right, top, 0, 255, 255, 255, 255, g->texRight, g->texTop);
    SetColoredTexturedVertex(v[2], right, top + lineHeight, 0, 255, 255, 255, 255, g->texRight, g->texBottom);
    SetColoredTexturedVertex(v[3], left, top + lineHeight, 0, 255, 255, 255, 255, g->texLeft, g->texBottom);
    quads.insert(quads.end(), v, v + 4);
  }
  return quads;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GAME_HEADLESS", "1", 0);
  const int loads = std::max(1, Option(argc, argv, "--loads", 5));
  const int rounds = std::max(1, Option(argc, argv, "--rounds", 15));
  const int lines = std::max(1, Option(argc, argv, "--lines", 400));

  platform::CMainWindow window;
  if (!bench::OpenGLWindow(window, "bench_font_text", kWidth, kHeight)) return 1;
  CFileSystem files;
  CFileSystem* const previousFiles = gFileSystem;
  gFileSystem = &files;
  const std::string textures = std::string(ENGINE_SOURCE_DIR) + "/data/textures";
  if (!files.MountDirectory("textures", textures.c_str())) {
    std::fprintf(stderr, "cannot mount %s\n", textures.c_str());
    return 1;
  }

  // The load: a new font each time, as the font manager makes one.
  std::vector<double> loadTimes;
  std::unique_ptr<CFont> font;
  for (int i = 0; i < loads; ++i) {
    font = std::make_unique<CFont>();
    const Clock::time_point start = Clock::now();
    const bool loaded = font->Load("_system.ttf", 12);
    glFinish();
    loadTimes.push_back(Seconds(start));
    if (!loaded) {
      std::fprintf(stderr, "the system font did not load\n");
      return 1;
    }
  }
  std::printf("system font: %d glyphs, %d page(s), cell %d px\n", font->GetGlyphCount(), font->GetPageCount(),
              font->GetCellHeight());
  for (double t : loadTimes) std::printf("  load %.1f ms\n", t * 1e3);
  std::printf("font load median %.1f ms (%d loads)\n", Median(loadTimes) * 1e3, loads);

  // The lines: 24 rows down the screen, the rest drawn over them again.
  const float white[4] = {1, 1, 1, 1};
  std::vector<std::vector<CColoredTexturedVertex>> prebuilt(24);
  for (int row = 0; row < 24; ++row) prebuilt[row] = LineQuads(*font, kLine, 4, static_cast<float>(row * 20));
  const size_t glyphs = prebuilt[0].size() / 4;

  const auto drawFont = [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    SetOverlayMode(true, kWidth, kHeight);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < lines; ++i) {
      float x = 4, y = static_cast<float>((i % 24) * 20);
      font->DrawText(kLine, x, y, true, white, false);
    }
    glFinish();
    const double t = Seconds(start);
    SetOverlayMode(false, kWidth, kHeight);
    return t;
  };
  const auto drawPrebuilt = [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    SetOverlayMode(true, kWidth, kHeight);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < lines; ++i) {
      // What one line of text needs at the least: its state and one draw of its quads.
      SetBlendMode(R_ALPHA);
      BindGLTexture(font->GetPage(0), false);
      GLEnable(GL_TEXTURE_2D);
      const std::vector<CColoredTexturedVertex>& quads = prebuilt[i % 24];
      DrawVertexArray(GL_QUADS, static_cast<int>(quads.size()), quads.data(), 3);
      GLDisable(GL_TEXTURE_2D);
      SetBlendMode(R_NONE);
    }
    glFinish();
    const double t = Seconds(start);
    SetOverlayMode(false, kWidth, kHeight);
    return t;
  };

  // One unmeasured round of each warms the driver.
  drawFont();
  drawPrebuilt();
  std::vector<double> ratios, fontTimes, prebuiltTimes;
  std::printf("%d lines of %zu glyphs per round\n", lines, glyphs);
  for (int round = 0; round < rounds; ++round) {
    // Alternate the order so that neither drawing always follows the other.
    double a = 0, b = 0;
    if (round % 2 == 0) {
      a = drawFont();
      b = drawPrebuilt();
    } else {
      b = drawPrebuilt();
      a = drawFont();
    }
    fontTimes.push_back(a);
    prebuiltTimes.push_back(b);
    ratios.push_back(a / b);
    std::printf("round %2d: font %.2f ms, prebuilt %.2f ms, ratio %.2f\n", round + 1, a * 1e3, b * 1e3,
                a / b);
  }
  std::printf("median: font %.2f ms, prebuilt %.2f ms per round\n", Median(fontTimes) * 1e3,
              Median(prebuiltTimes) * 1e3);
  std::printf("ratio font / prebuilt (median of the rounds) %.2f\n", Median(ratios));

  font.reset();
  gFileSystem = previousFiles;
  int slot = 0;
  DeleteGLContext(slot);
  ShutdownRenderer();
  window.Destroy();
  platform::StopVideo();
  return 0;
}
