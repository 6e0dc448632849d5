// Trigger boxes in the editor: the six face handles that resize a box (picked by GL name, dragged
// through SetPosition while one is selected), and the wireframes of boxes and spheres.
//
// A drag moves only the picked face: the face opposite the handle keeps its place in the world, and so
// do the box's children. Sector boxes compile the sectors again after every move or resize.

#include <GL/gl.h>

#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/RenderingFeel.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderItem.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "scene/ScenePhysicsHooks.h"
#include "scene/TestBoxObject.h"

namespace {

constexpr int32_t kDebugPass = 11;
// A visibility query whose flags have their top bit set leaves the boxes out.
constexpr int32_t kNoBoxesQueryBit = 0x80;
constexpr float kPickPointSize = 8.0f;
constexpr float kHandlePointSize = 5.0f;
constexpr float kWireLineWidth = 1.0f;
const Vector kRed(1.0f, 0.0f, 0.0f, 1.0f);
const Vector kYellow(1.0f, 1.0f, 0.0f, 1.0f);
const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Vector kMagenta(1.0f, 0.0f, 1.0f, 1.0f);

// The axis (0 x, 1 y, 2 z) and the sign of each face.
struct CFace {
  int32_t code;
  int axis;
  float sign;
};
constexpr CFace kFaces[6] = {
    {CTestBoxObject::FACE_NEG_X, 0, -1.0f}, {CTestBoxObject::FACE_POS_Z, 2, 1.0f},
    {CTestBoxObject::FACE_POS_Y, 1, 1.0f},  {CTestBoxObject::FACE_NEG_Z, 2, -1.0f},
    {CTestBoxObject::FACE_NEG_Y, 1, -1.0f}, {CTestBoxObject::FACE_POS_X, 0, 1.0f},
};

// The face of a code; null for a code that names none.
const CFace* FindFace(int32_t code) {
  for (const CFace& face : kFaces) {
    if (face.code == code) return &face;
  }
  return nullptr;
}

float SizeOnAxis(const Vector& size, int axis) {
  return axis == 0 ? size.x : axis == 1 ? size.y : size.z;
}
float& SizeOnAxis(Vector& size, int axis) {
  return axis == 0 ? size.x : axis == 1 ? size.y : size.z;
}

bool IsSceneRoot(const CBaseObject* object) {
  return !object || (object->typeBits & TYPE_SCENE);
}

// The sectors follow a moved or resized sector box, except while a scene loads or the game stops.
void RecompileSectorsAfterMove(const CTestBoxObject& box) {
  if (!box.IsSectorBox() || !gObjectManager) return;
  const int32_t state = GameFrame().GetState();
  if (state == GAME_STATE_LOADING || state == GAME_STATE_STOPPING) return;
  gObjectManager->CompileSectors(false);
}

// The handle points of a selected box: each its own batcher object, so that each has its colour; drawn
// over everything.
void AddHandlePoint(const CVector3& local, const Vector& colour, const Matrix& matrix) {
  if (!gMeshEffects.BeginObject(VB_POSITION, 1)) return;
  *gMeshEffects.GetCurrentMatrix() = matrix;
  CRenderItem* item = gMeshEffects.GetCurrentItem();
  item->SetConstantColour(colour.x, colour.y, colour.z, colour.w);
  item->lineWidth = kHandlePointSize;
  item->depthFunction = GL_ALWAYS;
  if (gMeshEffects.BeginElement(PRIM_POINTS)) {
    gMeshEffects.AddPosition(local);
    gMeshEffects.EndElement();
  }
  gMeshEffects.EndObject(true, false);
}

}  // namespace

// --- Face handles ------------------------------------------------------------------------------------

CVector3 CTestBoxObject::HandleLocalPosition(int32_t code) const {
  CVector3 at(0.0f, 0.0f, 0.0f);
  const CFace* face = FindFace(code);
  if (!face) return at;
  at[face->axis] = face->sign * SizeOnAxis(Size, face->axis) / 2.0f;
  return at;
}

void CTestBoxObject::SelectHandle(int32_t code) {
  selectedHandle = FindFace(code) ? code : 0;
}

void CTestBoxObject::Select(int32_t mode) {
  CBaseObject::Select(mode);
  selectedHandle = 0;
}

CVector3 CTestBoxObject::GetLocalPosition() const {
  if (selectedHandle == 0) return CBaseObject::GetLocalPosition();
  return ToGlobal(HandleLocalPosition(selectedHandle));
}

void CTestBoxObject::RenderPickHandles(int32_t name) {
  glPushMatrix();
  GlMultMatrix(&renderMatrix.m[0][0]);
  SetDepthTest(false);
  GLPointSize(kPickPointSize);
  for (const int32_t code : kFaceHandles) {
    GLLoadName(static_cast<GLuint>(name + code));
    GLBegin(GL_POINTS);
    GLVertexVector(HandleLocalPosition(code));
    GLEnd();
  }
  GLPointSize(1.0f);
  SetDepthTest(true);
  glPopMatrix();
}

// --- Moving and resizing -----------------------------------------------------------------------------

void CTestBoxObject::SetPosition(float x, float y, float z) {
  const CFace* face = FindFace(selectedHandle);
  if (!face) {
    CBaseObject::SetPosition(x, y, z);
    RecompileSectorsAfterMove(*this);
    return;
  }
  // With a face handle selected the position is where the handle is dragged to, in global coordinates
  // (what GetLocalPosition answers for it). Its distance from the centre becomes the new half-extent
  // seen from the opposite face; the direction does not matter.
  if (!IsFinite(x, y, z)) {
    if (gConsole) gConsole->print(1, "%s: position is not a finite number, kept the old value", Name);
    return;
  }
  const int axis = face->axis;
  const float half = SizeOnAxis(Size, axis) / 2.0f;
  const float reach = ToLocal(CVector3(x, y, z)).length();

  // The children's places in the world, before the box's frame moves under them.
  std::vector<std::pair<CBaseObject*, CVector3>> children;
  for (CBaseObject* child = objfirst; child; child = child->next) {
    children.emplace_back(child, CVector3(child->renderMatrix.m[3][0], child->renderMatrix.m[3][1],
                                          child->renderMatrix.m[3][2]));
  }

  // The centre slides along the face's axis by half the growth, so the opposite face stays.
  CVector3 shift(0.0f, 0.0f, 0.0f);
  shift[axis] = face->sign * (reach - half) / 2.0f;
  const CVector3 centre = ToGlobal(shift);
  SizeOnAxis(Size, axis) = half + reach;
  if (physicsInst)
    if (CScenePhysicsHooks* hooks = GetScenePhysicsHooks())
      hooks->ResizeTriggerVolume(this, CVector3(Size.x, Size.y, Size.z));
  const CVector3 local =
      IsSceneRoot(belongsTo) ? centre : belongsTo->inverseRenderMatrix.MultFrom3To3(centre);
  Position = Vector(local.x, local.y, local.z, 1.0f);
  UpdateLocation(true, true);

  for (const auto& [child, global] : children) {
    const CVector3 kept = ToLocal(global);
    child->Position = Vector(kept.x, kept.y, kept.z, 1.0f);
    child->UpdateLocation(true, true);
  }
  UpdateLocation(true, true);
  RecompileSectorsAfterMove(*this);
}

void CTestBoxObject::SetPosition(const CVector3& position) {
  // The base compares with Position, which is not what a handle drag is given.
  if (selectedHandle != 0) {
    SetPosition(position.x, position.y, position.z);
  } else {
    CBaseObject::SetPosition(position);
  }
}

// --- Drawing -----------------------------------------------------------------------------------------

bool CTestBoxObject::IsVisible(const Vector* frustum, int32_t passType, int32_t flags) {
  if (passType == kDebugPass || (flags & kNoBoxesQueryBit)) return false;
  return CBaseObject::IsVisible(frustum, passType, flags);
}

void CTestBoxObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  if (passType == kDebugPass) return;
  CBaseObject::Render(passType, argument2, argument3);
  if (!gMeshEffects.IsAllocated()) return;
  Vector colour = GetDrawColor();
  if (IsSectorBox() && !IsSelected()) {
    if (overlapMark) {
      colour = kRed;
    } else if (gRenderingFeel) {
      colour = gRenderingFeel->Sector_box_wireframe_color;
    }
  }
  const CVector3 half(Size.x / 2.0f, Size.y / 2.0f, Size.z / 2.0f);
  gMeshEffects.pickName = static_cast<int32_t>(id);
  gMeshEffects.AddWireBoxFromCorners(-half, half, colour, renderMatrix, kWireLineWidth);
  if (!IsSelected()) return;
  for (const int32_t code : kFaceHandles) {
    const bool picked = code == selectedHandle;
    const Vector& point = code == FACE_POS_Z ? (picked ? kWhite : kMagenta) : (picked ? kYellow : kRed);
    AddHandlePoint(HandleLocalPosition(code), point, renderMatrix);
  }
}

void CTestSphereObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  if (passType == kDebugPass) return;
  CBaseObject::Render(passType, argument2, argument3);
  if (!gMeshEffects.IsAllocated()) return;
  gMeshEffects.pickName = static_cast<int32_t>(id);
  gMeshEffects.AddWireSphere(Size.x, GetDrawColor(), renderMatrix, 4, 7);
}
