// "aimap.data" on real files: the empty map's 58 bytes, the refusals of a wrong magic and another
// version, run-time bits dropped on loading, a map with tiles, bridges, links and octree that saves,
// loads and saves to the same bytes, and damaged files (cut short, counts and numbers outside their
// arrays, chains in a circle) that leave the map empty with "Broken AIMap file".
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/world/aimap/AIMapFixture.h"

namespace test {
namespace {

// Little-endian fields written by hand.
struct CBytes {
  std::string data;
  CBytes& I32(int32_t value) {
    // The value is shifted as unsigned and the cast keeps the low byte, so 8 is stored as 08 00 00
    // 00 and -1 as four 0xFF bytes.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
    return *this;
  }
  CBytes& U16(uint16_t value) {
    data.push_back(static_cast<char>(value & 0xFF));
    data.push_back(static_cast<char>(value >> 8));
    return *this;
  }
  CBytes& U8(uint8_t value) {
    data.push_back(static_cast<char>(value));
    return *this;
  }
  CBytes& F32(float value) {
    uint32_t bits;
    // Copying the bit pattern lets NaN and infinity reach the file unchanged; the spoilt bounds
    // cases depend on that.
    std::memcpy(&bits, &value, 4);
    return I32(static_cast<int32_t>(bits));
  }
  CBytes& Floats(std::initializer_list<float> values) {
    for (float v : values) F32(v);
    return *this;
  }
};

// Sixteen bytes in the file. `tile` is a number in the map's tile array, `next` a number in the
// owning tile's bridge array, with -1 ending the chain.
struct CBridgeRecord {
  int32_t tile, column, row, next;
};
// The three fields the tests vary in a 44-byte record; CTileRecord::Bytes fills the rest with
// constants.
struct CLinkRecord {
  int32_t other, group, reverse;
};
// Seven bytes in the file but eight in memory because of padding, so it has to be written field by
// field. `link` counts from 1 into the tile's entries, and 0 means no entry.
struct CNodeRecord {
  uint32_t word;
  uint16_t link;
  uint8_t wall;
};
// Five bytes in the file. `first` is the number of the bridge that starts a node's chain.
struct CEntryRecord {
  int32_t first;
  uint8_t direction;
};

// One tile record as the writer lays it out, with fields a test may spoil.
struct CTileRecord {
  // Minimum x, y, z, w, then maximum x, y, z, w; element 4 is therefore the maximum x.
  float bounds[8] = {0, 5, 0, 1, 10, 30, 10, 1};
  int32_t columns = 2, rows = 1;
  int32_t cells = -1;  // -1: columns x rows
  std::vector<int32_t> grid{0, 1};
  std::vector<CBridgeRecord> bridges{{1, 0, 0, -1}};
  std::vector<CLinkRecord> links{{1, 0, 0}};
  // The first node uses link 1, the single entry below; the second uses 0. A link of 2 would
  // already lie past the table.
  std::vector<CNodeRecord> nodes{{0x8000u | 1000u, 1, 3}, {2000u, 0, 255}};
  std::vector<CEntryRecord> entries{{0, 128}};

  // The fixed fields and the cell count take 68 bytes and the grid 4 per cell, so the bridge count
  // of a one-cell tile starts at byte 72. The bridge count patch in the damage test relies on this
  // layout.
  std::string Bytes() const {
    CBytes b;
    for (float v : bounds) b.F32(v);
    b.Floats({0, 0}).I32(columns).I32(rows).Floats({1, 0, 0, 1});
    // With columns -2 and rows -1 the product is still 2 and agrees with the two grid numbers, so
    // that case can be refused for its signs but not for its count.
    b.I32(cells == -1 ? columns * rows : cells);
    for (int32_t n : grid) b.I32(n);
    // The array counts come from the vectors and always agree with the records written. A false
    // bridge count has to be patched into the finished bytes.
    b.I32(static_cast<int32_t>(bridges.size()));
    for (const CBridgeRecord& r : bridges) b.I32(r.tile).I32(r.column).I32(r.row).I32(r.next);
    b.I32(static_cast<int32_t>(links.size()));
    for (const CLinkRecord& l : links)
      b.I32(l.other).I32(l.group).Floats({0, 1, 0, 1}).I32(l.reverse).I32(1).I32(0).I32(0).I32(0);
    b.I32(static_cast<int32_t>(nodes.size()));
    for (const CNodeRecord& n : nodes) b.I32(static_cast<int32_t>(n.word)).U16(n.link).U8(n.wall);
    b.I32(static_cast<int32_t>(entries.size()));
    for (const CEntryRecord& e : entries) b.I32(e.first).U8(e.direction);
    return b.data;
  }
};

// A file of two tiles joined by a bridge, a tile index with a null entry and a one-leaf octree.
struct CMapFile {
  // The explicit length keeps the terminating zero, which belongs to the six-byte magic.
  std::string magic{"aimap\0", 6};
  int32_t version = 8;
  float bounds[8] = {-10, 0, -10, 1, 40, 50, 40, 1};
  std::vector<CTileRecord> tiles = {CTileRecord{}, Second()};
  int32_t tileCount = -1;  // -1: the records'
  std::vector<int32_t> index{0, 1, -1};
  struct COctree {
    int32_t first, count;
    std::vector<int32_t> children;
  };
  // The node covers all three index entries, so a count of 4 runs past them. A child of 0 means
  // none: node 0 is the root and can be nobody's child.
  std::vector<COctree> octree{{0, 3, {0, 0, 0, 0, 0, 0, 0, 0}}};

  // One cell, one node and a link back to tile 0. With no entries in this tile, its node must
  // carry link 0.
  static CTileRecord Second() {
    CTileRecord t;
    t.columns = 1;
    t.grid = {0};
    t.bridges = {};
    t.links = {{0, 0, 0}};
    t.nodes = {{3000u, 0, 0}};
    t.entries = {};
    return t;
  }
  std::string Bytes() const {
    CBytes b;
    // This assigns rather than appends, so it has to come before the other fields.
    b.data = magic;
    b.I32(version);
    for (float v : bounds) b.F32(v);
    b.I32(2);
    b.I32(tileCount == -1 ? static_cast<int32_t>(tiles.size()) : tileCount);
    for (const CTileRecord& t : tiles) b.data += t.Bytes();
    b.I32(static_cast<int32_t>(index.size()));
    for (int32_t n : index) b.I32(n);
    b.I32(static_cast<int32_t>(octree.size()));
    for (const COctree& node : octree) {
      b.I32(node.first).I32(node.count);
      for (int32_t c : node.children) b.I32(c);
    }
    return b.data;
  }
};

class AIMapFileTest : public AIMapFixture {
 protected:
  std::string DataPath() const { return Path("Scenes/Map.scene/aimap.data"); }
  // The check is an EXPECT because a fatal gtest assertion cannot be used in a function that
  // returns a value. After a failed save the bytes returned are whatever the path holds.
  std::string SaveBytes() {
    EXPECT_TRUE(map_->Save(kFolder));
    return ReadFile(DataPath());
  }
  // Overwrites the file SaveBytes writes, then loads into the same map. Whatever the map held
  // before stays in place until Load drops it, so tests fill the map first to prove the clearing.
  void LoadBytes(const std::string& bytes) {
    Put("Scenes/Map.scene/aimap.data", bytes);
    map_->Load(kFolder);
  }
  // Takes the pending log lines and keeps those of type 1. The other lines are consumed too, so a
  // second call reports just what was logged in between.
  std::vector<std::string> NewErrors() {
    std::vector<std::string> errors;
    for (auto& [type, text] : NewLines())
      if (type == 1) errors.push_back(text);
    return errors;
  }
  // Bounds count as well as the arrays: an emptied map must not keep the valid box of the map it
  // held before.
  bool IsEmpty() const {
    return map_->Tiles.empty() && map_->TileIndex.Count() == 0 && map_->OctreeNodes.Count() == 0 &&
           !map_->Bounds.IsValid();
  }
  // Two tiles joined both ways, a chain of two bridges at one node, a wall direction, run-time bits on
  // a node, the octree built over them.
  void BuildJoinedMap() {
    CAIMapTile* a = AddTile(MakeTile({"oob", "o.o"}, 0.0f, 0.0f));
    CAIMapTile* b = AddTile(MakeTile({"oo", "oo"}, 15.0f, 0.0f));
    // Sized before any address is taken: the chain and the link entry point into this vector, and
    // growing it later would leave them dangling.
    a->Bridges.resize(2);
    a->Bridges[0] = {b, 0, 0, &a->Bridges[1]};
    a->Bridges[1] = {b, 0, 1, nullptr};
    CAIMapNode& edge = *a->GetNode(2, 0);
    edge.Word |= CAIMapNode::kBorderBit | 0x00FF0000u;  // run-time bits: never stored across a load
    edge.WallDistance = 0;
    CAIMapLinkEntry* link = a->EnsureNodeLink(edge);
    link->FirstBridge = &a->Bridges[0];
    link->Direction = EncodeDirectionByte(0, 1);
    // This entry gets a direction but no bridge, so the save also meets a link entry outside the
    // chain case.
    b->EnsureNodeLink(*b->GetNode(0, 1))->Direction = 7;
    CAIMapTileLink ab;
    ab.OtherTile = b;
    ab.Group = 0;
    ab.Colour = Vector(0.25f, 0.5f, 0.75f, 1.0f);
    ab.Reverse = 0;
    ab.HereColumn = 2;
    ab.HereRow = 0;
    ab.ThereColumn = 0;
    ab.ThereRow = 0;
    a->TileLinks.Add(ab);
    // The copy changes just the target. Reverse 0 suits both directions because each tile holds a
    // single link, at index 0.
    CAIMapTileLink ba = ab;
    ba.OtherTile = a;
    b->TileLinks.Add(ba);
    map_->LayerGroupCount = 1;
    map_->Bounds.Set(CVector3(-30, -20, -30), CVector3(55, 60, 40));
    map_->Bounds.min.w = 0.0f;  // carried along, never read
    map_->Bounds.max.w = 2.0f;
    map_->BuildOctree();
    // Appended after BuildOctree so that it becomes the third index entry, which the load test
    // reads back as null.
    map_->TileIndex.Add(nullptr);
    // Discards what building logged, so the next NewErrors reports the load alone.
    NewLines();
  }
};

TEST_F(AIMapFileTest, AnEmptyMapIs58BytesAndLoadsEmpty) {
  const std::string bytes = SaveBytes();
  ASSERT_EQ(bytes.size(), 58u);
  // Six bytes of magic and version 8 in little-endian order. The length is given because the text
  // contains zeros.
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x61\x69\x6D\x61\x70\x00\x08\x00\x00\x00", 10));
  float minX, maxX;
  // The bounds start at byte 10, after magic and version; the maximum follows 16 bytes later,
  // after the four floats of the minimum.
  std::memcpy(&minX, bytes.data() + 10, 4);
  std::memcpy(&maxX, bytes.data() + 26, 4);
  EXPECT_EQ(minX, FLT_MAX);
  EXPECT_EQ(maxX, -FLT_MAX);
  // Four 32-bit fields remain after the bounds, all 0: 42 + 16 = 58 bytes.
  EXPECT_EQ(bytes.substr(42), std::string(16, '\0'));
  AddTile(MakeTile({"o"}));
  map_->Load(kFolder);
  EXPECT_TRUE(IsEmpty());
  EXPECT_TRUE(NewErrors().empty());
}

TEST_F(AIMapFileTest, AMapSavesLoadsAndSavesToTheSameBytes) {
  BuildJoinedMap();
  const std::string first = SaveBytes();
  map_->Load(kFolder);
  EXPECT_TRUE(NewErrors().empty());
  ASSERT_EQ(map_->Tiles.size(), 2u);
  CAIMapTile* a = map_->Tiles[0].get();
  CAIMapTile* b = map_->Tiles[1].get();
  EXPECT_EQ(map_->LayerGroupCount, 1);
  EXPECT_EQ(map_->Bounds.max.w, 2.0f);
  EXPECT_EQ(GetAIMapHeightMinimum(), -20.0f) << "the height range follows the loaded bounds";
  EXPECT_EQ(GetAIMapHeightMaximum(), 60.0f);
  // The pointers are back: the grid, the bridge chain to the other tile, the links.
  ASSERT_EQ(a->Columns, 3);
  ASSERT_EQ(a->Rows, 2);
  EXPECT_EQ(a->GetNode(1, 1), nullptr);
  const CAIMapNode* edge = a->GetNode(2, 0);
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->Word & CAIMapNode::kRuntimeMask, 0u);
  EXPECT_TRUE(edge->IsBorder());
  EXPECT_EQ(edge->WallDistance, 0);
  const CAIMapLinkEntry* link = a->GetNodeLink(*edge);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Direction, 192);
  ASSERT_NE(link->FirstBridge, nullptr);
  EXPECT_EQ(link->FirstBridge->TargetTile, b);
  ASSERT_NE(link->FirstBridge->Next, nullptr);
  EXPECT_EQ(link->FirstBridge->Next->TargetRow, 1);
  EXPECT_EQ(link->FirstBridge->Next->Next, nullptr);
  ASSERT_EQ(a->TileLinks.Count(), 1);
  EXPECT_EQ(a->TileLinks[0].OtherTile, b);
  EXPECT_EQ(b->TileLinks[0].OtherTile, a);
  EXPECT_EQ(a->TileLinks[0].Colour.y, 0.5f);
  EXPECT_EQ(a->TileLinks[0].CrossingWeight, 0.0f);
  EXPECT_TRUE(a->StoredLinkTiles.empty());
  ASSERT_EQ(map_->OctreeNodes.Count(), 1);
  ASSERT_EQ(map_->TileIndex.Count(), 3);
  EXPECT_EQ(map_->TileIndex[0], a);
  EXPECT_EQ(map_->TileIndex[2], nullptr);
  EXPECT_EQ(map_->LookupTiles(CVector3(5, 10, 5)).size(), 2u);
  // Loading drops the run-time bits, so only those differ from the first file; the second save is the
  // same as the first apart from them, and a third is the same as the second.
  const std::string second = SaveBytes();
  ASSERT_EQ(second.size(), first.size());
  int differing = 0;
  // Each comparison adds 0 or 1. The stored 0x00FF0000 bits occupy the third byte of the
  // little-endian word, which is 0xFF in the first file and 0 in the second.
  for (size_t i = 0; i < first.size(); ++i) differing += first[i] != second[i];
  EXPECT_EQ(differing, 1) << "the word's third byte";
  map_->Load(kFolder);
  EXPECT_EQ(SaveBytes(), second);
}

TEST_F(AIMapFileTest, NodeCountsFollowTheGridAndBridgeCountsTheReachableChains) {
  // Three node records of which the grid names the first, four bridges of which the chain of that
  // node reaches the first and the third.
  auto tile = std::make_unique<CAIMapTile>();
  tile->Columns = 2;
  tile->Rows = 2;
  // Sized first, since the grid holds addresses of these nodes.
  tile->Nodes.resize(3);
  tile->Grid.Add(&tile->Nodes[0]);
  for (int i = 0; i < 3; ++i) tile->Grid.Add(nullptr);
  tile->Bridges.resize(4);
  tile->Bridges[0].Next = &tile->Bridges[2];
  // Bridge 3 points to itself and is reached from node 1, which the grid does not name. Following
  // that chain on saving would raise the count to 4 or never end.
  tile->Bridges[3].Next = &tile->Bridges[3];
  tile->EnsureNodeLink(tile->Nodes[0])->FirstBridge = &tile->Bridges[0];
  tile->EnsureNodeLink(tile->Nodes[1])->FirstBridge = &tile->Bridges[3];
  AddTile(std::move(tile));
  AddTile(MakeTile({"..", ".."}));
  const std::string bytes = SaveBytes();
  map_->Load(kFolder);
  ASSERT_EQ(map_->Tiles.size(), 2u);
  EXPECT_EQ(map_->Tiles[0]->Nodes.size(), 1u) << "one past the highest node number of the grid";
  EXPECT_EQ(map_->Tiles[0]->Bridges.size(), 3u) << "one past the highest reachable bridge";
  EXPECT_EQ(map_->Tiles[1]->Nodes.size(), 0u);
  EXPECT_EQ(map_->Tiles[1]->Bridges.size(), 0u);
  EXPECT_EQ(SaveBytes(), bytes);
}

TEST_F(AIMapFileTest, RunTimeBitsOfAStoredWordLoadClear) {
  CMapFile file;
  // Clearing the upper half of 0xABCD8123 leaves 0x8123; bit 15 belongs to the stored part and
  // survives.
  file.tiles[0].nodes[0].word = 0xABCD8123u;
  LoadBytes(file.Bytes());
  ASSERT_EQ(map_->Tiles.size(), 2u);
  EXPECT_EQ(map_->Tiles[0]->GetNode(0, 0)->Word, 0x8123u);
  EXPECT_EQ(map_->Tiles[0]->GetNode(0, 0)->WallDistance, 3);
  EXPECT_EQ(map_->Tiles[0]->Bridges[0].TargetTile, map_->Tiles[1].get());
  EXPECT_TRUE(NewErrors().empty());
}

TEST_F(AIMapFileTest, AWrongMagicIsBrokenAndAnotherVersionIsOutdated) {
  struct {
    std::function<void(CMapFile&)> spoil;
    const char* message;
  } cases[] = {
      {[](CMapFile& f) { f.version = 7; }, "Outdatad version of AIMap file, please generate the map again"},
      {[](CMapFile& f) { f.version = 9; }, "Outdatad version of AIMap file, please generate the map again"},
      {[](CMapFile& f) { f.magic = "aimapX"; }, "Broken AIMap file"},
      {[](CMapFile& f) { f.magic = "AIMAP" + std::string(1, '\0'); }, "Broken AIMap file"},
  };
  for (const auto& c : cases) {
    // Refills the map and empties the log every round, so both checks below speak of this case's
    // load.
    BuildJoinedMap();
    CMapFile file;
    c.spoil(file);
    LoadBytes(file.Bytes());
    EXPECT_TRUE(IsEmpty()) << c.message;
    EXPECT_EQ(NewErrors(), std::vector<std::string>{c.message});
  }
}

TEST_F(AIMapFileTest, NumbersAndCountsOutsideTheirArraysBreakTheFileAndLeaveTheMapEmpty) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct {
    const char* what;
    // Null marks the control case, which shows that the file loads when nothing is spoilt.
    std::function<void(CMapFile&)> spoil;
    // The second tile's bridge count (after its 72 bytes of fixed fields and grid) set to this.
    int32_t bridgeCount = 0;
  } cases[] = {
      {"none (the unspoilt file loads)", nullptr},
      {"grid count not columns x rows", [](CMapFile& f) { f.tiles[0].cells = 3; }},
      {"negative columns", [](CMapFile& f) { f.tiles[0].columns = -2, f.tiles[0].rows = -1; }},
      {"node number past the node array", [](CMapFile& f) { f.tiles[0].grid[1] = 2; }},
      {"node number below -1", [](CMapFile& f) { f.tiles[0].grid[1] = -2; }},
      {"next bridge past the bridges", [](CMapFile& f) { f.tiles[0].bridges[0].next = 1; }},
      {"a chain in a circle", [](CMapFile& f) { f.tiles[0].bridges[0].next = 0; }},
      {"a longer circle",
       [](CMapFile& f) {
         // The chain runs 0, 1, 2, 1 and never returns to bridge 0, so comparing with the starting
         // bridge alone would not detect the circle.
         f.tiles[0].bridges = {{1, 0, 0, 1}, {1, 0, 0, 2}, {1, 0, 0, 1}};
       }},
      {"bridge target past the tiles", [](CMapFile& f) { f.tiles[0].bridges[0].tile = 2; }},
      {"link entry's bridge past the bridges", [](CMapFile& f) { f.tiles[0].entries[0].first = 1; }},
      {"node link number past the link table", [](CMapFile& f) { f.tiles[0].nodes[1].link = 2; }},
      {"tile link to a tile past the tiles", [](CMapFile& f) { f.tiles[1].links[0].other = 5; }},
      {"tile index entry past the tiles", [](CMapFile& f) { f.index[1] = 2; }},
      {"octree entries past the index", [](CMapFile& f) { f.octree[0].count = 4; }},
      {"octree child before its parent", [](CMapFile& f) { f.octree[0].children[3] = -1; }},
      {"octree child that is itself",
       [](CMapFile& f) {
         // Node 0 has no children here, so the faulty node 1 is not reachable from the root. The
         // check has to visit every stored node, not just walk down the tree.
         f.octree.push_back({0, 0, {0, 0, 0, 0, 0, 0, 0, 0}});
         f.octree[1].children[0] = 1;
       }},
      {"octree child past the nodes", [](CMapFile& f) { f.octree[0].children[7] = 1; }},
      {"more tiles than the bytes hold", [](CMapFile& f) { f.tileCount = 1000000; }},
      {"a bridge count the bytes cannot hold", [](CMapFile&) {}, 0x10000000},
      {"a negative bridge count", [](CMapFile&) {}, -1},
      {"a bounds value that is no number", [](CMapFile& f) { f.tiles[1].bounds[4] = kNaN; }},
      {"map bounds that are infinite",
       [](CMapFile& f) { f.bounds[0] = -std::numeric_limits<float>::infinity(); }},
  };
  for (const auto& c : cases) {
    BuildJoinedMap();
    CMapFile file;
    if (c.spoil) c.spoil(file);
    std::string bytes = file.Bytes();
    if (c.bridgeCount != 0) {
      // Magic, version, bounds and two counts make 50 bytes, the first tile takes 171, and 72 more
      // lead to the second tile's bridge count: byte 293. The large count, 0x10000000 records of
      // 16 bytes, is 2^32 bytes and would wrap to 0 in 32-bit arithmetic.
      const size_t at = 6 + 4 + 32 + 4 + 4 + file.tiles[0].Bytes().size() + 72;
      std::memcpy(bytes.data() + at, &c.bridgeCount, 4);
    }
    LoadBytes(bytes);
    if (!c.spoil) {
      EXPECT_EQ(map_->Tiles.size(), 2u);
      EXPECT_TRUE(NewErrors().empty());
      continue;
    }
    EXPECT_TRUE(IsEmpty()) << c.what;
    EXPECT_EQ(NewErrors(), std::vector<std::string>{"Broken AIMap file"}) << c.what;
  }
}

TEST_F(AIMapFileTest, EveryFileCutShortIsBroken) {
  const std::string whole = CMapFile().Bytes();
  // Tries every proper prefix, from the file of no bytes to the one lacking its last byte.
  for (size_t size = 0; size < whole.size(); ++size) {
    // Gives the load something to clear; without it the map would already be empty from the round
    // before.
    AddTile(MakeTile({"o"}));
    LoadBytes(whole.substr(0, size));
    ASSERT_TRUE(IsEmpty()) << size;
    ASSERT_EQ(NewErrors(), std::vector<std::string>{"Broken AIMap file"}) << size;
  }
  LoadBytes(whole);
  EXPECT_EQ(map_->Tiles.size(), 2u);
}

TEST_F(AIMapFileTest, AMissingFileOrAnUnopenableTargetSaysNothing) {
  AddTile(MakeTile({"o"}));
  // Unlike a file of no bytes, which is reported as broken, an absent file empties the map without
  // a log line of any type.
  map_->Load("scenes\\Nowhere.scene");
  EXPECT_TRUE(IsEmpty());
  EXPECT_TRUE(NewLines().empty());
  // The file system tells of the unknown mount; the map adds nothing.
  AddTile(MakeTile({"o"}));
  EXPECT_FALSE(map_->Save("nomount\\Map.scene"));
  for (auto& [type, line] : NewLines()) EXPECT_EQ(line.find("AIMap"), std::string::npos) << line;
  EXPECT_FALSE(std::filesystem::exists(DataPath()));
}

}  // namespace
}  // namespace test
