/*
 * Finds the objects that cross the line from the player's centre to the camera's eye point and
 * puts them on the object manager's blended list. HideCameraOccluders starts from a free-space
 * element, tests it or its group's members against the segment, and hands the source object of
 * each one hit to HideCameraOccluder, which applies the per-object conditions and sets the blend
 * state. Where the segment is needed it comes from the physics control hooks in game units, and
 * nothing is hidden when they cannot supply it.
 */
#include "world/queries/CameraOccluders.h"

#include "core/log/PerfCounter.h"
#include "physics/LOSData.h"
#include "physics/PhysicsControlHooks.h"
#include "physics/PhysicsUnits.h"
#include "physics/PhysicsWorld.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/BaseTemplate.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FSMElementGroup.h"
#include "world/queries/LineOfSight.h"

namespace world_queries {
namespace {

// "COLLISION_FLAG_BOOLEAN", "COLLISION_IGNORE_CHARACTERS" and "COLLISION_ROUGH_ONLY".
constexpr int32_t kOccluderFlags =
    COLLISION_FLAG_BOOLEAN | COLLISION_IGNORE_CHARACTERS | COLLISION_ROUGH_ONLY;
static_assert(kOccluderFlags == 25);

CPerfCounter& CameraCollisionCounter() {
  static CPerfCounter counter;
  return counter;
}

// The player's centre and the camera's eye point (game units); false when the control has none.
bool Segment(CVector3& centre, CVector3& eye) {
  const CPhysicsControlHooks* control = GetPhysicsControlHooks();
  return control && control->GetPlayerPoints(centre, eye);
}

}  // namespace

void HideCameraOccluder(CBaseObject* object, bool precise) {
  // 1: a physical object is a mesh object with a physics instance (static walls of the free-space map
  // without one stay).
  if (!object || !(object->typeBits & TYPE_MESH) || !object->physicsInst || object->occluderBlendState == 2)
    return;
  const CBaseTemplate* tmpl = object->GetTemplate();
  if (tmpl && tmpl->Never_blend_automatically) return;
  // 2
  if (precise) {
    // The points stay in game units, which the object test expects; the element test below needs
    // them scaled to physics units.
    CVector3 centre, eye;
    LOSData hit;
    if (!Segment(centre, eye) || !IntersectSegmentWithObject(object, centre, eye, hit, kOccluderFlags))
      return;
  }
  // 3
  if (!gObjectManager) return;
  // Being on the list decides the branch: a newcomer gets state 2, a member only has its state
  // changed.
  if (!object->IsOnBlendedList) {
    object->occluderBlendState = 2;
    gObjectManager->AddObjectToBlendedList(object);
  } else if (!CPhysicsWorld::SteppedThisFrame()) {
    object->occluderBlendState = 4;
  }
}

void HideCameraOccluders(CFSMElement* element) {
  CPerfScope timing(CameraCollisionCounter());
  // 1
  if (!element || element->Kind == CFSMElement::KIND_TERRAIN || element->Kind == CFSMElement::KIND_NONE)
    return;
  // 2
  CVector3 centre, eye;
  if (!Segment(centre, eye)) return;
  const CVector3 start = centre * physics_units::kToPhysics;
  const CVector3 end = eye * physics_units::kToPhysics;
  // 3
  const CFSMElementGroup* group =
      element->Group && !element->Group->Members.empty() ? element->Group : nullptr;
  if (group) {
    CFSMSegmentQuery query(group, start, end);
    while (CFSMElement* member = query.NextHit()) {
      if (member->Kind == CFSMElement::KIND_TERRAIN) continue;
      // The triangles have just been tested, so the object is passed on with precise false. A null
      // source object is turned away there.
      if (IntersectSegmentWithElement(*member, start, end, kOccluderFlags))
        HideCameraOccluder(member->LiveObject(), false);
    }
    return;
  }
  // 4
  if (IntersectSegmentWithElement(*element, start, end, kOccluderFlags))
    HideCameraOccluder(element->LiveObject(), false);
}

}  // namespace world_queries
