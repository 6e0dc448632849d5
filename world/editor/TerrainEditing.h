#pragma once
// CTerrainEditing: the terrain's editing interface over its grid (CTerrainManager): vertices addressed
// across the whole terrain, the vertex selection, the operations on it and a circular brush.
//
// Global vertex (vx, vz), each 0..1024, is vertex (vx mod 16, vz mod 16) of tile (vx / 16, vz / 16),
// its owner; a vertex on a seam (vx or vz a multiple of 16) is also stored as index 16 by the tile
// before it along x, along z, or both. Reading asks the owner first, then those copies; every write goes
// to the owner and every copy, through the tile setters, so that the copies never disagree.
//
// A packed vertex number is (vx x 65536) + vz. Such numbers and tile keys ((tile x x 256) + tile z) come
// from scripts and picking: one that addresses no tile does nothing. A brush centre is the packed number
// plus 1 (0: no centre). Heights written are snapped down to the rendering grid's y step when
// "Snap_to_grid" is on. Main thread.

#include <cstdint>

class CTerrainManager;
class CTerrainTile;

class CTerrainEditing {
 public:
  enum ESelectMode : int32_t { SELECT_ADD = 1, SELECT_REMOVE = 2, SELECT_TOGGLE = 4 };
  static constexpr int32_t kLastVertex = 1024;

  // The brush's call for one vertex inside its disc.
  using BrushCallback = void (*)(int32_t vx, int32_t vz, float weight, float argument, void* user);

  explicit CTerrainEditing(CTerrainManager& grid) : grid_(grid) {}

  static uint32_t PackVertex(int32_t vx, int32_t vz) {
    return (static_cast<uint32_t>(vx) << 16) + static_cast<uint32_t>(vz);
  }
  // The global numbers of a packed vertex.
  static void UnpackVertex(uint32_t packed, int32_t& vx, int32_t& vz) {
    vx = static_cast<int32_t>(packed >> 16);
    vz = static_cast<int32_t>(packed & 0xFFFF);
  }
  // The weight of the brush at distance d from its centre: 1 there, 0 at the rim; a higher hardness
  // keeps it near 1 further out.
  static float BrushWeight(float d, float radius, float hardness);

  // ---- Reading across seams
  float GetVertexHeight(int32_t vx, int32_t vz) const;
  // The second texture's weight; 255 where no tile holds the vertex.
  uint8_t GetTextureBlend(int32_t vx, int32_t vz) const;
  // The displacement pair; (0, 0) where no tile holds the vertex.
  void GetVertexOffsets(int32_t vx, int32_t vz, int32_t& offsetX, int32_t& offsetZ) const;
  // The height of the vertex's position (the grid's GetVertexPosition).
  float GetVertexHeightById(uint32_t packed) const;

  // ---- Writing across seams (owner and every copy)
  // A height that is no number is refused (logged).
  void SetVertexHeight(uint32_t packed, float height);
  void SetTextureBlend(int32_t vx, int32_t vz, uint8_t weight);
  void SetVertexOffsets(int32_t vx, int32_t vz, int32_t offsetX, int32_t offsetZ);
  void SetVertexOffsetsById(uint32_t packed, int32_t offsetX, int32_t offsetZ);
  // The height lowered to the grid's y step when snapping is on ("Snap_to_grid", "Grid_size").
  static float SnapHeight(float height);

  // ---- Selection
  // Mode 1, 2 or 4 on the owning tile's vertex; nothing without an owner.
  void SelectVertex(uint32_t packed, int32_t mode);
  // The tile key is (tile x x 256) + tile z; the local numbers are taken modulo 16.
  void SelectVertexInTile(int32_t localX, int32_t localZ, int32_t tileKey, int32_t mode);
  void ClearVertexSelection();

  // ---- Operations on the selection: one tile's, or every tile's
  void RaiseSelected(CTerrainTile& tile, float amount);
  void RaiseSelected(float amount);
  // Each vertex moves by amount x (r - 16383) / 32767 with r a fresh value of the runtime generator.
  void AddNoiseToSelected(CTerrainTile& tile, float amount);
  void AddNoiseToSelected(float amount);
  // Displacements clamped to -128..127; the height is written again so that every copy agrees.
  void ShiftSelectedOffsets(CTerrainTile& tile, int32_t dx, int32_t dz);
  void ShiftSelectedOffsets(int32_t dx, int32_t dz);
  // Random displacements of the editor's shift strength, or 0 with `reset`.
  void RandomizeSelectedOffsets(bool reset);
  void FlattenSelected();

  // ---- The brush
  // Calls back for every vertex of non-negative numbers within the grid whose distance from the centre
  // is below the radius, rows of z outside, x inside. Nothing for centre 0.
  void ApplyBrush(uint32_t centre, int32_t radius, float hardness, BrushCallback callback, float argument,
                  void* user) const;

 private:
  // The owning tile and local numbers of a global vertex, or null.
  CTerrainTile* Owner(int32_t vx, int32_t vz, int& ix, int& iz) const;
  // The tile that holds the vertex (owner first, then the copies), with its local numbers, or null.
  CTerrainTile* Holder(int32_t vx, int32_t vz, int& ix, int& iz) const;
  // Calls `write` for the owner and every copy of the vertex.
  template <typename Write>
  void ForEachCopy(int32_t vx, int32_t vz, Write write);
  // Every tile of the grid that exists.
  template <typename Visit>
  void ForEachTile(Visit visit);

  CTerrainManager& grid_;
};
