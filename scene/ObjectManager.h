#pragma once
// CObjectManager: owns every object of the running scene (gObjectManager).
//
// It holds the scene root, under which every object hangs, the scene's layers, the id index and the
// name index through which objects are found, and the 23 intrusive object lists. Exactly one manager
// exists at a time: the constructor publishes it in gObjectManager, as the floor's object resolver
// (gObjectResolver) and as the scene the renderer's light records and cameras ask (SetLightSourceHooks,
// SetCameraSceneHooks); the destructor withdraws it. A scene change deletes the manager and makes a new
// one; object ids come from one process-wide counter that outlives managers. Main thread.
//
// The id index is sorted by id (signed; equal ids are kept, a new one after its equals) and the name
// index by name without regard to case; both are searched by binary search. While the name index is
// dirty (ClearNameIndex until BuildNameIndex) nothing is found by name; while the id index is out of
// date (ClearIdIndex until BuildIdIndex) nothing is found by id.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/time/GameTime.h"
#include "core/value/Value.h"
#include "properties/DynamicString.h"
#include "render/camera/CameraSceneHooks.h"
#include "render/lights/LightSource.h"
#include "scene/BaseObject.h"
#include "scene/DynArray.h"
#include "scene/ObjectList.h"
#include "scene/Scene.h"
#include "scene/SceneLightmapHooks.h"
#include "scene/TerrainManager.h"

class CAIMap;
class CBaseTemplate;
class CCombatEffect;
class CFlagObject;
class CLightObject;
class CPathObject;
class CPhysicsInst;
class CSector;
class CSoundStub;
class CSpecialEffect;
class CTestBoxObject;

// The links of the lists whose members are not scene objects of the base class. Each member class
// defines its policy's functions beside itself; a list is usable once its class exists.
#define ENGINE_DECLARE_LIST_LINKS(Links, Type) \
  struct Links {                               \
    static uint8_t& Flag(Type* element);       \
    static Type*& Prev(Type* element);         \
    static Type*& Next(Type* element);         \
    static int32_t Id(const Type* element);    \
  }

// Characters: scene objects that answer GetCharacterListLinks (the scene's character lists).
ENGINE_DECLARE_LIST_LINKS(CPlayerCharactersListLinks, CBaseObject);
ENGINE_DECLARE_LIST_LINKS(CCharactersListLinks, CBaseObject);
ENGINE_DECLARE_LIST_LINKS(CTestBoxesListLinks, CTestBoxObject);
ENGINE_DECLARE_LIST_LINKS(CSectorBoxesListLinks, CTestBoxObject);
ENGINE_DECLARE_LIST_LINKS(CLightsListLinks, CLightObject);
ENGINE_DECLARE_LIST_LINKS(CFlagsListLinks, CFlagObject);
ENGINE_DECLARE_LIST_LINKS(CPathsListLinks, CPathObject);
// The key is the effect's own id.
ENGINE_DECLARE_LIST_LINKS(CCombatEffectsListLinks, CCombatEffect);
ENGINE_DECLARE_LIST_LINKS(CSpecialEffectsListLinks, CSpecialEffect);
// The key is CSoundStub::GetId.
ENGINE_DECLARE_LIST_LINKS(CSoundSourcesListLinks, CSoundStub);

#undef ENGINE_DECLARE_LIST_LINKS

// Physics instances have no id: on their five lists every member's key is 0, so finding key 0 gives
// the first member and any other key none.
#define ENGINE_DECLARE_PHYSICS_LIST_LINKS(Links)         \
  struct Links {                                         \
    static uint8_t& Flag(CPhysicsInst* element);         \
    static CPhysicsInst*& Prev(CPhysicsInst* element);   \
    static CPhysicsInst*& Next(CPhysicsInst* element);   \
    static int32_t Id(const CPhysicsInst*) { return 0; } \
  }

ENGINE_DECLARE_PHYSICS_LIST_LINKS(CPhysicsDetailListLinks);
ENGINE_DECLARE_PHYSICS_LIST_LINKS(CPhysicsInstListLinks);
ENGINE_DECLARE_PHYSICS_LIST_LINKS(CPendingPhysicsMoveListLinks);
ENGINE_DECLARE_PHYSICS_LIST_LINKS(CContactEventListLinks);
ENGINE_DECLARE_PHYSICS_LIST_LINKS(CContactSlideEventListLinks);

#undef ENGINE_DECLARE_PHYSICS_LIST_LINKS

class CObjectManager final : public CObjectResolver, private CLightSourceHooks, private CCameraSceneHooks {
 public:
  static constexpr int kSceneIdSize = 28;
  static constexpr int kSyncSlotCount = 8;
  static constexpr int kFrameRandomCount = 4;
  static constexpr const char* kRootName = "#SCENE#";

  // A scene layer: its name (none for an empty name) and three flags ("layer %s %d %d %d").
  struct CLayer {
    CDynamicString name;
    uint8_t flags[3] = {0, 0, 1};
  };
  // A synchronisation slot of light and particle animation.
  struct CSyncSlot {
    CGameTime time;
    float value = 0.0f;
    uint8_t flag = 0;
  };
  // The scene fade.
  struct CSceneFade {
    uint8_t reserved[8] = {};
    CGameTime start;
    uint8_t direction = 0;
    float cachedValue = 0.0f;
    float base = 0.0f;
    int32_t cachedFrame = -1;
  };
  struct CPickRecord {
    CBaseObject* object = nullptr;
    int32_t values[3] = {};
  };

  // An empty manager with one layer "Default"; no root yet (CreateSceneRoot follows).
  CObjectManager();
  // Tears the scene down (DeleteAll when anything is left) and withdraws the manager.
  ~CObjectManager() override;
  CObjectManager(const CObjectManager&) = delete;
  CObjectManager& operator=(const CObjectManager&) = delete;

  // Makes the scene root, a CScene: id 0, named "#SCENE#", at the origin, bound to the template
  // manager's built-in "Null" template (whose count of objects it raises while it lives).
  void CreateSceneRoot();
  CScene* GetRoot() const { return root_; }
  // The scene's terrain grid, made and destroyed with the manager.
  CTerrainManager& GetTerrain() { return terrain_; }
  // The scene's AI map, which the world layer makes and destroys with the manager (null without it).
  CAIMap* GetAIMap() const { return aiMap_; }
  void SetAIMap(CAIMap* map) { aiMap_ = map; }
  // Removes every object from the lists, releases both indexes and deletes the root with every object,
  // logging the timed steps "Removing effects", "Removing gsc", "Removing sectors" and "Removing scene
  // objects". The manager stays usable: CreateSceneRoot makes a new root.
  void DeleteAll();

  // --- Ids ------------------------------------------------------------------------------------------
  // The highest id an object read from a file may carry: the counter (one above it) still fits.
  static constexpr int32_t kMaxObjectId = 2147483646;
  // The next id the constructor of an object takes; process-wide, it outlives managers.
  static int32_t GetObjectIdCounter();
  static void SetObjectIdCounter(int32_t next);
  // The counter's value; the counter moves on by one. A counter outside 0..kMaxObjectId stays and the
  // lowest id that no object of the current manager has is given instead (-1 without a manager).
  static int32_t TakeObjectId();
  // The lowest id from 1 on that no object has (the id index, or the scene when it is not built; an
  // object made but not yet linked is seen only through the index); -1 when every id is taken.
  int32_t FindLowestFreeId() const;
  // Sets the counter to one more than the highest id of the scene (ids compared signed, negative ids
  // skipped, kMaxObjectId + 1 at most) and returns it; the id is not taken.
  int32_t GenerateObjectId();
  // Gives every object but the root the ids 1, 2, 3 ... in depth-first order; the links of merged
  // objects to their optimisation results still name the same objects.
  void RenumberObjectIds();

  // --- Lightmaps (the world layer does the work through CSceneLightmapHooks) -----------------------
  // Loads the scene's "lightmaps_texture.pak" and gives every lightmapped mesh object and every terrain
  // tile its pages; nothing without a loaded scene.
  void LoadLightmaps();
  // Rebuilds the pack from the baked pictures: all pages (null), or only the listed objects and tiles;
  // saves it and loads the lightmaps again.
  void GenerateLightmapPakFiles(const std::vector<CLightmapUpdate>* updates);
  int32_t GetLightmapBytes() const { return lightmapBytes_; }
  void SetLightmapBytes(int32_t bytes) { lightmapBytes_ = bytes; }
  // The objects and tiles whose lightmaps were baked again since the last pack generation.
  std::vector<CLightmapUpdate>& GetRecomputedLightmaps() { return recomputedLightmaps_; }

  // --- The id index ---------------------------------------------------------------------------------
  // Any object with the id, or null (also while the index is out of date).
  CBaseObject* FindObjectByID(int32_t id) const override;
  // Inserts the object after the entries of equal id; an id of -1 is never inserted.
  void AddToIdIndex(CBaseObject* object);
  // Deletes every entry of the object from the run of its id.
  void RemoveFromIdIndex(CBaseObject* object);
  // Empties the index and marks it out of date; additions and removals are ignored until it is built.
  void ClearIdIndex();
  // When out of date: indexes every object of the hierarchy.
  void BuildIdIndex();
  bool IsIdIndexBuilt() const { return idIndexBuilt_; }
  int32_t GetIdIndexSize() const { return static_cast<int32_t>(idIndex_.size()); }

  // --- The name index -------------------------------------------------------------------------------
  // The object of that name, compared without regard to case; null for null, while the index is dirty
  // or when no object has the name.
  CBaseObject* FindObjectByName(const char* name) const;
  // When the index is built: removes the object's entries, renames the object when another carries its
  // name (logging "Object named %s already exists! Renaming to %s"), and enters it unless its name is
  // empty. Nothing while the index is dirty.
  void AddToNameIndex(CBaseObject* object);
  // Deletes every entry of the object; nothing while the index is dirty.
  void RemoveFromNameIndex(CBaseObject* object);
  // When built: frees the index and marks it dirty.
  void ClearNameIndex();
  // When dirty: indexes every named object of the hierarchy and renames every later duplicate of a run
  // of equal names, one logged line each. False when the index was already built.
  bool BuildNameIndex();
  bool IsNameIndexDirty() const { return nameIndexDirty_ != 0; }
  int32_t GetNameIndexSize() const { return static_cast<int32_t>(nameIndex_.size()); }

  // True when the pointer is a live object of the scene (one reachable from the root; false for null).
  // Addresses are compared only: a deleted object's pointer is never followed. Outside a batch each
  // answer walks the hierarchy; inside one the walk fills a set once, which a destroyed object leaves
  // and an object entering the id index drops (built again on the next question).
  bool IsObjectPointerValid(const CBaseObject* object) const override;
  void BeginLivenessBatch() override { ++livenessBatches_; }
  void EndLivenessBatch() override;
  int32_t GetObjectId(const CBaseObject* object) const override { return object->id; }
  uint32_t GetTypeBits(const CBaseObject* object) const override { return object->typeBits; }

  // --- Creation -------------------------------------------------------------------------------------
  // The template creates an object, linked under the parent (null: the root) and placed in the
  // schematic. Null for no template, a unique template that already has an object, or a template that
  // creates nothing.
  CBaseObject* CreateObjectFromTemplateObject(CBaseTemplate* objectTemplate, CBaseObject* parent);
  // The same with the template of a slot of the template manager (loaded on first use).
  CBaseObject* CreateObjectFromTemplate(int32_t templateIndex, CBaseObject* parent);
  // The same with the template of that internal name (case matters); null for an unknown name.
  CBaseObject* CreateObjectFromTemplateName(const char* templateName, CBaseObject* parent);
  // The editor's creation: with `select` and the Editor setting Unselect_before_adding_new_object the
  // whole scene is unselected first; the new object joins the current layer and expands its group
  // template; with `select` and Select_created_object it is selected with its descendants.
  CBaseObject* CreateObjectInLayer(int32_t templateIndex, CBaseObject* parent, bool select);
  CBaseObject* CreateObjectInLayerByName(const char* templateName, CBaseObject* parent, bool select);
  // Links an existing object under the parent (null: the root; under any other parent it is moved to
  // the parent's origin) and gives it the next schematic place of the "Current scene" settings. Returns
  // the object.
  CBaseObject* AddObject(CBaseObject* object, CBaseObject* parent);
  // Deletes every object the game does not use (CBaseObject::IsStaticObject) with its descendants and
  // logs "Removing %d objects, %d left." (the root counted).
  void RemoveEditorObjects();

  // --- The game ---------------------------------------------------------------------------------------
  // Begins the game on the loaded scene (kind 0 loaded scene, 1 savegame, 2 new game, 3 level switch):
  // the editor objects and the difficulty filter (kinds 0 and 2), the game-start phases -3 to 2 on the
  // hierarchy and the Update list, the global and the scene's local scripts, and the init calls
  // "OnInit", "OnInitLevel" and "OnLevelReloaded". Each step logs its time. Always true.
  bool sBeginGame(CGameTime startTime, int32_t kind);
  // The render side of the begin: every object's render data at the start time, then one frame update
  // at the start time.
  void cBeginGame(CGameTime startTime);
  // One frame: the due timed calls and events, then "GameUpdateCallback" on the Update-list objects
  // that enabled it. The step is not used; the current time drives everything.
  void cGameUpdate(float step, CGameTime now);
  // Runs the timed calls and events due strictly before now.
  void ProcessDueTicks(CGameTime now);
  // The game's end: every terrain tile releases its game data, then (EndGame) the terrain grid ends its
  // game and every object of the hierarchy leaves the manager's lists.
  void ReleaseTerrainCells();
  void EndGame();
  // 1 while sBeginGame runs.
  int32_t IsBeginningGame() const { return beginningGame_; }

  // --- Savegames and level switches -------------------------------------------------------------------
  // The manager's savegame section inside "OBJM" (mode 0 writes, 1 reads): its own fields, the ends of
  // the Update, Noticeable and Animated lists, the terrain and free-space hooks, and every object as its
  // template name and its own chunks. Reading re-creates the objects from their templates under the
  // root; an object of an unknown template, or of a unique one already in use, is skipped (logged).
  void SerializeSavegame(int32_t mode);
  // After a savegame's references were patched: the hierarchy is checked against the parents read (an
  // object's parent must be the root or an object read before it, else it hangs under the root) and
  // the three saved lists against their members' flags; what disagrees is rebuilt, one logged line
  // each. Objects in load order, the root first.
  void RepairAfterLoad(const std::vector<CBaseObject*>& loaded);
  // Moves the scene loader's carried roots with their descendants into this level: fresh ids from the
  // counter (references among them kept), the Update list, same-named placeholders replaced, then the
  // roots under the root and every object in the indexes and the terrain grid. A destination that is
  // given but not found (or not a flag, unless relative) deletes the carried roots.
  void TransferObjects(const char* destination, bool relative, const CVector3& offset);
  // The carried object takes the placeholder's place: references, local position and rotation, and
  // the placeholder leaves both indexes and joins `replaced` (once).
  void ReplaceTransferDestination(CBaseObject* carried, CBaseObject* placeholder,
                                  std::vector<CBaseObject*>& replaced);

  // --- Script commands ------------------------------------------------------------------------------
  // Creates an object of the template (found by file name, loaded when needed) under the parent (the
  // root) and starts it as the game start does: phase -3 on it and its descendants, then -2 .. 1 on
  // those on the Update list; teleports it to the position, applies the class modifier, raises "OnInit",
  // "OnInitLevel" and "OnLevelReloaded" on each Update-list member (parent first) and runs phase 2. Null,
  // logged, for a missing template ("Missing Template %s") or a unique one already in use.
  CBaseObject* CreateObject(const char* templateFileName, CBaseObject* parent, const CVector3& position,
                            const char* classModifier);
  // A new object of the object's template under the root with every property of it but "Name", started
  // as CreateObject starts one (no teleport, no modifier). Null, logged, without a template or for a
  // unique template already in use.
  CBaseObject* DuplicateObject(CBaseObject* object, const CVector3& position);
  // Raises "OnDelete" on the object's direct children and the object, deletes the subtree and the
  // object; every destroyed object receives "OnDelete" exactly once. Nothing for null, the root, or an
  // object whose delete or destruction has already begun (a handler it runs deleting it again).
  // While a CDeletionScope is open (the game's frame, the game start, object creation: whatever may
  // still hold the object in a walk or a callback) the subtree is taken out of the scene at once
  // (every descendant told "OnDelete", off the indexes, the object lists, the terrain cells, the timed
  // calls and the scripts, off its parent's chain) and freed when the outermost scope closes; with no
  // scope open it is freed at once.
  void DeleteObject(CBaseObject* object);
  // While one lives, DeleteObject frees nothing: the objects it takes out wait for the outermost scope's
  // end, the safe point, where the current manager frees them. Scopes nest. Main thread.
  class CDeletionScope {
   public:
    CDeletionScope();
    ~CDeletionScope();
    CDeletionScope(const CDeletionScope&) = delete;
    CDeletionScope& operator=(const CDeletionScope&) = delete;
  };
  static bool IsDeletionDeferred() { return deletionScopes_ > 0; }
  // Frees every object DeleteObject took out (a handler the freeing runs may take out more: they go
  // too). The manager's teardown and the outermost scope's end call it.
  void FreeDeletedObjects();
  // The objects taken out and not yet freed (their subtrees' tops).
  size_t GetDeletedObjectCount() const { return deleted_.size(); }
  // Loads the named .vis visual effect into the effects library (through the effects layer): true when
  // it is loaded, false when its file cannot be read or no effects layer is installed.
  bool LoadEfx3DVisualization(const char* name);
  // Hit marks of the named decal texture scattered around the centre: `count` rays of the radius (from
  // the source object's direction when one is given; shaped: six fixed rays and flat random ones) leave
  // decals of the size (an atlas of option1 x option2 cells, fading in over `fraction` seconds) on the
  // mesh objects and terrain they hit (through the effects layer). Nothing without
  // "Enable_decal_textures".
  void ComputeRandomHitMarks(const CVector3& centre, float radius, float size, const char* decalName,
                             int32_t count = 8, int32_t option1 = 1, int32_t option2 = 1,
                             float fraction = 0.25f, CBaseObject* source = nullptr, bool shaped = false);
  // A special effect with no owner at the position, started with the description, its duration, its
  // delay and the description that stands in for an owner template's (through the effects layer).
  void StartSpecialEffect(const char* description, float duration, float delay, const char* fallback,
                          const CVector3& position);
  // The Euclidean distance of the two objects' global positions.
  static float distance(const CBaseObject* a, const CBaseObject* b);
  // The current scene's path as the scene loader keeps it.
  const char* GetSceneFileName() const;
  // The path on the Paths list whose direct flag child is nearest the object's global position, among
  // the paths whose class list passes the expression (none or empty: every path); ties keep the earlier
  // path. Null without an object or a path with flags within 2^31 squared units.
  CPathObject* GetNearestPath(const CBaseObject* object, const char* classExpression) const;
  // The first room box (a box whose template has Is_room_box) of the point's terrain cell that holds
  // the point: the outermost box of its compound, or the box itself with `useBoxItself`. Each candidate
  // is tested once; the Temporary list is left empty. Null outside the grid or in no room.
  CBaseObject* FindRoomBoxAtPoint(const CVector3& point, bool useBoxItself);
  // --- Sectors (ObjectManagerSectors.cpp) ------------------------------------------------------------
  // Builds the sector chain again from the sector-box list (loading block 26); with `gather` each sector
  // collects its objects and tiles. Overlapping sector boxes leave no sector ("Detected overlapping
  // sectors (%s)", both boxes marked).
  void CompileSectors(bool gather);
  // Deletes the chain.
  void DeleteSectors();
  CSector* GetSectorChain() const { return sectorChain_; }
  // The kind of the game begin running or last run: 0 play the scene, 1 savegame loaded, 2 new game,
  // 3 level switch.
  int32_t GetBeginKind() const { return beginKind_; }
  // Set to 1 by OnHit and OnHitByWave before their script call; a handler clears it (SetLuaReturnFlag).
  uint8_t GetLuaReturnFlag() const { return luaReturnFlag_; }
  void SetLuaReturnFlag(bool flag) { luaReturnFlag_ = flag ? 1 : 0; }
  // Forgets a deleted object as the selected object, the selected item and the picked object.
  void ForgetObject(const CBaseObject* object);
  // "AutoSave" on the first player character, when the Game group's Autosave is on.
  void CallAutoSave();
  // --- Rendering -------------------------------------------------------------------------------------
  // One scene pass (see ObjectManagerRender.cpp): nothing while the render flag is 0. Passes 3, 4 and 7
  // draw the root first when the flags have 0x1000, pass 11 always; passes 8 and 9 (the free-space and
  // AI maps) and 10 (the schematic) draw only themselves and leave the Visible list, the statistics and
  // the label list as they were; every other pass takes the common path: the root's frame settings,
  // the terrain grid's visibility walk, the animation of the visible objects (and once each of their
  // invisible animated parents and mounts), drawing in list order, the debug labels, the statistics.
  void RenderScene(int32_t passType, int32_t flags);
  // The labels of the last pass over the objects, in white with the system font; 0. With no label
  // nothing is touched.
  int32_t RenderDebugInfo();
  // The label list from the Visible list by the Game debug setting Display_description.
  void CollectDebugObjects();
  // A coordinate frame of size 1 and a vertical line of 2000 units through the camera position.
  void RenderCameraPosition();
  void AllowRenderCameraPosition(bool flag) { allowRenderCameraPosition_ = flag ? 1 : 0; }
  uint8_t IsRenderCameraPositionAllowed() const { return allowRenderCameraPosition_; }
  void SetRenderEnableFlag(bool on) { renderEnable_ = on ? 1 : 0; }
  // The objects that get labels, as the last pass collected them.
  static const CDynArray<CBaseObject*>& GetDebugObjects();
  // Takes a deleted object off the label list, so that the labels never reach a freed object.
  static void ForgetDebugObject(CBaseObject* object);
  // The label of an object at that distance in world units: "%d.%dm" with 10 units a metre.
  static void FormatDistanceLabel(float distance, char* out, size_t size);
  // The statistics the last pass published: objects rendered and visibility tests.
  float GetRenderedObjectStatistic() const { return renderedStatistic_; }
  float GetVisibilityTestStatistic() const { return visibilityStatistic_; }

  // --- Layers ---------------------------------------------------------------------------------------
  int32_t GetLayerCount() const { return static_cast<int32_t>(layers_.size()); }
  const CLayer* GetLayer(int32_t index) const;
  int32_t GetCurrentLayer() const { return currentLayer_; }
  // The layer's hidden, frozen and third flag; 0 for an index outside the table.
  uint8_t GetLayerFlag1(int32_t index) const { return LayerFlag(index, 0); }
  uint8_t GetLayerFlag2(int32_t index) const { return LayerFlag(index, 1); }
  uint8_t GetLayerFlag3(int32_t index) const { return LayerFlag(index, 2); }
  // Appends a layer (no check for an existing name) with the flags 0, 0, 1; its index.
  int32_t AddLayer(const char* name);
  // Removes the layer and moves the later ones down: objects on it go to layer 0, objects on a later
  // layer move down by one. Layer 0 and an index outside the table are refused.
  void RemoveLayer(int32_t index);
  // The flags of a layer of the table (an index outside it is ignored). The third flag becomes 1 for a
  // value of 0 and 0 for any other (the scene reader hands it the negated number of its file).
  void SetLayerHidden(int32_t index, bool flag);
  void SetLayerFrozen(int32_t index, bool flag);
  void SetLayerThirdFlag(int32_t index, int32_t value);
  // The editor's type filter: the object type bits it filters out, and whether plain test boxes and
  // sector boxes are filtered.
  void SetTypeFilter(uint32_t mask, bool testBoxes, bool sectorBoxes);
  // The object's type bits meet the mask, or it is a test box filtered by its flag; false for null.
  bool IsFilteredByType(const CBaseObject* object) const;

  const char* GetSceneId() const { return sceneId_; }
  // Stores the scene id, cut to the 27 characters the field holds.
  void SetSceneId(const char* id) { std::snprintf(sceneId_, sizeof sceneId_, "%s", id ? id : ""); }
  uint8_t GetRenderEnableFlag() const { return renderEnable_; }
  const CSyncSlot& GetSyncSlot(int32_t index) const { return syncSlots_[index & (kSyncSlotCount - 1)]; }
  // The entry a script's SetSynchData writes.
  CSyncSlot& SyncSlotAt(int32_t index) { return syncSlots_[index & (kSyncSlotCount - 1)]; }
  // The shared random value (0..32767) of a "Const random" animation mode (0..3 for modes 6..9).
  int32_t GetFrameRandom(int32_t index) const { return frameRandom_[index & (kFrameRandomCount - 1)]; }
  const CSceneFade& GetSceneFade() const { return sceneFade_; }

  // --- Sound occlusion and the scene fade (ObjectManagerSound.cpp) -----------------------------------
  // Once a frame: while 3D sound, EAX and wall occlusion are on and a camera is current, tests up to
  // five playing stubs within their range (times the sound engine's distance multiplier) of the
  // camera's eye, each at most every 0.1 to 0.2 seconds of game time, for something between the eye and
  // the stub other than the stub's owner, sets their occlusion by how visible that is, and updates
  // their room. The next call goes on from the fifth stub tested; the end of the list sends it back to
  // the head.
  void UpdateSoundOcclusion();
  // The camera mode changed (true: away from the game camera): the fade turns towards 0 (true) or 1
  // (false) from the value it has now, over the Globals setting Camera_mode_switch_billboards_blend.
  // The flag in force again changes nothing.
  void OnCameraModeChanged(bool flag);
  // The fade's value, 0 to 1, computed once a frame; 1 in a new manager.
  float GetSceneFadeFactor();
  // The stub the next occlusion walk begins at; null: the head.
  const CSoundStub* GetSoundOcclusionCursor() const { return soundOcclusionCursor_; }
  // While set, line-of-sight queries gather nothing.
  void SetQueryBlocking(bool blocking) { queryBlocking_ = blocking; }
  bool IsQueryBlocking() const { return queryBlocking_; }

  // --- The 23 object lists --------------------------------------------------------------------------
  // Each list offers add, remove, clear, find by id, contains, move after and move to front; the
  // named members below are the add and remove (and clear) operations callers use.
  using CUsableList = CObjectList<CBaseObject, CUsableListLinks>;
  using CTargetableList = CObjectList<CBaseObject, CTargetableListLinks>;
  using CUpdateList = CObjectList<CBaseObject, CUpdateListLinks>;
  using CVisibleList = CObjectList<CBaseObject, CVisibleListLinks>;
  using CPlayerCharactersList = CObjectList<CBaseObject, CPlayerCharactersListLinks>;
  using CCharactersList = CObjectList<CBaseObject, CCharactersListLinks>;
  using CAnimatedList = CObjectList<CBaseObject, CAnimatedListLinks>;
  using CTestBoxesList = CObjectList<CTestBoxObject, CTestBoxesListLinks>;
  using CSectorBoxesList = CObjectList<CTestBoxObject, CSectorBoxesListLinks>;
  using CLightsList = CObjectList<CLightObject, CLightsListLinks>;
  using CFlagsList = CObjectList<CFlagObject, CFlagsListLinks>;
  using CPathsList = CObjectList<CPathObject, CPathsListLinks>;
  using CTemporaryList = CObjectList<CBaseObject, CTemporaryListLinks>;
  using CCombatEffectsList = CObjectList<CCombatEffect, CCombatEffectsListLinks>;
  using CSpecialEffectsList = CObjectList<CSpecialEffect, CSpecialEffectsListLinks>;
  using CNoticeableList = CObjectList<CBaseObject, CNoticeableListLinks>;
  using CBlendedList = CObjectList<CBaseObject, CBlendedListLinks>;
  using CPhysicsDetailList = CObjectList<CPhysicsInst, CPhysicsDetailListLinks>;
  using CPhysicsInstList = CObjectList<CPhysicsInst, CPhysicsInstListLinks>;
  using CSoundSourcesList = CObjectList<CSoundStub, CSoundSourcesListLinks>;
  using CPendingPhysicsMoveList = CObjectList<CPhysicsInst, CPendingPhysicsMoveListLinks>;
  using CContactEventList = CObjectList<CPhysicsInst, CContactEventListLinks>;
  using CContactSlideEventList = CObjectList<CPhysicsInst, CContactSlideEventListLinks>;

  CUsableList& GetUsableList() { return usable_; }
  CTargetableList& GetTargetableList() { return targetable_; }
  CUpdateList& GetUpdateList() { return update_; }
  CVisibleList& GetVisibleList() { return visible_; }
  CPlayerCharactersList& GetPlayerCharactersList() { return playerCharacters_; }
  CCharactersList& GetCharactersList() { return characters_; }
  CAnimatedList& GetAnimatedList() { return animated_; }
  CTestBoxesList& GetTestBoxesList() { return testBoxes_; }
  CSectorBoxesList& GetSectorBoxesList() { return sectorBoxes_; }
  CLightsList& GetLightsList() { return lights_; }
  CFlagsList& GetFlagsList() { return flags_; }
  CPathsList& GetPathsList() { return paths_; }
  CTemporaryList& GetTemporaryList() { return temporary_; }
  CCombatEffectsList& GetCombatEffectsList() { return combatEffects_; }
  CSpecialEffectsList& GetSpecialEffectsList() { return specialEffects_; }
  CNoticeableList& GetNoticeableList() { return noticeable_; }
  CBlendedList& GetBlendedList() { return blended_; }
  CPhysicsDetailList& GetPhysicsDetailList() { return physicsDetail_; }
  CPhysicsInstList& GetPhysicsInstList() { return physicsInst_; }
  CSoundSourcesList& GetSoundSourcesList() { return soundSources_; }
  CPendingPhysicsMoveList& GetPendingPhysicsMoveList() { return pendingPhysicsMove_; }
  CContactEventList& GetContactEventList() { return contactEvent_; }
  CContactSlideEventList& GetContactSlideEventList() { return contactSlideEvent_; }

  CBaseObject* AddObjectToUsableList(CBaseObject* o) { return usable_.Add(o); }
  void RemoveObjectFromUsableList(CBaseObject* o) { usable_.Remove(o); }
  CBaseObject* AddObjectToTargetableList(CBaseObject* o) { return targetable_.Add(o); }
  void RemoveObjectFromTargetableList(CBaseObject* o) { targetable_.Remove(o); }
  CBaseObject* AddObjectToUpdateList(CBaseObject* o) { return update_.Add(o); }
  void RemoveObjectFromUpdateList(CBaseObject* o) { update_.Remove(o); }
  void ClearUpdateList() { update_.Clear(); }
  CBaseObject* AddObjectToVisibleList(CBaseObject* o) { return visible_.Add(o); }
  void RemoveObjectFromVisibleList(CBaseObject* o) { visible_.Remove(o); }
  void ClearVisibleList() { visible_.Clear(); }
  // The character lists take only objects that carry character links; others are refused (null). A
  // character that left a manager keeps its PlayerCharacters flag while unlinked (its links cleared):
  // removing it then only clears the flag.
  CBaseObject* AddObjectToPlayerCharactersList(CBaseObject* o) {
    return o && o->GetCharacterListLinks() ? playerCharacters_.Add(o) : nullptr;
  }
  void RemoveObjectFromPlayerCharactersList(CBaseObject* o);
  void ClearPlayerCharactersList() { playerCharacters_.Clear(); }
  CBaseObject* AddObjectToCharactersList(CBaseObject* o) {
    return o && o->GetCharacterListLinks() ? characters_.Add(o) : nullptr;
  }
  void RemoveObjectFromCharactersList(CBaseObject* o);
  // The first character of the PlayerCharacters list, or null.
  CBaseObject* GetFirstPlayerCharacter() const { return playerCharacters_.GetFirst(); }
  // The first character of the Characters list that is not dead and passes the class expression.
  CBaseObject* FindCharacterByClass(const char* classExpression) const;
  CBaseObject* AddObjectToAnimatedList(CBaseObject* o) { return animated_.Add(o); }
  void RemoveObjectFromAnimatedList(CBaseObject* o) { animated_.Remove(o); }
  CTestBoxObject* AddObjectToTestBoxesList(CTestBoxObject* o) { return testBoxes_.Add(o); }
  void RemoveObjectFromTestBoxesList(CTestBoxObject* o) { testBoxes_.Remove(o); }
  CTestBoxObject* AddObjectToSectorBoxesList(CTestBoxObject* o) { return sectorBoxes_.Add(o); }
  void RemoveObjectFromSectorBoxesList(CTestBoxObject* o) { sectorBoxes_.Remove(o); }
  CLightObject* AddObjectToLightsList(CLightObject* o) { return lights_.Add(o); }
  void RemoveObjectFromLightsList(CLightObject* o) { lights_.Remove(o); }
  CFlagObject* AddObjectToFlagsList(CFlagObject* o) { return flags_.Add(o); }
  void RemoveObjectFromFlagsList(CFlagObject* o) { flags_.Remove(o); }
  CPathObject* AddObjectToPathsList(CPathObject* o) { return paths_.Add(o); }
  void RemoveObjectFromPathsList(CPathObject* o) { paths_.Remove(o); }
  CBaseObject* AddObjectToTemporaryList(CBaseObject* o) { return temporary_.Add(o); }
  void RemoveObjectFromTemporaryList(CBaseObject* o) { temporary_.Remove(o); }
  void ClearTemporaryList() { temporary_.Clear(); }
  CCombatEffect* AddToCombatEffectsList(CCombatEffect* e) { return combatEffects_.Add(e); }
  void RemoveFromCombatEffectsList(CCombatEffect* e) { combatEffects_.Remove(e); }
  CSpecialEffect* AddToSpecialEffectsList(CSpecialEffect* e) { return specialEffects_.Add(e); }
  void RemoveFromSpecialEffectsList(CSpecialEffect* e) { specialEffects_.Remove(e); }
  CBaseObject* AddObjectToNoticeableList(CBaseObject* o) { return noticeable_.Add(o); }
  void RemoveObjectFromNoticeableList(CBaseObject* o) { noticeable_.Remove(o); }
  CBaseObject* AddObjectToBlendedList(CBaseObject* o) { return blended_.Add(o); }
  void RemoveObjectFromBlendedList(CBaseObject* o) { blended_.Remove(o); }
  void ClearBlendedList() { blended_.Clear(); }
  CPhysicsInst* AddToPhysicsDetailList(CPhysicsInst* p) { return physicsDetail_.Add(p); }
  void RemoveFromPhysicsDetailList(CPhysicsInst* p) { physicsDetail_.Remove(p); }
  void ClearPhysicsDetailList() { physicsDetail_.Clear(); }
  CPhysicsInst* AddToPhysicsInstList(CPhysicsInst* p) { return physicsInst_.Add(p); }
  void RemoveFromPhysicsInstList(CPhysicsInst* p) { physicsInst_.Remove(p); }
  CSoundStub* AddSoundSource(CSoundStub* s) { return soundSources_.Add(s); }
  // Also sends the occlusion walk back to the head of the list, so that it never holds a removed stub.
  void RemoveSoundSource(CSoundStub* s) {
    soundSources_.Remove(s);
    soundOcclusionCursor_ = nullptr;
  }
  CPhysicsInst* AddToPendingPhysicsMoveList(CPhysicsInst* p) { return pendingPhysicsMove_.Add(p); }
  void RemoveFromPendingPhysicsMoveList(CPhysicsInst* p) { pendingPhysicsMove_.Remove(p); }
  void ClearPendingPhysicsMoveList() { pendingPhysicsMove_.Clear(); }
  CPhysicsInst* AddToContactEventList(CPhysicsInst* p) { return contactEvent_.Add(p); }
  void RemoveFromContactEventList(CPhysicsInst* p) { contactEvent_.Remove(p); }
  CPhysicsInst* AddToContactSlideEventList(CPhysicsInst* p) { return contactSlideEvent_.Add(p); }
  void RemoveFromContactSlideEventList(CPhysicsInst* p) { contactSlideEvent_.Remove(p); }

  // Selection: script variables SelectedObject and SelectedItem.
  CBaseObject* GetSelectedObject() const { return selectedObject_; }
  void SetSelectedObject(CBaseObject* object) { selectedObject_ = object; }
  CBaseObject* GetSelectedItem() const { return selectedItem_; }
  void SetSelectedItem(CBaseObject* object) { selectedItem_ = object; }

 private:
  // --- What the light records ask of the scene (CLightSourceHooks) ----------------------------------
  // The light object's IsLightActive; the record's cells in this manager's terrain grid.
  bool IsOwnerActive(const CLightObject& owner) const override;
  void UpdateInGrid(CLightSource& light) override { terrain_.UpdateLightCells(&light); }
  void RemoveFromGrid(CLightSource& light) override { terrain_.RemoveLightFromCells(&light); }
  // --- What the cameras ask of the scene (CCameraSceneHooks) ----------------------------------------
  // The root's background colour and fog; false without a root.
  bool GetSceneBackgroundColor(Vector& out) const override;
  bool ApplySceneFog() const override;

  struct CIdEntry {
    int32_t id;
    CBaseObject* object;
  };
  struct CNameEntry {
    const char* name;  // the object's own Name
    CBaseObject* object;
  };

  // Where a new entry goes: after the entries equal to it.
  size_t IdInsertPosition(int32_t id) const;
  size_t NameInsertPosition(const char* name) const;
  // An index of an entry with the id or name, or -1.
  ptrdiff_t FindIdEntry(int32_t id) const;
  ptrdiff_t FindNameEntry(const char* name) const;
  void EraseNameEntriesOf(CBaseObject* object);
  uint8_t LayerFlag(int32_t index, int flag) const {
    const CLayer* layer = GetLayer(index);
    return layer ? layer->flags[flag] : 0;
  }
  // Every object of the hierarchy, depth first, the root first.
  void CollectAll(std::vector<CBaseObject*>& objects) const;

  // --- Fields, in declaration order -----------------------------------------------------------------
  CScene* root_ = nullptr;
  int32_t currentLayer_ = 0;
  std::vector<std::unique_ptr<CLayer>> layers_;
  uint32_t typeFilterMask_ = 0;
  uint8_t filterTestBoxes_ = 0;
  uint8_t filterSectorBoxes_ = 0;
  int32_t beginningGame_ = 0;
  int32_t beginKind_ = 0;  // the kind of the last game begin (0 play, 1 savegame, 2 new game, 3 switch)
  int32_t lightmapBytes_ = 0;
  std::vector<CLightmapUpdate> recomputedLightmaps_;
  CBaseObject* selectedObject_ = nullptr;
  CBaseObject* selectedItem_ = nullptr;
  CPickRecord pick_;
  CSector* sectorChain_ = nullptr;
  CAIMap* aiMap_ = nullptr;
  CTerrainManager terrain_;
  std::vector<CIdEntry> idIndex_;
  bool idIndexBuilt_ = true;
  int32_t livenessBatches_ = 0;
  mutable bool liveSetBuilt_ = false;
  mutable std::unordered_set<const CBaseObject*> liveSet_;
  std::vector<CNameEntry> nameIndex_;
  uint8_t nameIndexDirty_ = 0;
  char sceneId_[kSceneIdSize] = {};
  uint8_t renderEnable_ = 1;
  int32_t frameRandom_[kFrameRandomCount] = {};
  CSyncSlot syncSlots_[kSyncSlotCount];
  CSceneFade sceneFade_;
  bool queryBlocking_ = false;
  CUsableList usable_;
  CTargetableList targetable_;
  CUpdateList update_;
  CVisibleList visible_;
  CPlayerCharactersList playerCharacters_;
  CCharactersList characters_;
  CAnimatedList animated_;
  CTestBoxesList testBoxes_;
  CSectorBoxesList sectorBoxes_;
  CLightsList lights_;
  CFlagsList flags_;
  CPathsList paths_;
  CTemporaryList temporary_;
  CCombatEffectsList combatEffects_;
  CSpecialEffectsList specialEffects_;
  CNoticeableList noticeable_;
  CBlendedList blended_;
  CPhysicsDetailList physicsDetail_;
  CPhysicsInstList physicsInst_;
  CSoundSourcesList soundSources_;
  CPendingPhysicsMoveList pendingPhysicsMove_;
  // DeleteObject's work while deletion is deferred: the rest of the subtree told "OnDelete", then every
  // object of it out of the scene's reach, the top off its parent's chain and kept for the safe point.
  void TakeOutOfScene(CBaseObject* object);
  // The tops of the subtrees DeleteObject took out, in that order, freed at the safe point.
  std::vector<CBaseObject*> deleted_;
  bool freeingDeleted_ = false;
  static int deletionScopes_;
  CContactEventList contactEvent_;
  CContactSlideEventList contactSlideEvent_;
  CSoundStub* soundOcclusionCursor_ = nullptr;
  uint8_t allowRenderCameraPosition_ = 0;
  uint8_t luaReturnFlag_ = 0;
  float renderedStatistic_ = 0.0f;
  float visibilityStatistic_ = 0.0f;
};

extern CObjectManager* gObjectManager;
