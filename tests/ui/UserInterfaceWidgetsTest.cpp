// The widgets drawn on a GL context of SDL's offscreen video (Mesa llvmpipe), with real textures, the
// real font manager on DejaVu Sans and a real Lua state: picture animation and crop, the progress bar's
// cut fill, the screen-mask multitexture, the bio radar's trails and its safety with deleted objects and
// odd settings, text layout and wrapping, and the demo interface script of data/. Frames are compared
// with reference images under tests/fixtures/ui.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/RenderingFeel.h"
#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/tolua/ToLua.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "render/fonts/FontManager.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderContext.h"
#include "render/textures/GLTexture.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTypes.h"
#include "script/LuaSystem.h"
#include "tests/core/settings/SettingsFixture.h"
#include "tests/render/textures/TextureFiles.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ReferenceImage.h"
#include "ui/UserInterfaceBioRadar.h"
#include "ui/UserInterfacePicture.h"
#include "ui/UserInterfaceScreen.h"
#include "ui/UserInterfaceText.h"

namespace {

// 256 x 192 pixels: one pixel is four interface units.
constexpr int kWidth = 256;
constexpr int kHeight = 192;

struct Rgb {
  uint8_t r, g, b;
};

// A 24-bit TGA of vertical bands, left to right (the file stores blue first, bottom row first).
std::string Bands(int width, int height, const std::vector<Rgb>& bands) {
  std::vector<uint8_t> pixels;
  const int bandWidth = width / static_cast<int>(bands.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = bands[std::min<size_t>(x / bandWidth, bands.size() - 1)];
      pixels.insert(pixels.end(), {c.b, c.g, c.r});
    }
  }
  return test::MakeTga(width, height, 24, pixels);
}

class Widgets : public test::SettingsFixture {
 protected:
  void SetUp() override {
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    SettingsFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(platform::StartVideo()) << platform::GetVideoError();
    ASSERT_TRUE(window_.Create(platform::CWindowDesc{"widgets", kWidth, kHeight, false, 32}, nullptr))
        << platform::GetVideoError();
    gGame.glContext = CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false);
    ASSERT_EQ(gGame.glContext, 0);
    gGame.displayWidth = kWidth;
    gGame.displayHeight = kHeight;
    glViewport(0, 0, kWidth, kHeight);
    // Exact texels: no compression, no filtering.
    gRenderingFeel->Use_texture_compression_extension_if_available = 0;
    gRenderingFeel->Texture_filtering = 0;

    for (const char* name : {"dummy.tga", "ShadowGradient_NoCompressionClamp.tga",
                             "ShadowMask_NoCompressionClamp.tga", "ShadowCircle_Clamp.tga", "fonts.tga"}) {
      Put(std::string("textures/system/") + name, Bands(8, 8, {{255, 0, 255}}));
    }
    Put("textures/ui/_system.ttf", test::ReadFile(std::string(kDataDir) + "/textures/ui/_system.ttf"));
    Put("textures/ui/strip.tga", Bands(256, 64, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}));
    Put("textures/ui/wide.tga", Bands(128, 32, {{255, 255, 0}}));
    Put("textures/ui/back.tga", Bands(64, 16, {{0, 0, 160}}));
    Put("textures/ui/fill.tga", Bands(64, 16, {{255, 0, 0}, {255, 255, 0}}));
    Put("textures/ui/white.tga", Bands(8, 8, {{255, 255, 255}}));
    Put("textures/ui/red.tga", Bands(16, 16, {{255, 0, 0}}));
    Put("textures/ui/mask.tga", Bands(16, 16, {{0, 0, 0}, {255, 255, 255}}));
    ASSERT_TRUE(fs_.MountDirectory("textures", Path("textures").c_str()));

    textures_ = std::make_unique<CTextureManager>();
    gTextureManager = textures_.get();
    textures_->LoadSystemTextures();
    fonts_ = std::make_unique<CFontManager>();
    gFontManager = fonts_.get();
    fonts_->AddFont("dialog", "_system.ttf", 16, false);

    Put("globals/scripts/.keep", "");
    Put("scenes/.keep", "");
    fs_.MountDirectory("scenes", Path("scenes").c_str());
    gLua.Start(0);
    Frame(0);
  }
  void TearDown() override {
    gLua.Close();
    gLua.SetRunFlag(false);
    gFontManager = nullptr;
    fonts_.reset();
    gTextureManager = nullptr;
    textures_.reset();
    gHeldTextures.clear();
    for (int i = 0; i < kRenderingContextCount; ++i) {
      int index = i;
      DeleteGLContext(index);
    }
    ShutdownRenderer();
    window_.Destroy();
    gGame.glContext = -1;
    gGame.displayWidth = gGame.displayHeight = 0;
    SettingsFixture::TearDown();
    platform::SetPerformanceClock(nullptr);
  }
  void Frame(double seconds) {
    clock_.Set(1'000'000 + static_cast<int64_t>(seconds * 1e6 + 0.5));
    gGlobalTimer.SetLastFrameTime(gGlobalTimer.GetTime());
  }
  // Clears to black and draws the screen.
  static void Draw(CLEUserInterfaceScreen& screen) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screen.Render();
  }
  static test::CRgbImage ReadFrame() { return test::ReadBackBuffer(kWidth, kHeight); }
  // The pixel at (x, y) from the top left as "r g b".
  static std::string At(const test::CRgbImage& image, int x, int y) {
    const uint8_t* p = &image.rgb[(y * kWidth + x) * 3];
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
  }
  static std::string Fixtures() { return std::string(ENGINE_FIXTURES_DIR) + "/ui"; }
  static constexpr const char* kDataDir = ENGINE_DATA_DIR;

  platform::CManualClock clock_{1'000'000, 1'000'000};
  platform::CMainWindow window_;
  std::unique_ptr<CTextureManager> textures_;
  std::unique_ptr<CFontManager> fonts_;
};

TEST_F(Widgets, AnAnimatedPictureShowsItsFrameModuloTheCountAndACropScalesItsSize) {
  CLEUserInterfaceScreen screen;
  auto* strip = new CLEUserInterfacePicture("strip.tga", 100, 100);
  EXPECT_FLOAT_EQ(strip->SizeX(), 256);
  EXPECT_FLOAT_EQ(strip->SizeY(), 64);
  strip->DefineAnimation(64, 64, 4);
  EXPECT_TRUE(strip->IsAnimated());
  EXPECT_EQ(strip->FramesPerRow(), 4);
  EXPECT_FLOAT_EQ(strip->SizeX(), 64);
  EXPECT_FLOAT_EQ(strip->SizeY(), 64);
  strip->SetAnimationFrame(5);
  EXPECT_EQ(strip->CurrentFrame(), 1);
  screen.Add(strip);
  Draw(screen);
  const test::CRgbImage frame = ReadFrame();
  // Interface (100, 100)-(164, 164): pixels 25..40; frame 1 is the green band.
  EXPECT_EQ(At(frame, 32, 32), "0 255 0");
  EXPECT_EQ(At(frame, 25, 25), "0 255 0");
  EXPECT_EQ(At(frame, 40, 40), "0 255 0");
  EXPECT_EQ(At(frame, 41, 32), "0 0 0");
  EXPECT_FLOAT_EQ(strip->TextureRect()[0], 0.25f);
  EXPECT_FLOAT_EQ(strip->TextureRect()[2], 0.5f);
  strip->SetAnimationFrame(3);
  Draw(screen);
  EXPECT_EQ(At(ReadFrame(), 32, 32), "255 255 255");

  CLEUserInterfacePicture wide("wide.tga");
  wide.SetScale(2);
  wide.Crop(0, 0, 0.5, 1);
  EXPECT_FLOAT_EQ(wide.SizeX(), 128);
  EXPECT_FLOAT_EQ(wide.SizeY(), 64);
  // A failed load leaves the dummy's index 0: SetTexture answers false, but the layer draws the dummy.
  EXPECT_FALSE(wide.SetTexture("missing.tga", 2));
  EXPECT_TRUE(wide.SetTexture("red.tga", 3));
  EXPECT_EQ(wide.GetTextureIndex(1), -1);
  // Destroying releases every layer's bind reference.
  CTexture* red = textures_->GetTexture(wide.GetTextureIndex(3));
  ASSERT_NE(red, nullptr);
  const int binds = red->bindRefCount;
  {
    CLEUserInterfacePicture other("red.tga");
    EXPECT_EQ(red->bindRefCount, binds + 1);
  }
  EXPECT_EQ(red->bindRefCount, binds);
}

TEST_F(Widgets, AProgressBarCutsItsFillAndDrawsOnlyItsBackgroundBelowTheMinimum) {
  CLEUserInterfaceScreen screen;
  // 64 x 16 texels at scale 4: interface (64, 64)-(320, 128), pixels (16, 16)-(80, 32).
  auto* bar = new CLEUserInterfaceProgressBar("fill.tga", "back.tga", 64, 64);
  bar->SetScale(4);
  EXPECT_FLOAT_EQ(bar->SizeX(), 256);
  screen.Add(bar);
  const struct {
    float value;
    const char* left;   // pixel (20, 24)
    const char* right;  // pixel (76, 24)
    const char* reference;
  } cases[] = {
      {150, "255 0 0", "255 255 0", "progress_full"},
      {50, "255 0 0", "0 0 160", "progress_half"},
      {-1, "0 0 160", "0 0 160", "progress_empty"},
  };
  for (const auto& c : cases) {
    bar->SetCurrentValue(c.value);
    Draw(screen);
    const test::CRgbImage frame = ReadFrame();
    test::ExpectMatchesReference(Fixtures(), c.reference, frame);
    EXPECT_EQ(At(frame, 20, 24), c.left) << c.value;
    EXPECT_EQ(At(frame, 76, 24), c.right) << c.value;
    EXPECT_FLOAT_EQ(bar->CurrentValue(), c.value);  // not clamped
    EXPECT_EQ(bar->BlendMode(), R_ALPHA);           // drawing keeps the element's blend mode
  }
  // Half full shows the fill's left half only: cut, not squeezed (no yellow at all).
  bar->SetCurrentValue(50);
  Draw(screen);
  EXPECT_EQ(At(ReadFrame(), 47, 24), "255 0 0");
  EXPECT_EQ(At(ReadFrame(), 48, 24), "0 0 160");
  // An empty range draws the background and divides nothing.
  bar->SetMinValue(100);
  Draw(screen);
  EXPECT_EQ(At(ReadFrame(), 20, 24), "0 0 160");
}

TEST_F(Widgets, AScreenMaskLayerStaysFixedInInterfaceSpaceWhileThePictureMoves) {
  ASSERT_TRUE(GlHasMultitexture());
  CLEUserInterfaceScreen screen;
  // Layer 0 red over 64 x 64 units; layer 1 black on the left half of the screen, white on the right.
  auto* picture = new CLEUserInterfacePicture("red.tga", 480, 300);
  picture->OverridePictureSize(64, 64);
  ASSERT_TRUE(picture->SetTexture("mask.tga", 1));
  picture->SetTexCoordMode(1, UITEXCOORD_SCREENMASK, 0, 0, 1024, 768, R_TEXENV_MODULATE);
  screen.Add(picture);
  Draw(screen);
  test::CRgbImage frame = ReadFrame();
  test::ExpectMatchesReference(Fixtures(), "screen_mask", frame);
  // Pixels 120..135: the left part (interface x below 512) is masked to black, the right is red.
  EXPECT_EQ(At(frame, 124, 80), "0 0 0");
  EXPECT_EQ(At(frame, 132, 80), "255 0 0");
  // Moved to the right the picture leaves the mask where it was: all red now.
  picture->SetPosition(600, 300);
  Draw(screen);
  frame = ReadFrame();
  EXPECT_EQ(At(frame, 152, 80), "255 0 0");
  EXPECT_EQ(At(frame, 164, 80), "255 0 0");
  // A mask rectangle of no extent maps without dividing by 0.
  picture->SetTexCoordMode(1, UITEXCOORD_SCREENMASK, 5, 5, 5, 5);
  Draw(screen);
}

TEST_F(Widgets, TheBioRadarProjectsFadesAndDropsItsObjectsSafely) {
  CLEUserInterfaceBioRadar radar;
  radar.SetTrackerLength(4);
  const std::vector<uint8_t>& colours = radar.TrailColours();
  ASSERT_EQ(colours.size(), 8u * 16);
  const int levels[] = {63, 127, 191, 255};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(colours[i * 16], levels[i]);
    EXPECT_EQ(colours[(4 + i) * 16 + 12], levels[i]);
    EXPECT_EQ(colours[i * 16 + 3], 255);
  }
  radar.SetMapExtents(CVector2(-100, -100), CVector2(100, 100));
  const CVector2 p = radar.Project(CVector2(0, 50));
  EXPECT_FLOAT_EQ(p.x, 32);
  EXPECT_FLOAT_EQ(p.y, 48);
  radar.SetScale(2);
  EXPECT_FLOAT_EQ(radar.SizeX(), 128);
  EXPECT_FLOAT_EQ(radar.GetScale(), 2);
  radar.SetScale(1);

  // A still object leaves every trail quad on its spot; the newest is the brightest.
  CLEUserInterfaceScreen screen;
  auto* shown = new CLEUserInterfaceBioRadar();
  shown->SetPosition(200, 200);
  shown->SetMapExtents(CVector2(-100, -100), CVector2(100, 100));
  shown->SetObjectTexture("white.tga");
  shown->pixelSize = 16;
  shown->SetTrackerLength(4);
  screen.Add(shown);
  auto* still = new CBaseObject();
  still->renderMatrix.m[3][0] = 0;
  still->renderMatrix.m[3][2] = 50;
  shown->AddObject(still);
  for (double t = 0.1; t <= 0.5; t += 0.1) {
    Frame(t);
    Draw(screen);
  }
  test::CRgbImage frame = ReadFrame();
  // Map (32, 48) from the anchor (200, 200): interface (232, 248), pixel (58, 62).
  EXPECT_EQ(At(frame, 58, 62), "255 255 255");
  EXPECT_EQ(At(frame, 20, 20), "0 0 0");
  const CUIRadarBlip& blip = *shown->Blips()[0];
  for (int q = 0; q < 4; ++q) EXPECT_FLOAT_EQ(blip.Vertices()[q * 4].x, 32 - 8);

  // Changing the length with blips present rebuilds their rings.
  shown->SetTrackerLength(7);
  EXPECT_EQ(shown->Blips()[0]->Vertices().size(), 28u);
  Frame(0.7);
  Draw(screen);

  // A spawn time of 0 (or below) does not hang, even after a long pause.
  shown->spawnTime = 0;
  Frame(30);
  Draw(screen);
  shown->spawnTime = -1;
  Frame(60);
  Draw(screen);
  EXPECT_EQ(shown->Blips().size(), 1u);

  // A deleted object leaves the radar: nothing reads it at the next draw.
  delete still;
  EXPECT_TRUE(shown->Blips()[0]->IsDead());
  Frame(61);
  Draw(screen);
  EXPECT_TRUE(shown->Blips().empty());

  // The screen hands a deleted object to its radars as well; a radar without texture keeps its blips.
  auto* other = new CBaseObject();
  radar.AddObject(other);
  radar.AddObject(nullptr);
  ASSERT_EQ(radar.Blips().size(), 1u);
  screen.Add(&radar);
  screen.OnDeleteObject(other);
  EXPECT_TRUE(radar.Blips()[0]->IsDead());
  Draw(screen);
  EXPECT_EQ(radar.Blips().size(), 1u);
  screen.Remove(&radar);
  delete other;
}

// Whatever the spawn time (a C++ caller may set any; scripts are held to their range), a radar's draw
// writes a bounded number of samples and returns; a tracker length beyond the limit is ignored instead of
// sizing the trail.
TEST_F(Widgets, ARadarDrawsInBoundedTimeWhateverItsSpawnTimeAndKeepsItsLengthBounded) {
  CLEUserInterfaceScreen screen;
  auto* radar = new CLEUserInterfaceBioRadar();
  radar->SetObjectTexture("white.tga");
  radar->SetTrackerLength(4);
  screen.Add(radar);
  CBaseObject object;
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float spawnTime;
    bool samples;  // whether 100 s bring a sample
  } rows[] = {{inf, false}, {1e30f, false}, {1e9f, false}, {-inf, true}, {std::nanf(""), true}, {0, true}};
  double t = 0;
  for (const auto& row : rows) {
    // Added at world x 0.5 (map x 32), moved to 0.25 (map x 16): a sample takes the new place.
    object.renderMatrix.m[3][0] = 0.5f;
    radar->spawnTime = row.spawnTime;
    radar->Clear();
    Frame(t += 1);
    radar->AddObject(&object);
    Draw(screen);
    object.renderMatrix.m[3][0] = 0.25f;
    Frame(t += 100);
    Draw(screen);
    ASSERT_EQ(radar->Blips().size(), 1u) << row.spawnTime;
    const CUIRadarBlip& blip = *radar->Blips()[0];
    EXPECT_FLOAT_EQ(blip.LastPosition().x, row.samples ? 16 : 32) << row.spawnTime;
    EXPECT_EQ(blip.Vertices().size(), 16u) << row.spawnTime;
  }
  radar->Clear();

  radar->SetTrackerLength(1'000'000'000);
  EXPECT_EQ(radar->GetTrackerLength(), 4);
  EXPECT_EQ(radar->TrailColours().size(), 4u * 2 * 16);
  radar->SetTrackerLength(10000);
  EXPECT_EQ(radar->GetTrackerLength(), 10000);
  screen.Remove(radar);
  delete radar;

  // A timer's start beyond the clock's ticks is ignored.
  CLEUserInterfaceTimer timer;
  timer.SetGameStartTime(5);
  const int64_t start = timer.GetStartTime();
  for (const float seconds : {inf, -inf, std::nanf(""), 1e30f, -1e30f}) {
    timer.SetGameStartTime(seconds);
    EXPECT_EQ(timer.GetStartTime(), start) << seconds;
  }
}

TEST_F(Widgets, TextsAlignAroundTheirAnchorAndTextWindowsWrapAtWordsAndInsideLongWords) {
  CLEUserInterfaceText text("Wide text");
  ASSERT_NE(text.GetFont(), nullptr);
  float width = 0, height = 0;
  {
    float x = 0, y = 0;
    text.GetFont()->DrawWideText(u"Wide text", x, y, false, nullptr, false);
    width = x;
    height = y;
  }
  // Pixels to interface units: four each.
  EXPECT_FLOAT_EQ(text.SizeX(), width * 4);
  EXPECT_FLOAT_EQ(text.SizeY(), height * 4);
  text.SetAlignment(UITEXTALIGN_CENTER, 1);
  EXPECT_FLOAT_EQ(text.GetCenter().x, width * 2);
  EXPECT_FLOAT_EQ(text.GetCenter().y, height * 2);
  text.SetAlignment(UITEXTALIGN_RIGHT, 2);
  EXPECT_FLOAT_EQ(text.GetCenter().x, width * 4);
  text.SetFont("no such font");
  EXPECT_FLOAT_EQ(text.SizeX(), 0);

  CFont* font = text.GetFont() ? text.GetFont() : fonts_->FindFont("dialog")->get();
  const auto measure = [&](const std::u16string& s) {
    float x = 0, y = 0;
    font->DrawWideText(s.c_str(), x, y, false, nullptr, false);
    return x * 4;  // interface units
  };
  const float line = static_cast<float>(font->GetCellHeight());

  // Runs of blanks and tabs become one blank; the window holds "alpha beta " and "gamma delta " but
  // not one more word.
  CLEUserInterfaceTextWindow window;
  const float fits = std::max(measure(u"alpha beta "), measure(u"gamma delta ")) + 2;
  ASSERT_LT(fits, measure(u"alpha beta gamma "));
  ASSERT_LT(fits, measure(u"gamma delta epsilon "));
  window.SetSize(fits, 400);
  window.SetText("alpha   beta\tgamma delta  epsilon");
  EXPECT_EQ(window.GetText(), u"alpha beta gamma delta epsilon ");
  const auto lineText = [&](size_t i) {
    const auto& l = window.Lines()[i];
    return window.GetText().substr(static_cast<size_t>(l.start), static_cast<size_t>(l.length));
  };
  ASSERT_EQ(window.Lines().size(), 3u);
  EXPECT_EQ(lineText(0), u"alpha beta ");
  EXPECT_EQ(lineText(1), u"gamma delta ");
  EXPECT_EQ(lineText(2), u"epsilon ");
  EXPECT_FLOAT_EQ(window.Lines()[2].y, 2 * line);

  // A word wider than the window is split by characters; every later line moves down one line a split.
  CLEUserInterfaceTextWindow narrow;
  narrow.SetSize(measure(u"abcdefg"), 400);
  narrow.SetText("abcdefghijklmnopqrstuvwxyz end");
  ASSERT_GE(narrow.Lines().size(), 4u);
  std::u16string joined;
  for (size_t i = 0; i < narrow.Lines().size(); ++i) {
    const auto& l = narrow.Lines()[i];
    const std::u16string piece =
        narrow.GetText().substr(static_cast<size_t>(l.start), static_cast<size_t>(l.length));
    joined += piece;
    EXPECT_FLOAT_EQ(l.y, static_cast<float>(i) * line) << i;
    if (l.length > 1) {
      EXPECT_LE(measure(piece), narrow.SizeX() + measure(u" ")) << i;
    }
  }
  EXPECT_EQ(joined, u"abcdefghijklmnopqrstuvwxyz end ");
  EXPECT_EQ(narrow.Lines().back().length, 4);  // "end "

  // With Y scalability the window grows to hold every line.
  narrow.SetSize(narrow.SizeX(), 10);
  narrow.SetYScalability(true);
  EXPECT_FLOAT_EQ(narrow.SizeY(), std::floor(static_cast<float>(narrow.Lines().size()) * line * 4));

  // Drawn, the text shows pixels at its anchor.
  CLEUserInterfaceScreen screen;
  auto* shown = new CLEUserInterfaceText("HHHH");
  shown->SetPosition(100, 100);
  screen.Add(shown);
  Draw(screen);
  const test::CRgbImage frame = ReadFrame();
  int lit = 0;
  for (int y = 25; y < 25 + static_cast<int>(line); ++y) {
    for (int x = 25; x < 60; ++x) lit += frame.rgb[(y * kWidth + x) * 3] > 128 ? 1 : 0;
  }
  EXPECT_GT(lit, 20);
}

// The title, the clock, the bar of the level's moves (two of four made) and the emblem.
TEST_F(Widgets, TheDemoInterfaceScriptShowsATitleATimerAProgressBarAndAPicture) {
  ASSERT_TRUE(fs_.MountDirectory("demo", kDataDir));
  // The demo's textures come from the data tree.
  const std::string data = std::string(kDataDir) + "/textures/ui/";
  for (const char* name : {"demo_bar_fill.tga", "demo_bar_back.tga", "demo_emblem.tga"}) {
    const std::string bytes = test::ReadFile(data + name);
    ASSERT_FALSE(bytes.empty()) << name;
    Put(std::string("textures/ui/") + name, bytes);
  }
  ASSERT_EQ(
      gLua.DoString(test::ReadFile(std::string(kDataDir) + "/globals/scripts/demo_interface.lua").c_str()),
      0);
  ASSERT_EQ(gLua.DoString("demoScreen, demoBar = CreateDemoInterface() demoBar:SetCurrentValue(2)"), 0);
  lua_getglobal(gLua.GetState(), "demoScreen");
  auto* screen = static_cast<CLEUserInterfaceScreen*>(
      static_cast<CLuaElement*>(tolua_getusertype(gLua.GetState(), -1, nullptr)));
  lua_pop(gLua.GetState(), 1);
  ASSERT_NE(screen, nullptr);
  Frame(0);
  Draw(*screen);
  Frame(0.5);
  Draw(*screen);
  Frame(1);
  Draw(*screen);
  const test::CRgbImage frame = ReadFrame();
  test::ExpectMatchesReference(Fixtures(), "demo_interface", frame);
  ASSERT_EQ(gLua.DoString("demoScreen:delete()"), 0);
}

}  // namespace
