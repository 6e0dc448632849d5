// The world's line-of-sight query over real free-space elements, terrain tiles and mesh objects in an ODE
// world: what is hit and how it is reported, the flags that let things through, the nearest-first walk,
// the callers that test sight (explosions, characters in range), and the free-space map's space test and
// group segment query.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/LOSData.h"
#include "physics/PhysicsWorld.h"
#include "platform/karma/Karma.h"
#include "tests/physics/PhysicsTestOwners.h"
#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/freespace/FSMElementGroup.h"

namespace {

// An object that looks from a point of its own and is seen at another.
class CEyes : public CMeshObject {
 public:
  CVector3 GetLOSStart() const override { return eye; }
  CVector3 GetLOSEnd() const override { return seen; }
  CVector3 eye, seen;
};

class LineOfSight : public test::FreeSpaceFixture {
 protected:
  // A mesh template whose mesh is one upright square (two triangles) in the plane x = at, spanning
  // y and z from -half to half, of the given obstacle kind; its box is given on its own.
  CMeshTemplate* Wall(float at, float half, int32_t obstacle, const CVector3& boxMin, const CVector3& boxMax,
                      int32_t collisionType = 6) {
    CMeshTemplate* tmpl = Template(collisionType, boxMin, boxMax);
    CMeshData& mesh = tmpl->GetMesh();
    for (const CVector3& p : {CVector3(at, -half, -half), CVector3(at, half, -half), CVector3(at, half, half),
                              CVector3(at, -half, half)}) {
      CVertex32 v{};
      v.x = p.x;
      v.y = p.y;
      v.z = p.z;
      mesh.vertices.push_back(v);
    }
    mesh.triangles = {{{0, 1, 2}}, {{0, 2, 3}}};
    CMeshMaterial material;
    material.endTriangle = 2;
    material.obstacle = obstacle;
    material.twoSided = 1;
    material.environmentMaterial = 7;
    mesh.materials.push_back(material);
    return tmpl;
  }
  CMeshTemplate* Wall(float at, int32_t obstacle = 1) {
    return Wall(at, 50.0f, obstacle, {at - 1, -50, -50}, {at + 1, 50, 50});
  }
  // A flat terrain tile in slot (x, z) as an element, every cell of ground material 5 but cell (3, 4)
  // of 9.
  CFSMTerrainElement* AddTerrain(int x, int z) {
    EXPECT_TRUE(manager_->GetTerrain().CreateTile(x, z));
    auto made = std::make_unique<CFSMTerrainElement>();
    made->Tile = manager_->GetTerrain().GetTile(x, z);
    made->BuildGeometry(*map_);
    for (int cell = 0; cell < 256; ++cell)
      made->CellFlags[cell] =
          static_cast<uint8_t>((made->CellFlags[cell] & 7) | ((cell == 16 * 4 + 3 ? 9 : 5) << 3));
    return Add(std::move(made));
  }
  static LOSData Query(const CVector3& a, const CVector3& b, int32_t flags, CBaseObject* i1 = nullptr,
                       CBaseObject* i2 = nullptr) {
    return CPhysicsWorld::LineOfSight(a, b, flags, i1, i2);
  }
};

TEST_F(LineOfSight, AnEmptySegmentOrNothingOnTheWayGivesTheEmptyResult) {
  Object("Crate", Wall(400), {0, 0, 0});
  for (const auto& [a, b] : {std::pair{CVector3(300, 5, 3), CVector3(300, 5, 3)},
                             std::pair{CVector3(300, 5, 3), CVector3(350, 5, 3)}}) {
    const LOSData r = Query(a, b, 0);
    EXPECT_EQ(r.Type, P_LOS_NONE);
    EXPECT_EQ(r.Material, -1);
    EXPECT_EQ(r.Target, nullptr);
    EXPECT_EQ(r.Point.x, 0.0f);
  }
}

TEST_F(LineOfSight, AnObjectsTriangleIsHitWithItsPointNormalMaterialAndTarget) {
  CMeshObject* crate = Object("Crate", Wall(0), {400, 10, 400});
  const LOSData r = Query({300, 15, 405}, {500, 15, 405}, 0);
  ASSERT_EQ(r.Type, P_LOS_DYNAMIC);
  EXPECT_EQ(r.Target, crate);
  EXPECT_NEAR(r.Point.x, 400.0f, 1e-3f);
  EXPECT_NEAR(r.Point.y, 15.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(r.Normal.x), 1.0f, 1e-5f);
  EXPECT_EQ(r.Material, 7);
  EXPECT_EQ(r.HitGlass, 0);
}

// A post whose doll is one ball (radius 5) at its origin, inside a wall and a box of 80.
TEST_F(LineOfSight, AnObjectWithADollIsHitOnlyWhereTheSegmentMeetsAPartOfTheDoll) {
  Put("globals/Karma/posts.ka", "asset post\n  part bigroot\n    shape sphere 0.5\n  end\nend\n");
  CMeshTemplate* tmpl = Wall(0, 50.0f, 1, {-40, -40, -40}, {40, 40, 40}, 0);
  tmpl->Karma_asset_database.Set("posts");
  tmpl->Karma_asset_name.Set("post");
  tmpl->Freeze_on_init = 1;
  CMeshObject* post = Object("Post", tmpl, {400, 10, 400});
  ASSERT_TRUE(post->ActivatePhysicsAnimation(-1, -1, -1, nullptr));
  // Past the ball the box and the wall do not count; through it the wall's triangle is the hit.
  EXPECT_EQ(Query({300, 40, 400}, {500, 40, 400}, 0).Type, P_LOS_NONE);
  const LOSData through = Query({300, 10, 400}, {500, 10, 400}, 0);
  ASSERT_EQ(through.Type, P_LOS_DYNAMIC);
  EXPECT_EQ(through.Target, post);
  EXPECT_NEAR(through.Point.x, 400.0f, 1e-3f);
  // A rough query of a template that says so meets the ball alone, at its surface.
  tmpl->Override_Rough_Camera_Collision = 1;
  const LOSData rough =
      Query({300, 10, 400}, {500, 10, 400}, COLLISION_ROUGH_ONLY | COLLISION_FLAG_COMPUTE_NORMAL);
  ASSERT_EQ(rough.Type, P_LOS_DYNAMIC);
  EXPECT_EQ(rough.Target, post);
  EXPECT_NEAR(rough.Point.x, 395.0f, 0.05f);
  EXPECT_NEAR(rough.Normal.x, -1.0f, 1e-3f);
  EXPECT_EQ(Query({300, 40, 400}, {500, 40, 400}, COLLISION_ROUGH_ONLY).Type, P_LOS_NONE);
}

TEST_F(LineOfSight, TheIgnoredObjectsAreNeverReportedEvenWhenNearest) {
  CMeshObject* near = Object("Near", Wall(0), {400, 0, 400});
  CMeshObject* middle = Object("Middle", Wall(0), {420, 0, 400});
  CMeshObject* far = Object("Far", Wall(0), {440, 0, 400});
  EXPECT_EQ(Query({300, 0, 400}, {500, 0, 400}, 0, near).Target, middle);
  EXPECT_EQ(Query({300, 0, 400}, {500, 0, 400}, 0, middle, near).Target, far);
  EXPECT_EQ(Query({300, 0, 400}, {500, 0, 400}, 0, far, near).Target, middle);
}

TEST_F(LineOfSight, StaticElementsAndTerrainBlockUnlessOnlyDynamicObjectsAreAsked) {
  AddTerrain(2, 2);
  CFSMFaceElement* face = AddMesh<CFSMFaceElement>(Wall(0), Placed({400, 50, 400}));
  Enter();
  CMeshObject* crate = Object("Crate", Wall(0, 50, 1, {-1, -50, -50}, {1, 50, 50}, 0), {460, 50, 400});
  // Through the wall element: a static hit without a target.
  const LOSData wall = Query({350, 50, 400}, {500, 50, 400}, 0);
  EXPECT_EQ(wall.Type, P_LOS_STATIC_OBJECT);
  EXPECT_NEAR(wall.Point.x, 400.0f, 1e-3f);
  EXPECT_EQ(wall.Target, nullptr);
  EXPECT_EQ(wall.UserData.owner, face);
  EXPECT_EQ(Query({350, 50, 400}, {500, 50, 400}, COLLISION_DYNAMIC_OBJECTS_ONLY).Target, crate);
  // Down into the tile: terrain, no target, the cell's ground material.
  const LOSData ground = Query({355, 20, 365}, {355, -20, 365}, 0);
  EXPECT_EQ(ground.Type, P_LOS_STATIC_TERRAIN);
  EXPECT_EQ(ground.Target, nullptr);
  EXPECT_EQ(ground.Material, 9);  // cell (3, 4) of the tile at 320
  EXPECT_NEAR(ground.Point.y, 0.0f, 1e-3f);
  EXPECT_EQ(Query({405, 20, 335}, {405, -20, 335}, 0).Material, 5);
  EXPECT_EQ(Query({355, 20, 365}, {355, -20, 365}, COLLISION_DYNAMIC_OBJECTS_ONLY).Type, P_LOS_NONE);
}

TEST_F(LineOfSight, GlassIsSeenThroughMarkedOrHitByBullets) {
  // A glass pane (surface kind 4) before a solid wall.
  CFSMFaceElement* pane = AddMesh<CFSMFaceElement>(Wall(0, 4), Placed({400, 50, 400}));
  AddMesh<CFSMFaceElement>(Wall(0), Placed({450, 50, 400}));
  Enter();
  const CVector3 a(350, 50, 400), b(500, 50, 400);
  const LOSData sight = Query(a, b, COLLISION_FLAG_AS_SIGHT);
  EXPECT_NEAR(sight.Point.x, 450.0f, 1e-3f);
  EXPECT_EQ(sight.GlassOnTheWay, 0);
  const LOSData marked = Query(a, b, COLLISION_FLAG_AS_SIGHT | COLLISION_MARK_GLASS);
  EXPECT_NEAR(marked.Point.x, 450.0f, 1e-3f);
  EXPECT_EQ(marked.GlassOnTheWay, 1);
  const LOSData bullet = Query(a, b, COLLISION_FLAG_AS_BULLET);
  EXPECT_NEAR(bullet.Point.x, 400.0f, 1e-3f);
  EXPECT_EQ(bullet.HitGlass, 1);
  EXPECT_EQ(bullet.UserData.owner, pane);
}

TEST_F(LineOfSight, ACandidateEnteredLaterButHitNearerIsNotHidden) {
  // On a 5-unit segment: A's box is entered first (at 0.5) but its face stands at 4; B's box is entered
  // at 3 and its face stands at 3.5.
  CMeshObject* a = Object("A", Wall(4.0f, 5.0f, 1, {0.5f, -5, -5}, {5, 5, 5}), {100, 0, 100});
  CMeshObject* b = Object("B", Wall(3.5f, 5.0f, 1, {3, -5, -5}, {3.6f, 5, 5}), {100, 0, 100});
  (void)a;
  const LOSData r = Query({100, 0, 100}, {105, 0, 100}, 0);
  EXPECT_EQ(r.Target, b);
  EXPECT_NEAR(r.Point.x, 103.5f, 1e-3f);
}

TEST_F(LineOfSight, CharactersAndHiddenObjectsAreSkippedWhenAsked) {
  auto* guard = new test::CTestCharacter(false);
  CMeshTemplate* tmpl = Wall(0);
  tmpl->AddReference();
  guard->SetTemplate(tmpl);
  manager_->AddObject(guard, nullptr);
  guard->SetPosition({400, 0, 400});
  guard->CreatePhysics(0);
  CMeshObject* crate = Object("Crate", Wall(0), {440, 0, 400});
  EXPECT_EQ(Query({300, 0, 400}, {500, 0, 400}, 0).Target, guard);
  EXPECT_EQ(Query({300, 0, 400}, {500, 0, 400}, COLLISION_IGNORE_CHARACTERS).Target, crate);
  crate->Hidden = 1;
  EXPECT_EQ(Query({300, 0, 400}, {500, 0, 400}, COLLISION_IGNORE_CHARACTERS).Type, P_LOS_NONE);
}

TEST_F(LineOfSight, PointsThatAreNotFiniteOrABlockedManagerTestNothing) {
  Object("Crate", Wall(0), {400, 0, 400});
  EXPECT_EQ(Query({300, NAN, 400}, {500, 0, 400}, 0).Type, P_LOS_NONE);
  EXPECT_FALSE(NewErrors().empty());
  manager_->SetQueryBlocking(true);
  EXPECT_EQ(Query({300, 0, 400}, {500, 0, 400}, 0).Type, P_LOS_NONE);
  manager_->SetQueryBlocking(false);
  EXPECT_EQ(Query({300, 0, 400}, {500, 0, 400}, 0).Type, P_LOS_DYNAMIC);
}

TEST_F(LineOfSight, AnExplosionBehindAWallPushesNothing) {
  for (const bool wall : {false, true}) {
    SCOPED_TRACE(wall);
    map_->Reset();
    if (wall) AddMesh<CFSMFaceElement>(Wall(0), Placed({420, 50, 400}));
    Enter();
    CMeshObject* crate = Object("Crate", Template(0), {450, 5, 400});
    Run("calls = ''");
    detail_->GenerateExplosionWave({400, 5, 400}, 50.0f, 10.0f, 200.0f, true, nullptr);
    EXPECT_EQ(Global("calls") == "", wall);
    manager_->DeleteObject(crate);
  }
}

TEST_F(LineOfSight, CharactersInRangeBehindAWallAreNotCalledWhenSightCounts) {
  Run("function Crate:Seen(c, d) note(self, 'seen') end");
  AddMesh<CFSMFaceElement>(Wall(0), Placed({420, 50, 400}));
  Enter();
  auto* guard = new test::CTestCharacter(false);
  CMeshTemplate* tmpl = Template(0);
  tmpl->AddReference();
  guard->SetTemplate(tmpl);
  manager_->AddObject(guard, nullptr);
  guard->SetPosition({450, 5, 400});
  guard->UpdateSectorPlacement();
  CMeshObject* crate = Object("Crate", Template(0), {400, 5, 400});
  for (const bool sight : {false, true}) {
    Run("calls = ''");
    crate->RunScriptForEachCharacterInRange("Seen", 200.0f, sight, 0.0f);
    EXPECT_EQ(Global("calls"), sight ? "" : "Crate:seen ") << sight;
  }
  guard->SetPosition({380, 5, 400});
  guard->UpdateSectorPlacement();
  crate->RunScriptForEachCharacterInRange("Seen", 200.0f, true, 0.0f);
  EXPECT_EQ(Global("calls"), "Crate:seen ");
}

TEST_F(LineOfSight, IsLOSBetweenObjectsLooksFromTheFirstsStartToTheSecondsEnd) {
  Object("Wall", Wall(0), {400, 0, 400});
  CEyes a, b;
  a.eye = {380, 0, 400};  // a looks from before the wall
  a.seen = {395, 0, 400};
  b.eye = {450, 0, 400};
  b.seen = {390, 0, 400};  // b is seen before the wall
  EXPECT_TRUE(map_->IsLOS(&a, &b));
  EXPECT_FALSE(map_->IsLOS(&b, &a));
  EXPECT_FALSE(map_->IsLOS(CVector3(380, 0, 400), CVector3(430, 0, 400), 0, nullptr, nullptr));
}

TEST_F(LineOfSight, IsSpaceFreeShapesTheProbeAndLetsItMeetOnlyTheStaticTypes) {
  Enter();
  // Height below width + 10: the shortest cylinder, 1.0 physics units.
  EXPECT_TRUE(map_->IsSpaceFree({400, 0, 400}, 20.0f, 25.0f, 0.0f, 0));
  float bounds[6];
  McdGeometryGetBounds(McdModelGetGeometry(detail_->GetProbeModel()), bounds);
  EXPECT_NEAR(bounds[5], 0.5f + 1.0f, 1e-4f);
  for (int32_t t = 0; t < CPhysicsDetail::kTypeCount; ++t)
    EXPECT_EQ(detail_->TypesMeet(4, t), t == 1 || t == 2 || t == 10) << t;
  // Parked again far above.
  float at[16];
  McdModelGetTransform(detail_->GetProbeModel(), at);
  EXPECT_NEAR(at[13], 4000.0f, 1e-3f);
}

// A body not one physics unit taller than wide (the demo figure: 15 wide and 20 tall, scaled by 0.9)
// keeps the shortest cylinder, which makes its capsule taller than the body: the capsule still floats
// lift x height / 2 (here 1.98) above the feet, so the floor they stand on and a step 1 high leave the
// space free, and a step 3 high fills it.
TEST_F(LineOfSight, ASquatProbeFloatsClearOfTheFloorItsFeetStandOn) {
  AddBox({0, 0, 0}, {600, 10, 600}, Placed({500, -5, 500}));
  AddBox({0, 0, 0}, {20, 1, 20}, Placed({400, 0.5f, 400}));
  AddBox({0, 0, 0}, {20, 3, 20}, Placed({600, 1.5f, 600}));
  Enter();
  constexpr float kWidth = 13.5f, kHeight = 18.0f, kLift = 0.22f;
  EXPECT_TRUE(map_->IsSpaceFree({300, 0, 300}, kWidth, kHeight, kLift, 10));
  float bounds[6];
  McdGeometryGetBounds(McdModelGetGeometry(detail_->GetProbeModel()), bounds);
  EXPECT_NEAR(bounds[5], 0.5f + kWidth * 0.05f, 1e-4f);
  EXPECT_TRUE(map_->IsSpaceFree({400, 0, 400}, kWidth, kHeight, kLift, 10));
  EXPECT_FALSE(map_->IsSpaceFree({600, 0, 600}, kWidth, kHeight, kLift, 10));
}

TEST_F(LineOfSight, AnObjectClearsTheSpaceButOnlyBlocksWithoutFlag8AndAWallBlocksAlways) {
  CMeshObject* crate = Object("Crate", Template(0), {400, 5, 400});
  EXPECT_FALSE(map_->IsSpaceFree({400, 0, 400}, 10.0f, 20.0f, 0.0f, 0));
  EXPECT_TRUE(map_->IsSpaceFree({400, 0, 400}, 10.0f, 20.0f, 0.0f, 8));
  EXPECT_TRUE(map_->IsSpaceFree({600, 0, 600}, 10.0f, 20.0f, 0.0f, 0));
  manager_->DeleteObject(crate);
  AddBox({0, 0, 0}, {40, 40, 40}, Placed({600, 10, 600}));
  Enter();
  EXPECT_FALSE(map_->IsSpaceFree({600, 0, 600}, 10.0f, 20.0f, 0.0f, 8));
  EXPECT_FALSE(map_->IsSpaceFree({600, NAN, 600}, 10.0f, 20.0f, 0.0f, 8));
}

// A wall path's box that does not collide with the camera (its collision flags without 4) is an invisible
// border for moving bodies: no line of sight meets it, rough or precise; with the camera flag it blocks both.
TEST_F(LineOfSight, AWallThatDoesNotCollideWithTheCameraIsMetByNoLineOfSight) {
  CFSMBoxElement* wall = AddBox({0, 0, 0}, {4, 40, 40}, Placed({400, 20, 400}));
  Enter();
  struct Case {
    uint8_t flags;
    int32_t query;
    int32_t type;
  };
  const Case cases[] = {
      {1 | 2, 0, P_LOS_NONE},
      {1 | 2, COLLISION_ROUGH_ONLY, P_LOS_NONE},
      {1 | 2, COLLISION_FLAG_AS_BULLET, P_LOS_NONE},
      {1 | 2 | 4, 0, P_LOS_STATIC_OBJECT},
      {1 | 2 | 4, COLLISION_ROUGH_ONLY, P_LOS_STATIC_OBJECT},
  };
  for (const Case& c : cases) {
    wall->SetCollisionFlags(c.flags);
    EXPECT_EQ(Query({350, 20, 400}, {450, 20, 400}, c.query).Type, c.type) << int(c.flags) << " " << c.query;
  }
}

TEST_F(LineOfSight, ASegmentAcrossAGroupsMembersGivesThemNearestFirst) {
  auto group = std::make_unique<CFSMElementGroup>();
  std::vector<CFSMElement*> members;
  for (const float x : {460.0f, 420.0f, 440.0f})
    members.push_back(AddBox({0, 0, 0}, {10, 10, 10}, Placed({x, 0, 400})));
  for (CFSMElement* e : members) group->AddMember(e);
  CFSMSegmentQuery query(group.get(), CVector3(40, 0, 40), CVector3(50, 0, 40));
  EXPECT_EQ(query.NextHit(), members[1]);
  EXPECT_EQ(query.NextHit(), members[2]);
  EXPECT_EQ(query.NextHit(), members[0]);
  EXPECT_EQ(query.NextHit(), nullptr);
  EXPECT_EQ(group->FindNearestHit(CVector3(50, 0, 40), CVector3(40, 0, 40)), members[0]);
  EXPECT_EQ(CFSMSegmentQuery(nullptr, CVector3(40, 0, 40), CVector3(50, 0, 40)).NextHit(), nullptr);
}

}  // namespace
