// The mesh template's render items on a GL context (SDL's offscreen video, Mesa): the vertex and index
// buffers are GL buffer objects, and each item draws exactly its own material group's triangles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/MeshTemplate.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "tests/render/gl/QueueFixture.h"

namespace {

using MeshTemplateGL = test::QueueFixture;

// Six triangles of a zigzag strip in pixel units (vertex v at (20 v, 100 (v mod 2))), in three batches:
// stone (triangles 0-1), wood (2-3), stone again (4-5).
void MakeZigzag(CMeshData& mesh) {
  mesh.AllocateVertices(8, false, false);
  for (int v = 0; v < 8; ++v) {
    mesh.vertices[static_cast<size_t>(v)] = {20.0f * v, 100.0f * (v % 2), 0, 0, 0, 1, 0, 0};
  }
  for (int t = 0; t < 6; ++t) {
    mesh.triangles.push_back(
        {{static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1), static_cast<uint16_t>(t + 2)}});
  }
  const char* textures[3] = {"stone.tga", "wood.tga", "stone.tga"};
  for (int m = 0; m < 3; ++m) {
    CMeshMaterial material;
    material.textureName = textures[m];
    material.endTriangle = 2 * (m + 1);
    mesh.materials.push_back(material);
  }
}

TEST_F(MeshTemplateGL, EachItemDrawsItsOwnGroupFromTheGLBuffers) {
  CMeshTemplate tmpl(17, "Zigzag", "Templates\\zigzag.tmpdata");
  tmpl.SetDefaults();
  MakeZigzag(tmpl.GetMesh());
  tmpl.PrepareData();
  ASSERT_EQ(tmpl.GetRenderItemCount(), 2);
  ASSERT_NE(tmpl.GetVertexBuffer(), nullptr);
  if (gGLCaps.vertexBufferObject) {
    EXPECT_NE(tmpl.GetVertexBuffer()->GetGLBuffer(), 0u);
    EXPECT_NE(tmpl.GetIndexBuffer()->GetGLBuffer(), 0u);
  }

  test::CRecordingEffect recording;
  struct Case {
    int item;
    bool stoneLit;  // pixels (20, 50) and (120, 50) lie in stone triangles 0 and 5
    bool woodLit;   // pixel (75, 50) lies in wood triangle 3
  };
  for (const Case& c : {Case{0, true, false}, Case{1, false, true}}) {
    Clear(0, 0, 0, 0);
    CRenderItem* item = tmpl.GetRenderItem(c.item);
    item->SetConstantColour(1, 1, 1, 1);
    item->effect = &recording;
    EXPECT_EQ(DrawRenderItem(item), 1);
    item->effect = nullptr;  // the recording effect is not the registry's
    const test::Rgba lit = Bytes(1, 1, 1);
    const test::Rgba dark = Bytes(0, 0, 0, 0);
    EXPECT_TRUE(Near(Pixel(20, 50), c.stoneLit ? lit : dark, 2)) << c.item;
    EXPECT_TRUE(Near(Pixel(120, 50), c.stoneLit ? lit : dark, 2)) << c.item;
    EXPECT_TRUE(Near(Pixel(75, 50), c.woodLit ? lit : dark, 2)) << c.item;
  }
}

// An effect that skins by hardware; unnamed, so no render item holds a count of it.
class CSkinningEffect final : public CRenderEffect {
 public:
  CSkinningEffect() : CRenderEffect(nullptr) {}
  bool UsesSkinning() const override { return true; }
  bool BeginPass(CRenderItem&, int) override { return true; }
  void EndPass(CRenderItem&) override {}
};

// With pixel shaders on (the registry runs on the context): a character whose one skinning material
// carries 26 bones is skinned by hardware, 27 give the split error, and a template that is no character
// gets its own error.
TEST_F(MeshTemplateGL, HardwareSkinningTakesTwentySixBonesAndRefusesTheTwentySeventh) {
  if (!gHardwareShaderManager.PixelShadersEnabled()) GTEST_SKIP() << "no fragment profile";
  CSkinningEffect skinning;
  const struct {
    int32_t bones;
    bool character;
    bool valid;
    const char* error;
  } cases[] = {
      {26, true, true, nullptr},
      {27, true, false, "more then 26 bones inflicing a single mesh. Please split the mesh."},
      {10, false, false, "it's not a character or it has no skeleton"},
  };
  for (const auto& c : cases) {
    CMeshTemplate tmpl(17, "Skinned", "Templates\\skinned.tmpdata");
    tmpl.SetDefaults();
    if (c.character) tmpl.Type |= 0x40;
    CMeshData& mesh = tmpl.GetMesh();
    const int32_t triangles = c.bones - 2;
    mesh.AllocateVertices(c.bones, false, false);
    for (int32_t t = 0; t < triangles; ++t) {
      mesh.triangles.push_back(
          {{static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1), static_cast<uint16_t>(t + 2)}});
    }
    for (int32_t v = 0; v < c.bones; ++v) {
      mesh.influences.push_back({v, 1.0f});
      mesh.vertexRanges.push_back({v, 1});
    }
    mesh.skinnedBoneCount = c.bones;
    CMeshMaterial material;
    material.endTriangle = triangles;
    material.effect = &skinning;
    mesh.materials.push_back(material);
    const size_t before = Lines().size();
    EXPECT_EQ(tmpl.ValidateHardwareSkinning(), c.valid) << c.bones;
    EXPECT_EQ(tmpl.IsHardwareSkinned(), c.valid) << c.bones;
    bool logged = false;
    const std::vector<std::string> lines = Lines();
    for (size_t i = before; i < lines.size(); ++i)
      logged |= c.error && lines[i].find(c.error) != std::string::npos;
    EXPECT_EQ(logged, c.error != nullptr) << c.bones;
    mesh.materials.front().effect = nullptr;
  }
}

}  // namespace
