// Face-collision meshes (mode 4) on real ODE: the triangles the kit collides with follow the pose the
// owner has now, and a character standing on one walks on the ground material of the triangle's group.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/PhysicsContactHooks.h"
#include "tests/physics/PhysicsFixture.h"
#include "tests/physics/PhysicsTestOwners.h"

namespace test {
namespace {

// The mesh layer's answer about poses, as a test sets it: the object given is posed with its vertices
// raised by `lift` (none: the rest pose); the contact events go to the hooks that were installed.
class CPosingHooks final : public CPhysicsContactHooks {
 public:
  explicit CPosingHooks(CPhysicsContactHooks* next) : next_(next) {}
  void ContactHit(CBaseObject* o, const ContactReport& r) override { next_->ContactHit(o, r); }
  void ContactSlide(CBaseObject* o, const ContactReport& r) override { next_->ContactSlide(o, r); }
  void Contacts(CBaseObject* o, const ContactSummary& s) override { next_->Contacts(o, s); }
  void ContactEnd(CBaseObject* o) override { next_->ContactEnd(o); }
  void ContactSlideEnd(CBaseObject* o) override { next_->ContactSlideEnd(o); }
  void WaterSplash(CBaseObject* o, const CVector3& p, const CVector3& n, MdtBody* b) override {
    next_->WaterSplash(o, p, n, b);
  }
  const float* GetPosedCollisionVertices(CBaseObject* object, int32_t& count, int32_t& stride) override {
    count = stride = 0;
    auto* mesh = dynamic_cast<CMeshObject*>(object);
    if (object != posed || !mesh || lift == 0.0f) return nullptr;
    vertices.clear();
    for (const CVertex32& v : mesh->GetMeshTemplate()->GetMesh().vertices)
      vertices.insert(vertices.end(), {v.x, v.y + lift, v.z, 0.0f});
    count = static_cast<int32_t>(vertices.size() / 4);
    stride = 4;
    return vertices.data();
  }
  CBaseObject* posed = nullptr;
  float lift = 0.0f;
  std::vector<float> vertices;

 private:
  CPhysicsContactHooks* next_;
};

class PhysicsFace : public PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    previous_ = GetPhysicsContactHooks();
    ASSERT_NE(previous_, nullptr);
    hooks_ = std::make_unique<CPosingHooks>(previous_);
    SetPhysicsContactHooks(hooks_.get());
  }
  void TearDown() override {
    SetPhysicsContactHooks(previous_);
    PhysicsFixture::TearDown();
  }
  CPhysicsContactHooks* previous_ = nullptr;
  std::unique_ptr<CPosingHooks> hooks_;
};

TEST_F(PhysicsFace, ACrateRestsOnTheFaceMeshAsItsOwnerIsPosedNow) {
  CMeshTemplate* square = FaceTemplate(60);
  ASSERT_TRUE(square->Collision_geometry_may_be_animated);
  CMeshObject* face = Object("Face", square, {0, 0, 0});
  hooks_->posed = face;
  hooks_->lift = 20.0f;  // the animated pose holds the square 20 units up
  CMeshObject* raised = Object("Raised", Template(0), {0, 60, 0});
  Run(2.0);
  EXPECT_NEAR(Y(raised), 25.0f, 1.0f) << "on the posed square";
  // Back in its rest pose, the square is at the floor again for what falls on it now.
  manager_->DeleteObject(raised);
  hooks_->lift = 0.0f;
  CMeshObject* rested = Object("Rested", Template(0), {0, 60, 0});
  Run(2.0);
  EXPECT_NEAR(Y(rested), 5.0f, 1.0f) << "on the square at rest";
}

TEST_F(PhysicsFace, ACharacterOnAFaceMeshWalksOnItsGroupsGroundMaterial) {
  CMeshTemplate* square = FaceTemplate(60);
  square->GetMesh().materials[0].environmentMaterial = 6;
  Object("Face", square, {0, 0, 0});
  auto* walker = new CTestCharacter(false);
  CMeshTemplate* tmpl = Template(0);
  tmpl->AddReference();
  walker->SetTemplate(tmpl);
  manager_->AddObject(walker, nullptr);
  walker->Rename("Walker");
  walker->SetPosition(CVector3(0, 40, 0));
  walker->MakeBody();
  Run(1.5);
  EXPECT_EQ(walker->groundMaterial, 6);
}

}  // namespace
}  // namespace test
