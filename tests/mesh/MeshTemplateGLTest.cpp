// The mesh template's render items on a GL context (SDL's offscreen video, Mesa): the vertex and index
// buffers are GL buffer objects, and each item draws exactly its own material group's triangles; the
// items' effects and parameter values as the template file's material blocks give them; the skinned
// vertices and palettes, the edge items, and merged copies split where 16-bit indices end.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/FileSystem.h"
#include "core/storage/NativePath.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshTemplate.h"
#include "properties/PropertyRegistry.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "tests/render/gl/QueueFixture.h"
#include "tests/support/TempDir.h"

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
  // The zigzag's triangles alternate their winding: none may be culled, whatever an earlier test left on.
  glDisable(GL_CULL_FACE);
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

// A template file over a one-quad text mesh in a folder mounted as "templates", read and written with
// the effect registry of the context running.
class MeshTemplateMaterialsGL : public test::QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    if (HasFatalFailure()) return;
    previousFileSystem_ = gFileSystem;
    gFileSystem = &fs_;
    ClearNativePathCache();
    ASSERT_TRUE(fs_.MountDirectory("templates", dir_.Folder().c_str()));
    RegisterMeshLayer();
    InitPropertyLists();
    rendering_.Enable_shaders_in_objects = 1;
    gRenderingFeel = &rendering_;
    test::WriteFile(dir_ / "quad.mesh",
                    "Version:\t9\nNoMesh:\tquad\n\nTextures: 1\n2\t1\tquad.tga\n\nUVMap: 0\n\nVertices: 4\n"
                    "0\t0\t0\t0\t0\t1\t0\t0\n1\t0\t0\t0\t0\t1\t1\t0\n0\t1\t0\t0\t0\t1\t0\t1\n"
                    "1\t1\t0\t0\t0\t1\t1\t1\n\nEdges: 0\n\n\nTriangles: 2\n0\t1\t3\n0\t3\t2\n");
  }
  void TearDown() override {
    gRenderingFeel = nullptr;
    QueueFixture::TearDown();
    gFileSystem = previousFileSystem_;
    ClearNativePathCache();
  }
  std::unique_ptr<CMeshTemplate> Load(const std::string& materialParams) {
    test::WriteFile(
        dir_ / "quad.tmpdata",
        "template\n    Type 8\n    Name Quad\n    Version 1\n    Format_version 6\n  end-variables\n"
        "meshes\n  slot 0\n    file quad.mesh\n  end-slot\nmeshes-end\n" +
            materialParams);
    return Reload();
  }
  std::unique_ptr<CMeshTemplate> Reload() {
    auto tmpl = std::make_unique<CMeshTemplate>(17, "Quad", "Templates\\quad.tmpdata");
    tmpl->SetDefaults();
    tmpl->ReadData();
    tmpl->PrepareData();
    return tmpl;
  }

  test::CTempDir dir_;
  CFileSystem fs_;
  CFileSystem* previousFileSystem_ = nullptr;
  CRenderingFeel rendering_{FEEL_SCOPE_LOCAL, "Rendering"};
};

std::string OneMaterial(const std::string& lines, const std::string& variables,
                        const std::string& advancedVariables = "") {
  std::string text = "material-params\n  material\n" + lines + "  end-material\n  shader-variables\n" +
                     variables + "  end-variables\n";
  if (!advancedVariables.empty())
    text += "  advanced-shader-variables\n" + advancedVariables + "  end-variables\n";
  return text + "end-material-params\n";
}

// The item's effect is its material's: "#Texture&Light" for a mesh file's material and for a block that
// names none, the named effect with the block's values, and the advanced effect where it may be used;
// writing and reading the template again gives the same items.
TEST_F(MeshTemplateMaterialsGL, ItemsDrawWithTheEffectAndValuesOfTheirMaterialBlock) {
  const bool advanced = gHardwareShaderManager.PixelShadersEnabled();
  const struct {
    const char* what;
    std::string params;
    const char* effect;
    bool lights;
    float colour[4];  // the constant colour from the block, or -1: not checked
  } cases[] = {
      {"no block", "", "#Texture&Light", true, {-1}},
      {"a block without an effect name", OneMaterial("    two-sided\t1\n", ""), "#Texture&Light", true, {-1}},
      {"a named effect with its values",
       OneMaterial("    hardware-shader-name\t#Texture&ConstantColor\n", "    Constant_color 1 0.5 0.25 1\n"),
       "#Texture&ConstantColor",
       false,
       {1, 0.5f, 0.25f, 1}},
      {"an advanced effect",
       OneMaterial("    hardware-shader-name\t#Texture&Light\n"
                   "    advanced-hardware-shader-name\t#Texture&ConstantColor\n",
                   "", "    Constant_color 0 1 0 1\n"),
       advanced ? "#Texture&ConstantColor" : "#Texture&Light",
       !advanced,
       {advanced ? 0.0f : -1.0f, 1, 0, 1}},
  };
  for (const auto& c : cases) {
    auto first = Load(c.params);
    ASSERT_TRUE(first->IsLoaded()) << c.what;
    std::unique_ptr<CMeshTemplate> again;
    for (int round = 0; round < 2; ++round) {
      if (round == 1) again = Reload();
      CMeshTemplate& tmpl = round == 0 ? *first : *again;
      ASSERT_EQ(tmpl.GetRenderItemCount(), 1) << c.what;
      const CRenderItem* item = tmpl.GetRenderItem(0);
      ASSERT_NE(item->effect, nullptr) << c.what;
      EXPECT_STREQ(item->effect->GetName(), c.effect) << c.what << ", round " << round;
      EXPECT_EQ(tmpl.UsesLights(), c.lights) << c.what;
      if (c.colour[0] >= 0.0f) {
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(item->ConstantColour()[k], c.colour[k]) << c.what << k;
      }
      if (round == 0) first->WriteData();
    }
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

// Two quads of a character, each its own skinning material: 64-byte skinned vertices in a GL buffer, a
// palette per item in order of first use, the four heaviest weights scaled to 1, and in the editor one
// edge item per render item with that item's palette.
TEST_F(MeshTemplateGL, SkinnedItemsGetTheirOwnPalettesOverSixtyFourByteVertices) {
  if (!gHardwareShaderManager.PixelShadersEnabled()) GTEST_SKIP() << "no fragment profile";
  const int mode = gEngineMode;
  gEngineMode = ENGINE_LOCAL_EDITOR;
  CSkinningEffect skinning;
  CMeshTemplate tmpl(17, "Skinned", "Templates\\skinned.tmpdata");
  tmpl.SetDefaults();
  tmpl.Type |= 0x40;
  CMeshData& mesh = tmpl.GetMesh();
  // Quad A at pixels 10.5..60.5, quad B at 110.5..160.5.
  mesh.AllocateVertices(8, false, false);
  for (int q = 0; q < 2; ++q) {
    const float x = 10.5f + 100.0f * q;
    const float corners[4][2] = {{x, 10.5f}, {x + 50, 10.5f}, {x + 50, 60.5f}, {x, 60.5f}};
    for (int c = 0; c < 4; ++c)
      mesh.vertices[static_cast<size_t>(q * 4 + c)] = {corners[c][0], corners[c][1], 0, 0, 0, 1, 0, 0};
    const uint16_t b = static_cast<uint16_t>(q * 4);
    mesh.triangles.push_back({{b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)}});
    mesh.triangles.push_back({{b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)}});
    CMeshMaterial material;
    material.textureName = q == 0 ? "a.tga" : "b.tga";
    material.endTriangle = 2 * (q + 1);
    material.effect = &skinning;
    mesh.materials.push_back(material);
  }
  // (bone, weight) pairs per vertex; vertex 2 has five, the lightest of the tied pair after the first goes.
  const std::vector<std::vector<CMeshInfluence>> weights = {
      {{5, 0.5f}, {2, 0.3f}},
      {{2, 1.0f}},
      {{7, 0.1f}, {8, 0.4f}, {9, 0.2f}, {10, 0.2f}, {11, 0.1f}},
      {{5, 1.0f}},
      {{3, 1.0f}},
      {{3, 0.5f}, {12, 0.5f}},
      {{3, 1.0f}},
      {{3, 1.0f}}};
  for (const auto& vertex : weights) {
    mesh.vertexRanges.push_back(
        {static_cast<int32_t>(mesh.influences.size()), static_cast<int32_t>(vertex.size())});
    mesh.influences.insert(mesh.influences.end(), vertex.begin(), vertex.end());
  }
  mesh.skinnedBoneCount = 13;
  mesh.BuildEdges();
  ASSERT_TRUE(tmpl.SetAnimationSlot(0, std::make_unique<CAnimationSlot>(0)));
  tmpl.PrepareData();

  ASSERT_TRUE(tmpl.IsHardwareSkinned());
  ASSERT_EQ(tmpl.GetRenderItemCount(), 2);
  CVertexBuffer* buffer = tmpl.GetVertexBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetStride(), 64);
  EXPECT_EQ(buffer->GetVertexCount(), 8);
  EXPECT_EQ(buffer->GetLayout(), VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | VB_SKINNING);
  if (gGLCaps.vertexBufferObject) {
    EXPECT_NE(buffer->GetGLBuffer(), 0u);
  }
  EXPECT_EQ(tmpl.GetRenderItemPalette(0), (std::vector<uint8_t>{5, 2, 8, 9, 10, 7}));
  EXPECT_EQ(tmpl.GetRenderItemPalette(1), (std::vector<uint8_t>{3, 12}));
  for (int i = 0; i < 2; ++i) {
    const CRenderItem* item = tmpl.GetRenderItem(i);
    EXPECT_EQ(item->vertexBuffer, buffer);
    EXPECT_EQ(item->bonePalette, tmpl.GetRenderItemPalette(i).data());
    EXPECT_EQ(item->boneCount, tmpl.GetRenderItemPalette(i).size());
  }
  const float* v = reinterpret_cast<const float*>(buffer->GetData());
  struct Expected {
    int vertex;
    float floats[16];
  } expected[] = {
      {0, {10.5f, 10.5f, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.625f, 0.375f, 0, 0}},
      {2, {60.5f, 60.5f, 0, 0, 0, 1, 0, 0, 2, 3, 4, 5, 0.4f / 0.9f, 0.2f / 0.9f, 0.2f / 0.9f, 0.1f / 0.9f}},
      {5, {160.5f, 10.5f, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.5f, 0.5f, 0, 0}},
  };
  for (const Expected& e : expected) {
    for (int f = 0; f < 16; ++f)
      EXPECT_NEAR(v[e.vertex * 16 + f], e.floats[f], 1e-5f) << e.vertex << " " << f;
  }

  // Each item draws its own quad from the 64-byte vertices.
  test::CRecordingEffect recording;
  for (int i = 0; i < 2; ++i) {
    Clear(0, 0, 0, 0);
    CRenderItem* item = tmpl.GetRenderItem(i);
    item->SetConstantColour(1, 1, 1, 1);
    CRenderEffect* own = item->effect;
    item->effect = &recording;
    EXPECT_EQ(DrawRenderItem(item), 1);
    item->effect = own;
    EXPECT_TRUE(Near(Pixel(35, 35), i == 0 ? Bytes(1, 1, 1) : Bytes(0, 0, 0, 0), 2)) << i;
    EXPECT_TRUE(Near(Pixel(135, 35), i == 1 ? Bytes(1, 1, 1) : Bytes(0, 0, 0, 0), 2)) << i;
  }

  // The edges: five per quad, each quad's with its item's palette, drawn as lines.
  ASSERT_EQ(tmpl.GetEdgeRenderItemCount(), 2);
  for (int i = 0; i < 2; ++i) {
    CRenderItem* lines = tmpl.GetEdgeRenderItem(i);
    EXPECT_EQ(lines->primitives->kind, PRIM_LINES);
    EXPECT_EQ(lines->primitives->count, 10);
    EXPECT_EQ(lines->vertexBuffer, buffer);
    EXPECT_EQ(lines->bonePalette, tmpl.GetRenderItemPalette(i).data());
    EXPECT_EQ(lines->boneCount, tmpl.GetRenderItemPalette(i).size());
  }
  Clear(0, 0, 0, 0);
  CRenderItem* lines = tmpl.GetEdgeRenderItem(0);
  lines->SetConstantColour(1, 1, 1, 1);
  lines->effect = &recording;
  EXPECT_EQ(DrawRenderItem(lines), 1);
  lines->effect = nullptr;
  EXPECT_TRUE(Near(Pixel(35, 10), Bytes(1, 1, 1), 2));      // the bottom edge of quad A
  EXPECT_TRUE(Near(Pixel(45, 25), Bytes(0, 0, 0, 0), 2));   // inside, off the diagonal
  EXPECT_TRUE(Near(Pixel(135, 10), Bytes(0, 0, 0, 0), 2));  // quad B's edges are the other item's

  for (CMeshMaterial& material : mesh.materials) material.effect = nullptr;
  gEngineMode = mode;
}

// A vertex used by two render items cannot take two palettes: the error is logged and no vertex buffer
// is made.
TEST_F(MeshTemplateGL, AVertexOfTwoSkinnedItemsLeavesTheTemplateWithoutAVertexBuffer) {
  if (!gHardwareShaderManager.PixelShadersEnabled()) GTEST_SKIP() << "no fragment profile";
  CSkinningEffect skinning;
  CMeshTemplate tmpl(17, "Shared", "Templates\\shared.tmpdata");
  tmpl.SetDefaults();
  tmpl.Type |= 0x40;
  CMeshData& mesh = tmpl.GetMesh();
  MakeZigzag(mesh);
  for (CMeshMaterial& material : mesh.materials) material.effect = &skinning;
  for (int v = 0; v < 8; ++v) {
    mesh.influences.push_back({v % 2, 1.0f});
    mesh.vertexRanges.push_back({v, 1});
  }
  mesh.skinnedBoneCount = 2;
  tmpl.PrepareData();
  EXPECT_EQ(tmpl.GetRenderItemCount(), 2);
  EXPECT_EQ(tmpl.GetVertexBuffer(), nullptr);
  bool logged = false;
  for (const std::string& line : Lines())
    logged |=
        line.find("Mesh shared invalid for hardware skinning. Two subobjects contain the same vertex.") !=
        std::string::npos;
  EXPECT_TRUE(logged);
  for (CMeshMaterial& material : mesh.materials) material.effect = nullptr;
}

// 13,107 copies of a five-vertex zigzag fill 65,535 vertices; the 13,108th goes to a second batch that
// draws it where its matrix puts it, while the first batch (every copy far off screen) draws nothing.
TEST_F(MeshTemplateGL, TheCopyPastTheSixteenBitLimitDrawsFromItsOwnBatch) {
  CMeshTemplate tmpl(17, "Zigzag", "Templates\\zigzag.tmpdata");
  tmpl.SetDefaults();
  CMeshData& mesh = tmpl.GetMesh();
  mesh.AllocateVertices(5, false, false);
  for (int v = 0; v < 5; ++v)
    mesh.vertices[static_cast<size_t>(v)] = {20.0f * v, 100.0f * (v % 2), 0, 0, 0, 1, 0, 0};
  for (int t = 0; t < 3; ++t)
    mesh.triangles.push_back(
        {{static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1), static_cast<uint16_t>(t + 2)}});
  CMeshMaterial material;
  material.textureName = "stone.tga";
  material.endTriangle = 3;
  mesh.materials.push_back(material);
  tmpl.PrepareData();
  ASSERT_EQ(tmpl.GetRenderItemCount(), 1);

  std::vector<CMeshTemplate::BatchPlacement> placements(13108);
  for (size_t p = 0; p < placements.size(); ++p) {
    placements[p].matrix = Matrix::Identity();
    placements[p].matrix.m[3][0] = p + 1 < placements.size() ? -5000.0f : 100.0f;
    placements[p].matrix.m[3][1] = 50.0f;
  }
  tmpl.BuildBatchedGeometry(placements);
  ASSERT_EQ(tmpl.GetBatchCount(), 2);
  EXPECT_EQ(tmpl.GetBatchVertexBuffer(0)->GetVertexCount(), 65535);
  EXPECT_EQ(tmpl.GetBatchVertexBuffer(1)->GetVertexCount(), 5);
  if (gGLCaps.vertexBufferObject) {
    EXPECT_NE(tmpl.GetBatchVertexBuffer(1)->GetGLBuffer(), 0u);
  }

  test::CRecordingEffect recording;
  for (int b = 0; b < 2; ++b) {
    Clear(0, 0, 0, 0);
    CRenderItem* item = tmpl.GetBatchRenderItem(b, 0);
    item->SetConstantColour(1, 1, 1, 1);
    CRenderEffect* own = item->effect;
    item->effect = &recording;
    EXPECT_EQ(DrawRenderItem(item), 1);
    item->effect = own;
    // (120, 100) lies in the moved copy's first triangle, (160, 100) in its third.
    const test::Rgba expected = b == 1 ? Bytes(1, 1, 1) : Bytes(0, 0, 0, 0);
    EXPECT_TRUE(Near(Pixel(120, 100), expected, 2)) << b;
    EXPECT_TRUE(Near(Pixel(160, 100), expected, 2)) << b;
  }
}

}  // namespace
