#include "world/terrain/TerrainFiles.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "core/save/SavegameNames.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "platform/window/MessageBox.h"
#include "scene/ObjectTypes.h"
#include "scene/TerrainManager.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "world/terrain/TerrainTile.h"

namespace {

constexpr const char* kDataName = "terrain";
constexpr const char* kDataExtension = "data";
// The version the writer gives every file; readers take 0 (no version word) up to it.
constexpr int32_t kNewestVersion = 10;
constexpr int kGrid = CTerrainManager::kGridSize;
constexpr int kVertices = CTerrainTile::kVertexCount;
constexpr int kCells = CTerrainTile::kCellCount;
constexpr int32_t kCellBytes = CTerrainGridCell::kBinarySize;
// One entry per value a cell's texture index can hold, so that every index has a position.
constexpr int32_t kPositionTableSize = 1 << 16;
// The placeholder name of a template that vanished before the list was written.
constexpr const char* kVanishedName = "dupa";
// The flag bits the text form carries: both textures' orientation, the diagonal and the holes.
constexpr uint16_t kTextFlagBits = CTerrainGridCell::kTexture0Bits | CTerrainGridCell::kTexture1Bits |
                                   CTerrainGridCell::kFlipDiagonal | CTerrainGridCell::kHoleMask;
constexpr int32_t kPathSize = 1024;

// --- Little-endian fields ----------------------------------------------------------------------------

void PutI32(uint8_t* at, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}
int32_t GetI32(const uint8_t* at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(u);
}
float GetF32(const uint8_t* at) {
  return std::bit_cast<float>(static_cast<uint32_t>(GetI32(at)));
}

// --- The tile record ---------------------------------------------------------------------------------

// The flag bytes a version carries: Walkable from 8, AIMapArea from 9, LowDetail from 10.
int32_t FlagBytes(int32_t version) {
  return version >= 10 ? 3 : version >= 9 ? 2 : version >= 8 ? 1 : 0;
}
// Bytes of one tile body of the version: flags, both displacement arrays, the grid cells, the heights
// and, from version 7, the blend weights.
int32_t BodySize(int32_t version) {
  return FlagBytes(version) + 2 * kVertices + kCells * kCellBytes + 4 * kVertices +
         (version >= 7 ? kVertices : 0);
}
int32_t HeightsAt(int32_t version) {
  return FlagBytes(version) + 2 * kVertices + kCells * kCellBytes;
}
// Whether every height of the body is a number (the bounds and every height query rely on it).
bool HeightsAreFinite(const uint8_t* body, int32_t version) {
  const uint8_t* at = body + HeightsAt(version);
  for (int v = 0; v < kVertices; ++v, at += 4)
    if (!std::isfinite(GetF32(at))) return false;
  return true;
}

// The fields of one checked tile body of the version into the tile.
void DecodeBody(CTerrainTile& tile, const uint8_t* body, int32_t version, const int32_t* table,
                int32_t tableSize) {
  const uint8_t* at = body;
  if (version >= 8) tile.Walkable = *at++;
  if (version >= 9) tile.AIMapArea = *at++;
  if (version >= 10) tile.LowDetail = *at++;
  std::memcpy(tile.OffsetX, at, kVertices);
  at += kVertices;
  std::memcpy(tile.OffsetZ, at, kVertices);
  at += kVertices;
  for (CTerrainGridCell& cell : tile.GridCells) {
    cell.Decode(at, table, tableSize);
    at += kCellBytes;
  }
  for (float& height : tile.Heights) {
    height = GetF32(at);
    at += 4;
  }
  if (version >= 7) std::memcpy(tile.TextureBlend, at, kVertices);
  tile.RenderDataValid = false;
}

// --- The tile-template list --------------------------------------------------------------------------

// The templates the tiles' cells name, in the order of first appearance: slots z outer, x inner, cells in
// index order, the first texture before the second. Positions count from 1; 0 is no texture.
struct CTemplateList {
  std::vector<int32_t> positions = std::vector<int32_t>(kPositionTableSize, 0);  // template index -> position
  std::vector<int32_t> templates;                                                // position - 1 -> index
};

CTemplateList BuildTemplateList(const CTerrainManager& grid) {
  CTemplateList list;
  const auto note = [&list](uint16_t texture) {
    if (texture == 0 || list.positions[texture] != 0) return;
    list.templates.push_back(texture);
    list.positions[texture] = static_cast<int32_t>(list.templates.size());
  };
  for (int z = 0; z < kGrid; ++z) {
    for (int x = 0; x < kGrid; ++x) {
      const CTerrainTile* tile = grid.GetTile(x, z);
      if (!tile) continue;
      for (const CTerrainGridCell& cell : tile->GridCells) {
        note(cell.Texture0);
        note(cell.Texture1);
      }
    }
  }
  return list;
}

// The template's internal name; null when its slot is empty.
const char* TemplateName(int32_t index) {
  const char* name = gTemplateManager ? gTemplateManager->GetTemplateName(index) : nullptr;
  return name && *name ? name : nullptr;
}

// The list as the scene file and the export hold it: the count, then one name a line. A template that
// vanished since a cell named it is reported in a message box and written as the placeholder name, so
// that the positions of the others stay right.
bool WriteList(COutputFile& file, const CTemplateList& list) {
  bool written = file.Printf("\t%d\n", static_cast<int>(list.templates.size())) > 0;
  for (int32_t index : list.templates) {
    const char* name = TemplateName(index);
    if (!name) {
      char caption[16];
      std::snprintf(caption, sizeof caption, "%d", index);
      platform::ShowMessageBox(
          "Serious problem occured when saving scene! Contact the nearest programmed immediately", caption,
          platform::MB_OK);
      name = kVanishedName;
    }
    written = file.Printf("\t%s\n", name) > 0 && written;
  }
  return written;
}

// The template of a list entry: its index when the name is a terrain tile template (loaded now), else 0
// with the error logged.
int32_t ResolveTileTemplate(const std::string& name) {
  const int32_t index = gTemplateManager ? gTemplateManager->FindTemplateByName(name.c_str()) : -1;
  CBaseTemplate* tmpl = index > 0 ? gTemplateManager->GetTemplate(index) : nullptr;
  if (tmpl && (tmpl->GetType() & TYPE_TERRAIN_TILE)) return index;
  if (gConsole) gConsole->print(1, "Error! Terrain tile definition not found (%s)\n", name.c_str());
  return 0;
}

// --- "terrain.data" ----------------------------------------------------------------------------------

bool WriteTerrainData(const CTerrainManager& grid, const char* directory, const CTemplateList& list) {
  const std::string shown = CFileSystem::MakePath(kDataName, kDataExtension, directory);
  COutputFile file;
  if (!file.Open(kDataName, 1, kDataExtension, directory)) {
    if (gConsole) gConsole->print(1, "Error: cannot open the terrain file %s for writing.", shown.c_str());
    return false;
  }
  uint8_t header[8];
  PutI32(header, -kNewestVersion);
  PutI32(header + 4, grid.CountTiles());
  bool written = file.Write(header, sizeof header);
  for (int z = 0; z < kGrid; ++z) {
    for (int x = 0; x < kGrid; ++x) {
      const CTerrainTile* tile = grid.GetTile(x, z);
      if (!tile) continue;
      uint8_t slot[8];
      PutI32(slot, x);
      PutI32(slot + 4, z);
      written = file.Write(slot, sizeof slot) && written;
      written = tile->Write(file, list.positions.data(), kPositionTableSize) && written;
    }
  }
  if (!file.Close() || !written) {
    if (gConsole)
      gConsole->print(1, "Error: the terrain file %s could not be written; the old one is kept.",
                      shown.c_str());
    return false;
  }
  return true;
}

// Logs why a terrain file was refused; answers 0, the version of no file.
int32_t RefuseTerrainData(const std::string& shown, const char* reason) {
  if (gConsole)
    gConsole->print(1, "Error: terrain file %s is damaged (%s); the terrain is left as it was.",
                    shown.c_str(), reason);
  return 0;
}

}  // namespace

// --- The grid's files ----------------------------------------------------------------------------------

int32_t ReadTerrainData(CTerrainManager& grid, const char* directory, const int32_t* table,
                        int32_t tableSize) {
  if (gFileSystem) gFileSystem->CollectFile(kDataName, true, kDataExtension, directory);
  CInputFile file;
  if (!file.Open(kDataName, 1, kDataExtension, directory)) {
    grid.DeleteAllTiles();
    grid.FileVersion = 0;
    return 0;
  }
  const std::string shown = CFileSystem::MakePath(kDataName, kDataExtension, directory);
  // The whole file is read and checked before the terrain changes.
  const uint32_t size = file.GetSize();
  if (size > static_cast<uint32_t>(INT32_MAX))
    return RefuseTerrainData(shown, "it is larger than any terrain");
  std::vector<uint8_t> bytes(size);
  if (!file.Read(bytes.data(), static_cast<int32_t>(size)) || size < 4)
    return RefuseTerrainData(shown, "it is cut short");
  const int32_t first = GetI32(bytes.data());
  // A negative first word is the version word; without one the file is of version 0.
  const int64_t version = first < 0 ? -static_cast<int64_t>(first) : 0;
  if (version > kNewestVersion) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "version %lld is newer than %d", static_cast<long long>(version),
                  kNewestVersion);
    return RefuseTerrainData(shown, reason);
  }
  const int32_t fileVersion = static_cast<int32_t>(version);
  const uint32_t headerSize = fileVersion == 0 ? 4 : 8;
  if (size < headerSize) return RefuseTerrainData(shown, "it is cut short");
  const int32_t count = fileVersion == 0 ? first : GetI32(bytes.data() + 4);
  if (count < 0) return RefuseTerrainData(shown, "its tile count is negative");
  const int64_t recordSize = 8 + BodySize(fileVersion);
  const int64_t expected = headerSize + count * recordSize;
  if (expected != size) {
    char reason[128];
    std::snprintf(reason, sizeof reason, "%u bytes where %d tiles of version %d take %lld", size, count,
                  fileVersion, static_cast<long long>(expected));
    return RefuseTerrainData(shown, reason);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!HeightsAreFinite(bytes.data() + headerSize + i * recordSize + 8, fileVersion))
      return RefuseTerrainData(shown, "a height is not a number");
  }

  grid.DeleteAllTiles();
  grid.FileVersion = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* record = bytes.data() + headerSize + i * recordSize;
    const int32_t x = GetI32(record), z = GetI32(record + 4);
    if (x < 0 || x >= kGrid || z < 0 || z >= kGrid) continue;
    // A later record of the same slot replaces the earlier one whole.
    grid.DeleteTile(x, z);
    if (!grid.CreateTile(x, z)) continue;
    DecodeBody(*grid.GetTile(x, z), record + 8, fileVersion, table, tableSize);
  }
  for (int x = 0; x < kGrid; ++x) {
    for (int z = 0; z < kGrid; ++z)
      if (grid.GetTile(x, z)) grid.UpdateTileBounds(x, z);
  }
  grid.FileVersion = fileVersion;
  return fileVersion;
}

bool WriteTileTemplates(CTerrainManager& grid, COutputFile& file, const char* directory) {
  const CTemplateList list = BuildTemplateList(grid);
  const bool listed = WriteList(file, list);
  if (!directory) return listed;
  return WriteTerrainData(grid, directory, list) && listed;
}

bool WriteTerrainExport(CTerrainManager& grid, COutputFile& file) {
  bool written = WriteList(file, BuildTemplateList(grid));
  for (int z = 0; z < kGrid; ++z) {
    for (int x = 0; x < kGrid; ++x) {
      const CTerrainTile* tile = grid.GetTile(x, z);
      if (!tile || !grid.GetTileCell(x, z)->Selected) continue;
      written = file.Printf("%s %d %d\n", "terrain-object", x, z) > 0 && written;
      written = tile->SaveText(file) && written;
    }
  }
  return written;
}

void TransferTerrainSaveGame(CTerrainManager& grid, int32_t mode) {
  ChunkSaver& saver = gChunkSaver;
  char directory[kPathSize] = "";
  if (mode == ChunkSaver::MODE_WRITE) {
    const CTemplateList list = BuildTemplateList(grid);
    int32_t count = static_cast<int32_t>(list.templates.size());
    saver.BeginChunkWithInt("Texs", count);
    for (int32_t index : list.templates) {
      const char* name = TemplateName(index);
      // A running game shows no box; the placeholder keeps the positions as the scene file does.
      if (!name && gConsole)
        gConsole->print(1, "Error: terrain tile template %d vanished; saved as '%s'.", index, kVanishedName);
      std::string text = name ? name : kVanishedName;
      saver.SaveString("name", text);
    }
    saver.EndChunk("Texs");
    std::snprintf(directory, sizeof directory, "%s", GetSavegameScenePath().c_str());
    saver.SaveRelativePath("File", directory, "");
    return;
  }

  int32_t count = 0;
  std::vector<int32_t> table(1, 0);
  saver.BeginChunkWithInt("Texs", count);
  if (!saver.IsGroupMissing()) {
    // The names stored bound the list, and no list names more templates than there are slots.
    const int32_t stored = saver.CountChildren("name");
    int32_t wanted = count;
    if (wanted < 0 || wanted > CTemplateManager::kSlotCount) {
      if (gConsole)
        gConsole->print(1, "Error: savegame terrain list of %d templates is impossible; read as %d.", count,
                        stored);
      wanted = stored;
    }
    const int32_t names = std::min({wanted, stored, CTemplateManager::kSlotCount});
    table.resize(static_cast<size_t>(names) + 1, 0);
    for (int32_t i = 1; i <= names; ++i) {
      std::string name;
      saver.SaveString("name", name);
      table[static_cast<size_t>(i)] = ResolveTileTemplate(name);
    }
  }
  saver.EndChunk("Texs");
  saver.SaveRelativePath("File", directory, "");
  if (mode != ChunkSaver::MODE_READ) return;
  // The objects and lights enter the cells again as they are restored.
  grid.ClearCellObjectLists();
  if (!directory[0]) return;
  if (!CSceneLoader::IsSafeScenePath(directory)) {
    if (gConsole)
      gConsole->print(1, "Error: savegame terrain directory '%s' is refused; no terrain.", directory);
    grid.DeleteAllTiles();
    grid.FileVersion = 0;
    return;
  }
  ReadTerrainData(grid, directory, table.data(), static_cast<int32_t>(table.size()));
}

// --- One tile ------------------------------------------------------------------------------------------

bool CTerrainTile::Write(COutputFile& file, const int32_t* positions, int32_t positionsSize) const {
  uint8_t head[3 + 2 * kVertices];
  head[0] = Walkable;
  head[1] = AIMapArea;
  head[2] = LowDetail;
  std::memcpy(head + 3, OffsetX, kVertices);
  std::memcpy(head + 3 + kVertices, OffsetZ, kVertices);
  bool written = file.Write(head, sizeof head);
  for (const CTerrainGridCell& cell : GridCells)
    written = cell.Write(file, positions, positionsSize) && written;
  uint8_t tail[4 * kVertices + kVertices];
  for (int v = 0; v < kVertices; ++v)
    PutI32(tail + 4 * v, static_cast<int32_t>(std::bit_cast<uint32_t>(Heights[v])));
  std::memcpy(tail + 4 * kVertices, TextureBlend, kVertices);
  return file.Write(tail, sizeof tail) && written;
}

bool CTerrainTile::Read(CInputFile& file, int32_t version, const int32_t* table, int32_t tableSize) {
  if (version < 0 || version > kNewestVersion) return false;
  uint8_t body[3 + 2 * kVertices + kCells * kCellBytes + 5 * kVertices];
  const int32_t size = BodySize(version);
  if (!file.Read(body, size) || !HeightsAreFinite(body, version)) return false;
  DecodeBody(*this, body, version, table, tableSize);
  return true;
}

bool CTerrainTile::SaveText(COutputFile& file) const {
  std::string text;
  text.reserve(9000);
  char number[64];
  for (int ix = 0; ix < kVerticesPerSide; ++ix) {
    for (int iz = 0; iz < kVerticesPerSide; ++iz) {
      const int v = VertexIndex(ix, iz);
      std::snprintf(number, sizeof number, "%d %d ", OffsetX[v], OffsetZ[v]);
      text += number;
    }
    text += '\n';
  }
  for (int v = 0; v < kVertexCount; ++v) {
    std::snprintf(number, sizeof number, "%.3f %d ", static_cast<double>(Heights[v]), TextureBlend[v]);
    text += number;
    if ((v + 1) % 16 == 0 || v + 1 == kVertexCount) text += '\n';
  }
  bool written = file.Write(text.data(), static_cast<int32_t>(text.size()));
  for (const CTerrainGridCell& cell : GridCells) written = cell.SaveText(file) && written;
  return written;
}

bool CTerrainTile::LoadText(CInputFile& file, int32_t formatVersion) {
  // Every text form so far has the same layout, whatever the container's format version.
  (void)formatVersion;
  // Read whole into a scratch copy first: a tile cut short or with a value outside its field stays as
  // it was. The scratch cells hold uses of their templates until they are given back.
  struct CScratch {
    int8_t offsetX[kVertexCount], offsetZ[kVertexCount];
    float heights[kVertexCount];
    uint8_t blend[kVertexCount];
    CTerrainGridCell cells[kCellCount];
    ~CScratch() {
      for (CTerrainGridCell& cell : cells) cell.Release();
    }
  };
  auto scratch = std::make_unique<CScratch>();
  const auto refuse = [this](const char* what, int index) {
    if (gConsole)
      gConsole->print(1,
                      "Error: terrain tile (%d, %d): the text form is cut short or holds a value outside its "
                      "field at %s %d; the tile is left as it was.",
                      TileX, TileZ, what, index);
    return false;
  };
  for (int ix = 0; ix < kVerticesPerSide; ++ix) {
    for (int iz = 0; iz < kVerticesPerSide; ++iz) {
      const int v = VertexIndex(ix, iz);
      int ox = 0, oz = 0;
      if (file.Scanf("%d %d", &ox, &oz) != 2 || ox < -128 || ox > 127 || oz < -128 || oz > 127)
        return refuse("the displacement of vertex", v);
      scratch->offsetX[v] = static_cast<int8_t>(ox);
      scratch->offsetZ[v] = static_cast<int8_t>(oz);
    }
  }
  for (int v = 0; v < kVertexCount; ++v) {
    float height = 0.0f;
    int blend = 0;
    if (file.Scanf("%f %d", &height, &blend) != 2 || !std::isfinite(height) || blend < 0 || blend > 255)
      return refuse("the height of vertex", v);
    scratch->heights[v] = height;
    scratch->blend[v] = static_cast<uint8_t>(blend);
  }
  for (int c = 0; c < kCellCount; ++c) {
    if (!scratch->cells[c].LoadText(file)) return refuse("grid cell", c);
  }

  std::memcpy(OffsetX, scratch->offsetX, sizeof OffsetX);
  std::memcpy(OffsetZ, scratch->offsetZ, sizeof OffsetZ);
  std::memcpy(Heights, scratch->heights, sizeof Heights);
  std::memcpy(TextureBlend, scratch->blend, sizeof TextureBlend);
  for (int c = 0; c < kCellCount; ++c) {
    CTerrainGridCell& cell = GridCells[c];
    const CTerrainGridCell& read = scratch->cells[c];
    cell.SetTextures(read.Texture0, read.Texture1);
    // The bits the text form does not carry, and the second part byte, stay the cell's own.
    cell.Flags = static_cast<uint16_t>((cell.Flags & ~kTextFlagBits) | (read.Flags & kTextFlagBits));
    cell.Part0 = read.Part0;
  }
  RenderDataValid = false;
  UpdateBounds();
  return true;
}
