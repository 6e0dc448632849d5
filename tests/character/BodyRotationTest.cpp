// The player's upper-body rotation on a real player character with a real script object: the twist of
// the five joints towards the camera's view within the yaw limit, the body turn asked beyond it, the fade
// while the body moves or performs a special move, the style the script hears, the aiming camera with a
// target, transitions of the movement mode, and bad numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "character/BodyRotationTable.h"
#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/GameControl.h"
#include "character/MovementMode.h"
#include "core/data/CategoryLists.h"
#include "core/frame/GameFrame.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "render/camera/GameCamera.h"
#include "scene/ObjectManager.h"
#include "tests/physics/PhysicsFixture.h"

namespace {

// A movement mode of any kind, for the kinds whose own classes the test does not need.
class CPlainMode final : public CMovementMode {
 public:
  CPlainMode(CBaseCharacterObject* owner, int32_t kind) : CMovementMode(owner, kind) {}
};

// The difference of two angles, in -180..180.
float AngleDiff(float a, float b) {
  float d = std::fmod(a - b, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d < -180.0f) d += 360.0f;
  return d;
}

class BodyRotationTest : public test::PhysicsFixture {
 protected:
  static constexpr float kFrame = 1.0f / 60.0f;

  void SetUp() override {
    PhysicsFixture::SetUp();
    RegisterCharacterLayer();
    InitPropertyLists();
    savedLists_ = gCategoryLists;
    lists_.Load();
    gCategoryLists = &lists_;
    savedNow_ = GameFrame().CurrentFrameTime;
    savedElapsed_ = GameFrame().CurrentFrameElapsedTime;
    GameFrame().CurrentFrameTime = now_;
    Run("gLua:RegisterClass('Person', 'CBaseCharacterObject')\n"
        "heard, told = '', 0\n"
        "function Person:RequestBodyRotation(style) heard = style; told = told + 1 end\n"
        "function Person:RequestCamera(name) end\n"
        "function Person:GameUpdate() end\n");
    gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
    camera_ = static_cast<GameCamera*>(gCurrentCamera.get());
    ASSERT_NE(gGameControl, nullptr);
    control_ = gGameControl;
    control_->Reset();

    tmpl_ = std::make_unique<CBaseCharacterTemplate>(60, "Hero", nullptr);
    tmpl_->SetDefaults();
    tmpl_->Player_character = 1;
    tmpl_->GetMesh().boundingBox = CBoundingBox(CVector3(-5, 0, -5), CVector3(5, 20, 5));
    Slot(0, "Idle", 0);
    Slot(1, "Run-F", 10);
    Slot(2, "Throw-Low", 57);
    hero_ = new CBaseCharacterObject();
    tmpl_->AddReference();
    hero_->SetTemplate(tmpl_.get());
    manager_->AddObject(hero_, nullptr);
    hero_->Rename("Hero");
    hero_->LUA_class.Set("Person");
    hero_->SetPosition(CVector3(0, 0.5f, 0));
    for (int phase = -3; phase <= 2; ++phase) hero_->GameStart(CGameTime::ZERO, phase, false);
    ownMode_ = hero_->GetCurrentMovementMode();

    CBodyRotationTable table;
    table.BODY1_X = 0.3f;
    table.BODY2_X = 0.2f;
    table.HEAD_X = 0.5f;
    table.LEFTARM_X = 0.4f;
    table.RIGHTARM_X = -0.25f;  // a joint that turns against the view
    table.BODY1_Y = 0.1f;
    table.BODY2_Y = 0.2f;
    table.HEAD_Y = 0.3f;
    table.LEFTARM_Y = 0.4f;
    table.RIGHTARM_Y = 0.5f;
    hero_->UseNewBodyRotation(table);
    NewLines();
  }
  void TearDown() override {
    hero_->SetCurrentMovementMode(ownMode_);
    control_->Reset();
    gCurrentCamera.reset();
    manager_.reset();
    for (size_t i = 0; i < sets_.size(); ++i)
      tmpl_->GetAnimationSlot(static_cast<int>(i))->GetAnimationSetRef() = nullptr;
    tmpl_.reset();
    gCategoryLists = savedLists_;
    GameFrame().CurrentFrameTime = savedNow_;
    GameFrame().CurrentFrameElapsedTime = savedElapsed_;
    PhysicsFixture::TearDown();
  }
  void Slot(int index, const char* name, int type) {
    auto set = std::make_unique<CAnimationSet>();
    set->state = CAnimationSet::STATE_BINARY;
    set->duration = 1.0f;
    auto slot = std::make_unique<CAnimationSlot>(index);
    slot->Name = name;
    slot->Time = 1.0f;
    slot->Looped = 1;
    slot->GetAnimationSetRef() = set.get();
    tmpl_->SetAnimationSlot(index, std::move(slot));
    tmpl_->AnimationTypes.MakeCell(0, type)->values = {index};
    sets_.push_back(std::move(set));
  }
  // The camera looking so that the body stands `offset` degrees to its side (the body's yaw less the
  // camera's view), pitched by `pitch` (as the camera keeps it, in 0..360).
  void Look(float offset, float pitch = 350.0f) {
    camera_->camRotation = Vector(pitch, std::fmod(heroYaw() - offset + 540.0f, 360.0f), 0, 1);
  }
  float heroYaw() const { return hero_->GetLocalRotation().y; }
  // Frames of the body rotation alone, `seconds` long in all.
  void Frames(float seconds) {
    const int count = static_cast<int>(std::lround(seconds / kFrame));
    for (int i = 0; i < count; ++i) {
      GameFrame().previousGameTime = GameFrame().CurrentFrameTime;
      GameFrame().CurrentFrameTime = GameFrame().CurrentFrameTime + CGameTime::FromSeconds(kFrame);
      GameFrame().CurrentFrameElapsedTime = kFrame;
      hero_->UpdatePlayerBodyRotation();
    }
  }
  // The animation types last started: both tracks idle, then the whole body's and the upper body's.
  void Play(int whole, int upper) {
    hero_->ActivateAnimationByUniidShort(3, 0, CBaseCharacterObject::ACTANIM_LOOP, 0, 1.0f, 0.0f);
    if (whole != 0)
      hero_->ActivateAnimationByUniidShort(2, whole, CBaseCharacterObject::ACTANIM_LOOP, 0, 1, 0);
    if (upper != 0) hero_->ActivateAnimationByUniidShort(1, upper, 0, 0, 1.0f, 0.0f);
  }
  CVector3 Joint(int i) const { return hero_->proceduralRotation[static_cast<size_t>(i)]; }
  std::vector<std::string> Errors() {
    std::vector<std::string> errors;
    for (auto& line : NewLines())
      if (line.first == 1) errors.push_back(line.second);
    return errors;
  }

  CGameControl* control_ = nullptr;
  GameCamera* camera_ = nullptr;
  CBaseCharacterObject* hero_ = nullptr;
  CMovementMode* ownMode_ = nullptr;
  std::unique_ptr<CBaseCharacterTemplate> tmpl_;
  std::vector<std::unique_ptr<CAnimationSet>> sets_;
  CCategoryLists lists_;
  CCategoryLists* savedLists_ = nullptr;
  CGameTime savedNow_;
  float savedElapsed_ = 0;
};

// Table weights X {0.3, 0.2, 0.5, 0.4, -0.25}, Y {0.1, 0.2, 0.3, 0.4, 0.5}; the camera pitched by -10.
TEST_F(BodyRotationTest, TheTwistFollowsTheViewWithinTheLimitAndFadesAsTheBodyMoves) {
  const struct {
    const char* what;
    int whole, upper;
    float offset, seconds;
    const char* style;
    float blend;
    int turn;
    float bodyYaw;  // relative to the body's own yaw
    CVector3 body1, head, leftArm, rightArm;
  } cases[] = {
      // clang-format off
      {"idle, 30 aside", 0, 0, 30, 0.1f, "Idle", 0, 0, 0,
       {-9, -1, 0}, {-15, -3, 0}, {4, -12, 0}, {-5, -7.5f, 0}},
      {"idle, 30 the other way", 0, 0, -30, 0.1f, "Idle", 0, 0, 0,
       {9, -1, 0}, {15, -3, 0}, {4, 12, 0}, {-5, 7.5f, 0}},
      {"idle, 70 aside: the twist stops at 55", 0, 0, 70, 0.1f, "Idle", 0, -1, -15,
       {-16.5f, -1, 0}, {-27.5f, -3, 0}, {4, -22, 0}, {-5, -13.75f, 0}},
      {"idle, 70 the other way", 0, 0, -70, 0.1f, "Idle", 0, 1, 15,
       {16.5f, -1, 0}, {27.5f, -3, 0}, {4, 22, 0}, {-5, 13.75f, 0}},
      {"walking a sixth of a second: half faded, the limit at 27.5", 10, 0, 30, 1 / 6.0f, "Move", 0.5f, -1, -2.5f,
       {-4.125f, -1, 0}, {-6.875f, -3, 0}, {4, -5.5f, 0}, {-5, -3.4375f, 0}},
      {"walking a third of a second: faded, no limit left", 10, 0, 30, 1 / 3.0f, "Move", 1, -1, -30,
       {0, -1, 0}, {0, -3, 0}, {4, 0, 0}, {-5, 0, 0}},
      {"throwing: no twist", 0, 57, 30, 0.1f, "Shoot", 0, 0, 0,
       {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Play(c.whole, c.upper);
    ASSERT_EQ(hero_->trackType[1], c.whole);
    ASSERT_EQ(hero_->trackType[0], c.upper);
    hero_->ClearBodyRotationBlend();
    control_->CameraRotationStored = 0;
    control_->StoredCameraRotation = CVector3(0, 0, 0);
    Look(c.offset);
    Run("told = 0");
    Frames(c.seconds);

    EXPECT_EQ(Global("heard"), c.style);
    EXPECT_EQ(Global("told"), std::to_string(std::lround(c.seconds / kFrame)));  // every frame
    EXPECT_NEAR(hero_->BlendWeight, c.blend, 1e-4f);
    EXPECT_EQ(control_->CameraRotationStored, c.turn);
    if (c.turn != 0) {
      EXPECT_FLOAT_EQ(control_->StoredCameraRotation.y, camera_->camRotation.y);
      EXPECT_FLOAT_EQ(control_->StoredCameraRotation.x, camera_->camRotation.x);
    }
    EXPECT_NEAR(AngleDiff(control_->BodyYaw, heroYaw()), c.bodyYaw, 1e-2f);
    const struct {
      int joint;
      CVector3 want;
    } joints[] = {{CBaseCharacterObject::PROCANIM_BODY1, c.body1},
                  {CBaseCharacterObject::PROCANIM_HEAD, c.head},
                  {CBaseCharacterObject::PROCANIM_LEFTARM, c.leftArm},
                  {CBaseCharacterObject::PROCANIM_RIGHTARM, c.rightArm}};
    for (const auto& j : joints) {
      EXPECT_NEAR(Joint(j.joint).x, j.want.x, 2e-3f) << "joint " << j.joint;
      EXPECT_NEAR(Joint(j.joint).y, j.want.y, 2e-3f) << "joint " << j.joint;
      EXPECT_NEAR(Joint(j.joint).z, j.want.z, 2e-3f) << "joint " << j.joint;
    }
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// The style and the working weights by the movement mode and what the tracks play, after a tenth of a
// second with the body 30 degrees aside and the camera level (head weights X 0.5, Y 0.3; right arm X
// -0.25, Y 0.5). Where the fade reaches 0.5 the limit has shrunk to 27.5.
TEST_F(BodyRotationTest, TheStyleAndTheWeightsFollowTheModeAndTheTracks) {
  const struct {
    const char* what;
    int kind;  // -1: the character's own mode
    int whole, upper;
    bool flip;
    const char* style;
    float blend;
    float headA, headB, armA, armB;
    float headTwist, armTwist;  // the yaw twists of the head and the right arm
  } cases[] = {
      {"moving to a point turns at the fast rate", MM_TOPOINT, 0, 0, false, "Shoot", 0.5f, 0.5f, 0.3f, -0.25f,
       0.5f, -6.875f, -3.4375f},
      {"a tunnel jump fades fast", -1, 166, 0, false, "None", 0.5f, 0.5f, 0.3f, -0.25f, 0.5f, -6.875f,
       -3.4375f},
      {"a catch hold fades slowly", -1, 170, 0, false, "None", 0.3f, 0.5f, 0.3f, -0.25f, 0.5f, -10.5f,
       -5.25f},
      {"running, flipped hands: weaker, the arms most", -1, 10, 0, true, "Move", 0.3f, 0.35f, 0.21f, -0.07f,
       0.14f, -7.35f, -1.47f},
      {"running and aiming, flipped hands: full weights", -1, 10, 62, true, "Move", 0.3f, 0.5f, 0.3f, -0.25f,
       0.5f, -10.5f, -5.25f},
      {"standing, targeting", -1, 0, 148, false, "Shoot", 0, 0.5f, 0.3f, -0.25f, 0.5f, -15, -7.5f},
      {"wall walk, shooting", MM_WALL_WALK, 0, 113, false, "WallShoot", 0, 0.5f, 0.3f, -0.25f, 0.5f, -15,
       -7.5f},
      {"wall walk, leaning shot", MM_WALL_WALK, 0, 141, false, "WallShoot", 0, 0.35f, 0.21f, -0.175f, 0.35f,
       -10.5f, -5.25f},
      {"wall walk, moving", MM_WALL_WALK, 0, 0, false, "WallMove", 0, 0.5f, 0.3f, -0.25f, 0.5f, -15, -7.5f},
      {"wall walk, the mirrored side", MM_WALL_WALK, 108, 0, false, "WallMove", 0, 0.5f, 0.3f, -0.25f, 0.5f,
       15, 7.5f},
      {"wall walk, the mirrored side stepping", MM_WALL_WALK, 102, 0, false, "WallMove", 0, 0.35f, 0.3f,
       -0.175f, 0.5f, 10.5f, 5.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CPlainMode mode(hero_, c.kind);
    hero_->SetCurrentMovementMode(c.kind < 0 ? ownMode_ : &mode);
    tmpl_->Flip_Hand_YZ_Axis = c.flip ? 1 : 0;
    hero_->trackType = {c.upper, c.whole};
    hero_->ClearBodyRotationBlend();
    Look(30, 0);
    Frames(0.1f);
    hero_->SetCurrentMovementMode(ownMode_);

    EXPECT_EQ(Global("heard"), c.style);
    EXPECT_NEAR(hero_->BlendWeight, c.blend, 1e-4f);
    EXPECT_NEAR(hero_->bodyRotationA[CBaseCharacterObject::PROCANIM_HEAD], c.headA, 1e-5f);
    EXPECT_NEAR(hero_->bodyRotationB[CBaseCharacterObject::PROCANIM_HEAD], c.headB, 1e-5f);
    EXPECT_NEAR(hero_->bodyRotationA[CBaseCharacterObject::PROCANIM_RIGHTARM], c.armA, 1e-5f);
    EXPECT_NEAR(hero_->bodyRotationB[CBaseCharacterObject::PROCANIM_RIGHTARM], c.armB, 1e-5f);
    EXPECT_NEAR(AngleDiff(Joint(CBaseCharacterObject::PROCANIM_HEAD).x, c.headTwist), 0, 2e-3f);
    // With flipped hands the arm's twist goes to its third angle.
    const CVector3 arm = Joint(CBaseCharacterObject::PROCANIM_RIGHTARM);
    EXPECT_NEAR(AngleDiff(c.flip ? arm.z : arm.y, c.armTwist), 0, 2e-3f);
    EXPECT_EQ(c.flip ? arm.y : arm.z, 0.0f);
  }
  tmpl_->Flip_Hand_YZ_Axis = 0;
}

TEST_F(BodyRotationTest, WithTheAimingCameraTheTwistFollowsTheTargetWithinTheLimitAndTheBodyTheCamera) {
  CMeshObject* post = Object("Post", Template(5), {0, 0, 0});
  control_->CameraSettingsActual.BlendObjectsCollidingWithCamera = 1;
  control_->Targetter.LineOfSight.Target = post;
  const CVector3 eye(hero_->renderMatrix.m[3][0], hero_->renderMatrix.m[3][1] + 20,
                     hero_->renderMatrix.m[3][2]);
  const struct {
    float bearing;  // the target's direction from the camera's view, degrees
    float wantYaw;
  } cases[] = {{40, -40}, {-20, 20}, {-80, 55}, {120, -55}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bearing);
    Look(25);  // the body's own yaw is irrelevant while aiming
    const float view = (camera_->camRotation.y - 180.0f + c.bearing) / 57.29578f;
    const CVector3 flat(std::sin(view), 0, std::cos(view));
    post->SetPosition(eye + flat * 100.0f);
    control_->Targetter.AimPoint = eye + flat * 100.0f + CVector3(0, -100 * std::tan(10 / 57.29578f), 0);
    Frames(0.05f);
    EXPECT_EQ(Global("heard"), "Shoot");
    EXPECT_NEAR(hero_->AimYaw, c.wantYaw, 1e-2f);
    EXPECT_NEAR(hero_->AimPitch, -10, 1e-2f);
    EXPECT_EQ(hero_->BlendWeight, 0.0f);
    EXPECT_NEAR(AngleDiff(Joint(CBaseCharacterObject::PROCANIM_HEAD).x, -0.5f * c.wantYaw), 0, 1e-2f);
    EXPECT_NEAR(AngleDiff(Joint(CBaseCharacterObject::PROCANIM_HEAD).y, -3), 0, 1e-2f);
    EXPECT_NEAR(AngleDiff(control_->BodyYaw, camera_->camRotation.y - 180), 0, 1e-3f);
  }
  // The target lost: the aim's angles are kept and the twist fades out at the fast rate and more.
  control_->Targetter.LineOfSight.Target = nullptr;
  Frames(0.05f);
  EXPECT_NEAR(hero_->AimYaw, -55, 1e-2f);
  EXPECT_NEAR(hero_->BlendWeight, 0.4f, 1e-4f);
  // The aiming camera off: the aim is forgotten.
  control_->CameraSettingsActual.BlendObjectsCollidingWithCamera = 0;
  Frames(kFrame);
  EXPECT_EQ(hero_->AimYaw, 0.0f);
  EXPECT_EQ(hero_->AimPitch, 0.0f);
}

TEST_F(BodyRotationTest, AModeInTransitionKeepsTheBodyYawAndALeanInTransitionHasNoLimit) {
  CPlainMode lean(hero_, MM_LEAN);
  lean.TransitionBusy = 1;
  hero_->SetCurrentMovementMode(&lean);
  control_->BodyYaw = 1234;
  control_->CameraRotationStored = 1;
  Look(70);
  Frames(0.05f);
  EXPECT_FLOAT_EQ(control_->BodyYaw, 1234);
  EXPECT_EQ(control_->CameraRotationStored, 1);
  EXPECT_NEAR(Joint(CBaseCharacterObject::PROCANIM_HEAD).x, -35, 2e-3f);

  // Another mode in transition: the limit holds, the body's yaw is still left alone.
  CPlainMode walk(hero_, MM_WALK);
  walk.TransitionBusy = 1;
  hero_->SetCurrentMovementMode(&walk);
  Frames(0.05f);
  EXPECT_FLOAT_EQ(control_->BodyYaw, 1234);
  EXPECT_EQ(control_->CameraRotationStored, -1);
  EXPECT_NEAR(Joint(CBaseCharacterObject::PROCANIM_HEAD).x, -27.5f, 2e-3f);
  hero_->SetCurrentMovementMode(ownMode_);
}

TEST_F(BodyRotationTest, ABodyFacingBackwardsMeasuresItsOffsetTheShortWayRound) {
  // The body's yaw reads about -170 here, the camera's 340 for 30 degrees aside.
  for (float yaw : {190.0f, 350.0f, 100.0f}) {
    SCOPED_TRACE(yaw);
    hero_->physicsInst->SetRotation(CVector3(0, yaw, 0));
    hero_->SetRotation(CVector3(0, yaw, 0));
    ASSERT_NEAR(AngleDiff(heroYaw(), yaw), 0, 1e-3f);
    for (float offset : {30.0f, -30.0f}) {
      Look(offset);
      Frames(kFrame);
      EXPECT_EQ(control_->CameraRotationStored, 0);
      EXPECT_NEAR(Joint(CBaseCharacterObject::PROCANIM_HEAD).x, -0.5f * offset, 2e-3f);
      EXPECT_NEAR(AngleDiff(control_->BodyYaw, yaw), 0, 1e-2f);
    }
  }
}

TEST_F(BodyRotationTest, BadNumbersAreLoggedAndTheBodyRotationGoesOn) {
  CBodyRotationTable table;
  table.flip_yz = 1;
  table.HEAD_X = std::numeric_limits<float>::quiet_NaN();
  table.HEAD_Y = 0.25f;
  table.RIGHTARM_Y = std::numeric_limits<float>::infinity();
  hero_->UseNewBodyRotation(table);
  EXPECT_EQ(hero_->BodyRotationTable.flip_yz, 1u);
  EXPECT_EQ(hero_->BodyRotationTable.HEAD_X, 0.0f);
  EXPECT_EQ(hero_->BodyRotationTable.HEAD_Y, 0.25f);
  EXPECT_EQ(hero_->BodyRotationTable.RIGHTARM_Y, 0.0f);
  EXPECT_EQ(Errors().size(), 2u);

  // A camera turned to no number: logged, the joints at rest, nothing else touched.
  hero_->SetProceduralRotation(CBaseCharacterObject::PROCANIM_HEAD, 5, 5, 5);
  control_->BodyYaw = 77;
  camera_->camRotation = Vector(0, std::numeric_limits<float>::quiet_NaN(), 0, 1);
  Frames(kFrame);
  EXPECT_EQ(Errors(), std::vector<std::string>{"UpdatePlayerBodyRotation: the camera's rotation is not a "
                                               "finite number"});
  EXPECT_EQ(Joint(CBaseCharacterObject::PROCANIM_HEAD), CVector3(0, 0, 0));
  EXPECT_FLOAT_EQ(control_->BodyYaw, 77);
  Look(10, 0);
  Frames(kFrame);
  EXPECT_NEAR(AngleDiff(control_->BodyYaw, heroYaw()), 0, 1e-3f);
}

}  // namespace
