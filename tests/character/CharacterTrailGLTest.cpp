// Characters drawn on a GL context (SDL's offscreen video, Mesa): the draw filter hides the player or the
// others in the picture; and the motion-blur trail with the demo data's trail shaders: a character that
// moved to the right trails an additive tail back to where it was, matching its picture, two render
// passes in a frame skin the old pose once, and the shadow pass draws the stretched silhouette.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/MotionBlurTrail.h"
#include "core/frame/GameFrame.h"
#include "core/storage/FileSystem.h"
#include "core/storage/NativePath.h"
#include "game/Game.h"
#include "mesh/MeshData.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "properties/PropertyRegistry.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderQueue.h"
#include "scene/ObjectManager.h"
#include "tests/render/gl/QueueFixture.h"
#include "tests/support/ReferenceImage.h"

namespace {

using test::CRgbImage;

// A flat quad of 1.2 x 1.2 facing +z, its vertices on one bone at the origin, in a grid of 4 x 4 cells
// so that the stretch has vertices to move.
void MakePanel(CMeshData& mesh) {
  constexpr int kCells = 4;
  mesh.AllocateVertices((kCells + 1) * (kCells + 1), false, false);
  for (int r = 0; r <= kCells; ++r)
    for (int c = 0; c <= kCells; ++c) {
      const float x = -0.6f + 1.2f * c / kCells, y = -0.6f + 1.2f * r / kCells;
      mesh.vertices[static_cast<size_t>(r * (kCells + 1) + c)] = {x, y, 0, 1, 0, 0, 0, 0};
    }
  // The normals point along x: the left half faces away from a move to the right.
  for (CVertex32& v : mesh.vertices) v.nx = v.x < 0.0f ? -1.0f : 1.0f;
  for (int r = 0; r < kCells; ++r)
    for (int c = 0; c < kCells; ++c) {
      const auto a = static_cast<uint16_t>(r * (kCells + 1) + c);
      const auto b = static_cast<uint16_t>(a + 1), d = static_cast<uint16_t>(a + kCells + 1),
                 e = static_cast<uint16_t>(d + 1);
      mesh.triangles.push_back({{a, b, e}});
      mesh.triangles.push_back({{a, e, d}});
    }
  mesh.boundingBox = CBoundingBox(CVector3(-0.6f, -0.6f, 0), CVector3(0.6f, 0.6f, 0));
  mesh.nodes.resize(1);
  CMeshNode& bone = mesh.nodes[0];
  bone.type = CMeshNode::TYPE_BONE;
  bone.weights = std::make_unique<CMeshNodeWeights>();
  bone.weights->skinIndex = 0;
  mesh.skinnedBoneCount = 1;
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    mesh.vertexRanges.push_back({static_cast<int32_t>(mesh.influences.size()), 1});
    mesh.influences.push_back({0, 1.0f});
  }
}

class TrailGL : public test::QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    if (HasFatalFailure()) return;
    // The body's shader from the fixtures and the trail's from the demo data, in one shader folder.
    const std::filesystem::path shaders = dir_ / "globals/HardwareShaders";
    std::filesystem::create_directories(shaders);
    const std::filesystem::path source(ENGINE_SOURCE_DIR);
    for (const char* name : {"SYS_MotionBlur.cg", "SYS_MotionBlur_Shadow.cg"})
      std::filesystem::copy_file(source / "data/globals/HardwareShaders" / name, shaders / name);
    std::filesystem::copy_file(source / "tests/fixtures/skinning/HardwareShaders/Normals.cg",
                               shaders / "Normals.cg");
    previousFileSystem_ = gFileSystem;
    gFileSystem = &fs_;
    ClearNativePathCache();
    ASSERT_TRUE(fs_.MountDirectory("globals", (dir_ / "globals").string().c_str()));
    gHardwareShaderManager.Close();
    gHardwareShaderManager.Init();
    RegisterCharacterLayer();
    InitPropertyLists();
    gGame.CurrentFrame = 1;
    gAnimationBuffer = &animationBuffer_;
    animationBuffer_.Reset();
    set_.state = CAnimationSet::STATE_BINARY;
    set_.duration = 1.0f;
    tmpl_ = std::make_unique<CBaseCharacterTemplate>(-1, "Runner", nullptr);
    tmpl_->SetDefaults();
    tmpl_->Dynamic_shadow = 1;  // shadow-caster items too
    CMeshData& mesh = tmpl_->GetMesh();
    MakePanel(mesh);
    CMeshMaterial material;
    material.shaderName = "Normals";
    material.effect = gHardwareShaderManager.FindEffect("Normals", true);
    material.endTriangle = mesh.GetTriangleCount();
    material.twoSided = 1;
    mesh.materials.push_back(material);
    auto slot = std::make_unique<CAnimationSlot>(0);
    slot->Name = "Idle";
    slot->Time = 1.0f;
    slot->GetAnimationSetRef() = &set_;
    tmpl_->SetAnimationSlot(0, std::move(slot));
    tmpl_->PrepareData();
    runner_ = std::make_unique<CBaseCharacterObject>();
    runner_->SetTemplate(tmpl_.get());
    runner_->ActivateAnimation("Idle", 1, nullptr, nullptr, 1.0f, 0.0f, 0.0f);
  }
  void TearDown() override {
    runner_.reset();
    tmpl_.reset();
    gAnimationBuffer = nullptr;
    gGame.CurrentFrame = 0;
    GameFrame().CurrentFrameTime = CGameTime::ZERO;
    QueueFixture::TearDown();
    gFileSystem = previousFileSystem_;
    ClearNativePathCache();
  }
  static void View() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double n = 0.1, f = 100.0, t = n * 0.57735, r = t * kWidth / kHeight;
    glFrustum(-r, r, -t, t, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    Clear(0, 0, 0, 1);
  }
  static CRgbImage Read() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    CRgbImage image{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3)};
    for (size_t p = 0, q = 0; p < rgba.size(); p += 4, q += 3)
      for (size_t c = 0; c < 3; ++c) image.rgb[q + c] = rgba[p + c];
    return image;
  }
  // A frame at the time with the runner at x: a 60-degree view down -z from 3 units, black, the main
  // pass, read back top row first.
  CRgbImage Frame(double seconds, float x, int passes = 1) {
    ++gGame.CurrentFrame;
    animationBuffer_.Reset();
    GameFrame().CurrentFrameTime = CGameTime::FromSeconds(seconds);
    runner_->SetPosition(x, 0.0f, 0.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double n = 0.1, f = 100.0, t = n * 0.57735, r = t * kWidth / kHeight;
    glFrustum(-r, r, -t, t, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    Clear(0, 0, 0, 1);
    for (int p = 0; p < passes; ++p) runner_->Render(11, 0, 0);
    FlushRenderQueue(-1.0f);
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    CRgbImage image{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3)};
    for (int y = 0; y < kHeight; ++y)
      for (int xx = 0; xx < kWidth; ++xx)
        for (int c = 0; c < 3; ++c)
          image.rgb[static_cast<size_t>((y * kWidth + xx) * 3 + c)] =
              rgba[static_cast<size_t>(((kHeight - 1 - y) * kWidth + xx) * 4 + c)];
    return image;
  }
  // Lit pixels of the middle row in the column range.
  static int LitInRow(const CRgbImage& image, int from, int to) {
    int lit = 0;
    const int y = kHeight / 2;
    for (int x = from; x < to; ++x) {
      const size_t p = static_cast<size_t>((y * kWidth + x) * 3);
      lit += image.rgb[p] + image.rgb[p + 1] + image.rgb[p + 2] > 30 ? 1 : 0;
    }
    return lit;
  }

  CFileSystem fs_;
  CFileSystem* previousFileSystem_ = nullptr;
  CAnimationBuffer animationBuffer_{4096};
  CAnimationSet set_;
  std::unique_ptr<CBaseCharacterTemplate> tmpl_;
  std::unique_ptr<CBaseCharacterObject> runner_;
};

// The pass draws what answers visible: with draw filter bit 2 the player on the left is gone and the
// other character on the right stays, with bit 1 the other way round.
TEST_F(TrailGL, TheDrawFilterHidesThePlayerWithBitTwoAndTheOthersWithBitOne) {
  auto objects = std::make_unique<CObjectManager>();
  objects->CreateSceneRoot();
  CBaseCharacterObject* people[2] = {};
  for (int i = 0; i < 2; ++i) {
    people[i] = new CBaseCharacterObject();
    tmpl_->AddReference();
    people[i]->SetTemplate(tmpl_.get());
    objects->AddObject(people[i], nullptr);
    people[i]->SetPosition(i == 0 ? -0.8f : 0.8f, 0.0f, 0.0f);
  }
  people[0]->SetPlayerCharacter(true);
  const struct {
    int32_t filter;
    bool player;
    bool other;
  } cases[] = {{0, true, true}, {2, false, true}, {1, true, false}};
  for (const auto& c : cases) {
    GameFrame().drawFilter = c.filter;
    ++gGame.CurrentFrame;
    animationBuffer_.Reset();
    View();
    for (CBaseCharacterObject* person : people)
      if (person->IsVisible(nullptr, 11, 0)) person->Render(11, 0, 0);
    FlushRenderQueue(-1.0f);
    const CRgbImage image = Read();
    EXPECT_EQ(LitInRow(image, 0, kWidth / 2) > 20, c.player) << c.filter;
    EXPECT_EQ(LitInRow(image, kWidth / 2, kWidth) > 20, c.other) << c.filter;
  }
  GameFrame().drawFilter = 0;
  objects.reset();
}

TEST_F(TrailGL, AMovingFigureDrawsItsTrailAdditivelyBehindIt) {
  if (!gHardwareShaderManager.VertexShadersEnabled() || !gHardwareShaderManager.PixelShadersEnabled())
    GTEST_SKIP() << "no shader programs";
  GameFrame().CurrentFrameTime = CGameTime::FromSeconds(99.9);
  runner_->StartMotionBlur(0.5f);
  runner_->SetMotionBlurTime(0.5f, 0.0f, 0.0f, 0.0f);
  ASSERT_NE(runner_->GetMotionBlurTrail(), nullptr);
  const CRgbImage still = Frame(100.0, -0.8f);  // the first record: nothing behind yet
  const CRgbImage moved = Frame(100.2, 0.8f);
  const CMotionBlurTrail& trail = *runner_->GetMotionBlurTrail();
  EXPECT_EQ(trail.GetQueuedItemCount(), 1);
  EXPECT_NEAR(trail.GetOldMatrix().m[0][3], -0.8f, 1e-5f);  // transposed: the translation in column 3
  // The body stands on the right; the tail reaches back to the left where it stood.
  const int body = LitInRow(moved, kWidth / 2 + 40, kWidth);
  const int tail = LitInRow(moved, 0, kWidth / 2);
  EXPECT_GT(body, 20);
  EXPECT_GT(tail, 20);
  EXPECT_GT(LitInRow(still, 0, kWidth / 2), 0);
  test::ExpectMatchesReference(std::string(ENGINE_SOURCE_DIR) + "/tests/fixtures/trail", "trail_moved", moved,
                               8, 40);
}

TEST_F(TrailGL, TwoPassesInAFrameSkinTheOldPoseOnce) {
  if (!gHardwareShaderManager.VertexShadersEnabled() || !gHardwareShaderManager.PixelShadersEnabled())
    GTEST_SKIP() << "no shader programs";
  GameFrame().CurrentFrameTime = CGameTime::FromSeconds(99.9);
  runner_->StartMotionBlur(0.5f);
  runner_->SetMotionBlurTime(0.5f, 0.0f, 0.0f, 0.0f);
  Frame(100.0, -0.8f);
  const int before = runner_->GetMotionBlurTrail()->GetPrepareCount();
  Frame(100.2, 0.8f, 2);
  EXPECT_EQ(runner_->GetMotionBlurTrail()->GetPrepareCount(), before + 1);
}

// In a projected-shadow pass the trail draws its stretched silhouette at once with the shadow effect.
TEST_F(TrailGL, TheShadowPassDrawsTheStretchedSilhouetteAtOnce) {
  if (!gHardwareShaderManager.VertexShadersEnabled() || !gHardwareShaderManager.PixelShadersEnabled())
    GTEST_SKIP() << "no shader programs";
  GameFrame().CurrentFrameTime = CGameTime::FromSeconds(99.9);
  runner_->StartMotionBlur(0.5f);
  runner_->SetMotionBlurTime(0.5f, 0.0f, 0.0f, 0.0f);
  Frame(100.0, -0.8f);
  Frame(100.2, 0.8f);
  Clear(0, 0, 0, 1);
  ASSERT_TRUE(runner_->GetMotionBlurTrail()->RenderShadow());  // a non-player character casts one
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  CRgbImage image{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3)};
  for (size_t p = 0, q = 0; p < rgba.size(); p += 4, q += 3)
    for (size_t c = 0; c < 3; ++c) image.rgb[q + c] = rgba[p + c];
  EXPECT_GT(LitInRow(image, 0, kWidth / 2), 20);  // the silhouette reaches back to the left
  EXPECT_GT(LitInRow(image, kWidth / 2 + 40, kWidth), 20);
}

}  // namespace
