// The dotXSI import: the scene file structure, models and transforms, mesh geometry and its weld, the
// results handed to the mesh data, curves and animation sets, and what damaged files do.
#include "mesh/xsi/XSIScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "mesh/animation/AnimationManager.h"
#include "tests/mesh/MeshFiles.h"
#include "tests/mesh/animation/AnimationFixture.h"

namespace {

using test::XsiFixture;

using XSIImport = test::MeshFixture;
using XSIAnimation = test::AnimationFixture;

// Parses the text through a memory stream.
bool ParseText(CXSIScene& scene, std::string text, bool animationOnly = false) {
  // The stream reads straight from the buffer of the by-value copy, so it has to be closed before
  // text goes out of scope. The size leaves out the terminating null.
  std::FILE* stream = fmemopen(text.data(), text.size(), "r");
  const bool ok = animationOnly ? scene.ParseAnimation(stream, "test.xsi") : scene.Parse(stream, "test.xsi");
  std::fclose(stream);
  return ok;
}

// Imports the text into the mesh through the same kind of memory stream. The name stands in for
// the file path and turns up in log messages, which the damage tests search for.
bool ImportText(CMeshData& mesh, std::string text, const char* name = "test.xsi") {
  std::FILE* stream = fmemopen(text.data(), text.size(), "r");
  const bool ok = mesh.ImportXsiStream(stream, name);
  std::fclose(stream);
  return ok;
}

// A file header of the version, a scene in the time unit and an empty material library.
std::string Header(int version, const char* unit = "SECONDS", float frameRate = 30) {
  char text[256];
  // The version is padded to three digits after a fixed 0, so 300 gives "xsi 0300txt" and 101
  // gives "xsi 0101txt". The scene runs from 0 to 10 in the given unit: 10 seconds, or 10 / 25 =
  // 0.4 seconds for FRAMES at rate 25.
  std::snprintf(text, sizeof text,
                "xsi 0%03dtxt 0032\n\nSI_Scene Test {\n \"%s\",\n 0.0,\n 10.0,\n %g,\n}\n\n"
                "SI_MaterialLibrary MATLIB {\n 0,\n}\n\n",
                version, unit, static_cast<double>(frameRate));
  return text;
}

// Scaling is fixed at one, then come the rotation in degrees and the translation. The prefix of
// the name decides the role of the template: SRT- is the model's transform, BASEPOSE- its base
// pose.
std::string Transform(const char* name, float rx, float ry, float rz, float tx, float ty, float tz) {
  char text[256];
  std::snprintf(text, sizeof text, " SI_Transform %s {\n  1.0,1.0,1.0,\n  %g,%g,%g,\n  %g,%g,%g,\n }\n", name,
                static_cast<double>(rx), static_cast<double>(ry), static_cast<double>(rz),
                static_cast<double>(tx), static_cast<double>(ty), static_cast<double>(tz));
  return text;
}

// Builds one curve template for a single parameter such as ROTATION-X. The key count is written
// ahead of the time and value pairs and comes from the list itself, so the two cannot disagree.
std::string LinearCurve(const char* parameter, const std::vector<std::pair<float, float>>& keys) {
  std::string text = std::string(" SI_FCurve c {\n  \"m\",\n  \"") + parameter +
                     "\",\n  \"LINEAR\",\n  1,\n  1,\n  " + std::to_string(keys.size()) + ",\n";
  for (const auto& [time, value] : keys)
    text += "  " + std::to_string(time) + "," + std::to_string(value) + ",\n";
  return text + " }\n";
}

// Compares element by element and prints row and column of a mismatch. Rotations go through sine
// and cosine, so exact equality would be too strict.
void ExpectMatrixNear(const Matrix& a, const Matrix& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
}

TEST_F(XSIImport, APolygonQuadImportsAsFourVerticesTwoFanTrianglesAndOneTgaMaterial) {
  CMeshData mesh;
  ASSERT_TRUE(ImportText(mesh, XsiFixture("quad.xsi")));
  EXPECT_EQ(GetXSIVersion(), 300);
  EXPECT_EQ(mesh.name, "Wall");
  EXPECT_EQ(mesh.kind, CMeshData::KIND_XSI);
  ASSERT_EQ(mesh.GetVertexCount(), 4);
  ASSERT_EQ(mesh.GetTriangleCount(), 2);
  // The polygon is split as a fan around its first corner: corners 0, 1, 2, 3 become (0, 1, 2) and
  // (0, 2, 3).
  EXPECT_EQ(mesh.triangles[0], (CMeshTriangle{{0, 1, 2}}));
  EXPECT_EQ(mesh.triangles[1], (CMeshTriangle{{0, 2, 3}}));
  ASSERT_EQ(mesh.GetMaterialCount(), 1);
  EXPECT_EQ(mesh.materials[0].textureName, "wall.tga");
  EXPECT_EQ(mesh.materials[0].endTriangle, 2);
  EXPECT_EQ(mesh.materials[0].textureKind, 1);
  EXPECT_EQ(mesh.vertices[2].x, 1.0f);
  EXPECT_EQ(mesh.vertices[2].v, 1.0f);
  EXPECT_EQ(mesh.vertices[2].nz, 1.0f);
  EXPECT_FALSE(mesh.hasLightmapUVs);
  EXPECT_EQ(CountLogged("Warning! Mesh contains no lightmap mapping. Automatic one will be generated."), 1);
  // One subobject node under the root.
  ASSERT_EQ(mesh.GetNodeCount(), 2);
  // Node 0 stands for the scene root, which the file does not name, so a file with one model gives
  // two nodes.
  EXPECT_EQ(mesh.nodes[0].GetName(), "Null-model");
  EXPECT_EQ(mesh.nodes[1].GetName(), "MDL-wall");
  EXPECT_EQ(mesh.nodes[1].type, CMeshNode::TYPE_SUBOBJECT);
  EXPECT_EQ(mesh.nodes[1].parent, 0);
}

TEST_F(XSIImport, DifferentUVsOnASharedEdgeKeepSeparateVertices) {
  CMeshData mesh;
  ASSERT_TRUE(ImportText(mesh, XsiFixture("seam.xsi")));
  // Two triangles have six corners. Welding by position alone would share the two ends of the
  // common edge and leave four vertices; the differing UVs keep both ends double.
  EXPECT_EQ(mesh.GetVertexCount(), 6);
  EXPECT_EQ(mesh.GetTriangleCount(), 2);
}

TEST_F(XSIImport, LoadImportsTheSourceWritesItsCacheAndGameModeTakesTheCache) {
  PutData("wall.xsi", XsiFixture("quad.xsi"));
  CMeshData mesh;
  mesh.Load("data\\wall.xsi");
  ASSERT_EQ(mesh.GetVertexCount(), 4);
  ASSERT_TRUE(std::filesystem::exists(DataPath("wall.xbn")));
  EXPECT_EQ(CountLogged("Compressing mesh to XBN 'data\\wall.xbn'"), 1);
  // Game mode takes the cache even without its source.
  std::filesystem::remove(DataPath("wall.xsi"));
  gEngineMode = ENGINE_LOCAL_GAME;
  CMeshData cached;
  cached.Load("data\\wall.xsi");
  EXPECT_EQ(cached.GetVertexCount(), 4);
  EXPECT_EQ(cached.GetTriangleCount(), 2);
  ASSERT_EQ(cached.GetMaterialCount(), 1);
  EXPECT_EQ(cached.materials[0].textureName, "wall.tga");
}

TEST_F(XSIImport, TextureNamesEndAtTheirFirstPicOrJpg) {
  // "a.jpg.pic" is cut at .pic although .jpg stands earlier, and "c.pic.old" loses everything from
  // .pic on. A name with neither ending passes through unchanged.
  const struct {
    const char* texture;
    const char* expected;
  } cases[] = {{"wall.pic", "wall.tga"},
               {"a.jpg.pic", "a.jpg.tga"},
               {"b.jpg", "b.tga"},
               {"c.pic.old", "c.tga"},
               {"d.tga", "d.tga"}};
  for (const auto& c : cases) {
    std::string text = XsiFixture("quad.xsi");
    // Eight is the length of "wall.pic"; the replacement may be shorter or longer.
    text.replace(text.find("wall.pic"), 8, c.texture);
    CMeshData mesh;
    ASSERT_TRUE(ImportText(mesh, text)) << c.texture;
    ASSERT_EQ(mesh.GetMaterialCount(), 1);
    EXPECT_EQ(mesh.materials[0].textureName, c.expected) << c.texture;
  }
  // A group whose material is missing gives the batch "dummy.pic", imported as "dummy.tga".
  std::string text = XsiFixture("quad.xsi");
  // The search includes the count after the name so that it finds the group's reference to the
  // material. The six characters replaced are the quoted name alone, and the count stays.
  text.replace(text.find("\"wall\",\n   4,"), 6, "\"none\"");
  CMeshData mesh;
  ASSERT_TRUE(ImportText(mesh, text));
  ASSERT_EQ(mesh.GetMaterialCount(), 1);
  EXPECT_EQ(mesh.materials[0].textureName, "dummy.tga");
}

// A mesh of one triangle per group, each group using its own material.
std::string GroupsScene(const std::vector<std::string>& textures) {
  // The library states its material count up front, so it is written from the same list that the
  // loops below walk.
  std::string text =
      "xsi 0300txt 0032\nSI_Scene S {\n \"SECONDS\",\n 0,\n 1,\n 30,\n}\nSI_MaterialLibrary L {\n " +
      std::to_string(textures.size()) + ",\n";
  for (size_t i = 0; i < textures.size(); ++i) {
    text +=
        " SI_Material m" + std::to_string(i) + " {\n  1,1,1,1,\n  1,\n  1,1,1,\n  0,0,0,\n  2,\n  0,0,0,\n";
    // An empty entry gives a material without an SI_Texture2D block, which is how a test asks for
    // an untextured group.
    text += textures[i].empty() ? " }\n" : "  SI_Texture2D t {\n   \"" + textures[i] + "\",\n  }\n }\n";
  }
  text +=
      "}\nSI_Model MDL-m {\n SI_Mesh M {\n  SI_Shape S {\n   2,\n   \"ORDERED\",\n   3,\n   \"POSITION\",\n"
      "   0,0,0,\n   1,0,0,\n   0,1,0,\n   1,\n   \"NORMAL\",\n   0,0,1,\n  }\n";
  for (size_t i = 0; i < textures.size(); ++i) {
    // Every group repeats the triangle 0, 1, 2 over the same three positions. Groups therefore
    // differ in nothing but their material, and their order can be read from the texture names.
    text += "  SI_TriangleList T" + std::to_string(i) + " {\n   1,\n   \"NORMAL\",\n   \"m" +
            std::to_string(i) + "\",\n   0,1,2,\n   0,0,0,\n  }\n";
  }
  return text + " }\n}\n";
}

TEST_F(XSIImport, GroupsBuildInDescendingTextureOrderAndUntexturedOnesKeepTheirPlace) {
  CXSIScene scene;
  ASSERT_TRUE(ParseText(scene, GroupsScene({"a.tga", "c.tga", "b.tga"})));
  const CXSIMesh& mesh = *scene.root.firstChild->mesh;
  // The entries are group numbers in build order: c.tga is group 1, b.tga group 2 and a.tga group
  // 0.
  EXPECT_EQ(mesh.groupOrder, (std::vector<int32_t>{1, 2, 0}));
  std::vector<CMeshMaterial> batches;
  ASSERT_EQ(scene.GetTextureBatches(batches), 3);
  EXPECT_EQ(batches[0].textureName, "c.tga");
  EXPECT_EQ(batches[1].textureName, "b.tga");
  EXPECT_EQ(batches[2].textureName, "a.tga");
  // endTriangle is a running end over the whole scene, not a count for the batch: three batches of
  // one triangle end at 1, 2 and 3.
  EXPECT_EQ(batches[2].endTriangle, 3);

  CXSIScene mixed;
  ASSERT_TRUE(ParseText(mixed, GroupsScene({"a.tga", "", "b.tga", "b.tga"})));
  // The untextured group 1 holds slot 1 while the others sort around it: slots 0, 2 and 3 receive
  // b.tga, b.tga and a.tga. The two groups with b.tga are thereby kept apart, which is why four
  // batches follow and not three.
  EXPECT_EQ(mixed.root.firstChild->mesh->groupOrder, (std::vector<int32_t>{2, 1, 3, 0}));
  // Two consecutive groups with one texture form one batch; the untextured group is "dummy.pic".
  ASSERT_EQ(mixed.GetTextureBatches(batches), 4);
  EXPECT_EQ(batches[0].textureName, "b.tga");
  EXPECT_EQ(batches[1].textureName, "dummy.pic");
}

TEST_F(XSIImport, SiblingsSortByNameTopLevelModelsKeepFileOrderAndBodyDownKeepsItsOrder) {
  std::string text = Header(300);
  // The children arrive as b, a, a and must come out as a, a, b. The repeated name checks that
  // sorting drops neither of two equal models.
  text += "SI_Model z {\n SI_Model b {\n }\n SI_Model a {\n }\n SI_Model a {\n }\n}\n";
  text += "SI_Model MDL-body_down {\n SI_Model b {\n }\n SI_Model a {\n }\n}\n";
  text += "SI_Model y {\n}\n";
  CXSIScene scene;
  ASSERT_TRUE(ParseText(scene, text));
  const CXSIModel* z = scene.root.firstChild.get();
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->name, "z");
  EXPECT_EQ(z->firstChild->name, "a");
  EXPECT_EQ(z->firstChild->nextSibling->name, "a");
  EXPECT_EQ(z->firstChild->nextSibling->nextSibling->name, "b");
  const CXSIModel* down = z->nextSibling.get();
  EXPECT_EQ(down->name, "MDL-body_down");
  EXPECT_EQ(down->firstChild->name, "b");
  EXPECT_EQ(down->firstChild->nextSibling->name, "a");
  EXPECT_EQ(down->nextSibling->name, "y");
  // Three models at the top level, three children under z, two under MDL-body_down and the root
  // itself make nine.
  EXPECT_EQ(scene.CountModels(), 9);
}

TEST_F(XSIImport, ATopLevelCameraModelIsDroppedANestedOneStays) {
  const std::string camera = " SI_Camera cam {\n  0,0,0,\n  0,0,-1,\n  0,45,0.1,100,\n }\n";
  // The first camera model has a child and the second sits inside host, so the text covers both
  // the dropped and the kept case.
  std::string text = Header(300) + "SI_Model cam {\n" + camera + " SI_Model child {\n }\n}\n" +
                     "SI_Model host {\n SI_Model cam2 {\n" + camera + " }\n}\n";
  CXSIScene scene;
  ASSERT_TRUE(ParseText(scene, text));
  ASSERT_NE(scene.root.firstChild, nullptr);
  EXPECT_EQ(scene.root.firstChild->name, "host");
  // Host is the sole model left at the top level: the dropped camera took its child with it
  // instead of handing it up.
  EXPECT_EQ(scene.root.firstChild->nextSibling, nullptr);
  EXPECT_EQ(scene.root.firstChild->firstChild->name, "cam2");
}

TEST_F(XSIImport, PreAndPostThreeBasePosesGiveTheSameWorldMatrices) {
  // Before 3.00 base poses are relative to the parent; from 3.00 on they are in scene space.
  const std::string old = Header(101) + "SI_Model P {\n" + Transform("BASEPOSE-P", 0, 0, 0, 0, 5, 0) +
                          " SI_Model C {\n" + Transform("BASEPOSE-C", 0, 90, 0, 1, 0, 0) + " }\n}\n";
  // The same pose as above in scene space: the child's translation (1, 0, 0) relative to a parent
  // at (0, 5, 0) becomes (1, 5, 0).
  const std::string now = Header(300) + "SI_Model P {\n" + Transform("BASEPOSE-P", 0, 0, 0, 0, 5, 0) +
                          " SI_Model C {\n" + Transform("BASEPOSE-C", 0, 90, 0, 1, 5, 0) + " }\n}\n";
  CXSIScene a, b;
  ASSERT_TRUE(ParseText(a, old));
  // GetXSIVersion takes no scene, so it is read before the second parse brings in version 300.
  EXPECT_EQ(GetXSIVersion(), 101);
  ASSERT_TRUE(ParseText(b, now));
  const CXSIModel& ca = *a.root.firstChild->firstChild;
  const CXSIModel& cb = *b.root.firstChild->firstChild;
  ExpectMatrixNear(ca.globalBasePose, cb.globalBasePose);
  ExpectMatrixNear(ca.localBasePose, cb.localBasePose);
  ExpectMatrixNear(ca.inverseGlobalBasePose, cb.inverseGlobalBasePose);
  // Row 3 of a matrix holds the translation. The child's global pose keeps the file's (1, 5, 0),
  // and its local pose has the parent's 5 taken out again.
  EXPECT_NEAR(cb.globalBasePose.m[3][0], 1.0f, 1e-6f);
  EXPECT_NEAR(cb.globalBasePose.m[3][1], 5.0f, 1e-6f);
  EXPECT_NEAR(cb.localBasePose.m[3][1], 0.0f, 1e-6f);
  ExpectMatrixNear(XSIMultiply(cb.globalBasePose, cb.inverseGlobalBasePose), Matrix::Identity());
  // The node records carry the same local and bind matrices.
  std::vector<CMeshNode> na, nb;
  // The root, P and C. P is node 1, so the child's parent index below is 1 in both scenes.
  ASSERT_EQ(a.GetNodes(na), 3);
  ASSERT_EQ(b.GetNodes(nb), 3);
  for (int i = 0; i < 3; ++i) {
    ExpectMatrixNear(na[static_cast<size_t>(i)].local, nb[static_cast<size_t>(i)].local);
    ExpectMatrixNear(na[static_cast<size_t>(i)].bind, nb[static_cast<size_t>(i)].bind);
  }
  EXPECT_EQ(nb[2].parent, 1);
}

TEST_F(XSIImport, AnSrtTransformGivesTheBasePoseUntilABasePoseReplacesIt) {
  // P and C carry a transform and no base pose, while D has both, with the base pose last. That
  // covers the fallback and the replacement in one scene.
  const std::string text = Header(300) + "SI_Model P {\n" + Transform("SRT-P", 0, 0, 0, 0, 5, 0) +
                           " SI_Model C {\n" + Transform("SRT-C", 0, 0, 0, 2, 0, 0) + " }\n" +
                           " SI_Model D {\n" + Transform("SRT-D", 0, 0, 0, 2, 0, 0) +
                           Transform("BASEPOSE-D", 0, 0, 0, 0, 0, 0) + " }\n}\n";
  CXSIScene scene;
  ASSERT_TRUE(ParseText(scene, text));
  const CXSIModel& p = *scene.root.firstChild;
  // The SRT base pose counts as read without being applied.
  EXPECT_EQ(p.localBasePose.m[3][1], 5.0f);
  // The 5 shows up in the local pose but not in the global one, which stays the identity. A child
  // that reads its own BASEPOSE is thus measured against the identity, not against P's
  // translation.
  EXPECT_EQ(p.globalBasePose.m[3][1], 0.0f);
  const CXSIModel& c = *p.firstChild;
  EXPECT_EQ(c.localBasePose.m[3][0], 2.0f);
  // An identity BASEPOSE under a parent whose global pose is the identity.
  const CXSIModel& d = *c.nextSibling;
  // D's transform had put 2 here; the later BASEPOSE overwrites it with 0.
  EXPECT_EQ(d.localBasePose.m[3][0], 0.0f);
}

TEST(XSITransforms, DecompositionGivesDegreesInZeroTo360AndKeepsAMirrorInZ) {
  // The first three numbers are the angles put in, the last three those expected back. Negative
  // angles return one full turn higher: -90 becomes 270 and -30 becomes 330.
  const struct {
    float rx, ry, rz;
    float ex, ey, ez;
  } cases[] = {
      {0, 90, 0, 0, 90, 0}, {0, -90, 0, 0, 270, 0}, {-30, 0, 0, 330, 0, 0}, {10, 20, 30, 10, 20, 30}};
  for (const auto& c : cases) {
    // The translation (4, 5, 6) must not leak into the scaling or the angles.
    const Matrix m = XSIComposeSRT(Vector(1, 1, 1, 1), Vector(c.rx, c.ry, c.rz, 1), Vector(4, 5, 6, 1));
    Vector s, r;
    XSIDecomposeSRT(m, s, r);
    EXPECT_NEAR(r.x, c.ex, 1e-3f) << c.rx << " " << c.ry << " " << c.rz;
    EXPECT_NEAR(r.y, c.ey, 1e-3f);
    EXPECT_NEAR(r.z, c.ez, 1e-3f);
    EXPECT_NEAR(s.x, 1.0f, 1e-5f);
  }
  // The determinant is 2 * 3 * -4 = -24. Its negative sign has to come back on Z, with X and Y
  // positive and no rotation introduced.
  const Matrix mirror = XSIComposeSRT(Vector(2, 3, -4, 1), Vector(0, 0, 0, 1), Vector(0, 0, 0, 1));
  Vector s, r;
  XSIDecomposeSRT(mirror, s, r);
  EXPECT_NEAR(s.x, 2.0f, 1e-6f);
  EXPECT_NEAR(s.y, 3.0f, 1e-6f);
  EXPECT_NEAR(s.z, -4.0f, 1e-6f);
  // Covers the inverse for a matrix that is both mirrored and unevenly scaled, where a plain
  // transpose would be wrong.
  ExpectMatrixNear(XSIMultiply(mirror, XSIInverse(mirror)), Matrix::Identity());
}

TEST_F(XSIImport, PerComponentRotationCurvesMergeOntoCommonKeyTimes) {
  // X has keys at 0 and 10, Z at 0 and 5, and Y has no curve at all, so each component needs a
  // value filled in somewhere.
  const std::string text = Header(300) + "SI_Model arm {\n" + Transform("SRT-arm", 0, 20, 0, 0, 0, 0) +
                           LinearCurve("ROTATION-X", {{0, 0}, {10, 90}}) +
                           LinearCurve("ROTATION-Z", {{0, 0}, {5, 30}}) + "}\n";
  CXSIScene scene;
  ASSERT_TRUE(ParseText(scene, text));
  const CXSIFCurveSet& set = scene.root.firstChild->curves;
  ASSERT_EQ(set.curves.size(), 1u);
  const CXSIFCurve& rotation = set.curves[0];
  EXPECT_EQ(rotation.type, CXSIFCurve::ROTATION_XYZ);
  ASSERT_EQ(rotation.GetKeyCount(), 3);
  // The merged curve has the union of the key times. X is interpolated at 5, halfway from 0 to 90,
  // giving 45; Z has ended by 10 and holds its last value 30.
  const float times[] = {0, 5, 10}, xs[] = {0, 45, 90}, zs[] = {0, 30, 30};
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(rotation.keys[static_cast<size_t>(k)].time, times[k]);
    EXPECT_FLOAT_EQ(rotation.keys[static_cast<size_t>(k)].value[0], xs[k]);
    EXPECT_NEAR(rotation.keys[static_cast<size_t>(k)].value[1], 20.0f, 1e-3f);  // the transform's Y angle
    EXPECT_FLOAT_EQ(rotation.keys[static_cast<size_t>(k)].value[2], zs[k]);
  }
  // The animation set: the root and the arm as keyed sources.
  std::unique_ptr<CAnimationSet> animation = scene.CreateAnimationSet();
  EXPECT_EQ(animation->state, CAnimationSet::STATE_BINARY);
  EXPECT_EQ(animation->name, "Test");
  EXPECT_FLOAT_EQ(animation->duration, 10.0f);
  // Channel 0 belongs to the root and channel 1 to the first model, so the arm is looked up by
  // position.
  ASSERT_EQ(animation->GetChannelCount(), 2);
  const auto* arm = dynamic_cast<const CKeyedAnimSource*>(animation->GetChannel(1));
  ASSERT_NE(arm, nullptr);
  EXPECT_STREQ(arm->GetName(), "arm");
  // At 2.5 seconds X is halfway between the keys 0 and 45, hence 22.5.
  EXPECT_NEAR(arm->EvaluateTrack(CKeyedAnimSource::ROTX, 2.5f), 22.5f, 1e-4f);
  EXPECT_NEAR(arm->EvaluateTrack(CKeyedAnimSource::ROTZ, 10.0f), 30.0f, 1e-4f);
}

TEST_F(XSIImport, FrameKeysBecomeSecondsAndScalingDefaultsComeFromTheTransform) {
  // The curve covers Y alone. X and Z have to be taken from the diagonal of the matrix, 2 and 4.
  const std::string text = Header(300, "FRAMES", 25) + "SI_Model s {\n" +
                           " FrameTransformMatrix {\n  2,0,0,0,\n  0,3,0,0,\n  0,0,4,0,\n  0,0,0,1,\n }\n" +
                           LinearCurve("SCALING-Y", {{1, 1}, {2, 2}, {4, 3}}) + "}\n";
  CXSIScene scene;
  ASSERT_TRUE(ParseText(scene, text));
  const CXSIFCurveSet& set = scene.root.firstChild->curves;
  ASSERT_EQ(set.curves.size(), 1u);
  EXPECT_EQ(set.curves[0].type, CXSIFCurve::SCALING_XYZ);
  ASSERT_EQ(set.curves[0].GetKeyCount(), 3);
  // Times count from the curve's first key, at frame 1: frame 2 lands at (2 - 1) / 25 = 0.04 and
  // frame 4 at (4 - 1) / 25 = 0.12.
  EXPECT_FLOAT_EQ(set.curves[0].keys[1].time, 0.04f);
  EXPECT_FLOAT_EQ(set.curves[0].keys[2].time, 0.12f);
  EXPECT_FLOAT_EQ(set.curves[0].keys[2].value[0], 2.0f);
  EXPECT_FLOAT_EQ(set.curves[0].keys[2].value[1], 3.0f);
  EXPECT_FLOAT_EQ(set.curves[0].keys[2].value[2], 4.0f);
  // The duration comes from the scene's range of 0 to 10 frames and is not shortened by the late
  // first key.
  EXPECT_FLOAT_EQ(scene.CreateAnimationSet()->duration, 10.0f / 25.0f);
}

TEST_F(XSIImport, ASkinnedSceneWeighsEveryVertexToOne) {
  CXSIScene scene;
  std::string text = XsiFixture("skinned.xsi");
  // Parsed once as a bare scene to look at the materials before import changes the texture name
  // from .pic to .tga.
  ASSERT_TRUE(ParseText(scene, text));
  EXPECT_TRUE(scene.skinned);
  ASSERT_EQ(scene.materials.size(), 1u);
  EXPECT_EQ(scene.materials[0].texture, "skin.pic");
  EXPECT_EQ(scene.materials[0].textureSpaceId, "Texture_Projection");

  CMeshData mesh;
  ASSERT_TRUE(ImportText(mesh, text, "skinned.xsi"));
  ASSERT_EQ(mesh.GetVertexCount(), 4);
  EXPECT_EQ(mesh.skinnedBoneCount, 2);
  // Each vertex has a range, first and count, into the shared influences array. Walking a vertex's
  // weights means staying within its own range.
  ASSERT_EQ(mesh.vertexRanges.size(), 4u);
  for (int v = 0; v < 4; ++v) {
    const CMeshVertexRange& range = mesh.vertexRanges[static_cast<size_t>(v)];
    float sum = 0;
    for (int32_t i = range.first; i < range.first + range.count; ++i)
      sum += mesh.influences[static_cast<size_t>(i)].weight;
    EXPECT_NEAR(sum, 1.0f, 1e-5f) << v;
  }
  // Vertex 3 has both bones, in bone order; the texture is the image library's file.
  const CMeshVertexRange& last = mesh.vertexRanges[3];
  ASSERT_EQ(last.count, 2);
  // Ascending skinIndex within a range is the order this test holds the import to.
  EXPECT_LT(mesh.influences[static_cast<size_t>(last.first)].skinIndex,
            mesh.influences[static_cast<size_t>(last.first + 1)].skinIndex);
  ASSERT_EQ(mesh.GetMaterialCount(), 1);
  EXPECT_EQ(mesh.materials[0].textureName, "skin.tga");
  // The UVs came from the set the material's texture space names.
  EXPECT_EQ(mesh.sourceVertices[2].u, 1.0f);
  EXPECT_EQ(mesh.sourceVertices[2].v, 1.0f);
  // Bones in name order under the skeleton: bone_a, bone_b; the body is not a bone of its own.
  const int32_t a = mesh.FindNode("bone_a"), b = mesh.FindNode("bone_b");
  // A missing node would give a negative index, and the cast to size_t below would turn that into
  // a huge one, so both are asserted first.
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_LT(a, b);
  EXPECT_EQ(mesh.nodes[static_cast<size_t>(a)].type, CMeshNode::TYPE_BONE);
  EXPECT_EQ(mesh.nodes[static_cast<size_t>(mesh.FindNode("MDL-body"))].type, CMeshNode::TYPE_SUBOBJECT);
}

TEST_F(XSIImport, InASkinnedSceneAMeshThatNoEnvelopeNamesWeighsOnItself) {
  std::string text = XsiFixture("skinned.xsi");
  // Cuts from the envelope list up to the image library. The skeleton and the mesh stay, but
  // nothing ties the vertices to the bones any more.
  text.erase(text.find("SI_EnvelopeList"), text.find("XSI_ImageLibrary") - text.find("SI_EnvelopeList"));
  CMeshData mesh;
  ASSERT_TRUE(ImportText(mesh, text));
  const int32_t body = mesh.FindNode("MDL-body");
  ASSERT_GE(body, 0);
  // Without an envelope the mesh's own node turns from a subobject into a bone and carries one
  // weight entry for each of the four vertices. It is then the one bone counted as skinned.
  EXPECT_EQ(mesh.nodes[static_cast<size_t>(body)].type, CMeshNode::TYPE_BONE);
  ASSERT_TRUE(mesh.nodes[static_cast<size_t>(body)].weights);
  EXPECT_EQ(mesh.nodes[static_cast<size_t>(body)].weights->GetEntryCount(), 4);
  EXPECT_EQ(mesh.skinnedBoneCount, 1);
}

TEST_F(XSIImport, MeshModelsAreNumberedConsecutivelyAndPlacedByTheirBasePoseWithoutNullModels) {
  std::string quad = XsiFixture("quad.xsi");
  // Takes everything from the model's start to the end of the file, so the piece can be appended
  // after the complete scene as a second model.
  const std::string model = quad.substr(quad.find("SI_Model MDL-wall"));
  std::string moved = model;
  moved.replace(moved.find("MDL-wall"), 8, "MDL-wall2");
  const std::string origin = "  0.000000,0.000000,0.000000,\n }";
  // The search string includes the closing brace, which singles out the last row of the transform,
  // its translation, from other rows of zeros.
  moved.replace(moved.find(origin), origin.size(), "  1.000000,0.000000,0.000000,\n }");
  CMeshData mesh;
  ASSERT_TRUE(ImportText(mesh, quad + moved));
  ASSERT_EQ(mesh.GetVertexCount(), 8);
  ASSERT_EQ(mesh.GetTriangleCount(), 4);
  // The second mesh's triangles index its own vertices 4..7, moved by (1, 0, 0).
  for (int t = 2; t < 4; ++t)
    for (int k = 0; k < 3; ++k) EXPECT_GE(mesh.triangles[static_cast<size_t>(t)].v[k], 4);
  // Vertices 4 to 7 repeat the first mesh's 0 to 3 with 1 added to x: corner 0 goes from 0 to 1
  // and corner 2 from 1 to 2. The normal is a direction, so the move leaves it alone.
  EXPECT_EQ(mesh.sourceVertices[4].x, 1.0f);
  EXPECT_EQ(mesh.sourceVertices[6].x, 2.0f);
  EXPECT_EQ(mesh.sourceVertices[6].nz, 1.0f);
}

TEST_F(XSIImport, DamagedFilesAreRefusedWithTheFileTheTemplateAndTheLine) {
  const std::string quad = XsiFixture("quad.xsi");
  // Returns a copy of the good scene with one piece exchanged. The expectation on the search makes
  // a fixture that no longer contains the piece fail here by name, instead of later as an import
  // that unexpectedly succeeds.
  auto replaced = [&quad](const std::string& from, const std::string& to) {
    std::string text = quad;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // Each case has one fault, and its text has to appear inside the logged line. The faults cover
  // files cut short, counts that are negative or beyond the file's size, indices past their
  // arrays, too few corners, absent normals, a missing scene template and a word where a number
  // belongs.
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {quad.substr(0, quad.find("   1,\n   \"NORMAL\"")), "SI_Shape"},
      {quad.substr(0, quad.rfind("}")), "SI_Model: the file ends before the closing brace"},
      {replaced("   4,\n   \"POSITION\"", "   -4,\n   \"POSITION\""), "SI_Shape: a negative POSITION count"},
      {replaced("   4,\n   \"POSITION\"", "   400000000,\n   \"POSITION\""), "larger than the file can hold"},
      {replaced("   0,1,2,3,\n   0,0,0,0,", "   0,1,2,7,\n   0,0,0,0,"), "SI_PolygonList: position index 7"},
      {replaced("   0,1,2,3,\n   0,0,0,0,", "   0,1,2,3,\n   0,0,0,2,"), "SI_PolygonList: normal index 2"},
      {replaced("   0,1,2,3,\n  }", "   0,1,2,9,\n  }"), "SI_PolygonList: UV index 9"},
      {replaced("   4,\n   4,\n   0,1,2,3,", "   4,\n   2,\n   0,1,2,3,"), "a polygon with 2 corners"},
      {replaced("\"NORMAL|TEX_COORD_UV\"", "\"TEX_COORD_UV\""), "a group without normal indices"},
      {replaced("SI_Scene Wall", "SI_Scane Wall"), "no SI_Scene template"},
      {replaced("   0.000000,1.000000,0.000000,\n   1,", "   0.000000,1.000000,zero,\n   1,"),
       "SI_Shape: POSITION expected"},
  };
  for (const auto& c : cases) {
    // Emptied for every case, or FindLogged could return the line of an earlier one.
    ClearLog();
    CMeshData mesh;
    EXPECT_FALSE(ImportText(mesh, c.text, "bad.xsi")) << c.expected;
    // A refused import must leave no half-built mesh: vertices, triangles and nodes are all zero,
    // even when the fault comes after valid positions.
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_EQ(mesh.GetTriangleCount(), 0);
    EXPECT_EQ(mesh.GetNodeCount(), 0);
    const std::string line = FindLogged("Damaged dotXSI file bad.xsi, line ");
    EXPECT_NE(line.find(c.expected), std::string::npos) << line;
  }
  // The line is the one that holds the fault.
  ClearLog();
  CMeshData mesh;
  EXPECT_FALSE(ImportText(mesh, replaced("   0,1,2,3,\n   0,0,0,0,", "   0,1,2,7,\n   0,0,0,0,"), "bad.xsi"));
  // The newlines ahead of the template plus one give the line on which SI_PolygonList opens: with
  // 40 newlines before it, the line is 41. Counting in the undamaged text works because the
  // exchanged piece has the same number of lines.
  const int polygonLine =
      1 + static_cast<int>(std::count(quad.begin(), quad.begin() + quad.find("  SI_PolygonList"), '\n'));
  EXPECT_EQ(CountLogged("bad.xsi, line " + std::to_string(polygonLine) + ", SI_PolygonList"), 1);
}

TEST_F(XSIImport, ADamagedSourceLeavesNoCache) {
  const std::string quad = XsiFixture("quad.xsi");
  // Half of a valid file ends in the middle of the scene, so the import has to fail.
  PutData("bad.xsi", quad.substr(0, quad.size() / 2));
  CMeshData mesh;
  mesh.Load("data\\bad.xsi");
  EXPECT_EQ(mesh.GetVertexCount(), 0);
  // A cache written from a failed import would later be taken in place of the repaired source, so
  // none may exist.
  EXPECT_FALSE(std::filesystem::exists(DataPath("bad.xbn")));
  EXPECT_EQ(CountLogged("Damaged dotXSI file data\\bad.xsi"), 1);
}

// One model MDL-big of 21,846 triangles with their own corners: 65,538 vertices.
std::string BigScene() {
  // 21846 * 3 = 65538 goes just over the limit; one triangle fewer would give exactly 65535.
  const int triangles = 21846;
  std::string text =
      "xsi 0300txt 0032\nSI_Scene S {\n \"SECONDS\",\n 0,\n 1,\n 30,\n}\nSI_MaterialLibrary L {\n 0,\n}\n"
      "SI_Model MDL-big {\n SI_Mesh M {\n  SI_Shape S {\n   2,\n   \"ORDERED\",\n   " +
      std::to_string(triangles * 3) + ",\n   \"POSITION\",\n";
  // Each position has its own x, so the weld finds no two corners to merge and the vertex count
  // stays at three per triangle.
  for (int i = 0; i < triangles * 3; ++i) text += std::to_string(i) + ",0,0,\n";
  text += "   1,\n   \"NORMAL\",\n   0,0,1,\n  }\n  SI_TriangleList T {\n   " + std::to_string(triangles) +
          ",\n   \"NORMAL\",\n   \"m\",\n";
  for (int i = 0; i < triangles * 3; ++i) text += std::to_string(i) + ",";
  text += "\n";
  // One normal index per corner, all naming the single normal.
  for (int i = 0; i < triangles * 3; ++i) text += "0,";
  return text + "\n  }\n }\n}\n";
}

TEST_F(XSIImport, ASceneOfMoreThan65535WeldedVerticesIsRefusedNamingTheModel) {
  const std::string text = BigScene();
  CMeshData mesh;
  EXPECT_FALSE(ImportText(mesh, text, "big.xsi"));
  EXPECT_EQ(mesh.GetVertexCount(), 0);
  // A whole-file import names the file in this message, while the subscene import further down
  // names the model.
  EXPECT_EQ(CountLogged("Model big.xsi welds to 65538 vertices, more than 65535"), 1);
}

TEST_F(XSIImport, AnUnknownInterpolationLeavesTheCurveWithoutKeysAndTheModelInStep) {
  // The curve is well formed apart from its interpolation word, and its keys still stand in the
  // text.
  std::string curve = LinearCurve("ROTATION-X", {{0, 0}, {1, 90}});
  curve.replace(curve.find("LINEAR"), 6, "STEPPED");
  const std::string text = Header(300) + "SI_Model a {\n" + curve + " SI_Model b {\n }\n}\n";
  CXSIScene scene;
  ASSERT_TRUE(ParseText(scene, text));
  const CXSIModel& a = *scene.root.firstChild;
  // Model b follows the curve in the text. Finding it as a child shows that the parser got past
  // the unused keys without mistaking them for something else.
  ASSERT_NE(a.firstChild, nullptr);
  EXPECT_EQ(a.firstChild->name, "b");
}

// Thirty frames at 30 per second last one second. Hips turns from 0 to 90 degrees about X over the
// whole range, and its child Spine rises from 1 to 2 in the first 15 frames.
constexpr const char* kWalk =
    "xsi 0300txt 0032\n"
    "SI_Scene walk {\n \"FRAMES\",\n 0,\n 30,\n 30,\n}\n"
    "SI_Model Hips {\n"
    " SI_FCurve rx {\n  \"Hips\",\n  \"ROTATION-X\",\n  \"LINEAR\",\n  1,\n  1,\n  2,\n  0,0,\n  30,90,\n }\n"
    " SI_Model Spine {\n"
    "  SI_FCurve ty {\n  \"Spine\",\n  \"TRANSLATION-Y\",\n  \"LINEAR\",\n  1,\n  1,\n  2,\n  0,1,\n  "
    "15,2,\n  }\n"
    " }\n"
    "}\n";

TEST_F(XSIAnimation, InAnimationModeAnXsiAnimationIsImportedCompressedAndTheBinaryReadNextTime) {
  CGameDebugFeel debug(FEEL_SCOPE_LOCAL, "Game debug");
  debug.Report_loaded_animations = 1;
  // The global points at a local object, so it is set back to null below before the object goes
  // away.
  gGameDebugFeel = &debug;
  Put("Anims/walk.xsi", kWalk);
  // The source is made older, so the binary written by the first acquire is the newer file when
  // the second acquire has to choose.
  SetAge(AnimPath("walk.xsi"), 20);
  SetXSIAnimationOnlyMode(true);
  CAnimationSet* set = nullptr;
  ASSERT_TRUE(manager_->AcquireAnimation("walk.xsi", set, false));
  EXPECT_EQ(CountLogged("Compressing XSI to XSI.BIN 'walk.xsi.bin'"), 1);
  EXPECT_EQ(CountLogged("Loading XSI: walk.xsi"), 1);
  EXPECT_TRUE(std::filesystem::exists(AnimPath("walk.xsi.bin")));
  EXPECT_EQ(set->state, CAnimationSet::STATE_BINARY);
  EXPECT_EQ(set->name, "walk");
  EXPECT_FLOAT_EQ(set->duration, 1.0f);
  ASSERT_EQ(set->GetChannelCount(), 3);  // the root, Hips and Spine
  CAnimSource* hips = set->FindChannel("Hips");
  ASSERT_NE(hips, nullptr);
  CPoseTransform pose;
  hips->Evaluate(pose, 0.5f);
  float expected[4];
  // Half a second is halfway through the turn, so the pose must be 45 degrees about X, compared as
  // a quaternion.
  EulerToQuaternion(45, 0, 0, expected);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(pose.rotation[i], expected[i], 1e-4f);
  // The set is given back so that the next acquire has to load it again. The log lines after it
  // show that this load read the binary and not the source.
  ASSERT_TRUE(manager_->ReleaseAnimation(set));

  ClearLog();
  ASSERT_TRUE(manager_->AcquireAnimation("walk.xsi", set, false));
  SetXSIAnimationOnlyMode(false);
  gGameDebugFeel = nullptr;
  EXPECT_EQ(CountLogged("Loading animation (bin): 'walk.xsi.bin'"), 1);
  EXPECT_EQ(CountLogged("Loading XSI"), 0);
  ASSERT_EQ(set->GetChannelCount(), 3);
  CAnimSource* spine = set->FindChannel("Spine");
  ASSERT_NE(spine, nullptr);
  // A quarter of a second is frame 7.5, halfway to the key at frame 15, so Y is halfway from 1 to
  // 2.
  spine->Evaluate(pose, 0.25f);
  EXPECT_NEAR(pose.translation.y, 1.5f, 1e-4f);
  EXPECT_TRUE(manager_->ReleaseAnimation(set));
}

TEST_F(XSIAnimation, ADamagedXsiAnimationGivesAnEmptySetAndNoBinary) {
  // The first 120 characters end inside the curve of Hips, after its parameter name and before its
  // interpolation.
  Put("Anims/bad.xsi", std::string(kWalk).substr(0, 120));
  SetXSIAnimationOnlyMode(true);
  CAnimationSet* set = nullptr;
  // Acquiring succeeds even though the file is damaged. The caller learns of the failure from the
  // set's state and still has to release the set.
  ASSERT_TRUE(manager_->AcquireAnimation("bad.xsi", set, false));
  SetXSIAnimationOnlyMode(false);
  EXPECT_EQ(set->state, CAnimationSet::STATE_NOT_LOADED);
  EXPECT_EQ(set->GetChannelCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(AnimPath("bad.xsi.bin")));
  EXPECT_EQ(CountLogged("Damaged dotXSI file bad.xsi, line "), 1);
  EXPECT_TRUE(manager_->ReleaseAnimation(set));
}

TEST_F(XSIImport, ASubsceneTakesOneModelsMeshWithItsBatchesTexturedFromTheFolder) {
  CXSIScene scene;
  // The first texture has a folder of its own in front, which must be dropped, and the second
  // group has no texture.
  ASSERT_TRUE(ParseText(scene, GroupsScene({"pics\\a.pic", "", "c.tga"})));
  const CXSIModel& model = *scene.root.firstChild;
  const CXSIMesh& built = *model.mesh;
  // The folder is tried with and without a closing backslash. Both must give the same names, with
  // exactly one separator before the file name.
  for (const char* folder : {"\\data\\tex", "\\data\\tex\\"}) {
    CMeshData mesh;
    ASSERT_TRUE(mesh.ImportSubscene(model, scene, "D:", folder)) << folder;
    EXPECT_EQ(mesh.kind, CMeshData::KIND_XSI_SUBSCENE);
    ASSERT_EQ(mesh.GetVertexCount(), built.GetVertexCount());
    EXPECT_FALSE(mesh.HasSourceVertices());
    EXPECT_FALSE(mesh.hasLightmapUVs);
    EXPECT_TRUE(mesh.lightmapUVs.empty());
    for (int32_t i = 0; i < mesh.GetVertexCount(); ++i) {
      const CMeshVertex& v = built.vertices[static_cast<size_t>(i)];
      // Position, normal and UV of the built mesh have to arrive unchanged and in the same order.
      EXPECT_EQ(mesh.vertices[static_cast<size_t>(i)],
                (CVertex32{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v}));
    }
    ASSERT_EQ(mesh.GetTriangleCount(), 3);
    for (int32_t t = 0; t < 3; ++t)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(mesh.triangles[static_cast<size_t>(t)].v[k],
                  built.triangles[static_cast<size_t>(t) * 3 + k]);
    // Build order pics\a.pic, (untextured), c.tga: the texture's file name joined to the drive and the
    // folder.
    ASSERT_EQ(mesh.GetMaterialCount(), 3);
    EXPECT_EQ(mesh.materials[0].textureName, "D:\\data\\tex\\a.pic");
    // A subscene batch has kind 3, where the import of a whole file gives 1.
    EXPECT_EQ(mesh.materials[0].textureKind, 3);
    // The untextured batch keeps an empty name and gets neither the folder nor the "dummy.pic"
    // that GetTextureBatches gives.
    EXPECT_EQ(mesh.materials[1].textureName, "");
    EXPECT_EQ(mesh.materials[2].textureName, "D:\\data\\tex\\c.tga");
    EXPECT_EQ(mesh.materials[0].endTriangle, 1);
    EXPECT_EQ(mesh.materials[1].endTriangle, 2);
    EXPECT_EQ(mesh.materials[2].endTriangle, 3);
    // The triangle has its corners at (0, 0), (1, 0) and (0, 1), so the box runs from 0 to 1 in x
    // and y, and the obstacle box follows it.
    EXPECT_EQ(mesh.boundingBox.max.x, 1.0f);
    EXPECT_EQ(mesh.boundingBox.max.y, 1.0f);
    EXPECT_EQ(mesh.boundingBox.min.x, 0.0f);
    EXPECT_EQ(mesh.obstacleBox.min.x, mesh.boundingBox.min.x);
    EXPECT_EQ(mesh.obstacleBox.max.y, mesh.boundingBox.max.y);
  }

  // A model without triangle groups: one untextured batch over its (no) triangles.
  CXSIScene empty;
  ASSERT_TRUE(ParseText(empty, GroupsScene({})));
  CMeshData mesh;
  ASSERT_TRUE(mesh.ImportSubscene(*empty.root.firstChild, empty, "D:", "\\data"));
  // The shape still lists three positions, but vertices are built from triangle corners, and
  // without groups there are none.
  EXPECT_EQ(mesh.GetVertexCount(), 0);
  ASSERT_EQ(mesh.GetMaterialCount(), 1);
  EXPECT_EQ(mesh.materials[0].textureName, "");
  EXPECT_EQ(mesh.materials[0].endTriangle, 0);
}

TEST_F(XSIImport, ASubsceneOfMoreThan65535VerticesIsRefusedNamingTheModel) {
  CXSIScene scene;
  ASSERT_TRUE(ParseText(scene, BigScene()));
  CXSIScene small;
  ASSERT_TRUE(ParseText(small, GroupsScene({"a.tga"})));
  CMeshData mesh;
  // Filling the mesh first makes the zero counts below meaningful: the refused import has to clear
  // what was there, not merely add nothing.
  ASSERT_TRUE(mesh.ImportSubscene(*small.root.firstChild, small, "D:", "\\data"));  // an earlier mesh
  ASSERT_EQ(mesh.GetTriangleCount(), 1);
  EXPECT_FALSE(mesh.ImportSubscene(*scene.root.firstChild, scene, "D:", "\\data"));
  EXPECT_EQ(mesh.GetVertexCount(), 0);
  EXPECT_EQ(mesh.GetTriangleCount(), 0);
  EXPECT_EQ(mesh.GetMaterialCount(), 0);
  EXPECT_EQ(CountLogged("Model MDL-big welds to 65538 vertices, more than 65535"), 1);
}

// A null model over a mesh model whose mesh has two key shapes (one INDEXED, one ordered) and a
// SHPANIM curve over 30 frames at 30 frames a second.
constexpr const char* kMorph =
    "xsi 0300txt 0032\n"
    "SI_Scene morph {\n \"FRAMES\",\n 0,\n 30,\n 30,\n}\n"
    "SI_MaterialLibrary L {\n 0,\n}\n"
    "SI_Model Head {\n"
    " SI_Model MSH-face {\n"
    "  SI_Transform SRT-face {\n   1,1,1,\n   0,90,0,\n   1,2,3,\n  }\n"
    "  SI_Mesh face {\n"
    "   SI_Shape base {\n    2,\n    \"ORDERED\",\n    3,\n    \"POSITION\",\n    0,0,0,\n    1,0,0,\n"
    "    0,1,0,\n    1,\n    \"NORMAL\",\n    0,0,1,\n   }\n"
    "   SI_TriangleList T {\n    1,\n    \"NORMAL\",\n    \"m\",\n    0,1,2,\n    0,0,0,\n   }\n"
    "   SI_ShapeAnimation anim {\n    \"LINEAR\",\n    2,\n"
    "    SI_Shape k0 {\n     1,\n     \"INDEXED\",\n     1,\n     \"POSITION\",\n     1,2,0,0,\n    }\n"
    "    SI_Shape k1 {\n     1,\n     \"ORDERED\",\n     3,\n     \"POSITION\",\n     0,0,1,\n     1,0,1,\n"
    "     0,1,1,\n    }\n"
    "    SI_FCurve shp {\n     \"face\",\n     \"SHPANIM-1\",\n     \"LINEAR\",\n     1,\n     1,\n     3,\n"
    "     0,0,\n     15,1,\n     30,0,\n    }\n"
    "   }\n"
    "  }\n"
    " }\n"
    "}\n";

// Returns the first shape channel, or null when the set has none. The set keeps ownership, so the
// pointer must not be used after the set is released.
const CShapeAnimSource* ShapeChannel(const CAnimationSet& set) {
  for (int32_t i = 0; i < set.GetChannelCount(); ++i) {
    if (set.GetChannel(i)->GetKind() == CShapeAnimSource::kKindShape)
      return dynamic_cast<const CShapeAnimSource*>(set.GetChannel(i));
  }
  return nullptr;
}

TEST_F(XSIAnimation, InAnimationModeShapeKeysSurviveTheBinaryFile) {
  Put("Anims/morph.xsi", kMorph);
  SetAge(AnimPath("morph.xsi"), 20);
  SetXSIAnimationOnlyMode(true);
  CAnimationSet* set = nullptr;
  ASSERT_TRUE(manager_->AcquireAnimation("morph.xsi", set, false));
  EXPECT_EQ(CountLogged("Compressing XSI to XSI.BIN 'morph.xsi.bin'"), 1);
  // MSH-face appears once, as a shape channel; it gets no keyed channel beside it.
  ASSERT_EQ(set->GetChannelCount(), 3);  // the root, Head and the shape channel of MSH-face
  EXPECT_STREQ(set->GetChannel(2)->GetName(), "MSH-face");
  const CShapeAnimSource* imported = ShapeChannel(*set);
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->GetKeyShapeCount(), 2);
  EXPECT_EQ(imported->GetVertexCount(), 3);
  EXPECT_EQ(imported->GetVertexOffset(), 0);
  // The curve runs over 30 frames at 30 per second.
  EXPECT_FLOAT_EQ(imported->GetLength(), 1.0f);
  CPoseTransform importedPose;
  // The shape channel also supplies the pose of its model. Nothing animates that, so halfway
  // through it is still the transform's 90 degrees about Y and translation (1, 2, 3).
  imported->Evaluate(importedPose, 0.5f);
  EXPECT_NEAR(importedPose.translation.x, 1.0f, 1e-5f);
  EXPECT_NEAR(importedPose.translation.z, 3.0f, 1e-5f);
  float quarterTurn[4];
  EulerToQuaternion(0, 90, 0, quarterTurn);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(std::fabs(importedPose.rotation[i]), std::fabs(quarterTurn[i]), 1e-4f);
  // The id and the pose are copied out first, because the channel belongs to the set that is
  // released next.
  const int32_t ownerId = imported->GetOwnerId();
  ASSERT_TRUE(manager_->ReleaseAnimation(set));

  CGameDebugFeel debug(FEEL_SCOPE_LOCAL, "Game debug");
  debug.Report_loaded_animations = 1;
  gGameDebugFeel = &debug;
  ClearLog();
  ASSERT_TRUE(manager_->AcquireAnimation("morph.xsi", set, false));
  SetXSIAnimationOnlyMode(false);
  gGameDebugFeel = nullptr;
  EXPECT_EQ(CountLogged("Loading animation (bin): 'morph.xsi.bin'"), 1);
  EXPECT_EQ(CountLogged("Loading XSI"), 0);
  ASSERT_EQ(set->GetChannelCount(), 3);
  EXPECT_STREQ(set->GetChannel(2)->GetName(), "MSH-face");
  const CShapeAnimSource* read = ShapeChannel(*set);
  ASSERT_NE(read, nullptr);
  // The owner id has to be stored in the file, or the channel read back would no longer match the
  // one imported.
  EXPECT_EQ(read->GetOwnerId(), ownerId);
  EXPECT_EQ(read->GetKeyShapeCount(), 2);
  EXPECT_EQ(read->GetVertexCount(), 3);
  EXPECT_EQ(read->GetVertexOffset(), 0);
  EXPECT_FLOAT_EQ(read->GetLength(), 1.0f);
  CPoseTransform readPose;
  read->Evaluate(readPose, 0.5f);
  // Compared bit for bit, without a tolerance: the file must give back the same floating-point
  // values that were written.
  EXPECT_EQ(std::memcmp(&readPose, &importedPose, sizeof readPose), 0);
  // The keyed channels still evaluate from the binary file.
  EXPECT_NE(set->FindChannel("Head"), nullptr);
  EXPECT_TRUE(manager_->ReleaseAnimation(set));
}

TEST_F(XSIAnimation, ADamagedShapeChannelIsRefusedWholeAndAKeyedSetKeepsItsLayout) {
  CXSIScene scene;
  ASSERT_TRUE(ParseText(scene, kMorph));
  std::unique_ptr<CAnimationSet> set = scene.CreateAnimationSet();
  const CShapeAnimSource* shape = ShapeChannel(*set);
  ASSERT_NE(shape, nullptr);
  // A full parse builds the mesh: its key shapes hold the 3 welded vertices.
  EXPECT_EQ(shape->GetVertexCount(), 3);
  std::vector<uint8_t> good;
  set->SaveBinaryBytes(good);
  CAnimationSet back;
  ASSERT_TRUE(back.LoadBinaryBytes(good.data(), good.size(), "good.bin"));
  ASSERT_EQ(back.GetChannelCount(), 3);
  ASSERT_NE(ShapeChannel(back), nullptr);
  EXPECT_EQ(ShapeChannel(back)->GetKeyShapeCount(), 2);
  // Tries every shorter length from zero up to one byte less than the whole. None may load, and
  // none may leave behind the channels that were read before the cut.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    CAnimationSet read;
    EXPECT_FALSE(read.LoadBinaryBytes(good.data(), cut, "cut.bin")) << cut;
    EXPECT_EQ(read.GetChannelCount(), 0);
  }
  // The shape channel is last: its three counts are the final 12 bytes.
  for (size_t at : {good.size() - 12, good.size() - 8, good.size() - 4}) {
    std::vector<uint8_t> bytes = good;
    const int32_t negative = -1;
    // Copied bytewise, as the offset need not be aligned for an int32_t.
    std::memcpy(bytes.data() + at, &negative, 4);
    ClearLog();
    CAnimationSet read;
    EXPECT_FALSE(read.LoadBinaryBytes(bytes.data(), bytes.size(), "bad.bin")) << at;
    // The root and Head channels precede the damage and were valid, yet they have to go as well.
    EXPECT_EQ(read.GetChannelCount(), 0);
    EXPECT_EQ(CountLogged("Damaged animation file 'bad.bin': a shape channel does not fit"), 1) << at;
  }
  // Without shape channels the file is what it was: keyed records of 156 bytes after their names.
  CXSIScene keyed;
  ASSERT_TRUE(ParseText(keyed, Header(300) + "SI_Model a {\n}\n"));
  std::unique_ptr<CAnimationSet> keyedSet = keyed.CreateAnimationSet();
  std::vector<uint8_t> bytes;
  keyedSet->SaveBinaryBytes(bytes);
  // The set's name is "Test". The 10 is the length of the root's name "Null-model" and the 1 that
  // of "a", which gives 25 + 171 + 162 = 358 bytes in all. An added field for shape channels would
  // change this sum.
  EXPECT_EQ(bytes.size(), 8 + 4 + 1 + keyedSet->name.size() + 8 + (5 + 10 + 156) + (5 + 1 + 156));
}

}  // namespace
