#pragma once
// CHitRecord: the result of an attack's hit test, copied whole to scripts' hit callbacks and into the
// special effects started at a hit. The hit matrix's Z axis is the reversed shot direction, the second
// matrix's the surface normal; both translations are the hit point.

#include <cstdint>

#include "math/Matrix.h"
#include "math/Vector3.h"

class CBaseObject;

class CHitRecord {
 public:
  uint8_t valid = 0;
  CBaseObject* object = nullptr;  // null unless a caller fills it
  CVector3 point{0.0f, 0.0f, 0.0f};
  CVector3 direction{0.0f, 0.0f, 0.0f};
  Matrix matrix = Matrix::Identity();
  Matrix secondMatrix = Matrix::Identity();
  int32_t lineOfSightValue = 0;
  uint8_t triangleFlags = 0;
  uint8_t hitGlass = 0;
};
