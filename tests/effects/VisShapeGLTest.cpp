// The .vis shapes drawn on a GL context (SDL's offscreen video, Mesa llvmpipe) through the effects
// batch: a square of size scale 2 fills its 40 x 40 units and nothing else, a cylinder's colours run from
// its bottom to its top colour, a light's guides show when asked, and a flat ring, a torus and a hemisphere
// match their pictures. The view is orthographic, 2 pixels a unit, looking down -z. A frame of more
// shapes than the batch holds builds only the ones it has room for.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "effects/CombatEffect.h"
#include "effects/SfxEfx3dVisElement.h"
#include "effects/vis/VisShapeElements.h"
#include "effects/vis/VisWorldElements.h"
#include "render/batcher/MeshDataPool.h"
#include "render/gl/RenderQueue.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ReferenceImage.h"

namespace test {

// Bytes the program asks of operator new while counting is on: what building geometry costs.
std::atomic<bool> gCountAllocations{false};
std::atomic<size_t> gAllocatedBytes{0};

}  // namespace test

// Every form but the aligned ones goes to malloc and free, so that what one form takes another may give
// back (also under the address sanitizer, which otherwise supplies the forms not replaced here).
namespace {
void* CountedAllocation(size_t size) noexcept {
  if (test::gCountAllocations.load(std::memory_order_relaxed))
    test::gAllocatedBytes.fetch_add(size, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(size_t size) {
  if (void* p = CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace test {
namespace {

class VisShapeRender : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-80, 80, -60, 60, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Clear(0.1f, 0.1f, 0.2f);
    gMeshEffects.Reset();
  }
  // Draws the element under an identity parent and returns the frame.
  CRgbImage Draw(CVisEffectElement& element) {
    element.Render(Matrix::Identity(), true);
    FlushRenderQueue(-1.0f);
    return ReadFrame();
  }
  static CRgbImage ReadFrame() { return test::ReadBackBuffer(kWidth, kHeight); }
  // Pixels (image rows from the top) with a channel clearly above the background's.
  static std::vector<std::pair<int, int>> Lit(const CRgbImage& image) {
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        for (int c = 0; c < 3; ++c) {
          if (image.rgb[static_cast<size_t>((y * image.width + x) * 3 + c)] > 128) {
            lit.emplace_back(x, y);
            break;
          }
        }
    return lit;
  }
  static std::string Fixtures() { return std::string(ENGINE_FIXTURES_DIR) + "/visefx"; }
};

TEST_F(VisShapeRender, ASquareOfSizeScaleTwoFillsItsFortyUnits) {
  CVisRectangleElement square;
  square.sizeScale.current = 2.0f;
  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  square.color.SetVector(colour);
  const CRgbImage frame = Draw(square);
  const auto lit = Lit(frame);
  // 40 x 40 units at 2 pixels a unit, centred: columns 120..199, rows 80..159.
  EXPECT_EQ(lit.size(), 80u * 80u);
  int left = kWidth, right = 0, top = kHeight, bottom = 0;
  for (const auto& [x, y] : lit) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  EXPECT_EQ(left, 120);
  EXPECT_EQ(right, 199);
  EXPECT_EQ(top, 80);
  EXPECT_EQ(bottom, 159);
  const size_t centre = static_cast<size_t>((120 * kWidth + 160) * 3);
  EXPECT_NEAR(frame.rgb[centre], 255, 2);
  EXPECT_NEAR(frame.rgb[centre + 1], 128, 2);
  EXPECT_NEAR(frame.rgb[centre + 2], 0, 2);
  EXPECT_EQ(square.boundingBox.min.x, -20.0f);
  EXPECT_EQ(square.boundingBox.max.y, 20.0f);
}

TEST_F(VisShapeRender, ABlendedSquareBelowTheVisibleAlphaDrawsNothing) {
  CVisRectangleElement square;
  square.blendFunc.current = 2;
  const float colour[4] = {1.0f, 1.0f, 1.0f, 0.5f};
  square.color.SetVector(colour);
  square.alphaIntensity.current = 0.01f;  // alpha 0.005
  EXPECT_TRUE(Lit(Draw(square)).empty());
}

TEST_F(VisShapeRender, TheLightDrawsItsGuidesWhenAsked) {
  const struct {
    bool drawLight, showGuides, turnedOn, drawn;
  } cases[] = {{true, false, true, true},
               {false, true, true, true},
               {false, false, true, false},
               {true, false, false, false}};
  for (const auto& c : cases) {
    Clear(0.1f, 0.1f, 0.2f);
    gMeshEffects.Reset();
    CVisLightElement light;
    light.drawLight.current = c.drawLight;
    light.showGuides = c.showGuides;
    light.turnedOn.current = c.turnedOn;
    const CRgbImage frame = Draw(light);
    const auto lit = Lit(frame);
    EXPECT_EQ(!lit.empty(), c.drawn) << c.drawLight << c.showGuides << c.turnedOn;
    if (!c.drawn) continue;
    // The far sphere (30 units, 60 pixels) bounds what is drawn.
    for (const auto& [x, y] : lit) {
      EXPECT_LE(std::abs(x - 160), 62);
      EXPECT_LE(std::abs(y - 120), 62);
    }
    int right = 0;
    for (const auto& [x, y] : lit) right = std::max(right, x);
    EXPECT_GE(right, 218);
  }
}

TEST_F(VisShapeRender, ShapesMatchTheirPictures) {
  CVisCylinderElement cylinder;  // seen from the side: bottom white, top blue
  cylinder.topColor.enabled = 1;
  const float top[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  cylinder.topColor.SetVector(top);
  cylinder.radius.current = 20.0f;
  cylinder.height.current = 40.0f;
  cylinder.cullFace.current = 0;
  const float down[3] = {0, -20, 0};
  cylinder.position.SetVector(down);

  CVisFlatTorusElement ring;  // turned to face the view
  const float face[3] = {90, 0, 0};
  ring.rotation.SetVector(face);
  const float ringColour[4] = {1.0f, 0.8f, 0.2f, 1.0f};
  ring.color.SetVector(ringColour);
  ring.segments.current = 24;

  CVisTorusElement torus;
  torus.rotation.SetVector(face);
  const float torusColour[4] = {0.9f, 0.3f, 0.3f, 1.0f};
  torus.color.SetVector(torusColour);
  torus.longitude.current = 24;
  torus.latitude.current = 12;

  CVisSphereElement half;
  half.hemisphere.current = 1;
  half.cullFace.current = 0;
  half.sphereRadius.current = 30.0f;
  const float halfColour[4] = {0.3f, 0.9f, 0.4f, 1.0f};
  half.color.SetVector(halfColour);

  const struct {
    const char* name;
    CVisEffectElement* element;
    size_t minimumLit;
  } cases[] = {{"cylinder", &cylinder, 2000},
               {"flat_torus", &ring, 1500},
               {"torus", &torus, 2000},
               {"hemisphere", &half, 1500}};
  for (const auto& c : cases) {
    Clear(0.1f, 0.1f, 0.2f);
    gMeshEffects.Reset();
    const CRgbImage frame = Draw(*c.element);
    EXPECT_GE(Lit(frame).size(), c.minimumLit) << c.name;
    ExpectMatchesReference(Fixtures(), c.name, frame);
  }
}

// The game's own batch (60 thousand vertices a frame) has room for one sphere of 255 x 255 (65,536
// vertices). A frame of 1,024 spheres asks the batch for each before building it: the ones it refuses
// build nothing, so the frame builds what one sphere needs, not what 1,024 would (some 4 GB of vertex
// and index arrays, seconds a frame). Once the batch has refused one it writes nothing more that frame:
// the smaller spheres after it (255 x 127, for which it would still have room) are not built either.
TEST_F(VisShapeRender, AFrameOfMoreSpheresThanTheBatchHoldsBuildsOnlyTheOnesItHasRoomFor) {
  gMeshEffects.Release();
  gMeshEffects.Allocate(60 * 1024, 2000);
  std::vector<std::unique_ptr<CVisSphereElement>> spheres;
  for (int i = 0; i < 1024; ++i) {
    auto sphere = std::make_unique<CVisSphereElement>();
    sphere->latitude.current = i < 512 ? 255 : 127;
    sphere->longitude.current = 255;
    sphere->cullFace.current = 0;
    const float colour[4] = {0.3f, 0.9f, 0.4f, 1.0f};
    sphere->color.SetVector(colour);
    spheres.push_back(std::move(sphere));
  }
  gMeshEffects.Reset();
  gAllocatedBytes = 0;
  gCountAllocations = true;
  for (const auto& sphere : spheres) sphere->Render(Matrix::Identity(), true);
  gCountAllocations = false;
  const size_t built = gAllocatedBytes.load();
  EXPECT_EQ(gMeshEffects.GetItemsUsed(), 1);
  FlushRenderQueue(-1.0f);
  EXPECT_FALSE(Lit(ReadFrame()).empty());
  // One sphere's arrays (positions, texture coordinates and indices, grown by doubling): some 4 MB.
  EXPECT_LT(built, size_t{8} << 20);
  EXPECT_TRUE(spheres.front()->boundingBox.IsValid());
  // A sphere the batch had no room for has no box.
  EXPECT_FALSE(spheres.back()->boundingBox.IsValid());
}

// A played effect the pool cannot hold whole plays on without the rest and says so once, by its name.
TEST_F(VisShapeRender, AnEffectThePoolCannotHoldWholeIsLoggedOnceByName) {
  gMeshEffects.Release();
  gMeshEffects.Allocate(60 * 1024, 2000);
  CCombatEffect effect;
  auto* player = new CSfxEfx3dVisElement();
  player->Start(1, 0.0, kSfxUnlimitedSeconds);
  player->ReadDescription(&effect, "", nullptr);
  player->effectName = "crowd";
  for (int i = 0; i < 3; ++i) {
    auto sphere = std::make_unique<CVisSphereElement>();
    sphere->latitude.current = sphere->longitude.current = 255;
    player->elements.push_back(std::move(sphere));
  }
  for (int frame = 0; frame < 3; ++frame) {
    gMeshEffects.Reset();
    player->Render();
    EXPECT_EQ(gMeshEffects.GetItemsUsed(), 1) << frame;
    FlushRenderQueue(-1.0f);
  }
  int logged = 0;
  for (const std::string& line : Lines())
    logged +=
        line.find("efx3dvis crowd: the effects pool has no room for all its elements") != std::string::npos;
  EXPECT_EQ(logged, 1);
  player->Remove(&effect);
}

}  // namespace
}  // namespace test
