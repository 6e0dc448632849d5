#pragma once
// A GL context on a 320 x 240 offscreen window, the settings and a file system whose "textures" mount
// holds textures/ui/ with the system font (DejaVu Sans, as the demo data ships it), and helpers that
// draw text in the 2D overlay and read the lit pixels back.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/data/GameStrings.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "render/fonts/FontManager.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderContext.h"
#include "tests/core/settings/SettingsFixture.h"

namespace test {

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

class FontFixture : public SettingsFixture {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override {
    SettingsFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(platform::StartVideo()) << platform::GetVideoError();
    ASSERT_TRUE(window_.Create(platform::CWindowDesc{"fonts", kWidth, kHeight, false, 32}, nullptr))
        << platform::GetVideoError();
    ASSERT_EQ(CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false), 0);
    const std::string sans = ReadFileBytes(std::string(kDejaVuDir) + "DejaVuSans.ttf");
    ASSERT_FALSE(sans.empty()) << "fonts-dejavu-core is not installed";
    Put("textures/ui/_system.ttf", sans);
    ASSERT_TRUE(fs_.MountDirectory("textures", Path("textures").c_str()));
    glViewport(0, 0, kWidth, kHeight);
  }
  void TearDown() override {
    SetOverlayMode(false, kWidth, kHeight);
    gFontManager = nullptr;
    manager_.reset();
    for (int i = 0; i < kRenderingContextCount; ++i) {
      int index = i;
      DeleteGLContext(index);
    }
    ShutdownRenderer();
    window_.Destroy();
    SetStringCodePage(nullptr);
    SettingsFixture::TearDown();
  }
  CFontManager& Manager() {
    manager_ = std::make_unique<CFontManager>();
    gFontManager = manager_.get();
    return *manager_;
  }
  static void ClearBlack() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // The back buffer's red channel, rows from the top of the screen.
  static std::vector<uint8_t> ReadRed() {
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> red(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) red[y * kWidth + x] = rgba[((kHeight - 1 - y) * kWidth + x) * 4];
    }
    return red;
  }
  // For each screen column whether any pixel in it is lit above the threshold.
  static std::vector<bool> LitColumns(const std::vector<uint8_t>& red, int threshold = 64) {
    std::vector<bool> lit(kWidth, false);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) lit[x] = lit[x] || red[y * kWidth + x] > threshold;
    }
    return lit;
  }
  // Runs of lit columns as [first, last] pairs.
  static std::vector<std::pair<int, int>> Runs(const std::vector<bool>& lit) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < static_cast<int>(lit.size()); ++x) {
      if (!lit[x]) continue;
      int end = x;
      while (end + 1 < static_cast<int>(lit.size()) && lit[end + 1]) ++end;
      runs.emplace_back(x, end);
      x = end;
    }
    return runs;
  }
  // Draws an 8-bit line in white at (x, y) in the overlay and reads the frame.
  static std::vector<uint8_t> DrawLine(CFont& font, const char* text, float x = 10, float y = 10) {
    ClearBlack();
    SetOverlayMode(true, kWidth, kHeight);
    const float white[4] = {1, 1, 1, 1};
    font.DrawText(text, x, y, true, white, false);
    SetOverlayMode(false, kWidth, kHeight);
    return ReadRed();
  }
  static int CountLit(const std::vector<uint8_t>& red, int threshold = 64) {
    int n = 0;
    for (uint8_t v : red) n += v > threshold;
    return n;
  }

  platform::CMainWindow window_;
  std::unique_ptr<CFontManager> manager_;
};

}  // namespace test
