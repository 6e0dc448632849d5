// The targetter's frame step on the real physics world: the manual ray through the screen's centre and
// what it holds, the automatic choice of a crate in front of the player (the aim point that glides after
// a short loss and jumps after a long one), the accuracy over the aim time with and without its cap, the
// focus and a wall before it, the aiming restarted by a weapon change or an attack, and a mode change
// that resets only once.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "character/GameControl.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "character/MovementModesContact.h"
#include "character/Targetter.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsLayer.h"
#include "platform/karma/Karma.h"
#include "render/camera/Camera.h"
#include "render/camera/GameCamera.h"
#include "scene/SceneEffectsHooks.h"
#include "tests/character/ai/AIFixture.h"
#include "world/WorldLayer.h"

namespace test {
namespace {

class TargetterStep : public AIFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();  // the world's line-of-sight query
    AIFixture::SetUp();
    RegisterEffectsLayer();
    feel_.Autotargetter_move_time = 0.5f;
    player_ = Person("Hero", {50, 0, 20}, true);
    // The target: a targetable crate whose face towards the player is its collision surface.
    crateTemplate_ = Template(0, {-5, -5, -5}, {5, 5, 5});
    crateTemplate_->Object_targetable = 1;
    crateTemplate_->Object_noticable = 1;
    CMeshData& mesh = crateTemplate_->GetMesh();
    for (const CVector3& p :
         {CVector3(-5, -5, -5), CVector3(5, -5, -5), CVector3(5, 5, -5), CVector3(-5, 5, -5)}) {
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
    target_ = Object("Crate", crateTemplate_, {50, 15, 40});
    Run(0.05);
    auto gun = std::make_unique<CWeaponTemplate>(-1, "Rifle", nullptr);
    gun->SetDefaults();
    gun->GetMesh().boundingBox = CBoundingBox(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    gun->SetLoaded(true);
    gun->Range = 100.0f;
    gun_ = gun.get();
    templates_->SetTemplateAt(std::move(gun), -1);
    auto* weapon = dynamic_cast<CWeaponObject*>(manager_->CreateObjectFromTemplateObject(gun_, player_));
    ASSERT_NE(weapon, nullptr);
    player_->SetCurrentWeapon(weapon, false);
    targetter_.Mode = CTargetter::MODE_AUTOMATIC;
  }
  void TearDown() override {
    if (viewed_) gCurrentCamera = std::move(savedCamera_);
    SetSceneEffectsHooks(nullptr);
    AIFixture::TearDown();
  }
  // The current camera becomes a view whose screen centre looks along +z from (50, height, 0); the
  // test's end puts the previous one back.
  void ViewAlongZ(float height) {
    if (!viewed_) savedCamera_ = std::move(gCurrentCamera);
    viewed_ = true;
    auto camera = std::make_unique<GameCamera>(640, 480);
    camera->viewMatrix = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -50, -height, 0, 1);
    camera->lastProjection = Matrix::Identity();
    gCurrentCamera = std::move(camera);
  }
  void Step(double seconds) {
    AdvanceNow(seconds);
    targetter_.Update();
  }

  CBaseCharacterObject* player_ = nullptr;
  CMeshTemplate* crateTemplate_ = nullptr;
  CMeshObject* target_ = nullptr;
  CWeaponTemplate* gun_ = nullptr;
  CTargetter targetter_;
  std::unique_ptr<CCamera> savedCamera_;
  bool viewed_ = false;
};

TEST_F(TargetterStep, TheAimPointGlidesAfterAShortLossAndJumpsAfterALongOne) {
  Step(0.0);
  ASSERT_EQ(targetter_.GetTargettedObject(), target_);
  CVector3 point;
  target_->GetTargeterPoint(point);
  EXPECT_EQ(targetter_.TargetPoint, point);
  const struct {
    double lost;
    bool jumps;
  } cases[] = {{0.3, false}, {0.6, true}};
  for (const auto& c : cases) {
    // The aim point rests somewhere else; the crate is not targetable for a while.
    targetter_.AimPoint = point + CVector3(10, 0, 0);
    crateTemplate_->Object_targetable = 0;
    Step(0.0);
    EXPECT_EQ(targetter_.GetTargettedObject(), nullptr);
    crateTemplate_->Object_targetable = 1;
    Step(c.lost);
    ASSERT_EQ(targetter_.GetTargettedObject(), target_);
    EXPECT_EQ(targetter_.AimPoint == point, c.jumps) << c.lost;
    if (c.jumps) continue;
    // The glide: halfway after a quarter of a second, there after half a second, then the blend.
    Step(0.25);
    EXPECT_NEAR(targetter_.AimPoint.x, point.x + 5.0f, 1e-3f);
    Step(0.25);
    EXPECT_NEAR(targetter_.AimPoint.x, point.x + 0.4f * 5.0f, 1e-3f);
  }
}

TEST_F(TargetterStep, TheManualRayHoldsADynamicTargetWithinReachWhileAWeaponIsHeld) {
  // A view whose screen centre looks along +z from (50, 15, 0): the ray meets the crate's face at z 35.
  ViewAlongZ(15.0f);
  targetter_.Mode = CTargetter::MODE_MANUAL;
  const struct {
    const char* what;
    bool weapon, destroyed;
    CBaseObject* target;
    int32_t held;
    bool aimRestarts;
  } cases[] = {{"acquired", true, false, target_, P_LOS_DYNAMIC, true},
               {"kept", true, false, target_, P_LOS_DYNAMIC, false},
               {"destroyed", true, true, nullptr, P_LOS_NONE, false},
               {"no weapon", false, false, target_, P_LOS_NONE, false}};
  CBaseObject* weapon = player_->GetCurrentWeapon();
  for (const auto& c : cases) {
    player_->SetCurrentWeapon(c.weapon ? weapon : nullptr, false);
    target_->Destroyed = c.destroyed ? 1 : 0;
    const CGameTime before = targetter_.AimStart;
    Step(0.1);
    EXPECT_EQ(targetter_.GetTargettedObject(), c.target) << c.what;
    EXPECT_EQ(targetter_.HeldType, c.held) << c.what;
    EXPECT_EQ(targetter_.HeldLineOfSight != nullptr, c.held != P_LOS_NONE) << c.what;
    EXPECT_NEAR(targetter_.RayStart.z, 20.0f, 1e-3f) << c.what;  // abreast of the player's eye
    if (c.aimRestarts) {
      EXPECT_EQ(targetter_.AimStart, GameFrame().CurrentFrameTime) << c.what;
      EXPECT_NEAR(targetter_.TargetPoint.z, 35.0f, 1e-3f) << c.what;  // the face's hit point
    } else if (c.destroyed) {
      EXPECT_EQ(targetter_.AimStart, CGameTime::ZERO) << c.what;
    } else {
      EXPECT_EQ(targetter_.AimStart, before) << c.what;
    }
  }
}

// When the manual ray meets nothing (here it passes high above everything), a weapon that uses no
// ammunition (a fist) would strike a figure in front of the player (the demo level's strike test shows it
// on the guard), but nothing else: the targetable crate in front, which the automatic mode chooses, is
// not chosen, whether the weapon uses ammunition or not.
TEST_F(TargetterStep, WhenTheRayMeetsNothingACrateInFrontIsNotChosen) {
  ViewAlongZ(400.0f);
  targetter_.Mode = CTargetter::MODE_AUTOMATIC;
  Step(0.1);
  ASSERT_EQ(targetter_.GetTargettedObject(), target_) << "the automatic mode";
  targetter_.Mode = CTargetter::MODE_MANUAL;
  for (const char* ammunition : {"", "a"}) {
    std::snprintf(gun_->Ammo_types, sizeof gun_->Ammo_types, "%s", ammunition);
    Step(0.1);
    EXPECT_EQ(targetter_.GetTargettedObject(), nullptr) << "ammunition '" << ammunition << "'";
  }
}

// The manual selection lays the player's aim collision model along the ray: a thin cylinder of the
// reach's length (physics units) whose axis is the ray, from the ray's start to its reach.
TEST_F(TargetterStep, TheManualRayLaysTheAimModelAlongItsReach) {
  ViewAlongZ(15.0f);
  targetter_.Mode = CTargetter::MODE_MANUAL;
  EXPECT_EQ(targetter_.GetAimModel(), nullptr);
  for (const bool weapon : {true, false}) {
    if (!weapon) player_->SetCurrentWeapon(nullptr, false);
    const float reach = weapon ? gun_->Range : 20.0f;  // the rifle takes no ammunition: its Range
    Step(0.1);
    const McdModel* model = targetter_.GetAimModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(targetter_.GetAimModelReach(), reach) << weapon;
    float t[16], bounds[6];
    McdModelGetTransform(model, t);
    McdGeometryGetBounds(McdModelGetGeometry(model), bounds);
    EXPECT_NEAR(bounds[5] - bounds[2], reach * 0.1f, 1e-5f) << weapon;
    EXPECT_NEAR(bounds[3] - bounds[0], 0.04f, 1e-6f) << weapon;
    // The ray runs along +z from abreast of the player's eye: the axis is z, the middle half the reach on.
    EXPECT_NEAR(std::fabs(t[10]), 1.0f, 1e-5f) << weapon;
    EXPECT_NEAR(t[12], targetter_.RayStart.x * 0.1f, 1e-4f) << weapon;
    EXPECT_NEAR(t[13], targetter_.RayStart.y * 0.1f, 1e-4f) << weapon;
    EXPECT_NEAR(t[14], (targetter_.RayStart.z + reach / 2) * 0.1f, 1e-4f) << weapon;
  }
}

// A player carrying a body aims at nothing and uses nothing: the automatic choice and the focus search
// consider no candidate, and the focused object hears that it lost the focus.
TEST_F(TargetterStep, APlayerCarryingABodyTargetsAndFocusesNothing) {
  Run("gLua:RegisterClass('Lamp', 'CMeshObject')\n"
      "function Lamp:OnGetFocus() note(self, 'got') end\n"
      "function Lamp:OnLooseFocus() note(self, 'lost') end\n");
  CMeshTemplate* lampTemplate = Template(6, {-1, -1, -1}, {1, 1, 1});
  lampTemplate->Object_usable = 1;
  lampTemplate->Object_noticable = 1;
  CMeshObject* lamp = Object("Lamp", lampTemplate, {55, 15, 32});
  lamp->LUA_class.Set("Lamp");
  targetter_.FocusEnabled = 1;
  Step(0.0);
  Step(0.1);
  ASSERT_EQ(targetter_.GetTargettedObject(), target_);
  ASSERT_EQ(targetter_.Focus, lamp);
  CBaseCharacterObject* body = Person("Body", {50, 0, 30});
  player_->CreateMovementModes();
  ASSERT_NE(player_->GetCurrentMovementMode(), nullptr);
  player_->GetCurrentMovementMode()->ChangeMode(MM_CARRY, true);
  auto* carry = dynamic_cast<CMovementModeCarry*>(player_->GetCurrentMovementMode());
  ASSERT_NE(carry, nullptr);
  carry->OnPickedUp(body);
  ASSERT_EQ(player_->GetPickedCharacter(), body);
  ClearCalls();
  Step(0.1);
  EXPECT_EQ(targetter_.GetTargettedObject(), nullptr);
  EXPECT_EQ(targetter_.Focus, nullptr);
  EXPECT_EQ(Calls(), "Lamp:lost ");
}

// The manual ray leaves through the screen aim point the scripts give the game (copied into the
// targetter each frame): aimed past the crate's side it starts there and misses the crate.
TEST_F(TargetterStep, TheManualRayLeavesThroughTheScreenAimPoint) {
  ViewAlongZ(15.0f);
  targetter_.Mode = CTargetter::MODE_MANUAL;
  const struct {
    CVector2 aim;
    float rayX;  // the identity projection: one screen unit is one world unit
    CBaseObject* target;
  } cases[] = {{{0, 0}, 50.0f, target_}, {{8, 0}, 58.0f, nullptr}, {{-2, 0}, 48.0f, target_}};
  for (const auto& c : cases) {
    targetter_.ScreenAimPoint = c.aim;
    Step(0.1);
    EXPECT_NEAR(targetter_.RayStart.x, c.rayX, 1e-3f) << c.aim.x;
    EXPECT_NEAR(targetter_.TargetPoint.x, c.rayX, 1e-3f) << c.aim.x;
    EXPECT_EQ(targetter_.GetTargettedObject(), c.target) << c.aim.x;
  }
}

TEST_F(TargetterStep, TheAimTimeIsCappedOnlyByAPositiveMaximum) {
  gun_->Time_to_aim = 3.0f;
  gun_->Minimal_accuracy = 20.0f;
  gun_->Accuracy = 80.0f;
  const struct { float cap, accuracy; } cases[] = {{0.0f, 50.0f}, {2.0f, 65.0f}, {10.0f, 50.0f}};
  for (const auto& c : cases) {
    gun_->Max_time_to_aim = c.cap;
    crateTemplate_->Object_targetable = 0;
    Step(0.0);
    EXPECT_EQ(targetter_.CurrentAccuracy, 0.0f);
    crateTemplate_->Object_targetable = 1;
    Step(0.6);  // the aim starts here
    Step(1.5);
    EXPECT_NEAR(targetter_.MinAccuracy, 20.0f, 1e-4f);
    EXPECT_NEAR(targetter_.MaxAccuracy, 80.0f, 1e-4f);
    EXPECT_NEAR(targetter_.CurrentAccuracy, c.accuracy, 1e-3f) << c.cap;
  }
}

TEST_F(TargetterStep, TheFocusIsToldOncePerChangeAndAWallHidesItUnlessTheAllowanceCoversIt) {
  Run("gLua:RegisterClass('Lamp', 'CMeshObject')\n"
      "function Lamp:OnGetFocus() note(self, 'got') end\n"
      "function Lamp:OnLooseFocus() note(self, 'lost') end\n");
  CMeshTemplate* lampTemplate = Template(6, {-1, -1, -1}, {1, 1, 1});
  lampTemplate->Object_usable = 1;
  lampTemplate->Object_noticable = 1;
  CMeshObject* lamp = Object("Lamp", lampTemplate, {55, 15, 32});
  lamp->LUA_class.Set("Lamp");
  targetter_.FocusEnabled = 1;
  ClearCalls();
  Step(0.0);
  Step(0.1);
  EXPECT_EQ(Calls(), "Lamp:got ");
  EXPECT_EQ(targetter_.Focus, lamp);
  // A wall between the eye and the lamp, about 6.6 units before it.
  Object("Wall", crateTemplate_, {52.5f, 15, 31});
  const struct {
    float allowance;
    bool focused;
    const char* calls;
  } cases[] = {{0.0f, false, "Lamp:lost "}, {5.0f, false, ""}, {7.0f, true, "Lamp:got "}, {7.0f, true, ""}};
  for (const auto& c : cases) {
    ClearCalls();
    targetter_.LineOfSightAllowance = c.allowance;
    Step(0.05);
    EXPECT_EQ(targetter_.Focus == lamp, c.focused) << c.allowance;
    EXPECT_EQ(Calls(), c.calls) << c.allowance;
  }
}

TEST_F(TargetterStep, AWeaponChangeAndAnAttackOfThePlayerRestartTheAiming) {
  CGameControl control;
  // The game control in use for this test only.
  const struct CInUse {
    explicit CInUse(CGameControl* c) : saved(gGameControl) { gGameControl = c; }
    ~CInUse() { gGameControl = saved; }
    CGameControl* saved;
  } inUse(&control);
  CTargetter& targetter = control.Targetter;
  auto* other = dynamic_cast<CWeaponObject*>(manager_->CreateObjectFromTemplateObject(gun_, player_));
  ASSERT_NE(other, nullptr);
  const std::function<void()> restarts[] = {[&] { player_->SetCurrentWeapon(other, false); },
                                            [&] { CreateCombatEffect(player_, nullptr, other, 0); }};
  for (const auto& restart : restarts) {
    targetter.AimPoint = CVector3(1, 2, 3);
    targetter.AimStartPoint = CVector3(0, 0, 0);
    AdvanceNow(1.0);
    restart();
    EXPECT_EQ(targetter.AimStart, GameFrame().CurrentFrameTime);
    EXPECT_EQ(targetter.AimStartPoint, CVector3(1, 2, 3));
  }
  if (CSceneEffectsHooks* hooks = GetSceneEffectsHooks()) hooks->DeleteAllEffects(*manager_);
}

TEST_F(TargetterStep, AModeChangeToTheSameValuesDoesNotResetAgain) {
  Run("gLua:RegisterClass('Lamp', 'CBaseObject')\n"
      "function Lamp:OnLooseFocus() note(self, 'lost') end\n");
  CBaseObject* lamp = manager_->AddObject(new CBaseObject(), nullptr);
  lamp->Rename("Lamp");
  lamp->LUA_class.Set("Lamp");
  CTargetter targetter;
  ClearCalls();
  for (int i = 0; i < 2; ++i) {
    targetter.Focus = lamp;
    targetter.Range = 50.0f;
    targetter.ChangeMode(CTargetter::MODE_MANUAL, true);
  }
  EXPECT_EQ(Calls(), "Lamp:lost ");
  EXPECT_EQ(targetter.Range, 50.0f);
  EXPECT_EQ(targetter.Focus, lamp);
  EXPECT_EQ(targetter.FocusEnabled, 1);
}

}  // namespace
}  // namespace test
