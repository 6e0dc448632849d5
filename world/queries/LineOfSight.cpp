/*
 * Answers what a segment meets first among mesh objects, ragdolls, free-space elements and
 * terrain. LineOfSight builds a CQuery whose Run works in two phases: Gather collects candidates
 * by box tests, from the grid squares under the segment or from an explicit list, and Test then
 * checks them in order of their keys until the next key lies beyond the best hit. Gathering
 * borrows two shared marks, the object manager's Temporary list and the elements' LOSVisited, and
 * restores them before testing begins. The two IntersectSegment functions skip gathering and test
 * one element or one object.
 */
#include "world/queries/LineOfSight.h"

#include <algorithm>
#include <cmath>

#include "core/log/Console.h"
#include "mesh/CollisionTriangles.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/TerrainManager.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FSMElementGroup.h"
#include "world/freespace/FreeSpaceMap.h"

namespace world_queries {
namespace {

// Whether the element is water: its collision kind is the world's Water material.
bool IsWaterElement(const CFSMElement& element) {
  // Without physics details no element counts as water.
  return gPhysicsDetail && gPhysicsDetail->GetCollisionMaterial(element.Material) ==
                               gPhysicsDetail->GetMaterialId(CPhysicsDetail::MATERIAL_WATER);
}

// Ten game units make one physics unit. CQuery holds its segment in physics units and scales it up
// for object matrices and boxes, which work in game units.
constexpr float kToPhysics = 0.1f;
constexpr float kToGame = 10.0f;
// The largest finite float, used as "no hit yet" so that the first real distance replaces it.
constexpr float kFar = 3.4028235e38f;
constexpr float kDetEpsilon = 1e-6f;
constexpr float kGridCell = 16.0f;  // a grid square in physics units
constexpr int32_t kGrid = CFreeSpaceMap::kGridSize;
// A terrain cell is one physics unit wide, because a tile's box spans this many units on x and z.
constexpr int32_t kTerrainCells = 16;
constexpr float kTerrainStep = 0.1f;

bool IsFinite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A vector of length 1e-6 or less comes back unchanged, not zeroed; the test keeps the division
// away from a zero length.
CVector3 UnitOrZero(const CVector3& v) {
  const float length = v.length();
  return length > 1e-6f ? v * (1.0f / length) : v;
}

// The part of the segment p + s d (0 <= s <= 1) inside the box: false when it misses, else the fractions
// where it enters and leaves, and the axis (-1 when it starts inside) and sign of the face entered.
bool ClipToBox(const CVector3& p, const CVector3& d, const CVector3& lo, const CVector3& hi, float& enter,
               float& leave, int& axis, float& sign) {
  enter = 0.0f;
  leave = 1.0f;
  axis = -1;
  sign = 0.0f;
  // Each axis cuts the range of fractions down to the slab between lo and hi, and the box is met
  // when some range is left. With p.x = 0, d.x = 10 and a slab from 2 to 4, near is 0.2 and far is
  // 0.4.
  for (int k = 0; k < 3; ++k) {
    // Parallel to this slab the division would give infinity or NaN, so the position alone
    // decides, with the bounds counted as inside.
    if (std::fabs(d[k]) < 1e-12f) {
      if (p[k] < lo[k] || p[k] > hi[k]) return false;
      continue;
    }
    const float inverse = 1.0f / d[k];
    float near = (lo[k] - p[k]) * inverse, far = (hi[k] - p[k]) * inverse;
    // Moving in the positive direction enters by the low face, whose outward normal is negative;
    // the swap below handles the opposite direction.
    float faceSign = -1.0f;
    if (near > far) {
      std::swap(near, far);
      faceSign = 1.0f;
    }
    // The comparison is strict, so a segment starting inside the box or on its face leaves axis at
    // -1, which EnterBox reads as a start from inside.
    if (near > enter) {
      enter = near;
      axis = k;
      sign = faceSign;
    }
    leave = std::min(leave, far);
    if (enter > leave) return false;
  }
  return true;
}

// The segment p + s d against the box. True when it enters the box: s is the entry fraction and
// `outward` the entered face's outward normal. A segment that starts inside enters at 0 with `inside`
// set; with `containment` so does one that only ends inside (bounds included), otherwise a segment from
// inside counts only when it leaves through a face (s is then that face's fraction).
bool EnterBox(const CVector3& p, const CVector3& d, const CVector3& lo, const CVector3& hi, bool containment,
              float& s, CVector3& outward, bool& inside) {
  inside = false;
  if (containment) {
    const auto contains = [&](const CVector3& q) {
      return q.x >= lo.x && q.x <= hi.x && q.y >= lo.y && q.y <= hi.y && q.z >= lo.z && q.z <= hi.z;
    };
    if (contains(p) || contains(p + d)) {
      // outward is not written on this path, so a caller has to look at inside before it uses the
      // normal.
      inside = true;
      s = 0.0f;
      return true;
    }
  }
  float enter = 0.0f, leave = 1.0f, sign = 0.0f;
  int axis = -1;
  if (!ClipToBox(p, d, lo, hi, enter, leave, axis, sign)) return false;
  if (axis < 0) {
    // From inside: only the face it leaves by is met.
    if (!(leave < 1.0f)) return false;
    s = leave;
    outward = CVector3(0.0f, 0.0f, 0.0f);
    // Leaving through an edge sets a component for each face passed at that fraction, for example
    // (1, 1, 0). The result may then be longer than 1, which is why the callers normalise it.
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(d[k]) < 1e-12f) continue;
      const float at = ((d[k] > 0.0f ? hi[k] : lo[k]) - p[k]) / d[k];
      if (at <= leave) outward[k] = d[k] > 0.0f ? 1.0f : -1.0f;
    }
    return true;
  }
  s = enter;
  outward = CVector3(0.0f, 0.0f, 0.0f);
  outward[axis] = sign;
  return true;
}

// Two-sided (unless single-sided) ray-triangle test: the distance t along the unit direction and
// whether the triangle's front faces the ray.
bool IntersectTriangle(const CVector3& origin, const CVector3& direction, const CVector3& a,
                       const CVector3& b, const CVector3& c, bool singleSided, float& t) {
  // Solves origin + t * direction = a + u * e1 + v * e2 with det as the common denominator; the
  // point lies in the triangle when u, v and 1 - u - v are not negative. t is not limited here: it
  // may be negative or past the segment's end, so each caller checks the range itself.
  const CVector3 e1 = b - a, e2 = c - a;
  const CVector3 pv = direction.cross(e2);
  const float det = e1.dot(pv);
  // A determinant near zero means that the ray runs along the triangle's plane or that the
  // triangle has no area.
  if (std::fabs(det) < kDetEpsilon) return false;
  // det is positive when the ray runs against e1 x e2, so a single-sided test keeps only triangles
  // met from the side that product points to.
  if (singleSided && det < kDetEpsilon) return false;
  const float inverse = 1.0f / det;
  const CVector3 tv = origin - a;
  const float u = tv.dot(pv) * inverse;
  if (u < 0.0f || u > 1.0f) return false;
  const CVector3 qv = tv.cross(e1);
  const float v = direction.dot(qv) * inverse;
  if (v < 0.0f || u + v > 1.0f) return false;
  t = e2.dot(qv) * inverse;
  return true;
}

// A precise hit, world frame, physics units.
struct CHit {
  bool hit = false;
  // Also read as a limit: the element, box and terrain tests overwrite a hit only with one that is
  // no farther, so a single CHit can collect the nearest of several tests.
  float distance = kFar;
  CVector3 point{0.0f, 0.0f, 0.0f};
  CVector3 normal{0.0f, 0.0f, 0.0f};
  int32_t material = 0;
  uint8_t triangleFlags = 0;
  bool hitGlass = false;
  // Can be set without a hit, when COLLISION_MARK_GLASS lets the segment pass through glass.
  bool glassCrossed = false;
  CBaseObject* target = nullptr;
};

// What gathering leaves for the second phase. The key is the fraction of the segment at which the
// candidate is met and gives the sort order; the point and normal matter only when TakeRough
// accepts the candidate without a triangle test.
struct CCandidate {
  float key = 0.0f;
  // Not owned; Run copies the record into the result when the candidate wins.
  ModelUserData* record = nullptr;
  CVector3 point{0.0f, 0.0f, 0.0f};  // physics units
  CVector3 normal{0.0f, 0.0f, 0.0f};
  // Set when a group's element was met through its own box, so that Test checks this element alone
  // instead of walking the group.
  CFSMElement* subElement = nullptr;
};

// An object's triangle hit, world frame, game units.
struct CObjectHit {
  CVector3 point{0.0f, 0.0f, 0.0f};
  CVector3 normal{0.0f, 0.0f, 0.0f};
  int32_t material = -1;
  uint8_t triangleFlags = 0;
  bool hitGlass = false;
};
// Declared ahead because CQuery::TestObject calls it. Its points are in game units.
bool IntersectObject(CBaseObject* object, const CVector3& start, const CVector3& end, int32_t flags,
                     CObjectHit& hit);

// One segment query. The constructor derives length and direction, and Run gathers, sorts and
// tests. The candidates are not cleared between runs, so an instance serves a single Run.
// HitsElement uses only the segment and the flags and touches none of the shared marks.
class CQuery {
 public:
  CQuery(const CVector3& start, const CVector3& end, int32_t flags, CBaseObject* ignore1,
         CBaseObject* ignore2)
      : start_(start), end_(end), flags_(flags), ignore1_(ignore1), ignore2_(ignore2) {
    delta_ = end - start;
    length_ = delta_.length();
    // A segment of no length gets a zero direction instead of a division by zero; Run and
    // HitsElement then refuse it.
    direction_ = length_ > 0.0f ? delta_ * (1.0f / length_) : CVector3(0.0f, 0.0f, 0.0f);
    rough_ = (flags & COLLISION_ROUGH_ONLY) != 0;
  }

  void Run(const std::vector<ModelUserData*>* explicitList, LOSData& result) {
    CObjectManager* manager = gObjectManager;
    // The negated comparison also turns away a NaN length. The result keeps whatever the caller
    // put into it.
    if (!(length_ >= 1e-6f) || !manager || manager->IsQueryBlocking()) return;
    Gather(*manager, explicitList);
    // Several boxes can hold the start and share key 0; the stable sort keeps those in the order
    // they were gathered.
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const CCandidate& a, const CCandidate& b) { return a.key < b.key; });
    float best = kFar;
    // On a segment of 20 units with a best hit at 5, a candidate with key 0.3 begins at 6, so it
    // and all later ones are left out.
    for (const CCandidate& candidate : candidates_) {
      // The key is a fraction of the segment; the best distance is a length.
      if (candidate.key * length_ > best) break;
      CHit hit;
      int32_t type = P_LOS_NONE;
      Test(candidate, hit, type);
      // Taken before the hit test, because glass that is merely crossed gives no hit of its own.
      if (hit.glassCrossed) result.GlassOnTheWay = 1;
      // An equal distance gets through, so of two coinciding surfaces the later candidate is
      // reported.
      if (!hit.hit || hit.distance > best) continue;
      best = hit.distance;
      result.Type = type;
      result.Target = hit.target;
      result.Point = hit.point;
      result.Normal = hit.normal;
      result.Material = hit.material;
      result.UserData = *candidate.record;
      result.TriangleFlags = hit.triangleFlags;
      result.HitGlass = hit.hitGlass ? 1 : 0;
      // A boolean query asks only whether something is in the way; the first hit answers that and
      // need not be the nearest.
      if (flags_ & COLLISION_FLAG_BOOLEAN) break;
    }
  }

  // The static-mesh test of one element (its triangles, or a box element's box); true on a hit.
  bool HitsElement(const CFSMElement& element) const {
    if (!(length_ >= 1e-6f)) return false;
    CHit hit;
    TestElement(element, hit);
    return hit.hit;
  }

 private:
  bool Has(int32_t flag) const { return (flags_ & flag) != 0; }

  // --- Gathering ---------------------------------------------------------------------------------------

  void Gather(CObjectManager& manager, const std::vector<ModelUserData*>* explicitList) {
    // The Temporary list marks the objects seen; its members are put back afterwards.
    std::vector<CBaseObject*> saved;
    // The caller's members are set aside before the list is emptied. Left on it, they would look
    // as if this query had already seen them and GatherObject would skip them.
    for (CBaseObject* o = manager.GetTemporaryList().GetFirst(); o; o = o->Temporary_next) saved.push_back(o);
    manager.ClearTemporaryList();
    if (explicitList) {
      for (ModelUserData* record : *explicitList) GatherRecord(manager, record);
    } else {
      WalkGrid(manager);
    }
    // This query's objects have to leave before the saved ones return. Resetting LOSVisited
    // matters just as much, since an element left marked would be skipped by the next query.
    manager.ClearTemporaryList();
    for (CBaseObject* o : saved) manager.AddObjectToTemporaryList(o);
    for (CFSMElement* element : visited_) element->LOSVisited = 0;
  }

  void WalkGrid(CObjectManager& manager) {
    // Clamps to the grid: zero, negative and NaN coordinates give square 0. The upper limit is
    // tested as a float, before the cast, because casting an out-of-range float to an integer is
    // undefined.
    const auto cellOf = [](float coordinate) {
      const float index = coordinate * kToGame / CFreeSpaceMap::kCellSize;
      if (!(index > 0.0f)) return 0;
      return index >= kGrid - 1 ? kGrid - 1 : static_cast<int32_t>(index);
    };
    const int32_t sx = cellOf(start_.x), sz = cellOf(start_.z), ex = cellOf(end_.x), ez = cellOf(end_.z);
    // With both ends in one square there is no need for the corner test; a vertical segment ends
    // here too.
    if (sx == ex && sz == ez) {
      GatherCell(manager, sx, sz);
      return;
    }
    for (int32_t x = std::min(sx, ex); x <= std::max(sx, ex); ++x) {
      for (int32_t z = std::min(sz, ez); z <= std::max(sz, ez); ++z) {
        // Kept when the line, seen from above, separates the square's corners.
        bool below = false, above = false;
        for (int corner = 0; corner < 4; ++corner) {
          const float cx = (x + (corner & 1)) * kGridCell, cz = (z + (corner >> 1)) * kGridCell;
          // The sign of this cross product tells on which side of the line the corner lies. From
          // (8, 8) to (40, 8) the corners at z = 0 give 32 * -8 = -256 and those at z = 16 give
          // 256, so the square is kept. The loops' rectangle confines the endless line to the
          // segment's extent.
          const float side = delta_.x * (cz - start_.z) - delta_.z * (cx - start_.x);
          below = below || side <= 0.0f;
          above = above || side >= 0.0f;
        }
        if (below && above) GatherCell(manager, x, z);
      }
    }
  }

  void GatherCell(CObjectManager& manager, int32_t x, int32_t z) {
    // A query for dynamic objects leaves out the free-space map's records altogether.
    if (!Has(COLLISION_DYNAMIC_OBJECTS_ONLY)) {
      if (const CFreeSpaceMap* map = GetFreeSpaceMap(&manager))
        for (ModelUserData* record : map->GetCell(x, z)) GatherRecord(manager, record);
    }
    // A body's sweep takes nothing from the tiles' object lists, only the map's records gathered
    // above.
    if (Has(COLLISION_SWEEP_CHARACTER) || Has(COLLISION_SWEEP_DYNAMIC)) return;
    if (const CTerrainTileCell* cell = manager.GetTerrain().GetTileCell(x, z)) {
      for (CBaseObject* object : cell->PhysicsObjects)
        if (object && object->physicsInst) GatherRecord(manager, &object->physicsInst->GetUserData());
    }
  }

  void GatherRecord(CObjectManager& manager, ModelUserData* record) {
    // Once kMaxCandidates are held, further records are ignored. A record without an owner is
    // skipped because the owner is what gets tested.
    if (!record || !record->owner || static_cast<int32_t>(candidates_.size()) >= kMaxCandidates) return;
    if (record->kind == MODEL_USER_OBJECT || record->kind == MODEL_USER_REJECTED) {
      GatherObject(manager, record);
    } else if (record->kind == MODEL_USER_STATIC_ELEMENT) {
      GatherElement(record);
    }
  }

  void GatherObject(CObjectManager& manager, ModelUserData* record) {
    auto* object = static_cast<CBaseObject*>(record->owner);
    if (object->IsOnTemporaryList) return;
    // Marked before the other conditions, so an object listed in several squares is examined once
    // even when it is turned away.
    manager.AddObjectToTemporaryList(object);
    if (object->IsCharacter() && Has(COLLISION_IGNORE_CHARACTERS)) return;
    if (object->Hidden || !object->physicsInst) return;
    // Only mesh objects carry collision triangles (and the template switches).
    if (!(object->typeBits & TYPE_MESH)) return;
    const CMeshTemplate* tmpl = static_cast<const CMeshObject*>(object)->GetMeshTemplate();
    // The camera switch of the template counts in rough queries only; a precise query still meets
    // the object.
    if (rough_ && tmpl && tmpl->Disable_Camera_Collision) return;
    const CRagDoll* doll = object->physicsInst->GetRagDoll();
    if (doll && rough_ && tmpl && tmpl->Override_Rough_Camera_Collision) {
      // The doll's parts alone stand for the object in a rough query.
      GatherDollHit(*doll, record, nullptr);
      return;
    }
    const Matrix inverse = object->renderMatrix.InverseMatrix();
    // In the object's own frame its box is axis-aligned. A fraction along the segment is the same
    // in both frames, so s found here also gives the entry point in the world.
    const CVector3 a = inverse.MultFrom3To3(start_ * kToGame), b = inverse.MultFrom3To3(end_ * kToGame);
    CBoundingBox box;
    object->GetMyBoundingBox(box);
    float s = 0.0f;
    CVector3 outward;
    bool inside = false;
    // A segment that starts or ends inside the box enters it at once (its triangles may be nearer than
    // the box's far face); the rough test keeps to the faces.
    const CVector3 lo(box.min.x, box.min.y, box.min.z), hi(box.max.x, box.max.y, box.max.z);
    if (!EnterBox(a, b - a, lo, hi, !rough_, s, outward, inside)) return;
    const CVector3 entry = object->renderMatrix.MultFrom3To3(a + (b - a) * s) * kToPhysics;
    if (doll) {
      // The box counts only where a part of the doll is hit too.
      GatherDollHit(*doll, record, &entry, s);
      return;
    }
    CCandidate candidate;
    candidate.key = s;
    candidate.record = record;
    candidate.point = entry;
    if (Has(COLLISION_FLAG_COMPUTE_NORMAL) && !inside)
      candidate.normal = UnitOrZero(object->renderMatrix.Mult3(outward));
    candidates_.push_back(candidate);
  }

  // A candidate from the doll's parts: the hit part's record and the doll's normal; with `boxEntry` the
  // object's box entry point and fraction, otherwise the part's hit point and its fraction.
  void GatherDollHit(const CRagDoll& doll, ModelUserData* record, const CVector3* boxEntry,
                     float boxKey = 0.0f) {
    LOSData found;
    float fraction = 0.0f;
    McdModel* model = nullptr;
    if (!doll.IntersectSegment(start_ * kToGame, end_ * kToGame, Has(COLLISION_FLAG_COMPUTE_NORMAL), found,
                               &fraction, &model))
      return;
    auto* part = model ? static_cast<ModelUserData*>(McdModelGetUserData(model)) : nullptr;
    CCandidate candidate;
    // The part's own record is preferred, so that the result's user data describes the part; the
    // object's record stands in when the model hit carries none.
    candidate.record = part ? part : record;
    candidate.key = boxEntry ? boxKey : fraction;
    candidate.point = boxEntry ? *boxEntry : found.Point * kToPhysics;
    if (Has(COLLISION_FLAG_COMPUTE_NORMAL)) candidate.normal = found.Normal;
    candidates_.push_back(candidate);
  }

  void GatherElement(ModelUserData* record) {
    auto* element = static_cast<CFSMElement*>(record->owner);
    // An element can be listed in several squares. The mark lets it through once, and visited_
    // remembers it so that Gather can take the mark away again.
    if (element->LOSVisited || element->Kind == CFSMElement::KIND_NONE) return;
    element->LOSVisited = 1;
    visited_.push_back(element);
    CCandidate candidate;
    candidate.record = record;
    float s = 0.0f;
    CVector3 outward;
    bool inside = false;
    const CFSMElementGroup* group =
        element->Group && !element->Group->Members.empty() ? element->Group : nullptr;
    // In a rough or tree-box query one box stands for the whole group. Otherwise the element is
    // met by its own box and noted in subElement.
    if (group && (rough_ || Has(COLLISION_SUBELEMENT_TREE_BOX))) {
      const CVector3 a = group->GroupMatrixInverse.MultFrom3To3(start_ * kToGame);
      const CVector3 b = group->GroupMatrixInverse.MultFrom3To3(end_ * kToGame);
      const CVector3 lo(group->BoxMin.x, group->BoxMin.y, group->BoxMin.z);
      const CVector3 hi(group->BoxMax.x, group->BoxMax.y, group->BoxMax.z);
      if (!EnterBox(a, b - a, lo, hi, false, s, outward, inside)) return;
      candidate.point = group->GroupMatrix.MultFrom3To3(a + (b - a) * s) * kToPhysics;
      if (Has(COLLISION_FLAG_COMPUTE_NORMAL))
        candidate.normal = UnitOrZero(group->GroupMatrix.Mult3(outward));
    } else {
      const CVector3 a = element->GameMatrixInverse.MultFrom3To3(start_ * kToGame);
      const CVector3 b = element->GameMatrixInverse.MultFrom3To3(end_ * kToGame);
      if (!EnterBox(a, b - a, element->LocalMin, element->LocalMax, true, s, outward, inside)) return;
      // A segment with an end inside the box has no entered face, so its end point and its
      // reversed direction serve as point and normal. The key stays 0, which puts the element
      // among the first to be tested.
      if (inside) {
        candidate.point = end_;
        if (Has(COLLISION_FLAG_COMPUTE_NORMAL)) candidate.normal = direction_ * -1.0f;
      } else {
        candidate.point = element->GameMatrix.MultFrom3To3(a + (b - a) * s) * kToPhysics;
        if (Has(COLLISION_FLAG_COMPUTE_NORMAL))
          candidate.normal = UnitOrZero(element->GameMatrix.Mult3(outward));
      }
      if (group) candidate.subElement = element;
    }
    candidate.key = s;
    candidates_.push_back(candidate);
  }

  // --- Precise tests -----------------------------------------------------------------------------------

  void Test(const CCandidate& candidate, CHit& hit, int32_t& type) {
    const ModelUserData& record = *candidate.record;
    if (record.kind == MODEL_USER_OBJECT || record.kind == MODEL_USER_REJECTED) {
      TestObject(candidate, hit);
      type = P_LOS_DYNAMIC;
      return;
    }
    // The grid walk has already left static elements out under this flag, but an explicit list can
    // still bring them.
    if (Has(COLLISION_DYNAMIC_OBJECTS_ONLY)) return;
    auto* element = static_cast<CFSMElement*>(record.owner);
    // An element that does not collide with the camera (a wall path without "Collides_With_Camera": an
    // invisible border for moving bodies) is met by no line of sight, rough or precise. A body's sweep
    // meets the elements that body collides with instead, those that only line of sight meets not.
    // Water (whose contacts float what enters it) holds nothing back.
    const int32_t meets = Has(COLLISION_SWEEP_CHARACTER) ? 1 : Has(COLLISION_SWEEP_DYNAMIC) ? 2 : 4;
    // Bit 1 answers to a character's sweep, bit 2 to a dynamic body's and bit 4 to every other
    // query: an element with flags 3 stops both sweeps and lets a line of sight through.
    if (!(element->CollisionFlags & meets)) return;
    if (meets != 4 && (element->LOSOnly || IsWaterElement(*element))) return;
    if (element->Kind == CFSMElement::KIND_TERRAIN) {
      TestTerrain(*element, hit);
      type = P_LOS_STATIC_TERRAIN;
      return;
    }
    type = P_LOS_STATIC_OBJECT;
    // Boxes, and faces with bit 8, are accepted in a rough query on the box test alone; other
    // kinds go on to their triangles.
    if (rough_ && (element->Kind == CFSMElement::KIND_BOX ||
                   (element->Kind == CFSMElement::KIND_FACE && (element->CollisionFlags & 8)))) {
      TakeRough(candidate, hit);
      return;
    }
    const CFSMElementGroup* group =
        element->Group && !element->Group->Members.empty() ? element->Group : nullptr;
    if (!group) {
      TestElement(*element, hit);
    } else if (candidate.subElement) {
      TestElement(*candidate.subElement, hit);
    } else {
      // The walk stops at the first member that is hit, so the order in which NextHit yields the
      // members decides which one is reported.
      CFSMSegmentQuery query(group, start_, end_);
      while (CFSMElement* member = query.NextHit()) {
        TestElement(*member, hit);
        if (hit.hit) break;
      }
    }
  }

  void TakeRough(const CCandidate& candidate, CHit& hit) const {
    hit.hit = true;
    hit.point = candidate.point;
    hit.normal = candidate.normal;
    // An element whose box held one of the segment's ends has its point at the segment's end, so
    // its distance is the full length and a nearer surface still wins over it.
    hit.distance = (candidate.point - start_).length();
    hit.material = 0;
    hit.triangleFlags = 0;
    hit.hitGlass = false;
  }

  void TestObject(const CCandidate& candidate, CHit& hit) {
    auto* object = static_cast<CBaseObject*>(candidate.record->owner);
    // Ignored objects are gathered like the others and dropped only here.
    if (object == ignore1_ || object == ignore2_) return;
    if (object->IsCharacter() && Has(COLLISION_IGNORE_CHARACTERS)) return;
    const CPhysicsInst* instance = object->physicsInst;
    if (!instance) return;
    // Bullets and all other queries obey separate switches of the physics instance.
    if (Has(COLLISION_FLAG_AS_BULLET) ? instance->IsIgnoredByBullets() : instance->IsIgnoredByOtherQueries())
      return;
    const CMeshTemplate* tmpl =
        (object->typeBits & TYPE_MESH) ? static_cast<const CMeshObject*>(object)->GetMeshTemplate() : nullptr;
    // An object without a mesh template gets -1, which matches no special case below.
    const int32_t collisionType = tmpl ? tmpl->Collision_Type : -1;
    if (Has(COLLISION_DYNAMIC_OBJECTS_ONLY) && collisionType == 6) return;
    // Type 6 is exempt from the rough shortcut and is tested by its triangles even then.
    if (rough_ && collisionType != 6) {
      TakeRough(candidate, hit);
      hit.target = object;
      return;
    }
    CObjectHit found;
    if (!IntersectObject(object, start_ * kToGame, end_ * kToGame, flags_, found)) return;
    hit.hit = true;
    hit.point = found.point * kToPhysics;
    hit.normal = found.normal;
    hit.distance = (hit.point - start_).length();
    hit.material = found.material;
    hit.triangleFlags = found.triangleFlags;
    hit.hitGlass = found.hitGlass;
    hit.target = object;
  }

  // The element's triangle groups, in its local frame (physics units).
  void TestElement(const CFSMElement& element, CHit& hit) const {
    // The triangles may belong to another element, while the placement is taken from this one, so
    // the matrices below are element's and the arrays are source's.
    const CFSMElement* source = element.GetGeometrySource();
    if (!source) return;
    const CVector3 origin = element.PhysicsMatrixInverse.MultFrom3To3(start_);
    // Distances found in the local frame are compared directly with length_ and with those of
    // other elements, which requires PhysicsMatrix to preserve lengths.
    const CVector3 direction = UnitOrZero(element.PhysicsMatrixInverse.Mult3(direction_));
    if (source->TriangleCount <= 0 || source->TriangleGroups.empty()) {
      // Only a box element can be met without triangles; any other kind then gives no hit.
      if (element.Kind == CFSMElement::KIND_BOX) TestElementBox(element, hit);
      return;
    }
    const bool singleSided = Has(COLLISION_FLAG_SINGLE_SIDED);
    const bool bulletOrSight = Has(COLLISION_FLAG_AS_BULLET) || Has(COLLISION_FLAG_AS_SIGHT);
    float best = kFar;
    bool found = false;
    CVector3 localPoint, localNormal;
    const CFSMTriangleGroup* foundGroup = nullptr;
    bool foundGlass = false;
    const int32_t vertexCount = source->VertexCount;
    for (const CFSMTriangleGroup& group : source->TriangleGroups) {
      if (rough_ && group.Solid == 0) continue;
      // The low five bits are the kind: flags of 37 give 37 & 31 = 5, which is glass. Kind 2 stops
      // neither bullets nor sight.
      const int32_t kind = group.Flags & 31;
      if (kind == 2 && bulletOrSight) continue;
      const bool glass = kind == 4 || kind == 5;
      // Sight passes through glass unnoticed, unless COLLISION_MARK_GLASS asks for the crossing to
      // be recorded below.
      if (glass && !Has(COLLISION_MARK_GLASS) && Has(COLLISION_FLAG_AS_SIGHT)) continue;
      // EndTriangle is exclusive and is cut to the source's count, so a group cannot run past the
      // triangles.
      const int32_t last = std::min<int32_t>(group.EndTriangle, source->TriangleCount);
      for (int32_t t = group.FirstTriangle; t < last; ++t) {
        const uint16_t* v = &source->Triangles[static_cast<size_t>(t) * 3];
        // A triangle that names a vertex beyond the source's count is passed over instead of read.
        if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount) continue;
        const auto corner = [&](uint16_t index) {
          const float* p = &source->Vertices[static_cast<size_t>(index) * 3];
          return CVector3(p[0], p[1], p[2]);
        };
        float distance = 0.0f;
        if (!IntersectTriangle(origin, direction, corner(v[0]), corner(v[1]), corner(v[2]), singleSided,
                               distance))
          continue;
        if (distance < 0.0f || distance > length_) continue;
        if (glass && Has(COLLISION_MARK_GLASS)) {
          // Crossed, not hit; the rest of this group is glass as well.
          hit.glassCrossed = true;
          break;
        }
        if (distance > best) continue;
        best = distance;
        found = true;
        localPoint = origin + direction * distance;
        const float* n = &source->TriangleNormals[static_cast<size_t>(t) * 3];
        localNormal = CVector3(n[0], n[1], n[2]);
        foundGroup = &group;
        foundGlass = glass;
        // Leaves this group only. The following groups are still walked, and a nearer triangle
        // there can replace this one.
        if (Has(COLLISION_FLAG_BOOLEAN)) break;
      }
    }
    // An earlier test may already have left a nearer hit in the same CHit, which then stays.
    if (!found || best > hit.distance) return;
    hit.hit = true;
    hit.distance = best;
    hit.point = element.PhysicsMatrix.MultFrom3To3(localPoint);
    hit.normal = element.PhysicsMatrix.Mult3(localNormal);
    hit.material = foundGroup->SurfaceMaterial;
    hit.triangleFlags = foundGroup->Flags;
    hit.hitGlass = foundGlass;
    hit.target = element.LiveObject();
  }

  // A box element without triangles (a wall segment): its box is its surface.
  void TestElementBox(const CFSMElement& element, CHit& hit) const {
    const CVector3 a = element.GameMatrixInverse.MultFrom3To3(start_ * kToGame);
    const CVector3 b = element.GameMatrixInverse.MultFrom3To3(end_ * kToGame);
    float s = 0.0f;
    CVector3 outward;
    bool inside = false;
    // Containment is off, so a segment that starts inside counts only when it passes out through a
    // face.
    if (!EnterBox(a, b - a, element.LocalMin, element.LocalMax, false, s, outward, inside)) return;
    // The box test ran in game units, but s is a fraction: 0.25 of a segment 8 physics units long
    // is 2.
    const float distance = s * length_;
    if (distance > hit.distance) return;
    hit.hit = true;
    hit.distance = distance;
    hit.point = start_ + delta_ * s;
    hit.normal = UnitOrZero(element.GameMatrix.Mult3(outward));
    hit.material = 0;
    hit.triangleFlags = 0;
    hit.target = element.LiveObject();
  }

  // A terrain tile's cells near the segment, walked from the start in steps of 0.1 (physics units).
  void TestTerrain(const CFSMElement& element, CHit& hit) const {
    // A tile whose arrays are not filled is passed over. Each vertex takes three floats and each
    // cell six, one normal for each of its two triangles.
    if (element.CellFlags.size() < static_cast<size_t>(CFSMElement::kTerrainCellCount) ||
        element.TerrainVertices.size() < static_cast<size_t>(CFSMElement::kTerrainVertexCount) * 3 ||
        element.CellNormals.size() < static_cast<size_t>(CFSMElement::kTerrainCellCount) * 6)
      return;
    // Center acts as the tile's low corner here, since the box runs from it towards positive x and
    // z.
    const float ox = element.Center.x, oz = element.Center.z;
    // The segment clipped to the tile's box.
    const CVector3 lo(ox, element.LocalMin.y * kToPhysics - 0.01f, oz);
    // The 0.01 added below and above gives a perfectly flat tile some thickness, so that rounding
    // does not make the clip miss it.
    const CVector3 hi(ox + kTerrainCells, element.LocalMax.y * kToPhysics + 0.01f, oz + kTerrainCells);
    float enter = 0.0f, leave = 1.0f, sign = 0.0f;
    int axis = -1;
    if (!ClipToBox(start_, delta_, lo, hi, enter, leave, axis, sign)) return;
    const CVector3 from = start_ + delta_ * enter;
    const float horizontal = std::sqrt(delta_.x * delta_.x + delta_.z * delta_.z);
    // The blocks of neighbouring steps overlap almost entirely; this table lets each cell be
    // tested once.
    bool tested[kTerrainCells][kTerrainCells] = {};
    const bool singleSided = Has(COLLISION_FLAG_SINGLE_SIDED);
    const auto cellIndex = [](float local) {
      return std::clamp(static_cast<int32_t>(std::floor(local)), 0, kTerrainCells - 1);
    };
    // Tests the cell under the point and its neighbours, cut off at the tile's border: local (0.4,
    // 5.7) covers x 0 to 1 and z 4 to 6. The neighbours catch a cell that the line clips between
    // two steps.
    const auto testBlock = [&](float px, float pz) {
      const int32_t cx = cellIndex(px - ox), cz = cellIndex(pz - oz);
      bool any = false;
      for (int32_t z = std::max(cz - 1, 0); z <= std::min(cz + 1, kTerrainCells - 1); ++z) {
        for (int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, kTerrainCells - 1); ++x) {
          if (tested[x][z]) continue;
          tested[x][z] = true;
          // The call stands to the left of the || so that it runs even after a hit. The other way
          // round, the block's remaining cells would be skipped and a nearer triangle could be
          // missed.
          any = TestTerrainCell(element, x, z, singleSided, hit) || any;
        }
      }
      return any;
    };
    // A vertical segment stays over one spot, and the step computation below would divide by zero.
    if (horizontal < 1e-6f) {
      testBlock(from.x, from.z);
      return;
    }
    // The walk covers the part of the segment inside the tile.
    const float remaining = horizontal * (leave - enter);
    const float stepX = delta_.x / horizontal * kTerrainStep, stepZ = delta_.z / horizontal * kTerrainStep;
    // The extra step reaches the very end: for 0.25 remaining this gives 3, and the walk visits 0,
    // 0.1, 0.2 and, cut by the min, 0.25.
    const int32_t steps = static_cast<int32_t>(remaining / kTerrainStep) + 1;
    for (int32_t i = 0; i <= steps; ++i) {
      const float along = std::min(i * kTerrainStep, remaining);
      const float px = from.x + stepX / kTerrainStep * along, pz = from.z + stepZ / kTerrainStep * along;
      if (px < ox - 1.0f || px > ox + kTerrainCells + 1.0f || pz < oz - 1.0f ||
          pz > oz + kTerrainCells + 1.0f)
        break;
      // The walk leads away from the start, so the first block with a hit ends it; TestTerrainCell
      // has kept the nearest hit within that block.
      if (testBlock(px, pz)) return;
    }
  }

  bool TestTerrainCell(const CFSMElement& element, int32_t cx, int32_t cz, bool singleSided,
                       CHit& hit) const {
    // Cells are numbered row by row along x: x 3, z 2 is cell 16 * 2 + 3 = 35.
    const int32_t cell = kTerrainCells * cz + cx;
    int32_t corners[2][3];
    const int32_t count = element.GetCellTriangleIndices(cell, corners);
    bool any = false;
    for (int32_t t = 0; t < count; ++t) {
      const auto vertex = [&](int32_t index) {
        const float* p = &element.TerrainVertices[static_cast<size_t>(index) * 3];
        return CVector3(p[0], p[1], p[2]);
      };
      float distance = 0.0f;
      // Terrain vertices are used as they are, in the world frame and physics units, so the
      // segment needs no transform here.
      if (!IntersectTriangle(start_, direction_, vertex(corners[t][0]), vertex(corners[t][1]),
                             vertex(corners[t][2]), singleSided, distance))
        continue;
      if (distance < 0.0f || distance > length_ || distance > hit.distance) continue;
      // Six floats a cell and three a triangle: the second normal of cell 35 begins at 35 * 6 + 3
      // = 213.
      const float* n = &element.CellNormals[static_cast<size_t>(cell) * 6 + t * 3];
      hit.hit = true;
      hit.distance = distance;
      hit.point = start_ + direction_ * distance;
      hit.normal = CVector3(n[0], n[1], n[2]);
      // The material sits above the low three bits: a cell flag of 42 gives material 5.
      hit.material = element.CellFlags[cell] >> 3;
      hit.triangleFlags = 0;
      // Clears a target that an earlier test could have left, since terrain has no object.
      hit.target = nullptr;
      any = true;
    }
    return any;
  }

  // World frame, physics units. direction_ has unit length, or is zero for a segment without
  // length.
  CVector3 start_, end_, delta_, direction_;
  float length_ = 0.0f;
  int32_t flags_;
  // Null ignores nothing, because a gathered object is never null.
  CBaseObject* ignore1_;
  CBaseObject* ignore2_;
  bool rough_ = false;
  std::vector<CCandidate> candidates_;
  // The elements whose LOSVisited this query has set, for Gather to reset.
  std::vector<CFSMElement*> visited_;
};

bool IntersectObject(CBaseObject* object, const CVector3& start, const CVector3& end, int32_t flags,
                     CObjectHit& hit) {
  if (!object || !(object->typeBits & TYPE_MESH) || !IsFinite(start) || !IsFinite(end)) return false;
  auto* mesh = static_cast<CMeshObject*>(object);
  const CMeshTemplate* tmpl = mesh->GetMeshTemplate();
  if (!tmpl) return false;
  const Matrix inverse = object->renderMatrix.InverseMatrix();
  const CVector3 a = inverse.MultFrom3To3(start), b = inverse.MultFrom3To3(end);
  const CVector3 delta = b - a;
  const float length = delta.length();
  // Length and hit distances are both measured in the object's frame, so they agree even when its
  // matrix scales. The negated test also refuses NaN.
  if (!(length > 0.0f)) return false;
  const CVector3 direction = delta * (1.0f / length);
  const CVertex32* vertices = mesh->GetCollisionMeshData(true);
  const CMeshData* data = CollisionMeshDataOf(*mesh, vertices);
  if (!vertices || !data) return false;
  const bool bullet = (flags & COLLISION_FLAG_AS_BULLET) != 0;
  const bool sight = (flags & COLLISION_FLAG_AS_SIGHT) != 0;
  // The early bullet test applies only to an object whose Optimized is 1; for others the flag
  // changes nothing.
  const bool early = (flags & COLLISION_FLAG_AS_BULLET_EARLY_TEST) != 0 && object->Optimized == 1;
  const bool singleSided = (flags & COLLISION_FLAG_SINGLE_SIDED) != 0;
  const bool destroyed = mesh->IsDestroyed();
  // Picks the materials to test. Bullets pass kinds 0 and 2, and in the early test glass (4 and 5)
  // too; sight passes all four; any other query passes kind 0 alone.
  const auto tested = [&](const CMeshMaterial& material) {
    const int32_t kind = material.obstacle & 31;
    if (bullet) {
      if (kind == 0 || kind == 2) return false;
      if (early && (kind == 4 || kind == 5)) return false;
    } else if (sight) {
      if (kind == 0 || kind == 2 || kind == 4 || kind == 5) return false;
    } else if (kind == 0) {
      return false;
    }
    // Modes 0 and 3 are never tested, mode 4 only once the mesh is destroyed and mode 5 only until
    // then.
    const int32_t usage = material.enabledMode;
    return !(usage == 0 || usage == 3 || (usage == 4 && !destroyed) || (usage == 5 && destroyed));
  };
  float best = kFar;
  bool found = false;
  ForEachGroupTriangle(
      *data, vertices, tested,
      [&](const CMeshMaterial& material, int32_t t, const CVector3& p0, const CVector3& p1,
          const CVector3& p2) {
        float distance = 0.0f;
        // A two-sided material is tested from both sides even in a single-sided query.
        if (!IntersectTriangle(a, direction, p0, p1, p2, singleSided && !material.twoSided, distance))
          return false;
        // Both ends are excluded, so a triangle that just touches the start or the end does not
        // count; the element test includes them.
        if (!(distance > 0.0f && distance < length) || distance > best) return false;
        best = distance;
        found = true;
        hit.point = object->renderMatrix.MultFrom3To3(a + direction * distance);
        // The normal follows the triangle's winding and is formed after the nearest-hit check. One
        // too small to measure is left unscaled, which avoids dividing by zero.
        CVector3 normal = object->renderMatrix.Mult3((p1 - p0).cross(p2 - p0));
        if (std::fabs(normal.x) > 1e-6f || std::fabs(normal.y) > 1e-6f || std::fabs(normal.z) > 1e-6f)
          normal = normal * (1.0f / normal.length());
        hit.normal = normal;
        hit.material = material.environmentMaterial;
        // The per-triangle flags may be shorter than the triangle list; a triangle without an
        // entry gets 0.
        hit.triangleFlags = t < static_cast<int32_t>(data->triangleFlags.size()) ? data->triangleFlags[t] : 0;
        const int32_t kind = material.obstacle & 31;
        hit.hitGlass = kind == 0 || kind == 2 || kind == 4 || kind == 5;
        return (flags & COLLISION_FLAG_BOOLEAN) != 0;
      });
  return found;
}

}  // namespace

// Points and results are in physics units. result is written only for a hit or for crossed glass,
// so the caller has to initialise it and read an unchanged one as a clear line.
void LineOfSight(const CVector3& start, const CVector3& end, int32_t flags, CBaseObject* ignore1,
                 CBaseObject* ignore2, const std::vector<ModelUserData*>* explicitList, LOSData& result) {
  if (!IsFinite(start) || !IsFinite(end)) {
    if (gConsole) gConsole->print(1, "LineOfSight: a point that is not finite; nothing is tested");
    return;
  }
  CQuery query(start, end, flags, ignore1, ignore2);
  query.Run(explicitList, result);
}

// Takes physics units. COLLISION_ROUGH_ONLY merely drops the triangle groups that are not solid
// here; the remaining triangles are still tested.
bool IntersectSegmentWithElement(const CFSMElement& element, const CVector3& start, const CVector3& end,
                                 int32_t flags) {
  if (!IsFinite(start) || !IsFinite(end)) return false;
  return CQuery(start, end, flags, nullptr, nullptr).HitsElement(element);
}

// Takes game units and answers hit.Point in game units, unlike LineOfSight. On false hit stays as
// it was, and on true its Type and UserData are still the caller's.
bool IntersectSegmentWithObject(CBaseObject* object, const CVector3& start, const CVector3& end, LOSData& hit,
                                int32_t flags) {
  CObjectHit found;
  if (!IntersectObject(object, start, end, flags, found)) return false;
  hit.Point = found.point;
  hit.Normal = found.normal;
  hit.Material = found.material;
  hit.TriangleFlags = found.triangleFlags;
  hit.HitGlass = found.hitGlass ? 1 : 0;
  hit.Target = object;
  return true;
}

}  // namespace world_queries
