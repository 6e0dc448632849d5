#pragma once
// Transform blocks of the free-space map's placed pieces and the records of the runs they form.
//
// A CMatrixBlock holds an object's location (local to world) and four marker transforms in its local
// space: markers 0 and 2 are the "low" ends, 1 and 3 the "high" ends; a marker's position is its
// translation row. Pieces placed end to end form a run; a CMatrixBlockChain record keeps, per run, the
// two lowest low ends (slots 0 and 1) and the two highest high ends (slots 2 and 3) in world space.
// Records form a singly linked list in which each record owns the ones after it. Main thread.

#include <cstdint>
#include <memory>

#include "math/Matrix.h"

class CMatrixBlock {
 public:
  // Initialises nothing.
  CMatrixBlock() = default;

  // Copies the four markers (by value, so a block's own markers may be passed); returns the block.
  CMatrixBlock& SetMarkers(Matrix marker0, Matrix marker1, Matrix marker2, Matrix marker3);
  // Copies the location.
  void Setup(Matrix location);
  // How many of this block's ends (0..4) meet an end of the other block, this block placed by `a` and
  // the other by `b`: each high end against the other's low ends (marker 2, else 0 for marker 3;
  // marker 0, else 2 for marker 1), each low end against the other's high ends (1, else 3). "Meets"
  // is a distance of at most 1.1. The blocks' own locations are not read.
  int CountJoints(const CMatrixBlock& other, Matrix a, Matrix b) const;

  Matrix location;
  Matrix marker[4];
};

class CMatrixBlockChain {
 public:
  // Unfilled, no next record.
  CMatrixBlockChain() = default;
  // Frees the records after this one, the farthest first.
  ~CMatrixBlockChain();
  CMatrixBlockChain(const CMatrixBlockChain&) = delete;
  CMatrixBlockChain& operator=(const CMatrixBlockChain&) = delete;

  // Merges the block, placed by `m`, into this record: the first merge copies marker 0, 2, 1, 3 x m
  // into slots 0 to 3; a later one replaces slot 0 or 1 by a strictly lower end and slot 2 or 3 by a
  // strictly higher end (world y of the translation rows only).
  void TransformAll(const CMatrixBlock& block, Matrix m);
  // Links `record` (and whatever follows it) after the last record of this list.
  void Append(std::unique_ptr<CMatrixBlockChain> record);
  // Frees every record after this one, the farthest first; this record then has no next record.
  void DeleteFollowing();
  CMatrixBlockChain* GetNext() const { return next_.get(); }

  uint8_t filled = 0;
  Matrix slot[4];

 private:
  std::unique_ptr<CMatrixBlockChain> next_;
};

static_assert(sizeof(CMatrixBlock) == 320);
