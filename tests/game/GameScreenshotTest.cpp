// The game's screenshot requests through its render, on a GL context of SDL's offscreen video.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/settings/GameFeel.h"
#include "core/settings/MainFeel.h"
#include "core/storage/FileSystem.h"
#include "game/Debug.h"
#include "game/Game.h"
#include "render/overlay/Screenshot.h"
#include "tests/render/gl/GLFixture.h"

namespace {

namespace fs = std::filesystem;

// Tests drive the global gGame and then inspect the files it left in two folders under dir_. The
// settings and the file system are members that globals point at, so those pointers must be taken
// back before the fixture dies.
class GameScreenshots : public test::GLFixture {
 protected:
  void SetUp() override {
    GLFixture::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // setup would go on without what the base prepares.
    if (HasFatalFailure()) return;
    // The program folder is a folder of its own inside dir_, mounted as "locals" as at start-up.
    fs::create_directories(ProgramFolder() / "current-save");
    fs::create_directories(Shots());
    SetProgramDirectory(ProgramFolder().string() + "/");
    ASSERT_TRUE(fileSystem_.MountDirectory("locals", ProgramFolder().string().c_str()));
    previousFileSystem_ = gFileSystem;
    gFileSystem = &fileSystem_;

    std::snprintf(mainFeel_.Screenshots_directory, sizeof mainFeel_.Screenshots_directory, "%s",
                  Shots().string().c_str());
    gMainFeel = &mainFeel_;
    gameFeel_.JPG_screenshots = 0;
    gGameFeel = &gameFeel_;
    // The counter is global and would carry on from an earlier test, while the tests expect the
    // first numbered file to be screen_00000.
    gScreenshotCounter = 0;

    gGame.glContext = CreateFirst();
    ASSERT_EQ(gGame.glContext, 0);
    gGame.displayWidth = 320;
    gGame.displayHeight = 240;
    gGame.pendingScreenshots = 0;
    gGame.screenshotSeries = 0;
    gGame.saveRequest = false;
    // The grey background differs from black, so a later check for a black frame cannot pass on
    // the untouched buffer.
    glViewport(0, 0, 320, 240);
    glClearColor(0.4f, 0.4f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // gGame outlives the fixture, so a request left set here could be served by a render in a later
  // test.
  void TearDown() override {
    gGame.glContext = -1;
    gGame.pendingScreenshots = 0;
    gGame.screenshotSeries = 0;
    gGame.saveRequest = false;
    gGameFeel = nullptr;
    gMainFeel = nullptr;
    gFileSystem = previousFileSystem_;
    GLFixture::TearDown();
  }
  fs::path ProgramFolder() const { return dir_.Path() / "program"; }
  fs::path Shots() const { return dir_.Path() / "shots"; }
  // The extension includes its dot and is compared with case, so ".tga" does not count "shot.TGA".
  int CountShots(const std::string& extension) const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(Shots()))
      count += entry.path().extension() == extension ? 1 : 0;
    return count;
  }
  // Eighteen bytes are the fixed TGA header. A shorter file gives a shorter string, which is why
  // callers check the size before reading fields.
  static std::string Header(const fs::path& path) { return test::ReadFile(path).substr(0, 18); }
  // The width is little-endian in bytes 12 and 13: 320 is stored as 0x40, 0x01 and read as 64 +
  // 256. The casts matter where char is signed: the 128 of the savegame picture is byte 0x80,
  // which would otherwise extend to -128.
  static int Width(const std::string& header) {
    return static_cast<uint8_t>(header[12]) | (static_cast<uint8_t>(header[13]) << 8);
  }
  // The height is stored the same way in bytes 14 and 15.
  static int Height(const std::string& header) {
    return static_cast<uint8_t>(header[14]) | (static_cast<uint8_t>(header[15]) << 8);
  }

  CFileSystem fileSystem_;
  CFileSystem* previousFileSystem_ = nullptr;
  CMainFeel mainFeel_{FEEL_SCOPE_GLOBAL, nullptr};
  CGameFeel gameFeel_{FEEL_SCOPE_LOCAL, nullptr};
};

TEST_F(GameScreenshots, APendingScreenshotIsTakenByTheNextRenderOnly) {
  gDebug.MakeScreenshot();
  gGame.Render(false);
  EXPECT_EQ(gGame.pendingScreenshots, 0);
  EXPECT_EQ(Header(Shots() / "screen_00000.tga").size(), 18u);
  // With the request used up, this frame must leave the count at one.
  gGame.Render(false);
  EXPECT_EQ(CountShots(".tga"), 1);
}

TEST_F(GameScreenshots, TheEveryFrameSwitchWritesOneEachFrame) {
  gameFeel_.ScreenshotEveryFrame = 1;
  gGame.Render(false);
  gGame.Render(false);
  EXPECT_EQ(CountShots(".tga"), 2);
  gameFeel_.ScreenshotEveryFrame = 0;
  gGame.Render(false);
  EXPECT_EQ(CountShots(".tga"), 2);
}

TEST_F(GameScreenshots, ATgaSeriesWritesTgaEveryFrameUntilASingleScreenshotStopsIt) {
  // JPG is selected to show that the series writes TGA regardless, while the single screenshot
  // that ends it follows the setting.
  gameFeel_.JPG_screenshots = 1;
  gDebug.EnableTgaSeries(true);
  gGame.Render(false);
  gGame.Render(false);
  EXPECT_EQ(CountShots(".tga"), 2);
  EXPECT_EQ(CountShots(".jpg"), 0);
  gDebug.MakeScreenshot();
  gGame.Render(false);
  // This extra frame adds no file of either kind, which proves the series has ended and the single
  // request was served once.
  gGame.Render(false);
  EXPECT_EQ(CountShots(".tga"), 2);
  EXPECT_EQ(CountShots(".jpg"), 1);
}

TEST_F(GameScreenshots, TheSavegamePictureIs128By96InTheCurrentSaveFolder) {
  const fs::path picture = ProgramFolder() / "current-save" / "saveScreen.tga";
  gGame.MakeScreenShot(false);
  EXPECT_FALSE(fs::exists(picture));  // no savegame requested
  gGame.saveRequest = true;
  gGame.MakeScreenShot(false);
  const std::string header = Header(picture);
  ASSERT_EQ(header.size(), 18u);
  EXPECT_EQ(Width(header), 128);
  EXPECT_EQ(Height(header), 96);
  // The size pins the format to a bare header and three uncompressed bytes per pixel: 18 + 36864 =
  // 36882.
  EXPECT_EQ(fs::file_size(picture), 18u + 3u * 128 * 96);
}

TEST_F(GameScreenshots, RenderToBackBufferSavesInTheProgramFolderAfterDeletingTheTextureCache) {
  // The cache shares the picture's name up to the extension, so "shot.TGA" must remove
  // "shot.texture".
  test::WriteFile(ProgramFolder() / "shot.texture", "cache of the old picture");
  ASSERT_TRUE(gGame.RenderToBackBufferAndMakeScreenshot("shot.TGA", 64, 48, 0, 0, 1, 1, false));
  EXPECT_FALSE(fs::exists(ProgramFolder() / "shot.texture"));
  const std::string header = Header(ProgramFolder() / "shot.TGA");
  ASSERT_EQ(header.size(), 18u);
  EXPECT_EQ(Width(header), 64);
  EXPECT_EQ(Height(header), 48);
  // The frame is black afterwards.
  unsigned char pixel[3] = {1, 1, 1};
  // The pixel starts at 1, so a read that fails and writes nothing cannot pass for black.
  glReadPixels(10, 10, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[1], 0);
  // Without a name: numbered into the screenshot folder at the view's size.
  ASSERT_TRUE(gGame.RenderToBackBufferAndMakeScreenshot(nullptr, 0, 0, 0, 0, 1, 1, false));
  EXPECT_EQ(Width(Header(Shots() / "screen_00000.tga")), 320);
}

TEST_F(GameScreenshots, ANameThatLeavesTheProgramFolderDeletesAndWritesNothing) {
  // The canary lies one level above the program folder, exactly where the cache of
  // "..\outside.tga" would be, so it catches a delete made before the name is checked.
  test::WriteFile(dir_.Path() / "outside.texture", "canary");
  StartConsole();
  EXPECT_FALSE(gGame.RenderToBackBufferAndMakeScreenshot("..\\outside.tga", 64, 48, 0, 0, 1, 1, false));
  EXPECT_EQ(test::ReadFile(dir_.Path() / "outside.texture"), "canary");
  EXPECT_FALSE(fs::exists(dir_.Path() / "outside.tga"));
}

// The expected viewport is enlarged by the inverse of the part's span and shifted so that the part
// covers the view. For the top right quarter the width is 640 / 0.5 = 1280 and x is -0.5 * 1280 =
// -640. Fractions count down from the top but GL counts up from the bottom, so y is -(1 - 0.5) *
// 960 = -480.
TEST(GameViewportPart, APartOfTheViewIsMappedOverTheWholeView) {
  struct Case {
    float left, top, right, bottom;
    int expected[4];
  } cases[] = {
      {0, 0, 1, 1, {0, 0, 640, 480}},
      {0.5f, 0, 1, 0.5f, {-640, -480, 1280, 960}},  // the top right quarter
      {0, 0.5f, 0.5f, 1, {0, 0, 1280, 960}},        // the bottom left quarter
      {0.25f, 0.25f, 0.75f, 0.75f, {-320, -240, 1280, 960}},
      // Extreme fractions (a script's): every value within +-2^30, where an int would overflow.
      {1e6f, 0, 1e6f + 0.0625f, 1, {-(1 << 30), 0, 10240, 480}},
      {0, 0, 1e-30f, 1e-30f, {0, -(1 << 30), 1 << 30, 1 << 30}},
      {-3e38f, 0, 3e38f, 1, {0, 0, 640, 480}},  // the span is no number: the whole view
      {0.5f, 0, 0.5f, 1, {0, 0, 640, 480}},     // no width
  };
  const int view[4] = {0, 0, 640, 480};
  for (const Case& c : cases) {
    int out[4];
    CGame::MapViewportPart(view, c.left, c.top, c.right, c.bottom, out);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(out[i], c.expected[i]) << c.left << ", " << c.top << " [" << i << "]";
  }
}

}  // namespace
