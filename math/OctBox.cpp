/*
 * Does the cell and box arithmetic of the integer grid: a stepped sweep of one box against
 * another, lengths of cell offsets, growing, nearness tests and conversion to world units. The
 * sweep works on cells narrowed to 16 bits, while lengths and gaps are taken in wider integers.
 * Box-to-box nearness and distance both rest on the per-axis gap.
 */
#include "math/OctBox.h"

#include <cmath>
#include <cstdlib>

namespace {

int16_t Wrap(int value) {
  return static_cast<int16_t>(value);
}

// Nearest cell, halves going up.
int16_t NearestCell(float value) {
  return Wrap(static_cast<int>(std::floor(value + 0.5f)));
}

// Truncated toward zero.
int16_t TruncatedCell(float value) {
  return Wrap(static_cast<int>(value));
}

}  // namespace

bool COctBox::Intersects(const COctBox& moving, const COctElement& target, float& t, Vector& r) const {
  const COctElement& start = moving.min;
  // The difference wraps at 16 bits, so from x = 30000 to x = -30000 the walk heads 5536 cells up,
  // not 60000 down.
  const float dx = Wrap(target.x - start.x);
  const float dy = Wrap(target.y - start.y);
  const float dz = Wrap(target.z - start.z);
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const int steps = static_cast<int>(std::ceil(length));
  float ux = dx, uy = dy, uz = dz;
  if (std::fabs(dx) > 1e-6f || std::fabs(dy) > 1e-6f || std::fabs(dz) > 1e-6f) {
    ux = dx / length;
    uy = dy / length;
    uz = dz / length;
  }
  const int16_t ex = Wrap(moving.max.x - moving.min.x);
  const int16_t ey = Wrap(moving.max.y - moving.min.y);
  const int16_t ez = Wrap(moving.max.z - moving.min.z);
  if (steps <= 0) return false;

  COctElement previous(0, 0, 0);
  for (float i = 0.0f; i < static_cast<float>(steps); i += 1.0f) {
    const float px = start.x + ux * i;
    const float py = start.y + uy * i;
    const float pz = start.z + uz * i;
    const COctElement cell(NearestCell(px), NearestCell(py), NearestCell(pz));
    // Neighbouring steps can round to the same cell: along (1, 1, 1) steps 1 and 2 reach 0.58 and
    // 1.15, both cell 1, and the second test is skipped.
    if (cell.x == previous.x && cell.y == previous.y && cell.z == previous.z) continue;
    const COctElement far(Wrap(cell.x + ex), Wrap(cell.y + ey), Wrap(cell.z + ez));
    if (cell.x <= max.x && cell.y <= max.y && cell.z <= max.z && far.x >= min.x && far.y >= min.y &&
        far.z >= min.z) {
      t = i / static_cast<float>(steps);
      // The plane uses the truncated position, not the tested nearest cell: x = 2.7 is tested as
      // cell 3, but the centre is that of cell 2, 12.5.
      const float wx = (TruncatedCell(px) + 0.5f) * 5.0f;
      const float wy = (TruncatedCell(py) - 1024 + 0.5f) * 5.0f;
      const float wz = (TruncatedCell(pz) + 0.5f) * 5.0f;
      r = Vector(ux, uy, uz, ux * wx + uy * wy + uz * wz);
      return true;
    }
    previous = cell;
  }
  return false;
}

namespace {

int32_t Largest(int32_t a, int32_t b) {
  return a > b ? a : b;
}

// A sum of at most 3 * 2^30 is exact in a double, and its root fits 32 bits.
int32_t Root(int64_t sum) {
  return static_cast<int32_t>(std::sqrt(static_cast<double>(sum)));
}

int64_t Square(int16_t v) {
  return static_cast<int64_t>(v) * v;
}

const int16_t& Component(const COctElement& e, int axis) {
  return axis == 0 ? e.x : axis == 1 ? e.y : e.z;
}

}  // namespace

int32_t COctElement::manhattan_distance() const {
  return std::abs(int32_t{x}) + std::abs(int32_t{y}) + std::abs(int32_t{z});
}

int32_t COctElement::manhattan_distance_xz() const {
  return std::abs(int32_t{x}) + std::abs(int32_t{z});
}

int32_t COctElement::max_distance() const {
  return Largest(Largest(std::abs(int32_t{x}), std::abs(int32_t{y})), std::abs(int32_t{z}));
}

int32_t COctElement::max_distance_xz() const {
  return Largest(std::abs(int32_t{x}), std::abs(int32_t{z}));
}

int32_t COctElement::distance() const {
  return Root(Square(x) + Square(y) + Square(z));
}

int32_t COctElement::distance_xz() const {
  return Root(Square(x) + Square(z));
}

void COctBox::Expand(const COctElement& cell) {
  Expand(COctBox(cell, cell));
}

void COctBox::Expand(const COctBox& other) {
  if (other.min.x < min.x) min.x = other.min.x;
  if (other.min.y < min.y) min.y = other.min.y;
  if (other.min.z < min.z) min.z = other.min.z;
  if (other.max.x > max.x) max.x = other.max.x;
  if (other.max.y > max.y) max.y = other.max.y;
  if (other.max.z > max.z) max.z = other.max.z;
}

bool COctBox::IsNear(const COctElement& cell, int32_t dx, int32_t dy, int32_t dz) const {
  const int32_t d[3] = {dx, dy, dz};
  for (int axis = 0; axis < 3; ++axis) {
    const int64_t c = Component(cell, axis);
    if (!(Component(min, axis) <= c + d[axis] && c - d[axis] <= Component(max, axis))) return false;
  }
  return true;
}

int32_t COctBox::GapTo(const COctBox& other, int axis) const {
  const int32_t low = Component(min, axis), high = Component(max, axis);
  const int32_t otherLow = Component(other.min, axis), otherHigh = Component(other.max, axis);
  // For a box spanning 0..4 and another spanning 7..9 the gap is 7 - 4 = 3, and it is the same
  // seen from either box.
  if (otherLow > high) return otherLow - high;
  if (low > otherHigh) return low - otherHigh;
  return 0;
}

bool COctBox::IsNear(const COctBox& other, int32_t dx, int32_t dy, int32_t dz) const {
  return GapTo(other, 0) <= dx && GapTo(other, 1) <= dy && GapTo(other, 2) <= dz;
}

int32_t COctBox::MaxDistance(const COctBox& other) const {
  int32_t largest = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const int32_t gap = GapTo(other, axis);
    // The gap includes the step onto the far box, so the cells between are one fewer: a gap of 3,
    // from cell 4 to 7, leaves 5 and 6.
    if (gap != 0) largest = Largest(largest, gap - 1);
  }
  return largest;
}

CBoundingBox COctBox::ConvertToTileForm() const {
  CBoundingBox box;
  box.min = Vector(5.0f * min.x, 5.0f * (min.y - 1024), 5.0f * min.z, 1.0f);
  // Max cells are inclusive, so the far face lies one cell further on; the single cell (0, 1024,
  // 0) becomes (0, 0, 0) to (5, 5, 5).
  box.max = Vector(5.0f * (max.x + 1), 5.0f * (max.y - 1023), 5.0f * (max.z + 1), 1.0f);
  return box;
}
