/*
 * Changes a terrain cell's textures and turns the cell into a text line or a 12-byte record and
 * back. Each texture change goes through ChangeTexture, so the templates' use counts follow it.
 * The text form names templates, while the binary form stores positions that a caller's table maps
 * to and from template indices. Both readers set the textures before the flags, because clearing a
 * texture also clears its orientation bits.
 */
#include "world/terrain/TerrainGridCell.h"

#include <cstring>

#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

namespace {

CBaseTemplate* TemplateOf(int32_t index) {
  return gTemplateManager ? gTemplateManager->GetTemplate(index) : nullptr;
}

// One texture: the old template's use ends, the new one's begins; a cleared texture clears its bits.
void ChangeTexture(uint16_t& texture, int32_t value, uint16_t& flags, uint16_t bits) {
  // A negative value leaves the texture alone. An equal one returns early too, so the template's
  // count does not dip by one in between.
  if (value < 0 || value == texture) return;
  if (texture != 0)
    if (CBaseTemplate* old = TemplateOf(texture)) old->ReleaseReference();
  texture = static_cast<uint16_t>(value);
  if (texture != 0) {
    if (CBaseTemplate* now = TemplateOf(texture)) now->AddReference();
  } else {
    // Only this texture's bits go: with kTexture0Bits, flags of 0x01FF become 0x01F8.
    flags = static_cast<uint16_t>(flags & ~bits);
  }
}

// An empty name is written as "*" too, so the field is never blank and LoadText's
// whitespace-separated reads stay in step.
const char* TextureName(uint16_t texture) {
  if (texture == 0 || !gTemplateManager) return "*";
  const char* name = gTemplateManager->GetTemplateName(texture);
  return name && *name ? name : "*";
}

int32_t TextureOfName(const char* name) {
  // A star anywhere in the name means no texture. The result is never negative, so SetTextures
  // replaces the old texture even when the name is unknown.
  if (std::strchr(name, '*')) return 0;
  const int32_t index = gTemplateManager ? gTemplateManager->FindTemplateByName(name) : -1;
  return index > 0 ? index : 0;
}

void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void PutI32(uint8_t* at, int32_t v) {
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

void CTerrainGridCell::SetTexture0(int32_t index) {
  ChangeTexture(Texture0, index, Flags, kTexture0Bits);
}

void CTerrainGridCell::SetTexture1(int32_t index) {
  ChangeTexture(Texture1, index, Flags, kTexture1Bits);
}

void CTerrainGridCell::SetTextures(int32_t first, int32_t second) {
  SetTexture0(first);
  SetTexture1(second);
}

bool CTerrainGridCell::SaveText(COutputFile& file) const {
  return file.Printf("%d %d %d %d %d %d %s %s %d %d \n", Hole(), FlipDiagonal(), Mirror0(), Rotate0(), Mirror1(),
                     Rotate1(), TextureName(Texture0), TextureName(Texture1), Part0Column(), Part0Row()) >= 0;
}

bool CTerrainGridCell::LoadText(CInputFile& file) {
  int hole = 0, flip = 0, mirror0 = 0, rotate0 = 0, mirror1 = 0, rotate1 = 0;
  if (file.Scanf("%d %d %d %d %d %d", &hole, &flip, &mirror0, &rotate0, &mirror1, &rotate1) != 6) return false;
  // The bound keeps a long name from overflowing: the rest of it is read and dropped.
  char first[kMaxNameLength + 1] = {}, second[kMaxNameLength + 1] = {};
  if (file.Scanf("%s %s", first, second) != 2) return false;
  int column = 0, row = 0;
  if (file.Scanf("%d %d", &column, &row) != 2) return false;
  const auto within = [](int value, int last) { return value >= 0 && value <= last; };
  if (!within(hole, 3) || !within(flip, 1) || !within(mirror0, 1) || !within(rotate0, 3) || !within(mirror1, 1) ||
      !within(rotate1, 3) || !within(column, 15) || !within(row, 15))
    return false;
  // The textures first: setting one to none clears its bits, which the line then gives again.
  SetTextures(TextureOfName(first), TextureOfName(second));
  // Bits 9-15 survive from the old flags. The ranges checked above keep each shifted value in its
  // own field: rotate0 2, mirror0 1, rotate1 3, mirror1 0, flip 1 and hole 2 give 2 + 4 + 24 + 0 +
  // 64 + 256 = 0x15E.
  uint16_t bits = static_cast<uint16_t>(Flags & ~(kTexture0Bits | kTexture1Bits | kFlipDiagonal | kHoleMask));
  bits |= static_cast<uint16_t>(rotate0);
  bits |= static_cast<uint16_t>(mirror0 << 2);
  bits |= static_cast<uint16_t>(rotate1 << 3);
  bits |= static_cast<uint16_t>(mirror1 << 5);
  bits |= static_cast<uint16_t>(flip << 6);
  bits |= static_cast<uint16_t>(hole << 7);
  Flags = bits;
  // Column 3 and row 2 pack to 0x23. Part1 has no place in the text and keeps its value.
  Part0 = static_cast<uint8_t>(column | (row << 4));
  return true;
}

bool CTerrainGridCell::Write(COutputFile& file, const int32_t* positions, int32_t positionsSize) const {
  bool known = true;
  // An index beyond the table is written as position 0 and makes the result false; the record
  // still gets its full 12 bytes, so later records keep their place.
  const auto positionOf = [&](uint16_t texture) {
    if (texture < positionsSize) return positions[texture];
    known = false;
    return 0;
  };
  uint8_t bytes[kBinarySize];
  PutU16(bytes, Flags);
  PutI32(bytes + 2, positionOf(Texture0));
  PutI32(bytes + 6, positionOf(Texture1));
  bytes[10] = Part0;
  bytes[11] = Part1;
  return file.Write(bytes, kBinarySize) && known;
}

bool CTerrainGridCell::Read(CInputFile& file, const int32_t* table, int32_t tableSize) {
  uint8_t bytes[kBinarySize];
  if (!file.Read(bytes, kBinarySize)) return false;
  Decode(bytes, table, tableSize);
  return true;
}

void CTerrainGridCell::Decode(const uint8_t* record, const int32_t* table, int32_t tableSize) {
  // Position 0 goes through the table too, so table[0] must be 0 for it to mean no texture;
  // TransferTerrainSaveGame fills it that way.
  const auto templateIndex = [&](int32_t position) {
    if (position < 0 || position >= tableSize) return 0;
    return table[position];
  };
  // The textures first: setting one to none clears its bits, and the record's flags stand as stored.
  SetTextures(templateIndex(GetI32(record + 2)), templateIndex(GetI32(record + 6)));
  Flags = GetU16(record);
  Part0 = record[10];
  Part1 = record[11];
}
