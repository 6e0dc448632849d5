/*
 * Each operator builds its text in a stack buffer, hands it to the console's own text operator and
 * returns the console, so that calls chain whether or not anything was written. CVector3 and
 * DVector share one helper, since floats widen to double on the way into snprintf anyway.
 */
#include "math/MathStream.h"

#include <cstdio>

#include "core/log/Console.h"
#include "math/DVector.h"
#include "math/Matrix.h"
#include "math/OctBox.h"
#include "math/Vector.h"
#include "math/Vector3.h"

namespace {

// Room for the widest triple of doubles: "%.3f" of one takes at most 314 characters (sign, 309
// digits, point, 3 decimals), so three with their four punctuation marks make 946.
constexpr int kTextSize = 1024;

void StreamTriple(CConsole& console, double x, double y, double z) {
  char text[kTextSize];
  std::snprintf(text, sizeof text, "(%.3f,%.3f,%.3f)", x, y, z);
  console << text;
}

}  // namespace

CConsole& operator<<(CConsole& console, const Vector& value) {
  if (CConsole::IsMuted()) return console;
  char text[kTextSize];
  std::snprintf(text, sizeof text, "(%.3f,%.3f,%.3f,%.3f)", value.x, value.y, value.z, value.w);
  return console << text;
}

CConsole& operator<<(CConsole& console, const CVector3& value) {
  if (!CConsole::IsMuted()) StreamTriple(console, value.x, value.y, value.z);
  return console;
}

CConsole& operator<<(CConsole& console, const COctElement& value) {
  if (CConsole::IsMuted()) return console;
  char text[kTextSize];
  std::snprintf(text, sizeof text, "(%d,%d,%d)", value.x, value.y, value.z);
  return console << text;
}

CConsole& operator<<(CConsole& console, const Matrix& value) {
  if (CConsole::IsMuted()) return console;
  // Four groups of at most 181 characters each (the widest "%.3f" of a float has 44).
  char text[4 * 192];
  size_t used = 0;
  for (const auto& row : value.m) {
    const int written = std::snprintf(text + used, sizeof text - used, "(%.3f,%.3f,%.3f,%.3f)", row[0],
                                      row[1], row[2], row[3]);
    if (written < 0) break;
    // snprintf returns the length it wanted, not what fitted, so `used` can pass the buffer size;
    // the test below must come before the next `sizeof text - used`, which would wrap around as
    // unsigned.
    used += static_cast<size_t>(written);
    if (used >= sizeof text) break;  // cut (cannot happen with floats)
  }
  return console << text;
}

CConsole& operator<<(CConsole& console, const DVector& value) {
  if (!CConsole::IsMuted()) StreamTriple(console, value.x, value.y, value.z);
  return console;
}

CConsole& operator<<(CConsole& console, std::span<const DVector> values) {
  if (CConsole::IsMuted()) return console;
  // Sent piece by piece, so the list may be longer than one buffer holds; an empty span gives
  // "[]".
  console << "[";
  for (const DVector& value : values) StreamTriple(console, value.x, value.y, value.z);
  return console << "]";
}
