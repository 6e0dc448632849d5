#pragma once
// The terrain's stored forms: the scene file's tile-template list with "terrain.data" beside it, the
// text export of selected tiles and the savegame chunks. The grid (CTerrainManager) reaches them
// through its world hooks. Main thread.

#include <cstdint>

class COutputFile;
class CTerrainManager;

// Replaces the grid's tiles by "terrain.data" of the directory (registered with the archive
// collection); `table` turns the file's texture positions into template indices, a position outside it
// reads as no texture. Answers the file's version, also kept as the grid's FileVersion. Without the
// file the terrain is emptied and 0 answered, quietly. A file whose version is newer than 10, whose
// count is negative, whose length is not that of its count of records, or that holds a height that is
// no number is logged and refused before anything changes: the terrain stays as it was, 0 is answered.
int32_t ReadTerrainData(CTerrainManager& grid, const char* directory, const int32_t* table,
                        int32_t tableSize);
// The tile-template list into the text file and, with a directory, "terrain.data" (version 10) there.
// False when a write failed (logged for the data file).
bool WriteTileTemplates(CTerrainManager& grid, COutputFile& file, const char* directory);
// The tile-template list, then "terrain-object x z" and the text form of every selected tile.
bool WriteTerrainExport(CTerrainManager& grid, COutputFile& file);
// The "Texs" and "File" chunks of the savegame saver: mode 0 writes the list's names and the current
// scene's directory; other modes read them, and mode 1 then empties the cells' lists and reloads the
// terrain from that directory's "terrain.data".
void TransferTerrainSaveGame(CTerrainManager& grid, int32_t mode);
