#pragma once
// Water: a free-space-map element of the Water material. Its contacts never push: the contact callback
// drops them and floats the object instead, by the submerged measure of its sphere, box or collision
// mesh under the (flat or waving) local surface, with water drag and a splash on entry. A debug
// collector keeps the submerged faces and force lines of one object for drawing. Main thread, inside
// the collision pass.
//
// Units: game units for positions, lengths and the measures; the kit's forces, velocities and points
// in physics units (game units x 0.1).
//
// The measures: a sphere's measure is its submerged geometric volume; the box and mesh measures sum,
// for every submerged piece of their triangles, six times the signed volume of the tetrahedron from the
// plane point to the piece, so they are six times the geometric volume below the surface (also when
// the whole body is under water). The drag of one contact never does more than stop the body's motion
// within a step.

#include <cstdint>
#include <vector>

#include "math/Matrix.h"
#include "math/Vector3.h"

class CBaseObject;
class CBoundingBox;
class CMeshData;
class CPhysicsSettings;
struct CWaterDebugCollector;
struct CVertex32;
struct McdIntersectResult;
struct MdtBody;
struct MdtContactGroup;

// The water contact of Water against an object material: always false (the contacts are dropped).
bool FSMWaterContact(McdIntersectResult* result, MdtContactGroup* group);
// Draws the collector's record when it belongs to the owner.
void RenderFSMWaterDebug(const CBaseObject* owner);

// The local water surface: a point on it and its unit normal (world, game units).
struct CWaterPlane {
  CVector3 point{0.0f, 0.0f, 0.0f};
  CVector3 normal{0.0f, 1.0f, 0.0f};
};

// The surface over the point p of a water box (world, game units) whose origin lies at the height: flat
// at that height, or with the settings' waves on raised by up to four sine waves over the box's
// fraction of p at the time (seconds), the slope scaled by the settings' slope scale and the normal
// scale. The plane point is p moved along the normal onto the plane.
CWaterPlane WaterSurfaceAt(const CVector3& p, const CVector3& boxMin, const CVector3& boxMax,
                           float originHeight, const CPhysicsSettings& waves, double seconds,
                           float normalScale);

// A submerged measure and its centre of buoyancy (in the frame of the input).
struct CSubmerged {
  float volume = 0.0f;
  CVector3 centre{0.0f, 0.0f, 0.0f};
};

// The sphere's submerged volume under the plane and the centre of that part.
CSubmerged SubmergedSphere(const CVector3& centre, float radius, const CVector3& planePoint,
                           const CVector3& planeNormal);

// The parts of the triangle below the plane as triangles: none, the whole, the small triangle cut off
// at the surface, or the quadrilateral below it split in two. Their count (0 to 2).
int32_t SplitTriangleBelowPlane(const CVector3 triangle[3], const CVector3& planePoint,
                                const CVector3& planeNormal, CVector3 pieces[2][3]);

// The running sums of the triangle accumulation: the signed measure and its centre weighted by it.
struct CSubmergedSum {
  float volume = 0.0f;
  CVector3 centreSum{0.0f, 0.0f, 0.0f};
  // The measure (the sum's magnitude, whichever way the surface turns) and the centre (the weighted sum
  // over the signed measure when it is not 0).
  CSubmerged Result() const;
};

// One piece below the surface into the sums: six times the volume of the tetrahedron from the plane
// point to it, signed by the piece's turn, and that tetrahedron's centroid weighted by it.
void AccumulatePiece(const CVector3 piece[3], const CVector3& planePoint, CSubmergedSum& sum);
// The triangle accumulation: the triangle's pieces below the plane into the sums; the pieces and their
// count, for the drag.
int32_t AccumulateTriangle(const CVector3 triangle[3], const CVector3& planePoint,
                           const CVector3& planeNormal, CSubmergedSum& sum, CVector3 pieces[2][3]);

// The twelve triangles of the box's faces (corner triples appended).
void AppendBoxTriangles(const CBoundingBox& box, std::vector<CVector3>& corners);
// The triangles of the mesh's groups of kind 2, their corners from the vertices (the mesh's own when
// null), appended as triples. Indices past the vertices are skipped.
void AppendBuoyancyMeshTriangles(const CMeshData& mesh, const CVertex32* vertices,
                                 std::vector<CVector3>& corners);
// The triangles (corner triples) under the plane: the summed measure and its centre.
CSubmerged SubmergedTriangles(const std::vector<CVector3>& corners, const CVector3& planePoint,
                              const CVector3& planeNormal);

// The buoyancy record of one water contact, built on the stack: the submerged measure and the centre of
// buoyancy of the owner under the plane, with the water drag added to its body on the way.
class CBuoyancyRecord {
 public:
  // Stores the body, the owner and the plane; the owner's rotation (its global matrix without the
  // translation) and the plane in the owner's frame. Without an owner the frame is the world's.
  void SetUp(const CVector3& planePoint, const CVector3& planeNormal, CBaseObject* owner, MdtBody* body);
  // The sphere (world, game units): its measure and centre, and its drag on the body.
  // Without `drag` only the submerged volume and its centre are measured.
  void MeasureSphere(const CVector3& centre, float radius, bool drag = true);
  // The owner's triangles (its frame, game units) through the accumulation with their drag; the centre
  // divided out and turned into the world.
  void MeasureTriangles(const std::vector<CVector3>& corners);
  // The submerged pieces and drag lines go into the collector from now on (null: nowhere).
  void CollectInto(CWaterDebugCollector* collector) { collector_ = collector; }

  // In this order.
  float Volume = 0.0f;
  CVector3 Centre{0.0f, 0.0f, 0.0f};  // world, game units
  CBaseObject* Owner = nullptr;
  Matrix Rotation = Matrix::Identity();
  MdtBody* Body = nullptr;
  CVector3 Normal{0.0f, 1.0f, 0.0f};
  CVector3 LocalNormal{0.0f, 1.0f, 0.0f};
  CVector3 Point{0.0f, 0.0f, 0.0f};
  CVector3 LocalPoint{0.0f, 0.0f, 0.0f};

 private:
  // One drag force (physics units) at its point, and where it acts in the owner's frame (game units).
  struct CDragForce {
    CVector3 force;
    CVector3 at;
    CVector3 local;
    bool fromPiece;
  };
  // The drag of one submerged piece (owner's frame) on the body, kept for ApplyDrag.
  void PieceDrag(const CVector3 piece[3]);
  // The kept drag onto the body, scaled down where it would turn the body's motion around in one step.
  void ApplyDrag();

  Matrix world_ = Matrix::Identity();
  CWaterDebugCollector* collector_ = nullptr;
  std::vector<CDragForce> drag_;
};

// The debug collector: the submerged pieces and force lines of one object in one step (owner's frame,
// game units), for drawing.
struct CWaterDebugCollector {
  static constexpr int32_t kMaxLines = 511;
  static constexpr int32_t kMaxVertices = 1533;
  struct CForceLine {
    CVector3 point;
    CVector3 force;
  };
  const CBaseObject* owner = nullptr;
  int32_t step = -1;
  std::vector<CForceLine> lines;
  std::vector<CVector3> triangles;  // three corners each
  // The buoyancy of the last contact: its centre and force (owner's frame).
  CVector3 centre{0.0f, 0.0f, 0.0f};
  CVector3 force{0.0f, 0.0f, 0.0f};

  // Empty, for the owner at the step.
  void Reset(const CBaseObject* forOwner, int32_t atStep);
};

// The one collector.
CWaterDebugCollector& WaterDebugCollector();
