#include "scene/Sector.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/frame/GameFrame.h"
#include "math/MathHooks.h"
#include "render/gl/GLState.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/Portal.h"
#include "scene/SceneIterator.h"
#include "scene/TerrainManager.h"
#include "scene/TestBoxObject.h"

namespace {

// Counts the walks; a sector on the current path carries the walk's number, and so does a terrain slot
// whose tile the walk collected. Never 0, which marks a sector that is on no path.
int32_t gVisitCounter = 0;

bool ByAddress(const CBaseObject* a, const CBaseObject* b) {
  return std::less<const CBaseObject*>()(a, b);
}

// The slot of a coordinate by truncation toward zero, held to -2 .. 65 (NaN gives -1, no slot).
int TruncatedSlot(float coordinate) {
  const float slot = coordinate / CTerrainManager::kSlotSize;
  if (std::isnan(slot)) return -1;
  return static_cast<int>(std::clamp(slot, -2.0f, 65.0f));
}

// The corner of a portal in the plane at `f` across `axis`, with the coordinates p and q on the two
// other axes in their order (x before y before z).
CVector3 PlanePoint(int axis, float f, float p, float q) {
  switch (axis) {
    case 0:
      return CVector3(f, p, q);
    case 1:
      return CVector3(p, f, q);
    default:
      return CVector3(p, q, f);
  }
}

const Matrix& CurrentViewMatrix() {
  const CCullingContext* context = GetCullingContext();
  return context ? context->GetViewMatrix() : kIdentityMatrix;
}

}  // namespace

CSector::CSector(CTestBoxObject* box, bool gather) : box_(box) {
  if (box) {
    box->sector = this;
    CBoundingBox local;
    box->GetMyBoundingBox(local);
    bounds_.Expand(local, box->renderMatrix);
    enabled_ = box->sectorEnabled;
  }
  expandedBounds_ = bounds_;
  for (int axis = 0; axis < 3; ++axis) {
    expandedBounds_.min[axis] -= kExpansion;
    expandedBounds_.max[axis] += kExpansion;
  }
  if (gather) {
    GatherObjects();
    GatherTiles();
  }
}

CSector::~CSector() {
  if (box_ && box_->sector == this) box_->sector = nullptr;
  delete portals_;
  // The rest of the chain goes one by one, so that a long chain needs no deep recursion.
  CSector* rest = next_;
  next_ = nullptr;
  while (rest) {
    CSector* after = rest->next_;
    rest->next_ = nullptr;
    delete rest;
    rest = after;
  }
}

void CSector::GatherObjects() {
  CSceneIterator it(2);
  while (CBaseObject* object = it.Next()) {
    bool take = (object->stateFlags & CBaseObject::STATE_GRID_GLOBAL) != 0;
    take = take || (box_ && object->belongsTo == box_);
    if (!take) {
      CBoundingBox global;
      object->GetGlobalBB(global);
      take = global.CollidesWithAABB(bounds_);
    }
    if (take) objects_.push_back(object);
  }
  // The walk meets every object once.
  std::sort(objects_.begin(), objects_.end(), ByAddress);
}

void CSector::GatherTiles() {
  if (!gObjectManager) return;
  const CTerrainManager& grid = gObjectManager->GetTerrain();
  const int last = CTerrainManager::kGridSize - 1;
  const int firstX = std::max(TruncatedSlot(bounds_.min.x), 0);
  const int lastX = std::min(TruncatedSlot(bounds_.max.x), last);
  const int firstZ = std::max(TruncatedSlot(bounds_.min.z), 0);
  const int lastZ = std::min(TruncatedSlot(bounds_.max.z), last);
  for (int x = firstX; x <= lastX; ++x) {
    for (int z = firstZ; z <= lastZ; ++z) {
      if (!grid.GetTile(x, z)) continue;
      const CTerrainTileCell* cell = grid.GetTileCell(x, z);
      CBoundingBox tileBox;
      tileBox.min = cell->TileMin;
      tileBox.max = cell->TileMax;
      if (tileBox.CollidesWithAABB(expandedBounds_)) tileSlots_.push_back(x * CTerrainManager::kGridSize + z);
    }
  }
}

void CSector::InsertObject(CBaseObject* object) {
  const auto at = std::lower_bound(objects_.begin(), objects_.end(), object, ByAddress);
  if (at == objects_.end() || *at != object) objects_.insert(at, object);
}

void CSector::EraseObject(const CBaseObject* object) {
  const auto at = std::lower_bound(objects_.begin(), objects_.end(), object, ByAddress);
  if (at != objects_.end() && *at == object) objects_.erase(at);
}

void CSector::UpdateObjectMembership(CBaseObject* object, bool allSectors) {
  if (!object || !object->IsRenderable() || (object->stateFlags & CBaseObject::STATE_GRID_GLOBAL)) return;
  CBoundingBox global;
  object->GetGlobalBB(global);
  for (CSector* sector = this; sector; sector = allSectors ? sector->next_ : nullptr) {
    if (global.CollidesWithAABB(sector->expandedBounds_)) {
      sector->InsertObject(object);
    } else {
      sector->EraseObject(object);
    }
  }
}

void CSector::RemoveObject(const CBaseObject* object, bool allSectors) {
  for (CSector* sector = this; sector; sector = allSectors ? sector->next_ : nullptr)
    sector->EraseObject(object);
}

CSector* CSector::FindSectorAtPoint(const CVector3& point) {
  for (CSector* sector = this; sector; sector = sector->next_) {
    if (sector->bounds_.CollidesWithVector(point)) return sector;
  }
  return nullptr;
}

CSector* CSector::FindSectorOfBox(const CTestBoxObject* box) {
  for (CSector* sector = this; sector; sector = sector->next_) {
    if (sector->box_ == box) return sector;
  }
  return nullptr;
}

void CSector::AppendSector(CSector* newSector) {
  CSector* last = this;
  for (CSector* sector = this; sector; sector = sector->next_) {
    last = sector;
    CPortal* portal = sector->MakePortal(newSector);
    if (!portal) continue;
    portal->next = sector->portals_;
    sector->portals_ = portal;
    CPortal* reverse = portal->MakeReverse();
    reverse->next = newSector->portals_;
    newSector->portals_ = reverse;
  }
  last->next_ = newSector;
}

CPortal* CSector::MakePortal(CSector* other) {
  const CBoundingBox& a = bounds_;
  const CBoundingBox& b = other->bounds_;
  if (a.CollidesWithAABB(b)) {
    if (box_) box_->overlapMark = 1;
    if (other->box_) other->box_->overlapMark = 1;
    throw CSectorException();
  }
  for (int axis = 0; axis < 3; ++axis) {
    float f = 0.0f;
    bool positive = false;
    if (b.min[axis] == a.max[axis]) {
      f = a.max[axis];
      positive = true;
    } else if (b.max[axis] == a.min[axis]) {
      f = a.min[axis];
    } else {
      continue;
    }
    // The overlap of the two boxes on the other two axes, in the order x, y, z.
    const int p = axis == 0 ? 1 : 0;
    const int q = axis == 2 ? 1 : 2;
    const float loP = std::max(a.min[p], b.min[p]), hiP = std::min(a.max[p], b.max[p]);
    const float loQ = std::max(a.min[q], b.min[q]), hiQ = std::min(a.max[q], b.max[q]);
    if (!(loP < hiP) || !(loQ < hiQ)) continue;
    // Wound so that the normal points from this sector into the other.
    CVector3 c[4];
    if (axis == 1) {
      c[0] = PlanePoint(axis, f, loP, loQ);
      c[1] = PlanePoint(axis, f, hiP, loQ);
      c[2] = PlanePoint(axis, f, hiP, hiQ);
      c[3] = PlanePoint(axis, f, loP, hiQ);
    } else {
      c[0] = PlanePoint(axis, f, loP, loQ);
      c[1] = PlanePoint(axis, f, loP, hiQ);
      c[2] = PlanePoint(axis, f, hiP, hiQ);
      c[3] = PlanePoint(axis, f, hiP, loQ);
    }
    if (!positive) {
      std::swap(c[0], c[3]);
      std::swap(c[1], c[2]);
    }
    // A sector without thickness on this axis is no room to look into: the portal leads from a sector
    // to itself and the walk never follows it.
    CSector* source = this;
    CSector* target = other;
    if (b.min[axis] == b.max[axis]) {
      target = this;
    } else if (a.min[axis] == a.max[axis]) {
      source = other;
    }
    return new CPortal(source, target, c[0], c[1], c[2], c[3]);
  }
  return nullptr;
}

void CSector::Visit(int32_t pass, int32_t flags, std::vector<CTerrainTile*>& tilesOut) {
  if (++gVisitCounter == 0) gVisitCounter = 1;
  const CPortalClipVolume volume(this);
  VisitThrough(volume, true, pass, flags, tilesOut);
}

void CSector::VisitThrough(const CPortalClipVolume& volume, bool follow, int32_t pass, int32_t flags,
                           std::vector<CTerrainTile*>& tilesOut) {
  visitStamp_ = gVisitCounter;
  volume.Apply();
  if (CObjectManager* manager = gObjectManager) {
    CTerrainManager& grid = manager->GetTerrain();
    if (!(GameFrame().drawFilter & DISABLE_TERRAIN)) {
      for (const int32_t slot : tileSlots_) {
        const int x = slot / CTerrainManager::kGridSize, z = slot % CTerrainManager::kGridSize;
        CTerrainTile* tile = grid.GetTile(x, z);
        if (tile && grid.MarkTileCollected(x, z, gVisitCounter)) tilesOut.push_back(tile);
      }
    }
    for (CBaseObject* object : objects_) {
      if (manager->GetVisibleList().Contains(object)) continue;
      if (object->IsRenderable()) {
        // The clip planes first: IsVisible keeps its answer for the frame, and an answer made under the
        // planes of one path must not hide the object from another path that sees it.
        CBoundingBox local;
        object->GetMyBoundingBox(local);
        if (local.IsInsideClipPlanes(object->renderMatrix) && object->IsVisible(nullptr, pass, flags))
          manager->AddObjectToVisibleList(object);
      } else if (object->IsOnAnimatedList) {
        manager->AddObjectToTemporaryList(object);
      }
    }
  }
  if (follow) {
    const Matrix& view = CurrentViewMatrix();
    for (CPortal* portal = portals_; portal; portal = portal->next) {
      CSector* target = portal->target;
      if (!target || target->visitStamp_ == gVisitCounter || portal->source == target) continue;
      if (!volume.IsPortalVisible(*portal, view)) continue;
      CPortalClipVolume narrowed(volume);
      narrowed.NarrowThroughPortal(*portal);
      target->VisitThrough(narrowed, target->enabled_ != 0, pass, flags, tilesOut);
      // The target's planes took the place of this sector's and went with its restore: the next portal
      // is tested against this sector's planes again.
      volume.Apply();
    }
  }
  volume.Restore();
  visitStamp_ = 0;
}

void CSector::DrawPortals() {
  CObjectManager* manager = gObjectManager;
  GLColor3f(0.0f, 1.0f, 0.0f);
  for (CSector* sector = this; sector; sector = sector->next_) {
    CTestBoxObject* box = sector->box_;
    if (!box || !sector->portals_ || !box->IsSelected()) continue;
    if (manager && !manager->IsObjectPointerValid(box)) continue;
    GLBegin(GL_QUADS);
    for (const CPortal* portal = sector->portals_; portal; portal = portal->next) portal->EmitVertices();
    GLEnd();
  }
  GLDepthMask(false);
  SetBlendMode(R_ADD_WITH_ALPHA);
  GLColor4f(0.0f, 1.0f, 1.0f, 0.1f);
  GLBegin(GL_QUADS);
  for (const CSector* sector = this; sector; sector = sector->next_) {
    for (const CPortal* portal = sector->portals_; portal; portal = portal->next) portal->EmitVertices();
  }
  GLEnd();
  SetBlendMode(R_NONE);
  GLDepthMask(true);
}
