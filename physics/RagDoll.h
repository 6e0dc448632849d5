#pragma once
// CRagDoll: the multi-body physics of one scene object, made from a physics asset of the kit: one
// element per part with a body (the part "bigroot" is the root and no element), motors on the driven
// joints, each element tied by name to a bone of the owner's mesh. The owner's physics instance makes,
// switches to and destroys the doll; the mesh object poses its bones from the elements' matrices.
//
// Units: bone matrices and pose blocks in game units relative to the owner; bodies in physics units.
// The state, pose and motor blocks are little-endian images that the savegame stores whole ("CPRD",
// "Doll", "motD"); their fields are read and written at fixed offsets.
//
// Main thread; the models' update callbacks run inside the world step and only write their element.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/time/GameTime.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector3.h"
#include "physics/LOSData.h"
#include "platform/karma/Karma.h"

class CBaseObject;
class CPhysicsInst;
struct CPhysicsDescription;
struct KaAssetInstance;
struct MdtConstraint;

// A fixed-size little-endian image with typed fields at byte offsets.
template <size_t N>
struct CByteImage {
  std::array<uint8_t, N> bytes{};
  template <typename T>
  T Get(int32_t at) const {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
  }
  template <typename T>
  void Set(int32_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
  }
  CVector3 GetVector(int32_t at) const {
    return CVector3(Get<float>(at), Get<float>(at + 4), Get<float>(at + 8));
  }
  void SetVector(int32_t at, const CVector3& v) {
    Set(at, v.x);
    Set(at + 4, v.y);
    Set(at + 8, v.z);
  }
};

// The four per-body contact values (processing flags, post-processing flags, contact step, slide step)
// start at this offset of the doll's state block and of each element's pose block.
inline constexpr int32_t kDollContactValues = 40;

class CRagDoll;

class CRagDollElement {
 public:
  // Offsets of the pose block ("Doll", 56 bytes).
  enum EPose : int32_t {
    POSE_POSITION = 4,
    POSE_ANGLES = 16,
    POSE_STEP = 28,
    POSE_CONTACT_FLAGS = 32,
    POSE_INDEX = 36,
  };
  CRagDollElement();
  ~CRagDollElement();
  CRagDollElement(const CRagDollElement&) = delete;
  CRagDollElement& operator=(const CRagDollElement&) = delete;

  // The 64-byte, 16-byte aligned transform a sleeping element's model stands on (made once).
  float* AlignedTransform();
  void FreeAlignedTransform();

  int32_t overrideFlags = 0;  // bits 0..2: keep the pose block's x, y, z ("de_R")
  uint8_t wasEnabled = 0;
  uint8_t moved = 0;
  uint8_t matched = 0;
  char name[128] = {};
  McdModel* model = nullptr;
  MdtBody* body = nullptr;
  Matrix boneMatrix = Matrix::Identity();
  MdtConstraint* wheelConstraint = nullptr;
  float geometryMass = 0;
  CByteImage<56> pose;
  std::vector<McdModel*> pairs;
  CRagDoll* doll = nullptr;                 // the doll that holds the element
  int32_t waterStep = -10;                  // the physics step of the body's last water contact
  CVector3 lastVelocity{0.0f, 0.0f, 0.0f};  // at the last pose update, for the acceleration
  CGameTime lastFast;                       // when the body last travelled fast
  // A wheel's tyre: touching and the measured secondary slip (written by the contact handling), and the
  // slip parameters it reads (primary, secondary, secondary per unit of wheel spin), set by the vehicle.
  uint8_t wheelTouching = 0;
  float wheelMeasuredSlip = 0.0f;
  float wheelSlip[3] = {0.0f, 0.0f, 0.0f};

 private:
  float* aligned_ = nullptr;
};

class CRagDollMotor {
 public:
  enum EKind : int32_t { KIND_LIMIT = 0, KIND_WHEEL_SPIN = 1, KIND_WHEEL_STEERING = 2 };
  // Offsets of the saved block ("motD", 44 bytes).
  enum EBlock : int32_t {
    MOTOR_TARGET = 4,
    MOTOR_SPEED = 8,
    MOTOR_VALUE = 12,
    MOTOR_FORCE = 16,
    MOTOR_ACTIVE = 20,
    MOTOR_LAST_REPORTED = 24,
    MOTOR_LOWER = 28,
    MOTOR_UPPER = 32,
    MOTOR_FACTOR = 36,
    MOTOR_ANGLE_OFFSET = 40,
  };
  float Target() const { return block.Get<float>(MOTOR_TARGET); }
  float Speed() const { return block.Get<float>(MOTOR_SPEED); }
  float Value() const { return block.Get<float>(MOTOR_VALUE); }
  float Force() const { return block.Get<float>(MOTOR_FORCE); }
  bool Active() const { return block.bytes[MOTOR_ACTIVE] != 0; }
  float Lower() const { return block.Get<float>(MOTOR_LOWER); }
  float Upper() const { return block.Get<float>(MOTOR_UPPER); }
  // The joint's position now: the limit's position (kind 0), the spin rate (1), the steering angle (2).
  float CurrentPosition() const;

  CBaseObject* owner = nullptr;
  int32_t index = 0;
  CByteImage<44> block;
  int32_t kind = KIND_LIMIT;
  int32_t nameKey = -1;
  std::string name;
  MdtConstraint* constraint = nullptr;  // kind 0: the joint
  MdtConstraint* driven = nullptr;      // kind 0: the joint (its limit); 1, 2: the car wheel
};

class CRagDoll {
 public:
  // Offsets of the state block ("CPRD", 68 bytes).
  enum EState : int32_t {
    STATE_LOCK = 1,
    STATE_ROOT_MASS = 4,
    STATE_HAS_BOX = 8,
    STATE_GHOST = 9,
    STATE_SLEEP_STEP = 12,
    STATE_ROOT_WAS_ENABLED = 16,
    STATE_MOVING = 20,
    STATE_WAKE_STEP = 24,
    STATE_STAMP_STEP = 28,
    STATE_ROOT_CONTACT_FLAGS = 32,
    STATE_ROOT_INDEX = 36,
    STATE_LAST_ACTIVITY = 60,
  };
  static constexpr float kMotorSpeed = 0.19634954f;  // pi / 16
  static constexpr double kRestSeconds = 2.0;        // no sleep this long after activity

  CRagDoll();
  virtual ~CRagDoll();
  CRagDoll(const CRagDoll&) = delete;
  CRagDoll& operator=(const CRagDoll&) = delete;

  // ---- construction (RagDoll.cpp) ----
  // Instantiates the owner's physics asset at the placement (physics units) and ties it to the owner;
  // `source` (or null) hands its state over. False (nothing of the asset left) on failure.
  bool Build(CBaseObject* owner, const Matrix& placement, float mass, float angularDamping,
             float linearDamping, CRagDoll* source);
  // Wakes a sleeping doll, then returns every kit object; the doll is empty afterwards.
  void Release();
  bool IsBuilt() const { return instance_ != nullptr; }
  CRagDollElement* FindElement(const char* name) const;
  CRagDollElement* GetElement(int32_t index) const;
  int32_t GetElementCount() const { return static_cast<int32_t>(elements_.size()); }
  CRagDollElement* FindElementByBody(const MdtBody* body) const;
  int32_t IndexOfElement(const CRagDollElement* element) const;
  CRagDollMotor* FindMotorByIndex(int32_t index) const;
  // The first motor of the kind whose key is the name's; a null or empty name takes the first.
  CRagDollMotor* FindMotor(const char* name, int32_t kind) const;
  int32_t GetMotorCount() const { return static_cast<int32_t>(motors_.size()); }
  CRagDollMotor* GetMotor(int32_t index) const { return motors_[static_cast<size_t>(index)].get(); }
  void MatchBones();
  void SetupJointsInitialPosition(CRagDoll* source);

  // ---- pose (RagDollBehaviour.cpp) ----
  void UpdateElementPose(int32_t index);
  void UpdateAllPoses();
  void MeasureElementPose(CRagDollElement& element) const;
  void GetBoundingBox(CBoundingBox& out) const;
  void DrawDebug() const;

  // ---- waking, sleeping, ghost mode ----
  void WakeUp();
  void Sleep(bool useBodyTransforms);
  void SyncSleepState();
  void SnapToPose();
  void SetLock(bool lock);
  void SetGhostMode(bool ghost);
  bool IsGhostMode() const { return state_.bytes[STATE_GHOST] != 0; }
  bool IsLocked() const { return state_.bytes[STATE_LOCK] != 0; }
  bool IsAsleep() const { return SleepStep() >= 0; }
  int32_t SleepStep() const { return state_.Get<int32_t>(STATE_SLEEP_STEP); }
  int32_t StampStep() const { return state_.Get<int32_t>(STATE_STAMP_STEP); }
  bool IsActive() const;
  bool IsAtRest() const;
  bool WasJustWoken() const;
  bool IsNonPlayerCharacterDoll() const;
  void TouchActivity();
  CGameTime GetLastActivity() const { return CGameTime(state_.Get<int64_t>(STATE_LAST_ACTIVITY)); }
  void SetLastActivity(CGameTime time) { state_.Set<int64_t>(STATE_LAST_ACTIVITY, time.Ticks()); }

  // ---- motors ----
  void UpdateMotors();
  void SetMotorTarget(const char* name, float target, float value, float force, float speed, bool report);
  void BrakeMotorJoint(const char* name);
  void DisableMotorJoints();
  void EnableMotorJoints();
  void SetSpinBounds(const char* name, float low, float high);
  void AddSpinValue(const char* name, float value, float force);
  void SetSpinValue(const char* name, float value, float force);
  void SetSteering(const char* name, float value, float force, float factor);
  void SetSteeringBounds(const char* name, float low, float high);
  float ClampMotorValue(const CRagDollMotor& motor, float value) const;

  // ---- placing, hits, velocities ----
  void Teleport(const CVector3& position, const CVector3& angles, bool keepArrangement);
  void ApplyImpulseToAll(const CVector3& impulse);
  void HitAlongRay(const CVector3& from, const CVector3& to, float strength);
  void SetCollisionWithObject(CBaseObject* object, bool enable);
  void SetLinearVelocity(const CVector3& velocity);
  void ScaleLinearVelocity(float factor);
  // The nearest hit of the root and element models with the segment (game units): type 3, the hit
  // point in game units, the normal when wanted. False when nothing is hit.
  // `fraction` (when given) takes the hit distance over the segment length, `model` the hit model.
  bool IntersectSegment(const CVector3& from, const CVector3& to, bool wantNormal, LOSData& out,
                        float* fraction = nullptr, McdModel** model = nullptr) const;

  // ---- lookups ----
  const char* GetBodyName(const MdtBody* body) const;
  MdtBody* GetBodyByName(const char* name) const;
  bool SetConstraintsBetween(const char* first, const char* second, bool enable);
  // Instance indexes: 1 the root, 2 + k element k; null otherwise.
  MdtBody* GetBodyByIndex(int32_t index) const;
  McdModel* GetModelByIndex(int32_t index) const;
  int32_t GetBodyIndex(const MdtBody* body) const;
  int32_t GetModelIndex(const McdModel* model) const;
  // The contact values of a body (0..3: processing flags, post-processing flags, contact step, slide
  // step); the root's and a null body's live in the doll.
  int32_t GetContactValue(const MdtBody* body, int32_t which) const;
  void SetContactValue(const MdtBody* body, int32_t which, int32_t value);
  // The constraint of a joint by its asset name, or null.
  MdtConstraint* FindJointByName(const char* name) const;
  KaAssetInstance* GetAssetInstance() const { return instance_; }

  // ---- savegame ----
  void Serialize(int32_t mode);

  // ---- fields ----
  CBaseObject* GetOwner() const { return owner_; }
  McdModel* GetRootModel() const { return rootModel_; }
  MdtBody* GetRootBody() const { return rootBody_; }
  McdSpace* GetCollisionSpace() const { return space_; }
  CByteImage<68>& State() { return state_; }
  const CByteImage<68>& State() const { return state_; }
  const CBoundingBox& GetOwnBox() const { return box_; }
  std::vector<McdModel*>& RootPairs() { return rootPairs_; }
  // Each model of the doll: the root's first when there is one.
  std::vector<McdModel*> Models() const;
  std::vector<MdtBody*> Bodies() const;
  // The last water step of one of the doll's bodies (the root's own or its element's); null for a body
  // of another. A water contact of any body also stamps the doll (its stamp step).
  int32_t* WaterStepOf(const MdtBody* body);
  void StampWaterStep(int32_t step) { state_.Set<int32_t>(STATE_STAMP_STEP, step); }

  // The doll whose element matrices answer the template's bone-box proxy.
  static void SetCurrent(const CRagDoll* doll) { current_ = doll; }
  static const CRagDoll* GetCurrent() { return current_; }

 private:
  CPhysicsInst* Instance() const;
  const CPhysicsDescription* Description() const;
  Matrix OwnerMatrix() const;
  // Owner matrix x bone matrix with the translation in physics units.
  void BodyPlacement(const CRagDollElement& element, float out[16]) const;
  void HoldModel(McdModel* model, bool hold) const;
  void RenewStamps();
  // Runs the change on every motor of the kind that the name matches (null or empty: all); whether any.
  bool ForEachMotor(const char* name, int32_t kind, const std::function<void(CRagDollMotor&)>& change);
  static void ElementModelUpdated(McdModel* model);

  KaAssetInstance* instance_ = nullptr;
  std::vector<std::unique_ptr<CRagDollElement>> elements_;
  std::vector<std::unique_ptr<CRagDollMotor>> motors_;
  CBoundingBox box_;
  CBaseObject* owner_ = nullptr;
  McdModel* rootModel_ = nullptr;
  MdtBody* rootBody_ = nullptr;
  McdSpace* space_ = nullptr;
  CByteImage<68> state_;
  std::vector<McdModel*> rootPairs_;
  alignas(16) float rootSleepTransform_[16] = {};
  int32_t rootWaterStep_ = -10;

  static const CRagDoll* current_;
};

// What the doll asks of its owner's mesh, which lives in a layer above the physics. The mesh layer
// installs the hooks; without them a doll has no bones to match (every element keeps its identity
// matrix) and motor names are keyed by the physics' own name list.
struct CRagDollNode {
  std::string name;
  bool isBone = false;
};
class CRagDollOwnerHooks {
 public:
  virtual ~CRagDollOwnerHooks() = default;
  // The nodes of the owner template's mesh hierarchy in node order; false without a mesh.
  virtual bool GetHierarchy(CBaseObject* owner, std::vector<CRagDollNode>& nodes) = 0;
  // Brings the owner's pose up to date and gives every node's current global pose matrix (game units,
  // relative to the owner); false when the owner does not animate.
  virtual bool GetCurrentPose(CBaseObject* owner, std::vector<Matrix>& matrices) = 0;
  // The owner template's mesh box (game units); false without one.
  virtual bool GetMeshBox(CBaseObject* owner, CBoundingBox& out) = 0;
  // The key the animation manager gives the name (-1 for none).
  virtual int32_t MotorKey(const char* name) = 0;
  // The owner's animated box becomes the doll's (game units, relative to the owner).
  virtual void SetAnimatedBox(CBaseObject* owner, const CBoundingBox& box) = 0;
};
CRagDollOwnerHooks* GetRagDollOwnerHooks();
// The key of a motor name: the mesh layer's (the animation manager's index) or, without it, the
// physics' own; -1 for a null or empty name.
int32_t MotorNameKey(const char* name);
void SetRagDollOwnerHooks(CRagDollOwnerHooks* hooks);
