#pragma once
// Outcodes and the face-crossing test of the unit cube [-0.5, 0.5]^3, in which
// CBoundingBox::IntersectsTriangle works. Pure functions; any thread.

#include "math/Vector3.h"

// Six bits against +-0.5 (strict): 0x01 x > 0.5, 0x02 x < -0.5, 0x04 y > 0.5, 0x08 y < -0.5,
// 0x10 z > 0.5, 0x20 z < -0.5.
int UnitCubeOutcode(const CVector3& point);
// Whether segment PQ crosses, inside the cube, one of the faces named by the bits of `outcodeUnion`
// (tried in the order 0x01, 0x02, 0x04, 0x08, 0x10, 0x20).
bool UnitCubeSegmentTest(const CVector3& p, const CVector3& q, int outcodeUnion);
// The outcode of (1 - alpha)*Q + alpha*P, masked.
int UnitCubeLerpOutcode(const CVector3& p, const CVector3& q, float alpha, int mask);
// Twelve bits against the planes through the cube's edges: 0x001 x + y > 1, 0x002 x - y > 1,
// 0x004 -x + y > 1, 0x008 -x - y > 1, 0x010 x + z > 1, 0x020 x - z > 1, 0x040 -x + z > 1,
// 0x080 -x - z > 1, 0x100 y + z > 1, 0x200 y - z > 1, 0x400 -y + z > 1, 0x800 -y - z > 1.
int UnitCubeEdgeOutcode(const CVector3& point);
// Eight bits against the planes through the corners (each sum > 1.5): 0x01 x + y + z, 0x02 x + y - z,
// 0x04 x - y + z, 0x08 x - y - z, 0x10 -x + y + z, 0x20 -x + y - z, 0x40 -x - y + z, 0x80 -x - y - z.
int UnitCubeCornerOutcode(const CVector3& point);
