// Merging mesh objects into one mesh: welding shared vertices, mirrored objects' winding, equal
// materials joined with their triangles kept together, boundary edges into the second coordinates,
// the merged object table, and the refusal of a merge beyond the 16-bit indices.
#include "world/lightmaps/MeshMerge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "tests/scene/TemplateFixture.h"
#include "world/WorldLayer.h"

namespace test {
namespace {

class MeshMerge : public TemplateFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();
    TemplateFixture::SetUp();
  }
  void TearDown() override {
    objects_.reset();  // the objects go before their templates
    templates.clear();
    TemplateFixture::TearDown();
  }
  // A template of the mesh: its vertices, triangles and materials (end triangle, texture name).
  CMeshTemplate* Template(const std::vector<CVector3>& points, const std::vector<CMeshTriangle>& triangles,
                          const std::vector<std::pair<int, std::string>>& materials, bool welded) {
    auto tmpl = std::make_unique<CMeshTemplate>(static_cast<int32_t>(templates.size()) + 50, "Part", nullptr);
    tmpl->SetDefaults();
    tmpl->Ignore_uv_mapping = welded ? 1 : 0;
    CMeshData& mesh = tmpl->GetMesh();
    for (const CVector3& p : points) {
      CVertex32 v{};
      v.x = p.x, v.y = p.y, v.z = p.z;
      v.ny = 1.0f;
      mesh.vertices.push_back(v);
    }
    mesh.triangles = triangles;
    for (const auto& [end, texture] : materials) {
      CMeshMaterial material;
      material.endTriangle = end;
      material.textureName = texture;
      mesh.materials.push_back(material);
    }
    templates.push_back(std::move(tmpl));
    return templates.back().get();
  }
  CMeshObject* Object(CMeshTemplate* tmpl, const Matrix& placed) {
    auto* object = new CMeshObject();
    tmpl->AddReference();
    object->SetTemplate(tmpl);
    objects_->AddObject(object, nullptr);
    object->Rename("Part");
    object->renderMatrix = placed;
    return object;
  }
  static Matrix At(float x, float y, float z) {
    Matrix m = Matrix::Identity();
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
  }
  // A unit cube from (0, 0, 0) to (1, 1, 1): eight corners, twelve outward triangles.
  CMeshTemplate* Cube(bool welded, const std::string& texture = "stone.tga") {
    std::vector<CVector3> p;
    for (int i = 0; i < 8; ++i) p.emplace_back(i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f, i & 4 ? 1.0f : 0.0f);
    const std::vector<CMeshTriangle> t = {{{0, 2, 1}}, {{1, 2, 3}}, {{4, 5, 6}}, {{5, 7, 6}},
                                          {{0, 1, 4}}, {{1, 5, 4}}, {{2, 6, 3}}, {{3, 6, 7}},
                                          {{0, 4, 2}}, {{2, 4, 6}}, {{1, 3, 5}}, {{3, 7, 5}}};
    return Template(p, t, {{12, texture}}, welded);
  }
  std::vector<std::string> NewLines() {
    std::vector<std::string> lines = Lines();
    std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(seen_), lines.end());
    seen_ = lines.size();
    return fresh;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  std::vector<std::unique_ptr<CMeshTemplate>> templates;
  size_t seen_ = 0;
};

TEST_F(MeshMerge, TwoWeldedCubesSideBySideShareTheirCommonCorners) {
  CMeshTemplate* cube = Cube(true);
  std::vector<CBaseObject*> parts = {Object(cube, At(0, 0, 0)), Object(cube, At(1, 0, 0))};
  CMeshData merged;
  NewLines();
  ASSERT_TRUE(WeldSurfaceVertices(merged, parts, true));
  EXPECT_TRUE(Has(NewLines(), "[Removed vertices: 4, left: 12]"));
  EXPECT_EQ(merged.GetVertexCount(), 12);
  EXPECT_EQ(merged.GetTriangleCount(), 24);
  EXPECT_EQ(merged.kind, CMeshData::KIND_OBJLST_IMPORT);
  // One material for both: the same source material.
  ASSERT_EQ(merged.GetMaterialCount(), 1);
  EXPECT_EQ(merged.materials[0].endTriangle, 24);
  for (const CMeshTriangle& t : merged.triangles)
    for (uint16_t v : t.v) EXPECT_LT(v, 12);
  EXPECT_NEAR(merged.boundingBox.max.x, 2.0f, 1e-6f);
}

// A mirroring matrix reverses the winding, so the faces still point outward.
TEST_F(MeshMerge, AMirroredObjectKeepsItsFacesOutward) {
  CMeshTemplate* cube = Cube(false);
  Matrix mirrored = At(5, 0, 0);
  mirrored.m[0][0] = -1.0f;
  for (const Matrix& m : {At(5, 0, 0), mirrored}) {
    CMeshData merged;
    ASSERT_TRUE(WeldSurfaceVertices(merged, {Object(cube, m)}, true));
    CVector3 centre(0, 0, 0);
    for (const CVertex32& v : merged.vertices) centre = centre + CVector3(v.x, v.y, v.z) * (1.0f / 8.0f);
    for (int t = 0; t < merged.GetTriangleCount(); ++t) {
      const Vector plane = merged.GetTrianglePlane(t);
      CVector3 points[3];
      merged.GetTrianglePositions(t, points);
      const CVector3 outward = points[0] - centre;
      EXPECT_GT(plane.x * outward.x + plane.y * outward.y + plane.z * outward.z, 0.0f) << t;
    }
  }
}

// Equal materials of different objects become one, each object's triangles inside its range.
TEST_F(MeshMerge, EqualMaterialsJoinAndKeepTheirTrianglesTogether) {
  const std::vector<CVector3> quad = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  CMeshTemplate* two = Template(quad, {{{0, 2, 1}}, {{0, 3, 2}}}, {{1, "a.tga"}, {2, "b.tga"}}, false);
  CMeshTemplate* one = Template(quad, {{{0, 2, 1}}}, {{1, "a.tga"}}, false);
  CMeshData merged;
  ASSERT_TRUE(WeldSurfaceVertices(merged, {Object(two, At(0, 0, 0)), Object(one, At(10, 0, 0))}, true));
  ASSERT_EQ(merged.GetMaterialCount(), 2);
  EXPECT_EQ(merged.materials[0].textureName, "a.tga");
  EXPECT_EQ(merged.materials[0].endTriangle, 2);
  EXPECT_EQ(merged.materials[1].endTriangle, 3);
  // The second object's "a" triangle went into the gap at the start of "a".
  CVector3 p[3];
  merged.GetTrianglePositions(0, p);
  EXPECT_FLOAT_EQ(p[0].x, 10.0f);
  merged.GetTrianglePositions(1, p);
  EXPECT_FLOAT_EQ(p[0].x, 0.0f);
}

TEST_F(MeshMerge, BoundaryEdgesGoIntoTheSecondCoordinates) {
  CMeshTemplate* cube = Cube(false);
  cube->Optimizable_hierarchy = 3;  // "Encode edge into uv2"
  CMeshData closed;
  NewLines();
  ASSERT_TRUE(WeldSurfaceVertices(closed, {Object(cube, At(0, 0, 0))}, true));
  EXPECT_TRUE(Has(NewLines(), "Surface edge count: 0"));
  for (const CLightmapUV& uv : closed.lightmapUVs) EXPECT_EQ(uv, (CLightmapUV{0, 0}));
  CMeshTemplate* quad = Template({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {5, 0, 5}},
                                 {{{0, 2, 1}}, {{0, 3, 2}}}, {{2, "q.tga"}}, false);
  CMeshData open;
  ASSERT_TRUE(WeldSurfaceVertices(open, {Object(quad, At(0, 0, 0))}, true));
  EXPECT_EQ(MarkSurfaceEdges(open), 4);
  ASSERT_EQ(open.lightmapUVs.size(), 4u);  // the unused fifth vertex is gone
  for (const CLightmapUV& uv : open.lightmapUVs) EXPECT_EQ(uv, (CLightmapUV{1, 1}));
}

// "Dynamic mesh" objects keep their lightmap transform, found by id.
TEST_F(MeshMerge, DynamicMeshObjectsAreFoundByIdInTheMergedTable) {
  CMeshTemplate* cube = Cube(false);
  cube->Optimizable_hierarchy = 4;
  CMeshObject* a = Object(cube, At(0, 0, 0));
  CMeshObject* b = Object(cube, At(3, 0, 0));
  CMeshData merged;
  ASSERT_TRUE(WeldSurfaceVertices(merged, {b, a}, true));
  ASSERT_EQ(merged.placements.size(), 2u);
  EXPECT_LT(merged.placements[0].objectId, merged.placements[1].objectId);
  EXPECT_NE(FindMergedObjectTransform(merged, static_cast<uint32_t>(a->id)), nullptr);
  EXPECT_EQ(FindMergedObjectTransform(merged, 99999u), nullptr);
}

// Beyond 65,535 vertices the 16-bit indices would wrap: the merge is refused and the mesh left empty.
TEST_F(MeshMerge, AMergeBeyondSixteenBitIndicesIsRefused) {
  std::vector<CVector3> points;
  std::vector<CMeshTriangle> triangles;
  for (int i = 0; i < 36000; ++i) points.emplace_back(static_cast<float>(i), 0.0f, static_cast<float>(i % 7));
  for (int i = 0; i + 2 < 36000; i += 3)
    triangles.push_back(
        {{static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)}});
  CMeshTemplate* big = Template(points, triangles, {{static_cast<int>(triangles.size()), "big.tga"}}, false);
  CMeshData merged;
  NewLines();
  EXPECT_FALSE(WeldSurfaceVertices(merged, {Object(big, At(0, 0, 0)), Object(big, At(0, 5, 0))}, true));
  EXPECT_EQ(merged.GetVertexCount(), 0);
  EXPECT_EQ(merged.GetTriangleCount(), 0);
  bool logged = false;
  for (const std::string& line : NewLines())
    logged |= line.find("more than the mesh's 65535") != std::string::npos;
  EXPECT_TRUE(logged);
  // One of them alone merges.
  EXPECT_TRUE(WeldSurfaceVertices(merged, {Object(big, At(0, 0, 0))}, true));
  EXPECT_EQ(merged.GetVertexCount(), 36000);
}

// The world layer is the mesh templates' surface welder: a template made from surfaces welds them.
TEST_F(MeshMerge, ATemplateMadeFromSurfacesWeldsThem) {
  ASSERT_EQ(CMeshTemplate::GetSurfaceWelder(), &WeldSurfaceVertices);
  CMeshTemplate* cube = Cube(true);
  std::vector<CBaseObject*> parts = {Object(cube, At(0, 0, 0)), Object(cube, At(0, 1, 0))};
  CMeshTemplate merged(90, "Merged", nullptr);
  merged.SetDefaults();
  ASSERT_TRUE(merged.SetMeshFromSurfaces(parts));
  EXPECT_EQ(merged.GetMesh().GetVertexCount(), 12);
  EXPECT_EQ(merged.GetMesh().GetTriangleCount(), 24);
}

}  // namespace
}  // namespace test
