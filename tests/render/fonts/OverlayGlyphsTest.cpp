// The overlay's fixed-grid bitmap text drawn from the demo data's glyph texture (fonts.tga and its
// TEXTURE cache, as the game loads them) on a GL context: glyphs that differ, stand upright and leave
// the background alone where there is no glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "render/overlay/Overlay.h"
#include "render/textures/TextureManager.h"
#include "tests/render/fonts/FontFixture.h"

namespace test {
namespace {

namespace fs = std::filesystem;

class OverlayGlyphs : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    if (HasFatalFailure()) return;
    // The shipped system textures and their caches, copied: a load must never write into the data.
    const fs::path data = fs::path(ENGINE_SOURCE_DIR) / "data";
    for (const char* folder : {"textures/system", "compressed textures/system"}) {
      for (const auto& entry : fs::directory_iterator(data / folder)) {
        Put(std::string(folder) + "/" + entry.path().filename().string(),
            ReadFileBytes(entry.path().string()));
      }
    }
    ASSERT_TRUE(fs_.MountDirectory("compressed textures", Path("compressed textures").c_str()));
    gEngineMode = ENGINE_LOCAL_GAME;
    textures_ = std::make_unique<CTextureManager>();
    gTextureManager = textures_.get();
    textures_->LoadSystemTextures();
    textures_->BindSystemTextures();
  }
  void TearDown() override {
    if (textures_) textures_->Release();
    textures_.reset();
    gTextureManager = nullptr;
    FontFixture::TearDown();
  }
  // One text drawn 38 pixels high (two screen pixels a texel row) with its top left at (100, 200), y up;
  // the red channel, rows from the top of the screen.
  static std::vector<uint8_t> Draw(const char* text) {
    ClearBlack();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    DrawOverlayText(text, 100, 200, 0, 38, 1);
    return ReadRed();
  }
  // How many pixels are lit in each screen row of the glyph, from its top.
  static std::vector<int> RowWidths(const std::vector<uint8_t>& red) {
    std::vector<int> widths;
    for (int row = 0; row < kHeight; ++row) {
      int lit = 0;
      for (int x = 0; x < kWidth; ++x) lit += red[row * kWidth + x] > 128;
      if (lit > 0 || !widths.empty()) widths.push_back(lit);
    }
    while (!widths.empty() && widths.back() == 0) widths.pop_back();
    return widths;
  }
  // The lit pixels of the top and the bottom quarter of the glyph's rows.
  static std::pair<int, int> TopAndBottom(const std::vector<uint8_t>& red) {
    const std::vector<int> widths = RowWidths(red);
    const size_t quarter = std::max<size_t>(widths.size() / 4, 1);
    int top = 0, bottom = 0;
    for (size_t i = 0; i < quarter && i < widths.size(); ++i) {
      top += widths[i];
      bottom += widths[widths.size() - 1 - i];
    }
    return {top, bottom};
  }

  std::unique_ptr<CTextureManager> textures_;
};

TEST_F(OverlayGlyphs, EachCharacterDrawsItsOwnUprightGlyph) {
  ASSERT_NE(GetOverlayFontTexture(), 0u);
  ASSERT_NE(textures_->GetGLName(SYSTEM_TEXTURE_FONTS), textures_->GetGLName(SYSTEM_TEXTURE_DUMMY));
  EXPECT_EQ(CountLit(Draw(" ")), 0);
  const int dot = CountLit(Draw("."));
  const int hash = CountLit(Draw("#"));
  EXPECT_GT(dot, 0);
  EXPECT_GT(hash, 3 * dot);
  // Letters differ from each other.
  const std::vector<uint8_t> o = Draw("O"), i = Draw("i"), seven = Draw("7");
  for (const auto* other : {&i, &seven}) {
    int different = 0;
    for (size_t p = 0; p < o.size(); ++p) different += (o[p] > 128) != ((*other)[p] > 128);
    EXPECT_GT(different, 40);
  }
  // Upright: "A" is wide at its foot and "V" at its top; "_" lies at the bottom, "^" at the top.
  const auto [aTop, aBottom] = TopAndBottom(Draw("A"));
  EXPECT_GT(aBottom, aTop);
  const auto [vTop, vBottom] = TopAndBottom(Draw("V"));
  EXPECT_GT(vTop, vBottom);
  const auto row = [](const std::vector<uint8_t>& red) {
    for (int r = 0; r < kHeight; ++r) {
      for (int x = 0; x < kWidth; ++x) {
        if (red[r * kWidth + x] > 128) return r;
      }
    }
    return -1;
  };
  EXPECT_GT(row(Draw("_")), row(Draw("^")) + 15);
  // The glyph stays inside its advance: 38 x 12 / 19 = 24 pixels from x = 100.
  const std::vector<bool> lit = LitColumns(Draw("M"), 128);
  for (int x = 0; x < kWidth; ++x) {
    if (!lit[x]) continue;
    EXPECT_TRUE(x >= 100 && x < 124) << x;
  }
}

}  // namespace
}  // namespace test
