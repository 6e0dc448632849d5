#pragma once
// What the timed GL benchmark programs share: their "--name=value" options, the clock, the median of
// the runs, and the small window with its GL context they draw into.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "render/gl/RenderContext.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The value of "--name=value" on the command line, else the fallback.
inline int Option(int argc, char** argv, const char* name, int fallback) {
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
      return std::atoi(argv[i] + length + 1);
  }
  return fallback;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Starts the video layer, opens the window and makes its GL context current, printing the renderer.
// False (with the reason on stderr) when there is no video or no context.
inline bool OpenGLWindow(platform::CMainWindow& window, const char* title, int width, int height) {
  if (!platform::StartVideo()) {
    std::fprintf(stderr, "no video: %s\n", platform::GetVideoError());
    return false;
  }
  platform::CWindowDesc desc;
  desc.title = title;
  desc.width = width;
  desc.height = height;
  if (!window.Create(desc, nullptr) || CreateGLContext(window.GetSDLWindow(), 0, 0, 0, 0, false) < 0) {
    std::fprintf(stderr, "no GL context: %s\n", platform::GetVideoError());
    return false;
  }
  std::printf("%s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  return true;
}

}  // namespace bench
