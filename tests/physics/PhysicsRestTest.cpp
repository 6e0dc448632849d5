// Rest and repeatability on real ODE: a stack of five boxes settles upright and falls asleep as a whole,
// and only once every box of it has stopped; one scene run twice in one process (a new world each time)
// ends on the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "physics/RagDoll.h"
#include "tests/physics/PhysicsFixture.h"

namespace test {
namespace {

// A figure: a root with a head on a hinge and an arm on a ball joint.
const char* kFigure =
    "asset figure\n"
    "  part bigroot\n    shape box 0.4 0.4 0.4\n    mass 5\n  end\n"
    "  part Head\n    shape sphere 0.2\n    mass 2\n    position 0 0.5 0\n  end\n"
    "  part Arm\n    shape box 0.1 0.4 0.1\n    mass 1\n    position 0.4 0 0\n  end\n"
    "  joint neck hinge\n    parts bigroot Head\n    position 0 0.3 0\n    axis 1 0 0\n"
    "    limit -0.5 0.5\n  end\n"
    "  joint shoulder ballandsocket\n    parts bigroot Arm\n    position 0.25 0 0\n  end\n"
    "end\n";

class PhysicsRest : public PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    Put("globals/Karma/figures.ka", kFigure);
  }
  // A floor and five boxes of 10 units stacked on it, each kept awake off screen as on screen.
  std::vector<CMeshObject*> Stack() {
    Object("Floor", Template(5, {-200, -5, -200}, {200, 0, 200}), {0, 0, 0});
    std::vector<CMeshObject*> boxes;
    for (int i = 0; i < 5; ++i) {
      const std::string name = "Box" + std::to_string(i);
      boxes.push_back(Object(name.c_str(), Template(0), {0, 5.0f + 10.0f * static_cast<float>(i), 0}));
      boxes.back()->physicsInst->SetOffscreenFreezing(false);
    }
    return boxes;
  }
  static MdtBody* Body(const CMeshObject* box) { return box->physicsInst->GetBody(); }
  static CVector3 Place(const CMeshObject* box) {
    float p[3];
    MdtBodyGetPosition(Body(box), p);
    return CVector3(p[0], p[1], p[2]);
  }
  // The angle between the box's up axis and the world's, in degrees.
  static float Tilt(const CMeshObject* box) {
    float m[16];
    MdtBodyGetTransform(Body(box), m);
    return std::acos(std::min(1.0f, m[5])) * 57.29578f;
  }
  static float Speed(const CMeshObject* box) {
    float v[3];
    MdtBodyGetLinearVelocity(Body(box), v);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
};

TEST_F(PhysicsRest, AStackOfFiveBoxesSettlesUprightAndSleepsUnmovedForAMinute) {
  const std::vector<CMeshObject*> boxes = Stack();
  Run(5.0);
  std::vector<CVector3> settled;
  for (const CMeshObject* box : boxes) settled.push_back(Place(box));
  Run(55.0);
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(boxes[i]->Name);
    EXPECT_FALSE(MdtBodyIsEnabled(Body(boxes[i]))) << "asleep";
    EXPECT_LT(Tilt(boxes[i]), 0.5f) << "upright";
    const CVector3 at = Place(boxes[i]);
    EXPECT_LT(std::hypot(at.x, at.z), 0.02f) << "over the one below (physics units)";
    EXPECT_EQ(at.x, settled[i].x);
    EXPECT_EQ(at.y, settled[i].y);
    EXPECT_EQ(at.z, settled[i].z) << "unmoved while asleep";
  }
}

// A box sliding over the top of the stack keeps the whole stack awake until it has stopped; then all of
// it falls asleep together.
TEST_F(PhysicsRest, TheStackSleepsOnlyOnceEveryBoxOfItHasStopped) {
  const std::vector<CMeshObject*> boxes = Stack();
  Run(5.0);
  ASSERT_FALSE(MdtBodyIsEnabled(Body(boxes[0])));
  CMeshObject* top = boxes.back();
  top->SetPhysicsVelocityVector(CVector3(1.0f, 0, 0));
  bool slid = false;
  float farthest = 0.0f;
  for (int frame = 0; frame < 200; ++frame) {
    Run(0.03);
    farthest = std::max(farthest, Place(top).x);
    if (Speed(top) < 0.05f) continue;
    slid = true;
    for (const CMeshObject* box : boxes)
      EXPECT_TRUE(MdtBodyIsEnabled(Body(box)))
          << box->Name << " asleep while the top slides, frame " << frame;
  }
  EXPECT_TRUE(slid);
  EXPECT_GT(farthest, 0.1f) << "the top slid along";
  for (const CMeshObject* box : boxes) EXPECT_FALSE(MdtBodyIsEnabled(Body(box))) << box->Name;
}

// The same scene in two worlds made one after the other: a falling stack, a box dropped turned and a
// rag-doll thrown onto them end on the same bits (the library's random constraint order starts anew with
// every world).
TEST_F(PhysicsRest, OneSceneRunTwiceInOneProcessEndsOnTheSameBits) {
  const auto run = [this] {
    std::vector<CMeshObject*> boxes = Stack();
    boxes.push_back(Object("Dropped", Template(0), {3, 80, 1}, {20, 30, 40}));
    CMeshTemplate* figureTemplate = Template(0);
    figureTemplate->Karma_asset_database.Set("figures");
    figureTemplate->Karma_asset_name.Set("figure");
    figureTemplate->Freeze_on_init = 1;
    CMeshObject* figure = Object("Figure", figureTemplate, {-4, 70, 2});
    EXPECT_TRUE(figure->ActivatePhysicsAnimation(-1, -1, -1, nullptr));
    CRagDoll* doll = figure->physicsInst->GetRagDoll();
    EXPECT_NE(doll, nullptr);
    if (doll) doll->SetLinearVelocity(CVector3(1, -2, 0.5f));
    Run(4.0);
    std::vector<float> places;
    std::vector<MdtBody*> bodies;
    for (const CMeshObject* box : boxes) bodies.push_back(Body(box));
    if (doll)
      for (MdtBody* body : doll->Bodies()) bodies.push_back(body);
    for (MdtBody* body : bodies) {
      float m[16];
      MdtBodyGetTransform(body, m);
      places.insert(places.end(), m, m + 16);
    }
    // A new scene: the world goes with the old one and comes with the new.
    manager_.reset();
    manager_ = std::make_unique<CObjectManager>();
    manager_->CreateSceneRoot();
    detail_->ResetStepTime();
    return places;
  };
  const std::vector<float> first = run();
  const std::vector<float> second = run();
  ASSERT_EQ(first.size(), second.size());
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace test
