#pragma once
// Stand-ins for the scene objects of the object manager: small records behind CBaseObject pointers
// (the floor never looks inside an object), and a resolver over them that a test installs as
// gObjectResolver.

#include <cstdint>
#include <deque>

#include "core/value/Value.h"

// The scene's names of the type bits the stand-ins carry (the floor cannot see scene/ObjectTypes.h).
inline constexpr uint32_t TYPE_LIGHT = CValue::TYPE_LIGHT;
inline constexpr uint32_t TYPE_BASE_CHARACTER = CValue::TYPE_BASE_CHARACTER;
inline constexpr uint32_t TYPE_LIGHT_POINT = CValue::TYPE_LIGHT_POINT;
inline constexpr uint32_t TYPE_LIGHT_SPOT = CValue::TYPE_LIGHT_SPOT;
inline constexpr uint32_t TYPE_TEST_BOX = CValue::TYPE_TEST_BOX;
inline constexpr uint32_t TYPE_FLAG = CValue::TYPE_FLAG;
inline constexpr uint32_t TYPE_ITEM = CValue::TYPE_ITEM;
inline constexpr uint32_t TYPE_PATH = CValue::TYPE_PATH;
inline constexpr uint32_t TYPE_CAMERA = CValue::TYPE_CAMERA;
inline constexpr uint32_t TYPE_WEAPON = CValue::TYPE_WEAPON;
inline constexpr uint32_t TYPE_WEAPON_MODULE = CValue::TYPE_WEAPON_MODULE;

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
