// Particle systems drawn on a GL context (SDL's offscreen video, Mesa llvmpipe) with the demo data's
// system textures and shader folder: a smoke emitter's picture drawn by the simulator into the particle
// pool, and the same emitter baked for the "SimpleParticleSystem" vertex program and drawn as one item;
// the baking's count and its spawn rate left as it was; a changed template's textures acquired again by
// its objects.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/time/GlobalTimer.h"
#include "effects/EffectsLayer.h"
#include "effects/particles/ParticleSystemObject.h"
#include "effects/particles/ParticleSystemTemplate.h"
#include "game/Debug.h"
#include "math/RuntimeRandom.h"
#include "platform/system/PerformanceCounter.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/camera/Camera.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "scene/SceneEffectsHooks.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ReferenceImage.h"

namespace test {
namespace {

class ParticleRender : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterEffectsLayer();
    InitPropertyLists();
    clock_ = std::make_unique<platform::CManualClock>(gCounterFrequency, 1000 * gCounterFrequency);
    clockScope_ = std::make_unique<platform::CScopedClock>(clock_.get());
    gMeshParticles.Allocate(4096, 16);
    // The shader folder is mounted after the context made the registry: its files join now.
    gHardwareShaderManager.RefreshShaderFiles();
    RuntimeSrand(1);
  }
  void TearDown() override {
    gNRAFlags |= NRA_NODRAW;
    FlushRenderQueue(-1.0f);
    gNRAFlags = kDefaultNRAFlags;
    gRenderingCamera = nullptr;
    if (object_) {
      object_->RemoveFromManager();
      if (object_->belongsTo) object_->belongsTo->RemoveChild(object_);
      delete object_;
    }
    tmpl_.reset();
    gMeshParticles.Release();
    GameFrame().CurrentFrameTime = CGameTime::ZERO;
    clockScope_.reset();
    SetSceneEffectsHooks(nullptr);
    ShadowFixture::TearDown();
  }

  // A smoke emitter: dark soft puffs rising, growing and fading, drifting with the wind.
  void MakeSmoke(const char* shader) {
    tmpl_ = std::make_unique<CParticleSystemTemplate>(0, "Smoke", nullptr);
    CParticleSystemTemplate& t = *tmpl_;
    t.SetDefaults();
    t.Hardware_shader.Set(shader);
    t.Texture.Set("system\\ShadowCircle_Clamp.tga");
    t.Blend_function = 4;  // R_ALPHA
    t.Alpha_test = 0;
    t.Spawning_rate = 12.0f;
    t.Life_time = 4.0f;
    t.Start_velocity = Vector(0.0f, 5.0f, 0.0f, 1.0f);
    t.Rand_velocity = 1.2f;
    t.Gravity = Vector(1.5f, 0.0f, 0.0f, 0.0f);
    t.Start_size = 1.5f;
    t.End_size = 6.0f;
    t.Start_color = Vector(0.25f, 0.25f, 0.25f, 0.8f);
    t.End_color = Vector(0.5f, 0.5f, 0.5f, 0.0f);
    t.Particle_rotation_speed = 40.0f;
    t.RebuildKeys();
    t.SetLoaded(true);
    t.PrepareData();
    object_ = dynamic_cast<CParticleSystemObject*>(t.CreateObject());
    ASSERT_NE(object_, nullptr);
    manager_->AddObject(object_, nullptr);
    object_->SetPosition(0.0f, 0.0f, 0.0f);
    At(100.0);
    object_->GameStart(GameFrame().CurrentFrameTime, 0, false);
    object_->PrepareRenderData();
  }
  static void At(double seconds) { GameFrame().CurrentFrameTime = CGameTime::FromSeconds(seconds); }
  // One frame of the scene pass at the time: the camera a little below the smoke's middle, a sky behind.
  void DrawFrame(double seconds) {
    At(seconds);
    object_->UpdateAnimation(GameFrame().CurrentFrameTime, 0);
    camera_.camPosition = Vector(0.0f, 10.0f, 0.0f, 1.0f);
    camera_.camRotation = Vector(-10.0f, 0.0f, 0.0f, 1.0f);
    camera_.camZoom = 22.0f;
    camera_.renderMode = 11;
    const float sky[4] = {0.55f, 0.7f, 0.9f, 1.0f};
    camera_.BeginFrame(sky);
    ResetRenderQueue(false);
    if (object_->hardwareItem)
      object_->hardwareItem->timeOrigin = static_cast<float>(gGlobalTimer.GetTimeInSeconds()) - 4.0f;
    object_->Render(11, 0, 0);
  }
  static CRgbImage ReadFrame() { return test::ReadBackBuffer(kWidth, kHeight); }
  // Pixels clearly darker than the sky.
  static int SmokePixels(const CRgbImage& image) {
    int n = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) n += image.rgb[i + 2] < 200 ? 1 : 0;
    return n;
  }
  static std::string Fixtures() { return std::string(ENGINE_FIXTURES_DIR) + "/particles"; }

  std::unique_ptr<platform::CManualClock> clock_;
  std::unique_ptr<platform::CScopedClock> clockScope_;
  std::unique_ptr<CParticleSystemTemplate> tmpl_;
  CParticleSystemObject* object_ = nullptr;
  PerspectiveCamera camera_{kWidth, kHeight};
};

TEST_F(ParticleRender, ASmokeEmitterDrawnByTheSimulatorMatchesItsPicture) {
  MakeSmoke("");
  ASSERT_FALSE(tmpl_->IsHardware());
  EXPECT_EQ(object_->hardwareItem, nullptr);
  EXPECT_EQ(object_->system.capacity, 49);
  DrawFrame(104.0);
  EXPECT_EQ(GetRenderQueueCount(), 1);
  EXPECT_EQ(object_->system.GetParticleCount(), 47);  // the first, a life old, retired
  FlushRenderQueue(-1.0f);
  const CRgbImage frame = ReadFrame();
  EXPECT_GT(SmokePixels(frame), 2000);
  ExpectMatchesReference(Fixtures(), "smoke_cpu", frame);
}

// The debug object's draw filter hides the particle systems (gDebug:SetDrawFilter(DISABLE_PARTICLES, 1)):
// the system answers invisible to the scene pass and, drawn all the same, emits nothing, so the picture
// holds no smoke; cleared again, the smoke is back.
TEST_F(ParticleRender, TheDebugDrawFilterTakesTheSmokeOutOfThePicture) {
  MakeSmoke("");
  constexpr int32_t kGameFrameFlags = 0x1C003;  // the game's normal frame
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden);
    gDebug.SetDrawFilter(DISABLE_PARTICLES, hidden);
    At(hidden ? 104.0 : 108.0);
    object_->UpdateAnimation(GameFrame().CurrentFrameTime, 0);
    camera_.camPosition = Vector(0.0f, 10.0f, 0.0f, 1.0f);
    camera_.camRotation = Vector(-10.0f, 0.0f, 0.0f, 1.0f);
    camera_.camZoom = 22.0f;
    camera_.renderMode = 11;
    const float sky[4] = {0.55f, 0.7f, 0.9f, 1.0f};
    camera_.BeginFrame(sky);
    ResetRenderQueue(false);
    if (hidden) EXPECT_FALSE(object_->IsVisible(nullptr, 11, kGameFrameFlags));
    object_->Render(11, 0, 0);
    FlushRenderQueue(-1.0f);
    const int smoke = SmokePixels(ReadFrame());
    if (hidden) {
      EXPECT_EQ(smoke, 0);
    } else {
      EXPECT_GT(smoke, 2000);
    }
  }
}

// A changed template gives every object made from it its texture again (none: the lines).
TEST_F(ParticleRender, AChangedTemplateReacquiresTheTexturesOfItsObjects) {
  MakeSmoke("");
  const int32_t smoke = object_->system.textureId;
  ASSERT_GT(smoke, 0);
  tmpl_->Texture.Set(nullptr);
  tmpl_->UpdateProperties();
  EXPECT_EQ(object_->system.textureId, 0);
  EXPECT_EQ(object_->system.GetVertexFormat(), CParticleSystem::kLineFormat);
  tmpl_->Texture.Set("system\\ShadowCircle_Clamp.tga");
  tmpl_->UpdateProperties();
  EXPECT_EQ(object_->system.textureId, smoke);
}

TEST_F(ParticleRender, ASmokeEmitterBakedForTheVertexProgramMatchesItsPicture) {
  if (!gHardwareShaderManager.VertexShadersEnabled()) GTEST_SKIP() << "no vertex profile";
  MakeSmoke("SimpleParticleSystem");
  tmpl_->HW_Spawn_rate_multiplicator = 2.0f;
  tmpl_->PrepareData();
  EXPECT_FLOAT_EQ(tmpl_->Spawning_rate, 12.0f);
  ASSERT_TRUE(tmpl_->IsHardware());
  // Twice the rate over a life: 97 records, 96 emitted, one less baked.
  EXPECT_EQ(tmpl_->GetBakedParticleCount(), 95);
  tmpl_->HW_Spawn_rate_multiplicator = 1.0f;
  tmpl_->PrepareData();
  EXPECT_EQ(tmpl_->GetBakedParticleCount(), 47);
  object_->PrepareRenderData();
  ASSERT_NE(object_->hardwareItem, nullptr);
  EXPECT_EQ(object_->system.capacity, 0);
  EXPECT_EQ(object_->hardwareItem->vertexBuffer, tmpl_->GetBakedVertexBuffer());
  EXPECT_FLOAT_EQ(object_->hardwareItem->params.values[0], 4.0f);
  EXPECT_FLOAT_EQ(object_->hardwareItem->params.values[44], 3.0f);  // the start size times two
  DrawFrame(104.0);
  EXPECT_EQ(GetRenderQueueCount(), 1);
  FlushRenderQueue(-1.0f);
  const CRgbImage frame = ReadFrame();
  EXPECT_GT(SmokePixels(frame), 2000);
  ExpectMatchesReference(Fixtures(), "smoke_vertex_program", frame);
}

}  // namespace
}  // namespace test
