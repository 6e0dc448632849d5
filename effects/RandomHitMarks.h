#pragma once
// Hit marks scattered around a point (CObjectManager::ComputeRandomHitMarks, through the scene's effects
// hooks): rays cast from the centre in random directions (or, shaped, six fixed ones and random nearly
// horizontal ones) leave decals where they hit mesh objects or terrain. Main thread only.

#include <cstdint>
#include <vector>

#include "math/Vector3.h"

class CBaseObject;

// The ray directions, in order, drawing from the runtime generator as the scatter does (shaped: first a
// random turn about y for the fixed rays).
std::vector<CVector3> RandomHitMarkDirections(int32_t count, bool shaped);

// The whole scatter: nothing without "Enable_decal_textures". option1 and option2 are the atlas's
// columns and rows, fraction the decals' fade-in.
void ComputeRandomHitMarks(const CVector3& centre, float radius, float size, const char* decalName,
                           int32_t count, int32_t option1, int32_t option2, float fraction,
                           CBaseObject* source, bool shaped);
