/*
 * Checks picture output from end to end: frames cleared to known colours are captured with
 * SaveScreenshot or ReadFrameRGB, while fixed pixel arrays go straight to SaveImageFile and
 * ConvertToGrey. The fixture lends the code under test a temporary folder and a settings object,
 * reached through gGameFeel, whose JPG_screenshots field picks the format of numbered files. TGA
 * files can be predicted to the byte and are compared that way. JPEG is lossy, so those files are
 * decoded with libjpeg first and compared with a tolerance.
 */
#include "render/overlay/Screenshot.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings/GameFeel.h"
#include "tests/render/RenderFixture.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class Screenshots : public test::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this check is what
    // stops the rest of the setup from running on a half-built fixture.
    if (HasFatalFailure()) return;
    StartConsole();
    gGameFeel = &gameFeel_;
    fs::create_directories(folder_.Path() / "Shots");
  }
  void TearDown() override {
    // Cleared while gameFeel_ is still alive, so the global does not point at a destroyed member
    // once the fixture is gone.
    gGameFeel = nullptr;
    RenderFixture::TearDown();
  }
  std::string Folder() const { return (folder_.Path() / "Shots").string(); }
  std::string Bytes(const std::string& name) const { return test::ReadFile(folder_.Path() / "Shots" / name); }

  CGameFeel gameFeel_{FEEL_SCOPE_LOCAL, nullptr};
  test::CTempDir folder_;
};

struct CDecoded {
  int width = 0;
  int height = 0;
  // Factors of 2 and 2 give 2 x 16 + 2 = 0x22, so the two hex digits read as horizontal by
  // vertical.
  int samplingY = 0;  // horizontal x 16 + vertical factor of the luminance
  int samplingC = 0;
  std::vector<uint8_t> rgb;  // rows top-down
};

CDecoded DecodeJpeg(const std::string& bytes) {
  CDecoded out;
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  // The error manager has to be in place before jpeg_create_decompress, because that call can
  // already report errors through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  out.samplingY = info.comp_info[0].h_samp_factor * 16 + info.comp_info[0].v_samp_factor;
  out.samplingC = info.comp_info[1].h_samp_factor * 16 + info.comp_info[1].v_samp_factor;
  // The output format must be chosen between jpeg_read_header, which sets the defaults, and
  // jpeg_start_decompress, which fixes them and computes output_width and output_height.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  // libjpeg advances output_scanline itself with each row read, so it serves as both the loop
  // counter and the index of the next destination row.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<size_t>(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

TEST(ScreenshotPixels, GreyWeightsTheChannels) {
  // The three primaries give 20 + 174 + 61 = 255, so the weights add up to one and white stays
  // white.
  struct Case {
    uint8_t rgb[3];
    int grey;
  } cases[] = {
      {{255, 0, 0}, 20}, {{0, 255, 0}, 174}, {{0, 0, 255}, 61}, {{255, 255, 255}, 255}, {{0, 0, 0}, 0}};
  for (const Case& c : cases) {
    // ConvertToGrey works in place, so the const case is copied first.
    uint8_t pixel[3] = {c.rgb[0], c.rgb[1], c.rgb[2]};
    ConvertToGrey(pixel, 1);
    EXPECT_EQ(pixel[0], c.grey);
    EXPECT_EQ(pixel[1], c.grey);
    EXPECT_EQ(pixel[2], c.grey);
  }
}

TEST_F(Screenshots, AThreeByOneTgaStoresEachPixelReversed) {
  const uint8_t rgb[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  const std::string path = Folder() + "/a.tga";
  ASSERT_TRUE(SaveImageFile(path.c_str(), 3, 1, rgb));
  const std::string file = Bytes("a.tga");
  // The explicit length is needed because the literal starts with a zero byte, where a plain C
  // string would end. The 27 bytes are an 18-byte header and 3 x 3 pixel bytes; the pixel 10, 20,
  // 30 is stored as 1e 14 0a.
  const std::string expected(
      "\0\0\2\0\0\0\0\0\0\0\0\0\3\0\1\0\x18\0"
      "\x1e\x14\x0a\x3c\x32\x28\x5a\x50\x46",
      27);
  EXPECT_EQ(file, expected);
}

// Clear to grey 0.4: every byte of the picture is 0x66.
TEST_F(Screenshots, NumberedTgaScreenshotsOfAGreyFrame) {
  gameFeel_.JPG_screenshots = 0;
  glClearColor(0.4f, 0.4f, 0.4f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(SaveScreenshot(Folder().c_str(), nullptr, 0, 0, false));
  // Nothing changes between the two calls except the number, so the second picture must get a new
  // name and not replace the first.
  ASSERT_TRUE(SaveScreenshot(Folder().c_str(), nullptr, 0, 0, false));
  for (const char* name : {"screen_00000.tga", "screen_00001.tga"}) {
    const std::string file = Bytes(name);
    ASSERT_EQ(file.size(), 18u + 3u * kWidth * kHeight) << name;
    // Sizes are stored low byte first. The height has a fixed zero as its high byte, so this
    // header only suits a view of fewer than 256 rows.
    const uint8_t header[18] = {0,           0,       2, 0,  0, 0, 0, 0, 0, 0, 0, 0, kWidth & 0xFF,
                                kWidth >> 8, kHeight, 0, 24, 0};
    EXPECT_EQ(file.substr(0, 18), std::string(reinterpret_cast<const char*>(header), 18)) << name;
    EXPECT_EQ(file.find_first_not_of('\x66', 18), std::string::npos) << name;
  }
}

TEST_F(Screenshots, JpegScreenshotsAreUprightWithTwoByTwoSampling) {
  gameFeel_.JPG_screenshots = 1;
  glClearColor(0.4f, 0.4f, 0.4f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);  // a white top row
  // GL counts rows from the bottom, which makes kHeight - 1 the top row of the view.
  glScissor(0, kHeight - 1, kWidth, 1);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  ASSERT_TRUE(SaveScreenshot(Folder().c_str(), nullptr, 0, 0, false));
  const std::string file = Bytes("screen_00000.jpg");
  ASSERT_GE(file.size(), 3u);
  EXPECT_EQ(file.substr(0, 3), "\xFF\xD8\xFF");
  const CDecoded picture = DecodeJpeg(file);
  ASSERT_EQ(picture.width, kWidth);
  ASSERT_EQ(picture.height, kHeight);
  // The luminance has two samples each way for every one of the colour components, so one colour
  // sample covers two by two pixels.
  EXPECT_EQ(picture.samplingY, 0x22);
  EXPECT_EQ(picture.samplingC, 0x11);
  const auto at = [&](int x, int y) {
    return static_cast<int>(picture.rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + 1]);
  };
  // The limit is below 255 because compression blurs the white row into the grey beneath it. A
  // picture saved upside down would give about 102 here.
  for (int x : {0, 100, kWidth - 1}) EXPECT_GE(at(x, 0), 245) << x;  // the top row stays on top
  // Away from the edge's block the grey is kept.
  for (int y : {16, kHeight / 2, kHeight - 1}) {
    // With this sampling a coded unit is 16 x 16 pixels, so row 16 is the first one that the white
    // row cannot affect. The expected 102 is 0.4 x 255.
    for (int x : {0, kWidth / 2, kWidth - 1}) EXPECT_NEAR(at(x, y), 102, 2) << x << ", " << y;
  }
}

TEST_F(Screenshots, NumberedScreenshotsSkipFilesOfEarlierRuns) {
  gameFeel_.JPG_screenshots = 0;
  // Numbers 0 and 2 are taken beforehand, so the two captures must land on 1 and 3 and leave the
  // existing contents alone.
  test::WriteFile(folder_.Path() / "Shots" / "screen_00000.tga", "earlier run");
  test::WriteFile(folder_.Path() / "Shots" / "screen_00002.tga", "earlier run too");
  ASSERT_TRUE(SaveScreenshot(Folder().c_str(), nullptr, 0, 0, false));
  ASSERT_TRUE(SaveScreenshot(Folder().c_str(), nullptr, 0, 0, false));
  EXPECT_EQ(Bytes("screen_00000.tga"), "earlier run");
  EXPECT_EQ(Bytes("screen_00002.tga"), "earlier run too");
  EXPECT_EQ(Bytes("screen_00001.tga").size(), 18u + 3u * kWidth * kHeight);
  EXPECT_EQ(Bytes("screen_00003.tga").size(), 18u + 3u * kWidth * kHeight);
  // The eleventh number is written with five digits too.
  gScreenshotCounter = 10;
  ASSERT_TRUE(SaveScreenshot(Folder().c_str(), nullptr, 0, 0, false));
  // Number 4 is still free at this point, so the name also shows that the search starts from the
  // counter and not from the lowest free number.
  EXPECT_TRUE(fs::exists(folder_.Path() / "Shots" / "screen_00010.tga"));
}

TEST_F(Screenshots, TheExtensionChoosesTheWriterAndThePathKeepsItsCase) {
  fs::create_directories(folder_.Path() / "Shots" / "Mixed Case");
  const uint8_t rgb[4 * 4 * 3] = {};
  // The case d.jpg.tga expects JPEG although it ends in tga, so the match is not limited to the
  // last extension. The bmp name falls back to the TGA writer.
  struct Case {
    const char* name;
    bool jpeg;
  } cases[] = {{"A.JPG", true}, {"b.Jpeg", true}, {"c.tga", false}, {"d.jpg.tga", true}, {"e.bmp", false}};
  for (const Case& c : cases) {
    const std::string path = Folder() + "/Mixed Case/" + c.name;
    ASSERT_TRUE(SaveImageFile(path.c_str(), 4, 4, rgb)) << c.name;
    const std::string file = test::ReadFile(path);  // under the name as given, in the mixed-case folder
    ASSERT_GE(file.size(), 3u) << c.name;
    EXPECT_EQ(file.substr(0, 3) == "\xFF\xD8\xFF", c.jpeg) << c.name;
  }
  EXPECT_FALSE(fs::exists(folder_.Path() / "Shots" / "mixed case"));
}

TEST_F(Screenshots, AnUnwritableFolderGivesOneErrorPerAttempt) {
  const std::string missing = Folder() + "/missing";
  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_FALSE(SaveScreenshot(missing.c_str(), nullptr, 0, 0, false));
    // The log keeps its lines between attempts, so a count equal to the attempt number means
    // exactly one new message per call.
    EXPECT_EQ(CountContaining("Cannot write picture " + missing), attempt);
  }
  EXPECT_FALSE(fs::exists(missing));
  // The setting's default names a Windows drive, which this machine does not have.
  EXPECT_FALSE(SaveScreenshot("c:\\temp", nullptr, 0, 0, false));
  // Only the start of the name is matched, because the digits after it depend on the screenshot
  // counter.
  EXPECT_EQ(CountContaining("Cannot write picture c:\\temp\\screen_"), 1);
  // A name through a file where a folder should be fails the same way.
  test::WriteFile(folder_.Path() / "Shots" / "plain", "x");
  const std::string below = Folder() + "/plain/x.tga";
  const uint8_t rgb[3] = {};
  EXPECT_FALSE(SaveImageFile(below.c_str(), 1, 1, rgb));
  EXPECT_EQ(CountContaining("Cannot write picture " + below), 1);
}

TEST_F(Screenshots, AScaledGreyScreenshot) {
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::string path = Folder() + "/saveScreen.tga";
  // With no folder and an explicit path the name is used as given, without a number, and the frame
  // is scaled to 128 x 96.
  ASSERT_TRUE(SaveScreenshot(nullptr, path.c_str(), 128, 96, true));
  const std::string file = Bytes("saveScreen.tga");
  ASSERT_EQ(file.size(), 18u + 3u * 128 * 96);
  // The cast matters where char is signed: the byte for 128 would otherwise compare as -128.
  EXPECT_EQ(static_cast<uint8_t>(file[12]), 128);
  EXPECT_EQ(static_cast<uint8_t>(file[14]), 96);
  EXPECT_EQ(file.find_first_not_of('\x14', 18), std::string::npos);  // red becomes grey 20
}

TEST_F(Screenshots, ReadFrameReturnsTheViewportBottomUp) {
  // The viewport decides how much is read back, so the result is 4 x 2 pixels and not the whole
  // view.
  glViewport(0, 0, 4, 2);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 4, 1);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, 1, 4, 1);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  int width = 0, height = 0;
  const std::unique_ptr<uint8_t[]> rgb = ReadFrameRGB(width, height);
  ASSERT_EQ(width, 4);
  ASSERT_EQ(height, 2);
  EXPECT_EQ(rgb[2], 255);       // the first row is the bottom one
  // A row is 4 pixels x 3 bytes = 12 bytes, so index 12 starts the second row and + 1 picks its
  // green byte.
  EXPECT_EQ(rgb[12 + 1], 255);  // then the one above
}

}  // namespace
