// The connectivity passes of AI map generation: tile links between close tiles, bridges between their
// border nodes, the link groups (biconnected components of the tile graph), wall directions of border
// nodes and every node's grid distance to the nearest wall node.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/log/Console.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsContacts.h"
#include "physics/PhysicsDetail.h"
#include "scene/BaseObject.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

// How far a tile's box is widened when looking for close tiles.
constexpr float kLinkReachXZ = 8.0f;
constexpr float kLinkReachY = 6.0f;
// A bridge joins nodes less than this far apart in height and horizontally.
constexpr float kBridgeHeightLimit = 6.0f;
constexpr float kBridgeHorizontalLimit = 8.0f;
// A border node looks at the cells this far around its own position in a linked tile.
constexpr int32_t kBridgeSearchRadius = 2;
// "Bridge_restriction" value "Z aligned" and the smallest |cos| of a step against the object's axis.
constexpr int32_t kBridgeRestrictionZAligned = 1;
constexpr float kBridgeAxisMinimumDot = 0.6f;
// The space test of the wall search: a capsule of this size, flags 8 (only blocking contacts count).
constexpr float kWallProbeWidth = 25.0f;
constexpr float kWallProbeHeight = 15.0f;
constexpr float kWallProbeLift = 0.4f;
constexpr int32_t kWallProbeFlags = 8;
// Neighbouring provisional wall directions agree above this dot product.
constexpr float kWallAgreementDot = 0.9f;
constexpr uint32_t kWallScratchMask = 0xFFFE0000u;  // bits 17-31

// (x, z) made unit; a vector without length (or no number) becomes +z.
void NormaliseFlat(float& x, float& z) {
  const float length = std::sqrt(x * x + z * z);
  if (!(length > 1.0e-6f) || !std::isfinite(length)) {
    x = 0.0f;
    z = 1.0f;
    return;
  }
  x /= length;
  z /= length;
}

uint8_t ProvisionalWallDirection(const CAIMapNode& node) {
  return static_cast<uint8_t>((node.Word & CAIMapNode::kWallDirectionMask) >>
                              CAIMapNode::kWallDirectionShift);
}

// A node of this tile joined to a node of a linked tile while the bridges are found.
struct CBridgeCandidate {
  int32_t Column;
  int32_t Row;
  CAIMapTile* Target;
  int32_t TargetColumn;
  int32_t TargetRow;
};

// Takes tile link `index` out of the tile's list and keeps the reverse indices of the other tiles'
// records pointing at the right places.
void RemoveTileLink(CAIMapTile& tile, int32_t index) {
  const auto named = [](const CAIMapTileLink& link) -> CAIMapTileLink* {
    if (!link.OtherTile || link.Reverse < 0 || link.Reverse >= link.OtherTile->TileLinks.Count())
      return nullptr;
    return &link.OtherTile->TileLinks[link.Reverse];
  };
  if (CAIMapTileLink* reverse = named(tile.TileLinks[index])) reverse->Reverse = -1;
  for (int32_t later = index + 1; later < tile.TileLinks.Count(); ++later)
    if (CAIMapTileLink* reverse = named(tile.TileLinks[later])) --reverse->Reverse;
  tile.TileLinks.RemoveAt(index);
}

}  // namespace

// --- Tile links ----------------------------------------------------------------------------------------

void CAIMap::LinkOverlappingTiles() {
  const int32_t count = GetTileCount();
  for (int32_t i = 1; i < count; ++i) {
    CAIMapTile* a = Tiles[static_cast<size_t>(i)].get();
    if (!a) continue;
    const CBoundingBox& ab = a->Bounds;
    for (int32_t j = 0; j < i; ++j) {
      CAIMapTile* b = Tiles[static_cast<size_t>(j)].get();
      if (!b) continue;
      const CBoundingBox& bb = b->Bounds;
      const bool overlaps = bb.min.x < ab.max.x + kLinkReachXZ && bb.max.x > ab.min.x - kLinkReachXZ &&
                            bb.min.y < ab.max.y + kLinkReachY && bb.max.y > ab.min.y - kLinkReachY &&
                            bb.min.z < ab.max.z + kLinkReachXZ && bb.max.z > ab.min.z - kLinkReachXZ;
      if (!overlaps) continue;
      CAIMapTileLink toB;
      toB.OtherTile = b;
      toB.Reverse = b->TileLinks.Count();
      a->TileLinks.Add(toB);
      CAIMapTileLink toA;
      toA.OtherTile = a;
      toA.Reverse = a->TileLinks.Count() - 1;
      b->TileLinks.Add(toA);
    }
  }
}

// --- Bridges -------------------------------------------------------------------------------------------

int32_t CAIMapTile::NodeIndex(const CAIMapNode* node) const {
  if (!node || Nodes.empty()) return -1;
  const CAIMapNode* first = Nodes.data();
  if (node < first || node >= first + Nodes.size()) return -1;
  return static_cast<int32_t>(node - first);
}

bool CAIMapTile::IsBridgeDirectionAllowed(const CAIMapNode& node, const CVector3& from,
                                          const CVector3& to) const {
  const int32_t index = NodeIndex(&node);
  if (index < 0 || static_cast<size_t>(index) >= NodeSources.size()) return true;
  const CBaseObject* object = NodeSources[static_cast<size_t>(index)];
  if (!object) return true;
  const auto* tmpl = dynamic_cast<const CMeshTemplate*>(object->GetTemplate());
  if (!tmpl || tmpl->Bridge_restriction != kBridgeRestrictionZAligned) return true;
  float ax = object->renderMatrix.m[2][0];
  float az = object->renderMatrix.m[2][2];
  NormaliseFlat(ax, az);
  float sx = to.x - from.x;
  float sz = to.z - from.z;
  NormaliseFlat(sx, sz);
  return std::fabs(ax * sx + az * sz) >= kBridgeAxisMinimumDot;
}

int32_t CAIMapTile::FindBridges() {
  std::vector<CBridgeCandidate> candidates;
  // 1. Border bits, and for each border node the nearest qualifying node of every linked tile.
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Columns; ++c) {
      CAIMapNode* node = GetNode(c, r);
      if (!node) continue;
      if (CountNeighbours(c, r) >= kDirectionCount) {
        node->Word &= ~CAIMapNode::kBorderBit;
        continue;
      }
      node->Word |= CAIMapNode::kBorderBit;
      const CVector3 here = GetNodePosition(c, r);
      for (int32_t l = 0; l < TileLinks.Count(); ++l) {
        CAIMapTileLink& link = TileLinks[l];
        const CAIMapTile* other = link.OtherTile;
        if (!other) continue;
        int32_t c0 = 0;
        int32_t r0 = 0;
        other->PositionToNode(here, c0, r0);
        float best = FLT_MAX;
        bool found = false;
        CBridgeCandidate candidate{c, r, link.OtherTile, 0, 0};
        for (int32_t tr = r0 - kBridgeSearchRadius; tr <= r0 + kBridgeSearchRadius; ++tr) {
          for (int32_t tc = c0 - kBridgeSearchRadius; tc <= c0 + kBridgeSearchRadius; ++tc) {
            const CAIMapNode* target = other->GetNode(tc, tr);
            if (!target) continue;
            const CVector3 there = other->GetNodePosition(tc, tr);
            const int32_t k = DirectionToPosition(c, r, there);
            if (GetNeighbourNode(c, r, k) || other->GetNeighbourNode(tc, tr, (k + 3) % kDirectionCount))
              continue;
            const float dx = there.x - here.x;
            const float dy = there.y - here.y;
            const float dz = there.z - here.z;
            const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (!(distance < best) || !(std::fabs(dy) < kBridgeHeightLimit) ||
                !(std::sqrt(dx * dx + dz * dz) < kBridgeHorizontalLimit) ||
                other->CountNeighbours(tc, tr) > kDirectionCount - 1 ||
                !IsBridgeDirectionAllowed(*node, here, there) ||
                !other->IsBridgeDirectionAllowed(*target, there, here))
              continue;
            best = distance;
            found = true;
            candidate.TargetColumn = tc;
            candidate.TargetRow = tr;
          }
        }
        if (!found) continue;
        candidates.push_back(candidate);
        link.CrossingPoint = link.CrossingPoint + here;
        link.CrossingWeight += 1.0f;
      }
    }
  }

  // 2. The crossing point of each link as the mean of its bridges' start nodes, and the nodes nearest to
  // it on both sides.
  for (int32_t l = 0; l < TileLinks.Count(); ++l) {
    CAIMapTileLink& link = TileLinks[l];
    if (link.OtherTile) link.OtherTile->PassFlag = 0;
    if (!(link.CrossingWeight > 0.0f)) continue;
    const float weight = link.CrossingWeight;
    link.CrossingPoint =
        CVector3(link.CrossingPoint.x / weight, link.CrossingPoint.y / weight, link.CrossingPoint.z / weight);
    link.CrossingWeight = weight / weight;
    int32_t c = -1;
    int32_t r = -1;
    if (FindNearestNode(link.CrossingPoint, c, r)) {
      link.HereColumn = c;
      link.HereRow = r;
    }
    c = -1;
    r = -1;
    if (link.OtherTile && link.OtherTile->FindNearestNode(link.CrossingPoint, c, r)) {
      link.ThereColumn = c;
      link.ThereRow = r;
    }
  }

  // 3. The bridge records in node order, chained per node from its link entry.
  if (!candidates.empty()) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CBridgeCandidate& x, const CBridgeCandidate& y) {
                       return x.Row != y.Row ? x.Row < y.Row : x.Column < y.Column;
                     });
    // Chains of an earlier run would point into the records replaced here.
    for (int32_t i = 0; i < LinkTable.Count(); ++i) LinkTable[i].FirstBridge = nullptr;
    Bridges.assign(candidates.size(), CAIMapBridge{});
    for (size_t i = 0; i < candidates.size(); ++i) {
      const CBridgeCandidate& candidate = candidates[i];
      CAIMapBridge& bridge = Bridges[i];
      bridge.TargetTile = candidate.Target;
      bridge.TargetColumn = candidate.TargetColumn;
      bridge.TargetRow = candidate.TargetRow;
      candidate.Target->PassFlag = 1;
      const bool sameNode =
          i > 0 && candidates[i - 1].Column == candidate.Column && candidates[i - 1].Row == candidate.Row;
      if (sameNode) {
        Bridges[i - 1].Next = &bridge;
        continue;
      }
      CAIMapNode* node = GetNode(candidate.Column, candidate.Row);
      CAIMapLinkEntry* entry = node ? EnsureNodeLink(*node) : nullptr;
      if (entry) {
        entry->FirstBridge = &bridge;
      } else if (gConsole) {
        gConsole->print(1, "Error: AI map layer link table is full; a bridge is left out.");
      }
    }
  }

  // 4. Links that got no bridge go; the pass flags are cleared as the kept ones are met.
  for (int32_t l = 0; l < TileLinks.Count();) {
    CAIMapTile* other = TileLinks[l].OtherTile;
    if (other && other->PassFlag) {
      other->PassFlag = 0;
      ++l;
      continue;
    }
    RemoveTileLink(*this, l);
  }
  return static_cast<int32_t>(candidates.size());
}

// --- Link groups ---------------------------------------------------------------------------------------

void CAIMap::FindLinkGroups() {
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles)
    if (tile) tile->PassFlag = 0;
  LayerGroupCount = 0;
  EdgeStack.Clear();
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) {
    if (!tile) continue;
    SearchCounter = 0;
    if (!tile->PassFlag) NumberLinkGroups(tile.get(), nullptr);
  }
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles)
    if (tile) tile->PassFlag = 0;
  EdgeStack.Clear();
  if (gConsole) gConsole->print("Layer group no: %d\n", LayerGroupCount);
}

void CAIMap::NumberLinkGroups(CAIMapTile* tile, CAIMapTile* parent) {
  tile->PassFlag = 1;
  tile->Discovery = SearchCounter;
  tile->Low = SearchCounter;
  ++SearchCounter;
  for (int32_t i = 0; i < tile->TileLinks.Count(); ++i) {
    CAIMapTile* other = tile->TileLinks[i].OtherTile;
    if (!other) continue;
    if (other->PassFlag) {
      if (other->Discovery < tile->Discovery && other != parent) {
        EdgeStack.Add(CAIMapEdge{tile, i});
        tile->Low = std::min(tile->Low, other->Discovery);
      }
      continue;
    }
    EdgeStack.Add(CAIMapEdge{tile, i});
    NumberLinkGroups(other, tile);
    if (other->Low >= tile->Discovery) {
      const Vector colour = AIMapRandomColour();
      while (EdgeStack.Count() > 0) {
        const CAIMapEdge edge = EdgeStack[EdgeStack.Count() - 1];
        EdgeStack.RemoveAt(EdgeStack.Count() - 1);
        CAIMapTileLink& link = edge.Tile->TileLinks[edge.Link];
        link.Group = LayerGroupCount;
        link.Colour = colour;
        if (link.OtherTile && link.Reverse >= 0 && link.Reverse < link.OtherTile->TileLinks.Count()) {
          CAIMapTileLink& reverse = link.OtherTile->TileLinks[link.Reverse];
          reverse.Group = LayerGroupCount;
          reverse.Colour = colour;
        }
        if (edge.Tile == tile && edge.Link == i) break;
      }
      ++LayerGroupCount;
    } else {
      tile->Low = std::min(tile->Low, other->Low);
    }
  }
}

// --- Walls ---------------------------------------------------------------------------------------------

void CAIMapTile::FindWallDirections() {
  // 1. A provisional direction from the space test's wall contact at every border node.
  CFreeSpaceMap* space = GetFreeSpaceMap();
  if (space) {
    for (int32_t r = 0; r < Rows; ++r) {
      for (int32_t c = 0; c < Columns; ++c) {
        CAIMapNode* node = GetNode(c, r);
        if (!node || CountNeighbours(c, r) >= kDirectionCount) continue;
        if (gPhysicsDetail) gPhysicsDetail->ResetNormalBuffer();
        CContactTestResult result;
        result.ignoreWalkable4 = true;
        space->IsSpaceFree(GetNodePosition(c, r), kWallProbeWidth, kWallProbeHeight, kWallProbeLift,
                           kWallProbeFlags, &result);
        if (!result.wallElement) continue;
        const uint32_t direction = EncodeDirectionByte(result.wallNormal[0], result.wallNormal[2]);
        node->Word =
            (node->Word & ~CAIMapNode::kWallDirectionMask) | (direction << CAIMapNode::kWallDirectionShift);
      }
    }
  }
  // 2. A direction is kept where more than one neighbour has an agreeing one.
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Columns; ++c) {
      CAIMapNode* node = GetNode(c, r);
      if (!node) continue;
      const uint8_t own = ProvisionalWallDirection(*node);
      if (own == 0) continue;
      const CAIMapDirection& mine = DecodeDirectionByte(own);
      int32_t agreeing = 0;
      for (int32_t d = 0; d < kDirectionCount; ++d) {
        const CAIMapNode* neighbour = GetNeighbourNode(c, r, d);
        if (!neighbour) continue;
        const uint8_t theirs = ProvisionalWallDirection(*neighbour);
        if (theirs == 0) continue;
        const CAIMapDirection& other = DecodeDirectionByte(theirs);
        if (mine.x * other.x + mine.z * other.z > kWallAgreementDot) ++agreeing;
      }
      if (agreeing <= 1) continue;
      if (CAIMapLinkEntry* entry = EnsureNodeLink(*node)) {
        entry->Direction = own;
      } else if (gConsole) {
        gConsole->print(1, "Error: AI map layer link table is full; a wall direction is left out.");
      }
    }
  }
  // 3. The scratch bits go.
  for (int32_t i = 0; i < Grid.Count(); ++i)
    if (CAIMapNode* node = Grid[i]) node->Word &= ~kWallScratchMask;
}

void CAIMap::ComputeWallDistances() {
  struct CQueued {
    CAIMapTile* Tile;
    CAIMapNode* Node;
    int32_t Column;
    int32_t Row;
  };
  std::vector<CQueued> queue;
  // 1. Wall nodes start the search at distance 0; every other node is unreached.
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) {
    if (!tile) continue;
    for (int32_t r = 0; r < tile->Rows; ++r) {
      for (int32_t c = 0; c < tile->Columns; ++c) {
        CAIMapNode* node = tile->GetNode(c, r);
        if (!node) continue;
        const CAIMapLinkEntry* entry = tile->GetNodeLink(*node);
        if (!entry || entry->Direction == 0) {
          node->WallDistance = CAIMapNode::kNoWallDistance;
          continue;
        }
        node->WallDistance = 0;
        node->Word |= CAIMapNode::kVisitedBit;
        queue.push_back({tile.get(), node, c, r});
      }
    }
  }
  // 2. Breadth first, over the grid steps and the bridges.
  const auto reach = [&queue](CAIMapTile* tile, CAIMapNode* node, int32_t c, int32_t r, uint8_t distance) {
    if (!node || (node->Word & CAIMapNode::kVisitedBit)) return;
    node->WallDistance = distance;
    node->Word |= CAIMapNode::kVisitedBit;
    queue.push_back({tile, node, c, r});
  };
  for (size_t head = 0; head < queue.size(); ++head) {
    const CQueued entry = queue[head];
    const uint8_t m = entry.Node->WallDistance;
    if (m == CAIMapNode::kNoWallDistance) continue;
    const uint8_t next = static_cast<uint8_t>(m + 1);
    for (int32_t d = 0; d < CAIMapTile::kDirectionCount; ++d) {
      int32_t c = entry.Column;
      int32_t r = entry.Row;
      CAIMapTile::StepToNeighbour(c, r, d);
      reach(entry.Tile, entry.Tile->GetNode(c, r), c, r, next);
    }
    const CAIMapLinkEntry* link = entry.Tile->GetNodeLink(*entry.Node);
    for (const CAIMapBridge* bridge = link ? link->FirstBridge : nullptr; bridge; bridge = bridge->Next) {
      CAIMapTile* target = bridge->TargetTile;
      if (!target) continue;
      reach(target, target->GetNode(bridge->TargetColumn, bridge->TargetRow), bridge->TargetColumn,
            bridge->TargetRow, next);
    }
  }
  // 3. The scratch bits of every reached node go.
  for (const CQueued& entry : queue) entry.Node->Word &= ~CAIMapNode::kRuntimeMask;
}
