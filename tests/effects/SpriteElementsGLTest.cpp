// The flare and knock-stars elements drawn in the effects pass on a GL context (SDL's offscreen video,
// Mesa llvmpipe), through the effects batch and the render queue as a frame of the game draws them: the
// flare is a glow of its picture, size and colour at its anchor, added to what is behind it; the stars
// are their picture on a ring around the anchor that turns from frame to frame. The camera looks straight
// down (orthographic, 2 pixels a unit, world x to the right and z downwards in the picture); the effect
// pictures (a radial glow as "flare_A.tga") are made by the test in a textures folder of its own.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/frame/GameFrame.h"
#include "effects/CombatEffect.h"
#include "effects/SfxFlareElements.h"
#include "render/batcher/MeshDataPool.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/CullingContext.h"
#include "render/gl/RenderQueue.h"
#include "render/gl/RenderStateCache.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ReferenceImage.h"

namespace test {
namespace {

constexpr float kBackground[3] = {0.1f, 0.1f, 0.2f};

// A 32 x 32 glow: white fading to black (and to clear) from its centre to its edge.
void WriteGlow(const std::filesystem::path& path) {
  constexpr int kSide = 32;
  std::string bytes(18, '\0');
  bytes[2] = 2;  // uncompressed true colour
  bytes[12] = kSide;
  bytes[14] = kSide;
  bytes[16] = 32;
  bytes[17] = 8;  // 8 alpha bits, rows from the bottom
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
      const double f = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / (kSide / 2.0));
      const auto v = static_cast<char>(static_cast<int>(std::lround(255.0 * f)));
      bytes += std::string{v, v, v, v};
    }
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

class SpriteElements : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    CRenderStateCache::Reset();
    gHardwareShaderManager.Close();
    gHardwareShaderManager.Init();
    pictures_ = cacheDir_.string() + "-pictures";
    std::filesystem::create_directories(pictures_ / "Sfx");
    WriteGlow(pictures_ / "Sfx" / "flare_A.tga");
    fs_.UnmountDirectory("textures");
    ASSERT_TRUE(fs_.MountDirectory("textures", pictures_.string().c_str()));
    // Looking down: world x to the right, world z down the picture, world y towards the eye.
    view_ = Matrix(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    gRenderingViewMatrix = &view_;
    effect_.targetPoint = CVector3(0, 0, 0);
    At(0.0);
  }
  void TearDown() override {
    while (!effect_.elements.IsEmpty()) effect_.elements[0]->Remove(&effect_);
    gRenderingViewMatrix = nullptr;
    GameFrame().CurrentFrameTime = CGameTime::ZERO;
    // The queued items hold counted references to the effects: they go before the effects do.
    gNRAFlags |= NRA_NODRAW;
    FlushRenderQueue(-1.0f);
    gNRAFlags = kDefaultNRAFlags;
    gMeshEffects.Reset();
    gHardwareShaderManager.Close();
    ShadowFixture::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(pictures_, ignored);
  }
  static void At(double seconds) { GameFrame().CurrentFrameTime = CGameTime::FromSeconds(seconds); }
  template <typename T>
  T* Read(const char* text) {
    auto* element = new T();
    element->Start(1, 0.0, kSfxUnlimitedSeconds);
    element->ReadDescription(&effect_, text, nullptr);
    return element;
  }
  // One frame: the elements run at the time, the pass draws them (as the instance's Render does for
  // elements in view), the queue is flushed.
  CRgbImage Frame(double seconds) {
    At(seconds);
    effect_.Update();
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-80, 80, -60, 60, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&view_.m[0][0]);
    Clear(kBackground[0], kBackground[1], kBackground[2]);
    ResetRenderQueue(false);
    gMeshEffects.Reset();
    for (CSfxElement* element : effect_.elements)
      if (element->state == 2) element->Render();
    FlushRenderQueue(static_cast<float>(seconds));
    return test::ReadBackBuffer(kWidth, kHeight);
  }
  static const uint8_t* At(const CRgbImage& image, int column, int row) {
    return &image.rgb[static_cast<size_t>((row * image.width + column) * 3)];
  }
  // The picture's pixel of a world point on the ground (y = 0).
  static const uint8_t* Ground(const CRgbImage& image, float x, float z) {
    return At(image, 160 + static_cast<int>(std::lround(2.0f * x)),
              120 + static_cast<int>(std::lround(2.0f * z)));
  }
  // The pixel with the most red of the 5 x 5 around a ground point's.
  static const uint8_t* Brightest(const CRgbImage& image, float x, float z) {
    const int column = 160 + static_cast<int>(std::lround(2.0f * x));
    const int row = 120 + static_cast<int>(std::lround(2.0f * z));
    const uint8_t* best = At(image, column, row);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const uint8_t* p = At(image, column + dx, row + dy);
        if (p[0] > best[0]) best = p;
      }
    return best;
  }
  static bool Changed(const uint8_t* p) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(p[c] - static_cast<int>(kBackground[c] * 255.0f + 0.5f)) > 4) return true;
    return false;
  }
  static std::string Fixtures() { return std::string(ENGINE_FIXTURES_DIR) + "/effects"; }

  std::filesystem::path pictures_;
  Matrix view_ = Matrix::Identity();
  CCombatEffect effect_;
};

TEST_F(SpriteElements, AFlareGlowsInItsColourAtItsAnchorAndNowhereElse) {
  effect_.targetPoint = CVector3(20, 0, -10);
  auto* flare = Read<CSfxFlareElement>("useTargetP true color 255 128 0 size 30 life 5");
  ASSERT_GE(flare->texture, 0);
  const CRgbImage frame = Frame(0.0);
  const CRgbImage later = Frame(0.5);
  // The glow's centre: orange (the colour's green half its red, no blue added) over the background.
  const uint8_t* centre = Brightest(later, 20, -10);
  EXPECT_GT(centre[0], 200);
  EXPECT_NEAR(centre[1], centre[0] / 2 + 13, 20);
  EXPECT_LT(centre[2], 70);
  // It fades towards its edge, 15 units out, and nothing is drawn beyond.
  EXPECT_LT(Ground(later, 27, -10)[0], centre[0] - 60);
  int changed = 0;
  for (int row = 0; row < kHeight; ++row) {
    for (int column = 0; column < kWidth; ++column) {
      if (!Changed(At(later, column, row))) continue;
      ++changed;
      EXPECT_LE(std::abs(column - 200), 31) << column << ", " << row;
      EXPECT_LE(std::abs(row - 100), 31) << column << ", " << row;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(changed, 600);
  EXPECT_EQ(frame.rgb, later.rgb);  // a still anchor, a still glow
  ExpectMatchesReference(Fixtures(), "flare", later);
}

TEST_F(SpriteElements, AFlareGrowsToItsSizeOverItsSizeInAnimation) {
  auto* flare = Read<CSfxFlareElement>("useTargetP true size 40 sizeInAnim 1 life 5");
  ASSERT_GE(flare->texture, 0);
  const auto width = [](const CRgbImage& image) {
    int lit = 0;
    for (int column = 0; column < kWidth; ++column) lit += Changed(At(image, column, 120)) ? 1 : 0;
    return lit;
  };
  const int early = width(Frame(0.25));
  const int full = width(Frame(1.5));
  EXPECT_GT(early, 4);
  EXPECT_NEAR(early, full / 4, 6);
  EXPECT_GT(full, 60);
}

TEST_F(SpriteElements, KnockStarsCircleTheirAnchorAndTurn) {
  // Eight stars of 6 units on a ring of 2 x 5 units around the anchor, turning 90 degrees a second.
  auto* stars = Read<CSfxKnockStarsElement>(
      "useTargetP true numOfStars 8 starScale 6 starEndScale 6 scale 5 5 5 rotation 90 color 256 256 0 256");
  ASSERT_NE(stars->glName, 0u);
  const auto expectStars = [&](const CRgbImage& image, const std::vector<CSfxKnockStarsElement::CStar>& ring,
                               const char* when) {
    ASSERT_EQ(ring.size(), 8u);
    for (const auto& star : ring) {
      EXPECT_NEAR(std::hypot(star.centre.x, star.centre.z), 10.0f, 1e-3f);
      EXPECT_NEAR(star.centre.y, 0.0f, 1e-4f);
      // Seen, yellow, at its place on the ring (the brightest pixel around its centre: the compressed
      // picture has a speck here and there).
      const uint8_t* p = Brightest(image, star.centre.x, star.centre.z);
      EXPECT_GT(p[0], 150) << when << " " << star.centre.x << ", " << star.centre.z;
      EXPECT_GT(p[1], 150) << when;
      EXPECT_LT(p[2], 90) << when;
    }
    // The anchor itself and the ground beyond the ring are not covered.
    EXPECT_FALSE(Changed(Ground(image, 0, 0))) << when;
    EXPECT_FALSE(Changed(Ground(image, 25, 25))) << when;
  };
  // The first frame draws the ring as read; each drawing then turns it by the speed times the frame step,
  // so the frame a second later still shows it so and the one after shows it turned by 90 degrees.
  std::vector<CSfxKnockStarsElement::CStar> before;
  stars->GetStars(before);
  const CRgbImage first = Frame(0.0);
  expectStars(first, before, "first");
  EXPECT_EQ(Frame(1.0).rgb, first.rgb);
  EXPECT_NEAR(stars->turn, -90.0f, 1e-3f);
  std::vector<CSfxKnockStarsElement::CStar> turned;
  stars->GetStars(turned);
  const CRgbImage third = Frame(2.0);
  expectStars(third, turned, "turned");
  EXPECT_NE(third.rgb, first.rgb);
  EXPECT_GT(std::hypot(turned[0].centre.x - before[0].centre.x, turned[0].centre.z - before[0].centre.z),
            10.0f);
  ExpectMatchesReference(Fixtures(), "knock_stars", first);
}

}  // namespace
}  // namespace test
