#pragma once
// CSceneIterator: the one way to walk the scene. A small value object that yields objects one by one,
// depth first through the hierarchy of the current object manager (the root first), filtered by its
// mode, or the terrain tiles, or the Update list:
//   0 the topmost selected objects (a returned object's subtree is skipped)
//   1 every selected object (any other mode value behaves as 1)
//   2 every object, the root first
//   3 objects whose type bits are exactly TYPE_MESH and that are not merged (Optimized != 1)
//   4 mesh objects that are obstacles (IsObstacle) and not optimisation results (Optimized != 2)
//   5 every terrain tile, x fastest, then z (NextTile; Next answers null, tiles are no objects)
//   6 the Update list from its head
// The iterator keeps only its current object and follows its links at the next call. Main thread.

#include <cstdint>

class CBaseObject;
class CTerrainTile;

class CSceneIterator {
 public:
  explicit CSceneIterator(int32_t mode = 2);
  // Starts again from the scene root (mode 6: the head of the Update list), flags cleared, cell (0, 0).
  void Restart(int32_t mode);
  // The next object, or null at the end; after the end every call answers null.
  CBaseObject* Next();
  // Mode 5: the next terrain tile of the current object manager's grid, or null once every cell has
  // been scanned.
  CTerrainTile* NextTile();

 private:
  bool Accepts(CBaseObject* object);
  void MoveTo(CBaseObject* object);

  CBaseObject* current_ = nullptr;
  int32_t mode_ = 2;
  uint8_t visited_ = 0;
  uint8_t childrenDone_ = 0;
  int32_t cellX_ = 0;
  int32_t cellZ_ = 0;
};
