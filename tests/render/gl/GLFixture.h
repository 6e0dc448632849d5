#pragma once
// A started console, an offscreen GL window and, at the end, every slot released and the renderer shut
// down, so each test starts with no context.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "render/gl/RenderContext.h"
#include "tests/core/log/ConsoleFixture.h"

namespace test {

class GLFixture : public ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    StartConsole();
    ASSERT_TRUE(platform::StartVideo()) << platform::GetVideoError();
    // The window's format is fixed when it is made: an alpha channel has to be asked for before.
    if (requestAlphaBits_) SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, requestAlphaBits_);
    ASSERT_TRUE(window_.Create(platform::CWindowDesc{"gl", windowWidth_, windowHeight_, false, 32}, nullptr))
        << platform::GetVideoError();
  }
  void TearDown() override {
    for (int i = 0; i < kRenderingContextCount; ++i) {
      int index = i;
      DeleteGLContext(index);
    }
    ShutdownRenderer();
    window_.Destroy();
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    gEngineMode = ENGINE_LOCAL_GAME;
    ConsoleFixture::TearDown();
  }
  // The console's lines so far.
  std::vector<std::string> Lines() {
    console_->Flush();
    std::vector<std::string> lines;
    for (int i = 0; i < console_->GetLineCount(); ++i) lines.emplace_back(console_->GetLine(i));
    return lines;
  }
  int CountLines(const std::string& prefix) {
    int count = 0;
    for (const std::string& line : Lines()) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
  }
  int CreateFirst() { return CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false); }

  platform::CMainWindow window_;
  int requestAlphaBits_ = 0;  // set before SetUp for a window with an alpha channel
  int windowWidth_ = 320;     // set before SetUp for another window size
  int windowHeight_ = 240;
};

}  // namespace test
