// "freespacemap.data": "FSM", the version 62, one record per element after the list head (the common
// part, the kind's values, the geometry), the end marker 99. All numbers little-endian; positions in
// physics units unless the field says otherwise.
//
// Reading trusts nothing: every count is bounded by the bytes left, every triangle index by the vertex
// count, every triangle group by the triangle count, every geometry source by the elements before it,
// and every number of a matrix, box or vertex must be finite. An element that fails is logged with the
// file and its index and dropped, with every element that shares its geometry; a record cut short ends
// the list there. The rest of the file loads.

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "physics/PhysicsDetail.h"
#include "scene/StepTimer.h"
#include "world/freespace/FSMBuild.h"
#include "world/freespace/FSMByteStream.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FSMElementGroup.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

// The file holds translations in physics units and the game matrices want game units, so a stored
// 12.5 becomes 125.
constexpr float kToGame = 10.0f;
// Two 16-bit triangle bounds and three single bytes: 2 + 2 + 3 = 7. It has to follow the fields
// that WriteGeometry and ReadGeometry handle per group, since the bounds test before the resize
// relies on it.
constexpr int32_t kGroupRecordBytes = 7;

bool Finite(float v) {
  return std::isfinite(v);
}
bool Finite(const CVector3& v) {
  return Finite(v.x) && Finite(v.y) && Finite(v.z);
}
bool Finite(const Matrix& m) {
  for (const auto& row : m.m)
    for (float v : row)
      if (!Finite(v)) return false;
  return true;
}
// The fourth component is tested too, because a group's box corners are stored with it.
bool Finite(const Vector& v) {
  return Finite(v.x) && Finite(v.y) && Finite(v.z) && Finite(v.w);
}
bool Finite(const std::vector<float>& values) {
  for (float v : values)
    if (!Finite(v)) return false;
  return true;
}

// The farthest a place or a size may reach, in game units: far beyond any scene (the grid covers 10240),
// near enough that the physics kit's broad phase can still place the element.
constexpr float kFarthest = 1.0e6f;
// The largest magnitude of a transform's axis element (a normalised one has at most 1).
constexpr float kLargestAxis = 1.0e3f;

// The limit itself still passes, on either side of zero: with 1000, both 1000 and -1000 are
// accepted.
bool Within(float v, float limit) {
  return std::isfinite(v) && std::fabs(v) <= limit;
}
bool Within(const CVector3& v, float limit) {
  return Within(v.x, limit) && Within(v.y, limit) && Within(v.z, limit);
}
// An empty list passes, which lets CheckElement test the plain and the terrain vertices of an
// element without asking which of the two its kind fills.
bool Within(const std::vector<float>& values, float limit) {
  for (float v : values)
    if (!Within(v, limit)) return false;
  return true;
}
// Axis rows within kLargestAxis, the translation within `reach`.
bool Placed(const Matrix& m, float reach) {
  // Row 3 carries the translation and is measured against the caller's reach, in whichever unit
  // that matrix uses; rows 0 to 2 are the axes and have no unit.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k)
      if (!Within(m.m[r][k], r == 3 ? reach : kLargestAxis)) return false;
  return true;
}

// The field order is the file format and must match ReadGroupData. The Id is not part of the
// block, since WriteCommon puts it in front for each member, and the inverse matrix is left out
// because CreatePhysics computes it.
void WriteGroupData(CFSMByteWriter& out, const CFSMElementGroup& group) {
  out.Mat(group.GroupMatrix);
  for (const Vector* v : {&group.BoxMin, &group.BoxMax}) {
    out.F32(v->x);
    out.F32(v->y);
    out.F32(v->z);
    out.F32(v->w);
  }
  out.F32(group.AxisSignX);
  out.F32(group.AxisSignY);
  out.F32(group.AxisSignZ);
}

bool ReadGroupData(CFSMByteReader& in, CFSMElementGroup& group) {
  // One test covers the whole block of 27 floats, 108 bytes, so the reads below need no checks of
  // their own. A field added to the block must be added to this sum as well.
  if (in.Left() < (16 + 4 + 4 + 3) * 4) return false;
  in.Mat(group.GroupMatrix);
  for (Vector* v : {&group.BoxMin, &group.BoxMax}) {
    in.F32(v->x);
    in.F32(v->y);
    in.F32(v->z);
    in.F32(v->w);
  }
  in.F32(group.AxisSignX);
  in.F32(group.AxisSignY);
  in.F32(group.AxisSignZ);
  return true;
}

// The element of a record's kind code, or null for a code that is skipped.
std::unique_ptr<CFSMElement> MakeElement(int32_t code) {
  // A code without a case consumes nothing but its own four bytes: Load goes straight on to the
  // next integer. The end marker takes this path too.
  switch (code) {
    case CFSMElement::KIND_BOX:
      return std::make_unique<CFSMBoxElement>();
    case CFSMElement::KIND_FACE:
      return std::make_unique<CFSMFaceElement>();
    case CFSMElement::KIND_CONVEX:
      return std::make_unique<CFSMConvexElement>();
    case CFSMElement::KIND_TERRAIN:
      return std::make_unique<CFSMTerrainElement>();
    default:
      return nullptr;
  }
}

// --- The geometry blocks ------------------------------------------------------------------------------

void WriteGeometry(CFSMByteWriter& out, const CFSMElement& e) {
  // A sharer stores no geometry. The reader can make the same decision because SourceIndex was
  // already written in the common part.
  if (e.SourceIndex != -1) return;
  // The counts come from the arrays and not from VertexCount and TriangleCount, so they agree with
  // what is written below: 24 floats give 8 vertices.
  const int32_t v = static_cast<int32_t>(e.Vertices.size() / 3);
  const int32_t t = static_cast<int32_t>(e.Triangles.size() / 3);
  out.I32(v);
  out.I32(t);
  out.I32(static_cast<int32_t>(e.TriangleGroups.size()));
  for (const CFSMTriangleGroup& g : e.TriangleGroups) {
    out.U16(g.FirstTriangle);
    out.U16(g.EndTriangle);
    out.U8(g.Solid);
    out.U8(g.Flags);
    out.U8(g.SurfaceMaterial);
  }
  // With either count at zero no arrays follow, though the group records above are already out.
  // ReadGeometry stops at the same condition; changing one side alone would shift everything
  // behind it.
  if (v < 1 || t < 1) return;
  for (float value : e.Vertices) out.F32(value);
  for (uint16_t index : e.Triangles) out.U16(index);
  // The reader expects three floats per triangle, so missing normals are filled with zeros. Two
  // triangles with only three stored floats give those three and then three zeros.
  for (size_t i = 0; i < static_cast<size_t>(t) * 3; ++i)
    out.F32(i < e.TriangleNormals.size() ? e.TriangleNormals[i] : 0.0f);
}

bool ReadGeometry(CFSMByteReader& in, CFSMElement& e, const char*& reason) {
  // A sharer has no block in the file, and that is a success: its geometry comes from its source
  // when the physics is created.
  if (e.SourceIndex != -1) return true;
  int32_t v = 0, t = 0, g = 0;
  if (!in.I32(v) || !in.I32(t) || !in.I32(g)) {
    reason = "its geometry counts are cut short";
    return false;
  }
  // Negative counts must go before the casts to size_t below, where -1 would become an enormous
  // length.
  if (v < 0 || t < 0 || g < 0) {
    reason = "a geometry count is negative";
    return false;
  }
  // Tested before the resize, so that a damaged count cannot ask for memory the file could never
  // fill: 1000 groups need 7000 bytes still unread. The loop below can then read without checks.
  if (!in.Holds(g, kGroupRecordBytes)) {
    reason = "its triangle group count is larger than the file";
    return false;
  }
  e.TriangleGroups.resize(static_cast<size_t>(g));
  for (CFSMTriangleGroup& group : e.TriangleGroups) {
    in.U16(group.FirstTriangle);
    in.U16(group.EndTriangle);
    in.U8(group.Solid);
    in.U8(group.Flags);
    in.U8(group.SurfaceMaterial);
  }
  // The counts are kept even if no arrays follow, so that CheckNumbers can still see a record with
  // vertices but no triangles and reject it.
  e.VertexCount = v;
  e.TriangleCount = t;
  if (v < 1 || t < 1) return true;
  // Vertices and normals of 12 bytes, triangles of 6.
  if (!in.Holds(v, 12) || !in.Holds(t, 12 + 6) ||
      static_cast<uint64_t>(v) * 12 + static_cast<uint64_t>(t) * 18 > in.Left()) {
    reason = "its vertex or triangle count is larger than the file";
    return false;
  }
  // These reads go unchecked because the sum of all three arrays was compared with the bytes left:
  // 8 vertices and 12 triangles take 96 + 216 = 312. The order is vertices, indices, normals, as
  // written.
  in.Floats(e.Vertices, static_cast<int64_t>(v) * 3);
  e.Triangles.resize(static_cast<size_t>(t) * 3);
  for (uint16_t& index : e.Triangles) in.U16(index);
  in.Floats(e.TriangleNormals, static_cast<int64_t>(t) * 3);
  return true;
}

// Why a record holds numbers that are no numbers, counts or indices beyond its arrays, or null.
const char* CheckNumbers(const CFSMElement& e) {
  // The tests run in sequence and the first failure supplies the logged reason. All of them work
  // on a record that was read whole, so a fault costs this element and those sharing its geometry,
  // not the rest of the list.
  if (!Finite(e.LocalMin) || !Finite(e.LocalMax) || !Finite(e.PhysicsMatrix) || !Finite(e.Center) ||
      !Finite(e.AxisSignX) || !Finite(e.AxisSignY) || !Finite(e.AxisSignZ))
    return "its matrix, box or centre holds a value that is no number";
  if (!Finite(e.WallCornerXMin) || !Finite(e.WallCornerXMax) || !Finite(e.WallCornerZMin) ||
      !Finite(e.WallCornerZMax) || !Finite(e.WallNearDistance))
    return "its wall distances hold a value that is no number";
  if (e.LadderBlock) {
    for (const Matrix& marker : e.LadderBlock->marker)
      if (!Finite(marker)) return "its ladder markers hold a value that is no number";
  }
  if (e.Kind == CFSMElement::KIND_BOX && !Finite(static_cast<const CFSMBoxElement&>(e).Size))
    return "its box size holds a value that is no number";
  // The group's data is read once but tested again for each member, so a bad group rejects every
  // element that names it and not just the one whose record carried the data.
  if (e.Group && !Finite(e.Group->GroupMatrix)) return "its group's matrix holds a value that is no number";
  if (e.Group && (!Finite(e.Group->BoxMin) || !Finite(e.Group->BoxMax) || !Finite(e.Group->AxisSignX) ||
                  !Finite(e.Group->AxisSignY) || !Finite(e.Group->AxisSignZ)))
    return "its group's box holds a value that is no number";
  if (e.Kind == CFSMElement::KIND_TERRAIN) {
    if (e.SourceIndex != -1) return "a terrain tile shares no geometry";
    // A tile is 16 by 16 cells with 17 by 17 corners. The terrain's CreatePhysics builds geometry
    // for exactly these counts, and its triangle callback splits a cell number by 16.
    if (e.TerrainVertexCount != CFSMElement::kTerrainVertexCount ||
        e.CellCount != CFSMElement::kTerrainCellCount)
      return "a terrain tile has 289 vertices and 256 cells";
    if (!Finite(e.TerrainVertices) || !Finite(e.CellNormals))
      return "a terrain vertex or normal is no number";
    // A tile's record has no triangle indices or triangle groups, so the tests below do not
    // concern it.
    return nullptr;
  }
  // A sharer brought no arrays of its own; its source passed these tests when its own record was
  // read.
  if (e.SourceIndex != -1) return nullptr;
  if ((e.VertexCount >= 1) != (e.TriangleCount >= 1))
    return "it has vertices without triangles or triangles without vertices";
  // The face callback looks vertices up by these indices without testing them, so the bound has to
  // be enforced here. With 8 vertices, 7 is the last index allowed.
  for (uint16_t index : e.Triangles)
    if (index >= e.VertexCount) return "a triangle names a vertex it does not have";
  // EndTriangle is one past the last, so it may equal the count, and an empty group with equal
  // bounds passes. Of 12 triangles, 8 to 12 is accepted and 8 to 13 is not.
  for (const CFSMTriangleGroup& g : e.TriangleGroups)
    if (g.FirstTriangle > g.EndTriangle || g.EndTriangle > e.TriangleCount)
      return "a triangle group runs past its triangles";
  if (!Finite(e.Vertices) || !Finite(e.TriangleNormals)) return "a vertex or normal is no number";
  return nullptr;
}

// Why a whole record is no sound element, or null.
const char* CheckElement(const CFSMElement& e) {
  // The same distance in physics units, 100000. The local box and the group's values are in game
  // units and use kFarthest; the element's matrix, centre, size and vertices use this one.
  constexpr float kFarthestPhysics = kFarthest * 0.1f;
  if (const char* fault = CheckNumbers(e)) return fault;
  if (!Within(e.LocalMin, kFarthest) || !Within(e.LocalMax, kFarthest) ||
      !Placed(e.PhysicsMatrix, kFarthestPhysics) || !Within(e.Center, kFarthestPhysics))
    return "its matrix, box or centre reaches beyond the world";
  if (e.Kind == CFSMElement::KIND_BOX &&
      !Within(static_cast<const CFSMBoxElement&>(e).Size, kFarthestPhysics))
    return "its box size reaches beyond the world";
  // The fourth component of the corners is left out here: it is no position, and CheckNumbers has
  // already required it to be finite.
  if (e.Group && (!Placed(e.Group->GroupMatrix, kFarthest) || !Within(e.Group->BoxMin.x, kFarthest) ||
                  !Within(e.Group->BoxMin.y, kFarthest) || !Within(e.Group->BoxMin.z, kFarthest) ||
                  !Within(e.Group->BoxMax.x, kFarthest) || !Within(e.Group->BoxMax.y, kFarthest) ||
                  !Within(e.Group->BoxMax.z, kFarthest)))
    return "its group's matrix or box reaches beyond the world";
  if (!Within(e.Vertices, kFarthestPhysics) || !Within(e.TerrainVertices, kFarthestPhysics))
    return "a vertex lies beyond the world";
  return nullptr;
}

// --- One record ---------------------------------------------------------------------------------------

void WriteCommon(CFSMByteWriter& out, const CFSMElement& e) {
  // The kind goes first because Load reads it on its own to choose the class; ReadCommon therefore
  // starts at Index. From there on both functions must list the same fields in the same order, the
  // box's maximum before its minimum.
  out.I32(e.Kind);
  out.I32(e.Index);
  out.I32(e.SourceIndex);
  out.Vec3(e.LocalMax);
  out.Vec3(e.LocalMin);
  out.Mat(e.PhysicsMatrix);
  out.U8(e.Mirrored);
  out.F32(e.AxisSignX);
  out.F32(e.AxisSignY);
  out.F32(e.AxisSignZ);
  out.U8(e.LOSOnly);
  out.U8(e.CollisionFlags);
  out.I32(e.Material);
  out.I32(e.KindFlags);
  out.I32(e.ObjectId);
  if (e.KindFlags & CFSMElement::KIND_FLAG_WALL) {
    for (float v :
         {e.WallCornerXMin, e.WallCornerXMax, e.WallCornerZMin, e.WallCornerZMax, e.WallNearDistance})
      out.F32(v);
  }
  // The flag alone tells the reader that four matrices follow, so they are written as identities
  // when there is no block; leaving them out would make the reader take later fields for markers.
  if (e.SourceIndex == -1 && (e.KindFlags & CFSMElement::KIND_FLAG_LADDER)) {
    for (int i = 0; i < 4; ++i) out.Mat(e.LadderBlock ? e.LadderBlock->marker[i] : Matrix::Identity());
  }
  out.I32(e.Group ? 1 : 0);
  if (!e.Group) return;
  out.I32(e.Group->Id);
  // Only the first member written carries the group's data. Of three members, the first has the Id
  // and 108 bytes more, the other two just the Id.
  if (e.Group->WrittenFlag) return;
  e.Group->WrittenFlag = 1;
  WriteGroupData(out, *e.Group);
}

// The common part after the kind code. The group named is found in (or, new, put into) the map's table
// whatever becomes of the element, since the next members' records depend on whether its data was read;
// the element joins it only once it is accepted (`group`).
bool ReadCommon(CFSMByteReader& in, CFSMElement& e, CFreeSpaceMap& map, CFSMElementGroup*& group,
                const char*& reason) {
  // Set in advance so that each early return below already has its reason. The text stays behind
  // on success, which does no harm because Load looks at it only after a false.
  reason = "its common part is cut short";
  if (!in.I32(e.Index) || !in.I32(e.SourceIndex) || !in.Vec3(e.LocalMax) || !in.Vec3(e.LocalMin) ||
      !in.Mat(e.PhysicsMatrix) || !in.U8(e.Mirrored) || !in.F32(e.AxisSignX) || !in.F32(e.AxisSignY) ||
      !in.F32(e.AxisSignZ) || !in.U8(e.LOSOnly) || !in.U8(e.CollisionFlags) || !in.I32(e.Material) ||
      !in.I32(e.KindFlags) || !in.I32(e.ObjectId))
    return false;
  if (e.KindFlags & CFSMElement::KIND_FLAG_WALL) {
    if (!in.F32(e.WallCornerXMin) || !in.F32(e.WallCornerXMax) || !in.F32(e.WallCornerZMin) ||
        !in.F32(e.WallCornerZMax) || !in.F32(e.WallNearDistance))
      return false;
  }
  // The game matrix and both inverses are derived, not stored. Only the translation is scaled: a
  // stored (1.5, 0, -2) becomes (15, 0, -20). This must come before the ladder block, whose Setup
  // takes the game matrix.
  e.GameMatrix = e.PhysicsMatrix;
  for (int k = 0; k < 3; ++k) e.GameMatrix.m[3][k] *= kToGame;
  e.GameMatrixInverse = e.GameMatrix.InverseMatrix();
  e.PhysicsMatrixInverse = e.PhysicsMatrix.InverseMatrix();
  if (e.SourceIndex == -1 && (e.KindFlags & CFSMElement::KIND_FLAG_LADDER)) {
    auto block = std::make_unique<CMatrixBlock>();
    for (Matrix& marker : block->marker)
      if (!in.Mat(marker)) return false;
    block->Setup(e.GameMatrix);
    e.LadderBlock = std::move(block);
  }
  int32_t inGroup = 0;
  if (!in.I32(inGroup)) return false;
  if (inGroup != 1) return true;
  int32_t id = 0;
  if (!in.I32(id)) return false;
  // Groups are matched by the stored Id, so members need not be neighbours in the file. `group`
  // stays null for an element without one.
  group = map.FindGroup(id);
  if (!group) {
    auto made = std::make_unique<CFSMElementGroup>();
    made->Id = id;
    group = map.AddGroup(std::move(made));
  }
  // The counterpart of WrittenFlag: the data follows the first mention of a group only. Reading it
  // again for a later member would swallow that member's own kind part.
  if (!group->ReadFlag) {
    group->ReadFlag = 1;
    if (!ReadGroupData(in, *group)) {
      reason = "its group data is cut short";
      return false;
    }
  }
  return true;
}

}  // namespace

// --- The kinds' parts ---------------------------------------------------------------------------------

void CFSMElement::WriteKindPart(CFSMByteWriter& out) const {
  // For a kind without an override the geometry block is the whole part. A face's centre needs no
  // place in it, as CreatePhysics works it out from the local box.
  WriteGeometry(out, *this);
}

bool CFSMElement::ReadKindPart(CFSMByteReader& in, const char*& reason) {
  return ReadGeometry(in, *this, reason);
}

// Centre and size are written even for a box that shares its geometry: the centre places its own
// model, while WriteGeometry adds nothing for a sharer.
void CFSMBoxElement::WriteKindPart(CFSMByteWriter& out) const {
  out.Vec3(Center);
  out.Vec3(Size);
  WriteGeometry(out, *this);
}

bool CFSMBoxElement::ReadKindPart(CFSMByteReader& in, const char*& reason) {
  if (!in.Vec3(Center) || !in.Vec3(Size)) {
    reason = "its box is cut short";
    return false;
  }
  return ReadGeometry(in, *this, reason);
}

void CFSMTerrainElement::WriteKindPart(CFSMByteWriter& out) const {
  out.Vec3(Center);
  out.I32(static_cast<int32_t>(TerrainVertices.size() / 3));
  for (float v : TerrainVertices) out.F32(v);
  out.I32(static_cast<int32_t>(CellFlags.size()));
  out.Raw(CellFlags.data(), CellFlags.size());
  // Six floats per cell, padded with zeros like the triangle normals, because the reader derives
  // their number from the cell count: 256 cells give 1536 floats.
  for (size_t i = 0; i < CellFlags.size() * 6; ++i) out.F32(i < CellNormals.size() ? CellNormals[i] : 0.0f);
}

bool CFSMTerrainElement::ReadKindPart(CFSMByteReader& in, const char*& reason) {
  reason = "its terrain block is cut short";
  int32_t vertices = 0, cells = 0;
  if (!in.Vec3(Center) || !in.I32(vertices)) return false;
  if (!in.Floats(TerrainVertices, static_cast<int64_t>(vertices) * 3)) {
    reason = "its terrain vertex count does not fit the file";
    return false;
  }
  if (!in.I32(cells)) return false;
  // Each cell takes one flag byte and six floats, 25 bytes, so 256 cells need 6400. The flags and
  // normals below are read on the strength of this test.
  if (!in.Holds(cells, 1 + 24)) {
    reason = "its terrain cell count does not fit the file";
    return false;
  }
  CellFlags.resize(static_cast<size_t>(cells));
  for (uint8_t& flags : CellFlags) in.U8(flags);
  in.Floats(CellNormals, static_cast<int64_t>(cells) * 6);
  // The counts are stored as they come and compared with 289 and 256 in CheckNumbers. Refusing
  // them here would return false and end the whole list, where the later check drops just this
  // tile.
  TerrainVertexCount = vertices;
  CellCount = cells;
  return true;
}

// --- The file -----------------------------------------------------------------------------------------

bool CFreeSpaceMap::Save(const char* folder) {
  if (!Root) return false;
  // A flag left at 1 by an earlier save would keep the group's data out of this file. The flags
  // are cleared through the table and again through the elements' own references, as WriteCommon
  // goes by the latter.
  for (const std::unique_ptr<CFSMElementGroup>& group : Groups)
    if (group) group->WrittenFlag = 0;
  for (CFSMElement* e = Root->Next.get(); e; e = e->Next.get())
    if (e->Group) e->Group->WrittenFlag = 0;
  // The whole file is built in memory first, so nothing is opened until the last byte is known.
  CFSMByteWriter out;
  out.Raw("FSM", 3);
  out.I32(kFileVersion);
  for (const CFSMElement* e = Root->Next.get(); e; e = e->Next.get()) {
    if (e->Kind == CFSMElement::KIND_NONE) continue;
    WriteCommon(out, *e);
    e->WriteKindPart(out);
  }
  out.I32(kEndMarker);
  const std::string shown = CFileSystem::MakePath(kFileName, kFileExtension, folder);
  COutputFile file;
  if (!file.Open(kFileName, 1, kFileExtension, folder)) {
    if (gConsole) gConsole->print(1, "Error: cannot open %s for writing.", shown.c_str());
    return false;
  }
  const bool written = file.Write(out.Bytes().data(), static_cast<int32_t>(out.Bytes().size()));
  // Close stands on the left so that it runs even after a failed write; with the operands swapped,
  // the short circuit would skip it.
  if (!file.Close() || !written) {
    if (gConsole) gConsole->print(1, "Error: %s could not be written; the old one is kept.", shown.c_str());
    return false;
  }
  return true;
}

// Nothing is returned: a failure is only logged. The map is reset before the file is opened, so a
// missing or refused file leaves the reset map and not the previous one. Reset has to provide the
// Root, which the steps below use unchecked.
void CFreeSpaceMap::Load(const char* folder) {
  // 1
  Reset();
  // 2
  if (gFileSystem) gFileSystem->CollectFile(kFileName, true, kFileExtension, folder);
  CInputFile file;
  if (!file.Open(kFileName, 1, kFileExtension, folder)) {
    if (gConsole) gConsole->print(1, "Could not load freespacemap.data");
    return;
  }
  const std::string shown = CFileSystem::MakePath(kFileName, kFileExtension, folder);
  const uint32_t size = file.GetSize();
  std::vector<uint8_t> bytes(size);
  if (size > 0x7FFFFFFFu || !file.Read(bytes.data(), static_cast<int32_t>(size))) {
    if (gConsole) gConsole->print(1, "Could not load freespacemap.data");
    return;
  }
  file.Close();
  CFSMByteReader in(bytes.data(), bytes.size());
  // 3: the leading "FSM" is not checked, the version is.
  int32_t version = 0;
  // A file too short for the tag and the version ends here as well, with the same message.
  if (!in.Skip(3) || !in.I32(version) || version != kFileVersion) {
    if (gConsole) gConsole->print(1, "Wrong version of freespacemap.data");
    return;
  }
  // 4
  CStepTimer timer;
  // The head has no record in the file; accepted elements are linked behind it in file order,
  // which keeps geometry sources ahead of their sharers.
  CFSMElement* tail = Root.get();
  std::set<int32_t> dropped;  // the stored indices of the elements left out
  int32_t record = 0;
  int32_t code = 0;
  while (in.I32(code)) {
    std::unique_ptr<CFSMElement> e = MakeElement(code);
    if (!e) continue;
    ++record;
    CFSMElementGroup* group = nullptr;
    const char* reason = nullptr;
    if (!ReadCommon(in, *e, *this, group, reason) || !e->ReadKindPart(in, reason)) {
      // Records carry no length, so after a short read there is no telling where the next one
      // starts. The elements accepted so far stay, and the steps after the loop still run for
      // them.
      if (gConsole)
        gConsole->print(
            1, "Error: %s is damaged at element record %d (index %d): %s; it and the rest are left out.",
            shown.c_str(), record, e->Index, reason);
      break;
    }
    // Checked with its group in place, joined to it only once accepted.
    e->Group = group;
    const char* fault = CheckElement(*e);
    e->Group = nullptr;
    CFSMElement* source = nullptr;
    if (!fault && e->SourceIndex != -1 && e->Kind != CFSMElement::KIND_TERRAIN) {
      // Being left out spreads along a chain of sharers: if 12 is dropped, 15 sharing 12 is
      // dropped and noted too, and then 20 sharing 15.
      if (dropped.count(e->SourceIndex)) {
        fault = "the element whose geometry it shares was left out";
      } else {
        // The new element is not linked yet, so the search can only meet accepted elements before
        // it.
        source = CFSMElement::FindGeometrySource(Root.get(), e.get());
        // One step reaches the owner, because an accepted sharer already points at it: if B shares
        // A and C names B, C gets A. ShareGeometry and ReleaseAll then count sharers on the
        // element that owns the geometry.
        if (source && source->SourceIndex != -1) source = source->GeometrySource;
        if (!source) {
          fault = "the element whose geometry it shares is not among the elements before it";
        } else if (source->Kind != e->Kind) {
          fault = "the element whose geometry it shares is of another kind";
        }
      }
    }
    if (fault) {
      if (gConsole)
        gConsole->print(1, "Error: %s, element %d is left out: %s.", shown.c_str(), e->Index, fault);
      // This record was read whole, so the next one starts in the right place and loading can
      // continue, unlike after a short read.
      dropped.insert(e->Index);
      continue;
    }
    // Null for an element with geometry of its own, which names itself as the source in
    // CreatePhysics.
    e->GeometrySource = source;
    // The group and the registration use the element's address, which stays the same when
    // ownership moves into the list. Both must come before that move, since `e` is empty
    // afterwards.
    if (group) group->AddMember(e.get());
    RegisterElement(*e);
    tail->Next = std::move(e);
    tail = tail->Next.get();
  }
  // The list numbers its elements; sharers name their sources by the new numbers.
  int32_t index = Root->Index;
  // Only now, because during the loop SourceIndex is matched against the stored numbers. With the
  // head at 0 and stored 1, 2, 4, the last becomes 3, and a sharer that named 4 is changed to 3
  // below.
  for (CFSMElement* e = Root->Next.get(); e; e = e->Next.get()) e->Index = ++index;
  for (CFSMElement* e = Root->Next.get(); e; e = e->Next.get())
    if (e->SourceIndex != -1 && e->GeometrySource) e->SourceIndex = e->GeometrySource->Index;
  // ReadCommon puts a group into the table even if the element naming it is then rejected, so a
  // group may have no member by now.
  DropEmptyGroups();
  // 5
  timer.Line("FSM: Object loaded:");
  // 6
  ComputeLadderInfo(Root.get());
  timer.Line("FSM: Ladder info computed:");
  // 7
  CFSMElement::AddToEngine(Root.get(), gPhysicsDetail);
  // Without a physics world AddToEngine returns at once: the elements are loaded but have no
  // models.
  timer.Line("FSM: Added to Engine:");
}
