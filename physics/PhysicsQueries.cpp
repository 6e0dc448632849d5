// The line-of-sight entry points and the water debug drawing of the physics world. The queries walk the
// free-space map's elements, the terrain and the objects' collision meshes, which the world layer above
// keeps; it answers through the query hooks.

#include <cmath>

#include "core/log/Console.h"
#include "core/log/PerfCounter.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsQueryHooks.h"
#include "physics/PhysicsUnits.h"
#include "physics/PhysicsWorld.h"
#include "script/LuaSystem.h"

namespace {

// One NaN or infinite component is enough to fail the whole vector.
bool IsFinite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The line-of-sight queries' own timer.
CPerfCounter& LineOfSightCounter() {
  // Constructed on the first call and then shared, so the times of all queries add up in one
  // counter.
  static CPerfCounter counter;
  return counter;
}

}  // namespace

LOSData::~LOSData() {
  CLuaSystem::ReleaseFromDestructor(this, "LOSData");
}

// Takes game units and hands the detail layer physics units. Of the result, only Point is scaled
// back here; the other fields stay as the query left them.
LOSData CPhysicsWorld::LineOfSight(const CVector3& start, const CVector3& end, int32_t flags,
                                   CBaseObject* ignore1, CBaseObject* ignore2,
                                   const std::vector<ModelUserData*>* explicitList) {
  LOSData result;
  // Checked before scaling, since NaN and infinity would survive the multiplication and reach the
  // hooks.
  if (!IsFinite(start) || !IsFinite(end)) {
    if (gConsole) gConsole->print(1, "LineOfSight: a point that is not finite; nothing is tested");
    return result;
  }
  GetDetail()->LineOfSight(start * physics_units::kToPhysics, end * physics_units::kToPhysics, flags, ignore1,
                           ignore2, explicitList, result);
  // Without a hit, Point holds no position, so there is nothing to convert.
  if (result.Type != P_LOS_NONE) result.Point = result.Point * physics_units::kToGame;
  return result;
}

void CPhysicsDetail::LineOfSight(const CVector3& start, const CVector3& end, int32_t flags,
                                 CBaseObject* ignore1, CBaseObject* ignore2,
                                 const std::vector<ModelUserData*>* explicitList, LOSData& result) {
  // Reset before the early returns, so a caller that reuses its LOSData never sees the hit of an
  // earlier query.
  result = LOSData();
  // A segment of no length has no direction. The comparison is exact, so very short segments still
  // go through.
  if (start.x == end.x && start.y == end.y && start.z == end.z) return;
  CPhysicsQueryHooks* hooks = GetPhysicsQueryHooks();
  if (!hooks) return;
  // The timing starts after the early returns, so only queries handed to the hooks are measured.
  CPerfScope timed(LineOfSightCounter());
  hooks->LineOfSight(start, end, flags, ignore1, ignore2, explicitList, result);
}

// Start, end and hit are in game units here, unlike in LineOfSight above. With no object or no
// hooks the answer is false and hit is not written.
bool CPhysicsDetail::IntersectSegmentWithObject(CBaseObject* object, const CVector3& start,
                                                const CVector3& end, LOSData& hit, int32_t flags) {
  CPhysicsQueryHooks* hooks = GetPhysicsQueryHooks();
  return object && hooks && hooks->IntersectSegmentWithObject(object, start, end, hit, flags);
}

void CPhysicsDetail::HideCameraOccluder(CBaseObject* object, bool precise) {
  if (CPhysicsQueryHooks* hooks = GetPhysicsQueryHooks()) hooks->HideCameraOccluder(object, precise);
}

void CPhysicsDetail::HideCameraOccluders(const ModelUserData& element) {
  if (CPhysicsQueryHooks* hooks = GetPhysicsQueryHooks()) hooks->HideCameraOccluders(element);
}

void CPhysicsDetail::RenderWaterDebug(const CBaseObject* owner) {
  if (CPhysicsQueryHooks* hooks = GetPhysicsQueryHooks()) hooks->RenderWaterDebug(owner);
}
