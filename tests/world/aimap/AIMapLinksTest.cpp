// The AI map's connectivity passes on hand-made tiles: tile links between close boxes, bridges between
// border nodes (distance, height and "Z aligned" limits), dropping links without bridges, link groups
// of chains, rings and separate clusters, wall directions from a real free-space wall in an ODE world and
// their agreement rule, and wall distances across the grid and bridges.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mesh/MeshTemplate.h"
#include "tests/world/aimap/AIMapFixture.h"
#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"

namespace {

// The fixture's tile picture for fixtures of other kinds.
struct TilePicture : test::AIMapFixture {
  using test::AIMapFixture::MakeTile;
};

class AIMapLinks : public test::AIMapFixture {
 protected:
  // A tile of one node at (x, height, z).
  CAIMapTile* Single(float x, float z, float height = 10.0f) {
    CAIMapTile* tile = AddTile(MakeTile({"o"}, x - 2.5f, z));
    tile->GetNode(0, 0)->SetHeight(height);
    return tile;
  }
  // A tile without nodes whose box runs from min to max.
  CAIMapTile* Box(const CVector3& min, const CVector3& max) {
    CAIMapTile* tile = AddTile(MakeTile({}));
    tile->Bounds.Set(min, max);
    return tile;
  }
  // Paired tile link records, as the link pass makes them.
  static void Join(CAIMapTile* a, CAIMapTile* b) {
    CAIMapTileLink toB;
    toB.OtherTile = b;
    toB.Reverse = b->TileLinks.Count();
    a->TileLinks.Add(toB);
    CAIMapTileLink toA;
    toA.OtherTile = a;
    toA.Reverse = a->TileLinks.Count() - 1;
    b->TileLinks.Add(toA);
  }
  // Every record with a reverse index names a record that names it back.
  void ExpectReversesPairUp() const {
    for (const auto& tile : map_->Tiles) {
      for (int32_t k = 0; k < tile->TileLinks.Count(); ++k) {
        const CAIMapTileLink& link = tile->TileLinks[k];
        if (link.Reverse < 0) continue;
        ASSERT_LT(link.Reverse, link.OtherTile->TileLinks.Count());
        const CAIMapTileLink& back = link.OtherTile->TileLinks[link.Reverse];
        EXPECT_EQ(back.OtherTile, tile.get());
        EXPECT_EQ(back.Reverse, k);
      }
    }
  }
  int32_t LinkTo(const CAIMapTile* from, const CAIMapTile* to) const {
    for (int32_t k = 0; k < from->TileLinks.Count(); ++k)
      if (from->TileLinks[k].OtherTile == to) return k;
    return -1;
  }
};

// --- Tile links ----------------------------------------------------------------------------------------

TEST_F(AIMapLinks, BoxesCloserThanTheReachGetPairedTileLinks) {
  struct Case {
    const char* name;
    CVector3 offset;  // of the second box's minimum from the first box's maximum
    bool linked;
  };
  const Case cases[] = {
      {"7 apart in x", {7, -10, -10}, true},    {"9 apart in x", {9, -10, -10}, false},
      {"7 apart in z", {-10, -10, 7}, true},    {"9 apart in z", {-10, -10, 9}, false},
      {"5 apart in y", {-10, 5, -10}, true},    {"7 apart in y", {-10, 7, -10}, false},
      {"exactly 8 in x", {8, -10, -10}, false},
  };
  for (const Case& c : cases) {
    map_->Clear();
    CAIMapTile* a = Box({0, 0, 0}, {10, 10, 10});
    CAIMapTile* b = Box(CVector3(10, 10, 10) + c.offset, CVector3(20, 20, 20) + c.offset);
    map_->LinkOverlappingTiles();
    ASSERT_EQ(a->TileLinks.Count(), c.linked ? 1 : 0) << c.name;
    ASSERT_EQ(b->TileLinks.Count(), c.linked ? 1 : 0) << c.name;
    if (!c.linked) continue;
    const CAIMapTileLink& link = b->TileLinks[0];
    EXPECT_EQ(link.OtherTile, a) << c.name;
    EXPECT_EQ(link.Group, -1);
    EXPECT_EQ(link.HereColumn, -1);
    EXPECT_EQ(link.ThereRow, -1);
    EXPECT_EQ(link.CrossingWeight, 0.0f);
    EXPECT_EQ(link.Colour.x, 1.0f);
  }
}

TEST_F(AIMapLinks, TheReverseIndicesOfManyLinksPairUp) {
  // Four boxes in a row 5 apart: each is linked to its neighbours only (two boxes away is 25).
  std::vector<CAIMapTile*> tiles;
  for (int i = 0; i < 4; ++i) tiles.push_back(Box({i * 15.0f, 0, 0}, {i * 15.0f + 10, 10, 10}));
  // And one above all of them, overlapping every one.
  CAIMapTile* roof = Box({0, 12, 0}, {55, 20, 10});
  map_->LinkOverlappingTiles();
  EXPECT_EQ(roof->TileLinks.Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(roof->TileLinks[i].OtherTile, tiles[static_cast<size_t>(i)]);
  EXPECT_EQ(tiles[0]->TileLinks.Count(), 2);
  EXPECT_EQ(tiles[1]->TileLinks.Count(), 3);
  EXPECT_EQ(LinkTo(tiles[0], tiles[2]), -1);
  ExpectReversesPairUp();
}

// --- Bridges -------------------------------------------------------------------------------------------

TEST_F(AIMapLinks, ABorderNodeBridgesToANodeWithinTheDistanceAndHeightLimits) {
  struct Case {
    const char* name;
    float dx, dz, height;
    bool bridged;
  };
  const Case cases[] = {
      {"7.9 in x", 7.9f, 0, 10, true},        {"8 in x", 8.0f, 0, 10, false},
      {"7.9 in -z", 0, -7.9f, 10, true},      {"8 in -z", 0, -8.0f, 10, false},
      {"diagonal 7.7", 5.5f, 5.4f, 10, true}, {"diagonal 8.1", 5.8f, 5.66f, 10, false},
      {"5.9 higher", 7, 0, 15.9f, true},      {"6.1 higher", 7, 0, 16.1f, false},
      {"6.1 lower", 7, 0, 3.9f, false},
  };
  for (const Case& c : cases) {
    map_->Clear();
    CAIMapTile* a = Single(50, 50);
    CAIMapTile* b = Single(50 + c.dx, 50 + c.dz, c.height);
    Join(a, b);
    EXPECT_EQ(a->FindBridges(), c.bridged ? 1 : 0) << c.name;
    EXPECT_TRUE(a->GetNode(0, 0)->IsBorder()) << c.name;
    EXPECT_EQ(b->PassFlag, 0) << c.name;
    const CAIMapLinkEntry* entry = a->GetNodeLink(*a->GetNode(0, 0));
    if (!c.bridged) {
      EXPECT_EQ(a->TileLinks.Count(), 0) << c.name;
      EXPECT_EQ(entry, nullptr) << c.name;
      ASSERT_EQ(b->TileLinks.Count(), 1);
      EXPECT_EQ(b->TileLinks[0].Reverse, -1) << c.name;
      continue;
    }
    ASSERT_NE(entry, nullptr) << c.name;
    ASSERT_EQ(a->Bridges.size(), 1u);
    EXPECT_EQ(entry->FirstBridge, &a->Bridges[0]);
    EXPECT_EQ(a->Bridges[0].TargetTile, b);
    EXPECT_EQ(a->Bridges[0].TargetColumn, 0);
    EXPECT_EQ(a->Bridges[0].TargetRow, 0);
    EXPECT_EQ(a->Bridges[0].Next, nullptr);
    ASSERT_EQ(a->TileLinks.Count(), 1) << c.name;
    const CAIMapTileLink& link = a->TileLinks[0];
    EXPECT_EQ(link.CrossingWeight, 1.0f);
    EXPECT_NEAR(link.CrossingPoint.x, 50.0f, 1e-4f);
    EXPECT_NEAR(link.CrossingPoint.z, 50.0f, 1e-4f);
    EXPECT_EQ(link.HereColumn, 0);
    EXPECT_EQ(link.HereRow, 0);
    EXPECT_EQ(link.ThereColumn, 0);
    EXPECT_EQ(link.ThereRow, 0);
  }
}

TEST_F(AIMapLinks, EachLinkGetsTheNearestNodeAndTheCrossingPointIsTheMeanOfTheStarts) {
  // A: one column of three nodes at x 2.5, z 0 / 5 / 10. B: the same at x 9.5; C one node at (-4.5, 5).
  CAIMapTile* a = AddTile(MakeTile({"o", "o", "o"}));
  CAIMapTile* b = AddTile(MakeTile({"o", "o", "o"}, 7.0f, 0.0f));
  CAIMapTile* c = AddTile(MakeTile({"o"}, -7.0f, 5.0f));
  Join(a, b);
  Join(a, c);
  // Every node of A reaches its row's node of B (7 apart); the middle one also reaches C.
  EXPECT_EQ(a->FindBridges(), 4);
  ASSERT_EQ(a->Bridges.size(), 4u);
  const CAIMapLinkEntry* middle = a->GetNodeLink(*a->GetNode(0, 1));
  ASSERT_NE(middle, nullptr);
  // The middle node's chain: one bridge to each linked tile.
  std::set<const CAIMapTile*> targets;
  int32_t chain = 0;
  for (const CAIMapBridge* bridge = middle->FirstBridge; bridge; bridge = bridge->Next, ++chain) {
    targets.insert(bridge->TargetTile);
    if (bridge->TargetTile == b) {
      EXPECT_EQ(bridge->TargetRow, 1);
    }
  }
  EXPECT_EQ(chain, 2);
  EXPECT_EQ(targets, (std::set<const CAIMapTile*>{b, c}));
  EXPECT_EQ(a->GetNodeLink(*a->GetNode(0, 0))->FirstBridge->TargetRow, 0);
  EXPECT_EQ(a->GetNodeLink(*a->GetNode(0, 2))->FirstBridge->TargetRow, 2);
  // The link to B crosses at the mean of A's three nodes (the middle one), the one to C at its node.
  ASSERT_EQ(a->TileLinks.Count(), 2);
  EXPECT_NEAR(a->TileLinks[0].CrossingPoint.z, 5.0f, 1e-4f);
  EXPECT_EQ(a->TileLinks[0].HereRow, 1);
  EXPECT_EQ(a->TileLinks[0].ThereRow, 1);
  EXPECT_EQ(a->TileLinks[1].HereRow, 1);
  EXPECT_EQ(a->TileLinks[1].ThereColumn, 0);
  EXPECT_EQ(b->PassFlag + c->PassFlag, 0);
}

TEST_F(AIMapLinks, ANodeWithAllSixNeighboursNeverGetsABridge) {
  // A 3 x 3 tile: cell (1, 1) has all six neighbours. B's node lies right above it.
  CAIMapTile* a = AddTile(MakeTile({"ooo", "ooo", "ooo"}));
  const CVector3 centre = a->GetNodePosition(1, 1);
  CAIMapTile* b = Single(centre.x, centre.z, 12.0f);
  Join(a, b);
  a->GetNode(1, 1)->Word |= CAIMapNode::kBorderBit;  // stale
  a->FindBridges();
  EXPECT_FALSE(a->GetNode(1, 1)->IsBorder());
  EXPECT_EQ(a->GetNode(1, 1)->LinkNumber, 0);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c)
      if (c != 1 || r != 1) {
        EXPECT_TRUE(a->GetNode(c, r)->IsBorder()) << c << "," << r;
      }
}

TEST_F(AIMapLinks, ABridgeIsSkippedWhereEitherTileHasANodeTowardsTheOther) {
  // A: columns at x 2.5 and 7.5; B: one column at x 9.5, z 1 / 6 / 11. A's column 0 lies within reach
  // of B's nodes, but A's column 1 is on the way; seen from B, A's column 1 is on the way to column 0.
  CAIMapTile* a = AddTile(MakeTile({"oo", "oo", "oo"}));
  CAIMapTile* b = AddTile(MakeTile({"o", "o", "o"}, 7.0f, 1.0f));
  Join(a, b);
  EXPECT_GT(a->FindBridges(), 0);
  EXPECT_GT(b->FindBridges(), 0);
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(a->GetNode(0, r)->LinkNumber, 0) << r;
  for (const CAIMapBridge& bridge : b->Bridges) EXPECT_EQ(bridge.TargetColumn, 1);
  ExpectReversesPairUp();
}

TEST_F(AIMapLinks, DroppingALinkWithoutBridgesFixesTheOtherTilesReverseIndices) {
  // A last in the list, so its links run B, C, D. C and D lie 7.5 from A's node; B's box is close but
  // its node 12 away.
  CAIMapTile* b = Single(-9.5f, 2.5f);
  CAIMapTile* c = Single(10.0f, 2.5f);
  CAIMapTile* d = Single(2.5f, 10.0f);
  CAIMapTile* a = Single(2.5f, 2.5f);
  map_->LinkOverlappingTiles();
  ASSERT_EQ(a->TileLinks.Count(), 3);
  ASSERT_EQ(a->TileLinks[0].OtherTile, b);
  ExpectReversesPairUp();
  EXPECT_EQ(a->FindBridges(), 2);
  ASSERT_EQ(a->TileLinks.Count(), 2);
  EXPECT_EQ(a->TileLinks[0].OtherTile, c);
  EXPECT_EQ(a->TileLinks[1].OtherTile, d);
  ExpectReversesPairUp();
  EXPECT_EQ(b->TileLinks[LinkTo(b, a)].Reverse, -1);
  // Every tile's pass: the bridges of all, and the flags left clear.
  int32_t total = 0;
  for (const auto& tile : map_->Tiles) total += tile->FindBridges();
  EXPECT_EQ(total, 0 + 1 + 1 + 2);  // B none; C and D to A only (10.6 apart); A to both
  EXPECT_EQ(LinkTo(b, a), -1);
  ExpectReversesPairUp();
  for (const auto& tile : map_->Tiles) EXPECT_EQ(tile->PassFlag, 0);
}

// --- Link groups ---------------------------------------------------------------------------------------

TEST_F(AIMapLinks, LinkGroupsAreTheBiconnectedPartsOfTheTileGraph) {
  struct Case {
    const char* name;
    int tiles;
    std::vector<std::pair<int, int>> edges;
    std::string groups;  // the expected group number of each edge, in the search's order of finding
    int count;
  };
  const Case cases[] = {
      {"chain", 3, {{0, 1}, {1, 2}}, "10", 2},
      {"ring", 3, {{0, 1}, {1, 2}, {2, 0}}, "000", 1},
      {"two rings sharing a tile", 5, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 2}}, "111000", 2},
      {"square with a tail", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 4}}, "11110", 2},
      {"chain and a separate ring", 6, {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {5, 3}}, "10222", 3},
      {"a lone tile and a pair", 3, {{1, 2}}, "0", 1},
  };
  for (const Case& c : cases) {
    map_->Clear();
    std::vector<CAIMapTile*> tiles;
    for (int i = 0; i < c.tiles; ++i) tiles.push_back(Box({0, 0, 0}, {1, 1, 1}));
    std::vector<std::pair<int32_t, int32_t>> records;  // (tile, link) of each edge's first record
    for (const auto& [x, y] : c.edges) {
      records.emplace_back(x, tiles[static_cast<size_t>(x)]->TileLinks.Count());
      Join(tiles[static_cast<size_t>(x)], tiles[static_cast<size_t>(y)]);
    }
    tiles[0]->PassFlag = 1;  // stale
    NewLines();
    map_->FindLinkGroups();
    EXPECT_EQ(map_->LayerGroupCount, c.count) << c.name;
    const auto lines = NewLines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].second, "Layer group no: " + std::to_string(c.count)) << c.name;
    for (size_t e = 0; e < records.size(); ++e) {
      const CAIMapTileLink& link = tiles[static_cast<size_t>(records[e].first)]->TileLinks[records[e].second];
      const CAIMapTileLink& back = link.OtherTile->TileLinks[link.Reverse];
      EXPECT_EQ(link.Group, c.groups[e] - '0') << c.name << " edge " << e;
      EXPECT_EQ(back.Group, link.Group) << c.name << " edge " << e;
      EXPECT_EQ(back.Colour.x, link.Colour.x);
      EXPECT_EQ(back.Colour.w, 1.0f);
      EXPECT_LE(link.Colour.x, 1.0f);
      // One colour per group.
      for (size_t f = 0; f < e; ++f) {
        const CAIMapTileLink& other =
            tiles[static_cast<size_t>(records[f].first)]->TileLinks[records[f].second];
        if (other.Group == link.Group) {
          EXPECT_EQ(other.Colour.x, link.Colour.x);
          EXPECT_EQ(other.Colour.y, link.Colour.y);
          EXPECT_EQ(other.Colour.z, link.Colour.z);
        }
      }
    }
    for (CAIMapTile* tile : tiles) EXPECT_EQ(tile->PassFlag, 0) << c.name;
    EXPECT_EQ(map_->EdgeStack.Count(), 0) << c.name;
  }
}

TEST_F(AIMapLinks, ALinkWithoutReverseGetsAGroupOfItsOwn) {
  // A kept a link to B that B dropped: B's list is empty, A's record has no reverse.
  CAIMapTile* a = Box({0, 0, 0}, {1, 1, 1});
  CAIMapTile* b = Box({0, 0, 0}, {1, 1, 1});
  CAIMapTileLink toB;
  toB.OtherTile = b;
  a->TileLinks.Add(toB);
  map_->FindLinkGroups();
  EXPECT_EQ(map_->LayerGroupCount, 1);
  EXPECT_EQ(a->TileLinks[0].Group, 0);
  EXPECT_EQ(b->TileLinks.Count(), 0);
}

// --- Wall directions -----------------------------------------------------------------------------------

TEST_F(AIMapLinks, AProvisionalWallDirectionNeedsTwoAgreeingNeighbours) {
  // One column of nodes: each has the nodes above and below as neighbours. Without a free-space world
  // the provisional directions set here are all there are.
  constexpr float kNone = -1000.0f;
  struct Case {
    const char* name;
    std::vector<float> degrees;  // per row; kNone for none
    std::string kept;            // per row: 'x' keeps its direction
  };
  const Case cases[] = {
      {"three alike", {0, 0, 0}, ".x."},
      {"five alike", {90, 90, 90, 90, 90}, ".xxx."},
      {"20 degrees either way", {20, 0, -20}, ".x."},
      {"one neighbour 30 degrees off", {30, 0, 0}, "..."},
      {"a gap in the row", {0, 0, kNone, 0, 0}, "....."},
      {"two alone", {45, 45}, ".."},
      {"across the wrap at 180", {170, 180, -170}, ".x."},
  };
  for (const Case& c : cases) {
    map_->Clear();
    CAIMapTile* tile = AddTile(MakeTile(std::vector<std::string>(c.degrees.size(), "o")));
    std::vector<uint8_t> bytes;
    for (size_t r = 0; r < c.degrees.size(); ++r) {
      const float a = c.degrees[r] * 3.14159265f / 180.0f;
      const uint8_t byte = c.degrees[r] == kNone ? 0 : EncodeDirectionByte(std::cos(a), std::sin(a));
      bytes.push_back(byte);
      tile->GetNode(0, static_cast<int32_t>(r))->Word |= uint32_t{byte} << CAIMapNode::kWallDirectionShift;
    }
    tile->GetNode(0, 0)->Word |= 0x80000000u;  // a stale scratch bit above the direction
    tile->FindWallDirections();
    for (size_t r = 0; r < c.degrees.size(); ++r) {
      const CAIMapNode& node = *tile->GetNode(0, static_cast<int32_t>(r));
      const CAIMapLinkEntry* entry = tile->GetNodeLink(node);
      if (c.kept[r] == 'x') {
        ASSERT_NE(entry, nullptr) << c.name << " row " << r;
        EXPECT_EQ(entry->Direction, bytes[r]) << c.name << " row " << r;
      } else {
        EXPECT_EQ(entry, nullptr) << c.name << " row " << r;
      }
      EXPECT_EQ(node.Word & 0xFFFE0000u, 0u) << c.name << " row " << r;
    }
  }
}

// --- Wall distances ------------------------------------------------------------------------------------

TEST_F(AIMapLinks, WallDistancesGrowByGridSteps) {
  CAIMapTile* tile = AddTile(MakeTile({"ooo", "ooo", "ooo"}));
  tile->EnsureNodeLink(*tile->GetNode(0, 0))->Direction = 128;
  // A link entry without a direction is no wall.
  tile->EnsureNodeLink(*tile->GetNode(2, 2));
  map_->ComputeWallDistances();
  const int expected[3][3] = {{0, 1, 2}, {1, 2, 2}, {2, 3, 3}};
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) {
      EXPECT_EQ(tile->GetNode(c, r)->WallDistance, expected[r][c]) << c << "," << r;
      EXPECT_EQ(tile->GetNode(c, r)->Word & CAIMapNode::kRuntimeMask, 0u);
    }
  }
}

TEST_F(AIMapLinks, WallDistancesCrossBridgesAndStayAt255WhereNeverReached) {
  // A: a row with a gap; the wall at its first node. B: two nodes reached from A's fourth by a bridge,
  // and a bridge from B back to A's last node beyond the gap. C: never reached.
  CAIMapTile* a = AddTile(MakeTile({"oooo.o"}));
  CAIMapTile* b = AddTile(MakeTile({"oo"}, 100.0f, 0.0f));
  CAIMapTile* c = AddTile(MakeTile({"oo"}, 200.0f, 0.0f));
  a->EnsureNodeLink(*a->GetNode(0, 0))->Direction = 200;
  a->Bridges.assign(1, CAIMapBridge{b, 1, 0, nullptr});
  a->EnsureNodeLink(*a->GetNode(3, 0))->FirstBridge = &a->Bridges[0];
  b->Bridges.assign(1, CAIMapBridge{a, 5, 0, nullptr});
  b->EnsureNodeLink(*b->GetNode(0, 0))->FirstBridge = &b->Bridges[0];
  c->GetNode(0, 0)->WallDistance = 7;  // left from an earlier run
  map_->ComputeWallDistances();
  const std::vector<std::pair<CAIMapNode*, int>> expected = {
      {a->GetNode(0, 0), 0}, {a->GetNode(1, 0), 1},   {a->GetNode(2, 0), 2},
      {a->GetNode(3, 0), 3}, {b->GetNode(1, 0), 4},   {b->GetNode(0, 0), 5},
      {a->GetNode(5, 0), 6}, {c->GetNode(0, 0), 255}, {c->GetNode(1, 0), 255},
  };
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(expected[i].first->WallDistance, expected[i].second) << i;
  for (const auto& tile : map_->Tiles)
    for (const CAIMapNode& node : tile->Nodes) EXPECT_EQ(node.Word & CAIMapNode::kRuntimeMask, 0u);
}

TEST_F(AIMapLinks, AWallDistanceEndsAt255) {
  CAIMapTile* tile = AddTile(MakeTile({std::string(260, 'o')}));
  tile->EnsureNodeLink(*tile->GetNode(0, 0))->Direction = 1;
  map_->ComputeWallDistances();
  for (const auto& [column, distance] :
       std::vector<std::pair<int32_t, int>>{{1, 1}, {253, 253}, {254, 254}, {255, 255}, {259, 255}})
    EXPECT_EQ(tile->GetNode(column, 0)->WallDistance, distance) << column;
  for (const CAIMapNode& node : tile->Nodes) EXPECT_EQ(node.Word & CAIMapNode::kRuntimeMask, 0u);
}

// --- In a physics world ---------------------------------------------------------------------------------

// A free-space map in an ODE world: wall boxes for the space test, mesh objects as planks.
class AIMapWorld : public test::FreeSpaceFixture {
 protected:
  void SetUp() override {
    test::FreeSpaceFixture::SetUp();
    SetAIMapHeightRange(0.0f, 100.0f);
  }
  // A wall-only box from min to max.
  void Wall(const CVector3& min, const CVector3& max) {
    CFSMBoxElement* box = AddBox({0, 0, 0}, max - min, Placed((min + max) * 0.5f));
    box->AddKindFlags(CFSMElement::KIND_FLAG_WALL);
  }
  // A mesh object whose template has the restriction, its local z axis along (x, 0, z).
  CMeshObject* Plank(float x, float z, int32_t restriction = 1) {
    CMeshTemplate* tmpl = Template(0);
    tmpl->Bridge_restriction = restriction;
    CMeshObject* object = Object("Plank", tmpl, {0, 0, 0});
    Matrix& m = object->renderMatrix;
    m = Matrix::Identity();
    m.m[2][0] = x;
    m.m[2][2] = z;
    m.m[0][0] = z;
    m.m[0][2] = -x;
    return object;
  }
  static std::unique_ptr<CAIMapTile> OneNode(float x, float z, CBaseObject* source) {
    std::unique_ptr<CAIMapTile> tile = TilePicture::MakeTile({"o"}, x - 2.5f, z);
    tile->NodeSources.assign(1, source);
    return tile;
  }
};

TEST_F(AIMapWorld, AZAlignedPlankAllowsOnlyStepsAlongItsAxis) {
  struct Case {
    const char* name;
    float axisX, axisZ;
    float stepX, stepZ;
    int32_t restriction;
    bool allowed;
  };
  const Case cases[] = {
      {"across at dot 0.5", 0, 1, 0.866f, 0.5f, 1, false},
      {"along at dot 0.8", 0, 1, 0.6f, 0.8f, 1, true},
      {"backwards along", 0, 1, -0.6f, -0.8f, 1, true},
      {"long step at dot 0.5", 0, 1, 8.66f, 5.0f, 1, false},
      {"turned plank, along", 1, 0, 0.8f, 0.6f, 1, true},
      {"turned plank, across", 2, 0, 0.5f, 0.866f, 1, false},
      {"just inside 0.6", 0, 1, 0.79f, 0.613f, 1, true},
      {"no restriction", 0, 1, 0.866f, 0.5f, 0, true},
  };
  for (const Case& c : cases) {
    CMeshObject* plank = Plank(c.axisX, c.axisZ, c.restriction);
    std::unique_ptr<CAIMapTile> tile = OneNode(0, 0, plank);
    const CAIMapNode& node = *tile->GetNode(0, 0);
    const CVector3 from(10, 5, 10);
    EXPECT_EQ(tile->IsBridgeDirectionAllowed(node, from, from + CVector3(c.stepX, 3.0f, c.stepZ)), c.allowed)
        << c.name;
    // Without a source object, or for a node that is not the tile's, every step is allowed.
    tile->NodeSources.assign(1, nullptr);
    EXPECT_TRUE(tile->IsBridgeDirectionAllowed(node, from, from + CVector3(c.stepX, 0, c.stepZ)));
    CAIMapNode stranger;
    EXPECT_TRUE(tile->IsBridgeDirectionAllowed(stranger, from, from + CVector3(c.stepX, 0, c.stepZ)));
  }
}

TEST_F(AIMapWorld, BridgesRespectAPlankAtEitherEnd) {
  struct Case {
    const char* name;
    float dx, dz;
    bool plankHere;
    int32_t bridges;
  };
  const Case cases[] = {
      {"across the plank here", 7, 0, true, 0},
      {"along the plank here", 0, 7, true, 1},
      {"across the plank there", 7, 0, false, 0},
      {"along the plank there", 0, -7, false, 1},
  };
  CMeshObject* plank = Plank(0, 1);
  for (const Case& c : cases) {
    std::unique_ptr<CAIMapTile> a = OneNode(400, 400, c.plankHere ? plank : nullptr);
    std::unique_ptr<CAIMapTile> b = OneNode(400 + c.dx, 400 + c.dz, c.plankHere ? nullptr : plank);
    CAIMapTileLink link;
    link.OtherTile = b.get();
    a->TileLinks.Add(link);
    EXPECT_EQ(a->FindBridges(), c.bridges) << c.name;
  }
}

TEST_F(AIMapWorld, BorderNodesAgainstAWallGetItsDirection) {
  // Three columns (x 400, 405, 410) of five rows; a wall whose face is at x 415 reaches the probes of
  // the two columns nearest to it. Column 1's middle nodes have all six neighbours and are not probed,
  // so (1, 4) has only one neighbour with a direction.
  Wall({415, -10, 360}, {425, 60, 460});
  Enter();
  std::unique_ptr<CAIMapTile> tile =
      TilePicture::MakeTile({"ooo", "ooo", "ooo", "ooo", "ooo"}, 397.5f, 400.0f);
  tile->FindWallDirections();
  uint8_t direction = 0;
  for (int32_t r = 0; r < 5; ++r) {
    for (int32_t c = 0; c < 3; ++c) {
      const CAIMapNode& node = *tile->GetNode(c, r);
      EXPECT_EQ(node.Word & 0xFFFE0000u, 0u);
      const CAIMapLinkEntry* entry = tile->GetNodeLink(node);
      // (1, 0) has two probed neighbours in column 2, (1, 4) only (2, 4).
      const bool kept = c == 2 || (c == 1 && r == 0);
      if (!kept) {
        EXPECT_EQ(entry, nullptr) << c << "," << r;
        continue;
      }
      ASSERT_NE(entry, nullptr) << c << "," << r;
      if (direction == 0) direction = entry->Direction;
      EXPECT_EQ(entry->Direction, direction) << c << "," << r;
    }
  }
  // The wall's normal runs along x.
  EXPECT_GT(std::fabs(DecodeDirectionByte(direction).x), 0.99f);
}

TEST_F(AIMapWorld, TwoNodesAloneAgainstAWallKeepNoDirection) {
  Wall({410, -10, 360}, {420, 60, 460});
  Enter();
  for (const int rows : {2, 3}) {
    std::unique_ptr<CAIMapTile> tile =
        TilePicture::MakeTile(std::vector<std::string>(static_cast<size_t>(rows), "o"), 397.5f, 400.0f);
    tile->FindWallDirections();
    for (int32_t r = 0; r < rows; ++r) {
      const bool kept = rows == 3 && r == 1;
      EXPECT_EQ(tile->GetNode(0, r)->LinkNumber != 0, kept) << rows << " rows, row " << r;
    }
  }
}

}  // namespace
