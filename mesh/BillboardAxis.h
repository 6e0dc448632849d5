#pragma once
// CBillboardAxis: the record that carries a "Reflection" billboard's inputs into BuildBillboardMatrix and
// its two results back: the reflecting plane's normal (the billboard's global z axis, normalised), the
// system's "Reflection_source_distance", "Offset" and "Reflection_rectangle_aspect", and where on the
// rectangle the reflection is seen. It is the renderer's reflection record, filled by Init before each
// placement. A plain value; any thread.

#include "math/Matrix.h"
#include "render/camera/BillboardMatrix.h"

class CBillboardAxis : public CReflectionParams {
 public:
  // Row 2 of the matrix as the axis (normalised unless every component is within 1e-6 of 0), the three
  // settings copied unchanged, both results 0.
  void Init(const Matrix& objectMatrix, float sourceDistance, float offset, float aspect);
  // The same with the settings of a billboard system.
  template <typename TSystem>
  void Init(const TSystem& system, const Matrix& objectMatrix) {
    Init(objectMatrix, system.Reflection_source_distance, system.Offset, system.Reflection_rectangle_aspect);
  }
};
static_assert(sizeof(CBillboardAxis) == 8 * sizeof(float));
