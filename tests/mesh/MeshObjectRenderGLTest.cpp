// Mesh objects drawn on a GL context (SDL's offscreen video, Mesa): a textured box before a perspective
// camera, processor skinning into the animation buffer once per frame, the destroy fade of mode-4 and
// mode-5 materials, the random destruction choice and the mirrored placement.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "game/Game.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshRenderItem.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "platform/system/PerformanceCounter.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderQueue.h"
#include "render/lights/LightCache.h"
#include "render/lights/LightSource.h"
#include "scene/ObjectManager.h"
#include "tests/render/gl/QueueFixture.h"

namespace {

constexpr int64_t kFrequency = 1000;

CGameTime At(double seconds) {
  return CGameTime(static_cast<int64_t>(seconds * kFrequency));
}

// A unit box at the origin: 8 corners, 12 triangles, split into `materials` batches of whole faces.
void MakeBox(CMeshData& mesh, int materials, const std::vector<int32_t>& modes) {
  mesh.AllocateVertices(8, false, false);
  for (int v = 0; v < 8; ++v) {
    const float x = (v & 1) ? 0.5f : -0.5f, y = (v & 2) ? 0.5f : -0.5f, z = (v & 4) ? 0.5f : -0.5f;
    mesh.vertices[static_cast<size_t>(v)] = {x, y, z, x, y, z, (v & 1) ? 1.0f : 0.0f, (v & 2) ? 1.0f : 0.0f};
  }
  const uint16_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                 {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  for (const auto& f : faces) mesh.triangles.push_back({{f[0], f[1], f[2]}});
  mesh.boundingBox = CBoundingBox(CVector3(-0.5f, -0.5f, -0.5f), CVector3(0.5f, 0.5f, 0.5f));
  for (int m = 0; m < materials; ++m) {
    CMeshMaterial material;
    material.textureName = "box" + std::to_string(m) + ".tga";  // distinct: one item each
    material.shaderName = "#Texture&ConstantColor";
    material.effect = gHardwareShaderManager.FindEffect(material.shaderName.c_str(), true);
    material.endTriangle = 12 * (m + 1) / materials;
    material.enabledMode = m < static_cast<int>(modes.size()) ? modes[static_cast<size_t>(m)] : 1;
    mesh.materials.push_back(material);
  }
}

class MeshObjectRenderGL : public test::QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    if (HasFatalFailure()) return;
    savedFrequency_ = gCounterFrequency;
    gCounterFrequency = kFrequency;
    gCounterFrequencyD = static_cast<double>(kFrequency);
    gGame.CurrentFrame = 1;
    gGame.CurrentFrameTime = At(0);
    gAnimationBuffer = &animationBuffer_;
    animationBuffer_.Reset();
    // A solid texture the items sample.
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    const uint8_t texel[4 * 4] = {200, 40, 60, 255, 200, 40, 60, 255, 200, 40, 60, 255, 200, 40, 60, 255};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void TearDown() override {
    objects_.clear();
    templates_.clear();
    gAnimationBuffer = nullptr;
    if (texture_) glDeleteTextures(1, &texture_);
    gCounterFrequency = savedFrequency_;
    gCounterFrequencyD = static_cast<double>(savedFrequency_);
    gGame.CurrentFrame = 0;
    gGame.CurrentFrameTime = CGameTime();
    QueueFixture::TearDown();
  }

  CMeshTemplate& MakeTemplate(int materials = 1, const std::vector<int32_t>& modes = {},
                              bool animated = false) {
    auto tmpl = std::make_unique<CMeshTemplate>(17, "Box", "Templates\\box.tmpdata");
    tmpl->SetDefaults();
    MakeBox(tmpl->GetMesh(), materials, modes);
    if (animated) {
      // One bone that carries every vertex, moved one unit to the right, and a slot that makes the
      // template animated.
      CMeshData& mesh = tmpl->GetMesh();
      mesh.nodes.emplace_back();
      CMeshNode& bone = mesh.nodes.back();
      bone.type = CMeshNode::TYPE_BONE;
      bone.local = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1);
      bone.weights = std::make_unique<CMeshNodeWeights>();
      for (int v = 0; v < 8; ++v) {
        mesh.influences.push_back({0, 1.0f});
        mesh.vertexRanges.push_back({v, 1});
      }
      mesh.skinnedBoneCount = 1;
      auto slot = std::make_unique<CAnimationSlot>(0);
      slot->Name = "IDLE";
      slot->Time = 1.0f;
      set_.state = CAnimationSet::STATE_BINARY;
      set_.duration = 1.0f;
      slot->GetAnimationSetRef() = &set_;
      tmpl->SetAnimationSlot(0, std::move(slot));
    }
    tmpl->PrepareData();
    for (int i = 0; i < tmpl->GetRenderItemCount(); ++i)
      tmpl->GetRenderItem(i)->params.textureNames[0] = static_cast<int32_t>(texture_);
    templates_.push_back(std::move(tmpl));
    return *templates_.back();
  }
  CMeshObject& MakeObject(CMeshTemplate& tmpl) {
    auto object = std::make_unique<CMeshObject>();
    object->SetTemplate(&tmpl);
    object->SetPosition(0.0f, 0.0f, 0.0f);  // objects start at the scene's centre (4000, 0, 4000)
    objects_.push_back(std::move(object));
    return *objects_.back();
  }
  // A merged object at the origin and two members of the template one unit to either side, in a
  // manager of their own, through the game start's first phase (the members join the merged object).
  struct CMerged {
    std::unique_ptr<CObjectManager> manager;
    CMeshObject* merged;
    CMeshObject* left;
    CMeshObject* right;
  };
  static CMerged MakeMerged(CMeshTemplate& tmpl) {
    CMerged m{std::make_unique<CObjectManager>(), nullptr, nullptr, nullptr};
    m.manager->CreateSceneRoot();
    const auto make = [&](float x, int32_t role) {
      auto* object = static_cast<CMeshObject*>(m.manager->AddObject(new CMeshObject(), nullptr));
      object->SetTemplate(&tmpl);
      object->SetPosition(x, 0.0f, 0.0f);
      object->Optimized = role;
      return object;
    };
    m.merged = make(0.0f, 3);
    m.left = make(-1.0f, 1);
    m.right = make(1.0f, 1);
    m.left->Optimized_source = m.right->Optimized_source = m.merged->GetId();
    for (CMeshObject* object : {m.merged, m.left, m.right}) object->GameStart(CGameTime(), -3, false);
    return m;
  }
  // A 60-degree perspective looking down -z at the origin from 3 units away; the frame cleared to black.
  static void Camera() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double n = 0.1, f = 100.0, t = n * 0.57735, r = t * kWidth / kHeight;
    glFrustum(-r, r, -t, t, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    Clear(0, 0, 0, 1);
  }
  // One frame of the object in the main pass.
  void Frame(CMeshObject& object, int pass = 21) {
    Camera();
    object.Render(pass, 0, 0);
    FlushRenderQueue(-1.0f);
  }
  void NextFrame(double seconds) {
    ++gGame.CurrentFrame;
    gGame.CurrentFrameTime = At(seconds);
    animationBuffer_.Reset();
  }

  CAnimationBuffer animationBuffer_{4096};
  CAnimationSet set_;
  GLuint texture_ = 0;
  int64_t savedFrequency_ = 0;
  std::vector<std::unique_ptr<CMeshTemplate>> templates_;
  std::vector<std::unique_ptr<CMeshObject>> objects_;
};

const test::Rgba kTexture = {200, 40, 60, 255};
const test::Rgba kBlack = {0, 0, 0, 255};

TEST_F(MeshObjectRenderGL, ATexturedBoxBeforeTheCameraShowsItsTextureAtTheCentre) {
  CMeshTemplate& tmpl = MakeTemplate();
  ASSERT_EQ(tmpl.GetRenderItemCount(), 1);
  CMeshObject& box = MakeObject(tmpl);
  Frame(box);
  ASSERT_EQ(box.GetRenderList(CMeshObject::LIST_MAIN).size(), 1u);
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), kTexture, 3));
  EXPECT_TRUE(Near(Pixel(5, 5), kBlack, 0));  // the corner stays clear

  // Moved two units to the right, the box leaves the centre.
  box.SetPosition(2.0f, 0.0f, 0.0f);
  NextFrame(0.1);
  Frame(box);
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), kBlack, 0));
}

TEST_F(MeshObjectRenderGL, ASkinnedBoxIsEvaluatedAndSkinnedOncePerFrameWhateverThePasses) {
  CMeshTemplate& tmpl = MakeTemplate(1, {}, true);
  ASSERT_FALSE(tmpl.IsStaticRenderData());
  CMeshObject& box = MakeObject(tmpl);
  Camera();
  box.Render(21, 0, 0);
  box.Render(21, 0, 0);
  FlushRenderQueue(-1.0f);
  EXPECT_EQ(box.GetPoseEvaluations(), 1);
  EXPECT_EQ(box.GetSkinningRuns(), 1);
  EXPECT_EQ(box.GetAnimationBufferStamp(), animationBuffer_.GetFrameNumber());
  // The bone moved the skinned vertices one unit to the right: the centre is clear, the texture is
  // where the box's middle went (one unit at three units' distance: about 104 pixels right of the
  // centre at this field of view).
  EXPECT_TRUE(Near(Pixel(kWidth / 2 - 30, kHeight / 2), kBlack, 0));
  EXPECT_TRUE(Near(Pixel(kWidth / 2 + 104, kHeight / 2), kTexture, 3));

  NextFrame(0.1);
  Frame(box);
  EXPECT_EQ(box.GetPoseEvaluations(), 2);
  EXPECT_EQ(box.GetSkinningRuns(), 2);
}

TEST_F(MeshObjectRenderGL, TheDestroyFadeShowsModeFiveItemsWhileIntactAndModeFourOnesWhenDestroyed) {
  struct Case {
    int32_t mode;
    double seconds;
    float alpha;  // share of the texture in the centre pixel; 0 nothing drawn
    float blend;  // GetDestroyBlend
  };
  const Case cases[] = {{5, 1.0, 0.5f, 0.5f}, {5, 2.0, 0.0f, 1.0f}, {5, 3.0, 0.0f, 1.0f},
                        {4, 0.0, 0.0f, 0.0f}, {4, 1.0, 0.5f, 0.5f}, {4, 2.0, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    CMeshTemplate& tmpl = MakeTemplate(1, {c.mode});
    CMeshObject& box = MakeObject(tmpl);
    gGame.CurrentFrameTime = At(0);
    box.Destroy(2.0f, true);
    EXPECT_TRUE(box.IsDestroyed());
    NextFrame(c.seconds);
    EXPECT_NEAR(box.GetDestroyBlend(), c.blend, 1e-4f) << c.mode << " " << c.seconds;
    Frame(box);
    const test::Rgba expected = {static_cast<int>(200 * c.alpha + 0.5f),
                                 static_cast<int>(40 * c.alpha + 0.5f), static_cast<int>(60 * c.alpha + 0.5f),
                                 255};
    EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), expected, 3)) << c.mode << " " << c.seconds;
    if (c.alpha > 0.0f && c.alpha < 1.0f) {
      const CMeshRenderItem& item = *box.GetRenderList(CMeshObject::LIST_MAIN).front();
      EXPECT_EQ(item.bucket, BUCKET_ALPHA);
      EXPECT_EQ(item.blendSource, GL_SRC_ALPHA);
      EXPECT_EQ(item.blendDestination, GL_ONE_MINUS_SRC_ALPHA);
    }
  }
  // After the fade the destroyed flag answers alone.
  CMeshObject& last = *objects_.back();
  EXPECT_EQ(last.GetDestroyFade(), nullptr);
  EXPECT_FLOAT_EQ(last.GetDestroyBlend(), 1.0f);
}

TEST_F(MeshObjectRenderGL, ItemsFollowTheMaterialModesAndTheRandomDestructionChoice) {
  // Modes 1, 4, 4, 4, 0, 2: the random number 7 picks the second mode-4 material (7 mod 3 = 1).
  CMeshTemplate& tmpl = MakeTemplate(6, {1, 4, 4, 4, 0, 2});
  tmpl.Random_destruction_shader = 1;
  tmpl.Dynamic_shadow = 1;
  ASSERT_EQ(tmpl.GetRenderItemCount(), 6);
  CMeshObject& box = MakeObject(tmpl);
  box.Mesh_random_number = 7;
  box.PrepareRenderData();
  std::vector<int32_t> drawn;
  for (const auto& item : box.GetRenderList(CMeshObject::LIST_MAIN)) drawn.push_back(item->material);
  EXPECT_EQ(drawn, (std::vector<int32_t>{0, 2, 5}));
  // Every material casts a shadow but the mode-2 one; the game has no editor items.
  std::vector<int32_t> casters;
  for (const auto& item : box.GetRenderList(CMeshObject::LIST_SHADOW_CASTER))
    casters.push_back(item->material);
  EXPECT_EQ(casters, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  for (int list = CMeshObject::LIST_EDITOR_TEXTURED_CONSTANT; list <= CMeshObject::LIST_EDITOR_LIGHTMAP;
       ++list)
    EXPECT_TRUE(box.GetRenderList(list).empty());

  // A merged object shows its mode-4 and mode-5 materials always.
  box.Optimized = 3;
  box.PrepareRenderData();
  EXPECT_EQ(box.GetRenderList(CMeshObject::LIST_MAIN).size(), 5u);
  box.Optimized = 1;  // a member draws nothing itself
  box.PrepareRenderData();
  EXPECT_TRUE(box.GetRenderList(CMeshObject::LIST_MAIN).empty());
}

TEST_F(MeshObjectRenderGL, AMirroredObjectsItemsLoseTheNotMirroredBitAndSwitchedOffItemsAreNotQueued) {
  CMeshTemplate& tmpl = MakeTemplate();
  CMeshObject& box = MakeObject(tmpl);
  box.PrepareRenderData();
  EXPECT_TRUE(box.GetRenderList(CMeshObject::LIST_MAIN).front()->flags & RI_CULL_BACK);
  box.SetScale(-1.0f, 1.0f, 1.0f);
  box.PrepareRenderData();
  EXPECT_FALSE(box.GetRenderList(CMeshObject::LIST_MAIN).front()->flags & RI_CULL_BACK);

  box.EnableSolidShaderByIndex(5, false);  // out of range: nothing changes
  Camera();
  box.Render(21, 0, 0);
  EXPECT_EQ(GetRenderQueueCount(), 1);
  FlushRenderQueue(-1.0f);
  box.EnableSolidShaderByIndex(0, false);
  NextFrame(0.1);
  Camera();
  box.Render(21, 0, 0);
  EXPECT_EQ(GetRenderQueueCount(), 0);
  FlushRenderQueue(-1.0f);
}

}  // namespace

namespace {

TEST_F(MeshObjectRenderGL, AnAnimationBufferWithoutRoomLogsAndSkipsThePass) {
  CMeshTemplate& tmpl = MakeTemplate(1, {}, true);
  CMeshObject& box = MakeObject(tmpl);
  CAnimationBuffer tiny(4);  // room for fewer than the box's 8 vertices
  tiny.Reset();
  gAnimationBuffer = &tiny;
  Camera();
  box.Render(21, 0, 0);
  EXPECT_EQ(GetRenderQueueCount(), 0);
  FlushRenderQueue(-1.0f);
  EXPECT_EQ(CountLines("Unable to ensure valid animation buffer."), 1);
  gAnimationBuffer = &animationBuffer_;
}

}  // namespace

namespace {

// A template whose mesh has no vertices and no triangles (an export that came out empty), still or
// with an animation slot: drawing its object queues nothing, writes nothing and goes on.
TEST_F(MeshObjectRenderGL, AnObjectWithAnEmptyMeshDrawsNothing) {
  for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated" : "still");
    auto tmpl = std::make_unique<CMeshTemplate>(18, "Empty", "Templates\\empty.tmpdata");
    tmpl->SetDefaults();
    if (animated) {
      auto slot = std::make_unique<CAnimationSlot>(0);
      slot->Name = "IDLE";
      slot->Time = 1.0f;
      set_.state = CAnimationSet::STATE_BINARY;
      set_.duration = 1.0f;
      slot->GetAnimationSetRef() = &set_;
      tmpl->SetAnimationSlot(0, std::move(slot));
    }
    tmpl->PrepareData();
    ASSERT_EQ(tmpl->GetMesh().GetVertexCount(), 0);
    templates_.push_back(std::move(tmpl));
    CMeshObject& empty = MakeObject(*templates_.back());
    for (int frame = 0; frame < 2; ++frame) {
      Camera();
      empty.Render(21, 0, 0);
      empty.Render(0, 0, 0);
      EXPECT_EQ(GetRenderQueueCount(), 0);
      FlushRenderQueue(-1.0f);
      NextFrame(0.1 * (frame + 1));
    }
    EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), kBlack, 0));
    EXPECT_EQ(CountLines("Unable to ensure valid animation buffer."), 0);
  }
}

}  // namespace

namespace {

// Pixels of the block around (x, y) (GL rows from the bottom) near the colour.
int CountNear(int x, int y, int radius, const test::Rgba& colour, int tolerance) {
  int count = 0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      unsigned char b[4] = {};
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(x + dx, y + dy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, b);
      const test::Rgba p = {b[0], b[1], b[2], b[3]};
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - colour[c]) <= tolerance;
      count += near ? 1 : 0;
    }
  return count;
}

// Pass 17 draws the node hierarchy alone: a bone shape from the root towards its Bone child (up) and a
// coordinate frame at its locator child (right and down); the mesh itself is not drawn.
TEST_F(MeshObjectRenderGL, PassSeventeenDrawsTheSkeletonOnly) {
  gMeshEffects.Allocate(4096, 64);
  CMeshTemplate& tmpl = MakeTemplate();
  CMeshData& mesh = tmpl.GetMesh();
  mesh.nodes.resize(3);
  mesh.nodes[0].childCount = 2;
  mesh.nodes[1].type = CMeshNode::TYPE_BONE;
  mesh.nodes[1].parent = 0;
  mesh.nodes[1].index = 1;
  mesh.nodes[1].local = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.8f, 0, 1);
  mesh.nodes[2].type = CMeshNode::TYPE_LOCATOR;
  mesh.nodes[2].parent = 0;
  mesh.nodes[2].index = 2;
  mesh.nodes[2].local = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.3f, -0.6f, 0, 1);
  CMeshObject& box = MakeObject(tmpl);
  Camera();
  ResetRenderQueue(false);
  box.Render(17, 0, 0);
  FlushRenderQueue(-1.0f);
  // One unit at three units' distance is about 69 pixels: the bone half way up, the frame's y axis half
  // way above the locator.
  EXPECT_GT(CountNear(kWidth / 2, kHeight / 2 + 28, 4, {255, 255, 255, 255}, 40), 0) << "no bone";
  EXPECT_GT(CountNear(kWidth / 2 + 21, kHeight / 2 - 42 + 35, 3, {0, 255, 0, 255}, 40), 0) << "no frame";
  EXPECT_EQ(CountNear(kWidth / 2 - 20, kHeight / 2, 2, kTexture, 3), 0) << "the mesh is drawn";
  gMeshEffects.Release();
}

// Draw_debug_lights_data: lines from the object to the lights chosen for it, over the box (the depth
// test always passes), white for the first and grey for the second of two.
TEST_F(MeshObjectRenderGL, TheDebugLightLinesRunToTheObjectsLightsOverEverything) {
  gMeshEffects.Allocate(4096, 64);
  CGameDebugFeel debug(FEEL_SCOPE_LOCAL, nullptr);
  debug.Display_lights_for_mesh = 2;
  gGameDebugFeel = &debug;
  CLightSource right(nullptr), below(nullptr);
  right.position = Vector(2, 0, 0, 1);
  below.position = Vector(0, -2, 0, 1);
  CMeshTemplate& tmpl = MakeTemplate();
  CMeshObject& box = MakeObject(tmpl);
  for (const int on : {0, 1}) {
    box.Draw_debug_lights_data = on;
    gCurrentLightSet = CGLLightCache();
    gCurrentLightSet.BeginLights();
    gCurrentLightSet.AddLight(&right);
    gCurrentLightSet.AddLight(&below);
    Camera();
    ResetRenderQueue(false);
    box.Render(21, 0, 0);  // the pass whose lights are chosen already
    FlushRenderQueue(-1.0f);
    const int beside = CountNear(kWidth / 2 + 80, kHeight / 2, 2, {255, 255, 255, 255}, 30);
    const int over = CountNear(kWidth / 2 + 25, kHeight / 2, 2, {255, 255, 255, 255}, 30);
    const int grey = CountNear(kWidth / 2, kHeight / 2 - 80, 2, {128, 128, 128, 255}, 30);
    if (on) {
      EXPECT_GT(beside, 0);
      EXPECT_GT(over, 0) << "hidden by the box";
      EXPECT_GT(grey, 0);
    } else {
      EXPECT_EQ(beside + over + grey, 0);
    }
    NextFrame(0.1 * (on + 1));
  }
  gCurrentLightSet = CGLLightCache();
  gGameDebugFeel = nullptr;
  gMeshEffects.Release();
}

// A merged object draws its members' copies: the members join it at the game start's first phase, and
// the render data made at the game start leave its geometry to be merged at its first draw (the
// merged object's own place shows nothing of its own). A member deleted since is left out of the next
// merge.
TEST_F(MeshObjectRenderGL, AMergedObjectDrawsItsMembersCopiesAndLeavesDeletedMembersOut) {
  CMeshTemplate& tmpl = MakeTemplate();
  auto [manager, merged, left, right] = MakeMerged(tmpl);
  EXPECT_EQ(merged->GetMergedMemberCount(), 2);
  merged->GameStart(At(0), -3, false);
  left->GameStart(At(0), -3, false);  // a second start collects no second entry
  EXPECT_EQ(merged->GetMergedMemberCount(), 2);
  merged->EnsureRenderData();  // the game start's render data
  Frame(*merged);
  EXPECT_FALSE(merged->IsMergedDirty());
  EXPECT_TRUE(tmpl.IsBatched());
  EXPECT_TRUE(Near(Pixel(kWidth / 2 - 104, kHeight / 2), kTexture, 3));
  EXPECT_TRUE(Near(Pixel(kWidth / 2 + 104, kHeight / 2), kTexture, 3));
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), kBlack, 0));

  manager->DeleteObject(left);
  merged->FlagMergedDirty();
  NextFrame(0.1);
  Frame(*merged);
  EXPECT_TRUE(Near(Pixel(kWidth / 2 - 104, kHeight / 2), kBlack, 0));
  EXPECT_TRUE(Near(Pixel(kWidth / 2 + 104, kHeight / 2), kTexture, 3));
  manager.reset();
}

// A merged object whose members' copies pass the reach of 16-bit indices draws them whole: each batch
// of the merged geometry gets its items (two copies of a grid of 182 x 182 vertices, 66,248 in all, the
// right one in the second batch).
TEST_F(MeshObjectRenderGL, AMergedObjectPastSixtyFiveThousandVerticesDrawsEveryBatch) {
  constexpr int kSide = 182;
  auto tmpl = std::make_unique<CMeshTemplate>(18, "Grid", "Templates\\grid.tmpdata");
  tmpl->SetDefaults();
  CMeshData& mesh = tmpl->GetMesh();
  // A square of kSide x kSide vertices facing the camera, where the unit box has its front face.
  mesh.AllocateVertices(kSide * kSide, false, false);
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      const float u = static_cast<float>(i) / (kSide - 1), v = static_cast<float>(j) / (kSide - 1);
      mesh.vertices[static_cast<size_t>(j * kSide + i)] = {u - 0.5f, v - 0.5f, 0.5f, 0, 0, 1, u, v};
    }
  }
  for (int j = 0; j + 1 < kSide; ++j) {
    for (int i = 0; i + 1 < kSide; ++i) {
      const auto at = [](int x, int y) { return static_cast<uint16_t>(y * kSide + x); };
      mesh.triangles.push_back({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}});
      mesh.triangles.push_back({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}});
    }
  }
  mesh.boundingBox = CBoundingBox(CVector3(-0.5f, -0.5f, 0.5f), CVector3(0.5f, 0.5f, 0.5f));
  CMeshMaterial material;
  material.textureName = "grid.tga";
  material.shaderName = "#Texture&ConstantColor";
  material.effect = gHardwareShaderManager.FindEffect(material.shaderName.c_str(), true);
  material.endTriangle = static_cast<int32_t>(mesh.triangles.size());
  mesh.materials.push_back(material);
  tmpl->PrepareData();
  ASSERT_EQ(tmpl->GetRenderItemCount(), 1);
  tmpl->GetRenderItem(0)->params.textureNames[0] = static_cast<int32_t>(texture_);

  auto [manager, merged, left, right] = MakeMerged(*tmpl);
  ASSERT_EQ(merged->GetMergedMemberCount(), 2);
  merged->EnsureRenderData();
  Frame(*merged);
  ASSERT_EQ(tmpl->GetBatchCount(), 2);
  EXPECT_EQ(tmpl->GetBatchVertexBuffer(1)->GetVertexCount(), kSide * kSide);
  EXPECT_EQ(merged->GetRenderList(CMeshObject::LIST_MAIN).size(), 2u) << "one item a batch";
  EXPECT_TRUE(Near(Pixel(kWidth / 2 - 104, kHeight / 2), kTexture, 3));
  EXPECT_TRUE(Near(Pixel(kWidth / 2 + 104, kHeight / 2), kTexture, 3)) << "the second batch's copy";
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), kBlack, 0));

  // Merged again (a member gone), the items follow the batches: one left, the right copy alone in it.
  manager->DeleteObject(left);
  merged->FlagMergedDirty();
  NextFrame(0.1);
  Frame(*merged);
  EXPECT_EQ(tmpl->GetBatchCount(), 1);
  EXPECT_EQ(merged->GetRenderList(CMeshObject::LIST_MAIN).size(), 1u);
  EXPECT_TRUE(Near(Pixel(kWidth / 2 - 104, kHeight / 2), kBlack, 0));
  EXPECT_TRUE(Near(Pixel(kWidth / 2 + 104, kHeight / 2), kTexture, 3));
  manager.reset();
}

// A material effect that asks for the object's specular source and draws nothing.
class CSpecularEffect final : public CRenderEffect {
 public:
  CSpecularEffect() : CRenderEffect("MeshSpecular") {}
  bool UsesSpecularSource() const override { return true; }
  bool BeginPass(CRenderItem&, int) override { return false; }
  void EndPass(CRenderItem&) override {}
};

// A mesh chooses its lights by its lightmaps: without them it takes No_lightmap_ambient_color and the
// lights that light characters, with them the scene's ambient colour and every light of its cells; the
// colour it is given adds to either. A mesh whose material asks for it gets its specular source.
TEST_F(MeshObjectRenderGL, AMeshChoosesItsAmbientAndLightsByItsLightmapsAndGetsItsSpecularSource) {
  CSceneMainFeel scene(FEEL_SCOPE_SCENE, nullptr);
  scene.Scene_ambient_color = Vector(0.3f, 0.0f, 0.0f, 1.0f);
  scene.No_lightmap_ambient_color = Vector(0.0f, 0.3f, 0.0f, 1.0f);
  gActiveSceneFeel = &scene;
  CRenderEffect* specular =
      gHardwareShaderManager.RegisterEffect("MeshSpecular", std::make_unique<CSpecularEffect>());
  ASSERT_NE(specular, nullptr);
  auto manager = std::make_unique<CObjectManager>();
  manager->CreateSceneRoot();
  // Two lights at the place: one for everything, a weaker one that lights characters too and is a
  // specular source.
  const CVector3 at(800.0f, 0.0f, 800.0f);
  CLightSource any, figures;
  for (CLightSource* light : {&any, &figures}) {
    light->SetRange(50, 100);
    light->SetColor(Vector(light == &any ? 1.0f : 0.5f, 0, 0, 1));
    light->position = Vector(at.x, at.y + (light == &any ? 0.0f : 20.0f), at.z, 1);
  }
  figures.affectsCharacters = 1;
  figures.specularSource = 1;
  for (CLightSource* light : {&any, &figures}) light->UpdateInGrid();
  const auto make = [&](const char* shader, bool lightmapped) {
    auto tmpl = std::make_unique<CMeshTemplate>(19, "Lit", "Templates\\lit.tmpdata");
    tmpl->SetDefaults();
    CMeshData& mesh = tmpl->GetMesh();
    MakeBox(mesh, 1, {});
    mesh.materials[0].shaderName = shader;
    mesh.materials[0].effect = gHardwareShaderManager.FindEffect(shader, true);
    if (lightmapped) {
      mesh.hasLightmapUVs = true;
      mesh.lightmapUVs.assign(8, CLightmapUV{0.5f, 0.5f});
    }
    tmpl->PrepareData();
    templates_.push_back(std::move(tmpl));
    return templates_.back().get();
  };
  const Vector extra(0.1f, 0.1f, 0.1f, 1.0f);
  const struct {
    const char* shader;
    bool lightmapped;
    Vector ambient;
    std::vector<CLightSource*> lights;
    bool specularSource;
  } cases[] = {
      {"#Texture&ConstantColor", false, Vector(0.1f, 0.4f, 0.1f, 1.0f), {&figures}, false},
      {"#Texture&Lightmap", true, Vector(0.4f, 0.1f, 0.1f, 1.0f), {&any, &figures}, false},
      {"MeshSpecular", false, Vector(0.1f, 0.4f, 0.1f, 1.0f), {&figures}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shader);
    CMeshTemplate* tmpl = make(c.shader, c.lightmapped);
    ASSERT_EQ(tmpl->NeedsLightmapCoordinates(), c.lightmapped);
    auto* object = static_cast<CMeshObject*>(manager->AddObject(new CMeshObject(), nullptr));
    object->SetTemplate(tmpl);
    object->SetPosition(at.x, at.y, at.z);
    object->UpdateSectorPlacement();
    gCurrentLightSet = CGLLightCache();
    object->SelectLights(extra);
    const Vector& ambient = gCurrentLightSet.GetAmbient();
    EXPECT_NEAR(ambient.x, c.ambient.x, 1e-6f);
    EXPECT_NEAR(ambient.y, c.ambient.y, 1e-6f);
    EXPECT_NEAR(ambient.z, c.ambient.z, 1e-6f);
    std::vector<CLightSource*> pending;
    for (int i = 0; i < gCurrentLightSet.GetCount(); ++i) pending.push_back(gCurrentLightSet.GetPending(i));
    EXPECT_EQ(pending, c.lights);
    // The specular source stands at the only specular light; without the material's asking it is left.
    const float y = c.specularSource ? 20.0f : 0.0f;
    EXPECT_FLOAT_EQ(gCurrentLightSet.SpecularSource().position.y, y);
    // The dynamic lights' choice gets it too.
    gCurrentLightSet = CGLLightCache();
    object->SelectLightsSimple(extra);
    EXPECT_FLOAT_EQ(gCurrentLightSet.SpecularSource().position.y, y);
    manager->DeleteObject(object);
  }
  manager.reset();
  gActiveSceneFeel = nullptr;
}

// Processor skinning runs inside the profiler's "Skinning" counter.
TEST_F(MeshObjectRenderGL, ProcessorSkinningIsTimedByTheSkinningCounter) {
  ASSERT_STREQ(CGame::kCounterRows[CGame::COUNTER_SKINNING].name, "Skinning");
  // A clock that moves one tick at every reading: any bracketed work takes time.
  class CTickingClock final : public platform::CPerformanceClock {
   public:
    int64_t Frequency() const override { return 1000000; }
    int64_t Counter() override { return ++now_; }

   private:
    int64_t now_ = 1000;
  } ticking;
  CPerfCounter& counter = *gGame.Counter(CGame::COUNTER_SKINNING).counter;
  CMeshTemplate& tmpl = MakeTemplate(1, {}, true);
  CMeshObject& box = MakeObject(tmpl);
  platform::CScopedClock scope(&ticking);
  counter.Enable(true);
  counter.ReadSeconds();
  Frame(box);
  EXPECT_EQ(box.GetSkinningRuns(), 1);
  EXPECT_GT(counter.ReadSeconds(), 0.0);
  NextFrame(0.1);
  Camera();  // no draw: no skinning, no time
  EXPECT_EQ(counter.ReadSeconds(), 0.0);
  counter.Enable(false);
}

}  // namespace
