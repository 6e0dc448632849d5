/*
 * Keeps a terrain cell's two texture layers in step with template reference counts and moves the
 * cell to and from text and binary files. Text stores layers by template name, while binary stores
 * file indices that a caller's table translates in either direction. Binary reading goes through
 * SetLayers and so adjusts the counts, whereas text reading assigns the layers directly and leaves
 * counting to its caller.
 */
#include "world/terrain/TerrainCell.h"

#include <cstring>

#include "core/log/Console.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

namespace {

CBaseTemplate* TemplateOf(int32_t index) {
  return gTemplateManager ? gTemplateManager->GetTemplate(index) : nullptr;
}

// One layer: the old template's count drops, the new one's rises; a cleared layer clears its bits.
void ChangeLayer(uint16_t& layer, int32_t value, uint16_t& flags, uint16_t bits) {
  // An unchanged layer returns before any count moves, so its template never drops a reference
  // only to regain it. Its bits also stay, even when the layer is already 0.
  if (value < 0 || value == layer) return;
  if (layer != 0)
    if (CBaseTemplate* old = TemplateOf(layer)) old->ReleaseReference();
  layer = static_cast<uint16_t>(value);
  if (layer != 0) {
    if (CBaseTemplate* now = TemplateOf(layer)) now->AddReference();
  } else {
    flags = static_cast<uint16_t>(flags & ~bits);
  }
}

const char* LayerName(uint16_t layer) {
  // The placeholder keeps the name column filled; an empty string would shift the fields that
  // follow when the line is scanned back.
  if (layer == 0 || !gTemplateManager) return "*";
  const char* name = gTemplateManager->GetTemplateName(layer);
  return name && *name ? name : "*";
}

uint16_t LayerOfName(const char* name) {
  if (std::strchr(name, '*')) return 0;
  // An unknown name gives -1, stored as 65535, which finds no template.
  const int32_t index = gTemplateManager ? gTemplateManager->FindTemplateByName(name) : -1;
  return static_cast<uint16_t>(index);
}

void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void PutI32(uint8_t* at, int32_t v) {
  // Shifting the unsigned form keeps negative values well defined: -2 becomes FE FF FF FF.
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}
uint16_t GetU16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
int32_t GetI32(const uint8_t* at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace

void TerrainCell::SetLayers(int32_t first, int32_t second) {
  ChangeLayer(layer1, first, flags, kLayer1Bits);
  ChangeLayer(layer2, second, flags, kLayer2Bits);
}

bool TerrainCell::SaveText(COutputFile& file) const {
  return file.Printf("%d %d %d %d %d %d %s %s %d %d \n", CellMode(), CellFlag(), Layer1Flag(), Layer1Mode(),
                     Layer2Flag(), Layer2Mode(), LayerName(layer1), LayerName(layer2), LowValue(),
                     HighValue()) >= 0;
}

bool TerrainCell::LoadText(CInputFile& file) {
  int cellMode = 0, cellFlag = 0, layer1Flag = 0, layer1Mode = 0, layer2Flag = 0, layer2Mode = 0;
  if (file.Scanf("%d %d %d %d %d %d", &cellMode, &cellFlag, &layer1Flag, &layer1Mode, &layer2Flag,
                 &layer2Mode) != 6)
    return false;
  // Bits 9 to 15 survive from the cell's earlier flags; the fields below replace bits 0 to 8. For
  // example, layer1Mode 2, layer1Flag 1, layer2Mode 1 and cellMode 3 with the rest 0 give 2 + 4 +
  // 8 + 384 = 0x018E.
  uint16_t bits = static_cast<uint16_t>(flags & ~(kLayer1Bits | kLayer2Bits | kCellFlag | kCellModeMask));
  bits |= static_cast<uint16_t>(layer1Mode & 3);
  bits |= static_cast<uint16_t>((layer1Flag & 1) << 2);
  bits |= static_cast<uint16_t>((layer2Mode & 3) << 3);
  bits |= static_cast<uint16_t>((layer2Flag & 1) << 5);
  bits |= static_cast<uint16_t>((cellFlag & 1) << 6);
  bits |= static_cast<uint16_t>((cellMode & 3) << 7);
  flags = bits;
  // The bound keeps a long name from overflowing: the rest of it is read and dropped.
  char first[kMaxNameLength + 1] = {}, second[kMaxNameLength + 1] = {};
  if (file.Scanf("%s %s", first, second) != 2) return false;
  layer1 = LayerOfName(first);
  layer2 = LayerOfName(second);
  int low = 0, high = 0;
  if (file.Scanf("%d %d", &low, &high) != 2) return false;
  // Low 5 and high 12 pack to 0xC5; larger inputs lose their upper bits.
  values = static_cast<uint8_t>((low & 0x0f) | ((high & 0x0f) << 4));
  return true;
}

bool TerrainCell::Write(COutputFile& file, const int32_t* table, int32_t tableSize) const {
  const auto fileIndex = [&](uint16_t layer) {
    // Layer 0 is looked up too, so table[0] decides what an empty layer becomes in the file.
    if (layer < tableSize) return table[layer];
    if (gConsole) gConsole->print(1, "Terrain cell: layer %u has no file index, written as none", layer);
    return 0;
  };
  uint8_t bytes[kBinarySize];
  PutU16(bytes, flags);
  PutI32(bytes + 2, fileIndex(layer1));
  PutI32(bytes + 6, fileIndex(layer2));
  bytes[10] = values;
  bytes[11] = spare;
  return file.Write(bytes, kBinarySize);
}

bool TerrainCell::Read(CInputFile& file, const int32_t* table, int32_t tableSize) {
  uint8_t bytes[kBinarySize];
  if (!file.Read(bytes, kBinarySize)) return false;
  const auto templateIndex = [&](int32_t index) {
    // Bad indices share entry 0, and an empty table is never dereferenced.
    if (index < 0 || index >= tableSize) index = 0;
    return tableSize > 0 ? table[index] : 0;
  };
  // Flags come before SetLayers, because a layer that changes to 0 must clear its bits in the new
  // flags, not the old ones.
  flags = GetU16(bytes);
  const int32_t first = templateIndex(GetI32(bytes + 2));
  const int32_t second = templateIndex(GetI32(bytes + 6));
  SetLayers(first, second);
  values = bytes[10];
  spare = bytes[11];
  return true;
}
