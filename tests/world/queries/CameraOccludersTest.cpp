// Hiding camera occluders over real free-space elements and mesh objects in an ODE world: an object
// only when the player-eye segment crosses it (when asked to be precise), once, never one that never
// blends or has no physics; an element's source object and a group's crossed members; never terrain;
// and the player's occluder volume doing it through the camera contact.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/PhysicsControlHooks.h"
#include "physics/PhysicsVolume.h"
#include "physics/PhysicsWorld.h"
#include "tests/physics/PhysicsTestOwners.h"
#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/freespace/FSMElementGroup.h"
#include "world/queries/CameraOccluders.h"

namespace {

// The control the physics asks: the player's centre and the eye point, collisions and hiding on.
class COccluderControl final : public CPhysicsControlHooks {
 public:
  bool IsCutsceneRunning() const override { return false; }
  bool AreCameraCollisionsSuspended() const override { return false; }
  bool AreCameraCollisionsOn() const override { return collisionsOn; }
  bool IsFreeCamera() const override { return false; }
  bool IsOccluderHidingOn() const override { return true; }
  bool GetPlayerPoints(CVector3& c, CVector3& e) const override {
    c = centre;
    e = eye;
    return true;
  }
  // At the eye, its z axis toward the player (-x).
  bool GetCameraMatrix(Matrix& m) const override {
    m = Matrix(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1);
    m.m[3][0] = eye.x;
    m.m[3][1] = eye.y;
    m.m[3][2] = eye.z;
    return true;
  }
  bool collisionsOn = true;
  CVector3 centre{0, 0, 0};
  CVector3 eye{0, 0, 0};
};

class CameraOccluders : public test::FreeSpaceFixture {
 protected:
  void SetUp() override {
    FreeSpaceFixture::SetUp();
    SetPhysicsControlHooks(&control_);
    // The player at x 1000 looks from x 1300: the segment runs along x at y 20, z 1000.
    control_.centre = {1000, 20, 1000};
    control_.eye = {1300, 20, 1000};
  }
  void TearDown() override {
    SetPhysicsControlHooks(nullptr);
    FreeSpaceFixture::TearDown();
  }
  // A wall of one two-sided square across x at its origin, 100 wide and high, in a box of its own.
  CMeshTemplate* WallTemplate(int32_t collisionType = 0) {
    CMeshTemplate* tmpl = Template(collisionType, {-1, -50, -50}, {1, 50, 50});
    CMeshData& mesh = tmpl->GetMesh();
    for (const CVector3& p :
         {CVector3(0, -50, -50), CVector3(0, 50, -50), CVector3(0, 50, 50), CVector3(0, -50, 50)}) {
      CVertex32 v{};
      v.x = p.x;
      v.y = p.y;
      v.z = p.z;
      mesh.vertices.push_back(v);
    }
    mesh.triangles = {{{0, 1, 2}}, {{0, 2, 3}}};
    CMeshMaterial material;
    material.endTriangle = 2;
    material.obstacle = 1;
    material.twoSided = 1;
    mesh.materials.push_back(material);
    return tmpl;
  }
  bool Hidden(const CBaseObject* o) const { return o->IsOnBlendedList && o->occluderBlendState == 2; }
  size_t Listed() const {
    size_t n = 0;
    for (CBaseObject* o = manager_->GetBlendedList().GetFirst(); o; o = o->Blended_next) ++n;
    return n;
  }
  COccluderControl control_;
};

TEST_F(CameraOccluders, APreciseTestHidesOnlyWhatTheSegmentCrossesAndOnlyOnce) {
  const struct {
    CVector3 at;
    bool hidden;
  } rows[] = {{{1150, 0, 1000}, true},    // across the segment
              {{1150, 0, 1200}, false},   // beside it: touched, but off the segment
              {{1400, 0, 1000}, false}};  // beyond the eye
  for (const auto& row : rows) {
    CMeshObject* wall = Object("Wall", WallTemplate(), row.at);
    world_queries::HideCameraOccluder(wall, true);
    EXPECT_EQ(Hidden(wall), row.hidden) << row.at.x << " " << row.at.z;
    if (!row.hidden) EXPECT_EQ(wall->occluderBlendState, 0);
  }
  // Twice: still state 2, on the list once.
  CMeshObject* wall = Object("Twice", WallTemplate(), {1100, 0, 1000});
  world_queries::HideCameraOccluder(wall, true);
  const size_t listed = Listed();
  world_queries::HideCameraOccluder(wall, true);
  EXPECT_EQ(wall->occluderBlendState, 2);
  EXPECT_EQ(Listed(), listed);
  // Faded by the control (state 0, still listed): marked 4 while no step ran in the frame, left alone
  // after one.
  wall->occluderBlendState = 0;
  detail_->Update();  // no time passed: no step
  ASSERT_FALSE(CPhysicsWorld::SteppedThisFrame());
  world_queries::HideCameraOccluder(wall, true);
  EXPECT_EQ(wall->occluderBlendState, 4);
  wall->occluderBlendState = 0;
  Run(0.0301);
  ASSERT_TRUE(CPhysicsWorld::SteppedThisFrame());
  world_queries::HideCameraOccluder(wall, true);
  EXPECT_EQ(wall->occluderBlendState, 0);
}

TEST_F(CameraOccluders, ObjectsThatNeverBlendOrHaveNoPhysicsStay) {
  CMeshTemplate* never = WallTemplate();
  never->Never_blend_automatically = 1;
  CMeshObject* exempt = Object("Exempt", never, {1150, 0, 1000});
  CMeshObject* bare = Object("Bare", WallTemplate(4), {1160, 0, 1000});
  bare->DestroyPhysics();
  ASSERT_EQ(bare->physicsInst, nullptr);
  for (CBaseObject* o : {static_cast<CBaseObject*>(exempt), static_cast<CBaseObject*>(bare),
                         static_cast<CBaseObject*>(nullptr)}) {
    world_queries::HideCameraOccluder(o, false);
    if (o) EXPECT_FALSE(Hidden(o)) << o->Name;
  }
}

TEST_F(CameraOccluders, AnElementHidesItsSourceAGroupItsCrossedMembersAndTerrainNothing) {
  CMeshObject* front = Object("Front", WallTemplate(), {2000, 0, 2000});
  CMeshObject* side = Object("Side", WallTemplate(), {2000, 0, 2000});
  CMeshObject* ground = Object("Ground", WallTemplate(), {2000, 0, 2000});
  // A box element across the segment, with the front wall as its source.
  CFSMBoxElement* box = AddBox({0, 0, 0}, {10, 100, 100}, Placed({1100, 0, 1000}));
  box->ObjectId = front->id;
  box->Object = front;
  world_queries::HideCameraOccluders(box);
  EXPECT_TRUE(Hidden(front));
  // A group: the member across the segment hides its source, the one beside it does not.
  auto group = std::make_unique<CFSMElementGroup>();
  CFSMBoxElement* crossed = AddBox({0, 0, 0}, {10, 100, 100}, Placed({1200, 0, 1000}));
  CFSMBoxElement* beside = AddBox({0, 0, 0}, {10, 100, 100}, Placed({1200, 0, 1400}));
  crossed->ObjectId = side->id;
  crossed->Object = side;
  beside->ObjectId = ground->id;
  beside->Object = ground;
  group->AddMember(crossed);
  group->AddMember(beside);
  side->occluderBlendState = 0;
  world_queries::HideCameraOccluders(crossed);
  EXPECT_TRUE(Hidden(side));
  EXPECT_FALSE(Hidden(ground));
  // A terrain tile under the segment is never hidden, whatever it stands for.
  manager_->GetBlendedList().Clear();
  ground->occluderBlendState = 0;
  ASSERT_TRUE(manager_->GetTerrain().CreateTile(6, 6));
  auto tile = std::make_unique<CFSMTerrainElement>();
  tile->Tile = manager_->GetTerrain().GetTile(6, 6);
  tile->BuildGeometry(*map_);
  CFSMTerrainElement* terrain = Add(std::move(tile));
  terrain->ObjectId = ground->id;
  terrain->Object = ground;
  control_.centre = {1000, 20, 1000};
  control_.eye = {1000, -20, 1010};
  world_queries::HideCameraOccluders(terrain);
  EXPECT_FALSE(Hidden(ground));
  for (CFSMElement* e : {static_cast<CFSMElement*>(box), static_cast<CFSMElement*>(crossed),
                         static_cast<CFSMElement*>(beside)})
    e->Group = nullptr;
}

TEST_F(CameraOccluders, ThePlayersOccluderVolumeHidesTheWallItTouchesWhenCollisionsAreOn) {
  auto* player = new test::CTestCharacter(true);
  CMeshTemplate* body = Template(0);
  body->AddReference();
  player->SetTemplate(body);
  manager_->AddObject(player, nullptr);
  player->Rename("Player");
  player->SetPosition(CVector3(1000, 0, 1000));
  player->MakeBody();
  ASSERT_NE(player->physicsInst->GetFirstVolume(), nullptr);
  player->physicsInst->AimCameraVolume(25, 25, 300, 0);
  CMeshObject* wall = Object("Wall", WallTemplate(5), {1150, 20, 1000});
  CMeshObject* aside = Object("Aside", WallTemplate(5), {1150, 20, 1052});  // from z 1002 on
  control_.collisionsOn = false;
  Run(0.0301);
  EXPECT_FALSE(Hidden(wall)) << "camera collisions off";
  control_.collisionsOn = true;
  Run(0.0301);
  const CPhysicsVolume* volume = player->physicsInst->GetFirstVolume();
  bool touched = false;
  for (const ModelUserData* t : volume->GetTouchList()) touched = touched || t->owner == aside;
  EXPECT_TRUE(touched) << volume->GetTouchList().size();
  EXPECT_TRUE(Hidden(wall));
  EXPECT_FALSE(Hidden(aside)) << "touched but off the segment";
}

}  // namespace
