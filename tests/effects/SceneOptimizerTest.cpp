// The scene optimiser on a scene of the data folder's box meshes and of billboards: mesh hierarchies
// merged into one result with a template of its own, refusals, the second run's box, billboard
// hierarchies gathered into a container, the whole scene at once, and the optimisation undone. The
// welding of meshes is the lightmap code's; a small welder here appends each member's mesh placed as
// it stands.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "effects/SceneOptimizer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "scene/Scene.h"
#include "tests/effects/BillboardFixture.h"
#include "tests/mesh/MeshFiles.h"

namespace test {
namespace {

// Checks the scene optimiser end to end: boxes or billboards are built into a small hierarchy, the
// optimiser runs, and the marks left on the objects are read back. Throughout, `Optimized` 0 means
// untouched, 1 a member that was merged and 2 a result, while `Optimized_source` on a member holds
// the id of its result. The mesh tests depend on a process-wide welder hook that the fixture
// installs before each test and clears after it. That welder joins the surfaces' vertices and
// triangles into one mesh, so merged counts are plain sums.
bool WeldPlaced(CMeshData& mesh, const std::vector<CBaseObject*>& surfaces, bool, CMeshTemplate*) {
  mesh.kind = CMeshData::KIND_OBJLST_IMPORT;
  // `front()` needs at least one surface; the mesh takes the first surface's name, not the "~"
  // name that the result carries.
  mesh.name = surfaces.front()->Name;
  for (CBaseObject* surface : surfaces) {
    const CMeshData& source = static_cast<CMeshObject*>(surface)->GetMeshTemplate()->GetMesh();
    const Matrix& m = surface->renderMatrix;
    // Taken before this surface's vertices are appended, so it is where they will start. With 8
    // vertices already in the mesh, a source index of 2 becomes 10. Indices are 16 bits wide,
    // which limits the merged mesh to 65536 addressable vertices.
    const auto base = static_cast<uint16_t>(mesh.vertices.size());
    // `v` is a copy, so the template's own mesh, shared by every object made from it, keeps its
    // unplaced vertices.
    for (CVertex32 v : source.vertices) {
      // The old coordinates are saved first because each of the three sums below needs all of
      // them, and `v.x` is overwritten before `v.y` is worked out.
      const float x = v.x, y = v.y, z = v.z;
      // Row-vector convention: the translation sits in row 3. With no rotation and `m.m[3][0]` at
      // 10, an x of 2 lands at 12. Only positions are transformed; the other vertex fields are
      // copied as they are.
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
  // One material covers the whole merged mesh, so it is added after the loop, when the triangle
  // count is final. The source meshes' own materials are not carried over.
  CMeshMaterial material;
  material.textureName = "merged.tga";
  material.endTriangle = mesh.GetTriangleCount();
  mesh.materials.push_back(material);
  return true;
}

class SceneOptimizer : public BillboardFixture {
 protected:
  void SetUp() override {
    BillboardFixture::SetUp();
    // The statistics add up over the process's optimisations: each test counts its own.
    GetOptimizationStatistics() = COptimizationStatistics();
    CMeshTemplate::SetSurfaceWelder(WeldPlaced);
    // Both files have to be in place before `ScanTemplates`, or the lookup by file name below
    // finds no slot.
    PutTemplate("props/box.mesh", DataFile("box.mesh"));
    PutTemplate("props/box.tmpdata", DataFile("box.tmpdata"));
    Manager().ScanTemplates("templates", false);
    const int32_t slot = Manager().FindTemplateByFileName("box");
    ASSERT_GE(slot, 0);
    box_ = dynamic_cast<CMeshTemplate*>(Manager().GetTemplate(slot));
    ASSERT_NE(box_, nullptr);
    ASSERT_TRUE(box_->IsLoaded());
  }
  void TearDown() override {
    // The objects go first, while the templates and the welder hook they were built with are still
    // in place.
    objects_.reset();
    CMeshTemplate::SetSurfaceWelder(nullptr);
    BillboardFixture::TearDown();
  }
  CBaseObject* Box(const char* name, CBaseObject* parent, float x) {
    CBaseObject* object = objects_->CreateObjectFromTemplateObject(box_, parent);
    EXPECT_NE(object, nullptr);
    object->Rename(name);
    object->SetPosition(x, 0.0f, 0.0f);
    return object;
  }
  // Three boxes: "R" under the root with two children.
  CBaseObject* ThreeBoxes() {
    CBaseObject* r = Box("R", nullptr, 0.0f);
    Box("R1", r, 10.0f);
    Box("R2", r, 20.0f);
    return r;
  }
  CBaseObject* Find(const char* name) { return objects_->FindObjectByName(name); }
  std::vector<CBaseObject*> Scene() {
    std::vector<CBaseObject*> all;
    objects_->GetRoot()->CollectDowntree(all, false);
    return all;
  }
  bool Logged(const std::string& text) { return LoggedPart(text); }
  CMeshTemplate* box_ = nullptr;
};

TEST_F(SceneOptimizer, AMeshHierarchyBecomesOneResultWithATemplateOfItsOwn) {
  CBaseObject* r = ThreeBoxes();
  CBaseObject* result = OptimizeMeshHierarchy(r);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result->Name, "~R");
  EXPECT_EQ(result->belongsTo, objects_->GetRoot());
  // 2 marks a result; the members below get 1.
  EXPECT_EQ(result->Optimized, 2);
  EXPECT_FLOAT_EQ(result->Position.x, 0.0f);
  auto* tmpl = dynamic_cast<CMeshTemplate*>(result->GetTemplate());
  ASSERT_NE(tmpl, nullptr);
  EXPECT_STREQ(tmpl->Name, "~R");
  EXPECT_TRUE(tmpl->IsLoaded());
  EXPECT_EQ(tmpl->Unique, 1);
  EXPECT_EQ(tmpl->GetSaved(), 0);
  // The welder shares no vertices between surfaces, so three boxes give exactly three times the
  // vertices of one.
  EXPECT_EQ(tmpl->GetMesh().GetVertexCount(), 3 * box_->GetMesh().GetVertexCount());
  // Merging does not delete the members: they stay in the scene, marked and pointing at the result
  // by id.
  for (const char* name : {"R", "R1", "R2"}) {
    CBaseObject* member = Find(name);
    ASSERT_NE(member, nullptr) << name;
    EXPECT_EQ(member->Optimized, 1) << name;
    EXPECT_EQ(member->Optimized_source, result->GetId()) << name;
  }
  EXPECT_TRUE(Logged("optimizing hierarchy of R (3 objects)"));
  const COptimizationStatistics& stats = GetOptimizationStatistics();
  EXPECT_EQ(stats.objectsAfter, 1);
  EXPECT_EQ(stats.objectsBefore, 3);

  // A second run while the result's template is loaded: the box, and nothing changes.
  const size_t before = Scene().size();
  // `stats` is a reference to the live totals, so a copy is needed to show that the refused run
  // adds nothing.
  const COptimizationStatistics kept = stats;
  EXPECT_EQ(OptimizeMeshHierarchy(r), nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("This is realy no good, man"), std::string::npos);
  EXPECT_NE(boxes_[0].find("Mesh name: ~R"), std::string::npos);
  EXPECT_EQ(Scene().size(), before);
  EXPECT_EQ(GetOptimizationStatistics().objectsBefore, kept.objectsBefore);
}

TEST_F(SceneOptimizer, HierarchiesWithOtherMembersAreRefusedNamingTheMember) {
  struct Case {
    const char* what;
    uint32_t type;
    const char* message;
  };
  const Case cases[] = {
      {"Guard", TYPE_BASE_CHARACTER | TYPE_MESH, "reason: contains other types of objects, i.e. Guard"},
      {"Lamp", TYPE_BILLBOARD, "reason: contains other types of objects, i.e. Lamp"},
  };
  for (const Case& c : cases) {
    // Each case gets a root name of its own, such as "RGuard", so the lookup of "~RGuard" cannot
    // meet a result from another case.
    CBaseObject* r = Box(("R" + std::string(c.what)).c_str(), nullptr, 0.0f);
    CBaseObject* odd = Box(c.what, r, 5.0f);
    // The odd member is still built from the box template; only its type bits change. The guard
    // keeps `TYPE_MESH`, which shows that the mesh bit alone does not admit a member.
    odd->typeBits = c.type;
    EXPECT_EQ(OptimizeMeshHierarchy(r), nullptr) << c.what;
    EXPECT_TRUE(Logged(c.message)) << c.what;
    EXPECT_EQ(r->Optimized, 0);
    EXPECT_EQ(Find(("~R" + std::string(c.what)).c_str()), nullptr);
  }
  // A member whose template forbids it.
  CBaseObject* r = ThreeBoxes();
  // All three boxes share this template, so every member is barred and the message names the root.
  box_->Optimizable_hierarchy = 0;
  EXPECT_EQ(OptimizeMeshHierarchy(r), nullptr);
  EXPECT_TRUE(Logged("reason: not optimizable members, i.e. R"));
}

TEST_F(SceneOptimizer, TheSceneIsOptimisedAndTheOptimisationRemoved) {
  ThreeBoxes();
  Box("Alone", nullptr, 50.0f);  // no children: skipped
  CBillboardObject* lamps = NewBillboard("Lamps");
  for (int i = 0; i < 3; ++i) {
    CBillboardObject* lamp = NewBillboard(("Lamp" + std::to_string(i)).c_str(), lamps);
    lamp->system.Texture_file.Set("flare.tga");
    lamp->system.Flare_animation_mode = CBillboardSystem::FLARE_CONST_RANDOM_0;
  }
  const size_t before = Scene().size();
  OptimizeScene(false);
  CBaseObject* meshResult = Find("~R");
  auto* container = dynamic_cast<CBillboardContainerObject*>(Find("~Lamps"));
  ASSERT_NE(meshResult, nullptr);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(Find("~Alone"), nullptr);
  EXPECT_EQ(container->Optimized, 2);
  EXPECT_EQ(container->entries.size(), 4u);
  // Four entries in two packs: "Lamps" keeps its default settings and stands alone, while its
  // three children share a texture and flare mode.
  EXPECT_EQ(container->packSizes, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(container->needsAnimation, 1);
  EXPECT_EQ(Find("Lamp2")->Optimized_source, container->GetId());
  // 3 boxes and 4 billboards make 7 before, and one result for each hierarchy makes 2 after.
  // "Alone" is not counted.
  EXPECT_TRUE(Logged("Optimized: 7->2 objects, "));
  EXPECT_EQ(Scene().size(), before + 2);

  // Again: the optimised hierarchies and the results themselves are skipped.
  OptimizeScene(false);
  EXPECT_EQ(Scene().size(), before + 2);
  // Calling `OptimizeMeshHierarchy` directly on a merged root raises a box; the scene run passes
  // over it silently.
  EXPECT_TRUE(boxes_.empty());

  const COptimizationStatistics stats = GetOptimizationStatistics();
  RemoveOptimization(false);
  EXPECT_EQ(Find("~R"), nullptr);
  EXPECT_EQ(Find("~Lamps"), nullptr);
  EXPECT_LT(Manager().FindTemplateByName("~R"), 0);
  EXPECT_TRUE(Logged("Removing template ~R"));
  // The mesh result's template was made for it alone and goes with it, but the container template
  // stays registered.
  EXPECT_GE(Manager().FindTemplateByName("BillboardContainer"), 0);
  EXPECT_EQ(Scene().size(), before);
  for (CBaseObject* object : Scene()) {
    EXPECT_EQ(object->Optimized, 0) << object->Name;
    EXPECT_EQ(object->Optimized_source, 0) << object->Name;
  }
  // Removal does not take the earlier run's counts back out of the statistics.
  EXPECT_EQ(GetOptimizationStatistics().objectsBefore, stats.objectsBefore);
}

// The demo's lamp flare: a billboard system template whose objects flicker with the frame's shared
// random value and gather into one pack.
TEST_F(SceneOptimizer, TheDataFoldersLampFlaresGatherIntoOnePack) {
  PutTemplate("props/lampflare.tmpdata", DataFile("lampflare.tmpdata"));
  // The scan in `SetUp` ran before this file existed, so a second one is needed to register it.
  Manager().ScanTemplates("templates", false);
  const int32_t slot = Manager().FindTemplateByFileName("lampflare");
  ASSERT_GE(slot, 0);
  auto* flare = dynamic_cast<CBillboardSystemTemplate*>(Manager().GetTemplate(slot));
  ASSERT_NE(flare, nullptr);
  EXPECT_EQ(flare->billboardSystem.Flare_animation_mode, CBillboardSystem::FLARE_CONST_RANDOM_0);
  EXPECT_STREQ(flare->billboardSystem.Texture_file.c_str(), "system\\ShadowCircle_Clamp.tga");
  // The row's parent is a plain billboard, not made from the flare template, hence the pack of 1
  // beside the pack of 6.
  CBaseObject* row = NewBillboard("LampRow");
  for (int i = 0; i < 6; ++i) {
    CBillboardSystemObject* lamp = NewSystemObject(*flare, row);
    ASSERT_NE(lamp, nullptr);
    EXPECT_FLOAT_EQ(lamp->system.Size, 3.0f);
    lamp->SetPosition(4.0f * static_cast<float>(i), 3.0f, 0.0f);
  }
  // The level script optimises the running game: the container starts animating at once.
  GameFrame().running = 1;
  At(7.0);
  OptimizeScene(false);
  GameFrame().running = 0;
  auto* container = dynamic_cast<CBillboardContainerObject*>(Find("~LampRow"));
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->packSizes, (std::vector<int32_t>{1, 6}));
  EXPECT_EQ(container->needsAnimation, 1);
  EXPECT_TRUE(OnAnimatedList(container));
  // The start time is the clock set by `At(7.0)` just before the run.
  EXPECT_EQ(container->entries[1]->system.animationStartTime, Seconds(7.0));
}

TEST_F(SceneOptimizer, SelectedRemovalNeedsMembersOfTheResult) {
  CBaseObject* r = ThreeBoxes();
  CBaseObject* result = OptimizeMeshHierarchy(r);
  ASSERT_NE(result, nullptr);
  // Only the members' marks are cleared. The result keeps its 2, so it still counts as a result
  // but has no marked members to restore.
  for (CBaseObject* object : Scene()) {
    if (object->Optimized == 1) object->Optimized = 0;  // members of an older optimiser's result
  }
  // Removal with `true` works on the selection, so the result has to be selected to be considered.
  result->Select(SELMODE_SELECT);
  RemoveOptimization(true);
  EXPECT_TRUE(
      Logged("Error. Cannot remove optimization of ~R. Mesh was built by previous version of optimizer."));
  // Comparing pointers shows that the refused result is the same object, neither deleted nor
  // rebuilt.
  EXPECT_EQ(Find("~R"), result);
}

}  // namespace
}  // namespace test
