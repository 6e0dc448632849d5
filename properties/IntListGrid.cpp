/*
 * Keeps the lists row-major, each allocated by its first MakeCell.
 */
#include "properties/IntListGrid.h"

void CIntListGrid::Resize(int rows, int columns) {
  rows_ = rows > 0 ? rows : 0;
  columns_ = columns > 0 ? columns : 0;
  // Without this, resize would keep old lists in the leading cells.
  cells_.clear();
  cells_.resize(static_cast<size_t>(rows_) * static_cast<size_t>(columns_));
}

CIntList* CIntListGrid::GetCell(int row, int column) const {
  // With 4 columns, row 0 column 4 would otherwise reach index 4, which is row 1 column 0.
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return nullptr;
  return cells_[static_cast<size_t>(row) * columns_ + column].get();
}

CIntList* CIntListGrid::MakeCell(int row, int column) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return nullptr;
  std::unique_ptr<CIntList>& cell = cells_[static_cast<size_t>(row) * columns_ + column];
  if (!cell) cell = std::make_unique<CIntList>();
  return cell.get();
}
