// The real game on the demo data, run in this process so that the test can push the screenshot key
// (F4) into its SDL event queue; the picture of the demo scene lands in the folder of the Directories
// setting.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/Program.h"
#include "math/Matrix.h"
#include "render/camera/GameCamera.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

SDL_Event Key(bool down, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  return event;
}

// The window pixel (x right, y up) of a world point through a camera's model-view and projection.
bool ProjectToWindow(const Matrix& modelView, const Matrix& projection, float x, float y, float z, int width,
                     int height, int& px, int& py) {
  float eye[4], clip[4];
  const float in[4] = {x, y, z, 1.0f};
  for (int c = 0; c < 4; ++c) {
    eye[c] = 0.0f;
    for (int r = 0; r < 4; ++r) eye[c] += in[r] * modelView.m[r][c];
  }
  for (int c = 0; c < 4; ++c) {
    clip[c] = 0.0f;
    for (int r = 0; r < 4; ++r) clip[c] += eye[r] * projection.m[r][c];
  }
  if (clip[3] <= 0.0f) return false;
  px = static_cast<int>((clip[0] / clip[3] * 0.5f + 0.5f) * static_cast<float>(width));
  py = static_cast<int>((clip[1] / clip[3] * 0.5f + 0.5f) * static_cast<float>(height));
  return px >= 0 && px < width && py >= 0 && py < height;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(GameScreenshotKey, TheScreenshotKeyWritesANumberedTgaIntoTheScreenshotFolder) {
  test::CTempDir dir;
  const fs::path shots = dir.Path() / "Shots";
  fs::create_directories(shots);
  test::WriteFile(dir / "standard_game.feel",
                  "settings\n    Name Directories\n    Screenshots_directory " + shots.string() +
                      "\nend-variables\n"
                      "    Name Game\n    Show_commercial_screens 0\n    JPG_screenshots 0\n"
                      "end-variables\n\n");
  setenv("GAME_PROGRAM_DIR", dir.Folder().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  ASSERT_EQ(chdir(ENGINE_DATA_DIR), 0);

  const fs::path picture = shots / "screen_00000.tga";
  const uintmax_t complete = 18u + 3u * 640 * 480;
  bool looping = false;
  bool written = false;
  bool thirdPerson = false;
  bool boxFound = false;
  bool boxOnScreen = false;
  int boxX = 0, boxY = 0;
  std::thread user([&] {
    looping = WaitFor(
        [&] {
          return test::ReadFile(dir / "console_output.html").find("Entering the main loop") !=
                 std::string::npos;
        },
        60s);
    if (looping) {
      // Start-up made the third-person camera current before the main loop began.
      auto* camera = dynamic_cast<GameCamera*>(gCurrentCamera.get());
      thirdPerson = dynamic_cast<TPPGameCamera*>(gCurrentCamera.get()) != nullptr;
      std::this_thread::sleep_for(500ms);  // a few frames with the key up arm it
      // Where the demo box stands on the screen: its centre through the camera's last frame (the
      // camera and the box stand still, so the matrices read here are those of the picture).
      const CBaseObject* box = gObjectManager ? gObjectManager->FindObjectByName("Box_A") : nullptr;
      boxFound = box && camera;
      if (boxFound) {
        const Matrix& m = box->renderMatrix;
        boxOnScreen = ProjectToWindow(camera->lastModelView, camera->lastProjection, m.m[3][0], m.m[3][1],
                                      m.m[3][2], 640, 480, boxX, boxY);
      }
      SDL_Event down = Key(true, SDL_SCANCODE_F4);
      SDL_PushEvent(&down);
      std::this_thread::sleep_for(300ms);
      SDL_Event up = Key(false, SDL_SCANCODE_F4);
      SDL_PushEvent(&up);
      written = WaitFor([&] { return fs::exists(picture) && fs::file_size(picture) >= complete; }, 30s);
    }
    RequestGameQuit();
  });
  const int code = GameMain("window");
  user.join();

  ASSERT_TRUE(looping) << test::ReadFile(dir / "console_output.html");
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(written) << test::ReadFile(dir / "console_output.html");
  const std::string file = test::ReadFile(picture);
  ASSERT_GE(file.size(), 18u);
  const int width = static_cast<uint8_t>(file[12]) | (static_cast<uint8_t>(file[13]) << 8);
  const int height = static_cast<uint8_t>(file[14]) | (static_cast<uint8_t>(file[15]) << 8);
  EXPECT_EQ(file.substr(0, 12), std::string("\0\0\2\0\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(static_cast<uint8_t>(file[16]), 24);
  EXPECT_EQ(width, 640);  // the Game settings' screen size
  EXPECT_EQ(height, 480);
  EXPECT_EQ(file.size(), 18u + 3u * width * height);
  EXPECT_FALSE(fs::exists(shots / "screen_00001.tga"));  // one press, one picture
  // The frame began through the current camera, which cleared it to the demo scene's background
  // colour (0.2, 0.3, 0.5); the scene pass drew the demo box over it where the camera sees the box.
  EXPECT_TRUE(thirdPerson);
  ASSERT_TRUE(boxFound) << "the demo scene has the box Box_A";
  ASSERT_TRUE(boxOnScreen) << "the camera sees the box";
  auto isBackground = [&file](size_t i) {
    const int b = static_cast<uint8_t>(file[i]), g = static_cast<uint8_t>(file[i + 1]),
              r = static_cast<uint8_t>(file[i + 2]);
    return std::abs(b - 128) <= 2 && std::abs(g - 77) <= 2 && std::abs(r - 51) <= 2;
  };
  int background = 0;
  for (size_t i = 18; i + 2 < file.size(); i += 3) background += isBackground(i) ? 1 : 0;
  EXPECT_GT(background, width * height / 2) << "the clear colour is the scene's background";
  EXPECT_LT(background, width * height) << "something is drawn over the background";
  // The TGA rows run bottom to top, as GL's: the box's centre pixel is not the background.
  const size_t centre = 18 + 3 * (static_cast<size_t>(boxY) * static_cast<size_t>(width) + static_cast<size_t>(boxX));
  EXPECT_FALSE(isBackground(centre)) << "the box is drawn at (" << boxX << ", " << boxY << ")";
}

}  // namespace
