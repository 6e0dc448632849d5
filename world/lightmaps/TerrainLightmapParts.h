#pragma once
// A terrain tile's lightmap baked in parts: the farm splits a tile's page into bands of rows
// (kTerrainLightmapBandRows), so that several computers bake one heavy tile together. Each part is baked
// alone (BakeTerrainLightmapRows) and left as a part file beside the pages; when every part of a tile is
// done the server assembles them into the page's picture, the same bytes a whole-tile bake writes.
//
// Part file "terrain.XX.ZZ.rowsRRR.part" in the scene's lightmaps folder, little-endian: "LMRP", then
// int32 tile x, tile z, page size, first row, row count, then row count x size texels of four float32
// (R, G, B, A, row by row), then the CRC-32 of everything before it. Any thread that bakes or assembles;
// the file system does the locking.

#include <cstdint>
#include <string>
#include <vector>

// One part: rows First to First + Count - 1 of a page.
struct CTerrainLightmapRows {
  int32_t First = 0;
  int32_t Count = 0;
  bool operator==(const CTerrainLightmapRows&) const = default;
};

// The parts of a page of size rows: one band each, the last one shorter when the size is no multiple.
// None for a size below 2 (nothing is baked there).
std::vector<CTerrainLightmapRows> SplitTerrainLightmapRows(int32_t size);

// The engine path of a part's file; empty when there is no lightmaps folder.
std::string TerrainLightmapPartPath(int32_t tileX, int32_t tileZ, int32_t firstRow);

// Writes the part's texels (rows.Count x size x 4 floats). False (logged) when the rows do not fit the
// page or the file could not be written.
bool WriteTerrainLightmapPart(int32_t tileX, int32_t tileZ, int32_t size, const CTerrainLightmapRows& rows,
                              const float* texels);

// Reads every part of the page, checks each whole (its length, header and CRC) before any is used, and
// writes the page's picture from them; then the part files go. False (logged, the page and the parts
// left as they are) when a part is missing, damaged or of another page, or the parts do not cover the
// page's rows exactly once.
bool AssembleTerrainLightmapParts(int32_t tileX, int32_t tileZ, int32_t size,
                                  const std::vector<CTerrainLightmapRows>& parts);
