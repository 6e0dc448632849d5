// Building the free-space map from the scene, and the ladder chains.

#include "world/freespace/FSMBuild.h"

#include <cmath>
#include <memory>
#include <vector>

#include "core/log/Console.h"
#include "math/MatrixBlock.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsDetail.h"
#include "render/camera/GameCamera.h"
#include "scene/ObjectManager.h"
#include "scene/PathObject.h"
#include "scene/SceneIterator.h"
#include "scene/templates/TemplateKinds.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FSMOptimizer.h"
#include "world/freespace/FreeSpaceMap.h"
#include "world/terrain/TerrainTile.h"

namespace {

// The values of a template's Collision_Type that MakeMeshElement turns into elements; a mesh with
// another value adds nothing to the map.
constexpr int32_t kStaticBox = 1;
constexpr int32_t kStaticConvex = 2;
constexpr int32_t kStaticFace = 3;
constexpr float kEmptyBoxTolerance = 1e-6f;

// The box of the vertices of the mesh's obstacle triangle groups (a nonzero flags byte); false when
// there are none or the box is a point.
bool ObstacleBox(const CMeshData& mesh, CVector3& min, CVector3& max) {
  // Until the first usable vertex is found, min and max keep the caller's values, so they mean
  // nothing when the result is false for lack of vertices.
  bool any = false;
  int32_t first = 0;
  for (const CMeshMaterial& group : mesh.materials) {
    // A group stores only its end; its start is where the groups before it ended. With ends 10 and
    // 25 the second group covers triangles 10 to 24. The end is capped at the mesh's triangle
    // count, so a group reaching past it cannot index outside the triangles.
    const int32_t end = std::min<int32_t>(group.endTriangle, mesh.GetTriangleCount());
    if (group.obstacle & 0xFF) {
      for (int32_t t = first; t < end; ++t) {
        for (int k = 0; k < 3; ++k) {
          const uint32_t index = mesh.triangles[static_cast<size_t>(t)].v[k];
          // A corner that names a vertex the mesh lacks is left out; the triangle's other corners
          // still count.
          if (index >= mesh.vertices.size()) continue;
          const CVertex32& v = mesh.vertices[index];
          const CVector3 p(v.x, v.y, v.z);
          if (!any) {
            min = max = p;
            any = true;
          } else {
            min = CVector3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
            max = CVector3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
          }
        }
      }
    }
    // Advanced for groups that are not obstacles too, since the next group starts behind them.
    // Taking the maximum keeps a smaller end from moving the start back.
    first = std::max(first, end);
  }
  if (!any) return false;
  // One axis with an extent is enough: a flat panel of 2 x 3 x 0 passes, and only a box within the
  // tolerance on all three axes is refused.
  return std::fabs(max.x - min.x) > kEmptyBoxTolerance || std::fabs(max.y - min.y) > kEmptyBoxTolerance ||
         std::fabs(max.z - min.z) > kEmptyBoxTolerance;
}

// A ladder piece's block from the mesh's ladder markers: its locators 9 to 12, the frame corners (a
// marker the mesh lacks is the identity), under the object's location.
std::unique_ptr<CMatrixBlock> LadderBlock(const CMeshObject& object, const CMeshData& mesh) {
  constexpr int kFirstCorner = 9;
  const auto marker = [&mesh](int role) {
    const Matrix* m = mesh.GetLocatorMatrix(role);
    return m ? *m : Matrix::Identity();
  };
  auto block = std::make_unique<CMatrixBlock>();
  block->SetMarkers(marker(kFirstCorner), marker(kFirstCorner + 1), marker(kFirstCorner + 2),
                    marker(kFirstCorner + 3));
  block->Setup(object.renderMatrix);
  return block;
}

std::unique_ptr<CFSMElement> MakeMeshElement(int32_t collisionType) {
  switch (collisionType) {
    case kStaticBox:
      return std::make_unique<CFSMBoxElement>();
    case kStaticConvex:
      return std::make_unique<CFSMConvexElement>();
    case kStaticFace:
      return std::make_unique<CFSMFaceElement>();
    default:
      return nullptr;
  }
}

// Turns one obstacle mesh into an element at the end of the root's list. The element is filled in
// completely before Append, which takes its ownership. Each early return leaves both the map and
// the ladder count untouched.
void AddMeshObject(CFreeSpaceMap& map, CMeshObject& object, int32_t& ladders) {
  CMeshTemplate* tmpl = object.GetMeshTemplate();
  if (!tmpl || object.Obstacle == 0) return;
  const CMeshData& mesh = tmpl->GetMesh();
  CVector3 min(0, 0, 0), max(0, 0, 0);
  if (!ObstacleBox(mesh, min, max)) return;
  std::unique_ptr<CMatrixBlock> ladder;
  if (tmpl->Is_Ladder) ladder = LadderBlock(object, mesh);
  std::unique_ptr<CFSMElement> element = MakeMeshElement(tmpl->Collision_Type);
  if (!element) return;
  // Counted only once the element exists, so BuildFreeSpaceMap skips the ladder pass when no
  // ladder piece entered the map.
  if (ladder) ++ladders;
  // Only a box element takes its size from the vertices: x from -1 to 3 gives size 4 and centre 1.
  // For the other kinds the box merely served as the test for obstacle geometry.
  if (element->Kind == CFSMElement::KIND_BOX) {
    element->SetSize(max.x - min.x, max.y - min.y, max.z - min.z);
    element->SetCenter((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
  }
  element->SetMatrix(object.renderMatrix);
  // The address of the template's mesh, not a copy: the template has to stay alive as long as the
  // element uses it.
  element->MeshData = &mesh;
  element->Template = tmpl;
  // Searched while the element is still outside the list, so the search cannot meet the element
  // itself there. BlockOf later reads a ladder piece's block through this source.
  element->GeometrySource = CFSMElement::FindGeometrySource(map.Root.get(), element.get());
  element->Material = tmpl->DC_material;
  element->LOSOnly = tmpl->Collision_with_LOS_only ? 1 : 0;
  element->BuildGeometry(map);
  if (tmpl->Is_Band || object.Is_Band) element->AddKindFlags(CFSMElement::KIND_FLAG_BAND);
  int32_t id = object.id;
  // A mesh merged into an optimisation result stands for it.
  if (object.Optimized == 1) id = object.OptimizationResult();
  element->ObjectId = id;
  // 15 sets the four low bits, among them the 1, 2 and 4 that AddWallPath sets for characters,
  // dynamic objects and the camera.
  if (element->Kind == CFSMElement::KIND_FACE && tmpl->BoundingBox_Camera_Collision)
    element->CollisionFlags = 15;
  if (ladder) element->SetLadderBlock(ladder);  // kept by the element, or freed here
  CFSMElement::Append(map.Root.get(), std::move(element));
}

// Makes one box for each pair of neighbouring flags of a wall path. Three flags give two boxes on
// an open path and three on a closed one; a single flag without a successor gives none.
void AddWallPath(CFreeSpaceMap& map, CPathObject& path) {
  const auto* tmpl = dynamic_cast<const CPathTemplate*>(path.GetTemplate());
  if (!tmpl || !tmpl->Wall_path) return;
  CFlagObject* first = path.GetFirstFlag();
  for (CFlagObject* from = first; from;) {
    CFlagObject* to = from->GetNextFlag();
    if (!to) break;
    const CVector3 a(from->renderMatrix.m[3][0], from->renderMatrix.m[3][1], from->renderMatrix.m[3][2]);
    const CVector3 b(to->renderMatrix.m[3][0], to->renderMatrix.m[3][1], to->renderMatrix.m[3][2]);
    const float d = (b - a).length();
    const float w = path.Path_width;
    const float h = path.Path_height;
    auto element = std::make_unique<CFSMBoxElement>();
    element->SetLocalBounds(CVector3(-w / 2, -h / 2, -d / 2), CVector3(w / 2, h / 2, d / 2));
    element->SetSize(w, h, d);
    element->SetCenter(0, 0, 0);
    // The box along the segment, centred halfway, its bottom at the segment's height.
    const Matrix view = ComputeLookAtMatrix(a, b, CVector3(0, 1, 0));
    double det = view.Det();
    // The inverse is the adjoint divided by the determinant; a determinant of nearly zero is
    // replaced by 1 so that the division cannot blow up.
    if (std::fabs(det) < 1e-12) det = 1.0;
    const Matrix inverse = view.Adjoint() * static_cast<float>(1.0 / det);
    Matrix shift = Matrix::Identity();
    // The shift acts in the view's own frame, before the inverse view takes the box to the world.
    // With h = 2 and d = 10 the local box runs from -1 to 1 in y and -5 to 5 in z; shifted, it
    // runs from 0 to 2 and from -10 to 0, so it starts at one flag and ends at the other.
    shift.m[3][1] = h / 2;
    shift.m[3][2] = -d / 2;
    element->SetMatrix(MultiplyTransforms(shift, inverse));
    if (path.Is_Band) element->AddKindFlags(CFSMElement::KIND_FLAG_BAND);
    // One bit for each kind of collider: a path that stops characters and the camera but not
    // dynamic objects gets 1 + 4 = 5.
    element->CollisionFlags =
        static_cast<uint8_t>((path.Collides_With_Characters ? 1 : 0) + (path.Collides_With_Dynamic ? 2 : 0) +
                             (path.Collides_With_Camera ? 4 : 0));
    element->ObjectId = 0;
    // Taken before the move, which leaves the pointer empty; the element itself stays where it is
    // on the heap, now owned by the list, and can still be registered.
    CFSMElement& placed = *element;
    CFSMElement::Append(map.Root.get(), std::move(element));
    map.RegisterElement(placed);
    if (to == first) break;  // a closed path's closing segment, once
    from = to;
  }
}

}  // namespace

Matrix ComputeLookAtMatrix(const CVector3& eye, const CVector3& target, const CVector3& up) {
  return BuildLookAtMatrix(Vector(eye.x, eye.y, eye.z, 1.0f), Vector(target.x, target.y, target.z, 1.0f), up);
}

// Rebuilds the whole map; the order of the steps matters. Ladders are linked while the list holds
// only mesh elements, the optimiser then sees meshes and terrain, wall paths come after it and so
// stay out of its merging, and the physics engine gets the list last, when it is complete.
void BuildFreeSpaceMap(CFreeSpaceMap& map, CObjectManager& objects) {
  if (gConsole) gConsole->AutoShow(true);
  map.Reset();
  int32_t ladders = 0;
  // Static obstacle meshes in scene order; optimisation results stand for nothing of their own.
  CSceneIterator walk(2);
  for (CBaseObject* object = walk.Next(); object; object = walk.Next()) {
    auto* mesh = dynamic_cast<CMeshObject*>(object);
    // The cast also lets through classes derived from CMeshObject, so the type bits must match
    // exactly. The meshes merged into an optimisation result are still added themselves, under the
    // result's id.
    if (!mesh || mesh->typeBits != TYPE_MESH || mesh->IsOptimizationResult()) continue;
    AddMeshObject(map, *mesh, ladders);
  }
  if (ladders > 0) ComputeLadderInfo(map.Root.get());
  // Walkable terrain tiles.
  CSceneIterator tiles(5);
  for (CTerrainTile* tile = tiles.NextTile(); tile; tile = tiles.NextTile()) {
    if (!tile->Walkable) continue;
    auto element = std::make_unique<CFSMTerrainElement>();
    element->SetMatrix(Matrix::Identity());
    element->Tile = tile;
    element->SetCenter(tile->OriginX, 0, tile->OriginZ);
    element->BuildGeometry(map);
    CFSMElement::Append(map.Root.get(), std::move(element));
  }
  // Side-by-side boxes of one orientation merge into element groups.
  {
    CFSMOptimizer optimizer(map);
    optimizer.Optimize(map.Root.get());
  }
  for (CPathObject* path = objects.GetPathsList().GetFirst(); path; path = path->Paths_next)
    AddWallPath(map, *path);
  if (gConsole) gConsole->AutoShow(false);
  if (map.Root && gPhysicsDetail) CFSMElement::AddToEngine(map.Root.get(), gPhysicsDetail);
}

// Without an object manager nothing happens: the map is not even reset and keeps its former
// elements.
void CFreeSpaceMap::Build() {
  if (gObjectManager) BuildFreeSpaceMap(*this, *gObjectManager);
}

// ---- ladders -------------------------------------------------------------------------------------------

namespace {

bool IsLadder(const CFSMElement* element) {
  return (element->KindFlags & CFSMElement::KIND_FLAG_LADDER) != 0;
}

// Elements that share a geometry source share its block, so a block alone does not tell where a
// piece stands; callers pass the piece's matrix with it.
const CMatrixBlock* BlockOf(const CFSMElement* element) {
  const CFSMElement* source = element->GetGeometrySource();
  return source ? source->LadderBlock.get() : nullptr;
}

// A new chain record, owned by the head's list of chains.
CMatrixBlockChain* NewChain(CFSMElement* head) {
  auto record = std::make_unique<CMatrixBlockChain>();
  CMatrixBlockChain* made = record.get();
  if (head->LadderChains) {
    head->LadderChains->Append(std::move(record));
  } else {
    head->LadderChains = std::move(record);
  }
  return made;
}

}  // namespace

// Compares one ladder piece, placed at matrix, with every other ladder in the list and puts pieces
// with a common joint on one chain. With A and B touching and C apart, A's pass creates a chain
// for A and B, and C's pass gives C its own.
void LinkLadder(CFSMElement* head, CFSMElement* element, const Matrix& matrix) {
  const CMatrixBlock* block = BlockOf(element);
  if (!head || !block) return;
  for (CFSMElement* other = head->Next.get(); other; other = other->Next.get()) {
    if (other == element || !IsLadder(other)) continue;
    const CMatrixBlock* otherBlock = BlockOf(other);
    if (!otherBlock) continue;
    const bool connected = otherBlock->CountJoints(*block, other->GameMatrix, matrix) > 0;
    if (connected) {
      // A piece's block is passed to TransformAll at the moment the piece joins a chain, so a
      // piece that already has one is not added again.
      if (!other->LadderChain && !element->LadderChain) {
        CMatrixBlockChain* chain = NewChain(head);
        other->LadderChain = element->LadderChain = chain;
        chain->TransformAll(*otherBlock, other->GameMatrix);
        chain->TransformAll(*block, matrix);
      } else if (!element->LadderChain) {
        element->LadderChain = other->LadderChain;
        element->LadderChain->TransformAll(*block, matrix);
      } else if (!other->LadderChain) {
        other->LadderChain = element->LadderChain;
        other->LadderChain->TransformAll(*otherBlock, other->GameMatrix);
      }
    } else if (!element->LadderChain) {
      element->LadderChain = NewChain(head);
      element->LadderChain->TransformAll(*block, matrix);
    }
  }
}

// Links every ladder behind the head, then gives the head a chain. The head serves as the list's
// anchor and is not examined as a ladder itself.
void ComputeLadderInfo(CFSMElement* head) {
  if (!head) return;
  CFSMElement* first = nullptr;
  for (CFSMElement* element = head->Next.get(); element; element = element->Next.get()) {
    if (!IsLadder(element)) continue;
    LinkLadder(head, element, element->GameMatrix);
    if (!first) first = element;
  }
  if (!head->LadderChain && first) {
    // The head takes the first ladder's chain; a new one only when that ladder has none, so that the
    // first ladder never leaves the pieces it is linked with.
    if (first->LadderChain) {
      // Both pointers now name the same record; it still belongs to the head's list of chains.
      head->LadderChain = first->LadderChain;
    } else if (const CMatrixBlock* block = BlockOf(first)) {
      // Reached, for example, by a lone ladder: LinkLadder found no other piece to compare it with
      // and so created no chain.
      CMatrixBlockChain* chain = NewChain(head);
      chain->TransformAll(*block, first->GameMatrix);
      head->LadderChain = chain;
      first->LadderChain = chain;
    }
  }
}
