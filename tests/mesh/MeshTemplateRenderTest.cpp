// The mesh template's render data: materials that look the same share a render item over one index
// buffer, a template without animation gets its vertex buffer and an animated one none, the lightmap
// coordinates get their own buffer, and the bone limit of hardware skinning.

#include <gtest/gtest.h>

#include <memory>

#include "mesh/MeshTemplate.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "tests/scene/TemplateFixture.h"

namespace {

using MeshTemplateRender = test::TemplateFixture;

// A strip of `triangles` triangles over triangles + 2 vertices, in three batches (the first and the
// last with the same texture).
void MakeStrip(CMeshData& mesh, int32_t triangles) {
  mesh.AllocateVertices(triangles + 2, true, false);
  mesh.hasLightmapUVs = true;
  for (int32_t v = 0; v < triangles + 2; ++v) {
    mesh.vertices[static_cast<size_t>(v)] = {
        static_cast<float>(v), static_cast<float>(v % 2), 0, 0, 0, 1, 0, 0};
  }
  for (int32_t t = 0; t < triangles; ++t) {
    mesh.triangles.push_back(
        {{static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1), static_cast<uint16_t>(t + 2)}});
  }
  const char* textures[3] = {"stone.tga", "wood.tga", "stone.tga"};
  for (int32_t m = 0; m < 3; ++m) {
    CMeshMaterial material;
    material.textureName = textures[m];
    material.endTriangle = triangles * (m + 1) / 3;
    mesh.materials.push_back(material);
  }
}

TEST_F(MeshTemplateRender, MaterialsThatLookTheSameShareOneItemOverOneIndexBuffer) {
  CMeshTemplate tmpl(17, "Strip", "Templates\\strip.tmpdata");
  tmpl.SetDefaults();
  MakeStrip(tmpl.GetMesh(), 6);
  tmpl.PrepareData();

  ASSERT_EQ(tmpl.GetRenderItemCount(), 2);
  EXPECT_EQ(tmpl.GetRenderItemMaterial(0), 0);
  EXPECT_EQ(tmpl.GetRenderItemMaterial(1), 1);
  // The stone batches (triangles 0-1 and 4-5) come first, then the wood one (2-3).
  const CAGPIndexBufferRange* stone = tmpl.GetRenderItem(0)->primitives;
  const CAGPIndexBufferRange* wood = tmpl.GetRenderItem(1)->primitives;
  EXPECT_EQ(stone->start, 0);
  EXPECT_EQ(stone->count, 12);
  EXPECT_EQ(wood->start, 12);
  EXPECT_EQ(wood->count, 6);
  ASSERT_NE(tmpl.GetIndexBuffer(), nullptr);
  EXPECT_EQ(tmpl.GetIndexBuffer()->GetCount(), 18);
  EXPECT_EQ(tmpl.GetIndexBuffer()->GetIndices()[12], 2);  // triangle 2's first vertex opens the wood item

  // No slot: static, with the 8 vertices the triangles reach and their lightmap coordinates.
  EXPECT_TRUE(tmpl.IsStaticRenderData());
  ASSERT_NE(tmpl.GetVertexBuffer(), nullptr);
  EXPECT_EQ(tmpl.GetVertexBuffer()->GetVertexCount(), 8);
  ASSERT_NE(tmpl.GetLightmapBuffer(), nullptr);
  EXPECT_EQ(tmpl.GetLightmapBuffer()->GetVertexCount(), 8);
  EXPECT_EQ(tmpl.GetRenderItem(0)->vertexBuffer, tmpl.GetVertexBuffer());
  EXPECT_TRUE(tmpl.HasSolidShadow());

  tmpl.ReleaseData();
  EXPECT_EQ(tmpl.GetRenderItemCount(), 0);
  EXPECT_EQ(tmpl.GetIndexBuffer(), nullptr);
  EXPECT_EQ(tmpl.GetVertexBuffer(), nullptr);
}

TEST_F(MeshTemplateRender, AnAnimatedTemplateKeepsNoVertexBufferAndNoGeometryMeansNoItems) {
  CMeshTemplate tmpl(17, "Strip", "Templates\\strip.tmpdata");
  tmpl.SetDefaults();
  MakeStrip(tmpl.GetMesh(), 3);
  ASSERT_TRUE(tmpl.SetAnimationSlot(0, std::make_unique<CAnimationSlot>(0)));
  tmpl.PrepareData();
  EXPECT_FALSE(tmpl.IsStaticMesh());
  EXPECT_EQ(tmpl.GetRenderItemCount(), 2);
  EXPECT_EQ(tmpl.GetVertexBuffer(), nullptr);

  tmpl.Has_geometry = 0;
  tmpl.PrepareData();
  EXPECT_EQ(tmpl.GetRenderItemCount(), 0);
}

// One triangle per bone: vertex v of the strip is weighted on bone v.
TEST_F(MeshTemplateRender, TwentySixBonesOnOneMaterialPassAndTheTwentySeventhStopsTheWalk) {
  struct Case {
    int32_t bones;
    int32_t walked;
  };
  for (const Case& c : {Case{26, 24}, Case{27, 24}, Case{10, 8}}) {
    CMeshData mesh;
    const int32_t triangles = c.bones - 2;
    MakeStrip(mesh, triangles);
    for (int32_t v = 0; v < c.bones; ++v) {
      mesh.influences.push_back({v, 1.0f});
      mesh.vertexRanges.push_back({v, 1});
    }
    // 26 bones: all 24 triangles; 27 bones: the 25th triangle brings the 27th bone.
    EXPECT_EQ(CMeshTemplate::CountTrianglesWithinBoneLimit(mesh, 0, triangles, 26), c.walked) << c.bones;
  }
}

// An effect that draws with lightmap coordinates; unnamed, so the render items hold no count of it.
class CLightmapEffect final : public CRenderEffect {
 public:
  CLightmapEffect() : CRenderEffect(nullptr) {}
  int GetLightmapTexCoordSet() const override { return 1; }
  bool BeginPass(CRenderItem&, int) override { return true; }
  void EndPass(CRenderItem&) override {}
};

TEST_F(MeshTemplateRender, TheDiagnosticTextNamesEachProblemOrSaysOk) {
  CLightmapEffect lightmapped;
  struct Case {
    int32_t collision;
    uint8_t environment;
    int32_t enabled;
    int32_t obstacle;
    int32_t triangles;
    bool lightmap;
    const char* text;
  } cases[] = {
      {1, 3, 1, 1, 6, false, "ok"},
      {1, 3, 1, 1, 6, true, "ok"},  // lightmaps on a static template
      {0, 255, 1, 1, 6, true, "materials unset,lightmaps on movable"},
      {1, 3, 0, 1, 6, false, "invisible bullet barrier"},
      {1, 3, 3, 2, 6, false, "ok"},  // never drawn, but lets bullets through
      {3, 3, 1, 1, 21, false, "collision geometry too complex (21)"},
      {3, 3, 1, 5, 21, false, "ok"},  // a non-colliding obstacle mode
      {1, 3, 1, 1, 21, false, "ok"},  // not a face-collision type
  };
  for (const Case& c : cases) {
    CMeshTemplate tmpl(17, "Strip", "Templates\\strip.tmpdata");
    tmpl.SetDefaults();
    tmpl.Collision_Type = c.collision;
    MakeStrip(tmpl.GetMesh(), c.triangles);
    for (CMeshMaterial& material : tmpl.GetMesh().materials) {
      material.environmentMaterial = c.environment;
      material.enabledMode = c.enabled;
      material.obstacle = c.obstacle;
      if (c.lightmap) material.effect = &lightmapped;
    }
    tmpl.PrepareData();
    EXPECT_EQ(tmpl.NeedsLightmapCoordinates(), c.lightmap);
    EXPECT_EQ(tmpl.GetDiagnosticText(), c.text) << c.collision << " " << c.triangles;
    for (CMeshMaterial& material : tmpl.GetMesh().materials) material.effect = nullptr;
  }
}

}  // namespace
