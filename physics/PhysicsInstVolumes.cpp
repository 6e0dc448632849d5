// The physics instance's volumes: the test volumes, the player's camera volumes and their aiming.

#include <cmath>

#include "physics/PhysicsControlHooks.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsUnits.h"
#include "physics/PhysicsVolume.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTransform.h"
#include "scene/ObjectTypes.h"

namespace {

using physics_units::kToPhysics;

// The owner's place without its scale, the translation in physics units.
Matrix OwnerPlace(const CBaseObject* owner) {
  // The matrix is taken apart and built anew with a scale of 1, so an owner drawn at twice its
  // size does not stretch the volume placed on it.
  Vector position, scale, angles;
  DecomposeTransform(owner->locationMatrix, position, scale, angles);
  Matrix place = BuildLocalMatrix(Vector(0, 0, 0, 1), RotationTerms(angles), Vector(1, 1, 1, 1));
  place.m[3][0] = position.x * kToPhysics;
  place.m[3][1] = position.y * kToPhysics;
  place.m[3][2] = position.z * kToPhysics;
  return place;
}

// Works on a copy, so the caller's matrix keeps its game units. The rotation rows have no unit and
// stay as they are.
Matrix ToPhysics(Matrix m) {
  for (int k = 0; k < 3; ++k) m.m[3][k] *= kToPhysics;
  return m;
}

}  // namespace

bool CPhysicsInst::CreateTestVolume(CBaseObject* owner, const CVector3& size, bool withBody) {
  // An owner that already has an instance is refused, since overwriting the raw pointer would lose
  // the old one.
  if (!owner || owner->physicsInst || !gPhysicsDetail || !gPhysicsDetail->GetWorld()) return false;
  auto* instance = new CPhysicsInst(owner, CPhysicsDescription{});
  owner->physicsInst = instance;
  const bool sphere = (owner->typeBits & TYPE_TEST_SPHERE) != 0;
  if (sphere) {
    instance->firstVolume_ = std::make_unique<CPhysicsSphereVolume>();
  } else {
    instance->firstVolume_ = std::make_unique<CPhysicsBoxVolume>();
  }
  instance->firstVolume_->SetTransform(OwnerPlace(owner));
  instance->firstVolume_->Create(owner, size.x, size.y, size.z, withBody);
  // The owner is told last, when both its instance and the volume are there for the callback to
  // use.
  owner->OnCreatePhysicsInst();
  return true;
}

// Needs model_ to be set already: without it the pairs below are not disabled. A repeated call
// replaces both volumes.
void CPhysicsInst::MakeCameraVolumes() {
  const Matrix place = OwnerPlace(owner_);
  firstVolume_ = std::make_unique<CCameraVolume>();
  firstVolume_->SetTransform(place);
  firstVolume_->Create(owner_, 25, 25, 100, true);
  secondVolume_ = std::make_unique<CCameraVolume>();
  secondVolume_->SetTransform(place);
  secondVolume_->Create(owner_, 2, 25, 50, false);
  // The player's own capsule never touches its camera volumes.
  for (const CPhysicsVolume* volume : {firstVolume_.get(), secondVolume_.get()})
    if (model_ && volume->GetModel()) McdSpaceDisablePair(model_, volume->GetModel());
}

void CPhysicsInst::SetSecondVolumeTransform(const Matrix& placement) {
  if (secondVolume_) secondVolume_->SetTransform(ToPhysics(placement));
}

// With aim 0 the volume takes the camera's own frame and the given length. Otherwise the frame is
// built along the line from camera to target, and the length passed in is replaced.
void CPhysicsInst::AimCameraVolume(float x, float y, float length, int32_t aim) {
  auto* volume = dynamic_cast<CCameraVolume*>(firstVolume_.get());
  const CPhysicsControlHooks* control = GetPhysicsControlHooks();
  Matrix camera;
  // The target is the player's line-of-sight end (the control's player centre), not the camera's eye.
  CVector3 target, eye;
  if (!volume || !control || !control->GetCameraMatrix(camera) || !control->GetPlayerPoints(target, eye))
    return;
  const CVector3 from(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
  Matrix placement = camera;
  if (aim != 0) {
    CVector3 axis = target - from;
    const float distance = axis.length();
    if (std::fabs(axis.x) > 1e-6f || std::fabs(axis.y) > 1e-6f || std::fabs(axis.z) > 1e-6f)
      axis = axis / distance;
    // The frame's third axis points from the target back to the camera; the first lies level.
    const CVector3 back = -axis;
    CVector3 side = CVector3(0, 1, 0).cross(back);
    // Looking straight up or down leaves no level direction: for back = (0, 1, 0) the cross
    // product is zero, so the x axis stands in and up becomes (0, 0, -1).
    if (side.length2() < 1e-12f) side = CVector3(1, 0, 0);
    side.normalize();
    const CVector3 up = back.cross(side);
    // At a distance of 60 the length is 90, and a third of it puts the volume 30 along the line,
    // halfway to the target.
    length = 1.5f * distance;
    const CVector3 at = from + axis * (length / 3.0f);
    placement = Matrix(side.x, side.y, side.z, 0, up.x, up.y, up.z, 0, back.x, back.y, back.z, 0, at.x, at.y,
                       at.z, 1);
  }
  volume->SetSize(x, y, length);
  // The aim points are handed over in game units; only the placement is converted.
  volume->SetAim(from, target);
  volume->SetTransform(ToPhysics(placement));
}
