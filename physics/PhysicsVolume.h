#pragma once
// CPhysicsVolume: a box or sphere in the physics world that detects rather than collides, owned by a
// physics instance: the whole physics of a test box or test sphere, or one of the player character's
// two camera volumes, which collect what lies between the camera and the player. Each has its own model
// (and for some a body) whose user data (kind 4) points back at the volume, and the list of the user-data
// records of what touched it since the list was last emptied (the camera contacts and the mesh triangle
// filter fill it).
//
// Sizes and placements are in physics units (callers multiply game translations by 0.1). The operations
// are virtual in this order; the base does nothing. Main thread; touches are recorded inside the step.

#include <cstdint>
#include <vector>

#include "math/Matrix.h"
#include "math/Vector3.h"
#include "physics/ModelUserData.h"
#include "platform/karma/Karma.h"

class CBaseObject;
class MeshDataPool;

class CPhysicsVolume {
 public:
  enum EKind : int32_t {
    VOLUME_CAMERA = 0,
    VOLUME_CAMERA_OCCLUDER = 1,  // the camera volume that hides occluders
    VOLUME_BOX = 2,
    VOLUME_SPHERE = 3,
  };

  CPhysicsVolume() = default;
  CPhysicsVolume(const CPhysicsVolume&) = delete;
  CPhysicsVolume& operator=(const CPhysicsVolume&) = delete;

  // Builds the model (and the body when asked, always for a camera volume) of the size at the stored
  // placement; the sphere's radius is x. For a camera volume the flag asks for occluder hiding.
  virtual bool Create(CBaseObject* owner, float x, float y, float z, bool flag) { return false; }
  // A new geometry of the size; the stored size changes nothing.
  virtual void SetSize(float x, float y, float z) {}
  // Places the volume (the sphere takes only the translation).
  virtual void SetTransform(const Matrix& placement) {}
  // A translation-only placement, stored without touching the kit.
  virtual void SetInitialPosition(float x, float y, float z) {}
  // Drops every touch of that user-data record.
  virtual void ForgetObject(const ModelUserData* record) {}
  // A wire drawing of the volume, or of what a camera volume touches.
  virtual void DebugRender(MeshDataPool& pool) {}
  virtual ~CPhysicsVolume();
  // A camera volume's body back at its placement, at rest.
  virtual void Refresh() {}

  McdModel* GetModel() const { return model_; }
  MdtBody* GetBody() const { return body_; }
  CBaseObject* GetOwner() const { return owner_; }
  int32_t GetKind() const { return kind_; }
  int32_t GetCollisionType() const { return collisionType_; }
  const Matrix& GetPlacement() const { return placement_; }
  const CVector3& GetSize() const { return size_; }
  const std::vector<const ModelUserData*>& GetTouchList() const { return touches_; }
  // Records a touch (a record already last on the list is not repeated).
  void AddTouch(const ModelUserData* record);
  void ClearTouches() { touches_.clear(); }

 protected:
  // The model over the geometry: with a body bound, or placed by the volume's own matrix.
  void MakeModel(bool withBody, int32_t material);
  void Insert();
  void ReplaceGeometry(McdGeometry* geometry);
  // A box of the size (game units) in place of the geometry, unless the volume has that size already.
  void ResizeBox(float x, float y, float z);
  // Hands the stored placement to the kit: the body's transform (enabled when asked), or the static
  // model's own transform, updated in the collision space. Nothing without a model.
  void ApplyPlacement(bool enableBody);
  void RemoveTouches(const ModelUserData* record);

  McdModel* model_ = nullptr;
  McdGeometry* geometry_ = nullptr;
  MdtBody* body_ = nullptr;
  ModelUserData userData_{MODEL_USER_VOLUME, this};
  CBaseObject* owner_ = nullptr;
  std::vector<const ModelUserData*> touches_;
  int32_t collisionType_ = 7;
  int32_t kind_ = VOLUME_BOX;
  CVector3 size_{0, 0, 0};
  CVector3 initialPosition_{0, 0, 0};
  Matrix placement_ = Matrix::Identity();
  alignas(16) float transform_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class CPhysicsBoxVolume : public CPhysicsVolume {
 public:
  bool Create(CBaseObject* owner, float x, float y, float z, bool withBody) override;
  void SetSize(float x, float y, float z) override;
  void SetTransform(const Matrix& placement) override;
  void SetInitialPosition(float x, float y, float z) override;
  void ForgetObject(const ModelUserData* record) override { RemoveTouches(record); }
  void DebugRender(MeshDataPool& pool) override;

 protected:
  Matrix inversePlacement_ = Matrix::Identity();
};

class CPhysicsSphereVolume : public CPhysicsVolume {
 public:
  bool Create(CBaseObject* owner, float radius, float, float, bool withBody) override;
  void SetSize(float radius, float, float) override;
  void SetTransform(const Matrix& placement) override;
  void SetInitialPosition(float x, float y, float z) override;
  void ForgetObject(const ModelUserData* record) override { RemoveTouches(record); }
  void DebugRender(MeshDataPool& pool) override;
};

class CCameraVolume : public CPhysicsVolume {
 public:
  bool Create(CBaseObject* owner, float x, float y, float z, bool hidesOccluders) override;
  void SetSize(float x, float y, float z) override;
  void SetTransform(const Matrix& placement) override;
  void SetInitialPosition(float x, float y, float z) override;
  void ForgetObject(const ModelUserData* record) override { RemoveTouches(record); }
  void DebugRender(MeshDataPool& pool) override;
  void Refresh() override;
  // The camera and target points of the last aim (game units).
  void SetAim(const CVector3& camera, const CVector3& target) {
    camera_ = camera;
    target_ = target;
  }
  const CVector3& GetCameraPosition() const { return camera_; }
  const CVector3& GetTarget() const { return target_; }

 private:
  CVector3 camera_{0, 0, 0};
  CVector3 target_{0, 0, 0};
};

// The triangle sources' volume filter: a volume of a character records the mesh it touches while the
// game control has the free camera (or there is no game control); the pair gets no triangles.
void RecordVolumeTouch(CPhysicsVolume* volume, const ModelUserData* mesh);
