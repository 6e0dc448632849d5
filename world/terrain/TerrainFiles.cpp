#include "world/terrain/TerrainFiles.h"

#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "scene/TerrainManager.h"
#include "world/terrain/TerrainTile.h"

int32_t ReadTerrainData(CTerrainManager& grid, const char*, const int32_t*, int32_t) {
  grid.DeleteAllTiles();
  grid.FileVersion = 0;
  return 0;
}

bool WriteTileTemplates(CTerrainManager&, COutputFile& file, const char*) {
  return file.Printf("\t%d\n", 0) >= 0;
}

bool WriteTerrainExport(CTerrainManager&, COutputFile& file) {
  return file.Printf("\t%d\n", 0) >= 0;
}

void TransferTerrainSaveGame(CTerrainManager&, int32_t) {}

bool CTerrainTile::Write(COutputFile&, const int32_t*, int32_t) const {
  return false;
}
bool CTerrainTile::Read(CInputFile&, int32_t, const int32_t*, int32_t) {
  return false;
}
bool CTerrainTile::SaveText(COutputFile&) const {
  return false;
}
bool CTerrainTile::LoadText(CInputFile&, int32_t) {
  return false;
}
