#pragma once
// TerrainCell: the 8-byte record of one 10-unit terrain cell: two texture layers (terrain texture
// templates of the template manager, 0 for none), two 4-bit values and the bit fields of the layers and
// of the cell. The terrain tile's text file and its binary tile record embed cells one by one.
//
// Layers set through SetLayers keep the templates' use counts right; the text form stores them as they
// come (the tile loader counts them), the binary form through SetLayers. Main thread.

#include <cstdint>

class CInputFile;
class COutputFile;

struct TerrainCell {
  static constexpr int kMaxNameLength = 259;  // longest template name the text form reads
  static constexpr int kBinarySize = 12;

  // Bit fields of `flags`.
  static constexpr uint16_t kLayer1ModeMask = 0x0003;
  static constexpr uint16_t kLayer1Flag = 0x0004;
  static constexpr uint16_t kLayer2ModeMask = 0x0018;
  static constexpr uint16_t kLayer2Flag = 0x0020;
  static constexpr uint16_t kCellFlag = 0x0040;
  static constexpr uint16_t kCellModeMask = 0x0180;
  static constexpr uint16_t kLayer1Bits = 0x0007;
  static constexpr uint16_t kLayer2Bits = 0x0038;

  int Layer1Mode() const { return flags & kLayer1ModeMask; }
  int Layer1Flag() const { return (flags & kLayer1Flag) ? 1 : 0; }
  int Layer2Mode() const { return (flags & kLayer2ModeMask) >> 3; }
  int Layer2Flag() const { return (flags & kLayer2Flag) ? 1 : 0; }
  int CellFlag() const { return (flags & kCellFlag) ? 1 : 0; }
  int CellMode() const { return (flags & kCellModeMask) >> 7; }
  int LowValue() const { return values & 0x0f; }
  int HighValue() const { return values >> 4; }

  // Changes the layers with use counting; a negative argument leaves that layer as it is. A layer set
  // to 0 clears its bits (0-2 for the first, 3-5 for the second).
  void SetLayers(int32_t first, int32_t second);
  // Releases both layers (SetLayers(0, 0)): what a tile does before it destroys its cells.
  void Release() { SetLayers(0, 0); }

  // "cellMode cellFlag layer1Flag layer1Mode layer2Flag layer2Mode name1 name2 low high \n" with "*"
  // for no layer. Writing false on a write error; reading false when the line is short (what was read
  // before stays).
  bool SaveText(COutputFile& file) const;
  bool LoadText(CInputFile& file);
  // 12 bytes, little-endian: flags, table[layer1], table[layer2] (int32 file indices), values and the
  // next byte. Write false when a layer lies outside the table or the write fails; Read false on a
  // short read (the cell unchanged). A file index below 0 or not below the table's size reads as 0.
  bool Write(COutputFile& file, const int32_t* table, int32_t tableSize) const;
  bool Read(CInputFile& file, const int32_t* table, int32_t tableSize);

  uint16_t layer1 = 0;
  uint16_t layer2 = 0;
  uint8_t values = 0;
  uint8_t spare = 0;  // stored and restored with values
  uint16_t flags = 0;
};
static_assert(sizeof(TerrainCell) == 8);
