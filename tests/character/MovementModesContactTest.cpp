// Carrying a body, catching and the silent kill on the real physics world, with rag-dolls of a small
// figure of their own (a root with the head, both hands and both feet on ball joints): the hand-over
// from the walk to the body, the joints at the grab's "!PICKUP" key, the backward-only pull, the
// savegame of the carry and of the catch, the held character's place while the player turns, and the
// order of the silent kill's calls.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "character/GameControl.h"
#include "character/MovementModesContact.h"
#include "character/MovementModesSpecial.h"
#include "core/frame/GameFrame.h"
#include "core/storage/StringPool.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "platform/karma/Karma.h"
#include "platform/karma/KarmaJoints.h"
#include "render/camera/GameCamera.h"
#include "scene/NotifyEvent.h"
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

// A figure of only a root and a head: no feet, no hands.
const char* kStump =
    "asset stump\n"
    "  part bigroot\n    shape box 0.4 0.2 0.8\n    mass 5\n  end\n"
    "  part mdl.glowa\n    shape sphere 0.1\n    mass 1\n    position 0 0 0.6\n  end\n"
    "  joint neck ballandsocket\n    parts bigroot mdl.glowa\n    position 0 0 0.5\n  end\n"
    "end\n";

class ContactModes : public ActionFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();
    ActionFixture::SetUp();
    Put("globals/Karma/dolls.ka", kFigure);
    Put("globals/Karma/stumps.ka", kStump);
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
  // A character lying as a rag-doll of the figure (or of the stump without limbs).
  CBaseCharacterObject* Body(const char* name, const CVector3& at, bool limbs = true) {
    tmpl_->Karma_asset_database.Set(limbs ? "dolls" : "stumps");
    tmpl_->Karma_asset_name.Set(limbs ? "body" : "stump");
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

// A body the player cannot carry (its rag-doll has no feet or hands, or it lies without a rag-doll) is
// refused with a logged line: the player stays where he is, in his mode, with his weapon. (Taken
// literally, the walk would head for the zero point of a body without limbs.)
TEST_F(ContactModes, APickUpOfABodyWithoutLimbsIsRefusedInPlace) {
  CBaseCharacterObject* hero = Player({50, 0, 30});
  CWeaponObject* gun = Gun(hero, "");
  hero->SetCurrentWeapon(gun, false);
  for (int i = 0; i < 20; ++i) Frame(hero);
  CBaseCharacterObject* stump = Body("Stump", {50, 0, 60}, false);
  CBaseCharacterObject* standing = Person("Standing", {70, 0, 50});
  bool found = true;
  hero->GetPickUpPoint(stump, found);
  ASSERT_FALSE(found);
  const struct {
    CBaseCharacterObject* body;
    const char* logged;
  } cases[] = {{stump, "PickUpCharacter: Stump cannot be carried (its rag-doll lacks the feet or the hands)"},
               {standing, "PickUpCharacter: Standing cannot be carried (it has no rag-doll)"}};
  for (const auto& c : cases) {
    const CVector3 before = At(hero);
    NewLines();
    hero->PickUpCharacter(c.body);
    bool logged = false;
    for (const auto& [type, text] : NewLines()) logged |= text.find(c.logged) != std::string::npos;
    EXPECT_TRUE(logged) << c.logged;
    EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
    EXPECT_EQ(hero->GetCurrentWeapon(), gun);
    for (int i = 0; i < 20; ++i) {
      AdvanceNow(0.03);
      Frame(hero);
    }
    EXPECT_LT((At(hero) - before).length(), 0.5f) << c.logged;
    EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
  }
}

// A teleport of the player (the head of the PlayerCharacters list) drops a carried body and puts the
// camera behind the player again, unless the camera is locked; another character's teleport leaves the
// camera alone.
TEST_F(ContactModes, ATeleportOfThePlayerDropsTheCarriedBodyAndPutsTheCameraBehindIt) {
  std::unique_ptr<CCamera> saved = std::move(gCurrentCamera);
  gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
  auto* camera = static_cast<GameCamera*>(gCurrentCamera.get());
  gGameControl->Reset();  // the settings' yaw limits of a new game: all round
  CBaseCharacterObject* hero = Player({50, 0, 20});
  CBaseCharacterObject* body = Body("Body", {50, 0, 50});
  ASSERT_EQ(manager_->GetPlayerCharactersList().GetFirst(), hero);
  hero->GetCurrentMovementMode()->ChangeMode(MM_CARRY, true);
  Carry(hero)->OnPickedUp(body);
  ASSERT_EQ(hero->GetPickedCharacter(), body);
  ClearCalls();
  camera->camRotation.y = 10.0f;
  hero->Teleport3(CVector3(80, 0, 20), CVector3(0, 90, 0), 0);
  EXPECT_EQ(hero->GetPickedCharacter(), nullptr);
  EXPECT_EQ(Count("Body:dropped=Hero"), 0) << "no joints yet: the drop only ends the carry";
  EXPECT_NEAR(camera->camRotation.y, 270.0f, 1e-3f) << "behind the player's new heading";
  // A locked camera stays; so does the camera at another character's teleport.
  gGameControl->UseLockedCamera();
  camera->camRotation.y = 10.0f;
  hero->Teleport(CVector3(90, 0, 20), CVector3(0, 0, 0));
  EXPECT_NEAR(camera->camRotation.y, 10.0f, 1e-3f);
  gGameControl->UseFreeCamera();
  body->Teleport(CVector3(90, 0, 60), CVector3(0, 45, 0));
  EXPECT_NEAR(camera->camRotation.y, 10.0f, 1e-3f);
  gCurrentCamera = std::move(saved);
}

// The end of a dialog animation ("!DLGANIMEND") stops the walking player where it stands: the mode's
// input and direction are zero, and the body is no longer driven.
TEST_F(ContactModes, TheEndOfADialogAnimationStopsThePlayer) {
  CBaseCharacterObject* hero = Player({50, 0, 20});
  for (int i = 0; i < 10; ++i) {
    AdvanceNow(0.03);
    hero->ControlMovement(CVector3(0, 0, 1), 0, 0, MOVE_FORWARD);
  }
  CMovementMode* mode = hero->GetCurrentMovementMode();
  ASSERT_EQ(mode->Direction, 1);
  EXPECT_TRUE(hero->OnNotify(CNotifyEvent(gStringPool.FindOrAdd("!DLGANIMEND")), CValue(), CValue()));
  EXPECT_EQ(hero->GetCurrentMovementMode(), mode);
  EXPECT_EQ(mode->Direction, 0);
  EXPECT_EQ(mode->InputVector.length(), 0.0f);
}

// While carrying, the camera turns away from the body only while the body lies within 30 degrees of the
// player's facing; beyond that only a turn towards the body's side is taken. The turn is the frame's
// whole yaw input, the mouse's or the camera keys' (the new yaw against the camera's): the keys alone
// turn the camera towards the body as the mouse does.
TEST_F(ContactModes, WhileCarryingTheCameraTurnsOnlyTowardsABodyOffToTheSide) {
  std::unique_ptr<CCamera> saved = std::move(gCurrentCamera);
  gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
  auto* camera = static_cast<GameCamera*>(gCurrentCamera.get());
  camera->camRotation.y = 180.0f;
  CBaseCharacterObject* hero = Player({50, 0, 20});  // facing +z (yaw 0)
  CBaseCharacterObject* ahead = Body("Ahead", {50, 0, 60});
  CBaseCharacterObject* left = Body("Left", {90, 0, 30});  // about 76 degrees round, towards +x
  hero->GetCurrentMovementMode()->ChangeMode(MM_CARRY, true);
  CMovementModeCarry* carry = Carry(hero);
  // turn: the degrees the frame's input turns the camera by; mouse: whether the mouse gives them (the
  // keys otherwise: no mouse input at all).
  const struct {
    CBaseCharacterObject* body;
    float turn;
    bool mouse;
    bool allowed;
  } cases[] = {{ahead, 5, true, true},   {ahead, -5, true, true},  {ahead, 5, false, true},
               {ahead, -5, false, true}, {left, 5, true, true},    {left, -5, true, false},
               {left, 5, false, true},   {left, -5, false, false}, {left, 0, false, false}};
  for (const auto& c : cases) {
    carry->Carried = c.body;
    gGameControl->MouseLookYaw = c.mouse ? c.turn : 0.0f;
    EXPECT_EQ(gGameControl->ApplyYawLimit(0, 180 + c.turn, 0), c.allowed)
        << c.body->Name << " " << c.turn << (c.mouse ? " mouse" : " keys");
  }
  gGameControl->MouseLookYaw = 0;
  carry->Carried = nullptr;
  gCurrentCamera = std::move(saved);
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

// The linked camera on the player in its silent kill takes its target pose from the kill's camera
// matrix (eight units behind the victim), not from the player's own matrix.
TEST_F(ContactModes, TheLinkedCameraOnAPlayerInItsSilentKillIsFramedFromTheKill) {
  CBaseCharacterObject* hero = Player({50, 0, 20});
  CBaseCharacterObject* guard = Body("Guard", {50, 0, 60});
  hero->SilentKillNPC(guard, 0, 10.0f);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_SILENTKILL);
  gGameControl->UseLinkedCamera(hero, CVector3(0, 10, -20), CVector3(0, 0, 0), 30.0f, false);
  EXPECT_NEAR(gGameControl->TargetPosition.x, 50.0f, 1e-3f);
  EXPECT_NEAR(gGameControl->TargetPosition.y, 10.0f, 1e-3f);
  EXPECT_NEAR(gGameControl->TargetPosition.z, 60.0f - 8.0f - 20.0f, 1e-3f);
  // Outside the kill the player's own matrix.
  gGameControl->UseLinkedCamera(guard, CVector3(0, 10, -20), CVector3(0, 0, 0), 30.0f, false);
  EXPECT_NEAR(gGameControl->TargetPosition.z, guard->renderMatrix.m[3][2] - 20.0f, 1e-3f);
  gGameControl->UseFreeCamera();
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
