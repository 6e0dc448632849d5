#pragma once
// Camera-facing matrices: BuildBillboardMatrix turns an object's world matrix (rows 0 to 2 its axes with
// their scales, row 3 its position) into the matrix a camera-facing quad or strip is drawn with, in the
// rotation modes of the "Face_camera" setting. The eye is the rendering camera's (the origin when no
// camera renders); mode 1 also reads the view matrix gRenderingViewMatrix points to (the identity when
// none). Main (render) thread.

#include <cstdint>

#include "math/Matrix.h"
#include "math/VectorOps.h"

enum EBillboardMode : int32_t {
  BILLBOARD_NONE = 0,        // "None": unchanged
  BILLBOARD_ROTATE_XYZ = 1,  // "Rotate XYZ": the camera's orientation, the object's position
  BILLBOARD_ROTATE_Y = 2,    // "Rotate Y": turned about the object's Y axis towards the eye
  BILLBOARD_ROTATE_X = 3,    // "Rotate X": about its X axis
  BILLBOARD_ROTATE_Z = 4,    // "Rotate Z": about its Z axis
  BILLBOARD_REFLECTION = 5,  // "Reflection": unchanged after the reflection offset
};

// The reflection record (the caller's): plane normal (unit), depth R behind the plane, half-width W along
// the object's X axis, aspect A (half-height max(A, 0.01) x W along Y), and the output offsets u, v.
struct CReflectionParams {
  float normal[3];
  float depth;
  float halfWidth;
  float aspect;
  float u;
  float v;
};
static_assert(sizeof(CReflectionParams) == 8 * sizeof(float));

// out = the matrix for the mode (any other mode: as 0); out and in must differ. A non-zero offset first
// moves the object along the line of sight in its own frame (away from the eye when positive); in mode
// 5 with a record it instead slides the object inside the record's rectangle as if it lay R behind the
// plane, stores u and v in the record and returns the fade 1 - max(|u| / W, |v| / H). Otherwise 1.
float BuildBillboardMatrix(Matrix& out, const Matrix& in, int32_t mode, float offset,
                           CReflectionParams* params);

// The determinant of the upper-left 3 x 3 block; the nine-float form is math's Determinant3.
float Determinant3(const Matrix& m);
