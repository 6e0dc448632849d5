#pragma once
// CFreeSpaceMap: the engine's model of everything static that blocks movement or sight. It keeps the
// elements (CFSMElement) in one list behind a plain head, indexes them in a coarse 64 x 64 grid of
// 160-unit squares over world x and z from 0 to 10240, hands them to the physics world as static
// collision models, and saves and loads them as "freespacemap.data" in the scene's folder.
//
// There is one map per object manager: the world layer makes it when the manager is made and destroys it
// with the manager (through the scene's world hooks), and the manager's scene steps reach it the same
// way (clearing with the scene, the scene file's "Freespace-map-defined", the savegame group "FMap", the
// object links at game begin, the debug pass). Other code finds it with GetFreeSpaceMap.
//
// The grid: square (cx, cz) at index cx x 64 + cz; an element is entered by its 17 sample points, so a
// square lists an element only where a sample point falls (possibly more than once). Main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/LOSData.h"
#include "physics/ModelUserData.h"
#include "physics/PhysicsContacts.h"
#include "scene/DynArray.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FSMElementGroup.h"

class CBaseObject;
class CObjectManager;

class CFreeSpaceMap {
 public:
  static constexpr int kGridSize = 64;
  static constexpr float kCellSize = 160.0f;
  static constexpr float kInverseCellSize = 1.0f / 160.0f;
  static constexpr int32_t kFileVersion = 62;
  static constexpr int32_t kEndMarker = 99;
  static constexpr const char* kFileName = "freespacemap";
  static constexpr const char* kFileExtension = "data";

  // Empty: no head, empty squares, no groups.
  CFreeSpaceMap();
  // Releases the elements' physics and the list; releases the script side's reference to the map.
  ~CFreeSpaceMap();
  CFreeSpaceMap(const CFreeSpaceMap&) = delete;
  CFreeSpaceMap& operator=(const CFreeSpaceMap&) = delete;

  // The scene is deleted: the elements' physics, geometry and groups go, the list with them, every
  // square is emptied. The map is empty again (no head).
  void Clear();
  // Clear, then a new empty head: the start of a build or a load.
  void Reset();
  // Enters the element into the squares of its 17 sample points (its local box under its game matrix:
  // the eight corners, the centre, the eight points halfway between the corners and the centre).
  void RegisterElement(CFSMElement& element);
  // The square of a world coordinate: truncated coordinate / 160, below 0 is 0, from 64 on 63.
  static int32_t GridIndex(float coordinate);
  static int32_t CellIndex(int32_t cx, int32_t cz) { return cx * kGridSize + cz; }
  const CDynArray<ModelUserData*>& GetCell(int32_t cx, int32_t cz) const { return Cells[CellIndex(cx, cz)]; }

  // Writes "freespacemap.data" into the folder: "FSM", the version 62, every element's record, the end
  // marker 99. Nothing (and no file) without a head. False when the file could not be written whole
  // (logged; the old file is kept).
  bool Save(const char* folder);
  // Replaces the map by the folder's "freespacemap.data" and hands the elements to the physics world.
  // A missing file ("Could not load freespacemap.data") or another version ("Wrong version of
  // freespacemap.data") leaves the map empty with a head. A damaged element record is logged with the
  // file and its index and dropped with the elements that share its geometry; a record cut short ends
  // the list there; the rest loads.
  void Load(const char* folder);
  // Replaces the map by one built from the current scene (FSMBuild.cpp) and hands it to the physics
  // world.
  void Build();
  // With flag 1 the map of the current scene's folder is loaded again; otherwise nothing.
  void LoadFromSceneDirIfEnabled(int32_t flag);
  // At game begin: every element finds its mesh object by id.
  void ResolveObjectLinks();
  // The debug pass: every element after the head; nothing without a head.
  void Render() const;

  // ---- Queries (FreeSpaceMapQueries.cpp); main thread, never while the physics world steps ----
  // Whether a capsule of the width and height (game units) fits with its feet at the position, lifted
  // by lift x height / 2: the world's probe takes the capsule's shape and place for one collision pass
  // against collision types 1, 2 and 10. With flags bit 3 (8) only a blocking contact occupies the
  // space, otherwise any object does too. The contacts go into `result`, or the map's ProbeResult.
  // False (logged) for a size or position that is not finite and while the world steps.
  bool IsSpaceFree(const CVector3& position, float width, float height, float lift, int32_t flags,
                   CContactTestResult* result = nullptr);
  // The space test with the character template's sizes (crouching with flags bit 0), lift 0.22.
  bool IsSpaceFreeForCharacter(CBaseObject* character, const CVector3& position, int32_t flags);
  // True when nothing lies between the points (game units) by the flags plus the boolean flag.
  bool IsLOS(const CVector3& start, const CVector3& end, int32_t flags, CBaseObject* ignore1,
             CBaseObject* ignore2);
  // From a's line-of-sight start to b's line-of-sight end, boolean, nothing ignored.
  bool IsLOS(CBaseObject* a, CBaseObject* b);
  // The world's query with exactly these flags.
  LOSData DetailedLOS(const CVector3& start, const CVector3& end, int32_t flags, CBaseObject* ignore1,
                      CBaseObject* ignore2);
  // The facing (degrees x, y, z in [0, 360)) of a character at the point on the ladder element.
  CVector3 GetDirectionAngles(const CVector3& point, const CFSMElement& ladder) const;

  // The group table, sorted by Id, with emptied slots where the optimiser let a group go (every walk
  // skips them): the group of an id (null when none), a new group put in its place.
  CFSMElementGroup* FindGroup(int32_t id) const;
  CFSMElementGroup* AddGroup(std::unique_ptr<CFSMElementGroup> group);
  // Groups without members and emptied slots leave the table.
  void DropEmptyGroups();
  // The groups in the table, emptied slots not counted.
  int32_t GetGroupCount() const;
  int32_t GetElementCount() const;

  std::unique_ptr<CFSMElement> Root;
  std::array<CDynArray<ModelUserData*>, kGridSize * kGridSize> Cells;
  CContactTestResult ProbeResult;
  std::vector<std::unique_ptr<CFSMElementGroup>> Groups;

 private:
  // The list's physics and geometry go, then the list and the squares; the group table is emptied.
  void ReleaseList();
  void ClearCells();
};

// The world's line-of-sight query (game units) into `out`; true when nothing was hit.
bool CastLOSRay(const CVector3& start, const CVector3& end, LOSData& out, int32_t flags, CBaseObject* ignore1,
                CBaseObject* ignore2);

// The map of the object manager, or null (no manager, or the world layer not registered when it was
// made).
CFreeSpaceMap* GetFreeSpaceMap(const CObjectManager* manager);
CFreeSpaceMap* GetFreeSpaceMap();
// The world layer's scene steps: the manager's map is made and destroyed.
void CreateFreeSpaceMap(const CObjectManager& manager);
void DestroyFreeSpaceMap(const CObjectManager& manager);
