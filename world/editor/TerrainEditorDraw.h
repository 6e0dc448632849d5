#pragma once
// The terrain as the world editor shows and picks it: slot outlines and quads, cell quads and fans,
// vertex points, the selected-slot overlay, the vertex rectangle and the brush, drawn in immediate mode
// (the compatibility profile). In GL selection mode each element is drawn under its pick name (never 0),
// which the helpers below make and the editor decodes back to a slot, a cell or a vertex:
//   slot (x, z)                   x * 256 + z + 1
//   flat cell of a tile           cell x * 65536 + cell z + 1
//   cell by global cell           global cell x * 65536 + global cell z + 1
//   displaced cell of a tile      (slot name) * 65536 + cell x * 256 + cell z + 1
//   vertex of a tile              (slot name) * 65536 + local x * 256 + local z
// Main (render) thread.

#include <cstdint>

class CTerrainManager;
class CTerrainTile;

namespace TerrainPickNames {
inline uint32_t Slot(int x, int z) {
  return static_cast<uint32_t>(x * 256 + z + 1);
}
inline uint32_t FlatCell(int cx, int cz) {
  return static_cast<uint32_t>(cx) * 65536u + static_cast<uint32_t>(cz) + 1u;
}
inline uint32_t GlobalCell(int cx, int cz) {
  return static_cast<uint32_t>(cx) * 65536u + static_cast<uint32_t>(cz) + 1u;
}
inline uint32_t DisplacedCell(int tx, int tz, int cx, int cz) {
  return Slot(tx, tz) * 65536u + static_cast<uint32_t>(cx * 256 + cz) + 1u;
}
inline uint32_t Vertex(int tx, int tz, int lx, int lz) {
  return Slot(tx, tz) * 65536u + static_cast<uint32_t>(lx * 256 + lz);
}
// The global vertex numbers of a vertex pick name: x = tile x * 16 + local x, z = tile z * 16 + local z,
// the tile z being the name's slot part less its + 1.
inline void DecodeVertex(uint32_t name, int& vx, int& vz) {
  const uint32_t slot = (name >> 16) - 1u;
  const int tx = static_cast<int>(slot / 256), tz = static_cast<int>(slot % 256);
  vx = tx * 16 + static_cast<int>((name >> 8) & 0xFF);
  vz = tz * 16 + static_cast<int>(name & 0xFF);
}
}  // namespace TerrainPickNames

// The selected slot's outline through its tile's corner heights (0 without a tile), blue, width 5,
// always on top.
void DrawSelectedSlotOverlay(const CTerrainManager& grid, int x, int z);
// The outline of slot (x, z) at height 0 under the slot's name.
void DrawSlotOutline(int x, int z);
// Every slot of the grid as a quad at height 0 under its name.
void DrawSlotQuads();
// The displaced cell fans of every tile.
void DrawTileCellFans(const CTerrainManager& grid);
// The square (0, 0)-(10240, 10240) at height 0, orange.
void DrawTerrainOutline();
// The outline through the vertices of the rectangle spanned by two vertex pick names (second 0: the
// first alone), red, width 3.
void DrawVertexRectangle(const CTerrainManager& grid, uint32_t first, uint32_t second);
// The brush's vertices as red points, its boundary as lines, and with heightA >= heightB a translucent
// green fan from above the centre to the boundary. Nothing for centre 0.
void DrawBrush(const CTerrainManager& grid, uint32_t centre, int32_t radius, float heightA, float heightB);

// Of one tile (each only when its tile box is in the frustum, where said).
// The 16 x 16 cells as flat quads at height 20 under the flat cell names (in the frustum).
void DrawFlatCellQuads(const CTerrainTile& tile);
// The cells through the undisplaced grid corners at their heights under the global cell names (in the
// frustum).
void DrawCellQuads(const CTerrainTile& tile);
// The tile's own 16 x 16 vertices (local 0..15) as white points at their displaced places, each under
// its vertex name, depth test off, size 5.
void DrawVertexPoints(const CTerrainTile& tile);
// The wireframe's vertices as white points, then the selected ones red, on top, size 5.
void DrawVertices(const CTerrainTile& tile);
// The displaced cell fans of the tile under the displaced cell names, white.
void DrawCellFans(const CTerrainTile& tile);
