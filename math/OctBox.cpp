#include "math/OctBox.h"

#include <cmath>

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
    if (cell.x == previous.x && cell.y == previous.y && cell.z == previous.z) continue;
    const COctElement far(Wrap(cell.x + ex), Wrap(cell.y + ey), Wrap(cell.z + ez));
    if (cell.x <= max.x && cell.y <= max.y && cell.z <= max.z && far.x >= min.x && far.y >= min.y &&
        far.z >= min.z) {
      t = i / static_cast<float>(steps);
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
