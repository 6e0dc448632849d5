/*
 * Keeps a placed camera's angles in range, draws it for the editor and keeps the path it belongs
 * to in step with it. Changes of position or template end in UpdateLocation, which finds the path
 * through GetMyPath and refreshes its grid cells and curves. GetViewDistance works out the
 * distance from the zoom and the global field of view on each call, and both the bounding box and
 * the drawing use it, so the two agree after either value changes. The zoom is the state the class
 * adds; it is saved after the base chunks and offered as a property.
 */
#include "scene/CameraObject.h"

#include <cmath>

#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/RenderItem.h"
#include "scene/ObjectManager.h"
#include "scene/PathObject.h"

namespace {

constexpr int32_t kDebugPass = 11;
constexpr int32_t kSchematicOverlayPass = 12;
constexpr int32_t kNoCamerasQuery = 0x10;
constexpr float kDegreesToRadians = 0.017453292f;
// Names the zoom in savegames, so a new tag would no longer match the zoom in existing ones.
constexpr char kZoomTag[] = "camz";

// Brings an angle into [0, 360): -90 becomes 270 and 360 becomes 0. It moves one full turn per
// step, so it expects finite angles not far outside the range.
float WrapDegrees(float angle) {
  while (angle < 0.0f) angle += 360.0f;
  while (angle >= 360.0f) angle -= 360.0f;
  return angle;
}

// Read anew on each call, so a changed setting takes effect at once; 60 degrees give about 1.047.
float FieldOfViewRadians() {
  return (gGlobalFeel ? gGlobalFeel->TPP_FOV : 60.0f) * kDegreesToRadians;
}

// A line object of the pool in the given frame and colour.
void AddLines(const CVector3* points, int count, const Vector& colour, const Matrix& matrix) {
  // When the pool gives no object, these lines are simply not drawn.
  if (!gMeshEffects.BeginObject(VB_POSITION, count)) return;
  *gMeshEffects.GetCurrentMatrix() = matrix;
  gMeshEffects.GetCurrentItem()->SetConstantColour(colour.x, colour.y, colour.z, colour.w);
  // Points are taken in pairs, one line per pair, so the count must be even. The object is closed
  // below even if the element could not be begun.
  if (gMeshEffects.BeginElement(PRIM_LINES)) {
    for (int i = 0; i < count; ++i) gMeshEffects.AddPosition(points[i]);
    gMeshEffects.EndElement();
  }
  gMeshEffects.EndObject(true, false);
}

}  // namespace

CCameraObject::CCameraObject() {
  // Added to the bits of the base classes. GetNextCamera searches by this bit and relies on it for
  // its cast.
  typeBits |= TYPE_CAMERA;
  drawColour = Vector(0.7f, 0.0f, 0.7f, 1.0f);
  Camera_zoom = 30.0f;
  // The base setter skips angles equal to the current ones; the rule still applies.
  Rotation = Vector(0.0f, 0.0f, 0.0f, 1.0f);
}

CPropertyList* CCameraObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCameraObject);
}

void CCameraObject::UpdateProperties() {
  CGroupObject::UpdateProperties();
  const CVector3 position(Position.x, Position.y, Position.z);
  SetPosition(position.x, position.y, position.z);
}

void CCameraObject::UpdateLocation(bool rebuildLocal, bool updateChildren) {
  // The base goes first, so that the path's box and curves are worked out from the camera's new
  // location.
  CGroupObject::UpdateLocation(rebuildLocal, updateChildren);
  CPathObject* path = GetMyPath();
  if (!path) return;
  if (gObjectManager) {
    CBoundingBox local, world;
    path->GetMyBoundingBox(local);
    // The path's box is in its own space and has to be brought into world space for the grid.
    world.Expand(local, path->renderMatrix);
    gObjectManager->GetTerrain().UpdateObjectCells(path, world, false);
  }
  // Runs without an object manager too, since the curves do not depend on the grid.
  path->BuildCameraCurves();
}

void CCameraObject::SetTemplate(CBaseTemplate* objectTemplate) {
  CGroupObject::SetTemplate(objectTemplate);
  // The qualified name runs this class's version even if a derived class overrides it.
  CCameraObject::UpdateProperties();
}

CBaseObject* CCameraObject::DuplicateMeAndChildren(CBaseObject* parent) {
  CBaseObject* copy = CGroupObject::DuplicateMeAndChildren(parent);
  if (copy && !parent) {
    if (CPathObject* path = GetMyPath()) path->InsertNodeAfter(copy, this);
  }
  return copy;
}

void CCameraObject::SetRotation(const CVector3& angles) {
  float x = angles.x, y = angles.y, z = angles.z;
  // Rolls from 179.5 up to but not including 180.5 count as 180; others are dropped. The angles
  // (10, 30, 180) become (190, 150, 0), which is the same orientation.
  if (std::floor(z + 0.5f) == 180.0f) {
    x = std::fmod(x + 180.0f, 360.0f);
    // fmod keeps the sign, so a y of 200 gives -20 here and the loop below makes it 340.
    y = std::fmod(180.0f - y, 360.0f);
    while (y < 0.0f) y += 360.0f;
    z = std::fmod(z + 180.0f, 360.0f);
  }
  CGroupObject::SetRotation(CVector3(WrapDegrees(x), WrapDegrees(y), 0.0f));
}

bool CCameraObject::IsVisible(const Vector* frustum, int32_t passType, int32_t queryFlags) {
  if (passType == kDebugPass || (queryFlags & kNoCamerasQuery)) return false;
  return CBaseObject::IsVisible(frustum, passType, queryFlags);
}

// The distance at which half the field of view spans Camera_zoom: a zoom of 30 at 60 degrees gives
// 30 / 0.577, about 52.
float CCameraObject::GetViewDistance() const {
  return Camera_zoom / std::tan(FieldOfViewRadians() / 2.0f);
}

void CCameraObject::GetMyBoundingBox(CBoundingBox& out) const {
  const float d = GetViewDistance();
  out.Reset();
  out.Expand(CVector3(d / 2.0f, d / 2.0f, d));
  out.Expand(CVector3(-d / 2.0f, -d / 2.0f, 0.0f));
}

void CCameraObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  // Calls CBaseObject directly, so any drawing of CGroupObject is passed over.
  CBaseObject::Render(passType, argument2, argument3);
  if (passType == kDebugPass || passType == kSchematicOverlayPass || !gMeshEffects.IsAllocated()) return;
  const float d = GetViewDistance();
  const Vector colour = GetDrawColor();
  Matrix shape = renderMatrix;
  // Row 2 is the camera's z axis and row 3 its position, so this moves the shape d units along
  // that axis, to the far end of the line drawn below.
  for (int k = 0; k < 3; ++k) shape.m[3][k] += d * renderMatrix.m[2][k];
  // Set before anything is added, so that the drawing carries this object's id.
  gMeshEffects.pickName = static_cast<int32_t>(id);
  gMeshEffects.AddCameraShape(colour, shape);
  const CVector3 line[2] = {CVector3(0.0f, 0.0f, d), CVector3(0.0f, 0.0f, 0.0f)};
  AddLines(line, 2, colour, renderMatrix);
  if (IsSelected()) {
    // The tangent cancels the one in GetViewDistance, so w is twice the zoom: a zoom of 30 gives w
    // = 60 and h = 45, with corners at plus and minus those values.
    const float w = 2.0f * d * std::tan(FieldOfViewRadians() / 2.0f);
    const float h = 0.75f * w;
    const CVector3 o(0.0f, 0.0f, 0.0f);
    // The origin is repeated because each line needs both of its ends: eight points make four
    // lines.
    const CVector3 corners[8] = {o, CVector3(-w, -h, -d), o, CVector3(w, -h, -d),
                                 o, CVector3(w, h, -d),   o, CVector3(-w, h, -d)};
    AddLines(corners, 8, colour, renderMatrix);
  }
}

void CCameraObject::SerializeSavegame(int32_t pass) {
  CGroupObject::SerializeSavegame(pass);
  if (gChunkSaver.IsWriting() || gChunkSaver.IsReading()) gChunkSaver.SaveItem(kZoomTag, Camera_zoom);
}

CPathObject* CCameraObject::GetMyPath() const {
  // The type bit is what makes the cast valid; a camera without a parent, or under something other
  // than a path, gets null.
  return (belongsTo && (belongsTo->typeBits & TYPE_PATH)) ? static_cast<CPathObject*>(belongsTo) : nullptr;
}

CCameraObject* CCameraObject::GetNextCamera() const {
  CPathObject* path = GetMyPath();
  if (!path) return nullptr;
  CBaseObject* camera = NextPathChildOfType(*path, this, true, TYPE_CAMERA);
  return static_cast<CCameraObject*>(camera);
}

namespace {

void BuildCameraObjectList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  b.Group("Camera_properties");
  PROPERTY_FLOAT(b, CCameraObject, Camera_zoom);
}

}  // namespace

void RegisterCameraObjectPropertyLists() {
  // Filed under the same key that GetPropertyList asks for.
  RegisterPropertyListBuilder(PL_CCameraObject, BuildCameraObjectList);
}
