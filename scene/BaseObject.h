#pragma once
// CBaseObject: the base of every object placed in a scene (meshes, characters, lights, items, paths,
// flags, cameras, trigger boxes, groups and the scene root).
//
// An object is made from a template and owned by the object manager (gObjectManager), which keeps it in
// its id index, its name index and its intrusive lists; it sits in a tree of parent and children and
// carries a local and a global transform. Every persistent field is described by the class's property
// list. Deleting an object deletes its subtree; callers unlink it from its parent first (or delete the
// parent, which takes it off its chain).
//
// The virtual operations are declared in the order of the class's table of virtual operations; kinds
// override them; the base answers of the kinds' own services are false, zero or null. Objects are
// created, changed and destroyed on the main thread only.
//
// Placement: Position, Rotation (degrees, each in [0, 360)) and Scale are relative to the parent; the
// local matrix is S x Rx x Ry x Rz x T in row-vector form (p' = p x M). Values that reach the setters
// from scene files and scripts are checked: a NaN or infinite position, angle, scale or matrix is
// refused with a logged error and the old value kept. A scale component of 0 is kept as given; the
// inverse matrices take 0 for its reciprocal, so nothing infinite reaches the children.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/reflection/Item.h"
#include "core/time/GameTime.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "properties/DynamicString.h"
#include "scene/NotifyEvent.h"
#include "scene/ObjectBlend.h"
#include "scene/ObjectTypes.h"

class CBaseTemplate;
class CHitRecord;
class CMountHost;
class CPhysicsInst;
class CSoundStub;
class CWeaponObject;
struct McdModel;
class ChunkSaver;

// The fade record: level, suppressed (a suppressed object is never visible), distance and ratio.
struct CObjectFade {
  int32_t level = 1;
  uint8_t suppressed = 0;
  float distance = 3.40282347e38f;  // the largest finite float
  float ratio = 1.0f;

  void Reset() { *this = CObjectFade(); }
};

class CBaseObject : public CItem {
 public:
  static constexpr int kNameSize = 60;
  static constexpr int kMaxNameLength = kNameSize - 1;
  static constexpr int kDifficultyLevelsSize = 16;

  // State flag bits.
  enum : uint8_t {
    STATE_GRID_GLOBAL = 1u << 0,
    STATE_MIRRORED = 1u << 1,
    STATE_GROUP_MEMBER = 1u << 2,
    STATE_GROUP_EXPANDED = 1u << 3,
    STATE_COLLISION_ENABLED = 1u << 4,
    STATE_GAME_UPDATE_CALLBACK = 1u << 5,
    STATE_LOCATION_CALLBACK = 1u << 6,
    STATE_PHYSICS_CALLBACK = 1u << 7,
  };
  // Selection flag bits.
  enum : uint8_t { SELECTION_SELECTED = 1u << 0 };

  // Takes the next id of the id counter (entering the id index at once) and sets the defaults; the
  // matrices are valid from the start. No template is bound.
  CBaseObject();
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;

  // --- The table of virtual operations, in order ---------------------------------------------------
  // The first eight are CItem's.
  // Leaves every manager structure, deletes the subtree and releases what the object owns.
  ~CBaseObject() override;
  const char* GetClassName() const override { return "CBaseObject"; }
  CPropertyList* GetPropertyList() const override;
  // (GetInfoText: CItem's.)
  // Applies edited or read properties: the name made safe (blanks, '.' and '?' become '_') and then
  // entered into the name index again (renamed when taken), Layer brought into the layer table, the draw
  // colour from the template unless selected, deselected when frozen, on a frozen layer or filtered by
  // type, each angle brought into [0, 360), the render data rebuilt. The location is not updated.
  void UpdateProperties() override;
  // Rebuilds the local matrix from Position, Rotation and Scale (when asked), always the inverse local
  // matrix (either only when the three differ from what it was last built from: see builtPosition),
  // then the global matrix and its inverse from the parent, and the mirrored flag; with
  // `updateChildren` the whole subtree is updated, depth first, before this object goes on; then the
  // terrain grid is told the new box, and with STATE_LOCATION_CALLBACK the script method
  // "LocationUpdateCallback" runs on the object.
  void UpdateLocation(bool rebuildLocal, bool updateChildren) override;
  int GetItemKind() const override { return ITEM_KIND_OBJECT; }
  // (Rebuild: CItem's.)

  // Binds the template: the object is named after the template ("Crate" for a unique template, else
  // "Crate-<id>") and draws its group colour. The name index is not touched; the template's count of
  // objects is the creating code's (CBaseTemplate::CreateObject raises it).
  virtual void SetTemplate(CBaseTemplate* objectTemplate);
  // Makes the members of a group template's group file as children ("<name>+0", "+1" ... with
  // STATE_GROUP_MEMBER), up to a template that cannot be found (logged). Nothing without a group file
  // or while a savegame is written or read (the savegame restores the members).
  virtual void ExpandGroupTemplate();
  // Told that another object is being deleted; nothing in the base.
  virtual void OnObjectDeleted(CBaseObject* object) {}
  virtual bool IsMesh() const { return (typeBits & TYPE_MESH) != 0; }
  virtual bool IsCharacter() const { return (typeBits & TYPE_BASE_CHARACTER) != 0; }
  // On the object manager's PlayerCharacters list; only characters can be.
  virtual bool IsPlayerCharacter() const;
  // The character lists' links of a character; null for every other object.
  virtual struct CCharacterListLinks* GetCharacterListLinks() { return nullptr; }
  // A character's `Dead` flag; false for every other object.
  virtual bool IsDead() const { return false; }
  // A character's per-frame update, which the object manager runs for the Characters list; nothing for
  // other objects.
  virtual void GameUpdate(bool cutsceneRunning) {}
  virtual CBaseTemplate* GetTemplate() const { return baseTemplate; }
  // The game does not use the object: it was merged into an optimisation result (Optimized 1) or its
  // template is for the editor only.
  virtual bool IsStaticObject() const;

  // Moves the object under another parent (null: the scene root), keeping its place, orientation and
  // size in the world. Refused: itself, the same parent, a parent inside its own subtree, and either
  // side being an optimisation result (Optimized 2).
  virtual void ChangeParent(CBaseObject* newParent);
  // Called after a child was linked; empty in every kind.
  virtual void HierarchyNoOp(CBaseObject* child) {}
  // Moves a child directly behind `after` (another child), or to the front when `after` is null. A
  // child or an `after` of another parent is refused.
  virtual void SetChildAfter(CBaseObject* child, CBaseObject* after);
  // Rotates the chain so that the child is the last, keeping the cyclic order (A B C D, B: C D A B).
  virtual void SetLastChild(CBaseObject* child);
  // Lays the children out below the object in the schematic view in rows of six, 60 apart and 30 lower,
  // each row centred on the object; the subtree is laid out again.
  virtual void ArrangeSchematicChildren();
  // Leaves every manager list, releases its render data, hands its children to its parent (or the
  // scene root) keeping their world transforms, and leaves its parent's chain. Not deleted.
  virtual void UnlinkFromHierarchy();
  // Deletes every child (and so the subtree), then unlinks the object.
  virtual void DeleteChildrenAndUnlink();
  // Copies the subtree under `parent` (null: this object's parent) from the same template: every
  // property but the name, which continues the series of this object's name ("Crate" -> "Crate-0"),
  // the schematic place 30 to the right. Children that are parts of an expanded group template are
  // not copied (the template recreates them). Only the objects of the subtree as it was before the
  // copy began are copied, so a parent inside the subtree is safe. Null when the object cannot be
  // created.
  virtual CBaseObject* DuplicateMeAndChildren(CBaseObject* parent);
  virtual void ReplaceObjectReferences(CBaseObject* oldObject, CBaseObject* newObject, int32_t oldId,
                                       int32_t newId, int32_t flags);
  // The object is about to be destroyed: the script event "OnDelete", then every association with it
  // goes (render data, scheduled ticks, the manager's selection and pick). Runs once per object: a second
  // call (the destructor after DeleteObject) does nothing.
  virtual void OnDelete();
  virtual CVector3 GetLOSStart() const;
  virtual CVector3 GetLOSEnd() const;
  virtual void GetTargeterPoint(CVector3& out) const;
  // Places an item on the object; nothing in the base.
  virtual void PlaceItem() {}

  // Position := (x, y, z, 1), then the location update.
  virtual void SetPosition(float x, float y, float z);
  // As above, unless the position is already the same.
  virtual void SetPosition(const CVector3& position);
  // Unless the three angles equal the current ones: each is stored brought into [0, 360), then the
  // location update.
  virtual void SetRotation(const CVector3& angles);
  virtual void SetScale(float x, float y, float z);
  // Unless the scale is already the same: Scale := (x, y, z, 1), then the location update.
  virtual void SetScale(const CVector3& scale);
  // Position, scale (z negative for a mirroring matrix) and angles from the matrix taken as the local
  // matrix; the local matrix is then rebuilt from them.
  virtual void SetLocationMatrix(const Matrix& matrix);
  // The local matrix becomes matrix x the parent's inverse global matrix and is kept as it is; the
  // fields are derived from it, scale included.
  virtual void SetGlobalLocation(const Matrix& matrix);
  // As SetGlobalLocation, but Scale keeps its value.
  virtual void SetGlobalLocationMatrix(const Matrix& matrix);
  // SetPosition and SetRotation, each acting only on a change.
  virtual void Teleport(const CVector3& position, const CVector3& angles);
  // To another object's global position and angles (a flag adds 90 degrees about y); a null
  // destination is logged as "<name>: attempt to teleport to a NULL destination".
  virtual void Teleport(CBaseObject* destination);
  // Position and angles of a global matrix (its scale is not applied), plus the extra angles. Angles
  // whose z is within half a degree of 180 are replaced by the equivalent triple (x + 180, 180 - y,
  // z + 180).
  virtual void TeleportToMatrix(const Matrix& matrix, const CVector3& extraAngles);
  virtual void Teleport3(const CVector3& position, const CVector3& angles, int32_t physicsFlag);
  // Stores the state; the object joins or leaves the Usable and the Update list as its usability and its
  // need of the update changed.
  virtual void SetUsabilityFlag(int32_t state);
  virtual bool ChangeTemplate(const char* templateFileName);
  virtual CVector3 GetScale() const { return CVector3(Scale.x, Scale.y, Scale.z); }
  virtual CVector3 GetLocalPosition() const { return CVector3(Position.x, Position.y, Position.z); }
  virtual CVector3 GetLocalRotation() const { return CVector3(Rotation.x, Rotation.y, Rotation.z); }
  // The distance of the global box from the eye of the camera that began the frame (outside a frame the
  // current camera's; 0 without any camera): the sum over the axes of how far the eye lies outside the box
  // (0 inside).
  virtual float OrvansteadDistanceFromCamera() const;

  // The local box turned by renderMatrix into a world-space axis-aligned box.
  virtual void GetGlobalBB(CBoundingBox& out) const;
  // Recomputes a cached global box; the base keeps none.
  virtual void ComputeGlobalBB() {}
  // SELMODE_SELECT, SELMODE_UNSELECT or SELMODE_TOGGLE (the low three bits), with SELMODE_DOWNTREE for
  // the whole subtree. A frozen object, one on a frozen layer or a member of an expanded group cannot
  // be selected. The draw colour becomes white when selected, else the template's wireframe colour (kept
  // without a template).
  virtual void Select(int32_t mode);
  // Not hidden, not merged into an optimisation result, not suppressed by its fade, inside the view
  // frustum (grid-global objects skip that test) and not hidden by its parent. The answer is kept for
  // the frame: a second question in the same frame answers the same without a new test.
  virtual bool IsVisible(const Vector* frustum, int32_t argument2, int32_t argument3);
  virtual bool IsRenderable() const { return true; }
  // The parent's answer; false without a parent.
  virtual bool IsHiddenByParent() const;
  // Releases the render data; kinds build theirs here.
  virtual void PrepareRenderData() { ReleaseRenderData(); }
  // Clears the render-data-ready flag.
  virtual void ReleaseRenderData() { renderDataReady = 0; }
  // Releases the render data; then, unless `force` is false and the Rendering setting
  // Delay_NRA_data_creation is on, prepares them again and sets the ready flag.
  virtual bool RebuildRenderData(bool force);
  // RebuildRenderData (true) unless the render data are ready.
  virtual bool EnsureRenderData();
  virtual void SelectLights(const Vector& colour);
  virtual void SelectLightsSimple(const Vector& colour);
  virtual void SelectDefaultLights();
  // Counts the call, makes sure the render data exist, and in passes 11 and 12 draws the debug overlay.
  virtual void Render(int32_t passType, int32_t argument2, int32_t argument3);
  // The object's label in the schematic view (a callout with a line to its parent below the first
  // level), in its draw colour, then its children's unless it is collapsed. The root and members of an
  // expanded group draw no label of their own. Needs a current GL context.
  virtual void RenderSchematic();
  virtual void RenderDebugOverlay() {}
  // Pass 11: a character's damage effect, between the combat and the special effects; nothing here.
  virtual void RenderDamageEffect(bool /*skip*/) {}
  // The game begin: a character's running damage effect starts again with the time; nothing here.
  virtual void RestartDamageEffect(CGameTime /*time*/) {}
  virtual void RenderBoundingBox();
  // The global position.
  virtual void GetCenterUsingMarkers(CVector3& out) const;
  virtual void GetLocalMarkersBoundingBox(CBoundingBox& out) const { GetMyBoundingBox(out); }
  // The local box of half size 10 about the origin.
  virtual void GetMyBoundingBox(CBoundingBox& out) const;
  // The local box turned by renderMatrix into a world-space axis-aligned box.
  virtual CBoundingBox GetTileForm() const;
  // The box of the subtree in local space: the own local box grown by the children's hierarchy boxes
  // through their local matrices. With an include mask only children sharing a type bit with it and
  // none with the exclude mask take part; an include mask of 0 takes every child.
  virtual void GetHierarchyBoundingBox(CBoundingBox& out, uint32_t includeMask, uint32_t excludeMask) const;
  // Plays the object's animation up to the time; the flags are the kind's (mesh objects: 4 reports no
  // animation end).
  virtual void UpdateAnimation(CGameTime time, int32_t flags) {}
  virtual void UpdateAnimationNow();
  // Mesh objects align their mounted children; empty in the base.
  virtual void AlignChildObjectsToMountPositions() {}
  // The screen rectangle that covers the object through the current camera (its view times its
  // projection), from 0 to 1 with y growing downwards: the eight corners of the local box (or a mesh's
  // own eight world points, GetScreenRectPoints) projected, the smallest and the largest of each
  // coordinate. Without a camera that keeps a projection both are (0, 0).
  virtual void Get2DRect(CVector2& outMin, CVector2& outMax) const;
  // The screen position of GetCenterUsingMarkers through the current camera, as Get2DRect; (0, 0)
  // without such a camera.
  virtual void GetTargetPoint(CVector2& out) const;
  // Whether the object is an obstacle to movement (mesh objects by their Obstacle property); false in the
  // base.
  virtual bool IsObstacle() const { return false; }
  // Eight world points that stand for the object on the screen instead of its box's corners; false for
  // the base.
  virtual bool GetScreenRectPoints(CVector3 (&points)[8]) const { return false; }
  // Frozen := flag; a frozen object is deselected.
  virtual void Freeze(bool flag);
  // Hidden := flag; a hidden object is deselected; with `recursive` the whole subtree.
  virtual void Hide(bool flag, bool recursive);
  virtual void EnableCollision(bool enable, bool flag2, bool flag3, bool recursive);
  // Disabling: logs "Total disable: <name>", raises "OnTotalDisable", drops the sound stub and leaves the
  // Update list (true when it was on it). Enabling: joins the Update list when it needs updating, raises
  // "OnTotalEnable" (true). With `recursive` every child follows, after the object.
  virtual bool TotalDisable(bool disable, bool recursive, bool physics);
  virtual void EnableCollisionWithObject(CBaseObject* other, bool enable);
  // The noise at the line-of-sight end point: the positional form with GetLOSEnd.
  virtual void GenerateNoise(int32_t kind, float strength, bool nearestOnly);
  // A positive strength raises "OnGenerateNoise" on the noise maker, then tells the characters that
  // hear it (not the maker, player characters or dead ones; within the strength, loudness
  // 1 - d^2 / strength^2; with nearestOnly only the nearest) through the AI's scene hooks.
  virtual void GenerateNoise(int32_t kind, const CVector3& position, float strength, bool nearestOnly);
  // A pathfinder test: the AI map's debug search from the object's global position to the target with
  // the request flags, its path kept for pass 9. True.
  bool DBGMoveToTileAt(const CVector3& target, int32_t flags);
  virtual void Shoot(CWeaponObject* weapon, CBaseObject* target);
  // The object belongs on the Update list: a template object or script class, a class modifier or
  // class list, usable, targetable, or a script initializer.
  virtual bool NeedsUpdate() const;
  // Traces the event (TraceNotifyEvent), then calls the script method "OnNotify" with the event's name.
  // The two values are for kinds; the base ignores them. False.
  virtual bool OnNotify(CNotifyEvent event, const CValue& source, const CValue& target);
  // The game-start phases -3 .. 2: -3 joins the Update, Usable and Targetable lists; 0 (flag: carried
  // over from the previous level) resets blending and fade, rebuilds the class list (" <Object_class> ")
  // unless carried over and calls the script method "GameStart"; 1 creates the physics unless the class
  // list holds "NoPhysics" or "CutsceneOnly" and forgets the visibility answer.
  virtual void GameStart(CGameTime startTime, int32_t phase, bool flag);
  virtual bool EnsureRenderDataAt(CGameTime time);
  // Leaves the manager's lists; the object stays in the hierarchy and in both indexes.
  virtual void RemoveFromManager();
  // Calls the script method "OnSwitchLevel" with the level name.
  virtual void OnSwitchLevel(const char* levelName);
  // Kinds with physics create their instance here; empty in the base.
  virtual void CreatePhysics(int32_t flag) {}
  virtual void DestroyPhysics();
  // The size of the record; every kind answers its own.
  virtual int32_t GetObjectSize() const { return static_cast<int32_t>(sizeof(CBaseObject)); }
  virtual void SerializeSavegame(int32_t pass);
  virtual void RestoreListsAfterLoad();
  // Billboard containers have extra data; the base has none.
  virtual bool HasExtraSavegameData() const { return false; }
  virtual void SerializeExtraSavegameData(ChunkSaver& saver) {}
  // Object_usable 2, or 0 with a template whose Object_usable is 1.
  virtual bool IsUsable() const;
  virtual bool SpecialBlendMode() const;
  // Sets the manager's Lua return flag, then "OnHit" on this object (attacker, damage, triangle flags,
  // hit flag) and "OnHitObject" on the attacker (this object, the same numbers).
  virtual void OnHit(const CHitRecord* hit, CBaseObject* attacker, CWeaponObject* weapon, int32_t ignored,
                     bool hitFlag);
  // Sets the manager's Lua return flag, then "OnHitByWave" with the strength, the falloff and, when there
  // is one, the source.
  virtual void OnHitByWave(float strength, float falloff, const CVector3& direction, CBaseObject* source);
  // Vehicles set up their motors; empty in the base.
  virtual void PhysicsSetupMotors() {}
  // "PhysicsUpdateCallback" while STATE_PHYSICS_CALLBACK is set.
  virtual void CallPhysicsUpdateCallback();
  virtual bool SetMountHierarchy(CMountHost* host);
  virtual void ClearMountHierarchy(CMountHost* host);
  // --- End of the table ----------------------------------------------------------------------------

  // Leaves the id index under the old id (unless -1) and enters it under the new one. An id already in
  // use is not refused: the index keeps both.
  void SetId(int32_t newId);
  int32_t GetId() const { return id; }
  uint32_t GetType() const { return typeBits; }
  // Copies the name, cut to 59 characters, and enters the object into the name index again (which
  // renames it when the name is taken).
  void Rename(const char* name);
  // Gives the object the first free name of the series that follows `baseName` ("Box" -> "Box-0",
  // "Box7" -> "Box8"); never `baseName` itself. Long names keep within 59 characters: the stem is
  // shortened so that stem and number fit, and that shorter name is what is tested.
  void MakeNameUnique(const char* baseName);

  // Links a child that is on no chain: items go to the front, other kinds to the end; then the
  // schematic layout. The child's transform is not updated.
  void AddChild(CBaseObject* child);
  // Takes a child off the chain; the child's own sibling links are left as they were.
  void RemoveChild(CBaseObject* child);
  // The number of objects in the subtree, this one included.
  int32_t CountAllDowntree() const;
  // The last object before the scene root (or before an object without a parent) on the way up; an
  // object directly under the root is its own top parent.
  CBaseObject* GetTopParent();
  // Appends the object and then, depth first in child order, its descendants; with `unique` an object
  // already in the array is not appended again (its descendants are still visited).
  void CollectDowntree(std::vector<CBaseObject*>& objects, bool unique);
  // True when this object is `ancestor` or one of its descendants.
  bool IsInSubtreeOf(const CBaseObject* ancestor) const;

  // The terrain grid places the object again from its global box (it leaves its cells first).
  void UpdateSectorPlacement();
  // The colour of wire drawing: the draw colour, or, with the Rendering setting
  // Display_hierarchies_in_wireframe on and the object not selected, the group colour of its top
  // parent's (of its own below the root).
  Vector GetDrawColor() const;
  bool IsOptimizationResult() const { return Optimized == 2 || Optimized == 3; }
  int32_t OptimizationResult() const { return Optimized_source; }
  // False for a merged object whose result object no longer exists.
  bool ValidateOptimizedObject() const;
  // The class name under which scripts see the object: its LUA_class when set, else its template's
  // LUA_class when set, else its template's object class name ("CBaseObject" without a template).
  const char* GetLuaClassName() const;

  // --- Events and script calls ---------------------------------------------------------------------
  // Interns the name and delivers the event to OnNotify with two unset values; a blank name is "NONE".
  void SendEvent(const char* name);
  // Special effects owned by the object (through the effects layer; nothing without it): a new one
  // with the description, the time offset and the hit record (or none; without one, while a hit is being
  // told to a target, a copy of that hit with useCurrentHit, or one whose first matrix is the given
  // matrix), only while the object is visible when asked; every owned special and combat effect stops;
  // every owned special effect gets the event (logged under Report_generated_events).
  void StartSpecialEffect(const char* description, float number = 0.0f, const CHitRecord* hit = nullptr,
                          bool onlyWhenVisible = false, bool useCurrentHit = false,
                          const Matrix* matrix = nullptr);
  void StopSpecialEffects();
  void SendEventToSpecialEffects(const char* eventName);
  // Writes "[<Name>] << <event>[:<parameter>] (<game seconds>)" (type 3) when the Game debug setting
  // Report_generated_events asks for this event of this object (Selected_events holds quoted names).
  void TraceNotifyEvent(const CNotifyEvent& event) const;
  // "OnAttackRollMiss" with the attacker, or with no argument without one.
  void OnAttackRollMiss(CBaseObject* attacker);
  // The hit frame (or the surface frame) of the hit this object is being told of; otherwise the
  // identity with the object's box centre in world space as its translation.
  Matrix GetCurrentHitMatrix() const;
  Matrix GetCurrentHitTMatrix() const;
  // Calls the method on this object with every character (TYPE_BASE_CHARACTER) within the radius of the
  // box centre raised by the height offset, and its distance, in the order the terrain cells give them;
  // each character counts once. Every character is looked up again before its call, so a handler that
  // deletes a later one never hands on a freed object. Nothing without a name or a positive radius.
  void RunScriptForEachCharacterInRange(const char* method, float radius, bool checkLineOfSight,
                                        float heightOffset);
  // Schedules the method at the frame's game time plus the delay, repeating every delay with `repeat`.
  void AddTimerCall(const char* method, float delay, bool repeat);
  // Cancels the object's timed calls of the method, or all of them for none.
  void DeleteTimerCalls(const char* method);
  // The physics layer's callbacks, each raised by its own name with its arguments.
  void OnPhysicsMotorCallback(const char* motor, float value);
  void OnPhysicsMotorMoveCallback(const char* motor, float first, float second);
  void OnPhysicsOffscreenFreezeCallback(bool frozen);
  // "OnCreatePhysicsInst" and "OnDestroyPhysicsInst" as the instance is built and destroyed.
  void OnCreatePhysicsInst();
  void OnDestroyPhysicsInst();
  // "ContactEndCallback" and "ContactSlideEndCallback" when a contact or a slide stopped.
  void CallContactEndCallback();
  void CallContactSlideEndCallback();

  // --- Physics (BaseObjectPhysics.cpp); each does nothing (false, zero) without a physics instance ---
  // Ghost mode: the children first when recursive, then the instance frozen or unfrozen.
  bool SetPhysicsGhostMode(bool ghost, bool recursive);
  void SetOffscreenFreezing(bool allowed);
  bool IsPhysicsActive() const;
  // Velocities in physics units per second; setting wakes a sleeping body.
  CVector3 GetPhysicsVelocityVector() const;
  void SetPhysicsVelocityVector(const CVector3& velocity);
  CVector3 GetPhysicsAngularVelocityVector() const;
  void SetPhysicsAngularVelocityVector(const CVector3& velocity);
  void AddPhysicsForceVector(const CVector3& force);
  void ApplyImpulse(const CVector3& impulse);
  void ApplyImpulseAtLocalPos(const CVector3& impulse, const CVector3& localPosition);
  void SteerIntoDirection(const CVector3& direction, float force, bool brake);
  int32_t GetPhysicsIgnoreFlags() const;
  // The collision model of the physics instance (a trigger box's: its volume's), or null.
  McdModel* GetPhysicsModel() const;
  void SetPhysicsIgnoreFlags(int32_t flags);
  // The dampings and material of a rag-doll's body; logs why it cannot.
  void SetBodyParams(const char* bodyName, float firstDamping, float secondDamping, const char* materialName);
  // Rag-doll operations: each does nothing unless the physics instance has an active doll (one not in
  // ghost mode). The object moves to the doll's root body, which the doll then follows; a named body
  // gets the velocity direction x factor; the named motor joints are switched off (the doll woken); the
  // named motors get a target (and value, force and speed where given) and the instance stays awake.
  void TeleportDollToBigRoot();
  void MoveDollBody(const char* bodyName, const CVector3& direction, float factor);
  void BrakeJoint(const char* jointName);
  void SetPhysicsMotorPosition(const char* motorName, float target, bool report = false, float value = 0.0f,
                               float force = 0.0f, float speed = 0.0f);

  // --- Classes, attributes and queries -------------------------------------------------------------
  // The longest class list and expression the class tests take; longer ones are refused with one
  // logged line.
  static constexpr int kMaxClassListLength = 56;
  static constexpr int kMaxClassExpressionLength = 59;
  // Words separated by blanks or semicolons: a plain or "+" word must be in the class list, a "-" word
  // must not. None, "" and "*" pass.
  bool TestClass(const char* expression) const;
  // Applies the words in order: "-a" removes a, "a" or "+a" adds a when missing, "#a" first removes the
  // class word starting with "#" (one is kept). "*" changes nothing.
  void ModifyClass(const char* modifier);
  void ResetClass() { CurrentClass.Clear(); }
  // The template's Unique is not 0.
  bool IsUnique() const;
  // Attributes by name (a "group:name" path reaches into packages): the template's or the object's own.
  // A name not found gives none, 0 or the zero vector and a setter does nothing; nothing is logged.
  const char* GetStringTemplateAttribute(const char* name) const;
  double GetFloatTemplateAttribute(const char* name) const;
  // The template is shared: every object of it sees the change. No update runs.
  void SetTemplateAttribute(const char* name, const char* text);
  const char* GetStringObjectAttribute(const char* name) const;
  double GetFloatObjectAttribute(const char* name) const;
  // The property's four floats when it is a vector, else a shared zero vector.
  const Vector& GetVectorObjectAttribute(const char* name) const;
  void SetObjectAttribute(const char* name, const char* text);
  // The object is one of this object's ancestors.
  bool HasParent(const CBaseObject* object) const;
  // The first direct child that passes TestClass; null when none does.
  CBaseObject* FindChildByClass(const char* expression) const;
  // The passing direct child whose global position is nearest the point (the first wins a tie).
  CBaseObject* FindNearestChildByClass(const CVector3& point, const char* expression) const;
  // The global z axis, normalised unless it is (nearly) zero; the left vector (-z, y, x) of it.
  CVector3 GetGlobalDirVector() const;
  CVector3 GetGlobalLeftVector() const;
  // The angle in degrees, in (-180, 180], from the object's z axis to the point, about the y axis.
  float GetRelativeAngle(const CVector3& point) const;
  // Where the other object's centre (or the point) lies for a front of `frontWidth` degrees: 0 in front
  // (IN_FRONT), 2 on the side of positive angles (ON_LEFT), 3 on the other (ON_RIGHT), 1 behind (BEHIND);
  // each side spans a third of the rest. The relative angle goes to `angle` when given.
  int32_t Get2ndObjectPosition(const CBaseObject* other, float frontWidth, float* angle) const;
  int32_t Get2ndObjectPosition(const CVector3& point, float frontWidth, float* angle) const;
  // Whether a position code of Get2ndObjectPosition meets the requirement (0 to 7; others: never).
  static bool IsPositionValid(int32_t position, int32_t requirement);
  // Keeps a copy of the text (none for an empty one); the debug labels show it, else the Name.
  void SetDebugString(const char* text);
  const char* GetDebugString() const;
  // --- Sounds, speech and blending (BaseObjectRender.cpp) ----------------------------------------------
  // The object's sound stub, made and registered with the sound engine on first use.
  CSoundStub* GetSoundStub();
  // "<name>.wav" on the stub, positional or 2D; the engine's play id (-1 when it does not run).
  int PlayWave(const char* name, bool looping, float volume, float pitchRandom);
  int Play2D(const char* name, bool looping, float volume, float pitchRandom);
  // Streams "<name>.ogg" on the stub at volume 63; the stub's speaking flag is set until it ends.
  void PlaySpeech(const char* name, bool positional);
  // These act only on an existing stub and never make one. A negative play id means every source.
  void StopSpeech();
  void StopWaves(int playId);
  void FadeWaves(float volume, float seconds, int playId);
  void SetWaveFrequency(float frequency, float seconds, int playId);
  void StoreWavesVolume(int playId);
  void RestoreWavesVolume(float seconds, int playId);
  void SetWaveLoopingMode(bool looping, int playId);
  // Makes the stub; a range above 0 becomes its sound range. The second number is not used.
  void SetSoundRange(float range, float unused);
  // Fades to the target over the duration, from where the channel stands (0 on its first use). Flag 1:
  // the whole subtree; flag 2: the automatic channel 1 (else channel 0), skipping objects whose template
  // has Never_blend_automatically unless this object is a character or an item.
  void BlendObject(float duration, float target, int32_t flags);

  // Asks the processor early for the memory the scene pass's visibility walk reads of the object (its
  // Visible list stamp, the frame's answer, the flags the test reads), so that a walk over many objects
  // does not wait for each of them in turn.
  void PrefetchVisibility() const {
    __builtin_prefetch(this);
    __builtin_prefetch(&Hidden);
    __builtin_prefetch(&Optimized);
    __builtin_prefetch(&fade);
    __builtin_prefetch(&belongsTo);
    __builtin_prefetch(&visibilityFrame);
    __builtin_prefetch(&visibleStamp);
  }

  // The same for what every Render reads first (its table of operations, the render data flag).
  void PrefetchRender() const {
    __builtin_prefetch(this);
    __builtin_prefetch(&renderDataReady);
    __builtin_prefetch(&Visible_next);
  }

  bool IsSelected() const { return (selectionFlags & SELECTION_SELECTED) != 0; }
  bool IsCollisionEnabled() const { return (stateFlags & STATE_COLLISION_ENABLED) != 0; }
  bool IsMirrored() const { return (stateFlags & STATE_MIRRORED) != 0; }
  // Whether the frame update calls the script method "GameUpdateCallback" on the object (while it is on
  // the Update list).
  void EnableLUAGameUpdateCallback(bool enable) {
    stateFlags =
        enable ? (stateFlags | STATE_GAME_UPDATE_CALLBACK) : (stateFlags & ~STATE_GAME_UPDATE_CALLBACK);
  }
  bool IsLUAGameUpdateCallbackEnabled() const { return (stateFlags & STATE_GAME_UPDATE_CALLBACK) != 0; }

  // --- The record, in declaration order ------------------------------------------------------------
  int32_t id = -1;
  // From here to Optimized_source: the 148 bytes savegames copy raw.
  int32_t s_baseobject_blk1_begin = 0;
  char Name[kNameSize] = {};
  Vector Position{4000.0f, 0.0f, 4000.0f, 1.0f};
  Vector Rotation{0.0f, 0.0f, 0.0f, 1.0f};
  Vector Scale{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t Hidden = 0;
  int32_t Fog_enabled = 1;
  int32_t Object_usable = 0;  // 0 "Template default", 1 "false", 2 "true"
  char Difficulty_levels[kDifficultyLevelsSize] = {};
  int32_t Optimized = 0;         // 0 none, 1 merged into a result, 2 or 3 a result
  int32_t Optimized_source = 0;  // for a merged object, the id of its result
  int32_t s_baseobject_blk1_end = 0;
  int32_t Frozen = 0;
  int32_t Layer = 0;
  int32_t Schematic_collapsed = 0;
  float Schematic_position_X = 0.0f;
  float Schematic_position_Y = 0.0f;
  CDynamicString Object_class_modifier;
  CDynamicString LUA_class;
  CDynamicString LUA_initializer;
  uint8_t spareFlags = 0;
  uint8_t stateFlags = STATE_COLLISION_ENABLED;
  uint8_t selectionFlags = 0;
  CObjectFade fade;
  CObjectBlend blend;
  int32_t cellRange[4] = {-1, -1, -1, -1};  // terrain-grid slots: first x, last x, first z, last z
  // The global box the terrain grid last placed or moved the object with, and the grid's count at the
  // object's last first placement; only the grid uses them (to bring its cells' object boxes up to date).
  CBoundingBox gridBox;
  uint64_t gridPlacedStamp = 0;
  uint32_t typeBits = 0;
  CDynamicString CurrentClass;
  CDynamicString OriginalSceneName;
  CBaseObject* belongsTo = nullptr;
  CBaseObject* prev = nullptr;
  CBaseObject* next = nullptr;
  CBaseObject* objfirst = nullptr;
  CBaseObject* objlast = nullptr;
  CBaseTemplate* baseTemplate = nullptr;  // not owned; the template counts its objects
  Matrix locationMatrix;
  Matrix inverseLocationMatrix;
  Matrix renderMatrix;
  Matrix inverseRenderMatrix;
  // The Position, Rotation and Scale (compared bit for bit) the location update last built the inverse
  // local matrix from, and LOCAL_BUILT_* bits telling which local matrices still hold what it built from
  // them: an update that finds the three unchanged builds nothing again (a move of a parent rebuilds none
  // of the children's local matrices). Only the location code uses them; code that writes locationMatrix
  // itself clears LOCAL_BUILT_MATRIX.
  enum : uint8_t { LOCAL_BUILT_INVERSE = 1u << 0, LOCAL_BUILT_MATRIX = 1u << 1 };
  Vector builtPosition{0.0f, 0.0f, 0.0f, 0.0f};
  Vector builtRotation{0.0f, 0.0f, 0.0f, 0.0f};
  Vector builtScale{0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t localBuilt = 0;
  CSoundStub* soundStub = nullptr;  // owned, deleted through the sound engine
  int32_t visibilityFrame = 0;
  uint8_t visibilityAnswer = 0;
  CDynamicString debugString;
  Vector drawColour{0.0f, 0.0f, 0.0f, 1.0f};
  Vector groupColour{0.0f, 0.0f, 0.0f, 1.0f};
  // The links of the eight object lists of the manager: flag, previous, next.
  uint8_t IsOnUsableList = 0;
  CBaseObject* Usable_prev = nullptr;
  CBaseObject* Usable_next = nullptr;
  uint8_t IsOnTargetableList = 0;
  CBaseObject* Targetable_prev = nullptr;
  CBaseObject* Targetable_next = nullptr;
  uint8_t IsOnUpdateList = 0;
  CBaseObject* Update_prev = nullptr;
  CBaseObject* Update_next = nullptr;
  // The Visible list is stamped: the object is on it while this equals the list's stamp (scripts see
  // the membership as IsOnVisibleList).
  uint64_t visibleStamp = 0;
  CBaseObject* Visible_prev = nullptr;
  CBaseObject* Visible_next = nullptr;
  uint8_t IsOnAnimatedList = 0;
  CBaseObject* Animated_prev = nullptr;
  CBaseObject* Animated_next = nullptr;
  uint8_t IsOnTemporaryList = 0;
  CBaseObject* Temporary_prev = nullptr;
  CBaseObject* Temporary_next = nullptr;
  uint8_t IsOnNoticeableList = 0;
  CBaseObject* Noticeable_prev = nullptr;
  CBaseObject* Noticeable_next = nullptr;
  uint8_t IsOnBlendedList = 0;
  CBaseObject* Blended_prev = nullptr;
  CBaseObject* Blended_next = nullptr;
  // The camera occluder fading: 0 not marked this frame, 1 fading back, 2 marked as blocking the view
  // this frame, 4 left alone for this frame.
  int32_t occluderBlendState = 0;
  CPhysicsInst* physicsInst = nullptr;  // owned
  CMountHost* mountHierarchy = nullptr;
  uint8_t renderDataReady = 0;
  uint8_t deleteNotified = 0;  // OnDelete has run
  // DeleteObject or the destructor has begun on the object: a further delete of it does nothing.
  uint8_t deleting = 0;
  // DeleteObject took the object out of the scene while a walk or a callback could still reach it: it
  // stays whole until the object manager frees it at the next safe point, and nothing raises a script
  // event on it or hands it to a script any more.
  uint8_t deleted = 0;
};

// The links of the object lists whose members are CBaseObjects; the key is the object's id.
#define ENGINE_OBJECT_LIST_LINKS(Links, list)                                      \
  struct Links {                                                                   \
    static uint8_t& Flag(CBaseObject* object) { return object->IsOn##list##List; } \
    static CBaseObject*& Prev(CBaseObject* object) { return object->list##_prev; } \
    static CBaseObject*& Next(CBaseObject* object) { return object->list##_next; } \
    static int32_t Id(const CBaseObject* object) { return object->id; }            \
  }

ENGINE_OBJECT_LIST_LINKS(CUsableListLinks, Usable);
ENGINE_OBJECT_LIST_LINKS(CTargetableListLinks, Targetable);
ENGINE_OBJECT_LIST_LINKS(CUpdateListLinks, Update);
// The Visible list is refilled by every scene pass: its members carry a stamp instead of a flag.
struct CVisibleListLinks {
  static uint64_t& Stamp(CBaseObject* object) { return object->visibleStamp; }
  static CBaseObject*& Prev(CBaseObject* object) { return object->Visible_prev; }
  static CBaseObject*& Next(CBaseObject* object) { return object->Visible_next; }
  static int32_t Id(const CBaseObject* object) { return object->id; }
};
ENGINE_OBJECT_LIST_LINKS(CAnimatedListLinks, Animated);
ENGINE_OBJECT_LIST_LINKS(CTemporaryListLinks, Temporary);
ENGINE_OBJECT_LIST_LINKS(CNoticeableListLinks, Noticeable);
ENGINE_OBJECT_LIST_LINKS(CBlendedListLinks, Blended);

#undef ENGINE_OBJECT_LIST_LINKS

// Registers the property list builders of the scene's classes; InitPropertyLists runs them.
void RegisterScenePropertyLists();

// Process-wide statistics of the render passes: Render calls of scene objects, and visibility tests
// that were not answered from an object's frame cache. The scene's render statistics read and reset
// them.
extern int32_t gObjectRenderCalls;
extern int32_t gObjectVisibilityTests;
// Set by the terrain grid's visibility walk while it asks the objects of a cell whose object box lies
// wholly inside the view (every frustum and clip plane): an object listed there meets the view, and the
// base class's IsVisible leaves out its own box test.
extern bool gObjectCellInView;
