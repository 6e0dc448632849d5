// The projected shadows: the atlas packing, a box casting onto a plane through the render queue (read
// back from the frame), the blob shadow, the shadow light's position and the receivers' caster tests.
#include "render/shadows/ProjectedShadowManager.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/CameraMatrices.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "render/gl/RenderStateCache.h"
#include "render/gl/RenderTexture.h"
#include "render/lights/LightSource.h"
#include "render/shadows/ShadowCaster.h"
#include "scene/lights/ObjectShadows.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "tests/support/BackBuffer.h"

namespace test {
namespace {

// A caster of a given atlas request that draws a white box (its world box) in the light's view.
class CBoxCaster : public IShadowCaster {
 public:
  CBoxCaster(const CBoundingBox& box, int size) : box_(box), size_(size) {}
  void RenderFaded(bool) override {
    ++renders;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 1);
    const Vector& a = box_.min;
    const Vector& b = box_.max;
    const float faces[6][4][3] = {
        {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z}},
        {{a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}},
        {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z}},
        {{a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}},
        {{a.x, a.y, a.z}, {a.x, b.y, a.z}, {a.x, b.y, b.z}, {a.x, a.y, b.z}},
        {{b.x, a.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {b.x, a.y, b.z}},
    };
    glBegin(GL_QUADS);
    for (const auto& face : faces)
      for (const auto& v : face) glVertex3fv(v);
    glEnd();
  }
  int GetShadowTextureSize() const override { return size_; }
  Matrix GetShadowMountPosition() const override { return mount; }
  bool GetShadowImageKey(uint64_t& out) const override {
    out = key;
    return keyed;
  }

  Matrix mount = Matrix::Identity();
  int renders = 0;
  bool keyed = false;  // reports `key` as the key of its drawing
  uint64_t key = 1;

 private:
  CBoundingBox box_;
  int size_;
};

// A white plane at y = 0 from -100 to 100 in x and z, drawn with "#NoTextureConstantColor", that
// receives shadows.
class CPlaneReceiver : public IShadowReceiver {
 public:
  CPlaneReceiver() : vertices(true), range(nullptr, PRIM_QUADS) {
    const CVector3 corners[4] = {{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}};
    vertices.SetArrays(4, corners, nullptr, nullptr, nullptr, nullptr, nullptr);
    range.SetRange(0, 4);
    item = std::make_unique<CRenderItem>(&range, &vertices, nullptr);
    item->SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(FX_NO_TEXTURE_CONSTANT_COLOR));
    item->flags = static_cast<uint16_t>(item->flags | RI_CULL_OFF);
    record.receiver = this;
  }
  CBoundingBox GetShadowReceiverBox() const override {
    return CBoundingBox(CVector3(-100, -0.5f, -100), CVector3(100, 0.5f, 100));
  }
  int GetShadowItemCount() const override { return 1; }
  CShadowReceiverItem GetShadowItem(int) const override { return {item.get(), 0, false}; }
  // Queues the plane and registers its record, as a receiving mesh does.
  void Queue() {
    AddToRenderQueue(item.get());
    gProjectedShadowManager.AddShadowReceiver(&record);
  }

  CVertexBuffer vertices;
  CAGPIndexBufferRange range;
  std::unique_ptr<CRenderItem> item;
  CShadowReceiver record;
};

int Brightness(const Rgba& p) {
  return (p[0] + p[1] + p[2]) / 3;
}

TEST(ShadowAtlas, PacksLargerRequestsFirstIntoTheQuadtreeAndRefusesWhatHasNoRoom) {
  struct CCase {
    const char* name;
    std::vector<int> sizes;
    // x, y, size per caster in the order added; size 0 = not drawn.
    std::vector<std::array<int, 3>> placed;
  };
  std::vector<CCase> cases = {
      {"five of 256",
       {256, 256, 256, 256, 256},
       {{0, 0, 256}, {256, 0, 256}, {0, 256, 256}, {256, 256, 256}, {0, 0, 0}}},
      {"256 and four 128",
       {128, 128, 256, 128, 128},
       {{256, 0, 128}, {384, 0, 128}, {0, 0, 256}, {256, 128, 128}, {384, 128, 128}}},
      {"mixed", {64, 256, 128, 64}, {{384, 0, 64}, {0, 0, 256}, {256, 0, 128}, {448, 0, 64}}},
  };
  CCase full{"seventeen of 128", std::vector<int>(17, 128), {}};
  for (int i = 0; i < 16; ++i)
    full.placed.push_back({(i % 4 % 2) * 128 + (i / 4 % 2) * 256, (i % 4 / 2) * 128 + (i / 8) * 256, 128});
  full.placed.push_back({0, 0, 0});
  cases.push_back(full);

  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    gProjectedShadowManager.BeginFrame();
    std::vector<std::unique_ptr<CBoxCaster>> casters;
    for (int size : c.sizes) {
      casters.push_back(std::make_unique<CBoxCaster>(CBoundingBox(), size));
      gProjectedShadowManager.AddShadowCaster(casters.back().get(), CBoundingBox(), CVector3(0, 50, 0),
                                              CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 0, 1), 1, 1,
                                              1);
    }
    gProjectedShadowManager.PackAtlas();
    ASSERT_EQ(gProjectedShadowManager.GetCasterCount(), static_cast<int>(c.placed.size()));
    for (size_t i = 0; i < c.placed.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& caster = gProjectedShadowManager.GetCaster(static_cast<int>(i));
      EXPECT_EQ(caster.atlasSize, c.placed[i][2]);
      if (c.placed[i][2] == 0) continue;
      EXPECT_EQ(caster.atlasX, c.placed[i][0]);
      EXPECT_EQ(caster.atlasY, c.placed[i][1]);
    }
    gProjectedShadowManager.EndFrame();
  }
  // A new frame forgets every caster.
  gProjectedShadowManager.BeginFrame();
  EXPECT_EQ(gProjectedShadowManager.GetCasterCount(), 0);
}

class ProjectedShadows : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    rendering_->Use_default_light = 1;
    object_ = MakeObject(0, 20, 0);
  }
  // One frame: the plane, the caster's part, the flush.
  void Frame(CBoxCaster& caster, const CBoundingBox& box, CPlaneReceiver& plane) {
    TopCamera();
    Clear(0, 0, 0, 1);
    ResetRenderQueue(false);
    plane.Queue();
    SubmitShadowCaster(caster, object_, box, 1.0f, true, true);
    TopCamera();
    FlushRenderQueue(-1.0f);
    TopCamera();
  }

  CBaseObject* object_ = nullptr;
};

TEST_F(ProjectedShadows, TheRenderTargetsExistOnlyForProjectedShadows) {
  ASSERT_NE(gProjectedShadowManager.GetAtlas(), nullptr);
  EXPECT_EQ(gProjectedShadowManager.GetAtlas()->GetWidth(), 512);
  ASSERT_NE(gProjectedShadowManager.GetCasterImage(), nullptr);
  EXPECT_EQ(gProjectedShadowManager.GetCasterImage()->GetWidth(), 256);
  rendering_->Dynamic_shadows = 1;
  gProjectedShadowManager.ResetRenderTargets();
  EXPECT_EQ(gProjectedShadowManager.GetAtlas(), nullptr);
  EXPECT_EQ(gProjectedShadowManager.GetCasterImage(), nullptr);
}

TEST_F(ProjectedShadows, ABoxOverAPlaneDarkensThePlaneUnderItAndNowhereElse) {
  const CBoundingBox box(CVector3(-10, 10, -10), CVector3(10, 30, 10));
  CBoxCaster caster(box, 256);
  CPlaneReceiver plane;
  Frame(caster, box, plane);
  EXPECT_EQ(caster.renders, 1);
  EXPECT_EQ(gProjectedShadowManager.GetFrameTriangleCount(), 1);  // the plane's 4 indices / 3

  // Light 50 above the box's centre (20): the quad of half size 10 at y = 20 shadows |x|, |z| < 14 at 0.
  // Intensity: the scene's shadow alpha 0.5, so the white plane halves under the box.
  const int centre = Brightness(At(0, 0, 0));
  const int inside = Brightness(At(8, 0, -8));
  EXPECT_NEAR(centre, 128, 12);
  EXPECT_NEAR(inside, 128, 12);
  for (const auto& p : {std::array<double, 2>{40, 0}, {-40, 0}, {0, 40}, {0, -40}, {60, 60}}) {
    SCOPED_TRACE(p[0]);
    EXPECT_GE(Brightness(At(p[0], 0, p[1])), 250);
  }

  // Without the caster the same frame is white throughout.
  TopCamera();
  Clear(0, 0, 0, 1);
  ResetRenderQueue(false);
  plane.Queue();
  FlushRenderQueue(-1.0f);
  TopCamera();
  EXPECT_GE(Brightness(At(0, 0, 0)), 250);
}

TEST_F(ProjectedShadows, ACasterWhoseVolumeMissesTheReceiverIsNotDrawn) {
  // The plane lies beyond the shadow's far end: 50 + 70 units below the light is y = -50, the plane
  // is moved to y = -200 by the box being raised.
  const CBoundingBox box(CVector3(-10, 210, -10), CVector3(10, 230, 10));
  object_->SetPosition(0, 220, 0);
  CBoxCaster caster(box, 128);
  CPlaneReceiver plane;
  Frame(caster, box, plane);
  EXPECT_EQ(caster.renders, 0);
  EXPECT_EQ(plane.record.lastResult, 0);
  EXPECT_GE(Brightness(At(0, 0, 0)), 250);
}

TEST_F(ProjectedShadows, TextureShadowsDrawARoundBlobAtMountEight) {
  rendering_->Dynamic_shadows = 1;
  gProjectedShadowManager.ResetRenderTargets();
  const CBoundingBox box(CVector3(-10, 10, -10), CVector3(10, 30, 10));
  CBoxCaster caster(box, 256);
  caster.mount = camera_math::Translation(30, 0, -20);
  CPlaneReceiver plane;
  Frame(caster, box, plane);
  EXPECT_EQ(caster.renders, 0);
  EXPECT_EQ(gProjectedShadowManager.GetFrameTriangleCount(), 2);
  // Colour (0, 0, 0, 0.5 x 0.5 x circle alpha) over white: darkest at the mount, fading to the rim.
  const int middle = Brightness(At(30, 0, -20));
  EXPECT_LT(middle, 205);
  EXPECT_GT(middle, 180);
  const int axis = Brightness(At(36, 0, -20));
  EXPECT_LT(axis, 250);
  EXPECT_GT(axis, middle);
  // The quad's corner region lies outside the circle: untouched.
  EXPECT_GE(Brightness(At(38.5, 0, -11.5)), 252);
  EXPECT_GE(Brightness(At(0, 0, 0)), 252);
}

TEST_F(ProjectedShadows, AnUnchangedCasterKeepsItsShadowImageAndAnyChangeDrawsItAgain) {
  const CBoundingBox box(CVector3(-10, 10, -10), CVector3(10, 30, 10));
  CBoxCaster caster(box, 256);
  caster.keyed = true;
  CPlaneReceiver plane;
  Frame(caster, box, plane);
  ASSERT_EQ(caster.renders, 1);
  EXPECT_EQ(gProjectedShadowManager.GetImagesDrawn(), 1);
  const CRgbImage drawn = ReadBackBuffer(kWidth, kHeight);
  EXPECT_NEAR(Brightness(At(0, 0, 0)), 128, 12);

  // The same key, light and square: the atlas keeps the image, and the frame is the same picture.
  Frame(caster, box, plane);
  EXPECT_EQ(caster.renders, 1);
  EXPECT_EQ(gProjectedShadowManager.GetImagesKept(), 1);
  EXPECT_EQ(ReadBackBuffer(kWidth, kHeight).rgb, drawn.rgb);

  // A new key, a moved light, a caster that cannot tell its key: each is drawn again.
  caster.key = 2;
  Frame(caster, box, plane);
  EXPECT_EQ(caster.renders, 2);
  object_->SetPosition(0, 21, 0);
  Frame(caster, box, plane);
  EXPECT_EQ(caster.renders, 3);
  caster.keyed = false;
  Frame(caster, box, plane);
  Frame(caster, box, plane);
  EXPECT_EQ(caster.renders, 5);
  EXPECT_EQ(gProjectedShadowManager.GetImagesKept(), 0);
}

TEST_F(ProjectedShadows, CastersBeyondOneBatchOfImagesAllCastTheirShadows) {
  // Ten boxes of a 64 square each in two rows, more than one batch of caster images draws; each
  // darkens the plane under it and only there.
  rendering_->Use_default_light = 1;
  constexpr int kCasters = CProjectedShadowManager::kCasterImageBatch + 2;
  std::vector<std::unique_ptr<CBoxCaster>> casters;
  std::vector<CBaseObject*> objects;
  std::vector<CBoundingBox> boxes;
  for (int i = 0; i < kCasters; ++i) {
    const float x = -64.0f + 32.0f * static_cast<float>(i % 5), z = i < 5 ? -30.0f : 30.0f;
    boxes.emplace_back(CVector3(x - 3, 10, z - 3), CVector3(x + 3, 16, z + 3));
    casters.push_back(std::make_unique<CBoxCaster>(boxes.back(), 64));
    objects.push_back(MakeObject(x, 13, z));
  }
  CPlaneReceiver plane;
  TopCamera();
  Clear(0, 0, 0, 1);
  ResetRenderQueue(false);
  plane.Queue();
  for (int i = 0; i < kCasters; ++i)
    SubmitShadowCaster(*casters[static_cast<size_t>(i)], objects[static_cast<size_t>(i)],
                       boxes[static_cast<size_t>(i)], 1.0f, true, true);
  TopCamera();
  FlushRenderQueue(-1.0f);
  TopCamera();
  EXPECT_EQ(gProjectedShadowManager.GetImagesDrawn(), kCasters);
  EXPECT_LE(gProjectedShadowManager.GetCasterImageCount(), CProjectedShadowManager::kCasterImageBatch);
  for (int i = 0; i < kCasters; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(casters[static_cast<size_t>(i)]->renders, 1);
    const float x = -64.0f + 32.0f * static_cast<float>(i % 5), z = i < 5 ? -30.0f : 30.0f;
    EXPECT_NEAR(Brightness(At(x, 0, z)), 128, 12);
    // Between the boxes the plane stays white.
    EXPECT_GE(Brightness(At(x + 16, 0, z)), 250);
  }
}

TEST_F(ProjectedShadows, AReceiverPassIsCutToTheWindowPartItsShadowCoversAndAnUnseenShadowDrawsNothing) {
  const CBoundingBox box(CVector3(-10, 10, -10), CVector3(10, 30, 10));
  CBoxCaster caster(box, 256);
  CPlaneReceiver plane;
  Frame(caster, box, plane);
  ASSERT_EQ(gProjectedShadowManager.GetReceiverPassCount(), 1);
  const float* scissor =
      CProjectedShadowManager::GetReceiverScissor(gProjectedShadowManager.GetReceiverPass(0));
  ASSERT_GT(scissor[2], 0.0f);
  ASSERT_GT(scissor[3], 0.0f);
  // Smaller than the window, and every pixel the shadow darkens lies inside it.
  EXPECT_LT(scissor[2] * scissor[3], 0.5f * kWidth * kHeight);
  const CRgbImage frame = ReadBackBuffer(kWidth, kHeight);
  int darkened = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &frame.rgb[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3];
      // The white plane, or the black clear colour round it, is left as it was.
      const int brightness = (p[0] + p[1] + p[2]) / 3;
      if (brightness >= 250 || brightness <= 5) continue;
      ++darkened;
      EXPECT_TRUE(x >= scissor[0] && x < scissor[0] + scissor[2] && y >= scissor[1] &&
                  y < scissor[1] + scissor[3])
          << x << ", " << y;
    }
  }
  EXPECT_GT(darkened, 100);

  // The same pass drawn again without its rectangle over the plane gives the same picture.
  CRenderItem whole(gProjectedShadowManager.GetReceiverPass(0));
  whole.SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(FX_PROJECTED_SHADOW));
  float* rectangle = const_cast<float*>(CProjectedShadowManager::GetReceiverScissor(whole));
  std::fill(rectangle, rectangle + 4, 0.0f);
  TopCamera();
  Clear(0, 0, 0, 1);
  CRenderStateCache::Reset();
  DrawRenderItem(plane.item.get());
  DrawRenderItem(&whole);
  CRenderStateCache::Reset();
  EXPECT_EQ(ReadBackBuffer(kWidth, kHeight).rgb, frame.rgb);

  // A camera off to the side, looking past the shadow: its volume is out of view, nothing is drawn for
  // it.
  CBoxCaster away(box, 256);
  Clear(0, 0, 0, 1);
  ResetRenderQueue(false);
  plane.Queue();
  SubmitShadowCaster(away, object_, box, 1.0f, true, true);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(-300, 40, -200, -300, 40, -100, 0, 1, 0);
  FlushRenderQueue(-1.0f);
  EXPECT_EQ(away.renders, 0);
  EXPECT_EQ(gProjectedShadowManager.GetReceiverPassCount(), 0);
  EXPECT_EQ(gProjectedShadowManager.GetFrameTriangleCount(), 0);
}

TEST(ShadowSmoothing, SamplesSpreadNoCloserThanATexelAndKeepToTheSettingAndTheUnits) {
  const bool software = gGLCaps.softwareRasteriser;
  const int units = gGLCaps.textureUnits;
  gGLCaps.textureUnits = 8;
  struct CCase {
    float smear;
    int size;
    bool software;
    int samples;
  };
  // A 256 square: a smear of 0.05 spreads the last sample 6.1 texels in, 0.004 half a texel.
  const CCase cases[] = {
      {0.0f, 256, false, 1}, {0.05f, 256, false, 7}, {0.004f, 256, false, 2}, {0.05f, 64, false, 3},
      {0.05f, 256, true, 5}, {0.02f, 256, true, 3},  {1.0f, 256, false, 7},   {0.0f, 256, true, 1},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.smear << " " << c.size << " " << c.software);
    gGLCaps.softwareRasteriser = c.software;
    EXPECT_EQ(CProjectedShadowManager::SmoothingSamples(c.smear, c.size), c.samples);
  }
  // Fewer units than the setting asks for: one unit stays for the gradient.
  gGLCaps.textureUnits = 3;
  gGLCaps.softwareRasteriser = false;
  EXPECT_EQ(CProjectedShadowManager::SmoothingSamples(0.05f, 256), 2);
  gGLCaps.textureUnits = units;
  gGLCaps.softwareRasteriser = software;
}

TEST_F(ProjectedShadows, TheShadowLightFollowsTheDefaultLightAndKeepsItsMinimumElevation) {
  EXPECT_EQ(ComputeShadowLightPosition(object_, 18), CVector3(0, 70, 0));

  // A directional light that casts shadows, low over the horizon: the light stands 50 units along it
  // and is raised to the minimum elevation 0.7 x its horizontal distance.
  rendering_->Use_default_light = 0;
  CLightSource sun;
  sun.position = Vector(1, 0, 0, 0);
  sun.UpdateInGrid();
  // Not casting: no light counts, the shadow light stands straight above.
  EXPECT_EQ(ComputeShadowLightPosition(object_, 18), CVector3(0, 70, 0));
  sun.castsDynamicShadows = 1;
  const CVector3 p = ComputeShadowLightPosition(object_, 18);
  EXPECT_NEAR(p.x, 50, 1e-3);
  EXPECT_NEAR(p.y, 20 + 35, 1e-3);
  EXPECT_NEAR(p.z, 0, 1e-3);
  sun.RemoveFromGrid();
}

}  // namespace
}  // namespace test
