// CGame::ApplyVideoSettings on a GL context of SDL's offscreen video with the demo data's textures and
// shaders: each flag refreshes what it names (textures read again, the lightmaps loaded, the render
// data, the shadow targets and the full-screen effects made again), and nothing without its flag. The
// front-end host's relayout resets the full-screen effects; texture registrations while the game loads
// a scene are no run-time ones.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "effects/vis/VisPatternElements.h"
#include "game/EngineStartup.h"
#include "game/FrontendHost.h"
#include "game/Game.h"
#include "render/fullscreen/FSEffectManager.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "render/textures/TextureManager.h"
#include "scene/SceneLightmapHooks.h"
#include "tests/render/shadows/ShadowFixture.h"

namespace test {
namespace {

// An object that counts how often its render data are made.
class CCountingObject final : public CBaseObject {
 public:
  void PrepareRenderData() override {
    CBaseObject::PrepareRenderData();
    ++prepared;
  }
  int prepared = 0;
};

// The world layer's lightmap loading, counted (the hook the object manager forwards to).
class CCountingLightmaps final : public CSceneLightmapHooks {
 public:
  void LoadLightmaps(CObjectManager&) override { ++loads; }
  void GenerateLightmapPakFiles(CObjectManager&, const std::vector<CLightmapUpdate>*) override {}
  int loads = 0;
};

class VideoSettings : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    gGameDebugFeel = &debug_;
    debug_.Report_texture_loading = 1;
    gFSEffectManager.Reset();
    ASSERT_TRUE(gFSEffectManager.IsInitialised());
    ASSERT_NE(gProjectedShadowManager.GetAtlas(), nullptr);
    SetSceneLightmapHooks(&lightmaps_);
    gGame.SetState(GAME_STATE_RUNNING);
  }
  void TearDown() override {
    SetSceneLightmapHooks(nullptr);
    gGameDebugFeel = nullptr;
    gGame.running = false;
    gGame.SetState(GAME_STATE_RUNNING);
    ShadowFixture::TearDown();
  }

  CGameDebugFeel debug_{FEEL_SCOPE_LOCAL, nullptr};
  CCountingLightmaps lightmaps_;
};

TEST_F(VideoSettings, EachFlagRefreshesWhatItNamesAndNothingElse) {
  const int32_t texture = gTextureManager->RegisterTexture("Characters\\box.tga", TEXTURE_OBJECT);
  ASSERT_GT(gTextureManager->LoadTexture(texture, TEXTURE_LOAD_NORMAL), 0);
  ASSERT_NE(gTextureManager->GetTexture(texture)->Bind(), 0u);
  auto* object = static_cast<CCountingObject*>(manager_->AddObject(new CCountingObject(), nullptr));
  const CRenderTexture* atlas = gProjectedShadowManager.GetAtlas();
  const int atlasesMade = gProjectedShadowManager.GetAtlasesMade();
  rendering_->Enable_full_screen_effects = 0;  // a reset now leaves the effects unmade

  const auto reloads = [&] { return CountContaining("Loading texture: \"characters\\box.tga\"."); };
  const int loadedOnce = reloads();
  gGame.ApplyVideoSettings(0);
  EXPECT_EQ(reloads(), loadedOnce);
  EXPECT_EQ(lightmaps_.loads, 0);
  EXPECT_EQ(object->prepared, 0);
  EXPECT_EQ(gProjectedShadowManager.GetAtlas(), atlas);
  EXPECT_EQ(gProjectedShadowManager.GetAtlasesMade(), atlasesMade);
  EXPECT_TRUE(gFSEffectManager.IsInitialised());

  gGame.ApplyVideoSettings(AVS_REFRESH_TEXTURES);
  EXPECT_EQ(reloads(), loadedOnce + 1);
  EXPECT_EQ(lightmaps_.loads, 0);

  gGame.ApplyVideoSettings(AVS_REFRESH_LIGHTMAPS);
  EXPECT_EQ(lightmaps_.loads, 1);
  EXPECT_EQ(object->prepared, 0);

  gGame.ApplyVideoSettings(AVS_REFRESH_MESH_SHADERS);
  EXPECT_EQ(object->prepared, 1);
  EXPECT_TRUE(object->renderDataReady);
  EXPECT_NE(gProjectedShadowManager.GetAtlas(), nullptr);
  EXPECT_EQ(gProjectedShadowManager.GetAtlasesMade(), atlasesMade + 1) << "the shadow targets are made again";
  EXPECT_TRUE(gFSEffectManager.IsInitialised());
  EXPECT_EQ(reloads(), loadedOnce + 1);

  gGame.ApplyVideoSettings(AVS_REFRESH_FSE);
  EXPECT_FALSE(gFSEffectManager.IsInitialised());
  EXPECT_EQ(object->prepared, 1);

  // While a scene loads, the render data are left to the load.
  gGame.SetState(GAME_STATE_LOADING);
  gGame.ApplyVideoSettings(AVS_REFRESH_MESH_SHADERS);
  EXPECT_EQ(object->prepared, 1);
  gTextureManager->GetTexture(texture)->Unbind();
}

// The pixels of a GL texture of the size, as the program would sample them.
std::vector<uint32_t> TexturePixels(GLuint name, int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

// A refresh of the textures reads the files again and leaves an effect's generated texture alone: no
// file is looked for under its name, and the pattern it makes every frame still reaches GL after it.
TEST_F(VideoSettings, ATextureRefreshKeepsAPlasmaThatIsDrawnMoving) {
  CPlasmaTexture plasma;
  for (float& f : plasma.xFrequencies) f = 3.0f;
  for (float& f : plasma.yFrequencies) f = 2.0f;
  for (float& add : plasma.adds) add = 40.0f;
  plasma.Generate(CGameTime::FromSeconds(0.5));
  const GLuint name = plasma.BindForDrawing();
  ASSERT_NE(name, 0u);
  const std::vector<uint32_t> before = TexturePixels(name, plasma.width, plasma.height);
  ASSERT_EQ(before, plasma.pixels);

  gGame.ApplyVideoSettings(AVS_REFRESH_TEXTURES);
  EXPECT_EQ(CountContaining("Cannot load texture <generated"), 0);
  EXPECT_EQ(CountContaining("Loading texture: \"<generated"), 0);
  plasma.Generate(CGameTime::FromSeconds(1.0));
  EXPECT_EQ(plasma.BindForDrawing(), name);
  const std::vector<uint32_t> after = TexturePixels(name, plasma.width, plasma.height);
  EXPECT_EQ(after, plasma.pixels) << "the frame's pattern is in GL";
  size_t moved = 0;
  for (size_t i = 0; i < after.size(); ++i) moved += after[i] != before[i] ? 1 : 0;
  EXPECT_GT(moved, after.size() / 4) << "the pattern moves on after the refresh";
}

// Every refresh at once, applied again and again as a settings screen would, keeps the heap where it
// was: what each apply makes anew (shadow targets, the full-screen effects' buffers, render data)
// replaces what the one before made. The GL driver frees a deleted target's storage once the work
// queued on it has run, as every frame's end has it run: here each apply is followed by that.
TEST_F(VideoSettings, RepeatedAppliesOfEveryRefreshKeepTheHeap) {
  rendering_->Enable_full_screen_effects = 1;
  manager_->AddObject(new CCountingObject(), nullptr);
  CPlasmaTexture plasma;
  plasma.Generate(CGameTime::FromSeconds(0.5));
  ASSERT_NE(plasma.BindForDrawing(), 0u);
  constexpr int kAll = AVS_REFRESH_MESH_SHADERS | AVS_REFRESH_TERRAIN_SHADERS | AVS_REFRESH_TEXTURES |
                       AVS_REFRESH_LIGHTMAPS | AVS_REFRESH_FSE;
  static_assert(kAll == 31);
  const auto apply = [&](int times) {
    for (int i = 0; i < times; ++i) {
      gGame.ApplyVideoSettings(kAll);
      glFinish();
    }
  };
  apply(20);  // the first applies fill what the later ones reuse
  const size_t before = mallinfo2().uordblks;
  apply(600);
  const size_t after = mallinfo2().uordblks;
  // A leak of a few kilobytes an apply shows; the driver's own pools (its shader compilations and
  // rasteriser threads) move the heap by up to about a megabyte either way, and the applies' log lines
  // stay in the console.
  EXPECT_LT(after, before + 4 * 1024 * 1024) << "heap in use " << before << " before, " << after << " after";
  EXPECT_TRUE(gFSEffectManager.IsInitialised());
}

// The front-end host's relayout after a change of the view size makes the full-screen effects again.
TEST_F(VideoSettings, TheHostsRelayoutResetsTheFullScreenEffects) {
  rendering_->Enable_full_screen_effects = 0;
  glwfc.Relayout();
  EXPECT_FALSE(gFSEffectManager.IsInitialised());
  rendering_->Enable_full_screen_effects = 1;
  glwfc.Relayout();
  EXPECT_TRUE(gFSEffectManager.IsInitialised());
}

// A texture registered while the game loads (and starts) a scene is no run-time registration; one
// registered while it runs is warned about.
TEST_F(VideoSettings, RegistrationsWhileASceneLoadsAreNoRuntimeRegistrations) {
  CTextureManager::SetRuntimeQuery(IsRuntimeTextureRegistration);
  gGame.running = true;
  gGame.SetState(GAME_STATE_LOADING);
  EXPECT_FALSE(IsRuntimeTextureRegistration());
  gTextureManager->RegisterTexture("Characters\\during_load.tga", TEXTURE_OBJECT);
  gGame.SetState(GAME_STATE_RUNNING);
  EXPECT_TRUE(IsRuntimeTextureRegistration());
  gTextureManager->RegisterTexture("Characters\\while_running.tga", TEXTURE_OBJECT);
  EXPECT_EQ(CountContaining("Runtime texture registration: Characters\\during_load.tga"), 0);
  EXPECT_EQ(CountContaining("Runtime texture registration: Characters\\while_running.tga"), 1);
  gGame.running = false;
  EXPECT_FALSE(IsRuntimeTextureRegistration());
  CTextureManager::SetRuntimeQuery(nullptr);
}

}  // namespace
}  // namespace test
