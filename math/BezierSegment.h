#pragma once
// Single cubic Bezier segments with control points P0 .. P3 (the cutscene moves run on them).
// Pure computations; any thread.

#include "math/Vector3.h"

// B'(t) = -3 (1 - t)^2 P0 + (3 (1 - t)^2 - 6 t (1 - t)) P1 + (6 t (1 - t) - 3 t^2) P2 + 3 t^2 P3.
CVector3 BezierSegmentDerivative(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                 const CVector3& p3, float t);

// The arc length from t0 to t1 by Boole's rule on |B'|: with h = (t1 - t0) / 4 and v_k = |B'(t0 + k h)|,
// h (14/45 v_0 + 64/45 v_1 + 24/45 v_2 + 64/45 v_3 + 14/45 v_4).
float EvaluateBezierSegment(const CVector3& p0, const CVector3& p1, const CVector3& p2, const CVector3& p3,
                            float t0, float t1);
