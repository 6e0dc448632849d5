#pragma once
// CPhysicsInst: the physics of one scene object, owned by the object. It turns the object's template
// settings (handed over in a CPhysicsDescription) into a collision model of the kit and, for the dynamic
// modes, a rigid body; it keeps the object's location and the body in step, wakes and sleeps, freezes
// (ghost mode) and takes the object's pushes.
//
// Units: game units and degrees at every operation; the kit works in physics units (x 0.1 in, x 10 out).
//
// The saved state block is a 404-byte little-endian image (the savegame stores it verbatim) whose fields
// are read and written through the accessors below at their fixed offsets.
//
// Main thread only. While the world steps, freezing requests are queued and run after the step.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/time/GameTime.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector3.h"
#include "physics/ModelUserData.h"
#include "platform/karma/Karma.h"

class CBaseObject;
class CBaseTemplate;
class CCharacterBodyOwner;
class CPhysicsVolume;
class CRagDoll;

// What the owner's template and the owner itself give the instance at creation.
struct CPhysicsDescription {
  // The collision triangles of a face-collision mesh (mode 4): positions in the object's frame (game
  // units) and the triangle groups by their end index.
  struct CTriangleGroup {
    int32_t endTriangle = 0;
    int32_t kind = 1;  // 0, 3 and 5 are not collision surfaces
    bool twoSided = false;
    uint8_t material = 255;
  };

  CBaseTemplate* tmpl = nullptr;  // the template whose geometry record the instance shares
  bool isMesh = false;            // the owner's template is a mesh template
  bool isVehicle = false;
  bool isPlayer = false;
  int32_t collisionType = 1;  // the template's "Collision_Type"
  int32_t material = 0;       // "DC_material"
  bool freezeOnInit = false;
  bool freezeRotation = false;
  bool collisionClass = false;  // "Object_usable", "Object_targetable" or "Object_noticable" set
  float mass = 10.0f;
  CVector3 massOffset{0, 0, 0};  // game units
  CBoundingBox box;              // the collision box (game units): the override or the mesh's box
  float angularDamping = 0.02f;
  float linearDamping = 0.01f;
  float bodyMassClamp = 0.0f;
  float bodyInertiaClamp = 0.0f;
  float impulseMultiplier = 1.0f;
  float assetImpulseMultiplier = 1.0f;
  float explosionWaveMultiplier = 1.0f;
  std::string assetDatabase;
  std::string assetName;
  bool useAssetImmediately = false;
  // The template's rag-doll settings.
  float assetMass = 50.0f;            // "Asset_mass"
  float assetAngularDamping = 0.02f;  // "Asset_angular_velocity_damping"
  float assetLinearDamping = 0.01f;   // "Asset_linear_velocity_damping"
  float dollAcceleration = 3.0f;      // "Acceleration" (squared acceleration threshold)
  float dollVelocityLinear = 5.0f;    // "VelocityLinear"
  float dollVelocityRotation = 5.0f;  // "VelocityRotation"
  float dollAliveTime = 0.7f;         // "AliveTime"
  float minHitImpulse = 0.0f;         // "Min_hit_impulse"
  bool enableHitCallback = false;     // "Enable_hit_callback"
  // What the contact handling reads of the template.
  bool losOnly = false;               // "Collision_with_LOS_only": seen by line of sight, touches nothing
  bool noStaticCollision = false;     // "Disable_collision_with_static_geometry"
  bool playerCanPush = true;          // "Player_can_push"
  float staticVelocityLose = 0.0f;    // "Static_collision_velocity_lose"
  float dynamicVelocitySteal = 0.0f;  // "Dynamic_collision_velocity_steal"
  int32_t walkable = 0;               // "Walkable"
  bool dollContacts = true;           // its rag-doll may touch other rag-dolls
  int32_t groundMaterial = 0;         // what a character standing on the object walks on
  // The character whose capsule this is (mode 7), or null.
  CCharacterBodyOwner* character = nullptr;
  std::vector<CVector3> vertices;
  std::vector<uint16_t> triangles;  // three indices each
  // The template lets the collision geometry follow the object's animated pose.
  bool animatedCollision = false;
  std::vector<CTriangleGroup> groups;
};

class CPhysicsInst {
 public:
  static constexpr int32_t kStateSize = 404;
  enum EMode : int32_t {
    MODE_NONE = 0,
    MODE_DYNAMIC_BOX = 2,
    MODE_STATIC_BOX = 3,
    MODE_TRIANGLES = 4,
    MODE_CYLINDER = 5,
    MODE_SPHERE = 6,
    MODE_CHARACTER = 7,
    MODE_ASSET = 10,
  };
  // Offsets of the state block's fields.
  enum EState : int32_t {
    STATE_RENDER_NOTIFIED = 1,
    STATE_MOVE_TARGET = 4,
    STATE_MOVE_START = 16,
    STATE_MOVE_DELTA = 28,
    STATE_MOVE_END_TIME = 40,
    STATE_MOVE_START_TIME = 48,
    STATE_GRACE_TIME = 64,
    STATE_STEP_UP_TIME = 72,
    STATE_GRACE_ARMED = 80,
    STATE_LAST_DIRECTION = 84,
    STATE_LAST_SPEED = 96,
    STATE_LAST_BODY_POSITION = 100,
    STATE_LAUNCH_VERTICAL = 112,
    STATE_LAUNCH_HORIZONTAL = 124,
    STATE_JUMP_GRAVITY = 136,
    STATE_JUMP_CONSTANT = 140,
    STATE_JUMP_START_TIME = 144,
    STATE_REFERENCE_POSITION = 156,
    STATE_JUMP_VELOCITY = 168,
    STATE_MOVE_OFFSET = 180,
    STATE_JUMP_STATE = 192,
    STATE_LAUNCH_ANGLE = 196,
    STATE_LAUNCH_SPEED = 212,
    STATE_JUMP_AXIS = 224,
    STATE_MOVEMENT_KIND = 248,
    STATE_BODY_TARGET = 264,
    STATE_IDLE = 276,
    STATE_OFFSCREEN_FREEZING = 277,
    STATE_SLEEP_STEP = 280,
    STATE_ENABLED_AT_SLEEP = 284,
    STATE_ENABLED_AT_FREEZE = 285,
    STATE_GROUNDED = 286,
    STATE_TOUCHING = 287,
    STATE_GROUND_NORMAL = 288,
    STATE_SUSPENDED_STEP = 304,
    STATE_FROZEN = 308,
    STATE_AWAKE_UNTIL = 312,
    STATE_LAST_WALK_VELOCITY = 320,
    STATE_PREVIOUS_MOVE_OFFSET = 332,
    STATE_COLLISION_RESERVED = 344,
    STATE_COLLISION_TYPE = 348,
    STATE_IGNORED_BY_BULLETS = 352,
    STATE_IGNORED_BY_OTHERS = 353,
    STATE_LOCATION_STEP = 356,
    STATE_HIT_BY_WAVE = 360,
    STATE_WATER_STEP = 364,
    STATE_VELOCITY_SCALE_STEP = 368,
    STATE_STATIC = 372,
    STATE_BODY_USER_WORD = 376,
    STATE_CONTACT_FLAGS = 384,
    STATE_CONTACT_POSTFLAGS = 388,
    STATE_CONTACT_STEP = 392,
    STATE_SLIDE_STEP = 396,
    STATE_IGNORE_FLAGS = 400,
  };
  enum EIgnore : int32_t {
    PHYSICS_IGNORE_OFF = 0,
    PHYSICS_IGNORE_EXPLOSION_WAVE = 1,
    PHYSICS_IGNORE_FLUID_COLLISION = 2
  };

  // Every field at its initial value; nothing made yet.
  CPhysicsInst(CBaseObject* owner, CPhysicsDescription description);
  // Releases what is still made, without the script event (Destroy raises it).
  ~CPhysicsInst();
  CPhysicsInst(const CPhysicsInst&) = delete;
  CPhysicsInst& operator=(const CPhysicsInst&) = delete;

  // The mode a template's "Collision_Type" gives (0 Dynamic BBox 2, 5 3, 6 4, 7 10, 8 5, 9 6), 0 for none.
  static int32_t ModeOfCollisionType(int32_t collisionType);

  // ---- life ----
  // Builds geometry, model and body for the mode; the result of "OnCreatePhysicsInst".
  bool Create(int32_t mode, bool noRagDollNow, bool takeGeometryReference);
  // "OnDestroyPhysicsInst", then everything is released; the caller deletes the instance.
  void Destroy();
  // Switches the model in or out of the collision space and sets which line-of-sight queries see it.
  void EnableCollision(bool enable, bool seenByBullets, bool seenByOthers);

  // ---- placing and pushing ----
  bool Teleport(const CVector3& position, const CVector3& angles, int32_t flag);
  // One of the instance's bodies put back at a transform (physics units) at rest; a character's body
  // holds there (its target goes with it). The world's wall sweep uses it.
  void HoldBodyAt(MdtBody* body, const float transform[16]);
  // A placement: the world's wall sweep starts the bodies' places anew from where they stand.
  void ForgetWallPlaces() const;
  // Whether the instance can stand at the position (game units) with the owner's box round it inside
  // the physics world's range; false, logged with the owner's name, beyond it.
  bool AcceptsPlace(const CVector3& position) const;
  void SetPosition(float x, float y, float z);
  void SetRotation(const CVector3& angles);
  void NormaliseRotation();
  CVector3 GetPhysicsVelocity() const;
  CVector3 GetVelocity() const;
  CVector3 GetPhysicsAngularVelocity() const;
  void SetPhysicsVelocity(const CVector3& velocity);
  void SetPhysicsAngularVelocity(const CVector3& velocity);
  void AddPhysicsForce(const CVector3& force);
  Vector GetRaisedPosition() const;
  McdModel* GetLOSModel() const;
  // A hit: nothing when `hitValid` is 0 or the hit model has no body.
  void ApplyImpulse(int32_t hitValid, const CVector3& point, const CVector3& direction, McdModel* hitModel,
                    float strength);
  void ApplyImpulse(const CVector3& impulse);
  void ApplyImpulseAtLocalPos(const CVector3& impulse, const CVector3& localPosition);
  void SteerIntoDirection(const CVector3& direction, float force, bool brake);
  void ScaleVelocity(float factor);

  // ---- activity ----
  void WakeUp();
  void Sleep();
  // Awake for at least two more seconds, at the tail of the awake list. False when the owner's script,
  // told that the instance woke, deleted the owner (and with it this instance).
  [[nodiscard]] bool Activate();
  void SetOffscreenFreezing(bool allowed);
  bool IsOffscreenFreezingAllowed() const { return Byte(STATE_OFFSCREEN_FREEZING) != 0; }
  bool IsPhysicsActive() const;
  // Ghost mode: out of the collision space, the body disabled; queued while the world steps.
  bool SetFrozen(bool frozen);
  bool IsFrozen() const;
  // Rag-dolls: refused without both asset names, and while none can be built.
  bool CreateDoll(float mass, float angularDamping, float linearDamping, CRagDoll* source);
  bool EndDoll(bool rebuild);
  CRagDoll* GetRagDoll() const { return ragDoll_; }
  bool HasActiveRagDoll() const { return ragDoll_ != nullptr; }
  // The doll when it is not in ghost mode; null otherwise.
  CRagDoll* ActiveDoll() const;
  // Whether the object of that id is still the one given (a script may delete objects).
  static bool IsAlive(int32_t id, const CBaseObject* object);
  // The world's hooks around its step. StepUpdate runs scripts: false when they deleted the owner.
  bool StepUpdate();
  void QueueLocationUpdate();
  void ApplyLocationUpdate();
  bool IsInWater() const;
  // A character's body that has been in the air, wholly under the terrain's surface, for a second of
  // steps has fallen through the ground (pushed under it, put below it, or loaded there): it is put back
  // onto the surface above it, at rest. Off the terrain, the surface is that of the terrain's nearest
  // point, a few units inside its edge, and the body goes back there. True when it was. A body out of the
  // collision space (ghost mode) and a rag-doll are left alone.
  bool RecoverFromBelowGround(float seconds);

  // ---- character bodies (mode 7; PhysicsCharacter.cpp) ----
  // Game axes and game units per second in, physics units on the body. Each does nothing without a
  // body or while a rag-doll holds it; the walking, kinematic and timed moves act on player characters.
  enum EMovement : int32_t { MOVEMENT_WALK = 1, MOVEMENT_KINEMATIC = 2, MOVEMENT_DIRECT = 3 };
  CCharacterBodyOwner* GetCharacter() const { return description_.character; }
  bool IsPlayerBody() const;
  // Walking with ground following; a zero direction holds the body still once its grace time ran out.
  void MoveCharacter(const CVector3& direction, float speed);
  // Velocity-driven movement of other characters.
  void DirectMove(const CVector3& velocity);
  // A jump toward the direction's horizontal part at the stored launch speed and angle.
  void Jump(const CVector3& direction);
  void SetJumpParameters(float launchSpeed, float gravity, float launchAngle);
  // Added to every walking and falling step (physics units per second).
  void SetMoveOffset(const CVector3& offset) { SetVector3(STATE_MOVE_OFFSET, offset); }
  // A timed straight move to the point (game units), only vertically; UpdateMoveToPosition places the
  // body for the frame.
  void MoveToPosition(float x, float y, float z, CGameTime start, float duration);
  void UpdateMoveToPosition();
  // Kinematic moves: along the direction for the frame's time, or by the displacement (physics units,
  // for the frame's time when per second).
  void MoveKinematic(const CVector3& direction, float speed);
  void MoveKinematicBy(const CVector3& displacement, bool perSecond);
  // 0 the normal capsule, 1 the alternative one; the feet stay where they are.
  void SetCharacterBodySize(int32_t kind);
  int32_t GetBodySizeKind() const { return bodySizeKind_; }
  // Given to the body at the start of the next step.
  void SetPendingVelocity(const CVector3& velocity);
  // The character-move state goes (no movement kind, no pending velocity): the body rests as the world
  // leaves it.
  void ClearCharacterMove() {
    SetInt(STATE_MOVEMENT_KIND, 0);
    pendingVelocitySet_ = false;
  }
  bool HasPendingVelocity() const { return pendingVelocitySet_; }
  const CVector3& GetPendingVelocity() const { return pendingVelocity_; }
  // The pending velocity into the body, once.
  void ApplyPendingVelocity();
  // The ray parameter where o + t d meets the plane through the point with the normal.
  static float PlaneRayParameter(const CVector3& point, const CVector3& normal, const CVector3& origin,
                                 const CVector3& direction);
  // The world's replay of the last movement after a step.
  void UpdateMovement(bool skipWalking);
  bool IsGrounded() const { return Byte(STATE_GROUNDED) != 0; }
  // 1.0 while no jump is under way, below it from the launch until the body has come down.
  float GetJumpState() const { return Float(STATE_JUMP_STATE); }
  void SetGrounded(bool grounded) { SetByte(STATE_GROUNDED, grounded ? 1 : 0); }
  bool IsTouching() const { return Byte(STATE_TOUCHING) != 0; }
  void SetTouching(bool touching) { SetByte(STATE_TOUCHING, touching ? 1 : 0); }
  // The ground normal record: the average normal and the touch word.
  void SetGroundNormal(const CVector3& normal, float touch) {
    SetVector3(STATE_GROUND_NORMAL, normal);
    SetFloat(STATE_GROUND_NORMAL + 12, touch);
  }
  CVector3 GetGroundNormal() const { return Vector3(STATE_GROUND_NORMAL); }
  int32_t GetMovementKind() const { return Int(STATE_MOVEMENT_KIND); }
  CVector3 GetBodyTarget() const { return Vector3(STATE_BODY_TARGET); }
  CVector3 GetReferencePosition() const { return Vector3(STATE_REFERENCE_POSITION); }
  bool IsGraceArmed() const { return Byte(STATE_GRACE_ARMED) != 0; }
  McdModel* GetSensorModel() const { return sensorModel_; }

  // ---- volumes (PhysicsInstVolumes.cpp) ----
  // The whole physics of a test box or test sphere: a box volume, or a sphere of radius size.x for a
  // TYPE_TEST_SPHERE owner, at the owner's place without its scale, with a body when asked. The new
  // instance becomes the owner's; false (nothing made) when the owner has one or there is no world.
  static bool CreateTestVolume(CBaseObject* owner, const CVector3& size, bool withBody);
  // The test volume, or the player's larger camera volume (hiding occluders), and its smaller one.
  CPhysicsVolume* GetFirstVolume() const { return firstVolume_.get(); }
  CPhysicsVolume* GetSecondVolume() const { return secondVolume_.get(); }
  // Places the second volume (game units); nothing without one.
  void SetSecondVolumeTransform(const Matrix& placement);
  // Sizes and places the first volume (game units) between the camera and the player's line-of-sight
  // end: aim 0 takes the camera's matrix and the length, any other aim the frame from the camera to
  // the target, one and a half times their distance long. Nothing without the volume or the game
  // control's camera.
  void AimCameraVolume(float x, float y, float length, int32_t aim);

  // ---- contact values ----
  // With a body while a rag-doll is active, the doll's value for that body; otherwise the instance's.
  int32_t GetContactProcessingFlags(MdtBody* body = nullptr) const { return ContactValue(body, 0); }
  void SetContactProcessingFlags(int32_t flags, MdtBody* body = nullptr) { SetContactValue(body, 0, flags); }
  int32_t GetContactPostprocessingFlags(MdtBody* body = nullptr) const { return ContactValue(body, 1); }
  void SetContactPostprocessingFlags(int32_t flags, MdtBody* body = nullptr) {
    SetContactValue(body, 1, flags);
  }
  int32_t GetContactStep(MdtBody* body = nullptr) const { return ContactValue(body, 2); }
  void SetContactStep(int32_t step, MdtBody* body = nullptr) { SetContactValue(body, 2, step); }
  int32_t GetSlideStep(MdtBody* body = nullptr) const { return ContactValue(body, 3); }
  void SetSlideStep(int32_t step, MdtBody* body = nullptr) { SetContactValue(body, 3, step); }
  int32_t GetLastVelocityScaleStep() const { return Int(STATE_VELOCITY_SCALE_STEP); }
  // The body of a name: the own body for exactly "Body", with a rag-doll its root or element of that
  // name; null for no name or an unknown one.
  MdtBody* FindBody(const char* name) const;
  // "Body" for the own body, a rag-doll's name for its bodies, null for any other.
  const char* GetBodyName(const MdtBody* body) const;

  // ---- savegame (PhysicsInstSavegame.cpp) ----
  // Mode 0 writes the instance's chunks into gChunkSaver, mode 1 reads them back over the instance made
  // from the template (sleep and freezing are applied again as read).
  void Serialize(int32_t mode);
  // Bodies and models by index: 0 the instance's own, 1 a rag-doll's root, 2 + i its element i; null
  // for a negative index and any index without a body (model).
  MdtBody* GetBody(int32_t index) const;
  McdModel* GetModel(int32_t index) const;
  // The index of the instance's body (model); -1 for one of another instance or null.
  int32_t GetBodyIndex(const MdtBody* body) const;
  int32_t GetModelIndex(const McdModel* model) const;
  // The first index at or after start with a body (model): below 2 the indices start, start + 1 and
  // start + 2 are tried, from 2 on only start; -1 when none.
  int32_t NextBodyIndex(int32_t start) const;
  int32_t NextModelIndex(int32_t start) const;
  bool IsRegisteredForSave() const { return registeredForSave_; }
  void SetRegisteredForSave(bool registered) { registeredForSave_ = registered; }
  // After a load moved the bodies: a rag-doll's poses follow them (nothing without one).
  void RefreshDollPoses();
  // A face-collision instance (mode 4) takes its owner's pose now into the kit (the world does it before
  // every collision pass): the animated pose when it has one, else the rest pose. Nothing for others.
  void RefreshFacePose();
  bool IsFaceMesh() const { return mode_ == MODE_TRIANGLES && model_ != nullptr; }

  // ---- fields ----
  CBaseObject* GetOwner() const { return owner_; }
  McdModel* GetModel() const { return model_; }
  MdtBody* GetBody() const { return body_; }
  int32_t GetMode() const { return mode_; }
  int32_t GetCollisionType() const { return Int(STATE_COLLISION_TYPE); }
  const Matrix& GetBodyPlacement() const { return bodyPlacement_; }
  const Matrix& GetInverseBodyPlacement() const { return inverseBodyPlacement_; }
  const CPhysicsDescription& GetDescription() const { return description_; }
  ModelUserData& GetUserData() { return userData_; }
  const ModelUserData& GetUserData() const { return userData_; }
  CGameTime GetAwakeUntil() const { return CGameTime(Long(STATE_AWAKE_UNTIL)); }
  void SetAwakeUntil(CGameTime time) { SetLong(STATE_AWAKE_UNTIL, time.Ticks()); }
  int32_t GetSleepStep() const { return Int(STATE_SLEEP_STEP); }
  bool IsIgnoredByBullets() const { return Byte(STATE_IGNORED_BY_BULLETS) != 0; }
  bool IsIgnoredByOtherQueries() const { return Byte(STATE_IGNORED_BY_OTHERS) != 0; }
  int32_t GetIgnoreFlags() const { return Int(STATE_IGNORE_FLAGS); }
  void SetIgnoreFlags(int32_t flags) { SetInt(STATE_IGNORE_FLAGS, flags); }
  bool IsHitByWave() const { return Byte(STATE_HIT_BY_WAVE) != 0; }
  void SetHitByWave(bool hit) { SetByte(STATE_HIT_BY_WAVE, hit ? 1 : 0); }
  bool IsRenderNotified() const { return Byte(STATE_RENDER_NOTIFIED) != 0; }
  void SetRenderNotified(bool notified) { SetByte(STATE_RENDER_NOTIFIED, notified ? 1 : 0); }
  // The pairs kept while the instance is out of the space (frozen).
  std::vector<McdModel*>& DisabledPairs() { return disabledPairs_; }
  std::vector<McdModel*>& GetPairsToReenable() { return pairsToReenable_; }

  // The state block image and its typed fields.
  std::array<uint8_t, kStateSize>& State() { return state_; }
  const std::array<uint8_t, kStateSize>& State() const { return state_; }
  uint8_t Byte(int32_t at) const { return state_[at]; }
  void SetByte(int32_t at, uint8_t value) { state_[at] = value; }
  int32_t Int(int32_t at) const { return Read<int32_t>(at); }
  void SetInt(int32_t at, int32_t value) { Write(at, value); }
  int64_t Long(int32_t at) const { return Read<int64_t>(at); }
  void SetLong(int32_t at, int64_t value) { Write(at, value); }
  float Float(int32_t at) const { return Read<float>(at); }
  void SetFloat(int32_t at, float value) { Write(at, value); }
  CVector3 Vector3(int32_t at) const { return CVector3(Float(at), Float(at + 4), Float(at + 8)); }
  void SetVector3(int32_t at, const CVector3& v) {
    SetFloat(at, v.x);
    SetFloat(at + 4, v.y);
    SetFloat(at + 8, v.z);
  }

  // The links of the object manager's five lists.
  struct CLink {
    uint8_t member = 0;
    CPhysicsInst* prev = nullptr;
    CPhysicsInst* next = nullptr;
  };
  enum ELink { LINK_AWAKE, LINK_NOTIFY, LINK_PENDING_MOVE, LINK_CONTACT, LINK_SLIDE, LINK_COUNT };
  CLink& Link(ELink which) { return links_[which]; }

 private:
  friend class CRagDoll;
  int32_t ContactValue(const MdtBody* body, int32_t which) const;
  void SetContactValue(const MdtBody* body, int32_t which, int32_t value);
  template <typename T>
  T Read(int32_t at) const {
    T value;
    std::memcpy(&value, state_.data() + at, sizeof value);  // the image is little-endian, as is the host
    return value;
  }
  template <typename T>
  void Write(int32_t at, T value) {
    std::memcpy(state_.data() + at, &value, sizeof value);
  }

  bool MakeGeometry();
  // The capsule of the character's current size; false (logged) for sizes that are not finite.
  bool MakeCapsule();
  void MakeSensor();
  void MakeCameraVolumes();
  bool CanMoveBody();
  CVector3 BodyPosition() const;
  void SetBodyPosition(const CVector3& at);
  void HoldBody(const CVector3& at);
  CVector3 OwnerPosition() const;
  void BuildModelTransform(Matrix& out) const;
  void ReleaseAll();
  bool PutOnAwakeList();
  void WakeBody();
  float ImpulseMultiplier() const;
  static void ModelUpdated(McdModel* model);
  static bool TriangleFacing(McdModel* mesh, McdModel* other, int32_t triangle, void* user);

  CBaseObject* owner_;
  CPhysicsDescription description_;
  std::array<uint8_t, kStateSize> state_{};
  McdGeometry* ownGeometry_ = nullptr;
  bool useTemplateGeometry_ = false;
  Matrix bodyPlacement_;
  Matrix inverseBodyPlacement_;
  int32_t bodySizeKind_ = 0;
  bool pendingVelocitySet_ = false;
  CVector3 pendingVelocity_{0, 0, 0};
  float belowGroundSeconds_ = 0.0f;  // how long the body has been in the air under the terrain
  std::array<CLink, LINK_COUNT> links_{};
  CRagDoll* ragDoll_ = nullptr;
  CRagDoll* ragDollInConstruction_ = nullptr;
  int32_t mode_ = MODE_NONE;
  McdModel* model_ = nullptr;
  std::vector<McdModel*> pairsToReenable_;
  MdtBody* body_ = nullptr;
  bool registeredForSave_ = false;
  std::vector<McdModel*> disabledPairs_;
  ModelUserData userData_;
  std::unique_ptr<CPhysicsVolume> firstVolume_;
  std::unique_ptr<CPhysicsVolume> secondVolume_;
  McdGeometry* sensorGeometry_ = nullptr;
  McdModel* sensorModel_ = nullptr;
  ModelUserData sensorUserData_;
  alignas(16) float transform_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool geometryReferenced_ = false;
  // The triangle-list geometry of mode 4: per kept triangle its three vertex indices, whether it is
  // two-sided and its group's ground material; the vertices as the kit has them (physics units).
  std::vector<uint16_t> faceTriangles_;
  std::vector<uint8_t> twoSided_;
  std::vector<uint8_t> faceMaterial_;
  std::vector<float> faceVertices_;
  bool facePosed_ = false;  // the vertices are of an animated pose (not the rest pose)
};
