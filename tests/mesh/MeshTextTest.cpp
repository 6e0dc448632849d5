// The text mesh format: reading every version's layout, writing version 9, and damaged files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mesh/MeshData.h"
#include "tests/mesh/MeshFixture.h"

namespace {

using test::MeshFixture;

// Builds a run of blank-separated zeros to stand for matrix numbers: Zeros(32) fills the two 4x4
// matrices, local and bind, that a node carries.
std::string Zeros(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "0 ";
  return text;
}

// Takes the expected mesh first and the mesh read back second. The ASSERT lines leave this helper
// but not the test that called it, so a caller carries on after a count mismatch.
void ExpectSameText(const CMeshData& a, const CMeshData& b) {
  EXPECT_EQ(b.kind, a.kind);
  EXPECT_EQ(b.name, a.name);
  EXPECT_EQ(b.hasLightmapUVs, a.hasLightmapUVs);
  EXPECT_EQ(b.vertices, a.vertices);
  EXPECT_EQ(b.lightmapUVs, a.lightmapUVs);
  EXPECT_EQ(b.edges, a.edges);
  EXPECT_EQ(b.triangles, a.triangles);
  // The counts must agree before the loop, which indexes both lists by the count of the first
  // mesh.
  ASSERT_EQ(b.GetMaterialCount(), a.GetMaterialCount());
  for (int i = 0; i < a.GetMaterialCount(); ++i) {
    EXPECT_EQ(b.materials[i].textureName, a.materials[i].textureName);
    EXPECT_EQ(b.materials[i].textureKind, a.materials[i].textureKind);
    EXPECT_EQ(b.materials[i].endTriangle, a.materials[i].endTriangle);
  }
  ASSERT_EQ(b.GetNodeCount(), a.GetNodeCount());
  for (int i = 0; i < a.GetNodeCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.nodes[i].GetName(), a.nodes[i].GetName());
    EXPECT_EQ(b.nodes[i].type, a.nodes[i].type);
    EXPECT_EQ(b.nodes[i].childCount, a.nodes[i].childCount);
    EXPECT_EQ(b.nodes[i].parent, a.nodes[i].parent);
    // 64 bytes are the 16 floats of a matrix. Comparing bytes demands that each number survives
    // the text exactly, not just closely.
    EXPECT_EQ(std::memcmp(b.nodes[i].local.m, a.nodes[i].local.m, 64), 0);
    EXPECT_EQ(std::memcmp(b.nodes[i].bind.m, a.nodes[i].bind.m, 64), 0);
    // Weights are compared by presence alone; a difference in their entries would go unnoticed
    // here.
    EXPECT_EQ(b.nodes[i].HasWeights(), a.nodes[i].HasWeights());
  }
}

TEST_F(MeshFixture, TheHierarchicalFixtureReadsColumnByColumnAndSurvivesARoundTrip) {
  CMeshData mesh;
  ASSERT_TRUE(test::ReadTextString(mesh, Fixture("hierarchy.mesh")));
  EXPECT_EQ(mesh.kind, CMeshData::KIND_HIERARCHICAL);
  EXPECT_EQ(mesh.name, "rig");
  ASSERT_EQ(mesh.GetNodeCount(), 3);
  EXPECT_EQ(mesh.nodes[0].type, CMeshNode::TYPE_NULL);
  EXPECT_EQ(mesh.nodes[1].type, CMeshNode::TYPE_BONE);
  EXPECT_TRUE(mesh.nodes[1].HasWeights());
  EXPECT_EQ(mesh.nodes[1].weights->GetEntryCount(), 0);
  EXPECT_EQ(mesh.nodes[2].type, CMeshNode::TYPE_SUBOBJECT);
  EXPECT_EQ(mesh.nodes[2].parent, 0);
  EXPECT_EQ(mesh.nodes[1].parent, 0);
  // Line k of a matrix is its column k: the translation closes the first three lines.
  EXPECT_FLOAT_EQ(mesh.nodes[1].local.m[3][0], 0.5f);
  EXPECT_FLOAT_EQ(mesh.nodes[1].local.m[3][2], -1.25f);
  EXPECT_FLOAT_EQ(mesh.nodes[2].local.m[1][0], -1.0f);
  EXPECT_FLOAT_EQ(mesh.nodes[1].bind.m[3][1], -2.0f);
  ASSERT_EQ(mesh.GetMaterialCount(), 2);
  EXPECT_EQ(mesh.materials[0].textureKind, 1);
  // The name contains blanks, so it has to be read to the end of its line rather than to the next
  // blank.
  EXPECT_EQ(mesh.materials[1].textureName, "textures\\cloth of the rig.tga");
  EXPECT_EQ(mesh.materials[1].endTriangle, 3);
  EXPECT_TRUE(mesh.hasLightmapUVs);
  EXPECT_FLOAT_EQ(mesh.lightmapUVs[1].u, 0.5f);
  EXPECT_EQ(mesh.GetEdgeCount(), 3);  // the file's edges are kept

  const std::string written = test::WriteTextString(mesh);
  // Searching backwards from position 0 can match at the start alone, so this pins the opening of
  // the text, not just its presence somewhere.
  EXPECT_EQ(written.rfind("Version:\t9\nHierarchicalMesh:\trig\nSubobjects:\t3\nNull root\n", 0), 0u);
  EXPECT_NE(written.find("Bone arm\n 1 0 0 0.5\n"), std::string::npos);
  EXPECT_NE(written.find(" Children 2\n\n"), std::string::npos);
  EXPECT_NE(written.find("\nTextures: 2\n1\t1\tcharacters\\skin.tga\n"), std::string::npos);
  EXPECT_NE(written.find("\nUVMap: 1\n"), std::string::npos);
  // With the lightmap map present a vertex line has ten numbers: position, normal, texture pair,
  // lightmap pair. The second vertex ends in 0.5 0.25, and its 0.5 is the lightmapUVs[1].u checked
  // above.
  EXPECT_NE(
      written.find("\nVertices: 6\n0\t0\t0\t0\t0\t1\t0\t0\t0.125\t0.25\n1\t0\t0\t0\t0\t1\t1\t0\t0.5\t0.25\n"),
      std::string::npos);
  EXPECT_NE(written.find("\nEdges: 3\n0\t1\n"), std::string::npos);
  EXPECT_NE(written.find("\n\nTriangles: 3\n0\t1\t2\n"), std::string::npos);
  CMeshData again;
  ASSERT_TRUE(test::ReadTextString(again, written));
  ExpectSameText(mesh, again);
  // Equal text after a second pass shows that writing is stable, including anything ExpectSameText
  // does not compare.
  EXPECT_EQ(test::WriteTextString(again), written);
}

TEST_F(MeshFixture, AKindOneMeshHasNoNodeSectionAndTheBoxWritesBackEqual) {
  CMeshData mesh;
  ASSERT_TRUE(test::ReadTextString(mesh, Fixture("box.mesh")));
  const std::string written = test::WriteTextString(mesh);
  EXPECT_EQ(written.find("Subobjects:"), std::string::npos);
  // The batch line holds the end triangle, the texture kind and the name: 12 and 0 for the box.
  // The texture section follows the name directly, with no node section between.
  EXPECT_EQ(written.rfind("Version:\t9\nNoMesh:\tbox\n\nTextures: 1\n12\t0\ttextures\\box.tga\n", 0), 0u);
  CMeshData again;
  ASSERT_TRUE(test::ReadTextString(again, written));
  ExpectSameText(mesh, again);
}

TEST_F(MeshFixture, ACarriageReturnNeverEndsATextureName) {
  std::string text = Fixture("hierarchy.mesh");
  std::string crlf;
  // Turns each line feed into a carriage return and line feed, leaving other characters alone.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  CMeshData mesh;
  ASSERT_TRUE(test::ReadTextString(mesh, crlf));
  EXPECT_EQ(mesh.materials[0].textureName, "characters\\skin.tga");
  EXPECT_EQ(mesh.materials[1].textureName, "textures\\cloth of the rig.tga");
  EXPECT_EQ(mesh.GetVertexCount(), 6);
  // The last lightmap pair sits at the end of a line, so a stray carriage return must not disturb
  // the number before it either.
  EXPECT_FLOAT_EQ(mesh.lightmapUVs[5].v, 1.0f);
}

TEST_F(MeshFixture, OlderVersionsReadTheirOwnLayouts) {
  // Version 1: no "Version:" line, batch ends count indices, a position table, table-indexed vertices.
  const std::string v1 =
      "NoMesh: old\nTextures: 1\n3 textures\\old.tga\nPositions: 2\n1 2 3\n4 5 6\nVertices: 3\n"
      "1 0.5 0.25 0 0 1 0 0\n0 0 0 0 1 0 0 0 7 8 0 0\n0 1 1 1 0 0\nEdges: 0\nTriangles: 1\n0 1 2\n";
  // One mesh object takes all three reads below, so each read has to replace what the previous one
  // left; appended materials would leave the old name at index 0.
  CMeshData mesh;
  ASSERT_TRUE(test::ReadTextString(mesh, v1));
  EXPECT_EQ(mesh.name, "old");
  EXPECT_EQ(mesh.materials[0].endTriangle, 1);  // 3 indices
  EXPECT_EQ(mesh.materials[0].textureName, "textures\\old.tga");
  // The line starts with position index 1, which picks 4 5 6 from the table; then come the texture
  // pair 0.5 0.25 and the normal 0 0 1.
  EXPECT_EQ(mesh.vertices[0], (CVertex32{4, 5, 6, 0, 0, 1, 0.5f, 0.25f}));
  // This line has twelve numbers, and its position comes from the ninth to eleventh, 7 8 0,
  // instead of table entry 0, which is 1 2 3.
  EXPECT_EQ(mesh.vertices[1], (CVertex32{7, 8, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(mesh.vertices[2], (CVertex32{1, 2, 3, 1, 0, 0, 1, 1}));  // missing numbers read as 0
  EXPECT_FALSE(mesh.hasLightmapUVs);
  EXPECT_EQ(mesh.GetEdgeCount(), 3);  // built, since the file had none

  // Version 5: two ignored numbers after each batch end; version 7: the texture-kind flag.
  const std::string v5 =
      "Version: 5\nNoMesh: five\nTextures: 1\n1 9 9 textures\\five.tga\nPositions: 0\nVertices: 3\n"
      "0 0 0 0 0 1 0 0 1 0 0 0\n0 0 0 0 0 1 0 0 0 1 0 0\n0 0 0 0 0 1 0 0 0 0 1 0\nEdges: 0\n"
      "Triangles: 1\n0 1 2\n";
  ASSERT_TRUE(test::ReadTextString(mesh, v5));
  EXPECT_EQ(mesh.materials[0].endTriangle, 1);
  EXPECT_EQ(mesh.materials[0].textureName, "textures\\five.tga");
  // The position table is empty here, so the 1 can come only from the position at the end of the
  // vertex line.
  EXPECT_FLOAT_EQ(mesh.vertices[1].y, 1.0f);
  const std::string v8 =
      "Version: 8\nNoMesh: eight\nTextures: 1\n1 2 textures\\eight.tga\nVertices: 3\n0 0 0 0 0 1 0 0\n"
      "1 0 0 0 0 1 0 0\n0 1 0 0 0 1 0 0\nEdges: 0\nTriangles: 1\n0 1 2\n";
  ASSERT_TRUE(test::ReadTextString(mesh, v8));
  EXPECT_EQ(mesh.materials[0].textureKind, 0);  // a flag other than 1 counts as 0
  // From this layout the first number of a vertex line is x itself, where the older ones had a
  // table index.
  EXPECT_FLOAT_EQ(mesh.vertices[1].x, 1.0f);
}

TEST_F(MeshFixture, ADamagedTextMeshLogsItsLineAndLeavesAnEmptyMesh) {
  struct Case {
    const char* what;
    std::string text;
    // The line the log must name, counted from 1 with blank lines included.
    int line;
  };
  const std::string head =
      "Version:\t9\nNoMesh:\tbad\n\nTextures: 1\n1\t0\ta.tga\n\nUVMap: 0\n\nVertices: 3\n";
  const std::string vertices = "0 0 0\n1 0 0\n0 1 0\n";
  const Case cases[] = {
      {"a version past 9", "Version:\t10\nNoMesh:\tx\n", 1},
      {"a triangle index past the vertices", head + vertices + "\nEdges: 0\n\n\nTriangles: 1\n0\t1\t3\n", 18},
      {"an edge index past the vertices", head + vertices + "\nEdges: 1\n0\t5\n", 15},
      {"a vertex count past the file", head.substr(0, head.size() - 2) + "999\n", 9},
      {"a word for a number", head + "0 x 0\n", 10},
      {"a batch end past the triangles",
       "Version:\t9\nNoMesh:\tb\nTextures: 1\n2\t0\ta\nUVMap: 0\nVertices: 3\n" + vertices +
           "Edges: 0\nTriangles: 1\n0 1 2\n",
       12},
      {"more than 65535 vertices",
       "Version:\t9\nNoMesh:\tb\nTextures: 0\nUVMap: 0\nVertices: 70000\n" + std::string(70000, '\n'), 5},
      {"children that are not there",
       "Version:\t9\nHierarchicalMesh:\th\nSubobjects: 1\nNull a\n" + Zeros(32) + " Children 1\n", 5},
      {"a node name past 255 characters",
       "Version:\t9\nHierarchicalMesh:\th\nSubobjects: 1\nNull " + std::string(300, 'n') + "\n" +
           std::string(200, ' '),
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must count its own message, not those of the cases before it.
    ClearLog();
    CMeshData mesh;
    EXPECT_FALSE(test::ReadTextString(mesh, c.text, "bad.mesh"));
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_EQ(mesh.GetMaterialCount(), 0);
    EXPECT_EQ(mesh.GetNodeCount(), 0);
    EXPECT_EQ(CountLogged("Damaged text mesh bad.mesh, line " + std::to_string(c.line) + ":"), 1)
        << FindLogged("Damaged");
  }
}

TEST_F(MeshFixture, ANulByteInANameMakesTheFileDamagedSoThatWhatIsReadWritesBackTheSame) {
  // Found by the text mesh fuzz target: the name "\0" "7m" was written back cut at the NUL, and the
  // written text no longer read.
  const std::string text = Fixture("nul_in_name.mesh");
  // Checks that the NUL survived loading the fixture; without it the test would no longer exercise
  // this case.
  ASSERT_NE(text.find('\0'), std::string::npos);
  CMeshData mesh;
  EXPECT_FALSE(test::ReadTextString(mesh, text, "nul.mesh"));
  EXPECT_EQ(CountLogged("Damaged text mesh nul.mesh, line 1: a NUL byte"), 1);
  EXPECT_EQ(mesh.GetVertexCount(), 0);
  // The name must be cleared as well, so that no part of the refused one stays in the mesh.
  EXPECT_TRUE(mesh.name.empty());
}

}  // namespace
