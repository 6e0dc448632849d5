/*
 * Turns an orbit centre, angles and zoom into the view and projection the game renders with, and
 * saves and loads that state. BeginFrame rebuilds both matrices, reads them back from GL as the
 * last rendered ones and clears; EndFrame swaps the buffers. Settings arrive through the shared
 * gGameCameraInputs, the scene and the interface through installed hooks. Methods that take a
 * whole pose refresh the matrices themselves, while the angle methods change only the rotation and
 * leave the view to the next UpdateViewMatrix.
 */
#include "render/camera/GameCamera.h"

#include <cmath>
#include <cstring>

#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "math/VectorOps.h"
#include "properties/PropertyRegistry.h"
#include "render/camera/CameraMatrices.h"
#include "render/camera/CameraSceneHooks.h"
#include "render/gl/CullingContext.h"
#include "render/gl/GLState.h"
#include "render/overlay/Overlay.h"
#include "script/LuaSystem.h"
#include "sound/SoundEngine.h"

using namespace camera_math;

// A camera reads the distance only when it is constructed, but the near distance and field of view
// at each GameCamera::ApplyProjection, so changes to those two reach existing cameras.
CGameCameraInputs gGameCameraInputs;

void FillGameCameraInputsFromSettings() {
  if (!gGlobalFeel) return;
  gGameCameraInputs.cameraDistance = gGlobalFeel->Isometric_camera_distance;
  gGameCameraInputs.nearDistance = gGlobalFeel->TPP_near_clip_plane;
  gGameCameraInputs.fieldOfView = gGlobalFeel->TPP_FOV;
}

namespace {
bool (*gFullScreenUIQuery)() = nullptr;
}  // namespace

bool IsCurrentUIScreenFullScreen() {
  return gFullScreenUIQuery && gFullScreenUIQuery();
}

void SetFullScreenUIQuery(bool (*query)()) {
  gFullScreenUIQuery = query;
}

namespace {

constexpr float kGrey = 0.4f;
constexpr float kDefaultVisibilityEnd = 500.0f;

// The camera chunks: each field written as its little-endian 32-bit words (ints and floats alike) or
// its single byte, and read back only when the stored size is the field's.
class CCameraChunks {
 public:
  explicit CCameraChunks(ChunkSaver& saver) : saver_(saver) {}

  // Going through 32-bit words keeps the stored bytes independent of the machine's byte order:
  // 1.0f is 0x3F800000 and is stored as 00 00 80 3F. memcpy lets ints and floats share the code
  // without breaking aliasing rules. count must not exceed 16, which fills the buffer.
  void Words(const char* tag, void* field, int count) {
    uint8_t bytes[kLargest];
    const int size = count * 4;
    if (saver_.IsWriting()) {
      for (int i = 0; i < count; ++i) {
        uint32_t word;
        std::memcpy(&word, static_cast<uint8_t*>(field) + 4 * i, 4);
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(word >> (8 * b));
      }
      saver_.SaveItem(tag, bytes, size);
      return;
    }
    if (!Read(tag, bytes, size)) return;
    for (int i = 0; i < count; ++i) {
      uint32_t word = 0;
      for (int b = 0; b < 4; ++b) word |= static_cast<uint32_t>(bytes[4 * i + b]) << (8 * b);
      std::memcpy(static_cast<uint8_t*>(field) + 4 * i, &word, 4);
    }
  }
  void Int(const char* tag, int32_t& field) { Words(tag, &field, 1); }
  void Float(const char* tag, float& field) { Words(tag, &field, 1); }
  // Relies on x, y, z and w lying in memory as four consecutive floats.
  void Vector4(const char* tag, Vector& field) { Words(tag, &field.x, 4); }
  void Matrix16(const char* tag, Matrix& field) { Words(tag, &field.m[0][0], 16); }
  void Byte(const char* tag, uint8_t& field) {
    if (saver_.IsWriting()) {
      saver_.SaveItem(tag, &field, 1);
      return;
    }
    uint8_t bytes[kLargest];
    if (Read(tag, bytes, 1)) field = bytes[0];
  }
  // The type id: written as it is, never changed by a load.
  void Type(int32_t type) {
    // The load goes into a local that keeps `type` when the chunk is missing, so only a stored id
    // that differs is reported.
    int32_t stored = type;
    Int("cTyp", stored);
    if (saver_.IsReading() && stored != type && gConsole) {
      gConsole->print(1,
                      "Camera chunk 'cTyp' holds type %d, not this camera's %d; the camera keeps its class",
                      stored, type);
    }
  }

 private:
  static constexpr int kLargest = 64;  // the largest camera field: a matrix

  // Reads the item into bytes; false (field to stay unchanged) when it is missing or not size bytes.
  bool Read(const char* tag, uint8_t* bytes, int size) {
    ChunkOp op;
    op.op = ChunkOp::OP_ITEM;
    op.tag = tag;
    // This is the buffer's capacity, not the expected size; the exact size is checked afterwards
    // through GetFoundSize.
    op.size = kLargest;
    op.data = bytes;
    op.readKind = ChunkOp::READ_IN_PLACE;
    if (!saver_.Serialize(op)) return false;
    if (saver_.GetFoundSize() != size) {
      if (gConsole) {
        gConsole->print(1, "Camera chunk '%.4s' holds %d bytes, not the %d of its field; it is skipped", tag,
                        saver_.GetFoundSize(), size);
      }
      return false;
    }
    return true;
  }

  ChunkSaver& saver_;
};

// Each angle into [0, 360).
float Wrap(float degrees) {
  // fmod keeps the sign of its argument: 725 gives 5, while -30 stays -30 and becomes 330 below.
  float r = std::fmod(degrees, 360.0f);
  if (r < 0.0f) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;  // a tiny negative remainder rounds up to 360
  return r;
}

CVector3 Xyz(const Vector& v) {
  return CVector3(v.x, v.y, v.z);
}

// The active scene's setting wins over the general scene settings; the constant serves when
// neither exists.
float VisibilityEnd() {
  if (gActiveSceneFeel) return gActiveSceneFeel->Visibility_end;
  if (gSceneFeel) return gSceneFeel->Visibility_end;
  return kDefaultVisibilityEnd;
}

// Normalised, or the fallback when the length is 0.
CVector3 UnitOr(const CVector3& v, const CVector3& fallback) {
  const float length = v.length();
  return length > 0.0f ? v / length : fallback;
}

// Copies the pose and ids only. The clone keeps the view its constructor computed until
// UpdateViewMatrix runs, which BeginFrame does.
void CopyCloned(GameCamera& to, const GameCamera& from) {
  to.camPosition = from.camPosition;
  to.camRotation = from.camRotation;
  to.cameraType = from.cameraType;
  to.renderMode = from.renderMode;
  to.cameraKind = from.cameraKind;
  to.camZoom = from.camZoom;
}

}  // namespace

Matrix BuildLookAtMatrix(const Vector& eye, const Vector& target, const CVector3& up) {
  const CVector3 f =
      UnitOr(CVector3(target.x - eye.x, target.y - eye.y, target.z - eye.z), CVector3(0, 0, 1));
  // Looking straight along `up` makes the cross product 0, and the fallback still gives a usable
  // basis: for f = (0, -1, 0) and up = (0, 1, 0), s is (1, 0, 0) and u is (0, 0, -1).
  const CVector3 s = UnitOr(f.cross(up), CVector3(1, 0, 0));
  const CVector3 u = UnitOr(s.cross(f), CVector3(1, 0, 0));
  // The axes stand in the columns, so a row vector times this matrix gives its dot products with
  // s, u and -f; the target lands on the view's -Z axis. The translation has to come first to put
  // the eye at the origin.
  const Matrix rotation(s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0, 0, 0, 0, 1);
  return Multiply(Translation(-eye.x, -eye.y, -eye.z), rotation);
}

void CameraPoseFromLookAt(const CCameraPose& pose, Vector& position, Vector& rotation, float& zoom,
                          float& fieldOfView) {
  fieldOfView = pose.fieldOfView;
  position = Vector(pose.target.x, pose.target.y, pose.target.z, 1.0f);
  const CVector3 d = pose.target - pose.eye;
  const float lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
  // A distance of 0.001 or less has no usable direction; returning here avoids dividing by a
  // length near 0. Position and field of view are already set.
  if (lengthSquared <= 1e-6f) {
    zoom = 0.0f;
    rotation = Vector(0.0f, 0.0f, 0.0f, 1.0f);
    return;
  }
  const float length = std::sqrt(lengthSquared);
  zoom = length * std::tan(pose.fieldOfView * 0.5f);
  const CVector3 n = d / length;
  const float h = std::sqrt(n.x * n.x + n.z * n.z);
  // An eye above its target has a negative n.y and gets a negative pitch, which matches OrbitAxis,
  // whose y is -sin(pitch).
  const float sign = n.y >= 1e-6f ? 1.0f : -1.0f;
  float yaw = 0.0f, pitch = 0.0f;
  if (h <= 1e-6f) {
    pitch = sign * 90.0f;
  } else {
    const float c = n.z / h;
    // The tests at both ends keep a value rounded just past 1 or -1 out of acos, which would
    // return NaN.
    yaw = c >= 1.0f ? 0.0f : (c <= -1.0f ? 180.0f : std::acos(c) / kRadiansPerDegree);
    pitch = h >= 1.0f ? 0.0f : sign * std::acos(h) / kRadiansPerDegree;
  }
  // acos covers only 0 to 180, so the sign of n.x picks the side. The 180 added below turns the
  // viewing direction into the direction from target to eye: eye (10, 0, 0) and target (0, 0, 0)
  // give n.x = -1, yaw -90, then 90, and OrbitAxis(0, 90) is (1, 0, 0). The result runs from 0 to
  // 360 inclusive and is not wrapped.
  if (n.x < 0.0f) yaw = -yaw;
  rotation = Vector(pitch, yaw + 180.0f, 0.0f, 0.0f);
}

// ---- GameCamera

GameCamera::~GameCamera() {
  CLuaSystem::ReleaseFromDestructor(&rotatedPosition, "CVector3");
}

GameCamera::GameCamera(int width_, int height_) : PerspectiveCamera(width_, height_) {
  cameraType = CAMERA_GAME;
  renderMode = 11;
  camZoom = gGameCameraInputs.cameraDistance;
  camPosition = Vector(4000.0f, 18.0f, 4000.0f, 1.0f);
  camRotation = Vector(0.0f, 180.0f, 0.0f, 1.0f);
  // Inside a constructor this runs GameCamera's version even for a derived camera, and it loads
  // the matrix into GL, so creating or cloning a camera changes GL's state.
  UpdateViewMatrix();
}

CPropertyList* GameCamera::GetPropertyList() const {
  return &GetClassPropertyList(PL_GameCamera);
}

std::unique_ptr<CCamera> GameCamera::Clone() const {
  auto copy = std::make_unique<GameCamera>(width, height);
  CopyCloned(*copy, *this);
  return copy;
}

void GameCamera::ApplyProjection() {
  const float farZ = VisibilityEnd();
  float nearZ = gGameCameraInputs.nearDistance;
  // Keeps near positive and below far for a positive far: with far 500, near may run from 0.05 to
  // 250, so 10 passes unchanged; with far 15 it becomes 7.5.
  if (nearZ > 0.5f * farZ) {
    nearZ = 0.5f * farZ;
  } else if (nearZ < 0.0001f * farZ) {
    nearZ = 0.0001f * farZ;
  }
  SetProjectionFromFov(nearZ, farZ);
}

void GameCamera::SetProjectionFromFov(float nearZ, float farZ) {
  // Overwrites camFOV on each call, so a value stored there earlier lasts only until the next
  // projection, unless a class overrides ApplyProjection as CutsceneCamera does.
  camFOV = gGameCameraInputs.fieldOfView * kRadiansPerDegree;
  const float e = std::tan(camFOV * 0.5f) * nearZ;
  float left = -aspect * e, right = aspect * e, bottom = -e, top = e;
  if (offCentreFlag) {
    // A shift of 1 moves the window by half its width, so -w..w becomes 0..2w; the size stays the
    // same.
    const float dx = (right - left) * 0.5f * shiftX;
    const float dy = (top - bottom) * 0.5f * shiftY;
    left += dx;
    right += dx;
    bottom += dy;
    top += dy;
  }
  GlSetFrustum(left, right, bottom, top, nearZ, farZ);
}

void GameCamera::UpdateViewMatrix() {
  const CVector3 position = Xyz(camPosition);
  const float pitch = camRotation.x, yaw = camRotation.y, roll = camRotation.z;
  // Undoes the orbit in reverse: the centre goes to the origin, then yaw and pitch are taken out.
  // The modes below add the distance along the view's z axis.
  const Matrix toView = Multiply(
      Multiply(Translation(-position.x, -position.y, -position.z), RotationY(-yaw)), RotationX(-pitch));
  if (lookAtFlag) {
    // Only the horizontal part counts. The aim point moves past the position, away from the
    // anchor: with position (0, 0, 0), anchor (0, 5, 10), lookAhead 3 and no offset, n is (0, 0,
    // 1) and the aim is (0, 0, -3).
    const CVector3 h(eyeAnchor.x - position.x, 0.0f, eyeAnchor.z - position.z);
    const CVector3 n = UnitOr(h, CVector3(1, 0, 0));
    const float a = lookAhead;
    const Vector aim(position.x - a * n.x + lookOffset.x, position.y + lookOffset.y,
                     position.z - a * n.z + lookOffset.z, 1.0f);
    viewMatrix = Multiply(BuildLookAtMatrix(Vector(eyeAnchor, 1.0f), aim, Xyz(upVector)),
                          Translation(0.0f, 0.0f, -camZoom));
    eyePoint = eyeAnchor;
  } else if (rollFlag) {
    viewMatrix = Multiply(Multiply(toView, RotationZ(-roll)), Translation(0.0f, 0.0f, -camZoom));
    // Roll turns about the view axis, so it does not enter the eye point.
    eyePoint = position + OrbitAxis(pitch, yaw) * camZoom;
  } else {
    const float d = camZoom + extraDistance;
    viewMatrix = Multiply(toView, Translation(0.0f, 0.0f, -d));
    eyePoint = position + OrbitAxis(pitch, yaw) * d;
  }
  // A quake shifts the eye along the view's own x and y axes.
  if (quakeActive) {
    const Matrix& v = viewMatrix;
    // With row vectors, the first two columns of the view hold its x and y axes in world space.
    // The matrix takes the negative offsets because the world moves opposite to the eye.
    const CVector3 right(v.m[0][0], v.m[1][0], v.m[2][0]);
    const CVector3 up(v.m[0][1], v.m[1][1], v.m[2][1]);
    viewMatrix = Multiply(viewMatrix, Translation(-quakeOffsetA, -quakeOffsetB, 0.0f));
    eyePoint = eyePoint + right * quakeOffsetA + up * quakeOffsetB;
  }
  GlLoadMatrix(&viewMatrix.m[0][0]);
}

bool GameCamera::CanRender() {
  return gGameCameraInputs.cameraSettingsFlag == 0;
}

void GameCamera::BeginFrame(const float*) {
  UpdateViewMatrix();
  ApplyProjection();
  gRenderingCamera = this;
  // The read-back must follow both updates above; UnprojectScreenPoint and GetProjectionMatrix
  // depend on the projection stored here.
  GlGetModelviewMatrix(&lastModelView.m[0][0]);
  GlGetProjectionMatrix(&lastProjection.m[0][0]);
  // Set after this frame's view is computed, so the next UpdateViewMatrix takes the roll branch,
  // which ignores extraDistance, unless look-at mode is on or the flag is cleared first.
  rollFlag = 1;
  // A pointer to the member, not a copy: later view updates show through it.
  gRenderingViewMatrix = &viewMatrix;
  // Black under a full-screen interface; else the scene's background (grey without a scene). The fog
  // is the scene's when the draw flags let it set one, else off.
  const CCameraSceneHooks* scene = GetCameraSceneHooks();
  Vector background;
  if (IsCurrentUIScreenFullScreen()) {
    GLClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  } else if (scene && scene->GetSceneBackgroundColor(background)) {
    GLClearColor(background.x, background.y, background.z, 0.0f);
  } else {
    GLClearColor(kGrey, kGrey, kGrey, 0.0f);
  }
  // ApplySceneFog stands last because it changes the fog state; it must run only when there is a
  // scene and the draw flag allows it.
  if (!scene || !(drawMode & kDrawSceneFog) || !scene->ApplySceneFog()) {
    const float black[4] = {0, 0, 0, 1};
    SetFog(0, black, 0, 0, 0);
  }
  ClearFrame();
}

void GameCamera::EndFrame() {
  SwapFrameBuffers();
  gRenderingCamera = nullptr;
}

void GameCamera::SetFromLookAt(const CCameraPose& pose) {
  CameraPoseFromLookAt(pose, camPosition, camRotation, camZoom, camFOV);
  eyeAnchor = Xyz(camPosition);
  UpdateViewMatrix();
  ApplyProjection();
}

CCameraPose GameCamera::ComputeEyePosition() const {
  CCameraPose pose;
  pose.fieldOfView = camFOV;
  pose.target = Xyz(camPosition);
  // The reverse of CameraPoseFromLookAt: a distance of 10 at 90 degrees was stored as zoom 10 x
  // tan(45) = 10, and 10 / tan(45) gives 10 back. The field of view must not be 0.
  pose.eye = pose.target + OrbitAxis(camRotation.x, camRotation.y) * (camZoom / std::tan(camFOV * 0.5f));
  return pose;
}

void GameCamera::CopyViewFrom(const CCamera& source) {
  camPosition = source.camPosition;
  camRotation = source.camRotation;
  eyeAnchor = Xyz(camPosition);
  if (source.IsPerspective()) {
    // The cast is unchecked, so IsPerspective must return true only for PerspectiveCamera objects.
    const auto& perspective = static_cast<const PerspectiveCamera&>(source);
    camZoom = perspective.camZoom;
    camFOV = perspective.camFOV;
    // An eye distance of 100 at 60 degrees becomes 100 x tan(30), about 57.7.
    if (source.IsGameCamera()) camZoom = std::tan(camFOV * 0.5f) * camZoom;
  } else {
    camZoom = 100.0f;
    camFOV = (gGlobalFeel ? gGlobalFeel->TPP_FOV : 60.0f) * kRadiansPerDegree;
  }
  UpdateViewMatrix();
  ApplyProjection();
}

void GameCamera::SetZoom(float zoom) {
  camZoom = zoom;
  // The projection is not refreshed. GameCamera's does not use the zoom; CutsceneCamera's does and
  // follows at its next ApplyProjection.
  UpdateViewMatrix();
}

void GameCamera::UpdateSoundListener() {
  const Matrix orientation =
      Multiply(Multiply(RotationZ(-camRotation.z), RotationY(-camRotation.y)), RotationX(-camRotation.x));
  gSoundEngine.SetListenerTransform(&orientation.m[0][0], &camPosition.x);
}

void GameCamera::GetHeadingMatrix(Matrix& out) const {
  out = RotationY(-camRotation.y);
}

// Wraps all three angles, so changing one also normalises values written directly into the others.
void GameCamera::WrapAngles() {
  camRotation.x = Wrap(camRotation.x);
  camRotation.y = Wrap(camRotation.y);
  camRotation.z = Wrap(camRotation.z);
}

void GameCamera::AddPitch(float degrees) {
  camRotation.x += degrees;
  WrapAngles();
}

void GameCamera::AddYaw(float degrees) {
  camRotation.y += degrees;
  WrapAngles();
}

void GameCamera::AddRoll(float degrees) {
  camRotation.z += degrees;
  WrapAngles();
}

void GameCamera::GetViewDirection(Vector& out) const {
  // OrbitAxis points from the target to the eye, hence the minus: pitch 0 and yaw 180 give the
  // axis (0, 0, -1) and the view direction (0, 0, 1).
  const CVector3 d = -OrbitAxis(camRotation.x, camRotation.y);
  const CVector3 unit = UnitOr(d, CVector3(1, 0, 0));
  out = Vector(unit, 0.0f);
}

CVector3 GameCamera::UnprojectScreenPoint(float x, float y, float z) const {
  // Combines the current view with the projection of the last BeginFrame, which is the identity
  // before the first one. Dividing by w undoes the perspective and cancels any uniform scale of
  // the inverse, so the determinant used does not affect the point.
  const Matrix inverse = InvertByCofactors(Multiply(viewMatrix, lastProjection));
  const Vector p = Transform(Vector(x, y, z, 1.0f), inverse);
  return CVector3(p.x / p.w, p.y / p.w, p.z / p.w);
}

Vector GameCamera::GetLookDirection() const {
  return Vector(eyeAnchor.x - camPosition.x, eyeAnchor.y - camPosition.y, eyeAnchor.z - camPosition.z, 1.0f);
}

Vector GameCamera::GetHorizontalLookDirection() const {
  Vector v = GetLookDirection();
  v.y = 0.0f;
  return v;
}

void GameCamera::SaveChunks(int) {
  // The same calls serve both directions, so a field added here is saved and loaded alike. The
  // tags name the stored items; renaming one leaves existing saves without a match.
  CCameraChunks c(gChunkSaver);
  c.Type(cameraType);
  c.Int("cKin", cameraKind);
  c.Vector4("cPos", camPosition);
  c.Vector4("cRot", camRotation);
  c.Float("cZom", camZoom);
  c.Int("widt", width);
  c.Int("heig", height);
  c.Float("aspe", aspect);
  c.Int("reMo", renderMode);
  c.Int("drMo", drawMode);
  c.Matrix16("mode", viewMatrix);
  c.Byte("grid", grid);
  c.Float("cFOV", camFOV);
  c.Byte("useZ", rollFlag);
  c.Matrix16("lReM", lastModelView);
  c.Matrix16("lReP", lastProjection);
}

// ---- TPPGameCamera

TPPGameCamera::TPPGameCamera(int width_, int height_) : GameCamera(width_, height_) {
  cameraType = CAMERA_TPP_GAME;
  // The base constructor computes only a view, so camFOV is filled here to be valid before the
  // first ApplyProjection.
  camFOV = gGameCameraInputs.fieldOfView * kRadiansPerDegree;
  lookAtFlag = 0;
  rollFlag = 0;
}

CPropertyList* TPPGameCamera::GetPropertyList() const {
  return &GetClassPropertyList(PL_TPPGameCamera);
}

std::unique_ptr<CCamera> TPPGameCamera::Clone() const {
  auto copy = std::make_unique<TPPGameCamera>(width, height);
  CopyCloned(*copy, *this);
  return copy;
}

void TPPGameCamera::ZoomByMouse(float delta) {
  // The step is proportional to the distance: from 250, a delta of 120 gives 220 and -120 gives
  // 280.
  camZoom *= 1.0f - 0.001f * delta;
  UpdateViewMatrix();
  ApplyProjection();
}

void TPPGameCamera::ResetFollowState() {
  relative = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  // staticZoom, zoomDelta and follow keep their values.
  gotoFlag = continueFlag = simpleFlag = 0;
}

void TPPGameCamera::SaveChunks(int direction) {
  GameCamera::SaveChunks(direction);
  CCameraChunks c(gChunkSaver);
  c.Byte("stZo", staticZoom);
  c.Float("zoDe", zoomDelta);
  c.Vector4("rela", relative);
  c.Byte("goto", gotoFlag);
  c.Byte("cont", continueFlag);
  c.Byte("simp", simpleFlag);
  c.Int("foll", follow);
}
