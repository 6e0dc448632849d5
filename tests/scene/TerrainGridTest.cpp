// The terrain grid's cell lists: the clamped ranges, placing and moving objects, the scene-wide list,
// the cells' object boxes, the lists' growth, and the grid's end with its manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "game/Game.h"
#include "scene/DynArray.h"
#include "scene/GroupObject.h"
#include "scene/ObjectManager.h"
#include "scene/TerrainManager.h"
#include "tests/scene/SceneFixture.h"

namespace {

class TerrainGrid : public test::SceneFixture {
 protected:
  CTerrainManager& Grid() { return manager_->GetTerrain(); }
  // An object of half size 10 at (x, 0, z), placed in the grid.
  CBaseObject* Placed(float x, float z, CBaseObject* object = nullptr) {
    if (!object) object = Make();
    object->SetPosition(x, 0.0f, z);
    object->UpdateSectorPlacement();
    return object;
  }
  // The slots whose object list holds the object, as "x,z" words.
  std::string CellsOf(const CBaseObject* object) {
    std::string cells;
    for (int x = 0; x < CTerrainManager::kGridSize; ++x) {
      for (int z = 0; z < CTerrainManager::kGridSize; ++z) {
        if (!Grid().GetTileCell(x, z)->Objects.Contains(const_cast<CBaseObject*>(object))) continue;
        cells += (cells.empty() ? "" : " ") + std::to_string(x) + "," + std::to_string(z);
      }
    }
    return cells;
  }
};

TEST_F(TerrainGrid, BoxesAreClampedToTheGrid) {
  struct Case {
    float low, high;
    int first, last;  // last < first: in no slot
  } cases[] = {
      {-200, -100, 0, 0},   // ends between -160 and 0: slot 0
      {-300, -160, 0, -1},  // ends at -160: none
      {-300, -170, 0, -1},    {-10, 10, 0, 0},        {100, 400, 0, 2},
      {159.9f, 160, 0, 1},    {10200, 10300, 63, 63},  // past 10240: up to 63
      {10239, 20000, 63, 63}, {10240, 10300, 64, 63},  // starts at 10240: none
      {-1e30f, 1e30f, 0, 63},
  };
  for (const Case& c : cases) {
    const CTerrainManager::CRange range =
        CTerrainManager::RangeOfBox(CBoundingBox(CVector3(c.low, 0, c.low), CVector3(c.high, 0, c.high)));
    EXPECT_EQ(range.firstX, c.first) << c.low << " .. " << c.high;
    EXPECT_EQ(range.lastX, c.last) << c.low << " .. " << c.high;
    EXPECT_EQ(range.firstZ, c.first) << c.low << " .. " << c.high;
    EXPECT_EQ(range.lastZ, c.last) << c.low << " .. " << c.high;
    EXPECT_EQ(range.IsEmpty(), c.last < c.first);
  }
}

TEST_F(TerrainGrid, AnObjectIsListedInTheCellsItsGlobalBoxCovers) {
  CBaseObject* small = Placed(100.0f, 100.0f);
  EXPECT_EQ(CellsOf(small), "0,0");
  EXPECT_EQ(small->cellRange[0], 0);
  EXPECT_EQ(small->cellRange[3], 0);
  CBaseObject* corner = Placed(160.0f, 320.0f);
  EXPECT_EQ(CellsOf(corner), "0,1 0,2 1,1 1,2");
  CBaseObject* outside = Placed(-500.0f, 100.0f);
  EXPECT_EQ(CellsOf(outside), "");
  EXPECT_NE(outside->cellRange[0], -1) << "placed, in no cell";
  // A test box is also on the cells' test-box lists.
  CBaseObject* box = Make();
  box->typeBits |= TYPE_TEST_BOX;
  Placed(5000.0f, 5000.0f, box);
  EXPECT_TRUE(Grid().GetTileCell(31, 31)->TestBoxes.Contains(box));
  EXPECT_FALSE(Grid().GetTileCell(0, 0)->TestBoxes.Contains(small));
  EXPECT_TRUE(Grid().IsObjectInAnyCell(box));
  EXPECT_TRUE(Grid().ObjectCoversTile(box, 31, 31));
  EXPECT_FALSE(Grid().ObjectCoversTile(box, 30, 31));
}

TEST_F(TerrainGrid, MovingKeepsTheCellsInStepAndTouchesListsOnlyWhereMembershipChanges) {
  CBaseObject* object = Placed(100.0f, 100.0f);
  CBaseObject* neighbour = Placed(10.0f, 10.0f);
  CTerrainTileCell& cell = *Grid().GetTileCell(0, 0);
  Grid().ComputeCellBounds(0, 0);
  EXPECT_FLOAT_EQ(cell.ObjectMax().x, 110.0f);
  EXPECT_FLOAT_EQ(cell.ObjectMin().x, 0.0f);  // clipped to the slot

  // Inside the same slot: the list stays as it was, the object box only widens.
  const CBaseObject* const* before = cell.Objects.begin();
  object->SetPosition(130.0f, 40.0f, 110.0f);
  EXPECT_EQ(cell.Objects.begin(), before);
  EXPECT_EQ(cell.Objects.Count(), 2);
  EXPECT_EQ(cell.Objects[0], object);
  EXPECT_FLOAT_EQ(cell.ObjectMax().x, 140.0f);
  EXPECT_FLOAT_EQ(cell.ObjectMax().y, 50.0f);
  EXPECT_FLOAT_EQ(cell.ObjectMin().x, 0.0f);

  // Across slots: it leaves the old one (whose box is computed again) and joins the new ones; slots of
  // the walked rectangle that are in neither range keep their empty lists.
  object->SetPosition(480.0f, 0.0f, 480.0f);
  EXPECT_EQ(CellsOf(object), "2,2 2,3 3,2 3,3");
  EXPECT_EQ(cell.Objects.Count(), 1);
  EXPECT_EQ(cell.Objects[0], neighbour);
  EXPECT_FLOAT_EQ(cell.ObjectMax().x, 20.0f);
  EXPECT_EQ(Grid().GetTileCell(1, 1)->Objects.Capacity(), 0);
  EXPECT_FLOAT_EQ(Grid().GetTileCell(3, 3)->ObjectMin().x, 480.0f);
  EXPECT_EQ(object->cellRange[0], 2);
  EXPECT_EQ(object->cellRange[1], 3);

  // A child moves with its parent.
  CBaseObject* rider = Make(nullptr, object);
  rider->UpdateSectorPlacement();
  EXPECT_EQ(CellsOf(rider), "2,2 2,3 3,2 3,3");
  object->SetPosition(800.0f, 0.0f, 100.0f);
  EXPECT_EQ(CellsOf(rider), "4,0 5,0");
}

TEST_F(TerrainGrid, AnObjectThatWasNeverPlacedStaysOutOfTheGrid) {
  CBaseObject* object = Make();
  object->SetPosition(100.0f, 0.0f, 100.0f);
  EXPECT_EQ(object->cellRange[0], -1);
  EXPECT_FALSE(Grid().IsObjectInAnyCell(object));
}

TEST_F(TerrainGrid, LeavingTheGridClearsEveryListAndTheRange) {
  CBaseObject* global = Make();
  global->stateFlags |= CBaseObject::STATE_GRID_GLOBAL;
  Placed(100.0f, 100.0f, global);
  Placed(100.0f, 100.0f, global);  // placed again: still once on the scene-wide list
  EXPECT_EQ(Grid().GetGlobalObjects().Objects.Count(), 1);
  EXPECT_EQ(CellsOf(global), "0,0");
  Grid().UnregisterObject(global);
  EXPECT_EQ(global->cellRange[0], -1);
  EXPECT_EQ(CellsOf(global), "");
  EXPECT_EQ(Grid().GetGlobalObjects().Objects.Count(), 0);

  // Deleting an object and taking it out of the manager's structures leave no pointer in a cell.
  CBaseObject* doomed = Placed(3000.0f, 3000.0f);
  CBaseObject* leaving = Placed(3000.0f, 3000.0f);
  Delete(doomed);
  leaving->RemoveFromManager();
  EXPECT_TRUE(Grid().GetTileCell(18, 18)->Objects.IsEmpty());
  EXPECT_EQ(leaving->cellRange[0], -1);
}

TEST_F(TerrainGrid, WhileTheGameRunsOnlyRenderableObjectsShapeTheCellBoxes) {
  auto* group = static_cast<CGroupObject*>(manager_->AddObject(new CGroupObject(), nullptr));
  Placed(1000.0f, 1000.0f, group);  // slot (6, 6); a group is not renderable
  CBaseObject* crate = Placed(1030.0f, 1000.0f);
  CTerrainTileCell& cell = *Grid().GetTileCell(6, 6);
  Grid().ComputeCellBounds(6, 6);
  EXPECT_FLOAT_EQ(cell.ObjectMin().x, 990.0f);
  gGame.running = true;
  Grid().ComputeCellBounds(6, 6);
  EXPECT_FLOAT_EQ(cell.ObjectMin().x, 1020.0f);
  group->SetPosition(965.0f, 0.0f, 1000.0f);  // a move does not widen the box either
  EXPECT_FLOAT_EQ(cell.ObjectMin().x, 1020.0f);
  gGame.running = false;
  EXPECT_EQ(CellsOf(crate), "6,6");
}

// A plain object that counts how often its global box is asked for.
class CCountingObject final : public CBaseObject {
 public:
  void GetGlobalBB(CBoundingBox& out) const override {
    ++asked;
    CBaseObject::GetGlobalBB(out);
  }
  mutable int asked = 0;
};

TEST_F(TerrainGrid, LeavingACellAsksNoOtherObjectForItsBox) {
  std::vector<CCountingObject*> crowd;
  for (int i = 0; i < 50; ++i) {
    auto* object = static_cast<CCountingObject*>(manager_->AddObject(new CCountingObject(), nullptr));
    Placed(20.0f + 2.0f * static_cast<float>(i), 60.0f, object);
    crowd.push_back(object);
  }
  CBaseObject* mover = Placed(140.0f, 140.0f);
  Grid().ComputeCellBounds(0, 0);
  EXPECT_FLOAT_EQ(Grid().GetTileCell(0, 0)->ObjectMax().x, 150.0f);
  for (CCountingObject* object : crowd) object->asked = 0;
  // Out of slot (0, 0), back in, and out again.
  mover->SetPosition(400.0f, 0.0f, 400.0f);
  mover->SetPosition(140.0f, 0.0f, 140.0f);
  EXPECT_FLOAT_EQ(Grid().GetTileCell(0, 0)->ObjectMax().x, 150.0f);
  mover->SetPosition(400.0f, 0.0f, 400.0f);
  const CTerrainTileCell& cell = *Grid().GetTileCell(0, 0);
  EXPECT_FLOAT_EQ(cell.ObjectMax().x, 128.0f);  // the crowd's last box ends at 118 + 10
  EXPECT_FLOAT_EQ(cell.ObjectMax().z, 70.0f);
  EXPECT_FLOAT_EQ(cell.ObjectMin().x, 10.0f);
  int asked = 0;
  for (const CCountingObject* object : crowd) asked += object->asked;
  EXPECT_EQ(asked, 0) << "the boxes of the objects that stayed were asked for again";
}

// Random moves, scalings, placements, removals and running-flag changes against the cells' rules
// applied at once: at every move each cell of the new range widens by the object's box and each cell
// it left is computed again from the global boxes of the objects that stay. The grid's boxes, read at
// random times, must be those.
TEST_F(TerrainGrid, ObjectBoxesAreThoseOfARecomputeAtEveryLeave) {
  constexpr int kArea = 5;  // the objects stay within slots 0..4
  struct CBox {
    Vector low, high;
  };
  std::vector<CBox> model(kArea * kArea);
  const auto recompute = [&](int x, int z) {
    CBox& box = model[x * kArea + z];
    box.low = Vector(10240.0f, 10240.0f, 10240.0f, 1.0f);
    box.high = Vector(-10240.0f, -10240.0f, -10240.0f, 1.0f);
    for (const CBaseObject* object : Grid().GetTileCell(x, z)->Objects) {
      if (gGame.running && !object->IsRenderable()) continue;
      CBoundingBox global;
      object->GetGlobalBB(global);
      box.low = Vector(std::min(box.low.x, global.min.x), std::min(box.low.y, global.min.y),
                       std::min(box.low.z, global.min.z), 1.0f);
      box.high = Vector(std::max(box.high.x, global.max.x), std::max(box.high.y, global.max.y),
                        std::max(box.high.z, global.max.z), 1.0f);
    }
    box.low.x = std::max(box.low.x, 160.0f * static_cast<float>(x));
    box.low.z = std::max(box.low.z, 160.0f * static_cast<float>(z));
    box.high.x = std::min(box.high.x, 160.0f * static_cast<float>(x + 1));
    box.high.z = std::min(box.high.z, 160.0f * static_cast<float>(z + 1));
  };
  const auto widen = [&](int x, int z, const CBoundingBox& global) {
    CBox& box = model[x * kArea + z];
    box.low = Vector(std::max(std::min(box.low.x, global.min.x), 160.0f * static_cast<float>(x)),
                     std::min(box.low.y, global.min.y),
                     std::max(std::min(box.low.z, global.min.z), 160.0f * static_cast<float>(z)), 1.0f);
    box.high = Vector(std::min(std::max(box.high.x, global.max.x), 160.0f * static_cast<float>(x + 1)),
                      std::max(box.high.y, global.max.y),
                      std::min(std::max(box.high.z, global.max.z), 160.0f * static_cast<float>(z + 1)), 1.0f);
  };
  const auto rangeOf = [](const CBaseObject* object) {
    return CTerrainManager::CRange{object->cellRange[0], object->cellRange[1], object->cellRange[2],
                                   object->cellRange[3]};
  };

  std::mt19937 random(20240611u);
  const auto uniform = [&](float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  std::vector<CBaseObject*> objects;
  for (int i = 0; i < 40; ++i) {
    // Groups do not shape the boxes while the game runs.
    CBaseObject* object = i % 4 == 3 ? manager_->AddObject(new CGroupObject(), nullptr) : Make();
    Placed(uniform(0.0f, 700.0f), uniform(0.0f, 700.0f), object);
    objects.push_back(object);
  }
  for (int x = 0; x < kArea; ++x) {
    for (int z = 0; z < kArea; ++z) {
      Grid().ComputeCellBounds(x, z);
      recompute(x, z);
    }
  }

  const auto matches = [&](int step) {
    for (int x = 0; x < kArea; ++x) {
      for (int z = 0; z < kArea; ++z) {
        const CTerrainTileCell& cell = *Grid().GetTileCell(x, z);
        const CBox& box = model[x * kArea + z];
        const float got[6] = {cell.ObjectMin().x, cell.ObjectMin().y, cell.ObjectMin().z,
                              cell.ObjectMax().x, cell.ObjectMax().y, cell.ObjectMax().z};
        const float want[6] = {box.low.x, box.low.y, box.low.z, box.high.x, box.high.y, box.high.z};
        for (int i = 0; i < 6; ++i) {
          if (got[i] == want[i]) continue;
          ADD_FAILURE() << "step " << step << ", slot " << x << "," << z << ", bound " << i << ": " << got[i]
                        << " instead of " << want[i];
          return false;
        }
      }
    }
    return true;
  };

  int leaves = 0;
  for (int step = 0; step < 10000; ++step) {
    CBaseObject* object = objects[random() % objects.size()];
    const int what = static_cast<int>(random() % 100);
    if (what < 65) {
      // A short step, a jump or a new scale; only a placed object is moved between cells.
      const CTerrainManager::CRange old = rangeOf(object);
      const bool placed = old.firstX != -1;
      if (what < 35) {
        object->SetPosition(object->Position.x + uniform(-15.0f, 15.0f), uniform(-20.0f, 20.0f),
                            object->Position.z + uniform(-15.0f, 15.0f));
      } else if (what < 50) {
        object->SetPosition(uniform(0.0f, 700.0f), uniform(-20.0f, 20.0f), uniform(0.0f, 700.0f));
      } else {
        object->SetScale(uniform(0.3f, 2.5f), uniform(0.3f, 2.5f), uniform(0.3f, 2.5f));
      }
      if (!placed) continue;
      const CTerrainManager::CRange now = rangeOf(object);
      CBoundingBox global;
      object->GetGlobalBB(global);
      if (gGame.running && !object->IsRenderable()) continue;
      for (int x = 0; x < kArea; ++x) {
        for (int z = 0; z < kArea; ++z) {
          if (now.Contains(x, z)) {
            widen(x, z, global);
          } else if (old.Contains(x, z)) {
            recompute(x, z);
            ++leaves;
          }
        }
      }
    } else if (what < 72) {
      object->UpdateSectorPlacement();  // off its cells and placed again: no box changes
    } else if (what < 76) {
      Grid().UnregisterObject(object);
    } else if (what < 84) {
      gGame.running = !gGame.running;
    } else if (what < 88) {
      const int x = static_cast<int>(random() % kArea), z = static_cast<int>(random() % kArea);
      Grid().ComputeCellBounds(x, z);
      recompute(x, z);
    } else if (!matches(step)) {
      break;
    }
  }
  EXPECT_GT(leaves, 500);
  matches(-1);
  // Emptying the lists keeps the boxes.
  Grid().ClearCellObjectLists();
  matches(-2);
  gGame.running = false;
  for (CBaseObject* object : objects) Grid().UnregisterObject(object);
}

TEST_F(TerrainGrid, EmptySlotsAnswerTheTileQueries) {
  EXPECT_EQ(Grid().GetTile(3, 4), nullptr);
  EXPECT_EQ(Grid().GetTileAt(500.0f, 700.0f), nullptr);
  EXPECT_EQ(Grid().GetHeightAt(500.0f, 700.0f), -2147483648.0f);
  EXPECT_EQ(Grid().GetTileCell(-1, 0), nullptr);
  EXPECT_EQ(Grid().GetTileCell(0, 64), nullptr);
  EXPECT_EQ(Grid().GetTileCellAt(CVector3(-50.0f, 0.0f, 10.0f)), Grid().GetTileCell(0, 0));
  EXPECT_EQ(Grid().GetTileCellAt(CVector3(10250.0f, 0.0f, 10.0f)), nullptr);
  const CTerrainTileCell& cell = *Grid().GetTileCell(2, 5);
  EXPECT_FLOAT_EQ(cell.TileMin.x, 310.0f);
  EXPECT_FLOAT_EQ(cell.TileMax.z, 970.0f);
  EXPECT_FLOAT_EQ(cell.TileMin.y, 10240.0f);  // the inverted y range
  EXPECT_FLOAT_EQ(cell.TileMax.y, -10240.0f);
  // Vertices and cell points lie on the flat ground; the normal points up, also at a cell's edges.
  const Vector vertex = Grid().GetVertexPosition(3, 1024);
  EXPECT_EQ(vertex.x, 30.0f);
  EXPECT_EQ(vertex.z, 10240.0f);
  EXPECT_EQ(Grid().GetVertexHeight(3, 4), 0.0f);
  EXPECT_EQ(Grid().GetGridCell(10, 10), nullptr);
  const Vector point = Grid().GetCellPoint(5, 6, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(point.x, 55.0f);
  EXPECT_FLOAT_EQ(point.z, 62.5f);
  for (float f : {0.0f, 0.5f, 1.0f}) {
    const CVector3 normal = Grid().GetNormal(10, 10, f, f);
    EXPECT_FLOAT_EQ(normal.y, 1.0f) << f;
    EXPECT_FLOAT_EQ(normal.x, 0.0f) << f;
  }
  EXPECT_FALSE(Grid().IsPointOnTerrain(100.0f, 100.0f));
  // The editor's slot selection.
  EXPECT_FALSE(Grid().AnyTileSelected());
  Grid().GetTileCell(7, 8)->Selected = 1;
  EXPECT_TRUE(Grid().AnyTileSelected());
  Grid().ClearCellSelection();
  EXPECT_FALSE(Grid().AnyTileSelected());
  EXPECT_TRUE(CTerrainManager::IsSameTile(CVector3(161, 0, 5), CVector3(319, 9, 159)));
  EXPECT_FALSE(CTerrainManager::IsSameTile(CVector3(159, 0, 5), CVector3(161, 0, 5)));
}

TEST(TerrainRay, ARayMeetsATriangleFromEitherSide) {
  const CVector3 a(0, 0, 0), b(10, 0, 0), c(0, 0, 10);
  struct Case {
    CVector3 origin, direction;
    bool hit;
    float t;
  } cases[] = {
      {{2, 5, 2}, {0, -1, 0}, true, 5.0f},   {{2, -5, 2}, {0, 2, 0}, true, 2.5f},  // from below
      {{2, 5, 2}, {0, 1, 0}, true, -5.0f},    // behind the origin: t is not range-checked
      {{8, 5, 8}, {0, -1, 0}, false, 0.0f},   // beyond the long edge
      {{-1, 5, 2}, {0, -1, 0}, false, 0.0f},  // outside x
      {{2, 5, 2}, {1, 0, 0}, false, 0.0f},    // parallel
  };
  for (const Case& k : cases) {
    float t = 123.0f;
    EXPECT_EQ(CTerrainManager::IntersectRayTriangle(k.origin, k.direction, t, a, b, c), k.hit) << k.origin.x;
    EXPECT_FLOAT_EQ(t, k.hit ? k.t : 123.0f) << k.origin.x;
  }
}

TEST_F(TerrainGrid, TheGridEndsWithItsManager) {
  Placed(100.0f, 100.0f);
  delete manager_;
  manager_ = nullptr;
  const std::string lines = Lines();
  const size_t objects = lines.find("Removing scene objects = ");
  const size_t terrain = lines.find("removing terrain objects = ");
  ASSERT_NE(terrain, std::string::npos) << lines;
  EXPECT_LT(objects, terrain);
  EXPECT_NE(lines.find(" sec.", terrain), std::string::npos);
}

TEST(CellList, GrowsEarlyAboveNineTenthsAndKeepsOrderWhenEntriesGo) {
  struct Case {
    int appended, earlyCapacity, plainCapacity;
  } cases[] = {{1, 2, 2},    {2, 2, 2},    {3, 4, 4},    {8, 8, 8},
               {15, 16, 16}, {16, 32, 16}, {29, 32, 32}, {30, 64, 32}};
  for (const Case& c : cases) {
    CDynArray<int> early, plain;
    for (int i = 0; i < c.appended; ++i) {
      early.Add(i, true);
      plain.Add(i);
    }
    EXPECT_EQ(early.Capacity(), c.earlyCapacity) << c.appended;
    EXPECT_EQ(plain.Capacity(), c.plainCapacity) << c.appended;
    EXPECT_EQ(early.Count(), c.appended);
  }
  CDynArray<int> list;
  for (int i = 1; i <= 6; ++i) list.Add(i, true);
  EXPECT_TRUE(list.Remove(3));
  EXPECT_TRUE(list.Remove(1));
  EXPECT_TRUE(list.Remove(6));
  EXPECT_FALSE(list.Remove(9));
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{2, 4, 5}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
}

}  // namespace

// A turning, scaled tree moves through the grid: within its cells, across their borders, growing over
// several cells and shrinking again. A model replays every step in the order the location update places
// the objects (children before their parent): a joined cell appends the object, a left cell takes it out
// and computes its box again from the boxes its objects have at that moment, every cell of the new range
// widens. After every step each cell's list (in order) and box must be the model's.
TEST_F(TerrainGrid, ATreeMovingThroughTheCellsKeepsTheListsInOrderAndTheBoxesOfAFullRecompute) {
  constexpr int kArea = 14;  // the tree stays within slots 0..13
  CBaseObject* top = Make();
  std::vector<CBaseObject*> members{top};
  for (int i = 0; i < 4; ++i) {
    CBaseObject* child = Make(nullptr, top);
    members.push_back(child);
    for (int j = 0; j < 3; ++j) members.push_back(Make(nullptr, child));
  }
  top->SetPosition(1100.0f, 0.0f, 1100.0f);
  std::mt19937 random(777u);
  const auto uniform = [&](float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  for (size_t i = 1; i < members.size(); ++i) {
    members[i]->SetPosition(uniform(-90.0f, 90.0f), uniform(-5.0f, 5.0f), uniform(-90.0f, 90.0f));
  }
  // The order of the location update: depth first, children before their parent.
  std::vector<CBaseObject*> order;
  std::function<void(CBaseObject*)> postOrder = [&](CBaseObject* object) {
    for (CBaseObject* child = object->objfirst; child; child = child->next) postOrder(child);
    order.push_back(object);
  };
  postOrder(top);

  struct CModelCell {
    std::vector<CBaseObject*> objects;
    Vector low{10240.0f, 10240.0f, 10240.0f, 1.0f}, high{-10240.0f, -10240.0f, -10240.0f, 1.0f};
  };
  std::vector<CModelCell> model(kArea * kArea);
  std::map<CBaseObject*, CBoundingBox> placedWith;
  const auto widen = [&](int x, int z, const CBoundingBox& box) {
    CModelCell& cell = model[x * kArea + z];
    cell.low = Vector(std::max(std::min(cell.low.x, box.min.x), 160.0f * static_cast<float>(x)),
                      std::min(cell.low.y, box.min.y),
                      std::max(std::min(cell.low.z, box.min.z), 160.0f * static_cast<float>(z)), 1.0f);
    cell.high = Vector(std::min(std::max(cell.high.x, box.max.x), 160.0f * static_cast<float>(x + 1)),
                       std::max(cell.high.y, box.max.y),
                       std::min(std::max(cell.high.z, box.max.z), 160.0f * static_cast<float>(z + 1)), 1.0f);
  };
  const auto recompute = [&](int x, int z) {
    CModelCell& cell = model[x * kArea + z];
    cell.low = Vector(10240.0f, 10240.0f, 10240.0f, 1.0f);
    cell.high = Vector(-10240.0f, -10240.0f, -10240.0f, 1.0f);
    for (CBaseObject* object : cell.objects) widen(x, z, placedWith[object]);
    if (cell.objects.empty()) {
      cell.low.x = std::max(cell.low.x, 160.0f * static_cast<float>(x));
      cell.low.z = std::max(cell.low.z, 160.0f * static_cast<float>(z));
      cell.high.x = std::min(cell.high.x, 160.0f * static_cast<float>(x + 1));
      cell.high.z = std::min(cell.high.z, 160.0f * static_cast<float>(z + 1));
    }
  };
  for (CBaseObject* object : order) {
    object->UpdateSectorPlacement();
    CBoundingBox box;
    object->GetGlobalBB(box);
    placedWith[object] = box;
    const CTerrainManager::CRange range = CTerrainManager::RangeOfBox(box);
    for (int x = range.firstX; x <= range.lastX; ++x) {
      for (int z = range.firstZ; z <= range.lastZ; ++z) model[x * kArea + z].objects.push_back(object);
    }
  }
  for (int x = 0; x < kArea; ++x) {
    for (int z = 0; z < kArea; ++z) {
      Grid().ComputeCellBounds(x, z);
      recompute(x, z);
    }
  }

  const auto matches = [&](int step) {
    for (int x = 0; x < kArea; ++x) {
      for (int z = 0; z < kArea; ++z) {
        const CTerrainTileCell& cell = *Grid().GetTileCell(x, z);
        const CModelCell& want = model[x * kArea + z];
        const std::vector<CBaseObject*> listed(cell.Objects.begin(), cell.Objects.end());
        if (listed != want.objects) {
          ADD_FAILURE() << "step " << step << ", slot " << x << "," << z << ": the list differs";
          return false;
        }
        const float got[6] = {cell.ObjectMin().x, cell.ObjectMin().y, cell.ObjectMin().z,
                              cell.ObjectMax().x, cell.ObjectMax().y, cell.ObjectMax().z};
        const float bounds[6] = {want.low.x, want.low.y, want.low.z, want.high.x, want.high.y, want.high.z};
        for (int i = 0; i < 6; ++i) {
          if (got[i] == bounds[i]) continue;
          ADD_FAILURE() << "step " << step << ", slot " << x << "," << z << ", bound " << i << ": " << got[i]
                        << " instead of " << bounds[i];
          return false;
        }
      }
    }
    return true;
  };

  int stays = 0, crossings = 0;
  for (int step = 0; step < 3000; ++step) {
    const int what = static_cast<int>(random() % 10);
    CBaseObject* object = members[random() % members.size()];
    if (what < 3) {
      top->SetPosition(std::clamp(top->Position.x + uniform(-4.0f, 4.0f), 700.0f, 1500.0f), 0.0f,
                       std::clamp(top->Position.z + uniform(-4.0f, 4.0f), 700.0f, 1500.0f));
    } else if (what < 5) {
      top->SetRotation(CVector3(0.0f, top->Rotation.y + uniform(-3.0f, 3.0f), 0.0f));
    } else if (what < 6) {
      top->SetPosition(uniform(700.0f, 1500.0f), 0.0f, uniform(700.0f, 1500.0f));
    } else if (what < 8 && object != top) {
      // Grows over several cells, or shrinks back (a leaf up to 8 times, a middle object twice).
      const float most = object->objfirst ? 2.0f : 8.0f;
      const float scale = random() % 2 ? uniform(1.5f, most) : uniform(0.3f, 1.0f);
      object->SetScale(scale, scale, scale);
    } else if (object != top) {
      object->SetPosition(std::clamp(object->Position.x + uniform(-30.0f, 30.0f), -100.0f, 100.0f),
                          object->Position.y,
                          std::clamp(object->Position.z + uniform(-30.0f, 30.0f), -100.0f, 100.0f));
    }
    // The model takes the moved objects in the update's order; an object that did not move widens its
    // cells by the box it already had, which changes nothing.
    for (CBaseObject* member : order) {
      CBoundingBox box;
      member->GetGlobalBB(box);
      const CTerrainManager::CRange old = CTerrainManager::RangeOfBox(placedWith[member]);
      const CTerrainManager::CRange now = CTerrainManager::RangeOfBox(box);
      ASSERT_EQ(now.firstX, member->cellRange[0]);
      ASSERT_EQ(now.lastX, member->cellRange[1]);
      ASSERT_EQ(now.firstZ, member->cellRange[2]);
      ASSERT_EQ(now.lastZ, member->cellRange[3]);
      ASSERT_LT(now.lastX, kArea);
      ASSERT_LT(now.lastZ, kArea);
      const bool same = old.firstX == now.firstX && old.lastX == now.lastX && old.firstZ == now.firstZ &&
                        old.lastZ == now.lastZ;
      ++(same ? stays : crossings);
      placedWith[member] = box;
      for (int x = std::min(old.firstX, now.firstX); x <= std::max(old.lastX, now.lastX); ++x) {
        for (int z = std::min(old.firstZ, now.firstZ); z <= std::max(old.lastZ, now.lastZ); ++z) {
          std::vector<CBaseObject*>& listed = model[x * kArea + z].objects;
          if (now.Contains(x, z)) {
            if (!old.Contains(x, z)) listed.push_back(member);
            widen(x, z, box);
          } else if (old.Contains(x, z)) {
            listed.erase(std::find(listed.begin(), listed.end(), member));
            recompute(x, z);
          }
        }
      }
    }
    if (!matches(step)) break;
  }
  EXPECT_GT(crossings, 1000);
  EXPECT_GT(stays, 10000);
}
