// The AI map's debug drawing through the geometry batcher: per tile its box, its nodes, the wall
// directions of its nodes, its tile links and its bridges; for the map the walkable surfaces of the
// tiles, every tile and the pathfinder's debug path.

#include <cstdint>

#include "math/Matrix.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/RenderItem.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"

namespace {

constexpr float kBorderShade = 0.7f;
constexpr float kHalfAlpha = 127.0f / 255.0f;
constexpr float kWallLineLength = 2.0f;
constexpr float kCrossingPointSize = 6.0f;
constexpr float kNodePointSize = 2.0f;
constexpr int32_t kBlendAlpha = 4;

const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Vector kBlue(0.0f, 0.0f, 1.0f, 1.0f);
const Vector kPathColour(1.0f, 1.0f, 0.0f, 1.0f);

// Opens an object of `count` vertices with per-vertex colour (or a constant one) and one element.
bool Open(int format, int32_t count, int kind, float size) {
  MeshDataPool& pool = gMeshEffects;
  if (count <= 0 || !pool.BeginObject(format, count)) return false;
  *pool.GetCurrentMatrix() = Matrix::Identity();
  pool.GetCurrentItem()->lineWidth = size;
  if (!pool.BeginElement(kind)) {
    pool.EndObject(false, false);
    return false;
  }
  return true;
}

void Close() {
  gMeshEffects.EndElementNonIndexed(0);
  gMeshEffects.EndObject(true, false);
}

void Vertex(const CVector3& p, const Vector& colour) {
  gMeshEffects.SetColor(colour.x, colour.y, colour.z, colour.w);
  gMeshEffects.AddPosition(p);
}

}  // namespace

void CAIMapTile::Render() const {
  MeshDataPool& pool = gMeshEffects;
  if (!pool.IsAllocated() || !Bounds.IsInFrustum()) return;
  // 1. The box.
  pool.AddWireBox(Bounds, Highlighted ? kWhite : Colour, Matrix::Identity(), 1.0f);

  int32_t nodes = 0;
  int32_t walls = 0;
  int32_t bridges = 0;
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Columns; ++c) {
      const CAIMapNode* node = GetNode(c, r);
      if (!node) continue;
      ++nodes;
      const CAIMapLinkEntry* link = GetNodeLink(*node);
      if (!link) continue;
      if (link->Direction != 0) ++walls;
      // A chain holds at most every record of the tile (loaded chains never run in a circle).
      int32_t guard = static_cast<int32_t>(Bridges.size());
      for (const CAIMapBridge* b = link->FirstBridge; b && guard-- > 0; b = b->Next) ++bridges;
    }
  }

  // 2. The nodes: the tile colour, darker on the border; blue where a run-time flag is set.
  if (Open(VB_POSITION | VB_COLOR, nodes, PRIM_POINTS, kNodePointSize)) {
    for (int32_t r = 0; r < Rows; ++r) {
      for (int32_t c = 0; c < Columns; ++c) {
        const CAIMapNode* node = GetNode(c, r);
        if (!node) continue;
        Vector colour = Colour;
        if (node->Word & CAIMapNode::kRuntimeMask) {
          colour = kBlue;
        } else if (node->IsBorder()) {
          colour.Set(Colour.x * kBorderShade, Colour.y * kBorderShade, Colour.z * kBorderShade, Colour.w);
        }
        Vertex(GetNodePosition(c, r), colour);
      }
    }
    Close();
  }

  // 3. The wall directions.
  if (Open(VB_POSITION | VB_COLOR, walls * 2, PRIM_LINES, 1.0f)) {
    for (int32_t r = 0; r < Rows; ++r) {
      for (int32_t c = 0; c < Columns; ++c) {
        const CAIMapNode* node = GetNode(c, r);
        const CAIMapLinkEntry* link = node ? GetNodeLink(*node) : nullptr;
        if (!link || link->Direction == 0) continue;
        const CVector3 from = GetNodePosition(c, r);
        const CAIMapDirection& d = DecodeDirectionByte(link->Direction);
        Vertex(from, Colour);
        Vertex(CVector3(from.x + kWallLineLength * d.x, from.y, from.z + kWallLineLength * d.z), Colour);
      }
    }
    Close();
  }

  // 4. The tile links: a line between the two boxes' centres, a larger point at the crossing node.
  if (Open(VB_POSITION | VB_COLOR, TileLinks.Count() * 2, PRIM_LINES, 1.0f)) {
    for (const CAIMapTileLink& link : TileLinks) {
      if (!link.OtherTile) continue;
      Vertex(Bounds.GetCenter(), link.Colour);
      Vertex(link.OtherTile->Bounds.GetCenter(), link.Colour);
    }
    Close();
  }
  if (Open(VB_POSITION | VB_COLOR, TileLinks.Count(), PRIM_POINTS, kCrossingPointSize)) {
    for (const CAIMapTileLink& link : TileLinks)
      if (link.HereColumn != -1 || link.HereRow != -1)
        Vertex(GetNodePosition(link.HereColumn, link.HereRow), link.Colour);
    Close();
  }

  // 5. The bridges: half-transparent red at the node, green at the target.
  if (Open(VB_POSITION | VB_COLOR, bridges * 2, PRIM_LINES, 1.0f)) {
    pool.GetCurrentItem()->SetBlendMode(kBlendAlpha, false);
    const Vector red(1.0f, 0.0f, 0.0f, kHalfAlpha);
    const Vector green(0.0f, 1.0f, 0.0f, kHalfAlpha);
    for (int32_t r = 0; r < Rows; ++r) {
      for (int32_t c = 0; c < Columns; ++c) {
        const CAIMapNode* node = GetNode(c, r);
        const CAIMapLinkEntry* link = node ? GetNodeLink(*node) : nullptr;
        if (!link) continue;
        const CVector3 from = GetNodePosition(c, r);
        int32_t guard = static_cast<int32_t>(Bridges.size());
        for (const CAIMapBridge* b = link->FirstBridge; b && guard-- > 0; b = b->Next) {
          if (!b->TargetTile) continue;
          Vertex(from, red);
          Vertex(b->TargetTile->GetNodePosition(b->TargetColumn, b->TargetRow), green);
        }
      }
    }
    Close();
  }
}

void CAIMap::Render() const {
  if (!gMeshEffects.IsAllocated()) return;
  // The surfaces of every tile in one quad primitive (four corners per quad source).
  int32_t sources = 0;
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) sources += static_cast<int32_t>(tile->Sources.size());
  if (Open(VB_POSITION | VB_COLOR, sources * 4, PRIM_QUADS, 1.0f)) {
    for (const std::unique_ptr<CAIMapTile>& tile : Tiles) tile->RenderSources();
    Close();
  }
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) tile->Render();
  if (Open(VB_POSITION | VB_COLOR, DebugPath.Count(), PRIM_LINE_STRIP, 2.0f)) {
    for (const CVector3& p : DebugPath) Vertex(p, kPathColour);
    Close();
  }
}
