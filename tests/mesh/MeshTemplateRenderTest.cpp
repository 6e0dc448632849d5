// The mesh template's render data: materials that look the same share a render item over one index
// buffer, a template without animation gets its vertex buffer and an animated one none, the lightmap
// coordinates get their own buffer, the bone limit of hardware skinning, merged copies (split where
// 16-bit indices end) and the editor's edge items.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/log/ProcessInfo.h"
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

namespace {

// A row-vector matrix that moves by (x, y, z).
Matrix Translation(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// 16-bit indices reach 65,535 vertices: 257 copies of a 255-vertex strip fill one batch exactly, a 258th
// starts a second batch with its own buffers and items, its indices counted from 0 again.
TEST_F(MeshTemplateRender, MergedCopiesSplitIntoAnotherBatchPastSixtyFiveThousandVertices) {
  for (const size_t copies : {size_t{257}, size_t{258}}) {
    CMeshTemplate tmpl(17, "Strip", "Templates\\strip.tmpdata");
    tmpl.SetDefaults();
    MakeStrip(tmpl.GetMesh(), 253);
    tmpl.PrepareData();
    ASSERT_EQ(tmpl.GetRenderItemCount(), 2);
    std::vector<CMeshTemplate::BatchPlacement> placements(copies);
    for (size_t p = 0; p < copies; ++p) placements[p].matrix = Translation(1000.0f * p, 0, 0);
    tmpl.BuildBatchedGeometry(placements);
    ASSERT_TRUE(tmpl.IsBatched());
    ASSERT_EQ(tmpl.GetBatchCount(), copies == 257 ? 1 : 2);
    EXPECT_EQ(tmpl.GetBatchVertexBuffer(0)->GetVertexCount(), 65535);
    EXPECT_EQ(tmpl.GetBatchLightmapBuffer(0)->GetVertexCount(), 65535);
    EXPECT_EQ(tmpl.GetBatchIndexBuffer(0)->GetCount(), 257 * 253 * 3);
    for (int32_t b = 0; b < tmpl.GetBatchCount(); ++b) {
      const CAGPIndexBuffer* indices = tmpl.GetBatchIndexBuffer(b);
      const int vertices = tmpl.GetBatchVertexBuffer(b)->GetVertexCount();
      const uint16_t* first = indices->GetIndices();
      EXPECT_LT(*std::max_element(first, first + indices->GetCount()), vertices) << b;
      for (int32_t i = 0; i < tmpl.GetBatchRenderItemCount(b); ++i) {
        EXPECT_EQ(tmpl.GetBatchRenderItem(b, i)->primitives->indexBuffer, indices);
        EXPECT_EQ(tmpl.GetBatchRenderItem(b, i)->vertexBuffer, tmpl.GetBatchVertexBuffer(b));
      }
    }
    if (copies == 258) {
      // The last copy alone: the stone item's triangles first, then the wood item's, from index 0.
      ASSERT_EQ(tmpl.GetBatchRenderItemCount(1), 2);
      EXPECT_EQ(tmpl.GetBatchVertexBuffer(1)->GetVertexCount(), 255);
      const CAGPIndexBufferRange* stone = tmpl.GetBatchRenderItem(1, 0)->primitives;
      const CAGPIndexBufferRange* wood = tmpl.GetBatchRenderItem(1, 1)->primitives;
      EXPECT_EQ(stone->start, 0);
      EXPECT_EQ(stone->count, (84 + 85) * 3);
      EXPECT_EQ(wood->start, stone->count);
      EXPECT_EQ(wood->count, 84 * 3);
      // Its first vertex is the strip's first one, moved by the last copy's matrix.
      const float* v = reinterpret_cast<const float*>(tmpl.GetBatchVertexBuffer(1)->GetData());
      EXPECT_FLOAT_EQ(v[0], 257000.0f);
      EXPECT_EQ(tmpl.GetBatchIndexBuffer(1)->GetIndices()[0], 0);
    }
    tmpl.ReleaseData();
    EXPECT_FALSE(tmpl.IsBatched());
    EXPECT_EQ(tmpl.GetBatchCount(), 1);
  }
}

// Each copy shows the materials its state enables; positions and normals follow its matrix (a zero
// normal becomes (1, 0, 0)), lightmap coordinates its lightmap matrix.
TEST_F(MeshTemplateRender, MergedCopiesTakeTheirMatricesAndShowTheirOwnMaterials) {
  CMeshTemplate tmpl(17, "Strip", "Templates\\strip.tmpdata");
  tmpl.SetDefaults();
  CMeshData& mesh = tmpl.GetMesh();
  MakeStrip(mesh, 6);
  mesh.materials[1].enabledMode = 5;  // wood: intact copies only
  mesh.materials[2].enabledMode = 4;  // the second stone batch: destroyed copies only
  mesh.materials[2].textureName = "rubble.tga";
  mesh.vertices[1].nz = 0.0f;
  for (int32_t v = 0; v < 8; ++v) mesh.lightmapUVs[static_cast<size_t>(v)] = {0.25f, 0.5f};
  tmpl.PrepareData();
  ASSERT_EQ(tmpl.GetRenderItemCount(), 3);

  // A quarter turn about z (x goes to y) and a move; the lightmap matrix scales by 2 and moves by 1.
  Matrix turn = Matrix::Identity();
  turn.m[0][0] = 0, turn.m[0][1] = 1, turn.m[1][0] = -1, turn.m[1][1] = 0;
  turn.m[3][0] = 10;
  Matrix lightmap = Matrix::Identity();
  lightmap.m[0][0] = lightmap.m[1][1] = 2.0f;
  lightmap.m[3][0] = lightmap.m[3][1] = 1.0f;
  std::vector<CMeshTemplate::BatchPlacement> placements(2);
  placements[0].matrix = turn;
  placements[0].lightmapMatrix = &lightmap;
  placements[1].destroyed = true;
  tmpl.BuildBatchedGeometry(placements);

  // Intact copy: stone (0-1) and wood (2-3); destroyed copy: stone (0-1) and rubble (4-5).
  EXPECT_EQ(tmpl.GetRenderItem(0)->primitives->count, 12);
  EXPECT_EQ(tmpl.GetRenderItem(1)->primitives->count, 6);
  EXPECT_EQ(tmpl.GetRenderItem(2)->primitives->count, 6);
  // The intact copy reaches vertices 0..5, the destroyed one 0..3 and 4..7: 6 + 8.
  ASSERT_EQ(tmpl.GetVertexBuffer()->GetVertexCount(), 14);
  const CVertex32* v = reinterpret_cast<const CVertex32*>(tmpl.GetVertexBuffer()->GetData());
  // Vertex 1 of the strip (1, 1, 0) turned and moved: (-1 + 10, 1, 0); its zero normal is (1, 0, 0).
  EXPECT_FLOAT_EQ(v[1].x, 9.0f);
  EXPECT_FLOAT_EQ(v[1].y, 1.0f);
  EXPECT_FLOAT_EQ(v[1].nx, 1.0f);
  EXPECT_FLOAT_EQ(v[1].nz, 0.0f);
  EXPECT_FLOAT_EQ(v[0].nz, 1.0f);
  const CLightmapUV* uv = reinterpret_cast<const CLightmapUV*>(tmpl.GetLightmapBuffer()->GetData());
  EXPECT_FLOAT_EQ(uv[0].u, 1.5f);
  EXPECT_FLOAT_EQ(uv[0].v, 2.0f);
  EXPECT_FLOAT_EQ(uv[6].u, 0.25f);  // the destroyed copy has no lightmap matrix
}

// Outside the game the editor gets one line item over the edges that touch a drawn triangle's vertex;
// the game builds none.
TEST_F(MeshTemplateRender, TheEditorGetsTheEdgesOfTheDrawnTrianglesAsOneLineItem) {
  const int mode = gEngineMode;
  for (const int engineMode : {int{ENGINE_LOCAL_EDITOR}, int{ENGINE_LOCAL_GAME}}) {
    gEngineMode = engineMode;
    CMeshTemplate tmpl(17, "Strip", "Templates\\strip.tmpdata");
    tmpl.SetDefaults();
    CMeshData& mesh = tmpl.GetMesh();
    MakeStrip(mesh, 9);
    // Triangles 6-8 are never drawn: the drawn ones reach vertices 0..7, so the edges among vertices 8, 9
    // and 10 alone go.
    mesh.materials[2].enabledMode = 0;
    mesh.materials[2].textureName = "hidden.tga";
    mesh.BuildEdges();
    tmpl.PrepareData();
    if (engineMode == ENGINE_LOCAL_GAME) {
      EXPECT_EQ(tmpl.GetEdgeRenderItemCount(), 0);
      continue;
    }
    ASSERT_EQ(tmpl.GetEdgeRenderItemCount(), 1);
    const CRenderItem* lines = tmpl.GetEdgeRenderItem(0);
    EXPECT_EQ(lines->primitives->kind, PRIM_LINES);
    EXPECT_EQ(lines->effect, nullptr);
    EXPECT_EQ(lines->vertexBuffer, tmpl.GetVertexBuffer());
    int32_t expected = 0;
    for (const CMeshEdge& edge : mesh.edges) expected += edge.v[0] <= 7 || edge.v[1] <= 7 ? 2 : 0;
    EXPECT_EQ(lines->primitives->count, expected);
    EXPECT_LT(expected, mesh.GetEdgeCount() * 2);
    const uint16_t* indices = tmpl.GetEdgeIndexBuffer()->GetIndices();
    for (int32_t i = 0; i < expected; i += 2) EXPECT_TRUE(indices[i] <= 7 || indices[i + 1] <= 7);
    tmpl.ReleaseData();
    EXPECT_EQ(tmpl.GetEdgeRenderItemCount(), 0);
  }
  gEngineMode = mode;
}

// Tangent frames per vertex from the triangles' positions and texture coordinates.
TEST_F(MeshTemplateRender, TangentFramesFollowTheTextureDirectionsOnTheFaceNormalsSide) {
  struct Vertex {
    float x, y, z, u, v;
  };
  struct Case {
    const char* name;
    std::vector<Vertex> vertices;
    std::vector<CMeshTriangle> triangles;
    int vertex;
    float tangent[3];
    float binormal[3];
  };
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      // u along x, v along y, facing +z: tangent +x, binormal +y; scaled coordinates change nothing.
      {"plain", {{0, 0, 0, 0, 0}, {2, 0, 0, 4, 0}, {0, 2, 0, 0, 4}}, {{{0, 1, 2}}}, 0, {1, 0, 0}, {0, 1, 0}},
      // Mirrored u: the frame would point against the face normal, so both turn round.
      {"mirrored",
       {{0, 0, 0, 0, 0}, {1, 0, 0, -1, 0}, {0, 1, 0, 0, 1}},
       {{{0, 1, 2}}},
       1,
       {1, 0, 0},
       {0, -1, 0}},
      // No texture area: nothing to follow, the frame stays zero.
      {"flat",
       {{0, 0, 0, 0.5f, 0.5f}, {1, 0, 0, 0.5f, 0.5f}, {0, 1, 0, 0.5f, 0.5f}},
       {{{0, 1, 2}}},
       2,
       {0, 0, 0},
       {0, 0, 0}},
      // A vertex of two faces whose u runs along x on one and along y on the other: the mean, normalised.
      {"shared",
       {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {0, 1, 0, 1, 0}, {-1, 0, 0, 0, 1}},
       {{{0, 1, 2}}, {{0, 3, 4}}},
       0,
       {h, h, 0},
       {-h, h, 0}},
  };
  for (const Case& c : cases) {
    CMeshData mesh;
    mesh.AllocateVertices(static_cast<int32_t>(c.vertices.size()), false, true);
    for (size_t v = 0; v < c.vertices.size(); ++v) {
      const Vertex& in = c.vertices[v];
      mesh.sourceVertices[v] = {in.x, in.y, in.z, 0, 0, 1, in.u, in.v};
      mesh.vertices[v] = {0, 0, 0, 0, 0, 1, in.u, in.v};  // the source positions are the ones used
    }
    mesh.triangles = c.triangles;
    std::vector<CTangentFrame> frames;
    CMeshTemplate::ComputeTangents(mesh, frames);
    ASSERT_EQ(frames.size(), c.vertices.size()) << c.name;
    const CTangentFrame& f = frames[static_cast<size_t>(c.vertex)];
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(f.tangent[k], c.tangent[k], 1e-5f) << c.name << " " << k;
      EXPECT_NEAR(f.binormal[k], c.binormal[k], 1e-5f) << c.name << " " << k;
    }
  }
}

// An effect that reads tangents; unnamed, so the render items hold no count of it.
class CTangentEffect final : public CRenderEffect {
 public:
  CTangentEffect() : CRenderEffect(nullptr) {}
  bool UsesTangents() const override { return true; }
  bool BeginPass(CRenderItem&, int) override { return true; }
  void EndPass(CRenderItem&) override {}
};

// A static template whose effect reads tangents keeps them beside its vertices (56 bytes each); the
// game lets the template's own copy go, the editor keeps it. Without such an effect there are none.
TEST_F(MeshTemplateRender, AStaticTemplatesBufferCarriesTheTangentFramesOfAnEffectThatReadsThem) {
  const int mode = gEngineMode;
  CTangentEffect tangents;
  struct Case {
    int engineMode;
    bool effect;
    int stride;
    bool keepsFrames;
  };
  for (const Case& c : {Case{ENGINE_LOCAL_GAME, true, 56, false}, Case{ENGINE_LOCAL_EDITOR, true, 56, true},
                        Case{ENGINE_LOCAL_GAME, false, 32, false}}) {
    gEngineMode = c.engineMode;
    CMeshTemplate tmpl(17, "Strip", "Templates\\strip.tmpdata");
    tmpl.SetDefaults();
    MakeStrip(tmpl.GetMesh(), 3);
    for (CVertex32& v : tmpl.GetMesh().vertices) v.u = v.x, v.v = v.y;
    if (c.effect) tmpl.GetMesh().materials[1].effect = &tangents;
    tmpl.PrepareData();
    ASSERT_TRUE(tmpl.IsStaticRenderData());
    EXPECT_EQ(tmpl.HasTangentFrames(), c.effect) << c.engineMode;
    EXPECT_EQ(tmpl.GetTangentFrames() != nullptr, c.keepsFrames) << c.engineMode;
    ASSERT_NE(tmpl.GetVertexBuffer(), nullptr);
    EXPECT_EQ(tmpl.GetVertexBuffer()->GetStride(), c.stride) << c.engineMode;
    for (int32_t i = 0; i < tmpl.GetRenderItemCount(); ++i)
      EXPECT_EQ(tmpl.GetRenderItem(i)->vertexBuffer, tmpl.GetVertexBuffer());
    EXPECT_EQ((tmpl.GetVertexBuffer()->GetLayout() & VB_TANGENTS) != 0, c.effect) << c.engineMode;
    if (c.keepsFrames) {
      // Each vertex is followed by its frame.
      const uint8_t* bytes = tmpl.GetVertexBuffer()->GetData();
      ASSERT_NE(bytes, nullptr);
      std::vector<CTangentFrame> expected;
      CMeshTemplate::ComputeTangents(tmpl.GetMesh(), expected);
      for (int32_t v = 0; v < tmpl.GetVertexBuffer()->GetVertexCount(); ++v) {
        EXPECT_EQ(std::memcmp(bytes + 56 * v, &tmpl.GetMesh().vertices[static_cast<size_t>(v)], 32), 0) << v;
        EXPECT_EQ(std::memcmp(bytes + 56 * v + 32, &expected[static_cast<size_t>(v)], 24), 0) << v;
        EXPECT_EQ(std::memcmp(&tmpl.GetTangentFrames()[v], &expected[static_cast<size_t>(v)], 24), 0) << v;
      }
    }
    tmpl.GetMesh().materials[1].effect = nullptr;
    tmpl.ReleaseData();
    EXPECT_FALSE(tmpl.HasTangentFrames());
  }
  gEngineMode = mode;
}

}  // namespace
