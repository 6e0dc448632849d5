// Billboards drawn on a GL context (SDL's offscreen video, Mesa llvmpipe) through the effects batch
// with the demo data's box texture: a "Reflection" billboard whose reflection texture is missing
// draws as the plain quad does; part of a billboard's width fades out beyond its cut; a container of flares
// draws its packs, and the same container loaded from its saved data draws the same picture. The view is
// orthographic, 2 pixels a unit, looking down -z.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "effects/billboards/BillboardContainer.h"
#include "effects/billboards/BillboardObjects.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/gl/RenderQueue.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ReferenceImage.h"

namespace test {
namespace {

class BillboardRender : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterBillboardKinds();
    InitPropertyLists();
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-80, 80, -60, 60, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Begin();
  }
  static void Begin() {
    Clear(0.1f, 0.1f, 0.2f);
    ResetRenderQueue(false);
    gMeshEffects.Reset();
  }
  static CRgbImage Finish() {
    FlushRenderQueue(-1.0f);
    return test::ReadBackBuffer(kWidth, kHeight);
  }
  static int Lit(const CRgbImage& image) {
    int n = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) n += image.rgb[i] > 60 ? 1 : 0;
    return n;
  }
  // A flat flare facing the view at (x, y).
  std::unique_ptr<CBillboardObject> Flare(float x, float y, float size, const Vector& colour,
                                          const char* texture) {
    auto flare = std::make_unique<CBillboardObject>();
    CBillboardSystem& s = flare->system;
    s.Face_camera = CBillboardSystem::FACE_NONE;
    s.Size = size;
    s.Color = colour;
    s.Texture_file.Set(texture);
    s.PrepareTextures();
    flare->renderMatrix = Matrix::Identity();
    flare->renderMatrix.m[3][0] = x;
    flare->renderMatrix.m[3][1] = y;
    return flare;
  }
  static std::string Fixtures() { return std::string(ENGINE_FIXTURES_DIR) + "/billboards"; }
  static constexpr const char* kTexture = "Characters\\box.tga";
};

TEST_F(BillboardRender, AReflectionWithoutItsTextureDrawsAsThePlainQuad) {
  auto plain = Flare(0.0f, 0.0f, 20.0f, Vector(1.0f, 0.8f, 0.3f, 1.0f), kTexture);
  ASSERT_NE(plain->system.textureId, 0);
  plain->system.Render(plain->renderMatrix, 1.0f, 0.0f, 1.0f);
  const CRgbImage expected = Finish();
  ASSERT_GT(Lit(expected), 400);

  Begin();
  auto reflection = Flare(0.0f, 0.0f, 20.0f, Vector(1.0f, 0.8f, 0.3f, 1.0f), kTexture);
  reflection->system.Face_camera = CBillboardSystem::FACE_REFLECTION;
  reflection->system.Reflection_texture_file.Set("system\\missing_reflection.tga");
  reflection->system.PrepareTextures();
  EXPECT_EQ(reflection->system.reflectionTextureId, 0);
  reflection->system.Render(reflection->renderMatrix, 1.0f, 0.0f, 1.0f);
  const CRgbImage frame = Finish();
  EXPECT_EQ(frame.rgb, expected.rgb);

  // Without its own texture nothing is drawn; nor with a final alpha of 0.01 or less.
  Begin();
  auto bare = Flare(0.0f, 0.0f, 20.0f, Vector(1, 1, 1, 1), "");
  bare->system.Render(bare->renderMatrix, 1.0f, 0.0f, 1.0f);
  plain->system.Render(plain->renderMatrix, 0.01f, 0.0f, 1.0f);
  EXPECT_EQ(Lit(Finish()), 0);
}

// Part of the width: full between the cut points, fading out to the quad's edges. The cut points lie on
// the quad's width (they carry its half width like the edges).
TEST_F(BillboardRender, PartOfTheWidthFadesOutBeyondTheCut) {
  auto flare = Flare(0.0f, 0.0f, 20.0f, Vector(1.0f, 1.0f, 1.0f, 1.0f), kTexture);
  flare->system.Blend_function = 4;  // R_ALPHA: the vertex alpha shows as brightness over the background
  flare->system.Render(flare->renderMatrix, 1.0f, 0.25f, 0.75f);
  const CRgbImage frame = Finish();
  // 2 pixels a unit with the origin at column 160, row 120: the cut points at x = -10 and 10.
  const auto red = [&](float x) {
    const int column = 160 + static_cast<int>(2.0f * x);
    return static_cast<int>(frame.rgb[static_cast<size_t>((120 * kWidth + column) * 3)]);
  };
  const int background = red(30.0f);
  const int inner = red(0.0f);
  EXPECT_GT(inner, background + 30);
  for (const float x : {-10.0f, -6.0f, 6.0f, 10.0f})
    EXPECT_NEAR(red(x), inner, 2) << x;  // full inside the cut
  EXPECT_LT(red(-13.0f), inner - 5);     // fading beyond it
  EXPECT_GT(red(-13.0f), background + 5);
  EXPECT_LT(red(13.0f), inner - 5);
  EXPECT_LE(red(-17.0f), red(-13.0f));
}

TEST_F(BillboardRender, AContainerDrawsItsPacksAndItsLoadedCopyTheSame) {
  std::vector<std::unique_ptr<CBillboardObject>> flares;
  flares.push_back(Flare(-50.0f, 20.0f, 12.0f, Vector(1.0f, 0.6f, 0.2f, 1.0f), kTexture));
  flares.push_back(Flare(0.0f, 20.0f, 8.0f, Vector(0.3f, 1.0f, 0.4f, 1.0f), kTexture));
  flares.push_back(Flare(50.0f, 20.0f, 16.0f, Vector(0.4f, 0.5f, 1.0f, 1.0f), kTexture));
  flares.push_back(Flare(0.0f, -30.0f, 20.0f, Vector(1.0f, 1.0f, 1.0f, 1.0f), kTexture));
  flares[3]->system.Blend_function = 1;  // a pack of its own
  std::vector<CBaseObject*> objects;
  for (auto& f : flares) objects.push_back(f.get());
  // Placed at the origin, as the optimiser places a container.
  auto container = std::make_unique<CBillboardContainerObject>();
  container->renderMatrix = Matrix::Identity();
  container->BuildFromObjects(objects);
  ASSERT_EQ(container->packSizes, (std::vector<int32_t>{3, 1}));
  container->Render(11, 0, 0);
  const CRgbImage frame = Finish();
  ExpectMatchesReference(Fixtures(), "container", frame);

  ChunkSaver saver;
  const std::string path = (cacheDir_ / "container.sav").string();
  ASSERT_TRUE(saver.Open(ChunkSaver::MODE_WRITE, path.c_str()));
  container->SerializeExtraSavegameData(saver);
  ASSERT_TRUE(saver.Close());
  auto loaded = std::make_unique<CBillboardContainerObject>();
  loaded->renderMatrix = Matrix::Identity();
  ASSERT_TRUE(saver.Open(ChunkSaver::MODE_READ, path.c_str()));
  loaded->SerializeExtraSavegameData(saver);
  saver.Close();
  ASSERT_EQ(loaded->entries.size(), 4u);
  Begin();
  loaded->Render(11, 0, 0);
  ExpectMatchesReference(Fixtures(), "container", Finish());
}

}  // namespace
}  // namespace test
