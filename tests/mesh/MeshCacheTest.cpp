// The load policy and the `.xbn` cache: what is read, what is written, and what a damaged cache does.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/MeshData.h"
#include "tests/mesh/MeshFixture.h"

namespace {

using test::MeshFixture;

// Little-endian fields of a hand-made cache, independent of the writer.
struct CBytes {
  // Each call appends to data and returns the same object, so a chain of calls reads in file
  // order. No padding is added between fields: SmallCache's header is five 4-byte integers and one
  // byte, 21 bytes, and whatever follows starts at an odd offset.
  std::vector<uint8_t> data;
  CBytes& Int(int32_t v) { return Raw(&v, 4); }
  CBytes& Float(float v) { return Raw(&v, 4); }
  CBytes& Byte(uint8_t v) { return Raw(&v, 1); }
  CBytes& U16(uint16_t v) { return Raw(&v, 2); }
  // A string is a 4-byte length followed by its characters, with no terminator. "glowa" therefore
  // takes 4 + 5 = 9 bytes, and an empty name is just four zero bytes.
  CBytes& Name(const std::string& s) {
    Int(static_cast<int32_t>(s.size()));
    return Raw(s.data(), s.size());
  }
  // Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix stored row after row, so the
  // multiples of 5 get the ones. One call adds 64 bytes.
  CBytes& Identity() {
    for (int i = 0; i < 16; ++i) Float(i % 5 == 0 ? 1.0f : 0.0f);
    return *this;
  }
  // Copies the bytes as they lie in memory, so the fields come out little-endian on a
  // little-endian host.
  CBytes& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
};

// A cache of one triangle, one node and one batch, in the layout of the given version.
std::vector<uint8_t> SmallCache(int version) {
  // The kXxxAt offsets used by the damaged-field test are worked out from this exact sequence. A
  // field added, removed or resized here, even a longer name, shifts all offsets after it and
  // makes that test patch the wrong bytes.
  CBytes b;
  b.Int(version).Int(3).Int(1).Int(1).Int(1).Byte(0);
  for (int v = 0; v < 3; ++v) {
    // Position, normal, then texture coordinates, 8 floats or 32 bytes. The positions come out as
    // (0,0,0), (1,1,0) and (2,0,0), which is not a degenerate triangle, and u is 0, 0.25 and 0.5.
    const float p[8] = {float(v), float(v == 1), 0, 0, 0, 1, 0.25f * v, 0.5f};
    for (float f : p) b.Float(f);
  }
  b.U16(0).U16(1).U16(2);
  if (version >= 10) b.Int(1).Byte(7);  // one triangle flag
  b.Int(1).U16(0).U16(1);               // one edge
  b.Int(0).Name("glowa").Int(-1).Identity().Identity().Int(0).Int(0);
  b.Name("textures\\a.tga").Int(1).Byte(1).Int(1).Name("Metal").Name("");
  b.Int(0).Int(0).Int(0);  // influences, ranges, skinned bones
  // Version 8 has neither optional section, 9 adds the placements at the end, and 10 also adds the
  // triangle flags before the edges.
  if (version >= 9) {
    b.Int(1).Int(42);
    // Sixteen different values make a swapped or transposed element visible: the last one, 15, has
    // to land in m[3][3].
    for (int i = 0; i < 16; ++i) b.Float(float(i));
  }
  return b.data;
}

TEST_F(MeshFixture, LoadingTheTextBoxWritesItsCacheAndLogsTheCompressionAndTheMisses) {
  PutData("box.mesh", Fixture("box.mesh"));
  CMeshData mesh;
  mesh.Load("data\\box.mesh");

  EXPECT_EQ(mesh.GetVertexCount(), 8);
  EXPECT_EQ(mesh.GetTriangleCount(), 12);
  EXPECT_EQ(mesh.GetEdgeCount(), 18);  // 12 cube edges and 6 face diagonals
  // A text "NoMesh" source gives this kind while a cache gives KIND_XSI, so later tests use the
  // kind to tell which of the two files was read.
  EXPECT_EQ(mesh.kind, CMeshData::KIND_NO_MESH);
  EXPECT_EQ(mesh.name, "box");
  const std::string cache = test::ReadFile(DataPath("box.xbn"));
  // The header is 21 bytes long, so this has to stop the test before memcmp and cache[20] could
  // read past a shorter file.
  ASSERT_GE(cache.size(), 21u);
  // Five little-endian integers: version 10, 8 vertices, 12 triangles, 0 nodes and 1 material.
  const uint8_t head[20] = {0x0A, 0, 0, 0, 8, 0, 0, 0, 0x0C, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(cache.data(), head, 20), 0);
  EXPECT_EQ(cache[20], 0);  // no lightmap UVs
  EXPECT_EQ(CountLogged("Compressing mesh to XBN 'data\\box.xbn'"), 1);
  EXPECT_EQ(CountLogged("Vertex misses - before: "), 1);
  EXPECT_FLOAT_EQ(mesh.boundingBox.min.x, -0.5f);
  EXPECT_FLOAT_EQ(mesh.boundingBox.max.z, 0.5f);
  EXPECT_FLOAT_EQ(mesh.animatedBox.max.y, 0.5f);
  EXPECT_FLOAT_EQ(mesh.obstacleBox.min.y, -0.5f);
}

TEST_F(MeshFixture, ANewerCacheIsReadAndANewerSourceIsReadAgain) {
  const auto source = PutData("box.mesh", Fixture("box.mesh"));
  // The number is an age, so the larger one is the older file. With the source at 100 and the
  // cache at 50 the cache is the newer of the two.
  SetAge(source, 100);
  CMeshData first;
  first.Load("data\\box.mesh");
  SetAge(DataPath("box.xbn"), 50);
  // The first load logged its own compression, so the log has to be emptied before the counts can
  // speak for the second load alone.
  ClearLog();

  CMeshData second;
  second.Load("data\\box.mesh");
  EXPECT_EQ(CountLogged("Compressing"), 0);
  EXPECT_EQ(CountLogged("Vertex misses"), 0);
  EXPECT_EQ(second.kind, CMeshData::KIND_XSI);  // what a cache gives
  // The cache has to hold vertices and triangles in the order the first mesh ended up with in
  // memory, because the lists are compared element by element.
  EXPECT_EQ(second.vertices, first.vertices);
  EXPECT_EQ(second.triangles, first.triangles);
  EXPECT_EQ(second.edges, first.edges);
  ASSERT_EQ(second.GetMaterialCount(), 1);
  EXPECT_EQ(second.materials[0].textureName, "textures\\box.tga");

  // Age 10 makes the source newer than the cache of age 50, so the text is parsed and the cache
  // written again.
  SetAge(source, 10);
  ClearLog();
  CMeshData third;
  third.Load("data\\box.mesh");
  EXPECT_EQ(CountLogged("Compressing"), 1);
  EXPECT_EQ(third.kind, CMeshData::KIND_NO_MESH);
}

TEST_F(MeshFixture, ACacheOfTheSourcesSecondIsNotUsedOutsideGameModeButAlwaysInIt) {
  const auto source = PutData("box.mesh", Fixture("box.mesh"));
  CMeshData mesh;
  mesh.Load("data\\box.mesh");
  SetAge(source, 40);
  // Equal ages are the boundary case: outside game mode the cache has to be strictly newer than
  // its source, so a tie means reading the source.
  SetAge(DataPath("box.xbn"), 40);
  ClearLog();
  mesh.Load("data\\box.mesh");
  EXPECT_EQ(CountLogged("Compressing"), 1);

  gEngineMode = ENGINE_LOCAL_GAME;
  // The source is now clearly newer than the cache, which would force a rebuild in the other mode.
  // In game mode the ages do not decide, and the cache is taken.
  SetAge(source, 2);
  SetAge(DataPath("box.xbn"), 40);
  ClearLog();
  mesh.Load("data\\box.mesh");
  EXPECT_EQ(CountLogged("Compressing"), 0);
  EXPECT_EQ(mesh.kind, CMeshData::KIND_XSI);
  // With the source gone, the 12 triangles can come from nowhere but the cache.
  std::filesystem::remove(source);
  mesh.Load("data\\box.mesh");
  EXPECT_EQ(mesh.GetTriangleCount(), 12);
}

TEST_F(MeshFixture, AnOldCacheIsSkippedAndRewritten) {
  const auto source = PutData("box.mesh", Fixture("box.mesh"));
  SetAge(source, 100);
  std::vector<uint8_t> old = SmallCache(9);
  // Overwrites the low byte of the version, turning 9 into 7, one below the oldest layout that is
  // read. The cache is also made newer than the source, so its age cannot be the reason it is
  // skipped.
  old[0] = 7;
  PutData("box.xbn", std::string(old.begin(), old.end()));
  SetAge(DataPath("box.xbn"), 10);

  CMeshData mesh;
  mesh.Load("data\\box.mesh");
  EXPECT_EQ(CountLogged("Old XBN version found. Skipping..."), 1);
  EXPECT_EQ(CountLogged("Compressing"), 1);
  EXPECT_EQ(mesh.GetTriangleCount(), 12);
  // The first byte of the rewritten file is the low byte of its version, now 10.
  EXPECT_EQ(test::ReadFile(DataPath("box.xbn"))[0], 10);
}

TEST_F(MeshFixture, AMissingSourceLeavesNoCacheButAValidCacheStillLoads) {
  CMeshData mesh;
  mesh.Load("data\\gone.mesh");
  EXPECT_FALSE(std::filesystem::exists(DataPath("gone.xbn")));
  EXPECT_EQ(CountLogged("Compressing"), 0);
  EXPECT_EQ(mesh.GetVertexCount(), 0);

  const std::vector<uint8_t> cache = SmallCache(10);
  PutData("kept.xbn", std::string(cache.begin(), cache.end()));
  // There is no kept.mesh on disk. A missing source does not stop a readable cache from loading,
  // even outside game mode.
  mesh.Load("data\\kept.mesh");
  EXPECT_EQ(mesh.GetTriangleCount(), 1);
  EXPECT_EQ(mesh.FindNode("glowa"), 0);
}

TEST_F(MeshFixture, ADamagedSourceLeavesAnEmptyMeshAndNoCache) {
  PutData("bad.mesh",
          "Version:\t9\nNoMesh:\tbad\n\nTextures: 1\n1\t0\ta.tga\n\nUVMap: 0\n\nVertices: 3\n0 0 0\n");
  CMeshData mesh;
  mesh.Load("data\\bad.mesh");
  EXPECT_EQ(mesh.GetVertexCount(), 0);
  EXPECT_EQ(mesh.GetMaterialCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(DataPath("bad.xbn")));
  EXPECT_EQ(CountLogged("Damaged text mesh data\\bad.mesh, line 11"), 1);
}

TEST_F(MeshFixture, ADamagedCacheIsReportedAndTheSourceReadAgain) {
  const auto source = PutData("box.mesh", Fixture("box.mesh"));
  SetAge(source, 100);
  std::vector<uint8_t> cache = SmallCache(10);
  // The cache ends with the placement matrix, so dropping three bytes leaves one byte of its last
  // float. Version and age are still good, which leaves the length as the one thing wrong.
  cache.resize(cache.size() - 3);
  PutData("box.xbn", std::string(cache.begin(), cache.end()));
  SetAge(DataPath("box.xbn"), 10);

  CMeshData mesh;
  mesh.Load("data\\box.mesh");
  EXPECT_EQ(CountLogged("Damaged mesh cache data\\box.xbn"), 1);
  EXPECT_EQ(mesh.GetTriangleCount(), 12);
  CMeshData again;
  // Reading the file directly, without Load and its fallback to the source, proves that the
  // damaged cache was replaced by a whole one.
  ASSERT_TRUE(again.ReadXbn("data\\box.xbn"));
  EXPECT_EQ(again.GetTriangleCount(), 12);
}

TEST_F(MeshFixture, SaveWritesTheCacheBesideTheSourceEvenWhenAFolderHoldsTheExtension) {
  // The folder name contains ".mesh" itself. Cutting the path at the first match instead of at the
  // final extension would put the cache at a.xbn.
  std::filesystem::create_directories(DataPath("a.mesh.d"));
  CMeshData mesh;
  ASSERT_TRUE(test::ReadTextString(mesh, Fixture("box.mesh")));
  mesh.Save("data\\a.mesh.d\\box.mesh");
  EXPECT_TRUE(std::filesystem::exists(DataPath("a.mesh.d/box.xbn")));
  EXPECT_FALSE(std::filesystem::exists(DataPath("a.xbn")));
  CMeshData text;
  // Nothing put this text file there but Save, so Save writes the source as well as the cache.
  // Both temporary strings live until the call has returned, which keeps the data pointer valid
  // while it is parsed.
  ASSERT_TRUE(text.ReadTextBytes(test::ReadFile(DataPath("a.mesh.d/box.mesh")).data(),
                                 test::ReadFile(DataPath("a.mesh.d/box.mesh")).size(), "box"));
  EXPECT_EQ(text.GetTriangleCount(), 12);
  // A dot in a folder name is not an extension, so ".xbn" is appended to the whole path. In the
  // next case the upper-case extension is replaced.
  EXPECT_EQ(CMeshData::CachePath("x.y\\z"), "x.y\\z.xbn");
  EXPECT_EQ(CMeshData::CachePath("m/box.MESH"), "m/box.xbn");
}

TEST_F(MeshFixture, ADamagedXsiSourceLeavesNoCache) {
  PutData("scene.xsi", "xsi 0300txt 0032\n");
  CMeshData mesh;
  mesh.Load("data\\scene.xsi");
  EXPECT_EQ(CountLogged("Damaged dotXSI file data\\scene.xsi, line 2, SI_Scene: no SI_Scene template"), 1);
  EXPECT_FALSE(std::filesystem::exists(DataPath("scene.xbn")));
  // Only the exact extension goes to the import; any other is a text mesh.
  PutData("box.XSI", Fixture("box.mesh"));
  mesh.Load("data\\box.XSI");
  EXPECT_EQ(mesh.GetTriangleCount(), 12);
}

TEST_F(MeshFixture, ValidationRunsAfterEveryLoadAndLogsItsFindings) {
  std::string text = "Version:\t9\nNoMesh:\tbig\n\nTextures: 0\n\nUVMap: 0\n\nVertices: 10001\n";
  // One vertex more than Validate accepts. The finding is only logged: the mesh keeps its 10001
  // vertices.
  for (int i = 0; i < 10001; ++i) text += "0\t0\t0\t0\t0\t1\t0\t0\n";
  text += "\nEdges: 0\n\n\nTriangles: 0\n";
  PutData("big.mesh", text);
  CMeshData mesh;
  mesh.Load("data\\big.mesh");
  EXPECT_EQ(mesh.GetVertexCount(), 10001);
  EXPECT_EQ(CountLogged("Possible Error Warning: Template (null) (internal name: (null), mesh name: big) may "
                        "generate errors."),
            1);
}

TEST(MeshValidate, AcceptsTenThousandVerticesAndRejectsOneMore) {
  CMeshData mesh;
  // The limit itself is accepted. It is a separate rule from the cache reader's limit of 65535
  // vertices, which makes a read fail rather than log a warning.
  mesh.AllocateVertices(10000, false, false);
  EXPECT_TRUE(mesh.Validate());
  mesh.AllocateVertices(10001, false, false);
  EXPECT_FALSE(mesh.Validate());
}

// ---- the layout, field by field

TEST(MeshCache, ReadsVersionsEightNineAndTenByTheirLayouts) {
  for (int version : {8, 9, 10}) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> bytes = SmallCache(version);
    CMeshData mesh;
    ASSERT_TRUE(mesh.ReadXbnBytes(bytes.data(), bytes.size(), "small"));
    ASSERT_EQ(mesh.GetVertexCount(), 3);
    EXPECT_FLOAT_EQ(mesh.sourceVertices[2].u, 0.5f);
    EXPECT_EQ(mesh.vertices, mesh.sourceVertices);  // no weights, no template: scale 1
    EXPECT_EQ(mesh.triangles[0], (CMeshTriangle{{0, 1, 2}}));
    EXPECT_EQ(mesh.edges.size(), 1u);
    ASSERT_EQ(mesh.GetNodeCount(), 1);
    EXPECT_EQ(mesh.nodes[0].GetName(), "glowa");
    EXPECT_EQ(mesh.nodes[0].type, CMeshNode::TYPE_LOCATOR);
    ASSERT_EQ(mesh.GetMaterialCount(), 1);
    EXPECT_EQ(mesh.materials[0].textureName, "textures\\a.tga");
    EXPECT_EQ(mesh.materials[0].shaderName, "Metal");
    EXPECT_EQ(mesh.materials[0].twoSided, 1);
    EXPECT_EQ(mesh.materials[0].obstacle, 1);
    // Older layouts have no flags, and the list then stays empty instead of being filled with
    // defaults.
    EXPECT_EQ(mesh.triangleFlags.size(), version >= 10 ? 1u : 0u);
    EXPECT_EQ(mesh.placements.size(), version >= 9 ? 1u : 0u);
    if (version >= 9) {
      EXPECT_EQ(mesh.placements[0].objectId, 42);
      EXPECT_FLOAT_EQ(mesh.placements[0].matrix.m[3][3], 15.0f);
      EXPECT_NE(mesh.FindPlacement(42), nullptr);
      EXPECT_EQ(mesh.FindPlacement(41), nullptr);
    }
  }
}

// A mesh with every field the cache holds: lightmap UVs, flags, weights, influences, placements.
void FillSkinnedMesh(CMeshData& mesh) {
  // Clearing first lets a test call this again on a mesh it has altered and get the same good
  // state back.
  mesh.Clear();
  mesh.AllocateVertices(4, true, true);
  for (int i = 0; i < 4; ++i) {
    // The points lie on the parabola y = x * x, so no three of them are on one line and neither
    // triangle is degenerate.
    mesh.sourceVertices[i] = CVertex32{float(i), float(i * i), 0.5f, 0, 1, 0, 0.25f * i, 1.0f - 0.25f * i};
    mesh.vertices[i] = mesh.sourceVertices[i];
    mesh.lightmapUVs[i] = CLightmapUV{0.1f * i, 0.2f * i};
  }
  mesh.hasLightmapUVs = true;
  mesh.triangles = {{{0, 1, 2}}, {{1, 3, 2}}};
  mesh.triangleFlags = {1, 0};
  // The edges are derived from the triangles, so the triangles have to be set first.
  mesh.BuildEdges();
  mesh.nodes.resize(3);
  mesh.nodes[0].SetName("root");
  mesh.nodes[0].childCount = 2;
  mesh.nodes[1].SetName("bone_a");
  mesh.nodes[1].type = CMeshNode::TYPE_BONE;
  mesh.nodes[1].weights = std::make_unique<CMeshNodeWeights>();
  // Pairs of vertex index and weight. Vertex 1 is shared half and half with bone_b and the others
  // belong to one bone, so the weights of each vertex add up to 1.
  mesh.nodes[1].weights->entries = {{0, 1.0f}, {1, 0.5f}, {3, 1.0f}};
  mesh.nodes[1].weights->skinIndex = 0;
  mesh.nodes[2].SetName("bone_b");
  mesh.nodes[2].type = CMeshNode::TYPE_BONE;
  mesh.nodes[2].weights = std::make_unique<CMeshNodeWeights>();
  mesh.nodes[2].weights->entries = {{1, 0.5f}, {2, 1.0f}};
  mesh.nodes[2].weights->skinIndex = 1;
  // Fills in the parents and indices from the child counts, so all three counts have to be in
  // place before it runs.
  mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
  mesh.skinnedBoneCount = 2;
  // The bone weights again, ordered by vertex, as skin index and weight. A range gives the first
  // influence and the count: vertex 1 has {1, 2}, that is influences 1 and 2, half bone 0 and half
  // bone 1. The ranges together cover all five influences.
  mesh.influences = {{0, 1.0f}, {0, 0.5f}, {1, 0.5f}, {1, 1.0f}, {0, 1.0f}};
  mesh.vertexRanges = {{0, 1}, {1, 2}, {3, 1}, {4, 1}};
  CMeshMaterial first;
  first.textureName = "characters\\face.tga";
  first.textureKind = 1;
  // A batch end is the index after its last triangle, counted over the whole mesh: the first batch
  // holds triangle 0, and the second, ending at 2, holds triangle 1.
  first.endTriangle = 1;
  first.shaderName = "Skin";
  first.advancedShaderName = "SkinBump";
  CMeshMaterial second;
  second.textureName = "characters\\cloth.tga";
  second.textureKind = 1;
  second.endTriangle = 2;
  second.twoSided = 1;
  // A value other than 0 or 1 shows that the number itself survives the cache, not just whether it
  // is set.
  second.obstacle = 3;
  mesh.materials.push_back(first);
  mesh.materials.push_back(second);
  CMeshPlacement placement;
  placement.objectId = 7;
  placement.matrix.m[3][0] = 12.5f;
  mesh.placements = {placement};
}

TEST(MeshCache, ASkinnedMeshWrittenAndReadIsEqualFieldForField) {
  CMeshData mesh;
  FillSkinnedMesh(mesh);
  std::vector<uint8_t> bytes;
  mesh.WriteXbnBytes(bytes);
  CMeshData read;
  ASSERT_TRUE(read.ReadXbnBytes(bytes.data(), bytes.size(), "skinned"));

  EXPECT_EQ(read.hasLightmapUVs, true);
  EXPECT_EQ(read.sourceVertices, mesh.sourceVertices);
  EXPECT_EQ(read.vertices, mesh.vertices);  // identity bind and world matrices, weights summing to 1
  EXPECT_EQ(read.lightmapUVs, mesh.lightmapUVs);
  EXPECT_EQ(read.triangles, mesh.triangles);
  EXPECT_EQ(read.triangleFlags, mesh.triangleFlags);
  EXPECT_EQ(read.edges, mesh.edges);
  ASSERT_EQ(read.GetNodeCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CMeshNode& a = mesh.nodes[i];
    const CMeshNode& b = read.nodes[i];
    EXPECT_EQ(b.GetName(), a.GetName());
    EXPECT_EQ(b.type, a.type);
    EXPECT_EQ(b.parent, a.parent);
    EXPECT_EQ(b.index, a.index);
    EXPECT_EQ(b.childCount, a.childCount);
    // 64 bytes are the 16 floats of a matrix, compared bit for bit without any tolerance.
    EXPECT_EQ(std::memcmp(b.local.m, a.local.m, 64), 0);
    EXPECT_EQ(std::memcmp(b.bind.m, a.bind.m, 64), 0);
    // This has to stop the test on a mismatch, because the weights of both nodes are dereferenced
    // next.
    ASSERT_EQ(b.HasWeights(), a.HasWeights());
    if (a.HasWeights()) {
      EXPECT_EQ(*b.weights, *a.weights);
    }
  }
  ASSERT_EQ(read.GetMaterialCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(read.materials[i].SameFields(mesh.materials[i])) << i;
  EXPECT_EQ(read.influences, mesh.influences);
  EXPECT_EQ(read.vertexRanges, mesh.vertexRanges);
  EXPECT_EQ(read.skinnedBoneCount, 2);
  ASSERT_EQ(read.placements.size(), 1u);
  EXPECT_EQ(read.placements[0].objectId, 7);
  EXPECT_EQ(std::memcmp(read.placements[0].matrix.m, mesh.placements[0].matrix.m, 64), 0);

  // Writing the mesh that was read has to give identical bytes, which also covers stored values
  // that the comparisons above do not look at.
  std::vector<uint8_t> again;
  read.WriteXbnBytes(again);
  EXPECT_EQ(again, bytes);
}

TEST(MeshCache, TheRestPoseIsSkinnedByBindAndWorldMatrices) {
  CMeshData mesh;
  FillSkinnedMesh(mesh);
  // The bind matrix stays identity, so the bone has moved 10 away from its bind pose. The mesh's
  // own vertices are not updated here, so the shifted positions expected below have to be computed
  // while reading.
  mesh.nodes[1].local.m[3][0] = 10.0f;  // bone_a moved 10 along x
  std::vector<uint8_t> bytes;
  mesh.WriteXbnBytes(bytes);
  CMeshData read;
  ASSERT_TRUE(read.ReadXbnBytes(bytes.data(), bytes.size(), "moved"));
  EXPECT_FLOAT_EQ(read.vertices[0].x, 10.0f);        // only bone_a
  // The weighted sum for x = 1 is 0.5 * (1 + 10) + 0.5 * 1 = 6.
  EXPECT_FLOAT_EQ(read.vertices[1].x, 1.0f + 5.0f);  // half bone_a
  EXPECT_FLOAT_EQ(read.vertices[2].x, 2.0f);         // only bone_b
  EXPECT_FLOAT_EQ(read.vertices[1].ny, 1.0f);        // normals take no translation
}

TEST(MeshCache, EveryShortenedCacheIsRefusedWithoutReadingPastItsEnd) {
  CMeshData mesh;
  FillSkinnedMesh(mesh);
  std::vector<uint8_t> bytes;
  mesh.WriteXbnBytes(bytes);
  for (size_t size = 0; size < bytes.size(); ++size) {
    // Each prefix is copied into a vector of its own size, so a read past the end leaves the
    // allocation, where a memory checker can notice it, instead of landing in the remaining good
    // bytes.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    CMeshData read;
    EXPECT_FALSE(read.ReadXbnBytes(cut.data(), cut.size(), "cut")) << size;
    // A refused cache must not leave the part that was read before the cut in the mesh.
    EXPECT_EQ(read.GetVertexCount(), 0);
  }
}

// Byte offsets of the small version-10 cache.
constexpr size_t kVertexCountAt = 4;
// The header holds version, vertices, triangles, nodes and materials at 0, 4, 8, 12 and 16, so the
// material count is this offset plus 4.
constexpr size_t kNodeCountAt = 12;
// The 21-byte header and three vertices of 32 bytes put the triangle at 117.
constexpr size_t kTrianglesAt = 21 + 3 * 32;
// Skips one triangle (6), the flag count (4), one flag (1) and the edge count (4), giving 132. The
// two flag fields exist from version 10 on, so the offsets do not fit older layouts.
constexpr size_t kEdgesAt = kTrianglesAt + 6 + 4 + 1 + 4;
constexpr size_t kNodeAt = kEdgesAt + 4;
constexpr size_t kNameLengthAt = kNodeAt + 4;
// Past the length field and the five letters of "glowa", at 149.
constexpr size_t kParentAt = kNameLengthAt + 4 + 5;
// The 128 bytes are the node's two 64-byte matrices.
constexpr size_t kChildrenAt = kParentAt + 4 + 128;
constexpr size_t kMaterialAt = kChildrenAt + 8;
// Past the length field and the 14 characters of the texture name, at 307.
constexpr size_t kEndTriangleAt = kMaterialAt + 4 + 14;

TEST(MeshCache, DamagedFieldsAreRefused) {
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    bool asShort;  // a uint16 index
  };
  // Several values sit just outside what is allowed: index 3 with three vertices, 257 nodes, batch
  // end 2 with one triangle. Parent 0 on node 0 would make the node its own parent. The huge
  // counts check that a size is compared with the remaining bytes before it is used, without
  // overflowing on the way.
  const Case cases[] = {
      {"a triangle index past the vertices", kTrianglesAt + 4, 3, true},
      {"an edge index past the vertices", kEdgesAt + 2, 9, true},
      {"more than 65535 vertices", kVertexCountAt, 70000, false},
      {"a triangle count past the bytes", kVertexCountAt + 4, 0x7fffffff, false},
      {"a negative material count", kNodeCountAt + 4, -1, false},
      {"more than 256 nodes", kNodeCountAt, 257, false},
      {"a node parent not below the node", kParentAt, 0, false},
      {"a node name past the 256-byte buffer", kNameLengthAt, 300, false},
      {"a node name past the bytes", kNameLengthAt, 0x40000000, false},
      {"children that are not there", kChildrenAt, 1, false},
      {"a batch end past the triangles", kEndTriangleAt, 2, false},
  };
  const std::vector<uint8_t> good = SmallCache(10);
  {
    CMeshData mesh;
    // The unchanged bytes have to be accepted first, otherwise the refusals below would prove
    // nothing about the one field each case alters.
    ASSERT_TRUE(mesh.ReadXbnBytes(good.data(), good.size(), "good"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    if (c.asShort) {
      // Two bytes only: a 4-byte write at the triangle's last index would also overwrite half of
      // the flag count behind it. memcpy is used since the offsets are not aligned.
      const uint16_t v = static_cast<uint16_t>(c.value);
      std::memcpy(bytes.data() + c.at, &v, 2);
    } else {
      std::memcpy(bytes.data() + c.at, &c.value, 4);
    }
    CMeshData mesh;
    EXPECT_FALSE(mesh.ReadXbnBytes(bytes.data(), bytes.size(), "damaged"));
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_EQ(mesh.GetNodeCount(), 0);
  }
}

TEST(MeshCache, InfluencesOfUnskinnedBonesAndRangesOfOtherCountsAreRefused) {
  CMeshData mesh;
  FillSkinnedMesh(mesh);
  std::vector<uint8_t> bytes;
  // With two skinned bones the valid skin indices are 0 and 1, so 2 is the first one out of range.
  mesh.influences[2].skinIndex = 2;
  mesh.WriteXbnBytes(bytes);
  CMeshData read;
  EXPECT_FALSE(read.ReadXbnBytes(bytes.data(), bytes.size(), "influence"));

  FillSkinnedMesh(mesh);
  // Starting at 4 with a count of 2 would need influences 4 and 5, and the last one is 4.
  mesh.vertexRanges[3] = {4, 2};  // past the five influences
  mesh.WriteXbnBytes(bytes);
  EXPECT_FALSE(read.ReadXbnBytes(bytes.data(), bytes.size(), "range"));

  FillSkinnedMesh(mesh);
  // Three ranges for four vertices: a list that is not empty needs one range per vertex.
  mesh.vertexRanges.pop_back();
  mesh.WriteXbnBytes(bytes);
  EXPECT_FALSE(read.ReadXbnBytes(bytes.data(), bytes.size(), "ranges"));

  // No ranges at all is a mesh without vertex ranges, influences or not.
  FillSkinnedMesh(mesh);
  mesh.vertexRanges.clear();
  // The same vector served the refused caches above, so this read can succeed only if the writer
  // replaces the old contents instead of appending to them.
  mesh.WriteXbnBytes(bytes);
  ASSERT_TRUE(read.ReadXbnBytes(bytes.data(), bytes.size(), "no ranges"));
  EXPECT_TRUE(read.vertexRanges.empty());
  EXPECT_EQ(read.influences.size(), 5u);
}

}  // namespace

namespace {

TEST(MeshDemoData, TheBoxMeshBesideTheTemplatesReads) {
  const std::string text =
      test::ReadFile(std::filesystem::path(ENGINE_DATA_DIR) / "templates/props/box.mesh");
  CMeshData mesh;
  ASSERT_TRUE(test::ReadTextString(mesh, text, "box.mesh"));
  EXPECT_EQ(mesh.GetVertexCount(), 8);
  EXPECT_EQ(mesh.GetTriangleCount(), 12);
  // rfind with position 0 can match only at the very start, so this is a "starts with" test that
  // does not search the rest of the text.
  EXPECT_EQ(text.rfind("Version:\t9\nNoMesh:\tbox\n", 0), 0u);
}

}  // namespace
