#pragma once
// The terrain's stored forms: the scene file's tile-template list with "terrain.data" beside it, the
// text export of selected tiles and the savegame chunks. The grid (CTerrainManager) reaches them
// through its world hooks. Main thread.

#include <cstdint>

class COutputFile;
class CTerrainManager;

// Replaces the grid's tiles by "terrain.data" of the directory; `table` turns the file's texture
// positions into template indices. Answers the file's version (0 and an empty terrain without one).
int32_t ReadTerrainData(CTerrainManager& grid, const char* directory, const int32_t* table, int32_t tableSize);
// The tile-template list into the text file and, with a directory, "terrain.data" there.
bool WriteTileTemplates(CTerrainManager& grid, COutputFile& file, const char* directory);
// The tile-template list, then "terrain-object x z" and the text form of every selected tile.
bool WriteTerrainExport(CTerrainManager& grid, COutputFile& file);
// The "Texs" and "File" chunks: mode 0 writes, others read; mode 1 reloads the terrain.
void TransferTerrainSaveGame(CTerrainManager& grid, int32_t mode);
