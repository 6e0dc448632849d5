// Character capsules on real ODE worlds, driven by a test character of its own: the capsule and the
// sensor, settling on a floor, walking, holding still, jumping, the two body sizes, timed moves, the
// character contact's landing event and slowing, and the world step's character phases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "physics/CharacterBodyOwner.h"
#include "physics/PhysicsContacts.h"
#include "physics/PhysicsControlHooks.h"
#include "physics/PhysicsUnits.h"
#include "scene/ObjectTypes.h"
#include "tests/physics/PhysicsFixture.h"
#include "tests/physics/PhysicsTestOwners.h"

namespace {

using test::CTestCharacter;
using test::CTestControl;

class PhysicsCharacters : public test::PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    Run("function Crate:OnHitGround(h) note(self, string.format('ground=%.0f', h)) end\n");
  }
  void TearDown() override {
    SetPhysicsControlHooks(nullptr);
    PhysicsFixture::TearDown();
  }
  CTestCharacter* Character(const char* name, bool player, const CVector3& at, float width = 60,
                            float height = 180) {
    auto* c = new CTestCharacter(player);
    CMeshTemplate* tmpl = Template(0);
    tmpl->AddReference();
    c->SetTemplate(tmpl);
    manager_->AddObject(c, nullptr);
    c->Rename(name);
    c->LUA_class.Set("Crate");
    c->width = width;
    c->height = height;
    c->SetPosition(at);
    c->MakeBody();
    return c;
  }
  void Floor() { Object("Floor", Template(5, {-2000, -10, -2000}, {2000, 0, 2000}), {0, 0, 0}); }
  static CVector3 Body(const CBaseObject* o) {
    float p[3];
    MdtBodyGetPosition(o->physicsInst->GetBody(), p);
    return CVector3(p[0], p[1], p[2]);
  }
  static CVector3 BodyVelocity(const CBaseObject* o) { return o->physicsInst->GetPhysicsVelocity(); }
  // Frames of one step each, the player told to walk before each.
  void Walk(CBaseObject* o, const CVector3& direction, float speed, double seconds) {
    for (double t = 0; t < seconds; t += 0.0301) {
      o->physicsInst->MoveCharacter(direction, speed);
      Run(0.001);
    }
  }
  // The game's frames of 0.1 seconds: the character is moved once (the player walking, another
  // directly), then the world steps three or four times and replays the move between the steps.
  // `teleported`: before each move the character is put where it stands (as a level script turns it).
  void Play(CTestCharacter* c, const CVector3& direction, float speed, double seconds, double step = 0.1,
            bool teleported = false) {
    const int64_t frame = static_cast<int64_t>(step * gCounterFrequencyD);
    for (double t = 0; t < seconds - 1e-6; t += step) {
      if (teleported) c->Teleport3(Feet(c), c->GetLocalRotation(), 0);
      if (c->IsPlayerBody())
        c->physicsInst->MoveCharacter(direction, speed);
      else
        c->physicsInst->DirectMove(direction * speed);
      now_ = CGameTime(now_.Ticks() + frame);
      gGlobalTimer.SetLastFrameTime(now_);
      detail_->Update();
    }
  }
  // The demo's hero: a capsule 20 high and 15 wide.
  CTestCharacter* Hero(const char* name, bool player, const CVector3& at) {
    return Character(name, player, at, 15, 20);
  }
  static CVector3 Feet(const CBaseObject* o) {
    return CVector3(o->renderMatrix.m[3][0], o->renderMatrix.m[3][1], o->renderMatrix.m[3][2]);
  }
  static float Apart(const CVector3& a, const CVector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
  // The character contact of the character's capsule with the other's model, one raw contact.
  static bool Touch(CBaseObject* character, CBaseObject* other, const CVector3& point,
                    const CVector3& normal) {
    McdContact raw{{point.x, point.y, point.z}, {normal.x, normal.y, normal.z}, -0.01f};
    McdIntersectResult result{character->physicsInst->GetModel(),
                              other->physicsInst->GetModel(),
                              &raw,
                              1,
                              {normal.x, normal.y, normal.z},
                              true};
    MdtContactGroup group{character->physicsInst->GetBody(), other->physicsInst->GetBody(), nullptr, 0};
    return CPhysicsContacts::CharacterContact(&result, &group);
  }
};

TEST_F(PhysicsCharacters, TheCapsuleStandsUprightAQuarterOfItsHeightAboveTheFeet) {
  CTestCharacter* player = Character("Player", true, {100, 50, 0});
  CPhysicsInst* i = player->physicsInst;
  ASSERT_NE(i->GetBody(), nullptr);
  EXPECT_EQ(McdModelGetCollisionType(i->GetModel()), 3);
  EXPECT_EQ(McdModelGetMaterial(i->GetModel()), detail_->GetMaterialId(CPhysicsDetail::MATERIAL_PLAYER));
  float bounds[6];
  McdGeometryGetBounds(McdModelGetGeometry(i->GetModel()), bounds);
  EXPECT_NEAR(bounds[3], 1.5f, 1e-5f) << "radius 0.25 w";
  EXPECT_NEAR(bounds[5] - bounds[2], 9.0f, 1e-4f) << "0.5 (h - w) between caps of 1.5 each";
  EXPECT_NEAR(Body(player).y, 5.0f + 4.5f, 1e-4f);
  i->SetPosition(200, 10, 30);
  EXPECT_NEAR(Body(player).x, 20.0f, 1e-5f);
  EXPECT_NEAR(Body(player).y, 1.0f + 4.5f, 1e-5f);
  EXPECT_NEAR(Body(player).z, 3.0f, 1e-5f);
  EXPECT_EQ(i->GetSensorModel(), nullptr);
  // Another character gets the sensor capsule, four times the body's, which only rejects contacts.
  CTestCharacter* npc = Character("Npc", false, {500, 0, 0});
  McdModel* sensor = npc->physicsInst->GetSensorModel();
  ASSERT_NE(sensor, nullptr);
  EXPECT_EQ(McdModelGetCollisionType(sensor), 13);
  EXPECT_EQ(static_cast<ModelUserData*>(McdModelGetUserData(sensor))->kind, MODEL_USER_REJECTED);
  McdGeometryGetBounds(McdModelGetGeometry(sensor), bounds);
  EXPECT_NEAR(bounds[3], 6.0f, 1e-5f);
  ASSERT_EQ(detail_->GetCharacterBodies().size(), 2u);
  EXPECT_EQ(detail_->GetPlayerBody(), i);
}

TEST_F(PhysicsCharacters, TemplateSizesThatCannotMakeACapsuleAreKeptSound) {
  CTestCharacter* wide = Character("Wide", false, {0, 0, 0}, 200, 100);
  float bounds[6];
  McdGeometryGetBounds(McdModelGetGeometry(wide->physicsInst->GetModel()), bounds);
  EXPECT_NEAR(bounds[5] - bounds[2], 2 * 5.0f, 1e-4f) << "a sphere: no cylinder of negative length";
  NewTexts();
  CTestCharacter* broken = Character("Broken", false, {0, 0, 0}, 60, std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(Has(NewTexts(), "Character Broken: its body size is not finite; no physics"));
  ASSERT_NE(broken->physicsInst, nullptr);
  EXPECT_EQ(broken->physicsInst->GetModel(), nullptr);
  EXPECT_EQ(broken->physicsInst->GetBody(), nullptr);
}

TEST_F(PhysicsCharacters, ACapsuleDroppedOnTheDemosFloorSettlesAtItsHeight) {
  // The demo level's floor: a flat 120 x 120 mesh at height 0 with "Collision_Type" 5, which collides
  // as a box 0.2 units thick.
  Object("Floor", Template(5, {-60, 0, -60}, {60, 0, 60}), {4000, 0, 4000});
  CTestCharacter* npc = Character("Npc", false, {4000, 40, 4000});
  NewTexts();
  Run(2.0);
  EXPECT_NEAR(npc->renderMatrix.m[3][1], 0.1f, 0.5f) << "the feet on the floor";
  EXPECT_NEAR(Body(npc).y, 0.01f + 4.5f, 0.05f);
  for (const std::string& line : NewTexts()) EXPECT_EQ(line.find("Karma error"), std::string::npos) << line;
}

TEST_F(PhysicsCharacters, AStandingPlayerHoldsItsBodyAtTheTargetOnceItsGraceRanOut) {
  Floor();
  CTestCharacter* player = Character("Player", true, {0, 0.5f, 0});
  CPhysicsInst* i = player->physicsInst;
  Walk(player, {0, 0, 0}, 0, 0.3);
  Walk(player, {1, 0, 0}, 50, 0.5);
  EXPECT_GT(player->renderMatrix.m[3][0], 10.0f) << "it walked";
  EXPECT_NEAR(BodyVelocity(player).x, 5.0f, 0.3f);
  // It stops: walking physics for a quarter of a second, then the body is held.
  Walk(player, {0, 0, 0}, 0, 0.18);
  EXPECT_EQ(i->GetMovementKind(), CPhysicsInst::MOVEMENT_WALK);
  Walk(player, {0, 0, 0}, 0, 0.12);
  EXPECT_EQ(i->GetMovementKind(), CPhysicsInst::MOVEMENT_KINEMATIC);
  const CVector3 target = i->GetBodyTarget();
  i->SetPhysicsVelocity(CVector3(3, 0, 0));
  i->MoveCharacter({0, 0, 0}, 0);
  EXPECT_EQ(Body(player), target);
  EXPECT_EQ(BodyVelocity(player), CVector3(0, 0, 0));
}

// The demo's grounds: its floor (an immovable box), the terrain's triangles, and those on a slope like
// the terrain's by the gate.
struct CGround {
  const char* name;
  int32_t collisionType;
  CVector3 angles;
};

void PrintTo(const CGround& ground, std::ostream* out) {
  *out << ground.name;
}

class PhysicsCharacterGrounds : public PhysicsCharacters, public ::testing::WithParamInterface<CGround> {};

// A player that walked over the ground stops where its keys were let go, apart from its short slowing
// down, and stays there; its capsule stands upright over its feet all the while.
TEST_P(PhysicsCharacterGrounds, APlayerReleasedOnTheGroundStaysWhereItStopped) {
  const CGround& ground = GetParam();
  if (ground.collisionType == 5)
    Object("Ground", Template(5, {-400, -10, -400}, {400, 0, 400}), {0, 0, 0}, ground.angles);
  else
    Object("Ground", FaceTemplate(400), {0, 0, 0}, ground.angles);
  CTestCharacter* player = Hero("Player", true, {-100, 8, -60});
  CPhysicsInst* i = player->physicsInst;
  Play(player, {0, 0, 0}, 0, 1.0);
  Play(player, {0.73f, 0, 0.68f}, 20, 3.0);
  const CVector3 released = Feet(player);
  ASSERT_GT(Apart(released, {-100, 0, -60}), 40.0f) << "it walked";
  for (int frame = 1; frame <= 30; ++frame) {
    Play(player, {0, 0, 0}, 0, 0.1);
    const CVector3 feet = Feet(player);
    ASSERT_LT(Apart(feet, released), 0.3f) << "frame " << frame << " at " << feet.x << " " << feet.z;
    ASSERT_LT(Apart(feet, Body(player) * 10.0f), 0.05f) << "the capsule beside the feet at frame " << frame;
    EXPECT_NEAR(feet.y, released.y, 0.3f) << "frame " << frame;
  }
  EXPECT_EQ(i->GetMovementKind(), CPhysicsInst::MOVEMENT_KINEMATIC) << "held";
  EXPECT_EQ(i->GetPhysicsAngularVelocity(), CVector3(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(DemoGrounds, PhysicsCharacterGrounds,
                         ::testing::Values(CGround{"floor", 5, {0, 0, 0}}, CGround{"terrain", 6, {0, 0, 0}},
                                           CGround{"slope", 6, {4, 0, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

class PhysicsCharacterPushes : public PhysicsCharacters, public ::testing::WithParamInterface<bool> {};

// A character that pushed a crate (the demo's physics crate: a dynamic box as heavy as the hero) stops
// against it when it stops: neither what the crate answered to the push nor the ground's friction sends
// it back. The player walks; another character is moved directly.
TEST_P(PhysicsCharacterPushes, ACharacterThatPushedACrateDoesNotSlideBackWhenItStops) {
  Object("Floor", Template(5, {-400, -10, -400}, {400, 0, 400}), {0, 0, 0});
  CMeshObject* crate = Object("Crate", Template(0), {0, 5.5f, 0});
  CTestCharacter* hero = Hero("Hero", GetParam(), {0, 8, -40});
  Play(hero, {0, 0, 0}, 0, 1.0);
  Play(hero, {0, 0, 1}, 35, 3.0);
  ASSERT_GT(crate->renderMatrix.m[3][2], 5.0f) << "the crate went along";
  const CVector3 released = Feet(hero);
  ASSERT_LT(crate->renderMatrix.m[3][2] - released.z, 15.0f) << "the hero pressed against it";
  Play(hero, {0, 0, 0}, 0, 1.0);
  const CVector3 stopped = Feet(hero);
  EXPECT_GT(stopped.z - released.z, -0.3f) << "slid back";
  EXPECT_LT(Apart(stopped, released), 0.5f);
  Play(hero, {0, 0, 0}, 0, 1.0);
  EXPECT_LT(Apart(Feet(hero), stopped), 0.1f) << "it stands";
}

// A character put where it stands before every move of its walk (a level script turning it by teleports,
// at the frame rate of a game on a display: more frames than world steps) walks on at its speed: the
// teleport's stop is not taken for a push against the walk. The player walks; another character is
// moved directly.
TEST_P(PhysicsCharacterPushes, ACharacterTeleportedWhereItStandsWhileItWalksWalksOnAtItsSpeed) {
  Object("Floor", Template(5, {-400, -10, -400}, {400, 0, 400}), {0, 0, 0});
  CTestCharacter* hero = Hero("Hero", GetParam(), {0, 8, -100});
  Play(hero, {0, 0, 0}, 0, 1.0);
  const CVector3 start = Feet(hero);
  float previous = start.z, slowest = 1e9f, fastest = 0;
  for (int second = 1; second <= 4; ++second) {
    Play(hero, {0, 0, 1}, 20, 1.0, 0.025, true);
    const float z = Feet(hero).z;
    slowest = std::min(slowest, z - previous);
    fastest = std::max(fastest, z - previous);
    previous = z;
  }
  // The first second starts from standing.
  EXPECT_NEAR(Feet(hero).z - start.z, 4 * 20.0f, 6.0f);
  EXPECT_GT(slowest, 17.0f);
  EXPECT_LT(fastest, 21.0f);
  EXPECT_NEAR(Feet(hero).x, start.x, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(PlayerAndOther, PhysicsCharacterPushes, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Player" : "Other"); });

// A player standing still (its body held at the target) and teleported stays where it was put.
TEST_F(PhysicsCharacters, ATeleportedStandingPlayerStaysWhereItWasPut) {
  Floor();
  CTestCharacter* player = Character("Player", true, {0, 0.5f, 0});
  CPhysicsInst* i = player->physicsInst;
  Walk(player, {0, 0, 0}, 0, 0.3);
  Walk(player, {1, 0, 0}, 50, 0.5);
  Walk(player, {0, 0, 0}, 0, 0.3);
  ASSERT_EQ(i->GetMovementKind(), CPhysicsInst::MOVEMENT_KINEMATIC);
  player->Teleport3(CVector3(200, 0.5f, -100), CVector3(0, 0, 0), 1);
  Walk(player, {0, 0, 0}, 0, 0.3);
  EXPECT_NEAR(Body(player).x, 20.0f, 0.01f);
  EXPECT_NEAR(Body(player).z, -10.0f, 0.01f);
  EXPECT_NEAR(player->renderMatrix.m[3][0], 200.0f, 0.1f);
  EXPECT_NEAR(player->renderMatrix.m[3][2], -100.0f, 0.1f);
}

TEST_F(PhysicsCharacters, AGroundNormalPointingDownGivesTheWalkAVerticalPart) {
  CTestCharacter* player = Character("Player", true, {0, 0, 0});
  CPhysicsInst* i = player->physicsInst;
  const struct {
    CVector3 normal;
    float vertical;
  } cases[] = {{{0, -0.8f, 0.6f}, 5.0f * 0.6f}, {{0, 0.8f, 0.6f}, 0.0f}, {{0, -1, 0}, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.normal.y);
    i->SetGrounded(true);
    i->SetGroundNormal(c.normal, 1.0f);
    i->MoveCharacter({0, 0, 1}, 50);
    EXPECT_NEAR(BodyVelocity(player).y, c.vertical, 1e-5f);
    EXPECT_NEAR(BodyVelocity(player).z, 5.0f, 1e-5f);
  }
}

TEST_F(PhysicsCharacters, AJumpRisesAtTheLaunchAngleTowardItsDirection) {
  CTestCharacter* player = Character("Player", true, {0, 0, 0});
  CPhysicsInst* i = player->physicsInst;
  const struct {
    CVector3 direction;
    float angle;
    CVector3 launch;
  } cases[] = {
      {{0, 0, 0}, 45, {0, 3, 0}},
      {{0, 5, 0}, 30, {0, 3, 0}},  // straight up: only the horizontal part counts
      {{2, 0, 0}, 60, {1.5f, 2.5980762f, 0}},
      {{0, 0, -1}, 45, {0, 2.1213203f, -2.1213203f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    i->SetJumpParameters(3, 9.8f, c.angle);
    i->Jump(c.direction);
    EXPECT_FALSE(i->IsGrounded());
    // The launch phase drives the body at the launch velocity at its start.
    i->MoveCharacter(c.direction, 0);
    const CVector3 v = BodyVelocity(player);
    EXPECT_NEAR(v.x, c.launch.x, 1e-5f);
    EXPECT_NEAR(v.y, c.launch.y, 1e-5f);
    EXPECT_NEAR(v.z, c.launch.z, 1e-5f);
  }
  // After 0.2 seconds the launch ends and the body flies on its own.
  i->Jump({0, 0, 0});
  now_ = CGameTime(now_.Ticks() + static_cast<int64_t>(0.3 * gCounterFrequencyD));
  gGlobalTimer.SetLastFrameTime(now_);
  i->MoveCharacter({0, 0, 0}, 0);
  EXPECT_NEAR(BodyVelocity(player).y, 3.0f - 9.8f * 0.2f, 1e-4f);
  EXPECT_FLOAT_EQ(i->Float(CPhysicsInst::STATE_JUMP_STATE), 1.0f);
  detail_->ResetStepTime();
}

TEST_F(PhysicsCharacters, TheAlternativeBodySizeKeepsTheFeetAndSwitchingBackRestoresTheCentre) {
  Floor();
  CTestCharacter* player = Character("Player", true, {0, 0.5f, 0});
  CPhysicsInst* i = player->physicsInst;
  Run(0.5);
  McdGeometry* normal = McdModelGetGeometry(i->GetModel());
  i->SetCharacterBodySize(0);
  EXPECT_EQ(McdModelGetGeometry(i->GetModel()), normal) << "the stored size keeps the geometry";
  const CVector3 centre = Body(player);
  const float feet = player->renderMatrix.m[3][1];
  i->SetCharacterBodySize(1);
  EXPECT_EQ(i->GetBodySizeKind(), 1);
  EXPECT_FLOAT_EQ(player->bodyHeight, 100.0f);
  EXPECT_NEAR(Body(player).y, centre.y - 0.25f * 80 * 0.1f, 1e-5f);
  EXPECT_NEAR(player->renderMatrix.m[3][1], feet, 1e-3f);
  float bounds[6];
  McdGeometryGetBounds(McdModelGetGeometry(i->GetModel()), bounds);
  EXPECT_NEAR(bounds[3], 1.25f, 1e-5f);
  i->SetCharacterBodySize(0);
  EXPECT_NEAR(Body(player).y, centre.y, 1e-5f);
  EXPECT_NEAR(player->renderMatrix.m[3][1], feet, 1e-3f);
}

TEST_F(PhysicsCharacters, ATimedMoveHoldsTheBodyAtItsStartUntilItBegins) {
  CTestCharacter* player = Character("Player", true, {0, 0, 0});
  CPhysicsInst* i = player->physicsInst;
  const CVector3 start = Body(player);
  const CGameTime begin(now_.Ticks() + static_cast<int64_t>(1.0 * gCounterFrequencyD));
  i->MoveToPosition(0, 100, 0, begin, 2.0f);
  const auto at = [&](double seconds) {
    gGlobalTimer.SetLastFrameTime(
        CGameTime(now_.Ticks() + static_cast<int64_t>(seconds * gCounterFrequencyD)));
    i->UpdateMoveToPosition();
    return Body(player);
  };
  EXPECT_EQ(at(0.5), start);
  EXPECT_EQ(i->GetBodyTarget(), start);
  EXPECT_NEAR(at(2.0).y, start.y + 0.5f * (10.0f - start.y), 1e-3f);
  EXPECT_NEAR(at(3.5).y, 10.0f, 1e-5f);
  EXPECT_EQ(i->GetMovementKind(), CPhysicsInst::MOVEMENT_KINEMATIC);
  gGlobalTimer.SetLastFrameTime(now_);
}

TEST_F(PhysicsCharacters, LandingMoreThanThirtyUnitsBelowTheReferenceRaisesOnHitGround) {
  CTestCharacter* player = Character("Player", true, {0, 0, 0});
  CMeshObject* ground = Object("Ground", Template(5, {-100, -10, -100}, {100, 0, 100}), {0, -1000, 0});
  CPhysicsInst* i = player->physicsInst;
  // Walking on the ground arms the grace and takes the reference height.
  i->SetGrounded(true);
  i->MoveCharacter({0, 0, 0}, 0);
  ASSERT_TRUE(i->IsGraceArmed());
  const float reference = i->GetReferencePosition().y;
  const struct {
    float below;
    int32_t modeKind;
    const char* calls;
  } cases[] = {{31, -1, "Player:ground=31 "}, {30, -1, ""}, {10, -1, ""}, {31, 4, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.below);
    player->movementModeKind = c.modeKind;
    const CVector3 b = Body(player);
    MdtBodySetPosition(i->GetBody(), b.x, (reference - c.below) * 0.1f, b.z);
    Run("calls = ''");
    EXPECT_TRUE(Touch(player, ground, {b.x, (reference - c.below) * 0.1f - 4.5f, b.z}, {0, 1, 0}));
    EXPECT_EQ(Global("calls"), c.calls);
    EXPECT_TRUE(i->IsGrounded());
  }
  // A contact it does not stand on raises nothing.
  Run("calls = ''");
  player->movementModeKind = -1;
  i->SetGrounded(false);
  Touch(player, ground, Body(player), {1, 0, 0});
  EXPECT_EQ(Global("calls"), "");
  EXPECT_FALSE(i->IsGrounded());
}

TEST_F(PhysicsCharacters, AFallOffALedgeRaisesOnHitGroundThroughTheWorld) {
  Floor();
  Object("Ledge", Template(5, {-50, 50, -50}, {50, 60, 50}), {0, 0, 0});
  CTestCharacter* player = Character("Player", true, {0, 60.5f, 0});
  Walk(player, {0, 0, 0}, 0, 0.5);
  ASSERT_TRUE(player->physicsInst->IsGrounded());
  // Off the ledge: it falls 60 units onto the floor.
  player->physicsInst->SetPosition(500, 60, 0);
  Run("calls = ''");
  Walk(player, {0, 0, 0}, 0, 1.5);
  const std::string calls = Global("calls");
  ASSERT_EQ(calls.rfind("Player:ground=", 0), 0u) << calls;
  EXPECT_NEAR(std::stof(calls.substr(14)), 60.0f, 4.0f);
  EXPECT_EQ(calls.find("ground=", 14), std::string::npos) << "once";
  EXPECT_NEAR(player->renderMatrix.m[3][1], 0.0f, 0.5f);
}

TEST_F(PhysicsCharacters, WalkingIntoSomethingSlowsTheCharacterAndAContactAlongTheMotionDoesNot) {
  CTestCharacter* npc = Character("Npc", false, {0, 0, 0});
  CMeshTemplate* heavy = Template(0);
  heavy->Mass = 30;
  CMeshTemplate* fixed = Template(0);
  fixed->Player_can_push = 0;
  CMeshObject* crate = Object("Crate", heavy, {500, 0, 0});
  CMeshObject* wall = Object("Wall", fixed, {900, 0, 0});
  CPhysicsInst* i = npc->physicsInst;
  const CVector3 b = Body(npc);
  const struct {
    CBaseObject* other;
    CVector3 point;  // from the body's centre
    CVector3 normal;
    float kept;
  } cases[] = {
      // Straight ahead at the capsule's side: stopped, unless it may push (10 of 10 + 30).
      {wall, {1.5f, 0, 0}, {-1, 0, 0}, 0.0f},
      {crate, {1.5f, 0, 0}, {-1, 0, 0}, 0.25f},
      // A plane along the motion, through the body's centre line: no slowing, and a finite velocity.
      {wall, {0.5f, 0, 0}, {0, 0, 1}, 1.0f},
      {wall, {0.5f, 0, 0.2f}, {0, 0, -1}, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.other->Name);
    MdtBodySetLinearVelocity(i->GetBody(), 2, 0, 0);
    EXPECT_TRUE(Touch(npc, c.other, b + c.point, c.normal));
    ASSERT_TRUE(i->HasPendingVelocity());
    const CVector3 v = i->GetPendingVelocity();
    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_NEAR(v.x, 2.0f * c.kept, 1e-5f);
    EXPECT_TRUE(i->IsTouching());
    i->ApplyPendingVelocity();
  }
  EXPECT_FALSE(i->HasPendingVelocity());
}

TEST_F(PhysicsCharacters, TheStepGivesPendingVelocitiesAndReplaysMovesUnlessACutsceneRuns) {
  CTestControl control;
  SetPhysicsControlHooks(&control);
  CTestCharacter* npc = Character("Npc", false, {0, 500, 0});
  CPhysicsInst* i = npc->physicsInst;
  control.cutscene = true;
  i->SetPendingVelocity({4, 0, 0});
  Run(0.001);
  EXPECT_TRUE(i->HasPendingVelocity()) << "characters wait while a cutscene runs";
  EXPECT_NEAR(BodyVelocity(npc).x, 0.0f, 1e-5f);
  control.cutscene = false;
  Run(0.001);
  EXPECT_FALSE(i->HasPendingVelocity());
  EXPECT_NEAR(BodyVelocity(npc).x, 4.0f, 0.05f);
  // A direct move keeps what pushed the body besides the walk it sets, and the step replays it.
  i->DirectMove({-30, 0, 0});
  EXPECT_NEAR(BodyVelocity(npc).x, 4.0f - 3.0f, 0.05f);
  EXPECT_EQ(i->GetMovementKind(), CPhysicsInst::MOVEMENT_DIRECT);
}

}  // namespace
