/*
 * Maps global vertex numbers to tiles and their local indices, and carries each edit to every tile
 * that stores the vertex. The selection lives in the tiles as local numbers. The operations walk
 * it tile by tile, repack each entry into a global number and write through SetVertexHeight and
 * SetVertexOffsetsById, which fan out over ForEachCopy. Heights are therefore checked and snapped
 * in one place, whichever operation produced them. ApplyBrush writes nothing itself: it computes
 * weights and leaves the effect to its callback. The settings and console pointers may be null,
 * and each use tests them first.
 */
#include "world/editor/TerrainEditing.h"

#include <algorithm>
#include <cmath>

#include "core/log/Console.h"
#include "core/settings/EditFeel.h"
#include "core/settings/RenderingFeel.h"
#include "math/RuntimeRandom.h"
#include "scene/TerrainManager.h"
#include "world/terrain/TerrainTile.h"

namespace {

constexpr int kSide = CTerrainTile::kCellsPerSide;  // 16 vertices of a tile own their places
constexpr int kTiles = CTerrainManager::kGridSize;

// Both ends count, so an axis has 1025 vertex numbers. UnpackVertex can yield up to 65535 per
// axis; Owner, Holder and ForEachCopy turn the excess away with this test.
bool InGrid(int32_t vx, int32_t vz) {
  return vx >= 0 && vz >= 0 && vx <= CTerrainEditing::kLastVertex && vz <= CTerrainEditing::kLastVertex;
}

int32_t ClampOffset(int32_t value) {
  return std::clamp(value, -128, 127);
}

// The packed number of a tile's selected local vertex (ix + 17 iz).
uint32_t PackSelected(const CTerrainTile& tile, int32_t selected, int& ix, int& iz) {
  // Number 37 gives ix = 37 % 17 = 3 and iz = 37 / 17 = 2; in tile (1, 0) that is global vertex
  // (19, 2).
  ix = selected % CTerrainTile::kVerticesPerSide;
  iz = selected / CTerrainTile::kVerticesPerSide;
  return CTerrainEditing::PackVertex(tile.TileX * kSide + ix, tile.TileZ * kSide + iz);
}

}  // namespace

float CTerrainEditing::BrushWeight(float d, float radius, float hardness) {
  // Both tests are negated so that a NaN radius or distance also ends in weight 0 instead of
  // reaching the division.
  if (!(radius > 0.0f) || !(d < radius)) return 0.0f;
  const float base = std::sin((1.0f - d / radius) * 1.570796f);
  // The exponent falls from 128 at hardness 0 towards 0 as hardness grows, which flattens the
  // curve. Halfway out the base is about 0.707: hardness 8 gives an exponent near 1.97 and a
  // weight of about 0.5, hardness 0 a weight close to 0.
  return std::pow(base, 128.0f / (hardness * hardness + 1.0f));
}

// ---- Addressing --------------------------------------------------------------------------------------

CTerrainTile* CTerrainEditing::Owner(int32_t vx, int32_t vz, int& ix, int& iz) const {
  // Number 1024 is a valid vertex, but 1024 / 16 = 64 lies past the last tile. The far edges of
  // the grid thus have no owner and exist only as copies.
  if (!InGrid(vx, vz) || vx / kSide >= kTiles || vz / kSide >= kTiles) return nullptr;
  ix = vx % kSide;
  iz = vz % kSide;
  return grid_.GetTile(vx / kSide, vz / kSide);
}

CTerrainTile* CTerrainEditing::Holder(int32_t vx, int32_t vz, int& ix, int& iz) const {
  if (CTerrainTile* owner = Owner(vx, vz, ix, iz)) return owner;
  if (!InGrid(vx, vz)) return nullptr;
  const int tx = vx / kSide, tz = vz / kSide, lx = vx % kSide, lz = vz % kSide;
  // Neighbours are tried diagonally first, then along x, then along z. Vertex (1024, 5) has no
  // owner and only lx is 0, so tile (63, 0) answers with local numbers (16, 5).
  const struct {
    bool seam;
    int dx, dz;
  } copies[] = {{lx == 0 && lz == 0, -1, -1}, {lx == 0, -1, 0}, {lz == 0, 0, -1}};
  for (const auto& c : copies) {
    if (!c.seam) continue;
    if (CTerrainTile* tile = grid_.GetTile(tx + c.dx, tz + c.dz)) {
      ix = c.dx ? kSide : lx;
      iz = c.dz ? kSide : lz;
      return tile;
    }
  }
  return nullptr;
}

// A vertex inside a tile has one place, one on a single seam two, one on a crossing four. Vertex
// (32, 16) is (0, 0) in tile (2, 1), (16, 0) in (1, 1), (0, 16) in (2, 0) and (16, 16) in (1, 0).
// An empty slot is skipped without stopping the writes to the others.
template <typename Write>
void CTerrainEditing::ForEachCopy(int32_t vx, int32_t vz, Write write) {
  if (!InGrid(vx, vz)) return;
  const int tx = vx / kSide, tz = vz / kSide, lx = vx % kSide, lz = vz % kSide;
  const struct {
    bool present;
    int dx, dz;
  } places[] = {{true, 0, 0}, {lx == 0, -1, 0}, {lz == 0, 0, -1}, {lx == 0 && lz == 0, -1, -1}};
  for (const auto& p : places) {
    if (!p.present) continue;
    // GetTile answers null outside the grid (tile 64 and -1 included).
    if (CTerrainTile* tile = grid_.GetTile(tx + p.dx, tz + p.dz))
      write(*tile, p.dx ? kSide : lx, p.dz ? kSide : lz);
  }
}

template <typename Visit>
void CTerrainEditing::ForEachTile(Visit visit) {
  for (int x = 0; x < kTiles; ++x)
    for (int z = 0; z < kTiles; ++z)
      if (CTerrainTile* tile = grid_.GetTile(x, z)) visit(*tile);
}

// ---- Reading -----------------------------------------------------------------------------------------

float CTerrainEditing::GetVertexHeight(int32_t vx, int32_t vz) const {
  int ix = 0, iz = 0;
  const CTerrainTile* tile = Owner(vx, vz, ix, iz);
  return tile ? tile->GetVertexPosition(ix, iz).y : 0.0f;
}

uint8_t CTerrainEditing::GetTextureBlend(int32_t vx, int32_t vz) const {
  int ix = 0, iz = 0;
  const CTerrainTile* tile = Holder(vx, vz, ix, iz);
  return tile ? tile->TextureBlend[CTerrainTile::VertexIndex(ix, iz)] : 255;
}

void CTerrainEditing::GetVertexOffsets(int32_t vx, int32_t vz, int32_t& offsetX, int32_t& offsetZ) const {
  offsetX = offsetZ = 0;
  int ix = 0, iz = 0;
  if (const CTerrainTile* tile = Holder(vx, vz, ix, iz)) {
    offsetX = tile->OffsetX[CTerrainTile::VertexIndex(ix, iz)];
    offsetZ = tile->OffsetZ[CTerrainTile::VertexIndex(ix, iz)];
  }
}

float CTerrainEditing::GetVertexHeightById(uint32_t packed) const {
  int32_t vx = 0, vz = 0;
  UnpackVertex(packed, vx, vz);
  return grid_.GetVertexPosition(vx, vz).y;
}

// ---- Writing -----------------------------------------------------------------------------------------

float CTerrainEditing::SnapHeight(float height) {
  const bool snap = !gRenderingFeel || gRenderingFeel->Snap_to_grid != 0;
  const float step = gRenderingFeel ? gRenderingFeel->Grid_size.y : 5.0f;
  // A zero, negative or NaN step would make the division below meaningless, so it counts as
  // snapping off.
  if (!snap || !(step > 0.0f) || !std::isfinite(step)) return height;
  // floor goes down for negative heights too: with step 5, 12.3 becomes 10 and -0.1 becomes -5.
  return std::floor(height / step) * step;
}

void CTerrainEditing::SetVertexHeight(uint32_t packed, float height) {
  if (!std::isfinite(height)) {
    if (gConsole)
      gConsole->print(1, "Error: terrain vertex %u: the height is no number; nothing written.", packed);
    return;
  }
  // Snapped once, before the fan-out, so each copy receives the identical value.
  const float snapped = SnapHeight(height);
  int32_t vx = 0, vz = 0;
  UnpackVertex(packed, vx, vz);
  ForEachCopy(vx, vz, [&](CTerrainTile& tile, int ix, int iz) { tile.SetHeight(ix, iz, snapped); });
}

void CTerrainEditing::SetTextureBlend(int32_t vx, int32_t vz, uint8_t weight) {
  ForEachCopy(vx, vz, [&](CTerrainTile& tile, int ix, int iz) { tile.SetTextureBlend(ix, iz, weight); });
}

void CTerrainEditing::SetVertexOffsets(int32_t vx, int32_t vz, int32_t offsetX, int32_t offsetZ) {
  // Clamping has to come before the narrowing: 130 cast straight to int8_t would wrap to -126
  // instead of stopping at 127.
  const auto ox = static_cast<int8_t>(ClampOffset(offsetX));
  const auto oz = static_cast<int8_t>(ClampOffset(offsetZ));
  ForEachCopy(vx, vz, [&](CTerrainTile& tile, int ix, int iz) { tile.SetVertexOffsets(ix, iz, ox, oz); });
}

void CTerrainEditing::SetVertexOffsetsById(uint32_t packed, int32_t offsetX, int32_t offsetZ) {
  int32_t vx = 0, vz = 0;
  UnpackVertex(packed, vx, vz);
  SetVertexOffsets(vx, vz, offsetX, offsetZ);
}

// ---- Selection ---------------------------------------------------------------------------------------

namespace {

void ApplyMode(CTerrainTile& tile, int ix, int iz, int32_t mode) {
  switch (mode) {
    case CTerrainEditing::SELECT_ADD:
      tile.SelectVertex(ix, iz);
      break;
    case CTerrainEditing::SELECT_REMOVE:
      tile.DeselectVertex(ix, iz);
      break;
    case CTerrainEditing::SELECT_TOGGLE:
      tile.ToggleVertex(ix, iz);
      break;
    // The modes are not combinable flags here: 3, for example, matches no case and changes
    // nothing.
    default:
      break;
  }
}

}  // namespace

void CTerrainEditing::SelectVertex(uint32_t packed, int32_t mode) {
  int32_t vx = 0, vz = 0;
  UnpackVertex(packed, vx, vz);
  int ix = 0, iz = 0;
  // Only the owner is marked, not the copies, so an operation that walks all tiles meets a seam
  // vertex once and does not apply its change twice.
  if (CTerrainTile* tile = Owner(vx, vz, ix, iz)) ApplyMode(*tile, ix, iz, mode);
}

void CTerrainEditing::SelectVertexInTile(int32_t localX, int32_t localZ, int32_t tileKey, int32_t mode) {
  if (tileKey < 0) return;
  // Key 515 is tile (2, 3).
  CTerrainTile* tile = grid_.GetTile(tileKey / 256, tileKey % 256);
  if (!tile) return;
  // Adding kSide before the second modulo brings negative numbers into range: -1 becomes 15.
  // Number 16 becomes 0 of this same tile, not of its neighbour.
  const int ix = ((localX % kSide) + kSide) % kSide, iz = ((localZ % kSide) + kSide) % kSide;
  ApplyMode(*tile, ix, iz, mode);
}

void CTerrainEditing::ClearVertexSelection() {
  ForEachTile([](CTerrainTile& tile) { tile.ClearSelection(); });
}

// ---- Operations --------------------------------------------------------------------------------------

void CTerrainEditing::RaiseSelected(CTerrainTile& tile, float amount) {
  if (!std::isfinite(amount)) {
    if (gConsole) gConsole->print(1, "Error: RaiseSelected: the amount is no number; nothing changed.");
    return;
  }
  // The loop relies on the height setter leaving SelectedVertices unchanged.
  for (const int32_t v : tile.SelectedVertices) {
    int ix = 0, iz = 0;
    const uint32_t packed = PackSelected(tile, v, ix, iz);
    // The sum is snapped down again: with step 5, height 10 raised by 3 is written as 10, and
    // lowered by 3 as 5.
    SetVertexHeight(packed, tile.Heights[CTerrainTile::VertexIndex(ix, iz)] + amount);
  }
}

void CTerrainEditing::RaiseSelected(float amount) {
  ForEachTile([&](CTerrainTile& tile) { RaiseSelected(tile, amount); });
}

void CTerrainEditing::AddNoiseToSelected(CTerrainTile& tile, float amount) {
  if (!std::isfinite(amount)) {
    if (gConsole) gConsole->print(1, "Error: AddNoiseToSelected: the amount is no number; nothing changed.");
    return;
  }
  for (const int32_t v : tile.SelectedVertices) {
    int ix = 0, iz = 0;
    const uint32_t packed = PackSelected(tile, v, ix, iz);
    // A fresh value is drawn for each vertex. r = 0 moves it by about minus half the amount and r
    // = 32767 by about plus half, before snapping.
    const float r = static_cast<float>(RuntimeRand());
    SetVertexHeight(packed,
                    tile.Heights[CTerrainTile::VertexIndex(ix, iz)] + amount * (r - 16383.0f) / 32767.0f);
  }
}

void CTerrainEditing::AddNoiseToSelected(float amount) {
  ForEachTile([&](CTerrainTile& tile) { AddNoiseToSelected(tile, amount); });
}

void CTerrainEditing::ShiftSelectedOffsets(CTerrainTile& tile, int32_t dx, int32_t dz) {
  for (const int32_t v : tile.SelectedVertices) {
    int ix = 0, iz = 0;
    const uint32_t packed = PackSelected(tile, v, ix, iz);
    const int at = CTerrainTile::VertexIndex(ix, iz);
    // The sum is formed in int and then clamped, so 120 + 20 stops at 127.
    SetVertexOffsetsById(packed, ClampOffset(tile.OffsetX[at] + dx), ClampOffset(tile.OffsetZ[at] + dz));
    // This passes through SnapHeight as well, so a vertex that was off the height step drops onto
    // it even though only its displacement was asked for.
    SetVertexHeight(packed, GetVertexHeightById(packed));
  }
}

void CTerrainEditing::ShiftSelectedOffsets(int32_t dx, int32_t dz) {
  ForEachTile([&](CTerrainTile& tile) { ShiftSelectedOffsets(tile, dx, dz); });
}

void CTerrainEditing::RandomizeSelectedOffsets(bool reset) {
  float strength = gEditFeel ? gEditFeel->Terrain_horizontal_random_shift_strength : 1.0f;
  // Converting a NaN or infinite product to an integer is undefined, so such a strength becomes 0.
  if (!std::isfinite(strength)) strength = 0.0f;
  ForEachTile([&](CTerrainTile& tile) {
    for (const int32_t v : tile.SelectedVertices) {
      int ix = 0, iz = 0;
      const uint32_t packed = PackSelected(tile, v, ix, iz);
      int32_t ox = 0, oz = 0;
      if (!reset) {
        // The low byte is read as signed, -128..127, then scaled and cut towards zero: byte 200 is
        // -56, and strength 0.5 makes it -28. SetVertexOffsets clamps results that a strength
        // above 1 pushes out of range.
        ox = static_cast<int32_t>(strength * static_cast<float>(static_cast<int8_t>(RuntimeRand() & 0xFF)));
        oz = static_cast<int32_t>(strength * static_cast<float>(static_cast<int8_t>(RuntimeRand() & 0xFF)));
      }
      SetVertexOffsetsById(packed, ox, oz);
      SetVertexHeight(packed, GetVertexHeightById(packed));
    }
  });
}

void CTerrainEditing::FlattenSelected() {
  ForEachTile([&](CTerrainTile& tile) {
    for (const int32_t v : tile.SelectedVertices) {
      int ix = 0, iz = 0;
      // Zero is a multiple of any step, so snapping leaves it as it is.
      SetVertexHeight(PackSelected(tile, v, ix, iz), 0.0f);
    }
  });
}

// ---- The brush ---------------------------------------------------------------------------------------

void CTerrainEditing::ApplyBrush(uint32_t centre, int32_t radius, float hardness, BrushCallback callback,
                                 float argument, void* user) const {
  if (centre == 0 || !callback || radius <= 0) return;
  if (!std::isfinite(hardness)) {
    if (gConsole) gConsole->print(1, "Error: ApplyBrush: the hardness is no number; nothing done.");
    return;
  }
  int32_t cx = 0, cz = 0;
  // The 1 added to a centre keeps vertex (0, 0) distinct from "no centre"; it has to come off
  // before unpacking.
  UnpackVertex(centre - 1, cx, cz);
  // The loops stay inside the grid's vertices, so a huge radius costs no more than the whole terrain.
  const int64_t r = radius;
  // The bounds are worked out in 64 bits because cx + radius could overflow an int.
  const int32_t z0 = static_cast<int32_t>(std::max<int64_t>(cz - r, 0));
  const int32_t z1 = static_cast<int32_t>(std::min<int64_t>(cz + r, kLastVertex));
  const int32_t x0 = static_cast<int32_t>(std::max<int64_t>(cx - r, 0));
  const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(cx + r, kLastVertex));
  for (int32_t vz = z0; vz <= z1; ++vz) {
    for (int32_t vx = x0; vx <= x1; ++vx) {
      const double ddx = vx - cx, ddz = vz - cz;
      const float d = static_cast<float>(std::sqrt(ddx * ddx + ddz * ddz));
      // Drops the corners of the square. The limit is strict: radius 1 reaches only the centre,
      // radius 2 the nine vertices up to distance 1.41.
      if (!(d < static_cast<float>(radius))) continue;
      callback(vx, vz, BrushWeight(d, static_cast<float>(radius), hardness), argument, user);
    }
  }
}
