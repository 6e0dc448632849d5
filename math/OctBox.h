#pragma once
// Cells of the coarse integer grid and boxes of cells; plain values, any thread.
//
// A cell is 5 world units on each side and the grid's y is offset by 1024 cells: cell (x, y, z) covers
// world x 5x..5(x + 1), y 5(y - 1024)..5(y - 1023), z 5z..5(z + 1). A COctBox holds both of its corner
// cells (inclusive) and stands for the world box min = (5 min.x, 5 (min.y - 1024), 5 min.z),
// max = (5 (max.x + 1), 5 (max.y - 1023), 5 (max.z + 1)). Two COctBoxes overlap when on every axis
// each one's min is not greater than the other's max (touching cells count).

#include <cstdint>

#include "math/Vector.h"

class COctElement {
 public:
  // Leaves the components unset.
  COctElement() = default;
  constexpr COctElement(int16_t x_, int16_t y_, int16_t z_) : x(x_), y(y_), z(z_) {}

  int16_t x, y, z;
};

class COctBox {
 public:
  // (0, 0, 0) to (2048, 2048, 2048).
  constexpr COctBox() : min(0, 0, 0), max(2048, 2048, 2048) {}
  constexpr COctBox(const COctElement& lower, const COctElement& upper) : min(lower), max(upper) {}

  // Walks `moving` from its own place (its min cell) towards the cell `target` in whole unit steps
  // 0, 1, ..., N - 1 (N = the walk's length rounded up), each position taken to its nearest cell, and
  // answers whether the moved box overlaps this box on the way. On true, t = step / N and r = the unit
  // direction with w = direction . the world centre of the cell the hit position truncates to. On
  // false neither output is written. The target position itself is never tested, and a walk whose
  // first cell is (0, 0, 0) skips that first test.
  bool Intersects(const COctBox& moving, const COctElement& target, float& t, Vector& r) const;

  COctElement min;
  COctElement max;
};

static_assert(sizeof(COctElement) == 6);
static_assert(sizeof(COctBox) == 12);
