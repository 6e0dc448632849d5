// The tunnels on the real physics world: a tunnel object at (50, 0, 80) turned half round (its forward
// axis towards -z), 6 units in its smallest extent. The walk to its mouth (fan and tunnel), the jump in
// with its glide to height 0 and "Close", the crawl's speeds, the jump out into walk with its end event
// once, the targetting of characters and the saved blocks.

#include <gtest/gtest.h>

#include <string>

#include "character/GameControl.h"
#include "character/MovementModesSpecial.h"
#include "character/MovementModesTunnel.h"
#include "core/frame/GameFrame.h"
#include "physics/PhysicsInst.h"
#include "tests/character/ActionFixture.h"
#include "tests/core/storage/SavedItems.h"
#include "world/WorldLayer.h"

namespace test {
namespace {

class TunnelModes : public ActionFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();
    ActionFixture::SetUp();
    Run("function Crate:Close() note(self, 'close') end\n"
        "function Person:TunnelJumpInBegin(t) note(self, 'inbegin=' .. t.Name) end\n"
        "function Person:TunnelJumpInEnd(t) note(self, 'inend') end\n"
        "function Person:TunnelJumpOutBegin(t) note(self, 'outbegin=' .. t.Name) end\n"
        "function Person:TunnelJumpOutEnd(t) note(self, 'outend') end\n");
    // The jumps outlast their half-second glides.
    for (int32_t type : {166, 167, 214, 215}) Slot(type, GetCharacterAnimationName(type), 0.7f, false);
    for (int32_t type = 75; type <= 84; ++type) Slot(type, GetCharacterAnimationName(type), kLength, true);
    tmpl_->XZ_tiles = 4.0f;
    tmpl_->Tunnel_F_speed = 7.0f, tmpl_->Tunnel_B_speed = 3.0f, tmpl_->Tunnel_LR_speed = 5.0f;
    GameFrame().CurrentFrameElapsedTime = 0.03f;
    ASSERT_NE(gGameControl, nullptr);
    gGameControl->UnlockInput();
    tunnel_ = Object("Tunnel", Template(5, {-3, 0, -10}, {3, 8, 10}), {50, 0, 80}, {0, 180, 0});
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
  void Frame(CBaseCharacterObject* hero, int32_t flags = 0) {
    hero->ControlMovement(CVector3(0, 0, 0), 0.0f, 0.0f, flags);
  }
  static CVector3 At(const CBaseObject* o) {
    return CVector3(o->renderMatrix.m[3][0], o->renderMatrix.m[3][1], o->renderMatrix.m[3][2]);
  }
  CMeshObject* tunnel_ = nullptr;
};

TEST_F(TunnelModes, TheWalkGoesToTheFanOrToTheTunnelsMouth) {
  const struct {
    bool fan;
    float z;  // the tunnel's forward axis is -z
  } cases[] = {{true, 70.0f}, {false, 80.0f - (5.0f * 4.0f - 2.0f * 6.0f)}};
  for (const auto& c : cases) {
    CBaseCharacterObject* hero = Player({50, 3, 20});
    ClearCalls();
    EXPECT_TRUE(hero->TunnelOperate(tunnel_, c.fan));
    ASSERT_EQ(hero->GetActualMovementMode(), MM_TOPOINT);
    auto* walk = static_cast<CMovementModeToPoint*>(hero->GetCurrentMovementMode());
    EXPECT_NEAR(walk->Target.x, 50.0f, 1e-3f) << c.fan;
    EXPECT_NEAR(walk->Target.z, c.z, 1e-3f) << c.fan;
    EXPECT_NEAR(walk->Target.y, At(hero).y, 1e-3f) << "at the player's height";
    EXPECT_EQ(walk->NextKind, MM_TUNEL_JUMP_IN);
    EXPECT_EQ(walk->MoveKind, MM_WALK);
    EXPECT_EQ(walk->TargetObject, tunnel_);
    EXPECT_EQ(walk->TunnelParameter, c.fan ? 1 : 0);
    EXPECT_EQ(Count("Hero:inbegin=Tunnel"), 1);
    manager_->DeleteObject(hero);
  }
}

TEST_F(TunnelModes, TheJumpInGlidesToHeightZeroAndTheJumpOutEndsInWalkOnce) {
  const CVector3 mouth(50, 3, 80.0f - 8.0f);
  CBaseCharacterObject* hero = Player(mouth);
  hero->TunnelOperate(tunnel_, false);
  ClearCalls();
  Frame(hero);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_TUNEL_JUMP_IN);
  auto* jump = static_cast<CMovementModeTunnelJump*>(hero->GetCurrentMovementMode());
  EXPECT_EQ(jump->Tunnel, tunnel_);
  EXPECT_NEAR(jump->Target.y, 0.0f, 1e-5f);
  for (int i = 0; i < 25; ++i) {
    Frame(hero);
    AdvanceNow(0.03);
  }
  EXPECT_NEAR(At(hero).y, 0.0f, 1e-3f) << "the glide ends at height 0";
  EXPECT_EQ(hero->GetActualMovementMode(), MM_SNEAK_TUNEL);
  EXPECT_EQ(Count("Tunnel:close"), 1);
  EXPECT_EQ(Count("Hero:inend"), 1);
  EXPECT_FLOAT_EQ(gGameControl->Targetter.LineOfSightAllowance, 10.0f);
  // The crawl's speeds.
  CMovementMode* crawl = hero->GetCurrentMovementMode();
  const struct {
    int32_t direction;
    float speed;
  } speeds[] = {{0, 0}, {1, 7}, {2, 3}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 3}, {8, 3}};
  for (const auto& s : speeds) {
    crawl->Direction = s.direction;
    EXPECT_FLOAT_EQ(crawl->GetSpeed(), s.speed) << s.direction;
  }
  // Out again: the walk to the exit, the jump out, walk.
  ClearCalls();
  EXPECT_TRUE(hero->TunnelOperate(tunnel_, false));
  EXPECT_EQ(Count("Hero:outbegin=Tunnel"), 1);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_TOPOINT);
  auto* walk = static_cast<CMovementModeToPoint*>(hero->GetCurrentMovementMode());
  EXPECT_EQ(walk->NextKind, MM_TUNEL_JUMP_OUT);
  EXPECT_EQ(walk->MoveKind, MM_SNEAK_TUNEL);
  const CVector3 exit = walk->Target;
  EXPECT_NEAR(exit.x, 47.0f, 1e-3f) << "3 along the tunnel's x axis";
  EXPECT_NEAR(exit.z, 83.0f, 1e-3f) << "3 back along its forward axis";
  hero->SetPosition(exit);
  hero->physicsInst->SetPosition(exit.x, exit.y, exit.z);
  Frame(hero);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_TUNEL_JUMP_OUT);
  // The jump out of a plain tunnel glides to 2 units out of its mouth along its forward axis (the
  // tunnel turned round: +z), at the player's height.
  const CVector3 out = static_cast<CMovementModeTunnelJump*>(hero->GetCurrentMovementMode())->Target;
  EXPECT_NEAR(out.x, 50.0f, 1e-3f);
  EXPECT_NEAR(out.z, 82.0f, 1e-3f);
  EXPECT_NEAR(out.y, At(hero).y, 1e-3f);
  for (int i = 0; i < 30; ++i) {
    Frame(hero);
    AdvanceNow(0.03);
  }
  EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
  EXPECT_EQ(Count("Hero:outend"), 1);
  EXPECT_EQ(Count("Tunnel:close"), 1);
  EXPECT_FLOAT_EQ(gGameControl->Targetter.LineOfSightAllowance, 0.0f);
}

// A tunnel deleted while the player jumps into it is forgotten: the jump ends without it (no "Close"
// on a gone object) and the crawl begins.
TEST_F(TunnelModes, ATunnelDeletedDuringTheJumpIsForgotten) {
  CBaseCharacterObject* hero = Player(CVector3(50, 3, 72));
  hero->TunnelOperate(tunnel_, false);
  Frame(hero);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_TUNEL_JUMP_IN);
  auto* jump = static_cast<CMovementModeTunnelJump*>(hero->GetCurrentMovementMode());
  ClearCalls();
  manager_->DeleteObject(tunnel_);
  tunnel_ = nullptr;
  EXPECT_EQ(jump->Tunnel, nullptr);
  for (int i = 0; i < 25; ++i) {
    Frame(hero);
    AdvanceNow(0.03);
  }
  EXPECT_EQ(hero->GetActualMovementMode(), MM_SNEAK_TUNEL);
  EXPECT_EQ(Count("close"), 0);
}

TEST_F(TunnelModes, TheTunnelModesTargetNoCharacters) {
  CBaseCharacterObject* hero = Player({50, 3, 20});
  CBaseCharacterObject* guard = Person("Guard", {60, 3, 20});
  for (const int32_t kind : {MM_TUNEL_JUMP_IN, MM_TUNEL_JUMP_OUT, MM_SNEAK_TUNEL}) {
    CMovementMode* mode = hero->FindMovementMode(kind);
    ASSERT_NE(mode, nullptr) << kind;
    EXPECT_FALSE(mode->CanTarget(guard)) << kind;
    EXPECT_TRUE(mode->CanTarget(tunnel_)) << kind;
  }
  EXPECT_TRUE(hero->FindMovementMode(MM_WALK)->CanTarget(guard));
}

TEST_F(TunnelModes, TheJumpsSaveTheirBlocksAndTheTunnel) {
  CBaseCharacterObject* hero = Player({50, 3, 20});
  hero->GetCurrentMovementMode()->ChangeMode(MM_TUNEL_JUMP_OUT, true);
  EXPECT_EQ(test::Payload(SaveObject(hero), "mvM1").size(), 52u);
  hero->GetCurrentMovementMode()->ChangeMode(MM_TUNEL_JUMP_IN, true);
  auto* jump = static_cast<CMovementModeTunnelJump*>(hero->GetCurrentMovementMode());
  jump->SetTunnel(tunnel_);
  jump->StartYaw = 33.0f;
  const std::string file = SaveObject(hero);
  EXPECT_EQ(test::Payload(file, "mvM1").size(), 56u);
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "objects", "sav", "backup"));
  gChunkSaver.SetIdLimit(1 << 30);
  gChunkSaver.RegisterLoadedObject(hero);
  gChunkSaver.RegisterLoadedObject(tunnel_);
  hero->SerializeSavegame(1);
  gChunkSaver.ResolveFixUps();
  gChunkSaver.ClearPassState();
  gChunkSaver.ClearLoadedObjects();
  gChunkSaver.Close();
  gChunkSaver.SetIdLimit(0);
  // A load makes the modes anew.
  jump = dynamic_cast<CMovementModeTunnelJump*>(hero->GetCurrentMovementMode());
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(jump->GetKind(), MM_TUNEL_JUMP_IN);
  EXPECT_FLOAT_EQ(jump->StartYaw, 33.0f);
  EXPECT_EQ(jump->Tunnel, tunnel_);
}

}  // namespace
}  // namespace test
