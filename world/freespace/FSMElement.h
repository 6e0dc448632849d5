#pragma once
// CFSMElement: one static obstacle of the free-space map (CFreeSpaceMap): a static mesh object's box,
// convex hull or triangle mesh, one terrain tile, or one wall segment. The map keeps its elements in
// one list behind a plain head element (kind none, index 0); each element owns the ones after it.
//
// An element's transform is normalised (SetMatrix): the rotation rows are rebuilt from angles, the
// scales are dropped, and a mirroring transform is kept as the sign of its z axis. Its own geometry
// comes from its template's collision mesh or from its terrain tile (BuildGeometry), in physics units
// (game units x 0.1) in its own frame; elements of one mesh and one mirroring share the first one's
// geometry, which then holds the arrays for all of them (GetGeometrySource). In the physics world each
// element is one static collision model (FSMElementPhysics.cpp); boxes that the optimiser merged share
// the one box of their CFSMElementGroup. The file record is FSMFile.cpp's.
//
// The element's ModelUserData record (kind 1, the element) is what its model carries and what the
// map's grid cells list. Main thread; the triangle filters run inside the physics step.

#include <cstdint>
#include <memory>
#include <vector>

#include "math/Matrix.h"
#include "math/MatrixBlock.h"
#include "math/Vector3.h"
#include "physics/ModelUserData.h"

class CBaseObject;
class CFreeSpaceMap;
class CFSMByteReader;
class CFSMByteWriter;
class CFSMElementGroup;
class CMeshData;
class CMeshTemplate;
class CPhysicsDetail;
class CTerrainTile;
struct McdGeometry;
struct McdModel;

// One range of an element's triangles with the surface it stands for.
struct CFSMTriangleGroup {
  uint16_t FirstTriangle = 0;
  uint16_t EndTriangle = 0;  // one past the last
  uint8_t Solid = 0;         // 0 for the surface kinds 3 and 5
  uint8_t Flags = 0;         // bits 0-4 the surface kind, bit 7 one-sided
  uint8_t SurfaceMaterial = 0;
  uint8_t Unused = 0;
};

// A model transform in the 16-byte aligned storage the kit reads.
struct alignas(16) CFSMTransform {
  float m[16];
};

class CFSMElement {
 public:
  enum EKind : int32_t { KIND_NONE = -1, KIND_BOX = 0, KIND_FACE = 1, KIND_CONVEX = 2, KIND_TERRAIN = 3 };
  enum EKindFlags : int32_t {
    KIND_FLAG_LADDER = 1,
    KIND_FLAG_WALL = 2,
    KIND_FLAG_WALKABLE = 4,
    KIND_FLAG_BAND = 8,
  };
  static constexpr int32_t kTerrainVertexCount = 289;
  static constexpr int32_t kTerrainCellCount = 256;
  // A surface kind that never collides (its groups are not solid).
  static bool IsPassableSurface(int32_t kind) { return kind == 3 || kind == 5; }

  // The defaults (Init): kind none, index 0, source index -1, no references, user data (1, this).
  CFSMElement();
  // Deletes the elements after this one (without recursion, so a long list cannot exhaust the stack).
  // The physics and the geometry arrays go with ReleaseAll before.
  virtual ~CFSMElement();
  CFSMElement(const CFSMElement&) = delete;
  CFSMElement& operator=(const CFSMElement&) = delete;

  // ---- Kind operations
  // Makes the element's kit geometry (or takes its source's) and its model in the framework's world;
  // nothing for the head.
  virtual void CreatePhysics(CPhysicsDetail* framework);
  // A box's lengths and centre (game units in, physics units kept); a terrain tile's origin (cells).
  virtual void SetSize(float x, float y, float z);
  virtual void SetCenter(float x, float y, float z);
  // The kind-specific part of the file record after the common part, and its reading; Read answers
  // false with the reason when the bytes left cannot hold the record (structurally damaged).
  virtual void WriteKindPart(CFSMByteWriter& out) const;
  virtual bool ReadKindPart(CFSMByteReader& in, const char*& reason);

  // ---- Set-up
  void Init();
  // Normalises the transform into GameMatrix and PhysicsMatrix (with their inverses), the axis signs
  // and Mirrored.
  void SetMatrix(const Matrix& matrix);
  // The transform's angles (radians, x y z) as SetMatrix takes them apart: the row lengths into
  // `scale` (the third negated for a mirroring transform), the three gimbal cases. True when it mirrors.
  static bool DecomposeAngles(const Matrix& matrix, float& a, float& b, float& c, float scale[3]);
  void SetLocalBounds(const CVector3& min, const CVector3& max);
  void SetCollisionFlags(uint8_t flags) { CollisionFlags = flags; }
  void SetLOSOnly(uint8_t losOnly) { LOSOnly = losOnly; }
  void SetObjectId(int32_t id) { ObjectId = id; }
  void AddKindFlags(int32_t bits) { KindFlags |= bits; }
  // KindFlags becomes 1; an element that owns its geometry keeps the block (true), else the caller
  // keeps it (false).
  bool SetLadderBlock(std::unique_ptr<CMatrixBlock>& block);
  // The element's own data from its template, mesh data or tile, then its entry in the map's grid.
  void BuildGeometry(CFreeSpaceMap& map);

  // ---- The list
  // This element when it owns its geometry, else its source (null while it is not found).
  CFSMElement* GetGeometrySource();
  const CFSMElement* GetGeometrySource() const;
  // Building: the first other element of the list with the same mesh data, mirroring and kind (the
  // element's SourceIndex becomes its Index); loading: the element whose Index is the SourceIndex, or the
  // source of an element that shares the same one, with the same mirroring. Null when there is none.
  static CFSMElement* FindGeometrySource(CFSMElement* head, CFSMElement* element);
  // Links the element after the last one; its Index is the last one's + 1.
  static void Append(CFSMElement* head, std::unique_ptr<CFSMElement> element);
  // Every element after the head looks up its object by id, kept only when it is a mesh object.
  static void ResolveObjectLinks(CFSMElement* head);
  // The debug drawing of one element through the effects batcher (the head draws nothing).
  void Render() const;

  // ---- Physics (FSMElementPhysics.cpp)
  // Every element after the head enters the framework's world: its model, and no pair between it (or
  // its group's model) and any static model of the space.
  static void AddToEngine(CFSMElement* head, CPhysicsDetail* framework);
  // Every element's group, model and geometry go, the last element first (sharers before sources).
  static void ReleaseAll(CFSMElement* head);
  // The model through which contacts reach this element: its own, or its group's.
  McdModel* GetContactModel() const;

  // ---- Terrain
  // The kept triangles of cell (cx, cz), 0..2, three game-unit points each; the count.
  int32_t GetCellTriangles(int32_t cx, int32_t cz, CVector3 out[2][3]) const;
  // The kept triangles of a cell as vertex indices (the orders of the cell's diagonal); the count.
  int32_t GetCellTriangleIndices(int32_t cell, int32_t out[2][3]) const;
  // The ground material of the cell under the point (physics units, world frame); -1 outside the tile.
  int32_t GetGroundMaterialAt(const float point[3]) const;

  // ---- The record, in this order
  int32_t CollisionType = 1;
  CFSMElementGroup* Group = nullptr;
  ModelUserData UserData;
  std::unique_ptr<CMatrixBlock> LadderBlock;
  CMatrixBlockChain* LadderChain = nullptr;  // shared by connected ladders; not owned
  // The list head keeps every ladder chain of the map (each chain is one record of this list).
  std::unique_ptr<CMatrixBlockChain> LadderChains;
  float WallCornerXMin = 5.0f;
  float WallCornerXMax = 5.0f;
  float WallCornerZMin = 6.0f;
  float WallCornerZMax = 6.0f;
  float WallNearDistance = 1.5f;
  uint8_t CollisionFlags = 7;
  uint8_t LOSOnly = 0;
  int32_t KindFlags = 0;
  // Set while a character touches the ladder (the contact handling), cleared by the ladder mode.
  uint8_t Touching = 0;
  int32_t Material = 0;
  CVector3 Center{0.0f, 0.0f, 0.0f};
  std::unique_ptr<CFSMElement> Next;
  CFSMElement* GeometrySource = nullptr;
  const CMeshData* MeshData = nullptr;
  CTerrainTile* Tile = nullptr;
  CMeshTemplate* Template = nullptr;
  int32_t Index = 0;
  int32_t SourceIndex = -1;
  int32_t ObjectId = 0;
  CBaseObject* Object = nullptr;  // resolved from ObjectId at the game's start; read it by LiveObject
  // The mesh object the element stands for while that object is still in the scene, else null: the
  // map outlives the objects it was built from, which a script may delete at any time.
  CBaseObject* LiveObject() const;
  // Terrain data.
  std::vector<uint8_t> CellFlags;      // bit 0 diagonal, bits 1-2 hole, bits 3-7 ground material
  std::vector<float> TerrainVertices;  // 289 triples, vertex (ix, iz) at 17 iz + ix
  std::vector<float> CellNormals;      // two triples per cell, cell (cx, cz) at 16 cz + cx
  int32_t CellCount = 0;
  int32_t TerrainVertexCount = 0;
  // Mesh data (kept by the element that owns the geometry).
  std::vector<CFSMTriangleGroup> TriangleGroups;
  std::vector<uint16_t> Triangles;  // triples
  std::vector<float> Vertices;      // triples
  std::vector<float> TriangleNormals;
  int32_t TriangleCount = 0;
  int32_t VertexCount = 0;
  McdModel* Model = nullptr;
  McdGeometry* Geometry = nullptr;
  std::unique_ptr<CFSMTransform> ModelTransform;
  int32_t SharerCount = 0;
  int32_t Kind = KIND_NONE;
  // Set while a line-of-sight query has gathered the element.
  uint8_t LOSVisited = 0;
  float AxisSignX = 1.0f;
  float AxisSignY = 1.0f;
  float AxisSignZ = 1.0f;
  uint8_t Mirrored = 0;
  CVector3 LocalMin{0.0f, 0.0f, 0.0f};
  CVector3 LocalMax{0.0f, 0.0f, 0.0f};
  Matrix PhysicsMatrix = Matrix::Identity();
  Matrix PhysicsMatrixInverse = Matrix::Identity();
  Matrix GameMatrix = Matrix::Identity();
  Matrix GameMatrixInverse = Matrix::Identity();

 protected:
  // The common model set-up over the geometry with the transform: the model, its material, its type
  // and user data, resting in the space.
  void MakeModel(CPhysicsDetail* framework, const Matrix& transform);
  // A sharer takes its source's geometry and counts itself on it; false without a source geometry.
  bool ShareGeometry();
  void BuildTerrainData();
  void BuildMeshData();
};

class CFSMBoxElement : public CFSMElement {
 public:
  CFSMBoxElement() { Kind = KIND_BOX; }
  void CreatePhysics(CPhysicsDetail* framework) override;
  // Each length at least 0.01, times 0.1.
  void SetSize(float x, float y, float z) override;
  void SetCenter(float x, float y, float z) override;
  void WriteKindPart(CFSMByteWriter& out) const override;
  bool ReadKindPart(CFSMByteReader& in, const char*& reason) override;

  CVector3 Size{0.0f, 0.0f, 0.0f};  // full lengths, physics units
};

class CFSMFaceElement : public CFSMElement {
 public:
  CFSMFaceElement() { Kind = KIND_FACE; }
  void CreatePhysics(CPhysicsDetail* framework) override;
};

class CFSMConvexElement : public CFSMElement {
 public:
  CFSMConvexElement() { Kind = KIND_CONVEX; }
  void CreatePhysics(CPhysicsDetail* framework) override;
};

class CFSMTerrainElement : public CFSMElement {
 public:
  CFSMTerrainElement() { Kind = KIND_TERRAIN; }
  void CreatePhysics(CPhysicsDetail* framework) override;
  void SetCenter(float x, float y, float z) override { Center = CVector3(x, y, z); }
  void WriteKindPart(CFSMByteWriter& out) const override;
  bool ReadKindPart(CFSMByteReader& in, const char*& reason) override;

  // The kit's triangles of the tile and the cell each came from (built with the physics).
  std::vector<uint16_t> KitTriangles;
  std::vector<uint16_t> KitTriangleCells;
};

// The triangle filters of the kit's triangle lists (the physics world's triangle sources): which
// triangles near a contact take part.
bool FSMFaceTriangleCallback(McdModel* mesh, McdModel* other, int32_t triangle, void* user);
bool FSMTerrainTriangleCallback(McdModel* mesh, McdModel* other, int32_t triangle, void* user);
