/*
 * Implements the kit's physics and collision interface on top of the ODE library, with convex
 * hulls built by Qhull. A universe owns one world, one collision space and one bridge; its step
 * refreshes the models, collides them into temporary contact joints, then integrates and drops
 * those joints. Bodies, models and geometries point at each other, so attaching and destroying
 * must keep both sides of each link in agreement. Numbers from callers are checked against fixed
 * bounds before they reach the library, and refusals are told to a range handler.
 */
#include "platform/karma/Karma.h"

#include <ode/ode.h>

#include "platform/karma/KarmaInternal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

// ---- the objects behind the handles ----------------------------------------------------------------

struct McdGeometry {
  McdGeometryType type = MCD_BOX;
  float size[3] = {0, 0, 0};
  // The creator holds the first reference and each model using the geometry adds one; the last
  // release frees it.
  int32_t references = 1;
  // Convex hull: planes (a, b, c, d with a x + b y + c z = d), points and polygons as the library wants
  // them; it keeps pointers into these arrays.
  std::vector<dReal> planes;
  // The hull's points relative to `center`, while `vertices` holds the same points in the
  // geometry's own frame.
  std::vector<dReal> points;
  std::vector<unsigned int> polygons;
  // Triangle list (and the hull's triangles, for its mass properties).
  std::vector<float> vertices;
  // Indices into `vertices`, three for each triangle. For a triangle list the library reads both
  // arrays in place, so neither may be reallocated while `meshData` lives.
  std::vector<dTriIndex> triangles;
  dTriMeshDataID meshData = nullptr;
  McdTriangleFilter filter = nullptr;
  void* filterUser = nullptr;
  float bounds[6] = {0, 0, 0, 0, 0, 0};
  // Where the library's shape sits in the geometry's frame: the library wants a hull around its origin.
  float center[3] = {0, 0, 0};
};

struct MdtWorld;

// A body as callers see it: they place its frame, while the library's body sits at the centre of
// mass, so positions are converted on the way in and out by the rotated `centerOfMass`.
struct MdtBody {
  dBodyID id = nullptr;
  MdtWorld* world = nullptr;
  void* user = nullptr;
  float centerOfMass[3] = {0, 0, 0};
  float linearDamping = 0;
  float angularDamping = 0;
  // Seconds the body has rested without a break; zero again as soon as one step finds it above a
  // threshold.
  float idleTime = 0;
  float lastLinear[3] = {0, 0, 0};  // the velocities when the body began to rest
  float lastAngular[3] = {0, 0, 0};
  // Must match the body's place in `MdtWorld::bodies`: destruction uses it to fill the gap with
  // the last body, and SleepRestingIslands uses it to index its islands.
  int32_t index = -1;  // in the world's body list
  std::vector<McdModel*> models;
  uint32_t reported = 0;  // the range kinds already told of
  // Where the body stood before the step, to put it back when the step breaks it.
  dReal before[7] = {0, 0, 0, 1, 0, 0, 0};
};

struct MdtWorld {
  dWorldID id = nullptr;
  dJointGroupID contacts = nullptr;
  MstUniverse* universe = nullptr;
  std::vector<MdtBody*> bodies;
  float gravity[3] = {0, 0, 0};
  bool autoDisable = false;
  float autoDisableTime = 0.2f;
  // Limits for linear and angular speed, then linear and angular acceleration, compared with
  // squared lengths. At the initial zeros no body counts as resting, as a squared length is never
  // below zero.
  float thresholds[4] = {0, 0, 0, 0};
  // Zero turns the clamp off. Otherwise a mass is held between 1 / clamp and clamp: 100 allows
  // 0.01 to 100.
  float massClamp = 0;
  float inertiaClamp = 0;
  float epsilon = 0;
  float gamma = 0.2f;
  int32_t iterations = 10;
  // Contact joints made since the last step; CollidePair makes no more once the universe's
  // constraint limit is reached.
  int32_t contactJoints = 0;
  // The pairs of bodies that contacts of the coming step join (rest is decided by whole islands).
  std::vector<std::pair<MdtBody*, MdtBody*>> touching;
  MdtSimErrorHandler simError = nullptr;
  void* simErrorUser = nullptr;
  std::vector<MdtConstraint*> constraints;
};

struct McdSpace {
  dSpaceID id = nullptr;
  MstUniverse* universe = nullptr;
  std::vector<McdModel*> models;
  // Borrowed from the caller and read during every pass, so it must stay alive while it is set.
  // Entry 0 is the number of types, entry 1 the number of 32-bit words, and the words follow.
  const int32_t* pairTable = nullptr;
  std::vector<std::pair<McdModel*, McdModel*>> pairs;  // of the last collision pass
};

struct McdModel {
  dGeomID geom = nullptr;
  McdGeometry* geometry = nullptr;
  MdtBody* body = nullptr;
  void* user = nullptr;
  // The caller's matrix, not owned. For a model on a body it is output, written from the body;
  // without a body it is input, read to place the shape.
  float* transform = nullptr;
  int32_t material = 0;
  int32_t type = -1;
  McdSpace* space = nullptr;
  int32_t index = -1;  // in the space's model list
  bool frozen = false;
  McdModelUpdateCallback update = nullptr;
  // Kept on both sides of a pair, so that either model can leave and find every list that names
  // it.
  std::vector<McdModel*> disabled;  // partners whose pair is disabled
  uint32_t reported = 0;            // the range kinds already told of
};

struct MstBridge {
  MstUniverse* universe = nullptr;
  // Material 0 exists from the start, so the first new one is number 1.
  int32_t materialCount = 1;
  int32_t materialLimit = 20;
  // Sized once by MstUniverseCreate, so pointers handed out to its cells stay valid for the life
  // of the universe.
  std::vector<MdtContactParams> params;  // materialLimit x materialLimit, symmetric
  std::vector<MstPerPairCallback> callbacks;
  std::vector<int32_t> callbackFirst;  // the material that the callback's first model has
  MstNormalRepairFunction repair = nullptr;
  // The models of bodies that this collision pass woke, still to be met with the resting models.
  std::vector<McdModel*> woken;
};

struct MstUniverse {
  KaUniverseLimits limits;
  MdtWorld world;
  McdSpace space;
  MstBridge bridge;
  uint32_t reported = 0;  // the world's range kinds already told of
};

namespace {

std::atomic<int32_t> gModelCount{0};
std::atomic<int32_t> gGeometryCount{0};

KaRangeHandler gRangeHandler = nullptr;
KaMessageHandler gWarningHandler = nullptr;
KaMessageHandler gErrorHandler = nullptr;
KaMessageHandler gDebugHandler = nullptr;

// The library is started once per process and never closed: worlds may still be destroyed while the
// program's static objects go at exit.
void StartLibrary() {
  // A function-local static runs its initialiser once, even when several threads arrive together.
  static const bool started = [] {
    dInitODE2(0);
    return true;
  }();
  (void)started;
}

void Forward(KaMessageHandler handler, const char* msg, va_list ap) {
  // Longer messages are cut to 1023 characters, as vsnprintf stays within the buffer and ends the
  // text with a zero.
  char text[1024];
  vsnprintf(text, sizeof text, msg, ap);
  handler(text);
}
void OnWarning(int, const char* msg, va_list ap) {
  if (gWarningHandler) Forward(gWarningHandler, msg, ap);
}
void OnError(int, const char* msg, va_list ap) {
  if (gErrorHandler) Forward(gErrorHandler, msg, ap);
}
void OnDebug(int, const char* msg, va_list ap) {
  if (gDebugHandler) Forward(gDebugHandler, msg, ap);
}

bool Finite3(const dReal* v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float Squared3(const float* v) {
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

float Length3(const float* v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The length in double: a finite float vector's square never overflows there.
double Length3d(float x, float y, float z) {
  return std::sqrt(double(x) * x + double(y) * y + double(z) * z);
}

// Tells of a value refused or changed for a body, naming its first model too when it has one. The
// body's bit set limits each kind to one report per body; without a body every call is told.
void Report(KaRangeKind kind, MdtBody* body, bool clamped = false) {
  KaRangeReport report;
  report.kind = kind;
  report.body = body;
  report.clamped = clamped;
  if (body && !body->models.empty()) report.model = body->models.front();
  KaReportRange(report, body ? &body->reported : nullptr);
}
void ReportModel(KaRangeKind kind, McdModel* model) {
  KaRangeReport report;
  report.kind = kind;
  report.model = model;
  report.body = model ? model->body : nullptr;
  KaReportRange(report, model ? &model->reported : nullptr);
}
// The bits live in the universe, so a kind is told once for the whole world, whichever setting
// caused it. Without a universe every call is told.
void ReportWorld(const MdtWorld* world, KaRangeKind kind, bool clamped = false) {
  KaRangeReport report;
  report.kind = kind;
  report.clamped = clamped;
  KaReportRange(report, world && world->universe ? &world->universe->reported : nullptr);
}

// A point or vector the library may take: finite, each part within the bound.
bool InRange3(float x, float y, float z, float bound) {
  return KaInRange(x, bound) && KaInRange(y, bound) && KaInRange(z, bound);
}

// Engine matrix (rows are the local axes, row 3 the position) from the library's rotation and position.
void ToMatrix(const dReal* rotation, const dReal* position, float out[16]) {
  // The library keeps a rotation in rows of four with the local axes as columns; the engine has
  // the axes as rows, so the indices are swapped: engine element 1 (row 0, column 1) comes from
  // library element 4.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i * 4 + j] = static_cast<float>(rotation[j * 4 + i]);
    out[i * 4 + 3] = 0;
  }
  out[12] = static_cast<float>(position[0]);
  out[13] = static_cast<float>(position[1]);
  out[14] = static_cast<float>(position[2]);
  out[15] = 1;
}
void ToRotation(const float m[16], dMatrix3 rotation) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) rotation[j * 4 + i] = m[i * 4 + j];
    rotation[i * 4 + 3] = 0;
  }
}
void Identity(float out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// v (body frame) turned into the world frame by the body's rotation.
void ToWorld(dBodyID id, const float v[3], dReal out[3]) {
  dVector3 result;
  dBodyVectorToWorld(id, v[0], v[1], v[2], result);
  out[0] = result[0];
  out[1] = result[1];
  out[2] = result[2];
}

// Places a bound model's shape at the body frame: the library's body sits at the centre of mass.
void PlaceOnBody(McdModel* model) {
  if (!model->geom || !model->body) return;
  // Both vectors are in the body's frame: a hull centred at z 2, on a body whose centre of mass is
  // at z 0.5, sits 1.5 above the library's body. Without the offset the shape would stand away
  // from its model by that difference.
  const float* c = model->body->centerOfMass;
  const float* s = model->geometry->center;
  const float offset[3] = {s[0] - c[0], s[1] - c[1], s[2] - c[2]};
  if (offset[0] == 0 && offset[1] == 0 && offset[2] == 0) {
    dGeomClearOffset(model->geom);
  } else {
    dGeomSetOffsetPosition(model->geom, offset[0], offset[1], offset[2]);
  }
}

// Whether the matrix may place a shape: finite, its position within the world's extent.
// The rotation rows may carry a scale, never one that makes a shape larger than the world.
bool PlacementInRange(const float m[16]) {
  constexpr float kLargestAxis = 100.0f;
  // The first twelve elements are the three axis rows with their fourth column; the position row
  // has a bound of its own.
  for (int i = 0; i < 12; ++i)
    if (!KaInRange(m[i], kLargestAxis)) return false;
  return InRange3(m[12], m[13], m[14], kKaWorldExtent);
}

// Places a bodyless model's shape by the matrix; a matrix out of the range leaves it where it was.
void PlaceAt(McdModel* model, const float m[16]) {
  if (!PlacementInRange(m)) {
    ReportModel(KA_RANGE_POSITION, model);
    return;
  }
  dMatrix3 rotation;
  ToRotation(m, rotation);
  dGeomSetRotation(model->geom, rotation);
  const float* c = model->geometry->center;
  float p[3];
  // Turns the shape's centre by the matrix rows and adds it to the position, as the library's hull
  // is built around its own origin and not the geometry's.
  for (int k = 0; k < 3; ++k) p[k] = m[12 + k] + c[0] * m[k] + c[1] * m[4 + k] + c[2] * m[8 + k];
  dGeomSetPosition(model->geom, p[0], p[1], p[2]);
}

void PlaceFromMatrix(McdModel* model) {
  // Does nothing for a model on a body, where the body decides the place. Without a matrix the
  // shape goes to the origin, unrotated.
  if (!model->geom || model->body) return;
  float m[16];
  if (model->transform) {
    std::memcpy(m, model->transform, sizeof m);
  } else {
    Identity(m);
  }
  PlaceAt(model, m);
}

dGeomID MakeGeom(McdGeometry* g) {
  switch (g->type) {
    case MCD_BOX:
      // Every shape is created outside any space; McdSpaceInsertModel puts it into one.
      return dCreateBox(nullptr, g->size[0], g->size[1], g->size[2]);
    case MCD_SPHERE:
      return dCreateSphere(nullptr, g->size[0]);
    case MCD_CYLINDER:
      return dCreateCylinder(nullptr, g->size[0], g->size[1]);
    case MCD_CAPSULE:
      return dCreateCapsule(nullptr, g->size[0], g->size[1]);
    case MCD_CONVEX:
      // Planes take four numbers each and points three. The library keeps the three array
      // pointers, so the geometry must outlive the shape.
      return dCreateConvex(nullptr, g->planes.data(), static_cast<unsigned>(g->planes.size() / 4),
                           g->points.data(), static_cast<unsigned>(g->points.size() / 3), g->polygons.data());
    case MCD_TRIANGLE_LIST: {
      dGeomID geom = dCreateTriMesh(nullptr, g->meshData, nullptr, nullptr, nullptr);
      if (g->filter) {
        dGeomTriMeshSetCallback(geom, [](dGeomID mesh, dGeomID other, int triangle) -> int {
          // The library's callback carries no user pointer of its own, so the filter is reached
          // through the model that McdModelSetGeometry stores as the shape's data.
          auto* model = static_cast<McdModel*>(dGeomGetData(mesh));
          auto* otherModel = static_cast<McdModel*>(dGeomGetData(other));
          McdGeometry* geometry = model->geometry;
          return geometry->filter(model, otherModel, triangle, geometry->filterUser) ? 1 : 0;
        });
      }
      return geom;
    }
  }
  return nullptr;
}

McdGeometry* NewGeometry(McdGeometryType type) {
  auto* g = new McdGeometry();
  g->type = type;
  ++gGeometryCount;
  return g;
}

void FreeGeometry(McdGeometry* g) {
  // The library's mesh data points into the geometry's vectors, so it goes before them.
  if (g->meshData) dGeomTriMeshDataDestroy(g->meshData);
  delete g;
  --gGeometryCount;
}

void BoundsOfVertices(McdGeometry* g, const float* v, int32_t count) {
  // Starts from the first vertex and not from zero, so that a mesh away from the origin gets tight
  // bounds; an empty list gives zeros.
  for (int k = 0; k < 3; ++k) {
    g->bounds[k] = count > 0 ? v[k] : 0;
    g->bounds[k + 3] = count > 0 ? v[k] : 0;
  }
  for (int32_t i = 1; i < count; ++i) {
    for (int k = 0; k < 3; ++k) {
      g->bounds[k] = std::min(g->bounds[k], v[i * 3 + k]);
      g->bounds[k + 3] = std::max(g->bounds[k + 3], v[i * 3 + k]);
    }
  }
}

// Volume, centre of mass and inertia about it (density 1) of a closed triangle mesh, from the signed
// tetrahedra between the origin and each triangle.
bool MeshMassProperties(const std::vector<float>& v, const std::vector<dTriIndex>& t, float com[3],
                        float inertia[9], float* volume) {
  // Triangles wound counter-clockwise from outside make the signed volumes add up. For the
  // tetrahedron of the origin and the three unit points, det is 1 for the slanted face and 0 for
  // the others: the volume is 1/6 and each centre sum 1/24, which divided by the volume gives
  // 0.25.
  double vol = 0, c[3] = {0, 0, 0}, cov[3][3] = {};
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    const float* a = &v[t[i] * 3];
    const float* b = &v[t[i + 1] * 3];
    const float* d = &v[t[i + 2] * 3];
    const double det = a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
                       a[2] * (b[0] * d[1] - b[1] * d[0]);
    vol += det / 6.0;
    for (int k = 0; k < 3; ++k) c[k] += det / 24.0 * (a[k] + b[k] + d[k]);
    // The covariance of the tetrahedron (0, a, b, d): det / 120 * (sum of x x^T + (sum x)(sum x)^T).
    for (int r = 0; r < 3; ++r) {
      for (int s = 0; s < 3; ++s) {
        const double sum = (a[r] + b[r] + d[r]) * (a[s] + b[s] + d[s]);
        cov[r][s] += det / 120.0 * (a[r] * a[s] + b[r] * b[s] + d[r] * d[s] + sum);
      }
    }
  }
  // A flat or inside-out mesh has no positive signed volume and is refused here; the negated test
  // refuses NaN too.
  if (!(vol > 1e-12)) return false;
  for (int k = 0; k < 3; ++k) c[k] /= vol;
  // Moves the covariance from the origin to the centre of mass (the parallel axis rule). The
  // inertia is then the trace on the diagonal minus the covariance.
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s) cov[r][s] -= vol * c[r] * c[s];
  const double trace = cov[0][0] + cov[1][1] + cov[2][2];
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s) inertia[r * 3 + s] = static_cast<float>((r == s ? trace : 0.0) - cov[r][s]);
  for (int k = 0; k < 3; ++k) com[k] = static_cast<float>(c[k]);
  *volume = static_cast<float>(vol);
  return true;
}

// Runs when a mass or an inertia is set, so a changed clamp does not reach existing bodies until
// one of theirs is set again.
void ClampMassAndInertia(const MdtWorld* world, dMass& mass) {
  const MstUniverse* u = world->universe;
  if (world->massClamp > 0) {
    mass.mass = std::clamp<dReal>(mass.mass, 1.0 / world->massClamp, world->massClamp);
  }
  if (world->inertiaClamp > 0) {
    // The bounds carry the units of inertia, length squared times mass: with s = 2 and a clamp of
    // 10, the diagonal terms stay between 0.2 and 20.
    const dReal s = dReal(u->limits.lengthScale) * u->limits.lengthScale * u->limits.massScale;
    for (int k = 0; k < 3; ++k) {
      dReal& term = mass.I[k * 4 + k];
      term = std::clamp<dReal>(term, s / world->inertiaClamp, s * world->inertiaClamp);
    }
  }
}

// ODE aborts on a mass it does not accept: a mass above 0 and an inertia tensor that is symmetric and
// positive definite. Values from outside (a savegame) are made so: the lower triangle is mirrored, and a
// tensor that is still refused becomes a diagonal one.
void MakeValid(dMass& mass) {
  if (!(mass.mass > 0) || !std::isfinite(mass.mass)) mass.mass = 1;
  // The library's body sits at its own centre of mass, so the centre in the struct must be zero.
  // The tensor is stored in rows of four, which makes elements 4, 8 and 9 the lower triangle that
  // is copied to 1, 2 and 6.
  dSetZero(mass.c, 4);
  dReal* I = mass.I;
  I[1] = I[4];
  I[2] = I[8];
  I[6] = I[9];
  bool finite = true;
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s) finite = finite && std::isfinite(I[r * 4 + s]);
  if (finite && dMassCheck(&mass)) return;
  // Keeps the usable diagonal terms and replaces the others: a diagonal of 2, -1, 5 becomes 2,
  // 0.001, 5, with zeros off it.
  for (int r = 0; r < 3; ++r) {
    for (int s = 0; s < 3; ++s) {
      dReal& term = mass.I[r * 4 + s];
      if (r != s)
        term = 0;
      else if (!(term > 1e-6) || !std::isfinite(term) || term > 1e12)
        term = 1e-3;
    }
  }
}

// A model without a body, or on an enabled one, is active unless it is frozen; freezing overrides
// an awake body.
bool IsActive(const McdModel* m) {
  if (m->frozen) return false;
  return !(m->body && !dBodyIsEnabled(m->body->id));
}

// The table holds one triangle of a symmetric matrix, so the two types are ordered before the bit
// is found. Types 3 and 8 give 3 + 8 * 9 / 2 = 39, which is bit 7 of the second word, table[3].
// Types or bits beyond the table do not keep a pair apart.
bool TableKeepsApart(const int32_t* table, int32_t a, int32_t b) {
  if (!table) return false;
  const int32_t types = table[0];
  if (a < 0 || b < 0 || a >= types || b >= types) return false;
  const int32_t i = std::min(a, b), j = std::max(a, b);
  const int32_t bit = i + j * (j + 1) / 2;
  if (bit / 32 >= table[1]) return false;
  return (static_cast<uint32_t>(table[2 + bit / 32]) >> (bit % 32)) & 1u;
}

void EraseDisabled(McdModel* model, McdModel* partner) {
  auto& list = model->disabled;
  list.erase(std::remove(list.begin(), list.end(), partner), list.end());
}

// Takes this model out of each partner's list before clearing its own; otherwise a partner would
// keep a pointer to a model that may be gone. EraseDisabled changes only the partner's list, so
// the one being walked stays put.
void DropAllDisabled(McdModel* model) {
  for (McdModel* partner : model->disabled) EraseDisabled(partner, model);
  model->disabled.clear();
}

constexpr int kMaxContactsPerPair = 16;

void CollidePair(MstBridge* bridge, McdModel* a, McdModel* b);

// A sleeping body starts to rest anew when it wakes.
void EnableBody(MdtBody* body) {
  // A body that is already awake keeps its rest time, so enabling it again and again does not hold
  // off its sleep.
  if (!dBodyIsEnabled(body->id)) {
    body->idleTime = 0;
    std::memset(body->lastLinear, 0, sizeof body->lastLinear);
    std::memset(body->lastAngular, 0, sizeof body->lastAngular);
  }
  dBodyEnable(body->id);
}

// A contact reaches a sleeping body: it wakes with the bodies that joints hold to it, before the step, and
// their models are met with the resting ones they were not tested against (the pass skips pairs of two
// resting models), so that a woken box stands on what it rested on.
void WakeForContact(MstBridge* bridge, MdtBody* body) {
  if (!body || dBodyIsEnabled(body->id)) return;
  // Walks outward along the joints with a stack. Each body is enabled before it is pushed, so a
  // ring of jointed bodies is visited once and the loop ends.
  std::vector<MdtBody*> stack{body};
  EnableBody(body);
  while (!stack.empty()) {
    MdtBody* b = stack.back();
    stack.pop_back();
    // The models wait in a list, which MeetWoken works through once the library's own pass over
    // the space has ended.
    for (McdModel* model : b->models)
      if (model->space && model->geom) bridge->woken.push_back(model);
    for (MdtConstraint* c : KaWorldConstraints(b->world)) {
      MdtBody* x = nullptr;
      MdtBody* y = nullptr;
      if (!KaConstraintBodiesIfEnabled(c, x, y) || (x != b && y != b)) continue;
      MdtBody* other = x == b ? y : x;
      if (dBodyIsEnabled(other->id)) continue;
      EnableBody(other);
      stack.push_back(other);
    }
  }
}

void WokenNearCallback(void* data, dGeomID g1, dGeomID g2) {
  auto* pair = static_cast<std::pair<MstBridge*, McdModel*>*>(data);
  auto* a = static_cast<McdModel*>(dGeomGetData(g1));
  auto* b = static_cast<McdModel*>(dGeomGetData(g2));
  McdModel* woken = pair->second;
  // The library may give the two shapes in either order. Only resting partners are met: a model
  // awake during the full pass was tested against this one there, and a second test would double
  // their contacts.
  McdModel* other = a == woken ? b : a;
  if (!other || other == woken || !other->space || other->space != woken->space || IsActive(other)) return;
  if (TableKeepsApart(woken->space->pairTable, woken->type, other->type) ||
      McdSpaceIsPairDisabled(woken, other))
    return;
  if (woken->body && woken->body == other->body) return;
  McdSpace* space = woken->space;
  if (static_cast<int32_t>(space->pairs.size()) < space->universe->limits.spacePairs)
    space->pairs.emplace_back(woken, other);
  CollidePair(pair->first, woken, other);
}

// Meets every woken model with the resting ones; waking spreads through the contacts this makes.
void MeetWoken(MstBridge* bridge) {
  // CollidePair may wake more bodies and append to this list while it is walked, so the loop uses
  // an index, rereads the size and copies the pointer out first.
  for (size_t i = 0; i < bridge->woken.size(); ++i) {
    McdModel* model = bridge->woken[i];
    if (!model->space || !model->geom) continue;
    std::pair<MstBridge*, McdModel*> pair{bridge, model};
    // The library accepts a space in place of a shape, so this tests one model against all the
    // shapes in it.
    dSpaceCollide2(model->geom, reinterpret_cast<dGeomID>(model->space->id), &pair, WokenNearCallback);
  }
  bridge->woken.clear();
}

void NearCallback(void* data, dGeomID g1, dGeomID g2) {
  auto* space = static_cast<McdSpace*>(data);
  auto* a = static_cast<McdModel*>(dGeomGetData(g1));
  auto* b = static_cast<McdModel*>(dGeomGetData(g2));
  if (!a || !b || a == b) return;
  if (!McdSpacePairMayCollide(a, b)) return;
  // The recorded list is capped by the limits, but a pair beyond the cap still collides.
  if (static_cast<int32_t>(space->pairs.size()) < space->universe->limits.spacePairs)
    space->pairs.emplace_back(a, b);
  CollidePair(&space->universe->bridge, a, b);
}

void CollidePair(MstBridge* bridge, McdModel* a, McdModel* b) {
  // A pair with a callback comes in the order of the callback's materials.
  MstPerPairCallback callback = nullptr;
  const int32_t limit = bridge->materialLimit;
  // Materials outside the table have no callback. The swap puts the model with the callback's
  // first material in front before the shapes are tested, so that normals and bodies follow the
  // same order.
  if (a->material >= 0 && b->material >= 0 && a->material < limit && b->material < limit) {
    const int32_t at = a->material * limit + b->material;
    callback = bridge->callbacks[at];
    if (callback && bridge->callbackFirst[at] != a->material) std::swap(a, b);
  }
  dContactGeom raw[kMaxContactsPerPair];
  // Finds at most 16 contacts. The library's normal points into the first shape and its depth is
  // positive when they overlap, so the separation below is the depth negated.
  const int n = dCollide(a->geom, b->geom, kMaxContactsPerPair, raw, sizeof(dContactGeom));
  if (n <= 0) return;
  McdContact contacts[kMaxContactsPerPair];
  MdtContact solver[kMaxContactsPerPair];
  const MdtContactParams* params = MstBridgeGetContactParams(bridge, a->material, b->material);
  McdIntersectResult result{a, b, contacts, n, {0, 0, 0}, true};
  for (int i = 0; i < n; ++i) {
    McdContact& c = contacts[i];
    for (int k = 0; k < 3; ++k) {
      c.position[k] = static_cast<float>(raw[i].pos[k]);
      c.normal[k] = static_cast<float>(raw[i].normal[k]);
    }
    c.separation = static_cast<float>(-raw[i].depth);
    const float squared = c.normal[0] * c.normal[0] + c.normal[1] * c.normal[1] + c.normal[2] * c.normal[2];
    // A squared length below 0.99 marks a normal that is not a unit vector; the repair function
    // gets it in place, before the average is taken.
    if (squared < 0.99f && bridge->repair) bridge->repair(a, b, squared, c.normal);
    for (int k = 0; k < 3; ++k) result.normal[k] += c.normal[k];
  }
  // Brings the summed normals to unit length. When they cancel, as two opposite ones do, the
  // result is zero instead of a division by almost nothing.
  const float length = Length3(result.normal);
  for (int k = 0; k < 3; ++k) result.normal[k] = length > 1e-6f ? result.normal[k] / length : 0.0f;
  for (int i = 0; i < n; ++i) {
    std::memcpy(solver[i].position, contacts[i].position, sizeof solver[i].position);
    std::memcpy(solver[i].normal, contacts[i].normal, sizeof solver[i].normal);
    solver[i].penetration = -contacts[i].separation;
    // Each contact gets its own copy of the pair's parameters, so the callback can change one
    // contact without touching the material table. Materials not handed out yet give the defaults.
    solver[i].params = params ? *params : MdtContactParams{};
  }
  // The callback can edit these contacts or lower the count, and the joints below are made from
  // what it leaves. When it returns false the pair makes no joints and wakes nobody.
  MdtContactGroup group{a->body, b->body, solver, n};
  if (callback && !callback(&result, &group)) return;
  dBodyID b1 = a->body ? a->body->id : nullptr;
  dBodyID b2 = b->body ? b->body->id : nullptr;
  if (!b1 && !b2) return;
  MdtWorld& world = bridge->universe->world;
  const int count = std::clamp(group.count, 0, n);
  // Recorded once for the pair, so that SleepRestingIslands can still join the two bodies into an
  // island after the contact joints are gone.
  if (count > 0 && a->body && b->body) world.touching.emplace_back(a->body, b->body);
  for (int i = 0; i < count; ++i) {
    if (world.contactJoints >= bridge->universe->limits.constraints) return;
    const MdtContact& s = solver[i];
    dContact c;
    // The library reads an optional surface value only when its mode bit is set, so each one below
    // brings its bit along.
    std::memset(&c, 0, sizeof c);
    for (int k = 0; k < 3; ++k) {
      c.geom.pos[k] = s.position[k];
      c.geom.normal[k] = s.normal[k];
    }
    c.geom.depth = s.penetration;
    c.geom.g1 = a->geom;
    c.geom.g2 = b->geom;
    const MdtContactParams& p = s.params;
    c.surface.mode = 0;
    c.surface.mu = p.type == MDT_CONTACT_FRICTIONLESS ? 0 : p.friction;
    if (p.type == MDT_CONTACT_FRICTION_1D) {
      c.surface.mode |= dContactMu2;
      c.surface.mu2 = 0;
    }
    if (p.restitution > 0) {
      c.surface.mode |= dContactBounce;
      c.surface.bounce = std::min(p.restitution, 1.0f);
      c.surface.bounce_vel = 0.05;
    }
    if (p.softness > 0) {
      c.surface.mode |= dContactSoftCFM;
      c.surface.soft_cfm = p.softness;
    }
    if (p.primarySlip > 0) {
      c.surface.mode |= dContactSlip1;
      c.surface.slip1 = p.primarySlip;
    }
    if (p.secondarySlip > 0) {
      c.surface.mode |= dContactSlip2;
      c.surface.slip2 = p.secondarySlip;
    }
    if (p.hasPrimaryDirection) {
      c.surface.mode |= dContactFDir1;
      for (int k = 0; k < 3; ++k) c.fdir1[k] = p.primaryDirection[k];
    }
    // The joint belongs to the contact group and is freed with it at the end of the step. A null
    // body ties that side to the fixed world.
    dJointID joint = dJointCreateContact(world.id, world.contacts, &c);
    dJointAttach(joint, b1, b2);
    ++world.contactJoints;
  }
  if (count > 0) {
    WakeForContact(bridge, a->body);
    WakeForContact(bridge, b->body);
  }
}

}  // namespace

// ---- process and thread ----------------------------------------------------------------------------

void KaAttachThread() {
  // The library needs data of its own in every thread that collides, so the collision passes and
  // the step call this themselves.
  StartLibrary();
  dAllocateODEDataForThread(dAllocateMaskAll);
}

void KaSetMessageHandlers(KaMessageHandler warning, KaMessageHandler error, KaMessageHandler debug) {
  StartLibrary();
  gWarningHandler = warning;
  gErrorHandler = error;
  gDebugHandler = debug;
  // A null handler brings back the library's default behaviour for that channel.
  dSetMessageHandler(warning ? OnWarning : nullptr);
  dSetErrorHandler(error ? OnError : nullptr);
  dSetDebugHandler(debug ? OnDebug : nullptr);
}

// ---- the range of values ---------------------------------------------------------------------------

const char* KaRangeKindName(KaRangeKind kind) {
  switch (kind) {
    case KA_RANGE_POSITION:
      return "position";
    case KA_RANGE_ROTATION:
      return "rotation";
    case KA_RANGE_VELOCITY:
      return "velocity";
    case KA_RANGE_ANGULAR:
      return "angular velocity";
    case KA_RANGE_FORCE:
      return "force";
    case KA_RANGE_MASS:
      return "mass";
    case KA_RANGE_JOINT:
      return "joint value";
    case KA_RANGE_JOINT_BODIES:
      return "joint bodies";
    case KA_RANGE_GEOMETRY:
      return "shape size";
    case KA_RANGE_WORLD:
      return "world value";
    default:
      return "value";
  }
}

void KaSetRangeHandler(KaRangeHandler handler) {
  gRangeHandler = handler;
}

void KaReportRange(const KaRangeReport& report, uint32_t* reported) {
  // One bit for each kind: when it is already set, the kind has been told and the report is
  // dropped. A null bit set lets every report through. The bit is set even when no handler is
  // installed, so a later handler does not hear of that kind again.
  const uint32_t bit = 1u << (static_cast<uint32_t>(report.kind) & 31u);
  if (reported) {
    if (*reported & bit) return;
    *reported |= bit;
  }
  if (gRangeHandler) gRangeHandler(report);
}

bool KaInRange(float value, float bound) {
  // NaN and infinity fail the first test; a value equal to the bound, of either sign, passes.
  return std::isfinite(value) && std::fabs(value) <= bound;
}

bool KaInRange3(const float v[3], float bound) {
  return KaInRange(v[0], bound) && KaInRange(v[1], bound) && KaInRange(v[2], bound);
}

// ---- universe --------------------------------------------------------------------------------------

uint32_t KaGetRandomSeed() {
  return static_cast<uint32_t>(dRandGetSeed());
}

void KaSetRandomSeed(uint32_t seed) {
  dRandSetSeed(seed);
}

MstUniverse* MstUniverseCreate(const KaUniverseLimits& limits) {
  KaAttachThread();
  auto* u = new MstUniverse();
  u->limits = limits;
  u->world.universe = u;
  // ODE's solver shuffles its constraints with one process-wide generator: every world starts it from
  // the same seed, so that a scene runs the same in every world of a process.
  dRandSetSeed(0);
  u->world.id = dWorldCreate();
  u->world.contacts = dJointGroupCreate(0);
  u->space.universe = u;
  u->space.id = dHashSpaceCreate(nullptr);
  // Cleanup is off because the shapes belong to their models: destroying the space must not
  // destroy them.
  dSpaceSetCleanup(u->space.id, 0);
  u->bridge.universe = u;
  u->bridge.materialLimit = std::max(1, limits.materials);
  const size_t cells = static_cast<size_t>(u->bridge.materialLimit) * u->bridge.materialLimit;
  u->bridge.params.assign(cells, MdtContactParams{});
  u->bridge.callbacks.assign(cells, nullptr);
  u->bridge.callbackFirst.assign(cells, 0);
  // The setters push the struct's defaults into the library, so that both sides begin with the
  // same values.
  MdtWorldSetEpsilon(&u->world, u->world.epsilon);
  MdtWorldSetGamma(&u->world, u->world.gamma);
  MdtWorldSetMaxLCPIterations(&u->world, u->world.iterations);
  dWorldSetGravity(u->world.id, 0, 0, 0);
  return u;
}

void MstUniverseDestroy(MstUniverse* u) {
  if (!u) return;
  // The models belong to their owners and live on, so they are only taken out of the space here.
  // Constraints go next, then the bodies, and last the library's objects that held them.
  for (McdModel* model : u->space.models) {
    dSpaceRemove(u->space.id, model->geom);
    DropAllDisabled(model);
    model->space = nullptr;
    model->index = -1;
    model->type = -1;
  }
  u->space.models.clear();
  KaConstraintsDestroyAll(&u->world);
  while (!u->world.bodies.empty()) MdtBodyDestroy(u->world.bodies.back());
  dJointGroupDestroy(u->world.contacts);
  dSpaceDestroy(u->space.id);
  dWorldDestroy(u->world.id);
  delete u;
}

// World, space and bridge are members of the universe: their addresses stay fixed for its life,
// and callers must not delete them.
MdtWorld* MstUniverseGetWorld(MstUniverse* u) {
  return &u->world;
}
McdSpace* MstUniverseGetSpace(MstUniverse* u) {
  return &u->space;
}
MstBridge* MstUniverseGetBridge(MstUniverse* u) {
  return &u->bridge;
}
const KaUniverseLimits& MstUniverseGetLimits(const MstUniverse* u) {
  return u->limits;
}

// The order matters: moved models are refreshed first, so that contacts are found at the current
// places; the pass then makes the contact joints, and the step uses them up.
void MstUniverseStep(MstUniverse* u, float seconds) {
  MstSpaceUpdateAll(&u->space);
  MstBridgeCollide(&u->bridge);
  MdtWorldStep(&u->world, seconds);
}

void MstSpaceUpdateAll(McdSpace* space) {
  for (size_t i = 0; i < space->models.size(); ++i) {
    McdModel* model = space->models[i];
    // A resting model without a body stays where it was put (McdSpaceUpdateModel moves it).
    if (!model->body && model->frozen) continue;
    McdModelUpdate(model);
  }
}

namespace {

void ModelNearCallback(void* data, dGeomID g1, dGeomID g2) {
  auto* bridge = static_cast<MstBridge*>(data);
  auto* a = static_cast<McdModel*>(dGeomGetData(g1));
  auto* b = static_cast<McdModel*>(dGeomGetData(g2));
  if (!a || !b || a == b || !a->space || a->space != b->space) return;
  // Resting models are met too: the pass is asked for this one model.
  if (TableKeepsApart(a->space->pairTable, a->type, b->type) || McdSpaceIsPairDisabled(a, b)) return;
  if (a->body && a->body == b->body) return;
  CollidePair(bridge, a, b);
}

}  // namespace

// Adds the contacts of one model to those already waiting for the next step and, unlike the full
// pass, does not clear the recorded pairs. A model outside a space is ignored.
void MstBridgeCollideModel(MstBridge* bridge, McdModel* model) {
  KaAttachThread();
  if (!bridge || !model || !model->geom || !model->space) return;
  dSpaceCollide2(model->geom, reinterpret_cast<dGeomID>(model->space->id), bridge, ModelNearCallback);
  MeetWoken(bridge);
}

void MstBridgeCollide(MstBridge* bridge) {
  KaAttachThread();
  McdSpace& space = bridge->universe->space;
  space.pairs.clear();
  dSpaceCollide(space.id, &space, NearCallback);
  MeetWoken(bridge);
}

// ---- world -----------------------------------------------------------------------------------------

void MdtWorldSetGravity(MdtWorld* w, float x, float y, float z) {
  // A refused value leaves the old gravity in force, both here and in the library.
  if (!InRange3(x, y, z, kKaLargestAcceleration)) return ReportWorld(w, KA_RANGE_WORLD);
  w->gravity[0] = x;
  w->gravity[1] = y;
  w->gravity[2] = z;
  dWorldSetGravity(w->id, x, y, z);
}
void MdtWorldGetGravity(const MdtWorld* w, float out[3]) {
  std::memcpy(out, w->gravity, sizeof w->gravity);
}
void MdtWorldSetAutoDisable(MdtWorld* w, bool enabled) {
  // Only this flag changes: the library's automatic sleep is switched off for each body in
  // MdtBodyCreate, and MdtWorldStep decides about rest.
  w->autoDisable = enabled;
}
bool MdtWorldGetAutoDisable(const MdtWorld* w) {
  return w->autoDisable;
}
void MdtWorldSetAutoDisableTime(MdtWorld* w, float seconds) {
  if (!KaInRange(seconds, kKaLargestParameter)) return ReportWorld(w, KA_RANGE_WORLD);
  w->autoDisableTime = seconds;
}
void MdtWorldSetAutoDisableThresholds(MdtWorld* w, float velocity, float angularVelocity, float acceleration,
                                      float angularAcceleration) {
  // All four are checked before one is stored, so a refusal leaves the whole set as it was. They
  // are compared with squares: 0.01 for the velocity means slower than 0.1.
  for (const float v : {velocity, angularVelocity, acceleration, angularAcceleration})
    if (!KaInRange(v, kKaLargestParameter)) return ReportWorld(w, KA_RANGE_WORLD);
  w->thresholds[0] = velocity;
  w->thresholds[1] = angularVelocity;
  w->thresholds[2] = acceleration;
  w->thresholds[3] = angularAcceleration;
}
void MdtWorldSetMassClamp(MdtWorld* w, float clamp) {
  if (!KaInRange(clamp, kKaLargestParameter)) return ReportWorld(w, KA_RANGE_WORLD);
  w->massClamp = clamp;
}
float MdtWorldGetMassClamp(const MdtWorld* w) {
  return w->massClamp;
}
void MdtWorldSetInertiaClamp(MdtWorld* w, float clamp) {
  if (!KaInRange(clamp, kKaLargestParameter)) return ReportWorld(w, KA_RANGE_WORLD);
  w->inertiaClamp = clamp;
}
float MdtWorldGetInertiaClamp(const MdtWorld* w) {
  return w->inertiaClamp;
}
void MdtWorldSetSolver(MdtWorld*, int32_t) {}
// The force mixing and the error reduction that the library can take; iterations up to 10000.
// The kit's solver iterations are those of a pivoting solver, each of which settles a whole constraint;
// the library's solver sweeps every constraint once per iteration and needs several sweeps for one such
// step: with one sweep per iteration a stack of five boxes slides apart and topples within seconds.
constexpr int32_t kSweepsPerIteration = 4;
void MdtWorldSetEpsilon(MdtWorld* w, float epsilon) {
  if (!(epsilon >= 0.0f && epsilon <= 1.0f)) return ReportWorld(w, KA_RANGE_WORLD);
  w->epsilon = epsilon;
  dWorldSetCFM(w->id, epsilon);
}
void MdtWorldSetGamma(MdtWorld* w, float gamma) {
  if (!(gamma >= 0.0f && gamma <= 1.0f)) return ReportWorld(w, KA_RANGE_WORLD);
  w->gamma = gamma;
  dWorldSetERP(w->id, gamma);
}
void MdtWorldSetMaxLCPIterations(MdtWorld* w, int32_t iterations) {
  if (iterations > 10000) ReportWorld(w, KA_RANGE_WORLD, true);
  // Too many iterations are cut and reported; fewer than one are raised to one without a report.
  // The default of 10 becomes 40 sweeps of the library.
  w->iterations = std::clamp(iterations, 1, 10000);
  dWorldSetQuickStepNumIterations(w->id, w->iterations * kSweepsPerIteration);
}
float MdtWorldGetEpsilon(const MdtWorld* w) {
  return w->epsilon;
}
float MdtWorldGetGamma(const MdtWorld* w) {
  return w->gamma;
}
int32_t MdtWorldGetMaxLCPIterations(const MdtWorld* w) {
  return w->iterations;
}
int32_t MdtWorldGetBodyCount(const MdtWorld* w) {
  return static_cast<int32_t>(w->bodies.size());
}
int32_t MdtWorldGetEnabledBodyCount(const MdtWorld* w) {
  int32_t count = 0;
  for (const MdtBody* body : w->bodies) count += dBodyIsEnabled(body->id) ? 1 : 0;
  return count;
}
void MdtWorldSetSimErrorHandler(MdtWorld* w, MdtSimErrorHandler handler, void* user) {
  w->simError = handler;
  w->simErrorUser = user;
}

namespace {

// The body's place now, to put it back when a step breaks it.
void RememberPlace(MdtBody* body) {
  // Stores the library's own position (the centre of mass) and quaternion, not the caller's frame,
  // so that PutBack can return them unconverted.
  const dReal* p = dBodyGetPosition(body->id);
  const dReal* q = dBodyGetQuaternion(body->id);
  for (int k = 0; k < 3; ++k) body->before[k] = p[k];
  for (int k = 0; k < 4; ++k) body->before[3 + k] = q[k];
}

// Before a step of `seconds`: the velocities within the largest speeds, and the accumulated force and
// torque within what may change them by as much over the step.
void KeepInRange(MdtBody* body, float seconds) {
  const dReal* v = dBodyGetLinearVel(body->id);
  const dReal* a = dBodyGetAngularVel(body->id);
  const dReal* f = dBodyGetForce(body->id);
  const dReal* t = dBodyGetTorque(body->id);
  const auto length = [](const dReal* x) { return std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]); };
  const auto clamp = [&](const dReal* x, dReal largest, auto set, KaRangeKind kind) {
    const dReal l = length(x);
    if (l <= largest) return;
    // A vector over the limit is scaled as a whole, which keeps its direction: at twice the limit
    // each part is halved.
    const dReal scale = std::isfinite(l) ? largest / l : 0;
    set(body->id, x[0] * scale, x[1] * scale, x[2] * scale);
    Report(kind, body, true);
  };
  clamp(v, kKaLargestSpeed, dBodySetLinearVel, KA_RANGE_VELOCITY);
  clamp(a, kKaLargestAngularSpeed, dBodySetAngularVel, KA_RANGE_ANGULAR);
  dMass m;
  dBodyGetMass(body->id, &m);
  // Over the step a force may change the speed by the largest speed at most, which gives F = m * v
  // / t. The torque uses the largest diagonal inertia, so its bound is the widest of the three
  // axes.
  const dReal inertia = std::max({m.I[0], m.I[5], m.I[10]});
  clamp(f, m.mass * kKaLargestSpeed / seconds, dBodySetForce, KA_RANGE_FORCE);
  clamp(t, inertia * kKaLargestAngularSpeed / seconds, dBodySetTorque, KA_RANGE_FORCE);
}

// Whether the step left the body where the library can go on with it.
bool PlaceInRange(const MdtBody* body) {
  const dReal* p = dBodyGetPosition(body->id);
  const dReal* q = dBodyGetQuaternion(body->id);
  const dReal* v = dBodyGetLinearVel(body->id);
  const dReal* a = dBodyGetAngularVel(body->id);
  // The velocities must be finite too, since the next step would turn a bad one into a bad place.
  if (!Finite3(p) || !Finite3(q) || !std::isfinite(q[3]) || !Finite3(v) || !Finite3(a)) return false;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(p[k]) > kKaWorldExtent) return false;
  return true;
}

// The bodies that joints and this step's contacts hold together go to sleep together, once each of them
// has rested for the time window: a stack sleeps when its top has stopped too, a car with its wheels.
// (The library wakes a sleeping body that an awake one touches or holds.)
void SleepRestingIslands(MdtWorld* w) {
  const size_t n = w->bodies.size();
  // A union-find over body indices: every body starts as its own island, and `root` shortens the
  // path while it climbs. In a stack of bodies 0, 1 and 2 with the pairs (0, 1) and (1, 2), all
  // three end with one root.
  std::vector<int32_t> island(n);
  for (size_t i = 0; i < n; ++i) island[i] = static_cast<int32_t>(i);
  const auto root = [&](int32_t i) {
    while (island[i] != i) i = island[i] = island[island[i]];
    return i;
  };
  const auto join = [&](const MdtBody* x, const MdtBody* y) {
    if (!x || !y || x->world != w || y->world != w) return;
    island[root(x->index)] = root(y->index);
  };
  for (const auto& [x, y] : w->touching) join(x, y);
  for (MdtConstraint* c : KaWorldConstraints(w)) {
    MdtBody* x = nullptr;
    MdtBody* y = nullptr;
    if (KaConstraintBodiesIfEnabled(c, x, y)) join(x, y);
  }
  // An island rests when every enabled body in it has rested long enough.
  std::vector<uint8_t> awake(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const MdtBody* body = w->bodies[i];
    // A single enabled body that has not rested long enough marks its whole island; bodies already
    // asleep do not count against it.
    if (dBodyIsEnabled(body->id) && body->idleTime < w->autoDisableTime)
      awake[root(static_cast<int32_t>(i))] = 1;
  }
  for (size_t i = 0; i < n; ++i) {
    MdtBody* body = w->bodies[i];
    if (!dBodyIsEnabled(body->id) || awake[root(static_cast<int32_t>(i))]) continue;
    // The small velocity left below the thresholds is removed, so that the body does not creep on
    // when it wakes.
    dBodySetLinearVel(body->id, 0, 0, 0);
    dBodySetAngularVel(body->id, 0, 0, 0);
    dBodyDisable(body->id);
  }
}

// Back where it stood before the step, at rest.
void PutBack(MdtBody* body) {
  // Velocities, force and torque are cleared along with the move, as they may not be finite
  // either.
  dBodySetPosition(body->id, body->before[0], body->before[1], body->before[2]);
  dBodySetQuaternion(body->id, body->before + 3);
  dBodySetLinearVel(body->id, 0, 0, 0);
  dBodySetAngularVel(body->id, 0, 0, 0);
  dBodySetForce(body->id, 0, 0, 0);
  dBodySetTorque(body->id, 0, 0, 0);
}

}  // namespace

void MdtWorldStep(MdtWorld* w, float seconds) {
  KaAttachThread();
  // The negated test refuses NaN too. A refused step counts as 0 seconds: nothing moves, but
  // waiting contacts are still dropped and the models still updated. A negative step goes the same
  // way without a report.
  if (!(seconds <= kKaLongestStep)) {
    ReportWorld(w, KA_RANGE_WORLD);
    seconds = 0;
  }
  if (seconds > 0) {
    for (MdtBody* body : w->bodies) {
      // A disabled body may wake in the step (jointed to a moving one): every place is kept.
      RememberPlace(body);
      if (!dBodyIsEnabled(body->id)) continue;
      // Damping as a force proportional to the velocity over the step.
      if (body->linearDamping > 0) {
        const dReal* v = dBodyGetLinearVel(body->id);
        // Damping 2 over 0.1 seconds keeps 0.8 of the speed. With strong damping or a long step
        // the factor ends at 0 instead of reversing the motion.
        const dReal f = std::max<dReal>(0, 1 - body->linearDamping * seconds);
        dBodySetLinearVel(body->id, v[0] * f, v[1] * f, v[2] * f);
      }
      if (body->angularDamping > 0) {
        const dReal* v = dBodyGetAngularVel(body->id);
        const dReal f = std::max<dReal>(0, 1 - body->angularDamping * seconds);
        dBodySetAngularVel(body->id, v[0] * f, v[1] * f, v[2] * f);
      }
      // Comes after the damping, so that it checks the velocities the solver will start from.
      KeepInRange(body, seconds);
    }
    KaConstraintsBeforeStep(w, seconds);
    dWorldQuickStep(w->id, seconds);
  }
  // Done even when no time passes: the contacts were found for this step and must not act in the
  // next one.
  dJointGroupEmpty(w->contacts);
  w->contactJoints = 0;
  // Bodies that the step broke go back, then the resting ones go to sleep.
  for (size_t i = 0; i < w->bodies.size(); ++i) {
    MdtBody* body = w->bodies[i];
    if (!dBodyIsEnabled(body->id)) continue;
    const bool broken = !PlaceInRange(body);
    // Put back before the models are updated, so that no owner is shown the broken place.
    if (broken) PutBack(body);
    // The models that follow the body take its new place, then their owners are told.
    for (size_t m = 0; m < body->models.size(); ++m) {
      McdModel* model = body->models[m];
      McdModelUpdate(model);
      if (model->update) model->update(model);
    }
    if (broken) {
      // The handler is called last, when the models already show the restored place; a broken body
      // then skips the test for rest.
      if (w->simError) w->simError(body, w->simErrorUser);
      continue;
    }
    if (!w->autoDisable || !(seconds > 0)) continue;
    const dReal* v = dBodyGetLinearVel(body->id);
    const dReal* a = dBodyGetAngularVel(body->id);
    // The acceleration is the mean change of velocity since the body began to rest: the solver's
    // step-to-step noise on a resting stack is larger than the limits.
    float lin[3], ang[3], dl[3], da[3];
    // At idle time 0 the current velocity becomes the reference, so the acceleration comes out as
    // 0 in that step. Later the change is divided by the whole span of rest: 0.02 over 0.2 seconds
    // gives 0.1.
    const bool starting = body->idleTime <= 0;
    const float span = body->idleTime + seconds;
    for (int k = 0; k < 3; ++k) {
      lin[k] = static_cast<float>(v[k]);
      ang[k] = static_cast<float>(a[k]);
      if (starting) {
        body->lastLinear[k] = lin[k];
        body->lastAngular[k] = ang[k];
      }
      dl[k] = (lin[k] - body->lastLinear[k]) / span;
      da[k] = (ang[k] - body->lastAngular[k]) / span;
    }
    const bool resting = Squared3(lin) < w->thresholds[0] && Squared3(ang) < w->thresholds[1] &&
                         Squared3(dl) < w->thresholds[2] && Squared3(da) < w->thresholds[3];
    body->idleTime = resting ? body->idleTime + seconds : 0.0f;
  }
  // Runs after the loop, when every rest time is up to date, and needs `touching`, which is
  // cleared only afterwards.
  if (w->autoDisable && seconds > 0) SleepRestingIslands(w);
  w->touching.clear();
}

// ---- bodies ----------------------------------------------------------------------------------------

MdtBody* MdtBodyCreate(MdtWorld* w) {
  if (MdtWorldGetBodyCount(w) >= w->universe->limits.bodies) return nullptr;
  auto* body = new MdtBody();
  body->world = w;
  body->id = dBodyCreate(w->id);
  dBodySetData(body->id, body);
  // The library's own sleep is off, since SleepRestingIslands decides for whole islands.
  dBodySetAutoDisableFlag(body->id, 0);
  RememberPlace(body);
  body->index = static_cast<int32_t>(w->bodies.size());
  w->bodies.push_back(body);
  return body;
}

void MdtBodyDestroy(MdtBody* body) {
  if (!body) return;
  MdtWorld* w = body->world;
  // The models live on without the body. Each transform is read while the body still has a place,
  // and only then is the link cut; a caller's matrix turns from output into input and receives
  // that last placement.
  for (McdModel* model : body->models) {
    // The model keeps its last placement.
    float m[16];
    McdModelGetTransform(model, m);
    dGeomSetBody(model->geom, nullptr);
    model->body = nullptr;
    if (model->transform) std::memcpy(model->transform, m, sizeof m);
    if (model->geom) PlaceAt(model, m);
  }
  // The contacts found for the coming step no longer hold it.
  auto& touching = w->touching;
  touching.erase(std::remove_if(touching.begin(), touching.end(),
                                [body](const auto& p) { return p.first == body || p.second == body; }),
                 touching.end());
  const int32_t at = body->index;
  // The last body moves into the gap and takes its index: removing body 1 of five puts the one at
  // 4 there. When the body itself is the last, it is written over itself and then popped.
  w->bodies[at] = w->bodies.back();
  w->bodies[at]->index = at;
  w->bodies.pop_back();
  dBodyDestroy(body->id);
  delete body;
}

dBodyID KaBodyLibraryId(const MdtBody* body) {
  return body ? body->id : nullptr;
}
dWorldID KaWorldLibraryId(const MdtWorld* w) {
  return w->id;
}
std::vector<MdtConstraint*>& KaWorldConstraints(MdtWorld* w) {
  return w->constraints;
}

MdtWorld* MdtBodyGetWorld(const MdtBody* body) {
  return body->world;
}
void MdtBodyEnable(MdtBody* body) {
  EnableBody(body);
}
void MdtBodyDisable(MdtBody* body) {
  dBodyDisable(body->id);
}
bool MdtBodyIsEnabled(const MdtBody* body) {
  return dBodyIsEnabled(body->id) != 0;
}

// The library ends the process on a rotation it cannot turn into a unit quaternion, which a matrix from
// outside (a savegame) may be even when its columns are long enough and apart. The rotation is made
// orthonormal from its first two columns; one with a zero or non-finite column or two parallel columns,
// and a non-finite position, are taken as the identity and the origin.
namespace {
bool MakeOrthonormal(dMatrix3 r) {
  for (int i = 0; i < 12; ++i)
    if (!std::isfinite(r[i])) return false;
  dReal x[3], y[3], z[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = r[i * 4 + 0];
    y[i] = r[i * 4 + 1];
  }
  const auto length = [](const dReal* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  const dReal lx = length(x), ly = length(y);
  if (!(lx > 1e-6) || !(ly > 1e-6) || !std::isfinite(lx) || !std::isfinite(ly)) return false;
  for (int i = 0; i < 3; ++i) {
    x[i] /= lx;
    y[i] /= ly;
  }
  // The second axis without its part along the first; nearly parallel axes give no rotation.
  const dReal along = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
  // With x = (1, 0, 0) and y = (0.6, 0.8, 0), `along` is 0.6, which leaves (0, 0.8, 0) and, after
  // the division, (0, 1, 0).
  for (int i = 0; i < 3; ++i) y[i] -= along * x[i];
  const dReal apart = length(y);
  if (!(apart > 1e-3)) return false;
  for (dReal& v : y) v /= apart;
  // The third axis comes from the first two and not from the input, so a mirrored matrix turns
  // into a proper rotation.
  z[0] = x[1] * y[2] - x[2] * y[1];
  z[1] = x[2] * y[0] - x[0] * y[2];
  z[2] = x[0] * y[1] - x[1] * y[0];
  for (int i = 0; i < 3; ++i) {
    r[i * 4 + 0] = x[i];
    r[i * 4 + 1] = y[i];
    r[i * 4 + 2] = z[i];
  }
  return true;
}
}  // namespace

void MdtBodySetTransform(MdtBody* body, const float m[16]) {
  // A position out of range refuses the whole call, while a bad rotation is only replaced.
  if (!InRange3(m[12], m[13], m[14], kKaWorldExtent)) return Report(KA_RANGE_POSITION, body);
  dMatrix3 rotation;
  ToRotation(m, rotation);
  if (!MakeOrthonormal(rotation)) {
    Report(KA_RANGE_ROTATION, body, true);
    dRSetIdentity(rotation);
  }
  // The rotation is set first because it turns the offset to the centre of mass. With the centre
  // at (1, 0, 0) and a quarter turn about z, the library's body goes to the given position plus
  // (0, 1, 0).
  dBodySetRotation(body->id, rotation);
  dReal offset[3];
  ToWorld(body->id, body->centerOfMass, offset);
  dBodySetPosition(body->id, m[12] + offset[0], m[13] + offset[1], m[14] + offset[2]);
}

void MdtBodyGetTransform(const MdtBody* body, float out[16]) {
  // Takes the rotated centre of mass off again, the reverse of MdtBodySetTransform.
  dReal offset[3];
  ToWorld(body->id, body->centerOfMass, offset);
  const dReal* p = dBodyGetPosition(body->id);
  const dReal origin[3] = {p[0] - offset[0], p[1] - offset[1], p[2] - offset[2]};
  ToMatrix(dBodyGetRotation(body->id), origin, out);
}

void MdtBodySetPosition(MdtBody* body, float x, float y, float z) {
  if (!InRange3(x, y, z, kKaWorldExtent)) return Report(KA_RANGE_POSITION, body);
  dReal offset[3];
  ToWorld(body->id, body->centerOfMass, offset);
  dBodySetPosition(body->id, x + offset[0], y + offset[1], z + offset[2]);
}
void MdtBodyGetPosition(const MdtBody* body, float out[3]) {
  float m[16];
  MdtBodyGetTransform(body, m);
  out[0] = m[12];
  out[1] = m[13];
  out[2] = m[14];
}
void MdtBodySetQuaternion(MdtBody* body, float w, float x, float y, float z) {
  float origin[3];
  // The library turns a body about its centre of mass, which moves the frame's origin when the two
  // differ; so the origin is read before and restored after.
  MdtBodyGetPosition(body, origin);
  dQuaternion q = {w, x, y, z};
  // The library ends the process on a quaternion it cannot normalise.
  const dReal length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(length > 1e-6) || !std::isfinite(length)) {
    Report(KA_RANGE_ROTATION, body, true);
    q[0] = 1;
    q[1] = q[2] = q[3] = 0;
  }
  dBodySetQuaternion(body->id, q);
  MdtBodySetPosition(body, origin[0], origin[1], origin[2]);
}
void MdtBodyGetQuaternion(const MdtBody* body, float out[4]) {
  const dReal* q = dBodyGetQuaternion(body->id);
  for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(q[k]);
}
void MdtBodySetLinearVelocity(MdtBody* body, float x, float y, float z) {
  // The parts are bounded first and then the length, since a vector with each part just within the
  // limit can be about 1.73 times too long. A refusal keeps the old velocity.
  if (!InRange3(x, y, z, kKaLargestSpeed) || Length3d(x, y, z) > kKaLargestSpeed)
    return Report(KA_RANGE_VELOCITY, body);
  dBodySetLinearVel(body->id, x, y, z);
}
void MdtBodyGetLinearVelocity(const MdtBody* body, float out[3]) {
  const dReal* v = dBodyGetLinearVel(body->id);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(v[k]);
}
void MdtBodySetAngularVelocity(MdtBody* body, float x, float y, float z) {
  if (!InRange3(x, y, z, kKaLargestAngularSpeed) || Length3d(x, y, z) > kKaLargestAngularSpeed)
    return Report(KA_RANGE_ANGULAR, body);
  dBodySetAngularVel(body->id, x, y, z);
}
void MdtBodyGetAngularVelocity(const MdtBody* body, float out[3]) {
  const dReal* v = dBodyGetAngularVel(body->id);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(v[k]);
}
void MdtBodySetFixedOrientation(MdtBody* body, bool fixed) {
  // A largest angular speed of zero: the step scales the angular velocity to nothing before it turns
  // the body, whatever the contacts gave it.
  dBodySetMaxAngularSpeed(body->id, fixed ? 0 : dInfinity);
  if (fixed) dBodySetAngularVel(body->id, 0, 0, 0);
}
bool MdtBodyHasFixedOrientation(const MdtBody* body) {
  return dBodyGetMaxAngularSpeed(body->id) == 0;
}
void MdtBodySetLinearVelocityDamping(MdtBody* body, float damping) {
  if (!KaInRange(damping, kKaLargestParameter)) return Report(KA_RANGE_MASS, body);
  body->linearDamping = std::max(0.0f, damping);
}
void MdtBodySetAngularVelocityDamping(MdtBody* body, float damping) {
  if (!KaInRange(damping, kKaLargestParameter)) return Report(KA_RANGE_MASS, body);
  body->angularDamping = std::max(0.0f, damping);
}
float MdtBodyGetLinearVelocityDamping(const MdtBody* body) {
  return body->linearDamping;
}
float MdtBodyGetAngularVelocityDamping(const MdtBody* body) {
  return body->angularDamping;
}

void MdtBodySetMass(MdtBody* body, float mass) {
  if (!std::isfinite(mass)) return Report(KA_RANGE_MASS, body);
  dMass m;
  // Reads the library's whole mass struct and replaces one field, so that the inertia carries
  // over; MdtBodySetInertiaTensor does the same the other way round.
  dBodyGetMass(body->id, &m);
  m.mass = mass;
  ClampMassAndInertia(body->world, m);
  // A mass of 0 or less becomes 1 here, unless a mass clamp has already raised it to its lower
  // bound.
  MakeValid(m);
  dBodySetMass(body->id, &m);
}
float MdtBodyGetMass(const MdtBody* body) {
  dMass m;
  dBodyGetMass(body->id, &m);
  return static_cast<float>(m.mass);
}
void MdtBodySetInertiaTensor(MdtBody* body, const float inertia[9]) {
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(inertia[i])) return Report(KA_RANGE_MASS, body);
  dMass m;
  dBodyGetMass(body->id, &m);
  // Nine packed numbers go into rows of four. MakeValid then mirrors the lower triangle, so the
  // upper one given by the caller has no effect.
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s) m.I[r * 4 + s] = inertia[r * 3 + s];
  ClampMassAndInertia(body->world, m);
  MakeValid(m);
  dBodySetMass(body->id, &m);
}
void MdtBodyGetInertiaTensor(const MdtBody* body, float out[9]) {
  dMass m;
  dBodyGetMass(body->id, &m);
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s) out[r * 3 + s] = static_cast<float>(m.I[r * 4 + s]);
}

void MdtBodySetCenterOfMassRelativePosition(MdtBody* body, float x, float y, float z) {
  if (!InRange3(x, y, z, kKaWorldExtent)) return Report(KA_RANGE_MASS, body);
  float frame[16];
  // The frame is read with the old centre and written back with the new one, so that the body
  // stays where the caller sees it and only the library's position moves. The shapes hang on that
  // position, so their offsets are set anew as well.
  MdtBodyGetTransform(body, frame);
  body->centerOfMass[0] = x;
  body->centerOfMass[1] = y;
  body->centerOfMass[2] = z;
  MdtBodySetTransform(body, frame);
  for (McdModel* model : body->models) PlaceOnBody(model);
}
void MdtBodyGetCenterOfMassRelativePosition(const MdtBody* body, float out[3]) {
  std::memcpy(out, body->centerOfMass, sizeof body->centerOfMass);
}

void MdtBodyAddForce(MdtBody* body, float x, float y, float z) {
  if (!InRange3(x, y, z, kKaLargestForce)) return Report(KA_RANGE_FORCE, body);
  dBodyAddForce(body->id, x, y, z);
}
void MdtBodyAddTorque(MdtBody* body, float x, float y, float z) {
  if (!InRange3(x, y, z, kKaLargestForce)) return Report(KA_RANGE_FORCE, body);
  dBodyAddTorque(body->id, x, y, z);
}
void MdtBodyAddForceAtPosition(MdtBody* body, float fx, float fy, float fz, float px, float py, float pz) {
  // Force and point are both checked before anything is added, each with its own kind of report.
  // The point is in the world frame.
  if (!InRange3(fx, fy, fz, kKaLargestForce)) return Report(KA_RANGE_FORCE, body);
  if (!InRange3(px, py, pz, kKaWorldExtent)) return Report(KA_RANGE_POSITION, body);
  dBodyAddForceAtPos(body->id, fx, fy, fz, px, py, pz);
}

void MdtBodyAddImpulseAtPosition(MdtBody* body, float jx, float jy, float jz, float px, float py, float pz) {
  if (!InRange3(px, py, pz, kKaWorldExtent)) return Report(KA_RANGE_POSITION, body);
  if (!std::isfinite(jx) || !std::isfinite(jy) || !std::isfinite(jz)) return Report(KA_RANGE_VELOCITY, body);
  dMass m;
  dBodyGetMass(body->id, &m);
  const dReal* v = dBodyGetLinearVel(body->id);
  // An impulse changes the velocity at once by J / m: 10 on a mass of 2 adds 5.
  const dReal linear[3] = {v[0] + jx / m.mass, v[1] + jy / m.mass, v[2] + jz / m.mass};
  // The angular part: the world inertia R I R^T applied inverse to r x J.
  const dReal* c = dBodyGetPosition(body->id);
  const dReal r[3] = {px - c[0], py - c[1], pz - c[2]};
  const dReal torque[3] = {r[1] * jz - r[2] * jy, r[2] * jx - r[0] * jz, r[0] * jy - r[1] * jx};
  dVector3 local;
  // The inertia tensor is kept in the body's frame, so the turning impulse is taken there,
  // multiplied by the inverse and brought back to the world frame. If the tensor cannot be
  // inverted, only the linear part acts.
  dBodyVectorFromWorld(body->id, torque[0], torque[1], torque[2], local);
  dMatrix3 inverse;
  dVector3 world = {0, 0, 0, 0};
  if (dInvertPDMatrix(m.I, inverse, 3)) {
    dReal turn[3];
    for (int i = 0; i < 3; ++i)
      turn[i] = inverse[i * 4] * local[0] + inverse[i * 4 + 1] * local[1] + inverse[i * 4 + 2] * local[2];
    dBodyVectorToWorld(body->id, turn[0], turn[1], turn[2], world);
  }
  const dReal* a = dBodyGetAngularVel(body->id);
  const dReal angular[3] = {a[0] + world[0], a[1] + world[1], a[2] + world[2]};
  // The velocities the impulse gives must be ones the library can go on with.
  const auto length = [](const dReal* x) { return std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]); };
  const dReal speed = length(linear), spin = length(angular);
  // Both results are tested before either is stored, so a refused impulse leaves the body
  // unchanged.
  if (!(speed <= kKaLargestSpeed)) return Report(KA_RANGE_VELOCITY, body);
  if (!(spin <= kKaLargestAngularSpeed)) return Report(KA_RANGE_ANGULAR, body);
  dBodySetLinearVel(body->id, linear[0], linear[1], linear[2]);
  dBodySetAngularVel(body->id, angular[0], angular[1], angular[2]);
}

void MdtBodyGetForce(const MdtBody* body, float out[3]) {
  const dReal* f = dBodyGetForce(body->id);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(f[k]);
}
void MdtBodyGetTorque(const MdtBody* body, float out[3]) {
  const dReal* t = dBodyGetTorque(body->id);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(t[k]);
}
void MdtBodyResetForces(MdtBody* body) {
  dBodySetForce(body->id, 0, 0, 0);
  dBodySetTorque(body->id, 0, 0, 0);
}
void MdtBodySetUserData(MdtBody* body, void* data) {
  body->user = data;
}
void* MdtBodyGetUserData(const MdtBody* body) {
  return body->user;
}

// ---- geometry --------------------------------------------------------------------------------------

// The kit takes only finite sizes of zero or more (it aborts on others): a negative size is taken by its
// magnitude, one that is not finite as 0, one beyond the world's extent as the extent, so that a damaged
// savegame or script value never ends the game.
namespace {
float Extent(float size) {
  // -3 becomes 3 without a report; a size beyond the extent or not finite is reported as clamped.
  if (KaInRange(size, kKaWorldExtent)) return std::fabs(size);
  KaRangeReport report;
  report.kind = KA_RANGE_GEOMETRY;
  report.clamped = true;
  KaReportRange(report, nullptr);
  return std::isfinite(size) ? kKaWorldExtent : 0.0f;
}
// Whether every point of the list lies within the world's extent.
bool PointsInRange(const float* points, int32_t count) {
  for (int32_t i = 0; i < count * 3; ++i)
    if (!KaInRange(points[i], kKaWorldExtent)) {
      KaRangeReport report;
      report.kind = KA_RANGE_GEOMETRY;
      KaReportRange(report, nullptr);
      return false;
    }
  return true;
}
}  // namespace

McdGeometry* McdBoxCreate(float dx, float dy, float dz) {
  dx = Extent(dx);
  dy = Extent(dy);
  dz = Extent(dz);
  McdGeometry* g = NewGeometry(MCD_BOX);
  g->size[0] = dx;
  g->size[1] = dy;
  g->size[2] = dz;
  const float b[6] = {-dx / 2, -dy / 2, -dz / 2, dx / 2, dy / 2, dz / 2};
  std::memcpy(g->bounds, b, sizeof b);
  return g;
}

McdGeometry* McdSphereCreate(float radius) {
  radius = Extent(radius);
  McdGeometry* g = NewGeometry(MCD_SPHERE);
  g->size[0] = radius;
  const float b[6] = {-radius, -radius, -radius, radius, radius, radius};
  std::memcpy(g->bounds, b, sizeof b);
  return g;
}

McdGeometry* McdCylinderCreate(float radius, float length) {
  radius = Extent(radius);
  length = Extent(length);
  McdGeometry* g = NewGeometry(MCD_CYLINDER);
  g->size[0] = radius;
  g->size[1] = length;
  const float b[6] = {-radius, -radius, -length / 2, radius, radius, length / 2};
  std::memcpy(g->bounds, b, sizeof b);
  return g;
}

McdGeometry* McdCapsuleCreate(float radius, float length) {
  radius = Extent(radius);
  length = Extent(length);
  McdGeometry* g = NewGeometry(MCD_CAPSULE);
  g->size[0] = radius;
  g->size[1] = length;
  // The length is that of the straight middle part: radius 1 and length 4 reach 3 each way along
  // z.
  const float half = length / 2 + radius;
  const float b[6] = {-radius, -radius, -half, radius, radius, half};
  std::memcpy(g->bounds, b, sizeof b);
  return g;
}

McdGeometry* McdConvexMeshCreateHull(const float* points, int32_t count) {
  if (!points || count < 4 || !PointsInRange(points, count)) return nullptr;
  // Qhull works on its own number type, so the points are copied. The copy must live until
  // qh_freeqhull, as the hull refers to it.
  std::vector<coordT> coords(static_cast<size_t>(count) * 3);
  for (size_t i = 0; i < coords.size(); ++i) {
    if (!std::isfinite(points[i])) return nullptr;
    coords[i] = points[i];
  }
  qhT context;
  qhT* qh = &context;
  // Qhull wants a stream for its messages; this one swallows them, so a failed hull shows only in
  // the return value.
  FILE* quiet = fopen("/dev/null", "w");
  QHULL_LIB_CHECK
  qh_zero(qh, quiet);
  // The option Qt makes Qhull split its facets into triangles, which the three-corner code below
  // relies on.
  char options[] = "qhull Qt";
  const int failed = qh_new_qhull(qh, 3, count, coords.data(), False, options, nullptr, quiet);
  McdGeometry* g = nullptr;
  if (!failed) {
    g = NewGeometry(MCD_CONVEX);
    // Maps each input point to its place among the hull's corners; points inside the hull stay at
    // -1 and are left out.
    std::vector<int> indexOf(static_cast<size_t>(count), -1);
    vertexT* vertex;
    FORALLvertices {
      const int id = qh_pointid(qh, vertex->point);
      if (id < 0 || id >= count) continue;
      indexOf[id] = static_cast<int>(g->vertices.size() / 3);
      for (int k = 0; k < 3; ++k) g->vertices.push_back(points[id * 3 + k]);
    }
    // Each facet gives one plane, one polygon of three corners and one triangle for the mass
    // properties, all wound outward. Qhull writes a plane as n . x + offset = 0, so the library's
    // d is the offset negated.
    facetT* facet;
    FORALLfacets {
      if (facet->upperdelaunay) continue;
      int corners[3];
      int n = 0;
      vertexT** vertexp;
      FOREACHvertex_(facet->vertices) {
        if (n < 3) corners[n] = indexOf[qh_pointid(qh, vertex->point)];
        ++n;
      }
      if (n != 3 || corners[0] < 0 || corners[1] < 0 || corners[2] < 0) continue;
      const float* a = &g->vertices[corners[0] * 3];
      const float* b = &g->vertices[corners[1] * 3];
      const float* c = &g->vertices[corners[2] * 3];
      const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
      const double* normal = facet->normal;
      // Counter-clockwise seen from outside.
      if (cross[0] * normal[0] + cross[1] * normal[1] + cross[2] * normal[2] < 0)
        std::swap(corners[1], corners[2]);
      g->planes.insert(g->planes.end(), {normal[0], normal[1], normal[2], -facet->offset});
      g->polygons.insert(g->polygons.end(),
                         {3u, unsigned(corners[0]), unsigned(corners[1]), unsigned(corners[2])});
      for (int k = 0; k < 3; ++k) g->triangles.push_back(static_cast<dTriIndex>(corners[k]));
    }
    // The library's hull stands around its own origin: the mean of the hull's points, inside it.
    const size_t corners = g->vertices.size() / 3;
    for (size_t i = 0; i < corners; ++i)
      for (int k = 0; k < 3; ++k) g->center[k] += g->vertices[i * 3 + k] / static_cast<float>(corners);
    for (size_t i = 0; i < g->vertices.size(); ++i) g->points.push_back(g->vertices[i] - g->center[i % 3]);
    // Moving the points by -center moves the planes too: d becomes d - n . center. A top face at z
    // = 5 with the centre at z = 2 ends with d = 3.
    for (size_t p = 0; p + 3 < g->planes.size(); p += 4)
      g->planes[p + 3] -=
          g->planes[p] * g->center[0] + g->planes[p + 1] * g->center[1] + g->planes[p + 2] * g->center[2];
    BoundsOfVertices(g, g->vertices.data(), static_cast<int32_t>(corners));
  }
  qh_freeqhull(qh, !qh_ALL);
  int curlong = 0, totlong = 0;
  qh_memfreeshort(qh, &curlong, &totlong);
  if (quiet) fclose(quiet);
  if (g && g->planes.size() < 16) {  // fewer than four faces encloses nothing
    FreeGeometry(g);
    return nullptr;
  }
  return g;
}

McdGeometry* McdTriangleListCreate(const float* vertices, int32_t vertexCount, const uint16_t* triangles,
                                   int32_t triangleCount, McdTriangleFilter filter, void* filterUser) {
  if (!vertices || !triangles || vertexCount <= 0 || triangleCount <= 0) return nullptr;
  if (!PointsInRange(vertices, vertexCount)) return nullptr;
  for (int32_t i = 0; i < triangleCount * 3; ++i)
    if (triangles[i] >= vertexCount) return nullptr;
  McdGeometry* g = NewGeometry(MCD_TRIANGLE_LIST);
  // Vertices and triangles are copied, so the caller's arrays may go after the call; the library
  // then points into these copies.
  g->vertices.assign(vertices, vertices + static_cast<size_t>(vertexCount) * 3);
  g->triangles.assign(triangles, triangles + static_cast<size_t>(triangleCount) * 3);
  g->filter = filter;
  g->filterUser = filterUser;
  g->meshData = dGeomTriMeshDataCreate();
  dGeomTriMeshDataBuildSingle(g->meshData, g->vertices.data(), 3 * sizeof(float), vertexCount,
                              g->triangles.data(), triangleCount * 3, 3 * sizeof(dTriIndex));
  dGeomTriMeshDataPreprocess2(g->meshData, 1U << dTRIDATAPREPROCESS_BUILD_FACE_ANGLES, nullptr);
  BoundsOfVertices(g, g->vertices.data(), vertexCount);
  return g;
}

bool McdTriangleListSetVertices(McdModel* model, const float* vertices, int32_t vertexCount) {
  McdGeometry* g = model ? model->geometry : nullptr;
  // The count must equal the old one, because the triangles keep their indices and the vertex
  // array its size. The whole pose is checked before a vertex is written.
  if (!g || g->type != MCD_TRIANGLE_LIST || !vertices || vertexCount <= 0 ||
      static_cast<size_t>(vertexCount) * 3 != g->vertices.size() || !PointsInRange(vertices, vertexCount))
    return false;
  // The library keeps pointers into the list's own copy and builds its tree over them: the copy is
  // overwritten in place and the library's data made anew (with the face angles of the new pose).
  std::copy(vertices, vertices + g->vertices.size(), g->vertices.begin());
  dTriMeshDataID data = dGeomTriMeshDataCreate();
  dGeomTriMeshDataBuildSingle(data, g->vertices.data(), 3 * sizeof(float), vertexCount, g->triangles.data(),
                              static_cast<int>(g->triangles.size()), 3 * sizeof(dTriIndex));
  dGeomTriMeshDataPreprocess2(data, 1U << dTRIDATAPREPROCESS_BUILD_FACE_ANGLES, nullptr);
  BoundsOfVertices(g, g->vertices.data(), vertexCount);
  if (model->geom) {
    // The shape is switched to the new data before the old is destroyed, and what it cached for
    // the old pose is dropped.
    dGeomTriMeshSetData(model->geom, data);
    dGeomTriMeshClearTCCache(model->geom);
    if (model->body) {
      PlaceOnBody(model);
    } else {
      PlaceFromMatrix(model);
    }
  }
  dGeomTriMeshDataDestroy(g->meshData);
  g->meshData = data;
  return true;
}

McdGeometryType McdGeometryGetType(const McdGeometry* g) {
  return g->type;
}
void McdGeometryIncrementReferenceCount(McdGeometry* g) {
  ++g->references;
}
void McdGeometryDecrementReferenceCount(McdGeometry* g) {
  // The last release deletes the geometry, so a caller must not use the pointer after giving up
  // its own reference.
  if (--g->references <= 0) FreeGeometry(g);
}
int32_t McdGeometryGetReferenceCount(const McdGeometry* g) {
  return g->references;
}
void McdGeometryDestroy(McdGeometry* g) {
  if (g) McdGeometryDecrementReferenceCount(g);
}
void McdGeometryGetBounds(const McdGeometry* g, float out[6]) {
  std::memcpy(out, g->bounds, sizeof g->bounds);
}

bool McdGeometryGetMassProperties(const McdGeometry* g, float relative[16], float inertia[9], float* volume) {
  // The shapes are weighed at density 1, which makes mass and volume the same number. For a shape
  // without volume the result is false, and inertia and volume are left unwritten.
  Identity(relative);
  dMass m;
  dMassSetZero(&m);
  switch (g->type) {
    case MCD_BOX:
      if (!(g->size[0] > 0 && g->size[1] > 0 && g->size[2] > 0)) return false;
      dMassSetBox(&m, 1, g->size[0], g->size[1], g->size[2]);
      break;
    case MCD_SPHERE:
      if (!(g->size[0] > 0)) return false;
      dMassSetSphere(&m, 1, g->size[0]);
      break;
    case MCD_CYLINDER:
      if (!(g->size[0] > 0 && g->size[1] > 0)) return false;
      dMassSetCylinder(&m, 1, 3, g->size[0], g->size[1]);
      break;
    case MCD_CAPSULE:
      if (!(g->size[0] > 0 && g->size[1] >= 0)) return false;
      dMassSetCapsule(&m, 1, 3, g->size[0], g->size[1]);
      break;
    case MCD_CONVEX:
    case MCD_TRIANGLE_LIST: {
      float com[3];
      if (!MeshMassProperties(g->vertices, g->triangles, com, inertia, volume)) return false;
      // Only meshes can have their centre of mass off the origin; the other shapes are symmetric
      // about it and keep the identity.
      relative[12] = com[0];
      relative[13] = com[1];
      relative[14] = com[2];
      return true;
    }
  }
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s) inertia[r * 3 + s] = static_cast<float>(m.I[r * 4 + s]);
  *volume = static_cast<float>(m.mass);
  return true;
}

// ---- models ----------------------------------------------------------------------------------------

McdModel* McdModelCreate(McdGeometry* geometry) {
  StartLibrary();
  auto* model = new McdModel();
  ++gModelCount;
  // McdModelSetGeometry takes the model's own reference, so the caller still has to release the
  // creator's.
  McdModelSetGeometry(model, geometry);
  return model;
}

void McdModelDestroy(McdModel* model) {
  if (!model) return;
  // Leaves the space and the body's list first, while the shape still exists. The shape then goes
  // before the geometry's reference, since it points into the geometry's arrays.
  McdSpaceRemoveModel(model);
  if (model->body) {
    auto& list = model->body->models;
    list.erase(std::remove(list.begin(), list.end(), model), list.end());
  }
  if (model->geom) dGeomDestroy(model->geom);
  if (model->geometry) McdGeometryDecrementReferenceCount(model->geometry);
  delete model;
  --gModelCount;
}

void McdModelSetGeometry(McdModel* model, McdGeometry* geometry) {
  if (geometry == model->geometry) return;
  // Leaving the space clears the type, the frozen state and the disabled pairs, so they are saved
  // first and put back once the new shape is inserted. With a null geometry the model stays out of
  // the space.
  McdSpace* space = model->space;
  const int32_t type = model->type;
  const bool frozen = model->frozen;
  std::vector<McdModel*> disabled = model->disabled;
  if (space) McdSpaceRemoveModel(model);
  if (model->geom) dGeomDestroy(model->geom);
  model->geom = nullptr;
  if (model->geometry) McdGeometryDecrementReferenceCount(model->geometry);
  model->geometry = geometry;
  if (geometry) {
    McdGeometryIncrementReferenceCount(geometry);
    model->geom = MakeGeom(geometry);
    dGeomSetData(model->geom, model);
    if (model->body) {
      dGeomSetBody(model->geom, model->body->id);
      PlaceOnBody(model);
    } else {
      PlaceFromMatrix(model);
    }
  }
  if (space && McdSpaceInsertModel(space, model, type)) {
    if (frozen) McdSpaceFreezeModel(model);
    for (McdModel* partner : disabled)
      if (partner->space == space) McdSpaceDisablePair(model, partner);
  }
}

McdGeometry* McdModelGetGeometry(const McdModel* model) {
  return model->geometry;
}
void McdModelSetMaterial(McdModel* model, int32_t material) {
  model->material = material;
}
int32_t McdModelGetMaterial(const McdModel* model) {
  return model->material;
}
void McdModelSetUserData(McdModel* model, void* data) {
  model->user = data;
}
void* McdModelGetUserData(const McdModel* model) {
  return model->user;
}
void McdModelSetTransformPtr(McdModel* model, float* matrix) {
  // Keeps the caller's pointer, so the matrix must stay alive while it is set. A model without a
  // body moves to it at once; for one on a body the matrix is first written at the next update.
  model->transform = matrix;
  PlaceFromMatrix(model);
}
float* McdModelGetTransformPtr(const McdModel* model) {
  return model->transform;
}

void McdModelGetTransform(const McdModel* model, float out[16]) {
  // The body wins over the caller's matrix, which may not have been updated since the body moved.
  if (model->body) {
    MdtBodyGetTransform(model->body, out);
  } else if (model->transform) {
    std::memcpy(out, model->transform, 16 * sizeof(float));
  } else {
    Identity(out);
  }
}

void McdModelSetBody(McdModel* model, MdtBody* body) {
  if (model->body == body) return;
  // The old body drops the model before the new one lists it, so that a body's list names only
  // models that point back at it.
  if (model->body) {
    auto& list = model->body->models;
    list.erase(std::remove(list.begin(), list.end(), model), list.end());
    if (model->geom) dGeomSetBody(model->geom, nullptr);
  }
  model->body = body;
  if (body) {
    body->models.push_back(model);
    if (model->geom) {
      dGeomSetBody(model->geom, body->id);
      PlaceOnBody(model);
    }
  } else {
    PlaceFromMatrix(model);
  }
}

MdtBody* McdModelGetBody(const McdModel* model) {
  return model->body;
}

void McdModelUpdate(McdModel* model) {
  if (model->body) {
    if (model->transform) MdtBodyGetTransform(model->body, model->transform);
  } else {
    PlaceFromMatrix(model);
  }
}

void McdModelSetUpdateCallback(McdModel* model, McdModelUpdateCallback callback) {
  model->update = callback;
}

void McdModelGetAABB(const McdModel* model, float out[6]) {
  if (!model->geom) {
    std::memset(out, 0, 6 * sizeof(float));
    return;
  }
  dReal box[6];
  dGeomGetAABB(model->geom, box);
  // The library's order is min x, max x, min y, max y, min z, max z.
  for (int k = 0; k < 3; ++k) {
    out[k] = static_cast<float>(box[k * 2]);
    out[k + 3] = static_cast<float>(box[k * 2 + 1]);
  }
}

void McdModelGetBSphere(const McdModel* model, float centre[3], float* radius) {
  float m[16];
  McdModelGetTransform(model, m);
  const McdGeometry* g = model->geometry;
  float local[3] = {0, 0, 0};
  float r = 0;
  if (g) {
    float half[3];
    for (int k = 0; k < 3; ++k) {
      // The centre of the bounds and half their diagonal. A sphere takes its radius directly, as
      // the half diagonal of its box would be about 1.73 times larger.
      local[k] = 0.5f * (g->bounds[k] + g->bounds[k + 3]);
      half[k] = 0.5f * (g->bounds[k + 3] - g->bounds[k]);
    }
    r = g->type == MCD_SPHERE ? g->size[0] : Length3(half);
  }
  for (int j = 0; j < 3; ++j)
    centre[j] = local[0] * m[j] + local[1] * m[4 + j] + local[2] * m[8 + j] + m[12 + j];
  if (radius) *radius = r;
}

bool McdLineSegIntersect(McdModel* model, const float start[3], const float end[3],
                         McdLineSegResult* result) {
  if (!model->geom || !result) return false;
  if (!KaInRange3(start, kKaWorldExtent) || !KaInRange3(end, kKaWorldExtent)) return false;
  const float d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float length = Length3(d);
  if (!(length > 0)) return false;
  // The ray is a temporary shape outside any space, so the test reaches just this model, whatever
  // its collision type, disabled pairs or frozen state.
  dGeomID ray = dCreateRay(nullptr, length);
  dGeomRaySet(ray, start[0], start[1], start[2], d[0] / length, d[1] / length, d[2] / length);
  dGeomRaySetClosestHit(ray, 1);
  dContactGeom hits[kMaxContactsPerPair];
  const int n = dCollide(ray, model->geom, kMaxContactsPerPair, hits, sizeof(dContactGeom));
  dGeomDestroy(ray);
  int best = -1;
  // For a ray the library gives the distance from the start as the depth, so the smallest depth is
  // the first hit.
  for (int i = 0; i < n; ++i)
    if (best < 0 || hits[i].depth < hits[best].depth) best = i;
  if (best < 0) return false;
  for (int k = 0; k < 3; ++k) {
    result->point[k] = static_cast<float>(hits[best].pos[k]);
    result->normal[k] = static_cast<float>(hits[best].normal[k]);
  }
  result->distance = static_cast<float>(hits[best].depth);
  return true;
}

// ---- collision space -------------------------------------------------------------------------------

void McdSpaceSetPairTable(McdSpace* space, const int32_t* table) {
  space->pairTable = table;
}

bool McdSpaceInsertModel(McdSpace* space, McdModel* model, int32_t type) {
  // A model can be in one space at a time and needs a shape; when refused here or at the model
  // limit it stays as it was.
  if (model->space || !model->geom) return false;
  if (static_cast<int32_t>(space->models.size()) >= space->universe->limits.spaceModels) return false;
  model->space = space;
  model->type = type;
  model->frozen = false;
  model->index = static_cast<int32_t>(space->models.size());
  space->models.push_back(model);
  McdModelUpdate(model);
  // The library keeps a space's moved shapes at the front of its list and refreshes only those before a
  // collision pass, but adds a shape at the front as it is: a shape that had not moved since it left
  // (one on a body, which McdModelUpdate leaves alone) would stand before moved ones and hide them from
  // the refresh, and the pass would stop on their stale boxes. Setting its place again marks it moved.
  if (dGeomGetClass(model->geom) != dPlaneClass) {
    const dReal* p = dGeomGetPosition(model->geom);
    dGeomSetPosition(model->geom, p[0], p[1], p[2]);
  }
  dSpaceAdd(space->id, model->geom);
  return true;
}

void McdSpaceRemoveModel(McdModel* model) {
  McdSpace* space = model->space;
  if (!space) return;
  dSpaceRemove(space->id, model->geom);
  DropAllDisabled(model);
  // The order of the other models stays.
  space->models.erase(space->models.begin() + model->index);
  // The models behind the gap move down by one and their indices must follow, as the next removal
  // relies on them.
  for (size_t i = model->index; i < space->models.size(); ++i)
    space->models[i]->index = static_cast<int32_t>(i);
  // Recorded pairs that name the model go too, so that McdSpaceGetPair cannot hand out a model
  // that may be destroyed next.
  auto& pairs = space->pairs;
  pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                             [model](const auto& p) { return p.first == model || p.second == model; }),
              pairs.end());
  model->space = nullptr;
  model->index = -1;
  model->type = -1;
  model->frozen = false;
}

bool McdModelIsInSpace(const McdModel* model) {
  return model->space != nullptr;
}
McdSpace* McdModelGetSpace(const McdModel* model) {
  return model->space;
}
int32_t McdModelGetCollisionType(const McdModel* model) {
  return model->type;
}
void McdSpaceFreezeModel(McdModel* model) {
  // Only a model in a space can be frozen; leaving the space or being inserted anew clears the
  // state.
  if (model->space) model->frozen = true;
}
void McdSpaceUnfreezeModel(McdModel* model) {
  model->frozen = false;
}
bool McdSpaceIsModelFrozen(const McdModel* model) {
  return model->frozen;
}
void McdSpaceUpdateModel(McdModel* model) {
  McdModelUpdate(model);
}

void McdSpaceDisablePair(McdModel* a, McdModel* b) {
  if (!a || !b || a == b || !a->space || a->space != b->space) return;
  if (McdSpaceIsPairDisabled(a, b)) return;
  a->disabled.push_back(b);
  b->disabled.push_back(a);
}
void McdSpaceEnablePair(McdModel* a, McdModel* b) {
  if (!a || !b) return;
  EraseDisabled(a, b);
  EraseDisabled(b, a);
}
bool McdSpaceIsPairDisabled(const McdModel* a, const McdModel* b) {
  if (!a || !b) return false;
  // Both lists record the pair, so searching the shorter one gives the same answer with less work.
  const McdModel* shorter = a->disabled.size() <= b->disabled.size() ? a : b;
  const McdModel* other = shorter == a ? b : a;
  return std::find(shorter->disabled.begin(), shorter->disabled.end(), other) != shorter->disabled.end();
}

bool McdSpacePairMayCollide(const McdModel* a, const McdModel* b) {
  if (!a->space || a->space != b->space) return false;
  if (TableKeepsApart(a->space->pairTable, a->type, b->type)) return false;
  if (McdSpaceIsPairDisabled(a, b)) return false;
  // Two resting models are left out of the pass; if a contact wakes one of them, MeetWoken tests
  // it against the resting ones.
  if (!IsActive(a) && !IsActive(b)) return false;
  return !(a->body && a->body == b->body);
}

int32_t McdSpaceGetModelCount(const McdSpace* space) {
  return static_cast<int32_t>(space->models.size());
}
McdModel* McdSpaceGetModel(const McdSpace* space, int32_t index) {
  if (index < 0 || index >= McdSpaceGetModelCount(space)) return nullptr;
  return space->models[index];
}
int32_t McdSpaceGetPairCount(const McdSpace* space) {
  return static_cast<int32_t>(space->pairs.size());
}
void McdSpaceGetPair(const McdSpace* space, int32_t index, McdModel** first, McdModel** second) {
  const bool valid = index >= 0 && index < McdSpaceGetPairCount(space);
  *first = valid ? space->pairs[index].first : nullptr;
  *second = valid ? space->pairs[index].second : nullptr;
}
int32_t McdGetModelCount() {
  return gModelCount.load();
}
int32_t McdGetGeometryCount() {
  return gGeometryCount.load();
}

// ---- bridge ----------------------------------------------------------------------------------------

namespace {
// A contact parameter into [0, largest]; false (told once per process) for one that is not finite.
bool ContactValue(float value, float largest, float& out) {
  static uint32_t reported = 0;
  // A value that is not finite leaves the old one in place. Others are clamped without a report: a
  // restitution of 1.5 becomes 1, a friction of -2 becomes 0.
  if (!std::isfinite(value)) {
    KaRangeReport report;
    report.kind = KA_RANGE_WORLD;
    KaReportRange(report, &reported);
    return false;
  }
  out = std::clamp(value, 0.0f, largest);
  return true;
}
}  // namespace

void MdtContactParamsSetType(MdtContactParams* p, int32_t type) {
  p->type = std::clamp<int32_t>(type, MDT_CONTACT_FRICTIONLESS, MDT_CONTACT_FRICTION_2D);
}
void MdtContactParamsSetFriction(MdtContactParams* p, float friction) {
  ContactValue(friction, kKaLargestParameter, p->friction);
}
void MdtContactParamsSetRestitution(MdtContactParams* p, float restitution) {
  ContactValue(restitution, 1.0f, p->restitution);
}
void MdtContactParamsSetMaxAdhesiveForce(MdtContactParams* p, float force) {
  ContactValue(force, kKaLargestForce, p->maxAdhesiveForce);
}
void MdtContactParamsSetSoftness(MdtContactParams* p, float softness) {
  ContactValue(softness, kKaLargestParameter, p->softness);
}
void MdtContactParamsSetPrimarySlip(MdtContactParams* p, float slip) {
  ContactValue(slip, kKaLargestParameter, p->primarySlip);
}
void MdtContactParamsSetSecondarySlip(MdtContactParams* p, float slip) {
  ContactValue(slip, kKaLargestParameter, p->secondarySlip);
}
void MdtContactParamsSetPrimaryDirection(MdtContactParams* p, float x, float y, float z) {
  // A direction out of range is dropped without a report and leaves both the flag and the old
  // direction as they were.
  if (!InRange3(x, y, z, kKaLargestParameter)) return;
  p->hasPrimaryDirection = true;
  p->primaryDirection[0] = x;
  p->primaryDirection[1] = y;
  p->primaryDirection[2] = z;
}

int32_t MstBridgeGetDefaultMaterial(const MstBridge*) {
  return 0;
}
int32_t MstBridgeGetNewMaterial(MstBridge* bridge) {
  // -1 once the limit is reached. The tables are sized for the limit from the start, so handing
  // out a number never moves them.
  if (bridge->materialCount >= bridge->materialLimit) return -1;
  return bridge->materialCount++;
}
int32_t MstBridgeGetMaterialCount(const MstBridge* bridge) {
  return bridge->materialCount;
}
MdtContactParams* MstBridgeGetContactParams(MstBridge* bridge, int32_t a, int32_t b) {
  const int32_t n = bridge->materialLimit;
  // Null for a number not handed out yet. Both orders share one cell: with a limit of 20,
  // materials 3 and 1 use 1 * 20 + 3 = 23. The pointer goes into the bridge's own table, so edits
  // through it count for later contacts.
  if (a < 0 || b < 0 || a >= bridge->materialCount || b >= bridge->materialCount) return nullptr;
  return &bridge->params[std::min(a, b) * n + std::max(a, b)];
}
void MstBridgeSetPerPairCallback(MstBridge* bridge, int32_t a, int32_t b, MstPerPairCallback callback) {
  const int32_t n = bridge->materialLimit;
  // Takes any number below the limit, even one not handed out yet. Both orders are written with
  // the same first material, so that CollidePair can swap its models to suit the callback; a null
  // callback removes the entry.
  if (a < 0 || b < 0 || a >= n || b >= n) return;
  bridge->callbacks[a * n + b] = callback;
  bridge->callbacks[b * n + a] = callback;
  bridge->callbackFirst[a * n + b] = a;
  bridge->callbackFirst[b * n + a] = a;
}
void MstBridgeSetNormalRepairFunction(MstBridge* bridge, MstNormalRepairFunction function) {
  bridge->repair = function;
}
