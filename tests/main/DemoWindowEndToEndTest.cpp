// The game's window on a real X display (an Xvfb server the test starts, software GL): the window asks
// the window manager to keep the size the settings give it (640 x 480: its minimum and maximum size
// hints), and when a size is forced on it from outside (another X client resizes it to 900 x 600, as a
// tiling window manager does) the picture fills the whole window: the view takes the window's size.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "game/Program.h"
#include "tests/main/DemoLevelDriver.h"
#include "tests/main/InProcessInput.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// An Xvfb server on a display number it chooses itself (-displayfd); stopped with the object.
class CVirtualDisplay {
 public:
  CVirtualDisplay() {
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "/usr/bin/Xvfb", fd = "-displayfd", three = "3", screen = "-screen", zero = "0",
                size = "1280x1024x24", noTcp = "-nolisten", tcp = "tcp";
    char* argv[] = {program.data(), fd.data(),    three.data(), screen.data(), zero.data(),
                    size.data(),    noTcp.data(), tcp.data(),   nullptr};
    const bool spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe[1]);
    if (!spawned) {
      pid_ = -1;
      close(pipe[0]);
      return;
    }
    // The server writes its display number once it takes connections (the read waits for it).
    char number[16] = {};
    size_t got = 0;
    while (got + 1 < sizeof number) {
      const ssize_t n = read(pipe[0], number + got, sizeof number - 1 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (std::memchr(number, '\n', got)) break;
    }
    close(pipe[0]);
    if (got > 0 && number[0] >= '0' && number[0] <= '9') name_ = ":" + std::to_string(std::atoi(number));
  }
  ~CVirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  CVirtualDisplay(const CVirtualDisplay&) = delete;
  CVirtualDisplay& operator=(const CVirtualDisplay&) = delete;

  // ":<number>", empty when the server did not start.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The top-level window with the title, searched from the root; 0 when there is none.
Window FindWindow(Display* display, Window at, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, at, &name) && name) {
    const bool found = std::strcmp(name, title) == 0;
    XFree(name);
    if (found) return at;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, at, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = FindWindow(display, children[i], title);
  if (children) XFree(children);
  return found;
}

// The share of the picture's pixels in the columns [x0, x1) that are not black.
double LitShare(const test::CRgbImage& image, int x0, int x1) {
  int lit = 0, all = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = x0; x < x1; ++x, ++all) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      lit += p[0] > 8 || p[1] > 8 || p[2] > 8;
    }
  return all ? static_cast<double>(lit) / all : 0.0;
}

// The rows [y0, y1) instead.
double LitRows(const test::CRgbImage& image, int y0, int y1) {
  int lit = 0, all = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < image.width; ++x, ++all) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      lit += p[0] > 8 || p[1] > 8 || p[2] > 8;
    }
  return all ? static_cast<double>(lit) / all : 0.0;
}

// The window resized from outside at frame 20; the game's pictures of its whole view at frames 15 and 40,
// the window's pixels read from the display at frame 45.
constexpr int kResize = 20, kLast = 45;
constexpr const char* kWindowDriver = DEMO_DRIVER_HEAD
    "gDemoGuardCalm = 1\n" DEMO_HOLD_FUNCTION
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 15 then gGame:RenderToBackBufferAndMakeScreenshot('window_before.tga', 0, 0) end\n"
    "  if e2eFrame == 40 then gGame:RenderToBackBufferAndMakeScreenshot('window_after.tga', 0, 0) end\n"
    "  if e2eFrame == 20 or e2eFrame == 45 then Hold(e2eFrame) end\n"
    "end\n";

class DemoWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::AppendDemoDriver(data_, kWindowDriver);
    test::WriteDemoLocalSettings(program_);
    ASSERT_TRUE(test::EnterDemoRun(program_, data_, "stellwright-demo-window." + std::to_string(getpid())));
    const char* video = std::getenv("SDL_VIDEODRIVER");
    video_ = video ? video : "";
  }
  void TearDown() override {
    // The other tests of this program run on the offscreen driver again.
    setenv("SDL_VIDEODRIVER", video_.empty() ? "offscreen" : video_.c_str(), 1);
    unsetenv("DISPLAY");
    ASSERT_TRUE(test::LeaveDemoRun());
  }

  test::CTempDir program_;
  test::CTempDir data_;
  std::string video_;
};

TEST_F(DemoWindow, AWindowResizedFromOutsideShowsTheWholePicture) {
  CVirtualDisplay server;
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start (tools/packages.txt lists xvfb)";
  setenv("DISPLAY", server.Name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  bool held = false, found = false;
  test::CRgbImage shown;  // the window's pixels at the end, top row first
  long minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  std::thread user([&] {
    held = test::AtHeldFrame(data_.Path(), kResize, [&] {
      Display* display = XOpenDisplay(server.Name().c_str());
      if (!display) return;
      const Window window = FindWindow(display, DefaultRootWindow(display), "Tavikmoor");
      found = window != 0;
      if (found) {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(display, window, &hints, &supplied)) {
          if (hints.flags & PMinSize) minWidth = hints.min_width, minHeight = hints.min_height;
          if (hints.flags & PMaxSize) maxWidth = hints.max_width, maxHeight = hints.max_height;
        }
        XResizeWindow(display, window, 900, 600);
        XSync(display, False);
      }
      XCloseDisplay(display);
    });
    // What the window shows, read from the display as any other client (a screen grabber) reads it.
    held = held && test::AtHeldFrame(data_.Path(), kLast, [&] {
             if (Display* display = XOpenDisplay(server.Name().c_str())) {
               if (const Window window = FindWindow(display, DefaultRootWindow(display), "Tavikmoor")) {
                 XWindowAttributes attributes{};
                 XGetWindowAttributes(display, window, &attributes);
                 shown.width = attributes.width;
                 shown.height = attributes.height;
                 if (XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(shown.width),
                                               static_cast<unsigned>(shown.height), AllPlanes, ZPixmap)) {
                   shown.rgb.resize(static_cast<size_t>(shown.width) * shown.height * 3);
                   for (int y = 0; y < shown.height; ++y)
                     for (int x = 0; x < shown.width; ++x) {
                       const unsigned long pixel = XGetPixel(image, x, y);
                       uint8_t* p = &shown.rgb[(static_cast<size_t>(y) * shown.width + x) * 3];
                       p[0] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
                       p[1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
                       p[2] = static_cast<uint8_t>(pixel & image->blue_mask);
                     }
                   XDestroyImage(image);
                 }
               }
               XCloseDisplay(display);
             }
             RequestGameQuit();
           });
    if (!held) RequestGameQuit();
  });
  const int code = test::RunGameMain("window");
  user.join();
  const std::string log = test::ReadFile(program_ / "console_output.html");
  ASSERT_TRUE(held) << log;
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(found) << "no window titled Tavikmoor";
  // The size the settings give it, which the window asks to keep.
  EXPECT_EQ(minWidth, 640);
  EXPECT_EQ(minHeight, 480);
  EXPECT_EQ(maxWidth, 640);
  EXPECT_EQ(maxHeight, 480);
  EXPECT_NE(log.find("The window's client area is 900x600: the view takes that size"), std::string::npos)
      << log;
  // The window shows the scene to every edge: the columns right of 640 and the rows above 480 (the top
  // of the window) are lit as much as the rest.
  ASSERT_EQ(shown.width, 900);
  ASSERT_EQ(shown.height, 600);
  EXPECT_GT(LitShare(shown, 0, 640), 0.95);
  EXPECT_GT(LitShare(shown, 660, 900), 0.95);
  EXPECT_GT(LitRows(shown, 0, 100), 0.95);
  EXPECT_GT(LitRows(shown, 500, 600), 0.95);
  // The game's own pictures of its view: the settings' size before, the window's after.
  test::CRgbImage before, after;
  ASSERT_TRUE(test::ReadTga24((program_ / "window_before.tga").string(), before)) << log;
  ASSERT_TRUE(test::ReadTga24((program_ / "window_after.tga").string(), after)) << log;
  EXPECT_EQ(before.width, 640);
  EXPECT_EQ(before.height, 480);
  EXPECT_EQ(after.width, 900);
  EXPECT_EQ(after.height, 600);
}

}  // namespace
