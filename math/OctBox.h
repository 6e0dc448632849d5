#pragma once
// Cells of the coarse integer grid and boxes of cells; plain values, any thread.
//
// A cell is 5 world units on each side and the grid's y is offset by 1024 cells: cell (x, y, z) covers
// world x 5x..5(x + 1), y 5(y - 1024)..5(y - 1023), z 5z..5(z + 1). A COctBox holds both of its corner
// cells (inclusive) and stands for the world box min = (5 min.x, 5 (min.y - 1024), 5 min.z),
// max = (5 (max.x + 1), 5 (max.y - 1023), 5 (max.z + 1)). Two COctBoxes overlap when on every axis
// each one's min is not greater than the other's max (touching cells count).

#include <cstdint>

#include "math/BoundingBox.h"
#include "math/Vector.h"

class COctElement {
 public:
  // Leaves the components unset.
  COctElement() = default;
  constexpr COctElement(int16_t x_, int16_t y_, int16_t z_) : x(x_), y(y_), z(z_) {}

  void Set(int16_t x_, int16_t y_, int16_t z_) {
    x = x_;
    y = y_;
    z = z_;
  }
  // Component sums and differences wrap at 16 bits.
  COctElement operator+(const COctElement& b) const {
    return COctElement(static_cast<int16_t>(x + b.x), static_cast<int16_t>(y + b.y),
                       static_cast<int16_t>(z + b.z));
  }
  COctElement operator-(const COctElement& b) const {
    return COctElement(static_cast<int16_t>(x - b.x), static_cast<int16_t>(y - b.y),
                       static_cast<int16_t>(z - b.z));
  }

  // Measures of the element read as an offset from (0, 0, 0), in 32 bits (no wrapping).
  int32_t manhattan_distance() const;
  int32_t manhattan_distance_xz() const;
  int32_t max_distance() const;
  int32_t max_distance_xz() const;
  // The length truncated toward zero. The squares are summed in 64 bits: three components of -32768
  // would pass the 32-bit range (their length is 56755).
  int32_t distance() const;
  int32_t distance_xz() const;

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
  // Overlap with the other box, touching cells included.
  bool Intersects(const COctBox& other) const {
    return other.min.x <= max.x && other.max.x >= min.x && other.min.y <= max.y && other.max.y >= min.y &&
           other.min.z <= max.z && other.max.z >= min.z;
  }

  // Grows the box to hold the cell, or the other box (signed 16-bit comparisons).
  void Expand(const COctElement& cell);
  void Expand(const COctBox& other);
  // max - min per axis, wrapping at 16 bits (the cell count minus one).
  COctElement Size() const { return max - min; }
  // The cell lies within (dx, dy, dz) cells of the box on every axis (sums in 64 bits: no wrapping).
  bool IsNear(const COctElement& cell, int32_t dx, int32_t dy, int32_t dz) const;
  // The gaps to the other box (GapTo) are at most (dx, dy, dz).
  bool IsNear(const COctBox& other, int32_t dx, int32_t dy, int32_t dz) const;
  // The number of whole cells strictly between the boxes along the axis where that is largest; 0 for
  // boxes that overlap or sit side by side.
  int32_t MaxDistance(const COctBox& other) const;
  // Per axis: how many cells the other box lies beyond this one's face (o.min - max or min - o.max, in
  // 32 bits); 0 when they share a layer of cells on that axis. Adjacent cells have a gap of 1.
  int32_t GapTo(const COctBox& other, int axis) const;
  // The world box the cells cover (see the top of this file), with w = 1.
  CBoundingBox ConvertToTileForm() const;

  COctElement min;
  COctElement max;
};

static_assert(sizeof(COctElement) == 6);
static_assert(sizeof(COctBox) == 12);
