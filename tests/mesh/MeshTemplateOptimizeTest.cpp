// The mesh template's merged meshes: a main mesh welded from mesh objects, and a template's own mesh
// welded again and saved as a text mesh. The lightmap code's merge is not part of the mesh layer; a
// small welder here appends each object's mesh placed as the object stands, as that merge does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/InputFile.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "tests/mesh/MeshFiles.h"
#include "tests/scene/TemplateFixture.h"

namespace {

using test::DataFile;
using test::XsiFixture;

// The tests install AppendPlaced as the static surface welder, so each weld a template asks for
// runs through code they can inspect. A call leaves a WeldCall in gWelds, then either builds the
// mesh or fails when gWeldFails is set. The fixture resets both globals and installs the welder
// before each test, and takes it out afterwards. The tests reach the welder through
// SetMeshFromSurfaces and OptimizeMesh, then compare the record, the resulting mesh and the files
// on disk.
struct WeldCall {
  std::vector<CBaseObject*> surfaces;
  bool respectEnabled = false;
  // Copied during the call, because the object OptimizeMesh welds is gone by the time the test
  // looks; the pointers in surfaces may then dangle, so that test reads only their count.
  CVector3 firstPosition;
};
std::vector<WeldCall> gWelds;
bool gWeldFails = false;

// Needs at least one surface, and each must be a CMeshObject because of the unchecked cast below.
// The target must not be one of the source meshes: appending to a vector while looping over it
// would invalidate the loop.
bool AppendPlaced(CMeshData& mesh, const std::vector<CBaseObject*>& surfaces, bool respectEnabled,
                  CMeshTemplate*) {
  WeldCall call{surfaces, respectEnabled, {}};
  const Matrix& first = surfaces.front()->renderMatrix;
  call.firstPosition = CVector3(first.m[3][0], first.m[3][1], first.m[3][2]);
  // Recorded before the failure switch is read, so a failing weld is counted too.
  gWelds.push_back(call);
  if (gWeldFails) return false;
  mesh.kind = CMeshData::KIND_OBJLST_IMPORT;
  mesh.name = surfaces.front()->Name;
  for (CBaseObject* surface : surfaces) {
    const CMeshData& source = static_cast<CMeshObject*>(surface)->GetMeshTemplate()->GetMesh();
    const Matrix& m = surface->renderMatrix;
    // Taken before this object's vertices go in. If the first object brought 24 vertices, the
    // second one's index 0 becomes 24. Indices are 16-bit and wrap, so the welded total has to
    // stay within 65,536 vertices.
    const auto base = static_cast<uint16_t>(mesh.vertices.size());
    for (CVertex32 v : source.vertices) {
      // The old coordinates are kept aside because v.x is overwritten while v.y and v.z still need
      // it.
      const float x = v.x, y = v.y, z = v.z;
      v.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
      v.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
      v.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
      mesh.vertices.push_back(v);
    }
    for (CMeshTriangle t : source.triangles) {
      for (uint16_t& index : t.v) index = static_cast<uint16_t>(index + base);
      mesh.triangles.push_back(t);
    }
  }
  // One material over everything (the merge's own materials are the lightmap code's business).
  CMeshMaterial material;
  material.textureName = "merged.tga";
  // An exclusive end, so it can only be set once all triangles are appended.
  material.endTriangle = mesh.GetTriangleCount();
  mesh.materials.push_back(material);
  return true;
}

class MeshTemplateOptimize : public test::TemplateFixture {
 protected:
  void SetUp() override {
    TemplateFixture::SetUp();
    gWelds.clear();
    gWeldFails = false;
    CMeshTemplate::SetSurfaceWelder(AppendPlaced);
    PutTemplate("props/box.mesh", DataFile("box.mesh"));
    PutTemplate("props/box.tmpdata", DataFile("box.tmpdata"));
  }
  // The welder is static and would otherwise stay installed for later tests in the same process.
  void TearDown() override {
    CMeshTemplate::SetSurfaceWelder(nullptr);
    TemplateFixture::TearDown();
  }
  std::unique_ptr<CMeshTemplate> Load(int32_t slot, const char* name, const char* file) {
    auto tmpl = std::make_unique<CMeshTemplate>(slot, name, file);
    tmpl->SetDefaults();
    tmpl->ReadData();
    return tmpl;
  }
  // An object of the template placed in the scene under the name.
  CBaseObject* Place(CMeshTemplate& tmpl, const char* name, float x) {
    CBaseObject* object = objects_->AddObject(tmpl.CreateObject(), nullptr);
    std::snprintf(object->Name, sizeof object->Name, "%s", name);
    object->SetPosition(x, 0.0f, 0.0f);
    return object;
  }
};

TEST_F(MeshTemplateOptimize, SurfacesWeldIntoATemporaryTemplateNamedAfterTheFirst) {
  auto box = Load(17, "Box", "Templates\\props\\box.tmpdata");
  ASSERT_TRUE(box->IsLoaded());
  const CMeshData& source = box->GetMesh();
  ASSERT_GT(source.GetVertexCount(), 0);
  // The order matters: the first object gives the merged template its name, and the 100-unit
  // offset makes the second copy recognisable.
  const std::vector<CBaseObject*> surfaces = {Place(*box, "crate", 0.0f), Place(*box, "other", 100.0f)};

  CMeshTemplate merged;
  merged.SetDefaults();
  ASSERT_TRUE(merged.SetMeshFromSurfaces(surfaces));
  ASSERT_EQ(gWelds.size(), 1u);
  EXPECT_EQ(gWelds[0].surfaces, surfaces);
  EXPECT_TRUE(gWelds[0].respectEnabled);
  EXPECT_TRUE(merged.IsTemporary());
  EXPECT_STREQ(merged.Name, "~crate");
  const CMeshData& mesh = merged.GetMesh();
  ASSERT_EQ(mesh.GetVertexCount(), 2 * source.GetVertexCount());
  EXPECT_EQ(mesh.GetTriangleCount(), 2 * source.GetTriangleCount());
  // Index GetVertexCount() of the source is the first vertex of the second copy, so it must be
  // source vertex 0 moved by 100 in x.
  EXPECT_FLOAT_EQ(mesh.vertices[static_cast<size_t>(source.GetVertexCount())].x,
                  source.vertices[0].x + 100.0f);
  EXPECT_EQ(mesh.kind, CMeshData::KIND_OBJLST_IMPORT);
  // Made whole: loaded, with render data, and the scene drawn again.
  EXPECT_TRUE(merged.IsLoaded());
  EXPECT_GT(merged.GetRenderItemCount(), 0);
  EXPECT_EQ(objects_->GetRenderEnableFlag(), 1);
  CBaseObject* made = merged.CreateObject();
  EXPECT_NE(made, nullptr);
  // This object was never added to the scene, so the test has to delete it itself.
  delete made;
  objects_.reset();  // the objects go before their templates
}

TEST_F(MeshTemplateOptimize, SurfacesThatCannotBeWeldedChangeNothingOrLeaveAnEmptyMesh) {
  auto box = Load(17, "Box", "Templates\\props\\box.tmpdata");
  const std::vector<CBaseObject*> surfaces = {Place(*box, "crate", 0.0f)};
  CMeshTemplate merged;
  merged.SetDefaults();
  std::snprintf(merged.Name, sizeof merged.Name, "%s", "Before");

  // The refusal has to come before the welder, which is still installed here and reads the first
  // surface unconditionally.
  EXPECT_FALSE(merged.SetMeshFromSurfaces({}));
  CMeshTemplate::SetSurfaceWelder(nullptr);
  EXPECT_FALSE(merged.SetMeshFromSurfaces(surfaces));
  EXPECT_TRUE(LoggedPart("Mesh template Before: no surface welder"));
  // The name, still the one set above, shows that a missing welder is noticed before the template
  // is renamed.
  EXPECT_STREQ(merged.Name, "Before");
  EXPECT_FALSE(merged.IsTemporary());
  EXPECT_FALSE(merged.IsLoaded());

  CMeshTemplate::SetSurfaceWelder(AppendPlaced);
  gWeldFails = true;
  EXPECT_FALSE(merged.SetMeshFromSurfaces(surfaces));
  EXPECT_EQ(merged.GetMesh().GetVertexCount(), 0);
  // Drawing must be enabled again on the failure path as well.
  EXPECT_EQ(objects_->GetRenderEnableFlag(), 1);
  objects_.reset();  // the objects go before their templates
}

TEST_F(MeshTemplateOptimize, AnOptimisedMeshIsSavedAsATextMeshThatTheTemplateNames) {
  PutTemplate("props/quad.xsi", XsiFixture("quad.xsi"));
  PutTemplate("props/quad.tmpdata", TemplateText("Quad", 8, "    Format_version 6\n") +
                                        "meshes\n  slot 0\n    file quad.xsi\n    dist 0\n  end-slot\n"
                                        "meshes-end\n");
  auto quad = Load(18, "Quad", "Templates\\props\\quad.tmpdata");
  ASSERT_TRUE(quad->IsLoaded());
  ASSERT_EQ(quad->GetMeshPath(), "Templates\\props\\quad.xsi");
  const int32_t vertices = quad->GetMesh().GetVertexCount();
  // Read before the weld, so that a temporary object still holding the template would show as a
  // higher count.
  const int32_t references = quad->GetReferenceCount();

  ASSERT_TRUE(quad->OptimizeMesh());
  EXPECT_TRUE(LoggedPart("Optimizing mesh template: Quad, mesh filename: Templates\\props\\quad.xsi"));
  // One object of the template, at the origin, and gone afterwards.
  ASSERT_EQ(gWelds.size(), 1u);
  ASSERT_EQ(gWelds[0].surfaces.size(), 1u);
  EXPECT_FALSE(gWelds[0].respectEnabled);
  EXPECT_FLOAT_EQ(gWelds[0].firstPosition.x, 0.0f);
  EXPECT_FLOAT_EQ(gWelds[0].firstPosition.z, 0.0f);
  EXPECT_EQ(quad->GetReferenceCount(), references);

  EXPECT_EQ(quad->GetMeshPath(), "Templates\\props\\quad.mesh");
  ASSERT_TRUE(std::filesystem::exists(dir_ / "Templates/props/quad.mesh"));
  CMeshData saved;
  CInputFile file(Path("Templates/props/quad.mesh").c_str(), 0);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(saved.ReadText(file));
  // Welding one object adds and merges no vertices, so the count read back from disk must match
  // the original.
  EXPECT_EQ(saved.GetVertexCount(), vertices);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Templates/props/quad.xbn"));
  EXPECT_NE(test::ReadFile(dir_ / "Templates/props/quad.tmpdata").find("    file quad.mesh\n"),
            std::string::npos);

  // A weld that builds nothing keeps the path and writes nothing.
  gWeldFails = true;
  // Removed first, so that its absence after the failed call proves nothing was written.
  std::filesystem::remove(dir_ / "Templates/props/quad.mesh");
  EXPECT_FALSE(quad->OptimizeMesh());
  EXPECT_EQ(quad->GetMeshPath(), "Templates\\props\\quad.mesh");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Templates/props/quad.mesh"));
  // The test deleted only quad.mesh, so quad.xbn, present after the first run, must have gone
  // during the failed call.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Templates/props/quad.xbn"));
}

}  // namespace
