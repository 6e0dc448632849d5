/*
 * Release nulls the pointer it gives back, so the destructor can run it again without a second
 * destroy.
 */
#include "scene/templates/TemplatePhysicsGeometry.h"

#include "platform/karma/Karma.h"

CTemplatePhysicsGeometry::~CTemplatePhysicsGeometry() {
  Release();
}

void CTemplatePhysicsGeometry::Release() {
  if (assetGeometry) McdGeometryDestroy(assetGeometry);
  assetGeometry = nullptr;
  referenceCount = 0;
  ragDollSource.reset();
}
