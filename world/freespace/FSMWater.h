#pragma once
// Water: a free-space-map element of the Water material. Its contacts never push: the contact callback
// drops them and floats the object instead, by the submerged measure of its sphere, box or collision
// mesh under the (flat or waving) local surface, with water drag and a splash on entry. A debug
// collector keeps the submerged faces and force lines of one object for drawing. Main thread, inside
// the collision pass.

#include <cstdint>

class CBaseObject;
struct McdIntersectResult;
struct MdtContactGroup;

// The water contact of Water against an object material: always false (the contacts are dropped).
bool FSMWaterContact(McdIntersectResult* result, MdtContactGroup* group);
// Draws the collector's record when it belongs to the owner.
void RenderFSMWaterDebug(const CBaseObject* owner);
