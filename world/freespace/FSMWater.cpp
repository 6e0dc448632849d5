#include "world/freespace/FSMWater.h"

bool FSMWaterContact(McdIntersectResult*, MdtContactGroup*) {
  return false;
}

void RenderFSMWaterDebug(const CBaseObject*) {}
