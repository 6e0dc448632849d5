// The free-space map in the physics world: every element's static collision model (a box, a triangle
// list whose triangles a filter hands out near a contact, a convex hull, a terrain tile's triangle list),
// the one box of a merged group, the list entering and leaving the world.

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/CharacterBodyOwner.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsVolume.h"
#include "platform/karma/Karma.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTypes.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FSMElementGroup.h"

namespace {

constexpr float kToPhysics = 0.1f;

Matrix Translation(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// The model on the geometry with the transform, the material of the game kind, inserted under the
// collision type, resting, carrying the record. Null when the kit refuses it.
McdModel* MakeStaticModel(CPhysicsDetail* framework, McdGeometry* geometry, const Matrix& transform,
                          std::unique_ptr<CFSMTransform>& storage, int32_t material, int32_t type,
                          ModelUserData* record) {
  if (!framework || !framework->IsWorldCreated() || !geometry) return nullptr;
  storage = std::make_unique<CFSMTransform>();
  for (int i = 0; i < 16; ++i) storage->m[i] = transform.m[i / 4][i % 4];
  McdModel* model = McdModelCreate(geometry);
  if (!model) {
    storage.reset();
    return nullptr;
  }
  McdModelSetTransformPtr(model, storage->m);
  McdModelSetMaterial(model, framework->GetCollisionMaterial(material));
  McdModelSetUserData(model, record);
  if (!framework->InsertModel(model, type)) {
    McdModelDestroy(model);
    storage.reset();
    return nullptr;
  }
  McdSpaceUpdateModel(model);
  McdSpaceFreezeModel(model);
  return model;
}

void DestroyModel(McdModel*& model, std::unique_ptr<CFSMTransform>& storage) {
  if (model) McdModelDestroy(model);
  model = nullptr;
  storage.reset();
}

// What takes part in a contact with an element, read from the other model's record.
struct CPartner {
  const ModelUserData* record = nullptr;
  CBaseObject* character = nullptr;  // a character (kind 0) whose physics has no active rag-doll
  bool anyCharacter = false;
  bool probe = false;
  CPhysicsVolume* volume = nullptr;
};

CPartner ReadPartner(McdModel* other) {
  CPartner partner;
  partner.record = static_cast<const ModelUserData*>(McdModelGetUserData(other));
  const ModelUserData* data = partner.record;
  if (!data) return partner;
  if (data->kind == MODEL_USER_CONTACT_TEST) partner.probe = true;
  if (data->kind == MODEL_USER_VOLUME) partner.volume = static_cast<CPhysicsVolume*>(data->owner);
  if (data->kind == MODEL_USER_OBJECT && data->owner) {
    auto* object = static_cast<CBaseObject*>(data->owner);
    if (object->typeBits & TYPE_BASE_CHARACTER) {
      partner.anyCharacter = true;
      if (object->physicsInst && !object->physicsInst->HasActiveRagDoll()) partner.character = object;
    }
  }
  return partner;
}

// The element that the mesh model stands for.
CFSMElement* ElementOf(McdModel* mesh) {
  const auto* data = static_cast<const ModelUserData*>(McdModelGetUserData(mesh));
  if (!data || data->kind != MODEL_USER_STATIC_ELEMENT) return nullptr;
  return static_cast<CFSMElement*>(data->owner);
}

bool IsCharacterObject(const CBaseObject* object) {
  return object && (object->typeBits & TYPE_BASE_CHARACTER);
}

// The squared distance from the point to the triangle (a, b, c).
float DistanceToTriangle2(const CVector3& p, const CVector3& a, const CVector3& b, const CVector3& c) {
  const CVector3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = ab.dot(ap), d2 = ac.dot(ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return ap.length2();
  const CVector3 bp = p - b;
  const float d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0.0f && d4 <= d3) return bp.length2();
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
    const float v = d1 / (d1 - d3);
    return (p - (a + ab * v)).length2();
  }
  const CVector3 cp = p - c;
  const float d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0.0f && d5 <= d6) return cp.length2();
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
    const float w = d2 / (d2 - d6);
    return (p - (a + ac * w)).length2();
  }
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
    const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return (p - (b + (c - b) * w)).length2();
  }
  const float denominator = 1.0f / (va + vb + vc);
  const float v = vb * denominator, w = vc * denominator;
  return (p - (a + ab * v + ac * w)).length2();
}

}  // namespace

// --- Models of the kinds ----------------------------------------------------------------------------

void CFSMElement::MakeModel(CPhysicsDetail* framework, const Matrix& transform) {
  Model = MakeStaticModel(framework, Geometry, transform, ModelTransform, Material, CollisionType, &UserData);
}

bool CFSMElement::ShareGeometry() {
  CFSMElement* source = GeometrySource;
  if (!source || source == this || !source->Geometry) return false;
  Geometry = source->Geometry;
  ++source->SharerCount;
  return true;
}

McdModel* CFSMElement::GetContactModel() const {
  if (Group && Group->Model) return Group->Model;
  return Model;
}

void CFSMBoxElement::CreatePhysics(CPhysicsDetail* framework) {
  if (SourceIndex == -1) {
    if (!Geometry) Geometry = McdBoxCreate(Size.x, Size.y, Size.z);
    GeometrySource = this;
  } else if (!ShareGeometry()) {
    return;
  }
  if (Group) {
    Group->CreatePhysics(framework);
    return;
  }
  MakeModel(framework, MultiplyTransforms(Translation(Center.x, Center.y, Center.z), PhysicsMatrix));
}

void CFSMFaceElement::CreatePhysics(CPhysicsDetail* framework) {
  if (SourceIndex == -1) {
    if (!Geometry && VertexCount > 0 && TriangleCount > 0) {
      Geometry = McdTriangleListCreate(Vertices.data(), VertexCount, Triangles.data(), TriangleCount,
                                       FSMFaceTriangleCallback, nullptr);
    }
    Center = (LocalMin + LocalMax) * (0.5f * kToPhysics);
    GeometrySource = this;
  } else {
    if (!ShareGeometry()) return;
    Center = GeometrySource->Center;
  }
  MakeModel(framework, PhysicsMatrix);
}

void CFSMConvexElement::CreatePhysics(CPhysicsDetail* framework) {
  if (SourceIndex == -1) {
    if (!Geometry && VertexCount > 0) Geometry = McdConvexMeshCreateHull(Vertices.data(), VertexCount);
    GeometrySource = this;
  } else {
    if (!ShareGeometry()) return;
    Center = GeometrySource->Center;
  }
  MakeModel(framework, PhysicsMatrix);
  if (Model && framework) framework->ChangeModelCollisionType(Model, CollisionType);
}

void CFSMTerrainElement::CreatePhysics(CPhysicsDetail* framework) {
  GeometrySource = this;
  if (!Geometry && TerrainVertexCount == kTerrainVertexCount && CellCount == kTerrainCellCount &&
      TerrainVertices.size() == static_cast<size_t>(kTerrainVertexCount) * 3 &&
      CellFlags.size() == static_cast<size_t>(kTerrainCellCount)) {
    KitTriangles.clear();
    KitTriangleCells.clear();
    for (int32_t cell = 0; cell < kTerrainCellCount; ++cell) {
      int32_t corners[2][3];
      const int32_t count = GetCellTriangleIndices(cell, corners);
      for (int t = 0; t < count; ++t) {
        for (int k = 0; k < 3; ++k) KitTriangles.push_back(static_cast<uint16_t>(corners[t][k]));
        KitTriangleCells.push_back(static_cast<uint16_t>(cell));
      }
    }
    if (!KitTriangleCells.empty()) {
      Geometry = McdTriangleListCreate(TerrainVertices.data(), kTerrainVertexCount, KitTriangles.data(),
                                       static_cast<int32_t>(KitTriangleCells.size()),
                                       FSMTerrainTriangleCallback, nullptr);
    }
  }
  MakeModel(framework, PhysicsMatrix);
}

// --- Groups -------------------------------------------------------------------------------------------

CFSMElementGroup::~CFSMElementGroup() {
  ReleaseMembers();
  ReleasePhysics();
}

void CFSMElementGroup::AddMember(CFSMElement* element) {
  if (!element) return;
  Members.push_back(element);
  element->Group = this;
}

void CFSMElementGroup::ReleaseMembers() {
  for (CFSMElement* member : Members)
    if (member && member->Group == this) member->Group = nullptr;
  Members.clear();
}

void CFSMElementGroup::ReleasePhysics() {
  DestroyModel(Model, ModelTransform);
  if (Geometry) McdGeometryDestroy(Geometry);
  Geometry = nullptr;
  PhysicsCreated = 0;
}

void CFSMElementGroup::CreatePhysics(CPhysicsDetail* framework) {
  if (PhysicsCreated || Members.empty()) return;
  Matrix matrix = GroupMatrix;
  if (matrix.Det() < 0.0) {
    const float signs[3] = {AxisSignX, AxisSignY, AxisSignZ};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 4; ++k) matrix.m[r][k] *= signs[r];
  }
  GroupMatrixInverse = matrix.InverseMatrix();
  if (!Geometry) {
    Geometry = McdBoxCreate((BoxMax.x - BoxMin.x) * kToPhysics, (BoxMax.y - BoxMin.y) * kToPhysics,
                            (BoxMax.z - BoxMin.z) * kToPhysics);
  }
  Matrix transform = MultiplyTransforms(
      Translation((BoxMin.x + BoxMax.x) * 0.5f, (BoxMin.y + BoxMax.y) * 0.5f, (BoxMin.z + BoxMax.z) * 0.5f),
      matrix);
  for (int k = 0; k < 3; ++k) transform.m[3][k] *= kToPhysics;
  CFSMElement* first = Members.front();
  Model = MakeStaticModel(framework, Geometry, transform, ModelTransform, first->Material, CollisionType,
                          &first->UserData);
  PhysicsCreated = 1;
}

// --- Entering and leaving the world -------------------------------------------------------------------

void CFSMElement::AddToEngine(CFSMElement* head, CPhysicsDetail* framework) {
  if (!head || !framework || !framework->IsWorldCreated()) return;
  McdSpace* space = framework->GetSpace();
  for (CFSMElement* e = head->Next.get(); e; e = e->Next.get()) {
    e->CreatePhysics(framework);
    McdModel* own = e->Model;
    McdModel* grouped = e->Group ? e->Group->Model : nullptr;
    if (!own && !grouped) continue;
    // Static models never meet each other: only moving bodies, probes and rays meet the elements. The
    // kit never tests two resting models, so only the bodyless models that do not rest need their pair
    // switched off (the elements' own pairs would otherwise grow with the square of their number).
    for (int32_t i = 0; McdModel* other = McdSpaceGetModel(space, i); ++i) {
      if (McdModelGetBody(other) || McdSpaceIsModelFrozen(other)) continue;
      if (own && other != own) McdSpaceDisablePair(own, other);
      if (grouped && other != grouped) McdSpaceDisablePair(grouped, other);
    }
  }
}

void CFSMElement::ReleaseAll(CFSMElement* head) {
  // The last element first: sharers give their share back before their source goes.
  std::vector<CFSMElement*> list;
  for (CFSMElement* e = head; e; e = e->Next.get()) list.push_back(e);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    CFSMElement* e = *it;
    if (CFSMElementGroup* group = e->Group) {
      group->ReleaseMembers();
      group->ReleasePhysics();
    }
    DestroyModel(e->Model, e->ModelTransform);
    e->TriangleGroups.clear();
    if (e->SourceIndex == -1 || e->Kind == KIND_TERRAIN) {
      if (e->SharerCount == 0) {
        if (e->Geometry) McdGeometryDestroy(e->Geometry);
        e->Triangles.clear();
        e->Vertices.clear();
        e->TriangleNormals.clear();
        e->TerrainVertices.clear();
        e->CellFlags.clear();
        e->CellNormals.clear();
        e->LadderBlock.reset();
        e->TriangleCount = e->VertexCount = 0;
        e->TerrainVertexCount = e->CellCount = 0;
      }
    } else if (e->GeometrySource && e->Geometry) {
      --e->GeometrySource->SharerCount;
    }
    e->Geometry = nullptr;
    e->GeometrySource = nullptr;
    e->LadderChain = nullptr;
  }
}

// --- Triangle sources ---------------------------------------------------------------------------------

bool FSMFaceTriangleCallback(McdModel* mesh, McdModel* other, int32_t triangle, void*) {
  // 1
  CFSMElement* element = ElementOf(mesh);
  const CFSMElement* source = element ? element->GetGeometrySource() : nullptr;
  if (!source || triangle < 0 || triangle >= source->TriangleCount) return false;
  const CPartner partner = ReadPartner(other);
  // 2: a volume takes no triangles; a character's volume in the free camera records the element.
  if (partner.volume) {
    if (IsCharacterObject(partner.volume->GetOwner())) RecordVolumeTouch(partner.volume, &element->UserData);
    return false;
  }
  // 4: the group of the triangle.
  const CFSMTriangleGroup* group = nullptr;
  for (const CFSMTriangleGroup& g : source->TriangleGroups) {
    if (triangle >= g.FirstTriangle && triangle < g.EndTriangle) {
      group = &g;
      break;
    }
  }
  if (!group || !group->Solid || CFSMElement::IsPassableSurface(group->Flags & 31)) return false;
  // The other model's place in the element's frame, and the radius of its box around that place.
  float place[16], box[6];
  McdModelGetTransform(other, place);
  McdModelGetAABB(other, box);
  const Vector local = element->PhysicsMatrixInverse * Vector(place[12], place[13], place[14], 1.0f);
  const CVector3 p(local.x, local.y, local.z);
  float radius2 = 0.0f;
  for (int corner = 0; corner < 8; ++corner) {
    const CVector3 c((corner & 1) ? box[3] : box[0], (corner & 2) ? box[4] : box[1],
                     (corner & 4) ? box[5] : box[2]);
    const CVector3 d(c.x - place[12], c.y - place[13], c.z - place[14]);
    radius2 = std::max(radius2, d.length2());
  }
  const uint16_t* v = &source->Triangles[static_cast<size_t>(triangle) * 3];
  const auto vertex = [source](uint16_t index) {
    return CVector3(source->Vertices[index * 3], source->Vertices[index * 3 + 1],
                    source->Vertices[index * 3 + 2]);
  };
  const CVector3 a = vertex(v[0]), b = vertex(v[1]), c = vertex(v[2]);
  const float reach2 = (partner.anyCharacter || partner.probe) ? radius2 : 4.0f * radius2;
  if (!(DistanceToTriangle2(p, a, b, c) <= reach2)) return false;
  const CVector3 normal(source->TriangleNormals[triangle * 3], source->TriangleNormals[triangle * 3 + 1],
                        source->TriangleNormals[triangle * 3 + 2]);
  // a: a character standing on a surface that faces up learns its material.
  if (partner.character) {
    const CVector3 up = element->PhysicsMatrix.Mult3(normal);
    if (up.y > 0.5f)
      if (CCharacterBodyOwner* body = partner.character->physicsInst->GetCharacter())
        body->SetGroundMaterial(group->SurfaceMaterial);
  }
  // b: a one-sided surface stops only what lies in front of it (the probe meets both sides).
  if ((group->Flags & 0x80) && !partner.probe) return (p - a).dot(normal) > 0.0f;
  return true;
}

bool FSMTerrainTriangleCallback(McdModel* mesh, McdModel* other, int32_t triangle, void*) {
  auto* element = static_cast<CFSMTerrainElement*>(ElementOf(mesh));
  if (!element || element->Kind != CFSMElement::KIND_TERRAIN || triangle < 0 ||
      triangle >= static_cast<int32_t>(element->KitTriangleCells.size()))
    return false;
  const CPartner partner = ReadPartner(other);
  // 1: a character's volume takes no triangles (in the free camera it records the tile).
  if (partner.volume && IsCharacterObject(partner.volume->GetOwner())) {
    RecordVolumeTouch(partner.volume, &element->UserData);
    return false;
  }
  // 3: only the cells within three of the cell under the other model.
  float place[16];
  McdModelGetTransform(other, place);
  const float x = place[12] - element->Center.x, z = place[14] - element->Center.z;
  if (!std::isfinite(x) || !std::isfinite(z)) return false;
  const int32_t cell = element->KitTriangleCells[triangle];
  const int32_t cx = cell % 16, cz = cell / 16;
  const float px = std::trunc(x), pz = std::trunc(z);
  return std::fabs(static_cast<float>(cx) - px) <= 3.0f && std::fabs(static_cast<float>(cz) - pz) <= 3.0f;
}
