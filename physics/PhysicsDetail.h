#pragma once
// CPhysicsDetail (gPhysicsDetail): the game's one rigid-body world over the physics kit, made with each
// scene's root and destroyed with the scene. It owns the kit universe, the ten collision materials with
// their contact parameters and per-pair callbacks, the pair table of the 14 collision types, the
// free-space probe, the fixed-rate step with its deferred script calls, and the services around it:
// asset databases, the per-step normal buffer, collision-pair switching and the rag-doll rate limit.
//
// Units: the kit works in physics units, one tenth of a game unit; callers convert.
//
// The pair table: one bit per unordered pair of types (bit i + j(j+1)/2, i the smaller type). A set bit
// keeps the two types apart before any geometry test; a clear bit lets them meet. The defaults keep the
// parked probe (type 4) apart from everything, type 13 from everything but 5, and the volume types
// apart from the static and object types they must not touch.
//
// Main thread only. While the kit steps (IsStepping), script calls made through the deferral
// operations are queued and run right after that step's kit step.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/ChunkLinks.h"
#include "core/time/GameTime.h"
#include "math/Vector3.h"
#include "physics/LOSData.h"
#include "physics/ModelUserData.h"
#include "platform/karma/KaAsset.h"
#include "platform/karma/Karma.h"

class CBaseObject;
class ChunkSaver;
class CJointState;
class CPhysicsInst;
struct MdtConstraint;

class CPhysicsDetail : public CChunkPhysicsLinks {
 public:
  // Collision material ids, in the order the world makes them.
  enum EMaterial : int32_t {
    MATERIAL_DREWNO = 0,
    MATERIAL_LOD = 1,
    MATERIAL_METAL = 2,
    MATERIAL_VEHICLE = 3,
    MATERIAL_GUM2 = 4,
    MATERIAL_CAMERA = 5,
    MATERIAL_GUM = 6,
    MATERIAL_SENSOR = 7,
    MATERIAL_PLAYER = 8,
    MATERIAL_WATER = 9,
    MATERIAL_COUNT = 10,
  };
  static constexpr int32_t kTypeCount = 14;
  static constexpr int32_t kPairTableWords = 4;
  static constexpr int32_t kNormalCapacity = 16384;
  static constexpr int32_t kDollLimit = 5;

  // Installs itself as gPhysicsDetail and as the chunk files' physics links.
  CPhysicsDetail();
  ~CPhysicsDetail() override;
  CPhysicsDetail(const CPhysicsDetail&) = delete;
  CPhysicsDetail& operator=(const CPhysicsDetail&) = delete;

  // ---- the world ----
  // Builds the universe, its materials, contact parameters and callbacks, the pair table and the probe.
  void CreateWorld();
  // Tears it all down; nothing without a world.
  void DestroyWorld();
  bool IsWorldCreated() const { return worldCreated_; }
  MstUniverse* GetUniverse() const { return universe_; }
  MdtWorld* GetWorld() const;
  McdSpace* GetSpace() const;
  MstBridge* GetBridge() const;
  // The kit id of a material (-1 without a world).
  int32_t GetMaterialId(EMaterial material) const { return materials_[material]; }
  // The material for a game collision kind ("DC_material": 1 Metal, 2 Lod, 3 Gum, 4 Vehicle, 5 Gum2,
  // 6 Water, 98 sensor, 99 camera; any other Drewno).
  int32_t GetCollisionMaterial(int32_t kind) const;

  // Adds a model (with its geometry, transform, material and user data) to the space under a collision
  // type 0..13, timed as collision; false when it cannot be inserted. The caller refreshes its pairs
  // and freezes it as it needs.
  bool InsertModel(McdModel* model, int32_t type);
  // Moves a model in the space to another type, keeping its resting state; nothing for a model in no
  // space.
  void ChangeModelCollisionType(McdModel* model, int32_t type);
  // Sets (keep apart) or clears (let meet) the pair-table bit of two types, in either order.
  void SetTypePairCollision(int32_t a, int32_t b, bool keepApart);
  // Whether models of the two types may meet by the table.
  bool TypesMeet(int32_t a, int32_t b) const;
  // The table: type count, word count, the words.
  const int32_t* GetPairTable() const { return pairTable_; }
  // The free-space probe: a capsule model with a disabled body, parked far above the scene.
  McdModel* GetProbeModel() const { return probeModel_; }
  MdtBody* GetProbeBody() const { return probeBody_; }
  // The probe's model has taken a new geometry: the previous one is destroyed and this one kept.
  void ReplaceProbeGeometry(McdGeometry* geometry);
  // Requests one statistics printout at the next step.
  void PrintPhysicsStats() { statsRequested_ = true; }
  // The object whose physics is being made from outside data (its template's sizes, its asset): a value
  // the kit refuses before any body is known to belong to it is logged with this object's name. The
  // scope restores the one before.
  class CRangeContext {
   public:
    explicit CRangeContext(const CBaseObject* object);
    ~CRangeContext();
    CRangeContext(const CRangeContext&) = delete;
    CRangeContext& operator=(const CRangeContext&) = delete;

   private:
    const CBaseObject* previous_;
  };
  const CBaseObject* GetRangeContext() const { return rangeContext_; }
  bool IsStatsRequested() const { return statsRequested_; }

  // ---- the step ----
  // Runs as many steps of "Time_Step" as the frame time since the last step calls for.
  void Update();
  // The last-step time becomes the current frame time, less the part of a step a loaded savegame owed
  // (until the world steps again): no catch-up steps follow.
  void ResetStepTime();
  int32_t GetStepCount() const { return stepCount_; }
  bool IsStepping() const { return stepping_; }
  CGameTime GetLastStepTime() const { return lastStepTime_; }
  // Whether a step ran in the last Update (cleared when it starts, set after each step).
  bool SteppedThisFrame() const { return steppedThisFrame_; }
  // Walls hold at any speed: after every step each object body that moved this far (physics units)
  // from its last place outside the walls is swept from there; when the way meets a static element it
  // collides with (a wall, an invisible border, the ground), its instance goes back to its bodies' last
  // places outside, at rest. A placement (a teleport, a position set) starts a body's places anew.
  static constexpr float kWallSweepTravel = 0.05f;
  void ForgetWallPlace(const MdtBody* body);
  // Script calls: at once when the world is not stepping (their result), else queued until the step's
  // kit step is over (true).
  bool CallObjectMethod(CBaseObject* object, const char* name);
  bool CallObjectMethodBool(CBaseObject* object, const char* name, bool flag);
  bool CallObjectMethodNumber(CBaseObject* object, const char* name, float value);
  void CallObjectMethodObject(CBaseObject* object, const char* name, CBaseObject* argument);
  int32_t GetDeferredCallCount() const { return static_cast<int32_t>(deferred_.size()); }
  // A deleted object's queued calls are dropped, and calls that pass it pass nil.
  void ForgetObject(CBaseObject* object);
  // The characters' camera volumes drop their touches of the record.
  void ForgetTouches(const ModelUserData* record);

  // ---- asset databases ----
  static constexpr size_t kAssetNameLength = 127;
  // The database of that name ("globals\\Karma\\<name>.ka", the name cut to 127 characters), read on
  // first use; null (and logged) when it cannot be read.
  KaAssetDB* GetAssetDatabase(const char* name);
  // Reads the file into the database; true when it parsed whole.
  bool LoadAssetDatabaseFile(KaAssetDB* database, const char* name);
  void ReleaseAssetDatabases();
  int32_t GetAssetDatabaseCount() const { return static_cast<int32_t>(databases_.size()); }

  // ---- render notification: the object manager's list of instances that scripts walk ----
  void RenderNotificationStarted(bool started) { renderNotification_ = started; }
  bool IsRenderNotificationStarted() const { return renderNotification_; }
  // While the flag is set, the object's instance joins the list (once).
  void NotifyNewInstance(CBaseObject* object);
  // While the flag is set: the list ordered by the owners' distance to the point (kept as reference).
  void SortPhysicsInstListByLengthTo(const CVector3& point);
  const CVector3& GetReferencePoint() const { return referencePoint_; }
  // Takes the first instance off the list, marks and activates it; its owner, or null.
  CBaseObject* PhInstListRenderNotification();
  // Empties the list and clears the flag.
  void ClearPhysicsInstList();

  // ---- the instances around the step ----
  // A freeze request made while the world steps; run after the kit step.
  void QueueFreezeRequest(CPhysicsInst* instance, bool freeze);
  // A velocity change found in the collision pass: the body's (or, without one, the whole instance's
  // once per step) velocity times the factor, before the kit step.
  void QueueVelocityScale(CPhysicsInst* instance, float factor, MdtBody* body);
  // An instance whose owner takes its location from the physics after this step.
  void AddMovedInstance(CPhysicsInst* instance);
  // An instance being destroyed leaves every queue.
  void ForgetInstance(CPhysicsInst* instance);
  // The character bodies (mode 7 instances with a body) in the order they were made; an instance leaves
  // with ForgetInstance.
  void AddCharacterBody(CPhysicsInst* instance);
  const std::vector<CPhysicsInst*>& GetCharacterBodies() const { return characterBodies_; }
  // The first player character's body, or null.
  CPhysicsInst* GetPlayerBody() const;
  // The face-collision instances whose templates let their geometry follow an animated pose; each
  // takes its owner's pose before every collision pass. An instance leaves with ForgetInstance.
  void AddFaceInstance(CPhysicsInst* instance);
  // The instance's models (the list emptied first).
  void CollectInstanceModels(CPhysicsInst* instance, std::vector<McdModel*>& list);

  // ---- line of sight (the world layer answers; without it nothing is hit) ----
  // The query in physics units; the result in physics units. Timed by its own counter.
  void LineOfSight(const CVector3& start, const CVector3& end, int32_t flags, CBaseObject* ignore1,
                   CBaseObject* ignore2, const std::vector<ModelUserData*>* explicitList, LOSData& result);
  // The object's collision triangles against the segment (game units); the hit in game units.
  bool IntersectSegmentWithObject(CBaseObject* object, const CVector3& start, const CVector3& end,
                                  LOSData& hit, int32_t flags);
  // Camera occluders faded out through the blended list (the world layer decides; without it nothing).
  void HideCameraOccluder(CBaseObject* object, bool precise);
  void HideCameraOccluders(const ModelUserData& element);
  // The water debug collector's drawing for the object (the mesh object's render calls it).
  void RenderWaterDebug(const CBaseObject* owner);

  // ---- explosions ----
  struct CBodyRecord {
    McdModel* model;
    MdtBody* body;
    ModelUserData* user;
  };
  // The bodies (and static records) within the radius of the centre (game units), gathered through the
  // terrain grid's cells; an object listed in several cells is taken once.
  void CollectBodiesInRadius(const CVector3& centre, float radius, std::vector<CBodyRecord>& list);
  // Pushes every body within the outer radius away from the centre, full within the inner radius and
  // falling linearly to nothing at the outer; the source is never pushed, and each object hears
  // "OnHitByWave" once.
  void GenerateExplosionWave(const CVector3& centre, float strength, float inner, float outer,
                             bool checkSight, CBaseObject* source, float noise = 4.0f,
                             float heightOffset = 0.0f);

  // ---- normal buffer ----
  void ResetNormalBuffer() { normalsUsed_ = 0; }
  // n entries of three floats, or null (logged) when fewer than n + 1 are left.
  float* AllocateNormals(int32_t n);
  void ReleaseNormals(int32_t n);
  int32_t GetNormalsUsed() const { return normalsUsed_; }

  // Enables or disables every joint between the two bodies (in either order); false when either is null.
  bool EnableConstraintsBetween(MdtBody* first, MdtBody* second, bool enable);

  // ---- collision pairs ----
  // Disables the model's pair with every model of the space whose user data is of that kind.
  void DisablePairsWithUserKind(McdModel* model, int32_t kind);
  // Disables the model's pair with every bodyless object model of the space; with `skipListed`, not with
  // those whose owner is usable or targetable.
  void DisablePairsWithStaticModels(McdModel* model, bool skipListed);
  void SetAllPairs(McdModel* model, bool disable);
  // The models whose pair with the model is disabled (the list emptied first).
  void CollectDisabledPairs(McdModel* model, std::vector<McdModel*>& list);
  // Disables again the pairs with the listed models still in the space, then empties the list.
  void RestoreDisabledPairs(McdModel* model, std::vector<McdModel*>& list);

  // ---- rag-doll rate limit ----
  void RecordDollCreation();
  // False while five creations are stored and the oldest is at most a second old.
  bool CanCreateDoll() const;
  const std::vector<CGameTime>& GetDollCreationTimes() const { return dollTimes_; }

  // ---- savegames (PhysicsSavegame.cpp) ----
  // Models, bodies and joints are saved as (object id, index in the object's physics instance).
  struct CSavedPair {
    int32_t objectId = -1;
    int32_t modelIndex = 0;
  };
  struct CModelEntry {
    int32_t objectId = -1;
    int32_t modelIndex = -1;
    int32_t material = 0;
    McdModel* model = nullptr;
    std::vector<CSavedPair> pairs;
  };
  struct CBodyEntry {
    int32_t objectId = -1;
    int32_t bodyIndex = -1;
    MdtBody* body = nullptr;
  };
  struct CJointEntry {
    int32_t firstId = -1;
    int32_t firstIndex = -1;
    MdtBody* first = nullptr;
    int32_t secondId = -1;
    int32_t secondIndex = -1;
    MdtBody* second = nullptr;
    int32_t kind = 0;
    std::unique_ptr<CJointState> state;
    MdtConstraint* restored = nullptr;
    CJointEntry();
    ~CJointEntry();
    CJointEntry(CJointEntry&&) noexcept;
    CJointEntry& operator=(CJointEntry&&) noexcept;
  };
  // While an instance is written: its models and bodies join the lists, and it is marked.
  void RegisterInstanceForSave(CPhysicsInst* instance);
  void AddModelEntry(const CModelEntry& entry);
  // The group "PHIS" (mode 0 writes, mode 1 reads) through gChunkSaver; the caller opens the group.
  // Reading checks every count against the group's items first: a count the group cannot hold drops
  // the whole group (logged) and nothing of it is kept.
  void SerializeSavegame(int32_t mode);
  // After every object of a load exists: materials, disabled pairs and joints back onto the world;
  // the lists are emptied.
  void RestoreAfterLoad();
  // One body's eight state items through gChunkSaver; nothing for a null body. With the body's model,
  // reading updates the model's place in the space and enables or disables the body as saved.
  void SerializeBodyState(MdtBody* body, int32_t mode, McdModel* model = nullptr);
  static int32_t GetJointKind(const MdtConstraint* constraint);
  // Step numbers from a savegame keep within +-kLargestSavedStep, so that no count from or to them
  // overflows; the world's own step within 0..kLargestSavedStep.
  static constexpr int32_t kLargestSavedStep = 1 << 30;
  // A saved step number out of that range becomes -1 (none), logged with the owner's name and what it
  // was; false then.
  static bool KeepSavedStep(int32_t& step, const char* owner, const char* what);
  // Times from a savegame keep within +-kLargestSavedSeconds of the clock's zero, so that no span from
  // or to them overflows. One out of that range becomes zero (none, long past), logged with the owner's
  // name and what it was; false then.
  static constexpr double kLargestSavedSeconds = 1.0e9;
  static bool KeepSavedTime(CGameTime& time, const char* owner, const char* what);
  // The random streams, the runtime generator and the kit's sequence as the physics group's last
  // items ("RndS", "RndR", "RndK"): written as they stand, read back only whole.
  static void SerializeRandomStreams(ChunkSaver& saver);
  // "stLg" after them: the time since the world's last step at the save (0 to one step), so that a
  // loaded game's steps fall at the frame times the saved game's would have.
  void SerializeStepLag(ChunkSaver& saver);
  // The first constraint of the world that holds body A, joins A and B (either order) and is of the
  // kind; null when none.
  MdtConstraint* FindJoint(MdtBody* a, MdtBody* b, int32_t kind) const;
  // A new constraint of the kind in the world; null for the fixed path and kind 0.
  MdtConstraint* CreateJoint(int32_t kind);
  // Makes the entry's constraint and keeps it in the joint cache with the entry's ids and kind.
  MdtConstraint* CreateJointForLoad(const CJointEntry& entry);
  MdtConstraint* FindCachedJoint(int32_t firstId, int32_t firstIndex, int32_t secondId, int32_t secondIndex,
                                 int32_t kind) const;
  void RegisterAfterLoadModel(McdModel* model);
  // An instance read from a savegame that was on the awake list at the given place; RestoreAfterLoad
  // puts the registered ones back on it in their order.
  void RegisterAwakeAfterLoad(CPhysicsInst* instance, int32_t place);
  static std::unique_ptr<CJointState> CreateJointState(int32_t kind);
  const std::vector<CModelEntry>& GetModelEntries() const { return modelEntries_; }
  const std::vector<CBodyEntry>& GetBodyEntries() const { return bodyEntries_; }
  const std::vector<CJointEntry>& GetJointEntries() const { return jointEntries_; }
  // The instance that owns a body (its own body), kept from the body's creation to its release.
  void SetBodyOwner(MdtBody* body, CPhysicsInst* instance);
  CPhysicsInst* GetBodyInstance(const MdtBody* body) const;

  // ---- the chunk files' physics links ----
  CBaseObject* GetBodyOwner(void* body) override;
  int32_t GetBodyIndex(CBaseObject* owner, void* body) override;
  void* GetBodyByIndex(CBaseObject* owner, int32_t index) override;
  CBaseObject* GetElementOwner(CRagDollElement* element) override;
  int32_t GetElementIndex(CRagDollElement* element) override;
  const char* GetElementName(CRagDollElement* element) override;
  CRagDollElement* GetElementByIndex(CBaseObject* owner, int32_t index) override;
  CRagDollElement* FindElement(CBaseObject* owner, const char* name) override;
  CBaseObject* GetMotorOwner(CRagDollMotor* motor) override;
  int32_t GetMotorIndex(CRagDollMotor* motor) override;
  CRagDollMotor* GetMotorByIndex(CBaseObject* owner, int32_t index) override;
  int32_t GetJointType(void* joint) override;
  void GetJointBodies(void* joint, void*& first, void*& second) override;
  void* CreateJoint(const ChunkBodyRef& first, const ChunkBodyRef& second, int32_t type) override;

 private:
  struct CDeferredCall {
    int32_t kind = 0;  // 0 plain, 1 flag, 2 number, 3 object
    CBaseObject* object = nullptr;
    bool flag = false;
    float number = 0;
    CBaseObject* argument = nullptr;
    bool hasName = false;  // false: the name given was null or empty
    std::string name;
  };

  bool CallOrDefer(CDeferredCall call, const char* name);
  void RunDeferredCall(const CDeferredCall& call);
  // The step's phases over the instances.
  void RunPreStepUpdates();
  // Every box on the TestBoxes list drops the objects that left it (their exits are raised at once).
  void SweepTestBoxes();
  void ApplyVelocityScales();
  void ApplyMovedInstances();
  void ApplyFreezeRequests();
  void RecoverBrokenBodies();
  // Every character's body that fell through the terrain goes back onto it (RecoverFromBelowGround).
  void RecoverFallenCharacters(float seconds);
  void FreezeIdleInstances(CGameTime now);
  void EndStoppedContacts();
  // The characters' pending velocities before the kit step, their movement after it.
  void ApplyPendingVelocities();
  void UpdateCharacters(bool anotherStepDue);
  void StepOnce();
  void LogStats(double realSeconds);
  void SetDefaultPairTable();
  void CreateProbe();
  void SetContactParameters();
  void RegisterPairCallbacks();

  struct CWallPlace {
    float transform[16] = {};
  };
  void HoldBodiesAtWalls();

  MstUniverse* universe_ = nullptr;
  int32_t materials_[MATERIAL_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  McdGeometry* probeGeometry_ = nullptr;
  McdModel* probeModel_ = nullptr;
  MdtBody* probeBody_ = nullptr;
  alignas(16) float probeTransform_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 4000, 0, 1};
  ModelUserData probeUserData_{MODEL_USER_OBJECT, nullptr};
  CGameTime lastStepTime_;
  CGameTime stepLag_;  // what a loaded savegame's world owed of its next step
  int32_t stepCount_ = 0;
  int32_t pairTable_[2 + kPairTableWords] = {kTypeCount, kPairTableWords, 0, 0, 0, 0};
  bool worldCreated_ = false;
  std::vector<CDeferredCall> deferred_;
  bool stepping_ = false;
  bool steppedThisFrame_ = false;
  bool statsRequested_ = false;
  const CBaseObject* rangeContext_ = nullptr;

  struct CVelocityScale {
    CPhysicsInst* instance;
    float factor;
    MdtBody* body;
  };
  std::vector<std::pair<CPhysicsInst*, bool>> freezeRequests_;
  std::vector<CVelocityScale> velocityScales_;
  std::vector<CPhysicsInst*> movedInstances_;
  std::vector<CPhysicsInst*> characterBodies_;
  std::vector<CPhysicsInst*> faceInstances_;

  std::map<std::string, std::unique_ptr<KaAssetDB, void (*)(KaAssetDB*)>> databases_;
  bool renderNotification_ = true;
  CVector3 referencePoint_{0.0f, 0.0f, 0.0f};
  std::unique_ptr<float[]> normals_;
  int32_t normalsUsed_ = 0;
  std::vector<CGameTime> dollTimes_;

  // Savegame lists (empty between savegame operations).
  void CollectJoints();
  void WriteModelPairs(size_t index);
  void RestoreJoints();
  void ClearSaveLists();
  struct CCachedJoint {
    int32_t firstId, firstIndex, secondId, secondIndex, kind;
    MdtConstraint* constraint;
  };
  std::vector<CModelEntry> modelEntries_;
  std::vector<CBodyEntry> bodyEntries_;
  std::vector<CJointEntry> jointEntries_;
  std::vector<CCachedJoint> jointCache_;
  std::vector<McdModel*> afterLoadModels_;
  std::vector<std::pair<int32_t, int32_t>> afterLoadAwake_;  // (place on the awake list, owner id)
  std::map<const MdtBody*, CPhysicsInst*> bodyOwners_;
  std::map<const MdtBody*, CWallPlace> goodPlaces_;  // each object body's last place outside the walls
};

extern CPhysicsDetail* gPhysicsDetail;
