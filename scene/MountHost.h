#pragma once
// CMountHost: a scene object that carries other objects mounted on points of its own (the mesh object
// mounts them on its bones). A mounted object remembers its host (CBaseObject::mountHierarchy) and
// leaves it through UnmountFromHierarchy; a savegame's host reference resolves to a host only.

#include <cstdint>

#include "scene/BaseObject.h"

class CMountHost : public CBaseObject {
 public:
  // Releases the object mounted here on the bone (-1: on any); false when it is not mounted there.
  virtual bool UnmountFromHierarchy(CBaseObject* object, int32_t bone = -1) = 0;
};
