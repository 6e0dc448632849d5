// The pattern kinds and the sprite and mesh elements on a GL context (SDL's offscreen video, Mesa
// llvmpipe): the plasma texture uploaded through the texture manager and renewed every frame, pictures
// of a Lissajou chain and a star, a mesh element's box drawn at its anchor, and the flares' pictures held
// once each. The view of the .vis kinds is orthographic, 2 pixels a unit, looking down -z.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/frame/GameFrame.h"
#include "effects/CombatEffect.h"
#include "effects/SfxEfx3dVisElement.h"
#include "effects/SfxFlareElements.h"
#include "effects/SfxMeshElement.h"
#include "effects/vis/VisEffectLibrary.h"
#include "effects/vis/VisPatternElements.h"
#include "mesh/MeshData.h"
#include "mesh/MeshTemplate.h"
#include "render/batcher/MeshDataPool.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/CullingContext.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "render/gl/RenderStateCache.h"
#include "render/textures/TextureManager.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ReferenceImage.h"

namespace test {
namespace {

class VisPatternRender : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    // The state cache outlives the contexts of earlier tests.
    CRenderStateCache::Reset();
    gRenderingViewMatrix = nullptr;  // no camera renders: the sprites face +z
    Ortho();
    gMeshEffects.Reset();
  }
  void TearDown() override {
    gHeldTextures.clear();
    ShadowFixture::TearDown();
  }
  static void Ortho() {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-80, 80, -60, 60, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Clear(0.1f, 0.1f, 0.2f);
  }
  CRgbImage Draw(CVisEffectElement& element) {
    Ortho();
    gMeshEffects.Reset();
    element.Render(Matrix::Identity(), true);
    FlushRenderQueue(-1.0f);
    return ReadFrame();
  }
  static CRgbImage ReadFrame() { return test::ReadBackBuffer(kWidth, kHeight); }
  static std::string Fixtures() { return std::string(ENGINE_FIXTURES_DIR) + "/visefx"; }
};

TEST_F(VisPatternRender, ThePlasmaTextureIsUploadedAndRenewedEveryFrame) {
  const int32_t textures = gTextureManager->GetTextureCount();
  auto plasma = std::make_unique<CVisPlasmaElement>();
  for (CVisFloatParameter& f : plasma->frequencies) f.current = 0.0f;
  plasma->alphaTest.current = 0;
  const float white[4] = {1, 1, 1, 1};
  plasma->color.SetVector(white);
  // Shift 2: grey 127 over the whole square (20 x 20 units, 40 x 40 pixels).
  plasma->colorShift.current = 2.0f;
  Draw(*plasma);
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Rgba{127, 127, 127, 255}, 3));
  EXPECT_TRUE(Near(Pixel(kWidth / 2 + 18, kHeight / 2 - 18), Rgba{127, 127, 127, 255}, 3));
  EXPECT_TRUE(Near(Pixel(kWidth / 2 + 22, kHeight / 2), Rgba{26, 26, 51, 255}, 2));  // outside
  const int32_t id = plasma->plasma->textureId;
  const CTexture* record = gTextureManager->GetTexture(id);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->status, TEXTURE_UPLOADED);
  // The next frame's pattern reaches the picture: shift 0 gives full white.
  plasma->colorShift.current = 0.0f;
  Draw(*plasma);
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Rgba{255, 255, 255, 255}, 3));
  // Each plasma has a texture of its own; a released one is taken again by the next.
  CVisPlasmaElement other;
  EXPECT_NE(other.plasma->textureId, id);
  plasma.reset();
  CVisPlasmaElement again;
  EXPECT_EQ(again.plasma->textureId, id);
  EXPECT_EQ(gTextureManager->GetTextureCount(), textures + 2);
  for (CVisFloatParameter& f : again.frequencies) f.current = 0.0f;
  again.alphaTest.current = 0;
  again.color.SetVector(white);
  again.colorShift.current = 3.0f;  // grey 63
  Draw(again);
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Rgba{63, 63, 63, 255}, 3));
}

// Twenty plasmas drawn each frame compute kVisPlasmaPatternsPerFrame patterns a frame between them, each
// in its turn (every third frame once all have one); two plasmas compute theirs every frame.
TEST_F(VisPatternRender, PlasmasComputeABoundedNumberOfPatternsAFrameEachInItsTurn) {
  gMeshEffects.Release();
  gMeshEffects.Allocate(60 * 1024, 2000);
  std::vector<std::unique_ptr<CVisPlasmaElement>> plasmas;
  for (int i = 0; i < 20; ++i) {
    auto plasma = std::make_unique<CVisPlasmaElement>();
    for (CVisFloatParameter& f : plasma->frequencies) f.current = 0.0f;
    plasmas.push_back(std::move(plasma));
  }
  // A computed pattern of all-zero frequencies is one grey: white at scale 0.25, black at 0.
  const auto frame = [&](size_t count) {
    gMeshEffects.Reset();
    for (size_t i = 0; i < count; ++i) plasmas[i]->Render(Matrix::Identity(), true);
    FlushRenderQueue(-1.0f);
  };
  const auto showing = [&](uint32_t pixel) {
    return std::count_if(plasmas.begin(), plasmas.end(),
                         [&](const auto& p) { return p->plasma->pixels[0] == pixel; });
  };
  const std::vector<long> white = {8, 16, 20};
  for (long expected : white) {
    frame(20);
    EXPECT_EQ(showing(0xffffffffu), expected);
  }
  for (auto& plasma : plasmas) plasma->colorScale.current = 0.0f;
  for (long expected : {12, 4, 0}) {
    frame(20);
    EXPECT_EQ(showing(0xffffffffu), expected);
  }
  for (int f = 0; f < 2; ++f) {
    plasmas[0]->colorScale.current = plasmas[1]->colorScale.current = f == 0 ? 0.25f : 0.0f;
    frame(2);
    EXPECT_EQ(plasmas[0]->plasma->pixels[0], f == 0 ? 0xffffffffu : 0u) << f;
    EXPECT_EQ(plasmas[1]->plasma->pixels[0], f == 0 ? 0xffffffffu : 0u) << f;
  }
}

TEST_F(VisPatternRender, PatternsMatchTheirPictures) {
  CVisLissajouElement chain;  // 30 sprites on the curve, white to red and back
  chain.endColor.enabled = 1;
  for (CVisFloatParameter& r : chain.radius) r.current = 40.0f;
  chain.primitiveSize.current = 6.0f;
  chain.elapsedTime = CGameTime::FromSeconds(0.5);
  ExpectMatchesReference(Fixtures(), "lissajou", Draw(chain));

  CVisFantasyStarElement star;  // six cyan spikes
  star.alphaIntensity.current = 1.0f;
  star.blendFunc.current = 0;
  star.spikes.current = 6.0f;
  star.radius.current = 50.0f;
  ExpectMatchesReference(Fixtures(), "spikes", Draw(star));

  CVisPlasmaElement plasma;  // a finer pattern than the default's, half a second in
  const float scale[3] = {2.5f, 2.5f, 1.0f};
  plasma.scale.SetVector(scale);
  plasma.alphaTest.current = 0;
  for (int i = 0; i < 4; ++i) plasma.adds[i].current = 40.0f * static_cast<float>(i + 1);
  for (int i = 0; i < 8; ++i) plasma.frequencies[i].current = 2.0f + static_cast<float>(i % 3);
  plasma.colorScale.current = 0.06f;
  const float orange[4] = {1.0f, 0.6f, 0.2f, 1.0f};
  plasma.color.SetVector(orange);
  plasma.elapsedTime = CGameTime::FromSeconds(0.5);
  plasma.Render(Matrix::Identity(), false);  // the phases for the drawn frame
  ExpectMatchesReference(Fixtures(), "plasma", Draw(plasma));
}

// A box of 20 units: 8 corners, 12 triangles, one textured material.
void MakeBox(CMeshData& mesh) {
  constexpr float h = 10.0f;
  mesh.AllocateVertices(8, false, false);
  for (int v = 0; v < 8; ++v) {
    const float x = (v & 1) ? h : -h, y = (v & 2) ? h : -h, z = (v & 4) ? h : -h;
    mesh.vertices[static_cast<size_t>(v)] = {x, y, z, x, y, z, (v & 1) ? 1.0f : 0.0f, (v & 2) ? 1.0f : 0.0f};
  }
  const uint16_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                 {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  for (const auto& f : faces) mesh.triangles.push_back({{f[0], f[1], f[2]}});
  mesh.boundingBox = CBoundingBox(CVector3(-h, -h, -h), CVector3(h, h, h));
  CMeshMaterial material;
  material.textureName = "box.tga";
  material.shaderName = "#Texture&ConstantColor";
  material.effect = gHardwareShaderManager.FindEffect(material.shaderName.c_str(), true);
  material.endTriangle = 12;
  mesh.materials.push_back(material);
}

TEST_F(VisPatternRender, AMeshElementShowsItsMeshAtItsAnchor) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint8_t texel[4] = {200, 40, 60, 255};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glBindTexture(GL_TEXTURE_2D, 0);
  {
    CMeshTemplate box(17, "Box", "Templates\\box.tmpdata");
    box.SetDefaults();
    MakeBox(box.GetMesh());
    box.PrepareData();
    for (int i = 0; i < box.GetRenderItemCount(); ++i)
      box.GetRenderItem(i)->params.textureNames[0] = static_cast<int32_t>(texture);
    CCombatEffect effect;
    effect.targetPoint = CVector3(30, 20, 0);
    auto* element = new CSfxMeshElement();
    element->Start(1, 0.0, kSfxUnlimitedSeconds);
    element->Attach(&effect, nullptr);
    element->anchor = SFXM_TARGETP;
    element->meshTemplate = &box;
    // Turned 45 degrees about Z: a diamond around the anchor.
    element->rotation[2] = 45.0f;
    Ortho();
    element->Render();
    FlushRenderQueue(-1.0f);
    const CRgbImage frame = ReadFrame();
    EXPECT_TRUE(Near(Pixel(kWidth / 2 + 60, kHeight / 2 + 40), Rgba{200, 40, 60, 255}, 3));
    EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Rgba{26, 26, 51, 255}, 2));
    EXPECT_NEAR(element->worldMatrix.m[3][0], 30.0f, 1e-5f);
    EXPECT_NEAR(element->worldMatrix.m[0][0], 0.70710677f, 1e-5f);
    ExpectMatchesReference(Fixtures(), "mesh_element", frame);
    element->Remove(&effect);
  }
  glDeleteTextures(1, &texture);
}

TEST_F(VisPatternRender, FlaresPreloadEachPictureOnce) {
  PreloadFlareDescription("tex \"glow.tga\" size 4");
  PreloadFlareDescription("size 9 tex \"glow.tga\"");
  EXPECT_EQ(gHeldTextures.size(), 1u);
  PreloadFlareDescription("");  // the default picture
  ASSERT_EQ(gHeldTextures.size(), 2u);
  EXPECT_EQ(gHeldTextures[1], gTextureManager->FindTexture("flare_A.tga", TEXTURE_SFX));
  // A flare reads the same picture (the dummy stands in for it here: the data has no effect pictures).
  CCombatEffect effect;
  auto* flare = new CSfxFlareElement();
  flare->Start(1, 0.0, kSfxUnlimitedSeconds);
  flare->ReadDescription(&effect, "tex \"glow.tga\"", nullptr);
  EXPECT_EQ(flare->texture, gHeldTextures[0]);
  flare->Remove(&effect);
  EXPECT_EQ(gHeldTextures.size(), 2u);
}

TEST_F(VisPatternRender, TheDemoMuzzleEffectPlaysAPlasmaQuadAtItsAnchor) {
  ASSERT_TRUE(gVisEffectLibrary.Load("plasma_muzzle"));
  CCombatEffect effect;
  effect.targetPoint = CVector3(30, 20, 0);
  auto* element = new CSfxEfx3dVisElement();
  element->Start(1, 0.0, kSfxUnlimitedSeconds);
  element->ReadDescription(&effect, "name \"plasma_muzzle\" useTargetP true life 0.2", nullptr);
  ASSERT_EQ(element->elements.size(), 1u);
  EXPECT_EQ(element->elements[0]->kind, VISFX_PLASMA);
  for (double t : {0.0, 0.1}) {
    GameFrame().CurrentFrameTime = CGameTime::FromSeconds(t);
    element->Update(&effect, CGameTime::FromSeconds(t));
  }
  Ortho();
  gMeshEffects.Reset();
  element->Render();
  FlushRenderQueue(-1.0f);
  const CRgbImage frame = ReadFrame();
  // A 20-unit square around the anchor (pixel 220, 80 from the top), added in orange.
  int warmest = 0;
  for (int y = -8; y <= 8; ++y)
    for (int x = -8; x <= 8; ++x) {
      const Rgba p = Pixel(kWidth / 2 + 60 + x, kHeight / 2 + 40 + y);
      warmest = std::max(warmest, p[0] - p[2]);
    }
  EXPECT_GT(warmest, 80);
  EXPECT_TRUE(Near(Pixel(kWidth / 2 + 60, kHeight / 2 + 62), Rgba{26, 26, 51, 255}, 2));
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Rgba{26, 26, 51, 255}, 2));
  ExpectMatchesReference(Fixtures(), "plasma_muzzle", frame);
  element->Update(&effect, CGameTime::FromSeconds(0.25));
  EXPECT_EQ(element->state, 3);
  element->Remove(&effect);
  GameFrame().CurrentFrameTime = CGameTime::ZERO;
  gVisEffectLibrary.Clear();
}

}  // namespace
}  // namespace test
