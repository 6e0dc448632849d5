// Carrying a body, catching and the silent kill on the real physics world, with rag-dolls of a small
// figure of their own (a root with the head, both hands and both feet on ball joints): the hand-over
// from the walk to the body, the joints at the grab's "!PICKUP" key, the backward-only pull, the
// savegame of the carry and of the catch, the held character's place while the player turns, and the
// order of the silent kill's calls.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "character/GameControl.h"
#include "character/MovementModesContact.h"
#include "character/MovementModesSpecial.h"
#include "core/frame/GameFrame.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "platform/karma/Karma.h"
#include "platform/karma/KarmaJoints.h"
#include "tests/character/ActionFixture.h"
#include "tests/core/storage/SavedItems.h"
#include "world/WorldLayer.h"

namespace test {
namespace {

// The figure lies along z: the hands at z + 4, the feet at z - 8 (physics units x 10 in game units).
const char* kFigure =
    "asset body\n"
    "  part bigroot\n    shape box 0.4 0.2 0.8\n    mass 5\n  end\n"
    "  part mdl.glowa\n    shape sphere 0.1\n    mass 1\n    position 0 0 0.6\n  end\n"
    "  part mdl.l_dlon\n    shape sphere 0.05\n    mass 0.5\n    position 0.3 0 0.4\n  end\n"
    "  part mdl.r_dlon\n    shape sphere 0.05\n    mass 0.5\n    position -0.3 0 0.4\n  end\n"
    "  part mdl.l__stopa\n    shape sphere 0.05\n    mass 0.5\n    position 0.15 0 -0.8\n  end\n"
    "  part mdl.r_stopa\n    shape sphere 0.05\n    mass 0.5\n    position -0.15 0 -0.8\n  end\n"
    "  joint neck ballandsocket\n    parts bigroot mdl.glowa\n    position 0 0 0.5\n  end\n"
    "  joint lh ballandsocket\n    parts bigroot mdl.l_dlon\n    position 0.25 0 0.4\n  end\n"
    "  joint rh ballandsocket\n    parts bigroot mdl.r_dlon\n    position -0.25 0 0.4\n  end\n"
    "  joint lf ballandsocket\n    parts bigroot mdl.l__stopa\n    position 0.15 0 -0.5\n  end\n"
    "  joint rf ballandsocket\n    parts bigroot mdl.r_stopa\n    position -0.15 0 -0.5\n  end\n"
    "end\n";

class ContactModes : public ActionFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();
    ActionFixture::SetUp();
    Put("globals/Karma/dolls.ka", kFigure);
    Run("function Person:OnPickedUp(p) note(self, 'picked=' .. p.Name) end\n"
        "function Person:OnDropped(p) note(self, 'dropped=' .. p.Name) end\n"
        "function Person:Die() note(self, 'die') end\n"
        "function Person:ComputeRandomHitMarks(p) note(self, 'marks=' .. p.Name) end\n"
        "function Person:EndSilentKill() note(self, 'endkill') end\n");
    Slot(216, "Body-Pull-Catch", kLength, false);
    Key(216, "!PICKUP", 0.1f);
    for (int32_t type : {162, 163, 164, 165}) Slot(type, GetCharacterAnimationName(type), kLength, true);
    for (int32_t type = 168; type <= 195; ++type) Slot(type, GetCharacterAnimationName(type), kLength, false);
    for (int32_t type = 208; type <= 213; ++type) Slot(type, GetCharacterAnimationName(type), kLength, false);
    Key(208, "!ATTACK", 0.1f);
    Key(210, "!ATTACK", 0.1f);
    Key(210, "!CAMERABACK", 0.3f);
    GameFrame().CurrentFrameElapsedTime = 0.03f;
    ASSERT_NE(gGameControl, nullptr);
    gGameControl->UnlockInput();
  }
  void TearDown() override {
    if (gGameControl) gGameControl->UnlockInput();
    ActionFixture::TearDown();
  }
  CBaseCharacterObject* Player(const CVector3& at) {
    CBaseCharacterObject* hero = Hero(at);
    if (!hero->physicsInst) hero->CreatePhysics(0);
    hero->RequestWalkMode();
    return hero;
  }
  // A character lying as a rag-doll of the figure.
  CBaseCharacterObject* Body(const char* name, const CVector3& at) {
    tmpl_->Karma_asset_database.Set("dolls");
    tmpl_->Karma_asset_name.Set("body");
    CBaseCharacterObject* body = Person(name, at);
    if (!body->physicsInst) body->CreatePhysics(0);
    EXPECT_TRUE(body->physicsInst && body->physicsInst->CreateDoll(20, 0.1f, 0.1f, nullptr));
    return body;
  }
  void Frame(CBaseCharacterObject* hero, int32_t flags = 0) {
    hero->ControlMovement(CVector3(0, 0, 0), 0.0f, 0.0f, flags);
  }
  // A character with its capsule, standing.
  CBaseCharacterObject* Guard(const char* name, const CVector3& at) {
    CBaseCharacterObject* guard = Person(name, at);
    if (!guard->physicsInst) guard->CreatePhysics(0);
    return guard;
  }
  static CMovementModeCarry* Carry(CBaseCharacterObject* hero) {
    return dynamic_cast<CMovementModeCarry*>(hero->GetCurrentMovementMode());
  }
  // Reads the file back into the objects, which all take part in the load.
  void LoadAll(std::initializer_list<CBaseObject*> objects, CBaseObject* into) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "objects", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    for (CBaseObject* o : objects) gChunkSaver.RegisterLoadedObject(o);
    into->SerializeSavegame(1);
    gChunkSaver.ResolveFixUps();
    gChunkSaver.ClearPassState();
    gChunkSaver.ClearLoadedObjects();
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
  }
  static CVector3 At(const CBaseObject* o) {
    return CVector3(o->renderMatrix.m[3][0], o->renderMatrix.m[3][1], o->renderMatrix.m[3][2]);
  }
};

TEST_F(ContactModes, APickUpOfANonCharacterOrWhileCarryingDoesNothing) {
  CBaseCharacterObject* hero = Player({50, 0, 30});
  CMeshObject* crate = Object("Crate", Template(5), {50, 0, 50});
  CBaseCharacterObject* standing = Person("Standing", {70, 0, 50});  // no rag-doll
  for (CBaseObject* object : {static_cast<CBaseObject*>(crate), static_cast<CBaseObject*>(standing),
                              static_cast<CBaseObject*>(nullptr)}) {
    hero->PickUpCharacter(object);
    EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
  }
  EXPECT_EQ(hero->GetPickedCharacter(), nullptr);
  bool found = true;
  const CVector3 none = hero->GetPickUpPoint(standing, found);
  EXPECT_FALSE(found);
  EXPECT_EQ(none.length(), 0.0f);
}

TEST_F(ContactModes, TheCarryJoinsTheNearerLimbsAtThePickupKeyAndPullsOnlyBackwards) {
  CBaseCharacterObject* body = Body("Body", {50, 0, 50});
  // The feet lie nearer to a player coming from low z.
  CBaseCharacterObject* hero = Player({50, 0, 20});
  bool found = false;
  const CVector3 probe = hero->GetPickUpPoint(body, found);
  ASSERT_TRUE(found);
  EXPECT_NEAR(probe.z, 42.0f, 0.5f) << "the middle of the feet";
  hero->SetPosition(CVector3(probe.x, 0, probe.z));
  hero->physicsInst->SetPosition(probe.x, 0, probe.z);
  hero->PickUpCharacter(body);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_TOPOINT);
  ClearCalls();
  Frame(hero);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_CARRY);
  EXPECT_EQ(hero->GetPickedCharacter(), body);
  EXPECT_EQ(Count("Body:picked=Hero"), 1);
  CMovementModeCarry* carry = Carry(hero);
  EXPECT_EQ(carry->PreviousKind, MM_WALK);
  Frame(hero);
  EXPECT_EQ(carry->Animation, 216);
  EXPECT_EQ(carry->JointLeft, nullptr) << "not before the key";
  AdvanceNow(0.15);
  Frame(hero);
  ASSERT_NE(carry->JointLeft, nullptr);
  ASSERT_NE(carry->JointRight, nullptr);
  CRagDoll* doll = body->physicsInst->GetRagDoll();
  EXPECT_EQ(carry->LimbLeft, doll->FindElement("mdl.l__stopa"));
  EXPECT_EQ(carry->LimbRight, doll->FindElement("mdl.r_stopa"));
  EXPECT_EQ(MdtConstraintGetBody(carry->JointLeft, 0), carry->LimbLeft->body);
  EXPECT_EQ(MdtConstraintGetBody(carry->JointLeft, 1), hero->physicsInst->GetBody());
  EXPECT_EQ(body->GetCarryPermit(), 0);
  EXPECT_FALSE(body->DollCollidesWithCharacters());
  EXPECT_GT(carry->MassRatio, 1.0f);
  // Only input with a backward part moves, at the walk's forward speed.
  const struct {
    int32_t direction;
    float speed;
  } speeds[] = {{0, 0}, {1, 0}, {2, 10}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 10}, {8, 10}};
  for (const auto& s : speeds) {
    carry->Direction = s.direction;
    EXPECT_FLOAT_EQ(carry->GetSpeed(), s.speed) << s.direction;
  }
  // A savegame keeps the body and both joints.
  const std::string file = SaveObject(hero);
  EXPECT_EQ(test::Payload(file, "mvM1").size(), 88u);
  MdtConstraint* oldLeft = carry->JointLeft;
  LoadAll({hero, body}, hero);
  carry = Carry(hero);  // a load makes the modes anew
  ASSERT_NE(carry, nullptr);
  EXPECT_EQ(carry->Carried, body);
  ASSERT_NE(carry->JointLeft, nullptr);
  ASSERT_NE(carry->JointRight, nullptr);
  EXPECT_NE(carry->JointLeft, oldLeft) << "made anew";
  // (The physics world's own pass of the savegame joins them to their bodies again.)
  EXPECT_EQ(MdtConstraintGetKind(carry->JointLeft), KA_JOINT_BALL_AND_SOCKET);
  EXPECT_EQ(MdtConstraintGetKind(carry->JointRight), KA_JOINT_BALL_AND_SOCKET);
  EXPECT_EQ(test::Payload(file, "JTyp"), std::string("\1\0\0\0", 4));
  // The drop lets the body go and ends in the mode the walk came from.
  ClearCalls();
  hero->DropCharacter();
  EXPECT_EQ(Count("Body:dropped=Hero"), 1);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
  EXPECT_EQ(body->GetCarryPermit(), 1);
  EXPECT_EQ(hero->GetPickedCharacter(), nullptr);
}

TEST_F(ContactModes, ADropWhileWalkingToTheBodyCancelsThePickUp) {
  CBaseCharacterObject* body = Body("Body", {50, 0, 50});
  CBaseCharacterObject* hero = Player({50, 0, 20});
  bool found = false;
  const CVector3 point = hero->GetPickUpPoint(body, found);
  hero->PickUpCharacter(body);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_TOPOINT);
  hero->DropCharacter();
  hero->SetPosition(CVector3(point.x, 0, point.z));
  hero->physicsInst->SetPosition(point.x, 0, point.z);
  ClearCalls();
  Frame(hero);
  EXPECT_EQ(Count("picked"), 0);
  EXPECT_EQ(hero->GetPickedCharacter(), nullptr);
  // Nothing to grab at the key: the carry ends.
  Frame(hero);
  AdvanceNow(0.15);
  Frame(hero);
  Frame(hero);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
}

TEST_F(ContactModes, ADeletedBodyTakesItsJointsAndEndsTheCarry) {
  CBaseCharacterObject* body = Body("Body", {50, 0, 50});
  CBaseCharacterObject* hero = Player({50, 0, 20});
  hero->GetCurrentMovementMode()->ChangeMode(MM_CARRY, true);
  CMovementModeCarry* carry = Carry(hero);
  ASSERT_NE(carry, nullptr);
  carry->OnPickedUp(body);
  Frame(hero);
  AdvanceNow(0.15);
  Frame(hero);
  ASSERT_NE(carry->JointLeft, nullptr);
  const int32_t joints = MdtWorldGetConstraintCount(gPhysicsDetail->GetWorld());
  manager_->DeleteObject(body);
  EXPECT_EQ(carry->Carried, nullptr);
  EXPECT_EQ(carry->JointLeft, nullptr);
  EXPECT_LE(MdtWorldGetConstraintCount(gPhysicsDetail->GetWorld()), joints - 2);
  Frame(hero);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
}

TEST_F(ContactModes, CatchNPCAlwaysLogsAndTheHeldCharacterStaysInFrontWhileThePlayerTurns) {
  CBaseCharacterObject* hero = Player({50, 0, 20});
  CBaseCharacterObject* guard = Guard("Guard", {50, 0, 27});
  // Refused while the block holds the player: still logged.
  hero->PlayerBlock(1);
  ClearLog();
  hero->CatchNPC(guard);
  EXPECT_NE(FindLogged("CatchMe"), "");
  EXPECT_TRUE(hero->IsPlayerBlocked());
  EXPECT_EQ(guard->Dead, 0);
  hero->PlayerUnBlock();
  hero->RequestWalkMode();
  ClearLog();
  hero->CatchNPC(guard);
  EXPECT_NE(FindLogged("CatchMe"), "");
  ASSERT_EQ(hero->GetActualMovementMode(), MM_CATCH);
  auto* catcher = static_cast<CMovementModeCatch*>(hero->GetCurrentMovementMode());
  EXPECT_EQ(catcher->Held, guard);
  EXPECT_EQ(guard->Dead, 1);
  EXPECT_FALSE(MdtBodyIsEnabled(guard->physicsInst->GetBody()));
  const float yaws[] = {0, 90, 200};
  for (const float yaw : yaws) {
    hero->SetRotation(CVector3(0, yaw, 0));
    Frame(hero);
    const float a = yaw * 0.017453292f;
    const CVector3 expected = At(hero) + CVector3(7 * std::sin(a), 0, 7 * std::cos(a));
    EXPECT_NEAR((At(guard) - expected).length(), 0.0f, 1e-3f) << yaw;
    EXPECT_NEAR(guard->Rotation.y, hero->Rotation.y, 1e-3f) << yaw;
  }
}

TEST_F(ContactModes, AGameSavedDuringACatchComesBackWithTheVictimHeld) {
  CBaseCharacterObject* hero = Player({50, 0, 20});
  CBaseCharacterObject* guard = Guard("Guard", {50, 0, 27});
  hero->CatchNPC(guard);
  auto* catcher = static_cast<CMovementModeCatch*>(hero->GetCurrentMovementMode());
  Frame(hero);
  const std::string file = SaveObject(hero);
  EXPECT_EQ(test::Payload(file, "mvM1").size(), 8u);
  LoadAll({hero, guard}, hero);
  catcher = dynamic_cast<CMovementModeCatch*>(hero->GetCurrentMovementMode());  // made anew
  ASSERT_NE(catcher, nullptr);
  EXPECT_EQ(catcher->Held, guard);
  // The pairing is made again: the victim follows and stays off the physics.
  MdtBodyEnable(guard->physicsInst->GetBody());
  hero->SetRotation(CVector3(0, 90, 0));
  Frame(hero);
  EXPECT_FALSE(MdtBodyIsEnabled(guard->physicsInst->GetBody()));
  EXPECT_NEAR((At(guard) - (At(hero) + CVector3(7, 0, 0))).length(), 0.0f, 1e-3f);
}

TEST_F(ContactModes, TheCatchKillEndsInTheRagDollAndWithoutPhysicsStillEnds) {
  for (const bool withDoll : {true, false}) {
    CBaseCharacterObject* hero = Player({50, 0, 20});
    if (withDoll) {
      tmpl_->Karma_asset_database.Set("dolls");
      tmpl_->Karma_asset_name.Set("body");
    }
    CBaseCharacterObject* guard = Guard("Guard", {50, 0, 27});
    if (!withDoll) guard->DestroyPhysics();
    ASSERT_EQ(guard->physicsInst != nullptr, withDoll);
    hero->KillCatchedEnemy();
    EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK) << "nothing outside the catch";
    hero->CatchNPC(guard);
    Frame(hero);
    hero->KillCatchedEnemy();
    Frame(hero);
    AdvanceNow(kLength + 0.05);
    Frame(hero);
    EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK) << withDoll;
    if (withDoll) {
      EXPECT_NE(guard->physicsInst->GetRagDoll(), nullptr);
    }
    manager_->DeleteObject(hero);
    manager_->DeleteObject(guard);
  }
}

TEST_F(ContactModes, ASilentKillReachesEightUnitsBehindAndCallsInOrder) {
  for (const int32_t kind : {0, 1}) {
    CBaseCharacterObject* hero = Player({50, 0, 20});
    CBaseCharacterObject* guard = Body("Guard", {50, 0, 60});
    ClearCalls();
    hero->SilentKillNPC(guard, kind, 10.0f);
    ASSERT_EQ(hero->GetActualMovementMode(), MM_SILENTKILL);
    auto* kill = static_cast<CMovementModeSilentKill*>(hero->GetCurrentMovementMode());
    EXPECT_EQ(guard->Dead, 1);
    for (int i = 0; i < 9; ++i) Frame(hero);  // 9 x 0.03 s of sliding
    EXPECT_NEAR((At(hero) - CVector3(50, 0, 52)).length(), 0.0f, 1e-3f) << kind;
    const Matrix camera = kill->GetKillCameraMatrix();
    EXPECT_NEAR(camera.m[3][2], 52.0f, 1e-3f);
    AdvanceNow(0.12);
    Frame(hero);
    MdtBody* head = guard->physicsInst->GetRagDoll()->FindElement("mdl.glowa")->body;
    float force[3];
    MdtBodyGetForce(head, force);
    EXPECT_NEAR(std::sqrt(force[0] * force[0] + force[2] * force[2]), 100.0f, 1e-2f) << "10 x the force";
    // Kind 1 has "!CAMERABACK" at 0.3 s; kind 0 ends its scripts at the animation's end.
    AdvanceNow(0.2);
    Frame(hero);
    EXPECT_EQ(Count("endkill"), kind == 1 ? 1 : 0) << kind;
    AdvanceNow(kLength);
    Frame(hero);
    const std::string calls = Calls();
    const size_t die = calls.find("Guard:die"), marks = calls.find("Guard:marks=Hero"),
                 end = calls.find("Hero:endkill");
    ASSERT_NE(die, std::string::npos) << calls;
    ASSERT_NE(marks, std::string::npos) << calls;
    ASSERT_NE(end, std::string::npos) << calls;
    EXPECT_LT(die, marks);
    EXPECT_LT(marks, end);
    EXPECT_EQ(Count("endkill"), 1);
    EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
    manager_->DeleteObject(hero);
    manager_->DeleteObject(guard);
  }
}

// A held or killed character deleted in the middle of the move is forgotten by the mode, which plays
// on to its end without it and returns to the walk.
TEST_F(ContactModes, ACatchOrKillWhoseVictimIsDeletedForgetsItAndEnds) {
  for (const bool catching : {true, false}) {
    CBaseCharacterObject* hero = Player({50, 0, 20});
    CBaseCharacterObject* guard = catching ? Guard("Guard", {50, 0, 27}) : Body("Guard", {50, 0, 60});
    hero->RequestWalkMode();
    if (catching) {
      hero->CatchNPC(guard);
    } else {
      hero->SilentKillNPC(guard, 0, 10.0f);
    }
    ASSERT_EQ(hero->GetActualMovementMode(), catching ? MM_CATCH : MM_SILENTKILL);
    CMovementMode* mode = hero->GetCurrentMovementMode();
    Frame(hero);
    manager_->DeleteObject(guard);
    if (catching) {
      EXPECT_EQ(static_cast<CMovementModeCatch*>(mode)->Held, nullptr);
      hero->KillCatchedEnemy();
    } else {
      EXPECT_EQ(static_cast<CMovementModeSilentKill*>(mode)->Victim, nullptr);
    }
    for (int i = 0; i < 4; ++i) {
      AdvanceNow(kLength);
      Frame(hero);
    }
    EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK) << catching;
    manager_->DeleteObject(hero);
  }
}

TEST_F(ContactModes, ASilentKillOfAVictimWithoutARagDollSkipsTheHeadPush) {
  CBaseCharacterObject* hero = Player({50, 0, 20});
  CBaseCharacterObject* guard = Person("Guard", {50, 0, 60});
  hero->SilentKillNPC(guard, 0, 500.0f);
  Frame(hero);
  AdvanceNow(0.2);
  Frame(hero);
  EXPECT_EQ(Count("Guard:die"), 1);
  EXPECT_EQ(Count("Guard:marks=Hero"), 1);
}

}  // namespace
}  // namespace test
