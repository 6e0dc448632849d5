#pragma once
// CSector: an axis-aligned part of an indoor level, built from a sector box (a CTestBoxObject with
// Sector_box set). The object manager keeps the sectors as one chain (CObjectManager::CompileSectors,
// ObjectManagerSectors.cpp); sectors that touch face to face are joined by a pair of portals
// (Portal.h). Each sector lists the scene objects whose boxes overlap it, sorted by address, and the
// terrain slots under it; the terrain grid keeps the objects' membership current as they move.
//
// The scene pass of passes 11 and 12 starts the visibility walk (Visit) in the sector that holds the
// eye: it gathers the sector's objects and tiles, then follows the portals the view can see, narrowing
// a clip volume at every portal. A disabled sector is gathered when seen, but its portals are not
// followed (the sector the walk starts in always follows its own).
//
// Touching is exact: boxes whose faces miss each other by any amount get no portal. Sector boxes that
// overlap throw CSectorException out of AppendSector. Main thread.

#include <cstdint>
#include <vector>

#include "math/BoundingBox.h"
#include "math/Vector3.h"

class CBaseObject;
class CPortal;
class CPortalClipVolume;
class CTerrainTile;
class CTestBoxObject;

// Thrown by AppendSector and MakePortal when two sectors overlap.
class CSectorException {};

class CSector {
 public:
  // The margin by which an object's box may reach past the sector and still belong to it.
  static constexpr float kExpansion = 5.0f;

  // The sector of the box: its bounds are the box's local box (-Size/2 .. +Size/2) under the box's
  // global matrix, as a world-space axis-aligned box; the box points back at it. With `gather` the
  // sector takes every grid-global object, every object whose global box strictly overlaps the bounds
  // and every child of the box, and the terrain slots whose tiles' cell boxes overlap the expanded
  // bounds.
  CSector(CTestBoxObject* box, bool gather);
  // The box forgets the sector; the portal list and the rest of the chain are deleted.
  virtual ~CSector();
  CSector(const CSector&) = delete;
  CSector& operator=(const CSector&) = delete;

  // The object's membership from its global box against the expanded bounds (inserted or removed);
  // with `allSectors` in every sector of the chain from this one. Objects that are not renderable, and
  // grid-global objects, are left as they are.
  void UpdateObjectMembership(CBaseObject* object, bool allSectors);
  // Takes the object out of this sector (with `allSectors`, out of every sector from this one on).
  void RemoveObject(const CBaseObject* object, bool allSectors);
  // The first sector of the chain from this one whose bounds hold the point strictly; null for none.
  CSector* FindSectorAtPoint(const CVector3& point);
  // The sector of the chain from this one built from the box; null for none.
  CSector* FindSectorOfBox(const CTestBoxObject* box);
  // Joins a new sector at the end of the chain that starts here, with the portals between it and every
  // sector of the chain. Throws CSectorException (both boxes marked overlapping) when it overlaps one.
  void AppendSector(CSector* newSector);
  // The portal from this sector into the other, or null when they do not share a face. A portal
  // towards (or out of) a sector without thickness on the shared axis leads from a sector to itself.
  // Throws CSectorException when the two overlap.
  CPortal* MakePortal(CSector* other);
  // The visibility walk from this sector, the one that holds the eye: fills the object manager's
  // Visible list (and its Temporary list with what is animated but not renderable) and appends the
  // terrain tiles to draw, each tile once per walk.
  void Visit(int32_t pass, int32_t flags, std::vector<CTerrainTile*>& tilesOut);
  // Draws the chain's portals: those of selected sector boxes in green, then every portal as a faint
  // cyan quad.
  void DrawPortals();

  // The box's destructor: the sector no longer has a box (nothing else changes).
  void ForgetBox() { box_ = nullptr; }
  void SetEnabled(bool on) { enabled_ = on ? 1 : 0; }
  bool IsEnabled() const { return enabled_ != 0; }
  CTestBoxObject* GetBox() const { return box_; }
  const CBoundingBox& GetBounds() const { return bounds_; }
  const CBoundingBox& GetExpandedBounds() const { return expandedBounds_; }
  CPortal* GetPortals() const { return portals_; }
  CSector* GetNext() const { return next_; }
  const std::vector<CBaseObject*>& GetObjects() const { return objects_; }
  // The terrain slots (x * 64 + z) the sector covers, in x-major order.
  const std::vector<int32_t>& GetTileSlots() const { return tileSlots_; }

 private:
  // One step of the walk: the sector gathered inside the volume, then, with `follow`, the portals the
  // volume sees, each with a copy of the volume narrowed through it.
  void VisitThrough(const CPortalClipVolume& volume, bool follow, int32_t pass, int32_t flags,
                    std::vector<CTerrainTile*>& tilesOut);
  void InsertObject(CBaseObject* object);
  void EraseObject(const CBaseObject* object);
  void GatherObjects();
  void GatherTiles();

  CTestBoxObject* box_ = nullptr;  // not owned
  CBoundingBox bounds_;
  CBoundingBox expandedBounds_;
  uint8_t enabled_ = 1;
  int32_t visitStamp_ = 0;  // nonzero while the sector lies on the walk's current path
  CPortal* portals_ = nullptr;  // owned
  CSector* next_ = nullptr;     // owned
  std::vector<CBaseObject*> objects_;  // sorted by address; not owned
  // The tiles are found in the grid by slot at each walk, so that a tile deleted in the editor after
  // the compilation is never reached.
  std::vector<int32_t> tileSlots_;
};
