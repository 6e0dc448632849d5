// The free-space map's questions: does a body fit at a place (the world's probe capsule in one collision
// pass), is the line between two points or objects free (the world's line-of-sight query), which members
// of an element group a segment crosses, and how a character on a ladder faces.

#include <algorithm>
#include <cmath>

#include "core/log/Console.h"
#include "core/log/PerfCounter.h"
#include "math/BoundingBox.h"
#include "physics/CharacterBodyOwner.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsWorld.h"
#include "platform/karma/Karma.h"
#include "scene/BaseObject.h"
#include "world/freespace/FSMElementGroup.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

// The queries take game units while the physics engine works in units ten times as large, so a
// body 180 high is 18 high there.
constexpr float kToPhysics = 0.1f;
constexpr float kToGame = 10.0f;
constexpr float kDegrees = 57.29578f;

bool IsFinite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

CPerfCounter& SpaceTestCounter() {
  static CPerfCounter counter;
  return counter;
}

// Leaves y out, so it compares how far the point stands to the side of a slot whatever its height;
// a matrix keeps its place in row 3.
float Horizontal(const CVector3& a, const Matrix& b) {
  const float dx = a.x - b.m[3][0], dz = a.z - b.m[3][2];
  return std::sqrt(dx * dx + dz * dz);
}

float Distance(const CVector3& a, const Matrix& b) {
  return (a - CVector3(b.m[3][0], b.m[3][1], b.m[3][2])).length();
}

// Half-open range: -30 becomes 330, 540 becomes 180 and 360 itself becomes 0.
float Wrap360(float degrees) {
  while (degrees < 0.0f) degrees += 360.0f;
  while (degrees >= 360.0f) degrees -= 360.0f;
  return degrees;
}

}  // namespace

// --- The space test ------------------------------------------------------------------------------------

bool CFreeSpaceMap::IsSpaceFree(const CVector3& position, float width, float height, float lift,
                                int32_t flags, CContactTestResult* result) {
  // Tested before anything else, so that no NaN or infinity reaches the capsule or the probe
  // body's transform.
  if (!IsFinite(position) || !std::isfinite(width) || !std::isfinite(height) || !std::isfinite(lift)) {
    if (gConsole)
      gConsole->print(1, "IsSpaceFree: a position or size that is not finite; the space is not free");
    return false;
  }
  CPhysicsDetail* detail = gPhysicsDetail;
  if (!detail || !detail->IsWorldCreated() || !detail->GetProbeModel()) return false;
  if (detail->IsStepping()) {
    if (gConsole) gConsole->print(1, "IsSpaceFree: refused while the physics world steps");
    return false;
  }
  CPerfScope timed(SpaceTestCounter());
  // The capsule: radius and cylinder length in physics units.
  const float radius = width * 0.5f * kToPhysics;
  // Width 60 and height 180 give radius 3 and length 12. Width 100 and height 80 would give -2,
  // which is raised to 1.
  const float length = std::max((height - width) * kToPhysics, 1.0f);
  McdGeometry* capsule = McdCapsuleCreate(radius, length);
  // Its axis (local z) upright, its lowest point lift x height / 2 above the feet. For a body at least
  // one physics unit taller than wide its centre is (1 + lift) x height / 2 above them; a squatter body's
  // capsule keeps the minimum length, and its centre rises with it so that it still floats clear of the
  // ground the feet stand on.
  const float halfExtent = 0.5f * length + radius;
  // With width 60, height 180 and lift 0.22 the centre lies 1.98 + 9 = 10.98 physics units above
  // the feet, which equals 1.22 x 180 / 2 game units.
  const CVector3 centre = position * kToPhysics + CVector3(0.0f, lift * height * 0.05f + halfExtent, 0.0f);
  // Rows are the body's axes and the last row its place. Local z maps to world -y, which stands
  // the capsule up; it is the same at both ends, so the sign does not matter.
  const float upright[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, centre.x, centre.y, centre.z, 1};
  McdModel* probe = detail->GetProbeModel();
  MdtBody* body = detail->GetProbeBody();
  MdtBodySetTransform(body, upright);
  McdModelSetGeometry(probe, capsule);
  detail->ReplaceProbeGeometry(capsule);
  McdModelUpdate(probe);
  detail->SetTypePairCollision(4, 1, false);
  detail->SetTypePairCollision(4, 2, false);
  detail->SetTypePairCollision(4, 10, false);
  McdSpaceUpdateModel(probe);
  CContactTestResult& record = result ? *result : ProbeResult;
  // The record may be the map's own ProbeResult, used again by each call without a result
  // argument, so whatever an earlier test left in it has to be wiped before the pass.
  record.free = true;
  record.clear = true;
  record.wallElement = nullptr;
  record.contactCount = 0;
  void* previousUser = McdModelGetUserData(probe);
  // The probe carries the record for the length of this one pass. The previous pointer is put back
  // afterwards because the record may belong to the caller and be gone by the next step.
  McdModelSetUserData(probe, &record.userData);
  MstBridgeCollideModel(detail->GetBridge(), probe);
  McdModelSetUserData(probe, previousUser);
  // Parked again, far above the scene.
  const float parked[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 4000, 0, 1};
  MdtBodySetTransform(body, parked);
  McdModelUpdate(probe);
  McdSpaceUpdateModel(probe);
  // A contact that clears only the second flag still counts as free with bit 3 set; without the
  // bit both flags have to have survived the pass.
  return (flags & 8) ? record.free : (record.free && record.clear);
}

bool CFreeSpaceMap::IsSpaceFreeForCharacter(CBaseObject* character, const CVector3& position, int32_t flags) {
  const CPhysicsInst* instance = character ? character->physicsInst : nullptr;
  const CCharacterBodyOwner* owner = instance ? instance->GetCharacter() : nullptr;
  // A null object, one without a physics instance and one whose instance has no character all end
  // here as not free.
  if (!owner) return false;
  const bool crouching = (flags & 1) != 0;
  // Both sizes shrink to nine tenths, so a character of 60 x 180 is tested as 54 x 162 and fits
  // where its full size would just touch.
  const float width = (crouching ? owner->GetAlternativeWidth() : owner->GetNormalWidth()) * 0.9f;
  const float height = (crouching ? owner->GetAlternativeHeight() : owner->GetNormalHeight()) * 0.9f;
  return IsSpaceFree(position, width, height, 0.22f, flags, &ProbeResult);
}

// --- Line of sight -------------------------------------------------------------------------------------

bool CastLOSRay(const CVector3& start, const CVector3& end, LOSData& out, int32_t flags, CBaseObject* ignore1,
                CBaseObject* ignore2) {
  const LOSData result = CPhysicsWorld::LineOfSight(start, end, flags, ignore1, ignore2);
  // The result is handed over on a miss too, so the caller can read it whatever the return value.
  out = result;
  return result.Type == P_LOS_NONE;
}

bool CFreeSpaceMap::IsLOS(const CVector3& start, const CVector3& end, int32_t flags, CBaseObject* ignore1,
                          CBaseObject* ignore2) {
  return CPhysicsWorld::LineOfSight(start, end, flags | COLLISION_FLAG_BOOLEAN, ignore1, ignore2).Type ==
         P_LOS_NONE;
}

bool CFreeSpaceMap::IsLOS(CBaseObject* a, CBaseObject* b) {
  // A missing object counts as not visible.
  if (!a || !b) return false;
  // The two ends use different points of the objects, so IsLOS(a, b) and IsLOS(b, a) can follow
  // different lines and need not agree.
  const CVector3 from = a->GetLOSStart();
  const CVector3 to = b->GetLOSEnd();
  return IsLOS(from, to, COLLISION_FLAG_BOOLEAN, nullptr, nullptr);
}

LOSData CFreeSpaceMap::DetailedLOS(const CVector3& start, const CVector3& end, int32_t flags,
                                   CBaseObject* ignore1, CBaseObject* ignore2) {
  return CPhysicsWorld::LineOfSight(start, end, flags, ignore1, ignore2);
}

// --- Ladder facing -------------------------------------------------------------------------------------

CVector3 CFreeSpaceMap::GetDirectionAngles(const CVector3& point, const CFSMElement& ladder) const {
  // The markers come from the element that owns the geometry, while the chain and the matrix are
  // the ladder's own. Without either block or chain the angles are all 0.
  const CFSMElement* source = ladder.GetGeometrySource();
  const CMatrixBlock* block = source ? source->LadderBlock.get() : nullptr;
  const CMatrixBlockChain* chain = ladder.LadderChain;
  if (!block || !chain) return CVector3(0.0f, 0.0f, 0.0f);
  // Block markers 9 and 11 are its first and third.
  int marker = 0;
  bool turned = false;
  // The nearer of slots 0 and 2 picks the branch, a tie going to slot 2; the horizontal distances
  // then pick the marker. Nearest slot 0, with 30 to slot 0 and 40 to slot 1 sideways, gives
  // marker 0; with 20 to slot 1 it gives marker 2.
  if (Distance(point, chain->slot[2]) > Distance(point, chain->slot[0])) {
    marker = Horizontal(point, chain->slot[1]) >= Horizontal(point, chain->slot[0]) ? 0 : 2;
  } else {
    marker = Horizontal(point, chain->slot[3]) >= Horizontal(point, chain->slot[2]) ? 2 : 0;
    turned = true;
  }
  const Matrix m = MultiplyTransforms(block->marker[marker], ladder.GameMatrix);
  float scale[3];
  float ax, ay, az;
  CFSMElement::DecomposeAngles(m, ax, ay, az, scale);
  float x = ax * kDegrees, y = ay * kDegrees, z = az * kDegrees;
  if (x < 0.0f) x += 360.0f;
  if (y < 0.0f) y += 360.0f;
  if (z < 0.0f) z += 360.0f;
  // Added before the block below, which mirrors y and so has to see the turned value.
  if (turned) y += 180.0f;
  // Angles with z near 180 are rewritten so that z comes out near 0: (180, 30, 180) becomes (0,
  // 150, 0). A turned y of 210 gives -30, which the loop lifts to 330.
  if (std::lround(z) == 180) {
    x = std::fmod(x + 180.0f, 360.0f);
    y = std::fmod(180.0f - y, 360.0f);
    while (y < 0.0f) y += 360.0f;
    z = std::fmod(z + 180.0f, 360.0f);
  }
  return CVector3(Wrap360(x), Wrap360(y), Wrap360(z));
}

// --- Segments against a group --------------------------------------------------------------------------

CFSMSegmentQuery::CFSMSegmentQuery(const CFSMElementGroup* group, const CVector3& start, const CVector3& end)
    : group_(group) {
  if (!group) return;
  // The segment arrives in physics units and is tested in game units, as the elements' matrices
  // and boxes are.
  const CVector3 s = start * kToGame, e = end * kToGame;
  for (CFSMElement* element : group->Members) {
    if (!element) continue;
    // Moving the segment into the element's own space lets its box be tested along the axes,
    // however the element is turned in the world.
    const CVector3 a = element->GameMatrixInverse.MultFrom3To3(s);
    const CVector3 b = element->GameMatrixInverse.MultFrom3To3(e);
    const CBoundingBox box(element->LocalMin, element->LocalMax);
    Vector plane;
    float t = 1.0f;
    CVector3 local;
    // The box test takes a start and an offset, not two end points.
    if (!box.IntersectSegment(a, b - a, plane, t, local)) continue;
    // Distances are measured in world space, because local lengths of elements with different
    // scales could not be compared.
    const CVector3 world = element->GameMatrix.MultFrom3To3(local);
    hits_.push_back({element, world, (world - s).length()});
  }
  // Nearest first; elements at equal distance keep their order in the group.
  std::stable_sort(hits_.begin(), hits_.end(),
                   [](const CHitRecord& x, const CHitRecord& y) { return x.distance < y.distance; });
}

CFSMElement* CFSMSegmentQuery::NextHit() {
  // Once the hits are used up each further call returns null as well.
  if (cursor_ >= static_cast<int32_t>(hits_.size())) return nullptr;
  return hits_[cursor_++].element;
}

void CFSMSegmentQuery::Clear() {
  hits_.clear();
  // The cursor goes back with the list, otherwise hits added later would be skipped.
  cursor_ = 0;
}

CFSMElement* CFSMElementGroup::FindNearestHit(const CVector3& start, const CVector3& end) const {
  CFSMSegmentQuery query(this, start, end);
  // The element belongs to the group's member list, not to the query, so the pointer stays good
  // after the local query is gone.
  return query.NextHit();
}
