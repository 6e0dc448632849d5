/*
 * Makes bodies float: for a touching pair of a mesh object and a free-space element it finds the
 * local water plane, measures the part of the body below it, and adds drag and buoyancy.
 * FSMWaterContact is the entry; it passes the plane from WaterSurfaceAt to a CBuoyancyRecord,
 * which must be set up before it measures. The record measures a sphere in world space or
 * triangles in the object's own space and applies drag itself, while the contact adds buoyancy
 * from the resulting volume and centre. Step stamps tell entering the water from staying in it.
 * One shared collector keeps data for the debug drawing.
 */
#include "world/freespace/FSMWater.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/time/GlobalTimer.h"
#include "math/BoundingBox.h"
#include "mesh/CollisionTriangles.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/ModelUserData.h"
#include "physics/PhysicsContacts.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsUnits.h"
#include "physics/PhysicsWorld.h"
#include "physics/RagDoll.h"
#include "platform/karma/Karma.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTypes.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FSMElementGroup.h"

namespace {

// Game lengths are ten times physics lengths: a body at 2.5 in the physics world is at 25 in the
// game. Measuring is done in game units, so points are scaled by this before they go to the
// physics calls.
constexpr float kToPhysics = 0.1f;
constexpr float kToGame = 10.0f;
constexpr float kPi = 3.14159265358979f;
constexpr float kEpsilon = 1e-6f;

bool IsFinite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// An error about bad data (it names its template or setting) is logged the first time it is met, not
// in every step that meets it again.
void ReportOnce(const std::string& text) {
  // The text itself is the key, so messages that differ in the template name are each logged once.
  static std::set<std::string> reported;
  if (!reported.insert(text).second) return;
  if (gConsole) gConsole->print(1, "%s", text.c_str());
}

using physics_units::PointVelocity;
using physics_units::Read3;

void AddForceAt(MdtBody* body, const CVector3& force, const CVector3& at) {
  MdtBodyAddForceAtPosition(body, force.x, force.y, force.z, at.x, at.y, at.z);
}

int32_t StepCount() {
  return gPhysicsDetail ? gPhysicsDetail->GetStepCount() : 0;
}

// The point where the edge from a (signed distance sa, above or below) to b (sb) meets the surface.
CVector3 Cut(const CVector3& a, float sa, const CVector3& b, float sb) {
  // For sa = -1 and sb = 3 the share is -1 / -4 = 0.25, a quarter of the way from a to b. The two
  // distances must have opposite signs; equal ones would divide by zero. SplitTriangleBelowPlane
  // sees to that.
  return a + (b - a) * (sa / (sa - sb));
}

CWaterDebugCollector gCollector;

}  // namespace

// --- The surface ------------------------------------------------------------------------------------

CWaterPlane WaterSurfaceAt(const CVector3& p, const CVector3& boxMin, const CVector3& boxMax,
                           float originHeight, const CPhysicsSettings& waves, double seconds,
                           float normalScale) {
  CWaterPlane flat;
  flat.point = CVector3(p.x, originHeight, p.z);
  flat.normal = CVector3(0.0f, 1.0f, 0.0f);
  if (!waves.WavesOn) return flat;
  const CVector3 size = boxMax - boxMin;
  // Place within the water box as a fraction of its size, so the wave counts in the settings are
  // per box. A box of no width gives a value that is not finite here, which the check further down
  // turns into flat water.
  const float u = std::fmod((p.x - boxMin.x) / size.x, 1.0f);
  const float v = std::fmod((p.z - boxMin.z) / size.z, 1.0f);
  const Vector& a = waves.Waves[0];
  const Vector& b = waves.Waves[1];
  const Vector& c = waves.Waves[2];
  const Vector& d = waves.Waves[3];
  float height = originHeight;
  float slopeX = 0.0f, slopeZ = 0.0f;
  // The stored fourth components are 0: a fourth wave would always vanish.
  for (int i = 0; i < 3; ++i) {
    // The time's share in double precision: a long-running game keeps its fraction of a wave.
    const double phase = static_cast<double>(u * a[i] + v * b[i]) + seconds * c[i];
    // Just the fraction of the phase matters. A phase of 3.25 gives 0.25 - 0.5 = -0.25, an angle
    // of minus a quarter turn and a sine of -1, so this wave lowers the surface by its full d[i].
    const float theta = 2.0f * kPi * static_cast<float>(phase - std::trunc(phase) - 0.5);
    height += d[i] * std::sin(theta);
    slopeX += d[i] * std::cos(theta) * a[i];
    slopeZ += d[i] * std::cos(theta) * b[i];
  }
  // The slopes carry no factor for the box size or the full turn, so this scale alone sets how far
  // the normal tilts. It does not touch the height.
  const float scale = waves.WavesValue * normalScale;
  CVector3 n(-slopeX * scale, 1.0f, -slopeZ * scale);
  const float length = n.length();
  if (!std::isfinite(height) || !std::isfinite(length) || !(length > 0.0f)) {
    ReportOnce("Water: the wave settings give no finite surface; the water lies flat");
    return flat;
  }
  n = n / length;
  CWaterPlane plane;
  plane.normal = n;
  // The foot of the perpendicular from p on the tilted plane, not the surface point straight above
  // p: (height - p.y) * n.y is the signed distance from p to the plane. With an upright normal the
  // two are the same point.
  plane.point = p + n * ((height - p.y) * n.y);
  return plane;
}

// --- The measures -----------------------------------------------------------------------------------

CSubmerged SubmergedSphere(const CVector3& centre, float radius, const CVector3& planePoint,
                           const CVector3& planeNormal) {
  CSubmerged out;
  const float r = radius;
  const float d = (centre - planePoint).dot(planeNormal);
  // A sphere wholly above the surface returns the default result, which callers recognise by its
  // volume.
  if (d > r) return out;
  if (d < -r) {
    out.volume = 4.0f / 3.0f * kPi * r * r * r;
    out.centre = centre;
    return out;
  }
  const float h = r - d;  // the depth of the submerged cap
  // The cap formula meets the full sphere without a jump. For r = 1 and d = 0, h is 1 and the
  // volume 2π/3, half the sphere; for d = -1, h is 2 and the volume 4π/3.
  out.volume = kPi * h * h * (3.0f * r - h) / 3.0f;
  // The cap's centroid lies below the sphere's centre, on the water's side of it.
  const float below = 3.0f * r - h;
  out.centre =
      below > 0.0f ? centre - planeNormal * (0.75f * (2.0f * r - h) * (2.0f * r - h) / below) : centre;
  return out;
}

int32_t SplitTriangleBelowPlane(const CVector3 triangle[3], const CVector3& planePoint,
                                const CVector3& planeNormal, CVector3 pieces[2][3]) {
  float s[3];
  bool below[3];
  int32_t count = 0;
  for (int k = 0; k < 3; ++k) {
    s[k] = (triangle[k] - planePoint).dot(planeNormal);
    below[k] = s[k] < -kEpsilon;
    // Corners on or near the plane count as above and are lifted to a small positive distance. An
    // edge that gets cut then has distances of strictly opposite sign, so Cut cannot divide by
    // zero.
    if (!below[k]) s[k] = std::max(s[k], kEpsilon);
    count += below[k] ? 1 : 0;
  }
  const auto at = [&](int k) { return triangle[k % 3]; };
  switch (count) {
    case 3:
      // Here and in the cases below the pieces keep the triangle's winding. AccumulatePiece takes
      // its sign from it, so a flipped piece would subtract instead of add.
      for (int k = 0; k < 3; ++k) pieces[0][k] = triangle[k];
      return 1;
    case 1: {
      // The vertex below and the two cuts of its edges, in the triangle's turn.
      int i = 0;
      while (!below[i]) ++i;
      const int j = (i + 1) % 3, k = (i + 2) % 3;
      pieces[0][0] = at(i);
      pieces[0][1] = Cut(at(i), s[i], at(j), s[j]);
      pieces[0][2] = Cut(at(i), s[i], at(k), s[k]);
      return 1;
    }
    case 2: {
      // The vertex above cut away: the quadrilateral of the two below and the two cuts.
      int i = 0;
      while (below[i]) ++i;
      const int j = (i + 1) % 3, k = (i + 2) % 3;
      const CVector3 toJ = Cut(at(i), s[i], at(j), s[j]);
      const CVector3 toK = Cut(at(i), s[i], at(k), s[k]);
      // The quadrilateral runs j, k, toK, toJ and is split along the diagonal from j to toK.
      pieces[0][0] = at(j);
      pieces[0][1] = at(k);
      pieces[0][2] = toK;
      pieces[1][0] = at(j);
      pieces[1][1] = toK;
      pieces[1][2] = toJ;
      return 2;
    }
    default:
      return 0;
  }
}

CSubmerged CSubmergedSum::Result() const {
  CSubmerged out;
  // The sum is negative or positive depending on which way the triangles are wound, so the
  // absolute value serves both. The centre is divided by the signed sum, where the two signs
  // cancel.
  out.volume = std::fabs(volume);
  if (out.volume > 0.0f) out.centre = centreSum / volume;
  return out;
}

void AccumulatePiece(const CVector3 piece[3], const CVector3& planePoint, CSubmergedSum& sum) {
  // Signed by the piece's turn: over a closed surface the tetrahedra from a point of the plane add up
  // to the volume below the plane (the cut face in the plane adds nothing), also when the plane point
  // lies outside that volume, as it does above a body that is wholly under water.
  const CVector3 n = (piece[1] - piece[0]).cross(piece[2] - piece[0]);
  const float m = (planePoint - piece[0]).dot(n);
  sum.volume += m;
  // A tetrahedron's centroid is the mean of its four corners. It is weighted with the same signed
  // measure as the volume sum, so that Result can divide one by the other.
  sum.centreSum += (piece[0] + piece[1] + piece[2] + planePoint) * (m * 0.25f);
}

int32_t AccumulateTriangle(const CVector3 triangle[3], const CVector3& planePoint,
                           const CVector3& planeNormal, CSubmergedSum& sum, CVector3 pieces[2][3]) {
  const int32_t count = SplitTriangleBelowPlane(triangle, planePoint, planeNormal, pieces);
  for (int32_t p = 0; p < count; ++p) AccumulatePiece(pieces[p], planePoint, sum);
  return count;
}

void AppendBoxTriangles(const CBoundingBox& box, std::vector<CVector3>& corners) {
  const float x0 = box.min.x, y0 = box.min.y, z0 = box.min.z;
  const float x1 = box.max.x, y1 = box.max.y, z1 = box.max.z;
  const CVector3 c[8] = {{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0},
                         {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}};
  static constexpr int kTriangles[12][3] = {{0, 1, 2}, {2, 3, 0}, {4, 7, 6}, {6, 5, 4}, {1, 5, 6}, {6, 2, 1},
                                            {0, 3, 7}, {7, 4, 0}, {3, 2, 6}, {6, 7, 3}, {0, 4, 5}, {5, 1, 0}};
  // All twelve triangles are wound alike as seen from outside the box. With mixed winding the
  // signed parts would cancel instead of adding up.
  for (const auto& t : kTriangles)
    for (int k = 0; k < 3; ++k) corners.push_back(c[t[k]]);
}

void AppendBuoyancyMeshTriangles(const CMeshData& mesh, const CVertex32* vertices,
                                 std::vector<CVector3>& corners) {
  // Vertices handed in by the caller take the place of the mesh's own, for instance the collision
  // vertices that FSMWaterContact passes.
  if (!vertices) vertices = mesh.vertices.empty() ? nullptr : mesh.vertices.data();
  ForEachGroupTriangle(
      mesh, vertices, [](const CMeshMaterial& group) { return group.obstacle == 2; },
      [&](const CMeshMaterial&, int32_t, const CVector3& a, const CVector3& b, const CVector3& c) {
        corners.push_back(a);
        corners.push_back(b);
        corners.push_back(c);
        return false;
      });
}

CSubmerged SubmergedTriangles(const std::vector<CVector3>& corners, const CVector3& planePoint,
                              const CVector3& planeNormal) {
  CSubmergedSum sum;
  CVector3 pieces[2][3];
  // Corners and plane must be in the same frame. One or two corners left over at the end are
  // ignored, and an empty list gives a zero volume.
  for (size_t t = 0; t + 2 < corners.size(); t += 3)
    AccumulateTriangle(&corners[t], planePoint, planeNormal, sum, pieces);
  return sum.Result();
}

// --- The record -------------------------------------------------------------------------------------

void CBuoyancyRecord::SetUp(const CVector3& planePoint, const CVector3& planeNormal, CBaseObject* owner,
                            MdtBody* body) {
  Body = body;
  Owner = owner;
  Normal = planeNormal;
  Point = planePoint;
  Volume = 0.0f;
  Centre = CVector3(0.0f, 0.0f, 0.0f);
  world_ = owner ? owner->renderMatrix : Matrix::Identity();
  const Matrix inverse = owner ? owner->inverseRenderMatrix : Matrix::Identity();
  Rotation = world_;
  // Without the translation the matrix turns directions, such as normals and forces, and does not
  // move them.
  Rotation.m[3][0] = Rotation.m[3][1] = Rotation.m[3][2] = 0.0f;
  // The plane is kept in both frames: MeasureSphere works with the world one, MeasureTriangles
  // with the local one, which saves moving each triangle into the world.
  LocalPoint = inverse.MultFrom3To3(planePoint);
  // A plane's normal goes into the local frame by the transposed axes.
  LocalNormal = world_.TransMult3(planeNormal);
}

void CBuoyancyRecord::MeasureSphere(const CVector3& centre, float radius, bool drag) {
  const CSubmerged part = SubmergedSphere(centre, radius, Point, Normal);
  Volume = part.volume;
  Centre = part.centre;
  const float d = (centre - Point).dot(Normal);
  if (!drag || !Body || d > radius) return;
  // Drag against the body's direction of motion, by the area the water meets.
  CVector3 v = Read3(MdtBodyGetLinearVelocity, Body);
  const bool moving = std::fabs(v.x) > kEpsilon || std::fabs(v.y) > kEpsilon || std::fabs(v.z) > kEpsilon;
  // A body at rest keeps a zero vector here instead of being divided by a zero length; its drag
  // then comes out as zero.
  const CVector3 direction = moving ? v / v.length() : v;
  const float w = direction.dot(Normal);
  const float r2 = radius * radius;
  // The centre of the circle in which the surface cuts the sphere. The circle's squared radius is
  // r2 - d * d: with radius 5 and d = 3 it is 25 - 9 = 16.
  const CVector3 waterline = centre - Normal * d;
  float area = 0.0f;
  CVector3 at = centre;
  if (d >= 0.0f) {
    // With its centre above the surface, the sphere meets drag just while moving down into the
    // water, and there the waterline circle is the area that counts.
    if (w < 0.0f) {
      area = std::fabs(w * kPi * (r2 - d * d));
      at = waterline;
    }
  } else {
    const float whole = kPi * r2;
    if (w <= 0.0f) {
      area = whole;
    } else {
      const float cut = w * kPi * (r2 - d * d);
      // On the way up, the waterline circle is taken off the whole cross-section. With radius 5, d
      // = -3 and w = 1, 25π - 16π leaves 9π. The point of action is the centre of what remains,
      // weighted by the same areas.
      area = std::fabs(whole - cut);
      if (area > 0.0f) at = (centre * whole - waterline * cut) / area;
    }
  }
  if (!(area > kEpsilon)) return;
  drag_.clear();
  // The last value marks the force as not coming from a triangle piece, so ApplyDrag applies it
  // without adding a debug line.
  drag_.push_back(
      {direction * (-area * w * w * PhysicsGlobals().Water_drag), at * kToPhysics, centre, false});
  ApplyDrag();
}

// The corners must be in the object's own space, since they are cut by the local plane. The centre
// goes back to world space at the end.
void CBuoyancyRecord::MeasureTriangles(const std::vector<CVector3>& corners) {
  CSubmergedSum sum;
  CVector3 pieces[2][3];
  drag_.clear();
  for (size_t t = 0; t + 2 < corners.size(); t += 3) {
    const int32_t count = AccumulateTriangle(&corners[t], LocalPoint, LocalNormal, sum, pieces);
    for (int32_t p = 0; p < count; ++p) PieceDrag(pieces[p]);
  }
  // Called once after the loop: the limit in ApplyDrag depends on the sum over all pieces, so they
  // cannot be applied one at a time.
  ApplyDrag();
  const CSubmerged part = sum.Result();
  Volume = part.volume;
  Centre = world_.MultFrom3To3(part.centre);
}

void CBuoyancyRecord::PieceDrag(const CVector3 piece[3]) {
  CWaterDebugCollector* collector = collector_;
  // Pieces are collected before the tests below, so the debug view also shows those that cause no
  // drag. A piece is taken whole or not at all at the vertex limit.
  if (collector &&
      static_cast<int32_t>(collector->triangles.size()) + 3 <= CWaterDebugCollector::kMaxVertices)
    collector->triangles.insert(collector->triangles.end(), piece, piece + 3);
  if (!Body) return;
  const CVector3 n = (piece[1] - piece[0]).cross(piece[2] - piece[0]);
  const float size = n.length();
  if (!(size > kEpsilon)) return;
  CVector3 turned = Rotation.Mult3(n / size);
  // Normalised again because a matrix with scale would change the length, and with it the speed
  // measured along the normal.
  const float turnedLength = turned.length();
  if (!(turnedLength > kEpsilon)) return;
  turned = turned / turnedLength;
  const CVector3 centroid = (piece[0] + piece[1] + piece[2]) / 3.0f;
  const CVector3 at = world_.MultFrom3To3(centroid) * kToPhysics;
  // The velocity of the body at the piece itself, so spinning adds drag too. Pieces that do not
  // move along their turned normal are skipped; the negated test drops NaN as well.
  const float c = PointVelocity(Body, at).dot(turned);
  if (!(c > kEpsilon)) return;
  // The cross product's length is twice the piece's area, hence the half. With c = 2, size = 3 and
  // a drag setting of 0.1 the strength is 4 * 1.5 * 0.1 = 0.6.
  const float strength = c * c * size * 0.5f * PhysicsGlobals().Water_drag;
  if (!(strength >= kEpsilon)) return;
  drag_.push_back({turned * -strength, at, centroid, true});
}

void CBuoyancyRecord::ApplyDrag() {
  if (!Body || drag_.empty()) return;
  // The drag grows with the square of the speed: over one step it may stop the body's motion but never
  // turn it around, which would feed the next step's drag and fling the body away.
  CVector3 total(0.0f, 0.0f, 0.0f);
  for (const CDragForce& f : drag_) total += f.force;
  const CVector3 v = Read3(MdtBodyGetLinearVelocity, Body);
  const float speed = v.length();
  const float seconds = PhysicsTimeStep();
  const float mass = MdtBodyGetMass(Body);
  float share = 1.0f;
  if (speed > 0.0f && seconds > 0.0f && mass > 0.0f && std::isfinite(seconds)) {
    const float against = -total.dot(v / speed) * seconds / mass;  // the speed the drag takes away
    // For a mass of 2, a step of 0.02 s, a speed of 3 and 600 of opposing force, the drag would
    // take away 600 * 0.02 / 2 = 6, so the share is 0.5. Scaling all the forces alike keeps their
    // balance and thus the direction of the turning effect.
    if (against > speed) share = speed / against;
  }
  for (const CDragForce& f : drag_) {
    const CVector3 force = f.force * share;
    AddForceAt(Body, force, f.at);
    if (collector_ && f.fromPiece &&
        static_cast<int32_t>(collector_->lines.size()) < CWaterDebugCollector::kMaxLines)
      collector_->lines.push_back({f.local, Rotation.TransMult3(force)});
  }
  // Emptied after use, so that the same forces cannot be applied a second time.
  drag_.clear();
}

// --- The debug collector ----------------------------------------------------------------------------

void CWaterDebugCollector::Reset(const CBaseObject* forOwner, int32_t atStep) {
  owner = forOwner;
  step = atStep;
  // Clearing keeps the allocated storage, which suits a collector that is refilled step after
  // step.
  lines.clear();
  triangles.clear();
  centre = CVector3(0.0f, 0.0f, 0.0f);
  force = CVector3(0.0f, 0.0f, 0.0f);
}

CWaterDebugCollector& WaterDebugCollector() {
  return gCollector;
}

void RenderFSMWaterDebug(const CBaseObject* owner) {
  const CWaterDebugCollector& c = gCollector;
  if (!owner || c.owner != owner || !gMeshEffects.IsAllocated()) return;
  // A record of an object that has left the water is not drawn.
  if (CPhysicsWorld::GetStepCount() - c.step > 1) return;
  constexpr int kMaxBatch = 2048;
  // Each triangle has three edges with two vertices each, so its three stored corners need six.
  // One triangle and one force line come to 6 + 2 + 4 = 12, where the 4 are for the two buoyancy
  // lines.
  const int wanted = static_cast<int>(c.triangles.size()) * 2 + static_cast<int>(c.lines.size()) * 2 + 4;
  const int budget = std::min(wanted, kMaxBatch);
  MeshDataPool& pool = gMeshEffects;
  if (!pool.BeginObject(VB_POSITION | VB_COLOR, budget)) return;
  *pool.GetCurrentMatrix() = owner->renderMatrix;
  if (pool.BeginElement(PRIM_LINES)) {
    int left = budget;
    // The colour words are read as red, green, blue and alpha from the high byte down.
    const auto line = [&](const CVector3& from, const CVector3& to, uint32_t colour) {
      // Once the budget is spent, further lines are dropped, so the batch never gets more vertices
      // than BeginObject was asked for.
      if (left < 2) return;
      left -= 2;
      const float r = static_cast<float>((colour >> 24) & 255) / 255.0f;
      const float g = static_cast<float>((colour >> 16) & 255) / 255.0f;
      const float b = static_cast<float>((colour >> 8) & 255) / 255.0f;
      const float a = static_cast<float>(colour & 255) / 255.0f;
      pool.SetColor(r, g, b, a);
      pool.AddPosition(from);
      pool.SetColor(r, g, b, a);
      pool.AddPosition(to);
    };
    // Room for the two lines of the buoyancy first.
    left -= 4;
    // White outlines for the submerged pieces, then green lines for the drag forces. All points
    // are in the object's own space; the pool's matrix places them in the world.
    for (size_t t = 0; t + 2 < c.triangles.size(); t += 3)
      for (int k = 0; k < 3; ++k) line(c.triangles[t + k], c.triangles[t + (k + 1) % 3], 4294967295u);
    for (const CWaterDebugCollector::CForceLine& f : c.lines) line(f.point, f.point + f.force, 16711935u);
    left += 4;
    // Yellow runs from the object's origin to the centre of buoyancy and red from there along the
    // force. The four vertices held back above guarantee both lines, however many triangles there
    // are.
    line(CVector3(0.0f, 0.0f, 0.0f), c.centre, 4294902015u);
    line(c.centre, c.centre + c.force * 10.0f, 4278190335u);
    pool.EndElement();
  }
  pool.EndObject(true, false);
}

// --- The contact ------------------------------------------------------------------------------------

namespace {

// The box and origin height of a water element (the first member's, for an element of a group); false
// for an element without a box.
bool WaterBox(const CFSMElement* element, CVector3& boxMin, CVector3& boxMax, float& originHeight) {
  if (element->Group) {
    if (element->Group->Members.empty() || !element->Group->Members.front()) return false;
    element = element->Group->Members.front();
  }
  if (element->Kind == CFSMElement::KIND_NONE) return false;
  const CVector3 position(element->GameMatrix.m[3][0], element->GameMatrix.m[3][1],
                          element->GameMatrix.m[3][2]);
  // The local box is shifted by the element's position without being turned, so it is compared
  // along the world axes. The height of the element's origin becomes the level of the calm
  // surface.
  boxMin = element->LocalMin + position;
  boxMax = element->LocalMax + position;
  originHeight = position.y;
  return IsFinite(boxMin) && IsFinite(boxMax) && boxMin.XYZ_LE(boxMax);
}

// The template's values and the settings that the water multiplies with, all finite; false (logged
// once) otherwise.
bool WaterValuesAreFinite(const CMeshTemplate& tmpl) {
  const CGlobalFeel& feel = PhysicsGlobals();
  // These values are multiplied into forces and velocities, so a single infinity or NaN would
  // spread into the body's motion.
  if (!std::isfinite(tmpl.Bouyancy_multiplier) || !std::isfinite(tmpl.Water_normal_scale)) {
    ReportOnce(std::string("Water: template ") + tmpl.Name +
               " has a buoyancy value that is not finite; it floats nothing");
    return false;
  }
  if (!std::isfinite(feel.Water_bouyancy) || !std::isfinite(feel.Water_drag) ||
      !std::isfinite(feel.Water_splash_velocity_steal)) {
    ReportOnce("Water: a water setting of \"Globals\" is not finite; nothing floats");
    return false;
  }
  return true;
}

}  // namespace

// Returns false on every path; the effect lies in the forces, stamps, splashes and velocity
// changes it leaves behind.
bool FSMWaterContact(McdIntersectResult* result, MdtContactGroup*) {
  // 1: a touching pair of a scene object and a free-space element.
  if (!result || !result->touch || result->contactCount < 1 || !result->first || !result->second)
    return false;
  const auto* first = static_cast<const ModelUserData*>(McdModelGetUserData(result->first));
  const auto* second = static_cast<const ModelUserData*>(McdModelGetUserData(result->second));
  if (!first || !second) return false;
  // The pair can come in either order, so the roles are sorted out here and both kinds are then
  // checked.
  const bool objectFirst = first->kind == MODEL_USER_OBJECT;
  const ModelUserData* objectData = objectFirst ? first : second;
  const ModelUserData* elementData = objectFirst ? second : first;
  if (objectData->kind != MODEL_USER_OBJECT || elementData->kind != MODEL_USER_STATIC_ELEMENT) return false;
  auto* object = static_cast<CBaseObject*>(objectData->owner);
  const auto* element = static_cast<const CFSMElement*>(elementData->owner);
  // The mesh bit has to be tested before the cast to CMeshObject below, which checks nothing by
  // itself.
  if (!object || !element || !(object->typeBits & TYPE_MESH)) return false;
  McdModel* model = objectFirst ? result->first : result->second;
  CPhysicsInst* instance = object->physicsInst;
  const CMeshTemplate* tmpl = static_cast<CMeshObject*>(object)->GetMeshTemplate();
  MdtBody* body = McdModelGetBody(model);
  if (!instance || !tmpl || !body) return false;
  // 2
  if (instance->GetIgnoreFlags() & CPhysicsInst::PHYSICS_IGNORE_FLUID_COLLISION) return false;
  if (!WaterValuesAreFinite(*tmpl)) return false;
  const float multiplier = tmpl->Bouyancy_multiplier;
  // A multiplier of zero or less turns off the water's whole effect on the object, drag and splash
  // included.
  if (!(multiplier > kEpsilon)) return false;
  // 3
  const int32_t type = tmpl->Bouyancy_type;
  CVector3 sphereCentre(0.0f, 0.0f, 0.0f);
  float sphereRadius = 0.0f;
  {
    float c[3];
    McdModelGetBSphere(model, c, &sphereRadius);
    sphereCentre = CVector3(c[0], c[1], c[2]) * kToGame;
    sphereRadius *= kToGame;
  }
  // The point that decides where the surface is sampled: the bounding sphere's centre for type 1,
  // the body's position for the rest.
  const CVector3 p = type == 1 ? sphereCentre : Read3(MdtBodyGetPosition, body) * kToGame;
  if (!IsFinite(p)) return false;
  // 4
  CVector3 boxMin, boxMax;
  float originHeight = 0.0f;
  if (!WaterBox(element, boxMin, boxMax, originHeight)) return false;
  // Touching the water is not enough: the sample point itself must lie over the box, so an object
  // that merely overhangs its edge does not float.
  if (p.x < boxMin.x || p.x > boxMax.x || p.z < boxMin.z || p.z > boxMax.z) return false;
  // 5-6
  const CWaterPlane plane =
      gPhysicsSettings ? WaterSurfaceAt(p, boxMin, boxMax, originHeight, *gPhysicsSettings,
                                        gGlobalTimer.GetLastFrameTime().Seconds(), tmpl->Water_normal_scale)
                       : CWaterPlane{CVector3(p.x, originHeight, p.z), CVector3(0.0f, 1.0f, 0.0f)};
  // 7: the record.
  CBuoyancyRecord record;
  record.SetUp(plane.point, plane.normal, object, body);
  const int32_t step = StepCount();
  const CGlobalFeel& feel = PhysicsGlobals();
  if (CRagDoll* doll = instance->GetRagDoll()) {
    // A doll's body floats by its model's sphere, without drag, and splashes once per body; the
    // velocity it loses is shared among the doll's bodies.
    int32_t* bodyStep = doll->WaterStepOf(body);
    if (!bodyStep) return false;
    // A body stamped in the previous step differs by 1 and was already in the water. Stamped at 39
    // and met again at 42 it differs by 3, so it enters anew and splashes.
    if (step - *bodyStep > 1) {
      // With a setting of 0.5 and ten bodies, each entry scales the velocity by 1 - 0.5 / 11,
      // about 0.95, instead of by 0.5.
      const float bodies = static_cast<float>(doll->GetElementCount() + (doll->GetRootBody() ? 1 : 0));
      if (gPhysicsDetail)
        gPhysicsDetail->QueueVelocityScale(instance,
                                           1.0f - feel.Water_splash_velocity_steal / (bodies + 1.0f), body);
      CPhysicsContacts::QueueWaterSplash(object, plane.point, plane.normal, body);
    }
    *bodyStep = step;
    doll->StampWaterStep(step);
    record.MeasureSphere(sphereCentre, sphereRadius, false);
    if (record.Volume > kEpsilon && std::isfinite(record.Volume) && IsFinite(record.Centre)) {
      AddForceAt(body, CVector3(0.0f, record.Volume * feel.Water_bouyancy * multiplier, 0.0f),
                 record.Centre * kToPhysics);
      // Keeps a floating body from coming to rest and missing later changes of the surface.
      // Instances that may freeze off screen are left alone.
      if (!instance->IsOffscreenFreezingAllowed()) MdtBodyEnable(body);
    }
    return false;
  }
  const int32_t lastWaterStep = instance->Int(CPhysicsInst::STATE_WATER_STEP);
  // A second water contact of the instance in one step adds nothing.
  if (lastWaterStep == step) return false;
  // The stamp must still hold the earlier step here, as it tells an entry from a stay; it is
  // written just after.
  if (step - lastWaterStep > 1) {
    if (gPhysicsDetail)
      gPhysicsDetail->QueueVelocityScale(instance, 1.0f - feel.Water_splash_velocity_steal, body);
    CPhysicsContacts::QueueWaterSplash(object, plane.point, plane.normal, body);
  }
  instance->SetInt(CPhysicsInst::STATE_WATER_STEP, step);
  // The debug collector follows the object it was last started for, one step at a time.
  const bool collecting = gGameDebugFeel && gGameDebugFeel->Display_Fluid_processed_faces;
  // Starts over for another object or a new step, so forces of two steps are never drawn together.
  if (collecting && (gCollector.owner != object || gCollector.step != step)) gCollector.Reset(object, step);
  if (collecting) record.CollectInto(&gCollector);
  // The type chooses the shape to measure: 0 the bounding box, 1 the bounding sphere, 2 the mesh's
  // own buoyancy triangles. With other values the volume stays 0 and the body gets no buoyancy.
  switch (type) {
    case 0: {
      CBoundingBox box;
      object->GetMyBoundingBox(box);
      std::vector<CVector3> corners;
      corners.reserve(36);
      AppendBoxTriangles(box, corners);
      record.MeasureTriangles(corners);
      break;
    }
    case 1:
      record.MeasureSphere(sphereCentre, sphereRadius);
      break;
    case 2: {
      // Kept between calls to reuse its storage, since a mesh can have many triangles; it has to
      // be cleared first or the last object's triangles would be measured too.
      thread_local std::vector<CVector3> corners;
      corners.clear();
      auto* mesh = static_cast<CMeshObject*>(object);
      const CVertex32* vertices = mesh->GetCollisionMeshData(true);
      // Without vertices or mesh data the list stays empty, which measures as zero volume and adds
      // no force.
      if (const CMeshData* data = vertices ? CollisionMeshDataOf(*mesh, vertices) : nullptr)
        AppendBuoyancyMeshTriangles(*data, vertices, corners);
      record.MeasureTriangles(corners);
      break;
    }
    default:
      break;
  }
  if (record.Volume > kEpsilon && std::isfinite(record.Volume) && IsFinite(record.Centre)) {
    // Buoyancy points straight up even under a tilted surface; the tilt acts through the measured
    // volume and centre. Drag has already been applied during measuring.
    const CVector3 force(0.0f, record.Volume * feel.Water_bouyancy * multiplier, 0.0f);
    AddForceAt(body, force, record.Centre * kToPhysics);
    if (!instance->IsOffscreenFreezingAllowed()) MdtBodyEnable(body);
    if (collecting) {
      // The collector holds the object's own space, like its triangles, because the drawing
      // applies the render matrix to everything.
      gCollector.centre = object->inverseRenderMatrix.MultFrom3To3(record.Centre);
      gCollector.force = record.Rotation.TransMult3(force);
    }
  }
  // 8
  return false;
}
