#pragma once
// What the contact handling asks of the objects whose bodies touch, which live in a layer above the
// physics: the six contact raises of mesh objects (the bodies' contact-processing flags are kept by
// the physics instance). The mesh layer installs the hooks when it registers; without them (the physics
// alone) contacts raise nothing but the base object's end events. Main thread, inside the collision
// pass (the end raises after the steps).

#include <cstdint>

#include "math/Vector3.h"

class CBaseObject;
struct MdtBody;

// The contact-processing flag bits a body carries (the script sees them under these names).
enum EMeshContactFlags : int32_t {
  MESHCONTACT_NO_PROCESSING = 0,
  MESHCONTACT_COMPUTE_DYNAMIC_HIT = 1,
  MESHCONTACT_COMPUTE_DYNAMIC_SLIDE = 2,
  MESHCONTACT_COMPUTE_DYNAMIC_AVEARGE_POSITION = 4,
  MESHCONTACT_COMPUTE_DYNAMIC_AVEARGE_NORMAL = 8,
  MESHCONTACT_COMPUTE_DYNAMIC_AVEARGES = 12,
  MESHCONTACT_COMPUTE_DYNAMIC = 15,
  MESHCONTACT_COMPUTE_STATIC_HIT = 16,
  MESHCONTACT_COMPUTE_STATIC_SLIDE = 32,
  MESHCONTACT_COMPUTE_STATIC_AVEARGE_POSITION = 64,
  MESHCONTACT_COMPUTE_STATIC_AVEARGE_NORMAL = 128,
  MESHCONTACT_COMPUTE_STATIC_AVEARGES = 192,
  MESHCONTACT_COMPUTE_STATIC = 240,
  MESHCONTACT_CALLBACK_NO_CONTACT = 256,
  MESHCONTACT_CALLBACK_SLIDE_END = 512,
};
// The post-processing word.
enum EMeshContactPostFlags : int32_t {
  MESHCONTACT_NO_POSTPROCESSING = 0,
  MESHCONTACT_LOCALSPACE_AVEARGES = 1,
};

// One hit or slide of a body, built on the stack for the raise.
struct ContactReport {
  CBaseObject* other = nullptr;  // null for a static element
  float strength = 0.0f;         // the square root of the kept measure
  CVector3 point{0, 0, 0};       // game units
  CVector3 normal{0, 0, 0};
  MdtBody* body = nullptr;       // the own body
  MdtBody* otherBody = nullptr;  // null for a static element
};

// The contacts of one pair, summed up.
struct ContactSummary {
  CBaseObject* other = nullptr;  // null for a static element
  CVector3 position{0, 0, 0};    // physics units: the mean contact position, zero unless asked for
  CVector3 normal{0, 0, 0};      // the contact result's average normal
};

class CPhysicsContactHooks {
 public:
  virtual ~CPhysicsContactHooks() = default;
  // "ContactHitCallback", "ContactSlideCallback" and "ContactsCallback" on the object.
  virtual void ContactHit(CBaseObject* object, const ContactReport& report) = 0;
  virtual void ContactSlide(CBaseObject* object, const ContactReport& report) = 0;
  virtual void Contacts(CBaseObject* object, const ContactSummary& summary) = 0;
  // "ContactEndCallback" and "ContactSlideEndCallback": a contact or a slide stopped.
  virtual void ContactEnd(CBaseObject* object) = 0;
  virtual void ContactSlideEnd(CBaseObject* object) = 0;
  // "WaterSplashCallback" at the point (game units) with the surface normal, for the body.
  virtual void WaterSplash(CBaseObject* object, const CVector3& point, const CVector3& normal,
                           MdtBody* body) = 0;
  // The collision vertices of a face-collision object as it is posed now, when its template lets its
  // collision geometry be animated and it has an animated pose this frame: their positions (game units,
  // the object's own frame) `stride` floats apart, and their count; null for the rest pose.
  virtual const float* GetPosedCollisionVertices(CBaseObject* object, int32_t& count, int32_t& stride) {
    (void)object;
    count = stride = 0;
    return nullptr;
  }
};

// The installed hooks, or null; install null before destroying them.
CPhysicsContactHooks* GetPhysicsContactHooks();
void SetPhysicsContactHooks(CPhysicsContactHooks* hooks);
