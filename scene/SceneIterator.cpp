/*
 * Walks the scene tree without a stack: the iterator keeps one object and two flags and finds its
 * way by the links objfirst, next and belongsTo. Each call to Next resumes at the object returned
 * last, so outside mode 6 that object must still be alive and linked. Accepts decides what is
 * returned, and only in mode 0 does it also cut the walk short.
 */
#include "scene/SceneIterator.h"

#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

CSceneIterator::CSceneIterator(int32_t mode) {
  Restart(mode);
}

void CSceneIterator::Restart(int32_t mode) {
  mode_ = mode;
  visited_ = 0;
  childrenDone_ = 0;
  cellX_ = 0;
  cellZ_ = 0;
  current_ = nullptr;
  if (!gObjectManager) return;
  current_ = mode == 6 ? gObjectManager->GetUpdateList().GetFirst() : gObjectManager->GetRoot();
}

void CSceneIterator::MoveTo(CBaseObject* object) {
  current_ = object;
  visited_ = 0;
  childrenDone_ = 0;
}

bool CSceneIterator::Accepts(CBaseObject* object) {
  switch (mode_) {
    case 2:
      return true;
    case 3:
      return object->typeBits == TYPE_MESH && object->Optimized != 1;
    case 4:
      return object->Optimized != 2 && (object->typeBits & TYPE_MESH) && object->IsObstacle();
    default:
      if (!object->IsSelected()) return false;
      // With the children marked as done, the following Next passes over this subtree.
      if (mode_ == 0) childrenDone_ = 1;
      return true;
  }
}

CBaseObject* CSceneIterator::Next() {
  if (mode_ == 5) {
    // Tiles are no objects: NextTile walks them.
    cellX_ = 0;
    // The cursor goes past the last row, so calling Next in mode 5 also ends the NextTile walk
    // until Restart.
    cellZ_ = CTerrainManager::kGridSize;
    return nullptr;
  }
  if (mode_ == 6) {
    CBaseObject* object = current_;
    // The step is taken before the object is handed out: the caller may unlink that object, but
    // its successor must stay valid.
    if (object) current_ = CUpdateListLinks::Next(object);
    return object;
  }
  while (current_) {
    if (!visited_) {
      visited_ = 1;
      if (Accepts(current_)) return current_;
      continue;
    }
    if (!childrenDone_) {
      if (current_->objfirst) {
        MoveTo(current_->objfirst);
      } else {
        childrenDone_ = 1;
      }
      continue;
    }
    if (current_->next) {
      MoveTo(current_->next);
      continue;
    }
    // Climbs to the nearest ancestor with a next sibling. If A holds only B and is followed by C,
    // the walk goes from B up to A and on to C.
    CBaseObject* up = current_->belongsTo;
    while (up && !up->next) up = up->belongsTo;
    if (!up) {
      current_ = nullptr;
      return nullptr;
    }
    MoveTo(up->next);
  }
  return nullptr;
}

CTerrainTile* CSceneIterator::NextTile() {
  if (mode_ != 5 || !gObjectManager) return nullptr;
  const CTerrainManager& grid = gObjectManager->GetTerrain();
  while (cellZ_ < CTerrainManager::kGridSize) {
    CTerrainTile* tile = grid.GetTile(cellX_, cellZ_);
    // The cursor advances before the tile is tested, so empty slots are skipped and no tile is
    // returned twice.
    if (++cellX_ == CTerrainManager::kGridSize) {
      cellX_ = 0;
      ++cellZ_;
    }
    if (tile) return tile;
  }
  return nullptr;
}
