// Rag-dolls on real ODE from physics asset files: building (root, elements, bone order, dampings,
// masses, cloning), ghost mode, sleep, motors, hits and body settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics/RagDoll.h"
#include "platform/karma/KaAssetInstance.h"
#include "platform/karma/KarmaJoints.h"
#include "scene/ScenePhysicsHooks.h"
#include "tests/physics/PhysicsFixture.h"
#include "tests/physics/PhysicsTestOwners.h"

namespace test {
namespace {

// A figure: the root, a head on a driven hinge and an arm on a ball joint; and one without a root.
const char* kDolls =
    "asset figure\n"
    "  part bigroot\n    shape box 0.4 0.4 0.4\n    mass 5\n  end\n"
    "  part Head\n    shape sphere 0.2\n    mass 2\n    position 0 0.5 0\n  end\n"
    "  part Arm\n    shape box 0.1 0.4 0.1\n    mass 1\n    position 0.4 0 0\n  end\n"
    "  joint neck hinge\n    parts bigroot Head\n    position 0 0.3 0\n    axis 1 0 0\n"
    "    limit -0.5 0.5\n    drive 0 10\n  end\n"
    "  joint shoulder ballandsocket\n    parts bigroot Arm\n    position 0.25 0 0\n  end\n"
    "end\n"
    "asset rootless\n"
    "  part a\n    shape sphere 0.2\n  end\n"
    "  part b\n    shape sphere 0.2\n    position 0 1 0\n  end\n"
    "  joint ab ballandsocket\n    parts a b\n    position 0 0.5 0\n  end\n"
    "end\n";

std::string Chain(int parts) {
  std::string text = "asset chain\n";
  for (int i = 0; i < parts; ++i)
    text += "  part p" + std::to_string(i) + "\n    shape sphere 0.1\n    position " + std::to_string(i) +
            " 0 0\n  end\n";
  return text + "end\n";
}

class RagDollTest : public PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    Put("globals/Karma/dolls.ka", kDolls);
  }
  CMeshTemplate* DollTemplate(const char* asset, const char* database = "dolls") {
    CMeshTemplate* tmpl = Template(0);
    tmpl->Karma_asset_database.Set(database);
    tmpl->Karma_asset_name.Set(asset);
    tmpl->Freeze_on_init = 1;
    return tmpl;
  }
  CRagDoll* MakeDoll(CMeshObject* object, float mass = -1, float angular = -1, float linear = -1,
                     CRagDoll* source = nullptr) {
    return object->ActivatePhysicsAnimation(mass, angular, linear, source ? source->GetOwner() : nullptr)
               ? object->physicsInst->GetRagDoll()
               : nullptr;
  }
  // A character that is no player, of the figure's template, on its capsule body.
  CTestCharacter* Guard() {
    auto* guard = new CTestCharacter(false);
    CMeshTemplate* tmpl = DollTemplate("figure");
    tmpl->AddReference();
    guard->SetTemplate(tmpl);
    manager_->AddObject(guard, nullptr);
    guard->Rename("Guard");
    guard->SetPosition(CVector3(0, 50, 0));
    guard->MakeBody();
    return guard;
  }
  // Moves the element's body along x by the shift at the speed, updates its pose and says whether it
  // counts as moving.
  static bool Nudge(CRagDoll* doll, int32_t index, float speed, float shift) {
    CRagDollElement* element = doll->GetElement(index);
    float p[3];
    MdtBodyGetPosition(element->body, p);
    MdtBodySetPosition(element->body, p[0] + shift, p[1], p[2]);
    MdtBodySetLinearVelocity(element->body, speed, 0, 0);
    MdtBodySetAngularVelocity(element->body, 0, 0, 0);
    doll->UpdateElementPose(index);
    return element->moved != 0;
  }
  static CVector3 Velocity(MdtBody* body) {
    float v[3];
    MdtBodyGetLinearVelocity(body, v);
    return CVector3(v[0], v[1], v[2]);
  }
};

TEST_F(RagDollTest, TheRootIsBigrootAndNamesFindItsBodies) {
  CMeshObject* figure = Object("Figure", DollTemplate("figure"), {0, 50, 0});
  CRagDoll* doll = MakeDoll(figure);
  ASSERT_NE(doll, nullptr);
  ASSERT_NE(doll->GetRootBody(), nullptr);
  EXPECT_EQ(doll->GetElementCount(), 2);
  EXPECT_EQ(doll->FindElement("bigroot"), nullptr);
  EXPECT_EQ(doll->GetBodyByName("TOPBODY"), doll->GetRootBody());
  EXPECT_EQ(doll->GetBodyByName("bigroot"), doll->GetRootBody());
  EXPECT_EQ(figure->physicsInst->FindBody("BIGROOT"), doll->GetRootBody());
  // Element names: exact for FindElement, any case for the body lookup.
  ASSERT_NE(doll->FindElement("Head"), nullptr);
  EXPECT_EQ(doll->FindElement("HEAD"), nullptr);
  EXPECT_EQ(doll->GetBodyByName("HEAD"), doll->FindElement("Head")->body);
  EXPECT_STREQ(doll->GetBodyName(doll->GetRootBody()), "TopBody");
  // The driven hinge is a limit motor at its own position, at a sixteenth of pi a second.
  ASSERT_EQ(doll->GetMotorCount(), 1);
  EXPECT_EQ(doll->GetMotor(0)->kind, CRagDollMotor::KIND_LIMIT);
  EXPECT_NEAR(doll->GetMotor(0)->Speed(), 0.1963495f, 1e-6f);
  EXPECT_NE(doll->FindMotor("NECK", CRagDollMotor::KIND_LIMIT), nullptr);
  // The instance's indexes: 1 the root, 2 + k the elements.
  EXPECT_EQ(figure->physicsInst->GetBody(1), doll->GetRootBody());
  EXPECT_EQ(figure->physicsInst->GetBody(2), doll->GetElement(0)->body);
  EXPECT_EQ(figure->physicsInst->GetBodyIndex(doll->GetElement(1)->body), 3);

  // Without "bigroot" no root, and with no mesh bones to match the mismatch is logged.
  NewTexts();
  CMeshObject* loose = Object("Loose", DollTemplate("rootless"), {100, 50, 0});
  CRagDoll* rootless = MakeDoll(loose);
  ASSERT_NE(rootless, nullptr);
  EXPECT_EQ(rootless->GetRootBody(), nullptr);
  EXPECT_EQ(rootless->GetBodyByName("TopBody"), nullptr);
  EXPECT_EQ(rootless->GetElementCount(), 2);
  EXPECT_TRUE(Has(NewTexts(), "Loose:Warning: ragDoll bones and mesh hierarchy bones doesn't match."));
  EXPECT_EQ(loose->physicsInst->FindBody("body"), nullptr);
}

TEST_F(RagDollTest, ConstraintsBetweenTwoNamedBodiesAreSwitchedInEitherOrder) {
  CRagDoll* doll = MakeDoll(Object("Figure", DollTemplate("figure"), {0, 50, 0}));
  ASSERT_NE(doll, nullptr);
  MdtBody* root = doll->GetRootBody();
  MdtBody* head = doll->FindElement("Head")->body;
  MdtBody* arm = doll->FindElement("Arm")->body;
  // The enabled joints between two bodies, and those of the whole world.
  const auto enabled = [&](MdtBody* a, MdtBody* b) {
    int count = 0;
    MdtWorld* world = detail_->GetWorld();
    for (int32_t i = 0; i < MdtWorldGetConstraintCount(world); ++i) {
      MdtConstraint* joint = MdtWorldGetConstraint(world, i);
      const bool between = !a ||
                           (MdtConstraintGetBody(joint, 0) == a && MdtConstraintGetBody(joint, 1) == b) ||
                           (MdtConstraintGetBody(joint, 0) == b && MdtConstraintGetBody(joint, 1) == a);
      count += between && MdtConstraintIsEnabled(joint) ? 1 : 0;
    }
    return count;
  };
  ASSERT_EQ(enabled(root, head), 1);
  const int all = enabled(nullptr, nullptr);
  EXPECT_TRUE(doll->SetConstraintsBetween("head", "TopBody", false));
  EXPECT_EQ(enabled(root, head), 0);
  EXPECT_EQ(enabled(root, arm), 1);
  EXPECT_EQ(enabled(nullptr, nullptr), all - 1);
  EXPECT_TRUE(doll->SetConstraintsBetween("Head", "Arm", false)) << "no joint between them: nothing changes";
  EXPECT_EQ(enabled(nullptr, nullptr), all - 1);
  EXPECT_FALSE(doll->SetConstraintsBetween("Head", "Leg", true));
  EXPECT_EQ(enabled(root, head), 0);
  EXPECT_TRUE(doll->SetConstraintsBetween("bigroot", "Head", true));
  EXPECT_EQ(enabled(root, head), 1);
}

TEST_F(RagDollTest, ElementsTakeTheMeshBoneOrderAndTheTemplateGetsItsBoneBoxes) {
  CMeshTemplate* tmpl = DollTemplate("figure");
  std::vector<CMeshNode>& nodes = tmpl->GetMesh().nodes;
  nodes.resize(3);
  nodes[0].SetName("Scene");
  nodes[0].childCount = 2;
  nodes[1].SetName("figure.Arm");
  nodes[1].type = CMeshNode::TYPE_BONE;
  nodes[2].SetName("HEAD");
  nodes[2].type = CMeshNode::TYPE_BONE;
  nodes[0].AssignIndices(nodes, -1, 0);
  CMeshObject* figure = Object("Figure", tmpl, {0, 50, 0});
  NewTexts();
  CRagDoll* doll = MakeDoll(figure);
  ASSERT_NE(doll, nullptr);
  EXPECT_STREQ(doll->GetElement(0)->name, "Arm");
  EXPECT_STREQ(doll->GetElement(1)->name, "Head");
  EXPECT_TRUE(doll->GetElement(0)->matched && doll->GetElement(1)->matched);
  EXPECT_FALSE(Has(NewTexts(), "Figure:Warning: ragDoll bones and mesh hierarchy bones doesn't match."));
  const std::vector<CBoneBoxRecord>& boxes = tmpl->GetPhysicsGeometry().boneBoxes;
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].name, "Arm");
  EXPECT_NEAR(boxes[0].box.max.y, 2.0f, 1e-4f);  // the arm's half height, 0.2 physics units
}

TEST_F(RagDollTest, DampingsComeFromTheArgumentsOrTheTemplateWithinTheCap) {
  feel_.Time_Step = 0.03f;
  CMeshTemplate* tmpl = DollTemplate("figure");
  tmpl->Asset_angular_velocity_damping = 100.0f;
  tmpl->Asset_linear_velocity_damping = 0.5f;
  CRagDoll* doll = MakeDoll(Object("A", tmpl, {0, 50, 0}), -1, 0, 0);
  ASSERT_NE(doll, nullptr);
  for (MdtBody* body : doll->Bodies()) {
    EXPECT_NEAR(MdtBodyGetAngularVelocityDamping(body), 16.5667f, 1e-3f);
    EXPECT_FLOAT_EQ(MdtBodyGetLinearVelocityDamping(body), 0.5f);
  }
  CRagDoll* given = MakeDoll(Object("B", tmpl, {100, 50, 0}), -1, 3, 4);
  ASSERT_NE(given, nullptr);
  EXPECT_FLOAT_EQ(MdtBodyGetAngularVelocityDamping(given->GetRootBody()), 3.0f);
  EXPECT_FLOAT_EQ(MdtBodyGetLinearVelocityDamping(given->GetRootBody()), 4.0f);
}

TEST_F(RagDollTest, MassesKeepTheAssetsWithoutATargetAndScaleToOne) {
  CMeshTemplate* tmpl = DollTemplate("figure");
  tmpl->Asset_mass = 0.0f;
  CRagDoll* kept = MakeDoll(Object("A", tmpl, {0, 50, 0}), 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_FLOAT_EQ(MdtBodyGetMass(kept->GetRootBody()), 5.0f);
  EXPECT_FLOAT_EQ(MdtBodyGetMass(kept->FindElement("Head")->body), 2.0f);
  // A total of 16 over the asset's 8: every mass twice, within the clamp of 3 (1/3 to 3).
  CMeshTemplate* clamped = DollTemplate("figure");
  clamped->Body_mass_clamp = 3.0f;
  CRagDoll* scaled = MakeDoll(Object("B", clamped, {100, 50, 0}), 16);
  ASSERT_NE(scaled, nullptr);
  EXPECT_FLOAT_EQ(MdtBodyGetMass(scaled->GetRootBody()), 3.0f);
  EXPECT_FLOAT_EQ(MdtBodyGetMass(scaled->FindElement("Head")->body), 3.0f);
  EXPECT_FLOAT_EQ(MdtBodyGetMass(scaled->FindElement("Arm")->body), 2.0f);
}

TEST_F(RagDollTest, CloningCopiesTheSmallerCountAndWarns) {
  Put("globals/Karma/chain.ka", Chain(12));
  CMeshTemplate* tmpl = DollTemplate("chain", "chain");
  CMeshObject* big = Object("Big", tmpl, {0, 50, 0});
  CRagDoll* source = MakeDoll(big);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->GetElementCount(), 12);
  MdtBodySetLinearVelocity(source->GetElement(3)->body, 0, 7, 0);
  // The database's asset of that name shrinks to ten parts before the copy is built.
  std::string error;
  std::unique_ptr<KaAssetTree> tree = KaReadAssetText(Chain(10).c_str(), &error);
  ASSERT_TRUE(tree) << error;
  KaAssetDBLoad(detail_->GetAssetDatabase("chain"), *tree);
  NewTexts();
  CMeshObject* small = Object("Small", tmpl, {100, 50, 0});
  CRagDoll* copy = MakeDoll(small, -1, -1, -1, source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetElementCount(), 10);
  EXPECT_TRUE(Has(NewTexts(), "Small:Warning: cloning from ragDoll Big only first 10 elements (10 total)."));
  EXPECT_FLOAT_EQ(Velocity(copy->GetElement(3)->body).y, 7.0f);
  // A doll of another asset is not copied.
  CMeshObject* other = Object("Other", DollTemplate("figure"), {200, 50, 0});
  EXPECT_NE(MakeDoll(other, -1, -1, -1, source), nullptr);
  EXPECT_TRUE(
      Has(NewTexts(), "Other:Warning: can't clone ragDoll from Big, karma asset or database is different."));
}

TEST_F(RagDollTest, AMissingAssetBuildsNothingAndKeepsTheInstanceFrozen) {
  CMeshObject* lost = Object("Lost", DollTemplate("nobody"), {0, 50, 0});
  EXPECT_FALSE(lost->ActivatePhysicsAnimation(-1, -1, -1, nullptr));
  EXPECT_TRUE(Has(NewTexts(), "Error: Couldn't load asset nobody"));
  EXPECT_EQ(lost->physicsInst->GetRagDoll(), nullptr);
  EXPECT_TRUE(lost->physicsInst->IsFrozen());
  CMeshObject* plain = Object("Plain", Template(0), {100, 50, 0});
  EXPECT_FALSE(plain->ActivatePhysicsAnimation(-1, -1, -1, nullptr));
  EXPECT_FALSE(plain->physicsInst->IsFrozen());
}

// The physics-info overlay leaves out instances meant to be dolls without a doll or with a frozen one.
TEST_F(RagDollTest, AnInstanceMeantToBeADollIsLeftOutOfThePhysicsInfoWithoutAWorkingDoll) {
  CMeshTemplate* figure = DollTemplate("figure");
  figure->Use_asset_immediatelly = 1;
  CMeshTemplate* lost = DollTemplate("nobody");
  lost->Use_asset_immediatelly = 1;
  CMeshObject* doll = Object("Figure", figure, {0, 50, 0});
  CMeshObject* missing = Object("Lost", lost, {100, 50, 0});
  CMeshObject* plain = Object("Plain", Template(0), {200, 50, 0});
  CScenePhysicsHooks* hooks = GetScenePhysicsHooks();
  ASSERT_NE(hooks, nullptr);
  ASSERT_TRUE(doll->physicsInst->HasActiveRagDoll());
  EXPECT_FALSE(hooks->IsDollMissingOrFrozen(doll));
  EXPECT_TRUE(hooks->IsDollMissingOrFrozen(missing));
  EXPECT_FALSE(hooks->IsDollMissingOrFrozen(plain));
  EXPECT_TRUE(doll->physicsInst->SetFrozen(true));
  EXPECT_TRUE(hooks->IsDollMissingOrFrozen(doll));
}

// A body that lies as a rag-doll casts no circle shadow, unless the doll is in ghost mode.
TEST_F(RagDollTest, ARagDollCastsNoCircleShadowUnlessInGhostMode) {
  CMeshObject* figure = Object("Figure", DollTemplate("figure"), {0, 50, 0});
  CVector3 position;
  float size = 0.0f;
  ASSERT_TRUE(figure->ComputeBlobShadowPlacement(position, size));
  ASSERT_NE(MakeDoll(figure), nullptr);
  EXPECT_FALSE(figure->ComputeBlobShadowPlacement(position, size));
  figure->SetDollGhostMode(true);
  EXPECT_TRUE(figure->ComputeBlobShadowPlacement(position, size));
}

TEST_F(RagDollTest, GhostModeRecordsPairsOnceAndRestoresCollisionAndBodies) {
  CMeshObject* figure = Object("Figure", DollTemplate("figure"), {0, 50, 0});
  CMeshObject* crate = Object("Crate", Template(0), {30, 50, 0});
  CRagDoll* doll = MakeDoll(figure);
  ASSERT_NE(doll, nullptr);
  CRagDollElement* head = doll->FindElement("Head");
  McdSpaceDisablePair(head->model, crate->physicsInst->GetModel());
  MdtBodyDisable(doll->FindElement("Arm")->body);
  EXPECT_TRUE(figure->physicsInst->SetFrozen(true));
  const size_t recorded = head->pairs.size();
  EXPECT_GE(recorded, 1u);
  EXPECT_TRUE(figure->physicsInst->IsFrozen());
  EXPECT_TRUE(figure->physicsInst->SetFrozen(true));
  EXPECT_EQ(head->pairs.size(), recorded);
  for (McdModel* model : doll->Models()) EXPECT_FALSE(McdModelIsInSpace(model));
  for (MdtBody* body : doll->Bodies()) EXPECT_FALSE(MdtBodyIsEnabled(body));

  figure->SetDollGhostMode(false);
  for (McdModel* model : doll->Models()) EXPECT_TRUE(McdModelIsInSpace(model));
  EXPECT_TRUE(McdSpaceIsPairDisabled(head->model, crate->physicsInst->GetModel()));
  EXPECT_TRUE(McdSpaceIsPairDisabled(head->model, doll->GetRootModel()));
  EXPECT_TRUE(MdtBodyIsEnabled(head->body));
  EXPECT_TRUE(MdtBodyIsEnabled(doll->GetRootBody()));
  EXPECT_FALSE(MdtBodyIsEnabled(doll->FindElement("Arm")->body));
}

TEST_F(RagDollTest, ACharactersDollHitLessThanTwoSecondsAgoStaysAwake) {
  CRagDoll* doll = MakeDoll(Guard());
  ASSERT_NE(doll, nullptr);
  EXPECT_TRUE(doll->IsNonPlayerCharacterDoll());
  doll->HitAlongRay({-100, 50, 0}, {100, 50, 0}, 1.0f);
  doll->Sleep(false);
  EXPECT_FALSE(doll->IsAsleep());
  Run(2.2);
  doll->Sleep(false);
  ASSERT_TRUE(doll->IsAsleep());
  // Asleep: fixed shapes on their own transforms, the bodies out of the solver.
  for (MdtBody* body : doll->Bodies()) EXPECT_FALSE(MdtBodyIsEnabled(body));
  CRagDollElement* head = doll->FindElement("Head");
  EXPECT_EQ(McdModelGetBody(head->model), nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(McdModelGetTransformPtr(head->model)) % 16, 0u);
  doll->WakeUp();
  EXPECT_FALSE(doll->IsAsleep());
  EXPECT_EQ(McdModelGetBody(head->model), head->body);
  EXPECT_TRUE(MdtBodyIsEnabled(head->body));
}

// A character's capsule stays frozen under its doll: a hit that names the capsule's model (a shot whose
// handler made the doll) pushes nothing, and the character does not fall with a woken capsule.
TEST_F(RagDollTest, AHitOnTheFrozenCapsuleOfADollsCharacterLeavesItFrozen) {
  CTestCharacter* guard = Guard();
  CPhysicsInst* inst = guard->physicsInst;
  ASSERT_NE(MakeDoll(guard), nullptr);
  MdtBody* capsule = inst->GetBody();
  ASSERT_NE(capsule, nullptr);
  ASSERT_FALSE(MdtBodyIsEnabled(capsule));
  float before[3];
  MdtBodyGetPosition(capsule, before);
  inst->ApplyImpulse(1, CVector3(0, 50, 0), CVector3(1, 0, 0), inst->GetModel(), 10.0f);
  EXPECT_FALSE(MdtBodyIsEnabled(capsule));
  Run(0.5);
  float after[3];
  MdtBodyGetPosition(capsule, after);
  EXPECT_FLOAT_EQ(after[1], before[1]);
  EXPECT_FALSE(MdtBodyIsEnabled(capsule));
}

// Past its two seconds of activity an element moves only when it is fast (velocity, turn or change of
// velocity over a step) and has gone more than 0.1 from its last pose.
TEST_F(RagDollTest, AnElementAtRestCountsAsMovingByItsChangeOfVelocity) {
  CRagDoll* doll = MakeDoll(Guard());
  ASSERT_NE(doll, nullptr);
  Run(2.2);
  CRagDollElement* head = doll->FindElement("Head");
  const int32_t index = doll->IndexOfElement(head);
  const auto update = [&](float speed, float shift) { return Nudge(doll, index, speed, shift); };
  update(0.5f, 0.0f);
  // Slow (0.25 against "VelocityLinear" 5) and steady: at rest though it moved 0.5.
  EXPECT_FALSE(update(0.5f, 0.05f));
  // Slow but changed by 0.5 in a step: its squared acceleration is far above "Acceleration" 3.
  EXPECT_TRUE(update(1.0f, 0.05f));
  // Changed as much, but in place: at rest.
  EXPECT_FALSE(update(1.5f, 0.0f));
}

TEST_F(RagDollTest, AMotorReachingItsTargetReportsOnce) {
  Run("gLua:RegisterClass('Puppet', 'CMeshObject')\n"
      "function Puppet:OnPhysicsMotorCallback(m, v) note(self, 'done=' .. m) end\n");
  CMeshObject* figure = Object("Figure", DollTemplate("figure"), {0, 50, 0});
  figure->LUA_class.Set("Puppet");
  CRagDoll* doll = MakeDoll(figure);
  ASSERT_NE(doll, nullptr);
  CRagDollMotor* neck = doll->FindMotor("neck", CRagDollMotor::KIND_LIMIT);
  ASSERT_NE(neck, nullptr);
  doll->SetMotorTarget("neck", neck->CurrentPosition() + 0.05f, 0, 0, 0, true);
  EXPECT_TRUE(neck->Active());
  Run("calls = ''");
  doll->UpdateMotors();
  doll->UpdateMotors();
  EXPECT_EQ(Global("calls"), "Figure:done=neck ");
  EXPECT_FALSE(neck->Active());
  // A name that matches nothing changes nothing.
  doll->SetMotorTarget("elbow", 3.0f, 0, 0, 0, true);
  EXPECT_FALSE(neck->Active());
}

// An element of a doll that is no character's stays moving for "AliveTime" after it last travelled fast:
// the turning point of a swing is not rest.
TEST_F(RagDollTest, AnElementThatTravelledFastStaysMovingForTheAliveTime) {
  CRagDoll* doll = MakeDoll(Object("Figure", DollTemplate("figure"), {0, 50, 0}));
  ASSERT_NE(doll, nullptr);
  Run(2.2);
  CRagDollElement* head = doll->FindElement("Head");
  const int32_t index = doll->IndexOfElement(head);
  const auto update = [&](float speed, float shift) { return Nudge(doll, index, speed, shift); };
  // Held still while the time passes (the falling doll travelled fast until now).
  for (MdtBody* body : doll->Bodies()) MdtBodyDisable(body);
  Run(0.8);
  update(0.0f, 0.0f);
  EXPECT_FALSE(update(0.0f, 0.0f)) << "slow for long: at rest";
  EXPECT_TRUE(update(3.0f, 0.5f)) << "fast and travelling";
  EXPECT_TRUE(update(0.0f, 0.0f)) << "at the turning point, within the alive time";
  Run(0.8);
  update(0.0f, 0.0f);
  EXPECT_FALSE(update(0.0f, 0.0f)) << "slow for longer than the alive time";
}

// The object's operations on its doll: velocities of the whole doll, a body pushed by name, a motor's
// target, a motor joint switched off and the object moved to its root; in ghost mode none reach it.
TEST_F(RagDollTest, TheObjectsDollOperationsReachTheActiveDollOnly) {
  CMeshObject* figure = Object("Figure", DollTemplate("figure"), {0, 50, 0});
  CRagDoll* doll = MakeDoll(figure);
  ASSERT_NE(doll, nullptr);
  MdtBody* root = doll->GetRootBody();
  MdtBody* head = doll->FindElement("Head")->body;
  const auto ExpectNear = [](const CVector3& a, const CVector3& b, float tolerance) {
    EXPECT_LE((a - b).length(), tolerance) << a.x << " " << a.y << " " << a.z;
  };
  figure->SetPhysicsVelocityVector({1, 2, 3});
  for (MdtBody* body : doll->Bodies()) ExpectNear(Velocity(body), CVector3(1, 2, 3), 1e-6f);
  ExpectNear(figure->GetPhysicsVelocityVector(), CVector3(1, 2, 3), 1e-6f);
  // No turn and no force for a doll.
  figure->SetPhysicsAngularVelocityVector({0, 5, 0});
  figure->AddPhysicsForceVector({0, 100, 0});
  float w[3], f[3];
  MdtBodyGetAngularVelocity(root, w);
  MdtBodyGetForce(root, f);
  EXPECT_EQ(w[1], 0.0f);
  EXPECT_EQ(f[1], 0.0f);
  figure->MoveDollBody("HEAD", {1, 0, 0}, 3.0f);
  ExpectNear(Velocity(head), CVector3(3, 0, 0), 1e-6f);
  ExpectNear(Velocity(root), CVector3(1, 2, 3), 1e-6f);
  figure->MoveDollBody("Leg", {1, 0, 0}, 3.0f);
  // The motor's target, with its force; the instance stays awake for two seconds.
  CRagDollMotor* neck = doll->FindMotor("neck", CRagDollMotor::KIND_LIMIT);
  ASSERT_NE(neck, nullptr);
  figure->SetPhysicsMotorPosition("neck", 0.25f, true, 0.0f, 40.0f);
  EXPECT_TRUE(neck->Active());
  EXPECT_NEAR(neck->Target(), 0.25f, 1e-6f);
  EXPECT_NEAR(neck->Force(), 40.0f, 1e-6f);
  figure->BrakeJoint("neck");
  EXPECT_FALSE(MdtConstraintIsEnabled(neck->driven));
  // The object moves to the root body and the elements follow it.
  MdtBodySetPosition(root, 10, 5, 0);
  figure->TeleportDollToBigRoot();
  EXPECT_NEAR(figure->renderMatrix.m[3][0], 100.0f, 1e-3f);
  EXPECT_NEAR(Y(figure), 50.0f, 1e-3f);
  float p[3];
  MdtBodyGetPosition(head, p);
  EXPECT_NEAR(p[0], 10.0f, 1e-3f) << "the head sits on its pose above the moved root";
  // In ghost mode the object's own body answers.
  EXPECT_TRUE(figure->physicsInst->SetFrozen(true));
  figure->MoveDollBody("Head", {0, 1, 0}, 1.0f);
  ExpectNear(Velocity(head), CVector3(0, 0, 0), 1e-6f);
}

TEST_F(RagDollTest, AHitThatMissesPushesEveryElementWithTheLeastShare) {
  CMeshTemplate* tmpl = DollTemplate("figure");
  tmpl->Min_hit_impulse = 0.25f;
  tmpl->Asset_mass = 0.0f;
  CMeshObject* figure = Object("Figure", tmpl, {0, 50, 0});
  CRagDoll* doll = MakeDoll(figure, 0);
  ASSERT_NE(doll, nullptr);
  for (MdtBody* body : doll->Bodies()) MdtBodySetLinearVelocity(body, 0, 0, 0);
  doll->HitAlongRay({-100, 500, 0}, {100, 500, 0}, 8.0f);  // far above the figure
  // A quarter of the impulse along +x on each element: velocity 2 / mass.
  EXPECT_NEAR(Velocity(doll->FindElement("Head")->body).x, 1.0f, 1e-4f);
  EXPECT_NEAR(Velocity(doll->FindElement("Arm")->body).x, 2.0f, 1e-4f);
  EXPECT_FLOAT_EQ(Velocity(doll->GetRootBody()).x, 0.0f);
  // Through the head: the whole impulse there.
  for (MdtBody* body : doll->Bodies()) MdtBodySetLinearVelocity(body, 0, 0, 0);
  doll->HitAlongRay({0, 55, -100}, {0, 55, 100}, 8.0f);
  EXPECT_NEAR(Velocity(doll->FindElement("Head")->body).z, 4.0f, 1e-4f);
  EXPECT_NEAR(Velocity(doll->FindElement("Arm")->body).z, 2.0f, 1e-4f);
}

TEST_F(RagDollTest, SetBodyParamsCapsTheDampingAndTakesTheMaterialByName) {
  feel_.Time_Step = 0.02f;
  CMeshObject* figure = Object("Figure", DollTemplate("figure"), {0, 50, 0});
  figure->SetBodyParams("bigroot", 30, -1, nullptr);
  EXPECT_TRUE(Has(NewTexts(), "SetBodyParams: object Figure doesn't use doll"));
  CRagDoll* doll = MakeDoll(figure);
  ASSERT_NE(doll, nullptr);
  const float angular = MdtBodyGetAngularVelocityDamping(doll->GetRootBody());
  figure->SetBodyParams("bigroot", 30, -1, "METAL");
  EXPECT_NEAR(MdtBodyGetLinearVelocityDamping(doll->GetRootBody()), 24.9f, 1e-4f);
  EXPECT_FLOAT_EQ(MdtBodyGetAngularVelocityDamping(doll->GetRootBody()), angular);
  EXPECT_EQ(McdModelGetMaterial(doll->GetRootModel()),
            detail_->GetMaterialId(CPhysicsDetail::MATERIAL_METAL));
  figure->SetBodyParams("Tail", 1, 1, nullptr);
  EXPECT_TRUE(Has(NewTexts(), "SetBodyParams: object Figure :doll doesn't have body Tail"));
  figure->SetBodyParams("Head", 1, 1, "Plastik");
  EXPECT_TRUE(Has(NewTexts(), "SetBodyParams: object Figure: unknown material Plastik"));
}

TEST_F(RagDollTest, TheDollSwingsAndEndingItGivesTheObjectItsBodyBack) {
  CMeshTemplate* tmpl = DollTemplate("rootless");
  tmpl->Freeze_on_init = 0;
  CMeshObject* figure = Object("Figure", tmpl, {0, 50, 0});
  CRagDoll* doll = MakeDoll(figure);
  ASSERT_NE(doll, nullptr);
  const float before = doll->GetElement(0)->boneMatrix.m[3][1];
  Run(0.5);
  // Falling under gravity: the element's bone matrix follows its body below the owner.
  EXPECT_LT(doll->GetElement(0)->boneMatrix.m[3][1], before - 1.0f);
  EXPECT_TRUE(figure->DeactivatePhysicsAnimation());
  EXPECT_EQ(figure->physicsInst->GetRagDoll(), nullptr);
  EXPECT_FALSE(figure->physicsInst->IsFrozen());
  EXPECT_TRUE(MdtBodyIsEnabled(figure->physicsInst->GetBody()));
}

}  // namespace
}  // namespace test
