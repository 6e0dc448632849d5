// Skinned mesh objects drawn on a GL context (SDL's offscreen video, Mesa) with shader files from the
// fixture folder: a character whose effect skins by hardware draws its 64-byte vertices through the
// bone palettes and the vertex program, the same picture as processor skinning into the animation
// buffer gives, without touching the animation buffer; and tangent frames reach the shaders from the
// 56-byte animation-buffer vertices and from a static template's buffer.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "core/storage/FileSystem.h"
#include "core/storage/NativePath.h"
#include "game/Game.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshRenderItem.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/camera/CameraMatrices.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderQueue.h"
#include "tests/render/gl/QueueFixture.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kCharacterType = 0x40;

// Row-vector rotations (p' = p x R) about y and z by degrees.
Matrix RotationY(float degrees) {
  const float c = std::cos(degrees * kPi / 180.0f), s = std::sin(degrees * kPi / 180.0f);
  return Matrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}
Matrix RotationZ(float degrees) {
  const float c = std::cos(degrees * kPi / 180.0f), s = std::sin(degrees * kPi / 180.0f);
  return Matrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// A chain of three bones at the origin, each a child of the one before; every bind matrix is the
// identity, so the skin matrices are the bones' world matrices. The meshes weight bones 1 and 2 only,
// so their palette positions (0, 1) differ from their skin indices.
void AddBones(CMeshData& mesh) {
  mesh.nodes.resize(3);
  for (int b = 0; b < 3; ++b) {
    CMeshNode& bone = mesh.nodes[static_cast<size_t>(b)];
    bone.type = CMeshNode::TYPE_BONE;
    bone.index = b;
    bone.parent = b - 1;
    bone.childCount = b < 2 ? 1 : 0;
    bone.weights = std::make_unique<CMeshNodeWeights>();
    bone.weights->skinIndex = b;
  }
  mesh.skinnedBoneCount = 3;
}

// A strip of four quads along x (columns at x = -1.2, -0.6, 0, 0.6, 1.2; rows at y = -0.3 and 0.3),
// facing +z, u along x and v along y. The left two columns follow bone 1, the middle one bones 1 and 2
// half and half, the right two bone 2.
void MakeStrip(CMeshData& mesh) {
  const float xs[5] = {-1.2f, -0.6f, 0.0f, 0.6f, 1.2f};
  mesh.AllocateVertices(10, false, false);
  for (int c = 0; c < 5; ++c) {
    for (int r = 0; r < 2; ++r) {
      const float y = r == 0 ? -0.3f : 0.3f;
      mesh.vertices[static_cast<size_t>(c * 2 + r)] = {xs[c], y, 0, 0, 0, 1, xs[c], y};
    }
  }
  for (int c = 0; c < 4; ++c) {
    const auto b0 = static_cast<uint16_t>(c * 2), t0 = static_cast<uint16_t>(c * 2 + 1);
    const auto b1 = static_cast<uint16_t>(c * 2 + 2), t1 = static_cast<uint16_t>(c * 2 + 3);
    mesh.triangles.push_back({{b0, b1, t1}});
    mesh.triangles.push_back({{b0, t1, t0}});
  }
  mesh.boundingBox = CBoundingBox(CVector3(-1.2f, -0.3f, 0), CVector3(1.2f, 0.3f, 0));
  AddBones(mesh);
  for (int c = 0; c < 5; ++c) {
    for (int r = 0; r < 2; ++r) {
      mesh.vertexRanges.push_back({static_cast<int32_t>(mesh.influences.size()), c == 2 ? 2 : 1});
      if (c < 2) {
        mesh.influences.push_back({1, 1.0f});
      } else if (c == 2) {
        mesh.influences.push_back({1, 0.5f});
        mesh.influences.push_back({2, 0.5f});
      } else {
        mesh.influences.push_back({2, 1.0f});
      }
    }
  }
}

class MeshObjectSkinningGL : public test::QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    if (HasFatalFailure()) return;
    previousFileSystem_ = gFileSystem;
    gFileSystem = &fs_;
    ClearNativePathCache();
    const std::filesystem::path globals = std::filesystem::path(ENGINE_FIXTURES_DIR) / "skinning";
    ASSERT_TRUE(fs_.MountDirectory("globals", globals.string().c_str()));
    // The registry was opened by the first context, before the shader folder was mounted.
    gHardwareShaderManager.Close();
    gHardwareShaderManager.Init();
    gGame.CurrentFrame = 1;
    gAnimationBuffer = &animationBuffer_;
    animationBuffer_.Reset();
    set_.state = CAnimationSet::STATE_BINARY;
    set_.duration = 1.0f;
  }
  void TearDown() override {
    objects_.clear();
    templates_.clear();
    gAnimationBuffer = nullptr;
    gGame.CurrentFrame = 0;
    gEngineMode = ENGINE_LOCAL_GAME;
    QueueFixture::TearDown();
    gFileSystem = previousFileSystem_;
    ClearNativePathCache();
  }

  // A character template of the mesh with every material on the effect of that shader file; animated
  // (one slot) unless told otherwise.
  CMeshTemplate& MakeTemplate(void (*make)(CMeshData&), const char* shader, bool animated = true) {
    auto tmpl = std::make_unique<CMeshTemplate>(17, "Strip", "Templates\\strip.tmpdata");
    tmpl->SetDefaults();
    tmpl->Type |= kCharacterType;
    tmpl->Dynamic_shadow = 0;
    CMeshData& mesh = tmpl->GetMesh();
    make(mesh);
    CMeshMaterial material;
    material.shaderName = shader;
    material.effect = gHardwareShaderManager.FindEffect(shader, true);
    material.endTriangle = mesh.GetTriangleCount();
    material.twoSided = 1;
    mesh.materials.push_back(material);
    if (animated) {
      auto slot = std::make_unique<CAnimationSlot>(0);
      slot->Name = "IDLE";
      slot->Time = 1.0f;
      slot->GetAnimationSetRef() = &set_;
      tmpl->SetAnimationSlot(0, std::move(slot));
    }
    tmpl->PrepareData();
    templates_.push_back(std::move(tmpl));
    return *templates_.back();
  }
  CMeshObject& MakeObject(CMeshTemplate& tmpl) {
    auto object = std::make_unique<CMeshObject>();
    object->SetTemplate(&tmpl);
    object->SetPosition(0.0f, 0.0f, 0.0f);
    objects_.push_back(std::move(object));
    return *objects_.back();
  }
  // A 60-degree perspective looking down -z at the origin from 3 units away, the frame cleared to black.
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
  void NextFrame() {
    ++gGame.CurrentFrame;
    animationBuffer_.Reset();
  }
  // One frame of the object in the main pass, read back.
  std::vector<uint8_t> Frame(CMeshObject& object) {
    Camera();
    object.Render(21, 0, 0);
    FlushRenderQueue(-1.0f);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  static int CountLit(const std::vector<uint8_t>& image) {
    int lit = 0;
    for (size_t p = 0; p < image.size(); p += 4) lit += image[p] + image[p + 1] + image[p + 2] > 30 ? 1 : 0;
    return lit;
  }
  // Pixels where some colour channel differs by more than the tolerance.
  static int CountDifferent(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    int different = 0;
    for (size_t p = 0; p < a.size(); p += 4) {
      bool differs = false;
      for (size_t c = 0; c < 3; ++c) differs |= std::abs(a[p + c] - b[p + c]) > tolerance;
      different += differs ? 1 : 0;
    }
    return different;
  }
  // Turns the last bone, which carries the strip's right half.
  static void Bend(CMeshTemplate& tmpl, const Matrix& turn) { tmpl.GetMesh().nodes[2].local = turn; }

  CFileSystem fs_;
  CFileSystem* previousFileSystem_ = nullptr;
  CAnimationBuffer animationBuffer_{4096};
  CAnimationSet set_;
  std::vector<std::unique_ptr<CMeshTemplate>> templates_;
  std::vector<std::unique_ptr<CMeshObject>> objects_;
};

// The strip bent at its middle (the last bone turned 50 degrees about y, then 30 about z) comes out
// the same, silhouette and skinned normals, from the vertex program as from processor skinning; and
// the bend shows: the straight strip's picture differs.
TEST_F(MeshObjectSkinningGL, ABentStripDrawsTheSameByHardwareAsByProcessorSkinning) {
  if (!gHardwareShaderManager.PixelShadersEnabled()) GTEST_SKIP() << "no fragment profile";
  CMeshTemplate& hardware = MakeTemplate(MakeStrip, "SkinnedNormals");
  CMeshTemplate& processor = MakeTemplate(MakeStrip, "Normals");
  ASSERT_TRUE(hardware.IsHardwareSkinned());
  ASSERT_FALSE(processor.IsHardwareSkinned());
  ASSERT_NE(hardware.GetRenderItem(0)->effect, nullptr);
  ASSERT_TRUE(hardware.GetRenderItem(0)->effect->UsesSkinning());
  CMeshObject& byHardware = MakeObject(hardware);
  CMeshObject& byProcessor = MakeObject(processor);

  const std::vector<uint8_t> straight = Frame(byHardware);
  const Matrix bent = camera_math::Multiply(RotationY(50.0f), RotationZ(30.0f));
  Bend(hardware, bent);
  Bend(processor, bent);
  NextFrame();
  const std::vector<uint8_t> fromHardware = Frame(byHardware);
  const std::vector<uint8_t> fromProcessor = Frame(byProcessor);
  EXPECT_EQ(byProcessor.GetSkinningRuns(), 1);

  const int lit = CountLit(fromProcessor);
  ASSERT_GT(lit, 3000);
  EXPECT_GT(CountLit(fromHardware), 3000);
  // Rasterisation of the same triangles may differ on a few edge pixels.
  EXPECT_LE(CountDifferent(fromHardware, fromProcessor, 4), lit / 100);
  EXPECT_GT(CountDifferent(straight, fromHardware, 4), lit / 5);
  // The left half stays put: its colour is the unturned normal (0, 0, 1).
  const test::Rgba left = Pixel(kWidth / 2 - 80, kHeight / 2);
  EXPECT_TRUE(Near(left, Bytes(0.5f, 0.5f, 1.0f), 3));
}

// With hardware skinning the items draw the template's 64-byte vertices with the pose's skin matrices:
// no processor skinning, nothing written into the animation buffer, the pose evaluated once a frame.
TEST_F(MeshObjectSkinningGL, HardwareSkinningLeavesTheAnimationBufferAlone) {
  if (!gHardwareShaderManager.PixelShadersEnabled()) GTEST_SKIP() << "no fragment profile";
  CMeshTemplate& tmpl = MakeTemplate(MakeStrip, "SkinnedNormals");
  ASSERT_TRUE(tmpl.IsHardwareSkinned());
  CMeshObject& strip = MakeObject(tmpl);
  for (int frame = 0; frame < 2; ++frame) {
    Camera();
    strip.Render(21, 0, 0);
    strip.Render(21, 0, 0);
    FlushRenderQueue(-1.0f);
    EXPECT_EQ(animationBuffer_.GetUsedCount(), 0) << frame;
    NextFrame();
  }
  EXPECT_EQ(strip.GetPoseEvaluations(), 2);
  EXPECT_EQ(strip.GetSkinningRuns(), 0);
  EXPECT_EQ(strip.GetAnimationBufferStamp(), -1);
  EXPECT_EQ(strip.GetSkinnedVertices(), nullptr);
  ASSERT_NE(strip.GetCurrentPose(), nullptr);
  const auto& items = strip.GetRenderList(CMeshObject::LIST_MAIN);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.front()->vertexBuffer, tmpl.GetVertexBuffer());
  EXPECT_EQ(items.front()->vertexBuffer->GetStride(), 64);
  EXPECT_EQ(items.front()->boneMatrices, strip.GetCurrentPose()->GetSkinMatrices());
  EXPECT_EQ(tmpl.GetRenderItemPalette(0), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(items.front()->bonePalette, tmpl.GetRenderItemPalette(0).data());
  EXPECT_EQ(items.front()->boneCount, 2);
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Bytes(0.5f, 0.5f, 1.0f), 3));
}

// The depth fill and the shadow silhouette of a hardware-skinned strip take the pose like its colour
// items: they get the pose's skin matrices every frame and draw through skinning effects (the
// material's own for the depth, "HWSkin_Wireframe" in the constant colour for the silhouette), so the
// bent strip's silhouette is the processor-skinned strip's, not the straight rest pose.
TEST_F(MeshObjectSkinningGL, TheDepthFillAndShadowSilhouetteOfAHardwareSkinnedStripTakeThePose) {
  if (!gHardwareShaderManager.PixelShadersEnabled()) GTEST_SKIP() << "no fragment profile";
  CMeshTemplate& hardware = MakeTemplate(MakeStrip, "SkinnedNormals");
  CMeshTemplate& processor = MakeTemplate(MakeStrip, "Normals");
  ASSERT_TRUE(hardware.IsHardwareSkinned());
  for (CMeshTemplate* tmpl : {&hardware, &processor}) {
    tmpl->Dynamic_shadow = 1;           // "Full+Simple": shadow-caster items
    tmpl->Use_Z_fill_for_blending = 2;  // "Force": depth-fill items
  }
  const Matrix bent = camera_math::Multiply(RotationY(50.0f), RotationZ(30.0f));
  Bend(hardware, bent);
  Bend(processor, bent);
  CMeshObject& byHardware = MakeObject(hardware);
  CMeshObject& byProcessor = MakeObject(processor);
  Frame(byHardware);
  Frame(byProcessor);

  const Matrix* skin = byHardware.GetCurrentPose()->GetSkinMatrices();
  ASSERT_NE(skin, nullptr);
  for (int32_t list :
       {CMeshObject::LIST_MAIN, CMeshObject::LIST_DEPTH_FILL, CMeshObject::LIST_SHADOW_CASTER}) {
    const auto& items = byHardware.GetRenderList(list);
    ASSERT_EQ(items.size(), 1u) << list;
    EXPECT_EQ(items.front()->boneMatrices, skin) << list;
    EXPECT_EQ(items.front()->bonePalette, hardware.GetRenderItemPalette(0).data()) << list;
    ASSERT_NE(items.front()->effect, nullptr) << list;
    EXPECT_TRUE(items.front()->effect->UsesSkinning()) << list;
  }
  EXPECT_STREQ(byHardware.GetRenderList(CMeshObject::LIST_SHADOW_CASTER).front()->effect->GetName(),
               "HWSkin_Wireframe");

  // The silhouettes as the shadow pass draws them (white on black).
  std::vector<uint8_t> silhouettes[2];
  CMeshObject* objects[2] = {&byHardware, &byProcessor};
  for (int i = 0; i < 2; ++i) {
    Camera();
    objects[i]->RenderFaded(false);
    silhouettes[i].resize(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, silhouettes[i].data());
  }
  const int lit = CountLit(silhouettes[1]);
  ASSERT_GT(lit, 3000);
  EXPECT_GT(CountLit(silhouettes[0]), 3000);
  EXPECT_LE(CountDifferent(silhouettes[0], silhouettes[1], 4), lit / 100);
}

void MakeStripWithEdges(CMeshData& mesh) {
  MakeStrip(mesh);
  mesh.BuildEdges();
}

// In the editor the wireframe items of a hardware-skinned strip draw its 64-byte vertices through the
// "HWSkin_Wireframe" effect with the pose's matrices: the same bent lines as the processor-skinned
// strip's wireframe through the built-in constant-colour effect.
TEST_F(MeshObjectSkinningGL, TheWireframeOfAHardwareSkinnedStripIsSkinnedByItsOwnEffect) {
  if (!gHardwareShaderManager.PixelShadersEnabled()) GTEST_SKIP() << "no fragment profile";
  gEngineMode = ENGINE_LOCAL_EDITOR;
  CMeshTemplate& hardware = MakeTemplate(MakeStripWithEdges, "SkinnedNormals");
  CMeshTemplate& processor = MakeTemplate(MakeStripWithEdges, "Normals");
  ASSERT_TRUE(hardware.IsHardwareSkinned());
  ASSERT_GT(hardware.GetEdgeRenderItemCount(), 0);
  ASSERT_EQ(processor.GetEdgeRenderItemCount(), 1);
  const Matrix bent = camera_math::Multiply(RotationY(50.0f), RotationZ(30.0f));
  Bend(hardware, bent);
  Bend(processor, bent);
  CMeshObject& byHardware = MakeObject(hardware);
  CMeshObject& byProcessor = MakeObject(processor);
  std::vector<uint8_t> images[2];
  CMeshObject* objects[2] = {&byHardware, &byProcessor};
  for (int i = 0; i < 2; ++i) {
    CMeshObject& object = *objects[i];
    object.drawColour = Vector(1, 1, 1, 1);
    Camera();
    object.Render(0, 0, 0);
    FlushRenderQueue(-1.0f);
    images[i].resize(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, images[i].data());
  }
  const auto& lines = byHardware.GetRenderList(CMeshObject::LIST_WIREFRAME);
  ASSERT_EQ(static_cast<int32_t>(lines.size()), hardware.GetEdgeRenderItemCount());
  ASSERT_NE(lines.front()->effect, nullptr);
  EXPECT_STREQ(lines.front()->effect->GetName(), "HWSkin_Wireframe");
  EXPECT_EQ(lines.front()->vertexBuffer, hardware.GetVertexBuffer());
  EXPECT_EQ(lines.front()->boneMatrices, byHardware.GetCurrentPose()->GetSkinMatrices());
  const auto& plain = byProcessor.GetRenderList(CMeshObject::LIST_WIREFRAME);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_NE(plain.front()->effect, nullptr);
  EXPECT_STREQ(plain.front()->effect->GetName(), "#NoTextureConstantColor");

  const int lit = CountLit(images[1]);
  ASSERT_GT(lit, 500);
  EXPECT_GT(CountLit(images[0]), 500);
  EXPECT_LE(CountDifferent(images[0], images[1], 4), lit / 10);
}

// One quad at the centre on bone 1 alone, u along x and v along y: its tangent is +x, its binormal +y.
void MakeQuad(CMeshData& mesh) {
  mesh.AllocateVertices(4, false, false);
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (int v = 0; v < 4; ++v) {
    const float x = corners[v][0], y = corners[v][1];
    mesh.vertices[static_cast<size_t>(v)] = {x, y, 0, 0, 0, 1, x + 0.5f, y + 0.5f};
  }
  mesh.triangles.push_back({{0, 1, 2}});
  mesh.triangles.push_back({{0, 2, 3}});
  mesh.boundingBox = CBoundingBox(CVector3(-0.5f, -0.5f, 0), CVector3(0.5f, 0.5f, 0));
  AddBones(mesh);
  for (int v = 0; v < 4; ++v) {
    mesh.vertexRanges.push_back({v, 1});
    mesh.influences.push_back({1, 1.0f});
  }
}

// An effect that reads tangents gives the template tangent frames: an animated template's objects skin
// them into 56-byte animation-buffer vertices (format 519), turned with the bone; a static template's
// buffer holds them beside its vertices, and in the game the template lets its own copy go.
TEST_F(MeshObjectSkinningGL, TangentFramesReachTheShaderFromTheAnimationBufferAndTheStaticBuffer) {
  if (!gHardwareShaderManager.PixelShadersEnabled()) GTEST_SKIP() << "no fragment profile";
  CMeshTemplate& animated = MakeTemplate(MakeQuad, "Tangents");
  ASSERT_NE(animated.GetRenderItem(0)->effect, nullptr);
  ASSERT_TRUE(animated.GetRenderItem(0)->effect->UsesTangents());
  ASSERT_TRUE(animated.HasTangentFrames());
  ASSERT_NE(animated.GetTangentFrames(), nullptr);
  EXPECT_EQ(animated.GetVertexBuffer(), nullptr);
  CMeshObject& quad = MakeObject(animated);
  Frame(quad);
  const auto& items = quad.GetRenderList(CMeshObject::LIST_MAIN);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.front()->rawLayout, 519);
  // Tangent +x, binormal +y: red full, green half, blue full.
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Bytes(1.0f, 0.5f, 1.0f), 3));

  // The root turned a quarter about z, and bone 1 with it: the tangent becomes +y, the binormal -x.
  animated.GetMesh().nodes[0].local = RotationZ(90.0f);
  NextFrame();
  Frame(quad);
  EXPECT_EQ(quad.GetSkinningRuns(), 2);
  const auto* skinned = reinterpret_cast<const CVertex56*>(quad.GetSkinnedVertices());
  ASSERT_NE(skinned, nullptr);
  for (int v = 0; v < 4; ++v) {
    EXPECT_NEAR(skinned[v].tx, 0.0f, 1e-5f) << v;
    EXPECT_NEAR(skinned[v].ty, 1.0f, 1e-5f) << v;
    EXPECT_NEAR(skinned[v].bx, -1.0f, 1e-5f) << v;
    EXPECT_NEAR(skinned[v].by, 0.0f, 1e-5f) << v;
    EXPECT_NEAR(skinned[v].u, animated.GetMesh().vertices[static_cast<size_t>(v)].u, 1e-6f) << v;
  }
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Bytes(0.5f, 1.0f, 0.5f), 3));
  // Collision queries get the skinned positions without the frames.
  const CVertex32* collision = quad.GetCollisionMeshData(false);
  ASSERT_NE(collision, nullptr);
  EXPECT_NEAR(collision[1].x, 0.5f, 1e-5f);  // (0.5, -0.5) turned a quarter: (0.5, 0.5)
  EXPECT_NEAR(collision[1].y, 0.5f, 1e-5f);

  // Static, in the game: 56-byte vertices in the template's buffer, the frames handed over.
  CMeshTemplate& still = MakeTemplate(MakeQuad, "Tangents", false);
  ASSERT_TRUE(still.IsStaticRenderData());
  EXPECT_TRUE(still.HasTangentFrames());
  EXPECT_EQ(still.GetTangentFrames(), nullptr);
  ASSERT_NE(still.GetVertexBuffer(), nullptr);
  EXPECT_EQ(still.GetVertexBuffer()->GetStride(), 56);
  EXPECT_EQ(still.GetRenderItem(0)->vertexBuffer, still.GetVertexBuffer());
  CMeshObject& tile = MakeObject(still);
  Frame(tile);
  EXPECT_EQ(tile.GetAnimationBufferStamp(), -1);
  EXPECT_EQ(tile.GetSkinningRuns(), 0);
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Bytes(1.0f, 0.5f, 1.0f), 3));
}

// The key of a skinned strip's shadow silhouette, by either skinning, stays while the pose stays and
// changes with the pose (the projected shadows keep an image only while it stays).
TEST_F(MeshObjectSkinningGL, TheShadowImageKeyStaysWithThePoseAndChangesWithIt) {
  if (!gHardwareShaderManager.PixelShadersEnabled()) GTEST_SKIP() << "no fragment profile";
  CMeshTemplate& hardware = MakeTemplate(MakeStrip, "SkinnedNormals");
  CMeshTemplate& processor = MakeTemplate(MakeStrip, "Normals");
  for (CMeshTemplate* tmpl : {&hardware, &processor}) tmpl->Dynamic_shadow = 1;
  CMeshObject& byHardware = MakeObject(hardware);
  CMeshObject& byProcessor = MakeObject(processor);
  const auto keys = [&] {
    Frame(byHardware);
    Frame(byProcessor);
    std::array<uint64_t, 2> out{};
    EXPECT_TRUE(byHardware.GetShadowImageKey(out[0]));
    EXPECT_TRUE(byProcessor.GetShadowImageKey(out[1]));
    NextFrame();
    return out;
  };
  const auto first = keys();
  EXPECT_EQ(keys(), first);
  const Matrix bent = camera_math::Multiply(RotationY(50.0f), RotationZ(30.0f));
  Bend(hardware, bent);
  Bend(processor, bent);
  const auto turned = keys();
  EXPECT_NE(turned[0], first[0]);
  EXPECT_NE(turned[1], first[1]);
  EXPECT_EQ(keys(), turned);
  // A move changes the silhouette's world matrix.
  byProcessor.SetPosition(0.0f, 0.5f, 0.0f);
  EXPECT_NE(keys()[1], turned[1]);
}

}  // namespace
