#pragma once
// CTerrainGridCell: the 8-byte record of one 10-unit terrain cell: two textures (terrain tile templates
// of the template manager, 0 for none), which part of each texture the cell shows, and the bit fields
// of the textures' orientation, the triangulation and the holes. A tile holds 256 of them.
//
// Each texture index a cell holds counts as one use of its template: the setters count (setting the
// same index again changes nothing), and Release gives both back. Main thread.

#include <cstdint>

class CInputFile;
class COutputFile;

class CTerrainGridCell {
 public:
  static constexpr int kMaxNameLength = 259;  // longest template name the text form reads
  static constexpr int kBinarySize = 12;

  // Bits of `Flags`; bits 9-15 carry no meaning and are kept as they are.
  static constexpr uint16_t kRotate0Mask = 0x0003;
  static constexpr uint16_t kMirror0 = 0x0004;
  static constexpr uint16_t kRotate1Mask = 0x0018;
  static constexpr uint16_t kMirror1 = 0x0020;
  // Clear: the cell's triangles share the diagonal from corner (cx, cz+1) to (cx+1, cz); set: from
  // (cx, cz) to (cx+1, cz+1).
  static constexpr uint16_t kFlipDiagonal = 0x0040;
  // Bit 7 hides the first triangle, bit 8 the second.
  static constexpr uint16_t kHoleMask = 0x0180;
  static constexpr uint16_t kTexture0Bits = 0x0007;
  static constexpr uint16_t kTexture1Bits = 0x0038;

  int Rotate0() const { return Flags & kRotate0Mask; }
  int Mirror0() const { return (Flags & kMirror0) ? 1 : 0; }
  int Rotate1() const { return (Flags & kRotate1Mask) >> 3; }
  int Mirror1() const { return (Flags & kMirror1) ? 1 : 0; }
  int FlipDiagonal() const { return (Flags & kFlipDiagonal) ? 1 : 0; }
  int Hole() const { return (Flags & kHoleMask) >> 7; }
  // Part bytes: the column in the low 4 bits, the row in the high 4.
  int Part0Column() const { return Part0 & 0x0f; }
  int Part0Row() const { return Part0 >> 4; }
  int Part1Column() const { return Part1 & 0x0f; }
  int Part1Row() const { return Part1 >> 4; }

  // The counting texture setters; a texture set to 0 clears its bits (0-2 for the first, 3-5 for the
  // second). SetTextures leaves a texture given as a negative number as it is.
  void SetTexture0(int32_t index);
  void SetTexture1(int32_t index);
  void SetTextures(int32_t first, int32_t second);
  // Gives back both uses (both textures 0): what a tile does before its cells go.
  void Release() { SetTextures(0, 0); }

  // "hole flip mirror0 rotate0 mirror1 rotate1 name0 name1 column row \n" with "*" for no texture.
  // Writing false on a write error. Reading false when the line is short or a number lies outside its
  // field (hole and rotations 0..3, flip and mirrors 0..1, column and row 0..15): the cell is then
  // unchanged. A name with "*" or one that names no template reads as no texture.
  bool SaveText(COutputFile& file) const;
  bool LoadText(CInputFile& file);
  // 12 bytes, little-endian: Flags, positions[Texture0], positions[Texture1] (int32), Part0, Part1.
  // Write false when a texture lies outside the position table or the write fails; Read false on a
  // short read (the cell unchanged). A stored position below 0 or not below the table's size reads
  // as no texture; the others become template indices through the table.
  bool Write(COutputFile& file, const int32_t* positions, int32_t positionsSize) const;
  bool Read(CInputFile& file, const int32_t* table, int32_t tableSize);
  // The same from a record already in memory.
  void Decode(const uint8_t* record, const int32_t* table, int32_t tableSize);

  uint16_t Texture0 = 0;
  uint16_t Texture1 = 0;
  uint8_t Part0 = 0;
  uint8_t Part1 = 0;
  uint16_t Flags = 0;
};
static_assert(sizeof(CTerrainGridCell) == 8);
