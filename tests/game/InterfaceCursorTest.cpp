// The user-interface screen's mouse-cursor textures, the loading-screen redraw and screens that scripts
// build through the user-interface package, drawn on a GL context of SDL's offscreen video with a
// "textures" mount holding textures/ui/.
#include <gtest/gtest.h>

#include <vector>

#include "core/log/ProcessInfo.h"
#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/tolua/ToLua.h"
#include "render/gl/GLState.h"
#include "render/textures/TextureManager.h"
#include "script/LuaSystem.h"
#include "tests/render/fonts/FontFixture.h"
#include "tests/support/ReferenceImage.h"
#include "ui/UserInterfaceElement.h"
#include "ui/UserInterfaceScreen.h"

namespace {

class InterfaceCursor : public test::FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    if (HasFatalFailure()) return;
    gGame.glContext = 0;
    gGame.displayWidth = kWidth;
    gGame.displayHeight = kHeight;
    gTextureManager = new CTextureManager();
    gTextureManager->LoadSystemTextures();
    // A 16 x 16 green cursor picture: 5 x 5 pixels of the 320 x 240 view.
    test::CRgbImage picture{16, 16, std::vector<uint8_t>(16 * 16 * 3)};
    for (int i = 0; i < 16 * 16; ++i) picture.rgb[i * 3 + 1] = 255;
    ASSERT_TRUE(test::WriteTga24(Path("textures/ui/cursor.tga"), picture));
  }
  void TearDown() override {
    gGame.AddInterfaceScreen(nullptr, true);
    if (gTextureManager) {
      gTextureManager->Release();
      delete gTextureManager;
      gTextureManager = nullptr;
    }
    gGame.glContext = -1;
    gGame.displayWidth = gGame.displayHeight = 0;
    FontFixture::TearDown();
  }
  static std::vector<uint8_t> ReadBack() {
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
  // Channel c of the pixel at (x, y), y from the top.
  static int At(const std::vector<uint8_t>& rgba, int x, int y, int c) {
    return rgba[((kHeight - 1 - y) * kWidth + x) * 4 + c];
  }
  static void Clear(float grey) {
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
};

TEST_F(InterfaceCursor, TheCurrentCursorIsDrawnAtTheCursorWithItsTopLeftCorner) {
  CLEUserInterfaceScreen screen;
  screen.LoadMouseCursor(2, "cursor.tga");
  const int id = screen.GetCursorTexture(2);
  ASSERT_GT(id, 0);
  EXPECT_EQ(id, gTextureManager->FindTexture("cursor.tga", TEXTURE_UI));
  screen.SetCurrentCursor(2);
  screen.SetCursorPosition(512, 384);  // pixel (160, 120)

  // The mouse is off: no cursor.
  Clear(0);
  screen.Render();
  EXPECT_EQ(At(ReadBack(), 162, 122, 1), 0);

  screen.EnableMouse(true);
  Clear(0);
  screen.Render();
  std::vector<uint8_t> frame = ReadBack();
  EXPECT_NEAR(At(frame, 160, 120, 1), 255, 2);
  EXPECT_NEAR(At(frame, 164, 124, 1), 255, 2);
  EXPECT_EQ(At(frame, 159, 122, 1), 0);  // left of the hot spot
  EXPECT_EQ(At(frame, 162, 119, 1), 0);  // above it
  EXPECT_EQ(At(frame, 166, 122, 1), 0);  // beyond its 16 units

  // Another slot, empty, draws nothing; a slot outside 0..7 selects none.
  for (int slot : {3, 8, -1}) {
    screen.SetCurrentCursor(slot);
    Clear(0);
    screen.Render();
    EXPECT_EQ(At(ReadBack(), 162, 122, 1), 0) << slot;
  }

  // Removing the cursor empties the slot and gives back its one bind and load, whatever was drawn.
  screen.RemoveMouseCursor(2);
  EXPECT_EQ(screen.GetCursorTexture(2), -1);
  EXPECT_EQ(gTextureManager->GetTexture(id)->bindRefCount, 0);
  EXPECT_EQ(gTextureManager->GetTexture(id)->loadRefCount, 0);
  EXPECT_EQ(gTextureManager->GetTexture(id)->status, TEXTURE_RELEASABLE);
  screen.SetCurrentCursor(2);
  Clear(0);
  screen.Render();
  EXPECT_EQ(At(ReadBack(), 162, 122, 1), 0);
  screen.LoadMouseCursor(9, "cursor.tga");  // no such slot: ignored
  EXPECT_EQ(screen.GetCursorTexture(9), -1);
}

TEST_F(InterfaceCursor, TheScreenReleasesItsCursorsWhenDestroyed) {
  int id = -1;
  {
    CLEUserInterfaceScreen screen;
    screen.LoadMouseCursor(0, "cursor.tga");
    id = screen.GetCursorTexture(0);
    ASSERT_GT(id, 0);
    ASSERT_NE(gTextureManager->GetTexture(id)->glName, 0u);
    EXPECT_EQ(gTextureManager->GetTexture(id)->bindRefCount, 1);
  }
  // Released: on the manager's released list, its GL texture freed when space is wanted.
  EXPECT_EQ(gTextureManager->GetTexture(id)->bindRefCount, 0);
  EXPECT_EQ(gTextureManager->GetTexture(id)->loadRefCount, 0);
  EXPECT_EQ(gTextureManager->GetTexture(id)->status, TEXTURE_RELEASABLE);
}

TEST_F(InterfaceCursor, TheLoadingScreenDrawsAProgressScreenAloneOnBlack) {
  CLEUserInterfaceScreen screen;
  // Interface (256, 192) to (512, 384): pixels (80, 60) to (160, 120).
  auto* red = new CLEUserInterfaceElement(256, 192, 256, 192);
  red->SetColor(1, 0, 0, 1);
  screen.Add(red);
  gGame.AddInterfaceScreen(&screen, true);

  // Without supportsProgress the loading display leaves the frame alone.
  Clear(0.4f);
  gGame.RenderLoadingScreen();
  EXPECT_NEAR(At(ReadBack(), 100, 80, 0), 102, 2);

  screen.supportsProgress = true;
  Clear(0.4f);
  gGame.RenderLoadingScreen();
  const std::vector<uint8_t> frame = ReadBack();
  EXPECT_EQ(At(frame, 100, 80, 0), 255);
  EXPECT_EQ(At(frame, 100, 80, 1), 0);
  EXPECT_EQ(At(frame, 40, 30, 0), 0);  // black, not the grey drawn before
  EXPECT_EQ(At(frame, 200, 200, 1), 0);
  delete red;  // the script's to delete; there is no script here
}

// A script state beside the GL context, with a manual clock for the game time.
class ScriptedInterface : public InterfaceCursor {
 protected:
  void SetUp() override {
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    InterfaceCursor::SetUp();
    if (HasFatalFailure()) return;
    gEngineMode = ENGINE_LOCAL_GAME;
    gLua.Start(0);
    Frame(0);
  }
  void TearDown() override {
    gGame.AddInterfaceScreen(nullptr, true);
    gLua.Close();
    gLua.SetRunFlag(false);
    InterfaceCursor::TearDown();
    platform::SetPerformanceClock(nullptr);
    // The timer took the manual clock's frequency: it is made again on the real clock.
    gGlobalTimer = CGlobalTimer();
  }
  void Run(const std::string& text) { ASSERT_EQ(gLua.DoString(text.c_str()), 0) << text; }
  void Frame(double seconds) {
    clock_.Set(1'000'000 + static_cast<int64_t>(seconds * 1e6 + 0.5));
    gGlobalTimer.SetLastFrameTime(gGlobalTimer.GetTime());
  }
  CLEUserInterfaceScreen* Screen(const char* global) {
    lua_getglobal(gLua.GetState(), global);
    void* p = tolua_getusertype(gLua.GetState(), -1, nullptr);
    lua_pop(gLua.GetState(), 1);
    return static_cast<CLEUserInterfaceScreen*>(static_cast<CLuaElement*>(p));
  }
  platform::CManualClock clock_{1'000'000, 1'000'000};
};

TEST_F(ScriptedInterface, AChildDeletedFromLuaIsGoneFromTheNextFrame) {
  Run("screen = CLEUserInterfaceScreen:new()\n"
      "panel = CLEUserInterfaceElement:new(0, 0, 1024, 768)\n"
      "panel:SetTransparent(1)\n"
      "screen:Add(panel)\n"
      "red = CLEUserInterfaceElement:new(256, 192, 256, 192)\n"
      "red:SetColor(1, 0, 0, 1)\n"
      "panel:AddChild(red)");
  gGame.AddInterfaceScreen(Screen("screen"), true);
  Clear(0);
  gGame.GetCurrentScreen()->Render();
  EXPECT_EQ(At(ReadBack(), 100, 80, 0), 255);
  Run("red:delete()\n"
      "n = panel:GetElementCount()");
  Clear(0);
  gGame.GetCurrentScreen()->Render();
  EXPECT_EQ(At(ReadBack(), 100, 80, 0), 0);
  Run("assert(n == 0) screen:delete()");
  EXPECT_EQ(gGame.GetCurrentScreen(), nullptr);  // the game forgets a deleted current screen
}

TEST_F(ScriptedInterface, AnElementMovedByAnActionIsDrawnWhereTheGameTimePutsIt) {
  // A 64 x 64 green square slides from x 0 to x 512 in 2 s; at 1 s it covers x 256..320.
  Run("screen = CLEUserInterfaceScreen:new()\n"
      "square = CLEUserInterfaceElement:new(0, 0, 64, 64)\n"
      "square:SetColor(0, 1, 0, 1)\n"
      "screen:Add(square)\n"
      "square:AddUIAction(CLEUIActionPosition:new(2, 512, 0))");
  gGame.AddInterfaceScreen(Screen("screen"), true);
  Clear(0);
  gGame.GetCurrentScreen()->Render();
  Frame(1);
  Clear(0);
  gGame.GetCurrentScreen()->Render();
  // Interface x 256..320, y 0..64: pixels 80..100, 0..20 of 320 x 240.
  const std::vector<uint8_t> frame = ReadBack();
  EXPECT_EQ(At(frame, 81, 10, 1), 255);
  EXPECT_EQ(At(frame, 99, 19, 1), 255);
  EXPECT_EQ(At(frame, 79, 10, 1), 0);
  EXPECT_EQ(At(frame, 101, 10, 1), 0);
  EXPECT_EQ(At(frame, 10, 10, 1), 0);  // no longer at the start
  Run("screen:delete()");
}

}  // namespace
