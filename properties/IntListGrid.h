#pragma once
// CIntListGrid: a rows x columns table of int lists, the value of an int-grid property. The owner sizes
// the grid; the property text fills the cells. The grid owns its cells.

#include <cstdint>
#include <memory>
#include <vector>

struct CIntList {
  std::vector<int32_t> values;
};

class CIntListGrid {
 public:
  CIntListGrid() = default;
  CIntListGrid(int rows, int columns) { Resize(rows, columns); }

  // Makes an empty grid of that size (every cell null).
  void Resize(int rows, int columns);
  int GetRows() const { return rows_; }
  int GetColumns() const { return columns_; }
  // The cell of row r and column c, or null when it is empty or outside the grid.
  CIntList* GetCell(int row, int column) const;
  // The cell, made empty when it does not exist yet; null outside the grid.
  CIntList* MakeCell(int row, int column);

  int32_t reservedA = 0;  // owner's words, not used by the property text
  int32_t reservedB = 4;

 private:
  std::vector<std::unique_ptr<CIntList>> cells_;  // row-major
  int rows_ = 0;
  int columns_ = 0;
};
