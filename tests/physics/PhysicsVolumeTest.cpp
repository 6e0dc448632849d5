// Physics-instance volumes on real ODE worlds: test boxes and spheres, the player's camera volumes with
// their aim and what they touch through the camera contacts and the triangle sources' filter.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/PhysicsVolume.h"
#include "scene/ObjectTypes.h"
#include "tests/physics/PhysicsFixture.h"
#include "tests/physics/PhysicsTestOwners.h"

namespace {

using test::CTestCharacter;
using test::CTestControl;

// Fixture whose `control_` answers the physics' questions about the camera and the cutscene state.
// The hooks are a raw pointer into the fixture, so they are set once the base fixture is up and
// cleared before it goes down. A test changes `control_` and the physics reads the new values
// through that pointer.
class PhysicsVolumes : public test::PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    SetPhysicsControlHooks(&control_);
  }
  void TearDown() override {
    SetPhysicsControlHooks(nullptr);
    PhysicsFixture::TearDown();
  }
  // An object without physics of its own, of the type bits, with a test volume.
  CMeshObject* TestObject(const char* name, uint32_t type, const CVector3& at, const CVector3& size) {
    // The 45 degree turn about y gives the owner a rotation, so a test can tell a volume that
    // takes it from one that does not.
    CMeshObject* o = Object(name, Template(4), at, {0, 45, 0});
    o->typeBits |= type;
    EXPECT_TRUE(CPhysicsInst::CreateTestVolume(o, size, false));
    return o;
  }
  // The template has to be set before `MakeBody`, which builds its physics description from it.
  // The position is set first too, so that the capsule is made at the wanted place.
  CTestCharacter* Player(const CVector3& at) {
    auto* p = new CTestCharacter(true);
    CMeshTemplate* tmpl = Template(0);
    tmpl->AddReference();
    p->SetTemplate(tmpl);
    manager_->AddObject(p, nullptr);
    p->Rename("Player");
    p->SetPosition(at);
    p->MakeBody();
    return p;
  }
  // The camera at the point, looking along its own z axis.
  void CameraAt(const CVector3& at) {
    // The fourth row of the matrix holds the position; the identity above it leaves the camera's
    // axes on the world's.
    control_.camera = Matrix::Identity();
    control_.camera.m[3][0] = at.x;
    control_.camera.m[3][1] = at.y;
    control_.camera.m[3][2] = at.z;
  }
  // Elements 12 to 14 are the position and 0, 2 and 10 belong to the axes. Positions are in
  // physics units, a tenth of the scene's: x 100 reads as 10.
  static float Transform(const McdModel* model, int index) {
    float m[16];
    McdModelGetTransform(model, m);
    return m[index];
  }
  // The touch list holds pointers to user data records, so an object is found by the address of
  // its instance's own record. The object must have a physics instance.
  static bool Touches(const CPhysicsVolume* volume, const CBaseObject* object) {
    for (const ModelUserData* record : volume->GetTouchList())
      if (record == &object->physicsInst->GetUserData()) return true;
    return false;
  }
  CTestControl control_;
};

TEST_F(PhysicsVolumes, ATestSphereFollowsItsOwnerButNeverTurns) {
  CMeshObject* ball = TestObject("Ball", TYPE_TEST_SPHERE, {100, 20, 0}, {30, 0, 0});
  CPhysicsVolume* v = ball->physicsInst->GetFirstVolume();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetKind(), CPhysicsVolume::VOLUME_SPHERE);
  EXPECT_EQ(McdModelGetCollisionType(v->GetModel()), 8);
  EXPECT_EQ(McdGeometryGetType(McdModelGetGeometry(v->GetModel())), MCD_SPHERE);
  EXPECT_EQ(static_cast<ModelUserData*>(McdModelGetUserData(v->GetModel()))->kind, MODEL_USER_VOLUME);
  EXPECT_NEAR(Transform(v->GetModel(), 12), 10.0f, 1e-5f);
  EXPECT_NEAR(Transform(v->GetModel(), 0), 1.0f, 1e-6f) << "the owner's 45 degrees are not taken";
  // The copy keeps the owner's rotation and changes only the position. Elements 0 and 2 still
  // reading 1 and 0 show that `SetTransform` takes the place alone; a 45 degree turn would give
  // about 0.71 in element 0.
  Matrix turned = ball->renderMatrix;
  turned.m[3][0] = 30;
  turned.m[3][1] = 4;
  v->SetTransform(turned);
  EXPECT_NEAR(Transform(v->GetModel(), 12), 30.0f, 1e-5f);
  EXPECT_NEAR(Transform(v->GetModel(), 13), 4.0f, 1e-5f);
  EXPECT_NEAR(Transform(v->GetModel(), 0), 1.0f, 1e-6f);
  EXPECT_NEAR(Transform(v->GetModel(), 2), 0.0f, 1e-6f);
  EXPECT_FALSE(CPhysicsInst::CreateTestVolume(ball, {1, 1, 1}, false)) << "it has an instance";
}

TEST_F(PhysicsVolumes, SetSizeWithTheStoredSizeKeepsTheGeometry) {
  CMeshObject* box = TestObject("Box", TYPE_TEST_BOX, {0, 0, 0}, {20, 10, 40});
  CPhysicsVolume* v = box->physicsInst->GetFirstVolume();
  EXPECT_EQ(v->GetKind(), CPhysicsVolume::VOLUME_BOX);
  EXPECT_EQ(McdModelGetCollisionType(v->GetModel()), 7);
  // The geometry's address serves as its identity: the same size must leave it in place, and one
  // changed side must replace it.
  McdGeometry* first = McdModelGetGeometry(v->GetModel());
  v->SetSize(20, 10, 40);
  EXPECT_EQ(McdModelGetGeometry(v->GetModel()), first);
  v->SetSize(20, 10, 60);
  ASSERT_NE(McdModelGetGeometry(v->GetModel()), first);
  float bounds[6];
  McdGeometryGetBounds(McdModelGetGeometry(v->GetModel()), bounds);
  // The bounds hold the three minima, then the three maxima, so 5 minus 2 is the z extent: 60
  // scene units are 6 physics units.
  EXPECT_NEAR(bounds[5] - bounds[2], 6.0f, 1e-5f);
  // Two volumes never meet.
  CMeshObject* other = TestObject("Other", TYPE_TEST_BOX, {0, 0, 0}, {20, 10, 40});
  // Both boxes stand at the same place, so only the disabled pair keeps them apart.
  EXPECT_TRUE(McdSpaceIsPairDisabled(v->GetModel(), other->physicsInst->GetFirstVolume()->GetModel()));
}

TEST_F(PhysicsVolumes, ThePlayerCarriesTwoCameraVolumesItsCapsuleNeverTouches) {
  CTestCharacter* player = Player({0, 0, 0});
  CPhysicsVolume* first = player->physicsInst->GetFirstVolume();
  CPhysicsVolume* second = player->physicsInst->GetSecondVolume();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetKind(), CPhysicsVolume::VOLUME_CAMERA_OCCLUDER);
  EXPECT_EQ(McdModelGetCollisionType(first->GetModel()), 6);
  EXPECT_EQ(first->GetSize(), CVector3(2.5f, 2.5f, 10.0f));
  EXPECT_EQ(second->GetKind(), CPhysicsVolume::VOLUME_CAMERA);
  EXPECT_EQ(McdModelGetCollisionType(second->GetModel()), 5);
  EXPECT_EQ(second->GetSize(), CVector3(0.2f, 2.5f, 5.0f));
  for (const CPhysicsVolume* v : {first, second})
    EXPECT_TRUE(McdSpaceIsPairDisabled(player->physicsInst->GetModel(), v->GetModel()));
  Matrix place = Matrix::Identity();
  place.m[3][0] = 70;
  player->physicsInst->SetSecondVolumeTransform(place);
  EXPECT_NEAR(Transform(second->GetModel(), 12), 7.0f, 1e-5f);
}

TEST_F(PhysicsVolumes, TheCameraVolumeAimsByTheCameraMatrixOrAlongTheLineToTheTarget) {
  CTestCharacter* player = Player({0, 0, 0});
  auto* v = static_cast<CCameraVolume*>(player->physicsInst->GetFirstVolume());
  // The camera stands at (100, 20, 30) with its z axis along world x, while the target lies 200
  // away along world z. The two ways of aiming therefore give different axes.
  control_.camera = Matrix(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 100, 20, 30, 1);
  control_.target = CVector3(100, 20, 230);
  control_.eyePoint = CVector3(100, 20, 30);  // the eye is the camera's, the target the player's
  // With a last argument of 0 the volume takes the camera matrix and the given sizes, so 25, 25,
  // 80 become 2.5, 2.5, 8.
  player->physicsInst->AimCameraVolume(25, 25, 80, 0);
  EXPECT_EQ(v->GetSize(), CVector3(2.5f, 2.5f, 8.0f));
  EXPECT_NEAR(Transform(v->GetModel(), 2), -1.0f, 1e-6f) << "the camera's own axes";
  EXPECT_NEAR(Transform(v->GetModel(), 12), 10.0f, 1e-5f);
  EXPECT_NEAR(Transform(v->GetModel(), 14), 3.0f, 1e-5f);
  // Aimed: one and a half times the distance long, from a quarter behind the camera to a quarter beyond.
  player->physicsInst->AimCameraVolume(25, 25, 80, 1);
  // The distance of 200 is 20 physics units, and one and a half times that is 30; the length of 80
  // passed in is not used.
  EXPECT_NEAR(v->GetSize().z, 30.0f, 1e-4f);
  // Halfway between z 30 and z 230 is 130, which is 13 in physics units.
  EXPECT_NEAR(Transform(v->GetModel(), 14), 13.0f, 1e-4f) << "centred between camera and target";
  EXPECT_NEAR(Transform(v->GetModel(), 10), -1.0f, 1e-5f) << "the third axis points back at the camera";
  EXPECT_EQ(v->GetTarget(), control_.target);
}

TEST_F(PhysicsVolumes, TheCameraVolumeRecordsWhatItTouchesWithoutPushingIt) {
  CTestCharacter* player = Player({0, 0, 0});
  CPhysicsVolume* v = player->physicsInst->GetFirstVolume();
  CameraAt({1000, 50, 0});
  player->physicsInst->AimCameraVolume(25, 25, 100, 0);
  // The crate stands at the centre of the volume, so the very short run is enough for a touch.
  CMeshObject* crate = Object("Crate", Template(0), {1000, 50, 0});
  Run(0.001);
  EXPECT_TRUE(Touches(v, crate));
  EXPECT_FALSE(Touches(v, player));
  EXPECT_LT(crate->physicsInst->GetPhysicsVelocity().y, 0.0f) << "it falls as if nothing were there";
  EXPECT_NEAR(crate->physicsInst->GetPhysicsVelocity().x, 0.0f, 1e-4f);
  // Suspended camera collisions record nothing; a deleted object leaves the list.
  control_.suspended = true;
  Run(0.001);
  // The list is made anew by the run, so the crate recorded before does not linger.
  EXPECT_TRUE(v->GetTouchList().empty());
  control_.suspended = false;
  Run(0.001);
  ASSERT_TRUE(Touches(v, crate));
  manager_->DeleteObject(crate);
  // No run comes between the deletion and this check: the record has to leave the list at once,
  // since the list holds only a pointer to it.
  EXPECT_TRUE(v->GetTouchList().empty());
}

TEST_F(PhysicsVolumes, AVolumeGetsNoTrianglesFromATriangleListButRecordsItInTheFreeCamera) {
  CMeshTemplate* face = FaceTemplate(200);
  CMeshObject* floor = Object("Face", face, {0, 0, 0});
  ASSERT_NE(floor->physicsInst->GetModel(), nullptr);
  // The player stands far from the face, so only the camera volume can reach it.
  CTestCharacter* player = Player({1000, 0, 0});
  CPhysicsVolume* v = player->physicsInst->GetFirstVolume();
  // The camera is 5 above the face and the volume is 25 high, so it reaches 12.5 below its centre
  // and crosses the face.
  CameraAt({0, 5, 0});
  player->physicsInst->AimCameraVolume(25, 25, 100, 0);
  // Without the free camera the pair is claimed and no triangles reach the camera contact.
  Run(0.001);
  EXPECT_FALSE(Touches(v, floor));
  control_.freeCamera = true;
  Run(0.001);
  EXPECT_TRUE(Touches(v, floor));
  // The face is the one entry; the player's own capsule is not in the list.
  EXPECT_EQ(v->GetTouchList().size(), 1u);
}

}  // namespace
