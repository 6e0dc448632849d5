#pragma once
// Builders of common transforms in the row layout of math/Matrix.h (row 3 the translation, points
// multiplied from the left). Angles are degrees, converted with kLoaderRadiansPerDegree; sine and cosine
// are taken in extended precision and stored as floats. Pure computations; any thread.

#include "math/Matrix.h"
#include "math/Vector3.h"

// pi / 180 as the float pi times the float 1 / 180.
inline constexpr float kLoaderRadiansPerDegree = 3.14159265358979323846f * (1.0f / 180.0f);

// Rotation about X: +Y turns towards +Z (rows (1, 0, 0), (0, c, s), (0, -s, c)).
Matrix LoadXRotation(float degrees);
// Rotation about Y: +Z turns towards +X (rows (c, 0, -s), (0, 1, 0), (s, 0, c)).
Matrix LoadYRotation(float degrees);
// Rotation about Z: +X turns towards +Y (rows (c, s, 0), (-s, c, 0), (0, 0, 1)).
Matrix LoadZRotation(float degrees);
// The frame at the eye looking at the target: rows side, up, forward (unit length) and (eye, 1).
// Forward is target - eye; up starts from (0, 1, 0), or (1, 0, 0) when forward is within 1e-6 of
// vertical. A vector within 1e-6 of zero on every axis is not normalised, so an eye on the target
// gives three zero rows.
Matrix LoadLookAtMatrix(const CVector3& eye, const CVector3& target);
Matrix LoadIdentity();
