// Mesh data: edges, degenerate faces, node look-ups, special nodes and boxes.

#include <gtest/gtest.h>

#include <string>

#include "math/MathHooks.h"
#include "mesh/MeshData.h"
#include "mesh/MeshPose.h"
#include "tests/mesh/MeshFixture.h"

namespace {

using test::MeshFixture;

// Fills the vertices list alone and leaves sourceVertices empty, which is enough for tests that
// call the geometry methods directly without loading or skinning.
void AddVertex(CMeshData& mesh, float x, float y, float z) {
  mesh.vertices.push_back(CVertex32{x, y, z, 0, 0, 1, 0, 0});
}

// Nodes named in order, each the only child of the one before.
void MakeChain(CMeshData& mesh, const std::vector<std::string>& names) {
  mesh.nodes.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    mesh.nodes[i].SetName(names[i].c_str());
    // Each node but the last has one child. AssignIndices turns these counts into parent links, so
    // node i ends up below node i - 1, and a name's place in the list is also its node index.
    mesh.nodes[i].childCount = i + 1 < names.size() ? 1 : 0;
  }
  mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
}

TEST(MeshEdges, TwoTrianglesSharingAnEdgeGiveFiveAndSeparateOnesThreeEach) {
  CMeshData mesh;
  for (int i = 0; i < 6; ++i) AddVertex(mesh, float(i), float(i % 2), 0);
  // The second triangle runs along the shared edge the other way, 2 to 1, and it still has to
  // count as the edge 1 to 2 of the first: 3 + 3 - 1 = 5. New edges are listed in the order and
  // direction they are met, so 1-3 and 3-2 come fourth and fifth.
  mesh.triangles = {{{0, 1, 2}}, {{2, 1, 3}}};
  mesh.BuildEdges();
  EXPECT_EQ(mesh.GetEdgeCount(), 5);
  EXPECT_EQ(mesh.edges[3], (CMeshEdge{{1, 3}}));
  EXPECT_EQ(mesh.edges[4], (CMeshEdge{{3, 2}}));
  mesh.triangles = {{{0, 1, 2}}, {{3, 4, 5}}};
  // The list is rebuilt from nothing on each call: 6 edges now, not 5 + 6.
  mesh.BuildEdges();
  EXPECT_EQ(mesh.GetEdgeCount(), 6);
  mesh.triangles.clear();
  mesh.BuildEdges();
  EXPECT_TRUE(mesh.edges.empty());
}

TEST_F(MeshFixture, ADegenerateFaceIsRemovedAndEveryLaterBatchEndMovesDown) {
  CMeshData mesh;
  AddVertex(mesh, 0, 0, 0);
  AddVertex(mesh, 1, 0, 0);
  AddVertex(mesh, 0, 1, 0);
  AddVertex(mesh, 2, 0, 0);  // on the line through 0 and 1
  AddVertex(mesh, 0, 0, 0);  // the same place as vertex 0
  // The first triangle has its corners on one line, and the third uses two different indices for
  // the same place, so comparing indices would not find either of them. The second and fourth are
  // kept.
  mesh.triangles = {{{0, 1, 3}}, {{0, 1, 2}}, {{0, 4, 2}}, {{1, 2, 0}}};
  // The flags differ from one another, so the result shows that each kept triangle still has its
  // own flag.
  mesh.triangleFlags = {9, 1, 8, 2};
  CMeshMaterial a, b;
  a.endTriangle = 2;
  b.endTriangle = 4;
  mesh.materials = {a, b};
  mesh.RemoveDegenerateFaces();
  ASSERT_EQ(mesh.GetTriangleCount(), 2);
  EXPECT_EQ(mesh.triangles[0], (CMeshTriangle{{0, 1, 2}}));
  EXPECT_EQ(mesh.triangles[1], (CMeshTriangle{{1, 2, 0}}));
  EXPECT_EQ(mesh.triangleFlags, (std::vector<uint8_t>{1, 2}));
  // The first batch held triangles 0 and 1 and lost one, so its end goes from 2 to 1. The second
  // end drops by both removals, from 4 to 2, and stays equal to the triangle count.
  EXPECT_EQ(mesh.materials[0].endTriangle, 1);
  EXPECT_EQ(mesh.materials[1].endTriangle, 2);
  EXPECT_EQ(CountLogged("Warning! 2 degenerated faces found. Removing..."), 1);
}

TEST(MeshNodes, FindNodeTakesTheLastMatchIgnoringCaseNamespaceAndCopySuffix) {
  CMeshData mesh;
  MakeChain(mesh, {"root", "MDL-glowa", "x.Glowa_2", "hand"});
  // Both "MDL-glowa" and "x.Glowa_2" match once the prefix, the copy suffix and the case are
  // ignored, and the later node wins.
  EXPECT_EQ(mesh.FindNode("glowa"), 2);
  EXPECT_EQ(mesh.FindNode("HAND"), 3);
  EXPECT_EQ(mesh.FindNode("foot"), -1);
}

TEST(MeshNodes, SpecialNodesAreResolvedByRoleWithTheMuzzleFallback) {
  CMeshData mesh;
  MakeChain(mesh, {"root", "jnt_klata", "Upper_body", "szczdn", "ojciec", "frame_corner_2", "R_dlon"});
  // The offsets have to be set before ResolveSpecialNodes, which works out the locator matrices.
  mesh.nodes[1].local.m[3][1] = 2.0f;
  mesh.nodes[6].local.m[3][0] = 1.0f;
  mesh.ResolveSpecialNodes();
  // No node is called "lufa", so "jnt_klata" takes the muzzle's role, and its node becomes a
  // locator.
  EXPECT_EQ(mesh.GetLocatorNode(CMeshData::kLocatorMuzzle), 1);
  EXPECT_EQ(mesh.nodes[1].type, CMeshNode::TYPE_LOCATOR);
  EXPECT_EQ(mesh.GetLocatorNode(1), 6);
  EXPECT_EQ(mesh.GetLocatorNode(8), 4);
  EXPECT_EQ(mesh.GetLocatorNode(0), CMeshData::kNoLocator);
  EXPECT_EQ(mesh.GetLocatorMatrix(0), nullptr);
  EXPECT_EQ(mesh.GetLocatorBlockSize(), 4);  // muzzle, R_dlon, ojciec, a frame corner
  // Locator matrices are rest world matrices: R_dlon sits below the muzzle's node.
  ASSERT_NE(mesh.GetLocatorMatrix(1), nullptr);
  EXPECT_FLOAT_EQ(mesh.GetLocatorMatrix(1)->m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(mesh.GetLocatorMatrix(1)->m[3][1], 2.0f);
  EXPECT_EQ(mesh.upperBodyNode, 2);
  EXPECT_EQ(mesh.lowerBodyNode, -1);
  EXPECT_EQ(mesh.GetAnimatedBodyParts(), 1);
  EXPECT_EQ(mesh.facialNodes[2], 3);
  EXPECT_EQ(mesh.facialNodes[0], -1);
  EXPECT_EQ(mesh.parentLocatorNode, 4);
  // The parent locator and the frame corners are taken out of blending, while an ordinary body
  // node such as node 2 keeps blend 1.
  EXPECT_EQ(mesh.nodes[4].blend, 0);
  // The names count from 1 and the array from 0, so "frame_corner_2" goes to slot 1.
  EXPECT_EQ(mesh.frameCornerNodes[1], 5);
  EXPECT_EQ(mesh.nodes[5].blend, 0);
  EXPECT_EQ(mesh.nodes[2].blend, 1);

  // "lufa" wins over "jnt_klata" when both exist.
  MakeChain(mesh, {"root", "jnt_klata", "lufa"});
  mesh.ResolveSpecialNodes();
  EXPECT_EQ(mesh.GetLocatorNode(CMeshData::kLocatorMuzzle), 2);

  // A mesh without any nodes has to pass through the same call and report no locators.
  CMeshData none;
  none.ResolveSpecialNodes();
  EXPECT_EQ(none.GetLocatorBlockSize(), 0);
  EXPECT_EQ(none.GetLocatorMatrix(CMeshData::kLocatorMuzzle), nullptr);
}

TEST_F(MeshFixture, AHierarchyPastTheWorldTableIsResolvedWithoutWritingPastIt) {
  CMeshData mesh;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("n" + std::to_string(i));
  // Puts a name that has a locator role on the very last node, whose index 299 is above 255.
  names[299] = "czubek";
  MakeChain(mesh, names);
  mesh.ResolveSpecialNodes();  // AddressSanitizer builds catch a write past the table
  EXPECT_EQ(mesh.GetLocatorNode(4), CMeshData::kNoLocator);  // a byte cannot hold node 299
  // The pose logs that the table is too small but still holds all 300 nodes, and the last one has
  // a usable starting transform.
  CMeshPose pose(300, -1, -1, 0);
  EXPECT_EQ(CountLogged("MAX_HIERARCHY_SIZE too low!"), 1);
  EXPECT_EQ(pose.GetNodeCount(), 300);
  EXPECT_EQ(pose.GetTransform(299).rotation[0], 1.0f);
}

TEST(MeshBoxes, TheObstacleBoxCoversObstacleBatchesOrIsThePointAtTheOrigin) {
  CMeshData mesh;
  AddVertex(mesh, 1, 2, 3);
  AddVertex(mesh, 2, 3, 4);
  AddVertex(mesh, 5, 2, 3);
  // This far corner is used by the second triangle alone, which is not an obstacle. If it leaked
  // into the obstacle box, the minimum would be -9 instead of 1.
  AddVertex(mesh, -9, -9, -9);
  mesh.triangles = {{{0, 1, 2}}, {{3, 1, 2}}};
  CMeshMaterial solid, glass;
  solid.endTriangle = 1;
  solid.obstacle = 1;
  glass.endTriangle = 2;
  mesh.materials = {solid, glass};
  mesh.ComputeObstacleBoundingBox();
  EXPECT_FLOAT_EQ(mesh.obstacleBox.min.x, 1.0f);
  EXPECT_FLOAT_EQ(mesh.obstacleBox.max.x, 5.0f);
  EXPECT_FLOAT_EQ(mesh.obstacleBox.max.z, 4.0f);
  EXPECT_EQ(mesh.IsObstacleTriangle(0), 1);
  EXPECT_EQ(mesh.IsObstacleTriangle(1), 0);
  // Index 2 is past the last triangle and answers 0 instead of reading beyond the batches.
  EXPECT_EQ(mesh.IsObstacleTriangle(2), 0);

  // With no obstacle batch left, the box has to collapse to zeros and not keep its previous
  // bounds.
  mesh.materials[0].obstacle = 0;
  mesh.ComputeObstacleBoundingBox();
  for (float bound : {mesh.obstacleBox.min.x, mesh.obstacleBox.min.y, mesh.obstacleBox.min.z,
                      mesh.obstacleBox.max.x, mesh.obstacleBox.max.y, mesh.obstacleBox.max.z}) {
    EXPECT_EQ(bound, 0.0f);
  }

  CBoundingBox box, relative;
  // The return value is the number of vertices covered. All four count here, including the one at
  // -9, because this box does not look at batches.
  EXPECT_EQ(mesh.ComputeBoundingBox(nullptr, box, &relative), 4);
  EXPECT_FLOAT_EQ(box.min.x, -9.0f);
  EXPECT_FLOAT_EQ(box.max.x, 5.0f);
  EXPECT_FLOAT_EQ(relative.max.y, 3.0f);  // no muzzle locator: relative to the origin
}

TEST(MeshTriangles, PositionsPointsAndPlanes) {
  CMeshData mesh;
  AddVertex(mesh, 0, 0, 2);
  AddVertex(mesh, 1, 0, 2);
  AddVertex(mesh, 0, 1, 2);
  AddVertex(mesh, 2, 0, 2);
  // The first triangle lies in the plane z = 2. The corners of the second are all on the x
  // direction, so it has no normal of its own.
  mesh.triangles = {{{0, 1, 2}}, {{0, 1, 3}}};
  CVector3 p[3];
  mesh.GetTrianglePositions(0, p);
  EXPECT_EQ(p[2].y, 1.0f);
  Vector q[3];
  mesh.GetTrianglePoints(0, q);
  EXPECT_EQ(q[1].x, 1.0f);
  EXPECT_EQ(q[1].w, 1.0f);
  const Vector plane = mesh.GetTrianglePlane(0);
  EXPECT_FLOAT_EQ(plane.z, 1.0f);
  // The plane satisfies normal * point + w = 0, so at z = 2 with normal (0, 0, 1) w is -2.
  EXPECT_FLOAT_EQ(plane.w, -2.0f);
  const Vector flat = mesh.GetTrianglePlane(1);  // zero area
  // A zero-length normal cannot be normalised, and the plane falls back to the x axis as its
  // normal.
  EXPECT_EQ(flat.x, 1.0f);
  EXPECT_EQ(flat.y, 0.0f);
}

TEST_F(MeshFixture, StatisticsNameTheKindTheBodyPartsAndTheInfluences) {
  CMeshData mesh;
  MakeChain(mesh, {"root", "Lower_body"});
  mesh.kind = CMeshData::KIND_HIERARCHICAL;
  // Has to run before the statistics, since it is what finds the "Lower_body" node that the
  // body-part line reports.
  mesh.ResolveSpecialNodes();
  mesh.PrintStatistics();
  EXPECT_EQ(CountLogged("It's an HRC mesh"), 1);
  EXPECT_EQ(CountLogged("Total subobjects: 2"), 1);
  EXPECT_EQ(CountLogged("It has animated lower body part."), 1);
  EXPECT_EQ(CountLogged("It is probably a nice humanoid!"), 1);
  // The mesh has no vertices, so the average must come out as 0.0 and not as a division by zero.
  EXPECT_EQ(CountLogged("Influences: 0 with max 0, avg 0.0 influences per vector"), 1);
}

// The culling context of a view looking down -z with a 90-degree frustum from z = -1 to z = -100.
class CLookDownZ final : public CCullingContext {
 public:
  // A point is inside a plane when normal * point + w is not negative. The first two give z <= -1
  // and z >= -100, and the side planes keep x and y between z and -z. The side normals are not of
  // unit length, so their values carry the right sign but are not distances.
  CLookDownZ() {
    planes_[0] = Vector(0, 0, -1, -1);
    planes_[1] = Vector(0, 0, 1, 100);
    planes_[2] = Vector(1, 0, -1, 0);
    planes_[3] = Vector(-1, 0, -1, 0);
    planes_[4] = Vector(0, 1, -1, 0);
    planes_[5] = Vector(0, -1, -1, 0);
  }
  const Vector* GetClipPlanes() const override { return planes_; }
  const Vector* GetClipPlane(int) const override { return nullptr; }
  const Matrix& GetViewMatrix() const override { return view_; }

 private:
  Vector planes_[6];
  Matrix view_ = Matrix::Identity();
};

// The animated box bound with the pose is tested against the view: in front visible, behind not, and a
// mesh without vertices never.
TEST(MeshAnimatedBox, TheBoundBoxIsTestedAgainstTheView) {
  CLookDownZ view;
  // The context is held by pointer and the view is a local object, so it has to stay alive until
  // the pointer is reset.
  SetCullingContext(&view);
  CMeshData mesh;
  // The vertices are needed although the box is given directly: a mesh without any is reported as
  // not visible whatever its box.
  mesh.AllocateVertices(3, false, false);
  mesh.SetAnimation(0.0f, nullptr, nullptr, CBoundingBox(CVector3(-1, -1, -11), CVector3(1, 1, -9)));
  EXPECT_TRUE(mesh.IsAnimatedBoxVisible());
  // At z = 9 the near plane gives -9 - 1 = -10, so even the closest corners are outside.
  mesh.SetAnimation(0.0f, nullptr, nullptr, CBoundingBox(CVector3(-1, -1, 9), CVector3(1, 1, 11)));
  EXPECT_FALSE(mesh.IsAnimatedBoxVisible());
  CMeshData empty;
  // The same box that was visible above, so the missing vertices are the only difference.
  empty.SetAnimation(0.0f, nullptr, nullptr, CBoundingBox(CVector3(-1, -1, -11), CVector3(1, 1, -9)));
  EXPECT_FALSE(empty.IsAnimatedBoxVisible());
  // Detaches the view before it goes out of scope, so that no later test follows a dangling
  // pointer. The checks above are EXPECT, which carry on after a failure, so this line is still
  // reached.
  SetCullingContext(nullptr);
}

}  // namespace
