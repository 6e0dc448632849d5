// Paths and flags: the flag chain and its caches, the path's queries, numbering, bounds, duplicates,
// camera curves and savegame chunks. The debug drawing is in PathObjectRender.cpp.

#include "scene/PathObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/storage/ChunkSaver.h"
#include "math/CubicSpline3.h"
#include "math/Random.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"
#include "scene/CameraObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateKinds.h"

// --- The manager's list links ---------------------------------------------------------------------------

uint8_t& CFlagsListLinks::Flag(CFlagObject* element) {
  // These accessors return references, so the list code writes the membership byte and the links
  // straight into the element; the list needs no nodes of its own.
  return element->IsOnFlagsList;
}
CFlagObject*& CFlagsListLinks::Prev(CFlagObject* element) {
  return element->Flags_prev;
}
CFlagObject*& CFlagsListLinks::Next(CFlagObject* element) {
  return element->Flags_next;
}
int32_t CFlagsListLinks::Id(const CFlagObject* element) {
  return element->id;
}
uint8_t& CPathsListLinks::Flag(CPathObject* element) {
  return element->IsOnPathsList;
}
CPathObject*& CPathsListLinks::Prev(CPathObject* element) {
  return element->Paths_prev;
}
CPathObject*& CPathsListLinks::Next(CPathObject* element) {
  return element->Paths_next;
}
int32_t CPathsListLinks::Id(const CPathObject* element) {
  return element->id;
}

namespace {

// GetClosestFlag prefers flags whose height differs from the point's by less than this.
constexpr float kHeightBand = 15.0f;
constexpr float kEmptyPathHalfSize = 10.0f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kNearZero = 1e-6f;
constexpr char kBlockTag[] = "po_1";
constexpr char kScriptTag[] = "plSc";
constexpr char kScriptSwitchTag[] = "plSF";

// Row 3 of the render matrix is the world translation. Position is relative to the parent, so
// distances between objects are taken from here instead.
CVector3 GlobalPosition(const CBaseObject* object) {
  return CVector3(object->renderMatrix.m[3][0], object->renderMatrix.m[3][1], object->renderMatrix.m[3][2]);
}

// Row vector times matrix with an implied w of 1. Column 3 is not read, so the matrix has to be a
// plain placement without projection.
CVector3 TransformPoint(const CVector3& p, const Matrix& m) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

// Normalised unless every component is within 1e-6 of zero.
CVector3 NormalisedOrSame(const CVector3& v) {
  // Returning a tiny vector unchanged avoids dividing by almost nothing. A dot product with it
  // then stays near 0 instead of taking an arbitrary direction.
  if (std::fabs(v.x) <= kNearZero && std::fabs(v.y) <= kNearZero && std::fabs(v.z) <= kNearZero) return v;
  const float length = v.length();
  return length > 0.0f ? v * (1.0f / length) : v;
}

// The heading about y in degrees: arccos(z / L), negated when x / L is not positive; 0 for L <= 1e-6.
float Heading(const CVector3& v) {
  const float length = std::sqrt(v.x * v.x + v.z * v.z);
  if (length <= kNearZero) return 0.0f;
  // Rounding can carry the quotient slightly past 1 in magnitude, where acos would give NaN.
  const float c = std::fmax(-1.0f, std::fmin(1.0f, v.z / length));
  float heading = std::acos(c) * kRadiansToDegrees;
  // The arccosine alone cannot tell left from right. (1, 0, 0) gives 90, (-1, 0, 0) gives -90, and
  // (0, 0, -1) gives -180 because an x of 0 counts as not positive.
  if (v.x / length <= 0.0f) heading = -heading;
  return heading;
}

// The projection of p onto the segment a..b, the parameter clamped to 0..1.
CVector3 ProjectOnSegment(const CVector3& p, const CVector3& a, const CVector3& b) {
  const CVector3 ab = b - a;
  const float length2 = ab.length2();
  // Both ends coincide: there is no direction to project on, and the division below would be 0 /
  // 0.
  if (length2 <= 0.0f) return a;
  float t = (p - a).dot(ab) / length2;
  // With a = (0, 0, 0), b = (10, 0, 0) and p = (12, 3, 0), t is 1.2 before the clamp and 1 after
  // it, so the result is b and not a point beyond the segment.
  t = std::fmax(0.0f, std::fmin(1.0f, t));
  return a + ab * t;
}

// The type bit stands in for a dynamic cast: the static_cast is valid only because the
// constructors set the bit. Null and objects of other kinds give null, so callers can pass any
// child.
CFlagObject* AsFlag(CBaseObject* object) {
  return (object && (object->typeBits & TYPE_FLAG)) ? static_cast<CFlagObject*>(object) : nullptr;
}

CCameraObject* AsCamera(CBaseObject* object) {
  return (object && (object->typeBits & TYPE_CAMERA)) ? static_cast<CCameraObject*>(object) : nullptr;
}

void PutInt(uint8_t* out, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  // Lowest byte first, whatever the byte order of the machine: 258 becomes 2, 1, 0, 0.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

void PutFloat(uint8_t* out, float value) {
  uint32_t bits;
  // The bits are copied, not converted, so a float comes back from GetFloat exactly as it was
  // stored.
  std::memcpy(&bits, &value, 4);
  PutInt(out, static_cast<int32_t>(bits));
}

int32_t GetInt(const uint8_t* in) {
  uint32_t bits = 0;
  // Each byte is widened to unsigned before the shift; as a plain int the top byte would be
  // shifted into the sign bit.
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

float GetFloat(const uint8_t* in) {
  const uint32_t bits = static_cast<uint32_t>(GetInt(in));
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

// --- CPathObject ----------------------------------------------------------------------------------------

CPathObject::CPathObject() {
  // Added to the bits the base classes set, not assigned over them. GetMyPath relies on this bit
  // before it casts a parent to a path.
  typeBits |= TYPE_PATH;
  drawColour = Vector(1.0f, 0.0f, 0.0f, 1.0f);
}

CPathObject::~CPathObject() {
  // The manager's list is linked through this object's own fields, so the path must leave it
  // before its memory goes. The manager may already be null at shutdown.
  if (gObjectManager) gObjectManager->RemoveObjectFromPathsList(this);
}

CPropertyList* CPathObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CPathObject);
}

void CPathObject::SetTemplate(CBaseTemplate* objectTemplate) {
  CGroupObject::SetTemplate(objectTemplate);
  // The path joins the list here and not in the constructor; RestoreListsAfterLoad does the same
  // for a loaded path.
  if (gObjectManager) gObjectManager->AddObjectToPathsList(this);
  // The Type bit guards the cast. With a template of another kind, or none, Camera_path and
  // Wall_path keep their values.
  if (objectTemplate && (objectTemplate->Type & TYPE_PATH)) {
    const auto* pathTemplate = static_cast<const CPathTemplate*>(objectTemplate);
    Camera_path = pathTemplate->Camera_path;
    Wall_path = pathTemplate->Wall_path;
  }
}

void CPathObject::SetRotation(const CVector3& angles) {
  // Only the turn about y is kept; pitch and roll are dropped, so a path always stays level.
  CGroupObject::SetRotation(CVector3(0.0f, angles.y, 0.0f));
}

void CPathObject::SetScale(float x, float y, float z) {
  SetScale(CVector3(x, y, z));
}

void CPathObject::GetMyBoundingBox(CBoundingBox& out) const {
  // The box is rebuilt on demand: changes merely mark it dirty, and the first query afterwards
  // pays for the walk over the children. The const_cast lets this const getter refresh the cache.
  if (boundsDirty_) const_cast<CPathObject*>(this)->RecomputeBounds();
  out = localBox_;
}

void CPathObject::RecomputeBounds() {
  // The guard stops a nested call, such as one made while the terrain updates its cells below,
  // from starting the work again. A nested GetMyBoundingBox then gets localBox_ as it stands.
  if (!boundsDirty_ || recomputeGuard_) return;
  recomputeGuard_ = 1;
  localBox_.Reset();
  if (!objfirst) {
    // A path without children still gets a cube of 20 units a side about its origin, so it has an
    // extent before the first flag is placed.
    localBox_.Set(CVector3(-kEmptyPathHalfSize, -kEmptyPathHalfSize, -kEmptyPathHalfSize),
                  CVector3(kEmptyPathHalfSize, kEmptyPathHalfSize, kEmptyPathHalfSize));
  }
  for (CBaseObject* child = objfirst; child; child = child->next) {
    if (child->typeBits & (TYPE_FLAG | TYPE_CAMERA)) {
      // Only the children's positions count, not their own boxes. Position is relative to the
      // path, the same space as localBox_.
      localBox_.Expand(CVector3(child->Position.x, child->Position.y, child->Position.z));
    }
  }
  if (gObjectManager) {
    CBoundingBox world;
    // The terrain cells work with world boxes, so the local box goes through the render matrix
    // first.
    world.Expand(localBox_, renderMatrix);
    gObjectManager->GetTerrain().UpdateObjectCells(this, world, false);
  }
  recomputeGuard_ = 0;
  boundsDirty_ = 0;
}

void CPathObject::SerializeSavegame(int32_t pass) {
  CGroupObject::SerializeSavegame(pass);
  uint8_t block[kSavedBlockSize];
  if (gChunkSaver.IsWriting()) {
    WriteSavedBlock(block);
    gChunkSaver.SaveItem(kBlockTag, block, kSavedBlockSize);
    return;
  }
  // The saver may be neither writing nor reading; then the path's values are left alone.
  if (!gChunkSaver.IsReading()) return;
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = kBlockTag;
  op.data = block;
  op.size = kSavedBlockSize;
  // A block of another size is not this path's: the properties keep their values.
  if (gChunkSaver.Serialize(op) && gChunkSaver.GetFoundSize() == kSavedBlockSize) ReadSavedBlock(block);
}

void CPathObject::WriteSavedBlock(uint8_t (&out)[kSavedBlockSize]) const {
  // The block is a fixed layout of eleven 4-byte values at offsets 0 to 40, and ReadSavedBlock
  // must use the same offsets. Swapping two fields would keep the size, so the size check on
  // loading would not notice and old savegames would load wrong values.
  PutInt(out + 0, s_pathobject_blk1_begin);
  PutInt(out + 4, Path_type);
  PutInt(out + 8, Path_looped);
  PutFloat(out + 12, Path_width);
  PutFloat(out + 16, Path_height);
  PutInt(out + 20, Wall_path);
  PutInt(out + 24, Camera_path);
  PutInt(out + 28, Is_Band);
  PutInt(out + 32, Collides_With_Characters);
  PutInt(out + 36, Collides_With_Dynamic);
  PutInt(out + 40, Collides_With_Camera);
}

void CPathObject::ReadSavedBlock(const uint8_t (&in)[kSavedBlockSize]) {
  s_pathobject_blk1_begin = GetInt(in + 0);
  Path_type = GetInt(in + 4);
  Path_looped = GetInt(in + 8);
  Path_width = GetFloat(in + 12);
  Path_height = GetFloat(in + 16);
  Wall_path = GetInt(in + 20);
  Camera_path = GetInt(in + 24);
  Is_Band = GetInt(in + 28);
  Collides_With_Characters = GetInt(in + 32);
  Collides_With_Dynamic = GetInt(in + 36);
  Collides_With_Camera = GetInt(in + 40);
}

void CPathObject::RestoreListsAfterLoad() {
  CGroupObject::RestoreListsAfterLoad();
  if (gObjectManager) gObjectManager->AddObjectToPathsList(this);
  // RecomputeBounds returns at once unless the box is dirty, so the mark is set first to force a
  // rebuild from the restored children.
  boundsDirty_ = 1;
  RecomputeBounds();
}

CFlagObject* CPathObject::GetFirstFlag() const {
  // Order along the path is the order of the child list. Cameras and other children may stand
  // between the flags and are passed over.
  for (CBaseObject* child = objfirst; child; child = child->next) {
    if (CFlagObject* flag = AsFlag(child)) return flag;
  }
  return nullptr;
}

CFlagObject* CPathObject::GetLastFlag() const {
  for (CBaseObject* child = objlast; child; child = child->prev) {
    if (CFlagObject* flag = AsFlag(child)) return flag;
  }
  return nullptr;
}

CCameraObject* CPathObject::GetFirstCamera() const {
  for (CBaseObject* child = objfirst; child; child = child->next) {
    if (CCameraObject* camera = AsCamera(child)) return camera;
  }
  return nullptr;
}

CCameraObject* CPathObject::GetLastCamera() const {
  for (CBaseObject* child = objlast; child; child = child->prev) {
    if (CCameraObject* camera = AsCamera(child)) return camera;
  }
  return nullptr;
}

CFlagObject* CPathObject::GetClosestFlag(const CVector3& point) const {
  CFlagObject* nearest = nullptr;
  CFlagObject* nearestInBand = nullptr;
  float best = 0.0f, bestInBand = 0.0f;
  for (CBaseObject* child = objfirst; child; child = child->next) {
    CFlagObject* flag = AsFlag(child);
    if (!flag) continue;
    const CVector3 position = flag->GetGlobalPosition();
    const float d = (position - point).length2();
    // Distances are compared squared, which saves the root and keeps the order. The strict
    // comparison lets the earlier flag win a tie.
    if (!nearest || d < best) {
      nearest = flag;
      best = d;
    }
    if (std::fabs(position.y - point.y) < kHeightBand && (!nearestInBand || d < bestInBand)) {
      nearestInBand = flag;
      bestInBand = d;
    }
  }
  // A flag near the point's height wins even when another is closer: a flag 20 units straight
  // above (400 squared) loses to one 30 units away on the level (900 squared). The plain nearest
  // is used when none lies in the band, and null means the path has no flags.
  return nearestInBand ? nearestInBand : nearest;
}

CCameraObject* CPathObject::GetClosestCamera(const CVector3& point) const {
  CCameraObject* nearest = nullptr;
  // This is a squared distance, 2 to the power of 31, so a camera further away than about 46340
  // units is not found and the result can be null even on a path with cameras.
  float best = 2147483648.0f;
  for (CBaseObject* child = objfirst; child; child = child->next) {
    CCameraObject* camera = AsCamera(child);
    if (!camera) continue;
    const float d = (GlobalPosition(camera) - point).length2();
    if (d < best) {
      nearest = camera;
      best = d;
    }
  }
  return nearest;
}

CFlagObject* CPathObject::GetClosestFlagFromFlag(const CVector3& point, CFlagObject* flag,
                                                 int32_t mode) const {
  // Mode 0 picks the nearest among the flag and its two neighbours, mode 1 walks forwards, mode 2
  // walks backwards, and any other mode gives the flag back.
  if (!flag) return GetClosestFlag(point);
  const float h = (flag->GetGlobalPosition() - point).length2();
  auto distanceTo = [&point](CFlagObject* f) { return (f->GetGlobalPosition() - point).length2(); };
  switch (mode) {
    case 0: {
      CFlagObject* choice = flag;
      float choiceDistance = h;
      if (CFlagObject* next = flag->FindNextFlag(); next && distanceTo(next) < h) {
        choice = next;
        choiceDistance = distanceTo(next);
      }
      // Compared with the choice so far and not with h, so the previous flag has to beat the next
      // one as well.
      if (CFlagObject* previous = flag->FindPrevFlag(); previous && distanceTo(previous) < choiceDistance) {
        choice = previous;
      }
      return choice;
    }
    case 1:
    case 2: {
      CFlagObject* at = flag;
      // A looped chain ends when it comes round to the start.
      for (;;) {
        CFlagObject* step = mode == 1 ? at->FindNextFlag() : at->FindPrevFlag();
        // Each step is measured against the starting flag's distance h, not against the step
        // before. With h = 100 and following flags at 81, 90 and 121 the walk ends on the one at
        // 90: the last of the unbroken run nearer than the start, not the nearest of all.
        if (!step || step == flag || distanceTo(step) >= h) break;
        at = step;
      }
      return at;
    }
    default:
      return flag;
  }
}

CFlagObject* CPathObject::GetFirstFlagFromPosAndDir(const CVector3& point, const CVector3& direction,
                                                    float tolerance, int32_t limit) const {
  const float heading = Heading(direction);
  CFlagObject* candidate = nullptr;
  CFlagObject* start = nullptr;
  bool first = true;
  int32_t n = std::max(limit, 1);  // one test at least
  int32_t tested = 0;
  do {
    if (first) {
      candidate = start = GetClosestFlag(point);
      if (!candidate) return nullptr;
      first = false;
    } else if (CFlagObject* next = candidate->GetNextFlag()) {
      candidate = next;
      if (candidate == start) {
        // A whole lap of a looped path without a match: the tests left only go round again, so just
        // their remainder of a lap moves the candidate on (a script's limit may be two billion).
        n = (n - 1) % tested + 1;
      }
    } else {
      // The end of the chain: every test left would test this flag again.
      return candidate;
    }
    const float candidateHeading = Heading(NormalisedOrSame(candidate->GetGlobalPosition() - point));
    if (std::fabs(candidateHeading - heading) <= tolerance) return candidate;
    ++tested;
    --n;
  } while (n > 0);
  // Without a match the caller gets the last flag tested, not null, so a non-null result does not
  // prove that the direction fits.
  return candidate;
}

float CPathObject::GetPathLength() {
  // A negative value marks the length as not yet computed; 0 is a valid length, for a path with
  // one flag or none.
  if (pathLength_ >= 0.0f) return pathLength_;
  CFlagObject* last = GetLastFlag();
  CFlagObject* flag = GetFirstFlag();
  float sum = 0.0f;
  // The walk stops at the last flag, at the end of the chain, or when a loop comes round.
  CFlagObject* start = flag;
  // Stopping at the last flag leaves out the closing link of a looped path, although FindNextFlag
  // would lead from there back to the first.
  while (flag && flag != last) {
    sum += flag->GetDistanceToNextFlag();
    flag = flag->FindNextFlag();
    if (flag == start) break;
  }
  pathLength_ = sum;
  return pathLength_;
}

float CPathObject::GetPathLengthAtPos(const CVector3& point) const {
  CFlagObject* last = GetLastFlag();
  CFlagObject* start = GetFirstFlag();
  CFlagObject* nearest = nullptr;
  CFlagObject* before = nullptr;
  // best is a squared distance: flags 10000 units away or more are not considered, and if none is
  // nearer the result is 0.
  float best = 1e8f, sum = 0.0f, sumAtNearest = 0.0f;
  // The last flag ends the walk and is never taken as the nearest; a point near it is measured
  // along the segment leading to it. A path with a single flag therefore gives 0.
  for (CFlagObject* flag = start; flag && flag != last;) {
    const float d = (flag->GetGlobalPosition() - point).length2();
    if (d < best) {
      before = nearest;
      nearest = flag;
      best = d;
      sumAtNearest = sum;
    }
    sum += flag->GetDistanceToNextFlag();
    flag = flag->FindNextFlag();
    if (flag == start) break;
  }
  if (!nearest) return 0.0f;
  const CVector3 b = nearest->GetGlobalPosition();
  CFlagObject* next = nearest->FindNextFlag();
  const CVector3 u = NormalisedOrSame(point - b);
  if (next) {
    const CVector3 v = NormalisedOrSame(next->GetGlobalPosition() - point);
    // u points from the nearest flag to the point and v from the point to the next flag. When they
    // oppose each other the point lies behind the nearest flag, and the distance is taken off
    // instead of added. With flags at x = 0, 10 and 20, a point at 14 gives 10 + 4 and a point at
    // 8 gives 10 - 2.
    if (u.dot(v) < 0.0f) {
      if (!before) return 0.0f;
      const CVector3 projection = ProjectOnSegment(point, before->GetGlobalPosition(), b);
      return sumAtNearest - (projection - b).length();
    }
    const CVector3 projection = ProjectOnSegment(point, b, next->GetGlobalPosition());
    return sumAtNearest + (projection - b).length();
  }
  return sumAtNearest;
}

CVector3 CPathObject::GetPosNearFlag(const CVector3& point, CFlagObject* flag) const {
  if (!flag) return point;
  const CVector3 f = flag->GetGlobalPosition();
  CFlagObject* next = flag->FindNextFlag();
  CFlagObject* previous = flag->FindPrevFlag();
  if (!next && !previous) return f;
  CVector3 nextSide = f, previousSide = f;
  // Squared distances for a side without a neighbour, which stands for the flag's own position. If
  // the only existing segment is more than 1000 units from the point, this side wins and the
  // flag's position is returned.
  float nextDistance = 1e6f, previousDistance = 1e6f;
  if (next) {
    nextSide = ProjectOnSegment(point, f, next->GetGlobalPosition());
    nextDistance = (nextSide - point).length2();
  }
  if (previous) {
    previousSide = ProjectOnSegment(point, previous->GetGlobalPosition(), f);
    previousDistance = (previousSide - point).length2();
  }
  return nextDistance < previousDistance ? nextSide : previousSide;
}

void CPathObject::CountFlags() {
  flagCount_ = 0;
  CFlagObject* last = GetLastFlag();
  CFlagObject* start = GetFirstFlag();
  for (CFlagObject* flag = start; flag;) {
    flag->SetNumberOnPath(flagCount_++);
    // Tested after numbering, so that the last flag is counted too, and before stepping on, since
    // on a looped path its next flag is the first again.
    if (flag == last) break;
    flag = flag->FindNextFlag();
    if (flag == start) break;
  }
}

int32_t CPathObject::GetFlagsCount() {
  // A negative count means the numbering is out of date. CountFlags renews the count and the
  // numbers on the flags together, so they agree.
  if (flagCount_ < 0) CountFlags();
  return flagCount_;
}

int32_t CPathObject::CompareFlagsNumbers(CFlagObject* a, CFlagObject* b) {
  if (!a || !b) return 0;
  if (flagCount_ < 0) CountFlags();
  int32_t d = a->GetNumberOnPath() - b->GetNumberOnPath();
  // On a looped path the shorter way round decides. With 10 flags, numbers 9 and 1 differ by 8,
  // more than 5, so the result is -2: a comes two flags before b, across the join. On an open path
  // the result stays 8.
  if (Path_looped && std::abs(d) > flagCount_ / 2) d = d < 0 ? d + flagCount_ : d - flagCount_;
  return d;
}

float CPathObject::GetSegmentLength(CFlagObject* a, CFlagObject* b, bool isSigned) {
  if (!a || !b) return 0.0f;
  const int32_t d = CompareFlagsNumbers(a, b);
  if (d == 0) return 0.0f;
  // The sum runs forwards from whichever flag comes first, so on a looped path it follows the
  // shorter way by flag count, not by length. A signed result is negative when a comes before b.
  CFlagObject* from = d < 0 ? a : b;
  CFlagObject* to = d < 0 ? b : a;
  float sum = 0.0f;
  for (CFlagObject* flag = from; flag && flag != to;) {
    sum += flag->GetDistanceToNextFlag();
    flag = flag->FindNextFlag();
    if (flag == from) break;
  }
  return (d < 0 && isSigned) ? -sum : sum;
}

void CPathObject::InsertNodeAfter(CBaseObject* child, CBaseObject* source) {
  if (!child || !source || source->belongsTo != this) return;
  boundsDirty_ = 1;
  if (child->belongsTo != this) {
    if (child->belongsTo) child->belongsTo->RemoveChild(child);
    // The child must not carry its former siblings' links into this list. It has to be a child of
    // this path before SetChildAfter can move it behind the source.
    child->prev = child->next = nullptr;
    AddChild(child);
  }
  SetChildAfter(child, source);
  const CVector3 o = GlobalPosition(source);
  bool place = true;
  CVector3 world;
  if (child->next) {
    // Halfway to the sibling that now follows, whatever its kind: between 0 and 10 the child lands
    // at 5.
    world = o + (GlobalPosition(child->next) - o) * 0.5f;
  } else if (source->prev) {
    const CVector3 before = GlobalPosition(source->prev);
    // At the end of the list the line from the preceding sibling is carried on past the source by
    // 0.8 of that gap: with siblings at 0 and 10 the child goes to 18.
    world = before + (o - before) * 1.8f;
  } else {
    place = false;
  }
  if (place) {
    // The new place was worked out in world space, while a child's Position is relative to its
    // parent. A scene takes the world point as it is.
    const CVector3 local = (typeBits & TYPE_SCENE) ? world : TransformPoint(world, inverseRenderMatrix);
    child->SetPosition(local);
  }
  UpdateLocation(true, true);
}

void CPathObject::BuildCameraCurves() {
  if (!Camera_path) return;
  // Both curves go before the checks below, so a camera path that no longer qualifies for a spline
  // is not left with the old ones.
  positionCurve_.reset();
  angleCurve_.reset();
  int32_t cameras = 0;
  for (CBaseObject* child = objfirst; child; child = child->next) {
    if (AsCamera(child)) ++cameras;
  }
  if (Path_type != PATH_SPLINE || cameras <= 1) return;
  // A closed curve repeats the first camera as its last key: 3 cameras give 4 keys at times 0,
  // 1/3, 2/3 and 1. At least two cameras are certain here, so keys - 1 is never 0.
  const int32_t keys = cameras + (Path_looped ? 1 : 0);
  auto positionTimes = std::make_unique<float[]>(static_cast<size_t>(keys));
  auto angleTimes = std::make_unique<float[]>(static_cast<size_t>(keys));
  auto positions = std::make_unique<CVector3[]>(static_cast<size_t>(keys));
  auto angles = std::make_unique<CVector3[]>(static_cast<size_t>(keys));
  CCameraObject* camera = GetFirstCamera();
  for (int32_t j = 0; j < keys && camera; ++j) {
    const float t = static_cast<float>(j) / static_cast<float>(keys - 1);
    positionTimes[j] = angleTimes[j] = t;
    positions[j] = GlobalPosition(camera);
    // The third channel carries the zoom instead of the z rotation, so one curve interpolates both
    // angles and the zoom.
    CVector3 a(camera->Rotation.x, camera->Rotation.y, camera->Camera_zoom);
    // Each angle is brought within 180 degrees of the key before it, so that the curve takes the
    // short turn: 350 followed by 10 is stored as 370, a turn of 20 degrees instead of 340 back.
    // The zoom is no angle and is left alone.
    if (j > 0) {
      while (a.x - angles[j - 1].x > 180.0f) a.x -= 360.0f;
      while (a.x - angles[j - 1].x < -180.0f) a.x += 360.0f;
      while (a.y - angles[j - 1].y > 180.0f) a.y -= 360.0f;
      while (a.y - angles[j - 1].y < -180.0f) a.y += 360.0f;
    }
    // The unwrapped value is stored because the next key is compared with it. On a loop with
    // headings 0, 120 and 240 the repeated first camera is stored as 360.
    angles[j] = a;
    CCameraObject* following = camera->GetNextCamera();
    camera = following ? following : (Path_looped ? GetFirstCamera() : nullptr);
  }
  const int kind = Path_looped ? CCubicSpline3::SPLINE_CLOSED : CCubicSpline3::SPLINE_CLAMPED;
  positionCurve_ =
      std::make_unique<CCubicSpline3>(kind, keys - 1, std::move(positionTimes), std::move(positions));
  // The spline takes over the arrays; they are empty here afterwards.
  angleCurve_ = std::make_unique<CCubicSpline3>(kind, keys - 1, std::move(angleTimes), std::move(angles));
}

// --- CFlagObject ----------------------------------------------------------------------------------------

CFlagObject::CFlagObject() {
  typeBits |= TYPE_FLAG;
  drawColour = Vector(0.0f, 0.5f, 0.7f, 1.0f);
}

CFlagObject::~CFlagObject() {
  if (gObjectManager) gObjectManager->RemoveObjectFromFlagsList(this);
}

CPropertyList* CFlagObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CFlagObject);
}

void CFlagObject::ClearCaches() {
  cachedNext_ = cachedPrev_ = nullptr;
  // Distances use -1 for unknown because 0 is a valid result, for a flag without a neighbour.
  distanceToNext_ = distanceToPrev_ = -1.0f;
}

void CFlagObject::UpdateLocation(bool rebuildLocal, bool updateChildren) {
  CGroupObject::UpdateLocation(rebuildLocal, updateChildren);
  // The path's box is only marked here, so moving many flags in a row costs one rebuild at the
  // next query.
  if (CPathObject* path = GetMyPath()) path->MarkBoundsDirty();
  ClearCaches();
  // A neighbour's cache may name this flag with a distance that no longer holds.
  if (CPathObject* path = GetMyPath()) {
    for (CBaseObject* child = path->objfirst; child; child = child->next) {
      CFlagObject* flag = AsFlag(child);
      if (flag && (flag->cachedNext_ == this || flag->cachedPrev_ == this)) flag->ClearCaches();
    }
  }
}

void CFlagObject::SetTemplate(CBaseTemplate* objectTemplate) {
  CGroupObject::SetTemplate(objectTemplate);
  if (gObjectManager) gObjectManager->AddObjectToFlagsList(this);
}

CBaseObject* CFlagObject::DuplicateMeAndChildren(CBaseObject* parent) {
  CBaseObject* copy = CGroupObject::DuplicateMeAndChildren(parent);
  // Copied on its own, a flag goes into its path right behind the original. With a parent given,
  // the copy belongs to that parent and this path's order is not touched.
  if (copy && !parent) {
    if (CPathObject* path = GetMyPath()) path->InsertNodeAfter(copy, this);
  }
  return copy;
}

void CFlagObject::SetRotation(const CVector3& angles) {
  CGroupObject::SetRotation(CVector3(0.0f, angles.y, 0.0f));
}

CPathObject* CFlagObject::GetMyPath() const {
  // Only the direct parent counts: a flag inside some other object on the path has no path of its
  // own, and its chain queries give null.
  return (belongsTo && (belongsTo->typeBits & TYPE_PATH)) ? static_cast<CPathObject*>(belongsTo) : nullptr;
}

CVector3 CFlagObject::GetGlobalPosition() const {
  return GlobalPosition(this);
}

CBaseObject* NextPathChildOfType(const CPathObject& path, const CBaseObject* from, bool forward,
                                 uint32_t typeBit) {
  CBaseObject* at = forward ? from->next : from->prev;
  bool wrapped = false;
  for (;;) {
    if (!at) {
      // The list may be wrapped once, so a looped path without a match still ends. The walk can
      // come back to the starting object: the only flag of a looped path is its own next flag.
      if (!path.Path_looped || wrapped) return nullptr;
      wrapped = true;
      at = forward ? path.objfirst : path.objlast;
      continue;
    }
    if (at->typeBits & typeBit) return at;
    at = forward ? at->next : at->prev;
  }
}

CFlagObject* CFlagObject::GetNextFlag() const {
  CPathObject* path = GetMyPath();
  if (!path) return nullptr;
  return AsFlag(NextPathChildOfType(*path, this, true, TYPE_FLAG));
}

CFlagObject* CFlagObject::GetPrevFlag() const {
  CPathObject* path = GetMyPath();
  if (!path) return nullptr;
  return AsFlag(NextPathChildOfType(*path, this, false, TYPE_FLAG));
}

CFlagObject* CFlagObject::FindNextFlag() {
  // Only a found flag is cached. At the end of an open chain the search is repeated on each call.
  if (!cachedNext_) cachedNext_ = GetNextFlag();
  return cachedNext_;
}

CFlagObject* CFlagObject::FindPrevFlag() {
  if (!cachedPrev_) cachedPrev_ = GetPrevFlag();
  return cachedPrev_;
}

CFlagObject* CFlagObject::GetNextRandomFlag() const {
  CPathObject* path = GetMyPath();
  if (!path) return nullptr;
  CDynArray<CFlagObject*> others;
  for (CBaseObject* child = path->objfirst; child; child = child->next) {
    CFlagObject* flag = AsFlag(child);
    // This flag is left out, so the result is always a different one, or null when it is the only
    // flag.
    if (flag && flag != this) others.Add(flag);
  }
  if (others.Count() == 0) return nullptr;
  return others[RandomInt(0) % others.Count()];
}

float CFlagObject::GetDistanceToNextFlag() {
  if (distanceToNext_ >= 0.0f) return distanceToNext_;
  CFlagObject* neighbour = FindNextFlag();
  // Set before the neighbour is checked, so the end of an open chain is remembered as 0 and not
  // searched again.
  distanceToNext_ = 0.0f;
  if (neighbour) distanceToNext_ = (neighbour->GetGlobalPosition() - GetGlobalPosition()).length();
  return distanceToNext_;
}

float CFlagObject::GetDistanceToPrevFlag() {
  if (distanceToPrev_ >= 0.0f) return distanceToPrev_;
  CFlagObject* neighbour = FindPrevFlag();
  distanceToPrev_ = 0.0f;
  if (neighbour) distanceToPrev_ = (neighbour->GetGlobalPosition() - GetGlobalPosition()).length();
  return distanceToPrev_;
}

namespace {

// The walk by distance along the chain (next or previous links): from the flag, while the distance is
// greater than the sum of the links walked, one more link. On a looped path the chain comes back to the
// flag after a lap: the whole laps are taken off the distance there (the rest, less than a lap, is walked
// on), so a distance far beyond what the sum could reach in single precision ends within one more lap. A
// lap of no length reaches nothing further: the flag itself. The links are at most as many as the path's
// children, which bounds a chain whose caches were left pointing around another loop.
CFlagObject* WalkByDistance(CFlagObject* start, float distance, CFlagObject* (CFlagObject::*link)(),
                            float (CFlagObject::*length)()) {
  size_t bound = 2;
  if (const CPathObject* path = start->GetMyPath()) {
    for (const CBaseObject* child = path->objfirst; child; child = child->next) bound += 2;
  }
  CFlagObject* at = start;
  float sum = 0.0f;
  bool lapped = false;
  // A distance of 0 or less returns the starting flag. Otherwise the walk goes on to the first
  // flag at or beyond the distance: with links of 10 units, 15 leads to the second flag ahead.
  for (size_t steps = 0; distance > sum && steps < bound; ++steps) {
    CFlagObject* step = (at->*link)();
    // The end of an open chain: its last flag is returned although the distance was not reached.
    if (!step) break;
    sum += (at->*length)();
    at = step;
    if (at != start || !(distance > sum)) continue;
    // Back at the flag a whole lap short of the distance: once, the laps come off.
    if (lapped || !(sum > 0.0f)) break;
    // With a lap of 30 and a distance of 100, 10 remain after the whole laps are taken off, and
    // the walk goes on from the start with a fresh sum.
    distance = std::fmod(distance, sum);
    sum = 0.0f;
    steps = 0;
    lapped = true;
  }
  return at;
}

}  // namespace

CFlagObject* CFlagObject::GetNextFlagAtMinDistance(float distance) {
  // The link and the length passed must run the same way; a next link with a previous length would
  // add up the wrong segments.
  return WalkByDistance(this, distance, &CFlagObject::FindNextFlag, &CFlagObject::GetDistanceToNextFlag);
}

CFlagObject* CFlagObject::GetPrevFlagAtMinDistance(float distance) {
  return WalkByDistance(this, distance, &CFlagObject::FindPrevFlag, &CFlagObject::GetDistanceToPrevFlag);
}

void CFlagObject::SerializeSavegame(int32_t pass) {
  CGroupObject::SerializeSavegame(pass);
  if (gChunkSaver.IsWriting()) {
    std::string script = Play_script.c_str();
    gChunkSaver.SaveString(kScriptTag, script);
    gChunkSaver.SaveItem(kScriptSwitchTag, Play_script_for_flag);
    return;
  }
  if (!gChunkSaver.IsReading()) return;
  std::string script;
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = kScriptTag;
  op.target = &script;
  op.readKind = ChunkOp::READ_STRING;
  // If the item is not found, the flag keeps the script it already has.
  if (gChunkSaver.Serialize(op)) Play_script.Set(script.c_str());
  // The same call as in the writing branch; the saver's current direction decides that it loads
  // the switch here.
  gChunkSaver.SaveItem(kScriptSwitchTag, Play_script_for_flag);
}

void CFlagObject::RestoreListsAfterLoad() {
  CGroupObject::RestoreListsAfterLoad();
  if (gObjectManager) gObjectManager->AddObjectToFlagsList(this);
}

// --- Property lists -------------------------------------------------------------------------------------

namespace {

void BuildFlagObjectList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  b.Group("Flag_properties");
  PROPERTY_DYNAMIC_STRING(b, CFlagObject, Play_script, 1);
  PROPERTY_BOOL(b, CFlagObject, Play_script_for_flag);
}

void BuildPathObjectList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  b.Group("Path_properties");
  // The path's savegame block still carries this value at offset 0; the flag concerns the property
  // list.
  PROPERTY_INT(b, CPathObject, s_pathobject_blk1_begin).SetFlags(CPropertyDesc::FLAG_NOT_WRITTEN);
  PROPERTY_ENUM(b, CPathObject, Path_type, gPathTypeValues);
  PROPERTY_BOOL(b, CPathObject, Path_looped);
  PROPERTY_FLOAT(b, CPathObject, Path_width);
  PROPERTY_FLOAT(b, CPathObject, Path_height);
  PROPERTY_BOOL(b, CPathObject, Wall_path);
  PROPERTY_BOOL(b, CPathObject, Camera_path);
  PROPERTY_BOOL(b, CPathObject, Is_Band);
  PROPERTY_BOOL(b, CPathObject, Collides_With_Characters);
  PROPERTY_BOOL(b, CPathObject, Collides_With_Dynamic);
  PROPERTY_BOOL(b, CPathObject, Collides_With_Camera);
  PROPERTY_INT(b, CPathObject, s_pathobject_blk1_end).SetFlags(CPropertyDesc::FLAG_NOT_WRITTEN);
}

}  // namespace

void RegisterPathPropertyLists() {
  // The ids must be the ones GetPropertyList asks for in each class, since they are the only tie
  // between a class and its builder.
  RegisterPropertyListBuilder(PL_CFlagObject, BuildFlagObjectList);
  RegisterPropertyListBuilder(PL_CPathObject, BuildPathObjectList);
}
