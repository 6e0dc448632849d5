// The current user-interface screen in the game's render, on a GL context of SDL's offscreen video: the
// screen drawn in interface space over the scene and over the camera's screen overlay, and a full-screen
// screen drawn alone on black.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "cutscene/Cutscene.h"
#include "game/Game.h"
#include "render/camera/CutsceneCamera.h"
#include "tests/render/gl/GLFixture.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ReferenceImage.h"
#include "ui/UserInterfaceElement.h"
#include "ui/UserInterfaceScreen.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class GameInterface : public test::GLFixture {
 protected:
  void SetUp() override {
    GLFixture::SetUp();
    if (HasFatalFailure()) return;
    gGame.glContext = CreateFirst();
    ASSERT_EQ(gGame.glContext, 0);
    gGame.displayWidth = kWidth;
    gGame.displayHeight = kHeight;
    glViewport(0, 0, kWidth, kHeight);
  }
  void TearDown() override {
    gGame.AddInterfaceScreen(nullptr, true);
    gGame.glContext = -1;
    gGame.displayWidth = gGame.displayHeight = 0;
    GLFixture::TearDown();
  }
  // The grey stands for the scene the frame drew before the interface.
  static void ClearGrey() {
    glClearColor(0.4f, 0.4f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  static test::CRgbImage ReadFrame() { return test::ReadBackBuffer(kWidth, kHeight); }
  static const uint8_t* At(const test::CRgbImage& image, int x, int y) {
    return &image.rgb[(y * kWidth + x) * 3];
  }
};

TEST_F(GameInterface, TheScreenDrawsItsElementOverTheSceneAndAFullScreenOneAlone) {
  CLEUserInterfaceScreen screen;
  // Interface (256, 192) to (512, 384): pixels (80, 60) to (160, 120) in 320 x 240.
  auto* red = new CLEUserInterfaceElement(256, 192, 256, 192);
  red->SetColor(1, 0, 0, 1);
  screen.Add(red);
  gGame.AddInterfaceScreen(&screen, true);
  ASSERT_EQ(gGame.GetCurrentScreen(), &screen);

  ClearGrey();
  gGame.Render(false);
  const test::CRgbImage frame = ReadFrame();
  test::ExpectMatchesReference(std::string(ENGINE_FIXTURES_DIR) + "/frontend", "interface_red_quad", frame);
  EXPECT_EQ(At(frame, 80, 60)[0], 255);
  EXPECT_EQ(At(frame, 80, 60)[1], 0);
  EXPECT_EQ(At(frame, 159, 119)[0], 255);
  EXPECT_NEAR(At(frame, 160, 120)[0], 102, 2);  // the scene's grey
  EXPECT_NEAR(At(frame, 79, 60)[0], 102, 2);

  // Full screen: the scene is not drawn, the frame is black under the interface.
  screen.SetFullScreen(true);
  ClearGrey();
  gGame.Render(false);
  const test::CRgbImage alone = ReadFrame();
  EXPECT_EQ(At(alone, 100, 100)[0], 255);
  EXPECT_EQ(At(alone, 10, 10)[0], 0);
  EXPECT_EQ(At(alone, 10, 10)[1], 0);

  // Without the interface flag the frame draws no interface.
  screen.SetFullScreen(false);
  gGame.RenderUIScreen(false);
  ClearGrey();
  gGame.Render(false);
  EXPECT_NEAR(At(ReadFrame(), 100, 100)[0], 102, 2);
  gGame.RenderUIScreen(true);
  gGame.AddInterfaceScreen(nullptr, true);
  delete red;
}

// A cutscene's letterbox bars are the camera's screen overlay: the interface (the subtitles) is drawn
// after them, so an element in a bar's rows stays visible.
TEST_F(GameInterface, TheInterfaceIsDrawnOverTheCamerasLetterboxBars) {
  // 320 x 240 is narrower than 2:1: a 320 x 160 picture with black bars of 40 rows above and below.
  gCurrentCamera = std::make_unique<CutsceneCamera>(kWidth, kHeight);
  gCurrentCamera->SetViewport(kWidth, kHeight, 0, 0);
  CLEUserInterfaceScreen screen;
  // Interface (256, 704) to (768, 768): pixels (80, 220) to (240, 240), inside the lower bar.
  auto* subtitle = new CLEUserInterfaceElement(256, 704, 512, 64);
  subtitle->SetColor(1, 0, 0, 1);
  screen.Add(subtitle);
  gGame.AddInterfaceScreen(&screen, true);

  gGame.Render(false);
  const test::CRgbImage frame = ReadFrame();
  gGame.AddInterfaceScreen(nullptr, true);
  gCurrentCamera.reset();
  delete subtitle;

  // The element over the bar.
  for (const auto& at : {std::pair{80, 220}, std::pair{160, 230}, std::pair{239, 239}}) {
    EXPECT_EQ(At(frame, at.first, at.second)[0], 255) << at.first << ", " << at.second;
    EXPECT_EQ(At(frame, at.first, at.second)[1], 0) << at.first << ", " << at.second;
  }
  // The bars beside and above it are black; the picture between them is the camera's clear colour.
  for (const auto& at : {std::pair{40, 230}, std::pair{300, 220}, std::pair{160, 10}}) {
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(At(frame, at.first, at.second)[c], 0) << at.first << ", " << at.second;
  }
  EXPECT_GT(At(frame, 160, 120)[0], 0);
}

// During a cutscene the screen fade is drawn last, over the interface; a cutscene that does not keep the
// interface (SwitchUI 0) has none drawn.
TEST_F(GameInterface, ACutscenesFadeCoversTheInterfaceAndOneWithoutTheInterfaceDrawsNone) {
  gCurrentCamera = std::make_unique<CutsceneCamera>(kWidth, kHeight);
  gCurrentCamera->SetViewport(kWidth, kHeight, 0, 0);
  CLEUserInterfaceScreen screen;
  auto* red = new CLEUserInterfaceElement(256, 192, 256, 192);  // pixels (80, 60) to (160, 120)
  red->SetColor(1, 0, 0, 1);
  screen.Add(red);
  gGame.AddInterfaceScreen(&screen, true);
  gGame.cutscene = new CCutscene();

  // Black at full strength: nothing shows, the interface neither.
  CCutscene::ScreenFadeColour[3] = 1.0f;
  gGame.Render(false);
  const test::CRgbImage black = ReadFrame();
  for (const auto& at : {std::pair{100, 100}, std::pair{160, 120}, std::pair{10, 10}}) {
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(At(black, at.first, at.second)[c], 0) << at.first << ", " << at.second;
  }
  // No fade: the interface shows while the cutscene keeps it, and not when it does not.
  CCutscene::ScreenFadeColour[3] = 0.0f;
  gGame.Render(false);
  EXPECT_EQ(At(ReadFrame(), 100, 100)[0], 255);
  gGame.cutscene->SwitchUI = 0;
  gGame.Render(false);
  const test::CRgbImage without = ReadFrame();
  EXPECT_EQ(At(without, 100, 100)[0], At(without, 170, 100)[0]) << "the picture, not the red element";
  EXPECT_EQ(At(without, 100, 100)[1], At(without, 170, 100)[1]);

  delete gGame.cutscene;
  gGame.cutscene = nullptr;
  gGame.AddInterfaceScreen(nullptr, true);
  gCurrentCamera.reset();
  delete red;
}

}  // namespace
