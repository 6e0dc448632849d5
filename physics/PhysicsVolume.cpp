// The physics-instance volumes: test boxes and spheres, and the player's camera volumes.

#include "physics/PhysicsVolume.h"

#include <algorithm>

#include "physics/PhysicsControlHooks.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsUnits.h"
#include "render/batcher/MeshDataPool.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTypes.h"
#include "scene/TestBoxObject.h"

namespace {

using physics_units::kToGame;
using physics_units::kToPhysics;
using physics_units::ToKitMatrix;

Matrix Translation(const CVector3& at) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  return m;
}

// The model's placement now, its translation in game units.
Matrix GameTransform(const McdModel* model) {
  // The kit keeps the translation in floats 12 to 14, the matrix's fourth row, and only those are
  // scaled: 1.5 kit units read back as 15 game units, while the rotation rows stay as they are.
  float kit[16];
  McdModelGetTransform(model, kit);
  Matrix m(kit);
  for (int k = 0; k < 3; ++k) m.m[3][k] *= kToGame;
  return m;
}

const Vector kWhite(1, 1, 1, 1);
const Vector kGreen(0, 1, 0, 1);
const Vector kRed(1, 0, 0, 1);

}  // namespace

// The model goes first because it refers to both the geometry and the body. Each handle is tested,
// so a volume whose Create failed or never ran is destroyed without a call to the kit.
CPhysicsVolume::~CPhysicsVolume() {
  if (model_) McdModelDestroy(model_);
  if (geometry_) McdGeometryDestroy(geometry_);
  if (body_) MdtBodyDestroy(body_);
}

// Only the last entry is compared, which folds a run of contacts with one mesh into one record:
// touches A, A, B, A leave A, B, A. A null record is ignored. The list borrows the pointers, so a
// record has to be dropped with RemoveTouches before it dies.
void CPhysicsVolume::AddTouch(const ModelUserData* record) {
  if (!record || (!touches_.empty() && touches_.back() == record)) return;
  touches_.push_back(record);
}

void CPhysicsVolume::RemoveTouches(const ModelUserData* record) {
  touches_.erase(std::remove(touches_.begin(), touches_.end(), record), touches_.end());
}

// Needs geometry_ already made. The model gets pointers to transform_ and userData_, members of
// this object, so the volume must stay at its address while the model lives.
void CPhysicsVolume::MakeModel(bool withBody, int32_t material) {
  model_ = McdModelCreate(geometry_);
  ToKitMatrix(placement_, transform_);
  McdModelSetTransformPtr(model_, transform_);
  if (withBody) {
    body_ = MdtBodyCreate(gPhysicsDetail->GetWorld());
    if (body_) {
      McdModelSetBody(model_, body_);
      float relative[16], inertia[9], volume = 0;
      if (McdGeometryGetMassProperties(geometry_, relative, inertia, &volume) && volume > 0) {
        // Dividing by the volume turns the shape's tensor into one for a mass of 1: with a volume
        // of 8 a term of 5.33 becomes 0.667. A volume of zero skips this and leaves the body's
        // tensor as it was created.
        for (float& term : inertia) term /= volume;  // unit mass
        MdtBodySetInertiaTensor(body_, inertia);
      }
      MdtBodySetTransform(body_, transform_);
      MdtBodyEnable(body_);
    }
  }
  McdModelSetMaterial(model_, material);
  McdModelSetUserData(model_, &userData_);
}

// collisionType_ must be set before this call, as it is handed over with the model. Pairs with
// other volumes are switched off once the model is in, so volumes don't record one another. A
// bodyless model is frozen after its first update because no body moves it.
void CPhysicsVolume::Insert() {
  gPhysicsDetail->InsertModel(model_, collisionType_);
  gPhysicsDetail->DisablePairsWithUserKind(model_, MODEL_USER_VOLUME);
  if (!body_) {
    McdSpaceUpdateModel(model_);
    McdSpaceFreezeModel(model_);
  }
}

// The model is switched to the new shape before the old one is destroyed, so it never refers to a
// dead geometry. A static model in the space is thawed for the update and then frozen again; a
// model with a body skips that step.
void CPhysicsVolume::ReplaceGeometry(McdGeometry* geometry) {
  if (!geometry) return;
  if (model_) McdModelSetGeometry(model_, geometry);
  if (geometry_) McdGeometryDestroy(geometry_);
  geometry_ = geometry;
  if (model_ && !body_ && McdModelIsInSpace(model_)) {
    McdSpaceUnfreezeModel(model_);
    McdModelUpdate(model_);
    McdSpaceUpdateModel(model_);
    McdSpaceFreezeModel(model_);
  }
}

void CPhysicsVolume::ResizeBox(float x, float y, float z) {
  // Converted before the comparison because size_ is in physics units: a box asked for at 20 game
  // units is held as 2, and asking for 20 again builds nothing.
  const CVector3 size = CVector3(x, y, z) * kToPhysics;
  if (size == size_) return;
  size_ = size;
  ReplaceGeometry(McdBoxCreate(size.x, size.y, size.z));
}

void CPhysicsVolume::ApplyPlacement(bool enableBody) {
  if (!model_) return;
  ToKitMatrix(placement_, transform_);
  if (body_) {
    MdtBodySetTransform(body_, transform_);
    if (enableBody) MdtBodyEnable(body_);
    return;
  }
  McdModelUpdate(model_);
  if (McdModelIsInSpace(model_)) McdSpaceUpdateModel(model_);
}

// ---- box -------------------------------------------------------------------------------------------

bool CPhysicsBoxVolume::Create(CBaseObject* owner, float x, float y, float z, bool withBody) {
  // A second Create on a volume that has its model is refused, so the first model is not lost. A
  // failed geometry leaves model_ null, and the call can be repeated.
  if (!gPhysicsDetail || !gPhysicsDetail->GetWorld() || model_) return false;
  owner_ = owner;
  size_ = CVector3(x, y, z) * kToPhysics;
  double det = placement_.Det();
  // A nearly singular placement would make the division below blow up, so its determinant counts
  // as 1.
  if (std::fabs(det) < 1e-12) det = 1.0;
  inversePlacement_ = placement_.Adjoint() * static_cast<float>(1.0 / det);
  geometry_ = McdBoxCreate(size_.x, size_.y, size_.z);
  if (!geometry_) return false;
  collisionType_ = 7;
  kind_ = VOLUME_BOX;
  MakeModel(withBody, gPhysicsDetail->GetCollisionMaterial(98));
  Insert();
  return true;
}

void CPhysicsBoxVolume::SetSize(float x, float y, float z) {
  ResizeBox(x, y, z);
}

// The translation must already be in physics units, unlike the sizes given to SetSize, which
// converts from game units itself.
void CPhysicsBoxVolume::SetTransform(const Matrix& placement) {
  placement_ = placement;
  ApplyPlacement(false);
}

void CPhysicsBoxVolume::SetInitialPosition(float x, float y, float z) {
  initialPosition_ = CVector3(x, y, z);
  placement_ = Translation(initialPosition_);
}

void CPhysicsBoxVolume::DebugRender(MeshDataPool& pool) {
  if (!model_) return;
  // A trigger box's volume is red while an object is inside it.
  const auto* box = dynamic_cast<const CTestBoxObject*>(owner_);
  const Vector& colour = box && box->GetObjectInsideCount() > 0 ? kRed : kWhite;
  const CVector3 half = size_ * (0.5f * kToGame);
  pool.AddWireBox(CBoundingBox(-half, half), colour, GameTransform(model_), 1.0f);
}

// ---- sphere ----------------------------------------------------------------------------------------

bool CPhysicsSphereVolume::Create(CBaseObject* owner, float radius, float, float, bool withBody) {
  if (!gPhysicsDetail || !gPhysicsDetail->GetWorld() || model_) return false;
  owner_ = owner;
  size_ = CVector3(radius * kToPhysics, 0, 0);
  geometry_ = McdSphereCreate(size_.x);
  if (!geometry_) return false;
  collisionType_ = 8;
  kind_ = VOLUME_SPHERE;
  MakeModel(withBody, gPhysicsDetail->GetCollisionMaterial(98));
  Insert();
  return true;
}

void CPhysicsSphereVolume::SetSize(float radius, float, float) {
  const float r = radius * kToPhysics;
  if (r == size_.x) return;
  size_.x = r;
  ReplaceGeometry(McdSphereCreate(r));
}

void CPhysicsSphereVolume::SetTransform(const Matrix& placement) {
  // A sphere never turns: only the translation is taken.
  placement_ = Translation(CVector3(placement.m[3][0], placement.m[3][1], placement.m[3][2]));
  ApplyPlacement(false);
}

void CPhysicsSphereVolume::SetInitialPosition(float x, float y, float z) {
  initialPosition_ = CVector3(x, y, z);
  placement_ = Translation(initialPosition_);
}

void CPhysicsSphereVolume::DebugRender(MeshDataPool& pool) {
  if (model_) pool.AddWireSphere(size_.x * kToGame, kWhite, GameTransform(model_), 12, 8);
}

// ---- camera ----------------------------------------------------------------------------------------

bool CCameraVolume::Create(CBaseObject* owner, float x, float y, float z, bool hidesOccluders) {
  if (!gPhysicsDetail || !gPhysicsDetail->GetWorld() || model_) return false;
  owner_ = owner;
  size_ = CVector3(x, y, z) * kToPhysics;
  geometry_ = McdBoxCreate(size_.x, size_.y, size_.z);
  if (!geometry_) return false;
  kind_ = hidesOccluders ? VOLUME_CAMERA_OCCLUDER : VOLUME_CAMERA;
  collisionType_ = hidesOccluders ? 6 : 5;
  // The flag chooses the kind and the collision type here, not the body: a camera volume always
  // asks for one, and Refresh does nothing without it.
  MakeModel(true, gPhysicsDetail->GetCollisionMaterial(99));
  Insert();
  return true;
}

void CCameraVolume::SetSize(float x, float y, float z) {
  ResizeBox(x, y, z);
}

void CCameraVolume::SetTransform(const Matrix& placement) {
  placement_ = placement;
  ApplyPlacement(true);
}

void CCameraVolume::SetInitialPosition(float x, float y, float z) {
  initialPosition_ = CVector3(x, y, z);
  placement_ = Translation(initialPosition_);
}

void CCameraVolume::Refresh() {
  if (!body_) return;
  ToKitMatrix(placement_, transform_);
  MdtBodySetTransform(body_, transform_);
  // The world's gravity must not build up a speed in a volume that is only ever placed.
  MdtBodySetLinearVelocity(body_, 0, 0, 0);
  MdtBodySetAngularVelocity(body_, 0, 0, 0);
  MdtBodyEnable(body_);
}

void CCameraVolume::DebugRender(MeshDataPool& pool) {
  for (const ModelUserData* record : touches_) {
    if (record->kind != MODEL_USER_OBJECT || !record->owner) continue;
    // Only the objects it touches are drawn; the free-space map's elements it touches are not.
    auto* object = static_cast<CBaseObject*>(record->owner);
    CBoundingBox box;
    object->GetMyBoundingBox(box);
    pool.AddWireBox(box, kGreen, object->locationMatrix, 1.0f);
  }
}

// A volume without a character owner records nothing. Without a game control the touch is still
// recorded, but the hiding below needs a control that asks for it. A null mesh passes the first
// tests, is dropped by AddTouch and ends at the next check.
void RecordVolumeTouch(CPhysicsVolume* volume, const ModelUserData* mesh) {
  const CBaseObject* owner = volume->GetOwner();
  if (!owner || !(owner->typeBits & TYPE_BASE_CHARACTER)) return;
  const CPhysicsControlHooks* control = GetPhysicsControlHooks();
  if (control && !control->IsFreeCamera()) return;
  volume->AddTouch(mesh);
  // The occluder volume hides what it touches when the camera's option asks for it.
  if (!mesh || volume->GetKind() != CPhysicsVolume::VOLUME_CAMERA_OCCLUDER || !control ||
      !control->IsOccluderHidingOn())
    return;
  if (!gPhysicsDetail) return;
  if (mesh->kind == MODEL_USER_STATIC_ELEMENT) {
    gPhysicsDetail->HideCameraOccluders(*mesh);
  } else if (mesh->kind == MODEL_USER_OBJECT && mesh->owner) {
    gPhysicsDetail->HideCameraOccluder(static_cast<CBaseObject*>(mesh->owner), true);
  }
}
