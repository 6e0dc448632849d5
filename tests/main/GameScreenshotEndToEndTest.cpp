// The real game on the demo data, run in this process so that the test can push the screenshot key
// (F4) into its SDL event queue; the picture of the demo scene lands in the folder of the Directories
// setting.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "game/Game.h"
#include "game/Program.h"
#include "render/camera/GameCamera.h"
#include "tests/main/InProcessInput.h"
#include "tests/support/TempDir.h"

namespace {

using test::WaitFor;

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

// Waits until the game's main loop has run `count` more frames (at most 30 s). The counter is the
// game's own, read from this thread while the loop writes it.
void WaitForFrames(uint32_t count) {
  const uint32_t start = std::atomic_ref<uint32_t>(gGame.CurrentFrame).load();
  WaitFor([&] { return std::atomic_ref<uint32_t>(gGame.CurrentFrame).load() - start >= count; });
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
  // An instance name of its own: other games of the suite may run at the same time.
  setenv("GAME_INSTANCE_NAME", ("stellwright-screenshot-key." + std::to_string(getpid())).c_str(), 1);
  ASSERT_EQ(chdir(ENGINE_DATA_DIR), 0);

  const fs::path picture = shots / "screen_00000.tga";
  const uintmax_t complete = 18u + 3u * 640 * 480;
  bool looping = false;
  bool written = false;
  bool thirdPerson = false;
  std::thread user([&] {
    looping = WaitFor([&] {
      return test::ReadFile(dir / "console_output.html").find("Entering the main loop") != std::string::npos;
    });
    if (looping) {
      // Start-up made the third-person camera current before the main loop began; once the first level
      // has loaded, its intro cutscene may already keep it aside for the cutscene camera.
      const CCamera* game = gGame.savedGameCamera ? gGame.savedGameCamera.get() : gCurrentCamera.get();
      thirdPerson = dynamic_cast<const TPPGameCamera*>(game) != nullptr;
      // The level's intro cutscene takes the game's keys while it plays: the key comes after it.
      WaitFor([&] {
        return test::ReadFile(dir / "console_output.html").find("Demo level: cutscene ended") !=
               std::string::npos;
      });
      // A few frames with the key up arm it; the key stays down for a few frames, however slow they
      // are (a loaded machine, the sanitizer build).
      WaitForFrames(3);
      SDL_Event down = Key(true, SDL_SCANCODE_F4);
      SDL_PushEvent(&down);
      WaitForFrames(3);
      SDL_Event up = Key(false, SDL_SCANCODE_F4);
      SDL_PushEvent(&up);
      written = WaitFor([&] { return fs::exists(picture) && fs::file_size(picture) >= complete; });
    }
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window");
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
  // colour (0.2, 0.3, 0.5). Behind the player the camera looks over the level: its floor, boxes and
  // columns stand below the top fifth of the frame, the pendulum swings on the left and the interface
  // draws at the edges only: the band along the top, right of the interface's bar, is the background.
  // The full-screen glow is on: with the scene's defaults the background glows by its green (detection
  // (0, 1, 0, 0)), the blur keeps an even glow even, and the composite adds it tinted by 0.5:
  // 0.2 + 0.5 x 0.3 x 0.2 = 0.23, 0.3 + 0.045 = 0.345, 0.5 + 0.075 = 0.575.
  EXPECT_TRUE(thirdPerson);
  int background = 0, middle = 0;
  // The band stops a few rows above the top fifth, where the blurred glow of what stands below may reach.
  for (int y = 412; y < 460; ++y) {  // TGA rows count from the bottom
    for (int x = 200; x < 560; ++x) {
      const size_t i = 18 + (static_cast<size_t>(y) * width + x) * 3;
      const int b = static_cast<uint8_t>(file[i]), g = static_cast<uint8_t>(file[i + 1]),
                r = static_cast<uint8_t>(file[i + 2]);
      background += std::abs(b - 147) <= 2 && std::abs(g - 88) <= 2 && std::abs(r - 59) <= 2 ? 1 : 0;
      ++middle;
    }
  }
  EXPECT_EQ(background, middle) << "the band along the top is the scene's background with its glow";
}

}  // namespace
