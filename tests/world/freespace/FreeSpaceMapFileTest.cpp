// "freespacemap.data" on real files: the head-only file, the refusals of a missing file and another
// version, skipped kind codes, the round trip of every kind with groups, ladders, walls and sharers,
// and the damaged records that are left out (with the elements sharing their geometry) while the rest
// loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/save/SavegameNames.h"
#include "platform/karma/Karma.h"
#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/terrain/TerrainTile.h"

namespace {

// Little-endian fields written by hand.
struct CFileBytes {
  std::string data;
  CFileBytes& I32(int32_t value) {
    // The cast to unsigned comes before the shift so that a negative value gives up its plain
    // two's-complement bytes: -1 becomes four FF bytes, and 62 becomes 3E 00 00 00.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
    return *this;
  }
  CFileBytes& U16(uint16_t value) {
    data.push_back(static_cast<char>(value & 0xFF));
    data.push_back(static_cast<char>(value >> 8));
    return *this;
  }
  CFileBytes& U8(uint8_t value) {
    data.push_back(static_cast<char>(value));
    return *this;
  }
  CFileBytes& F32(float value) {
    uint32_t bits;
    // The bit pattern is copied, not converted, so the quiet NaN and the infinity used in the
    // damaged records reach the file unchanged.
    std::memcpy(&bits, &value, 4);
    return I32(static_cast<int32_t>(bits));
  }
  CFileBytes& Floats(std::initializer_list<float> values) {
    for (float v : values) F32(v);
    return *this;
  }
};

// One element record as the writer lays it out, with fields a test may spoil: a box (kind 0) or a face
// (kind 1) with one triangle over three vertices, or a face sharing the geometry of `source`.
struct CRecord {
  int32_t kind = 1;
  int32_t index = 1;
  int32_t source = -1;
  float localMax[3] = {10, 1, 10};
  float localMin[3] = {-10, -1, -10};
  // Row vectors: the last four numbers hold the translation, here (10, 0, 10). So matrix[13] is
  // the height and matrix[5] the y scale, the two entries the damaged-record test spoils.
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 10, 1};
  int32_t vertexCount = 3;
  int32_t triangleCount = 1;
  uint16_t triangle[3] = {0, 1, 2};
  // The end is exclusive: with one triangle, 1 is the last valid value and 2 already runs past the
  // triangles.
  uint16_t groupEnd = 1;

  // The order and width of the fields must match what the loader reads, because nothing in a
  // record states its length. Unspoiled, a face with its own geometry takes 204 bytes (131 common,
  // 73 geometry), a box 228 (24 more for its six floats), and a face that shares geometry just the
  // 131.
  std::string Bytes() const {
    CFileBytes b;
    b.I32(kind).I32(index).I32(source);
    for (float v : localMax) b.F32(v);
    for (float v : localMin) b.F32(v);
    for (float v : matrix) b.F32(v);
    b.U8(0).Floats({1, 1, 1}).U8(0).U8(7).I32(0).I32(0).I32(0);
    b.I32(0);  // in no group
    if (kind == 0) b.Floats({0, 0, 0, 2, 0.2f, 2});
    // A sharer ends here. Writing a geometry block for it as well would shift all the records that
    // follow.
    if (source != -1) return b.data;
    b.I32(vertexCount).I32(triangleCount).I32(1);
    b.U16(0).U16(groupEnd).U8(1).U8(1).U8(0);
    // With either count below 1 the arrays are omitted, but the counts and the triangle group are
    // still there. The loader is expected to find the next record directly after them, as the case
    // "triangles without vertices" shows by loading element 4.
    if (vertexCount < 1 || triangleCount < 1) return b.data;
    // Three vertices are written whatever a positive vertexCount claims, so a spoiled count
    // promises data that the file does not hold.
    b.Floats({-1, 0, -1, -1, 0, 1, 1, 0, 1});
    b.U16(triangle[0]).U16(triangle[1]).U16(triangle[2]);
    // The unit normal that the winding gives: the edges (0, 0, 2) and (2, 0, 2) from the first
    // vertex have the cross product (0, 4, 0), which points up.
    b.Floats({0, 1, 0});
    return b.data;
  }
};

// Seven bytes: the three letters without a terminating zero, then the version. The default is the
// version that the loader accepts.
std::string Header(int32_t version = 62) {
  CFileBytes b;
  b.data = "FSM";
  b.I32(version);
  return b.data;
}

// The marker stands where the next record's kind code would be, so 99 can't serve as a kind.
std::string EndMarker() {
  return CFileBytes().I32(99).data;
}

class FreeSpaceFile : public test::FreeSpaceFixture {
 protected:
  // The kinds of the loaded elements in list order: "box", "face", ... with "<" and the source index
  // for a sharer.
  std::string Kinds() {
    std::string kinds;
    static const char* kNames[] = {"box", "face", "convex", "terrain"};
    // The walk starts behind the head, which is a list anchor and not an element of the map. The
    // kind indexes kNames directly, so it must lie between 0 and 3.
    for (CFSMElement* e = Root()->Next.get(); e; e = e->Next.get()) {
      if (!kinds.empty()) kinds += " ";
      kinds += kNames[e->Kind];
      if (e->SourceIndex != -1) kinds += "<" + std::to_string(e->SourceIndex);
    }
    return kinds;
  }
};

TEST_F(FreeSpaceFile, AMapWithOnlyItsHeadIsElevenBytesAndLoadsEmpty) {
  const std::string bytes = SaveBytes();
  // The length is given because the text contains zero bytes; without it the string would end
  // after the 3E. The bytes are the letters, version 62 and the end marker 99 (hex 63).
  EXPECT_EQ(bytes, std::string("FSM\x3E\x00\x00\x00\x63\x00\x00\x00", 11));
  // The box is not in the saved file, so a count of 0 after loading proves that Load replaces the
  // old contents and doesn't add to them.
  AddBox({0, 0, 0}, {2, 2, 2});
  map_->Load(kFolder);
  ASSERT_NE(Root(), nullptr);
  EXPECT_EQ(map_->GetElementCount(), 0);
  EXPECT_TRUE(NewErrors().empty());
}

TEST_F(FreeSpaceFile, WithoutAHeadNothingIsWritten) {
  // Clear takes away the head too, unlike Reset, which leaves a bare one. Save then has to report
  // failure before it creates a file.
  map_->Clear();
  EXPECT_FALSE(map_->Save(kFolder));
  EXPECT_FALSE(std::filesystem::exists(DataPath()));
}

TEST_F(FreeSpaceFile, AMissingFileOrAnotherVersionLeavesTheMapEmptyWithItsMessage) {
  const struct {
    const char* what;
    std::string bytes;  // empty: no file
    const char* error;
  } cases[] = {
      {"no file", "", "Could not load freespacemap.data"},
      {"version 61", Header(61) + EndMarker(), "Wrong version of freespacemap.data"},
      {"cut inside the version", std::string("FSM\x3E\x00", 5), "Wrong version of freespacemap.data"},
  };
  // In the last case two of the version's four bytes are present. Filled up with zeros they would
  // read as 62, so the case shows that a short read is refused and not padded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a map holding one element; otherwise an empty result would not show
    // that a refused load also discards what was there.
    LoadBytes(Header() + CRecord{}.Bytes() + EndMarker());
    ASSERT_EQ(map_->GetElementCount(), 1);
    // The sound file just loaded has to go, or the "no file" case would read it again. The other
    // cases write their own file afterwards.
    std::filesystem::remove(DataPath());
    NewLines();
    if (c.bytes.empty()) {
      map_->Load(kFolder);
    } else {
      LoadBytes(c.bytes);
    }
    ASSERT_NE(Root(), nullptr);
    EXPECT_EQ(map_->GetElementCount(), 0);
    EXPECT_EQ(NewErrors(), std::vector<std::string>{c.error});
    // The grid cells must be emptied together with the list, since they also refer to elements.
    for (const auto& cell : map_->Cells) EXPECT_EQ(cell.Count(), 0);
  }
}

TEST_F(FreeSpaceFile, AnUnknownKindCodeIsSkippedAsFourBytes) {
  CRecord box;
  box.kind = 0;
  // One unknown code stands before the box and one after it. If the loader skipped more or less
  // than four bytes, the box or the end marker would be read from the wrong place.
  LoadBytes(Header() + CFileBytes().I32(7).data + box.Bytes() + CFileBytes().I32(7).data + EndMarker());
  EXPECT_EQ(Kinds(), "box");
  EXPECT_TRUE(NewErrors().empty());
}

TEST_F(FreeSpaceFile, EveryKindSavesLoadsAndSavesAgainToTheSameBytes) {
  // A ladder box with its markers, a wall box, two grouped boxes, a face and its sharer, a convex hull
  // and a terrain tile with a hole.
  CFSMBoxElement* ladder = AddBox({0, 10, 0}, {4, 20, 1}, Placed({100, 0, 100}));
  auto block = std::make_unique<CMatrixBlock>();
  block->SetMarkers(Placed({0, 0, 0}), Placed({0, 20, 0}), Placed({1, 0, 0}), Placed({1, 20, 0}));
  ASSERT_TRUE(ladder->SetLadderBlock(block));
  CFSMBoxElement* wall = AddBox({0, 5, 0}, {40, 10, 2}, Placed({300, 0, 100}));
  wall->KindFlags = CFSMElement::KIND_FLAG_WALL;
  wall->WallCornerXMin = 3;
  wall->WallNearDistance = 2.5f;
  auto group = std::make_unique<CFSMElementGroup>();
  group->Id = 4;
  group->GroupMatrix = Placed({500, 0, 500});
  // The group's box encloses both members in the shared frame: centres at x -10 and 10 with length
  // 20 cover -20 to 0 and 0 to 20, while y runs from 0 to 10 and z from -10 to 10.
  group->BoxMin = Vector(-20, 0, -10, 1);
  group->BoxMax = Vector(20, 10, 10, 1);
  CFSMElementGroup* merged = map_->AddGroup(std::move(group));
  merged->AddMember(AddBox({-10, 5, 0}, {20, 10, 20}, Placed({500, 0, 500})));
  merged->AddMember(AddBox({10, 5, 0}, {20, 10, 20}, Placed({500, 0, 500})));
  CMeshTemplate* face = FaceTemplate(50);
  AddMesh<CFSMFaceElement>(face, Placed({1000, 0, 1000}));
  CFSMFaceElement* sharer = AddMesh<CFSMFaceElement>(face, Placed({1200, 0, 1000}));
  // Indices count from 1 in list order: ladder 1, wall 2, the grouped boxes 3 and 4, the first
  // face 5. The expected "face<5" below depends on this order of adding.
  EXPECT_EQ(sharer->SourceIndex, 5);
  auto* cube = Template(2, {-5, -5, -5}, {5, 5, 5});
  {
    CMeshData& mesh = cube->GetMesh();
    // The bits of k choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
    // therefore (5, -5, 5). The triangles below index the corners by this numbering, two triangles
    // to each side of the cube.
    for (int k = 0; k < 8; ++k) {
      CVertex32 v{};
      v.x = (k & 1) ? 5.0f : -5.0f;
      v.y = (k & 2) ? 5.0f : -5.0f;
      v.z = (k & 4) ? 5.0f : -5.0f;
      mesh.vertices.push_back(v);
    }
    mesh.triangles = {{{0, 1, 3}}, {{0, 3, 2}}, {{4, 6, 7}}, {{4, 7, 5}}, {{0, 4, 5}}, {{0, 5, 1}},
                      {{2, 3, 7}}, {{2, 7, 6}}, {{0, 2, 6}}, {{0, 6, 4}}, {{1, 5, 7}}, {{1, 7, 3}}};
    CMeshMaterial material;
    // The exclusive end equals the number of triangles, so the single material covers the whole
    // cube.
    material.endTriangle = 12;
    material.obstacle = 2;
    material.environmentMaterial = 7;
    mesh.materials.push_back(material);
  }
  AddMesh<CFSMConvexElement>(cube, Placed({1500, 5, 1500}));
  ASSERT_TRUE(manager_->GetTerrain().CreateTile(2, 3));
  CTerrainTile* tile = manager_->GetTerrain().GetTile(2, 3);
  tile->SetHeight(4, 4, 12.0f);
  // The flag is added with an OR so that the cell's other flags stay as CreateTile left them.
  tile->GridCells[CTerrainTile::CellIndex(1, 2)].Flags |= CTerrainGridCell::kHoleMask;
  auto terrain = std::make_unique<CFSMTerrainElement>();
  terrain->Tile = tile;
  terrain->BuildGeometry(*map_);
  Add(std::move(terrain));
  Enter();

  const std::string first = SaveBytes();
  map_->Load(kFolder);
  EXPECT_TRUE(NewErrors().empty());
  EXPECT_EQ(Kinds(), "box box box box face face<5 convex terrain");
  const std::string second = SaveBytes();
  // Comparing whole files catches a stored field that loading drops or changes, without naming
  // each field. The checks after it look at values in memory.
  EXPECT_EQ(second, first);
  // What came back: the ladder's markers under its matrix, the wall's distances, the one group.
  CFSMElement* back = Root()->Next.get();
  ASSERT_NE(back->LadderBlock, nullptr);
  // The marker keeps its height of 20 in the ladder's own frame, while the ladder's placement at x
  // 100 appears in the block's location.
  EXPECT_FLOAT_EQ(back->LadderBlock->marker[1].m[3][1], 20.0f);
  EXPECT_FLOAT_EQ(back->LadderBlock->location.m[3][0], 100.0f);
  EXPECT_FLOAT_EQ(back->Next->WallNearDistance, 2.5f);
  ASSERT_EQ(map_->Groups.size(), 1u);
  EXPECT_EQ(map_->Groups[0]->Members.size(), 2u);
}

TEST_F(FreeSpaceFile, TwoMembersOfAGroupWriteItsDataOnceAndLoadAsOneGroupAgain) {
  auto made = std::make_unique<CFSMElementGroup>();
  made->Id = 9;
  made->GroupMatrix = Placed({200, 0, 200});
  made->BoxMin = Vector(-20, 0, -10, 1);
  made->BoxMax = Vector(20, 10, 10, 1);
  CFSMElementGroup* group = map_->AddGroup(std::move(made));
  group->AddMember(AddBox({-10, 5, 0}, {20, 10, 20}, Placed({200, 0, 200})));
  group->AddMember(AddBox({10, 5, 0}, {20, 10, 20}, Placed({200, 0, 200})));
  // Records of 171 bytes, the first with 108 bytes of group data: 7 + 279 + 171 + 4.
  EXPECT_EQ(SaveBytes().size(), 461u);
  // Twice: a load starts from an empty group table.
  for (int load = 0; load < 2; ++load) {
    map_->Load(kFolder);
    ASSERT_EQ(map_->Groups.size(), 1u);
    CFSMElementGroup* loaded = map_->Groups[0].get();
    EXPECT_EQ(loaded->Id, 9);
    ASSERT_EQ(loaded->Members.size(), 2u);
    EXPECT_FLOAT_EQ(loaded->GroupMatrix.m[3][0], 200.0f);
    EXPECT_FLOAT_EQ(loaded->BoxMax.x, 20.0f);
    // One box in the world for both, reporting the first member.
    CFSMElement* first = Root()->Next.get();
    EXPECT_EQ(first->Group, loaded);
    EXPECT_EQ(first->Next->Group, loaded);
    // The members have no model of their own, because the group's single model stands for both. A
    // model for each would put the same space into the physics world twice.
    EXPECT_EQ(first->Model, nullptr);
    EXPECT_EQ(first->Next->Model, nullptr);
    ASSERT_NE(loaded->Model, nullptr);
    EXPECT_EQ(McdModelGetUserData(loaded->Model), &first->UserData);
  }
}

TEST_F(FreeSpaceFile, ASharerStoresItsSourcesIndexAndNoGeometry) {
  CMeshTemplate* face = FaceTemplate(20);
  AddMesh<CFSMFaceElement>(face, Placed({100, 0, 100}));
  const size_t one = SaveBytes().size();
  CFSMFaceElement* sharer = AddMesh<CFSMFaceElement>(face, Placed({300, 0, 100}));
  ASSERT_EQ(sharer->SourceIndex, 1);
  const size_t two = SaveBytes().size();
  // The common part, the in-group word and no geometry block.
  EXPECT_EQ(two - one, 131u);
  map_->Load(kFolder);
  CFSMElement* source = Root()->Next.get();
  CFSMElement* loaded = source->Next.get();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->SourceIndex, 1);
  EXPECT_EQ(loaded->GetGeometrySource(), source);
  EXPECT_TRUE(loaded->Vertices.empty());
  ASSERT_NE(loaded->Model, nullptr);
  // Sharing extends to the physics engine: both models use the same geometry handle, and the
  // source counts its sharer. The source must therefore outlive the elements that refer to it.
  EXPECT_EQ(McdModelGetGeometry(loaded->Model), McdModelGetGeometry(source->Model));
  EXPECT_EQ(source->SharerCount, 1);
}

TEST_F(FreeSpaceFile, ADamagedRecordIsLeftOutWithItsSharersAndTheRestLoads) {
  // Element 1 a box, 2 a face, 3 a face sharing 2's geometry, 4 a box.
  const auto file = [](const std::function<void(CRecord&, CRecord&, CRecord&, CRecord&)>& spoil,
                       size_t cut = 0) {
    CRecord a, b, c, d;
    a.kind = 0;
    b.index = 2;
    c.index = 3;
    c.source = 2;
    d.kind = 0;
    d.index = 4;
    spoil(a, b, c, d);
    std::string bytes = Header() + a.Bytes() + b.Bytes() + c.Bytes() + d.Bytes();
    // The cut falls in the last record's normal: 10 of its 12 bytes are lost. No end marker is
    // added, so the file really stops inside the record.
    if (cut) bytes.resize(bytes.size() - cut);
    return cut ? bytes : bytes + EndMarker();
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Two kinds of damage are told apart. Bad content in a record of readable length costs that
  // element and its sharers, and loading goes on. An impossible count or a cut leaves the next
  // record's start unknown, so loading stops and keeps what came before. A vertexCount of 1 << 28,
  // at 12 bytes a vertex, would need 3 GiB. The height 1e38 is finite, so a test for NaN and
  // infinity alone would let it through.
  const struct {
    const char* what;
    std::string bytes;
    const char* loaded;
    const char* error;  // a piece of the first error line
    size_t errors;      // with one more for each sharer left out
  } cases[] = {
      {"sound", file([](CRecord&, CRecord&, CRecord&, CRecord&) {}), "box face face<2 box", nullptr, 0},
      {"a triangle index past the vertices",
       file([](CRecord&, CRecord& b, CRecord&, CRecord&) { b.triangle[2] = 3; }), "box box",
       "element 2 is left out: a triangle names a vertex", 2},
      {"a triangle group past the triangles",
       file([](CRecord&, CRecord& b, CRecord&, CRecord&) { b.groupEnd = 2; }), "box box",
       "element 2 is left out: a triangle group runs past", 2},
      {"triangles without vertices",
       file([](CRecord&, CRecord& b, CRecord&, CRecord&) { b.vertexCount = 0; }), "box box",
       "element 2 is left out", 2},
      {"a matrix that is no number",
       file([&](CRecord& a, CRecord&, CRecord&, CRecord&) { a.matrix[5] = nan; }), "face face<1 box",
       "element 1 is left out", 1},
      {"a place beyond the world",
       file([](CRecord& a, CRecord&, CRecord&, CRecord&) { a.matrix[13] = 1e38f; }), "face face<1 box",
       "element 1 is left out: its matrix, box or centre reaches beyond the world", 1},
      {"a box that is no number",
       file([&](CRecord&, CRecord&, CRecord&, CRecord& d) { d.localMax[1] = inf; }), "box face face<2",
       "element 4 is left out", 1},
      {"a source that is not before it", file([](CRecord&, CRecord&, CRecord& c, CRecord&) { c.source = 4; }),
       "box face box", "element 3 is left out: the element whose geometry it shares is not among", 1},
      {"a source of another kind", file([](CRecord&, CRecord&, CRecord& c, CRecord&) { c.source = 1; }),
       "box face box", "element 3 is left out: the element whose geometry it shares is of another kind", 1},
      {"a vertex count larger than the file",
       file([](CRecord&, CRecord& b, CRecord&, CRecord&) { b.vertexCount = 1 << 28; }), "box",
       "damaged at element record 2 (index 2)", 1},
      {"a negative triangle count",
       file([](CRecord&, CRecord& b, CRecord&, CRecord&) { b.triangleCount = -1; }), "box",
       "damaged at element record 2 (index 2)", 1},
      {"cut inside the last record", file([](CRecord&, CRecord&, CRecord&, CRecord&) {}, 10),
       "box face face<2", "damaged at element record 4 (index 4)", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewLines();
    LoadBytes(c.bytes);
    EXPECT_EQ(Kinds(), c.loaded);
    const std::vector<std::string> errors = NewErrors();
    if (!c.error) {
      EXPECT_TRUE(errors.empty());
      continue;
    }
    // When element 2 is dropped, element 3 loses its source and gets a line of its own, hence 2.
    // After a stop at record 2 there is one line, as the later records are never looked at. The
    // assertion also guards the reads of errors[0].
    ASSERT_EQ(errors.size(), c.errors);
    EXPECT_NE(errors[0].find("freespacemap.data"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    // What loaded is sound: every element with geometry has its model, none refers to a dropped one.
    for (CFSMElement* e = Root()->Next.get(); e; e = e->Next.get()) {
      EXPECT_NE(e->Model, nullptr);
      if (e->SourceIndex != -1) EXPECT_EQ(e->GetGeometrySource()->Index, e->SourceIndex);
    }
  }
}

TEST_F(FreeSpaceFile, TheSavegameGroupReloadsTheMapOfTheScenesFolderOnlyWhenReading) {
  AddBox({0, 0, 0}, {2, 2, 2});
  SaveBytes();
  // The file stays on disk while the map is emptied, so an element found later can only have come
  // from a reload.
  map_->Reset();
  SetSavegameScenePath(kFolder);
  // With 0, the writing direction, the map must stay untouched although a valid file is waiting; 1
  // makes the same call load it.
  map_->LoadFromSceneDirIfEnabled(0);
  EXPECT_EQ(map_->GetElementCount(), 0);
  map_->LoadFromSceneDirIfEnabled(1);
  EXPECT_EQ(map_->GetElementCount(), 1);
  // A savegame's folder that leaves the mounts is not read.
  NewLines();
  // The first ".." cancels "scenes" and the second climbs above the mounted folder. The refusal
  // gives one error line and still empties the map, which held one element.
  SetSavegameScenePath("scenes\\..\\..\\Map.scene");
  map_->LoadFromSceneDirIfEnabled(1);
  EXPECT_EQ(map_->GetElementCount(), 0);
  ASSERT_EQ(NewErrors().size(), 1u);
  // The scene path is set through a free function and does not belong to the fixture, so the
  // refused path is replaced before the test ends.
  SetSavegameScenePath("");
}

}  // namespace
