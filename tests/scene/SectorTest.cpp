// Sectors compiled from sector boxes: the portals of touching boxes, overlapping boxes, boxes without
// thickness, the objects' membership as they move, and the visibility walk of the scene pass through
// the portals with GL clip planes, on a GL context of SDL's offscreen video.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/SceneMainFeel.h"
#include "game/Game.h"
#include "render/gl/CullingContext.h"
#include "render/gl/GLState.h"
#include "scene/ObjectManager.h"
#include "scene/Portal.h"
#include "scene/Sector.h"
#include "scene/TestBoxObject.h"
#include "tests/render/lights/LightFixture.h"
#include "tests/scene/TerrainTiles.h"

namespace {

using Corners = std::array<CVector3, 4>;

class Sectors : public test::LightFixture {
 protected:
  void SetUp() override {
    LightFixture::SetUp();
    if (HasFatalFailure()) return;
    savedFrame_ = gGame.CurrentFrame;
    sceneFeel_ = std::make_unique<CSceneMainFeel>(FEEL_SCOPE_SCENE, nullptr);
    sceneFeel_->Visible_terrain_size = 8;
    gActiveSceneFeel = sceneFeel_.get();
    // A 90-degree view along -z.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GlSetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 20000.0f);
    glMatrixMode(GL_MODELVIEW);
    gRenderingViewMatrix = &view_;
    LookFrom(CVector3(100.0f, 50.0f, 590.0f));
  }
  void TearDown() override {
    gRenderingViewMatrix = nullptr;
    manager_.reset();
    gGame.CurrentFrame = savedFrame_;
    gGame.drawFilter = 0;
    gActiveSceneFeel = nullptr;
    LightFixture::TearDown();
  }

  // The eye at the point, looking along -z.
  void LookFrom(const CVector3& eye) {
    eye_ = eye;
    view_ = Matrix::Identity();
    view_.m[3][0] = -eye.x;
    view_.m[3][1] = -eye.y;
    view_.m[3][2] = -eye.z;
    glLoadMatrixf(&view_.m[0][0]);
  }
  // A sector box spanning the two corners, on the sector-box list.
  CTestBoxObject* Box(const char* name, const CVector3& low, const CVector3& high) {
    auto* box = static_cast<CTestBoxObject*>(manager_->AddObject(new CTestBoxObject(), nullptr));
    box->Rename(name);
    box->Sector_box = 1;
    box->Size = Vector(high.x - low.x, high.y - low.y, high.z - low.z, 1.0f);
    box->UpdateProperties();
    box->SetPosition((low + high) * 0.5f);
    return box;
  }
  // A sector 200 wide in x and 100 high, spanning z0 .. z1.
  CTestBoxObject* Room(const char* name, float z0, float z1, float x0 = 0.0f, float x1 = 200.0f) {
    return Box(name, CVector3(x0, 0.0f, z0), CVector3(x1, 100.0f, z1));
  }
  // A plain object (its box: half size 10) at the point, placed in the grid with its cells' boxes.
  CBaseObject* Placed(float x, float y, float z) {
    CBaseObject* object = manager_->AddObject(new CBaseObject(), nullptr);
    object->SetPosition(x, y, z);
    object->UpdateSectorPlacement();
    CTerrainManager& grid = manager_->GetTerrain();
    for (int cx = object->cellRange[0]; cx <= object->cellRange[1]; ++cx) {
      for (int cz = object->cellRange[2]; cz <= object->cellRange[3]; ++cz) grid.ComputeCellBounds(cx, cz);
    }
    return object;
  }
  static std::vector<CPortal*> Portals(const CSector* sector) {
    std::vector<CPortal*> portals;
    for (CPortal* p = sector->GetPortals(); p; p = p->next) portals.push_back(p);
    return portals;
  }
  // The portal of the box's sector that leads into the other box's sector, or null.
  static CPortal* PortalBetween(const CTestBoxObject* from, const CTestBoxObject* to) {
    for (CPortal* p : Portals(from->sector))
      if (p->source == from->sector && p->target == to->sector) return p;
    return nullptr;
  }
  static bool Holds(const CSector* sector, const CBaseObject* object) {
    const std::vector<CBaseObject*>& objects = sector->GetObjects();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
  }
  // One scene pass 11 from the eye; the Visible list it leaves.
  std::vector<CBaseObject*> Pass(const CVector3& eye) {
    LookFrom(eye);
    ++gGame.CurrentFrame;
    manager_->RenderScene(11, 0);
    std::vector<CBaseObject*> objects;
    for (CBaseObject* o = manager_->GetVisibleList().GetFirst(); o; o = o->Visible_next) objects.push_back(o);
    return objects;
  }
  static int Count(const std::vector<CBaseObject*>& list, const CBaseObject* object) {
    return static_cast<int>(std::count(list.begin(), list.end(), object));
  }

  std::unique_ptr<CSceneMainFeel> sceneFeel_;
  Matrix view_;
  CVector3 eye_;
  uint32_t savedFrame_ = 0;
};

TEST_F(Sectors, BoxesSharingAFaceGetAPortalEachWayOverTheSharedRectangle) {
  // A spans x 0..200, y 0..100, z 0..200; B is placed against it.
  struct Case {
    const char* what;
    CVector3 low, high;           // B
    bool portals;                 // one each way
    int axisKind;                 // of both portals
    Corners corners;              // of the portal from A into B
    CVector3 normal;              // of that portal
  } cases[] = {
      {"on +x, smaller", {200, 20, 100}, {300, 80, 300}, true, CPortal::AXIS_X,
       {{{200, 20, 100}, {200, 20, 200}, {200, 80, 200}, {200, 80, 100}}}, {1, 0, 0}},
      {"on -x", {-100, 0, 0}, {0, 100, 200}, true, CPortal::AXIS_X,
       {{{0, 100, 0}, {0, 100, 200}, {0, 0, 200}, {0, 0, 0}}}, {-1, 0, 0}},
      {"on +y, overlapping in x and z", {150, 100, 150}, {250, 150, 250}, true, CPortal::AXIS_Y,
       {{{150, 100, 150}, {200, 100, 150}, {200, 100, 200}, {150, 100, 200}}}, {0, 1, 0}},
      {"on -y", {0, -50, 0}, {200, 0, 200}, true, CPortal::AXIS_Y,
       {{{0, 0, 200}, {200, 0, 200}, {200, 0, 0}, {0, 0, 0}}}, {0, -1, 0}},
      {"on +z", {50, 0, 200}, {100, 100, 250}, true, CPortal::AXIS_Z,
       {{{50, 0, 200}, {50, 100, 200}, {100, 100, 200}, {100, 0, 200}}}, {0, 0, 1}},
      {"on -z", {0, 0, -80}, {200, 100, 0}, true, CPortal::AXIS_Z,
       {{{200, 0, 0}, {200, 100, 0}, {0, 100, 0}, {0, 0, 0}}}, {0, 0, -1}},
      {"sharing an edge", {200, 0, 200}, {300, 100, 300}, false, 0, {}, {}},
      {"sharing a corner", {200, 100, 200}, {300, 200, 300}, false, 0, {}, {}},
      {"a hair apart", {200.01f, 0, 0}, {300, 100, 200}, false, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTestBoxObject* a = Box("A", CVector3(0, 0, 0), CVector3(200, 100, 200));
    CTestBoxObject* b = Box("B", c.low, c.high);
    manager_->CompileSectors(true);
    ASSERT_NE(a->sector, nullptr);
    ASSERT_NE(b->sector, nullptr);
    EXPECT_EQ(manager_->GetSectorChain(), a->sector);
    EXPECT_EQ(a->sector->GetNext(), b->sector);
    const std::vector<CPortal*> fromA = Portals(a->sector), fromB = Portals(b->sector);
    if (!c.portals) {
      EXPECT_TRUE(fromA.empty());
      EXPECT_TRUE(fromB.empty());
    } else {
      ASSERT_EQ(fromA.size(), 1u);
      ASSERT_EQ(fromB.size(), 1u);
      const CPortal& ab = *fromA[0];
      const CPortal& ba = *fromB[0];
      EXPECT_EQ(ab.source, a->sector);
      EXPECT_EQ(ab.target, b->sector);
      EXPECT_EQ(ba.source, b->sector);
      EXPECT_EQ(ba.target, a->sector);
      EXPECT_EQ(ab.axisKind, c.axisKind);
      EXPECT_EQ(ba.axisKind, c.axisKind);
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ab.corners[i], c.corners[i]) << "corner " << i;
        EXPECT_EQ(ba.corners[i], c.corners[3 - i]) << "reverse corner " << i;
      }
      EXPECT_EQ(CVector3(ab.plane.x, ab.plane.y, ab.plane.z), c.normal);
      EXPECT_EQ(CVector3(ba.plane.x, ba.plane.y, ba.plane.z), -c.normal);
      // The plane holds the corners.
      EXPECT_EQ(c.normal.dot(c.corners[2]) + ab.plane.w, 0.0f);
    }
    Delete(a);
    Delete(b);
  }
}

TEST_F(Sectors, OverlappingBoxesLeaveNoSectorAndAreMarked) {
  CTestBoxObject* a = Room("A", 500, 600);
  CTestBoxObject* c = Room("C", 0, 100);
  CTestBoxObject* b = Room("B", 450, 550);
  const int logged = CountLines("Detected overlapping sectors (B)");
  manager_->CompileSectors(true);
  EXPECT_EQ(manager_->GetSectorChain(), nullptr);
  EXPECT_EQ(manager_->GetTerrain().GetSectorChain(), nullptr);
  for (const CTestBoxObject* box : {a, b, c}) EXPECT_EQ(box->sector, nullptr) << box->Name;
  EXPECT_EQ(CountLines("Detected overlapping sectors (B)"), logged + 1) << "the box being added";
  EXPECT_TRUE(a->overlapMark);
  EXPECT_TRUE(b->overlapMark);
  EXPECT_FALSE(c->overlapMark);
  // Without sectors the pass falls back to the terrain grid.
  CBaseObject* seen = Placed(100, 50, 520);
  EXPECT_EQ(Count(Pass(CVector3(100, 50, 590)), seen), 1);

  // Moved apart, the next compilation clears the marks.
  b->SetPosition(100, 50, 450);
  manager_->CompileSectors(true);
  ASSERT_NE(manager_->GetSectorChain(), nullptr);
  EXPECT_FALSE(a->overlapMark);
  EXPECT_FALSE(b->overlapMark);
  EXPECT_NE(PortalBetween(a, b), nullptr);
}

TEST_F(Sectors, AZeroThicknessBoxGivesPortalsThatLeadNowhere) {
  CTestBoxObject* a = Box("A", CVector3(0, 0, 500), CVector3(200, 100, 600));
  CTestBoxObject* wall = Box("Wall", CVector3(0, 0, 500), CVector3(200, 300, 500));
  CTestBoxObject* b = Box("B", CVector3(0, 0, 400), CVector3(200, 100, 500));
  manager_->CompileSectors(true);
  ASSERT_NE(manager_->GetSectorChain(), nullptr);
  EXPECT_NE(PortalBetween(a, b), nullptr) << "the rooms on both sides meet directly";
  int selfPortals = 0;
  for (const CSector* s = manager_->GetSectorChain(); s; s = s->GetNext()) {
    for (const CPortal* p : Portals(s)) {
      EXPECT_NE(p->target, wall->sector);
      EXPECT_NE(p->source, wall->sector);
      if (p->source == p->target) ++selfPortals;
    }
  }
  EXPECT_EQ(selfPortals, 4) << "two pairs, one with each room";
  // The walk goes past the wall into B.
  CBaseObject* inB = Placed(100, 50, 450);
  EXPECT_EQ(Count(Pass(CVector3(100, 50, 590)), inB), 1);
}

TEST_F(Sectors, ObjectsKeepTheirMembershipAsTheyMoveAndGo) {
  CTestBoxObject* a = Room("A", 500, 600);
  CTestBoxObject* b = Room("B", 400, 500);
  CTestBoxObject* c = Room("C", 300, 400);
  CBaseObject* early = Placed(100, 50, 550);  // before the compilation: gathered
  manager_->CompileSectors(true);
  EXPECT_TRUE(Holds(a->sector, early));
  EXPECT_FALSE(Holds(b->sector, early));
  // Placed after the compilation: its first placement; on the border: in both sectors.
  CBaseObject* border = Placed(100, 50, 500);
  EXPECT_TRUE(Holds(a->sector, border));
  EXPECT_TRUE(Holds(b->sector, border));
  EXPECT_FALSE(Holds(c->sector, border));
  // A move within the same grid cells (z 320..340 to 420..440: row 2) from C into B.
  CBaseObject* mover = Placed(100, 50, 330);
  ASSERT_TRUE(Holds(c->sector, mover));
  const int32_t row = mover->cellRange[2];
  mover->SetPosition(100, 50, 430);
  ASSERT_EQ(mover->cellRange[2], row);
  EXPECT_TRUE(Holds(b->sector, mover));
  EXPECT_FALSE(Holds(c->sector, mover));
  // A move across cells, from B into A.
  mover->SetPosition(100, 50, 570);
  EXPECT_TRUE(Holds(a->sector, mover));
  EXPECT_FALSE(Holds(b->sector, mover));
  // Out of every sector (still in the grid), and gone.
  mover->SetPosition(100, 300, 570);
  EXPECT_FALSE(Holds(a->sector, mover));
  Delete(border);
  EXPECT_FALSE(Holds(a->sector, border));
  EXPECT_FALSE(Holds(b->sector, border));
  // A deleted sector box leaves its sector without a box.
  CSector* sectorOfC = c->sector;
  Delete(c);
  EXPECT_EQ(sectorOfC->GetBox(), nullptr);
  EXPECT_EQ(manager_->GetSectorChain()->FindSectorOfBox(c), nullptr);
}

// Rooms along -z, the eye in A at (100, 50, 590) looking along -z:
//   A  x 0..200, z 500..600          E  x 200..300, z 500..600 (beside A, out of view)
//   B  x 0..200, z 400..500
//   C  x 80..120, z 300..400         C2 x 150..200, z 300..400
//   D  x 0..200, z 200..300
class SectorWalk : public Sectors {
 protected:
  void SetUp() override {
    Sectors::SetUp();
    if (HasFatalFailure()) return;
    a_ = Room("A", 500, 600);
    b_ = Room("B", 400, 500);
    c_ = Room("C", 300, 400, 80, 120);
    c2_ = Room("C2", 300, 400, 150, 200);
    d_ = Room("D", 200, 300);
    e_ = Room("E", 500, 600, 200, 300);
    manager_->CompileSectors(true);
    ASSERT_NE(manager_->GetSectorChain(), nullptr);
    inA_ = Placed(100, 50, 520);
    inAB_ = Placed(100, 50, 500);
    inB_ = Placed(100, 50, 450);
    inC_ = Placed(100, 50, 350);
    inD_ = Placed(100, 50, 250);
    besideInD_ = Placed(20, 50, 250);  // in view, but not through C or C2
    above_ = Placed(100, 200, 300);    // in view, in no sector
  }
  CPortalClipVolume Through(std::initializer_list<const CPortal*> portals) const {
    CPortalClipVolume volume(eye_);
    for (const CPortal* p : portals) volume.NarrowThroughPortal(*p);
    return volume;
  }

  CTestBoxObject *a_ = nullptr, *b_ = nullptr, *c_ = nullptr, *c2_ = nullptr, *d_ = nullptr, *e_ = nullptr;
  CBaseObject *inA_ = nullptr, *inAB_ = nullptr, *inB_ = nullptr, *inC_ = nullptr, *inD_ = nullptr;
  CBaseObject *besideInD_ = nullptr, *above_ = nullptr;
};

TEST_F(SectorWalk, TheWalkSeesWhatThePortalsShow) {
  const std::vector<CBaseObject*> seen = Pass(CVector3(100, 50, 590));
  for (const CBaseObject* o : {inA_, inB_, inC_, inD_}) EXPECT_EQ(Count(seen, o), 1);
  EXPECT_TRUE(Holds(a_->sector, inAB_));
  EXPECT_TRUE(Holds(b_->sector, inAB_));
  EXPECT_EQ(Count(seen, inAB_), 1) << "in two sectors, listed once";
  EXPECT_EQ(Count(seen, besideInD_), 0) << "outside the clip planes of C's portal";
  EXPECT_EQ(Count(seen, above_), 0) << "in no sector";
  EXPECT_EQ(seen.size(), 5u);
  // Every clip plane is off again.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(GlGetClipPlane(i), nullptr) << i;
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0 + i)) << i;
  }
}

TEST_F(SectorWalk, ADisabledSectorIsSeenButNothingBehindIt) {
  b_->EnableSector(false);
  ASSERT_FALSE(b_->sector->IsEnabled());
  std::vector<CBaseObject*> seen = Pass(CVector3(100, 50, 590));
  EXPECT_EQ(Count(seen, inB_), 1);
  EXPECT_EQ(Count(seen, inC_), 0);
  EXPECT_EQ(Count(seen, inD_), 0);
  // Standing in it, its neighbours are seen.
  seen = Pass(CVector3(100, 50, 480));
  EXPECT_EQ(Count(seen, inC_), 1);
  EXPECT_EQ(Count(seen, inD_), 1);
  b_->EnableSector(true);
  seen = Pass(CVector3(100, 50, 590));
  EXPECT_EQ(Count(seen, inC_), 1);
}

TEST_F(SectorWalk, OutsideEverySectorThePassFallsBackToTheGrid) {
  const std::vector<CBaseObject*> seen = Pass(CVector3(100, 50, 700));
  for (const CBaseObject* o : {inA_, inB_, inC_, inD_, besideInD_, above_}) EXPECT_EQ(Count(seen, o), 1);
}

TEST_F(SectorWalk, PortalsAreSeenFromTheFrontInsideTheViewAndTheClipPlanes) {
  CPortal* ab = PortalBetween(a_, b_);
  CPortal* ba = PortalBetween(b_, a_);
  CPortal* ae = PortalBetween(a_, e_);
  CPortal* bc = PortalBetween(b_, c_);
  CPortal* bc2 = PortalBetween(b_, c2_);
  CPortal* cd = PortalBetween(c_, d_);
  ASSERT_TRUE(ab && ba && ae && bc && bc2 && cd);
  struct Case {
    const char* what;
    const CPortal* portal;
    std::vector<const CPortal*> through;  // the volume applied as the clip planes
    bool visible;
  } cases[] = {
      {"ahead", ab, {}, true},
      {"from behind", ba, {}, false},
      {"outside the frustum", ae, {}, false},
      {"through the portals before it", cd, {ab, bc}, true},
      {"in the frustum, outside a clip plane", bc2, {ab, bc}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPortalClipVolume volume(eye_);
    for (const CPortal* p : c.through) volume.NarrowThroughPortal(*p);
    volume.Apply();
    EXPECT_EQ(volume.IsPortalVisible(*c.portal, view_), c.visible);
    volume.Restore();
  }
}

TEST_F(SectorWalk, ThroughTwoPortalsTheClipPlanesOnlyTighten) {
  CPortal* ab = PortalBetween(a_, b_);
  CPortal* bc = PortalBetween(b_, c_);
  CPortal* bc2 = PortalBetween(b_, c2_);
  ASSERT_TRUE(ab && bc && bc2);
  // Inside every plane of every active pair.
  const auto inside = [](const CPortalClipVolume& v, const CVector3& p) {
    for (const CPortalClipVolume::CPlanePair& pair : v.pairs) {
      if (!pair.active) continue;
      for (const Vector& plane : pair.planes)
        if (plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w < 0.0f) return false;
    }
    return true;
  };
  // A portal wider than the view through A's: every edge lies outside, every plane stays.
  // Wound as the portals into -z are.
  const CPortal wide(nullptr, nullptr, CVector3(900, -900, 400), CVector3(900, 900, 400),
                     CVector3(-900, 900, 400), CVector3(-900, -900, 400));
  const CPortalClipVolume once = Through({ab});
  for (const CPortal* second : std::vector<const CPortal*>{bc, bc2, &wide}) {
    const CPortalClipVolume twice = Through({ab, second});
    int inOnce = 0, inTwice = 0;
    for (float x = -300; x <= 500; x += 10) {
      for (float y = -200; y <= 300; y += 10) {
        const CVector3 p(x, y, 250);
        inOnce += inside(once, p);
        inTwice += inside(twice, p);
        if (inside(twice, p)) EXPECT_TRUE(inside(once, p)) << x << ", " << y;
      }
    }
    if (second == &wide) {
      EXPECT_EQ(inTwice, inOnce);
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(twice.pairs[k].active, once.pairs[k].active);
        if (!once.pairs[k].active) continue;
        for (int i = 0; i < 2; ++i) {
          const Vector &before = once.pairs[k].planes[i], &after = twice.pairs[k].planes[i];
          EXPECT_TRUE(before.x == after.x && before.y == after.y && before.z == after.z &&
                      before.w == after.w);
        }
      }
    } else {
      EXPECT_LT(inTwice, inOnce);
      EXPECT_GT(inTwice, 0);
    }
  }
}

TEST_F(SectorWalk, PortalsAreDrawnGreenForASelectedBoxAndFaintCyanForAll) {
  // The pixel at (36, 120) looks at (30, 50, 500): through the portal of A into B and B's way back,
  // and no other portal.
  const auto drawn = [this] {
    Clear(0, 0, 0);
    manager_->GetSectorChain()->DrawPortals();
    return Pixel(36, 120);
  };
  a_->Select(SELMODE_SELECT);
  test::Rgba pixel = drawn();
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_NEAR(pixel[2], 51, 3) << "two faint cyan quads over the green one";
  a_->Select(SELMODE_UNSELECT);
  pixel = drawn();
  EXPECT_EQ(pixel[0], 0);
  EXPECT_NEAR(pixel[1], 51, 3);
  EXPECT_NEAR(pixel[2], 51, 3);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_TRUE(depthWrites);
}

// Terrain tiles under the sectors: each is collected once per walk however many sectors hold it.
class SectorTiles : public Sectors {
 protected:
  void SetUp() override {
    test::UseTerrainTiles();
    Sectors::SetUp();
  }
  void TearDown() override {
    Sectors::TearDown();
    test::DropTerrainTiles();
  }
};

TEST_F(SectorTiles, ATileUnderTwoSectorsIsCollectedOncePerWalk) {
  CTerrainManager& grid = manager_->GetTerrain();
  for (int z : {1, 2, 3}) {
    ASSERT_TRUE(grid.CreateTile(0, z));
    grid.UpdateTileBounds(0, z);
  }
  // A (z 500..600) lies over row 3, B (z 400..500) over rows 2 and 3; row 1 (z 160..320) is under
  // neither.
  CTestBoxObject* a = Room("A", 500, 600, 0, 150);
  CTestBoxObject* b = Room("B", 400, 500, 0, 150);
  manager_->CompileSectors(true);
  ASSERT_NE(manager_->GetSectorChain(), nullptr);
  EXPECT_EQ(a->sector->GetTileSlots(), std::vector<int32_t>{3});
  EXPECT_EQ(b->sector->GetTileSlots(), (std::vector<int32_t>{2, 3}));
  const std::vector<CTerrainTile*> expected{grid.GetTile(0, 3), grid.GetTile(0, 2)};
  for (int walk = 0; walk < 2; ++walk) {
    std::vector<CTerrainTile*> tiles;
    a->sector->Visit(11, 0, tiles);
    EXPECT_EQ(tiles, expected) << "walk " << walk;
  }
  // The draw filter's terrain bit (the scripts' DISABLE_TERRAIN, 0x80) takes every tile out of the walk;
  // every other bit, the meshes' among them, leaves them in.
  static_assert(DISABLE_TERRAIN == 0x80);
  for (int32_t bit = 1; bit <= 0x800; bit <<= 1) {
    gGame.drawFilter = bit;
    std::vector<CTerrainTile*> tiles;
    a->sector->Visit(11, 0, tiles);
    EXPECT_EQ(tiles, bit == 0x80 ? std::vector<CTerrainTile*>{} : expected) << "draw filter " << bit;
  }
  gGame.drawFilter = 0;
}

TEST_F(SectorTiles, ANeighbourOutsideTheViewThroughThePortalsCollectsNoTile) {
  CTerrainManager& grid = manager_->GetTerrain();
  ASSERT_TRUE(grid.CreateTile(0, 3));
  ASSERT_TRUE(grid.CreateTile(1, 1));
  // The eye in a narrow A looks into a wide B; X lies straight ahead behind B, Y off to the side, in
  // the frustum but outside the view through A's portal. B's portal into X comes first in its list.
  //   A x 60..90, z 500..600; B x 0..300, z 400..500; X x 60..90, z 300..400; Y x 200..300, z 300..400
  Room("A", 500, 600, 60, 90);
  Room("B", 400, 500, 0, 300);
  CTestBoxObject* y = Room("Y", 300, 400, 200, 300);
  Room("X", 300, 400, 60, 90);
  manager_->CompileSectors(true);
  ASSERT_EQ(y->sector->GetTileSlots(), std::vector<int32_t>{1 * 64 + 1});
  LookFrom(CVector3(75, 50, 590));
  std::vector<CTerrainTile*> tiles;
  manager_->GetSectorChain()->FindSectorAtPoint(eye_)->Visit(11, 0, tiles);
  EXPECT_EQ(tiles, std::vector<CTerrainTile*>{grid.GetTile(0, 3)});
}

}  // namespace
