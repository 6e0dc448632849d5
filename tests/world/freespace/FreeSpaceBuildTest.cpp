// Building the free-space map from a scene: obstacle meshes, wall paths and ladder chains.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "math/MatrixBlock.h"
#include "scene/PathObject.h"
#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/freespace/FSMBuild.h"

namespace {

class FreeSpaceBuild : public test::FreeSpaceFixture {
 protected:
  std::vector<CFSMElement*> Elements() {
    std::vector<CFSMElement*> elements;
    for (CFSMElement* e = Root()->Next.get(); e; e = e->Next.get()) elements.push_back(e);
    return elements;
  }
  CPathObject* WallPath(bool looped, const std::vector<CVector3>& flags) {
    auto* path = static_cast<CPathObject*>(manager_->CreateObjectFromTemplateName("WallPath", nullptr));
    EXPECT_NE(path, nullptr);
    path->Path_looped = looped ? 1 : 0;
    path->Path_width = 4.0f;
    path->Path_height = 30.0f;
    path->SetPosition(0.0f, 0.0f, 0.0f);
    for (const CVector3& at : flags) {
      CBaseObject* flag = manager_->CreateObjectFromTemplateName("Flag", path);
      EXPECT_NE(flag, nullptr);
      flag->SetPosition(at);
    }
    return path;
  }
  // A ladder piece at the point: a box whose block's four markers are its origin.
  CFSMBoxElement* Ladder(const CVector3& at) {
    CFSMBoxElement* box = AddBox({0, 0, 0}, {2, 10, 2}, Placed(at));
    auto block = std::make_unique<CMatrixBlock>();
    const Matrix identity = Matrix::Identity();
    block->SetMarkers(identity, identity, identity, identity);
    block->Setup(box->GameMatrix);
    box->SetLadderBlock(block);
    return box;
  }
};

// A wall path of three flags gives a box per segment, the closing one once on a looped path; each box
// lies along its segment, centred halfway, its bottom at the segment's height.
TEST_F(FreeSpaceBuild, AWallPathGivesABoxPerSegmentAndALoopedOneItsClosingSegmentOnce) {
  for (const bool looped : {false, true}) {
    manager_->DeleteObject(manager_->GetPathsList().GetFirst());
    WallPath(looped, {{1000, 0, 1000}, {1100, 0, 1000}, {1100, 0, 1200}});
    BuildFreeSpaceMap(*map_, *manager_);
    const std::vector<CFSMElement*> walls = Elements();
    ASSERT_EQ(walls.size(), looped ? 3u : 2u) << looped;
    const auto* first = static_cast<const CFSMBoxElement*>(walls[0]);
    EXPECT_EQ(first->Kind, CFSMElement::KIND_BOX);
    EXPECT_NEAR(first->Size.z, 10.0f, 1e-4f);  // 100 units long, in physics units
    EXPECT_NEAR(first->Size.x, 0.4f, 1e-5f);
    EXPECT_EQ(first->CollisionFlags, 1);  // characters only, the path's default
    EXPECT_EQ(first->ObjectId, 0);
    const Vector centre = first->GameMatrix * Vector(0, 0, 0, 1);
    EXPECT_NEAR(centre.x, 1050.0f, 1e-2f);
    EXPECT_NEAR(centre.y, 15.0f, 1e-2f);
    EXPECT_NEAR(centre.z, 1000.0f, 1e-2f);
    // The wall is in the grid where it stands.
    bool listed = false;
    for (ModelUserData* record : map_->GetCell(6, 6)) listed |= record->owner == first;
    EXPECT_TRUE(listed);
  }
}

// An obstacle mesh makes a box of its unscaled mesh size under its place; "Obstacle" false makes none.
TEST_F(FreeSpaceBuild, AnObstacleMeshMakesABoxOfItsUnscaledSizeAndANonObstacleNone) {
  CMeshTemplate* crate = FaceTemplate(5.0f);
  crate->Collision_Type = 1;  // "Static BBox"
  CMeshObject* kept = Object("Kept", crate, {500, 0, 500});
  kept->SetScale(CVector3(2, 2, 2));
  CMeshObject* skipped = Object("Skipped", crate, {800, 0, 500});
  skipped->Obstacle = 0;
  BuildFreeSpaceMap(*map_, *manager_);
  const std::vector<CFSMElement*> elements = Elements();
  ASSERT_EQ(elements.size(), 1u);
  const auto* box = static_cast<const CFSMBoxElement*>(elements[0]);
  EXPECT_EQ(box->ObjectId, kept->id);
  EXPECT_NEAR(box->Size.x, 1.0f, 1e-5f);  // 10 units, unscaled
  EXPECT_NEAR(box->Size.z, 1.0f, 1e-5f);
  EXPECT_NEAR(box->GameMatrix.m[0][0], 1.0f, 1e-5f);
  EXPECT_NEAR(box->GameMatrix.m[3][0], 500.0f, 1e-3f);
}

// Ladder pieces whose ends are within 1.1 units share one chain; farther apart each has its own.
TEST_F(FreeSpaceBuild, LadderPiecesThatMeetShareAChain) {
  CFSMBoxElement* a = Ladder({100, 0, 100});
  CFSMBoxElement* b = Ladder({101, 0, 100});
  CFSMBoxElement* c = Ladder({102.2f, 0, 100});
  ComputeLadderInfo(Root());
  ASSERT_NE(a->LadderChain, nullptr);
  EXPECT_EQ(a->LadderChain, b->LadderChain);
  ASSERT_NE(c->LadderChain, nullptr);
  EXPECT_NE(c->LadderChain, a->LadderChain);
  EXPECT_EQ(Root()->LadderChain, a->LadderChain);  // the first ladder keeps its links
}

// A mesh ladder's block takes the mesh's frame corners (its locators 9 to 12) as its ends: two pieces
// of a ladder mesh, one stacked on the other, meet end to end and share one chain, whose lowest ends are
// the lower piece's feet and whose highest the upper piece's top; a piece of a mesh without corners has
// all four ends at its origin.
TEST_F(FreeSpaceBuild, AMeshLaddersEndsAreItsFrameCornersAndStackedPiecesShareAChain) {
  CMeshTemplate* ladder = FaceTemplate(5.0f);
  ladder->Collision_Type = 1;  // "Static BBox"
  ladder->Is_Ladder = 1;
  CMeshData& mesh = ladder->GetMesh();
  // The root and the four corners: two feet at the bottom, two at the top, 40 units apart.
  const CVector3 corners[4] = {{-3, 0, 0}, {-3, 40, 0}, {3, 0, 0}, {3, 40, 0}};
  mesh.nodes.resize(5);
  mesh.nodes[0].SetName("Ladder");
  mesh.nodes[0].childCount = 4;
  for (int i = 0; i < 4; ++i) {
    CMeshNode& node = mesh.nodes[static_cast<size_t>(i + 1)];
    node.SetName(("frame_corner_" + std::to_string(i + 1)).c_str());
    node.local.m[3][0] = corners[i].x;
    node.local.m[3][1] = corners[i].y;
    node.local.m[3][2] = corners[i].z;
  }
  mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
  mesh.ResolveSpecialNodes();
  ASSERT_NE(mesh.GetLocatorMatrix(9), nullptr);
  CMeshObject* lower = Object("Lower", ladder, {500, 0, 500});
  CMeshObject* upper = Object("Upper", ladder, {500, 40, 500});
  CMeshTemplate* plain = FaceTemplate(5.0f);
  plain->Collision_Type = 1;
  plain->Is_Ladder = 1;
  Object("Plain", plain, {900, 0, 900});
  BuildFreeSpaceMap(*map_, *manager_);
  CFSMElement* a = nullptr;
  CFSMElement* b = nullptr;
  CFSMElement* c = nullptr;
  for (CFSMElement* e : Elements()) {
    if (e->ObjectId == lower->id) a = e;
    if (e->ObjectId == upper->id) b = e;
    if (e->ObjectId != lower->id && e->ObjectId != upper->id) c = e;
  }
  ASSERT_TRUE(a && b && c);
  ASSERT_NE(a->LadderBlock, nullptr);
  for (int i = 0; i < 4; ++i) {
    const Matrix& m = a->LadderBlock->marker[i];
    EXPECT_NEAR(m.m[3][0], corners[i].x, 1e-5f) << i;
    EXPECT_NEAR(m.m[3][1], corners[i].y, 1e-5f) << i;
  }
  ASSERT_NE(a->LadderChain, nullptr);
  EXPECT_EQ(a->LadderChain, b->LadderChain) << "the upper piece's feet stand on the lower's top";
  const CMatrixBlockChain& chain = *a->LadderChain;
  EXPECT_NEAR(chain.slot[0].m[3][1], 0.0f, 1e-3f) << "lowest end: the lower piece's foot";
  EXPECT_NEAR(chain.slot[2].m[3][1], 80.0f, 1e-3f) << "highest end: the upper piece's top";
  ASSERT_NE(c->LadderBlock, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c->LadderBlock->marker[i].m[3][1], 0.0f) << "no corners: the origin";
  EXPECT_NE(c->LadderChain, a->LadderChain);
}

}  // namespace
