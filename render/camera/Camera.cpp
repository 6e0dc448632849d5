/*
 * Turns a camera's position, angles, zoom and viewport size into the GL projection and view, and
 * turns cursor offsets back into world movements. The root class runs the frame and the drag
 * arithmetic, calling virtual methods through which each camera supplies its own projection, view
 * and pixel scale. A cursor offset passes through ScreenToView and ViewToWorld, then either moves
 * the camera in Pan or is snapped and differenced in the ScreenToWorld conversions. BeginFrame
 * publishes the rendering camera that other render code reads, so drawing that depends on the eye
 * belongs between it and EndFrame. A camera needs a non-zero size before pixel offsets can be
 * converted.
 */
#include "render/camera/Camera.h"

#include <algorithm>
#include <cmath>

#include "core/reflection/PropertyList.h"
#include "core/settings/EditFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "math/BoundingBox.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/camera/CameraMatrices.h"
#include "render/camera/CameraSceneHooks.h"
#include "render/camera/CutsceneCamera.h"
#include "render/camera/GameCamera.h"
#include "render/gl/CullingContext.h"
#include "render/gl/GLState.h"
#include "render/overlay/Overlay.h"
#include "script/LuaSystem.h"

using namespace camera_math;

std::unique_ptr<CCamera> gCurrentCamera;
CCamera* gRenderingCamera = nullptr;
std::unique_ptr<CCamera> gCameraTable[kCameraTableRows][kCameraTableColumns];

namespace {

// Not owned, and null until SetCameraSceneHooks is called; BeginFrame then uses grey and no fog.
CCameraSceneHooks* gCameraSceneHooks = nullptr;

constexpr float kGrey = 0.4f;
constexpr Vector kDefaultGrid{5.0f, 5.0f, 5.0f, 1.0f};
constexpr Vector kDefaultSectorBoxGrid{0.5f, 0.5f, 0.5f, 1.0f};

// The previous points of the three drag conversions, shared by every camera.
Vector gPreviousDragA{0, 0, 0, 0};
Vector gPreviousDragB{0, 0, 0, 0};
Vector gPreviousDragC{0, 0, 0, 0};

// The nearest multiple of the step; half-way goes up.
float Snap(float value, float step) {
  // With step 5, 7.5 gives 10 and -7.5 gives -5, as floor rounds towards minus infinity.
  return std::floor(value / step + 0.5f) * step;
}

// Snaps x, y and z separately and leaves w alone.
Vector SnapToGrid(Vector v, const Vector& grid) {
  v.x = Snap(v.x, grid.x);
  v.y = Snap(v.y, grid.y);
  v.z = Snap(v.z, grid.z);
  return v;
}

// The movement since the previous point of the conversion; (0, 0) restarts the drag.
Vector DragStep(const Vector& w, float x, float y, Vector& previous) {
  // At (0, 0) the previous point becomes w itself, so the step is zero and nothing is left over
  // from an earlier drag. Later calls return differences: snapped x values 0, 5, 5, 10 give steps
  // 0, 5, 0, 5.
  if (x == 0.0f && y == 0.0f) previous = w;
  const Vector step(w.x - previous.x, w.y - previous.y, w.z - previous.z, w.w - previous.w);
  previous = w;
  return step;
}

Vector Scaled(Vector v, float s) {
  return Vector(v.x * s, v.y * s, v.z * s, v.w * s);
}

void FogOff() {
  const float black[4] = {0, 0, 0, 1};
  SetFog(0, black, 0, 0, 0);
}

// These variables travel through WriteVariables and ReadVariables. The view matrix is not among
// them, as UpdateViewMatrix derives it from position, rotation and, in perspective, zoom.
void BuildCameraList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_INT(b, CCamera, cameraType);
  PROPERTY_INT(b, CCamera, cameraKind);
  PROPERTY_VECTOR(b, CCamera, camPosition);
  PROPERTY_VECTOR(b, CCamera, camRotation);
  PROPERTY_FLOAT(b, CCamera, camZoom);
  PROPERTY_INT(b, CCamera, width);
  PROPERTY_INT(b, CCamera, height);
  PROPERTY_FLOAT(b, CCamera, aspect);
  PROPERTY_INT(b, CCamera, renderMode);
  PROPERTY_INT(b, CCamera, drawMode);
}

void BuildPerspectiveCameraList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_FLOAT(b, PerspectiveCamera, camFOV);
}

// Copies what every Clone copies.
void CopyCloned(CCamera& to, const CCamera& from) {
  // Width and height go through the clone's constructor, which also derives aspect. The draw flags
  // and view matrix keep their constructor values, so a clone's matrix is valid only after
  // UpdateViewMatrix, which BeginFrame calls.
  to.camPosition = from.camPosition;
  to.camRotation = from.camRotation;
  to.cameraType = from.cameraType;
  to.renderMode = from.renderMode;
  to.cameraKind = from.cameraKind;
  to.camZoom = from.camZoom;
}

}  // namespace

CCameraSceneHooks* GetCameraSceneHooks() {
  return gCameraSceneHooks;
}
void SetCameraSceneHooks(CCameraSceneHooks* hooks) {
  gCameraSceneHooks = hooks;
}

void RegisterCameraPropertyLists() {
  RegisterPropertyListBuilder(PL_CCamera, BuildCameraList);
  RegisterPropertyListBuilder(PL_PerspectiveCamera, BuildPerspectiveCameraList);
}

// Size 0 gives aspect 1 for now; SetViewport has to supply the real size before Rotate or
// ScreenToView divide by it.
std::unique_ptr<CCamera> CreateCameraByType(int type) {
  switch (type) {
    case CCamera::CAMERA_ORTHO:
      return std::make_unique<OrthoCamera>(0, 0);
    case CCamera::CAMERA_ALIGNED:
      return std::make_unique<AlignedCamera>(0, 0, 0.0f, 0.0f, 0.0f, 1.0f);
    case CCamera::CAMERA_SCHEMATIC:
      return std::make_unique<SchematicCamera>(0, 0);
    case CCamera::CAMERA_PERSPECTIVE:
      return std::make_unique<PerspectiveCamera>(0, 0);
    case CCamera::CAMERA_GAME:
      return std::make_unique<GameCamera>(0, 0);
    case CCamera::CAMERA_CUTSCENE:
      return std::make_unique<CutsceneCamera>(0, 0);
    default:
      return nullptr;
  }
}

// ---- CCamera

CCamera::CCamera(int width_, int height_)
    : width(width_),
      height(height_),
      aspect(height_ != 0 ? static_cast<float>(width_) / static_cast<float>(height_) : 1.0f) {}

CCamera::~CCamera() {
  // The view that the frame's box tests read goes with the camera that began the frame.
  if (gRenderingViewMatrix == &viewMatrix) gRenderingViewMatrix = nullptr;
  // Without this, destroying a camera in mid-frame would leave BuildBillboardMatrix asking a dead
  // object for its eye.
  if (gRenderingCamera == this) gRenderingCamera = nullptr;
  CLuaSystem::ReleaseFromDestructor(&camPosition, "CVector3");
  CLuaSystem::ReleaseFromDestructor(&camRotation, "CVector3");
}

CPropertyList* CCamera::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCamera);
}

void CCamera::SetViewport(int width_, int height_, int x, int y) {
  width = width_;
  height = height_;
  // A size such as 800 x 0 is stored, but the last aspect stays in use, which keeps zero and
  // infinity out of the projection.
  if (width_ != 0 && height_ != 0) {
    aspect = static_cast<float>(width_) / static_cast<float>(height_);
    GLViewport(x, y, width_, height_);
  }
}

void CCamera::GetEyePosition(CVector3& out) const {
  out = CVector3(camPosition.x, camPosition.y, camPosition.z);
}

void CCamera::FitToBox(const CBoundingBox& box) {
  camPosition = Vector((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                       (box.min.z + box.max.z) * 0.5f, 1.0f);
  const CVector3 diagonal(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
  // Set before the two updates because a perspective camera uses the zoom in both. A box from (0,
  // 0, 0) to (6, 8, 0) gives centre (3, 4, 0) and zoom 5.
  camZoom = diagonal.length() * 0.5f;
  UpdateViewMatrix();
  ApplyProjection();
}

// The first argument changes the pitch and the second the yaw. On an 800 x 600 viewport a dx of
// 300 lowers the pitch by 180 x 300 / 600 = 90 degrees.
void CCamera::Rotate(float dx, float dy) {
  const float d = static_cast<float>(aspect < 1.0f ? width : height);
  camRotation.x -= 180.0f * dx / d;
  camRotation.y -= 180.0f * dy / d;
  if (cameraKind != 9 && cameraKind != 10) camRotation.x = std::clamp(camRotation.x, -90.0f, 90.0f);
  UpdateViewMatrix();
}

// Divides by the viewport's shorter side and flips y, since screen y grows downwards. At 800 x
// 600, (300, -150) gives (0.5, 0.25, 0, 1).
Vector CCamera::ScreenToView(float dx, float dy) {
  const float d = static_cast<float>(aspect < 1.0f ? width : height);
  return Vector(dx / d, -dy / d, 0.0f, 1.0f);
}

// Only rotates and never adds the camera's position, so it suits movements, not points. Roll is
// ignored, as in the view matrices.
Vector CCamera::ViewToWorld(const Vector& v) const {
  return Transform(v, Multiply(RotationX(camRotation.x), RotationY(camRotation.y)));
}

// The factor 2 is there because the orthographic view spans 2 x zoom on its shorter side. At zoom
// 10 and height 600, 300 pixels become 0.5 x 10 x 2 = 10 units. Snapping comes before the
// difference, so rounding errors do not add up over a drag.
Vector CCamera::ScreenToWorldA(float x, float y) {
  Vector w = ViewToWorld(Scaled(ScreenToView(x, y), 2.0f));
  // Without the settings object, snapping is on with the default grid of 5.
  if (!gRenderingFeel || gRenderingFeel->Snap_to_grid != 0)
    w = SnapToGrid(w, gRenderingFeel ? gRenderingFeel->Grid_size : kDefaultGrid);
  return DragStep(w, x, y, gPreviousDragA);
}

Vector CCamera::ScreenToWorldB(float x, float y) {
  Vector grid = kDefaultGrid;
  if (gEditFeel) {
    switch (gEditFeel->Active_snap_grid) {
      case 1:
        grid = gEditFeel->Grid_size1;
        break;
      case 2:
        grid = gEditFeel->Grid_size2;
        break;
      // Any value other than 1 or 2 selects the base grid.
      default:
        grid = gEditFeel->Grid_size;
        break;
    }
  }
  const Vector w = SnapToGrid(ViewToWorld(Scaled(ScreenToView(x, y), 2.0f)), grid);
  return DragStep(w, x, y, gPreviousDragB);
}

Vector CCamera::ScreenToWorldC(float x, float y) {
  const Vector grid = gEditFeel ? gEditFeel->SectorBox_grid_size : kDefaultSectorBoxGrid;
  const Vector w = SnapToGrid(ViewToWorld(Scaled(ScreenToView(x, y), 2.0f)), grid);
  return DragStep(w, x, y, gPreviousDragC);
}

void CCamera::WriteVariables(COutputFile& file) {
  // The list comes from a virtual call, so a derived camera's own variables are written too. The
  // end word is what ReadVariables stops at.
  GetPropertyList()->Write(this, file);
  file.Printf("%s\n", CPropertyList::kEndWord);
}

bool CCamera::ReadVariables(CInputFile& file) {
  const bool complete = GetPropertyList()->Read(this, file);
  // Runs even when the text ended early, because the values read so far stay in the object.
  UpdateProperties();
  return complete;
}

void CCamera::BeginFrame(const float* colour) {
  // Both calls are virtual and load GL, so changes made to the camera since the last frame take
  // effect here.
  UpdateViewMatrix();
  ApplyProjection();
  const CCameraSceneHooks* scene = GetCameraSceneHooks();
  gRenderingCamera = this;
  // The given colour; else the scene's background in the game's pass and in the cutscene views; else
  // grey. Alpha is always 0.
  float clear[4] = {kGrey, kGrey, kGrey, 0.0f};
  // Filled by the hook, and read only when the hook returns true; on false the grey stays.
  Vector background;
  if (colour) {
    clear[0] = colour[0];
    clear[1] = colour[1];
    clear[2] = colour[2];
  } else if (scene && (renderMode == 11 || (cameraKind == 7 && (renderMode == 7 || renderMode == 21))) &&
             scene->GetSceneBackgroundColor(background)) {
    clear[0] = background.x;
    clear[1] = background.y;
    clear[2] = background.z;
  }
  GLClearColor(clear);
  // The scene's fog when the draw flags let it set one and there is a scene; else none.
  if (!scene || !(drawMode & kDrawSceneFog) || !scene->ApplySceneFog()) FogOff();
  ClearFrame();
  // Points into this object and is not reset by EndFrame, so the matrix can still be read after
  // the frame; the destructor clears it.
  gRenderingViewMatrix = &viewMatrix;
}

void CCamera::EndFrame() {
  // Drawn before the swap so that it appears in the frame being presented.
  DrawAxesGizmo(camRotation.x, camRotation.y);
  SwapFrameBuffers();
  gRenderingCamera = nullptr;
}

// ---- OrthoCamera

OrthoCamera::OrthoCamera(int width_, int height_) : CCamera(width_, height_) {
  cameraType = CAMERA_ORTHO;
  camRotation = Vector(-17.19f, 0.0f, 0.0f, 1.0f);
  // Turns 0x1C023 into 0xC023, so BeginFrame switches fog off for this camera unless the bit is
  // set again.
  drawMode &= ~kDrawSceneFog;
}

CPropertyList* OrthoCamera::GetPropertyList() const {
  return &GetClassPropertyList(PL_OrthoCamera);
}

std::unique_ptr<CCamera> OrthoCamera::Clone() const {
  auto copy = std::make_unique<OrthoCamera>(width, height);
  CopyCloned(*copy, *this);
  return copy;
}

void OrthoCamera::Pan(float dx, float dy) {
  const Vector w = ViewToWorld(Scaled(ScreenToView(dx, dy), 2.0f));
  // The camera moves against the drag, which makes the content follow the cursor.
  camPosition.x -= w.x;
  camPosition.y -= w.y;
  camPosition.z -= w.z;
  UpdateViewMatrix();
}

void OrthoCamera::Zoom(float step) {
  // The change is proportional: step 2 takes zoom 10 to 11. The floor matters because step -20
  // would give 0, from which multiplying could never recover. The view does not depend on the zoom
  // here, so only the projection is reloaded.
  camZoom = std::max(camZoom * (1.0f + 0.05f * step), 0.01f);
  ApplyProjection();
}

void OrthoCamera::ApplyProjection() {
  const float z = camZoom, a = aspect;
  // The shorter side always spans 2 x zoom. At zoom 10, aspect 2 shows 40 x 20 units and aspect
  // 0.5 shows 20 x 40.
  if (a >= 1.0f) {
    GlSetOrtho(-a * z, a * z, -z, z, -10000.0f, 10000.0f);
  } else {
    GlSetOrtho(-z, z, -z / a, z / a, -10000.0f, 10000.0f);
  }
}

void OrthoCamera::UpdateViewMatrix() {
  // With row vectors the leftmost factor acts first: move the position to the origin, undo the
  // yaw, then undo the pitch. This is the reverse of the rotation in ViewToWorld, so a change of
  // order or sign in one has to be matched in the other.
  viewMatrix = Multiply(
      Multiply(Translation(-camPosition.x, -camPosition.y, -camPosition.z), RotationY(-camRotation.y)),
      RotationX(-camRotation.x));
  GlLoadMatrix(&viewMatrix.m[0][0]);
}

Vector OrthoCamera::ScreenToView(float dx, float dy) {
  return Scaled(CCamera::ScreenToView(dx, dy), camZoom);
}

// ---- AlignedCamera

AlignedCamera::AlignedCamera(int width_, int height_, float pitch, float yaw, float roll, float w)
    : OrthoCamera(width_, height_) {
  // Runs after the OrthoCamera constructor and replaces the type and pitch set there; the cleared
  // fog bit stays.
  cameraType = CAMERA_ALIGNED;
  camRotation = Vector(pitch, yaw, roll, w);
}

CPropertyList* AlignedCamera::GetPropertyList() const {
  return &GetClassPropertyList(PL_AlignedCamera);
}

std::unique_ptr<CCamera> AlignedCamera::Clone() const {
  auto copy = std::make_unique<AlignedCamera>(width, height, camRotation.x, camRotation.y, camRotation.z,
                                              camRotation.w);
  CopyCloned(*copy, *this);
  return copy;
}

// ---- SchematicCamera

SchematicCamera::SchematicCamera(int width_, int height_)
    : AlignedCamera(width_, height_, 0.0f, 0.0f, 0.0f, 1.0f) {
  cameraType = CAMERA_SCHEMATIC;
  camPosition = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  renderMode = 10;
}

CPropertyList* SchematicCamera::GetPropertyList() const {
  return &GetClassPropertyList(PL_SchematicCamera);
}

std::unique_ptr<CCamera> SchematicCamera::Clone() const {
  auto copy = std::make_unique<SchematicCamera>(width, height);
  CopyCloned(*copy, *this);
  return copy;
}

void SchematicCamera::UpdateViewMatrix() {
  glLoadIdentity();
  GlTranslate(-camPosition.x, -camPosition.y, -camPosition.z);
}

// The colour argument is ignored and the scene hooks are not asked: the background is grey,
// without fog.
void SchematicCamera::BeginFrame(const float*) {
  UpdateViewMatrix();
  ApplyProjection();
  gRenderingCamera = this;
  GLClearColor(kGrey, kGrey, kGrey, 0.0f);
  FogOff();
  ClearFrame();
  SetDepthTest(true);
}

void SchematicCamera::EndFrame() {
  // Depth testing is on again when the bracket ends, whatever the drawing in between left set. No
  // axes gizmo is drawn.
  SetDepthTest(true);
  SwapFrameBuffers();
  gRenderingCamera = nullptr;
}

// ---- PerspectiveCamera

PerspectiveCamera::PerspectiveCamera(int width_, int height_) : CCamera(width_, height_) {
  cameraType = CAMERA_PERSPECTIVE;
  camRotation = Vector(-40.0f, 0.0f, 0.0f, 1.0f);
}

CPropertyList* PerspectiveCamera::GetPropertyList() const {
  return &GetClassPropertyList(PL_PerspectiveCamera);
}

std::unique_ptr<CCamera> PerspectiveCamera::Clone() const {
  auto copy = std::make_unique<PerspectiveCamera>(width, height);
  CopyCloned(*copy, *this);
  // Copied here because CopyCloned sees only the base class; without it the clone would fall back
  // to the default angle.
  copy->camFOV = camFOV;
  return copy;
}

void PerspectiveCamera::Pan(float dx, float dy) {
  // At the orbited position the frustum's half-height is d x tan(fov / 2), which is the zoom, so
  // the orthographic scale also fits here on a landscape viewport.
  const Vector w = ViewToWorld(Scaled(ScreenToView(dx, dy), 2.0f));
  camPosition.x -= w.x;
  camPosition.y -= w.y;
  camPosition.z -= w.z;
  UpdateViewMatrix();
}

void PerspectiveCamera::Zoom(float step) {
  camZoom = std::max(camZoom * (1.0f + 0.05f * step), 0.01f);
  ApplyProjection();
}

void PerspectiveCamera::ZoomByMouse(float delta) {
  // The zoom sets both the eye's distance and the far plane, so view and projection are both
  // rebuilt. Delta 100 takes zoom 10 to 9.
  camZoom = std::max(camZoom * (1.0f - 0.001f * delta), 0.001f);
  UpdateViewMatrix();
  ApplyProjection();
}

void PerspectiveCamera::ApplyProjection() {
  // camFOV has to lie between 0 and pi, exclusive, or the distances below lose their meaning. At
  // the default angle t is about 0.268, so zoom 100 puts the eye about 373 away, far at 1373 and
  // near at 1.37. The far plane thus lies 1000 beyond the orbited position.
  const float t = std::tan(camFOV * 0.5f);
  const float farZ = camZoom / t + 1000.0f;
  const float nearZ = 0.001f * farZ;
  const float top = t * nearZ;
  GlSetFrustum(-aspect * top, aspect * top, -top, top, nearZ, farZ);
}

void PerspectiveCamera::UpdateViewMatrix() {
  const float d = camZoom / std::tan(camFOV * 0.5f);
  // The last translation pushes the scene d along the view's -Z, which makes the camera orbit its
  // position instead of standing on it.
  viewMatrix = Multiply(Multiply(Multiply(Translation(-camPosition.x, -camPosition.y, -camPosition.z),
                                          RotationY(-camRotation.y)),
                                 RotationX(-camRotation.x)),
                        Translation(0.0f, 0.0f, -d));
  const CVector3 axis = OrbitAxis(camRotation.x, camRotation.y);
  // Has to describe the same eye as the matrix above, since GetEyePosition returns it and
  // billboards turn towards it.
  eyePoint = CVector3(camPosition.x, camPosition.y, camPosition.z) + axis * d;
  GlLoadMatrix(&viewMatrix.m[0][0]);
}

Matrix PerspectiveCamera::GetProjectionMatrix() const {
  const float t = std::tan(camFOV * 0.5f);
  // Near and top repeat the formulas of ApplyProjection; change both together, or DrawFrustum will
  // show a different view from the one rendered.
  const float nearZ = 0.001f * (camZoom / t + 1000.0f);
  const float top = t * nearZ;
  return FrustumMatrix(-aspect * top, aspect * top, -top, top, nearZ);
}

void PerspectiveCamera::DrawFrustum() {
  // Uses the matrix stored by the last UpdateViewMatrix together with the current zoom, angle and
  // aspect.
  const Matrix toWorld = InvertByCofactors(Multiply(viewMatrix, GetProjectionMatrix()));
  gMeshEffects.AddWireBoxFromCorners(CVector3(-1, -1, -1), CVector3(1, 1, 1), Vector(1, 0, 1, 1), toWorld,
                                     1.0f);
}

Vector PerspectiveCamera::ScreenToView(float dx, float dy) {
  return Scaled(CCamera::ScreenToView(dx, dy), camZoom);
}
