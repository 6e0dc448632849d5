// CGame::PlayIntroVideo: an intro video played to its end in the main window, skippable.

#include <algorithm>
#include <cstdio>

#include "game/Game.h"
#include "game/Program.h"
#include "platform/window/Cursor.h"
#include "platform/window/KeyCodes.h"
#include "platform/window/WindowMessage.h"
#include "render/gl/RenderContext.h"
#include "render/video/VideoPlayer.h"

namespace {

// Keys that skip the video.
bool IsSkipKey(uintptr_t virtualKey) {
  return virtualKey == platform::VK_ESCAPE || virtualKey == platform::VK_RETURN ||
         virtualKey == platform::VK_SPACE;
}

}  // namespace

void CGame::PlayIntroVideo(int n) {
  char name[32];
  std::snprintf(name, sizeof(name), "commercial_video_%02d", n);
  platform::SetCursorVisible(false);
  if (glContext >= 0) MakeGLContextCurrent(glContext, false);
  PlayAviVideo(name);
  // The player ends the video at its end, at an error or a second past its length, so the wait is
  // bounded. Between frames (at most every 100 ms) the window's messages are pumped.
  while (!IsVideoFinished()) {
    // A quit request ends the video at once.
    if (IsGameQuitRequested()) {
      AbortVideo();
      break;
    }
    const int wait = std::clamp(UpdateVideo(), 1, 100);
    if (IsVideoFinished()) break;
    platform::WaitMessage(wait);
    platform::CWindowMessage message;
    while (platform::PeekMessage(message)) {
      if (message.message == platform::WM_QUIT) {
        // The main loop still has to see the quit.
        AbortVideo();
        platform::PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      if ((message.message == platform::WM_KEYDOWN || message.message == platform::WM_SYSKEYDOWN) &&
          IsSkipKey(message.wParam)) {
        AbortVideo();
        continue;
      }
      // A closed window takes the video's picture with it.
      if (message.message == platform::WM_CLOSE || message.message == platform::WM_DESTROY) AbortVideo();
      platform::DispatchMessage(message);
    }
  }
}
