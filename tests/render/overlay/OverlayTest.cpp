#include "render/overlay/Overlay.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/RenderingFeel.h"
#include "render/gl/GLExtensions.h"
#include "render/overlay/Screenshot.h"
#include "render/textures/GLTexture.h"
#include "tests/render/RenderFixture.h"

namespace {

using Overlay = test::RenderFixture;

// A 512 x 64 font texture in which every cell shows grey and the cell of 'A' (column 1 of row 2) white.
// The text is drawn with R_INV_ALPHA, so a glyph shows where the texture's alpha is 0.
GLuint MakeFontTexture() {
  std::vector<uint8_t> texels(512 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 512; ++x) {
      uint8_t* t = &texels[(y * 512 + x) * 4];
      const bool cellOfA = x >= 15 && x < 30 && y >= 26 && y < 45;
      t[0] = t[1] = t[2] = cellOfA ? 255 : 128;
      t[3] = 0;
    }
  }
  const GLuint texture = CreateGLTexture(false);
  UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 512, 64, texels.data(), 0);
  return texture;
}

TEST_F(Overlay, TextStopsAfterTheCharacterThatPassesMaxWidth) {
  const GLuint font = MakeFontTexture();
  SetOverlayFontTexture(font);
  SetOverlayMode(true, kWidth, kHeight);
  glColor4f(1, 1, 1, 1);
  const std::string longText(300, 'A');
  struct Case {
    const char* text;
    float maxWidth;
    float width;  // advances of 12 pixels at height 19
  } cases[] = {
      {"AB", 1, 12},
      {"AB", 1000, 84 * 12},  // padded with spaces to 127 characters
      {"A", 1e9f, 127 * 12},
      {longText.c_str(), 1e9f, 127 * 12},  // cut to 127
  };
  for (const Case& c : cases) {
    gRenderStatistics.BeginFrame();
    EXPECT_FLOAT_EQ(DrawOverlayText(c.text, 10, 40, 0, 19, c.maxWidth), c.width) << c.maxWidth;
    EXPECT_EQ(gRenderStatistics.primitives, static_cast<int>(2 * c.width / 12)) << c.maxWidth;
  }
  // One character drawn: the glyph of 'A' in the first cell (x 10..22, y 21..40), nothing in the next.
  Clear(0, 0, 0);
  DrawOverlayText("AB", 10, 40, 0, 19, 1);
  EXPECT_EQ(Pixel(16, kHeight - 30)[0], 255);
  EXPECT_EQ(Pixel(28, kHeight - 30)[0], 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  // With room for three, the padding spaces show the grey cells.
  Clear(0, 0, 0);
  DrawOverlayText("A", 10, 40, 0, 19, 30);
  EXPECT_EQ(Pixel(16, kHeight - 30)[0], 255);
  EXPECT_EQ(Pixel(28, kHeight - 30)[0], 128);
  EXPECT_EQ(Pixel(40, kHeight - 30)[0], 128);
  EXPECT_EQ(Pixel(52, kHeight - 30)[0], 0);
  SetOverlayMode(false, 0, 0);
  ClearOverlayFontTexture();
  EXPECT_EQ(GetOverlayFontTexture(), 0u);
}

TEST_F(Overlay, ClearFrameClearsEverythingAndStartsTheFrameStatistics) {
  CRenderingFeel feel(FEEL_SCOPE_GLOBAL, nullptr);
  gRenderingFeel = &feel;
  gRenderStatistics.primitives = 50;
  const int32_t frame = gRenderStatistics.frame;
  glClearColor(0.4f, 0.4f, 0.4f, 1);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  ClearFrame();
  EXPECT_EQ(Pixel(0, 0)[1], 102);
  EXPECT_EQ(gRenderStatistics.primitives, 0);
  EXPECT_EQ(gRenderStatistics.frame, frame + 1);
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  feel.Normalize_normals = 0;
  ClearFrame();
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  gRenderingFeel = nullptr;
  EXPECT_TRUE(SwapFrameBuffers());
  MakeGLContextCurrent(-1, false);
  EXPECT_FALSE(SwapFrameBuffers());
  MakeGLContextCurrent(0, false);
}

// Each swap waits for the frame swapped before it: after a swap at most that frame is still queued.
TEST_F(Overlay, ASwapWaitsUntilTheFrameBeforeItIsDrawn) {
  ASSERT_NE(gGLExt.glFenceSync, nullptr);
  const uint64_t waits = GetCompletedFrameWaits();
  for (int frame = 0; frame < 3; ++frame) {
    // A frame of some work: the window filled a hundred times.
    PixelProjection();
    for (int i = 0; i < 100; ++i) {
      glColor4f(static_cast<float>(i % 2), 0.5f, 0.25f, 1.0f);
      Quad(0, 0, kWidth, kHeight);
    }
    ASSERT_TRUE(SwapFrameBuffers());
  }
  // The first swap had no frame before it in this test; each later one found its frame drawn.
  EXPECT_GE(GetCompletedFrameWaits(), waits + 2);
  // A context that goes forgets its fence.
  ReleaseFrameFence();
  ASSERT_TRUE(SwapFrameBuffers());
}

TEST_F(Overlay, TheFrameIsCopiedIntoPowerOfTwoTilesRowByRowFromTheBottom) {
  glViewport(0, 0, 300, 200);
  PixelProjection();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 300, 0, 200, -1, 1);
  Clear(0, 0, 1);
  glColor3f(1, 0, 0);
  Quad(256, 0, 288, 128);  // exactly the second tile of the first row

  int count = 0;
  std::vector<CFrameTile> tiles;
  CopyFrameToTextures(count, tiles, false, true);
  const int widths[4] = {256, 32, 8, 4};
  const int xs[4] = {0, 256, 288, 296};
  const int heights[3] = {128, 64, 8};
  const int ys[3] = {0, 128, 192};
  ASSERT_EQ(count, 12);
  ASSERT_EQ(tiles.size(), 12u);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      const CFrameTile& tile = tiles[static_cast<size_t>(row * 4 + column)];
      EXPECT_EQ(tile.x, xs[column]);
      EXPECT_EQ(tile.width, widths[column]);
      EXPECT_EQ(tile.y, ys[row]);
      EXPECT_EQ(tile.height, heights[row]);
    }
  }
  // The second tile holds the red part, the first the blue.
  const auto texel = [](const CFrameTile& tile) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tile.texture));
    std::vector<uint8_t> pixels(static_cast<size_t>(tile.width) * tile.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return std::vector<int>{pixels[0], pixels[1], pixels[2]};
  };
  EXPECT_EQ(texel(tiles[1]), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(texel(tiles[0]), (std::vector<int>{0, 0, 255}));
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_NEAREST);

  // Again with reuse: the same textures, now luminance.
  const std::vector<CFrameTile> first = tiles;
  count = 0;
  CopyFrameToTextures(count, tiles, true, false);
  EXPECT_EQ(count, 12);
  ASSERT_EQ(tiles.size(), 12u);
  EXPECT_EQ(tiles[5].texture, first[5].texture);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tiles[1].texture));
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(format, GL_LUMINANCE8);
  for (const CFrameTile& tile : tiles) {
    const GLuint name = static_cast<GLuint>(tile.texture);
    glDeleteTextures(1, &name);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Overlay, FiguresAddTheirPrimitivesToTheFrame) {
  SetOverlayMode(true, kWidth, kHeight);
  gRenderStatistics.BeginFrame();
  Clear(0, 0, 0);
  glColor3f(1, 1, 1);
  // Half-pixel positions put the lines on pixel centres (overlay row r is GL row 239 - r).
  DrawOverlayBracket(100.5f, 100.5f);
  EXPECT_EQ(gRenderStatistics.primitives, 2);
  DrawOverlayLine(10.5f, 10.5f, 10.5f, 50.5f);
  EXPECT_EQ(gRenderStatistics.primitives, 3);
  EXPECT_EQ(Pixel(10, kHeight - 1 - 30)[0], 255);
  EXPECT_EQ(Pixel(79, kHeight - 1 - 97)[0], 255);   // the bracket's left edge at x - 21
  EXPECT_EQ(Pixel(110, kHeight - 1 - 94)[0], 255);  // its top edge at y - 6
  EXPECT_EQ(Pixel(110, kHeight - 1 - 97)[0], 0);
  DrawAxes();  // no editor lists in the game
  EXPECT_EQ(gRenderStatistics.primitives, 3);
  SetOverlayMode(false, 0, 0);
}

}  // namespace
