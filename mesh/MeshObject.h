#pragma once
// CMeshObject: the scene object that shows a mesh template. It plays the template's animation slots on
// two tracks (the body track 0 and the legs track 1), keeps the pose buffers they evaluate into, picks
// the level of detail, keeps the animated and global boxes, answers mount positions from the mesh's
// locator nodes, and reports the end of an unlooped animation to scripts (a pending notify event and a
// pending script method). Characters, vehicles, items and weapons derive from it. Main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/StringPool.h"
#include "core/time/GameTime.h"
#include "core/value/Value.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "mesh/DecalSet.h"
#include "mesh/animation/AnimSource.h"
#include "render/shadows/ShadowCaster.h"
#include "render/textures/LightmapTexture.h"
#include "scene/BaseObject.h"
#include "scene/MountHost.h"

class CAnimationSet;
class CAnimationSlot;
class CMeshData;
class CMeshMountRecord;
class COctBox;
class CMeshPose;
class CMeshRenderItem;
class CMeshTemplate;
struct CPhysicsDescription;
struct ContactReport;
struct ContactSummary;
struct MdtBody;
class CVertexBuffer;
struct CVertex32;

// The destroy fade: a blend from the start value to the end value over the duration.
struct CDestroyFade {
  CGameTime start;
  float duration = 0.0f;
  float startValue = 0.0f;
  float endValue = 0.0f;
  float current = 0.0f;
};

// Where a projected shadow goes: the light, the centre of the shadow on its plane, the plane's frame,
// the half sizes and the intensity (see CMeshObject::ComputeProjectedShadowPlacement).
struct CShadowPlacement {
  CVector3 light;
  CVector3 centre;
  CVector3 right;
  CVector3 up;
  float halfRight = 0.0f;
  float halfUp = 0.0f;
  float intensity = 0.0f;
  CBoundingBox box;
};

// One animation track of a mesh object.
struct CChannelTrack {
  int32_t slotIndex = -1;   // the template's slot on the track; -1 none
  int32_t playedSlot = -1;  // the slot whose animation and key blocks play (a reference slot's target)
  float duration = 0.0f;    // seconds
  float interpolationTime = 0.0f;
  uint8_t looped = 0;
  uint8_t blend = 1;  // blend from the previous pose
  uint8_t paused = 0;
  uint8_t spare = 0;
  float position = 0.0f;  // in the animation's own time
  CGameTime startTime;
  CGameTime lastUpdateTime;
  CGameTime baseTime;  // the phase is measured from it

  void Reset() { *this = CChannelTrack(); }
};
static_assert(sizeof(CChannelTrack) == 48);

// A mesh object casts the renderer's projected shadows (its shadow-caster items drawn from the light)
// and receives them (its main items drawn again with the shadow projected onto them). Objects mount on
// its bones: it is their host.
class CMeshObject : public CMountHost, public IShadowCaster, public IShadowReceiver {
 public:
  // Activation flag bits.
  enum : int32_t {
    ANIM_LOOPED = 0x01,
    ANIM_SCRIPT_DEFAULT = 0x02,
    ANIM_RESTART = 0x04,
    ANIM_NO_BLEND = 0x08,
    ANIM_APPLY_NOW = 0x20,
    ANIM_UNIVERSAL_CLOCK = 0x40,
    ANIM_NO_RANDOMIZER = 0x80,
    ANIM_BODY_ONLY = 0x200,
  };
  static constexpr int32_t kTrackCount = 2;
  static constexpr int32_t kLodLevels = 5;
  static constexpr int32_t kBarrelLocator = 3;

  // Empty boxes, both tracks reset, no pending event, "Obstacle" 2, shadows on, a fresh random number
  // of the engine's runtime generator, the mesh type bit.
  CMeshObject();
  ~CMeshObject() override;

  const char* GetClassName() const override { return "CMeshObject"; }
  CPropertyList* GetPropertyList() const override;
  // The base binding, then the pose buffers and the locator block of the template's main mesh.
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  // False for a "Dynamic mesh" template, else the base answer.
  bool IsStaticObject() const override;
  // The duplicate gets a fresh "Mesh_random_number".
  CBaseObject* DuplicateMeAndChildren(CBaseObject* parent) override;
  // On success the poses are made again for the new template and both tracks lose their slots.
  bool ChangeTemplate(const char* templateFileName) override;
  void GetGlobalBB(CBoundingBox& out) const override { out = globalBox; }
  void ComputeGlobalBB() override { globalBox = GetTileForm(); }
  // The animated box when it is valid, else the box of the template's main mesh.
  void GetMyBoundingBox(CBoundingBox& out) const override;
  // Plays both tracks up to the time (see the source); flags 4: no end event, no end method.
  void UpdateAnimation(CGameTime time, int32_t flags) override;
  // The scene's animation walk: both tracks played up to the frame's game clock, then their poses
  // applied.
  void UpdateAnimationNow() override;
  // Keeps the pose while disabled: the tracks are brought to the game clock without end reports and
  // the object leaves the animated list. True when the base answers true or, on disable, the object
  // was on the animated list.
  bool TotalDisable(bool disable, bool recursive, bool physics) override;
  // The base, or a dynamic collision type, or a template with "Use_asset_immediatelly", a
  // "LUA_initializer" or a filled slot 0.
  bool NeedsUpdate() const override;
  // The base phase first; -3 clears the game-start words, 2 puts an animated object on the animated
  // list, 0 restarts (carried over) or unpauses the tracks and switches automatic LOD on when the
  // template has LOD meshes.
  void GameStart(CGameTime startTime, int32_t phase, bool flag) override;
  // The base, then both animated boxes emptied.
  void RemoveFromManager() override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CMeshObject)); }
  // The base, then an animated object brought to the game clock; -1 when no track holds a slot.
  void RestoreListsAfterLoad() override;

  // ---- mount positions (locator indices 0..13; others and missing locators use the object itself)
  void GetMountPosition(Matrix& out, int32_t locator);
  // Whether the mesh has the locator (0..13).
  bool HasMountPoint(int32_t locator) const {
    return locator >= 0 && locator < static_cast<int32_t>(locatorIndex_.size()) &&
           locatorIndex_[static_cast<size_t>(locator)] >= 0;
  }
  void GetMountPositionVectorOnly(CVector3& out, int32_t locator);
  Matrix GetPureMountPosition(int32_t locator);
  // The barrel locator's mount position.
  virtual void GunitoBarrello(Matrix& out) { GetMountPosition(out, kBarrelLocator); }

  // ---- animation
  void ReverseAnimation(bool flag) { reverse = flag ? 1 : 0; }
  // The script entry: the slot by name, on the body track only with 0x200, else on both. Answers the
  // scaled duration; 0 for an unknown name. A null start time takes the frame's clock.
  virtual float ActivateAnimation(const char* slotName, int32_t flags, const char* endMethod,
                                  const CGameTime* start, float timeScale, float offset,
                                  float interpolationTime);
  // Starts the slot on the tracks of the mask (1 body, 2 legs), first delivering a still pending end
  // event and end method. Answers the slot's time scaled.
  virtual float ActivateAnimationSlot(int32_t slotIndex, CGameTime start, int32_t flags,
                                      CPooledStringId endEvent, int32_t trackMask, const char* endMethod,
                                      float timeScale, float offset, float interpolationTime,
                                      int32_t soundParameter);
  // Copies the source track's record to the target track (0 or 1) with the played slot of that track;
  // answers the duration, 0 when the slot plays nothing there.
  float StartAnimationOnTrack(int32_t sourceTrack, int32_t targetTrack, CGameTime start);
  // The named slot's "Time"; 0 when there is none.
  float GetAnimationTime(const char* slotName) const;
  float GetEventTime(const char* slotName, const char* keyName) const;
  void PauseAnimation(bool flag);
  // Both tracks empty (slot -1, blend on, times zero), the frame memo cleared, the pose evaluated.
  void ResetAnimationState();
  // Evaluates the track's pose into the current pose; with `apply` the animation is applied by the
  // Rendering setting "Animation_interpolation" ("Spline" applies nothing). True when a pose was made.
  bool EvaluateTrackPose(int32_t track, bool apply);
  // Both tracks' poses; `force` evaluates also when the pose is already valid for the frame.
  void UpdateAnimationNow(bool force, bool apply);
  CAnimationSet* GetBodyTrackAnimation() const;
  CAnimationSlot* GetPlayingSlot() const;
  const CChannelTrack& GetTrack(int32_t index) const { return tracks[static_cast<size_t>(index & 1)]; }
  CPooledStringId GetPendingEvent() const { return pendingEvent; }
  const char* GetPendingEndMethod() const {
    return pendingMethod_.empty() ? nullptr : pendingMethod_.c_str();
  }
  bool IsAnimationUpdated() const { return animationUpdated != 0; }
  CMeshPose* GetCurrentPose() const { return currentPose_.get(); }
  CMeshPose* GetBlendPose() const { return blendPose_.get(); }
  void CreatePoseBuffers();
  // Characters, vehicles and items hook these; empty here.
  virtual void OnAnimationUpdated() {}
  virtual void OnBeforeAnimationUpdate() {}
  virtual void OnAfterAnimationApplied() {}
  virtual bool IsNotPlayerControlled() const { return true; }
  // No stub, or a stub that plays nothing.
  virtual bool IsSoundStubIdle() const;

  // ---- level of detail
  // LOD n of the template when n is not 0 and "Use_mesh_LOD" is on; else the main mesh.
  CMeshData* GetLodMeshData() const;
  CMeshData* GetMeshDataOfLod(int32_t level) const;
  // A level outside 0..4 or without its mesh becomes 0.
  void SetLodLevel(int32_t level);

  // ---- lightmap pages: one per mesh (the main mesh and the LOD meshes), page index = LOD level
  static constexpr int32_t kLightmapPageCount = 5;
  // Bakes the page of the main mesh and of each LOD mesh that exists, each as the current LOD (through
  // the installed CMeshLightmapHooks; nothing without them). False when a page to bake was not written
  // (or there are no hooks).
  bool BuildLightmaps();
  // The page of a level, made on first use when the template uses lightmaps and the level has a mesh;
  // its owner id and name follow the object. Null otherwise.
  CObjectLightmapTexture* GetLightmapPage(int32_t level);
  // The page when it exists, made or not.
  CObjectLightmapTexture* FindLightmapPage(int32_t level) const;
  int32_t GetLodLevel() const { return lodLevel; }
  // Level 0; with automatic LOD the highest level whose distance the camera distance reaches.
  void UpdateLod();
  void UpdateLod(float cameraDistance);
  bool IsAutoLod() const { return autoLod != 0; }

  // ---- template-derived answers
  CMeshTemplate* GetMeshTemplate() const;
  bool IsObstacle() const override;
  bool HasLightmap() const;
  bool ReceivesLightmapShadow() const;
  // The relative animated box moved by the barrel locator, else GetMyBoundingBox.
  void GetAnimatedBoundingBox(CBoundingBox& out);
  // The animated box with the boxes of the mounted objects (placed by their offsets and bones).
  virtual void GetAnimatedBoundingBoxWithAttachments(CBoundingBox& out);

  // ---- render items (MeshObjectRenderItems.cpp)
  enum ERenderList : int32_t {
    LIST_MAIN = 0,
    LIST_DEPTH_FILL = 1,
    LIST_SHADOW_CASTER = 2,
    LIST_WIREFRAME = 3,
    LIST_EDITOR_TEXTURED_CONSTANT = 4,
    LIST_EDITOR_TEXTURED_LIT = 5,
    LIST_EDITOR_UNTEXTURED_LIT = 6,
    LIST_EDITOR_LIGHTMAP = 7,
  };
  static constexpr int32_t kRenderListCount = 8;
  using CRenderItemList = std::vector<std::unique_ptr<CMeshRenderItem>>;
  // Rebuilds the eight item lists from the template's render items and edge items.
  void PrepareRenderData() override;
  // Deletes every item, forgets the animation-buffer slot, its stamp and the merged dirty flag.
  void ReleaseRenderData() override;
  const CRenderItemList& GetRenderList(int32_t list) const {
    return renderLists_[static_cast<size_t>(list & 7)];
  }
  // A merged object (optimisation role 3) collects its members with their placement matrices.
  void CollectMergedMember(CMeshObject* member);
  void FlagMergedDirty() { mergedDirty_ = 1; }
  bool IsMergedDirty() const { return mergedDirty_ != 0; }
  // A dirty merged object merges its members' copies again; a merged object whose items are of batches
  // the template no longer holds makes them again.
  void RebuildMergedIfDirty();
  // A member of a "Dynamic mesh" template marks its merged owner dirty.
  void NotifyMergedOwner();
  int32_t GetMergedMemberCount() const { return static_cast<int32_t>(mergedMembers_.size()); }

  // ---- drawing (MeshObjectRender.cpp)
  // False with flag 0x100, or for a non-character under draw filter 0x8; else the base answer. A visible
  // object in pass 11 picks its level of detail.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t flags) override;
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  // The lights by the mesh's lightmaps: a lightmapped mesh takes the scene's ambient colour and the
  // object lights of its cells, one without lightmaps No_lightmap_ambient_color and the character
  // lights; the colour adds to the ambient. A mesh whose materials need it gets its specular source.
  void SelectLights(const Vector& colour) override;
  // The base's dynamic lights, then the specular source when the materials need it.
  void SelectLightsSimple(const Vector& colour) override;
  // Brings the pose, the skinned vertices and the locators up to date for this frame: the pose is
  // evaluated once per frame (frame counter), the vertices skinned once per frame (the animation
  // buffer's stamp). True when this call evaluated the pose.
  bool UpdateAnimationForFrame(bool render);
  // The object's current vertices in the animation buffer for this frame; false when it has no room.
  bool EnsureAnimationBuffer();
  // Alpha and blend state of each enabled item by the fade and the destroy blend, then queued.
  void ApplyFadeToItems(CRenderItemList& list, float fade, float destroyBlend);
  // Draw_debug_lights_data's lines, over everything: to each of the first Display_lights_for_mesh lights
  // chosen for the object (grey levels from white down), and with Display_virtual_specular_for_mesh and
  // a template that reads the specular source, a yellow line to it and a yellow wire sphere around it.
  void DrawDebugLightLines(const CMeshTemplate& tmpl);
  // The shadow-caster items drawn at once (with the current matrices, each item's own world matrix), in
  // the fade's grey when applyFade is set, else white. A class that draws more here adds it to
  // AddShadowImageKey too (the projected shadows keep an image whose key did not change).
  void RenderFaded(bool applyFade) override;
  // The distance fade of the template's "Distance_blend_start" and "Distance_blend_end" (1 without a
  // range or a camera) for the box.
  float ComputeDistanceFade(const CBoundingBox& box) const;
  // The grey RenderFaded(applyFade) draws in: 1 without the fade, else the blend times the distance
  // fade, 0 when that is not above 0 (nothing is drawn then).
  float ShadowFadeGrey(bool applyFade);
  // Vertices for physics and navigation: the ones skinned this frame when animated, else the main mesh's.
  const CVertex32* GetCollisionMeshData(bool staticWanted);
  bool IsDestroyed() const { return Destroyed != 0; }
  // The hit marks on the object (in its frame, drawn with it); cleared by Destroy and when the object
  // leaves the manager.
  CDecalSet& GetDecalSet() { return decals_; }
  void Destroy(float duration, bool destroyed);
  float GetDestroyBlend();
  const CDestroyFade* GetDestroyFade() const { return destroyFade_.get(); }
  void KillSolidShadersAndSwitchToConstantColor(const Vector& colour);
  void EnableSolidShaderByIndex(int32_t index, bool value);
  void SetShaderByRange() {}
  void DisableMaterial() {}
  // The frame the pose was last evaluated for drawing, the number of pose evaluations and of skinning
  // runs since the object was made (the drawing tests and the bench read them).
  int32_t GetPoseEvaluations() const { return poseEvaluations_; }
  int32_t GetSkinningRuns() const { return skinningRuns_; }
  int32_t GetAnimationBufferOffset() const { return animationBufferOffset_; }
  int32_t GetAnimationBufferStamp() const { return animationBufferStamp_; }
  const uint8_t* GetSkinnedVertices() const { return skinnedVertices_; }

  // ---- mounting on bones (MeshObjectMount.cpp)
  // Mounts the object on the named bone at the offset (its current location matrix without one); the
  // bone index, or -1 with the error logged.
  int32_t MountToHierarchy(CBaseObject* object, const char* boneName, int32_t unused, const Matrix* offset);
  bool UnmountFromHierarchy(CBaseObject* object, int32_t bone = -1) override;
  int32_t AddMountPoint(const char* boneName);
  bool ReleaseMountPoint(int32_t bone);
  // Kind 0 the bone matrix, 1 offset x bone, 2 offset x bone x host location; identity otherwise.
  void GetMountMatrix(Matrix& out, CBaseObject* object, int32_t bone, int32_t kind);
  Matrix GetMountPointMatrix(int32_t bone) const;
  void AlignChildObjectsToMountPositions() override;
  CMeshMountRecord* GetMountRecord() const { return mountRecord_.get(); }
  CMeshMountRecord* GetOrCreateMountRecord();
  // The mount points' bone matrices from the current pose (the rest pose of a static mesh).
  void RefreshMountBones();

  // ---- savegame, physics and queries (MeshObjectSavegame.cpp)
  // The base chunks, then "mo_1" (265 bytes, field by field), "mo1E" (the pending end event by name),
  // "eASc", "slOv"/"sOvD", "phWa" (not for characters) and "MOit" with the mount record.
  void SerializeSavegame(int32_t pass) override;
  // The physics kind of a "Collision_Type"; 0 for the kinds without a physics instance.
  static int32_t GetPhysicsKind(int32_t collisionType);
  // Nothing for script classes "NoPhysics" and "CutsceneOnly"; logs a render matrix that is no valid
  // transformation (when the template collides).
  void CreatePhysics(int32_t argument) override;
  // What the template and the object give their physics instance.
  CPhysicsDescription DescribePhysics(CMeshTemplate& tmpl) const;
  void InitSelectionOverride();
  void ReleaseSelectionOverride() { selectionOverride_.reset(); }
  bool HasSelectionOverride() const { return selectionOverride_ != nullptr; }
  // Eight world points and their centre.
  const std::array<float, 27>* GetSelectionOverride() const { return selectionOverride_.get(); }
  void GetCenterUsingMarkers(CVector3& out) const override;
  // The selection override's eight world points; else, when the mesh has the four frame corners
  // (locators 9 to 12), their mount positions, each twice; else false.
  bool GetScreenRectPoints(CVector3 (&points)[8]) const override;
  void GetLocalMarkersBoundingBox(CBoundingBox& out) const override;
  int32_t GetMeshTriangleCount() const;
  int32_t GetMaterialCount() const;
  bool HasCollidingTexture() const;
  // Null past the last material; "n/a" for an unset or unknown environment material.
  const char* GetEnvMaterialNameSlow(int32_t n) const;
  const char* GetCollisionTypeString() const;
  bool HasCollisionGeometry() const;
  std::string CheckMeshTextures() const;
  // The physics instance's in-water state; false without one.
  bool IsInWater() const;

  // ---- contacts (MeshObjectContacts.cpp)
  // A body by name: an empty name (or null) is the main body "Body", another a rag-doll element. The
  // flag getters answer 0 without a physics instance, the step getters -1.
  int32_t GetContactProcessingFlags(const char* bodyName = "") const;
  void SetContactProcessingFlags(int32_t flags, const char* bodyName = "");
  int32_t GetContactPostprocessingFlags(const char* bodyName = "") const;
  void SetContactPostprocessingFlags(int32_t flags, const char* bodyName = "");
  // The steps of the body's last contact and last slide (-1: none running).
  int32_t GetContactStep(const char* bodyName = "") const;
  void SetContactStep(int32_t step, const char* bodyName = "");
  int32_t GetSlideStep(const char* bodyName = "") const;
  void SetSlideStep(int32_t step, const char* bodyName = "");
  // The world step in which the instance's velocity was last scaled.
  int32_t GetLastVelocityScaleStep() const;
  // The physics world's contact events: each runs its hook, then the script method of its name.
  // "ContactsCallback": the point and normal go into object space (the point in game units) when the
  // main body's post-processing flags have MESHCONTACT_LOCALSPACE_AVEARGES.
  void CallContactsCallback(const ContactSummary& contact);
  // "ContactHitCallback" and "ContactSlideCallback": the point (game units) in object space, the
  // normal as it came, the bodies by their names.
  void CallContactHitCallback(const ContactReport& contact);
  void CallContactSlideCallback(const ContactReport& contact);
  void CallContactEndCallback();
  void CallContactSlideEndCallback();
  // "WaterSplashCallback" with the point, the normal and the body's name.
  virtual void CallWaterSplashCallback(const CVector3& point, const CVector3& normal, MdtBody* body);
  // Run before the matching script methods; empty here.
  virtual void OnContacts(const ContactSummary& contact) {}
  virtual void OnContactHit(const ContactReport& contact) {}
  virtual void OnContactSlide(const ContactReport& contact) {}
  virtual void OnContactEnd() {}
  virtual void OnContactSlideEnd() {}

  // ---- rag-doll and joint operations (MeshObjectDoll.cpp); false or nothing without a physics
  // instance or a rag-doll.
  bool ActivatePhysicsAnimation(float mass, float angularDamping, float linearDamping, CBaseObject* other);
  bool DeactivatePhysicsAnimation();
  void SetDollGhostMode(bool ghost);
  bool IsDollInGhostMode() const;
  bool IsUsingDoll() const;
  void EnableDoll(bool enable);
  bool EnableConstraintsForDoll(const char* first, const char* second, bool enable);
  CVector3 GetDollElementInitialPos(const char* element) const;
  CVector3 GetDollElementInitialRot(const char* element) const;
  bool EnableCollisionWithDoll(bool enable, const char* element, CBaseObject* other,
                               const char* otherElement);
  bool SetSkeletalDollJointAngularDrive(const char* joint, const CVector3& first, const CVector3& second);
  bool SetSkeletalDollJointHardLimits(const char* joint, float a, float b, float c);
  bool EnableSkeletalDollJointAngularDrive(const char* joint, bool enable);
  bool FreezeDollSkeletalJoint(const char* joint);
  bool FreezeDollHingeJoint(const char* joint, float angle, float limit1, float limit2, int32_t mode,
                            float value);
  // Every node's pose matrix relative to the object, the pose brought up to date first; false without
  // a pose.
  bool GetNodePoseMatrices(std::vector<Matrix>& out);
  // While a rag-doll is active its matched elements pose their bones (the mesh's node sources).
  void ApplyDollPose(CMeshData& mesh);
  // Takes this object's doll source off the mesh's nodes again once its pose matrices are made: the
  // mesh is the template's, shared by every object of it, and must keep no pointer into this one.
  void TakeDollPoseOff(CMeshData& mesh);

  CVector3 GetLocalAxisInGlobalCoords(int32_t axis) const;
  void GetMeshTrianglePositions(int32_t index, CVector3 out[3]) const;
  bool DamageConditionAffects(CBaseObject* character) const;
  bool IntersectsOctBox(const COctBox& box);

  // ---- shadows (MeshObjectShadow.cpp)
  virtual void RenderProjectedShadow(float intensity);
  virtual bool CastsProjectedShadow() const { return Cast_shadow != 0; }
  CVector3 GetShadowLightPosition();
  bool ComputeShadowProjection(const CBoundingBox& box, const CVector3& light, const CVector3& origin,
                               Vector& plane, CVector3& right, CVector3& up, float& minRight, float& maxRight,
                               float& minUp, float& maxUp) const;
  // The projected shadow's placement for the light; false when none is cast (no casters, beyond
  // "Shadow_blend_end", the light inside the box).
  bool ComputeProjectedShadowPlacement(const CVector3& light, CShadowPlacement& out);
  // The circle shadow's position and size; false when none is drawn.
  bool ComputeBlobShadowPlacement(CVector3& position, float& size);
  int32_t GetShadowTextureSize() const override { return 64; }
  // The caster's answers to the shadow manager: the matrix of the parent locator (mount 8) and the
  // template's "Shadow_plane_displacement" and "Shadow_gradient_factor".
  Matrix GetShadowMountPosition() const override;
  float GetShadowPlaneDisplacement() const override;
  float GetShadowGradientFactor() const override;
  // The key of RenderFaded(false): the shadow-caster items' state and matrices, and the vertices they
  // draw from the animation buffer or the pose they are skinned with (AddShadowImageKey).
  bool GetShadowImageKey(uint64_t& key) const override;
  // Adds what RenderFaded(applyFade) draws to the hash; false when it cannot be told. A class that draws
  // more in RenderFaded adds that too.
  virtual bool AddShadowImageKey(bool applyFade, CShadowImageHash& hash);
  // The receiver's answers: the object's box in its own frame, its world matrix and inverse (none for
  // a scene object), and its enabled main items with the alpha texture that cuts the shadow (none for
  // "solid", inverted for "inv_alpha").
  CBoundingBox GetShadowReceiverBox() const override;
  const Matrix* GetShadowReceiverMatrix() const override;
  const Matrix* GetShadowReceiverInverseMatrix() const override;
  int GetShadowItemCount() const override;
  CShadowReceiverItem GetShadowItem(int index) const override;
  // Whether the main items receive projected shadows (set when the render data is prepared).
  bool ReceivesProjectedShadows() const { return shadowReceiving_; }
  const CShadowReceiver& GetShadowReceiverRecord() const { return shadowRecord_; }

  // ---- the record
  int32_t s_meshobject_blk1_begin = 0;
  int32_t Mesh_random_number = 0;
  std::unique_ptr<CObjectLightmapTexture> lightmapPages[5];
  int32_t Cast_shadow = 1;
  int32_t Receive_shadow = 1;
  int32_t Obstacle = 2;  // 0 "false", 1 "true", 2 "Use template default"
  int32_t Destroyed = 0;
  int32_t Is_Band = 0;
  int32_t Draw_debug_lights_data = 0;
  int32_t reverse = 0;
  int32_t lodLevel = 0;
  CBoundingBox animatedBox;
  CBoundingBox relativeAnimatedBox;
  CBoundingBox globalBox;
  int32_t gameStartWords[3] = {};
  int32_t spareWord = 0;
  std::array<CChannelTrack, kTrackCount> tracks;
  CPooledStringId pendingEvent = 0;  // EventNone
  uint8_t autoLod = 0;
  int32_t lastUpdateFrame = 0;
  int32_t lastUpdateCompanion = 0;
  uint8_t animationUpdated = 0;
  // Red, green and blue added to the object's lighting (scripts set it through SetExtraAmbient).
  CVector3 extraAmbient{0.0f, 0.0f, 0.0f};

 protected:
  // The sound stub's copy of both tracks.
  void HandAnimationSounds(int32_t soundParameter);

 private:
  void AcquireItemTextures();
  void ReleaseItemTextures();

  // Creates the poses and the locator block of the template's main mesh.
  void CreateAnimationData();
  // Delivers a pending end event through OnNotify with the two values; none pending: nothing.
  void FirePendingEvent(const CValue& source, const CValue& target);
  // Takes the pending end method and calls it (queued as a timer call while physics steps).
  void CallPendingMethod();
  // The frame's clock: the universal clock with flag 0x40, else the game clock.
  static CGameTime FrameClock(int32_t flags);

  std::unique_ptr<CMeshPose> blendPose_;
  std::unique_ptr<CMeshPose> currentPose_;
  std::string pendingMethod_;
  std::vector<Matrix> locatorBlock_;
  // The projected-shadow receiver record and whether the main items receive shadows.
  CShadowReceiver shadowRecord_;
  bool shadowReceiving_ = false;
  std::array<int32_t, 14> locatorIndex_{};  // into locatorBlock_, -1 for a missing locator

  // Drawing.
  std::array<CRenderItemList, kRenderListCount> renderLists_;
  std::vector<int32_t> itemTextures_;  // texture ids the items hold a bind of
  int32_t animationBufferOffset_ = 0;
  int32_t animationBufferStamp_ = 0;  // -1: static vertices
  const uint8_t* skinnedVertices_ = nullptr;
  uint8_t* bufferVertices_ = nullptr;  // this object's piece of the animation buffer
  // The 56-byte vertices skinned this frame without their tangent frames, for collision queries.
  std::vector<CVertex32> collisionVertices_;
  uint8_t skinnedThisFrame_ = 0;
  int32_t poseFrame_ = -1;
  int32_t poseEvaluations_ = 0;
  int32_t skinningRuns_ = 0;
  std::unique_ptr<CDestroyFade> destroyFade_;
  CDecalSet decals_{&renderMatrix};
  uint8_t mergedDirty_ = 0;
  uint32_t batchGeneration_ = 0;  // the template's batch generation the items were made for
  struct CMergedMember {
    CMeshObject* member;  // found again by its id before use: a member may be deleted meanwhile
    int32_t id;
    Matrix matrix;
  };
  std::vector<CMergedMember> mergedMembers_;
  // The live members' copies into the template's batched geometry.
  void MergeMembers(CMeshTemplate& tmpl);
  std::unique_ptr<CMeshMountRecord> mountRecord_;
  std::unique_ptr<std::array<float, 27>> selectionOverride_;
  // The node source that hands the rag-doll's bone matrices to the mesh (made with the first doll).
  std::unique_ptr<CAnimSource> dollSource_;
};

// The physics kit's transform test: rows 0 to 2 orthonormal within the tolerance, a positive determinant
// and column 3 (0, 0, 0, 1).
bool MeMatrix4IsTM(const Matrix& m, float tolerance);

// The determinant of a 3 x 3 matrix given as nine floats, rows first.
float Determinant3x3(const float m[9]);
