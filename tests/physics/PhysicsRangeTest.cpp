// Values beyond what the physics library can take, from a script and from a physics asset, on real ODE:
// each is refused (or clamped) by the kit with a line naming the object, and the world steps on; a car
// wheel on one body is left out of its rag-doll.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "physics/RagDoll.h"
#include "platform/karma/KaAssetInstance.h"
#include "platform/karma/KarmaJoints.h"
#include "tests/physics/PhysicsFixture.h"

namespace test {
namespace {

// A figure whose asset holds numbers far beyond the world, and one whose first car wheel has a single
// body.
const char* kAssets =
    "asset faraway\n"
    "  part bigroot\n    shape box 0.4 0.4 0.4\n    mass 5\n  end\n"
    "  part Lost\n    shape box 1e30 0.4 0.4\n    mass 1\n    position 1e12 0 0\n  end\n"
    "  joint tether ballandsocket\n    parts bigroot Lost\n    position 1e12 0 0\n  end\n"
    "end\n"
    "asset unicycle\n"
    "  part bigroot\n    shape box 0.6 0.2 0.6\n    mass 5\n  end\n"
    "  part Wheel\n    shape sphere 0.3\n    mass 1\n    position 0 -0.4 0\n  end\n"
    "  joint alone carwheel\n    parts world Wheel\n    position 0 -0.4 0\n    axis 0 1 0\n"
    "    orthogonal -1 0 0\n    suspension 2000 100 0.1\n  end\n"
    "  joint axle carwheel\n    parts bigroot Wheel\n    position 0 -0.4 0\n    axis 0 1 0\n"
    "    orthogonal -1 0 0\n    suspension 2000 100 0.1\n  end\n"
    "end\n";

class PhysicsRange : public PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    Put("globals/Karma/range.ka", kAssets);
  }
  CMeshObject* Figure(const char* name, const char* asset, const CVector3& at) {
    CMeshTemplate* tmpl = Template(0);
    tmpl->Karma_asset_database.Set("range");
    tmpl->Karma_asset_name.Set(asset);
    tmpl->Freeze_on_init = 1;
    CMeshObject* object = Object(name, tmpl, at);
    EXPECT_TRUE(object->ActivatePhysicsAnimation(-1, -1, -1, nullptr));
    return object;
  }
  // The error lines logged since the last call that hold all the words.
  std::vector<std::string> Errors(const std::vector<std::string>& words) {
    std::vector<std::string> found;
    for (const auto& [type, text] : NewLines()) {
      bool all = type == 1;
      for (const std::string& word : words) all = all && text.find(word) != std::string::npos;
      if (all) found.push_back(text);
    }
    return found;
  }
  static std::array<float, 6> PlaceAndVelocity(const MdtBody* body) {
    std::array<float, 6> s{};
    MdtBodyGetPosition(body, s.data());
    MdtBodyGetLinearVelocity(body, s.data() + 3);
    return s;
  }
};

// A script's 1e12 velocity, teleport to x = 1e12, 1e30 impulse and force and an explosion of strength 1e30
// leave the crate where it was, each with a line naming it, and the world steps on.
TEST_F(PhysicsRange, HugeValuesFromAScriptLeaveTheBodyWhereItWasWithALine) {
  Object("Floor", Template(5, {-200, -5, -200}, {200, 0, 200}), {0, 0, 0});
  const char* calls[] = {
      "c:SetPhysicsVelocityVector(CVector3:instance(0, 1e12, 0))",
      "c:Teleport3(CVector3:instance(1e12, 30, 0), CVector3:instance(0, 0, 0))",
      "c:ApplyImpulse(CVector3:instance(1e30, 0, 0))",
      "c:AddPhysicsForceVector(CVector3:instance(0, 0, 1e30))",
      "gPhysicsDetail:GenerateExplosionWave(CVector3:instance(0, 10, 20), 1e30, 50, 100, false)",
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    CMeshObject* crate = Object("Crate", Template(0), {0, 5, 0});
    SetGlobal("c", crate);
    Run(1.0);
    MdtBody* body = crate->physicsInst->GetBody();
    NewLines();
    const auto before = PlaceAndVelocity(body);
    Run(std::string(call));
    EXPECT_FALSE(Errors({"Crate", "out of range"}).empty()) << "a line names the crate";
    const auto after = PlaceAndVelocity(body);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k], 1e-3f) << k;
    Run(0.5);
    const auto stepped = PlaceAndVelocity(body);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(stepped[k], before[k], 0.05f) << "it stays where it rested";
      EXPECT_LT(std::fabs(stepped[3 + k]), 1.0f);
    }
    manager_->DeleteObject(crate);
  }
}

// A script's teleport to x = 1e12 is refused before anything moves: a static floor, a falling crate and
// a swinging doll each keep their object's place and turn (GetPosition at once, not only after the next
// step) and their collision where it was, with a line naming the object; afterwards object and body
// still agree.
TEST_F(PhysicsRange, ARefusedTeleportLeavesTheObjectAndItsPhysicsWhereTheyWere) {
  const struct {
    const char* name;
    bool moving;
  } rows[] = {{"Floor", false}, {"Crate", true}, {"Figure", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CMeshObject* object = std::string(row.name) == "Floor"
                              ? Object("Floor", Template(5, {-200, -5, -200}, {200, 0, 200}), {0, 0, 0})
                          : std::string(row.name) == "Crate"
                              ? Object("Crate", Template(0), {0, 50, 0}, {0, 30, 0})
                              : Figure("Figure", "unicycle", {0, 40, 0});
    SetGlobal("o", object);
    Run(0.2);
    McdModel* model = object->physicsInst->GetLOSModel();
    ASSERT_NE(model, nullptr);
    const CVector3 place = object->GetLocalPosition(), turn = object->GetLocalRotation();
    float collision[16];
    McdModelGetTransform(model, collision);
    NewLines();
    Run("o:Teleport3(CVector3:instance(1e12, 0, 0), CVector3:instance(0, 90, 0))");
    EXPECT_FALSE(Errors({row.name, "out of range"}).empty()) << "a line names the object";
    const CVector3 at = object->GetLocalPosition(), turned = object->GetLocalRotation();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(at[k], place[k]) << "GetPosition " << k;
      EXPECT_EQ(turned[k], turn[k]) << "GetRotation " << k;
      EXPECT_EQ(object->renderMatrix.m[3][k], place[k]) << k;
    }
    float now[16];
    McdModelGetTransform(model, now);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(now[i], collision[i]) << "the collision stays where it was, " << i;
    Run(0.1);
    McdModelGetTransform(model, now);
    if (!row.moving) {
      for (int i = 0; i < 16; ++i) EXPECT_EQ(now[i], collision[i]) << i;
    }
    // Object and physics agree: the object stands where its model is (game units), within the step.
    EXPECT_LT(std::fabs(now[12] * 10.0f - object->renderMatrix.m[3][0]), row.moving ? 10.0f : 1e-3f);
    EXPECT_LT(std::fabs(object->renderMatrix.m[3][0]), 100.0f);
    manager_->DeleteObject(object);
  }
}

// An asset whose part and joint lie at x = 1e12 and whose part is 1e30 wide builds a doll without them
// ending the game: the kit refuses the place and the joint's place and clamps the size, each logged with
// the object's name.
TEST_F(PhysicsRange, HugeValuesFromAnAssetAreRefusedOrClampedWithTheObjectsName) {
  NewLines();
  CMeshObject* figure = Figure("Faraway", "faraway", {0, 50, 0});
  CRagDoll* doll = figure->physicsInst->GetRagDoll();
  ASSERT_NE(doll, nullptr);
  EXPECT_FALSE(Errors({"Faraway", "position", "refused"}).empty());
  NewLines();
  Run(0.3);
  CRagDollElement* lost = doll->FindElement("Lost");
  ASSERT_NE(lost, nullptr);
  float p[3];
  MdtBodyGetPosition(lost->body, p);
  for (float v : p) EXPECT_LT(std::fabs(v), kKaWorldExtent);
}

// A car wheel given one body (the world and a part) is refused with an error naming the object, and the
// object is made with its other joints. (The asset reader already refuses a part joined to itself.)
TEST_F(PhysicsRange, ACarWheelOnOneBodyIsLeftOutOfTheDollWithAnError) {
  NewLines();
  CMeshObject* unicycle = Figure("Unicycle", "unicycle", {0, 50, 0});
  CRagDoll* doll = unicycle->physicsInst->GetRagDoll();
  ASSERT_NE(doll, nullptr);
  const std::vector<std::string> errors = Errors({"Unicycle", "needs two different bodies"});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("carwheel joint alone"), std::string::npos) << errors[0];
  const KaAssetInstance* instance = doll->GetAssetInstance();
  ASSERT_NE(instance, nullptr);
  int32_t made = 0;
  for (const KaAssetInstanceJoint& joint : instance->joints) {
    EXPECT_EQ(joint.constraint == nullptr, joint.name != "axle") << joint.name;
    made += joint.constraint ? 1 : 0;
  }
  EXPECT_EQ(made, 1);
  CRagDollElement* wheel = doll->FindElement("Wheel");
  ASSERT_NE(wheel, nullptr);
  EXPECT_NE(wheel->wheelConstraint, nullptr) << "the axle holds the wheel";
  Run(0.5);
  float p[3];
  MdtBodyGetPosition(wheel->body, p);
  EXPECT_TRUE(std::isfinite(p[1]));
}

}  // namespace
}  // namespace test
