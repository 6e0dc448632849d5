#pragma once
// Stand-ins for the scene objects of the object manager: small records behind CBaseObject pointers
// (the floor never looks inside an object), and a resolver over them that a test installs as
// gObjectResolver.

#include <cstdint>
#include <deque>

#include "app/reflection/Value.h"

namespace test {

struct CStandInObject {
  int32_t id = 0;
  uint32_t typeBits = 0;
  bool live = true;
};

inline CBaseObject* AsObject(CStandInObject* object) {
  return reinterpret_cast<CBaseObject*>(object);
}
inline CStandInObject* FromObject(const CBaseObject* object) {
  return reinterpret_cast<CStandInObject*>(const_cast<CBaseObject*>(object));
}

class CStandInResolver final : public CObjectResolver {
 public:
  CStandInResolver() : previous_(gObjectResolver) { gObjectResolver = this; }
  ~CStandInResolver() override { gObjectResolver = previous_; }

  // A new live object (kept until the resolver goes).
  CBaseObject* Make(int32_t id, uint32_t typeBits = 0) {
    objects_.push_back({id, typeBits, true});
    return AsObject(&objects_.back());
  }

  bool IsObjectPointerValid(const CBaseObject* object) const override {
    for (const CStandInObject& o : objects_) {
      if (&o == FromObject(object)) return o.live;
    }
    return false;
  }
  int32_t GetObjectId(const CBaseObject* object) const override { return FromObject(object)->id; }
  CBaseObject* FindObjectByID(int32_t id) const override {
    for (const CStandInObject& o : objects_) {
      if (o.live && o.id == id) return AsObject(const_cast<CStandInObject*>(&o));
    }
    return nullptr;
  }
  uint32_t GetTypeBits(const CBaseObject* object) const override { return FromObject(object)->typeBits; }

 private:
  CObjectResolver* previous_;
  std::deque<CStandInObject> objects_;
};

}  // namespace test
