/*
 * Turns a static mesh object, terrain tile or wall segment into an element with bounds,
 * physics-unit geometry and surface data, and keeps these elements in one owned linked list.
 * SetMatrix comes first, because the mirroring it finds decides bounds, vertex signs and triangle
 * order in BuildGeometry, and whose geometry may be shared. SourceIndex must also be settled
 * before BuildGeometry, since only an element with -1 builds mesh arrays; sharers reach them
 * through GetGeometrySource. Terrain cells pack diagonal, hole and material into one flag byte,
 * which the triangle, normal and ground material queries all decode.
 */
#include "world/freespace/FSMElement.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/log/Console.h"
#include "math/BoundingBox.h"
#include "math/RuntimeRandom.h"
#include "mesh/MeshData.h"
#include "mesh/MeshTemplate.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/RenderItem.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/TerrainManager.h"
#include "scene/templates/TemplateManager.h"
#include "world/freespace/FSMElementGroup.h"
#include "world/freespace/FreeSpaceMap.h"
#include "world/terrain/TerrainTile.h"
#include "world/terrain/TerrainTileTemplate.h"

namespace {

// Stored geometry is in physics units while bounds and drawing stay in game units: 25 game units
// are 2.5 here.
constexpr float kToPhysics = 0.1f;
constexpr float kToGame = 10.0f;
// Serves both as the limit below which a cross product counts as zero and as the tolerance for a
// unit normal's length.
constexpr float kNearZero = 1e-6f;
// In game units, as the bounds it widens are not yet scaled.
constexpr float kFlatPadding = 0.01f;

// (p1 - p0) x (p2 - p0) made unit unless it is all but zero.
CVector3 UnitOrZero(const CVector3& n) {
  // A degenerate triangle keeps its tiny vector, which avoids a division by zero. The test sees
  // twice the area in physics units: legs of 0.005 game units give 0.0005 x 0.0005 = 2.5e-7 and
  // count as zero.
  if (std::fabs(n.x) < kNearZero && std::fabs(n.y) < kNearZero && std::fabs(n.z) < kNearZero) return n;
  return n * (1.0f / n.length());
}

// The index counts vertices, not floats, and is not checked here; callers pass indices that were
// already validated against the array.
CVector3 Point(const std::vector<float>& triples, int32_t index) {
  const size_t at = static_cast<size_t>(index) * 3;
  return CVector3(triples[at], triples[at + 1], triples[at + 2]);
}

// An angle in radians taken through degrees into [0, 360) and back, as the transform's angles are kept.
float WrapAngle(float radians) {
  // At most one turn is added, which is enough for the results of atan2 and asin: -90 degrees
  // becomes 270, about 4.712 radians.
  float degrees = radians * 57.29578f;
  if (degrees < 0.0f) degrees += 360.0f;
  return degrees * 0.017453292f;
}

// Takes zero apart so that an unturned axis gives exactly 0 and 1; a negative zero angle also
// yields a positive zero sine.
void SineCosine(float angle, float& s, float& c) {
  if (angle == 0.0f) {
    s = 0.0f;
    c = 1.0f;
    return;
  }
  s = std::sin(angle);
  c = std::cos(angle);
}

// The material-list index of a terrain tile template, 255 without one.
uint8_t TileMaterial(uint16_t texture) {
  // A missing manager, texture 0 and a template of another type all end as 255. The cell flags
  // keep only five bits of it, so such a cell reports material 31.
  if (texture == 0 || !gTemplateManager) return 255;
  const auto* tmpl = dynamic_cast<const CTerrainTileTemplate*>(gTemplateManager->GetTemplate(texture));
  return tmpl ? tmpl->GetEnvironmentMaterial() : 255;
}

// Triangles drawn filled, then once more as their edges.
void DrawTriangles(const std::vector<CVector3>& points, const Matrix& matrix, const Vector& fill,
                   const Vector& edges) {
  // Points come as triples, one per triangle. A pass whose object or element the pool refuses is
  // left out without affecting the other.
  const int count = static_cast<int>(points.size());
  if (count == 0) return;
  MeshDataPool& pool = gMeshEffects;
  if (pool.BeginObject(VB_POSITION, count)) {
    *pool.GetCurrentMatrix() = matrix;
    pool.GetCurrentItem()->SetConstantColour(fill.x, fill.y, fill.z, fill.w);
    if (pool.BeginElement(PRIM_TRIANGLES)) {
      for (const CVector3& p : points) pool.AddPosition(p);
      pool.EndElement();
    }
    pool.EndObject(true, false);
  }
  // Three edges with two ends each need twice the points: 2 triangles are 6 points filled and 12
  // as lines.
  if (pool.BeginObject(VB_POSITION, count * 2)) {
    *pool.GetCurrentMatrix() = matrix;
    pool.GetCurrentItem()->SetConstantColour(edges.x, edges.y, edges.z, edges.w);
    if (pool.BeginElement(PRIM_LINES)) {
      for (int t = 0; t + 2 < count; t += 3) {
        for (int k = 0; k < 3; ++k) {
          pool.AddPosition(points[t + k]);
          pool.AddPosition(points[t + (k + 1) % 3]);
        }
      }
      pool.EndElement();
    }
    pool.EndObject(true, false);
  }
}

}  // namespace

// --- Life ---------------------------------------------------------------------------------------------

CFSMElement::CFSMElement() {
  // Init leaves Kind alone; the derived constructors set it afterwards, and a plain element stays
  // KIND_NONE, as the list head needs.
  Init();
}

// Each successor is taken out of its owner before that owner is deleted, so a dying element always
// has an empty Next and its destructor ends at once.
CFSMElement::~CFSMElement() {
  // The rest of the list, one element at a time.
  std::unique_ptr<CFSMElement> next = std::move(Next);
  while (next) next = std::move(next->Next);
}

// Resets references, flags and signs only. Kind, Next, the matrices, the bounds and the geometry
// arrays keep what they hold.
void CFSMElement::Init() {
  CollisionType = 1;
  Group = nullptr;
  // The record points back at this element, so the element must stay at its address while a model
  // or the grid uses the record; copying is deleted for the class.
  UserData = ModelUserData{MODEL_USER_STATIC_ELEMENT, this};
  // The chain is only borrowed here, so the pointer is dropped without deleting; LadderChains
  // below is the owning list.
  LadderChain = nullptr;
  LadderChains.reset();
  WallCornerXMin = 5.0f;
  WallCornerXMax = 5.0f;
  WallCornerZMin = 6.0f;
  WallCornerZMax = 6.0f;
  WallNearDistance = 1.5f;
  CollisionFlags = 7;
  LOSOnly = 0;
  KindFlags = 0;
  Material = 0;
  GeometrySource = nullptr;
  MeshData = nullptr;
  Tile = nullptr;
  Template = nullptr;
  Index = 0;
  // -1 marks an element that owns its geometry; another value is the Index of the element it
  // shares from.
  SourceIndex = -1;
  ObjectId = 0;
  Object = nullptr;
  Model = nullptr;
  Geometry = nullptr;
  SharerCount = 0;
  AxisSignX = AxisSignY = AxisSignZ = 1.0f;
  Mirrored = 0;
}

// The base versions do nothing, which suits the head. Face and convex elements inherit the empty
// SetSize and SetCenter, as their extent comes from their mesh.
void CFSMElement::CreatePhysics(CPhysicsDetail*) {}
void CFSMElement::SetSize(float, float, float) {}
void CFSMElement::SetCenter(float, float, float) {}

// The lower limit applies before scaling, so no side becomes zero: (4, 0, 2) is stored as (0.4,
// 0.001, 0.2).
void CFSMBoxElement::SetSize(float x, float y, float z) {
  Size = CVector3(std::max(x, 0.01f), std::max(y, 0.01f), std::max(z, 0.01f)) * kToPhysics;
}

void CFSMBoxElement::SetCenter(float x, float y, float z) {
  Center = CVector3(x, y, z) * kToPhysics;
}

// --- Set-up -------------------------------------------------------------------------------------------

bool CFSMElement::DecomposeAngles(const Matrix& matrix, float& a, float& b, float& c, float scale[3]) {
  // A negative determinant means the axes form a mirrored frame, which no rotation angles can
  // express.
  const bool mirrors = matrix.Det() < 0.0;
  CVector3 unit[3];
  for (int i = 0; i < 3; ++i) {
    const CVector3 row(matrix.m[i][0], matrix.m[i][1], matrix.m[i][2]);
    scale[i] = row.length();
    // Dividing the third row by a negative length flips it, so the three unit rows form a proper
    // rotation again and the mirroring survives only in the sign of this scale.
    if (i == 2 && mirrors) scale[i] = -scale[i];
    // A row without length keeps its axis.
    unit[i] = scale[i] != 0.0f ? row * (1.0f / scale[i]) : CVector3(i == 0, i == 1, i == 2);
  }
  const CVector3& u0 = unit[0];
  const CVector3& u1 = unit[1];
  const CVector3& u2 = unit[2];
  // Follows the matrix SetMatrix rebuilds: row 0 is (cos b cos c, cos b sin c, -sin b), so b comes
  // from its z, c from its x and y, and a from the z column. A quarter turn about z has row 0 (0,
  // 1, 0) and gives a = 0, b = 0, c = 1.5708.
  if (u0.z > -0.999999f && u0.z < 0.999999f) {
    a = std::atan2(u1.z, u2.z);
    b = std::asin(-u0.z);
    c = std::atan2(u0.y, u0.x);
  } else if (u0.z <= -0.999999f) {
    // With b at a quarter turn cos b is zero, and only a combination of a and c can be told from
    // the rows. c is fixed at 0, which leaves row 1 as (sin a, cos a, 0) and row 2 as (cos a, -sin
    // a, 0).
    a = std::atan2(u1.x, u2.x);
    b = 1.5707964f;
    c = 0.0f;
  } else {
    // At three quarter turns sin b is -1, so the same two x components appear negated.
    a = std::atan2(-u1.x, -u2.x);
    b = 4.712389f;
    c = 0.0f;
  }
  return mirrors;
}

// Scale is dropped: row lengths serve only to make the rows unit. A transform scaling by (1, 1,
// -1) gives zero angles, so the matrix becomes the identity with AxisSignZ = -1 and Mirrored = 1.
// Without mirroring the signs and Mirrored are not written, so they keep the values from Init.
void CFSMElement::SetMatrix(const Matrix& matrix) {
  float scale[3];
  float a, b, c;
  const bool mirrors = DecomposeAngles(matrix, a, b, c, scale);
  float sa, ca, sb, cb, sc, cc;
  SineCosine(WrapAngle(a), sa, ca);
  SineCosine(WrapAngle(b), sb, cb);
  SineCosine(WrapAngle(c), sc, cc);
  Matrix rebuilt(cb * cc, cb * sc, -sb, 0.0f,                                    //
                 sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, sa * cb, 0.0f,  //
                 ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb, 0.0f,  //
                 matrix.m[3][0], matrix.m[3][1], matrix.m[3][2], matrix.m[3][3]);
  if (mirrors) {
    // Row lengths are never negative and DecomposeAngles negates only the third, so z is the axis
    // that takes the sign.
    if (scale[0] < 0.0f) AxisSignX = -1.0f;
    if (scale[1] < 0.0f) AxisSignY = -1.0f;
    if (scale[2] < 0.0f) AxisSignZ = -1.0f;
    Mirrored = 1;
  }
  GameMatrix = rebuilt;
  PhysicsMatrix = rebuilt;
  // Only the translation carries a length; the rotation rows are the same in both units. (50, 0,
  // 20) becomes (5, 0, 2).
  for (int k = 0; k < 3; ++k) PhysicsMatrix.m[3][k] *= kToPhysics;
  // The inverses are taken last, once both matrices have their final translation.
  GameMatrixInverse = GameMatrix.InverseMatrix();
  PhysicsMatrixInverse = PhysicsMatrix.InverseMatrix();
}

void CFSMElement::SetLocalBounds(const CVector3& min, const CVector3& max) {
  LocalMin = min;
  LocalMax = max;
}

// The flag is assigned, replacing other kind flags, and set even when the block is refused, so a
// sharer still counts as a ladder. The caller's pointer is emptied only on true.
bool CFSMElement::SetLadderBlock(std::unique_ptr<CMatrixBlock>& block) {
  KindFlags = KIND_FLAG_LADDER;
  if (SourceIndex != -1) return false;
  LadderBlock = std::move(block);
  return true;
}

// Needs the transform, Kind, SourceIndex and the template, mesh or tile to be set. Registration in
// the map comes last, when the bounds are known.
void CFSMElement::BuildGeometry(CFreeSpaceMap& map) {
  // 1
  if (Template) {
    // Both branches assign KindFlags, so a template that is a wall and walkable ends as walkable
    // only, yet keeps the wall distances. Flags added before this call are lost when either branch
    // applies.
    if (Template->Is_Wall) {
      KindFlags = KIND_FLAG_WALL;
      WallCornerXMin = Template->Corner_DistanceXmin;
      WallCornerXMax = Template->Corner_DistanceXmax;
      WallCornerZMin = Template->Corner_DistanceZmin;
      WallCornerZMax = Template->Corner_DistanceZmax;
      WallNearDistance = Template->Near_Distance;
    }
    if (Template->Walkable == 1 || Template->Walkable == 2) KindFlags = KIND_FLAG_WALKABLE;
  }
  // 2
  if (MeshData) {
    CVector3 min(MeshData->boundingBox.min.x, MeshData->boundingBox.min.y, MeshData->boundingBox.min.z);
    CVector3 max(MeshData->boundingBox.max.x, MeshData->boundingBox.max.y, MeshData->boundingBox.max.z);
    // The template may replace the mesh's own box; the padding and mirroring below then apply to
    // the replacement.
    if (Template && Template->Override_collision_bbox) {
      min = CVector3(Template->Collision_bbox_min.x, Template->Collision_bbox_min.y,
                     Template->Collision_bbox_min.z);
      max = CVector3(Template->Collision_bbox_max.x, Template->Collision_bbox_max.y,
                     Template->Collision_bbox_max.z);
    }
    for (int k = 0; k < 3; ++k) {
      // A flat mesh gets some thickness: a floor at y = 0 spans -0.01 to 0.01.
      if (min[k] == max[k]) {
        min[k] -= kFlatPadding;
        max[k] += kFlatPadding;
      }
    }
    if (Mirrored) {
      const float signs[3] = {AxisSignX, AxisSignY, AxisSignZ};
      for (int k = 0; k < 3; ++k) {
        if (signs[k] < 0.0f) {
          const float low = min[k];
          // Negating an axis also swaps its ends: -1 to 3 becomes -3 to 1. One axis at most has a
          // negative sign, so the loop stops there.
          min[k] = -max[k];
          max[k] = -low;
          break;
        }
      }
    }
    SetLocalBounds(min, max);
  }
  // 3
  if (Kind == KIND_TERRAIN && Tile) BuildTerrainData();
  // 4
  if (Kind != KIND_TERRAIN && SourceIndex == -1 && MeshData) BuildMeshData();
  // 5
  map.RegisterElement(*this);
}

void CFSMElement::BuildTerrainData() {
  if (const CTerrainTileCell* cell = Tile->Cell) {
    SetLocalBounds(CVector3(cell->TileMin.x, cell->TileMin.y, cell->TileMin.z),
                   CVector3(cell->TileMax.x, cell->TileMax.y, cell->TileMax.z));
  }
  // The terrain override stores the origin unscaled, in cells. One cell is one physics unit wide,
  // which lets GetGroundMaterialAt subtract it directly from a physics point.
  SetCenter(Tile->OriginX, 0.0f, Tile->OriginZ);
  TerrainVertexCount = kTerrainVertexCount;
  TerrainVertices.assign(static_cast<size_t>(kTerrainVertexCount) * 3, 0.0f);
  constexpr int kSide = CTerrainTile::kVerticesPerSide;
  for (int iz = 0; iz < kSide; ++iz) {
    for (int ix = 0; ix < kSide; ++ix) {
      const int v = kSide * iz + ix;
      // The vertex query may draw random numbers: seeded alike, every build gives the same vertices.
      RuntimeSrand(static_cast<uint32_t>(v));
      const Vector p = Tile->GetVertexPosition(ix, iz);
      TerrainVertices[v * 3] = p.x * kToPhysics;
      TerrainVertices[v * 3 + 1] = p.y * kToPhysics;
      TerrainVertices[v * 3 + 2] = p.z * kToPhysics;
    }
  }
  CellCount = kTerrainCellCount;
  CellFlags.assign(kTerrainCellCount, 0);
  CellNormals.assign(static_cast<size_t>(kTerrainCellCount) * 6, 0.0f);
  constexpr int kCells = CTerrainTile::kCellsPerSide;
  for (int cz = 0; cz < kCells; ++cz) {
    for (int cx = 0; cx < kCells; ++cx) {
      const int cell = kCells * cz + cx;
      const CTerrainGridCell& grid = Tile->GridCells[CTerrainTile::CellIndex(cx, cz)];
      // Bit 0 is the diagonal, bits 1-2 the hole and bits 3-7 the material: a flipped cell without
      // a hole and with material 5 gives 1 + 0 + 40 = 41. This must precede the triangle query
      // below, which reads the byte back.
      CellFlags[cell] = static_cast<uint8_t>((grid.FlipDiagonal() ? 1 : 0) | (grid.Hole() << 1) |
                                             ((TileMaterial(grid.Texture0) & 31) << 3));
      int32_t corners[2][3];
      const int32_t kept = GetCellTriangleIndices(cell, corners);
      for (int t = 0; t < kept; ++t) {
        const CVector3 p0 = Point(TerrainVertices, corners[t][0]);
        const CVector3 p1 = Point(TerrainVertices, corners[t][1]);
        const CVector3 p2 = Point(TerrainVertices, corners[t][2]);
        // Using p2 - p1 gives the same vector as p2 - p0, since the two differ by the first edge,
        // whose cross product with itself is zero.
        const CVector3 n = UnitOrZero((p1 - p0).cross(p2 - p1));
        // Normals are stored in the order of the kept triangles. When a hole leaves one triangle,
        // its normal takes the first slot, whichever half it is, and the second slot stays zero.
        for (int k = 0; k < 3; ++k) CellNormals[cell * 6 + t * 3 + k] = n[k];
      }
    }
  }
}

void CFSMElement::BuildMeshData() {
  const CMeshData& mesh = *MeshData;
  const int32_t meshVertices = mesh.GetVertexCount();
  const int32_t meshTriangles = mesh.GetTriangleCount();
  TriangleGroups.clear();
  Triangles.clear();
  int32_t first = 0;
  for (const CMeshMaterial& material : mesh.materials) {
    // Materials cover consecutive triangle ranges; the clamp keeps these in order and inside the
    // mesh. Ends of 10, 8 and 30 over 20 triangles give 0-10, an empty range at 10, and 10-20.
    const int32_t end = std::clamp(material.endTriangle, first, meshTriangles);
    const uint8_t obstacle = static_cast<uint8_t>(material.obstacle);
    if (obstacle != 0) {
      CFSMTriangleGroup group;
      // The low bits keep the surface kind and bit 7 marks a one-sided surface: kind 2 without two
      // sides is 0x82.
      group.Flags = static_cast<uint8_t>(obstacle | (material.twoSided ? 0 : 0x80));
      group.Solid = IsPassableSurface(group.Flags & 31) ? 0 : 1;
      group.SurfaceMaterial = material.environmentMaterial;
      // Group ranges count the triangles kept here, not the mesh's own, as non-obstacle materials
      // and bad triangles are left out.
      group.FirstTriangle = static_cast<uint16_t>(Triangles.size() / 3);
      // The limit of 65535 triangles keeps both ends of a group within 16 bits.
      for (int32_t t = first; t < end && Triangles.size() / 3 < 0xFFFF; ++t) {
        const uint16_t* v = mesh.triangles[t].v;
        if (v[0] >= meshVertices || v[1] >= meshVertices || v[2] >= meshVertices) continue;
        if (Mirrored) {
          // Negating one axis reverses the winding, so the corners are listed backwards to keep
          // the normals on the same side of the surface.
          Triangles.insert(Triangles.end(), {v[2], v[1], v[0]});
        } else {
          Triangles.insert(Triangles.end(), {v[0], v[1], v[2]});
        }
      }
      group.EndTriangle = static_cast<uint16_t>(Triangles.size() / 3);
      TriangleGroups.push_back(group);
    }
    // Advances for skipped materials too; otherwise the next range would begin with their
    // triangles.
    first = end;
  }
  TriangleCount = static_cast<int32_t>(Triangles.size() / 3);
  // Only the vertices the triangles use, in their order.
  std::vector<int32_t> renumbered(static_cast<size_t>(meshVertices), -1);
  // Used vertices are marked first and numbered afterwards in ascending order: triangles using
  // only 2, 5 and 9 end up with 0, 1 and 2.
  for (uint16_t v : Triangles) renumbered[v] = 0;
  Vertices.clear();
  int32_t kept = 0;
  for (int32_t v = 0; v < meshVertices; ++v) {
    if (renumbered[v] < 0) continue;
    renumbered[v] = kept++;
    const CVertex32& p = mesh.vertices[v];
    // The mirroring goes into the vertices because the rebuilt matrix is a pure rotation. Elements
    // can therefore share these arrays only when their Mirrored values agree.
    Vertices.insert(Vertices.end(), {p.x * AxisSignX * kToPhysics, p.y * AxisSignY * kToPhysics,
                                     p.z * AxisSignZ * kToPhysics});
  }
  VertexCount = kept;
  // A new number is never larger than the old one, so it still fits 16 bits.
  for (uint16_t& v : Triangles) v = static_cast<uint16_t>(renumbered[v]);
  TriangleNormals.assign(static_cast<size_t>(TriangleCount) * 3, 0.0f);
  bool reported = false;
  for (int32_t t = 0; t < TriangleCount; ++t) {
    const CVector3 p0 = Point(Vertices, Triangles[t * 3]);
    const CVector3 p1 = Point(Vertices, Triangles[t * 3 + 1]);
    const CVector3 p2 = Point(Vertices, Triangles[t * 3 + 2]);
    const CVector3 n = UnitOrZero((p1 - p0).cross(p2 - p0));
    for (int k = 0; k < 3; ++k) TriangleNormals[t * 3 + k] = n[k];
    // Reports at most once per element, typically for a degenerate triangle whose normal was left
    // near zero. The normal is stored either way.
    if (!reported && std::fabs(n.length() - 1.0f) >= kNearZero) {
      reported = true;
      if (gConsole) gConsole->print(1, "FSM: %s Normal magnitude !=1.0", Template ? Template->Name : "");
    }
  }
}

// --- The list -----------------------------------------------------------------------------------------

CFSMElement* CFSMElement::GetGeometrySource() {
  return SourceIndex == -1 ? this : GeometrySource;
}

const CFSMElement* CFSMElement::GetGeometrySource() const {
  return SourceIndex == -1 ? this : GeometrySource;
}

// Returns the source without storing it in the element's GeometrySource; the caller does that.
// While building, a null result leaves SourceIndex alone, so an element at -1 goes on as an owner.
CFSMElement* CFSMElement::FindGeometrySource(CFSMElement* head, CFSMElement* element) {
  if (!head || !element) return nullptr;
  if (element->MeshData) {
    for (CFSMElement* p = head; p; p = p->Next.get()) {
      // The earliest match in list order wins. Mirroring must agree because it is baked into
      // vertices and winding, and kind because each kind makes its own sort of physics geometry.
      if (p != element && p->MeshData == element->MeshData && p->Mirrored == element->Mirrored &&
          p->Kind == element->Kind) {
        element->SourceIndex = p->Index;
        return p;
      }
    }
    return nullptr;
  }
  for (CFSMElement* p = head; p; p = p->Next.get()) {
    if (p == element || p->Mirrored != element->Mirrored) continue;
    if (p->Index == element->SourceIndex) return p;
    // A sharer that is already resolved answers for its source.
    if (p->SourceIndex == element->SourceIndex && p->GeometrySource) return p->GeometrySource;
  }
  return nullptr;
}

// With a null head the element is destroyed on return, as ownership was passed in. The head has
// index 0, so the first one appended gets 1. The walk to the end makes each call cost the length
// of the list.
void CFSMElement::Append(CFSMElement* head, std::unique_ptr<CFSMElement> element) {
  if (!head || !element) return;
  CFSMElement* last = head;
  while (last->Next) last = last->Next.get();
  element->Index = last->Index + 1;
  last->Next = std::move(element);
}

CBaseObject* CFSMElement::LiveObject() const {
  // The stored pointer is compared but never followed, because it may point to a deleted object.
  // An id now held by a different object fails the comparison as well.
  if (!Object || !gObjectManager || gObjectManager->FindObjectByID(ObjectId) != Object) return nullptr;
  return Object;
}

void CFSMElement::ResolveObjectLinks(CFSMElement* head) {
  for (CFSMElement* e = head ? head->Next.get() : nullptr; e; e = e->Next.get()) {
    CBaseObject* object = gObjectManager ? gObjectManager->FindObjectByID(e->ObjectId) : nullptr;
    e->Object = object && (object->typeBits & TYPE_MESH) ? object : nullptr;
  }
}

// --- Terrain ------------------------------------------------------------------------------------------

int32_t CFSMElement::GetCellTriangleIndices(int32_t cell, int32_t out[2][3]) const {
  // Elements without cell data have an empty array and so answer 0 for any cell.
  if (cell < 0 || cell >= static_cast<int32_t>(CellFlags.size())) return 0;
  constexpr int kSide = CTerrainTile::kVerticesPerSide;
  const int32_t cx = cell % CTerrainTile::kCellsPerSide, cz = cell / CTerrainTile::kCellsPerSide;
  // Rows hold 17 vertices but 16 cells, hence the two strides. Cell 17 is (1, 1), with corners 18,
  // 19, 35 and 36.
  const int32_t q00 = kSide * cz + cx, q10 = q00 + 1, q01 = q00 + kSide, q11 = q01 + 1;
  const uint8_t flags = CellFlags[cell];
  const int hole = (flags >> 1) & 3;
  // The diagonal runs from q01 to q10, or from q00 to q11 when flipped. All four triangles wind
  // the same way, so their normals face the same side.
  const int32_t first[3] = {q00, q01, (flags & 1) ? q11 : q10};
  const int32_t second[3] = {(flags & 1) ? q11 : q01, (flags & 1) ? q10 : q11, (flags & 1) ? q00 : q10};
  int32_t count = 0;
  // Hole 0 keeps both triangles, 1 only the second, 2 only the first and 3 neither.
  if (hole == 0 || hole == 2) std::copy(first, first + 3, out[count++]);
  if (hole == 0 || hole == 1) std::copy(second, second + 3, out[count++]);
  return count;
}

int32_t CFSMElement::GetCellTriangles(int32_t cx, int32_t cz, CVector3 out[2][3]) const {
  if (cx < 0 || cz < 0 || cx >= CTerrainTile::kCellsPerSide || cz >= CTerrainTile::kCellsPerSide ||
      TerrainVertices.size() < static_cast<size_t>(kTerrainVertexCount) * 3)
    return 0;
  int32_t corners[2][3];
  const int32_t count = GetCellTriangleIndices(CTerrainTile::kCellsPerSide * cz + cx, corners);
  for (int t = 0; t < count; ++t)
    for (int k = 0; k < 3; ++k) out[t][k] = Point(TerrainVertices, corners[t][k]) * kToGame;
  return count;
}

int32_t CFSMElement::GetGroundMaterialAt(const float point[3]) const {
  if (Kind != KIND_TERRAIN || CellFlags.size() < static_cast<size_t>(kTerrainCellCount)) return -1;
  const float x = point[0] - Center.x, z = point[2] - Center.z;
  // Tested before the casts so that huge values never reach an integer; the negated form also
  // turns away NaN. Casting truncates towards zero, so a point less than one cell outside the low
  // edge counts as cell 0.
  if (!(x > -1.0f && x < 16.0f && z > -1.0f && z < 16.0f)) return -1;
  const int32_t cx = static_cast<int32_t>(x), cz = static_cast<int32_t>(z);
  if (cx < 0 || cz < 0 || cx > 15 || cz > 15) return -1;
  // With the centre at (32, 0, 0), the point (35.7, y, 2.2) lies in cell (3, 2), index 35; flags
  // of 41 there give material 5.
  return CellFlags[CTerrainTile::kCellsPerSide * cz + cx] >> 3;
}

// --- Drawing ------------------------------------------------------------------------------------------

void CFSMElement::Render() const {
  if (Kind == KIND_NONE || !gMeshEffects.IsAllocated()) return;
  const CBoundingBox local(LocalMin, LocalMax);
  // The bounds are in the element's own frame, so they are tested through its matrix.
  if (!local.IsVisibleTransformed(GameMatrix)) return;
  const Vector black(0.0f, 0.0f, 0.0f, 1.0f);
  const Vector grey(0.5f, 0.5f, 0.5f, 1.0f);
  std::vector<CVector3> points;
  switch (Kind) {
    case KIND_TERRAIN: {
      for (int cz = 0; cz < CTerrainTile::kCellsPerSide; ++cz) {
        for (int cx = 0; cx < CTerrainTile::kCellsPerSide; ++cx) {
          CVector3 triangles[2][3];
          const int32_t count = GetCellTriangles(cx, cz, triangles);
          for (int t = 0; t < count; ++t) points.insert(points.end(), triangles[t], triangles[t] + 3);
        }
      }
      // Drawn with the identity, as tile vertices already include their place in the world.
      DrawTriangles(points, Matrix::Identity(), Vector(0.0f, 0.2f, 0.0f, 1.0f),
                    Vector(1.0f, 1.0f, 1.0f, 1.0f));
      return;
    }
    case KIND_BOX: {
      // A merged box is drawn as its group's box in the group's frame, so each member draws the
      // same whole box.
      if (Group) {
        Vector colour = grey;
        // The first matching flag picks the colour, with ladder ahead of wall and wall ahead of
        // walkable.
        if (KindFlags & KIND_FLAG_LADDER) {
          colour = Vector(0.6f, 0.5f, 0.4f, 1.0f);
        } else if (KindFlags & KIND_FLAG_WALL) {
          colour = Vector(0.4f, 0.5f, 0.6f, 1.0f);
        } else if (KindFlags & KIND_FLAG_WALKABLE) {
          colour = Vector(0.7f, 0.5f, 0.5f, 1.0f);
        }
        const CBoundingBox box(CVector3(Group->BoxMin.x, Group->BoxMin.y, Group->BoxMin.z),
                               CVector3(Group->BoxMax.x, Group->BoxMax.y, Group->BoxMax.z));
        gMeshEffects.AddSolidBox(box, colour, Group->GroupMatrix);
        gMeshEffects.AddWireBox(box, black, Group->GroupMatrix, 2.0f);
      } else {
        gMeshEffects.AddSolidBox(local, grey, GameMatrix);
        gMeshEffects.AddWireBox(local, black, GameMatrix, 1.0f);
      }
      return;
    }
    case KIND_FACE:
    case KIND_CONVEX: {
      // A sharer draws its source's triangles under its own matrix; nothing is drawn while the
      // source is not found.
      const CFSMElement* source = GetGeometrySource();
      if (!source || source->VertexCount <= 0 || source->TriangleCount <= 0) return;
      gMeshEffects.AddWireBox(local, black, GameMatrix, 1.0f);
      for (const CFSMTriangleGroup& group : source->TriangleGroups) {
        if (IsPassableSurface(group.Flags & 31)) continue;
        // Capped so that a group range reaching past the triangle count cannot read beyond the
        // arrays.
        const int32_t end = std::min<int32_t>(group.EndTriangle, source->TriangleCount);
        for (int32_t t = group.FirstTriangle; t < end; ++t)
          for (int k = 0; k < 3; ++k)
            points.push_back(Point(source->Vertices, source->Triangles[t * 3 + k]) * kToGame);
      }
      DrawTriangles(points, GameMatrix, grey, black);
      return;
    }
    default:
      return;
  }
}
